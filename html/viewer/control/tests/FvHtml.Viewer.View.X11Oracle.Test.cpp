// The viewer on a real screen: `fvhtmlview` under the test's own Xvfb and openbox. It shows
// the loading text at once and then the document, and what it shows (ImageMagick `import` of the
// window, and its own --grab) equals `fvhtml render` of the same visible band (PSNR >= 40 dB) at
// the width the scroll bar leaves to the page: all of it for a page that fits. xdotool clicks at
// the centres of the links headless Chromium lays out in the same page and width, in paragraphs,
// table cells and cell paragraphs, and at points without a link: the viewer activates exactly the
// link Chromium finds there (elementFromPoint(x, y).closest('a')); hovering shows the hand and
// the link's title; a "#fragment" link scrolls its target to where Chromium's scrollIntoView()
// puts it (2 px).
#include "html/viewer/control/tests/FvHtml.Viewer.Oracle.h"

#include "platform/testing/FvTestUtil.h"
#include "platform/testing/FvTestXServer.h"

#include <QDeadlineTimer>
#include <QImage>
#include <QProcess>
#include <QScrollBar>

#include <gtest/gtest.h>

#include <cmath>

namespace {

const QString kFixtures = QStringLiteral(FV_SOURCE_DIR "/html/viewer/control/tests/fixtures/");
constexpr int kWidth = 700, kHeight = 600;
constexpr int kHangGuardMs = 120000;  // a hang guard, not a time limit

bool HaveTools()
{
  bool All = true;
  for (const char* Tool : {"Xvfb", "openbox", "xdotool", "import", "compare", "chromium"})
    All = FvTestHaveTool(QString::fromLatin1(Tool)) && All;
  return All;
}

// fvhtmlview on the test's display, its report lines read as they come.
class TView {
public:
  TView(const TFvTestXServer& AServer, const QStringList& AArgs)
  {
    QProcessEnvironment Env = AServer.Environment();
    Env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    FProcess.setProcessEnvironment(Env);
    FProcess.start(QStringLiteral(FV_BINARY_DIR "/fvhtmlview"), AArgs);
    FDisplay = AServer.Display();
  }
  ~TView()
  {
    if (FProcess.state() == QProcess::NotRunning) return;
    FProcess.kill();
    FProcess.waitForFinished();
  }
  // Lines up to and including the first that starts with APrefix (empty when the tool ended).
  QStringList Until(const QString& APrefix)
  {
    QStringList Lines;
    const QDeadlineTimer Guard(kHangGuardMs);
    while (!Guard.hasExpired()) {
      while (FProcess.canReadLine()) {
        const QString Line = QString::fromUtf8(FProcess.readLine()).trimmed();
        Lines << Line;
        if (Line.startsWith(APrefix)) return Lines;
      }
      if (FProcess.state() == QProcess::NotRunning) break;
      FProcess.waitForReadyRead(200);
    }
    ADD_FAILURE() << "no line starting with " << qPrintable(APrefix) << "; got " << qPrintable(Lines.join(u" / "))
                  << " stderr: " << FProcess.readAllStandardError().left(400).constData();
    return {};
  }
  void Send(const QByteArray& ALine) { FProcess.write(ALine); }
  QString Window()
  {
    if (FWindow.isEmpty()) {
      const TFvToolResult R = X({QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--onlyvisible"),
                                 QStringLiteral("--name"), QStringLiteral("^fvhtmlview$")});
      FWindow = QString::fromUtf8(R.Stdout).split(u'\n', Qt::SkipEmptyParts).value(0);
    }
    return FWindow;
  }
  TFvToolResult X(const QStringList& AArgs) const
  {
    // xdotool takes its display from the environment.
    return FvTestRunTool(QStringLiteral("env"), QStringList{QStringLiteral("DISPLAY=") + FDisplay, QStringLiteral("xdotool")}
                                                    << AArgs);
  }
  // The window's picture as the screen shows it.
  QImage Shot(const QString& APath)
  {
    const TFvToolResult R = FvTestRunTool(QStringLiteral("import"), {QStringLiteral("-display"), FDisplay,
                                                                     QStringLiteral("-window"), Window(), APath});
    return R.ExitCode == 0 ? QImage(APath) : QImage();
  }
  void MoveTo(const QPointF& AP)
  {
    X({QStringLiteral("mousemove"), QStringLiteral("--window"), Window(), QString::number(std::lround(AP.x())),
       QString::number(std::lround(AP.y()))});
  }
  void Click(const QPointF& AP)
  {
    MoveTo(AP);
    X({QStringLiteral("click"), QStringLiteral("1")});
  }
  QProcess& Process() { return FProcess; }

private:
  QProcess FProcess;
  QString FDisplay;
  QString FWindow;
};

// The left AWidth columns of the top AHeight rows, as RGB.
QImage Band(const QImage& AImage, int AWidth, int AHeight)
{
  return AImage.convertToFormat(QImage::Format_RGB32).copy(0, 0, AWidth, AHeight);
}

double Psnr(const QImage& A, const QImage& B, const QString& AStem)
{
  const QString Pa = AStem + QStringLiteral("-a.png"), Pb = AStem + QStringLiteral("-b.png");
  if (!A.save(Pa) || !B.save(Pb)) return std::nan("");
  return FvViewerScaledPsnr(Pa, Pb, 1);
}

// The columns the vertical scroll bar leaves to a page taller than the window (fvhtmlview draws
// its bar in the same style), all of them for a page that fits.
int DocumentColumns(const QString& AFile, const QString& AStem)
{
  const QString Probe = AStem + QStringLiteral("-probe.png");
  if (!FvViewerRenderOurs(AFile, kWidth, Probe).isEmpty()) return kWidth;
  const bool Tall = QImage(Probe).height() > kHeight;
  QFile::remove(Probe);
  return Tall ? kWidth - QScrollBar(Qt::Vertical).sizeHint().width() : kWidth;
}

TEST(ViewerWindowX11Oracle, ShowsTheLoadingTextAtOnceAndThenWhatRenderPaints)
{
  if (!HaveTools()) FV_TEST_MISSING("Xvfb, openbox, xdotool, ImageMagick or chromium missing");
  TFvTestXServer Server;
  QString Error;
  ASSERT_TRUE(Server.Start(QSize(1024, 768), Error)) << qPrintable(Error);
  const QString Dir = FvViewerOraclePictureDir(QStringLiteral("window"));
  int Beside = 0;
  for (const char* Name : {"help-text.html", "help-table.html", "help-headings.html"}) {
    SCOPED_TRACE(Name);
    const QString File = kFixtures + QLatin1String(Name);
    const QString Stem = Dir + u'/' + QString::fromLatin1(Name).section(u'.', 0, 0);
    // A page that fits is compared at the full width, a taller one beside the bar.
    const int Columns = DocumentColumns(File, Stem);
    Beside += Columns < kWidth;
    TView View(Server, {QStringLiteral("--width"), QString::number(kWidth), QStringLiteral("--height"),
                        QString::number(kHeight), QStringLiteral("--pause"), File});
    ASSERT_FALSE(View.Until(QStringLiteral("loading")).isEmpty());
    // The loading text in its grey at the top left, nothing of the document yet.
    const QImage Loading = View.Shot(Stem + QStringLiteral("-loading.png"));
    ASSERT_FALSE(Loading.isNull());
    int Grey = 0, Dark = 0, Right = 0;
    for (int Y = 0; Y < Loading.height(); ++Y)
      for (int X = 0; X < std::min(Loading.width(), Columns); ++X) {
        const QColor C = Loading.pixelColor(X, Y);
        const bool Ink = C.lightness() < 200;
        if (Ink && Y >= 14 && Y < 40 && X < 300) {
          ++Grey;
          Right += X > 140;  // the whole text, not a narrow canvas's first words
        }
        else if (Ink) ++Dark;
      }
    EXPECT_GT(Grey, 50);
    EXPECT_GT(Right, 10);
    EXPECT_EQ(Dark, 0);
    View.Send("\n");
    ASSERT_FALSE(View.Until(QStringLiteral("complete")).isEmpty());
    const QImage Shown = View.Shot(Stem + QStringLiteral("-shown.png"));
    ASSERT_FALSE(Shown.isNull());
    const QString Rendered = Stem + QStringLiteral("-render.png");
    ASSERT_EQ(FvViewerRenderOurs(File, Columns, Rendered), QString());
    const QImage Render = FvViewerToHeight(QImage(Rendered), Columns, kHeight);
    const double OnScreen =
        Psnr(Band(Shown, Columns, kHeight), Band(Render, Columns, kHeight), Stem + QStringLiteral("-screen"));
    EXPECT_GE(OnScreen, 40) << "see " << qPrintable(Stem) << "-shown.png and -render.png";
    std::printf("  %-22s on screen %6.2f dB, %d columns\n", Name, OnScreen, Columns);
  }
  EXPECT_GE(Beside, 1) << "no fixture needs the scroll bar";
  // --grab writes what the window shows once the document is complete.
  const QString Grab = Dir + QStringLiteral("/help-text-grab.png");
  QFile::remove(Grab);
  const int Columns = DocumentColumns(kFixtures + QStringLiteral("help-text.html"), Dir + QStringLiteral("/help-text"));
  TView View(Server, {QStringLiteral("--width"), QString::number(kWidth), QStringLiteral("--height"), QString::number(kHeight),
                      QStringLiteral("--grab"), Grab, kFixtures + QStringLiteral("help-text.html")});
  ASSERT_FALSE(View.Until(QStringLiteral("grabbed")).isEmpty());
  ASSERT_TRUE(View.Process().waitForFinished(kHangGuardMs));
  EXPECT_EQ(View.Process().exitCode(), 0);
  const QImage Grabbed(Grab);
  ASSERT_EQ(Grabbed.size(), QSize(kWidth, kHeight));
  const QImage Render = FvViewerToHeight(QImage(Dir + QStringLiteral("/help-text-render.png")), Columns, kHeight);
  EXPECT_GE(Psnr(Band(Grabbed, Columns, kHeight), Band(Render, Columns, kHeight), Dir + QStringLiteral("/grab")), 40);
}

struct TChromiumPoint {
  QPointF Point;
  QString Href;  // empty: no link there
};

// Chromium's answers for the fixture at the page's width: the centre of every link box and of
// the first line of every element without a link, each with the link elementFromPoint finds
// there; then the scroll positions scrollIntoView gives the fragment targets.
bool AskChromium(const QString& AFile, int AColumns, QList<TChromiumPoint>& APoints, QHash<QString, double>& AScrolls)
{
  const QStringList Out = FvTestChromiumRun(QString::fromUtf8(FvTestReadFile(AFile)), QStringLiteral(R"(
    const pts = [];
    for (const a of document.querySelectorAll('a[href]'))
      for (const r of a.getClientRects()) pts.push([r.left + r.width / 2, r.top + r.height / 2]);
    for (const e of document.querySelectorAll('p, h2, td'))
      if (!e.querySelector('a')) { const r = e.getClientRects()[0]; if (r) pts.push([r.left + 6, r.top + r.height / 2]); }
    for (const [x, y] of pts) {
      const e = document.elementFromPoint(x, y), a = e && e.closest('a[href]');
      fvOut.push('point ' + x + ' ' + y + ' ' + (a ? a.getAttribute('href') : ''));
    }
    for (const id of ['setup']) { document.getElementById(id).scrollIntoView(); fvOut.push('scroll ' + id + ' ' + window.scrollY); }
  )"), AColumns);
  for (const QString& L : Out) {
    const QStringList F = L.split(u' ');
    if (F.value(0) == u"point" && F.size() >= 3)
      APoints.append({QPointF(F[1].toDouble(), F[2].toDouble()), F.mid(3).join(u' ')});
    else if (F.value(0) == u"scroll" && F.size() == 3)
      AScrolls.insert(F[1], F[2].toDouble());
  }
  return !APoints.isEmpty();
}

TEST(ViewerWindowX11Oracle, ClicksActivateTheLinkChromiumFindsAtThePoint)
{
  if (!HaveTools()) FV_TEST_MISSING("Xvfb, openbox, xdotool, ImageMagick or chromium missing");
  const QString File = kFixtures + QStringLiteral("links-help.html");
  const int Columns = DocumentColumns(File, FvViewerOraclePictureDir(QStringLiteral("window")) + QStringLiteral("/links"));
  EXPECT_LT(Columns, kWidth) << "the fixture should need the scroll bar";
  QList<TChromiumPoint> Points;
  QHash<QString, double> Scrolls;
  ASSERT_TRUE(AskChromium(File, Columns, Points, Scrolls));
  TFvTestXServer Server;
  QString Error;
  ASSERT_TRUE(Server.Start(QSize(1024, 768), Error)) << qPrintable(Error);
  TView View(Server, {QStringLiteral("--width"), QString::number(kWidth), QStringLiteral("--height"), QString::number(kHeight), File});
  ASSERT_FALSE(View.Until(QStringLiteral("complete")).isEmpty());
  ASSERT_FALSE(View.Window().isEmpty());
  // A resting place without a link, and a link whose hover line closes each step.
  const QPointF Rest(Columns - 10, kHeight - 10);
  QPointF Sentinel;
  for (const TChromiumPoint& P : Points)
    if (P.Href == u"guide.html") Sentinel = P.Point;
  ASSERT_FALSE(Sentinel.isNull());
  View.MoveTo(Sentinel);
  const QStringList Hover = View.Until(QStringLiteral("hover guide.html"));
  ASSERT_FALSE(Hover.isEmpty());
  // The hand over the link and its title as the hint.
  EXPECT_EQ(Hover.last(), u"hover guide.html|cursor=hand|hint=The user guide");
  View.MoveTo(Rest);
  ASSERT_FALSE(View.Until(QStringLiteral("hover |")).isEmpty());

  int Links = 0, Plain = 0;
  QString Fragment;
  for (const TChromiumPoint& P : Points) {
    if (P.Point.y() >= kHeight - 20 || P.Point.x() >= Columns) continue;
    if (P.Href.startsWith(u'#')) {
      Fragment = Fragment.isEmpty() ? P.Href : Fragment;
      continue;  // followed last: it scrolls
    }
    if (P.Href == u"guide.html") continue;
    SCOPED_TRACE(qPrintable(QStringLiteral("%1,%2 %3").arg(P.Point.x()).arg(P.Point.y()).arg(P.Href)));
    View.Click(P.Point);
    View.MoveTo(Sentinel);
    const QStringList Lines = View.Until(QStringLiteral("hover guide.html"));
    QStringList Activated;
    for (const QString& L : Lines)
      if (L.startsWith(u"activate ")) Activated << L.mid(9);
    EXPECT_EQ(Activated, P.Href.isEmpty() ? QStringList() : QStringList({P.Href}));
    (P.Href.isEmpty() ? Plain : Links) += 1;
    View.MoveTo(Rest);
    ASSERT_FALSE(View.Until(QStringLiteral("hover |")).isEmpty());
  }
  EXPECT_GE(Links, 5);
  EXPECT_GE(Plain, 4);
  // The fragment link: its target comes to where Chromium scrolls it.
  ASSERT_EQ(Fragment, u"#setup");
  for (const TChromiumPoint& P : Points)
    if (P.Href == Fragment) {
      View.Click(P.Point);
      break;
    }
  const QStringList Lines = View.Until(QStringLiteral("scrolled "));
  ASSERT_FALSE(Lines.isEmpty());
  ASSERT_TRUE(Scrolls.contains(QStringLiteral("setup")));
  EXPECT_NEAR(Lines.last().mid(9).toDouble(), Scrolls.value(QStringLiteral("setup")), 2);
}

}  // namespace
