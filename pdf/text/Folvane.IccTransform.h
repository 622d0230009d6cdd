#pragma once
// Sampled ICC conversions: TpdfIccTransform (device values to sRGB through a table sampled once
// on a grid), TpdfIccReverse (sRGB to device values through the profile's own way back) and the
// process-wide transform cache PdfGetIccTransform, which hands out one transform per distinct
// profile.
//
// Ownership: a transform built from a std::unique_ptr owns its profile; one built from a
// reference borrows it (the caller keeps the profile alive). The cache shares its transforms
// with the callers (std::shared_ptr), so emptying the cache never frees a transform that a
// colour space still holds.
//
// Threads: transforms are read-only after construction; ToSRGB and FromSRGB may run on several
// threads at once. The cache locks its map; profiles are parsed and tables built outside the
// lock.

#include "pdf/text/Folvane.Icc.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

// sRGB encoding and decoding of one value (no clamping).
double PdfSrgbEncode(double V);
double PdfSrgbDecode(double V);
// XYZ (D50) to gamma-encoded sRGB, each value clamped to 0..1 before encoding.
void PdfXyzToSrgb(const TpdfXYZ& AXyz, double& R, double& G, double& B);
// Gamma-encoded sRGB to XYZ (D50).
TpdfXYZ PdfSrgbToXyz(double R, double G, double B);

class TpdfIccTransform {
public:
  // Builds the table; raises what the profile's ToXYZ raises (a profile it owns is freed).
  explicit TpdfIccTransform(std::unique_ptr<TpdfIccProfile> AProfile);
  explicit TpdfIccTransform(const TpdfIccProfile& AProfile);
  TpdfIccTransform(const TpdfIccTransform&) = delete;
  TpdfIccTransform& operator=(const TpdfIccTransform&) = delete;

  const TpdfIccProfile* Profile() const { return FProfile; }
  int32_t Grid() const { return FGrid; }
  // Device values (clamped to 0..1, missing 0) to gamma-encoded sRGB; the results are not
  // clamped further. Never raises.
  void ToSRGB(std::span<const double> AIn, double& R, double& G, double& B) const;

private:
  void Build();
  std::unique_ptr<TpdfIccProfile> FOwned;
  const TpdfIccProfile* FProfile;
  int32_t FGrid = 0;
  std::vector<float> FTable;  // R, G, B per grid point, last channel fastest
};

class TpdfIccReverse {
public:
  // Builds the table; raises Exception "ICC: Profil ohne Rückrichtung." when the profile
  // cannot go from XYZ (a profile it owns is freed).
  explicit TpdfIccReverse(std::unique_ptr<TpdfIccProfile> AProfile);
  explicit TpdfIccReverse(const TpdfIccProfile& AProfile);
  TpdfIccReverse(const TpdfIccReverse&) = delete;
  TpdfIccReverse& operator=(const TpdfIccReverse&) = delete;

  const TpdfIccProfile* Profile() const { return FProfile; }
  int32_t Channels() const { return FChannels; }
  // sRGB (each clamped to 0..1) to Channels device values (each 0..1; white is unprinted paper
  // for CMYK, zeros when the profile gives no values). Never raises.
  void FromSRGB(double R, double G, double B, std::vector<double>& AOut) const;

private:
  void Build();
  std::unique_ptr<TpdfIccProfile> FOwned;
  const TpdfIccProfile* FProfile;
  int32_t FChannels = 0;
  bool FPaperWhite = false;
  uint64_t FSerial = 0;
};

// The cached transform of a profile, or nullptr when the profile is not usable (remembered,
// so a broken profile is parsed once). Never raises for bad data.
std::shared_ptr<const TpdfIccTransform> PdfGetIccTransform(const QByteArray& AData);
// The cache key: FNV-1a 64 of the bytes in 16 upper-case hex digits, "-", the byte count.
QString PdfIccCacheKey(const QByteArray& AData);
// For tests and diagnostics: entries held, profiles parsed so far, and emptying.
int32_t PdfIccCacheCount();
int64_t PdfIccCacheBuilds();
void PdfIccCacheClear();
