// The window's print-production, layer and form-field commands (groups "prepress", "layers",
// "form"): dialogs on the UI thread, long engine work under the busy service, results in an
// information box or a text panel.
#include "app/window/FolvaneApp.Main.h"

#include "app/commands/FolvaneApp.FormFields.h"
#include "app/commands/FolvaneApp.Prepress.h"
#include "app/commands/FolvaneApp.TextToPaths.h"
#include "app/document/FolvaneApp.PanelSources.h"
#include "app/shell/FolvaneApp.Busy.h"
#include "app/shell/FolvaneApp.DialogScript.h"
#include "app/shell/FolvaneApp.I18n.h"
#include "app/window/FolvaneApp.Dialogs.h"
#include "controls/dock/widgets/ombDockManager.Manager.h"
#include "controls/dock/widgets/ombDockManager.Panel.h"
#include "pdf/core/Folvane.Document.h"
#include "pdf/forms/Folvane.FormData.h"
#include "pdf/navigate/Folvane.Layers.h"
#include "platform/rtl/FvRtl.Files.h"

#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>

namespace {

const QString kCrLf = QStringLiteral("\r\n");

QStringList YesNo() { return {FvTr("Nein"), FvTr("Ja")}; }
// Compares with the translated word, so the value must come from a list made by YesNo in the same
// language.
bool IsYes(const QString& AValue) { return AValue == FvTr("Ja"); }

// A typed number: decimal comma accepted, AFallback for anything else.
double ReadNumber(const QString& AText, double AFallback)
{
  // "2,5" is read as 2.5. Every comma is replaced, so "1.000,5" becomes "1.000.5", which is no
  // number and gives AFallback. The range is not checked; negative values pass through.
  QString t = AText;
  t.replace(u',', u'.');
  bool ok = false;
  const double v = t.toDouble(&ok);
  return ok ? v : AFallback;
}

}  // namespace

// --- Registration ----------------------------------------------------------------------------

void TfvMainForm::RegisterPrepressGroups()
{
  RegisterCommandGroup(QStringLiteral("prepress"), [this](const QString& A, const QString&) { CmdPrepress(A); });
  RegisterCommandGroup(QStringLiteral("layers"), [this](const QString& A, const QString&) { CmdLayers(A); });
  RegisterCommandGroup(QStringLiteral("form"), [this](const QString& A, const QString&) { CmdFormFields(A); });
  // The whole-document commands of the "doc" group; every other action goes on to the handler
  // registered before.
  const auto previous = FGroups.value(QStringLiteral("doc"));
  // The earlier handler is held by copy, as registering under the same name takes its place. It
  // must therefore be registered before this method runs; otherwise previous is empty and the
  // other "doc" actions do nothing.
  RegisterCommandGroup(QStringLiteral("doc"), [this, previous](const QString& A, const QString& B) {
    if (A == u"optimize") {
      OptimizeDocument(RequireDocument());
    } else if (A == u"certencrypt") {
      EncryptWithCertificate(RequireDocument());
    } else if (A == u"compare") {
      CompareDocument(RequireDocument());
    } else if (A == u"export") {
      ExportDocument(RequireDocument());
    } else if (previous) {
      previous(A, B);
    }
  });
}


// --- "prepress" ------------------------------------------------------------------------------

