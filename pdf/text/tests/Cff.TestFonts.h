#pragma once
// CFF and Type 1 fonts built in memory for the tests and the fuzz harnesses: Type 2 and
// Type 1 charstrings from operator lists, CFF INDEXes and whole name-keyed or CID-keyed CFF
// fonts, eexec-encrypted Type 1 font files. Test-only; nothing here raises.

#include <QByteArray>

#include <cstdint>
#include <string>
#include <vector>

// ---------------------------------------------------------------------------------------------
// Charstrings: numbers and operators. An operator is written as TcOp{code} (codes of 12 x as
// 1200 + x; any code below 32 also serves to put a raw byte); integers use the shortest
// encoding, other numbers the 16.16 form (Type 2 only).

struct TcOp {
  int Code;
};

struct TcToken {
  TcToken(int V) : Value(V) {}
  TcToken(double V) : Value(V) {}
  TcToken(TcOp O) : IsOp(true), Code(O.Code) {}
  bool IsOp = false;
  double Value = 0;
  int Code = 0;
};

inline void TcAppendOp(QByteArray& A, int ACode)
{
  if (ACode >= 1200) {
    A.append(char(12));
    A.append(char(ACode - 1200));
  } else {
    A.append(char(ACode));
  }
}

inline void TcAppendInt(QByteArray& A, int32_t V, bool AType1)
{
  if (V >= -107 && V <= 107) {
    A.append(char(V + 139));
  } else if (V >= 108 && V <= 1131) {
    V -= 108;
    A.append(char((V >> 8) + 247));
    A.append(char(V & 0xFF));
  } else if (V >= -1131 && V <= -108) {
    V = -V - 108;
    A.append(char((V >> 8) + 251));
    A.append(char(V & 0xFF));
  } else if (!AType1 && V >= -32768 && V <= 32767) {
    A.append(char(28));
    A.append(char((V >> 8) & 0xFF));
    A.append(char(V & 0xFF));
  } else {
    // Type 1: a 32-bit integer; Type 2: the 16.16 form.
    const uint32_t u = AType1 ? uint32_t(V) : uint32_t(V) << 16;
    A.append(char(255));
    for (int s = 24; s >= 0; s -= 8) A.append(char((u >> s) & 0xFF));
  }
}

inline QByteArray TcCharString(const std::vector<TcToken>& ATokens, bool AType1 = false)
{
  QByteArray a;
  for (const TcToken& t : ATokens) {
    if (t.IsOp) {
      TcAppendOp(a, t.Code);
      continue;
    }
    const double v = t.Value;
    if (v == double(int32_t(v))) {
      TcAppendInt(a, int32_t(v), AType1);
    } else {
      const auto u = uint32_t(int32_t(v * 65536));
      a.append(char(255));
      for (int s = 24; s >= 0; s -= 8) a.append(char((u >> s) & 0xFF));
    }
  }
  return a;
}

// ---------------------------------------------------------------------------------------------
// CFF structures

inline QByteArray TcIndex(const std::vector<QByteArray>& AItems, int AOffSize = 0)
{
  QByteArray a;
  a.append(char(AItems.size() >> 8));
  a.append(char(AItems.size() & 0xFF));
  if (AItems.empty()) return a;
  uint32_t total = 1;
  for (const QByteArray& i : AItems) total += uint32_t(i.size());
  int offSize = AOffSize;
  if (offSize == 0) offSize = total < 0x100 ? 1 : total < 0x10000 ? 2 : total < 0x1000000 ? 3 : 4;
  a.append(char(offSize));
  uint32_t off = 1;
  auto put = [&](uint32_t V) {
    for (int k = offSize - 1; k >= 0; --k) a.append(char((V >> (8 * k)) & 0xFF));
  };
  put(off);
  for (const QByteArray& i : AItems) put(off += uint32_t(i.size()));
  for (const QByteArray& i : AItems) a.append(i);
  return a;
}

// A DICT integer in the fixed five-byte form, so that offsets can be filled in later.
inline QByteArray TcDictInt(int32_t V)
{
  QByteArray a(1, char(29));
  for (int s = 24; s >= 0; s -= 8) a.append(char((uint32_t(V) >> s) & 0xFF));
  return a;
}

