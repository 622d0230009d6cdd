// Word import: hand-built packages for properties, styles, numbering, breaks and tables; hostile
// packages (zip bomb, self-referencing styles, deep nesting, script links); python-docx
// fixtures set into PDF and read back by pdftotext and pdfimages against LibreOffice's own
// conversion of the same files (the committed word lists of tests/data).
#include "pdf/convert/Folvane.Docx.h"
#include "pdf/convert/Folvane.Flow.h"
#include "pdf/convert/Folvane.Typesetter.h"
#include "pdf/core/Folvane.Document.h"
#include "pdf/core/Folvane.Objects.h"
#include "platform/testing/FvTestUtil.h"
#include "platform/zip/FvZip.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace {

// The prefixes w and r are bound to short made-up URIs, so the tests built on this string hold
// only while the reader accepts elements without insisting on Word's real namespace names.
const QString kW = QStringLiteral("xmlns:w=\"w\" xmlns:r=\"r\"");

// A package of the main part's body plus the optional styles, numbering and relationships.
QByteArray Package(const QString& ABody, const QString& AStyles = QString(), const QString& ANumbering = QString(),
                   const QString& ARels = QString(), const QStringList& AExtraNames = {}, const QList<QByteArray>& AExtra = {}) {
  // The two lists run in parallel: entry i of names is the path of entry i of datas. Each branch
  // below must append to both, or later parts end up under the wrong path.
  QStringList names{QStringLiteral("word/document.xml")};
  QList<QByteArray> datas{(u"<w:document "_s + kW + u"><w:body>"_s + ABody + u"</w:body></w:document>"_s).toUtf8()};
  // An empty argument leaves the part out of the package altogether instead of writing an empty
  // one, so the default arguments exercise the importer without styles, numbering or
  // relationships.
  if (!AStyles.isEmpty()) {
    names << QStringLiteral("word/styles.xml");
    datas << (u"<w:styles "_s + kW + u">"_s + AStyles + u"</w:styles>"_s).toUtf8();
  }
  if (!ANumbering.isEmpty()) {
    names << QStringLiteral("word/numbering.xml");
    datas << (u"<w:numbering "_s + kW + u">"_s + ANumbering + u"</w:numbering>"_s).toUtf8();
  }
  if (!ARels.isEmpty()) {
    names << QStringLiteral("word/_rels/document.xml.rels");
    datas << (u"<Relationships>"_s + ARels + u"</Relationships>"_s).toUtf8();
  }
  // Extra parts go in as given, without a wrapping element. The caller supplies complete part
  // contents and two lists of equal length.
  names << AExtraNames;
  datas << AExtra;
  return ZipWrite(names, datas);
}

// Builds the package and imports it in one step. Tests that need extra parts, such as core
// properties or pictures, call Package and PdfDocxToFlow themselves.
std::unique_ptr<TpdfFlowDocument> Flow(const QString& ABody, const QString& AStyles = QString(),
                                       const QString& ANumbering = QString(), const QString& ARels = QString()) {
  return PdfDocxToFlow(Package(ABody, AStyles, ANumbering, ARels));
}

// One paragraph with exactly one run. All three arguments are pasted in as raw XML: the property
// strings rely on that, and the text must not hold an unescaped '<' or '&'.
QString P(const QString& AText, const QString& APPr = QString(), const QString& ARPr = QString()) {
  return u"<w:p><w:pPr>"_s + APPr + u"</w:pPr><w:r><w:rPr>"_s + ARPr + u"</w:rPr><w:t xml:space=\"preserve\">"_s + AText +
         u"</w:t></w:r></w:p>"_s;
}

// Without a styles part and a section the importer falls back to its own defaults. The expected
// page width is that of A4 (210 mm * 72 / 25.4 = 595.28 points) and the left margin is 2.5 cm
// (70.87 points).
TEST(Docx, DefaultsOfABarePackage) {
  const auto flow = Flow(P(QStringLiteral("Hallo")));
  // An assertion, not an expectation, because the next line indexes the list and must not run when
  // it is empty.
  ASSERT_EQ(flow->Blocks.size(), 1u);
  const TpdfFlowBlock& b = *flow->Blocks[0];
  ASSERT_EQ(b.Runs.size(), 1u);
  EXPECT_EQ(b.Runs[0].Style.Font, QStringLiteral("Calibri"));
  EXPECT_EQ(b.Runs[0].Style.Size, 11);
  EXPECT_EQ(b.SpaceAfter, 8);
  EXPECT_DOUBLE_EQ(b.LineSpacing, 1.08);
  EXPECT_NEAR(flow->PageWidth, 595.28, 0.01);
  EXPECT_NEAR(flow->MarginLeft, 70.87, 0.01);
}

// One paragraph with properties (and a style chain) and what its first run and block show.
struct TPropCase {
  // Name becomes the suffix of the generated test name, so it has to be unique and made of
  // letters, digits or underscores.
  const char* Name;
  const char* PPr;
  const char* RPr;
  std::function<void(const TpdfFlowBlock&)> Check;
};

