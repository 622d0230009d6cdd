#pragma once
// The ICC profiles the PDF/A converter embeds without any file on disk (sRGB, a grey profile
// with the sRGB curve, a generic CMYK printer profile made from the DeviceCMYK table), all in
// ICC version 2.1, and the check whether a profile found in a document suits a PDF/A part.
//
// Every builder makes its profile anew from constants: two calls give identical bytes.
// Threads: pure functions. Nothing here raises.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <vector>

// Big-endian byte writer for the grey and CMYK profiles and the tag builders.
struct TIcc {
  QByteArray Data;

  void U8(uint32_t AValue);
  void U16(uint32_t AValue);
  void U32(uint32_t AValue);
  // Four single-byte characters ("desc", "RGB ").
  void Sig(const char* ASig);
  // s15Fixed16Number, rounded half to even.
  void S15(double AValue);
  void Zero(int32_t ACount);
};

// The writer of the sRGB profile, which lays out its tag table itself.
struct TIccWriter {
  QByteArray Data;

  void U16(uint32_t AValue);
  void U32(uint32_t AValue);
  void Sig(const char* ASig);
  void S15(double AValue);
  void Pad4();
  void PutU32At(int32_t APos, uint32_t AValue);
};

// sRGB IEC61966-2.1 (2,524 bytes), grey with the sRGB curve (876 bytes), generic CMYK
// (43,380 bytes).
QByteArray PdfSrgbIccProfile();
QByteArray PdfGrayIccProfile();
QByteArray PdfCmykIccProfile();

// Whether the profile's class, colour space and version suit PDF/A part APart (1 to 4); with
// AOutputIntent only printer and monitor profiles of RGB, CMYK or grey. AColorSpace receives
// the profile's colour space signature whenever the data hold a header, else it is emptied.
bool PdfIccProfileAllowed(const QByteArray& AData, int32_t APart, bool AOutputIntent, QString& AColorSpace);

// Tag elements: type signature, four reserved bytes, body.
QByteArray IccDescTag(const QByteArray& AText);
QByteArray IccTextTag(const QByteArray& AText);
QByteArray IccXyzTag(double AX, double AY, double AZ);
// The sRGB decoding curve sampled at ACount equal steps.
QByteArray IccCurveTag(int32_t ACount);
// lut8Type with identity matrix and identity input and output tables.
QByteArray IccLut8Tag(int32_t AInputs, int32_t AOutputs, int32_t AGridPoints, const QByteArray& AClut);
// Header, tag table and tag data; a tag whose data equal an earlier tag's shares its offset.
QByteArray IccBuildProfile(const char* AClass, const char* AColorSpace, const char* APcs,
                           const std::vector<QByteArray>& ASigs, const std::vector<QByteArray>& ATags);

// Colour conversions behind the profiles (D50, components 0..1, L 0..100).
double SrgbToLinear(double AValue);
double LinearToSrgb(double AValue);
double LabF(double AT);
double LabFInverse(double AT);
void SrgbToLab(double AR, double AG, double AB, double& AL, double& Aa, double& Ab);
void LabToSrgb(double AL, double Aa, double Ab, double& AR, double& AG, double& AB);
// Channel 0 (L), 1 (a) or 2 (b) in the Lab encoding of lut8 tables.
uint8_t LabToByte(double AL, double Aa, double Ab, int32_t AChannel);
