// Registration of the national formats and the conversions they share.
#include "einvoice/national/ombEInvoice.National.h"

#include "einvoice/model/ombEInvoice.Util.h"
#include "einvoice/national/ombEInvoice.EbInterface.h"
#include "einvoice/national/ombEInvoice.Facturae.h"
#include "einvoice/national/ombEInvoice.FatturaPA.h"
#include "einvoice/national/ombEInvoice.Finvoice.h"
#include "einvoice/national/ombEInvoice.Isdoc.h"
#include "einvoice/national/ombEInvoice.KSeF.h"
#include "einvoice/national/ombEInvoice.Oioubl.h"
#include "einvoice/xml/ombEInvoice.Formats.h"

// The national writers write no specification or process identifier, so they ignore the ones
// the registry hands over.
void EiRegisterNationalFormats()
{
  // Reader and writer are registered as a pair under one syntax value. The reader already has the
  // signature the registry wants, while the writer goes through a lambda that drops the unused
  // identifiers and passes the caller's note list on.
  EiRegisterFormat(esFatturaPA, EiReadFatturaPA,
                   [](const TeiInvoice& AInvoice, const TeiWriteIdentifiers&, QStringList* ANotes) { return EiWriteFatturaPA(AInvoice, ANotes); });
  EiRegisterFormat(esFacturae, EiReadFacturae,
                   [](const TeiInvoice& AInvoice, const TeiWriteIdentifiers&, QStringList* ANotes) { return EiWriteFacturae(AInvoice, ANotes); });
  EiRegisterFormat(esIsdoc, EiReadIsdoc,
                   [](const TeiInvoice& AInvoice, const TeiWriteIdentifiers&, QStringList* ANotes) { return EiWriteIsdoc(AInvoice, ANotes); });
  EiRegisterFormat(esFinvoice, EiReadFinvoice,
                   [](const TeiInvoice& AInvoice, const TeiWriteIdentifiers&, QStringList* ANotes) { return EiWriteFinvoice(AInvoice, ANotes); });
  EiRegisterFormat(esOioubl, EiReadOioubl,
                   [](const TeiInvoice& AInvoice, const TeiWriteIdentifiers&, QStringList* ANotes) { return EiWriteOioubl(AInvoice, ANotes); });
  EiRegisterFormat(esEbInterface, EiReadEbInterface,
                   [](const TeiInvoice& AInvoice, const TeiWriteIdentifiers&, QStringList* ANotes) { return EiWriteEbInterface(AInvoice, ANotes); });
  EiRegisterFormat(esKSeF, EiReadKSeF,
                   [](const TeiInvoice& AInvoice, const TeiWriteIdentifiers&, QStringList* ANotes) { return EiWriteKSeF(AInvoice, ANotes); });
}

QString EiNationalExtension(const TeiInvoice& AInvoice, const QString& AKey, const QString& ADefault)
{
  const QString value = AInvoice.Extensions.value(AKey);
  return value.isEmpty() ? ADefault : value;
}

// With both limits at 2 the rounding caps the decimals and the padding fills them up, so the text
// has exactly two.
QString EiNationalAmount(const TeiDecimal& AValue) { return EiNationalFineAmount(AValue, 2, 2); }

QString EiNationalFineAmount(const TeiDecimal& AValue, int AMaxDecimals, int AMinDecimals)
{
  // Rounding has to come first, because ToString only pads: with limits 4 and 2, 1.23456 becomes
  // 1.2346 and 2.5 becomes 2.50.
  return AValue.OrZero().Round(AMaxDecimals).ToString(AMinDecimals);
}

QString EiNationalLineNumber(const QString& AId, int ARunning, int AMax)
{
  // Nine digits give at most 999999999, which fits an int, so toInt below cannot overflow.
  if (AId.isEmpty() || AId.size() > 9) return QString::number(ARunning);
  // Digits are checked one by one because toInt alone would also accept a sign or surrounding
  // blanks.
  for (const QChar c : AId)
    if (c < u'0' || c > u'9') return QString::number(ARunning);
  const int value = AId.toInt();
  // The Id is returned as it was written, so "007" keeps its zeros, while "0" falls back to the
  // running number.
  return value >= 1 && value <= AMax ? AId : QString::number(ARunning);
}

QString EiNationalFileExtension(const QString& AFileName)
{
  // A dot inside a folder name must not count: "a.b/c" has its dot at 1 and its slash at 3, giving
  // an empty result. With neither present both are -1, which is empty too.
  const qsizetype slash = std::max(AFileName.lastIndexOf(u'/'), AFileName.lastIndexOf(u'\\'));
  const qsizetype dot = AFileName.lastIndexOf(u'.');
  return dot > slash ? AFileName.mid(dot + 1) : QString();
}

QString EiNationalBase64(const QByteArray& AData) { return QString::fromLatin1(AData.toBase64()); }

QByteArray EiNationalDecodeBase64(const QString& AText)
{
  QString text = AText;
  text.remove(u'\n').remove(u'\r');
  QByteArray data;
  // Failure is reported only through the empty array, so a caller cannot tell bad text from empty
  // text.
  if (!EiDecodeBase64(text, data)) return {};
  return data;
}
