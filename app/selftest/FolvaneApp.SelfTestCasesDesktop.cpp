// The desktop-service cases: the single instance, the printer hand-over watcher, scanning,
// reading aloud and the brand typeface. Each checks what the program meets on this system
// (lock file and local socket, cups-pdf spool folders, SANE, espeak-ng, the bundled fonts).

#include "app/selftest/FolvaneApp.SelfTest.h"
#include "app/selftest/FolvaneApp.SelfTestCases.h"
#include "app/selftest/FolvaneApp.SelfTestFixtures.h"

#include "app/shell/FolvaneApp.I18n.h"
#include "app/shell/FolvaneApp.Instance.h"
#include "app/shell/FolvaneApp.Printer.h"
#include "app/shell/FolvaneApp.Scan.h"
#include "app/shell/FolvaneApp.Settings.h"
#include "app/shell/FolvaneApp.Speech.h"
#include "app/window/FolvaneApp.Main.h"
#include "controls/ribbon/ombRibbon.BrandFonts.h"
#include "platform/os/FvOs.Sane.h"
#include "platform/rtl/FvRtl.Exception.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
#include <QTextLayout>

#include <atomic>
#include <memory>
#include <cmath>
#include <thread>
#include <unistd.h>

namespace {

QString YesNo(bool A) { return A ? QStringLiteral("True") : QStringLiteral("False"); }

// A complete one-page PDF for the spool folder; the watcher only checks head and tail.
QByteArray SpoolPdf()
{
  return QByteArrayLiteral("%PDF-1.4\n1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj\n"
                           "2 0 obj<</Type/Pages/Kids[]/Count 0>>endobj\ntrailer<</Root 1 0 R>>\n%%EOF\n");
}

double LayoutWidth(const QString& AFamily, const QString& AText)
{
  QFont font(AFamily);
  font.setPointSizeF(14);
  QTextLayout layout(AText, font);
  layout.beginLayout();
  QTextLine line = layout.createLine();
  if (line.isValid()) line.setLineWidth(5000);
  layout.endLayout();
  return line.isValid() ? line.naturalTextWidth() : 0;
}

}  // namespace

void FvCaseSingleInstance(TfvCaseContext& C)
{
  TfvSelfTest& T = *C.Self;
  T.Check(!FvForwardToRunningInstance(), QStringLiteral("Selbsttest gibt nichts an eine laufende Instanz ab"));
  bool received = false;
  FvInstanceListen([&received](const QStringList&) { received = true; });
  T.Wait(100);
  // Linux: the receiver is a local socket beside the lock file; the self-test opens neither.
  TfvInstance& inst = FvInstance();
  T.Check(!inst.Listening(), QStringLiteral("kein Empfänger (lokaler Socket): Doppelklicks öffnen nicht im Selbsttest"));
  // Linux: the lock file stands for the instance mutex. Either nobody holds it, or the holder
  // is another process (the user's own window), never this one.
  QLockFile lock(inst.LockPath());
  lock.setStaleLockTime(0);
  bool free = lock.tryLock(0);
  if (free) {
    lock.unlock();
  } else {
    qint64 pid = 0;
    QString host, app;
    free = lock.getLockInfo(&pid, &host, &app) && pid != qint64(::getpid());
  }
  T.Check(free, QStringLiteral("Selbsttest belegt die Einzelinstanz nicht: ") + inst.LockPath());
  T.Check(!received, QStringLiteral("keine fremden Argumente empfangen"));
  FvInstanceListen({});
}