// One styles part serves all the property cases. Normal is bold, so inheriting from it can be
// seen; H2 adds green on top of it. The style with the id Titel is named "Title", which shows that
// the heading level comes from the name and not the id. Loop, Self and the RingA/RingB pair refer
// back to themselves, and each carries a property that must still arrive once the chain is cut.
const char* const kStyles =
    "<w:style w:styleId=\"Normal\"><w:name w:val=\"Normal\"/><w:rPr><w:b/></w:rPr></w:style>"
    "<w:style w:styleId=\"H2\"><w:name w:val=\"heading 2\"/><w:basedOn w:val=\"Normal\"/><w:rPr><w:color w:val=\"00FF00\"/></w:rPr></w:style>"
    "<w:style w:styleId=\"Titel\"><w:name w:val=\"Title\"/></w:style>"
    "<w:style w:styleId=\"Loop\"><w:name w:val=\"Loop\"/><w:basedOn w:val=\"Loop\"/><w:pPr><w:jc w:val=\"center\"/></w:pPr></w:style>"
    "<w:style w:styleId=\"Self\"><w:rPr><w:rStyle w:val=\"Self\"/><w:i/></w:rPr></w:style>"
    "<w:style w:styleId=\"RingA\"><w:rPr><w:rStyle w:val=\"RingB\"/><w:strike/></w:rPr></w:style>"
    "<w:style w:styleId=\"RingB\"><w:rPr><w:rStyle w:val=\"RingA\"/><w:u/></w:rPr></w:style>";

class DocxProps : public testing::TestWithParam<TPropCase> {};

// Each case puts its properties on a paragraph with the text "x" and imports it together with
// kStyles. Even a case with empty properties therefore goes through the Normal style.
TEST_P(DocxProps, Apply) {
  const auto flow = Flow(P(QStringLiteral("x"), QString::fromUtf8(GetParam().PPr), QString::fromUtf8(GetParam().RPr)),
                         QString::fromUtf8(kStyles));
  ASSERT_EQ(flow->Blocks.size(), 1u);
  ASSERT_EQ(flow->Blocks[0]->Runs.size(), 1u);
  GetParam().Check(*flow->Blocks[0]);
}

// Colours are three components from 0 to 1, so the hex value FF0000 reads as 1, 0, 0. An empty
// vector means that no colour is set.
const std::vector<double> kRed{1, 0, 0};

// The measures come from Word's units. Font sizes are half points (21 gives 10.5), indents are
// twentieths of a point (1440 gives 72, hanging 360 gives a first line of -18), and line spacing
// is in 240ths of a line (480 gives 2). Outline levels start at 0, so 2 is heading level 3. The
// colour "auto" keeps what the style set, while a value that isn't six digits long clears it.
INSTANTIATE_TEST_SUITE_P(
    Cases, DocxProps,
    testing::Values(
        TPropCase{"NormalWithoutName", "", "", [](const TpdfFlowBlock& B) { EXPECT_TRUE(B.Runs[0].Style.Bold); }},
        TPropCase{"NormalByName", "<w:pStyle w:val=\"Normal\"/>", "", [](const TpdfFlowBlock& B) { EXPECT_TRUE(B.Runs[0].Style.Bold); }},
        TPropCase{"BoldOffOverStyle", "", "<w:b w:val=\"0\"/>", [](const TpdfFlowBlock& B) { EXPECT_FALSE(B.Runs[0].Style.Bold); }},
        TPropCase{"DoubleUnderline", "", "<w:u w:val=\"double\"/>", [](const TpdfFlowBlock& B) { EXPECT_TRUE(B.Runs[0].Style.Underline); }},
        TPropCase{"UnderlineNone", "", "<w:u w:val=\"none\"/>", [](const TpdfFlowBlock& B) { EXPECT_FALSE(B.Runs[0].Style.Underline); }},
        TPropCase{"HalfPoints", "", "<w:sz w:val=\"21\"/>", [](const TpdfFlowBlock& B) { EXPECT_EQ(B.Runs[0].Style.Size, 10.5); }},
        TPropCase{"Red", "", "<w:color w:val=\"FF0000\"/>", [](const TpdfFlowBlock& B) { EXPECT_EQ(B.Runs[0].Style.Color, kRed); }},
        TPropCase{"AutoKeepsStyleColour", "<w:pStyle w:val=\"H2\"/>", "<w:color w:val=\"auto\"/>",
                  [](const TpdfFlowBlock& B) { EXPECT_EQ(B.Runs[0].Style.Color, (std::vector<double>{0, 1, 0})); }},
        TPropCase{"ThreeDigitsClear", "<w:pStyle w:val=\"H2\"/>", "<w:color w:val=\"F00\"/>",
                  [](const TpdfFlowBlock& B) { EXPECT_TRUE(B.Runs[0].Style.Color.empty()); }},
        TPropCase{"CourierIsMonospace", "", "<w:rFonts w:hAnsi=\"Courier New\"/>",
                  [](const TpdfFlowBlock& B) { EXPECT_TRUE(B.Runs[0].Style.Monospace); }},
        TPropCase{"StartBeatsLeft", "<w:ind w:left=\"720\" w:start=\"1440\"/>", "", [](const TpdfFlowBlock& B) { EXPECT_EQ(B.IndentLeft, 72); }},
        TPropCase{"HangingBeatsFirstLine", "<w:ind w:firstLine=\"360\" w:hanging=\"360\"/>", "",
                  [](const TpdfFlowBlock& B) { EXPECT_EQ(B.FirstLine, -18); }},
        TPropCase{"DoubleSpacing", "<w:spacing w:line=\"480\"/>", "", [](const TpdfFlowBlock& B) { EXPECT_EQ(B.LineSpacing, 2); }},
        TPropCase{"ExactSpacingIsOne", "<w:spacing w:line=\"480\" w:lineRule=\"exact\"/>", "",
                  [](const TpdfFlowBlock& B) { EXPECT_EQ(B.LineSpacing, 1); }},
        TPropCase{"Heading2", "<w:pStyle w:val=\"H2\"/>", "", [](const TpdfFlowBlock& B) { EXPECT_EQ(B.HeadingLevel, 2); }},
        TPropCase{"TitleIsHeading1", "<w:pStyle w:val=\"Titel\"/>", "", [](const TpdfFlowBlock& B) { EXPECT_EQ(B.HeadingLevel, 1); }},
        TPropCase{"OutlineLevel", "<w:outlineLvl w:val=\"2\"/>", "", [](const TpdfFlowBlock& B) { EXPECT_EQ(B.HeadingLevel, 3); }},
        TPropCase{"BasedOnItselfEnds", "<w:pStyle w:val=\"Loop\"/>", "", [](const TpdfFlowBlock& B) { EXPECT_EQ(B.Align, faCenter); }},
        // A character style naming itself, and a ring of two, end at the chain's depth.
        TPropCase{"RunStyleNamesItself", "", "<w:rStyle w:val=\"Self\"/>", [](const TpdfFlowBlock& B) { EXPECT_TRUE(B.Runs[0].Style.Italic); }},
        TPropCase{"RunStyleRing", "", "<w:rStyle w:val=\"RingA\"/>",
                  [](const TpdfFlowBlock& B) { EXPECT_TRUE(B.Runs[0].Style.Strike && B.Runs[0].Style.Underline); }},
        TPropCase{"Shading", "<w:shd w:fill=\"FF0000\"/>", "", [](const TpdfFlowBlock& B) { EXPECT_EQ(B.Shading, kRed); }}),
    [](const auto& I) { return std::string(I.param.Name); });

