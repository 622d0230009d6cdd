// Layout and paint signatures: each case writes the signature's text by hand, with «md5:…» for
// every digest inside it; md5sum resolves the digests (innermost first) and digests the whole
// text where the signature is digested, so our MD5 and field order are judged from outside.

#include "html/scene/FvHtml.Scene.Signatures.h"

#include "html/kernel/FvHtml.Kernel.Fonts.h"
#include "html/kernel/FvHtml.Kernel.Runs.h"
#include "html/scene/FvHtml.Scene.ImageCache.h"
#include "html/scene/FvHtml.Scene.MeasureCache.h"
#include "platform/testing/FvTestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <set>

namespace {

QString Md5sum(const QString& AText)
{
  const TFvToolResult r = FvTestRunTool(QStringLiteral("md5sum"), {}, AText.toUtf8());
  EXPECT_EQ(r.ExitCode, 0);
  return QString::fromLatin1(r.Stdout.left(32));
}

QString Expand(QString AText)
{
  const QString open = QStringLiteral("«md5:");
  for (qsizetype at = AText.lastIndexOf(open); at >= 0; at = AText.lastIndexOf(open)) {
    const qsizetype end = AText.indexOf(u'»', at);
    if (end < 0) break;
    const QString inner = AText.mid(at + open.size(), end - at - open.size());
    AText.replace(at, end - at + 1, Md5sum(inner));
  }
  return AText;
}

THtmlLayoutRun ImageRun()
{
  THtmlLayoutRun r;
  r.Kind = mlrImage;
  r.FontFamily = QStringLiteral(" Arial ");
  r.FontSize = 16;
  r.Bold = true;
  r.Underline = true;
  r.LineHeight = 18.5f;
  r.ImageUrl = QStringLiteral("HTTP://X/A.PNG ");
  r.ImageAlt = QStringLiteral(" Logo ");
  r.ImageWidth = 120.004f;
  r.FontColor = 0xFFFF0000;
  return r;
}
const char* const kImageRunText =
    "1:«md5:»:arial:1600:1010:1850:0:0:000:0:0:0:0:0:0:0:0::0:0:«md5:http://x/a.png|Logo»:12000:0:0:0:0:0:0:0:0::0:0:0:0:0:0:0:0";

THtmlTextLayoutToken Token()
{
  THtmlTextLayoutToken t;
  t.SourceParagraphIndex = 1;
  t.SourceFragmentIndex = 2;
  t.SourceNodeId = UINT64_MAX;
  t.SourceTextOffset = 3;
  t.SourceTextLength = 4;
  t.Text = QStringLiteral(" Hi ");
  t.CollapsedTrailingWidth = 2.5f;
  t.TextDirection = mtdRtl;
  t.BidiLevel = 1;
  t.ClusterCount = 2;
  t.EditShaping().PrimaryScript = QStringLiteral("Latin");
  t.EditShaping().ShapingFontFamily = QStringLiteral("Arial");
  t.EditShaping().ShapingRunCount = 1;
  t.EditShaping().ShapingRunSignature = QStringLiteral("ABC");
  t.FontFamily = QStringLiteral("Arial");
  t.FontSize = 16;
  t.FontStyles = 5;
  t.FontColor = 0xFF336699;
  t.LineHeight = 18.5f;
  t.LetterSpacing = -0.5f;
  t.BaselineOffset = 12;
  t.IsCollapsibleWhitespace = true;
  t.LinkHref = QStringLiteral(" HTTP://A/ ");
  t.Rect = QRectF(1, 2, 3, 4);
  return t;
}
const char* const kTokenText =
    "k=0|src=1:2:18446744073709551615:3:4|txt=«md5: Hi »|collapsed=250|dir=2:0:1:0:0|shape=2:0:0:latin:arial:1:abc:0"
    "|style=arial:1600:5:FF336699:00000000:1850:-50:1200:0|flags=0:1:0:0:0:0:0:0:0|url=«md5:http://a/»|image=«md5:»:0"
    "|control=0::0:0:0:0";

THtmlLayoutCell Cell()
{
  THtmlLayoutCell c;
  c.Text = QStringLiteral(" Total ");
  c.Runs = {THtmlLayoutRun{}};
  c.Runs[0].Kind = mlrImage;
  c.NestedHtml = QStringLiteral("<img src=a>");
  c.BackgroundImageUrl = QStringLiteral("BG.png");
  c.WidthPx = 120.004f;
  c.WidthPercent = 50;
  c.FontFamily = QStringLiteral("Verdana");
  c.FontSize = 13;
  c.Bold = true;
  c.TableIsPresentation = true;
  c.IsDivider = true;
  c.Align = mtaCenter;
  c.ColSpan = 2;
  c.RowSpan = 1;
  c.BackgroundColor = 0xFF336699;
  c.HeightPx = 20.5f;
  c.LinkHref = QStringLiteral("HTTP://L/");
  c.TextDirection = mtdRtl;
  c.Opacity = 1.7f;
  return c;
}
const char* const kCellMeasureText =
    "txt=«md5:Total|Total»|runs=1|r1:«md5:»::0:0000:0:0:0:000:0:0:0:0:0:0:0:0::0:0:«md5:|»:0:0:0:0:0:0:0:0:0::0:0:0:0:0:0:0:0"
    "|html=«md5:|<img src=a>»|css=«md5:body.x»|igen=7|img=«md5:||bg.png»|w=12000:5000|mw=0:0|xw=0:0|ih=0:0:0:0:0:0:0"
    "|pad=0:0:0:0:0:0:0:0|chrome=0:0:0:0:0:0:0:0:0:0:0:0:0:0|font=verdana:1300:0:0|flags=100000000101|layout=2:0:0:0:0:0"
    "|span=0:2:1|paint=FF336699:00000000:00000000:0:0:0:2050";
const char* const kCellPaintTail =
    "|link=«md5:http://l/»|rl«md5:»|dir=2:0|pos=0:0:0:0:0:0:0:0:0:0|flow=0:0:0:0:0:0"
    "|fx=100:0:0:0:0:0:0:0:0:0:0:0:0:0:0:0:0:0|clip=0:0:0:0:0:0:0:0:0|bg=0:0:0:0:0:0:0:0:0:0:0:0:0:0:0:0:0:0";

THtmlPaintItem Item()
{
  THtmlPaintItem p;
  p.Kind = mpiImage;
  p.SourceBlockIndex = 3;
  p.SourceBlockCount = 1;
  p.PaddingLeft = 1;
  p.ImageKey = QStringLiteral("A.png");
  p.TextTokens = {Token()};
  p.TableRowRects = {QRectF(), QRectF()};
  THtmlPaintTableCellMeta meta;
  meta.RowIndex = 0;
  meta.LastRowIndex = 1;
  meta.ColumnIndex = 2;
  meta.CellIndex = 3;
  meta.ColSpan = 1;
  meta.RowSpan = 2;
  meta.IsSpanContinuation = true;
  meta.ContentResumeSignature = QStringLiteral("Abc");
  meta.HasTextBreakToken = true;
  meta.TextBreakToken = {3, 1, 10, 5, mtdRtl, 2, 1};
  p.TableCells = {meta};
  p.Rect = QRectF(5, 5, 50, 50);
  p.FontColor = 0xFF000000;
  return p;
}

struct TSignatureCase {
  const char* Name;
  std::function<QString()> Signature;
  // The text before digesting; «md5:…» marks a digest; a leading "=" means not digested.
  std::function<QString()> Text;
};

QString Scoped(const std::function<QString()>& AWork)
{
  THtmlNestingContextScope context(QStringLiteral("body.x"), 0, nullptr);
  THtmlThreadImageScope images(nullptr, true, 7, nullptr);
  return AWork();
}

// Where the pin tests sign: as they stand, under a page's embedded styles, or under another image
// generation (a cell with HTML signs both).
enum class TSignUnder { Nothing, Styles, Generation };

// The measure and paint signatures of each cell with each text, the paint one also as kept with
// the pin.
std::vector<QString> SignAll(const QList<THtmlLayoutCell>& ACells, const std::vector<QString>& ATexts,
                             TSignUnder AUnder = TSignUnder::Nothing)
{
  std::optional<THtmlNestingContextScope> context;
  std::optional<THtmlThreadImageScope> images;
  if (AUnder == TSignUnder::Styles) context.emplace(QStringLiteral("p{color:red}"), 0, nullptr);
  if (AUnder == TSignUnder::Generation) images.emplace(nullptr, true, 9, nullptr);
  std::vector<QString> out;
  for (const THtmlLayoutCell& c : ACells)
    for (const QString& t : ATexts) {
      out.push_back(CellMeasureSignature(c, t));
      out.push_back(CellPaintSignature(c, t));
      out.push_back(PinnedCellPaintSignature(c, t));
    }
  return out;
}

const TSignatureCase kSignatureCases[] = {
    {"BreakTokenNone", [] { return BreakTokenSignature(false, {3, 1, 10, 5, mtdRtl, 2, 1}); },
     [] { return QStringLiteral("=none"); }},
    {"BreakToken", [] { return BreakTokenSignature(true, {3, 1, 10, 5, mtdRtl, 2, 1}); },
     [] { return QStringLiteral("=3:1:10:5:2:2:1"); }},
    {"ImageRunHasEmptyShapingKey", [] { return LayoutRunSignature(ImageRun()); },
     [] { return u'=' + QString::fromUtf8(kImageRunText); }},
    {"TextRunCarriesShapingKey",
     [] {
       THtmlLayoutRun r;
       r.Text = QStringLiteral(" ab ");
       r.FontFamily = QStringLiteral("Serif");
       return LayoutRunSignature(r);
     },
     [] {
       const QString shaping =
           ShapingRunsCacheKey(BuildTextShapingRuns(QStringLiteral(" ab "), QStringLiteral("Serif"), mtdAuto), mtdAuto).toLower();
       return QStringLiteral("=0:«md5:ab»:serif:0:0000:0:0:0:000:0:0:0:0:0:0:0:0:") + shaping +
              QStringLiteral(":0:0:«md5:|»:0:0:0:0:0:0:0:0:0::0:0:0:0:0:0:0:0");
     }},
    {"TextToken", [] { return TextTokenSignature(Token()); }, [] { return QString::fromUtf8(kTokenText); }},
    {"CellMeasure", [] { return Scoped([] { return CellMeasureSignature(Cell(), QStringLiteral("Total ")); }); },
     [] { return QString::fromUtf8(kCellMeasureText); }},
    {"CellWithoutHtmlHasNoCssNorIgen",
     [] {
       THtmlLayoutCell c = Cell();
       c.NestedHtml.clear();
       return Scoped([&] { return CellMeasureSignature(c, QStringLiteral("Total ")); });
     },
     [] {
       QString t = QString::fromUtf8(kCellMeasureText);
       return t.replace(QStringLiteral("«md5:|<img src=a>»|css=«md5:body.x»|igen=7"), QStringLiteral("«md5:|»"));
     }},
    {"CellWithoutImagesHasCssOnly",
     [] {
       THtmlLayoutCell c = Cell();
       c.NestedHtml = QStringLiteral("<p>x</p>");
       return Scoped([&] { return CellMeasureSignature(c, QStringLiteral("Total ")); });
     },
     [] {
       QString t = QString::fromUtf8(kCellMeasureText);
       return t.replace(QStringLiteral("«md5:|<img src=a>»|css=«md5:body.x»|igen=7"),
                        QStringLiteral("«md5:|<p>x</p>»|css=«md5:body.x»"));
     }},
    {"CellPaintClampsOpacity", [] { return Scoped([] { return CellPaintSignature(Cell(), QStringLiteral("Total ")); }); },
     [] { return QStringLiteral("measure=«md5:") + QString::fromUtf8(kCellMeasureText) + u'»' + QString::fromUtf8(kCellPaintTail); }},
    {"CellPaintNegativeOpacity",
     [] {
       THtmlLayoutCell c = Cell();
       c.Opacity = -0.2f;
       return Scoped([&] { return CellPaintSignature(c, QStringLiteral("Total ")); });
     },
     [] {
       return QStringLiteral("measure=«md5:") + QString::fromUtf8(kCellMeasureText) + u'»' +
              QString::fromUtf8(kCellPaintTail).replace(QStringLiteral("|fx=100:"), QStringLiteral("|fx=0:"));
     }},
    {"PaintItem", [] { return PaintItemSignature(Item()); },
     [] {
       return QStringLiteral("k=2|control=0:|sb=3:1|txt=«md5:»|nested=«md5:»|pad=100:0:0:0|img=«md5:a.png|»"
                             "|imgfit=0:0:0:0:0:0:0:0:0:0:0:0:0|url=«md5:»|bt=none|tok=1|t«md5:") +
              QString::fromUtf8(kTokenText) + QStringLiteral("»|rows=2|cells=1|c0:1:2:3:1:2:1:0:Abc:3:1:10:5:2:2:1");
     }},
};

class SignatureGolden : public testing::TestWithParam<TSignatureCase> {};

TEST_P(SignatureGolden, MatchesHandWrittenText)
{
  FV_REQUIRE_TOOL("md5sum");
  const TSignatureCase& c = GetParam();
  QString text = Expand(c.Text());
  const QString expected = text.startsWith(u'=') ? text.mid(1) : Md5sum(text);
  EXPECT_EQ(c.Signature().toStdString(), expected.toStdString()) << text.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Scene, SignatureGolden, testing::ValuesIn(kSignatureCases),
                         [](const auto& I) { return std::string(I.param.Name); });

// A table solve signs under a memo; the second signing of the same input is a memo hit.
TEST_P(SignatureGolden, SameUnderSignatureMemo)
{
  FV_REQUIRE_TOOL("md5sum");
  const TSignatureCase& c = GetParam();
  QString text = Expand(c.Text());
  const QString expected = text.startsWith(u'=') ? text.mid(1) : Md5sum(text);
  const THtmlSignatureMemoScope memo;
  EXPECT_EQ(c.Signature().toStdString(), expected.toStdString());
  EXPECT_EQ(c.Signature().toStdString(), expected.toStdString());
}

class TOtherFamilyChooser final : public IHtmlShapingFontChooser {
public:
  QString ResolveFontFamilyForText(const QString&, QStringView) const override { return QStringLiteral("Other"); }
  QString ScriptFallbackFamily(QStringView) const override { return QString(); }
};

// The memo keys the shaping runs by the font chooser too: another chooser picks other families.
TEST(SignatureMemo, FollowsTheFontChooser)
{
  THtmlLayoutRun run;
  run.Text = QStringLiteral("Rechnung 12,50");
  run.FontFamily = QStringLiteral("Serif");
  THtmlLayoutCell cell = Cell();
  cell.Runs = {run};
  // The plain choice, whatever chooser the program's text services installed before.
  const IHtmlShapingFontChooser* const installed = &HtmlShapingFontChooser();
  SetHtmlShapingFontChooser(nullptr);
  const QString plainRun = LayoutRunSignature(run), plainCell = CellMeasureSignature(cell, QString());
  const TOtherFamilyChooser other;
  SetHtmlShapingFontChooser(&other);
  const QString otherRun = LayoutRunSignature(run), otherCell = CellMeasureSignature(cell, QString());
  SetHtmlShapingFontChooser(nullptr);
  ASSERT_NE(otherRun, plainRun);

  const THtmlSignatureMemoScope memo;
  EXPECT_EQ(LayoutRunSignature(run), plainRun);
  EXPECT_EQ(CellMeasureSignature(cell, QString()), plainCell);
  SetHtmlShapingFontChooser(&other);
  EXPECT_EQ(LayoutRunSignature(run), otherRun);
  EXPECT_EQ(CellMeasureSignature(cell, QString()), otherCell);
  SetHtmlShapingFontChooser(nullptr);
  EXPECT_EQ(LayoutRunSignature(run), plainRun);
  SetHtmlShapingFontChooser(installed);
}

class TSwitchingChooser final : public IHtmlShapingFontChooser {
public:
  QString Family = QStringLiteral("First");
  QString ResolveFontFamilyForText(const QString&, QStringView) const override { return Family; }
  QString ScriptFallbackFamily(QStringView) const override { return QString(); }
};

// The thread keeps a run's shaping key from one signature to the next, scope or not, until the
// font set changes (web fonts arrive and the chooser answers otherwise).
TEST(SignatureMemo, ShapingKeysLastUntilTheFontSetChanges)
{
  THtmlLayoutRun run;
  run.Text = QStringLiteral("Lieferung 7,25");
  run.FontFamily = QStringLiteral("Serif");
  TSwitchingChooser chooser;
  const IHtmlShapingFontChooser* const installed = &HtmlShapingFontChooser();
  SetHtmlShapingFontChooser(&chooser);
  const QString first = LayoutRunSignature(run);
  chooser.Family = QStringLiteral("Second");
  const QString kept = LayoutRunSignature(run);
  BumpHtmlFontSetGeneration();
  const QString second = LayoutRunSignature(run);
  SetHtmlShapingFontChooser(installed);
  EXPECT_EQ(kept, first);
  EXPECT_NE(second, first);
}

// The memo signs a cell's fields once and each measured text once: every variant, met in any
// order and changed in place after it was signed, signs as without the memo.
TEST(SignatureMemo, CellsSignAsWithoutIt)
{
  THtmlLayoutRun word;
  word.Text = QStringLiteral("Rechnung 12,50");
  word.FontFamily = QStringLiteral("Serif");
  THtmlLayoutCell base = Cell();
  base.Runs = {word, ImageRun()};
  base.NestedHtml.clear();
  std::vector<THtmlLayoutCell> cells(1, base);
  const auto vary = [&](auto AChange) {
    THtmlLayoutCell c = base;
    AChange(c);
    cells.push_back(c);
  };
  vary([](THtmlLayoutCell& c) { c.Text = QStringLiteral("Total|"); });
  vary([](THtmlLayoutCell& c) { c.Runs.clear(); });
  vary([](THtmlLayoutCell& c) { c.Runs[0].Text = QStringLiteral("Rechnung 12,51"); });
  vary([](THtmlLayoutCell& c) { c.Runs[0].FontSize = 17; });
  vary([](THtmlLayoutCell& c) { c.Runs.removeLast(); });
  vary([](THtmlLayoutCell& c) { c.FontFamily = QStringLiteral("VERDANA "); });
  vary([](THtmlLayoutCell& c) { c.FontFamily = QStringLiteral("Verdana:13"); });
  vary([](THtmlLayoutCell& c) { c.FontSize = 13.004f; });
  vary([](THtmlLayoutCell& c) { c.FontSize = 13.5f; });
  vary([](THtmlLayoutCell& c) { c.PaddingLeft = 4; });
  vary([](THtmlLayoutCell& c) { c.ColumnIndex = 3; });
  vary([](THtmlLayoutCell& c) { c.BorderColor = 0xFF000001; });
  vary([](THtmlLayoutCell& c) { c.Bold = false; });
  vary([](THtmlLayoutCell& c) { c.ContentHtml = QStringLiteral("<b>x</b>"); });
  vary([](THtmlLayoutCell& c) { c.NestedHtml = QStringLiteral("<img src=a>"); });
  vary([](THtmlLayoutCell& c) { c.ImageUrl = QStringLiteral("A.png"); });
  vary([](THtmlLayoutCell& c) { c.ImageAlt = QStringLiteral("|"); });
  // Without runs only the fields tell two cells apart, the image's baseline too.
  vary([](THtmlLayoutCell& c) {
    c.Runs.clear();
    c.ImageOnBaseline = !c.ImageOnBaseline;
  });
  const QString texts[] = {QString(), QStringLiteral(" Total "), QStringLiteral("Total|"), QStringLiteral("other")};
  std::vector<QString> expected;
  for (const THtmlLayoutCell& c : cells)
    for (const QString& t : texts) expected.push_back(CellMeasureSignature(c, t));

  const THtmlSignatureMemoScope memo;
  for (int round = 0; round < 2; ++round) {
    // Backwards and forwards, so each cell meets its texts in both orders.
    for (size_t k = 0; k < expected.size(); ++k) {
      const size_t i = round == 0 ? expected.size() - 1 - k : k;
      EXPECT_EQ(CellMeasureSignature(cells[i / 4], texts[i % 4]), expected[i]) << "cell " << i / 4 << " text " << i % 4;
    }
  }
  // A list changed in place after it was signed is a new list to the memo.
  THtmlLayoutCell c = base;
  EXPECT_EQ(CellMeasureSignature(c, QString()), expected[0]);
  c.Runs[0].Text = QStringLiteral("Rechnung 12,51");
  EXPECT_EQ(CellMeasureSignature(c, QString()), expected[3 * 4]);
  c.Runs.removeLast();
  c.Runs[0].Text = word.Text;
  EXPECT_EQ(CellMeasureSignature(c, QString()), expected[5 * 4]);
  std::set<QString> distinct(expected.begin(), expected.end());
  EXPECT_GT(distinct.size(), expected.size() / 2);  // the variants do sign differently
}

// Cells that share their paint fields have them written once per memo: cells that differ in
// one of them, or only in a link, still sign as without the memo.
TEST(SignatureMemo, PaintFieldsSignAsWithoutIt)
{
  std::vector<THtmlLayoutCell> cells(1, Cell());
  const auto vary = [&](auto AChange) {
    THtmlLayoutCell c = Cell();
    AChange(c);
    cells.push_back(c);
  };
  vary([](THtmlLayoutCell& c) { c.ZIndex = 3; });
  vary([](THtmlLayoutCell& c) { c.Opacity = 0.5f; });
  vary([](THtmlLayoutCell& c) { c.TextDirection = mtdLtr; });
  vary([](THtmlLayoutCell& c) { c.TransformScaleX = 2; });
  vary([](THtmlLayoutCell& c) { c.ClipPathInsetTopIsPercent = true; });
  vary([](THtmlLayoutCell& c) { c.BackgroundPositionYPx = 4; });
  vary([](THtmlLayoutCell& c) { c.LinkHref = QStringLiteral("http://m/"); });
  vary([](THtmlLayoutCell& c) { c.Runs[0].LinkHref = QStringLiteral("#a"); });
  vary([](THtmlLayoutCell& c) { c.PaddingTop = 2; });
  std::vector<QString> expected;
  for (const THtmlLayoutCell& c : cells) expected.push_back(CellPaintSignature(c, QStringLiteral("Total ")));
  const THtmlSignatureMemoScope memo;
  for (int round = 0; round < 2; ++round)
    for (size_t k = 0; k < cells.size(); ++k) {
      const size_t i = round == 0 ? cells.size() - 1 - k : k;
      EXPECT_EQ(CellPaintSignature(cells[i], QStringLiteral("Total ")), expected[i]) << "cell " << i;
    }
  EXPECT_EQ(std::set<QString>(expected.begin(), expected.end()).size(), expected.size());
}

// The cell signatures signed under one scope are kept for the next: they sign as without any
// memo, a hit keeps nothing more, a run list changed in place is a new list, and a font set
// change empties what is kept.
TEST(SignatureMemo, CellSignaturesLastFromScopeToScope)
{
  THtmlLayoutRun word;
  word.Text = QStringLiteral("Lieferung 7,25");
  word.FontFamily = QStringLiteral("Serif");
  std::vector<THtmlLayoutCell> cells;
  for (int i = 0; i < 6; ++i) {
    THtmlLayoutCell c = Cell();
    c.Runs = {word};
    c.Runs[0].Text += QString::number(i);
    c.PaddingLeft = float(i % 3);
    if (i == 4) c.LinkHref = QStringLiteral("http://m/");
    cells.push_back(c);
  }
  const QString texts[] = {QString(), QStringLiteral(" Total ")};
  const auto signAll = [&] {
    std::vector<QString> out;
    for (const THtmlLayoutCell& c : cells)
      for (const QString& t : texts) {
        out.push_back(CellMeasureSignature(c, t));
        out.push_back(CellPaintSignature(c, t));
      }
    return out;
  };
  const std::vector<QString> expected = signAll();
  THtmlLayoutCell changed = cells[2];
  changed.Runs[0].Text = QStringLiteral("Rechnung");
  const QString expectedChanged = CellMeasureSignature(changed, QString());
  std::vector<QString> first, second;
  {
    const THtmlSignatureMemoScope memo;
    first = signAll();
  }
  const int64_t held = KeptCellSignatureBytes();
  EXPECT_GT(held, 0);
  {
    const THtmlSignatureMemoScope memo;
    second = signAll();
    EXPECT_EQ(KeptCellSignatureBytes(), held);
    cells[2].Runs[0].Text = QStringLiteral("Rechnung");  // in place: the kept list stays as it was
    EXPECT_EQ(CellMeasureSignature(cells[2], QString()), expectedChanged);
    EXPECT_NE(expectedChanged, expected[2 * 4]);
  }
  EXPECT_EQ(first, expected);
  EXPECT_EQ(second, expected);
  BumpHtmlFontSetGeneration();
  EXPECT_EQ(KeptCellSignatureBytes(), 0);
}

// Pinned cells are signed by address once per text, and still sign as without any memo: after
// the thread's embedded styles or image generation moved on (a cell with HTML signs them), where
// the holder changed its own copy of the list, and after more cells than the pins hold.
TEST(SignatureMemo, PinnedCellsSignAsWithoutIt)
{
  THtmlLayoutCell plain = Cell();
  plain.NestedHtml.clear();
  plain.Runs[0].Kind = mlrText;
  plain.Runs[0].Text = QStringLiteral("Lieferung 7,25");
  THtmlLayoutCell linked = plain;
  linked.LinkHref = QStringLiteral("http://m/");
  const QList<THtmlLayoutCell> cells{Cell(), plain, linked};
  const std::vector<QString> texts{QString(), QStringLiteral(" Total "), QStringLiteral("other")};
  QList<THtmlLayoutCell> changed = cells;
  changed[1].PaddingLeft = 7;
  const std::vector<QString> expected = SignAll(cells, texts), styled = SignAll(cells, texts, TSignUnder::Styles),
                             generation = SignAll(cells, texts, TSignUnder::Generation),
                             expectedChanged = SignAll(changed, texts);
  EXPECT_NE(styled, expected);
  EXPECT_NE(generation, expected);
  EXPECT_NE(expectedChanged, expected);

  const THtmlSignatureMemoScope memo;
  HtmlPinSignedCells(cells);
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(SignAll(cells, texts), expected) << round;
    EXPECT_EQ(SignAll(cells, texts, TSignUnder::Styles), styled) << round;
    EXPECT_EQ(SignAll(cells, texts, TSignUnder::Generation), generation) << round;
  }
  QList<THtmlLayoutCell> mine = cells;
  mine[1].PaddingLeft = 7;  // the holder's copy detaches from the pinned list
  HtmlPinSignedCells(mine);
  EXPECT_EQ(SignAll(mine, texts), expectedChanged);
  EXPECT_EQ(SignAll(cells, texts), expected);
  const QList<THtmlLayoutCell> many(32768, plain);
  HtmlPinSignedCells(many);  // past the limit: the pins start over
  EXPECT_EQ(CellMeasureSignature(many.back(), QString()), CellMeasureSignature(plain, QString()));
  EXPECT_EQ(SignAll(cells, texts), expected);
  EXPECT_EQ(SignAll(mine, texts), expectedChanged);
}

