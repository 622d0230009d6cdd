// Local image files beside a document: relative paths resolve against the document's base, and
// after their load the live viewport and `fvhtml render` give them the size the file declares
// (ImageMagick makes and measures the files).
#include "html/scene/FvHtml.Scene.ImageCache.h"
#include "html/scene/FvHtml.Scene.MeasureCache.h"
#include "html/viewer/control/FvHtml.Viewer.Clock.h"
#include "html/viewer/control/FvHtml.Viewer.Control.h"
#include "html/viewer/control/FvHtml.Viewer.Viewport.h"
#include "html/viewer/images/FvHtml.Viewer.ImageQueue.h"
#include "html/viewer/control/tests/FvHtml.Viewer.Oracle.h"
#include "platform/testing/FvTestUtil.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

// Makes a solid image with ImageMagick and answers the size `identify` reads from it.
QSize MakeImage(const QString& APath, const char* AGeometry, const char* AColor)
{
  const TFvToolResult Made = FvTestRunTool(QStringLiteral("convert"),
                                           {QStringLiteral("-size"), QString::fromLatin1(AGeometry),
                                            QStringLiteral("xc:") + QString::fromLatin1(AColor), APath});
  if (Made.ExitCode != 0) return QSize();
  const TFvToolResult Id = FvTestRunTool(QStringLiteral("identify"), {QStringLiteral("-format"), QStringLiteral("%w %h"), APath});
  const QList<QByteArray> Parts = Id.Stdout.trimmed().split(' ');
  if (Id.ExitCode != 0 || Parts.size() != 2) return QSize();
  return QSize(Parts[0].toInt(), Parts[1].toInt());
}

QRectF FirstImageRect(const THtmlViewerViewport& AViewport)
{
  for (const THtmlPaintItem& Item : AViewport.Scene().Items)
    if (Item.Kind == mpiImage) return Item.Rect;
  return QRectF();
}

void DeliverPosted()
{
  for (int I = 0; I < 4; ++I) {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
  }
}

// Which keys resolve against which base.
struct TResolveCase {
  const char* Name;
  const char* Base;
  const char* Key;
  const char* Expected;
};
const TResolveCase kResolveCases[] = {
    {"RelativeBesideTheFile", "file:///srv/doc/page.html", "img/blue.png", "file:///srv/doc/img/blue.png"},
    {"DotDot", "file:///srv/doc/page.html", "../blue.png", "file:///srv/blue.png"},
    {"SpaceEncoded", "file:///srv/doc/page.html", "a b.png", "file:///srv/doc/a%20b.png"},
    {"PlainPathBase", "/srv/doc/page.html", "blue.png", "file:///srv/doc/blue.png"},
    {"AbsolutePathStays", "file:///srv/doc/page.html", "/etc/blue.png", "/etc/blue.png"},
    {"DataUrlStays", "file:///srv/doc/page.html", "data:image/png;base64,AAAA", "data:image/png;base64,AAAA"},
    {"RemoteUrlStays", "file:///srv/doc/page.html", "https://example.org/a.png", "https://example.org/a.png"},
    {"RemoteBaseLeavesRelative", "https://example.org/page.html", "blue.png", "blue.png"},
    {"NoBase", "", "blue.png", "blue.png"},
};
class ResolveImageKeyTest : public testing::TestWithParam<TResolveCase> {};
TEST_P(ResolveImageKeyTest, AgainstTheDocumentBase)
{
  THtmlViewerManualClock Clock;
  THtmlViewerViewport V(nullptr, &Clock);
  V.SetDocumentBaseUrl(QString::fromLatin1(GetParam().Base));
  const QString Key = QString::fromLatin1(GetParam().Key);
  V.LoadHtml(QStringLiteral("<img src=\"%1\">").arg(Key));
  const QString Resolved = V.ResolveImageKey(Key);
  EXPECT_EQ(Resolved.toStdString(), GetParam().Expected);
  // A loaded resolved key leads back to the document's own key.
  EXPECT_EQ(V.DocumentImageKeyFor(Resolved).toStdString(), Resolved == Key ? "" : GetParam().Key);
}
INSTANTIATE_TEST_SUITE_P(Viewer, ResolveImageKeyTest, testing::ValuesIn(kResolveCases),
                         [](const auto& I) { return std::string(I.param.Name); });

