// Copy on a real screen: `fvhtmlview` under the test's own Xvfb and openbox, a selection made
// with xdotool (Ctrl+A, also in a window only activated and never clicked, or a drag inside a
// paragraph), Ctrl+C, then the clipboard read back with xclip. It offers text/plain and text/html; parse5 and
// headless Chromium read the HTML with exactly the copied text. A click on a picture selects it
// and Ctrl+C offers image/png: pngcheck accepts the bytes xclip reads, and ImageMagick decodes
// them to the pixels of the viewer's cached bitmap of that picture.
#include "html/viewer/control/FvHtml.Viewer.Canvas.h"
#include "html/viewer/control/FvHtml.Viewer.Control.h"
#include "html/viewer/control/FvHtml.Viewer.Viewport.h"
#include "platform/testing/FvTestUtil.h"
#include "platform/testing/FvTestXServer.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

const QString kFixtures = QStringLiteral(FV_SOURCE_DIR "/html/viewer/control/tests/fixtures/");
constexpr int kHangGuardMs = 120000;  // a hang guard, not a time limit
constexpr int kViewWidth = 700, kViewHeight = 500;

bool HaveTools()
{
  bool All = true;
  for (const char* Tool : {"Xvfb", "openbox", "xdotool", "xclip", "chromium", "node"})
    All = FvTestHaveTool(QString::fromLatin1(Tool)) && All;
  return All;
}

QString Spaced(const QString& AText) { return AText.simplified(); }

// The text parse5 finds in the body of AHtml (empty when parse5 is missing or fails).
QString Parse5BodyText(const QByteArray& AHtml)
{
  const QString Root = FvTestNpmRoot();
  if (Root.isEmpty() || !QDir(Root + QStringLiteral("/parse5")).exists()) return QStringLiteral("<no parse5>");
  const QString Script = QStringLiteral(R"(
    const p5 = require(process.argv[1] + '/parse5');
    const doc = p5.parse(require('fs').readFileSync(0, 'utf8'));
    const text = n => n.nodeName === '#text' ? n.value : (n.childNodes || []).map(text).join(' ');
    const find = (n, tag) => n.nodeName === tag ? n : (n.childNodes || []).map(c => find(c, tag)).find(x => x);
    process.stdout.write(text(find(doc, 'body')));
  )");
  const TFvToolResult R = FvTestRunTool(QStringLiteral("node"), {QStringLiteral("-e"), Script, Root}, AHtml);
  return R.ExitCode == 0 ? QString::fromUtf8(R.Stdout) : QStringLiteral("<parse5 failed>");
}

class TCopyView {
public:
  TCopyView(const TFvTestXServer& AServer, const QString& AFile) : FDisplay(AServer.Display())
  {
    QProcessEnvironment Env = AServer.Environment();
    Env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    FProcess.setProcessEnvironment(Env);
    FProcess.start(QStringLiteral(FV_BINARY_DIR "/fvhtmlview"), {QStringLiteral("--width"), QString::number(kViewWidth),
                                                                QStringLiteral("--height"), QString::number(kViewHeight), AFile});
  }
  ~TCopyView()
  {
    if (FProcess.state() == QProcess::NotRunning) return;
    FProcess.kill();
    FProcess.waitForFinished();
  }
  bool WaitComplete()
  {
    const QDeadlineTimer Guard(kHangGuardMs);
    while (!Guard.hasExpired() && FProcess.state() != QProcess::NotRunning) {
      while (FProcess.canReadLine())
        if (QString::fromUtf8(FProcess.readLine()).trimmed() == u"complete") return true;
      FProcess.waitForReadyRead(200);
    }
    return false;
  }
  TFvToolResult X(const QStringList& AArgs) const
  {
    return FvTestRunTool(QStringLiteral("env"), QStringList{QStringLiteral("DISPLAY=") + FDisplay, QStringLiteral("xdotool")}
                                                    << AArgs);
  }
  QString Window()
  {
    if (FWindow.isEmpty())
      FWindow = QString::fromUtf8(X({QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--onlyvisible"),
                                     QStringLiteral("--name"), QStringLiteral("^fvhtmlview$")})
                                      .Stdout)
                    .split(u'\n', Qt::SkipEmptyParts)
                    .value(0);
    return FWindow;
  }
  void Move(int AX, int AY)
  {
    X({QStringLiteral("mousemove"), QStringLiteral("--sync"), QStringLiteral("--window"), Window(), QString::number(AX),
       QString::number(AY)});
  }
  // Returns once the window manager has made the window the active one.
  void Activate() { X({QStringLiteral("windowactivate"), QStringLiteral("--sync"), Window()}); }
  void Keys(const QString& AKeys) { X({QStringLiteral("key"), QStringLiteral("--window"), Window(), AKeys}); }
  void Button(const char* AAction) { X({QString::fromLatin1(AAction), QStringLiteral("1")}); }
  TFvToolResult Clip(const QString& ATarget) const
  {
    return FvTestRunTool(QStringLiteral("xclip"), {QStringLiteral("-display"), FDisplay, QStringLiteral("-o"),
                                                   QStringLiteral("-selection"), QStringLiteral("clipboard"),
                                                   QStringLiteral("-t"), ATarget});
  }

