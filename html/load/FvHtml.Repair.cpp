#include "html/load/FvHtml.Repair.h"

#include "html/dom/FvHtml.PoolTask.h"
#include "html/dom/FvHtml.RegexPool.h"
#include "html/dom/FvHtml.TagNames.h"
#include "html/dom/FvHtml.Text.h"
#include "html/dom/FvHtml.Tokenizer.h"
#include "html/load/FvHtml.PrepareText.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// The groups of tag names the passes ask about, found for a name with one table look-up (asked
// several times for every tag; the names compare with ASCII case ignored, as FastSameText does).
enum : unsigned {
  tkVoid = 1u << 0,
  tkInlineFormatting = 1u << 1,
  tkReopenableBlock = 1u << 2,  // reopened after a close as inline formatting is
  tkBlock = 1u << 3,
  tkTable = 1u << 4,            // table, its row groups, rows and cells
  tkStructured = 1u << 5,
  tkTableChild = 1u << 6,       // what may stand in a table directly
  tkRowGroup = 1u << 7,
  tkCell = 1u << 8,
};

struct TTagKind {
  const char* Name;
  unsigned Kinds;
};

// Sorted by name.
constexpr TTagKind kTagKinds[] = {
    {"a", tkInlineFormatting},
    {"address", tkBlock},
    {"area", tkVoid},
    {"article", tkReopenableBlock | tkBlock},
    {"aside", tkBlock},
    {"b", tkInlineFormatting},
    {"base", tkVoid},
    {"big", tkInlineFormatting},
    {"blockquote", tkReopenableBlock | tkBlock},
    {"br", tkVoid},
    {"caption", tkBlock | tkStructured | tkTableChild},
    {"center", tkReopenableBlock | tkBlock},
    {"code", tkInlineFormatting},
    {"col", tkVoid},
    {"colgroup", tkBlock | tkStructured | tkTableChild},
    {"datalist", tkStructured},
    {"dd", tkReopenableBlock | tkBlock | tkStructured},
    {"details", tkBlock},
    {"div", tkReopenableBlock | tkBlock},
    {"dl", tkBlock | tkStructured},
    {"dt", tkReopenableBlock | tkBlock | tkStructured},
    {"em", tkInlineFormatting},
    {"embed", tkVoid},
    {"fieldset", tkBlock},
    {"figcaption", tkBlock},
    {"figure", tkBlock},
    {"font", tkInlineFormatting},
    {"footer", tkBlock},
    {"form", tkBlock},
    {"h1", tkReopenableBlock | tkBlock},
    {"h2", tkReopenableBlock | tkBlock},
    {"h3", tkReopenableBlock | tkBlock},
    {"h4", tkReopenableBlock | tkBlock},
    {"h5", tkReopenableBlock | tkBlock},
    {"h6", tkReopenableBlock | tkBlock},
    {"header", tkBlock},
    {"hr", tkVoid | tkBlock},
    {"i", tkInlineFormatting},
    {"img", tkVoid},
    {"input", tkVoid},
    {"label", tkInlineFormatting},
    {"li", tkReopenableBlock | tkBlock | tkStructured},
    {"link", tkVoid},
    {"main", tkBlock},
    {"menu", tkBlock},
    {"meta", tkVoid},
    {"nav", tkBlock},
    {"nobr", tkInlineFormatting},
    {"ol", tkReopenableBlock | tkBlock | tkStructured},
    {"optgroup", tkStructured},
    {"option", tkStructured},
    {"p", tkReopenableBlock | tkBlock},
    {"param", tkVoid},
    {"pre", tkBlock},
    {"s", tkInlineFormatting},
    {"section", tkReopenableBlock | tkBlock},
    {"select", tkStructured},
    {"small", tkInlineFormatting},
    {"source", tkVoid},
    {"span", tkInlineFormatting},
    {"strike", tkInlineFormatting},
    {"strong", tkInlineFormatting},
    {"sub", tkInlineFormatting},
    {"sup", tkInlineFormatting},
    {"table", tkBlock | tkTable | tkStructured},
    {"tbody", tkBlock | tkTable | tkStructured | tkTableChild | tkRowGroup},
    {"td", tkBlock | tkTable | tkStructured | tkCell},
    {"tfoot", tkBlock | tkTable | tkStructured | tkTableChild | tkRowGroup},
    {"th", tkBlock | tkTable | tkStructured | tkCell},
    {"thead", tkBlock | tkTable | tkStructured | tkTableChild | tkRowGroup},
    {"tr", tkBlock | tkTable | tkStructured | tkTableChild},
    {"track", tkVoid},
    {"tt", tkInlineFormatting},
    {"u", tkInlineFormatting},
    {"ul", tkReopenableBlock | tkBlock | tkStructured},
    {"wbr", tkVoid},
};
// A slot is a name's place in kTagKinds, -1 for a name not there.
unsigned KindsOfSlot(int ASlot) { return ASlot < 0 ? 0 : kTagKinds[size_t(ASlot)].Kinds; }

constexpr int LiteralSlot(std::string_view AName)
{
  for (size_t I = 0; I < std::size(kTagKinds); ++I)
    if (AName == kTagKinds[I].Name) return int(I);
  return -1;
}
constexpr int kSlotA = LiteralSlot("a"), kSlotP = LiteralSlot("p"), kSlotTd = LiteralSlot("td"), kSlotTr = LiteralSlot("tr");
constexpr int kSlotTh = LiteralSlot("th"), kSlotTableTag = LiteralSlot("table"), kSlotColgroup = LiteralSlot("colgroup"),
              kSlotCol = LiteralSlot("col");
static_assert(kSlotA >= 0 && kSlotP >= 0 && kSlotTd >= 0 && kSlotTr >= 0);
static_assert(kSlotTh >= 0 && kSlotTableTag >= 0 && kSlotColgroup >= 0 && kSlotCol >= 0);

// The slot of each interned tag name by its id: a token's name lies in the interned table mostly,
// and its id is known from where it lies. Every name of the kinds table is interned, so a name
// of id 0 has no slot.
constexpr auto kSlotById = [] {
  std::array<int8_t, HtmlTags::kCount> Out{};
  for (size_t I = 0; I < Out.size(); ++I) Out[I] = -1;
  for (size_t K = 0; K < std::size(kTagKinds); ++K) {
    const std::string_view Name = kTagKinds[K].Name;
    for (size_t I = 1; I < HtmlTags::kCount; ++I) {
      const QStringView N = HtmlTags::kNames[I];
      bool Same = size_t(N.size()) == Name.size();
      for (size_t C = 0; Same && C < Name.size(); ++C) Same = N.utf16()[C] == char16_t(Name[C]);
      if (Same) Out[I] = int8_t(K);
    }
  }
  return Out;
}();

constexpr bool EveryKindNameInterned()
{
  for (size_t K = 0; K < std::size(kTagKinds); ++K) {
    bool Found = false;
    for (const int8_t S : kSlotById) Found = Found || S == int8_t(K);
    if (!Found) return false;
  }
  return true;
}
static_assert(EveryKindNameInterned());

// The slot of a name the tokenizer gave (lower case).
int TokenNameSlot(const QString& AName) { return kSlotById[HtmlTags::Id(AName)]; }

// Lives within one pass: its start token views the pass's tokens (or a literal).
struct TOpenRepairTag {
  QString TagName;
  QStringView StartToken;
  QString SyntheticSuffix;
  int SyntheticWrapperCount = 0;
  int Slot = -1;       // TagName's slot
  unsigned Kinds = 0;  // KindsOfSlot(Slot)
};

struct TSuspendedFormattingBoundary {
  QString BoundaryTag;
  std::vector<TOpenRepairTag> Tags;
};

// QString::toLower's result; the names in lower-case ASCII (nearly all) come back as they are,
// without a look into the Unicode tables.
QString LowerName(const QString& AName)
{
  for (const QChar C : AName)
    if (C.unicode() >= 0x80 || (C.unicode() >= u'A' && C.unicode() <= u'Z')) return AName.toLower();
  return AName;
}

// An open-element stack that counts its entries per name, so that asking for an element that is
// not open costs nothing (deep unclosed soup asks for "p" at every block).
class TStack {
public:
  size_t size() const { return FItems.size(); }
  bool empty() const { return FItems.empty(); }
  const TOpenRepairTag& operator[](size_t I) const { return FItems[I]; }
  const TOpenRepairTag& back() const { return FItems.back(); }
  auto begin() const { return FItems.begin(); }
  auto end() const { return FItems.end(); }
  void push_back(const TOpenRepairTag& AEntry)
  {
    ++Count(AEntry.TagName, AEntry.Slot);
    FItems.push_back(AEntry);
  }
  void push_back(TOpenRepairTag&& AEntry)
  {
    ++Count(AEntry.TagName, AEntry.Slot);
    FItems.push_back(std::move(AEntry));
  }
  void pop_back()
  {
    --Count(FItems.back().TagName, FItems.back().Slot);
    FItems.pop_back();
  }
  // The last entry, moved out of the stack.
  TOpenRepairTag TakeBack()
  {
    --Count(FItems.back().TagName, FItems.back().Slot);
    TOpenRepairTag E = std::move(FItems.back());
    FItems.pop_back();
    return E;
  }
  // Scratch room for whoever closes and reopens entries (kept between calls: no allocation each).
  std::vector<TOpenRepairTag>& Reopen() { return FReopen; }
  void resize(size_t ASize)
  {
    while (FItems.size() > ASize) pop_back();
  }
  // ASlot is AName's slot.
  bool Holds(const QString& AName, int ASlot) const
  {
    return ASlot >= 0 ? FKnownCounts[size_t(ASlot)] > 0 : FCounts.value(LowerName(AName)) > 0;
  }

private:
  // The names of the kinds table by their place there (the same name in any ASCII case), others
  // by LowerName.
  int& Count(const QString& AName, int ASlot) { return ASlot >= 0 ? FKnownCounts[size_t(ASlot)] : FCounts[LowerName(AName)]; }

  std::vector<TOpenRepairTag> FItems, FReopen;
  std::array<int, std::size(kTagKinds)> FKnownCounts{};
  QHash<QString, int> FCounts;
};

constexpr int kMaxStrayBlockRounds = 16;

