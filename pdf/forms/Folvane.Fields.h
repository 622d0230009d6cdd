#pragma once
// The interactive form as a flat list of terminal fields, each with the attributes it inherits
// from its ancestors and its widget annotations.
//
// A snapshot: nothing follows later changes of the document; callers read again after changing
// fields. Reading never raises for malformed data and never changes the document. The walk
// reads at most kPdfFieldMaxDepth + 1 levels and every field dictionary once (cycles in Kids).
//
// Ownership: the dictionaries in the records belong to the document; the records only refer to
// them. Threads: as the document (one thread at a time).

#include "pdf/core/Folvane.Document.h"
#include "pdf/core/Folvane.Geometry.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

enum TpdfFieldType { ftText, ftCheckBox, ftRadio, ftPushButton, ftCombo, ftList, ftSignature, ftUnknown };

// Field flag and widget flag bits the forms code tests.
constexpr int32_t kPdfFieldReadOnly = 1;
constexpr int32_t kPdfFieldRequired = 2;
constexpr int32_t kPdfFieldMultiline = 4096;
constexpr int32_t kPdfFieldPassword = 8192;
constexpr int32_t kPdfFieldRadio = 32768;
constexpr int32_t kPdfFieldPushButton = 65536;
constexpr int32_t kPdfFieldCombo = 131072;
constexpr int32_t kPdfFieldComb = 16777216;

// One widget annotation of a field.
struct TpdfWidget {
  TpdfDict* Dict = nullptr;
  int32_t Num = -1;        // object number when reached through a reference, else -1
  int32_t PageIndex = -1;  // first page whose Annots holds it; -1 for none
  TpdfRect Rect;           // normalised; zero when missing
  QString OnState;         // first appearance state other than Off; empty for none
};

// One terminal field.
struct TpdfField {
  QString FullName;
  QString PartialName;
  TpdfFieldType FieldType = ftUnknown;
  QString Value;
  QString DefaultValue;
  QStringList Options;
  QStringList ExportValues;
  int32_t Flags = 0;
  int32_t MaxLen = 0;
  int32_t Alignment = 0;  // 0 left, 1 centred, 2 right
  QString DA;
  std::vector<TpdfWidget> Widgets;
  TpdfDict* Dict = nullptr;  // the terminal field's own dictionary

  bool ReadOnly() const { return (Flags & kPdfFieldReadOnly) != 0; }
  bool Required() const { return (Flags & kPdfFieldRequired) != 0; }
  bool Multiline() const { return (Flags & kPdfFieldMultiline) != 0; }
  bool Password() const { return (Flags & kPdfFieldPassword) != 0; }
  bool Checked() const { return !Value.isEmpty() && Value != u"Off"; }
};

// Deepest field level read (Fields entries are level 0).
constexpr int32_t kPdfFieldMaxDepth = 32;

// The catalog has an AcroForm whose Fields array has at least one entry.
bool PdfHasFormFields(TpdfDocument& ADocument);
// The terminal fields in tree order; empty without AcroForm or Fields.
std::vector<TpdfField> PdfReadFields(TpdfDocument& ADocument);
