/*
 * Turns downloaded font bytes into fonts Qt can draw with, each visible only under a generated
 * family name tied to one document. Registration unpacks a WOFF container, rewrites the name
 * table, reads the character map and hands the result to Qt; only then is the font entered in the
 * registry tables. Style code later swaps a document's CSS families for the generated names, and
 * text code asks the stored character map whether a face has the glyphs. The registry lock guards
 * the tables and a second lock guards Qt's application fonts. The two are never held together, so
 * fonts to remove are collected under the first and removed after it.
 */
#include "html/kernel/FvHtml.Kernel.WebFonts.h"

#include "html/kernel/FvHtml.Kernel.Fonts.h"
#include "html/kernel/FvHtml.Kernel.TextClasses.h"
#include "platform/fonts/FvFonts.SystemFonts.h"

#include <QCryptographicHash>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHash>
#include <QStringList>

#include <woff2/decode.h>
#include <woff2/output.h>
#include <zlib.h>

#include <sys/random.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

// Reads big-endian, and through uint8_t because a plain char may be signed: bytes 01 F4 give 500.
// The readers and writers here check no bounds; the caller has to.
uint16_t Get16(const char* P) { return uint16_t((uint8_t(P[0]) << 8) | uint8_t(P[1])); }
uint32_t Get32(const char* P)
{
  return (uint32_t(uint8_t(P[0])) << 24) | (uint32_t(uint8_t(P[1])) << 16) | (uint32_t(uint8_t(P[2])) << 8) |
         uint32_t(uint8_t(P[3]));
}
void Put16(char* P, uint32_t V)
{
  P[0] = char((V >> 8) & 0xFF);
  P[1] = char(V & 0xFF);
}
void Put32(char* P, uint32_t V)
{
  Put16(P, V >> 16);
  Put16(P + 2, V & 0xFFFF);
}
void Append16(QByteArray& B, uint32_t V)
{
  B.append(char((V >> 8) & 0xFF));
  B.append(char(V & 0xFF));
}

// Sums the table as big-endian 32-bit words, wrapping at 2^32, with a short tail filled up with
// zeros. The five bytes 00 00 00 01 80 give 1 + 0x80000000 = 0x80000001.
uint32_t TableChecksum(const char* P, qsizetype N)
{
  uint32_t Sum = 0;
  qsizetype I = 0;
  for (; I + 4 <= N; I += 4) Sum += Get32(P + I);
  if (I < N) {
    char Tail[4] = {0, 0, 0, 0};
    std::memcpy(Tail, P + I, size_t(N - I));
    Sum += Get32(Tail);
  }
  return Sum;
}

// searchRange, entrySelector and rangeShift of an sfnt directory of N tables.
void PutDirectoryHeader(char* P, uint32_t AFlavor, uint32_t N)
{
  // Power ends as the largest power of two not above N. For 12 tables it is 8 and Log is 3, so the
  // fields become 128, 3 and 192 - 128 = 64.
  uint32_t Power = 1, Log = 0;
  while (Power * 2 <= N) {
    Power *= 2;
    ++Log;
  }
  Put32(P, AFlavor);
  Put16(P + 4, N);
  Put16(P + 6, Power * 16);
  Put16(P + 8, Log);
  Put16(P + 10, N * 16 - Power * 16);
}

// Rounds up to the next multiple of four, at which each table starts: 13 becomes 16, and 16 stays
// 16.
qsizetype Pad4(qsizetype N) { return (N + 3) & ~qsizetype(3); }

