#pragma once
// TfvDocument: the application's open document. It wraps one TpdfDocument and adds what the
// window and the command line need around it: the file it belongs to and its title, the
// password it was opened with, the modified flag, a change counter (Version) that every cache
// of a view compares against, whole-file undo and redo, a cache of extracted page text and the
// state of the output preview.
//
// Undo and redo keep complete files. A snapshot of a document that came from a file is an
// incremental update of that file (its bytes stay the untouched prefix), so that restoring a
// snapshot and saving incrementally still appends to the original bytes and signatures stay
// valid. Snapshots are bounded: at most 20 undo entries, at most UndoLimits().MemoryBytes held
// in memory per document (larger ones go to private temporary files in the user's own temp
// folder, removed with the snapshot), and at most UndoLimits().DiskBytes in such files (the
// oldest entries are dropped beyond that; the newest is always kept).
//
// Ownership: the document owns its PDF (replaced as a whole on load, undo, redo and save), the
// snapshots and the cached page texts; Pdf() and PageText() hand out borrowed pointers that
// stay valid until the next replacement of the PDF or the next change (a page text also until
// kFvKeptPageTexts texts of other pages have been asked for since).
//
// Errors: opening and saving raise what the PDF engine raises (EpdfPasswordError for a missing
// or wrong password, EpdfCertificateRequired, EpdfError) and Exception for files that cannot
// be written; the document is then left as it was. Changes go through BeginChange/EndChange.
//
// Threads: used by one thread at a time (the UI thread, or a worker while the UI ignores
// commands). OnChanged always reaches its handler on the main thread: called directly there,
// queued once from other threads; destroying the document withdraws a queued call.

#include "einvoice/xml/ombEInvoice.Formats.h"
#include "einvoice/pdf/ombEInvoice.Consistency.h"
#include "einvoice/xml/ombEInvoice.Hybrid.h"
#include "pdf/core/Folvane.Document.h"
#include "pdf/forms/Folvane.Xfa.h"

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

class QObject;
class QTemporaryFile;
class TpdfPageText;
class TpdfRenderer;
class TpdfTextExtractor;
class TeiValidationResult;

// Whether "%PDF-" lies wholly within the first 1024 bytes (or the shorter data).
bool FvLooksLikePdf(const QByteArray& AData);

// View visibilities of layers by position in the catalog's list of optional-content groups:
// positions survive a full save, which numbers the objects anew.
using TfvLayerView = std::vector<std::pair<int32_t, bool>>;

// Applies a layer view to a renderer over ADocument (a copy of the document it came from or the
// document itself); positions past the document's list are ignored.
void FvApplyLayerView(TpdfRenderer& ARenderer, TpdfDocument& ADocument, const TfvLayerView& AView);

enum TfvDocumentKind {
  dkPdf,         // a PDF file, a conversion or a new empty document
  dkInvoiceXml,  // the visual rendering of an e-invoice XML file
};

// One undo or redo entry: a complete PDF file and the password that opens it. The bytes are
// held in memory or in a private temporary file owned by the snapshot.
class TfvSnapshot {
public:
  TfvSnapshot();
  ~TfvSnapshot();
  TfvSnapshot(TfvSnapshot&&) noexcept;
  TfvSnapshot& operator=(TfvSnapshot&&) noexcept;

  QString Password;
  // The data is the document's file bytes followed by updates, so an incremental save after
  // restoring it still appends to those bytes.
  bool Incremental = false;

  bool IsEmpty() const { return FSize == 0; }
  bool InMemory() const { return FFile == nullptr; }
  int64_t Size() const { return FSize; }
  // Opens the snapshot; raises as TpdfDocument::LoadFromBytes does.
  std::unique_ptr<TpdfDocument> Open() const;

private:
  friend class TfvDocument;
  QByteArray FData;
  std::unique_ptr<QTemporaryFile> FFile;
  int64_t FSize = 0;
};

struct TfvUndoLimits {
  int32_t Entries = 20;
  int64_t MemoryBytes = int64_t(256) << 20;  // snapshot bytes held in memory per document
  int64_t DiskBytes = int64_t(4) << 30;      // snapshot bytes in temporary files per document
};

