// Subsets of CID-keyed CFF programs for embedding: glyph ids stay as they are, unused glyphs
// become empty charstrings and the charset becomes the identity, so that a character code
// (a glyph id of the face's cmap) is also the CID the PDF reader looks up.
#include "pdf/write/Folvane.CffSubset.h"

#include "pdf/text/Folvane.Cff.h"

#include <algorithm>
#include <string_view>

namespace {

// Cuts a CID-keyed font down by parsing it into views of its own bytes, deciding what stays and
// writing a new file around those pieces. The DICTs are split into operators, the glyphs asked for
// are marked, and TSubrClosure walks their charstrings to mark the subroutines they reach. Unused
// items shrink to one byte but keep their place, so glyph ids and subroutine numbers still hold.
// Sizes are settled before offsets: each offset is written at a fixed width, so the layout can be
// measured first and filled in afterwards. An input that cannot be handled gives an empty result.
constexpr int kCharset = 15, kEncoding = 16, kCharStrings = 17, kPrivate = 18, kSubrs = 19;
// Two-byte operators, 12 followed by n, are numbered 1200 + n, so 12 30 becomes 1230 and cannot
// collide with a one-byte operator.
constexpr int kROS = 1230, kFDArray = 1236, kFDSelect = 1237;
// More Font DICTs than this only come from damaged data.
constexpr int kMaxFontDicts = 256;

// One operator of a DICT with the bytes of its operands and their integer values (reals as 0).
struct TDictEntry {
  int Op;
  std::string_view Operands;
  std::vector<int64_t> Values;
};

// Operands pile up until an operator byte (0 to 21) closes the entry. Bytes past the end read as
// 0, operands with no operator after them are dropped, and a reserved byte clears AOk. The entries
// point into D, so its bytes must outlive them.
std::vector<TDictEntry> ParseDict(std::string_view D, bool& AOk)
{
  std::vector<TDictEntry> out;
  std::vector<int64_t> values;
  size_t start = 0, i = 0;
  AOk = true;
  auto u8 = [&](size_t P) { return P < D.size() ? int(uint8_t(D[P])) : 0; };
  while (i < D.size()) {
    const int b = u8(i);
    if (b <= 21) {
      int op = b;
      size_t next = i + 1;
      if (b == 12) {
        op = 1200 + u8(i + 1);
        next = i + 2;
      }
      out.push_back({op, D.substr(start, i - start), values});
      values.clear();
      i = start = next;
    } else if (b == 28) {
      values.push_back(int16_t((u8(i + 1) << 8) | u8(i + 2)));
      i += 3;
    } else if (b == 29) {
      values.push_back(int32_t((uint32_t(u8(i + 1)) << 24) | (u8(i + 2) << 16) | (u8(i + 3) << 8) | u8(i + 4)));
      i += 5;
    } else if (b == 30) {
      // A real is packed in half-bytes and ends at the first one equal to F: in 30 E2 A2 5F the
      // loop stops on 5F and the next step passes it. The value is lost here, but the operand
      // bytes are kept, so the real is written back unchanged.
      ++i;
      while (i < D.size() && (u8(i) & 0x0F) != 0x0F && (u8(i) & 0xF0) != 0xF0) ++i;
      ++i;
      values.push_back(0);
    } else if (b >= 32 && b <= 246) {
      values.push_back(b - 139);
      ++i;
    } else if (b >= 247 && b <= 250) {
      // Two-byte integers continue where the one-byte range stops at 107: 247 0 is 108 and 250 255
      // is 1131. The next branch mirrors this for -108 to -1131.
      values.push_back((b - 247) * 256 + u8(i + 1) + 108);
      i += 2;
    } else if (b >= 251 && b <= 254) {
      values.push_back(-(b - 251) * 256 - u8(i + 1) - 108);
      i += 2;
    } else {
      AOk = false;
      return out;
    }
  }
  return out;
}

void PutOp(QByteArray& AOut, int AOp)
{
  if (AOp >= 1200) AOut.append(char(12)).append(char(AOp - 1200));
  else AOut.append(char(AOp));
}

// A 5-byte integer, so offsets can be filled in without changing sizes.
void PutInt5(QByteArray& AOut, int64_t V)
{
  const uint32_t u = uint32_t(int32_t(V));
  AOut.append(char(29)).append(char(u >> 24)).append(char(u >> 16)).append(char(u >> 8)).append(char(u));
}

// Writes the count, the offset width, count + 1 offsets and then the data. Offsets count from 1:
// items of 3 and 1 bytes give 1, 4, 5. An empty INDEX is the two count bytes alone.
QByteArray MakeIndex(const std::vector<std::string_view>& AItems)
{
  QByteArray out;
  const int64_t count = int64_t(AItems.size());
  out.append(char(count >> 8)).append(char(count & 0xFF));
  if (count == 0) return out;
  // Starts at 1 because the last offset is one more than the data size, and the width must hold
  // it: 255 bytes of data already need two-byte offsets.
  int64_t total = 1;
  for (const auto& s : AItems) total += int64_t(s.size());
  const int offSize = total <= 0xFF ? 1 : total <= 0xFFFF ? 2 : total <= 0xFFFFFF ? 3 : 4;
  out.append(char(offSize));
  int64_t off = 1;
  auto putOff = [&](int64_t V) {
    for (int k = offSize - 1; k >= 0; --k) out.append(char((V >> (8 * k)) & 0xFF));
  };
  putOff(off);
  for (const auto& s : AItems) putOff(off += int64_t(s.size()));
  for (const auto& s : AItems) out.append(s.data(), qsizetype(s.size()));
  return out;
}

// A range that does not lie within D gives an empty view, which callers take as missing or
// damaged.
std::string_view Range(std::string_view D, int64_t AFrom, int64_t ATo)
{
  if (AFrom < 0 || ATo > int64_t(D.size()) || ATo < AFrom) return {};
  return D.substr(size_t(AFrom), size_t(ATo - AFrom));
}

const TDictEntry* Find(const std::vector<TDictEntry>& ADict, int AOp)
{
  for (const auto& e : ADict)
    if (e.Op == AOp) return &e;
  return nullptr;
}

// Charstrings store a subroutine number minus this bias, which depends on the INDEX's count. With
// 200 subroutines the operand -107 means number 0.
int SubrBias(int ACount) { return ACount < 1240 ? 107 : ACount < 33900 ? 1131 : 32768; }

// Finds the subroutines the kept glyphs call, following Type 2 charstrings far enough to know
// the subroutine numbers and the length of hint masks. Gives up (Ok false) on anything it
// cannot follow; the caller then keeps every subroutine.
class TSubrClosure {
public:
  TSubrClosure(const TCffIndex& AGlobal, std::vector<bool>& AGlobalUsed) : FGlobal(AGlobal), FGlobalUsed(AGlobalUsed) {}
  bool Ok = true;

