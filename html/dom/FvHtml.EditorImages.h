#pragma once
// Images and floating objects: the source, alternative text and size of an image, inserting a
// new image at a text position, and the layout of an image as a positioned object (anchor, text
// wrap, offsets, distances to the text, stacking order). The layout lives in the image element's
// "data-omb-object-" attributes and is mirrored into its inline style (float, margins, relative
// position), so that a browser lays the image out as the editor placed it. Text-box objects
// (elements whose "data-omb-object-kind" is "textbox") are moved and resized the same way.
// An image node is an attached "img" atom or a "picture"; the attributes sit on the "img" found
// by FindImageElement. Sources are checked only with IsSafeImageUrl; object ids are QUuids in
// their 36-character lower-case text. Every out value is reset on entry. A False result leaves
// the document (ToHtml, Revision) unchanged; nothing raises; one thread at a time. Returned
// nodes are borrowed from the document.

#include "html/dom/FvHtml.Dom.h"

#include <QString>
#include <QStringView>

#include <cstdint>

enum THtmlEditorObjectAnchor : uint8_t { heoaInline, heoaCharacter, heoaParagraph, heoaPage };

enum THtmlEditorTextWrap : uint8_t { hetwInline, hetwSquareLeft, hetwSquareRight, hetwTopBottom, hetwInFront };

// Offsets and distances in CSS pixels.
struct THtmlEditorObjectLayout {
  QString ObjectId;
  THtmlEditorObjectAnchor Anchor = heoaInline;
  THtmlEditorTextWrap Wrap = hetwInline;
  float OffsetX = 0;
  float OffsetY = 0;
  float DistanceLeft = 0;
  float DistanceTop = 0;
  float DistanceRight = 0;
  float DistanceBottom = 0;
  int ZOrder = 0;
  bool operator==(const THtmlEditorObjectLayout&) const = default;
};

// The "img" that carries an image node's attributes: an "img" itself; for a "picture" the first
// child (in order) for which this yields an element; null for anything else.
THtmlNode* FindImageElement(THtmlNode* ANode);
// A pixel size ("12", "12.5px", "7px !important"): greater than 0 and at most 32767, rounded
// half to even and held within 1..32767. False and 0 for anything else.
bool ParseImagePixelLength(QStringView AText, int& APixels);
// AName "width" or "height": from the style declaration when there is one (explicit, 0 when it
// does not parse), else from the attribute (explicit), else 0 and not explicit.
void ReadImageDimension(const THtmlNode* AImage, QStringView AName, int& APixels, bool& AExplicit);

bool QueryImageById(THtmlDomDocument& ADoc, uint64_t ANodeId, QString& ASource, QString& AAltText, int& AWidthPx,
                    int& AHeightPx, bool& AWidthExplicit, bool& AHeightExplicit);
// Sets the alternative text (empty removes it) and sets (both sizes 1..32767) or clears (both
// 0) the explicit size; True when anything changed.
bool SetImagePropertiesById(THtmlDomDocument& ADoc, uint64_t ANodeId, const QString& AAltText, int AWidthPx,
                            int AHeightPx, bool AUseExplicitSize);
bool QueryImageObjectLayoutById(THtmlDomDocument& ADoc, uint64_t ANodeId, THtmlEditorObjectLayout& ALayout);
// Writes the layout (numbers held within their limits, an id that is no GUID replaced by a new
// one); False for non-finite offsets or distances, and when nothing changed.
bool SetImageObjectLayoutById(THtmlDomDocument& ADoc, uint64_t ANodeId, const THtmlEditorObjectLayout& ALayout);
// Moves an object by a delta; False for a zero delta.
bool OffsetImageById(THtmlDomDocument& ADoc, uint64_t ANodeId, float ADeltaX, float ADeltaY);
// True when the atom ANodeId lies inside a "td" or "th".
bool ImageIsInsideTableCellById(THtmlDomDocument& ADoc, uint64_t ANodeId);
// The id of the nearest ancestor-or-self text-box object of ANodeId; 0 when there is none.
uint64_t ResolveEditableObjectNodeId(THtmlDomDocument& ADoc, uint64_t ANodeId);
// With ASetSize resizes the text-box object around ANodeId (sizes held within 24..32767), else
// moves it by the delta (False for a non-finite delta); True when anything changed.
bool SetEditableObjectGeometryById(THtmlDomDocument& ADoc, uint64_t ANodeId, int AWidthPx, int AHeightPx,
                                   float ADeltaX, float ADeltaY, bool ASetSize);
// An attached text node with a parent, an offset inside it, in a paragraph block or table cell.
bool CanInsertImageById(THtmlDomDocument& ADoc, uint64_t AReferenceNodeId, int ATextOffset);
// Inserts an inline image (sizes 0..32767, 0 writes no size) at the text position; the caret is
// at offset 0 of the text after it (a new placeholder when there is none).
bool InsertImageById(THtmlDomDocument& ADoc, uint64_t AReferenceNodeId, int ATextOffset, const QString& ASource,
                     const QString& AAltText, int AWidthPx, int AHeightPx, THtmlNode*& ACaretNode, int& ACaretOffset);