struct TLocalImageCase {
  const char* Name;
  const char* Src;  // %1: the folder's absolute path
  const char* Geometry;
};

const TLocalImageCase kLocalImageCases[] = {
    {"BareRelative", "blue.png", "90x40"},
    {"DotRelative", "./blue.png", "90x40"},
    {"AbsolutePath", "%1/blue.png", "70x52"},
    {"FileUrl", "file://%1/blue.png", "33x61"},
};

class LocalImageTest : public testing::TestWithParam<TLocalImageCase> {
protected:
  void SetUp() override
  {
    FV_REQUIRE_TOOL("convert");
    FV_REQUIRE_TOOL("identify");
    ClearSceneCaches();
    ResetImageCacheForTests();
    Dir = FvTestTempDir() + QStringLiteral("/") + QString::fromLatin1(GetParam().Name);
    ASSERT_TRUE(QDir().mkpath(Dir));
    Natural = MakeImage(Dir + QStringLiteral("/blue.png"), GetParam().Geometry, "blue");
    ASSERT_TRUE(Natural.isValid());
    OldCurrent = QDir::currentPath();
    // Bare paths are read from the document's folder, as `fvhtml render` sets it.
    QDir::setCurrent(Dir);
  }
  void TearDown() override
  {
    if (!OldCurrent.isEmpty()) QDir::setCurrent(OldCurrent);
    ResetImageCacheForTests();
    ClearSceneCaches();
  }
  QString Html() const
  {
    const QString Src = QString::fromLatin1(GetParam().Src).arg(Dir);
    return QStringLiteral("<body style=\"margin:0\"><img src=\"%1\"><p>Text danach</p></body>").arg(Src);
  }
  QString Dir, OldCurrent;
  QSize Natural;
};

// The live road: a paint asks for the image, a worker loads it, the refresh marks the viewport
// for relayout and the 48 ms image timer lays it out again.
TEST_P(LocalImageTest, LiveViewportTakesTheNaturalSizeAfterTheLoad)
{
  THtmlViewerManualClock Clock;
  THtmlViewerViewport V(nullptr, &Clock);
  V.resize(424, 300);
  V.show();
  V.LoadHtml(Html());
  ASSERT_FALSE(FirstImageRect(V).isEmpty());
  const float TextTopBefore = [&] {
    for (const THtmlPaintItem& Item : V.Scene().Items)
      if (Item.Kind == mpiText) return float(Item.Rect.top());
    return -1.0f;
  }();
  // A paint of the visible area asks for what it draws.
  QImage Target(424, 300, QImage::Format_ARGB32_Premultiplied);
  {
    QPainter Painter(&Target);
    V.PaintSceneToCanvas(&Painter, QRectF(0, 0, 424, 300));
  }
  WaitForImageLoadsIdle();
  DeliverPosted();
  QImage Bitmap;
  ASSERT_TRUE(V.TryGetCachedBitmap(QString::fromLatin1(GetParam().Src).arg(Dir), Bitmap));
  EXPECT_EQ(Bitmap.size(), Natural);
  Clock.Advance(kHtmlViewerImageRefreshMs);
  EXPECT_TRUE(V.SettleImageSceneWarm());
  DeliverPosted();
  EXPECT_EQ(FirstImageRect(V).size(), QSizeF(Natural));
  EXPECT_FALSE(V.PendingImageLayoutRefresh());
  // The text below moved with the image's height.
  for (const THtmlPaintItem& Item : V.Scene().Items)
    if (Item.Kind == mpiText) {
      EXPECT_GE(Item.Rect.top(), Natural.height());
      EXPECT_NE(float(Item.Rect.top()), TextTopBefore);
      break;
    }
}

