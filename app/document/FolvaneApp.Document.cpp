#include "app/document/FolvaneApp.Document.h"

#include "app/shell/FolvaneApp.Busy.h"
#include "app/shell/FolvaneApp.I18n.h"
#include "app/shell/FolvaneApp.Process.h"
#include "einvoice/xml/ombEInvoice.Validation.h"
#include "pdf/core/Folvane.Objects.h"
#include "pdf/render/Folvane.Renderer.h"
#include "pdf/script/Folvane.Script.Form.h"
#include "pdf/text/Folvane.Text.h"
#include "platform/rtl/FvRtl.Exception.h"
#include "platform/rtl/FvRtl.Files.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QObject>
#include <QPointer>
#include <QTemporaryFile>
#include <QThread>

#include <algorithm>
#include <unordered_set>

namespace {

// The system's comparison of two file names: the same file when both resolve to the same
// path (links followed for files that exist). Letter case matters on this system.
bool SameFile(const QString& A, const QString& B)
{
  const QFileInfo a(A), b(B);
  const QString pa = a.exists() ? a.canonicalFilePath() : QDir::cleanPath(a.absoluteFilePath());
  const QString pb = b.exists() ? b.canonicalFilePath() : QDir::cleanPath(b.absoluteFilePath());
  return !pa.isEmpty() && pa == pb;
}

// ChangeFileExt: the extension after the last dot of the file part replaced, or added.
QString WithExtension(const QString& AName, const QString& AExt)
{
  const qsizetype slash = AName.lastIndexOf(u'/');
  const qsizetype dot = AName.lastIndexOf(u'.');
  return (dot > slash ? AName.left(dot) : AName) + AExt;
}

// Whether the AcroForm holds a signature field with a value: such a file is only ever saved
// incrementally, so that its signatures keep covering their revision. The field tree comes
// from the file, hence the depth limit, the visited set and the budget.
bool HasSignedField(TpdfDocument& ADoc)
{
  TpdfDict* form = PdfDictDict(ADoc, ADoc.Catalog(), u"AcroForm");
  TpdfArray* fields = PdfDictArray(ADoc, form, u"Fields");
  if (!fields) return false;
  std::unordered_set<const TpdfDict*> visited;
  int64_t budget = 200'000;
  std::function<bool(TpdfArray*, const QString&, int)> walk = [&](TpdfArray* AKids, const QString& AType, int ADepth) {
    if (!AKids || ADepth > 32) return false;
    for (int32_t i = 0; i < AKids->Count(); ++i) {
      if (--budget < 0) return false;
      TpdfDict* field = PdfResolveDict(ADoc, AKids->GetItem(i));
      if (!field || !visited.insert(field).second) continue;
      const QString type = PdfResolveName(ADoc, field->Get(u"FT"), AType);  // FT is inherited
      if (type == QLatin1String("Sig") && PdfDictDict(ADoc, field, u"V")) return true;
      if (walk(PdfDictArray(ADoc, field, u"Kids"), type, ADepth + 1)) return true;
    }
    return false;
  };
  return walk(fields, QString(), 0);
}

// A private temporary file in the user's own temporary folder, removed with its owner.
std::unique_ptr<QTemporaryFile> NewSpillFile()
{
  QString dir = FvUserTempDir();
  if (dir.isEmpty()) dir = QDir::tempPath();
  auto file = std::make_unique<QTemporaryFile>(dir + QStringLiteral("/undo-XXXXXX.pdf"));
  if (!file->open())
    throw Exception(FvTrFmt("Der Zwischenstand für „Rückgängig“ kann nicht gespeichert werden: %s",
                            {file->errorString()}));
  return file;
}

void FailSpill(QTemporaryFile& AFile)
{
  throw Exception(FvTrFmt("Der Zwischenstand für „Rückgängig“ kann nicht gespeichert werden: %s",
                          {AFile.errorString()}));
}

// Object numbers of the catalog's OCGs list in order; -1 where an entry is no reference.
std::vector<int32_t> GroupNumbers(TpdfDocument* ADocument)
{
  std::vector<int32_t> nums;
  if (!ADocument) return nums;
  TpdfDict* props = PdfDictDict(*ADocument, ADocument->Catalog(), u"OCProperties");
  if (TpdfArray* groups = PdfDictArray(*ADocument, props, u"OCGs"))
    for (int32_t i = 0; i < groups->Count(); ++i) {
      auto r = PdfAs<TpdfRef>(groups->GetItem(i));
      nums.push_back(r ? r->Num() : -1);
    }
  return nums;
}

}  // namespace

