#pragma once
// The case procedures of the main run and what they share. Each procedure drives the live
// main window through the driver; checks are counted by the driver, an exception ends the
// case. UI thread only.

#include "app/selftest/FolvaneApp.SelfTestServer.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class TfvSelfTest;

// What every case of one run shares: the driver and the paths of the shared fixtures.
struct TfvCaseContext {
  TfvSelfTest* Self = nullptr;  // not owned
  QString LXml;
  QString LPng;
  QString LPdf;
};

using TfvCaseProc = std::function<void(TfvCaseContext& AContext)>;

// The procedures of the main cases in run order; an empty one is a case whose procedure is
// not part of the program yet.
std::vector<TfvCaseProc> FvSelfTestMainCases();
// The catalogue: number of main cases and their titles.
int32_t FvSelfTestCaseCount();
QString FvSelfTestCaseTitle(int32_t AIndex);

// The samples the language case takes from a language pack: the first four plain entries and
// the first entry with exactly one "%s" on both sides, in the pack's order, passing over empty
// and unchanged translations and keys with line breaks or "&".
struct TfvLanguageSamples {
  bool Readable = false;  // a JSON object whose "messages" is an object
  QStringList Keys, Translations;
  QString FormatKey, FormatTranslation;
  bool HaveFormat = false;
};
TfvLanguageSamples FvLanguageSamples(const QByteArray& APack);

// The window cases: interface, opening, navigation, resizing, search and dropping a file.
void FvCaseInterface(TfvCaseContext& C);
void FvCaseOpen(TfvCaseContext& C);
void FvCaseNavigate(TfvCaseContext& C);
void FvCaseResize(TfvCaseContext& C);
void FvCaseSearch(TfvCaseContext& C);
void FvCaseDropFile(TfvCaseContext& C);

// The dialog cases: quit question and what's new, about box and section dialogs, the
// default-program dialog and question, scripted answers and file filters.
void FvCaseWhatsNew(TfvCaseContext& C);
void FvCaseAbout(TfvCaseContext& C);
void FvCaseDefaultAppDialog(TfvCaseContext& C);
void FvCaseDefaultAppQuestion(TfvCaseContext& C);
void FvCaseScriptedDialogs(TfvCaseContext& C);

// The settings, appearance and language cases.
void FvCaseSettings(TfvCaseContext& C);
void FvCaseAppearance(TfvCaseContext& C);
void FvCaseLanguages(TfvCaseContext& C);

// The busy-dialog case and conversions as a copy. The large file the busy case opens: A4 pages
// with the line "Große Datei – Seite n von N" in Helvetica 14 (also written by a benchmark).
QByteArray FvSelfTestLargePdf(int APages);
void FvCaseBusy(TfvCaseContext& C);
void FvCaseConvertCopy(TfvCaseContext& C);

// The batch-action case and the signature case.
void FvCaseActions(TfvCaseContext& C);
void FvCaseSignatures(TfvCaseContext& C);

// The long case on the document operations (standards, redaction, forms, signing, export,
// comments, batch actions, printing, prepress, invoice editor, e-invoices).
void FvCaseDocCommands(TfvCaseContext& C);
// The first half of that case on a given, possibly damaged file: each step either works or
// fails as a check with its message, and the next step runs.
void FvDocCommandsOnFile(TfvSelfTest& T, const QString& APdf);
// The run's own token (softhsm2, empty) in ADir: SOFTHSM2_CONF points there for the process, so
// the token layer never reads the system's tokens during a run. Called before the first use of
// the token layer in the run; false with a reason when softhsm2 is missing or fails.
bool FvSelfTestTokenFolder(const QString& ADir, QString& AError);
// The document cases: annotations, page content, editing text in place, pages, and
// bookmarks, attachments and properties.
void FvCaseAnnotations(TfvCaseContext& C);
void FvCasePageContent(TfvCaseContext& C);
void FvCaseEditText(TfvCaseContext& C);
void FvCasePages(TfvCaseContext& C);
void FvCaseDocumentParts(TfvCaseContext& C);