// Pins outlive their scope while the holder keeps its list: the next scope signs those cells by
// address, still as without any memo, also under other styles and image generation, after the
// holder changed its copy and where a list the holder dropped made room for another.
TEST(SignatureMemo, PinsKeptAcrossScopesSignAsWithoutThem)
{
  THtmlLayoutCell plain = Cell();
  plain.NestedHtml.clear();
  plain.Runs[0].Kind = mlrText;
  plain.Runs[0].Text = QStringLiteral("Lieferung 7,25");
  QList<THtmlLayoutCell> cells{Cell(), plain};
  const std::vector<QString> texts{QString(), QStringLiteral(" Total ")};
  const std::vector<QString> expected = SignAll(cells, texts), styled = SignAll(cells, texts, TSignUnder::Styles),
                             generation = SignAll(cells, texts, TSignUnder::Generation);
  QList<THtmlLayoutCell> changedCells = cells;
  changedCells[1].Runs[0].Text = QStringLiteral("Rechnung");
  changedCells[0].PaddingLeft = 7;
  const std::vector<QString> changed = SignAll(changedCells, texts);
  ASSERT_NE(changed, expected);
  {
    const THtmlSignatureMemoScope memo;
    HtmlPinSignedCells(cells);
    EXPECT_EQ(SignAll(cells, texts), expected);
  }
  for (int round = 0; round < 2; ++round) {
    const THtmlSignatureMemoScope memo;
    HtmlPinSignedCells(cells);
    EXPECT_EQ(SignAll(cells, texts), expected) << round;
    EXPECT_EQ(SignAll(cells, texts, TSignUnder::Styles), styled) << round;
    EXPECT_EQ(SignAll(cells, texts, TSignUnder::Generation), generation) << round;
  }
  cells[1].Runs[0].Text = QStringLiteral("Rechnung");  // the holder's copy detaches from the kept pin
  cells[0].PaddingLeft = 7;
  {
    const THtmlSignatureMemoScope memo;
    HtmlPinSignedCells(cells);
    EXPECT_EQ(SignAll(cells, texts), changed);
  }
  for (int round = 0; round < 3; ++round) {
    const THtmlSignatureMemoScope memo;
    QList<THtmlLayoutCell> fresh = round == 1 ? changedCells : QList<THtmlLayoutCell>{Cell(), plain};
    fresh.detach();
    HtmlPinSignedCells(fresh);
    EXPECT_EQ(SignAll(fresh, texts), round == 1 ? changed : expected) << round;
  }
}

