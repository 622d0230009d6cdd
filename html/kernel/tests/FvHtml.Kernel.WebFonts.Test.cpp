// Web fonts: WOFF and WOFF2 made from Debian fonts by sfnt2woff and woff2_compress unpack to
// the bytes woff2sfnt and woff2_decompress give; the registry keeps a document's fonts to that
// document, never lets a page replace an installed family, changes nothing on failure and caps
// its bytes. Widths of a registered font are judged by hb-shape on the original file.
#include "html/kernel/FvHtml.Kernel.Fonts.h"
#include "html/kernel/FvHtml.Kernel.TextMeasure.h"
#include "html/kernel/FvHtml.Kernel.WebFonts.h"
#include "platform/testing/FvTestUtil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QRawFont>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <thread>
#include <vector>
#include <utility>

namespace {

// The container test packs and unpacks each of these in turn. The set mixes TrueType outlines with
// one CFF font, so both kinds of outline data pass through the WOFF2 path.
const char* const kFonts[] = {
    "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf",
    "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf",
    "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf",  // CFF outlines
    "/usr/share/fonts/truetype/noto/NotoSansHebrew-Regular.ttf",
    "/usr/share/fonts/truetype/crosextra/Carlito-Bold.ttf",
};

const char* kSerif = "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";
const char* kHebrew = "/usr/share/fonts/truetype/noto/NotoSansHebrew-Regular.ttf";

// An absent font is a test failure here, not a skip. The empty result still goes back to the
// caller, so a test that would index into the bytes has to assert on them first.
QByteArray ReadFont(const char* APath)
{
  const QByteArray Data = FvTestReadFile(QString::fromLatin1(APath));
  if (Data.isEmpty()) ADD_FAILURE() << APath << " missing (Debian fonts of install-deps.sh)";
  return Data;
}

// The file's container made by the outside tool next to a copy of it; empty when that failed.
QByteArray MakeContainer(const QString& ADir, const char* AFont, bool AWoff2)
{
  // The tools write their output beside the input, so they work on a copy in the test's directory
  // and never on the system font folder.
  const QString Copy = ADir + u'/' + QFileInfo(QString::fromLatin1(AFont)).fileName();
  // QFile::copy refuses to overwrite, so a copy left by an earlier call with the same font would
  // make the next line fail.
  QFile::remove(Copy);
  if (!QFile::copy(QString::fromLatin1(AFont), Copy)) return {};
  const TFvToolResult R = FvTestRunTool(QString::fromLatin1(AWoff2 ? "woff2_compress" : "sfnt2woff"), {Copy});
  if (R.ExitCode != 0) return {};
  // completeBaseName drops just the last suffix, which is how the tools name their output:
  // NimbusSans-Regular.otf becomes NimbusSans-Regular.woff or NimbusSans-Regular.woff2.
  return FvTestReadFile(QFileInfo(Copy).path() + u'/' + QFileInfo(Copy).completeBaseName() +
                        QString::fromLatin1(AWoff2 ? ".woff2" : ".woff"));
}

// Uses a directory of its own, apart from the container test's. Returns empty when the copy or the
// tool failed, so callers that need a real font assert on the bytes or on the registration.
QByteArray WoffOf(const char* AFont)
{
  const QString Dir = FvTestTempDir() + QStringLiteral("/woff");
  QDir().mkpath(Dir);
  return MakeContainer(Dir, AFont, false);
}

// An sfnt with one more table of ABytes zero bytes, so that the cap is reached with few fonts.
QByteArray WithPaddingTable(const QByteArray& ASfnt, qsizetype ABytes)
{
  auto Get16 = [&](qsizetype P) { return int((uint8_t(ASfnt[P]) << 8) | uint8_t(ASfnt[P + 1])); };
  const int N = Get16(4);
  QByteArray Out = ASfnt.left(12);
  Out[4] = char(((N + 1) >> 8) & 0xFF);
  Out[5] = char((N + 1) & 0xFF);
  for (int I = 0; I < N; ++I) {
    QByteArray E = ASfnt.mid(12 + I * 16, 16);
    // The offset sits big-endian in bytes 8 to 11 of the record. It counts from the start of the
    // file, hence the 16 added for the one inserted record. The tag, checksum and length stay as
    // they were.
    const uint32_t Off = (uint32_t(uint8_t(E[8])) << 24 | uint32_t(uint8_t(E[9])) << 16 | uint32_t(uint8_t(E[10])) << 8 |
                          uint32_t(uint8_t(E[11]))) + 16;
    for (int K = 0; K < 4; ++K) E[8 + K] = char((Off >> (24 - 8 * K)) & 0xFF);
    Out += E;
  }
  // Tables start on 4-byte boundaries. For an input of 1001 bytes the shifted data ends at 1017,
  // and (1001 + 16 + 3) & ~3 gives 1020.
  const uint32_t At = uint32_t((ASfnt.size() + 16 + 3) & ~3);
  // The explicit length keeps the four zero bytes, which a plain C string would drop. They are the
  // checksum field, and the sum over an all-zero table is 0. The tag sorts after the usual table
  // tags, so appending the record keeps the directory in order.
  QByteArray E("zzzz\0\0\0\0", 8);
  for (uint32_t V : {At, uint32_t(ABytes)})
    for (int K = 0; K < 4; ++K) E += char((V >> (24 - 8 * K)) & 0xFF);
  Out += E;
  Out += ASfnt.mid(12 + N * 16);
  // Fills the gap up to the aligned offset written in the record. Without it the padding table
  // would start up to three bytes early.
  Out.resize(At, '\0');
  // The padding is the very end of the file, so tests can change the last bytes to get a distinct
  // font without touching a real table.
  Out += QByteArray(ABytes, '\0');
  return Out;
}

// HarfBuzz's advance sum in px of AText in the font file (64 units a px).
double HbWidth(const char* AFont, const QString& AText, double APx)
{
  // The font size is given times 64, so advances come back in 1/64 px and hb-shape's whole numbers
  // keep the fraction of a pixel.
  const TFvToolResult R = FvTestRunTool(
      QStringLiteral("hb-shape"), {QStringLiteral("--font-size=%1").arg(APx * 64), QStringLiteral("--no-glyph-names"),
                                   QStringLiteral("--no-clusters"), QString::fromLatin1(AFont), AText});
  // A negative width can't match a real one, so a failed tool run shows up in the comparison.
  if (R.ExitCode != 0) return -1;
  QString Out = QString::fromUtf8(R.Stdout).trimmed();
  // The output is one bracketed list such as [57+1320|68+763]. The brackets go first, then the
  // part after the last plus sign of each item is its advance: 1320 + 763 = 2083, and 2083 / 64 is
  // about 32.55 px.
  Out = Out.mid(1, Out.size() - 2);
  double Sum = 0;
  for (const QString& Glyph : Out.split(u'|')) Sum += Glyph.section(u'+', -1).toDouble();
  return Sum / 64.0;
}

// Whether hb-shape finds a glyph for every character of AText in the font file.
bool HbCovers(const char* AFont, const QString& AText)
{
  const TFvToolResult R = FvTestRunTool(QStringLiteral("hb-shape"),
                                        {QStringLiteral("--no-glyph-names"), QStringLiteral("--no-positions"),
                                         QStringLiteral("--no-clusters"), QString::fromLatin1(AFont), AText});
  EXPECT_EQ(R.ExitCode, 0);
  const QString Out = QString::fromUtf8(R.Stdout).trimmed();
  // Without names, clusters and positions the list holds bare glyph numbers, and glyph 0 is the
  // one a font shows for a character it lacks. Whole items are compared, so [10|57] counts as
  // covered and [0|57] does not.
  return !Out.mid(1, Out.size() - 2).split(u'|').contains(QStringLiteral("0"));
}

}  // namespace

