// The window's media and attachment commands ("media", "attach"), a click on a media
// annotation, and the two ways of showing a result in the docking area.
#include "app/window/FolvaneApp.CmdMedia.h"

#include "app/commands/FolvaneApp.DocAttach.h"
#include "app/commands/FolvaneApp.Media.h"
#include "app/shell/FolvaneApp.DialogScript.h"
#include "app/shell/FolvaneApp.I18n.h"
#include "app/window/FolvaneApp.Dialogs.h"
#include "app/window/FolvaneApp.PageView.h"
#include "controls/dock/widgets/ombDockManager.Manager.h"
#include "controls/dock/widgets/ombDockManager.Panel.h"
#include "pdf/pdfa/Folvane.Attachments.h"
#include "pdf/tools/Folvane.Media.h"
#include "platform/rtl/FvRtl.Files.h"

#include <QFile>
#include <QFileInfo>
#include <QListWidget>
#include <QPlainTextEdit>

namespace {

// The patterns appear twice because a filter entry is "label|patterns": the first copy is only
// shown to the user, the second one selects the files.
QString MediaFilter()
{
  const QString patterns =
      QStringLiteral("*.mp4;*.m4v;*.mov;*.webm;*.avi;*.wmv;*.mpg;*.mp3;*.wav;*.m4a;*.aac;*.ogg;*.flac;*.u3d;*.prc");
  return FvTr("Video, Audio und 3D") + QStringLiteral(" (") + patterns + QStringLiteral(")|") + patterns;
}

}  // namespace

// Centres a frame of half the crop box width: 48 points high for audio, square for 3D, 16:9
// otherwise. A video on a 600 x 800 box at the origin gets 300 x 168.75, from (150, 315.625) to
// (450, 484.375). Adding the box's own Left and Bottom keeps it centred when the box does not
// start at 0.
TpdfRect FvMediaInsertRect(const TpdfRect& ACropBox, TpdfMediaKind AKind)
{
  const double W = ACropBox.Right - ACropBox.Left;
  const double H = ACropBox.Top - ACropBox.Bottom;
  const double w = W * 0.5;
  const double h = AKind == mkAudio ? 48.0 : AKind == mk3D ? w : w * 9 / 16;
  return TpdfRect::Create(ACropBox.Left + (W - w) / 2, ACropBox.Bottom + (H - h) / 2, ACropBox.Left + (W + w) / 2,
                          ACropBox.Bottom + (H + h) / 2);
}

void TfvMainForm::RegisterMediaGroups()
{
  RegisterCommandGroup(QStringLiteral("media"), [this](const QString& A, const QString&) { CmdMedia(A); });
  RegisterCommandGroup(QStringLiteral("attach"), [this](const QString& A, const QString&) { CmdAttachments(A); });
  RegisterCommandGroup(QStringLiteral("action"), [this](const QString& A, const QString&) { CmdActions(A); });
  // "doc" keeps its handler; the actions built here are taken first.
  TfvCommandHandler other = FGroups.value(QStringLiteral("doc"));
  // Registering replaces the table entry, so the previous handler is copied into the lambda first
  // and passed on with each call. The original "doc" group therefore has to be registered before
  // this method runs; otherwise the copy is empty.
  RegisterCommandGroup(QStringLiteral("doc"), [this, other](const QString& A, const QString& B) {
    CmdContentDocument(A, B, other);
  });
}

void TfvMainForm::WireContentEvents(TfvPageView* AView)
{
  // The callbacks hold a plain pointer to the form, so the view must not call them after the form
  // is gone.
  AView->OnMedia = [this](int32_t APage, int32_t ANum) { MediaClicked(APage, ANum); };
  AView->OnTextEdit = [this](int32_t APage, const TpdfPoint& AAt, const QString& AText, float ASize,
                             TpdfTextAlign AAlign) { TextEdited(APage, AAt, AText, ASize, AAlign); };
  AView->OnTextEditEnd = [this] { TextEditEnded(); };
}

// --- "media" ---------------------------------------------------------------------------------