// Page texts a document keeps (see TfvDocument::PageText).
inline constexpr int32_t kFvKeptPageTexts = 32;

class TfvDocument {
public:
  using TChangedEvent = std::function<void(TfvDocument* ASender)>;

  TfvDocument();
  ~TfvDocument();
  TfvDocument(const TfvDocument&) = delete;
  TfvDocument& operator=(const TfvDocument&) = delete;

  // --- State ---------------------------------------------------------------------------------
  TpdfDocument* Pdf() const { return FPdf.get(); }
  TfvDocumentKind Kind() const { return FKind; }
  int32_t Version() const { return FVersion; }
  const QString& FileName() const { return FFileName; }
  void SetFileName(const QString& AValue) { FFileName = AValue; }
  const QString& Title() const { return FTitle; }
  void SetTitle(const QString& AValue) { FTitle = AValue; }
  const QString& Password() const { return FPassword; }
  void SetPassword(const QString& AValue) { FPassword = AValue; }
  bool Modified() const { return FModified; }
  void SetModified(bool AValue) { FModified = AValue; }
  const TChangedEvent& OnChanged() const { return FOnChanged; }
  void SetOnChanged(TChangedEvent AHandler) { FOnChanged = std::move(AHandler); }

  // --- Loading (each replaces the wrapped PDF; Version goes up) -------------------------------
  // Opens AData with APassword; errors leave the document as it was. Builds the page list
  // (AWholePageList false leaves it to the first need: for work on a few pages, and for the
  // page view, which builds it in slices after its first page), stores password, file name
  // and title, clears Modified, empties undo and redo.
  void LoadPdf(const QString& AFileName, const QByteArray& AData, const QString& APassword,
               bool AWholePageList = true);
  // The same for the PDF file AFileName read as its parts are needed
  // (TpdfDocument::LoadFromFileOnDemand): for a command that ends with the document.
  void LoadPdfFile(const QString& AFileName, const QString& APassword, bool AWholePageList = true);
  // The PDF of a conversion: no file name, ATitle with ".pdf", Modified set.
  void LoadConverted(const QString& ATitle, const QByteArray& APdf);
  // A new document with one empty A4 page, titled "Neu.pdf" (translated), Modified set.
  void NewEmpty();
  // Replaces the wrapped PDF by one opened from AData and stores the password; nothing else
  // (no change of Modified, no notification). For commands that make new file bytes.
  void ReloadFrom(const QByteArray& AData, const QString& APassword);

  // Reads AData as an e-invoice XML (malformed XML raises; an unknown syntax raises "Keine
  // bekannte E-Rechnung (Wurzelelement %s)."), keeps the XML, validates the invoice. The
  // document has no visible pages until the invoice is rendered; kind dkInvoiceXml. Without
  // AVisual the rendering is left out (no PDF): a report needs only the invoice and its
  // validation, and drawing it costs the fonts.
  void LoadInvoiceXml(const QString& AFileName, const QByteArray& AData, bool AVisual = true);

  // --- E-invoice -----------------------------------------------------------------------------
  // The invoice of an XML document, or the one embedded in a PDF (found on every load, undo
  // and redo); nullptr when there is none. Detection failures never raise: they leave
  // InvoiceError set.
  bool HasInvoice() const { return FInvoice != nullptr; }
  const TeiInvoice* Invoice() const { return FInvoice.get(); }
  const QByteArray& InvoiceXml() const { return FInvoiceXml; }
  TeiSyntax InvoiceSyntax() const { return FInvoiceSyntax; }
  const TeiHybridInfo& Hybrid() const { return FHybrid; }
  const TeiValidationResult* Validation() const { return FValidation.get(); }
  const QString& InvoiceError() const { return FInvoiceError; }
  // The comparison of a hybrid PDF's embedded invoice with its visible pages, computed once per
  // detected invoice; an empty report when the document does not qualify or on any error.
  TeiConsistencyReport Consistency() const;
  // Detects the embedded invoice again (PDF documents only).
  void RefreshInvoice();

