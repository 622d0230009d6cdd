// The main window's dispatcher and keys, its own command groups (file, doc, edit, view,
// colour), the document tabs with the road of a file from an open command to its tab, saving,
// and conversions on a copy.
#include "app/commands/FolvaneApp.DocAttach.h"
#include "app/commands/FolvaneApp.DocSecurity.h"
#include "app/commands/FolvaneApp.Export.h"
#include "app/commands/FolvaneApp.PageContent.h"
#include "app/commands/FolvaneApp.PdfA.h"
#include "app/commands/FolvaneApp.PdfUA.h"
#include "einvoice/sign/ombEInvoice.Sign.h"
#include "app/window/FolvaneApp.Main.h"
#include "app/window/FolvaneApp.FeedbackForm.h"
#include "app/window/FolvaneApp.HelpForm.h"
#include "app/window/FolvaneApp.HelpChatDialog.h"
#include "app/window/FolvaneApp.PrintForm.h"
#include "platform/rtl/FvRtl.Files.h"

#include "app/shell/FolvaneApp.Busy.h"
#include "app/shell/FolvaneApp.DialogScript.h"
#include "app/shell/FolvaneApp.ExternalUrl.h"
#include "app/shell/FolvaneApp.I18n.h"
#include "app/shell/FolvaneApp.Keys.h"
#include "app/shell/FolvaneApp.Modules.h"
#include "app/shell/FolvaneApp.Settings.h"
#include "app/window/FolvaneApp.About.h"
#include "app/window/FolvaneApp.DefaultAppForm.h"
#include "app/window/FolvaneApp.KeyLevels.h"
#include "app/window/FolvaneApp.KeysForm.h"
#include "app/window/FolvaneApp.Dialogs.h"
#include "app/window/FolvaneApp.LegalForm.h"
#include "app/window/FolvaneApp.PageLinks.h"
#include "app/window/FolvaneApp.PageView.h"
#include "controls/dock/widgets/ombDockManager.Manager.h"
#include "controls/ribbon/ombRibbon.PopupMenu.h"
#include "controls/ribbon/ombRibbon.StatusBar.h"
#include "pdf/core/Folvane.Document.h"
#include "pdf/core/Folvane.Security.h"
#include "pdf/pdfa/Folvane.Attachments.h"
#include "pdf/pdfa/Folvane.Metadata.h"
#include "pdf/pdfa/Folvane.PdfA.Convert.h"
#include "pdf/pdfa/Folvane.PdfA.Validator.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTextEdit>
#include <QPlainTextEdit>

#include <algorithm>

namespace {

const QString kCrLf = QStringLiteral("\r\n");

// Throws for a group that has no handler and for a handler that answers with EfvUnhandledCommand.
// Because it does not return, ExecuteCommand can use the found iterator right after the test
// without an else branch.
[[noreturn]] void RaiseUnknown(const QString& ACommand)
{
  throw Exception(FvTrFmt("Unbekannter Befehl \"%s\".", {ACommand}));
}

// A null pointer gives false, since qobject_cast of null is null. KeyDown relies on this when no
// widget has the focus.
bool IsTextField(QWidget* AWidget)
{
  return qobject_cast<QLineEdit*>(AWidget) || qobject_cast<QTextEdit*>(AWidget) ||
         qobject_cast<QPlainTextEdit*>(AWidget);
}

// Asks for a PDF/A flavour, preset to the last one chosen in this process.
bool PickPdfAFlavour(const QString& ATitle, TpdfAFlavour& ALast, TpdfAFlavour& AFlavour)
{
  // Neither reference is written on cancel or on a label that maps to no flavour, so a caller may
  // read AFlavour only after true. On success ALast moves along, which makes the next dialog start
  // with this choice.
  std::vector<TfvField> fields{TfvField::Choice(FvTr("Variante"), FvPdfAChoices(), FvPdfAChoice(ALast))};
  if (!FvAsk(ATitle, fields)) return false;
  TpdfAFlavour chosen;
  if (!FvPdfAFlavourOf(fields[0].Value, chosen)) return false;
  ALast = chosen;
  AFlavour = chosen;
  return true;
}

}  // namespace

QString FvDefaultCommandForKey(int AKey, Qt::KeyboardModifiers AShift)
{
  return FvCommandForKey(FvVirtualKeyOfQt(AKey), FvCharOfQt(AKey), AShift);
}

// --- Dispatcher ------------------------------------------------------------------------------

void TfvMainForm::RegisterCommandGroup(const QString& AGroup, TfvCommandHandler AHandler)
{
  // The group is the first part of a command string. "file.openpath:/a.pdf" reaches the handler of
  // "file" with the action "openpath" and the argument "/a.pdf".
  FGroups.insert(AGroup, std::move(AHandler));
}

