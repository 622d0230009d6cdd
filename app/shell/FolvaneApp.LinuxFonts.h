#pragma once
// The Windows family names that documents and the program's own styles ask for (Arial, Times
// New Roman, Calibri, Segoe UI, …), resolved through fontconfig to the installed metric
// compatible faces and registered as QFont substitutions, so that Qt draws with the face every
// other program on the system would use.
//
// Main thread; never raises.

#include <QStringList>

#include <cstdint>

// Registers the aliases once per process; later calls do nothing.
void FvRegisterLinuxFontAliases();
// The number of aliases registered (a name fontconfig maps to another installed family).
int32_t FvLinuxFontAliasCount();

// The family names looked up, in order.
const QStringList& FvLinuxFontAliasNames();