struct TRepairToken {
  bool IsTag = false;
  bool IsEnd = false;
  bool SelfClosing = false;
  QString Name;      // empty for text, comments and doctypes
  QStringView Text;  // as written in the source (into the source, or into Joined)
  QString Joined;    // text pieces that did not adjoin in the source, joined
  int Slot = -1;  // Name's slot; the tokenizer lowers names, so a slot stands for one name
  unsigned Kinds = 0;  // KindsOfSlot(Slot)
};


// Of a token's or stack entry's kinds.
bool IsVoid(unsigned K) { return K & tkVoid; }
bool IsInlineFormatting(unsigned K) { return K & tkInlineFormatting; }
bool IsReopenable(unsigned K) { return K & (tkInlineFormatting | tkReopenableBlock); }
bool IsBlock(unsigned K) { return K & tkBlock; }
bool IsTableTag(unsigned K) { return K & tkTable; }
bool IsStructuredContainer(unsigned K) { return K & tkStructured; }

TOpenRepairTag OpenTag(const TRepairToken& AToken, const QString& ASuffix = QString(), int AWrappers = 0)
{
  return {AToken.Name, AToken.Text, ASuffix, AWrappers, AToken.Slot, AToken.Kinds};
}
// AStart a literal.
TOpenRepairTag SyntheticTag(const QString& AName, int ASlot, QStringView AStart)
{
  return {AName, AStart, {}, 0, ASlot, KindsOfSlot(ASlot)};
}

// Names compare by their slots: the names on the stack and of tokens are in lower case.
bool IsAllowedTableChild(int AParentSlot, unsigned AParentKinds, const TRepairToken& AChild)
{
  if (AParentSlot == kSlotTableTag) return AChild.Kinds & tkTableChild;
  if (AParentSlot == kSlotColgroup) return AChild.Slot == kSlotCol;
  if (AParentKinds & tkRowGroup) return AChild.Slot == kSlotTr;
  if (AParentSlot == kSlotTr) return AChild.Kinds & tkCell;
  return true;
}

bool IsBlank(QStringView AText)
{
  for (QChar C : AText)
    if (C != u' ' && C != u'\t' && C != u'\n' && C != u'\r') return false;
  return true;
}

// Tags come from the engine's tokenizer; text keeps its source form (references undecoded).
// Comments, doctypes and processing instructions pass as nameless tags, written unchanged.
// The tokens' texts are views into AHtml, which must outlive them (no copy per token).

// AText after the tokens' last text: joined to it (a view while they adjoin), or a new token.
void AppendRepairText(std::vector<TRepairToken>& AOut, QStringView AText)
{
  if (AOut.empty() || AOut.back().IsTag) {
    AOut.emplace_back().Text = AText;
    return;
  }
  TRepairToken& Last = AOut.back();
  if (Last.Joined.isNull() && Last.Text.data() + Last.Text.size() == AText.data()) {
    Last.Text = QStringView(Last.Text.data(), Last.Text.size() + AText.size());
  } else {
    if (Last.Joined.isNull()) Last.Joined = Last.Text.toString();
    Last.Joined += AText;
    Last.Text = Last.Joined;
  }
}

// Tokenizes AHtml[AFrom, ATo) from the data state into AOut (appending); the state the tokenizer
// ended in.
THtmlTokenizerState TokenizeRepairPiece(const QString& AHtml, qsizetype AFrom, qsizetype ATo, std::vector<TRepairToken>& AOut)
{
  // A piece as a string of its own, so that the tokenizer's slices may share it.
  const QString Piece = AFrom == 0 && ATo == AHtml.size() ? AHtml : QStringView(AHtml).mid(AFrom, ATo - AFrom).toString();
  THtmlTokenizer* Self = nullptr;
  THtmlTokenizer Tokenizer(Piece, [&](THtmlToken& T) {
    if (T.Type == htEof) return;
    const QStringView Source = QStringView(AHtml).mid(AFrom + T.Start, T.End - T.Start);
    if (T.Type == htCharacters || T.Type == htWhitespace || T.Type == htNull) {
      AppendRepairText(AOut, Source);
      return;
    }
    // Built in place: a token moved in and its husk destroyed cost more than filling it.
    TRepairToken& R = AOut.emplace_back();
    R.IsTag = true;
    R.Text = Source;
    if (T.Type == htStartTag || T.Type == htEndTag) {
      HtmlAssign(R.Name, T.Name);
      R.Slot = TokenNameSlot(R.Name);
      R.Kinds = KindsOfSlot(R.Slot);
      R.IsEnd = T.Type == htEndTag;
      // A tag's source starts with "<", so only its end can carry blanks to trim.
      qsizetype E = Source.size();
      while (E > 0 && Source[E - 1].unicode() <= 0x20) --E;
      R.SelfClosing = E >= 2 && Source[E - 1] == u'>' && Source[E - 2] == u'/';
      // Style text is never read as tags.
      if (T.Type == htStartTag && T.Name.size() == 5 && T.Name == QLatin1String("style")) {
        Self->SetState(htsRawText);
        Self->SetLastStartTag(T.Name);
      }
    }
  });
  Self = &Tokenizer;
  // Only the tokens' spans are kept: text and attribute values may be slices of the source
  // instead of copies.
  Tokenizer.ShareSlicesOf(Piece);
  Tokenizer.SetSliceAttributeValues(true);
  Tokenizer.SetSkipAttributes(true);
  Tokenizer.Run();
  return Tokenizer.State();
}

// A piece of a long text after its first, tokenized on the default pool from the data state: the
// tokens stand when the piece before it ended in that state, which is then the state the whole
// text's tokenizer is in where the piece starts (it starts at a tag's "<", which ends any text).
struct TRepairPieceTask {
  TRepairPieceTask(const QString& AHtml, qsizetype AFrom, qsizetype ATo)
      : From(AFrom), To(ATo), Html(AHtml), Task([this] { State = TokenizeRepairPiece(Html, From, To, Tokens); })
  {
  }
  const qsizetype From, To;
  std::vector<TRepairToken> Tokens;
  THtmlTokenizerState State = htsData;
  const QString Html;
  THtmlPoolTask Task;  // last: joined before what it reads and writes goes
};

constexpr qsizetype kRepairPieceMinLength = 24576;
constexpr int kMaxRepairPieces = 4;

// AOut followed by APiece's tokens, a text first among them joined as the tokenizer would have.
void AppendRepairPiece(std::vector<TRepairToken>& AOut, std::vector<TRepairToken>&& APiece)
{
  auto It = APiece.begin();
  if (It != APiece.end() && !It->IsTag && !AOut.empty() && !AOut.back().IsTag) {
    AppendRepairText(AOut, It->Text);
    ++It;
  }
  AOut.insert(AOut.end(), std::make_move_iterator(It), std::make_move_iterator(APiece.end()));
}

std::vector<TRepairToken> TokenizeForRepair(const QString& AHtml)
{
  std::vector<TRepairToken> Out;
  // Pages hold about a token per six characters: room for most of them at once, in place of a
  // move of every token each time the vector grows (once at most after this).
  Out.reserve(size_t(AHtml.size() / 8));
  // A long text goes in pieces, each starting at a tag's "<" near an equal share of it; the pieces
  // after the first are tokenized on the pool while the first is here.
  const qsizetype N = AHtml.size();
  const int Pieces = int(std::min<qsizetype>(kMaxRepairPieces, N / kRepairPieceMinLength));
  std::vector<qsizetype> Cuts;
  const char16_t* S = reinterpret_cast<const char16_t*>(AHtml.utf16());
  for (int I = 1; I < Pieces; ++I) {
    qsizetype P = std::max(N / Pieces * I, Cuts.empty() ? 0 : Cuts.back() + 1);
    while (P + 1 < N && !(S[P] == u'<' && ((S[P + 1] | 0x20) >= u'a' && (S[P + 1] | 0x20) <= u'z'))) ++P;
    if (P + 1 >= N) break;
    Cuts.push_back(P);
  }
  if (Cuts.empty()) {
    TokenizeRepairPiece(AHtml, 0, N, Out);
    return Out;
  }
  // Each task is joined when it goes, whatever the way out.
  std::vector<std::unique_ptr<TRepairPieceTask>> Tasks;
  for (size_t I = 0; I < Cuts.size(); ++I)
    Tasks.push_back(std::make_unique<TRepairPieceTask>(AHtml, Cuts[I], I + 1 < Cuts.size() ? Cuts[I + 1] : N));
  if (TokenizeRepairPiece(AHtml, 0, Cuts.front(), Out) != htsData) {
    Out.clear();
    TokenizeRepairPiece(AHtml, 0, N, Out);
    return Out;
  }
  for (const std::unique_ptr<TRepairPieceTask>& T : Tasks) {
    // The last piece ends where the text does; another must leave the data state to the next.
    if (!T->Task.Succeeded() || (T->To < N && T->State != htsData)) {
      std::vector<TRepairToken> Rest;
      TokenizeRepairPiece(AHtml, T->From, N, Rest);
      AppendRepairPiece(Out, std::move(Rest));
      return Out;
    }
    AppendRepairPiece(Out, std::move(T->Tokens));
  }
  return Out;
}

