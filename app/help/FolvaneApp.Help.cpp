/*
 * Serves the help topics, pages and search texts from one ZIP archive per language, falling back
 * from the asked language to English and German. FvHelpPackFor reads an archive on first demand
 * and caches the result, even an empty or damaged one, until FvHelpResetCache. The lookups walk
 * the language chain over these cached packs, and FvHelpPrepareHtml then puts styles, pictures and
 * theme colours into a page from a separate assets archive. The caches are plain statics without a
 * lock, and a reset destroys the packs that FvHelpPackFor has handed out by reference. Loading
 * faults are collected as text, which FvHelpProblems reports.
 */
#include "app/help/FolvaneApp.Help.h"

#include "app/shell/FolvaneApp.I18n.h"
#include "app/shell/FolvaneApp.Theme.h"
#include "platform/zip/FvZip.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <QSet>

#include <map>
#include <memory>

namespace {

// Empty until FvHelpSetLibraryReader sets it; the function-local static exists from the first
// call, whichever comes first.
TfvHelpLibraryReader& Reader()
{
  static TfvHelpLibraryReader reader;
  return reader;
}

// An installed reader replaces the library entirely: if it returns false, FvLibraryRead is not
// tried as well.
bool ReadEntry(TfvLibraryKind AKind, const QString& AName, QByteArray& ABytes)
{
  const TfvHelpLibraryReader& r = Reader();
  return r ? r(AKind, AName, ABytes) : FvLibraryRead(AKind, AName, ABytes);
}

// The pack cache: language code as asked to its pack.
std::map<QString, std::unique_ptr<TfvHelpPack>>& Packs()
{
  // The key is the code exactly as asked, while the archive name is upper-cased, so "de" and "DE"
  // would be two cached packs of the same HELP_DE.
  static std::map<QString, std::unique_ptr<TfvHelpPack>> packs;
  return packs;
}

// Loaded means that loading was tried, not that it worked; Problem and an empty Css tell the
// difference.
struct TAssets {
  bool Loaded = false;
  QString Css;
  std::vector<std::pair<QString, QString>> Images;  // asset name, data address
  QString Problem;
};

TAssets& Assets()
{
  static TAssets assets;
  return assets;
}

// Applied to the language packs and the assets alike, so that an archive cannot unfold into
// unlimited memory.
TzipLimits HelpZipLimits()
{
  TzipLimits limits;
  limits.MaxEntries = 5000;
  limits.MaxEntrySize = TfvHelpPack::kMaxEntryBytes;
  limits.MaxTotalSize = TfvHelpPack::kMaxInflated;
  return limits;
}

// Goes by the file extension in any case. An empty result means that the entry is no picture and
// the asset loader skips it.
QString MimeOf(const QString& AName)
{
  const QString lower = AName.toLower();
  if (lower.endsWith(u".png")) return QStringLiteral("image/png");
  if (lower.endsWith(u".jpg") || lower.endsWith(u".jpeg")) return QStringLiteral("image/jpeg");
  if (lower.endsWith(u".svg")) return QStringLiteral("image/svg+xml");
  return {};
}

// Accepts whole numbers and numbers written as text: 20 and " 20 " both give 20. A fraction such
// as 2.5, other text or a missing value gives 999, which sorts the topic behind the usual ones.
int32_t OrderOf(const QJsonValue& AValue)
{
  if (AValue.isDouble()) {
    const double d = AValue.toDouble();
    if (d == double(int32_t(d))) return int32_t(d);
    return 999;
  }
  if (AValue.isString()) {
    bool ok = false;
    const int32_t v = AValue.toString().trimmed().toInt(&ok);
    return ok ? v : 999;
  }
  return 999;
}

void AddProblem(QString& AProblem, const QString& ALine)
{
  if (!AProblem.isEmpty()) AProblem += QStringLiteral("; ");
  AProblem += ALine;
}

}  // namespace

