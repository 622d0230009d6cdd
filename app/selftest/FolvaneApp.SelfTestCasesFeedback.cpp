// The feedback case (captions, context, attachment types, the modeless dialog and its send
// rule, the crash dialog; nothing is sent) and the update case (dialog layout, manifest
// signatures, refused offers, the installer's command line and the dialog's content; nothing
// is downloaded or installed).

#include "app/selftest/FolvaneApp.SelfTest.h"
#include "app/selftest/FolvaneApp.SelfTestCases.h"
#include "app/selftest/FolvaneApp.SelfTestFixtures.h"
#include "app/selftest/FolvaneApp.SelfTestKeys.h"

#include "app/shell/FolvaneApp.Feedback.h"
#include "app/shell/FolvaneApp.I18n.h"
#include "app/shell/FolvaneApp.MakerServices.h"
#include "app/shell/FolvaneApp.Update.h"
#include "app/window/FolvaneApp.FeedbackForm.h"
#include "app/window/FolvaneApp.Main.h"
#include "app/window/FolvaneApp.UpdateForm.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPixmap>
#include <QTimer>

#include <tuple>

namespace {

// Exercises the feedback and update routines through their real entry points and records each
// result with T.Check. One case feeds commands into the feedback context, then drives two modeless
// dialogs in turn through the same accessor. The other installs a configuration holding a freshly
// made public key, so that manifests signed here by SignManifest can be verified, and then changes
// one offer step by step to see which refusal comes first. It ends with a modal dialog that a
// helper set up beforehand inspects and closes. SignManifest signs the UTF-8 bytes of the text and
// returns the signature as Base64.
QString SignManifest(const TfvTestKeyPair& AKey, const QString& AText)
{
  return QString::fromLatin1(AKey.SignRaw(AText.toUtf8()).toBase64());
}

}  // namespace