// Rebuilds the plain font in two passes: the first checks every entry and adds up the size before
// anything is allocated, the second unpacks. AFont is assigned only on success.
bool UnpackWoff1(const QByteArray& AData, QByteArray& AFont)
{
  const char* D = AData.constData();
  const qsizetype Size = AData.size();
  if (Size < 44) return false;
  const uint32_t Flavor = Get32(D + 4);
  const uint32_t NumTables = Get16(D + 12);
  // The header takes 44 bytes and each directory entry 20; the field at 14 is reserved and must be
  // zero. Past this check the entry reads below stay inside the data.
  if (NumTables == 0 || Get16(D + 14) != 0 || 44 + qsizetype(NumTables) * 20 > Size) return false;
  struct TEntry {
    uint32_t Tag, Offset, CompLength, OrigLength, Checksum;
  };
  std::vector<TEntry> Entries(NumTables);
  qsizetype Total = 12 + qsizetype(NumTables) * 16;
  for (uint32_t I = 0; I < NumTables; ++I) {
    const char* E = D + 44 + qsizetype(I) * 20;
    TEntry& T = Entries[I];
    T = {Get32(E), Get32(E + 4), Get32(E + 8), Get32(E + 12), Get32(E + 16)};
    // The lengths are widened before they are added, so two large 32-bit values cannot wrap round
    // to a small sum. A stored table is never longer than its unpacked form.
    if (T.CompLength > T.OrigLength || qsizetype(T.Offset) + qsizetype(T.CompLength) > Size) return false;
    Total += Pad4(qsizetype(T.OrigLength));
    // Checked for each table, so the announced sizes are refused before the output buffer is
    // allocated.
    if (Total > kHtmlWebFontMaxUnpacked) return false;
  }
  if (Total < kHtmlWebFontMinBytes) return false;
  // The directory in tag order, the tables in the order the container stores them (the order of
  // the original file).
  std::vector<uint32_t> ByTag(NumTables), ByOffset(NumTables);
  for (uint32_t I = 0; I < NumTables; ++I) ByTag[I] = ByOffset[I] = I;
  std::stable_sort(ByTag.begin(), ByTag.end(), [&](uint32_t A, uint32_t B) { return Entries[A].Tag < Entries[B].Tag; });
  std::stable_sort(ByOffset.begin(), ByOffset.end(),
                   [&](uint32_t A, uint32_t B) { return Entries[A].Offset < Entries[B].Offset; });
  QByteArray Out(Total, '\0');
  char* O = Out.data();
  PutDirectoryHeader(O, Flavor, NumTables);
  // Indexed by entry, not by position: the tables are placed in offset order, and the directory,
  // written in tag order, looks up here where each one went.
  std::vector<uint32_t> Placed(NumTables);
  qsizetype At = 12 + qsizetype(NumTables) * 16;
  for (const uint32_t I : ByOffset) {
    const TEntry& T = Entries[I];
    Placed[I] = uint32_t(At);
    // Equal lengths mark a table that was stored without compression.
    if (T.CompLength == T.OrigLength) {
      std::memcpy(O + At, D + T.Offset, T.OrigLength);
    } else {
      uLongf Length = T.OrigLength;
      // Length goes in as the room for this table and comes out as the bytes written. A stream
      // that unpacks to more fails in zlib, one that unpacks to less fails the comparison.
      if (uncompress(reinterpret_cast<Bytef*>(O + At), &Length, reinterpret_cast<const Bytef*>(D + T.Offset),
                     T.CompLength) != Z_OK ||
          Length != T.OrigLength)
        return false;
    }
    At += Pad4(qsizetype(T.OrigLength));
  }
  for (uint32_t K = 0; K < NumTables; ++K) {
    const TEntry& T = Entries[ByTag[K]];
    char* R = O + 12 + qsizetype(K) * 16;
    Put32(R, T.Tag);
    Put32(R + 4, T.Checksum);
    Put32(R + 8, Placed[ByTag[K]]);
    Put32(R + 12, T.OrigLength);
  }
  AFont = std::move(Out);
  return true;
}

bool UnpackWoff2(const QByteArray& AData, QByteArray& AFont)
{
  const auto* D = reinterpret_cast<const uint8_t*>(AData.constData());
  const size_t Size = size_t(AData.size());
  // The size in the header is only a claim, so it reserves no more than the limit; SetMaxSize
  // holds the decoder's real output to the same limit.
  std::string Buffer(std::min(woff2::ComputeWOFF2FinalSize(D, Size), size_t(kHtmlWebFontMaxUnpacked)), '\0');
  woff2::WOFF2StringOut Out(&Buffer);
  Out.SetMaxSize(size_t(kHtmlWebFontMaxUnpacked));
  try {
    if (!woff2::ConvertWOFF2ToTTF(D, Size, &Out)) return false;
  } catch (...) {
    return false;
  }
  if (Out.Size() < size_t(kHtmlWebFontMinBytes) || Out.Size() > size_t(kHtmlWebFontMaxUnpacked)) return false;
  // The decoder may write less than was reserved, so only the bytes it reports are taken.
  AFont = QByteArray(Buffer.data(), qsizetype(Out.Size()));
  return true;
}

// The subfamily (name 2) of a name table, Windows English first; "Regular" without one.
QString SubfamilyOf(const char* AName, qsizetype ASize)
{
  QString Windows, Mac;
  if (ASize >= 6) {
    const int Count = Get16(AName + 2);
    const qsizetype Storage = Get16(AName + 4);
    // The loop stops at the last record that fits in the table, whatever Count says.
    for (int K = 0; K < Count && 6 + qsizetype(K + 1) * 12 <= ASize; ++K) {
      const char* R = AName + 6 + qsizetype(K) * 12;
      const int Platform = Get16(R), Language = Get16(R + 4), Id = Get16(R + 6);
      const qsizetype Len = Get16(R + 8), Off = Storage + Get16(R + 10);
      if (Id != 2 || Off + Len > ASize) continue;
      // The first Windows record is taken in any language, and an English one (0x409) replaces it.
      // A later record in another language does not replace the English one.
      if (Platform == 3 && (Windows.isEmpty() || Language == 0x409)) {
        QString S;
        // Windows names are UTF-16 big-endian; an odd last byte is dropped.
        for (qsizetype I = 0; I + 1 < Len; I += 2) S += QChar(Get16(AName + Off + I));
        Windows = S;
      } else if (Platform == 1 && Mac.isEmpty()) {
        Mac = QString::fromLatin1(AName + Off, Len);
      }
    }
  }
  QString S = (!Windows.isEmpty() ? Windows : Mac).trimmed();
  // Only printable ASCII is kept, as the result also goes into the PostScript name. A subfamily
  // written wholly in another script ends up empty and so becomes "Regular".
  S.removeIf([](QChar C) { return C.unicode() < 0x20 || C.unicode() > 0x7E; });
  return S.isEmpty() ? QStringLiteral("Regular") : S.left(64);
}