TEST(Docx, PageSetupAndTitle) {
  const QByteArray data = Package(P(QStringLiteral("x")) + QStringLiteral("<w:sectPr><w:pgSz w:w=\"12240\"/><w:pgMar w:left=\"720\"/></w:sectPr>"), {}, {}, {},
                                  {QStringLiteral("docProps/core.xml")},
                                  {QByteArray("<cp:coreProperties xmlns:cp=\"c\" xmlns:dc=\"d\"><dc:title>\t Bericht \n</dc:title></cp:coreProperties>")});
  // Values that the section does state are divided by 20: 12240 gives 612 and 720 gives 36. Each
  // missing attribute gets its own default, so a section with a width but no height still has a
  // full page. Those defaults are whole twentieths (16838 / 20 = 841.9, 1417 / 20 = 70.85), hence
  // the small difference from the margin of a package with no section.
  const auto flow = PdfDocxToFlow(data);
  EXPECT_EQ(flow->PageWidth, 612);
  EXPECT_NEAR(flow->PageHeight, 841.9, 1e-9);
  EXPECT_EQ(flow->MarginLeft, 36);
  EXPECT_NEAR(flow->MarginRight, 70.85, 1e-9);
  EXPECT_NEAR(flow->MarginBottom, 56.7, 1e-9);
  // The title in the core properties is padded with a tab, blanks and a line feed, which must be
  // trimmed away.
  EXPECT_EQ(flow->Title, QStringLiteral("Bericht"));
}

// Letters start over after 26 and stay single: 28 is two past z and gives B. A format without a
// rule of its own, here decimalZero, shows the plain number. Roman numerals have no zero or
// negative values, so those give an empty string instead of looping or failing.
TEST(Docx, NumberFormats) {
  EXPECT_EQ(DocxFormatNumber(QStringLiteral("lowerRoman"), 4), QStringLiteral("iv"));
  EXPECT_EQ(DocxFormatNumber(QStringLiteral("upperRoman"), 1994), QStringLiteral("MCMXCIV"));
  EXPECT_EQ(DocxFormatNumber(QStringLiteral("upperLetter"), 28), QStringLiteral("B"));
  EXPECT_EQ(DocxFormatNumber(QStringLiteral("lowerLetter"), 26), QStringLiteral("z"));
  EXPECT_EQ(DocxFormatNumber(QStringLiteral("decimalZero"), 7), QStringLiteral("7"));
  EXPECT_EQ(DocxRomanNumeral(0), QString());
  EXPECT_EQ(DocxRomanNumeral(-3), QString());
}