// The text a token pass writes. Most of it is the source's tokens as they stand, one after the
// other: views that adjoin in memory are appended as one, which saves an append per token. A
// view must stay valid until the pass takes the text (the tokens' texts and literals do). A
// pass that wrote the source's tokens and nothing else hands back the source itself (no copy,
// and the next pass knows its tokens without comparing the texts). The text is written into a
// buffer of its own, without a library call per piece.
class TRepairOut {
public:
  TRepairOut(const QString& ASource, qsizetype AReserve) : FSource(ASource), FReserve(AReserve) {}
  TRepairOut& operator+=(QStringView AText)
  {
    if (!FPending.isEmpty() && FPending.data() + FPending.size() == AText.data())
      FPending = QStringView(FPending.data(), FPending.size() + AText.size());
    else {
      Flush();
      FPending = AText;
    }
    return *this;
  }
  // A string may not outlive the call: written at once.
  TRepairOut& operator+=(const QString& AText)
  {
    Flush();
    Write(AText.constData(), AText.size());
    return *this;
  }
  TRepairOut& operator+=(QLatin1String AText)
  {
    Flush();
    Reserve(AText.size());
    for (const char C : AText) FData[FSize++] = QChar(char16_t(uchar(C)));
    return *this;
  }
  TRepairOut& operator+=(QChar AChar)
  {
    Flush();
    Reserve(1);
    FData[FSize++] = AChar;
    return *this;
  }
  // "</" AName ">".
  void EndTag(const QString& AName)
  {
    Flush();
    Reserve(AName.size() + 3);
    FData[FSize++] = QChar(u'<');
    FData[FSize++] = QChar(u'/');
    std::memcpy(FData + FSize, AName.constData(), size_t(AName.size()) * sizeof(QChar));
    FSize += AName.size();
    FData[FSize++] = QChar(u'>');
  }
  QString Take()
  {
    if (FSize == 0 && FPending.data() == FSource.constData() && FPending.size() == FSource.size()) return FSource;
    Flush();
    FText.resize(FSize);
    return std::move(FText);
  }

private:
  void Reserve(qsizetype AMore)
  {
    if (FSize + AMore <= FCapacity) return;
    FCapacity = std::max({FReserve, FSize + AMore, FCapacity * 2});
    FText.resize(FCapacity);
    FData = FText.data();
  }
  void Write(const QChar* AData, qsizetype ASize)
  {
    Reserve(ASize);
    std::memcpy(FData + FSize, AData, size_t(ASize) * sizeof(QChar));
    FSize += ASize;
  }
  void Flush()
  {
    if (!FPending.isEmpty()) Write(FPending.data(), FPending.size());
    FPending = {};
  }
  const QString& FSource;
  const qsizetype FReserve;
  QString FText;  // FSize characters written, FCapacity there
  QChar* FData = nullptr;
  qsizetype FSize = 0, FCapacity = 0;
  QStringView FPending;  // written after FText, still to append
};

// ASlot is AName's slot.
int FindOpenRepairTag(const TStack& AStack, const QString& AName, int ASlot)
{
  if (!AStack.Holds(AName, ASlot)) return -1;
  // A name of the kinds table is the entry's name with ASCII case ignored exactly when the slots
  // agree.
  if (ASlot >= 0) {
    for (int I = int(AStack.size()) - 1; I >= 0; --I)
      if (AStack[size_t(I)].Slot == ASlot) return I;
    return -1;
  }
  for (int I = int(AStack.size()) - 1; I >= 0; --I)
    if (FastSameText(AStack[size_t(I)].TagName, AName)) return I;
  return -1;
}

void AppendEndTag(TRepairOut& AOut, const QString& AName) { AOut.EndTag(AName); }

void CloseOpenTagsTo(TRepairOut& AOut, TStack& AStack, int AIndex, bool AReopenAll)
{
  if (AIndex < 0 || AIndex >= int(AStack.size())) return;
  // Innermost first; reopened outermost first.
  std::vector<TOpenRepairTag>& Reopen = AStack.Reopen();
  Reopen.clear();
  while (int(AStack.size()) - 1 > AIndex) {
    TOpenRepairTag E = AStack.TakeBack();
    AppendEndTag(AOut, E.TagName);
    if (AReopenAll || IsReopenable(E.Kinds)) Reopen.push_back(std::move(E));
  }
  AppendEndTag(AOut, AStack.back().TagName);
  AStack.pop_back();
  for (auto It = Reopen.rbegin(); It != Reopen.rend(); ++It) {
    AOut += It->StartToken;
    AStack.push_back(std::move(*It));
  }
  Reopen.clear();
}

std::vector<TOpenRepairTag> SuspendFormattingTags(TRepairOut& AOut, TStack& AStack)
{
  size_t From = AStack.size();
  while (From > 0 && IsInlineFormatting(AStack[From - 1].Kinds) && AStack[From - 1].Slot != kSlotA) --From;
  std::vector<TOpenRepairTag> Run(AStack.begin() + qsizetype(From), AStack.end());
  // Closed from the innermost outward so the output stays nested.
  for (auto It = Run.rbegin(); It != Run.rend(); ++It) AppendEndTag(AOut, It->TagName);
  AStack.resize(From);
  return Run;
}

void ReopenFormattingTags(TRepairOut& AOut, TStack& AStack, const std::vector<TOpenRepairTag>& ATags)
{
  for (const TOpenRepairTag& T : ATags) {
    AOut += T.StartToken;
    AStack.push_back(T);
  }
}

void PopRepairStackTo(TStack& AStack, const QString& AName, int ASlot, bool AKeepAnchor)
{
  const int Found = FindOpenRepairTag(AStack, AName, ASlot);
  if (Found < 0) return;
  const int Anchor = FindOpenRepairTag(AStack, QStringLiteral("a"), kSlotA);
  if (AKeepAnchor && Anchor > Found) {
    const TOpenRepairTag A = AStack[size_t(Anchor)];
    AStack.resize(size_t(Found));
    AStack.push_back(A);
    return;
  }
  AStack.resize(size_t(Found));
}

bool IsTableEndName(unsigned K) { return K & tkTable; }

// After the anchor's end tag: table end tags (white space between allowed) and then a new table.
bool TableFollows(const std::vector<TRepairToken>& ATokens, size_t AFrom)
{
  int Ends = 0;
  for (size_t I = AFrom; I < ATokens.size(); ++I) {
    const TRepairToken& T = ATokens[I];
    if (!T.IsTag) {
      if (IsBlank(T.Text)) continue;
      return false;
    }
    if (T.IsEnd && IsTableEndName(T.Kinds)) { ++Ends; continue; }
    return Ends > 0 && !T.IsEnd && T.Slot == kSlotTableTag;
  }
  return false;
}

// The repair's token passes take the tokens of AHtml from the caller, which tokenizes a text
// again only when it has changed.
QString CarryAnchorsAcrossTables(const QString& AHtml, const std::vector<TRepairToken>& ATokens)
{
  TRepairOut Out(AHtml, AHtml.size());
  // An anchor is carried only from an end tag that a new table follows: without one the pass
  // writes every token as it stands, which needs no stack (most pages have none).
  bool MayCarry = false;
  for (size_t I = 0; I < ATokens.size() && !MayCarry; ++I)
    MayCarry = ATokens[I].IsEnd && ATokens[I].Slot == kSlotA && TableFollows(ATokens, I + 1);
  if (!MayCarry) {
    for (const TRepairToken& T : ATokens) Out += T.Text;
    return Out.Take();
  }
  TStack Stack;
  bool Carrying = false;
  int Depth = 0;
  for (size_t I = 0; I < ATokens.size(); ++I) {
    const TRepairToken& T = ATokens[I];
    if (!T.IsTag || T.Name.isEmpty()) { Out += T.Text; continue; }
    if (!T.IsEnd) {
      Out += T.Text;
      if (!T.SelfClosing && !IsVoid(T.Kinds)) Stack.push_back(OpenTag(T));
      if (Carrying && T.Slot == kSlotTableTag) ++Depth;
      continue;
    }
    if (T.Slot == kSlotA && !Carrying) {
      const int Anchor = FindOpenRepairTag(Stack, T.Name, T.Slot);
      bool Cell = false, Table = false;
      for (int J = 0; J < Anchor; ++J) {
        const int N = Stack[size_t(J)].Slot;
        const unsigned K = Stack[size_t(J)].Kinds;
        Cell = Cell || N == kSlotTd || N == kSlotTh;
        Table = Table || ((K & tkTable) && !(K & tkCell));
      }
      if (Anchor >= 0 && Cell && Table && TableFollows(ATokens, I + 1)) {
        Carrying = true;
        continue;
      }
    }
    Out += T.Text;
    PopRepairStackTo(Stack, T.Name, T.Slot, Carrying && IsTableEndName(T.Kinds));
    if (Carrying && T.Slot == kSlotTableTag && Depth >= 1 && --Depth == 0) {
      Out += QLatin1String("</a>");
      PopRepairStackTo(Stack, QStringLiteral("a"), kSlotA, false);
      Carrying = false;
    }
  }
  if (Carrying && FindOpenRepairTag(Stack, QStringLiteral("a"), kSlotA) >= 0) Out += QLatin1String("</a>");
  return Out.Take();
}

// AContextSlot and AContextKinds of the table element around.
QString WrapStrayTableContent(QStringView AContent, int AContextSlot, unsigned AContextKinds)
{
  const auto Wrapped = [&](QLatin1String AOpen, QLatin1String AClose) {
    QString W;
    W.reserve(AOpen.size() + AContent.size() + AClose.size());
    W += AOpen;
    W += AContent;
    W += AClose;
    return W;
  };
  if (AContextSlot == kSlotTr) return Wrapped(QLatin1String("<td>"), QLatin1String("</td>"));
  if (AContextKinds & tkRowGroup) return Wrapped(QLatin1String("<tr><td>"), QLatin1String("</td></tr>"));
  return AContent.toString();
}

// RepairTableStructure of a text without table elements, where all it does is drop the end tags
// that close no open element (and close the elements above the one an end tag closes, which
// writes no end tag for them): the same walk, its stack entries the start tags themselves in
// place of a copy of each name.
QString DropUnmatchedEndTags(const QString& AHtml, const std::vector<TRepairToken>& ATokens)
{
  TRepairOut Out(AHtml, AHtml.size());
  std::vector<const TRepairToken*> Open;
  std::array<int, std::size(kTagKinds)> KnownCounts{};
  QHash<QString, int> Counts;  // open names not in the kinds table, by LowerName
  const auto Count = [&](const TRepairToken& T) -> int& { return T.Slot >= 0 ? KnownCounts[size_t(T.Slot)] : Counts[LowerName(T.Name)]; };
  for (const TRepairToken& T : ATokens) {
    if (!T.IsTag || T.Name.isEmpty()) { Out += T.Text; continue; }
    if (!T.IsEnd) {
      Out += T.Text;
      if (!T.SelfClosing && !IsVoid(T.Kinds)) {
        ++Count(T);
        Open.push_back(&T);
      }
      continue;
    }
    if (!(T.Slot >= 0 ? KnownCounts[size_t(T.Slot)] > 0 : Counts.value(LowerName(T.Name)) > 0)) continue;
    int Found = int(Open.size()) - 1;
    while (Found >= 0 && !(T.Slot >= 0 ? Open[size_t(Found)]->Slot == T.Slot : FastSameText(Open[size_t(Found)]->Name, T.Name))) --Found;
    if (Found < 0) continue;
    Out += T.Text;
    while (int(Open.size()) > Found) {
      --Count(*Open.back());
      Open.pop_back();
    }
  }
  return Out.Take();
}

