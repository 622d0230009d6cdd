// The signing dialog and the "sign" group: signing and certifying, digital IDs, verification,
// validation data, document time stamps and trusting a signer's certificate. The signed bytes
// replace the open document as one undo step.
#include "app/window/FolvaneApp.Main.h"

#include "app/certs/FolvaneApp.Certs.h"
#include "app/commands/FolvaneApp.Signing.h"
#include "app/document/FolvaneApp.Certs.h"
#include "app/shell/FolvaneApp.Busy.h"
#include "app/shell/FolvaneApp.I18n.h"
#include "app/shell/FolvaneApp.Settings.h"
#include "app/window/FolvaneApp.Dialogs.h"
#include "controls/dock/widgets/ombDockManager.Manager.h"
#include "controls/dock/widgets/ombDockManager.Panel.h"
#include "pdf/core/Folvane.Document.h"
#include "pdf/crypto/Folvane.Certs.h"
#include "platform/rtl/FvRtl.Files.h"

#include <QDateTime>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QScopeGuard>

#include <algorithm>

namespace {

// A public RFC 3161 service reached over plain HTTP (the token itself is signed).
const QString kDefaultTsa = QStringLiteral("http://timestamp.digicert.com");

// Read afresh on each call, so a service stored by the signing dialog or the time-stamp command is
// what the next dialog proposes. The constant is the default for a key that has no value yet.
QString TsaSetting() { return FvSettings().GetString(QStringLiteral("sign.tsa"), kDefaultTsa); }

}  // namespace

// The order is part of the contract: SignAt stores the chosen index as "sign.level" and converts
// index + 1 to TpdfSigLevel. The third entry has index 2 and becomes level 3, so moving or
// inserting entries would change what stored settings mean.
QStringList TfvMainForm::SignLevelChoices()
{
  return {FvTr("PAdES B-B (Standard)"), FvTr("PAdES B-T (mit Zeitstempel)"),
          FvTr("PAdES B-LT (Langzeit, mit Sperrinformationen)"), FvTr("PAdES B-LTA (Langzeit mit Archiv-Zeitstempel)")};
}

// The order counts here too: SignAt converts index + 1 to TpdfCertifyLevel and preselects index 1.
QStringList TfvMainForm::CertifyChoices()
{
  return {FvTr("Keine Änderungen erlaubt"), FvTr("Formulare ausfüllen und signieren erlaubt"),
          FvTr("Ausfüllen, signieren und kommentieren erlaubt")};
}

// Signer() decodes a choice by its position, so the order must hold: store IDs first, then the
// remembered file if it still exists, then the "other file" entry, which is always last. With two
// store IDs and a remembered file the positions are 0 and 1, 2, and 3; if that file has been
// deleted, "other file" moves to 2.
QStringList TfvMainForm::SignIdList(const QStringList& AStoreCaptions, const QString& ARememberedFile)
{
  QStringList list = AStoreCaptions;
  if (!ARememberedFile.isEmpty() && QFileInfo(ARememberedFile).isFile()) list.append(QFileInfo(ARememberedFile).fileName());
  list.append(FvTr("Andere Datei (.pfx/.p12) …"));
  return list;
}

// The time comes in as a parameter, so the text follows from the arguments and the interface
// language alone. Reason and place get a line only when filled in; with neither, the result has
// two lines.
QString TfvMainForm::SignAppearanceText(const QString& ASigner, const QDateTime& ANow, const QString& AReason,
                                        const QString& ALocation)
{
  QStringList lines{FvTr("Digital signiert von") + u' ' + ASigner,
                    FvTr("Datum") + QStringLiteral(": ") + ANow.toString(QStringLiteral("dd.MM.yyyy hh:mm"))};
  if (!AReason.isEmpty()) lines.append(FvTr("Grund") + QStringLiteral(": ") + AReason);
  if (!ALocation.isEmpty()) lines.append(FvTr("Ort") + QStringLiteral(": ") + ALocation);
  return lines.join(u'\n');
}

