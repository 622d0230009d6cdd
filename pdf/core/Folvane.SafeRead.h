#pragma once
// Tolerant reading: readers of outlines, layers, annotations and fields walk dictionaries of
// documents that may be damaged, and an object that cannot be loaded (a broken object stream)
// reads as absent instead of ending the whole walk. The forms of PdfResolveDict and its kin
// that never raise EpdfError; other exceptions (out of memory) pass.
//
// Ownership: what they return is owned by the document. Threads: as the document.

#include "pdf/core/Folvane.Document.h"

// The resolved object; nullptr for nullptr or an object that cannot be loaded.
TpdfObject* PdfSafeResolve(TpdfDocument& ADoc, TpdfObject* AObject);
// The resolved dictionary, or the dictionary of a resolved stream; else nullptr.
TpdfDict* PdfSafeDict(TpdfDocument& ADoc, TpdfObject* AObject);
TpdfArray* PdfSafeArray(TpdfDocument& ADoc, TpdfObject* AObject);
// The document catalog; nullptr when it cannot be loaded.
TpdfDict* PdfSafeCatalog(TpdfDocument& ADoc);

template <class T>
T* PdfSafeAs(TpdfDocument& ADoc, TpdfObject* AObject)
{
  return PdfAs<T>(PdfSafeResolve(ADoc, AObject));
}
