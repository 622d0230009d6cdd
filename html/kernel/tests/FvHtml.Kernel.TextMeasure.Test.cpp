// The engine's text widths (through `fvhtml measure`, which installs the measurer as the program
// does) against HarfBuzz's own shaping of the font file fontconfig picks, and the family used
// against fc-match.
#include "platform/testing/FvTestUtil.h"

#include <QFile>
#include <QStringList>

#include <gtest/gtest.h>

#include <cstdio>

namespace {

struct TMeasureCase {
  const char* Name;
  const char* Family;  // as CSS names it
  const char* Styles;  // "-", "b", "i", "bi"
  const char* Direction;
  const char* Text;
};

const TMeasureCase kCases[] = {
  {"LatinSans", "DejaVu Sans", "-", "ltr", "The quick brown fox jumps over the lazy dog."},
  {"LatinKerned", "Liberation Serif", "-", "ltr", "AVAWAY To Ty Wa 1.50 offline"},
  {"LatinBold", "DejaVu Sans", "b", "ltr", "Bold Headline, 2026"},
  {"LatinItalic", "Liberation Serif", "i", "ltr", "an italic office affair"},
  {"ArialSubstitute", "Arial", "-", "auto", "Invoice total: 1,234.56 EUR"},
  {"Greek", "DejaVu Sans", "-", "ltr", "Καλημέρα κόσμε, ξεσκεπάζω"},
  {"Cyrillic", "DejaVu Serif", "-", "ltr", "Съешь же ещё этих мягких булок"},
  {"Hebrew", "Noto Sans Hebrew", "-", "rtl", "שלום עולם מה שלומך"},
  // Texts stay within their font: a missing glyph is drawn from a fallback font, where hb-shape
  // would count the font's empty box.
  {"Arabic", "Noto Sans Arabic", "-", "rtl", "مرحبا بالعالم والسلام عليكم"},
  {"Devanagari", "Noto Sans Devanagari", "-", "ltr", "नमस्ते दुनिया क्षत्रिय"},
  {"Cjk", "Noto Sans CJK SC", "-", "ltr", "你好，世界。漢字かなカナ"},
  {"Monospace", "Courier New", "-", "ltr", "int main() { return 0; }"},
};
const double kSizes[] = {10, 13.5, 16, 23.5, 32};

struct TFcFont {
  QString Family, File, Index;
};

TFcFont FcMatch(const QString& APattern)
{
  const TFvToolResult R = FvTestRunTool(QStringLiteral("fc-match"),
                                        {QStringLiteral("-f"), QStringLiteral("%{family[0]}\\n%{file}\\n%{index}"), APattern});
  const QStringList L = QString::fromUtf8(R.Stdout).split(u'\n');
  if (R.ExitCode != 0 || L.size() < 3) return {};
  return {L[0], L[1], L[2]};
}

QString FcPattern(const TMeasureCase& ACase)
{
  QString P = QString::fromUtf8(ACase.Family);
  if (QByteArray(ACase.Styles).contains('b')) P += u":bold";
  if (QByteArray(ACase.Styles).contains('i')) P += u":italic";
  return P;
}

// HarfBuzz's advance sum in px: shaped at 64 units per px, so rounding stays below 1/64 px a glyph.
double HbWidth(const TFcFont& AFont, const TMeasureCase& ACase, double APx, const QString& AFeatures = QString())
{
  const TFvToolResult R = FvTestRunTool(
    QStringLiteral("hb-shape"),
    {QStringLiteral("--font-size=%1").arg(APx * 64), QStringLiteral("--features=") + AFeatures, QStringLiteral("--face-index=") + AFont.Index,
     QStringLiteral("--direction=") + QLatin1String(QByteArray(ACase.Direction) == "rtl" ? "rtl" : "ltr"),
     QStringLiteral("--no-glyph-names"), QStringLiteral("--no-clusters"), AFont.File,
     QString::fromUtf8(ACase.Text)});
  if (R.ExitCode != 0) return -1;
  QString Out = QString::fromUtf8(R.Stdout).trimmed();
  Out = Out.mid(1, Out.size() - 2);
  double Sum = 0;
  for (const QString& Glyph : Out.split(u'|')) Sum += Glyph.section(u'+', -1).toDouble();
  return Sum / 64.0;
}

TFvToolResult RunMeasure(const QByteArray& AInput)
{
  return FvTestRunTool(QStringLiteral(FV_BINARY_DIR "/fvhtml"), {QStringLiteral("measure")}, AInput);
}

}  // namespace