void TfvMainForm::RegisterOwnGroups()
{
  // The handlers capture this and live in the form's own map. "edit" and "help" drop the argument
  // because their actions take none. "color" is not registered here: ExecuteCommand calls CmdColor
  // directly, as that one must be able to suppress the refresh.
  RegisterCommandGroup(QStringLiteral("file"), [this](const QString& A, const QString& B) { CmdFile(A, B); });
  RegisterCommandGroup(QStringLiteral("doc"), [this](const QString& A, const QString& B) { CmdDocument(A, B); });
  RegisterCommandGroup(QStringLiteral("view"), [this](const QString& A, const QString& B) { CmdView(A, B); });
  RegisterCommandGroup(QStringLiteral("edit"), [this](const QString& A, const QString&) { CmdEdit(A); });
  RegisterPageGroups();
  RegisterSignLayoutGroups();
  RegisterPrepressGroups();
  RegisterMediaGroups();
  RegisterCommentGroups();
  RegisterInvoiceGroups();
  // The help window's own commands join this group as they are built.
  RegisterCommandGroup(QStringLiteral("help"), [this](const QString& A, const QString&) {
    if (A == u"chat") return FvShowHelpChat(ContextHelpTopic(), CommandProc());
    const TfvFeedbackKind kind = A == u"bug" ? fbBug : A == u"idea" ? fbIdea : fbWish;
    // The line above falls back to fbWish for every other word, so this test has to run before the
    // dialog opens; otherwise an unknown action would appear as a wish.
    if (A != u"bug" && A != u"idea" && A != u"wish") throw EfvUnhandledCommand(A);
    FvShowFeedbackDialog(kind, QString(), QString(), FvFeedbackContext(), true);
  });
}

// Runs one command string: it is logged, split, handed to its group, and the captions and command
// states are refreshed afterwards. Exceptions of the program's own type end here as a message, so
// callers such as OpenArguments can go on with their next command after a failure.
void TfvMainForm::ExecuteCommand(const QString& ACommand)
{
  // While a busy run is active the command is dropped, not queued. It is not logged either.
  if (FvBusyActive()) return;
  FCommandLog.append(ACommand);
  FvFeedbackNoteCommand(ACommand);
  // A key or a link may still name a command that is not built yet; its button says why.
  if (!FvUnbuiltCommandHint(ACommand).isEmpty()) return;
  // Without its fields (the key Strg+D) the command opens the panel where they are edited:
  // setting them from nothing would empty the document's properties.
  const TfvCommandParts parts =
      FvSplitCommand(ACommand == u"doc.metadata" ? QStringLiteral("view.panel:properties") : ACommand);
  bool skipRefresh = false;
  try {
    if (parts.Group == u"color") {
      CmdColor(parts.Argument, skipRefresh);
    } else {
      const auto it = FGroups.constFind(parts.Group);
      if (it == FGroups.cend()) RaiseUnknown(ACommand);
      // Handlers of groups not yet part of the program answer as an unknown group does.
      try {
        // The inner handler turns EfvUnhandledCommand into the unknown-command exception, which
        // the outer handlers then report like any other error.
        it.value()(parts.Action, parts.Argument);
      } catch (const EfvUnhandledCommand&) {
        RaiseUnknown(ACommand);
      }
    }
  } catch (const EfvAbort&) {
  } catch (const Exception& e) {
    // The text is stored before the dialog is shown, because FvError itself can throw and the
    // message would then be lost.
    FLastError = e.Message();
    try {
      FvError(e.Message());
    } catch (const Exception&) {
      // A scripted run without a queued answer: the text is kept in LastError.
    }
  }
  // Only a cancelled colour choice sets skipRefresh; nothing has changed then. While the window is
  // closing, its captions and buttons are left alone. An EfvAbort gets no message but still
  // reaches the refresh.
  if (skipRefresh || FClosing) return;
  UpdateCaptions();
  UpdateCommandStates();
}

// Returns true when the key is used up and false when the focused widget should get it. The order
// of the tests decides who wins: busy state, leaving reading mode, F1, text fields, and last the
// key table.
bool TfvMainForm::KeyDown(QKeyEvent* AEvent)
{
  // Reported as handled, so that no key reaches a widget during a busy run.
  if (FvBusyActive()) return true;
  const int key = AEvent->key();
  const Qt::KeyboardModifiers mods = AEvent->modifiers();
  if (FReading && key == Qt::Key_Escape) {
    // Clearing one bit keeps the other window states, for example maximised.
    if (windowState() & Qt::WindowFullScreen) setWindowState(windowState() & ~Qt::WindowFullScreen);
    SetReadingMode(false);
    return true;
  }
  const bool ctrl = mods & Qt::ControlModifier;
  const bool alt = mods & Qt::AltModifier;
  if (key == Qt::Key_F1) {
    // F1 is handled ahead of the text field tests, so help also opens while the user is typing.
    ExecuteCommand((mods & Qt::ShiftModifier) ? QStringLiteral("file.help") : QStringLiteral("help.chat"));
    return true;
  }
  const bool functionKey = key >= Qt::Key_F1 && key <= Qt::Key_F12;
  QWidget* focus = QApplication::focusWidget();
  // Plain typing, with or without Shift, belongs to the field, and so do Delete and Escape.
  // Function keys go on to the table: F3 typed in the search field can still run a command.
  if (!ctrl && !alt && !functionKey && IsTextField(focus)) return false;
  if (ctrl && !alt && IsTextField(focus)) {
    // These Ctrl combinations are the field's own editing and cursor keys. Without the list,
    // Ctrl+C in a field could run a document command instead of copying the field's text. Any
    // other Ctrl key, such as Ctrl+S, still goes to the table.
    static const int kFieldKeys[] = {Qt::Key_A, Qt::Key_C, Qt::Key_V, Qt::Key_X, Qt::Key_Y, Qt::Key_Z,
                                     Qt::Key_Backspace, Qt::Key_End, Qt::Key_Home, Qt::Key_Left, Qt::Key_Up,
                                     Qt::Key_Right, Qt::Key_Down, Qt::Key_Delete};
    for (int k : kFieldKeys)
      if (k == key) return false;
  }
  const TfvShortcutKey shortcut = FvShortcutKeyOf(*AEvent);
  const QString command = FKeyTable ? FKeyTable(shortcut.Key, shortcut.Modifiers) : QString();
  if (command.isEmpty()) return false;
  // The two focus commands are carried out here and do not pass through ExecuteCommand, so they
  // leave no log entry and cause no refresh. Selecting the whole text lets the next typed
  // character replace it.
  if (command == u"search.focus") {
    FSearch->setFocus();
    FSearch->selectAll();
    return true;
  }
  if (command == u"view.gotopage") {
    FPageEdit->setFocus();
    FPageEdit->selectAll();
    return true;
  }
  // Delete goes to the annotation only when one is selected in the focused view.
  if (command == u"annot.delete" &&
      !(FActive && FActive->View && FActive->View->SelectedAnnotNum() >= 0 && FActive->View->hasFocus()))
    return false;
  ExecuteCommand(command);
  return true;
}