  // The clipboard's targets once they name AWanted: the key reaches the viewer asynchronously,
  // and until then xclip finds no owner or the previous one. The viewer must still run: once it
  // ends, the clipboard it owns is gone (no clipboard manager runs on the test's display).
  QString WaitTargets(const QString& AWanted)
  {
    QString Targets;
    const QDeadlineTimer Guard(kHangGuardMs);
    while (!Guard.hasExpired() && !Targets.contains(AWanted) && FProcess.state() != QProcess::NotRunning)
      Targets = QString::fromUtf8(Clip(QStringLiteral("TARGETS")).Stdout);
    return Targets;
  }

private:
  QProcess FProcess;
  QString FDisplay;
  QString FWindow;
};

struct TCopyCase {
  const char* Name;
  bool Drag;   // a drag inside the first paragraph, else Ctrl+A
  bool Click;  // a click first; without one the keys reach the viewer through the window's focus
};

TEST(ViewerCopyX11Oracle, CtrlCOffersTextAndHtmlThatChromiumShowsAsTheSelectedText)
{
  if (!HaveTools()) FV_TEST_MISSING("Xvfb, openbox, xdotool, xclip, node or chromium missing");
  TFvTestXServer Server;
  QString Error;
  ASSERT_TRUE(Server.Start(QSize(1024, 768), Error)) << qPrintable(Error);
  for (const TCopyCase& Case : {TCopyCase{"select-all", false, true}, TCopyCase{"drag-in-paragraph", true, true},
                                TCopyCase{"select-all-keys-only", false, false}}) {
    SCOPED_TRACE(Case.Name);
    TCopyView View(Server, kFixtures + QStringLiteral("select-text.html"));
    ASSERT_TRUE(View.WaitComplete());
    ASSERT_FALSE(View.Window().isEmpty());
    if (Case.Click) {
      View.Move(300, 200);
      View.Button("click");
    } else {
      View.Activate();
    }
    if (Case.Drag) {
      View.Move(40, 18);
      View.Button("mousedown");
      View.Move(330, 18);
      View.Button("mouseup");
    } else {
      View.Keys(QStringLiteral("ctrl+a"));
    }
    View.Keys(QStringLiteral("ctrl+c"));
    const QString Targets = View.WaitTargets(QStringLiteral("text/html"));
    EXPECT_TRUE(Targets.contains(QStringLiteral("text/plain"))) << qPrintable(Targets);
    EXPECT_TRUE(Targets.contains(QStringLiteral("text/html"))) << qPrintable(Targets);
    const QString Text = QString::fromUtf8(View.Clip(QStringLiteral("text/plain")).Stdout);
    const QByteArray Html = View.Clip(QStringLiteral("text/html")).Stdout;
    ASSERT_FALSE(Spaced(Text).isEmpty());
    if (Case.Drag) EXPECT_LT(Spaced(Text).size(), 80) << qPrintable(Text);  // part of one line, not the page
    else EXPECT_TRUE(Text.contains(QStringLiteral("Closing words of the page."))) << qPrintable(Text);
    // parse5 reads the HTML with the copied text (its text nodes joined; compared without spaces).
    static const QRegularExpression kSpace(QStringLiteral("\\s+"));
    EXPECT_EQ(Parse5BodyText(Html).remove(kSpace), QString(Text).remove(kSpace));
    // Chromium shows it with exactly that text (compared without white space: the copied text
    // joins table cells without a separator where Chromium puts a tab).
    const QStringList Shown = FvTestChromiumRun(QString::fromUtf8(Html), QStringLiteral("fvOut = [document.body.innerText];"), 700);
    ASSERT_EQ(Shown.size(), 1);
    EXPECT_EQ(QString(Shown[0]).remove(kSpace).toStdString(), QString(Text).remove(kSpace).toStdString())
        << Html.constData();
  }
}

// The pictures of a fixture as the viewer lays them out in a window of the view's size: each
// one's centre in window coordinates and its cached bitmap (the same engine in this process).
struct TPlacedPicture {
  QPoint Centre;
  QImage Bitmap;
};

