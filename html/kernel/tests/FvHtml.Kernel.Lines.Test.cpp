// The paragraph line layout over a fixed measure (10 px per cluster, 16 px lines): breaking,
// alignment and justification, indents and floats, white space, bidi order, images, and the
// height limit with resuming, which must give the lines of one uninterrupted layout.
#include "html/kernel/FvHtml.Kernel.Lines.h"
#include "html/kernel/FvHtml.Kernel.Runs.h"
#include "html/kernel/FvHtml.Kernel.TextMeasure.h"

#include "html/dom/FvHtml.Text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

namespace {

class TFixedMeasure : public IHtmlShapedTextMeasure {
public:
  float MeasureShapedTextWidth(QStringView AText, float, THtmlFontStyles, const QString&, float ALetterSpacing,
                               THtmlTextDirectionKind) const override
  {
    return float(CountGraphemeClusters(AText)) * (10 + ALetterSpacing);
  }
};

class TFixedMetrics : public IHtmlTextLayoutMetrics {
public:
  float MeasureTextWidth(const QString& AText, float, THtmlFontStyles, const QString&, float) const override
  {
    return float(AText.size()) * 10;
  }
  float MeasureTextHeight(const QString&, float, float, THtmlFontStyles, const QString&) const override { return 16; }
  float GetDocumentViewportWidth() const override { return 1000; }
  void ResolveInlineImageDimensions(const QString&, float AW, float AH, float& AWidth, float& AHeight) const override
  {
    AWidth = AW > 0 ? AW : 16;
    AHeight = AH > 0 ? AH : 16;
  }
};

const TFixedMeasure kMeasure;
const TFixedMetrics kMetrics;

THtmlParagraphFragment Text(const QString& AText)
{
  THtmlParagraphFragment F;
  F.Text = AText;
  F.FontSize = 10;  // 16 px lines through the metrics (above 1.2 x 10)
  F.FontFamily = QStringLiteral("Test Sans");
  return F;
}

std::vector<THtmlParagraph> Paragraphs(std::initializer_list<std::vector<THtmlParagraphFragment>> AParas)
{
  std::vector<THtmlParagraph> Out;
  for (const auto& Fragments : AParas) AppendParagraph(Out, Fragments, mpbParagraph, 0, 0);
  return Out;
}

THtmlLineLayoutParams Params(float AWidth)
{
  THtmlLineLayoutParams P;
  P.Metrics = &kMetrics;
  P.Measure = &kMeasure;
  P.Bounds = QRectF(0, 0, AWidth, 0);
  P.DefaultFontSize = 10;
  return P;
}

// Lines as text: the tokens of a line by "|" with their left edges, lines by " / ".
std::string LinesOf(const THtmlLineLayoutResult& R)
{
  QStringList Lines;
  for (size_t L = 0; L < R.LineStarts.size(); ++L) {
    const int End = L + 1 < R.LineStarts.size() ? R.LineStarts[L + 1] : int(R.Tokens.size());
    QStringList Parts;
    for (int I = R.LineStarts[L]; I < End; ++I)
      Parts << QStringLiteral("%1@%2").arg(R.Tokens[size_t(I)].Text).arg(std::round(R.Tokens[size_t(I)].Rect.left()));
    Lines << Parts.join(u'|');
  }
  return Lines.join(QStringLiteral(" / ")).toStdString();
}

struct TLineCase {
  const char* Name;
  std::function<std::vector<THtmlParagraph>()> Make;
  std::function<void(THtmlLineLayoutParams&)> Setup;
  const char* Expected;
};

const TLineCase kLineCases[] = {
    {"BreaksAndDropsTrailingSpace", [] { return Paragraphs({{Text("aa bb cc dd")}}); },
     [](THtmlLineLayoutParams& P) { P.Bounds.setRight(80); }, "aa@0| @20|bb@30| @50|cc@60 / dd@0"},
    {"JustifySpreadsSpareOverSpaces", [] { return Paragraphs({{Text("aa aa aa aa")}}); },
     [](THtmlLineLayoutParams& P) {
       P.Bounds.setRight(100);
       P.TextAlign = mtaJustify;
     },
     "aa@0| @20|aa@40| @60|aa@80 / aa@0"},
    {"CenterAndRight", [] { return Paragraphs({{Text("ab")}}); },
     [](THtmlLineLayoutParams& P) {
       P.Bounds.setRight(100);
       P.TextAlign = mtaCenter;
     },
     "ab@40"},
    {"AutoAlignFollowsRtlLine", [] { return Paragraphs({{Text(u"\u05d0\u05d1 \u05d2"_qs)}}); },
     [](THtmlLineLayoutParams& P) { P.Bounds.setRight(100); }, "\u05d2@60| @70|\u05d0\u05d1@80"},
    {"IndentClampedToAreaLess12", [] { return Paragraphs({{Text("ab cd")}}); },
     [](THtmlLineLayoutParams& P) {
       P.Bounds.setRight(300);
       P.TextIndent = 500;
     },
     "ab@288 / cd@0"},
    {"NegativeIndentOutdents", [] { return Paragraphs({{Text("ab")}}); },
     [](THtmlLineLayoutParams& P) {
       P.Bounds = QRectF(40, 0, 200, 0);
       P.TextIndent = -20;
     },
     "ab@20"},
    {"LeftFloatPushesFirstLines", [] { return Paragraphs({{Text("aa bb cc dd ee")}}); },
     [](THtmlLineLayoutParams& P) {
       P.Bounds.setRight(100);
       P.Exclusions.LeftRects.push_back(QRectF(0, 0, 50, 20));
     },
     "aa@50| @70|bb@80 / cc@50| @70|dd@80 / ee@0"},
    {"RightFloatShortensLines", [] { return Paragraphs({{Text("aa bb cc")}}); },
     [](THtmlLineLayoutParams& P) {
       P.Bounds.setRight(100);
       P.Exclusions.RightRects.push_back(QRectF(40, 0, 60, 20));
     },
     "aa@0 / bb@0 / cc@0"},
    {"NarrowBandDropsBelowFloat", [] { return Paragraphs({{Text("ab")}}); },
     [](THtmlLineLayoutParams& P) {
       P.Bounds.setRight(100);
       P.Exclusions.LeftRects.push_back(QRectF(0, 0, 90, 40));
     },
     "ab@0"},
    {"PreservedSpacesStayOneToken",
     [] {
       THtmlParagraphFragment F = Text("a   b");
       F.PreserveWhitespace = true;
       return Paragraphs({{F}});
     },
     [](THtmlLineLayoutParams& P) { P.Bounds.setRight(200); }, "a@0|   @10|b@40"},
    {"CollapsedSpacesEachOneToken", [] { return Paragraphs({{Text("a  b")}}); },
     [](THtmlLineLayoutParams& P) { P.Bounds.setRight(200); }, "a@0| @10| @20|b@30"},
    {"NoWrapNeverBreaks",
     [] {
       THtmlParagraphFragment F = Text("foo bar baz");
       F.NoWrapText = true;
       return Paragraphs({{F}});
     },
     [](THtmlLineLayoutParams& P) { P.Bounds.setRight(40); }, "foo @0|bar @40|baz@80"},
    // Where one run ends and the next begins without a space, the line may end only where the
    // words of both joined would: "(" goes on with the code after it, as in a signature.
    {"NoBreakBetweenRunsOfOneWord", [] { return Paragraphs({{Text("aa bb ("), Text("cc")}}); },
     [](THtmlLineLayoutParams& P) { P.Bounds.setRight(80); }, "aa@0| @20|bb@30 / (@0|cc@10"},
    {"GluedRunsGoOnTogether", [] { return Paragraphs({{Text("aa b.c("), Text("dd"), Text(") ee")}}); },
     [](THtmlLineLayoutParams& P) { P.Bounds.setRight(80); }, "aa@0 / b.c(@0|dd@40|)@60 / ee@0"},
    // A word over runs with no break opportunity stays whole and overflows, as one run would;
    // overflow-wrap still breaks it.
    {"WordOverRunsOverflowsWhole", [] { return Paragraphs({{Text("aaaa"), Text("bbbb"), Text("cccc")}}); },
     [](THtmlLineLayoutParams& P) { P.Bounds.setRight(60); }, "aaaa@0|bbbb@40|cccc@80"},
    {"WordOverRunsBreaksWhereOverflowWrapAllows",
     [] {
       std::vector<THtmlParagraphFragment> Runs{Text("aaaa"), Text("bbbb"), Text("cccc")};
       for (THtmlParagraphFragment& F : Runs) F.OverflowWrapKind = mowBreakWord;
       return Paragraphs({Runs});
     },
     [](THtmlLineLayoutParams& P) { P.Bounds.setRight(60); }, "aaaa@0 / bbbb@0 / cccc@0"},
    {"HyphenBetweenRunsStillBreaks", [] { return Paragraphs({{Text("aa bb-"), Text("cc")}}); },
     [](THtmlLineLayoutParams& P) { P.Bounds.setRight(70); }, "aa@0| @20|bb-@30 / cc@0"},
    {"NoWrapRunTakesTheTextGluedToIt",
     [] {
       THtmlParagraphFragment F = Text("bbb");
       F.NoWrapText = true;
       return Paragraphs({{Text("aa ("), F, Text(")")}});
     },
     [](THtmlLineLayoutParams& P) { P.Bounds.setRight(60); }, "aa@0 / (@0|bbb@10|)@40"},
    {"LongWordOverflowsUnlessBreakable", [] { return Paragraphs({{Text("abcdefgh")}}); },
     [](THtmlLineLayoutParams& P) { P.Bounds.setRight(40); }, "abcdefgh@0"},
    {"BreakAllCutsToWidth",
     [] {
       THtmlParagraphFragment F = Text("abcdefgh");
       F.WordBreakKind = mwbBreakAll;
       return Paragraphs({{F}});
     },
     [](THtmlLineLayoutParams& P) { P.Bounds.setRight(40); }, "a@0|b@10|c@20|d@30 / e@0|f@10|g@20|h@30"},
    {"BreakWordSplitsAfterForcedBreak",
     [] {
       THtmlParagraphFragment F = Text("ab cdefghij");
       F.OverflowWrapKind = mowBreakWord;
       return Paragraphs({{F}});
     },
     [](THtmlLineLayoutParams& P) { P.Bounds.setRight(50); }, "ab@0 / cdefg@0 / hij@0"},
    {"MixedDirectionVisualOrder", [] { return Paragraphs({{Text(u"ab \u05d0\u05d1 \u05d2\u05d3 cd"_qs)}}); },
     [](THtmlLineLayoutParams& P) { P.Bounds.setRight(300); },
     "ab@0| @20|\u05d2\u05d3@30| @50|\u05d0\u05d1@60| @80|cd@90"},
    {"TabStopsOnIntervals",
     [] {
       THtmlParagraphFragment Tab = Text("\t");
       Tab.IsTabStop = true;
       Tab.TabIntervalPx = 48;
       return Paragraphs({{Text("a"), Tab, Text("b"), Tab, Text("cc")}});
     },
     [](THtmlLineLayoutParams& P) { P.Bounds.setRight(300); }, "a@0| @10|b@48| @58|cc@96"},
    {"InlineImageTakesHalfThe300Line",
     [] {
       THtmlParagraphFragment I;
       I.Kind = mlrImage;
       I.ImageKey = QStringLiteral("i.png");
       I.ImageWidth = 100;
       I.ImageHeight = 50;
       I.ImageWidthPercent = 50;
       return Paragraphs({{Text("a "), I}});
     },
     [](THtmlLineLayoutParams& P) { P.Bounds.setRight(300); }, "a@0| @10|@20"},
};

class KernelLinesTest : public testing::TestWithParam<TLineCase> {};

TEST_P(KernelLinesTest, Lines)
{
  THtmlLineLayoutParams P = Params(100);
  GetParam().Setup(P);
  EXPECT_EQ(LinesOf(LayoutParagraphLines(GetParam().Make(), P)), GetParam().Expected);
}

INSTANTIATE_TEST_SUITE_P(Kernel, KernelLinesTest, testing::ValuesIn(kLineCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(KernelLines, EmptyInputAndEmptyParagraphs)
{
  const THtmlLineLayoutResult None = LayoutParagraphLines({}, Params(100));
  EXPECT_TRUE(None.Tokens.empty());
  EXPECT_EQ(None.ContentHeight, 0);
  std::vector<THtmlParagraph> Two(2);
  THtmlLineLayoutParams P = Params(100);
  P.DefaultFontSize = 0;
  // 15.6 each, and the gap (its minimum, 2 px) after the first only.
  EXPECT_NEAR(LayoutParagraphLines(Two, P).ContentHeight, 15.6 * 2 + 2, 1e-4);
}

TEST(KernelLines, ImageKeepsAspectRatio)
{
  THtmlParagraphFragment I;
  I.Kind = mlrImage;
  I.ImageKey = QStringLiteral("i.png");
  I.ImageWidth = 100;
  I.ImageHeight = 50;
  I.ImageWidthPercent = 50;
  const THtmlLineLayoutResult R = LayoutParagraphLines(Paragraphs({{I}}), Params(300));
  ASSERT_EQ(R.Tokens.size(), 1u);
  EXPECT_NEAR(R.Tokens[0].Rect.width(), 150, 1e-3);
  EXPECT_NEAR(R.Tokens[0].Rect.height(), 75, 1e-3);
}

// A page holds millions of tokens: a repeated word and the spaces share one text, plain text
// carries no image or control values, and a copied image token owns its own.
TEST(KernelLines, TokensShareRepeatedTextAndKeepObjectValuesApart)
{
  THtmlParagraphFragment I;
  I.Kind = mlrImage;
  I.ImageKey = QStringLiteral("i.png");
  I.ImageAlt = QStringLiteral("Bild");
  I.ImageBorderRadius = 3;
  const THtmlLineLayoutResult R =
      LayoutParagraphLines(Paragraphs({{Text("ab cd ab cd "), I}, {Text("ab cd")}}), Params(1000));
  ASSERT_EQ(LinesOf(R), "ab@0| @20|cd@30| @50|ab@60| @80|cd@90| @110|@120 / ab@0| @20|cd@30");
  const auto& T = R.Tokens;
  for (const size_t Same : {size_t(4), size_t(9)}) EXPECT_EQ(T[Same].Text.constData(), T[0].Text.constData()) << Same;
  for (const size_t Same : {size_t(3), size_t(5), size_t(7), size_t(10)})
    EXPECT_EQ(T[Same].Text.constData(), T[1].Text.constData()) << Same;
  EXPECT_TRUE(T[0].Object().ImageKey.isEmpty());
  EXPECT_EQ(&T[0].Object(), &T[11].Object());  // the one shared empty record
  ASSERT_EQ(T[8].Kind, mlrImage);
  EXPECT_EQ(T[8].Object().ImageKey, QStringLiteral("i.png"));
  EXPECT_EQ(T[8].Object().ImageAlt, QStringLiteral("Bild"));
  EXPECT_EQ(T[8].Object().ImageBorderRadius, 3);
  THtmlTextLayoutToken Copy = T[8];
  Copy.EditObject().ImageKey = QStringLiteral("j.png");
  EXPECT_EQ(T[8].Object().ImageKey, QStringLiteral("i.png"));
  EXPECT_NE(&Copy.Object(), &T[8].Object());
  THtmlTextLayoutToken Plain = T[0];
  Plain = Copy;
  EXPECT_EQ(Plain.Object().ImageAlt, QStringLiteral("Bild"));
  EXPECT_EQ(Plain.Object().ImageKey, QStringLiteral("j.png"));
}

// A memo kept between layouts answers every word as a first measurement would: thousands of
// words (its index grows several times), the same words in a second spacing and in a second
// family, right-to-left words, a second layout of all hits and one after Clear().
TEST(KernelLines, SharedMemoAnswersAsAFreshMeasurement)
{
  QString Latin, Hebrew;
  for (int I = 0; I < 3000; ++I) {
    QString W;
    for (int N = I + 1; N > 0; N /= 26) W += QChar(u'a' + N % 26);
    Latin += W + u' ';
    if (I % 10 == 0) Hebrew += QString(W.size(), QChar(0x05D0 + I % 27)) + u' ';
  }
  THtmlParagraphFragment Spaced = Text(Latin), Other = Text(Latin), Rtl = Text(Hebrew);
  Spaced.LetterSpacing = 2;
  Other.FontFamily = QStringLiteral("Other Sans");
  const std::vector<THtmlParagraph> Paras = Paragraphs({{Text(Latin)}, {Spaced}, {Other}, {Rtl}});
  THtmlLineLayoutMemo Memo;
  THtmlLineLayoutParams P = Params(300);
  P.Memo = &Memo;
  auto Check = [&](const THtmlLineLayoutResult& R) {
    ASSERT_GT(R.Tokens.size(), size_t(12000));
    for (const THtmlTextLayoutToken& T : R.Tokens)
      ASSERT_EQ(T.Rect.width(), CountGraphemeClusters(T.Text) * (10 + T.LetterSpacing)) << T.Text.toStdString();
  };
  const THtmlLineLayoutResult First = LayoutParagraphLines(Paras, P);
  Check(First);
  const size_t Words = Memo.Size();
  EXPECT_GT(Words, size_t(9000));
  const THtmlLineLayoutResult Again = LayoutParagraphLines(Paras, P);
  Check(Again);
  EXPECT_EQ(Memo.Size(), Words);
  EXPECT_EQ(LinesOf(Again), LinesOf(First));
  Memo.Clear();
  EXPECT_EQ(Memo.Size(), size_t(0));
  EXPECT_EQ(LinesOf(LayoutParagraphLines(Paras, P)), LinesOf(First));
  EXPECT_EQ(Memo.Size(), Words);
  EXPECT_EQ(LinesOf(LayoutParagraphLines(Paras, Params(300))), LinesOf(First));
}

// The tokens of one word in one font and direction share one shaping record holding what the
// word's own resolution gives; other words, families and directions have their own, an image
// the common script. The token list is reserved once: at most the trimmed line ends unused.
TEST(KernelLines, TokensOfAWordShareItsShapingRecord)
{
  THtmlParagraphFragment Other = Text(QStringLiteral(" alpha beta"));
  Other.FontFamily = QStringLiteral("Other Sans");
  THtmlParagraphFragment Image;
  Image.Kind = mlrImage;
  Image.ImageKey = QStringLiteral("i.png");
  Image.ImageWidth = Image.ImageHeight = 16;
  QString Long;
  for (int I = 0; I < 400; ++I) Long += QString(1 + I % 5, QChar(u'a' + I % 7)) + u' ';
  const QString Mixed = QStringLiteral("alpha beta alpha \u05E9\u05DC\u05D5\u05DD beta alpha");
  const std::vector<THtmlParagraph> Paras = Paragraphs({{Text(Mixed), Other, Image}, {Text(Long)}});
  const THtmlLineLayoutResult R = LayoutParagraphLines(Paras, Params(80));
  ASSERT_GT(R.Tokens.size(), size_t(500));
  EXPECT_LE(R.Tokens.capacity(), R.Tokens.size() + R.LineStarts.size());
  int Images = 0, Shared = 0;
  for (size_t I = 0; I < R.Tokens.size(); ++I) {
    const THtmlTextLayoutToken& T = R.Tokens[I];
    const THtmlTokenShaping& S = T.Shaping();
    if (T.Kind == mlrImage) {
      ++Images;
      EXPECT_EQ(S.PrimaryScript, QStringLiteral("common"));
      EXPECT_TRUE(S.ShapingRunSignature.isEmpty());
      continue;
    }
    const THtmlTokenShaping E = ResolveTokenShaping(T.Text, T.FontFamily, T.TextDirection);
    EXPECT_EQ(S.PrimaryScript, E.PrimaryScript) << T.Text.toStdString();
    EXPECT_EQ(S.ShapingFontFamily, E.ShapingFontFamily) << T.Text.toStdString();
    EXPECT_EQ(S.ShapingRunSignature, E.ShapingRunSignature) << T.Text.toStdString();
    EXPECT_EQ(S.ShapingRunCount, E.ShapingRunCount) << T.Text.toStdString();
    for (size_t J = 0; J < I; ++J) {
      const THtmlTextLayoutToken& U = R.Tokens[J];
      if (U.Kind != mlrText) continue;
      const bool Same = U.Text == T.Text && U.FontFamily == T.FontFamily && U.TextDirection == T.TextDirection;
      ASSERT_EQ(U.ShapingValues.SharesWith(T.ShapingValues), Same) << U.Text.toStdString() << " / " << T.Text.toStdString();
      Shared += Same;
    }
  }
  EXPECT_EQ(Images, 1);
  EXPECT_GT(Shared, 1000);
}

// A copied record is the same record until one side edits it; the other keeps its values.
TEST(KernelLines, SharedRecordCopiesOnEdit)
{
  THtmlSharedRecord<THtmlTokenShaping> A, B;
  EXPECT_TRUE(A.SharesWith(B));  // both empty, neither allocated
  EXPECT_TRUE(A.Get().PrimaryScript.isNull());
  A.Edit().PrimaryScript = QStringLiteral("latin");
  THtmlSharedRecord<THtmlTokenShaping> C = A;
  EXPECT_TRUE(C.SharesWith(A));
  C.Edit().PrimaryScript = QStringLiteral("greek");
  EXPECT_FALSE(C.SharesWith(A));
  EXPECT_EQ(A.Get().PrimaryScript, QStringLiteral("latin"));
  EXPECT_EQ(C.Get().PrimaryScript, QStringLiteral("greek"));
  const THtmlTokenShaping* Before = &C.Edit();
  EXPECT_EQ(&C.Edit(), Before);  // an unshared record is edited in place
  EXPECT_EQ(HtmlCommonScriptShaping().Get().PrimaryScript, QStringLiteral("common"));
}

TEST(KernelLines, LimitBelowFirstLineStopsAtOnce)
{
  THtmlLineLayoutParams P = Params(100);
  P.MaxHeight = 5;
  const THtmlLineLayoutResult R = LayoutParagraphLines(Paragraphs({{Text("aa bb")}}), P);
  EXPECT_TRUE(R.Truncated);
  EXPECT_TRUE(R.Tokens.empty());
  EXPECT_EQ(R.BreakToken.ParagraphIndex, 0);
  EXPECT_EQ(R.BreakToken.FragmentIndex, 0);
  EXPECT_EQ(R.BreakToken.FragmentTextOffset, 0);
}

// Cut at every height and resumed from the break token below the cut, the two parts give the
// tokens of the uninterrupted layout: same texts, positions and levels.
struct TResumeCase {
  const char* Name;
  std::function<std::vector<THtmlParagraph>()> Make;
  float Width;
  THtmlTextAlign Align;
};

std::vector<THtmlParagraph> Prose()
{
  THtmlParagraphFragment Bold = Text("bold words here and there");
  Bold.FontStyles = hfsBold;
  return Paragraphs({{Text("The first paragraph has a few words "), Bold, Text(" and a tail.")},
                     {Text("Second one, shorter.")},
                     {Text(u"Mixed \u05d0\u05d1\u05d2 \u05d3\u05d4 text with 123 numbers and more words"_qs)}});
}

const TResumeCase kResumeCases[] = {
    {"ProseLeft", Prose, 120, mtaLeft},
    {"ProseJustified", Prose, 150, mtaJustify},
    {"ProseCentered", Prose, 90, mtaCenter},
    {"RtlParagraphs", [] { return Paragraphs({{Text(u"\u05d0\u05d1 \u05d2\u05d3\u05d4 \u05d5 12 \u05d6\u05d7 abc \u05d8"_qs)}, {Text(u"\u05d9\u05db \u05dc"_qs)}}); }, 60, mtaAuto},
    {"GluedRuns",
     [] {
       THtmlParagraphFragment Code = Text("code");
       Code.NoWrapText = true;
       return Paragraphs({{Text("Call f("), Code, Text(", x) or g("), Code, Text(") and h("), Text("y"), Text(") now.")}});
     },
     80, mtaLeft},
    {"Tabs",
     [] {
       THtmlParagraphFragment Tab = Text("\t");
       Tab.IsTabStop = true;
       Tab.TabIntervalPx = 40;
       return Paragraphs({{Text("a"), Tab, Text("bb cc"), Tab, Text("d e f g h"), Tab, Text("i")}});
     },
     70, mtaLeft},
};

class KernelLinesResumeTest : public testing::TestWithParam<TResumeCase> {};

TEST_P(KernelLinesResumeTest, ResumedEqualsWhole)
{
  const std::vector<THtmlParagraph> Paras = GetParam().Make();
  THtmlLineLayoutParams P = Params(GetParam().Width);
  P.TextAlign = GetParam().Align;
  P.Bounds.moveTop(7);
  const THtmlLineLayoutResult Whole = LayoutParagraphLines(Paras, P);
  ASSERT_GE(Whole.LineStarts.size(), 4u);
  int Cuts = 0;
  for (float Limit = 1; Limit < Whole.ContentHeight; Limit += 1) {
    THtmlLineLayoutParams Head = P;
    Head.MaxHeight = Limit;
    const THtmlLineLayoutResult A = LayoutParagraphLines(Paras, Head);
    if (!A.Truncated) continue;
    ++Cuts;
    THtmlLineLayoutParams Tail = P;
    Tail.Resume = true;
    Tail.ResumeToken = A.BreakToken;
    Tail.Bounds.moveTop(P.Bounds.top() + A.ContentHeight);
    const THtmlLineLayoutResult B = LayoutParagraphLines(Paras, Tail);
    ASSERT_EQ(A.Tokens.size() + B.Tokens.size(), Whole.Tokens.size()) << "limit " << Limit;
    for (size_t I = 0; I < Whole.Tokens.size(); ++I) {
      const THtmlTextLayoutToken& W = Whole.Tokens[I];
      const THtmlTextLayoutToken& T = I < A.Tokens.size() ? A.Tokens[I] : B.Tokens[I - A.Tokens.size()];
      ASSERT_EQ(T.Text, W.Text) << "limit " << Limit << " token " << I;
      ASSERT_NEAR(T.Rect.left(), W.Rect.left(), 0.01) << "limit " << Limit << " token " << I;
      ASSERT_NEAR(T.Rect.top(), W.Rect.top(), 0.01) << "limit " << Limit << " token " << I;
      ASSERT_EQ(T.BidiLevel, W.BidiLevel) << "limit " << Limit << " token " << I;
    }
  }
  EXPECT_GE(Cuts, 3);
}

INSTANTIATE_TEST_SUITE_P(Kernel, KernelLinesResumeTest, testing::ValuesIn(kResumeCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(KernelLines, FontMetricsOfTheMeasureAndExplicitLineHeight)
{
  THtmlParagraphFragment F;
  F.FontFamily = QStringLiteral("Arial");
  const THtmlItemFontMetrics A = ResolveItemFontMetrics(&kMetrics, F, 0, QString(), QStringLiteral("x"));
  EXPECT_EQ(A.FontSize, 13);
  EXPECT_EQ(A.LineHeight, 16);  // the measure's
  EXPECT_NEAR(A.Ascent, 10.4, 1e-4);
  EXPECT_NEAR(A.Descent, 5.6, 1e-4);
  THtmlParagraphFragment G;
  G.FontSize = 20;
  G.FontFamily = QStringLiteral("Test Sans");
  G.LineHeight = 40;
  const THtmlItemFontMetrics B = ResolveItemFontMetrics(&kMetrics, G, 0, QString(), QStringLiteral("x"));
  EXPECT_NEAR(B.Ascent, 24, 1e-4);  // 16 + (40 - 24) / 2
  EXPECT_NEAR(B.Descent, 16, 1e-4);
}

// `line-height: normal` over the installed fonts, against the heights headless Chromium gives a
// div of that font (fractional sizes among them: 1.2 em, 1.35 em, 1.8 em of 16 px).
struct TNormalLineCase {
  const char* Name;
  const char* Family;
  float Size;
  bool Bold;
  float Chromium;
};
const TNormalLineCase kNormalLineCases[] = {
    {"Arial13", "Arial", 13, false, 15},
    {"Arial16", "Arial", 16, false, 18},
    {"Arial17_28", "Arial", 17.28f, false, 21},
    {"Arial21_6", "Arial", 21.6f, false, 26},
    {"ArialBold28_8", "Arial", 28.8f, true, 33},
    {"ThemeList16_8", "'Lucida Grande', Arial, sans-serif", 16.8f, false, 20},
    {"SansSerif19_2", "sans-serif", 19.2f, false, 22},
    {"Times12", "Times New Roman", 12, false, 15},
    {"Times16_8", "Times New Roman", 16.8f, false, 20},
    {"Times36", "Times New Roman", 36, false, 42},
    {"Courier17_28", "Courier New", 17.28f, false, 19},
    {"Courier21_6", "Courier New", 21.6f, false, 24},
    {"DejaVu11", "DejaVu Sans", 11, false, 13},
    {"DejaVu16", "DejaVu Sans", 16, false, 19},
    {"DejaVuBold16_8", "DejaVu Sans", 16.8f, true, 20},
    {"DejaVu36", "DejaVu Sans", 36, false, 41},
};

class KernelNormalLineHeightTest : public testing::TestWithParam<TNormalLineCase> {};

TEST_P(KernelNormalLineHeightTest, EqualsChromiums)
{
  InstallHtmlTextServices();
  const TNormalLineCase& C = GetParam();
  THtmlParagraphFragment F;
  F.FontFamily = QString::fromLatin1(C.Family);
  F.FontSize = C.Size;
  F.FontStyles = C.Bold ? hfsBold : 0;
  EXPECT_FLOAT_EQ(ResolveItemFontMetrics(nullptr, F, 16, QString(), QStringLiteral("Mg")).LineHeight, C.Chromium);
}

INSTANTIATE_TEST_SUITE_P(Kernel, KernelNormalLineHeightTest, testing::ValuesIn(kNormalLineCases),
                         [](const auto& I) { return std::string(I.param.Name); });

// A line mixing text with code in another font over the installed fonts, against headless
// Chromium's line of the same fonts (a probe page: the line's height and the rows its glyphs
// stand on): each item's whole-pixel ascent and the top half of its leading, cut down, lie above
// the shared baseline.
struct TMixedLineCase {
  const char* Name;
  float Size;
  bool Bold;
  float LineHeight;  // the text's and the block's; 0: normal
  float CodeSize;
  float CodeLineHeight;
  float Height, Baseline;  // Chromium's
};
const TMixedLineCase kMixedLineCases[] = {
    {"Paragraph16", 16, false, 0, 15.44f, 0, 18, 14},
    {"Heading20_8", 20.8f, true, 0, 20.072f, 0, 24, 19},
    {"SetLineHeight", 16, false, 22.4f, 15.44f, 21.616f, 22.6094f, 16},
};

TEST(KernelLines, MixedFontLineLikeChromiums)
{
  InstallHtmlTextServices();
  for (const TMixedLineCase& C : kMixedLineCases) {
    THtmlParagraphFragment F = Text(QStringLiteral("Statements "));
    F.FontFamily = QStringLiteral("Arial");
    F.FontSize = C.Size;
    F.FontStyles = C.Bold ? hfsBold : 0;
    F.LineHeight = C.LineHeight;
    THtmlParagraphFragment Code = Text(QStringLiteral("if"));
    Code.FontFamily = QStringLiteral("DejaVu Sans Mono");
    Code.FontSize = C.CodeSize;
    Code.FontStyles = F.FontStyles;
    Code.LineHeight = C.CodeLineHeight;
    THtmlLineLayoutParams P = Params(600);
    P.Metrics = nullptr;
    P.DefaultFontSize = C.Size;
    P.DefaultFontFamily = F.FontFamily;
    P.DefaultLineHeight = C.LineHeight > 0 ? C.LineHeight : HtmlNormalLineHeight(QStringLiteral("Mg"), C.Size, F.FontStyles, F.FontFamily);
    const THtmlLineLayoutResult R = LayoutParagraphLines(Paragraphs({{F, Code}}), P);
    ASSERT_EQ(R.LineStarts.size(), 1u) << C.Name;
    EXPECT_NEAR(R.ContentHeight, C.Height, 0.01) << C.Name;
    for (const THtmlTextLayoutToken& T : R.Tokens)
      EXPECT_NEAR(T.Rect.top() + T.BaselineOffset, C.Baseline, 1e-3) << C.Name << " " << T.Text.toStdString();
  }
}

// A line of text holds the block's own font and line height (20 px text in 26 px lines: 17 px
// above the baseline, 9 below) besides its items, as browsers lay out smaller text inside a block.
// A normal line height holds it too (16 px lines, all above the baseline with these metrics),
// unless the default font is only taken from the text. In quirks mode (Chromium's pages without
// a doctype) a line whose text is all in another size, a <font size=1> alone, has no strut.
struct TStrutCase {
  const char* Name;
  float BlockLineHeight;
  bool NormalLineStrut;
  float ItemLineHeight;  // 10 px text; 0: an image of 10 x 10 px
  float Height;
  bool Quirky = false;
  float ItemFontSize = 10;
};
const TStrutCase kStrutCases[] = {
    {"SmallerTextKeepsTheBlocksLine", 26, true, 13, 26},
    {"SmallerTextOnTheBlocksLineHeightReachesBelowIt", 26, true, 26, 30},  // 13 below its baseline
    {"NormalBlockLineKeepsItsFontAboveTheBaseline", 0, true, 13, 22.5},     // 6.5 below it
    {"FontTakenFromTheTextNoStrut", 0, false, 13, 13},
    {"ImageAloneKeepsItsHeight", 26, true, 0, 10},
    {"QuirksSmallerTextAloneNoStrut", 26, true, 13, 13, true},
    {"QuirksNormalLineSmallerTextAloneNoStrut", 0, true, 13, 13, true},
    {"QuirksTextInTheBlocksFontKeepsIt", 26, true, 26, 26, true, 20},
};

TEST(KernelLines, TextLinesHoldTheBlocksStrut)
{
  for (const TStrutCase& C : kStrutCases) {
    THtmlParagraphFragment F = Text(QStringLiteral("small"));
    if (C.ItemLineHeight > 0) {
      F.LineHeight = C.ItemLineHeight;
    } else {
      F.Kind = mlrImage;
      F.Text.clear();
      F.ImageWidth = F.ImageHeight = 10;
    }
    THtmlLineLayoutParams P = Params(300);
    P.DefaultFontSize = 20;
    P.DefaultLineHeight = C.BlockLineHeight;
    P.NormalLineStrut = C.NormalLineStrut;
    P.QuirkyLineStrut = C.Quirky;
    F.FontSize = C.ItemFontSize;
    const THtmlLineLayoutResult R = LayoutParagraphLines(Paragraphs({{F}}), P);
    ASSERT_EQ(R.LineStarts.size(), 1u) << C.Name;
    EXPECT_NEAR(R.ContentHeight, C.Height, 1e-3) << C.Name;
  }
}

TEST(KernelLines, LineBoxesAndClearTops)
{
  THtmlTextFlowExclusions E;
  E.LeftRects.push_back(QRectF(0, 0, 100, 120));
  E.RightRects.push_back(QRectF(200, 0, 100, 180));
  EXPECT_EQ(NextClearTop(10, 20, E), 120);
  EXPECT_FALSE(IsBandBlocked(180, 10, E));  // touching the bottom edge is no overlap
  EXPECT_EQ(ComputeLineBox(QRectF(0, 0, 300, 0), 10, 20, 500, true, E).left(), 188);  // min(200 - 12, 100 + 288)
}

// Hostile input stays bounded: a 1 MB word without break opportunities, and 10^5 bidi controls.
TEST(KernelLines, HugeWordAndManyControlsStayBounded)
{
  const QString Word(1 << 20, u'x');
  const THtmlLineLayoutResult R = LayoutParagraphLines(Paragraphs({{Text(Word)}}), Params(300));
  int Total = 0;
  for (const THtmlTextLayoutToken& T : R.Tokens) Total += int(T.Text.size());
  EXPECT_EQ(Total, Word.size());
  QString Controls;
  for (int I = 0; I < 100000; ++I) Controls += QChar(I % 2 ? 0x202B : 0x2067) + QStringLiteral("a ");
  const THtmlLineLayoutResult C = LayoutParagraphLines(Paragraphs({{Text(Controls)}}), Params(300));
  int Letters = 0;
  for (const THtmlTextLayoutToken& T : C.Tokens) {
    ASSERT_LE(T.BidiLevel, 126);
    Letters += T.Text == u"a";
  }
  EXPECT_EQ(Letters, 100000);
  // The same controls in one run without blanks, closed again halfway.
  QString Run;
  for (int I = 0; I < 100000; ++I) Run += QChar(I < 50000 ? 0x2067 : 0x2069);
  Run += QStringLiteral("x");
  const THtmlLineLayoutResult D = LayoutParagraphLines(Paragraphs({{Text(Run)}}), Params(300));
  ASSERT_EQ(D.Tokens.size(), 1u);
  EXPECT_EQ(D.Tokens[0].Text, u"x");
}

// Picks a family of its own for words that start with a digit.
class TDigitChooser final : public IHtmlShapingFontChooser {
public:
  QString ResolveFontFamilyForText(const QString& AFamilyList, QStringView AText) const override
  {
    return !AText.isEmpty() && AText.front().isDigit() ? QStringLiteral("Digits Mono") : AFamilyList;
  }
  QString ScriptFallbackFamily(QStringView) const override { return QString(); }
};

// A word's shaping is kept on the thread from one layout to the next: layouts after a change of
// the font chooser shape their words by the new one, and back.
TEST(LineLayout, WordShapingFollowsTheFontChooser)
{
  const auto Shapings = [] {
    const THtmlLineLayoutResult R = LayoutParagraphLines(Paragraphs({{Text("Invoice 42 due")}}), Params(1000));
    std::vector<std::string> Out;
    for (const THtmlTextLayoutToken& T : R.Tokens)
      Out.push_back(T.Text.toStdString() + '=' + T.Shaping().ShapingFontFamily.toStdString());
    return Out;
  };
  const std::vector<std::string> Plain = Shapings();
  ASSERT_FALSE(Plain.empty());
  const TDigitChooser Digits;
  // Whatever chooser an earlier test left in place is the one to return to.
  const IHtmlShapingFontChooser* const Installed = &HtmlShapingFontChooser();
  SetHtmlShapingFontChooser(&Digits);
  const std::vector<std::string> Chosen = Shapings();
  SetHtmlShapingFontChooser(Installed);
  EXPECT_NE(Chosen, Plain);
  EXPECT_EQ(std::count(Chosen.begin(), Chosen.end(), "42=Digits Mono"), 1);
  EXPECT_EQ(Shapings(), Plain);
}

// Lines of plain words are the same lines in any room from the widest advance the room held up to
// below the narrowest it did not, and other lines outside; text the room shaped otherwise (or
// that is more than plain words) says so.
TEST(KernelLines, LinesHoldBetweenTheWidestFitAndTheNarrowestOverflow)
{
  THtmlParagraphFragment Image;
  Image.Kind = mlrImage;
  Image.ImageKey = QStringLiteral("i.png");
  Image.ImageWidth = 20;
  Image.ImageHeight = 10;
  THtmlParagraphFragment NoWrap = Text("aa bb");
  NoWrap.NoWrapText = true;
  constexpr float kNone = std::numeric_limits<float>::infinity();
  const struct {
    const char* Name;
    std::vector<THtmlParagraph> Paragraphs;
    float Width, Indent;
    bool Shaped;
    float Widest, Narrowest;
  } kCases[] = {
      {"OneLine", Paragraphs({{Text("aa bb cc")}}), 200, 0, false, 80, kNone},
      {"TrailingSpaceIsNotAsked", Paragraphs({{Text("aa bb ")}}), 200, 0, false, 50, kNone},
      {"TwoParagraphs", Paragraphs({{Text("aa bb")}, {Text("aaaa bb cc")}}), 200, 0, false, 100, kNone},
      {"Wrapped", Paragraphs({{Text("aa bb cc dd")}}), 80, 0, false, 80, 110},
      {"LongWord", Paragraphs({{Text("aaaaaaaaaaaa bb")}}), 80, 0, false, 20, 120},
      {"Indent", Paragraphs({{Text("aa")}}), 200, 10, true, 0, 0},
      {"Image", Paragraphs({{Text("aa "), Image}}), 200, 0, true, 0, 0},
      {"NoWrap", Paragraphs({{NoWrap}}), 200, 0, true, 0, 0},
  };
  for (const auto& C : kCases) {
    THtmlLineLayoutParams P = Params(C.Width);
    P.TextIndent = C.Indent;
    const THtmlLineLayoutResult R = LayoutParagraphLines(C.Paragraphs, P);
    EXPECT_EQ(R.RoomShaped, C.Shaped) << C.Name;
    if (C.Shaped) continue;
    EXPECT_FLOAT_EQ(R.WidestFit, C.Widest) << C.Name;
    EXPECT_EQ(R.NarrowestOverflow, C.Narrowest) << C.Name;
    const float Low = std::max(20.0f, R.WidestFit), High = std::isfinite(R.NarrowestOverflow) ? R.NarrowestOverflow : 5000;
    for (const float Room : {Low, (Low + High) / 2, High - 0.25f}) {
      const THtmlLineLayoutResult Again = LayoutParagraphLines(C.Paragraphs, Params(Room));
      EXPECT_EQ(LinesOf(Again), LinesOf(R)) << C.Name << " at " << Room;
      EXPECT_FLOAT_EQ(Again.ContentHeight, R.ContentHeight) << C.Name << " at " << Room;
    }
    if (R.WidestFit - 0.5f >= 20) {
      EXPECT_NE(LinesOf(LayoutParagraphLines(C.Paragraphs, Params(R.WidestFit - 0.5f))), LinesOf(R)) << C.Name;
    }
    // A long word alone on its line overflows and fits there alike.
    if (std::isfinite(R.NarrowestOverflow) && std::string(C.Name) != "LongWord") {
      EXPECT_NE(LinesOf(LayoutParagraphLines(C.Paragraphs, Params(R.NarrowestOverflow))), LinesOf(R)) << C.Name;
    }
  }
}


// A browser measures in 1/64 px and lets a line run one such unit past its room: a word that
// ends a hundredth of a pixel too far still fits, one that ends two hundredths too far wraps.
TEST(KernelLines, LineFitsWithinALayoutUnitPastTheRoom)
{
  const std::vector<THtmlParagraph> P = Paragraphs({{Text("aa bb")}});
  EXPECT_EQ(LayoutParagraphLines(P, Params(50)).LineStarts.size(), 1u);
  EXPECT_EQ(LayoutParagraphLines(P, Params(49.99f)).LineStarts.size(), 1u);
  EXPECT_EQ(LayoutParagraphLines(P, Params(49.98f)).LineStarts.size(), 2u);
}

}  // namespace

namespace {

// Each run of text on a line ends on a whole 1/64 px, rounded up, as Chromium sizes the pieces of
// its text items; the next run, and a code chip's closing side, start from there. Ten pixels a
// character, the first run's letter spacing making it a fraction wide.
struct TRunSnapCase {
  const char* Name;
  float Spacing, Padding;
  float NextLeft;  // where the second run's first word starts
};
const TRunSnapCase kRunSnapCases[] = {
    {"WholeWidth", 0, 0, 20},
    {"FractionRoundsUp", 0.01f, 0, 20.03125f},
    {"ChipSidesOutsideTheRun", 0.01f, 1, 22.03125f},
    {"JustOverAStep", 0.4f, 0, 20.8125f},
};

class KernelLinesRunSnap : public testing::TestWithParam<TRunSnapCase> {};

TEST_P(KernelLinesRunSnap, NextRunStartsOnTheStep)
{
  const TRunSnapCase& C = GetParam();
  THtmlParagraphFragment First = Text(QStringLiteral("ab"));
  First.LetterSpacing = C.Spacing;
  if (C.Padding > 0) {
    THtmlInlineBoxChrome Box;
    Box.BoxId = 3;
    Box.PaddingLeft = Box.PaddingRight = C.Padding;
    Box.Starts = Box.Ends = true;
    First.InlineBoxes = {Box};
  }
  const THtmlLineLayoutResult R =
    LayoutParagraphLines(Paragraphs({{First, Text(QStringLiteral("cd ef"))}}), Params(1000));
  ASSERT_GE(R.Tokens.size(), 2u);
  EXPECT_FLOAT_EQ(float(R.Tokens[1].Rect.left()), C.NextLeft);
}

INSTANTIATE_TEST_SUITE_P(Kernel, KernelLinesRunSnap, testing::ValuesIn(kRunSnapCases),
                         [](const testing::TestParamInfo<TRunSnapCase>& I) { return std::string(I.param.Name); });

}  // namespace
