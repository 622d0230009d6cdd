// The content interpreter against a recording device: one named row per behaviour, the
// expected device calls as text (page matrix [1 0 0 -1 0 792]).

#include "pdf/render/tests/RenderFixture.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

// Holds the outcome of one page run by value, so it outlives the device and the renderer that
// Record creates and destroys.
struct TRecorded {
  QStringList Lines;     // device calls without the renderer's page clip
  QStringList Warnings;
};

// Runs AContent as page 0 of the fixture document and returns the device calls it caused. Resource
// names used in the rows, such as /F, /A or /D, resolve through what RenderFixturePdf supplies.
// The function returns a value, so it can use only EXPECT checks; ASSERT macros need a void
// function. A failed check therefore does not stop it.
TRecorded Record(const QByteArray& AContent, int64_t ABudget = PdfPageWorkBudget)
{
  auto doc = TpdfDocument::LoadFromBytes(RenderFixturePdf(AContent));
  TpdfRenderer renderer(doc.get());
  // The budget belongs to the renderer and has to be set before Render, which interprets the whole
  // page in one call.
  renderer.SetWorkBudget(ABudget);
  renderer.SetImageDecoder(FakeImageDecoder);
  TRecordingDevice dev;
  renderer.Render(doc->GetPage(0), &dev, TpdfRenderOptions::Default());
  QStringList body = dev.Body();
  // The renderer's own Save, crop clip … Restore around the content.
  EXPECT_GE(body.size(), 3);
  // EXPECT_GE records a failure but carries on, so this guard keeps front, body[1] and back from
  // reading a list that is too short. In that case the lines are returned unpeeled.
  if (body.size() >= 3) {
    EXPECT_EQ(body.front(), "Save");
    // Only the start of the clip line is compared: the page matrix is fixed here, while the rest
    // of the line is left open.
    EXPECT_TRUE(body[1].startsWith("Clip [1 0 0 -1 0 792]")) << body[1].toStdString();
    EXPECT_EQ(body.back(), "Restore");
    // Drops two lines at the front and one at the back. With 4 lines, mid(2, 1) keeps the line at
    // index 2; with 3 lines, mid(2, 0) leaves an empty list, which is what a page that paints
    // nothing gives.
    body = body.mid(2, body.size() - 3);
  }
  return {body, renderer.Warnings()};
}

// Row type of both tables below. Name becomes part of the test name, so it must be unique within
// its table and hold only letters, digits and underscores.
struct TContentCase {
  const char* Name;
  // Converted to a QByteArray up to the first zero byte, so a row cannot carry a NUL. In the
  // inline image row, the space after \x7f also ends the hex escape.
  const char* Content;
  // Adjacent literals are merged by the compiler without a separator, so a row split over several
  // source lines needs its '|' at each joint. An empty string demands that the content makes no
  // device call.
  const char* Expected;  // lines joined by '|'
};

class RenderContent : public testing::TestWithParam<TContentCase> {};

// Compares the calls only. Warnings are not looked at here, unlike in RenderText.
TEST_P(RenderContent, DeviceCalls)
{
  const TRecorded r = Record(GetParam().Content);
  EXPECT_EQ(r.Lines.join(u'|').toStdString(), std::string(GetParam().Expected));
}

