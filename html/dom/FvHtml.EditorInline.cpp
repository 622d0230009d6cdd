#include "html/dom/FvHtml.EditorInline.h"

#include "html/dom/FvHtml.EditorPositions.h"
#include "html/dom/FvHtml.EditorRoutines.h"
#include "html/dom/FvHtml.StyleText.h"
#include "html/dom/FvHtml.Text.h"

#include <QHash>

#include <vector>

namespace {

QStringView TrimAscii(QStringView AText)
{
  qsizetype B = 0, E = AText.size();
  while (B < E && AText[B].unicode() <= 0x20) ++B;
  while (E > B && AText[E - 1].unicode() <= 0x20) --E;
  return AText.mid(B, E - B);
}

QString LowerAscii(QStringView AText)
{
  QString Out = AText.toString();
  for (QChar& C : Out)
    if (C.unicode() >= 'A' && C.unicode() <= 'Z') C = QChar(char16_t(C.unicode() + 32));
  return Out;
}

// The first "!important" (ASCII case ignored) taken out.
QString WithoutImportant(QStringView AValue)
{
  static constexpr QStringView kImportant = u"!important";
  for (qsizetype I = 0; I + kImportant.size() <= AValue.size(); ++I)
    if (FastSameText(AValue.mid(I, kImportant.size()), kImportant))
      return AValue.left(I).toString() + AValue.mid(I + kImportant.size()).toString();
  return AValue.toString();
}

// The lenient reading of the format tests: the style text is cut at every ";" (quotes and
// parentheses do not protect one), each piece is read by the one declaration reader of
// FvHtml.StyleText, and the last matching piece wins. A piece holds no ";", so the reader's quote
// rules can only differ for names holding quotes or parentheses, which name no property.
bool ReadLastDeclaration(QStringView AStyle, std::initializer_list<QStringView> ANames, QString& AValue)
{
  AValue.clear();
  bool Found = false;
  QString V;
  for (QStringView Piece : AStyle.split(u';'))
    for (QStringView Name : ANames)
      if (GetStyleDeclaration(Piece, Name, V)) {
        AValue = TrimAscii(WithoutImportant(V)).toString();
        Found = true;
      }
  return Found;
}

// What one element says about a format: -1 nothing, 0 off, 1 on. Its style decides over its tag.
int ElementDecides(const THtmlNode* AElement, THtmlEditorInlineFormat AFormat)
{
  const QString Style = AElement->Attr(u"style");
  QString Value;
  switch (AFormat) {
    case heifBold:
      if (!Style.isEmpty() && ReadStylePropertyValue(Style, u"font-weight", Value)) {
        const QString V = LowerAscii(Value);
        if (V == u"bold" || V == u"bolder") return 1;
        bool Ok = false;
        const int W = V.toInt(&Ok);
        return Ok && W >= 600 ? 1 : 0;
      }
      return FastMatchText(AElement->TagName, {u"b", u"strong", u"h1", u"h2", u"h3", u"h4", u"h5", u"h6"}) ? 1 : -1;
    case heifItalic:
      if (!Style.isEmpty() && ReadStylePropertyValue(Style, u"font-style", Value)) {
        const QString V = LowerAscii(Value);
        return V == u"italic" || V == u"oblique" ? 1 : 0;
      }
      return FastMatchText(AElement->TagName, {u"i", u"em"}) ? 1 : -1;
    case heifUnderline:
      if (!Style.isEmpty() && ReadTextDecorationValue(Style, Value))
        return LowerAscii(Value).contains(u"underline") ? 1 : 0;
      return FastMatchText(AElement->TagName, {u"u", u"a"}) ? 1 : -1;
    case heifStrikeThrough:
      if (!Style.isEmpty() && ReadTextDecorationValue(Style, Value))
        return LowerAscii(Value).contains(u"line-through") ? 1 : 0;
      return FastMatchText(AElement->TagName, {u"s", u"strike", u"del"}) ? 1 : -1;
  }
  return -1;
}

// HasInlineFormat for many text nodes of one call: what an element passes down to its text is
// kept, so a range costs each ancestor's style once instead of once per text node below it.
class TInlineFormatMemo {
public:
  bool Has(const THtmlNode* ANode, THtmlEditorInlineFormat AFormat)
  {
    QHash<const THtmlNode*, bool>& Known = FKnown[AFormat];
    FPath.clear();
    bool R = false;
    for (const THtmlNode* N = ANode->Parent; N; N = N->Parent) {
      if (N->Kind != hnElement) continue;
      const auto It = Known.constFind(N);
      if (It != Known.constEnd()) {
        R = *It;
        break;
      }
      FPath.push_back(N);
      const int D = ElementDecides(N, AFormat);
      if (D >= 0) {
        R = D == 1;
        break;
      }
    }
    for (const THtmlNode* N : FPath) Known.insert(N, R);
    return R;
  }

private:
  QHash<const THtmlNode*, bool> FKnown[4];
  std::vector<const THtmlNode*> FPath;
};

// Text that a span around it would not keep as written: in a non-editable container, in an
// element whose content is not parsed as markup (title, textarea, ...), in foreign content (a
// "span" ends an svg or math element when read again), or where the parser moves or drops a
// span (table structure, select, the html element itself).
bool CanTakeSpan(const THtmlNode* ATextNode)
{
  const THtmlNode* P = ATextNode->Parent;
  if (!P || P->Kind != hnElement) return false;
  if (P->Namespace != hnsHtml) return false;
  if (FastMatchText(P->TagName, {u"textarea", u"xmp", u"iframe", u"noembed", u"noframes", u"noscript", u"plaintext",
                                 u"table", u"tbody", u"thead", u"tfoot", u"tr", u"colgroup", u"select", u"optgroup",
                                 u"option", u"html", u"frameset"}))
    return false;
  for (const THtmlNode* N = P; N; N = N->Parent)
    if (IsNonEditableContainer(N)) return false;
  return true;
}

struct TSlice {
  THtmlNode* Node;
  int From;
  int To;
};

// The non-empty slices of the range that can take a span, in document order. False when the
// range is invalid or empty; true with no slices when it only covers node boundaries.
bool CollectSlices(THtmlDomDocument& ADoc, uint64_t AStartNodeId, int AStartOffset, uint64_t AEndNodeId,
                   int AEndOffset, std::vector<TSlice>& ASlices)
{
  ASlices.clear();
  THtmlNode* S = ADoc.FindNodeById(AStartNodeId);
  THtmlNode* E = ADoc.FindNodeById(AEndNodeId);
  int SO = AStartOffset, EO = AEndOffset;
  if (!OrderTextRange(ADoc, S, SO, E, EO)) return false;
  if (S == E && SO == EO) return false;
  const std::vector<THtmlNode*> Texts = EditableTextNodes(ADoc);
  size_t I = 0;
  while (I < Texts.size() && Texts[I] != S) ++I;
  if (I == Texts.size()) return false;
  const size_t First = I;
  while (I < Texts.size() && Texts[I] != E) ++I;
  if (I == Texts.size()) return false;
  for (size_t K = First; K <= I; ++K) {
    THtmlNode* N = Texts[K];
    const int From = N == S ? SO : 0;
    const int To = N == E ? EO : int(N->Text.size());
    if (From < To && CanTakeSpan(N)) ASlices.push_back({N, From, To});
  }
  return true;
}

}  // namespace