void FvCaseVirtualPrinter(TfvCaseContext& C)
{
  TfvSelfTest& T = *C.Self;
  // Linux: the cups-pdf queues write into folders of the user's data location.
  const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  const QString spool = FvPrinterSpoolFile();
  T.Check(!spool.isEmpty() && QFileInfo(spool) == QFileInfo(data + QStringLiteral("/Folvane/Drucker/Druck")),
          QStringLiteral("Anschluss des Druckers im Datenordner: ") + spool);
  const QString invoice = FvPrinterInvoiceSpoolFile();
  T.Check(!invoice.isEmpty() && QFileInfo(invoice) == QFileInfo(data + QStringLiteral("/Folvane/Drucker/Rechnung")),
          QStringLiteral("Anschluss des Druckers „Folvane E-Rechnung“: ") + invoice);

  // The watcher of the case works on folders of the output folder, so a watcher of the user's
  // session is neither disturbed nor taken for this one. Linux: lock file and stop file stand
  // for the mutex and the end event.
  const QString base = T.OutFile(QStringLiteral("druckerwache"));
  TfvPrinterWatchOptions opt;
  opt.RuntimeDir = base + QStringLiteral("/laufzeit");
  opt.SpoolDir = base + QStringLiteral("/ablage");
  opt.HandoverDir = base + QStringLiteral("/uebergabe");
  opt.Program = QStandardPaths::findExecutable(QStringLiteral("true"));
  QDir().mkpath(opt.RuntimeDir);
  const QString stop = opt.RuntimeDir + QStringLiteral("/Folvane-Druckerwache-Ende");
  const QString lockFile = opt.RuntimeDir + QStringLiteral("/Folvane-Druckerwache.lock");
  // The watcher's own wait ends on SIGTERM too; the self-test keeps its signals, so the case
  // waits on the stop file only.
  opt.Wait = [stop](int AMs) {
    for (int waited = 0;; waited += 20) {
      if (QFileInfo::exists(stop)) return true;
      if (waited >= AMs) return false;
      ::usleep(20 * 1000);
    }
  };
  // Shared with the worker, which may outlive the case when it does not end in time.
  struct TWatch {
    TfvPrinterWatchOptions Options;
    std::atomic<bool> Ended{false};
    std::atomic<bool> Ok{false};
  };
  auto watch = std::make_shared<TWatch>();
  watch->Options = opt;
  const std::atomic<bool>& ended = watch->Ended;
  const std::atomic<bool>& firstOk = watch->Ok;
  std::thread worker([watch] {
    watch->Ok = FvPrinterWatchRun(watch->Options);
    watch->Ended = true;
  });
  bool running = false;
  for (int i = 0; i < 100 && !running; ++i) {
    QLockFile probe(lockFile);
    if (QFileInfo::exists(lockFile) && !probe.tryLock(0)) running = true;
    else {
      if (probe.isLocked()) probe.unlock();
      T.Wait(50);
    }
  }
  T.Check(running, QStringLiteral("Druckerwächter läuft"));

  const int64_t t0 = FvElapsedMs();
  const bool second = FvPrinterWatchRun(opt);
  T.Check(!second && FvElapsedMs() - t0 < 2000, QStringLiteral("zweiter Wächter beendet sich sofort (einer je Sitzung)"));
  T.Check(!ended, QStringLiteral("erster Wächter läuft weiter"));

  // A job the queue finished: the watcher moves it into the hand-over folder.
  const QString job = opt.SpoolDir + QStringLiteral("/Druck/auftrag.pdf");
  QFile file(job);
  if (file.open(QIODevice::WriteOnly)) file.write(SpoolPdf());
  file.close();
  QFile::setPermissions(job, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  // Complete means untouched for a second; set its time back instead of waiting.
  if (file.open(QIODevice::ReadWrite)) {
    file.setFileTime(QDateTime::currentDateTime().addSecs(-5), QFileDevice::FileModificationTime);
    file.close();
  }
  // The watcher looks every 700 ms; on a busy machine a look can come late, so it has 15 s.
  bool taken = false;
  for (int i = 0; i < 300 && !taken; ++i) {
    taken = !QFile::exists(job) && !QDir(opt.HandoverDir).entryList({QStringLiteral("Druck-*.pdf")}, QDir::Files).isEmpty();
    if (!taken) T.Wait(50);
  }
  T.Check(taken, QStringLiteral("Wächter übernimmt einen gedruckten Auftrag"));

  QFile stopFile(stop);
  const bool stopMade = stopFile.open(QIODevice::WriteOnly);
  stopFile.close();
  T.Check(stopMade, QStringLiteral("Ende-Datei für das Setup angelegt: ") +
                        (stopMade ? QStringLiteral("ja") : stopFile.errorString()));
  for (int i = 0; i < 100 && stopMade && !ended; ++i) T.Wait(50);
  T.Check(ended && firstOk, QStringLiteral("Wächter endet auf die Ende-Datei des Setups"));
  if (ended) {
    worker.join();
    QFile::remove(stop);
  } else {
    worker.detach();  // the stop file stays, so it ends at its next look
  }

  // Linux: the spool folder exists, and the queues exist only where the setup added them.
  const bool cups = FvPrinterCupsInstalled();
  T.Log() << QStringLiteral("  CUPS-Warteschlangen eingerichtet: ") + YesNo(cups);
  T.Check(!FvPrinterSpoolDir().isEmpty() && QFileInfo(FvPrinterSpoolDir()).isDir(),
          QStringLiteral("Linux: Ablage der cups-pdf-Warteschlangen vorhanden"));
}

void FvCaseScanner(TfvCaseContext& C)
{
  TfvSelfTest& T = *C.Self;
  const bool a = FvScanAvailable();
  T.Log() << QStringLiteral("  Scannen verfügbar: ") + YesNo(a);
  // Linux: SANE is asked again; a device list that changes between two looks is no answer.
  T.Check(a == FvOsScanDevicePresent(), QStringLiteral("SANE-Geräteliste erkannt"));
  T.Check(!FvScanHasSystemDialog(), QStringLiteral("Linux: Farbe und Auflösung wählt das Programm (kein Scandialog)"));
}

void FvCaseSpeech(TfvCaseContext& C)
{
  TfvSelfTest& T = *C.Self;
  TfvMainForm& F = *T.Form();
  const bool a = FvSpeechAvailable();
  T.Log() << QStringLiteral("  Sprachausgabe verfügbar: ") + YesNo(a);
  // The command reads the current page: without a document the test PDF is opened for it.
  const bool opened = F.TabCount() == 0;
  if (opened) {
    if (!QFile::exists(C.LPdf)) FvWriteSelfTestPdf(C.LPdf);
    T.Exec(QStringLiteral("file.openpath:") + C.LPdf);
  }
  const QString missing = FvTr(QStringLiteral("Keine Sprachausgabe des Systems gefunden."));
  if (a) {
    // Linux: espeak-ng and an audio output stand for SAPI.
    bool ok = true;
    try {
      FvSpeak(QStringLiteral("Folvane liest vor."));
      T.Wait(300);
      FvStopSpeaking();
      FvStopSpeaking();
    } catch (const Exception& e) {
      ok = false;
      T.Log() << QStringLiteral("  Sprachausgabe: ") + e.Message();
    }
    T.Check(ok, QStringLiteral("Vorlesen über espeak-ng gestartet und abgebrochen"));
    T.Exec(QStringLiteral("view.speak"));
  } else {
    QString message;
    try {
      FvSpeak(QStringLiteral("Folvane liest vor."));
    } catch (const Exception& e) {
      message = e.Message();
    }
    T.Check(message == missing, QStringLiteral("ohne Sprachausgabe: verständliche Meldung"));
    FvStopSpeaking();
    F.ClearLastError();
    F.ExecuteCommand(QStringLiteral("view.speak"));
    T.Wait(30);
    T.Check(F.LastError().contains(missing),
            QStringLiteral("Ribbon „Vorlesen“ meldet die fehlende Sprachausgabe: ") + F.LastError());
    F.ClearLastError();
  }
  T.Exec(QStringLiteral("view.speakstop"));
  if (opened) T.Exec(QStringLiteral("file.close"));
}

void FvCaseBrandFont(TfvCaseContext& C)
{
  TfvSelfTest& T = *C.Self;
  if (OmbRibbonRegisterBrandFonts(QString())) {
    const QStringList families = QApplication::font().families();
    const QString family = families.isEmpty() ? QApplication::font().family() : families.first();
    const QString s = family.isEmpty() ? QStringLiteral("(kein Schriftdienst)")
                                       : family + QStringLiteral(" (TOmbrelFontService)");
    const QString first = s.section(u',', 0, 0).section(QStringLiteral(" ("), 0, 0).trimmed();
    T.Check(first.compare(QLatin1String("Ombrel Sans"), Qt::CaseInsensitive) == 0,
            QStringLiteral("Standardschrift ist Ombrel Sans: ") + s);
    const QString text = QStringLiteral("Willkommen bei Folvane – Rechnung 0123456789");
    const double w1 = LayoutWidth(QStringLiteral("Ombrel Sans"), text);
    const double w2 = LayoutWidth(QStringLiteral("Gibt Es Nicht Sans"), text);
    T.Log() << QString::asprintf("  Breite Ombrel Sans %.1f, unbekannte Schrift %.1f", w1, w2);
    T.Check(std::abs(w1 - w2) > 1,
            QString::asprintf("Textlayout zeichnet Ombrel Sans (%.1f) statt Ersatz (%.1f)", w1, w2));
  } else if (FindBrandFontFolder(QString()) == OmbRibbonBrandFontDirectory() &&
             !QFileInfo::exists(QDir(OmbRibbonBrandFontDirectory()).filePath(OmbRibbonBrandFontFiles().first()))) {
    // Linux: the brand faces are an outside asset the maker supplies; without them the
    // platform's font stays and the registration refuses unreadable faces.
    T.Log() << QStringLiteral("  Hausschrift mitgeliefert: ") + YesNo(false);
    T.Check(OmbRibbonBrandFontDirectory() == QDir::cleanPath(QCoreApplication::applicationDirPath()),
            QStringLiteral("ohne Hausschrift: gesucht im Programmordner ") + OmbRibbonBrandFontDirectory());
    const QStringList before = QApplication::font().families();
    T.Check(before.isEmpty() || before.first().compare(QLatin1String("Ombrel Sans"), Qt::CaseInsensitive) != 0,
            QStringLiteral("ohne Hausschrift: Standardschrift des Systems ") + before.join(QStringLiteral(", ")));
    const QString text = QStringLiteral("Willkommen bei Folvane – Rechnung 0123456789");
    const double w1 = LayoutWidth(QStringLiteral("Ombrel Sans"), text);
    const double w2 = LayoutWidth(QStringLiteral("Gibt Es Nicht Sans"), text);
    T.Log() << QString::asprintf("  Breite Ombrel Sans %.1f, unbekannte Schrift %.1f", w1, w2);
    T.Check(w1 > 1 && std::abs(w1 - w2) <= 1,
            QString::asprintf("ohne Hausschrift: Ersatzschrift zeichnet (%.1f wie %.1f)", w1, w2));
    const QString broken = T.OutFile(QStringLiteral("hausschrift-kaputt"));
    QDir().mkpath(broken + QStringLiteral("/Fonts/OmbrelSans"));
    for (const QString& name : OmbRibbonBrandFontFiles()) {
      QFile f(broken + QStringLiteral("/Fonts/OmbrelSans/") + name);
      if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write("keine Schrift");
    }
    const bool taken = OmbRibbonRegisterBrandFonts(broken);
    T.Check(!taken && QApplication::font().families() == before,
            QStringLiteral("unlesbare Schriftdateien nicht angemeldet, Standardschrift unverändert"));
    OmbRibbonRegisterBrandFonts(QString());
  } else {
    const QString dir = OmbRibbonBrandFontDirectory();
    QString s = QStringLiteral("Verzeichnis ") + dir;
    const QString file = QDir(dir).filePath(QStringLiteral("OmbrelSans-Regular.ttf"));
    if (QFontDatabase::addApplicationFont(file) >= 0) s += QStringLiteral(", Einzelanmeldung ohne Fehler");
    else s += QStringLiteral(", Einzelanmeldung: Schriftdatei nicht lesbar");
    T.Check(false, QStringLiteral("Schrift angemeldet – ") + s);
  }
}