// Each font goes through both formats in the same directory. The outside tool packs it, the
// outside unpacker gives the expected bytes, and UnpackWoffContainer must match them exactly. The
// same containers are then cut and altered to exercise the failure paths.
TEST(HtmlWebFonts, ContainersOfDebianFontsUnpackAsTheOracleToolsGive)
{
  FV_REQUIRE_TOOL("sfnt2woff");
  FV_REQUIRE_TOOL("woff2sfnt");
  FV_REQUIRE_TOOL("woff2_compress");
  FV_REQUIRE_TOOL("woff2_decompress");
  const QString Dir = FvTestTempDir() + QStringLiteral("/containers");
  QDir().mkpath(Dir);
  for (const char* Font : kFonts) {
    SCOPED_TRACE(Font);
    const QByteArray Original = ReadFont(Font);
    ASSERT_FALSE(Original.isEmpty());
    const QByteArray Woff = MakeContainer(Dir, Font, false);
    ASSERT_TRUE(Woff.startsWith("wOFF"));
    const TFvToolResult Back = FvTestRunTool(QStringLiteral("woff2sfnt"), {Dir + u'/' + QFileInfo(QString::fromLatin1(Font)).completeBaseName() + QStringLiteral(".woff")});
    ASSERT_EQ(Back.ExitCode, 0);
    QByteArray Sfnt;
    ASSERT_TRUE(UnpackWoffContainer(Woff, Sfnt));
    // The comparison sits inside EXPECT_TRUE so that a mismatch prints the short message and not
    // two whole fonts.
    EXPECT_TRUE(Sfnt == Back.Stdout) << "differs from woff2sfnt";
    // WOFF compresses each table without changing it, so the original file must come back. WOFF2
    // may rewrite glyph data on the way, so further down it is compared with the outside
    // unpacker's result alone.
    EXPECT_TRUE(Sfnt == Original) << "differs from the original file";

    const QByteArray Woff2 = MakeContainer(Dir, Font, true);
    ASSERT_TRUE(Woff2.startsWith("wOF2"));
    const QString Woff2Path = Dir + u'/' + QFileInfo(QString::fromLatin1(Font)).completeBaseName() + QStringLiteral(".woff2");
    ASSERT_EQ(FvTestRunTool(QStringLiteral("woff2_decompress"), {Woff2Path}).ExitCode, 0);
    // The outside unpacker's output ends in .ttf whatever the outlines are, also for the .otf
    // font. For the .ttf fonts this is the same path as the copy that was packed, which is why its
    // exit code is asserted before the file is read.
    const QByteArray Decompressed = FvTestReadFile(Dir + u'/' + QFileInfo(QString::fromLatin1(Font)).completeBaseName() + QStringLiteral(".ttf"));
    ASSERT_FALSE(Decompressed.isEmpty());
    ASSERT_TRUE(UnpackWoffContainer(Woff2, Sfnt));
    EXPECT_TRUE(Sfnt == Decompressed) << "differs from woff2_decompress";

    // Damaged containers fail with an empty result or unpack to something bounded; never a crash.
    for (const QByteArray& Container : {Woff, Woff2}) {
      // The cuts run from less than the four-byte signature to just one byte short of the whole
      // container.
      for (const qsizetype Cut : {qsizetype(3), qsizetype(44), Container.size() / 2, Container.size() - 1}) {
        // The preset content shows whether a failed call clears its output. Success and a
        // non-empty result have to go together at every cut.
        QByteArray Out("stale");
        const bool Ok = UnpackWoffContainer(Container.left(Cut), Out);
        EXPECT_EQ(Ok, !Out.isEmpty()) << "cut at " << Cut;
      }
      QByteArray Flipped = Container;
      // Starting at byte 20 leaves the signature intact, so the data still gets past the format
      // check and the damage reaches the deeper parsing. Either outcome is accepted, but a success
      // must stay within the unpacked size limit.
      for (qsizetype I = 20; I < Flipped.size(); I += 97) Flipped[I] = char(Flipped[I] ^ 0x5A);
      QByteArray Out;
      if (UnpackWoffContainer(Flipped, Out)) {
        EXPECT_LE(Out.size(), kHtmlWebFontMaxUnpacked);
      }
    }
  }
  QByteArray Out("stale");
  // A signature that differs in its last character alone is refused, and the output is emptied
  // here too.
  EXPECT_FALSE(UnpackWoffContainer(QByteArray("wOF3") + QByteArray(100, 'x'), Out));
  EXPECT_TRUE(Out.isEmpty());
  // Three bytes are too short to hold a signature, while the bare four-byte signature is enough
  // for a yes.
  EXPECT_FALSE(IsWoffContainer("wOF"));
  EXPECT_TRUE(IsWoffContainer("wOF2"));
}

