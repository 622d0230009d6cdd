/*
 * Turns load failures into nullptr. The dictionary and array readers go through PdfSafeResolve,
 * which catches EpdfError alone, and then test the type of what came back.
 */
#include "pdf/core/Folvane.SafeRead.h"

TpdfObject* PdfSafeResolve(TpdfDocument& ADoc, TpdfObject* AObject)
{
  if (!AObject) return nullptr;
  try {
    return ADoc.Resolve(AObject);
  } catch (const EpdfError&) {
    return nullptr;
  }
}

TpdfDict* PdfSafeDict(TpdfDocument& ADoc, TpdfObject* AObject)
{
  TpdfObject* o = PdfSafeResolve(ADoc, AObject);
  if (auto d = PdfAs<TpdfDict>(o)) return d;
  if (auto s = PdfAs<TpdfStream>(o)) return s->Dict();
  return nullptr;
}

TpdfArray* PdfSafeArray(TpdfDocument& ADoc, TpdfObject* AObject) { return PdfAs<TpdfArray>(PdfSafeResolve(ADoc, AObject)); }

// Catalog() does not go through PdfSafeResolve, so it needs a catch of its own.
TpdfDict* PdfSafeCatalog(TpdfDocument& ADoc)
{
  try {
    return ADoc.Catalog();
  } catch (const EpdfError&) {
    return nullptr;
  }
}