// Returns true only if topics were found, but pages and search texts may be filled even when it
// returns false. FvHelpPackFor ignores the result and keeps the pack either way.
bool TfvHelpPack::Load(const QString& ATag)
{
  Loaded = true;
  const QString entry = QStringLiteral("HELP_") + ATag.toUpper();
  QByteArray bytes;
  // A missing or empty entry is an ordinary case and leaves Problem empty, since not each language
  // needs a pack.
  if (!ReadEntry(lkLanguages, entry, bytes) || bytes.isEmpty()) return false;
  if (bytes.size() > kMaxPackBytes) {
    Problem = QStringLiteral("Archiv zu groß (%1 Bytes)").arg(bytes.size());
    return false;
  }
  // The constructor stands outside the lambda's catch, so an archive that cannot be opened at all
  // ends Load with an exception, which FvHelpPackFor turns into a problem text.
  TzipReader zip(std::move(bytes), HelpZipLimits());
  // One bad entry costs that entry only; the rest of the pack still loads.
  auto read = [&](int32_t AIndex, QByteArray& AOut) {
    try {
      AOut = zip.Read(AIndex);
      return true;
    } catch (const EzipError& e) {
      AddProblem(Problem, e.Message());
      return false;
    }
  };
  QByteArray data;
  if (const int32_t i = zip.IndexOf(QStringLiteral("index.json")); i >= 0 && read(i, data)) {
    const QJsonDocument doc = QJsonDocument::fromJson(data);
    if (doc.isArray()) {
      for (const QJsonValue v : doc.array()) {
        const QJsonObject o = v.toObject();
        TfvHelpTopic t;
        t.Id = o.value(u"id").toString();
        // Pages, search texts and the merge across languages all go by id, so a topic without one
        // could not be reached.
        if (t.Id.isEmpty()) continue;
        // The id stands in when the title is absent or not a string; an empty string is kept as it
        // is.
        t.Titel = o.contains(u"titel") ? o.value(u"titel").toString(t.Id) : t.Id;
        t.Reihenfolge = OrderOf(o.value(u"reihenfolge"));
        // Tested before adding, so exactly kMaxTopics topics are kept and the message appears
        // once, at the first one too many.
        if (int(Topics.size()) >= kMaxTopics) {
          AddProblem(Problem, QStringLiteral("mehr als %1 Themen, der Rest übergangen").arg(kMaxTopics));
          break;
        }
        Topics.push_back(t);
      }
    } else {
      AddProblem(Problem, QStringLiteral("index.json ist keine Themenliste"));
    }
  }
  if (const int32_t i = zip.IndexOf(QStringLiteral("suche.json")); i >= 0 && read(i, data)) {
    const QJsonDocument doc = QJsonDocument::fromJson(data);
    if (doc.isArray())
      for (const QJsonValue v : doc.array()) {
        const QJsonObject o = v.toObject();
        Search.insert(o.value(u"id").toString(), o.value(u"text").toString());
      }
  }
  const QStringList names = zip.Names();
  for (int32_t i = 0; i < names.size(); ++i) {
    const QString& name = names[i];
    if (!name.endsWith(QStringLiteral(".html"), Qt::CaseInsensitive)) continue;
    if (!read(i, data)) continue;
    // Cuts the five characters of ".html", so "start.html" is found as "start". The rest of the
    // name keeps its case and any folder part, and must equal the topic's id.
    Pages.insert(name.left(name.size() - 5), QString::fromUtf8(data));
  }
  return !Topics.empty();
}

bool FvHelpReadEntry(TfvLibraryKind AKind, const QString& AName, QByteArray& ABytes)
{
  return ReadEntry(AKind, AName, ABytes);
}

void FvHelpSetLibraryReader(TfvHelpLibraryReader AReader)
{
  Reader() = std::move(AReader);
  // Packs and assets read through the old reader would otherwise stay in use.
  FvHelpResetCache();
}

void FvHelpResetCache()
{
  Packs().clear();
  Assets() = TAssets();
}

namespace {
std::function<QString()>& LanguageSource()
{
  static std::function<QString()> source;
  return source;
}
}  // namespace

// Needs no reset of the cache: packs are stored by language, so another language simply finds or
// loads its own.
void FvHelpSetLanguageSource(std::function<QString()> ASource)
{
  LanguageSource() = std::move(ASource);
}

QString FvHelpLanguage()
{
  return LanguageSource() ? LanguageSource()() : FvLanguageCurrent();
}

QStringList FvHelpLanguageChain()
{
  return FvHelpLanguageChainOf(FvHelpLanguage());
}

