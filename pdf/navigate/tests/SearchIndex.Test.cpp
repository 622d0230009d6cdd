// Folder search index: stamps, words, the exact file format, updates over changed, moved,
// vanished and failing files, two-word queries, hostile index files as one table, and two-word
// queries over LaTeX manuals against pdfgrep.
#include "pdf/navigate/Folvane.SearchIndex.h"

#include "pdf/annot/tests/AnnotTestPdf.h"
#include "platform/testing/FvTestUtil.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSet>

namespace {

// One Helvetica page per text (WinAnsi bytes).
QByteArray TextPdf(const QList<QByteArray>& APages)
{
  // The references rely on object number = list index + 1: the catalog is object 1, and object 2
  // is held empty until the page numbers are known.
  QList<QByteArray> objects{"<< /Type /Catalog /Pages 2 0 R >>", ""};
  QByteArray kids;
  for (qsizetype i = 0; i < APages.size(); ++i) {
    // Each page takes two objects, itself and then its content stream. The first text gives page 3
    // with contents 4, the second page 5 with contents 6.
    const int page = int(objects.size()) + 1;
    kids += QByteArray::number(page) + " 0 R ";
    // The text goes unescaped into a PDF string literal, so a test text must not contain a
    // backslash or an unbalanced parenthesis.
    objects << "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 200] /Contents " + QByteArray::number(page + 1) +
                   " 0 R /Resources << /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica "
                   "/Encoding /WinAnsiEncoding >> >> >> >>"
            << AnnotTestStream({}, "BT /F1 12 Tf 20 150 Td (" + APages[i] + ") Tj ET");
  }
  objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(APages.size()) + " >>";
  return AnnotTestPdf(objects);
}

// An ASSERT in this helper ends only the helper. The calling test records the failure and runs on.
void SetTime(const QString& AFile, const QDateTime& ATime)
{
  QFile f(AFile);
  ASSERT_TRUE(f.open(QIODevice::ReadWrite));
  ASSERT_TRUE(f.setFileTime(ATime, QFileDevice::FileModificationTime));
}

// Puts a result on one line for comparison: hits on zero-based pages 0 and 2 of b.pdf become
// "b.pdf:0,2", files are separated by a space, and no hits give an empty string.
QString Describe(const std::vector<TpdfIndexEntry>& AEntries, const QString& AFolder)
{
  QStringList parts;
  for (const TpdfIndexEntry& e : AEntries) {
    QStringList pages;
    for (int32_t p : e.Pages) pages << QString::number(p);
    parts << QDir(AFolder).relativeFilePath(e.FileName) + u':' + pages.join(u',');
  }
  return parts.join(u' ');
}

TEST(SearchIndex, StampAndWords)
{
  const QString file = FvTestTempDir() + QStringLiteral("/s.pdf");
  ASSERT_TRUE(FvTestWriteFile(file, QByteArray(183920, 'x')));
  SetTime(file, QDateTime(QDate(2026, 1, 31), QTime(7, 45, 2), Qt::UTC));
  // The stamp is the UTC modification time down to the second, then the size in bytes. A missing
  // file has no time and size -1, so its stamp differs from that of any existing file.
  EXPECT_EQ(PdfFileStamp(file), QStringLiteral("20260131074502|183920"));
  EXPECT_EQ(PdfFileStamp(file + QStringLiteral(".missing")), QStringLiteral("|-1"));
  // Words are folded before they are stored: ß becomes ss, accents and the dot of İ go, and a
  // closing capital sigma becomes a plain σ. The hyphen splits "é-Été", and the single characters
  // a, _ and é yield no word.
  EXPECT_EQ(PdfSplitWords(QStringLiteral("Straße, a ΛΌΓΟΣ x9 _ é-Été İz")),
            (QStringList{"strasse", "λογοσ", "x9", "ete", "iz"}));
  EXPECT_EQ(TpdfSearchIndex::DefaultFileName(QStringLiteral("/a/b")), QStringLiteral("/a/b/.folvane-index"));
  EXPECT_EQ(TpdfSearchIndex::DefaultFileName(QStringLiteral("/a/b/")), QStringLiteral("/a/b/.folvane-index"));
}

TEST(SearchIndex, UpdateSearchSaveAndReload)
{
  const QString dir = FvTestTempDir();
  ASSERT_TRUE(QDir().mkpath(dir + "/sub"));
  // The pages are chosen for the queries below: "Bus" and a word beginning with "Bahn" meet on
  // page 0 here and on page 1 of sub/A.pdf, while "Zug" stands alone on page 2.
  ASSERT_TRUE(FvTestWriteFile(dir + "/b.pdf", TextPdf({"Strassenbahn und Bus, Bahnhof", "nur Bus", "Zug"})));
  ASSERT_TRUE(FvTestWriteFile(dir + "/sub/A.pdf", TextPdf({"STRASSE", "Bus und Bahn"})));
  ASSERT_TRUE(FvTestWriteFile(dir + "/broken.pdf", "no PDF"));
  ASSERT_TRUE(FvTestWriteFile(dir + "/unreadable.pdf", AnnotTestPdfUnreadablePage()));

  TpdfSearchIndex index(dir);
  QStringList failed;
  // The result counts only the files that were indexed. The two failing ones are reported by full
  // path instead, yet still take a slot each.
  EXPECT_EQ(index.Update({}, &failed), 2);
  EXPECT_EQ(failed, (QStringList{dir + "/broken.pdf", dir + "/unreadable.pdf"}));
  EXPECT_EQ(index.Files(), (QStringList{"b.pdf", "broken.pdf", "sub/A.pdf", "unreadable.pdf"}));
  // A failed file keeps an empty stamp. No existing file has that stamp, so the next update sees a
  // difference and tries again.
  EXPECT_TRUE(index.Stamps()[1].isEmpty());
  EXPECT_TRUE(index.Stamps()[3].isEmpty());
  EXPECT_EQ(index.FileCount(), 4);

  // A query word matches word starts after folding, so "strasse" also finds "Strassenbahn" in
  // b.pdf.
  EXPECT_EQ(Describe(index.Search(QStringLiteral("Straße")), dir), QStringLiteral("b.pdf:0 sub/A.pdf:0"));
  // Both words must be on the same page. Page 1 of b.pdf has only "Bus" and is left out, although
  // the file itself is a hit.
  EXPECT_EQ(Describe(index.Search(QStringLiteral("bus BAHN")), dir), QStringLiteral("b.pdf:0 sub/A.pdf:1"));
  EXPECT_EQ(Describe(index.Search(QStringLiteral("zug strassenbahn")), dir), QString());  // different pages
  // Single letters are dropped from the query too. With no word left the search finds nothing, not
  // everything.
  EXPECT_TRUE(index.Search(QStringLiteral("a b c")).empty());

  // Unchanged files are skipped; the failed ones are tried again.
  failed.clear();
  EXPECT_EQ(index.Update({}, &failed), 0);
  EXPECT_EQ(failed.size(), 2);

  // A new time alone re-indexes; a moved file vacates its slot and gets a new one.
  SetTime(dir + "/b.pdf", QDateTime::currentDateTimeUtc().addSecs(-3600));
  ASSERT_TRUE(QFile::rename(dir + "/sub/A.pdf", dir + "/sub/C.pdf"));
  EXPECT_EQ(index.Update(), 2);
  // Slot 2 stays as an empty name instead of being closed up. The stored positions contain slot
  // numbers, so moving unreadable.pdf down would attach its positions to the wrong file.
  EXPECT_EQ(index.Files(), (QStringList{"b.pdf", "broken.pdf", "", "unreadable.pdf", "sub/C.pdf"}));
  EXPECT_EQ(Describe(index.Search(QStringLiteral("bahn")), dir), QStringLiteral("b.pdf:0 sub/C.pdf:1"));

  const QString file = TpdfSearchIndex::DefaultFileName(dir);
  index.SaveToFile(file);
  const QByteArray saved = FvTestReadFile(file);
  const QList<QByteArray> lines = saved.split('\n');
  // Guards the fixed indexes below: header, count and five slot lines make seven lines, and at
  // least one word line must follow. Splitting at the line feed leaves the carriage return on each
  // line.
  ASSERT_GE(lines.size(), 8);
  // The literal is split after the byte order mark because the f of "folvane" is a hex digit and
  // would otherwise be read as part of the escape \xBF.
  EXPECT_EQ(lines[0], "\xEF\xBB\xBF" "folvane-index 1\r");
  EXPECT_EQ(lines[1], "5\r");
  EXPECT_EQ(lines[2], (PdfFileStamp(dir + "/b.pdf") + "\tb.pdf\r").toUtf8());
  // A failed file is saved with its name but no stamp, a vacated slot as a bare tab. Both lines
  // are needed to keep the later slot numbers right after loading.
  EXPECT_EQ(lines[3], "\tbroken.pdf\r");
  EXPECT_EQ(lines[4], "\t\r");
  EXPECT_EQ(lines[6], (PdfFileStamp(dir + "/sub/C.pdf") + "\tsub/C.pdf\r").toUtf8());
  EXPECT_TRUE(saved.endsWith("\r\n"));
  // A position is slot * 1048576 + page, here 4 * 1048576 + 1 = 4194305.
  EXPECT_TRUE(lines.contains("bahn\t4194305\r"));  // slot 4, page 1
  // 0 and 1 are pages 0 and 1 of slot 0. The old position of sub/A.pdf, 2 * 1048576 + 1 = 2097153,
  // must be gone with its slot.
  EXPECT_TRUE(lines.contains("bus\t0\t1\t4194305\r"));

  TpdfSearchIndex back(dir);
  back.LoadFromFile(file);
  EXPECT_EQ(back.Files(), index.Files());
  EXPECT_EQ(back.Stamps(), index.Stamps());
  EXPECT_EQ(Describe(back.Search(QStringLiteral("bus und")), dir), QStringLiteral("b.pdf:0 sub/C.pdf:1"));
  // The stamps came back with the file, so b.pdf and sub/C.pdf are skipped. The two failing files
  // are tried again but do not count.
  EXPECT_EQ(back.Update(), 0);

  // Cancelling before the second file keeps what the first gave.
  TpdfSearchIndex fresh(dir);
  int calls = 0;
  // The callback runs before its file is read. Index 0 lets b.pdf through and index 1 stops before
  // broken.pdf, hence two calls but one indexed file. The count is 4 because a new index knows no
  // vacated slot.
  EXPECT_EQ(fresh.Update([&](const QString&, int32_t AIndex, int32_t ACount, bool& ACancel) {
    ++calls;
    EXPECT_EQ(ACount, 4);
    ACancel = AIndex == 1;
  }),
            1);
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(fresh.Files(), QStringList{"b.pdf"});
}

struct THostileCase {
  const char* Name;
  // Read up to the first zero byte, so a case cannot contain one.
  const char* Data;
  const char* Expected;  // the slots, "|" and the words with positions; or the error message
};

// Damage to the header, the count or a position refuses the whole file, while a path that could
// lead out of the folder only empties its slot and keeps the numbers of the others. In "Valid",
// 1048579 is slot 1, page 3; the comma before the bar separates a.pdf from an empty second slot.
// "PositionOverflow" is 2^63, one more than a signed 64-bit integer holds.
const THostileCase kHostileCases[] = {
    {"Valid", "\xEF\xBB\xBF" "folvane-index 1\r\n2\r\ns1\ta.pdf\r\n\t\r\nab\t1\t1048579\r\n", "a.pdf, | ab=1,1048579"},
    {"LoneLineEnds", "folvane-index 1\n1\rs\ta.pdf\nab\t3", "a.pdf | ab=3"},
    {"OnlyHeader", "folvane-index 1\r\n", "Kein Folvane-Index."},
    {"WrongHeader", "folvane-index 2\r\n0\r\n", "Kein Folvane-Index."},
    {"Empty", "", "Kein Folvane-Index."},
    {"BadCount", "folvane-index 1\r\nzwei\r\n", "Kein Folvane-Index."},
    {"NegativeCount", "folvane-index 1\r\n-1\r\n", "Kein Folvane-Index."},
    {"MissingSlotLines", "folvane-index 1\r\n3\r\ns\ta.pdf\r\n", "Kein Folvane-Index."},
    {"HugeCount", "folvane-index 1\r\n99999999999999999999\r\n", "Kein Folvane-Index."},
    {"NegativePosition", "folvane-index 1\r\n1\r\ns\ta.pdf\r\nab\t-1\r\n", "Kein Folvane-Index."},
    {"BadPosition", "folvane-index 1\r\n1\r\ns\ta.pdf\r\nab\t12a\r\n", "Kein Folvane-Index."},
    {"EmptyPosition", "folvane-index 1\r\n1\r\ns\ta.pdf\r\nab\t\t3\r\n", "Kein Folvane-Index."},
    {"PlusSign", "folvane-index 1\r\n1\r\ns\ta.pdf\r\nab\t+3\r\n", "Kein Folvane-Index."},
    {"PositionOverflow", "folvane-index 1\r\n1\r\ns\ta.pdf\r\nab\t9223372036854775808\r\n", "Kein Folvane-Index."},
    {"AbsolutePath", "folvane-index 1\r\n2\r\ns\t/etc/passwd\r\ns\tb.pdf\r\n", ",b.pdf |"},
    {"DotDot", "folvane-index 1\r\n2\r\ns\t../x.pdf\r\ns\tsub/../../y.pdf\r\n", ", |"},
    {"BackslashDotDot", "folvane-index 1\r\n1\r\ns\tsub\\..\\..\\x.pdf\r\n", " |"},
    {"DrivePath", "folvane-index 1\r\n1\r\ns\tC:\\x.pdf\r\n", " |"},
    {"EmptySlotLine", "folvane-index 1\r\n2\r\n\r\ns\ta.pdf\r\n", ",a.pdf |"},
    {"WordAloneIgnored", "folvane-index 1\r\n0\r\nab\r\ncd\t5\r\n", " | cd=5"},
    {"LaterListWins", "folvane-index 1\r\n0\r\nab\t1\r\nab\t2\r\n", " | ab=2"},
};

class HostileIndex : public testing::TestWithParam<THostileCase> {};

TEST_P(HostileIndex, LoadsOrRefuses)
{
  TpdfSearchIndex index(FvTestTempDir());
  QString got;
  try {
    index.LoadFromBytes(QByteArray(GetParam().Data));
    got = index.Files().join(u',') + QStringLiteral(" |");
    (void)index.Search(QStringLiteral("ab cd"));  // positions beyond the slots must be harmless
    // The words as written back.
    const QByteArray again = [&] {
      const QString file = FvTestTempDir() + QStringLiteral("/again");
      index.SaveToFile(file);
      return FvTestReadFile(file);
    }();
    // Skips the header, the count and one line per slot, which leaves the word lines. The empty
    // piece after the last line end has no tab and is passed over below.
    for (const QByteArray& line : again.split('\n').mid(2 + index.Files().size())) {
      const QList<QByteArray> parts = line.trimmed().split('\t');
      if (parts.size() < 2) continue;
      got += QStringLiteral(" %1=%2").arg(QString::fromUtf8(parts[0]), QString::fromUtf8(parts.mid(1).join(',')));
    }
  } catch (const EpdfError& e) {
    // Replaces anything collected so far, so the expected value is either contents or a message. A
    // refused file must also leave the index empty, not half filled.
    got = e.Message();
    EXPECT_EQ(index.Files().size(), 0);
    EXPECT_EQ(index.WordCount(), 0);
  }
  EXPECT_EQ(got.toStdString(), GetParam().Expected);
}

INSTANTIATE_TEST_SUITE_P(Annot, HostileIndex, testing::ValuesIn(kHostileCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(SearchIndex, SlotsLeavingThroughLinksAreVacated)
{
  const QString dir = FvTestTempDir() + QStringLiteral("/folder");
  // A sibling of the indexed folder, so that the links created below really lead out of it.
  const QString outside = FvTestTempDir() + QStringLiteral("/outside");
  ASSERT_TRUE(QDir().mkpath(dir) && QDir().mkpath(outside));
  ASSERT_TRUE(FvTestWriteFile(outside + "/x.pdf", TextPdf({"geheim"})));
  ASSERT_TRUE(FvTestWriteFile(dir + "/in.pdf", TextPdf({"offen"})));
  ASSERT_TRUE(QFile::link(outside, dir + "/link"));
  ASSERT_TRUE(QFile::link(outside + "/x.pdf", dir + "/file-link.pdf"));
  TpdfSearchIndex index(dir);
  // Positions 1048576 and 3145728 are page 0 of slots 1 and 3, both reached through links.
  // link/later.pdf does not exist, so its slot must be vacated because of the folder link alone.
  index.LoadFromBytes("folvane-index 1\r\n4\r\ns\tin.pdf\r\ns\tlink/x.pdf\r\ns\tlink/later.pdf\r\n"
                      "s\tfile-link.pdf\r\ngeheim\t1048576\t3145728\r\n");
  EXPECT_EQ(index.Files(), (QStringList{"in.pdf", "", "", ""}));
  EXPECT_TRUE(index.Search(QStringLiteral("geheim")).empty());
  // The update neither enters the folder link nor takes the file link.
  EXPECT_EQ(index.Update(), 1);
  // in.pdf was the one file indexed, as its loaded stamp "s" cannot match the real one. The
  // vacated slots remain.
  EXPECT_EQ(index.Files(), (QStringList{"in.pdf", "", "", ""}));
}

TEST(SearchIndex, OversizedFileIsRefusedUnread)
{
  const QString file = FvTestTempDir() + QStringLiteral("/.folvane-index");
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  // The beginning is a valid empty index, so the refusal tested here comes from the size, one byte
  // over the limit, and not from a bad header.
  f.write("folvane-index 1\r\n0\r\n");
  ASSERT_TRUE(f.resize(kPdfSearchIndexMaxFileSize + 1));  // sparse: costs no disk
  f.close();
  TpdfSearchIndex index(FvTestTempDir());
  try {
    index.LoadFromFile(file);
    FAIL() << "loaded";
  } catch (const EpdfError& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Kein Folvane-Index."));
  }
}

// --- Against pdfgrep ------------------------------------------------------------------------

// Zero-based pages where pdfgrep finds a word start (the index matches word starts).
QSet<int> PdfgrepPages(const QString& AFile, const QString& AWord)
{
  QSet<int> pages;
  // With -p pdfgrep prints one "page:count" line per page, counted from 1, so "3:5" becomes page
  // 2. The word is put into a Perl pattern as it is and must not contain special characters.
  const TFvToolResult r = FvTestRunTool(QStringLiteral("pdfgrep"),
                                        {QStringLiteral("-i"), QStringLiteral("-p"), QStringLiteral("-P"),
                                         QStringLiteral("\\b") + AWord, AFile});
  for (const QByteArray& line : r.Stdout.split('\n'))
    if (const qsizetype colon = line.indexOf(':'); colon > 0) pages.insert(line.left(colon).toInt() - 1);
  return pages;
}

TEST(SearchIndexOracle, TwoWordQueriesEqualPdfgrep)
{
  FV_REQUIRE_TOOL("pdfgrep");
  const QString docs = QStringLiteral("/usr/share/doc/texlive-doc/latex/base/");
  const QStringList names{"clsguide.pdf", "fntguide.pdf", "usrguide.pdf", "cfgguide.pdf", "encguide.pdf",
                          "cyrguide.pdf", "lppl.pdf", "modguide.pdf"};
  // Only the first manual decides whether the test can run; others that are not installed are left
  // out of the comparison.
  if (!QFileInfo::exists(docs + names[0])) FV_TEST_MISSING("texlive-latex-base-doc missing");
  const QString dir = FvTestTempDir();
  for (const QString& n : names)
    if (QFileInfo::exists(docs + n)) {
      ASSERT_TRUE(QFile::copy(docs + n, dir + u'/' + n));
    }
  TpdfSearchIndex index(dir);
  QStringList failed;
  index.Update({}, &failed);
  EXPECT_TRUE(failed.isEmpty()) << failed.join(u' ').toStdString();

  // "licen" is cut short on purpose to match both spellings, license and licence, by their common
  // start.
  const QList<QPair<QString, QString>> queries{{"font", "encoding"}, {"class", "option"}, {"file", "package"},
                                               {"command", "argument"}, {"licen", "work"}, {"latex", "section"}};
  int agreed = 0, total = 0;
  for (const auto& [a, b] : queries) {
    const auto entries = index.Search(a + u' ' + b);
    for (const QString& n : QDir(dir).entryList({QStringLiteral("*.pdf")}, QDir::Files)) {
      const QString file = dir + u'/' + n;
      QSet<int> theirs = PdfgrepPages(file, a);
      theirs.intersect(PdfgrepPages(file, b));
      // Stays empty when the index has no entry for this file, which agrees with pdfgrep if that
      // finds no common page either.
      QSet<int> ours;
      for (const TpdfIndexEntry& e : entries)
        if (e.FileName == file) ours = QSet<int>(e.Pages.begin(), e.Pages.end());
      ++total;
      agreed += ours == theirs;
      if (ours != theirs) {
        QList<int> onlyOurs = (ours - theirs).values(), onlyTheirs = (theirs - ours).values();
        std::sort(onlyOurs.begin(), onlyOurs.end());
        std::sort(onlyTheirs.begin(), onlyTheirs.end());
        std::printf("  %s \"%s %s\": only ours %s, only pdfgrep %s\n", qPrintable(n), qPrintable(a), qPrintable(b),
                    qPrintable(QString::number(onlyOurs.size())), qPrintable(QString::number(onlyTheirs.size())));
      }
    }
  }
  std::printf("index: %d of %d (query, file) pairs give exactly pdfgrep's pages\n", agreed, total);
  // The two tools extract text differently, so a tenth of the pairs may differ. Eight manuals and
  // six queries give 48 pairs, of which 43 must agree.
  EXPECT_GE(agreed, total * 9 / 10);
}

}  // namespace
