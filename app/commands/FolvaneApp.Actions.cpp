/*
 * Turns a TfvAction into document changes and carries it across many files. Recipes come in
 * through FvLoadAction, ReadActionFile and FromJson and go out through ToJson and FvSaveAction;
 * saving, loading and deleting by name meet at the same file because all three use
 * FvActionFileName. FvRunAction loops over the inputs, hands each to FvRunActionOnFile and turns
 * its Exception into a summary line. Each input gets its own TfvDocument, so files share only the
 * constant action and the output folder. The order of the steps is fixed in FvRunActionOnFile; the
 * JSON only switches them on.
 */
#include "app/commands/FolvaneApp.Actions.h"

#include "app/commands/FolvaneApp.Cli.h"
#include "app/commands/FolvaneApp.DocOcr.h"
#include "app/commands/FolvaneApp.DocSecurity.h"
#include "app/commands/FolvaneApp.DocTools.h"
#include "app/commands/FolvaneApp.Export.h"
#include "app/commands/FolvaneApp.InvoiceReports.h"
#include "app/commands/FolvaneApp.PageContent.h"
#include "app/commands/FolvaneApp.PdfA.h"
#include "app/commands/FolvaneApp.PdfUA.h"
#include "app/document/FolvaneApp.Document.h"
#include "app/shell/FolvaneApp.I18n.h"
#include "app/shell/FolvaneApp.Settings.h"
#include "einvoice/xml/ombEInvoice.Validation.h"
#include "pdf/core/Folvane.Progress.h"
#include "pdf/core/Folvane.Security.h"
#include "pdf/pdfa/Folvane.PdfA.Convert.h"
#include "pdf/tools/Folvane.PageMarks.h"
#include "pdf/tools/Folvane.Redact.h"
#include "platform/rtl/FvRtl.Files.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <memory>

namespace {

const QString kCrLf = QStringLiteral("\r\n");

// Serves recipes and input documents alike. An empty file yields an empty array without an error;
// a file that cannot be opened throws, which a run reports as that file's line.
QByteArray ReadAll(const QString& AFileName)
{
  QFile file(AFileName);
  if (!file.open(QIODevice::ReadOnly))
    throw Exception(FvTrFmt("Die Datei „%s“ lässt sich nicht öffnen: %s", {AFileName, file.errorString()}));
  return file.readAll();
}

TfvAction ReadActionFile(const QString& AFileName)
{
  QByteArray data = ReadAll(AFileName);
  // FvSaveAction puts a UTF-8 byte order mark in front of the JSON. It is dropped here so that
  // files with and without one, such as those written by hand, reach the parser alike.
  if (data.startsWith("\xEF\xBB\xBF")) data.remove(0, 3);
  return TfvAction::FromJson(QString::fromUtf8(data));
}

// An empty result from FvConvertToPdf is the signal that nothing was converted; the original bytes
// are then loaded as a PDF. Converted documents are known by their bare file name, PDFs by the
// full path given.
std::unique_ptr<TfvDocument> LoadInput(const QString& AFile, const QByteArray& AData)
{
  auto doc = std::make_unique<TfvDocument>();
  const QByteArray converted = FvConvertToPdf(AFile, AData);
  if (!converted.isEmpty())
    doc->LoadConverted(QFileInfo(AFile).fileName(), converted);
  else
    doc->LoadPdf(AFile, AData, QString());
  return doc;
}

// Refusals that hold for every file, so that a run stops before anything is written.
void CheckAction(const TfvAction& AAction)
{
  // Both refusals concern PDF/A only; a password without a PDF/A variant passes.
  if (AAction.PdfA.isEmpty()) return;
  TpdfAFlavour flavour;
  if (!FvPdfAFlavourOf(AAction.PdfA, flavour))
    throw Exception(FvTrFmt("Unbekannte PDF/A-Variante %s.", {AAction.PdfA}));
  // An archive file must stay readable without a key; the password is never stored, so only
  // the run can see both.
  if (!AAction.Password.isEmpty())
    throw Exception(FvTr("PDF/A-Dateien (z. B. ZUGFeRD) dürfen nicht verschlüsselt werden."));
}

}  // namespace

