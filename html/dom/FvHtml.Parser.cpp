// Tree construction of the HTML standard (scripting off), over THtmlTokenizer.

#include "html/dom/FvHtml.Parser.h"

#include "html/dom/FvHtml.TagNames.h"
#include "html/dom/FvHtml.Tokenizer.h"

#include <QHash>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <iterator>

namespace {

// UTF-16 literals as views with their length known at compile time (a plain u"…"_v becomes a
// view through a run-time length count at every comparison).
constexpr QStringView operator""_v(const char16_t* AText, size_t ALength) { return QStringView(AText, qsizetype(ALength)); }

// The tag-start table of the parse running on this thread, and where the last look-up ended
// (the parser asks in source order, so most look-ups step a little forward from there).
thread_local const std::vector<qsizetype>* tTagStarts = nullptr;
// An index into the table that equals the number of entries at or before the position last asked
// for.
thread_local size_t tTagCursor = 0;

// SourceNodeId inline for the tree builder: nearly every node starts at or just after the tag
// start the last look-up ended on, answered here; the rest go the full way.
[[gnu::always_inline]] inline uint64_t SourceIdNear(qsizetype APosition, THtmlNodeKind AKind)
{
  const std::vector<qsizetype>* S = tTagStarts;
  const size_t N = tTagCursor;
  // The first test makes sure the position is not behind the cursor. With starts 1, 4 and 9 and
  // the cursor at 1, position 3 lies before entry 1 and gives the count 1; position 5 lies between
  // 4 and 9, gives 2 and moves the cursor up by one. Anything further ahead or behind goes to
  // SourceNodeId.
  if (APosition > 0 && S && N < S->size() && (N == 0 || (*S)[N - 1] <= APosition)) {
    if ((*S)[N] > APosition) return HtmlNodeIdAfter(N, AKind);
    if (N + 1 == S->size() || (*S)[N + 1] > APosition) {
      tTagCursor = N + 1;
      return HtmlNodeIdAfter(N + 1, AKind);
    }
  }
  return SourceNodeId(APosition, AKind);
}

using TNames = std::initializer_list<QStringView>;

// Tag names are short: comparing length and first unit inline rules out nearly every entry
// without a library call. Always inline: against a literal the length test is one compare.
[[gnu::always_inline]] inline bool SameName(QStringView A, QStringView B)
{
  const qsizetype N = A.size();
  if (N != B.size()) return false;
  if (N == 0) return true;
  const char16_t* P = A.utf16();
  const char16_t* Q = B.utf16();
  if (P[0] != Q[0]) return false;
  // An exact match of units, so letter case counts.
  return std::memcmp(P, Q, size_t(N) * sizeof(char16_t)) == 0;
}

// Compares text entry by entry, without the tag table; used here for attribute names.
bool InNames(QStringView AName, TNames ASet)
{
  for (QStringView S : ASet)
    if (SameName(S, AName)) return true;
  return false;
}

using TTags = HtmlTags::TSet;

// Interned names find their id from where their text lies: a set test is a bit test.
[[gnu::always_inline]] inline bool In(QStringView AName, const TTags& ASet) { return ASet.Has(HtmlTags::Id(AName)); }

bool AsciiCaseEqual(QStringView A, QStringView B)
{
  return HtmlSameText(A, B);
}

// The HTML elements the standard calls special. They stop the search of AnyOtherEndTag and the one
// a new li, dd or dt makes (address, div and p excepted there). The first of them open inside a
// formatting element becomes the furthest block of the adoption agency.
constexpr TTags kSpecial = {
    u"address"_v, u"applet"_v, u"area"_v, u"article"_v, u"aside"_v, u"base"_v, u"basefont"_v, u"bgsound"_v,
    u"blockquote"_v, u"body"_v, u"br"_v, u"button"_v, u"caption"_v, u"center"_v, u"col"_v, u"colgroup"_v, u"dd"_v,
    u"details"_v, u"dir"_v, u"div"_v, u"dl"_v, u"dt"_v, u"embed"_v, u"fieldset"_v, u"figcaption"_v, u"figure"_v,
    u"footer"_v, u"form"_v, u"frame"_v, u"frameset"_v, u"h1"_v, u"h2"_v, u"h3"_v, u"h4"_v, u"h5"_v, u"h6"_v, u"head"_v,
    u"header"_v, u"hgroup"_v, u"hr"_v, u"html"_v, u"iframe"_v, u"img"_v, u"input"_v, u"keygen"_v, u"li"_v, u"link"_v,
    u"listing"_v, u"main"_v, u"marquee"_v, u"menu"_v, u"meta"_v, u"nav"_v, u"noembed"_v, u"noframes"_v,
    u"noscript"_v, u"object"_v, u"ol"_v, u"p"_v, u"param"_v, u"plaintext"_v, u"pre"_v, u"script"_v, u"search"_v,
    u"section"_v, u"select"_v, u"source"_v, u"style"_v, u"summary"_v, u"table"_v, u"tbody"_v, u"td"_v,
    u"template"_v, u"textarea"_v, u"tfoot"_v, u"th"_v, u"thead"_v, u"title"_v, u"tr"_v, u"track"_v, u"ul"_v,
    u"wbr"_v, u"xmp"_v};

// Elements that may be closed without an end tag of their own, for instance a p still open when
// the div around it ends.
constexpr TTags kImpliedEnd = {u"dd"_v, u"dt"_v, u"li"_v, u"optgroup"_v, u"option"_v, u"p"_v, u"rb"_v, u"rp"_v, u"rt"_v, u"rtc"_v};
// The wider set for the end of a template: table parts left open inside it are closed as well.
constexpr TTags kImpliedEndThorough = {u"caption"_v, u"colgroup"_v, u"dd"_v, u"dt"_v, u"li"_v, u"optgroup"_v,
                                       u"option"_v, u"p"_v, u"rb"_v, u"rp"_v, u"rt"_v, u"rtc"_v, u"tbody"_v,
                                       u"td"_v, u"tfoot"_v, u"th"_v, u"thead"_v, u"tr"_v};
// A heading's end tag closes whichever heading is open, so "<h1>x</h3>" ends the h1.
constexpr TTags kHeadings = {u"h1"_v, u"h2"_v, u"h3"_v, u"h4"_v, u"h5"_v, u"h6"_v};
// End tags with these names go through AdoptionAgency first, which can repair wrong nesting;
// InBodyEnd falls back to AnyOtherEndTag when it answers false.
constexpr TTags kFormatting = {u"a"_v, u"b"_v, u"big"_v, u"code"_v, u"em"_v, u"font"_v, u"i"_v, u"nobr"_v,
                               u"s"_v, u"small"_v, u"strike"_v, u"strong"_v, u"tt"_v, u"u"_v};

// Element names that SVG writes in mixed case. The map made from them turns "clippath" into
// "clipPath".
const QStringView kSvgTagNames[] = {
    u"altGlyph"_v, u"altGlyphDef"_v, u"altGlyphItem"_v, u"animateColor"_v, u"animateMotion"_v,
    u"animateTransform"_v, u"clipPath"_v, u"feBlend"_v, u"feColorMatrix"_v, u"feComponentTransfer"_v,
    u"feComposite"_v, u"feConvolveMatrix"_v, u"feDiffuseLighting"_v, u"feDisplacementMap"_v,
    u"feDistantLight"_v, u"feDropShadow"_v, u"feFlood"_v, u"feFuncA"_v, u"feFuncB"_v, u"feFuncG"_v,
    u"feFuncR"_v, u"feGaussianBlur"_v, u"feImage"_v, u"feMerge"_v, u"feMergeNode"_v, u"feMorphology"_v,
    u"feOffset"_v, u"fePointLight"_v, u"feSpecularLighting"_v, u"feSpotLight"_v, u"feTile"_v,
    u"feTurbulence"_v, u"foreignObject"_v, u"glyphRef"_v, u"linearGradient"_v, u"radialGradient"_v,
    u"textPath"_v};

// The same for attribute names: "viewbox" becomes "viewBox".
const QStringView kSvgAttrNames[] = {
    u"attributeName"_v, u"attributeType"_v, u"baseFrequency"_v, u"baseProfile"_v, u"calcMode"_v,
    u"clipPathUnits"_v, u"diffuseConstant"_v, u"edgeMode"_v, u"filterUnits"_v, u"glyphRef"_v,
    u"gradientTransform"_v, u"gradientUnits"_v, u"kernelMatrix"_v, u"kernelUnitLength"_v, u"keyPoints"_v,
    u"keySplines"_v, u"keyTimes"_v, u"lengthAdjust"_v, u"limitingConeAngle"_v, u"markerHeight"_v,
    u"markerUnits"_v, u"markerWidth"_v, u"maskContentUnits"_v, u"maskUnits"_v, u"numOctaves"_v,
    u"pathLength"_v, u"patternContentUnits"_v, u"patternTransform"_v, u"patternUnits"_v, u"pointsAtX"_v,
    u"pointsAtY"_v, u"pointsAtZ"_v, u"preserveAlpha"_v, u"preserveAspectRatio"_v, u"primitiveUnits"_v,
    u"refX"_v, u"refY"_v, u"repeatCount"_v, u"repeatDur"_v, u"requiredExtensions"_v, u"requiredFeatures"_v,
    u"specularConstant"_v, u"specularExponent"_v, u"spreadMethod"_v, u"startOffset"_v, u"stdDeviation"_v,
    u"stitchTiles"_v, u"surfaceScale"_v, u"systemLanguage"_v, u"tableValues"_v, u"targetX"_v, u"targetY"_v,
    u"textLength"_v, u"viewBox"_v, u"viewTarget"_v, u"xChannelSelector"_v, u"yChannelSelector"_v,
    u"zoomAndPan"_v};

// Keys are the lower-case names, values the names as SVG writes them. The map is allocated and
// kept until the process ends, because the callers hold it through static references.
const QHash<QString, QString>& CaseMap(const QStringView* ANames, size_t ACount)
{
  auto* Map = new QHash<QString, QString>;
  for (size_t I = 0; I < ACount; ++I) {
    const QString N = ANames[I].toString();
    Map->insert(N.toLower(), N);
  }
  return *Map;
}

const QHash<QString, QString>& SvgTagMap()
{
  // Built on the first call; C++ runs the initialisation of a local static once, and other threads
  // that arrive meanwhile wait for it.
  static const QHash<QString, QString>& M = CaseMap(kSvgTagNames, std::size(kSvgTagNames));
  return M;
}

const QHash<QString, QString>& SvgAttrMap()
{
  static const QHash<QString, QString>& M = CaseMap(kSvgAttrNames, std::size(kSvgAttrNames));
  return M;
}

// Attributes that live in the XLink, XML and XMLNS namespaces on foreign elements.
bool IsForeignAttribute(QStringView AName)
{
  return InNames(AName, {u"xlink:actuate"_v, u"xlink:arcrole"_v, u"xlink:href"_v, u"xlink:role"_v, u"xlink:show"_v,
                         u"xlink:title"_v, u"xlink:type"_v, u"xml:lang"_v, u"xml:space"_v, u"xmlns"_v, u"xmlns:xlink"_v});
}

// Matched as prefixes, so an id that ends in "//en" or another language still matches.
const char* const kQuirkyPrefixes[] = {
    "+//silmaril//dtd html pro v0r11 19970101//",
    "-//as//dtd html 3.0 aswedit + extensions//",
    "-//advasoft ltd//dtd html 3.0 aswedit + extensions//",
    "-//ietf//dtd html 2.0 level 1//",
    "-//ietf//dtd html 2.0 level 2//",
    "-//ietf//dtd html 2.0 strict level 1//",
    "-//ietf//dtd html 2.0 strict level 2//",
    "-//ietf//dtd html 2.0 strict//",
    "-//ietf//dtd html 2.0//",
    "-//ietf//dtd html 2.1e//",
    "-//ietf//dtd html 3.0//",
    "-//ietf//dtd html 3.2 final//",
    "-//ietf//dtd html 3.2//",
    "-//ietf//dtd html 3//",
    "-//ietf//dtd html level 0//",
    "-//ietf//dtd html level 1//",
    "-//ietf//dtd html level 2//",
    "-//ietf//dtd html level 3//",
    "-//ietf//dtd html strict level 0//",
    "-//ietf//dtd html strict level 1//",
    "-//ietf//dtd html strict level 2//",
    "-//ietf//dtd html strict level 3//",
    "-//ietf//dtd html strict//",
    "-//ietf//dtd html//",
    "-//metrius//dtd metrius presentational//",
    "-//microsoft//dtd internet explorer 2.0 html strict//",
    "-//microsoft//dtd internet explorer 2.0 html//",
    "-//microsoft//dtd internet explorer 2.0 tables//",
    "-//microsoft//dtd internet explorer 3.0 html strict//",
    "-//microsoft//dtd internet explorer 3.0 html//",
    "-//microsoft//dtd internet explorer 3.0 tables//",
    "-//netscape comm. corp.//dtd html//",
    "-//netscape comm. corp.//dtd strict html//",
    "-//o'reilly and associates//dtd html 2.0//",
    "-//o'reilly and associates//dtd html extended 1.0//",
    "-//o'reilly and associates//dtd html extended relaxed 1.0//",
    "-//sq//dtd html 2.0 hotmetal + extensions//",
    "-//softquad software//dtd hotmetal pro 6.0::19990601::extensions to html 4.0//",
    "-//softquad//dtd hotmetal pro 4.0::19971010::extensions to html 4.0//",
    "-//spyglass//dtd html 2.0 extended//",
    "-//sun microsystems corp.//dtd hotjava html//",
    "-//sun microsystems corp.//dtd hotjava strict html//",
    "-//w3c//dtd html 3 1995-03-24//",
    "-//w3c//dtd html 3.2 draft//",
    "-//w3c//dtd html 3.2 final//",
    "-//w3c//dtd html 3.2//",
    "-//w3c//dtd html 3.2s draft//",
    "-//w3c//dtd html 4.0 frameset//",
    "-//w3c//dtd html 4.0 transitional//",
    "-//w3c//dtd html experimental 19960712//",
    "-//w3c//dtd html experimental 970421//",
    "-//w3c//dtd w3 html//",
    "-//w3o//dtd w3 html 3.0//",
    "-//webtechs//dtd mozilla html 2.0//",
    "-//webtechs//dtd mozilla html//"};

bool StartsCi(const QString& AText, const char* APrefix)
{
  return AText.startsWith(QLatin1String(APrefix), Qt::CaseInsensitive);
}

// The order of the tests matters: those for full quirks come first, and limited quirks is left for
// ids that pass them. An HTML 4.01 transitional or frameset id gives quirks without a system id
// and limited quirks with one. "<!DOCTYPE html>" has neither id and gives no quirks.
THtmlQuirksMode DoctypeQuirks(const THtmlToken& T)
{
  const QString Pub = T.PublicId.toLower();
  const QString Sys = T.SystemId.toLower();
  // A flagged doctype or a name other than "html" decides at once, whatever the ids say.
  if (T.ForceQuirks || !SameName(T.Name, u"html"_v)) return hqQuirks;
  if (T.HasPublicId) {
    if (Pub == u"-//w3o//dtd w3 html strict 3.0//en//"_v || Pub == u"-/w3c/dtd html 4.0 transitional/en"_v || Pub == u"html"_v)
      return hqQuirks;
    for (const char* P : kQuirkyPrefixes)
      if (StartsCi(Pub, P)) return hqQuirks;
    if (!T.HasSystemId && (StartsCi(Pub, "-//w3c//dtd html 4.01 frameset//") || StartsCi(Pub, "-//w3c//dtd html 4.01 transitional//")))
      return hqQuirks;
  }
  if (T.HasSystemId && Sys == u"http://www.ibm.com/data/dtd/v11/ibmxhtml1-transitional.dtd"_v) return hqQuirks;
  if (T.HasPublicId) {
    if (StartsCi(Pub, "-//w3c//dtd xhtml 1.0 frameset//") || StartsCi(Pub, "-//w3c//dtd xhtml 1.0 transitional//"))
      return hqLimitedQuirks;
    if (T.HasSystemId && (StartsCi(Pub, "-//w3c//dtd html 4.01 frameset//") || StartsCi(Pub, "-//w3c//dtd html 4.01 transitional//")))
      return hqLimitedQuirks;
  }
  return hqNoQuirks;
}

// Whether the text holds data-htmlviewer-inherit="1" (name in any case). The value part has
// no case, so one pass finds its rare places and only those compare the name.
bool HasInheritFlag(QStringView AText)
{
  constexpr QStringView kName = u"data-htmlviewer-inherit"_v;
  const char16_t* P = AText.utf16();
  const qsizetype N = AText.size();
  for (qsizetype I = AText.indexOf(u'1', kName.size() + 2); I >= 0 && I + 1 < N; I = AText.indexOf(u'1', I + 1)) {
    if (P[I - 1] != u'"' || P[I - 2] != u'=' || P[I + 1] != u'"') continue;
    if (HtmlSameText(AText.mid(I - 2 - kName.size(), kName.size()), kName)) return true;
  }
  return false;
}

// The insertion modes of the standard. FMode holds the one in force; imText and imInTableText are
// passing modes that return to FOriginalMode.
enum TMode : uint8_t {
  imInitial, imBeforeHtml, imBeforeHead, imInHead, imInHeadNoscript, imAfterHead, imInBody, imText,
  imInTable, imInTableText, imInCaption, imInColumnGroup, imInTableBody, imInRow, imInCell,
  imInTemplate, imAfterBody, imInFrameset, imAfterFrameset,
  imAfterAfterBody, imAfterAfterFrameset
};

// The element's attributes and start tag are read from the element itself: the parse changes
// neither once made (only html and body gain attributes), and keeps every node it made alive.
struct TFormatEntry {
  THtmlNode* Node = nullptr;  // null for a marker
  QString Name;
};



// Builds the tree under FRoot from the tokens that the tokenizer hands to Token. Dispatch chooses
// between the HTML rules of the mode in FMode and the rules for SVG and MathML. A handler that
// changes the mode without using up the token passes it to Dispatch again. FOpen (the open
// elements) and FFormatting (formatting to be reopened) carry the state between tokens. An object
// serves one parse, through ParseDocument or ParseFragment.
class THtmlTreeBuilder {
public:
  // The callback captures this, so the builder must not move while the tokenizer is in use.
  // ASource is held by reference and has to outlive the builder.
  THtmlTreeBuilder(const QString& ASource, bool ATrackSource)
      : FSrc(ASource), FTrack(ATrackSource),
        FTokenizer(ASource, [this](THtmlToken& T) { Token(T); })
  {
    FRoot = std::make_unique<THtmlNode>(hnDocument);
    FTokenizer.ShareSlicesOf(ASource);
    FTokenizer.SetSliceAttributeValues(ATrackSource);
  }

  // To be called once, as the root is moved out. Finish comes before that because it still edits
  // nodes under the root.
  std::unique_ptr<THtmlNode> ParseDocument()
  {
    FTokenizer.Run();
    Finish();
    return std::move(FRoot);
  }
  // Whether a node other than the root may have been made without a source id.
  bool MadeUnnumbered() const { return FMadeUnnumbered || FHasSelectedContent; }
  // Whether a token in table context went the foster-parenting way.
  bool Fostered() const { return FFostered; }