// What is kept stays within its bytes: cells with long image addresses fill it quickly, and
// each still signs as without the memo.
TEST(SignatureMemo, KeptSignaturesStayWithinTheirBytes)
{
  BumpHtmlFontSetGeneration();
  const QString url = QString(65536, u'a');
  int64_t most = 0;
  int mismatches = 0;
  const THtmlSignatureMemoScope memo;
  for (int i = 0; i < 600; ++i) {  // about 80 MiB of keys
    THtmlLayoutCell c = Cell();
    c.ImageUrl = url + QString::number(i);
    const QString measure = CellMeasureSignature(c, QString()), paint = CellPaintSignature(c, QString());
    most = std::max(most, KeptCellSignatureBytes());
    if (i % 40 == 0) {
      THtmlLayoutCell again = c;
      again.Runs = QList<THtmlLayoutRun>(c.Runs.cbegin(), c.Runs.cend());
      if (CellMeasureSignature(again, QString()) != measure || CellPaintSignature(again, QString()) != paint) ++mismatches;
    }
  }
  EXPECT_GT(most, kHtmlKeptCellSignatureBytes / 2);
  EXPECT_LE(most, kHtmlKeptCellSignatureBytes);
  EXPECT_EQ(mismatches, 0);
}

// What a signature must ignore, and what it must not.
TEST(SignatureSensitivity, ColoursAndGeometry)
{
  THtmlLayoutRun run = ImageRun();
  const QString runSig = LayoutRunSignature(run);
  run.FontColor = 0xFF00FF00;
  run.BackgroundColor = 0xFF0000FF;
  EXPECT_EQ(LayoutRunSignature(run), runSig);

  const THtmlTextLayoutToken token = Token();
  THtmlTextLayoutToken other = token;
  other.IsEditorPlaceholder = true;
  other.Rect = QRectF(9, 9, 9, 9);
  EXPECT_EQ(TextTokenSignature(other), TextTokenSignature(token));
  other.FontColor = 0x00000000;
  EXPECT_NE(TextTokenSignature(other), TextTokenSignature(token));

  THtmlPaintItem item = Item();
  const QString itemSig = PaintItemSignature(item);
  item.Rect = QRectF(0, 0, 1, 1);
  item.FillColor = 0xFFFFFFFF;
  item.ZIndex = 9;
  EXPECT_EQ(PaintItemSignature(item), itemSig);
  item.TableCells[0].ContentResumeSignature = QStringLiteral("abc");
  EXPECT_NE(PaintItemSignature(item), itemSig);

  // The measure signature follows the thread's embedded styles.
  THtmlLayoutCell cell = Cell();
  const QString a = CellMeasureSignature(cell, QString());
  QString b;
  {
    THtmlNestingContextScope context(QStringLiteral("p{}"), 0, nullptr);
    b = CellMeasureSignature(cell, QString());
  }
  EXPECT_NE(a, b);
  EXPECT_EQ(CellMeasureSignature(cell, QString()), a);
}