void FvApplyLayerView(TpdfRenderer& ARenderer, TpdfDocument& ADocument, const TfvLayerView& AView)
{
  const std::vector<int32_t> nums = GroupNumbers(&ADocument);
  for (const auto& [at, visible] : AView)
    if (at >= 0 && size_t(at) < nums.size() && nums[size_t(at)] >= 0)
      ARenderer.SetLayerVisible(ADocument.GetObject(nums[size_t(at)]), visible);
}

bool FvLooksLikePdf(const QByteArray& AData)
{
  const qsizetype n = std::min<qsizetype>(AData.size(), 1024);
  return QByteArrayView(AData.constData(), n).indexOf(QByteArrayView("%PDF-")) >= 0;
}

// --- Snapshots -----------------------------------------------------------------------------------

TfvSnapshot::TfvSnapshot() = default;
TfvSnapshot::~TfvSnapshot() = default;
TfvSnapshot::TfvSnapshot(TfvSnapshot&&) noexcept = default;
TfvSnapshot& TfvSnapshot::operator=(TfvSnapshot&&) noexcept = default;

std::unique_ptr<TpdfDocument> TfvSnapshot::Open() const
{
  // Read through the open handle: the file may have no name at all (O_TMPFILE).
  if (FFile) {
    if (!FFile->seek(0))
      throw Exception(FvTrFmt("Der Zwischenstand für „Rückgängig“ ist nicht lesbar: %s", {FFile->errorString()}));
    return TpdfDocument::LoadFromStream(*FFile, Password);
  }
  return TpdfDocument::LoadFromBytes(FData, Password);
}

// --- Construction --------------------------------------------------------------------------------

TfvDocument::TfvDocument() : FNotifier(std::make_unique<QObject>())
{
  if (QCoreApplication* app = QCoreApplication::instance(); app && FNotifier->thread() != app->thread())
    FNotifier->moveToThread(app->thread());
}

TfvDocument::~TfvDocument()
{
  // Freeing the receiver first withdraws a queued notification.
  FNotifier.reset();
  DropCaches();
}

// --- Loading -------------------------------------------------------------------------------------

void TfvDocument::ReplacePdf(std::unique_ptr<TpdfDocument> APdf, bool AFromBytes)
{
  DropCaches();
  // The layers shown stay as they were: carried over by position, as saving may renumber.
  const TfvLayerView view = LayerView();
  FPdf = std::move(APdf);
  FLayerView.clear();
  const std::vector<int32_t> nums = GroupNumbers(FPdf.get());
  for (const auto& [at, visible] : view)
    if (size_t(at) < nums.size() && nums[size_t(at)] >= 0) FLayerView[nums[size_t(at)]] = visible;
  FClean = AFromBytes;
  ++FVersion;
  try {
    FXfaKind = FPdf ? PdfXfaKind(*FPdf) : TpdfXfaKind::xkNone;
  } catch (const Exception&) {
    FXfaKind = TpdfXfaKind::xkNone;
  }
}

void TfvDocument::DropCaches()
{
  FTexts.clear();
  FTextsRecent.clear();
  FExtractor.reset();
}

void TfvDocument::ClearHistory()
{
  FUndo.clear();
  FRedo.clear();
}

void TfvDocument::LoadPdf(const QString& AFileName, const QByteArray& AData, const QString& APassword,
                          bool AWholePageList)
{
  TakeLoadedPdf(TpdfDocument::LoadFromBytes(AData, APassword), AFileName, APassword, AWholePageList);
}

void TfvDocument::LoadPdfFile(const QString& AFileName, const QString& APassword, bool AWholePageList)
{
  TakeLoadedPdf(TpdfDocument::LoadFromFileOnDemand(AFileName, APassword), AFileName, APassword, AWholePageList);
}

void TfvDocument::TakeLoadedPdf(std::unique_ptr<TpdfDocument> APdf, const QString& AFileName,
                                const QString& APassword, bool AWholePageList)
{
  std::unique_ptr<TpdfDocument> pdf = std::move(APdf);
  if (AWholePageList) pdf->PageCount();  // the page list is built now, not while a view paints
  ReplacePdf(std::move(pdf), true);
  FLayerView.clear();
  if (FXfaKind == TpdfXfaKind::xkStatic) {
    try {
      PdfXfaDataToFields(*FPdf);
    } catch (const Exception&) {
      // The fields keep their own values.
    }
  }
  FHasFileBase = true;
  FPassword = APassword;
  FFileName = AFileName;
  FTitle = QFileInfo(AFileName).fileName();
  FKind = dkPdf;
  FModified = false;
  ClearHistory();
  RefreshInvoice();
}

