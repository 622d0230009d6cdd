#pragma once
// ICC colour profiles (ICC.1 versions 2 and 4): the header, the matrix/TRC set of RGB
// profiles, grey curves and the perceptual lookup tables A2B0 and B2A0, with the conversions
// between device values and the profile connection space, always delivered as CIE XYZ
// relative to D50.
//
// Errors: the reader raises the general Exception class with its German messages ("Kein
// ICC-Profil.", "ICC: unerwartetes Ende.", ...); Load absorbs them and returns nullptr.
// Limits against hostile profiles: every read is checked against the data, a lookup table has
// at most kPdfIccMaxChannels channels per side and at most kPdfIccMaxClutValues CLUT values.
//
// Threads: profiles, lookup tables and curves are read-only after construction; every const
// method may run on several threads at once.

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

inline constexpr int32_t kPdfIccMaxChannels = 15;
inline constexpr int64_t kPdfIccMaxClutValues = int64_t(1) << 23;

// CIE XYZ relative to D50, Y of the white = 1.
struct TpdfXYZ {
  double X = 0;
  double Y = 0;
  double Z = 0;
};

// D50 white of the connection space.
inline constexpr double kPdfD50X = 0.9642;
inline constexpr double kPdfD50Z = 0.8249;

// CIE Lab (D50) from and to XYZ.
void PdfXyzToLab(const TpdfXYZ& AXyz, double& L, double& A, double& B);
TpdfXYZ PdfLabToXyz(double L, double A, double B);
// The inverse Lab function: t^3 above 6/29, else (t - 4/29) * 3 * (6/29)^2.
double PdfLabInverseF(double T);

// One tone curve. A fresh curve is the identity.
struct TpdfIccCurve {
  double Gamma = 1;            // exponent of a pure power curve; 0 when Table or ParaType applies
  std::vector<double> Table;   // sampled values in 0..1
  int32_t ParaType = -1;       // parametric type 0..4, or -1
  std::array<double, 7> Params{};  // g, a, b, c, d, e, f

  double Eval(double V) const;
  // By bisection (40 halvings) except for pure power curves.
  double Inverse(double V) const;
};

// One lookup-table tag (lut8, lut16, lutAtoB, lutBtoA).
class TpdfIccLut {
public:
  int32_t InChannels = 0;
  int32_t OutChannels = 0;
  std::vector<int32_t> Grid;
  std::vector<TpdfIccCurve> InCurves;
  std::vector<TpdfIccCurve> MCurves;
  std::vector<TpdfIccCurve> OutCurves;
  std::array<double, 12> Matrix{};  // 3 x 3 in row order, then three offsets
  bool HasMatrix = false;
  int32_t Kind = 0;                 // 0 lut8/lut16, 1 lutAtoB, 2 lutBtoA
  bool LegacyLab = false;           // lut16: 16-bit legacy Lab encoding
  std::vector<double> Clut;         // OutChannels values per grid point, last input fastest

  // The first InChannels inputs (clamped to 0..1, missing 0) through the table.
  std::vector<double> Eval(std::span<const double> AIn) const;
};

class TpdfIccProfile {
public:
  // Parses the profile. Raises Exception "Kein ICC-Profil." for a bad header and the reading
  // errors of the matrix/TRC curves and the grey curve; errors inside A2B0 or B2A0 only drop
  // that table. A profile without a usable tag is built but not usable.
  explicit TpdfIccProfile(QByteArray AData);
  TpdfIccProfile(const TpdfIccProfile&) = delete;
  TpdfIccProfile& operator=(const TpdfIccProfile&) = delete;
  ~TpdfIccProfile();

  // The profile, or nullptr when it cannot be parsed or is not usable. Never raises.
  static std::unique_ptr<TpdfIccProfile> Load(const QByteArray& AData);

  const QByteArray& Data() const { return FData; }
  const QString& ColorSpace() const { return FColorSpace; }
  const QString& Pcs() const { return FPcs; }
  const QString& DeviceClass() const { return FClass; }
  int32_t Channels() const { return FChannels; }
  bool HasMatrixTrc() const { return FHasMatrixTrc; }
  bool HasGray() const { return FHasGray; }
  const TpdfIccLut* A2B() const { return FA2B.get(); }
  const TpdfIccLut* B2A() const { return FB2A.get(); }
  // Matrix/TRC set, grey curve or A2B0 table.
  bool Usable() const { return FHasMatrixTrc || FHasGray || FA2B; }

  // The "desc" text (empty without one). Raises "ICC: unerwartetes Ende." when the text lies
  // beyond the data.
  QString Description() const;
  // Device values (0..1) to XYZ. Raises "ICC: keine Umrechnung zum Verbindungsraum." without
  // a forward direction.
  TpdfXYZ ToXYZ(std::span<const double> AIn) const;
  // XYZ to device values; false (and AOut empty) without a way back or with a singular matrix.
  bool FromXYZ(const TpdfXYZ& AXyz, std::vector<double>& AOut) const;
  bool CanFromXYZ() const;
  // Whether the profile behaves close enough to sRGB (or a 2.2-like grey) to be skipped.
  bool IsSRgbLike() const;

private:
  struct TTag {
    bool Found = false;
    uint32_t Offset = 0;
    uint32_t Size = 0;
  };
  TTag FindTag(const char* ASignature) const;
  void ReadCurve(int64_t AOffset, TpdfIccCurve& ACurve, int64_t& ALength) const;
  void ReadCurveSet(int64_t AOffset, int32_t ACount, std::vector<TpdfIccCurve>& ACurves) const;
  std::unique_ptr<TpdfIccLut> ReadLut(int64_t AOffset, bool APcsToDevice) const;
  TpdfXYZ PcsToXyz(const std::vector<double>& AValues, bool ALegacyLab) const;
  void XyzToPcs(const TpdfXYZ& AXyz, bool ALegacyLab, double* AOut) const;

  QByteArray FData;
  QString FColorSpace;
  QString FPcs;
  QString FClass;
  int32_t FChannels = 3;
  std::array<double, 9> FMatrix{};  // row X, row Y, row Z
  std::array<TpdfIccCurve, 3> FTrc;
  bool FHasMatrixTrc = false;
  TpdfIccCurve FGrayTrc;
  bool FHasGray = false;
  std::unique_ptr<TpdfIccLut> FA2B;
  std::unique_ptr<TpdfIccLut> FB2A;
};
