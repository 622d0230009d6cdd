// Family lists judged by headless Chromium: a text set in each list must be as wide in Chromium
// as the same text set in the installed face our choice measures with, so a family Chromium
// passes over (a look-alike stand-in) is passed over here too.
#include "html/kernel/FvHtml.Kernel.Fonts.h"
#include "html/kernel/FvHtml.Kernel.TextMeasure.h"
#include "platform/testing/FvTestUtil.h"

#include <QHash>
#include <gtest/gtest.h>

#include <cmath>

namespace {

// Each list is pasted into a double-quoted style attribute, so family names here may be quoted
// with single quotes only.
const char* const kLists[] = {
    "'Segoe UI', Arial, sans-serif",
    "-apple-system, Segoe UI, Roboto, Arial, sans-serif",
    "Verdana, sans-serif",
    "Verdana",
    "Georgia",
    "Tahoma, Arial, sans-serif",
    "Georgia, serif",
    "Consolas, serif",
    "'Palatino Linotype', 'Century Gothic', sans-serif",
    "'Arial Narrow', Arial",
    "Segoe UI, system-ui",
    "Helvetica, Arial, sans-serif",
    "Helvetica",
    "Times, serif",
    "Courier, serif",
    "'Courier New', serif",
    "Calibri, serif",
    "Cambria, sans-serif",
    "'Cambria Math', sans-serif",
    "'Noto Sans', serif",
    "'DejaVu Sans', serif",
};

// Goes into the page unescaped, so it must stay free of markup characters; plain Latin keeps the
// choice on the family list rather than on a script chain or emoji.
const char* const kText = "The quick brown fox jumps over 0123";

}  // namespace

// Puts two spans per list into one page, measures them all in a single Chromium run, then compares
// each pair by index.
TEST(HtmlFontsOracle, NamedFamiliesMeasureLikeChromium)
{
  FV_REQUIRE_TOOL("chromium");
  InstallHtmlTextServices();
  QString Body;
  QStringList Faces;
  for (qsizetype I = 0; I < qsizetype(std::size(kLists)); ++I) {
    const QString Chosen = ResolveFontFamilyForText(QLatin1String(kLists[I]), QString::fromLatin1(kText));
    const QString Face = HtmlResolvedMeasureFamily(Chosen, false, false, QString::fromLatin1(kText));
    ASSERT_FALSE(Face.isEmpty()) << kLists[I];
    Faces << Face;
    // Inline spans shrink to their text, so their rectangles give its width, where a div's would
    // give the page's.
    Body += QStringLiteral("<div><span id=\"l%1\" style=\"font:16px %2\">%4</span><br><span id=\"f%1\" "
                           "style=\"font:16px '%3'\">%4</span></div>")
                .arg(I)
                .arg(QLatin1String(kLists[I]), Face, QLatin1String(kText));
  }
  const QStringList Theirs = FvTestChromiumRun(
      Body, QStringLiteral("for (const e of document.querySelectorAll('[id]'))"
                           " fvOut.push(e.id + '|' + e.getBoundingClientRect().width);"));
  ASSERT_FALSE(Theirs.isEmpty()) << "chromium gave no answer";
  QHash<QString, double> Width;
  // A line such as "l0|250.5" becomes key "l0" with width 250.5.
  for (const QString& Line : Theirs) Width.insert(Line.section(u'|', 0, 0), Line.section(u'|', 1).toDouble());
  for (qsizetype I = 0; I < qsizetype(std::size(kLists)); ++I) {
    const double List = Width.value(QStringLiteral("l%1").arg(I)), Face = Width.value(QStringLiteral("f%1").arg(I));
    // A span without an answer reads as 0, and two missing ones would otherwise compare equal.
    ASSERT_GT(Face, 0) << kLists[I];
    EXPECT_LT(std::fabs(List - Face), 0.05) << kLists[I] << ": ours " << Faces[I].toStdString() << ", " << Face
                                            << " px; Chromium's list " << List << " px";
  }
}