// The renamed font is what Qt registers: it loads, carries only the new family and keeps the
// original's style and advances, for TrueType and CFF outlines alike.
TEST(HtmlWebFonts, RenamedFontCarriesOnlyTheInternalFamily)
{
  // The second value is the style name expected after renaming. It shows that only the family
  // changes and the font's own subfamily survives.
  const std::pair<const char*, const char*> Cases[] = {
      {kSerif, "Book"},  // DejaVu's own subfamily name
      {"/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf", "Regular"},
      {"/usr/share/fonts/truetype/crosextra/Carlito-Bold.ttf", "Bold"},
  };
  for (const auto& [File, Style] : Cases) {
    SCOPED_TRACE(File);
    const QByteArray Original = ReadFont(File);
    const QByteArray Renamed = RenameSfntFamily(Original, QStringLiteral("fvwebtest0000000001"));
    ASSERT_FALSE(Renamed.isEmpty());
    const QRawFont Raw(Renamed, 20);
    ASSERT_TRUE(Raw.isValid());
    EXPECT_EQ(Raw.familyName(), QStringLiteral("fvwebtest0000000001"));
    EXPECT_EQ(Raw.styleName(), QString::fromLatin1(Style));
    const QRawFont Plain(Original, 20);
    EXPECT_EQ(Raw.weight(), Plain.weight());
    // Glyph numbers come from the untouched font and are used for both, so equal numbers and
    // advances prove that the character map and the metrics came through the renaming.
    const QList<quint32> Glyphs = Plain.glyphIndexesForString(QStringLiteral("Wafer"));
    EXPECT_EQ(Raw.glyphIndexesForString(QStringLiteral("Wafer")), Glyphs);
    EXPECT_EQ(Raw.advancesForGlyphIndexes(Glyphs), Plain.advancesForGlyphIndexes(Glyphs));
    // The ttcf signature marks a font collection, which is refused with an empty result even
    // though the bytes behind it are unchanged.
    EXPECT_TRUE(RenameSfntFamily(QByteArray("ttcf") + Original.mid(4), QStringLiteral("x")).isEmpty());
    // Forty bytes end inside the table directory: after the 12-byte header there is room for one
    // full 16-byte record and 12 bytes of the next.
    EXPECT_TRUE(RenameSfntFamily(Original.left(40), QStringLiteral("x")).isEmpty());

    // fontconfig reads only the new family; fontTools finds every checksum right.
    const QString Path = FvTestTempDir() + QStringLiteral("/renamed-") + QFileInfo(QString::fromLatin1(File)).fileName();
    ASSERT_TRUE(FvTestWriteFile(Path, Renamed));
    if (FvTestHaveTool(QStringLiteral("fc-query"))) {
      // The format prints every family name in the file, so a leftover original name would appear
      // before the bar and break the match.
      const TFvToolResult Q = FvTestRunTool(QStringLiteral("fc-query"), {QStringLiteral("--format=%{family}|%{style}"), Path});
      EXPECT_EQ(QString::fromUtf8(Q.Stdout), QStringLiteral("fvwebtest0000000001|") + QString::fromLatin1(Style));
    }
    // Debian's python, where fonttools is installed.
    const QString Python = QFile::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3") : QStringLiteral("python3");
    if (FvTestRunTool(Python, {QStringLiteral("-c"), QStringLiteral("import fontTools")}).ExitCode != 0) {
      FV_TEST_MISSING("fonttools missing");
    } else {
      // With checkChecksums=2 a wrong checksum raises an error instead of a warning. Tables are
      // read on demand, so the script touches each one to have it checked, and any exception ends
      // in a non-zero exit code.
      const TFvToolResult T = FvTestRunTool(
          Python,
          {QStringLiteral("-c"), QStringLiteral("import sys\nfrom fontTools.ttLib import TTFont\n"
                                                "f = TTFont(sys.argv[1], checkChecksums=2)\n"
                                                "[f[t] for t in f.keys()]\n"
                                                "print(f['head'].checkSumAdjustment)"),
           Path});
      EXPECT_EQ(T.ExitCode, 0) << T.Stderr.constData();
    }
  }
}