// Matrices are the content matrix times the page matrix: after 2 0 0 2 10 20 cm the vertical
// offset is 792 - 20 = 772 and the vertical scale -2. W and W* take effect after the painting
// operator that follows them, so FillThenClip lists the fill before ClipEO. In Type3NestsFiveDeep
// each level scales by a tenth (100, 10, 1, 0.1, 0.01), and the nested glyph is drawn before the
// level's own fill, so the smallest matrix comes first and the fills stop after five levels.
const TContentCase kContentCases[] = {
    // Paths and painting.
    {"FillBlackByDefault", "0 0 10 10 re f", "Fill [1 0 0 -1 0 792] rgba(0 0 0 1) Normal"},
    {"EvenOddAndStroke", "1 0 0 RG 0 0 1 rg 0 0 m 5 5 l B*",
     "FillEO [1 0 0 -1 0 792] rgba(0 0 1 1) Normal|"
     "Stroke [1 0 0 -1 0 792] rgba(1 0 0 1) w=1 cap=0 join=0 ml=10 dash=[]@0 Normal"},
    {"CmAppliesBeforeCtm", "2 0 0 2 10 20 cm 0 0 1 1 re f", "Fill [2 0 0 -2 10 772] rgba(0 0 0 1) Normal"},
    {"CmWithFiveNumbersIgnored", "2 0 0 2 10 cm 0 0 1 1 re f", "Fill [1 0 0 -1 0 792] rgba(0 0 0 1) Normal"},
    {"EmptyPathPaintsNothing", "f S", ""},
    {"PenOperators", "4 w 5 J 1 j 3 M [3 1] 2 d 0 0 m 1 1 l S",
     "Stroke [1 0 0 -1 0 792] rgba(0 0 0 1) w=4 cap=2 join=1 ml=3 dash=[3 1]@2 Normal"},
    {"DashWithoutArrayIsSolid", "[3] 0 d 7 2 d 0 0 m 1 1 l S",
     "Stroke [1 0 0 -1 0 792] rgba(0 0 0 1) w=1 cap=0 join=0 ml=10 dash=[]@2 Normal"},
    // Clipping.
    {"ClipWithoutPainting", "q 0 0 5 5 re W n 0 0 9 9 re f Q",
     "Save|Clip [1 0 0 -1 0 792]|Fill [1 0 0 -1 0 792] rgba(0 0 0 1) Normal|Restore"},
    {"FillThenClip", "q 0 0 5 5 re W* f Q",
     "Save|Fill [1 0 0 -1 0 792] rgba(0 0 0 1) Normal|ClipEO [1 0 0 -1 0 792]|Restore"},
    {"UnbalancedQRestoredAtEnd", "q q 0 0 1 1 re f", "Save|Save|Fill [1 0 0 -1 0 792] rgba(0 0 0 1) Normal|Restore|Restore"},
    {"StrayQIgnored", "Q Q 0 0 1 1 re f", "Fill [1 0 0 -1 0 792] rgba(0 0 0 1) Normal"},
    // Colour.
    {"GrayRgbCmyk", "0.5 g 0 0 1 1 re f 1 0 0 rg 0 0 1 1 re f 0 0 0 1 k 0 0 1 1 re f",
     "Fill [1 0 0 -1 0 792] rgba(0.5 0.5 0.5 1) Normal|Fill [1 0 0 -1 0 792] rgba(1 0 0 1) Normal|"
     "Fill [1 0 0 -1 0 792] rgba(0.133 0.122 0.122 1) Normal"},
    {"RgAfterCsSwitchesSpace", "/Sep cs 1 0 0 rg 0 0 1 1 re f", "Fill [1 0 0 -1 0 792] rgba(1 0 0 1) Normal"},
    {"NoneSeparationPaintsTransparent", "/NoInk cs 1 sc 0 0 1 1 re f", "Fill [1 0 0 -1 0 792] rgba(0 0 0 0) Normal"},
    // ExtGState.
    {"ExtGStateAlphaBlendWidth", "/A gs 0 0 m 1 1 l B",
     "Fill [1 0 0 -1 0 792] rgba(0 0 0 0.25) Multiply|"
     "Stroke [1 0 0 -1 0 792] rgba(0 0 0 0.5) w=3 cap=0 join=0 ml=10 dash=[]@0 Multiply"},
    {"ExtGStateDashCapJoin", "/D gs 0 0 m 1 1 l S",
     "Stroke [1 0 0 -1 0 792] rgba(0 0 0 1) w=1 cap=1 join=2 ml=4 dash=[2 1]@0.5 Normal"},
    {"ExtGStateMissingIgnored", "/Nope gs 0 0 1 1 re f", "Fill [1 0 0 -1 0 792] rgba(0 0 0 1) Normal"},
    {"SMaskNoneWithoutSupport", "/M gs 0 0 1 1 re f", "Fill [1 0 0 -1 0 792] rgba(0 0 0 1) Normal"},
    // Marked and optional content.
    {"HiddenLayerPaintsNothingButClips", "q /OC /Off BDC 0 0 5 5 re W n 0 0 1 1 re f EMC Q",
     "Save|Clip [1 0 0 -1 0 792]|Restore"},
    {"VisibleLayerPaints", "/OC /On BDC 0 0 1 1 re f EMC", "Fill [1 0 0 -1 0 792] rgba(0 0 0 1) Normal"},
    {"OtherTagNeverHides", "/Span /Off BDC 0 0 1 1 re f EMC", "Fill [1 0 0 -1 0 792] rgba(0 0 0 1) Normal"},
    {"StrayEmcIgnored", "EMC EMC /OC /Off BDC EMC 0 0 1 1 re f", "Fill [1 0 0 -1 0 792] rgba(0 0 0 1) Normal"},
    {"HiddenFormSkipped", "/H Do", ""},
    // Forms and groups.
    {"FormMatrixBBoxAndStrayRestores", "/F Do 0 0 1 1 re f",
     "Save|Clip [2 0 0 -2 5 787]|Fill [2 0 0 -2 5 787] rgba(0 0 1 1) Normal|Save|Restore|Restore|"
     "Fill [1 0 0 -1 0 792] rgba(0 0 0 1) Normal"},
    {"UnbalancedFormClosedWithIt", "/U Do", "Save|Save|Save|Restore|Restore|Restore"},
    {"KnockoutGroupWithOwnSave", "/G Do",
     "Save|Clip [1 0 0 -1 0 792]|BeginGroup a=1 Normal knockout|Save|Clip [1 0 0 -1 0 792]|"
     "Fill [1 0 0 -1 0 792] rgba(1 0 0 1) Normal|Restore|EndGroup|Restore"},
    {"GroupNotNeededAtFullAlpha", "/P Do", "Save|Clip [1 0 0 -1 0 792]|Fill [1 0 0 -1 0 792] rgba(0 0 0 1) Normal|Restore"},
    {"GroupForAlphaAndBlend", "/A gs /P Do",
     "Save|Clip [1 0 0 -1 0 792]|BeginGroup a=0.25 Multiply|Save|Fill [1 0 0 -1 0 792] rgba(0 0 0 1) Normal|"
     "Restore|EndGroup|Restore"},
    // Images.
    {"ImageInUnitSquare", "q 20 0 0 10 5 5 cm /I Do Q",
     "Save|Image 2x2 [20 0 0 -10 5 787] - a=1 interp Normal|Restore"},
    {"StencilPaintsFillColour", "0 1 0 rg /M Do", "Image 3x1 stencil [1 0 0 -1 0 792] rgba(0 1 0 1) a=1 Normal"},
    {"InlineImage", "BI /W 1 /H 1 /BPC 8 /CS /G ID \x7f EI", "Image 1x1 [1 0 0 -1 0 792] - a=1 Normal"},
    // Type 3 text.
    {"Type3UncolouredGlyphUsesTextColour", "0 0 1 rg BT /T3 10 Tf (a) Tj ET",
     "Save|Fill [1 0 0 -1 0 792] rgba(0 0 1 1) Normal|Restore"},
    {"Type3ColouredGlyph", "BT /T3 10 Tf 5 6 Td (b) Tj ET",
     "Save|Fill [1 0 0 -1 5 786] rgba(0 1 0 1) Normal|Restore"},
    {"Type3AdvanceAndInvisible", "BT /T3 10 Tf 3 Tr (a) Tj 0 Tr (b) Tj ET",
     "Save|Fill [1 0 0 -1 1000 792] rgba(0 1 0 1) Normal|Restore"},
    {"Type3NestsFiveDeep", "BT /T3 1000 Tf (n) Tj ET",
     "Save|Save|Save|Save|Save|Fill [0.01 0 0 -0.01 0 792] rgba(0 0 0 1) Normal|Restore|"
     "Fill [0.1 0 0 -0.1 0 792] rgba(0 0 0 1) Normal|Restore|Fill [1 0 0 -1 0 792] rgba(0 0 0 1) Normal|"
     "Restore|Fill [10 0 0 -10 0 792] rgba(0 0 0 1) Normal|Restore|Fill [100 0 0 -100 0 792] rgba(0 0 0 1) Normal|Restore"},
    {"TextBeforeTfSkipped", "BT (a) Tj ET", ""},
    {"UnknownOperatorsSkipped", "BX 1 2 foo EX /Tag MP 0 0 1 1 re f", "Fill [1 0 0 -1 0 792] rgba(0 0 0 1) Normal"},
};

