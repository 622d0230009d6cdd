#pragma once
// Conversion of a document in place to a print standard (PDF/X-1a, X-3, X-4, X-6, PDF/VT-1) or
// to PDF/E-1: encryption removed, forms and comments flattened, fonts embedded, colours to CMYK,
// transparency rasterized or reported, layers, transfer functions and JavaScript actions
// removed, page boxes and output intent written. The identification is written only when a
// preflight of the result (identification rules aside) finds no error; otherwise the errors
// are logged and the file claims nothing.
//
// Errors: EpdfError for no version and an unreadable or unsuitable output profile (before the
// document changes, encryption aside); exceptions of the called conversions pass through.
// Threads: as the document (one thread at a time).

#include "pdf/prepress/Folvane.XVersion.h"
#include "pdf/render/Folvane.Render.Skia.h"

#include <QStringList>

struct TpdfMakeXOptions {
  TpdfXVersion Version = pxNone;
  QByteArray OutputProfile;  // empty: the built-in CMYK profile, complement formula for colours
  QString OutputCondition = QStringLiteral("Folvane CMYK");
  QString OutputConditionIdentifier = QStringLiteral("Custom");
  QString RegistryName;
  bool ConvertColors = true;
  bool SpotsToProcess = false;
  bool EmbedFonts = true;
  bool FlattenTransparency = true;
  double FlattenDpi = 300;
  double BleedMm = 0;
  QString Title;

  static TpdfMakeXOptions Create(TpdfXVersion AVersion)
  {
    TpdfMakeXOptions o;
    o.Version = AVersion;
    return o;
  }
};

QStringList PdfMakePdfX(TpdfDocument& ADocument, const TpdfMakeXOptions& AOptions, const TpdfPlateRaster& ARaster);
// Drops TR, TR2 and HTP from every indirect graphics state.
void PdfRemoveTransferFunctions(TpdfDocument& ADocument);
// One document part holding all pages, unless the catalog has a DPartRoot already.
void PdfAddDPartRoot(TpdfDocument& ADocument, QStringList& ALog);
void PdfPrepareE1(TpdfDocument& ADocument, const TpdfMakeXOptions& AOptions, QStringList& ALog);
// Removes the catalog's JavaScript name tree and a JavaScript OpenAction, each logged.
void PdfRemoveJavaScript(TpdfDocument& ADocument, QStringList& ALog);
