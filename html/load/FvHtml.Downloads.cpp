/*
 * Collects response bodies, derives file names for them and moves finished files into a download
 * folder. A body on its way to disk goes into an exclusively created temporary file; the response
 * capture puts that step off until the body outgrows its memory threshold or a caller asks for the
 * file. PrepareDownloadFolder has to run first, because MoveToUniqueDownloadTarget refuses a
 * folder that differs from its canonical path. Name candidates pass through ChooseDownloadFileName
 * before placement. DownloadToDirectory runs the whole chain for data: and HTTP URLs.
 * GPlacementSupport, shared by the whole process, sets the first placement method tried.
 */
#include "html/load/FvHtml.Downloads.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QUrl>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// EnsureTemporaryFile copies its memory buffer in blocks of this size: 2,500,000 bytes go out as
// 1,048,576 + 1,048,576 + 402,848.
constexpr int64_t kCopyBlock = 1048576;

// Index 8 yields the dot, the other eleven positions draw from the 62 characters of kAlphabet.
// Uniqueness is not promised here; CreateTemporaryDownloadFile gets it from exclusive creation.
QString RandomShortName()
{
  static const char kAlphabet[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  QString name;
  for (int i = 0; i < 12; ++i) {
    if (i == 8) {
      name += u'.';
      continue;
    }
    name += QChar(kAlphabet[QRandomGenerator::global()->bounded(62)]);
  }
  return name;
}

// lstat looks at the entry itself, so a symbolic link counts as existing even when its target is
// missing. QFileInfo::exists follows links and would report such a name as free.
bool EntryExists(const QByteArray& APath)
{
  struct stat st;
  return ::lstat(APath.constData(), &st) == 0;
}

// The deepest existing entry on APath when it is a symbolic link that leads nowhere (or into a
// loop); empty otherwise. Entries below a dangling link cannot exist, so only that one counts.
QString DanglingLinkOnPath(const QString& APath)
{
  // With /data/dl a link to a missing folder and APath /data/dl/sub, lstat fails on sub, the loop
  // steps up to /data/dl, and that path is returned.
  QString path = QDir::cleanPath(APath);
  while (!path.isEmpty() && path != u"/") {
    if (EntryExists(QFile::encodeName(path))) {
      const QFileInfo info(path);
      return info.isSymLink() && !info.exists() ? path : QString();
    }
    path = QFileInfo(path).path();
  }
  return {};
}

enum TPlaceOutcome { poPlaced, poTaken };

std::atomic<THtmlDownloadPlacementSupport> GPlacementSupport{hdpsFull};

// A lowered GPlacementSupport is reported as EINVAL, the error of a file system that lacks
// RENAME_NOREPLACE, so PlaceWithoutReplacing takes the same fallback in both cases.
int RenameNoReplace(const QByteArray& ASource, const QByteArray& ATarget)
{
  if (GPlacementSupport.load() != hdpsFull) {
    errno = EINVAL;
    return -1;
  }
  return ::renameat2(AT_FDCWD, ASource.constData(), AT_FDCWD, ATarget.constData(), RENAME_NOREPLACE);
}

// EPERM is what link(2) reports on a file system without hard links; imitating it sends
// PlaceWithoutReplacing on to the plain rename.
int HardLink(const QByteArray& ASource, const QByteArray& ATarget)
{
  if (GPlacementSupport.load() == hdpsNoHardLinks) {
    errno = EPERM;
    return -1;
  }
  return ::link(ASource.constData(), ATarget.constData());
}

// Moves ASource to ATarget without ever replacing or following an entry at ATarget: a file or
// symbolic link planted there makes the name taken.
TPlaceOutcome PlaceWithoutReplacing(const QString& ASource, const QString& ATarget)
{
  const QByteArray source = QFile::encodeName(ASource);
  const QByteArray target = QFile::encodeName(ATarget);
  const auto fail = [&](int AErrno) {
    return EhtmlLoadError(QStringLiteral("Download konnte nicht abgelegt werden: %1: %2")
                              .arg(ATarget, QString::fromLocal8Bit(std::strerror(AErrno))));
  };
  if (RenameNoReplace(source, target) == 0) return poPlaced;
  if (errno == EEXIST) return poTaken;
  // These three codes mean that the kernel or file system does not support the flag, so the next
  // method is worth a try. Any other error ends the placement.
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) throw fail(errno);
  // Without no-replace renames a hard link claims the name just as atomically.
  if (HardLink(source, target) == 0) {
    if (::unlink(source.constData()) == 0) return poPlaced;
    // The error is kept before the second unlink can overwrite it. That unlink takes the new name
    // back, so a source that cannot be removed does not also stay behind under the target name.
    const int error = errno;
    ::unlink(target.constData());
    throw fail(error);
  }
  if (errno == EEXIST) return poTaken;
  if (errno != EPERM && errno != ENOTSUP && errno != EMLINK) throw fail(errno);
  // No hard links either (FAT and some network folders): rename(2) may replace an entry that
  // appears meanwhile, yet it never writes through a link.
  if (EntryExists(target)) return poTaken;
  if (::rename(source.constData(), target.constData()) == 0) return poPlaced;
  throw fail(errno);
}