  // Stack, stems and the end flag start afresh for each glyph, while Ok and the work count carry
  // on through the whole font. Without a local INDEX, a local call clears Ok.
  void Glyph(std::string_view ACode, const TCffIndex* ALocal, std::vector<bool>* ALocalUsed)
  {
    FLocal = ALocal;
    FLocalUsed = ALocalUsed;
    FStack.clear();
    FStems = 0;
    FEnded = false;
    Run(ACode, 0);
  }

private:
  static constexpr int kMaxDepth = 10;
  // Counts charstring steps over all glyphs together. The depth limit alone would not do, since
  // subroutines that each call several others multiply the work at every level.
  static constexpr int64_t kBudget = int64_t(1) << 26;

  void Run(std::string_view C, int ADepth)
  {
    if (ADepth > kMaxDepth) {
      Ok = false;
      return;
    }
    size_t i = 0;
    while (i < C.size() && Ok && !FEnded) {
      if (++FWork > kBudget) {
        Ok = false;
        return;
      }
      const int b = uint8_t(C[i]);
      if (b >= 32 && b <= 246) {
        FStack.push_back(b - 139);
        i += 1;
      } else if (b >= 247 && b <= 250) {
        FStack.push_back((b - 247) * 256 + (i + 1 < C.size() ? uint8_t(C[i + 1]) : 0) + 108);
        i += 2;
      } else if (b >= 251 && b <= 254) {
        FStack.push_back(-(b - 251) * 256 - (i + 1 < C.size() ? uint8_t(C[i + 1]) : 0) - 108);
        i += 2;
      } else if (b == 28) {
        if (i + 2 >= C.size()) return;
        FStack.push_back(int16_t((uint8_t(C[i + 1]) << 8) | uint8_t(C[i + 2])));
        i += 3;
      } else if (b == 255) {
        if (i + 4 >= C.size()) return;
        // This form is a 16.16 fixed-point number; the shift keeps the whole part, so 1.5 becomes
        // 1.
        FStack.push_back(int32_t((uint32_t(uint8_t(C[i + 1])) << 24) | (uint8_t(C[i + 2]) << 16) | (uint8_t(C[i + 3]) << 8) |
                                 uint8_t(C[i + 4])) >> 16);
        i += 5;
      } else if (b == 1 || b == 3 || b == 18 || b == 23) {  // stems
        // Each stem takes two operands. The first stem operator may also carry the glyph width,
        // which the division drops: 5 operands are 2 stems.
        FStems += int(FStack.size()) / 2;
        FStack.clear();
        i += 1;
      } else if (b == 19 || b == 20) {  // hintmask, cntrmask: a leftover pair list is a vstem
        FStems += int(FStack.size()) / 2;
        FStack.clear();
        // The mask has one bit per stem, rounded up to bytes: 9 stems take 2 bytes. A wrong stem
        // count would make mask bytes be read as operators.
        i += 1 + size_t((FStems + 7) / 8);
      } else if (b == 10 || b == 29) {  // callsubr, callgsubr
        if (FStack.empty()) {
          Ok = false;
          return;
        }
        const bool global = b == 29;
        const TCffIndex* index = global ? &FGlobal : FLocal;
        std::vector<bool>* used = global ? &FGlobalUsed : FLocalUsed;
        // With a bias of 107 the operand -100 is subroutine 7. A missing INDEX gets bias 0 only to
        // reach the check below, which gives up.
        const int64_t n = FStack.back() + (index ? SubrBias(index->Count()) : 0);
        FStack.pop_back();
        if (!index || n < 0 || n >= index->Count()) {
          Ok = false;
          return;
        }
        (*used)[size_t(n)] = true;
        // Stack and stem count pass into the subroutine and back, as it may push operands or
        // declare stems for its caller. For that reason one already marked is still walked again.
        Run(index->Item(int(n)), ADepth + 1);
        i += 1;
      } else if (b == 11) {  // return
        return;
      } else if (b == 14) {  // endchar
        // An endchar inside a subroutine ends the whole glyph, so the flag also stops the callers'
        // loops.
        FEnded = true;
        return;
      } else if (b == 12) {
        // Results of arithmetic operators are not tracked. A call directly after one finds the
        // stack empty and gives up rather than marking a wrong number.
        FStack.clear();
        i += 2;
      } else {
        FStack.clear();
        i += 1;
      }
    }
  }

