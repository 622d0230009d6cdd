/*
 * Text helpers that work directly on UTF-16 units: comparison and search that ignore ASCII case,
 * splitting into user-visible characters, recognising emoji, and an MD5 digest fed piece by piece.
 * Positions passed in and out of the search and the code point reader are 1-based, with 0 meaning
 * not found. Emoji handling is layered: code points are read first, grouped into clusters, the
 * clusters classified, and the emoji ones turned into hex keys. The digest converts text to UTF-8
 * while filling a 64-byte block, and its state carries over between pieces until the hex form is
 * asked for.
 */
#include "html/dom/FvHtml.Text.h"

#include <QtEndian>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Folds A to Z only; "É" and "é" stay different in every comparison built on this.
inline char16_t Fold(char16_t C) { return C >= 'A' && C <= 'Z' ? char16_t(C + 32) : C; }

// The caller must make sure that AAt + ASub.size() lies within AText; there is no check here.
bool EqualAt(QStringView AText, qsizetype AAt, QStringView ASub)
{
  // Equal units need no folding: most texts compared here are written in the case asked for.
  for (qsizetype I = 0; I < ASub.size(); ++I) {
    const char16_t A = AText[AAt + I].unicode(), B = ASub[I].unicode();
    if (A != B && Fold(A) != Fold(B)) return false;
  }
  return true;
}

bool InRange(char32_t C, char32_t Lo, char32_t Hi) { return C >= Lo && C <= Hi; }

bool IsVariationSelector(char32_t C) { return InRange(C, 0xFE00, 0xFE0F) || InRange(C, 0xE0100, 0xE01EF); }
bool IsSkinTone(char32_t C) { return InRange(C, 0x1F3FB, 0x1F3FF); }
bool IsRegionalIndicator(char32_t C) { return InRange(C, 0x1F1E6, 0x1F1FF); }
bool IsTagCharacter(char32_t C) { return InRange(C, 0xE0020, 0xE007F); }
bool IsCombiningDiacritic(char32_t C)
{
  return InRange(C, 0x0300, 0x036F) || InRange(C, 0x1AB0, 0x1AFF) || InRange(C, 0x1DC0, 0x1DFF) ||
         InRange(C, 0x20D0, 0x20FF) || InRange(C, 0xFE20, 0xFE2F);
}
// What stays attached to the character before it. The combining range includes U+20E3, so a digit,
// U+FE0F and U+20E3 end up in one cluster. The joiner U+200D is left out, since
// NextGraphemeCluster treats it separately.
bool IsExtender(char32_t C) { return IsCombiningDiacritic(C) || IsVariationSelector(C) || IsSkinTone(C) || IsTagCharacter(C); }

// Code points that make a cluster an emoji by themselves, with no U+FE0F needed. Skin tones and
// regional indicators fall inside the first range, so either one standing alone counts too.
bool IsEmojiPresentation(char32_t C)
{
  if (InRange(C, 0x1F000, 0x1FAFF) || IsRegionalIndicator(C) || InRange(C, 0x2600, 0x27BF)) return true;
  switch (C) {
  case 0x231A: case 0x231B: case 0x23F0: case 0x23F3: case 0x25FD: case 0x25FE: case 0x2B1B:
  case 0x2B1C: case 0x2B50: case 0x2B55: case 0x3030: case 0x303D: case 0x3297: case 0x3299:
    return true;
  default:
    return InRange(C, 0x23E9, 0x23EC);
  }
}

// A superset of the presentation set. The extra characters, such as U+00A9 or the arrows, are
// emoji only together with U+FE0F, which IsEmojiCluster checks.
bool IsEmojiCapable(char32_t C)
{
  if (IsEmojiPresentation(C) || InRange(C, 0x2190, 0x21FF) || InRange(C, 0x2300, 0x25FF)) return true;
  switch (C) {
  case 0x00A9: case 0x00AE: case 0x203C: case 0x2049: case 0x2122: case 0x2139: case 0x3030:
  case 0x303D: case 0x3297: case 0x3299:
  // Arrows outside the arrow block that Unicode lists as emoji with text presentation.
  case 0x2934: case 0x2935: case 0x2B05: case 0x2B06: case 0x2B07:
    return true;
  default:
    return false;
  }
}