QString RepairTableStructure(const QString& AHtml, const std::vector<TRepairToken>& ATokens)
{
  if (std::none_of(ATokens.begin(), ATokens.end(), [](const TRepairToken& T) { return IsTableTag(T.Kinds); }))
    return DropUnmatchedEndTags(AHtml, ATokens);
  TRepairOut Out(AHtml, AHtml.size());
  TStack Stack;
  // Kept beside the stack so each token costs no walk over it: the positions of table elements,
  // and per entry the number of entries up to it that are not inline formatting.
  std::vector<int> Tables, NotInline;
  const auto Sync = [&] {
    while (!Tables.empty() && Tables.back() >= int(Stack.size())) Tables.pop_back();
    if (NotInline.size() > Stack.size()) NotInline.resize(Stack.size());
    for (size_t J = NotInline.size(); J < Stack.size(); ++J) {
      NotInline.push_back((J ? NotInline[J - 1] : 0) + (IsInlineFormatting(Stack[J].Kinds) ? 0 : 1));
      if (IsTableTag(Stack[J].Kinds)) Tables.push_back(int(J));
    }
  };
  for (const TRepairToken& T : ATokens) {
    // Between tokens the stack only grows: every pop is synced at once.
    if (NotInline.size() != Stack.size()) Sync();
    const int TableAt = Tables.empty() ? -1 : Tables.back();
    // Read before the stack changes below.
    // The table element around, by slot (-1 for none): table elements all have one.
    const int Context = TableAt >= 0 ? Stack[size_t(TableAt)].Slot : -1;
    const unsigned ContextKinds = TableAt >= 0 ? Stack[size_t(TableAt)].Kinds : 0;
    const bool OnlyInlineAbove = TableAt < 0 || Stack.empty() || NotInline.back() == NotInline[size_t(TableAt)];

    if (!T.IsTag) {
      const bool InCell = !Stack.empty() && (Stack.back().Kinds & tkCell);
      if (Context >= 0 && !IsBlank(T.Text) && OnlyInlineAbove && !InCell) Out += WrapStrayTableContent(T.Text, Context, ContextKinds);
      else Out += T.Text;
      continue;
    }
    if (T.Name.isEmpty()) { Out += T.Text; continue; }
    if (T.IsEnd) {
      const int Found = FindOpenRepairTag(Stack, T.Name, T.Slot);
      if (Found < 0) continue;
      Out += T.Text;
      const TOpenRepairTag Removed = Stack[size_t(Found)];
      Stack.resize(size_t(Found));
      if (!Removed.SyntheticSuffix.isEmpty()) Out += Removed.SyntheticSuffix;
      for (int K = 0; K < Removed.SyntheticWrapperCount && !Stack.empty(); ++K) Stack.pop_back();
      Sync();
      continue;
    }
    const bool Void = T.SelfClosing || IsVoid(T.Kinds);
    const auto Plain = [&] {
      Out += T.Text;
      if (!Void) Stack.push_back(OpenTag(T));
    };
    if (Context < 0 || !OnlyInlineAbove || IsAllowedTableChild(Context, ContextKinds, T)) Plain();
    else if (Context == kSlotColgroup) {
      Out += QLatin1String("</colgroup>");
      Stack.resize(size_t(TableAt));
      Sync();
      Plain();
    } else if (Context == kSlotTableTag) Plain();
    else if (Void) Out += WrapStrayTableContent(T.Text, Context, ContextKinds);
    else if (Context == kSlotTr) {
      Out += QLatin1String("<td>");
      Out += T.Text;
      Stack.push_back(SyntheticTag(QStringLiteral("td"), kSlotTd, u"<td>"));
      Stack.push_back(OpenTag(T, QStringLiteral("</td>"), 1));
    } else if (ContextKinds & tkRowGroup) {
      Out += QLatin1String("<tr><td>");
      Out += T.Text;
      Stack.push_back(SyntheticTag(QStringLiteral("tr"), kSlotTr, u"<tr>"));
      Stack.push_back(SyntheticTag(QStringLiteral("td"), kSlotTd, u"<td>"));
      Stack.push_back(OpenTag(T, QStringLiteral("</td></tr>"), 2));
    } else Plain();
  }
  return Out.Take();
}

QString BalanceRepairTags(const QString& AHtml, const std::vector<TRepairToken>& ATokens)
{
  TRepairOut Out(AHtml, AHtml.size() + 64);
  TStack Stack;
  std::vector<TSuspendedFormattingBoundary> Boundaries;
  for (const TRepairToken& T : ATokens) {
    if (!T.IsTag || T.Name.isEmpty()) { Out += T.Text; continue; }
    if (T.IsEnd) {
      const int Found = FindOpenRepairTag(Stack, T.Name, T.Slot);
      // A paragraph's end tag with no paragraph open makes an empty one, as the parser does: a
      // list item's ":last-child" rule then picks it, not the block before it.
      if (Found < 0 && T.Slot == kSlotP) Out += QLatin1String("<p></p>");
      if (Found < 0) continue;
      if (IsInlineFormatting(T.Kinds)) CloseOpenTagsTo(Out, Stack, Found, false);
      else {
        for (int J = int(Stack.size()) - 1; J >= Found; --J) AppendEndTag(Out, Stack[size_t(J)].TagName);
        Stack.resize(size_t(Found));
      }
      if (IsStructuredContainer(T.Kinds) && !Boundaries.empty() && FastSameText(Boundaries.back().BoundaryTag, T.Name)) {
        const std::vector<TOpenRepairTag> Tags = std::move(Boundaries.back().Tags);
        Boundaries.pop_back();
        ReopenFormattingTags(Out, Stack, Tags);
      }
      continue;
    }
    if (IsBlock(T.Kinds)) {
      const int P = FindOpenRepairTag(Stack, QStringLiteral("p"), kSlotP);
      if (P >= 0) CloseOpenTagsTo(Out, Stack, P, false);
    }
    if (T.Slot == kSlotA) {
      const int A = FindOpenRepairTag(Stack, QStringLiteral("a"), kSlotA);
      bool ContainerAbove = false;
      for (int J = A + 1; A >= 0 && J < int(Stack.size()); ++J)
        ContainerAbove = ContainerAbove || IsStructuredContainer(Stack[size_t(J)].Kinds);
      if (A >= 0 && !ContainerAbove) CloseOpenTagsTo(Out, Stack, A, true);
    }
    if (IsStructuredContainer(T.Kinds)) {
      std::vector<TOpenRepairTag> Closed = SuspendFormattingTags(Out, Stack);
      if (!Closed.empty()) Boundaries.push_back({T.Name, std::move(Closed)});
    }
    Out += T.Text;
    if (!T.SelfClosing && !IsVoid(T.Kinds)) Stack.push_back(OpenTag(T));
  }
  for (int J = int(Stack.size()) - 1; J >= 0; --J) AppendEndTag(Out, Stack[size_t(J)].TagName);
  return Out.Take();
}

// Attribute names and values of a start tag; false for end tags, comments and declarations.
bool ParseRepairStartTag(const QString& AToken, QString& AName, QStringList& ANames, QStringList& AValues, bool& ASelfClosing)
{
  const QString T = TrimControlText(AToken);
  if (!T.startsWith(u'<') || T.startsWith(QLatin1String("</")) || T.startsWith(QLatin1String("<!"))
      || T.startsWith(QLatin1String("<?")))
    return false;
  ASelfClosing = T.endsWith(QLatin1String("/>"));
  const auto Ws = [](QChar C) { return C == u' ' || C == u'\t' || C == u'\n' || C == u'\r'; };
  qsizetype I = 1;
  while (I < T.size() && Ws(T[I])) ++I;
  const qsizetype NameStart = I;
  while (I < T.size() && !Ws(T[I]) && T[I] != u'/' && T[I] != u'>') ++I;
  AName = T.mid(NameStart, I - NameStart).toLower();
  if (AName.isEmpty()) return false;
  while (I < T.size() && T[I] != u'>') {
    while (I < T.size() && (Ws(T[I]) || T[I] == u'/')) ++I;
    const qsizetype S = I;
    while (I < T.size() && !Ws(T[I]) && T[I] != u'/' && T[I] != u'=' && T[I] != u'>') ++I;
    const QString Name = TrimControlText(T.mid(S, I - S)).toLower();
    if (Name.isEmpty()) break;
    while (I < T.size() && Ws(T[I])) ++I;
    QString Value;
    if (I < T.size() && T[I] == u'=') {
      ++I;
      while (I < T.size() && Ws(T[I])) ++I;
      if (I < T.size() && (T[I] == u'"' || T[I] == u'\'')) {
        const QChar Q = T[I++];
        const qsizetype V = I;
        while (I < T.size() && T[I] != Q) ++I;
        Value = T.mid(V, I - V);
        if (I < T.size()) ++I;
      } else {
        const qsizetype V = I;
        while (I < T.size() && !Ws(T[I]) && T[I] != u'>') ++I;
        Value = T.mid(V, I - V);
      }
    }
    const qsizetype Known = ANames.indexOf(Name);
    if (Value.isEmpty()) {
      if (Known >= 0) ANames.removeAt(Known), AValues.removeAt(Known);
    } else if (Known >= 0) AValues[Known] = Value;
    else ANames << Name, AValues << Value;
  }
  return true;
}

