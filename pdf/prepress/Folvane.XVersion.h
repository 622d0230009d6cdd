#pragma once
// The vocabulary the prepress units share: the print standards checked and produced (PDF/X-1a,
// PDF/VT-1, PDF/E-1), their names and families, the standard a document claims,
// the save options a standard needs, the preflight options, the classification of colour spaces
// into flag bits, and small helpers (version numbers, numbers for content streams, page lists).
//
// Errors: the readers raise only what the document's look-ups raise.
// Threads: as the document (one thread at a time); the pure helpers from any thread.

#include "pdf/core/Folvane.Document.h"

#include <QString>

#include <cstdint>
#include <vector>

enum TpdfXVersion { pxNone, pxX1a, pxX3, pxX4, pxX6, pxVT1, pxE1 };

// Namespaces of the identification properties in XMP.
inline constexpr const char* kPdfXmpPdfxIdNs = "http://www.npes.org/pdfx/ns/id/";
inline constexpr const char* kPdfXmpPdfxNs = "http://ns.adobe.com/pdfx/1.3/";
inline constexpr const char* kPdfXmpPdfvtIdNs = "http://www.npes.org/pdfvt/ns/id/";
inline constexpr const char* kPdfXmpPdfeNs = "http://www.aiim.org/pdfe/ns/id/";

QString PdfXVersionName(TpdfXVersion AVersion);
bool PdfIsXVersion(TpdfXVersion AVersion);
bool PdfIsX4Family(TpdfXVersion AVersion);
// The identification the X-4 family carries in XMP: "PDF/X-6" for X-6, else "PDF/X-4".
QString PdfXBaseVersionName(TpdfXVersion AVersion);

// The standard the document claims by its Info and XMP identification.
TpdfXVersion PdfDetectXVersion(TpdfDocument& ADocument);
// Object streams for the standards that allow them.
TpdfSaveOptions PdfXSaveOptions(TpdfXVersion AVersion);

// A property of an XMP packet found by its namespace: the prefix the packet binds to ANamespace
// (ADefaultPrefix when it binds none), then the value under that prefix; empty when absent.
QString PdfXmpProperty(const QString& AXmp, const char* ANamespace, const QString& ADefaultPrefix,
                       const QString& ALocalName);

struct TpdfPreflightOptions {
  TpdfXVersion Version = pxNone;
  double MaxInk = 300;        // per cent; 0 or less: no ink check
  double InkDpi = 50;
  double MinImageDpi = 150;   // 0 or less: no check
  double MinBitmapDpi = 600;  // 1-bit images and masks; 0 or less: no check
  double MinLineWidth = 0.125;  // points; 0 or less: no check

  static TpdfPreflightOptions Create(TpdfXVersion AVersion)
  {
    TpdfPreflightOptions o;
    o.Version = AVersion;
    return o;
  }
};

// Colour-space flag bits; several may be set.
enum : uint16_t {
  pcfGray = 1,
  pcfCmyk = 2,
  pcfRgb = 4,
  pcfCalRgb = 8,
  pcfLab = 16,
  pcfIccOther = 32,
  pcfIccCmyk = 64,
  pcfIccGray = 128,
  pcfSpot = 0x100,
  pcfIndexed = 0x200,
  pcfPattern = 0x400,
  pcfUnknown = 0x800,
};
inline constexpr int32_t kPdfColorFlagsMaxDepth = 6;

// Flags of a colour space object (a name is looked up in AResources, which may be null),
// base and alternate spaces included.
uint16_t PdfColorSpaceFlags(TpdfDocument& ADocument, TpdfObject* AObject, TpdfDict* AResources, int32_t ADepth);

// "1.7" -> 17; text that is no number counts as 1.4.
int32_t PdfParseVersion(const QString& AText);
// At most four decimals, no trailing zeros, full stop, no grouping: 0.125, 595.2756, 3.
QString PdfPrepressNumber(double AValue);
// A copy of APages when not empty, else every page index of the document.
std::vector<int32_t> PdfPageList(TpdfDocument& ADocument, const std::vector<int32_t>& APages);