  std::unique_ptr<THtmlNode> ParseFragment(const QString& AContext);

private:
  // --- tokens -------------------------------------------------------------------------------
  void Token(THtmlToken& T);
  void Dispatch(THtmlToken& T);
  [[gnu::noinline]] void DispatchForeign(THtmlToken& T, const THtmlNode* A);
  void Process(TMode M, THtmlToken& T);
  void ForeignContent(THtmlToken& T);

  void Initial(THtmlToken& T);
  void BeforeHtml(THtmlToken& T);
  void BeforeHead(THtmlToken& T);
  void InHead(THtmlToken& T);
  void InHeadNoscript(THtmlToken& T);
  void AfterHead(THtmlToken& T);
  void InBody(THtmlToken& T);
  void InBodyStart(THtmlToken& T);
  void InBodyEnd(THtmlToken& T);
  void TextMode(THtmlToken& T);
  void InTable(THtmlToken& T);
  void InTableText(THtmlToken& T);
  void InCaption(THtmlToken& T);
  void InColumnGroup(THtmlToken& T);
  void InTableBody(THtmlToken& T);
  void InRow(THtmlToken& T);
  void InCell(THtmlToken& T);
  void InTemplate(THtmlToken& T);
  void AfterBody(THtmlToken& T);
  void InFrameset(THtmlToken& T);
  void AfterFrameset(THtmlToken& T);
  void AfterAfterBody(THtmlToken& T);
  void AfterAfterFrameset(THtmlToken& T);

  // --- tree ---------------------------------------------------------------------------------
  struct TPlace {
    THtmlNode* Parent = nullptr;
    // Null means append to Parent; otherwise the new node goes just before this child.
    THtmlNode* Before = nullptr;
  };
  TPlace AppropriatePlace(THtmlNode* ATarget = nullptr);
  // Takes the token's attributes: the tokenizer starts each tag's list afresh.
  std::unique_ptr<THtmlNode> CreateElement(THtmlToken& T, THtmlNamespace ANs);
  std::unique_ptr<THtmlNode> CloneElement(const TFormatEntry& E);
  THtmlNode* InsertElement(THtmlToken& T, THtmlNamespace ANs = hnsHtml);
  THtmlNode* InsertNode(std::unique_ptr<THtmlNode> N);
  void PushOpen(THtmlNode* N);
  void PopForDepth();
  // Keeps the number of open HTML elements of each name in step with FOpen. A change to FOpen has
  // to go through PushOpen, InsertOpen or EraseOpen, which call this; otherwise scope tests give
  // wrong answers. SVG and MathML elements are not counted.
  void Count(const THtmlNode* N, int ADelta)
  {
    if (N->Namespace != hnsHtml) return;
    if (const uint8_t Id = HtmlTags::Id(N->TagName)) {
      FOpenById[Id] += ADelta;
      return;
    }
    for (size_t I = 0; I < FOpenCount.size(); ++I) {
      if (!SameName(FOpenCount[I].Name, N->TagName)) continue;
      FOpenCount[I].Count += ADelta;
      // Names no longer open go, so the list never holds more names than open elements.
      if (FOpenCount[I].Count <= 0) {
        // The last entry fills the gap, since the order of this list has no meaning.
        FOpenCount[I] = std::move(FOpenCount.back());
        FOpenCount.pop_back();
      }
      return;
    }
    if (ADelta > 0) FOpenCount.push_back(TOpenName{N->TagName, ADelta});
  }
  // A quick test ahead of a walk over the stack: false means no HTML element of that name is open.
  bool AnyOpen(QStringView AName) const
  {
    if (const uint8_t Id = HtmlTags::Id(AName)) return FOpenById[Id] > 0;
    for (const TOpenName& E : FOpenCount)
      if (SameName(E.Name, AName)) return true;
    return false;
  }
  // The count goes down first, while FOpen[I] still points at the element.
  void EraseOpen(size_t I)
  {
    Count(FOpen[I], -1);
    FOpen.erase(FOpen.begin() + qsizetype(I));
  }
  // For the adoption agency, which puts elements into the middle of the stack; elsewhere they go
  // on top through PushOpen.
  void InsertOpen(size_t I, THtmlNode* N)
  {
    Count(N, 1);
    FOpen.insert(FOpen.begin() + qsizetype(I), N);
  }
  THtmlNode* InsertImplied(QStringView AName);
  void InsertCharacters(const THtmlToken& T);
  void InsertText(const QString& AData, qsizetype AStart, qsizetype AEnd);
  void InsertComment(const THtmlToken& T, THtmlNode* AParent = nullptr);
  void GenericText(THtmlToken& T, THtmlTokenizerState AState);

  THtmlNode* Current() const { return FOpen.empty() ? nullptr : FOpen.back(); }
  // In a fragment parse the bottom of the stack is a made-up html element. While nothing else is
  // open, the context element answers in its place, so that an SVG context puts its first child
  // under the foreign rules.
  THtmlNode* AdjustedCurrent() const
  {
    if (FContext && FOpen.size() == 1) return FContext.get();
    return Current();
  }
  bool CurrentIs(QStringView AName) const { THtmlNode* C = Current(); return C && C->IsElement(AName); }
  bool CurrentIsIn(const TTags& ASet) const { THtmlNode* C = Current(); return C && C->Namespace == hnsHtml && In(C->TagName, ASet); }
  void Pop();
  // AEnd, when given, is the end tag to record on the element that is closed.
  void PopUntil(QStringView AName, const THtmlToken* AEnd = nullptr);
  void PopUntilOneOf(const TTags& ASet, const THtmlToken* AEnd = nullptr);
  void RemoveFromOpen(THtmlNode* N);
  int IndexInOpen(const THtmlNode* N) const;
  bool HasInOpen(QStringView AName) const;
  bool TemplateOpen() const { return HasInOpen(u"template"_v); }

  // The kinds of scope differ in what ends the search. scListItem adds ol and ul to the default
  // boundaries and scButton adds button, while scTable stops at html, table and template.
  enum TScope { scDefault, scListItem, scButton, scTable };
  bool InScope(QStringView AName, TScope AScope = scDefault) const { return InScopeId(HtmlTags::Id(AName), AName, AScope); }
  // AId is AName's id (0 for a name outside the tag table).
  bool InScopeId(uint8_t AId, QStringView AName, TScope AScope) const;
  // The question before most block start tags, its id known at compile time.
  bool PInButtonScope() const { return InScopeId(kTagP, u"p"_v, scButton); }
  static constexpr uint8_t kTagP = HtmlTags::IdOfName(u"p");
  bool InScopeAny(const TTags& ANames, TScope AScope = scDefault) const;
  bool InScopeNode(const THtmlNode* N) const;
  static bool IsScopeBoundary(const THtmlNode* N, TScope AScope);
  static bool IsSpecial(const THtmlNode* N);
  static bool IsMathMlTextIntegrationPoint(const THtmlNode* N);
  static bool IsHtmlIntegrationPoint(const THtmlNode* N);

  void GenerateImpliedEndTags(QStringView AExcept = {});
  void GenerateImpliedEndTagsThoroughly();
  void ClosePElement(const THtmlToken* AEnd = nullptr);
  void ClearToTableContext(const TTags& ASet);
  void CloseCell();
  void ResetInsertionMode();

  void PushFormatting(THtmlNode* N, const THtmlToken& T);
  // A marker fences off the entries before it. Reconstruction and the adoption agency do not look
  // past it, so a b opened outside a table cell is not reopened inside the cell.
  // ClearFormattingToMarker takes it away when the cell, caption, template or object ends.
  void PushMarker()
  {
    TrimFormatting();
    FFormatting.push_back(TFormatEntry{});
  }
  // No more entries (markers included) than open elements can be: past that, the oldest goes.
  void TrimFormatting()
  {
    if (FFormatting.size() >= size_t(kHtmlMaxOpenElements)) FFormatting.erase(FFormatting.begin());
  }
  void ClearFormattingToMarker();
  int IndexInFormatting(const THtmlNode* N) const;
  void ReconstructFormatting();
  bool AdoptionAgency(THtmlToken& T);
  void AnyOtherEndTag(THtmlToken& T);

  void AdjustForeignAttributes(THtmlToken& T, THtmlNamespace ANs);
  void SetCloseToken(THtmlNode* N, const THtmlToken* T);
  void Finish();
  // Takes N out of the tree, or out of the nodes the adoption agency holds unattached.
  std::unique_ptr<THtmlNode> Detach(THtmlNode* N)
  {
    // Ownership passes to the caller. A node without a parent is looked for among the detached
    // ones; the result is null when it is not there either.
    if (N->Parent) return N->Parent->RemoveChild(N);
    for (auto It = FDetached.begin(); It != FDetached.end(); ++It)
      if (It->get() == N) {
        std::unique_ptr<THtmlNode> R = std::move(*It);
        FDetached.erase(It);
        return R;
      }
    return nullptr;
  }

  // Source tokens view the source (no copy); nothing grows them in place, which would copy the
  // source up to them along.
  QString SourceSlice(qsizetype AStart, qsizetype AEnd) { return FTokenizer.Slice(AStart, AEnd); }

  const QString& FSrc;
  // True keeps the source tokens and source texts on the nodes. False builds the lean tree, whose
  // text stays as written, with its character references not decoded.
  bool FTrack;
  THtmlTokenizer FTokenizer;
  std::unique_ptr<THtmlNode> FRoot;
  std::unique_ptr<THtmlNode> FContext;  // fragment case: the context element (outside the tree)

