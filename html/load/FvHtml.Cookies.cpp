#include "html/load/FvHtml.BrowserResources.h"

#include "platform/rtl/FvRtl.DateTime.h"
#include "platform/rtl/FvRtl.Files.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

constexpr int64_t kMaxCookieFileBytes = 1048576;
constexpr int kMaxCookies = 3300;
const QByteArray kBom("\xEF\xBB\xBF");

// The cookie file keeps expiry as a day count in local time.
double ExpiresToDays(int64_t AUnixSeconds)
{
  const QDateTime local = QDateTime::fromSecsSinceEpoch(AUnixSeconds, Qt::LocalTime);
  return FvDateTimeFromQt(QDateTime(local.date(), local.time(), Qt::UTC));
}

int64_t DaysToExpires(double ADays)
{
  if (ADays == 0) return 0;
  const QDateTime fields = FvDateTimeToQt(ADays);
  return QDateTime(fields.date(), fields.time(), Qt::LocalTime).toSecsSinceEpoch();
}

bool HasLineBreakOrNul(const QString& AText)
{
  for (const QChar c : AText)
    if (c == u'\0' || c == u'\r' || c == u'\n') return true;
  return false;
}

void AppendJsonString(QByteArray& AOut, const QString& AText)
{
  AOut += '"';
  for (const QChar ch : AText) {
    const char16_t c = ch.unicode();
    switch (c) {
      case u'"': AOut += "\\\""; break;
      case u'\\': AOut += "\\\\"; break;
      case u'\b': AOut += "\\b"; break;
      case u'\t': AOut += "\\t"; break;
      case u'\n': AOut += "\\n"; break;
      case u'\f': AOut += "\\f"; break;
      case u'\r': AOut += "\\r"; break;
      default:
        if (c < 32 || c > 127)
          AOut += "\\u" + QByteArray::number(c, 16).toUpper().rightJustified(4, '0');
        else
          AOut += char(c);
    }
  }
  AOut += '"';
}

QByteArray ReadCookieText(const QString& APath, bool& AExists)
{
  QFile file(APath);
  AExists = file.exists();
  if (!AExists || !file.open(QIODevice::ReadOnly)) return {};
  QByteArray text = file.read(kMaxCookieFileBytes + 1);
  if (text.startsWith(kBom)) text.remove(0, kBom.size());
  return text;
}

}  // namespace

bool IsPersistableCookie(const TfvNetCookie& ACookie, int64_t AUnixNow)
{
  const QString& n = ACookie.Name;
  if (n.isEmpty() || n.size() > 65536 || HasLineBreakOrNul(n) || n.contains(u';') || n.contains(u'=')) return false;
  if (ACookie.Value.size() > 65536 || HasLineBreakOrNul(ACookie.Value)) return false;
  for (const QString* s : {&ACookie.Domain, &ACookie.Path})
    if (s->isEmpty() || s->size() > 65536 || HasLineBreakOrNul(*s)) return false;
  if (n.toUtf8().size() + ACookie.Value.toUtf8().size() > 4096) return false;
  if (ACookie.Domain.toUtf8().size() > 1024 || ACookie.Path.toUtf8().size() > 1024) return false;
  QString domain = HtmlLoadTrim(ACookie.Domain);
  while (domain.startsWith(u'.')) domain.remove(0, 1);
  if (domain.isEmpty() || domain.contains(u'/') || domain.contains(u'\\') || domain.contains(u':') || domain.contains(u' '))
    return false;
  if (!ACookie.Path.startsWith(u'/')) return false;
  return ACookie.Expires > AUnixNow;
}

QString THtmlBrowserResourceLoader::CookieHeaderFor(const QString& AUrl) const
{
  return FCookieManager->CookieHeaderFor(AUrl, NowUtcMs() / 1000);
}

QByteArray THtmlBrowserResourceLoader::SerializeCookieJar() const
{
  const int64_t now = NowUtcMs() / 1000;
  QByteArray out = "{\"version\":1,\"cookies\":[";
  int count = 0;
  for (const TfvNetCookie& c : FCookieManager->List()) {
    if (!IsPersistableCookie(c, now)) continue;
    if (count == kMaxCookies) break;
    if (count++ > 0) out += ',';
    out += "{\"name\":";
    AppendJsonString(out, c.Name);
    out += ",\"value\":";
    AppendJsonString(out, c.Value);
    out += ",\"expires\":" + QByteArray::number(ExpiresToDays(c.Expires), 'g', 17);
    out += ",\"domain\":";
    AppendJsonString(out, c.HostOnly ? c.Domain : u'.' + c.Domain);
    out += ",\"path\":";
    AppendJsonString(out, c.Path);
    out += QByteArray(",\"secure\":") + (c.Secure ? "true" : "false");
    out += QByteArray(",\"httpOnly\":") + (c.HttpOnly ? "true" : "false") + '}';
  }
  out += "]}";
  return out;
}

