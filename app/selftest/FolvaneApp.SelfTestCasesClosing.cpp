// The last self-test cases: the main window's shortcuts, its close question, opening from
// bytes, closing a changed document, the default layout, and no unhandled exception in the run.
#include "app/commands/FolvaneApp.DocSecurity.h"
#include "app/document/FolvaneApp.Document.h"
#include "app/help/FolvaneApp.Help.h"
#include "app/selftest/FolvaneApp.SelfTest.h"
#include "app/selftest/FolvaneApp.SelfTestCases.h"
#include "app/selftest/FolvaneApp.SelfTestFixtures.h"
#include "app/shell/FolvaneApp.DialogScript.h"
#include "app/window/FolvaneApp.HelpChatDialog.h"
#include "app/window/FolvaneApp.HelpForm.h"
#include "app/window/FolvaneApp.Main.h"
#include "app/window/FolvaneApp.PageView.h"
#include "controls/dock/widgets/ombDockManager.Manager.h"
#include "pdf/core/Folvane.Document.h"

#include <QApplication>
#include <QFile>
#include <QKeyEvent>

#include <memory>

namespace {

// One key to the main window as the keyboard would give it: to its control with the focus,
// where the window's key handler looks at keys. True when the key was taken.
bool KeyStep(TfvMainForm& F, int AKey, Qt::KeyboardModifiers AShift)
{
  // The control with the focus may be missing or belong to another window, such as the help; then
  // the key goes to the main window itself.
  QWidget* focus = QApplication::focusWidget();
  QWidget* target = focus && focus->window() == &F ? focus : &F;
  QKeyEvent key(QEvent::KeyPress, AKey, AShift);
  QApplication::sendEvent(target, &key);
  // Qt creates a key event as accepted, and a widget with no use for it ignores it and lets it
  // pass to its parent. It is still accepted at the end only if something on the way took it.
  return key.isAccepted();
}

// A key the window's handler does not know: sent to the window itself, nothing takes it.
bool KeyPassesBy(TfvMainForm& F, int AKey, const QString& AText)
{
  // Goes past the control with the focus, because an input field there could take the letter as
  // text.
  QKeyEvent key(QEvent::KeyPress, AKey, Qt::NoModifier, AText);
  QApplication::sendEvent(&F, &key);
  return !key.isAccepted();
}

bool HelpVisible()
{
  // The help form may not exist, so the pointer is tested before its visibility.
  const TfvHelpForm* form = FvHelpForm();
  return form && form->isVisible();
}

}  // namespace

