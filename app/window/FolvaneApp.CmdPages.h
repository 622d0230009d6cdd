#pragma once
// Helpers of the window's tag, bookmark and page commands (the handlers are TfvMainForm
// members in FolvaneApp.CmdPages.cpp).

#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

// The 34 standard structure types offered by "tags.type", in order (not translated).
const QStringList& FvStructureTypes();
// "dd.mm.yyyy" of a date-time value; empty for 0 and below.
QString FvDateText(double ADate);
// The files of "page.split": the base, "-", the part number with at least three digits, ".pdf".
std::vector<QString> FvSplitPartNames(const QString& ABase, int32_t APartCount);