// Runs the feedback parts in a fixed order: captions, context, attachment types, the idea dialog,
// then the crash dialog. Both dialogs are reached through FvFeedbackDialog, so the first has to be
// gone before the second is looked up. The waits let the event loop show or tidy up a window
// before the next step.
void FvCaseFeedback(TfvCaseContext& C)
{
  TfvSelfTest& T = *C.Self;
  TfvMainForm& F = *T.Form();
  T.Check(FvFeedbackCaption(fbBug) == FvTr(QStringLiteral("Fehler melden")) &&
              FvFeedbackCaption(fbIdea) == FvTr(QStringLiteral("Idee senden")) &&
              FvFeedbackCaption(fbWish) == FvTr(QStringLiteral("Wunsch senden")),
          QStringLiteral("Überschriften je Art"));
  // A command with a file argument first: the context must keep its name only.
  FvFeedbackNoteCommand(QStringLiteral("file.openpath:") + C.LPdf);
  // Noted last, so this is the name the context is expected to contain below.
  FvFeedbackNoteCommand(QStringLiteral("view.zoomin"));
  // The pair adds an entry of the test's own, whose value is searched for in the finished text.
  const QString context = FvFeedbackContext({QStringLiteral("test"), QStringLiteral("selbsttest")});
  const QJsonDocument json = QJsonDocument::fromJson(context.toUtf8());
  T.Check(json.isObject(), QStringLiteral("Kontext ist ein JSON-Objekt"));
  T.Check(context.contains(QLatin1String("selbsttest")) && context.contains(QLatin1String("view.zoomin")),
          QStringLiteral("Kontext mit Zusatz und letztem Befehl"));
  // Counts UTF-8 bytes, not characters: an umlaut counts as two, so a text of 4096 characters with
  // one umlaut would already be too long.
  T.Check(context.toUtf8().size() <= 4096, QStringLiteral("Kontext höchstens 4 KB"));
  // The path noted above must not appear anywhere in the context.
  bool noArgument = !context.contains(C.LPdf);
  // A colon separates a command from its argument, so one colon in the list means that an argument
  // was kept. "file.openpath:/x/a.pdf" has to be stored as "file.openpath" to pass.
  for (const QString& command : FvFeedbackCommands()) noArgument = noArgument && !command.contains(u':');
  T.Check(noArgument, QStringLiteral("Kontext ohne Befehlsargumente und Dateipfade"));
  // Leaves the context in the output folder so that it can be read after the run. A failed open
  // only means that there is no such file; the checks work on the string in memory.
  QFile saved(T.OutFile(QStringLiteral("rueckmeldung-kontext.json")));
  if (saved.open(QIODevice::WriteOnly | QIODevice::Truncate)) saved.write(context.toUtf8());
  saved.close();

  T.Check(FvAttachmentContentType(QStringLiteral("rechnung.pdf")) == u"application/pdf", QStringLiteral("Anhang PDF erlaubt"));
  // The upper-case extension shows that the type look-up ignores case.
  T.Check(FvAttachmentContentType(QStringLiteral("bild.PNG")) == u"image/png", QStringLiteral("Anhang PNG erlaubt"));
  // An empty content type is the answer for an extension that is not allowed.
  T.Check(FvAttachmentContentType(QStringLiteral("programm.exe")).isEmpty(), QStringLiteral("Anhang EXE nicht erlaubt"));

  // The last argument asks for the modeless form, so the call returns while the dialog is still
  // open, and the result can only be false.
  const bool sent = FvShowFeedbackDialog(fbIdea, QString(), QString(), FvFeedbackContext(), false);
  T.Check(!sent, QStringLiteral("nicht modal: kein Senden"));
  T.Wait(150);
  TfvFeedbackForm* dialog = FvFeedbackDialog();
  T.Check(dialog != nullptr, QStringLiteral("Rückmeldedialog offen"));
  if (dialog) {
    // Both texts are present but too short, which shows that the send rule looks at the length and
    // not merely at whether a field is filled.
    dialog->TestSetTexts(QStringLiteral("ab"), QStringLiteral("kurz"));
    T.Check(!dialog->TestCanSend(), QStringLiteral("zu kurze Angaben: Senden gesperrt"));
    dialog->TestSetTexts(QStringLiteral("Idee aus dem Selbsttest"), QStringLiteral("Eine ausreichend lange Beschreibung der Idee."));
    T.Check(dialog->TestCanSend(), QStringLiteral("ausreichende Angaben: Senden möglich"));
    // TestCanSend only asks whether sending would be possible; the dialog must still report that
    // nothing went out.
    T.Check(!dialog->Sent(), QStringLiteral("nichts gesendet"));
    T.Wait(50);
    // The picture has to be taken before the dialog is deleted, with the accepted texts still in
    // it.
    dialog->grab().save(T.OutFile(QStringLiteral("rueckmeldung.png")));
    // Deleted here so that the accessor cannot hand back this dialog when the crash dialog is
    // fetched below.
    delete dialog;
  }
  T.Wait(100);
  FvShowCrashDialog(QStringLiteral("EAccessViolation"), QStringLiteral("Zugriffsverletzung (Selbsttest)"), false);
  T.Wait(150);
  // The crash dialog comes from the same accessor as the feedback dialog, so the pointer is
  // fetched again after the call that shows it.
  TfvFeedbackForm* crash = FvFeedbackDialog();
  T.Check(crash && !crash->windowTitle().isEmpty(), QStringLiteral("Absturzdialog offen"));
  // Deleting a null pointer does nothing, so this line also holds when the check above has failed.
  delete crash;
  T.Wait(100);
  // Brings the main window back to the front after the dialogs.
  F.raise();
  F.activateWindow();
}

