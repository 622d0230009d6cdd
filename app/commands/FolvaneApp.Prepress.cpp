/*
 * Runs the prepress engine on an open document and turns its findings and notes into report text.
 * The functions that alter the document work on the live PDF inside FvInChange, while FvPreflight
 * saves and reloads the document and reads that copy. FvMakePdfX ends with FvPreflight, so its
 * report describes the converted state. The command line functions open a file and go through
 * these same functions; FvPdfXBytes reads the claim from the document itself, so it belongs after
 * the conversion.
 */
#include "app/commands/FolvaneApp.Prepress.h"

#include "app/commands/FolvaneApp.Cli.h"
#include "app/document/FolvaneApp.Document.h"
#include "app/shell/FolvaneApp.I18n.h"
#include "pdf/prepress/Folvane.CmykConvert.h"
#include "pdf/prepress/Folvane.MakePdfX.h"
#include "pdf/prepress/Folvane.Preflight.h"
#include "pdf/render/Folvane.Render.Skia.h"
#include "pdf/text/Folvane.Icc.h"
#include "platform/rtl/FvRtl.Files.h"

#include <QFileInfo>

#include <memory>

namespace {

const QString kCrLf = QStringLiteral("\r\n");

}  // namespace

QStringList FvXVersionChoices()
{
  QStringList list;
  for (TpdfXVersion v : {pxX1a, pxX3, pxX4, pxX6, pxVT1, pxE1}) list.append(PdfXVersionName(v));
  // The German text holds none of the marks FvXVersionOf looks for, so choosing it comes back as
  // pxNone, the general check.
  list.append(FvTr("Allgemeine Druckprüfung"));
  return list;
}

TpdfXVersion FvXVersionOf(const QString& AText)
{
  static const std::pair<const char*, TpdfXVersion> kParts[] = {
      {"X-1a", pxX1a}, {"X-3", pxX3}, {"X-4", pxX4}, {"X-6", pxX6}, {"VT-1", pxVT1}, {"E-1", pxE1}};
  for (const auto& [part, version] : kParts)
    if (AText.contains(QLatin1String(part))) return version;
  return pxNone;
}

QString FvPreflight(TfvDocument& ADoc, TpdfXVersion AVersion, double AMaxInk, double AMinImageDpi)
{
  // Saving first brings unsaved edits into the check; the password goes along in case the saved
  // bytes are encrypted.
  std::unique_ptr<TpdfDocument> copy = TpdfDocument::LoadFromBytes(ADoc.SaveToBytes(), ADoc.Password());
  TpdfPreflightOptions options = TpdfPreflightOptions::Create(AVersion);
  options.MaxInk = AMaxInk;
  options.MinImageDpi = AMinImageDpi;
  const TpdfPlateRaster raster = PdfSkiaPlateRaster(*copy);
  const std::vector<TpdfPreflightIssue> issues = PdfPreflight(*copy, options, raster);
  int errors = 0, warnings = 0;
  for (const TpdfPreflightIssue& i : issues) {
    // Hints enter neither count, so a headline with 0 errors and 0 warnings can still be followed
    // by lines.
    if (i.Severity == psError) ++errors;
    if (i.Severity == psWarning) ++warnings;
  }
  QString report = (AVersion == pxNone ? FvTr("Allgemeine Druckprüfung") : PdfXVersionName(AVersion)) +
                   QStringLiteral(": ") + FvTrFmt("%d Fehler, %d Warnungen.", {errors, warnings});
  for (const TpdfPreflightIssue& i : issues) {
    // FvCliPreflight recognises errors by this word followed by " [", so a change to either must
    // be made there too.
    QString line = i.Severity == psError     ? FvTr("FEHLER")
                   : i.Severity == psWarning ? FvTr("Warnung")
                                             : FvTr("Hinweis");
    line += QStringLiteral(" [") + i.Code + QStringLiteral("] ");
    // Page counts from 0, so 2 prints as page 3; a negative value leaves the page out.
    if (i.Page >= 0) line += FvTrFmt("Seite %d", {i.Page + 1}) + QStringLiteral(": ");
    line += i.Text;
    if (i.Count > 1) line += QStringLiteral(" (%1×)").arg(i.Count);
    if (i.Fixable) line += QStringLiteral(" – ") + FvTr("behebbar");
    report += kCrLf + line;
  }
  return report;
}

