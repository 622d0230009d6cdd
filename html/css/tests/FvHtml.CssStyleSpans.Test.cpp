// The style-element scan against the pattern it stands for: a table of cases, every code unit at
// each place of the tags, random texts of the pieces that decide a match, and the long attempts
// the scan leaves to the pattern. Also the sheet key found without building the sheet.
#include "html/css/FvHtml.CssDocument.h"
#include "html/dom/FvHtml.RegexPool.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using TSpans = std::vector<std::pair<qsizetype, qsizetype>>;

TSpans PatternSpans(const QString& AHtml)
{
  static const std::shared_ptr<const TFvRegex> pattern =
      AcquireCachedRegEx(QStringLiteral("(?is)<style\\b[^>]*>(.*?)</style>"), roNotEmpty);
  TSpans spans;
  for (const TFvRegexMatch& m : pattern->MatchSpans(AHtml)) spans.push_back(m.Groups[1]);
  return spans;
}

// The scan answers for AHtml and finds what the pattern finds.
void ExpectSameAsPattern(const QString& AHtml)
{
  TSpans scanned;
  ASSERT_TRUE(ScanStyleElementTextSpans(AHtml, scanned)) << AHtml.toStdString();
  EXPECT_EQ(scanned, PatternSpans(AHtml)) << AHtml.toStdString();
  EXPECT_EQ(StyleElementTextSpans(AHtml), scanned);
}

QString WithUnit(const QString& ATemplate, qsizetype AAt, char16_t AUnit)
{
  QString s = ATemplate;
  s[AAt] = QChar(AUnit);
  return s;
}

}  // namespace

TEST(CssStyleSpans, CasesMatchThePattern)
{
  struct TCase {
    QString Html;
    TSpans Expected;
  };
  const QString longS(QChar(0x017F)), high(QChar(0xD800)), low(QChar(0xDC00));
  const TCase cases[] = {
      {u"<style>a{b:c}</style>"_qs, {{7, 6}}},
      {u"<STYLE type=\"text/css\">x</StYlE>"_qs, {{23, 1}}},
      {u"<style>"_qs + longS + u"</"_qs + longS + u"tyle>"_qs, {{7, 1}}},
      {u"<"_qs + longS + u"tyle>x</style>"_qs, {{7, 1}}},
      {u"<styles>x</style>"_qs, {}},
      {u"<style_>x</style>"_qs, {}},
      {u"<style1>x</style>"_qs, {}},
      {u"<style-x>x</style>"_qs, {{9, 1}}},
      {u"<style\n media=all>x</style><style>y</style>"_qs, {{18, 1}, {34, 1}}},
      {u"<style>x</style ><style>y</style>"_qs, {{7, 18}}},
      {u"<style>x<style>y</style>"_qs, {{7, 9}}},
      {u"<style a<style b>x</style>"_qs, {{17, 1}}},
      {u"<style>"_qs, {}},
      {u"<style"_qs, {}},
      {u"<style>x</styl"_qs, {}},
      {u"<style></style>"_qs, {{7, 0}}},
      {u"<style>x"_qs + high + u"y</style><style>z</style>"_qs, {{25, 1}}},
      {u"<style a"_qs + low + u">x</style>"_qs, {}},
      {u"<style>x"_qs + high + low + u"y</style>"_qs, {{7, 4}}},
      {u"<style"_qs + high + low + u">x</style>"_qs, {{9, 1}}},
      {u"<style"_qs + high + u">x</style>"_qs, {}},
      {u"<p><style>x</style><p>"_qs, {{10, 1}}},
      {u"<style>x</style>"_qs + high + u"<style>y</style>"_qs, {{7, 1}, {24, 1}}},
      {u"<style>x"_qs + low + u"</style>y<style>z</style>"_qs, {{25, 1}}},
      {u"<a><b><s><S><style>x</style>"_qs, {{19, 1}}},
  };
  for (const TCase& c : cases) {
    ExpectSameAsPattern(c.Html);
    EXPECT_EQ(PatternSpans(c.Html), c.Expected) << c.Html.toStdString();
  }
}