bool THtmlEditorCharacterStyle::IsEmpty() const
{
  return DefinedFormats.IsEmpty() && !FontFamilyDefined && !FontSizeDefined && !FontColorDefined &&
         !BackgroundColorDefined;
}

bool HasInlineFormat(const THtmlNode* ANode, THtmlEditorInlineFormat AFormat)
{
  if (!ANode) return false;
  // From the parent outwards: the first element that decides is the innermost one.
  for (const THtmlNode* N = ANode->Parent; N; N = N->Parent) {
    if (N->Kind != hnElement) continue;
    const int D = ElementDecides(N, AFormat);
    if (D >= 0) return D == 1;
  }
  return false;
}

bool ReadStylePropertyValue(QStringView AStyle, QStringView AProperty, QString& AValue)
{
  return ReadLastDeclaration(AStyle, {AProperty}, AValue);
}

bool ReadTextDecorationValue(QStringView AStyle, QString& AValue)
{
  return ReadLastDeclaration(AStyle, {u"text-decoration", u"text-decoration-line"}, AValue);
}

namespace {

QString BuildCss(const THtmlEditorCharacterStyle& AStyle, const THtmlNode* ATextNode, TInlineFormatMemo* AMemo)
{
  auto Current = [&](THtmlEditorInlineFormat F) {
    return AMemo && ATextNode ? AMemo->Has(ATextNode, F) : HasInlineFormat(ATextNode, F);
  };
  QString Out;
  auto Add = [&](QStringView AName, const QString& AValue) {
    if (TrimAscii(AValue).isEmpty()) return;
    if (!Out.isEmpty()) Out += u';';
    Out += AName;
    Out += u':';
    Out += AValue;
  };
  const THtmlEditorInlineFormats& D = AStyle.DefinedFormats;
  const THtmlEditorInlineFormats& En = AStyle.EnabledFormats;
  if (D.Has(heifBold)) Add(u"font-weight", En.Has(heifBold) ? QStringLiteral("bold") : QStringLiteral("normal"));
  if (D.Has(heifItalic)) Add(u"font-style", En.Has(heifItalic) ? QStringLiteral("italic") : QStringLiteral("normal"));
  if (D.Has(heifUnderline) || D.Has(heifStrikeThrough)) {
    // One text-decoration-line carries both lines, so the undefined one keeps the text's state.
    const bool U = D.Has(heifUnderline) ? En.Has(heifUnderline) : Current(heifUnderline);
    const bool S = D.Has(heifStrikeThrough) ? En.Has(heifStrikeThrough) : Current(heifStrikeThrough);
    Add(u"text-decoration-line", U && S ? QStringLiteral("underline line-through")
                                 : U    ? QStringLiteral("underline")
                                 : S    ? QStringLiteral("line-through")
                                        : QStringLiteral("none"));
  }
  if (AStyle.FontFamilyDefined) Add(u"font-family", AStyle.FontFamilyCss);
  if (AStyle.FontSizeDefined) Add(u"font-size", AStyle.FontSizeCss);
  if (AStyle.FontColorDefined) Add(u"color", AStyle.FontColorCss);
  if (AStyle.BackgroundColorDefined) Add(u"background-color", AStyle.BackgroundColorCss);
  return Out;
}

}  // namespace