// The field comparison an edit uses to keep a token's signature agrees with the signature.
struct TTokenChange {
  const char* Name;
  std::function<void(THtmlTextLayoutToken&)> Change;
};

const TTokenChange kTokenChanges[] = {
    {"Nothing", [](THtmlTextLayoutToken&) {}},
    {"Rect", [](THtmlTextLayoutToken& t) { t.Rect = QRectF(9, 9, 9, 9); }},
    {"Placeholder", [](THtmlTextLayoutToken& t) { t.IsEditorPlaceholder = true; }},
    {"FontFamilyCase", [](THtmlTextLayoutToken& t) { t.FontFamily = QStringLiteral("ARIAL"); }},
    {"LinkBlanks", [](THtmlTextLayoutToken& t) { t.LinkHref = QStringLiteral("http://a/"); }},
    {"SizeBelowHundredth", [](THtmlTextLayoutToken& t) { t.FontSize = 16.001f; }},
    {"Kind", [](THtmlTextLayoutToken& t) { t.Kind = mlrImage; }},
    {"Text", [](THtmlTextLayoutToken& t) { t.Text = QStringLiteral(" Hi! "); }},
    {"TextCase", [](THtmlTextLayoutToken& t) { t.Text = QStringLiteral(" hi "); }},
    {"NodeId", [](THtmlTextLayoutToken& t) { t.SourceNodeId = 7; }},
    {"Offset", [](THtmlTextLayoutToken& t) { t.SourceTextOffset = 4; }},
    {"Length", [](THtmlTextLayoutToken& t) { t.SourceTextLength = 5; }},
    {"Collapsed", [](THtmlTextLayoutToken& t) { t.CollapsedTrailingWidth = 2.6f; }},
    {"BidiLevel", [](THtmlTextLayoutToken& t) { t.BidiLevel = 2; }},
    {"Clusters", [](THtmlTextLayoutToken& t) { t.ClusterCount = 3; }},
    {"ShapingRuns", [](THtmlTextLayoutToken& t) { t.EditShaping().ShapingRunSignature = QStringLiteral("ABD"); }},
    {"FontSize", [](THtmlTextLayoutToken& t) { t.FontSize = 17; }},
    {"Styles", [](THtmlTextLayoutToken& t) { t.FontStyles = 1; }},
    {"Colour", [](THtmlTextLayoutToken& t) { t.FontColor = 0xFF000000; }},
    {"Background", [](THtmlTextLayoutToken& t) { t.BackgroundColor = 0xFFFFFFFF; }},
    {"Baseline", [](THtmlTextLayoutToken& t) { t.BaselineOffset = 13; }},
    {"Collapsible", [](THtmlTextLayoutToken& t) { t.IsCollapsibleWhitespace = false; }},
    {"TabStop", [](THtmlTextLayoutToken& t) { t.IsTabStop = true; }},
    {"Link", [](THtmlTextLayoutToken& t) { t.LinkHref = QStringLiteral("http://b/"); }},
    {"ImageKey", [](THtmlTextLayoutToken& t) { t.EditObject().ImageKey = QStringLiteral("a.png"); }},
    {"ControlMargin", [](THtmlTextLayoutToken& t) { t.EditObject().FormControlMarginTop = 1; }},
};

