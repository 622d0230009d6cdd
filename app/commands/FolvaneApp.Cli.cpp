#include "app/commands/FolvaneApp.Cli.h"

#include "app/commands/FolvaneApp.CliCommands.h"
#include "app/document/FolvaneApp.Document.h"
#include "pdf/core/Folvane.Document.h"
#include "app/shell/FolvaneApp.I18n.h"
#include "app/shell/FolvaneApp.Process.h"
#include "platform/rtl/FvRtl.Files.h"
#include "platform/rtl/FvRtl.Exception.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringList>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <exception>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

// The output log; exists only while a command runs that writes it to a file (--out).
std::unique_ptr<QStringList> GOutputLog;
// A line given in pieces: whether one is open, the line so far for the log, and what of it is
// not yet written to the console (a last CR or high surrogate, whose partner may come next).
bool GPieceOpen = false;
QString GPieceLine;
QString GPieceCarry;
TfvPrinterWatchProc GPrinterWatch = nullptr;

void WriteAll(int AFd, const QByteArray& ABytes) noexcept
{
  const char* p = ABytes.constData();
  qsizetype left = ABytes.size();
  while (left > 0) {
    const ssize_t n = ::write(AFd, p, size_t(left));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // closed pipe, full disk: the log keeps the line anyway
    p += n;
    left -= n;
  }
}

// Line breaks inside a printed item follow the target: LF on the console, CR LF in the file.
QString WithLineEnds(QString AText, bool ACrLf)
{
  AText.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  if (ACrLf) AText.replace(u'\n', QStringLiteral("\r\n"));
  return AText;
}

QByteArray OutFileBytes(const QStringList& ALines)
{
  QString text;
  for (const QString& line : ALines) text += WithLineEnds(line, true) + QStringLiteral("\r\n");
  return QByteArray("\xEF\xBB\xBF", 3) + text.toUtf8();
}

// Handlers may rely on Qt's process set-up (locale, event dispatcher) being there.
// Qt's own event dispatcher, not GLib's: a command waits on no GLib source, and setting up
// GLib's main context pages in about 200 kB of code and data at every command's start. The
// caller's environment is back as it was once the application exists, so programs a command
// starts see no change.
std::unique_ptr<QCoreApplication> HeadlessApplication()
{
  if (QCoreApplication::instance()) return nullptr;
  static char name[] = "folvane";
  static char* argv[] = {name, nullptr};
  static int argc = 1;
  const bool hadNoGlib = qEnvironmentVariableIsSet("QT_NO_GLIB");
  const QByteArray oldNoGlib = qgetenv("QT_NO_GLIB");
  // Not the literal "1": the linker merges it into the tail of some far string, whose page
  // the start would then read.
  qputenv("QT_NO_GLIB", QByteArray(1, '1'));
  auto app = std::make_unique<QCoreApplication>(argc, argv);
  if (hadNoGlib)
    qputenv("QT_NO_GLIB", oldNoGlib);
  else
    qunsetenv("QT_NO_GLIB");
  return app;
}

int RunHandler(const TfvCliCommand& ACommand)
{
  try {
    return ACommand.Handler();
  } catch (const Exception& e) {
    FvCliOut(FvTrFmt("Fehler: %s", {e.Message()}));
  } catch (const std::exception& e) {
    FvCliOut(FvTrFmt("Fehler: %s", {QString::fromLocal8Bit(e.what())}));
  } catch (...) {
    FvCliOut(FvTrFmt("Fehler: %s", {FvTr("Unbekannter Fehler")}));
  }
  return 1;
}

}  // namespace

void FvCliSetPrinterWatch(TfvPrinterWatchProc AProc)
{
  GPrinterWatch = AProc;
}

bool FvRunCliTable(std::span<const TfvCliCommand> ATable, int& AExitCode)
{
  const QStringList args = FvArguments();
  if (args.isEmpty()) return false;
  const QString word = args.front().toLower();

  if (word == QStringLiteral("--druckerwache")) {
    if (!GPrinterWatch) return false;
    GPrinterWatch();
    AExitCode = 0;
    return true;
  }

  const TfvCliCommand* command = nullptr;
  for (const TfvCliCommand& c : ATable) {
    if (word == QLatin1StringView(c.Switch)) {
      command = &c;
      break;
    }
  }
  if (!command) return false;

  const auto app = command->Bare ? nullptr : HeadlessApplication();
  // A reader that went away must not kill the command with SIGPIPE.
  const auto oldPipe = std::signal(SIGPIPE, SIG_IGN);
  const QString out = FvCliOption(QStringLiteral("out"));
  if (!out.isEmpty()) GOutputLog = std::make_unique<QStringList>();

  int code = RunHandler(*command);
  if (GPieceOpen) FvCliOutLineEnd();

  if (!out.isEmpty() && !FvTryWriteFileAtomic(out, OutFileBytes(*GOutputLog))) {
    WriteAll(STDERR_FILENO,
             (FvTrFmt("Fehler: Die Ausgabedatei „%s“ konnte nicht geschrieben werden.", {out}) + u'\n').toUtf8());
    if (code == 0) code = 1;  // the caller asked for the file; without it the run did not succeed
  }

  GOutputLog.reset();
  std::signal(SIGPIPE, oldPipe);
  AExitCode = code;
  return true;
}

