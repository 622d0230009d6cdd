// Font family choice: per script the first present family of its chain, "present" as fc-list
// sees the family or its Debian stand-in, and the font Qt then uses is that stand-in; the
// passes over a family list (generic names, look-alikes, the last resort), emoji, and the
// substitutions the program installs at start (through `fvhtml measure`).
#include "html/kernel/FvHtml.Kernel.Fonts.h"
#include "html/kernel/FvHtml.Kernel.Runs.h"
#include "html/kernel/FvHtml.Kernel.TextMeasure.h"
#include "platform/fonts/FvFonts.SystemFonts.h"
#include "platform/testing/FvTestUtil.h"

#include <QFile>
#include <QSet>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Every family name fc-list knows, lower case.
const QSet<QString>& FcListFamilies()
{
  static const QSet<QString> Families = [] {
    QSet<QString> S;
    const TFvToolResult R = FvTestRunTool(QStringLiteral("fc-list"), {QStringLiteral("--format"), QStringLiteral("%{family}\\n")});
    for (const QString& Line : QString::fromUtf8(R.Stdout).split(u'\n', Qt::SkipEmptyParts))
      for (const QString& F : Line.split(u',')) S.insert(F.trimmed().toLower());
    return S;
  }();
  return Families;
}

// The installed family standing for AFamily by fc-list: itself, else its first listed stand-in.
QString FcListed(const QString& AFamily)
{
  if (FcListFamilies().contains(AFamily.toLower())) return AFamily;
  for (const QString& Sub : TFvSystemFonts::SubstituteFamilies(AFamily))
    if (FcListFamilies().contains(Sub.toLower())) return Sub;
  return {};
}

QString FirstListed(const QStringList& AChain)
{
  for (const QString& F : AChain)
    if (!FcListed(F).isEmpty()) return F;
  return {};
}

}  // namespace

// Presence agrees with fc-list for every family the chains and look-alikes name.
TEST(HtmlFonts, AvailabilityAgreesWithFcList)
{
  FV_REQUIRE_TOOL("fc-list");
  ASSERT_FALSE(FcListFamilies().isEmpty());
  QStringList Names = {"Segoe UI Emoji", "Segoe UI Symbol", "Aptos", "Aptos Display", "Calibri", "Cambria", "Cambria Math",
                       "Quicksand", "Helvetica", "Georgia", "Times New Roman", "Consolas", "Open Sans", "Roboto",
                       "DejaVu Sans", "Noto Sans Hebrew", "No Such Family 4711"};
  for (const char* Script : {"cjk", "indic", "thai", "lao", "myanmar", "khmer", "arabic", "hebrew"})
    Names += ScriptFallbackChain(QString::fromLatin1(Script));
  for (const QString& Name : Names) {
    EXPECT_EQ(IsFontFamilyAvailable(Name), !FcListed(Name).isEmpty()) << Name.toStdString();
    EXPECT_EQ(IsFontFamilyAvailable(QStringLiteral("  ") + Name.toUpper()), IsFontFamilyAvailable(Name));
  }
  EXPECT_FALSE(IsFontFamilyAvailable(QStringLiteral("   ")));
}

