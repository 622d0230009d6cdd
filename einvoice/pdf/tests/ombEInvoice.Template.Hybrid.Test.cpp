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
#include "einvoice/pdf/ombEInvoice.Visual.h"
#include "platform/rtl/FvRtl.DateTime.h"
#include "platform/testing/FvTestUtil.h"

#include <QDirIterator>
#include <gtest/gtest.h>

namespace {

struct THybrid {
  QString Path;
  QString SellerVatId;
  QString SellerName;
  std::unique_ptr<TeiDocumentLayout> Layout;
  std::unique_ptr<TeiTemplate> Template;
};

// The first segment whose finder result equals the value: its page and box, as recognition
// reports a value (the words of the value, not the whole line with its labels).
TeiFieldSource SourceOf(const TeiDocumentLayout& ALayout, const std::function<bool(const QString&)>& AHit)
{
  for (const TeiTextLine* line : ALayout.AllLines())
    for (const TeiSegment& seg : line->Segments)
      if (AHit(seg.Text)) return EiSource(line->Page, seg.R);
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
    h.SellerName = name;
    h.Template = EiTemplateFromExtraction(capture, *h.Layout, name);
    hybrids.push_back(std::move(h));
  }
  ASSERT_GE(hybrids.size(), 15u);
  int samePairs = 0, sameApplied = 0, sameChanged = 0, otherPairs = 0, ownApplied = 0;
  for (const THybrid& a : hybrids) {
    ownApplied += EiMatchTemplate(*a.Template, *a.Layout).Applicable ? 1 : 0;
    for (const THybrid& b : hybrids) {
      if (&a == &b) continue;
      const TeiTemplateMatch m = EiMatchTemplate(*a.Template, *b.Layout);
      if (a.SellerVatId == b.SellerVatId && a.SellerName == b.SellerName) {
        ++samePairs;
        sameApplied += m.Applicable ? 1 : 0;
        sameChanged += m.LayoutChanged ? 1 : 0;
        // Not applicable only because the labels stand elsewhere (a footer pushed down by a longer
        // table, another language), never because the supplier went unrecognised.
        EXPECT_TRUE(m.Applicable || m.LayoutChanged || m.Found < std::min(m.Total, 2))
            << a.Path.toStdString() << " against " << b.Path.toStdString();
      } else if (a.SellerVatId != b.SellerVatId) {
        ++otherPairs;
        EXPECT_FALSE(m.Applicable) << a.Path.toStdString() << " applied to " << b.Path.toStdString();
      }
    }
  }
  std::printf("templates of %zu hybrids: own document %d, same seller %d/%d pairs applied (%d layout changed), "
              "other sellers 0 of %d pairs\n", hybrids.size(), ownApplied, sameApplied, samePairs, sameChanged, otherPairs);
  EXPECT_GE(ownApplied * 10, int(hybrids.size()) * 8);
  // Sample producers reuse one dummy VAT id, so a seller is its VAT id and its name. Its other
  // invoices in the same page design take the template; those whose labels moved do not.
  EXPECT_GE(sameApplied * 3, samePairs * 2);
}

namespace {

struct TSeller {
  const char* Name;
  const char* VatId;
  const char* Street;
  const char* City;
};

// One invoice of the seller, told apart by its number, buyer and item.
std::unique_ptr<TeiDocumentLayout> RenderedLayout(const TSeller& ASeller, int ANumber)
{
  TeiInvoice inv;
  inv.Id = QStringLiteral("R-%1").arg(ANumber);
  double date = 0;
  EXPECT_TRUE(FvEncodeDateTime(2024, 3, 1 + ANumber % 27, 0, 0, 0, date));
  inv.IssueDate = date;
  inv.Seller.Name = QString::fromUtf8(ASeller.Name);
  inv.Seller.VatId = QString::fromUtf8(ASeller.VatId);
  inv.Seller.Address = {QString::fromUtf8(ASeller.Street), {}, {}, QString::fromUtf8(ASeller.City), QStringLiteral("10115"), {}, QStringLiteral("DE")};
  inv.Buyer.Name = QStringLiteral("Kunde %1 AG").arg(ANumber);
  inv.Buyer.Address = {QStringLiteral("Ringweg %1").arg(ANumber), {}, {}, QStringLiteral("Wien"), QStringLiteral("1010"), {}, QStringLiteral("AT")};
  TeiInvoiceLine* l = inv.AddLine();
  l->ItemName = QStringLiteral("Artikel %1").arg(ANumber);
  l->Quantity = TeiDecimal::Parse(QString::number(ANumber));
  l->UnitCode = QStringLiteral("C62");
  l->NetPrice = TeiDecimal::Parse(QStringLiteral("12.50"));
  l->VatCategory = QStringLiteral("S");
  l->VatRate = TeiDecimal::Parse(QStringLiteral("19"));
  inv.Calculate();
  auto doc = TpdfDocument::LoadFromBytes(EiRenderInvoice(inv)->SaveToBytes());
  return EiLayoutOfDocument(doc.get());
}

}  // namespace

// Invoices rendered per seller: a template learned from one applies to the seller's next
// invoice and to no other seller's.
TEST(EiTemplateRendered, ApplyToTheSameSellerOnly)
{
  const TSeller sellers[] = {{"Muster GmbH", "DE123456788", "Hauptstraße 1", "Berlin"},
                             {"Beispiel KG", "DE135792460", "Ringstraße 9", "Hamburg"},
                             {"Probe OHG", "ATU12345675", "Am Markt 3", "Wien"}};
  for (const TSeller& s : sellers) {
    const auto first = RenderedLayout(s, 1);
    TeiExtractedInvoice capture;
    const QString vat = QString::fromUtf8(s.VatId), name = QString::fromUtf8(s.Name);
    capture.SetRecognized(fkSellerVatId, vat, SourceOf(*first, [&](const QString& T) { QString v; return EiFindVatId(T, v) && v == vat; }), {}, {}, 90);
    capture.SetRecognized(fkSellerName, name, SourceOf(*first, [&](const QString& T) { return T.contains(name); }), {}, {}, 90);
    const auto t = EiTemplateFromExtraction(capture, *first, name);
    ASSERT_FALSE(t->Markers().front().R.IsEmpty()) << s.Name;
    for (const TSeller& other : sellers) {
      const TeiTemplateMatch m = EiMatchTemplate(*t, *RenderedLayout(other, 2));
      EXPECT_EQ(m.Applicable, &other == &s) << s.Name << " on " << other.Name;
    }
  }
}
