#include "app/shell/FolvaneApp.ExternalUrl.h"

#include "app/shell/FolvaneApp.I18n.h"
#include "platform/rtl/FvRtl.Exception.h"
#include "platform/rtl/FvRtl.Links.h"

#include <QProcess>
#include <QStringList>
#include <QUrl>

namespace {

TfvExternalUrlOpener& Opener()
{
  static TfvExternalUrlOpener opener;
  return opener;
}

bool IsMailField(const QString& AName)
{
  // Fields such as "attach" or "attachment" make some mail programs add a local file.
  static const char* const kKept[] = {"to", "cc", "bcc", "subject", "body"};
  for (const char* kept : kKept)
    if (AName.compare(QLatin1StringView(kept), Qt::CaseInsensitive) == 0) return true;
  return false;
}

}  // namespace

QString FvExternalUrlForHandOver(const QString& AUrl)
{
  if (!AUrl.startsWith(u"mailto:", Qt::CaseInsensitive)) return AUrl;
  const qsizetype query = AUrl.indexOf(u'?');
  if (query < 0) return AUrl;
  // A fragment has no meaning in a mail address; it is dropped with the query's rest.
  qsizetype end = AUrl.indexOf(u'#', query);
  if (end < 0) end = AUrl.size();
  QStringList kept;
  for (const QString& pair : AUrl.mid(query + 1, end - query - 1).split(u'&', Qt::SkipEmptyParts)) {
    const QString name = pair.section(u'=', 0, 0);
    // The name is compared decoded, so "%61ttach" is "attach".
    if (IsMailField(QUrl::fromPercentEncoding(name.toUtf8()))) kept << pair;
  }
  QString result = AUrl.left(query);
  if (!kept.isEmpty()) result += u'?' + kept.join(u'&');
  return result;
}

void FvOpenExternalUrl(const QString& AUrl)
{
  if (!FvIsWebOrMailLink(AUrl)) throw Exception(FvTr("Nur Web- und E-Mail-Verknüpfungen werden geöffnet."));
  const QString url = FvExternalUrlForHandOver(AUrl);
  if (Opener()) {
    Opener()(url);
    return;
  }
  // One argument, no shell: nothing in the address is ever read as a command or an option
  // (every address that gets here begins with a letter, never with "-").
  QProcess::startDetached(QStringLiteral("xdg-open"), {url});
}

void FvSetExternalUrlOpener(TfvExternalUrlOpener AOpener) { Opener() = std::move(AOpener); }