// Writes a name table with four Windows English records: family, subfamily, full name and
// PostScript name. The strings start at 6 + 4 * 12 = 54. For a 21-character family and "Bold", the
// lengths are 42, 8, 52 and 52 bytes at string offsets 0, 42, 50 and 102.
QByteArray BuildNameTable(const QString& AFamily, const QString& ASubfamily)
{
  const bool Regular = ASubfamily.compare(u"Regular", Qt::CaseInsensitive) == 0;
  const QString Full = Regular ? AFamily : AFamily + u' ' + ASubfamily;
  const QString PostScript = AFamily + u'-' + QString(ASubfamily).remove(u' ');
  const QString Texts[] = {AFamily, ASubfamily, Full, PostScript};
  const int Ids[] = {1, 2, 4, 6};
  QByteArray Head, Strings;
  Append16(Head, 0);
  Append16(Head, 4);
  Append16(Head, 6 + 4 * 12);
  for (int K = 0; K < 4; ++K) {
    QByteArray Text;
    for (const QChar C : Texts[K]) Append16(Text, C.unicode());
    // Strings has not yet grown by this text, so its size is the text's own offset.
    for (const uint32_t V : {3u, 1u, 0x409u, uint32_t(Ids[K]), uint32_t(Text.size()), uint32_t(Strings.size())})
      Append16(Head, V);
    Strings += Text;
  }
  return Head + Strings;
}

// The character map of an sfnt, read without Qt: QRawFont asks fontconfig outside Qt's lock,
// which races with fonts being added on other threads.
struct TCharMap {
  // Held here so that the offset in Table stays valid for as long as the map lives.
  QByteArray Sfnt;
  // An offset from the start of Sfnt; -1 means no usable subtable, and then no character is
  // covered.
  qsizetype Table = -1;  // the chosen subtable
  int Format = 0;

  // True when the font maps ACp to a glyph other than 0, the missing glyph. ReadCharMap has
  // checked that the groups or segment arrays lie within the bytes, so they are read here without
  // further checks.
  bool Has(char32_t ACp) const
  {
    const char* D = Sfnt.constData();
    const qsizetype N = Sfnt.size();
    if (Table < 0) return false;
    if (Format == 12) {
      const qsizetype Groups = Get32(D + Table + 12);
      // Binary search over groups of first code point, last code point and first glyph. In a group
      // 0x400 to 0x4FF starting at glyph 50, 0x410 is glyph 50 + 16 = 66.
      qsizetype Lo = 0, Hi = Groups - 1;
      while (Lo <= Hi) {
        const qsizetype Mid = (Lo + Hi) / 2;
        const char* G = D + Table + 16 + Mid * 12;
        if (ACp < Get32(G)) Hi = Mid - 1;
        else if (ACp > Get32(G + 4)) Lo = Mid + 1;
        else return Get32(G + 8) + (ACp - Get32(G)) != 0;
      }
      return false;
    }
    // Format 4: segments of the Basic Multilingual Plane.
    if (ACp > 0xFFFF) return false;
    const qsizetype Segs = Get16(D + Table + 6) / 2;
    // Four arrays follow each other, with one padding word after the first. With Table at 100 and
    // 3 segments they start at 114, 122, 128 and 134.
    const qsizetype Ends = Table + 14, Starts = Ends + 2 * Segs + 2, Deltas = Starts + 2 * Segs, Ranges = Deltas + 2 * Segs;
    qsizetype Lo = 0, Hi = Segs - 1;
    while (Lo <= Hi) {
      const qsizetype Mid = (Lo + Hi) / 2;
      // Finds the first segment whose end is not below ACp. Only that one can hold the character,
      // so a start above ACp means it falls in a gap.
      if (ACp > Get16(D + Ends + 2 * Mid)) {
        Lo = Mid + 1;
        continue;
      }
      if (Mid > 0 && ACp <= Get16(D + Ends + 2 * (Mid - 1))) {
        Hi = Mid - 1;
        continue;
      }
      const uint32_t Start = Get16(D + Starts + 2 * Mid);
      if (ACp < Start) return false;
      const uint32_t Delta = Get16(D + Deltas + 2 * Mid), RangeOffset = Get16(D + Ranges + 2 * Mid);
      // The delta is added modulo 65536, which lets it act as a negative number: 0x41 + 0xFFE4
      // gives 0x25.
      if (RangeOffset == 0) return ((ACp + Delta) & 0xFFFF) != 0;
      // The offset counts from its own place in the array. With Ranges at 134, segment 1, an
      // offset of 4 and the third character of the segment, the glyph is read at 134 + 2 + 4 + 4 =
      // 144.
      const qsizetype At = Ranges + 2 * Mid + RangeOffset + 2 * qsizetype(ACp - Start);
      // This position comes from the font's own numbers and may lie beyond the arrays already
      // checked, so it is tested against the end of the data.
      if (At + 2 > N) return false;
      const uint32_t Glyph = Get16(D + At);
      // A stored 0 means no glyph and is tested before the delta, which would otherwise turn it
      // into a valid-looking number.
      return Glyph != 0 && ((Glyph + Delta) & 0xFFFF) != 0;
    }
    return false;
  }
};