// The first arg() fills %1 with the level and the second fills %2 with the instance, the reverse
// of the parameter order.
QString Item(const QString& AText, int ANum, int ALevel) {
  return P(AText, QStringLiteral("<w:numPr><w:ilvl w:val=\"%1\"/><w:numId w:val=\"%2\"/></w:numPr>").arg(ALevel).arg(ANum));
}

TEST(Docx, ListLabelsCountAcrossLevels) {
  // Instances 1 and 3 share one abstract definition, which shows whether counters belong to the
  // instance or to the definition. Instance 2 covers the bullet glyphs and the format "none".
  // Instance 9, used below, is not defined at all.
  const QString numbering = QStringLiteral(
      "<w:abstractNum w:abstractNumId=\"0\">"
      "<w:lvl w:ilvl=\"0\"><w:numFmt w:val=\"decimal\"/><w:lvlText w:val=\"%1.\"/><w:pPr><w:ind w:left=\"720\" w:hanging=\"360\"/></w:pPr></w:lvl>"
      "<w:lvl w:ilvl=\"1\"><w:numFmt w:val=\"decimal\"/><w:lvlText w:val=\"%1.%2.\"/></w:lvl>"
      "<w:lvl w:ilvl=\"2\"><w:numFmt w:val=\"lowerRoman\"/><w:lvlText w:val=\"(%3)\"/></w:lvl></w:abstractNum>"
      "<w:abstractNum w:abstractNumId=\"1\">"
      "<w:lvl w:ilvl=\"0\"><w:numFmt w:val=\"bullet\"/><w:lvlText w:val=\"\uF0B7\"/></w:lvl>"
      "<w:lvl w:ilvl=\"1\"><w:numFmt w:val=\"bullet\"/><w:lvlText w:val=\"o\"/></w:lvl>"
      "<w:lvl w:ilvl=\"2\"><w:numFmt w:val=\"bullet\"/><w:lvlText w:val=\"-\"/></w:lvl>"
      "<w:lvl w:ilvl=\"3\"><w:numFmt w:val=\"none\"/><w:lvlText w:val=\"x\"/></w:lvl></w:abstractNum>"
      "<w:num w:numId=\"1\"><w:abstractNumId w:val=\"0\"/></w:num><w:num w:numId=\"2\"><w:abstractNumId w:val=\"1\"/></w:num>"
      "<w:num w:numId=\"3\"><w:abstractNumId w:val=\"0\"/></w:num>");
  // The order of the items is the test. "a" starts at level 1 before any level 0 item, so the
  // missing parent shows as 1 (1.1.), yet "b" is still 1. and not 2. After "c" the deeper level
  // restarts, giving 2.1. for "d". "i" belongs to instance 3 and starts again at 1. although
  // instance 1 has reached 3.
  const auto flow = Flow(Item("a", 1, 1) + Item("b", 1, 0) + Item("c", 1, 0) + Item("d", 1, 1) + Item("e", 1, 2) +
                             Item("f", 1, 2) + Item("g", 1, 0) + Item("h", 1, 1) + Item("i", 3, 0) + Item("j", 2, 0) +
                             Item("k", 2, 1) + Item("l", 2, 2) + Item("m", 2, 3) + Item("n", 9, 1),
                         QString(), numbering);
  QStringList labels;
  for (const auto& b : flow->Blocks) labels << b->ListLabel;
  // The two blanks near the end enclose the empty label of the "none" item. Bullets are mapped to
  // Unicode: the private-use character U+F0B7 becomes U+2022 and the letter "o" becomes U+25E6.
  EXPECT_EQ(labels.join(u' ').toStdString(), QStringLiteral("1.1. 1. 2. 2.1. (i) (ii) 3. 3.1. 1. \u2022 \u25E6 -  \u2022").toStdString());
  // The indent is defined at the list level, not in the paragraph. Its hanging part (360 / 20 =
  // 18) goes to ListHanging and leaves FirstLine at 0, unlike a hanging indent set on a plain
  // paragraph, which makes FirstLine negative.
  EXPECT_EQ(flow->Blocks[1]->IndentLeft, 36);
  EXPECT_EQ(flow->Blocks[1]->ListHanging, 18);
  EXPECT_EQ(flow->Blocks[1]->FirstLine, 0);
  // An undefined instance: a bullet, 36 points per level plus 36.
  EXPECT_EQ(flow->Blocks[13]->IndentLeft, 72);
}

