/*
 * Turns CMYK into sRGB by weighting the table entries around a colour, turns sRGB back into CMYK,
 * and holds the calling thread's plate settings. The conversions here read no plate state: the
 * colour spaces ask PdfPlateActive first and then fetch the ink, the spot flag and the output
 * profile. PdfBeginPlate must therefore run before such conversions and PdfEndPlate after them, on
 * the same thread.
 */
#include "pdf/text/Folvane.Cmyk.h"

#include "pdf/text/Folvane.IccTransform.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

double Clamp01(double V)
{
  if (!(V > 0)) return 0;  // also NaN
  return V > 1 ? 1 : V;
}

constexpr int kMaxInkBytes = 255;

// The plate state of one thread. The ink is kept as the cut UTF-8 bytes and, decoded once, as
// text, so conversions in plate mode do not decode it again.
struct TPlateState {
  bool Active = false;
  bool SpotsToProcess = false;
  bool OverprintOff = false;
  QByteArray InkUtf8;
  QString Ink;
  const TpdfIccReverse* Output = nullptr;
};

thread_local TPlateState GPlate;

}  // namespace

TpdfRGB PdfCmykToRgb(double C, double M, double Y, double K)
{
  const double in[4] = {Clamp01(C), Clamp01(M), Clamp01(Y), Clamp01(K)};
  int cell[4];
  double frac[4];
  for (int i = 0; i < 4; ++i) {
    const double p = in[i] * 8;
    // An input of 1 gives p = 8; the cap puts it in cell 7 with fraction 1, so the upper neighbour
    // is grid point 8 and no index leaves the table. 0.3 gives cell 2, fraction 0.4.
    cell[i] = std::min(int(p), 7);
    frac[i] = p - cell[i];
  }
  double sum[3] = {0, 0, 0};
  for (int corner = 0; corner < 16; ++corner) {
    double w = 1;
    int idx[4];
    for (int i = 0; i < 4; ++i) {
      const bool up = corner & (1 << i);
      w *= up ? frac[i] : 1 - frac[i];
      idx[i] = cell[i] + (up ? 1 : 0);
    }
    // A fraction of 0 leaves the upper corners along that ink without weight; the other weights
    // still sum to 1.
    if (w == 0) continue;
    const uint8_t* p = kPdfCmykTable + 3 * (((idx[0] * 9 + idx[1]) * 9 + idx[2]) * 9 + idx[3]);
    sum[0] += w * p[0];
    sum[1] += w * p[1];
    sum[2] += w * p[2];
  }
  return {Clamp01(sum[0] / 255), Clamp01(sum[1] / 255), Clamp01(sum[2] / 255)};
}

void PdfRgbToCmyk(double R, double G, double B, const TpdfIccReverse* AReverse, double& C, double& M, double& Y,
                  double& K)
{
  if (AReverse && AReverse->Channels() == 4) {
    std::vector<double> out;
    AReverse->FromSRGB(R, G, B, out);
    C = out[0];
    M = out[1];
    Y = out[2];
    K = out[3];
    return;
  }
  C = 1 - Clamp01(R);
  M = 1 - Clamp01(G);
  Y = 1 - Clamp01(B);
  K = std::min({C, M, Y});
  // Black is settled here because 1 - K, the divisor below, would be 0.
  if (K >= 1) {
    C = M = Y = 0;
    K = 1;
    return;
  }
  // sRGB (0.5, 0.25, 0) has the complements 0.5, 0.75 and 1, so K is 0.5 and C, M, Y become 0, 0.5
  // and 1.
  C = (C - K) / (1 - K);
  M = (M - K) / (1 - K);
  Y = (Y - K) / (1 - K);
}

double PdfLinearToSrgb(double V)
{
  V = Clamp01(V);
  return V <= 0.0031308 ? 12.92 * V : 1.055 * std::pow(V, 1 / 2.4) - 0.055;
}

int32_t PdfProcessInkIndex(const QString& AInk)
{
  static const char* const kInks[4] = {"Cyan", "Magenta", "Yellow", "Black"};
  for (int32_t i = 0; i < 4; ++i)
    if (AInk == QLatin1StringView(kInks[i])) return i;
  return -1;
}

bool PdfIsProcessInk(const QString& AInk) { return PdfProcessInkIndex(AInk) >= 0; }

void PdfBeginPlate(const QString& AInk, bool ASpotsToProcess, const TpdfIccReverse* AOutput)
{
  QByteArray utf8 = AInk.toUtf8();
  if (utf8.size() > kMaxInkBytes) {
    // Cut at a character boundary: continuation bytes (10xxxxxx) of a cut character go too.
    qsizetype cut = kMaxInkBytes;
    while (cut > 0 && (uint8_t(utf8[cut]) & 0xC0) == 0x80) --cut;
    utf8.truncate(cut);
  }
  GPlate.InkUtf8 = utf8;
  GPlate.Ink = QString::fromUtf8(utf8);
  GPlate.SpotsToProcess = ASpotsToProcess;
  GPlate.Output = AOutput;
  GPlate.Active = true;
}

void PdfEndPlate()
{
  // The ink and the spot flag keep their last values, so they count only while Active is set. The
  // borrowed profile is dropped, since its owner may free it after this call.
  GPlate.Active = false;
  GPlate.Output = nullptr;
}

void PdfSetPlateOverprint(bool AOn) { GPlate.OverprintOff = !AOn; }

bool PdfPlateActive() { return GPlate.Active; }

QString PdfPlateInk() { return GPlate.Ink; }

bool PdfPlateSpotsToProcess() { return GPlate.SpotsToProcess; }

const TpdfIccReverse* PdfPlateOutput() { return GPlate.Output; }

bool PdfPlateOverprintOff() { return GPlate.OverprintOff; }
