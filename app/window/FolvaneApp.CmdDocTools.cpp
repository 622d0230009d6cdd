// The window's whole-document commands that make a new file or a new view: a smaller copy,
// encryption for certificate holders (and opening such files with a digital ID), the
// comparison with an older version, and the export to office, web, text and image formats.
#include "app/window/FolvaneApp.Main.h"

#include "app/commands/FolvaneApp.DocSecurity.h"
#include "app/commands/FolvaneApp.PageOps.h"
#include "app/commands/FolvaneApp.DocTools.h"
#include "app/commands/FolvaneApp.Export.h"
#include "app/document/FolvaneApp.Certs.h"
#include "app/shell/FolvaneApp.Busy.h"
#include "app/shell/FolvaneApp.DialogScript.h"
#include "app/shell/FolvaneApp.I18n.h"
#include "app/shell/FolvaneApp.Settings.h"
#include "app/window/FolvaneApp.Dialogs.h"
#include "pdf/core/Folvane.Document.h"
#include "pdf/crypto/Folvane.CryptoPkcs12.h"
#include "pdf/crypto/Folvane.CryptoPubSec.h"
#include "pdf/crypto/Folvane.CryptoX509.h"
#include "pdf/pdfa/Folvane.Metadata.h"
#include "platform/rtl/FvRtl.Files.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace {

const QString kCrLf = QStringLiteral("\r\n");

QString IdFilter() { return FvTr("Digitale IDs") + QStringLiteral(" (*.pfx;*.p12)|*.pfx;*.p12"); }

bool IsRsa(const TpdfCertificate& ACert) { return ACert.PublicKey().KeyType == pkRsa; }

// The rights of a certificate recipient by the dialog's choice; unknown texts grant nothing.
TpdfPermissions RecipientRights(const QString& AChoice)
{
  if (AChoice == FvTr("Alle Rechte")) return TpdfPermissions::All();
  if (AChoice == FvTr("Lesen und drucken")) return TpdfPermissions{ppPrint, ppCopy, ppExtract, ppPrintHigh};
  return TpdfPermissions();
}



}  // namespace

// --- Optimise --------------------------------------------------------------------------------

void TfvMainForm::OptimizeDocument(TfvDocument& ADoc)
{
  const QStringList yesNo{FvTr("Nein"), FvTr("Ja")};
  const QStringList qualities{FvTr("Niedrig (kleinste Datei)"), FvTr("Mittel"), FvTr("Hoch")};
  std::vector<TfvField> f{
      TfvField::Choice(FvTr("Bilder höchstens (dpi)"),
                       {QStringLiteral("72"), QStringLiteral("96"), QStringLiteral("150"), QStringLiteral("200"),
                        QStringLiteral("300"), FvTr("Nicht verkleinern")},
                       QStringLiteral("150")),
      TfvField::Choice(FvTr("Bildqualität"), qualities, qualities[1]),
      TfvField::Choice(FvTr("Metadaten und Programmangaben entfernen"), yesNo, yesNo[0]),
      TfvField::Choice(FvTr("Für schnelle Webansicht optimieren (linearisieren)"), yesNo, yesNo[0])};
  if (!FvAsk(FvTr("Dateigröße verringern"), f)) return;
  TpdfOptimizeOptions options = TpdfOptimizeOptions::Default();
  bool ok = false;
  options.ImageDpi = f[0].Value.toInt(&ok);
  if (!ok) options.ImageDpi = 0;
  options.JpegQuality = f[1].Value == qualities[0] ? 50 : f[1].Value == qualities[2] ? 90 : 75;
  options.RemoveMetadata = f[2].Value == yesNo[1];
  const bool linearize = f[3].Value == yesNo[1];
  TpdfOptimizeReport report;
  QByteArray bytes;
  FvBusy(
      FvTr("Dateigröße verringern"),
      [&] {
        bytes = FvOptimize(ADoc, options, report);
        if (linearize) bytes = FvLinearizeBytes(bytes, ADoc.Password());
      },
      false, {}, &ADoc);
  const QString proposal =
      QFileInfo(ADoc.Title()).completeBaseName() + u'_' + FvTr("optimiert") + QStringLiteral(".pdf");
  QString target;
  if (!FvSaveFile(FvTr("Optimiertes Dokument speichern"), FvFilterPdf(), proposal, target)) return;
  FvWriteFileAtomic(target, bytes);
  const int64_t before = std::max<int64_t>(1, report.BytesBefore / 1024);
  const int64_t after = std::max<int64_t>(1, int64_t(bytes.size()) / 1024);
  FvInfo(FvTrFmt("Gespeichert: %s", {target}) + kCrLf +
         FvTrFmt("Größe: %d KB → %d KB", {before, after}) + kCrLf +
         FvTrFmt("Bilder verkleinert: %d, neu komprimiert: %d, doppelte Objekte: %d",
                 {report.ImagesDownsampled, report.ImagesRecompressed, report.Duplicates}));
}

