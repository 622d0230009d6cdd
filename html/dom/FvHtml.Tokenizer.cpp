/*
 * Turns UTF-16 HTML text into tokens and passes each to a sink, as the state machine of the HTML
 * standard does. Run loops over FState; a state reads a unit with Consume, or a whole run by a
 * bulk search, and steps back with Reconsume when another state must judge the unit. Text gathers
 * in FChars, as a mere span of the source for as long as it matches it and in a buffer after that,
 * while tags, comments and doctypes are built in FTok. Both are reused, and pending text is
 * flushed before another token goes out, which keeps source order. ShareSlicesOf has to come
 * before Run for text to be passed as slices.
 */
#include "html/dom/FvHtml.Tokenizer.h"

#include "html/dom/FvHtml.Dom.h"
#include "html/dom/FvHtml.Entities.h"
#include "html/dom/FvHtml.TagNames.h"

#include <array>
#include <cstring>
#include <initializer_list>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Negative, so it differs from every UTF-16 unit, NUL included; this is why Consume and the class
// tests work on int.
constexpr int kEof = -1;

// A carriage return is not listed: Consume turns it into a line feed first. Code that looks at raw
// source units must therefore stop at '\r' by itself.
bool IsWs(int C) { return C == 0x09 || C == 0x0A || C == 0x0C || C == 0x20; }
bool IsAlpha(int C) { return (C >= 'a' && C <= 'z') || (C >= 'A' && C <= 'Z'); }
bool IsUpper(int C) { return C >= 'A' && C <= 'Z'; }
// Folds A-Z only, so 'A' (65) becomes 'a' (97) and letters outside ASCII stay as they are. Test
// for kEof before calling, as the result is cut to a UTF-16 unit.
char16_t Lower(int C) { return char16_t(IsUpper(C) ? C + 32 : C); }

// Whether the N units at A and B are equal. Names and short strings: compared here eight bytes
// a step, which costs less than a library call.
[[gnu::always_inline]] inline bool SameUnits(const void* A, const void* B, qsizetype N)
{
  // Both sides must hold at least N units. The reads go through memcpy because the texts may start
  // at an address that is not a multiple of eight.
  const auto* X = static_cast<const unsigned char*>(A);
  const auto* Y = static_cast<const unsigned char*>(B);
  const size_t Bytes = size_t(N) * sizeof(char16_t);
  if (Bytes < 8) {
    // Two or three units: the first two and the last two, overlapping; else one or none.
    if (Bytes >= 4) {
      // Three units are 6 bytes, so the two reads cover bytes 0-3 and 2-5; with two units both
      // reads cover the same four bytes.
      uint32_t U, V, W, Z;
      std::memcpy(&U, X, 4);
      std::memcpy(&V, Y, 4);
      std::memcpy(&W, X + Bytes - 4, 4);
      std::memcpy(&Z, Y + Bytes - 4, 4);
      return U == V && W == Z;
    }
    if (Bytes == 0) return true;
    uint16_t U, V;
    std::memcpy(&U, X, 2);
    std::memcpy(&V, Y, 2);
    return U == V;
  }
  uint64_t U, V;
  // The strict compare leaves the last one to eight bytes to the step after the loop. Five units
  // are 10 bytes: one turn reads bytes 0-7, the tail reads 2-9.
  for (size_t I = 0; I + 8 < Bytes; I += 8) {
    std::memcpy(&U, X + I, 8);
    std::memcpy(&V, Y + I, 8);
    if (U != V) return false;
  }
  // The last eight bytes, overlapping the step before when the length is not a multiple.
  std::memcpy(&U, X + Bytes - 8, 8);
  std::memcpy(&V, Y + Bytes - 8, 8);
  return U == V;
}

// Attribute names most pages use, as strings viewing static text: such a name costs no
// allocation, and copying or freeing one no atomic count.
// Found by length and first letter, so a look-up compares one or two entries at most.
class TNameTable {
public:
  // A name must begin with a-z and have 1 to 15 units, since Key indexes FBuckets without a check.
  // The strings only view the characters, so these must live as long as the table; literals do.
  explicit TNameTable(std::initializer_list<const char16_t*> ANames)
  {
    for (const char16_t* N : ANames) {
      const QString S = QString::fromRawData(reinterpret_cast<const QChar*>(N), qsizetype(std::char_traits<char16_t>::length(N)));
      FBuckets[Key(S)].push_back(S);
    }
  }
  // AName must not be empty, as its first unit is read. Nothing is lower-cased here: a name with a
  // capital, or one not in the table, comes back as a newly allocated string.
  QString Find(QStringView AName) const
  {
    if (AName.size() < kMaxLength && AName[0] >= u'a' && AName[0] <= u'z') {
      // constData, as utf16() would copy a string that views static text.
      for (const QString& N : FBuckets[Key(AName)])
        if (N.size() == AName.size() && SameUnits(N.constData(), AName.utf16(), AName.size()))
          return N;
    }
    return AName.toString();
  }

private:
  static constexpr qsizetype kMaxLength = 16;
  // Each length has 26 slots, one per first letter: "id" gives 2 * 26 + 8 = 60. The largest key,
  // 15 * 26 + 25 = 415, is the last of the 416 buckets, which is why kMaxLength itself is
  // excluded.
  static size_t Key(QStringView S) { return size_t(S.size()) * 26 + size_t(S[0].unicode() - u'a'); }
  std::vector<QString> FBuckets[kMaxLength * 26];
};

// Tag names of the table come as its own strings (no allocation, and their id known at once).
QString InternedTagName(QStringView AName)
{
  // Id 0 stands for a name that is not in the table. The look-up is exact, so the caller passes
  // lower-case names.
  const uint8_t Id = HtmlTags::IdByText(AName);
  return Id ? HtmlTags::Name(Id) : AName.toString();
}

QString InternedAttributeName(QStringView AName)
{
  // Built on the first call and kept for the rest of the program; C++ makes that initialisation
  // happen once even when threads race for it.
  static const TNameTable kNames{
      u"accesskey", u"action", u"align", u"alt", u"aria-hidden", u"aria-label", u"async", u"border", u"cellpadding",
      u"cellspacing", u"charset", u"checked", u"class", u"colspan", u"content", u"crossorigin", u"defer", u"dir",
      u"disabled", u"for", u"height", u"hidden", u"href", u"http-equiv", u"id", u"lang", u"media", u"method",
      u"name", u"placeholder", u"property", u"rel", u"role", u"rowspan", u"selected", u"size", u"span", u"src",
      u"start", u"style", u"summary", u"tabindex", u"target", u"title", u"type", u"valign", u"value", u"width"};
  return kNames.Find(AName);
}

// ASCII classes for the name runs, one table look-up a unit instead of a chain of compares.
enum : uint8_t { kEndsTagName = 1, kEndsAttributeName = 2, kUpperCase = 4 };
// A unit that stops the run does not have to end the name. NUL and '\r' are here because Consume
// or the state must replace them, and a quote or "<" in an attribute name is appended by the state
// after the stop.
constexpr auto kNameClass = [] {
  std::array<uint8_t, 128> T{};
  for (char16_t C : {u'\t', u'\n', u'\f', u' ', u'/', u'>', u'\0', u'\r'}) T[C] = kEndsTagName | kEndsAttributeName;
  for (char16_t C : {u'=', u'"', u'\'', u'<'}) T[C] |= kEndsAttributeName;
  for (char16_t C = u'A'; C <= u'Z'; ++C) T[C] = kUpperCase;
  return T;
}();