TEST(Docx, PageBreaksSplitParagraphs) {
  const QString br = QStringLiteral("<w:r><w:br w:type=\"page\"/></w:r>");
  const auto flow = Flow(u"<w:p><w:pPr><w:jc w:val=\"right\"/><w:spacing w:before=\"200\" w:after=\"100\"/></w:pPr>"_s
                         u"<w:r><w:t>eins</w:t></w:r>"_s + br + u"<w:r><w:t>zwei</w:t><w:br/></w:r></w:p>"_s
                         u"<w:p>"_s + br + u"</w:p>"_s + P(QStringLiteral("drei"), QStringLiteral("<w:pageBreakBefore/>")) +
                         u"<w:p/>"_s);
  QStringList kinds;
  for (const auto& b : flow->Blocks) kinds << QString::number(b->Kind) + u':' + QString::number(b->Runs.size());
  // Each entry is kind:runs, where 0 is a paragraph and 2 a page break. The first paragraph splits
  // into 0:1 2:0 0:2. The second holds nothing but a break and yields a lone 2:0, with no empty
  // paragraphs around it. pageBreakBefore puts 2:0 in front of "drei", and the empty last
  // paragraph stays as 0:0.
  EXPECT_EQ(kinds.join(u' '), QStringLiteral("0:1 2:0 0:2 2:0 2:0 0:1 0:0"));
  // Spacing after the paragraph belongs to its last piece only (100 / 20 = 5 points on block 2);
  // otherwise the split would add a gap before the break. The alignment is carried over to the
  // second piece.
  EXPECT_EQ(flow->Blocks[0]->SpaceAfter, 0);
  EXPECT_EQ(flow->Blocks[0]->SpaceBefore, 0);
  EXPECT_EQ(flow->Blocks[2]->Align, faRight);
  EXPECT_EQ(flow->Blocks[2]->SpaceAfter, 5);
  // A w:br without a type is a line break. It stays in the paragraph as a run of its own and does
  // not split it.
  EXPECT_EQ(flow->Blocks[2]->Runs[1].Kind, frBreak);
}

TEST(Docx, TablesSpansAndMerges) {
  const auto flow = Flow(QStringLiteral(
      "<w:tbl><w:tblPr><w:tblBorders><w:top w:val=\"none\"/></w:tblBorders></w:tblPr>"
      "<w:tblGrid><w:gridCol w:w=\"2000\"/><w:gridCol w:w=\"1000\"/></w:tblGrid>"
      "<w:tr><w:tc><w:tcPr><w:gridSpan w:val=\"0\"/><w:shd w:fill=\"FF0000\"/></w:tcPr><w:p><w:r><w:t>a</w:t></w:r></w:p></w:tc>"
      "<w:tc><w:tcPr><w:vMerge w:val=\"restart\"/></w:tcPr><w:p><w:r><w:t>b</w:t></w:r></w:p></w:tc></w:tr>"
      "<w:tr><w:tc><w:tcPr><w:gridSpan w:val=\"2\"/><w:shd w:fill=\"auto\"/></w:tcPr><w:p/></w:tc>"
      "<w:tc><w:tcPr><w:vMerge/></w:tcPr><w:p><w:r><w:t>hidden</w:t></w:r></w:p></w:tc></w:tr></w:tbl>"
      "<w:tbl><w:tblPr><w:tblBorders><w:top w:val=\"none\"/><w:insideH w:val=\"none\"/></w:tblBorders></w:tblPr></w:tbl>"));
  ASSERT_EQ(flow->Blocks.size(), 2u);
  const TpdfFlowBlock& t = *flow->Blocks[0];
  // Switching off one edge does not make a table borderless: the first table turns off only its
  // top edge and keeps its borders, the second turns off the top and the inner horizontal lines
  // and loses them. The second also shows that a table without rows still gives a block.
  EXPECT_TRUE(t.Borders);
  EXPECT_FALSE(flow->Blocks[1]->Borders);
  EXPECT_EQ(t.ColumnWidths, (std::vector<double>{100, 50}));
  const auto& rows = *t.Rows;
  ASSERT_EQ(rows.size(), 2u);
  // A span of 0 is raised to 1, so every cell takes up at least one column.
  EXPECT_EQ(rows[0][0]->ColSpan, 1);
  EXPECT_EQ(rows[0][0]->Shading, kRed);
  EXPECT_EQ(rows[0][1]->Blocks.size(), 1u);
  EXPECT_EQ(rows[1][0]->ColSpan, 2);
  EXPECT_TRUE(rows[1][0]->Shading.empty());
  // A vMerge without "restart" continues the cell above. Its own content is dropped, so the word
  // "hidden" must not reach the page.
  EXPECT_TRUE(rows[1][1]->Blocks.empty());
}

// Hostile spans are shrunk so that a row spans at most the flow's column cap.
TEST(Docx, HugeSpansAreCapped) {
  QString row;
  // One such span still fits a signed 32-bit integer, but two added together do not, so the spans
  // have to be limited before they are summed.
  for (int i = 0; i < 3; ++i) row += u"<w:tc><w:tcPr><w:gridSpan w:val=\"2000000000\"/></w:tcPr><w:p/></w:tc>"_s;
  const auto flow = Flow(u"<w:tbl><w:tr>"_s + row + u"</w:tr></w:tbl>"_s);
  const auto& cells = (*flow->Blocks[0]->Rows)[0];
  EXPECT_EQ(cells[0]->ColSpan, kFlowMaxRowColumns);
  EXPECT_EQ(cells[1]->ColSpan, 1);
  EXPECT_EQ(cells[2]->ColSpan, 1);
  // The row is typeset as well, because the layout works with the spans and has to finish with the
  // capped values.
  TpdfDocument doc;
  PdfFlowToDocument(*flow, doc);
  EXPECT_EQ(doc.PageCount(), 1);
}