void TfvMainForm::CmdPrepress(const QString& AAction)
{
  TfvDocument& doc = RequireDocument();
  const QStringList yesNo = YesNo();
  // The order counts: pickProfile recognises the file choice by index 1, and the dialogs preselect
  // index 0.
  const QStringList conditions{FvTr("Eigenes CMYK-Profil (Folvane)"), FvTr("ICC-Profil aus Datei …")};
  TfvDocument* d = &doc;
  QString report;
  QByteArray profile;
  // The second output condition asks for the profile file; false when that was cancelled.
  const auto pickProfile = [&](const QString& AChoice) {
    // Cleared first, so the built-in condition reaches the engine as an empty profile.
    profile.clear();
    if (AChoice != conditions[1]) return true;
    QString file;
    if (!FvOpenFile(FvTr("ICC-Profil wählen"), FvTr("ICC-Profile") + QStringLiteral(" (*.icc;*.icm)|*.icc;*.icm"),
                    file, false))
      return false;
    profile = FvReadWholeFile(file.trimmed());
    return true;
  };

  if (AAction == u"preflight") {
    const QStringList versions = FvXVersionChoices();
    // The answers are read back by position, so the order of the fields must match the indices
    // below. The same holds for the other dialogs of this method.
    std::vector<TfvField> f{TfvField::Choice(FvTr("Prüfprofil"), versions, versions.first()),
                            TfvField::Text(FvTr("Höchster Gesamtfarbauftrag (%)"), QStringLiteral("300")),
                            TfvField::Text(FvTr("Mindestauflösung für Bilder (dpi)"), QStringLiteral("150"))};
    if (!FvAsk(FvTr("Preflight"), f)) return;
    const TpdfXVersion version = FvXVersionOf(f[0].Value);
    // Unreadable input falls back to the same values the dialog proposes, 300 and 150.
    const double ink = ReadNumber(f[1].Value, 300);
    const double dpi = ReadNumber(f[2].Value, 150);
    // The lambda refers to local variables and fills report, so the work has to be finished when
    // FvBusy returns; the next line already shows the result.
    FvBusy(FvTr("Preflight"), [&] { report = FvPreflight(*d, version, ink, dpi); }, false, {}, d);
    ShowTextPanel(FvTr("Preflight"), report);
  } else if (AAction == u"pdfx") {
    // Creation offers just the first six entries of the version list, while the check above offers
    // them all. A new entry placed among the first six would therefore appear here and push
    // another one out.
    const QStringList norms = FvXVersionChoices().mid(0, 6);
    std::vector<TfvField> f{TfvField::Choice(FvTr("Norm"), norms, QStringLiteral("PDF/X-4")),
                            TfvField::Choice(FvTr("Ausgabebedingung"), conditions, conditions[0]),
                            TfvField::Text(FvTr("Anschnitt (mm)"), QStringLiteral("3")),
                            TfvField::Choice(FvTr("Sonderfarben in Prozessfarben umwandeln"), yesNo, yesNo[0])};
    // The profile is asked for after the dialog was confirmed, since || stops at a cancelled
    // FvAsk. Cancelling either one ends the command before any conversion starts.
    if (!FvAsk(FvTr("PDF/X erzeugen"), f) || !pickProfile(f[1].Value)) return;
    const TpdfXVersion version = FvXVersionOf(f[0].Value);
    // The dialog proposes 3 mm, but text that is no number counts as 0, meaning no bleed.
    const double bleed = ReadNumber(f[2].Value, 0);
    const bool spots = IsYes(f[3].Value);
    // The work has to go to ATarget, the document RunConversion hands in, rather than to doc. The
    // result is returned as d.
    d = RunConversion(FvTr("PDF/X erzeugen"), QStringLiteral("pdfx"), d, [&](TfvDocument* ATarget) {
      report = FvMakePdfX(*ATarget, version, profile, bleed, spots);
    });
    ShowTextPanel(FvTr("PDF/X"), report);
  } else if (AAction == u"cmyk") {
    std::vector<TfvField> f{TfvField::Choice(FvTr("Ausgabebedingung"), conditions, conditions[0]),
                            TfvField::Choice(FvTr("Sonderfarben in Prozessfarben umwandeln"), yesNo, yesNo[0])};
    if (!FvAsk(FvTr("In CMYK umwandeln"), f) || !pickProfile(f[0].Value)) return;
    const bool spots = IsYes(f[1].Value);
    d = RunConversion(FvTr("In CMYK umwandeln"), QStringLiteral("cmyk"), d,
                      [&](TfvDocument* ATarget) { report = FvConvertCmyk(*ATarget, spots, profile); });
    // An empty report stands for a complete conversion; otherwise its text is appended to the
    // message.
    if (!report.isEmpty())
      FvInfo(FvTr("Farben umgewandelt.") + kCrLf + report);
    else
      FvInfo(FvTr("Alle Farben sind jetzt CMYK, Graustufen oder Sonderfarben."));
  } else if (AAction == u"textpaths") {
    const QString question =
        FvTr("Alle Schriften in Pfade umwandeln?") + kCrLf + kCrLf +
        FvTr("Der Text wird durch die Umrisse seiner Zeichen ersetzt. Das Aussehen bleibt gleich, das Dokument "
             "braucht danach keine Schriften mehr.") +
        kCrLf + kCrLf +
        FvTr("Danach ist der Text nicht mehr durchsuchbar und nicht mehr kopierbar. Behalten Sie das Original und "
             "speichern Sie das Ergebnis mit „Speichern unter“.");
    // The question comes before RunConversion, so a refusal leaves the document as it was.
    if (!FvConfirm(question)) return;
    d = RunConversion(FvTr("Schriften in Pfade umwandeln"), QStringLiteral("paths"), d,
                      [&](TfvDocument* ATarget) { report = FvConvertTextToPaths(*ATarget, {}); });
    FvInfo(report);
  } else if (AAction == u"boxes") {
    std::vector<TfvField> f{TfvField::Text(FvTr("Anschnitt (mm)"), QStringLiteral("3"))};
    if (!FvAsk(FvTr("Endformat und Anschnitt"), f)) return;
    FvSetPrintBoxes(doc, ReadNumber(f[0].Value, 0));
    FvInfo(FvTr("Endformat (TrimBox) und Anschnitt (BleedBox) gesetzt."));
  } else if (AAction == u"marks") {
    std::vector<TfvField> f{TfvField::Text(FvTr("Anschnitt (mm)"), QStringLiteral("3")),
                            TfvField::Choice(FvTr("Schnittmarken"), yesNo, yesNo[1]),
                            TfvField::Choice(FvTr("Anschnittmarken"), yesNo, yesNo[0]),
                            TfvField::Choice(FvTr("Passermarken"), yesNo, yesNo[1]),
                            TfvField::Choice(FvTr("Farbkontrollstreifen"), yesNo, yesNo[1]),
                            TfvField::Choice(FvTr("Seiteninformation"), yesNo, yesNo[1])};
    if (!FvAsk(FvTr("Druckmarken hinzufügen"), f)) return;
    // Starts from the defaults so that settings the dialog does not ask for keep a defined value.
    TpdfPrinterMarks marks = TpdfPrinterMarks::Default();
    marks.BleedMm = ReadNumber(f[0].Value, 3);
    marks.CropMarks = IsYes(f[1].Value);
    marks.BleedMarks = IsYes(f[2].Value);
    marks.RegistrationMarks = IsYes(f[3].Value);
    marks.ColorBars = IsYes(f[4].Value);
    marks.PageInfo = IsYes(f[5].Value);
    // Just the file name without its folder; empty as long as the document has no file name.
    marks.Info = QFileInfo(doc.FileName()).fileName();
    FvAddPrinterMarks(doc, marks);
  }
}

