#include "html/load/FvHtml.Repair.h"

#include "html/dom/FvHtml.RegexPool.h"
#include "html/dom/FvHtml.Text.h"
#include "html/dom/FvHtml.Tokenizer.h"
#include "html/load/FvHtml.PrepareText.h"

#include <QHash>
#include <QRegularExpression>

#include <array>
#include <bit>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

struct TOpenRepairTag {
  QString TagName;
  QString StartToken;
  QString SyntheticSuffix;
  int SyntheticWrapperCount = 0;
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
    ++FCounts[LowerName(AEntry.TagName)];
    FItems.push_back(AEntry);
  }
  void pop_back()
  {
    --FCounts[LowerName(FItems.back().TagName)];
    FItems.pop_back();
  }
  void resize(size_t ASize)
  {
    while (FItems.size() > ASize) pop_back();
  }
  bool Holds(const QString& AName) const { return FCounts.value(LowerName(AName)) > 0; }

private:
  std::vector<TOpenRepairTag> FItems;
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
};

// FastMatchText, with the length and first letter (ASCII case ignored) compared in line: asked
// several times for every tag against lists of up to 41 names.
bool In(const QString& AName, TFastWords AWords)
{
  const auto fold = [](char16_t C) { return C >= u'A' && C <= u'Z' ? char16_t(C + 32) : C; };
  const qsizetype n = AName.size();
  if (n == 0) return FastMatchText(AName, AWords);
  const char16_t first = fold(AName[0].unicode());
  for (const QStringView W : AWords)
    if (W.size() == n && fold(W[0].unicode()) == first && FastSameText(AName, W)) return true;
  return false;
}

bool IsVoid(const QString& N)
{
  return In(N, {u"area", u"base", u"br", u"col", u"embed", u"hr", u"img", u"input", u"link", u"meta", u"param",
                u"source", u"track", u"wbr"});
}
bool IsInlineFormatting(const QString& N)
{
  return In(N, {u"a", u"b", u"big", u"code", u"em", u"font", u"i", u"label", u"nobr", u"s", u"small", u"span",
                u"strike", u"strong", u"sub", u"sup", u"tt", u"u"});
}
bool IsReopenable(const QString& N)
{
  return IsInlineFormatting(N)
         || In(N, {u"blockquote", u"center", u"div", u"section", u"article", u"p", u"li", u"dd", u"dt", u"ul", u"ol",
                   u"h1", u"h2", u"h3", u"h4", u"h5", u"h6"});
}
bool IsBlock(const QString& N)
{
  return In(N, {u"address", u"article", u"aside", u"blockquote", u"center", u"details", u"div", u"dl", u"fieldset",
                u"figcaption", u"figure", u"footer", u"form", u"h1", u"h2", u"h3", u"h4", u"h5", u"h6", u"header",
                u"hr", u"main", u"menu", u"nav", u"ol", u"p", u"pre", u"section", u"table", u"tbody", u"thead",
                u"tfoot", u"tr", u"td", u"th", u"ul", u"caption", u"colgroup", u"li", u"dd", u"dt"});
}
bool IsTableTag(const QString& N) { return In(N, {u"table", u"tbody", u"thead", u"tfoot", u"tr", u"td", u"th"}); }
bool IsStructuredContainer(const QString& N)
{
  return In(N, {u"table", u"caption", u"colgroup", u"tbody", u"thead", u"tfoot", u"tr", u"td", u"th", u"ul", u"ol",
                u"li", u"dl", u"dd", u"dt", u"select", u"datalist", u"optgroup", u"option"});
}

