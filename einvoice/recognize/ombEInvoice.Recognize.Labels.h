#pragma once
// Label helpers of the recognizer that other steps share. Pure functions on strings; any
// thread may call.

#include <QString>

// The first of two label halves written "German / English" (no digits, no slashes inside) when
// that half is a known field label; otherwise the text unchanged.
QString EiFirstLabelHalf(const QString& AText);
// Whether the normalised text is exactly a field label or a total label.
bool EiIsLabelText(const QString& AText);
// A VAT id of a country prefix the VAT id pattern knows, in a shape that country does not use
// ("ATU" with nine digits), or nine to twelve digits without a prefix: such an id is taken under
// its label as printed, but names no country.
bool EiIsOddVatId(const QString& AId);
// Such an id right after a VAT label somewhere in a line ("USt-IdNr. ATU123456789").
bool EiFindLabelledVatId(const QString& ALine, QString& AId);
