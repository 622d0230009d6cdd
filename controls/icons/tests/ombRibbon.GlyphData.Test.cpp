/*
 * Pins down the contract of the icon registry: exact key lookup, the sorted name list, building on
 * first use, recovery from a failed build, and the form of the stored SVG texts. The registry is
 * shared by the whole process, so tests that depend on its build state first call
 * SetGlyphRegistryExtraForTest, which drops what was built and sets or clears an extra
 * registration step. The later tests walk the full name list and compose keys from set and name,
 * comparing the coloured and white sets and checking each text against lists of allowed markup.
 */
#include "controls/icons/ombRibbon.GlyphData.h"

#include <QFile>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

struct TKeyCase {
  // Becomes part of the test's name, so it must be unique in the table and use only letters,
  // digits and underscores.
  const char* Name;
  const char* Key;
  bool Found;
  const char* Contains;  // a piece of the text when found
};

// Lookup is exact in case and blanks, and the spelling differs between sets: the hook arrows are
// in capitals for quick access but in lower case for the ribbon, while mail_add is in capitals
// only in the coloured ribbon set. The rows come in found and not-found pairs to hold this fixed.
const TKeyCase kKeyCases[] = {
    {"RibbonLowerCase", "ZRSVG_RibbonIconsColor__access_time", true, "viewBox=\"0 0 24 24\""},
    {"RibbonNameInCapitals", "ZRSVG_RibbonIconsColor__ACCESS_TIME", false, ""},
    {"LeadingBlank", " ZRSVG_RibbonIconsColor__access_time", false, ""},
    {"TrailingBlank", "ZRSVG_RibbonIconsColor__access_time ", false, ""},
    {"QuickAccessCapitals", "ZRSVG_QuickAccessColor__ARROW_HOOK_UP_LEFT", true, "currentColor"},
    {"QuickAccessLowerCase", "ZRSVG_QuickAccessColor__arrow_hook_up_left", false, ""},
    {"RibbonHookLowerCase", "ZRSVG_RibbonIconsColor__arrow_hook_up_left", true, "<path d="},
    {"RibbonHookCapitals", "ZRSVG_RibbonIconsColor__ARROW_HOOK_UP_LEFT", false, ""},
    {"WhiteHookCapitals", "ZRSVG_RibbonIconsWhite__ARROW_HOOK_UP_RIGHT", false, ""},
    {"WhiteHookLowerCase", "ZRSVG_RibbonIconsWhite__arrow_hook_up_right", true, "#FFFFFF"},
    {"ColourMailAdd", "ZRSVG_RibbonIconsColor__MAIL_ADD", true, "currentColor"},
    {"WhiteMailAdd", "ZRSVG_RibbonIconsWhite__mail_add", true, "#FFFFFF"},
    {"OutlineIcon", "ZRSVG_RibbonIconsColor__wrench_thin", true, "stroke=\"currentColor\""},
    {"WhiteMailAddCapitals", "ZRSVG_RibbonIconsWhite__MAIL_ADD", false, ""},
    {"ColourMailAddLowerCase", "ZRSVG_RibbonIconsColor__mail_add", false, ""},
    {"LargeColourSet", "ZRSVG_RibbonLargeIconsColor__access_time", false, ""},
    {"LargeWhiteSet", "ZRSVG_RibbonLargeIconsWhite__zoom_in", false, ""},
    {"QuickAccessWhiteSave", "ZRSVG_QuickAccessWhite__Save", true, "stroke=\"#FFFFFF\""},
    {"Canvas20", "ZRSVG_RibbonIconsColor__balcony", true, "viewBox=\"0 0 20 20\""},
    {"Canvas25x24", "ZRSVG_RibbonIconsColor__mail_rewind", true, "viewBox=\"0 0 25 24\""},
};

// Empty fixture; its name ties the parameterised test to the table instantiated below.
class GlyphKeyTest : public testing::TestWithParam<TKeyCase> {};

}  // namespace