TEST(HtmlTextMeasure, WidthsEqualHarfBuzzAdvancesOfTheFontFontconfigPicks)
{
  FV_REQUIRE_TOOL("hb-shape");
  FV_REQUIRE_TOOL("fc-match");
  if (!QFile::exists(QStringLiteral(FV_BINARY_DIR "/fvhtml"))) FV_TEST_MISSING("fvhtml not built");
  QByteArray Input;
  std::vector<std::pair<const TMeasureCase*, double>> Rows;
  for (const TMeasureCase& C : kCases)
    for (double Px : kSizes) {
      Input += QByteArray(C.Family) + '\t' + QByteArray::number(Px) + '\t' + C.Direction + '\t' + C.Styles + "\t0\t" +
               C.Text + '\n';
      Rows.emplace_back(&C, Px);
    }
  const TFvToolResult Run = RunMeasure(Input);
  ASSERT_EQ(Run.ExitCode, 0) << Run.Stderr.constData();
  const QList<QByteArray> Lines = Run.Stdout.split('\n');
  ASSERT_GE(Lines.size(), qsizetype(Rows.size()));
  double Worst = 0;
  for (size_t I = 0; I < Rows.size(); ++I) {
    const auto& [C, Px] = Rows[I];
    const TFcFont Font = FcMatch(FcPattern(*C));
    ASSERT_FALSE(Font.File.isEmpty()) << C->Name;
    const QList<QByteArray> Ours = Lines[qsizetype(I)].split('\t');
    ASSERT_EQ(Ours.size(), 2) << C->Name;
    // The width is only comparable when the engine measured with the same installed family.
    ASSERT_EQ(QString::fromUtf8(Ours[1]), Font.Family) << C->Name;
    const double Want = HbWidth(Font, *C, Px);
    ASSERT_GT(Want, 0) << C->Name;
    const double Got = Ours[0].toDouble();
    EXPECT_NEAR(Got, Want, 0.5) << C->Name << " at " << Px << " px";
    Worst = std::max(Worst, std::abs(Got - Want));
  }
  std::printf("text widths: %zu measurements, largest difference to hb-shape %.3f px\n", Rows.size(), Worst);
}

// CSS families, Windows names among them, resolve to the installed family fc-match names.
TEST(HtmlTextMeasure, FamilyResolutionEqualsFcMatch)
{
  FV_REQUIRE_TOOL("fc-match");
  if (!QFile::exists(QStringLiteral(FV_BINARY_DIR "/fvhtml"))) FV_TEST_MISSING("fvhtml not built");
  struct TFamilyCase {
    const char* Css;
    const char* FcPattern;
  };
  const TFamilyCase Cases[] = {
    {"DejaVu Sans", "DejaVu Sans"},     {"'DejaVu Serif'", "DejaVu Serif"},
    {"Arial", "Arial"},                 {"\"Times New Roman\", serif", "Times New Roman"},
    {"Courier New", "Courier New"},     {"Helvetica", "Arial"},  // as browsers: Arial's twin
    {"Liberation Mono", "Liberation Mono"}, {"Noto Sans CJK SC", "Noto Sans CJK SC"},
    {"Arial:bold", "Arial:bold"},
  };
  QByteArray Input;
  for (const TFamilyCase& C : Cases) {
    const QByteArray Css(C.Css);
    const bool Bold = Css.endsWith(":bold");
    Input += (Bold ? Css.left(Css.size() - 5) : Css) + "\t16\tltr\t" + (Bold ? "b" : "-") + "\t0\tx\n";
  }
  const TFvToolResult Run = RunMeasure(Input);
  ASSERT_EQ(Run.ExitCode, 0) << Run.Stderr.constData();
  const QList<QByteArray> Lines = Run.Stdout.split('\n');
  ASSERT_GE(Lines.size(), qsizetype(std::size(Cases)));
  for (size_t I = 0; I < std::size(Cases); ++I) {
    const QList<QByteArray> Ours = Lines[qsizetype(I)].split('\t');
    ASSERT_EQ(Ours.size(), 2) << Cases[I].Css;
    EXPECT_EQ(QString::fromUtf8(Ours[1]), FcMatch(QString::fromUtf8(Cases[I].FcPattern)).Family) << Cases[I].Css;
  }
}