// The end of the run of name units from AFrom that none of AEnds ends; AUpper is set when the
// run holds an ASCII capital.
[[gnu::always_inline]] inline qsizetype NameRunEnd(const char16_t* AText, qsizetype AFrom, qsizetype AEnd, uint8_t AEnds,
                                                   bool& AUpper)
{
  // Gathers the classes of the units passed over, never of the one that ends the run, so AUpper
  // speaks of the name alone.
  uint8_t Seen = 0;
  qsizetype I = AFrom;
#if defined(__SSE2__)
  // Eight units a step to the next one below "@" (every unit that ends a name is) or an ASCII
  // capital; units between are plain name units. Compared unsigned through the sign flip.
  const __m128i Flip = _mm_set1_epi16(short(0x8000));
  const __m128i Below = _mm_set1_epi16(short(0x8000 + 0x40));
  const __m128i AfterA = _mm_set1_epi16(short(0x8000 + 'A' - 1)), BeforeZ = _mm_set1_epi16(short(0x8000 + 'Z' + 1));
  // Loads only while eight whole units remain, so nothing past AEnd is read; the rest goes to the
  // scalar loop.
  while (I + 8 <= AEnd) {
    const __m128i X = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(AText + I)), Flip);
    const __m128i Hit = _mm_or_si128(_mm_cmplt_epi16(X, Below), _mm_and_si128(_mm_cmpgt_epi16(X, AfterA), _mm_cmplt_epi16(X, BeforeZ)));
    const int Mask = _mm_movemask_epi8(Hit);
    if (!Mask) {
      I += 8;
      continue;
    }
    // The mask has two bits per unit, hence the halving. A hit is below 0x40 or in A-Z, so the
    // table index that follows stays under 128.
    I += __builtin_ctz(unsigned(Mask)) / 2;
    const uint8_t K = kNameClass[AText[I]];
    if (K & AEnds) {
      AUpper = (Seen & kUpperCase) != 0;
      return I;
    }
    // A digit, a "-" or a capital is a hit that does not end the name; the scan resumes one unit
    // later. In "data-id=" the first hit is the "-" at 4, and the search from 5 then finds the "="
    // at 7.
    Seen |= K;
    ++I;
  }
#endif
  for (; I < AEnd; ++I) {
    const char16_t C = AText[I];
    // The table covers ASCII only; a unit above it neither ends a name nor counts as a capital.
    if (C >= 128) continue;
    const uint8_t K = kNameClass[C];
    if (K & AEnds) break;
    Seen |= K;
  }
  AUpper = (Seen & kUpperCase) != 0;
  return I;
}

THtmlTokenType ClassOf(char16_t C)
{
  // NUL gets a type of its own, so it is never merged with text or white space and the receiver
  // can treat it apart.
  if (C == 0) return htNull;
  return IsWs(C) ? htWhitespace : htCharacters;
}

}  // namespace

uint8_t HtmlTags::IdByText(QStringView AName)
{
  // Found by length and first and last unit: a look-up compares one entry, at most three.
  constexpr qsizetype kMaxLength = 16;
  struct TIndex {
    static constexpr size_t Key(const char16_t* P, qsizetype N)
    {
      // P[0] and P[N - 1] are both read, so N must be at least 1. The mask keeps the result within
      // the 512 buckets.
      return ((size_t(P[0]) * 31 + size_t(P[N - 1])) * 17 + size_t(N)) & 511;
    }
    // A bucket holds up to three ids and ends with 0; a fourth would not compile.
    uint8_t Buckets[512][4] = {};
    // Runs at compile time, so the index costs nothing at start-up. Entry 0 of the names is passed
    // over because id 0 means both "no such tag" and "end of bucket".
    constexpr TIndex()
    {
      for (size_t I = 1; I < kCount; ++I) {
        uint8_t* B = Buckets[Key(kNames[I].utf16(), kNames[I].size())];
        int K = 0;
        while (B[K]) ++K;
        B[K] = uint8_t(I);
        // A throw reached in a constant expression is a compile error. With K at 3 the id would
        // have replaced the closing 0, and the look-up loop would run on into the next bucket.
        if (K == 3) throw "tag bucket overfull";
      }
    }
  };
  static constexpr TIndex kIndex;
  const qsizetype N = AName.size();
  // Here the limit is inclusive: 16 units still pass, unlike in the attribute table. The zero test
  // also guards Key, which reads the first and the last unit.
  if (N == 0 || N > kMaxLength) return 0;
  const char16_t* P = AName.utf16();
  for (const uint8_t* B = kIndex.Buckets[TIndex::Key(P, N)]; *B; ++B)
    if (kNames[*B].size() == N && SameUnits(kNames[*B].utf16(), P, N)) return *B;
  return 0;
}

namespace {

// Inline in the tokenizer's loop, where most searches end after a few units.
[[gnu::always_inline]] inline qsizetype FindAnyOf(const char16_t* AText, qsizetype AFrom, qsizetype AEnd, char16_t A,
                                                  char16_t B, char16_t C, char16_t D)
{
  // Gives the index of the first unit equal to A, B, C or D, or AEnd when there is none. A caller
  // with fewer stops passes one of them twice.
  qsizetype I = AFrom;
#if defined(__SSE2__)
  const __m128i VA = _mm_set1_epi16(short(A)), VB = _mm_set1_epi16(short(B));
  const __m128i VC = _mm_set1_epi16(short(C)), VD = _mm_set1_epi16(short(D));
  for (; I + 8 <= AEnd; I += 8) {
    const __m128i X = _mm_loadu_si128(reinterpret_cast<const __m128i*>(AText + I));
    const __m128i Hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(X, VA), _mm_cmpeq_epi16(X, VB)),
                                     _mm_or_si128(_mm_cmpeq_epi16(X, VC), _mm_cmpeq_epi16(X, VD)));
    const int Mask = _mm_movemask_epi8(Hit);
    // Two mask bits stand for one unit, so the lowest set bit, halved, is the unit's offset within
    // the eight.
    if (Mask) return I + __builtin_ctz(unsigned(Mask)) / 2;
  }
#endif
  for (; I < AEnd; ++I) {
    const char16_t U = AText[I];
    if (U == A || U == B || U == C || U == D) return I;
  }
  return AEnd;
}

}  // namespace

// A small cache with one slot per hash value: a repeated short text returns the string stored
// earlier instead of allocating again. Replacing a slot does no harm to strings already handed
// out, since a QString keeps its own share of the data.
QString THtmlShortStrings::Get(QStringView AText)
{
  // An empty text gives a null QString, and it also keeps the empty slots, whose size is 0, from
  // counting as a match below.
  if (AText.isEmpty()) return QString();
  if (AText.size() > kMaxLength) return AText.toString();
  // The length and the first and last four units: no loop over the text, and strings that
  // differ only in their middle merely take each other's slot.
  const qsizetype N = AText.size();
  const char16_t* P = AText.utf16();
  uint64_t Head = 0, Tail = 0;
  // From four to seven units Head and Tail overlap, which is harmless in a hash. Under four units
  // Tail stays 0 and Head holds the whole text, shifted by at most 32 bits.
  if (N >= 4) {
    std::memcpy(&Head, P, sizeof Head);
    std::memcpy(&Tail, P + N - 4, sizeof Tail);
  } else {
    // Unit by unit: a copy of a length known only now is a library call.
    for (qsizetype I = 0; I < N; ++I) Head |= uint64_t(P[I]) << (16 * I);
  }
  uint64_t H = (Head * 0x9E3779B97F4A7C15ull) ^ (Tail * 0xC2B2AE3D27D4EB4Full) ^ uint64_t(N);
  // Brings the high bits, where the multiplications mix best, down to where the remainder can use
  // them.
  H ^= H >> 29;
  QString& Slot = FSlots[H % std::size(FSlots)];
  // Compared inline: the strings are short, a library call costs more than the compare.
  if (Slot.size() != N || !SameUnits(Slot.constData(), P, N)) Slot = AText.toString();
  return Slot;
}

