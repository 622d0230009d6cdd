#include "html/layout/FvHtml.LayoutSerialize.h"

#include "html/css/FvHtml.CssCascade.h"
#include "html/css/FvHtml.CssDeclarations.h"
#include "html/dom/FvHtml.Dom.h"
#include "html/dom/FvHtml.Parser.h"
#include "html/dom/FvHtml.Selectors.h"
#include "html/dom/FvHtml.Serializer.h"
#include "html/dom/FvHtml.Text.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

char16_t AsciiLower(char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; }

// Where an ASCII match of AWord (not empty, ASCII) with letter case ignored starts in AText at
// AFrom or later; -1 for none. Blocks without AWord's first letter in either case are passed in
// one step, a loop without an early exit that compilers vectorise: rule texts are read for every
// element a fragment writes.
qsizetype FindFoldedAscii(QStringView AText, QLatin1String AWord, qsizetype AFrom)
{
  const qsizetype m = AWord.size();
  const qsizetype n = AText.size();
  if (AFrom < 0 || n - AFrom < m) return -1;
  const char16_t* t = AText.utf16();
  const char16_t lo = AsciiLower(char16_t(uchar(AWord[0].toLatin1())));
  const char16_t up = lo >= u'a' && lo <= u'z' ? char16_t(lo - 32) : lo;
  const qsizetype ends = n - m + 1;  // past the last place a match can start
  constexpr qsizetype kBlock = 16;
  qsizetype i = AFrom;
  while (i < ends) {
    for (; i + kBlock <= ends; i += kBlock) {
      unsigned any = 0;
      for (qsizetype k = 0; k < kBlock; ++k) any |= unsigned(t[i + k] == lo) | unsigned(t[i + k] == up);
      if (any) break;
    }
    for (const qsizetype stop = std::min(ends, i + kBlock); i < stop; ++i) {
      if (t[i] != lo && t[i] != up) continue;
      qsizetype k = 1;
      while (k < m && AsciiLower(t[i + k]) == AsciiLower(char16_t(uchar(AWord[k].toLatin1())))) ++k;
      if (k == m) return i;
    }
  }
  return -1;
}

// Whether AText holds a unit past ASCII from AFrom up to ATo.
bool HoldsNonAscii(QStringView AText, qsizetype AFrom, qsizetype ATo)
{
  const char16_t* t = AText.utf16();
  unsigned any = 0;
  for (qsizetype i = AFrom; i < ATo; ++i) any |= unsigned(t[i] >= 0x80);
  return any != 0;
}

bool IsAsciiWord(QLatin1String AWord)
{
  for (const char c : AWord)
    if (uchar(c) >= 0x80) return false;
  return true;
}

// Whether AText holds AWord (ASCII) with letter case ignored, as QString::contains with
// Qt::CaseInsensitive answers. ASCII text is searched in line, as Qt's folding costs most of a
// fragment's serialisation; text with other characters (U+017F and U+212A fold to ASCII
// letters) goes to Qt when the ASCII search finds nothing.
bool ContainsFolded(QStringView AText, QLatin1String AWord)
{
  if (AWord.isEmpty() || !IsAsciiWord(AWord)) return AText.contains(AWord, Qt::CaseInsensitive);
  if (FindFoldedAscii(AText, AWord, 0) >= 0) return true;
  return HoldsNonAscii(AText, 0, AText.size()) && AText.contains(AWord, Qt::CaseInsensitive);
}

// Where AWord (ASCII) first stands in AText from AFrom on, letter case ignored, as
// QString::indexOf with Qt::CaseInsensitive answers: an ASCII match with only ASCII text before
// it is the first one, anything else is Qt's to find.
qsizetype IndexFolded(QStringView AText, QLatin1String AWord, qsizetype AFrom)
{
  if (AWord.isEmpty() || AFrom < 0 || AFrom > AText.size() || !IsAsciiWord(AWord))
    return AText.indexOf(AWord, AFrom, Qt::CaseInsensitive);
  const qsizetype at = FindFoldedAscii(AText, AWord, AFrom);
  if (HoldsNonAscii(AText, AFrom, at >= 0 ? at : AText.size())) return AText.indexOf(AWord, AFrom, Qt::CaseInsensitive);
  return at;
}

// What the fragment's writer asks of a sheet's rules, answered from the facts the sheet keeps
// per rule: a page's rules are asked for every element written, and a fragment's sheet holds
// hundreds of candidates per element.
enum TRuleFact : int {
  rfThroughAncestors, rfSetsColor, rfBackground, rfBorder, rfDisplay, rfHeight, rfInlineBlock, rfLineHeight,
  rfListStyle, rfMargin, rfPadding, rfVerticalAlign, rfWidth, rfCount
};
static_assert(2 * rfCount <= 32, "two bits a fact in an element's answers");

// The property each fact from rfBackground on names, in their order.
const QLatin1String kFactProperties[] = {
    QLatin1String("background"), QLatin1String("border"), QLatin1String("display"), QLatin1String("height"),
    QLatin1String("inline-block"), QLatin1String("line-height"), QLatin1String("list-style"), QLatin1String("margin"),
    QLatin1String("padding"), QLatin1String("vertical-align"), QLatin1String("width")};
static_assert(std::size(kFactProperties) == rfCount - rfBackground);

// The fact naming AProperty, -1 for a property without one.
int PropertyFact(QLatin1String AProperty)
{
  for (int i = 0; i < int(std::size(kFactProperties)); ++i)
    if (kFactProperties[i] == AProperty) return rfBackground + i;
  return -1;
}

// The declarations set the text colour itself, not a background or border colour.
bool DeclaresTextColor(const QString& AText)
{
  for (qsizetype at = IndexFolded(AText, QLatin1String("color"), 0); at >= 0; at = IndexFolded(AText, QLatin1String("color"), at + 5)) {
    if (at > 0 && (AText[at - 1].isLetterOrNumber() || AText[at - 1] == u'-' || AText[at - 1] == u'_')) continue;
    qsizetype i = at + 5;
    while (i < AText.size() && AText[i].isSpace()) ++i;
    if (i < AText.size() && AText[i] == u':') return true;
  }
  return false;
}

// The word of the sheet's rule facts that AFact's declarations must hold.
QLatin1String FactWord(int AFact) { return AFact == rfSetsColor ? QLatin1String("color") : kFactProperties[AFact - rfBackground]; }

// AFact of rule AIndex, from what the sheet keeps of each rule: AWord is the sheet's
// DeclarationWord(FactWord(AFact)), -1 when the sheet keeps no more words.
bool RuleFact(const THtmlCssStylesheet* ASheet, int AIndex, int AFact, int AWord)
{
  const THtmlCssRule& rule = ASheet->Rules()[AIndex];
  if (AFact == rfThroughAncestors) return rule.ThroughAncestors;
  const bool holds = AWord >= 0 ? ASheet->RuleDeclarationsHold(AIndex, AWord) : ContainsFolded(rule.StyleText, FactWord(AFact));
  return holds && (AFact != rfSetsColor || DeclaresTextColor(rule.StyleText));
}

constexpr QStringView kSourceIdPrefix = u"ombmail-layout-text-source-id=";
constexpr QStringView kSourceIdAttribute = u"data-omb-layout-source-id";

// Without the characters up to U+0020 at both ends, as a view.
QStringView TrimControlView(QStringView AText)
{
  while (!AText.isEmpty() && AText.front().unicode() <= 0x20) AText = AText.sliced(1);
  while (!AText.isEmpty() && AText.back().unicode() <= 0x20) AText.chop(1);
  return AText;
}

bool ParseId(QStringView AText, uint64_t& AId)
{
  const QStringView T = TrimControlView(AText);
  if (T.isEmpty()) return false;
  // Plain digits (every marker the filter writes) are read here: up to 19 cannot overflow.
  if (T.size() <= 19) {
    uint64_t V = 0;
    qsizetype I = 0;
    for (; I < T.size(); ++I) {
      const char16_t C = T[I].unicode();
      if (C < u'0' || C > u'9') break;
      V = V * 10 + uint64_t(C - u'0');
    }
    if (I == T.size()) {
      if (V == 0) return false;
      AId = V;
      return true;
    }
  }
  bool Ok = false;
  const qulonglong V = T.toULongLong(&Ok);
  if (!Ok || V == 0) return false;
  AId = V;
  return true;
}