// The generator replaces the running index with the row's name, so a single row can be selected,
// for example Render/RenderContent.DeviceCalls/StrayQIgnored.
INSTANTIATE_TEST_SUITE_P(Render, RenderContent, testing::ValuesIn(kContentCases),
                         [](const auto& I) { return std::string(I.param.Name); });

// Text with an embedded TrueType font at size 2048, so one glyph unit is one user unit.
const TContentCase kTextCases[] = {
    {"FillAndAdvance", "BT /D 2048 Tf 10 20 Td (AB) Tj ET",
     "Fill [1 0 0 -1 10 772] rgba(0 0 0 1) Normal|Fill [1 0 0 -1 1238.8 772] rgba(0 0 0 1) Normal"},
    {"HorizontalScaling", "BT /D 2048 Tf 50 Tz (AB) Tj ET",
     "Fill [0.5 0 0 -1 0 792] rgba(0 0 0 1) Normal|Fill [0.5 0 0 -1 614.4 792] rgba(0 0 0 1) Normal"},
    {"TJNumberMovesRight", "BT /D 2048 Tf [(A) -1000 (B)] TJ ET",
     "Fill [1 0 0 -1 0 792] rgba(0 0 0 1) Normal|Fill [1 0 0 -1 3276.8 792] rgba(0 0 0 1) Normal"},
    {"WordSpacingOnSpace", "BT /D 2048 Tf 100 Tw ( A) Tj ET", "Fill [1 0 0 -1 714.4 792] rgba(0 0 0 1) Normal"},
    {"TwoByteCode20WithoutWordSpacing", "BT /D0 2048 Tf 100 Tw <00200024> Tj ET",
     "Fill [1 0 0 -1 0 792] rgba(0 0 0 1) Normal|Fill [1 0 0 -1 1024 792] rgba(0 0 0 1) Normal"},
    {"InvisibleAdvances", "BT /D 2048 Tf 3 Tr (A) Tj 0 Tr (B) Tj ET", "Fill [1 0 0 -1 1228.8 792] rgba(0 0 0 1) Normal"},
    {"LeadingFromTD", "BT /D 2048 Tf 0 -14 TD T* (A) Tj ET", "Fill [1 0 0 -1 0 820] rgba(0 0 0 1) Normal"},
    {"RiseAndCharSpacing", "BT /D 2048 Tf 5 Ts 10 Tc (AB) Tj ET",
     "Fill [1 0 0 -1 0 787] rgba(0 0 0 1) Normal|Fill [1 0 0 -1 1238.8 787] rgba(0 0 0 1) Normal"},
    {"StrokeMode", "BT /D 2048 Tf 1 Tr 2 w (A) Tj ET",
     "Stroke [1 0 0 -1 0 792] rgba(0 0 0 1) w=2 cap=0 join=0 ml=10 dash=[]@0 Normal"},
    {"StrokePenFollowsCtm", "2 0 0 1 0 0 cm BT /D 2048 Tf 1 Tr (A) Tj ET",
     "Stroke [2 0 0 -1 0 792] rgba(0 0 0 1) w=1 cap=0 join=0 ml=10 dash=[]@0 Normal"},
    {"FillStrokeMode", "BT /D 2048 Tf 2 Tr (A) Tj ET",
     "Fill [1 0 0 -1 0 792] rgba(0 0 0 1) Normal|"
     "Stroke [1 0 0 -1 0 792] rgba(0 0 0 1) w=1 cap=0 join=0 ml=10 dash=[]@0 Normal"},
    {"ClipModeClipsAtET", "q BT /D 2048 Tf 7 Tr (A) Tj ET 0 0 1 1 re f Q",
     "Save|Clip [1 0 0 -1 0 792]|Fill [1 0 0 -1 0 792] rgba(0 0 0 1) Normal|Restore"},
    {"ClipModeWithoutGlyphNoClip", "q BT /D 2048 Tf 7 Tr ET Q", "Save|Restore"},
    {"FillClipMode", "q BT /D 2048 Tf 4 Tr (A) Tj ET Q",
     "Save|Fill [1 0 0 -1 0 792] rgba(0 0 0 1) Normal|Clip [1 0 0 -1 0 792]|Restore"},
    {"StrokeClipMode", "q BT /D 2048 Tf 5 Tr (A) Tj ET Q",
     "Save|Stroke [1 0 0 -1 0 792] rgba(0 0 0 1) w=1 cap=0 join=0 ml=10 dash=[]@0 Normal|Clip [1 0 0 -1 0 792]|Restore"},
    {"FillStrokeClipMode", "q BT /D 2048 Tf 6 Tr (A) Tj ET Q",
     "Save|Fill [1 0 0 -1 0 792] rgba(0 0 0 1) Normal|"
     "Stroke [1 0 0 -1 0 792] rgba(0 0 0 1) w=1 cap=0 join=0 ml=10 dash=[]@0 Normal|Clip [1 0 0 -1 0 792]|Restore"},
    {"HiddenTextNoClip", "q /OC /Off BDC BT /D 2048 Tf 7 Tr (A) Tj ET EMC Q", "Save|Restore"},
    {"BadRenderModeDrawsNothing", "BT /D 2048 Tf 9 Tr (A) Tj ET", ""},
    // The recording device's clip ends at 100000 pixels: a filled glyph past it is skipped, a
    // stroked one (whose pen may reach back in) is not.
    {"FilledGlyphOutsideClipSkipped", "BT /D 2048 Tf 200000 0 Td (A) Tj -200000 0 Td (A) Tj ET",
     "Fill [1 0 0 -1 0 792] rgba(0 0 0 1) Normal"},
    {"StrokedGlyphOutsideClipKept", "BT /D 2048 Tf 1 Tr 200000 0 Td (A) Tj ET",
     "Stroke [1 0 0 -1 0 792] rgba(0 0 0 1) w=1 cap=0 join=0 ml=10 dash=[]@0 Normal"},
};

