#pragma once
// Scanners through SANE. Every call starts SANE and ends it again, so a scanner plugged in
// later (or a changed configuration) is seen by the next call. A scan runs in a child process.
//
// One thread at a time (SANE is not reentrant); nothing raises.

#include <QByteArray>
#include <QString>

#include <cstdint>

enum class TFvOsScanStatus { Ok, Cancelled, NoDocuments, Busy, NoDevice, NotReady, EmptyImage, Failed };

enum class TFvOsScanMode { Color, Gray, Lineart };

// One scanned frame as the device sent it: Depth 1 (a set bit is black), 8 or 16 bits (16 in
// the machine's byte order) per sample, one sample (gray) or three (RGB) per pixel.
struct TFvOsScanFrame {
  int32_t Width = 0;
  int32_t Height = 0;
  int32_t Depth = 0;
  bool Color = false;
  int32_t BytesPerLine = 0;
  QByteArray Data;
};

struct TFvOsScanResult {
  TFvOsScanStatus Status = TFvOsScanStatus::Failed;
  QString Detail;  // SANE's own text of a status without a meaning of its own
  TFvOsScanFrame Frame;
  // The device could not do the requested lineart mode and scanned gray instead.
  bool GrayForLineart = false;
};

// Whether SANE lists at least one device.
bool FvOsScanDevicePresent();
// Scans one page on the first device SANE lists, with the mode and resolution set as the
// device's "mode" and "resolution" options (the nearest the device offers).
TFvOsScanResult FvOsScanOnePage(TFvOsScanMode AMode, int32_t ADpi);

// The size of a frame of SANE's announced parameters, checked: the bytes of ALines lines
// (ALines < 0: unknown), or -1 when the parameters are not a frame this code can take.
int64_t FvOsScanFrameBytes(int32_t APixelsPerLine, int32_t ABytesPerLine, int32_t ALines, int32_t ADepth,
                           bool AColor);