// The id a text run or element traces back to: a marker comment right before a text node, an
// element's own source-id attribute, else the parser's node id. AIndex is ANode's place among
// its siblings when the caller knows it, else -1.
uint64_t SerializedSourceId(const THtmlNode* ANode, int AIndex = -1)
{
  if (!ANode) return 0;
  if (ANode->Kind == hnText && ANode->Parent) {
    const int I = AIndex >= 0 ? AIndex : ANode->Parent->IndexOfChild(ANode);
    if (I > 0) {
      const THtmlNode* Before = ANode->Parent->Children[size_t(I - 1)].get();
      // Read in place: every text of a prepared page follows such a marker.
      const QStringView C = TrimControlView(Before->Text);
      uint64_t Id = 0;
      // Markers come in lower case: compared as they are first, caselessly only when that fails.
      const auto Marked = [&C] {
        return C.size() >= kSourceIdPrefix.size() &&
               (std::memcmp(C.utf16(), kSourceIdPrefix.utf16(), size_t(kSourceIdPrefix.size()) * sizeof(char16_t)) == 0 ||
                FastStartsText(kSourceIdPrefix, C));
      };
      if (Before->Kind == hnComment && Marked() && ParseId(C.sliced(kSourceIdPrefix.size()), Id))
        return Id;
    }
  }
  uint64_t Id = ANode->NodeId;
  if (ANode->Kind == hnElement) ParseId(ANode->Attr(kSourceIdAttribute), Id);
  return Id;
}

bool IsAtomicElement(const THtmlNode* ANode)
{
  // The names are two, three or seven units long: most tags are answered by their length.
  const qsizetype Length = ANode->TagName.size();
  if (ANode->Kind != hnElement || !(Length == 2 || Length == 3 || Length == 7)) return false;
  if (FastMatchText(ANode->TagName, {u"br", u"hr", u"picture"})) return true;
  return HtmlSameText(ANode->TagName, u"img") &&
         !(ANode->Parent && ANode->Parent->Kind == hnElement && HtmlSameText(ANode->Parent->TagName, u"picture"));
}

// Appends to a QString through the room it reserves: a node is written in ten or more pieces,
// and each QString::append costs more than copying a tag name. The text is valid (sized to
// what was written) once the writer is gone; until then read it through Size and View only.
class THtmlWriter {
public:
  explicit THtmlWriter(QString& AOut) : FOut(AOut), FSize(AOut.size()) { Claim(std::max(AOut.capacity(), FSize + 256)); }
  ~THtmlWriter() { FOut.resize(FSize); }
  THtmlWriter(const THtmlWriter&) = delete;
  THtmlWriter& operator=(const THtmlWriter&) = delete;

  qsizetype Size() const { return FSize; }
  QStringView View(qsizetype AFrom, qsizetype ALength) const { return QStringView(FData + AFrom, ALength); }
  void Append(const char16_t* AText, qsizetype ALength)
  {
    char16_t* To = Room(ALength);
    // Most pieces are a few units long: a call to memcpy would cost more than the copy.
    if (ALength <= 8) {
      for (qsizetype I = 0; I < ALength; ++I) To[I] = AText[I];
    } else {
      std::memcpy(To, AText, size_t(ALength) * sizeof(char16_t));
    }
    FSize += ALength;
  }
  void Append(QStringView AText) { Append(AText.utf16(), AText.size()); }
  void Append(const QString& AText) { Append(reinterpret_cast<const char16_t*>(AText.constData()), AText.size()); }
  void Append(QLatin1String AText)
  {
    char16_t* To = Room(AText.size());
    for (qsizetype I = 0; I < AText.size(); ++I) To[I] = char16_t(uchar(AText.data()[I]));
    FSize += AText.size();
  }
  void Append(char16_t AChar)
  {
    *Room(1) = AChar;
    ++FSize;
  }
  // ALength more units, to be written by the caller.
  char16_t* Extend(qsizetype ALength)
  {
    char16_t* To = Room(ALength);
    FSize += ALength;
    return To;
  }
  // Room for up to AMost units that the caller writes and then ends with Close: a piece made
  // of several parts checks the room once.
  char16_t* Open(qsizetype AMost) { return Room(AMost); }
  void Close(const char16_t* AEnd) { FSize = AEnd - FData; }

private:
  // Where ALength more units go, the string grown (doubling) when its room is short.
  char16_t* Room(qsizetype ALength)
  {
    if (FSize + ALength > FCapacity) Claim(std::max(FSize + ALength, 2 * FCapacity));
    return FData + FSize;
  }
  void Claim(qsizetype ACapacity)
  {
    FOut.resize(ACapacity);
    FCapacity = FOut.size();
    FData = reinterpret_cast<char16_t*>(FOut.data());
  }
  QString& FOut;
  qsizetype FSize;
  qsizetype FCapacity = 0;
  char16_t* FData = nullptr;
};

// The decimal digits of AValue written straight into the text, two a step from a table (a
// marker's id goes before every text written).
template <typename TUnsigned>
void WriteDecimal(char16_t* AEnd, TUnsigned AValue)
{
  static constexpr char kPairs[] = "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
                                   "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
                                   "8081828384858687888990919293949596979899";
  while (AValue >= 100) {
    const unsigned R = unsigned(AValue % 100);
    AValue /= 100;
    *--AEnd = char16_t(kPairs[2 * R + 1]);
    *--AEnd = char16_t(kPairs[2 * R]);
  }
  if (AValue >= 10) {
    *--AEnd = char16_t(kPairs[2 * AValue + 1]);
    *--AEnd = char16_t(kPairs[2 * AValue]);
  } else {
    *--AEnd = char16_t(u'0' + AValue);
  }
}

// The number of decimal digits of AValue, from its bit length: no loop over the powers of ten.
int DecimalDigits(uint64_t AValue)
{
  static constexpr uint64_t kPowers[] = {1ull, 10ull, 100ull, 1000ull, 10000ull, 100000ull, 1000000ull, 10000000ull, 100000000ull,
                                         1000000000ull, 10000000000ull, 100000000000ull, 1000000000000ull, 10000000000000ull,
                                         100000000000000ull, 1000000000000000ull, 10000000000000000ull,
                                         100000000000000000ull, 1000000000000000000ull, 10000000000000000000ull};
  // 1233 / 4096 is log10(2) closely enough: a value of B bits has Guess or Guess + 1 digits.
  const int Guess = ((64 - __builtin_clzll(AValue | 1)) * 1233) >> 12;
  return std::max(1, Guess + (AValue >= kPowers[Guess] ? 1 : 0));
}

// AValue's digits written from AAt on; gives back where they end.
char16_t* PutDecimal(char16_t* AAt, uint64_t AValue)
{
  char16_t* End = AAt + DecimalDigits(AValue);
  // Node ids fit in 32 bits, whose division is the cheaper one.
  if (AValue <= 0xFFFFFFFFu) WriteDecimal(End, uint32_t(AValue));
  else WriteDecimal(End, AValue);
  return End;
}

// A text's source-id marker, "<!--" kSourceIdPrefix AId "-->", in one piece: one is written
// before nearly every text.
void AppendSourceIdMarker(THtmlWriter& AOut, uint64_t AId)
{
  constexpr qsizetype kPrefix = kSourceIdPrefix.size();
  char16_t* P = AOut.Open(4 + kPrefix + 20 + 3);
  for (const char16_t C : {u'<', u'!', u'-', u'-'}) *P++ = C;
  for (qsizetype I = 0; I < kPrefix; ++I) P[I] = kSourceIdPrefix.utf16()[I];
  P = PutDecimal(P + kPrefix, AId);
  for (const char16_t C : {u'-', u'-', u'>'}) *P++ = C;
  AOut.Close(P);
}

void AppendDecimal(THtmlWriter& AOut, uint64_t AValue) { AOut.Close(PutDecimal(AOut.Open(20), AValue)); }

