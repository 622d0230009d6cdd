#pragma once
// The paint scene as ordered JSON values: every scene record, the kernel's constraint spaces and
// fragments, and the small value writers (colour, rectangle, matrix, arrays) that other dumps
// reuse. Keys come in a fixed order; lengths are rounded to two decimals, opacities, scales and
// angles to three, matrix factors to four (halves to even). The caller owns every returned value
// and turns it into text with FvJsonWrite. Nothing raises on data; pure functions, any thread.
#include "html/kernel/FvHtml.Kernel.Fragments.h"
#include "html/kernel/FvHtml.Kernel.Paragraph.h"
#include "html/scene/FvHtml.Scene.Model.h"
#include "platform/rtl/FvRtl.Json.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QRectF>
#include <QString>
#include <QTransform>

#include <cstdint>
#include <vector>

// At most this many text tokens are written per item: the first and the last half of them.
inline constexpr int kHtmlJsonMaxTextTokens = 4096;

// A single rounded to ADecimals places (halves to even) as a JSON number; NaN and infinities
// give null.
TFvJsonValue JsonRoundedNumber(double AValue, int ADecimals);

// "#AARRGGBB", upper-case hexadecimal, alpha first.
QString JsonColorText(TAlphaColor AColor);
// "left", "top", "right", "bottom", "width", "height", two decimals each.
TFvJsonValue RectToJson(const QRectF& ARect);
TFvJsonValue RectToJson(const TRectF& ARect);
// "m11", "m12", "m21", "m22" (four decimals), "m31", "m32" (the translation, two decimals).
TFvJsonValue MatrixToJson(const QTransform& AMatrix);
TFvJsonValue IntegerArrayToJson(const QList<int32_t>& AValues);
TFvJsonValue FloatArrayToJson(const QList<float>& AValues);  // two decimals each
TFvJsonValue RectArrayToJson(const QList<QRectF>& ARects);
// The members present, in the order "bold", "italic", "underline", "strikeout".
TFvJsonValue FontStylesToJson(THtmlFontStyles AStyles);
TFvJsonValue TextBreakTokenToJson(const THtmlTextLayoutBreakToken& AToken);

// One paint item; AIndex is its position in the scene. Text tokens are merged into paint tokens
// first and capped at kHtmlJsonMaxTextTokens.
TFvJsonValue PaintItemToJson(int AIndex, const THtmlPaintItem& AItem);
// One text token object (the item writer's form), for callers that dump tokens on their own.
TFvJsonValue TextTokenToJson(const THtmlTextLayoutToken& AToken);

// Arrays of one object per record, in order, each with its position as "index" where it has one.
TFvJsonValue LayoutFragmentsToJson(const QList<THtmlLayoutFragment>& AFragments);
TFvJsonValue LayoutObjectsToJson(const QList<THtmlLayoutObject>& AObjects);
TFvJsonValue ConstraintSpacesToJson(const QList<THtmlNgConstraintSpace>& ASpaces);
TFvJsonValue KernelFragmentsToJson(const QList<THtmlNgFragment>& AFragments);
TFvJsonValue FragmentTreeNodesToJson(const QList<THtmlFragmentTreeNode>& ANodes);
TFvJsonValue PaintChunksToJson(const QList<THtmlPaintChunk>& AChunks);
TFvJsonValue StackingContextsToJson(const QList<THtmlStackingContext>& AContexts);
TFvJsonValue ClipNodesToJson(const QList<THtmlClipPropertyNode>& ANodes);
TFvJsonValue EffectNodesToJson(const QList<THtmlEffectPropertyNode>& ANodes);
TFvJsonValue TransformNodesToJson(const QList<THtmlTransformPropertyNode>& ANodes);
// Text probes ("rect", "text", "url") when AImages is false, image probes ("rect", "imageAlt",
// "imageCaption", "imageKey", "url") when it is true.
TFvJsonValue SceneProbesToJson(const QList<THtmlSceneProbe>& AProbes, bool AImages);

// The scene's records under "items", "layoutKernelConstraintSpaces", "layoutKernelFragments",
// "layoutKernelBlockToFragment", "layoutFragments", "layoutObjects", "fragmentTreeNodes",
// "paintChunks", "clipNodes", "effectNodes", "transformNodes", "stackingContexts",
// "textProbes", "imageProbes", in that order.
TFvJsonValue PaintSceneToJson(const THtmlPaintScene& AScene);
// The same as UTF-8 text, one member per line with AIndent blanks per level (0: one line).
QByteArray PaintSceneJsonText(const THtmlPaintScene& AScene, int AIndent = 1);

// The id attribute of every element of AHtml that has a non-empty one, by node id (the ids the
// layout gives its blocks and runs: source positions, so a parse of the same text agrees).
QHash<uint64_t, QString> HtmlElementIdsByNodeId(const QString& AHtml);
// The developer command's short form: one compact JSON object a line per item, "kind", "id",
// "x", "y", "w", "h" (the item's rectangle, two decimals). The id is the one of the item's source
// node in AIdsByNode, else ABlockIds at its source block, else empty.
QByteArray PaintSceneRectsJsonLines(const THtmlPaintScene& AScene, const QHash<uint64_t, QString>& AIdsByNode,
                                    const QList<QString>& ABlockIds = {});

// Labels of the enumerations as the dump writes them; values outside the enumeration give the
// fallback label ("unknown", "block", "auto", ...).
const char* HtmlPaintItemKindLabel(THtmlPaintItemKind AKind);
const char* HtmlLayoutFragmentKindLabel(THtmlLayoutFragmentKind AKind);
const char* HtmlNgConstraintSpaceKindLabel(THtmlNgConstraintSpaceKind AKind);
const char* HtmlNgFragmentKindLabel(THtmlNgFragmentKind AKind);