void TfvMainForm::RegisterSignLayoutGroups()
{
  RegisterCommandGroup(QStringLiteral("sign"), [this](const QString& A, const QString&) { CmdSign(A); });
  RegisterCommandGroup(QStringLiteral("layout"), [this](const QString& A, const QString&) { CmdLayout(A); });
}


// Writes the file first and only then loads the same bytes into the open document. Returns false
// only when the save dialog is cancelled; a failed write or reload raises.
bool TfvMainForm::SaveSignedBytes(TfvDocument& ADoc, const QByteArray& AData, bool AAlwaysAsk)
{
  QString target = ADoc.FileName();
  // A document that is not a PDF must get a new name, or PDF bytes would overwrite its source
  // file. A PDF that already has a name is written back in place unless the caller insists on
  // asking.
  if (AAlwaysAsk || target.isEmpty() || ADoc.Kind() != dkPdf) {
    // completeBaseName drops only the last suffix: "a.b.pdf" is proposed as "a.b_signiert.pdf" in
    // German. A document without a file name takes its title and gets no such addition.
    const QString proposed =
        !ADoc.FileName().isEmpty()
            ? QFileInfo(ADoc.FileName()).completeBaseName() + u'_' + FvTr("signiert") + QStringLiteral(".pdf")
            : QFileInfo(ADoc.Title()).completeBaseName() + QStringLiteral(".pdf");
    if (!FvSaveFile(FvTr("Signiertes Dokument speichern"), FvFilterPdf(), proposed, target)) return false;
  }
  // This comes before BeginChange, so a failed write leaves the open document and its undo history
  // as they were.
  if (QString reason; !FvTryWriteFileAtomic(target, AData, &reason))
    throw Exception(FvTrFmt("Die Datei „%s“ konnte nicht gespeichert werden: %s", {target, reason}));
  ADoc.BeginChange();
  // EndChange has to match BeginChange on the failing path too; otherwise the change would stay
  // open after the exception.
  try {
    ADoc.ReloadFrom(AData, ADoc.Password());
  } catch (...) {
    ADoc.EndChange();
    throw;
  }
  ADoc.EndChange();
  ADoc.SetFileName(target);
  ADoc.SetTitle(QFileInfo(target).fileName());
  // Cleared after the reload and the renaming: from here on the document and the file hold the
  // same bytes.
  ADoc.SetModified(false);
  AddRecentFile(target);
  UpdateCaptions();
  UpdateStatus();
  return true;
}

// Ids and Fingerprints run in parallel, while List continues past them with one or two file
// entries. FileId and Keep are handed to the calls that build a signer, and the destructor frees
// the certificates in FileId, so the choice object has to live until signing is done.
struct TfvMainForm::TSignIdChoice::TData {
  std::vector<TfvStoreId> Ids;
  TpdfPkcs12 FileId;
  std::vector<TfvCertRef> Keep;
  QString Remembered;
  QStringList List, Fingerprints;
};

TfvMainForm::TSignIdChoice::TSignIdChoice() : F(std::make_unique<TData>())
{
  F->Ids = FvStoreIds();
  QStringList captions;
  for (const TfvStoreId& id : F->Ids) {
    captions.append(id.Caption());
    // An ID without a certificate still adds an empty string, which keeps both lists on the same
    // index.
    F->Fingerprints.append(id.Certificate ? SignIdFingerprint(*id.Certificate) : QString());
  }
  F->Remembered = FvSettings().GetString(QStringLiteral("sign.pfx"), QString());
  F->List = SignIdList(captions, F->Remembered);
}

// The key material of a read ID and the store list go on every way out.
TfvMainForm::TSignIdChoice::~TSignIdChoice()
{
  F->FileId.FreeCertificates();
  FvFreeStoreIds(F->Ids);
}

const QStringList& TfvMainForm::TSignIdChoice::List() const { return F->List; }

// The "other file" entry is always present, so List is never empty here.
QString TfvMainForm::TSignIdChoice::Preset() const { return F->List[SignIdPreset(F->List, F->Fingerprints)]; }