// Letter spacing follows every character, and ligatures are off while it applies, as in browsers.
TEST(HtmlTextMeasure, LetterSpacingAddsAfterEveryCharacterWithoutLigatures)
{
  FV_REQUIRE_TOOL("hb-shape");
  FV_REQUIRE_TOOL("fc-match");
  if (!QFile::exists(QStringLiteral(FV_BINARY_DIR "/fvhtml"))) FV_TEST_MISSING("fvhtml not built");
  const TMeasureCase Case{"Ligatures", "DejaVu Serif", "-", "ltr", "office fluffy"};
  const double Spacings[] = {1.5, -0.5, 3};
  QByteArray Input;
  for (double S : Spacings)
    Input += QByteArray(Case.Family) + "\t16\tltr\t-\t" + QByteArray::number(S) + '\t' + Case.Text + '\n';
  const TFvToolResult Run = RunMeasure(Input);
  ASSERT_EQ(Run.ExitCode, 0) << Run.Stderr.constData();
  const QList<QByteArray> Lines = Run.Stdout.split('\n');
  ASSERT_GE(Lines.size(), qsizetype(std::size(Spacings)));
  const TFcFont Font = FcMatch(QString::fromUtf8(Case.Family));
  const double Plain = HbWidth(Font, Case, 16, QStringLiteral("-liga,-clig,-dlig"));
  ASSERT_GT(Plain, 0);
  const int Chars = int(QString::fromUtf8(Case.Text).size());
  for (size_t I = 0; I < std::size(Spacings); ++I)
    EXPECT_NEAR(Lines[qsizetype(I)].split('\t')[0].toDouble(), Plain + Chars * Spacings[I], 0.5) << Spacings[I];
}

// Glyphs of a fractional size are scaled as Chromium scales them: at that size cut to whole
// hundredths of a pixel and then to whole 1/64 px, so a 13.51 px code chip is as wide as a 13.5 px
// one, not as one of the nearest 1/64 (a line that ended at its column's edge wrapped its last
// chip). Headless Chromium measures the same texts.
TEST(HtmlTextMeasure, FractionalSizesWidthsEqualChromiums)
{
  if (!QFile::exists(QStringLiteral(FV_BINARY_DIR "/fvhtml"))) FV_TEST_MISSING("fvhtml not built");
  const double Sizes[] = {13.51, 13.52, 13.53125, 10.0157, 12.35, 16};
  const TMeasureCase Cases[] = {
    {"Mono", "DejaVu Sans Mono", "-", "ltr", "socketserver.ForkingMixIn.server_close() waits"},
    {"Sans", "Arial", "-", "ltr", "are only available on POSIX platforms that support"},
  };
  QByteArray Input;
  QString Body;
  for (const TMeasureCase& C : Cases)
    for (const double Px : Sizes) {
      const QByteArray Size = QByteArray::number(Px, 'g', 9);
      Input += QByteArray(C.Family) + '\t' + Size + "\tltr\t-\t0\t" + C.Text + '\n';
      Body += QStringLiteral("<div><span style=\"white-space:pre;font-family:'%1';font-size:%2px\">%3</span></div>")
                .arg(QLatin1String(C.Family), QLatin1String(Size), QString::fromUtf8(C.Text));
    }
  const QStringList Chromium = FvTestChromiumRun(
    Body, QStringLiteral("fvOut = [...document.querySelectorAll('span')].map(s => String(s.getBoundingClientRect().width));"));
  if (Chromium.isEmpty()) FV_TEST_MISSING("chromium gave no answer");
  ASSERT_EQ(Chromium.size(), qsizetype(std::size(Cases) * std::size(Sizes)));
  const TFvToolResult Run = RunMeasure(Input);
  ASSERT_EQ(Run.ExitCode, 0) << Run.Stderr.constData();
  const QList<QByteArray> Lines = Run.Stdout.split('\n');
  ASSERT_GE(Lines.size(), Chromium.size());
  qsizetype Row = 0;
  for (const TMeasureCase& C : Cases)
    for (const double Px : Sizes) {
      // A 1/64 px step of the size moves these texts by a third of a pixel or more; Chromium's
      // box widths are whole 1/64 px.
      EXPECT_NEAR(Lines[Row].split('\t')[0].toDouble(), Chromium[Row].toDouble(), 0.05) << C.Name << " at " << Px << " px";
      ++Row;
    }
}
