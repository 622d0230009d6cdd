// The capture parsers on the page text of real hybrid invoices: in the text the program's
// --text prints, the amount parser under the voted decimal style finds the totals of the
// embedded invoice, the date parser its issue date and the VAT-rate finder its rates.
#include "einvoice/model/ombEInvoice.Parse.h"
#include "einvoice/model/ombEInvoice.Util.h"
#include "einvoice/xml/ombEInvoice.Cii.h"
#include "einvoice/xml/ombEInvoice.Hybrid.h"
#include "einvoice/xml/ombEInvoice.Ubl.h"
#include "pdf/core/Folvane.Document.h"
#include "platform/regex/FvRegex.h"
#include "platform/testing/FvTestUtil.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QSet>
#include <gtest/gtest.h>

namespace {

// Each wanted/found pair counts what the embedded invoice states and how much of it the page text
// gave back. All() also holds when nothing was wanted, since 0 equals 0, so an invoice without a
// rate above zero is not marked as missed for it.
struct THits {
  int Totals = 0, TotalsFound = 0, Dates = 0, DatesFound = 0, Rates = 0, RatesFound = 0;
  bool All() const { return TotalsFound == Totals && DatesFound == Dates && RatesFound == Rates; }
};

// Amount-like and date-like pieces of a line, as a reader would pick them out.
const TFvRegex& AmountToken()
{
  // Brackets, a leading sign and a trailing minus belong to the match, so the amount parser gets
  // the piece as printed. Groups may be split by a point, comma, apostrophe, blank, no-break space
  // or narrow no-break space: "1.234,56" is one piece.
  static const TFvRegex re(QStringLiteral("\\(?[-\u2212+]?\\d{1,3}(?:[.,' \\x{00A0}\\x{202F}]\\d{3})*(?:[.,]\\d{1,4})?\\)?-?|\\d+(?:[.,]\\d{1,4})?"));
  return re;
}
const TFvRegex& DateToken()
{
  // The forms are ISO, numeric, day before month name (with an optional "de", as in "5 de marzo de
  // 2024") and month name first. The leftmost match wins, so "2024-03-05" is taken whole from its
  // year and not as "24-03-05".
  static const TFvRegex re(QStringLiteral(
      "\\d{4}-\\d{2}-\\d{2}|\\d{1,2}[./-]\\d{1,2}[./-]\\d{2,4}|\\d{1,2}\\.?(?:\\s+de)?\\s+\\p{L}{3,12}\\.?(?:\\s+de)?\\s+\\d{4}|"
      "[A-Za-z]{3,9}\\.?\\s+\\d{1,2},?\\s+\\d{4}"));
  return re;
}

THits Score(const TeiInvoice& AInvoice, const QString& APageText)
{
  const QStringList lines = APageText.split(u'\n');
  // The style is voted over the whole page because a single piece such as "1.234" can be read two
  // ways.
  const TeiDecimalStyle style = EiGuessDecimalStyle(lines);
  QSet<QString> amounts, dates, rates;
  for (const QString& line : lines) {
    for (const TFvRegexMatch& m : AmountToken().MatchAll(line)) {
      TeiDecimal v;
      // Signs are dropped here and on the wanted side, so a total matches whichever sign the page
      // prints. ToString(2) pads both to one form: 119 and 119.00 both become "119.00".
      if (EiParseAmount(m.Captured(), style, v)) amounts << v.Abs().ToString(2);
    }
    for (const TFvRegexMatch& m : DateToken().MatchAll(line)) {
      QString iso;
      // Both settings of the flag are tried and each successful reading is kept, so an ambiguous
      // date counts as found if either reading is the issue date.
      if (EiParseDate(m.Captured(), false, iso)) dates << iso;
      if (EiParseDate(m.Captured(), true, iso)) dates << iso;
    }
    TeiDecimal rate;
    if (EiFindVatRate(line, rate)) rates << rate.ToString(2);
  }
  THits h;
  for (const TeiDecimal& total : {AInvoice.TaxExclusiveAmount, AInvoice.TaxTotal, AInvoice.TaxInclusiveAmount, AInvoice.PayableAmount}) {
    // An empty total is not wanted. Equal totals, such as gross and payable, count twice, and one
    // printed amount satisfies both.
    if (total.IsEmpty()) continue;
    ++h.Totals;
    if (amounts.contains(total.Abs().ToString(2))) ++h.TotalsFound;
  }
  if (AInvoice.IssueDate != 0) {
    ++h.Dates;
    if (dates.contains(EiDateToIso(AInvoice.IssueDate))) ++h.DatesFound;
  }
  // A set, so a rate shared by several VAT groups is wanted once. Groups with no rate or a zero
  // rate are left out.
  QSet<QString> wanted;
  for (const auto& v : AInvoice.VatBreakdown)
    if (v->Rate.HasValue() && !v->Rate.IsZero()) wanted << v->Rate.ToString(2);
  h.Rates = int(wanted.size());
  for (const QString& r : wanted) h.RatesFound += rates.contains(r) ? 1 : 0;
  return h;
}

// Hybrids whose page text shows every total, the issue date and every rate.
const char* const kMustHit[] = {
    "zugferd-corpus/ZUGFeRDv2/correct/FNFE-factur-x-examples/Avoir_FR_type381_BASIC.pdf",
    "zugferd-corpus/ZUGFeRDv2/correct/FNFE-factur-x-examples/Facture_DOM_BASICWL.pdf",
    "zugferd-corpus/ZUGFeRDv2/correct/FNFE-factur-x-examples/Facture_UE_MINIMUM.pdf",
    "zugferd-corpus/ZUGFeRDv2/correct/Mustangproject/MustangGnuaccountingBeispielRE-20190610_507.pdf",
    "zugferd-corpus/ZUGFeRDv2/correct/intarsys/BASIC/zugferd_2p0_BASIC_Taxifahrt.pdf",
    "zugferd-corpus/ZUGFeRDv2/correct/intarsys/EN16931/zugferd_2p0_EN16931_1_Teilrechnung.pdf",
    "zugferd-corpus/ZUGFeRDv2/correct/intarsys/EN16931/zugferd_2p0_EN16931_Gutschrift.pdf",
    "zugferd-corpus/ZUGFeRDv2/correct/intarsys/EXTENDED/zugferd_2p0_EXTENDED_Warenrechnung.pdf",
    "zugferd-corpus/ZUGFeRDv2/correct/symtrax/Beispiele/EN16931/zugferd_2p1_EN16931_AbweichenderZahlungsempf.pdf",
};

}  // namespace

