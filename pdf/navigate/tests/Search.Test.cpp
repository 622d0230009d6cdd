// Document search: normalisation and folding as tables, matching with its options, excerpts,
// the order and limits of a document's hits, files that fail, the file listing, and per-page
// match counts against pdfgrep on the LaTeX documentation.
#include "pdf/navigate/Folvane.Search.h"

#include "pdf/annot/tests/AnnotTestPdf.h"
#include "platform/testing/FvTestUtil.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QMap>

namespace {

// Checks text search from the smallest step upwards: normalising a string, finding ranges in it,
// cutting excerpts, searching one document, then searching several files and listing folders. The
// string steps run from tables, while the document tests use SearchPdf, which places the searched
// word in page text, comments, bookmarks, attachments and properties. Describe joins the hits into
// one string, so that order, source, page and excerpt are checked together. The last test extracts
// real page texts and compares the match counts of PdfFindAll with those of pdfgrep.
struct TNormCase {
  const char* Name;
  const char16_t* Text;
  bool MatchCase;
  bool Fold;
  const char16_t* Expected;
};

// Folding can lengthen the text: the six units of Straße become the seven of strasse. With
// MatchCase the case survives folding, so Æ becomes AE and not ae. İ becomes a plain i even
// without folding, with no combining dot left behind. Not everything is taken apart: the ligature
// ﬁ stays, and Ĳ is only lowered to ĳ.
const TNormCase kNormCases[] = {
    {"SharpS", u"Straße", false, true, u"strasse"},
    {"CapitalSharpS", u"STRAẞE", false, true, u"strasse"},
    {"AcuteE", u"École", false, true, u"ecole"},
    {"AcuteEKeepsCapital", u"École", true, true, u"Ecole"},
    {"AcuteENotFolded", u"École", false, false, u"école"},
    {"Ae", u"æ Æ", false, true, u"ae ae"},
    {"AeCapitalMatchCase", u"Æ", true, true, u"AE"},
    {"OeEthThorn", u"Œuvre ð þ", false, true, u"oeuvre d th"},
    {"RomanianCommaBelow", u"ș ț Ș", false, true, u"s t s"},
    {"GreekFinalSigma", u"ΛΌΓΟΣ λόγος", false, true, u"λογοσ λογοσ"},
    {"GreekDiaeresis", u"ΐ ϋ ώ", false, true, u"ι υ ω"},
    {"Cyrillic", u"Й ё ї ў", false, true, u"и е і у"},
    {"DottedCapitalI", u"İstanbul", false, true, u"istanbul"},
    {"DottedCapitalINotFolded", u"İ", false, false, u"i"},
    {"LatinExtended", u"ĄČĐĘĞĦĲŁŇŘŚŤŮŹ", false, true, u"acdeghĳlnrstuz"},
    {"LigatureUnchanged", u"ﬁle", false, true, u"ﬁle"},
    {"MatchCaseNoFold", u"Straße", true, false, u"Straße"},
};

class Normalize : public testing::TestWithParam<TNormCase> {};

// Runs each row through the plain function and through the one that also returns a map, since
// matching depends on both giving the same text. Strings are compared as UTF-8 so that a failure
// prints legibly.
TEST_P(Normalize, PerCodeUnit)
{
  const TNormCase& c = GetParam();
  const QString text = QString::fromUtf16(c.Text);
  EXPECT_EQ(PdfNormalizeText(text, c.MatchCase, c.Fold).toStdString(), QString::fromUtf16(c.Expected).toStdString());
  // The mapped form is the same text, and each output unit names its source unit.
  TpdfSearchOptions o;
  o.MatchCase = c.MatchCase;
  o.IgnoreDiacritics = c.Fold;
  std::vector<int32_t> map;
  EXPECT_EQ(PdfNormalizeWithMap(text, o, map), PdfNormalizeText(text, c.MatchCase, c.Fold));
  // One entry for each output unit. For Straße the map is 0 1 2 3 4 4 5: both s units made from ß
  // point to unit 4.
  ASSERT_EQ(map.size(), static_cast<size_t>(PdfNormalizeText(text, c.MatchCase, c.Fold).size()));
  // Entries may repeat but never step back, so a range in the normalised text always maps to one
  // unbroken range in the source.
  EXPECT_TRUE(std::is_sorted(map.begin(), map.end()));
}

INSTANTIATE_TEST_SUITE_P(Annot, Normalize, testing::ValuesIn(kNormCases),
                         [](const auto& I) { return std::string(I.param.Name); });

struct TFindCase {
  const char* Name;
  const char16_t* Text;
  const char16_t* Query;
  bool WholeWords;
  bool MatchCase;
  const char* Expected;  // start+length of each match
};

// Ranges count units of the original text, not of the normalised one: strasse has seven letters,
// but in "Die Straße." it covers six units from 4, hence 4+6. In the WholeWords row, cats and _cat
// are refused because a letter or an underscore touches the word, while the full stop and the
// brackets are accepted. The search moves on by one unit after a hit, so aa is found twice in aaa.
// An empty query finds nothing.
const TFindCase kFindCases[] = {
    {"SharpSCoversSixUnits", u"Die Straße.", u"strasse", false, false, "4+6"},
    {"QueryWithSharpS", u"STRASSENBAHN", u"Straße", false, false, "0+7"},
    {"AcuteDefault", u"École", u"Ecole", false, false, "0+5"},
    {"AcuteMatchCaseLower", u"École", u"ecole", false, true, ""},
    {"AcuteMatchCaseCapital", u"École", u"Ecole", false, true, "0+5"},
    {"AeBothCases", u"æ Æ", u"ae", false, false, "0+1 2+1"},
    {"WholeWords", u"cats _cat cat. (cat)", u"cat", true, false, "10+3 16+3"},
    {"Overlapping", u"aaa", u"aa", false, false, "0+2 1+2"},
    {"GreekWordEndingInSigma", u"ο λόγος μου", u"ΛΌΓΟΣ", false, false, "2+5"},
    {"GreekFinalSigmaQuery", u"ΛΟΓΟΣ", u"λόγος", false, false, "0+5"},
    {"DottedCapitalI", u"in İSTANBUL", u"istanbul", false, false, "3+8"},
    {"EmptyQuery", u"abc", u"", false, false, ""},
};

class FindAll : public testing::TestWithParam<TFindCase> {};

// Folding is left at its default, which the rows with É, ß and Greek accents rely on.
TEST_P(FindAll, Ranges)
{
  const TFindCase& c = GetParam();
  TpdfSearchOptions o;
  o.WholeWords = c.WholeWords;
  o.MatchCase = c.MatchCase;
  QStringList got;
  for (const TpdfTextRange& r : PdfFindAll(QString::fromUtf16(c.Text), QString::fromUtf16(c.Query), o))
    got << QStringLiteral("%1+%2").arg(r.Start).arg(r.Length);
  EXPECT_EQ(got.join(u' ').toStdString(), c.Expected);
}

INSTANTIATE_TEST_SUITE_P(Annot, FindAll, testing::ValuesIn(kFindCases),
                         [](const auto& I) { return std::string(I.param.Name); });

// An excerpt keeps up to 40 units on each side of the match. Here just 10 come before it, so the
// start is whole, and the end is cut and marked with an ellipsis: 10 + 3 + 40 + 1 = 54.
TEST(SearchContext, CutsAndMarks)
{
  const QString text = QString(10, u'a') + QStringLiteral("HIT") + QString(187, u'b');
  const QString c = PdfSearchContext(text, 10, 3);
  EXPECT_TRUE(c.startsWith(QStringLiteral("aaaaaaaaaaHIT")));
  EXPECT_EQ(c.size(), 10 + 3 + 40 + 1);
  EXPECT_TRUE(c.endsWith(QChar(0x2026)));
  // Now 50 units come before the match, so the front is cut to 40 behind an ellipsis. Each control
  // character becomes one space, so the line break leaves two and the form feed one.
  EXPECT_EQ(PdfSearchContext(QString(50, u'x') + QStringLiteral("a\r\nb\fc"), 50, 1),
            QChar(0x2026) + QString(40, u'x') + QStringLiteral("a  b c"));
}

// Two pages of Helvetica text (WinAnsi bytes), a note and a link on page 1, two bookmarks, an
// attachment and information entries, all mentioning the word cat.
QByteArray SearchPdf(const QByteArray& APage1, const QByteArray& APage2)
{
  // The text goes into a PDF string literal as it is, so it must not contain backslashes or
  // unbalanced brackets. It starts at x = 20 in 12 point type, which the position check further
  // down depends on.
  const auto content = [](const QByteArray& AText) {
    return AnnotTestStream({}, "BT /F1 12 Tf 20 150 Td (" + AText + ") Tj ET");
  };
  // The references count on each object's place in this list, starting with 1 for the catalog. An
  // entry added in the middle would shift the later numbers and break them.
  return AnnotTestPdf(
      {"<< /Type /Catalog /Pages 2 0 R /Outlines 9 0 R /Names << /EmbeddedFiles << /Names [(cat.txt) 12 0 R] >> >> >>",
       "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 5 0 R /Resources 7 0 R "
       "/Annots [8 0 R << /Type /Annot /Subtype /Link /Rect [0 0 9 9] /Contents (cat link) >>] >>",
       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 6 0 R /Resources 7 0 R >>",
       content(APage1), content(APage2),
       "<< /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >> >> >>",
       "<< /Type /Annot /Subtype /Text /Rect [0 0 9 9] /Contents (a cat note) >>",
       "<< /Type /Outlines /First 10 0 R /Last 11 0 R /Count 2 >>",
       "<< /Title (cat and cat) /Parent 9 0 R /Next 11 0 R /Dest [4 0 R /Fit] >>",
       "<< /Title (dog) /Parent 9 0 R /Prev 10 0 R /Dest [3 0 R /Fit] >>",
       "<< /Type /Filespec /F (cat.txt) /Desc (notes) >>",
       "<< /Title (Cat pictures) /Author (a cat) /Subject 14 0 R /Keywords (dog) >>", "(cat by reference)"},
      "/Info 13 0 R");
}

QString Describe(const std::vector<TpdfSearchHit>& AHits)
{
  // Indexed directly by the source of a hit, so the words must stay in the order of that
  // enumeration's values.
  static const char* const kSources[] = {"text", "comment", "bookmark", "attachment", "property"};
  QStringList parts;
  for (const TpdfSearchHit& h : AHits)
    parts << QStringLiteral("%1@%2:%3").arg(QString::fromLatin1(kSources[h.Source])).arg(h.PageIndex).arg(h.Context);
  return parts.join(u'|');
}

// The limit applies within each source. Page text stops at two of its four matches, yet the later
// sources still report, and the properties stop after title and author although the subject
// matches too. The link's text is not reported as a comment, and the bookmark "cat and cat" gives
// a single hit.
TEST(SearchDocument, HitsInOrderWithLimit)
{
  auto doc = TpdfDocument::LoadFromBytes(SearchPdf("cat cat cat", "one cat"));
  TpdfSearchOptions o;
  o.MaxHits = 2;
  const auto hits = PdfSearchDocument(*doc, QStringLiteral("CAT"), o, QStringLiteral("f.pdf"));
  EXPECT_EQ(Describe(hits).toStdString(),
            "text@0:cat cat cat|text@0:cat cat cat|comment@0:a cat note|bookmark@1:cat and cat|"
            "attachment@-1:cat.txt notes|property@-1:Title: Cat pictures|property@-1:Author: a cat");
  ASSERT_FALSE(hits[1].Quads.empty());
  // The second match starts after "cat ", whose Helvetica widths add up to 1.612 em: 20 + 12 ×
  // 1.612 = 39.344.
  EXPECT_NEAR(hits[1].Quads[0].Bounds().Left, 20 + 12 * (0.5 + 0.556 + 0.278 + 0.278), 0.01);  // after "cat "
  EXPECT_TRUE(hits[2].Quads.empty());
  EXPECT_EQ(hits[0].FileName, QStringLiteral("f.pdf"));

  // Fresh defaults undo the limit of two. With the other sources switched off, all four text
  // matches appear in page order.
  o = TpdfSearchOptions::Default();
  o.InComments = o.InBookmarks = o.InAttachments = o.InProperties = false;
  EXPECT_EQ(Describe(PdfSearchDocument(*doc, QStringLiteral("cat"), o, {})).toStdString(),
            "text@0:cat cat cat|text@0:cat cat cat|text@0:cat cat cat|text@1:one cat");
}

TEST(SearchDocument, FoldedPageText)
{
  // DF and C9 are ß and É in the font's WinAnsi encoding. The literals are split because e and c
  // would be read as further hex digits.
  auto doc = TpdfDocument::LoadFromBytes(SearchPdf("Die Stra\xDF" "e", "\xC9" "cole"));
  // The first words stand at the end of one page and the last at the start of the next, and the
  // query finds nothing: pages are searched one by one, so a match cannot run across them.
  const auto hits = PdfSearchDocument(*doc, QStringLiteral("strasse ecole"), TpdfSearchOptions::Default(), {});
  EXPECT_TRUE(hits.empty());
  EXPECT_EQ(Describe(PdfSearchDocument(*doc, QStringLiteral("STRASSE"), TpdfSearchOptions::Default(), {})).toStdString(),
            "text@0:Die Straße");
  EXPECT_EQ(Describe(PdfSearchDocument(*doc, QStringLiteral("ecole"), TpdfSearchOptions::Default(), {})).toStdString(),
            "text@1:École");
}

// The list holds two searchable files, one that is not a PDF, one with an unreadable page and one
// that was never created. The three bad ones must be named in order without stopping the search.
TEST(SearchFiles, FailedFilesAreListedAndSkipped)
{
  const QString dir = FvTestTempDir();
  const QStringList files{dir + "/1.pdf", dir + "/2.pdf", dir + "/3.pdf", dir + "/4.pdf", dir + "/5.pdf"};
  ASSERT_TRUE(FvTestWriteFile(files[0], SearchPdf("cat", "x")));
  ASSERT_TRUE(FvTestWriteFile(files[1], "not a PDF at all"));
  ASSERT_TRUE(FvTestWriteFile(files[2], AnnotTestPdfUnreadablePage()));
  ASSERT_TRUE(FvTestWriteFile(files[3], SearchPdf("x", "cat")));
  TpdfSearchOptions o;
  o.InComments = o.InBookmarks = o.InAttachments = o.InProperties = false;
  QStringList failed;
  QStringList seen;
  // The callback runs for every file, including those that fail, with an index starting at 0.
  const auto hits = PdfSearchFiles(files, QStringLiteral("cat"), o,
                                   [&](const QString& AFile, int32_t AIndex, int32_t ACount, bool&) {
                                     seen << QStringLiteral("%1/%2 %3").arg(AIndex).arg(ACount).arg(QFileInfo(AFile).fileName());
                                   },
                                   failed);
  ASSERT_EQ(hits.size(), 2u);
  EXPECT_EQ(hits[0].FileName, files[0]);
  EXPECT_EQ(hits[1].FileName, files[3]);
  EXPECT_EQ(hits[1].PageIndex, 1);
  EXPECT_EQ(failed, (QStringList{files[1], files[2], files[4]}));
  EXPECT_EQ(seen.join(u','), QStringLiteral("0/5 1.pdf,1/5 2.pdf,2/5 3.pdf,3/5 4.pdf,4/5 5.pdf"));

  seen.clear();
  // Cancelling at index 1 keeps the hit from the first file and leaves the second unopened. The
  // failed list still held three names from the call before, so its being empty shows that each
  // call resets it.
  const auto none = PdfSearchFiles(files, QStringLiteral("cat"), o,
                                   [&](const QString&, int32_t AIndex, int32_t, bool& ACancel) { ACancel = AIndex == 1; },
                                   failed);
  EXPECT_EQ(none.size(), 1u);
  EXPECT_TRUE(failed.isEmpty());
}

// Searching a single document passes the error on to the caller; only the search over several
// files turns it into an entry in the failed list.
TEST(SearchFiles, UnreadablePageRaisesInDocumentSearch)
{
  auto doc = TpdfDocument::LoadFromBytes(AnnotTestPdfUnreadablePage());
  EXPECT_THROW(PdfSearchDocument(*doc, QStringLiteral("x"), TpdfSearchOptions::Default(), {}), EpdfError);
}

TEST(ListPdfFiles, SortedWithoutFollowingFolderLinks)
{
  const QString dir = FvTestTempDir() + QStringLiteral("/root");
  const QString outside = FvTestTempDir() + QStringLiteral("/outside");
  ASSERT_TRUE(QDir().mkpath(dir + "/sub") && QDir().mkpath(outside));
  // The files contain no PDF data, so the listing goes by name alone. The extension matches in
  // either case but has to come last, which leaves out d.pdf.txt.
  for (const char* f : {"/b.pdf", "/A.PDF", "/sub/c.pdf", "/notes.txt", "/sub/d.pdf.txt"})
    ASSERT_TRUE(FvTestWriteFile(dir + QString::fromLatin1(f), "x"));
  ASSERT_TRUE(FvTestWriteFile(outside + "/e.pdf", "x"));
  ASSERT_TRUE(QFile::link(outside, dir + "/link"));
  // This link points back to the root, so a listing that followed folder links would go round in
  // circles or list files twice.
  ASSERT_TRUE(QFile::link(dir, dir + "/sub/loop"));
  EXPECT_EQ(PdfListPdfFiles(dir, true), (QStringList{dir + "/A.PDF", dir + "/b.pdf", dir + "/sub/c.pdf"}));
  EXPECT_EQ(PdfListPdfFiles(dir, false), (QStringList{dir + "/A.PDF", dir + "/b.pdf"}));
  // A path to a single file is returned as it is, whatever its extension, while a missing path
  // gives an empty list.
  EXPECT_EQ(PdfListPdfFiles(dir + "/notes.txt", true), QStringList{dir + "/notes.txt"});
  EXPECT_TRUE(PdfListPdfFiles(dir + "/missing", true).isEmpty());
}

// --- Against pdfgrep ------------------------------------------------------------------------

const QString kLatexDocs = QStringLiteral("/usr/share/doc/texlive-doc/latex/base/");
const char* const kGrepDocs[] = {"clsguide.pdf", "fntguide.pdf", "usrguide.pdf", "cfgguide.pdf", "encguide.pdf"};
const char* const kGrepWords[] = {"font", "class", "file", "command", "package", "encoding", "the", "latex", "option"};

// Per-page match counts (zero-based page → count) of pdfgrep -i -p.
QMap<int, int> PdfgrepCounts(const QString& AFile, const QString& AWord)
{
  // Each output line has the form page:count, so "3:12" is stored as 12 under page index 2. Pages
  // without an entry read as 0 through value().
  QMap<int, int> counts;
  const TFvToolResult r = FvTestRunTool(QStringLiteral("pdfgrep"), {QStringLiteral("-i"), QStringLiteral("-p"), AWord, AFile});
  for (const QByteArray& line : r.Stdout.split('\n'))
    if (const qsizetype colon = line.indexOf(':'); colon > 0)
      counts.insert(line.left(colon).toInt() - 1, line.mid(colon + 1).toInt());
  return counts;
}

TEST(SearchOracle, PageCountsEqualPdfgrep)
{
  FV_REQUIRE_TOOL("pdfgrep");
  if (!QFileInfo::exists(kLatexDocs + QString::fromLatin1(kGrepDocs[0])))
    FV_TEST_MISSING("texlive-latex-base-doc missing");
  TpdfSearchOptions o;
  o.MaxHits = 0;
  int pages = 0, agreed = 0;
  QMap<QString, QString> differing;  // "doc word page" → "ours/theirs"
  for (const char* name : kGrepDocs) {
    const QString file = kLatexDocs + QString::fromLatin1(name);
    auto doc = TpdfDocument::LoadFromFile(file);
    TpdfTextExtractor extractor(doc.get());
    // The page texts are extracted once per document and then searched for every word, since
    // extraction does not depend on the word.
    std::vector<QString> texts;
    for (int32_t p = 0; p < doc->PageCount(); ++p) texts.push_back(extractor.PageText(doc->GetPage(p)));
    for (const char* w : kGrepWords) {
      const QString word = QString::fromLatin1(w);
      const QMap<int, int> theirs = PdfgrepCounts(file, word);
      for (int32_t p = 0; p < doc->PageCount(); ++p) {
        const int ours = static_cast<int>(PdfFindAll(texts[static_cast<size_t>(p)], word, o).size());
        // Counts pairs of page and word, not pages: a page is counted once for each word.
        ++pages;
        if (ours == theirs.value(p)) {
          ++agreed;
        } else {
          differing.insert(QStringLiteral("%1 %2 %3").arg(QString::fromLatin1(name), word).arg(p + 1),
                           QStringLiteral("%1/%2").arg(ours).arg(theirs.value(p)));
        }
      }
    }
  }
  std::printf("search: per-page counts of %d words agree with pdfgrep -i -p on %d of %d pages (%.1f %%)\n",
              int(std::size(kGrepWords)), agreed, pages, 100.0 * agreed / std::max(pages, 1));
  for (auto it = differing.begin(); it != differing.end(); ++it)
    std::printf("  differs: %s ours/pdfgrep %s\n", qPrintable(it.key()), qPrintable(it.value()));
  // Two percent of the pairs may differ, since the two programs extract text separately. The
  // integer division rounds down, so 150 pairs need 147 to agree.
  EXPECT_GE(agreed, pages * 98 / 100);
  // Pages that must agree (each with matches on pdfgrep's side).
  struct TFixed { const char* Doc; const char* Word; int Page; };
  // Pages count from 1 here, as in the keys of differing. Each document and word must also occur
  // in the lists above, or the pair is never compared and its check cannot fail.
  const TFixed fixed[] = {{"fntguide.pdf", "font", 2},     {"fntguide.pdf", "font", 3},   {"clsguide.pdf", "class", 3},
                          {"clsguide.pdf", "package", 3}, {"usrguide.pdf", "command", 4}, {"encguide.pdf", "encoding", 4},
                          {"cfgguide.pdf", "file", 2},     {"cfgguide.pdf", "file", 3}};
  for (const TFixed& f : fixed) {
    const QString key = QStringLiteral("%1 %2 %3").arg(QString::fromLatin1(f.Doc), QString::fromLatin1(f.Word)).arg(f.Page);
    EXPECT_FALSE(differing.contains(key)) << key.toStdString();
    // Requires a real match on the page, because two counts of zero would agree as well.
    EXPECT_GT(PdfgrepCounts(kLatexDocs + QString::fromLatin1(f.Doc), QString::fromLatin1(f.Word)).value(f.Page - 1), 0)
        << key.toStdString();
  }
}

}  // namespace
