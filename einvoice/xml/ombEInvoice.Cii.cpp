// What the CII writer and reader share: scopes, code conversions, and their registration.
#include "einvoice/xml/ombEInvoice.Cii.h"

#include "einvoice/xml/ombEInvoice.Formats.h"
#include "einvoice/xml/ombEInvoice.Identifiers.h"
#include "einvoice/xml/ombEInvoice.Zugferd1.h"

TeiCiiScope EiCiiScopeOf(const QString& ASpecification)
{
  const QString id = ASpecification.toLower();
  if (id.contains(EiProfileMarkMinimum)) return csMinimum;
  // Tested after the BasicWL marker because ":basicwl" also contains ":basic"; the other way
  // round, every BasicWL invoice would be written in the wider Basic scope.
  if (id.contains(EiProfileMarkBasicWL)) return csBasicWL;
  if (id.contains(EiProfileMarkBasic)) return csBasic;
  if (id.contains(EiProfileMarkExtended)) return csExtended;
  // Compares the whole identifier, case included. One that merely extends the EN 16931 identifier,
  // as XRechnung's does, falls through to csFull and is not pruned to a profile.
  if (ASpecification == EiSpecEN16931) return csEN16931;
  return csFull;
}

QString EiCiiVatDateCode(const QString& ACode)
{
  if (ACode == u"3") return QStringLiteral("5");
  if (ACode == u"35") return QStringLiteral("29");
  if (ACode == u"432") return QStringLiteral("72");
  return ACode;
}

bool EiLooksLikeIban(const QString& AText)
{
  // Also guards the four index accesses below. Only the shape is tested, not the check digits.
  if (AText.size() < 15) return false;
  auto upper = [](QChar c) { return c >= u'A' && c <= u'Z'; };
  auto digit = [](QChar c) { return c >= u'0' && c <= u'9'; };
  return upper(AText[0]) && upper(AText[1]) && digit(AText[2]) && digit(AText[3]);
}

QString EiCiiVatDateCodeBack(const QString& ACode)
{
  if (ACode == u"5") return QStringLiteral("3");
  if (ACode == u"29") return QStringLiteral("35");
  if (ACode == u"72") return QStringLiteral("432");
  return ACode;
}

void EiRegisterCiiFormats()
{
  EiRegisterFormat(esCii, EiReadCii, [](const TeiInvoice& AInvoice, const TeiWriteIdentifiers& AIds, QStringList* ANotes) {
    return EiWriteCii(AInvoice, EiCiiScopeOf(AIds.Specification), ANotes, AIds);
  });
  // The empty third argument registers no writer: ZUGFeRD 1.0 is read only.
  EiRegisterFormat(esZugferd1, EiReadZugferd1, {});
}