void TfvDocument::LoadConverted(const QString& ATitle, const QByteArray& APdf)
{
  ReplacePdf(TpdfDocument::LoadFromBytes(APdf, QString()), true);
  FLayerView.clear();
  FHasFileBase = true;
  FPassword.clear();
  FFileName.clear();
  FTitle = WithExtension(ATitle, QStringLiteral(".pdf"));
  FKind = dkPdf;
  FModified = true;
  RefreshInvoice();
}

void TfvDocument::NewEmpty()
{
  auto pdf = std::make_unique<TpdfDocument>();
  pdf->InsertPage(0, TpdfRect::Create(0, 0, 595.28, 841.89));
  ReplacePdf(std::move(pdf), false);
  FLayerView.clear();
  FHasFileBase = false;
  FPassword.clear();
  FFileName.clear();
  FTitle = FvTr(QStringLiteral("Neu.pdf"));
  FKind = dkPdf;
  FModified = true;
  RefreshInvoice();
}

void TfvDocument::ReloadFrom(const QByteArray& AData, const QString& APassword)
{
  ReplacePdf(TpdfDocument::LoadFromBytes(AData, APassword), true);
  FHasFileBase = true;
  FPassword = APassword;
}

// --- Saving --------------------------------------------------------------------------------------

QByteArray TfvDocument::SaveToBytes()
{
  if (!FPdf) throw Exception(FvTr(QStringLiteral("Kein Dokument geöffnet.")));
  WriteXfaData();
  return FPdf->SaveToBytes();
}

void TfvDocument::SaveToStream(QIODevice& ADevice)
{
  if (!FPdf) throw Exception(FvTr(QStringLiteral("Kein Dokument geöffnet.")));
  WriteXfaData();
  FPdf->SaveToStream(ADevice);
}

void TfvDocument::WriteXfaData()
{
  if (FXfaKind != TpdfXfaKind::xkStatic) return;
  try {
    PdfFieldsToXfaData(*FPdf);
  } catch (const Exception&) {
    // The data keeps what it held; the fields are saved as they are.
  }
}

void TfvDocument::SaveTo(const QString& AFileName, bool AIncremental)
{
  if (!FPdf) throw Exception(FvTr(QStringLiteral("Kein Dokument geöffnet.")));
  // Only a document whose bytes start with its file can append to them; a signed one always
  // does, wherever it goes, so that its signatures stay valid.
  WriteXfaData();
  const bool base = FHasFileBase && !FPdf->OriginalData().isEmpty();
  const bool own = !FFileName.isEmpty() && SameFile(AFileName, FFileName);
  const bool incremental = base && ((AIncremental && own) || HasSignedField(*FPdf));
  const QByteArray bytes =
      FPdf->SaveToBytes(incremental ? TpdfSaveOptions::Incremental() : TpdfSaveOptions::Default());
  if (QString reason; !FvTryWriteFileAtomic(AFileName, bytes, &reason))
    throw Exception(FvTrFmt("Die Datei „%s“ konnte nicht gespeichert werden: %s", {AFileName, reason}));

  ReplacePdf(TpdfDocument::LoadFromBytes(bytes, FPassword), true);
  FHasFileBase = true;
  FFileName = AFileName;
  FTitle = QFileInfo(AFileName).fileName();
  FKind = dkPdf;
  FModified = false;
  Notify();
}

// --- Changes, undo and redo ----------------------------------------------------------------------

TfvSnapshot TfvDocument::TakeSnapshot()
{
  if (!FPdf) throw Exception(FvTr(QStringLiteral("Kein Dokument geöffnet.")));
  TfvSnapshot s;
  s.Password = FPassword;
  const int64_t inMemory = SnapshotMemoryBytes();

  // Untouched since it was opened: the opened bytes are the state, shared without a copy.
  if (FClean && FHasFileBase && !FPdf->OriginalData().isEmpty()) {
    s.Incremental = true;
    s.FData = FPdf->OriginalData();
    s.FSize = s.FData.size();
  } else {
    const int64_t before = FPdf->OriginalData().size();
    const TpdfSaveOptions options = FHasFileBase ? TpdfSaveOptions::Incremental() : TpdfSaveOptions::Default();
    if (inMemory + before > FLimits.MemoryBytes) {
      // Large: straight into a file, never whole in memory.
      auto file = NewSpillFile();
      FPdf->SaveToStream(*file, options);
      if (!file->flush()) FailSpill(*file);
      s.FSize = file->size();
      s.FFile = std::move(file);
    } else {
      s.FData = FPdf->SaveToBytes(options);
      s.FSize = s.FData.size();
    }
    // The engine appended an update to the file's bytes and continues from what it wrote; the
    // snapshot then shares that buffer instead of holding a second copy.
    s.Incremental = FHasFileBase && FPdf->OriginalData().size() != before;
    if (s.Incremental) {
      FClean = true;
      if (!s.FFile) s.FData = FPdf->OriginalData();
    }
  }

  if (s.InMemory() && inMemory + s.FSize > FLimits.MemoryBytes) {
    auto file = NewSpillFile();
    for (qsizetype done = 0; done < s.FData.size();) {
      const qint64 n = file->write(s.FData.constData() + done, s.FData.size() - done);
      if (n <= 0) FailSpill(*file);
      done += qsizetype(n);
    }
    if (!file->flush()) FailSpill(*file);
    s.FData = QByteArray();
    s.FFile = std::move(file);
  }
  return s;
}

