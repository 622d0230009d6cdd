// libFuzzer harness of the editor's formats and links: the bytes up to the first NUL are parsed
// as a document, each following group of four bytes is one step (inline formats and their
// query, character styles with hostile CSS values, paragraph alignment, spacing, layout, the
// stepwise line-height and indent changes, paragraph styles and their query, links set, checked,
// read and removed, safe and unsafe addresses) over text ranges the bytes pick, offsets at every
// unit and one outside. After every step the tree must be whole (parent links, ids known to the
// index, new ids unique); a False result must have left the HTML, the tree and the revision as
// they were, a True one must have moved the revision and handed back attached nodes. Nothing
// may raise.
#include "html/dom/FvHtml.Dom.h"
#include "html/dom/FvHtml.EditorInline.h"
#include "html/dom/FvHtml.EditorLinks.h"
#include "html/dom/FvHtml.EditorParagraphs.h"
#include "html/dom/tests/fuzz/HtmlEdit.FuzzCheck.h"

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <limits>

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
const float kNumbers[] = {1, 0.5f, 4, 1.25f, 0, -3, 40000, kNaN, kInf, 0.0004f, 12, 32767, 32768, -32768};
const QStringView kCss[] = {u"",         u"serif",          u"23px",       u"#0000ff",
                            u"red;x:y",  u"expression(1)",  u"url(javascript:alert(1))", u"\"a;b\"",
                            u"1e9px",    u"rgb(1,2,3) !important"};
const QStringView kHrefs[] = {u"https://example.org/a?b=1&c=2", u" mailto:x@y.z ", u"javascript:alert(1)",
                              u"rel/p\u00E4th#f",              u"",                u"java\tscript:x",
                              u"data:text/html,<b>",           u"#top"};

float Number(uint8_t AX)
{
  return kNumbers[AX % std::size(kNumbers)];
}

// Every node handed back by a True step is attached and known to the index.
bool Attached(THtmlDomDocument& ADoc, std::initializer_list<THtmlNode*> ANodes)
{
  for (THtmlNode* N : ANodes)
    if (!N || !ADoc.IsAttachedNode(N) || ADoc.FindNodeById(N->NodeId) != N) return false;
  return true;
}

