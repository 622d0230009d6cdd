/*
 * Turns HTML character references, numeric and named, into UTF-16 text. HtmlDecodeCharRefs copies
 * the text between ampersands unchanged and asks HtmlReadCharRef at each ampersand for the
 * replacement units and the number of characters they stand for. Named references come from one
 * constant table, which HtmlLookupNamedRef searches too, for a whole name. The search is binary,
 * so the table must stay sorted by byte value or names are missed.
 */
#include "html/dom/FvHtml.Entities.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace {

struct TNamedRef {
  const char* Name;
  char32_t First;
  char32_t Second;
};

const TNamedRef kNamedRefs[] = {
#include "html/dom/HtmlEntities.Table.inc"
};

// Counts the semicolon. Both name buffers are sized from it, so a longer table name could never
// match.
constexpr int kLongestName = 32;  // "CounterClockwiseContourIntegral;"

// Numeric references to these C1 controls mean the windows-1252 characters.
const char16_t kC1Replacement[32] = {
    0x20AC, 0x81, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x8D, 0x017D, 0x8F, 0x90, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D, 0x017E, 0x0178};

bool IsAsciiAlnum(char16_t C)
{
  return (C >= '0' && C <= '9') || (C >= 'a' && C <= 'z') || (C >= 'A' && C <= 'Z');
}

// Above U+FFFF a surrogate pair is written: U+1F600 leaves 0xF600, giving 0xD83D and 0xDE00.
void Put(THtmlCharRef& R, char32_t Cp)
{
  if (Cp >= 0x10000) {
    Cp -= 0x10000;
    R.Units[R.Count++] = char16_t(0xD800 + (Cp >> 10));
    R.Units[R.Count++] = char16_t(0xDC00 + (Cp & 0x3FF));
  } else {
    R.Units[R.Count++] = char16_t(Cp);
  }
}

// B has no terminator, hence BLen. A longer A that starts with B sorts after it: "amp" against
// "am" gives 1.
int CompareName(const char* A, const char* B, int BLen)
{
  const int C = std::strncmp(A, B, size_t(BLen));
  if (C != 0) return C;
  return A[BLen] == 0 ? 0 : 1;
}

const TNamedRef* FindExact(const char* Name, int Len)
{
  const TNamedRef* Lo = std::begin(kNamedRefs);
  const TNamedRef* Hi = std::end(kNamedRefs);
  while (Lo < Hi) {
    const TNamedRef* Mid = Lo + (Hi - Lo) / 2;
    const int C = CompareName(Mid->Name, Name, Len);
    if (C == 0) return Mid;
    if (C < 0) Lo = Mid + 1; else Hi = Mid;
  }
  return nullptr;
}

}  // namespace

bool HtmlLookupNamedRef(QStringView AName, char32_t& AFirst, char32_t& ASecond)
{
  // Must precede the copy, which has no bounds check of its own.
  if (AName.size() > kLongestName) return false;
  char Buf[kLongestName + 1];
  for (qsizetype I = 0; I < AName.size(); ++I) {
    const char16_t C = AName[I].unicode();
    if (!IsAsciiAlnum(C) && C != ';') return false;
    Buf[I] = char(C);
  }
  const TNamedRef* R = FindExact(Buf, int(AName.size()));
  if (!R) return false;
  AFirst = R->First;
  ASecond = R->Second;
  return true;
}

THtmlCharRef HtmlReadCharRef(QStringView AText, qsizetype AAmp, bool AInAttribute)
{
  THtmlCharRef R;
  const qsizetype N = AText.size();
  qsizetype P = AAmp + 1;
  if (P >= N) return R;
  const char16_t C = AText[P].unicode();
  if (C == '#') {
    ++P;
    bool Hex = false;
    if (P < N && (AText[P] == u'x' || AText[P] == u'X')) { Hex = true; ++P; }
    const qsizetype DigitsStart = P;
    // The last value still multiplied is at most 0x10FFFF, so the result peaks at 0x10FFFFF and
    // cannot wrap.
    char32_t Value = 0;
    for (; P < N; ++P) {
      const char16_t D = AText[P].unicode();
      int V;
      if (D >= '0' && D <= '9') V = D - '0';
      else if (Hex && D >= 'a' && D <= 'f') V = D - 'a' + 10;
      else if (Hex && D >= 'A' && D <= 'F') V = D - 'A' + 10;
      else break;
      // Saturate: anything past U+10FFFF is out of range whatever follows.
      Value = Value > 0x10FFFF ? Value : Value * (Hex ? 16 : 10) + char32_t(V);
    }
    if (P == DigitsStart) return R;  // "&#" or "&#x" without digits stays as written
    if (P < N && AText[P] == u';') ++P;
    R.Consumed = P - AAmp;
    // Zero, surrogates and out-of-range values become U+FFFD; "&#128;" takes entry 0 of the C1
    // table, U+20AC.
    if (Value == 0 || Value > 0x10FFFF || (Value >= 0xD800 && Value <= 0xDFFF))
      Value = 0xFFFD;
    else if (Value >= 0x80 && Value <= 0x9F)
      Value = kC1Replacement[Value - 0x80];
    Put(R, Value);
    return R;
  }
  if (!IsAsciiAlnum(C)) return R;
  // Gather the longest run a name can have, then take the longest listed prefix of it.
  char Buf[kLongestName + 1];
  int Len = 0;
  while (P < N && Len < kLongestName) {
    const char16_t D = AText[P].unicode();
    if (IsAsciiAlnum(D)) { Buf[Len++] = char(D); ++P; continue; }
    if (D == ';') { Buf[Len++] = ';'; }
    break;
  }
  // With "not" listed but no longer prefix, "&notit;" consumes four characters and leaves "it;" as
  // text.
  for (int L = Len; L > 0; --L) {
    const TNamedRef* Ref = FindExact(Buf, L);
    if (!Ref) continue;
    // Keeps query strings in attributes whole: "&copy=2" stays as written, and no shorter prefix
    // is tried.
    if (Buf[L - 1] != ';' && AInAttribute && AAmp + 1 + L < N) {
      const char16_t Next = AText[AAmp + 1 + L].unicode();
      if (Next == '=' || IsAsciiAlnum(Next)) return R;
    }
    R.Consumed = 1 + L;
    Put(R, Ref->First);
    if (Ref->Second) Put(R, Ref->Second);
    return R;
  }
  return R;
}

QString HtmlDecodeCharRefs(QStringView AText, bool AInAttribute)
{
  const qsizetype First = AText.indexOf(u'&');
  if (First < 0) return AText.toString();
  QString Out;
  Out.reserve(AText.size());
  Out.append(AText.left(First));
  for (qsizetype I = First; I < AText.size();) {
    if (AText[I] != u'&') {
      const qsizetype Next = AText.indexOf(u'&', I);
      const qsizetype End = Next < 0 ? AText.size() : Next;
      Out.append(AText.mid(I, End - I));
      I = End;
      continue;
    }
    const THtmlCharRef R = HtmlReadCharRef(AText, I, AInAttribute);
    if (R.Consumed == 0) {
      Out.append(u'&');
      ++I;
      continue;
    }
    Out.append(QStringView(R.Units, R.Count));
    // Continues after the reference, so decoded output is not decoded again: "&amp;lt;" gives
    // "&lt;".
    I += R.Consumed;
  }
  return Out;
}