TEST(HtmlWebFonts, AFontRegisteredForOneDocumentIsInvisibleToAnother)
{
  FV_REQUIRE_TOOL("sfnt2woff");
  FV_REQUIRE_TOOL("hb-shape");
  InstallHtmlTextServices();
  const QByteArray Woff = WoffOf(kSerif);
  ASSERT_FALSE(Woff.isEmpty());
  const THtmlFontDocumentId A = HtmlNewFontDocument(), B = HtmlNewFontDocument();
  ASSERT_TRUE(RegisterWebFont(A, QStringLiteral("Brand Serif"), Woff));

  // The lookup accepts the name with its CSS quotes, though it was registered without them.
  const QString Internal = HtmlWebFontInternalFamily(A, QStringLiteral("'Brand Serif'"));
  ASSERT_TRUE(Internal.startsWith(u"fvweb")) << Internal.toStdString();
  EXPECT_TRUE(IsWebFontFamily(Internal));
  EXPECT_TRUE(HtmlWebFontInternalFamily(B, QStringLiteral("Brand Serif")).isEmpty());
  const QString ListA = HtmlDocumentFontFamilyList(A, QStringLiteral("\"Brand Serif\", sans-serif"));
  const QString ListB = HtmlDocumentFontFamilyList(B, QStringLiteral("\"Brand Serif\", sans-serif"));
  EXPECT_EQ(ListA, Internal + QStringLiteral(", sans-serif"));
  EXPECT_EQ(ListB, QStringLiteral("\"Brand Serif\", sans-serif"));
  // Another document naming the internal family itself does not reach it either.
  EXPECT_EQ(HtmlDocumentFontFamilyList(B, Internal + QStringLiteral(", serif")), QStringLiteral("serif"));
  // Mapping a list that is already mapped changes nothing for the owner, so callers may pass a
  // list through twice. For any other document the internal name is dropped, as the line above
  // shows.
  EXPECT_EQ(HtmlDocumentFontFamilyList(A, ListA), ListA);

  const QString Text = QStringLiteral("Wafer thin Brand text");
  EXPECT_EQ(ResolveFontFamilyForText(ListA, Text), Internal);
  // The two calls answer at different levels: for the generic family this one gives Arial, while
  // the measuring family below is the installed font standing in for it, Liberation Sans.
  EXPECT_EQ(ResolveFontFamilyForText(ListB, Text), QStringLiteral("Arial"));
  EXPECT_EQ(HtmlResolvedMeasureFamily(ListA, false, false, Text), Internal);
  EXPECT_EQ(HtmlResolvedMeasureFamily(ListB, false, false, Text), QStringLiteral("Liberation Sans"));
  for (const double Px : {11.0, 16.0, 27.5}) {
    const double Want = HbWidth(kSerif, Text, Px);
    ASSERT_GT(Want, 0);
    EXPECT_NEAR(HtmlTextMeasure().MeasureShapedTextWidth(Text, float(Px), 0, ListA, 0, mtdLtr), Want, 0.5) << Px;
    // The same text and list text measured for the other document must follow the fallback font,
    // so a leak between documents would show as a wrong width and not just as a wrong name.
    EXPECT_NEAR(HtmlTextMeasure().MeasureShapedTextWidth(Text, float(Px), 0, ListB, 0, mtdLtr),
                HbWidth("/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf", Text, Px), 0.5)
        << Px;
  }

  // Release has to undo everything: the internal name stops being a web font, the document's
  // lookup turns empty and Qt's font database no longer lists the family.
  HtmlReleaseFontDocument(A);
  EXPECT_FALSE(IsWebFontFamily(Internal));
  EXPECT_TRUE(HtmlWebFontInternalFamily(A, QStringLiteral("Brand Serif")).isEmpty());
  EXPECT_FALSE(QFontDatabase::families().contains(Internal));
}