std::vector<TPlacedPicture> PlacedPictures(const QString& AFile)
{
  std::vector<TPlacedPicture> Out;
  QWidget Window;
  Window.resize(kViewWidth, kViewHeight);
  auto* Viewer = new THtmlViewer(&Window);
  Viewer->setGeometry(0, 0, kViewWidth, kViewHeight);
  Window.show();
  Viewer->LoadHtml(QString::fromUtf8(FvTestReadFile(AFile)));
  THtmlViewerViewport* V = Viewer->Viewport();
  if (!V->SettleDocumentImages() || !V->Canvas()) return Out;
  V->EnsureSelectionTokens();
  for (const THtmlSelectableTextToken& T : V->SelectionTokens()) {
    QImage Bitmap;
    if (!T.IsImage || !V->TryGetCachedBitmap(T.ImageUrl, Bitmap)) continue;
    Out.push_back({V->Canvas()->mapTo(&Window, T.Rect.center().toPoint()), Bitmap});
  }
  return Out;
}

struct TImageCopyCase {
  const char* Name;
  const char* File;
  size_t Picture;  // which picture of the fixture, in token order
};

// A block picture drawn at twice its size, a floated one beside text, one inside a line of text.
const TImageCopyCase kImageCopyCases[] = {
    {"block-picture-scaled", "help-picture.html", 0},
    {"float-beside-text", "help-images.html", 0},
    {"inline-in-line", "help-images.html", 2},
};

TEST(ViewerCopyX11Oracle, ClickOnAPictureAndCtrlCOfferThePngOfItsCachedBitmap)
{
  if (!HaveTools() || !FvTestHaveTool(QStringLiteral("pngcheck")) || !FvTestHaveTool(QStringLiteral("convert")))
    FV_TEST_MISSING("Xvfb, openbox, xdotool, xclip, pngcheck or ImageMagick missing");
  TFvTestXServer Server;
  QString Error;
  ASSERT_TRUE(Server.Start(QSize(1024, 768), Error)) << qPrintable(Error);
  const QString Dir = FvTestTempDir();
  for (const TImageCopyCase& Case : kImageCopyCases) {
    SCOPED_TRACE(Case.Name);
    const QString File = kFixtures + QLatin1String(Case.File);
    const std::vector<TPlacedPicture> Pictures = PlacedPictures(File);
    ASSERT_GT(Pictures.size(), Case.Picture);
    const TPlacedPicture& Picture = Pictures[Case.Picture];
    TCopyView View(Server, File);
    ASSERT_TRUE(View.WaitComplete());
    ASSERT_FALSE(View.Window().isEmpty());
    View.Move(Picture.Centre.x(), Picture.Centre.y());
    View.Button("click");
    View.Keys(QStringLiteral("ctrl+c"));
    const QString Targets = View.WaitTargets(QStringLiteral("image/png"));
    ASSERT_TRUE(Targets.contains(QStringLiteral("image/png"))) << qPrintable(Targets);
    EXPECT_TRUE(Targets.contains(QStringLiteral("text/html"))) << qPrintable(Targets);
    const TFvToolResult Png = View.Clip(QStringLiteral("image/png"));
    ASSERT_EQ(Png.ExitCode, 0) << Png.Stderr.constData();
    const QString Path = Dir + QStringLiteral("/%1.png").arg(QLatin1String(Case.Name));
    {
      QFile Out(Path);
      ASSERT_TRUE(Out.open(QIODevice::WriteOnly));
      Out.write(Png.Stdout);
    }
    const TFvToolResult Check = FvTestRunTool(QStringLiteral("pngcheck"), {Path});
    EXPECT_EQ(Check.ExitCode, 0) << Check.Stdout.constData();
    // ImageMagick's decoding of the clipboard's PNG, as 8-bit RGBA rows.
    const TFvToolResult Size = FvTestRunTool(QStringLiteral("identify"), {QStringLiteral("-format"), QStringLiteral("%w %h"), Path});
    EXPECT_EQ(QString::fromUtf8(Size.Stdout).trimmed(),
              QStringLiteral("%1 %2").arg(Picture.Bitmap.width()).arg(Picture.Bitmap.height()));
    const TFvToolResult Raw = FvTestRunTool(QStringLiteral("convert"), {Path, QStringLiteral("-depth"), QStringLiteral("8"), QStringLiteral("rgba:-")});
    ASSERT_EQ(Raw.ExitCode, 0) << Raw.Stderr.constData();
    const QImage Expected = Picture.Bitmap.convertToFormat(QImage::Format_RGBA8888);
    const QByteArray ExpectedBytes(reinterpret_cast<const char*>(Expected.constBits()), Expected.sizeInBytes());
    EXPECT_EQ(Raw.Stdout.size(), ExpectedBytes.size());
    EXPECT_TRUE(Raw.Stdout == ExpectedBytes) << "pixels differ from the cached bitmap";
  }
}

}  // namespace