inline QByteArray TcDictOp(int ACode)
{
  QByteArray a;
  TcAppendOp(a, ACode);
  return a;
}

// A DICT real number from its text (digits, ".", "E", "E-", "-").
inline QByteArray TcDictReal(const std::string& AText)
{
  std::vector<int> nibbles;
  for (size_t i = 0; i < AText.size(); ++i) {
    const char c = AText[i];
    if (c >= '0' && c <= '9') nibbles.push_back(c - '0');
    else if (c == '.') nibbles.push_back(10);
    else if (c == '-') nibbles.push_back(14);
    else if (c == 'E' && i + 1 < AText.size() && AText[i + 1] == '-') nibbles.push_back(12), ++i;
    else if (c == 'E') nibbles.push_back(11);
  }
  nibbles.push_back(15);
  if (nibbles.size() % 2) nibbles.push_back(15);
  QByteArray a(1, char(30));
  for (size_t i = 0; i < nibbles.size(); i += 2) a.append(char((nibbles[i] << 4) | nibbles[i + 1]));
  return a;
}

struct TcFontDict {
  std::vector<QByteArray> Subrs;
  int DefaultWidth = 0;
  int NominalWidth = 0;
  QByteArray PrivateExtra;  // raw DICT bytes after the generated entries (a later key wins)
};

// A CFF font with one font. Raw tables (charset, encoding, FDSelect) are written as given;
// the predefined charsets and encodings are chosen by their offsets 0..2.
struct TcCff {
  std::vector<QByteArray> CharStrings;
  std::vector<QByteArray> GSubrs;
  std::vector<QByteArray> Strings;  // SIDs 391 onwards
  int CharsetOffset = 0;            // 0..2, used when CharsetData is empty
  QByteArray CharsetData;
  int EncodingOffset = 0;  // 0 or 1, used when EncodingData is empty
  QByteArray EncodingData;
  QByteArray TopExtra;  // raw Top DICT bytes after the generated entries (a later key wins)
  std::vector<TcFontDict> FontDicts{TcFontDict{}};  // name-keyed: the first one
  bool Cid = false;
  QByteArray FDSelectData;  // CID-keyed; empty: no FDSelect entry

  QByteArray Build() const
  {
    // Two passes: every offset is a fixed-size DICT integer, so the sizes of the first pass
    // hold in the second.
    QByteArray result;
    std::vector<int32_t> at(8, 0);
    for (int pass = 0; pass < 2; ++pass) {
      QByteArray top;
      if (Cid) top += TcDictInt(391) + TcDictInt(392) + TcDictInt(0) + TcDictOp(1230);  // ROS
      top += TcDictInt(CharsetData.isEmpty() ? CharsetOffset : at[0]) + TcDictOp(15);
      if (!Cid) top += TcDictInt(EncodingData.isEmpty() ? EncodingOffset : at[1]) + TcDictOp(16);
      top += TcDictInt(at[2]) + TcDictOp(17);
      if (Cid) {
        top += TcDictInt(at[3]) + TcDictOp(1236);
        if (!FDSelectData.isEmpty()) top += TcDictInt(at[4]) + TcDictOp(1237);
      }
      std::vector<QByteArray> privates;
      int32_t privPos = 0;
      for (const TcFontDict& fd : FontDicts) {
        QByteArray p = TcDictInt(fd.DefaultWidth) + TcDictOp(20) + TcDictInt(fd.NominalWidth) + TcDictOp(21) + fd.PrivateExtra;
        if (!fd.Subrs.empty()) p += TcDictInt(int32_t(p.size() + 6)) + TcDictOp(19);
        privates.push_back(p);
      }
      std::vector<QByteArray> fdDicts;
      privPos = at[5];
      for (size_t i = 0; i < FontDicts.size(); ++i) {
        const int32_t size = int32_t(privates[i].size());
        fdDicts.push_back(TcDictInt(size) + TcDictInt(privPos) + TcDictOp(18));
        privPos += size + int32_t(TcIndex(FontDicts[i].Subrs).size());
      }
      if (!Cid && !fdDicts.empty()) top += fdDicts[0];
      top += TopExtra;

      QByteArray d("\x01\x00\x04\x04", 4);
      d += TcIndex({QByteArray("Test")});
      d += TcIndex({top});
      std::vector<QByteArray> strings = Strings;
      if (Cid && strings.size() < 2) strings.resize(2, QByteArray("Adobe"));
      d += TcIndex(strings);
      d += TcIndex(GSubrs);
      at[2] = int32_t(d.size());
      d += TcIndex(CharStrings);
      at[0] = int32_t(d.size());
      d += CharsetData;
      at[1] = int32_t(d.size());
      d += EncodingData;
      at[4] = int32_t(d.size());
      d += FDSelectData;
      at[3] = int32_t(d.size());
      if (Cid) d += TcIndex(fdDicts);
      at[5] = int32_t(d.size());
      for (size_t i = 0; i < FontDicts.size(); ++i) {
        d += privates[i];
        d += TcIndex(FontDicts[i].Subrs);
      }
      result = d;
    }
    return result;
  }
};