  TMode FMode = imInitial;
  // Where imText and imInTableText return to. One slot is enough, as neither of the two starts the
  // other.
  TMode FOriginalMode = imInitial;
  // Gains an entry with a template start tag and loses it with the template's end. The last entry
  // is the mode ResetInsertionMode takes for the innermost template.
  std::vector<TMode> FTemplateModes;
  // Grows at the back, with the html element at index 0. The pointers own nothing: a node listed
  // here must be held by the tree or by FDetached.
  std::vector<THtmlNode*> FOpen;
  // How many HTML elements of each name are open: scope checks for names not open end at once.
  struct TOpenName {
    QString Name;
    int Count = 0;
  };
  // Names of the tag table counted by id, other names in the list.
  std::vector<TOpenName> FOpenCount;
  // Indexed by tag id; slot 0, the answer for names outside the table, stays unused.
  int FOpenById[HtmlTags::kCount] = {};
  // Oldest first. The node of an entry may be closed already, in which case ReconstructFormatting
  // reopens it as a copy.
  std::vector<TFormatEntry> FFormatting;
  // Stays set after the head is closed: AfterHead opens it again for late head tags,
  // ResetInsertionMode tests it, and a lean parse uses it to leave out text of the head.
  THtmlNode* FHead = nullptr;
  // The form opened outside templates and not yet ended by its end tag. While it is set, a further
  // form start tag outside a template is ignored, so forms do not nest.
  THtmlNode* FForm = nullptr;
  // Whether a frameset tag may still replace the body. Visible text, tables, images, controls and
  // the like turn it off, and nothing turns it on again.
  bool FFramesetOk = true;
  // On while InBody handles content that has no place in a table; AppropriatePlace reads it and
  // chooses a place outside the table.
  bool FFosterParenting = false;
  bool FFostered = false;
  // The viewer's own nested fragments: nothing leaves table structure. Asked only when
  // foster parenting comes up (a search through the whole source): -1 until then.
  int FInherit = -1;
  bool Inherit()
  {
    if (FInherit < 0) FInherit = HasInheritFlag(FSrc);
    return FInherit != 0;
  }
  // Set by pre, listing and textarea, where a line feed right after the start tag is not content.
  // It lasts for one token.
  bool FSkipNextLf = false;
  // The line feed dropped after <pre> came from a character reference: the text made from the
  // rest of that token is not a stretch of the source.
  bool FSkippedLfWasReference = false;
  // Set once the end of the file has been dealt with; Token ignores what follows.
  bool FStopped = false;
  // Tells Finish to fill in such elements. The nodes copied into them get no source id, hence the
  // test in MadeUnnumbered.
  bool FHasSelectedContent = false;
  bool FMadeUnnumbered = false;  // an element or template content made without a source id
  THtmlQuirksMode FQuirks = hqNoQuirks;
  // Text met in table context waits here until the run ends, because its place depends on the run
  // as a whole.
  std::vector<THtmlToken> FPendingTableText;
  // The text node most recently written to and where its source ended (most text goes to it
  // again); text nodes whose text is not one stretch of the source.
  THtmlNode* FLastTextNode = nullptr;
  qsizetype FLastTextEnd = -1;
  std::vector<THtmlNode*> FBrokenTexts;
  // Nodes out of the tree that the parse still refers to (a body a frameset replaced).
  std::vector<std::unique_ptr<THtmlNode>> FDetached;
};

// --- tree helpers ---------------------------------------------------------------------------

bool THtmlTreeBuilder::IsSpecial(const THtmlNode* N)
{
  if (N->Namespace == hnsHtml) return In(N->TagName, kSpecial);
  if (N->Namespace == hnsMathMl) return In(N->TagName, {u"mi"_v, u"mo"_v, u"mn"_v, u"ms"_v, u"mtext"_v, u"annotation-xml"_v});
  // Here the element is taken to be SVG. Names are compared as stored, so "foreignObject" needs
  // its capital.
  return In(N->TagName, {u"foreignObject"_v, u"desc"_v, u"title"_v});
}

// Inside these elements text and nearly all start tags follow the HTML rules; DispatchForeign
// keeps mglyph and malignmark foreign.
bool THtmlTreeBuilder::IsMathMlTextIntegrationPoint(const THtmlNode* N)
{
  return N->Namespace == hnsMathMl && In(N->TagName, {u"mi"_v, u"mo"_v, u"mn"_v, u"ms"_v, u"mtext"_v});
}

// Elements of SVG and MathML that hold HTML content. An annotation-xml counts when its encoding
// attribute names HTML or XHTML, in any letter case.
bool THtmlTreeBuilder::IsHtmlIntegrationPoint(const THtmlNode* N)
{
  if (N->Namespace == hnsMathMl && SameName(N->TagName, u"annotation-xml"_v)) {
    const THtmlAttribute* A = N->FindAttribute(u"encoding"_v);
    return A && (AsciiCaseEqual(A->Value, u"text/html"_v) || AsciiCaseEqual(A->Value, u"application/xhtml+xml"_v));
  }
  return N->Namespace == hnsSvg && In(N->TagName, {u"foreignObject"_v, u"desc"_v, u"title"_v});
}

bool THtmlTreeBuilder::IsScopeBoundary(const THtmlNode* N, TScope AScope)
{
  if (N->Namespace == hnsHtml) {
    if (AScope == scTable) return In(N->TagName, {u"html"_v, u"table"_v, u"template"_v});
    // A select is among the boundaries: "</div>" inside a select does not reach a div outside it
    // and is ignored.
    if (In(N->TagName, {u"applet"_v, u"caption"_v, u"html"_v, u"table"_v, u"td"_v, u"th"_v, u"marquee"_v, u"object"_v, u"select"_v, u"template"_v}))
      return true;
    if (AScope == scListItem && In(N->TagName, {u"ol"_v, u"ul"_v})) return true;
    if (AScope == scButton && SameName(N->TagName, u"button"_v)) return true;
    return false;
  }
  // Table scope looks through foreign elements, while the other scopes stop at the ones below.
  if (AScope == scTable) return false;
  if (N->Namespace == hnsMathMl) return In(N->TagName, {u"mi"_v, u"mo"_v, u"mn"_v, u"ms"_v, u"mtext"_v, u"annotation-xml"_v});
  return In(N->TagName, {u"foreignObject"_v, u"desc"_v, u"title"_v});
}

bool THtmlTreeBuilder::InScopeId(uint8_t Id, QStringView AName, TScope AScope) const
{
  // A name of the table matches by id; no other text can have that id.
  if (Id ? FOpenById[Id] <= 0 : !AnyOpen(AName)) return false;
  // From the innermost element outwards. The name is tested before the boundary, so that a table
  // is found in its own table scope even though a table also ends the search.
  for (size_t I = FOpen.size(); I-- > 0;) {
    const THtmlNode* N = FOpen[I];
    if (N->Namespace == hnsHtml && (Id ? HtmlTags::Id(N->TagName) == Id : SameName(N->TagName, AName))) return true;
    if (IsScopeBoundary(N, AScope)) return false;
  }
  return false;
}

// For rules where one of several names will do, such as td or th when a cell is to be closed.
bool THtmlTreeBuilder::InScopeAny(const TTags& ANames, TScope AScope) const
{
  for (size_t I = FOpen.size(); I-- > 0;) {
    const THtmlNode* N = FOpen[I];
    if (N->Namespace == hnsHtml && In(N->TagName, ANames)) return true;
    if (IsScopeBoundary(N, AScope)) return false;
  }
  return false;
}

// Asks for this very node; another element of the same name does not count.
bool THtmlTreeBuilder::InScopeNode(const THtmlNode* Target) const
{
  for (size_t I = FOpen.size(); I-- > 0;) {
    const THtmlNode* N = FOpen[I];
    if (N == Target) return true;
    if (IsScopeBoundary(N, scDefault)) return false;
  }
  return false;
}

// Searches from the top of the stack; -1 when the node is not open.
int THtmlTreeBuilder::IndexInOpen(const THtmlNode* N) const
{
  for (size_t I = FOpen.size(); I-- > 0;)
    if (FOpen[I] == N) return int(I);
  return -1;
}

// Unlike InScope, no boundary ends the search: an open template is found however many tables lie
// above it.
bool THtmlTreeBuilder::HasInOpen(QStringView AName) const
{
  if (!AnyOpen(AName)) return false;
  for (size_t I = FOpen.size(); I-- > 0;)
    if (FOpen[I]->IsElement(AName)) return true;
  return false;
}

// Does nothing on an empty stack.
void THtmlTreeBuilder::Pop()
{
  if (!FOpen.empty()) EraseOpen(FOpen.size() - 1);
}

// Keeps the end tag as written, on a tracking parse. The test of the type matters because
// InCaption may pass a caption start tag that closes an open caption. The first end tag recorded
// on a node stays.
void THtmlTreeBuilder::SetCloseToken(THtmlNode* N, const THtmlToken* T)
{
  if (FTrack && T && T->Type == htEndTag && N->SourceCloseToken.isEmpty()) N->SourceCloseToken = SourceSlice(T->Start, T->End);
}

// Pops up to and including the nearest element of that name. Without one the whole stack would go,
// so callers make sure first that one is open.
void THtmlTreeBuilder::PopUntil(QStringView AName, const THtmlToken* AEnd)
{
  while (!FOpen.empty()) {
    THtmlNode* N = FOpen.back();
    Pop();
    if (N->IsElement(AName)) {
      SetCloseToken(N, AEnd);
      return;
    }
  }
}

// As PopUntil, for whichever of the names comes first. A foreign element with such a name is
// popped without ending the search.
void THtmlTreeBuilder::PopUntilOneOf(const TTags& ASet, const THtmlToken* AEnd)
{
  while (!FOpen.empty()) {
    THtmlNode* N = FOpen.back();
    Pop();
    if (N->Namespace == hnsHtml && In(N->TagName, ASet)) {
      SetCloseToken(N, AEnd);
      return;
    }
  }
}

// Takes out one element and leaves those above it open; a node that is not open is ignored.
void THtmlTreeBuilder::RemoveFromOpen(THtmlNode* N)
{
  const int I = IndexInOpen(N);
  if (I >= 0) EraseOpen(size_t(I));
}

// Stops at the first element outside the set or named AExcept. For "</li>" this closes a p left
// open in the item but keeps the li for the caller, who records the end tag on it.
void THtmlTreeBuilder::GenerateImpliedEndTags(QStringView AExcept)
{
  while (CurrentIsIn(kImpliedEnd) && Current()->TagName != AExcept) Pop();
}

void THtmlTreeBuilder::GenerateImpliedEndTagsThoroughly()
{
  while (CurrentIsIn(kImpliedEndThorough)) Pop();
}

// A p has to be open, or PopUntil would empty the stack. Callers test PInButtonScope before this,
// and InBodyEnd inserts a p when there is none.
void THtmlTreeBuilder::ClosePElement(const THtmlToken* AEnd)
{
  GenerateImpliedEndTags(u"p"_v);
  PopUntil(u"p"_v, AEnd);
}

// Closes what lies inside the table part wanted. The size test keeps the root open even when no
// name matches.
void THtmlTreeBuilder::ClearToTableContext(const TTags& ASet)
{
  while (!CurrentIsIn(ASet) && FOpen.size() > 1) Pop();
}

// Ends a cell for a tag that cannot stand in one. Callers have checked that a td or th is in table
// scope. The formatting opened in the cell is dropped back to the marker InRow pushed, and the
// mode becomes that of the row.
void THtmlTreeBuilder::CloseCell()
{
  GenerateImpliedEndTags();
  PopUntilOneOf({u"td"_v, u"th"_v});
  ClearFormattingToMarker();
  FMode = imInRow;
}

// Finds where the next node goes. Normally that is the end of the target, the current element
// unless one is given. With foster parenting on and a table part as the target, the node goes in
// front of the table: in "<table>x" the x ends up before it.
THtmlTreeBuilder::TPlace THtmlTreeBuilder::AppropriatePlace(THtmlNode* ATarget)
{
  THtmlNode* Target = ATarget ? ATarget : Current();
  TPlace P{Target, nullptr};
  if (FFosterParenting && Target->Namespace == hnsHtml &&
      In(Target->TagName, {u"table"_v, u"tbody"_v, u"tfoot"_v, u"thead"_v, u"tr"_v}) && !Inherit()) {
    // The innermost template and the innermost table are compared by stack position. A template
    // opened inside the table wins, as its content is separate from that table. With no table at
    // all, as in some fragments, the root takes the node.
    int LastTemplate = -1, LastTable = -1;
    for (size_t I = FOpen.size(); I-- > 0;) {
      if (LastTemplate < 0 && FOpen[I]->IsElement(u"template"_v)) LastTemplate = int(I);
      if (LastTable < 0 && FOpen[I]->IsElement(u"table"_v)) LastTable = int(I);
    }
    if (LastTemplate >= 0 && (LastTable < 0 || LastTemplate > LastTable)) {
      P = {FOpen[size_t(LastTemplate)], nullptr};
    } else if (LastTable < 0) {
      P = {FOpen[0], nullptr};
    } else if (FOpen[size_t(LastTable)]->Parent) {
      // The table's parent in the tree is used, which need not be the element below it on the
      // stack. The other branch is for a table that has been taken out of the tree.
      P = {FOpen[size_t(LastTable)]->Parent, FOpen[size_t(LastTable)]};
    } else {
      P = {FOpen[size_t(LastTable) - 1], nullptr};
    }
  }
  // Content of a template goes into its separate content document. Tested last, since the steps
  // above may also have picked a template.
  if (P.Parent->IsElement(u"template"_v) && P.Parent->TemplateContent) P = {P.Parent->TemplateContent.get(), nullptr};
  return P;
}

// Makes the element without inserting it or opening it. The token's attributes are moved out, so a
// token that has been through here should not be relied on for them afterwards.
std::unique_ptr<THtmlNode> THtmlTreeBuilder::CreateElement(THtmlToken& T, THtmlNamespace ANs)
{
  auto N = std::make_unique<THtmlNode>(hnElement);
  N->Namespace = ANs;
  HtmlAssign(N->TagName, T.Name);
  // The token keeps its buffer for the next tag and the node gets one list of the exact size,
  // not one per growth step; a hostile tag's huge buffer is let go with it.
  if (!T.Attributes.empty())
    N->Attributes.assign(std::make_move_iterator(T.Attributes.begin()), std::make_move_iterator(T.Attributes.end()));
  if (T.Attributes.capacity() > 64) std::vector<THtmlAttribute>().swap(T.Attributes);
  T.Attributes.clear();
  // Made-up tags carry Start -1 and get neither an id nor a source token. One is added because
  // Start counts from 0 while the tag-start table holds positions counted from 1.
  if (T.Start >= 0 && T.Type == htStartTag) {
    N->NodeId = SourceIdNear(T.Start + 1, hnElement);
    if (FTrack) N->SourceOpenToken = SourceSlice(T.Start, T.End);
  }
  if (N->NodeId == 0) FMadeUnnumbered = true;
  if (ANs == hnsHtml && SameName(T.Name, u"template"_v)) {
    // The content document gets no source id, so the flag is set even when the template itself has
    // one.
    N->TemplateContent = std::make_unique<THtmlNode>(hnDocument);
    FMadeUnnumbered = true;
  }
  if (ANs == hnsHtml && SameName(T.Name, u"selectedcontent"_v)) FHasSelectedContent = true;
  return N;
}

// The entry's element may be closed already, but it must still exist, as its attributes and start
// tag are read here.
std::unique_ptr<THtmlNode> THtmlTreeBuilder::CloneElement(const TFormatEntry& E)
{
  // A copy keeps id 0 like every element the parser makes up, but writes the start tag it
  // copies, so a serialised tree parses back to the same tree.
  auto N = std::make_unique<THtmlNode>(hnElement);
  N->TagName = E.Name;
  N->Attributes = E.Node->Attributes;
  N->SourceOpenToken = E.Node->SourceOpenToken;
  FMadeUnnumbered = true;
  return N;
}

// The tree takes ownership; the pointer returned serves the stack of open elements.
THtmlNode* THtmlTreeBuilder::InsertNode(std::unique_ptr<THtmlNode> N)
{
  const TPlace P = AppropriatePlace();
  return P.Parent->InsertChild(std::move(N), P.Before);
}

void THtmlTreeBuilder::PopForDepth()
{
  // The element closed for the depth bound is not reopened by reconstruction either, so
  // hostile nesting cannot multiply elements.
  const int F = IndexInFormatting(Current());
  if (F >= 0) FFormatting.erase(FFormatting.begin() + F);
  Pop();
}

void THtmlTreeBuilder::PushOpen(THtmlNode* N)
{
  Count(N, 1);
  FOpen.push_back(N);
}

THtmlNode* THtmlTreeBuilder::InsertElement(THtmlToken& T, THtmlNamespace ANs)
{
  // The depth bound: a start tag past it takes the place of the deepest open element, as if
  // that one had been closed first.
  if (int(FOpen.size()) >= kHtmlMaxOpenElements) PopForDepth();
  // Inserted before it is pushed, while its parent is still the current element.
  THtmlNode* N = InsertNode(CreateElement(T, ANs));
  PushOpen(N);
  return N;
}

// For tags the source leaves out, such as the tbody around a tr. Start -1 leaves the element
// without source id and source token.
THtmlNode* THtmlTreeBuilder::InsertImplied(QStringView AName)
{
  THtmlToken T;
  T.Type = htStartTag;
  const uint8_t Id = HtmlTags::Id(AName);
  T.Name = Id ? HtmlTags::Name(Id) : AName.toString();
  T.Start = -1;
  return InsertElement(T);
}

void THtmlTreeBuilder::InsertCharacters(const THtmlToken& T)
{
  InsertText(T.Data, T.Start, T.End);
}

// Appends to a text node that stands right before the insertion place, or makes a new one, so that
// neighbouring runs form one node. AData is the decoded text; AStart and AEnd bound the stretch of
// the source it came from. Text that would fall directly into the document is dropped.
void THtmlTreeBuilder::InsertText(const QString& AData, qsizetype AStart, qsizetype AEnd)
{
  const TPlace P = AppropriatePlace();
  if (P.Parent->Kind == hnDocument && P.Parent == FRoot.get()) return;
  THtmlNode* Prev = nullptr;
  // With foster parenting the neighbour is the child before the table, not the last child of the
  // parent.
  if (P.Before) {
    const int I = P.Parent->IndexOfChild(P.Before);
    if (I > 0) Prev = P.Parent->Children[size_t(I) - 1].get();
  } else if (!P.Parent->Children.empty()) {
    Prev = P.Parent->Children.back().get();
  }
  if (Prev && (Prev->Kind == hnText || Prev->Kind == hnRawText)) {
    // A lean tree keeps the text as written and no source text.
    if (!FTrack) {
      Prev->Text.append(QStringView(FSrc).mid(AStart, AEnd - AStart));
      FLastTextNode = Prev;
      FLastTextEnd = AEnd;
      return;
    }
    Prev->Text.append(AData);
    // Text joins an older node only through foster parenting: that node is then taken as not
    // one stretch of the source.
    if (Prev != FLastTextNode || FLastTextEnd != AStart || FSkippedLfWasReference) FBrokenTexts.push_back(Prev);
    FLastTextNode = Prev;
    FLastTextEnd = AEnd;
    // An own string first: growing a view of the source would copy all the source before it.
    if (Prev->SourceText.data_ptr().d == FSrc.data_ptr().d) Prev->SourceText = QString(Prev->SourceText.constData(), Prev->SourceText.size());
    Prev->SourceText.append(QStringView(FSrc).mid(AStart, AEnd - AStart));
    return;
  }
  // A style or script in the HTML namespace gives raw text; the same name inside SVG gives a
  // normal text node.
  const bool Raw = P.Parent->Kind == hnElement && P.Parent->Namespace == hnsHtml &&
                   In(P.Parent->TagName, {u"script"_v, u"style"_v});
  // A lean tree drops the content of script, style and head: such text is not made at all.
  if (!FTrack && (Raw || (FHead && (P.Parent == FHead || P.Parent->Parent == FHead)))) return;
  auto N = std::make_unique<THtmlNode>(Raw ? hnRawText : hnText);
  // The id of a text is formed from the number of tag starts before it together with the node
  // kind.
  N->NodeId = SourceIdNear(AStart + 1, N->Kind);
  const QStringView Source = QStringView(FSrc).mid(AStart, AEnd - AStart);
  if (!FTrack) {
    N->Text = FTokenizer.Shared(Source);
  } else {
    // A run as written comes as a slice of the source: the node gets a string of its own, as
    // its text may grow.
    if (AData.size() > THtmlShortStrings::kMaxLength && AData.data_ptr().d == FSrc.data_ptr().d) N->Text = QString(AData.constData(), AData.size());
    else N->Text = FTokenizer.Shared(AData);
    // Text as written (no references, no carriage returns) shares its string with the source text.
    if ((AData.constData() == Source.data() && AData.size() == Source.size()) || Source == QStringView(AData))
      HtmlAssign(N->SourceText, N->Text);
    else N->SourceText = SourceSlice(AStart, AEnd);
  }
  // The line feed dropped was written as a reference and is still part of the stretch, which
  // therefore holds more than the text. Finish clears the source text of such nodes.
  if (FTrack && FSkippedLfWasReference) FBrokenTexts.push_back(N.get());
  // Taken before the move below empties N.
  FLastTextNode = N.get();
  FLastTextEnd = AEnd;
  P.Parent->InsertChild(std::move(N), P.Before);
}

// A given AParent fixes the place: the document for comments outside the html element, and the
// html element for those after the body. Without it the comment goes where an element would go.
void THtmlTreeBuilder::InsertComment(const THtmlToken& T, THtmlNode* AParent)
{
  auto N = std::make_unique<THtmlNode>(hnComment);
  N->Text = T.Data;
  N->NodeId = SourceIdNear(T.Start + 1, hnComment);
  if (FTrack) N->SourceText = SourceSlice(T.Start, T.End);
  if (AParent) {
    AParent->AppendChild(std::move(N));
    return;
  }
  const TPlace P = AppropriatePlace();
  P.Parent->InsertChild(std::move(N), P.Before);
}

// For elements whose content is text up to their end tag. The tokenizer's state is switched while
// it is still at the end of the start tag, so that "<b>" inside a title is not read as a tag.
// TextMode then takes the tokens and returns to the mode saved here.
void THtmlTreeBuilder::GenericText(THtmlToken& T, THtmlTokenizerState AState)
{
  InsertElement(T);
  FTokenizer.SetState(AState);
  FOriginalMode = FMode;
  FMode = imText;
}

// --- active formatting elements -------------------------------------------------------------

int THtmlTreeBuilder::IndexInFormatting(const THtmlNode* N) const
{
  // Newest entry first; -1 when the node is not listed.
  for (size_t I = FFormatting.size(); I-- > 0;)
    if (FFormatting[I].Node == N) return int(I);
  return -1;
}

void THtmlTreeBuilder::PushFormatting(THtmlNode* N, const THtmlToken& T)
{
  // At most three equal entries after the last marker: the earliest one goes.
  int Equal = 0, Earliest = -1;
  // Runs from the newest entry back to the last marker, so Earliest ends up as the oldest equal
  // one. Attributes are compared by name and value, whatever their order. With "<b><b><b><b>" the
  // fourth finds three equal entries and the first of them goes.
  for (size_t I = FFormatting.size(); I-- > 0;) {
    const TFormatEntry& E = FFormatting[I];
    if (!E.Node) break;
    if (E.Name != T.Name || E.Node->Namespace != N->Namespace || E.Node->Attributes.size() != N->Attributes.size()) continue;
    bool Same = true;
    for (const THtmlAttribute& A : N->Attributes) {
      const THtmlAttributeList& EA = E.Node->Attributes;
      auto It = std::find_if(EA.begin(), EA.end(), [&](const THtmlAttribute& B) { return B.Name == A.Name; });
      if (It == EA.end() || It->Value != A.Value) { Same = false; break; }
    }
    if (Same) { ++Equal; Earliest = int(I); }
  }
  if (Equal >= 3) FFormatting.erase(FFormatting.begin() + Earliest);
  // No more formatting entries than open elements can be: the oldest goes first.
  TrimFormatting();
  FFormatting.push_back(TFormatEntry{N, T.Name});
}

// Removes entries up to and including the last marker; without a marker the list ends up empty.
void THtmlTreeBuilder::ClearFormattingToMarker()
{
  while (!FFormatting.empty()) {
    const bool Marker = FFormatting.back().Node == nullptr;
    FFormatting.pop_back();
    if (Marker) return;
  }
}

// Reopens formatting that was closed along with a block. In "<p><b>x</p><p>y" the b closes with
// the first p but stays listed, so a copy of it is opened in the second p before y is inserted.
// There is nothing to do when the newest entry is a marker or still open.
void THtmlTreeBuilder::ReconstructFormatting()
{
  if (FFormatting.empty()) return;
  const TFormatEntry& Last = FFormatting.back();
  if (!Last.Node || IndexInOpen(Last.Node) >= 0) return;
  size_t I = FFormatting.size() - 1;
  // Steps back over closed entries to a marker or an open element. The loop after it runs forward,
  // so outer elements are reopened before inner ones.
  while (I > 0) {
    const TFormatEntry& E = FFormatting[I - 1];
    if (!E.Node || IndexInOpen(E.Node) >= 0) break;
    --I;
  }
  for (; I < FFormatting.size(); ++I) {
    if (int(FOpen.size()) >= kHtmlMaxOpenElements) PopForDepth();
    THtmlNode* N = InsertNode(CloneElement(FFormatting[I]));
    PushOpen(N);
    // The entry now stands for the copy, so that an end tag finds the element that is open.
    FFormatting[I].Node = N;
  }
}

// Repairs formatting elements whose end tag crosses a block. "<b>1<p>2</b>3</p>" becomes
// "<b>1</b><p><b>2</b>3</p>": the p moves out of the b, and a copy of the b wraps what the p
// already holds. The answer false means that no entry has this name and the caller must treat the
// tag like other end tags.
bool THtmlTreeBuilder::AdoptionAgency(THtmlToken& T)
{
  const QString& Subject = T.Name;
  // The current element has the right name but is no longer listed, for instance because a limit
  // removed its entry. It is closed and nothing else is needed.
  if (Current()->IsElement(Subject) && IndexInFormatting(Current()) < 0) {
    SetCloseToken(Current(), &T);
    Pop();
    return true;
  }
  // A round moves one block out of one formatting element. The limit of eight is the standard's
  // and bounds the work on deep wrong nesting.
  for (int Outer = 0; Outer < 8; ++Outer) {
    int FeIndex = -1;
    for (size_t I = FFormatting.size(); I-- > 0;) {
      // An entry before the last marker is out of reach: "</b>" in a table cell leaves a b opened
      // outside the table alone.
      if (!FFormatting[I].Node) break;
      if (FFormatting[I].Name == Subject) { FeIndex = int(I); break; }
    }
    if (FeIndex < 0) return false;  // act as for any other end tag
    THtmlNode* Fe = FFormatting[size_t(FeIndex)].Node;
    const int FeOpen = IndexInOpen(Fe);
    // Listed but closed already, so there is just the entry to remove.
    if (FeOpen < 0) {
      FFormatting.erase(FFormatting.begin() + FeIndex);
      return true;
    }
    // Open, but behind a scope boundary: the tag is ignored and the element stays both open and
    // listed.
    if (!InScopeNode(Fe)) return true;
    // The furthest block is the outermost special element inside the formatting element. The
    // search runs from the formatting element towards the top of the stack and stops at the first
    // one.
    THtmlNode* FurthestBlock = nullptr;
    int FbOpen = -1;
    for (size_t I = size_t(FeOpen) + 1; I < FOpen.size(); ++I)
      if (IsSpecial(FOpen[I])) { FurthestBlock = FOpen[I]; FbOpen = int(I); break; }
    // No block was crossed, as in "<b><i>x</b>": everything from the b upwards is closed. The i
    // keeps its entry and is reopened before the next text.
    if (!FurthestBlock) {
      while (FOpen.size() > size_t(FeOpen)) Pop();
      SetCloseToken(Fe, &T);
      FFormatting.erase(FFormatting.begin() + FeIndex);
      return true;
    }
    // The element just outside the formatting element, into which the block will move. The index
    // is not negative because the html element lies at the bottom of the stack.
    THtmlNode* CommonAncestor = FOpen[size_t(FeOpen) - 1];
    // Where the new entry will go in the formatting list; it is adjusted whenever an entry before
    // it is removed.
    int Bookmark = FeIndex;
    THtmlNode* Node = FurthestBlock;
    THtmlNode* LastNode = FurthestBlock;
    int NodeOpen = FbOpen;
    // Goes down the stack from the block to the formatting element. A listed element on the way is
    // replaced by a copy that takes the previous node as its child; an unlisted one just leaves
    // the stack. Removing or replacing the slot at NodeOpen does not disturb the slots below it,
    // so the index stays right.
    for (int Inner = 1;; ++Inner) {
      --NodeOpen;
      Node = FOpen[size_t(NodeOpen)];
      if (Node == Fe) break;
      int NodeFmt = IndexInFormatting(Node);
      // From the fourth step on, entries are dropped instead of copied, which limits the number of
      // copies in a round.
      if (Inner > 3 && NodeFmt >= 0) {
        FFormatting.erase(FFormatting.begin() + NodeFmt);
        if (NodeFmt < Bookmark) --Bookmark;
        NodeFmt = -1;
      }
      if (NodeFmt < 0) {
        EraseOpen(size_t(NodeOpen));
        continue;
      }
      std::unique_ptr<THtmlNode> Clone = CloneElement(FFormatting[size_t(NodeFmt)]);
      THtmlNode* ClonePtr = Clone.get();
      // The clone takes the node's place in the tree only through LastNode's move below; it
      // is appended where the node was: into the node's parent is not required by the
      // standard (the clone is created unattached and gets attached in the next step).
      FFormatting[size_t(NodeFmt)].Node = ClonePtr;
      EraseOpen(size_t(NodeOpen));
      InsertOpen(size_t(NodeOpen), ClonePtr);
      // After the first copy the new entry belongs right behind that copy's entry.
      if (LastNode == FurthestBlock) Bookmark = NodeFmt + 1;
      // A copy needs an owner until it is attached. Detach finds it here in the next step or at
      // the move that follows the loop.
      FDetached.push_back(std::move(Clone));
      ClonePtr->AppendChild(Detach(LastNode));
      Node = ClonePtr;
      LastNode = ClonePtr;
    }
    {
      // The place is worked out by AppropriatePlace, so a common ancestor that is a table part
      // still sends the content out of the table when foster parenting is on.
      std::unique_ptr<THtmlNode> Moved = Detach(LastNode);
      const TPlace P = AppropriatePlace(CommonAncestor);
      P.Parent->InsertChild(std::move(Moved), P.Before);
    }
    // This copy takes over what the block holds and becomes its only child, so that the content
    // read so far keeps its formatting while later content can do without it.
    std::unique_ptr<THtmlNode> NewElement = CloneElement(FFormatting[size_t(FeIndex)]);
    THtmlNode* NewPtr = NewElement.get();
    // Moving the child list does not change the children's Parent pointers, so they are set here.
    for (auto& C : FurthestBlock->Children) C->Parent = NewPtr;
    NewElement->Children = std::move(FurthestBlock->Children);
    FurthestBlock->Children.clear();
    FurthestBlock->AppendChild(std::move(NewElement));
    FFormatting.erase(FFormatting.begin() + FeIndex);
    // Removing the old entry shifts later positions down: a bookmark of 3 with the old entry at 1
    // becomes 2.
    if (Bookmark > FeIndex) --Bookmark;
    Bookmark = std::clamp(Bookmark, 0, int(FFormatting.size()));
    TFormatEntry Entry = TFormatEntry{NewPtr, Subject};
    FFormatting.insert(FFormatting.begin() + Bookmark, std::move(Entry));
    RemoveFromOpen(Fe);
    // Looked up again, since the removals above have shifted the stack.
    const int FbNow = IndexInOpen(FurthestBlock);
    // The copy is open directly inside the block. The next round finds its entry, meets no further
    // block in it and closes it, which is how the text after the end tag loses the formatting.
    InsertOpen(size_t(FbNow) + 1, NewPtr);
  }
  return true;
}

// Closes the nearest open element of that name and everything inside it. A special element met
// first ends the search and the tag is ignored: "</span>" inside a div does not close a span
// around that div.
void THtmlTreeBuilder::AnyOtherEndTag(THtmlToken& T)
{
  for (size_t I = FOpen.size(); I-- > 0;) {
    THtmlNode* N = FOpen[I];
    if (N->IsElement(T.Name)) {
      GenerateImpliedEndTags(T.Name);
      while (FOpen.size() > I) Pop();
      SetCloseToken(N, &T);
      return;
    }
    if (IsSpecial(N)) return;
  }
}

// Works out the mode from the open elements, innermost first, after a table, select of table parts
// or template has been closed, and at the start of a fragment. In a fragment the bottom entry is
// judged as the context element.
void THtmlTreeBuilder::ResetInsertionMode()
{
  for (size_t I = FOpen.size(); I-- > 0;) {
    bool Last = I == 0;
    const THtmlNode* N = FOpen[I];
    if (Last && FContext) N = FContext.get();
    if (N->Namespace != hnsHtml) {
      if (Last) { FMode = imInBody; return; }
      continue;
    }
    const QString& Name = N->TagName;
    // A td or th that is merely the fragment's context is no open cell. It passes the tests below
    // and ends as in-body at the test of Last; a head as context does the same.
    if ((SameName(Name, u"td"_v) || SameName(Name, u"th"_v)) && !Last) { FMode = imInCell; return; }
    if (SameName(Name, u"tr"_v)) { FMode = imInRow; return; }
    if (SameName(Name, u"tbody"_v) || SameName(Name, u"thead"_v) || SameName(Name, u"tfoot"_v)) { FMode = imInTableBody; return; }
    if (SameName(Name, u"caption"_v)) { FMode = imInCaption; return; }
    if (SameName(Name, u"colgroup"_v)) { FMode = imInColumnGroup; return; }
    if (SameName(Name, u"table"_v)) { FMode = imInTable; return; }
    if (SameName(Name, u"template"_v)) { FMode = FTemplateModes.empty() ? imInBody : FTemplateModes.back(); return; }
    if (SameName(Name, u"head"_v) && !Last) { FMode = imInHead; return; }
    if (SameName(Name, u"body"_v)) { FMode = imInBody; return; }
    if (SameName(Name, u"frameset"_v)) { FMode = imInFrameset; return; }
    // Without a head the html element is still waiting for one.
    if (SameName(Name, u"html"_v)) { FMode = FHead ? imAfterHead : imBeforeHead; return; }
    if (Last) { FMode = imInBody; return; }
  }
  FMode = imInBody;
}

// Has to run before the element is created, as CreateElement moves the attributes out of the
// token.
void THtmlTreeBuilder::AdjustForeignAttributes(THtmlToken& T, THtmlNamespace ANs)
{
  for (THtmlAttribute& A : T.Attributes) {
    if (ANs == hnsMathMl && SameName(A.Name, u"definitionurl"_v)) A.Name = QStringLiteral("definitionURL");
    if (ANs == hnsSvg) {
      auto It = SvgAttrMap().constFind(A.Name);
      if (It != SvgAttrMap().constEnd()) A.Name = *It;
    }
  }
}

// --- dispatch -------------------------------------------------------------------------------

void THtmlTreeBuilder::Token(THtmlToken& T)
{
  if (FStopped) return;
  // The first token after the start tag clears the flag, whatever it is, so a line feed further on
  // is kept.
  if (FSkipNextLf) {
    FSkipNextLf = false;
    if (T.Type == htWhitespace && T.Data.startsWith(u'\n')) {
      T.Data.remove(0, 1);
      // Start moves past the line break as written, two units for CR LF and one otherwise, so that
      // the stretch of source still matches the text that is left.
      if (FSrc[T.Start] == u'\n' || FSrc[T.Start] == u'\r')
        T.Start += (FSrc[T.Start] == u'\r' && T.Start + 1 < FSrc.size() && FSrc[T.Start + 1] == u'\n') ? 2 : 1;
      else
        FSkippedLfWasReference = true;
      // Nothing is left, so no token goes on and no empty text node is made.
      if (T.Data.isEmpty()) {
        FSkippedLfWasReference = false;
        return;
      }
    }
  }
  Dispatch(T);
  FSkippedLfWasReference = false;
  const THtmlNode* A = AdjustedCurrent();
  // CDATA sections exist in foreign content alone. The tokenizer is told after the token has been
  // handled, because that may have opened or closed a foreign element.
  FTokenizer.SetAllowCData(A && A->Namespace != hnsHtml);
}

// Also the way back for a token that a handler has not used up: with the mode changed, it is
// looked at afresh.
void THtmlTreeBuilder::Dispatch(THtmlToken& T)
{
  // Nearly every token meets an HTML element: that case first, the rest out of line.
  const THtmlNode* A = AdjustedCurrent();
  if (!A || A->Namespace == hnsHtml || T.Type == htEof) {
    Process(FMode, T);
    return;
  }
  DispatchForeign(T, A);
}

// Picks out the tokens that follow the HTML rules although the current element is foreign: text
// and start tags at integration points, and an svg start tag directly in annotation-xml. What is
// left goes to ForeignContent.
void THtmlTreeBuilder::DispatchForeign(THtmlToken& T, const THtmlNode* A)
{
  const bool Chars = T.Type == htCharacters || T.Type == htWhitespace || T.Type == htNull;
  if (!A || A->Namespace == hnsHtml || T.Type == htEof ||
      (IsMathMlTextIntegrationPoint(A) && T.Type == htStartTag && !SameName(T.Name, u"mglyph"_v) && !SameName(T.Name, u"malignmark"_v)) ||
      (IsMathMlTextIntegrationPoint(A) && Chars) ||
      (A->Namespace == hnsMathMl && SameName(A->TagName, u"annotation-xml"_v) && T.Type == htStartTag && SameName(T.Name, u"svg"_v)) ||
      (IsHtmlIntegrationPoint(A) && (T.Type == htStartTag || Chars))) {
    Process(FMode, T);
    return;
  }
  ForeignContent(T);
}

void THtmlTreeBuilder::Process(TMode M, THtmlToken& T)
{
  switch (M) {
  case imInitial: Initial(T); break;
  case imBeforeHtml: BeforeHtml(T); break;
  case imBeforeHead: BeforeHead(T); break;
  case imInHead: InHead(T); break;
  case imInHeadNoscript: InHeadNoscript(T); break;
  case imAfterHead: AfterHead(T); break;
  case imInBody: InBody(T); break;
  case imText: TextMode(T); break;
  case imInTable: InTable(T); break;
  case imInTableText: InTableText(T); break;
  case imInCaption: InCaption(T); break;
  case imInColumnGroup: InColumnGroup(T); break;
  case imInTableBody: InTableBody(T); break;
  case imInRow: InRow(T); break;
  case imInCell: InCell(T); break;
  case imInTemplate: InTemplate(T); break;
  case imAfterBody: AfterBody(T); break;
  case imInFrameset: InFrameset(T); break;
  case imAfterFrameset: AfterFrameset(T); break;
  case imAfterAfterBody: AfterAfterBody(T); break;
  case imAfterAfterFrameset: AfterAfterFrameset(T); break;
  }
}

// The rules inside SVG and MathML. A start tag makes an element in the namespace of its
// surroundings, unless it is one of the HTML tags that end foreign content. An end tag is matched
// against the open foreign elements and goes to the HTML rules when an HTML element comes first.
void THtmlTreeBuilder::ForeignContent(THtmlToken& T)
{
  switch (T.Type) {
  case htNull: {
    // A copy is changed here: a null character becomes U+FFFD, unit for unit, where InBody drops
    // it.
    THtmlToken R = T;
    R.Data = QString(R.Data.size(), QChar(0xFFFD));
    InsertCharacters(R);
    return;
  }
  case htWhitespace: InsertCharacters(T); return;
  case htCharacters: InsertCharacters(T); FFramesetOk = false; return;
  case htComment: InsertComment(T); return;
  case htDoctype: return;
  default: break;
  }
  const bool Breakout =
      (T.Type == htStartTag &&
       (In(T.Name, {u"b"_v, u"big"_v, u"blockquote"_v, u"body"_v, u"br"_v, u"center"_v, u"code"_v, u"dd"_v, u"div"_v,
                    u"dl"_v, u"dt"_v, u"em"_v, u"embed"_v, u"h1"_v, u"h2"_v, u"h3"_v, u"h4"_v, u"h5"_v, u"h6"_v, u"head"_v,
                    u"hr"_v, u"i"_v, u"img"_v, u"li"_v, u"listing"_v, u"menu"_v, u"meta"_v, u"nobr"_v, u"ol"_v, u"p"_v,
                    u"pre"_v, u"ruby"_v, u"s"_v, u"small"_v, u"span"_v, u"strong"_v, u"strike"_v, u"sub"_v, u"sup"_v,
                    u"table"_v, u"tt"_v, u"u"_v, u"ul"_v, u"var"_v}) ||
        (SameName(T.Name, u"font"_v) && std::any_of(T.Attributes.begin(), T.Attributes.end(), [](const THtmlAttribute& A) {
           // SVG has a font element of its own, so this tag counts as HTML when it carries one of
           // the presentation attributes HTML gives it.
           return SameName(A.Name, u"color"_v) || SameName(A.Name, u"face"_v) || SameName(A.Name, u"size"_v);
         })))) ||
      (T.Type == htEndTag && (SameName(T.Name, u"br"_v) || SameName(T.Name, u"p"_v)));
  if (Breakout) {
    // Closes foreign elements up to an HTML element or an integration point, then handles the tag
    // as HTML. The size test keeps the root open.
    while (FOpen.size() > 1 && !(Current()->Namespace == hnsHtml || IsMathMlTextIntegrationPoint(Current()) ||
                                 IsHtmlIntegrationPoint(Current())))
      Pop();
    Process(FMode, T);
    return;
  }
  if (T.Type == htStartTag) {
    // Taken from the adjusted current element, so that in a fragment with an SVG context the
    // outermost elements become SVG as well.
    const THtmlNamespace Ns = AdjustedCurrent()->Namespace;
    if (Ns == hnsSvg) {
      auto It = SvgTagMap().constFind(T.Name);
      if (It != SvgTagMap().constEnd()) T.Name = *It;
    }
    AdjustForeignAttributes(T, Ns);
    InsertElement(T, Ns);
    // In foreign content "/>" really closes the element; for HTML elements it has no such effect.
    if (T.SelfClosing) Pop();
    return;
  }
  if (T.Type == htEndTag) {
    // Stored names can be in mixed case, so they are lowered before the comparison:
    // "foreignObject" matches "foreignobject". Reaching index 0 is the fragment case, where the
    // tag is ignored.
    size_t I = FOpen.size() - 1;
    THtmlNode* N = FOpen[I];
    while (true) {
      if (I == 0) return;
      if (N->TagName.toLower() == T.Name) {
        while (FOpen.size() > I) Pop();
        SetCloseToken(N, &T);
        return;
      }
      --I;
      N = FOpen[I];
      if (N->Namespace == hnsHtml) break;
    }
    Process(FMode, T);
  }
}

// --- insertion modes ------------------------------------------------------------------------

void THtmlTreeBuilder::Initial(THtmlToken& T)
{
  if (T.Type == htWhitespace) return;
  if (T.Type == htComment) { InsertComment(T, FRoot.get()); return; }
  if (T.Type == htDoctype) {
    auto N = std::make_unique<THtmlNode>(hnDoctype);
    N->Doctype = std::make_unique<THtmlDoctypeIds>(THtmlDoctypeIds{T.Name, T.PublicId, T.SystemId});
    N->HasPublicId = T.HasPublicId;
    N->HasSystemId = T.HasSystemId;
    // The doctype without its angle brackets: "<!DOCTYPE html>" is kept as "!DOCTYPE html". The
    // closing ">" is tested for because it can be missing at the end of the file.
    QStringView Inner = QStringView(FSrc).mid(T.Start + 1, T.End - T.Start - 1);
    if (Inner.endsWith(u'>')) Inner.chop(1);
    N->Text = Inner.trimmed().toString();
    N->NodeId = SourceIdNear(T.Start + 1, hnDoctype);
    if (N->NodeId == 0) FMadeUnnumbered = true;
    if (FTrack) N->SourceText = SourceSlice(T.Start, T.End);
    FRoot->AppendChild(std::move(N));
    FQuirks = DoctypeQuirks(T);
    FMode = imBeforeHtml;
    return;
  }
  // Anything else means the page has no doctype, which gives quirks mode; the token is then looked
  // at by the next mode.
  FQuirks = hqQuirks;
  FMode = imBeforeHtml;
  Dispatch(T);
}

void THtmlTreeBuilder::BeforeHtml(THtmlToken& T)
{
  if (T.Type == htDoctype || T.Type == htWhitespace) return;
  if (T.Type == htComment) { InsertComment(T, FRoot.get()); return; }
  if (T.Type == htStartTag && SameName(T.Name, u"html"_v)) {
    // Appended to the document directly. InsertElement works from the current element, and the
    // stack is still empty here.
    THtmlNode* N = FRoot->AppendChild(CreateElement(T, hnsHtml));
    PushOpen(N);
    FMode = imBeforeHead;
    return;
  }
  // Other end tags are ignored here; these four make the html element appear as other content
  // does.
  if (T.Type == htEndTag && !In(T.Name, {u"head"_v, u"body"_v, u"html"_v, u"br"_v})) return;
  // The html element the source leaves out. Start -1 marks it as made up, so it gets no source id.
  THtmlToken Implied;
  Implied.Type = htStartTag;
  Implied.Name = QStringLiteral("html");
  Implied.Start = -1;
  PushOpen(FRoot->AppendChild(CreateElement(Implied, hnsHtml)));
  FMode = imBeforeHead;
  Dispatch(T);
}

void THtmlTreeBuilder::BeforeHead(THtmlToken& T)
{
  if (T.Type == htWhitespace || T.Type == htDoctype) return;
  if (T.Type == htComment) { InsertComment(T); return; }
  // InBody merges the attributes of a repeated html tag into the element that exists.
  if (T.Type == htStartTag && SameName(T.Name, u"html"_v)) { InBody(T); return; }
  if (T.Type == htStartTag && SameName(T.Name, u"head"_v)) {
    FHead = InsertElement(T);
    FMode = imInHead;
    return;
  }
  if (T.Type == htEndTag && !In(T.Name, {u"head"_v, u"body"_v, u"html"_v, u"br"_v})) return;
  // Other content means the head tag was left out. A head is made all the same, and the token goes
  // on to InHead, which closes it again if the token does not belong there.
  FHead = InsertImplied(u"head"_v);
  FMode = imInHead;
  Dispatch(T);
}

// Other modes call this too, for metadata tags and template end tags. Such a token has to be
// settled by one of the cases that return, because the lines after the switch pop the current
// element in the belief that it is the head.
void THtmlTreeBuilder::InHead(THtmlToken& T)
{
  switch (T.Type) {
  case htWhitespace: InsertCharacters(T); return;
  case htComment: InsertComment(T); return;
  case htDoctype: return;
  case htStartTag:
    if (SameName(T.Name, u"html"_v)) { InBody(T); return; }
    if (In(T.Name, {u"base"_v, u"basefont"_v, u"bgsound"_v, u"link"_v, u"meta"_v})) {
      // These elements have no content: opened to get their place in the tree and closed at once.
      InsertElement(T);
      Pop();
      return;
    }
    if (SameName(T.Name, u"title"_v)) { GenericText(T, htsRcData); return; }
    // With scripting off the content of a noscript is parsed as markup, not taken as text.
    if (SameName(T.Name, u"noscript"_v)) { InsertElement(T); FMode = imInHeadNoscript; return; }
    if (SameName(T.Name, u"noframes"_v) || SameName(T.Name, u"style"_v)) { GenericText(T, htsRawText); return; }
    if (SameName(T.Name, u"script"_v)) { GenericText(T, htsScriptData); return; }
    if (SameName(T.Name, u"template"_v)) {
      InsertElement(T);
      PushMarker();
      FFramesetOk = false;
      FMode = imInTemplate;
      // The mode is stored as well as set, so that ResetInsertionMode can return to it after a
      // table or a nested template inside this one has ended.
      FTemplateModes.push_back(imInTemplate);
      return;
    }
    if (SameName(T.Name, u"head"_v)) return;
    break;
  case htEndTag:
    if (SameName(T.Name, u"head"_v)) {
      SetCloseToken(Current(), &T);
      Pop();
      FMode = imAfterHead;
      return;
    }
    if (SameName(T.Name, u"template"_v)) {
      if (!TemplateOpen()) return;
      // The order matters. What is open inside the template is closed first, then its formatting
      // and its mode entry go, and last of all the mode is worked out, since ResetInsertionMode
      // reads both the stack and FTemplateModes.
      GenerateImpliedEndTagsThoroughly();
      PopUntil(u"template"_v, &T);
      ClearFormattingToMarker();
      if (!FTemplateModes.empty()) FTemplateModes.pop_back();
      ResetInsertionMode();
      return;
    }
    if (!In(T.Name, {u"body"_v, u"html"_v, u"br"_v})) return;
    break;
  default: break;
  }
  // The token does not belong in a head, which ends as if its end tag stood here.
  Pop();
  FMode = imAfterHead;
  Dispatch(T);
}

// A noscript in the head may hold metadata. Other content closes it and is passed on to InHead,
// which in turn may close the head: a div in the noscript ends up in the body.
void THtmlTreeBuilder::InHeadNoscript(THtmlToken& T)
{
  if (T.Type == htDoctype) return;
  if (T.Type == htStartTag && SameName(T.Name, u"html"_v)) { InBody(T); return; }
  if (T.Type == htEndTag && SameName(T.Name, u"noscript"_v)) {
    SetCloseToken(Current(), &T);
    Pop();
    FMode = imInHead;
    return;
  }
  if (T.Type == htWhitespace || T.Type == htComment ||
      (T.Type == htStartTag && In(T.Name, {u"basefont"_v, u"bgsound"_v, u"link"_v, u"meta"_v, u"noframes"_v, u"style"_v}))) {
    InHead(T);
    return;
  }
  if (T.Type == htStartTag && (SameName(T.Name, u"head"_v) || SameName(T.Name, u"noscript"_v))) return;
  if (T.Type == htEndTag && !SameName(T.Name, u"br"_v)) return;
  Pop();
  FMode = imInHead;
  Dispatch(T);
}

void THtmlTreeBuilder::AfterHead(THtmlToken& T)
{
  switch (T.Type) {
  case htWhitespace: InsertCharacters(T); return;
  case htComment: InsertComment(T); return;
  case htDoctype: return;
  case htStartTag:
    if (SameName(T.Name, u"html"_v)) { InBody(T); return; }
    if (SameName(T.Name, u"body"_v)) {
      InsertElement(T);
      // A body tag in the source rules out a later frameset. The implied body made further down
      // leaves it possible.
      FFramesetOk = false;
      FMode = imInBody;
      return;
    }
    if (SameName(T.Name, u"frameset"_v)) {
      InsertElement(T);
      FMode = imInFrameset;
      return;
    }
    if (In(T.Name, {u"base"_v, u"basefont"_v, u"bgsound"_v, u"link"_v, u"meta"_v, u"noframes"_v, u"script"_v, u"style"_v,
                    u"template"_v, u"title"_v})) {
      if (!FHead) break;
      // A head tag that comes late, such as a title after the head's end tag, still goes into the
      // head, which is put back on the stack for this token. RemoveFromOpen takes it out again
      // rather than Pop, because the new title, script or template may now be open above it.
      PushOpen(FHead);
      InHead(T);
      RemoveFromOpen(FHead);
      return;
    }
    if (SameName(T.Name, u"head"_v)) return;
    break;
  case htEndTag:
    if (SameName(T.Name, u"template"_v)) { InHead(T); return; }
    if (!In(T.Name, {u"body"_v, u"html"_v, u"br"_v})) return;
    break;
  default: break;
  }
  // The body tag was left out. The element is made up so that the text or tag that follows has a
  // parent.
  InsertImplied(u"body"_v);
  FMode = imInBody;
  Dispatch(T);
}

void THtmlTreeBuilder::InBody(THtmlToken& T)
{
  switch (T.Type) {
  case htNull: return;
  case htWhitespace: ReconstructFormatting(); InsertCharacters(T); return;
  // Visible text rules out a later frameset; white space, handled above, does not.
  case htCharacters: ReconstructFormatting(); InsertCharacters(T); FFramesetOk = false; return;
  case htComment: InsertComment(T); return;
  case htDoctype: return;
  case htStartTag: InBodyStart(T); return;
  case htEndTag: InBodyEnd(T); return;
  case htEof:
    // Templates still open at the end of the file are closed by InTemplate, which sends the token
    // round again until none is left.
    if (!FTemplateModes.empty()) { InTemplate(T); return; }
    FStopped = true;
    return;
  }
}

// Tags the in-body rules give no handling of their own (start or end), and that pages use often.
bool IsOrdinaryInBodyStart(QStringView AName)
{
  return In(AName, {u"span"_v, u"abbr"_v, u"cite"_v, u"kbd"_v, u"samp"_v, u"var"_v, u"dfn"_v, u"sub"_v, u"sup"_v,
                    u"label"_v, u"del"_v, u"ins"_v, u"mark"_v, u"q"_v, u"time"_v, u"bdi"_v, u"bdo"_v, u"data"_v});
}

// Handles a start tag in the body, one group of tags after another, each group ending in a return.
// Where several steps are needed their order is fixed: first close an open p, then reopen
// formatting, then insert, because the insertion goes into whatever is the current element at that
// moment.
void THtmlTreeBuilder::InBodyStart(THtmlToken& T)
{
  const QString& Name = T.Name;
  if (IsOrdinaryInBodyStart(Name)) {
    ReconstructFormatting();
    InsertElement(T);
    return;
  }
  // Formatting elements other than "a" and "nobr": no earlier rule names them.
  if (In(Name, {u"b"_v, u"big"_v, u"code"_v, u"em"_v, u"font"_v, u"i"_v, u"s"_v, u"small"_v, u"strike"_v, u"strong"_v, u"tt"_v, u"u"_v})) {
    ReconstructFormatting();
    PushFormatting(InsertElement(T), T);
    return;
  }
  if (SameName(Name, u"html"_v)) {
    if (TemplateOpen()) return;
    // Just the attributes the element lacks are added, so the value given first stays.
    for (const THtmlAttribute& A : T.Attributes)
      if (!FOpen[0]->FindAttribute(A.Name)) FOpen[0]->Attributes.push_back(A);
    return;
  }
  if (In(Name, {u"base"_v, u"basefont"_v, u"bgsound"_v, u"link"_v, u"meta"_v, u"noframes"_v, u"script"_v, u"style"_v,
                u"template"_v, u"title"_v})) {
    InHead(T);
    return;
  }
  if (SameName(Name, u"body"_v)) {
    // The second open element is the body in an ordinary page. In a fragment or a frameset page it
    // is not, and the tag is ignored.
    if (FOpen.size() < 2 || !FOpen[1]->IsElement(u"body"_v) || TemplateOpen()) return;
    FFramesetOk = false;
    for (const THtmlAttribute& A : T.Attributes)
      if (!FOpen[1]->FindAttribute(A.Name)) FOpen[1]->Attributes.push_back(A);
    return;
  }
  if (SameName(Name, u"frameset"_v)) {
    if (FOpen.size() < 2 || !FOpen[1]->IsElement(u"body"_v) || !FFramesetOk) return;
    THtmlNode* Body = FOpen[1];
    // The body leaves the tree but is kept in FDetached, because the stack, the formatting list
    // and the last text node may still point into it.
    if (Body->Parent) FDetached.push_back(Body->Parent->RemoveChild(Body));
    while (FOpen.size() > 1) Pop();
    InsertElement(T);
    FMode = imInFrameset;
    return;
  }
  if (In(Name, {u"address"_v, u"article"_v, u"aside"_v, u"blockquote"_v, u"center"_v, u"details"_v, u"dialog"_v, u"dir"_v,
                u"div"_v, u"dl"_v, u"fieldset"_v, u"figcaption"_v, u"figure"_v, u"footer"_v, u"header"_v, u"hgroup"_v,
                u"main"_v, u"menu"_v, u"nav"_v, u"ol"_v, u"p"_v, u"search"_v, u"section"_v, u"summary"_v, u"ul"_v})) {
    // A p cannot hold these blocks, so "<p>a<div>" closes the p first. With button scope a p
    // outside a button is left open by a block inside that button.
    if (PInButtonScope()) ClosePElement();
    InsertElement(T);
    return;
  }
  if (In(Name, kHeadings)) {
    if (PInButtonScope()) ClosePElement();
    // Headings do not nest directly: in "<h1>a<h2>" the h1 is closed first.
    if (CurrentIsIn(kHeadings)) Pop();
    InsertElement(T);
    return;
  }
  if (SameName(Name, u"pre"_v) || SameName(Name, u"listing"_v)) {
    if (PInButtonScope()) ClosePElement();
    InsertElement(T);
    FSkipNextLf = true;
    FFramesetOk = false;
    return;
  }
  if (SameName(Name, u"form"_v)) {
    if (FForm && !TemplateOpen()) return;
    if (PInButtonScope()) ClosePElement();
    THtmlNode* N = InsertElement(T);
    // Inside a template forms are not tracked, so a form there does not stop a later one outside.
    if (!TemplateOpen()) FForm = N;
    return;
  }
  if (SameName(Name, u"li"_v) || SameName(Name, u"dd"_v) || SameName(Name, u"dt"_v)) {
    FFramesetOk = false;
    // Closes the previous item of the same list. A special element such as ul ends the search, so
    // an item of an inner list leaves the outer item open. Address, div and p are looked through:
    // in "<li><div><li>" the second li closes the first.
    for (size_t I = FOpen.size(); I-- > 0;) {
      THtmlNode* N = FOpen[I];
      const bool Match = SameName(Name, u"li"_v) ? N->IsElement(u"li"_v) : (N->IsElement(u"dd"_v) || N->IsElement(u"dt"_v));
      if (Match) {
        GenerateImpliedEndTags(N->TagName);
        PopUntil(N->TagName);
        break;
      }
      if (IsSpecial(N) && !(N->Namespace == hnsHtml && In(N->TagName, {u"address"_v, u"div"_v, u"p"_v}))) break;
    }
    if (PInButtonScope()) ClosePElement();
    InsertElement(T);
    return;
  }
  if (SameName(Name, u"plaintext"_v)) {
    if (PInButtonScope()) ClosePElement();
    InsertElement(T);
    // The tokenizer does not come back from this state, so the rest of the page is text.
    FTokenizer.SetState(htsPlainText);
    return;
  }
  if (SameName(Name, u"button"_v)) {
    // Buttons do not nest: one in scope is closed before the new one is opened.
    if (InScope(u"button"_v)) {
      GenerateImpliedEndTags();
      PopUntil(u"button"_v);
    }
    ReconstructFormatting();
    InsertElement(T);
    FFramesetOk = false;
    return;
  }
  if (SameName(Name, u"a"_v)) {
    // Links do not nest either. An a listed since the last marker is ended as if its end tag had
    // been written, with a made-up token that has no place in the source.
    for (size_t I = FFormatting.size(); I-- > 0;) {
      if (!FFormatting[I].Node) break;
      if (FFormatting[I].Name == u"a"_v) {
        THtmlNode* A = FFormatting[I].Node;
        THtmlToken End;
        End.Type = htEndTag;
        End.Name = QStringLiteral("a");
        End.Start = End.End = -1;
        if (!AdoptionAgency(End)) AnyOtherEndTag(End);
        // The agency can return with the old link still listed or open, for instance when a scope
        // boundary hides it. Both traces are removed so that the link is not reopened inside the
        // new one.
        const int F = IndexInFormatting(A);
        if (F >= 0) FFormatting.erase(FFormatting.begin() + F);
        RemoveFromOpen(A);
        break;
      }
    }
    ReconstructFormatting();
    PushFormatting(InsertElement(T), T);
    return;
  }
  if (SameName(Name, u"nobr"_v)) {
    ReconstructFormatting();
    // The search is by scope here, not by the formatting list. Ending the open nobr may close
    // formatting opened inside it, so reconstruction runs a second time.
    if (InScope(u"nobr"_v)) {
      THtmlToken End;
      End.Type = htEndTag;
      End.Name = QStringLiteral("nobr");
      End.Start = End.End = -1;
      if (!AdoptionAgency(End)) AnyOtherEndTag(End);
      ReconstructFormatting();
    }
    PushFormatting(InsertElement(T), T);
    return;
  }
  if (In(Name, {u"applet"_v, u"marquee"_v, u"object"_v})) {
    ReconstructFormatting();
    InsertElement(T);
    PushMarker();
    FFramesetOk = false;
    return;
  }
  if (SameName(Name, u"table"_v)) {
    // In quirks mode the table stays inside an open p.
    if (FQuirks != hqQuirks && PInButtonScope()) ClosePElement();
    InsertElement(T);
    FFramesetOk = false;
    FMode = imInTable;
    return;
  }
  if (In(Name, {u"area"_v, u"br"_v, u"embed"_v, u"img"_v, u"keygen"_v, u"wbr"_v})) {
    ReconstructFormatting();
    InsertElement(T);
    Pop();
    FFramesetOk = false;
    return;
  }
  if (SameName(Name, u"input"_v)) {
    if (FContext && FContext->IsElement(u"select"_v)) return;
    if (InScope(u"select"_v)) PopUntil(u"select"_v);
    ReconstructFormatting();
    const THtmlNode* Input = InsertElement(T);
    Pop();
    // Read from the element, as the token's attributes have been moved into it. A hidden input
    // shows nothing and so leaves a later frameset possible.
    const THtmlAttribute* Type = nullptr;
    for (const THtmlAttribute& A : Input->Attributes)
      if (SameName(A.Name, u"type"_v)) Type = &A;
    if (!Type || !AsciiCaseEqual(Type->Value, u"hidden"_v)) FFramesetOk = false;
    return;
  }
  if (In(Name, {u"param"_v, u"source"_v, u"track"_v})) {
    InsertElement(T);
    Pop();
    return;
  }
  if (SameName(Name, u"hr"_v)) {
    if (PInButtonScope()) ClosePElement();
    // Inside a select the line separates options, so an open option or optgroup is ended first.
    if (InScope(u"select"_v)) GenerateImpliedEndTags();
    InsertElement(T);
    Pop();
    FFramesetOk = false;
    return;
  }
  if (SameName(Name, u"image"_v)) {
    // Treated as another name for img; the renamed token runs through the rules again.
    T.Name = QStringLiteral("img");
    Dispatch(T);
    return;
  }
  if (SameName(Name, u"textarea"_v)) {
    InsertElement(T);
    FSkipNextLf = true;
    // In this state the content is text whose character references are still decoded, up to the
    // end tag of the textarea.
    FTokenizer.SetState(htsRcData);
    FOriginalMode = FMode;
    FFramesetOk = false;
    FMode = imText;
    return;
  }
  if (SameName(Name, u"xmp"_v)) {
    if (PInButtonScope()) ClosePElement();
    ReconstructFormatting();
    FFramesetOk = false;
    GenericText(T, htsRawText);
    return;
  }
  if (SameName(Name, u"iframe"_v)) {
    FFramesetOk = false;
    GenericText(T, htsRawText);
    return;
  }
  if (SameName(Name, u"noembed"_v)) {
    GenericText(T, htsRawText);
    return;
  }
  // Select content is parsed as in body (the relaxed select parsing): a nested select or an
  // input closes the open one.
  if (SameName(Name, u"select"_v)) {
    if (FContext && FContext->IsElement(u"select"_v)) return;
    // The tag ends the open select and is itself used up by that: no second select is made.
    if (InScope(u"select"_v)) {
      PopUntil(u"select"_v);
      return;
    }
    ReconstructFormatting();
    InsertElement(T);
    FFramesetOk = false;
    return;
  }
  if (SameName(Name, u"option"_v) || SameName(Name, u"optgroup"_v)) {
    // In a select an option ends an open option but stays inside its optgroup, while an optgroup
    // ends both. Outside a select just an option that is the current element is closed.
    if (InScope(u"select"_v)) {
      GenerateImpliedEndTags(SameName(Name, u"option"_v) ? u"optgroup"_v : QStringView());
    } else if (CurrentIs(u"option"_v)) {
      Pop();
    }
    ReconstructFormatting();
    InsertElement(T);
    return;
  }
  if (SameName(Name, u"rb"_v) || SameName(Name, u"rtc"_v)) {
    // These two end the ruby parts still open; rp and rt below may stay inside an rtc.
    if (InScope(u"ruby"_v)) GenerateImpliedEndTags();
    InsertElement(T);
    return;
  }
  if (SameName(Name, u"rp"_v) || SameName(Name, u"rt"_v)) {
    if (InScope(u"ruby"_v)) GenerateImpliedEndTags(u"rtc"_v);
    InsertElement(T);
    return;
  }
  if (SameName(Name, u"math"_v) || SameName(Name, u"svg"_v)) {
    ReconstructFormatting();
    const THtmlNamespace Ns = SameName(Name, u"math"_v) ? hnsMathMl : hnsSvg;
    AdjustForeignAttributes(T, Ns);
    InsertElement(T, Ns);
    if (T.SelfClosing) Pop();
    return;
  }
  // Parts of tables and framesets outside their place are dropped but their content stays:
  // "<div><td>x" gives a div with x in it.
  if (In(Name, {u"caption"_v, u"col"_v, u"colgroup"_v, u"frame"_v, u"head"_v, u"tbody"_v, u"td"_v, u"tfoot"_v, u"th"_v, u"thead"_v, u"tr"_v}))
    return;
  // Other tags, unknown names included, become elements with the formatting in force reopened
  // around them.
  ReconstructFormatting();
  InsertElement(T);
}

// Handles an end tag in the body. One that finds no matching element in scope is ignored, with two
// exceptions: "</p>" and "</br>" make the element they would end.
void THtmlTreeBuilder::InBodyEnd(THtmlToken& T)
{
  const QString& Name = T.Name;
  if (IsOrdinaryInBodyStart(Name)) {
    AnyOtherEndTag(T);
    return;
  }
  // No earlier rule names a formatting element.
  if (In(Name, kFormatting)) {
    if (!AdoptionAgency(T)) AnyOtherEndTag(T);
    return;
  }
  if (SameName(Name, u"template"_v)) { InHead(T); return; }
  if (SameName(Name, u"body"_v) || SameName(Name, u"html"_v)) {
    if (!InScope(u"body"_v)) return;
    // The body is not popped, so that content after its end tag can still go into it; here just
    // the end tag is recorded. "</html>" ends the body too but is not the body's own tag, hence
    // the null.
    if (FOpen.size() > 1 && FOpen[1]->IsElement(u"body"_v)) SetCloseToken(FOpen[1], SameName(Name, u"body"_v) ? &T : nullptr);
    if (SameName(Name, u"html"_v)) SetCloseToken(FOpen[0], &T);
    FMode = imAfterBody;
    // With the mode set to imAfterBody, "</html>" is handled a second time as the end of the
    // document.
    if (SameName(Name, u"html"_v)) Dispatch(T);
    return;
  }
  if (In(Name, {u"address"_v, u"article"_v, u"aside"_v, u"blockquote"_v, u"button"_v, u"center"_v, u"details"_v, u"dialog"_v,
                u"dir"_v, u"div"_v, u"dl"_v, u"fieldset"_v, u"figcaption"_v, u"figure"_v, u"footer"_v, u"header"_v, u"hgroup"_v,
                u"listing"_v, u"main"_v, u"menu"_v, u"nav"_v, u"ol"_v, u"pre"_v, u"search"_v, u"section"_v, u"summary"_v, u"ul"_v})) {
    if (!InScope(Name)) return;
    GenerateImpliedEndTags();
    PopUntil(Name, &T);
    return;
  }
  if (SameName(Name, u"select"_v)) {
    if (!InScope(u"select"_v)) return;
    PopUntil(u"select"_v, &T);
    return;
  }
  if (SameName(Name, u"form"_v)) {
    if (!TemplateOpen()) {
      // FForm is cleared even if the form turns out not to be in scope, so that another form can
      // start. The form is taken out of the stack without closing what lies above it:
      // "<form><div></form>" leaves the div open.
      THtmlNode* N = FForm;
      FForm = nullptr;
      if (!N || !InScopeNode(N)) return;
      GenerateImpliedEndTags();
      SetCloseToken(N, &T);
      RemoveFromOpen(N);
      return;
    }
    if (!InScope(u"form"_v)) return;
    GenerateImpliedEndTags();
    PopUntil(u"form"_v, &T);
    return;
  }
  if (SameName(Name, u"p"_v)) {
    // An end tag without an open p gives an empty paragraph.
    if (!PInButtonScope()) InsertImplied(u"p"_v);
    ClosePElement(&T);
    return;
  }
  if (SameName(Name, u"li"_v)) {
    // List-item scope keeps "</li>" in an inner list from closing an item of the outer one.
    if (!InScope(u"li"_v, scListItem)) return;
    GenerateImpliedEndTags(u"li"_v);
    PopUntil(u"li"_v, &T);
    return;
  }
  if (SameName(Name, u"dd"_v) || SameName(Name, u"dt"_v)) {
    if (!InScope(Name)) return;
    GenerateImpliedEndTags(Name);
    PopUntil(Name, &T);
    return;
  }
  if (In(Name, kHeadings)) {
    if (!InScopeAny(kHeadings)) return;
    GenerateImpliedEndTags();
    PopUntilOneOf(kHeadings, &T);
    return;
  }
  if (In(Name, {u"applet"_v, u"marquee"_v, u"object"_v})) {
    if (!InScope(Name)) return;
    GenerateImpliedEndTags();
    PopUntil(Name, &T);
    // Removes the marker pushed at the start tag together with the formatting listed since.
    ClearFormattingToMarker();
    return;
  }
  if (SameName(Name, u"br"_v)) {
    // "</br>" is treated as "<br>", by way of a made-up token without source position.
    THtmlToken Br;
    Br.Type = htStartTag;
    Br.Name = QStringLiteral("br");
    Br.Start = -1;
    ReconstructFormatting();
    InsertElement(Br);
    Pop();
    FFramesetOk = false;
    return;
  }
  AnyOtherEndTag(T);
}

void THtmlTreeBuilder::TextMode(THtmlToken& T)
{
  if (T.Type == htCharacters || T.Type == htWhitespace || T.Type == htNull) {
    InsertCharacters(T);
    return;
  }
  if (T.Type == htEof) {
    // The file ends inside a title, script or the like: the element is closed and the earlier mode
    // gets the same token.
    Pop();
    FMode = FOriginalMode;
    Dispatch(T);
    return;
  }
  if (T.Type == htEndTag) {
    // The name is not compared here: an end tag that arrives in this mode closes the text element.
    SetCloseToken(Current(), &T);
    Pop();
    FMode = FOriginalMode;
  }
}

// Builds the structure directly inside a table, and serves InTableBody and InRow for what they do
// not handle. Tokens that fit no rule leave the switch and are moved out of the table by foster
// parenting at the end.
void THtmlTreeBuilder::InTable(THtmlToken& T)
{
  switch (T.Type) {
  case htCharacters:
  case htWhitespace:
  case htNull:
    // Text is held back until the run ends. The mode saved can also be imInTableBody or imInRow,
    // as their handlers call this one.
    if (CurrentIsIn({u"table"_v, u"tbody"_v, u"template"_v, u"tfoot"_v, u"thead"_v, u"tr"_v})) {
      FPendingTableText.clear();
      FOriginalMode = FMode;
      FMode = imInTableText;
      Dispatch(T);
      return;
    }
    break;
  case htComment: InsertComment(T); return;
  case htDoctype: return;
  case htStartTag: {
    const QString& Name = T.Name;
    if (SameName(Name, u"caption"_v)) {
      ClearToTableContext({u"table"_v, u"template"_v, u"html"_v});
      PushMarker();
      InsertElement(T);
      FMode = imInCaption;
      return;
    }
    if (SameName(Name, u"colgroup"_v)) {
      ClearToTableContext({u"table"_v, u"template"_v, u"html"_v});
      InsertElement(T);
      FMode = imInColumnGroup;
      return;
    }
    if (SameName(Name, u"col"_v)) {
      // A col outside a colgroup gets one made up, and the tag is then handled in the new mode.
      ClearToTableContext({u"table"_v, u"template"_v, u"html"_v});
      InsertImplied(u"colgroup"_v);
      FMode = imInColumnGroup;
      Dispatch(T);
      return;
    }
    if (In(Name, {u"tbody"_v, u"tfoot"_v, u"thead"_v})) {
      ClearToTableContext({u"table"_v, u"template"_v, u"html"_v});
      InsertElement(T);
      FMode = imInTableBody;
      return;
    }
    if (In(Name, {u"td"_v, u"th"_v, u"tr"_v})) {
      // A tr or cell directly in the table: the tbody is made up here and, for a cell, InTableBody
      // adds the tr. "<table><td>" thus gives table, tbody, tr and td.
      ClearToTableContext({u"table"_v, u"template"_v, u"html"_v});
      InsertImplied(u"tbody"_v);
      FMode = imInTableBody;
      Dispatch(T);
      return;
    }
    if (SameName(Name, u"table"_v)) {
      if (!InScope(u"table"_v, scTable)) return;
      // A table tag between the rows of a table ends that table and starts a new one after it.
      // Inside a cell or caption the tag goes to InBody instead and the tables nest.
      PopUntil(u"table"_v);
      ResetInsertionMode();
      Dispatch(T);
      return;
    }
    if (In(Name, {u"style"_v, u"script"_v, u"template"_v})) { InHead(T); return; }
    if (SameName(Name, u"input"_v)) {
      const THtmlAttribute* Type = nullptr;
      for (const THtmlAttribute& A : T.Attributes)
        if (SameName(A.Name, u"type"_v)) Type = &A;
      // A hidden input shows nothing and may stay in the table; others leave the switch and are
      // moved out.
      if (Type && AsciiCaseEqual(Type->Value, u"hidden"_v)) {
        InsertElement(T);
        Pop();
        return;
      }
      break;
    }
    if (SameName(Name, u"form"_v)) {
      if (TemplateOpen() || FForm) return;
      // The form element is closed at once and stays empty in the tree, while FForm keeps it as
      // the form in force until its end tag.
      FForm = InsertElement(T);
      Pop();
      return;
    }
    break;
  }
  case htEndTag:
    if (SameName(T.Name, u"table"_v)) {
      if (!InScope(u"table"_v, scTable)) return;
      PopUntil(u"table"_v, &T);
      ResetInsertionMode();
      return;
    }
    if (In(T.Name, {u"body"_v, u"caption"_v, u"col"_v, u"colgroup"_v, u"html"_v, u"tbody"_v, u"td"_v, u"tfoot"_v, u"th"_v, u"thead"_v, u"tr"_v}))
      return;
    if (SameName(T.Name, u"template"_v)) { InHead(T); return; }
    break;
  case htEof: InBody(T); return;
  }
  // Switched on for this one token. InBody handles it by its usual rules, and the flag changes
  // nothing but the place where nodes go.
  FFosterParenting = FFostered = true;
  InBody(T);
  FFosterParenting = false;
}

void THtmlTreeBuilder::InTableText(THtmlToken& T)
{
  if (T.Type == htNull) return;
  if (T.Type == htCharacters || T.Type == htWhitespace) {
    FPendingTableText.push_back(T);
    return;
  }
  // One visible character decides for the run: "<table> a b" moves out whole, blanks included, so
  // that the words keep their spaces. White space alone stays in the table.
  const bool AnyText = std::any_of(FPendingTableText.begin(), FPendingTableText.end(),
                                   [](const THtmlToken& P) { return P.Type == htCharacters; });
  std::vector<THtmlToken> Pending = std::move(FPendingTableText);
  FPendingTableText.clear();
  for (THtmlToken& P : Pending) {
    if (AnyText) {
      FFosterParenting = FFostered = true;
      InBody(P);
      FFosterParenting = false;
    } else {
      InsertCharacters(P);
    }
  }
  // The token that ended the run is then handled in the mode the table was in.
  FMode = FOriginalMode;
  Dispatch(T);
}

// Closing marks the tags that end a caption without its own end tag: after the caption is closed
// they are handled again by InTable. "</caption>" itself is used up here, and other content
// follows InBody.
void THtmlTreeBuilder::InCaption(THtmlToken& T)
{
  const bool Closing =
      (T.Type == htStartTag && In(T.Name, {u"caption"_v, u"col"_v, u"colgroup"_v, u"tbody"_v, u"td"_v, u"tfoot"_v, u"th"_v, u"thead"_v, u"tr"_v})) ||
      (T.Type == htEndTag && SameName(T.Name, u"table"_v));
  if ((T.Type == htEndTag && SameName(T.Name, u"caption"_v)) || Closing) {
    if (!InScope(u"caption"_v, scTable)) return;
    GenerateImpliedEndTags();
    PopUntil(u"caption"_v, SameName(T.Name, u"caption"_v) ? &T : nullptr);
    ClearFormattingToMarker();
    FMode = imInTable;
    if (Closing) Dispatch(T);
    return;
  }
  if (T.Type == htEndTag && In(T.Name, {u"body"_v, u"col"_v, u"colgroup"_v, u"html"_v, u"tbody"_v, u"td"_v, u"tfoot"_v, u"th"_v, u"thead"_v, u"tr"_v}))
    return;
  InBody(T);
}

void THtmlTreeBuilder::InColumnGroup(THtmlToken& T)
{
  switch (T.Type) {
  case htWhitespace: InsertCharacters(T); return;
  case htComment: InsertComment(T); return;
  case htDoctype: return;
  case htStartTag:
    if (SameName(T.Name, u"html"_v)) { InBody(T); return; }
    if (SameName(T.Name, u"col"_v)) { InsertElement(T); Pop(); return; }
    if (SameName(T.Name, u"template"_v)) { InHead(T); return; }
    break;
  case htEndTag:
    if (SameName(T.Name, u"colgroup"_v)) {
      if (!CurrentIs(u"colgroup"_v)) return;
      SetCloseToken(Current(), &T);
      Pop();
      FMode = imInTable;
      return;
    }
    if (SameName(T.Name, u"col"_v)) return;
    if (SameName(T.Name, u"template"_v)) { InHead(T); return; }
    break;
  case htEof: InBody(T); return;
  default: break;
  }
  // Other content ends the colgroup and goes on to InTable. If the current element is not a
  // colgroup, as can happen in a template or fragment, the token is dropped.
  if (!CurrentIs(u"colgroup"_v)) return;
  Pop();
  FMode = imInTable;
  Dispatch(T);
}

void THtmlTreeBuilder::InTableBody(THtmlToken& T)
{
  // Clearing the stack stops at the section, or at a template or the root when there is no
  // section.
  constexpr TTags Ctx = {u"tbody"_v, u"tfoot"_v, u"thead"_v, u"template"_v, u"html"_v};
  if (T.Type == htStartTag && SameName(T.Name, u"tr"_v)) {
    ClearToTableContext(Ctx);
    InsertElement(T);
    FMode = imInRow;
    return;
  }
  if (T.Type == htStartTag && (SameName(T.Name, u"th"_v) || SameName(T.Name, u"td"_v))) {
    ClearToTableContext(Ctx);
    // A cell outside a row gets a made-up tr, and the tag is handled again in the row.
    InsertImplied(u"tr"_v);
    FMode = imInRow;
    Dispatch(T);
    return;
  }
  if (T.Type == htEndTag && In(T.Name, {u"tbody"_v, u"tfoot"_v, u"thead"_v})) {
    if (!InScope(T.Name, scTable)) return;
    ClearToTableContext(Ctx);
    SetCloseToken(Current(), &T);
    Pop();
    FMode = imInTable;
    return;
  }
  if ((T.Type == htStartTag && In(T.Name, {u"caption"_v, u"col"_v, u"colgroup"_v, u"tbody"_v, u"tfoot"_v, u"thead"_v})) ||
      (T.Type == htEndTag && SameName(T.Name, u"table"_v))) {
    // Ends the section open now and leaves the tag to InTable. Without a section in table scope,
    // as in some fragments, the tag is ignored.
    if (!InScopeAny({u"tbody"_v, u"thead"_v, u"tfoot"_v}, scTable)) return;
    ClearToTableContext(Ctx);
    Pop();
    FMode = imInTable;
    Dispatch(T);
    return;
  }
  if (T.Type == htEndTag && In(T.Name, {u"body"_v, u"caption"_v, u"col"_v, u"colgroup"_v, u"html"_v, u"td"_v, u"th"_v, u"tr"_v})) return;
  InTable(T);
}

void THtmlTreeBuilder::InRow(THtmlToken& T)
{
  constexpr TTags Ctx = {u"tr"_v, u"template"_v, u"html"_v};
  if (T.Type == htStartTag && (SameName(T.Name, u"th"_v) || SameName(T.Name, u"td"_v))) {
    ClearToTableContext(Ctx);
    InsertElement(T);
    FMode = imInCell;
    PushMarker();
    return;
  }
  if (T.Type == htEndTag && SameName(T.Name, u"tr"_v)) {
    if (!InScope(u"tr"_v, scTable)) return;
    ClearToTableContext(Ctx);
    SetCloseToken(Current(), &T);
    Pop();
    FMode = imInTableBody;
    return;
  }
  // These tags end the row and are handled again one level further out, where they may end the
  // section in the same way: "</table>" after a cell passes through InRow and InTableBody before
  // InTable closes the table.
  if ((T.Type == htStartTag && In(T.Name, {u"caption"_v, u"col"_v, u"colgroup"_v, u"tbody"_v, u"tfoot"_v, u"thead"_v, u"tr"_v})) ||
      (T.Type == htEndTag && SameName(T.Name, u"table"_v))) {
    if (!InScope(u"tr"_v, scTable)) return;
    ClearToTableContext(Ctx);
    Pop();
    FMode = imInTableBody;
    Dispatch(T);
    return;
  }
  if (T.Type == htEndTag && In(T.Name, {u"tbody"_v, u"tfoot"_v, u"thead"_v})) {
    // Both the section named by the tag and a row have to be open. The row is closed here and the
    // section when the tag comes round again.
    if (!InScope(T.Name, scTable) || !InScope(u"tr"_v, scTable)) return;
    ClearToTableContext(Ctx);
    Pop();
    FMode = imInTableBody;
    Dispatch(T);
    return;
  }
  if (T.Type == htEndTag && In(T.Name, {u"body"_v, u"caption"_v, u"col"_v, u"colgroup"_v, u"html"_v, u"td"_v, u"th"_v})) return;
  InTable(T);
}

// Watches for the tags that end a cell and leaves the rest to InBody, which is why a whole page
// can stand in a cell.
void THtmlTreeBuilder::InCell(THtmlToken& T)
{
  if (T.Type == htEndTag && (SameName(T.Name, u"td"_v) || SameName(T.Name, u"th"_v))) {
    if (!InScope(T.Name, scTable)) return;
    GenerateImpliedEndTags();
    PopUntil(T.Name, &T);
    ClearFormattingToMarker();
    FMode = imInRow;
    return;
  }
  // A new cell, row or section ends the open cell. CloseCell has set imInRow, so the tag is next
  // seen by InRow.
  if (T.Type == htStartTag && In(T.Name, {u"caption"_v, u"col"_v, u"colgroup"_v, u"tbody"_v, u"td"_v, u"tfoot"_v, u"th"_v, u"thead"_v, u"tr"_v})) {
    if (!InScopeAny({u"td"_v, u"th"_v}, scTable)) return;
    CloseCell();
    Dispatch(T);
    return;
  }
  if (T.Type == htEndTag && In(T.Name, {u"body"_v, u"caption"_v, u"col"_v, u"colgroup"_v, u"html"_v})) return;
  if (T.Type == htEndTag && In(T.Name, {u"table"_v, u"tbody"_v, u"tfoot"_v, u"thead"_v, u"tr"_v})) {
    // The end tag counts only if the part it names is open: a "</tfoot>" in a cell of a tbody does
    // not end the cell.
    if (!InScope(T.Name, scTable)) return;
    CloseCell();
    Dispatch(T);
    return;
  }
  InBody(T);
}

void THtmlTreeBuilder::InTemplate(THtmlToken& T)
{
  switch (T.Type) {
  case htCharacters:
  case htWhitespace:
  case htNull:
  case htComment:
  case htDoctype: InBody(T); return;
  case htStartTag: {
    if (In(T.Name, {u"base"_v, u"basefont"_v, u"bgsound"_v, u"link"_v, u"meta"_v, u"noframes"_v, u"script"_v, u"style"_v,
                    u"template"_v, u"title"_v})) {
      InHead(T);
      return;
    }
    // The tag shows what the template holds and so how its content is to be parsed: after
    // "<template><tr>" the mode is imInTableBody, after "<template><td>" imInRow. The template's
    // entry is replaced, not added to, so that the stack of modes stays in step with the open
    // templates.
    TMode Next = imInBody;
    if (In(T.Name, {u"caption"_v, u"colgroup"_v, u"tbody"_v, u"tfoot"_v, u"thead"_v})) Next = imInTable;
    else if (SameName(T.Name, u"col"_v)) Next = imInColumnGroup;
    else if (SameName(T.Name, u"tr"_v)) Next = imInTableBody;
    else if (SameName(T.Name, u"td"_v) || SameName(T.Name, u"th"_v)) Next = imInRow;
    if (!FTemplateModes.empty()) FTemplateModes.pop_back();
    FTemplateModes.push_back(Next);
    FMode = Next;
    Dispatch(T);
    return;
  }
  case htEndTag:
    if (SameName(T.Name, u"template"_v)) InHead(T);
    return;
  case htEof:
    if (!TemplateOpen()) { FStopped = true; return; }
    // The file ends inside a template. The innermost one is closed and the token dispatched again,
    // until TemplateOpen answers false.
    PopUntil(u"template"_v);
    ClearFormattingToMarker();
    if (!FTemplateModes.empty()) FTemplateModes.pop_back();
    ResetInsertionMode();
    Dispatch(T);
    return;
  }
}

void THtmlTreeBuilder::AfterBody(THtmlToken& T)
{
  switch (T.Type) {
  case htWhitespace: InBody(T); return;
  case htComment: InsertComment(T, FOpen[0]); return;
  case htDoctype: return;
  case htStartTag:
    if (SameName(T.Name, u"html"_v)) { InBody(T); return; }
    break;
  case htEndTag:
    if (SameName(T.Name, u"html"_v)) {
      // A fragment has no document to end, so the tag is ignored.
      if (FContext) return;
      SetCloseToken(FOpen[0], &T);
      FMode = imAfterAfterBody;
      return;
    }
    break;
  case htEof: FStopped = true; return;
  default: break;
  }
  FMode = imInBody;
  Dispatch(T);
}

// Frameset modes keep only the white space of a text run.
void InsertWhitespaceOf(THtmlToken& T, const std::function<void(THtmlToken&)>& AInsert)
{
  QString Ws;
  for (const QChar C : T.Data)
    if (C == u'\t' || C == u'\n' || C == u'\f' || C == u' ') Ws += C;
  if (Ws.isEmpty()) return;
  THtmlToken W = T;
  W.Type = htWhitespace;
  W.Data = Ws;
  W.End = W.Start;  // not one stretch of the source: written from its text
  AInsert(W);
}

void THtmlTreeBuilder::InFrameset(THtmlToken& T)
{
  switch (T.Type) {
  case htWhitespace: InsertCharacters(T); return;
  case htCharacters: InsertWhitespaceOf(T, [this](THtmlToken& W) { InsertCharacters(W); }); return;
  case htComment: InsertComment(T); return;
  case htStartTag:
    if (SameName(T.Name, u"html"_v)) { InBody(T); return; }
    if (SameName(T.Name, u"frameset"_v)) { InsertElement(T); return; }
    if (SameName(T.Name, u"frame"_v)) { InsertElement(T); Pop(); return; }
    if (SameName(T.Name, u"noframes"_v)) { InHead(T); return; }
    return;
  case htEndTag:
    if (SameName(T.Name, u"frameset"_v)) {
      // Just the root is left, which happens in a fragment; it must stay open.
      if (FOpen.size() == 1) return;
      SetCloseToken(Current(), &T);
      Pop();
      // The mode changes when the outermost frameset has ended; after an inner one the outer
      // frameset goes on.
      if (!FContext && !CurrentIs(u"frameset"_v)) FMode = imAfterFrameset;
    }
    return;
  case htEof: FStopped = true; return;
  default: return;
  }
}

void THtmlTreeBuilder::AfterFrameset(THtmlToken& T)
{
  switch (T.Type) {
  case htWhitespace: InsertCharacters(T); return;
  case htCharacters: InsertWhitespaceOf(T, [this](THtmlToken& W) { InsertCharacters(W); }); return;
  case htComment: InsertComment(T); return;
  case htStartTag:
    if (SameName(T.Name, u"html"_v)) { InBody(T); return; }
    // After the frames a noframes element is still taken in; other start tags are dropped.
    if (SameName(T.Name, u"noframes"_v)) { InHead(T); return; }
    return;
  case htEndTag:
    if (SameName(T.Name, u"html"_v)) FMode = imAfterAfterFrameset;
    return;
  case htEof: FStopped = true; return;
  default: return;
  }
}

void THtmlTreeBuilder::AfterAfterBody(THtmlToken& T)
{
  if (T.Type == htComment) { InsertComment(T, FRoot.get()); return; }
  if (T.Type == htDoctype || T.Type == htWhitespace || (T.Type == htStartTag && SameName(T.Name, u"html"_v))) {
    InBody(T);
    return;
  }
  if (T.Type == htEof) { FStopped = true; return; }
  // Content after "</html>" goes back into the body, whose element is still on the stack.
  FMode = imInBody;
  Dispatch(T);
}

void THtmlTreeBuilder::AfterAfterFrameset(THtmlToken& T)
{
  if (T.Type == htComment) { InsertComment(T, FRoot.get()); return; }
  if (T.Type == htDoctype || T.Type == htWhitespace || (T.Type == htStartTag && SameName(T.Name, u"html"_v))) {
    InBody(T);
    return;
  }
  if (T.Type == htEof) { FStopped = true; return; }
  // Other tokens are dropped, as a frameset page has no body to return to.
  if (T.Type == htStartTag && SameName(T.Name, u"noframes"_v)) InHead(T);
}

// --- end of parse ---------------------------------------------------------------------------

std::unique_ptr<THtmlNode> CloneTree(const THtmlNode& N, int ADepth)
{
  // Ids, source texts and template contents are not copied. The recursion ends at
  // kHtmlMaxOpenElements levels and leaves deeper nodes out, which bounds the call stack it needs.
  auto C = std::make_unique<THtmlNode>(N.Kind);
  C->Namespace = N.Namespace;
  C->TagName = N.TagName;
  C->Text = N.Text;
  C->Attributes = N.Attributes;
  if (ADepth < kHtmlMaxOpenElements)
    for (const auto& Child : N.Children) C->AppendChild(CloneTree(*Child, ADepth + 1));
  return C;
}

// A select's selectedcontent element shows a copy of the selected option's content (the
// option with "selected", the last one when several have it, else the first option).
void FillSelectedContent(THtmlNode* ARoot)
{
  // The selects are gathered before anything is filled in, because filling changes the tree this
  // walk runs over.
  std::vector<THtmlNode*> Selects;
  std::vector<THtmlNode*> Stack{ARoot};
  while (!Stack.empty()) {
    THtmlNode* N = Stack.back();
    Stack.pop_back();
    if (N->IsElement(u"select"_v) && !N->FindAttribute(u"multiple"_v)) Selects.push_back(N);
    for (auto& C : N->Children) Stack.push_back(C.get());
  }
  for (THtmlNode* Select : Selects) {
    THtmlNode* Target = nullptr;
    THtmlNode* First = nullptr;
    THtmlNode* Chosen = nullptr;
    std::vector<THtmlNode*> Walk;
    for (size_t I = Select->Children.size(); I-- > 0;) Walk.push_back(Select->Children[I].get());
    while (!Walk.empty()) {
      THtmlNode* N = Walk.back();
      Walk.pop_back();
      // Options of a select nested in this one do not count here.
      if (N->IsElement(u"select"_v)) continue;
      if (N->IsElement(u"selectedcontent"_v) && !Target) Target = N;
      if (N->IsElement(u"option"_v)) {
        if (!First) First = N;
        if (N->FindAttribute(u"selected"_v)) Chosen = N;
      }
      for (size_t I = N->Children.size(); I-- > 0;) Walk.push_back(N->Children[I].get());
    }
    if (!Chosen) Chosen = First;
    if (!Target || !Chosen) continue;
    // Content the page itself put into the element is replaced.
    Target->Children.clear();
    for (const auto& C : Chosen->Children) Target->AppendChild(CloneTree(*C, 0));
  }
}

void THtmlTreeBuilder::Finish()
{
  FRoot->QuirksMode = FQuirks;
  // A document keeps a source text only where the node's text came from one stretch of the source.
  for (THtmlNode* N : FBrokenTexts) N->SourceText.clear();
  FBrokenTexts.clear();
  // Only a page with a selectedcontent element needs the walk.
  if (FHasSelectedContent) FillSelectedContent(FRoot.get());
}

// Parses the source as the content of AContext, which is a tag name with an optional namespace
// before it: "td" or "svg path". The context decides the tokenizer's first state and the first
// mode but does not appear in the result, a new document that holds the nodes parsed.
std::unique_ptr<THtmlNode> THtmlTreeBuilder::ParseFragment(const QString& AContext)
{
  const qsizetype Space = AContext.indexOf(u' ');
  FContext = std::make_unique<THtmlNode>(hnElement);
  if (Space > 0) {
    const QString Ns = AContext.left(Space);
    // A prefix other than "svg" or "math" counts as HTML.
    FContext->Namespace = SameName(Ns, u"svg"_v) ? hnsSvg : SameName(Ns, u"math"_v) ? hnsMathMl : hnsHtml;
    FContext->TagName = AContext.mid(Space + 1);
  } else {
    FContext->TagName = AContext;
  }
  if (FContext->Namespace == hnsHtml) {
    // Where the content is text, the tokenizer starts in the matching state. In a document the
    // start tag would have switched it, but here that tag is not in the source.
    const QString& C = FContext->TagName;
    if (SameName(C, u"title"_v) || SameName(C, u"textarea"_v)) FTokenizer.SetState(htsRcData);
    else if (In(C, {u"style"_v, u"xmp"_v, u"iframe"_v, u"noembed"_v, u"noframes"_v})) FTokenizer.SetState(htsRawText);
    else if (SameName(C, u"script"_v)) FTokenizer.SetState(htsScriptData);
    else if (SameName(C, u"plaintext"_v)) FTokenizer.SetState(htsPlainText);
  }
  // A made-up html element collects the nodes, since the handlers expect a root at the bottom of
  // the stack.
  THtmlToken Html;
  Html.Type = htStartTag;
  Html.Name = QStringLiteral("html");
  Html.Start = -1;
  THtmlNode* Root = FRoot->AppendChild(CreateElement(Html, hnsHtml));
  PushOpen(Root);
  // Has to come before ResetInsertionMode, which reads the last entry when the context is a
  // template.
  if (FContext->IsElement(u"template"_v)) FTemplateModes.push_back(imInTemplate);
  FMode = imBeforeHtml;
  ResetInsertionMode();
  // Token sets this after a token has been handled, so the first one needs it beforehand.
  FTokenizer.SetAllowCData(FContext->Namespace != hnsHtml);
  FTokenizer.Run();
  Finish();
  auto Result = std::make_unique<THtmlNode>(hnDocument);
  for (auto& C : Root->Children) {
    // The children change hands and need their new parent; the made-up html element stays behind
    // with the builder.
    C->Parent = Result.get();
    Result->Children.push_back(std::move(C));
  }
  Root->Children.clear();
  return Result;
}

// --- the tag-start table --------------------------------------------------------------------

// The 1-based position of every "<" in the text. Sixteen units a step with the hits read off
// the mask: tags start every few dozen units, so a search call per hit costs more than the scan.
void FindTagStarts(const char16_t* AText, qsizetype ALength, std::vector<qsizetype>& AStarts)
{
  qsizetype I = 0;
#if defined(__SSE2__)
  const __m128i Lt = _mm_set1_epi16(short(u'<'));
  // The bound keeps a load of sixteen units inside the text; the loop at the end takes the rest
  // one by one.
  for (; I + 16 <= ALength; I += 16) {
    const __m128i A = _mm_loadu_si128(reinterpret_cast<const __m128i*>(AText + I));
    const __m128i B = _mm_loadu_si128(reinterpret_cast<const __m128i*>(AText + I + 8));
    // Bit K of the mask is unit I + K: the packing keeps each unit's all-ones or zero.
    unsigned Mask = unsigned(_mm_movemask_epi8(_mm_packs_epi16(_mm_cmpeq_epi16(A, Lt), _mm_cmpeq_epi16(B, Lt))));
    // Clearing the lowest bit each time gives the hits in rising order, which the binary search in
    // SourceNodeId relies on. Bit 3 at I = 16 gives the position 20.
    for (; Mask; Mask &= Mask - 1) AStarts.push_back(I + __builtin_ctz(Mask) + 1);
  }
#endif
  for (; I < ALength; ++I)
    if (AText[I] == u'<') AStarts.push_back(I + 1);
}

// The tag-start table of a parse. Its buffer is kept for the next parse on the thread (one
// per nesting level, so a parse started from inside a parse has its own), which spares every
// page a large allocation; a buffer that grew past a large page is given back.
class TTagStarts {
public:
  // Puts this table in force on the thread and remembers the one it replaces, cursor included. The
  // objects have to end in the reverse order of their making, which holds for a local variable in
  // a parse function.
  explicit TTagStarts(const QString& AHtml) : FLevel(tLevel++)
  {
    // A level gets its buffer the first time it is reached. The buffers are held by pointer, so
    // adding one for a nested parse does not move a table an outer parse is using.
    if (tBuffers.size() <= FLevel) tBuffers.push_back(std::make_unique<std::vector<qsizetype>>());
    std::vector<qsizetype>& Starts = *tBuffers[FLevel];
    Starts.clear();
    FindTagStarts(QStringView(AHtml).utf16(), AHtml.size(), Starts);
    FSaved = tTagStarts;
    FSavedCursor = tTagCursor;
    tTagStarts = &Starts;
    tTagCursor = 0;
  }
  ~TTagStarts()
  {
    tTagStarts = FSaved;
    tTagCursor = FSavedCursor;
    std::vector<qsizetype>& Starts = *tBuffers[FLevel];
    // Swapped with an empty vector, because clear alone would keep the memory.
    if (Starts.capacity() > kKeptEntries) std::vector<qsizetype>().swap(Starts);
    --tLevel;
  }
  TTagStarts(const TTagStarts&) = delete;
  TTagStarts& operator=(const TTagStarts&) = delete;

private:
  // 65,536 entries, which is 512 KiB where an entry takes 8 bytes.
  static constexpr size_t kKeptEntries = size_t(1) << 16;
  static thread_local std::vector<std::unique_ptr<std::vector<qsizetype>>> tBuffers;
  static thread_local size_t tLevel;
  size_t FLevel;
  const std::vector<qsizetype>* FSaved;
  size_t FSavedCursor;
};

thread_local std::vector<std::unique_ptr<std::vector<qsizetype>>> TTagStarts::tBuffers;
thread_local size_t TTagStarts::tLevel = 0;

// Lean mode: what the layout side never reads goes.

// A "property: value" declaration right after a "{" or ";": "{ color: red" is one, while
// "{'a': 1}", "{\"a\": 1}" and "{:#010x}" (code and JSON) are not.
bool HasDeclaration(QStringView AText)
{
  const auto IsSpace = [](QChar C) { return IsHtmlWhitespace(C); };
  const auto IsNameChar = [](QChar C) { return C.isLetter() || C == u'-'; };
  const qsizetype N = AText.size();
  for (qsizetype I = 0; I < N; ++I) {
    if (AText[I] != u'{' && AText[I] != u';') continue;
    qsizetype J = I + 1;
    while (J < N && IsSpace(AText[J])) ++J;
    const qsizetype NameStart = J;
    while (J < N && IsNameChar(AText[J])) ++J;
    // No letter or hyphen follows the mark, so this is no property name; a quote or a digit ends
    // the attempt here.
    if (J == NameStart) continue;
    while (J < N && IsSpace(AText[J])) ++J;
    if (J >= N || AText[J] != u':') continue;
    ++J;
    while (J < N && IsSpace(AText[J])) ++J;
    // A value has to follow the colon: "{color:}" does not count.
    if (J < N && AText[J] != u'}' && AText[J] != u';' && AText[J] != u'{') return true;
  }
  return false;
}

// What may stand before a rule's "{": selectors or an at-rule prelude (".x, p > a:hover",
// "@media (max-width: 600px)", "v\\:*", comments). Quotes and "=" only inside attribute
// brackets: code such as "'{:#010x}'" or "d = {" is not a selector.
bool IsSelectorPrelude(QStringView AText)
{
  // Depth of open square brackets. Inside them other characters pass untested, and a closing
  // bracket without an opening one fails at once.
  int Bracket = 0;
  for (QChar C : AText) {
    if (C == u'[') ++Bracket;
    else if (C == u']') { if (--Bracket < 0) return false; }
    else if (Bracket > 0) continue;
    else if (C.isLetterOrNumber() || IsHtmlWhitespace(C)) continue;
    else if (!QStringView(u"-_.#*,>+~:()%@\\|/").contains(C)) return false;
  }
  return Bracket == 0;
}

// Judges whether a text is CSS standing in the page as plain text; LeanChildren drops such text.
// One of the telling words is enough. Without them it takes more than three braces, a colon and a
// real declaration.
bool IsStyleSheetText(const QString& ARun)
{
  // Most runs hold neither a brace nor an "@", "#" or ":": they are answered without a search.
  // A run that begins and ends with visible ASCII has nothing to trim (no library call).
  const auto Visible = [](QChar C) { return C.unicode() > 0x20 && C.unicode() < 0x7F; };
  const QStringView L = !ARun.isEmpty() && Visible(ARun.front()) && Visible(ARun.back()) ? QStringView(ARun)
                                                                                        : QStringView(ARun).trimmed();
  // Which marks occur: each search below needs one of them, and text (prose with a colon,
  // code with a "#") mostly has one kind only.
  bool At = false, Hash = false, Colon = false;
  // Opening and closing braces are counted together: "a{b:c}d{e:f}" has four and meets the last
  // test below.
  qsizetype Braces = 0;
  const char16_t* P = L.utf16();
  const qsizetype N = L.size();
  qsizetype I = 0;
#if defined(__SSE2__)
  // Eight units a step: every text of a lean tree passes here.
  const __m128i VOpen = _mm_set1_epi16(short(u'{')), VClose = _mm_set1_epi16(short(u'}'));
  const __m128i VAt = _mm_set1_epi16(short(u'@')), VHash = _mm_set1_epi16(short(u'#'));
  const __m128i VColon = _mm_set1_epi16(short(u':'));
  int AtBits = 0, HashBits = 0, ColonBits = 0;
  for (; I + 8 <= N; I += 8) {
    const __m128i X = _mm_loadu_si128(reinterpret_cast<const __m128i*>(P + I));
    const int BraceBits = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi16(X, VOpen), _mm_cmpeq_epi16(X, VClose)));
    // Counted only where a brace is: without a popcount instruction the count is a call.
    if (BraceBits) Braces += __builtin_popcount(unsigned(BraceBits)) / 2;  // two mask bits a unit
    // For these marks it is enough to know that one occurred, so the masks are merged instead of
    // counted.
    AtBits |= _mm_movemask_epi8(_mm_cmpeq_epi16(X, VAt));
    HashBits |= _mm_movemask_epi8(_mm_cmpeq_epi16(X, VHash));
    ColonBits |= _mm_movemask_epi8(_mm_cmpeq_epi16(X, VColon));
  }
  At = AtBits != 0;
  Hash = HashBits != 0;
  Colon = ColonBits != 0;