// Raises instead of returning null, so handlers can use the result at once and the user sees the
// message through ExecuteCommand. The document belongs to its tab: the reference ends with
// CloseTab.
TfvDocument& TfvMainForm::RequireDocument()
{
  if (!FActive) throw Exception(FvTr("Kein Dokument geöffnet."));
  return *FActive->Doc;
}

TfvPageView& TfvMainForm::RequireView()
{
  if (!FActive) throw Exception(FvTr("Kein Dokument geöffnet."));
  return *FActive->View;
}

// --- "file" ----------------------------------------------------------------------------------

void TfvMainForm::CmdFile(const QString& AAction, const QString& AArgument)
{
  if (AAction == u"open") {
    QString files;
    if (!FvOpenFile(FvTr("Öffnen"), FvFilterOpen(), files, true)) return;
    // The dialog returns several files in one string, separated by line feeds. An exception from
    // one file ends the loop, and the files after it are not opened.
    for (const QString& name : files.split(u'\n'))
      if (!name.trimmed().isEmpty()) OpenFile(name.trimmed());
  } else if (AAction == u"openpath") {
    OpenFile(AArgument);
  } else if (AAction == u"help") {
    FvShowHelp(QStringLiteral("start"));
  } else if (AAction == u"new") {
    auto doc = std::make_unique<TfvDocument>();
    doc->NewEmpty();
    AddDocTab(std::move(doc));
  } else if (AAction == u"save") {
    // Save, save as and close do nothing when no tab is open, whereas the print and PDF/A actions
    // raise the message of RequireDocument.
    if (FActive) SaveDocument(FActive, false);
  } else if (AAction == u"saveas") {
    if (FActive) SaveDocument(FActive, true);
  } else if (AAction == u"savepdfa") {
    SavePdfACopy();
  } else if (AAction == u"close") {
    // CloseTab does not ask about unsaved changes, so the question has to come first; a cancelled
    // question or save dialog keeps the tab.
    if (FActive && QuerySaveTab(FActive)) CloseTab(FActive);
  } else if (AAction == u"url") {
    FvOpenExternalUrl(AArgument);
  } else if (AAction == u"notices") {
    const QString text = FvResourceText(QStringLiteral("NOTICES"));
    if (text.isEmpty()) throw Exception(FvTr("Die Lizenzhinweise sind nicht verfügbar."));
    FvShowText(FvTr("Lizenzhinweise"), text);
  } else if (AAction == u"defaultapp") {
    FvMakeDefaultPdfAppWithMessage(true);
  } else if (AAction == u"exit") {
    close();
  } else if (AAction == u"legal") {
    FvShowLegal(false, ldLicense);
  } else if (AAction == u"whatsnew") {
    FvShowWhatsNew();
  } else if (AAction == u"keys") {
    FvShowKeysDialog(true);
  } else if (AAction == u"print") {
    PrintNow();
  } else if (AAction == u"printadv" || AAction == u"printlayout") {
    TfvDocument& doc = RequireDocument();
    const int32_t current = FActive && FActive->View ? FActive->View->CurrentPage() : 0;
    FvShowPrintDialog(doc, current, [](const QString& AResult) { ReportPrintResult(AResult); }, AAction == u"printlayout",
                      paMultiple);
  } else if (AAction == u"help") {
    throw EfvUnhandledCommand(AAction);
  } else if (AAction == u"invoicesettings") {
    ShowInvoiceSettings();
  }
}

void TfvMainForm::PrintNow()
{
  TfvDocument& doc = RequireDocument();
  QString result;
  bool stopped = false;
  // Long documents take minutes: the sheets are rendered on the busy worker, one at a time,
  // and the busy window's stop button ends the run before the next sheet.
  FvBusy(
      FvTr("Drucken"),
      [&] {
        // Both results leave the worker through captured locals, which are read after FvBusy has
        // returned.
        FvPrintDocument(doc, TfvPrintLayout::Default(), [&](const QString& AError) { result = AError; },
                        [&](int ADone, int ACount) {
                          if (FvBusyCancelRequested()) {
                            stopped = true;
                            return false;
                          }
                          // ADone counts finished sheets and the text names the one about to
                          // start: with 0 of 5 done it reads "Blatt 1 von 5" while the bar stands
                          // at 0.
                          FvBusyStep(ADone, ACount, FvTrFmt("Blatt %d von %d", {ADone + 1, ACount}));
                          return true;
                        });
      },
      false, {}, &doc, true);
  // The user stopped it: nothing went to the printer, and that needs no message.
  if (!stopped) ReportPrintResult(result);
}

void TfvMainForm::ReportPrintResult(const QString& AResult)
{
  // An empty result and "-" both end without a message; any other text is shown as an error.
  if (AResult.isEmpty() || AResult == u"-") return;
  FvError(AResult);
}