QString CenterAlignTagsById(const QString& AHtml, const QString& ATagName, const QStringList& AIds)
{
  const std::vector<TFvRegexMatch> Matches =
      CachedRegExMatches(AHtml, QStringLiteral("(?is)<") + QRegularExpression::escape(ATagName) + QStringLiteral("\\b[^>]*>"));
  if (Matches.empty()) return AHtml;
  QString Out;
  Out.reserve(AHtml.size() + 64);
  qsizetype At = 0;
  for (const TFvRegexMatch& M : Matches) {
    Out += QStringView(AHtml).mid(At, M.Start - At);
    At = M.Start + M.Length;
    QString Tag = AHtml.mid(M.Start, M.Length);
    QString Name;
    QStringList Names, Values;
    bool SelfClosing = false;
    const bool Parsed = ParseRepairStartTag(Tag, Name, Names, Values, SelfClosing);
    const qsizetype Id = Names.indexOf(QStringLiteral("id"));
    bool Wanted = false;
    if (Parsed && Name == ATagName.toLower() && !Names.contains(QStringLiteral("align")) && Id >= 0)
      for (const QString& W : AIds) Wanted = Wanted || FastSameText(Values[Id], W);
    if (Wanted) {
      qsizetype Insert = Tag.size() - 1;
      if (SelfClosing) {
        Insert = Tag.lastIndexOf(u'/');
        while (Insert > 0 && Tag[Insert - 1].unicode() <= 0x20) --Insert;
      }
      Tag.insert(Insert, QLatin1String(" align=\"center\""));
    }
    Out += Tag;
  }
  Out += QStringView(AHtml).mid(At);
  return Out;
}

QString R(const QString& AText, const char16_t* APattern, const char16_t* AWith = u" ")
{
  return CachedRegExReplace(AText, QString::fromUtf16(APattern), QString::fromUtf16(AWith));
}

// Most passes look for what a page rarely holds: a pass is skipped when the text lacks a literal
// every match of it holds (the text stays the same either way). Literals that start with "<" are
// only compared at the text's "<"s, kept by the letter after "<" or "</" and found again only
// after the text has changed.
class TLiteralProbe {
public:
  explicit TLiteralProbe(const QString& AText) : FText(AText)
  {
    if (AText.size() < kParallelWordsMinLength) return;
    FWordsTask = std::make_unique<TWordsTask>(AText);
  }
  TLiteralProbe(const TLiteralProbe&) = delete;
  TLiteralProbe& operator=(const TLiteralProbe&) = delete;
  QStringView Text()
  {
    Refresh();
    return FSeen;
  }
  // The positions of the "<"s whose tag starts as ALiteral's ("<x", "</x"), in text order.
  const std::vector<qsizetype>& Opens(QStringView ALiteral)
  {
    Refresh();
    return FOpens[Key(ALiteral, 0)];
  }
  bool Holds(QStringView ALiteral)
  {
    const QStringView T = Text();
    if (ALiteral.startsWith(u'<')) {
      // A letter's bin holds only "<"s with that letter after them ("</" too).
      const size_t K = Key(ALiteral, 0);
      const qsizetype Known = K == 26 || K == 53 ? 1 : K > 26 ? 3 : 2;
      const QStringView Rest = ALiteral.sliced(std::min(Known, ALiteral.size()));
      for (const qsizetype P : FOpens[K])
        if (FoldedMarkAt(T, P + Known, Rest)) return true;
      return false;
    }
    if (const int W = WordIndex(ALiteral); W >= 0) {
      if (!FWordsKnown) {
        // The pool's words count while the text in hand is still the one it read (the task holds
        // that text, so another cannot take its address).
        if (FWordsTask) FWordsTask->Task.Join();
        if (FWordsTask && T.data() == FWordsTask->Text.constData() && T.size() == FWordsTask->Text.size())
          FWords = FWordsTask->Words;
        else
          FWords = FindWords(T, 0, T.size(), 0);
        FWordsTask.reset();
        FWordsKnown = true;
      }
      return FWords >> W & 1u;
    }
    // Hops over the lower and upper case forms of the literal's rarest character in pages: a
    // common first letter ("c", "l", "u") would stop the search every few characters.
    const qsizetype At = AnchorOf(ALiteral);
    if (At < 0) {
      for (qsizetype I = 0; I < T.size(); ++I)
        if (FoldedMarkAt(T, I, ALiteral)) return true;
      return false;
    }
    const char16_t C = ALiteral[At].unicode();
    const char16_t Upper = C >= u'a' && C <= u'z' ? char16_t(C - 32) : C;
    for (qsizetype I = NextOfEither(T, At, C, Upper); I >= 0; I = NextOfEither(T, I + 1, C, Upper))
      if (FoldedMarkAt(T, I - At, ALiteral)) return true;
    return false;
  }

  // Takes the text's new state from the edits that made it out of the one last seen, in place
  // of a walk over it: the "<"s in and up to two characters before each edit (a key reads two
  // after its "<") are found again, the others shifted.
  void Adopt(const std::vector<TRegExEdit>& AEdits)
  {
    if (AEdits.empty()) return;
    std::vector<TRegExEdit> Zones;
    for (const TRegExEdit& E : AEdits) {
      const qsizetype Back = std::min<qsizetype>(2, E.From);
      const TRegExEdit Z{E.From - Back, E.To, E.NewFrom - Back, E.NewTo};
      if (!Zones.empty() && Z.From <= Zones.back().To) {
        Zones.back().To = Z.To;
        Zones.back().NewTo = Z.NewTo;
      } else Zones.push_back(Z);
    }
    const QStringView T(FText);
    for (std::vector<qsizetype>& B : FMiddle) B.clear();
    for (const TRegExEdit& Z : Zones) {
      Scan(T, Z.NewFrom, Z.NewTo, FMiddle);
      if (FWordsKnown) FWords = FindWords(T, Z.NewFrom, Z.NewTo, FWords);
    }
    // Per key, in text order: the positions before the first zone as they are, then for each
    // zone the unchanged run before it shifted and what was found in it.
    std::vector<qsizetype> Tail;
    for (size_t K = 0; K < kKeys; ++K) {
      std::vector<qsizetype>& B = FOpens[K];
      const std::vector<qsizetype>& Found = FMiddle[K];
      auto It = std::lower_bound(B.begin(), B.end(), Zones.front().From);
      if (It == B.end() && Found.empty()) continue;
      Tail.clear();
      auto Next = Found.begin();
      qsizetype Shift = 0;
      for (const TRegExEdit& Z : Zones) {
        for (; It != B.end() && *It < Z.From; ++It) Tail.push_back(*It + Shift);
        for (; Next != Found.end() && *Next < Z.NewTo; ++Next) Tail.push_back(*Next);
        while (It != B.end() && *It < Z.To) ++It;
        Shift = Z.NewTo - Z.To;
      }
      for (; It != B.end(); ++It) Tail.push_back(*It + Shift);
      B.erase(std::lower_bound(B.begin(), B.end(), Zones.front().From), B.end());
      B.insert(B.end(), Tail.begin(), Tail.end());
    }
    FSeen = FText;
  }

  // Whether a tag name stands right before a quote ("<p"", "</td'"): what the first pass of the
  // repair looks for. Letters as the probe folds them, as caseless classes take them too.
  bool HoldsQuotedTagName()
  {
    const QStringView T = Text();
    const auto NameChar = [](char16_t C) { return (C >= u'a' && C <= u'z') || (C >= u'0' && C <= u'9') || C == u':' || C == u'-'; };
    for (size_t K = 0; K < kKeys; ++K) {
      if (K == 26 || K == 53) continue;  // no letter after "<" or "</"
      for (const qsizetype P : FOpens[K]) {
        qsizetype I = P + (K > 26 ? 3 : 2);  // past the letter
        while (I < T.size() && NameChar(FoldMarkChar(T[I].unicode()))) ++I;
        if (I < T.size() && (T[I] == u'"' || T[I] == u'\'')) return true;
      }
    }
    return false;
  }

private:
  // The place in ALiteral (lower case) of the character least frequent in pages, by a rough
  // ranking; never "s" or "k" (the long s and the Kelvin sign fold to them too, so their two
  // ASCII forms would not find every match), -1 where the literal holds nothing else.
  static qsizetype AnchorOf(QStringView ALiteral)
  {
    static constexpr std::u16string_view kCommonLast = u"@zqxjvbpyg-:fwmucldrhnioate";
    qsizetype Best = -1;
    size_t BestRank = 0;
    for (qsizetype I = 0; I < ALiteral.size(); ++I) {
      const char16_t C = ALiteral[I].unicode();
      if (C == u's' || C == u'k') continue;
      const size_t Found = kCommonLast.find(C);
      const size_t Rank = Found == std::u16string_view::npos ? 0 : Found + 1;
      if (Best < 0 || Rank < BestRank) Best = I, BestRank = Rank;
    }
    return Best;
  }

  // The literals without "<" the repair asks about, found together in one walk over the text and
  // then only where it changes: a word can appear only where the text changed, and one that went
  // stays marked, which only runs a pass that finds nothing. Each is looked for by a pair of its
  // characters rare in pages (never "s" or "k", see AnchorOf), at Pair.
  struct TWord {
    std::u16string_view Text;
    qsizetype Pair;
  };
  static constexpr std::array<TWord, 9> kWords = {{{u"xmlns:", 2},
                                                   {u"@font-face", 0},
                                                   {u"-container-wrapper", 11},
                                                   {u"line-height", 4},
                                                   {u"unsub", 3},
                                                   {u"usemap", 4},
                                                   {u"templatetable", 3},
                                                   {u"contenttable", 6},
                                                   {u"contentcell", 6}}};
  static constexpr qsizetype kLongestWord = 18;
  static QStringView WordText(size_t AWord) { return QStringView(kWords[AWord].Text.data(), qsizetype(kWords[AWord].Text.size())); }
  static int WordIndex(QStringView ALiteral)
  {
    for (size_t I = 0; I < kWords.size(); ++I)
      if (ALiteral == WordText(I)) return int(I);
    return -1;
  }
  // AFound and the words of those not in it that stand in AText overlapping [AFrom, ATo).
  static uint32_t FindWords(QStringView AText, qsizetype AFrom, qsizetype ATo, uint32_t AFound)
  {
    constexpr uint32_t kAll = (1u << kWords.size()) - 1;
    const char16_t* S = reinterpret_cast<const char16_t*>(AText.utf16());
    const qsizetype N = std::min(AText.size(), ATo + kLongestWord);
    qsizetype I = std::max<qsizetype>(0, AFrom - kLongestWord);
    // P is where some word's pair may start.
    const auto Try = [&](qsizetype P) {
      for (uint32_t Rest = kAll & ~AFound; Rest; Rest &= Rest - 1) {
        const size_t W = size_t(std::countr_zero(Rest));
        if (FoldedMarkAt(AText, P - kWords[W].Pair, WordText(W))) AFound |= 1u << W;
      }
    };
#if defined(__SSE2__)
    // Sixteen pairs a step, the characters narrowed to bytes (all above 0xFF become 0 or 0xFF,
    // neither in a pair) and letters folded by bit 0x20, as the pairs' bytes are.
    __m128i First[kWords.size()], Second[kWords.size()];
    for (size_t W = 0; W < kWords.size(); ++W) {
      First[W] = _mm_set1_epi8(char(kWords[W].Text[size_t(kWords[W].Pair)] | 0x20));
      Second[W] = _mm_set1_epi8(char(kWords[W].Text[size_t(kWords[W].Pair) + 1] | 0x20));
    }
    const __m128i Fold = _mm_set1_epi8(0x20);
    const auto Bytes = [&](qsizetype P) {
      return _mm_or_si128(_mm_packus_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(S + P)),
                                           _mm_loadu_si128(reinterpret_cast<const __m128i*>(S + P + 8))),
                          Fold);
    };
    for (; I + 17 <= N && AFound != kAll; I += 16) {
      const __m128i X = Bytes(I), Y = Bytes(I + 1);
      __m128i Hit = _mm_setzero_si128();
      for (size_t W = 0; W < kWords.size(); ++W)
        Hit = _mm_or_si128(Hit, _mm_and_si128(_mm_cmpeq_epi8(X, First[W]), _mm_cmpeq_epi8(Y, Second[W])));
      for (unsigned Mask = unsigned(_mm_movemask_epi8(Hit)); Mask; Mask &= Mask - 1) Try(I + std::countr_zero(Mask));
    }