// For a text of each script in a plain system family, the choice is the first present family of
// the script's chain, and Qt measures with the Debian font fc-list names for it.
TEST(HtmlFonts, ScriptTextsGetTheFirstPresentFamilyOfTheirChain)
{
  FV_REQUIRE_TOOL("fc-list");
  InstallHtmlTextServices();
  struct TCase {
    const char* Name;
    const char* Script;
    QString Text;
    QStringList Chain;
  };
  const TCase Cases[] = {
      {"Japanese", "cjk", QStringLiteral("日本語のテキスト"), {"Yu Gothic UI", "Microsoft YaHei UI", "Malgun Gothic", "Segoe UI"}},
      {"Chinese", "cjk", QStringLiteral("你好世界"), {"Yu Gothic UI", "Microsoft YaHei UI", "Malgun Gothic", "Segoe UI"}},
      {"Korean", "cjk", QStringLiteral("안녕하세요"), {"Yu Gothic UI", "Microsoft YaHei UI", "Malgun Gothic", "Segoe UI"}},
      {"Devanagari", "indic", QStringLiteral("नमस्ते"), {"Nirmala UI", "Segoe UI", "Arial"}},
      {"Tamil", "indic", QStringLiteral("வணக்கம்"), {"Nirmala UI", "Segoe UI", "Arial"}},
      {"Thai", "thai", QStringLiteral("สวัสดี"), {"Leelawadee UI", "Segoe UI", "Tahoma"}},
      {"Lao", "lao", QStringLiteral("ສະບາຍດີ"), {"Lao UI", "Segoe UI", "Tahoma"}},
      {"Myanmar", "myanmar", QStringLiteral("မင်္ဂလာပါ"), {"Myanmar Text", "Segoe UI", "Tahoma"}},
      {"Khmer", "khmer", QStringLiteral("សួស្តី"), {"Khmer UI", "Leelawadee UI", "Segoe UI"}},
      {"Arabic", "arabic", QStringLiteral("مرحبا"), {"Segoe UI", "Tahoma", "Arial"}},
      {"Hebrew", "hebrew", QStringLiteral("שלום"), {"Segoe UI", "Tahoma", "Arial"}},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    EXPECT_EQ(ScriptFallbackChain(QString::fromLatin1(C.Script)), C.Chain);
    const QString Want = FirstListed(C.Chain);
    ASSERT_FALSE(Want.isEmpty());
    EXPECT_EQ(ScriptFallbackFamily(QString::fromLatin1(C.Script)), Want);
    for (const char* Plain : {"Arial", "'Times New Roman'", "Segoe UI, sans-serif", "Consolas"})
      EXPECT_EQ(ResolveFontFamilyForText(QLatin1String(Plain), C.Text), Want) << Plain;
    // A family outside the plain system ones is kept.
    EXPECT_EQ(ResolveFontFamilyForText(QStringLiteral("DejaVu Serif"), C.Text), QStringLiteral("DejaVu Serif"));
    EXPECT_EQ(HtmlResolvedMeasureFamily(QStringLiteral("Arial"), false, false, C.Text), FcListed(Want));
  }
  EXPECT_EQ(ResolveFontFamilyForText(QStringLiteral("Arial"), QStringLiteral("plain Latin")), QStringLiteral("Arial"));
  // The shaping runs choose through the same choice once the program installed it.
  const IHtmlShapingFontChooser& Chooser = HtmlShapingFontChooser();
  EXPECT_EQ(Chooser.ResolveFontFamilyForText(QStringLiteral("Arial"), u"שלום"),
            FirstListed({"Segoe UI", "Tahoma", "Arial"}));
  EXPECT_EQ(Chooser.ScriptFallbackFamily(u"cjk"), ScriptFallbackFamily(u"cjk"));
  EXPECT_EQ(Chooser.ScriptFallbackFamily(u"emoji"), EmojiFontFamily());
}

TEST(HtmlFonts, FamilyListPasses)
{
  FV_REQUIRE_TOOL("fc-list");
  const QString Emoji = FirstListed({"Segoe UI Emoji", "Segoe UI Symbol"});
  const QString EmojiFamily = Emoji.isEmpty() ? QStringLiteral("Segoe UI Emoji") : Emoji;
  const QString SystemUi = FirstListed({"Segoe UI", "Arial"});
  struct TCase {
    const char* Name;
    const char* List;
    QString Text;
    QString Want;
  };
  const TCase Cases[] = {
      {"GenericBeforeLookAlike", "'Open Sans', sans-serif", "abc", "Arial"},
      {"PopularWebFontAlone", "\"Open Sans\"", "abc", SystemUi},
      {"RobotoThenSerif", "Roboto, serif", "abc", "Times New Roman"},
      {"HelveticaAsArial", "Helvetica", "abc", FcListFamilies().contains("helvetica") ? "Helvetica" : "Arial"},
      {"AptosToCalibri", "Aptos", "abc", FirstListed({"Aptos", "Calibri", "Segoe UI", "Arial"})},
      {"CambriaMath", "'Cambria Math'", "x", FirstListed({"Cambria", "Times New Roman", "Georgia"})},
      {"UnknownTwice", "Foo Unknown, Bar Unknown", "abc", "Times New Roman"},
      {"UiMonospace", "ui-monospace", "abc", "Times New Roman"},
      {"SystemUi", "system-ui", "abc", SystemUi},
      {"Monospace", "monospace", "abc", "Consolas"},
      {"Empty", "", "abc", ""},
      {"EmptyEntries", " , '' ,", "abc", ""},
      {"EmojiWithArial", "Arial", QStringLiteral("hi \U0001F600"), EmojiFamily},
      {"EmojiWithSymbolFont", "Segoe UI Symbol", QStringLiteral("\U0001F600"), "Segoe UI Symbol"},
      // Emoji found by a single code unit: a keycap, a variation selector, a flag, a watch.
      {"KeycapWithArial", "Arial", QStringLiteral("1\uFE0F\u20E3"), EmojiFamily},
      {"CopyrightSignAsEmoji", "Arial", QStringLiteral("\u00A9\uFE0F"), EmojiFamily},
      {"FlagWithArial", "Arial", QStringLiteral("\U0001F1E9\U0001F1EA"), EmojiFamily},
      {"WatchWithArial", "Arial", QStringLiteral("\u231A"), EmojiFamily},
      {"CopyrightSignAsText", "Arial", QStringLiteral("\u00A9 2024"), "Arial"},
      {"ArrowAsText", "Arial", QStringLiteral("a\u2194b"), "Arial"},
      {"GreekStaysWithArial", "Arial", QStringLiteral("\u03B1\u03B2\u03B3"), "Arial"},
      {"InstalledFirst", "Unknown Face, 'DejaVu Sans', serif", "abc", "DejaVu Sans"},
  };
  for (const TCase& C : Cases) EXPECT_EQ(ResolveFontFamilyForText(QLatin1String(C.List), C.Text), C.Want) << C.Name;
  EXPECT_EQ(UnquoteFontFamily(u"  ' Segoe UI '  "), QStringLiteral("Segoe UI"));
  EXPECT_EQ(UnquoteFontFamily(u"'"), QStringLiteral("'"));
  EXPECT_EQ(UnquoteFontFamily(u"\"Mixed'"), QStringLiteral("\"Mixed'"));
}