// The Unicode subtable of the font's cmap (full repertoire first), checked against the bytes.
TCharMap ReadCharMap(const QByteArray& ASfnt)
{
  TCharMap Map;
  Map.Sfnt = ASfnt;
  const char* D = ASfnt.constData();
  const qsizetype Size = ASfnt.size();
  if (Size < 12) return Map;
  const uint32_t NumTables = Get16(D + 4);
  if (12 + qsizetype(NumTables) * 16 > Size) return Map;
  qsizetype Cmap = -1, CmapLength = 0;
  for (uint32_t I = 0; I < NumTables; ++I) {
    const char* R = D + 12 + qsizetype(I) * 16;
    if (Get32(R) == 0x636D6170) {  // "cmap"
      Cmap = Get32(R + 8);
      CmapLength = Get32(R + 12);
    }
  }
  // Without a cmap that lies wholly in the file, the map is returned with Table at -1.
  if (Cmap < 0 || Cmap + CmapLength > Size || CmapLength < 4) return Map;
  const qsizetype Subtables = Get16(D + Cmap + 2);
  int BestRank = 0;
  for (qsizetype K = 0; K < Subtables && 4 + (K + 1) * 8 <= CmapLength; ++K) {
    const char* R = D + Cmap + 4 + K * 8;
    const int Platform = Get16(R), Encoding = Get16(R + 2);
    const qsizetype At = Cmap + qsizetype(Get32(R + 4));
    if (At + 8 > Cmap + CmapLength) continue;
    const int Format = Get16(D + At);
    int Rank = 0;
    qsizetype Length = 0;
    if (Format == 12 && At + 16 <= Size) {
      // The length is worked out from the group count that Has searches by, so the check below
      // covers every group it can reach.
      Length = 16 + qsizetype(Get32(D + At + 12)) * 12;
      if ((Platform == 3 && Encoding == 10) || Platform == 0) Rank = 4;
    } else if (Format == 4) {
      Length = Get16(D + At + 2);
      const qsizetype Segs = Get16(D + At + 6) / 2;
      // 14 bytes of header, 2 of padding and four arrays of 2 bytes per segment: 3 segments need
      // 16 + 24 = 40.
      if (Length < 16 + 8 * Segs) Length = 16 + 8 * Segs;  // the segment arrays at least
      if ((Platform == 3 && (Encoding == 1 || Encoding == 0)) || Platform == 0) Rank = Platform == 3 && Encoding == 0 ? 1 : 2;
    }
    // A subtable that runs past the end of the file is passed over, so that a lower-ranked one can
    // still serve. Among equals the first wins. A font with both a format 4 and a full format 12
    // table gets the latter in either order.
    if (Rank > BestRank && At + Length <= Size) {
      BestRank = Rank;
      Map.Table = At;
      Map.Format = Format;
    }
  }
  return Map;
}

// Bidi controls, code points up to U+0020 and U+00A0 are not asked.
bool CoversText(const TCharMap& AMap, QStringView AText)
{
  // The first character without a glyph decides. Text with nothing to ask about, the empty text
  // included, counts as covered.
  for (qsizetype I = 0; I < AText.size();) {
    int Length = 1;
    const char32_t Cp = ReadCodePointAt(AText, I, Length);
    I += Length;
    if (Cp <= 0x20 || Cp == 0xA0 || IsBidiControl(Cp)) continue;
    if (!AMap.Has(Cp)) return false;
  }
  return true;
}

}  // namespace

bool IsWoffContainer(const QByteArray& AData)
{
  return AData.size() > 3 && (AData.startsWith("wOFF") || AData.startsWith("wOF2"));
}

bool UnpackWoffContainer(const QByteArray& AData, QByteArray& AFont)
{
  AFont.clear();
  if (!IsWoffContainer(AData)) return false;
  return AData.startsWith("wOFF") ? UnpackWoff1(AData, AFont) : UnpackWoff2(AData, AFont);
}