// Checks the update path from the signature to the dialog. The order matters: the configuration
// scope must be in place before anything is verified or validated, and the offer in info is
// changed from one check to the next, so each refusal builds on the values set before it.
void FvCaseUpdate(TfvCaseContext& C)
{
  TfvSelfTest& T = *C.Self;
  const TfvMakerConfig built = FvMakerConfigBuilt();
  // The case signs with a key pair of its own; the program ships no private key.
  const TfvTestKeyPair key = FvMakeTestKeyPair();
  // Starts from the configuration in force and replaces only the four values this case depends on.
  // Identifiers that the build provides are kept, and fixed test values stand in for empty ones.
  // The key is replaced in either case, since only the private half made here can sign.
  TfvMakerConfig config = FvMakerConfig();
  config.ReleaseKeyId = built.ReleaseKeyId.isEmpty() ? QStringLiteral("folvane-release-selbsttest") : built.ReleaseKeyId;
  config.ReleaseKey = QString::fromLatin1(key.Point.toHex());
  config.UpdateHost = built.UpdateHost.isEmpty() ? QStringLiteral("updates.folvane.test") : built.UpdateHost;
  config.ApplicationGuid =
      built.ApplicationGuid.isEmpty() ? QStringLiteral("6c1f0e3a-2b4d-4e5f-9a8b-7c6d5e4f3a2b") : built.ApplicationGuid;
  // A named object, so the configuration lasts until the end of the case; an unnamed temporary
  // would end at the semicolon, before the first verification.
  const TfvMakerConfigScope scope(config);
  const QString keyId = config.ReleaseKeyId;
  // The public key for outside checks of the manifests.
  {
    QFile pub(T.OutFile(QStringLiteral("update-schluessel.hex")));
    if (pub.open(QIODevice::WriteOnly | QIODevice::Truncate)) pub.write(key.Point.toHex());
  }

  // An empty text means no findings; otherwise the findings become part of the check's label. The
  // same pattern serves the error texts below.
  const QString problems = FvUpdateDialogLayoutProblems();
  T.Check(problems.isEmpty(), QStringLiteral("Update-Dialog: alle Bedienelemente sichtbar: ") + problems);

  // The signature covers the exact bytes of this text, so even a changed space or key order would
  // make it invalid.
  const QString m1 = QStringLiteral(R"({"schema_version":2,"application_guid":"%1","version":"0.0.0.1","purpose":"Folvane-Selbsttest"})")
                         .arg(config.ApplicationGuid);
  const QString s1 = SignManifest(key, m1);
  // A fuller manifest with file name, size, checksum and key id. The two-argument form of arg
  // fills %1 and %2 in one pass, so a percent sign in the first value could not be taken for a
  // placeholder.
  const QString m2 =
      QStringLiteral(R"({"schema_version":2,"application_guid":"%1","version":"1.1.0.40","build_no":"40",)"
                     R"("release_channel":"stable","artifact_type":"dmg","platform_os":"macos","cpu_arch":"arm64",)"
                     R"("file_name":"Folvane-1.1.0.40.dmg","file_size_bytes":36782803,)"
                     R"("checksum_sha256":"9f2c4e6a8b0d1f3e5a7c9b1d3f5e7a9c0b2d4f6e8a1c3e5b7d9f0a2c4e6b8d0f",)"
                     R"("signature_algorithm":"ecdsa-p256-sha256","signing_key_id":"%2"})")
          .arg(config.ApplicationGuid, keyId);
  const QString s2 = SignManifest(key, m2);
  // Writes each manifest beside its signature, for example manifest-1.json and manifest-1.sig.
  // With the public key saved above, the pairs can be verified by other tools. Both files close at
  // the end of each pass.
  for (const auto& [name, text, sig] : {std::tuple{"manifest-1", m1, s1}, std::tuple{"manifest-2", m2, s2}}) {
    QFile f(T.OutFile(QString::fromLatin1(name) + QStringLiteral(".json")));
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(text.toUtf8());
    QFile g(T.OutFile(QString::fromLatin1(name) + QStringLiteral(".sig")));
    if (g.open(QIODevice::WriteOnly | QIODevice::Truncate)) g.write(sig.toLatin1());
  }
  T.Check(TfvUpdateInstaller::VerifyManifestSignature(m1, s1),
          QStringLiteral("Manifest-Signatur mit dem eingebauten Folvane-Schlüssel gültig"));
  // QString::replace changes the string it is called on, so the edit is made on a copy and m1
  // stays as it was signed. Only the version differs, and the old signature must no longer fit.
  T.Check(!TfvUpdateInstaller::VerifyManifestSignature(QString(m1).replace(QLatin1String("0.0.0.1"), QLatin1String("9.9.9.9")), s1),
          QStringLiteral("verändertes Manifest wird abgelehnt"));
  T.Check(TfvUpdateInstaller::VerifyManifestSignature(m2, s2),
          QStringLiteral("Manifest-Signatur, die wie ein DER-Kopf aussieht (DMG 1.1.0.40), gültig"));
  // The version occurs twice in this text, as the version and within file_name, and replace
  // changes both.
  T.Check(!TfvUpdateInstaller::VerifyManifestSignature(QString(m2).replace(QLatin1String("1.1.0.40"), QLatin1String("1.1.0.41")), s2),
          QStringLiteral("verändertes DMG-Manifest wird abgelehnt"));

  // Linux: the package manager installs; the program never does.
  T.Check(!FvUpdateCanInstall(), QStringLiteral("automatische Installation nur unter Windows und macOS (Linux: nein)"));

  // An offer complete enough to get past the simpler checks, with only the download host wrong.
  // The checksum is 64 letters "a", the length of a SHA-256 value in hex.
  TOmbRegUpdateInfo info;
  info.UpdateAvailable = true;
  info.PlatformOs = QStringLiteral("windows");
  info.ArtifactType = QStringLiteral("setup");
  info.FileName = QStringLiteral("Folvane_setup_Win64_9.9.9.9.exe");
  info.CpuArch = QStringLiteral("x64");
  info.FileSize = 1000;
  info.ChecksumSha256 = QString(64, u'a');
  info.SignatureAlgorithm = QStringLiteral("ecdsa-p256-sha256");
  info.SigningKeyId = keyId;
  info.DownloadPageUrl = QStringLiteral("https://fremder-server.example/Folvane_setup_Win64_9.9.9.9.exe");
  bool refused = false;
  const QString foreign = FvTr(QStringLiteral("Der Update-Download stammt nicht vom freigegebenen Update-Server."));
  QString error;
  // The exact message is compared, because a bare refusal could have any other cause, such as the
  // platform.
  refused = !TfvUpdateInstaller::ValidateUpdateInfo(info, error);
  T.Check(refused && error == foreign, QStringLiteral("fremder Download-Server wird abgelehnt: ") + error);
  {
    // Sends the same offer through the download routine. It must give the same message as the
    // validation and leave the file name empty, so the host rule holds on this route too.
    TfvUpdateInstaller installer(nullptr, nullptr);
    QString file;
    QString error2;
    const bool ok = installer.DownloadAndVerify(info, file, error2);
    T.Check(!ok && file.isEmpty() && error2 == foreign,
            QStringLiteral("Download vom fremden Server wird vor dem Laden abgelehnt: ") + error2);
  }
  // Corrects the host and nothing else, which moves the refusal on to the platform rule.
  info.DownloadPageUrl = QStringLiteral("https://") + config.UpdateHost + QStringLiteral("/Folvane_setup_Win64_9.9.9.9.exe");
  // Linux: an otherwise valid offer is refused because the program does not install itself.
  refused = !TfvUpdateInstaller::ValidateUpdateInfo(info, error);
  T.Check(refused && error == FvTr(QStringLiteral("Die automatische Installation ist nur unter Windows und macOS verfügbar.")),
          QStringLiteral("Linux: keine automatische Installation: ") + error);
  // With the host right and the key id wrong, the message must name the release key and not the
  // platform. The key id is therefore tested before the platform rule.
  info.SigningKeyId = QStringLiteral("ombrel-anderes-produkt-2026");
  refused = !TfvUpdateInstaller::ValidateUpdateInfo(info, error);
  T.Check(refused && error.contains(QStringLiteral("Freigabeschlüssel")),
          QStringLiteral("fremder Signaturschlüssel wird abgelehnt: ") + error);
  // The foreign key id is still set here, so the check asks for some reason and not for a
  // particular one.
  info.UpdateAvailable = false;
  refused = !TfvUpdateInstaller::ValidateUpdateInfo(info, error);
  T.Check(refused && !error.isEmpty(), QStringLiteral("ohne neue Version abgelehnt: ") + error);

  // Cleaned first because the path is compared as text below: "/tmp/out/" becomes "/tmp/out", the
  // form expected inside the /DIR argument.
  const QString dir = QDir::cleanPath(T.Dir());
  QString params;
  // A thrown exception becomes the text under test, so the check fails and shows the message
  // instead of the case breaking off.
  try {
    params = TfvUpdateInstaller::BuildInstallerParameters(QDir(dir).filePath(QStringLiteral("Folvane.exe")));
  } catch (const Exception& e) {
    params = e.Message();
  }
  T.Check(params.contains(QLatin1String("/FOLVANEUPDATE=1")) && params.contains(QLatin1String("/SILENT")) &&
              params.contains(QStringLiteral("/DIR=\"") + QDir::toNativeSeparators(dir) + u'"'),
          QStringLiteral("Setup-Parameter für das Update: ") + params);
  QString launchError;
  // The setup file does not exist, so the launch must fail and also give a reason.
  const bool launched = TfvUpdateInstaller::LaunchInstaller(QDir(dir).filePath(QStringLiteral("gibt-es-nicht-setup.exe")),
                                                            QDir(dir).filePath(QStringLiteral("Folvane.exe")), launchError);
  T.Check(!launched && !launchError.isEmpty(), QStringLiteral("kein Setup gestartet: ") + launchError);
  // A setup that exists and would leave a mark when started: it is never started here.
  const QString stub = QDir(dir).filePath(QStringLiteral("setup-attrappe.sh"));
  const QString mark = QDir(dir).filePath(QStringLiteral("setup-gestartet.txt"));
  // A mark left by an earlier run would look like a started setup.
  QFile::remove(mark);
  {
    QFile f(stub);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
      f.write(QStringLiteral("#!/bin/sh\necho \"$@\" > '%1'\n").arg(mark).toUtf8());
    // Closing writes out the buffered script before the permissions are changed.
    f.close();
    // The script has to be executable; otherwise a missing mark would prove only that it could not
    // run.
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  }
  const bool stubLaunched = TfvUpdateInstaller::LaunchInstaller(stub, QDir(dir).filePath(QStringLiteral("Folvane.exe")), launchError);
  // Gives a script that was started after all the time to write its mark before the file is looked
  // for.
  T.Wait(200);
  T.Check(!stubLaunched && !QFile::exists(mark), QStringLiteral("Linux: vorhandenes Setup wird nicht gestartet: ") + launchError);

  TOmbRegUpdateInfo offer;
  offer.UpdateAvailable = true;
  offer.LatestVersion = QStringLiteral("9.9.9.9");
  offer.Title = QStringLiteral("Folvane 9.9.9.9");
  offer.ReleaseNotes = QStringLiteral("Selbsttest: erfundene Versionshinweise");
  // In scripted mode the routine shows nothing and starts nothing.
  T.Check(!FvShowUpdateDialog(offer), QStringLiteral("„Später“: kein Setup gestartet"));
  // Each starts at the value that fails its check. If the closer never runs, notes stays true and
  // the other two stay false, so all three checks below fail.
  bool notes = true, version = false, buttons = false;
  const QString later = FvTr(QStringLiteral("Später"));
  // Must exist before exec, which blocks until the dialog is closed. The lambda writes to the
  // locals above by reference and reads the dialog while it is still open.
  TfvModalCloser closer(QStringLiteral("TfvUpdateForm"), QString(), 2, [&](QWidget* AForm) {
    notes = ControlTreeHasText(AForm, offer.ReleaseNotes);
    version = ControlTreeHasText(AForm, FvTrFmt(QStringLiteral("Version %s"), {QStringLiteral("9.9.9.9")}));
    // Linux: the package manager updates, so the dialog offers the download page, never
    // "Jetzt aktualisieren".
    buttons = ControlTreeHasText(AForm, later) && ControlTreeHasText(AForm, FvTr(QStringLiteral("Downloadseite öffnen")));
    AForm->grab().save(T.OutFile(QStringLiteral("update-dialog.png")));
  });
  // The same form the routine shows outside scripted mode, run modally for the closer.
  TfvUpdateForm form(offer, T.Form());
  // Runs an event loop of its own, in which the closer finds the form, inspects it and closes it.
  const int result = form.exec();
  T.Check(closer.Found, QStringLiteral("Update-Dialog wurde angezeigt"));
  // Both are asked: no start was recorded in the form, and the dialog did not end as accepted.
  T.Check(!form.Started() && result != QDialog::Accepted, QStringLiteral("„Später“: Dialog ohne Installation geschlossen"));
  T.Check(!notes, QStringLiteral("keine Änderungsliste im Update-Dialog"));
  T.Check(version, QStringLiteral("neue Version im Dialog genannt"));
  T.Check(buttons, QStringLiteral("Knöpfe „Jetzt aktualisieren“ bzw. „Downloadseite öffnen“ und „Später“ vorhanden"));
}
