// The visible invoice against its XML: the printed forms of amounts and dates, names and IBANs,
// the item states, and every corpus hybrid checked item by item against pdftotext and a
// fixed-string search for the same forms.
#include "einvoice/pdf/ombEInvoice.Consistency.h"

#include "einvoice/model/ombEInvoice.Util.h"
#include "einvoice/pdf/ombEInvoice.PdfExtract.h"
#include "einvoice/xml/ombEInvoice.Cii.h"
#include "einvoice/xml/ombEInvoice.Hybrid.h"
#include "einvoice/xml/ombEInvoice.Ubl.h"
#include "pdf/core/Folvane.Document.h"
#include "platform/testing/FvTestUtil.h"

#include <QDirIterator>
#include <QSet>
#include <algorithm>
#include <gtest/gtest.h>

namespace {

// A layout with one line per text, top to bottom.
std::unique_ptr<TeiDocumentLayout> LayoutOf(const QStringList& ALines)
{
  // The page is A4 in points with y growing upwards, so starting at 800 and stepping down puts the
  // first text at the top. About 57 lines fit before the boxes leave the page.
  auto layout = std::make_unique<TeiDocumentLayout>();
  layout->AddPage(595, 842);
  std::vector<TeiTextItem> items;
  double y = 800;
  for (const QString& line : ALines) {
    // The box is 10 high and the step 14, so neighbouring boxes keep a gap of 4: the first spans
    // 800 to 810, the second 786 to 796. The width is estimated at 5 per character.
    items.push_back({0, line, TeiRect::Create(40, y, 40 + 5.0 * line.size(), y + 10), y + 2, 10, false});
    y -= 14;
  }
  layout->Build(items);
  return layout;
}

// Value is the form the XML holds, Page a line as it might be printed, both in UTF-8. Name becomes
// the suffix of the test name, so it must be unique and hold only letters and digits.
struct TFoundCase {
  const char* Name;
  TeiFieldKey Key;
  const char* Value;
  const char* Page;
  bool Found;
};

class EiFoundInTextTest : public testing::TestWithParam<TFoundCase> {};

TEST_P(EiFoundInTextTest, Forms)
{
  const TFoundCase& c = GetParam();
  const QString page = QString::fromUtf8(c.Page);
  // The same page text goes in twice, once compacted for numbers, dates and identifiers and once
  // reduced to letters for names. GrepFound below uses the same two reductions.
  EXPECT_EQ(EiFoundInText(c.Key, QString::fromUtf8(c.Value), EiCompactText(page), EiSearchLetters(page)), c.Found);
}

// Each hit has a near miss beside it. "1.234,50" stands inside "11.234,50" and "1.234,501" too,
// but a digit touching either end rules it out. The IBAN case holds two values split by "|", and
// the second alone is enough. A number matches across the en dash U+2013 but not across the bar
// U+2015.
INSTANTIATE_TEST_SUITE_P(
    Printed, EiFoundInTextTest,
    testing::Values(TFoundCase{"GermanGrouping", fkGrossTotal, "1234.50", "Summe 1.234,50 EUR", true},
                    TFoundCase{"DigitBefore", fkGrossTotal, "1234.50", "Summe 11.234,50 EUR", false},
                    TFoundCase{"DigitAfter", fkGrossTotal, "1234.50", "Summe 1.234,501", false},
                    TFoundCase{"SwissGrouping", fkGrossTotal, "1234.50", "CHF 1'234.50", true},
                    TFoundCase{"DashCents", fkPayable, "100.00", "Zahlbetrag 100,- €", true},
                    TFoundCase{"NegativeWithoutSign", fkNetTotal, "-25.00", "Gutschrift -25,00", true},
                    TFoundCase{"GermanMonth", fkIssueDate, "2024-03-05", "Datum: 5. März 2024", true},
                    TFoundCase{"ShortYear", fkIssueDate, "2024-03-05", "vom 05.03.24", true},
                    TFoundCase{"EnglishMonth", fkIssueDate, "2024-03-05", "Date: March 5, 2024", true},
                    TFoundCase{"OtherDay", fkIssueDate, "2024-03-05", "Datum: 15.03.2024", false},
                    TFoundCase{"NameFolded", fkSellerName, "Müller & Söhne GmbH", "MÜLLER & SÖHNE GMBH, Berlin", true},
                    TFoundCase{"IbanEitherWithBlanks", fkIban, "DE02120300000000202051|DE89370400440532013000",
                               "IBAN: DE89 3704 0044 0532 0130 00", true},
                    TFoundCase{"NumberDelimited", fkNumber, "RE-17", "Rechnung RE-170", false},
                    TFoundCase{"NumberBar", fkNumber, "RE-17", "Rechnung RE\u201517", false},
                    TFoundCase{"NumberEnDash", fkNumber, "RE-17", "Rechnung RE\u201317", true}),
    [](const auto& I) { return std::string(I.param.Name); });

TEST(EiConsistencyForms, AmountAndDateForms)
{
  // One missing decimal is filled up, so "1234.5" is searched as "1234,50". The comparison covers
  // the whole list, so order and count of the forms are fixed here as well.
  EXPECT_EQ(EiAmountForms(QStringLiteral("1234.5")),
            QStringList({"1.234,50", "1234,50", "1,234.50", "1234.50", "1'234.50", "1'234,50"}));
  // mid(6) skips the six forms checked above; a whole amount adds two with dashes for the cents.
  // Grouping changes nothing in "100", so several of the first six are equal, and this index holds
  // only while such duplicates stay in the list.
  EXPECT_EQ(EiAmountForms(QStringLiteral("100")).mid(6), QStringList({"100,-", "100,--"}));
  EXPECT_TRUE(EiAmountForms(QStringLiteral("abc")).isEmpty());
  const QStringList dates = EiDateForms(QStringLiteral("2024-03-05"));
  // Forms are in the compacted shape of the page text, lower case and without blanks: "5. März
  // 2024" is searched as "5.märz2024". Only presence is checked, so further forms may be added
  // without touching this list.
  for (const char* f : {"05.03.2024", "5.3.2024", "05.03.24", "2024-03-05", "05/03/2024", "03/05/2024", "3/5/2024",
                        "05-03-2024", "20240305", "5.märz2024", "march5,2024", "5-mar-2024"})
    EXPECT_TRUE(dates.contains(QString::fromUtf8(f))) << f;
  // 30 February has the right shape but is no calendar day, so it must give no forms at all.
  EXPECT_TRUE(EiDateForms(QStringLiteral("2024-02-30")).isEmpty());
  EXPECT_EQ(EiGroupThousands(QStringLiteral("1234567"), QStringLiteral(".")), QStringLiteral("1.234.567"));
}

std::unique_ptr<TeiInvoice> Invoice()
{
  // The values are chosen to reach different states in the comparison: the buyer is never printed,
  // the tax total and the second line are zero, and the payable amount differs from the gross
  // total so that each has to be found by itself.
  auto owned = std::make_unique<TeiInvoice>();
  TeiInvoice& inv = *owned;
  inv.Id = QStringLiteral("RE-2024-117");
  inv.IssueDate = EiIsoToDate(QStringLiteral("2024-03-05"));
  inv.Seller.Name = QStringLiteral("Müller & Söhne GmbH");
  inv.Buyer.Name = QStringLiteral("Kunde AG");
  inv.TaxExclusiveAmount = TeiDecimal::Parse(QStringLiteral("100"));
  inv.TaxTotal = TeiDecimal::Parse(QStringLiteral("0"));
  inv.TaxInclusiveAmount = TeiDecimal::Parse(QStringLiteral("100"));
  inv.PayableAmount = TeiDecimal::Parse(QStringLiteral("1234.5"));
  TeiInvoiceLine* a = inv.AddLine();
  a->NetAmount = TeiDecimal::Parse(QStringLiteral("100"));
  TeiInvoiceLine* b = inv.AddLine();
  b->NetAmount = TeiDecimal::Parse(QStringLiteral("0"));
  return owned;
}

TEST(EiCompareWithLayoutTest, StatesOfValuesAndLines)
{
  const auto owned = Invoice();
  const TeiInvoice& inv = *owned;
  // Seller and date are printed in another form than the XML has, the number ends in 118 instead
  // of 117, and the buyer is left out. The single "100,-" serves the net total, the gross total
  // and the first line's net amount.
  const auto layout = LayoutOf({"MÜLLER & SÖHNE GMBH", "Rechnung RE-2024-118 vom 5. März 2024", "Beratung 100,-",
                                "Zahlbetrag 1.234,50 EUR"});
  TeiExtractedInvoice read;
  // The reading supplies the deviating number together with its place. The first item must hand
  // both on, which the checks of PdfValue and Source.Page below rely on.
  read.SetRecognized(fkNumber, QStringLiteral("RE-2024-118"), EiSource(0, TeiRect::Create(1, 1, 5, 5)), {}, QStringLiteral("label"), 80);
  const TeiConsistencyReport r = EiCompareWithLayout(&inv, layout.get(), &read);
  ASSERT_TRUE(r.Checked);
  QStringList states;
  // Each item becomes key/line/state, with line -1 for values of the whole invoice. The state is
  // the enum's number: 0 for the same, 1 for different, 2 for not shown. Reordering that enum
  // changes the expected texts.
  for (const TeiConsistencyItem& i : r.Items)
    states << QStringLiteral("%1/%2/%3").arg(EiFieldKeyName(i.Key)).arg(i.LineIndex).arg(int(i.State));
  // The tax total of 0.00 and the zero line give no item.
  EXPECT_EQ(states, QStringList({"number/-1/1", "issueDate/-1/0", "sellerName/-1/0", "buyerName/-1/2", "netTotal/-1/0",
                                 "grossTotal/-1/0", "payable/-1/0", "netTotal/0/0"}));
  EXPECT_EQ(r.Items[0].PdfValue, QStringLiteral("RE-2024-118"));
  EXPECT_EQ(r.Items[0].Source.Page, 0);
  EXPECT_EQ(r.Differences(), 1);
  EXPECT_EQ(r.NotShown(), 1);
}

TEST(EiCompareWithLayoutTest, NoTextOrNoInvoiceIsNotChecked)
{
  const auto owned = Invoice();
  const TeiInvoice& inv = *owned;
  // A page with a single letter gives no basis for a comparison, and neither does a missing
  // invoice. The last check shows that the reading is optional: with real text and a null reading
  // there are still items.
  EXPECT_FALSE(EiCompareWithLayout(&inv, LayoutOf({"x"}).get(), nullptr).Checked);
  EXPECT_FALSE(EiCompareWithLayout(nullptr, LayoutOf({"Rechnung RE-2024-117 vom 05.03.2024"}).get(), nullptr).Checked);
  EXPECT_TRUE(EiCompareWithLayout(&inv, LayoutOf({"Rechnung RE-2024-117 vom 05.03.2024"}).get(), nullptr).Items.size() > 0);
}

// Whether some printed form of the value occurs on one line of pdftotext's text with no digit
// beside it, as grep -F finds it line by line; names, which may wrap, in the letters of the
// whole text.
bool GrepFound(TeiFieldKey AKey, const QString& AValue, const QString& APdftotext)
{
  // The forms come from the code under test, while the text comes from pdftotext. Agreement
  // therefore says something about text extraction and matching, not about whether the list of
  // forms is complete.
  const QStringList forms = EiSearchForms(AKey, AValue);
  // Names leave here early: they are searched across line ends and without the digit rule that
  // amounts and numbers need.
  if (AKey == fkSellerName || AKey == fkBuyerName) {
    const QString letters = EiSearchLetters(APdftotext);
    return std::any_of(forms.begin(), forms.end(), [&](const QString& F) { return !F.isEmpty() && letters.contains(F); });
  }
  for (const QString& line : APdftotext.split(u'\n')) {
    const QString compact = EiCompactText(line);
    for (const QString& form : forms) {
      // indexOf finds an empty text at every position, so an empty form would count as found on
      // nearly any line.
      if (form.isEmpty()) continue;
      // A hit inside a longer number must not end the search, so it goes on one character later.
      // In "11.234,50/1.234,50" the form "1.234,50" is first met at 1, after a digit, and
      // rejected; the one at 10 counts.
      for (qsizetype at = compact.indexOf(form); at >= 0; at = compact.indexOf(form, at + 1)) {
        const qsizetype end = at + form.size();
        // Positions outside the line count as no digit, so a value at the very start or end of a
        // line is accepted.
        const auto digit = [&](qsizetype P) { return P >= 0 && P < compact.size() && compact[P] >= u'0' && compact[P] <= u'9'; };
        if (!digit(at - 1) && !digit(end)) return true;
      }
    }
  }
  return false;
}

// Hybrids whose pages show every value of their XML; the list must not shrink.
const char* const kClean[] = {
    "ZUGFeRDv1/correct/Mustangproject/MustangGnuaccountingBeispielRE-20170509_505.pdf",
    "ZUGFeRDv2/correct/FNFE-factur-x-examples/Avoir_FR_type381_BASIC.pdf",
    "ZUGFeRDv2/correct/FNFE-factur-x-examples/Facture_DOM_BASICWL.pdf",
    "ZUGFeRDv2/correct/FNFE-factur-x-examples/Facture_DOM_MINIMUM.pdf",
    "ZUGFeRDv2/correct/FNFE-factur-x-examples/Facture_FR_BASICWL.pdf",
    "ZUGFeRDv2/correct/FNFE-factur-x-examples/Facture_FR_MINIMUM.pdf",
    "ZUGFeRDv2/correct/FNFE-factur-x-examples/Facture_UE_BASICWL.pdf",
    "ZUGFeRDv2/correct/FNFE-factur-x-examples/Facture_UE_MINIMUM.pdf",
    "ZUGFeRDv2/correct/Mustangproject/MustangGnuaccountingBeispielRE-20190610_507.pdf",
    "ZUGFeRDv2/correct/Mustangproject/MustangGnuaccountingBeispielRE-20201121_508.pdf",
    "ZUGFeRDv2/correct/intarsys/BASIC/zugferd_2p0_BASIC_Einfach.pdf",
    "ZUGFeRDv2/correct/intarsys/BASIC/zugferd_2p0_BASIC_Rechnungskorrektur.pdf",
    "ZUGFeRDv2/correct/intarsys/BASIC/zugferd_2p0_BASIC_Taxifahrt.pdf",
    "ZUGFeRDv2/correct/intarsys/EN16931/zugferd_2p0_EN16931_1_Teilrechnung.pdf",
    "ZUGFeRDv2/correct/intarsys/EN16931/zugferd_2p0_EN16931_Einfach.pdf",
    "ZUGFeRDv2/correct/intarsys/EN16931/zugferd_2p0_EN16931_Gutschrift.pdf",
    "ZUGFeRDv2/correct/intarsys/EN16931/zugferd_2p0_EN16931_Rechnungskorrektur.pdf",
    "ZUGFeRDv2/correct/intarsys/EXTENDED/zugferd_2p0_EXTENDED_Fremdwaehrung.pdf",
    "ZUGFeRDv2/correct/intarsys/EXTENDED/zugferd_2p0_EXTENDED_Warenrechnung.pdf",
    "ZUGFeRDv2/correct/intarsys/MINIMUM/zugferd_2p0_MINIMUM.pdf",
    "ZUGFeRDv2/correct/symtrax/Beispiele/EN16931/zugferd_2p1_EN16931_1_Teilrechnung.pdf",
    "ZUGFeRDv2/correct/symtrax/Beispiele/EN16931/zugferd_2p1_EN16931_2_Teilrechnung.pdf",
    "ZUGFeRDv2/correct/symtrax/Beispiele/EN16931/zugferd_2p1_EN16931_AbweichenderZahlungsempf.pdf",
};

TEST(EiConsistencyCorpus, HybridsAgreeWithPdftotextItemByItem)
{
  FV_REQUIRE_TOOL("pdftotext");
  // Both syntaxes are registered before the first file is read, since the embedded invoices may
  // come in either.
  EiRegisterCiiFormats();
  EiRegisterUblFormat();
  const QString base = FvTestCorpusDir() + QStringLiteral("/zugferd-corpus");
  QStringList paths;
  QDirIterator it(base, {QStringLiteral("*.pdf")}, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString p = it.next();
    // Only these two folders are taken; other samples in the corpus are not held to agreement
    // between page and XML.
    if (p.contains(QStringLiteral("/correct/")) || p.contains(QStringLiteral("/XML-Rechnung/FX/"))) paths << p;
  }
  // The directory iterator promises no order; sorting keeps the output comparable between runs.
  paths.sort();
  if (paths.size() < 20) FV_TEST_MISSING("corpus hybrids missing");
  int checked = 0, same = 0, different = 0, notShown = 0, agree = 0, items = 0;
  QSet<QString> withoutDifference;
  for (const QString& path : paths) {
    std::unique_ptr<TpdfDocument> doc;
    std::unique_ptr<TeiInvoice> inv;
    // A file that cannot be loaded or whose XML cannot be read is passed over without failing the
    // test. The minimum for checked at the end keeps this from hiding a reader that fails on many
    // files.
    try {
      doc = TpdfDocument::LoadFromFile(path);
      TeiHybridInfo info;
      inv = EiInvoiceFromPdf(*doc, info);
    } catch (const Exception&) {
      continue;
    }
    if (!inv) continue;
    const TeiConsistencyReport r = EiCheckConsistency(*doc, inv.get());
    if (!r.Checked) continue;
    ++checked;
    same += r.Count(csSame);
    different += r.Differences();
    notShown += r.NotShown();
    // The name is cut to the part after the base folder and its slash, the form in which kClean
    // lists it. One value that is different or not shown keeps a file out of the set.
    if (r.Differences() == 0 && r.NotShown() == 0) withoutDifference << path.mid(base.size() + 1);
    // -layout keeps what stands side by side on the page in one output line, which the search by
    // line needs; "-" sends the text to standard output.
    const TFvToolResult text = FvTestRunTool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    ASSERT_EQ(text.ExitCode, 0) << path.toStdString();
    const QString pdftotext = QString::fromUtf8(text.Stdout);
    for (const TeiConsistencyItem& item : r.Items) {
      ++items;
      const bool grep = GrepFound(item.Key, item.XmlValue, pdftotext);
      // Found on our pages exactly when another extractor's text shows it; a value recognition
      // confirmed through its own reading may count as the same without a printed form.
      if (grep == (item.State == csSame)) ++agree;
      else if (!(item.State == csSame && !item.PdfValue.isEmpty()))
        ADD_FAILURE() << path.toStdString() << ": " << EiFieldKeyName(item.Key).toStdString() << " line " << item.LineIndex
                      << " " << item.XmlValue.toStdString() << " state " << int(item.State) << " grep " << grep;
    }
  }
  std::printf("consistency of %d hybrids: %d same, %d different, %d not shown; pdftotext agrees on %d of %d items; "
              "%lld without any difference\n", checked, same, different, notShown, agree, items, qlonglong(withoutDifference.size()));
  EXPECT_GE(checked, 30);
  // The set holds only files that were checked, so a listed file that is absent, unreadable or not
  // checked fails here just like one with a difference.
  for (const char* clean : kClean) EXPECT_TRUE(withoutDifference.contains(QString::fromLatin1(clean))) << clean;
}

}  // namespace