// One step over the range S..E; true when the step reports that it changed nothing.
bool FormatStep(THtmlDomDocument& ADoc, uint64_t S, int SO, uint64_t E, int EO, uint8_t AB, uint8_t AC)
{
  THtmlNode *A = nullptr, *B = nullptr;
  int AO = 0, BO = 0;
  switch (AB % 10) {
  case 0: {
    if (!ApplyInlineFormatById(ADoc, S, SO, E, EO, THtmlEditorInlineFormat(AC % 4), AC & 4, AC & 8, A, AO, B, BO))
      return true;
    FuzzCheck(Attached(ADoc, {A, B}));
    return false;
  }
  case 1: {
    THtmlEditorCharacterStyle Style;
    for (int F = 0; F < 4; ++F)
      if (AC & (1 << F)) {
        Style.DefinedFormats.Include(THtmlEditorInlineFormat(F));
        if (AB & 16) Style.EnabledFormats.Include(THtmlEditorInlineFormat(F));
      }
    const QString Value = kCss[(AC >> 4) % std::size(kCss)].toString();
    Style.FontFamilyDefined = AB & 32;
    Style.FontFamilyCss = Value;
    Style.FontSizeDefined = AB & 64;
    Style.FontSizeCss = Value;
    Style.FontColorDefined = AB & 128;
    Style.FontColorCss = Value;
    Style.BackgroundColorDefined = (AB & 96) == 96;
    Style.BackgroundColorCss = Value;
    if (!ApplyCharacterStyleById(ADoc, S, SO, E, EO, Style, A, AO, B, BO)) return true;
    FuzzCheck(Attached(ADoc, {A, B}));
    return false;
  }
  case 2: {
    bool Any = false, All = false;
    (void)QueryInlineFormatById(ADoc, S, SO, E, EO, THtmlEditorInlineFormat(AC % 4), Any, All);
    THtmlEditorParagraphStyle Style = hepsNormal;
    (void)QueryParagraphStyleById(ADoc, S, SO, E, EO, Style);
    QString Href, Title;
    bool Explicit = false;
    (void)QueryLinkById(ADoc, S, SO, E, EO, Href, Title, Explicit);
    (void)CanSetLinkById(ADoc, S, SO, E, EO);
    return true;  // queries change nothing
  }
  case 3: return !ApplyParagraphAlignmentById(ADoc, S, SO, E, EO, THtmlEditorParagraphAlignment(AC % 4));
  case 4: return !ApplyParagraphSpacingById(ADoc, S, SO, E, EO, Number(AC), Number(AC >> 2), Number(AC >> 4));
  case 5:
    return !ApplyParagraphLayoutById(ADoc, S, SO, E, EO, Number(AC), Number(AB >> 4), Number(AC >> 3),
                                     Number(AC >> 5), Number(AB >> 2), Number(AC * 7u));
  case 6:
    return AC & 1 ? !AdjustParagraphLineHeightById(ADoc, S, SO, E, EO, Number(AC >> 1) - 1)
                  : !AdjustParagraphIndentById(ADoc, S, SO, E, EO, int(AC) * 40 - 5000);
  case 7: return !ApplyParagraphStyleById(ADoc, S, SO, E, EO, THtmlEditorParagraphStyle(AC % 10));
  case 8: {
    const QString Title = AC & 64 ? QStringLiteral("T \"x\"") : QString();
    if (!SetLinkById(ADoc, S, SO, E, EO, kHrefs[AC % std::size(kHrefs)].toString(), Title, AC & 128, A, AO, B, BO))
      return true;
    FuzzCheck(Attached(ADoc, {A, B}));
    return false;
  }
  default: {
    if (!RemoveLinkById(ADoc, S, SO, E, EO, A, AO, B, BO)) return true;
    FuzzCheck(Attached(ADoc, {A, B}));
    return false;
  }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
  if (Size > (1u << 16)) return 0;
  const uint8_t* Nul = static_cast<const uint8_t*>(std::memchr(Data, 0, Size));
  const size_t HtmlSize = Nul ? size_t(Nul - Data) : Size;
  const auto Doc = THtmlDomDocument::Parse(QString::fromUtf8(reinterpret_cast<const char*>(Data), qsizetype(HtmlSize)));
  const uint64_t FirstNewId = Doc->NextNodeId();
  size_t At = Nul ? HtmlSize + 1 : Size;
  for (int Step = 0; Step < 64 && At + 4 <= Size; ++Step, At += 4) {
    const uint8_t A = Data[At], B = Data[At + 1], C = Data[At + 2], D = Data[At + 3];
    const std::vector<THtmlNode*> Nodes = FuzzAllNodes(Doc->Root());
    std::vector<THtmlNode*> Texts;
    for (THtmlNode* N : Nodes)
      if (N->Kind == hnText) Texts.push_back(N);
    // Mostly text positions; now and then any node, as a caller with a stale id might give.
    const std::vector<THtmlNode*>& From = Texts.empty() || C & 128 ? Nodes : Texts;
    THtmlNode* S = From[A % From.size()];
    THtmlNode* E = D & 1 ? S : From[(A + (D >> 1)) % From.size()];
    const int SO = FuzzOffset(S, D), EO = D & 2 ? SO : FuzzOffset(E, D * 7u);
    const TFuzzSnapshot Before(*Doc);
    const bool Unchanged = FormatStep(*Doc, S->NodeId, SO, E->NodeId, EO, B, C);
    if (Unchanged) FuzzCheck(Before.Unchanged(*Doc));
    else FuzzCheck(Doc->Revision() > Before.Revision);
    FuzzCheckTree(*Doc, FirstNewId);
  }
  (void)THtmlDomDocument::Parse(Doc->ToHtml());
  return 0;
}