int64_t TfvDocument::SnapshotMemoryBytes() const
{
  int64_t n = FPendingUndo.InMemory() ? FPendingUndo.Size() : 0;
  for (const TfvSnapshot& s : FUndo)
    if (s.InMemory()) n += s.Size();
  for (const TfvSnapshot& s : FRedo)
    if (s.InMemory()) n += s.Size();
  return n;
}

int64_t TfvDocument::SnapshotDiskBytes() const
{
  int64_t n = FPendingUndo.InMemory() ? 0 : FPendingUndo.Size();
  for (const TfvSnapshot& s : FUndo)
    if (!s.InMemory()) n += s.Size();
  for (const TfvSnapshot& s : FRedo)
    if (!s.InMemory()) n += s.Size();
  return n;
}

void TfvDocument::EnforceLimits()
{
  while (int32_t(FUndo.size()) > std::max(FLimits.Entries, 1)) FUndo.pop_front();
  // Beyond the disk budget the oldest undo entries go, then the farthest redo entries; the
  // next undo and the next redo step always stay.
  while (FUndo.size() > 1 && SnapshotDiskBytes() > FLimits.DiskBytes) FUndo.pop_front();
  while (FRedo.size() > 1 && SnapshotDiskBytes() > FLimits.DiskBytes) FRedo.pop_front();
}

void TfvDocument::BeginChange()
{
  if (FChangeDepth == 0) {
    FPendingUndo = TakeSnapshot();
    FClean = false;  // the change is about to alter the PDF
  }
  ++FChangeDepth;
}

void TfvDocument::EndChange()
{
  if (FChangeDepth <= 0) return;  // unpaired: nothing open
  if (--FChangeDepth > 0) return;
  FUndo.push_back(std::move(FPendingUndo));
  FPendingUndo = TfvSnapshot();
  FRedo.clear();
  EnforceLimits();
  FModified = true;
  Changed();
}

bool TfvDocument::SetTextFieldValue(const QString& AName, const QString& AValue, QString& AMessage)
{
  const bool outer = FChangeDepth == 0;
  const bool wasClean = FClean;
  BeginChange();
  bool ok = false;
  try {
    ok = PdfSetFieldValueScripted(*FPdf, AName, AValue, AMessage);
  } catch (...) {
    EndChange();
    throw;
  }
  if (ok) {
    EndChange();
    return true;
  }
  // Refused: the PDF is untouched, so the snapshot is dropped instead of becoming an undo entry.
  AbandonChange(outer, wasClean);
  if (AMessage.isEmpty()) AMessage = FvTr("Der Wert wurde vom Formular abgelehnt.");
  return false;
}

void TfvDocument::AbandonChange(bool AOuter, bool AWasClean)
{
  --FChangeDepth;
  if (AOuter) {
    FPendingUndo = TfvSnapshot();
    FClean = AWasClean;
  }
}

void TfvDocument::Changed()
{
  DropCaches();
  ++FVersion;
  Notify();
}

void TfvDocument::RestoreSnapshot(TfvSnapshot& ASnapshot, std::unique_ptr<TpdfDocument> AOpened)
{
  FPassword = ASnapshot.Password;
  ReplacePdf(std::move(AOpened), true);
  FHasFileBase = ASnapshot.Incremental;
  FModified = true;
  RefreshInvoice();
  Changed();
}

void TfvDocument::Undo()
{
  if (FUndo.empty()) return;
  // Both the current state and the one to restore are ready before anything moves.
  TfvSnapshot current = TakeSnapshot();
  std::unique_ptr<TpdfDocument> opened = FUndo.back().Open();
  TfvSnapshot target = std::move(FUndo.back());
  FUndo.pop_back();
  FRedo.push_back(std::move(current));
  RestoreSnapshot(target, std::move(opened));
  EnforceLimits();
}

