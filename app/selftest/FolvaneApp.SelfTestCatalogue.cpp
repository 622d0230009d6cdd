// The catalogue of the main cases: titles and function ids in run order, and the case
// procedures that exist so far. A case whose procedure is not part of the program yet runs as
// one failing check, so the mapping and the report always list every case.

#include "app/selftest/FolvaneApp.SelfTest.h"
#include "app/selftest/FolvaneApp.SelfTestCases.h"

#include <QDir>

#include <initializer_list>
#include <iterator>
#include <memory>

namespace {

// Keeps one ordered table of case titles and function ids and runs the main part of the self-test
// from it. The position of an entry is its identity: the same index picks the title here and the
// procedure in the vector from FvSelfTestMainCases, so both lists must be changed together.
// RunMain creates one context with the driver and the fixture paths, pairs each entry with its
// procedure and hands title, ids and a closure to RunCase. The count and title functions read the
// same table, and the procedure vector takes its size from that count.
struct TfvCatalogueEntry {
  // Points to a string literal, which lives for the whole run, so nothing is owned or freed. The u
  // prefix makes it null-terminated UTF-16, which keeps umlauts independent of the source's narrow
  // character set and is the form QString::fromUtf16 reads without a length.
  const char16_t* Title;
  // Holds only a view of an array, not the ids themselves. That array lives as long as the table
  // because the entries are aggregates initialised directly from braces. A constructor taking the
  // list, or an entry filled later from a temporary list, would leave this member pointing at a
  // destroyed array. Empty braces are valid, as for the resize case, and give a case without ids.
  // The same id may appear under several entries, as the one for FvTr does.
  std::initializer_list<const char16_t*> Ids;
};

// The function ids are labels for the mapping; the driver never interprets them.
const TfvCatalogueEntry kCatalogue[] = {
    {u"Oberfläche: Ribbon, Glyphen, Styles",
     {u"FolvaneApp.SelfTest.FvSelfTestStart(TfvMainForm)", u"FolvaneApp.Main.TfvMainForm.FormCreate(TObject)", u"FolvaneApp.Main.TfvMainForm.FormShow(TObject)", u"FolvaneApp.Main.FvUsedGlyphs()", u"FolvaneApp.Theme.FvThemeStyleDaten(TfvVisualStyle,TBytes)", u"FolvaneApp.Theme.FvThemeIstDunkel()", u"FolvaneApp.Theme.FvPalette(TfvVisualStyle)"}},
    {u"Öffnen, Darstellung, Miniaturen",
     {u"FolvaneApp.Busy.FvBusy(string,TProc,Boolean,TProc)", u"FolvaneApp.Main.TfvMainForm.TabCount()", u"FolvaneApp.Main.TfvMainForm.ActiveTab()", u"FolvaneApp.PageView.TfvPageView.RenderVisibleNow()", u"FolvaneApp.PageView.TfvPageView.RenderedCount()", u"FolvaneApp.Panels.TfvThumbPanel.RenderedCount()", u"FolvaneApp.Panels.TfvStartPanel.RecentCount()"}},
    {u"Navigation, Zoom, Drehen",
     {u"FolvaneApp.Main.TfvMainForm.ExecuteCommand(string)", u"FolvaneApp.PageView.TfvPageView.PageRect(Integer)"}},
    {u"Fenstergröße ändern (flüssig)",
     {}},
    {u"Suche, Auswahl, Kopieren, Link",
     {u"FolvaneApp.PageView.TfvPageView.Search(string,Boolean)", u"FolvaneApp.PageView.TfvPageView.SearchNext(Boolean)", u"FolvaneApp.PageView.TfvPageView.ClearSearch()", u"FolvaneApp.PageView.TfvPageView.HitCount()", u"FolvaneApp.PageView.TfvPageView.GoToPage(Integer,Double)", u"FolvaneApp.PageView.TfvPageView.SelectAllOnPage()", u"FolvaneApp.PageView.TfvPageView.SelectedText()", u"FolvaneApp.PageView.TfvPageView.SelectionLines()", u"FolvaneApp.PageView.TfvPageView.ClearSelection()", u"FolvaneApp.PageView.TfvPageView.ClearAnnotSelection()", u"FolvaneApp.Main.TfvMainForm.ViewLink(TfvPageView,Integer,Single,string)"}},
    {u"Anmerkungen (alle Werkzeuge)",
     {u"FolvaneApp.Dialogs.FvScriptAnswer()", u"FolvaneApp.Document.TfvDocument.PageText()", u"FolvaneApp.DefaultApp.FvMeasureFontIsDefault()", u"FolvaneApp.Commands.FvResetMeasureFont()"}},
    {u"Seiteninhalt: Text, Bild, Abdecken",
     {}},
    {u"Inhalt bearbeiten: Text direkt auf der Seite schreiben",
     {u"FolvaneApp.PageView.TfvPageView.BeginTextEdit(Integer,TpdfRect,TpdfPoint,string,string,Single,TAlphaColor,Boolean,Boolean)", u"FolvaneApp.PageView.TfvPageView.EndTextEdit(Boolean)", u"FolvaneApp.PageView.FvResetMeasureFont()", u"FolvaneApp.PageView.FvMeasureFontIsDefault()", u"FolvaneApp.PageView.FvRememberMeasureFont()", u"FolvaneApp.PageView.TfvPageView.TextEditActive()", u"FolvaneApp.PageView.TfvPageView.TestTextBar(Integer)", u"FolvaneApp.PageView.TfvPageView.TestTextBarVisible()"}},
    {u"Seiten verwalten",
     {u"FolvaneApp.Dialogs.FvScriptAnswer()", u"FolvaneApp.Document.TfvDocument.PageText()"}},
    {u"Lesezeichen, Anhänge, Eigenschaften",
     {u"Folvane.Document.PdfAttachmentData()", u"FolvaneApp.Dialogs.FvScriptAnswer()", u"FolvaneApp.Document.TfvDocument.PageText()", u"FolvaneApp.DefaultApp.FvMeasureFontIsDefault()", u"FolvaneApp.Commands.FvResetMeasureFont()", u"FolvaneApp.Panels.TfvAttachPanel.SelectedName()"}},
    {u"Speichern, inkrementell, wieder öffnen",
     {}},
    {u"Kennwortschutz",
     {}},
    {u"PDF/A (alle Varianten wählbar)",
     {}},
    {u"Datei auf das Fenster ziehen",
     {u"FolvaneApp.Main.TfvMainForm.DragOver(TDragObject,TPointF,TDragOperation)", u"FolvaneApp.Main.TfvMainForm.DragDrop(TDragObject,TPointF)"}},
    {u"Formular ausfüllen",
     {}},
    {u"E-Rechnung: XML öffnen, prüfen, anzeigen, umwandeln",
     {u"FolvaneApp.Main.TfvMainForm.TabCount()"}},
    {u"E-Rechnung: ZUGFeRD erzeugen und lesen",
     {}},
    {u"E-Rechnung: Sichtdarstellung gegen XML prüfen",
     {u"FolvaneApp.Document.TfvDocument.Consistency()", u"FolvaneApp.InvoiceCapture.FvConsistencySummary(TeiConsistencyReport)", u"FolvaneApp.InvoiceCapture.FvConsistencyLines(TeiConsistencyReport)"}},
    {u"E-Rechnung: aus PDF erfassen (Erkennung, Dialog, Export)",
     {u"FolvaneApp.Dialogs.FvScriptAnswer()", u"FolvaneApp.InvoiceCapture.FvCaptureTarget()", u"ombEInvoice.Model.EiRenderInvoice()", u"FolvaneApp.InvoiceCapture.FvCaptureInvoice()", u"ombEInvoice.Model.EiDateToIso()", u"FolvaneApp.Commands.FvQuadOf()", u"FolvaneApp.Commands.FvSourceOf()", u"FolvaneApp.Commands.FvIssueText()", u"FolvaneApp.Commands.FvFieldCaption()", u"FolvaneApp.Commands.FvLineCaption()", u"FolvaneApp.Commands.FvTargetName()", u"FolvaneApp.Commands.FvStateText()", u"FolvaneApp.Commands.FvUnitChoiceOfCode()", u"FolvaneApp.Commands.FvUnitCodeOfChoice()", u"FolvaneApp.Commands.FvUnitChoices()", u"FolvaneApp.Commands.FvSaveTemplate()", u"FolvaneApp.Commands.FvTemplateStorage()", u"FolvaneApp.Commands.FvTemplateDir()", u"FolvaneApp.Commands.FvRecognizeLayout()", u"FolvaneApp.Commands.FvTemplateStore()", u"FolvaneApp.InvoiceCapture.FvShowInvoiceCapture()", u"FolvaneApp.InvoiceCapture.FvCaptureOcrLayout()", u"FolvaneApp.Commands.FvOcrAvailable()", u"FolvaneApp.InvoiceCapture.FvCaptureValidationReport()", u"FolvaneApp.Commands.FvValidationReport()", u"Folvane.Document.PdfAValidatePart()", u"FolvaneApp.InvoiceCapture.FvSetCaptureTarget()", u"FolvaneApp.InvoiceCapture.FvCaptureOutputName()", u"FolvaneApp.I18n.FvTr()", u"FolvaneApp.Main.TfvMainForm.CaptureInvoiceAuto()", u"FolvaneApp.InvoiceCaptureForm.TfvInvoiceCaptureForm.Create(TComponent)", u"FolvaneApp.InvoiceCaptureForm.TfvInvoiceCaptureForm.ExportXml()", u"FolvaneApp.InvoiceCaptureForm.TfvInvoiceCaptureForm.FormClose(TObject,TCloseAction)"}},
    {u"Rückmeldungen: Fehler melden, Idee, Wunsch, Absturzdialog (ohne Senden)",
     {u"FolvaneApp.Feedback.FvFeedbackCaption()", u"FolvaneApp.I18n.FvTr()", u"FolvaneApp.Feedback.FvFeedbackNoteCommand()", u"FolvaneApp.Feedback.FvFeedbackContext()", u"FolvaneApp.Commands.FvAttachmentContentType()", u"FolvaneApp.Feedback.FvShowFeedbackDialog()", u"FolvaneApp.Feedback.FvFeedbackDialog()", u"FolvaneApp.Feedback.FvShowCrashDialog()", u"FolvaneApp.Learn.FvSupplierStorage()", u"FolvaneApp.Learn.FvLearnBaseJson()", u"FolvaneApp.Learn.FvLearnModelJson()"}},
    {u"Lumio: Lieferanten-Gedächtnis, Gelerntes teilen, Modell-Delta",
     {u"FolvaneApp.Learn.FvSupplierStorage()", u"FolvaneApp.Learn.FvLearnBaseJson()", u"FolvaneApp.Learn.FvLearnModelJson()", u"FolvaneApp.Learn.FvLearnShareEnabled()", u"FolvaneApp.Learn.FvLearnShareStatus()", u"FolvaneApp.Learn.FvSetLearnShare()", u"FolvaneApp.Learn.FvLearnShareAfterExport()", u"FolvaneApp.Learn.FvLearnShareRun()", u"FolvaneApp.Learn.FvLearnFetchBaseModels()", u"FolvaneApp.Learn.FvLearnFetchShared()", u"FolvaneApp.Learn.FvLearnFetchDaily()"}},
    {u"Lumio: Gespräch über sich (Themen, Anschluss, Vorschläge), gemeinsames Modell prüfen und übernehmen",
     {u"FolvaneApp.Commands.FvChatPack()", u"FolvaneApp.HelpChat.FvHelpTalkReset()", u"FolvaneApp.HelpChat.FvHelpTalkSuggestions()", u"FolvaneApp.Learn.FvLearnApplyArtifact()", u"FolvaneApp.Learn.FvLearnOmbAiVersion()", u"FolvaneApp.Learn.FvLearnApplyBaseModelArtifact()", u"FolvaneApp.Learn.FvLearnBuiltinJson()", u"FolvaneApp.Learn.FvLearnAdoptBaseModel()", u"FolvaneApp.Learn.FvLearnOmbAiDocument()", u"FolvaneApp.Learn.FvLearnSetOmbAiSha()", u"FolvaneApp.Learn.FvLearnOmbAiSha()", u"FolvaneApp.Learn.FvLearnBuiltinId()", u"FolvaneApp.Learn.FvLearnSharedVersion()", u"FolvaneApp.Learn.FvLearnExampleCount()", u"FolvaneApp.Learn.FvLearnAdoptShared()"}},
    {u"Lumio: Sprachpaket, Smalltalk, Anschlussfragen, Lernablage, Vorlagen, eigene Firma",
     {u"FolvaneApp.Commands.FvKnowledge()", u"FolvaneApp.Commands.FvChatPack()", u"FolvaneApp.I18n.FvLanguageCurrent()", u"FolvaneApp.HelpChat.FvHelpPages()", u"FolvaneApp.HelpChat.FvHelpPrepareHtml()", u"FolvaneApp.HelpChat.FvHelpFollowUp()", u"FolvaneApp.Dialogs.FvHelpAsk()", u"FolvaneApp.Learn.FvHelpLearn()", u"FolvaneApp.Learn.FvLearnFile()", u"FolvaneApp.Learn.FvLearnEnabled()", u"FolvaneApp.Learn.FvLearner()", u"FolvaneApp.Learn.FvLearnLastError()", u"FolvaneApp.Commands.FvTemplateStorage()", u"FolvaneApp.Learn.FvLearnStatus()", u"FolvaneApp.Commands.FvOwnPartyNames()", u"FolvaneApp.Commands.FvApplyOwnParty()", u"ombEInvoice.Model.EiRenderInvoice()", u"FolvaneApp.InvoiceCapture.FvCaptureInvoice()", u"FolvaneApp.Learn.FvLearnExampleCount()", u"FolvaneApp.Learn.FvLearnFromExtraction()", u"FolvaneApp.Commands.FvAutoTemplate()"}},
    {u"Tastenbelegung: Vorgaben, Belegung je Benutzer, Dialog",
     {u"FolvaneApp.Keys.FvKeyActions()", u"FolvaneApp.Keys.FvKeyParse()", u"FolvaneApp.Keys.FvKeyDefault()", u"FolvaneApp.Keys.FvKeyText()", u"FolvaneApp.Keys.FvCommandForKey()", u"FolvaneApp.Keys.FvKeyDisplay()", u"FolvaneApp.Keys.FvSetKey()", u"FolvaneApp.Keys.FvKeyOf()", u"FolvaneApp.Keys.FvKeysReload()", u"FolvaneApp.Keys.FvShowKeysDialog()", u"FolvaneApp.Keys.FvKeysDialog()", u"FolvaneApp.Main.TfvMainForm.FormKeyDown()", u"FolvaneApp.Settings.TfvSettings.Save()", u"FolvaneApp.KeysForm.TfvKeysForm.Create(TComponent)", u"FolvaneApp.KeysForm.TfvKeysForm.SaveKeys()", u"FolvaneApp.KeysForm.TfvKeysForm.ResetDefaults()", u"FolvaneApp.Main.TfvMainForm.KeyDown(Word,WideChar,TShiftState)"}},
    {u"Drucken (Druckliste, kein Papier)",
     {u"FolvaneApp.Print.TfvPrintLayout.Default()", u"FolvaneApp.Commands.ZrLengthToPt()", u"FolvaneApp.Print.FvPrintPages()", u"FolvaneApp.Print.FvPrintPaperNames()", u"FolvaneApp.Print.FvPrintPaperSize()", u"FolvaneApp.Print.FvBuildPrintReport()", u"FolvaneApp.Commands.FvParsePageRanges()", u"FolvaneApp.Print.FvPrintGrid()", u"FolvaneApp.Print.FvBuildPrintSheets()", u"FolvaneApp.Print.FvShowPrintDialog()", u"FolvaneApp.Print.FvPrintDialog()", u"FolvaneApp.Print.TfvPrintForm.Pages()", u"FolvaneApp.Print.TfvPrintForm.Settings()", u"FolvaneApp.Print.TfvPrintForm.Layout()", u"FolvaneApp.Dialogs.FvHelpAsk()", u"FolvaneApp.PrintForm.TfvPrintForm.Create(TComponent)", u"FolvaneApp.PrintForm.TfvPrintForm.UpdatePreview()", u"FolvaneApp.PrintForm.TfvPrintForm.PrintClick(TObject)", u"FolvaneApp.Main.TfvMainForm.PrintNow()"}},
    {u"Update-Routine (Dialog, Signatur, Prüfungen)",
     {u"FolvaneApp.I18n.FvTr()", u"FolvaneApp.I18n.FvTrFmt()", u"FolvaneApp.Update.FvUpdateDialogLayoutProblems()", u"FolvaneApp.Update.TfvUpdateInstaller.VerifyManifestSignature()", u"FolvaneApp.Update.FvUpdateCanInstall()", u"FolvaneApp.Update.TfvUpdateInstaller.ValidateUpdateInfo()", u"FolvaneApp.Update.FvShowUpdateDialog()", u"FolvaneApp.Update.TfvUpdateForm.Create(TComponent)", u"FolvaneApp.Update.TfvUpdateForm.FormClose(TObject,TCloseAction)"}},
    {u"Neu in Folvane (Aufbau, Inhalt zur Version)",
     {u"FolvaneApp.Dialogs.FvConfirmQuit()", u"FolvaneApp.WhatsNew.FvWhatsNewDialogLayoutProblems()", u"FolvaneApp.WhatsNew.FvWhatsNewItems()"}},
    {u"Über Folvane und Abschnittsdialoge (macOS-Programm-Menü)",
     {u"FolvaneApp.About.FvAboutDialogLayoutProblems()", u"FolvaneApp.About.FvSectionDialogActive()", u"FolvaneApp.About.FvSectionDialogDefer()", u"FolvaneApp.About.FvSectionDialogLayoutProblems()", u"FolvaneApp.Dialogs.FvScriptAnswer()", u"FolvaneApp.Dialogs.FvScriptCancel()"}},
    {u"Standard-PDF-Programm (Dialog ohne Anzeige, Einstellung)",
     {u"FolvaneApp.DefaultApp.FvDefaultAppDialogLayoutProblems()", u"FolvaneApp.DefaultApp.FvDefaultAppAskSuppressed()", u"FolvaneApp.Startup.FvStartupWanted()"}},
    {u"Standard-PDF-Programm: Abfrage, Rückfrage, Startprüfung (ohne Systemänderung)",
     {u"FolvaneApp.DefaultApp.FvDefaultPdfAppState()", u"FolvaneApp.DefaultApp.FvAskDefaultPdfApp()", u"FolvaneApp.DefaultApp.FvDefaultAppStartupCheck()"}},
    {u"Dokumentmodell: Laden, Speichern, Rückgängig",
     {u"FolvaneApp.Commands.FvLooksLikePdf()", u"ombEInvoice.Model.EiAttachInvoice()", u"FolvaneApp.Document.TfvDocument.PageText()", u"FolvaneApp.Commands.TfvAnnotStyle.Default()", u"FolvaneApp.Commands.FvAddNote()", u"FolvaneApp.Commands.FvAddFreeText()", u"FolvaneApp.Commands.FvAddMarkup()", u"FolvaneApp.Commands.FvAddInk()", u"FolvaneApp.Commands.FvAddShape()", u"FolvaneApp.Commands.FvAddLine()", u"FolvaneApp.Commands.FvAddStamp()", u"Folvane.Annotations.PdfReadAnnotations()", u"FolvaneApp.Commands.FvSetAnnotationText()", u"FolvaneApp.Commands.FvDeleteAnnotation()", u"FolvaneApp.Commands.FvAddPageText()", u"FolvaneApp.Commands.FvAddPageImage()", u"FolvaneApp.Commands.FvRedact()", u"FolvaneApp.Commands.FvRotatePages()", u"FolvaneApp.Commands.FvInsertBlankPage()", u"FolvaneApp.Commands.FvMovePage()"}},
    {u"Dokumentbefehle: Anmerkungen",
     {u"FolvaneApp.Commands.TfvAnnotStyle.Default()", u"FolvaneApp.Commands.FvAddNote(TfvDocument,Integer,TpdfPoint,string,TfvAnnotStyle)", u"FolvaneApp.Commands.FvAddFreeText(TfvDocument,Integer,TpdfRect,string,TfvAnnotStyle)", u"FolvaneApp.Commands.FvAddMarkup(TfvDocument,Integer,TpdfAnnotKind,TArray<TpdfRect>,TfvAnnotStyle,string)", u"FolvaneApp.Commands.FvAddInk(TfvDocument,Integer,TArray<TArray<TpdfPoint>>,TfvAnnotStyle)", u"FolvaneApp.Commands.FvAddShape(TfvDocument,Integer,TpdfRect,Boolean,TfvAnnotStyle)", u"FolvaneApp.Commands.FvAddLine(TfvDocument,Integer,TpdfPoint,TpdfPoint,TfvAnnotStyle)", u"FolvaneApp.Commands.FvAddStamp(TfvDocument,Integer,TpdfRect,string,TfvAnnotStyle)", u"FolvaneApp.Commands.FvDeleteAnnotation(TfvDocument,Integer,Integer)", u"FolvaneApp.Commands.FvSetAnnotationText(TfvDocument,Integer,Integer,string)"}},
    {u"Seitenansicht: Anmerkung in der Größe ändern (Griffe)",
     {u"FolvaneApp.Commands.FvAddShape()"}},
    {u"Seitenansicht: Anmerkung ziehen (Hand und Auswahl)",
     {u"FolvaneApp.Commands.FvAddStamp()", u"FolvaneApp.Commands.TfvAnnotStyle.Default()", u"FolvaneApp.PageView.TfvPageView.TestPointer()"}},
    {u"Seitenansicht: Strg + Ziehen verschiebt die Seite (Erfassen-Dialog)",
     {u"FolvaneApp.PageView.TfvPageView.TestPointer()"}},
    {u"Dokumentbefehle: Seiten und Seiteninhalt",
     {u"FolvaneApp.Commands.FvAddPageText()", u"FolvaneApp.Commands.FvAddPageImage()", u"FolvaneApp.Commands.FvRedact()", u"FolvaneApp.Commands.FvRotatePages()", u"FolvaneApp.Commands.FvInsertBlankPage()", u"FolvaneApp.Commands.FvMovePage()", u"FolvaneApp.Commands.FvDeletePages()", u"FolvaneApp.Commands.FvInsertPdf()", u"FolvaneApp.Commands.FvExtractPages()", u"FolvaneApp.Commands.FvParsePageRange()"}},
    {u"Dokumentbefehle: Metadaten, Anhänge, Lesezeichen, Kennwort, Formular",
     {u"FolvaneApp.Commands.FvSetMetadata()", u"FolvaneApp.Commands.FvAddAttachment()", u"Folvane.Document.PdfAttachmentData()", u"FolvaneApp.Commands.FvRemoveAttachment()", u"FolvaneApp.Commands.FvAddBookmark()", u"Folvane.Document.PdfReadOutline()", u"FolvaneApp.Commands.FvSetBookmarks()", u"FolvaneApp.Commands.FvEncrypt()", u"FolvaneApp.Commands.FvDecrypt()"}},
    {u"Dokumentbefehle: PDF-A und E-Rechnung",
     {u"Folvane.Document.PdfAFlavours()", u"FolvaneApp.Commands.TfvAnnotStyle.Default()", u"FolvaneApp.Commands.FvPdfAChoices()", u"FolvaneApp.Commands.FvPdfAChoice()", u"FolvaneApp.Commands.FvPdfAFlavourOf()", u"FolvaneApp.Commands.FvPdfAFlavourOfDoc()", u"FolvaneApp.Commands.FvMakePdfA()", u"Folvane.Document.PdfAFlavourOfDocument()", u"FolvaneApp.Commands.FvCheckPdfA()", u"FolvaneApp.Commands.FvCheckPdfUA()", u"FolvaneApp.I18n.FvPdfUALanguageChoices()", u"FolvaneApp.I18n.FvPdfUALanguageOf()", u"FolvaneApp.Commands.FvMakePdfUA()", u"FolvaneApp.Commands.FvFiguresWithoutAlt()", u"FolvaneApp.Commands.FvSetFigureAlts()", u"FolvaneApp.Commands.FvSearchRedact()", u"FolvaneApp.Commands.FvRedactContent()", u"FolvaneApp.Commands.FvSanitize()", u"FolvaneApp.Commands.FvAddFormField()", u"FolvaneApp.Commands.FvFormFieldNames()", u"FolvaneApp.Commands.FvSetField()", u"FolvaneApp.Commands.FvExportFormData()", u"FolvaneApp.Update.FvUpdateFormField()", u"FolvaneApp.Commands.FvSetFormTabOrder()", u"FolvaneApp.Commands.FvImportFormData()", u"FolvaneApp.Commands.FvDeleteFormField()", u"FolvaneApp.Commands.FvDetectFormFields()", u"FolvaneApp.Commands.FvCreateDigitalId()", u"FolvaneApp.Commands.FvFileSigner()", u"FolvaneApp.Commands.FvAddSigField()", u"FolvaneApp.Commands.FvSignDocument()", u"FolvaneApp.Commands.FvVerifySignatures()", u"FolvaneApp.Commands.FvSignatureSummary()", u"FolvaneApp.I18n.FvTrustedCertificates()", u"FolvaneApp.Commands.FvIntermediateCertificates()", u"FolvaneApp.Commands.FvStoreIds()", u"FolvaneApp.Commands.FvFreeStoreIds()", u"FolvaneApp.Commands.FvExportDocument()", u"FolvaneApp.Commands.FvConvertToPdf()", u"FolvaneApp.Commands.FvImagesToPdf()", u"FolvaneApp.Commands.FvSimplifyPoints()", u"FolvaneApp.Commands.FvAddPolygon()", u"FolvaneApp.Commands.FvAddDistance()", u"FolvaneApp.Commands.FvAddAreaMeasure()", u"FolvaneApp.Commands.FvAddCallout()", u"FolvaneApp.Commands.FvAddCaret()", u"FolvaneApp.Commands.FvAddReplaceText()", u"FolvaneApp.Commands.FvAddReply()", u"FolvaneApp.Commands.FvSetReviewState()", u"FolvaneApp.Commands.FvExportComments()", u"FolvaneApp.Commands.FvImportComments()", u"FolvaneApp.Commands.FvFlattenComments()", u"FolvaneApp.Commands.FvCompareDocuments()", u"FolvaneApp.Commands.TfvAction.Default()", u"FolvaneApp.Commands.FvSaveAction()", u"FolvaneApp.Commands.FvActionNames()", u"FolvaneApp.Commands.FvLoadAction()", u"FolvaneApp.Commands.FvActionInputs()", u"FolvaneApp.Commands.FvRunAction()", u"FolvaneApp.Commands.FvDeleteAction()", u"FolvaneApp.Print.TfvPrintLayout.Default()", u"FolvaneApp.Print.FvBuildPrintReport()", u"FolvaneApp.Commands.FvOptimize()", u"FolvaneApp.Commands.FvXVersionOf()", u"FolvaneApp.Commands.FvXVersionChoices()", u"FolvaneApp.Commands.FvPreflight()", u"FolvaneApp.Print.FvSetPrintBoxes()", u"FolvaneApp.Commands.FvConvertCmyk()", u"FolvaneApp.Print.FvAddPrinterMarks()", u"FolvaneApp.Commands.FvMakePdfX()", u"FolvaneApp.I18n.FvTr()", u"FolvaneApp.Commands.FvPdfXBytes()", u"Folvane.Document.PdfDetectXVersion()", u"FolvaneApp.Commands.FvConvertTextToPaths()", u"FolvaneApp.Dialogs.FvScriptAnswer()", u"FolvaneApp.Commands.FvLinearizeBytes()", u"FolvaneApp.Commands.FvLeitwegIdValid()", u"FolvaneApp.Commands.FvPeppolIdValid()", u"FolvaneApp.InvoiceCapture.TfvInvoiceDraft.Default()", u"FolvaneApp.Commands.FvCheckDraftLines()", u"FolvaneApp.InvoiceCapture.FvCreateInvoice()", u"FolvaneApp.InvoiceCapture.FvBatchValidateInvoices()", u"FolvaneApp.InvoiceCapture.FvDraftFromInvoice()", u"FolvaneApp.InvoiceCapture.FvInvoiceFromDraft()"}},
    {u"Rückfragen und Dateifilter",
     {u"FolvaneApp.Commands.FvPickColor()", u"FolvaneApp.Commands.FvSelectFolder()", u"FolvaneApp.Commands.TfvField.Text()", u"FolvaneApp.Commands.TfvField.Password()", u"FolvaneApp.Commands.TfvField.Memo()", u"FolvaneApp.Commands.TfvField.Choice()", u"FolvaneApp.Dialogs.FvScriptActive()", u"FolvaneApp.Dialogs.FvAsk()", u"FolvaneApp.Dialogs.FvAskText()", u"FolvaneApp.Commands.FvOpenFile()", u"FolvaneApp.Commands.FvSaveFile()", u"FolvaneApp.Dialogs.FvConfirm()", u"FolvaneApp.Dialogs.FvConfirmCancel()", u"FolvaneApp.Dialogs.FvScriptMessages()", u"FolvaneApp.Commands.FvInfo()", u"FolvaneApp.Commands.FvError()", u"FolvaneApp.Dialogs.FvScriptClear()", u"FolvaneApp.Dialogs.FvFilterPdf()", u"FolvaneApp.Dialogs.FvFilterOpen()", u"FolvaneApp.Dialogs.FvFilterXml()", u"FolvaneApp.Dialogs.FvFilterImage()", u"FolvaneApp.Dialogs.FvFilterAll()", u"FolvaneApp.Dialogs.FvFilterHtml()", u"FolvaneApp.Commands.FvShowText()", u"FolvaneApp.DefaultApp.FvDefaultPdfAppState()", u"FolvaneApp.About.FvSectionDialogDefer()"}},
    {u"Einstellungen (Testordner)",
     {u"FolvaneApp.Settings.FvSettings()", u"FolvaneApp.Commands.FvElapsedMs()", u"FolvaneApp.Theme.FvDockPalette()", u"FolvaneApp.I18n.FvLanguages()", u"FolvaneApp.Theme.FvThemeAktuell()", u"FolvaneApp.Theme.FvThemeGespeichert()", u"FolvaneApp.Theme.FvThemeEffektiv()", u"FolvaneApp.Commands.FvSystemDunkel()", u"FolvaneApp.Theme.FvPalette()", u"FolvaneApp.Theme.FvThemeStyleDatei()", u"FolvaneApp.Commands.FvBlend()", u"FolvaneApp.Commands.FvGlyphBase()"}},
    {u"Erscheinungsbild: Paletten, Styles, Umfärben",
     {u"FolvaneApp.Theme.FvThemeAktuell()", u"FolvaneApp.Theme.FvThemeGespeichert()", u"FolvaneApp.Theme.FvThemeEffektiv()", u"FolvaneApp.Commands.FvSystemDunkel()", u"FolvaneApp.Theme.FvPalette()", u"FolvaneApp.Theme.FvThemeStyleDatei()", u"FolvaneApp.Commands.FvBlend()", u"FolvaneApp.Commands.FvGlyphBase()", u"FolvaneApp.Theme.FvDockPalette()", u"FolvaneApp.Theme.FvThemeRibbon()", u"FolvaneApp.Theme.FvThemeAnwenden()", u"FolvaneApp.Theme.FvThemeFehler()", u"FolvaneApp.Theme.FvThemeIstDunkel()", u"FolvaneApp.Theme.FvThemeAufObjektAnwenden()", u"FolvaneApp.Theme.FvThemeDropdowns()"}},
    {u"Fortschrittsdialog bei langen Vorgängen",
     {u"FolvaneApp.Busy.FvBusy(string,TProc)", u"FolvaneApp.Busy.FvBusyActive()", u"FolvaneApp.Busy.FvBusyStep(Integer,Integer,string)", u"FolvaneApp.Busy.FvBusyShownCount()", u"FolvaneApp.Busy.FvBusyLastTitle()", u"FolvaneApp.Busy.FvBusyLastText()", u"FolvaneApp.Busy.FvBusyMaxPercent()", u"FolvaneApp.Busy.FvBusyDialogVisible()", u"FolvaneApp.Busy.FvBusyInWorkerThread()"}},
    {u"Umwandlungen als Kopie (Name_Zusatz.pdf, abschaltbar)",
     {u"FolvaneApp.Busy.FvBusy()", u"FolvaneApp.Busy.FvBusyActive()", u"FolvaneApp.Busy.FvBusyStep()", u"FolvaneApp.Main.TfvMainForm.ActiveTab()"}},
    {u"Datei-Menü (Backstage): Windows-Look und Mac-Look",
     {u"FolvaneApp.Theme.OmbRibbonMacPalette()", u"FolvaneApp.I18n.FvTr()"}},
    {u"Marke, Zusatzbibliotheken, Ressourcen",
     {u"FolvaneApp.Commands.FvLogoSvgSource()", u"FolvaneApp.Commands.FvCreateLogo()", u"FolvaneApp.Commands.FvTitleBase()", u"FolvaneApp.Modules.FvLibraryFile()", u"FolvaneApp.Modules.FvLibraryProbe()", u"FolvaneApp.Modules.FvLibraryNames()", u"FolvaneApp.Modules.FvLibraryRead()", u"FolvaneApp.Commands.FvResourceText()"}},
    {u"Sprachen (Deutsch, Bibliothek, Einstellung)",
     {u"FolvaneApp.I18n.FvLanguageCurrent()", u"FolvaneApp.I18n.FvTr()", u"FolvaneApp.I18n.FvTrFmt()", u"FolvaneApp.I18n.FvLanguages()", u"FolvaneApp.I18n.FvStartupLanguageName()", u"FolvaneApp.I18n.FvSystemLanguage()"}},
    {u"Ladebildschirm und Ablaufprotokoll",
     {u"FolvaneApp.Startup.FvStartupVisible()", u"FolvaneApp.Startup.FvStartupShow()", u"FolvaneApp.Startup.FvStartupStep()", u"FolvaneApp.Startup.FvStartupFinish()", u"FolvaneApp.Startup.FvStartupHideNow()", u"FolvaneApp.I18n.FvTrace()"}},
    {u"Lizenzbedingungen und AGB (Texte, Zustimmungsdialog)",
     {u"FolvaneApp.Legal.FvLegalVersions()", u"FolvaneApp.Legal.FvLegalHtml()", u"FolvaneApp.Legal.FvLegalDialogProblems()", u"FolvaneApp.Legal.FvLegalRecordAcceptance()", u"FolvaneApp.Legal.FvLegalAcceptedVersions()", u"FolvaneApp.Theme.FvThemeRibbon()"}},
    {u"Hilfe (F1, Themen, Fenster)",
     {u"FolvaneApp.Help.FvShowHelp(string)", u"FolvaneApp.Help.FvHelpTopicForCaption(string)", u"FolvaneApp.Help.TfvHelpKeys.FormKeyDown(TObject,Word,WideChar,TShiftState)", u"FolvaneApp.Help.FvHelpProblems()", u"FolvaneApp.Help.FvHelpShutdown()", u"FolvaneApp.HelpChat.FvHelpAsk(string,Integer)", u"FolvaneApp.HelpChat.FvHelpTerms(string)", u"FolvaneApp.HelpChat.FvHelpChatProblems()", u"FolvaneApp.HelpChat.FvShowHelpChat(string,TfvHelpCommandProc)", u"FolvaneApp.HelpChat.FvHelpChatShutdown()", u"FolvaneApp.HelpChat.FvHelpChatTestAsk(string)", u"FolvaneApp.HelpChat.FvHelpChatWindow()", u"FolvaneApp.HelpChat.FvHelpChatAtEnd()", u"FolvaneApp.HelpChat.FvHelpChatScrollInfo()", u"FolvaneApp.LinuxFonts.FvRegisterLinuxFontAliases()", u"FolvaneApp.Help.FvHelpTrace()", u"FolvaneApp.LinuxFonts.FvLinuxFontAliasCount()", u"FolvaneApp.HelpChat.FvHelpVersionAnswer(string)"}},
    {u"Lumio: Komponente ombHelp (Fenster aus .fmx, Verweise, Befehle, neues Gespräch)",
     {u"FolvaneApp.HelpProvider.FvHelpConversation()", u"FolvaneApp.HelpProvider.FvHelpConversationFree()", u"FolvaneApp.HelpProvider.FvHelpVersionAnswerHtml(string)", u"FolvaneApp.HelpProvider.FvHelpChatCss()", u"FolvaneApp.HelpProvider.FvHelpChatHead()", u"FolvaneApp.HelpChatDialog.TfvHelpChatDialog.Create(TComponent)", u"FolvaneApp.HelpChatDialog.TfvHelpChatDialog.SaveBounds()", u"FolvaneApp.HelpChatDialog.TfvHelpChatDialog.FormClose(TObject,TCloseAction)", u"FolvaneApp.HelpChatDialog.TfvHelpChatDialog.FormKeyDown(TObject,Word,WideChar,TShiftState)"}},
    {u"Seitenansicht: eigene Instanz, Ziele, Bildlauf, Koordinaten",
     {u"FolvaneApp.PageView.TfvPageView.Create(TComponent)", u"FolvaneApp.PageView.TfvPageView.Destroy()", u"FolvaneApp.PageView.TfvPageView.ApplyTheme(TfvPalette)", u"FolvaneApp.PageView.TfvPageView.DocumentChanged()", u"FolvaneApp.PageView.TfvPageView.GoToPage(Integer,Double)", u"FolvaneApp.PageView.TfvPageView.GoToDestination(TpdfDestination)", u"FolvaneApp.PageView.TfvPageView.ZoomIn()", u"FolvaneApp.PageView.TfvPageView.ZoomOut()", u"FolvaneApp.PageView.TfvPageView.ScrollBy(Single,Single)", u"FolvaneApp.PageView.TfvPageView.VisibleCenter(Integer)", u"FolvaneApp.PageView.TfvPageView.PdfToView(Integer,TpdfPoint)", u"FolvaneApp.PageView.TfvPageView.RenderVisibleNow()", u"FolvaneApp.PageView.TfvPageView.RenderedCount()", u"FolvaneApp.PageView.FvPdfRectOf(TpdfPoint,TpdfPoint)"}},
    {u"Seitenfenster: eigene Instanzen über die Host-Schnittstelle",
     {u"FolvaneApp.Main.TfvMainHost.Create(TfvMainForm)", u"FolvaneApp.Main.TfvMainHost.ActiveDocument()", u"FolvaneApp.Main.TfvMainHost.ActiveView()", u"FolvaneApp.Main.TfvMainHost.Execute(string)", u"FolvaneApp.Main.TfvMainHost.OpenData(string,TBytes)", u"FolvaneApp.Main.TfvMainHost.ShowError(string)", u"FolvaneApp.Panels.TfvHost.ActiveDocument()", u"FolvaneApp.Panels.TfvHost.ActiveView()", u"FolvaneApp.Panels.TfvHost.Execute(string)", u"FolvaneApp.Panels.TfvHost.OpenData(string,TBytes)", u"FolvaneApp.Panels.TfvHost.ShowError(string)", u"FolvaneApp.Panels.TfvPanel.Create(TComponent,TfvHost)", u"FolvaneApp.Panels.TfvPanel.ApplyTheme(TfvPalette)", u"FolvaneApp.Panels.TfvThumbPanel.Create(TComponent,TfvHost)", u"FolvaneApp.Panels.TfvThumbPanel.Destroy()", u"FolvaneApp.Panels.TfvThumbPanel.CurrentPageChanged(Integer)", u"FolvaneApp.Panels.TfvOutlinePanel.Create(TComponent,TfvHost)", u"FolvaneApp.Panels.TfvOutlinePanel.Destroy()", u"FolvaneApp.Panels.TfvAttachPanel.Create(TComponent,TfvHost)", u"FolvaneApp.Panels.TfvAnnotPanel.Create(TComponent,TfvHost)", u"FolvaneApp.Panels.TfvAnnotPanel.Destroy()", u"FolvaneApp.Panels.TfvInvoicePanel.Create(TComponent,TfvHost)", u"FolvaneApp.Panels.TfvInvoicePanel.ApplyTheme(TfvPalette)", u"FolvaneApp.Panels.TfvInvoicePanel.FindingCount()", u"FolvaneApp.Panels.TfvPropsPanel.Create(TComponent,TfvHost)", u"FolvaneApp.Panels.TfvPropsPanel.SetValues(string,string,string,string)", u"FolvaneApp.Panels.TfvTextPanel.Create(TComponent,TfvHost)", u"FolvaneApp.Panels.TfvTextPanel.SetText(string)", u"FolvaneApp.Panels.TfvTextPanel.Text()", u"FolvaneApp.Panels.TfvStartPanel.Create(TComponent,TfvHost)", u"FolvaneApp.Panels.TfvStartPanel.Destroy()", u"FolvaneApp.Panels.TfvStartPanel.ApplyTheme(TfvPalette)", u"FolvaneApp.Panels.TfvStartPanel.SetRecent(TArray<string>)", u"FolvaneApp.Panels.TfvStartPanel.OpenRecent(Integer)"}},
    {u"Aktionen: Vorgaben, JSON, Schritte, Ablage",
     {u"FolvaneApp.Actions.TfvAction.Default()", u"FolvaneApp.Actions.TfvAction.ToJson()", u"FolvaneApp.Actions.TfvAction.FromJson(string)", u"FolvaneApp.Actions.TfvAction.StepCount()", u"FolvaneApp.Actions.FvActionDir()"}},
    {u"Signaturen: Vertrauen, Windows-Speicher, LTV, Zeitstempel (lokaler Dienst)",
     {u"FolvaneApp.Certs.TfvStoreId.Caption()", u"FolvaneApp.Certs.FvHttp()", u"FolvaneApp.Certs.FvTrustCertificate(TpdfCertificate)", u"FolvaneApp.Certs.FvTrustedDir()", u"FolvaneApp.Certs.FvReloadTrust()", u"FolvaneApp.Certs.FvStoreSigner(TfvStoreId)", u"FolvaneApp.Certs.FvRegisterStoreDecryptors()", u"FolvaneApp.Certs.FvEuTrustListFile()", u"FolvaneApp.Commands.FvAddLtv(TfvDocument)", u"FolvaneApp.Commands.FvAddDocTimestamp(TfvDocument,string)"}},
    {u"Texterkennung (OCR)",
     {u"FolvaneApp.Ocr.FvOcrAvailable()", u"FolvaneApp.Ocr.FvOcrEngineName()", u"FolvaneApp.Ocr.FvOcrLanguages()", u"FolvaneApp.Ocr.FvOcrEngine()", u"FolvaneApp.Ocr.FvOcrRaster(TpdfDocument)", u"FolvaneApp.Commands.FvOcrDocument(TfvDocument,string,Boolean,Boolean)"}},
    {u"Dokumentmodell: Umwandeln, Ebenen, Ausgabevorschau, dynamisches XFA",
     {u"FolvaneApp.Document.TfvDocument.LoadConverted(string,TBytes)", u"FolvaneApp.Document.TfvDocument.SetLayerVisible(Integer,Boolean)", u"FolvaneApp.Document.TfvDocument.LayerVisible(Integer)", u"FolvaneApp.Document.TfvDocument.SetPreview(Boolean)", u"FolvaneApp.Document.TfvDocument.SetInkVisible(string,Boolean)", u"FolvaneApp.Document.TfvDocument.InkVisible(string)", u"FolvaneApp.Document.TfvDocument.SetInkLimit(Double)", u"FolvaneApp.Document.TfvDocument.SetOverprint(Boolean)", u"FolvaneApp.Document.TfvDocument.Overprint()", u"FolvaneApp.Document.TfvDocument.RenderDynamicXfa()"}},
    {u"Einzelinstanz: Selbsttest bleibt eigenständig",
     {u"FolvaneApp.Instance.FvForwardToRunningInstance()", u"FolvaneApp.Instance.FvInstanceListen(TfvInstanceArgsProc)"}},
    {u"Medien: Formate (ohne Wiedergabe)",
     {u"FolvaneApp.Media.FvMediaExtension(TpdfMediaItem)"}},
    {u"Seitenansicht: Treffer zeigen, zwei Seiten, Deckblatt",
     {u"FolvaneApp.PageView.TfvPageView.ShowHit(Integer,TArray<TpdfQuad>)", u"FolvaneApp.PageView.TfvPageView.SetTwoPage(Boolean,Boolean)"}},
    {u"Seitenfenster: Tags, Erweiterte Suche, Ausgabevorschau, Ebenen, Symbole",
     {u"FolvaneApp.Panels.TfvTagsPanel.Create(TComponent,TfvHost)", u"FolvaneApp.Panels.TfvTagsPanel.Destroy()", u"FolvaneApp.Panels.TfvTagsPanel.SelectedElement()", u"FolvaneApp.Panels.TfvTagsPanel.SelectElement(TpdfStructElement)", u"FolvaneApp.Panels.TfvTagsPanel.ItemCount()", u"FolvaneApp.Panels.TfvSearchPanel.Create(TComponent,TfvHost)", u"FolvaneApp.Panels.TfvSearchPanel.RunSearch()", u"FolvaneApp.Panels.TfvSearchPanel.BuildIndex()", u"FolvaneApp.Panels.TfvSearchPanel.SetQuery(string)", u"FolvaneApp.Panels.TfvSearchPanel.HitCount()", u"FolvaneApp.Panels.TfvPreviewPanel.Create(TComponent,TfvHost)", u"FolvaneApp.Panels.TfvLayersPanel.Create(TComponent,TfvHost)", u"FolvaneApp.Panels.TfvLayersPanel.SelectedLayer()", u"FolvaneApp.Panels.FvDrawGlyph(TControl,TCanvas,TRectF,string,TAlphaColor,Single)"}},
    {u"Virtueller Drucker: Ausgabedatei und Druckerwächter",
     {u"FolvaneApp.Printer.FvPrinterSpoolFile()", u"FolvaneApp.Printer.FvPrinterInvoiceSpoolFile()", u"FolvaneApp.Printer.FvPrinterWatch()", u"FolvaneApp.Printer.FvPrinterSpoolDir()", u"FolvaneApp.Printer.FvPrinterCupsInstalled()", u"FolvaneApp.Printer.FvPrinterStartWatcher()", u"FolvaneApp.Printer.FvMacPrintServicesInstall(string)"}},
    {u"Scanner: Verfügbarkeit und Scandialog (ohne Scan)",
     {u"FolvaneApp.Scan.FvScanAvailable()", u"FolvaneApp.Scan.FvScanHasSystemDialog()"}},
    {u"Vorlesen: Sprachausgabe des Systems",
     {u"FolvaneApp.Speech.FvSpeechAvailable()", u"FolvaneApp.Speech.FvSpeak(string)", u"FolvaneApp.Speech.FvStopSpeaking()"}},
    {u"Hauptfenster: Tastenkürzel, Schließen-Rückfrage, Öffnen",
     {u"FolvaneApp.Main.TfvMainForm.FormKeyDown(TObject,Word,WideChar,TShiftState)", u"FolvaneApp.Main.TfvMainForm.FormCloseQuery(TObject,Boolean)", u"FolvaneApp.Main.TfvMainForm.OpenBytes(string,TBytes,string)", u"FolvaneApp.Main.TfvMainForm.Tab(Integer)"}},
    {u"Hausschrift Ombrel Sans (angemeldet, gezeichnet)",
     {u"ombRibbon.BrandFonts.OmbRibbonRegisterBrandFonts(string)", u"ombRibbon.BrandFonts.OmbRibbonBrandFontDirectory()"}},
    {u"Schließen, Fenster, Layout",
     {u"FolvaneApp.Main.TfvDocTab.Destroy()"}},
};

}  // namespace