// Gives each language once, in order of preference: "fr" becomes fr, en, de; "en" becomes en, de;
// "de" becomes de, en.
QStringList FvHelpLanguageChainOf(const QString& ALanguage)
{
  const QString& current = ALanguage;
  QStringList chain{current};
  if (current != u"en") chain << QStringLiteral("en");
  if (current != u"de") chain << QStringLiteral("de");
  return chain;
}

TfvHelpPack& FvHelpPackFor(const QString& ATag)
{
  auto& packs = Packs();
  if (auto it = packs.find(ATag); it != packs.end()) return *it->second;
  // Built outside the map and inserted only after loading, so an exception that passes both
  // handlers leaves no half-made entry behind.
  auto pack = std::make_unique<TfvHelpPack>();
  try {
    pack->Load(ATag);
  } catch (const Exception& e) {
    // A damaged archive leaves the pack as far as it got; it is not read again.
    AddProblem(pack->Problem, e.Message());
  } catch (const std::exception& e) {
    AddProblem(pack->Problem, QString::fromUtf8(e.what()));
  }
  return *packs.emplace(ATag, std::move(pack)).first->second;
}

// The first language that has the page wins, even if its HTML is empty. On failure AHtml is
// cleared, so the caller never keeps an earlier page.
bool FvHelpFindPage(const QString& APageId, QString& AHtml)
{
  for (const QString& lang : FvHelpLanguageChain()) {
    const TfvHelpPack& pack = FvHelpPackFor(lang);
    if (auto it = pack.Pages.constFind(APageId); it != pack.Pages.cend()) {
      AHtml = *it;
      return true;
    }
  }
  AHtml.clear();
  return false;
}

QString FvHelpFindSearchText(const QString& ATopicId)
{
  for (const QString& lang : FvHelpLanguageChain()) {
    const TfvHelpPack& pack = FvHelpPackFor(lang);
    if (auto it = pack.Search.constFind(ATopicId); it != pack.Search.cend()) return *it;
  }
  return {};
}

std::vector<TfvHelpTopic> FvHelpTopics()
{
  return FvHelpTopicsOf(FvHelpLanguage());
}

// Merges the topics by id, and the first language in the chain supplies title and order. If French
// has only "a" and English has "a" and "b", the result holds the French "a" and the English "b".
std::vector<TfvHelpTopic> FvHelpTopicsOf(const QString& ALanguage)
{
  std::vector<TfvHelpTopic> out;
  QSet<QString> taken;
  for (const QString& lang : FvHelpLanguageChainOf(ALanguage))
    for (const TfvHelpTopic& t : FvHelpPackFor(lang).Topics)
      if (!taken.contains(t.Id)) {
        taken.insert(t.Id);
        out.push_back(t);
      }
  // Stable: equal order values keep the order in which the merge met them.
  std::stable_sort(out.begin(), out.end(),
                   [](const TfvHelpTopic& A, const TfvHelpTopic& B) { return A.Reihenfolge < B.Reihenfolge; });
  return out;
}

std::vector<TfvHelpPage> FvHelpPages()
{
  return FvHelpPagesOf(FvHelpLanguage());
}

// Title and page may come from different languages: the title from the first pack that lists the
// topic, the page from the first that has its HTML. A topic without a page in any pack of the
// chain is left out.
std::vector<TfvHelpPage> FvHelpPagesOf(const QString& ALanguage)
{
  const QStringList chain = FvHelpLanguageChainOf(ALanguage);
  std::vector<TfvHelpPage> out;
  for (const TfvHelpTopic& t : FvHelpTopicsOf(ALanguage))
    for (const QString& lang : chain) {
      const TfvHelpPack& pack = FvHelpPackFor(lang);
      if (auto it = pack.Pages.constFind(t.Id); it != pack.Pages.cend()) {
        out.push_back({t.Id, t.Titel, *it});
        break;
      }
    }
  return out;
}

