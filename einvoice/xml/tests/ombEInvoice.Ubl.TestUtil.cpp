#include "einvoice/xml/tests/ombEInvoice.Ubl.TestUtil.h"

#include "platform/testing/FvTestUtil.h"

#include <algorithm>

QStringList EiUblRoundTripLosses(const TeiInvoice& AInvoice)
{
  QStringList r;
  if (AInvoice.Payee.Identifiers.size() > 1) r << QStringLiteral("Payee.Identifiers");
  if (AInvoice.Kind() == ikCreditNote) {
    if (AInvoice.Payment.MeansCode.isEmpty()) r << QStringLiteral("DueDate");
    r << QStringLiteral("ThirdPartyPayments");
    for (const auto& d : AInvoice.AdditionalDocuments)
      if (d->TypeCode == u"50") r << QStringLiteral("ProjectReference") << QStringLiteral("AdditionalDocuments");
  }
  std::vector<const TeiInvoiceLine*> lines;
  for (const auto& l : AInvoice.Lines()) lines.push_back(l.get());
  for (size_t i = 0; i < lines.size(); ++i) {
    for (const auto& s : lines[i]->SubLines) lines.push_back(s.get());
    if (std::any_of(lines[i]->Classifications.begin(), lines[i]->Classifications.end(),
                    [](const TeiId& c) { return c.Value.isEmpty(); }))
      r << QStringLiteral("Lines.Classifications") << QStringLiteral("Lines.SubLines.Classifications");
  }
  for (const auto& d : AInvoice.AdditionalDocuments)
    if (d->TypeCode == u"916") r << QStringLiteral("AdditionalDocuments.TypeCode");
  r.removeDuplicates();
  return r;
}

QHash<QString, QString> EiUblSchemaErrors(const QStringList& AFiles, bool ACreditNote)
{
  QHash<QString, QString> r;
  if (AFiles.isEmpty()) return r;
  if (!FvTestHaveTool(QStringLiteral("xmllint"))) {
    if (qEnvironmentVariableIsSet("CI")) r.insert(QString(), QStringLiteral("xmllint is not installed"));
    return r;
  }
  const QString schema = FvTestCorpusDir() + (ACreditNote ? QStringLiteral("/national/isdoc/xsd/maindoc/UBL-CreditNote-2.1.xsd")
                                                          : QStringLiteral("/national/isdoc/xsd/maindoc/UBL-Invoice-2.1.xsd"));
  const TFvToolResult res =
      FvTestRunTool(QStringLiteral("xmllint"), QStringList{QStringLiteral("--noout"), QStringLiteral("--schema"), schema} + AFiles);
  // Messages begin with the file name and a colon; "<file> fails to validate" closes a file.
  for (const QByteArray& line : res.Stderr.split('\n')) {
    const QString text = QString::fromUtf8(line);
    for (const QString& f : AFiles)
      if (text.startsWith(f + QLatin1Char(':')) && !r.contains(f)) r.insert(f, text.mid(f.size() + 1));
      else if (text == f + QStringLiteral(" fails to validate") && !r.contains(f)) r.insert(f, text);
  }
  if (res.ExitCode != 0 && r.isEmpty())
    r.insert(QString(), QStringLiteral("xmllint failed with exit code %1: %2").arg(res.ExitCode).arg(QString::fromUtf8(res.Stderr)));
  return r;
}