TEST(Docx, LinksOnlyForWebAndMail) {
  const QString rels = QStringLiteral(
      "<Relationship Id=\"r1\" Target=\"https://example.org/\"/><Relationship Id=\"r2\" Target=\"MAILTO:a@b.de\"/>"
      "<Relationship Id=\"r3\" Target=\"JavaScript:alert(1)\"/><Relationship Id=\"r4\" Target=\"file:///etc/passwd\"/>"
      "<Relationship Id=\"r5\" Target=\"javascript:x\"/>");
  QString body = QStringLiteral("<w:p>");
  // arg() replaces both %1 markers, so the link to relationship r3 carries the text L3. The
  // explicit red in each run lets the test check that a link keeps the colour of its run.
  for (int i = 1; i <= 5; ++i) body += QStringLiteral("<w:hyperlink r:id=\"r%1\"><w:r><w:rPr><w:color w:val=\"FF0000\"/></w:rPr><w:t>L%1</w:t></w:r></w:hyperlink>").arg(i);
  body += QStringLiteral("<w:hyperlink w:anchor=\"x\"><w:r><w:t>intern</w:t></w:r></w:hyperlink></w:p>");
  const auto flow = Flow(body, QString(), QString(), rels);
  const auto& runs = flow->Blocks[0]->Runs;
  ASSERT_EQ(runs.size(), 6u);
  // The scheme is matched without regard to case, but the target is kept exactly as written, as
  // MAILTO shows. An accepted link is underlined even though the run didn't ask for it.
  EXPECT_EQ(runs[0].Style.Link, QStringLiteral("https://example.org/"));
  EXPECT_EQ(runs[0].Style.Color, kRed);
  EXPECT_TRUE(runs[0].Style.Underline);
  EXPECT_EQ(runs[1].Style.Link, QStringLiteral("MAILTO:a@b.de"));
  // The script and file targets and the internal anchor keep their text as ordinary runs. Only the
  // link and its underline are missing.
  for (size_t i = 2; i < 6; ++i) {
    EXPECT_TRUE(runs[i].Style.Link.isEmpty()) << i;
    EXPECT_FALSE(runs[i].Style.Underline) << i;
  }
}

TEST(Docx, PicturesFromThePackage) {
  const QByteArray png = QByteArray::fromBase64("iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAIAAACQd1PeAAAADElEQVR4nGP4z8AAAAMBAQDJ/pLvAAAAAElFTkSuQmCC");
  // The wp and a prefixes are declared here because kW covers only w and r. Extents are in EMU,
  // 12700 to the point, so 127000 by 254000 gives 10 by 20 points.
  const QString drawing = QStringLiteral("<w:r><w:drawing><wp:inline xmlns:wp=\"wp\"><wp:extent cx=\"127000\" cy=\"254000\"/>"
                                         "<a:blip xmlns:a=\"a\" r:embed=\"%1\"/></wp:inline></w:drawing></w:r>");
  // The four drawings differ only in how their target resolves: relative to the word folder,
  // absolute from the package root, a relationship to a part that isn't in the package, and an id
  // with no relationship. The first two must find the same bytes; the last two are left out
  // without raising an error.
  const QByteArray data = Package(u"<w:p>"_s + drawing.arg(u"i1"_s) + drawing.arg(u"i2"_s) + drawing.arg(u"i3"_s) + drawing.arg(u"none"_s) + u"</w:p>"_s,
                                  {}, {}, QStringLiteral("<Relationship Id=\"i1\" Target=\"media/a.png\"/><Relationship Id=\"i2\" Target=\"/word/media/a.png\"/>"
                                                         "<Relationship Id=\"i3\" Target=\"media/missing.png\"/>"),
                                  {QStringLiteral("word/media/a.png")}, {png});
  const auto flow = PdfDocxToFlow(data);
  const auto& runs = flow->Blocks[0]->Runs;
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0].Image, png);
  EXPECT_EQ(runs[1].Image, png);
  EXPECT_EQ(runs[0].ImageWidth, 10);
  EXPECT_EQ(runs[0].ImageHeight, 20);
}

TEST(Docx, DetectsAndRejects) {
  EXPECT_TRUE(PdfIsDocx(Package(P(QStringLiteral("x")))));
  // The ZIP signature alone is not enough, nor is a valid archive that lacks word/document.xml.
  // Detection answers false here and does not throw.
  EXPECT_FALSE(PdfIsDocx(QByteArray("PK\x03\x04garbage")));
  EXPECT_FALSE(PdfIsDocx(ZipWrite({QStringLiteral("xl/workbook.xml")}, {QByteArray("<w/>")})));
  // The error type tells the layers apart: bytes that aren't an archive raise the ZIP error, while
  // a readable archive with a missing or unusable main part raises EpdfError.
  EXPECT_THROW(PdfDocxToFlow(QByteArray("no zip")), EzipError);
  EXPECT_THROW(PdfDocxToFlow(ZipWrite({QStringLiteral("a.xml")}, {QByteArray("<a/>")})), EpdfError);
  EXPECT_THROW(PdfDocxToFlow(ZipWrite({QStringLiteral("word/document.xml")}, {QByteArray("<w:document/>")})), EpdfError);
  EXPECT_THROW(PdfDocxToFlow(ZipWrite({QStringLiteral("word/document.xml")}, {QByteArray("no element")})), EpdfError);
}