std::vector<char32_t> CodePoints(QStringView S)
{
  std::vector<char32_t> Out;
  char32_t C;
  int L;
  for (int I = 1; TryReadCodePoint(S, I, C, L); I += L) Out.push_back(C);
  return Out;
}

// Lower-case hex without padding, joined by "-": U+00A9 U+FE0F becomes "a9-fe0f". An empty list
// gives an empty key.
QString KeyOf(const std::vector<char32_t>& ACps)
{
  QStringList Parts;
  for (char32_t C : ACps) Parts << QString::number(uint(C), 16);
  return Parts.join(u'-');
}

}  // namespace

bool FastSameText(QStringView A, QStringView B)
{
  return A.size() == B.size() && EqualAt(A, 0, B);
}

// The position of the first equal word, counted from 0, or -1; with duplicates the earlier one
// wins.
int FastIndexText(QStringView AText, TFastWords AWords)
{
  int I = 0;
  for (QStringView W : AWords) {
    if (FastSameText(AText, W)) return I;
    ++I;
  }
  return -1;
}

bool FastMatchText(QStringView AText, TFastWords AWords) { return FastIndexText(AText, AWords) >= 0; }

// The part looked for comes first here and in FastEndsText and FastPosText, but second in
// FastContainsText. An empty part matches here and in FastEndsText, whereas the search reports it
// as not found.
bool FastStartsText(QStringView ASubText, QStringView AText)
{
  return ASubText.size() <= AText.size() && EqualAt(AText, 0, ASubText);
}

bool FastEndsText(QStringView ASubText, QStringView AText)
{
  return ASubText.size() <= AText.size() && EqualAt(AText, AText.size() - ASubText.size(), ASubText);
}

int FastPosText(QStringView ASubText, QStringView AText, int AOffset)
{
  if (ASubText.isEmpty()) return 0;
  // Offsets below 1 count as 1. From and Last are 0-based; Last is the final place where the whole
  // of ASubText still fits, and it is negative when ASubText is the longer one, so that no loop
  // runs.
  const qsizetype From = std::max(1, AOffset) - 1;
  const qsizetype Last = AText.size() - ASubText.size();
  const char16_t First = Fold(ASubText[0].unicode());
  // A first unit that is a letter can occur in two forms, so those searches go to the plain loop
  // at the end; the others can look for one exact value.
  if (First < u'a' || First > u'z') {
    qsizetype I = From;
#if defined(__SSE2__)
    // Only the character itself folds to it. With a second unit, eight pairs of the first unit and
    // the second (a letter in either case) are tried a step: a search per "<" of a page costs more
    // than the compare after it.
    if (ASubText.size() >= 2) {
      const char16_t* S = reinterpret_cast<const char16_t*>(AText.utf16());
      const char16_t Second = Fold(ASubText[1].unicode());
      const bool Letter = Second >= u'a' && Second <= u'z';
      const __m128i F = _mm_set1_epi16(short(First)), G = _mm_set1_epi16(short(Second));
      // Setting bit 0x20 maps both cases of a letter to the lower one, and no other unit lands on
      // a letter that way. For a second unit that is no letter the mask is 0, which leaves an
      // exact comparison.
      const __m128i Case = _mm_set1_epi16(Letter ? 0x20 : 0);
      const auto Pairs = [&](qsizetype AAt) {
        const __m128i X = _mm_cmpeq_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(S + AAt)), F);
        // Loads one unit further on, so lane K tells whether the unit after candidate K fits the
        // second one. Both lanes must agree, and EqualAt then confirms the whole text.
        const __m128i Y = _mm_cmpeq_epi16(_mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(S + AAt + 1)), Case), G);
        return _mm_and_si128(X, Y);
      };
      // Sixteen at a time, one mask bit each; the last step reads up to S[I + 16], inside the
      // text while I + 15 <= Last.
      for (; I + 16 <= Last + 1; I += 16)
        for (unsigned Mask = unsigned(_mm_movemask_epi8(_mm_packs_epi16(Pairs(I), Pairs(I + 8)))); Mask; Mask &= Mask - 1)
          if (EqualAt(AText, I + std::countr_zero(Mask), ASubText)) return int(I + std::countr_zero(Mask) + 1);
      // The last step reads up to S[I + 8], inside the text while I + 7 <= Last.
      for (; I + 8 <= Last + 1; I += 8) {
        // The byte mask holds two bits for each 16-bit lane: a hit in lane 3 sets bits 6 and 7,
        // Bit is 6 and Bit / 2 gives 3 again. Both bits are cleared before the next candidate, or
        // the same lane would be tried twice.
        for (unsigned Mask = unsigned(_mm_movemask_epi8(Pairs(I))); Mask;) {
          const int Bit = std::countr_zero(Mask);
          if (EqualAt(AText, I + Bit / 2, ASubText)) return int(I + Bit / 2 + 1);
          Mask &= ~(3u << Bit);
        }
      }
    }