// ---------------------------------------------------------------------------------------------
// Type 1 font files

inline QByteArray TcEncrypt(const QByteArray& APlain, uint16_t AKey, int ALead)
{
  QByteArray in = QByteArray(ALead, 'x') + APlain;
  QByteArray out;
  uint16_t r = AKey;
  for (const char ch : in) {
    const uint8_t c = uint8_t(uint8_t(ch) ^ (r >> 8));
    out.append(char(c));
    r = uint16_t((c + r) * 52845u + 22719u);
  }
  return out;
}

struct TcType1 {
  QByteArray Clear = "%!PS-AdobeFont-1.0: Test 001\n12 dict begin\n/FontName /Test def\n/FontType 1 def\n"
                     "/PaintType 0 def\n/FontMatrix [0.001 0 0 0.001 0 0] readonly def\n"
                     "/FontBBox {0 0 1000 1000} readonly def\n/Encoding StandardEncoding def\ncurrentfile eexec\n";
  QByteArray PrivateExtra;  // raw text before /Subrs
  std::vector<QByteArray> Subrs;
  std::vector<std::pair<QByteArray, QByteArray>> Glyphs;  // name, plain charstring
  int LenIV = 4;

  // The decrypted part as text.
  QByteArray Private() const
  {
    QByteArray p = "dup /Private 8 dict dup begin\n/RD{string currentfile exch readstring pop}executeonly def\n"
                   "/ND{noaccess def}executeonly def\n/NP{noaccess put}executeonly def\n/password 5839 def\n"
                   "/MinFeature{16 16} def\n/BlueValues [] def\n" +
                   PrivateExtra;
    if (LenIV != 4) p += "/lenIV " + QByteArray::number(LenIV) + " def\n";
    // lenIV −1: the charstrings stand unencrypted.
    auto cs = [&](const QByteArray& A) { return LenIV < 0 ? A : TcEncrypt(A, 4330, LenIV); };
    p += "/Subrs " + QByteArray::number(qsizetype(Subrs.size())) + " array\n";
    for (size_t i = 0; i < Subrs.size(); ++i) {
      const QByteArray e = cs(Subrs[i]);
      p += "dup " + QByteArray::number(qsizetype(i)) + " " + QByteArray::number(e.size()) + " RD " + e + " NP\n";
    }
    p += "ND\n2 index /CharStrings " + QByteArray::number(qsizetype(Glyphs.size())) + " dict dup begin\n";
    for (const auto& [name, plain] : Glyphs) {
      const QByteArray e = cs(plain);
      p += "/" + name + " " + QByteArray::number(e.size()) + " RD " + e + " ND\n";
    }
    p += "end\nend\nreadonly put\nnoaccess put\ndup /FontName get exch definefont pop\nmark currentfile closefile\n";
    return p;
  }

  // The whole file with a binary eexec part and the usual trailer.
  QByteArray Build() const
  {
    QByteArray trailer;
    for (int i = 0; i < 8; ++i) trailer += QByteArray(64, '0') + "\n";
    return Clear + TcEncrypt(Private(), 55665, 4) + "\n" + trailer + "cleartomark\n";
  }
};