// Hostile packages end in the area's error or in a bounded flow.
TEST(Docx, ZipBombRaises) {
  // 64 MiB of blanks packed to a few hundred kilobytes, announced as 100 bytes: the reader
  // stops at the announced size instead of inflating it all.
  QByteArray xml = "<w:document " + kW.toUtf8() + "><w:body>" + QByteArray(64 * 1024 * 1024, ' ') + "</w:body></w:document>";
  QByteArray zip = ZipWrite({QStringLiteral("word/document.xml")}, {xml});
  // Frees the 64 MiB source text before the import, which needs only the packed bytes.
  xml.clear();
  // Finds the record of the single entry in the central directory. The assertion matters because
  // indexOf gives -1 when nothing is found, and the writes below would then land at a wrong
  // offset.
  const qsizetype central = zip.indexOf("PK\x01\x02");
  ASSERT_GT(central, 0);
  const uint32_t small = 100;
  // ZIP stores the unpacked size twice: at offset 22 of the local header, which starts the file,
  // and at offset 24 of the central record. Both are changed so that they agree. The fields are
  // little-endian, and memcpy writes the host's byte order, so this expects a little-endian
  // machine.
  for (qsizetype at : {qsizetype(22), central + 24}) memcpy(zip.data() + at, &small, 4);
  EXPECT_THROW(PdfDocxToFlow(zip), EzipError);
  // Announced as 2 GiB: refused before anything is inflated.
  const uint32_t huge = 0x80000000u;
  // 0x80000000 is one more than a signed 32-bit integer can hold, so the size must not be read as
  // a negative number either. The packed data is the same as before.
  for (qsizetype at : {qsizetype(22), central + 24}) memcpy(zip.data() + at, &huge, 4);
  EXPECT_THROW(PdfDocxToFlow(zip), EzipError);
}

QString Nested(int ADepth, const QString& AOpen, const QString& AClose, const QString& AInner) {
  QString s;
  // Reserving the exact length spares repeated reallocation; 100000 nested tables come to about
  // four million characters. AClose is repeated as it stands, so it must list its end tags in the
  // reverse order of AOpen.
  s.reserve(ADepth * (AOpen.size() + AClose.size()) + AInner.size());
  for (int i = 0; i < ADepth; ++i) s += AOpen;
  s += AInner;
  for (int i = 0; i < ADepth; ++i) s += AClose;
  return s;
}

TEST(Docx, DeepNestingStopsAtTheLimit) {
  // The three inputs nest by different routes: tables within cells, content controls around
  // blocks, and inline wrappers within one paragraph. Each route needs its own depth limit to
  // hold.
  const QString tables = Nested(100000, QStringLiteral("<w:tbl><w:tr><w:tc>"), QStringLiteral("</w:tc></w:tr></w:tbl>"), P(QStringLiteral("tief")));
  const QString controls = Nested(100000, QStringLiteral("<w:sdt><w:sdtContent>"), QStringLiteral("</w:sdtContent></w:sdt>"), P(QStringLiteral("tief")));
  const QString links = u"<w:p>"_s + Nested(100000, QStringLiteral("<w:smartTag>"), QStringLiteral("</w:smartTag>"), QStringLiteral("<w:r><w:t>tief</w:t></w:r>")) + u"</w:p>"_s;
  for (const QString& body : {tables, controls, links}) {
    const auto flow = Flow(body + P(QStringLiteral("danach")));
    ASSERT_FALSE(flow->Blocks.empty());
    // The paragraph after the deep part must come out last. That shows the reader skipped the rest
    // of the nesting up to its matching end tag and went on at the right level.
    EXPECT_EQ(flow->Blocks.back()->Runs.at(0).Text, QStringLiteral("danach"));
    TpdfDocument doc;
    PdfFlowToDocument(*flow, doc);
    EXPECT_GE(doc.PageCount(), 1);
  }
  // The depth that is still read: ten tables inside each other keep their text.
  const auto ten = Flow(Nested(DocxMaxDepth, QStringLiteral("<w:tbl><w:tr><w:tc>"), QStringLiteral("</w:tc></w:tr></w:tbl>"), P(QStringLiteral("tief"))));
  const TpdfFlowBlock* b = ten->Blocks[0].get();
  // Blocks[0] is already the outermost table, so the loop starts at 1 and takes DocxMaxDepth - 1
  // steps inward. The line after it then reads the paragraph in the innermost cell.
  for (int i = 1; i < DocxMaxDepth; ++i) b = (*b->Rows)[0][0]->Blocks.at(0).get();
  EXPECT_EQ((*b->Rows)[0][0]->Blocks.at(0)->Runs.at(0).Text, QStringLiteral("tief"));
}