#endif
    // The rest: the candidates found by a plain search.
    for (I = AText.indexOf(QChar(First), I); I >= 0 && I <= Last; I = AText.indexOf(QChar(First), I + 1))
      if (EqualAt(AText, I, ASubText)) return int(I + 1);
    return 0;
  }
  for (qsizetype I = From; I <= Last; ++I)
    if (Fold(AText[I].unicode()) == First && EqualAt(AText, I, ASubText)) return int(I + 1);
  return 0;
}

bool FastContainsText(QStringView AText, QStringView ASubText) { return FastPosText(ASubText, AText, 1) > 0; }

// Reads the code point at the 1-based AIndex; ALength is the number of units to step on. Outside
// the text it returns false with both results 0, which is how the loops over a text end.
bool TryReadCodePoint(QStringView AText, int AIndex, char32_t& ACodePoint, int& ALength)
{
  ACodePoint = 0;
  ALength = 0;
  if (AIndex < 1 || AIndex > AText.size()) return false;
  const char16_t U = AText[AIndex - 1].unicode();
  if (U >= 0xD800 && U <= 0xDBFF && AIndex < AText.size()) {
    const char16_t L = AText[AIndex].unicode();
    if (L >= 0xDC00 && L <= 0xDFFF) {
      // For D83D DE00: 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
      ACodePoint = 0x10000 + ((char32_t(U) - 0xD800) << 10) + (char32_t(L) - 0xDC00);
      ALength = 2;
      return true;
    }
  }
  // A surrogate without its partner comes back as its own value with length 1, so a walk over
  // broken text still moves on.
  ACodePoint = U;
  ALength = 1;
  return true;
}

// Returns the cluster at AIndex and moves AIndex behind it. Outside the text it returns an empty
// string and leaves AIndex as it was, so a loop must test the index itself, as the two functions
// below do.
QString NextGraphemeCluster(QStringView AText, int& AIndex)
{
  char32_t C;
  int L;
  if (!TryReadCodePoint(AText, AIndex, C, L)) return QString();
  const int Start = AIndex;
  int P = AIndex + L;
  char32_t N;
  int NL;
  const bool HasNext = TryReadCodePoint(AText, P, N, NL);
  // CR LF and a pair of regional indicators are complete with two code points. Four indicators in
  // a row therefore give two flags, and a third one alone starts a new cluster.
  if (HasNext && ((C == 0x0D && N == 0x0A) || (IsRegionalIndicator(C) && IsRegionalIndicator(N)))) {
    P += NL;
  } else {
    while (true) {
      while (TryReadCodePoint(AText, P, N, NL) && IsExtender(N)) P += NL;
      // A joiner takes in whatever code point follows, and the loop then collects that one's
      // extenders and a further joiner. U+1F469 U+200D U+1F4BB is thus one cluster. A joiner at
      // the end of the text stays with the cluster.
      if (TryReadCodePoint(AText, P, N, NL) && N == 0x200D) {
        P += NL;
        if (TryReadCodePoint(AText, P, N, NL)) P += NL;
        continue;
      }
      break;
    }
  }
  AIndex = P;
  return AText.mid(Start - 1, P - Start).toString();
}

QStringList SplitGraphemeClusters(QStringView AText)
{
  QStringList Out;
  for (int I = 1; I <= AText.size();) Out << NextGraphemeCluster(AText, I);
  return Out;
}

int CountGraphemeClusters(QStringView AText)
{
  int N = 0;
  for (int I = 1; I <= AText.size(); ++N) NextGraphemeCluster(AText, I);
  return N;
}