QString THtmlBrowserResourceLoader::CookieStoragePath() const
{
  std::scoped_lock lock(FCookiePersistenceLock);
  return FCookieStoragePath;
}

void THtmlBrowserResourceLoader::ConfigurePersistentCookies(const QString& AStoragePath)
{
  const QString trimmed = HtmlLoadTrim(AStoragePath);
  const QString path = trimmed.isEmpty() ? QString() : QFileInfo(trimmed).absoluteFilePath();
  std::scoped_lock lock(FCookiePersistenceLock);
  // Paths are compared exactly: letter case makes another file here.
  if (path == FCookieStoragePath) return;
  FCookieManager->Clear();
  FCookieStoragePath = path;
  FLastPersistentCookieState.clear();
  if (!path.isEmpty())
    LoadCookieFile();
  else
    FLastPersistentCookieState = SerializeCookieJar();
}

void THtmlBrowserResourceLoader::ClearCookies()
{
  std::scoped_lock lock(FCookiePersistenceLock);
  FCookieManager->Clear();
  const QByteArray state = SerializeCookieJar();
  FLastPersistentCookieState.clear();
  if (!FCookieStoragePath.isEmpty())
    SaveCookieFile(true);
  else
    FLastPersistentCookieState = state;
}

bool THtmlBrowserResourceLoader::LoadCookieFile()
{
  const QFileInfo info(FCookieStoragePath);
  if (!info.exists()) {
    FLastPersistentCookieState = SerializeCookieJar();
    return true;
  }
  if (info.size() == 0 || info.size() > kMaxCookieFileBytes) return false;
  try {
    bool exists = false;
    const QByteArray text = ReadCookieText(FCookieStoragePath, exists);
    const QJsonDocument doc = QJsonDocument::fromJson(text);
    if (!doc.isObject()) return false;
    const QJsonObject root = doc.object();
    if (root.value(QStringLiteral("version")).toDouble(0) != 1) return false;
    if (!root.value(QStringLiteral("cookies")).isArray()) return false;
    const QJsonArray cookies = root.value(QStringLiteral("cookies")).toArray();
    const int64_t now = NowUtcMs() / 1000;
    for (qsizetype i = 0; i < std::min<qsizetype>(cookies.size(), kMaxCookies); ++i) {
      if (!cookies[i].isObject()) continue;
      const QJsonObject o = cookies[i].toObject();
      TfvNetCookie c;
      c.Name = o.value(QStringLiteral("name")).toString();
      c.Value = o.value(QStringLiteral("value")).toString();
      c.Domain = o.value(QStringLiteral("domain")).toString();
      c.Path = o.value(QStringLiteral("path")).toString();
      c.Expires = DaysToExpires(o.value(QStringLiteral("expires")).toDouble(0));
      c.Secure = o.value(QStringLiteral("secure")).toBool(false);
      c.HttpOnly = o.value(QStringLiteral("httpOnly")).toBool(false);
      if (!IsPersistableCookie(c, now)) continue;
      QString domain = HtmlLoadTrim(c.Domain);
      c.HostOnly = !domain.startsWith(u'.');
      while (domain.startsWith(u'.')) domain.remove(0, 1);
      c.Domain = domain;
      FCookieManager->Add(c);
    }
    FLastPersistentCookieState = text;
    return true;
  } catch (...) {
    FCookieManager->Clear();
    return false;
  }
}

bool THtmlBrowserResourceLoader::SaveCookieFile(bool AForce)
{
  if (FCookieStoragePath.isEmpty()) return false;
  const QByteArray state = SerializeCookieJar();
  if (!AForce && state == FLastPersistentCookieState) return true;
  if (state.size() > kMaxCookieFileBytes) return false;
  const QFileInfo info(FCookieStoragePath);
  if (!QDir().mkpath(info.absolutePath())) return false;
  // The file holds session secrets: owner only, replaced atomically.
  const bool written = FvTryWriteFileAtomic(FCookieStoragePath, [&](QIODevice& ADevice) {
    if (auto* f = qobject_cast<QFileDevice*>(&ADevice)) f->setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const QByteArray bytes = kBom + state;
    return ADevice.write(bytes) == bytes.size();
  });
  if (!written) return false;
  QFile::setPermissions(FCookieStoragePath, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  bool exists = false;
  if (ReadCookieText(FCookieStoragePath, exists) != state || !exists) return false;
  FLastPersistentCookieState = state;
  return true;
}

void THtmlBrowserResourceLoader::SaveCookiesAfterResponse(const TfvNetResponse& AResponse)
{
  if (!AResponse.SetCookies) return;
  std::scoped_lock lock(FCookiePersistenceLock);
  SaveCookieFile(false);
}
