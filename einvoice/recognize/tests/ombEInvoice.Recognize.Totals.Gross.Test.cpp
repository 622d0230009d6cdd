// Invoices with gross prices printed by LibreOffice (tools/make-gross-invoices.py): the line
// amounts are converted to the net amounts of each invoice's XML, to the cent.
#include "einvoice/model/ombEInvoice.Util.h"
#include "einvoice/pdf/ombEInvoice.PdfExtract.h"
#include "einvoice/recognize/ombEInvoice.Recognize.h"
#include "einvoice/xml/ombEInvoice.Formats.h"
#include "einvoice/xml/ombEInvoice.Ubl.h"
#include "pdf/core/Folvane.Document.h"
#include "platform/testing/FvTestUtil.h"

#include <QFile>
#include <gtest/gtest.h>
#include <mutex>

namespace {

struct TGrossCase {
  QString Name;
  QString Layout;  // "tabelle" or "frei"
  std::unique_ptr<TeiDocumentLayout> Page;
  std::unique_ptr<TeiInvoice> Truth;
};

// Printed once per test program into its own folder.
const std::vector<TGrossCase>& GrossCases(QString& AProblem) {
  static std::vector<TGrossCase> cases;
  static QString problem;
  static std::once_flag once;
  std::call_once(once, [] {
    const QString out = FvTestTempDir() + QStringLiteral("/gross");
    const TFvToolResult built = FvTestRunTool(
        QStringLiteral("python3"), {QStringLiteral(FV_SOURCE_DIR "/tools/make-gross-invoices.py"), out}, {}, 600000);
    if (built.ExitCode != 0) {
      problem = QStringLiteral("make-gross-invoices.py failed: ") + QString::fromUtf8(built.Stderr);
      return;
    }
    EiRegisterUblFormat();
    const QByteArray manifest = FvTestReadFile(out + QStringLiteral("/manifest.tsv"));
    for (const QString& row : QString::fromUtf8(manifest).split(u'\n', Qt::SkipEmptyParts)) {
      const QStringList col = row.split(u'\t');
      if (col.size() != 4) continue;
      TGrossCase c;
      c.Name = col[0];
      c.Layout = col[1];
      auto doc = TpdfDocument::LoadFromFile(col[2]);
      c.Page = EiLayoutOfDocument(doc.get());
      c.Truth = EiReadInvoiceBytes(FvTestReadFile(col[3]));
      cases.push_back(std::move(c));
    }
    if (cases.empty()) problem = QStringLiteral("no gross invoices printed");
  });
  AProblem = problem;
  return cases;
}

// The line steps after the table step, with a stand-in for the table step that reads the
// printed table's six columns (position, article, quantity, price, rate, amount) as the table
// topic does; the integrator may run the full recognition here once it reads rate columns.
class TPrintedTableRecognizer : public TRecognizer {
public:
  explicit TPrintedTableRecognizer(const TeiDocumentLayout& ALayout) : TRecognizer(&ALayout, nullptr, nullptr, nullptr) {}