// Each true condition adds 1. The four redaction fields count as one step together: with Ocr,
// RedactEmail and RedactIban set and the rest at their defaults the result is 2. The default
// format "pdf" adds nothing.
int32_t TfvAction::StepCount() const
{
  int32_t n = 0;
  n += !Ocr.isEmpty();
  n += Sanitize;
  n += !RedactTerms.isEmpty() || RedactEmail || RedactIban || RedactPhone;
  n += PageNumbers;
  n += !Watermark.isEmpty();
  n += Accessible;
  n += !PdfA.isEmpty();
  n += Optimize;
  n += !Password.isEmpty();
  n += ValidateInvoice;
  n += OutputFormat != u"pdf";
  return n;
}

QString TfvAction::ToJson() const
{
  // QJsonObject sorts its keys; the file keeps the field order, so it is written by hand.
  auto str = [](const QString& AValue) {
    // Lets Qt do the escaping by wrapping the value in a one-key object. The five characters {"v":
    // in front and the closing brace are cut off: for the value a the text is 9 bytes long, and
    // mid(5, 3) leaves "a" with its quotes.
    const QByteArray quoted = QJsonDocument(QJsonObject{{QStringLiteral("v"), AValue}}).toJson(QJsonDocument::Compact);
    // {"v":"..."} → "..."
    return QString::fromUtf8(quoted.mid(5, quoted.size() - 6));
  };
  auto flag = [](bool AValue) { return AValue ? QStringLiteral("true") : QStringLiteral("false"); };
  // The keys must match those read in FromJson, so a new field needs a line in both. Password has
  // no row on purpose.
  const QStringList rows{
      QStringLiteral("\"name\": ") + str(Name),
      QStringLiteral("\"ocr\": ") + str(Ocr),
      QStringLiteral("\"sanitize\": ") + flag(Sanitize),
      QStringLiteral("\"redactTerms\": ") + str(RedactTerms),
      QStringLiteral("\"redactEmail\": ") + flag(RedactEmail),
      QStringLiteral("\"redactIban\": ") + flag(RedactIban),
      QStringLiteral("\"redactPhone\": ") + flag(RedactPhone),
      QStringLiteral("\"pageNumbers\": ") + flag(PageNumbers),
      QStringLiteral("\"watermark\": ") + str(Watermark),
      QStringLiteral("\"accessible\": ") + flag(Accessible),
      QStringLiteral("\"pdfa\": ") + str(PdfA),
      QStringLiteral("\"optimize\": ") + flag(Optimize),
      QStringLiteral("\"optimizeDpi\": ") + QString::number(OptimizeDpi),
      QStringLiteral("\"validateInvoice\": ") + flag(ValidateInvoice),
      QStringLiteral("\"outputFormat\": ") + str(OutputFormat),
      QStringLiteral("\"suffix\": ") + str(Suffix),
  };
  return QStringLiteral("{\n  ") + rows.join(QStringLiteral(",\n  ")) + QStringLiteral("\n}\n");
}

TfvAction TfvAction::FromJson(const QString& AText)
{
  // Text that does not parse gives a null document, so the one isObject test refuses both broken
  // JSON and valid JSON of another kind, such as an array.
  const QJsonDocument json = QJsonDocument::fromJson(AText.toUtf8());
  if (!json.isObject()) throw Exception(FvTr("Ungültige Aktionsdatei."));
  const QJsonObject o = json.object();
  // A missing key or a value of the wrong type does not throw: strings become empty and flags
  // false, so "sanitize": 1 reads as false. Unknown keys are ignored. Password stays empty, so a
  // caller that wants encryption must set it after loading.
  TfvAction a = Default();
  a.Name = o.value(u"name").toString();
  a.Ocr = o.value(u"ocr").toString();
  a.Sanitize = o.value(u"sanitize").toBool();
  a.RedactTerms = o.value(u"redactTerms").toString();
  a.RedactEmail = o.value(u"redactEmail").toBool();
  a.RedactIban = o.value(u"redactIban").toBool();
  a.RedactPhone = o.value(u"redactPhone").toBool();
  a.PageNumbers = o.value(u"pageNumbers").toBool();
  a.Watermark = o.value(u"watermark").toString();
  a.Accessible = o.value(u"accessible").toBool();
  a.PdfA = o.value(u"pdfa").toString();
  a.Optimize = o.value(u"optimize").toBool();
  // The fallback of 150 also applies to a number that is not whole: 72.5 gives 150, not 72.
  a.OptimizeDpi = o.value(u"optimizeDpi").toInt(150);
  a.ValidateInvoice = o.value(u"validateInvoice").toBool();
  a.OutputFormat = o.value(u"outputFormat").toString(QStringLiteral("pdf"));
  a.Suffix = o.value(u"suffix").toString();
  return a;
}