  // --- Forms ---------------------------------------------------------------------------------
  // The XFA kind of the wrapped PDF, determined whenever it is replaced (load, save, undo,
  // redo). A static XFA form gets its data copied into the fields on LoadPdf and the field
  // values copied back into the data before every save; errors of either copy are ignored.
  TpdfXfaKind XfaKind() const { return FXfaKind; }
  // Sets a text field's value through the form's scripts (checks, format, recalculation) as
  // one undoable change. A refused value changes nothing, leaves no undo entry and returns
  // false with the scripts' message, or "Der Wert wurde vom Formular abgelehnt." without one.
  bool SetTextFieldValue(const QString& AName, const QString& AValue, QString& AMessage);
  // Lays a dynamic XFA form out into ordinary pages and fields as one undoable change and gives
  // the number of pages made; the XFA kind becomes xkNone. Without a dynamic form nothing
  // changes and 0 comes back; a layout that raises closes the change like any failed one.
  int32_t RenderDynamicXfa();

  // --- Saving --------------------------------------------------------------------------------
  // A full save of the PDF with default options (after the XFA write-back).
  QByteArray SaveToBytes();
  // The same save written to ADevice as it is made, so a large result is never held whole.
  void SaveToStream(QIODevice& ADevice);
  // Writes the file atomically (a failure leaves the old file and raises). Incremental when
  // the document has its file bytes and either AIncremental is set for its own file (names
  // compared as the system does: case matters) or it holds a signed signature field;
  // otherwise in full. Then reopens what it wrote, takes AFileName as its file, clears
  // Modified and notifies OnChanged. Undo and redo stay.
  void SaveTo(const QString& AFileName, bool AIncremental);

  // --- Changes, undo and redo ----------------------------------------------------------------
  // The outermost BeginChange takes the undo snapshot (raising leaves the depth unchanged);
  // the matching EndChange pushes it, drops the oldest entries beyond the limits, empties the
  // redo list, sets Modified and calls Changed. Pair them with a finally-style guard.
  void BeginChange();
  void EndChange();
  // Drops the page texts, increments Version and notifies OnChanged.
  void Changed();
  bool CanUndo() const { return !FUndo.empty(); }
  bool CanRedo() const { return !FRedo.empty(); }
  // Restore the newest undo (redo) entry, the current state going onto the other list. A
  // snapshot that cannot be taken or opened raises and leaves everything as it was.
  void Undo();
  void Redo();
  int32_t UndoCount() const { return int32_t(FUndo.size()); }
  int32_t RedoCount() const { return int32_t(FRedo.size()); }
  const TfvUndoLimits& UndoLimits() const { return FLimits; }
  void SetUndoLimits(const TfvUndoLimits& ALimits) { FLimits = ALimits; }
  // Snapshot bytes held in memory and in temporary files (undo, redo and an open change).
  int64_t SnapshotMemoryBytes() const;
  int64_t SnapshotDiskBytes() const;

  // --- Page text -----------------------------------------------------------------------------
  // The cached text of the page, extracted on first use; an error of extraction (or a page
  // index out of range) gives an empty page text, cached as well. Owned by the document, which
  // keeps the texts of the kFvKeptPageTexts pages asked for last: a search through a long
  // document holds a few pages' texts, not every page's.
  TpdfPageText* PageText(int32_t APageIndex);
  int32_t CachedPageTexts() const { return int32_t(FTexts.size()); }

  // --- Output preview ------------------------------------------------------------------------
  bool Preview() const { return FPreview; }
  void SetPreview(bool AOn);
  void SetInkVisible(const QString& AInk, bool AVisible);
  bool InkVisible(const QString& AInk) const { return !FHiddenInks.contains(AInk); }
  void SetOverprint(bool AOn);
  bool Overprint() const { return !FNoOverprint; }
  double InkLimit() const { return FInkLimit; }
  void SetInkLimit(double ALimit);