// AText as a slice of ATree's marker block: the built tree's markers share a few blocks, not an
// allocation each. A slice is not followed by a NUL; nothing grows a marker's text.
QString MarkerText(THtmlVisibleTree& ATree, QStringView AText)
{
  constexpr qsizetype kBlockUnits = 8192;
  if (ATree.Markers.size() - ATree.MarkersUsed < AText.size()) {
    ATree.Markers = QString(std::max(kBlockUnits, AText.size()), Qt::Uninitialized);
    ATree.MarkersUsed = 0;
  }
  // One more reference to the block, pointing into it; the units written are past every slice.
  QString::DataPointer P = ATree.Markers.data_ptr();
  char16_t* At = P.data() + ATree.MarkersUsed;
  std::memcpy(At, AText.utf16(), size_t(AText.size()) * sizeof(char16_t));
  P.setBegin(At);
  P.size = AText.size();
  ATree.MarkersUsed += AText.size();
  return QString(std::move(P));
}

// AText with each double quote written as "&quot;"; gives back how many "<" it holds.
size_t AppendQuotedValue(THtmlWriter& AOut, QStringView AText)
{
  // Values mostly hold neither: one pass without an early exit, eight units a step.
  const char16_t* P = AText.utf16();
  const qsizetype N = AText.size();
  unsigned Any = 0;
  size_t LessThans = 0;
  qsizetype I = 0;
#if defined(__SSE2__)
  if (N >= 8) {
    // Each lane counts its matches (a match is -1, subtracted); values are far shorter than
    // the 8 * 32767 units a lane could count.
    const __m128i Quote = _mm_set1_epi16(short(u'"')), Lt = _mm_set1_epi16(short(u'<'));
    __m128i Quotes = _mm_setzero_si128(), Lanes = _mm_setzero_si128();
    for (; I + 8 <= N && I < 8 * qsizetype(32767); I += 8) {
      const __m128i X = _mm_loadu_si128(reinterpret_cast<const __m128i*>(P + I));
      Quotes = _mm_or_si128(Quotes, _mm_cmpeq_epi16(X, Quote));
      Lanes = _mm_sub_epi16(Lanes, _mm_cmpeq_epi16(X, Lt));
    }
    Any = unsigned(_mm_movemask_epi8(Quotes));
    alignas(16) uint16_t Counts[8];
    _mm_store_si128(reinterpret_cast<__m128i*>(Counts), Lanes);
    for (const uint16_t C : Counts) LessThans += C;
  }
#endif
  for (; I < N; ++I) {
    Any |= unsigned(P[I] == u'"');
    LessThans += P[I] == u'<';
  }
  if (!Any) {
    AOut.Append(AText);
    return LessThans;
  }
  qsizetype From = 0;
  for (qsizetype At = AText.indexOf(u'"'); At >= 0; At = AText.indexOf(u'"', From)) {
    AOut.Append(AText.mid(From, At - From));
    AOut.Append(QLatin1String("&quot;"));
    From = At + 1;
  }
  AOut.Append(AText.mid(From));
  return LessThans;
}

// A form control written into a fragment (nested HTML of the document's own nodes) carries its
// node id, by which the form state knows it, so that it is drawn as that control. The filtered
// whole document goes without: it is parsed and numbered afresh, as the form state numbers it.
bool IsFormControlElement(const THtmlNode* ANode)
{
  // The names are five, six or eight units long: most tags are answered by their length.
  const qsizetype length = ANode->TagName.size();
  return ANode->Kind == hnElement && (length == 5 || length == 6 || length == 8) &&
         FastMatchText(ANode->TagName, {u"input", u"select", u"textarea", u"button"});
}

// A td or th; the length rules out most other tags without a compare.
bool IsCellTag(QStringView AName) { return AName.size() == 2 && FastMatchText(AName, {u"td", u"th"}); }

// AFormControl: IsFormControlElement(ANode), which the caller knows.
void AppendGeneratedSourceId(const THtmlNode* ANode, THtmlWriter& AOut, bool AFragment, bool AFormControl)
{
  if (!(IsAtomicElement(ANode) || (AFragment && AFormControl)) || ANode->NodeId == 0 || !ANode->Attr(kSourceIdAttribute).isEmpty()) return;
  AOut.Append(QLatin1String(" data-omb-layout-source-id=\""));
  AppendDecimal(AOut, ANode->NodeId);
  AOut.Append(u'"');
}

enum THtmlCellDeclaredDisplay { hcdTableCell, hcdBlock, hcdListItem, hcdOther };

// The cascade gives every td and th the table-cell display back, so a cell's own rules and
// style attribute are read again.
THtmlCellDeclaredDisplay HtmlCellDeclaredDisplay(const THtmlNode* ACell, THtmlCssStylesheet* ASheet)
{
  const QString styleAttribute = ACell->Attr(u"style");
  QList<int> candidates;
  bool declares = ContainsFolded(styleAttribute, QLatin1String("display"));
  const int displayWord = ASheet ? ASheet->DeclarationWord(FactWord(rfDisplay)) : -1;
  if (ASheet) {
    candidates = ASheet->GetCandidateRuleIndexes(ACell);
    for (qsizetype i = 0; i < candidates.size() && !declares; ++i)
      declares = RuleFact(ASheet, candidates[i], rfDisplay, displayWord);
  }
  if (!declares) return hcdTableCell;
  THtmlResolvedStyle s;
  s.Display = mdTableCell;
  // The declarations know no list-item: it is read as a block, and remembered while the last
  // text to set the display named it.
  bool listItem = false;
  const auto apply = [&](const QString& AText, int APhase) {
    const bool named = ContainsFolded(AText, QLatin1String("list-item"));
    QString text = AText;
    if (named) text.replace(QLatin1String("list-item"), QLatin1String("block"), Qt::CaseInsensitive);
    THtmlResolvedStyle probe;
    probe.Display = mdRule;
    ApplyCssDeclarations(probe, text, 0, 0, APhase);
    if (probe.Display != mdRule)
      listItem = named && probe.Display == mdBlock && !probe.IsInlineBlock && !probe.IsFlexContainer && !probe.IsGridContainer;
    ApplyCssDeclarations(s, text, 0, 0, APhase);
  };
  for (const int phase : {int(cssPhaseNormal), int(cssPhaseImportant)}) {
    for (const int i : candidates) {
      const THtmlCssRule& rule = ASheet->Rules()[i];
      if (RuleFact(ASheet, i, rfDisplay, displayWord) && MatchesCssSelector(rule.Selector, ACell)) apply(rule.StyleText, phase);
    }
    apply(styleAttribute, phase);
  }
  if (s.Display == mdTableCell) return hcdTableCell;
  if (s.Display != mdBlock || s.IsInlineBlock || s.IsFlexContainer || s.IsGridContainer) return hcdOther;
  return listItem ? hcdListItem : hcdBlock;
}

}  // namespace

bool HtmlCellDeclaredAsBlock(const THtmlNode* ACell, THtmlCssStylesheet* ASheet)
{
  const THtmlCellDeclaredDisplay d = HtmlCellDeclaredDisplay(ACell, ASheet);
  return d == hcdBlock || d == hcdListItem;
}

