#pragma once
// Helpers of the window's media, scanning and content commands that tests reach directly.
// UI thread only.

#include "app/window/FolvaneApp.Main.h"
#include "pdf/tools/Folvane.Media.h"

#include <QByteArray>
#include <QString>

#include <functional>

// The area of an inserted media file: half the crop box wide, 48 points high for audio, square
// for a 3D model, 16:9 otherwise, centred in the crop box.
TpdfRect FvMediaInsertRect(const TpdfRect& ACropBox, TpdfMediaKind AKind);

// The scanning service the "doc.fromscanner" command drives. The default has no scanner.
struct TfvScanner {
  std::function<bool()> Available;
  std::function<bool()> HasSystemDialog;
  // One page image (PNG, JPEG or TIFF bytes); false with an error text (empty: cancelled).
  std::function<bool(int32_t AColorMode, int32_t ADpi, QByteArray& APage, QString& AError)> ScanPage;
};
void FvSetScanner(TfvScanner AScanner);
// Installs the system's scanners (SANE) as the scanning service; the program does this at start.
void FvUseSystemScanner();
