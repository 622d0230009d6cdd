#pragma once
// The PDF/A validator: checks one document against one flavour and returns findings. It only
// reads the document (objects get loaded on the way); a non-conforming document never raises,
// every problem becomes a finding keyed by the clause of the flavour's part. The check groups
// live in files of their own (Folvane.PdfA.Validator.*.cpp) and run in a fixed order: the
// output intent must be known before device colours are judged.
//
// Errors: PdfAValidate raises EpdfError "Unbekannte PDF/A-Variante." for an invalid flavour;
// errors of the document layer itself (an object stream that cannot be decoded) propagate.
// Threads: a validator belongs to the thread that runs it; nobody else may use the document
// meanwhile, since resolving objects fills the document's caches.

#include "pdf/pdfa/Folvane.PdfA.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <cstdint>
#include <map>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class TpdfDocument;
class TpdfObject;
class TpdfDict;
class TpdfStream;
class TpdfFont;
class TpdfFontCache;
class TpdfTrueType;

// Which device-independent Default colour spaces (ICCBased, or CalRGB/CalGray) are in force
// where a colour is used.
struct TDefaultSpaces {
  bool DefaultRGB = false;
  bool DefaultCMYK = false;
  bool DefaultGray = false;
};

enum TColorFamily { cfRGB, cfCMYK, cfGray };

// Problems of the JP2 boxes of a JPEG 2000 image, as bits.
enum TJp2Problem : uint32_t { jpChannels = 1, jpColr = 2, jpMeth = 4, jpCieJab = 8, jpBitDepth = 16 };

// How the content walk used one font: every code shown, true once shown visibly (a text
// rendering mode other than 3), and whether any string was shown visibly.
struct TFontUse {
  std::map<uint32_t, bool> Codes;
  bool Rendered = false;
};

class TValidator {
public:
  // The document is borrowed and must outlive the validator.
  TValidator(TpdfDocument& ADocument, const TpdfAFlavour& AFlavour);
  ~TValidator();
  TValidator(const TValidator&) = delete;
  TValidator& operator=(const TValidator&) = delete;

  // Runs every check group once; a validator is used for one run.
  std::vector<TpdfAIssue> Run();
  // 1 to 4 for the PDF/A parts, 5 for the PDF/UA-1 clauses.
  void SetRuleColumn(int32_t AColumn) { FRuleCol = AColumn; }

  void AddIssue(int32_t ARule, const QString& AMessage);
  // The rule's clause text ("6.1.3-1") in the current column; empty when it does not apply.
  QString RuleText(int32_t ARule) const;
  // The resolved dictionary, or the dictionary of a resolved stream, else nullptr.
  TpdfDict* AsDict(TpdfObject* AObject);

  // File structure, objects and catalog.
  void CheckFileStructure();
  void ScanObjects();
  void CheckObjectLimits(TpdfObject* AObject, int32_t ADepth);
  void CheckCatalog();
  // Output intent and colour.
  void CheckOutputIntents();
  void CheckIccProfile(TpdfStream* AProfile, int64_t AN);
  TDefaultSpaces DefaultSpacesOf(TpdfDict* AResources, const TDefaultSpaces& AInForce);
  void CheckDeviceColor(TColorFamily AFamily, const TDefaultSpaces& ADefaults);
  void CheckColorSpace(TpdfObject* AColorSpace, TpdfDict* AResources, const TDefaultSpaces& ADefaults);
  // Graphics state, images and XObjects.
  void CheckExtGState(TpdfDict* AState);
  void CheckImage(TpdfStream* AImage, TpdfDict* AResources, const TDefaultSpaces& ADefaults);
  void CheckXObject(TpdfStream* AXObject, TpdfDict* AResources, const TDefaultSpaces& ADefaults, int32_t ADepth,
                    bool AColorSet);
  // Reports the JP2 box problems of a JPXDecode image, once per image.
  void CheckJpx(TpdfStream* AImage);
  // Content streams and resources. AInherited: the stream borrows its drawer's resources;
  // AColorSet: its colour state comes from the stream that drew it.
  void CheckContent(const QByteArray& AContent, TpdfDict* AResources, const TDefaultSpaces& ADefaults,
                    int32_t ADepth, bool AInherited, bool AColorSet);
  void CheckResources(TpdfDict* AResources, const TDefaultSpaces& ADefaults);
  // Fonts: the dictionary as met, then every used font against its program.
  void CheckFontDict(TpdfDict* AFont);
  TFontUse& FontUseOf(TpdfDict* AFont);
  void CheckFontUses();
  void CheckFontUse(TpdfDict* AFont, const TFontUse& AUse);
  // Pages, annotations, actions and the form.
  void CheckPages();
  void CheckAnnotations();
  void CheckAction(TpdfObject* AAction, int32_t ADepth);
  // AOwnerKind: 0 catalog, 1 page, 2 annotation other than a widget, 3 widget or form field.
  void CheckAdditionalActions(TpdfObject* AActions, int32_t AOwnerKind);
  void CheckDocumentActions();
  void CheckAcroForm();
  // Embedded and associated files, optional content, logical structure.
  void CheckEmbeddedFiles();
  void CollectAssociatedFiles(TpdfObject* AObject, int32_t ADepth);
  void CheckFileSpec(TpdfDict* ASpec);
  void CheckOptionalContent();
  void CheckTagging();
  // A language tag of letter pieces joined by "-" (digits after the first piece from part 2).
  bool IsValidLangTag(const QString& ATag) const;
  // Metadata.
  void CheckMetadata();
  void CheckInfoConsistency(const QString& AXmp);

