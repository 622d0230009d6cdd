#pragma once
// Loaded PDF colour spaces: the number of components, the initial colour, the default Decode
// array of images, the conversion to sRGB and, for print production, the inks a colour puts
// down. Loading is forgiving: every damaged or unsupported definition becomes a usable space,
// in the end DeviceRGB. Calibrated spaces count as the matching device spaces; ICCBased spaces
// convert through the cached transform of their profile; DeviceCMYK through the fixed CMYK
// table.
//
// Ownership: Load and the device-space functions return a space owned by the caller; a space
// owns its base or alternate space and its tint transform and shares its ICC transform with
// the transform cache.
// Errors: loading raises only what the document services raise while reading a definition
// (for example the lookup stream of an Indexed space); decoding errors of an ICC profile stream
// are absorbed. Conversions never raise.
// Threads: a space is read-only after Load; its conversions may run on several threads at once
// as far as its tint transform allows (one calculator function must not be evaluated by two
// threads at once). ToRGB and PdfPlateExcludes read the calling thread's plate state.
// Limits: nested definitions (Indexed, Pattern, Separation and DeviceN bases, ICC alternates)
// are followed at most kPdfColorSpaceMaxDepth levels deep; deeper ones, as reference loops,
// become DeviceRGB.

#include "pdf/core/Folvane.Objects.h"
#include "pdf/text/Folvane.Cmyk.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

class TpdfDocument;
class TpdfFunction;
class TpdfIccReverse;
class TpdfIccTransform;

inline constexpr int kPdfColorSpaceMaxDepth = 16;

enum TpdfColorSpaceKind { csGray, csRGB, csCMYK, csLab, csIndexed, csSeparation, csDeviceN, csPattern };

class TpdfColorSpace {
public:
  ~TpdfColorSpace();
  TpdfColorSpace(const TpdfColorSpace&) = delete;
  TpdfColorSpace& operator=(const TpdfColorSpace&) = delete;

  // The space named or described by AObject; names are looked up in the ColorSpace dictionary
  // of AResources (which may be nullptr). ADocument may be nullptr for direct objects. Never
  // nullptr.
  static std::unique_ptr<TpdfColorSpace> Load(TpdfDocument* ADocument, TpdfObject* AObject, TpdfDict* AResources);
  static std::unique_ptr<TpdfColorSpace> Gray();
  static std::unique_ptr<TpdfColorSpace> RGB();
  static std::unique_ptr<TpdfColorSpace> CMYK();

  TpdfColorSpaceKind Kind() const { return FKind; }
  int32_t Components() const { return FComponents; }
  const TpdfColorSpace* Base() const { return FBase.get(); }
  bool IsNone() const { return FNone; }
  const QStringList& Names() const { return FNames; }
  bool HasIcc() const { return GetHasIcc(); }
  bool GetHasIcc() const { return FIcc != nullptr; }
  const TpdfIccTransform* Icc() const { return FIcc.get(); }
  int32_t HiVal() const { return FHiVal; }
  const QByteArray& Lookup() const { return FLookup; }
  bool HasTint() const { return FTint != nullptr; }
  const std::array<double, 3>& White() const { return FWhite; }
  const std::array<double, 4>& LabRange() const { return FLabRange; }

  // The colour in sRGB; in separation-plate mode the grey that shows the current plate's ink.
  TpdfRGB ToRGB(std::span<const double> AComps) const;
  // How much of the ink AInk the colour puts down (0..1).
  double InkAmount(std::span<const double> AComps, const QString& AInk, bool ASpotsToProcess,
                   const TpdfIccReverse* AOutput) const;
  // Whether painting the colour touches the plate of AInk at all (also to knock it out).
  bool PaintsInk(std::span<const double> AComps, const QString& AInk, bool ASpotsToProcess, int32_t AOPM) const;
  std::vector<double> InitialColor() const;
  std::vector<double> DefaultDecode(int32_t ABits) const;
  // An ICC transform whose profile is sRGB-like.
  bool IccIsSRgb() const;

private:
  friend struct TColorSpaceLoader;
  explicit TpdfColorSpace(TpdfColorSpaceKind AKind, int32_t AComponents);

  TpdfRGB ConvertToRGB(std::span<const double> AComps) const;
  // The base values of an Indexed colour (Lab bases mapped to their ranges).
  std::vector<double> IndexedBaseValues(std::span<const double> AComps) const;
  std::vector<double> TintOutputs(std::span<const double> AComps) const;

  TpdfColorSpaceKind FKind;
  int32_t FComponents;
  std::unique_ptr<TpdfColorSpace> FBase;
  QByteArray FLookup;
  int32_t FHiVal = 0;
  std::unique_ptr<TpdfFunction> FTint;
  bool FNone = false;
  std::array<double, 3> FWhite{0.9505, 1, 1.089};
  std::array<double, 4> FLabRange{-100, 100, -100, 100};
  std::shared_ptr<const TpdfIccTransform> FIcc;
  QStringList FNames;
};

// In separation-plate mode with overprint simulation on: whether a paint in this colour must
// be left out of the current plate because it does not touch it.
bool PdfPlateExcludes(const TpdfColorSpace* ASpace, std::span<const double> AComps, int32_t AOPM);
