#pragma once
// Small text and length routines the layout builder shares: the white-space rule that turns DOM
// text into run text, text-transform, the editor's tab-stop and placeholder attributes, lengths
// from attributes and inline styles, tracking-pixel images, and one declaration or colour read
// straight from a style attribute. Pure functions; nothing raises; any thread.

#include "html/css/FvHtml.CssStyle.h"
#include "html/layout/FvHtml.LayoutModel.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <initializer_list>

class THtmlNode;

// HTML references decoded twice, line breaks made CR LF, then: kept as they are (pre), or
// lines with spaces collapsed and trimmed (pre-line), or every break and tab a space and runs
// of spaces collapsed (normal; not trimmed, U+00A0 kept).
QString NormalizeWhitespace(const QString& AText, bool APreserveWhitespace, bool APreserveLineBreaks);
// As NormalizeWhitespace, for a text that holds no "&" (nothing to decode) and so is not scanned for one.
QString NormalizePlainWhitespace(const QString& AText, bool APreserveWhitespace, bool APreserveLineBreaks);
QString CollapseSpaces(const QString& AText);
QString TrimSpaces(const QString& AText);
// Twice through the one decoder, so a doubly escaped reference ends as its character.
QString DecodeHtmlTwice(const QString& AText);

// Case changes of ASCII letters only; capitalize lower-cases the text first. Same length out.
QString ApplyTextTransform(const QString& AText, THtmlTextTransformKind AKind);

struct THtmlEditorTab {
  float IntervalPx = 48;
  float PositionPx = 0;
  THtmlEditorTabAlignment Alignment = hetaLeft;
  THtmlEditorTabLeader Leader = hetlNone;
};
// The nearest element from ANode upwards marked data-omb-editor-tab="1"; false (and the
// default stop) without one.
bool EditorTabInfo(const THtmlNode* ANode, THtmlEditorTab& ATab);
bool IsEditorPlaceholderNode(const THtmlNode* ANode);
// An element whose tag is one of ATags, ASCII case ignored.
bool IsLayoutTag(const THtmlNode* ANode, std::initializer_list<QStringView> ATags);
// AText without the characters up to U+0020 at both ends (a no-break space stays).
QStringView TrimLowView(QStringView AText);
// Nothing but characters up to U+0020.
inline bool IsLowBlank(QStringView AText) { return TrimLowView(AText).isEmpty(); }

// A length attribute in px: ADefault for empty text or a percentage, 0 for keywords and
// unreadable text, else clamped to 1..32768.
float ParseLengthPx(const QString& AText, float ADefault);
// A picture's height as the cascade left it: a rule's or the style attribute's height over the
// height attribute (a keyword such as auto gives 0); the attribute only on elements whose style
// does not read it.
float DeclaredHeightPx(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle);
// A picture's width likewise: the style's, which holds the width attribute when nothing declares
// one, else the attribute read as pixels.
float DeclaredWidthPx(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle);
bool IsTrackingPixelSource(float AWidth, float AHeight, const QString& ASource, const QString& AAlt);
// A picture of declared size at most 1 x 1 without alt text, whatever its source: it shows
// nothing, so the walk drops it (unknown sizes, 0, do not count).
bool IsPixelImage(float AWidth, float AHeight, const QString& AAlt);
bool ContainsAnyFragment(const QString& AText, const QStringList& AFragments);
int HtmlLengthWithoutComments(const QString& AHtml);

// The trimmed value of the last declaration of AProperty in a style attribute; true when it is
// not empty. Case and "!important" of the value stay.
bool StyleDeclarationValue(const QString& AStyleText, const QString& AProperty, QString& AValue);
// For an opaque linear gradient the colour text that stands for it (hex, then rgb(a), then the
// first of a short list of names), else empty.
QString GradientFallbackColorText(const QString& AText);
// Only "#rgb", "#rrggbb", "rgb(r, g, b)" and gradients whose fallback is one of those; the
// colour is always opaque.
bool TryParseStyleColor(const QString& AText, TAlphaColor& AColor);