// Converts a second document loaded from the bytes of the open one, so the tab, its undo steps and
// its modified flag are not part of the conversion.
void TfvMainForm::SavePdfACopy()
{
  TfvDocument& doc = RequireDocument();
  TpdfAFlavour flavour;
  if (!PickPdfAFlavour(FvTr("Kopie als PDF/A speichern"), FLastFlavour, flavour)) return;
  // With the title "Bericht.pdf" the proposal is "Bericht-PDFA-", the flavour's code and ".pdf".
  const QString proposed = QFileInfo(doc.Title()).completeBaseName() + QStringLiteral("-PDFA-") + flavour.Code() +
                           QStringLiteral(".pdf");
  QString target;
  if (!FvSaveFile(FvTrFmt("Kopie als %s speichern", {flavour.Name()}), FvFilterPdf(), proposed, target)) return;
  QString report;
  const QString password = doc.Password();
  FvBusy(FvTr("PDF/A erzeugen"), [&] {
    TfvDocument copy;
    copy.LoadPdf(QString(), doc.SaveToBytes(), password);
    // PDF/A does not allow encryption, so the protection has to go before the conversion. The
    // password is needed one line earlier because the bytes of a protected document are still
    // encrypted.
    if (FvPdfOf(copy).IsEncrypted()) FvDecrypt(copy);
    report = FvMakePdfA(copy, flavour);
    FvWriteFileAtomic(target, copy.SaveToBytes());
  });
  FvInfo(FvTrFmt("Gespeichert als %s: %s", {flavour.Name(), target}) + kCrLf + kCrLf + report);
}

// --- "doc" -----------------------------------------------------------------------------------

void TfvMainForm::CmdDocument(const QString& AAction, const QString& AArgument)
{
  if (AAction == u"fromscanner") throw EfvUnhandledCommand(AAction);
  // Handled before RequireDocument, because a PDF made from images needs no open document.
  if (AAction == u"fromimages") {
    DocumentFromImages();
    return;
  }
  TfvDocument& doc = RequireDocument();
  if (AAction == u"pdfa") {
    TpdfAFlavour flavour;
    if (!PickPdfAFlavour(FvTr("In PDF/A umwandeln"), FLastFlavour, flavour)) return;
    QString report;
    // Depending on the user's setting this converts the open document or a copy in a new tab; the
    // work function just uses the target it is given. The report is filled during the run and
    // shown after it.
    RunConversion(FvTr("PDF/A erzeugen"), QStringLiteral("pdfa"), &doc,
                  [&](TfvDocument* ATarget) { report = FvMakePdfA(*ATarget, flavour); });
    FvInfo(report);
  } else if (AAction == u"pdfacheck") {
    FvInfo(FvCheckPdfA(doc));
  } else if (AAction == u"pdfuacheck") {
    FvInfo(FvCheckPdfUA(doc));
  } else if (AAction == u"encrypt") {
    EncryptDocument(doc);
  } else if (AAction == u"decrypt") {
    if (!FvPdfOf(doc).IsEncrypted()) return;
    FvDecrypt(doc);
    FvInfo(FvTr("Der Kennwortschutz wird beim Speichern entfernt."));
  } else if (AAction == u"metadata") {
    const QStringList parts = AArgument.split(u'\t');
    // value() yields an empty string for a part that is not there. "A<tab>B" therefore passes A, B
    // and two empty strings, which is why the command without fields is diverted in
    // ExecuteCommand.
    FvSetMetadata(doc, parts.value(0), parts.value(1), parts.value(2), parts.value(3));
  } else if (AAction == u"redactsearch") {
    RedactSearch(doc);
  } else if (AAction == u"sanitize") {
    if (!FvConfirm(FvTr("Metadaten, Anhänge, Kommentare, JavaScript, Formulareingaben und private Daten aus dem "
                        "Dokument entfernen?")))
      return;
    FvInfo(FvSanitize(doc));
  } else if (AAction == u"pdfua" || AAction == u"export" || AAction == u"compare" || AAction == u"optimize" ||
             AAction == u"ocr" || AAction == u"certencrypt" || AAction == u"flatten") {
    throw EfvUnhandledCommand(AAction);
  }
}

void TfvMainForm::DocumentFromImages()
{
  QString chosen;
  if (!FvOpenFile(FvTr("PDF aus Bildern"),
                  FvTr("Bilder (*.jpg;*.jpeg;*.png;*.tif;*.tiff)") + QStringLiteral("|*.jpg;*.jpeg;*.png;*.tif;*.tiff"),
                  chosen, true))
    return;
  const QStringList files = chosen.split(u'\n', Qt::SkipEmptyParts);
  if (files.isEmpty()) return;
  QByteArray bytes;
  // Only the conversion runs under the busy window; the document and its tab are built after it
  // has returned.
  FvBusy(FvTr("PDF aus Bildern"), [&] { bytes = FvImagesToPdf(files); });
  auto doc = std::make_unique<TfvDocument>();
  doc->LoadConverted(FvTr("Bilder"), bytes);
  AddDocTab(std::move(doc));
}