// The developer command: the rendered page shows the image at its natural size (its blue
// pixels counted by ImageMagick).
TEST_P(LocalImageTest, RenderCommandPaintsTheNaturalSize)
{
  const QString Page = Dir + QStringLiteral("/page.html");
  ASSERT_TRUE(FvTestWriteFile(Page, Html().toUtf8()));
  const QString Out = Dir + QStringLiteral("/page.png");
  const TFvToolResult Run =
      FvTestRunTool(FvViewerOracleTool(), {QStringLiteral("render"), QStringLiteral("--width"), QStringLiteral("300"), Page, Out});
  ASSERT_EQ(Run.ExitCode, 0) << Run.Stderr.toStdString();
  const TFvToolResult Blue = FvTestRunTool(
      QStringLiteral("convert"),
      {Out, QStringLiteral("-fill"), QStringLiteral("white"), QStringLiteral("+opaque"), QStringLiteral("blue"),
       QStringLiteral("-bordercolor"), QStringLiteral("white"), QStringLiteral("-border"), QStringLiteral("1"), QStringLiteral("-trim"), QStringLiteral("-format"), QStringLiteral("%w %h"), QStringLiteral("info:")});
  ASSERT_EQ(Blue.ExitCode, 0) << Blue.Stderr.toStdString();
  EXPECT_EQ(Blue.Stdout.trimmed().toStdString(), QStringLiteral("%1 %2").arg(Natural.width()).arg(Natural.height()).toStdString());
}

// The control: its base is the document's file, the current folder is elsewhere. Relative paths
// are read beside the document, and the hints (resolved against the base to file: URLs) and the
// items' own keys name the same image.
TEST_P(LocalImageTest, ViewerWithDocumentBaseTakesTheNaturalSize)
{
  QDir::setCurrent(FvTestTempDir());
  THtmlViewer Viewer;
  Viewer.SetJavaScriptBaseUrl(QUrl::fromLocalFile(Dir + QStringLiteral("/page.html")).toString());
  Viewer.resize(424, 300);
  Viewer.show();
  Viewer.LoadHtml(Html());
  THtmlViewerViewport& V = *Viewer.Viewport();
  ASSERT_FALSE(FirstImageRect(V).isEmpty());
  QImage Target(424, 300, QImage::Format_ARGB32_Premultiplied);
  {
    QPainter Painter(&Target);
    V.PaintSceneToCanvas(&Painter, QRectF(0, 0, 424, 300));
  }
  WaitForImageLoadsIdle();
  DeliverPosted();
  // The load marked the document for relayout; the next paint runs it (the timer's work), off
  // the UI thread unless the image is known under a key resolved against the base.
  EXPECT_TRUE(V.PendingImageLayoutRefresh());
  V.FlushPendingImageLayoutRefresh();
  EXPECT_TRUE(V.SettleImageSceneWarm());
  EXPECT_EQ(FirstImageRect(V).size(), QSizeF(Natural));
}

// A copy of a page elsewhere whose base element names the original folder (as the python docs
// oracle writes them): relative paths are read from that folder, as Chromium reads them.
TEST_P(LocalImageTest, ViewerFollowsTheBaseElement)
{
  const QString Copy = FvTestTempDir() + QStringLiteral("/copy-") + QString::fromLatin1(GetParam().Name);
  ASSERT_TRUE(QDir().mkpath(Copy));
  QDir::setCurrent(Copy);
  THtmlViewer Viewer;
  Viewer.SetJavaScriptBaseUrl(QUrl::fromLocalFile(Copy + QStringLiteral("/page.html")).toString());
  Viewer.resize(424, 300);
  Viewer.show();
  Viewer.LoadHtml(QStringLiteral("<head><base href=\"%1/\"></head>").arg(QUrl::fromLocalFile(Dir).toString()) + Html());
  THtmlViewerViewport& V = *Viewer.Viewport();
  // Absolute sources stay as they are.
  const QString Src = QString::fromLatin1(GetParam().Src).arg(Dir);
  const bool Relative = !QString::fromLatin1(GetParam().Src).contains(u'%');
  EXPECT_EQ(V.ResolveImageKey(Src).toStdString(),
            (Relative ? QUrl::fromLocalFile(Dir + QStringLiteral("/blue.png")).toString(QUrl::FullyEncoded) : Src).toStdString());
  QImage Target(424, 300, QImage::Format_ARGB32_Premultiplied);
  {
    QPainter Painter(&Target);
    V.PaintSceneToCanvas(&Painter, QRectF(0, 0, 424, 300));
  }
  WaitForImageLoadsIdle();
  DeliverPosted();
  V.FlushPendingImageLayoutRefresh();
  EXPECT_TRUE(V.SettleImageSceneWarm());
  EXPECT_EQ(FirstImageRect(V).size(), QSizeF(Natural));
}