namespace {

// What a parse of the written text would not give back as written: raw-text elements, values
// with references or carriage returns, names the tokenizer would split or read otherwise.
bool PlainName(QStringView AName)
{
  if (AName.isEmpty()) return false;
  for (const QChar Ch : AName) {
    const char16_t C = Ch.unicode();
    if (!((C >= u'a' && C <= u'z') || (C >= u'A' && C <= u'Z') || (C >= u'0' && C <= u'9') || C == u'-' || C == u'_' ||
          C == u':' || C == u'.'))
      return false;
  }
  return true;
}

// PlainName of the attribute names one walk writes, by where their text lies: a parse hands
// out one shared string for each name a page repeats, so most are read once a walk. Only for
// names of the tree walked, which stays as it is (and alive) while it is written.
class TPlainNames {
public:
  bool Of(const QString& AName)
  {
    TEntry& E = FEntries[(reinterpret_cast<uintptr_t>(AName.constData()) >> 4) % kEntries];
    if (E.Data != AName.constData() || E.Size != AName.size()) E = {AName.constData(), AName.size(), PlainName(AName)};
    return E.Plain;
  }

private:
  struct TEntry {
    const QChar* Data = nullptr;
    qsizetype Size = -1;
    bool Plain = false;
  };
  static constexpr size_t kEntries = 32;
  TEntry FEntries[kEntries];
};

bool IsAsciiAlnumChar(char16_t C) { return (C >= u'a' && C <= u'z') || (C >= u'A' && C <= u'Z') || (C >= u'0' && C <= u'9'); }

// An "&" reads back as itself when no reference can start there: before anything but "#" or a
// letter or digit, or before a name that "=" follows (a query string's "&b=2"), which a value
// never decodes. Any other name might be one, so it is refused.
bool ValueReadsBack(QStringView AValue)
{
  const qsizetype N = AValue.size();
  // Most values hold none of the three: one pass without an early exit, eight units a step.
  const char16_t* P = AValue.utf16();
  unsigned Any = 0;
  qsizetype At = 0;
#if defined(__SSE2__)
  const __m128i Cr = _mm_set1_epi16(short(u'\r')), Amp = _mm_set1_epi16(short(u'&')), Zero = _mm_setzero_si128();
  for (; At + 8 <= N; At += 8) {
    const __m128i X = _mm_loadu_si128(reinterpret_cast<const __m128i*>(P + At));
    Any |= unsigned(_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(X, Cr), _mm_cmpeq_epi16(X, Amp)), _mm_cmpeq_epi16(X, Zero))));
  }
#endif
  for (; At < N; ++At) Any |= unsigned(P[At] == u'\r') | unsigned(P[At] == 0) | unsigned(P[At] == u'&');
  if (!Any) return true;
  for (qsizetype I = 0; I < N; ++I) {
    const char16_t C = AValue[I].unicode();
    if (C == u'\r' || C == 0) return false;
    if (C != u'&' || I + 1 >= N) continue;
    const char16_t D = AValue[I + 1].unicode();
    if (D == u'#') return false;
    if (!IsAsciiAlnumChar(D)) continue;
    qsizetype E = I + 1;
    while (E < N && IsAsciiAlnumChar(AValue[E].unicode())) ++E;
    if (E >= N || AValue[E] != u'=') return false;
    I = E;
  }
  return true;
}

// An HTML element whose contents the parser reads as plain text, so that no markup (a source-id
// comment among them) comes back from them as markup; with AOrTemplate, template counts too.
bool ReadsContentsAsText(const THtmlNode* N, bool AOrTemplate)
{
  if (!N || N->Kind != hnElement || N->Namespace != hnsHtml || N->TagName.isEmpty()) return false;
  // Each of the names below is 3, 5 to 9 units long and starts with one of these letters (either
  // case): most parents of text ("p", "td", "span", "li", "a") are answered here.
  const qsizetype Length = N->TagName.size();
  if (Length < 3 || Length == 4 || Length > 9) return false;
  const char16_t First = N->TagName.front().unicode() | 0x20;
  if (First != u't' && First != u'x' && First != u'i' && First != u'n' && First != u'p' && First != u's') return false;
  return FastMatchText(N->TagName, {u"title", u"textarea", u"xmp", u"iframe", u"noembed", u"noframes", u"noscript", u"plaintext",
                                    u"script", u"style"}) ||
         (AOrTemplate && FastMatchText(N->TagName, {u"template"}));
}

bool ElementReadsBack(const THtmlNode* N)
{
  if (!PlainName(N->TagName)) return false;
  if (N->Namespace != hnsHtml) return !IsVoidElement(N->TagName);
  return !ReadsContentsAsText(N, true);
}

// True when a rule matching AElement says display:none and the cascade shows it all the same.
bool ShownOverHidingRule(const THtmlNode* AElement, THtmlCssStylesheet* ASheet)
{
  if (!ASheet->AnyRuleMayHide()) return false;
  for (const int i : ASheet->GetCandidateRuleIndexes(AElement)) {
    const THtmlCssRule& rule = ASheet->Rules()[i];
    if (!rule.MayHide || !MatchesCssSelector(rule.Selector, AElement)) continue;
    THtmlResolvedStyle probe;
    probe.Display = mdRule;
    ApplyCssDeclarations(probe, rule.StyleText, 0, 0, cssPhaseAll);
    if (probe.Display == mdHidden) return true;
  }
  return false;
}

// Whether a rule that reaches an element through its ancestors ("td.columns table") matches it
// and declares what a fact names: a fragment without those ancestors loses what it gives. Asked
// of one element for several facts, so its candidates are read once, each selector is matched
// at most once and each answer is kept.
// Per fact, the sheet's word for it and whether any rule through ancestors holds that word:
// asked once a walk, not once an element (a sheet's rules stay as they are while it is written).
struct TFactWords {
  int Word[rfCount];
  bool Holds[rfCount];
  bool Known[rfCount] = {};
};

class TAncestorRules {
public:
  TAncestorRules(const THtmlNode* AElement, THtmlCssStylesheet* ASheet, TFactWords& AWords)
      : FElement(AElement), FSheet(ASheet), FWords(AWords)
  {
  }

  bool Any(int AFact)
  {
    const uint32_t known = 1u << (2 * AFact);
    if (FAnswers & known) return (FAnswers & (known << 1)) != 0;
    const QList<THtmlCssRule>& rules = FSheet->Rules();
    if (!FWords.Known[AFact]) {
      FWords.Word[AFact] = FSheet->DeclarationWord(FactWord(AFact));
      FWords.Holds[AFact] = FSheet->AnyAncestorRuleHolds(FWords.Word[AFact]);
      FWords.Known[AFact] = true;
    }
    const int word = FWords.Word[AFact];
    // Where no rule through ancestors holds the word, the element's candidates need no reading.
    if (!FWords.Holds[AFact]) {
      FAnswers |= known;
      return false;
    }
    if (!FLoaded) {
      // Only the candidates that reach the element through ancestors can answer.
      for (const int i : FSheet->GetCandidateRuleIndexes(FElement))
        if (!rules[i].ContextFree && rules[i].ThroughAncestors) FCandidates.push_back({i, -1});
      FLoaded = true;
    }
    bool any = false;
    for (size_t k = 0; k < FCandidates.size() && !any; ++k) {
      auto& [i, matched] = FCandidates[k];
      if (!RuleFact(FSheet, i, AFact, word)) continue;
      if (matched < 0) matched = MatchesCssSelector(rules[i].Selector, FElement) ? 1 : 0;
      any = matched == 1;
    }
    FAnswers |= known | (any ? known << 1 : 0);
    return any;
  }
  // ... naming AProperty (one of the facts' properties) anywhere in its declarations.
  bool Names(QLatin1String AProperty)
  {
    if (const int fact = PropertyFact(AProperty); fact >= 0) return Any(fact);
    for (const int i : FSheet->GetCandidateRuleIndexes(FElement)) {
      const THtmlCssRule& rule = FSheet->Rules()[i];
      if (!rule.ContextFree && rule.ThroughAncestors && ContainsFolded(rule.StyleText, AProperty) &&
          MatchesCssSelector(rule.Selector, FElement))
        return true;
    }
    return false;
  }
  // ... declaring the text colour itself, not a background or border colour.
  bool SetsColor() { return Any(rfSetsColor); }

private:
  const THtmlNode* FElement;
  THtmlCssStylesheet* FSheet;
  TFactWords& FWords;
  bool FLoaded = false;
  // The candidates through ancestors, each with -1 while not matched yet, else whether it matches.
  std::vector<std::pair<int, int8_t>> FCandidates;
  uint32_t FAnswers = 0;         // per fact: two bits, known and value
};

// The list-style-type value that gives AKind back.
QLatin1String ListStyleTypeName(THtmlListStyleType AKind)
{
  switch (AKind) {
    case mlstDisc: return QLatin1String("disc");
    case mlstCircle: return QLatin1String("circle");
    case mlstSquare: return QLatin1String("square");
    case mlstDecimal: return QLatin1String("decimal");
    case mlstDecimalLeadingZero: return QLatin1String("decimal-leading-zero");
    case mlstLowerAlpha: return QLatin1String("lower-alpha");
    case mlstUpperAlpha: return QLatin1String("upper-alpha");
    case mlstLowerRoman: return QLatin1String("lower-roman");
    case mlstUpperRoman: return QLatin1String("upper-roman");
    case mlstNone: return QLatin1String("none");
  }
  return QLatin1String("disc");
}