// --- "layers" --------------------------------------------------------------------------------

void TfvMainForm::CmdLayers(const QString& AAction)
{
  TfvDocument& doc = RequireDocument();
  // Unknown actions leave here, before the layers are read and the panels refreshed.
  if (AAction != u"showall" && AAction != u"default") return;
  std::vector<TpdfLayer> layers;
  // Without an open PDF the list stays empty and both loops below do nothing.
  if (doc.Pdf()) layers = PdfReadLayers(*doc.Pdf());
  std::shared_ptr<IfvLayerSource> source = FvPanelSources().Layers;
  // Without an installed source a default one answers for the visibility, so the code below needs
  // no null test.
  if (!source) source = std::make_shared<TfvDefaultLayerSource>();
  // Labels and entries with a negative number are no switchable layers, so both actions pass over
  // them.
  const auto isGroup = [](const TpdfLayer& L) { return !L.IsLabel && L.Num >= 0; };
  if (AAction == u"showall") {
    // All states are read before the first one is switched, so a switch cannot influence which
    // layers count as hidden.
    std::vector<int32_t> hidden;
    for (const TpdfLayer& l : layers)
      if (isGroup(l) && !source->LayerVisible(doc, l.Num)) hidden.push_back(l.Num);
    // Only the view changes; the file keeps its defaults until "layers.default".
    for (int32_t num : hidden) source->SetLayerVisible(doc, num, true);
  } else {
    // The opposite direction to "showall": the visibility now seen in the view, on or off, is
    // written to the file for each layer. One FvInChange encloses the whole loop, so the layers
    // are saved as a single change.
    FvInChange(doc, [&] {
      for (const TpdfLayer& l : layers)
        if (isGroup(l)) PdfSaveLayerVisibility(FvPdfOf(doc), l.Num, source->LayerVisible(doc, l.Num));
    });
  }
  RefreshPanels(true);
}

// --- "form" ----------------------------------------------------------------------------------