// "Q1/Q2" becomes "Q1_Q2". The result is only a file name; the untouched name lives inside the
// JSON, which is where FvActionNames reads it.
QString FvActionFileName(const QString& AName)
{
  QString name = AName;
  for (QChar& ch : name)
    if (QStringView(u"\"*/:<>?\\|").contains(ch)) ch = u'_';
  return name;
}

// Only builds the path. FvSaveAction creates the folder; until then FvActionNames finds no entries
// and returns an empty list.
QString FvActionDir() { return QDir(FvSettings().Directory()).filePath(QStringLiteral("actions")); }

QStringList FvActionNames()
{
  QStringList names;
  const QDir dir(FvActionDir());
  for (const QString& file : dir.entryList({QStringLiteral("*.json")}, QDir::Files)) {
    try {
      names.append(ReadActionFile(dir.filePath(file)).Name);
    } catch (const Exception&) {
      // an unreadable or broken file is no action
    }
  }
  // The folder listing is ordered by file name, while these are the names stored inside the files,
  // so they need their own sort. It compares character codes: "Zip" comes before "archiv".
  std::sort(names.begin(), names.end());
  return names;
}

TfvAction FvLoadAction(const QString& ANameOrPath)
{
  // A stored action wins over a file of the same spelling. For a path such as in/a.json the first
  // lookup asks for in_a.json.json in the actions folder, and only when that is absent is the text
  // tried as a path.
  const QString stored = QDir(FvActionDir()).filePath(FvActionFileName(ANameOrPath) + QStringLiteral(".json"));
  if (QFileInfo(stored).isFile()) return ReadActionFile(stored);
  if (QFileInfo(ANameOrPath).isFile()) return ReadActionFile(ANameOrPath);
  throw Exception(FvTrFmt("Aktion \"%s\" nicht gefunden.", {ANameOrPath}));
}

void FvSaveAction(const TfvAction& AAction)
{
  // Trimming is for this test only; the name is stored with its blanks as given.
  if (AAction.Name.trimmed().isEmpty()) throw Exception(FvTr("Bitte einen Namen für die Aktion angeben."));
  const QString dir = FvActionDir();
  if (!QDir().mkpath(dir)) throw Exception(FvTrFmt("Die Datei „%s“ konnte nicht geschrieben werden.", {dir}));
  FvWriteFileAtomic(QDir(dir).filePath(FvActionFileName(AAction.Name) + QStringLiteral(".json")),
                    QByteArray("\xEF\xBB\xBF") + AAction.ToJson().toUtf8());
}

void FvDeleteAction(const QString& AName)
{
  // The result of the removal is not looked at, so deleting an action that has no file is no
  // error.
  QFile::remove(QDir(FvActionDir()).filePath(FvActionFileName(AName) + QStringLiteral(".json")));
}

QStringList FvActionInputs(const QStringList& APaths)
{
  // Lower case without the dot, because the suffix is lowered before the comparison: "Scan.PDF"
  // matches "pdf".
  static const QStringList kTypes{QStringLiteral("pdf"),  QStringLiteral("jpg"),  QStringLiteral("jpeg"),
                                  QStringLiteral("png"),  QStringLiteral("tif"),  QStringLiteral("tiff"),
                                  QStringLiteral("txt"),  QStringLiteral("docx"), QStringLiteral("xlsx"),
                                  QStringLiteral("pptx"), QStringLiteral("html"), QStringLiteral("htm")};
  // The list is complete before a run starts, so results written into a subfolder of the input are
  // not picked up by the same run. A path given twice is listed twice.
  QStringList files;
  for (const QString& path : APaths) {
    const QFileInfo info(path);
    if (info.isDir()) {
      QDirIterator it(path, QDir::Files, QDirIterator::Subdirectories);
      while (it.hasNext()) {
        const QString file = it.next();
        if (kTypes.contains(QFileInfo(file).suffix().toLower())) files.append(file);
      }
    } else if (info.isFile()) {
      files.append(path);
    }
  }
  return files;
}