QString THtmlShortStrings::Get(const QString& AText)
{
  if (AText.isEmpty()) return QString();
  // A long text is returned as the caller's own string, shared rather than copied; this is what
  // the overload gains over the view version.
  if (AText.size() > kMaxLength) return AText;
  return Get(QStringView(AText));
}

THtmlTokenizer::THtmlTokenizer(QStringView ASource, TSink ASink) : FSrc(ASource), FSink(std::move(ASink)) {}

void THtmlTokenizer::ShareSlicesOf(const QString& ASource)
{
  // Raw data (no header) cannot be shared; a view of other text must not be.
  FOwner = ASource.data_ptr().d && ASource.constData() == reinterpret_cast<const QChar*>(FSrc.utf16()) &&
                   ASource.size() == FSrc.size()
               ? &ASource
               : nullptr;
}

// Inline: every state of the loop reads through it.
[[gnu::always_inline]] inline int THtmlTokenizer::Consume()
{
  // Noted before reading, because a CR LF takes two units and the start of the character cannot be
  // had from FPos - 1. At the end of the source FPos does not move, so kEof can be read again by
  // the next state.
  FCharStart = FPos;
  if (FPos >= FSrc.size()) return kEof;
  const char16_t C = FSrc[FPos++].unicode();
  if (C == '\r') {
    // CR LF and a lone CR both come out as one line feed, so the states never see a carriage
    // return from here.
    if (FPos < FSrc.size() && FSrc[FPos] == u'\n') ++FPos;
    return '\n';
  }
  return C;
}

bool THtmlTokenizer::LookAhead(const char* AWord, bool ACaseless) const
{
  // Works on a copy of the position: the caller moves on with Skip once the word matched. For a
  // caseless test AWord must be lower-case, since only the source side is folded.
  qsizetype P = FPos;
  for (const char* W = AWord; *W; ++W, ++P) {
    if (P >= FSrc.size()) return false;
    const char16_t C = FSrc[P].unicode();
    if (ACaseless ? Lower(C) != char16_t(*W) : C != char16_t(*W)) return false;
  }
  return true;
}

void THtmlTokenizer::Skip(qsizetype AUnits) { FPos += AUnits; }

void THtmlTokenizer::StartRun(THtmlTokenType AType, qsizetype AStart)
{
  // Opens an empty run at AStart; the caller then extends it. The previous run must have been
  // flushed, as its span is overwritten.
  FHaveChars = true;
  FChars.Type = AType;
  FChars.Start = FChars.End = AStart;
  // Slices need a source that shares its memory; else every run is built.
  FCharsPlain = FOwner != nullptr;
  if (!FCharsPlain) BuildRun();
}

void THtmlTokenizer::BuildRun()
{
  // The run so far goes into the buffer, which the token holds again.
  if (FDataIsSlice) {
    // While Data holds a slice of the source, the reusable buffer waits in FRunBuffer. The swap
    // makes the appends that follow go to the buffer instead of the slice.
    FChars.Data.swap(FRunBuffer);
    FDataIsSlice = false;
  }
  FChars.Data.resize(0);  // keeps its buffer when no node shares it
  // A run that was only a span is copied as far as it got; one just opened without a shared source
  // has nothing to copy.
  if (FCharsPlain) {
    FChars.Data.append(FSrc.mid(FChars.Start, FChars.End - FChars.Start));
    FCharsPlain = false;
  }
}

void THtmlTokenizer::AppendChar(char16_t C, qsizetype AStart, qsizetype AEnd)
{
  THtmlTokenType T = ClassOf(C);
  // White space joins text that is already running but never starts a text run. "  a b" thus gives
  // a white-space run of two blanks and then the text "a b".
  if (T == htWhitespace && FHaveChars && FChars.Type == htCharacters) T = htCharacters;
  if (FHaveChars && FChars.Type != T) FlushChars();
  if (!FHaveChars) StartRun(T, AStart);
  if (FCharsPlain) {
    // The source's own unit right after the run extends it.
    if (AStart == FChars.End && AEnd == AStart + 1 && FSrc[AStart].unicode() == C) {
      FChars.End = AEnd;
      return;
    }
    BuildRun();
  }
  FChars.Data.append(QChar(C));
  // End follows the source, not the text: "&amp;" adds one unit to Data and five to the span. The
  // length of the text cannot be had from Start and End.
  FChars.End = AEnd;
}

void THtmlTokenizer::AppendText(QStringView AText, qsizetype AStart, qsizetype AEnd)
{
  // AText holds no carriage return and no NUL; it is white space only, or it continues a text
  // run or starts with other text.
  THtmlTokenType T = ClassOf(AText[0].unicode());
  if (T == htWhitespace && FHaveChars && FChars.Type == htCharacters) T = htCharacters;
  if (FHaveChars && FChars.Type != T) FlushChars();
  if (!FHaveChars) StartRun(T, AStart);
  if (FCharsPlain) {
    // Compares addresses, not contents: only a piece of the source itself that follows directly on
    // the run extends the span. A literal such as "</" fails here and is copied.
    if (AStart == FChars.End && AText.utf16() == FSrc.utf16() + AStart && AText.size() == AEnd - AStart) {
      FChars.End = AEnd;
      return;
    }
    BuildRun();
  }
  FChars.Data.append(AText);
  FChars.End = AEnd;
}

void THtmlTokenizer::FlushRun()
{
  // Cleared before the sink is called, so the run counts as finished by then.
  FHaveChars = false;
  if (FCharsPlain) {
    // The buffer is kept aside while the token holds the slice.
    if (!FDataIsSlice) {
      // Only the first slice after a built run swaps; for later ones the buffer is already aside
      // and the old slice is simply replaced.
      FChars.Data.swap(FRunBuffer);
      FDataIsSlice = true;
    }
    FChars.Data = Slice(FChars.Start, FChars.End);
    FCharsPlain = false;
  }
  FSink(FChars);
}

void THtmlTokenizer::EmitCurrent()
{
  // Text read before this token has to reach the sink first.
  FlushChars();
  // The states call this after consuming the closing ">", so End lies just past it.
  FTok.End = FPos;
  FTok.Start = FTokStart;
  // Remembered before the sink runs, since the raw text states compare a later end tag with this
  // name.
  if (FTok.Type == htStartTag) HtmlAssign(FLastStartTag, FTok.Name);
  if (FTok.Type == htEndTag) {
    // An end tag's attributes go through the same states as those of a start tag and are thrown
    // away here.
    FTok.Attributes.clear();
    FTok.SelfClosing = false;
  }
  FSink(FTok);
}

void THtmlTokenizer::EmitEof()
{
  // Only pending text is sent on. A tag cut off by the end of the source is lost; comment and
  // doctype states call EmitCurrent first to keep theirs.
  FlushChars();
  THtmlToken E;
  E.Type = htEof;
  E.Start = E.End = FSrc.size();
  FSink(E);
  FEnded = true;
}

inline void THtmlTokenizer::StartTag(THtmlTokenType AType)
{
  // Resets what an earlier tag left in the shared token, the set of seen names included; names
  // left there would make attributes of the new tag look like duplicates.
  FTok.Type = AType;
  FTok.Name.clear();
  FTok.Attributes.clear();
  FTok.SelfClosing = false;
  FAttrNames.clear();
}

[[gnu::always_inline]] inline void THtmlTokenizer::StartAttribute()
{
  FAttrName.clear();
  // Keeps its buffer: values reach the token as shared copies. Most values never use it.
  if (!FAttrValue.isEmpty()) FAttrValue.resize(0);
  // A skipped attribute is read as a dropped duplicate is: nothing reaches the token.
  FAttrDuplicate = FSkipAttributes;
  // The entry is added before its name is known. FinishAttributeName fills it or removes it, and
  // the value states write to the last entry.
  if (!FSkipAttributes) FTok.Attributes.push_back(THtmlAttribute{});
}