  const TCffIndex& FGlobal;
  std::vector<bool>& FGlobalUsed;
  const TCffIndex* FLocal = nullptr;
  std::vector<bool>* FLocalUsed = nullptr;
  std::vector<int64_t> FStack;
  int FStems = 0;
  bool FEnded = false;
  int64_t FWork = 0;
};

// The INDEX with unused items replaced by a bare "return".
QByteArray PruneIndex(const TCffIndex& AIndex, const std::vector<bool>& AUsed)
{
  static const char kReturn = 11;
  // The count has to stay: going from 1240 items to 1239 would change the bias from 1131 to 107
  // and redirect every call.
  std::vector<std::string_view> items(static_cast<size_t>(AIndex.Count()));
  for (int k = 0; k < AIndex.Count(); ++k) items[size_t(k)] = AUsed[size_t(k)] ? AIndex.Item(k) : std::string_view(&kReturn, 1);
  return MakeIndex(items);
}

}  // namespace

// AGlyphs may be unsorted and hold duplicates; ids beyond the font's last glyph are ignored. The
// result is empty when the font cannot be subset.
QByteArray PdfSubsetCff(const QByteArray& ACff, const std::vector<uint16_t>& AGlyphs)
{
  const std::string_view d(ACff.constData(), size_t(ACff.size()));
  TCffReader reader{d};
  if (d.size() < 4) return {};
  int64_t pos = reader.U8(2);
  const int64_t nameStart = pos;
  const TCffIndex names = reader.ReadIndex(pos);
  const std::string_view nameIndex = Range(d, nameStart, pos);
  const TCffIndex tops = reader.ReadIndex(pos);
  const int64_t stringsStart = pos;
  // Read only to move pos past the strings, which are copied as raw bytes.
  reader.ReadIndex(pos);
  const std::string_view strings = Range(d, stringsStart, pos);
  const TCffIndex gsubrs = reader.ReadIndex(pos);
  // Even an INDEX without strings takes two bytes, so an empty view here means that it runs
  // outside the data.
  if (names.Count() != 1 || tops.Count() != 1 || strings.empty() || pos > int64_t(d.size())) return {};
  bool ok = false;
  const std::vector<TDictEntry> top = ParseDict(tops.Item(0), ok);
  const TDictEntry* ros = Find(top, kROS);
  const TDictEntry* charStringsAt = Find(top, kCharStrings);
  const TDictEntry* fdArrayAt = Find(top, kFDArray);
  const TDictEntry* fdSelectAt = Find(top, kFDSelect);
  if (!ok || !ros || !charStringsAt || !fdArrayAt || !fdSelectAt || charStringsAt->Values.size() != 1 ||
      fdArrayAt->Values.size() != 1 || fdSelectAt->Values.size() != 1)
    return {};  // name-keyed or damaged: embedded whole by the caller

  // A separate position is used from here on, because pos must keep marking the end of the global
  // subroutines for the raw copy further down.
  int64_t p = charStringsAt->Values[0];
  const TCffIndex charStrings = reader.ReadIndex(p);
  const int nGlyphs = charStrings.Count();
  if (nGlyphs == 0) return {};
  p = fdArrayAt->Values[0];
  const TCffIndex fdArray = reader.ReadIndex(p);
  if (fdArray.Count() == 0 || fdArray.Count() > kMaxFontDicts) return {};

  // FDSelect as it stands.
  const int64_t sel = fdSelectAt->Values[0];
  int64_t selEnd = sel;
  if (reader.U8(sel) == 0) {
    selEnd = sel + 1 + nGlyphs;
  } else if (reader.U8(sel) == 3) {
    // Format 3 has a format byte, a two-byte range count, three bytes per range and a two-byte end
    // marker: 2 ranges take 11 bytes.
    selEnd = sel + 3 + 3 * int64_t(reader.U16(sel + 1)) + 2;
  } else {
    return {};
  }
  const std::string_view fdSelect = Range(d, sel, selEnd);
  if (fdSelect.empty()) return {};

  // Charstrings: used glyphs and glyph 0 kept, every other one an empty "endchar".
  std::vector<bool> keep(size_t(nGlyphs), false);
  keep[0] = true;
  for (uint16_t g : AGlyphs)
    if (g < nGlyphs) keep[g] = true;
  static const char kEndChar = 14;
  std::vector<std::string_view> glyphs(static_cast<size_t>(nGlyphs));
  for (int g = 0; g < nGlyphs; ++g) glyphs[size_t(g)] = keep[size_t(g)] ? charStrings.Item(g) : std::string_view(&kEndChar, 1);
  const QByteArray charStringsIndex = MakeIndex(glyphs);

  QByteArray charset;
  if (nGlyphs > 1) {
    // Format 2 with a single range starting at CID 1; glyph 0 is implied. For 100 glyphs the count
    // left is 98, covering CIDs 1 to 99.
    charset.append(char(2)).append(char(0)).append(char(1));
    const int left = nGlyphs - 2;
    charset.append(char(left >> 8)).append(char(left & 0xFF));
  } else {
    charset.append(char(0));
  }

  // Font DICTs with their Private DICTs and local subrs; offsets are filled in below.
  struct TFd {
    std::vector<TDictEntry> Dict;
    std::vector<TDictEntry> Private;
    TCffIndex SubrIndex;
    std::string_view Subrs;
    std::vector<bool> Used;
  };
  std::vector<TFd> fds;
  for (int i = 0; i < fdArray.Count(); ++i) {
    TFd fd;
    fd.Dict = ParseDict(fdArray.Item(i), ok);
    if (!ok) return {};
    if (const TDictEntry* priv = Find(fd.Dict, kPrivate); priv && priv->Values.size() == 2) {
      const int64_t size = priv->Values[0], at = priv->Values[1];
      const std::string_view privData = Range(d, at, at + size);
      fd.Private = ParseDict(privData, ok);
      if (!ok) return {};
      if (const TDictEntry* subrs = Find(fd.Private, kSubrs); subrs && subrs->Values.size() == 1) {
        // The Subrs offset counts from the start of the Private DICT, not from the start of the
        // font.
        int64_t sp = at + subrs->Values[0];
        const int64_t spStart = sp;
        fd.SubrIndex = reader.ReadIndex(sp);
        fd.Subrs = Range(d, spStart, sp);
      }
    }
    fds.push_back(std::move(fd));
  }

  // Subroutines: only those the kept glyphs reach, the others emptied (numbers unchanged).
  std::vector<uint8_t> fdOf(static_cast<size_t>(nGlyphs), 0);
  if (fdSelect[0] == 0) {
    for (int g = 0; g < nGlyphs; ++g) fdOf[size_t(g)] = uint8_t(fdSelect[size_t(1 + g)]);
  } else {
    const int ranges = reader.U16(sel + 1);
    for (int r = 0; r < ranges; ++r) {
      const int first = reader.U16(sel + 3 + 3 * r), fd = reader.U8(sel + 5 + 3 * r);
      // A range ends where the next one begins, so this reads the next range's first glyph or,
      // after the last range, the end marker.
      const int end = std::min(reader.U16(sel + 6 + 3 * r), nGlyphs);
      for (int g = first; g < end; ++g) fdOf[size_t(g)] = uint8_t(fd);
    }
  }
  std::vector<bool> gsubrUsed(static_cast<size_t>(gsubrs.Count()), false);
  for (TFd& fd : fds) fd.Used.assign(static_cast<size_t>(fd.SubrIndex.Count()), false);
  TSubrClosure closure(gsubrs, gsubrUsed);
  for (int g = 0; g < nGlyphs && closure.Ok; ++g) {
    if (!keep[size_t(g)]) continue;
    // A font DICT number out of range gives no local subroutines; the glyph can then still be
    // followed as long as it makes no local call.
    TFd* fd = fdOf[size_t(g)] < fds.size() ? &fds[fdOf[size_t(g)]] : nullptr;
    closure.Glyph(glyphs[size_t(g)], fd ? &fd->SubrIndex : nullptr, fd ? &fd->Used : nullptr);
  }
  std::vector<QByteArray> localSubrs(fds.size());
  QByteArray globalSubrs;
  // All or nothing: after a walk that gave up, the marks are incomplete, and pruning by them could
  // empty a subroutine that a kept glyph calls.
  if (closure.Ok) {
    globalSubrs = PruneIndex(gsubrs, gsubrUsed);
    for (size_t i = 0; i < fds.size(); ++i)
      if (!fds[i].Subrs.empty()) localSubrs[i] = PruneIndex(fds[i].SubrIndex, fds[i].Used);
  } else {
    globalSubrs = QByteArray(Range(d, stringsStart + int64_t(strings.size()), pos).data(), qsizetype(pos - stringsStart - int64_t(strings.size())));
    for (size_t i = 0; i < fds.size(); ++i) localSubrs[i] = QByteArray(fds[i].Subrs.data(), qsizetype(fds[i].Subrs.size()));
  }

  auto buildPrivate = [](const TFd& AFd) {
    QByteArray out;
    for (const TDictEntry& e : AFd.Private) {
      if (e.Op == kSubrs) continue;
      out.append(e.Operands.data(), qsizetype(e.Operands.size()));
      PutOp(out, e.Op);
    }
    if (!AFd.Subrs.empty()) {
      // The offset equals the finished dictionary's size: what is written so far, 5 bytes for the
      // integer and 1 for the operator. After 20 bytes it is 26.
      PutInt5(out, out.size() + 6);  // the subrs follow this dictionary directly
      PutOp(out, kSubrs);
    }
    return out;
  };
  std::vector<QByteArray> privates;
  for (const TFd& fd : fds) privates.push_back(buildPrivate(fd));

  // Copied entries keep their order, so ROS stays first as the format requires. The skipped ones
  // point into the old layout; the four still needed are added at the end with new offsets.
  auto buildTop = [&](int64_t ACharset, int64_t AFdSelect, int64_t ACharStrings, int64_t AFdArray) {
    QByteArray out;
    for (const TDictEntry& e : top) {
      if (e.Op == kCharset || e.Op == kEncoding || e.Op == kCharStrings || e.Op == kPrivate || e.Op == kFDArray ||
          e.Op == kFDSelect)
        continue;
      out.append(e.Operands.data(), qsizetype(e.Operands.size()));
      PutOp(out, e.Op);
    }
    PutInt5(out, ACharset);
    PutOp(out, kCharset);
    PutInt5(out, AFdSelect);
    PutOp(out, kFDSelect);
    PutInt5(out, ACharStrings);
    PutOp(out, kCharStrings);
    PutInt5(out, AFdArray);
    PutOp(out, kFDArray);
    return out;
  };
  auto topIndex = [](const QByteArray& ATop) {
    return MakeIndex({std::string_view(ATop.constData(), size_t(ATop.size()))});
  };
  auto buildFdArray = [&](int64_t APrivateStart) {
    std::vector<QByteArray> dicts;
    int64_t at = APrivateStart;
    for (size_t i = 0; i < fds.size(); ++i) {
      QByteArray out;
      for (const TDictEntry& e : fds[i].Dict) {
        if (e.Op == kPrivate) continue;
        out.append(e.Operands.data(), qsizetype(e.Operands.size()));
        PutOp(out, e.Op);
      }
      PutInt5(out, privates[i].size());
      PutInt5(out, at);
      PutOp(out, kPrivate);
      // Steps over this Private DICT and its subroutines, in the same order as the final loop
      // writes them.
      at += privates[i].size() + localSubrs[i].size();
      dicts.push_back(out);
    }
    std::vector<std::string_view> views;
    for (const QByteArray& b : dicts) views.emplace_back(b.constData(), size_t(b.size()));
    return MakeIndex(views);
  };

  const int64_t headerAndNames = 4 + int64_t(nameIndex.size());
  // Zeros serve for measuring, as five-byte integers make the size independent of the values.
  const int64_t topSize = topIndex(buildTop(0, 0, 0, 0)).size();
  // The sums follow the order of the appends below, and both must change together. With 24 bytes
  // of header and names, 60 of Top DICT, 40 of strings and 2 of global subroutines, the charset is
  // at 126.
  const int64_t charsetAt = headerAndNames + topSize + int64_t(strings.size()) + globalSubrs.size();
  const int64_t fdSelectOut = charsetAt + charset.size();
  const int64_t charStringsOut = fdSelectOut + int64_t(fdSelect.size());
  const int64_t fdArrayOut = charStringsOut + charStringsIndex.size();
  const int64_t fdArraySize = buildFdArray(0).size();
  // The first call gives the size of the INDEX, this one the real offsets: the Private DICTs start
  // right behind it.
  const QByteArray fdArrayIndex = buildFdArray(fdArrayOut + fdArraySize);

  QByteArray out;
  // Version 1.0, a header of 4 bytes and an offset size of 4. The input's header is not copied, so
  // a longer one there does not shift the layout.
  out.append(char(1)).append(char(0)).append(char(4)).append(char(4));
  out.append(nameIndex.data(), qsizetype(nameIndex.size()));
  out.append(topIndex(buildTop(charsetAt, fdSelectOut, charStringsOut, fdArrayOut)));
  out.append(strings.data(), qsizetype(strings.size()));
  out.append(globalSubrs);
  out.append(charset);
  out.append(fdSelect.data(), qsizetype(fdSelect.size()));
  out.append(charStringsIndex);
  out.append(fdArrayIndex);
  for (size_t i = 0; i < fds.size(); ++i) {
    out.append(privates[i]);
    out.append(localSubrs[i]);
  }
  return out;
}