bool IsAllowedTableChild(const QString& AParent, const QString& AChild)
{
  if (AParent == u"table") return In(AChild, {u"caption", u"colgroup", u"tbody", u"thead", u"tfoot", u"tr"});
  if (AParent == u"colgroup") return AChild == u"col";
  if (In(AParent, {u"tbody", u"thead", u"tfoot"})) return AChild == u"tr";
  if (AParent == u"tr") return In(AChild, {u"td", u"th"});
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
std::vector<TRepairToken> TokenizeForRepair(const QString& AHtml)
{
  std::vector<TRepairToken> Out;
  THtmlTokenizer* Self = nullptr;
  THtmlTokenizer Tokenizer(AHtml, [&](THtmlToken& T) {
    if (T.Type == htEof) return;
    const QStringView Source = QStringView(AHtml).mid(T.Start, T.End - T.Start);
    if (T.Type == htCharacters || T.Type == htWhitespace || T.Type == htNull) {
      if (Out.empty() || Out.back().IsTag) {
        TRepairToken R;
        R.Text = Source;
        Out.push_back(std::move(R));
        return;
      }
      TRepairToken& Last = Out.back();
      if (Last.Joined.isNull() && Last.Text.data() + Last.Text.size() == Source.data()) {
        Last.Text = QStringView(Last.Text.data(), Last.Text.size() + Source.size());
      } else {
        if (Last.Joined.isNull()) Last.Joined = Last.Text.toString();
        Last.Joined += Source;
        Last.Text = Last.Joined;
      }
      return;
    }
    TRepairToken R;
    R.IsTag = true;
    R.Text = Source;
    if (T.Type == htStartTag || T.Type == htEndTag) {
      R.Name = T.Name;
      R.IsEnd = T.Type == htEndTag;
      // A tag's source starts with "<", so only its end can carry blanks to trim.
      qsizetype E = Source.size();
      while (E > 0 && Source[E - 1].unicode() <= 0x20) --E;
      R.SelfClosing = Source.first(E).endsWith(QLatin1String("/>"));
      // Style text is never read as tags.
      if (T.Type == htStartTag && T.Name == u"style") {
        Self->SetState(htsRawText);
        Self->SetLastStartTag(T.Name);
      }
    }
    Out.push_back(std::move(R));
  });
  Self = &Tokenizer;
  Tokenizer.Run();
  return Out;
}

int FindOpenRepairTag(const TStack& AStack, const QString& AName)
{
  if (!AStack.Holds(AName)) return -1;
  for (int I = int(AStack.size()) - 1; I >= 0; --I)
    if (FastSameText(AStack[size_t(I)].TagName, AName)) return I;
  return -1;
}

void CloseOpenTagsTo(QString& AOut, TStack& AStack, int AIndex, bool AReopenAll)
{
  if (AIndex < 0 || AIndex >= int(AStack.size())) return;
  std::vector<TOpenRepairTag> Reopen;
  for (int I = int(AStack.size()) - 1; I > AIndex; --I) {
    const TOpenRepairTag& E = AStack[size_t(I)];
    AOut += QLatin1String("</") + E.TagName + u'>';
    if (AReopenAll || IsReopenable(E.TagName)) Reopen.insert(Reopen.begin(), E);
  }
  AOut += QLatin1String("</") + AStack[size_t(AIndex)].TagName + u'>';
  AStack.resize(size_t(AIndex));
  for (const TOpenRepairTag& E : Reopen) {
    AOut += E.StartToken;
    AStack.push_back(E);
  }
}

std::vector<TOpenRepairTag> SuspendFormattingTags(QString& AOut, TStack& AStack)
{
  size_t From = AStack.size();
  while (From > 0 && IsInlineFormatting(AStack[From - 1].TagName) && AStack[From - 1].TagName != u"a") --From;
  std::vector<TOpenRepairTag> Run(AStack.begin() + qsizetype(From), AStack.end());
  // Closed from the innermost outward so the output stays nested.
  for (auto It = Run.rbegin(); It != Run.rend(); ++It) AOut += QLatin1String("</") + It->TagName + u'>';
  AStack.resize(From);
  return Run;
}

void ReopenFormattingTags(QString& AOut, TStack& AStack, const std::vector<TOpenRepairTag>& ATags)
{
  for (const TOpenRepairTag& T : ATags) {
    AOut += T.StartToken;
    AStack.push_back(T);
  }
}

void PopRepairStackTo(TStack& AStack, const QString& AName, bool AKeepAnchor)
{
  const int Found = FindOpenRepairTag(AStack, AName);
  if (Found < 0) return;
  const int Anchor = FindOpenRepairTag(AStack, QStringLiteral("a"));
  if (AKeepAnchor && Anchor > Found) {
    const TOpenRepairTag A = AStack[size_t(Anchor)];
    AStack.resize(size_t(Found));
    AStack.push_back(A);
    return;
  }
  AStack.resize(size_t(Found));
}

bool IsTableEndName(const QString& N) { return In(N, {u"td", u"th", u"tr", u"tbody", u"thead", u"tfoot", u"table"}); }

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
    if (T.IsEnd && IsTableEndName(T.Name)) { ++Ends; continue; }
    return Ends > 0 && !T.IsEnd && T.Name == u"table";
  }
  return false;
}

