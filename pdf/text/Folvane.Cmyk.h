#pragma once
// The fixed colour conversions of the program (DeviceCMYK to sRGB through a constant 9 x 9 x 9
// x 9 table, sRGB to CMYK by an output profile or by complement with full grey removal, the
// sRGB transfer function), the process ink names, and the per-thread separation-plate mode:
// while a thread is in plate mode, every colour conversion of that thread yields the grey of
// one ink's plate.
//
// Threads: the table and the ink names are constants; the plate state is thread_local, so
// only the calling thread's state is read or written and no lock is taken. Nothing here raises.

#include <QByteArray>
#include <QString>

#include <cstdint>

class TpdfIccReverse;

// A colour in gamma-encoded sRGB, each value in 0..1.
struct TpdfRGB {
  double R = 0;
  double G = 0;
  double B = 0;
};

// 6,561 grid points of three bytes (R, G, B), cyan slowest, black fastest; the entry of grid
// point (c, m, y, k) starts at 3 * (((c * 9 + m) * 9 + y) * 9 + k). Generated data.
inline constexpr int32_t kPdfCmykTableSize = 6561 * 3;
extern const uint8_t kPdfCmykTable[kPdfCmykTableSize];

// DeviceCMYK (each clamped to 0..1) to sRGB by quadrilinear interpolation in the table.
TpdfRGB PdfCmykToRgb(double C, double M, double Y, double K);
// sRGB to CMYK: through AReverse when it has four channels, else C = 1 - R, M = 1 - G,
// Y = 1 - B with full grey removal into K.
void PdfRgbToCmyk(double R, double G, double B, const TpdfIccReverse* AReverse, double& C, double& M, double& Y,
                  double& K);
// The sRGB transfer function of a linear value clamped to 0..1.
double PdfLinearToSrgb(double V);
// 0 to 3 for "Cyan", "Magenta", "Yellow", "Black" (exact, case-sensitive), else -1.
int32_t PdfProcessInkIndex(const QString& AInk);
bool PdfIsProcessInk(const QString& AInk);

// Puts the calling thread into plate mode for AInk (kept as at most 255 bytes of UTF-8, cut at
// a character boundary). AOutput is borrowed: the caller keeps it alive until PdfEndPlate. A
// second call replaces the plate; calls do not nest. Overprint simulation is not touched.
void PdfBeginPlate(const QString& AInk, bool ASpotsToProcess, const TpdfIccReverse* AOutput);
// Ends plate mode for the calling thread (also when it was never begun).
void PdfEndPlate();
// Switches overprint simulation of the calling thread on or off (on at thread start).
void PdfSetPlateOverprint(bool AOn);
bool PdfPlateActive();

// The calling thread's plate, read by the colour spaces.
QString PdfPlateInk();
bool PdfPlateSpotsToProcess();
const TpdfIccReverse* PdfPlateOutput();
bool PdfPlateOverprintOff();