#endif
  for (; I < N; ++I) {
    const char16_t U = P[I];
    if (U == u'{' || U == u'}') ++Braces;
    else if (U == u'@') At = true;
    else if (U == u'#') Hash = true;
    else if (U == u':') Colon = true;
  }
  const auto Has = [&](QStringView W) { return L.contains(W, Qt::CaseInsensitive); };
  if (At && (Has(u"@media"_v) || Has(u"@font-face"_v))) return true;
  if (Colon && Has(u"font-family:"_v)) return true;
  if (Hash && Has(u"#outlook"_v)) return true;
  // Braces and colons alone are also JSON or code: a sheet has a "property: value" somewhere.
  return Braces > 3 && Colon && HasDeclaration(L);
}

// Cuts whole CSS rules off the front of a text: "p{color:red} Hello" becomes "Hello". It ends at
// the first piece that is not a selector followed by a closed block with a declaration, so that
// text which merely contains braces stays whole.
QString StripLeadingStyleRules(const QString& ARun)
{
  if (QStringView(ARun).trimmed().isEmpty()) return ARun;
  qsizetype Cut = 0;
  while (Cut < ARun.size() && IsHtmlWhitespace(ARun[Cut])) ++Cut;
  qsizetype Start = Cut;
  bool Moved = false;
  while (true) {
    qsizetype Brace = -1;
    // The selector has to reach its brace on the same line and before a "<".
    for (qsizetype I = Start; I < ARun.size(); ++I) {
      const QChar C = ARun[I];
      if (C == u'\r' || C == u'\n' || C == u'<') break;
      if (C == u'{') { Brace = I; break; }
    }
    if (Brace < 0 || !IsSelectorPrelude(QStringView(ARun).mid(Start, Brace - Start))) break;
    // Nested blocks are followed by depth, so that an @media rule is cut together with the rules
    // inside it.
    int Depth = 0;
    bool Opened = false, Decl = false, Ended = false;
    qsizetype End = Brace;
    for (qsizetype I = Brace; I < ARun.size(); ++I) {
      const QChar C = ARun[I];
      if (C == u'{') { ++Depth; Opened = true; }
      else if (C == u'}') {
        --Depth;
        if (Opened && Depth < 1) { Ended = true; End = I; break; }
      } else if (C == u':' && Depth > 0) Decl = true;
    }
    // A block that is not closed or holds no declaration stays, along with everything after it.
    if (!Ended || !Decl || !HasDeclaration(QStringView(ARun).mid(Brace, End - Brace))) break;
    Cut = End + 1;
    while (Cut < ARun.size() && IsHtmlWhitespace(ARun[Cut])) ++Cut;
    Start = Cut;
    Moved = true;
  }
  // Without a cut the text comes back unchanged, its leading white space included.
  return Moved ? ARun.mid(Cut) : ARun;
}