// The repair's token passes take the tokens of AHtml from the caller, which tokenizes a text
// again only when it has changed.
QString CarryAnchorsAcrossTables(const QString& AHtml, const std::vector<TRepairToken>& ATokens)
{
  QString Out;
  Out.reserve(AHtml.size());
  TStack Stack;
  bool Carrying = false;
  int Depth = 0;
  for (size_t I = 0; I < ATokens.size(); ++I) {
    const TRepairToken& T = ATokens[I];
    if (!T.IsTag || T.Name.isEmpty()) { Out += T.Text; continue; }
    if (!T.IsEnd) {
      Out += T.Text;
      if (!T.SelfClosing && !IsVoid(T.Name)) Stack.push_back({T.Name, T.Text.toString(), {}, 0});
      if (Carrying && T.Name == u"table") ++Depth;
      continue;
    }
    if (T.Name == u"a" && !Carrying) {
      const int Anchor = FindOpenRepairTag(Stack, T.Name);
      bool Cell = false, Table = false;
      for (int J = 0; J < Anchor; ++J) {
        const QString& N = Stack[size_t(J)].TagName;
        Cell = Cell || N == u"td" || N == u"th";
        Table = Table || In(N, {u"table", u"tbody", u"thead", u"tfoot", u"tr"});
      }
      if (Anchor >= 0 && Cell && Table && TableFollows(ATokens, I + 1)) {
        Carrying = true;
        continue;
      }
    }
    Out += T.Text;
    PopRepairStackTo(Stack, T.Name, Carrying && IsTableEndName(T.Name));
    if (Carrying && T.Name == u"table" && Depth >= 1 && --Depth == 0) {
      Out += QLatin1String("</a>");
      PopRepairStackTo(Stack, QStringLiteral("a"), false);
      Carrying = false;
    }
  }
  if (Carrying && FindOpenRepairTag(Stack, QStringLiteral("a")) >= 0) Out += QLatin1String("</a>");
  return Out;
}

QString WrapStrayTableContent(QStringView AContent, const QString& AContext)
{
  const auto Wrapped = [&](QLatin1String AOpen, QLatin1String AClose) {
    QString W;
    W.reserve(AOpen.size() + AContent.size() + AClose.size());
    W += AOpen;
    W += AContent;
    W += AClose;
    return W;
  };
  if (AContext == u"tr") return Wrapped(QLatin1String("<td>"), QLatin1String("</td>"));
  if (In(AContext, {u"tbody", u"thead", u"tfoot"})) return Wrapped(QLatin1String("<tr><td>"), QLatin1String("</td></tr>"));
  return AContent.toString();
}