void FvCliOut(const QString& ALine)
{
  if (GPieceOpen) FvCliOutLineEnd();
  if (GOutputLog) GOutputLog->append(ALine);
  if (::fcntl(STDOUT_FILENO, F_GETFD) == -1) return;  // no standard output at all
  WriteAll(STDOUT_FILENO, (WithLineEnds(ALine, false) + u'\n').toUtf8());
}

void FvCliOutPiece(const QString& APiece)
{
  GPieceOpen = true;
  if (GOutputLog) GPieceLine += APiece;
  QString text = GPieceCarry + APiece;
  GPieceCarry.clear();
  if (!text.isEmpty() && (text.back() == u'\r' || text.back().isHighSurrogate())) {
    GPieceCarry = text.back();
    text.chop(1);
  }
  if (text.isEmpty() || ::fcntl(STDOUT_FILENO, F_GETFD) == -1) return;
  WriteAll(STDOUT_FILENO, WithLineEnds(text, false).toUtf8());
}

void FvCliOutLineEnd()
{
  GPieceOpen = false;
  if (GOutputLog) GOutputLog->append(std::exchange(GPieceLine, QString()));
  const QString rest = std::exchange(GPieceCarry, QString());
  if (::fcntl(STDOUT_FILENO, F_GETFD) == -1) return;
  WriteAll(STDOUT_FILENO, (WithLineEnds(rest, false) + u'\n').toUtf8());
}

QString FvCliArg(int AIndex)
{
  const QStringList args = FvArguments();
  if (AIndex < 0 || args.isEmpty()) return {};
  if (AIndex == 0) return args.front();
  int pos = 0;
  for (qsizetype i = 1; i < args.size(); ++i) {
    if (args[i].startsWith(QStringLiteral("--"))) continue;
    if (++pos == AIndex) return args[i];
  }
  return {};
}

QString FvCliOption(const QString& AName)
{
  const QString prefix = QStringLiteral("--") + AName + u'=';
  for (const QString& a : FvArguments()) {
    if (!a.startsWith(prefix, Qt::CaseInsensitive)) continue;
    QString v = a.mid(prefix.size());
    while (v.startsWith(u'"')) v.remove(0, 1);
    while (v.endsWith(u'"')) v.chop(1);
    return v;
  }
  return {};
}

std::unique_ptr<TfvDocument> FvCliOpen(const QString& AFileName, bool AVisual)
{
  if (AFileName.isEmpty())
    throw Exception(FvTrFmt("Die Datei „%s“ lässt sich nicht öffnen: %s", {AFileName, FvTr("kein Dateiname angegeben")}));
  QFile file(AFileName);
  if (!file.open(QIODevice::ReadOnly))
    throw Exception(FvTrFmt("Die Datei „%s“ lässt sich nicht öffnen: %s", {AFileName, file.errorString()}));
  auto doc = std::make_unique<TfvDocument>();
  // A plain PDF file of more than a few blocks is read as its parts are needed: the command ends
  // with the document, and the file need not sit in memory for a page or two. Reading a 256 KiB
  // file whole touched 64 fresh pages, a tenth of --info's own time; on demand it reads four
  // blocks. A tiny file is read whole, in fewer calls than its blocks would take.
  constexpr off_t kOnDemandFrom = off_t(64) << 10;
  struct stat st {};
  if (::fstat(file.handle(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= kOnDemandFrom) {
    const QByteArray head = file.read(1024);
    if (file.error() == QFileDevice::NoError && FvLooksLikePdf(head)) {
      file.close();
      doc->LoadPdfFile(AFileName, FvCliOption(QStringLiteral("password")), false);
      if (TpdfDocument* pdf = doc->Pdf()) FvCliRequirePages(*pdf);
      return doc;
    }
    file.seek(0);
  }
  const QByteArray data = file.readAll();
  if (file.error() != QFileDevice::NoError)
    throw Exception(FvTrFmt("Die Datei „%s“ lässt sich nicht lesen: %s", {AFileName, file.errorString()}));
  if (FvLooksLikePdf(data))
    doc->LoadPdf(AFileName, data, FvCliOption(QStringLiteral("password")), false);
  else
    doc->LoadInvoiceXml(AFileName, data, AVisual);
  if (TpdfDocument* pdf = doc->Pdf()) FvCliRequirePages(*pdf);
  return doc;
}

void FvCliRequirePages(TpdfDocument& ADocument)
{
  // A first page is found without walking the whole tree.
  try {
    ADocument.GetPage(0);
  } catch (const EpdfError&) {
    if (ADocument.PageCount() == 0) throw Exception(FvTr(QStringLiteral("Dokument ohne Seiten.")));
    throw;
  }
}
