#pragma once
// The CMYK converter: turns every colour of a document that is not device CMYK, device grey or
// a kept spot colour into process CMYK, in place. Colour spaces, tint transforms, images and
// shadings are converted once each (done-sets by identity); content streams are rewritten chunk
// by chunk, so unchanged operators stay byte for byte and a stream without changes is not stored
// again. All colour arithmetic is the colour engine's (plate mode, PdfRgbToCmyk, the output
// profile's reverse transform).
//
// Errors: content that cannot be rewritten is logged and left; errors of the object model while
// converting resources end the run (changes made so far stay). Objects that cannot be converted
// stay with a log line, each text logged once.
// Threads: one thread; plate mode is begun and ended around each image decoding.

#include "pdf/core/Folvane.Document.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <unordered_set>
#include <vector>

class TpdfColorSpace;
class TpdfFunction;
class TpdfIccReverse;

// Nesting of resources and form-like streams converted; deeper ones stay with a log line.
inline constexpr int32_t kPdfCmykMaxDepth = 64;

class TCmykConverter {
public:
  // AProfile: an ICC output profile, may be empty (complement formula).
  TCmykConverter(TpdfDocument& ADocument, bool ASpots, const QByteArray& AProfile);
  ~TCmykConverter();
  TCmykConverter(const TCmykConverter&) = delete;
  TCmykConverter& operator=(const TCmykConverter&) = delete;

  QStringList Run();
  const QStringList& Notes() const { return FNotes; }
  void Note(const QString& AText);

  bool NeedsConversion(TpdfObject* ASpace, TpdfDict* AResources);
  std::array<double, 4> InkAmounts(const TpdfColorSpace& ASpace, std::span<const double> AComps) const;
  // A sampled function (type 0) from the inputs straight to CMYK; not yet in the document.
  std::unique_ptr<TpdfStream> SampleFunction(const TpdfColorSpace& ASpace, TpdfFunction& AFunction, int32_t AInputs,
                                             std::vector<double> ADomain) const;
  // A replacement colour space (a new name or array), or null when it stays.
  std::unique_ptr<TpdfObject> ConvertSpace(TpdfObject* ASpace);
  void ConvertSpaceEntry(TpdfDict* ADict, const QString& AKey);
  // False when the image had to stay unconverted (logged).
  bool ConvertImage(TpdfStream* AImage, TpdfDict* AResources);
  void ConvertShading(TpdfDict* AShading);
  void ConvertResources(TpdfDict* AResources);
  void ConvertForm(TpdfStream* AStream, TpdfDict* AParentResources);
  // The content with RGB-like colours rewritten; AChanged tells whether any byte differs.
  QByteArray RewriteContent(const QByteArray& AData, TpdfDict* AResources, bool& AChanged);

private:
  struct TTracked {
    const TpdfColorSpace* Fill = nullptr;
    const TpdfColorSpace* Stroke = nullptr;
  };
  void ConvertGroup(TpdfDict* AOwner);
  // The inline image as an image XObject with every abbreviation expanded; its name in the
  // resources, or empty when it stays inline.
  QString InlineToXObject(TpdfStream* AInline, TpdfDict* AResources);
  bool Enter();

  TpdfDocument& FDoc;
  bool FSpots;
  std::unique_ptr<TpdfIccReverse> FOut;
  QStringList FNotes;
  std::unordered_set<const TpdfDict*> FResDone;
  std::unordered_set<const TpdfObject*> FObjDone;
  std::vector<std::unique_ptr<TpdfColorSpace>> FSpaces;
  int32_t FInline = 0;
  int32_t FDepth = 0;
};

// Converts the document in place; the log.
QStringList PdfConvertCmyk(TpdfDocument& ADocument, bool ASpotsToProcess, const QByteArray& AProfile);
