/*
 * Builds ordered JSON from a viewport's paint layers and dirty flags, and tests rectangles for
 * overlap. Each layer passes through PaintLayerToJson, which chains key and value pairs onto a
 * TObj and hands the finished object to the array. No state is kept between calls, so the output
 * depends on the arguments alone.
 */
#include "html/scene/FvHtml.Scene.LayerJson.h"

#include "html/scene/FvHtml.Scene.Json.h"

namespace {

TFvJsonValue Int(int64_t AValue) { return TFvJsonValue::Number(AValue); }
TFvJsonValue Bool(bool AValue) { return TFvJsonValue::Bool(AValue); }
TFvJsonValue N2(double AValue) { return JsonRoundedNumber(AValue, 2); }
TFvJsonValue N3(double AValue) { return JsonRoundedNumber(AValue, 3); }

// Each call returns the object itself, so pairs can be chained; keys land in V in the order of the
// calls.
struct TObj {
  TFvJsonValue V = TFvJsonValue::Object();
  TObj& operator()(const char* AKey, TFvJsonValue AValue)
  {
    V.Add(QString::fromLatin1(AKey), std::move(AValue));
    return *this;
  }
};

}  // namespace

TFvJsonValue PaintLayerToJson(int AIndex, const THtmlPaintLayer& ALayer)
{
  const THtmlPaintLayer& L = ALayer;
  TObj O;
  O("index", Int(AIndex));
  O("parentLayerIndex", Int(L.ParentLayerIndex))("contextIndex", Int(L.ContextIndex));
  O("ownedContextIndex", Int(L.OwnedContextIndex))("chunkIndex", Int(L.ChunkIndex));
  O("clipNodeIndex", Int(L.ClipNodeIndex))("effectNodeIndex", Int(L.EffectNodeIndex));
  O("transformNodeIndex", Int(L.TransformNodeIndex));
  O("bounds", RectToJson(L.Bounds));
  O("hasClipRect", Bool(L.HasClipRect));
  // The key is written either way, so the set of keys does not vary, and null tells "no clip"
  // apart from an empty rectangle.
  O("clipRect", L.HasClipRect ? RectToJson(L.ClipRect) : TFvJsonValue::Null());
  O("clipFragmentIndexes", IntegerArrayToJson(L.ClipFragmentIndexes));
  O("childLayerIndexes", IntegerArrayToJson(L.ChildLayerIndexes));
  O("itemIndexes", IntegerArrayToJson(L.ItemIndexes));
  O("fragmentIndexes", IntegerArrayToJson(L.FragmentIndexes));
  O("compositeOpacity", N3(L.CompositeOpacity));
  O("relativeTransformX", N2(L.RelativeTransformX))("relativeTransformY", N2(L.RelativeTransformY));
  O("relativeScaleX", N3(L.RelativeScaleX))("relativeScaleY", N3(L.RelativeScaleY));
  O("relativeRotationDeg", N3(L.RelativeRotationDeg));
  O("relativeTransformMatrix", MatrixToJson(L.RelativeTransformMatrix));
  O("localBlurPx", N2(L.LocalBlurPx));
  O("localBrightness", N3(L.LocalBrightness))("localGrayscale", N3(L.LocalGrayscale));
  O("cornerRadius", N2(L.CornerRadius));
  O("hasRoundedClip", Bool(L.HasRoundedClip))("dirty", Bool(L.Dirty));
  O("isStackingContext", Bool(L.IsStackingContext))("isGroupLayer", Bool(L.IsGroupLayer));
  // V is a member of a local, which a plain return would copy.
  return std::move(O.V);
}

TFvJsonValue PaintLayersToJson(const QList<THtmlPaintLayer>& ALayers)
{
  TFvJsonValue A = TFvJsonValue::Array();
  for (qsizetype I = 0; I < ALayers.size(); ++I) A.Append(PaintLayerToJson(int(I), ALayers[I]));
  return A;
}

TFvJsonValue DirtyFragmentsToJson(const QList<THtmlDocumentDirtyFlags>& AFlags)
{
  TFvJsonValue A = TFvJsonValue::Array();
  for (qsizetype I = 0; I < AFlags.size(); ++I) {
    // Flags 0, 2, 0 give a single object with fragmentIndex 1, so a reader must use that index and
    // not the array position.
    if (AFlags[I] == 0) continue;
    TObj O;
    O("fragmentIndex", Int(I))("flags", TFvJsonValue::String(DirtyFlagsText(AFlags[I])));
    A.Append(std::move(O.V));
  }
  return A;
}

// Negates the four ways of lying strictly apart: if A ends at x = 10 where B starts, 10 > 10 is
// false and they overlap.
bool RectsOverlap(const QRectF& A, const QRectF& B)
{
  // Edges compared directly: QRectF::intersects treats touching rectangles as apart.
  return !(B.top() > A.bottom() || A.top() > B.bottom() || B.left() > A.right() || A.left() > B.right());
}
