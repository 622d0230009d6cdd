#pragma once
// The texts shown around a captured invoice: captions of header fields and line columns, the
// names of the capture targets, the state text of a field, the message of every capture issue
// and the unit choices. German source texts, translated on every call. Nothing raises; any
// thread may call.

#include "einvoice/model/ombEInvoice.Extract.h"

#include <QString>
#include <QStringList>

QString FvFieldCaption(TeiFieldKey AKey);
QString FvLineCaption(TeiLineKey AKey);
QString FvTargetName(TeiTarget ATarget);
QString FvStateText(const TeiField& AField);
// The user message of an issue; an issue the table does not know keeps its own text.
QString FvIssueText(const TeiIssue& AIssue);
// "Fehler", "Warnung" or "Hinweis".
QString FvSeverityWord(TeiIssueSeverity ASeverity);

// The 18 offered units as "C62 – Stück"; a code without a name shows the code.
QStringList FvUnitChoices();
QString FvUnitChoiceOfCode(const QString& ACode);
// The code of a choice text: trimmed, up to the first blank, upper case.
QString FvUnitCodeOfChoice(const QString& AText);