// Whether blank text directly in this element is kept whatever stands next to it. Table, tbody and
// tr are not listed, so the blanks between rows and cells of a normal table go.
bool KeepsWhitespace(const THtmlNode* AParent)
{
  if (AParent->Kind != hnElement) return false;
  if (AParent->Attr(u"data-omb-editor-tab"_v) == u"1"_v) return true;
  return In(AParent->TagName, {u"p"_v, u"div"_v, u"td"_v, u"th"_v, u"li"_v, u"blockquote"_v, u"pre"_v, u"section"_v, u"article"_v,
                               u"center"_v, u"body"_v, u"ul"_v, u"ol"_v, u"h1"_v, u"h2"_v, u"h3"_v, u"h4"_v, u"h5"_v, u"h6"_v});
}

// Elements that flow inside a line: white space in them or between two of them is a space a
// browser shows ("<b>x</b><i> </i><b>y</b>" reads "x y"), whatever block holds them.
bool IsInlineElement(const THtmlNode* N)
{
  return N->Kind == hnElement && N->Namespace == hnsHtml &&
         In(N->TagName, {u"a"_v, u"abbr"_v, u"acronym"_v, u"b"_v, u"bdi"_v, u"bdo"_v, u"big"_v, u"cite"_v, u"code"_v,
                         u"data"_v, u"del"_v, u"dfn"_v, u"em"_v, u"font"_v, u"i"_v, u"img"_v, u"ins"_v, u"kbd"_v,
                         u"label"_v, u"mark"_v, u"nobr"_v, u"q"_v, u"s"_v, u"samp"_v, u"small"_v, u"span"_v,
                         u"strike"_v, u"strong"_v, u"sub"_v, u"sup"_v, u"time"_v, u"tt"_v, u"u"_v, u"var"_v});
}