// True when one code point is an emoji by itself or is the keycap mark U+20E3, or when U+FE0F
// occurs together with a capable character. So U+00A9 alone is text, and U+00A9 U+FE0F is an
// emoji.
bool IsEmojiCluster(QStringView ACluster)
{
  if (ACluster.isEmpty()) return false;
  const std::vector<char32_t> Cps = CodePoints(ACluster);
  bool Fe0f = false, Capable = false;
  for (char32_t C : Cps) {
    if (IsEmojiPresentation(C) || C == 0x20E3) return true;
    if (C == 0xFE0F) Fe0f = true;
    if (IsEmojiCapable(C)) Capable = true;
  }
  return Fe0f && Capable;
}

// Keys from the most exact to the most general, for a caller that tries them in turn. U+1F469
// U+1F3FD U+200D U+1F4BB gives "1f469-1f3fd-200d-1f4bb", then "1f469-200d-1f4bb" without the skin
// tone, then "1f469", the part before the first joiner. Anything that is not an emoji cluster
// gives an empty list.
QStringList EmojiAssetKeyCandidates(QStringView ACluster)
{
  QStringList Keys;
  if (!IsEmojiCluster(ACluster)) return Keys;
  const std::vector<char32_t> All = CodePoints(ACluster);
  auto Without = [&](bool AVs, bool ASkin) {
    std::vector<char32_t> R;
    for (char32_t C : All)
      if (!(AVs && (C == 0xFE0E || C == 0xFE0F)) && !(ASkin && IsSkinTone(C))) R.push_back(C);
    return R;
  };
  std::vector<char32_t> Both = Without(true, true);
  std::vector<char32_t> Base(Both.begin(), std::find(Both.begin(), Both.end(), char32_t(0x200D)));
  for (const std::vector<char32_t>& V : {All, Without(true, false), Without(false, true), Both, Base}) {
    const QString K = KeyOf(V);
    // Variants often coincide, as when there is no variation selector to remove, and a lone skin
    // tone leaves nothing once it is stripped; repeated and empty keys are skipped.
    if (!K.isEmpty() && !Keys.contains(K, Qt::CaseInsensitive)) Keys << K;
  }
  return Keys;
}

std::vector<TEmojiTextRun> SplitEmojiTextRuns(QStringView AText)
{
  std::vector<TEmojiTextRun> Runs;
  for (const QString& Cluster : SplitGraphemeClusters(AText)) {
    if (IsEmojiCluster(Cluster)) {
      const QStringList Keys = EmojiAssetKeyCandidates(Cluster);
      // Each emoji gets a run of its own, even next to another emoji, and carries the key of its
      // full sequence. Neighbouring text clusters are merged into one run instead.
      Runs.push_back({etrEmoji, Cluster, Keys.isEmpty() ? QString() : Keys.first()});
    } else if (!Runs.empty() && Runs.back().Kind == etrText) {
      Runs.back().Text += Cluster;
    } else {
      Runs.push_back({etrText, Cluster, QString()});
    }
  }
  return Runs;
}

// An emoji advances by the font size, but by no less than 1, so zero and negative sizes still give
// a usable width.
float EmojiAdvanceWidth(float AFontSize) { return std::max(AFontSize, 1.0f); }

QString HtmlMd5Hex(QStringView AText) { return THtmlMd5().Add(AText).Hex(); }

