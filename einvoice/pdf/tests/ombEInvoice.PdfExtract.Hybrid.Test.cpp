// The identifier, address, currency and document-type finders on the layouts of real hybrid
// invoices: the values of the embedded XML must stand in the lines of the visible pages.
#include "einvoice/model/ombEInvoice.Parse.h"
#include "einvoice/pdf/ombEInvoice.PdfExtract.h"
#include "einvoice/xml/ombEInvoice.Cii.h"
#include "einvoice/xml/ombEInvoice.Hybrid.h"
#include "einvoice/xml/ombEInvoice.Ubl.h"
#include "pdf/core/Folvane.Document.h"
#include "platform/testing/FvTestUtil.h"

#include <QDir>
#include <QDirIterator>
#include <functional>
#include <gtest/gtest.h>
#include <map>

namespace {

// The values index kFieldNames and the two counters, so a new field needs its name at the same
// position there. fCount must stay last, as it is the array size.
enum TField { fIban, fBic, fVatId, fEmail, fPostCity, fCurrency, fDocType, fCount };
const char* const kFieldNames[] = {"IBAN", "BIC", "VAT id", "e-mail", "postcode+city", "currency", "document type"};

// Hybrids whose pages show every one of these values that their XML holds.
const char* const kMustHit[] = {
    "zugferd-corpus/ZUGFeRDv2/correct/Mustangproject/MustangGnuaccountingBeispielRE-20190610_507.pdf",
    "zugferd-corpus/ZUGFeRDv2/correct/intarsys/BASIC/zugferd_2p0_BASIC_Taxifahrt.pdf",
    "zugferd-corpus/ZUGFeRDv2/correct/FNFE-factur-x-examples/Facture_UE_MINIMUM.pdf",
    "zugferd-corpus/ZUGFeRDv2/correct/symtrax/Beispiele/EN16931/zugferd_2p1_EN16931_AbweichenderZahlungsempf.pdf",
    };

}  // namespace

TEST(EiPdfExtractHybrids, FindsIdentifiersOfTheEmbeddedInvoice)
{
  EiRegisterCiiFormats();
  EiRegisterUblFormat();
  QStringList paths;
  QDirIterator it(FvTestCorpusDir() + QStringLiteral("/zugferd-corpus"), {QStringLiteral("*.pdf")}, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) paths << it.next();
  paths.sort();
  if (paths.size() < 20) FV_TEST_MISSING("corpus invoice PDFs missing");
  const QDir base(FvTestCorpusDir());
  int wanted[fCount] = {}, found[fCount] = {};
  int files = 0;
  for (const QString& path : paths) {
    std::unique_ptr<TpdfDocument> doc;
    // Declared outside the try block because both are used after it. A file that cannot be read is
    // skipped; the minimum number of files at the end limits how many may drop out this way.
    std::unique_ptr<TeiInvoice> invoice;
    try {
      doc = TpdfDocument::LoadFromFile(path);
      TeiHybridInfo info;
      invoice = EiInvoiceFromPdf(*doc, info);
    } catch (const Exception&) {
      continue;
    }
    if (!invoice) continue;
    ++files;
    const auto layout = EiLayoutOfDocument(doc.get());
    // The lines are plain pointers into the layout, which therefore has to live as long as they
    // are used.
    const std::vector<TeiTextLine*> lines = layout->AllLines();
    // The finder sees one line at a time, so a value split over two printed lines counts as not
    // found.
    const auto anyLine = [&](const std::function<bool(const QString&)>& AHit) {
      return std::any_of(lines.begin(), lines.end(), [&](const TeiTextLine* L) { return AHit(L->Text); });
    };
    // A field gets an entry only if the XML holds a usable value. Fields without an entry count
    // neither as wanted nor as missed.
    std::map<TField, bool> result;
    const TeiParty& seller = invoice->Seller;
    if (!invoice->Payment.CreditTransfers.empty()) {
      const TeiCreditTransfer& ct = invoice->Payment.CreditTransfers.front();
      // Only the first credit transfer is looked for. Blanks and lower case are removed from its
      // account, since the result is compared exactly.
      const QString iban = QString(ct.AccountId).remove(u' ').toUpper();
      // An account that fails the IBAN check is not held against the finder.
      if (EiIbanCheckOk(iban))
        result[fIban] = anyLine([&](const QString& T) { QString v; return EiFindIban(T, v) && v == iban; });
      if (!ct.ServiceProviderId.isEmpty())
        result[fBic] = anyLine([&](const QString& T) { QString v; return EiFindBic(T, v) && v == ct.ServiceProviderId.trimmed(); });
    }
    if (!seller.VatId.isEmpty())
      result[fVatId] = anyLine([&](const QString& T) { QString v; return EiFindVatId(T, v) && v == QString(seller.VatId).remove(u' '); });
    if (!seller.Contact.Email.isEmpty())
      result[fEmail] = anyLine([&](const QString& T) {
        QString v;
        // Upper and lower case may differ between page and XML for e-mail addresses; the other
        // values must match exactly.
        return EiFindEmail(T, v) && v.compare(seller.Contact.Email.trimmed(), Qt::CaseInsensitive) == 0;
      });
    if (!seller.Address.PostCode.isEmpty() && !seller.Address.City.isEmpty())
      result[fPostCity] = anyLine([&](const QString& T) {
        QString post, city;
        return EiFindPostCodeCity(T, post, city) && post == seller.Address.PostCode.trimmed() && city == seller.Address.City.trimmed();
      });
    // Currency and document type are asked of every invoice, so their wanted counts equal the
    // number of files.
    result[fCurrency] = anyLine([&](const QString& T) { return EiDetectCurrency(T) == invoice->CurrencyCode; });
    result[fDocType] = anyLine([&](const QString& T) { return EiDocumentTypeOfTitle(T) == invoice->TypeCode; });

    const QString rel = base.relativeFilePath(path);
    QStringList missed;
    for (const auto& [field, hit] : result) {
      ++wanted[field];
      // The bool adds 1 for a hit and 0 for a miss.
      found[field] += hit;
      if (!hit) missed << QString::fromLatin1(kFieldNames[field]);
    }
    if (!missed.isEmpty()) std::printf("  %s: not found %s\n", qPrintable(rel), qPrintable(missed.join(u", ")));
    // The list is consulted only for files that were read, so an entry absent from the corpus goes
    // unnoticed here.
    for (const char* must : kMustHit) {
      if (rel == QLatin1StringView(must)) {
        EXPECT_TRUE(missed.isEmpty()) << must;
      }
    }
  }
  std::printf("hybrids %d:", files);
  for (int f = 0; f < fCount; ++f) std::printf(" %s %d/%d%s", kFieldNames[f], found[f], wanted[f], f + 1 < fCount ? "," : "\n");
  EXPECT_GE(files, 15);
  // The finders must find most of what the pages show.
  EXPECT_GE(found[fIban] * 10, wanted[fIban] * 8);
  // Multiplying both sides keeps the share in whole numbers: with 20 wanted, 16 must be found, and
  // 18 for the currency below. With none wanted the check passes as 0 >= 0.
  EXPECT_GE(found[fVatId] * 10, wanted[fVatId] * 8);
  EXPECT_GE(found[fCurrency] * 10, wanted[fCurrency] * 9);
}