// An empty text counts as blank. In text kept as written, "&nbsp;" begins with "&" and is
// therefore not blank.
bool IsBlank(const THtmlNode* N)
{
  // Most text starts with a visible ASCII character: answered without the library's trim.
  if (!N->Text.isEmpty()) {
    const char16_t C = N->Text.front().unicode();
    if (C > 0x20 && C < 0x7F) return false;
  }
  return QStringView(N->Text).trimmed().isEmpty();
}

// Form controls are inline-level boxes: the space between two of them (or a control and a
// word) is a gap on the line, whether a form, a nav or a fieldset holds them.
bool IsInlineControl(const THtmlNode* N)
{
  return N->Kind == hnElement && N->Namespace == hnsHtml &&
         In(N->TagName, {u"button"_v, u"input"_v, u"meter"_v, u"output"_v, u"progress"_v, u"select"_v, u"textarea"_v});
}

// Text, an inline element or a control: content a line is made of.
bool IsInlineContent(const THtmlNode* N)
{
  return (N->Kind == hnText && !IsBlank(N)) || IsInlineElement(N) || IsInlineControl(N);
}

// Whether a comment's text starts with the layout's source-id marker, letter case ignored. ASCII
// is compared in line; other text goes to Qt's folding, where U+212A and U+017F match "k" and
// "s".
bool IsSourceIdComment(QStringView AText)
{
  constexpr QStringView kMarker = u"ombmail-layout-text-source-id=";
  // A text that opens with visible ASCII has nothing to trim in front, and blanks at its end
  // cannot stand in a match of the marker: read as it is (no library call per comment).
  const char16_t Front = AText.isEmpty() ? 0 : AText.front().unicode();
  const QStringView t = Front > 0x20 && Front < 0x7F ? AText : AText.trimmed();
  if (t.size() < kMarker.size()) return false;
  for (qsizetype I = 0; I < kMarker.size(); ++I) {
    const char16_t C = t[I].unicode();
    if (C >= 0x80) return t.startsWith(kMarker, Qt::CaseInsensitive);
    if ((C >= u'A' && C <= u'Z' ? char16_t(C + 32) : C) != kMarker[I].unicode()) return false;
  }
  return true;
}