QString RepairTableStructure(const QString& AHtml, const std::vector<TRepairToken>& ATokens)
{
  QString Out;
  Out.reserve(AHtml.size());
  TStack Stack;
  // Kept beside the stack so each token costs no walk over it: the positions of table elements,
  // and per entry the number of entries up to it that are not inline formatting.
  std::vector<int> Tables, NotInline;
  const auto Sync = [&] {
    while (!Tables.empty() && Tables.back() >= int(Stack.size())) Tables.pop_back();
    if (NotInline.size() > Stack.size()) NotInline.resize(Stack.size());
    for (size_t J = NotInline.size(); J < Stack.size(); ++J) {
      NotInline.push_back((J ? NotInline[J - 1] : 0) + (IsInlineFormatting(Stack[J].TagName) ? 0 : 1));
      if (IsTableTag(Stack[J].TagName)) Tables.push_back(int(J));
    }
  };
  for (const TRepairToken& T : ATokens) {
    Sync();
    const int TableAt = Tables.empty() ? -1 : Tables.back();
    const QString Context = TableAt >= 0 ? Stack[size_t(TableAt)].TagName : QString();
    const bool OnlyInlineAbove = TableAt < 0 || Stack.empty() || NotInline.back() == NotInline[size_t(TableAt)];

    if (!T.IsTag) {
      const bool InCell = !Stack.empty() && In(Stack.back().TagName, {u"td", u"th"});
      if (!Context.isEmpty() && !IsBlank(T.Text) && OnlyInlineAbove && !InCell) Out += WrapStrayTableContent(T.Text, Context);
      else Out += T.Text;
      continue;
    }
    if (T.Name.isEmpty()) { Out += T.Text; continue; }
    if (T.IsEnd) {
      const int Found = FindOpenRepairTag(Stack, T.Name);
      if (Found < 0) continue;
      Out += T.Text;
      const TOpenRepairTag Removed = Stack[size_t(Found)];
      Stack.resize(size_t(Found));
      if (!Removed.SyntheticSuffix.isEmpty()) Out += Removed.SyntheticSuffix;
      for (int K = 0; K < Removed.SyntheticWrapperCount && !Stack.empty(); ++K) Stack.pop_back();
      Sync();
      continue;
    }
    const bool Void = T.SelfClosing || IsVoid(T.Name);
    const auto Plain = [&] {
      Out += T.Text;
      if (!Void) Stack.push_back({T.Name, T.Text.toString(), {}, 0});
    };
    if (Context.isEmpty() || !OnlyInlineAbove || IsAllowedTableChild(Context, T.Name)) Plain();
    else if (Context == u"colgroup") {
      Out += QLatin1String("</colgroup>");
      Stack.resize(size_t(TableAt));
      Sync();
      Plain();
    } else if (Context == u"table") Plain();
    else if (Void) Out += WrapStrayTableContent(T.Text, Context);
    else if (Context == u"tr") {
      Out += QLatin1String("<td>");
      Out += T.Text;
      Stack.push_back({QStringLiteral("td"), QStringLiteral("<td>"), {}, 0});
      Stack.push_back({T.Name, T.Text.toString(), QStringLiteral("</td>"), 1});
    } else if (In(Context, {u"tbody", u"thead", u"tfoot"})) {
      Out += QLatin1String("<tr><td>");
      Out += T.Text;
      Stack.push_back({QStringLiteral("tr"), QStringLiteral("<tr>"), {}, 0});
      Stack.push_back({QStringLiteral("td"), QStringLiteral("<td>"), {}, 0});
      Stack.push_back({T.Name, T.Text.toString(), QStringLiteral("</td></tr>"), 2});
    } else Plain();
  }
  return Out;
}

