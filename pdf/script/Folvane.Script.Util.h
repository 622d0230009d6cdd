#pragma once
// The text routines behind the util object of form scripts: a C-like printf with digit
// grouping, date pictures in both directions and character masks. Month and weekday names are
// English. printf width and precision come from scripts and are capped.

#include "pdf/script/Folvane.Script.Values.h"

#include <QDateTime>
#include <QString>

// Largest printf width or precision; beyond it UtilPrintf raises EjsThrow (a RangeError).
constexpr int kUtilMaxWidth = 10000;

// The values are the arguments after the format; AEngine raises the RangeError.
QString UtilPrintf(TjsEngine& AEngine, const QString& AFormat, const TjsArgs& AValues);
QString UtilPrintd(const QString& APicture, const QDateTime& ALocal);
// False when the text does not match the picture or names an impossible date.
bool UtilScand(const QString& APicture, const QString& AText, QDateTime& ALocal);
QString UtilPrintx(const QString& AMask, const QString& ASource);