// Turns the chosen text back into its list position and loads the ID from there. Returns false
// only when the file chooser is cancelled; an unknown choice raises. The password is used for file
// IDs only.
bool TfvMainForm::TSignIdChoice::Signer(const QString& AChosen, const QString& APassword, TpdfSigner& ASigner)
{
  const int position = int(F->List.indexOf(AChosen));
  // A choice outside the list names no ID: refuse it rather than guess one.
  if (position < 0) throw Exception(FvTr("Bitte eine digitale ID wählen."));
  // Must be tested before the next branch: with two store IDs and no remembered file, "other file"
  // sits at position 2, which would also pass the test against Ids.size().
  if (position == int(F->List.size()) - 1) {
    QString file;
    if (!FvOpenFile(FvTr("Digitale ID öffnen"), FvTr("Digitale IDs") + QStringLiteral(" (*.pfx;*.p12)|*.pfx;*.p12"),
                    file, false))
      return false;
    file = file.section(u'\n', 0, 0);
    ASigner = FvFileSigner(file, APassword, F->FileId);
    // Stored only after the file has been read as an ID; if that raises, the earlier remembered
    // file stays.
    FvSettings().SetString(QStringLiteral("sign.pfx"), file);
  } else if (position >= int(F->Ids.size())) {
    ASigner = FvFileSigner(F->Remembered, APassword, F->FileId);
  } else {
    ASigner = FvStoreSigner(F->Ids[size_t(position)], F->Keep);
  }
  return true;
}

// Runs from the dialog through signing to saving. Cancelling the form, the ID chooser or the save
// dialog ends it quietly, without the signed bytes being adopted.
void TfvMainForm::SignAt(TfvDocument& ADoc, int32_t APageIndex, const TpdfRect& ARect, bool ACertify)
{
  TSignIdChoice ids;
  const QStringList levels = SignLevelChoices();
  const QStringList changes = CertifyChoices();
  // The stored number may lie outside the list, and levels[levelIndex] needs a valid index: 7
  // becomes 3, and -1 becomes 0.
  const int levelIndex = std::clamp(FvSettings().GetInt(QStringLiteral("sign.level"), 0), 0, int(levels.size()) - 1);
  // The values are read back below by position, 0 to 5. The certify choice is appended as 6, so
  // the other positions are the same in both modes.
  std::vector<TfvField> fields{
      TfvField::Choice(FvTr("Digitale ID"), ids.List(), ids.Preset()),
      TfvField::Password(FvTr("Kennwort der ID-Datei")),
      TfvField::Text(FvTr("Grund"), FvSettings().GetString(QStringLiteral("sign.reason"), QString())),
      TfvField::Text(FvTr("Ort der Signatur"), FvSettings().GetString(QStringLiteral("sign.location"), QString())),
      TfvField::Choice(FvTr("Signaturformat"), levels, levels[levelIndex]),
      TfvField::Text(FvTr("Zeitstempeldienst"), TsaSetting())};
  if (ACertify) fields.push_back(TfvField::Choice(FvTr("Erlaubte Änderungen"), changes, changes[1]));
  if (!FvAsk(ACertify ? FvTr("Zertifizieren") : FvTr("Signieren"), fields)) return;

  TpdfSigner signer;
  if (!ids.Signer(fields[0].Value, fields[1].Value, signer)) return;

  // A text that is not in the list gives -1, which becomes 0, the basic level.
  const int level = std::max(0, int(levels.indexOf(fields[4].Value)));
  const QString tsa = fields[5].Value.trimmed();
  RememberSignId(signer);
  FvSettings().SetString(QStringLiteral("sign.reason"), fields[2].Value);
  FvSettings().SetString(QStringLiteral("sign.location"), fields[3].Value);
  FvSettings().SetInt(QStringLiteral("sign.level"), level);
  FvSettings().SetString(QStringLiteral("sign.tsa"), tsa);
  // Saved before signing starts, so the entries are kept for the next attempt even if signing
  // fails or saving is cancelled.
  FvSettings().Save();

  TpdfSignOptions options = TpdfSignOptions::Default();
  options.PageIndex = APageIndex;
  options.Rect = ARect;
  options.Reason = fields[2].Value;
  options.Location = fields[3].Value;
  options.Level = TpdfSigLevel(level + 1);
  options.TimestampUrl = tsa;
  options.Http = FvHttp();
  // fields[6] exists only when certifying; otherwise Certify keeps its default.
  if (ACertify) options.Certify = TpdfCertifyLevel(std::max(0, int(changes.indexOf(fields[6].Value))) + 1);
  // Has to come before the next statement, which dereferences the certificate for the signer's
  // name.
  if (!signer.Certificate) throw Exception(FvTr("Digitale ID ohne Schlüssel oder Zertifikat."));
  options.AppearanceText = SignAppearanceText(signer.Certificate->DisplayName(), QDateTime::currentDateTime(),
                                                options.Reason, options.Location);

  QByteArray signedBytes;
  FvBusy(FvTr("Signieren"), [&] { signedBytes = FvSignDocument(ADoc, signer, options); }, false, {}, &ADoc);
  // Always asks for a name, so a signed copy does not replace the source file without a question.
  // On cancel the signed bytes are simply dropped.
  if (!SaveSignedBytes(ADoc, signedBytes, true)) return;
  // Runs after SaveSignedBytes has reloaded the document, so the summary describes the signed
  // state.
  const QString summary = FvSignatureSummary(FvVerifySignatures(ADoc, false));
  FvInfo(FvTr("Das Dokument wurde signiert und gespeichert.") + QStringLiteral("\r\n") + summary);
}

