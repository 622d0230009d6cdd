#pragma once
// The PDF/A converter: changes an open document in place so that it meets one flavour and
// returns the change log, one German line per kind of change (equal lines, compared without
// regard to letter case, stand once at their first occurrence). Saving is the caller's task.
//
// Errors: an invalid flavour raises EpdfError "Ungültige PDF/A-Variante." before anything
// changes; errors a step does not handle leave Run, and the document keeps the changes made
// so far. Threads: a converter runs on the calling thread and is not shared.

#include "pdf/pdfa/Folvane.PdfA.h"

#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class TpdfArray;
class TpdfDict;
class TpdfDocument;
class TpdfFont;
class TpdfFontCache;
class TpdfFontProgram;
class TpdfTrueType;
class TpdfWriterFonts;
class TpdfObject;
class TpdfPage;
class TpdfStream;
class TpdfString;

struct TpdfAConvertOptions {
  TpdfAFlavour Flavour;
  QString XmpExtra;
  QString Producer;
  bool EmbedFonts = false;
  bool FontsOnly = false;

  static TpdfAConvertOptions Create(const TpdfAFlavour& AFlavour);
};

// One content stream rewritten in the page pass, to be rewritten again when glyphs are
// missing: a page (by index) or a stream, with the resources its names refer to.
struct TContentOwner {
  int32_t PageIndex = -1;
  TpdfStream* Stream = nullptr;
  TpdfDict* Res = nullptr;
};

class TConverter {
public:
  // The document is borrowed and must outlive the converter.
  TConverter(TpdfDocument& ADocument, const TpdfAConvertOptions& AOptions);
  ~TConverter();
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

  // Graphics states, pages and resources.
  void FixPages();
  void FixPageBoxes(TpdfPage* APage);
  void FixStreamContent(TpdfStream* AStream, TpdfDict* AParentRes, int32_t ADepth);
  void FixResources(TpdfDict* ARes, int32_t ADepth);
  void FixExtGState(TpdfDict* AState, int32_t ADepth);
  void AddOwner(int32_t APageIndex, TpdfStream* AStream, TpdfDict* ARes);
  void AddFont(TpdfDict* AFont);

  // Content streams. RewriteContent returns the input itself when AChanged stays false.
  QByteArray RewriteContent(const QByteArray& AContent, TpdfDict* ARes, bool& AChanged);
  void FixInlineImage(TpdfStream* AImage, bool& AChanged);
  void NoteUsedCodes(TpdfDict* AFont, const TpdfObject* AOperand);
  void FixType3Procs(TpdfDict* AFont, TpdfDict* AParentRes, int32_t ADepth);
  void FindMissingGlyphs();
  // Appends the string's kept pieces and, for each run of missing codes, minus their width;
  // true when codes were removed.
  bool StripNotdef(TpdfDict* AFont, const TpdfString* AString, TpdfArray& AOut);
  void RemoveNotdefs();
  // Marks a shown code as lacking a glyph (the glyph check, and tests).
  void MarkMissing(TpdfDict* AFont, uint32_t ACode) { FMissing[AFont].insert(ACode); }

  // Fonts: a used font without program gets an embedded TrueType subset of an installed face;
  // at levels A and U a shown font without ToUnicode gets one.
  void ConvertFonts();
  void ConvertFont(TpdfDict* AFont);
  bool SubstituteFont(TpdfDict* AFont);
  void WriteToUnicode(TpdfDict* AFont, const std::map<uint32_t, QString>& AMap, int32_t AWidth);
  void AddMissingToUnicode(TpdfDict* AFont, int32_t AWidth);
  // Fonts with a program: encoding rules, widths, CharSet, Unicode; Type 3 widths; composite
  // fonts' CIDToGIDMap, CIDSet and Unicode.
  void RepairEmbeddedFont(TpdfDict* AFont);
  void RepairType3Font(TpdfDict* AFont);
  void RepairType0Font(TpdfDict* AFont);

  // Optional content, embedded files and tagging.
  void ConvertOptionalContent();
  void ConvertEmbeddedFiles();
  void MakeNameTreeValuesIndirect(TpdfDict* ANode, int32_t ADepth);
  // Whether the bytes open as a PDF claiming a part this conversion accepts as an attachment.
  bool IsPdfAFile(const QByteArray& AData);
  void RepairFileSpec(TpdfDict* AFileSpec);
  void ConvertTagging();
  QString NameOfValue(TpdfObject* AObject);

  // Colour defaults and metadata.
  void AddDefaultColorSpaces();
  void ConvertMetadata();

  // Annotations and the interactive form.
  void ConvertForm();
  void ConvertAnnotations();
  bool BuildAppearance(TpdfDict* AAnnot);
  void AttachFromAnnotation(TpdfDict* AAnnot);
  void RemoveOrphanPopups();
  // The writer fonts of appearances the converter draws, created on first use.
  TpdfWriterFonts* WriterFonts();

