#pragma once
// The PDF/A converter: changes an open document in place so that it meets one flavour and
// returns the change log, one German line per kind of change (equal lines, compared without
// regard to letter case, stand once at their first occurrence). Saving is the caller's task.
//
// Errors: an invalid flavour raises EpdfError "Ungültige PDF/A-Variante." before anything
// changes; errors a step does not handle leave Run, and the document keeps the changes made
// so far. Threads: a converter runs on the calling thread and is not shared.

#include "pdf/pdfa/Folvane.PdfA.h"

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <memory>
#include <unordered_set>

class TpdfArray;
class TpdfDict;
class TpdfDocument;
class TpdfObject;
class TpdfStream;

struct TpdfAConvertOptions {
  TpdfAFlavour Flavour;
  QString XmpExtra;
  QString Producer;
  bool EmbedFonts = false;
  bool FontsOnly = false;

  static TpdfAConvertOptions Create(const TpdfAFlavour& AFlavour);
};

class TConverter {
public:
  // The document is borrowed and must outlive the converter.
  TConverter(TpdfDocument& ADocument, const TpdfAConvertOptions& AOptions);
  TConverter(const TConverter&) = delete;
  TConverter& operator=(const TConverter&) = delete;

  // The steps in their fixed order; a converter serves one run.
  QStringList Run();
  void Note(const QString& AMessage);
  // [/ICCBased ref] to the built-in profile for ANumComps (1, 3, else 4); one stream per
  // count and document.
  std::unique_ptr<TpdfArray> IccColorSpace(int32_t ANumComps);

  // Document structure.
  void FixEncryption();
  void FixCatalog();
  void FixOutputIntents();
  void FixOutlines();
  // False when the caller must remove the action; prunes disallowed actions from Next.
  bool FilterAction(TpdfObject* AAction, int32_t ADepth);
  // A line of its own when the document carries signatures that the conversion breaks.
  void NoteSignatures();

  // Streams, images and colour.
  void FixObjects();
  void FixStream(TpdfStream* AStream);
  void FixJpx(TpdfStream* AStream);
  void FixImage(TpdfStream* AStream);
  void FixSoftMask(TpdfStream* AStream);
  void FixForm(TpdfStream* AStream);
  void FixIccProfiles(TpdfObject* AObject, int32_t ADepth);
  void ScanDeviceSpaces(TpdfObject* AObject, int32_t ADepth);
  void NoteDeviceSpace(const QString& AName);
  void FixLimits(TpdfObject* AObject, int32_t ADepth);
  // The limits pass over every object and the trailer.
  void FixAllLimits();

  const QString& OutputCS() const { return FOutputCS; }
  const QStringList& Notes() const { return FNotes; }
  bool UseRGB() const { return FUseRGB; }
  bool UseCMYK() const { return FUseCMYK; }
  bool UseGray() const { return FUseGray; }

private:
  TpdfDocument& FDoc;
  TpdfAConvertOptions FOpt;
  int32_t FPart;
  QChar FLevel;
  QStringList FNotes;
  QString FOutputCS;
  std::array<int32_t, 5> FIccNum{};
  std::unordered_set<const TpdfStream*> FStreamDone;
  bool FUseRGB = false;
  bool FUseCMYK = false;
  bool FUseGray = false;
};

// Converts with TpdfAConvertOptions::Create(AFlavour).
QStringList PdfAConvert(TpdfDocument& ADocument, const TpdfAFlavour& AFlavour);
// Checks the flavour, then runs a converter.
QStringList PdfAConvertDocument(TpdfDocument& ADocument, const TpdfAConvertOptions& AOptions);
// The simple front end: level from the first letter of Conformance (none for part 4 and B
// otherwise when empty); the log is discarded.
void PdfAConvertWithOptions(TpdfDocument& ADocument, const TpdfAOptions& AOptions);

// Whether AList (",GoTo,URI,") holds AName between commas; an empty name never.
bool PdfInCommaList(const QString& AList, const QString& AName);
bool PdfInList(const QStringList& AValues, const QString& AName);
// One grey, three RGB or four CMYK numbers to RGB; false for anything else.
bool PdfColorToRgb(const TpdfArray* AColor, double& AR, double& AG, double& AB);
