/*
 * Checks a parser that splits PDF content streams into operators with operands, and a builder that
 * writes such streams. Parser rows go through ReadAll, which flattens the operators into one line
 * of text, so a row needs just its input and the expected line. Builder rows run a lambda on a
 * fresh builder and compare the bytes exactly, line feeds included. Separate tests cover operator
 * positions, typed operand access and the limits on nesting and operand count. The last one parses
 * what the builder wrote.
 */
#include "pdf/text/Folvane.Content.h"

#include "platform/testing/FvTestUtil.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <string>

namespace {

// "op(operand operand ...)" per operator, separated by spaces; an inline image as
// BI(<<dict>> n bytes).
std::string ReadAll(const QByteArray& AContent)
{
  TpdfContentParser parser(AContent);
  std::string out;
  QString op;
  // OperandCount and Operand describe the operator that Next has just returned, so they are read
  // before the next call.
  while (parser.Next(op)) {
    if (!out.empty()) out += ' ';
    out += op.toStdString() + '(';
    for (int32_t i = 0; i < parser.OperandCount(); ++i) {
      if (i > 0) out += ' ';
      const TpdfObject* o = parser.Operand(i);
      // An inline image arrives as a single stream operand. Its dictionary and byte count are
      // printed instead of the raw data, which keeps control characters out of the expected text.
      if (const auto* s = o->As<TpdfStream>())
        out += s->Dict()->ToPdfString().toStdString() + ' ' + std::to_string(s->Data().size()) + " bytes";
      else
        out += o->ToPdfString().toStdString();
    }
    out += ')';
  }
  return out;
}

// 24 bytes of image data that hold "EI " inside.
QByteArray InlineData24()
{
  QByteArray data("\x01" "EI ", 4);
  // Appends the values 2 to 21, twenty bytes after the first four. The total of 24 is what a 4 by
  // 2 RGB image needs at 8 bits: 4 * 2 * 3.
  for (char c = 2; data.size() < 24; ++c) data.append(c);
  return data;
}

}  // namespace

// ---- parser ----------------------------------------------------------------------------------

struct TParseCase {
  const char* Name;
  QByteArray Content;
  // In the format of ReadAll; an empty string means that no operator is returned.
  const char* Expected;
};
class PdfContentParseTest : public testing::TestWithParam<TParseCase> {};

// The image rows show how the end of the data is found. With a usable size the length is computed:
// a mask has 1 bit per pixel whatever BPC and CS say, so 16 by 2 gives 2 bytes a row, 4 in all,
// and "abcd" is the data. Without /IM the same image would need 16 * 2 * 3 = 96 bytes, more than
// there are, so the parser searches for EI instead. It passes over the EI glued to "abcd" and
// stops at the free-standing one, which leaves the 8 bytes "abcdEI x".
const TParseCase kParseCases[] = {
  {"TextObject", "BT /F1 12 Tf (Hi) Tj ET", "BT() Tf(/F1 12) Tj((Hi)) ET()"},
  {"Matrix", "1 0 0 1 50 50 cm", "cm(1 0 0 1 50 50)"},
  {"ArrayOperand", "[(A) -250 (B)] TJ", "TJ([(A) -250 (B)])"},
  {"DictOperand", "/P <</MCID 3>> BDC EMC", "BDC(/P <</MCID 3>>) EMC()"},
  {"StrayClosersSkipped", "] } > >> ) { /F1 12 Tf", "Tf(/F1 12)"},
  {"KeywordOperands", "true false null xyz", "xyz(true false null)"},
  {"QuoteOperators", "(a) ' 1 2 (b) \"", "'((a)) \"(1 2 (b))"},
  {"CommentsSkipped", "q % a comment Q\nQ", "q() Q()"},
  {"OperandsWithoutOperatorDropped", "q 1 2 3", "q()"},
  {"UnknownOperator", "1 xq7 2 Q", "xq7(1) Q(2)"},
  {"IdAndEiOutsideImage", "ID EI", "ID() EI()"},
  {"NoSpaceBetweenTokens", "/F1 12 Tf[(x)]TJ(y)Tj", "Tf(/F1 12) TJ([(x)]) Tj((y))"},
  {"NumberLikeKeyword", "1.2.3 -x", "1.2.3() -x()"},
  {"Empty", "", ""},
  {"UnfilteredInlineImageByLength", "BI /W 4 /H 2 /BPC 8 /CS /RGB ID " + InlineData24() + " EI Q",
   "BI(<</W 4/H 2/BPC 8/CS /RGB>> 24 bytes) Q()"},
  {"FilteredInlineImageBySearch", "BI /W 4 /H 2 /F /AHx ID 0aEIx 0102 EI/Q Do",
   "BI(<</W 4/H 2/F /AHx>> 10 bytes) Do(/Q)"},
  {"ImageOverrunningDataSearches", "BI /W 100 /H 100 ID abc EI q", "BI(<</W 100/H 100>> 3 bytes) q()"},
  {"ImageWithoutEiAfterLengthSearches", "BI /W 2 /H 1 ID abcdef EI q", "BI(<</W 2/H 1>> 6 bytes) q()"},
  {"ImageMaskIsOneBit", "BI /W 16 /H 2 /IM true /BPC 8 /CS /RGB ID abcdEI x EI q",
   "BI(<</W 16/H 2/IM true/BPC 8/CS /RGB>> 4 bytes) x() EI() q()"},
  {"ImageWithoutMaskSearches", "BI /W 16 /H 2 /BPC 8 /CS /RGB ID abcdEI x EI q",
   "BI(<</W 16/H 2/BPC 8/CS /RGB>> 8 bytes) q()"},
  {"ImageWithoutEiTakesTheRest", "BI /W 1 /H 1 /F /Fl ID xyz", "BI(<</W 1/H 1/F /Fl>> 3 bytes)"},
  {"HugeImageSizeDoesNotOverflow", "BI /W 9223372036854775807 /H 9223372036854775807 /BPC 64 ID ab EI q",
   "BI(<</W 9223372036854775807/H 9223372036854775807/BPC 64>> 2 bytes) q()"},
};

