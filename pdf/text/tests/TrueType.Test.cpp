#include "pdf/text/Folvane.TrueType.h"
#include "pdf/text/tests/Sfnt.TestFonts.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <array>
#include <functional>

namespace {

const QString kShort = QStringLiteral("Schriftdatei ist zu kurz.");
const QString kMissing = QStringLiteral("Keine TrueType/OpenType-Schrift (head/hhea/maxp fehlen).");
const QString kRead = QStringLiteral("Schriftdaten beschädigt (Lesen hinter dem Ende).");
const QString kLimit = QStringLiteral("Schriftdaten beschädigt (Arbeitsgrenze überschritten).");
const QString kCffSubset = QStringLiteral("Teilmengen werden nur für TrueType-Umrisse erzeugt.");

QByteArray Square(int ASize) { return TfSimpleGlyph({{{0, 0, true}, {ASize, 0, true}, {ASize, ASize, true}, {0, ASize, true}}}); }

// Glyph data as stored: padded to whole 32-bit words.
QByteArray Padded(QByteArray A)
{
  while (A.size() % 4) A.append('\0');
  return A;
}

// A font of four glyphs: 0 and 1 simple, 2 empty, 3 simple.
TfFont FourGlyphs() { return TfFont::Basic({Square(100), Square(200), {}, Square(300)}); }

QString ErrorOf(const std::function<void()>& AAction)
{
  try {
    AAction();
  } catch (const EpdfFontError& E) {
    return E.Message();
  }
  return QStringLiteral("(kein Fehler)");
}

void Put16(QByteArray& A, qsizetype APos, uint32_t AValue)
{
  A[APos] = char(AValue >> 8);
  A[APos + 1] = char(AValue);
}

void Put32(QByteArray& A, qsizetype APos, uint32_t AValue)
{
  Put16(A, APos, AValue >> 16);
  Put16(A, APos + 2, AValue & 0xFFFF);
}

// ---------------------------------------------------------------------------------------------
// Opening failures

struct TOpenErrorCase {
  const char* Name;
  std::function<QByteArray()> Data;
  QString Expected;
};

class TrueTypeOpenError : public testing::TestWithParam<TOpenErrorCase> {};

TEST_P(TrueTypeOpenError, RaisesFontError)
{
  const QByteArray data = GetParam().Data();
  EXPECT_EQ(ErrorOf([&] { TpdfTrueType t(data); }), GetParam().Expected);
}

const TOpenErrorCase kOpenErrors[] = {
    {"ElevenBytes", [] { return QByteArray(11, '\0'); }, kShort},
    {"NoMaxp",
     [] {
       TfFont f = FourGlyphs();
       f.Tables.erase("maxp");
       return f.Build();
     },
     kMissing},
    {"LastTablePastData",
     [] {
       QByteArray d = FourGlyphs().Build();  // maxp is the last table
       return d.left(d.size() - 8);
     },
     kMissing},
    {"DirectoryCut",
     [] {
       QByteArray d = FourGlyphs().Build();
       return d.left(12 + 16 * 2);
     },
     kRead},
    {"CollectionOffsetOutside",
     [] {
       QByteArray d("ttcf");
       TfAdd32(d, 0x00010000);
       TfAdd32(d, 1);
       TfAdd32(d, 0xFFFFFF00);
       return d;
     },
     kRead},
    {"CollectionHeaderCut",
     [] {
       QByteArray d("ttcf");
       TfAdd32(d, 0x00010000);
       TfAdd32(d, 3);
       return d;
     },
     kRead},
    {"BestCmapSubtableOutside",
     [] {
       TfFont f = FourGlyphs();
       QByteArray cmap = TfCmap({{3, 1, TfCmap4({{65, 66, -64}})}});
       Put32(cmap, 8, 0x7FFFFFF0);
       f.Tables["cmap"] = cmap;
       return f.Build();
     },
     kRead},
    {"Format4Overlapping",
     [] {
       TfFont f = FourGlyphs();
       std::vector<std::tuple<int, int, int>> segs(40, {0, 0xFFFE, 1});
       f.Tables["cmap"] = TfCmap({{3, 1, TfCmap4(segs)}});
       return f.Build();
     },
     kLimit},
    {"Format4OverlappingWithoutGlyphs",
     [] {
       // Every idRangeOffset points past the data: no code is stored, the walk still stops.
       TfFont f = FourGlyphs();
       QByteArray sub = TfCmap4(std::vector<std::tuple<int, int, int>>(40, {0, 0xFFFE, 0}));
       for (int i = 0; i < 41; ++i) Put16(sub, 16 + 3 * 2 * 41 + 2 * i, 0xFFFE);
       f.Tables["cmap"] = TfCmap({{3, 1, sub}});
       return f.Build();
     },
     kLimit},
    {"Format12Overlapping",
     [] {
       TfFont f = FourGlyphs();
       std::vector<std::tuple<uint32_t, uint32_t, uint32_t>> groups(40, {0x10000, 0x10000 + 200000, 1});
       f.Tables["cmap"] = TfCmap({{3, 10, TfCmap12(groups)}});
       return f.Build();
     },
     kLimit},
};

INSTANTIATE_TEST_SUITE_P(Text, TrueTypeOpenError, testing::ValuesIn(kOpenErrors),
                         [](const auto& I) { return std::string(I.param.Name); });

// ---------------------------------------------------------------------------------------------
// Collections

TEST(TrueTypeCollection, IndexOutOfRangeOpensFirstFont)
{
  const QByteArray ttc = TfFont::Collection({TfFont::Basic({Square(10)}, 1000), TfFont::Basic({Square(10)}, 2048)});
  EXPECT_EQ(TpdfTrueType::CollectionCount(ttc), 2);
  EXPECT_EQ(TpdfTrueType::CollectionCount(FourGlyphs().Build()), 1);
  EXPECT_EQ(TpdfTrueType::CollectionCount(ttc.left(11)), 1);
  struct {
    int Index, UnitsPerEm;
  } rows[] = {{-1, 1000}, {0, 1000}, {1, 2048}, {2, 1000}};
  for (const auto& r : rows) EXPECT_EQ(TpdfTrueType(ttc, r.Index).UnitsPerEm(), r.UnitsPerEm) << r.Index;
}

TEST(TrueTypeCollection, FaceDataIsStandaloneFont)
{
  TfFont a = FourGlyphs();
  TfFont b = TfFont::Basic({Square(10), Square(20), Square(30)}, 2048);
  b.Tables["cmap"] = TfCmap({{3, 1, TfCmap4({{65, 67, -64}})}});
  const QByteArray ttc = TfFont::Collection({a, b});

  const QByteArray single = FourGlyphs().Build();
  EXPECT_EQ(TpdfTrueType(single).FaceData(), single);

  const QByteArray face = TpdfTrueType(ttc, 1).FaceData();
  EXPECT_EQ(TfChecksum(face), 0xB1B0AFBAu);
  const TpdfTrueType t(face);
  EXPECT_EQ(t.UnitsPerEm(), 2048);
  EXPECT_EQ(t.NumGlyphs(), 3);
  EXPECT_EQ(t.GlyphIndex('B'), 2);
  for (const auto& [tag, data] : b.Tables) {
    QByteArray got = t.TableData(QString::fromStdString(tag));
    if (tag == "head") Put32(got, 8, 0);
    EXPECT_EQ(got, data) << tag;
  }
  EXPECT_LT(face.size(), ttc.size());
}

TEST(TrueTypeCollection, FaceDataOfOverlappingTablesIsRefused)
{
  // One face whose 300 directory entries all name the same large block.
  TfFont f = TfFont::Basic({QByteArray(40000, '\0')});
  std::vector<std::pair<std::string, QByteArray>> list(f.Tables.begin(), f.Tables.end());
  QByteArray ttc("ttcf");
  TfAdd32(ttc, 0x00010000);
  TfAdd32(ttc, 1);
  TfAdd32(ttc, 16);
  QByteArray font = TfFont::BuildTables(list, 16);
  const uint32_t glyfOffset = TfGet32(font, 12 + 16 * 0 + 8);  // glyf is the first table
  // Append extra directory entries by rebuilding the table count and records.
  QByteArray dir = font.left(12);
  const int extra = 300;
  Put16(dir, 4, uint32_t(list.size() + extra));
  QByteArray records = font.mid(12, 16 * qsizetype(list.size()));
  const uint32_t shift = 16 * extra;
  for (qsizetype i = 0; i < qsizetype(list.size()); ++i) Put32(records, 16 * i + 8, TfGet32(records, 16 * i + 8) + shift);
  for (int i = 0; i < extra; ++i) {
    const char tag[4] = {'x', char('a' + i / 26 % 26), char('a' + i % 26), char('0' + i / 676)};
    records.append(tag, 4);
    TfAdd32(records, 0);
    TfAdd32(records, glyfOffset + shift);
    TfAdd32(records, 40000);
  }
  ttc.append(dir).append(records).append(font.mid(12 + 16 * qsizetype(list.size())));
  const TpdfTrueType t(ttc, 0);
  EXPECT_EQ(ErrorOf([&] { (void)t.FaceData(); }), kLimit);
}

// ---------------------------------------------------------------------------------------------
// cmap choice and formats

struct TCmapChoiceCase {
  const char* Name;
  std::vector<TfCmapRecord> Records;
  uint32_t Code;
  uint16_t Expected;
  bool Symbol;
};

class TrueTypeCmapChoice : public testing::TestWithParam<TCmapChoiceCase> {};

TEST_P(TrueTypeCmapChoice, UsesBestSubtable)
{
  TfFont f = FourGlyphs();
  f.Tables["cmap"] = TfCmap(GetParam().Records);
  const TpdfTrueType t(f.Build());
  EXPECT_EQ(t.GlyphIndex(GetParam().Code), GetParam().Expected);
  EXPECT_EQ(t.SymbolCmap(), GetParam().Symbol);
}

const TCmapChoiceCase kCmapChoices[] = {
    {"WindowsFullBeatsBmp", {{3, 1, TfCmap4({{65, 65, -64}})}, {3, 10, TfCmap12({{65, 65, 2}})}}, 'A', 2, false},
    {"UnicodeBeatsMacRoman", {{1, 0, TfCmap0({})}, {0, 3, TfCmap6(65, {3})}}, 'A', 3, false},
    {"MacRomanAlone", {{1, 0, TfCmap0(std::vector<uint8_t>(66, 1))}}, 'A', 1, false},
    {"UnrankedOnly", {{2, 1, TfCmap4({{65, 65, -64}})}}, 'A', 0, false},
    {"SymbolPrivateArea", {{3, 0, TfCmap4({{0xF041, 0xF041, 3 - 0xF041}})}}, 0x41, 3, true},
    {"SymbolAbove255NotShifted", {{3, 0, TfCmap4({{0xF141, 0xF141, 3 - 0xF141}})}}, 0x141, 0, true},
    {"TieKeepsFirst", {{0, 3, TfCmap6(65, {1})}, {0, 1, TfCmap6(65, {2})}}, 'A', 1, false},
};

INSTANTIATE_TEST_SUITE_P(Text, TrueTypeCmapChoice, testing::ValuesIn(kCmapChoices),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(TrueTypeCmap, FormatsAndLookups)
{
  TfFont f = FourGlyphs();
  f.Tables["cmap"] = TfCmap({
      {3, 1, TfCmap4({{0x41, 0x42, -0x41}, {0xFFF0, 0xFFFF, 1}}, false)},
      {1, 0, TfCmap0({0, 0, 0, 0, 0, 7})},
      {0, 3, TfCmap6(0x20, {0, 4})},
      {3, 10, TfCmap12({{0x1F600, 0x1F601, 0}, {0x100, 0x100 + 200001, 5}, {0x300, 0x2FF, 5}, {0x40000, 0x40000 + 200000, 1}})},
  });
  const TpdfTrueType t(f.Build());
  struct {
    int Platform, Encoding, Code;
    bool Found;
    uint16_t Glyph;
  } rows[] = {
      {3, 1, 0x42, true, 1},          {3, 1, 0x41, false, 0},   // glyph 0 of format 4 is not stored
      {3, 1, 0xFFFE, true, 0xFFFF},   {3, 1, 0xFFFF, false, 0},  // 0xFFFF is never mapped
      {1, 0, 0, true, 0},             {1, 0, 5, true, 7},        // format 0 keeps glyph 0
      {0, 3, 0x20, true, 0},          {0, 3, 0x21, true, 4},     {0, 3, 0x22, false, 0},
      {3, 10, 0x1F600, true, 0},      {3, 10, 0x1F601, true, 1},  // format 12 keeps glyph 0
      {3, 10, 0x100, false, 0},       {3, 10, 0x300, false, 0},  // oversized and reversed groups
      {3, 10, 0x40000 + 200000, true, uint16_t(1 + 200000)}, {3, 5, 0x41, false, 0},
  };
  for (const auto& r : rows) {
    uint16_t g = 99;
    EXPECT_EQ(t.CmapLookup(r.Platform, r.Encoding, r.Code, g), r.Found) << r.Platform << "/" << r.Encoding << " " << r.Code;
    EXPECT_EQ(g, r.Glyph) << r.Platform << "/" << r.Encoding << " " << r.Code;
  }
  EXPECT_TRUE(t.HasCmap(3, 1));
  EXPECT_TRUE(t.HasCmap(1, 0));
  EXPECT_FALSE(t.HasCmap(3, 5));
  EXPECT_EQ(t.GlyphIndex(0x1F601), 1);  // the best subtable is (3, 10)
}

TEST(TrueTypeCmap, DamagedOtherSubtableKeepsWhatWasRead)
{
  TfFont f = FourGlyphs();
  std::vector<std::tuple<int, int, int>> segs(40, {0, 0xFFFE, 1});
  // (1, 0) points outside the data; (0, 3) blows the work limit: neither is the best subtable.
  QByteArray cmap = TfCmap({{3, 1, TfCmap4({{0x41, 0x41, -0x40}})}, {1, 0, TfCmap0({})}, {0, 3, TfCmap4(segs)}});
  Put32(cmap, 4 + 8 + 4, 0x7FFFFF00);
  f.Tables["cmap"] = cmap;
  const TpdfTrueType t(f.Build());
  uint16_t g = 9;
  EXPECT_FALSE(t.CmapLookup(1, 0, 0x41, g));
  EXPECT_FALSE(t.HasCmap(1, 0));
  EXPECT_TRUE(t.CmapLookup(0, 3, 0x41, g));  // the first segment was read before the limit
  EXPECT_EQ(g, 0x42);
  EXPECT_EQ(t.GlyphIndex(0x41), 1);
}

// ---------------------------------------------------------------------------------------------
// Metrics, style and rights

QByteArray Os2(int AVersion, int AWeight, int AFsType, int AXHeight, int ACapHeight, int ALength = 96)
{
  QByteArray t(ALength, '\0');
  Put16(t, 0, uint32_t(AVersion));
  Put16(t, 4, uint32_t(AWeight));
  Put16(t, 8, uint32_t(AFsType));
  if (ALength >= 90) {
    Put16(t, 86, uint32_t(AXHeight));
    Put16(t, 88, uint32_t(ACapHeight));
  }
  return t;
}

QByteArray Post3(double AItalic, bool AFixed)
{
  QByteArray t(32, '\0');
  Put32(t, 0, 0x00030000);
  Put32(t, 4, uint32_t(int32_t(AItalic * 65536)));
  Put32(t, 12, AFixed ? 1 : 0);
  return t;
}

struct TMetricsCase {
  const char* Name;
  int UnitsPerEm, Ascender;
  QByteArray Os2Table, PostTable;
  int ExpUnitsPerEm, ExpCap, ExpXHeight, ExpWeight;
  bool Embed, SubsetOk, Bold, Italic, Fixed;
};

class TrueTypeMetrics : public testing::TestWithParam<TMetricsCase> {};

TEST_P(TrueTypeMetrics, ReadsMetricsStyleAndRights)
{
  const TMetricsCase& c = GetParam();
  TfFont f = TfFont::Basic({Square(10)}, c.UnitsPerEm, c.Ascender);
  if (!c.Os2Table.isEmpty()) f.Tables["OS/2"] = c.Os2Table;
  if (!c.PostTable.isEmpty()) f.Tables["post"] = c.PostTable;
  const TpdfTrueType t(f.Build());
  EXPECT_EQ(t.UnitsPerEm(), c.ExpUnitsPerEm);
  EXPECT_EQ(t.CapHeight(), c.ExpCap);
  EXPECT_EQ(t.XHeight(), c.ExpXHeight);
  EXPECT_EQ(t.Weight(), c.ExpWeight);
  EXPECT_EQ(t.CanEmbed(), c.Embed);
  EXPECT_EQ(t.CanSubset(), c.SubsetOk);
  EXPECT_EQ(t.IsBold(), c.Bold);
  EXPECT_EQ(t.IsItalic(), c.Italic);
  EXPECT_EQ(t.FixedPitch(), c.Fixed);
  EXPECT_EQ(t.Ascender(), c.Ascender);
  EXPECT_EQ(t.Descender(), -200);
  EXPECT_EQ(t.LineGap(), 90);
  EXPECT_EQ(t.XMin(), -50);
  EXPECT_EQ(t.YMax(), 900);
}

const TMetricsCase kMetrics[] = {
    {"UnitsPerEmZero", 0, 1000, {}, {}, 1000, 700, 500, 400, true, true, false, false, false},
    {"NoOs2Ascender5RoundsHalfEven", 1000, 5, {}, {}, 1000, 4, 2, 400, true, true, false, false, false},
    {"Os2Version2Heights", 2048, 1900, Os2(2, 700, 0, 1100, 1490), {}, 2048, 1490, 1100, 700, true, true, true, false, false},
    {"Os2Version1Derived", 1000, 800, Os2(1, 400, 0, 480, 690), {}, 1000, 560, 400, 400, true, true, false, false, false},
    {"Os2ShortTableDerived", 1000, 800, Os2(3, 400, 0, 0, 0, 78), {}, 1000, 560, 400, 400, true, true, false, false, false},
    {"RestrictedLicence", 1000, 800, Os2(2, 400, 0x0002, 500, 700), {}, 1000, 700, 500, 400, false, true, false, false, false},
    {"PreviewAndPrint", 1000, 800, Os2(2, 400, 0x0004, 500, 700), {}, 1000, 700, 500, 400, true, true, false, false, false},
    {"MixedBits6", 1000, 800, Os2(2, 400, 0x0006, 500, 700), {}, 1000, 700, 500, 400, true, true, false, false, false},
    {"NoSubsetting", 1000, 800, Os2(2, 400, 0x0100, 500, 700), {}, 1000, 700, 500, 400, true, false, false, false, false},
    {"ItalicFixed", 1000, 800, {}, Post3(-12.5, true), 1000, 560, 400, 400, true, true, false, true, true},
};

INSTANTIATE_TEST_SUITE_P(Text, TrueTypeMetrics, testing::ValuesIn(kMetrics),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(TrueTypeMetrics, NamesPreferWindowsEnglish)
{
  TfFont f = FourGlyphs();
  QByteArray strings;
  std::vector<std::array<uint16_t, 6>> recs;
  auto add = [&](uint16_t AP, uint16_t AE, uint16_t AL, uint16_t AId, const QByteArray& ABytes) {
    recs.push_back({AP, AE, AL, AId, uint16_t(ABytes.size()), uint16_t(strings.size())});
    strings.append(ABytes);
  };
  auto utf16 = [](const char* A) {
    QByteArray b;
    for (const char* p = A; *p; ++p) TfAdd16(b, uint8_t(*p));
    return b;
  };
  add(1, 0, 0, 1, "Mac\xE9");              // first usable: fills the family
  add(3, 1, 0x0407, 1, utf16("Deutsch"));  // not English: field already filled
  add(3, 1, 0x0409, 4, utf16("Full"));
  add(2, 0, 0, 2, "ignored");              // platform 2 is skipped
  add(3, 1, 0x0409, 6, utf16("PS-Name"));
  add(3, 1, 0x0409, 2, utf16("Bold"));
  add(3, 1, 0x0409, 2, utf16("Last"));     // the last Windows English record wins
  add(3, 1, 0x0409, 1, QByteArray());       // far outside below
  QByteArray name;
  TfAdd16(name, 0);
  TfAdd16(name, uint32_t(recs.size()));
  TfAdd16(name, 6 + 12 * uint32_t(recs.size()));
  recs.back()[5] = 0xFFF0;
  recs.back()[4] = 8;
  for (const auto& r : recs)
    for (uint16_t v : r) TfAdd16(name, v);
  name.append(strings);
  f.Tables["name"] = name;
  const TpdfTrueType t(f.Build());
  EXPECT_EQ(t.Family(), QStringLiteral("Mac\u00E9"));
  EXPECT_EQ(t.Subfamily(), QStringLiteral("Last"));
  EXPECT_EQ(t.FullName(), QStringLiteral("Full"));
  EXPECT_EQ(t.PostScriptName(), QStringLiteral("PS-Name"));
}

TEST(TrueTypeMetrics, AdvancesAndGlyphData)
{
  TfFont f = FourGlyphs();
  QByteArray hmtx;
  for (int v : {600, 10, 700, 20, 1, 2, 3, 4}) TfAdd16(hmtx, uint32_t(v));  // two long metrics
  f.Tables["hmtx"] = hmtx;
  Put16(f.Tables["hhea"], 34, 2);
  const TpdfTrueType t(f.Build());
  EXPECT_EQ(t.Advance(0), 600);
  EXPECT_EQ(t.Advance(1), 700);
  EXPECT_EQ(t.Advance(3), 700);
  EXPECT_EQ(t.Advance(-1), 700);
  EXPECT_DOUBLE_EQ(t.Advance1000(0), 600);
  EXPECT_EQ(t.GlyphData(1), Padded(Square(200)));
  EXPECT_TRUE(t.GlyphData(2).isEmpty());
  EXPECT_TRUE(t.GlyphData(4).isEmpty());
  EXPECT_TRUE(t.GlyphData(-1).isEmpty());

  TfFont g = FourGlyphs();
  g.Tables.erase("hmtx");
  EXPECT_EQ(TpdfTrueType(g.Build()).Advance(1), 500);  // half the em

  // numberOfHMetrics far beyond the data: the read fails with the font error.
  TfFont h = FourGlyphs();
  Put16(h.Tables["hhea"], 34, 60000);
  const TpdfTrueType th(h.Build());
  EXPECT_EQ(ErrorOf([&] { th.Advance(59999); }), kRead);

  // loca pointing past the data gives an empty glyph.
  TfFont l = FourGlyphs();
  Put32(l.Tables["loca"], 4 * 4, 0x00FFFFF0);
  EXPECT_TRUE(TpdfTrueType(l.Build()).GlyphData(3).isEmpty());
}

// ---------------------------------------------------------------------------------------------
// post names and GlyphToUnicode

TEST(TrueTypePost, NamesOfVersion2)
{
  TfFont f = TfFont::Basic({Square(1), Square(2), Square(3), Square(4), Square(5), Square(6)});
  // glyph 4 uses a missing custom name; glyph 5 repeats "A"; the last name is cut by the data end.
  QByteArray post = TfPost2({0, 36, 258, 261, 262, 36}, {"custom", "Euro", "x"});
  post.append(char(10)).append("abc");
  ASSERT_EQ(post.size() % 4, 0);
  f.Tables["post"] = post;  // the last table: nothing follows it
  const TpdfTrueType t(f.Build());
  EXPECT_EQ(t.GlyphByName(QStringLiteral("A")), 1);
  EXPECT_EQ(t.GlyphByName(QStringLiteral("custom")), 2);
  EXPECT_EQ(t.GlyphByName(QStringLiteral(".notdef")), 0);
  EXPECT_EQ(t.GlyphByName(QStringLiteral("abc")), 3);
  EXPECT_EQ(t.GlyphByName(QStringLiteral("x")), 0);
  EXPECT_EQ(t.GlyphByName(QStringLiteral("Euro")), 0);
  EXPECT_EQ(t.GlyphByName(QStringLiteral("\u20AC")), 0);
}

TEST(TrueTypePost, Version1UsesMacintoshNames)
{
  std::vector<QByteArray> glyphs(40, Square(1));
  TfFont f = TfFont::Basic(glyphs);
  QByteArray post(32, '\0');
  Put32(post, 0, 0x00010000);
  f.Tables["post"] = post;
  const TpdfTrueType t(f.Build());
  EXPECT_EQ(t.GlyphByName(QStringLiteral("A")), 36);
  EXPECT_EQ(t.GlyphByName(QStringLiteral("space")), 3);
  EXPECT_EQ(t.GlyphByName(QStringLiteral("Z")), 0);  // glyph 61 is beyond the font
}

TEST(TrueTypePost, GlyphToUnicodeFromCmapAndNames)
{
  TfFont f = TfFont::Basic({Square(1), Square(2), Square(3), Square(4)});
  f.Tables["post"] = TfPost2({0, 36, 258, 259}, {"Euro", "f_f"});
  f.Tables["cmap"] = TfCmap({{3, 1, TfCmap4({{0x41, 0x41, 1 - 0x41}, {0x61, 0x61, 1 - 0x61}})}});
  const TpdfTrueType t(f.Build());
  const TpdfGlyphToCode m = t.GlyphToUnicode();
  EXPECT_EQ(m.size(), 2u);
  EXPECT_EQ(m.at(1), 0x41u);    // the smaller of the two codes of glyph 1
  EXPECT_EQ(m.at(2), 0x20ACu);  // from the post name
  EXPECT_FALSE(m.count(3));     // two code points

  TfFont s = TfFont::Basic({Square(1), Square(2)});
  s.Tables["post"] = TfPost2({0, 36}, {});
  s.Tables["cmap"] = TfCmap({{3, 0, TfCmap4({{0xF042, 0xF042, 1 - 0xF042}})}});
  const TpdfTrueType ts(s.Build());
  EXPECT_TRUE(ts.SymbolCmap());
  EXPECT_EQ(ts.GlyphIndex(0x42), 1);
  EXPECT_EQ(ts.GlyphToUnicode().at(1), 0x41u);  // the symbol cmap is not used: the name "A" is
}

// ---------------------------------------------------------------------------------------------
// Subsets of built fonts

// Checks the file structure of a subset with the tests' own checksum code.
void ExpectValidSfnt(const QByteArray& AData)
{
  ASSERT_GE(AData.size(), 12);
  EXPECT_EQ(AData.size() % 4, 0);
  EXPECT_EQ(TfChecksum(AData), 0xB1B0AFBAu);
  const int n = TfGet16(AData, 4);
  for (int i = 0; i < n; ++i) {
    const qsizetype rec = 12 + 16 * i;
    const QByteArray tag = AData.mid(rec, 4);
    QByteArray table = AData.mid(TfGet32(AData, rec + 8), TfGet32(AData, rec + 12));
    if (tag == "head") Put32(table, 8, 0);
    EXPECT_EQ(TfGet32(AData, rec + 4), TfChecksum(table)) << tag.constData();
    if (i > 0) {
      EXPECT_LT(AData.mid(rec - 16, 4), tag);
    }
  }
}

TEST(TrueTypeSubset, EmptyListKeepsGlyphZero)
{
  const TpdfTrueType t(FourGlyphs().Build());
  const QByteArray s = t.Subset({});
  ExpectValidSfnt(s);
  const TpdfTrueType r(s);
  EXPECT_EQ(r.NumGlyphs(), 4);
  EXPECT_EQ(r.GlyphData(0), Padded(Square(100)));
  EXPECT_TRUE(r.GlyphData(1).isEmpty());
  EXPECT_TRUE(r.GlyphData(3).isEmpty());
  EXPECT_EQ(r.TableData(QStringLiteral("loca")).size(), 2 * 5);
  EXPECT_FALSE(r.HasTable(QStringLiteral("cmap")));
}

TEST(TrueTypeSubset, CompositesPullInNestedComponents)
{
  TfFont f = TfFont::Basic({Square(1), Square(2), Square(3), TfCompositeGlyph({{1}, {2, 10, 0}}),
                            TfCompositeGlyph({{3, 5, 5}}), Square(6), TfCompositeGlyph({{5}})});
  const TpdfTrueType t(f.Build());
  const TpdfTrueType r(t.Subset({4, 4, 999}));
  for (int g = 0; g < 7; ++g) EXPECT_EQ(r.GlyphData(g).isEmpty(), g == 5 || g == 6) << g;
  EXPECT_EQ(r.GlyphData(4), t.GlyphData(4));
}

TEST(TrueTypeSubset, LocaFormatFollowsGlyfSize)
{
  struct {
    int GlyfSize;
    int LocaEntrySize;
  } rows[] = {{131068, 2}, {131072, 4}};
  for (const auto& row : rows) {
    QByteArray blob(row.GlyfSize, '\0');  // zero contours: no components to walk
    const TpdfTrueType t(TfFont::Basic({blob, Square(1)}).Build());
    const QByteArray s = t.Subset({});
    const TpdfTrueType r(s);
    EXPECT_EQ(r.TableData(QStringLiteral("glyf")).size(), row.GlyfSize);
    EXPECT_EQ(r.TableData(QStringLiteral("loca")).size(), 3 * row.LocaEntrySize);
    EXPECT_EQ(uint8_t(r.TableData(QStringLiteral("head"))[51]), row.LocaEntrySize == 4 ? 1 : 0);
    EXPECT_EQ(r.GlyphData(0).size(), row.GlyfSize);
    ExpectValidSfnt(s);
  }
}

TEST(TrueTypeSubset, TablesLayoutAndReplacements)
{
  TfFont f = FourGlyphs();
  for (const char* tag : {"cvt ", "fpgm", "prep"}) f.Tables[tag] = QByteArray(tag) + QByteArray(6, 'x');
  f.Tables["OS/2"] = Os2(2, 400, 0, 500, 700);
  f.Tables["name"] = QByteArray("\0\0\0\0\0\6", 6);  // no records
  f.Tables["post"] = TfPost2({0, 36, 36, 36}, {});
  f.Tables["kern"] = QByteArray(8, 'k');  // dropped
  const TpdfTrueType t(f.Build());

  const QByteArray s = t.Subset({1});
  ExpectValidSfnt(s);
  EXPECT_EQ(TfGet32(s, 0), 0x00010000u);
  EXPECT_EQ(TfGet16(s, 4), 12);
  EXPECT_EQ(TfGet16(s, 6), 128);
  EXPECT_EQ(TfGet16(s, 8), 3);
  EXPECT_EQ(TfGet16(s, 10), 64);
  QByteArrayList tags;
  for (int i = 0; i < 12; ++i) tags << s.mid(12 + 16 * i, 4);
  EXPECT_EQ(tags.join(','), QByteArray("OS/2,cvt ,fpgm,glyf,head,hhea,hmtx,loca,maxp,name,post,prep"));
  EXPECT_EQ(TfGet32(s, 12 + 8), uint32_t(12 + 16 * 12));

  const TpdfTrueType r(s);
  const QByteArray post = r.TableData(QStringLiteral("post"));
  EXPECT_EQ(post.size(), 32);
  EXPECT_EQ(TfGet32(post, 0), 0x00030000u);
  EXPECT_EQ(r.TableData(QStringLiteral("hmtx")), t.TableData(QStringLiteral("hmtx")));
  EXPECT_EQ(r.TableData(QStringLiteral("fpgm")), t.TableData(QStringLiteral("fpgm")));
  QByteArray head = r.TableData(QStringLiteral("head")), srcHead = t.TableData(QStringLiteral("head"));
  Put32(head, 8, 0);
  EXPECT_EQ(head.left(50), srcHead.left(50));
  EXPECT_FALSE(r.HasTable(QStringLiteral("kern")));

  // A cmap and new advances of the caller's own.
  const QByteArray cmap = TfCmap({{3, 1, TfCmap4({{0x41, 0x41, 1 - 0x41}})}});
  const QByteArray s2 = t.Subset({1}, cmap, {600, -5});
  ExpectValidSfnt(s2);
  const TpdfTrueType r2(s2);
  EXPECT_EQ(r2.TableData(QStringLiteral("cmap")), cmap);
  EXPECT_EQ(r2.GlyphIndex('A'), 1);
  EXPECT_EQ(TfGet16(s2, 4), 13);
  const QByteArray hmtx = r2.TableData(QStringLiteral("hmtx"));
  ASSERT_EQ(hmtx.size(), 16);
  EXPECT_EQ(TfGet16(hmtx, 0), 600);  // new advance
  EXPECT_EQ(TfGet16(hmtx, 4), 500);  // negative entry: the source advance
  EXPECT_EQ(TfGet16(hmtx, 6), 1);    // bearings copied
  EXPECT_EQ(TfGet16(hmtx, 12), 500);  // beyond the array: the source advance
  EXPECT_EQ(TfGet16(r2.TableData(QStringLiteral("hhea")), 34), 4);
}

TEST(TrueTypeSubset, RefusedOrLimited)
{
  TfFont cff = FourGlyphs();
  cff.Tables["CFF "] = QByteArray(16, '\1');
  const TpdfTrueType tc(cff.Build());
  EXPECT_TRUE(tc.IsCFF());
  EXPECT_EQ(ErrorOf([&] { (void)tc.Subset({1}); }), kCffSubset);

  // 1500 of 3000 glyphs name one 64 KiB block: far more glyph bytes than the file holds.
  TfFont f = TfFont::Basic({QByteArray(65536, '\0')});
  QByteArray loca;
  for (int g = 0; g <= 3000; ++g) TfAdd32(loca, g % 2 ? 65536 : 0);
  f.Tables["loca"] = loca;
  Put16(f.Tables["maxp"], 4, 3000);
  std::vector<uint16_t> all(3000);
  for (int g = 0; g < 3000; ++g) all[size_t(g)] = uint16_t(g);
  const TpdfTrueType t(f.Build());
  EXPECT_EQ(t.GlyphData(2998).size(), 65536);
  EXPECT_EQ(t.GlyphData(2999).size(), 0);  // start above end
  EXPECT_EQ(ErrorOf([&] { (void)t.Subset(all); }), kLimit);
}

// ---------------------------------------------------------------------------------------------
// Installed fonts against fontTools

const char* kDumpScript = R"PY(
import sys, json
from fontTools.ttLib import TTFont
f = TTFont(sys.argv[1], fontNumber=int(sys.argv[2]))
order = f.getGlyphOrder()
gid = {n: i for i, n in enumerate(order)}
out = {"upem": f["head"].unitsPerEm, "glyphs": f["maxp"].numGlyphs,
       "asc": f["hhea"].ascent, "desc": f["hhea"].descent, "gap": f["hhea"].lineGap,
       "adv": [f["hmtx"][n][0] for n in order]}
name = f["name"]
for key, nid in (("family", 1), ("sub", 2), ("full", 4), ("ps", 6)):
    r = name.getName(nid, 3, 1, 0x409)
    out[key] = r.toUnicode() if r else ""
out["postNames"] = f["post"].formatType == 2
out["order"] = order
out["best"] = {str(c): gid[n] for c, n in f.getBestCmap().items()}
out["subtables"] = [{"p": t.platformID, "e": t.platEncID,
                     "map": {str(c): gid[n] for c, n in t.cmap.items()}} for t in f["cmap"].tables]
print(json.dumps(out))
)PY";

const char* kCheckScript = R"PY(
import sys
from fontTools.ttLib import TTFont
p = sys.argv[1]
f = TTFont(p, checkChecksums=2)
for tag in f.reader.keys():
    f.reader[tag]
for tag in f.keys():
    if tag != "GlyphOrder":
        f[tag]
if "glyf" in f:
    for n in f.getGlyphOrder():
        f["glyf"][n]
data = open(p, "rb").read()
s = sum(int.from_bytes(data[i:i + 4], "big") for i in range(0, len(data), 4)) & 0xFFFFFFFF
assert s == 0xB1B0AFBA, hex(s)
print(f["maxp"].numGlyphs)
)PY";

struct TRealFontCase {
  const char* Name;
  QString Path;  // empty: the test collection
  int Index;
};

class TrueTypeRealFont : public testing::TestWithParam<TRealFontCase> {
public:
  static void SetUpTestSuite()
  {
    if (!TfHaveModule("fontTools")) return;
    FDir = FvTestTempDir();
    FCollection = TfMakeCollection(FDir, QStringLiteral("pair.ttc"),
                                   {kTfDejaVu + QStringLiteral("DejaVuSansMono.ttf"),
                                    kTfLiberation + QStringLiteral("LiberationSerif-Italic.ttf")});
  }
  static void TearDownTestSuite()
  {
    if (!FDir.isEmpty()) QDir(FDir).removeRecursively();
  }

protected:
  QString Path() const { return GetParam().Path.isEmpty() ? FCollection : GetParam().Path; }
  static inline QString FDir, FCollection;
};

TEST_P(TrueTypeRealFont, ReadsLikeFontTools)
{
  if (!TfHaveModule("fontTools")) FV_TEST_MISSING("fontTools missing");
  ASSERT_FALSE(Path().isEmpty());
  const TFvToolResult dump = TfPython(kDumpScript, {Path(), QString::number(GetParam().Index)});
  ASSERT_EQ(dump.ExitCode, 0) << dump.Stderr.constData();
  const QJsonObject ref = QJsonDocument::fromJson(dump.Stdout).object();

  const std::unique_ptr<TpdfTrueType> t = TpdfTrueType::LoadFromFile(Path(), GetParam().Index);
  EXPECT_EQ(t->UnitsPerEm(), ref["upem"].toInt());
  EXPECT_EQ(t->NumGlyphs(), ref["glyphs"].toInt());
  EXPECT_EQ(t->Ascender(), ref["asc"].toInt());
  EXPECT_EQ(t->Descender(), ref["desc"].toInt());
  EXPECT_EQ(t->LineGap(), ref["gap"].toInt());
  EXPECT_EQ(t->Family(), ref["family"].toString());
  EXPECT_EQ(t->Subfamily(), ref["sub"].toString());
  EXPECT_EQ(t->FullName(), ref["full"].toString());
  EXPECT_EQ(t->PostScriptName(), ref["ps"].toString());

  const QJsonArray adv = ref["adv"].toArray();
  for (int g = 0; g < adv.size(); ++g) ASSERT_EQ(t->Advance(g), adv[g].toInt()) << g;

  const QJsonObject best = ref["best"].toObject();
  for (auto it = best.begin(); it != best.end(); ++it)
    ASSERT_EQ(t->GlyphIndex(it.key().toUInt()), it.value().toInt()) << it.key().toStdString();
  for (const QJsonValue& v : ref["subtables"].toArray()) {
    const QJsonObject sub = v.toObject();
    const int p = sub["p"].toInt(), e = sub["e"].toInt();
    const QJsonObject map = sub["map"].toObject();
    for (auto it = map.begin(); it != map.end(); ++it) {
      uint16_t g = 0;
      const bool found = t->CmapLookup(p, e, int(it.key().toUInt()), g);
      if (it.value().toInt() != 0) {
        ASSERT_TRUE(found && g == it.value().toInt()) << p << "/" << e << " " << it.key().toStdString();
      }
    }
    // Codes fontTools does not map are not found (or found with glyph 0).
    for (int code = 0; code < 0x10000; ++code) {
      if (map.contains(QString::number(code))) continue;
      uint16_t g = 0;
      t->CmapLookup(p, e, code, g);
      ASSERT_EQ(g, 0) << p << "/" << e << " " << code;
    }
  }
  if (ref["postNames"].toBool()) {
    const QJsonArray order = ref["order"].toArray();
    for (int g = 1; g < order.size(); ++g) {
      const QString n = order[g].toString();
      if (!n.contains(QLatin1Char('#'))) {
        ASSERT_EQ(t->GlyphByName(n), g) << n.toStdString();
      }
    }
  }
  const TpdfGlyphToCode u = t->GlyphToUnicode();
  EXPECT_EQ(u.at(t->GlyphIndex('A')), uint32_t('A'));
  EXPECT_EQ(u.at(t->GlyphIndex(0x00E9)), 0x00E9u);
}

TEST_P(TrueTypeRealFont, SubsetPassesFontToolsAndTtx)
{
  if (!TfHaveModule("fontTools")) FV_TEST_MISSING("fontTools missing");
  ASSERT_FALSE(Path().isEmpty());
  const std::unique_ptr<TpdfTrueType> t = TpdfTrueType::LoadFromFile(Path(), GetParam().Index);
  std::vector<uint16_t> glyphs;
  for (QChar c : QStringLiteral("Hamburg Straße ÄÖÜ é € ǻ 0123"))
    if (t->GlyphIndex(c.unicode())) glyphs.push_back(t->GlyphIndex(c.unicode()));
  for (int g = 5; g < t->NumGlyphs(); g += 97) glyphs.push_back(uint16_t(g));
  const QByteArray s = t->Subset(glyphs);
  ExpectValidSfnt(s);
  EXPECT_LT(s.size(), t->FaceData().size());

  const QString dir = FvTestTempDir();
  const QString file = dir + QStringLiteral("/subset.ttf");
  ASSERT_TRUE(FvTestWriteFile(file, s));
  const TFvToolResult check = TfPython(kCheckScript, {file});
  EXPECT_EQ(check.ExitCode, 0) << check.Stderr.constData();
  EXPECT_EQ(check.Stdout.trimmed().toInt(), t->NumGlyphs());
  if (FvTestHaveTool(QStringLiteral("ttx"))) {
    const TFvToolResult ttx = FvTestRunTool(QStringLiteral("ttx"), {QStringLiteral("-l"), file});
    EXPECT_EQ(ttx.ExitCode, 0) << ttx.Stderr.constData();
    EXPECT_TRUE(ttx.Stdout.contains("glyf")) << ttx.Stdout.constData();
  }
  QDir(dir).removeRecursively();

  // Every kept glyph is unchanged, every other one empty; composites keep their components.
  const TpdfTrueType r(s);
  std::vector<bool> asked(size_t(t->NumGlyphs()), false);
  for (uint16_t g : glyphs) asked[g] = true;
  asked[0] = true;
  int kept = 0;
  for (int g = 0; g < t->NumGlyphs(); ++g) {
    const QByteArray d = r.GlyphData(g);
    // Kept glyphs (asked for, or components) are unchanged.
    if (asked[size_t(g)] || !d.isEmpty()) {
      ASSERT_EQ(d, t->GlyphData(g)) << g;
    }
    kept += d.isEmpty() ? 0 : 1;
  }
  EXPECT_GT(kept, int(glyphs.size()) / 2);
  const QByteArray aring = r.GlyphData(t->GlyphIndex(0x01FB));
  if (!aring.isEmpty() && int16_t(TfGet16(aring, 0)) < 0) {
    const uint16_t component = TfGet16(aring, 12);
    EXPECT_FALSE(r.GlyphData(component).isEmpty());
  }
}

const TRealFontCase kRealFonts[] = {
    {"DejaVuSans", kTfDejaVu + QStringLiteral("DejaVuSans.ttf"), 0},
    {"DejaVuSerifBold", kTfDejaVu + QStringLiteral("DejaVuSerif-Bold.ttf"), 0},
    {"LiberationSans", kTfLiberation + QStringLiteral("LiberationSans-Regular.ttf"), 0},
    {"LiberationMonoBold", kTfLiberation + QStringLiteral("LiberationMono-Bold.ttf"), 0},
    {"CollectionFirst", QString(), 0},
    {"CollectionSecond", QString(), 1},
};

INSTANTIATE_TEST_SUITE_P(Text, TrueTypeRealFont, testing::ValuesIn(kRealFonts),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(TrueTypeRealFont, CffCollectionFaceIsExtracted)
{
  if (!TfHaveModule("fontTools")) FV_TEST_MISSING("fontTools missing");
  const QString urw = QStringLiteral("/usr/share/fonts/opentype/urw-base35/");
  const QString dir = FvTestTempDir();
  const QString ttc = TfMakeCollection(dir, QStringLiteral("cff.ttc"),
                                       {urw + QStringLiteral("NimbusSans-Regular.otf"), urw + QStringLiteral("C059-Roman.otf")});
  ASSERT_FALSE(ttc.isEmpty());
  const std::unique_ptr<TpdfTrueType> t = TpdfTrueType::LoadFromFile(ttc, 1);
  EXPECT_TRUE(t->IsCFF());
  EXPECT_EQ(ErrorOf([&] { (void)t->Subset({1}); }), kCffSubset);
  const QByteArray face = t->FaceData();
  EXPECT_EQ(TfGet32(face, 0), 0x4F54544Fu);  // "OTTO"
  ExpectValidSfnt(face);
  const QString file = dir + QStringLiteral("/face.otf");
  ASSERT_TRUE(FvTestWriteFile(file, face));
  const TFvToolResult check = TfPython(kCheckScript, {file});
  EXPECT_EQ(check.ExitCode, 0) << check.Stderr.constData();
  const TpdfTrueType r(face);
  EXPECT_EQ(r.PostScriptName(), t->PostScriptName());
  EXPECT_EQ(r.TableData(QStringLiteral("CFF ")), t->TableData(QStringLiteral("CFF ")));
  EXPECT_LT(face.size(), FvTestReadFile(ttc).size());
  QDir(dir).removeRecursively();
}

// ---------------------------------------------------------------------------------------------
// Crafted fonts and kept fuzz inputs replay through the fuzz harness without failure.

TEST(TrueTypeFuzz, ReplaysCraftedAndKeptInputs)
{
  const QString replay = QStringLiteral(FV_BINARY_DIR) + QStringLiteral("/pdf/text/fv_fuzz_pdf_sfnt_replay");
  ASSERT_TRUE(QFile::exists(replay)) << replay.toStdString();
  const QString dir = FvTestTempDir();
  QStringList files;
  auto keep = [&](const char* AName, const QByteArray& AData) {
    files << dir + QLatin1Char('/') + QLatin1String(AName);
    ASSERT_TRUE(FvTestWriteFile(files.back(), AData));
  };
  TfFont bomb = TfFont::Basic({Square(10), TfCompositeGlyph(std::vector<TfComponent>(30, TfComponent{1}))});
  keep("composite-bomb.ttf", bomb.Build());
  TfFont cmap = FourGlyphs();
  cmap.Tables["cmap"] = TfCmap({{3, 1, TfCmap4({{0x41, 0x41, 1 - 0x41}})},
                                {0, 3, TfCmap4(std::vector<std::tuple<int, int, int>>(40, {0, 0xFFFE, 1}))}});
  keep("cmap-overlap.ttf", cmap.Build());
  TfFont shortHead = FourGlyphs();
  shortHead.Tables["head"].truncate(20);
  shortHead.Tables["zzzz"] = QByteArray(64, '\0');  // the fields past the cut head read these bytes
  keep("short-head.ttc", TfFont::Collection({shortHead, FourGlyphs()}));
  const QDir kept(QStringLiteral(FV_SOURCE_DIR "/pdf/text/tests/data/fonts"));
  for (const QString& f : kept.entryList(QDir::Files)) files << kept.filePath(f);
  const TFvToolResult r = FvTestRunTool(replay, files);
  EXPECT_EQ(r.ExitCode, 0) << r.Stderr.constData();
  EXPECT_TRUE(r.Stdout.contains(QByteArray::number(files.size()) + " input")) << r.Stdout.constData();
  QDir(dir).removeRecursively();
}

}  // namespace