void TfvMainForm::CmdMedia(const QString& AAction)
{
  TfvDocument& doc = RequireDocument();
  TpdfDocument& pdf = FvPdfOf(doc);
  // "insert" is handled completely in this block; any other action goes on to the list of media.
  if (AAction == u"insert") {
    QString file;
    if (!FvOpenFile(FvTr("Medium einfügen"), MediaFilter(), file, false)) return;
    file = file.section(u'\n', 0, 0).trimmed();
    // Read before BeginChange, so an unreadable file fails without opening an undo step.
    const QByteArray data = FvReadWholeFile(file);
    const int32_t page = FActive->View->CurrentPage();
    TpdfPage* p = pdf.GetPage(page);
    // The kind comes from the file name's media type and decides only the shape of the frame here.
    const TpdfRect rect = FvMediaInsertRect(p->CropBox(), PdfMediaKindOf(PdfMediaMimeType(file)));
    doc.BeginChange();
    // Each BeginChange needs exactly one EndChange. The handler closes the step when inserting
    // fails and passes the error on; the normal path closes it below.
    try {
      PdfInsertMedia(pdf, page, rect, QFileInfo(file).fileName(), data, nullptr);
    } catch (...) {
      doc.EndChange();
      throw;
    }
    doc.EndChange();
    return;
  }
  const std::vector<TpdfMediaItem> items = PdfMediaItems(pdf);
  if (items.empty()) {
    FvInfo(FvTr("Das Dokument enthält keine Medien."));
    return;
  }
  QStringList entries;
  // One entry per item in the same order, so the position of the chosen text is also the index
  // into items. Page numbers are shown counted from 1.
  for (const TpdfMediaItem& item : items)
    entries.append(FvTrFmt("Seite %d: %s", {item.PageIndex + 1, QFileInfo(item.FileName).fileName()}));
  const QString play = FvTr("Abspielen");
  const QString save = FvTr("Speichern");
  std::vector<TfvField> fields{TfvField::Choice(FvTr("Medium"), entries, entries.first()),
                               TfvField::Choice(FvTr("Aktion"), {play, save}, play)};
  if (!FvAsk(FvTr("Medien im Dokument"), fields)) return;
  const qsizetype index = entries.indexOf(fields[0].Value);
  if (index < 0) return;
  const TpdfMediaItem& item = items[size_t(index)];
  // A 3D item is saved even when playing was chosen, because it is not played here.
  if (fields[1].Value != save && item.Kind != mk3D)
    FvPlayMedia(pdf, item);
  else
    SaveMedia(item);
}

void TfvMainForm::SaveMedia(const TpdfMediaItem& AItem)
{
  const QByteArray data = PdfMediaData(FvPdfOf(RequireDocument()), AItem);
  // Raised before the save dialog, so nobody picks a target for a medium that has no bytes in the
  // document.
  if (data.isEmpty()) throw Exception(FvTr("Das Medium ist nicht im Dokument enthalten (Verweis auf eine externe Datei)."));
  QString target;
  if (!FvSaveFile(FvTr("Medium speichern"), FvFilterAll(), QFileInfo(AItem.FileName).fileName(), target)) return;
  FvWriteFileAtomic(target, data);
}

void TfvMainForm::MediaClicked(int32_t APage, int32_t AAnnotNum)
{
  // Runs as a callback of the page view, so errors are handled here instead of travelling back
  // into the view. EfvAbort is caught first and ends the click without a message.
  try {
    if (!FActive || !FActive->Doc->Pdf()) return;
    TpdfMediaItem item;
    // Annotations that are not media are ignored silently.
    if (!PdfMediaItemOf(*FActive->Doc->Pdf(), APage, AAnnotNum, item)) return;
    if (item.Kind == mk3D) {
      if (FvConfirm(FvTr("3D-Modelle zeigt Folvane nicht an. Modell als Datei speichern, um es in einem "
                         "3D-Programm zu öffnen?")))
        SaveMedia(item);
    } else {
      FvPlayMedia(*FActive->Doc->Pdf(), item);
    }
  } catch (const EfvAbort&) {
  } catch (const Exception& e) {
    // Set before the message is shown, because FvError can throw itself and the text would then be
    // lost.
    FLastError = e.Message();
    try {
      FvError(e.Message());
    } catch (const Exception&) {
      // A scripted run without a queued answer keeps the text in LastError.
    }
  }
}