// The display value that gives AStyle's display back without touching other properties; empty
// for the kinds only a tag gives or whose value resets more (flex, grid).
QLatin1String DisplayValueOf(const THtmlResolvedStyle& AStyle)
{
  if (AStyle.IsFlexContainer || AStyle.IsGridContainer) return QLatin1String();
  switch (AStyle.Display) {
    case mdInline: return QLatin1String("inline");
    case mdBlock: return AStyle.IsInlineBlock ? QLatin1String("inline-block") : QLatin1String("block");
    case mdTable: return QLatin1String("table");
    case mdTableRow: return QLatin1String("table-row");
    case mdTableCell: return QLatin1String("table-cell");
    case mdImage:
      if (AStyle.ReplacedIsBlock) return QLatin1String("block");
      return AStyle.IsInlineBlock ? QLatin1String("inline-block") : QLatin1String("inline");
    default: return QLatin1String();
  }
}

// A frame of the fragment writer's stack: an element (or document) whose children are being written.
struct TFrame {
  TFrame(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle, size_t ANext, bool AElement, THtmlNode* AMirror)
      : Node(ANode), Style(AStyle), Next(ANext), Element(AElement), Mirror(AMirror)
  {
  }
  // An element's frame, its style made in place by AMakeStyle (neither copied nor moved).
  template <typename TMakeStyle>
  TFrame(const THtmlNode* ANode, TMakeStyle&& AMakeStyle) : Node(ANode), Style(AMakeStyle()), Element(true)
  {
  }
  const THtmlNode* Node;
  THtmlResolvedStyle Style;
  size_t Next = 0;
  bool Element = false;
  THtmlNode* Mirror = nullptr;  // where the written children go in the tree being built
  // The style's key share, hashed at the first element child.
  std::optional<THtmlResolvedStyleKeySeed> Seed = std::nullopt;
  // The first note of the children, and whether a child was left out or written with other
  // attributes where the selectors could tell: the notes of the children's subtrees are void.
  size_t NotesBegin = 0;
  bool Altered = false;
};