void FvHelpLoadAssets()
{
  TAssets& a = Assets();
  if (a.Loaded) return;
  // Set before reading, so a missing or damaged archive is not tried again for each page until the
  // cache is reset.
  a.Loaded = true;
  QByteArray bytes;
  if (!ReadEntry(lkResources, QStringLiteral("HELP_ASSETS"), bytes) || bytes.isEmpty()) return;
  try {
    TzipReader zip(std::move(bytes), HelpZipLimits());
    const QStringList names = zip.Names();
    for (int32_t i = 0; i < names.size(); ++i) {
      const QString& name = names[i];
      const QString mime = MimeOf(name);
      if (name != u"hilfe.css" && mime.isEmpty()) continue;
      QByteArray data;
      // Caught per entry, so one unreadable picture does not cost the style sheet or the others.
      try {
        data = zip.Read(i);
      } catch (const EzipError& e) {
        AddProblem(a.Problem, e.Message());
        continue;
      }
      if (name == u"hilfe.css")
        a.Css = QString::fromUtf8(data);
      else
        a.Images.emplace_back(name, QStringLiteral("data:") + mime + QStringLiteral(";base64,") +
                                        QString::fromLatin1(data.toBase64()));
    }
  } catch (const EzipError& e) {
    AddProblem(a.Problem, e.Message());
  }
}

QString FvHelpPrepareHtml(const QString& AHtml)
{
  FvHelpLoadAssets();
  const TAssets& a = Assets();
  QString html = AHtml;
  // The marker is replaced even when no style sheet was loaded; the page then gets an empty style
  // element.
  html.replace(QStringLiteral("<!--HILFE-CSS-->"), QStringLiteral("<style>") + a.Css + QStringLiteral("</style>"));
  // The closing quote is part of the search text, so only a complete name matches. With "logo.png"
  // loaded, src="bild:logo.png" becomes a data address and the page needs no outside file.
  for (const auto& [name, address] : a.Images)
    html.replace(QStringLiteral("src=\"bild:") + name + u'"', QStringLiteral("src=\"") + address + u'"');
  // After every sheet of the page, so that its ground and text give way to the theme's.
  if (const QString theme = FvHelpThemeCss(); !theme.isEmpty()) {
    // A page without a closing head tag is returned without the theme's colours.
    const qsizetype head = html.indexOf(QLatin1StringView("</head>"), 0, Qt::CaseInsensitive);
    if (head >= 0) html.insert(head, QStringLiteral("<style>") + theme + QStringLiteral("</style>"));
  }
  return html;
}

// Empty in the light theme, which tells FvHelpPrepareHtml to insert nothing.
QString FvHelpThemeCss()
{
  if (!FvThemeIstDunkel()) return {};
  // html too: its ground is the canvas, and a white one would frame the page in a dark window.
  const TfvPalette p = FvPalette();
  return QStringLiteral("html,body{background:%1;color:%2}").arg(FvColorHex(p.Inhalt), FvColorHex(p.Text));
}

// Loads what it checks, so a call fills the cache with the packs of the current chain and the
// assets. An empty result means that nothing was found wanting.
QString FvHelpProblems()
{
  QStringList lines;
  if (FvHelpPackFor(QStringLiteral("de")).Topics.empty())
    lines << QStringLiteral("Hilfepaket HELP_DE fehlt oder ist leer");
  for (const QString& lang : FvHelpLanguageChain()) {
    const TfvHelpPack& pack = FvHelpPackFor(lang);
    if (!pack.Problem.isEmpty())
      lines << QStringLiteral("Hilfepaket HELP_%1: %2").arg(lang.toUpper(), pack.Problem);
    // value() gives an empty string for an unknown id, so missing and empty pages are both
    // reported. This is checked per language, even where another pack could supply the page.
    for (const TfvHelpTopic& t : pack.Topics)
      if (pack.Pages.value(t.Id).isEmpty()) lines << QStringLiteral("Thema %1/%2 ohne HTML").arg(lang, t.Id);
  }
  QString start;
  if (!FvHelpFindPage(QStringLiteral("start"), start)) lines << QStringLiteral("Thema \"start\" fehlt");
  FvHelpLoadAssets();
  if (!Assets().Problem.isEmpty()) lines << QStringLiteral("HELP_ASSETS: ") + Assets().Problem;
  if (Assets().Css.isEmpty()) lines << QStringLiteral("HELP_ASSETS/hilfe.css fehlt");
  return lines.join(QStringLiteral("\r\n")).trimmed();
}