// Copies the font with a new name table in which AFamily is the family, so that Qt lists it under
// that name alone. Returns an empty array for an unknown flavor, a table outside the file, a
// repeated tag or a result over the size limit.
QByteArray RenameSfntFamily(const QByteArray& ASfnt, const QString& AFamily)
{
  const char* D = ASfnt.constData();
  const qsizetype Size = ASfnt.size();
  if (Size < 12 || AFamily.isEmpty()) return {};
  const uint32_t Flavor = Get32(D);
  if (Flavor != 0x00010000 && Flavor != 0x4F54544F && Flavor != 0x74727565) return {};  // 1.0, "OTTO", "true"
  const uint32_t NumTables = Get16(D + 4);
  if (NumTables == 0 || 12 + qsizetype(NumTables) * 16 > Size) return {};
  struct TTable {
    uint32_t Tag;
    QByteArray Data;
  };
  std::vector<TTable> Tables;
  QString Subfamily = QStringLiteral("Regular");
  // A running figure for the limit only; the exact size is added up again once the table list is
  // final.
  qsizetype Total = 12;
  for (uint32_t I = 0; I < NumTables; ++I) {
    const char* R = D + 12 + qsizetype(I) * 16;
    const uint32_t Tag = Get32(R), Offset = Get32(R + 8), Length = Get32(R + 12);
    if (qsizetype(Offset) + qsizetype(Length) > Size) return {};
    if (Tag == 0x6E616D65) {  // "name"
      Subfamily = SubfamilyOf(D + Offset, Length);
      continue;
    }
    if (Tag == 0x44534947) continue;  // "DSIG" no longer signs the changed font
    // Tables may overlap in a hostile file: the copy is capped, not the input.
    Total += Pad4(qsizetype(Length)) + 16;
    if (Total > kHtmlWebFontMaxUnpacked) return {};
    Tables.push_back({Tag, QByteArray(D + Offset, Length)});
  }
  Tables.push_back({0x6E616D65, BuildNameTable(AFamily, Subfamily)});
  // The directory has to be in tag order, and sorting also brings equal tags together for the test
  // below.
  std::sort(Tables.begin(), Tables.end(), [](const TTable& A, const TTable& B) { return A.Tag < B.Tag; });
  for (size_t I = 1; I < Tables.size(); ++I)
    if (Tables[I].Tag == Tables[I - 1].Tag) return {};
  Total = 12 + qsizetype(Tables.size()) * 16;
  for (const TTable& T : Tables) Total += Pad4(T.Data.size());
  QByteArray Out(Total, '\0');
  char* O = Out.data();
  PutDirectoryHeader(O, Flavor, uint32_t(Tables.size()));
  qsizetype At = 12 + qsizetype(Tables.size()) * 16;
  qsizetype HeadAt = -1;
  for (size_t K = 0; K < Tables.size(); ++K) {
    TTable& T = Tables[K];
    if (T.Tag == 0x68656164 && T.Data.size() >= 12) {  // "head": its adjustment counts as 0 in its sum
      // Changes the table's own copy, before both the copy into Out and the checksum, so the two
      // agree.
      Put32(T.Data.data() + 8, 0);
      HeadAt = At;
    }
    std::memcpy(O + At, T.Data.constData(), size_t(T.Data.size()));
    char* R = O + 12 + qsizetype(K) * 16;
    Put32(R, T.Tag);
    Put32(R + 4, TableChecksum(T.Data.constData(), T.Data.size()));
    Put32(R + 8, uint32_t(At));
    Put32(R + 12, uint32_t(T.Data.size()));
    At += Pad4(T.Data.size());
  }
  // Written last because it depends on every other byte. The whole file then sums to 0xB1B0AFBA: a
  // sum of 0x10000000 gives the adjustment 0xA1B0AFBA.
  if (HeadAt >= 0) Put32(O + HeadAt + 8, 0xB1B0AFBAu - TableChecksum(O, Out.size()));
  return Out;
}

// ---------------------------------------------------------------------------------------------
// The registry