class TokenSignatureKept : public testing::TestWithParam<TTokenChange> {};

TEST_P(TokenSignatureKept, FieldComparisonAgreesWithSignature)
{
  const THtmlTextLayoutToken a = Token();
  THtmlTextLayoutToken b = a;
  GetParam().Change(b);
  const bool same = TextTokenSignature(a) == TextTokenSignature(b);
  EXPECT_EQ(SameTextTokenSignature(a, b), same);
  EXPECT_EQ(SameTextTokenSignature(b, a), same);
}

INSTANTIATE_TEST_SUITE_P(Scene, TokenSignatureKept, testing::ValuesIn(kTokenChanges),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(SignatureSensitivity, ItemSignatureFromGivenTokenSignatures)
{
  THtmlPaintItem item = Item();
  THtmlTextLayoutToken second = Token();
  second.Text = QStringLiteral("there");
  item.TextTokens.push_back(second);
  const QList<QString> tokens{TextTokenSignature(item.TextTokens[0]), TextTokenSignature(item.TextTokens[1])};
  EXPECT_EQ(PaintItemSignature(item, tokens), PaintItemSignature(item));
  // A list of the wrong length is not used.
  EXPECT_EQ(PaintItemSignature(item, {tokens[0]}), PaintItemSignature(item));
  // Given ones are what enters the digest.
  EXPECT_NE(PaintItemSignature(item, {tokens[1], tokens[0]}), PaintItemSignature(item));
}

// A fragment's resume signature gives back exactly the text it was given, whether it holds it as
// digest bytes or as text, and compares equal to that text only.
TEST(ResumeSignature, KeepsEveryTextAsGiven)
{
  const QString digest = TextTokenSignature(Token());
  const QString texts[] = {digest,
                           QStringLiteral("00000000000000000000000000000000"),
                           QStringLiteral("ffffffffffffffffffffffffffffffff"),
                           digest.toUpper(),          // upper-case hex is not a digest
                           digest.left(31),           // too short
                           digest + u'0',             // too long
                           digest.left(31) + u'g',    // not hex
                           QStringLiteral("none"),
                           QStringLiteral(""),
                           QString()};
  for (const QString& text : texts) {
    const THtmlResumeSignature signature(text);
    EXPECT_EQ(signature.ToString(), text) << qPrintable(text);
    EXPECT_EQ(signature.ToString().isNull(), text.isNull()) << qPrintable(text);
    EXPECT_EQ(signature.isEmpty(), text.isEmpty()) << qPrintable(text);
    for (const QString& other : texts)
      EXPECT_EQ(signature == other, text == other) << qPrintable(text) << " / " << qPrintable(other);
  }
  EXPECT_TRUE(THtmlResumeSignature().ToString().isNull());
  EXPECT_EQ(THtmlResumeSignature("x").ToString(), QStringLiteral("x"));
}

}  // namespace
