#pragma once
// Font matching through fontconfig, the way every desktop program on the system resolves a
// family name.
//
// Any thread; never raises.

#include <QString>

// The family fontconfig chooses for AFamily (regular weight, upright), in fontconfig's first
// spelling; empty when fontconfig cannot be initialised or matches nothing.
QString FvOsFontMatchFamily(const QString& AFamily);
