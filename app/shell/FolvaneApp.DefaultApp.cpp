/*
 * Writes the desktop entry and icon files below the user's data folder and runs xdg-mime as a
 * child process to set or read the PDF association. Making the program the default is a fixed
 * sequence: the files are written, the association is set by the entry's file name, and the result
 * is read back. The first step that fails ends the sequence, and files written before it stay in
 * place. Nothing is cached here, so each state query starts xdg-mime anew, either blocking the
 * caller or through signals.
 */
#include "app/shell/FolvaneApp.DefaultApp.h"

#include "app/shell/FolvaneApp.Branding.h"
#include "app/shell/FolvaneApp.I18n.h"
#include "app/shell/FolvaneApp.Settings.h"
#include "platform/rtl/FvRtl.Files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>

namespace {

constexpr int kXdgMimeWaitMs = 30000;  // a hung xdg-mime must not hang the program

// Characters that force quoting of an Exec argument.
bool NeedsQuoting(const QString& APath)
{
  // "%" is missing from this set because FvDesktopExecLine doubles it whether or not the path is
  // quoted.
  static const QString reserved = QStringLiteral(" \t\"'\\><~|&;$*?#()`");
  for (QChar c : APath)
    if (reserved.contains(c)) return true;
  return false;
}

// True means that the file now holds AData, whether or not it was written. A missing or unreadable
// file counts as changed and goes on to the write; AError is set only on failure.
bool WriteIfChanged(const QString& AFile, const QByteArray& AData, QString& AError)
{
  QFile old(AFile);
  if (old.open(QIODevice::ReadOnly) && old.readAll() == AData) return true;
  old.close();
  if (!QDir().mkpath(QFileInfo(AFile).absolutePath())) {
    AError = FvTrFmt("Der Ordner für %s lässt sich nicht anlegen.", {AFile});
    return false;
  }
  if (QString reason; !FvTryWriteFileAtomic(AFile, AData, &reason)) {
    AError = FvFileWriteMessage(AFile, reason);
    return false;
  }
  return true;
}

// Runs xdg-mime with the arguments; false when it cannot start, hangs or fails.
bool RunXdgMime(const QStringList& AArgs, QString& AOutput)
{
  QProcess p;
  p.start(QStringLiteral("xdg-mime"), AArgs);
  if (!p.waitForStarted() || !p.waitForFinished(kXdgMimeWaitMs)) {
    p.kill();
    // kill() only asks for the end; this wait lets the process finish before p is destroyed.
    p.waitForFinished();
    return false;
  }
  // xdg-mime ends its answer with a line break; without the trim the exact comparison in StateOf
  // would not match.
  AOutput = QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
  return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// An empty answer, meaning that no program is set, also gives 2. State 0 is not decided here but
// by the callers, when xdg-mime failed.
int StateOf(const QString& ADesktop) { return ADesktop == QLatin1String(kFvDesktopFileName) ? 1 : 2; }

}  // namespace

QString FvXdgDataHome()
{
  const QString env = qEnvironmentVariable("XDG_DATA_HOME");
  if (!env.isEmpty() && QDir::isAbsolutePath(env)) return QDir::cleanPath(env);
  return QDir::homePath() + QStringLiteral("/.local/share");
}

QString FvDesktopFilePath()
{
  return FvXdgDataHome() + QStringLiteral("/applications/") + QLatin1String(kFvDesktopFileName);
}

bool FvDesktopExecLine(const QString& AProgramPath, QString& AExec)
{
  if (AProgramPath.isEmpty() || !QDir::isAbsolutePath(AProgramPath)) return false;
  // A line break in the path would end the Exec line and start a new line of the entry, so such
  // paths are refused rather than escaped.
  for (QChar c : AProgramPath)
    if (c.category() == QChar::Other_Control) return false;
  QString program = AProgramPath;
  if (NeedsQuoting(program)) {
    QString quoted;
    for (QChar c : program) {
      if (c == u'"' || c == u'`' || c == u'$' || c == u'\\') quoted += u'\\';
      quoted += c;
    }
    program = u'"' + quoted + u'"';
  }
  // Field codes start with "%"; a literal one is doubled. The value's own escape doubles
  // every backslash.
  program.replace(QStringLiteral("%"), QStringLiteral("%%"));
  // This has to follow the quoting, because the backslashes added there need doubling too: /opt/a
  // $b becomes "/opt/a \$b" and then "/opt/a \\$b". The field code is appended last, since the
  // doubling of "%" would otherwise turn it into a literal.
  program.replace(QStringLiteral("\\"), QStringLiteral("\\\\"));
  AExec = program + QStringLiteral(" %f");
  return true;
}

QString FvDesktopEntryText(const QString& AProgramPath)
{
  QString exec;
  if (!FvDesktopExecLine(AProgramPath, exec)) return {};
  // The three values go into one arg() call, which replaces all markers in a single pass. With
  // chained calls, a path containing "%2" would have part of its own text replaced.
  return QStringLiteral("[Desktop Entry]\n"
                        "Type=Application\n"
                        "Version=1.4\n"
                        "Name=Folvane\n"
                        "GenericName=PDF-Betrachter\n"
                        "Comment=PDF-Betrachter und -Editor mit E-Rechnungs-Werkzeugen\n"
                        "Exec=%1\n"
                        "Icon=%2\n"
                        "Terminal=false\n"
                        "MimeType=%3;\n"
                        "Categories=Office;Viewer;\n")
      .arg(exec, QLatin1String(kFvAppIconName), QLatin1String(kFvPdfMimeType));
}

bool FvRegisterPdfApp(const QString& AProgramPath, const TfvIconRenderer& ARenderIcon, QString& AError)
{
  // The path is checked before anything is written, so a refused path leaves no files behind.
  const QString entry = FvDesktopEntryText(AProgramPath);
  if (entry.isEmpty()) {
    AError = FvTrFmt("Der Programmpfad %s lässt sich nicht in einen Desktop-Eintrag schreiben.", {AProgramPath});
    return false;
  }
  if (!WriteIfChanged(FvDesktopFilePath(), entry.toUtf8(), AError)) return false;
  const QString icons = FvXdgDataHome() + QStringLiteral("/icons/hicolor/");
  const QString name = QLatin1String(kFvAppIconName);
  if (!WriteIfChanged(icons + QStringLiteral("scalable/apps/") + name + QStringLiteral(".svg"),
                      FvLogoSvgSource().toUtf8(), AError))
    return false;
  if (ARenderIcon)
    for (int size : kFvAppIconSizes) {
      // An empty result skips just this size; the other sizes and the SVG are still installed.
      const QByteArray png = ARenderIcon(size);
      if (png.isEmpty()) continue;
      // Both markers take the same number, so 48 gives "48x48/apps/".
      const QString folder = QStringLiteral("%1x%1/apps/").arg(size);
      if (!WriteIfChanged(icons + folder + name + QStringLiteral(".png"), png, AError)) return false;
    }
  return true;
}

bool FvQueryDefaultPdfDesktop(QString& ADesktop)
{
  return RunXdgMime({QStringLiteral("query"), QStringLiteral("default"), QLatin1String(kFvPdfMimeType)}, ADesktop);
}

int FvDefaultPdfAppState()
{
  QString desktop;
  return FvQueryDefaultPdfDesktop(desktop) ? StateOf(desktop) : 0;
}

// AResult runs at most once: finished and FailedToStart exclude each other, and a crash, which
// raises both signals, is left to finished. A null context returns without any call. Unlike the
// blocking query, this one sets no time limit.
void FvDefaultPdfAppStateAsync(QObject* AContext, std::function<void(int)> AResult)
{
  if (!AContext) return;
  auto* p = new QProcess(AContext);
  QObject::connect(p, &QProcess::finished, AContext, [p, AResult](int ACode, QProcess::ExitStatus AStatus) {
    const QString out = QString::fromLocal8Bit(p->readAllStandardOutput()).trimmed();
    // The process object is emitting this signal, so it may only be deleted later, from the event
    // loop.
    p->deleteLater();
    if (AResult) AResult(AStatus == QProcess::NormalExit && ACode == 0 ? StateOf(out) : 0);
  });
  QObject::connect(p, &QProcess::errorOccurred, AContext, [p, AResult](QProcess::ProcessError AError) {
    if (AError != QProcess::FailedToStart) return;  // the others end in finished
    p->deleteLater();
    if (AResult) AResult(0);
  });
  // Started after both connections, since a failed start can be signalled from within start().
  p->start(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"), QLatin1String(kFvPdfMimeType)});
}

bool FvMakeDefaultPdfApp(const QString& AProgramPath, const TfvIconRenderer& ARenderIcon, QString& AError)
{
  if (!FvRegisterPdfApp(AProgramPath, ARenderIcon, AError)) return false;
  QString out;
  if (!RunXdgMime({QStringLiteral("default"), QLatin1String(kFvDesktopFileName), QLatin1String(kFvPdfMimeType)}, out)) {
    AError = FvTr("xdg-mime konnte Folvane nicht als Standardprogramm eintragen.");
    return false;
  }
  QString desktop;
  // Success of the set command alone is not taken as proof; the name read back must be this
  // program's entry.
  if (!FvQueryDefaultPdfDesktop(desktop) || StateOf(desktop) != 1) {
    AError = FvTr("Die Zuordnung ließ sich nicht bestätigen: xdg-mime nennt ein anderes Programm.");
    return false;
  }
  return true;
}

bool FvDefaultAppAskSuppressed()
{
  // Only the exact text "1" suppresses the question; a setting that was never stored reads as not
  // suppressed.
  return FvSettings().GetString(QLatin1String(kFvDefaultAppAskSetting), QString()) == QLatin1String("1");
}

void FvSetDefaultAppAskSuppressed(bool AValue)
{
  FvSettings().SetString(QLatin1String(kFvDefaultAppAskSetting), AValue ? QStringLiteral("1") : QStringLiteral("0"));
  FvSettings().Save();
}