// An explicit stack, so no tree depth can exhaust the call stack. AFragment: what is written is
// laid out without the ancestors ANode has here.
// AParentSeed, when given, is ComputeResolvedStyleKeySeed(AParentStyle).
void AppendVisible(const THtmlNode* ANode, const THtmlResolvedStyle& AParentStyle, THtmlCssStylesheet* ASheet, THtmlWriter& AOut,
                   THtmlVisibleTree* ATree, THtmlNode* AMirror, bool AFragment, bool ADetached = false,
                   const THtmlResolvedStyleKeySeed* AParentSeed = nullptr)
{
  std::vector<TFrame> Stack;
  Stack.reserve(64);
  TFactWords FactWords;
  TPlainNames PlainNames;
  // A nested document keeps bare copies of its ancestors up to the nearest table part; rules
  // through a table part or above it no longer match there.
  // ADetached: none of them (a flex row rewritten as a table of its own).
  const bool AncestorsLost = [&] {
    if (!AFragment || !ASheet || !ANode) return false;
    if (ADetached) return true;
    int Depth = 0;
    for (const THtmlNode* A = ANode->Parent; A && A->Kind == hnElement; A = A->Parent, ++Depth) {
      if (FastMatchText(A->TagName, {u"body", u"html"})) return false;
      if (Depth >= 8 || FastMatchText(A->TagName, {u"table", u"tbody", u"thead", u"tfoot", u"tr", u"td", u"th"})) return true;
    }
    return false;
  }();  // each growth moves every frame's style
  const auto Refuse = [&] {
    if (ATree) ATree->Refused = true;
  };
  const auto Made = [&](THtmlNode* AParent, std::unique_ptr<THtmlNode> ANew, size_t ALessThans) {
    THtmlNode* N = AParent->AppendChild(std::move(ANew));
    ATree->Starts.emplace_back(N, ALessThans);
    return N;
  };
  // Each "<" written, for the ids of the nodes built.
  const auto CountLessThans = [&](size_t ACount) {
    if (ATree) ATree->LessThans += ACount;
  };
  auto Enter = [&](const THtmlNode* N, const THtmlResolvedStyle& Parent, int AIndex, TFrame* AFrame) {
    THtmlNode* Mirror = ATree && !ATree->Refused ? (AFrame ? AFrame->Mirror : AMirror) : nullptr;
    if (N->Kind == hnText) {
      // A marker inside a textarea or title would come back as part of its text.
      const uint64_t Id = ReadsContentsAsText(N->Parent, false) ? 0 : SerializedSourceId(N, AIndex);
      const qsizetype At = AOut.Size();
      if (Id != 0) {
        CountLessThans(1);
        AppendSourceIdMarker(AOut, Id);
      }
      if (Mirror) {
        if (Id == 0 || N->Text.contains(u'<')) {
          Refuse();
        } else {
          auto C = std::make_unique<THtmlNode>(hnComment);
          C->Text = MarkerText(*ATree, AOut.View(At + 4, AOut.Size() - At - 7));
          Made(Mirror, std::move(C), ATree->LessThans);
          ATree->LastText = nullptr;
          if (!N->Text.isEmpty()) {
            auto T = std::make_unique<THtmlNode>(hnText);
            // Through the inline copy and move: Qt's copy assignment is a library call.
            T->Text = QString(N->Text);
            ATree->LastText = Made(Mirror, std::move(T), ATree->LessThans);
            // Blank text starts with a blank or a unit past ASCII.
            const char16_t Front = N->Text.front().unicode();
            if (!(Front > 0x20 && Front < 0x7F) && (ATree->BlankParents.empty() || ATree->BlankParents.back() != Mirror))
              ATree->BlankParents.push_back(Mirror);
          }
        }
      }
      AOut.Append(N->Text);
      if (Mirror) ATree->LastTextEnd = AOut.Size();
      return;
    }
    if (N->Kind == hnElement) {
      if (AFrame && ASheet && !AFrame->Seed) AFrame->Seed = ComputeResolvedStyleKeySeed(Parent);
      // The cache's seed of the style, when it has one, spares the hash of its children's keys.
      std::optional<THtmlResolvedStyleKeySeed> Seed;
      // The style is resolved straight into the element's frame, which a return without
      // children drops again. Growing the stack would move the parent's frame, whose style the
      // resolution reads: it grows first (the parent's frame is the last one).
      const THtmlResolvedStyle* ParentStyle = &Parent;
      if (Stack.size() == Stack.capacity()) {
        Stack.reserve(std::max<size_t>(64, Stack.capacity() * 2));
        if (AFrame) {
          AFrame = &Stack.back();
          ParentStyle = &AFrame->Style;
        }
      }
      // Noted only for an element of the tree being built.
      THtmlStyleNote Note;
      const bool Noting = Mirror && ATree->NoteStyles;
      Stack.emplace_back(N, [&] {
        if (AFrame && ASheet) return Noting ? ResolveNodeStyle(N, *ParentStyle, ASheet, *AFrame->Seed, Seed, Note)
                                            : ResolveNodeStyle(N, *ParentStyle, ASheet, *AFrame->Seed, Seed);
        if (AParentSeed && ASheet) return Noting ? ResolveNodeStyle(N, *ParentStyle, ASheet, *AParentSeed, Seed, Note)
                                                 : ResolveNodeStyle(N, *ParentStyle, ASheet, *AParentSeed, Seed);
        return ResolveNodeStyle(N, *ParentStyle, ASheet);
      });
      // A child left out or written otherwise moves its siblings or changes what they see.
      const auto Alter = [&] {
        if (AFrame) AFrame->Altered = true;
        else if (ATree) ATree->TopAltered = true;
      };
      const THtmlResolvedStyle& Style = Stack.back().Style;
      // A hidden element that a sibling rule starts from ("input:checked ~ .menu", the MJML
      // menu's checkbox) stays, empty: without it those rules would show what they hid.
      const bool KeptHidden = Style.Display == mdHidden;
      if (KeptHidden && !(ASheet && ASheet->AnchorsSiblingRule(N, AIndex))) {
        Stack.pop_back();
        if (ATree && ATree->Reach.Positions) Alter();
        return;
      }
      CountLessThans(1);
      const size_t LessThansAt = ATree ? ATree->LessThans : 0;
      AOut.Append(u'<');
      AOut.Append(N->TagName);
      // The fragment's own table may take its percent width from a rule on its ancestors
      // ("th.columns table"), which the fragment no longer has: it is written inline.
      const THtmlAttribute* StyleAttr = N->FindAttribute(u"style");
      TAncestorRules Ancestors(N, ASheet, FactWords);
      const bool FormControl = IsFormControlElement(N);  // asked more than once below
      QString Inline;
      if (N == ANode && Style.WidthPercent > 0 && HtmlSameText(N->TagName, u"table") && !N->FindAttribute(u"width") &&
          !(StyleAttr && ContainsFolded(StyleAttr->Value, QLatin1String("width"))))
        Inline = QStringLiteral("width:%1%;").arg(double(Style.WidthPercent));
      // Below it, a table's percent width from such a rule goes inline as well ("th.columns
      // table" sizing the inner table of a menu).
      else if (AFragment && ASheet && N != ANode && Style.WidthPercent > 0 && HtmlSameText(N->TagName, u"table") &&
               !N->FindAttribute(u"width") && !(StyleAttr && ContainsFolded(StyleAttr->Value, QLatin1String("width"))) &&
               Ancestors.Names(QLatin1String("width")))
        Inline = QStringLiteral("width:%1%;").arg(double(Style.WidthPercent));
      const auto px = [](float V) { return std::isfinite(V) ? double(std::clamp(V, 0.0f, 4096.0f)) : 0.0; };
      // So is a cell's display:block from a rule on its ancestors ("table.menu.vertical th").
      if (IsCellTag(N->TagName) &&
          !(StyleAttr && ContainsFolded(StyleAttr->Value, QLatin1String("display"))) && HtmlCellDeclaredAsBlock(N, ASheet)) {
        Inline += QLatin1String("display:block;");
        // Its padding, often from the same rule, goes along with it.
        if (!(StyleAttr && ContainsFolded(StyleAttr->Value, QLatin1String("padding"))) && Style.PaddingTopPercent <= 0 &&
            Style.PaddingRightPercent <= 0 && Style.PaddingBottomPercent <= 0 && Style.PaddingLeftPercent <= 0)
          Inline += QStringLiteral("padding:%1px %2px %3px %4px;")
                        .arg(px(Style.PaddingTop))
                        .arg(px(Style.PaddingRight))
                        .arg(px(Style.PaddingBottom))
                        .arg(px(Style.PaddingLeft));
      } else if (AFragment && ASheet && IsCellTag(N->TagName) &&
                 !(StyleAttr && ContainsFolded(StyleAttr->Value, QLatin1String("padding"))) && Style.PaddingTopPercent <= 0 &&
                 Style.PaddingRightPercent <= 0 && Style.PaddingBottomPercent <= 0 && Style.PaddingLeftPercent <= 0 &&
                 Ancestors.Names(QLatin1String("padding"))) {
        // A cell's padding from a rule on its ancestors ("table.menu th.menu-item").
        Inline += QStringLiteral("padding:%1px %2px %3px %4px;")
                      .arg(px(Style.PaddingTop))
                      .arg(px(Style.PaddingRight))
                      .arg(px(Style.PaddingBottom))
                      .arg(px(Style.PaddingLeft));
      }
      // A list's or paragraph's box, markers and line height from a rule on its ancestors
      // ("table.indextable ul", "div.body li") go along where the fragment leaves them behind,
      // between the marks that keep them out of what the markup itself is read to decorate.
      // Other blocks keep their box from such rules too ("td > :first-child", a line block's
      // margins inside a cell).
      // All these names are one or two units long: other tags are answered by their length.
      const bool ListOrParagraph = AncestorsLost && N->TagName.size() <= 2 && FastMatchText(N->TagName, {u"ul", u"ol", u"li", u"dl", u"dt", u"dd", u"p"});
      // An element such a rule makes a block ("nav a { display: block; padding: 8px }") keeps
      // that display, and its box with it.
      bool MadeBlock = false;
      if (AncestorsLost && Style.Display == mdBlock && !Style.IsInlineBlock && !Style.IsFlexContainer && !Style.IsGridContainer &&
          !(StyleAttr && ContainsFolded(StyleAttr->Value, QLatin1String("display"))) &&
          Ancestors.Names(QLatin1String("display"))) {
        Inline += QLatin1String("display:block;");
        MadeBlock = true;
      }
      if (AncestorsLost && (ListOrParagraph || MadeBlock || FastMatchText(N->TagName, {u"div", u"h1", u"h2", u"h3", u"h4", u"h5", u"h6", u"blockquote",
                                                                              u"pre", u"figure", u"section", u"article"}))) {
        const qsizetype KeptAt = Inline.size();
        Inline += kSheetValuesOpen;
        const auto margin = [](float V) { return std::isfinite(V) ? double(std::clamp(V, -4096.0f, 4096.0f)) : 0.0; };
        const auto own = [StyleAttr](QLatin1String AName) { return StyleAttr && ContainsFolded(StyleAttr->Value, AName); };
        if (!own(QLatin1String("margin")) && !Style.MarginLeftAuto && !Style.MarginRightAuto && Style.MarginTopPercent == 0 &&
            Style.MarginRightPercent == 0 && Style.MarginBottomPercent == 0 && Style.MarginLeftPercent == 0 &&
            Ancestors.Names(QLatin1String("margin")))
          Inline += QStringLiteral("margin-top:%1px;margin-right:%2px;margin-bottom:%3px;margin-left:%4px;")
                        .arg(margin(Style.MarginTop))
                        .arg(margin(Style.MarginRight))
                        .arg(margin(Style.MarginBottom))
                        .arg(margin(Style.MarginLeft));
        if (!own(QLatin1String("padding")) && Style.PaddingTopPercent <= 0 && Style.PaddingRightPercent <= 0 &&
            Style.PaddingBottomPercent <= 0 && Style.PaddingLeftPercent <= 0 && Ancestors.Names(QLatin1String("padding")))
          Inline += QStringLiteral("padding-top:%1px;padding-right:%2px;padding-bottom:%3px;padding-left:%4px;")
                        .arg(px(Style.PaddingTop))
                        .arg(px(Style.PaddingRight))
                        .arg(px(Style.PaddingBottom))
                        .arg(px(Style.PaddingLeft));
        if (ListOrParagraph && !own(QLatin1String("list-style")) && Style.ListStyleImageUrl.isEmpty() &&
            Ancestors.Names(QLatin1String("list-style")))
          Inline += QLatin1String("list-style-type:") + ListStyleTypeName(Style.ListStyleType) +
                    (Style.ListStyleInside ? QLatin1String(";list-style-position:inside;") : QLatin1String(";"));
        if (ListOrParagraph && !own(QLatin1String("line-height")) && Ancestors.Names(QLatin1String("line-height"))) {
          if (Style.LineHeightIsUnitless && Style.LineHeightMultiplier > 0 && std::isfinite(Style.LineHeightMultiplier))
            Inline += QStringLiteral("line-height:%1;").arg(double(std::min(Style.LineHeightMultiplier, 64.0f)));
          else if (Style.LineHeight > 0)
            Inline += QStringLiteral("line-height:%1px;").arg(px(Style.LineHeight));
        }
        if (Inline.size() == KeptAt + kSheetValuesOpen.size()) Inline.truncate(KeptAt);
        else Inline += kSheetValuesClose;
      }
      // An inline block from such a rule (".two-columns .column", the hybrid columns) keeps its
      // display and widths: the fragment would make it a block as wide as the cell.
      if (AncestorsLost && Style.Display == mdBlock && Style.IsInlineBlock && !Style.IsFlexContainer && !Style.IsGridContainer &&
          !(StyleAttr && ContainsFolded(StyleAttr->Value, QLatin1String("display"))) &&
          Ancestors.Names(QLatin1String("inline-block"))) {
        Inline += QLatin1String("display:inline-block;");
        // The style attribute declares AName itself ("width", not only "max-width").
        const auto own = [StyleAttr](QLatin1String AName) {
          if (!StyleAttr) return false;
          const QString& v = StyleAttr->Value;
          for (qsizetype at = v.indexOf(AName, 0, Qt::CaseInsensitive); at >= 0; at = v.indexOf(AName, at + 1, Qt::CaseInsensitive))
            if (at == 0 || !(v[at - 1].isLetterOrNumber() || v[at - 1] == u'-' || v[at - 1] == u'_')) return true;
          return false;
        };
        const auto length = [&px](float APx, float APercent) {
          return APercent > 0 && std::isfinite(APercent) ? QStringLiteral("%1%").arg(double(std::min(APercent, 1000.0f)))
                                                         : QStringLiteral("%1px").arg(px(APx));
        };
        if (Ancestors.Names(QLatin1String("width"))) {
          if (!own(QLatin1String("width")) && (Style.WidthPercent > 0 || Style.WidthPx > 0))
            Inline += QLatin1String("width:") + length(Style.WidthPx, Style.WidthPercent) + u';';
          if (!own(QLatin1String("max-width")) && (Style.MaxWidthPercent > 0 || Style.MaxWidthPx > 0))
            Inline += QLatin1String("max-width:") + length(Style.MaxWidthPx, Style.MaxWidthPercent) + u';';
        }
        if (!own(QLatin1String("vertical-align")) && Ancestors.Names(QLatin1String("vertical-align")))
          Inline += Style.VerticalAlign == mvaMiddle   ? QLatin1String("vertical-align:middle;")
                    : Style.VerticalAlign == mvaBottom ? QLatin1String("vertical-align:bottom;")
                                                       : QLatin1String("vertical-align:top;");
      }
      // So is a text colour from such a rule ("div.body a"): the fragment's own rules would
      // otherwise give the element a colour of their own ("a").
      if (AncestorsLost && (Style.FontColor >> 24) == 0xFF && !(StyleAttr && ContainsFolded(StyleAttr->Value, QLatin1String("color"))) &&
          Ancestors.SetsColor()) {
        Inline += kSheetValuesOpen;
        Inline += QStringLiteral("color:#%1;").arg(uint(Style.FontColor) & 0xFFFFFFu, 6, 16, QChar(u'0'));
        Inline += kSheetValuesClose;
      }
      // A form control's border and background from a rule on its ancestors (".search
      // input[type=text] { border: 0 }") go along: the control paints its own box.
      if (AFragment && ASheet && FormControl && !(StyleAttr && ContainsFolded(StyleAttr->Value, QLatin1String("border"))) &&
          Ancestors.Names(QLatin1String("border"))) {
        if (Style.BorderWidth <= 0) Inline += QLatin1String("border:0;");
        else Inline += QStringLiteral("border:%1px solid #%2;").arg(px(Style.BorderWidth)).arg(uint(Style.BorderColor) & 0xFFFFFFu, 6, 16, QChar(u'0'));
        // Sides of their own colours go each with its own, a transparent one as transparent.
        const THtmlBorderSideColors& sides = Style.BorderSideColors;
        if (Style.BorderWidth > 0 && !Style.BorderColorDeclaredEdges.IsEmpty() &&
            std::any_of(sides.begin(), sides.end(), [&](TAlphaColor c) { return c != sides[0]; })) {
          Inline += QLatin1String("border-color:");
          for (const THtmlBorderEdge e : {hbeTop, hbeRight, hbeBottom, hbeLeft}) {
            const TAlphaColor c = sides[size_t(e)];
            Inline += QStringLiteral("rgba(%1,%2,%3,%4)").arg((c >> 16) & 0xFF).arg((c >> 8) & 0xFF).arg(c & 0xFF).arg(double((c >> 24) & 0xFF) / 255.0, 0, 'g', 4);
            Inline += e == hbeLeft ? u';' : u' ';
          }
        }
      }
      // So does a picture's size in pixels (".nav-content img { width: 20px }", the python
      // docs' logo), which would otherwise fall back to the picture's own.
      if (AFragment && ASheet && HtmlSameText(N->TagName, u"img")) {
        if (Style.WidthPx > 0 && !N->FindAttribute(u"width") && !(StyleAttr && ContainsFolded(StyleAttr->Value, QLatin1String("width"))) &&
            Ancestors.Names(QLatin1String("width")))
          Inline += QStringLiteral("width:%1px;").arg(px(Style.WidthPx));
        if (Style.HeightPx > 0 && !N->FindAttribute(u"height") &&
            !(StyleAttr && ContainsFolded(StyleAttr->Value, QLatin1String("height"))) && Ancestors.Names(QLatin1String("height")))
          Inline += QStringLiteral("height:%1px;").arg(px(Style.HeightPx));
      }
      if (AFragment && ASheet && FormControl && (Style.BackgroundColor >> 24) == 0xFF &&
          !(StyleAttr && ContainsFolded(StyleAttr->Value, QLatin1String("background"))) &&
          Ancestors.Names(QLatin1String("background")))
        Inline += QStringLiteral("background-color:#%1;").arg(uint(Style.BackgroundColor) & 0xFFFFFFu, 6, 16, QChar(u'0'));
      // A display:none rule that matches ("hide-for-large") may lose only to a rule on ancestors
      // the fragment leaves behind ("table.container table.row"): the shown display goes along.
      if (AFragment && ASheet && !Inline.contains(QLatin1String("display")) &&
          !(StyleAttr && ContainsFolded(StyleAttr->Value, QLatin1String("display"))))
        if (const QLatin1String display = DisplayValueOf(Style); !display.isEmpty() && ShownOverHidingRule(N, ASheet))
          Inline += QLatin1String("display:") + display + QLatin1String(" !important;");
      if (KeptHidden) Inline.clear();
      std::unique_ptr<THtmlNode> E;
      if (Mirror) {
        // Near the parser's depth cap a parse nests otherwise than the tree it came from.
        // (The stack holds this element's frame already.)
        if (ElementReadsBack(N) && Stack.size() - 1 + 8 < size_t(kHtmlMaxOpenElements)) {
          E = std::make_unique<THtmlNode>(hnElement);
          E->Namespace = N->Namespace;
          E->TagName = QString(N->TagName);
          E->Attributes.reserve(N->Attributes.size() + 1);
        } else {
          Refuse();
          Mirror = nullptr;
        }
      }
      for (const THtmlAttribute& A : N->Attributes) {
        AOut.Append(u' ');
        AOut.Append(A.Name);
        AOut.Append(QLatin1String("=\""));
        if (&A == StyleAttr) CountLessThans(AppendQuotedValue(AOut, Inline));
        CountLessThans(AppendQuotedValue(AOut, A.Value));
        AOut.Append(u'"');
        if (E) {
          if (PlainNames.Of(A.Name) && ValueReadsBack(A.Value)) E->Attributes.push_back({A.Name, &A == StyleAttr && !Inline.isEmpty() ? Inline + A.Value : A.Value});
          else Refuse();
        }
      }
      if (!StyleAttr && !Inline.isEmpty()) {
        AOut.Append(QLatin1String(" style=\""));
        CountLessThans(size_t(Inline.count(u'<')));
        AOut.Append(Inline);
        AOut.Append(u'"');
        if (E) E->Attributes.push_back({QStringLiteral("style"), Inline});
      }
      const qsizetype IdAt = AOut.Size();
      AppendGeneratedSourceId(N, AOut, AFragment, FormControl);
      if (E && AOut.Size() != IdAt) {
        // A present but empty attribute of that name is written twice: the parser keeps the first.
        if (N->FindAttribute(kSourceIdAttribute)) Refuse();
        E->Attributes.push_back({kSourceIdAttribute.toString(), QString::number(N->NodeId)});
      }
      AOut.Append(u'>');
      THtmlNode* Built = nullptr;
      if (E && !ATree->Refused) Built = Made(Mirror, std::move(E), LessThansAt);
      if (Built && ATree->NoteStyles) {
        // The built element's attributes are the source's but for the source id, unless a
        // style went inline.
        if (!Inline.isEmpty()) {
          if (ATree->Reach.StyleAttribute) Alter();
        } else if (Note.Valid) {
          Note.Node = Built;
          ATree->Notes.push_back(Note);
        }
      }
      if (IsVoidElement(N->TagName)) {
        Stack.pop_back();
        return;
      }
      if (KeptHidden) {
        CountLessThans(1);
        AOut.Append(QLatin1String("</"));
        AOut.Append(N->TagName);
        AOut.Append(u'>');
        Stack.pop_back();
        return;
      }
      Stack.back().Mirror = Built;
      Stack.back().Seed = Seed;
      if (ATree) Stack.back().NotesBegin = ATree->Notes.size();
      return;
    }
    if (N->Kind == hnDocument) Stack.push_back({N, Parent, 0, false, Mirror});
    // Comments, doctypes and raw text are never written.
  };
  Enter(ANode, AParentStyle, -1, nullptr);
  while (!Stack.empty()) {
    TFrame& F = Stack.back();
    if (F.Next < F.Node->Children.size()) {
      const int Index = int(F.Next);
      const THtmlNode* Child = F.Node->Children[F.Next++].get();
      // Enter reads the parent style before it may grow the stack.
      Enter(Child, F.Style, Index, &F);
      continue;
    }
    if (F.Element) {
      CountLessThans(1);
      AOut.Append(QLatin1String("</"));
      AOut.Append(F.Node->TagName);
      AOut.Append(u'>');
    }
    if (F.Altered) {
      // Taking in the void ranges inside this one: each note is voided once, at the end.
      std::vector<std::pair<size_t, size_t>>& Void = ATree->VoidNotes;
      while (!Void.empty() && Void.back().first >= F.NotesBegin) Void.pop_back();
      if (F.NotesBegin < ATree->Notes.size()) Void.emplace_back(F.NotesBegin, ATree->Notes.size());
    }
    Stack.pop_back();
  }
}

}  // namespace