void TfvMainForm::RedactSearch(TfvDocument& ADoc)
{
  const QStringList yesNo{FvTr("Ja"), FvTr("Nein")};
  std::vector<TfvField> fields{TfvField::Memo(FvTr("Begriffe (je Zeile einer)"), QString()),
                               TfvField::Choice(FvTr("E-Mail-Adressen"), yesNo, yesNo[1]),
                               TfvField::Choice(FvTr("IBAN"), yesNo, yesNo[1]),
                               TfvField::Choice(FvTr("Telefonnummern"), yesNo, yesNo[1]),
                               TfvField::Choice(FvTr("Kreditkartennummern"), yesNo, yesNo[1]),
                               TfvField::Choice(FvTr("Datumsangaben"), yesNo, yesNo[1])};
  if (!FvAsk(FvTr("Suchen und schwärzen"), fields)) return;
  // The bits follow the order of the fields, not their size: the fourth choice has 16 and the
  // fifth has 8. "Ja" for e-mail addresses and dates gives 1 | 8 = 9. A new choice needs its bit
  // at the same position here and a higher loop limit.
  static const uint8_t kBits[] = {1, 2, 4, 16, 8};
  uint8_t patterns = 0;
  for (int i = 0; i < 5; ++i)
    if (fields[size_t(i) + 1].Value == yesNo[0]) patterns |= kBits[i];
  QString terms = fields[0].Value;
  terms.remove(u'\r');
  const int32_t n = FvSearchRedact(ADoc, terms.split(u'\n'), patterns);
  FvInfo(FvTrFmt("%d Fundstellen geschwärzt. Erst beim Speichern ist der Inhalt dauerhaft entfernt.", {n}));
}

TpdfPermissions FvPermissionsOfChoice(const QString& AChoice)
{
  // Compares with the translated texts, so the strings must match those offered in
  // EncryptDocument. The middle choice has no test of its own: it takes the last return, as any
  // other text would.
  if (AChoice == FvTr("Alle Rechte")) return TpdfPermissions::All();
  if (AChoice == FvTr("Nur lesen")) return TpdfPermissions();
  return TpdfPermissions{ppPrint, ppCopy, ppExtract, ppPrintHigh};
}

void TfvMainForm::EncryptDocument(TfvDocument& ADoc)
{
  FvPdfOf(ADoc);  // no dialog without a PDF
  const QStringList rights{FvTr("Alle Rechte"), FvTr("Lesen und drucken"), FvTr("Nur lesen")};
  std::vector<TfvField> fields{TfvField::Password(FvTr("Kennwort zum Öffnen")),
                               TfvField::Password(FvTr("Kennwort wiederholen")),
                               TfvField::Password(FvTr("Besitzerkennwort (Rechte ändern; leer = wie oben)")),
                               TfvField::Choice(FvTr("Rechte"), rights, rights[1])};
  if (!FvAsk(FvTr("Kennwortschutz (AES-256)"), fields)) return;
  const QString password = fields[0].Value;
  // The checks run after the dialog has closed. A failed one ends the command with a message, and
  // the user starts again with empty fields.
  if (password.isEmpty()) throw Exception(FvTr("Bitte ein Kennwort eingeben."));
  if (fields[1].Value != password) throw Exception(FvTr("Die Kennwörter stimmen nicht überein."));
  // Without an owner password of its own, the document gets the opening password for both roles.
  const QString owner = fields[2].Value.isEmpty() ? password : fields[2].Value;
  FvEncrypt(ADoc, password, owner, FvPermissionsOfChoice(fields[3].Value));
  FvInfo(FvTr("Das Dokument wird beim Speichern mit AES-256 verschlüsselt."));
}

// --- "edit", "view", "color" -----------------------------------------------------------------

void TfvMainForm::CmdEdit(const QString& AAction)
{
  if (AAction == u"undo") {
    RequireDocument().Undo();
  } else if (AAction == u"redo") {
    RequireDocument().Redo();
  } else if (AAction == u"copy") {
    CopySelection();
  } else if (AAction == u"selectall") {
    RequireView().SelectAllOnPage();
  }
}

void TfvMainForm::CmdColor(const QString& AArgument, bool& ACancelled)
{
  TpdfColor color;
  if (AArgument == u"mehr") {
    uint32_t picked = FvAlphaColorOf(FStyle);
    if (!FvPickColor(FvTr("Weitere Farben"), picked)) {
      // Tells ExecuteCommand to skip the refresh; the current colour stays as it was.
      ACancelled = true;
      return;
    }
    color = FvPdfColorOf(picked);
  } else {
    color = FvNamedColor(AArgument);
  }
  SetAnnotColor(color);
}

void TfvMainForm::SetAnnotColor(const TpdfColor& AColor)
{
  FStyle.Color = AColor;
  // Dark colours would hide the text under a highlight: highlights keep their colour then.
  if (AColor.R + AColor.G + AColor.B > 0.3) FvSetHighlightColor(AColor);
  if (FColorButton) FColorButton->SetGlyphAccentColor(FvAlphaColorOf(FStyle));
  // The mask removes the top byte, which leaves the six digits that are stored.
  const auto hex = [](const TpdfColor& C) { return QString::asprintf("%06X", FvAlphaColorOf(C) & 0xFFFFFF); };
  FvSettings().SetString(QStringLiteral("annot.color"), hex(FStyle.Color));
  FvSettings().SetString(QStringLiteral("annot.highlight"), hex(FvHighlightColor()));
  FvSettings().Save();
}

// --- Tabs --------------------------------------------------------------------------------------

TfvDocTab* TfvMainForm::Tab(int AIndex) const
{
  if (AIndex < 0 || AIndex >= int(FTabs.size()))
    throw Exception(QStringLiteral("Argument out of range: %1").arg(AIndex));
  return FTabs[size_t(AIndex)].get();
}