// Below these elements neither leading rules nor whole style sheets are taken out of the text.
bool IsCodeElement(const THtmlNode* N)
{
  return N->Kind == hnElement && N->Namespace == hnsHtml &&
         In(N->TagName, {u"pre"_v, u"code"_v, u"textarea"_v, u"samp"_v, u"kbd"_v, u"xmp"_v, u"listing"_v});
}

// Drops what a lean tree leaves out among N's children (N's own kind is the caller's): with
// ABlankTextsOnly, only the blank texts that neither the parent nor inline neighbours keep.
// AKeep is a reused buffer.
void LeanChildren(THtmlNode* N, bool InCode, bool ABlankTextsOnly, std::vector<char>& AKeep)
{
  auto& Keep = AKeep;
  auto& Children = N->Children;
  // The flags are worked out for the whole list before a child is removed, since the test of a
  // blank text looks at its neighbours.
  Keep.assign(Children.size(), 1);
  bool Any = false;
  int ParentKeeps = -1;  // asked once, when the first blank run needs it
  for (size_t I = 0; I < Children.size(); ++I) {
    THtmlNode* C = Children[I].get();
    // With ABlankTextsOnly doctypes and comments stay.
    if (C->Kind == hnDoctype) Keep[I] = ABlankTextsOnly;
    else if (C->Kind == hnComment)
      Keep[I] = ABlankTextsOnly || IsSourceIdComment(C->Text);
    else if (C->Kind == hnText) {
      if (C->Text.isEmpty()) Keep[I] = 0;
      else if (!IsBlank(C)) {
        if (!InCode && !ABlankTextsOnly) {
          // Rules need a brace: other text is left as it is, without a copy.
          if (C->Text.contains(u'{')) C->Text = StripLeadingStyleRules(C->Text);
          // Cutting the rules may leave nothing, and then the node goes as well.
          Keep[I] = !C->Text.isEmpty() && !IsStyleSheetText(C->Text);
        }
      } else {
        if (ParentKeeps < 0) ParentKeeps = KeepsWhitespace(N) || IsInlineElement(N);
        // The neighbours past comments: a prepared page puts a source-id comment before each
        // text, between the space and the element it follows.
        auto Neighbour = [&Children](size_t AFrom, int AStep) -> const THtmlNode* {
          // A step of -1 becomes the largest size_t, and adding it wraps to the index before. From
          // index 0 it gives a value far past the size, which ends the loop.
          for (size_t J = AFrom; J < Children.size(); J += size_t(AStep))
            if (Children[J]->Kind != hnComment) return Children[J].get();
          return nullptr;
        };
        const THtmlNode* Before = I > 0 ? Neighbour(I - 1, -1) : nullptr;
        const THtmlNode* After = Neighbour(I + 1, 1);
        // Unless the parent keeps blanks, there has to be line content on both sides: a blank at
        // the start or end of a form is dropped.
        Keep[I] = ParentKeeps || (Before && After && IsInlineContent(Before) && IsInlineContent(After));
      }
    }
    Any |= !Keep[I];
  }
  if (Any) {
    // Moves the children kept to the front in their order. Overwriting an owning pointer frees the
    // node it held, and the resize frees those left at the end.
    size_t Out = 0;
    for (size_t I = 0; I < Children.size(); ++I)
      if (Keep[I]) {
        if (Out != I) Children[Out] = std::move(Children[I]);
        ++Out;
      }
    Children.resize(Out);
  }
}