// The pixels of AImage that are pure blue (the test files' colour).
int BluePixels(const QImage& AImage)
{
  int n = 0;
  for (int y = 0; y < AImage.height(); ++y)
    for (int x = 0; x < AImage.width(); ++x) n += AImage.pixel(x, y) == qRgb(0, 0, 255) ? 1 : 0;
  return n;
}

// The page as a viewport with the document base ABase paints it (one paint, then the loads it
// asked for settled and painted again).
QImage PaintWithBase(const QString& ABase, const QString& AHtml, THtmlViewerManualClock& AClock)
{
  THtmlViewerViewport V(nullptr, &AClock);
  V.resize(424, 300);
  V.show();
  V.SetDocumentBaseUrl(ABase);
  V.LoadHtml(AHtml);
  QImage Target(424, 300, QImage::Format_RGB32);
  for (int Pass = 0; Pass < 2; ++Pass) {
    Target.fill(Qt::white);
    QPainter Painter(&Target);
    V.PaintSceneToCanvas(&Painter, QRectF(0, 0, 424, 300));
    Painter.end();
    WaitForImageLoadsIdle();
    DeliverPosted();
  }
  return Target;
}

// A page from the network may not read this machine's files: its bare, absolute and file:
// images are neither loaded nor drawn from the cache (where a local page put the same file),
// and show the framed placeholder a blocked remote image shows. (A size the cache learnt from
// a local page still sizes the box, as it does for a blocked remote image.)
TEST_P(LocalImageTest, RemoteDocumentGetsTheBlockedPlaceholder)
{
  THtmlViewerManualClock Clock;
  const QString Local = QUrl::fromLocalFile(Dir + QStringLiteral("/page.html")).toString();
  ASSERT_GT(BluePixels(PaintWithBase(Local, Html(), Clock)), 0);
  const QString Src = QString::fromLatin1(GetParam().Src).arg(Dir);

  ResetImageCacheForTests();
  const QImage Fresh = PaintWithBase(QStringLiteral("https://example.org/page.html"), Html(), Clock);
  EXPECT_EQ(BluePixels(Fresh), 0) << "read the file";
  EXPECT_EQ(GetPendingImageLoadCount(), 0);
  // The same file in the cache again, from a local page: the remote page still draws none of it.
  ASSERT_GT(BluePixels(PaintWithBase(Local, Html(), Clock)), 0);
  const QImage Cached = PaintWithBase(QStringLiteral("https://example.org/page.html"), Html(), Clock);
  EXPECT_EQ(BluePixels(Cached), 0) << "drew the cached file";

  // What a blocked remote image of the same element draws.
  THtmlViewerViewport V(nullptr, &Clock);
  V.SetDocumentBaseUrl(QStringLiteral("https://example.org/page.html"));
  V.LoadHtml(Html());
  EXPECT_TRUE(V.DocumentBaseIsRemote());
  EXPECT_TRUE(V.IsImageBlocked(Src));
  const QString RemoteHtml = QString(Html()).replace(Src, QStringLiteral("https://example.org/blue.png"));
  EXPECT_EQ(Fresh, PaintWithBase(QString(), RemoteHtml, Clock));
}

// A page from the network keeps its data: images, which carry their bytes; a page without a
// base reads its files.
TEST(LocalImageBase, RemoteDocumentKeepsDataImagesAndNoBaseReadsFiles)
{
  ClearSceneCaches();
  ResetImageCacheForTests();
  THtmlViewerManualClock Clock;
  QImage Blue(8, 8, QImage::Format_RGB32);
  Blue.fill(qRgb(0, 0, 255));
  QByteArray Png;
  {
    QBuffer Buffer(&Png);
    Buffer.open(QIODevice::WriteOnly);
    Blue.save(&Buffer, "PNG");
  }
  const QString Data = QStringLiteral("data:image/png;base64,") + QString::fromLatin1(Png.toBase64());
  const QString Page = QStringLiteral("<body style=\"margin:0\"><img src=\"%1\" width=40 height=40></body>");
  EXPECT_GT(BluePixels(PaintWithBase(QStringLiteral("https://example.org/page.html"), Page.arg(Data), Clock)), 0);

  const QString File = FvTestTempDir() + QStringLiteral("/no-base-blue.png");
  ASSERT_TRUE(Blue.save(File));
  ResetImageCacheForTests();
  EXPECT_GT(BluePixels(PaintWithBase(QString(), Page.arg(File), Clock)), 0);
  ResetImageCacheForTests();
}