// The faces a document brings under one family (regular and bold here) share its internal
// family, and Qt picks the face by weight as a browser picks among @font-face rules.
TEST(HtmlWebFonts, FacesOfOneFamilyAreChosenByWeight)
{
  FV_REQUIRE_TOOL("sfnt2woff");
  FV_REQUIRE_TOOL("hb-shape");
  InstallHtmlTextServices();
  const char* Bold = "/usr/share/fonts/truetype/dejavu/DejaVuSerif-Bold.ttf";
  // The object releases its document's fonts on leaving scope, also when an assertion ends the
  // test early. Tests that count registered fonts rely on that.
  THtmlFontDocument Document;
  ASSERT_TRUE(RegisterWebFont(Document.Id(), QStringLiteral("Brand"), WoffOf(kSerif)));
  // The lower-case name is deliberate: family keys ignore case, so both files land in one family.
  ASSERT_TRUE(RegisterWebFont(Document.Id(), QStringLiteral("brand"), WoffOf(Bold)));
  const QString List = HtmlDocumentFontFamilyList(Document.Id(), QStringLiteral("Brand"));
  const QString Text = QStringLiteral("Heavy and light words");
  // The list has a single entry, so it equals the internal family, and asking for bold must not
  // lead to another one.
  EXPECT_EQ(HtmlResolvedMeasureFamily(List, true, false, Text), List);
  for (const double Px : {12.0, 20.0}) {
    EXPECT_NEAR(HtmlTextMeasure().MeasureShapedTextWidth(Text, float(Px), 0, List, 0, mtdLtr), HbWidth(kSerif, Text, Px), 0.5);
    // The only difference from the call above is the bold flag. Each width is compared with the
    // file that should have been picked, so the wrong face would show as the wrong width.
    EXPECT_NEAR(HtmlTextMeasure().MeasureShapedTextWidth(Text, float(Px), hfsBold, List, 0, mtdLtr), HbWidth(Bold, Text, Px),
                0.5);
  }
}

// Installed, substituted and generic families keep their installed font in every document.
TEST(HtmlWebFonts, InstalledFamiliesAreNeverShadowed)
{
  InstallHtmlTextServices();
  const QByteArray Serif = ReadFont(kSerif);
  const THtmlFontDocumentId D = HtmlNewFontDocument();
  const THtmlWebFontStats Before = HtmlWebFontStats();
  // Each pair is a family a page might claim and what the document's list must become. Outer
  // spaces are trimmed but the case is kept, so " arial " gives "arial". A name in the internal
  // fvweb form is removed altogether, leaving an empty list.
  const std::pair<const char*, const char*> Cases[] = {
      {"Arial", "Arial"},           {" arial ", "arial"},         {"Segoe UI", "Segoe UI"},
      {"Liberation Sans", "Liberation Sans"}, {"DejaVu Sans", "DejaVu Sans"}, {"sans-serif", "sans-serif"},
      {"Calibri", "Calibri"},       {"fvwebfeedfacefeedface", ""},
  };
  for (const auto& [Family, Mapped] : Cases) {
    EXPECT_FALSE(RegisterWebFont(D, QString::fromLatin1(Family), Serif)) << Family;
    EXPECT_EQ(HtmlDocumentFontFamilyList(D, QString::fromLatin1(Family)), QString::fromLatin1(Mapped)) << Family;
  }
  EXPECT_EQ(HtmlWebFontStats().Fonts, Before.Fonts);
  EXPECT_EQ(HtmlResolvedMeasureFamily(HtmlDocumentFontFamilyList(D, QStringLiteral("Arial")), false, false,
                                      QStringLiteral("Total")),
            QStringLiteral("Liberation Sans"));
  HtmlReleaseFontDocument(D);
}

