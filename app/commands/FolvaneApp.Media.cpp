/*
 * Plays media embedded in a PDF by writing them to a temporary folder and handing the file to an
 * opener. Extraction settles the file type from a fixed table, reads the data, builds a harmless
 * file name and writes the file; each step raises before the next one starts. The opener is
 * process-wide state: a function set by the program, or the desktop's own handler while none is
 * set.
 */
#include "app/commands/FolvaneApp.Media.h"

#include "app/shell/FolvaneApp.I18n.h"
#include "app/shell/FolvaneApp.Process.h"
#include "platform/rtl/FvRtl.Files.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

namespace {

TfvFileOpener& Opener()
{
  // Created on first use, so an opener can be set at any time, even during start-up. Access is not
  // locked.
  static TfvFileOpener opener;
  return opener;
}

void OpenWithDesktop(const QString& AFileName)
{
  // A fixed program and the file as its one argument: nothing from the document is run.
  QProcess::startDetached(QStringLiteral("xdg-open"), {AFileName}, QFileInfo(AFileName).absolutePath());
}

}  // namespace

QString FvMediaExtension(const TpdfMediaItem& AItem)
{
  // The declared type wins; the file name is asked only when it is blank.
  QString mime = AItem.MimeType.trimmed().toLower();
  if (mime.isEmpty()) mime = PdfMediaMimeType(AItem.FileName).toLower();
  static const struct {
    const char* Mime;
    const char* Ext;
  } kTable[] = {
      {"video/mp4", ".mp4"},       {"video/quicktime", ".mov"}, {"video/webm", ".webm"}, {"video/x-msvideo", ".avi"},
      {"video/avi", ".avi"},       {"video/x-ms-wmv", ".wmv"},  {"video/mpeg", ".mpg"},  {"video/x-flv", ".flv"},
      {"audio/mpeg", ".mp3"},      {"audio/mp3", ".mp3"},       {"audio/wav", ".wav"},   {"audio/x-wav", ".wav"},
      {"audio/mp4", ".m4a"},       {"audio/aac", ".m4a"},       {"audio/ogg", ".ogg"},   {"audio/flac", ".flac"},
      {"audio/x-ms-wma", ".wma"},
  };
  for (const auto& row : kTable)
    if (mime == QLatin1String(row.Mime)) return QString::fromLatin1(row.Ext);
  // Empty means not playable, and FvExtractMedia refuses it, so the table decides which formats
  // are ever written.
  return {};
}

QString FvMediaExtractName(const TpdfMediaItem& AItem, const QString& AExtension)
{
  // With annotation 12, "C:\Clips/My.Film (1).mp4" becomes "My.Film (1)" and then "MyFilm
  // 1-12.mp4".
  QString name = AItem.FileName;
  name.replace(u'/', u'\\');
  name = name.section(u'\\', -1);
  const qsizetype dot = name.lastIndexOf(u'.');
  if (dot >= 0) name.truncate(dot);
  QString kept;
  for (QChar ch : name)
    if (ch.isLetterOrNumber() || ch == u' ' || ch == u'-' || ch == u'_') kept.append(ch);
  if (kept.isEmpty()) kept = QStringLiteral("medium");
  // Cut before the number is added, so the annotation number, which tells media of equal name
  // apart, and the extension always survive.
  kept.truncate(60);
  return kept + u'-' + QString::number(AItem.AnnotNum) + AExtension;
}

QString FvMediaFolder()
{
  QString base = FvUserTempDir();
  if (base.isEmpty()) base = QDir::tempPath();
  return QDir(base).filePath(QStringLiteral("Medien"));
}

QString FvExtractMedia(TpdfDocument& ADocument, const TpdfMediaItem& AItem)
{
  if (!AItem.Embedded) throw Exception(FvTr("Das Medium ist nicht im Dokument enthalten (Verweis auf eine externe Datei)."));
  const QString ext = FvMediaExtension(AItem);
  if (ext.isEmpty()) throw Exception(FvTr("Dieses Medienformat kann Folvane nicht wiedergeben."));
  const QByteArray data = PdfMediaData(ADocument, AItem);
  if (data.isEmpty()) throw Exception(FvTr("Das Medium konnte nicht gelesen werden."));
  const QString folder = FvMediaFolder();
  if (!QDir().mkpath(folder))
    throw Exception(FvTrFmt("Die Datei „%s“ konnte nicht geschrieben werden.", {folder}));
  const QString target = QDir(folder).filePath(FvMediaExtractName(AItem, ext));
  FvWriteFileAtomic(target, data);
  return target;
}

void FvPlayMedia(TpdfDocument& ADocument, const TpdfMediaItem& AItem)
{
  const QString file = FvExtractMedia(ADocument, AItem);
  // Looked up at each call, so a new opener takes effect at once.
  if (Opener())
    Opener()(file);
  else
    OpenWithDesktop(file);
}

// An empty function brings back the desktop's handler.
void FvSetMediaOpener(TfvFileOpener AOpener) { Opener() = std::move(AOpener); }