namespace {

bool IsHighSurrogate(char16_t AChar) { return AChar >= 0xD800 && AChar <= 0xDBFF; }

constexpr quint32 kMd5Sines[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

constexpr quint32 Rotl(quint32 AValue, int AShift) { return (AValue << AShift) | (AValue >> (32 - AShift)); }

}  // namespace

// RFC 1321, with the rounds spelled out: a table solve digests about a kilobyte per cell, and the
// per-call work of a general hash object cost more than the rounds.
void THtmlMd5::Compress(const unsigned char* ABlock)
{
  quint32 x[16];
  // The block is read as little-endian words whatever the byte order of the machine, and needs no
  // alignment.
  for (int k = 0; k < 16; ++k) x[k] = qFromLittleEndian<quint32>(ABlock + 4 * k);
  quint32 a = FState[0], b = FState[1], c = FState[2], d = FState[3];
// The letters change places from step to step, so that each step writes the variable the next one
// takes as its B. Every step depends on the one before, so their order is fixed.
#define FV_MD5_STEP(MIX, A, B, C, D, WORD, SHIFT, SINE) A = B + Rotl(A + (MIX) + x[WORD] + SINE, SHIFT)
  // The second round's mix as a sum of its two disjoint halves: the half without B, the value
  // the step before made, is added while B is still being computed.
#define FV_MD5_STEP_G(A, B, C, D, WORD, SHIFT, SINE) A = B + Rotl(A + x[WORD] + SINE + (C & ~D) + (B & D), SHIFT)
  // First round: the mix picks bits of c where b is set and bits of d elsewhere, written with one
  // operation less than the usual form. The words are taken in order.
  FV_MD5_STEP(d ^ (b & (c ^ d)), a, b, c, d, 0, 7, kMd5Sines[0]);
  FV_MD5_STEP(c ^ (a & (b ^ c)), d, a, b, c, 1, 12, kMd5Sines[1]);
  FV_MD5_STEP(b ^ (d & (a ^ b)), c, d, a, b, 2, 17, kMd5Sines[2]);
  FV_MD5_STEP(a ^ (c & (d ^ a)), b, c, d, a, 3, 22, kMd5Sines[3]);
  FV_MD5_STEP(d ^ (b & (c ^ d)), a, b, c, d, 4, 7, kMd5Sines[4]);
  FV_MD5_STEP(c ^ (a & (b ^ c)), d, a, b, c, 5, 12, kMd5Sines[5]);
  FV_MD5_STEP(b ^ (d & (a ^ b)), c, d, a, b, 6, 17, kMd5Sines[6]);
  FV_MD5_STEP(a ^ (c & (d ^ a)), b, c, d, a, 7, 22, kMd5Sines[7]);
  FV_MD5_STEP(d ^ (b & (c ^ d)), a, b, c, d, 8, 7, kMd5Sines[8]);
  FV_MD5_STEP(c ^ (a & (b ^ c)), d, a, b, c, 9, 12, kMd5Sines[9]);
  FV_MD5_STEP(b ^ (d & (a ^ b)), c, d, a, b, 10, 17, kMd5Sines[10]);
  FV_MD5_STEP(a ^ (c & (d ^ a)), b, c, d, a, 11, 22, kMd5Sines[11]);
  FV_MD5_STEP(d ^ (b & (c ^ d)), a, b, c, d, 12, 7, kMd5Sines[12]);
  FV_MD5_STEP(c ^ (a & (b ^ c)), d, a, b, c, 13, 12, kMd5Sines[13]);
  FV_MD5_STEP(b ^ (d & (a ^ b)), c, d, a, b, 14, 17, kMd5Sines[14]);
  FV_MD5_STEP(a ^ (c & (d ^ a)), b, c, d, a, 15, 22, kMd5Sines[15]);
  // Second round: the words advance by 5 modulo 16, starting at 1.
  FV_MD5_STEP_G(a, b, c, d, 1, 5, kMd5Sines[16]);
  FV_MD5_STEP_G(d, a, b, c, 6, 9, kMd5Sines[17]);
  FV_MD5_STEP_G(c, d, a, b, 11, 14, kMd5Sines[18]);
  FV_MD5_STEP_G(b, c, d, a, 0, 20, kMd5Sines[19]);
  FV_MD5_STEP_G(a, b, c, d, 5, 5, kMd5Sines[20]);
  FV_MD5_STEP_G(d, a, b, c, 10, 9, kMd5Sines[21]);
  FV_MD5_STEP_G(c, d, a, b, 15, 14, kMd5Sines[22]);
  FV_MD5_STEP_G(b, c, d, a, 4, 20, kMd5Sines[23]);
  FV_MD5_STEP_G(a, b, c, d, 9, 5, kMd5Sines[24]);
  FV_MD5_STEP_G(d, a, b, c, 14, 9, kMd5Sines[25]);
  FV_MD5_STEP_G(c, d, a, b, 3, 14, kMd5Sines[26]);
  FV_MD5_STEP_G(b, c, d, a, 8, 20, kMd5Sines[27]);
  FV_MD5_STEP_G(a, b, c, d, 13, 5, kMd5Sines[28]);
  FV_MD5_STEP_G(d, a, b, c, 2, 9, kMd5Sines[29]);
  FV_MD5_STEP_G(c, d, a, b, 7, 14, kMd5Sines[30]);
  FV_MD5_STEP_G(b, c, d, a, 12, 20, kMd5Sines[31]);
  // Third round: a plain exclusive or of three values; the words advance by 3 modulo 16, starting
  // at 5.
  FV_MD5_STEP(b ^ c ^ d, a, b, c, d, 5, 4, kMd5Sines[32]);
  FV_MD5_STEP(a ^ b ^ c, d, a, b, c, 8, 11, kMd5Sines[33]);
  FV_MD5_STEP(d ^ a ^ b, c, d, a, b, 11, 16, kMd5Sines[34]);
  FV_MD5_STEP(c ^ d ^ a, b, c, d, a, 14, 23, kMd5Sines[35]);
  FV_MD5_STEP(b ^ c ^ d, a, b, c, d, 1, 4, kMd5Sines[36]);
  FV_MD5_STEP(a ^ b ^ c, d, a, b, c, 4, 11, kMd5Sines[37]);
  FV_MD5_STEP(d ^ a ^ b, c, d, a, b, 7, 16, kMd5Sines[38]);
  FV_MD5_STEP(c ^ d ^ a, b, c, d, a, 10, 23, kMd5Sines[39]);
  FV_MD5_STEP(b ^ c ^ d, a, b, c, d, 13, 4, kMd5Sines[40]);
  FV_MD5_STEP(a ^ b ^ c, d, a, b, c, 0, 11, kMd5Sines[41]);
  FV_MD5_STEP(d ^ a ^ b, c, d, a, b, 3, 16, kMd5Sines[42]);
  FV_MD5_STEP(c ^ d ^ a, b, c, d, a, 6, 23, kMd5Sines[43]);
  FV_MD5_STEP(b ^ c ^ d, a, b, c, d, 9, 4, kMd5Sines[44]);
  FV_MD5_STEP(a ^ b ^ c, d, a, b, c, 12, 11, kMd5Sines[45]);
  FV_MD5_STEP(d ^ a ^ b, c, d, a, b, 15, 16, kMd5Sines[46]);
  FV_MD5_STEP(c ^ d ^ a, b, c, d, a, 2, 23, kMd5Sines[47]);
  // Fourth round: the words advance by 7 modulo 16, starting at 0.
  FV_MD5_STEP(c ^ (b | ~d), a, b, c, d, 0, 6, kMd5Sines[48]);
  FV_MD5_STEP(b ^ (a | ~c), d, a, b, c, 7, 10, kMd5Sines[49]);
  FV_MD5_STEP(a ^ (d | ~b), c, d, a, b, 14, 15, kMd5Sines[50]);
  FV_MD5_STEP(d ^ (c | ~a), b, c, d, a, 5, 21, kMd5Sines[51]);
  FV_MD5_STEP(c ^ (b | ~d), a, b, c, d, 12, 6, kMd5Sines[52]);
  FV_MD5_STEP(b ^ (a | ~c), d, a, b, c, 3, 10, kMd5Sines[53]);
  FV_MD5_STEP(a ^ (d | ~b), c, d, a, b, 10, 15, kMd5Sines[54]);
  FV_MD5_STEP(d ^ (c | ~a), b, c, d, a, 1, 21, kMd5Sines[55]);
  FV_MD5_STEP(c ^ (b | ~d), a, b, c, d, 8, 6, kMd5Sines[56]);
  FV_MD5_STEP(b ^ (a | ~c), d, a, b, c, 15, 10, kMd5Sines[57]);
  FV_MD5_STEP(a ^ (d | ~b), c, d, a, b, 6, 15, kMd5Sines[58]);
  FV_MD5_STEP(d ^ (c | ~a), b, c, d, a, 13, 21, kMd5Sines[59]);
  FV_MD5_STEP(c ^ (b | ~d), a, b, c, d, 4, 6, kMd5Sines[60]);
  FV_MD5_STEP(b ^ (a | ~c), d, a, b, c, 11, 10, kMd5Sines[61]);
  FV_MD5_STEP(a ^ (d | ~b), c, d, a, b, 2, 15, kMd5Sines[62]);
  FV_MD5_STEP(d ^ (c | ~a), b, c, d, a, 9, 21, kMd5Sines[63]);
#undef FV_MD5_STEP
#undef FV_MD5_STEP_G
  // The result is added to the state from before the block, wrapping at 32 bits, which chains each
  // block to all earlier ones.
  FState[0] += a;
  FState[1] += b;
  FState[2] += c;
  FState[3] += d;
}

// Keeps FUsed below 64 between calls by digesting a block as soon as it is full. The vector path
// in Add and the padding in HexInto both count on that.
void THtmlMd5::PutByte(unsigned char AByte)
{
  FBlock[FUsed++] = AByte;
  ++FLength;
  if (FUsed == 64) {
    Compress(FBlock);
    FUsed = 0;
  }
}

// The UTF-8 bytes Qt's encoder writes for the unit at AAt (a pair taken whole, a lone surrogate
// as "?"); the next unit's place. A high surrogate at the end is held back for the next piece.
const char16_t* THtmlMd5::PutUnit(const char16_t* AAt, const char16_t* AEnd, bool ALowerAscii)
{
  char16_t u = *AAt++;
  if (u < 0x80) {
    if (ALowerAscii && u >= u'A' && u <= u'Z') u = char16_t(u + 32);
    PutByte((unsigned char)(u));
  } else if (u < 0x800) {
    PutByte((unsigned char)(0xC0 | (u >> 6)));
    PutByte((unsigned char)(0x80 | (u & 0x3F)));
  } else if (u < 0xD800 || u > 0xDFFF) {
    PutByte((unsigned char)(0xE0 | (u >> 12)));
    PutByte((unsigned char)(0x80 | ((u >> 6) & 0x3F)));
    PutByte((unsigned char)(0x80 | (u & 0x3F)));
  } else if (IsHighSurrogate(u)) {
    if (AAt == AEnd) {
      // Nothing is written yet: the partner may be the first unit of the next piece. Add or
      // HexInto settles it.
      FPending = u;
    } else if (*AAt >= 0xDC00 && *AAt <= 0xDFFF) {
      const char32_t c = 0x10000 + (char32_t(u - 0xD800) << 10) + char32_t(*AAt++ - 0xDC00);
      PutByte((unsigned char)(0xF0 | (c >> 18)));
      PutByte((unsigned char)(0x80 | ((c >> 12) & 0x3F)));
      PutByte((unsigned char)(0x80 | ((c >> 6) & 0x3F)));
      PutByte((unsigned char)(0x80 | (c & 0x3F)));
    } else {
      PutByte('?');
    }
  } else {
    PutByte('?');
  }
  return AAt;
}

// The digest depends only on the joined text, not on where it was cut: "ab" then "c" equals "a"
// then "bc". A caller for whom the borders matter has to add a separator. ALowerAscii applies to
// this piece alone.
THtmlMd5& THtmlMd5::Add(QStringView AText, bool ALowerAscii)
{
  // Leaves a held surrogate waiting across an empty piece, and guarantees that the first unit can
  // be read below.
  if (AText.isEmpty()) return *this;
  const char16_t* p = AText.utf16();
  const char16_t* const end = p + AText.size();
  if (FPending != 0) {
    // The held high surrogate with this piece's first unit.
    const char16_t pair[2] = {FPending, *p};
    FPending = 0;
    if (pair[1] >= 0xDC00 && pair[1] <= 0xDFFF) {
      // The pair is complete in the small array, so PutUnit cannot hold it back again. Only its
      // second half came from this piece, hence the single step of p.
      PutUnit(pair, pair + 2, false);
      ++p;
    } else {
      PutByte('?');
    }
  }
#if defined(__SSE2__)
  // ASCII sixty-four units a step (or sixteen, up to the first wider unit, where the sixty-four
  // hold one), narrowed straight into the block at its fill: the block's spare half takes what
  // runs past its end, moved to its start once it is compressed.
  const __m128i high = _mm_set1_epi16(short(0xFF80)), zero = _mm_setzero_si128();
  // Packs sixteen units into sixteen bytes. The comparisons are signed, so bytes from 0x80 up
  // count as negative and never pass for capitals.
  const auto narrow = [&](__m128i AX, __m128i AY) {
    const __m128i bytes = _mm_packus_epi16(AX, AY);
    if (!ALowerAscii) return bytes;
    const __m128i upper = _mm_and_si128(_mm_cmpgt_epi8(bytes, _mm_set1_epi8('A' - 1)), _mm_cmpgt_epi8(_mm_set1_epi8('Z' + 1), bytes));
    return _mm_add_epi8(bytes, _mm_and_si128(upper, _mm_set1_epi8(0x20)));
  };
  const auto load = [&](int AAt) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + AAt)); };
  const auto store = [&](int AAt, __m128i ABytes) { _mm_storeu_si128(reinterpret_cast<__m128i*>(FBlock + AAt), ABytes); };
  const auto carry = [&](int ABytes) {  // after a compress: the spare half's bytes to the start
    for (int k = 0; k < ABytes; k += 16) store(k, _mm_loadu_si128(reinterpret_cast<const __m128i*>(FBlock + 64 + k)));
  };
  while (end - p >= 16) {
    while (end - p >= 64) {
      const __m128i v0 = load(0), v1 = load(8), v2 = load(16), v3 = load(24), v4 = load(32), v5 = load(40), v6 = load(48),
                    v7 = load(56);
      const __m128i any = _mm_or_si128(_mm_or_si128(_mm_or_si128(v0, v1), _mm_or_si128(v2, v3)),
                                       _mm_or_si128(_mm_or_si128(v4, v5), _mm_or_si128(v6, v7)));
      // The units were or-ed together, so one test shows whether any of the sixty-four is 0x80 or
      // above; if so, the sixteen-unit step below takes over.
      if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(any, high), zero)) != 0xFFFF) break;
      store(FUsed, narrow(v0, v1));
      store(FUsed + 16, narrow(v2, v3));
      store(FUsed + 32, narrow(v4, v5));
      store(FUsed + 48, narrow(v6, v7));
      Compress(FBlock);
      // FUsed stays the same: 64 bytes came in and 64 were digested. With FUsed = 10, the last 10
      // bytes written lie at 64 to 73 and move to the start.
      carry(FUsed);
      FLength += 64;
      p += 64;
    }
    if (end - p < 16) break;
    const __m128i x = load(0), y = load(8);
    // Two bits a unit, set for an ASCII one.
    const uint32_t ascii = uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(x, high), zero))) |
                           uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(y, high), zero))) << 16;
    // If the first wider unit is number 5, the lowest ten bits are set and the count is 5; with
    // all thirty-two set it is 16.
    const int count = std::countr_one(ascii) / 2;
    store(FUsed, narrow(x, y));  // the bytes past the count are written over later
    FUsed += count;
    FLength += quint64(count);
    p += count;
    if (FUsed >= 64) {
      Compress(FBlock);
      // Reduced before the carry, which then moves just the bytes left over, at most 15 of them,
      // in one 16-byte copy.
      FUsed -= 64;
      carry(FUsed);
    }
    // A count below 16 means that p now points at a unit that is not ASCII, which goes through the
    // scalar encoder before the vector loop tries again.
    if (count < 16) p = PutUnit(p, end, ALowerAscii);
  }