TEST(HtmlWebFonts, RegistrationBoundsKeysAndFailuresLeaveTheTablesAlone)
{
  InstallHtmlTextServices();
  const QByteArray Serif = ReadFont(kSerif);
  const THtmlFontDocumentId D = HtmlNewFontDocument();
  const THtmlWebFontStats Start = HtmlWebFontStats();

  struct TCase {
    const char* Name;
    QString Family;
    QByteArray Data;
    bool Ok;
  };
  // Exactly the largest size accepted, so adding one byte in the OverCap case crosses the limit,
  // while the plain junk is turned down for not being a font.
  QByteArray Junk(kHtmlWebFontMaxBytes, 'j');
  QByteArray DamagedWoff = WoffOf(kSerif);
  DamagedWoff.truncate(DamagedWoff.size() / 2);
  const TCase Cases[] = {
      {"ElevenBytes", "Small", Serif.left(11), false},
      {"EmptyFamily", "  ", Serif, false},
      {"OverCap", "Big", Junk + 'x', false},
      {"AtCapButNoFont", "Big", Junk, false},
      {"DamagedWoff", "Damaged", DamagedWoff, false},
      {"Woff3", "Other", QByteArray("wOF3") + Serif.mid(4), false},
      {"NoDocument", "Nobody", Serif, false},
      {"PlainTrueType", "Plain", Serif, true},
  };
  for (const TCase& C : Cases) {
    const THtmlWebFontStats Before = HtmlWebFontStats();
    // Document 0 stands for no document. The lookup below still asks D, which must not have gained
    // the family through the failed call.
    const bool Ok = RegisterWebFont(QByteArray(C.Name) == "NoDocument" ? 0 : D, C.Family, C.Data);
    EXPECT_EQ(Ok, C.Ok) << C.Name;
    EXPECT_EQ(!HtmlWebFontInternalFamily(D, C.Family).isEmpty(), C.Ok) << C.Name;
    // Counts are compared per case, so a failure that left something behind is tied to its name.
    // After the loop exactly one font has been added.
    EXPECT_EQ(HtmlWebFontStats().Fonts, Before.Fonts + (C.Ok ? 1 : 0)) << C.Name;
  }
  // The same bytes under the same family key again: true, nothing new.
  const QString Plain = HtmlWebFontInternalFamily(D, QStringLiteral("Plain"));
  // The key is trimmed and case-folded, so " plain ", "Plain" and "PLAIN" are one family.
  // Identical bytes under it succeed without adding to the count.
  EXPECT_TRUE(RegisterWebFont(D, QStringLiteral(" plain "), Serif));
  EXPECT_EQ(HtmlWebFontInternalFamily(D, QStringLiteral("PLAIN")), Plain);
  EXPECT_EQ(HtmlWebFontStats().Fonts, Start.Fonts + 1);
  // Other bytes under the family join it as another face; the last one answers coverage.
  ASSERT_TRUE(RegisterWebFont(D, QStringLiteral("Plain"), ReadFont(kHebrew)));
  EXPECT_EQ(HtmlWebFontInternalFamily(D, QStringLiteral("Plain")), Plain);
  EXPECT_EQ(HtmlWebFontStats().Fonts, Start.Fonts + 2);
  EXPECT_TRUE(WebFontCoversText(Plain, QStringLiteral("שלום")));
  HtmlReleaseFontDocument(D);
  EXPECT_EQ(HtmlWebFontStats().Fonts, Start.Fonts);
}