  std::unique_ptr<TeiExtractedInvoice> RunLineSteps() {
    FInv = std::make_unique<TeiExtractedInvoice>();
    DetectLanguage();
    ReadPrintedTable();
    RecognizeParties();
    RecognizeTotals();
    RecognizeFreeLines();
    ConvertGrossLines();
    return std::move(FInv);
  }

private:
  void ReadPrintedTable() {
    bool inTable = false;
    for (TeiTextLine* line : FLayout->AllLines()) {
      if (line->Text.contains(QStringLiteral("Einzelpreis"))) {
        FHeaderLines.push_back(line);
        inTable = true;
        continue;
      }
      if (!inTable) continue;
      if (line->Segments.size() != 6) break;
      TeiExtractedLine* l = FInv->AddLine();
      l->Source = EiSource(line->Page, line->R);
      const auto put = [&](TeiLineKey AKey, const QString& AValue, int ASegment) {
        l->Fields[AKey] = TeiField::Recognized(AValue, EiSource(line->Page, line->Segments[size_t(ASegment)].R),
                                               line->Text, QStringLiteral("column"), 80);
      };
      TeiDecimal price, amount, rate;
      EiParseAmount(line->Segments[3].Text, dsComma, price);
      EiParseAmount(line->Segments[5].Text, dsComma, amount);
      EiFindVatRate(line->Segments[4].Text, rate);
      put(lkPosition, line->Segments[0].Text, 0);
      put(lkDescription, line->Segments[1].Text, 1);
      put(lkQuantity, line->Segments[2].Text, 2);
      put(lkUnitPrice, price.ToString(), 3);
      put(lkVatRate, rate.ToString(), 4);
      put(lkNetAmount, amount.ToString(), 5);
      FRowLines.push_back(line);
      FTableFound = true;
    }
  }
};

void ExpectNetLines(const TGrossCase& ACase, const TeiExtractedInvoice& AFound, const QString& ANote) {
  SCOPED_TRACE(ACase.Name.toStdString());
  const auto& truth = ACase.Truth->Lines();
  ASSERT_EQ(AFound.Lines().size(), truth.size());
  for (size_t i = 0; i < truth.size(); ++i) {
    const TeiExtractedLine& l = *AFound.Lines()[i];
    EXPECT_EQ(l.Fields[lkNetAmount].Decimal().Round(2), truth[i]->NetAmount.Round(2))
        << "line " << i + 1 << ": " << l.Fields[lkNetAmount].Value.toStdString();
    EXPECT_EQ(l.Fields[lkNetAmount].Rule, QStringLiteral("gross-line"));
    EXPECT_EQ(l.Fields[lkQuantity].Decimal(), truth[i]->Quantity);
    EXPECT_EQ(l.Note, ANote);
  }
  // The totals that the conversion relies on, the rounding line among them.
  EXPECT_EQ(AFound.Fields[fkNetTotal].Decimal(), ACase.Truth->TaxExclusiveAmount);
  EXPECT_EQ(AFound.Fields[fkGrossTotal].Decimal(), ACase.Truth->TaxInclusiveAmount);
  EXPECT_EQ(AFound.Fields[fkRounding].Decimal(), ACase.Truth->RoundingAmount);
  EXPECT_EQ(AFound.Fields[fkPayable].Decimal(), ACase.Truth->PayableAmount);
  EXPECT_EQ(AFound.Taxes().size(), ACase.Truth->VatBreakdown.size());
}

TEST(RecognizeGrossPrinted, TableLinesWithMixedRatesBecomeTheXmlNetAmounts) {
  FV_REQUIRE_TOOL("soffice");
  QString problem;
  const auto& cases = GrossCases(problem);
  ASSERT_FALSE(cases.empty()) << problem.toStdString();
  int seen = 0;
  for (const TGrossCase& c : cases) {
    if (c.Layout != QStringLiteral("tabelle")) continue;
    ++seen;
    ASSERT_EQ(c.Truth->VatBreakdown.size(), 2u) << "7 % and 19 % mixed";
    TPrintedTableRecognizer r(*c.Page);
    const auto found = r.RunLineSteps();
    ExpectNetLines(c, *found, QStringLiteral("Bruttobetrag in Netto umgerechnet"));
  }
  EXPECT_GE(seen, 3);
}

TEST(RecognizeGrossPrinted, RowsWithoutHeaderBecomeFreeLinesInNet) {
  FV_REQUIRE_TOOL("soffice");
  QString problem;
  const auto& cases = GrossCases(problem);
  ASSERT_FALSE(cases.empty()) << problem.toStdString();
  int seen = 0;
  for (const TGrossCase& c : cases) {
    if (c.Layout != QStringLiteral("frei")) continue;
    ++seen;
    const auto found = EiRecognize(*c.Page, nullptr, nullptr, nullptr, nullptr);
    ExpectNetLines(c, *found, QStringLiteral("Position ohne Tabellenkopf erkannt"));
    for (const auto& l : found->Lines()) EXPECT_TRUE(l->Uncertain);
  }
  EXPECT_GE(seen, 3);
}

// Without the rates of the lines (the rows read as free lines while two rates apply) nothing
// can be converted: the gross amounts stay as they were read.
TEST(RecognizeGrossPrinted, MixedRatesWithoutLineRatesStayUnchanged) {
  FV_REQUIRE_TOOL("soffice");
  QString problem;
  const auto& cases = GrossCases(problem);
  ASSERT_FALSE(cases.empty()) << problem.toStdString();
  for (const TGrossCase& c : cases) {
    if (c.Layout != QStringLiteral("tabelle")) continue;
    const auto found = EiRecognize(*c.Page, nullptr, nullptr, nullptr, nullptr);
    for (const auto& l : found->Lines()) {
      if (l->Fields[lkVatRate].IsSet()) continue;  // a table step that reads the rate column converts them
      EXPECT_NE(l->Fields[lkNetAmount].Rule, QStringLiteral("gross-line")) << c.Name.toStdString();
    }
  }
}

}  // namespace