QString BuildCharacterStyleCss(const THtmlEditorCharacterStyle& AStyle, const THtmlNode* ATextNode)
{
  return BuildCss(AStyle, ATextNode, nullptr);
}

bool QueryInlineFormatById(THtmlDomDocument& ADoc, uint64_t AStartNodeId, int AStartOffset, uint64_t AEndNodeId,
                           int AEndOffset, THtmlEditorInlineFormat AFormat, bool& AAnyFormatted, bool& AAllFormatted)
{
  AAnyFormatted = false;
  AAllFormatted = false;
  std::vector<TSlice> Slices;
  if (!CollectSlices(ADoc, AStartNodeId, AStartOffset, AEndNodeId, AEndOffset, Slices) || Slices.empty()) return false;
  AAllFormatted = true;
  TInlineFormatMemo Memo;
  for (const TSlice& S : Slices) {
    const bool Has = Memo.Has(S.Node, AFormat);
    AAnyFormatted = AAnyFormatted || Has;
    AAllFormatted = AAllFormatted && Has;
  }
  return true;
}

bool ApplyInlineFormatById(THtmlDomDocument& ADoc, uint64_t AStartNodeId, int AStartOffset, uint64_t AEndNodeId,
                           int AEndOffset, THtmlEditorInlineFormat AFormat, bool AEnabled,
                           THtmlNode*& AFormattedStartNode, int& AFormattedStartOffset, THtmlNode*& AFormattedEndNode,
                           int& AFormattedEndOffset)
{
  return ApplyInlineFormatById(ADoc, AStartNodeId, AStartOffset, AEndNodeId, AEndOffset, AFormat, AEnabled, false,
                               AFormattedStartNode, AFormattedStartOffset, AFormattedEndNode, AFormattedEndOffset);
}

bool ApplyInlineFormatById(THtmlDomDocument& ADoc, uint64_t AStartNodeId, int AStartOffset, uint64_t AEndNodeId,
                           int AEndOffset, THtmlEditorInlineFormat AFormat, bool AEnabled, bool AForce,
                           THtmlNode*& AFormattedStartNode, int& AFormattedStartOffset, THtmlNode*& AFormattedEndNode,
                           int& AFormattedEndOffset)
{
  AFormattedStartNode = AFormattedEndNode = nullptr;
  AFormattedStartOffset = AFormattedEndOffset = 0;
  if (!AForce) {
    bool Any = false, All = false;
    if (!QueryInlineFormatById(ADoc, AStartNodeId, AStartOffset, AEndNodeId, AEndOffset, AFormat, Any, All))
      return false;
    if (AEnabled ? All : !Any) return false;
  }
  THtmlEditorCharacterStyle Style;
  Style.DefinedFormats.Include(AFormat);
  if (AEnabled) Style.EnabledFormats.Include(AFormat);
  return ApplyCharacterStyleById(ADoc, AStartNodeId, AStartOffset, AEndNodeId, AEndOffset, Style, AFormattedStartNode,
                                 AFormattedStartOffset, AFormattedEndNode, AFormattedEndOffset);
}