// Separate from RenderContent because these rows need an installed font. Their offsets follow from
// the advance of A, 1228.8 units at size 2048: started at x = 10, B lands at 1238.8; at 50 percent
// horizontal scaling it lands at 614.4. A TJ number of -1000 adds 1000 / 1000 * 2048 = 2048, which
// gives 3276.8. TD with -14 moves down and also sets the leading, so T* moves down again and the
// offset becomes 792 + 28 = 820.
class RenderText : public testing::TestWithParam<TContentCase> {};

TEST_P(RenderText, DeviceCalls)
{
  if (!QFile::exists(kRenderDejaVu)) FV_TEST_MISSING("DejaVu Sans is not installed");
  const TRecorded r = Record(GetParam().Content);
  EXPECT_EQ(r.Lines.join(u'|').toStdString(), std::string(GetParam().Expected));
  // A row with the right calls still fails if the renderer reported anything. This also holds for
  // rows that draw nothing, such as the one with render mode 9.
  EXPECT_TRUE(r.Warnings.isEmpty()) << r.Warnings.join(u'\n').toStdString();
}

// The prefix may repeat the one used above, because the fixture name keeps the two sets of tests
// apart.
INSTANTIATE_TEST_SUITE_P(Render, RenderText, testing::ValuesIn(kTextCases),
                         [](const auto& I) { return std::string(I.param.Name); });