void AppendVisibleNodeHtml(const THtmlNode* ANode, const THtmlResolvedStyle& AParentStyle,
                           THtmlCssStylesheet* ASheet, QString& AOut)
{
  THtmlWriter Out(AOut);
  AppendVisible(ANode, AParentStyle, ASheet, Out, nullptr, nullptr, true);
}

void AppendDetachedNodeHtml(const THtmlNode* ANode, const THtmlResolvedStyle& AParentStyle,
                            THtmlCssStylesheet* ASheet, QString& AOut)
{
  THtmlWriter Out(AOut);
  AppendVisible(ANode, AParentStyle, ASheet, Out, nullptr, nullptr, true, true);
}

QString HtmlWithoutSheetValues(const QString& AHtml)
{
  qsizetype At = AHtml.indexOf(kSheetValuesOpen);
  if (At < 0) return AHtml;
  QString Out;
  Out.reserve(AHtml.size());
  qsizetype From = 0;
  while (At >= 0) {
    const qsizetype End = AHtml.indexOf(kSheetValuesClose, At);
    if (End < 0) break;
    Out += QStringView(AHtml).mid(From, At - From);
    From = End + kSheetValuesClose.size();
    At = AHtml.indexOf(kSheetValuesOpen, From);
  }
  Out += QStringView(AHtml).mid(From);
  return Out;
}