QString BalanceRepairTags(const QString& AHtml, const std::vector<TRepairToken>& ATokens)
{
  QString Out;
  Out.reserve(AHtml.size() + 64);
  TStack Stack;
  std::vector<TSuspendedFormattingBoundary> Boundaries;
  for (const TRepairToken& T : ATokens) {
    if (!T.IsTag || T.Name.isEmpty()) { Out += T.Text; continue; }
    if (T.IsEnd) {
      const int Found = FindOpenRepairTag(Stack, T.Name);
      if (Found < 0) continue;
      if (IsInlineFormatting(T.Name)) CloseOpenTagsTo(Out, Stack, Found, false);
      else {
        for (int J = int(Stack.size()) - 1; J >= Found; --J) Out += QLatin1String("</") + Stack[size_t(J)].TagName + u'>';
        Stack.resize(size_t(Found));
      }
      if (IsStructuredContainer(T.Name) && !Boundaries.empty() && FastSameText(Boundaries.back().BoundaryTag, T.Name)) {
        const std::vector<TOpenRepairTag> Tags = std::move(Boundaries.back().Tags);
        Boundaries.pop_back();
        ReopenFormattingTags(Out, Stack, Tags);
      }
      continue;
    }
    if (IsBlock(T.Name)) {
      const int P = FindOpenRepairTag(Stack, QStringLiteral("p"));
      if (P >= 0) CloseOpenTagsTo(Out, Stack, P, false);
    }
    if (T.Name == u"a") {
      const int A = FindOpenRepairTag(Stack, QStringLiteral("a"));
      bool ContainerAbove = false;
      for (int J = A + 1; A >= 0 && J < int(Stack.size()); ++J)
        ContainerAbove = ContainerAbove || IsStructuredContainer(Stack[size_t(J)].TagName);
      if (A >= 0 && !ContainerAbove) CloseOpenTagsTo(Out, Stack, A, true);
    }
    if (IsStructuredContainer(T.Name)) {
      std::vector<TOpenRepairTag> Closed = SuspendFormattingTags(Out, Stack);
      if (!Closed.empty()) Boundaries.push_back({T.Name, std::move(Closed)});
    }
    Out += T.Text;
    if (!T.SelfClosing && !IsVoid(T.Name)) Stack.push_back({T.Name, T.Text.toString(), {}, 0});
  }
  for (int J = int(Stack.size()) - 1; J >= 0; --J) Out += QLatin1String("</") + Stack[size_t(J)].TagName + u'>';
  return Out;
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

// Whether AText holds what every match of a later pass holds. Some passes' patterns can start at
// nearly every position (white space, "<"), and a page rarely holds what they look for: the cheap
// test spares the scan, the text being unchanged either way.
bool MayMatch(const QString& AText, const char16_t* ARequired)
{
  TFvRegexMatch M;
  try {
    return AcquireCachedRegEx(QString::fromUtf16(ARequired))->Match(AText, 0, M);
  } catch (...) {
    return true;  // undecided (a limit reached): the pass runs
  }
}

// ASCII letters lowered, and the two other letters that match ASCII ones caselessly (long s,
// Kelvin sign) as those.
char16_t FoldProbeChar(char16_t C)
{
  if (C >= u'A' && C <= u'Z') return char16_t(C + 32);
  if (C == 0x017F) return u's';
  if (C == 0x212A) return u'k';
  return C;
}

// Whether AText holds ALiteral (lower case) at AAt, caselessly.
bool FoldedAt(QStringView AText, qsizetype AAt, QStringView ALiteral)
{
  if (AAt < 0 || AText.size() - AAt < ALiteral.size()) return false;
  for (qsizetype K = 0; K < ALiteral.size(); ++K)
    if (FoldProbeChar(AText[AAt + K].unicode()) != ALiteral[K].unicode()) return false;
  return true;
}

// Most passes look for what a page rarely holds: a pass is skipped when the text lacks a literal
// every match of it holds (the text stays the same either way). Literals that start with "<" are
// only compared at the text's "<"s, kept by the letter after "<" or "</" and found again only
// after the text has changed.
class TLiteralProbe {
public:
  explicit TLiteralProbe(const QString& AText) : FText(AText) {}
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
      for (const qsizetype P : Opens(ALiteral))
        if (FoldedAt(T, P, ALiteral)) return true;
      return false;
    }
    // Hops over the first character's lower and upper case forms (neither "s" nor "k").
    const char16_t First = ALiteral[0].unicode();
    Q_ASSERT(First != u's' && First != u'k');
    const bool Letter = First >= u'a' && First <= u'z';
    for (const char16_t C : {First, Letter ? char16_t(First - 32) : First}) {
      for (qsizetype I = T.indexOf(QChar(C)); I >= 0; I = T.indexOf(QChar(C), I + 1))
        if (FoldedAt(T, I, ALiteral)) return true;
      if (!Letter) break;
    }
    return false;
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
        while (I < T.size() && NameChar(FoldProbeChar(T[I].unicode()))) ++I;
        if (I < T.size() && (T[I] == u'"' || T[I] == u'\'')) return true;
      }
    }
    return false;
  }

