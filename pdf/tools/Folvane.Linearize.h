#pragma once
// Linearised output ("fast web view"): the first page and the document-level objects come
// first, with a cross-reference section of their own and a hint stream, so that a viewer can
// show the first page before the rest of the file has arrived.
//
// Errors: EpdfError for encrypted documents, documents without pages and a layout whose
// stated length does not hold; errors of saving and reading objects pass through.

#include "pdf/core/Folvane.Document.h"

#include <QByteArray>

#include <cstdint>
#include <unordered_map>
#include <vector>

// Bits gathered most significant first into bytes (the hint tables).
class TBitWriter {
public:
  // Appends the low ABits bits of AValue; 0 bits write nothing.
  void Write(int64_t AValue, int32_t ABits);
  // Pads pending bits with zeros up to the byte boundary.
  void Flush();
  // Flushes, then gives every byte written.
  QByteArray Bytes();
  // Completed bytes, pending bits not counted.
  int64_t Size() const { return FData.size(); }

private:
  QByteArray FData;
  int32_t FByte = 0;
  int32_t FBits = 0;
};

// Bits needed for AValue: 0 for 0 or less, else the position of its highest set bit plus 1.
int32_t BitsFor(int64_t AValue);

// Object numbers referenced inside AObject (Parent values left out), depth first, repeats kept.
void CollectRefs(const TpdfObject* AObject, std::vector<int32_t>& AList);

// One run on one document (not owned); the document should hold one revision of plain
// objects (PdfLinearize prepares it so).
class TLinearizer {
public:
  explicit TLinearizer(TpdfDocument& ADoc) : FDoc(ADoc) {}
  QByteArray Run();

private:
  std::vector<int32_t> ObjectClosure(int32_t ANum, bool ASkipPages);
  TpdfDocument& FDoc;
  std::vector<int32_t> FPageNums;
  // Pages (true) and page tree nodes (false).
  std::unordered_map<int32_t, bool> FIsPage;
  // The catalog: a walk that reaches it again (a signature's /Data) stops there.
  int32_t FRootNum = 0;
};

// The linearised bytes of ADoc; the caller's document is not changed.
QByteArray PdfLinearize(TpdfDocument& ADoc);