TEST_P(GlyphKeyTest, ExactLookup) {
  const TKeyCase& c = GetParam();
  const QString svg = GetGlyphSvg(QString::fromLatin1(c.Key));
  if (!c.Found) {
    EXPECT_TRUE(svg.isEmpty()) << c.Key;
    return;
  }
  // Stops this case at once, since the checks on the content mean nothing for an empty text.
  ASSERT_FALSE(svg.isEmpty()) << c.Key;
  EXPECT_TRUE(svg.startsWith(QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\""))) << c.Key;
  EXPECT_TRUE(svg.contains(QLatin1String(c.Contains))) << c.Key;
}

INSTANTIATE_TEST_SUITE_P(Icons, GlyphKeyTest, testing::ValuesIn(kKeyCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(GlyphRegistry, EmptyKeyAndNullListBuildNothing) {
  SetGlyphRegistryExtraForTest({});  // drops any registry an earlier test built
  EXPECT_TRUE(GetGlyphSvg(QString()).isEmpty());
  // Neither an empty key nor a null list may trigger the build; the real key looked up further
  // down is what does.
  GetGlyphNames(nullptr);
  EXPECT_FALSE(GlyphRegistryBuilt());
  EXPECT_FALSE(GetGlyphSvg(QStringLiteral("ZRSVG_RibbonIconsColor__add")).isEmpty());
  EXPECT_TRUE(GlyphRegistryBuilt());
}

TEST(GlyphRegistry, NameListCountOrderAndCase) {
  QStringList names;
  GetGlyphNames(&names);
  // A fatal check, because the first, last and indexed accesses below need a filled list.
  ASSERT_EQ(names.size(), 3074);
  EXPECT_EQ(names.first(), QStringLiteral("access_time"));
  EXPECT_EQ(names[1], QStringLiteral("accessibility"));
  EXPECT_EQ(names[names.size() - 2], QStringLiteral("zoom_in"));
  EXPECT_EQ(names.last(), QStringLiteral("zoom_out"));
  for (const char* n : {"ARROW_HOOK_UP_LEFT", "ARROW_HOOK_UP_RIGHT", "Save", "MAIL_ADD", "AddIns"})
    EXPECT_TRUE(names.contains(QLatin1String(n))) << n;
  // The list carries one spelling per name, so the lower-case forms that exist as ribbon keys do
  // not appear beside the capitals.
  EXPECT_FALSE(names.contains(QStringLiteral("arrow_hook_up_left")));
  EXPECT_FALSE(names.contains(QStringLiteral("mail_add")));
  // The underscore sorts before letters. Its code lies between the capitals and the small letters,
  // so comparing in capitals would reverse this pair.
  EXPECT_LT(names.indexOf(QStringLiteral("add_subtract_circle")), names.indexOf(QStringLiteral("AddIns")));
  // Digits compare as text, not as numbers: battery_10 stands between battery_1 and battery_2.
  EXPECT_LT(names.indexOf(QStringLiteral("battery_1")), names.indexOf(QStringLiteral("battery_10")));
  EXPECT_LT(names.indexOf(QStringLiteral("battery_10")), names.indexOf(QStringLiteral("battery_2")));
  // Strictly less, so this proves the order and also that no two neighbours are equal when case is
  // ignored.
  for (qsizetype i = 1; i < names.size(); ++i)
    ASSERT_LT(GlyphNameCompare(names[i - 1], names[i]), 0) << names[i - 1].toStdString() << " / " << names[i].toStdString();
  // Names are appended to the list without clearing it: a second call on the same list gives 2 x
  // 3074 = 6148.
  GetGlyphNames(&names);
  EXPECT_EQ(names.size(), 6148);
}

TEST(GlyphRegistry, NameOrderIgnoresTheLocale) {
  // The dotted and dotless i of a Turkish locale must not split a name from its capitals.
  EXPECT_EQ(GlyphNameCompare(QStringLiteral("MAIL_ADD"), QStringLiteral("mail_add")), 0);
  EXPECT_EQ(GlyphNameCompare(QStringLiteral("LINK"), QStringLiteral("link")), 0);
  EXPECT_LT(GlyphNameCompare(QStringLiteral("access_time"), QStringLiteral("accessibility")), 0);
  EXPECT_LT(GlyphNameCompare(QStringLiteral("a_1"), QStringLiteral("a_b")), 0);
  // A name that is the beginning of another sorts first.
  EXPECT_LT(GlyphNameCompare(QStringLiteral("ab"), QStringLiteral("abc")), 0);
}

TEST(GlyphRegistry, EveryKeyDistinctIgnoringCase) {
  QStringList names;
  GetGlyphNames(&names);
  QSet<QString> seen;
  // Uses its own lower-case set instead of GlyphNameCompare, so it finds duplicates even if the
  // comparison or the sorting is wrong.
  for (const QString& n : names) {
    EXPECT_FALSE(seen.contains(n.toLower())) << n.toStdString();
    seen.insert(n.toLower());
  }
}

TEST(GlyphRegistry, FailedBuildRollsBackAndRetries) {
  int runs = 0;
  // Registers a key that the normal build already holds, so every build fails while this step is
  // set.
  SetGlyphRegistryExtraForTest([&runs] {
    ++runs;
    RegisterGlyphSvg("ZRSVG_RibbonIconsColor__add", "add", "<svg/>");
  });
  EXPECT_THROW(GetGlyphSvg(QStringLiteral("ZRSVG_RibbonIconsColor__add")), EGlyphDuplicateKey);
  EXPECT_FALSE(GlyphRegistryBuilt());
  QStringList names;
  // The failed build must not count as done: this second call builds again, throws again and
  // leaves the list untouched, which makes two runs.
  EXPECT_THROW(GetGlyphNames(&names), EGlyphDuplicateKey);
  EXPECT_TRUE(names.isEmpty());
  EXPECT_EQ(runs, 2);
  // The step refers to the local counter, so it must be removed before the test returns; later
  // tests also need a registry that builds.
  SetGlyphRegistryExtraForTest({});
  EXPECT_FALSE(GetGlyphSvg(QStringLiteral("ZRSVG_RibbonIconsColor__add")).isEmpty());
}

TEST(GlyphRegistry, ConcurrentFirstUseBuildsOnce) {
  // Drops the registry so that the first use really happens inside the threads.
  SetGlyphRegistryExtraForTest({});
  std::vector<std::thread> threads;
  // Sized in advance: each thread writes its own element and the vector never reallocates. The
  // results are read only after all threads have joined.
  std::vector<QString> results(8);
  for (int i = 0; i < 8; ++i)
    threads.emplace_back([&results, i] { results[i] = GetGlyphSvg(QStringLiteral("ZRSVG_RibbonIconsWhite__zoom_in")); });
  for (auto& t : threads) t.join();
  for (const QString& r : results) {
    EXPECT_FALSE(r.isEmpty());
    EXPECT_EQ(r, results[0]);
  }
}

namespace {

// Works on its own copy and removes whole paint attributes with their leading blank: <path d="M0
// 0" fill="#FFFFFF"/> becomes <path d="M0 0"/>. Attributes such as fill-opacity stay, since the
// name must be followed directly by the equals sign.
QString WithoutColours(QString ASvg) {
  static const QRegularExpression colour(QStringLiteral(R"~( (fill|stroke|stop-color)="[^"]*")~"));
  return ASvg.remove(colour);
}

}  // namespace

// The white set draws each coloured icon's geometry with every paint white.
TEST(GlyphRegistry, WhiteTwinsFollowTheWhiteRule) {
  QStringList names;
  GetGlyphNames(&names);
  static const QRegularExpression colourValue(QStringLiteral(R"~((fill|stroke|stop-color)="([^"]*)")~"));
  int checked = 0;
  for (const QString& name : names) {
    if (name.startsWith(QStringLiteral("ARROW_HOOK_UP"))) continue;  // quick-access capitals
    // The one name spelled differently in the two ribbon sets; the list holds only the capitals.
    const QString whiteName = name == QStringLiteral("MAIL_ADD") ? QStringLiteral("mail_add") : name;
    const QString colourSvg = GetGlyphSvg(QStringLiteral("ZRSVG_RibbonIconsColor__") + name);
    const QString whiteSvg = GetGlyphSvg(QStringLiteral("ZRSVG_RibbonIconsWhite__") + whiteName);
    // A name must be in both sets or in neither; names in neither are skipped below.
    ASSERT_EQ(colourSvg.isEmpty(), whiteSvg.isEmpty()) << name.toStdString();
    if (colourSvg.isEmpty()) continue;
    ++checked;
    EXPECT_EQ(WithoutColours(colourSvg), WithoutColours(whiteSvg)) << name.toStdString();
    for (auto it = colourValue.globalMatch(whiteSvg); it.hasNext();) {
      const auto m = it.next();
      const QString v = m.captured(2);
      // The colour swatch is the one exception: its fill may stay currentColor in the white set,
      // so that it can still take a colour.
      const bool swatchFill = name == QStringLiteral("color_swatch") && m.captured(1) == QStringLiteral("fill") &&
                              v == QStringLiteral("currentColor");
      EXPECT_TRUE(v == QStringLiteral("#FFFFFF") || v == QStringLiteral("none") || swatchFill)
          << name.toStdString() << ": " << v.toStdString();
    }
    if (!colourValue.match(colourSvg).hasMatch()) {  // filled: white fill on the root, ahead of width
      EXPECT_TRUE(whiteSvg.contains(QStringLiteral(" stroke=\"none\" fill=\"#FFFFFF\" width="))) << name.toStdString();
    }
  }
  // Guards against passing with nothing compared, should the skips above ever swallow most names.
  EXPECT_GT(checked, 2800);
}

// Names that share artwork yield the same text in each ribbon set; 39 pairs.
TEST(GlyphRegistry, SharedArtworkYieldsIdenticalTexts) {
  // Read from the source tree at run time, so the test needs the sources at the path compiled into
  // it.
  QFile catalogue(QStringLiteral(FV_SOURCE_DIR "/tools/icons/catalogue.txt"));
  ASSERT_TRUE(catalogue.open(QIODevice::ReadOnly));
  int pairs = 0;
  for (const QByteArray& line : catalogue.readAll().split('\n')) {
    if (line.startsWith('#')) continue;
    const QList<QByteArray> parts = line.split(' ');
    for (const QByteArray& part : parts) {
      // The first word of a line is the icon name, and each "same=" word names a twin; mid(5) cuts
      // off that prefix. A line "a same=b" compares a with b.
      if (!part.startsWith("same=")) continue;
      ++pairs;
      for (const char* set : {"RibbonIconsColor", "RibbonIconsWhite"}) {
        const QString prefix = QStringLiteral("ZRSVG_%1__").arg(QLatin1String(set));
        const QString a = GetGlyphSvg(prefix + QString::fromLatin1(parts[0]));
        // Without this check, two missing icons would pass as equal empty texts.
        EXPECT_FALSE(a.isEmpty()) << parts[0].toStdString();
        EXPECT_EQ(a, GetGlyphSvg(prefix + QString::fromLatin1(part.mid(5)))) << parts[0].toStdString();
      }
    }
  }
  EXPECT_EQ(pairs, 39);
  EXPECT_EQ(GetGlyphSvg(QStringLiteral("ZRSVG_RibbonIconsColor__arrow_export")),
            GetGlyphSvg(QStringLiteral("ZRSVG_RibbonIconsColor__arrow_export_ltr")));
}

// Every text keeps the house form: one svg document with its canvas on the root, only the
// allowed elements and attributes, colours as six upper-case digits, none, currentColor or a
// gradient reference.
TEST(GlyphRegistry, EveryTextKeepsTheDocumentForm) {
  static const QSet<QString> elements{"svg", "g", "path", "rect", "circle", "ellipse", "defs",
                                      "linearGradient", "radialGradient", "stop"};
  static const QSet<QString> attributes{
      "xmlns", "width", "height", "viewBox", "d", "x", "y", "rx", "ry", "cx", "cy", "r", "x1", "y1", "x2", "y2",
      "fill", "stroke", "stroke-width", "stroke-linecap", "stroke-linejoin", "stroke-dasharray", "fill-rule",
      "clip-rule", "opacity", "fill-opacity", "stroke-opacity", "transform", "id", "gradientUnits",
      "gradientTransform", "offset", "stop-color", "stop-opacity", "data-ombmail-glyph-fit",
      "data-ombmail-envelope-offset"};
  // Matches opening tags only, because a closing tag has a slash after the bracket.
  static const QRegularExpression element(QStringLiteral(R"~(<([A-Za-z]+))~"));
  static const QRegularExpression attribute(QStringLiteral(R"~(\s([A-Za-z:-]+)=")~"));
  static const QRegularExpression colour(QStringLiteral(R"~((?:fill|stroke|stop-color)="([^"]*)")~"));
  // Gradient references are limited to a single letter from a to h, as in url(#a); lower-case hex
  // digits fail.
  static const QRegularExpression colourForm(QStringLiteral(R"~(^(#[0-9A-F]{6}|none|currentColor|url\(#[a-h]\))$)~"));
  // Anchored at the start, so the attribute order of the root is checked too: optional stroke and
  // fill first, then width, height and viewBox.
  static const QRegularExpression canvas(QStringLiteral(
      R"~(^<svg xmlns="http://www\.w3\.org/2000/svg"( stroke="[^"]*" fill="[^"]*")? width="(24|20|25)" height="(24|20)" viewBox="0 0 (24 24|20 20|25 24)")~"));
  QStringList names;
  GetGlyphNames(&names);
  for (const char* set : {"QuickAccessColor", "QuickAccessWhite", "RibbonIconsColor", "RibbonIconsWhite"}) {
    // Takes each name by value because the next line may replace it for the white set, and the
    // list is used again for the other sets.
    for (QString name : names) {
      if (QLatin1String(set) == QLatin1String("RibbonIconsWhite") && name == QStringLiteral("MAIL_ADD")) name = "mail_add";
      const QString svg = GetGlyphSvg(QStringLiteral("ZRSVG_%1__%2").arg(QLatin1String(set), name));
      // The quick-access sets hold only some of the names, so a missing text is accepted there; in
      // the ribbon sets only the hook arrows in capitals are excused.
      if (QLatin1String(set).startsWith(QLatin1String("QuickAccess")) && svg.isEmpty()) continue;
      if (QLatin1String(set).startsWith(QLatin1String("Ribbon")) && name.startsWith(QStringLiteral("ARROW_HOOK"))) continue;
      ASSERT_FALSE(svg.isEmpty()) << set << " " << name.toStdString();
      EXPECT_TRUE(canvas.match(svg).hasMatch()) << name.toStdString();
      for (auto it = element.globalMatch(svg); it.hasNext();) {
        const QString e = it.next().captured(1);
        EXPECT_TRUE(elements.contains(e)) << name.toStdString() << ": " << e.toStdString();
      }
      for (auto it = attribute.globalMatch(svg); it.hasNext();) {
        const QString a = it.next().captured(1);
        EXPECT_TRUE(attributes.contains(a)) << name.toStdString() << ": " << a.toStdString();
      }
      for (auto it = colour.globalMatch(svg); it.hasNext();) {
        const QString v = it.next().captured(1);
        EXPECT_TRUE(colourForm.match(v).hasMatch()) << name.toStdString() << ": " << v.toStdString();
      }
    }
  }
}