#endif
    for (; I < N && AFound != kAll; ++I) Try(I);
    return AFound;
  }

  static constexpr size_t kKeys = 54;
  // 0-25 a start tag's first letter, 26 anything else after "<"; 27-53 the same after "</".
  static size_t Key(QStringView AText, qsizetype AAt)
  {
    size_t Base = 0;
    qsizetype I = AAt + 1;
    if (I < AText.size() && AText[I] == u'/') Base = 27, ++I;
    const char16_t C = I < AText.size() ? FoldMarkChar(AText[I].unicode()) : u'\0';
    return Base + (C >= u'a' && C <= u'z' ? size_t(C - u'a') : 26);
  }
  // The "<"s of AText[AFrom, ATo) into ABins by their keys, in text order.
  static void Scan(QStringView AText, qsizetype AFrom, qsizetype ATo, std::array<std::vector<qsizetype>, kKeys>& ABins)
  {
    const char16_t* S = reinterpret_cast<const char16_t*>(AText.utf16());
    const qsizetype N = ATo;
    qsizetype I = AFrom;
#if defined(__SSE2__)
    // Sixteen characters a step, one mask bit each: most steps hold no "<".
    const __m128i Lt = _mm_set1_epi16(short(u'<'));
    for (; I + 16 <= N; I += 16) {
      const __m128i X = _mm_cmpeq_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(S + I)), Lt);
      const __m128i Y = _mm_cmpeq_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(S + I + 8)), Lt);
      for (unsigned Mask = unsigned(_mm_movemask_epi8(_mm_packs_epi16(X, Y))); Mask; Mask &= Mask - 1) {
        const qsizetype K = I + std::countr_zero(Mask);
        ABins[Key(AText, K)].push_back(K);
      }
    }
#endif
    // Four characters a step.
    for (; I + 4 <= N; I += 4) {
      uint64_t W;
      std::memcpy(&W, S + I, sizeof W);
      const uint64_t X = W ^ 0x003C003C003C003CULL;
      if (((X - 0x0001000100010001ULL) & ~X & 0x8000800080008000ULL) == 0) continue;
      for (qsizetype K = I; K < I + 4; ++K)
        if (S[K] == u'<') ABins[Key(AText, K)].push_back(K);
    }
    for (; I < N; ++I)
      if (S[I] == u'<') ABins[Key(AText, I)].push_back(I);
  }

  // The length of the longest common start (AFromEnd false) or end of A and B, at most AMax.
  static qsizetype Common(const QChar* A, const QChar* B, qsizetype AMax, bool AFromEnd)
  {
    constexpr qsizetype kChunk = 64;
    qsizetype L = 0;
    const auto At = [&](const QChar* P, qsizetype AFrom, qsizetype ALength) { return AFromEnd ? P - AFrom - ALength : P + AFrom; };
    while (L + kChunk <= AMax && std::memcmp(At(A, L, kChunk), At(B, L, kChunk), size_t(kChunk) * sizeof(QChar)) == 0) L += kChunk;
    while (L < AMax && *At(A, L, 1) == *At(B, L, 1)) ++L;
    return L;
  }

  void Refresh()
  {
    if (!FSeen.isNull() && FSeen.constData() == FText.constData() && FSeen.size() == FText.size()) return;
    if (FSeen.isNull()) {
      FSeen = FText;
      Scan(FSeen, 0, FSeen.size(), FOpens);
      return;
    }
    // Most passes change a few places near the start or the end (a head, a form): only what lies
    // between the common start and end is scanned again, the positions after it shifted. A pass
    // that matched nothing may also hand back an equal copy, which keeps every position.
    const qsizetype OldN = FSeen.size(), NewN = FText.size();
    const qsizetype Prefix = Common(FSeen.constData(), FText.constData(), std::min(OldN, NewN), false);
    const qsizetype Suffix =
        Common(FSeen.constData() + OldN, FText.constData() + NewN, std::min(OldN, NewN) - Prefix, true);
    // A key reads up to two characters after its "<".
    const qsizetype From = std::max<qsizetype>(0, Prefix - 2);
    const qsizetype OldTo = OldN - Suffix, NewTo = NewN - Suffix, Shift = NewN - OldN;
    FSeen = FText;
    if (OldN == NewN && Prefix == OldN) return;
    if (NewTo - From > NewN / 2) {
      for (std::vector<qsizetype>& B : FOpens) B.clear();
      Scan(FSeen, 0, NewN, FOpens);
      FWordsKnown = false;
      return;
    }
    if (FWordsKnown) FWords = FindWords(FSeen, From, NewTo, FWords);
    for (std::vector<qsizetype>& B : FMiddle) B.clear();
    Scan(FSeen, From, NewTo, FMiddle);
    for (size_t K = 0; K < kKeys; ++K) {
      std::vector<qsizetype>& B = FOpens[K];
      const auto Lo = std::lower_bound(B.begin(), B.end(), From);
      const auto Hi = std::lower_bound(Lo, B.end(), OldTo);
      for (auto It = Hi; It != B.end(); ++It) *It += Shift;
      const auto At = B.erase(Lo, Hi);
      B.insert(At, FMiddle[K].begin(), FMiddle[K].end());
    }
  }

  // The words of a long text, looked for on the default pool from the start while the tags are
  // found here.
  static constexpr qsizetype kParallelWordsMinLength = 16384;
  struct TWordsTask {
    explicit TWordsTask(const QString& AText) : Text(AText), Task([this] { Words = FindWords(Text, 0, Text.size(), 0); }) {}
    const QString Text;
    uint32_t Words = 0;
    THtmlPoolTask Task;  // last: joined before what it reads and writes goes
  };

  const QString& FText;
  std::unique_ptr<TWordsTask> FWordsTask;
  QString FSeen;  // keeps the text seen alive, so that a new text never has its address
  std::array<std::vector<qsizetype>, kKeys> FOpens;
  std::array<std::vector<qsizetype>, kKeys> FMiddle;  // scratch of Refresh and Adopt
  uint32_t FWords = 0;  // by kWords: those that may stand in the text, once known
  bool FWordsKnown = false;
};

// AText = R(AText, ...) for a pattern whose every match starts with one of ALiterals ("<" and a
// name, lower case, as the probe folds them): tried only where one stands, anchored, instead of
// at every "<". AProbe watches AText.
void RAt(TLiteralProbe& AProbe, QString& AText, const QStringView* ALiterals, size_t ACount, const char16_t* APattern,
         const char16_t* AWith = u" ")
{
  const QStringView T = AProbe.Text();
  std::vector<qsizetype> Starts;
  for (size_t I = 0; I < ACount; ++I)
    for (const qsizetype P : AProbe.Opens(ALiterals[I]))
      if (FoldedMarkAt(T, P, ALiterals[I])) Starts.push_back(P);
  if (Starts.empty()) return;
  if (ACount > 1) {
    std::sort(Starts.begin(), Starts.end());
    Starts.erase(std::unique(Starts.begin(), Starts.end()), Starts.end());
  }
  QString Pattern = QString::fromUtf16(APattern);
  Q_ASSERT(Pattern.startsWith(QLatin1String("(?is)")));
  Pattern.insert(5, QLatin1String("\\G"));
  std::vector<TRegExEdit> Edits;
  AText = CachedRegExReplaceAt(AText, Pattern, QString::fromUtf16(AWith), Starts, &Edits);
  AProbe.Adopt(Edits);
}

void RAt(TLiteralProbe& AProbe, QString& AText, std::initializer_list<QStringView> ALiterals, const char16_t* APattern,
         const char16_t* AWith = u" ")
{
  RAt(AProbe, AText, ALiterals.begin(), ALiterals.size(), APattern, AWith);
}