TEST_P(PdfContentParseTest, Operators)
{
  EXPECT_EQ(ReadAll(GetParam().Content), GetParam().Expected);
}

// The row names become part of the test names, so they must be unique and free of spaces and
// punctuation.
INSTANTIATE_TEST_SUITE_P(Text, PdfContentParseTest, testing::ValuesIn(kParseCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(PdfContentParser, OperatorPositions)
{
  const QByteArray content = "BT /F1 12 Tf (Hi) Tj ET";
  TpdfContentParser parser(content);
  QString op;
  ASSERT_TRUE(parser.Next(op));
  ASSERT_TRUE(parser.Next(op));
  EXPECT_EQ(op, QStringLiteral("Tf"));
  // Name returns the operand without its slash, and an empty string if the operand is no name.
  EXPECT_EQ(parser.Name(0), QStringLiteral("F1"));
  EXPECT_EQ(parser.Number(1, 0), 12);
  EXPECT_EQ(parser.Number(0, -1), -1);  // a name is no number
  EXPECT_EQ(parser.Number(5, 7), 7);    // out of range
  EXPECT_TRUE(parser.Name(1).isEmpty());
  ASSERT_TRUE(parser.Next(op));
  EXPECT_EQ(op, QStringLiteral("Tj"));
  // An operator's span starts where the previous operator ended, not at its first operand. Here Tf
  // ends at 12 and Tj at 20, so the span holds " (Hi) Tj" with the leading space.
  EXPECT_EQ(parser.OpStart(), content.indexOf("Tf") + 2);
  EXPECT_EQ(parser.OpEnd(), content.indexOf("Tj") + 2);
  ASSERT_TRUE(parser.Next(op));
  EXPECT_FALSE(parser.Next(op));
  // The failing call also clears the string, so "Tj" or "ET" does not linger in it.
  EXPECT_TRUE(op.isEmpty());
}

TEST(PdfContentParser, InlineImageEndsAfterEi)
{
  const QByteArray content = "q BI /W 1 /H 1 /BPC 8 ID x EI Q";
  TpdfContentParser parser(content);
  ASSERT_TRUE(parser.Next());
  ASSERT_TRUE(parser.Next());
  EXPECT_EQ(parser.Operator(), "BI");
  // The whole image counts as one operator named BI. Its end lies behind EI, at 29 here, and not
  // behind the BI keyword at 4.
  EXPECT_EQ(parser.OpEnd(), content.indexOf("EI") + 2);
  ASSERT_EQ(parser.OperandCount(), 1);
  // The single spaces after ID and before EI are separators and do not belong to the data.
  EXPECT_EQ(parser.Operand(0)->As<TpdfStream>()->Data(), QByteArray("x"));
}

// Hostile content: nesting beyond the object parser's limit and long operand runs are absorbed.
TEST(PdfContentParser, BoundsOnHostileContent)
{
  const QByteArray deep = QByteArray(5000, '[') + QByteArray(5000, ']') + " (x) Tj";
  TpdfContentParser nested(deep);
  ASSERT_TRUE(nested.Next());
  EXPECT_EQ(nested.Operator(), "Tj");
  // Just the last operand is checked, because the cut-off nesting may leave other operands in
  // front of the string.
  const auto* last = PdfAs<TpdfString>(nested.Operand(nested.OperandCount() - 1));
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last->Bytes(), QByteArray("x"));
  EXPECT_FALSE(nested.Next());

  QByteArray many;
  for (int i = 0; i < 10000; ++i) many += "1 ";
  many += "cm";
  TpdfContentParser parser(many);
  ASSERT_TRUE(parser.Next());
  // Operands above the limit are dropped, yet the operator itself is still delivered.
  EXPECT_EQ(parser.OperandCount(), PdfMaxContentOperands);
  EXPECT_FALSE(parser.Next());
}

// ---- builder ---------------------------------------------------------------------------------

struct TBuildCase {
  const char* Name;
  // A plain function pointer, so the lambdas in the table must not capture anything.
  void (*Build)(TpdfContentBuilder&);
  const char* Expected;
};
class PdfContentBuildTest : public testing::TestWithParam<TBuildCase> {};

// Numbers are written with at most six decimals and no trailing zeros. The ellipse in the box from
// 0 0 to 2 2 has centre 1 1 and radius 1; it starts at its rightmost point 2 1, and its control
// points lie 0.552285 from the axes, hence 1.552285 and 0.447715.
const TBuildCase kBuildCases[] = {
  {"FillRGB", [](TpdfContentBuilder& B) { B.FillRGB(0.5, 0, 0); }, "0.5 0 0 rg\n"},
  {"StateAndMatrix",
   [](TpdfContentBuilder& B) {
     B.SaveState();
     B.Transform(TpdfMatrix{1, 0, 0, 1, 10.25, -3});
     B.RestoreState();
   },
   "q\n1 0 0 1 10.25 -3 cm\nQ\n"},
  {"Dash", [](TpdfContentBuilder& B) { B.Dash({3, 2}, 0); }, "[3 2] 0 d\n"},
  {"EmptyDash", [](TpdfContentBuilder& B) { B.Dash({}, 1.5); }, "[] 1.5 d\n"},
  {"Font", [](TpdfContentBuilder& B) { B.Font(QStringLiteral("F1"), 9.5); }, "/F1 9.5 Tf\n"},
  {"NameWithSpace", [](TpdfContentBuilder& B) { B.GState(QStringLiteral("G S")); }, "/G#20S gs\n"},
  {"IntegersWithoutDecimals",
   [](TpdfContentBuilder& B) {
     B.LineCap(1);
     B.LineJoin(2);
     B.RenderMode(7);
     // Rounded to the sixth decimal, not cut: 0.1234567 becomes 0.123457.
     B.LineWidth(0.1234567);
   },
   "1 J\n2 j\n7 Tr\n0.123457 w\n"},
  {"Colours",
   [](TpdfContentBuilder& B) {
     B.StrokeRGB(1, 1, 1);
     B.FillGray(0.25);
     B.StrokeGray(1);
     B.FillCMYK(0, 0.1, 0.2, 1);
     B.StrokeCMYK(1, 0, 0, 0);
   },
   "1 1 1 RG\n0.25 g\n1 G\n0 0.1 0.2 1 k\n1 0 0 0 K\n"},
  {"Paths",
   [](TpdfContentBuilder& B) {
     B.MoveTo(1, 2);
     B.LineTo(3, 4);
     B.CurveTo(1, 2, 3, 4, 5, 6);
     B.ClosePath();
     B.Rect(0, 0, 10, 20);
     // Several painting operators follow one path here. The builder writes each call as it comes
     // and keeps no track of whether a path is open.
     B.Fill();
     B.FillEvenOdd();
     B.Stroke();
     B.FillStroke();
     B.EndPath();
   },
   "1 2 m\n3 4 l\n1 2 3 4 5 6 c\nh\n0 0 10 20 re\nf\nf*\nS\nB\nn\n"},
  {"ClipRect", [](TpdfContentBuilder& B) { B.ClipRect(1, 2, 3, 4); }, "1 2 3 4 re\nW n\n"},
  {"Ellipse", [](TpdfContentBuilder& B) { B.Ellipse(0, 0, 2, 2); },
   "2 1 m\n2 1.552285 1.552285 2 1 2 c\n0.447715 2 0 1.552285 0 1 c\n0 0.447715 0.447715 0 1 0 c\n"
   "1.552285 0 2 0.447715 2 1 c\nh\n"},
  {"TextOperators",
   [](TpdfContentBuilder& B) {
     B.BeginText();
     B.TextMatrix(TpdfMatrix{0, 1, -1, 0, 100, 200});
     B.TextPos(10, -14);
     B.CharSpacing(0.5);
     B.WordSpacing(1);
     B.Leading(14);
     B.TextRise(-2);
     B.HorizontalScaling(90);
     B.NextLine();
     B.EndText();
   },
   "BT\n0 1 -1 0 100 200 Tm\n10 -14 Td\n0.5 Tc\n1 Tw\n14 TL\n-2 Ts\n90 Tz\nT*\nET\n"},
  {"ShowBytes", [](TpdfContentBuilder& B) { B.ShowBytes(QByteArray("\x00\xab\x10", 3)); }, "<00AB10> Tj\n"},
  {"ShowLiteral", [](TpdfContentBuilder& B) { B.ShowLiteral("a(b)\\"); }, "(a\\(b\\)\\\\) Tj\n"},
  {"ShowLiteralMostlyBinary", [](TpdfContentBuilder& B) { B.ShowLiteral(QByteArray("\x01\x02\x03" "a", 4)); },
   "<01020361> Tj\n"},
  {"MarkedContent",
   [](TpdfContentBuilder& B) {
     // Names are passed without a slash; the builder adds it and escapes what a PDF name cannot
     // hold, as the space in "G S" shows.
     B.BeginMarked(QStringLiteral("Artifact"));
     B.EndMarked();
     B.BeginMarkedProps(QStringLiteral("Span"), QStringLiteral("MC0"));
     B.DrawXObject(QStringLiteral("Im1"));
   },
   "/Artifact BMC\nEMC\n/Span /MC0 BDC\n/Im1 Do\n"},
  {"CommentOnOneLine", [](TpdfContentBuilder& B) { B.Comment(QStringLiteral("a\r\nb")); }, "% a  b\n"},
  {"AppendAddsLineFeed", [](TpdfContentBuilder& B) { B.Append("q"); }, "q\n"},
  {"AppendKeepsLineFeed", [](TpdfContentBuilder& B) { B.Append("q\n"); }, "q\n"},
  {"AppendNothing", [](TpdfContentBuilder& B) { B.Append(QByteArray()); }, ""},
};

TEST_P(PdfContentBuildTest, Output)
{
  TpdfContentBuilder builder;
  GetParam().Build(builder);
  // Converted to std::string so that the comparison is by content and a failure prints readable
  // text.
  EXPECT_EQ(builder.Bytes().toStdString(), GetParam().Expected);
}

INSTANTIATE_TEST_SUITE_P(Text, PdfContentBuildTest, testing::ValuesIn(kBuildCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(PdfContentBuilder, ClearAndReadBack)
{
  TpdfContentBuilder builder;
  builder.SaveState();
  // Drops the q written before, so the expected text starts with BT.
  builder.Clear();
  builder.BeginText();
  builder.Font(QStringLiteral("F1"), 12);
  builder.ShowLiteral("Hi");
  builder.EndText();
  EXPECT_EQ(ReadAll(builder.Bytes()), "BT() Tf(/F1 12) Tj((Hi)) ET()");
}