  const QString& OutputCS() const { return FOutputCS; }
  const std::vector<TpdfDict*>& Fonts() const { return FFonts; }
  const std::vector<TpdfDict*>& ResList() const { return FResList; }
  const std::vector<TContentOwner>& Owners() const { return FOwners; }
  // The codes shown with a font dictionary; empty when none.
  std::set<uint32_t> UsedCodes(TpdfDict* AFont) const;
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
  std::unique_ptr<TpdfFontCache> FFontCache;
  std::unique_ptr<TpdfWriterFonts> FWriterFonts;
  std::array<int32_t, 5> FIccNum{};
  std::unordered_set<const TpdfDict*> FResDone;
  std::unordered_set<const TpdfStream*> FStreamDone;
  std::unordered_set<const TpdfDict*> FGSDone;
  std::vector<TpdfDict*> FResList;
  std::vector<TpdfDict*> FFonts;
  std::unordered_set<const TpdfDict*> FFontSet;
  std::unordered_map<const TpdfDict*, std::set<uint32_t>> FUsed;
  // The font of the last NoteUsedCodes: a stream shows many strings in one font.
  TpdfDict* FLastFontDict = nullptr;
  TpdfFont* FLastFont = nullptr;
  std::set<uint32_t>* FLastCodes = nullptr;
  bool FUseRGB = false;
  bool FUseCMYK = false;
  bool FUseGray = false;
  std::vector<TContentOwner> FOwners;
  std::map<const TpdfDict*, std::set<uint32_t>> FMissing;
  std::unordered_map<const TpdfDict*, std::unique_ptr<TpdfFont>> FFresh;
  bool FRemoveMode = false;
  // Over-long resource names met in content, per category dictionary: the short key given.
  std::unordered_map<const TpdfDict*, std::map<QString, QString>> FShortNames;
  std::map<std::pair<const TpdfDict*, QString>, int32_t> FNextSuffix;

  QString ShortName(const QString& AName, TpdfDict* ARes);
};

// Converts with TpdfAConvertOptions::Create(AFlavour).
QStringList PdfAConvert(TpdfDocument& ADocument, const TpdfAFlavour& AFlavour);
// The fonts-only mode: embeds and repairs fonts and changes nothing else.
QStringList PdfEmbedFonts(TpdfDocument& ADocument);
// The name of an embedded invoice XML (factur-x.xml, xrechnung.xml, zugferd-invoice.xml in any
// case), empty when there is none.
QString PdfEmbeddedInvoiceName(TpdfDocument& ADocument);
// Checks the flavour, then runs a converter. A hybrid e-invoice is refused for a flavour that
// would delete its invoice (PDF/A-1, PDF/A-2, plain PDF/A-4), before anything changes.
QStringList PdfAConvertDocument(TpdfDocument& ADocument, const TpdfAConvertOptions& AOptions);
// The simple front end: level from the first letter of Conformance (none for part 4 and B
// otherwise when empty); the log is discarded.
void PdfAConvertWithOptions(TpdfDocument& ADocument, const TpdfAOptions& AOptions);

// Whether AList (",GoTo,URI,") holds AName between commas; an empty name never.
bool PdfInCommaList(const QString& AList, const QString& AName);
bool PdfInList(const QStringList& AValues, const QString& AName);
// One grey, three RGB or four CMYK numbers to RGB; false for anything else.
bool PdfColorToRgb(const TpdfArray* AColor, double& AR, double& AG, double& AB);
// The embedded program of a font: an sfnt (with a CFF program when its outlines are CFF) or a
// Type 1 or CFF program; both empty when there is none or it cannot be read.
void PdfLoadFontProgram(TpdfDocument& ADocument, TpdfFont& AFont, std::unique_ptr<TpdfTrueType>& ATrueType,
                        std::unique_ptr<TpdfFontProgram>& AProgram);
// The program's glyph for a character code, -1 when none; AAdvance per 1000 em, -1 when none.
int PdfGlyphOfCode(TpdfFont& AFont, TpdfTrueType* ATrueType, TpdfFontProgram* AProgram, uint32_t ACode, double& AAdvance);

// The MIME type of a file name's extension; "application/octet-stream" for unknown ones.
QString PdfMimeTypeOf(const QString& AFileName);
// "type/subtype" without blanks.
bool PdfIsMimeType(const QString& AText);
// A language tag with "_" as "-", only letters in the first subtag, letters and digits in the
// others, each at most eight characters; empty when nothing is left.
QString PdfNormalizeLang(const QString& ATag);
bool PdfIsValidLang(const QString& ATag);

// Bob Jenkins' lookup3 hashlittle of the bytes.
uint32_t PdfHashLittle(QByteArrayView AKey, uint32_t AInit);
// Six capital letters derived from the text (the subset tag of a font name).
QString PdfSubsetTag(const QString& AText);
// A 'cmap' table with one (3,0) format-4 subtable: code c reaches AGlyphs[c] through the
// character 0xF000 + c; codes whose glyph is 0 are left out.
QByteArray PdfBuildSymbolCmap(const std::array<uint16_t, 256>& AGlyphs);
// A ToUnicode CMap of bfchar blocks (at most 100 codes each) for codes of AWidth bytes.
QByteArray PdfToUnicodeCMap(const std::map<uint32_t, QString>& AMap, int32_t AWidth);

// The rdf:Description elements of AXmp worth keeping in a new packet (only namespaces that are
// predefined or declared by an extension schema, none the writer makes itself, none that
// AExtra redefines), each on a line of its own after two blanks.
QString PdfXmpExtensionBlocks(const QString& AXmp, const QString& AExtra);