// --- "attach" --------------------------------------------------------------------------------

QString TfvMainForm::SelectedAttachment(TfvDocument& ADoc)
{
  // The attachments panel keeps each entry's name in its item data.
  if (QWidget* panel = FSidePanels[spAttachments]) {
    if (auto* list = panel->findChild<QListWidget*>()) {
      QListWidgetItem* item = list->currentItem();
      // A list can have a current item that is not selected, so both are tested before its name is
      // used.
      if (item && item->isSelected()) return item->data(Qt::UserRole).toString();
      if (list->count() == 1) return list->item(0)->data(Qt::UserRole).toString();
      // With several entries and no selection the result stays empty, and CmdAttachments asks for
      // a choice instead of guessing. An empty list falls through to the document itself.
      if (list->count() > 1) return {};
    }
  }
  // Without the panel's list (or before it is filled): the only attachment, when there is one.
  const std::vector<TpdfAttachment> all = PdfReadAttachments(FvPdfOf(ADoc));
  return all.size() == 1 ? all.front().FileName : QString();
}

void TfvMainForm::CmdAttachments(const QString& AAction)
{
  TfvDocument& doc = RequireDocument();
  if (AAction == u"add") {
    QString files;
    if (!FvOpenFile(FvTr("Datei anhängen"), FvFilterAll(), files, true)) return;
    // The dialog returns several files as one text with a line break between the paths; blank
    // parts are skipped.
    for (const QString& part : files.split(u'\n')) {
      const QString path = part.trimmed();
      if (path.isEmpty()) continue;
      FvAddAttachment(doc, path, FvReadWholeFile(path), QString());
    }
    ShowPanel(QStringLiteral("attachments"));
    return;
  }
  const QString name = SelectedAttachment(doc);
  // Everything except "add" works on one named attachment, so this stands ahead of the remaining
  // actions.
  if (name.isEmpty()) throw Exception(FvTr("Bitte zuerst einen Anhang auswählen."));
  if (AAction == u"remove") {
    if (FvConfirm(FvTrFmt("Anhang „%s“ entfernen?", {name}))) FvRemoveAttachment(doc, name);
    return;
  }
  QByteArray data;
  // Read before any dialog or tab opens, so an unreadable attachment is reported at once and never
  // leads to an empty file.
  if (!PdfAttachmentData(FvPdfOf(doc), name, data)) throw Exception(FvTrFmt("Anhang \"%s\" nicht lesbar.", {name}));
  // The name comes from the document: only its last part is ever used as a file name.
  const QString bare = QFileInfo(QString(name).replace(u'\\', u'/')).fileName();
  if (AAction == u"save") {
    QString target;
    if (!FvSaveFile(FvTr("Anhang speichern"), FvFilterAll(), bare, target)) return;
    FvWriteFileAtomic(target, data);
  } else if (AAction == u"open") {
    // A PDF is recognised by its content and works under any name, XML only by its extension, in
    // upper or lower case. Everything else is shown as UTF-8 text.
    if (FvLooksLikePdf(data) || QFileInfo(bare).suffix().toLower() == u"xml") {
      // The count from before tells whether OpenBytes added a tab; together with the name test
      // below it keeps another active document from losing its file name.
      const int before = TabCount();
      OpenBytes(bare, data, QString());
      // The opened copy has no file of its own: saving it asks where to.
      if (TabCount() > before && FActive && FActive->Doc->FileName() == bare) {
        FActive->Doc->SetFileName(QString());
        FActive->Doc->SetTitle(bare);
        UpdateCaptions();
      }
    } else {
      ShowTextPanel(name, QString::fromUtf8(data));
    }
  }
}

// --- Panels ----------------------------------------------------------------------------------