namespace {

using TFamilyKey = QPair<THtmlFontDocumentId, QString>;  // document, lower-case CSS family

// One registered face. DataKey and Family lead back to its entries in the other tables, and QtId
// is what Qt needs to remove it.
struct TWebFont {
  TFamilyKey Family;
  QString DataKey;
  QByteArray Sfnt;
  int QtId = -1;
  uint64_t LastUse = 0;
  // Shared, so that a coverage test running outside the lock keeps its map even if the font is
  // evicted meanwhile.
  std::shared_ptr<const TCharMap> Map;
};

// The faces a document registered under one CSS family share one internal family, so that Qt
// picks among them by weight and style as a browser picks among @font-face rules.
struct TWebFamily {
  QString Internal;
  std::vector<uint64_t> Serials;  // in registration order: the last one answers coverage
};

// Every field is read and written under Lock. Each font in Fonts has its serial in its family's
// list and an entry in ByData; a family and its ByInternal entry last only as long as it has a
// font. Drop and RegisterWebFont keep these in step.
struct TRegistry {
  std::mutex Lock;
  // A count of uses, not a time; the font with the smallest LastUse is evicted first.
  uint64_t Clock = 0;
  uint64_t NextSerial = 1;
  std::unordered_map<uint64_t, TWebFont> Fonts;  // by serial
  QHash<TFamilyKey, TWebFamily> Families;
  QHash<QString, TFamilyKey> ByInternal;  // lower-case internal family
  QHash<TFamilyKey, uint64_t> ByData;    // (document, data key)
  qsizetype Bytes = 0;
  // Counts fonts dropped to make room, not those released with their document.
  int Evicted = 0;

  // Drops one font from the tables; its Qt id goes to AQtIds for removal outside the lock.
  void Drop(uint64_t ASerial, std::vector<int>& AQtIds)
  {
    const auto It = Fonts.find(ASerial);
    if (It == Fonts.end()) return;
    const TWebFont& F = It->second;
    if (const auto Fam = Families.find(F.Family); Fam != Families.end()) {
      std::erase(Fam->Serials, ASerial);
      if (Fam->Serials.empty()) {
        ByInternal.remove(Fam->Internal.toLower());
        Families.erase(Fam);
      }
    }
    ByData.remove({F.Family.first, F.DataKey});
    Bytes -= F.Sfnt.size();
    AQtIds.push_back(F.QtId);
    // Comes last, because F refers into this entry.
    Fonts.erase(It);
  }

  void TouchFamily(const TWebFamily& AFamily)
  {
    // All faces of the family get the same tick, so using one keeps its siblings from ageing.
    const uint64_t Now = ++Clock;
    for (const uint64_t S : AFamily.Serials)
      if (const auto It = Fonts.find(S); It != Fonts.end()) It->second.LastUse = Now;
  }
};

TRegistry& Registry()
{
  static TRegistry* R = new TRegistry;  // outlives every document; never destroyed at exit
  return *R;
}

// Qt's application fonts are added and removed by one thread at a time: a font added while
// another thread removes one can come back without its families.
std::mutex& QtFontsLock()
{
  static std::mutex* M = new std::mutex;
  return *M;
}

// Takes the Qt lock, so callers first leave the registry lock.
void RemoveFromQt(const std::vector<int>& AIds)
{
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return;
  std::scoped_lock Guard(QtFontsLock());
  for (const int Id : AIds)
    if (Id >= 0) QFontDatabase::removeApplicationFont(Id);
  BumpHtmlFontSetGeneration();
}

// The Qt id of the font, registered under AFamily; -1 when Qt refuses it.
int AddToQt(const QByteArray& ASfnt, const QString& AFamily)
{
  std::scoped_lock Guard(QtFontsLock());
  const int Id = QFontDatabase::addApplicationFontFromData(ASfnt);
  BumpHtmlFontSetGeneration();
  if (Id < 0) return -1;
  // Qt may accept the bytes and still list them under another family. No lookup would then find
  // the font, so it is taken out again.
  if (QFontDatabase::applicationFontFamilies(Id).contains(AFamily)) return Id;
  QFontDatabase::removeApplicationFont(Id);
  return -1;
}

QString FamilyKeyOf(const QString& AFamily) { return AFamily.trimmed().toLower(); }

QString Unquote(QString AName)
{
  AName = AName.trimmed();
  // Only a matching pair of quotes is removed; a name with a quote on one side stays as it is.
  if (AName.size() > 1 && (AName.front() == u'"' || AName.front() == u'\'') && AName.back() == AName.front())
    AName = AName.mid(1, AName.size() - 2).trimmed();
  return AName;
}

bool IsGenericFamily(const QString& AKey)
{
  static const QStringList Generic = {"serif",     "sans-serif",    "monospace", "cursive",    "fantasy",
                                      "system-ui", "ui-sans-serif", "ui-serif",  "ui-monospace", "ui-rounded",
                                      "math",      "emoji",         "fangsong",  "inherit",    "initial"};
  return Generic.contains(AKey);
}

// The prefix is reserved: RegisterWebFont refuses such names, so a page cannot claim one.
bool LooksInternal(const QString& AKey) { return AKey.startsWith(u"fvweb"); }

QString NewInternalFamily()
{
  uint64_t Bits = 0;
  size_t Got = 0;
  // getrandom may deliver fewer bytes than asked for. If it fails, the remaining bits stay zero
  // and the counter alone tells the names apart: the multiplier is odd, so different counts give
  // different products.
  while (Got < sizeof Bits) {
    const ssize_t N = getrandom(reinterpret_cast<char*>(&Bits) + Got, sizeof Bits - Got, 0);
    if (N <= 0) break;
    Got += size_t(N);
  }
  // Uniqueness does not depend on the random part: a counter is mixed in as well.
  static std::atomic<uint64_t> Counter{0};
  Bits ^= (++Counter) * 0x9E3779B97F4A7C15ull;
  return QStringLiteral("fvweb%1").arg(Bits, 16, 16, QChar(u'0'));
}

enum TLookup { lkNew, lkKnownBytes };

// Under the lock: whether the bytes are registered already, and the family's internal name.
TLookup LookUp(TRegistry& R, const TFamilyKey& AFamily, const QString& ADataKey, QString& AInternal)
{
  // AInternal is left alone in this case. For new bytes it is set, and is empty when the document
  // has no such family yet.
  if (R.ByData.contains({AFamily.first, ADataKey})) {
    if (const auto Fam = R.Families.constFind(AFamily); Fam != R.Families.constEnd()) R.TouchFamily(*Fam);
    return lkKnownBytes;
  }
  const auto Fam = R.Families.constFind(AFamily);
  AInternal = Fam != R.Families.constEnd() ? Fam->Internal : QString();
  return lkNew;
}

}  // namespace

