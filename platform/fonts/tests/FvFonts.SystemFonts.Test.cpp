// The installed-font index: reading of name, OS/2 and head tables from small built faces,
// matching and fallbacks, agreement with fc-scan on a folder of real fonts, and the substitute
// table against fc-list.

#include "platform/fonts/FvFonts.SystemFonts.h"
#include "platform/testing/FvTestUtil.h"

#include <QDir>
#include <QFile>
#include <QtEndian>

#include <gtest/gtest.h>

#include <QSet>

#include <cstdio>
#include <thread>

namespace {

// One record of the name table. Platform 3 is Windows and 1 is Macintosh; language 1033 is US
// English, 1031 German and 1036 French. Ids 1, 2, 6 and 16 hold the family, style, PostScript name
// and typographic family.
struct TName {
  int Platform;
  int Language;
  int Id;
  QString Text;
};

// The fields BuildFace writes into the tables. Weight and Selection go to OS/2, MacStyle goes to
// head; the defaults describe a regular upright face, so a test sets just the field it is about.
struct TFace {
  std::vector<TName> Names;
  int Weight = 400;
  int Selection = 0;
  int MacStyle = 0;
};

// Big-endian, as sfnt files store all numbers: 1033 appends the bytes 04 09.
void Put16(QByteArray& B, int V) { B.append(char((V >> 8) & 0xFF)).append(char(V & 0xFF)); }
void Put32(QByteArray& B, uint32_t V) { Put16(B, int(V >> 16)); Put16(B, int(V & 0xFFFF)); }

// One sfnt face whose table offsets count from ABase (the face's place in its file).
QByteArray BuildFace(const TFace& F, uint32_t ABase)
{
  // The records and their strings grow in two buffers, because a record holds its string's offset
  // within the string storage, and that storage follows the last record.
  QByteArray name, strings;
  Put16(name, 0);
  Put16(name, int(F.Names.size()));
  // Start of the string storage: 6 header bytes plus 12 per record, so three names give 42.
  Put16(name, 6 + 12 * int(F.Names.size()));
  for (const TName& n : F.Names) {
    QByteArray text;
    // UTF-16 big-endian, even for a Macintosh record. The length stored below counts bytes, not
    // characters: "Pair One" has 8 characters and is stored as 16.
    for (QChar c : n.Text) Put16(text, c.unicode());
    Put16(name, n.Platform);
    Put16(name, 1);
    Put16(name, n.Language);
    Put16(name, n.Id);
    Put16(name, int(text.size()));
    // Must be taken before the text is appended; afterwards it would point behind this string.
    Put16(name, int(strings.size()));
    strings += text;
  }
  name += strings;
  QByteArray os2(78, 0);
  // usWeightClass lies at byte 4 of OS/2 and fsSelection at byte 62; the rest stays zero.
  qToBigEndian<uint16_t>(uint16_t(F.Weight), os2.data() + 4);
  qToBigEndian<uint16_t>(uint16_t(F.Selection), os2.data() + 62);
  QByteArray head(54, 0);
  // macStyle lies at byte 44 of the 54-byte head table.
  qToBigEndian<uint16_t>(uint16_t(F.MacStyle), head.data() + 44);

  // Tags and data share one order. The offsets below are summed in that order and the tables are
  // appended in it, so a change to one array needs the same change in the other.
  const QByteArray tags[] = {"OS/2", "head", "name"};
  const QByteArray* data[] = {&os2, &head, &name};
  QByteArray out;
  Put32(out, 0x00010000);
  Put16(out, 3);
  Put16(out, 0);
  Put16(out, 0);
  Put16(out, 0);
  // The first table follows the 12-byte header and three 16-byte directory records: 60 for a
  // single face, 80 for a face that starts at byte 20 of a collection.
  uint32_t offset = ABase + 12 + 3 * 16;
  for (int i = 0; i < 3; ++i) {
    out += tags[i];
    // The checksum is left at zero, so these faces can only be read by code that does not verify
    // it.
    Put32(out, 0);
    Put32(out, offset);
    Put32(out, uint32_t(data[i]->size()));
    offset += uint32_t(data[i]->size());
  }
  for (const QByteArray* d : data) out += *d;
  return out;
}

// ACount goes into the header as given and may differ from the faces really written; that is how
// the tests build collections with a count of 0 or 65 around a single face.
QByteArray BuildCollection(const std::vector<TFace>& AFaces, int ACount)
{
  QByteArray out = "ttcf";
  Put32(out, 0x00010000);
  Put32(out, uint32_t(ACount));
  // The collection header takes 12 bytes plus one 4-byte offset per face, so two faces start at
  // byte 20.
  const uint32_t header = 12 + 4 * uint32_t(AFaces.size());
  QByteArray faces;
  QByteArray offsets;
  for (const TFace& f : AFaces) {
    // The same position goes into the offset list and into BuildFace, since table offsets inside a
    // collection count from the start of the file and not from the face.
    Put32(offsets, header + uint32_t(faces.size()));
    faces += BuildFace(f, header + uint32_t(faces.size()));
  }
  return out + offsets + faces;
}

// Gives three Windows English names. The PostScript name drops the family's spaces: "Pair Two"
// with "Bold" becomes "PairTwo-Bold".
TFace Face(const QString& AFamily, const QString& AStyle = QStringLiteral("Regular"))
{
  return TFace{{{3, 1033, 1, AFamily}, {3, 1033, 2, AStyle}, {3, 1033, 6, QString(AFamily).remove(u' ') + u'-' + AStyle}}};
}

// A folder for built font files, created on construction. The ASSERT in Write returns from Write
// only: a failed write marks the test as failed, but the test body goes on.
struct TFolder {
  QString Dir = FvTestTempDir() + QStringLiteral("/fonts");
  TFolder() { QDir().mkpath(Dir); }
  void Write(const QString& AName, const QByteArray& AData) { ASSERT_TRUE(FvTestWriteFile(Dir + u'/' + AName, AData)); }
};

// Each file covers one rule of the reader. The leading letters fix the order in which the faces
// are expected.
TEST(FvSystemFonts, CollectionsNamesAndStyles)
{
  TFolder f;
  f.Write("a-pair.ttc", BuildCollection({Face("Pair One"), Face("Pair Two", "Bold")}, 2));
  // A face is present, but the header counts none, so nothing may be listed.
  f.Write("b-empty.ttc", BuildCollection({Face("Never")}, 0));
  // The header claims 65 faces while the file holds one offset; the whole file must be passed
  // over.
  f.Write("c-toomany.ttc", BuildCollection({Face("Never Either")}, 65));
  // Without an English name the first Windows record counts, not the later French or Macintosh
  // one.
  TFace local{{{3, 1031, 1, "Deutsch"}, {3, 1036, 1, "Francais"}, {1, 0, 1, "Mac"}}};
  f.Write("d-local.ttf", BuildFace(local, 0));
  // The English name 1 replaces the German one read before it. Name 16 then becomes Family, while
  // name 1 stays as LegacyFamily.
  TFace replaced{{{3, 1031, 1, "Deutsch"}, {3, 1033, 1, "English"}, {3, 1033, 16, "Typo Family"}}};
  f.Write("e-typo.ttf", BuildFace(replaced, 0));
  TFace semibold = Face("Weighty");
  // Weight 600 alone makes the face bold, although its style name says Regular.
  semibold.Weight = 600;
  f.Write("f-weight.ttf", BuildFace(semibold, 0));
  // Only the style name marks this face as slanted; its flags are all zero.
  f.Write("g-oblique.otf", BuildFace(Face("Slanted", "Oblique"), 0));
  // 0x21 sets bit 0 (italic) and bit 5 (bold) of fsSelection.
  f.Write("h-flags.ttf", BuildFace(TFace{{{3, 1033, 1, "Flagged"}}, 400, 0x21, 0}, 0));
  // In macStyle bit 0 is bold and bit 1 italic, so 3 sets both.
  f.Write("i-mac.ttf", BuildFace(TFace{{{3, 1033, 1, "Mac Style"}}, 400, 0, 3}, 0));
  f.Write("j-nofamily.ttf", BuildFace(TFace{{{3, 1033, 2, "Regular"}}}, 0));
  // Five bytes do not even fill the 12-byte sfnt header.
  f.Write("k-short.ttf", QByteArray("\0\1\0\0\0", 5));
  // The bytes form a valid face; the extension alone keeps it out.
  f.Write("l-readme.txt", BuildFace(Face("Ignored"), 0));

  TFvSystemFonts index({f.Dir});
  const std::vector<TFvFontFace>& faces = index.Faces();
  QStringList summary;
  for (const TFvFontFace& face : faces)
    summary << QStringLiteral("%1|%2|%3|%4%5|%6")
                   .arg(face.Family, face.LegacyFamily)
                   .arg(face.Index)
                   .arg(face.Bold ? "B" : "", face.Italic ? "I" : "")
                   .arg(QFileInfo(face.FileName).fileName());
  // Twelve files give eight rows: the pair gives two, and b, c, j, k and l give none.
  EXPECT_EQ(summary, QStringList({"Pair One|Pair One|0||a-pair.ttc", "Pair Two|Pair Two|1||a-pair.ttc",
                                  "Deutsch|Deutsch|0||d-local.ttf", "Typo Family|English|0||e-typo.ttf",
                                  "Weighty|Weighty|0|B|f-weight.ttf", "Slanted|Slanted|0|I|g-oblique.otf",
                                  "Flagged|Flagged|0|BI|h-flags.ttf", "Mac Style|Mac Style|0|BI|i-mac.ttf"}));
  EXPECT_EQ(faces[0].PostScriptName, "PairOne-Regular");

  // Found under the typographic family and the legacy one; only the legacy name earns +8.
  TFvFontFace found;
  EXPECT_TRUE(index.Find("typo family", false, false, found));
  EXPECT_TRUE(index.Find("ENGLISH", false, false, found));
  // The PostScript name is a search key as well.
  EXPECT_TRUE(index.Find("PairOne-Regular", false, false, found));
  EXPECT_FALSE(index.Find("Nothing", false, false, found));
  // The call before this one filled the face, so an empty FileName shows that a failed Find clears
  // its result.
  EXPECT_TRUE(found.FileName.isEmpty());
  // The typographic name is listed for e-typo.ttf; its legacy name "English" can be found but does
  // not appear here.
  EXPECT_EQ(index.Families(), QStringList({"Deutsch", "Flagged", "Mac Style", "Pair One", "Pair Two", "Slanted",
                                            "Typo Family", "Weighty"}));
}

TEST(FvSystemFonts, ScoresPreferStyleLegacyNameAndTtf)
{
  TFolder f;
  f.Write("1.otf", BuildFace(Face("Arial"), 0));
  TFace bold = Face("Arial", "Bold");
  bold.Weight = 700;
  f.Write("2.ttf", BuildFace(bold, 0));
  f.Write("3.ttf", BuildFace(Face("Arial"), 0));
  f.Write("4.ttf", BuildFace(Face("Arial"), 0));
  // Carries Arial only as typographic family and so misses the 8 points for LegacyFamily.
  TFace typo{{{3, 1033, 1, "Other"}, {3, 1033, 16, "Arial"}}};
  f.Write("5.ttf", BuildFace(typo, 0));
  TFvSystemFonts index({f.Dir});
  TFvFontFace face;
  // For bold, 2.ttf scores 8+2+2+1 = 13, and the regular .ttf files 3 and 4 score 11.
  ASSERT_TRUE(index.Find("Arial", true, false, face));
  EXPECT_TRUE(face.FileName.endsWith("2.ttf"));
  // For regular, 3.ttf and 4.ttf both score 13, 1.otf 12, 2.ttf 11 and 5.ttf 5. The tie goes to
  // the face scanned first.
  ASSERT_TRUE(index.Find("Arial", false, false, face));
  EXPECT_TRUE(face.FileName.endsWith("3.ttf"));  // .ttf over .otf, the first of equal ones
}

TEST(FvSystemFonts, FallbackLists)
{
  EXPECT_EQ(TFvSystemFonts::FallbackFamilies("Helvetica-Bold").front(), "Arial");
  EXPECT_EQ(TFvSystemFonts::FallbackFamilies("ZapfDingbats").front(), "Segoe UI Symbol");
  EXPECT_EQ(TFvSystemFonts::FallbackFamilies("Times-Roman").front(), "Times New Roman");
  EXPECT_EQ(TFvSystemFonts::FallbackFamilies("Courier").front(), "Courier New");
  // A script face by design, yet it must get the mono chain.
  EXPECT_EQ(TFvSystemFonts::FallbackFamilies("Monotype Corsiva").front(), "Courier New");
  EXPECT_EQ(TFvSystemFonts::FallbackFamilies("Symbol").front(), "Symbol");
  EXPECT_EQ(TFvSystemFonts::FallbackFamilies("PT Serif").front(), "Times New Roman");
  // A name with its own substitute gets that first, ahead of the families of its kind.
  EXPECT_EQ(TFvSystemFonts::FallbackFamilies("Calibri").front(), "Carlito");
  EXPECT_EQ(TFvSystemFonts::FallbackFamilies("Cambria").front(), "Caladea");

  TFolder f;
  f.Write("z.ttf", BuildFace(Face("Zeta"), 0));
  // Written second but scanned first, because d.ttf sorts before z.ttf. The Courier case below
  // relies on this face being the first of the index.
  f.Write("d.ttf", BuildFace(Face("DejaVu Sans"), 0));
  TFvSystemFonts index({f.Dir});
  TFvFontFace face;
  ASSERT_TRUE(index.FindWithFallback("ZapfDingbats", false, false, face));
  EXPECT_EQ(face.Family, "DejaVu Sans");
  ASSERT_TRUE(index.FindWithFallback("Courier", false, false, face));
  EXPECT_EQ(face.Family, "DejaVu Sans");  // nothing of the list: the first face of the index
  // A missing folder gives an empty index and no error, the one case in which FindWithFallback
  // returns false.
  TFvSystemFonts empty({f.Dir + "/nothing"});
  EXPECT_FALSE(empty.FindWithFallback("Arial", false, false, face));
}

// Eight threads race for the first use of a fresh index. Each has its own result face; they share
// just the index and the atomic counter.
TEST(FvSystemFonts, FirstUseFromManyThreadsScansOnce)
{
  TFolder f;
  for (int i = 0; i < 20; ++i) f.Write(QStringLiteral("f%1.ttf").arg(i), BuildFace(Face(QStringLiteral("F%1").arg(i)), 0));
  TFvSystemFonts index({f.Dir});
  std::vector<std::thread> threads;
  std::atomic<int> found{0};
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&] {
      TFvFontFace face;
      if (index.Find("F19", false, false, face)) ++found;
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(found, 8);
  // One entry per file shows that no face was lost or listed twice.
  EXPECT_EQ(index.Faces().size(), 20u);
}

// The index agrees with fc-scan on real fonts of every kind: TrueType, OpenType with CFF,
// typographic families and a collection.
TEST(FvSystemFonts, AgreesWithFcScan)
{
  FV_REQUIRE_TOOL("fc-scan");
  TFolder f;
  const QStringList candidates = {
      "/usr/share/fonts/truetype/dejavu/DejaVuSans-BoldOblique.ttf",
      "/usr/share/fonts/truetype/dejavu/DejaVuSansCondensed.ttf",
      "/usr/share/fonts/truetype/dejavu/DejaVuSerif-Italic.ttf",
      "/usr/share/fonts/truetype/liberation2/LiberationSans-Bold.ttf",
      "/usr/share/fonts/truetype/liberation2/LiberationMono-Italic.ttf",
      "/usr/share/fonts/opentype/urw-base35/C059-BdIta.otf",
      "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf",
      "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc",
      "/usr/share/fonts/truetype/noto/NotoSerif-BoldItalic.ttf",
  };
  int linked = 0;
  // Fonts this machine lacks are passed over. The others are linked into one folder, so that
  // fc-scan and the index see the same paths.
  for (const QString& c : candidates)
    if (QFile::exists(c) && QFile::link(c, f.Dir + u'/' + QFileInfo(c).fileName())) ++linked;
  // A floor of five keeps the comparison from passing on almost no fonts.
  ASSERT_GE(linked, 5);

  const TFvToolResult r = FvTestRunTool(
      "fc-scan", {"--format", "%{file}\t%{index}\t%{family}\t%{weight}\t%{slant}\t%{postscriptname}\n", f.Dir});
  ASSERT_EQ(r.ExitCode, 0) << r.Stderr.toStdString();
  QStringList oracle = QString::fromUtf8(r.Stdout).split(u'\n', Qt::SkipEmptyParts);
  // Both lists must be in the same order to be compared row by row. This one is sorted as text,
  // the faces by file name and numeric index; the two agree while the indexes of a collection have
  // one digit.
  oracle.sort();

  TFvSystemFonts index({f.Dir});
  std::vector<TFvFontFace> faces = index.Faces();
  std::sort(faces.begin(), faces.end(), [](const TFvFontFace& A, const TFvFontFace& B) {
    return std::tie(A.FileName, A.Index) < std::tie(B.FileName, B.Index);
  });
  ASSERT_EQ(int(faces.size()), int(oracle.size()));
  for (size_t i = 0; i < faces.size(); ++i) {
    const QStringList cols = oracle[qsizetype(i)].split(u'\t');
    ASSERT_EQ(cols.size(), 6);
    const TFvFontFace& face = faces[i];
    SCOPED_TRACE(oracle[qsizetype(i)].toStdString());
    EXPECT_EQ(face.FileName, cols[0]);
    EXPECT_EQ(face.Index, cols[1].toInt());
    // fontconfig joins all names of a face, in every language, with commas. The index keeps one of
    // them, so membership is tested and not equality.
    const QStringList families = cols[2].split(u',');
    EXPECT_TRUE(families.contains(face.Family)) << face.Family.toStdString();
    if (!face.LegacyFamily.isEmpty()) {
      EXPECT_TRUE(families.contains(face.LegacyFamily)) << face.LegacyFamily.toStdString();
    }
    // fontconfig's weights: 180 demibold (600), 200 bold.
    EXPECT_EQ(face.Bold, cols[3].toInt() >= 180);
    // fontconfig's slant is 0 for roman and greater for italic and oblique.
    EXPECT_EQ(face.Italic, cols[4].toInt() > 0);
    EXPECT_EQ(face.PostScriptName, cols[5]);
  }
}

TEST(FvSystemFonts, FontconfigFoldersAreNamed)
{
  const QStringList folders = TFvSystemFonts::FontFolders();
  EXPECT_FALSE(folders.isEmpty());
  // Just the configured top folder is expected; subfolders are found by the scan itself.
  EXPECT_TRUE(folders.contains("/usr/share/fonts")) << folders.join(u' ').toStdString();
}

// Every family of the substitute table counts as present exactly when fc-list lists it or one
// of its stand-ins; every stand-in exactly when fc-list lists it.
TEST(FvSystemFonts, SubstituteTableAgreesWithFcList)
{
  FV_REQUIRE_TOOL("fc-list");
  const TFvToolResult r = FvTestRunTool("fc-list", {"--format", "%{family}\n"});
  ASSERT_EQ(r.ExitCode, 0) << r.Stderr.toStdString();
  // Lower-cased and trimmed, since the table's spelling may differ in case from the font's own.
  QSet<QString> listed;
  for (const QString& line : QString::fromUtf8(r.Stdout).split(u'\n', Qt::SkipEmptyParts))
    for (const QString& family : line.split(u','))
      listed.insert(family.trimmed().toLower());
  // The shared index reads fontconfig's folders, the same set fc-list reports on; an index over a
  // test folder could not be compared.
  TFvSystemFonts& index = FvSystemFonts();
  int rows = 0, present = 0;
  for (const auto& [family, subs] : TFvSystemFonts::SubstituteTable()) {
    ASSERT_FALSE(subs.isEmpty()) << family.toStdString();
    bool any = listed.contains(family.toLower());
    for (const QString& sub : subs) {
      EXPECT_EQ(index.HasFamily(sub), listed.contains(sub.toLower())) << sub.toStdString();
      any = any || listed.contains(sub.toLower());
    }
    EXPECT_EQ(index.HasFamily(family), any) << family.toStdString();
    // The added space and the upper case check that the lookup ignores both.
    EXPECT_EQ(TFvSystemFonts::SubstituteFamilies(QStringLiteral(" ") + family.toUpper()), subs) << family.toStdString();
    ++rows;
    present += any ? 1 : 0;
  }
  // The families the test machine must show through their Debian twins.
  for (const char* family : {"Arial", "Times New Roman", "Courier New", "Helvetica", "Calibri", "Segoe UI", "Cambria Math",
                             "Consolas", "Tahoma", "Yu Gothic UI", "Nirmala UI", "Leelawadee UI", "Khmer UI"})
    EXPECT_TRUE(index.HasFamily(QString::fromLatin1(family))) << family;
  EXPECT_FALSE(index.HasFamily(QStringLiteral("No Such Family 4711")));
  EXPECT_TRUE(TFvSystemFonts::SubstituteFamilies(QStringLiteral("No Such Family 4711")).isEmpty());
  std::printf("substitute table: %d rows, %d present on this machine\n", rows, present);
}

TEST(FvSystemFonts, FallbackChainsCarryTheSubstitutes)
{
  // Starts holds the expected head of the chain only; entries after it are free to change.
  struct TCase {
    const char* Name;
    const char* Family;
    QStringList Starts;
  };
  const TCase cases[] = {
      {"Sans", "Helvetica-Bold", {"Arial", "Liberation Sans", "Arimo", "Helvetica", "Nimbus Sans"}},
      {"Serif", "Times-Roman", {"Times New Roman", "Liberation Serif", "Tinos", "DejaVu Serif"}},
      {"Mono", "Courier", {"Courier New", "Liberation Mono", "Cousine", "DejaVu Sans Mono"}},
      {"Calibri", "Calibri", {"Carlito", "Arial", "Liberation Sans"}},
      {"Cambria", "Cambria", {"Caladea", "Liberation Serif", "Times New Roman"}},
  };
  for (const TCase& c : cases) {
    const QStringList chain = TFvSystemFonts::FallbackFamilies(QString::fromLatin1(c.Family));
    EXPECT_EQ(chain.mid(0, c.Starts.size()), c.Starts) << c.Name << ": " << chain.join(u", ").toStdString();
    // A set drops repeats, so equal sizes prove that no family is tried twice.
    EXPECT_EQ(chain.size(), QSet<QString>(chain.begin(), chain.end()).size()) << c.Name;
  }
}

}  // namespace