// Computed from the table by the compiler, so it cannot drift from the entries and needs no
// start-up code to have run. With 66 entries the valid indices are 0 to 65. An entry added at the
// end gives FvSelfTestMainCases one more empty slot, which fails visibly until a procedure is
// assigned. An entry inserted in the middle shifts the rest: a new one at 13 would run
// FvCaseDropFile under the new title, because the assignments there use fixed numbers.
int32_t FvSelfTestCaseCount() { return int32_t(std::size(kCatalogue)); }

// Does not check the index: the caller must stay within 0 and FvSelfTestCaseCount() - 1, as any
// other value reads outside the table. Index 13, for example, gives "Datei auf das Fenster
// ziehen". The returned string is a copy and does not refer to the literal.
QString FvSelfTestCaseTitle(int32_t AIndex) { return QString::fromUtf16(kCatalogue[AIndex].Title); }

// Hands the cases to RunCase in table order, and that order carries meaning. FvCaseInterface at
// index 0 expects a window without a document, FvCaseOpen at 1 writes and opens the test PDF, and
// the cases at 2 to 4 navigate, resize and search in it. Moving an entry therefore means checking
// which files, tabs and settings its neighbours leave behind, as well as moving the index of its
// procedure.
void TfvSelfTest::RunMain()
{
  // The fixture paths every case shares; the cases that first need a file write it.
  auto context = std::make_shared<TfvCaseContext>();
  // The cases reach the driver, and through it the window, the document and the view, only by this
  // pointer, and the ones in the window file dereference it in their first line without a test. It
  // has to be set before a case runs. It does not own the driver, which must outlive the context's
  // use.
  context->Self = this;
  // Only the path is fixed here. A case must not take the file's existence for granted unless an
  // earlier case has written it; FvCaseDropFile shows the pattern, testing for its archive and
  // creating one if it is absent.
  context->LXml = OutFile(QStringLiteral("rechnung.xml"));
  context->LPng = OutFile(QStringLiteral("bild.png"));
  // FvCaseOpen writes this file and later looks for exactly this string in the list of recent
  // files, so the path must stay the same during the run. The navigation and search cases depend
  // on the content written there: three pages and two occurrences of the search word.
  context->LPdf = OutFile(QStringLiteral("test.pdf"));
  // Fetched once, before the loop. The vector is local to this method, so the closures below take
  // a copy of their procedure instead of a reference into it.
  const std::vector<TfvCaseProc> procs = FvSelfTestMainCases();
  // Runs over the table and not over the procedures, so each title reaches RunCase even if the
  // vector were shorter or had empty slots.
  for (size_t i = 0; i < std::size(kCatalogue); ++i) {
    // A reference is enough, since the table is constant and lives for the whole run. The closure
    // does not capture it; title and ids are converted to strings before it is created.
    const TfvCatalogueEntry& e = kCatalogue[i];
    // Declared inside the loop so that each case starts with an empty list. Kept outside, it would
    // pile up: the first two entries have seven ids each, so the second case would report
    // fourteen.
    QStringList ids;
    // Keeps the ids in table order and does not remove duplicates. The navigation entry gives two
    // strings, the resize entry none, because the loop body is never entered for an empty list.
    for (const char16_t* id : e.Ids) ids << QString::fromUtf16(id);
    // Two situations lead to an empty procedure: the index lies past the end of the vector, or its
    // slot was never assigned. Both end in the same failing check. The size is compared before the
    // element is read, because the index operator does not check bounds itself.
    const TfvCaseProc proc = i < procs.size() ? procs[i] : TfvCaseProc();
    // The closure carries what it needs by value: the driver pointer, a share in the context and
    // its own procedure. It uses neither the loop index nor the entry, so it does not depend on
    // the iteration that created it, and the context stays alive as long as one closure does. The
    // driver is held only as a plain pointer and has to exist when the closure runs. Title and ids
    // differ per case, while the last argument is the same for all of them.
    RunCase(QString::fromUtf16(e.Title), ids,
            [this, context, proc] {
              // The test comes first because an empty procedure must not be called; the other
              // branch records a failure instead of skipping, so a missing case cannot pass
              // unnoticed. All cases receive the same context by reference, so a change one of
              // them makes to it is seen by those that run after it.
              if (proc) proc(*context);
              else Check(false, QStringLiteral("noch nicht gebaut"));
            },
            QStringLiteral("Folvane-Endtest"));
  }
}