TEST(EiParseHybrids, FindTotalsDatesAndRatesInPageText)
{
  const QString program = QStringLiteral(FV_BINARY_DIR "/folvane");
  if (!QFile::exists(program)) FV_TEST_MISSING("the folvane program is not built");
  EiRegisterCiiFormats();
  EiRegisterUblFormat();
  QStringList paths;
  QDirIterator it(FvTestCorpusDir() + QStringLiteral("/zugferd-corpus/ZUGFeRDv2/correct"), {QStringLiteral("*.pdf")}, QDir::Files,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) paths << it.next();
  // Sorted so that the printed list of misses does not depend on the directory order.
  paths.sort();
  // Without this floor an empty folder would leave the loop nothing to check.
  ASSERT_GE(paths.size(), 20);
  const QDir base(FvTestCorpusDir());
  THits sum;
  int files = 0;
  QStringList missed;
  for (const QString& path : paths) {
    std::unique_ptr<TeiInvoice> invoice;
    try {
      auto doc = TpdfDocument::LoadFromFile(path);
      TeiHybridInfo info;
      invoice = EiInvoiceFromPdf(*doc, info);
    } catch (const Exception&) {
      // A PDF that cannot be read is skipped, as is one without an invoice or whose text run
      // fails; the lower bound on files at the end notices when too many drop out.
      continue;
    }
    if (!invoice) continue;
    const TFvToolResult text = FvTestRunTool(program, {QStringLiteral("--text"), path});
    if (text.ExitCode != 0) continue;
    const THits h = Score(*invoice, QString::fromUtf8(text.Stdout));
    ++files;
    sum.Totals += h.Totals;
    sum.TotalsFound += h.TotalsFound;
    sum.Dates += h.Dates;
    sum.DatesFound += h.DatesFound;
    sum.Rates += h.Rates;
    sum.RatesFound += h.RatesFound;
    // Relative to the corpus folder, the form in which kMustHit lists its paths.
    const QString rel = base.relativeFilePath(path);
    if (!h.All()) missed << rel;
    // Only the listed files must be complete. The others go into the printed ratios and the list
    // of misses.
    for (const char* must : kMustHit)
      if (rel == QLatin1StringView(must)) {
        EXPECT_TRUE(h.All()) << must;
      }
  }
  std::printf("hybrids %d: totals %d/%d, issue dates %d/%d, VAT rates %d/%d\n", files, sum.TotalsFound, sum.Totals,
              sum.DatesFound, sum.Dates, sum.RatesFound, sum.Rates);
  std::printf("not every field found in: %s\n", missed.join(QStringLiteral(", ")).toUtf8().constData());
  EXPECT_GE(files, 15);
}