// Gives -1 for a character that is no hexadecimal digit, which the percent decoders treat as a
// malformed escape. Two digits combine as in 4F: 4 * 16 + 15 = 79.
int HexValue(QChar AChar)
{
  const char16_t c = AChar.unicode();
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

// Covers control characters, path separators and characters that Windows rejects in names, plus
// invisible Unicode marks. A direction override such as 0x202E can make a name display with a
// different ending than it has.
bool IsUnsafeChar(char32_t AChar)
{
  if (AChar <= 31 || AChar == 127 || AChar == 0x061C || AChar == 0x200E || AChar == 0x200F || AChar == 0xFEFF) return true;
  if ((AChar >= 0x202A && AChar <= 0x202E) || (AChar >= 0x2066 && AChar <= 0x2069)) return true;
  return AChar == u'<' || AChar == u'>' || AChar == u':' || AChar == u'"' || AChar == u'/' || AChar == u'\\' ||
         AChar == u'|' || AChar == u'?' || AChar == u'*';
}

QString TrimTrailingSpacesAndDots(QString AText)
{
  while (!AText.isEmpty() && (AText.back() == u' ' || AText.back() == u'.')) AText.chop(1);
  return AText;
}

}  // namespace

void SetDownloadPlacementSupport(THtmlDownloadPlacementSupport ASupport) { GPlacementSupport.store(ASupport); }

// ---- Response capture ----

QString CreateTemporaryDownloadFile(const QString& AFolder, std::unique_ptr<QFile>& AFile)
{
  // Exclusive creation fails when the name exists, and the next round draws a new one. Other
  // failures, such as a folder without write permission, also use up the 100 attempts before the
  // error is raised. AFile is assigned only on success.
  for (int attempt = 0; attempt < 100; ++attempt) {
    const QString path = QDir(AFolder).filePath(QStringLiteral(".ombbrowser-") + RandomShortName() + QStringLiteral(".part"));
    auto file = std::make_unique<QFile>(path);
    if (file->open(QIODevice::ReadWrite | QIODevice::NewOnly)) {
      AFile = std::move(file);
      return path;
    }
  }
  throw EhtmlLoadError(QStringLiteral("Temporäre Datei im Download-Ordner konnte nicht angelegt werden: %1").arg(AFolder));
}

// A negative threshold becomes 0, which sends the first byte to disk, since 0 + 1 > 0. The
// directory is neither checked nor created until a body has to be written there.
THtmlBrowserResponseCapture::THtmlBrowserResponseCapture(const QString& ADirectory, int64_t AMemoryThreshold)
    : FDirectory(HtmlLoadTrim(ADirectory)), FMemoryThreshold(std::max<int64_t>(0, AMemoryThreshold))
{
}

THtmlBrowserResponseCapture::~THtmlBrowserResponseCapture()
{
  // The stream is closed before its file is removed. FTempPath is empty when nothing went to disk
  // or the file was detached after its move, and then nothing is deleted.
  FFileStream.reset();
  if (!FTempPath.isEmpty()) QFile::remove(FTempPath);
}

int64_t THtmlBrowserResponseCapture::Size() const
{
  // After PrepareFileForCommit the stream is gone and the memory empty, so this gives 0; a caller
  // that needs the size must ask before.
  if (FFileStream) return FFileStream->size();
  return FMemory.size();
}

