#include "html/kernel/FvHtml.Kernel.TextDraw.h"

#include "html/kernel/FvHtml.Kernel.Lines.h"
#include "html/kernel/FvHtml.Kernel.TextMeasure.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <limits>

#include <cstdlib>
#include <utility>

namespace {

QImage Transparent(int AWidth, int AHeight)
{
  QImage I(AWidth, AHeight, QImage::Format_ARGB32_Premultiplied);
  I.fill(Qt::transparent);
  return I;
}

struct TLeaderCase {
  const char* Name;
  THtmlEditorTabLeader Leader;
  float Width;
  const char* Pattern;  // empty: no leader
};

const TLeaderCase kLeaderCases[] = {
    {"Dots", hetlDots, 100, ". "},
    {"Dashes", hetlDashes, 100, "-"},
    {"Underline", hetlUnderline, 73.3f, "_"},
    {"MiddleDots", hetlMiddleDot, 100, "\u00B7 "},
    {"NarrowerThanOnePattern", hetlDots, 2, ""},
    {"BelowOnePixel", hetlDots, 0.9f, ""},
    {"None", hetlNone, 100, ""},
};

class KernelTabLeader : public testing::TestWithParam<TLeaderCase> {};

// The leader repeats its pattern floor(width / pattern) times, then drops patterns from its end
// until it fits within 0.05 px.
TEST_P(KernelTabLeader, RepeatsThenDropsToFit)
{
  const TLeaderCase& C = GetParam();
  const QString Family = QStringLiteral("Arial");
  const QString Leader = BuildTabLeaderText(C.Leader, C.Width, 13, 0, Family);
  const QString Pattern = QString::fromUtf8(C.Pattern);
  if (Pattern.isEmpty()) {
    EXPECT_TRUE(Leader.isEmpty()) << Leader.toStdString();
    return;
  }
  const auto Width = [&](const QString& AText) {
    return HtmlTextMeasure().MeasureShapedTextWidth(AText, 13, 0, Family, 0, mtdLtr);
  };
  const int Most = int(C.Width / Width(Pattern));
  ASSERT_GT(Most, 0);
  ASSERT_EQ(Leader.size() % Pattern.size(), 0);
  const int N = int(Leader.size() / Pattern.size());
  EXPECT_EQ(Leader, Pattern.repeated(N));
  EXPECT_LE(N, Most);
  EXPECT_LE(Width(Leader), C.Width + 0.05f);
  // Only patterns that did not fit were dropped.
  if (N < Most) {
    EXPECT_GT(Width(Pattern.repeated(N + 1)), C.Width + 0.05f);
  }
}

INSTANTIATE_TEST_SUITE_P(Kernel, KernelTabLeader, testing::ValuesIn(kLeaderCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(KernelTextDraw, TabLeaderStaysInsideItsToken)
{
  THtmlTextLayoutToken T;
  T.IsTabStop = true;
  T.TabLeader = hetlDots;
  T.Rect = QRectF(20, 10, 100, 20);
  T.FontSize = 16;
  T.FontFamily = QStringLiteral("Arial");
  T.FontColor = 0xFF000000;
  QImage Image = Transparent(160, 40);
  QPainter P(&Image);
  DrawTextTokens(nullptr, &P, {T});
  P.end();
  int Ink = 0;
  for (int Y = 0; Y < Image.height(); ++Y)
    for (int X = 0; X < Image.width(); ++X)
      if (qAlpha(Image.pixel(X, Y)) > 0) {
        ++Ink;
        EXPECT_TRUE(T.Rect.contains(X + 0.5, Y + 0.5)) << X << "," << Y;
      }
  EXPECT_GT(Ink, 16) << "dots drawn";
}

// Tokens of one line, each 20 px wide, Left px from the line's start; Row 1 is the line below.
struct TLineToken {
  const char* Text;
  double Left;
  bool Underline = true, Strike = false;
  int Row = 0;
};

THtmlTextLayoutToken LineToken(const TLineToken& A)
{
  THtmlTextLayoutToken T;
  T.Kind = mlrText;
  T.Text = QString::fromUtf8(A.Text);
  T.IsCollapsibleWhitespace = T.Text == u" ";
  T.Rect = QRectF(A.Left, 30.0 * A.Row + 5, 20, 20);
  T.BaselineOffset = 15;
  T.FontSize = 16;
  T.FontFamily = QStringLiteral("DejaVu Sans");
  T.FontColor = 0xFF000000;
  T.FontStyles = A.Underline ? THtmlFontStyles(hfsUnderline) : THtmlFontStyles(0);
  T.StrikeThrough = A.Strike;
  return T;
}

struct TSpaceCase {
  const char* Name;
  std::vector<TLineToken> Tokens;  // the space is always the second
  double Left, Right;              // the decorated span; equal when the space stays bare
};

const TSpaceCase kSpaceCases[] = {
    {"UnderlinedBetweenWords", {{"ab", 0}, {" ", 20}, {"cd", 40}}, 20, 40},
    {"StruckBetweenWords", {{"ab", 0, false, true}, {" ", 20, false, true}, {"cd", 40, false, true}}, 20, 40},
    // Justification moved the next word on: the line runs up to it.
    {"JustifiedGap", {{"ab", 0}, {" ", 20}, {"cd", 55}}, 20, 55},
    // The space's own decoration counts: <u>a</u> <u>b</u> leaves the space bare.
    {"PlainSpaceBetweenUnderlinedWords", {{"ab", 0}, {" ", 20, false}, {"cd", 40}}, 0, 0},
    {"SpaceEndsTheTokens", {{"ab", 0}, {" ", 20}}, 0, 0},
    {"NextWordOnTheLineBelow", {{"ab", 0}, {" ", 20}, {"cd", 0, true, false, 1}}, 0, 0},
    {"FollowedByAnotherSpace", {{"ab", 0}, {" ", 20}, {" ", 40}}, 0, 0},
};

class KernelSpaceDecoration : public testing::TestWithParam<TSpaceCase> {};

// A decorated space between words of its line carries the line across; elsewhere it stays blank.
TEST_P(KernelSpaceDecoration, LineCrossesInnerSpacesOnly)
{
  const TSpaceCase& C = GetParam();
  InstallHtmlTextServices();
  std::vector<THtmlTextLayoutToken> Tokens;
  for (const TLineToken& A : C.Tokens) Tokens.push_back(LineToken(A));
  const QRectF Span = DecoratedSpaceSpan(Tokens, 1);
  EXPECT_DOUBLE_EQ(Span.left(), C.Left);
  EXPECT_DOUBLE_EQ(Span.right(), C.Right);
  // Only the space is painted here: its columns hold ink exactly across the span.
  std::vector<THtmlTextLayoutToken> Words = Tokens;
  for (size_t I = 0; I < Words.size(); ++I)
    if (I != 1) Words[I].Text.clear();
  QImage Image = Transparent(100, 70);
  QPainter P(&Image);
  DrawTextTokens(nullptr, &P, Words);
  P.end();
  for (int X = 0; X < Image.width(); ++X) {
    bool Any = false;
    for (int Y = 0; Y < Image.height(); ++Y) Any = Any || qAlpha(Image.pixel(X, Y)) > 128;
    EXPECT_EQ(Any, X >= C.Left && X < C.Right) << X;
  }
}

INSTANTIATE_TEST_SUITE_P(Kernel, KernelSpaceDecoration, testing::ValuesIn(kSpaceCases),
                         [](const auto& I) { return std::string(I.param.Name); });

// A page's absurd justified gap (or a word at no finite place) draws in bounded work.
TEST(KernelSpaceDecorationHostile, HugeAndEndlessGaps)
{
  InstallHtmlTextServices();
  std::vector<THtmlTextLayoutToken> Tokens = {LineToken({"ab", 0}), LineToken({" ", 20}), LineToken({"cd", 1e9})};
  EXPECT_DOUBLE_EQ(DecoratedSpaceSpan(Tokens, 1).right(), 1e9);
  QImage Image = Transparent(100, 70);
  QPainter P(&Image);
  DrawTextTokens(nullptr, &P, Tokens);
  Tokens[2].Rect.moveLeft(std::numeric_limits<double>::infinity());
  EXPECT_TRUE(DecoratedSpaceSpan(Tokens, 1).isNull());
  DrawTextTokens(nullptr, &P, Tokens);
  P.end();
  EXPECT_GT(qAlpha(Image.pixel(5, 21)) + qAlpha(Image.pixel(10, 21)) + qAlpha(Image.pixel(15, 21)), 0);
}

struct TCornerCase {
  const char* Name;
  float Radius;
  std::vector<std::pair<int, int>> Cut;   // pixels made transparent
  std::vector<std::pair<int, int>> Kept;  // pixels left opaque
};

const TCornerCase kCornerCases[] = {
    // Radius 30 on a 40 px square is clamped to 20.
    {"ClampedToHalfTheSide", 30, {{0, 0}, {5, 5}, {39, 0}, {34, 34}, {0, 39}}, {{6, 6}, {0, 19}, {20, 0}, {33, 33}, {20, 20}}},
    {"Radius8", 8, {{0, 0}, {1, 1}, {38, 38}}, {{2, 2}, {0, 8}, {37, 37}}},
    {"AlmostZeroIsUnclipped", 0.005f, {}, {{0, 0}, {39, 39}, {0, 39}}},
};

class KernelRoundedBitmap : public testing::TestWithParam<TCornerCase> {};

TEST_P(KernelRoundedBitmap, CornersCutHard)
{
  QImage Source(10, 10, QImage::Format_ARGB32);
  Source.fill(QColor(200, 30, 40));
  QImage Image = Transparent(40, 40);
  QPainter P(&Image);
  DrawRoundedBitmap(&P, Source, QRectF(0, 0, 40, 40), GetParam().Radius);
  P.end();
  for (const auto& [X, Y] : GetParam().Cut) EXPECT_EQ(qAlpha(Image.pixel(X, Y)), 0) << X << "," << Y;
  for (const auto& [X, Y] : GetParam().Kept) {
    EXPECT_EQ(qAlpha(Image.pixel(X, Y)), 255) << X << "," << Y;
    EXPECT_EQ(qRed(Image.pixel(X, Y)), 200) << X << "," << Y;
  }
}

INSTANTIATE_TEST_SUITE_P(Kernel, KernelRoundedBitmap, testing::ValuesIn(kCornerCases),
                         [](const auto& I) { return std::string(I.param.Name); });

// Records what token drawing asks for; one image key has a bitmap, one rectangle is off-screen.
class TRecordingContext : public IHtmlTextTokenDrawContext {
public:
  bool IsRectVisible(const QRectF& ARect) const override { return ARect.left() < 1000; }
  bool TryGetCachedBitmap(const QString& AUrl, QImage& ABitmap) const override
  {
    if (AUrl != u"have.png") return false;
    ABitmap = QImage(4, 4, QImage::Format_ARGB32);
    ABitmap.fill(QColor(0, 0, 255));
    return true;
  }
  void QueueImageLoad(const QString& AUrl) override { Queued << AUrl; }
  bool IsImageBroken(const QString& AUrl) const override { return AUrl == u"broken.png"; }
  QStringList Queued;
};

THtmlTextLayoutToken Box(THtmlLayoutRunKind AKind, double ALeft, TAlphaColor ABackground = 0)
{
  THtmlTextLayoutToken T;
  T.Kind = AKind;
  T.Rect = QRectF(ALeft, 0, 10, 10);
  T.BackgroundColor = ABackground;
  T.Text = QStringLiteral(" ");
  T.IsCollapsibleWhitespace = true;
  return T;
}

TEST(KernelTextDraw, BackgroundsImagesAndSkippedTokens)
{
  THtmlTextLayoutToken Have = Box(mlrImage, 40), Missing = Box(mlrImage, 60), Hidden = Box(mlrImage, 2000);
  Have.EditObject().ImageKey = QStringLiteral("have.png");
  Missing.EditObject().ImageKey = QStringLiteral("missing.png");
  Hidden.EditObject().ImageKey = QStringLiteral("hidden.png");
  THtmlTextLayoutToken Placeholder = Box(mlrText, 80, 0xFF00FF00);
  Placeholder.IsEditorPlaceholder = true;
  THtmlTextLayoutToken Control = Box(mlrFormControl, 100, 0xFF00FF00);
  const std::vector<THtmlTextLayoutToken> Tokens = {
      Box(mlrText, 0, 0x00FF0000),  // transparent: no fill
      Box(mlrText, 20, 0x80FF0000), // any alpha: filled, also behind a blank
      Have, Missing, Hidden, Placeholder, Control};
  TRecordingContext Context;
  QImage Image = Transparent(120, 10);
  QPainter P(&Image);
  DrawTextTokens(&Context, &P, Tokens);
  P.end();
  EXPECT_EQ(qAlpha(Image.pixel(5, 5)), 0);
  EXPECT_EQ(qAlpha(Image.pixel(25, 5)), 128);
  EXPECT_EQ(Image.pixel(45, 5), qRgb(0, 0, 255));
  EXPECT_EQ(qAlpha(Image.pixel(65, 5)), 0);
  EXPECT_EQ(qAlpha(Image.pixel(85, 5)), 0) << "placeholder skipped";
  EXPECT_EQ(qAlpha(Image.pixel(105, 5)), 0) << "form control skipped";
  EXPECT_EQ(Context.Queued, QStringList{QStringLiteral("missing.png")});
  // Without a context images are skipped and nothing is queued.
  QImage Bare = Transparent(120, 10);
  QPainter B(&Bare);
  DrawTextTokens(nullptr, &B, Tokens);
  B.end();
  EXPECT_EQ(qAlpha(Bare.pixel(45, 5)), 0);
  EXPECT_EQ(qAlpha(Bare.pixel(25, 5)), 128);
}

struct TBrokenCase {
  const char* Name;
  int Width, Height;
  bool Border;
};

// Chromium paints a picture that failed as its 16 px torn-picture icon at the box's top left
// (grey sheet, green hill low on the left) and, in a box larger than the icon, a 1 px #C0C0C0
// border; nothing outside the box, and the picture is not asked for again.
const TBrokenCase kBrokenCases[] = {
    {"IconSized", 16, 16, false},
    {"DeclaredSize", 100, 50, true},
    {"SmallerThanIcon", 10, 10, false},
};

class KernelBrokenImage : public testing::TestWithParam<TBrokenCase> {};

TEST_P(KernelBrokenImage, PaintedAsChromiumPaintsIt)
{
  const TBrokenCase& C = GetParam();
  THtmlTextLayoutToken T = Box(mlrImage, 0);
  T.Rect = QRectF(0, 0, C.Width, C.Height);
  T.EditObject().ImageKey = QStringLiteral("broken.png");
  TRecordingContext Context;
  QImage Image = Transparent(120, 60);
  QPainter P(&Image);
  DrawTextTokens(&Context, &P, {T});
  P.end();
  EXPECT_TRUE(Context.Queued.isEmpty());
  const QRgb Edge = Image.pixel(0, 8);
  EXPECT_EQ(qAlpha(Edge), 255);
  EXPECT_LT(std::abs(qRed(Edge) - qBlue(Edge)), 8);
  EXPECT_LT(qRed(Edge), 0xB0);
  if (C.Height >= 16) {
    const QRgb Hill = Image.pixel(5, 13);
    EXPECT_EQ(qAlpha(Hill), 255);
    EXPECT_GT(qGreen(Hill), qRed(Hill) + 40);
    EXPECT_GT(qGreen(Hill), qBlue(Hill) + 40);
  }
  for (const auto& [X, Y] : {std::pair{C.Width + 1, 5}, {5, C.Height + 1}, {std::min(C.Width, 17), std::min(C.Height, 17)}})
    EXPECT_EQ(qAlpha(Image.pixel(X, Y)), 0) << X << "," << Y;
  if (C.Border) {
    for (const auto& [X, Y] : {std::pair{C.Width / 2, 0}, {C.Width - 1, C.Height / 2}, {C.Width / 2, C.Height - 1}, {0, C.Height / 2}})
      EXPECT_EQ(Image.pixel(X, Y), qRgb(0xC0, 0xC0, 0xC0)) << X << "," << Y;
    EXPECT_EQ(qAlpha(Image.pixel(C.Width / 2, C.Height / 2)), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Chromium, KernelBrokenImage, testing::ValuesIn(kBrokenCases),
                         [](const auto& I) { return std::string(I.param.Name); });

// A ::before or ::after picture that failed leaves its box empty, as in Chromium: no icon, no
// border, and it is not asked for again.
TEST(KernelTextDraw, GeneratedPictureThatFailedShowsNothing)
{
  THtmlTextLayoutToken T = Box(mlrImage, 0);
  T.Rect = QRectF(0, 0, 30, 30);
  T.EditObject().ImageKey = QStringLiteral("broken.png");
  T.EditObject().ImageIsGenerated = true;
  TRecordingContext Context;
  QImage Image = Transparent(40, 40);
  QPainter P(&Image);
  DrawTextTokens(&Context, &P, {T});
  P.end();
  EXPECT_TRUE(Context.Queued.isEmpty());
  for (int Y = 0; Y < 40; ++Y)
    for (int X = 0; X < 40; ++X) ASSERT_EQ(qAlpha(Image.pixel(X, Y)), 0) << X << "," << Y;
}

// A bordered, padded inline box laid out over two lines: the sides it opens and closes add
// advance beside its first and last word only, a line break slices it (no side at the cut),
// source offsets stay those of the plain text, and its background and border are painted.
TEST(KernelTextDraw, InlineBoxSlicedAtLineBreak)
{
  auto Run = [](const QString& AText, bool ABoxed) {
    THtmlLayoutRun R;
    R.Kind = mlrText;
    R.Text = AText;
    R.FontSize = 16;
    R.FontFamily = QStringLiteral("Liberation Sans");
    R.FontColor = 0xFF000000;
    R.LineHeight = 20;
    R.SourceNodeId = ABoxed ? 2 : 1;
    R.SourceTextLength = int(AText.size());
    if (ABoxed) {
      THtmlInlineBoxChrome B;
      B.BoxId = 7;
      B.PaddingLeft = B.PaddingRight = 8;
      B.BorderWidths = {2, 2, 2, 2};
      B.BorderColors = {0xFFFF0000, 0xFFFF0000, 0xFFFF0000, 0xFFFF0000};
      B.BackgroundColor = 0xFF00FF00;
      B.Starts = B.Ends = true;
      R.InlineBoxes = {B};
    }
    return R;
  };
  auto Layout = [&](bool ABoxed) {
    THtmlLineLayoutParams Params;
    Params.Bounds = QRectF(0, 0, 150, 1000);
    Params.DefaultFontSize = 16;
    return LayoutParagraphLines(
        BuildParagraphsFromRuns({Run(QStringLiteral("Go "), false), Run(QStringLiteral("aaaa cccc mmmm ssss eeee"), ABoxed)}), Params);
  };
  const THtmlLineLayoutResult Plain = Layout(false), Boxed = Layout(true);
  std::vector<std::pair<QString, int>> PlainOffsets, BoxedOffsets;
  for (const THtmlTextLayoutToken& T : Plain.Tokens) PlainOffsets.push_back({T.Text, T.SourceTextOffset});
  for (const THtmlTextLayoutToken& T : Boxed.Tokens) BoxedOffsets.push_back({T.Text, T.SourceTextOffset});
  ASSERT_GE(Boxed.LineStarts.size(), 2u);
  const std::vector<THtmlInlineBoxFragment> Pieces = HtmlInlineBoxFragments(Boxed.Tokens);
  ASSERT_EQ(Pieces.size(), Boxed.LineStarts.size());
  EXPECT_TRUE(Pieces.front().HasLeft);
  EXPECT_FALSE(Pieces.front().HasRight);
  EXPECT_FALSE(Pieces.back().HasLeft);
  EXPECT_TRUE(Pieces.back().HasRight);
  // The first boxed word sits the box's start side (padding and border) after "Go ".
  const auto Word = [](const THtmlLineLayoutResult& R, const char* AText) {
    for (const THtmlTextLayoutToken& T : R.Tokens)
      if (T.Text == QLatin1String(AText)) return T;
    return THtmlTextLayoutToken{};
  };
  EXPECT_NEAR(Word(Boxed, "aaaa").Rect.left() - Word(Plain, "aaaa").Rect.left(), 10, 0.01);
  EXPECT_NEAR(Pieces.front().Rect.left(), Word(Boxed, "aaaa").Rect.left() - 10, 0.01);
  // The cut side is the line's edge: the next line's text starts at the left edge without a side.
  const THtmlTextLayoutToken& SecondLine = Boxed.Tokens[size_t(Boxed.LineStarts[1])];
  EXPECT_NEAR(SecondLine.Rect.left(), 0, 0.01);
  EXPECT_NEAR(Pieces.back().Rect.right(), Boxed.Tokens.back().Rect.right() + 10, 0.01);
  // Only x positions move: the texts and their source offsets are the plain layout's, when
  // both break alike; the boxed one never fits more on a line.
  EXPECT_LE(Plain.LineStarts.size(), Boxed.LineStarts.size());
  if (Plain.LineStarts == Boxed.LineStarts) {
    EXPECT_EQ(PlainOffsets, BoxedOffsets);
  }
  QImage Image = Transparent(160, 80);
  QPainter P(&Image);
  DrawTextTokens(nullptr, &P, Boxed.Tokens);
  P.end();
  const QRectF First = Pieces.front().Rect;
  // A row above the lowercase glyphs, below the top border.
  const int Row = int(First.top()) + 3;
  EXPECT_EQ(Image.pixel(int(First.left()) + 1, Row), qRgb(255, 0, 0)) << "left border";
  EXPECT_EQ(Image.pixel(int(First.left()) + 5, int(First.center().y())), qRgb(0, 255, 0)) << "padding shows the background";
  EXPECT_EQ(Image.pixel(int(First.left()) + 5, int(First.top()) + 1), qRgb(255, 0, 0)) << "top border";
  EXPECT_EQ(Image.pixel(int(std::ceil(First.right())) - 1, Row), qRgb(0, 255, 0)) << "no border at the cut";
  EXPECT_EQ(qAlpha(Image.pixel(int(First.left()) - 2, Row)), 0) << "nothing outside the box";
}

// A 13 px Liberation Sans run on lines of 20 px, inside ABox when it has a box id.
THtmlLayoutRun BoxTestRun(const QString& AText, const THtmlInlineBoxChrome& ABox = {})
{
  THtmlLayoutRun R;
  R.Kind = mlrText;
  R.Text = AText;
  R.FontSize = 13;
  R.FontFamily = QStringLiteral("Liberation Sans");
  R.FontColor = 0xFF000000;
  R.LineHeight = 20;
  if (ABox.BoxId != 0) R.InlineBoxes = {ABox};
  return R;
}

// "Go" then a padded, bordered box around "Yes" on one line of 20 px: a plain inline box's
// vertical sides overflow the line, an inline-block's (margins too) make the line taller and
// push both words down to the shared baseline, its box reaching the line's edges.
struct TAtomicBoxCase {
  const char* Name;
  bool Atomic;
  float MarginTop, MarginBottom;
  float Above, Below;  // the room the line makes above and below the text
};

const TAtomicBoxCase kAtomicBoxCases[] = {
    {"PlainInlineOverflows", false, 0, 0, 0, 0},
    {"InlineBlockGrowsTheLine", true, 0, 0, 7, 9},
    {"InlineBlockMarginsToo", true, 4, 2, 11, 11},
};

TEST(KernelTextDraw, InlineBlockBoxMakesRoomOnItsLine)
{
  for (const TAtomicBoxCase& c : kAtomicBoxCases) {
    THtmlInlineBoxChrome B;
    B.BoxId = 3;
    B.PaddingLeft = B.PaddingRight = 14;
    B.PaddingTop = 6;
    B.PaddingBottom = 8;
    B.BorderWidths = {1, 1, 1, 1};
    B.BorderColors = {0xFF808080, 0xFF808080, 0xFF808080, 0xFF808080};
    B.Starts = B.Ends = true;
    B.Atomic = c.Atomic;
    B.MarginTop = c.MarginTop;
    B.MarginBottom = c.MarginBottom;
    THtmlLineLayoutParams Params;
    Params.Bounds = QRectF(0, 0, 400, 1000);
    Params.DefaultFontSize = 13;
    const THtmlLineLayoutResult R =
        LayoutParagraphLines(BuildParagraphsFromRuns({BoxTestRun(QStringLiteral("Go ")), BoxTestRun(QStringLiteral("Yes"), B)}), Params);
    ASSERT_EQ(R.LineStarts.size(), 1u) << c.Name;
    EXPECT_NEAR(R.ContentHeight, 20 + c.Above + c.Below, 0.01) << c.Name;
    const THtmlTextLayoutToken &Go = R.Tokens.front(), &Yes = R.Tokens.back();
    ASSERT_EQ(Yes.Text, QStringLiteral("Yes")) << c.Name;
    EXPECT_NEAR(Go.Rect.top(), c.Above, 0.01) << c.Name;
    EXPECT_NEAR(Yes.Rect.top(), c.Above, 0.01) << c.Name;
    EXPECT_NEAR(Yes.Rect.height(), 20, 0.01) << c.Name << ": the text keeps its own line";
    const std::vector<THtmlInlineBoxFragment> Pieces = HtmlInlineBoxFragments(R.Tokens);
    ASSERT_EQ(Pieces.size(), 1u) << c.Name;
    if (c.Atomic) {
      EXPECT_NEAR(Pieces[0].Rect.top(), c.MarginTop, 0.01) << c.Name;
      EXPECT_NEAR(Pieces[0].Rect.bottom(), R.ContentHeight - c.MarginBottom, 0.01) << c.Name;
    } else {
      EXPECT_LT(Pieces[0].Rect.top(), 0) << c.Name << ": the sides overflow the line";
    }
  }
}

// A boxed "Confirm my address" after text, on a line that has room for its first word only: an
// inline-block goes to the next line whole, its box in one piece; a plain inline box breaks
// between its words; an inline-block wider than the line still breaks inside.
TEST(KernelTextDraw, InlineBlockWordsStayTogether)
{
  struct TCase {
    const char* Name;
    bool Atomic;
    float Width;
    const char* FirstOnNextLine;
  };
  const TCase kCases[] = {
      {"InlineBlockMovesWhole", true, 150, "Confirm"},
      {"PlainInlineWraps", false, 150, "address"},
      {"WiderThanTheLineBreaksInside", true, 80, "address"},
  };
  for (const TCase& c : kCases) {
    THtmlInlineBoxChrome B;
    B.BoxId = 3;
    B.PaddingLeft = B.PaddingRight = 4;
    B.Starts = B.Ends = true;
    B.Atomic = c.Atomic;
    THtmlLineLayoutParams Params;
    Params.Bounds = QRectF(0, 0, c.Width, 1000);
    Params.DefaultFontSize = 13;
    const QString Lead = c.Width > 100 ? QStringLiteral("Please do ") : QString();
    const THtmlLineLayoutResult R = LayoutParagraphLines(
        BuildParagraphsFromRuns({BoxTestRun(Lead), BoxTestRun(QStringLiteral("Confirm my address"), B)}), Params);
    QString FirstOnSecond;
    const double FirstTop = R.Tokens.front().Rect.top();
    for (const THtmlTextLayoutToken& T : R.Tokens)
      if (T.Rect.top() > FirstTop + 1 && !T.Text.trimmed().isEmpty()) {
        FirstOnSecond = T.Text.trimmed();
        break;
      }
    EXPECT_EQ(FirstOnSecond.toStdString(), c.FirstOnNextLine) << c.Name;
  }
}

}  // namespace
