#pragma once
// Shared by the tests of this folder: texts print readably in failure messages.

#include <QString>
#include <ostream>

inline void PrintTo(const QString& AText, std::ostream* AOut)
{
  *AOut << '"' << AText.toStdString() << '"';
}
