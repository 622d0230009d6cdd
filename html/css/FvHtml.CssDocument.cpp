#include "html/css/FvHtml.CssDocument.h"

#include "html/css/FvHtml.CssText.h"
#include "html/css/FvHtml.CssValues.h"
#include "html/dom/FvHtml.RegexPool.h"
#include "platform/rtl/FvRtl.Math.h"

#include <deque>
#include <map>
#include <mutex>

using namespace FvCss;

namespace {

const QString kStylePattern = QStringLiteral("(?is)<style\\b[^>]*>(.*?)</style>");

struct TParsedSheetCache {
  std::mutex Lock;
  std::map<QString, std::unique_ptr<THtmlCssStylesheet>> Sheets;
  std::deque<QString> Order;
};

TParsedSheetCache& ParsedSheets()
{
  static TParsedSheetCache cache;
  return cache;
}

thread_local const THtmlComputedStyleMap* GThreadMap = nullptr;

// Comments and HTML comment marks become a space; inside strings, escapes and an unquoted url(
// they are text.
QString WithoutComments(const QString& AText)
{
  QString out;
  out.reserve(AText.size());
  const qsizetype n = AText.size();
  char16_t quote = 0;
  bool url = false;
  for (qsizetype i = 0; i < n; ++i) {
    const char16_t c = AText[i].unicode();
    if (c == u'\\' && i + 1 < n) {
      out += AText[i];
      out += AText[++i];
      continue;
    }
    if (quote != 0 || url) {
      // A string also ends at a line break, as an unclosed one does in CSS.
      if (c == quote || (quote != 0 && c == u'\n') || (url && quote == 0 && c == u')')) quote = 0, url = false;
      out += AText[i];
      continue;
    }
    if (c == u'/' && i + 1 < n && AText[i + 1] == u'*') {
      const qsizetype end = AText.indexOf(QLatin1String("*/"), i + 2);
      i = end < 0 ? n : end + 1;
      out += u' ';
      continue;
    }
    if (QStringView(AText).sliced(i).startsWith(QLatin1String("<!--"))) {
      i += 3;
      out += u' ';
      continue;
    }
    if (QStringView(AText).sliced(i).startsWith(QLatin1String("-->"))) {
      i += 2;
      out += u' ';
      continue;
    }
    if (c == u'"' || c == u'\'') quote = c;
    else if ((c == u'(') && i >= 3 && QStringView(AText).sliced(i - 3, 3).compare(QLatin1String("url"), Qt::CaseInsensitive) == 0) {
      qsizetype j = i + 1;
      while (j < n && AText[j].unicode() <= 32) ++j;
      url = j >= n || (AText[j] != u'"' && AText[j] != u'\'');
    }
    out += AText[i];
  }
  return out;
}

QString Hundredths(float AValue) { return QString::number(qint64(FvRoundHalfEven(double(AValue) * 100.0))); }

}  // namespace

void HashStyleBlockText(const QString& AText, uint64_t& AHash)
{
  for (const QChar c : AText) AHash = (AHash ^ c.unicode()) * 0x100000001B3ull;
  AHash = (AHash ^ 0xFFu) * 0x100000001B3ull;
}

int ParsedSheetCacheCount()
{
  TParsedSheetCache& cache = ParsedSheets();
  std::scoped_lock lock(cache.Lock);
  return int(cache.Sheets.size());
}

std::unique_ptr<THtmlCssStylesheet> BuildDocumentStylesheet(const QString& AHtml, float AViewportWidth)
{
  const float deviceWidth = ResolveDeviceWidth(AViewportWidth);
  const float deviceHeight = ResolveDeviceHeight(0);
  QStringList texts;
  uint64_t hash = 0xCBF29CE484222325ull;
  for (const TFvRegexMatch& m : CachedRegExMatches(AHtml, kStylePattern)) {
    const QString text = WithoutComments(m.Group(AHtml, 1));
    texts << text;
    HashStyleBlockText(text, hash);
  }
  const QString key = Hundredths(AViewportWidth) + u'|' + Hundredths(deviceWidth) + u'|' + Hundredths(deviceHeight) + u'|' +
                      QString::number(texts.size()) + u'|' + QStringLiteral("%1").arg(hash, 16, 16, QLatin1Char('0')).toUpper();
  TParsedSheetCache& cache = ParsedSheets();
  {
    std::scoped_lock lock(cache.Lock);
    const auto it = cache.Sheets.find(key);
    if (it != cache.Sheets.end()) {
      std::unique_ptr<THtmlCssStylesheet> copy = it->second->CloneRulesOnly();
      copy->SetViewportWidth(AViewportWidth);
      return copy;
    }
  }
  auto sheet = std::make_unique<THtmlCssStylesheet>();
  sheet->SetCacheNamespace(key);
  sheet->SetViewportWidth(AViewportWidth);
  const THtmlCssBuildContext context{sheet.get(), AViewportWidth, deviceWidth, deviceHeight};
  for (const QString& text : texts) ParseStylesheetText(context, text);
  {
    std::scoped_lock lock(cache.Lock);
    if (!cache.Sheets.contains(key)) {
      if (int(cache.Sheets.size()) >= kParsedSheetCacheSize) {
        cache.Sheets.erase(cache.Order.front());
        cache.Order.pop_front();
      }
      cache.Sheets.emplace(key, sheet->CloneRulesOnly());
      cache.Order.push_back(key);
    }
  }
  return sheet;
}

QString ExtractEmbeddedStyleBlock(const QString& AHtml)
{
  if (Trim(AHtml).isEmpty()) return {};
  QString result;
  for (const TFvRegexMatch& m : CachedRegExMatches(AHtml, kStylePattern)) {
    const QString text = Trim(WithoutComments(m.Group(AHtml, 1))).toString();
    if (text.isEmpty()) continue;
    if (!result.isEmpty()) result += QStringLiteral("\r\n");
    result += QStringLiteral("<style data-htmlviewer-embedded-styles=\"1\">") + text + QStringLiteral("</style>");
  }
  return result;
}

void SetThreadComputedStyleMap(const THtmlComputedStyleMap* AMap)
{
  GThreadMap = AMap;
}

const THtmlComputedStyleMap* ThreadComputedStyleMap()
{
  return GThreadMap;
}