private:
  static constexpr size_t kKeys = 54;
  // 0-25 a start tag's first letter, 26 anything else after "<"; 27-53 the same after "</".
  static size_t Key(QStringView AText, qsizetype AAt)
  {
    size_t Base = 0;
    qsizetype I = AAt + 1;
    if (I < AText.size() && AText[I] == u'/') Base = 27, ++I;
    const char16_t C = I < AText.size() ? FoldProbeChar(AText[I].unicode()) : u'\0';
    return Base + (C >= u'a' && C <= u'z' ? size_t(C - u'a') : 26);
  }
  void Refresh()
  {
    if (!FSeen.isNull() && FSeen.constData() == FText.constData() && FSeen.size() == FText.size()) return;
    // A pass that matched nothing may still hand back a copy: the same text keeps its positions.
    if (!FSeen.isNull() && FSeen.size() == FText.size() &&
        std::memcmp(FSeen.constData(), FText.constData(), size_t(FText.size()) * sizeof(QChar)) == 0) {
      FSeen = FText;
      return;
    }
    FSeen = FText;
    for (std::vector<qsizetype>& B : FOpens) B.clear();
    const QStringView T = FSeen;
    const char16_t* S = reinterpret_cast<const char16_t*>(T.utf16());
    const qsizetype N = T.size();
    qsizetype I = 0;
#if defined(__SSE2__)
    // Eight characters a step: most steps hold no "<".
    const __m128i Lt = _mm_set1_epi16(short(u'<'));
    for (; I + 8 <= N; I += 8) {
      const __m128i X = _mm_loadu_si128(reinterpret_cast<const __m128i*>(S + I));
      // Two mask bits a character, the lower one even.
      for (unsigned Mask = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi16(X, Lt))); Mask;) {
        const int Bit = std::countr_zero(Mask);
        const qsizetype K = I + Bit / 2;
        FOpens[Key(T, K)].push_back(K);
        Mask &= ~(3u << Bit);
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
        if (S[K] == u'<') FOpens[Key(T, K)].push_back(K);
    }
    for (; I < N; ++I)
      if (S[I] == u'<') FOpens[Key(T, I)].push_back(I);
  }

  const QString& FText;
  QString FSeen;  // keeps the text seen alive, so that a new text never has its address
  std::array<std::vector<qsizetype>, kKeys> FOpens;
};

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
    if (FoldedAt(T, P, u"<tbody")) {
      First = P;
      break;
    }
  for (const qsizetype P : Ends)
    if (FoldedAt(T, P, u"</tbody>")) Last = P;
  if (First < 0 || Last < First) return false;
  const auto Space = [](char16_t C) {
    return (C >= 0x09 && C <= 0x0D) || C == 0x20 || C == 0x85 || C == 0xA0 || C == 0x1680 || (C >= 0x2000 && C <= 0x200A) ||
           C == 0x2028 || C == 0x2029 || C == 0x202F || C == 0x205F || C == 0x3000;
  };
  const auto StrayAt = [&](qsizetype P) {
    while (P < Last && Space(T[P].unicode())) ++P;
    if (P >= Last || T[P] != u'<') return false;
    for (const char16_t* W : {u"a", u"img", u"div", u"center", u"section", u"article", u"map"})
      if (FoldedAt(T, P + 1, QStringView(W))) return true;
    return false;
  };
  // The first ">" after each tbody start, found once for all of them: "<tbody" repeated without
  // its ">" must not make the search quadratic.
  qsizetype Close = -1;
  for (const qsizetype P : Bodies) {
    if (P >= Last) break;
    if (P < First || !FoldedAt(T, P, u"<tbody")) continue;
    if (Close < P) Close = T.indexOf(u'>', P);
    if (Close < 0) break;
    if (StrayAt(Close + 1)) return true;
  }
  for (const qsizetype P : Ends) {
    if (P >= Last) break;
    if (P > First && FoldedAt(T, P, u"</tr>") && StrayAt(P + 5)) return true;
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
  if (MayMatch(H, u"(?i)<style\\b[^>]*>\\s*type")) {
    H = R(H, u"(?is)(<style\\b[^>]*>)\\s*type\\s*=\\s*[\"'][^\"']*[\"']\\s+id\\s*=\\s*[\"'][^\"']*[\"']\\s*>", u"$1");
    H = R(H, u"(?is)(<style\\b[^>]*>)\\s*type\\s*=\\s*[\"'][^\"']*[\"']\\s*>", u"$1");
  }

  if (Holds(u"<?xml")) {
    H = R(H, u"(?is)<\\?xml\\b.*?\\?>");
    H = R(H, u"(?is)<\\?xml:namespace\\b.*?\\?>");
  }
  if (Holds(u"</xml>")) H = R(H, u"(?is)<xml\\b[^>]*>.*?</xml>");
  if (Holds(u"<script")) H = R(H, u"(?is)<script\\b[^>]*>.*?</script>");
  if (Holds(u"<noscript")) H = R(H, u"(?is)<noscript\\b[^>]*>.*?</noscript>");
  if (Holds(u"<![if")) {
    H = R(H, u"(?is)<!\\[if\\s+!vml\\]>(.*?)<!\\[endif\\]>", u"$1");
    H = R(H, u"(?is)<!\\[if\\b.*?<!\\[endif\\]>");
  }
  if (Holds(u"<!--[if")) H = R(H, u"(?is)<!--\\[if\\b.*?<!\\[endif\\]-->");
  if (Holds(u"<!--")) H = R(H, u"(?is)<!--(?!\\[if).*?-->");
  if (Holds(u"<o:p")) H = R(H, u"(?is)<o:p\\b[^>]*>(.*?)</o:p>", u"$1");
  if (MayHoldPrefixTag(Probe)) {
    H = R(H, u"(?is)<(?:o|v|w|m|st1):([a-z0-9_-]+)\\b[^>]*>.*?</(?:o|v|w|m|st1):\\1>");
    H = R(H, u"(?is)</?(?:o|v|w|m|st1):[a-z0-9_-]+\\b[^>]*>");
  }
  if (MayMatch(H, u"(?i)xmlns:")) H = R(H, u"(?is)\\s+xmlns:(?:o|v|w|m|st1)\\s*=\\s*[\"'][^\"']*[\"']", u"");

  if (Holds(u"<!doctype")) H = R(H, u"(?is)<!DOCTYPE\\b[^>]*>");
  if (Holds(u"<html") || Holds(u"</html") || Holds(u"<body") || Holds(u"</body")) H = R(H, u"(?is)</?(?:html|body)\\b[^>]*>");
  if (Holds(u"<head")) H = R(H, u"(?is)<head\\b[^>]*>.*?</head>");
  if (Holds(u"<title")) H = R(H, u"(?is)<title\\b[^>]*>.*?</title>");
  if (Holds(u"<meta")) H = R(H, u"(?is)<meta\\b[^>]*>");
  if (Holds(u"<link")) H = R(H, u"(?is)<link\\b[^>]*>");
  if (Holds(u"<base")) H = R(H, u"(?is)<base\\b[^>]*>");
  if (!AKeepForms) {
    if (Holds(u"<form")) H = R(H, u"(?is)<form\\b[^>]*>");
    if (Holds(u"</form>")) H = R(H, u"(?is)</form>");
    if (Holds(u"<input") || Holds(u"<button") || Holds(u"<textarea") || Holds(u"<select") || Holds(u"<opt"))
      H = R(H, u"(?is)<(?:input|button|textarea|select|optgroup|option)\\b[^>]*>");
    if (Holds(u"</button>") || Holds(u"</textarea>") || Holds(u"</select>") || Holds(u"</opt"))
      H = R(H, u"(?is)</(?:button|textarea|select|optgroup|option)>");
  }
  if (MayMatch(H, u"(?i)@font-face")) H = R(H, u"(?is)<style\\b[^>]*>\\s*@font-face\\b.*?</style>");
  if (Holds(u"</span>") && Holds(u"<table"))
    H = R(H, u"(?is)<span\\b([^>]*)>\\s*((?:<table\\b[\\s\\S]*?</table>\\s*){1,})</span>", u"$2");

  if (Holds(u"-container-wrapper")) H = R(H, u"(?is)<div\\b[^>]*class\\s*=\\s*[\"'](?:header|body|footer)-container-wrapper[\"'][^>]*>\\s*</div>", u"");

  if (Holds(u"<img")) {
    H = R(H, u"(?is)<img\\b(?=[^>]*\\bsrc\\s*=\\s*[\"'](?:https?:)?//[^\"']*(?:track|/q/|open\\.aspx|pixel|beacon)[^\"']*[\"'])"
           u"(?=[^>]*\\bwidth\\s*=\\s*[\"']?(?:0|1)(?:px)?(?:[\"']|\\s|/|>))"
           u"(?=[^>]*\\bheight\\s*=\\s*[\"']?(?:0|1)(?:px)?(?:[\"']|\\s|/|>))[^>]*>");
  H = R(H, u"(?is)<img\\b[^>]*style\\s*=\\s*[\"'][^\"']*(?:visibility\\s*:\\s*hidden|opacity\\s*:\\s*0|display\\s*:\\s*none)"
           u"[^\"']*[\"'][^>]*>");
  }

  if (Holds(u"</a>")) {
    H = R(H, u"(?is)(<(?:div|table|center|section|article)\\b[^>]*>)\\s*</a>(\\s*<a\\b)", u"$1$2");
    H = R(H, u"(?is)(</(?:table|div|center|section|article)>\\s*)</a>(\\s*(?:<span\\b|</body>|$))", u"$1$2");
  }
  if (MayMatch(H, u"(?i)unsub")) H = R(H, u"(?is)(Unsub)\\s*</a>\\s*<a\\b", u"$1 <a");

  // The token passes mostly hand on their text unchanged, so its tokens serve the next one too.
  QString Tokenized;
  std::vector<TRepairToken> Tokens;
  bool HaveTokens = false;
  const auto TokensOf = [&](const QString& AText) -> const std::vector<TRepairToken>& {
    if (!HaveTokens || AText != Tokenized) {
      Tokenized = AText;
      Tokens = TokenizeForRepair(Tokenized);
      HaveTokens = true;
    }
    return Tokens;
  };
  H = CarryAnchorsAcrossTables(H, TokensOf(H));

  if (Holds(u"line-height")) H = R(H, u"(?is)(<p\\b[^>]*style\\s*=\\s*[\"'][^\"']*?)line-height\\s*:\\s*0(?:px|pt|em|%)?\\s*;?", u"$1line-height:1.25em;");
  if (Holds(u"usemap")) H = R(H, u"(?is)\\susemap\\s*=\\s*[\"']#[^\"']*[\"']", u"");
  if (Holds(u"</map>")) H = R(H, u"(?is)<map\\b[^>]*>.*?</map>");
  if (Holds(u"<area")) H = R(H, u"(?is)<area\\b[^>]*>");
  H = CenterAlignTagsById(H, QStringLiteral("table"),
                          {QStringLiteral("templateTable"), QStringLiteral("contentTableInner"), QStringLiteral("contentTableOuter")});
  H = CenterAlignTagsById(H, QStringLiteral("td"), {QStringLiteral("contentCell")});
  H = R(H, u"(?is)<tr\\b([^>]*)>\\s*</td>\\s*</tr>", u"<tr$1></tr>");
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