// Steps change the document in memory; the target is written only at the end, so an exception in
// an earlier step leaves no output file. Each note ends in "; " and the file name closes the line,
// as in "3 geschwärzt; brief.pdf".
QString FvRunActionOnFile(const TfvAction& AAction, const QString& AFile, const QString& AOutDir)
{
  // Repeated here because this function can also be called without FvRunAction.
  CheckAction(AAction);
  QString result;
  auto note = [&](const QString& AText) { result += AText + QStringLiteral("; "); };
  std::unique_ptr<TfvDocument> doc = LoadInput(AFile, ReadAll(AFile));
  // Recognition runs before redaction, so the search works on the document as recognition left it.
  if (!AAction.Ocr.isEmpty())
    note(FvTrFmt("%d Seiten erkannt", {FvOcrDocument(*doc, AAction.Ocr, true, false)}));
  if (AAction.Sanitize) FvSanitize(*doc);
  const QStringList terms = AAction.RedactTerms.split(u';');
  TpdfRedactPatterns patterns = 0;
  if (AAction.RedactEmail) patterns |= PdfRedactPatternBit(rpEmail);
  if (AAction.RedactIban) patterns |= PdfRedactPatternBit(rpIban);
  if (AAction.RedactPhone) patterns |= PdfRedactPatternBit(rpPhone);
  // Terms of nothing but blanks count as none. With no pattern bit set either, the search is
  // skipped and no note appears.
  if (!AAction.RedactTerms.trimmed().isEmpty() || patterns)
    note(FvTrFmt("%d geschwärzt", {FvSearchRedact(*doc, terms, patterns)}));
  if (AAction.PageNumbers) {
    TpdfHeaderFooter hf = TpdfHeaderFooter::Default();
    // The markers in double angle brackets stay outside FvTr, so a translation changes the words
    // around them but never the markers.
    hf.FooterCenter = FvTr("Seite") + QStringLiteral(" <<Seite>> ") + FvTr("von") + QStringLiteral(" <<Seiten>>");
    FvInChange(*doc, [&] { PdfAddHeaderFooter(*doc->Pdf(), hf, {}); });
  }
  if (!AAction.Watermark.isEmpty()) {
    TpdfWatermark wm = TpdfWatermark::Default();
    wm.Text = AAction.Watermark;
    FvInChange(*doc, [&] { PdfAddWatermark(*doc->Pdf(), wm, {}); });
  }
  if (AAction.Accessible) FvMakePdfUA(*doc, QStringLiteral("de-DE"), QFileInfo(AFile).completeBaseName());
  // Follows the steps that add content, so that footer and watermark are part of what is
  // converted.
  if (!AAction.PdfA.isEmpty()) {
    TpdfAFlavour flavour;
    // The return value can be ignored: CheckAction has already refused unknown variants.
    FvPdfAFlavourOf(AAction.PdfA, flavour);
    FvMakePdfA(*doc, flavour);
  }
  if (AAction.ValidateInvoice) {
    if (!doc->HasInvoice())
      note(FvTr("keine E-Rechnung"));
    else if (doc->Validation() && !doc->Validation()->IsValid())
      note(FvTrFmt("E-Rechnung ungültig (%d Fehler)", {doc->Validation()->ErrorCount()}));
    else
      note(FvTr("E-Rechnung gültig"));
  }
  // Only the last extension is removed: "a.b.docx" with the suffix "_neu" gives "a.b_neu".
  const QString base = QFileInfo(AFile).completeBaseName() + AAction.Suffix;
  if (!QDir().mkpath(AOutDir)) throw Exception(FvTrFmt("Die Datei „%s“ konnte nicht geschrieben werden.", {AOutDir}));
  if (AAction.Optimize) {
    TpdfOptimizeOptions options = TpdfOptimizeOptions::Default();
    options.ImageDpi = AAction.OptimizeDpi;
    TpdfOptimizeReport report;
    const QByteArray optimised = FvOptimize(*doc, options, report);
    // The optimised bytes are loaded into a fresh document that replaces the old one. Encryption
    // has to come after this swap to act on the document that is written.
    auto next = std::make_unique<TfvDocument>();
    next->LoadConverted(QFileInfo(AFile).fileName(), optimised);
    doc = std::move(next);
  }
  if (!AAction.Password.isEmpty())
    FvEncrypt(*doc, AAction.Password, AAction.Password, TpdfPermissions{ppPrint, ppCopy, ppExtract, ppPrintHigh});
  const QString format = AAction.OutputFormat.toLower();
  const bool pdf = format.isEmpty() || format == u"pdf";
  const QString target = QDir(AOutDir).filePath(base + u'.' + (pdf ? QStringLiteral("pdf") : format));
  // An output folder equal to the input's would replace the original (say by its redacted copy).
  if (QFileInfo(target).canonicalFilePath() == QFileInfo(AFile).canonicalFilePath())
    throw Exception(FvTrFmt("„%s“ würde die Eingabedatei überschreiben.", {QFileInfo(target).fileName()}));
  if (pdf)
    FvWriteFileAtomic(target, doc->Pdf()->SaveToBytes());
  else
    FvExportDocument(*doc, format, target, 150, {});
  return result + QFileInfo(target).fileName();
}