#endif
  while (p < end) p = PutUnit(p, end, ALowerAscii);
  return *this;
}

// Writes exactly 32 characters without a terminating NUL. Padding and the last compressions change
// the state, so this ends the digest: it can be asked for once, and nothing may be added
// afterwards.
void THtmlMd5::HexInto(char* AOut)
{
  if (FPending != 0) {
    FPending = 0;
    PutByte('?');  // a high surrogate left unpaired
  }
  // Taken after the held surrogate has been written, since that byte counts, and before the
  // padding, which does not.
  const quint64 bits = FLength * 8;
  FBlock[FUsed++] = 0x80;
  // The last 8 bytes of the final block are reserved for the length. After 55 bytes of text the
  // 0x80 mark brings FUsed to 56 and one block is enough; after 56 it is 57, and the length moves
  // to an extra block.
  if (FUsed > 56) {
    std::memset(FBlock + FUsed, 0, size_t(64 - FUsed));
    Compress(FBlock);
    FUsed = 0;
  }
  std::memset(FBlock + FUsed, 0, size_t(56 - FUsed));
  for (int k = 0; k < 8; ++k) FBlock[56 + k] = (unsigned char)(bits >> (8 * k));
  Compress(FBlock);
  static const char kDigits[] = "0123456789abcdef";
  for (int k = 0; k < 16; ++k) {
    // Takes the state's bytes lowest first: for k = 5 that is word 1 shifted right by 8.
    const unsigned char byte = (unsigned char)(FState[k / 4] >> (8 * (k % 4)));
    AOut[2 * k] = kDigits[byte >> 4];
    AOut[2 * k + 1] = kDigits[byte & 0xF];
  }
}

QString THtmlMd5::Hex()
{
  char buffer[32];
  HexInto(buffer);
  return QString::fromLatin1(buffer, 32);
}
