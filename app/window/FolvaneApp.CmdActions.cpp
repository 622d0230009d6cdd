// The window's batch actions ("action"): editing a stored action row by row and running one
// over chosen files or a folder on a worker thread, with its summary in a text panel.
#include "app/window/FolvaneApp.Main.h"

#include "app/commands/FolvaneApp.Actions.h"
#include "app/shell/FolvaneApp.Busy.h"
#include "app/shell/FolvaneApp.DialogScript.h"
#include "app/shell/FolvaneApp.I18n.h"
#include "app/window/FolvaneApp.Dialogs.h"
#include "pdf/ocr/FolvaneApp.Ocr.h"

// The value "edit" opens the editor; any other value runs an action. Each cancelled dialog returns
// at once, before anything is saved or run.
void TfvMainForm::CmdActions(const QString& AAction)
{
  const QStringList names = FvActionNames();
  if (AAction == u"edit") {
    const QString fresh = FvTr("Neue Aktion …");
    // The entry for a new action is appended and preselected, so this list has a choice even when
    // no action is stored.
    std::vector<TfvField> pick{TfvField::Choice(FvTr("Aktion"), names + QStringList{fresh}, fresh)};
    if (!FvAsk(FvTr("Aktionen bearbeiten"), pick)) return;
    // Editing starts from the complete action, so members without a row below, such as Password,
    // keep the value they had here.
    TfvAction a = pick[0].Value == fresh ? TfvAction::Default() : FvLoadAction(pick[0].Value);
    const QString yes = FvTr("Ja");
    const QString no = FvTr("Nein");
    const QStringList yesNo{no, yes};
    // Choices travel as translated text. Filling the rows and reading them back must use the same
    // yes and no strings, otherwise the comparisons below fail in another language.
    auto flag = [&](bool AValue) { return AValue ? yes : no; };
    const QStringList pdfa{no, QStringLiteral("1b"), QStringLiteral("2b"), QStringLiteral("2u"), QStringLiteral("3b"),
                           QStringLiteral("3u")};
    const QStringList formats{QStringLiteral("pdf"),  QStringLiteral("docx"), QStringLiteral("xlsx"),
                              QStringLiteral("pptx"), QStringLiteral("html"), QStringLiteral("txt"),
                              QStringLiteral("png"),  QStringLiteral("jpg"),  QStringLiteral("tif")};
    // The order of these rows is a contract with the indexes 0 to 12 used after the dialog. A row
    // inserted in the middle shifts every later index, so both lists must change together.
    std::vector<TfvField> rows{
        TfvField::Text(FvTr("Name der Aktion"), a.Name),
        TfvField::Choice(FvTr("Verborgenes entfernen"), yesNo, flag(a.Sanitize)),
        TfvField::Text(FvTr("Begriffe schwärzen (mit ; getrennt)"), a.RedactTerms),
        TfvField::Choice(FvTr("E-Mail-Adressen, IBAN und Telefonnummern schwärzen"), yesNo,
                         flag(a.RedactEmail || a.RedactIban || a.RedactPhone)),
        TfvField::Choice(FvTr("Seitenzahlen einfügen"), yesNo, flag(a.PageNumbers)),
        TfvField::Text(FvTr("Wasserzeichen (leer = keins)"), a.Watermark),
        TfvField::Choice(FvTr("Barrierefrei machen"), yesNo, flag(a.Accessible)),
        TfvField::Choice(FvTr("In PDF/A umwandeln"), pdfa, a.PdfA.isEmpty() ? no : a.PdfA),
        TfvField::Choice(FvTr("Dateigröße verringern"), yesNo, flag(a.Optimize)),
        TfvField::Choice(FvTr("E-Rechnung prüfen"), yesNo, flag(a.ValidateInvoice)),
        TfvField::Choice(FvTr("Ausgabeformat"), formats, a.OutputFormat.isEmpty() ? QStringLiteral("pdf") : a.OutputFormat),
        TfvField::Text(FvTr("Zusatz zum Dateinamen"), a.Suffix),
        TfvField::Choice(FvTr("Text erkennen (OCR)"), QStringList{no} + FvOcrLanguages(), a.Ocr.isEmpty() ? no : a.Ocr)};
    if (!FvAsk(FvTr("Aktion bearbeiten"), rows)) return;
    a.Name = rows[0].Value.trimmed();
    a.Sanitize = rows[1].Value == yes;
    a.RedactTerms = rows[2].Value;
    // One row stands for three flags: it shows yes when at least one is set, and its answer is
    // written to all three.
    a.RedactEmail = a.RedactIban = a.RedactPhone = rows[3].Value == yes;
    a.PageNumbers = rows[4].Value == yes;
    a.Watermark = rows[5].Value.trimmed();
    a.Accessible = rows[6].Value == yes;
    // The word for no stands for an empty value in the dialog and is turned back here: "2b" is
    // stored as "2b", no as an empty string. The OCR row works the same way.
    a.PdfA = rows[7].Value == no ? QString() : rows[7].Value;
    a.Optimize = rows[8].Value == yes;
    a.ValidateInvoice = rows[9].Value == yes;
    a.OutputFormat = rows[10].Value;
    a.Suffix = rows[11].Value;
    a.Ocr = rows[12].Value == no ? QString() : rows[12].Value;
    FvSaveAction(a);
    FvInfo(FvTrFmt("Aktion „%s“ gespeichert (%d Schritte).", {a.Name, a.StepCount()}));
    return;
  }
  // The run dialog preselects names.first(), which needs a non-empty list.
  if (names.isEmpty()) {
    FvInfo(FvTr("Es gibt noch keine Aktion. Legen Sie zuerst unter „Aktionen bearbeiten“ eine an."));
    return;
  }
  const QString pickFiles = FvTr("Dateien wählen");
  const QString pickFolder = FvTr("Ordner wählen");
  std::vector<TfvField> fields{TfvField::Choice(FvTr("Aktion"), names, names.first()),
                               TfvField::Choice(FvTr("Eingabe"), {pickFiles, pickFolder}, pickFiles),
                               TfvField::Password(FvTr("Kennwort zum Schützen (optional)"))};
  if (!FvAsk(FvTr("Aktion ausführen"), fields)) return;
  TfvAction action = FvLoadAction(fields[0].Value);
  // The password is set only on this local copy, after loading, and this path does not save the
  // action.
  action.Password = fields[2].Value;
  QStringList inputs;
  if (fields[1].Value == pickFiles) {
    // The same pattern list is used twice in the filter, once in the visible label and once after
    // the bar as the actual patterns.
    const QString patterns =
        QStringLiteral("*.pdf;*.jpg;*.jpeg;*.png;*.tif;*.tiff;*.txt;*.docx;*.xlsx;*.pptx;*.html;*.htm");
    const QString filter = FvTr("PDF, Bilder, Text, Office und HTML") + QStringLiteral(" (") + patterns +
                           QStringLiteral(")|") + patterns;
    QString files;
    if (!FvOpenFile(pickFiles, filter, files, true)) return;
    // Several chosen files arrive as one string separated by line breaks. Empty parts are skipped:
    // "a.pdf", a break, "b.docx" and a final break split into three parts but give two inputs.
    for (const QString& part : files.split(u'\n'))
      if (!part.isEmpty()) inputs.append(part);
  } else {
    QString folder;
    if (!FvSelectFolder(pickFolder, folder)) return;
    // A folder is expanded into its inputs here, so the run below receives one list whichever way
    // was chosen.
    inputs = FvActionInputs({folder});
  }
  QString out;
  if (!FvSelectFolder(FvTr("Ausgabeordner wählen"), out)) return;
  QString report;
  // The action, inputs and output folder are copied into the task, while the report is written
  // through a reference to this function's local. That relies on FvBusy returning only after the
  // work has ended, and the next line reads the report straight away.
  FvBusy(FvTr("Aktion ausführen"), [action, inputs, out, &report] { report = FvRunAction(action, inputs, out); });
  ShowTextPanel(FvTr("Aktion"), report);
}