// "newid" and "eutl" return before RequireDocument, so they also work with no document open; the
// other actions need one.
void TfvMainForm::CmdSign(const QString& AAction)
{
  if (AAction == u"newid") {
    std::vector<TfvField> f{TfvField::Text(FvTr("Name"), QString()), TfvField::Text(FvTr("Organisation"), QString()),
                            TfvField::Text(FvTr("E-Mail"), QString()), TfvField::Password(FvTr("Kennwort")),
                            TfvField::Password(FvTr("Kennwort wiederholen"))};
    if (!FvAsk(FvTr("Digitale ID erstellen"), f)) return;
    const QString name = f[0].Value.trimmed();
    if (name.isEmpty()) throw Exception(FvTr("Bitte einen Namen angeben."));
    // Passwords are compared and used exactly as typed, while name, organisation and e-mail are
    // trimmed.
    if (f[3].Value.isEmpty() || f[3].Value != f[4].Value)
      throw Exception(FvTr("Die Kennwörter stimmen nicht überein oder sind leer."));
    QString file;
    if (!FvSaveFile(FvTr("Digitale ID speichern"), FvTr("Digitale IDs") + QStringLiteral(" (*.pfx)|*.pfx"),
                    name + QStringLiteral(".pfx"), file))
      return;
    const QString organisation = f[1].Value.trimmed();
    const QString email = f[2].Value.trimmed();
    const QString password = f[3].Value;
    FvBusy(FvTr("Digitale ID erstellen"), [&] { FvCreateDigitalId(name, organisation, email, file, password); });
    // The new file becomes the remembered ID, so the next signing dialog lists it.
    FvSettings().SetString(QStringLiteral("sign.pfx"), file);
    FvSettings().Save();
    FvInfo(FvTr("Die digitale ID wurde erstellt. Sie ist selbst signiert: Empfänger müssen ihr ausdrücklich vertrauen."));
    return;
  }
  if (AAction == u"eutl") {
    if (!FvConfirm(FvTr("Die EU-Vertrauensliste (qualifizierte Vertrauensdiensteanbieter aller Mitgliedstaaten) jetzt "
                        "laden? Das kann eine Minute dauern.")))
      return;
    // Settings are read here: the worker must not touch them.
    const TFvEuTrustSettings settings = TFvEuTrustSettings::FromSettings(FvSettings());
    const QString target = FvEuTrustListFile();
    int count = 0;
    FvBusy(FvTr("EU-Vertrauensliste laden"),
           [&] { count = FvUpdateEuTrustList(target, settings, FvDefaultFetch(), [] { FvReloadTrust(); }); });
    FvInfo(FvTrFmt("EU-Vertrauensliste geladen: %d Zertifikate qualifizierter Aussteller und Zeitstempeldienste.",
                   {count}));
    // The set of trusted certificates has changed, so SigVersion is reset before the status is
    // updated; the "trust" branch does the same.
    if (FActive) FActive->SigVersion = -1;
    UpdateStatus();
    return;
  }

  TfvDocument& doc = RequireDocument();
  if (AAction == u"invisible" || AAction == u"certify") {
    SignAt(doc, 0, TpdfRect(), AAction == u"certify");
  } else if (AAction == u"verify") {
    std::vector<TpdfSignatureInfo> infos;
    FvBusy(FvTr("Signaturen prüfen"), [&] { infos = FvVerifySignatures(doc, true); }, false, {}, &doc);
    ShowTextPanel(FvTr("Signaturen"), PdfSignatureReport(infos));
  } else if (AAction == u"ltv") {
    if (!PdfHasSignatures(FvPdfOf(doc))) {
      FvInfo(FvTr("Das Dokument enthält keine Signaturen."));
      return;
    }
    QByteArray data;
    FvBusy(FvTr("Validierungsdaten hinzufügen"), [&] { data = FvAddLtv(doc); }, false, {}, &doc);
    // Passing false writes a named PDF back in place without asking for a name.
    if (SaveSignedBytes(doc, data, false))
      FvInfo(FvTr("Validierungsdaten (Zertifikate und Sperrinformationen) wurden hinzugefügt."));
  } else if (AAction == u"timestamp") {
    QString service = TsaSetting();
    if (!FvAskText(FvTr("Zeitstempel hinzufügen"), FvTr("Zeitstempeldienst"), service, false)) return;
    // Trimmed before it is stored and used, so stray spaces do not end up in the address.
    service = service.trimmed();
    FvSettings().SetString(QStringLiteral("sign.tsa"), service);
    FvSettings().Save();
    QByteArray data;
    FvBusy(FvTr("Zeitstempel hinzufügen"), [&] { data = FvAddDocTimestamp(doc, service); }, false, {}, &doc);
    if (SaveSignedBytes(doc, data, false)) FvInfo(FvTr("Der Dokument-Zeitstempel wurde hinzugefügt."));
  } else if (AAction == u"trust") {
    const std::vector<TpdfSignatureInfo> infos = FvVerifySignatures(doc, false);
    QStringList entries;
    // Runs parallel to infos and stays empty for a signature without a certificate. Indexing
    // entries instead would shift: if only infos[1] has a certificate, its text is entries[0].
    std::vector<QString> entryOf(infos.size());
    for (size_t i = 0; i < infos.size(); ++i) {
      if (infos[i].Certificate.isEmpty()) continue;
      entryOf[i] = infos[i].FieldName + QStringLiteral(": ") + infos[i].Subject;
      entries.append(entryOf[i]);
    }
    if (entries.isEmpty()) {
      FvInfo(FvTr("Das Dokument enthält keine Signaturen."));
      return;
    }
    std::vector<TfvField> f{TfvField::Choice(FvTr("Signatur"), entries, entries.first())};
    if (!FvAsk(FvTr("Zertifikat vertrauen"), f)) return;
    for (size_t i = 0; i < infos.size(); ++i) {
      // The choice comes back as text, so it is matched against each signature; every match gets
      // its own question.
      if (entryOf[i].isEmpty() || entryOf[i] != f[0].Value) continue;
      const TpdfCertificate cert(infos[i].Certificate);
      if (FvConfirm(FvTrFmt("Dem Zertifikat \"%s\" (Fingerabdruck %s) künftig vertrauen?",
                            {cert.Subject(), cert.Fingerprint(haSha256).left(16)})))
        FvTrustCertificate(cert);
    }
    if (FActive) FActive->SigVersion = -1;
    UpdateStatus();
  }
}
