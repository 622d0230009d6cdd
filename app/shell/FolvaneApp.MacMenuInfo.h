#pragma once
// The menu-information file of the start switch "--macmenuinfo=": on other systems than macOS
// it only says that there is no such information. Two lines (UTF-8 with BOM, CR LF): the local
// time "yyyy-MM-dd hh:mm:ss" and "nicht macOS".
//
// Threads: any. Nothing here raises.

#include <QDateTime>
#include <QString>

// Writes the file atomically; false when it could not be written.
bool FvWriteMacMenuInfo(const QString& AFileName, const QDateTime& ANow = QDateTime::currentDateTime());
// The name with "-2" before its extension (at the end when it has none): the second file.
QString FvMacMenuInfoSecondName(const QString& AFileName);