// Checks that the work budget, and not only the nesting limit, ends a page whose forms multiply at
// each level.
TEST(RenderContentLimits, SelfNestedFormStopsWithinBudget)
{
  const TRecorded r = Record("/S Do 0 0 1 1 re f", 200000);
  // 2^25 nested runs would never finish; the page ends with the budget warning instead.
  EXPECT_TRUE(r.Warnings.contains(QStringLiteral("Seite zu aufwendig: Darstellung abgebrochen.")))
      << r.Warnings.join(u'\n').toStdString();
  // The abort happens while forms are open, so equal counts show that their frames were closed on
  // the way out. The renderer's own pair is already removed by Record and does not count.
  EXPECT_EQ(r.Lines.count(QStringLiteral("Save")), r.Lines.count(QStringLiteral("Restore")));
}

// Pins the nesting limit with a plain chain, one call per form, so that the work stays small and
// only the depth matters.
TEST(RenderContentLimits, FormsNestTwentyFiveDeep)
{
  TTestPdf pdf;
  int32_t inner = pdf.AddStream("/Type /XObject /Subtype /Form /BBox [0 0 1 1]", "0 0 1 1 re f");
  // Builds from the inside out, because each wrapper needs the object number of the form it calls.
  // Every level names its child /X in its own Resources. 25 wrappers around the innermost form
  // make 26 forms, each with one fill of its own.
  for (int i = 0; i < 25; ++i)
    inner = pdf.AddStream("/Type /XObject /Subtype /Form /BBox [0 0 1 1] /Resources << /XObject << /X " +
                              QByteArray::number(inner) + " 0 R >> >>",
                          "0 0 1 1 re f /X Do");
  // inner now holds the outermost wrapper, the last one added, so the page enters the chain at its
  // top.
  pdf.AddPage("/X Do", "<< /XObject << /X " + QByteArray::number(inner) + " 0 R >> >>");
  auto doc = pdf.Load();
  TpdfRenderer renderer(doc.get());
  TRecordingDevice dev;
  renderer.Render(doc->GetPage(0), &dev, TpdfRenderOptions::Default());
  // Twenty-six nested forms: the outer twenty-five are drawn.
  EXPECT_EQ(dev.Lines.filter(QStringLiteral("Fill")).size(), 25);
}

