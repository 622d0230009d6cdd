// The help packs over packs built in memory: language chain, merge and order, prepared pages,
// the self-check, and hostile packs that must cost only themselves.
#include "app/help/FolvaneApp.Help.h"
#include "app/help/FolvaneApp.HelpProvider.h"
#include "app/shell/FolvaneApp.Theme.h"

#include "platform/zip/FvZip.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <map>

namespace {

// In-memory source the fixture's reader serves from. Languages and Resources map a pack name such
// as HELP_DE to its zip bytes, and a name without an entry counts as a pack that is not there.
// Reads logs each request in order, hits and misses alike, so a test can count how often a pack
// was fetched.
struct TFakeLibrary {
  std::map<QString, QByteArray> Languages;
  std::map<QString, QByteArray> Resources;
  QStringList Reads;
};

QByteArray Index(const QJsonArray& ATopics)
{
  return QJsonDocument(ATopics).toJson(QJsonDocument::Compact);
}

// A null title or a negative order leaves that key out of the object, which is how the tests build
// incomplete entries. The id is written in any case, even when empty.
QJsonObject Topic(const char* AId, const char* ATitle, int AOrder)
{
  QJsonObject o{{"id", AId}};
  if (ATitle) o.insert("titel", ATitle);
  if (AOrder >= 0) o.insert("reihenfolge", AOrder);
  return o;
}

// The index goes in as raw bytes, so a test can also pass something that is no topic list.
// ZipWrite pairs names and data by position, so both lists must grow together; index.json is entry
// 0.
QByteArray Pack(const QByteArray& AIndex, const std::vector<std::pair<QString, QByteArray>>& APages)
{
  QStringList names{QStringLiteral("index.json")};
  QList<QByteArray> datas{AIndex};
  for (const auto& [name, data] : APages) {
    names << name;
    datas << data;
  }
  return ZipWrite(names, datas);
}

// The head carries the style marker, so a page from here can take the style sheet when it is
// prepared.
QByteArray Page(const char* ABody)
{
  return QByteArray("<!DOCTYPE html><html><head><title>t</title><!--HILFE-CSS--></head><body>") + ABody +
         "</body></html>";
}

// Each test gets its own library, with French as the current language and only a German pack.
// Tests add or replace packs in Lib before the first help call, or empty the cache afterwards so
// that the change is seen.
class HelpPacks : public ::testing::Test {
protected:
  TFakeLibrary Lib;
  QString Language = QStringLiteral("fr");