// A web font lacking a glyph is passed over for that text, as hb-shape judges coverage.
TEST(HtmlWebFonts, CoverageDecidesTheFirstPass)
{
  FV_REQUIRE_TOOL("hb-shape");
  InstallHtmlTextServices();
  const THtmlWebFontStats Start = HtmlWebFontStats();
  // Held by pointer so the test can end the document before its own scope does and look at the
  // registry afterwards.
  auto Document = std::make_unique<THtmlFontDocument>();
  const THtmlFontDocumentId D = Document->Id();
  ASSERT_TRUE(RegisterWebFont(D, QStringLiteral("Brand"), ReadFont(kHebrew)));
  const QString List = HtmlDocumentFontFamilyList(D, QStringLiteral("Brand, 'Liberation Serif'"));
  const QString Internal = HtmlWebFontInternalFamily(D, QStringLiteral("Brand"));
  struct TCase {
    const char* Name;
    QString Text;
  };
  const TCase Cases[] = {
      {"Hebrew", QStringLiteral("שלום עולם")},
      {"SharpS", QStringLiteral("Straße")},
      {"SpacesAndNbsp", QStringLiteral("ש\u00A0ל ום\t")},
      {"Greek", QStringLiteral("λόγος")},
      {"Cyrillic", QStringLiteral("Привет")},
      {"Cjk", QStringLiteral("漢字")},
      {"Math", QStringLiteral("∑∫≠")},
      {"Supplementary", QStringLiteral("\U0001D538\U0001F600")},
      {"HebrewPoints", QStringLiteral("שָׁלוֹם")},
  };
  for (const TCase& C : Cases) {
    // White space does not decide coverage in the code under test, which gets the full text. It is
    // taken out for hb-shape alone, so a font without a glyph for a tab isn't judged uncovered by
    // it.
    QString Glyphs = C.Text;
    Glyphs.remove(u' ').remove(u'\u00A0').remove(u'\t');
    const bool Covers = HbCovers(kHebrew, Glyphs);
    EXPECT_EQ(WebFontCoversText(Internal, C.Text), Covers) << C.Name;
    EXPECT_EQ(SfntCoversText(ReadFont(kHebrew), C.Text), Covers) << C.Name;
    EXPECT_EQ(SfntCoversText(ReadFont(kSerif), C.Text), HbCovers(kSerif, Glyphs)) << C.Name;
    // An uncovered text moves on to the next family of the list, so the web font is skipped for
    // that text only and stays in use for others.
    EXPECT_EQ(SelectFontFamily(List, C.Text), Covers ? Internal : QStringLiteral("Liberation Serif")) << C.Name;
  }
  // A name that isn't a registered web font is reported as covering everything, so this check
  // never rules out an installed family.
  EXPECT_TRUE(WebFontCoversText(QStringLiteral("Arial"), QStringLiteral("漢字")));
  Document.reset();
  EXPECT_EQ(HtmlWebFontStats().Fonts, Start.Fonts);
  EXPECT_TRUE(WebFontCoversText(Internal, QStringLiteral("Straße")));  // no longer a web font
}

// The registered bytes of all documents stay under the cap; the least recently used go first.
TEST(HtmlWebFonts, RegisteredBytesAreCappedLeastRecentlyUsedFirst)
{
  InstallHtmlTextServices();
  const QByteArray Big = WithPaddingTable(ReadFont(kSerif), kHtmlWebFontMaxBytes - 1024 * 1024);
  ASSERT_LE(Big.size(), kHtmlWebFontMaxBytes);
  const THtmlFontDocumentId D = HtmlNewFontDocument();
  // Fit is how many such fonts the byte cap holds at once. Three more than that must push out
  // exactly three.
  const int Fit = int(kHtmlWebFontCacheBytes / Big.size()), Count = Fit + 3;
  const THtmlWebFontStats Start = HtmlWebFontStats();
  // The counts cover all documents of the process, so a font left behind by another test would
  // shift the numbers expected below.
  ASSERT_EQ(Start.Fonts, 0) << "fonts of other tests left registered";
  for (int I = 0; I < Count; ++I) {
    QByteArray Data = Big;
    Data[Data.size() - 1] = char(I + 1);  // other bytes each time
    ASSERT_TRUE(RegisterWebFont(D, QStringLiteral("Big%1").arg(I), Data)) << I;
    // The first font used again just before the cap is reached outlives the ones after it.
    if (I == Fit - 1) {
      // The lookup itself counts as a use. If four fonts fit, Big0 to Big3 are in and Big0 is now
      // the newest; Big4, Big5 and Big6 then push out Big1, Big2 and Big3, and Big0 stays.
      ASSERT_FALSE(HtmlWebFontInternalFamily(D, QStringLiteral("Big0")).isEmpty());
    }
    const THtmlWebFontStats S = HtmlWebFontStats();
    EXPECT_LE(S.Bytes, kHtmlWebFontCacheBytes) << I;
  }
  const THtmlWebFontStats End = HtmlWebFontStats();
  // The eviction counter runs on through the process, so only the difference from the start is
  // meaningful.
  EXPECT_EQ(End.Evicted - Start.Evicted, 3);
  EXPECT_EQ(End.Fonts, Fit);
  EXPECT_FALSE(HtmlWebFontInternalFamily(D, QStringLiteral("Big0")).isEmpty());
  EXPECT_TRUE(HtmlWebFontInternalFamily(D, QStringLiteral("Big1")).isEmpty());
  EXPECT_FALSE(HtmlWebFontInternalFamily(D, QStringLiteral("Big%1").arg(Count - 1)).isEmpty());
  std::printf("web fonts: %d registered of %lld bytes each, %d evicted, %lld bytes held\n", Count,
              static_cast<long long>(Big.size()), End.Evicted - Start.Evicted, static_cast<long long>(End.Bytes));
  HtmlReleaseFontDocument(D);
  EXPECT_EQ(HtmlWebFontStats().Bytes, Start.Bytes);
}