// A family a page names is taken only when it is installed under that name or as its
// metric-compatible twin; a look-alike stand-in (Noto Sans for Segoe UI, P052 for Palatino) lets
// the list go on to its next family. Each row gives the face measured as well.
TEST(HtmlFonts, NamedFamiliesOnlyThemselvesOrTheirMetricTwin)
{
  FV_REQUIRE_TOOL("fc-list");
  InstallHtmlTextServices();
  const auto Has = [](const char* AFamily) { return FcListFamilies().contains(QString::fromLatin1(AFamily).toLower()); };
  ASSERT_TRUE(Has("Liberation Sans") && Has("Liberation Serif") && Has("Liberation Mono") && Has("Noto Sans"));
  ASSERT_FALSE(Has("Segoe UI") || Has("Verdana") || Has("Tahoma") || Has("Georgia") || Has("Helvetica"));
  const QString Serif = QStringLiteral("Times New Roman");
  struct TCase {
    const char* List;
    QString Want;
    const char* Face;
  };
  const TCase Cases[] = {
      {"'Segoe UI', Arial, sans-serif", "Arial", "Liberation Sans"},
      // Alone, or with no later family found, a look-alike of our own choices stays (system-ui
      // as Segoe UI, monospace as Consolas), which must choose themselves again; any other
      // gives way to the default face, as in a browser.
      {"Segoe UI", "Segoe UI", "Noto Sans"},
      {"Verdana", Serif, "Liberation Serif"},
      {"Georgia, Unknown Face", Serif, "Liberation Serif"},
      {"Georgia", Serif, "Liberation Serif"},
      {"Segoe UI, Roboto", "Segoe UI", "Noto Sans"},
      {"Consolas", "Consolas", "DejaVu Sans Mono"},
      {"Helvetica", "Arial", "Liberation Sans"},
      {"-apple-system, Segoe UI, Roboto, Arial, sans-serif", "Arial", "Liberation Sans"},
      {"Verdana, sans-serif", "Arial", "Liberation Sans"},
      {"Tahoma, Arial, sans-serif", "Arial", "Liberation Sans"},
      {"Georgia, serif", Serif, "Liberation Serif"},
      {"Consolas, serif", Serif, "Liberation Serif"},
      {"'Palatino Linotype', 'Century Gothic', sans-serif", "Arial", "Liberation Sans"},
      {"'Arial Narrow', Arial", "Arial", "Liberation Sans"},
      {"Segoe UI, system-ui", "Segoe UI", "Noto Sans"},
      {"Helvetica, Arial, sans-serif", "Arial", "Liberation Sans"},
      {"Times, serif", Serif, "Liberation Serif"},
      {"Courier, monospace", "Courier New", "Liberation Mono"},
      {"'Courier New'", "Courier New", "Liberation Mono"},
      {"Calibri, serif", Has("Carlito") ? "Calibri" : Serif, Has("Carlito") ? "Carlito" : "Liberation Serif"},
      {"Cambria, sans-serif", Has("Caladea") ? "Cambria" : "Arial", Has("Caladea") ? "Caladea" : "Liberation Sans"},
      {"'Noto Sans', serif", "Noto Sans", "Noto Sans"},
      {"'liberation serif', sans-serif", "liberation serif", "Liberation Serif"},
  };
  for (const TCase& C : Cases) {
    const QString Got = ResolveFontFamilyForText(QLatin1String(C.List), u"abc");
    EXPECT_EQ(Got, C.Want) << C.List;
    EXPECT_EQ(HtmlResolvedMeasureFamily(Got), QLatin1String(C.Face)) << C.List;
    EXPECT_EQ(ResolveFontFamilyForText(Got, u"abc"), Got) << C.List;
  }
  for (const char* Generic : {"serif", "sans-serif", "monospace", "system-ui"}) {
    const QString Got = ResolveFontFamilyForText(QLatin1String(Generic), u"abc");
    EXPECT_EQ(ResolveFontFamilyForText(Got, u"abc"), Got) << Generic;
  }
  EXPECT_EQ(NamedFamilyFont(QStringLiteral(" Segoe UI ")), QString());
  EXPECT_EQ(NamedFamilyFont(QStringLiteral("HELVETICA")), QStringLiteral("Arial"));
  // A name comes back as the caller spelt it, whoever asked first.
  EXPECT_EQ(NamedFamilyFont(QStringLiteral("Liberation Serif")), QStringLiteral("Liberation Serif"));
  // Presence as such is unchanged: the script chains still find Segoe UI's stand-in.
  EXPECT_TRUE(IsFontFamilyAvailable(QStringLiteral("Segoe UI")));
}