// python-docx fixtures, and LibreOffice's Word export of a flat ODT file, against the committed
// words of LibreOffice's own conversion.
struct TFixture {
  // Name is used three times: for the .docx file, for the committed .words file and as the test's
  // suffix. Pictures is the number of images the finished PDF must contain.
  const char* Name;
  int Pictures;
};

class DocxFixture : public testing::TestWithParam<TFixture> {};

QString FixtureDir() {
  // The static lambda runs the Python script once per process, and the parameterised cases share
  // the folder. A failed run is remembered as an empty string and not tried again.
  static const QString dir = [] {
    const QString d = FvTestTempDir() + QStringLiteral("/docx-fixtures");
    const TFvToolResult r = FvTestRunTool(QStringLiteral("/usr/bin/python3"), {QStringLiteral(FV_SOURCE_DIR "/pdf/convert/tests/data/docx-fixtures.py"), d});
    return r.ExitCode == 0 ? d : QString();
  }();
  return dir;
}

// Words without blanks, so a list label set apart or joined to its text reads the same; bullet
// glyphs fold to one (LibreOffice prints Word's "o" bullet as the letter).
QString Letters(const QString& AText) {
  // Normalising has to come first. Form KC splits ligatures into letters and turns a no-break
  // space into a plain blank, which the next step can then remove.
  QString s = AText.normalized(QString::NormalizationForm_KC);
  s.remove(QRegularExpression(QStringLiteral("\\s")));
  s.replace(QChar(0x25E6), u'o');
  return s;
}

TEST_P(DocxFixture, WordsAndPagesMatchLibreOffice) {
  FV_REQUIRE_TOOL("pdftotext");
  FV_REQUIRE_TOOL("pdfinfo");
  FV_REQUIRE_TOOL("pdfimages");
  const QString dir = FixtureDir();
  if (dir.isEmpty()) FV_TEST_MISSING("python3-docx missing");
  const QString name = QString::fromLatin1(GetParam().Name);
  // This fixture depends on LibreOffice being installed as well as on python-docx, so it has a
  // requirement of its own.
  if (name == u"writer"_s) FV_REQUIRE_TOOL("soffice");
  const QByteArray data = FvTestReadFile(dir + u'/' + name + QStringLiteral(".docx"));
  ASSERT_TRUE(PdfIsDocx(data));
  TpdfDocument doc;
  PdfImportDocx(doc, data);
  const QString pdf = dir + u'/' + name + QStringLiteral(".pdf");
  ASSERT_TRUE(FvTestWriteFile(pdf, doc.SaveToBytes()));

  QStringList ref = QString::fromUtf8(FvTestReadFile(QStringLiteral(FV_SOURCE_DIR "/pdf/convert/tests/data/docx-") + name + QStringLiteral(".words"))).split(u'\n', Qt::SkipEmptyParts);
  ASSERT_FALSE(ref.isEmpty());
  // The first line of the word list is a heading: six characters, then the page count. takeFirst
  // also removes it, so that it isn't compared as text.
  const int refPages = ref.takeFirst().mid(6).toInt();
  // One page of difference is allowed, since two layout engines needn't break lines and pages at
  // the same places. The text below has no such tolerance.
  EXPECT_LE(std::abs(doc.PageCount() - refPages), 1) << doc.PageCount() << " vs " << refPages;
  // With -raw the text comes in the order of the content stream, not rearranged by position on the
  // page, and "-" sends it to standard output.
  const QString ours = QString::fromUtf8(FvTestRunTool(QStringLiteral("pdftotext"), {QStringLiteral("-raw"), pdf, QStringLiteral("-")}).Stdout);
  EXPECT_EQ(Letters(ours).toStdString(), Letters(ref.join(u' ')).toStdString()) << ours.toStdString();

  const TFvToolResult images = FvTestRunTool(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf});
  // A PDF without pictures prints only the header and gives 0. If the tool prints nothing, the
  // result is -2 and matches no expected count.
  const int count = int(images.Stdout.count('\n')) - 2;  // two header lines
  EXPECT_EQ(count, GetParam().Pictures) << images.Stdout.toStdString();
  if (name == u"links"_s) {
    // Link annotations for the https and mailto targets only (one a word); the script and
    // file targets are plain text.
    const QByteArray bytes = FvTestReadFile(pdf);
    // The targets are searched for in the raw file as PDF literal strings, which works only while
    // the link annotations are written uncompressed.
    EXPECT_TRUE(bytes.contains("(https://example.org/bericht)") && bytes.contains("(mailto:info@example.org)"));
    EXPECT_FALSE(bytes.contains("alert") || bytes.contains("passwd"));
  }
}

INSTANTIATE_TEST_SUITE_P(Python, DocxFixture,
                         testing::Values(TFixture{"styles", 0}, TFixture{"lists", 0}, TFixture{"tables", 0},
                                         TFixture{"pictures", 2}, TFixture{"links", 0}, TFixture{"breaks", 0},
                                         TFixture{"writer", 0}),
                         [](const auto& I) { return std::string(I.param.Name); });

}  // namespace