void FvCaseMainWindowKeys(TfvCaseContext& C)
{
  TfvSelfTest& T = *C.Self;
  TfvMainForm& F = *T.Form();
  T.Check(F.TabCount() > 0, QStringLiteral("Dokumente offen"));
  // Starts from a fixed zoom, so each of the two shortcuts has to change the mode: first to the
  // whole page, then to the page width.
  T.Exec(QStringLiteral("view.zoom100"));
  T.Check(T.View().ZoomMode() == zmCustom, QStringLiteral("fester Zoom"));
  bool taken = KeyStep(F, Qt::Key_0, Qt::ControlModifier);
  T.Wait(60);
  T.Check(taken && T.View().ZoomMode() == zmFitPage, QStringLiteral("Strg+0: ganze Seite"));
  taken = KeyStep(F, Qt::Key_2, Qt::ControlModifier);
  T.Wait(60);
  T.Check(taken && T.View().ZoomMode() == zmFitWidth, QStringLiteral("Strg+2: Seitenbreite"));

  T.Progress(QStringLiteral("    · F1 und Umschalt+F1"));
  taken = KeyStep(F, Qt::Key_F1, Qt::NoModifier);
  T.Wait(300);
  T.Check(taken, QStringLiteral("F1: Hilfe-Chat"));
  // The chat, and below it the help, is shut down before the next step, so that the following keys
  // meet the main window again.
  FvHelpChatShutdown();
  T.Wait(100);
  taken = KeyStep(F, Qt::Key_F1, Qt::ShiftModifier);
  T.Wait(300);
  T.Check(taken && HelpVisible(), QStringLiteral("Umschalt+F1: Hilfe"));
  FvHelpShutdown();
  T.Wait(100);
  F.raise();
  T.Check(KeyPassesBy(F, Qt::Key_B, QStringLiteral("b")), QStringLiteral("andere Tasten bleiben unberührt"));

  if (TfvDocTab* tab = F.ActiveTab()) tab->Doc->SetModified(true);
  FvScriptCancel();
  T.Check(!F.FormCloseQuery(), QStringLiteral("Abbrechen verhindert das Schließen"));
  // Drops whatever is left in the queue, so that an unused answer does not reach a later dialog.
  FvScriptClear();
  // Clears every tab and not just the active one, since the close question looks at the whole
  // window and no answer is queued now.
  for (int i = 0; i < F.TabCount(); ++i) F.Tab(i)->Doc->SetModified(false);
  T.Check(F.FormCloseQuery(), QStringLiteral("ohne Änderungen darf das Fenster schließen"));

  T.Progress(QStringLiteral("    · Öffnen über OpenBytes"));
  const int n = F.TabCount();
  const QString direct = T.OutFile(QStringLiteral("direkt.pdf"));
  FvWriteSelfTestPdf(direct);
  QFile file(direct);
  const QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  F.OpenBytes(direct, bytes, QString());
  T.Wait(60);
  T.Check(F.TabCount() == n + 1 && F.ActiveTab() && F.ActiveTab()->Doc->Pdf() && F.ActiveTab()->Doc->Pdf()->PageCount() == 3,
          QStringLiteral("OpenBytes öffnet einen Reiter"));
  const TfvDocTab* last = F.TabCount() > 0 ? F.Tab(F.TabCount() - 1) : nullptr;
  T.Check(last && last->Doc, QStringLiteral("Reiter über den Index"));
  QByteArray encrypted;
  {
    // Encrypts a separate document loaded from the same bytes, so the one open in the window stays
    // as it is.
    TfvDocument doc;
    doc.LoadPdf(direct, bytes, QString());
    FvEncrypt(doc, QStringLiteral("lurchs"), QStringLiteral("lurchs"), TpdfPermissions{ppPrint});
    encrypted = doc.SaveToBytes();
  }
  // Makes sure that the bytes really need a password; only then does the opening below prove that
  // the given one was used.
  T.Check(PdfNeedsPassword(encrypted), QStringLiteral("Testdatei verlangt ein Kennwort"));
  F.OpenBytes(QStringLiteral("geschuetzt-direkt.pdf"), encrypted, QStringLiteral("lurchs"));
  T.Wait(60);
  T.Check(F.TabCount() == n + 2 && F.ActiveTab() && F.ActiveTab()->Doc->Pdf() && F.ActiveTab()->Doc->Pdf()->IsEncrypted(),
          QStringLiteral("geschütztes PDF mit Kennwort geöffnet"));
  if (F.ActiveTab()) F.ActiveTab()->Doc->SetModified(false);
  T.Exec(QStringLiteral("file.close"));
  // This file is still open from OpenBytes, so its tab must be reused. With n = 2 the count goes
  // 3, 4, back to 3 after the first close, stays 3 here, and ends at 2; a second tab for the same
  // file would leave 3.
  T.Exec(QStringLiteral("file.openpath:") + direct);
  if (F.ActiveTab()) F.ActiveTab()->Doc->SetModified(false);
  T.Exec(QStringLiteral("file.close"));
  T.Check(F.TabCount() == n, QStringLiteral("wieder geschlossen"));
}

void FvCaseClosingAndLayout(TfvCaseContext& C)
{
  TfvSelfTest& T = *C.Self;
  TfvMainForm& F = *T.Form();
  const int n = F.TabCount();
  // The inserted page makes the document changed, so closing asks about saving. The queued "nein"
  // must close the tab without saving, leaving one tab fewer.
  T.Exec(QStringLiteral("page.insertblank"));
  FvScriptAnswer({QStringLiteral("nein")});
  T.Exec(QStringLiteral("file.close"));
  FvScriptClear();
  T.Check(F.TabCount() == n - 1, QStringLiteral("geändertes Dokument ohne Speichern geschlossen (Reiter freigegeben)"));
  T.Exec(QStringLiteral("view.panel:thumbs"));
  T.Exec(QStringLiteral("view.panel:thumbs"));
  // The panel command has run twice by now; the reset must show both panels whatever state that
  // left behind.
  T.Exec(QStringLiteral("view.resetlayout"));
  T.Check(F.Dock() && F.Dock()->IsPanelVisible(QStringLiteral("thumbs")) && F.Dock()->IsPanelVisible(QStringLiteral("attachments")),
          QStringLiteral("Layout zurückgesetzt"));
  T.Exec(QStringLiteral("file.new"));
  T.Check(F.ActiveTab() && F.ActiveTab()->Doc->Pdf() && F.ActiveTab()->Doc->Pdf()->PageCount() == 1,
          QStringLiteral("neues leeres PDF"));
  // Stays at the end, because it can report only exceptions that the window has collected up to
  // this point.
  T.Check(F.Exceptions().isEmpty(), QStringLiteral("keine unbehandelten Ausnahmen: ") + F.Exceptions().join(u'\n'));
}