void TfvDocument::Redo()
{
  if (FRedo.empty()) return;
  TfvSnapshot current = TakeSnapshot();
  std::unique_ptr<TpdfDocument> opened = FRedo.back().Open();
  TfvSnapshot target = std::move(FRedo.back());
  FRedo.pop_back();
  FUndo.push_back(std::move(current));
  RestoreSnapshot(target, std::move(opened));
  EnforceLimits();
}

void TfvDocument::Notify()
{
  QCoreApplication* app = QCoreApplication::instance();
  if (!app || QThread::currentThread() == app->thread()) {
    if (FOnChanged) FOnChanged(this);
    return;
  }
  if (FChangeQueued.exchange(true)) return;  // one queued call covers them all
  if (FvBusyInWorkerThread()) {
    // The busy service keeps the event loop running while its worker still changes this
    // document: the handler waits until the worker has ended.
    FvBusyPostToUi([this, notifier = QPointer<QObject>(FNotifier.get())] {
      if (!notifier) return;
      FChangeQueued = false;
      if (FOnChanged) FOnChanged(this);
    });
    return;
  }
  QMetaObject::invokeMethod(
      FNotifier.get(),
      [this] {
        FChangeQueued = false;
        if (FOnChanged) FOnChanged(this);
      },
      Qt::QueuedConnection);
}

// --- Page text -----------------------------------------------------------------------------------

TpdfPageText* TfvDocument::PageText(int32_t APageIndex)
{
  if (auto it = FTexts.find(APageIndex); it != FTexts.end()) {
    if (FTextsRecent.back() != APageIndex) {
      FTextsRecent.erase(std::find(FTextsRecent.begin(), FTextsRecent.end(), APageIndex));
      FTextsRecent.push_back(APageIndex);
    }
    return it->second.get();
  }
  std::unique_ptr<TpdfPageText> text;
  try {
    if (FPdf) {
      if (!FExtractor) FExtractor = std::make_unique<TpdfTextExtractor>(FPdf.get());
      text = FExtractor->Extract(FPdf->GetPage(APageIndex));
    }
  } catch (const std::exception&) {
    text.reset();  // an unreadable page shows no text
  }
  if (!text) text = std::make_unique<TpdfPageText>();
  TpdfPageText* result = text.get();
  FTexts[APageIndex] = std::move(text);
  FTextsRecent.push_back(APageIndex);
  while (FTextsRecent.size() > size_t(kFvKeptPageTexts)) {
    FTexts.erase(FTextsRecent.front());
    FTextsRecent.pop_front();
  }
  return result;
}

// --- Layers shown in the view --------------------------------------------------------------------

void TfvDocument::SetLayerVisible(int32_t ANum, bool AVisible)
{
  if (!FPdf || LayerVisible(ANum) == AVisible) return;
  FLayerView[ANum] = AVisible;
  Changed();
}

bool TfvDocument::LayerVisible(int32_t ANum)
{
  if (const auto it = FLayerView.find(ANum); it != FLayerView.end()) return it->second;
  if (!FPdf) return true;
  TpdfRenderer renderer(FPdf.get());
  return renderer.LayerVisible(FPdf->GetObject(ANum));
}

TfvLayerView TfvDocument::LayerView()
{
  TfvLayerView view;
  if (FLayerView.empty()) return view;
  const std::vector<int32_t> nums = GroupNumbers(FPdf.get());
  for (size_t i = 0; i < nums.size(); ++i)
    if (const auto it = FLayerView.find(nums[i]); nums[i] >= 0 && it != FLayerView.end())
      view.emplace_back(int32_t(i), it->second);
  return view;
}

std::unique_ptr<TpdfRenderer> TfvDocument::NewRenderer()
{
  if (!FPdf) return {};
  auto renderer = std::make_unique<TpdfRenderer>(FPdf.get());
  FvApplyLayerView(*renderer, *FPdf, LayerView());
  return renderer;
}

// --- Output preview ------------------------------------------------------------------------------

void TfvDocument::SetPreview(bool AOn)
{
  if (FPreview == AOn) return;
  FPreview = AOn;
  Changed();
}

void TfvDocument::SetInkVisible(const QString& AInk, bool AVisible)
{
  if (AVisible) FHiddenInks.remove(AInk);
  else FHiddenInks.insert(AInk);
  if (FPreview) Changed();
}

void TfvDocument::SetOverprint(bool AOn)
{
  FNoOverprint = !AOn;
  if (FPreview) Changed();
}

void TfvDocument::SetInkLimit(double ALimit)
{
  FInkLimit = ALimit;
  if (FPreview) Changed();
}