TfvDocTab* TfvMainForm::FindTab(const QString& AId) const
{
  for (const auto& tab : FTabs)
    if (tab->Id == AId) return tab.get();
  return nullptr;
}

// Takes ownership of the document, builds its view and makes the tab the active one. The returned
// pointer stays valid until CloseTab, even if the vector grows, because the vector holds owning
// pointers and not the tabs themselves.
TfvDocTab* TfvMainForm::AddDocTab(std::unique_ptr<TfvDocument> ADocument)
{
  auto owned = std::make_unique<TfvDocTab>();
  TfvDocTab* tab = owned.get();
  // The id doubles as the name of the dock panel, and the split view's panel adds "-split" to it.
  // The counter is raised before use, so a closed tab's id is not handed out again.
  tab->Id = QStringLiteral("doc_") + QString::number(++FNextId);
  tab->Doc = std::move(ADocument);
  tab->View = new TfvPageView;
  TfvPageView* view = tab->View;
  view->ApplyTheme(FvPalette());
  view->OnRenderNote = [this](const QString& AText) { FStatus->SetLeftText(AText); };
  view->OnPageChange = [this, view] { ViewPageChange(view); };
  view->OnZoomChange = [this, view] { ViewZoomChange(view); };
  view->OnLink = [view](const TpdfDestination& ADest, const QString& AUri) { FvFollowLink(view, ADest, AUri); };
  ConnectCommentEvents(view);
  tab->Doc->SetOnChanged([this](TfvDocument* ASender) { DocChanged(ASender); });
  WireContentEvents(view);
  FTabs.push_back(std::move(owned));
  TombDockPanel* panel = FDock->AddPanel(tab->Id, view, tab->Doc->Title(), dkCenter, QStringLiteral("start"));
  // The dock panel deletes the view, the tab deletes the document. CloseTab therefore has to part
  // the two before either goes.
  panel->OwnsContent = true;
  view->SetDocument(tab->Doc.get());
  SelectTab(tab);
  FDock->ActivatePanel(tab->Id);
  if (tab->Doc->HasInvoice() || !tab->Doc->InvoiceError().isEmpty()) {
    // Bringing the invoice panel forward and then the document again leaves the invoice visible at
    // the side while the document keeps the front.
    FDock->ActivatePanel(QStringLiteral("invoice"));
    FDock->ActivatePanel(tab->Id);
  }
  view->setFocus();
  UpdateCaptions();
  return tab;
}

void TfvMainForm::SelectTab(TfvDocTab* ATab)
{
  // A repeated call for the same tab ends here, so callers may select without checking first. Null
  // is accepted and means that no tab is active.
  if (ATab == FActive) return;
  FActive = ATab;
  // The hit count shown belongs to the document that was active before.
  if (ATab && !FSearch->text().isEmpty()) FSearchInfo->clear();
  RefreshPanels(false);
  UpdateStatus();
  UpdateCommandStates();
  UpdateToolButtons();
  UpdateCaptions();
}

void TfvMainForm::CloseTab(TfvDocTab* ATab)
{
  if (!ATab) return;
  // A copy, because the id is still needed after the tab has been erased.
  const QString id = ATab->Id;
  // The split view shows this document: it goes first.
  if (FDock->FindPanel(id + QStringLiteral("-split"))) {
    if (FSplitView && FSplitView->Document() == ATab->Doc.get()) FSplitView->SetDocument(nullptr);
    FDock->RemovePanel(id + QStringLiteral("-split"));
    if (FSplitId == id + QStringLiteral("-split")) FSplitId.clear();
  }
  FvClosePrintDialogOf(ATab->Doc.get());
  if (FPresent) {
    if (TfvPageView* shown = PresentationView(); shown && shown->Document() == ATab->Doc.get()) {
      shown->SetDocument(nullptr);
      FPresent->close();
    }
  }
  // From here to the erase the order matters: the active pointer and the view must let go of the
  // document first, since erasing the entry destroys the tab together with its document. ATab must
  // not be used after that.
  if (ATab == FActive) FActive = nullptr;
  if (ATab->View) ATab->View->SetDocument(nullptr);
  for (auto it = FTabs.begin(); it != FTabs.end(); ++it) {
    if (it->get() == ATab) {
      FTabs.erase(it);
      break;
    }
  }
  if (FDock->FindPanel(id)) FDock->RemovePanel(id);
  // Tested after the panel is gone. Closing a background tab leaves the active one alone; if none
  // is active, the last in the list follows. With tabs 1, 2 and 3, closing an active 1 selects 3.
  if (!FActive) {
    if (FTabs.empty()) {
      FDock->ActivatePanel(QStringLiteral("start"));
      RefreshPanels(true);
      UpdateStatus();
      UpdateCommandStates();
      UpdateToolButtons();
    } else {
      SelectTab(FTabs.back().get());
      FDock->ActivatePanel(FTabs.back()->Id);
    }
  }
  UpdateCaptions();
}

bool TfvMainForm::QuerySaveTab(TfvDocTab* ATab)
{
  // The result answers whether the tab may be closed. "No" gives true and discards the changes;
  // "yes" gives true only if the save was not cancelled.
  if (!ATab->Doc->Modified()) return true;
  switch (FvConfirmCancel(FvTrFmt("„%s“ wurde geändert. Änderungen speichern?", {ATab->Doc->Title()}))) {
    case mrYes: return SaveDocument(ATab, false);
    case mrNo: return true;
    default: return false;
  }
}