// Consecutive anchored passes that replace each match by one space, run together: every pass is
// matched on the text as it stood before the first and the text is rebuilt once, instead of once
// a pass. That gives what the passes one by one give: a space joins nothing into a "<" and a name,
// so a pass finds no start the earlier ones did not leave; a start inside an earlier match is
// gone; a match that holds earlier matches whole is tried again with them blanked, and these
// patterns read nothing past a match they find. A match that crosses an earlier one, a failed
// start with an earlier match after it (the failure may have read that far) or a limit replays
// the passes one by one. Only patterns of that kind go in; the guards between them only ask the
// probe about literals, which a space cannot join either.
class TRemovalBatch {
public:
  TRemovalBatch(TLiteralProbe& AProbe, QString& AText) : FProbe(AProbe), FText(AText) {}
  ~TRemovalBatch() { Q_ASSERT(FPasses.empty()); }
  void Add(std::initializer_list<QStringView> ALiterals, const char16_t* APattern)
  {
    FPasses.push_back({std::vector<QStringView>(ALiterals), APattern});
  }
  void Flush()
  {
    if (FPasses.empty()) return;
    std::vector<TRegion> Regions;
    bool Planned = false;
    try {
      Planned = Plan(Regions);
    } catch (const EFvRegexError&) {
      Planned = false;
    }
    if (!Planned) {
      for (const TPass& P : FPasses) RAt(FProbe, FText, P.Literals.data(), P.Literals.size(), P.Pattern);
    } else if (!Regions.empty()) {
      QString Out;
      Out.reserve(FText.size());
      std::vector<TRegExEdit> Edits;
      qsizetype At = 0;
      for (const TRegion& R : Regions) {
        Out += QStringView(FText).sliced(At, R.From - At);
        Edits.push_back({R.From, R.To, Out.size(), Out.size() + 1});
        Out += u' ';
        At = R.To;
      }
      Out += QStringView(FText).sliced(At);
      FText = std::move(Out);
      FProbe.Adopt(Edits);
    }
    FPasses.clear();
  }

private:
  struct TPass {
    std::vector<QStringView> Literals;
    const char16_t* Pattern;
  };
  struct TRegion {
    qsizetype From, To;
  };

  // The matches the passes one by one would replace, in the text before the first, sorted and
  // apart; false where that cannot be told this way.
  bool Plan(std::vector<TRegion>& ARegions)
  {
    const QStringView T = FProbe.Text();
    std::vector<TRegion>& Live = ARegions;
    const auto After = [&](qsizetype AAt) {  // the first region that starts after AAt
      return std::upper_bound(Live.begin(), Live.end(), AAt, [](qsizetype A, const TRegion& R) { return A < R.From; });
    };
    std::vector<qsizetype> Starts;
    for (const TPass& P : FPasses) {
      Starts.clear();
      for (const QStringView L : P.Literals)
        for (const qsizetype At : FProbe.Opens(L))
          if (FoldedMarkAt(T, At, L)) Starts.push_back(At);
      if (Starts.empty()) continue;
      std::sort(Starts.begin(), Starts.end());
      Starts.erase(std::unique(Starts.begin(), Starts.end()), Starts.end());
      QString Pattern = QString::fromUtf16(P.Pattern);
      Q_ASSERT(Pattern.startsWith(QLatin1String("(?is)")));
      Pattern.insert(5, QLatin1String("\\G"));
      const std::shared_ptr<const TFvRegex> Regex = AcquireCachedRegEx(Pattern, roNotEmpty);
      qsizetype Resume = 0;
      TFvRegexMatch M;
      for (const qsizetype S : Starts) {
        if (S < Resume) continue;
        auto Next = After(S);
        if (Next != Live.begin() && S < std::prev(Next)->To) continue;  // removed already
        if (!Regex->Match(FText, S, M)) {
          if (Next != Live.end()) return false;
          continue;
        }
        const qsizetype E = M.Start + M.Length;
        if (M.Start != S) return false;
        Resume = E;
        auto Last = Next;
        while (Last != Live.end() && Last->From < E) {
          if (Last->To > E) return false;
          ++Last;
        }
        if (Last != Next) {
          QString Blanked;
          qsizetype At = S;
          for (auto It = Next; It != Last; ++It) {
            Blanked += T.sliced(At, It->From - At);
            Blanked += u' ';
            At = It->To;
          }
          Blanked += T.sliced(At, E - At);
          TFvRegexMatch Again;
          if (!Regex->Match(Blanked, 0, Again) || Again.Start != 0 || Again.Length != Blanked.size()) return false;
          Next = Live.erase(Next, Last);
        }
        Live.insert(Next, {S, E});
      }
    }
    return true;
  }

  TLiteralProbe& FProbe;
  QString& FText;
  std::vector<TPass> FPasses;
};

// What a pattern's \s may match, Unicode spaces included.
bool IsRegexSpace(char16_t C)
{
  return (C >= 0x09 && C <= 0x0D) || C == 0x20 || C == 0x85 || C == 0xA0 || C == 0x1680 || (C >= 0x2000 && C <= 0x200A) ||
         C == 0x2028 || C == 0x2029 || C == 0x202F || C == 0x205F || C == 0x3000;
}

// What a pattern's \w (and so \b) takes: ASCII only, the patterns not being compiled for Unicode
// properties.
bool IsAsciiWordChar(char16_t C) { return (C >= u'a' && C <= u'z') || (C >= u'A' && C <= u'Z') || (C >= u'0' && C <= u'9') || C == u'_'; }

// Whether the text may hold an Office prefix tag: "<" or "</", then o, v, w, m or st1, then ":".
bool MayHoldPrefixTag(TLiteralProbe& AProbe)
{
  for (const char16_t* W : {u"<o:", u"<v:", u"<w:", u"<m:", u"<st1:", u"</o:", u"</v:", u"</w:", u"</m:", u"</st1:"})
    if (AProbe.Holds(QStringView(W))) return true;
  return false;
}

// Whether the text may hold what the stray-block pass wraps: an element of its list right after
// a "<tbody>" start tag or a "</tr>" (white space between), before a "</tbody>". Where there is
// none the pass backtracks through every way of splitting a body's rows before it gives up.
bool MayHoldStrayTableBlock(TLiteralProbe& AProbe)
{
  const QStringView T = AProbe.Text();
  const std::vector<qsizetype>& Bodies = AProbe.Opens(u"<t");
  const std::vector<qsizetype>& Ends = AProbe.Opens(u"</t");
  qsizetype First = -1, Last = -1;
  for (const qsizetype P : Bodies)
    if (FoldedMarkAt(T, P, u"<tbody")) {
      First = P;
      break;
    }
  for (const qsizetype P : Ends)
    if (FoldedMarkAt(T, P, u"</tbody>")) Last = P;
  if (First < 0 || Last < First) return false;
  const auto StrayAt = [&](qsizetype P) {
    while (P < Last && IsRegexSpace(T[P].unicode())) ++P;
    if (P >= Last || T[P] != u'<') return false;
    for (const char16_t* W : {u"a", u"img", u"div", u"center", u"section", u"article", u"map"})
      if (FoldedMarkAt(T, P + 1, QStringView(W))) return true;
    return false;
  };
  // The first ">" after each tbody start, found once for all of them: "<tbody" repeated without
  // its ">" must not make the search quadratic.
  qsizetype Close = -1;
  for (const qsizetype P : Bodies) {
    if (P >= Last) break;
    if (P < First || !FoldedMarkAt(T, P, u"<tbody")) continue;
    if (Close < P) Close = T.indexOf(u'>', P);
    if (Close < 0) break;
    if (StrayAt(Close + 1)) return true;
  }
  for (const qsizetype P : Ends) {
    if (P >= Last) break;
    if (P > First && FoldedMarkAt(T, P, u"</tr>") && StrayAt(P + 5)) return true;
  }
  return false;
}

// Whether the text may hold what the two anchor-end passes drop: an "</a>" right after a start
// or end tag of a div, table, center, section or article (white space between). Both tags end in
// the ">" before the "</a>", and their names start after the ">" before that one.
bool MayHoldBlockTagBeforeAnchorEnd(TLiteralProbe& AProbe)
{
  const QStringView T = AProbe.Text();
  for (const qsizetype P : AProbe.Opens(u"</a")) {
    if (!FoldedMarkAt(T, P, u"</a>")) continue;
    qsizetype Gt = P - 1;
    while (Gt >= 0 && IsRegexSpace(T[Gt].unicode())) --Gt;
    if (Gt < 0 || T[Gt] != u'>') continue;
    for (qsizetype I = Gt - 1; I >= 0 && T[I] != u'>'; --I) {
      if (T[I] != u'<') continue;
      const qsizetype N = I + 1 < Gt && T[I + 1] == u'/' ? I + 2 : I + 1;
      for (const char16_t* W : {u"div", u"table", u"center", u"section", u"article"})
        if (FoldedMarkAt(T, N, QStringView(W))) return true;
    }
  }
  return false;
}

// Whether the text may hold what the style-type passes drop: "<style", a word end, the rest of the
// tag, white space and "type" (caselessly, as "(?i)<style\b[^>]*>\s*type" finds it).
bool MayHoldStyleType(TLiteralProbe& AProbe)
{
  const QStringView T = AProbe.Text();
  qsizetype Gt = -2;
  for (const qsizetype P : AProbe.Opens(u"<s")) {
    if (!FoldedMarkAt(T, P, u"<style")) continue;
    const qsizetype E = P + 6;
    if (E < T.size() && IsAsciiWordChar(T[E].unicode())) continue;
    if (Gt != -1 && Gt < E) Gt = T.indexOf(u'>', E);
    if (Gt < 0) return false;
    qsizetype I = Gt + 1;
    while (I < T.size() && IsRegexSpace(T[I].unicode())) ++I;
    if (FoldedMarkAt(T, I, u"type")) return true;
  }
  return false;
}

// Whether the text may hold what the span-around-tables pass unwraps: a "<table" right after the
// ">" of a tag that holds "<span" (white space between).
bool MayHoldSpanAroundTable(TLiteralProbe& AProbe)
{
  const QStringView T = AProbe.Text();
  for (const qsizetype P : AProbe.Opens(u"<t")) {
    if (!FoldedMarkAt(T, P, u"<table")) continue;
    qsizetype Gt = P - 1;
    while (Gt >= 0 && IsRegexSpace(T[Gt].unicode())) --Gt;
    if (Gt < 0 || T[Gt] != u'>') continue;
    for (qsizetype I = Gt - 1; I >= 0 && T[I] != u'>'; --I)
      if (T[I] == u'<' && FoldedMarkAt(T, I, u"<span")) return true;
  }
  return false;
}

}  // namespace