QString NodeOpenTagHtml(const THtmlNode* ANode)
{
  if (!ANode || ANode->Kind != hnElement) return QString();
  QString Out = u'<' + ANode->TagName;
  for (const THtmlAttribute& A : ANode->Attributes)
    Out += u' ' + A.Name + QLatin1String("=\"") + EscapeHtmlAttribute(A.Value) + u'"';
  return Out + u'>';
}

QString NodeOpenTagHtmlWithStyle(const THtmlNode* ANode, const QString& AStyle, QStringView ADropPrefix)
{
  if (!ANode || ANode->Kind != hnElement) return QString();
  QString Out = u'<' + ANode->TagName;
  for (const THtmlAttribute& A : ANode->Attributes) {
    if (HtmlSameText(A.Name, u"style") || (!ADropPrefix.isEmpty() && A.Name.startsWith(ADropPrefix, Qt::CaseInsensitive)))
      continue;
    Out += u' ' + A.Name + QLatin1String("=\"") + EscapeHtmlAttribute(A.Value) + u'"';
  }
  return Out + QLatin1String(" style=\"") + EscapeHtmlAttribute(AStyle) + QLatin1String("\">");
}

QString NodeCloseTagHtml(const THtmlNode* ANode)
{
  if (!ANode || ANode->Kind != hnElement) return QString();
  return QLatin1String("</") + ANode->TagName + u'>';
}

void AppendVisibleChildrenHtml(const THtmlNode* ANode, const THtmlResolvedStyle& ANodeStyle, THtmlCssStylesheet* AStylesheet,
                               QString& AOut, THtmlVisibleTree* ATree)
{
  if (!ANode) return;
  const qsizetype Base = AOut.size();
  if (ATree && !ATree->Parent) ATree->Refused = true;
  // The children of a body are laid out in a document of their own with the same context.
  const bool fragment = !ANode->IsElement(u"body");
  // Notes for a style map of the built tree, where its elements are the source's in the
  // source's context: not where a selector may read what the building changes (an element's
  // children, the added source id).
  if (ATree && AStylesheet && !fragment) {
    ATree->Reach = AStylesheet->SelectorReach();
    ATree->NoteStyles = !ATree->Reach.Empty && !(ATree->Reach.Attributes && AStylesheet->AttributeSelectorsHold(kSourceIdAttribute));
  }
  {
    THtmlWriter Out(AOut);
    // The children share their parent's key share, hashed here once.
    std::optional<THtmlResolvedStyleKeySeed> Seed;
    for (const auto& Child : ANode->Children) {
      if (AStylesheet && !Seed && Child->Kind == hnElement) Seed = ComputeResolvedStyleKeySeed(ANodeStyle);
      AppendVisible(Child.get(), ANodeStyle, AStylesheet, Out, ATree, ATree ? ATree->Parent : nullptr, fragment, false,
                    Seed ? &*Seed : nullptr);
    }
  }
  // Trimmed in place: the text is as long as the page, and a trimmed copy would be another.
  const char16_t* Text = reinterpret_cast<const char16_t*>(AOut.constData());
  qsizetype Begin = Base, End = AOut.size();
  while (Begin < End && Text[Begin] <= 0x20) ++Begin;
  while (End > Begin && Text[End - 1] <= 0x20) --End;
  if (ATree && !ATree->Refused && (Begin != Base || End != AOut.size())) {
    // Only the end can be blank (anything else starts with a tag or a marker): the trim cuts into
    // the last text, which must then be the last thing written.
    const qsizetype Cut = AOut.size() - End;
    if (Begin != Base) ATree->Refused = true;
    else if (!ATree->LastText || ATree->LastTextEnd != AOut.size() || Cut > ATree->LastText->Text.size()) ATree->Refused = true;
    else if (Cut == ATree->LastText->Text.size()) {
      THtmlNode* T = ATree->LastText;
      ATree->Starts.pop_back();
      T->Parent->RemoveChild(T);
    } else {
      ATree->LastText->Text.chop(Cut);
      ATree->TrimmedParent = ATree->LastText->Parent;
    }
  }
  AOut.truncate(End);
  if (Begin != Base) AOut.remove(Base, Begin - Base);
  if (ATree && ATree->TopAltered) ATree->Notes.clear();
  if (ATree && !ATree->VoidNotes.empty() && !ATree->Notes.empty()) {
    std::vector<THtmlStyleNote>& Notes = ATree->Notes;
    size_t To = 0, From = 0;
    for (const auto& [Begin, End] : ATree->VoidNotes) {
      while (From < Begin) Notes[To++] = Notes[From++];
      From = End;
    }
    while (From < Notes.size()) Notes[To++] = Notes[From++];
    Notes.resize(To);
  }
  if (ATree) ATree->VoidNotes.clear();
}

QString SerializeVisibleChildrenHtml(const THtmlNode* ANode, const THtmlResolvedStyle& ANodeStyle,
                                     THtmlCssStylesheet* AStylesheet, THtmlVisibleTree* ATree)
{
  QString Out;
  Out.reserve(1024);
  AppendVisibleChildrenHtml(ANode, ANodeStyle, AStylesheet, Out, ATree);
  return Out;
}