void THtmlTokenizer::FinishAttributeName()
{
  if (FSkipAttributes) return;
  // A name given twice keeps the first; the later attribute is dropped at once. Few
  // attributes are compared in place, many through a set.
  const size_t Before = FTok.Attributes.size() - 1;
  bool Seen = false;
  if (Before <= 16) {
    // Compared inline: most names differ in length already.
    for (size_t I = 0; I < Before && !Seen; ++I) {
      const QString& Name = FTok.Attributes[I].Name;
      Seen = Name.size() == FAttrName.size() && SameUnits(Name.constData(), FAttrName.constData(), Name.size());
    }
  } else {
    // An empty set means it has not been filled for this tag. That happens when Before is 17: the
    // 17 names so far go in, and from then on each new name is added as it comes.
    if (FAttrNames.isEmpty())
      for (size_t I = 0; I < Before; ++I) FAttrNames.insert(FTok.Attributes[I].Name);
    Seen = FAttrNames.contains(FAttrName);
    if (!Seen) FAttrNames.insert(FAttrName);
  }
  if (Seen) {
    // The value still has to be read, but the flag stops it from being stored; after the removal
    // the last entry is the attribute before, whose value would be overwritten.
    FAttrDuplicate = true;
    FTok.Attributes.pop_back();
    return;
  }
  HtmlAssign(FTok.Attributes.back().Name, FAttrName);
}

bool THtmlTokenizer::IsAppropriateEndTag() const
{
  // Before the first start tag there is no name to match, so no end tag can close a raw text
  // state.
  return !FLastStartTag.isEmpty() && FTok.Name == FLastStartTag;
}

void THtmlTokenizer::CharRef(bool AInAttribute)
{
  // FCharStart is the "&".
  const qsizetype Amp = FCharStart;
  const THtmlCharRef R = HtmlReadCharRef(FSrc, Amp, AInAttribute);
  // No reference was recognised: the "&" is plain text, and FPos already stands behind it.
  if (R.Consumed == 0) {
    if (AInAttribute) FAttrValue.append(u'&');
    else AppendChar(u'&', Amp, Amp + 1);
    return;
  }
  // The length is counted from the "&", so the new position is set from Amp and not added to FPos.
  FPos = Amp + R.Consumed;
  if (AInAttribute) {
    FAttrValue.append(QStringView(R.Units, R.Count));
    return;
  }
  // A reference to white space counts as white space for the tree builder, as in the standard.
  for (int I = 0; I < R.Count; ++I) AppendChar(R.Units[I], Amp, FPos);
}

void THtmlTokenizer::EmitTempAsChars(qsizetype AStart)
{
  // "</" and the buffer, as text; they came from AStart up to the current position.
  AppendText(u"</", AStart, AStart + 2);
  for (qsizetype I = 0; I < FTemp.size(); ++I) AppendChar(FTemp[I].unicode(), AStart, FPos);
}