void THtmlBrowserResponseCapture::ReceiveData(const char* AChunk, int64_t ALength)
{
  if (!AChunk || ALength <= 0) return;
  // The incoming block is counted in, so the threshold is the largest size kept in memory: with
  // 1048576, a body of exactly that size stays, and one byte more moves everything to disk first.
  if (!FFileStream && int64_t(FMemory.size()) + ALength > FMemoryThreshold) EnsureTemporaryFile();
  if (FFileStream) {
    if (FFileStream->write(AChunk, ALength) != ALength)
      throw EhtmlLoadError(QStringLiteral("%1: %2").arg(FTempPath, FFileStream->errorString()));
  } else {
    FMemory.append(AChunk, qsizetype(ALength));
  }
}

void THtmlBrowserResponseCapture::EnsureTemporaryFile()
{
  if (FFileStream) return;
  if (FDirectory.isEmpty()) throw EhtmlLoadError(QStringLiteral("A download directory is required"));
  // FDirectory takes over the canonical path, the form that MoveToUniqueDownloadTarget demands
  // when it is later given Directory().
  FDirectory = PrepareDownloadFolder(FDirectory);
  // FTempPath is set before anything is written, so the destructor removes the file if a write
  // below throws.
  FTempPath = CreateTemporaryDownloadFile(FDirectory, FFileStream);
  for (qsizetype at = 0; at < FMemory.size(); at += kCopyBlock) {
    const qsizetype n = std::min<qsizetype>(kCopyBlock, FMemory.size() - at);
    if (FFileStream->write(FMemory.constData() + at, n) != n)
      throw EhtmlLoadError(QStringLiteral("%1: %2").arg(FTempPath, FFileStream->errorString()));
  }
  FMemory = QByteArray();
}

bool THtmlBrowserResponseCapture::ReadBytes(int64_t AMaxBytes, QByteArray& ABytes)
{
  ABytes.clear();
  const int64_t size = Size();
  if (AMaxBytes <= 0 || size <= 0 || size > AMaxBytes || size > 2147483647) return false;
  if (!FFileStream) {
    ABytes = FMemory;
    return true;
  }
  FFileStream->flush();
  if (!FFileStream->seek(0)) return false;
  ABytes = FFileStream->read(size);
  // Reading moved the position; it returns to the end so that a later ReceiveData appends instead
  // of overwriting.
  FFileStream->seek(FFileStream->size());
  return ABytes.size() == size;
}

QString THtmlBrowserResponseCapture::PrepareFileForCommit()
{
  // A body still in memory is written out now, so small and large downloads leave the same way.
  // The capture owns the file until DetachCommittedFile. Call this once, after the last
  // ReceiveData: with stream and memory gone, a second call would start a new, empty file.
  EnsureTemporaryFile();
  FFileStream->close();
  FFileStream.reset();
  return FTempPath;
}

// ---- Names ----

bool UnquoteHeaderValue(const QString& AText, QString& AResult)
{
  AResult.clear();
  if (AText.size() < 2 || !AText.startsWith(u'"') || !AText.endsWith(u'"')) return false;
  // This is the index of the closing quote. A backslash passes the next character through, so
  // "a\"b" gives a"b; one right before the closing quote means that the quote was escaped and the
  // string never ended, hence false.
  const qsizetype end = AText.size() - 1;
  for (qsizetype i = 1; i < end; ++i) {
    if (AText[i] == u'\\') {
      if (i + 1 >= end) return false;
      ++i;
    }
    AResult += AText[i];
  }
  return true;
}