QString RepairHtml(const QString& AHtml, bool AKeepForms)
{
  QString H = TrimControlText(AHtml);
  if (H.isEmpty()) return QString();
  TLiteralProbe Probe(H);
  const auto Holds = [&](QStringView ALiteral) { return Probe.Holds(ALiteral); };

  if (Probe.HoldsQuotedTagName()) H = R(H, u"(?is)<(/?)([a-z][a-z0-9:-]*)[\"']+(?=[\\s/>])", u"<$1span");
  if (MayHoldStyleType(Probe)) {
    H = R(H, u"(?is)(<style\\b[^>]*>)\\s*type\\s*=\\s*[\"'][^\"']*[\"']\\s+id\\s*=\\s*[\"'][^\"']*[\"']\\s*>", u"$1");
    H = R(H, u"(?is)(<style\\b[^>]*>)\\s*type\\s*=\\s*[\"'][^\"']*[\"']\\s*>", u"$1");
  }

  // The removals up to the style sheets' fonts go in one batch; a pass of another kind takes
  // the text as the batch leaves it.
  TRemovalBatch Batch(Probe, H);
  if (Holds(u"<?xml")) {
    Batch.Add({u"<?xml"}, u"(?is)<\\?xml\\b.*?\\?>");
    Batch.Add({u"<?xml:namespace"}, u"(?is)<\\?xml:namespace\\b.*?\\?>");
  }
  if (Holds(u"</xml>")) Batch.Add({u"<xml"}, u"(?is)<xml\\b[^>]*>.*?</xml>");
  if (Holds(u"<script")) Batch.Add({u"<script"}, u"(?is)<script\\b[^>]*>.*?</script>");
  if (Holds(u"<noscript")) Batch.Add({u"<noscript"}, u"(?is)<noscript\\b[^>]*>.*?</noscript>");
  if (Holds(u"<![if")) {
    Batch.Flush();
    RAt(Probe, H, {u"<![if"}, u"(?is)<!\\[if\\s+!vml\\]>(.*?)<!\\[endif\\]>", u"$1");
    Batch.Add({u"<![if"}, u"(?is)<!\\[if\\b.*?<!\\[endif\\]>");
  }
  if (Holds(u"<!--[if")) Batch.Add({u"<!--[if"}, u"(?is)<!--\\[if\\b.*?<!\\[endif\\]-->");
  if (Holds(u"<!--")) Batch.Add({u"<!--"}, u"(?is)<!--(?!\\[if).*?-->");
  if (Holds(u"<o:p")) {
    Batch.Flush();
    RAt(Probe, H, {u"<o:p"}, u"(?is)<o:p\\b[^>]*>(.*?)</o:p>", u"$1");
  }
  if (MayHoldPrefixTag(Probe)) {
    Batch.Add({u"<o:", u"<v:", u"<w:", u"<m:", u"<st1:"},
              u"(?is)<(?:o|v|w|m|st1):([a-z0-9_-]+)\\b[^>]*>.*?</(?:o|v|w|m|st1):\\1>");
    Batch.Add({u"<o:", u"<v:", u"<w:", u"<m:", u"<st1:", u"</o:", u"</v:", u"</w:", u"</m:", u"</st1:"},
              u"(?is)</?(?:o|v|w|m|st1):[a-z0-9_-]+\\b[^>]*>");
  }
  if (Holds(u"xmlns:")) {
    Batch.Flush();
    H = R(H, u"(?is)\\s+xmlns:(?:o|v|w|m|st1)\\s*=\\s*[\"'][^\"']*[\"']", u"");
  }

  if (Holds(u"<!doctype")) Batch.Add({u"<!doctype"}, u"(?is)<!DOCTYPE\\b[^>]*>");
  if (Holds(u"<html") || Holds(u"</html") || Holds(u"<body") || Holds(u"</body"))
    Batch.Add({u"<html", u"</html", u"<body", u"</body"}, u"(?is)</?(?:html|body)\\b[^>]*>");
  if (Holds(u"<head")) Batch.Add({u"<head"}, u"(?is)<head\\b[^>]*>.*?</head>");
  if (Holds(u"<title")) Batch.Add({u"<title"}, u"(?is)<title\\b[^>]*>.*?</title>");
  if (Holds(u"<meta")) Batch.Add({u"<meta"}, u"(?is)<meta\\b[^>]*>");
  if (Holds(u"<link")) Batch.Add({u"<link"}, u"(?is)<link\\b[^>]*>");
  if (Holds(u"<base")) Batch.Add({u"<base"}, u"(?is)<base\\b[^>]*>");
  if (!AKeepForms) {
    if (Holds(u"<form")) Batch.Add({u"<form"}, u"(?is)<form\\b[^>]*>");
    if (Holds(u"</form>")) Batch.Add({u"</form>"}, u"(?is)</form>");
    if (Holds(u"<button") || Holds(u"<textarea") || Holds(u"<select") || Holds(u"<opt"))
      Batch.Add({u"<button", u"<textarea", u"<select", u"<opt"}, u"(?is)<(?:button|textarea|select|optgroup|option)\\b[^>]*>");
    // An input its own style hides stays: it shows nothing and, without its form, sends
    // nothing, but sibling rules start from it (the checkbox of a mail's menu).
    if (Holds(u"<input"))
      Batch.Add({u"<input"}, u"(?is)<input\\b(?![^>]*\\bstyle\\s*=\\s*[\"']?[^\"'>]*\\bdisplay\\s*:\\s*none)[^>]*>");
    if (Holds(u"</button>") || Holds(u"</textarea>") || Holds(u"</select>") || Holds(u"</opt"))
      Batch.Add({u"</button>", u"</textarea>", u"</select>", u"</opt"},
                u"(?is)</(?:button|textarea|select|optgroup|option)>");
  }
  if (Holds(u"@font-face")) Batch.Add({u"<style"}, u"(?is)<style\\b[^>]*>\\s*@font-face\\b.*?</style>");
  Batch.Flush();
  if (Holds(u"</span>") && MayHoldSpanAroundTable(Probe))
    H = R(H, u"(?is)<span\\b([^>]*)>\\s*((?:<table\\b[\\s\\S]*?</table>\\s*){1,})</span>", u"$2");

  if (Holds(u"-container-wrapper")) H = R(H, u"(?is)<div\\b[^>]*class\\s*=\\s*[\"'](?:header|body|footer)-container-wrapper[\"'][^>]*>\\s*</div>", u"");

  if (Holds(u"<img")) {
    RAt(Probe, H, {u"<img"},
        u"(?is)<img\\b(?=[^>]*\\bsrc\\s*=\\s*[\"'](?:https?:)?//[^\"']*(?:track|/q/|open\\.aspx|pixel|beacon)[^\"']*[\"'])"
        u"(?=[^>]*\\bwidth\\s*=\\s*[\"']?(?:0|1)(?:px)?(?:[\"']|\\s|/|>))"
        u"(?=[^>]*\\bheight\\s*=\\s*[\"']?(?:0|1)(?:px)?(?:[\"']|\\s|/|>))[^>]*>");
    RAt(Probe, H, {u"<img"},
        u"(?is)<img\\b[^>]*style\\s*=\\s*[\"'][^\"']*(?:visibility\\s*:\\s*hidden|opacity\\s*:\\s*0|display\\s*:\\s*none)"
        u"[^\"']*[\"'][^>]*>");
  }

  if (MayHoldBlockTagBeforeAnchorEnd(Probe)) {
    H = R(H, u"(?is)(<(?:div|table|center|section|article)\\b[^>]*>)\\s*</a>(\\s*<a\\b)", u"$1$2");
    H = R(H, u"(?is)(</(?:table|div|center|section|article)>\\s*)</a>(\\s*(?:<span\\b|</body>|$))", u"$1$2");
  }
  if (Holds(u"unsub")) H = R(H, u"(?is)(Unsub)\\s*</a>\\s*<a\\b", u"$1 <a");

  // The token passes mostly hand on their text unchanged, so its tokens serve the next one too.
  QString Tokenized;
  std::vector<TRepairToken> Tokens;
  bool HaveTokens = false;
  const auto TokensOf = [&](const QString& AText) -> const std::vector<TRepairToken>& {
    if (!HaveTokens || (!AText.isSharedWith(Tokenized) && AText != Tokenized)) {
      Tokenized = AText;
      Tokens = TokenizeForRepair(Tokenized);
      HaveTokens = true;
    }
    return Tokens;
  };
  H = CarryAnchorsAcrossTables(H, TokensOf(H));

  if (Holds(u"line-height")) H = R(H, u"(?is)(<p\\b[^>]*style\\s*=\\s*[\"'][^\"']*?)line-height\\s*:\\s*0(?:px|pt|em|%)?\\s*;?", u"$1line-height:1.25em;");
  if (Holds(u"usemap")) H = R(H, u"(?is)\\susemap\\s*=\\s*[\"']#[^\"']*[\"']", u"");
  if (Holds(u"</map>")) RAt(Probe, H, {u"<map"}, u"(?is)<map\\b[^>]*>.*?</map>");
  if (Holds(u"<area")) RAt(Probe, H, {u"<area"}, u"(?is)<area\\b[^>]*>");
  // The ids compare with ASCII case ignored, so a text without one of them keeps its tags.
  if (Holds(u"templatetable") || Holds(u"contenttable"))
    H = CenterAlignTagsById(H, QStringLiteral("table"),
                            {QStringLiteral("templateTable"), QStringLiteral("contentTableInner"), QStringLiteral("contentTableOuter")});
  if (Holds(u"contentcell")) H = CenterAlignTagsById(H, QStringLiteral("td"), {QStringLiteral("contentCell")});
  if (Holds(u"</td") && Holds(u"</tr>")) RAt(Probe, H, {u"<tr"}, u"(?is)<tr\\b([^>]*)>\\s*</td>\\s*</tr>", u"<tr$1></tr>");
  // Wrapping can feed itself (an anchor after a nested row is found again inside the new cell), so
  // the repetition is bounded.
  for (int Round = 0; Round < kMaxStrayBlockRounds && MayHoldStrayTableBlock(Probe); ++Round) {
    const QString Next = R(H, u"(?is)(<tbody\\b[^>]*>\\s*(?:<tr\\b[\\s\\S]*?</tr>\\s*)*)(<(?:a|img|div|center|section|article|map)\\b"
                              u"[\\s\\S]*?)(?=\\s*</tbody>)",
                           u"$1<tr><td>$2</td></tr>");
    const bool Same = Next.compare(H, Qt::CaseInsensitive) == 0;
    H = Next;
    if (Same) break;
  }
  H = RepairTableStructure(H, TokensOf(H));
  H = BalanceRepairTags(H, TokensOf(H));
  return FoldWhiteSpaceOutsidePreformatted(H);
}