// The walk's buffers are kept for the thread's next page: a wide page grows them past the
// size whose allocation makes the heap consolidate its small free chunks.
thread_local std::vector<char> tKeep;

void ReleaseKeep()
{
  // 16,384 flags of one byte; a larger buffer is given back.
  constexpr size_t kKept = size_t(1) << 14;
  if (tKeep.capacity() > kKept) std::vector<char>().swap(tKeep);
}

// ABareLeaves: only elements (and documents) hold children or template contents, as in every
// tree the parser builds; the other nodes are then not visited again once looked at as children.
void MakeLean(THtmlNode* ARoot, bool ABareLeaves)
{
  // Each node with whether it is inside code or typed text, where braces are content.
  static thread_local std::vector<std::pair<THtmlNode*, bool>> tStack;
  auto& Stack = tStack;
  Stack.assign(1, {ARoot, false});
  while (!Stack.empty()) {
    // A copy of the entry, because the pop destroys the original.
    auto [N, InCode] = Stack.back();
    Stack.pop_back();
    if (N->Kind == hnElement && N->Namespace == hnsHtml && In(N->TagName, {u"script"_v, u"style"_v, u"head"_v})) {
      // The element stays in the tree with its attributes; just its children go.
      N->Children.clear();
      continue;
    }
    InCode = InCode || IsCodeElement(N);
    // Asked first: resetting an empty pointer would still write to every node.
    if (N->TemplateContent) N->TemplateContent.reset();
    if (N->Children.empty()) continue;
    // Filtered before the loop below pushes them, so that no dropped node gets onto the stack.
    LeanChildren(N, InCode, false, tKeep);
    for (auto& C : N->Children)
      if (!ABareLeaves || C->Kind == hnElement || C->Kind == hnDocument) Stack.push_back({C.get(), InCode});
  }
  constexpr size_t kKept = size_t(1) << 14;
  if (Stack.capacity() > kKept) decltype(tStack)().swap(Stack);
  ReleaseKeep();
}

}  // namespace

// Forms an id from the number of tag starts at or before the 1-based APosition and from the node
// kind. The answer 0 means no id: the position is not above 0, or no parse is running on this
// thread.
uint64_t SourceNodeId(qsizetype APosition, THtmlNodeKind AKind)
{
  if (APosition <= 0 || !tTagStarts) return 0;
  // N is the number of tag starts at or before APosition.
  const std::vector<qsizetype>& S = *tTagStarts;
  size_t N = tTagCursor;
  // The cursor serves when the position is not behind it: up to eight steps forward, then a binary
  // search of the rest. A position further back takes a search of the whole table.
  if (N <= S.size() && (N == 0 || S[N - 1] <= APosition)) {
    int Steps = 0;
    while (N < S.size() && S[N] <= APosition && ++Steps <= 8) ++N;
    if (N < S.size() && S[N] <= APosition)
      N = size_t(std::upper_bound(S.begin() + qsizetype(N), S.end(), APosition) - S.begin());
  } else {
    N = size_t(std::upper_bound(S.begin(), S.end(), APosition) - S.begin());
  }
  tTagCursor = N;
  return HtmlNodeIdAfter(N, AKind);
}

std::unique_ptr<THtmlNode> ParseHtmlNodes(const QString& AHtml, bool ATrackSource, bool* AOnlyRootUnnumbered)
{
  // Comes before the builder because node ids are looked up in this table, and lives until the
  // function returns.
  const TTagStarts Starts(AHtml);
  THtmlTreeBuilder Builder(AHtml, ATrackSource);
  std::unique_ptr<THtmlNode> Root = Builder.ParseDocument();
  if (!ATrackSource) MakeLean(Root.get(), true);
  // The pointer may be null. A made-up element, a template or a selectedcontent element makes the
  // answer false.
  if (AOnlyRootUnnumbered) *AOnlyRootUnnumbered = !Builder.MadeUnnumbered() && Root->NodeId == 0;
  return Root;
}

void MakeHtmlTreeLean(THtmlNode* ARoot)
{
  // The tree may come from elsewhere, so nodes of other kinds that hold children are visited too.
  if (ARoot) MakeLean(ARoot, false);
}

// Treats the direct children of one parent and goes no deeper. There is no walk from the root to
// bring the code state along, so the ancestors are searched for it; for blank texts alone it is
// not needed.
void MakeHtmlChildrenLean(THtmlNode* AParent, bool ABlankTextsOnly)
{
  if (!AParent) return;
  bool InCode = false;
  if (!ABlankTextsOnly)
    for (const THtmlNode* A = AParent; A && !InCode; A = A->Parent) InCode = IsCodeElement(A);
  LeanChildren(AParent, InCode, ABlankTextsOnly, tKeep);
  ReleaseKeep();
}

std::unique_ptr<THtmlNode> ParseHtmlTree(const QString& AHtml)
{
  return ParseHtmlNodes(AHtml, false);
}

// The same lean parse, with the answer whether foster parenting was used at some point.
std::unique_ptr<THtmlNode> ParseHtmlTree(const QString& AHtml, bool& AFostered)
{
  const TTagStarts Starts(AHtml);
  THtmlTreeBuilder Builder(AHtml, false);
  std::unique_ptr<THtmlNode> Root = Builder.ParseDocument();
  MakeLean(Root.get(), true);
  AFostered = Builder.Fostered();
  return Root;
}

std::unique_ptr<THtmlNode> ParseHtmlFragment(const QString& AHtml, const QString& AContext, bool ATrackSource)
{
  // The table covers the fragment's own text, so ids count from the start of the fragment and not
  // of a page around it.
  const TTagStarts Starts(AHtml);
  THtmlTreeBuilder Builder(AHtml, ATrackSource);
  std::unique_ptr<THtmlNode> Root = Builder.ParseFragment(AContext);
  if (!ATrackSource) MakeLean(Root.get(), true);
  return Root;
}

// --- html5lib's tree format -----------------------------------------------------------------

namespace {

// Prints the node itself; the caller walks the children. A line begins with "| " and two blanks
// for a level, so a p at depth 1 gives "|   <p>".
void PrintNode(const THtmlNode& N, int ADepth, QString& AOut)
{
  const QString Indent = QStringLiteral("| ") + QString(ADepth * 2, u' ');
  switch (N.Kind) {
  case hnDocument: break;
  case hnElement: {
    AOut += Indent + u'<';
    if (N.Namespace == hnsSvg) AOut += QLatin1String("svg ");
    if (N.Namespace == hnsMathMl) AOut += QLatin1String("math ");
    AOut += N.TagName + QLatin1String(">\n");
    std::vector<std::pair<QString, QString>> Attrs;
    for (const THtmlAttribute& A : N.Attributes) {
      QString Name = A.Name;
      // The format writes the prefix apart from the name: "xlink:href" becomes "xlink href".
      // "xmlns" has no colon and stays as it is.
      if (N.Namespace != hnsHtml && IsForeignAttribute(Name)) {
        const qsizetype Colon = Name.indexOf(u':');
        Name = Colon > 0 ? Name.left(Colon) + u' ' + Name.mid(Colon + 1) : Name;
      }
      Attrs.emplace_back(Name, A.Value);
    }
    // Sorted by name, so that the order in the source does not change the output.
    std::sort(Attrs.begin(), Attrs.end());
    for (const auto& [Name, Value] : Attrs)
      AOut += Indent + QLatin1String("  ") + Name + QLatin1String("=\"") + Value + QLatin1String("\"\n");
    break;
  }
  case hnText:
  case hnRawText: AOut += Indent + u'"' + N.Text + QLatin1String("\"\n"); break;
  case hnComment: AOut += Indent + QLatin1String("<!-- ") + N.Text + QLatin1String(" -->\n"); break;
  case hnDoctype: {
    const THtmlDoctypeIds Ids = N.Doctype ? *N.Doctype : THtmlDoctypeIds{};
    AOut += Indent + QLatin1String("<!DOCTYPE ") + Ids.Name;
    // If one of the ids is present both are printed, the absent one as empty quotes.
    if (N.HasPublicId || N.HasSystemId) AOut += QLatin1String(" \"") + Ids.PublicId + QLatin1String("\" \"") + Ids.SystemId + u'"';
    AOut += QLatin1String(">\n");
    break;
  }
  }
}

}  // namespace

QString HtmlTreeToTestFormat(const THtmlNode& ARoot)
{
  QString Out;
  struct TItem { const THtmlNode* Node; int Depth; bool Content; };
  std::vector<TItem> Stack;
  // Pushed last to first, so that the nodes come off the stack in document order.
  for (size_t I = ARoot.Children.size(); I-- > 0;) Stack.push_back({ARoot.Children[I].get(), 0, false});
  while (!Stack.empty()) {
    const TItem It = Stack.back();
    Stack.pop_back();
    if (It.Content) {
      // The contents of a template get a line of their own, with their nodes one level further in.
      Out += QStringLiteral("| ") + QString(It.Depth * 2, u' ') + QLatin1String("content\n");
      for (size_t I = It.Node->Children.size(); I-- > 0;) Stack.push_back({It.Node->Children[I].get(), It.Depth + 1, false});
      continue;
    }
    PrintNode(*It.Node, It.Depth, Out);
    for (size_t I = It.Node->Children.size(); I-- > 0;) Stack.push_back({It.Node->Children[I].get(), It.Depth + 1, false});
    // Pushed last and so printed first, ahead of the template's ordinary children.
    if (It.Node->TemplateContent) Stack.push_back({It.Node->TemplateContent.get(), It.Depth + 1, true});
  }
  return Out;
}