TEST(CssStyleSpans, EveryUnitAtEachPlaceOfTheTags)
{
  // The letters of both tags, the place after the open tag's name, the text and the tags' marks.
  const QString html = u"<style>x</style>"_qs;
  for (qsizetype at = 0; at < html.size(); ++at)
    for (char32_t unit = 0; unit <= 0xFFFF; ++unit) ExpectSameAsPattern(WithUnit(html, at, char16_t(unit)));
  const QString open = u"<style >x</style>"_qs;
  for (char32_t unit = 0; unit <= 0xFFFF; ++unit) ExpectSameAsPattern(WithUnit(open, 6, char16_t(unit)));
}

TEST(CssStyleSpans, RandomTextsMatchThePattern)
{
  const QString longS(QChar(0x017F));
  const QString pieces[] = {u"<style"_qs,  u"<STYLE"_qs, u"<"_qs + longS + u"tyle"_qs, u"</style>"_qs, u"</"_qs + longS + u"TYLE>"_qs,
                            u"</style"_qs, u">"_qs,      u"<"_qs,                    u"a"_qs,        u"_"_qs,
                            u"1"_qs,       u" "_qs,      u"-"_qs,                    u"\n"_qs,       QString(QChar(0xE9)),
                            QString(QChar(0xD800)),      QString(QChar(0xDC00)),     QString(QChar(0xD83D)) + QChar(0xDE00),
                            u"/"_qs,       u"s"_qs};
  std::mt19937 random(128);
  std::uniform_int_distribution<int> piece(0, int(std::size(pieces)) - 1), count(0, 40);
  for (int i = 0; i < 20000; ++i) {
    QString html;
    for (int k = count(random); k > 0; --k) html += pieces[piece(random)];
    ExpectSameAsPattern(html);
  }
}

TEST(CssStyleSpans, LongAttemptsAreLeftToThePattern)
{
  const QString body(200000, u'x');
  const QString cases[] = {u"<style>"_qs + body + u"</style><style>y</style>"_qs, u"<style>"_qs + body, u"<style "_qs + body + u">x</style>"_qs,
                           u"<style>"_qs + QString(2000000, u'x') + u"</style><style>y</style>"_qs};
  for (const QString& html : cases) {
    TSpans scanned;
    EXPECT_FALSE(ScanStyleElementTextSpans(html, scanned));
    EXPECT_EQ(StyleElementTextSpans(html), PatternSpans(html));
  }
  // Far apart but each attempt short: the scan answers.
  ExpectSameAsPattern(u"<style>a</style>"_qs + body + u"<style>b</style>"_qs);
}

TEST(CssStyleSpans, KeyIsTheBuiltSheetsNamespace)
{
  const QString pages[] = {u""_qs, u"<p>x</p>"_qs, u"<style>p{color:red}</style><style>/* c */ b{x:y}</style>"_qs,
                           u"<style><!-- p{margin:0} --></style>"_qs, u"<style media=print>a{}</style>"_qs};
  for (const QString& page : pages)
    for (const float width : {0.0f, 320.0f, 1024.0f})
      EXPECT_EQ(DocumentStylesheetKey(page, width), BuildDocumentStylesheet(page, width)->CacheNamespace()) << page.toStdString();
}

// Each comment mark becomes one space wherever it stands in the text (the marks are looked for
// eight units a step), and a near miss keeps the text as it is.
TEST(CssStyleSpans, CommentMarksAtEveryPlace)
{
  struct TCase {
    QString Mark, Becomes;
  };
  const TCase cases[] = {{u"/*x*/"_qs, u" "_qs}, {u"<!--"_qs, u" "_qs}, {u"-->"_qs, u" "_qs}, {u"/ *"_qs, u"/ *"_qs},
                         {u"<!-"_qs, u"<!-"_qs}, {u"--"_qs, u"--"_qs}, {u"<-->"_qs, u"< "_qs}, {u"*/"_qs, u"*/"_qs}};
  for (const TCase& c : cases)
    for (int before = 0; before < 20; ++before)
      for (const int after : {0, 1, 9}) {
        const QString text = QString(before, u'a') + c.Mark + QString(after, u'b');
        const QString expected = (QString(before, u'a') + c.Becomes + QString(after, u'b')).trimmed();
        EXPECT_EQ(ExtractEmbeddedStyleBlock(u"<style>"_qs + text + u"</style>"_qs),
                  expected.isEmpty() ? QString() : u"<style data-htmlviewer-embedded-styles=\"1\">"_qs + expected + u"</style>"_qs)
            << text.toStdString();
      }
}