// Expects charset'language'value with the charset UTF-8 in either letter case; the language is
// ignored. UTF-8''na%C3%AFve.txt has its apostrophes at 5 and 6, and the bytes C3 AF become the
// single character ï.
bool DecodeRfc5987Value(const QString& AText, QString& AResult)
{
  AResult.clear();
  if (AText.isEmpty() || AText.size() > 8192) return false;
  const qsizetype q1 = AText.indexOf(u'\'');
  if (q1 < 1) return false;
  const qsizetype q2 = AText.indexOf(u'\'', q1 + 1);
  if (q2 < 0) return false;
  if (AText.left(q1).compare(u"UTF-8", Qt::CaseInsensitive) != 0) return false;
  QByteArray bytes;
  for (qsizetype i = q2 + 1; i < AText.size(); ++i) {
    const QChar c = AText[i];
    if (c == u'%') {
      const int hi = i + 1 < AText.size() ? HexValue(AText[i + 1]) : -1;
      const int lo = i + 2 < AText.size() ? HexValue(AText[i + 2]) : -1;
      if (hi < 0 || lo < 0) return false;
      bytes.append(char(hi * 16 + lo));
      i += 2;
    } else if (c.unicode() < 128) {
      bytes.append(char(c.unicode()));
    } else {
      return false;
    }
  }
  const QString text = QString::fromUtf8(bytes);
  // fromUtf8 replaces invalid sequences by U+FFFD, so encoding the text again exposes them: a lone
  // %FF comes back as EF BF BD and is refused.
  if (text.toUtf8() != bytes || text.isEmpty()) return false;
  AResult = text;
  return true;
}

