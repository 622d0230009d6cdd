// Page geometry, annotation selection, optional content and the image cache of the renderer.

#include "pdf/render/tests/RenderFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <tuple>

namespace {

// Builds a one-page document with empty content and empty resources, placing AExtra among the page
// dictionary's entries. With nothing to draw, the geometry tests depend only on the boxes and the
// rotation they pass in.
std::unique_ptr<TpdfDocument> PageDoc(const QByteArray& AExtra)
{
  TTestPdf pdf;
  pdf.AddPage("", "<< >>", AExtra);
  return pdf.Load();
}

// --- Page size and matrix ---------------------------------------------------------------------

class RenderPageGeometry : public testing::TestWithParam<std::tuple<int, int, double>> {};

// Checks PageSize and PageMatrix against each other for one page rotation, extra rotation and
// scale. The crop box starts at (10, 20) rather than the origin, so a matrix that forgot to
// subtract its corner would fail here.
TEST_P(RenderPageGeometry, SizeAndCorners)
{
  const auto [pageRotate, extra, scale] = GetParam();
  auto doc = PageDoc("/Rotate " + QByteArray::number(pageRotate) + " /CropBox [10 20 600 780]");
  TpdfPage* page = doc->GetPage(0);
  TpdfRenderOptions o = TpdfRenderOptions::Default();
  o.Rotation = extra;
  o.Scale = scale;
  int w = 0, h = 0;
  TpdfRenderer::PageSize(page, o, w, h);
  // C++ keeps the sign of the dividend in %, hence the second + 360: page 0 with extra -90 gives
  // -90, then 270. Page 270 with extra 450 gives 720, then 0.
  const int r = (((pageRotate + extra) % 360) + 360) % 360;
  const bool turned = r % 180 == 90;
  // The crop box is 590 by 760 units, swapped on a quarter turn. Sizes round up, but an excess of
  // up to 0.01 pixel is dropped, so floating-point noise on a whole size adds no extra pixel: at
  // scale 0.5, 295 - 0.01 rounds back up to 295.
  EXPECT_EQ(w, int(std::ceil((turned ? 760 : 590) * scale - 0.01)));
  EXPECT_EQ(h, int(std::ceil((turned ? 590 : 760) * scale - 0.01)));

  // The crop box's top-left corner lands on the corner the rotation turns it to.
  const TpdfMatrix m = TpdfRenderer::PageMatrix(page, o);
  // PDF's y axis points up, so the top-left corner is (10, 780), while the bitmap counts y
  // downwards from its top. After a 90 degree turn that corner sits at the top right, x = 760 *
  // scale and y = 0.
  const TpdfPoint p = m.Apply(10, 780);
  const TpdfPoint expected = r == 0 ? TpdfPoint{0, 0} : r == 90 ? TpdfPoint{760 * scale, 0}
                           : r == 180 ? TpdfPoint{590 * scale, 760 * scale} : TpdfPoint{0, 590 * scale};
  EXPECT_NEAR(p.X, expected.X, 1e-9);
  EXPECT_NEAR(p.Y, expected.Y, 1e-9);
  // The whole crop box fills the page bitmap.
  const TpdfRect box = m.ApplyRect(TpdfRect{10, 20, 600, 780});
  EXPECT_NEAR(box.Left, 0, 1e-9);
  EXPECT_NEAR(box.Bottom, 0, 1e-9);
  EXPECT_NEAR(box.Right, (turned ? 760 : 590) * scale, 1e-9);
  EXPECT_NEAR(box.Top, (turned ? 590 : 760) * scale, 1e-9);
}

// GoogleTest accepts only letters, digits and underscores in these names, so a minus sign is
// spelled out and the scale is multiplied by ten: 90, -90 and 0.5 become
// Page90_PlusMinus90_Scale5. Names must also stay unique, so a new scale needs a different value
// after the cut to int.
std::string GeometryName(const testing::TestParamInfo<std::tuple<int, int, double>>& I)
{
  const int rot = std::get<0>(I.param), extra = std::get<1>(I.param);
  const double scale = std::get<2>(I.param);
  return "Page" + std::to_string(rot) + "_Plus" + (extra < 0 ? "Minus" + std::to_string(-extra) : std::to_string(extra)) +
         "_Scale" + std::to_string(int(scale * 10));
}

// Gives 4 * 5 * 3 = 60 cases. The extras -90 and 450 lie outside 0 to 359 and must act like 270
// and 90.
INSTANTIATE_TEST_SUITE_P(Render, RenderPageGeometry,
                         testing::Combine(testing::Values(0, 90, 180, 270), testing::Values(0, 90, 180, -90, 450),
                                          testing::Values(0.5, 1.0, 2.0)),
                         GeometryName);

// Fixed numbers instead of a formula: the fixture's default page is 612 by 792 units, so a quarter
// turn at scale 2 gives 2 * 792 = 1584 wide and 2 * 612 = 1224 high.
TEST(RenderPageGeometry, Rotate90AtScale2)
{
  auto doc = PageDoc("/Rotate 90");
  TpdfRenderOptions o = TpdfRenderOptions::Default();
  o.Scale = 2;
  int w = 0, h = 0;
  TpdfRenderer::PageSize(doc->GetPage(0), o, w, h);
  EXPECT_EQ(w, 1584);
  EXPECT_EQ(h, 1224);
  EXPECT_EQ(TpdfRenderer::PageMatrix(doc->GetPage(0), o).Apply(0, 792), (TpdfPoint{1584, 0}));
}

// With the 0.01 allowance used above, a width of 0.004 would round up to 0, so the size needs a
// lower bound of one pixel. The height of 10 is unaffected.
TEST(RenderPageGeometry, TinyCropBoxIsOnePixel)
{
  auto doc = PageDoc("/CropBox [0 0 0.004 10]");
  int w = 0, h = 0;
  TpdfRenderer::PageSize(doc->GetPage(0), TpdfRenderOptions::Default(), w, h);
  EXPECT_EQ(w, 1);
  EXPECT_EQ(h, 10);
}

TEST(RenderPageGeometry, InvalidScaleRaises)
{
  auto doc = PageDoc("");
  // NaN and infinity need their own handling: every ordering comparison with NaN is false, and
  // infinity passes a plain test for greater than zero.
  for (double s : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
    TpdfRenderOptions o = TpdfRenderOptions::Default();
    o.Scale = s;
    int w = 0, h = 0;
    EXPECT_THROW(TpdfRenderer::PageSize(doc->GetPage(0), o, w, h), EpdfError) << s;
    EXPECT_THROW(TpdfRenderer::PageMatrix(doc->GetPage(0), o), EpdfError) << s;
  }
}

// Unlimited, the width would be 14400 * 1e9 pixels, far beyond an int. The size and the matrix
// must use the same lowered scale, otherwise the drawing would not fit its bitmap.
TEST(RenderPageGeometry, HugeScaleIsCappedConsistently)
{
  auto doc = PageDoc("/MediaBox [0 0 14400 200]");
  TpdfRenderOptions o = TpdfRenderOptions::Default();
  o.Scale = 1e9;
  int w = 0, h = 0;
  TpdfRenderer::PageSize(doc->GetPage(0), o, w, h);
  EXPECT_LE(w, PdfMaxPagePixels);
  // Widened before multiplying, since w * h could overflow an int and slip under the limit.
  EXPECT_LE(int64_t(w) * h, PdfMaxPageArea);
  const TpdfRect box = TpdfRenderer::PageMatrix(doc->GetPage(0), o).ApplyRect(doc->GetPage(0)->CropBox());
  // One pixel of tolerance, because the bitmap size is rounded up to whole pixels and the matrix
  // is not.
  EXPECT_NEAR(box.Right, w, 1.0);
  EXPECT_NEAR(box.Top, h, 1.0);
}

// A page too long for the requested resolution is drawn at a lower one, and the renderer says so.
TEST(RenderPageGeometry, LoweredResolutionIsNoted)
{
  auto doc = PageDoc("/MediaBox [0 0 10 14400]");
  TpdfRenderOptions o = TpdfRenderOptions::Default();
  // Scale 1 is 72 dpi. At 300 dpi the page would be 14400 * 300 / 72 = 60000 pixels long, which is
  // over the limit.
  o.Scale = 300.0 / 72;
  {
    TpdfRenderer renderer(doc.get());
    TRecordingDevice dev;
    renderer.Render(doc->GetPage(0), &dev, o);
    // Compares the whole list, so the note must appear exactly once and with this exact wording.
    // The reported dpi is the lowered scale times 72.
    EXPECT_EQ(renderer.Warnings(), QStringList{QStringLiteral("Hinweis: Seite zu groß für 300 dpi, dargestellt mit 163 dpi.")});
    EXPECT_NEAR(TpdfRenderer::RenderScale(doc->GetPage(0), o), double(PdfMaxPagePixels) / 14400, 1e-9);
  }
  // At 150 dpi the length is 30000 pixels, which fits. A new renderer is used below, so the empty
  // list does not depend on warnings being reset between pages.
  o.Scale = 150.0 / 72;
  TpdfRenderer renderer(doc.get());
  TRecordingDevice dev;
  renderer.Render(doc->GetPage(0), &dev, o);
  EXPECT_TRUE(renderer.Warnings().isEmpty()) << renderer.Warnings().join(u'\n').toStdString();
}

// --- Annotations ------------------------------------------------------------------------------

struct TAnnotCase {
  const char* Name;
  const char* Annot;  // the annotation dictionary's entries; "@" stands for the appearance stream
  // View and Print hold whether the annotation is expected to be drawn with ForPrint off and on.
  bool View;
  bool Print;
};

class RenderAnnotations : public testing::TestWithParam<TAnnotCase> {};

// Renders a page holding one annotation and counts the recorded lines that contain "Fill". The
// page content is empty and the appearance fills once, so the result is 1 when the annotation is
// drawn and 0 when it is not. The appearance is added first because its object number replaces the
// "@".
int AnnotationFills(const QByteArray& AAnnot, bool AForPrint)
{
  TTestPdf pdf;
  const int32_t ap = pdf.AddStream("/Type /XObject /Subtype /Form /BBox [0 0 10 10]", "0 0 1 rg 0 0 10 10 re f");
  QByteArray annot = AAnnot;
  annot.replace("@", QByteArray::number(ap) + " 0 R");
  // The caller's entries follow the default /Rect, so the EmptyRect case relies on the later of
  // two equal keys winning.
  const int32_t a = pdf.Add("<< /Type /Annot /Rect [100 100 120 140] " + annot + " >>");
  pdf.AddPage("", "<< >>", "/Annots [" + QByteArray::number(a) + " 0 R]");
  auto doc = pdf.Load();
  TpdfRenderer renderer(doc.get());
  TRecordingDevice dev;
  TpdfRenderOptions o = TpdfRenderOptions::Default();
  o.ForPrint = AForPrint;
  renderer.Render(doc->GetPage(0), &dev, o);
  return int(dev.Lines.filter(QStringLiteral("Fill")).size());
}

TEST_P(RenderAnnotations, FlagsChooseForViewAndPrint)
{
  EXPECT_EQ(AnnotationFills(GetParam().Annot, false), GetParam().View ? 1 : 0);
  EXPECT_EQ(AnnotationFills(GetParam().Annot, true), GetParam().Print ? 1 : 0);
}

// /F is a bit set: 2 hides, 4 prints, 32 suppresses viewing. On screen neither 2 nor 32 may be
// set; in print 4 must be set and 2 must not, so 36 (32 + 4) shows in print only. The later rows
// keep /F 4, so that something other than the flags decides them.
const TAnnotCase kAnnotCases[] = {
    {"NoFlags", "/Subtype /Square /AP << /N @ >>", true, false},
    {"Hidden", "/Subtype /Square /F 2 /AP << /N @ >>", false, false},
    {"Print", "/Subtype /Square /F 4 /AP << /N @ >>", true, true},
    {"PrintHidden", "/Subtype /Square /F 6 /AP << /N @ >>", false, false},
    {"NoView", "/Subtype /Square /F 32 /AP << /N @ >>", false, false},
    {"NoViewPrint", "/Subtype /Square /F 36 /AP << /N @ >>", false, true},
    {"Popup", "/Subtype /Popup /F 4 /AP << /N @ >>", false, false},
    {"NoAppearance", "/Subtype /Square /F 4", false, false},
    {"StateChosenByAS", "/Subtype /Widget /F 4 /AS /Yes /AP << /N << /Yes @ >> >>", true, true},
    {"MissingStateNotDrawn", "/Subtype /Widget /F 4 /AS /No /AP << /N << /Yes @ >> >>", false, false},
    {"NoASLooksUpOff", "/Subtype /Widget /F 4 /AP << /N << /Off @ >> >>", true, true},
    {"EmptyRect", "/Subtype /Square /F 4 /Rect [5 5 5 9] /AP << /N @ >>", false, false},
};

INSTANTIATE_TEST_SUITE_P(Render, RenderAnnotations, testing::ValuesIn(kAnnotCases),
                         [](const auto& I) { return std::string(I.param.Name); });

// The expected matrix flips y: the rectangle's lower edge at 100 lies at 792 - 100 = 692 from the
// top, and the box's upper edge at -4 * 10 + 692 = 652, which is 792 - 140. The lines are compared
// whole, including the trailing space.
TEST(RenderAnnotations, PlacedInRectWithOpacity)
{
  TTestPdf pdf;
  const int32_t ap = pdf.AddStream("/BBox [0 0 10 10] /Matrix [1 0 0 1 0 0]", "0 0 10 10 re f");
  const int32_t a = pdf.Add("<< /Type /Annot /Subtype /Square /Rect [100 100 120 140] /CA 0.5 /AP << /N " +
                            QByteArray::number(ap) + " 0 R >> >>");
  pdf.AddPage("", "<< >>", "/Annots [" + QByteArray::number(a) + " 0 R]");
  auto doc = pdf.Load();
  TpdfRenderer renderer(doc.get());
  TRecordingDevice dev;
  renderer.Render(doc->GetPage(0), &dev, TpdfRenderOptions::Default());
  // Scaled 2 × 4 into the rectangle; CA is the group's and the state's opacity.
  EXPECT_TRUE(dev.Lines.contains(QStringLiteral("Fill [2 0 0 -4 100 692] rgba(0 0 0 0.5) ")))
      << dev.Text().toStdString();
  EXPECT_TRUE(dev.Lines.contains(QStringLiteral("Clip [2 0 0 -4 100 692]"))) << dev.Text().toStdString();
}

// A check box whose appearance has no /BBox: poppler and MuPDF draw nothing, where a unit box
// fitted to the rectangle would draw it twenty times too large.
TEST(RenderAnnotations, AppearanceWithoutBoxIsNotDrawn)
{
  TTestPdf pdf;
  const int32_t ap = pdf.AddStream("/Type /XObject /Subtype /Form", "0 0 1 rg 2 2 16 16 re f");
  // /F 4 and an /AS that names an existing state leave the absent /BBox as the only reason for
  // drawing nothing.
  const int32_t a = pdf.Add("<< /Type /Annot /Subtype /Widget /FT /Btn /F 4 /Rect [100 100 120 120] /AS /On "
                            "/AP << /N << /On " + QByteArray::number(ap) + " 0 R >> >> >>");
  pdf.AddPage("", "<< >>", "/Annots [" + QByteArray::number(a) + " 0 R]");
  auto doc = pdf.Load();
  TpdfRenderer renderer(doc.get());
  TRecordingDevice dev;
  renderer.Render(doc->GetPage(0), &dev, TpdfRenderOptions::Default());
  EXPECT_TRUE(dev.Lines.filter(QStringLiteral("Fill")).isEmpty()) << dev.Text().toStdString();
}

// --- Optional content ---------------------------------------------------------------------------

struct TOcCase {
  const char* Name;
  const char* OC;  // an OCMD or group; #A is hidden, #B and #C are visible
  bool Hidden;
};

class RenderOptionalContent : public testing::TestWithParam<TOcCase> {};

// Group A is switched off through /OFF and B and C stay on by default. The entry under test is
// added as its own object and passed by reference.
TEST_P(RenderOptionalContent, Policy)
{
  TTestPdf pdf;
  const int32_t a = pdf.Add("<< /Type /OCG /Name (A) >>");
  const int32_t b = pdf.Add("<< /Type /OCG /Name (B) >>");
  const int32_t c = pdf.Add("<< /Type /OCG /Name (C) >>");
  pdf.CatalogExtra = "/OCProperties << /OCGs [3 0 R 4 0 R 5 0 R] /D << /OFF [3 0 R] >> >>";
  // The catalog text above spells out object numbers 3 to 5, so the groups must be added first and
  // in this order. If the fixture numbered them differently, the test stops here instead of
  // checking the wrong groups.
  ASSERT_EQ(a, 3);
  ASSERT_EQ(b, 4);
  ASSERT_EQ(c, 5);
  QByteArray oc = GetParam().OC;
  oc.replace("#A", "3 0 R").replace("#B", "4 0 R").replace("#C", "5 0 R");
  const int32_t target = pdf.Add(oc);
  pdf.AddPage("", "<< >>");
  auto doc = pdf.Load();
  TpdfRenderer renderer(doc.get());
  TpdfRef ref(target, 0);
  EXPECT_EQ(renderer.IsOCHidden(&ref), GetParam().Hidden);
}

// The policy says when content is visible, while the last column says when it is hidden. For [#A
// #B], with A off and B on, AnyOn and AnyOff show the content, AllOn and AllOff hide it. The first
// row is a group not listed in the catalog, which counts as visible, as do an empty list and a
// value that is no dictionary.
const TOcCase kOcCases[] = {
    {"HiddenGroup", "<< /Type /OCG /Name (x) >>", false},
    {"AnyOnDefaultOneOn", "<< /Type /OCMD /OCGs [#A #B] >>", false},
    {"AnyOnAllOff", "<< /Type /OCMD /OCGs [#A] >>", true},
    {"AllOnOneOff", "<< /Type /OCMD /OCGs [#A #B] /P /AllOn >>", true},
    {"AllOnAllOn", "<< /Type /OCMD /OCGs [#B #C] /P /AllOn >>", false},
    {"AnyOffOneOff", "<< /Type /OCMD /OCGs [#A #B] /P /AnyOff >>", false},
    {"AnyOffAllOn", "<< /Type /OCMD /OCGs [#B #C] /P /AnyOff >>", true},
    {"AllOffOneOn", "<< /Type /OCMD /OCGs [#A #B] /P /AllOff >>", true},
    {"AllOffAllOff", "<< /Type /OCMD /OCGs [#A] /P /AllOff >>", false},
    {"SingleHiddenGroup", "<< /Type /OCMD /OCGs #A >>", true},
    {"SingleVisibleGroup", "<< /Type /OCMD /OCGs #B >>", false},
    {"EmptyGroupList", "<< /Type /OCMD /OCGs [] /P /AllOn >>", false},
    {"UnknownPolicyIsAnyOn", "<< /Type /OCMD /OCGs [#A] /P /Mostly >>", true},
    {"NotADictionary", "42", false},
};

INSTANTIATE_TEST_SUITE_P(Render, RenderOptionalContent, testing::ValuesIn(kOcCases),
                         [](const auto& I) { return std::string(I.param.Name); });

// With /BaseState /OFF a group is hidden unless /ON lists it, so only object 4 starts visible. The
// numbers again depend on the groups being added first.
TEST(RenderOptionalContent, BaseStateOffAndLayerSwitches)
{
  TTestPdf pdf;
  pdf.Add("<< /Type /OCG /Name (A) >>");
  pdf.Add("<< /Type /OCG /Name (B) >>");
  pdf.Add("<< /Type /OCG /Name (C) >>");
  pdf.CatalogExtra = "/OCProperties << /OCGs [3 0 R 4 0 R 5 0 R] /D << /BaseState /OFF /ON [4 0 R] >> >>";
  pdf.AddPage("", "<< >>");
  auto doc = pdf.Load();
  TpdfRenderer renderer(doc.get());
  TpdfRef a(3, 0), b(4, 0), c(5, 0);
  EXPECT_FALSE(renderer.LayerVisible(&a));
  EXPECT_TRUE(renderer.LayerVisible(&b));
  EXPECT_FALSE(renderer.LayerVisible(&c));
  renderer.SetLayerVisible(&a, true);
  renderer.SetLayerVisible(&b, false);
  // Repeated on purpose to show that the call sets a state and neither toggles nor counts: b stays
  // hidden, and a single call with true shows it again.
  renderer.SetLayerVisible(&b, false);
  EXPECT_TRUE(renderer.LayerVisible(&a));
  EXPECT_FALSE(renderer.LayerVisible(&b));
  renderer.SetLayerVisible(&b, true);
  EXPECT_TRUE(renderer.LayerVisible(&b));
}

// --- Image cache ------------------------------------------------------------------------------

TEST(RenderImageCache, SameIdentityUntilTheDocumentChanges)
{
  auto doc = TpdfDocument::LoadFromBytes(RenderFixturePdf(""));
  TpdfRenderer renderer(doc.get());
  int decodes = 0;
  // Counts the calls that reach the decoder, so a cache hit shows as an unchanged count.
  renderer.SetImageDecoder([&](TpdfDocument* D, TpdfStream* S, TpdfDict* R) {
    ++decodes;
    return FakeImageDecoder(D, S, R);
  });
  TpdfDict* xobjects = PdfDictDict(*doc, doc->GetPage(0)->Resources(), u"XObject");
  TpdfStream* image = PdfResolveStream(*doc, xobjects->Get(u"I"));
  ASSERT_NE(image, nullptr);
  const TpdfBitmap first = renderer.DecodeImage(image, nullptr, true);
  const TpdfBitmap second = renderer.DecodeImage(image, nullptr, true);
  EXPECT_GT(first.Id, 0);
  EXPECT_EQ(second.Id, first.Id);
  EXPECT_EQ(decodes, 1);

  // With the last argument false the cached copy is passed over even though it exists. The result
  // carries Id 0, the mark of a bitmap that is not in the cache.
  const TpdfBitmap uncached = renderer.DecodeImage(image, nullptr, false);
  EXPECT_EQ(uncached.Id, 0);
  EXPECT_EQ(decodes, 2);

  // An edit of the document: the next request decodes afresh under a new identity.
  doc->AddObject(std::make_unique<TpdfNull>());
  // The added object has nothing to do with the image: any change to the document makes cached
  // bitmaps stale, and a new Id keeps the old one from being taken for the current image.
  const TpdfBitmap afterEdit = renderer.DecodeImage(image, nullptr, true);
  EXPECT_EQ(decodes, 3);
  EXPECT_NE(afterEdit.Id, first.Id);

  // A budget below one image: decoded each time, never cached.
  renderer.ClearImageCache();
  renderer.SetImageCacheLimit(8);
  const TpdfBitmap big = renderer.DecodeImage(image, nullptr, true);
  EXPECT_EQ(big.Id, 0);
  EXPECT_EQ(renderer.ImageCacheCount(), 0);
}

}  // namespace