void TfvMainForm::ActivateDocument(TfvDocument* ADocument)
{
  for (const auto& tab : FTabs) {
    if (tab->Doc.get() == ADocument) {
      SelectTab(tab.get());
      FDock->ActivatePanel(tab->Id);
      return;
    }
  }
}

void TfvMainForm::OpenFile(const QString& AFileName)
{
  // Comparing absolute paths lets a relative and a full spelling of one file find the same tab, so
  // the file is not opened twice. Tabs without a file name are passed over.
  const QString wanted = QFileInfo(AFileName).absoluteFilePath();
  for (const auto& tab : FTabs) {
    if (!tab->Doc->FileName().isEmpty() && QFileInfo(tab->Doc->FileName()).absoluteFilePath() == wanted) {
      SelectTab(tab.get());
      FDock->ActivatePanel(tab->Id);
      return;
    }
  }
  OpenBytes(wanted, QByteArray(), QString());
}

// Loads in a loop, because a protected file needs further attempts. Every round starts with a
// fresh document, while name, data and password carry over, so the file is read once and a failed
// load leaves nothing half filled.
void TfvMainForm::OpenBytes(const QString& AName, const QByteArray& AData, const QString& APassword)
{
  QString name = AName;
  QByteArray data = AData;
  QString password = APassword;
  QByteArray converted;
  int tries = 0;
  for (;;) {
    auto doc = std::make_unique<TfvDocument>();
    // The callback below moves the owning pointer into the tab, so the busy run needs this plain
    // one.
    TfvDocument* d = doc.get();
    try {
      FvBusy(
          FvTr("Öffnen"),
          [&] {
            if (data.isEmpty()) {
              FvBusyStep(0, 0, FvTr("Datei wird gelesen …"));
              data = FvReadWholeFile(name);
            }
            if (QFileInfo(name).suffix().compare(QStringLiteral("p7m"), Qt::CaseInsensitive) == 0) {
              // A signed envelope opens as its content, under the name without ".p7m".
              const QByteArray content = EiCadesContent(data);
              if (!content.isEmpty()) {
                // "a.pdf.p7m" becomes "a.pdf", and the tests below see the inner type. A later
                // round finds the new name and does not unwrap again.
                name = name.left(name.lastIndexOf(u'.'));
                data = content;
              }
            }
            if (FvLooksLikePdf(data)) {
              // The view builds the page list after showing the first page. What it lays out
              // first is read here, off the UI thread: checking the count the root claims reads
              // every kid of the root, which in a flat tree is every page.
              d->LoadPdf(name, data, password, false);
              const int32_t claimed = d->Pdf()->ClaimedPageCount();
              // What is read here is the whole of opening: its progress ends at 100 %.
              const int32_t known = std::min(claimed, kFvEstimateKnownPages);
              for (int32_t i = 0; i < known; ++i) {
                d->Pdf()->GetPage(i);
                FvBusyStep(i + 1, known, FvTr("Datei wird gelesen …"));
              }
              // With no pages to read the loop reports nothing, so the progress is completed here.
              if (known == 0) FvBusyStep(1, 1, FvTr("Datei wird gelesen …"));
              return;
            }
            FvBusyStep(0, 0, FvTr("Wird in PDF umgewandelt …"));
            converted = FvConvertToPdf(name, data);
            if (!converted.isEmpty())
              d->LoadConverted(QFileInfo(name).fileName(), converted);
            else
              d->LoadInvoiceXml(name, data);
          },
          false,
          [&] {
            FvBusyStep(0, 0, FvTr("Ansicht wird aufgebaut …"));
            AddDocTab(std::move(doc));
          },
          d);
      break;
    } catch (const EpdfCertificateRequired&) {
      // If the digital ID could be applied, the loop simply goes round again with name and data as
      // they are then.
      if (data.isEmpty() || !OpenWithDigitalId(name, data)) throw EfvAbort(QString());
    } catch (const EpdfPasswordError&) {
      ++tries;
      // The first failure just means that a password is needed, so the message starts with the
      // second. Three passwords can be typed: after the fourth failure tries is 4 and opening is
      // given up.
      if (tries >= 2) FvError(FvTr("Das Kennwort ist falsch."));
      password.clear();
      if (tries > 3) throw EfvAbort(QString());
      // A password field: what the user types is not shown.
      std::vector<TfvField> fields{TfvField::Password(FvTrFmt("„%s“ ist geschützt. Kennwort:", {QFileInfo(name).fileName()}))};
      if (!FvAsk(FvTr("Kennwort"), fields)) throw EfvAbort(QString());
      password = fields.front().Value;
    }
  }
  // A converted file is not what the tab shows: it stays out of the recent list.
  if (QFileInfo::exists(name) && converted.isEmpty()) AddRecentFile(name);
}

void TfvMainForm::OpenArguments(const QStringList& AArgs)
{
  for (const QString& arg : AArgs) {
    if (arg.startsWith(u'-') || arg.isEmpty()) continue;
    // Relative arguments are resolved against the start folder, which may differ from the current
    // one; absolute paths stay as they are.
    const QString path = QFileInfo(QDir(FvStartDir()), arg).absoluteFilePath();
    ExecuteCommand(QStringLiteral("file.openpath:") + path);
  }
}

void TfvMainForm::AddRecentFile(const QString& AFileName)
{
  FvSettings().AddRecent(AFileName);
  FvSettings().Save();
  ShowRecentFiles();
}