THtmlFontDocumentId HtmlNewFontDocument()
{
  // Starts at 1, since 0 stands for no document: nothing can be registered under it.
  static std::atomic<THtmlFontDocumentId> Next{1};
  return Next++;
}

void HtmlReleaseFontDocument(THtmlFontDocumentId ADocument)
{
  TRegistry& R = Registry();
  std::vector<int> QtIds;
  {
    std::scoped_lock Guard(R.Lock);
    // Collected first, because Drop erases from the map this loop walks.
    std::vector<uint64_t> Serials;
    for (const auto& [Serial, Font] : R.Fonts)
      if (Font.Family.first == ADocument) Serials.push_back(Serial);
    for (const uint64_t S : Serials) R.Drop(S, QtIds);
  }
  RemoveFromQt(QtIds);
}

// True when the document has this font under this family afterwards, also when it was there
// already. Unpacking, renaming and adding to Qt run without the registry lock, so the tables are
// looked up again before the font is entered.
bool RegisterWebFont(THtmlFontDocumentId ADocument, const QString& AFamily, const QByteArray& AData)
{
  const QString Key = FamilyKeyOf(AFamily);
  if (ADocument == 0 || Key.isEmpty() || AData.size() < kHtmlWebFontMinBytes || AData.size() > kHtmlWebFontMaxBytes)
    return false;
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return false;
  // An installed or generic family keeps its installed font in every document.
  if (IsGenericFamily(Key) || LooksInternal(Key) || FvSystemFonts().HasFamily(AFamily)) return false;
  const TFamilyKey Family{ADocument, Key};
  // The family is part of the key, so the same bytes under a second CSS name are a font of their
  // own.
  const QString DataKey =
      Key + u'|' + QString::fromLatin1(QCryptographicHash::hash(AData, QCryptographicHash::Md5).toHex());
  TRegistry& R = Registry();
  QString Internal;
  {
    std::scoped_lock Guard(R.Lock);
    if (LookUp(R, Family, DataKey, Internal) == lkKnownBytes) return true;
  }
  // Everything that can fail runs before the tables change.
  QByteArray Font;
  // Tests three letters only, so that data starting with "wOF" but with an unknown fourth letter
  // is refused instead of being taken for a plain font.
  if (AData.size() >= 4 && AData.startsWith("wOF")) {
    if (!UnpackWoffContainer(AData, Font)) return false;
  } else {
    Font = AData;
  }
  // Another thread may give the family its name meanwhile: then the font is named again.
  for (int Attempt = 0; Attempt < 3; ++Attempt) {
    if (Internal.isEmpty()) Internal = NewInternalFamily();
    const QByteArray Sfnt = RenameSfntFamily(Font, Internal);
    if (Sfnt.isEmpty()) return false;
    const auto Map = std::make_shared<const TCharMap>(ReadCharMap(Sfnt));
    const int QtId = AddToQt(Sfnt, Internal);
    if (QtId < 0) return false;
    std::vector<int> QtIds;
    bool Done = true;
    try {
      std::scoped_lock Guard(R.Lock);
      QString Now;
      if (LookUp(R, Family, DataKey, Now) == lkKnownBytes) {
        QtIds.push_back(QtId);  // the same bytes arrived from another thread
      } else if (!Now.isEmpty() && Now != Internal) {
        // Another thread named the family first. Its faces must share one name, so this copy is
        // withdrawn and the next round renames the font to match. A third loss in a row ends in
        // false.
        QtIds.push_back(QtId);
        Internal = Now;
        Done = false;
      } else {
        // Stops at an empty registry too, so a font larger than the whole budget is still entered,
        // on its own.
        while (!R.Fonts.empty() && (R.Bytes + Sfnt.size() > kHtmlWebFontCacheBytes ||
                                    R.Fonts.size() >= size_t(kHtmlWebFontMaxFonts))) {
          const auto Oldest = std::min_element(R.Fonts.begin(), R.Fonts.end(), [](const auto& A, const auto& B) {
            return A.second.LastUse < B.second.LastUse;
          });
          R.Drop(Oldest->first, QtIds);
          ++R.Evicted;
        }
        const uint64_t Serial = R.NextSerial++;
        R.Fonts.emplace(Serial, TWebFont{Family, DataKey, Sfnt, QtId, ++R.Clock, Map});
        // Fetched after the eviction, which may have dropped this very family. The entry is then
        // new and empty, and takes the internal name again.
        TWebFamily& Fam = R.Families[Family];
        if (Fam.Internal.isEmpty()) {
          Fam.Internal = Internal;
          R.ByInternal.insert(Internal.toLower(), Family);
        }
        Fam.Serials.push_back(Serial);
        R.ByData.insert({ADocument, DataKey}, Serial);
        R.Bytes += Sfnt.size();
      }
    } catch (...) {
      // Only allocation can fail here; the font never became reachable.
      RemoveFromQt({QtId});
      return false;
    }
    // Removes evicted fonts, and this one if it lost to another thread.
    RemoveFromQt(QtIds);
    if (Done) return true;
  }
  return false;
}