QString FvMakePdfX(TfvDocument& ADoc, TpdfXVersion AVersion, const QByteArray& AProfile, double ABleedMm,
                   bool ASpotsToProcess)
{
  TpdfMakeXOptions options = TpdfMakeXOptions::Create(AVersion);
  options.OutputProfile = AProfile;
  if (!AProfile.isEmpty()) {
    QString description;
    // Becomes true only once the description has been read, so a null profile and an Exception
    // from either call end in the same message.
    bool readable = false;
    try {
      std::unique_ptr<TpdfIccProfile> icc = TpdfIccProfile::Load(AProfile);
      if (icc) {
        description = icc->Description();
        readable = true;
      }
    } catch (const Exception&) {
      readable = false;
    }
    if (!readable) throw Exception(FvTr("Das ICC-Profil ist nicht lesbar."));
    options.OutputCondition = description.isEmpty() ? QStringLiteral("ICC") : description;
  }
  options.BleedMm = ABleedMm;
  options.SpotsToProcess = ASpotsToProcess;
  options.Title = QFileInfo(ADoc.FileName()).completeBaseName();
  QStringList notes;
  FvInChange(ADoc, [&] {
    // The raster reads the live document, which the conversion edits, and takes the output profile
    // along.
    const TpdfPlateRaster raster = PdfSkiaPlateRaster(FvPdfOf(ADoc), AProfile);
    notes = PdfMakePdfX(FvPdfOf(ADoc), options, raster);
  });
  QString report;
  if (!notes.isEmpty()) report = notes.join(kCrLf) + kCrLf + kCrLf;
  return report + FvPreflight(ADoc, AVersion, 0, 0);
}

QString FvConvertCmyk(TfvDocument& ADoc, bool ASpots, const QByteArray& AProfile)
{
  QStringList notes;
  FvInChange(ADoc, [&] { notes = PdfConvertCmyk(FvPdfOf(ADoc), ASpots, AProfile); });
  return notes.join(kCrLf);
}

void FvSetPrintBoxes(TfvDocument& ADoc, double ABleedMm)
{
  FvInChange(ADoc, [&] { PdfSetPrintBoxes(FvPdfOf(ADoc), ABleedMm); });
}

void FvAddPrinterMarks(TfvDocument& ADoc, const TpdfPrinterMarks& AMarks)
{
  FvInChange(ADoc, [&] { PdfAddPrinterMarks(FvPdfOf(ADoc), AMarks); });
}

QByteArray FvPdfXBytes(TfvDocument& ADoc)
{
  TpdfDocument& pdf = FvPdfOf(ADoc);
  return pdf.SaveToBytes(PdfXSaveOptions(PdfDetectXVersion(pdf)));
}

TpdfXVersion FvCliXVersion(const QString& AWord, TpdfXVersion ADefault)
{
  const QString w = AWord.toLower();
  if (w == u"x1a") return pxX1a;
  if (w == u"x3") return pxX3;
  if (w == u"x4") return pxX4;
  if (w == u"x6") return pxX6;
  if (w == u"vt1" || w == u"vt") return pxVT1;
  if (w == u"e1" || w == u"e") return pxE1;
  // An explicit word for the general check; an empty or unknown word falls through to ADefault
  // instead.
  if (w == u"druck") return pxNone;
  return ADefault;
}

int FvCliPreflight()
{
  if (FvCliArg(1).isEmpty()) throw Exception(QStringLiteral("Aufruf: --preflight <datei.pdf> [version]"));
  const std::unique_ptr<TfvDocument> doc = FvCliOpen(FvCliArg(1));
  const QString report = FvPreflight(*doc, FvCliXVersion(FvCliArg(2), pxX4), 300, 150);
  FvCliOut(report);
  // The bracket keeps the headline, which also names errors, from matching. Warnings alone give
  // exit code 0.
  return report.contains(FvTr("FEHLER") + QStringLiteral(" [")) ? 1 : 0;
}

int FvCliPdfX()
{
  const QString input = FvCliArg(1), output = FvCliArg(2);
  if (input.isEmpty() || output.isEmpty())
    throw Exception(QStringLiteral("Aufruf: --pdfx <ein.pdf> <aus.pdf> [version] [profil.icc]"));
  const std::unique_ptr<TfvDocument> doc = FvCliOpen(input);
  // The profile is the fourth argument, so a version word must precede it.
  const QByteArray profile = FvCliArg(4).isEmpty() ? QByteArray() : FvReadWholeFile(FvCliArg(4));
  const QString report = FvMakePdfX(*doc, FvCliXVersion(FvCliArg(3), pxX4), profile, 3, false);
  // Written whatever the closing preflight found; its findings show only in the printed report.
  FvWriteFileAtomic(output, FvPdfXBytes(*doc));
  FvCliOut(QStringLiteral("geschrieben: ") + output);
  FvCliOut(report);
  return 0;
}
