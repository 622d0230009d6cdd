// The viewer control: no padding by default while a bare viewport keeps 12, the content padding
// rules, select-all from the scroll area's focus, the script switch, loading with and without preparation, the exchange of viewports
// (handlers stay, documents travel, relayout only where the width changed), the completion
// event with the viewer as sender, and the start-up trace in the per-user runtime folder that
// never follows a planted link.
#include "html/viewer/control/FvHtml.Viewer.Control.h"
#include "html/viewer/control/FvHtml.Viewer.Canvas.h"

#include "html/dom/FvHtml.RegexPool.h"
#include "html/layout/FvHtml.LayoutBuilder.h"
#include "html/layout/FvHtml.LayoutCache.h"
#include "platform/testing/FvTestUtil.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QRegularExpression>
#include <QScrollBar>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include <sys/stat.h>
#include <zlib.h>
#include <unistd.h>

namespace {

const QString kPage = QStringLiteral("<h1>Title</h1><p>Some text of the page.</p>");

// Shown on the offscreen platform, so that its geometry reaches the viewport at once.
void Show(THtmlViewer& AViewer, int AWidth, int AHeight)
{
  AViewer.resize(AWidth, AHeight);
  AViewer.show();
}

TEST(HtmlViewer, NoPaddingWhileABareViewportKeepsTwelve)
{
  THtmlViewer Viewer;
  Show(Viewer, 600, 400);
  EXPECT_EQ(Viewer.ContentPadding(), 0);
  EXPECT_FLOAT_EQ(Viewer.Viewport()->DocumentViewportWidth(), 600);
  THtmlViewerViewport Bare;
  Bare.resize(600, 400);
  EXPECT_FLOAT_EQ(Bare.DocumentViewportWidth(), 600 - 2 * 12);
}

struct TPaddingCase {
  const char* Name;
  float Start, Set, Expected, DocumentWidth;
};
const TPaddingCase kPaddingCases[] = {
    {"Positive", 0, 20, 20, 560},
    {"NegativeIsZero", 10, -5, 0, 600},
    {"WithinToleranceIgnored", 10, 10.005f, 10, 580},
    {"JustBeyondTolerance", 10, 10.02f, 10.02f, 580},
};
class HtmlViewerPaddingTest : public testing::TestWithParam<TPaddingCase> {};
TEST_P(HtmlViewerPaddingTest, Stores)
{
  THtmlViewer Viewer;
  Show(Viewer, 600, 400);
  Viewer.SetContentPadding(GetParam().Start);
  Viewer.SetContentPadding(GetParam().Set);
  EXPECT_FLOAT_EQ(Viewer.ContentPadding(), GetParam().Expected);
  EXPECT_NEAR(Viewer.Viewport()->DocumentViewportWidth(), GetParam().DocumentWidth, 1);
}
INSTANTIATE_TEST_SUITE_P(Viewer, HtmlViewerPaddingTest, testing::ValuesIn(kPaddingCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(HtmlViewer, PaddingChangeRelaysOutAShownDocument)
{
  THtmlViewer Viewer;
  Show(Viewer, 600, 400);
  Viewer.Viewport()->SetCaptureSnapshotMode(true);
  Viewer.LoadHtml(kPage);
  const int32_t Generation = Viewer.Viewport()->DocumentGeneration();
  ASSERT_EQ(Viewer.Viewport()->Scene().LayoutKernel.ViewportWidth, 600);
  Viewer.SetContentPadding(50);
  EXPECT_EQ(Viewer.Viewport()->Scene().LayoutKernel.ViewportWidth, 500);
  EXPECT_EQ(Viewer.Viewport()->Scene().LifecyclePhase, hdlpComplete);
  // Laid out again, not loaded again.
  EXPECT_EQ(Viewer.Viewport()->DocumentGeneration(), Generation);
}

// Window activation and Tab give the focus to the scroll area, not the canvas: select-all
// reaches the selection from there too, and other keys stay the scroll area's.
TEST(HtmlViewer, SelectAllReachesTheCanvasFromTheScrollArea)
{
  THtmlViewer Viewer;
  Show(Viewer, 600, 400);
  Viewer.Viewport()->SetCaptureSnapshotMode(true);
  Viewer.LoadHtml(kPage);
  QKeyEvent Plain(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
  QCoreApplication::sendEvent(Viewer.Viewport(), &Plain);
  EXPECT_FALSE(Viewer.Viewport()->IsWholeDocumentSelected());
  QKeyEvent SelectAll(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier);
  QCoreApplication::sendEvent(Viewer.Viewport(), &SelectAll);
  EXPECT_TRUE(SelectAll.isAccepted());
  EXPECT_TRUE(Viewer.Viewport()->IsWholeDocumentSelected());
}

// The viewport fills the viewer, so its scroll bar lies wholly inside; the padding is the
// viewport's own, around the canvas.
TEST(HtmlViewer, ViewportFillsTheViewerAndCarriesThePadding)
{
  THtmlViewer Viewer;
  Show(Viewer, 600, 300);
  Viewer.SetContentPadding(20);
  Viewer.Viewport()->SetCaptureSnapshotMode(true);
  QString Long;
  for (int I = 0; I < 60; ++I) Long += QStringLiteral("<p>Zeile %1 mit etwas Text</p>").arg(I);
  Viewer.LoadHtml(Long);
  THtmlViewerViewport* V = Viewer.Viewport();
  EXPECT_EQ(V->geometry(), Viewer.rect());
  EXPECT_EQ(V->ContentPadding(), QMarginsF(20, 20, 20, 20));
  // The page is taller than the viewer: the bar's strip is not the document's.
  EXPECT_GT(V->ScrollBarStrip(), 0);
  EXPECT_FLOAT_EQ(V->DocumentViewportWidth(), float(560 - V->ScrollBarStrip()));
  QScrollBar* Bar = V->verticalScrollBar();
  ASSERT_GT(Bar->maximum(), 0);
  const QRect BarInViewer(Bar->mapTo(&Viewer, QPoint(0, 0)), Bar->size());
  EXPECT_TRUE(Viewer.rect().contains(BarInViewer)) << BarInViewer.x() << "," << BarInViewer.y() << " "
                                                   << BarInViewer.width() << "x" << BarInViewer.height();
  // The last document line can be scrolled to, with the bottom padding below it.
  EXPECT_EQ(Bar->maximum(), int(V->GetDocumentHeight()) + 40 - V->viewport()->height());
  ASSERT_NE(V->Canvas(), nullptr);
  EXPECT_EQ(V->Canvas()->pos(), QPoint(20, 20));
}

// A relayout at a new width keeps the document, its scroll position and its generation.
TEST(HtmlViewer, PaddingRelayoutKeepsScrollPosition)
{
  THtmlViewer Viewer;
  Show(Viewer, 600, 300);
  Viewer.Viewport()->SetCaptureSnapshotMode(true);
  QString Long;
  for (int I = 0; I < 80; ++I) Long += QStringLiteral("<p>Zeile %1 mit etwas mehr Text, der bei schmaler Breite umbricht</p>").arg(I);
  Viewer.LoadHtml(Long);
  THtmlViewerViewport* V = Viewer.Viewport();
  const int32_t Generation = V->DocumentGeneration();
  const float HeightBefore = V->GetDocumentHeight();
  V->SetScrollPositionY(500);
  ASSERT_EQ(V->ScrollPositionY(), 500);
  int Selections = 0;
  Viewer.SetOnSelectionChanged([&](QObject*) { ++Selections; });
  Viewer.SetContentPadding(150);
  EXPECT_GT(V->ScrollBarStrip(), 0);
  EXPECT_EQ(V->Scene().LayoutKernel.ViewportWidth, 300 - V->ScrollBarStrip());
  EXPECT_GT(V->GetDocumentHeight(), HeightBefore);
  EXPECT_EQ(V->ScrollPositionY(), 500);
  EXPECT_EQ(V->DocumentGeneration(), Generation);
  EXPECT_EQ(Selections, 0);
  EXPECT_EQ(V->Canvas()->pos(), QPoint(150, 150 - 500));
}

struct TScriptCase {
  const char* Name;
  bool Enable;
  THtmlViewerJavaScriptEngine Engine;
  bool Editable;
  bool Expected;
};
const TScriptCase kScriptCases[] = {
    {"Default", false, hjseInternal, false, false},
    {"EnabledInternal", true, hjseInternal, false, true},
    {"EnabledWithoutEngine", true, hjseNone, false, false},
    {"EnabledButEditable", true, hjseInternal, true, false},
};
class HtmlViewerScriptTest : public testing::TestWithParam<TScriptCase> {};
TEST_P(HtmlViewerScriptTest, Switch)
{
  THtmlViewer Viewer;
  Viewer.SetEnableJavaScriptEngine(GetParam().Enable);
  Viewer.SetJavaScriptEngine(GetParam().Engine);
  Viewer.SetEditable(GetParam().Editable);
  EXPECT_EQ(Viewer.ScriptEventsWanted(), GetParam().Expected);
}
INSTANTIATE_TEST_SUITE_P(Viewer, HtmlViewerScriptTest, testing::ValuesIn(kScriptCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(HtmlViewer, Defaults)
{
  THtmlViewer Viewer;
  EXPECT_FALSE(Viewer.EnableJavaScriptEngine());
  EXPECT_EQ(Viewer.JavaScriptEngine(), hjseInternal);
  EXPECT_EQ(Viewer.JavaScriptDelayMs(), 1200);
  EXPECT_TRUE(Viewer.JavaScriptBaseUrl().isEmpty());
  EXPECT_FALSE(Viewer.AllowRemoteImages());
  EXPECT_FALSE(Viewer.Editable());
  EXPECT_FALSE(Viewer.PreferDeferredFirstPaint());
  EXPECT_TRUE(Viewer.Html().isEmpty());
}

TEST(HtmlViewer, LoadPreparesUnlessEditable)
{
  THtmlViewer Read, Edit;
  for (THtmlViewer* V : {&Read, &Edit}) {
    Show(*V, 500, 300);
    V->Viewport()->SetCaptureSnapshotMode(true);
  }
  Edit.SetEditable(true);
  Read.LoadHtml(kPage);
  Edit.LoadHtml(kPage);
  // Preparation gives a whole document with a head; the editable viewer keeps the text as given.
  EXPECT_NE(Read.Html(), kPage);
  EXPECT_TRUE(Read.Html().contains(u"<head", Qt::CaseInsensitive)) << Read.Html().toStdString();
  EXPECT_TRUE(Read.Html().contains(u"Some text of the page."));
  EXPECT_EQ(Edit.Html(), kPage);
  for (THtmlViewer* V : {&Read, &Edit}) {
    EXPECT_EQ(V->Viewport()->Scene().LifecyclePhase, hdlpComplete);
    EXPECT_GE(V->Viewport()->Scene().Items.size(), 2);
  }
  Read.Clear();
  EXPECT_TRUE(Read.Html().isEmpty());
}

TEST(HtmlViewer, PreparedLoadDiscoversHintsAgainstTheBaseAndLogs)
{
  QStringList Lines;
  SetComponentLogHook([&](const QString& ACategory, const QString& AText) { Lines << ACategory + u' ' + AText; },
                      [] { return true; });
  THtmlViewer Viewer;
  Show(Viewer, 500, 300);
  Viewer.Viewport()->SetCaptureSnapshotMode(true);
  Viewer.SetJavaScriptBaseUrl(QStringLiteral("https://example.org/docs/page.html"));
  const QString Html = QStringLiteral("<link rel='stylesheet' href='site.css'><p>hinted</p><img src='pics/a.png'>");
  Viewer.LoadPreparedHtml(Html, BuildHtmlLayout(Html, 500, 0, QString()));
  SetComponentLogHook({}, {});
  QStringList Urls;
  for (const THtmlBrowserPreloadHint& H : Viewer.Viewport()->DocumentPreloadHints()) Urls << H.Url;
  EXPECT_TRUE(Urls.contains(QStringLiteral("https://example.org/docs/site.css"))) << Urls.join(u' ').toStdString();
  EXPECT_TRUE(Urls.contains(QStringLiteral("https://example.org/docs/pics/a.png"))) << Urls.join(u' ').toStdString();
  EXPECT_EQ(Viewer.Html(), Html);  // already prepared: shown as given
  const QRegularExpression Line(QStringLiteral("^MAILHTML load-prepared preload-hints=\\d+ms html=%1$").arg(Html.size()));
  EXPECT_TRUE(std::any_of(Lines.begin(), Lines.end(), [&](const QString& L) { return Line.match(L).hasMatch(); }))
      << Lines.join(u'\n').toStdString();
}

TEST(HtmlViewer, ExchangeKeepsHandlersAndMovesDocuments)
{
  THtmlViewer A, B;
  for (THtmlViewer* V : {&A, &B}) {
    Show(*V, 500, 300);
    V->Viewport()->SetCaptureSnapshotMode(true);
  }
  QStringList Calls;
  A.SetOnLinkClick([&](QObject*, const QString& AHref) { Calls << QStringLiteral("A:") + AHref; });
  B.SetOnLinkClick([&](QObject*, const QString& AHref) { Calls << QStringLiteral("B:") + AHref; });
  A.SetOnSelectionChanged([&](QObject*) { Calls << QStringLiteral("A:selection"); });
  B.SetEditable(true);
  A.LoadHtml(QStringLiteral("<p>first document</p>"));
  THtmlViewerViewport* const FirstOfA = A.Viewport();
  THtmlViewerViewport* const FirstOfB = B.Viewport();
  const int32_t GenerationOfA = FirstOfA->DocumentGeneration();

  A.ExchangeViewportWith(nullptr);
  A.ExchangeViewportWith(&A);
  EXPECT_EQ(A.Viewport(), FirstOfA);

  A.ExchangeViewportWith(&B);
  EXPECT_EQ(A.Viewport(), FirstOfB);
  EXPECT_EQ(B.Viewport(), FirstOfA);
  EXPECT_EQ(B.Viewport()->parentWidget(), &B);
  EXPECT_TRUE(B.Html().contains(u"first document"));
  EXPECT_TRUE(A.Html().isEmpty());
  // The editable flag stays with its viewer.
  EXPECT_FALSE(A.Editable());
  EXPECT_TRUE(B.Editable());
  // Same width: no relayout.
  EXPECT_EQ(FirstOfA->DocumentGeneration(), GenerationOfA);
  Calls.clear();  // loading notified the selection change
  A.Viewport()->OnLinkClick(A.Viewport(), QStringLiteral("x"));
  B.Viewport()->OnLinkClick(B.Viewport(), QStringLiteral("y"));
  A.Viewport()->OnSelectionChanged(A.Viewport());
  EXPECT_EQ(Calls.join(u' ').toStdString(), "A:x B:y A:selection");
  EXPECT_FALSE(B.OnSelectionChanged());
}

struct TExchangeWidthCase {
  const char* Name;
  int WidthOfB;
  bool Relayout;
};
const TExchangeWidthCase kExchangeWidths[] = {
    {"Equal", 500, false},
    {"Wider", 640, true},
};
class HtmlViewerExchangeWidthTest : public testing::TestWithParam<TExchangeWidthCase> {};
TEST_P(HtmlViewerExchangeWidthTest, RelayoutOnlyWhereTheWidthChanged)
{
  THtmlViewer A, B;
  Show(A, 500, 300);
  Show(B, GetParam().WidthOfB, 300);
  A.Viewport()->SetCaptureSnapshotMode(true);
  A.LoadHtml(kPage);
  THtmlViewerViewport* const Moving = A.Viewport();
  const int32_t Generation = Moving->DocumentGeneration();
  const QString Key = Moving->LastSceneKey();
  A.ExchangeViewportWith(&B);
  // A relayout builds the scene at the new width; the document is never loaded again.
  EXPECT_EQ(Moving->LastSceneKey() != Key, GetParam().Relayout);
  EXPECT_EQ(Moving->DocumentGeneration(), Generation);
  EXPECT_FLOAT_EQ(Moving->Scene().LayoutKernel.ViewportWidth, float(GetParam().WidthOfB));
  EXPECT_EQ(Moving->Scene().LifecyclePhase, hdlpComplete);
}
INSTANTIATE_TEST_SUITE_P(Viewer, HtmlViewerExchangeWidthTest, testing::ValuesIn(kExchangeWidths),
                         [](const auto& I) { return std::string(I.param.Name); });

class TCountingViewer : public THtmlViewer {
public:
  int Completions = 0;

protected:
  void DoRemoteImagesLoadComplete(bool ASucceeded) override
  {
    ++Completions;
    THtmlViewer::DoRemoteImagesLoadComplete(ASucceeded);
  }
};

TEST(HtmlViewer, CompletionReachesTheOverrideWithTheViewerAsSender)
{
  TCountingViewer A;
  THtmlViewer B;
  QObject* Sender = nullptr;
  bool Result = false;
  A.SetOnRemoteImagesLoadComplete([&](QObject* ASender, bool ASucceeded) {
    Sender = ASender;
    Result = ASucceeded;
  });
  A.Viewport()->OnRemoteImagesLoadComplete(A.Viewport(), true);
  EXPECT_EQ(A.Completions, 1);
  EXPECT_EQ(Sender, &A);
  EXPECT_TRUE(Result);
  // After an exchange the viewport A now shows still reports to A.
  A.ExchangeViewportWith(&B);
  A.Viewport()->OnRemoteImagesLoadComplete(A.Viewport(), false);
  EXPECT_EQ(A.Completions, 2);
  EXPECT_EQ(Sender, &A);
  EXPECT_FALSE(Result);
}

// The trace goes to the runtime folder named by XDG_RUNTIME_DIR while the test runs.
class ViewerTraceTest : public testing::Test {
protected:
  void SetUp() override
  {
    FDir = FvTestTempDir() + QStringLiteral("/runtime-viewer");
    ASSERT_EQ(::mkdir(QFile::encodeName(FDir).constData(), 0700), 0);
    FOldRuntime = qgetenv("XDG_RUNTIME_DIR");
    FOldTrace = qgetenv("OMBBROWSER_BOOTSTRAP_TRACE");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(FDir));
  }
  void TearDown() override
  {
    Restore("XDG_RUNTIME_DIR", FOldRuntime);
    Restore("OMBBROWSER_BOOTSTRAP_TRACE", FOldTrace);
  }
  static void Restore(const char* AName, const QByteArray& AValue)
  {
    if (AValue.isEmpty()) qunsetenv(AName);
    else qputenv(AName, AValue);
  }
  QString Path() const { return FDir + QStringLiteral("/ombbrowser-unit-bootstrap.log"); }
  QString FDir;
  QByteArray FOldRuntime, FOldTrace;
};

TEST_F(ViewerTraceTest, AppendsLinesInTheRuntimeFolder)
{
  qputenv("OMBBROWSER_BOOTSTRAP_TRACE", "1");
  EXPECT_EQ(BootstrapTracePath(), Path());
  WriteViewerBootstrapTrace(QStringLiteral("first"));
  WriteViewerBootstrapTrace(QStringLiteral("second"));
  const QByteArray Text = FvTestReadFile(Path());
  const QList<QByteArray> Lines = Text.split('\n');
  ASSERT_EQ(Lines.size(), 3) << Text.toStdString();  // two lines and the empty rest
  // "yyyy-MM-dd hh:mm:ss.zzz  uHtmlViewer  TEXT" CR LF
  const QRegularExpression Form(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3}  uHtmlViewer  first\\r$"));
  EXPECT_TRUE(Form.match(QString::fromUtf8(Lines[0])).hasMatch()) << Lines[0].toStdString();
  EXPECT_TRUE(Text.endsWith("  uHtmlViewer  second\r\n"));
  struct stat St {};
  ASSERT_EQ(::stat(QFile::encodeName(Path()).constData(), &St), 0);
  EXPECT_EQ(St.st_mode & 0777, 0600u);
}

TEST_F(ViewerTraceTest, NeverFollowsAPlantedLink)
{
  qputenv("OMBBROWSER_BOOTSTRAP_TRACE", "1");
  const QString Victim = FvTestTempDir() + QStringLiteral("/viewer-victim");
  ASSERT_TRUE(FvTestWriteFile(Victim, "keep"));
  ASSERT_EQ(::symlink(QFile::encodeName(Victim).constData(), QFile::encodeName(Path()).constData()), 0);
  WriteViewerBootstrapTrace(QStringLiteral("planted"));
  EXPECT_EQ(FvTestReadFile(Victim), QByteArray("keep"));
}

TEST_F(ViewerTraceTest, UnsetOrBlankTouchesNothing)
{
  for (const char* Value : {"", "  "}) {
    if (*Value) qputenv("OMBBROWSER_BOOTSTRAP_TRACE", Value);
    else qunsetenv("OMBBROWSER_BOOTSTRAP_TRACE");
    WriteViewerBootstrapTrace(QStringLiteral("off"));
    EXPECT_FALSE(QFile::exists(Path())) << "value '" << Value << "'";
  }
}

TEST(HtmlViewerUnit, StartsOnceAndCounts)
{
  THtmlViewer Viewer;  // the first viewer of the program starts the unit
  const int Before = HtmlViewerUnitNesting();
  EXPECT_GE(Before, 1);
  InitializeHtmlViewerUnit();
  EXPECT_EQ(HtmlViewerUnitNesting(), Before + 1);
  FinalizeHtmlViewerUnit();
  EXPECT_EQ(HtmlViewerUnitNesting(), Before);
}

// ---- fvhtml render ----

// Boxes of known colours at known places: a coloured block, a data-URI image and an image read
// from a file beside the page (both with their size given, so the places do not wait for them).
// Rows of a PNG file (8-bit RGBA, not interlaced) one at a time, for images too tall to decode
// whole: zlib inflates the IDAT stream and the five filters are undone here. AVisit gets each
// row's index and its R, G, B, A bytes. False for anything malformed or another layout.
bool ForEachPngRow(const QString& APath, const std::function<void(int, const uint8_t*)>& AVisit, int& AWidth,
                   int& AHeight)
{
  QFile File(APath);
  if (!File.open(QIODevice::ReadOnly) || File.read(8) != QByteArray("\x89PNG\r\n\x1a\n", 8)) return false;
  const auto BE32 = [](const QByteArray& A, int AAt) {
    return uint32_t(uint8_t(A[AAt])) << 24 | uint32_t(uint8_t(A[AAt + 1])) << 16 | uint32_t(uint8_t(A[AAt + 2])) << 8 |
           uint8_t(A[AAt + 3]);
  };
  z_stream Z{};
  if (inflateInit(&Z) != Z_OK) return false;
  std::vector<uint8_t> Row, Above;
  size_t Filled = 0;
  int Y = 0;
  bool Ok = true, Ended = false;
  const auto Unfilter = [&] {
    const size_t N = Row.size() - 1;
    uint8_t* R = Row.data() + 1;
    const uint8_t* U = Above.data() + 1;
    for (size_t I = 0; I < N; ++I) {
      const int L = I >= 4 ? R[I - 4] : 0, Up = U[I], UL = I >= 4 ? U[I - 4] : 0;
      int Add = 0;
      switch (Row[0]) {
        case 0: break;
        case 1: Add = L; break;
        case 2: Add = Up; break;
        case 3: Add = (L + Up) / 2; break;
        case 4: {
          const int P = L + Up - UL, PA = std::abs(P - L), PB = std::abs(P - Up), PC = std::abs(P - UL);
          Add = PA <= PB && PA <= PC ? L : PB <= PC ? Up : UL;
          break;
        }
        default: Ok = false; return;
      }
      R[I] = uint8_t(R[I] + Add);
    }
    AVisit(Y++, R);
    std::swap(Row, Above);
  };
  while (Ok && !Ended) {
    const QByteArray Head = File.read(8);
    if (Head.size() != 8) break;
    const uint32_t Size = BE32(Head, 0);
    const QByteArray Type = Head.mid(4, 4);
    const QByteArray Data = File.read(Size);
    File.read(4);  // the CRC; pngcheck judges it
    if (Type == "IHDR") {
      AWidth = int(BE32(Data, 0));
      AHeight = int(BE32(Data, 4));
      Ok = Data.size() == 13 && Data[8] == 8 && Data[9] == 6 && Data[12] == 0 && AWidth > 0;
      Row.assign(size_t(AWidth) * 4 + 1, 0);
      Above.assign(Row.size(), 0);
    } else if (Type == "IDAT") {
      Z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(Data.constData()));
      Z.avail_in = uInt(Data.size());
      // A full row may leave output pending without input left: go on until zlib wants more.
      while (Ok && !Ended) {
        Z.next_out = Row.data() + Filled;
        Z.avail_out = uInt(Row.size() - Filled);
        const int R = inflate(&Z, Z_NO_FLUSH);
        if (R == Z_BUF_ERROR) break;
        Ok = R == Z_OK || R == Z_STREAM_END;
        Ended = R == Z_STREAM_END;
        const bool Full = Z.avail_out == 0;
        Filled = Row.size() - Z.avail_out;
        if (Full) {
          Unfilter();
          Filled = 0;
        }
        if (!Full && Z.avail_in == 0) break;
      }
    } else if (Type == "IEND") {
      break;
    }
  }
  inflateEnd(&Z);
  return Ok && Ended && Filled == 0 && Y == AHeight;
}

TEST(RenderCommand, PaintsTheWholePageWithItsImages)
{
  const QString Tool = QStringLiteral(FV_BINARY_DIR "/fvhtml");
  if (!QFile::exists(Tool)) FV_TEST_MISSING("fvhtml not built");
  FV_REQUIRE_TOOL("identify");
  const QString Dir = FvTestTempDir() + QStringLiteral("/render");
  ASSERT_TRUE(QDir().mkpath(Dir));
  QImage Blue(8, 8, QImage::Format_RGB32);
  Blue.fill(QColor(0, 0, 255));
  ASSERT_TRUE(Blue.save(Dir + QStringLiteral("/blue.png")));
  QImage Red(8, 8, QImage::Format_RGB32);
  Red.fill(QColor(255, 0, 0));
  QByteArray Png;
  QBuffer Buffer(&Png);
  Buffer.open(QIODevice::WriteOnly);
  ASSERT_TRUE(Red.save(&Buffer, "PNG"));
  const QString Page = Dir + QStringLiteral("/page.html");
  const QByteArray Html = "<!doctype html><body style='margin:0;background:#fff'>"
                          "<div style='height:100px;background:#00ff00'></div>"
                          "<div style='height:60px'><img src='data:image/png;base64," +
                          Png.toBase64() +
                          "' width='80' height='60'><img src='blue.png' width='80' height='60'></div>"
                          "<div style='height:1200px'></div><div style='height:40px;background:#000'></div></body>";
  ASSERT_TRUE(FvTestWriteFile(Page, Html));
  const QString Out = Dir + QStringLiteral("/page.png");
  const TFvToolResult R =
      FvTestRunTool(Tool, {QStringLiteral("render"), QStringLiteral("--width"), QStringLiteral("320"), Page, Out});
  ASSERT_EQ(R.ExitCode, 0) << R.Stderr.toStdString();
  // The whole document: 320 wide, as high as its content (1400 px), where Chromium ends it too.
  const TFvToolResult Id = FvTestRunTool(QStringLiteral("identify"), {QStringLiteral("-format"), QStringLiteral("%m %w %h"), Out});
  ASSERT_EQ(Id.ExitCode, 0) << Id.Stderr.toStdString();
  EXPECT_EQ(Id.Stdout.trimmed().toStdString(), "PNG 320 1400");
  const QImage Picture(Out);
  ASSERT_FALSE(Picture.isNull());
  struct TSample {
    const char* Name;
    int X, Y;
    QRgb Expected;
  };
  const TSample kSamples[] = {
      {"block", 160, 50, qRgb(0, 255, 0)}, {"data image", 40, 130, qRgb(255, 0, 0)},
      {"file image", 120, 130, qRgb(0, 0, 255)}, {"page", 160, 700, qRgb(255, 255, 255)},
      {"last block", 160, 1380, qRgb(0, 0, 0)},
  };
  for (const TSample& S : kSamples) {
    const QRgb P = Picture.pixel(S.X, S.Y);
    EXPECT_LE(std::abs(qRed(P) - qRed(S.Expected)) + std::abs(qGreen(P) - qGreen(S.Expected)) +
                  std::abs(qBlue(P) - qBlue(S.Expected)),
              6)
        << S.Name << ": " << std::hex << P;
  }

  // A forgotten output file is a wrong call, never an overwritten page.
  EXPECT_EQ(FvTestRunTool(Tool, {QStringLiteral("render"), QStringLiteral("--width"), QStringLiteral("320"), Page}).ExitCode, 2);
  EXPECT_EQ(FvTestReadFile(Page), Html);
}

// A page far past what one picture in memory may hold (here 280 million pixels) is painted and
// written band by band: pngcheck accepts the file, and its rows show the page's top, middle and
// last blocks where they are.
TEST(RenderCommand, WritesAVeryTallPage)
{
  const QString Tool = QStringLiteral(FV_BINARY_DIR "/fvhtml");
  if (!QFile::exists(Tool)) FV_TEST_MISSING("fvhtml not built");
  FV_REQUIRE_TOOL("pngcheck");
  const QString Dir = FvTestTempDir() + QStringLiteral("/render-tall");
  ASSERT_TRUE(QDir().mkpath(Dir));
  const QString Page = Dir + QStringLiteral("/tall.html");
  ASSERT_TRUE(FvTestWriteFile(Page, "<!doctype html><body style='margin:0;background:#fff'>"
                                    "<div style='height:40px;background:#f00'></div>"
                                    "<div style='height:1750000px'></div>"
                                    "<div style='height:40px;background:#00f'></div></body>"));
  const QString Out = Dir + QStringLiteral("/tall.png");
  const TFvToolResult R =
      FvTestRunTool(Tool, {QStringLiteral("render"), QStringLiteral("--width"), QStringLiteral("160"), Page, Out});
  ASSERT_EQ(R.ExitCode, 0) << R.Stderr.toStdString();
  const TFvToolResult Check = FvTestRunTool(QStringLiteral("pngcheck"), {Out});
  EXPECT_EQ(Check.ExitCode, 0) << Check.Stdout.toStdString();
  // The blocks, ending where the last one does.
  constexpr int kHeight = 40 + 1750000 + 40;
  EXPECT_TRUE(Check.Stdout.contains(QStringLiteral("(160x%1,").arg(kHeight).toUtf8())) << Check.Stdout.toStdString();
  struct TSample {
    const char* Name;
    int Y;
    QRgb Expected;
    QRgb Seen = 0;
  };
  TSample Samples[] = {{"top block", 20, qRgb(255, 0, 0)},
                       {"middle", 875000, qRgb(255, 255, 255)},
                       {"last block", 40 + 1750000 + 20, qRgb(0, 0, 255)},
                       {"last row", kHeight - 1, qRgb(0, 0, 255)}};
  int Width = 0, Height = 0;
  ASSERT_TRUE(ForEachPngRow(
      Out,
      [&](int AY, const uint8_t* ARow) {
        for (TSample& S : Samples)
          if (S.Y == AY) S.Seen = qRgba(ARow[80 * 4], ARow[80 * 4 + 1], ARow[80 * 4 + 2], ARow[80 * 4 + 3]);
      },
      Width, Height));
  EXPECT_EQ(Width, 160);
  EXPECT_EQ(Height, kHeight);
  for (const TSample& S : Samples) EXPECT_EQ(S.Seen, S.Expected | 0xFF000000u) << S.Name << ": " << std::hex << S.Seen;
}

}  // namespace
