#pragma once
// Character formats of an editor range: whether text is bold, italic, underlined or struck
// through (read from the tags and inline styles of its ancestors, never from style sheets), and
// switching them or a whole character style on for a range. A change only wraps the pieces of
// the text nodes in the range into new "span" elements carrying an inline style; formatting
// elements around the text are never removed or merged, and each wrapped text node keeps its id.
// Text that a span would not survive in (non-editable containers, title, textarea, foreign
// content, table structure, select) takes no part in a range, for the query as for the change.
// Nothing raises; a False result leaves the document (ToHtml, Revision) unchanged. One thread at
// a time. Returned nodes are borrowed from the document.

#include "html/dom/FvHtml.Dom.h"

#include <QString>
#include <QStringView>

#include <cstdint>
#include <initializer_list>

enum THtmlEditorInlineFormat : uint8_t { heifBold, heifItalic, heifUnderline, heifStrikeThrough };

// A set of THtmlEditorInlineFormat.
class THtmlEditorInlineFormats {
public:
  constexpr THtmlEditorInlineFormats() = default;
  constexpr THtmlEditorInlineFormats(std::initializer_list<THtmlEditorInlineFormat> AFormats)
  {
    for (THtmlEditorInlineFormat F : AFormats) Include(F);
  }
  constexpr bool Has(THtmlEditorInlineFormat AFormat) const { return (FBits >> unsigned(AFormat)) & 1u; }
  constexpr void Include(THtmlEditorInlineFormat AFormat) { FBits = uint8_t(FBits | (1u << unsigned(AFormat))); }
  constexpr void Exclude(THtmlEditorInlineFormat AFormat) { FBits = uint8_t(FBits & ~(1u << unsigned(AFormat))); }
  constexpr bool IsEmpty() const { return FBits == 0; }
  constexpr bool operator==(const THtmlEditorInlineFormats&) const = default;

private:
  uint8_t FBits = 0;
};

// What a character style sets. A format in DefinedFormats is switched on when it is also in
// EnabledFormats, else off; the CSS values are written into the span exactly as held.
struct THtmlEditorCharacterStyle {
  THtmlEditorInlineFormats DefinedFormats;
  THtmlEditorInlineFormats EnabledFormats;
  bool FontFamilyDefined = false;
  QString FontFamilyCss;
  bool FontSizeDefined = false;
  QString FontSizeCss;
  bool FontColorDefined = false;
  QString FontColorCss;
  bool BackgroundColorDefined = false;
  QString BackgroundColorCss;

  // No format defined and none of the four values defined (enabled formats alone do not count).
  bool IsEmpty() const;
};

// Whether the text of ANode shows AFormat, from the tags and "style" attributes of its element
// ancestors (ANode itself is not examined); the nearest ancestor that decides wins. False for null.
bool HasInlineFormat(const THtmlNode* ANode, THtmlEditorInlineFormat AFormat);
// The value of the last declaration of AProperty in AStyle, split at every ";" (quotes and
// parentheses are not regarded), trimmed, with its first "!important" removed.
bool ReadStylePropertyValue(QStringView AStyle, QStringView AProperty, QString& AValue);
// The same for "text-decoration" and "text-decoration-line" together (the last of either wins).
bool ReadTextDecorationValue(QStringView AStyle, QString& AValue);
// The declaration text of the span that wraps (a piece of) ATextNode for AStyle; formats of the
// text decoration that AStyle leaves undefined keep ATextNode's current state.
QString BuildCharacterStyleCss(const THtmlEditorCharacterStyle& AStyle, const THtmlNode* ATextNode);

// True when the range (two text positions, either order) holds a non-empty piece of text; then
// AAnyFormatted tells whether some piece has AFormat and AAllFormatted whether all have it.
bool QueryInlineFormatById(THtmlDomDocument& ADoc, uint64_t AStartNodeId, int AStartOffset, uint64_t AEndNodeId,
                           int AEndOffset, THtmlEditorInlineFormat AFormat, bool& AAnyFormatted, bool& AAllFormatted);
// Switches AFormat on (AEnabled) or off over the range. Unless AForce, False (unchanged) when the
// request would change nothing. The out values give the range covering the formatted text.
bool ApplyInlineFormatById(THtmlDomDocument& ADoc, uint64_t AStartNodeId, int AStartOffset, uint64_t AEndNodeId,
                           int AEndOffset, THtmlEditorInlineFormat AFormat, bool AEnabled,
                           THtmlNode*& AFormattedStartNode, int& AFormattedStartOffset, THtmlNode*& AFormattedEndNode,
                           int& AFormattedEndOffset);
bool ApplyInlineFormatById(THtmlDomDocument& ADoc, uint64_t AStartNodeId, int AStartOffset, uint64_t AEndNodeId,
                           int AEndOffset, THtmlEditorInlineFormat AFormat, bool AEnabled, bool AForce,
                           THtmlNode*& AFormattedStartNode, int& AFormattedStartOffset, THtmlNode*& AFormattedEndNode,
                           int& AFormattedEndOffset);
// Wraps every non-empty piece of text in the range into its own span styled by AStyle. False,
// unchanged, for an empty style, an invalid or empty range.
bool ApplyCharacterStyleById(THtmlDomDocument& ADoc, uint64_t AStartNodeId, int AStartOffset, uint64_t AEndNodeId,
                             int AEndOffset, const THtmlEditorCharacterStyle& AStyle, THtmlNode*& AFormattedStartNode,
                             int& AFormattedStartOffset, THtmlNode*& AFormattedEndNode, int& AFormattedEndOffset);
