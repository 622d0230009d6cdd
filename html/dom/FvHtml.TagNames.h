#pragma once
// Interned tag names: every element name the tree builder's rules name, and the common ones,
// each with a small id. The tokenizer hands such names out as strings over one static array, so
// the id of a node's or token's name is found from where its text lies, with no comparison;
// other strings (changed names, adjusted SVG names) are looked up by text. A name outside the
// table has id 0. Sets of names are bit sets made at compile time.

#include <QString>
#include <QStringView>

#include <cstddef>
#include <cstdint>
#include <initializer_list>

namespace HtmlTags {

inline constexpr QStringView kNames[] = {
    u"",  // id 0: not in the table
    u"a", u"abbr", u"acronym", u"address", u"annotation-xml", u"applet", u"area", u"article", u"aside", u"audio",
    u"b", u"base", u"basefont", u"bdi", u"bdo", u"bgsound", u"big", u"blockquote", u"body", u"br", u"button",
    u"canvas", u"caption", u"center", u"cite", u"code", u"col", u"colgroup", u"data", u"datalist", u"dd", u"del",
    u"desc", u"details", u"dfn", u"dialog", u"dir", u"div", u"dl", u"dt", u"em", u"embed", u"fieldset",
    u"figcaption", u"figure", u"font", u"footer", u"foreignObject", u"form", u"frame", u"frameset", u"g", u"h1",
    u"h2", u"h3", u"h4", u"h5", u"h6", u"head", u"header", u"hgroup", u"hr", u"html", u"i", u"iframe", u"image",
    u"img", u"input", u"ins", u"kbd", u"keygen", u"label", u"legend", u"li", u"link", u"listing", u"main",
    u"malignmark", u"map", u"mark", u"marquee", u"math", u"menu", u"meta", u"meter", u"mglyph", u"mi", u"mn", u"mo",
    u"ms", u"mtext", u"nav", u"nobr", u"noembed", u"noframes", u"noscript", u"object", u"ol", u"optgroup",
    u"option", u"output", u"p", u"param", u"path", u"picture", u"plaintext", u"pre", u"progress", u"q", u"rb",
    u"rp", u"rt", u"rtc", u"ruby", u"s", u"samp", u"script", u"search", u"section", u"select", u"selectedcontent",
    u"slot", u"small", u"source", u"span", u"strike", u"strong", u"style", u"sub", u"summary", u"sup", u"svg",
    u"table", u"tbody", u"td", u"template", u"textarea", u"tfoot", u"th", u"thead", u"time", u"title", u"tr",
    u"track", u"tt", u"u", u"ul", u"var", u"video", u"wbr", u"xmp"};
inline constexpr size_t kCount = std::size(kNames);
static_assert(kCount <= 256);

constexpr bool Same(QStringView A, QStringView B)
{
  if (A.size() != B.size()) return false;
  for (qsizetype I = 0; I < A.size(); ++I)
    if (A.utf16()[I] != B.utf16()[I]) return false;
  return true;
}

constexpr size_t TotalUnits()
{
  size_t N = 0;
  for (QStringView S : kNames) N += size_t(S.size());
  return N;
}

// All names one after another, the id found at each name's first unit, and where each begins.
struct TTable {
  char16_t Units[TotalUnits()] = {};
  uint8_t IdAt[TotalUnits()] = {};
  uint16_t Offset[kCount] = {};
};

constexpr TTable MakeTable()
{
  TTable T;
  size_t P = 0;
  for (size_t I = 1; I < kCount; ++I) {
    T.Offset[I] = uint16_t(P);
    T.IdAt[P] = uint8_t(I);
    for (qsizetype K = 0; K < kNames[I].size(); ++K) T.Units[P++] = kNames[I].utf16()[K];
  }
  return T;
}

inline constexpr TTable kTable = MakeTable();

consteval uint8_t IdOfName(QStringView AName)
{
  for (size_t I = 1; I < kCount; ++I)
    if (Same(kNames[I], AName)) return uint8_t(I);
  throw "tag name missing from the table";
}

// Looks the text up; for strings that do not lie in the table.
uint8_t IdByText(QStringView AName);

// Inline everywhere: the tree builder asks this for nearly every open element it looks at.
[[gnu::always_inline]] inline uint8_t Id(QStringView AName)
{
  const uintptr_t P = uintptr_t(AName.utf16()) - uintptr_t(kTable.Units);
  if (P < sizeof(kTable.Units)) {
    const uint8_t I = kTable.IdAt[P / sizeof(char16_t)];
    if (I && kNames[I].size() == AName.size()) return I;
  }
  return IdByText(AName);
}

// The table's string for id AId (a view of the static array: copies cost no allocation and no
// reference count). Made in line as fromRawData makes it: the tokenizer asks for every tag.
inline QString Name(uint8_t AId)
{
  return QString(QStringPrivate(nullptr, const_cast<char16_t*>(kTable.Units + kTable.Offset[AId]), kNames[AId].size()));
}

// A set of names, built at compile time; naming a tag the table lacks does not compile.
class TSet {
public:
  consteval TSet(std::initializer_list<QStringView> ANames)
  {
    for (QStringView N : ANames) {
      const uint8_t I = IdOfName(N);
      FBits[I / 64] |= uint64_t(1) << (I % 64);
    }
  }
  constexpr bool Has(uint8_t AId) const { return AId != 0 && ((FBits[AId / 64] >> (AId % 64)) & 1) != 0; }

private:
  uint64_t FBits[4] = {};
};

}  // namespace HtmlTags