void THtmlTokenizer::Run()
{
  qsizetype LtStart = 0;  // the "<" that opened the current end-tag attempt in raw states
  // A state that meets the end of the source either calls EmitEof, which sets FEnded, or steps
  // back and leaves the end to a state that does.
  while (!FEnded) {
    switch (FState) {
    case htsData:
    case htsRcData:
    case htsRawText:
    case htsScriptData:
    case htsPlainText: {
      // Runs of ordinary text go in one piece.
      const qsizetype B = FPos;
      qsizetype E = B;
      // The five states differ in two ways only: "&" counts in ordinary and RCDATA text, and "<"
      // counts everywhere but in plain text.
      const bool Refs = FState == htsData || FState == htsRcData;
      const bool Tags = FState != htsPlainText;
      if (E < FSrc.size()) {
        // White space that no text precedes is a run of its own (the tree builder treats it
        // apart); white space after text stays in the text's run.
        const bool WsOnly = IsWs(FSrc[E].unicode()) && !(FHaveChars && FChars.Type == htCharacters);
        if (!WsOnly) {
          // An unwanted stop is replaced by '\r', which has to stop the search anyway so that
          // Consume can fold it. Plain text therefore stops at '\r' and NUL alone.
          E = FindAnyOf(FSrc.utf16(), E, FSrc.size(), u'\r', char16_t(0), Tags ? u'<' : u'\r', Refs ? u'&' : u'\r');
        } else {
          // Only white space goes on: every unit that ends a run is other than that.
          const char16_t* P = FSrc.utf16();
          const qsizetype N = FSrc.size();
          while (E < N && IsWs(P[E])) ++E;
        }
      }
      if (E > B) {
        if (!FHaveChars && FOwner) {
          // A fresh run as written (most text, right after a tag): only its span is noted.
          FHaveChars = FCharsPlain = true;
          FChars.Type = IsWs(FSrc[B].unicode()) ? htWhitespace : htCharacters;
          FChars.Start = B;
          FChars.End = E;
        } else {
          AppendText(FSrc.mid(B, E - B), B, E);
        }
        // Ends this turn; the unit that stopped the run is handled in the next one, where the
        // search finds nothing to take.
        FPos = E;
        break;
      }
      const int C = Consume();
      if (C == kEof) { EmitEof(); break; }
      if (C == '&' && Refs) { CharRef(false); break; }
      if (C == '<' && Tags) {
        LtStart = FCharStart;
        FTokStart = FCharStart;
        // Only ordinary text may take this short cut. In the raw states an end tag must first
        // match the last start tag.
        if (FState == htsData && FPos < FSrc.size()) {
          // "<" or "</" and a letter: the tag's name starts at once, without the states between.
          const qsizetype L = FSrc[FPos].unicode() == u'/' ? FPos + 1 : FPos;
          if (L < FSrc.size() && IsAlpha(FSrc[L].unicode())) {
            StartTag(L == FPos ? htStartTag : htEndTag);
            // The name state has to see the letter itself, so the position is set on it and not
            // past it.
            FPos = L;
            FState = htsTagName;
            break;
          }
        }
        FState = FState == htsData ? htsTagOpen
               : FState == htsRcData ? htsRcDataLessThan
               : FState == htsRawText ? htsRawTextLessThan : htsScriptDataLessThan;
        break;
      }
      if (C == 0) {
        // Ordinary text passes a NUL on as a run of its own type; the other text states replace it
        // with U+FFFD.
        AppendChar(FState == htsData ? char16_t(0) : char16_t(0xFFFD), FCharStart, FPos);
        break;
      }
      // What is left here is the line feed that Consume made of a carriage return, since any other
      // unit was taken by the run or by a branch above.
      AppendChar(char16_t(C), FCharStart, FPos);
      break;
    }
    case htsTagOpen: {
      const int C = Consume();
      if (C == '!') { FState = htsMarkupDeclarationOpen; break; }
      if (C == '/') { FState = htsEndTagOpen; break; }
      if (IsAlpha(C)) { StartTag(htStartTag); Reconsume(); FState = htsTagName; break; }
      if (C == '?') {
        // The "?" is read again and so becomes part of the comment: "<?a>" gives a comment with
        // the text "?a".
        FTok.Type = htComment; FTok.Data.clear(); Reconsume(); FState = htsBogusComment; break;
      }
      // The "<" was plain text after all. It extends a pending span, so "a < b" can still go out
      // as one slice.
      AppendChar(u'<', LtStart, LtStart + 1);
      Reconsume();
      FState = htsData;
      break;
    }
    case htsEndTagOpen: {
      const int C = Consume();
      if (IsAlpha(C)) { StartTag(htEndTag); Reconsume(); FState = htsTagName; break; }
      // "</>" yields no token and no text.
      if (C == '>') { FState = htsData; break; }
      if (C == kEof) { AppendText(u"</", LtStart, FPos); EmitEof(); break; }
      FTok.Type = htComment; FTok.Data.clear(); Reconsume(); FState = htsBogusComment;
      break;
    }
    case htsTagName: {
      // Bulk: plain name characters, taken in one piece; common names share one string.
      {
        const qsizetype B = FPos;
        bool Upper = false;
        FPos = NameRunEnd(FSrc.utf16(), FPos, FSrc.size(), kEndsTagName, Upper);
        if (FPos > B) {
          // The name is not empty when the state is entered again, as after a NUL; the new piece
          // must then be added and not replace it. A name with capitals is folded unit by unit and
          // does not come from the table.
          if (FTok.Name.isEmpty() && !Upper) {
            FTok.Name = InternedTagName(FSrc.mid(B, FPos - B));
          } else {
            for (qsizetype I = B; I < FPos; ++I) FTok.Name.append(QChar(Lower(FSrc[I].unicode())));
          }
        }
      }
      const int C = Consume();
      if (IsWs(C)) FState = htsBeforeAttributeName;
      else if (C == '/') FState = htsSelfClosingStartTag;
      else if (C == '>') { FState = htsData; EmitCurrent(); }
      else if (C == 0) FTok.Name.append(QChar(0xFFFD));
      else if (C == kEof) EmitEof();
      else FTok.Name.append(QChar(Lower(C)));
      break;
    }
    case htsRcDataLessThan:
    case htsRawTextLessThan: {
      const int C = Consume();
      if (C == '/') {
        // Starts collecting the letters of a possible end tag, to be given back as text if it
        // turns out not to match.
        FTemp.clear();
        FState = FState == htsRcDataLessThan ? htsRcDataEndTagOpen : htsRawTextEndTagOpen;
        break;
      }
      AppendChar(u'<', LtStart, LtStart + 1);
      Reconsume();
      FState = FState == htsRcDataLessThan ? htsRcData : htsRawText;
      break;
    }
    case htsRcDataEndTagOpen:
    case htsRawTextEndTagOpen:
    case htsScriptDataEndTagOpen:
    case htsScriptDataEscapedEndTagOpen: {
      const int C = Consume();
      const THtmlTokenizerState Back = FState == htsRcDataEndTagOpen ? htsRcData
                                     : FState == htsRawTextEndTagOpen ? htsRawText
                                     : FState == htsScriptDataEndTagOpen ? htsScriptData : htsScriptDataEscaped;
      if (IsAlpha(C)) {
        StartTag(htEndTag);
        Reconsume();
        FState = FState == htsRcDataEndTagOpen ? htsRcDataEndTagName
               : FState == htsRawTextEndTagOpen ? htsRawTextEndTagName
               : FState == htsScriptDataEndTagOpen ? htsScriptDataEndTagName : htsScriptDataEscapedEndTagName;
        break;
      }
      // No letter follows, so "</" is text, and the unit just read is judged again by the text
      // state.
      AppendText(u"</", LtStart, LtStart + 2);
      Reconsume();
      FState = Back;
      break;
    }
    case htsRcDataEndTagName:
    case htsRawTextEndTagName:
    case htsScriptDataEndTagName:
    case htsScriptDataEscapedEndTagName: {
      const int C = Consume();
      const THtmlTokenizerState Back = FState == htsRcDataEndTagName ? htsRcData
                                     : FState == htsRawTextEndTagName ? htsRawText
                                     : FState == htsScriptDataEndTagName ? htsScriptData : htsScriptDataEscaped;
      // Inside a title, "</b>" has the name "b" and fails here; "</b" goes out as text and the ">"
      // is read again. A matching name followed by a blank or "/" goes on to the attribute states
      // like any tag.
      if ((IsWs(C) || C == '/' || C == '>') && IsAppropriateEndTag()) {
        // Needed because the escaped script states note the "<" in LtStart only.
        FTokStart = LtStart;
        if (C == '>') { FState = htsData; EmitCurrent(); }
        else FState = IsWs(C) ? htsBeforeAttributeName : htsSelfClosingStartTag;
        break;
      }
      if (IsAlpha(C)) {
        // Two copies on purpose: the folded name is compared with the last start tag, the letters
        // as written go back into the text if the match fails.
        FTok.Name.append(QChar(Lower(C)));
        FTemp.append(QChar(char16_t(C)));
        break;
      }
      EmitTempAsChars(LtStart);
      Reconsume();
      FState = Back;
      break;
    }
    case htsScriptDataLessThan: {
      const int C = Consume();
      if (C == '/') { FTemp.clear(); FState = htsScriptDataEndTagOpen; break; }
      AppendChar(u'<', LtStart, LtStart + 1);
      if (C == '!') {
        // Consume has moved FCharStart to the "!", so the two characters are added with their own
        // positions.
        AppendChar(u'!', FCharStart, FPos);
        FState = htsScriptDataEscapeStart;
        break;
      }
      Reconsume();
      FState = htsScriptData;
      break;
    }
    case htsScriptDataEscapeStart:
    case htsScriptDataEscapeStartDash: {
      const int C = Consume();
      if (C == '-') {
        AppendChar(u'-', FCharStart, FPos);
        // Both dashes of "<!--" are needed. The second leads straight to the state with two dashes
        // seen, so "<!-->" opens and closes the escaped part at once.
        FState = FState == htsScriptDataEscapeStart ? htsScriptDataEscapeStartDash : htsScriptDataEscapedDashDash;
        break;
      }
      Reconsume();
      FState = htsScriptData;
      break;
    }
    // One state in three steps, for none, one or at least two dashes just read. A further dash
    // keeps the third step, so "--->" closes as "-->" does.
    case htsScriptDataEscaped:
    case htsScriptDataEscapedDash:
    case htsScriptDataEscapedDashDash: {
      const int C = Consume();
      if (C == '-') {
        AppendChar(u'-', FCharStart, FPos);
        FState = FState == htsScriptDataEscaped ? htsScriptDataEscapedDash : htsScriptDataEscapedDashDash;
        break;
      }
      if (C == '<') { LtStart = FCharStart; FState = htsScriptDataEscapedLessThan; break; }
      if (C == '>' && FState == htsScriptDataEscapedDashDash) {
        AppendChar(u'>', FCharStart, FPos);
        FState = htsScriptData;
        break;
      }
      if (C == kEof) { EmitEof(); break; }
      // Any other character breaks the chain of dashes, so the count starts over. The end tag of
      // the script is still recognised in these states.
      AppendChar(C == 0 ? char16_t(0xFFFD) : char16_t(C), FCharStart, FPos);
      FState = htsScriptDataEscaped;
      break;
    }
    case htsScriptDataEscapedLessThan: {
      const int C = Consume();
      if (C == '/') { FTemp.clear(); FState = htsScriptDataEscapedEndTagOpen; break; }
      if (IsAlpha(C)) {
        FTemp.clear();
        // The "<" goes out at once, as a letter here cannot start a tag. The name that follows is
        // gathered in FTemp only to see whether it is "script".
        AppendChar(u'<', LtStart, LtStart + 1);
        Reconsume();
        FState = htsScriptDataDoubleEscapeStart;
        break;
      }
      AppendChar(u'<', LtStart, LtStart + 1);
      Reconsume();
      FState = htsScriptDataEscaped;
      break;
    }
    case htsScriptDataDoubleEscapeStart:
    case htsScriptDataDoubleEscapeEnd: {
      const int C = Consume();
      const bool Start = FState == htsScriptDataDoubleEscapeStart;
      if (IsWs(C) || C == '/' || C == '>') {
        const bool IsScript = FTemp == u"script";
        // At the start, "script" enters the double escaped part and another name returns to the
        // escaped one. At the end it is the reverse: "script" leaves the double escaped part and
        // another name stays in it.
        FState = (IsScript == Start) ? htsScriptDataDoubleEscaped : htsScriptDataEscaped;
        AppendChar(char16_t(C), FCharStart, FPos);
        break;
      }
      if (IsAlpha(C)) {
        // Folded here, unlike the letters of an end tag, because the text has its own copy and
        // FTemp serves the compare alone.
        FTemp.append(QChar(Lower(C)));
        AppendChar(char16_t(C), FCharStart, FPos);
        break;
      }
      Reconsume();
      FState = Start ? htsScriptDataEscaped : htsScriptDataDoubleEscaped;
      break;
    }
    case htsScriptDataDoubleEscaped:
    case htsScriptDataDoubleEscapedDash:
    case htsScriptDataDoubleEscapedDashDash: {
      const int C = Consume();
      if (C == '-') {
        AppendChar(u'-', FCharStart, FPos);
        FState = FState == htsScriptDataDoubleEscaped ? htsScriptDataDoubleEscapedDash : htsScriptDataDoubleEscapedDashDash;
        break;
      }
      if (C == '<') {
        // No end tag is recognised in the double escaped states, so the "<" is text at once and
        // its place need not be kept. "</script>" only leads back to the escaped state.
        AppendChar(u'<', FCharStart, FPos);
        FState = htsScriptDataDoubleEscapedLessThan;
        break;
      }
      if (C == '>' && FState == htsScriptDataDoubleEscapedDashDash) {
        AppendChar(u'>', FCharStart, FPos);
        FState = htsScriptData;
        break;
      }
      if (C == kEof) { EmitEof(); break; }
      AppendChar(C == 0 ? char16_t(0xFFFD) : char16_t(C), FCharStart, FPos);
      FState = htsScriptDataDoubleEscaped;
      break;
    }
    case htsScriptDataDoubleEscapedLessThan: {
      const int C = Consume();
      if (C == '/') {
        FTemp.clear();
        AppendChar(u'/', FCharStart, FPos);
        FState = htsScriptDataDoubleEscapeEnd;
        break;
      }
      Reconsume();
      FState = htsScriptDataDoubleEscaped;
      break;
    }
    case htsBeforeAttributeName: {
      const int C = Consume();
      if (IsWs(C)) break;
      // Leaves the ends of the tag to one state, which also handles them after a name.
      if (C == '/' || C == '>' || C == kEof) { Reconsume(); FState = htsAfterAttributeName; break; }
      StartAttribute();
      // A leading "=" belongs to the name: "<a =x>" has an attribute "=x". It is added by hand
      // because the name search would stop at it.
      if (C == '=') { FAttrName.append(u'='); FState = htsAttributeName; break; }
      Reconsume();
      FState = htsAttributeName;
      [[fallthrough]];
    }
    case htsAttributeName: {
      {
        const qsizetype B = FPos;
        bool Upper = false;
        FPos = NameRunEnd(FSrc.utf16(), FPos, FSrc.size(), kEndsAttributeName, Upper);
        // With attributes skipped the run is passed over without gathering it, which saves the
        // string.
        if (FPos > B && !FSkipAttributes) {
          if (FAttrName.isEmpty() && !Upper) {
            FAttrName = InternedAttributeName(FSrc.mid(B, FPos - B));
          } else {
            for (qsizetype I = B; I < FPos; ++I) FAttrName.append(QChar(Lower(FSrc[I].unicode())));
          }
        }
      }
      const int C = Consume();
      if (IsWs(C) || C == '/' || C == '>' || C == kEof) {
        // Comes before the value is read, since it decides whether that value is to be stored.
        FinishAttributeName();
        Reconsume();
        FState = htsAfterAttributeName;
      } else if (C == '=') {
        FinishAttributeName();
        // A quote right after the "=" opens the value at once.
        const char16_t Q = FPos < FSrc.size() ? FSrc[FPos].unicode() : u'\0';
        if (Q == u'"' || Q == u'\'') {
          // Saves a turn through the state before the value; a blank or anything else after the
          // "=" takes that way.
          ++FPos;
          FState = Q == u'"' ? htsAttributeValueDoubleQuoted : htsAttributeValueSingleQuoted;
        } else {
          FState = htsBeforeAttributeValue;
        }
      } else if (C == 0) {
        FAttrName.append(QChar(0xFFFD));
      } else {
        // Reached by a quote or a "<", which stop the search but count as part of an attribute
        // name. The next turn appends the rest.
        FAttrName.append(QChar(Lower(C)));
      }
      break;
    }
    case htsAfterAttributeName: {
      const int C = Consume();
      if (IsWs(C)) break;
      if (C == '/') { FState = htsSelfClosingStartTag; break; }
      // Allows blanks before the "=", as in "a = 1": the name is already finished and the value
      // goes to that same attribute.
      if (C == '=') { FState = htsBeforeAttributeValue; break; }
      if (C == '>') { FState = htsData; EmitCurrent(); break; }
      if (C == kEof) { EmitEof(); break; }
      // Another name follows, so the attribute before it keeps its default value.
      StartAttribute();
      Reconsume();
      FState = htsAttributeName;
      break;
    }
    case htsBeforeAttributeValue: {
      const int C = Consume();
      if (IsWs(C)) break;
      if (C == '"') {
        FState = htsAttributeValueDoubleQuoted;
      } else if (C == '\'') {
        FState = htsAttributeValueSingleQuoted;
      } else if (C == '>') {
        // "<a b=>" ends the tag and leaves the attribute without a value.
        FState = htsData;
        EmitCurrent();
        break;
      } else {
        Reconsume();
        FState = htsAttributeValueUnquoted;
      }
      [[fallthrough]];
    }
    case htsAttributeValueDoubleQuoted:
    case htsAttributeValueSingleQuoted:
    case htsAttributeValueUnquoted: {
      const bool Unquoted = FState == htsAttributeValueUnquoted;
      // For an unquoted value this is only a filler: each use of it depends on Unquoted being
      // false.
      const char16_t Quote = FState == htsAttributeValueDoubleQuoted ? u'"' : u'\'';
      const qsizetype B = FPos;
      qsizetype E = B;
      // A skipped value's references need no decoding: its "&" is read as any other unit.
      const bool Refs = !FSkipAttributes;
      if (!Unquoted) {
        E = FindAnyOf(FSrc.utf16(), B, FSrc.size(), Quote, Refs ? u'&' : Quote, char16_t(0), u'\r');
        // A value read whole up to its quote is taken from the source, not through the buffer.
        if (E < FSrc.size() && FSrc[E].unicode() == Quote && FAttrValue.isEmpty()) {
          if (!FAttrDuplicate)
            FTok.Attributes.back().Value = FSliceValues ? Slice(B, E) : FShort.Get(FSrc.mid(B, E - B));
          FPos = E + 1;
          // What nearly always follows, a blank or the tag's end, taken here.
          const char16_t N = FPos < FSrc.size() ? FSrc[FPos].unicode() : u'\r';
          if (N == u' ' || N == u'\n' || N == u'\t' || N == u'\f') {
            ++FPos;
            FState = htsBeforeAttributeName;
          } else if (N == u'>') {
            ++FPos;
            FState = htsData;
            EmitCurrent();
          } else {
            FState = htsAfterAttributeValueQuoted;
          }
          break;
        }
      }
      // A quoted value arrives with E already at a stop or at the end, so this loop does the
      // search for unquoted values only.
      while (E < FSrc.size()) {
        const char16_t C = FSrc[E].unicode();
        if ((C == '&' && Refs) || C == 0 || C == '\r') break;
        // A "/" does not end an unquoted value: in "<a href=x/>" the value is "x/" and the tag is
        // not self-closing.
        if (Unquoted ? (IsWs(C) || C == '>') : C == Quote) break;
        ++E;
      }
      if (E > B && !FSkipAttributes) FAttrValue.append(FSrc.mid(B, E - B));
      FPos = E;
      const int C = Consume();
      // The tag is dropped with the value; only pending text and the end token go out.
      if (C == kEof) { EmitEof(); break; }
      if (C == '&') { CharRef(true); break; }
      if (C == 0) { FAttrValue.append(QChar(0xFFFD)); break; }
      if (!Unquoted && C == Quote) {
        if (!FAttrDuplicate) FTok.Attributes.back().Value = FShort.Get(FAttrValue);
        FState = htsAfterAttributeValueQuoted;
        break;
      }
      if (Unquoted && IsWs(C)) {
        if (!FAttrDuplicate) FTok.Attributes.back().Value = FShort.Get(FAttrValue);
        FState = htsBeforeAttributeName;
        break;
      }
      if (Unquoted && C == '>') {
        if (!FAttrDuplicate) FTok.Attributes.back().Value = FShort.Get(FAttrValue);
        FState = htsData;
        EmitCurrent();
        break;
      }
      // Only a carriage return inside a quoted value comes here, read as a line feed. In an
      // unquoted value it is white space and ends the value.
      FAttrValue.append(QChar(char16_t(C)));
      break;
    }
    case htsAfterAttributeValueQuoted: {
      const int C = Consume();
      if (IsWs(C)) { FState = htsBeforeAttributeName; break; }
      if (C == '/') { FState = htsSelfClosingStartTag; break; }
      if (C == '>') { FState = htsData; EmitCurrent(); break; }
      if (C == kEof) { EmitEof(); break; }
      // A missing blank is tolerated: in a="1"b="2" the b starts the next attribute.
      Reconsume();
      FState = htsBeforeAttributeName;
      break;
    }
    case htsSelfClosingStartTag: {
      const int C = Consume();
      if (C == '>') { FTok.SelfClosing = true; FState = htsData; EmitCurrent(); break; }
      if (C == kEof) { EmitEof(); break; }
      // A "/" not followed by ">" has no effect, and attributes may still follow it.
      Reconsume();
      FState = htsBeforeAttributeName;
      break;
    }
    case htsBogusComment: {
      const int C = Consume();
      if (C == '>') { FState = htsData; EmitCurrent(); break; }
      if (C == kEof) { EmitCurrent(); EmitEof(); break; }
      FTok.Data.append(QChar(C == 0 ? char16_t(0xFFFD) : char16_t(C)));
      break;
    }
    case htsMarkupDeclarationOpen: {
      // Nothing is consumed before a word matches, so when none does the whole text behind "<!"
      // goes into the bogus comment.
      if (LookAhead("--", false)) {
        Skip(2);
        FTok.Type = htComment;
        FTok.Data.clear();
        FState = htsCommentStart;
        break;
      }
      if (LookAhead("doctype", true)) { Skip(7); FState = htsDoctype; break; }
      if (LookAhead("[CDATA[", false)) {
        Skip(7);
        if (FAllowCData) { FState = htsCDataSection; break; }
        FTok.Type = htComment;
        // Where such sections are not allowed the opening becomes part of a comment, which then
        // runs to the first ">" and not to "]]>".
        FTok.Data = QStringLiteral("[CDATA[");
        FState = htsBogusComment;
        break;
      }
      FTok.Type = htComment;
      FTok.Data.clear();
      FState = htsBogusComment;
      break;
    }
    case htsCommentStart: {
      const int C = Consume();
      if (C == '-') { FState = htsCommentStartDash; break; }
      // "<!-->" is a complete empty comment, and so is "<!--->" by way of the next state.
      if (C == '>') { FState = htsData; EmitCurrent(); break; }
      Reconsume();
      FState = htsComment;
      break;
    }
    case htsCommentStartDash: {
      const int C = Consume();
      if (C == '-') { FState = htsCommentEnd; break; }
      if (C == '>') { FState = htsData; EmitCurrent(); break; }
      if (C == kEof) { EmitCurrent(); EmitEof(); break; }
      // The dash was held back as a possible end; it turns out to be data. The other comment
      // states add their pending dashes in the same way.
      FTok.Data.append(u'-');
      Reconsume();
      FState = htsComment;
      break;
    }
    case htsComment: {
      const qsizetype B = FPos;
      // Stops at the units that can begin an end or a nested opening, and at those that need
      // replacing or folding.
      const qsizetype E = FindAnyOf(FSrc.utf16(), B, FSrc.size(), u'<', u'-', char16_t(0), u'\r');
      if (E > B) { FTok.Data.append(FSrc.mid(B, E - B)); FPos = E; }
      const int C = Consume();
      if (C == '<') { FTok.Data.append(u'<'); FState = htsCommentLessThan; break; }
      if (C == '-') { FState = htsCommentEndDash; break; }
      if (C == kEof) { EmitCurrent(); EmitEof(); break; }
      FTok.Data.append(QChar(C == 0 ? char16_t(0xFFFD) : char16_t(C)));
      break;
    }
    case htsCommentLessThan: {
      const int C = Consume();
      if (C == '!') { FTok.Data.append(u'!'); FState = htsCommentLessThanBang; break; }
      if (C == '<') { FTok.Data.append(u'<'); break; }
      Reconsume();
      FState = htsComment;
      break;
    }
    case htsCommentLessThanBang: {
      const int C = Consume();
      if (C == '-') { FState = htsCommentLessThanBangDash; break; }
      Reconsume();
      FState = htsComment;
      break;
    }
    case htsCommentLessThanBangDash: {
      const int C = Consume();
      if (C == '-') { FState = htsCommentLessThanBangDashDash; break; }
      Reconsume();
      // One dash has been read but not stored, which is just what this state expects; it adds the
      // dash if no second one follows.
      FState = htsCommentEndDash;
      break;
    }
    case htsCommentLessThanBangDashDash: {
      // The pair leaves the position unchanged. Two dashes are pending now, so "<!-- <!-->" ends
      // at that ">".
      Consume();
      Reconsume();
      FState = htsCommentEnd;
      break;
    }
    case htsCommentEndDash: {
      const int C = Consume();
      if (C == '-') { FState = htsCommentEnd; break; }
      if (C == kEof) { EmitCurrent(); EmitEof(); break; }
      FTok.Data.append(u'-');
      Reconsume();
      FState = htsComment;
      break;
    }
    case htsCommentEnd: {
      const int C = Consume();
      if (C == '>') { FState = htsData; EmitCurrent(); break; }
      if (C == '!') { FState = htsCommentEndBang; break; }
      // Two dashes stay pending and the surplus one becomes data: "a--->" gives the comment "a-".
      if (C == '-') { FTok.Data.append(u'-'); break; }
      // Dashes still pending at the end of the source are not part of the comment.
      if (C == kEof) { EmitCurrent(); EmitEof(); break; }
      FTok.Data.append(u"--");
      Reconsume();
      FState = htsComment;
      break;
    }
    case htsCommentEndBang: {
      const int C = Consume();
      // The "--!" did not close the comment and becomes data, while the new dash may begin another
      // end.
      if (C == '-') { FTok.Data.append(u"--!"); FState = htsCommentEndDash; break; }
      if (C == '>') { FState = htsData; EmitCurrent(); break; }
      if (C == kEof) { EmitCurrent(); EmitEof(); break; }
      FTok.Data.append(u"--!");
      Reconsume();
      FState = htsComment;
      break;
    }
    case htsDoctype: {
      // The token is shared with tags and comments, so every doctype field is reset; the flags
      // tell an absent name or id from an empty one.
      FTok.Type = htDoctype;
      FTok.Name.clear();
      FTok.PublicId.clear();
      FTok.SystemId.clear();
      FTok.HasName = FTok.HasPublicId = FTok.HasSystemId = false;
      FTok.ForceQuirks = false;
      const int C = Consume();
      if (IsWs(C)) { FState = htsBeforeDoctypeName; break; }
      if (C == kEof) { FTok.ForceQuirks = true; EmitCurrent(); EmitEof(); break; }
      Reconsume();
      FState = htsBeforeDoctypeName;
      break;
    }
    case htsBeforeDoctypeName: {
      const int C = Consume();
      if (IsWs(C)) break;
      if (C == '>') { FTok.ForceQuirks = true; FState = htsData; EmitCurrent(); break; }
      if (C == kEof) { FTok.ForceQuirks = true; EmitCurrent(); EmitEof(); break; }
      FTok.HasName = true;
      FTok.Name.append(QChar(C == 0 ? char16_t(0xFFFD) : Lower(C)));
      FState = htsDoctypeName;
      break;
    }
    case htsDoctypeName: {
      const int C = Consume();
      if (IsWs(C)) { FState = htsAfterDoctypeName; break; }
      if (C == '>') { FState = htsData; EmitCurrent(); break; }
      if (C == kEof) { FTok.ForceQuirks = true; EmitCurrent(); EmitEof(); break; }
      FTok.Name.append(QChar(C == 0 ? char16_t(0xFFFD) : Lower(C)));
      break;
    }
    case htsAfterDoctypeName: {
      const int C = Consume();
      if (IsWs(C)) break;
      if (C == '>') { FState = htsData; EmitCurrent(); break; }
      if (C == kEof) { FTok.ForceQuirks = true; EmitCurrent(); EmitEof(); break; }
      // The keyword is matched from its first letter, which has just been consumed, hence the step
      // back.
      Reconsume();
      if (LookAhead("public", true)) { Skip(6); FState = htsAfterDoctypePublicKeyword; break; }
      if (LookAhead("system", true)) { Skip(6); FState = htsAfterDoctypeSystemKeyword; break; }
      FTok.ForceQuirks = true;
      // Takes the unit again that was given back for the look-ahead. It cannot be ">", which was
      // handled above.
      Consume();
      FState = htsBogusDoctype;
      break;
    }
    case htsAfterDoctypePublicKeyword:
    case htsBeforeDoctypePublicId:
    case htsAfterDoctypeSystemKeyword:
    case htsBeforeDoctypeSystemId: {
      const bool Public = FState == htsAfterDoctypePublicKeyword || FState == htsBeforeDoctypePublicId;
      // The keyword states differ from the others only in that a blank moves them on; a quote
      // directly after the keyword is accepted as well.
      const bool Keyword = FState == htsAfterDoctypePublicKeyword || FState == htsAfterDoctypeSystemKeyword;
      const int C = Consume();
      if (IsWs(C)) {
        if (Keyword) FState = Public ? htsBeforeDoctypePublicId : htsBeforeDoctypeSystemId;
        break;
      }
      if (C == '"' || C == '\'') {
        // The flag is set at the opening quote, so an id given as "" counts as present.
        if (Public) { FTok.HasPublicId = true; FTok.PublicId.clear(); }
        else { FTok.HasSystemId = true; FTok.SystemId.clear(); }
        FState = Public ? (C == '"' ? htsDoctypePublicIdDoubleQuoted : htsDoctypePublicIdSingleQuoted)
                        : (C == '"' ? htsDoctypeSystemIdDoubleQuoted : htsDoctypeSystemIdSingleQuoted);
        break;
      }
      if (C == '>') { FTok.ForceQuirks = true; FState = htsData; EmitCurrent(); break; }
      if (C == kEof) { FTok.ForceQuirks = true; EmitCurrent(); EmitEof(); break; }
      FTok.ForceQuirks = true;
      Reconsume();
      FState = htsBogusDoctype;
      break;
    }
    case htsDoctypePublicIdDoubleQuoted:
    case htsDoctypePublicIdSingleQuoted:
    case htsDoctypeSystemIdDoubleQuoted:
    case htsDoctypeSystemIdSingleQuoted: {
      const bool Public = FState == htsDoctypePublicIdDoubleQuoted || FState == htsDoctypePublicIdSingleQuoted;
      const char16_t Quote = (FState == htsDoctypePublicIdDoubleQuoted || FState == htsDoctypeSystemIdDoubleQuoted) ? u'"' : u'\'';
      QString& Id = Public ? FTok.PublicId : FTok.SystemId;
      const int C = Consume();
      if (C == Quote) { FState = Public ? htsAfterDoctypePublicId : htsAfterDoctypeSystemId; break; }
      // A ">" ends the doctype even inside the quotes; the id keeps what was read so far.
      if (C == '>') { FTok.ForceQuirks = true; FState = htsData; EmitCurrent(); break; }
      if (C == kEof) { FTok.ForceQuirks = true; EmitCurrent(); EmitEof(); break; }
      Id.append(QChar(C == 0 ? char16_t(0xFFFD) : char16_t(C)));
      break;
    }
    case htsAfterDoctypePublicId:
    case htsBetweenDoctypePublicAndSystemIds: {
      const int C = Consume();
      if (IsWs(C)) { FState = htsBetweenDoctypePublicAndSystemIds; break; }
      // The system id may be missing after a public id, so this end does not force quirks mode.
      if (C == '>') { FState = htsData; EmitCurrent(); break; }
      if (C == '"' || C == '\'') {
        FTok.HasSystemId = true;
        FTok.SystemId.clear();
        FState = C == '"' ? htsDoctypeSystemIdDoubleQuoted : htsDoctypeSystemIdSingleQuoted;
        break;
      }
      if (C == kEof) { FTok.ForceQuirks = true; EmitCurrent(); EmitEof(); break; }
      FTok.ForceQuirks = true;
      Reconsume();
      FState = htsBogusDoctype;
      break;
    }
    case htsAfterDoctypeSystemId: {
      const int C = Consume();
      if (IsWs(C)) break;
      if (C == '>') { FState = htsData; EmitCurrent(); break; }
      if (C == kEof) { FTok.ForceQuirks = true; EmitCurrent(); EmitEof(); break; }
      // Text after a complete system id is ignored without setting ForceQuirks, unlike other stray
      // text in a doctype.
      Reconsume();
      FState = htsBogusDoctype;
      break;
    }
    case htsBogusDoctype: {
      const int C = Consume();
      // The token goes out with the flags that earlier states gave it; nothing read here changes
      // it.
      if (C == '>') { FState = htsData; EmitCurrent(); break; }
      if (C == kEof) { EmitCurrent(); EmitEof(); break; }
      break;
    }
    case htsCDataSection: {
      const int C = Consume();
      // LtStart serves a second purpose here: it holds the place of a "]" that may belong to the
      // closing "]]>".
      if (C == ']') { LtStart = FCharStart; FState = htsCDataSectionBracket; break; }
      if (C == kEof) { EmitEof(); break; }
      // "<" and "&" are plain text in a section, and a NUL is passed on unchanged as its own type.
      AppendChar(char16_t(C), FCharStart, FPos);
      break;
    }
    case htsCDataSectionBracket: {
      const int C = Consume();
      if (C == ']') { FState = htsCDataSectionEnd; break; }
      AppendChar(u']', LtStart, LtStart + 1);
      Reconsume();
      FState = htsCDataSection;
      break;
    }
    case htsCDataSectionEnd: {
      const int C = Consume();
      // Two brackets stay pending and the surplus one becomes text: "a]]]>" gives "a]".
      if (C == ']') { AppendChar(u']', LtStart, LtStart + 1); LtStart = FCharStart; break; }
      // No token marks the end of a section. Pending text stays open, so text behind the "]]>" can
      // join it, and the gap in the source then turns a span into a built run.
      if (C == '>') { FState = htsData; break; }
      AppendText(u"]]", LtStart, LtStart + 2);
      Reconsume();
      FState = htsCDataSection;
      break;
    }
    }
  }
}