bool TfvMainForm::SaveDocument(TfvDocTab* ATab, bool ASaveAs)
{
  TfvDocument& doc = *ATab->Doc;
  QString name = doc.FileName();
  // An invoice XML is saved as a PDF, so it must not be written over its own source file and needs
  // a new name.
  bool saveAs = ASaveAs || doc.Kind() == dkInvoiceXml;
  bool incremental = false;
  if (saveAs || name.isEmpty()) {
    QString proposal;
    if (!name.isEmpty() && doc.Kind() != dkInvoiceXml) {
      const QFileInfo fi(name);
      // "Angebot.pdf" is proposed as "Angebot_Kopie.pdf" in the same folder, and "Rechnung.xml"
      // below as "Rechnung.pdf".
      proposal = fi.dir().filePath(fi.completeBaseName() + u'_' + FvTr("Kopie") + QStringLiteral(".pdf"));
    } else if (!name.isEmpty()) {
      const QFileInfo fi(name);
      proposal = fi.dir().filePath(fi.completeBaseName() + QStringLiteral(".pdf"));
    } else {
      proposal = QFileInfo(doc.Title()).completeBaseName() + QStringLiteral(".pdf");
    }
    if (!FvSaveFile(FvTr("Speichern unter"), FvFilterPdf(), proposal, name)) return false;
  } else {
    // Only a save to the document's own file may be incremental, since such an update is appended
    // to the bytes already there. An encrypted document is written whole.
    incremental = !(doc.Pdf() && doc.Pdf()->IsEncrypted());
  }
  FvBusy(FvTr("Speichern"), [&] { doc.SaveTo(name, incremental); }, false, {}, &doc);
  AddRecentFile(name);
  return true;
}

void TfvMainForm::DocChanged(TfvDocument* ADocument)
{
  // Does not stop at the tab it finds but tests all of them. The side panels show the active
  // document, so a change in a background tab does not reload them.
  for (const auto& tab : FTabs) {
    if (tab->Doc.get() != ADocument) continue;
    if (tab->View) tab->View->DocumentChanged();
    if (FSplitView && FSplitView->Document() == ADocument) FSplitView->DocumentChanged();
    if (tab.get() == FActive) RefreshPanels(false);
  }
  UpdateCaptions();
  UpdateStatus();
  UpdateCommandStates();
}

// --- Conversion on a copy ----------------------------------------------------------------------

QString TfvMainForm::ConversionCopyName(const TfvDocument& ADoc, const QString& ASuffix, bool& AHasFolder)
{
  QString base = QFileInfo(ADoc.Title()).completeBaseName();
  if (base.isEmpty()) base = QStringLiteral("Dokument");
  QString folder;
  if (!ADoc.FileName().isEmpty()) {
    const QDir dir = QFileInfo(ADoc.FileName()).dir();
    if (dir.exists()) folder = dir.absolutePath();
  }
  AHasFolder = !folder.isEmpty();
  const QString stem = base + u'_' + ASuffix;
  if (!AHasFolder) return stem + QStringLiteral(".pdf");
  QString name = QDir(folder).filePath(stem + QStringLiteral(".pdf"));
  // If "Bericht_pdfa.pdf" exists, the next tries are "Bericht_pdfa_2.pdf" and
  // "Bericht_pdfa_3.pdf"; an existing file is not chosen.
  for (int n = 2; QFileInfo::exists(name); ++n)
    name = QDir(folder).filePath(stem + u'_' + QString::number(n) + QStringLiteral(".pdf"));
  return name;
}

TfvDocument* TfvMainForm::RunConversion(const QString& ACaption, const QString& ASuffix, TfvDocument* ADoc,
                                        const std::function<void(TfvDocument*)>& AWork, bool AOnMainThread)
{
  // Without a document there is nothing to copy, and the work is called with null. The default "1"
  // makes a copy the normal case.
  const bool copy = ADoc && FvSettings().GetString(QStringLiteral("umwandeln.kopie"), QStringLiteral("1")) == u"1";
  if (!copy) {
    FvBusy(ACaption, [&] { AWork(ADoc); }, AOnMainThread, {}, ADoc);
    return ADoc;
  }
  bool hasFolder = false;
  const QString name = ConversionCopyName(*ADoc, ASuffix, hasFolder);
  auto target = std::make_unique<TfvDocument>();
  TfvDocument* t = target.get();
  FvBusy(
      ACaption,
      [&] {
        t->LoadPdf(name, ADoc->SaveToBytes(), ADoc->Password());
        // The work runs before the save: if it throws, no file has been written, no tab appears
        // and the target is destroyed with its pointer.
        AWork(t);
        if (hasFolder) {
          t->SaveTo(name, false);
          t->SetModified(false);
        }
      },
      AOnMainThread, {}, ADoc);
  if (!hasFolder) {
    // Without a folder the result exists in memory alone. An empty file name makes the first save
    // ask for a place, and the modified flag makes closing ask too.
    t->SetFileName(QString());
    t->SetTitle(name);
    t->SetModified(true);
  }
  AddDocTab(std::move(target));
  if (hasFolder) AddRecentFile(name);
  UpdateCaptions();
  return t;
}

void TfvMainForm::FinishConversion(TfvDocument* ASource, TfvDocument* ATarget)
{
  // Meant for changes made to the copy after RunConversion had saved it. A conversion in place and
  // a copy without a file are left for the user to save.
  if (!ATarget || ATarget == ASource || ATarget->FileName().isEmpty()) return;
  const QString name = ATarget->FileName();
  FvBusy(FvTr("Speichern"), [&] {
    ATarget->SaveTo(name, false);
    ATarget->SetModified(false);
  }, false, {}, ATarget);
  AddRecentFile(name);
  UpdateCaptions();
}