bool ApplyCharacterStyleById(THtmlDomDocument& ADoc, uint64_t AStartNodeId, int AStartOffset, uint64_t AEndNodeId,
                             int AEndOffset, const THtmlEditorCharacterStyle& AStyle, THtmlNode*& AFormattedStartNode,
                             int& AFormattedStartOffset, THtmlNode*& AFormattedEndNode, int& AFormattedEndOffset)
{
  AFormattedStartNode = AFormattedEndNode = nullptr;
  AFormattedStartOffset = AFormattedEndOffset = 0;
  if (AStyle.IsEmpty()) return false;
  std::vector<TSlice> Slices;
  if (!CollectSlices(ADoc, AStartNodeId, AStartOffset, AEndNodeId, AEndOffset, Slices) || Slices.empty()) return false;

  // Check pass, before any change: every sliced node sits in its parent's child list. Grouping
  // by parent lets each child list be read and rebuilt once, so a paragraph of many text nodes
  // costs linear work.
  QHash<const THtmlNode*, size_t> SliceOf;
  std::vector<THtmlNode*> Parents;
  QHash<const THtmlNode*, size_t> Expected;  // parent -> sliced children
  SliceOf.reserve(qsizetype(Slices.size()));
  for (size_t I = 0; I < Slices.size(); ++I) {
    THtmlNode* P = Slices[I].Node->Parent;
    if (!P) return false;
    SliceOf.insert(Slices[I].Node, I);
    auto It = Expected.find(P);
    if (It == Expected.end()) {
      Expected.insert(P, 1);
      Parents.push_back(P);
    } else {
      ++*It;
    }
  }
  for (THtmlNode* P : Parents) {
    size_t Found = 0;
    for (const auto& C : P->Children)
      if (SliceOf.contains(C.get())) ++Found;
    if (Found != Expected.value(P)) return false;
  }
  // The declarations are read while every text node is still in place; wrapping one piece never
  // changes the ancestors of another.
  std::vector<QString> Css;
  Css.reserve(Slices.size());
  TInlineFormatMemo Memo;
  for (const TSlice& S : Slices) Css.push_back(BuildCss(AStyle, S.Node, &Memo));

  // Wrap pass.
  for (THtmlNode* P : Parents) {
    std::vector<std::unique_ptr<THtmlNode>> Old = std::move(P->Children);
    P->Children.clear();
    P->Children.reserve(Old.size() + 2 * Expected.value(P));
    for (auto& C : Old) {
      const auto It = SliceOf.constFind(C.get());
      if (It == SliceOf.constEnd()) {
        P->Children.push_back(std::move(C));
        continue;
      }
      const TSlice& S = Slices[*It];
      THtmlNode* T = C.get();
      const QString Head = T->Text.left(S.From), Tail = T->Text.mid(S.To);
      if (!Head.isEmpty()) P->Children.push_back(CreateTextNode(Head, P));
      auto Span = std::make_unique<THtmlNode>(hnElement);
      Span->TagName = QStringLiteral("span");
      if (!Css[*It].isEmpty()) Span->Attributes.push_back({QStringLiteral("style"), Css[*It]});
      Span->SyntaxModified = true;
      Span->Parent = P;
      T->Text = T->Text.mid(S.From, S.To - S.From);
      T->SourceText.clear();
      T->SyntaxModified = true;
      T->Parent = Span.get();
      Span->Children.push_back(std::move(C));
      P->Children.push_back(std::move(Span));
      if (!Tail.isEmpty()) P->Children.push_back(CreateTextNode(Tail, P));
    }
    P->SyntaxModified = true;
  }
  AFormattedStartNode = Slices.front().Node;
  AFormattedEndNode = Slices.back().Node;
  AFormattedEndOffset = int(AFormattedEndNode->Text.size());
  ADoc.AssignNodeIds(ADoc.Root());
  ADoc.MarkModified();
  return true;
}