QString FvRunAction(const TfvAction& AAction, const QStringList& AFiles, const QString& AOutDir,
                    const TfvActionProgress& AProgress)
{
  // Called before the loop so that a bad recipe throws once; inside the loop the same refusal
  // would become an error line for every file.
  CheckAction(AAction);
  QStringList lines;
  int done = 0;
  int errors = 0;
  const int32_t count = int32_t(AFiles.size());
  for (int32_t i = 0; i < count; ++i) {
    const QString& file = AFiles[i];
    PdfProgress(i, count);
    if (AProgress) {
      // Set anew for each file. Cancelling takes effect before the file just announced, which is
      // then not processed.
      bool cancel = false;
      AProgress(file, i, count, cancel);
      if (cancel) {
        lines.append(FvTr("Abgebrochen."));
        break;
      }
    }
    const QString name = QFileInfo(file).fileName();
    try {
      lines.append(name + QStringLiteral(": ") + FvRunActionOnFile(AAction, file, AOutDir));
      ++done;
    } catch (const Exception& e) {
      lines.append(name + QStringLiteral(": ") + FvTr("FEHLER") + QStringLiteral(" – ") + e.Message());
      ++errors;
    }
  }
  // Files left over after a cancel count in neither number. Five files, one failure and a cancel
  // before the third give 1 processed and 1 error, followed by three lines.
  QString text = FvTrFmt("Aktion „%s“: %d Dateien verarbeitet, %d Fehler.", {AAction.Name, done, errors}) + kCrLf + kCrLf;
  for (const QString& l : lines) text += l + kCrLf;
  return text;
}

int FvCliAction()
{
  // FvCliArg(0) is the switch itself and words starting with "--" are skipped, so 1 to 3 are
  // action, input and output folder wherever options stand.
  if (FvCliArg(1).isEmpty() || FvCliArg(2).isEmpty() || FvCliArg(3).isEmpty())
    throw Exception(QStringLiteral("Aufruf: --aktion <aktion|datei.json> <datei|ordner> <ausgabeordner>"));
  const TfvAction action = FvLoadAction(FvCliArg(1));
  const QString summary = FvRunAction(action, FvActionInputs({FvCliArg(2)}), FvCliArg(3));
  // The summary ends in a line break and FvCliOut adds its own, hence the trim.
  FvCliOut(FvTrimEnd(summary));
  return summary.contains(FvTr("FEHLER")) ? 1 : 0;
}