// Gives the generated name for a CSS family, quoted or not, or an empty string when the document
// has none. Asking counts as a use.
QString HtmlWebFontInternalFamily(THtmlFontDocumentId ADocument, const QString& AFamily)
{
  TRegistry& R = Registry();
  std::scoped_lock Guard(R.Lock);
  const auto It = R.Families.constFind({ADocument, FamilyKeyOf(Unquote(AFamily))});
  if (It == R.Families.constEnd()) return {};
  R.TouchFamily(*It);
  return It->Internal;
}

// Maps each entry on its own and keeps the order. If the document registered Foo, the list "Foo",
// Arial, serif keeps Arial and serif and has the generated name in place of Foo.
QString HtmlDocumentFontFamilyList(THtmlFontDocumentId ADocument, const QString& AFamilyList)
{
  QStringList Out;
  TRegistry& R = Registry();
  std::scoped_lock Guard(R.Lock);
  for (const QString& Entry : AFamilyList.split(u',')) {
    const QString Key = FamilyKeyOf(Unquote(Entry));
    if (Key.isEmpty()) continue;
    if (LooksInternal(Key)) {
      // Only a name this document's own mapping produced stays.
      const auto It = R.ByInternal.constFind(Key);
      // A generated name belonging to another document, or to none any more, is dropped from the
      // list, so one document cannot reach another's fonts.
      if (ADocument != 0 && It != R.ByInternal.constEnd() && It->first == ADocument)
        Out << R.Families.value(*It).Internal;
      continue;
    }
    if (ADocument != 0)
      if (const auto It = R.Families.constFind({ADocument, Key}); It != R.Families.constEnd()) {
        R.TouchFamily(*It);
        Out << It->Internal;
        continue;
      }
    Out << Entry.trimmed();
  }
  return Out.join(QStringLiteral(", "));
}

bool IsWebFontFamily(const QString& AFamily)
{
  const QString Key = FamilyKeyOf(AFamily);
  if (!LooksInternal(Key)) return false;
  TRegistry& R = Registry();
  std::scoped_lock Guard(R.Lock);
  return R.ByInternal.contains(Key);
}

// A family that is not a currently registered web font counts as covering everything, so this
// never rules out an installed font.
bool WebFontCoversText(const QString& AFamily, QStringView AText)
{
  const QString Key = FamilyKeyOf(AFamily);
  if (!LooksInternal(Key)) return true;
  std::shared_ptr<const TCharMap> Map;
  {
    TRegistry& R = Registry();
    std::scoped_lock Guard(R.Lock);
    const auto It = R.ByInternal.constFind(Key);
    if (It == R.ByInternal.constEnd()) return true;
    const auto Fam = R.Families.constFind(*It);
    if (Fam == R.Families.constEnd() || Fam->Serials.empty()) return true;
    R.TouchFamily(*Fam);
    // The last registered face answers for the whole family. The pointer is copied so that the
    // text is walked after the lock is released.
    Map = R.Fonts.at(Fam->Serials.back()).Map;
  }
  return CoversText(*Map, AText);
}

// Parses the character map afresh on each call. Bytes without a usable map cover only text that
// has nothing to ask about.
bool SfntCoversText(const QByteArray& ASfnt, QStringView AText) { return CoversText(ReadCharMap(ASfnt), AText); }

THtmlWebFontStats HtmlWebFontStats()
{
  TRegistry& R = Registry();
  std::scoped_lock Guard(R.Lock);
  return {int(R.Fonts.size()), R.Bytes, R.Evicted};
}