// Ten thousand fonts of one page: every registration succeeds, the registry keeps at most its
// number of fonts, and the newest stay reachable.
TEST(HtmlWebFonts, TenThousandFontsStayWithinTheCount)
{
  FV_REQUIRE_TOOL("pyftsubset");
  InstallHtmlTextServices();
  const QString Dir = FvTestTempDir() + QStringLiteral("/subset");
  QDir().mkpath(Dir);
  const QString Small = Dir + QStringLiteral("/small.ttf");
  const TFvToolResult R = FvTestRunTool(QStringLiteral("pyftsubset"),
                                        {QString::fromLatin1(kSerif), QStringLiteral("--text=Ab"),
                                         QStringLiteral("--output-file=") + Small});
  ASSERT_EQ(R.ExitCode, 0) << R.Stderr.constData();
  // The four-byte padding table gives every font a place for its own number at the end of the
  // file.
  const QByteArray Font = WithPaddingTable(FvTestReadFile(Small), 4);
  ASSERT_LT(Font.size(), 8192);
  const THtmlFontDocumentId D = HtmlNewFontDocument();
  const THtmlWebFontStats Start = HtmlWebFontStats();
  constexpr int Count = 10000;
  for (int I = 0; I < Count; ++I) {
    QByteArray Data = Font;
    // Writes the number with its lowest byte first, so 9999 (0x270F) becomes 0F 27 00 00 and no
    // two fonts have the same bytes.
    for (int K = 0; K < 4; ++K) Data[Data.size() - 4 + K] = char((I >> (8 * K)) & 0xFF);
    ASSERT_TRUE(RegisterWebFont(D, QStringLiteral("Face%1").arg(I), Data)) << I;
  }
  const THtmlWebFontStats End = HtmlWebFontStats();
  // The fonts are small enough that the limit on their number is reached rather than the one on
  // bytes.
  EXPECT_EQ(End.Fonts, kHtmlWebFontMaxFonts);
  EXPECT_EQ(End.Evicted - Start.Evicted, Count - kHtmlWebFontMaxFonts);
  const QString Last = HtmlWebFontInternalFamily(D, QStringLiteral("Face%1").arg(Count - 1));
  ASSERT_FALSE(Last.isEmpty());
  EXPECT_TRUE(HtmlWebFontInternalFamily(D, QStringLiteral("Face0")).isEmpty());
  // The newest font must also be usable for measuring, not merely listed in the registry.
  EXPECT_EQ(HtmlResolvedMeasureFamily(Last, false, false, QStringLiteral("Ab")), Last);
  HtmlReleaseFontDocument(D);
  EXPECT_EQ(HtmlWebFontStats().Fonts, 0);
}

// Documents on several threads register, look up and drop their fonts at once; each keeps its own.
TEST(HtmlWebFonts, DocumentsOnManyThreadsKeepTheirOwnFonts)
{
  InstallHtmlTextServices();
  const QByteArray Serif = ReadFont(kSerif), Hebrew = ReadFont(kHebrew);
  const THtmlWebFontStats Start = HtmlWebFontStats();
  constexpr int Threads = 6;
  // Both vectors get their full size before any thread starts, and each thread writes only its own
  // element, so they need no lock.
  std::vector<QString> Internal(Threads);
  std::vector<int> Good(Threads, 0);
  std::vector<std::thread> Workers;
  for (int T = 0; T < Threads; ++T)
    Workers.emplace_back([&, T] {
      THtmlFontDocument Document;
      for (int Round = 0; Round < 20; ++Round) {
        // Threads with neighbouring numbers use different fonts in the same round, and each thread
        // swaps fonts every round. From its third round on a thread registers bytes it already
        // has, which must succeed as well.
        const bool Ok = RegisterWebFont(Document.Id(), QStringLiteral("Brand"), (Round + T) % 2 ? Serif : Hebrew);
        const QString Mine = HtmlWebFontInternalFamily(Document.Id(), QStringLiteral("Brand"));
        const QString List = HtmlDocumentFontFamilyList(Document.Id(), QStringLiteral("Brand, serif"));
        WebFontCoversText(Mine, (Round + T) % 2 ? QStringLiteral("Wafer") : QStringLiteral("שלום"));
        // A round counts only if the list and the lookup agree, the family is live and its
        // internal name is the same as in the rounds before.
        if (Ok && List == Mine + QStringLiteral(", serif") && IsWebFontFamily(Mine) &&
            (Internal[T].isEmpty() || Internal[T] == Mine))
          ++Good[T];
        Internal[T] = Mine;
      }
    });
  // Each worker's document ends with its function, so after the joins all their fonts must be gone
  // and the results can be read without a race.
  for (std::thread& W : Workers) W.join();
  for (int T = 0; T < Threads; ++T) {
    EXPECT_EQ(Good[T], 20) << T;
    // Compares each pair of threads once, 15 pairs for six threads: the same page-side name must
    // have given every document a different internal family.
    for (int U = 0; U < T; ++U) EXPECT_NE(Internal[T], Internal[U]);
    EXPECT_FALSE(IsWebFontFamily(Internal[T]));
  }
  EXPECT_EQ(HtmlWebFontStats().Fonts, Start.Fonts);
}