// The program hands the substitute table to Qt at start: `fvhtml measure` measures each Windows
// family it chooses with the Debian font fc-list names for it; one it gives up for the default
// face (a lone Verdana, as in a browser) with that face's.
TEST(HtmlFonts, ProgramMeasuresWindowsFamiliesWithTheirStandIns)
{
  FV_REQUIRE_TOOL("fc-list");
  if (!QFile::exists(QStringLiteral(FV_BINARY_DIR "/fvhtml"))) FV_TEST_MISSING("fvhtml not built");
  QByteArray Input;
  QStringList Want, Families;
  for (const auto& [Family, Subs] : TFvSystemFonts::SubstituteTable()) {
    const QString Listed = FcListed(Family);
    if (Listed.isEmpty() || Family.contains(u"Symbol") || Family.contains(u"Dingbats")) continue;
    Input += Family.toUtf8() + "\t16\tltr\t-\t0\tx\n";
    // Helvetica, Times and Courier are measured as their usual twins, as browsers do.
    const QString Chosen = ResolveFontFamilyForText(Family, u"x");
    const QString Named = NamedFamilyFont(Chosen);
    Want << FcListed(Named.isEmpty() ? Chosen : Named);
    Families << Family;
  }
  ASSERT_GE(Families.size(), 20);
  const TFvToolResult Run = FvTestRunTool(QStringLiteral(FV_BINARY_DIR "/fvhtml"), {QStringLiteral("measure")}, Input);
  ASSERT_EQ(Run.ExitCode, 0) << Run.Stderr.constData();
  const QList<QByteArray> Lines = Run.Stdout.split('\n');
  ASSERT_GE(Lines.size(), Families.size());
  for (qsizetype I = 0; I < Families.size(); ++I)
    EXPECT_EQ(QString::fromUtf8(Lines[I].split('\t').value(1)), Want[I]) << Families[I].toStdString();
}

// Sizes and spacings from hostile style data measure finite: a size that is no positive number
// as 16 px, a huge one capped, a spacing that is not finite as none.
TEST(HtmlFonts, HostileSizesMeasureFinite)
{
  InstallHtmlTextServices();
  const float Nan = std::numeric_limits<float>::quiet_NaN(), Inf = std::numeric_limits<float>::infinity();
  const QString Text = QStringLiteral("some words");
  const float At16 = HtmlTextMeasure().MeasureShapedTextWidth(Text, 16, 0, QStringLiteral("DejaVu Sans"), 0, mtdLtr);
  ASSERT_GT(At16, 0);
  for (const float Size : {Nan, Inf, -Inf, 0.0f, -5.0f})
    EXPECT_EQ(HtmlTextMeasure().MeasureShapedTextWidth(Text, Size, 0, QStringLiteral("DejaVu Sans"), 0, mtdLtr), At16) << Size;
  for (const float Spacing : {Nan, Inf, -Inf})
    EXPECT_EQ(HtmlTextMeasure().MeasureShapedTextWidth(Text, 16, 0, QStringLiteral("DejaVu Sans"), Spacing, mtdLtr), At16)
        << Spacing;
  for (const float Size : {1e30f, 1e6f})
    EXPECT_TRUE(std::isfinite(HtmlTextMeasure().MeasureShapedTextWidth(Text, Size, 0, QStringLiteral("DejaVu Sans"), 1e30f, mtdLtr)));
}
