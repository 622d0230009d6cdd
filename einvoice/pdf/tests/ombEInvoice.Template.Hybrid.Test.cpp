// Supplier templates learned from captures of the corpus hybrids: the capture takes the seller's
// VAT id, IBAN and name from the embedded XML with their places found in the page layout; the
// template must apply to the same seller's other invoices and to no other seller's.
#include "einvoice/model/ombEInvoice.Extract.h"
#include "einvoice/model/ombEInvoice.Parse.h"
#include "einvoice/model/ombEInvoice.Template.h"
#include "einvoice/pdf/ombEInvoice.PdfExtract.h"
#include "einvoice/xml/ombEInvoice.Cii.h"
#include "einvoice/xml/ombEInvoice.Hybrid.h"
#include "einvoice/xml/ombEInvoice.Ubl.h"
#include "pdf/core/Folvane.Document.h"
#include "platform/testing/FvTestUtil.h"

#include <QDirIterator>
#include <gtest/gtest.h>

namespace {

struct THybrid {
  QString Path;
  QString SellerVatId;
  std::unique_ptr<TeiDocumentLayout> Layout;
  std::unique_ptr<TeiTemplate> Template;
};

// The first line whose finder result equals the value: its page and box.
TeiFieldSource SourceOf(const TeiDocumentLayout& ALayout, const std::function<bool(const QString&)>& AHit)
{
  for (const TeiTextLine* line : ALayout.AllLines())
    if (AHit(line->Text)) return EiSource(line->Page, line->R);
  return EiNoSource();
}

}  // namespace

TEST(EiTemplateHybrids, TemplatesApplyToTheirSellerOnly)
{
  EiRegisterCiiFormats();
  EiRegisterUblFormat();
  QStringList paths;
  QDirIterator it(FvTestCorpusDir() + QStringLiteral("/zugferd-corpus"), {QStringLiteral("*.pdf")}, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) paths << it.next();
  paths.sort();
  if (paths.size() < 20) FV_TEST_MISSING("corpus invoice PDFs missing");
  std::vector<THybrid> hybrids;
  for (const QString& path : paths) {
    std::unique_ptr<TpdfDocument> doc;
    std::unique_ptr<TeiInvoice> invoice;
    try {
      doc = TpdfDocument::LoadFromFile(path);
      TeiHybridInfo info;
      invoice = EiInvoiceFromPdf(*doc, info);
    } catch (const Exception&) {
      continue;
    }
    if (!invoice || invoice->Seller.VatId.isEmpty()) continue;
    THybrid h;
    h.Path = path;
    h.SellerVatId = QString(invoice->Seller.VatId).remove(u' ');
    h.Layout = EiLayoutOfDocument(doc.get());
    TeiExtractedInvoice capture;
    const QString vat = h.SellerVatId;
    const TeiFieldSource vatSource = SourceOf(*h.Layout, [&](const QString& T) { QString v; return EiFindVatId(T, v) && v == vat; });
    // A page that does not show the XML's seller (a sample page reused under other data) is
    // no capture of that seller.
    if (!vatSource.HasValue()) continue;
    capture.SetRecognized(fkSellerVatId, vat, vatSource, {}, {}, 90);
    if (!invoice->Payment.CreditTransfers.empty()) {
      const QString iban = QString(invoice->Payment.CreditTransfers.front().AccountId).remove(u' ');
      if (!iban.isEmpty())
        capture.SetRecognized(fkIban, iban, SourceOf(*h.Layout, [&](const QString& T) { QString v; return EiFindIban(T, v) && v == iban; }), {}, {}, 90);
    }
    const QString name = invoice->Seller.Name;
    if (!name.isEmpty())
      capture.SetRecognized(fkSellerName, name, SourceOf(*h.Layout, [&](const QString& T) { return T.contains(name); }), {}, {}, 90);
    h.Template = EiTemplateFromExtraction(capture, *h.Layout, name);
    hybrids.push_back(std::move(h));
  }
  ASSERT_GE(hybrids.size(), 15u);
  int samePairs = 0, sameApplied = 0, otherPairs = 0, ownApplied = 0;
  for (const THybrid& a : hybrids) {
    ownApplied += EiMatchTemplate(*a.Template, *a.Layout).Applicable ? 1 : 0;
    for (const THybrid& b : hybrids) {
      if (&a == &b) continue;
      const TeiTemplateMatch m = EiMatchTemplate(*a.Template, *b.Layout);
      if (a.SellerVatId == b.SellerVatId) {
        ++samePairs;
        sameApplied += m.Applicable ? 1 : 0;
      } else {
        ++otherPairs;
        EXPECT_FALSE(m.Applicable) << a.Path.toStdString() << " applied to " << b.Path.toStdString();
      }
    }
  }
  std::printf("templates of %zu hybrids: own document %d, same seller %d/%d pairs, other sellers 0 of %d pairs\n", hybrids.size(),
              ownApplied, sameApplied, samePairs, otherPairs);
  EXPECT_GE(ownApplied * 10, int(hybrids.size()) * 8);
  // A template needs two of its markers; invoices of one seller in another page design share
  // the VAT id but often not the IBAN or the letter-head line, so only about half apply.
  EXPECT_GE(sameApplied * 2, samePairs);
}
