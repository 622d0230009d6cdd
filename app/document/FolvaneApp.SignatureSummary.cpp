#include "app/document/FolvaneApp.SignatureSummary.h"

#include "app/document/FolvaneApp.Document.h"
#include "app/shell/FolvaneApp.I18n.h"
#include "pdf/forms/Folvane.Fields.h"
#include "platform/rtl/FvRtl.Exception.h"

#include <QObject>

QString FvSignatureFieldSummary(TpdfDocument& ADocument)
{
  int32_t fields = 0, signedFields = 0;
  for (const TpdfField& f : PdfReadFields(ADocument)) {
    if (f.FieldType != ftSignature) continue;
    ++fields;
    if (f.Dict && f.Dict->Has("V")) ++signedFields;
  }
  if (fields == 0) return QString();
  return FvTrFmt("%d von %d Signaturfeldern signiert", {signedFields, fields});
}

TfvSignatureSummary::TfvSignatureSummary(TfvSignatureVerifier AVerifier)
    : FVerifier(std::move(AVerifier)), FAlive(std::make_shared<std::atomic<bool>>(true)),
      FReceiver(std::make_unique<QObject>())
{
}

TfvSignatureSummary::~TfvSignatureSummary()
{
  *FAlive = false;
  if (FThread.joinable()) FThread.join();
}

void TfvSignatureSummary::Take()
{
  if (FThread.joinable()) FThread.join();
  const std::lock_guard lock(FLock);
  // A run for a document the tab no longer shows is dropped.
  if (FRunDoc != FDoc) return;
  FText = FPendingText;
  FVersion = FRunVersion;
}

void TfvSignatureSummary::Wait()
{
  if (!FThread.joinable()) return;
  Take();
}

QString TfvSignatureSummary::Summary(TfvDocument& ADocument)
{
  if (FThread.joinable() && FDone) Take();
  const bool other = &ADocument != FDoc;
  if (other) {
    // Another document: its own summary is not known yet; a run still going for the old one
    // ends on its own and is dropped.
    FDoc = &ADocument;
    FText.clear();
    FVersion = -1;
    FStartedVersion = -1;
  }
  if (Running() || ADocument.Version() == FStartedVersion) return FText;
  // The copy is taken here, once per version; everything slow happens on the worker.
  TfvDocumentOpener opener = FvDocumentOpener(ADocument);
  FStartedVersion = ADocument.Version();
  FRunVersion = FStartedVersion;
  FRunDoc = &ADocument;
  ++FRuns;
  FDone = false;
  FThread = std::thread([this, opener = std::move(opener), alive = FAlive] {
    QString text;
    try {
      std::unique_ptr<TpdfDocument> copy = opener();
      if (copy) text = FVerifier(*copy);
    } catch (const Exception&) {
      text.clear();
    }
    {
      const std::lock_guard lock(FLock);
      FPendingText = text;
    }
    FDone = true;
    QMetaObject::invokeMethod(
        FReceiver.get(),
        [this, alive] {
          if (!*alive) return;
          if (FThread.joinable() && FDone) Take();
          if (OnReady) OnReady();
        },
        Qt::QueuedConnection);
  });
  return FText;
}