// --- Certificate encryption ------------------------------------------------------------------

void TfvMainForm::EncryptWithCertificate(TfvDocument& ADoc)
{
  std::vector<TfvStoreId> ids = FvStoreIds();
  TpdfPkcs12 fileId;
  std::vector<std::unique_ptr<TpdfCertificate>> recipients;
  // Everything made here goes on every way out.
  struct TCleanup {
    std::vector<TfvStoreId>& Ids;
    TpdfPkcs12& FileId;
    ~TCleanup()
    {
      FileId.FreeCertificates();
      FvFreeStoreIds(Ids);
    }
  } cleanup{ids, fileId};

  QStringList own;
  for (const TfvStoreId& id : ids)
    if (id.Certificate && IsRsa(*id.Certificate)) own.append(id.Caption());
  const QString otherFile = FvTr("Andere Datei (.pfx/.p12) …");
  own.append(otherFile);
  const QStringList rights{FvTr("Alle Rechte"), FvTr("Lesen und drucken"), FvTr("Nur lesen")};
  std::vector<TfvField> f{TfvField::Choice(FvTr("Eigene digitale ID"), own, own.first()),
                          TfvField::Password(FvTr("Kennwort der ID-Datei")),
                          TfvField::Choice(FvTr("Rechte der Empfänger"), rights, rights[1])};
  if (!FvAsk(FvTr("Mit Zertifikat verschlüsseln"), f)) return;

  const TpdfCertificate* owner = nullptr;
  if (f[0].Value == otherFile) {
    QString file;
    if (!FvOpenFile(FvTr("Digitale ID öffnen"), IdFilter(), file, false)) return;
    fileId = PdfReadPkcs12(FvReadWholeFile(file.trimmed()), f[1].Value);
    if (fileId.Certificates.empty() || !IsRsa(*fileId.Certificates.front()))
      throw Exception(FvTr("Verschlüsseln ist nur mit RSA-Zertifikaten möglich."));
    owner = fileId.Certificates.front().get();
    // The result can be opened again in this session.
    PdfUsePubSecIdentity(*owner, fileId.Key);
  } else {
    for (const TfvStoreId& id : ids) {
      if (id.Certificate && IsRsa(*id.Certificate) && id.Caption() == f[0].Value) {
        owner = id.Certificate.get();
        break;
      }
    }
    if (owner) FvRegisterStoreDecryptors();
  }
  if (!owner) return;

  recipients.push_back(owner->Clone());
  QString files;
  if (FvOpenFile(FvTr("Zertifikate der Empfänger wählen (optional)"),
                 FvTr("Zertifikate") + QStringLiteral(" (*.cer;*.crt;*.der;*.pem)|*.cer;*.crt;*.der;*.pem"), files,
                 true)) {
    for (const QString& name : files.split(u'\n')) {
      if (name.trimmed().isEmpty()) continue;
      for (auto& cert : PdfReadCertificates(FvReadWholeFile(name.trimmed()))) {
        if (IsRsa(*cert))
          recipients.push_back(std::move(cert));
        else
          FvError(FvTrFmt("%s: nur RSA-Zertifikate können Empfänger sein.", {cert->DisplayName()}));
      }
    }
  }
  std::vector<const TpdfCertificate*> list;
  for (const auto& c : recipients) list.push_back(c.get());
  const QByteArray bytes = FvEncryptForRecipients(ADoc, list, RecipientRights(f[2].Value));
  if (SaveEncryptedBytes(ADoc, bytes))
    FvInfo(FvTrFmt("Das Dokument ist für %d Empfänger verschlüsselt.", {int32_t(recipients.size())}));
}

bool TfvMainForm::SaveEncryptedBytes(TfvDocument& ADoc, const QByteArray& ABytes)
{
  QString proposal;
  if (!ADoc.FileName().isEmpty())
    proposal = QFileInfo(ADoc.FileName()).completeBaseName() + u'_' + FvTr("signiert") + QStringLiteral(".pdf");
  else
    proposal = QFileInfo(ADoc.Title()).completeBaseName() + QStringLiteral(".pdf");
  QString target;
  if (!FvSaveFile(FvTr("Signiertes Dokument speichern"), FvFilterPdf(), proposal, target)) return false;
  FvWriteFileAtomic(target, ABytes);
  const QString password = ADoc.Password();
  ADoc.BeginChange();
  try {
    ADoc.ReloadFrom(ABytes, password);
  } catch (...) {
    ADoc.EndChange();
    throw;
  }
  ADoc.EndChange();
  ADoc.SetFileName(target);
  ADoc.SetTitle(QFileInfo(target).fileName());
  ADoc.SetModified(false);
  FvSettings().AddRecent(target);
  FvSettings().Save();
  UpdateCaptions();
  UpdateStatus();
  return true;
}

