#pragma once
// Optional content groups (layers): the flat, display-ordered list of the catalog's
// OCProperties for the layers panel, and storing one group's default visibility.
//
// The reader never raises for malformed data and never changes the document: wrong types and
// dangling references give empty names or are skipped. The Order tree is read down to level
// kPdfLayerMaxLevel; an array already open on the current path is not entered again, and the
// whole walk stops after kPdfLayerWalkBudget items, so self-holding Order arrays stay cheap.
//
// Threads: as the document (one thread at a time).

#include "pdf/core/Folvane.Document.h"

#include <QString>

#include <cstdint>
#include <vector>

struct TpdfLayer {
  int32_t Num = -1;  // object number of the group; -1 for a label
  QString Name;      // the group's Name, or the label text
  int32_t Level = 0; // depth in the Order tree, 0 at the top
  bool DefaultVisible = true;
  bool Locked = false;
  bool IsLabel = false;
};

constexpr int32_t kPdfLayerMaxLevel = 10;
constexpr int64_t kPdfLayerWalkBudget = 200000;

// The layers in display order: the Order tree first, then groups of OCGs that Order does not
// list, at level 0. Empty without OCProperties.
std::vector<TpdfLayer> PdfReadLayers(TpdfDocument& ADocument);

// Records AVisible as group ANum's default in the default configuration's ON or OFF array
// (removing it from both first), referring to the group with its own generation. Creates D,
// ON and OFF as needed. Raises EpdfError "Das Dokument hat keine Ebenen." without OCProperties.
void PdfSaveLayerVisibility(TpdfDocument& ADocument, int32_t ANum, bool AVisible);
