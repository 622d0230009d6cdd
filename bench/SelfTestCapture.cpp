// deps: fv_app_selftest fv_app_commands fv_einvoice_pdf fv_einvoice_model
// The capture steps of the self-test's capture case, repeated: the test invoice rendered as a
// plain PDF is loaded, its invoice recognised, the capture completed from the test invoice
// where recognition left a field empty, confirmed and exported as XRechnung. Compared against
// pdftotext -layout of the same PDF and xmllint --noout of the test invoice's XML.
// Usage: SelfTestCapture --write <dir> | SelfTestCapture <dir> [rounds]
#include "app/commands/FolvaneApp.InvoiceCapture.h"
#include "app/selftest/FolvaneApp.SelfTestFixtures.h"
#include "einvoice/model/ombEInvoice.Extract.h"
#include "einvoice/model/ombEInvoice.Model.h"
#include "einvoice/pdf/ombEInvoice.Visual.h"
#include "pdf/core/Folvane.Document.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
  QCoreApplication app(argc, argv);
  if (argc == 3 && std::strcmp(argv[1], "--write") == 0) {
    const QDir dir(QString::fromLocal8Bit(argv[2]));
    EiRenderInvoice(*FvSelfTestInvoice())->SaveToFile(dir.filePath(QStringLiteral("sicht.pdf")));
    FvWriteSelfTestInvoiceXml(dir.filePath(QStringLiteral("rechnung.xml")));
    return 0;
  }
  if (argc < 2) {
    std::fprintf(stderr, "usage: SelfTestCapture --write <dir> | SelfTestCapture <dir> [rounds]\n");
    return 2;
  }
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 20;
  const QDir dir(QString::fromLocal8Bit(argv[1]));
  const QString visual = dir.filePath(QStringLiteral("sicht.pdf"));
  const std::unique_ptr<TeiInvoice> inv = FvSelfTestInvoice();
  qint64 bytes = 0;
  for (int r = 0; r < rounds; ++r) {
    std::unique_ptr<TpdfDocument> pdf = TpdfDocument::LoadFromFile(visual);
    std::unique_ptr<TeiDocumentLayout> layout;
    QString note;
    std::unique_ptr<TeiExtractedInvoice> x = FvCaptureInvoice(*pdf, visual, layout, note);
    const auto fill = [&x](TeiFieldKey AKey, const QString& AValue) {
      if (x->Get(AKey).isEmpty()) x->SetManual(AKey, AValue);
    };
    fill(fkBuyerReference, inv->BuyerReference);
    fill(fkSellerContact, inv->Seller.Contact.Name);
    fill(fkSellerEmail, inv->Seller.Contact.Email);
    fill(fkSellerPhone, inv->Seller.Contact.Phone);
    fill(fkSellerElectronicAddress, inv->Seller.ElectronicAddress.Value);
    fill(fkSellerElectronicScheme, inv->Seller.ElectronicAddress.Scheme);
    fill(fkBuyerElectronicAddress, inv->Buyer.ElectronicAddress.Value);
    fill(fkBuyerElectronicScheme, inv->Buyer.ElectronicAddress.Scheme);
    x->Confirmed = true;
    const TfvCaptureResult result = FvExportCapturedInvoice(*x, etXRechnungUbl, QByteArray(), QString());
    QFile out(dir.filePath(QStringLiteral("erfasst.xml")));
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(result.Bytes) < 0) return 1;
    bytes += result.Bytes.size();
  }
  std::printf("%d captures, %lld XML bytes\n", rounds, static_cast<long long>(bytes));
  return 0;
}