bool TfvMainForm::OpenWithDigitalId(const QString& AFileName, const QByteArray& AData)
{
  if (!PdfNeedsCertificate(AData)) return true;
  FvRegisterStoreDecryptors();
  while (PdfNeedsCertificate(AData)) {
    FvInfo(FvTrFmt("„%s“ ist mit Zertifikaten verschlüsselt. Bitte wählen Sie Ihre digitale ID (.pfx/.p12).",
                   {QFileInfo(AFileName).fileName()}));
    QString file;
    if (!FvOpenFile(FvTr("Digitale ID öffnen"), IdFilter(), file, false)) return false;
    std::vector<TfvField> f{TfvField::Password(FvTr("Kennwort der ID-Datei"))};
    if (!FvAsk(FvTr("Digitale ID öffnen"), f)) return false;
    TpdfPkcs12 id = PdfReadPkcs12(FvReadWholeFile(file.trimmed()), f[0].Value);
    try {
      if (!id.Certificates.empty()) PdfUsePubSecIdentity(*id.Certificates.front(), id.Key);
    } catch (...) {
      id.FreeCertificates();
      throw;
    }
    id.FreeCertificates();
  }
  return true;
}

// --- Compare ---------------------------------------------------------------------------------

void TfvMainForm::CompareDocument(TfvDocument& ADoc)
{
  QString file;
  if (!FvOpenFile(FvTr("Ältere Fassung zum Vergleich wählen"), FvFilterPdf(), file, false)) return;
  file = file.trimmed();
  QByteArray bytes;
  QString summary;
  {
    auto older = std::make_unique<TfvDocument>();
    TfvDocument* o = older.get();
    FvBusy(
        FvTr("Fassungen vergleichen"),
        [&] {
          o->LoadPdf(file, FvReadWholeFile(file), QString());
          summary = FvCompareDocuments(*o, ADoc, &bytes);
        },
        false, {}, &ADoc);
  }
  auto result = std::make_unique<TfvDocument>();
  result->LoadConverted(FvTr("Vergleich") + QStringLiteral(" – ") + ADoc.Title(), bytes);
  AddDocTab(std::move(result));
  ShowTextPanel(FvTr("Vergleich"), summary);
}

// --- Export ----------------------------------------------------------------------------------

void TfvMainForm::ExportDocument(TfvDocument& ADoc)
{
  const QStringList formats{FvTr("Word-Dokument (.docx)"), FvTr("Excel-Arbeitsmappe (.xlsx)"),
                            FvTr("PowerPoint-Präsentation (.pptx)"), FvTr("Webseite (.html)"),
                            FvTr("Text (.txt)"), FvTr("Bilder (.png)"), FvTr("Bilder (.jpg)"),
                            FvTr("TIFF, mehrseitig (.tif)")};
  static const char* const kExts[] = {"docx", "xlsx", "pptx", "html", "txt", "png", "jpg", "tif"};
  const int32_t last = int32_t(formats.size()) - 1;
  const int32_t stored = std::clamp(FvSettings().GetInt(QStringLiteral("export.format"), 0), 0, last);
  std::vector<TfvField> f{
      TfvField::Choice(FvTr("Dateiformat"), formats, formats[stored]),
      TfvField::Text(FvTr("Seiten (leer = alle, z. B. 1-3, 5)"), QString()),
      TfvField::Choice(FvTr("Auflösung für Bilder (dpi)"),
                       {QStringLiteral("72"), QStringLiteral("96"), QStringLiteral("150"), QStringLiteral("200"),
                        QStringLiteral("300"), QStringLiteral("600")},
                       FvSettings().GetString(QStringLiteral("export.dpi"), QStringLiteral("150")))};
  if (!FvAsk(FvTr("Exportieren"), f)) return;
  const int32_t index = std::max<int32_t>(0, int32_t(formats.indexOf(f[0].Value)));
  FvSettings().SetInt(QStringLiteral("export.format"), index);
  FvSettings().SetString(QStringLiteral("export.dpi"), f[2].Value);
  FvSettings().Save();
  std::vector<int32_t> pages;
  if (!f[1].Value.trimmed().isEmpty()) pages = FvParsePageRange(f[1].Value, FvPdfOf(ADoc).PageCount());
  const QString ext = QString::fromLatin1(kExts[index]);
  QString target;
  if (!FvSaveFile(FvTr("Exportieren"), formats[index] + QStringLiteral("|*.") + ext,
                  QFileInfo(ADoc.Title()).completeBaseName() + u'.' + ext, target))
    return;
  if (!target.endsWith(u'.' + ext, Qt::CaseInsensitive)) target += u'.' + ext;
  bool ok = false;
  int32_t dpi = f[2].Value.toInt(&ok);
  if (!ok) dpi = 150;
  QStringList written;
  FvBusy(FvTr("Exportieren"), [&] { written = FvExportDocument(ADoc, ext, target, dpi, pages); }, false, {}, &ADoc);
  if (written.size() == 1)
    FvInfo(FvTrFmt("Exportiert: %s", {written.first()}));
  else
    FvInfo(FvTrPlural("%d Dateien exportiert.", written.size(), {int32_t(written.size())}));
}
