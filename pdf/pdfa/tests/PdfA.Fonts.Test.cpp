// The validator's font rules: dictionary entries per case, embedding of used fonts (checked
// against pdffonts on the corpus files made for it), and text shown only invisibly.
#include "pdf/pdfa/Folvane.PdfA.Validator.h"

#include "pdf/core/Folvane.Document.h"
#include "pdf/pdfa/tests/Pdfa.Test.h"
#include "platform/testing/FvTestUtil.h"

#include <QDirIterator>
#include <QRegularExpression>
#include <QStringList>

#include <gtest/gtest.h>

namespace {

// Font rules are tested at two depths. The table cases hand a bare dictionary to CheckFontDict and
// compare the exact list of findings through Rules. The embedding tests run the whole
// PdfAValidate, because whether a font must be embedded depends on how its text is shown, and use
// HasRule to pick one rule out of whatever else is found. The last test takes its expectation from
// the output of pdffonts instead of from a table.
QString Rules(const TValidator& V)
{
  QStringList out;
  for (const TpdfAIssue& i : V.Issues()) out << i.Rule();
  return out.join(u' ');
}

// Absence is written as -1 or an empty string, which keeps it apart from zero: Widths 0 would be
// an empty array and Flags 0 a descriptor with no flag set. Rules is the complete list expected,
// in order.
struct TFontCase {
  const char* Name;
  int Part;
  const char* Subtype;
  const char* BaseFont;
  int Widths;      // entries for FirstChar 32 .. LastChar 126; -1 none
  int Flags;       // descriptor Flags; -1 no descriptor
  const char* Encoding;  // a name, "Differences" for a dictionary with them, "" none
  const char* Rules;
};

class PdfAFontDictTest : public testing::TestWithParam<TFontCase> {};

TEST_P(PdfAFontDictTest, JudgesDictionary)
{
  const TFontCase& c = GetParam();
  TpdfDocument doc;
  TpdfDict font;
  font.PutName(QStringLiteral("Type"), QStringLiteral("Font"));
  font.PutName(QStringLiteral("Subtype"), QString::fromLatin1(c.Subtype));
  font.PutName(QStringLiteral("BaseFont"), QString::fromLatin1(c.BaseFont));
  if (c.Widths >= 0) {
    // Codes 32 to 126 make 126 - 32 + 1 = 95 characters, so 95 widths fit the range and 94 are one
    // short.
    font.PutInt(QStringLiteral("FirstChar"), 32);
    font.PutInt(QStringLiteral("LastChar"), 126);
    auto widths = std::make_unique<TpdfArray>();
    for (int i = 0; i < c.Widths; ++i) widths->AddInt(500);
    font.Put(QStringLiteral("Widths"), std::move(widths));
  }
  if (c.Flags >= 0) {
    // The descriptor holds no font file. Rows that have one and still expect no finding show that
    // CheckFontDict leaves embedding to another check.
    auto descriptor = std::make_unique<TpdfDict>();
    descriptor->PutInt(QStringLiteral("Flags"), c.Flags);
    font.Put(QStringLiteral("FontDescriptor"), std::move(descriptor));
  }
  const QString encoding = QString::fromLatin1(c.Encoding);
  if (encoding == u"Differences") {
    auto dict = std::make_unique<TpdfDict>();
    dict->PutName(QStringLiteral("BaseEncoding"), QStringLiteral("WinAnsiEncoding"));
    // The array is empty; the presence of the entry is what part 1 reports and part 2 accepts for
    // this font.
    dict->Put(QStringLiteral("Differences"), std::make_unique<TpdfArray>());
    font.Put(QStringLiteral("Encoding"), std::move(dict));
  } else if (!encoding.isEmpty()) {
    font.PutName(QStringLiteral("Encoding"), encoding);
  }
  // Part 4 is made without a level letter, the other parts with level B.
  TValidator v(doc, TpdfAFlavour::Make(c.Part, c.Part == 4 ? QChar() : QChar(u'B')));
  v.CheckFontDict(&font);
  // The second call must add nothing: the expected lists name each rule once, so a font met
  // repeatedly may be reported only the first time.
  v.CheckFontDict(&font);
  EXPECT_EQ(Rules(v), QString::fromLatin1(c.Rules));
}

// Helvetica and Arial pass without widths, being names of standard fonts or aliases of them,
// whereas Garamond gets one finding each for FirstChar, LastChar and Widths. Flags 4 marks a font
// as symbolic and 32 as non-symbolic, which decides whether a TrueType font must have an Encoding
// or must not.
const TFontCase kFontCases[] = {
    {"Std14WithoutWidths", 2, "Type1", "Helvetica", -1, -1, "", ""},
    {"AliasWithoutWidths", 2, "TrueType", "Arial", -1, -1, "", ""},
    {"EmbeddedNameWithoutWidths", 2, "Type1", "Garamond", -1, 32, "", "6.2.11.2-4 6.2.11.2-5 6.2.11.2-6"},
    {"Widths95", 1, "Type1", "Garamond", 95, 32, "", ""},
    {"Widths94", 1, "Type1", "Garamond", 94, 32, "", "6.3.2-6"},
    {"UnknownSubtype", 4, "Type9", "X", -1, -1, "", "6.2.10.2-2"},
    {"SymbolicWithEncoding", 2, "TrueType", "Wingdings", 95, 4, "WinAnsiEncoding", "6.2.11.6-3"},
    {"NonSymbolicWinAnsi", 2, "TrueType", "Calibri", 95, 32, "WinAnsiEncoding", ""},
    {"NonSymbolicNoEncoding", 2, "TrueType", "Calibri", 95, 32, "", "6.2.11.6-2"},
    {"DifferencesPart1", 1, "TrueType", "Calibri", 95, 32, "Differences", "6.3.7-1"},
    {"DifferencesPart2", 2, "TrueType", "Calibri", 95, 32, "Differences", ""},
};
INSTANTIATE_TEST_SUITE_P(Pdfa, PdfAFontDictTest, testing::ValuesIn(kFontCases),
                         [](const auto& I) { return std::string(I.param.Name); });

// A page showing text in a non-embedded TrueType font with the rendering mode given.
std::vector<TpdfAIssue> ShowText(int AMode)
{
  TpdfDocument doc;
  TpdfPage* page = doc.InsertPage(0, TpdfRect::Create(0, 0, 100, 100));
  auto font = std::make_unique<TpdfDict>();
  font->PutName(QStringLiteral("Type"), QStringLiteral("Font"));
  font->PutName(QStringLiteral("Subtype"), QStringLiteral("TrueType"));
  font->PutName(QStringLiteral("BaseFont"), QStringLiteral("Arial"));
  font->PutName(QStringLiteral("Encoding"), QStringLiteral("WinAnsiEncoding"));
  auto fonts = std::make_unique<TpdfDict>();
  // The resource name F1 has to match the one in the content stream below, or the text would not
  // lead to this font.
  fonts->Put(QStringLiteral("F1"), PdfAddRef(doc, std::move(font)));
  page->ResourcesForWrite()->Put(QStringLiteral("Font"), std::move(fonts));
  // For mode 3 the content reads "BT /F1 12 Tf 3 Tr (Hi) Tj ET". The mode is set before the text
  // is shown, since Tr affects only what follows it.
  page->SetContentData(QByteArray("BT /F1 12 Tf ") + QByteArray::number(AMode) + " Tr (Hi) Tj ET", false);
  return PdfAValidate(doc, TpdfAFlavour::Make(2, u'B'));
}

// Looks for a single rule and ignores the rest, so other findings on such a sparse page do not
// disturb the tests.
bool HasRule(const std::vector<TpdfAIssue>& AIssues, const QString& ARule)
{
  for (const TpdfAIssue& i : AIssues)
    if (i.Rule() == ARule) return true;
  return false;
}

TEST(PdfAFontUse, InvisibleTextNeedsNoEmbedding)
{
  // Mode 0 fills the glyphs and mode 3 draws nothing; the two documents differ in that number
  // alone.
  EXPECT_TRUE(HasRule(ShowText(0), QStringLiteral("6.2.11.4.1-1")));
  EXPECT_FALSE(HasRule(ShowText(3), QStringLiteral("6.2.11.4.1-1")));
}

// pdffonts's "emb" column against our embedding rule on the corpus files of that rule: a
// font it finds unembedded in a fail file is reported, files whose fonts are all embedded
// never are.
TEST(PdfAFontUse, EmbeddingAgreesWithPdffonts)
{
  FV_REQUIRE_TOOL("pdffonts");
  const QString root = FvTestCorpusDir() + QStringLiteral("/veraPDF-corpus");
  // The same rule has a different clause number in each part, so the folder and the clause have to
  // be paired.
  const std::pair<const char*, const char*> folders[] = {{"PDF_A-2b", "6.2.11.4.1"}, {"PDF_A-4", "6.2.10.4.1"}};
  int files = 0;
  for (const auto& [folder, clause] : folders) {
    QDirIterator it(root + u'/' + QLatin1String(folder), {QStringLiteral("*.pdf")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QString path = it.next();
      if (!path.contains(QStringLiteral("/") + QLatin1String(clause) + QStringLiteral(" General/"))) continue;
      const TFvToolResult r = FvTestRunTool(QStringLiteral("pdffonts"), {path});
      // Files that pdffonts cannot read give no expectation; they are skipped and not counted.
      if (r.ExitCode != 0) continue;
      bool allEmbedded = true;
      int rows = 0;
      // Matches the emb, sub and uni columns followed by object number and generation. It is
      // anchored at the end of the line because font names and types before it may contain spaces;
      // only the first yes or no is used.
      static const QRegularExpression row(QStringLiteral("\\s(yes|no)\\s+(yes|no)\\s+(yes|no)\\s+\\d+\\s+\\d+\\s*$"));
      // The first two lines are the column heads and the rule beneath them.
      for (const QByteArray& line : r.Stdout.split('\n').mid(2)) {
        const auto m = row.match(QString::fromLatin1(line));
        if (!m.hasMatch()) continue;
        ++rows;
        if (m.captured(1) == u"no") allEmbedded = false;
      }
      // Without font rows allEmbedded would still be true, though nothing had been compared.
      if (rows == 0) continue;
      auto doc = TpdfDocument::LoadFromFile(path);
      TpdfAFlavour flavour;
      // Cuts off the six characters "PDF_A-", leaving "2b" or "4".
      ASSERT_TRUE(TpdfAFlavour::TryParse(QString::fromLatin1(folder).mid(6), flavour));
      const bool reported = HasRule(PdfAValidate(*doc, flavour), QLatin1String(clause) + QStringLiteral("-1"));
      if (allEmbedded) {
        EXPECT_FALSE(reported) << path.toStdString();
      } else if (path.contains(QStringLiteral("-fail-"))) {
        EXPECT_TRUE(reported) << path.toStdString();
      }
      ++files;
    }
  }
  if (files == 0) FV_TEST_MISSING("no corpus files for the embedding rule");
  // Keeps the test from passing on next to nothing if the folder filter stops matching most files.
  EXPECT_GE(files, 10);
}

}  // namespace