  void SetUp() override
  {
    // Language is read at each call, not copied, so a test can switch it halfway through.
    FvHelpSetLanguageSource([this] { return Language; });
    FvHelpSetLibraryReader([this](TfvLibraryKind AKind, const QString& AName, QByteArray& ABytes) {
      // Logged before the lookup so that failed requests count too. On a miss the result is false
      // and ABytes stays as it was.
      Lib.Reads << AName;
      auto& m = AKind == lkLanguages ? Lib.Languages : Lib.Resources;
      auto it = m.find(AName);
      if (it == m.end()) return false;
      ABytes = it->second;
      return true;
    });
    Lib.Resources[QStringLiteral("HELP_ASSETS")] =
      ZipWrite({QStringLiteral("hilfe.css"), QStringLiteral("bild.png"), QStringLiteral("notiz.txt")},
               {QByteArray("h1{color:red}"), QByteArray("\x89PNG\r\n\x1a\nabc", 11), QByteArray("x")});
    // No HELP_FR or HELP_EN is set here: with French current, whatever these topics answer has
    // come down the chain fr, en, de to its last link.
    Lib.Languages[QStringLiteral("HELP_DE")] =
      Pack(Index({Topic("start", "Start", 10), Topic("nur-de", "Nur Deutsch", 20), Topic("gleich-b", "B", 30)}),
           {{QStringLiteral("start.html"), Page("<h1>Start</h1>")},
            {QStringLiteral("nur-de.html"), Page("<p>deutsch</p>")},
            {QStringLiteral("gleich-b.html"), Page("<p>b</p>")}});
  }
  void TearDown() override
  {
    // Both callbacks hold this fixture's address, so they have to be replaced before it is
    // destroyed; otherwise a later help call would reach a dead object.
    FvHelpSetLibraryReader({});
    FvHelpSetLanguageSource({});
  }
};

TEST_F(HelpPacks, LanguageChainTable)
{
  // The current language leads, then English, then German, and none appears twice: "de" gives de,
  // en and not de, en, de.
  const struct {
    const char* Name;
    const char* Current;
    QStringList Chain;
  } rows[] = {
    {"french", "fr", {"fr", "en", "de"}},
    {"english", "en", {"en", "de"}},
    {"german", "de", {"de", "en"}},
  };
  for (const auto& r : rows) {
    Language = QString::fromLatin1(r.Current);
    EXPECT_EQ(FvHelpLanguageChain(), r.Chain) << r.Name;
  }
}

TEST_F(HelpPacks, MergeTable)
{
  // English lists start first with its own title, a topic without title and one without order;
  // two topics share the order value 30 and keep the order the merge met them in.
  Lib.Languages[QStringLiteral("HELP_EN")] =
    Pack(Index({Topic("start", "Welcome", 10), Topic("gleich-a", "A", 30), Topic("ohne-titel", nullptr, 40),
                Topic("ohne-ordnung", "Z", -1), Topic("", "leer", 1)}),
         {{QStringLiteral("start.html"), Page("<h1>Welcome</h1>")}, {QStringLiteral("gleich-a.html"), Page("a")}});
  const std::vector<TfvHelpTopic> topics = FvHelpTopics();
  QStringList ids, titles;
  for (const auto& t : topics) {
    ids << t.Id;
    titles << t.Titel;
  }
  // Sorted by order value: 10, 20, 30, 30, 40, 999. English comes before German in the chain, so
  // gleich-a precedes gleich-b on the tie. The English entry with the empty id has order 1 and
  // would head this list if it were not dropped.
  EXPECT_EQ(ids, QStringList({"start", "nur-de", "gleich-a", "gleich-b", "ohne-titel", "ohne-ordnung"}));
  const struct {
    const char* Name;
    const char* Id;
    const char* Title;
    int Order;
  } rows[] = {
    {"first language of the chain decides the title", "start", "Welcome", 10},
    {"topic only in German keeps its German title", "nur-de", "Nur Deutsch", 20},
    {"missing title reads as the id", "ohne-titel", "ohne-titel", 40},
    {"missing order reads as 999", "ohne-ordnung", "Z", 999},
  };
  for (const auto& r : rows) {
    auto it = std::find_if(topics.begin(), topics.end(), [&](const TfvHelpTopic& t) { return t.Id == r.Id; });
    // ASSERT rather than EXPECT, because the next lines dereference the iterator.
    ASSERT_NE(it, topics.end()) << r.Name;
    EXPECT_EQ(it->Titel, QString::fromUtf8(r.Title)) << r.Name;
    EXPECT_EQ(it->Reihenfolge, r.Order) << r.Name;
  }
  // Pages come along the chain; a topic without a page anywhere is left out.
  QString html;
  ASSERT_TRUE(FvHelpFindPage(QStringLiteral("nur-de"), html));
  EXPECT_TRUE(html.contains(u"deutsch"));
  QStringList pageIds;
  for (const auto& p : FvHelpPages()) pageIds << p.Id;
  EXPECT_EQ(pageIds, QStringList({"start", "nur-de", "gleich-a", "gleich-b"}));
}

TEST_F(HelpPacks, PreparedPageInlinesStyleAndPictures)
{
  // The marker stands twice to show that each occurrence is replaced, not just the first. A
  // picture the assets don't hold keeps its reference unchanged.
  const QString out = FvHelpPrepareHtml(QStringLiteral(
    "<head><!--HILFE-CSS--><!--HILFE-CSS--></head><img src=\"bild:bild.png\"><img src=\"bild:fehlt.png\">"));
  EXPECT_EQ(out.count(QStringLiteral("<style>h1{color:red}</style>")), 2);
  EXPECT_TRUE(out.contains(u"src=\"bild:fehlt.png\""));
  const qsizetype at = out.indexOf(u"data:image/png;base64,");
  ASSERT_GE(at, 0);
  // 22 is the length of "data:image/png;base64,". The data runs from there to the closing quote,
  // and decoding it must give back the same 11 bytes the assets were built with.
  const QString b64 = out.mid(at + 22, out.indexOf(u'"', at) - at - 22);
  EXPECT_EQ(QByteArray::fromBase64(b64.toLatin1()), QByteArray("\x89PNG\r\n\x1a\nabc", 11));
  EXPECT_EQ(FvHelpPrepareHtml(QStringLiteral("<p>ohne</p>")), QStringLiteral("<p>ohne</p>"));
}

// In the dark theme the page takes the window's ground and text colours after its own sheets;
// in the light one it stays as written.
TEST_F(HelpPacks, PreparedPageFollowsTheTheme)
{
  // The theme is shared by the whole process, so it is put back at the end. The loop uses EXPECT
  // only, so a failing row cannot skip that step.
  const TfvVisualStyle before = FvThemeAktuell();
  // The closing head tag is in capitals on purpose: the dark style must be placed before it
  // whatever its case, and the tag must keep its spelling.
  const QString page = QStringLiteral("<html><head><!--HILFE-CSS--></HEAD><body><p>x</p></body></html>");
  const struct {
    const char* Name;
    TfvVisualStyle Style;
    QString Html, Expected;
  } rows[] = {
    {"light", vsHell, page, QStringLiteral("<html><head><style>h1{color:red}</style></HEAD><body><p>x</p></body></html>")},
    {"dark", vsDunkel, page,
     QStringLiteral("<html><head><style>h1{color:red}</style><style>html,body{background:%1;color:%2}</style></HEAD>"
                    "<body><p>x</p></body></html>")
         .arg(FvColorHex(FvPalette(vsDunkel).Inhalt), FvColorHex(FvPalette(vsDunkel).Text))},
    {"dark without a head", vsDunkel, QStringLiteral("<p>ohne</p>"), QStringLiteral("<p>ohne</p>")},
  };
  for (const auto& r : rows) {
    FvThemeSetAktuell(r.Style);
    EXPECT_EQ(FvHelpPrepareHtml(r.Html), r.Expected) << r.Name;
  }
  FvThemeSetAktuell(before);
}

TEST_F(HelpPacks, ProblemsTable)
{
  // Having no French or English pack is no problem in itself, as long as German and the assets are
  // complete.
  EXPECT_EQ(FvHelpProblems(), QString());

  Lib.Resources.clear();
  // The check above has already loaded the packs, so the cache is emptied after each change to
  // Lib; otherwise the earlier contents could still answer.
  FvHelpResetCache();
  EXPECT_TRUE(FvHelpProblems().endsWith(u"HELP_ASSETS/hilfe.css fehlt"));
  // Without the sheet the marker still goes, leaving an empty style element, and the picture
  // reference stays as written.
  EXPECT_EQ(FvHelpPrepareHtml(QStringLiteral("<!--HILFE-CSS--><img src=\"bild:bild.png\">")),
            QStringLiteral("<style></style><img src=\"bild:bild.png\">"));

  Lib.Languages.erase(QStringLiteral("HELP_DE"));
  FvHelpResetCache();
  const QString p = FvHelpProblems();
  EXPECT_TRUE(p.startsWith(u"Hilfepaket HELP_DE fehlt oder ist leer")) << p.toStdString();
  EXPECT_TRUE(p.contains(u"Thema \"start\" fehlt"));
}

TEST_F(HelpPacks, TopicWithoutPageIsNamed)
{
  // The entry leer.html exists but holds zero bytes, which counts as having no page. The
  // comparison is with the whole text, so this must be the only problem reported.
  Lib.Languages[QStringLiteral("HELP_EN")] =
    Pack(Index({Topic("start", "Welcome", 10), Topic("leer", "Leer", 20)}),
         {{QStringLiteral("start.html"), Page("x")}, {QStringLiteral("leer.html"), QByteArray()}});
  EXPECT_EQ(FvHelpProblems(), QStringLiteral("Thema en/leer ohne HTML"));
}

TEST_F(HelpPacks, DamagedArchiveIsReadOnce)
{
  // Starts with the signature of a zip entry but ends before a full header. The length of 12 takes
  // in the literal's closing zero byte.
  Lib.Languages[QStringLiteral("HELP_FR")] = QByteArray("PK\x03\x04 kaputt", 12);
  EXPECT_TRUE(FvHelpPackFor(QStringLiteral("fr")).Topics.empty());
  FvHelpTopics();
  FvHelpPages();
  // Three calls needed this pack, yet it was fetched once: a failed load is remembered like a good
  // one and not tried again.
  EXPECT_EQ(Lib.Reads.count(QStringLiteral("HELP_FR")), 1);
  // The other languages still serve their pages.
  QString html;
  EXPECT_TRUE(FvHelpFindPage(QStringLiteral("start"), html));
}

TEST_F(HelpPacks, HostilePacksCostOnlyThemselves)
{
  // 10000 opening brackets and no closing one, to drive the JSON reader past its nesting limit.
  const auto deep = [] {
    QByteArray s;
    for (int i = 0; i < 10000; ++i) s += '[';
    return s;
  }();
  QJsonArray many;
  for (int i = 0; i < 100000; ++i) many.append(QJsonObject{{"id", QStringLiteral("t%1").arg(i)}});
  // The first two packs lose the oversized entry but keep their topic, so the count stays 1;
  // gross.html is refused although no topic names it. The unreadable index leaves 0 topics, while
  // the overlong one is cut at kMaxTopics instead of being thrown away. The large entries are
  // uniform bytes, so the archives themselves stay small.
  const struct {
    const char* Name;
    QByteArray Archive;
    const char* Problem;  // part of the pack's problem line
    size_t Topics;
  } rows[] = {
    {"entry of 100 MB", Pack(Index({Topic("start", "S", 1)}), {{QStringLiteral("gross.html"), QByteArray(100 << 20, ' ')}}),
     "entpackt zu groß", 1},
    {"page of 10 MB", Pack(Index({Topic("start", "S", 1)}), {{QStringLiteral("start.html"), QByteArray(10 << 20, 'a')}}),
     "entpackt zu groß", 1},
    {"index nested 10000 deep", Pack(deep, {}), "keine Themenliste", 0},
    {"100000 topics", Pack(Index(many), {}), "mehr als 2000 Themen", size_t(TfvHelpPack::kMaxTopics)},
  };
  for (const auto& r : rows) {
    FvHelpResetCache();
    Lib.Languages[QStringLiteral("HELP_FR")] = r.Archive;
    const TfvHelpPack& fr = FvHelpPackFor(QStringLiteral("fr"));
    EXPECT_EQ(fr.Topics.size(), r.Topics) << r.Name;
    const QString problems = FvHelpProblems();
    EXPECT_TRUE(problems.contains(QStringLiteral("Hilfepaket HELP_FR: ")) && problems.contains(QString::fromUtf8(r.Problem)))
      << r.Name << ": " << problems.toStdString();
    QString html;
    // Only the German pack has this page, so finding it shows that the search goes on past the
    // damaged French one.
    EXPECT_TRUE(FvHelpFindPage(QStringLiteral("nur-de"), html)) << r.Name;
  }
}

TEST_F(HelpPacks, PageNamesIgnoreCaseOfExtension)
{
  Lib.Languages[QStringLiteral("HELP_FR")] =
    Pack(Index({Topic("start", "S", 1)}), {{QStringLiteral("Extra.HTML"), Page("x")}, {QStringLiteral("a/b.html"), Page("y")}});
  const TfvHelpPack& fr = FvHelpPackFor(QStringLiteral("fr"));
  // Pages are keyed by entry name without the extension; the case of the rest and a folder part
  // such as a/ are kept.
  EXPECT_TRUE(fr.Pages.contains(QStringLiteral("Extra")));
  EXPECT_TRUE(fr.Pages.contains(QStringLiteral("a/b")));
}

TEST_F(HelpPacks, VersionAnswersFromTheHistoryPage)
{
  Language = QStringLiteral("de");
  Lib.Languages[QStringLiteral("HELP_DE")] =
    Pack(Index({Topic("start", "Start", 10), Topic("versionen", "Versionen", 20)}),
         {{QStringLiteral("start.html"), Page("<h1>Start</h1><p>Willkommen in der Hilfe.</p>")},
          {QStringLiteral("versionen.html"),
           Page("<h1>Versionen</h1><h2>Version 2.0.0.0 – März</h2><p>Stempel lassen sich drehen und neu ordnen.</p>"
                "<h2>Version 1.5.0.3 – Januar</h2><p>Neue Stempel für Rechnungen und Briefe.</p>"
                "<h2>Version 1.0.0.0 – Mai</h2><p>Die erste Ausgabe mit Seiten und Lesezeichen.</p>")}});
  // Drops conversation state from before this pack was put in; the same call at the end keeps this
  // history page from reaching later tests.
  FvHelpConversationFree();
  const struct {
    const char* Name;
    const char* Question;
    const char* Contains;
  } rows[] = {
    {"since: oldest release, newer ones with the same score listed", "Seit wann gibt es Stempel?",
     "Das gibt es seit Folvane 1.5.0.3; geändert oder erweitert in 2.0.0.0. Hier die erste Version:"},
    {"since: only one release mentions it", "Seit wann gibt es Lesezeichen?", "Das gibt es seit Folvane 1.0.0.0:</p>"},
    {"two parts name the newest release starting with them", "Was war neu in 1.5?", "Das hat sich in Folvane 1.5.0.3 geändert:"},
    {"prefix must end at a dot", "Was war neu in 1.5.0?", "Das hat sich in Folvane 1.5.0.3 geändert:"},
    {"news without the current release in the page takes the first", "Was ist neu?", "Version 2.0.0.0"},
  };
  for (const auto& r : rows) {
    const QString a = FvHelpVersionAnswerHtml(QString::fromUtf8(r.Question));
    EXPECT_TRUE(a.contains(QString::fromUtf8(r.Contains))) << r.Name << ": " << a.toStdString();
  }
  EXPECT_FALSE(FvHelpVersionAnswerHtml(QStringLiteral("Was ist neu?")).contains(u"Neue Stempel"));
  // A date is no release; the number check lets the others run.
  EXPECT_EQ(FvHelpVersionAnswerHtml(QStringLiteral("Stempel vom 01.02.2026")), QString());
  EXPECT_TRUE(FvHelpVersionAnswerHtml(QStringLiteral("Was ist neu seit 01.02.2026?")).contains(u"Du verwendest Folvane 1.1.1.12."));
  FvHelpConversationFree();
}

}  // namespace