// `fvhtml render` of AHtml, written as page.html into its own folder (where missing.png is not).
QImage RenderPage(const char* AFolder, const QByteArray& AHtml, int AWidth)
{
  const QString Dir = FvTestTempDir() + u'/' + QString::fromLatin1(AFolder);
  const QString Page = Dir + QStringLiteral("/page.html"), Out = Dir + QStringLiteral("/page.png");
  if (!QDir().mkpath(Dir) || !FvTestWriteFile(Page, AHtml)) return QImage();
  const TFvToolResult Run = FvTestRunTool(
      FvViewerOracleTool(), {QStringLiteral("render"), QStringLiteral("--width"), QString::number(AWidth), Page, Out});
  EXPECT_EQ(Run.ExitCode, 0) << Run.Stderr.toStdString();
  return QImage(Out);
}

// The pixels of ARect that are darker than a light grey.
int DarkPixels(const QImage& APicture, const QRect& ARect)
{
  int n = 0;
  const QRect r = ARect.intersected(APicture.rect());
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x) n += QColor(APicture.pixel(x, y)).lightness() < 200 ? 1 : 0;
  return n;
}

// A picture file that is not there: `fvhtml render` draws the torn-picture sign for the image
// element (alone in a block of a set height, and first on a line of text), and nothing for the
// same file as a ::before picture on the line or an ::after picture placed in its box, as
// Chromium does. Each stands in its own 60 px band of the page.
TEST(LocalImageMissing, OnlyTheImageElementShowsTheSign)
{
  const QImage Picture = RenderPage(
      "missing-picture",
      QByteArrayLiteral("<!doctype html><style>body{margin:0} div{height:60px}"
                        ".g::before{content:url(missing.png);display:inline-block;width:30px;height:30px}"
                        ".box{position:relative;width:60px;height:60px}"
                        ".box::after{content:url('missing.png');position:absolute;right:0;top:5px;width:30px;height:30px}</style>"
                        "<div><img src=missing.png width=30 height=30></div><div><span class=g></span></div><div class=box></div>"
                        "<div><img src=missing.png width=30 height=30> t</div>"),
      300);
  ASSERT_GE(Picture.height(), 240);
  EXPECT_GT(DarkPixels(Picture, QRect(0, 0, 300, 60)), 20);
  EXPECT_EQ(DarkPixels(Picture, QRect(0, 60, 300, 60)), 0);
  EXPECT_EQ(DarkPixels(Picture, QRect(0, 120, 300, 60)), 0);
  EXPECT_GT(DarkPixels(Picture, QRect(0, 180, 30, 30)), 20);
}

// The picture first on its line is painted before its load has failed; the failure repaints it
// with the sign. Whether the paint comes first depends on the loader's pace, so the page is
// rendered a few times: without the repaint most renders miss the sign.
TEST(LocalImageMissing, TheFailedLoadRepaintsTheSign)
{
  for (int Round = 0; Round < 4; ++Round) {
    const QImage Picture = RenderPage("missing-first",
                                      QByteArrayLiteral("<!doctype html><body style='margin:0'><p style='margin:0'>"
                                                        "<img src=missing.png width=30 height=30> t</p>"),
                                      120);
    EXPECT_GT(DarkPixels(Picture, QRect(0, 0, 30, 30)), 20) << "render " << Round;
  }
}

INSTANTIATE_TEST_SUITE_P(Viewer, LocalImageTest, testing::ValuesIn(kLocalImageCases),
                         [](const auto& I) { return std::string(I.param.Name); });

}  // namespace
