#pragma once
// Small sfnt fonts built in memory for the tests: tables from a few parameters, simple and
// composite glyphs, collections. Test-only.

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <vector>

inline void TfAdd16(QByteArray& A, uint32_t V)
{
  A.append(char(V >> 8));
  A.append(char(V));
}

inline void TfAdd32(QByteArray& A, uint32_t V)
{
  TfAdd16(A, V >> 16);
  TfAdd16(A, V & 0xFFFF);
}

inline uint32_t TfGet32(const QByteArray& A, qsizetype APos)
{
  const auto* p = reinterpret_cast<const uint8_t*>(A.constData()) + APos;
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

inline uint16_t TfGet16(const QByteArray& A, qsizetype APos)
{
  const auto* p = reinterpret_cast<const uint8_t*>(A.constData()) + APos;
  return uint16_t((p[0] << 8) | p[1]);
}

// The checksum of the tests' own: big-endian words, a partial last word padded with zeros.
inline uint32_t TfChecksum(const QByteArray& A)
{
  QByteArray d = A;
  while (d.size() % 4) d.append('\0');
  uint32_t sum = 0;
  for (qsizetype i = 0; i < d.size(); i += 4) sum += TfGet32(d, i);
  return sum;
}

struct TfPoint {
  int X, Y;
  bool On;
};

// A simple glyph with 16-bit coordinates and one flag byte per point (no repeats).
inline QByteArray TfSimpleGlyph(const std::vector<std::vector<TfPoint>>& AContours)
{
  QByteArray g;
  int xmin = 0, ymin = 0, xmax = 0, ymax = 0;
  TfAdd16(g, uint32_t(AContours.size()));
  for (int k = 0; k < 4; ++k) TfAdd16(g, 0);
  int end = -1;
  for (const auto& c : AContours) {
    end += int(c.size());
    TfAdd16(g, uint32_t(end));
  }
  TfAdd16(g, 0);  // no instructions
  for (const auto& c : AContours)
    for (const TfPoint& p : c) g.append(char(p.On ? 1 : 0));
  int last = 0;
  for (const auto& c : AContours)
    for (const TfPoint& p : c) {
      TfAdd16(g, uint32_t(uint16_t(int16_t(p.X - last))));
      last = p.X;
      xmin = std::min(xmin, p.X);
      xmax = std::max(xmax, p.X);
    }
  last = 0;
  for (const auto& c : AContours)
    for (const TfPoint& p : c) {
      TfAdd16(g, uint32_t(uint16_t(int16_t(p.Y - last))));
      last = p.Y;
      ymin = std::min(ymin, p.Y);
      ymax = std::max(ymax, p.Y);
    }
  QByteArray box;
  for (int v : {xmin, ymin, xmax, ymax}) TfAdd16(box, uint32_t(uint16_t(int16_t(v))));
  g.replace(2, 8, box);
  return g;
}

struct TfComponent {
  uint16_t Glyph;
  int Dx = 0, Dy = 0;
  bool XYValues = true;
  double Scale = 0;  // 0: no scale record
};

inline QByteArray TfCompositeGlyph(const std::vector<TfComponent>& AParts)
{
  QByteArray g;
  TfAdd16(g, 0xFFFF);
  for (int k = 0; k < 4; ++k) TfAdd16(g, 0);
  for (size_t i = 0; i < AParts.size(); ++i) {
    const TfComponent& c = AParts[i];
    uint16_t flags = 0x0001;  // word arguments
    if (c.XYValues) flags |= 0x0002;
    if (c.Scale != 0) flags |= 0x0008;
    if (i + 1 < AParts.size()) flags |= 0x0020;
    TfAdd16(g, flags);
    TfAdd16(g, c.Glyph);
    TfAdd16(g, uint32_t(uint16_t(int16_t(c.Dx))));
    TfAdd16(g, uint32_t(uint16_t(int16_t(c.Dy))));
    if (c.Scale != 0) TfAdd16(g, uint32_t(uint16_t(int16_t(c.Scale * 16384))));
  }
  return g;
}

struct TfFont {
  std::map<std::string, QByteArray> Tables;  // tag → bytes, written in tag order
  bool Cff = false;

  // head, hhea, maxp, hmtx (all advances 500) and glyf/loca (long offsets) for AGlyphs.
  static TfFont Basic(const std::vector<QByteArray>& AGlyphs, int AUnitsPerEm = 1000, int AAscender = 800)
  {
    TfFont f;
    const int n = int(AGlyphs.size());
    QByteArray head;
    TfAdd32(head, 0x00010000);
    TfAdd32(head, 0x00010000);
    TfAdd32(head, 0);  // checkSumAdjustment
    TfAdd32(head, 0x5F0F3CF5);
    TfAdd16(head, 0);
    TfAdd16(head, uint32_t(AUnitsPerEm));
    for (int k = 0; k < 16; ++k) head.append('\0');  // dates
    for (int v : {-50, -200, 1000, 900}) TfAdd16(head, uint32_t(uint16_t(int16_t(v))));
    TfAdd16(head, 0);  // macStyle
    TfAdd16(head, 8);
    TfAdd16(head, 2);
    TfAdd16(head, 1);  // long loca
    TfAdd16(head, 0);
    f.Tables["head"] = head;

    QByteArray hhea;
    TfAdd32(hhea, 0x00010000);
    TfAdd16(hhea, uint32_t(uint16_t(int16_t(AAscender))));
    TfAdd16(hhea, uint32_t(uint16_t(int16_t(-200))));
    TfAdd16(hhea, 90);
    for (int k = 0; k < 12; ++k) TfAdd16(hhea, 0);
    TfAdd16(hhea, uint32_t(n));
    f.Tables["hhea"] = hhea;

    QByteArray maxp;
    TfAdd32(maxp, 0x00010000);
    TfAdd16(maxp, uint32_t(n));
    for (int k = 0; k < 13; ++k) TfAdd16(maxp, 0);
    f.Tables["maxp"] = maxp;

    QByteArray hmtx;
    for (int g = 0; g < n; ++g) {
      TfAdd16(hmtx, 500);
      TfAdd16(hmtx, uint32_t(g));
    }
    f.Tables["hmtx"] = hmtx;
    f.SetGlyphs(AGlyphs);
    return f;
  }

  void SetGlyphs(const std::vector<QByteArray>& AGlyphs)
  {
    QByteArray glyf, loca;
    for (const QByteArray& g : AGlyphs) {
      TfAdd32(loca, uint32_t(glyf.size()));
      glyf.append(g);
      while (glyf.size() % 4) glyf.append('\0');
    }
    TfAdd32(loca, uint32_t(glyf.size()));
    Tables["glyf"] = glyf;
    Tables["loca"] = loca;
  }

  QByteArray Build() const
  {
    std::vector<std::pair<std::string, QByteArray>> list(Tables.begin(), Tables.end());
    return BuildTables(list, 0);
  }

  // The font bytes with the offset table at ABase (a collection places it later) and table
  // offsets counted from the start of the whole data.
  static QByteArray BuildTables(const std::vector<std::pair<std::string, QByteArray>>& AList, uint32_t ABase,
                                uint32_t AVersion = 0x00010000)
  {
    QByteArray out;
    TfAdd32(out, AVersion);
    TfAdd16(out, uint32_t(AList.size()));
    TfAdd16(out, 0);
    TfAdd16(out, 0);
    TfAdd16(out, 0);
    uint32_t offset = ABase + 12 + 16 * uint32_t(AList.size());
    for (const auto& [tag, data] : AList) {
      out.append(QByteArray::fromStdString(tag).leftJustified(4, ' ', true));
      TfAdd32(out, TfChecksum(data));
      TfAdd32(out, offset);
      TfAdd32(out, uint32_t(data.size()));
      offset += uint32_t((data.size() + 3) & ~3);
    }
    for (const auto& [tag, data] : AList) {
      out.append(data);
      while (out.size() % 4) out.append('\0');
    }
    return out;
  }

  // A collection of the given fonts.
  static QByteArray Collection(const std::vector<TfFont>& AFonts)
  {
    QByteArray out("ttcf");
    TfAdd32(out, 0x00010000);
    TfAdd32(out, uint32_t(AFonts.size()));
    const qsizetype dir = out.size();
    for (size_t i = 0; i < AFonts.size(); ++i) TfAdd32(out, 0);
    for (size_t i = 0; i < AFonts.size(); ++i) {
      const uint32_t base = uint32_t(out.size());
      out.replace(dir + 4 * qsizetype(i), 4, QByteArray().append(char(base >> 24)).append(char(base >> 16))
                                                  .append(char(base >> 8)).append(char(base)));
      std::vector<std::pair<std::string, QByteArray>> list(AFonts[i].Tables.begin(), AFonts[i].Tables.end());
      out.append(BuildTables(list, base));
    }
    return out;
  }
};

// A cmap table of the given (platform, encoding, subtable) records.
struct TfCmapRecord {
  int Platform, Encoding;
  QByteArray Subtable;
};

inline QByteArray TfCmap(const std::vector<TfCmapRecord>& ARecords)
{
  QByteArray out;
  TfAdd16(out, 0);
  TfAdd16(out, uint32_t(ARecords.size()));
  uint32_t offset = 4 + 8 * uint32_t(ARecords.size());
  for (const TfCmapRecord& r : ARecords) {
    TfAdd16(out, uint32_t(r.Platform));
    TfAdd16(out, uint32_t(r.Encoding));
    TfAdd32(out, offset);
    offset += uint32_t(r.Subtable.size());
  }
  for (const TfCmapRecord& r : ARecords) out.append(r.Subtable);
  return out;
}

// Format 4 of segments (start, end, delta) with idRangeOffset 0; the 0xFFFF segment is added.
inline QByteArray TfCmap4(std::vector<std::tuple<int, int, int>> ASegments, bool AFinal = true)
{
  if (AFinal) ASegments.emplace_back(0xFFFF, 0xFFFF, 1);
  QByteArray t;
  const uint32_t n = uint32_t(ASegments.size());
  TfAdd16(t, 4);
  TfAdd16(t, 16 + 8 * n);
  TfAdd16(t, 0);
  TfAdd16(t, 2 * n);
  TfAdd16(t, 0);
  TfAdd16(t, 0);
  TfAdd16(t, 0);
  for (const auto& s : ASegments) TfAdd16(t, uint32_t(std::get<1>(s)));
  TfAdd16(t, 0);
  for (const auto& s : ASegments) TfAdd16(t, uint32_t(std::get<0>(s)));
  for (const auto& s : ASegments) TfAdd16(t, uint32_t(uint16_t(std::get<2>(s))));
  for (size_t i = 0; i < ASegments.size(); ++i) TfAdd16(t, 0);
  return t;
}

// Format 12 of groups (start, end, start glyph).
inline QByteArray TfCmap12(const std::vector<std::tuple<uint32_t, uint32_t, uint32_t>>& AGroups)
{
  QByteArray t;
  TfAdd16(t, 12);
  TfAdd16(t, 0);
  TfAdd32(t, 16 + 12 * uint32_t(AGroups.size()));
  TfAdd32(t, 0);
  TfAdd32(t, uint32_t(AGroups.size()));
  for (const auto& g : AGroups) {
    TfAdd32(t, std::get<0>(g));
    TfAdd32(t, std::get<1>(g));
    TfAdd32(t, std::get<2>(g));
  }
  return t;
}

// Format 0 and 6 subtables of explicit glyph lists.
inline QByteArray TfCmap0(const std::vector<uint8_t>& AGlyphs)
{
  QByteArray t;
  TfAdd16(t, 0);
  TfAdd16(t, 262);
  TfAdd16(t, 0);
  for (int c = 0; c < 256; ++c) t.append(char(size_t(c) < AGlyphs.size() ? AGlyphs[size_t(c)] : 0));
  return t;
}

inline QByteArray TfCmap6(int AFirst, const std::vector<uint16_t>& AGlyphs)
{
  QByteArray t;
  TfAdd16(t, 6);
  TfAdd16(t, 10 + 2 * uint32_t(AGlyphs.size()));
  TfAdd16(t, 0);
  TfAdd16(t, uint32_t(AFirst));
  TfAdd16(t, uint32_t(AGlyphs.size()));
  for (uint16_t g : AGlyphs) TfAdd16(t, g);
  return t;
}

// post version 2.0 with the given name index per glyph and custom names.
inline QByteArray TfPost2(const std::vector<uint16_t>& AIndex, const std::vector<QByteArray>& ANames)
{
  QByteArray t;
  TfAdd32(t, 0x00020000);
  for (int k = 0; k < 28; ++k) t.append('\0');
  TfAdd16(t, uint32_t(AIndex.size()));
  for (uint16_t i : AIndex) TfAdd16(t, i);
  for (const QByteArray& n : ANames) {
    t.append(char(n.size()));
    t.append(n);
  }
  return t;
}

// ---------------------------------------------------------------------------------------------
// Outside oracles (fontTools, FreeType) through the system's Python.

#include "platform/testing/FvTestUtil.h"

#include <QFile>
#include <QStringList>

inline const QString kTfPython = QStringLiteral("/usr/bin/python3");
inline const QString kTfDejaVu = QStringLiteral("/usr/share/fonts/truetype/dejavu/");
inline const QString kTfLiberation = QStringLiteral("/usr/share/fonts/truetype/liberation2/");

// Runs a Python script with arguments; the result's ExitCode is -1 when Python is missing.
inline TFvToolResult TfPython(const char* AScript, const QStringList& AArgs)
{
  if (!QFile::exists(kTfPython)) return {};
  QStringList args{QStringLiteral("-c"), QString::fromUtf8(AScript)};
  args += AArgs;
  return FvTestRunTool(kTfPython, args);
}

// Whether python3 can import the module; in CI a missing one also fails the running test.
inline bool TfHaveModule(const char* AModule)
{
  if (TfPython("import importlib,sys; importlib.import_module(sys.argv[1])", {QString::fromLatin1(AModule)}).ExitCode == 0)
    return true;
  if (FvTestStrict()) ADD_FAILURE() << "python3 module " << AModule << " missing (CI=true: ./test.sh installs it)";
  return false;
}

// A TrueType collection of the given font files, written by fontTools into ADir.
inline QString TfMakeCollection(const QString& ADir, const QString& AName, const QStringList& AFonts)
{
  const QString out = ADir + QLatin1Char('/') + AName;
  const char* script =
      "import sys\n"
      "from fontTools.ttLib import TTFont\n"
      "from fontTools.ttLib.ttCollection import TTCollection\n"
      "c = TTCollection()\n"
      "c.fonts = [TTFont(p) for p in sys.argv[2:]]\n"
      "c.save(sys.argv[1])\n";
  if (TfPython(script, QStringList{out} + AFonts).ExitCode != 0) return {};
  return out;
}