  const QString& OutputCS() const { return FOutputCS; }
  // The findings so far, in order of first occurrence.
  const std::vector<TpdfAIssue>& Issues() const { return FIssues; }

private:
  void CheckInfo4();
  bool LastTrailerHasId() const;
  void CheckColorSpaceAt(TpdfObject* AColorSpace, TpdfDict* AResources, const TDefaultSpaces& ADefaults,
                         int32_t ADepth);
  void CheckExtensionSchemas(const QString& AXmp);
  // The named resource of the category, reporting a missing one (PDF/A-4) and one a form
  // borrows from its drawer.
  TpdfObject* LookUpResource(TpdfDict* AResources, bool AInherited, const QString& ACategory, const QString& AName);
  void CheckInlineImage(TpdfDict* AImage, TpdfDict* AResources, const TDefaultSpaces& ADefaults);
  bool PageIsTransparent(TpdfDict* AResources);
  // The font of a dictionary through the run's cache; nullptr when it does not load.
  TpdfFont* FontOf(TpdfDict* AFont);
  void RecordCodes(TpdfDict* AFont, const QByteArray& ABytes, int32_t ARenderMode);
  // Decoded stream data; an undecodable stream gives empty data (it is judged, not fatal).
  QByteArray DecodedData(TpdfStream* AStream);

  TpdfDocument& FDoc;
  int32_t FPart;
  QChar FLevel;
  int32_t FRuleCol;
  std::vector<TpdfAIssue> FIssues;
  QHash<QString, int32_t> FIndex;
  std::unordered_set<const TpdfObject*> FVisited;
  std::unordered_set<const TpdfObject*> FScanned;
  std::unordered_set<const TpdfObject*> FChecked;
  QString FOutputCS;
  QByteArray FOutputProfile;
  int64_t FObjectBudget = 0;
  // Objects named in AF arrays anywhere below the catalog.
  std::vector<TpdfObject*> FAssociated;
  // Used fonts in the order first met.
  std::vector<std::pair<TpdfDict*, TFontUse>> FFonts;
  std::unordered_map<const TpdfDict*, size_t> FFontIndex;
  std::unique_ptr<TpdfFontCache> FFontCache;
};

// Whether an ICC profile header is acceptable for the part, as an output-intent profile
// (printer or monitor class) or as a colour-space profile; ASignature gets the header's colour
// space ("RGB ", "CMYK", ...) even on false, empty for fewer than 128 bytes.
bool IccProfileUsable(const QByteArray& AProfile, int32_t APart, bool AForOutputIntent, QString& ASignature);
// A fast textual well-formedness test of an XMP packet (tags balanced; comments, processing
// instructions and CDATA skipped; quoted attribute values may hold ">").
bool XmpIsWellFormed(const QString& AXmp);
// The TJp2Problem bits of JPEG 2000 data as stored; AHasColorSpace: the image dictionary
// names its colour space, so the colr boxes do not matter.
uint32_t Jp2Problems(const QByteArray& AData, bool AHasColorSpace);
// The platform and encoding IDs (platform * 65536 + encoding) of the cmap table's records.
std::vector<uint32_t> CmapEncodings(const TpdfTrueType& AFont);
// The width operand of d0/d1 opening the Type 3 glyph procedure, -1 when there is none.
double Type3GlyphWidth(TpdfDocument& ADoc, TpdfDict* AFont, const QString& AGlyph);
// The Widths entry of a simple font's code, -1 when outside the array or not a number.
double WidthsEntry(TpdfDocument& ADoc, TpdfDict* AFont, uint32_t ACode);
// Whether AList (",a,b,") holds AName; false for an empty name.
bool InCommaList(const QString& AList, const QString& AName);
// Whether AText equals one of AItems[0..AHigh] exactly.
bool InArray(const QString* AItems, int32_t AHigh, const QString& AText);

// Findings for the flavour; raises EpdfError "Unbekannte PDF/A-Variante." when it is invalid.
std::vector<TpdfAIssue> PdfAValidate(TpdfDocument& ADocument, const TpdfAFlavour& AFlavour);
// The checks PDF/UA-1 shares with PDF/A, reported under PDF/UA-1 clauses.
std::vector<TpdfAIssue> PdfAValidateForUA(TpdfDocument& ADocument);
// Level B of the part (plain PDF/A-4 for part 4), or the flavour of that part the document
// claims.
std::vector<TpdfAIssue> PdfAValidatePart(TpdfDocument& ADocument, int32_t APart);
