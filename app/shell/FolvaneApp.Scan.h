#pragma once
// Scanning one page through SANE. There is no system scan dialog: the caller's own colour mode
// and resolution become the device's options. The page comes back as PNG bytes in memory; no
// file is written.
//
// Main thread (or one thread at a time); nothing raises.

#include "platform/os/FvOs.Sane.h"

#include <QByteArray>
#include <QImage>
#include <QString>

#include <cstdint>

// Whether SANE lists a scanner.
bool FvScanAvailable();
// Always false here: the program asks for mode and resolution itself.
bool FvScanHasSystemDialog();
// Scans one page with AColorMode 0 colour, 1 gray, 2 black and white, at ADpi (the nearest the
// device offers). True with the PNG bytes in AData; false with a message for the user in
// AMessage, or an empty one when the scan was cancelled.
bool FvScanPages(int32_t AColorMode, int32_t ADpi, QByteArray& AData, QString& AMessage);

// The image of a frame as SANE sent it; a null image when the frame cannot be one.
QImage FvScanFrameImage(const TFvOsScanFrame& AFrame);