// AName is raw text on success and may hold path separators; callers have to put it through
// ChooseDownloadFileName.
bool ContentDispositionFileName(const QString& AHeader, QString& AName)
{
  AName.clear();
  if (AHeader.isEmpty() || AHeader.size() > 8192 || AHeader.toUtf8().size() > 8192) return false;
  // Both patterns start at the beginning or at a semicolon, so a parameter such as xfilename does
  // not match. The quoted alternative of kPlain lets a semicolon stand inside quotes:
  // filename="a;b.txt" gives a;b.txt.
  static const QRegularExpression kExtended(QStringLiteral(R"((?i)(?:^|;)\s*filename\*\s*=\s*([^;]*))"));
  static const QRegularExpression kPlain(QStringLiteral(R"((?i)(?:^|;)\s*filename\s*=\s*("(?:\\.|[^"])*"|[^;]+))"));
  // Counting stops at two, because a parameter given more than once is ambiguous and is treated as
  // absent.
  const auto single = [&](const QRegularExpression& ARe, QString& AGroup) {
    int count = 0;
    for (auto it = ARe.globalMatch(AHeader); it.hasNext() && count < 2;) {
      AGroup = it.next().captured(1);
      ++count;
    }
    return count == 1;
  };
  QString group;
  // The extended form takes precedence, as it can carry non-ASCII text. When it is repeated,
  // quoted or cannot be decoded, the plain form gets its chance.
  if (single(kExtended, group)) {
    const QString value = HtmlLoadTrim(group);
    QString decoded;
    if (!value.isEmpty() && !value.startsWith(u'"') && DecodeRfc5987Value(value, decoded)) {
      AName = decoded;
      return true;
    }
  }
  if (single(kPlain, group)) {
    const QString value = HtmlLoadTrim(group);
    if (value.startsWith(u'"')) {
      QString unquoted;
      if (UnquoteHeaderValue(value, unquoted) && !unquoted.isEmpty()) {
        AName = unquoted;
        return true;
      }
    } else if (!value.isEmpty()) {
      AName = value;
      return true;
    }
  }
  return false;
}

QString FileNameFromUrl(const QString& AUrl)
{
  const QUrl url(HtmlLoadTrim(AUrl));
  if (!url.isValid()) return {};
  // The path is split while still percent-encoded, so an encoded slash is no separator here. From
  // /files/a%20b.txt the segment a%20b.txt is cut out and then decoded; a decoding error gives an
  // empty name, which callers replace by a fallback.
  const QString path = url.path(QUrl::FullyEncoded);
  if (path.isEmpty() || path.endsWith(u'/')) return {};
  try {
    return HtmlLoadUrlDecode(path.mid(path.lastIndexOf(u'/') + 1));
  } catch (const Exception&) {
    return {};
  }
}

QString SanitizeDownloadFileName(const QString& AText)
{
  QString text = HtmlLoadTrim(AText);
  // Only the part after the last slash or backslash survives: ..\dir\x.txt becomes x.txt.
  const qsizetype slash = std::max(text.lastIndexOf(u'/'), text.lastIndexOf(u'\\'));
  if (slash >= 0) text = text.mid(slash + 1);
  QString clean;
  for (const char32_t c : text.toUcs4()) {
    if (IsUnsafeChar(c))
      clean += u'_';
    else
      clean += QString::fromUcs4(&c, 1);
  }
  clean = TrimTrailingSpacesAndDots(HtmlLoadTrim(clean));
  if (clean.isEmpty()) return {};
  // A leading dot would hide the file on Linux, so .profile becomes _profile.
  if (clean.startsWith(u'.')) clean[0] = u'_';
  // Windows reserves device names whatever the extension, so the part before the first dot
  // decides: con.tar.gz becomes _con.tar.gz.
  const QString stem = clean.section(u'.', 0, 0).toUpper();
  static const QStringList kReserved = [] {
    QStringList list{QStringLiteral("CON"), QStringLiteral("PRN"), QStringLiteral("AUX"), QStringLiteral("NUL")};
    for (int i = 1; i <= 9; ++i) list << QStringLiteral("COM%1").arg(i) << QStringLiteral("LPT%1").arg(i);
    return list;
  }();
  if (kReserved.contains(stem)) clean.prepend(u'_');
  // The cut counts UTF-16 units and may split a surrogate pair, whose first half is then dropped.
  // It can also expose a dot or space at the end, hence the second trim: an a followed by 179 dots
  // and a b is cut to 180 units and ends up as a.
  if (clean.size() > 180) {
    clean.truncate(180);
    if (clean.back().isHighSurrogate()) clean.chop(1);
  }
  return TrimTrailingSpacesAndDots(clean);
}

// The last resort is a fixed word, so the result is never empty, and sanitizing makes it a single
// path component as MoveToUniqueDownloadTarget requires.
QString ChooseDownloadFileName(const QString& ACandidate, const QString& AFallback)
{
  QString name = SanitizeDownloadFileName(ACandidate);
  if (name.isEmpty()) name = SanitizeDownloadFileName(AFallback);
  if (name.isEmpty()) name = QStringLiteral("download");
  return name;
}

QString PrepareDownloadFolder(const QString& AFolder)
{
  const QString folder = QFileInfo(HtmlLoadTrim(AFolder)).absoluteFilePath();
  // ~/Downloads is often a link (or lies under one): the folder is resolved here, once, and
  // everything after works on the resolved path.
  if (const QString link = DanglingLinkOnPath(folder); !link.isEmpty())
    throw EhtmlLoadError(QStringLiteral("Download-Ordner führt über eine symbolische Verknüpfung ins Leere: %1").arg(link));
  if (!QDir().mkpath(folder))
    throw EhtmlLoadError(QStringLiteral("Download-Ordner konnte nicht angelegt werden: %1").arg(folder));
  const QFileInfo resolved(QFileInfo(folder).canonicalFilePath());
  if (resolved.filePath().isEmpty() || !resolved.isDir())
    throw EhtmlLoadError(QStringLiteral("Download-Ordner konnte nicht angelegt werden: %1").arg(folder));
  return resolved.filePath();
}

QString MoveToUniqueDownloadTarget(const QString& ASource, const QString& AFolder, const QString& AName)
{
  // A folder that is no longer its own canonical path had a link planted on it since it was resolved.
  const QString folder = QDir::cleanPath(AFolder);
  if (AFolder.isEmpty() || QFileInfo(folder).canonicalFilePath() != folder || !QFileInfo(folder).isDir())
    throw EhtmlLoadError(QStringLiteral("Unsafe download target path"));
  // The name must be one entry: a slash would lead into another folder, and a NUL would end the
  // path early in the system calls.
  if (AName.isEmpty() || AName == u"." || AName == u".." || AName.contains(u'/') || AName.contains(QChar(0)))
    throw EhtmlLoadError(QStringLiteral("Unsafe download target path"));
  // The last dot parts stem and extension, so a second archive.tar.gz becomes archive.tar (1).gz.
  // A dot at position 0 starts no extension.
  const qsizetype dot = AName.lastIndexOf(u'.');
  const QString extension = dot > 0 ? AName.mid(dot) : QString();
  const QString stem = dot > 0 ? AName.left(dot) : AName;
  for (int n = 0; n < 10000; ++n) {
    const QString candidate = n == 0 ? AName : QStringLiteral("%1 (%2)%3").arg(stem).arg(n).arg(extension);
    const QString path = QDir::cleanPath(QDir(folder).absoluteFilePath(candidate));
    if (QFileInfo(path).absolutePath() != folder) throw EhtmlLoadError(QStringLiteral("Unsafe download target path"));
    // The move itself decides whether a name is free, since the answer of an earlier check could
    // be outdated by now. Errors other than a taken name leave the loop as exceptions.
    if (PlaceWithoutReplacing(ASource, path) == poPlaced) return path;
  }
  throw EhtmlLoadError(QStringLiteral("No unused download target name available"));
}

bool DecodeDataUrl(const QString& AUrl, int64_t AMaxBytes, QByteArray& ABytes, QString& AMimeType)
{
  ABytes.clear();
  AMimeType.clear();
  if (!AUrl.startsWith(u"data:", Qt::CaseInsensitive)) return false;
  const qsizetype comma = AUrl.indexOf(u',', 5);
  if (comma < 0) return false;
  const QString meta = AUrl.mid(5, comma - 5);
  const QString payload = AUrl.mid(comma + 1);
  // Parameters such as charset are dropped from the type; an empty one becomes text/plain, the
  // default for data: URLs.
  QString mime = HtmlLoadTrim(meta.section(u';', 0, 0));
  if (mime.isEmpty()) mime = QStringLiteral("text/plain");
  static const QRegularExpression kBase64(QStringLiteral("(?i)(?:^|;)base64(?:;|$)"));
  const bool base64 = kBase64.match(meta).hasMatch();
  int64_t cap = AMaxBytes;
  // Base64 needs 4 characters for 3 bytes, and doubling leaves room for line breaks: 300 bytes
  // take 400 characters under a cap of 604. 1073741821 is the largest limit whose cap, 2147483646,
  // stays within 2147483647.
  if (base64) cap = AMaxBytes <= 1073741821 ? 2 * AMaxBytes + 4 : 2147483647;
  if (cap < 0 || cap > 2147483647) return false;
  QByteArray bytes;
  // Escapes are decoded one by one, the text between them in runs as UTF-8, with the cap tested
  // before each append. This precedes the Base64 step because its characters +, / and = may arrive
  // escaped.
  for (qsizetype i = 0; i < payload.size();) {
    if (payload[i] == u'%') {
      const int hi = i + 1 < payload.size() ? HexValue(payload[i + 1]) : -1;
      const int lo = i + 2 < payload.size() ? HexValue(payload[i + 2]) : -1;
      if (hi < 0 || lo < 0 || bytes.size() >= cap) return false;
      bytes.append(char(hi * 16 + lo));
      i += 3;
      continue;
    }
    qsizetype end = payload.indexOf(u'%', i);
    if (end < 0) end = payload.size();
    const QByteArray run = QStringView(payload).sliced(i, end - i).toUtf8();
    if (bytes.size() + run.size() > cap) return false;
    bytes += run;
    i = end;
  }
  if (base64) {
    // Pages and mail parts wrap long Base64 lines; ASCII white space carries no data.
    bytes.removeIf([](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; });
    auto decoded = QByteArray::fromBase64Encoding(bytes, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) return false;
    bytes = *decoded;
  }
  // For Base64 the cap bounded the encoded text, so the decoded size is tested as well. The
  // outputs are assigned past this point and stay empty on failure.
  if (bytes.size() > AMaxBytes) return false;
  ABytes = bytes;
  AMimeType = mime;
  return true;
}

bool THtmlBrowserResourceLoader::DownloadToDirectory(const QString& AUrl, const QString& ADirectory,
                                                     THtmlBrowserDownloadResult& ADownload, int64_t AMaxBytes,
                                                     const QString& AFallbackFileName,
                                                     const THtmlBrowserCancelQuery& AShouldCancel)
{
  ADownload = {};
  const QString url = HtmlLoadTrim(AUrl);
  const auto stop = [&] { return AShouldCancel && AShouldCancel(); };
  if (url.isEmpty() || HtmlLoadTrim(ADirectory).isEmpty() || AMaxBytes <= 0 || stop()) return false;
  const QString folder = PrepareDownloadFolder(ADirectory);
  const bool data = url.startsWith(u"data:", Qt::CaseInsensitive);
  const bool http = url.startsWith(u"http://", Qt::CaseInsensitive) || url.startsWith(u"https://", Qt::CaseInsensitive);
  if (!data && !http) return false;
  std::unique_ptr<QFile> file;
  QString tempPath;
  // Removes the temporary file on a return or exception until tempPath is cleared. It is destroyed
  // before file, so the file may still be open then, which Linux permits.
  struct TRemoveTemp {
    QString& Path;
    ~TRemoveTemp()
    {
      if (!Path.isEmpty()) QFile::remove(Path);
    }
  } removeTemp{tempPath};
  QString name;
  if (data) {
    QByteArray bytes;
    QString mime;
    if (!DecodeDataUrl(url, AMaxBytes, bytes, mime) || stop()) return false;
    tempPath = CreateTemporaryDownloadFile(folder, file);
    if (file->write(bytes) != bytes.size()) throw EhtmlLoadError(QStringLiteral("%1: %2").arg(tempPath, file->errorString()));
    file->close();
    if (stop()) return false;
    name = ChooseDownloadFileName(AFallbackFileName, QStringLiteral("download"));
    ADownload.FinalUrl = url;
    ADownload.MimeType = mime;
    ADownload.Size = bytes.size();
    ADownload.StatusCode = 200;
  } else {
    tempPath = CreateTemporaryDownloadFile(folder, file);
    THtmlBrowserRedirectTracker tracker(url, AShouldCancel, AMaxBytes);
    TfvNetRequest request = NewRequest(url);
    tracker.Attach(request);
    request.Headers.append(qMakePair(QByteArray("Accept"), QByteArray("*/*")));
    // The body goes to disk block by block. The lambda refers to file and tempPath, so both must
    // outlive Perform.
    request.Sink = [&](const char* AData, int64_t ALength, int64_t) {
      if (file->write(AData, ALength) != ALength) throw EhtmlLoadError(QStringLiteral("%1: %2").arg(tempPath, file->errorString()));
      return true;
    };
    std::unique_ptr<TfvNetClient> client = AcquireHttpClient();
    TfvNetResponse response;
    try {
      response = client->Perform(request);
    } catch (const EfvNetError&) {
      // The client is handed back before the error is judged. A network failure during a
      // cancellation becomes a plain false, others are passed on.
      ReleaseHttpClient(std::move(client));
      if (stop()) return false;
      throw;
    }
    ReleaseHttpClient(std::move(client));
    SaveCookiesAfterResponse(response);
    // Closing flushes buffered data, without which the size read next could be too small.
    file->close();
    const int64_t size = QFileInfo(tempPath).size();
    if (response.TooLarge || response.Cancelled || stop() || response.Status < 200 || response.Status > 299 || size > AMaxBytes)
      return false;
    ADownload.Size = size;
    ADownload.StatusCode = int32_t(response.Status);
    ADownload.FinalUrl = HtmlLoadTrim(tracker.FinalUrl());
    if (ADownload.FinalUrl.isEmpty()) ADownload.FinalUrl = url;
    ADownload.MimeType = HtmlLoadTrim(QString::fromUtf8(response.Header("Content-Type")));
    // Order of preference: Content-Disposition, the caller's fallback, then the last segment of
    // the URL reached after redirects. urlName also steps in when sanitizing leaves nothing of the
    // preferred name.
    const QString urlName = ChooseDownloadFileName(FileNameFromUrl(ADownload.FinalUrl), QStringLiteral("download"));
    if (!ContentDispositionFileName(HtmlLoadTrim(QString::fromUtf8(response.Header("Content-Disposition"))), name)) {
      if (!HtmlLoadTrim(AFallbackFileName).isEmpty())
        name = ChooseDownloadFileName(AFallbackFileName, urlName);
      else
        name = urlName;
    }
    name = ChooseDownloadFileName(name, urlName);
  }
  file.reset();
  const QString placed = MoveToUniqueDownloadTarget(tempPath, folder, name);
  // The temporary name no longer exists; clearing it disarms removeTemp.
  tempPath.clear();
  ADownload.FullPath = placed;
  ADownload.FileName = QFileInfo(placed).fileName();
  const QFileInfo info(placed);
  return info.exists() && info.size() == ADownload.Size;
}