// The saving cases: save and incremental save, password protection, PDF/A.
void FvCaseSave(TfvCaseContext& C);
void FvCasePassword(TfvCaseContext& C);
void FvCasePdfA(TfvCaseContext& C);

// The form and e-invoice cases: filling a form, the invoice XML, ZUGFeRD, and the visible
// invoice against its XML.
void FvCaseForm(TfvCaseContext& C);
void FvCaseInvoiceXml(TfvCaseContext& C);
void FvCaseZugferd(TfvCaseContext& C);
void FvCaseConsistency(TfvCaseContext& C);

// Capturing an e-invoice from a plain PDF: recognition, templates, dialog, export, names.
void FvCaseCapture(TfvCaseContext& C);

// The document model and the document operations called directly.
void FvCaseDocumentModel(TfvCaseContext& C);
void FvCaseDirectAnnotations(TfvCaseContext& C);
void FvCaseDirectPages(TfvCaseContext& C);
void FvCaseDirectDocumentParts(TfvCaseContext& C);

// The page view's gestures: resize handles, dragging annotations, Ctrl + drag panning.
void FvCaseResizeHandles(TfvCaseContext& C);
void FvCaseDragAnnotation(TfvCaseContext& C);
void FvCaseCtrlPan(TfvCaseContext& C);

// Page views of their own: destinations, scrolling, coordinates, hits, two pages, cover.
void FvCaseOwnPageView(TfvCaseContext& C);
void FvCaseHitsTwoPages(TfvCaseContext& C);

// Side panels of their own through the host interface.
void FvCaseHostPanels(TfvCaseContext& C);

// Documents without a tab: text recognition, conversions, layers, output preview, XFA, media.
void FvCaseOcr(TfvCaseContext& C);
void FvCaseDocumentModel2(TfvCaseContext& C);
void FvCaseMedia(TfvCaseContext& C);
void FvCaseAnalysisPanels(TfvCaseContext& C);
// The desktop-service cases: single instance, printer watcher, scanner, reading aloud, brand font.
void FvCaseSingleInstance(TfvCaseContext& C);
void FvCaseVirtualPrinter(TfvCaseContext& C);
void FvCaseScanner(TfvCaseContext& C);
void FvCaseSpeech(TfvCaseContext& C);
void FvCaseBrandFont(TfvCaseContext& C);

// The key-binding case.
void FvCaseKeys(TfvCaseContext& C);

// The feedback case and the update case.
void FvCaseFeedback(TfvCaseContext& C);
void FvCaseUpdate(TfvCaseContext& C);

// The brand and resources case, the start-up screen case and the legal-texts case.
void FvCaseBrand(TfvCaseContext& C);
void FvCaseStartupScreen(TfvCaseContext& C);
void FvCaseLegal(TfvCaseContext& C);
void FvCaseHelp(TfvCaseContext& C);
void FvCaseHelpComponent(TfvCaseContext& C);
void FvCaseMainWindowKeys(TfvCaseContext& C);
void FvCaseClosingAndLayout(TfvCaseContext& C);

// The learning cases: sharing learning data, the assistant and shared models, the learning store.
void FvCaseLearnShare(TfvCaseContext& C);
// The answers of the run's stand-in learning service (reached over HTTPS on 127.0.0.1); empty
// puts the stand-in's own back. Tests answer garbage through it.
void FvSelfTestSetServiceReplies(TfvHttpReplyHandler AReplies);
void FvCaseLearnModels(TfvCaseContext& C);
void FvCaseLearnStore(TfvCaseContext& C);

// The printing case.
void FvCasePrint(TfvCaseContext& C);

// The file-menu looks case.
void FvCaseBackstageLooks(TfvCaseContext& C);