  // --- Layers shown in the view -------------------------------------------------------------
  // The view visibility of an optional-content group (by object number): what was set, else
  // the default of the file's configuration. Setting it raises Version and notifies OnChanged,
  // but leaves the file, Modified and the undo lists alone; it survives saving, undo and redo
  // and is dropped when another file is loaded.
  void SetLayerVisible(int32_t ANum, bool AVisible);
  bool LayerVisible(int32_t ANum);
  // The visibilities set, for renderers over a copy of the document.
  TfvLayerView LayerView();
  // A renderer over Pdf() drawing the layers as the view shows them; owned by the caller.
  std::unique_ptr<TpdfRenderer> NewRenderer();

private:
  // Drops the caches, takes the new PDF (the old one is freed), increments Version.
  void ReplacePdf(std::unique_ptr<TpdfDocument> APdf, bool AFromBytes);
  void TakeLoadedPdf(std::unique_ptr<TpdfDocument> APdf, const QString& AFileName, const QString& APassword,
                     bool AWholePageList);
  void WriteXfaData();
  // Closes a change that left the PDF untouched without an undo entry.
  void AbandonChange(bool AOuter, bool AWasClean);
  void DropCaches();
  TfvSnapshot TakeSnapshot();
  void RestoreSnapshot(TfvSnapshot& ASnapshot, std::unique_ptr<TpdfDocument> AOpened);
  void EnforceLimits();
  void ClearHistory();
  void Notify();
  void DetectInvoice();
  void DropInvoice();

  std::unique_ptr<TpdfDocument> FPdf;
  QString FFileName;
  QString FTitle;
  TfvDocumentKind FKind = dkPdf;
  TpdfXfaKind FXfaKind = TpdfXfaKind::xkNone;
  QString FPassword;
  bool FModified = false;
  int32_t FVersion = 0;
  std::deque<TfvSnapshot> FUndo;  // oldest first
  std::deque<TfvSnapshot> FRedo;  // newest last
  TfvSnapshot FPendingUndo;
  int32_t FChangeDepth = 0;
  TfvUndoLimits FLimits;
  // The PDF's file bytes are the untouched start of what it was opened from (false for new
  // documents and for states restored from a full save).
  bool FHasFileBase = false;
  // The PDF is exactly what its opened bytes describe (nothing changed since).
  bool FClean = false;
  std::map<int32_t, std::unique_ptr<TpdfPageText>> FTexts;
  std::deque<int32_t> FTextsRecent;  // the pages of FTexts, the one asked for last at the back
  std::unique_ptr<TpdfTextExtractor> FExtractor;
  TChangedEvent FOnChanged;
  std::atomic<bool> FChangeQueued{false};
  // Receiver of queued notifications; lives on the main thread and goes with the document,
  // taking a still queued call with it.
  std::unique_ptr<QObject> FNotifier;
  std::map<int32_t, bool> FLayerView;  // view visibility by object number of the group
  bool FPreview = false;
  QSet<QString> FHiddenInks;
  double FInkLimit = 0;
  bool FNoOverprint = false;
  std::unique_ptr<TeiInvoice> FInvoice;
  QByteArray FInvoiceXml;
  TeiSyntax FInvoiceSyntax = esUnknown;
  TeiHybridInfo FHybrid;
  std::unique_ptr<TeiValidationResult> FValidation;
  QString FInvoiceError;
  mutable TeiConsistencyReport FConsistency;
  mutable bool FConsistencyDone = false;
};

// The wrapped PDF; raises "Kein Dokument geöffnet." for a document without one (an invoice XML
// not rendered yet).
TpdfDocument& FvPdfOf(TfvDocument& ADoc);

// The whole file; raises with the German message when it cannot be opened or read.
QByteArray FvReadWholeFile(const QString& AFileName);

// Runs AWork as one undo step and gives its result; the step closes also when the work raises.
template <typename F>
auto FvInChange(TfvDocument& ADoc, F&& AWork)
{
  ADoc.BeginChange();
  if constexpr (std::is_void_v<std::invoke_result_t<F&>>) {
    try {
      AWork();
    } catch (...) {
      ADoc.EndChange();
      throw;
    }
    ADoc.EndChange();
  } else {
    auto result = [&] {
      try {
        return AWork();
      } catch (...) {
        ADoc.EndChange();
        throw;
      }
    }();
    ADoc.EndChange();
    return result;
  }
}

// Display name of a syntax in reports: "UBL 2.1", "UN/CEFACT CII D16B", ...
QString FvInvoiceSyntaxName(TeiSyntax ASyntax);
// Registers every e-invoice reader and writer of the program with the format registry; once.
void FvRegisterInvoiceFormats();