void TfvMainForm::CmdFormFields(const QString& AAction)
{
  TfvDocument& doc = RequireDocument();
  // The field choice of "delete" and "edit"; false when there is none or it was cancelled.
  const auto pickField = [&](const QString& ATitle, QString& AName) {
    // A document without fields gets a message instead of an empty choice; the caller just returns
    // on false.
    const QStringList names = FvFormFieldNames(doc);
    if (names.isEmpty()) {
      FvInfo(FvTr("Das Dokument enthält keine Formularfelder."));
      return false;
    }
    std::vector<TfvField> f{TfvField::Choice(FvTr("Feld"), names, names.first())};
    if (!FvAsk(ATitle, f)) return false;
    AName = f[0].Value;
    return true;
  };

  if (AAction == u"detect") {
    const int32_t count = FvDetectFormFields(doc);
    FvInfo(FvTrFmt("%d Formularfelder erkannt und angelegt.", {count}));
  } else if (AAction == u"delete") {
    QString name;
    if (!pickField(FvTr("Feld löschen"), name)) return;
    FvDeleteFormField(doc, name);
  } else if (AAction == u"edit") {
    QString name;
    if (!pickField(FvTr("Feld bearbeiten"), name)) return;
    // Type, page and rectangle are placeholders. The type is replaced by that of the existing
    // field; page and rectangle go to FvUpdateFormField as set here.
    TpdfNewField field = TpdfNewField::Create(TpdfFieldType(0), name, 0, TpdfRect());
    int32_t flags = 0;
    TpdfDocument& pdf = FvPdfOf(doc);
    for (const TpdfField& existing : PdfReadFields(pdf)) {
      // The full name is the key, and the first field that carries it is used.
      if (existing.FullName != name) continue;
      field.FieldType = existing.FieldType;
      if (existing.Dict) {
        // The entries may be indirect references, hence Resolve. If TU is missing or no string, or
        // Ff is missing or no number, the cast gives null and the empty tooltip or flags 0 remain.
        if (const TpdfString* tu = PdfAs<TpdfString>(pdf.Resolve(existing.Dict->Get("TU")))) field.Tooltip = tu->AsText();
        if (const TpdfNumber* ff = PdfAs<TpdfNumber>(pdf.Resolve(existing.Dict->Get("Ff"))))
          flags = int32_t(ff->Value());
      }
      break;
    }
    const QStringList yesNo = YesNo();
    std::vector<TfvField> f{TfvField::Text(FvTr("Feldname"), name), TfvField::Text(FvTr("QuickInfo"), field.Tooltip),
                            TfvField::Choice(FvTr("Pflichtfeld"), yesNo, yesNo[(flags & 2) ? 1 : 0]),
                            TfvField::Choice(FvTr("Schreibgeschützt"), yesNo, yesNo[(flags & 1) ? 1 : 0])};
    if (!FvAsk(FvTr("Feld bearbeiten"), f)) return;
    field.Name = f[0].Value.trimmed();
    field.Tooltip = f[1].Value;
    field.Required = IsYes(f[2].Value);
    field.ReadOnly = IsYes(f[3].Value);
    // The old name still identifies the field in the document; the possibly changed one travels in
    // field.Name.
    FvUpdateFormField(doc, name, field);
  } else if (AAction == u"taborder") {
    const QStringList orders{FvTr("Zeilen"), FvTr("Spalten"), FvTr("Dokumentstruktur")};
    std::vector<TfvField> f{TfvField::Choice(FvTr("Reihenfolge"), orders, orders[0])};
    if (!FvAsk(FvTr("Tab-Reihenfolge"), f)) return;
    // The position in the list is cast straight to TpdfTabOrder, so the entries must stay in the
    // order of that enum. An answer not found gives -1 and is raised to 0, the first entry.
    const qsizetype index = std::max<qsizetype>(0, orders.indexOf(f[0].Value));
    FvSetFormTabOrder(doc, TpdfTabOrder(index));
  } else if (AAction == u"export") {
    const QString filter = FvTr("XFDF-Dateien") + QStringLiteral(" (*.xfdf)|*.xfdf|") + FvTr("FDF-Dateien") +
                           QStringLiteral(" (*.fdf)|*.fdf");
    // An unsaved document has no file name, so its title supplies the proposal. "form.v2.pdf"
    // leads to "form.v2.xfdf".
    const QString own = QFileInfo(doc.FileName().isEmpty() ? doc.Title() : doc.FileName()).fileName();
    const QString proposal = QFileInfo(own).completeBaseName() + QStringLiteral(".xfdf");
    QString target;
    if (!FvSaveFile(FvTr("Formulardaten exportieren"), filter, proposal, target)) return;
    // The extension of the chosen name decides, not the filter picked in the dialog. "data.FDF" is
    // written as FDF; any other extension, or none, gives XFDF.
    const TpdfFormDataFormat format = QFileInfo(target).suffix().toLower() == u"fdf" ? fdFdf : fdXfdf;
    FvWriteFileAtomic(target, FvExportFormData(doc, format, QFileInfo(doc.FileName()).fileName()));
  } else if (AAction == u"import") {
    QString file;
    if (!FvOpenFile(FvTr("Formulardaten importieren"),
                    FvTr("Formulardaten") + QStringLiteral(" (*.xfdf;*.fdf)|*.xfdf;*.fdf"), file, false))
      return;
    const QByteArray data = FvReadWholeFile(file.trimmed());
    const int32_t count = FvImportFormData(doc, data);
    FvInfo(FvTrFmt("%d Felder übernommen.", {count}));
  }
}