// An exception thrown inside a drawing call must not leave Render. It ends the content, is
// reported as a warning, and every open frame as well as the page is closed.
TEST(RenderContentLimits, DeviceErrorBecomesWarningAndFramesClose)
{
  // Overrides the protected hook that does the filling, so the public call with its balance checks
  // still runs before the error arises.
  class TFailing : public TRecordingDevice {
  protected:
    void DoFillPath(const TpdfPath&, const TpdfMatrix&, bool, const TpdfRGBA&, const QString&) override
    {
      throw Exception(QStringLiteral("Zeichenfehler"));
    }
  } dev;
  // The content makes the error strike deep inside: by the time /G fills, the renderer's Save, the
  // one from q, the form's Save, the knockout group and the Save within the group are all open.
  auto doc = TpdfDocument::LoadFromBytes(RenderFixturePdf("q 1 0 0 1 5 5 cm /G Do"));
  TpdfRenderer renderer(doc.get());
  renderer.Render(doc->GetPage(0), &dev, TpdfRenderOptions::Default());
  // Compares the whole list, so exactly one warning is allowed: the fixed prefix followed by the
  // exception's own text.
  EXPECT_EQ(renderer.Warnings(), QStringList{QStringLiteral("Seiteninhalt fehlerhaft: Zeichenfehler")});
  EXPECT_FALSE(dev.InPage());
  // Zero means that all of the open frames were unwound, including the renderer's outermost Save.
  EXPECT_EQ(dev.FrameDepth(), 0);
}

}  // namespace
