// "#fragment" navigation against headless Chromium: every target of the links fixture is scrolled
// to the top and must land where Chromium's scrollIntoView() puts it in the same page and width
// (within 2 px); a hidden target lands where Chromium puts the content the viewer falls back to
// (its parent, else what follows it), and the link under the centre of every link box is the one
// Chromium's elementFromPoint(x, y).closest('a') finds, with points without a link answering none.
#include "html/viewer/control/FvHtml.Viewer.Control.h"

#include "platform/testing/FvTestUtil.h"

#include <gtest/gtest.h>

namespace {

constexpr int kWidth = 700;

QString FixtureFile() { return QStringLiteral(FV_SOURCE_DIR "/html/viewer/control/tests/fixtures/links-help.html"); }

TEST(ViewerLinksOracle, FragmentsScrollWhereChromiumScrollsThem)
{
  // Fragment as a link names it, and the element Chromium scrolls to for it.
  const QList<QPair<QString, QString>> Targets = {
      {QStringLiteral("#setup"), QStringLiteral("setup")},           {QStringLiteral("#a+b"), QStringLiteral("a+b")},
      {QStringLiteral("#with%20space"), QStringLiteral("with space")}, {QStringLiteral("#%C3%84"), QString(QChar(0xC4))},
      {QStringLiteral("#Top"), QStringLiteral("Top")},               {QStringLiteral("#hidden-target"), QStringLiteral("after-hidden")},
      {QStringLiteral("#hidden-in"), QStringLiteral("wrap")},
  };
  QString Script = QStringLiteral("for (const id of [");
  for (const auto& T : Targets) Script += QStringLiteral("'%1',").arg(T.second);
  Script += QStringLiteral("]) { window.scrollTo(0, 0); document.getElementById(id).scrollIntoView(); fvOut.push(String(window.scrollY)); }");
  const QStringList Chromium = FvTestChromiumRun(QString::fromUtf8(FvTestReadFile(FixtureFile())), Script, kWidth);
  if (Chromium.isEmpty()) FV_TEST_MISSING("chromium gave no answer");
  ASSERT_EQ(Chromium.size(), Targets.size());
  THtmlViewer Viewer;
  Viewer.resize(kWidth, 900);
  Viewer.show();
  Viewer.LoadHtml(QString::fromUtf8(FvTestReadFile(FixtureFile())));
  Viewer.Viewport()->SetCaptureSnapshotMode(true);
  for (qsizetype I = 0; I < Targets.size(); ++I) {
    SCOPED_TRACE(qPrintable(Targets[I].first));
    Viewer.Viewport()->SetScrollPositionY(0);
    ASSERT_TRUE(Viewer.ScrollToHtmlFragment(Targets[I].first));
    EXPECT_NEAR(Viewer.Viewport()->ScrollPositionY(), Chromium[I].toDouble(), 2);
  }
}

TEST(ViewerLinksOracle, TheLinkUnderAPointIsTheOneChromiumFinds)
{
  const QStringList Chromium = FvTestChromiumRun(QString::fromUtf8(FvTestReadFile(FixtureFile())), QStringLiteral(R"(
    const pts = [];
    for (const a of document.querySelectorAll('a[href]'))
      for (const r of a.getClientRects()) pts.push([r.left + r.width / 2, r.top + r.height / 2]);
    for (const e of document.querySelectorAll('p, h2, td'))
      if (!e.querySelector('a')) { const r = e.getClientRects()[0]; if (r) pts.push([r.left + 6, r.top + r.height / 2]); }
    for (const [x, y] of pts) {
      const e = document.elementFromPoint(x, y), a = e && e.closest('a[href]');
      fvOut.push(x + ' ' + y + ' ' + (a ? a.getAttribute('href') : ''));
    })"), kWidth);
  if (Chromium.isEmpty()) FV_TEST_MISSING("chromium gave no answer");
  THtmlViewer Viewer;
  Viewer.resize(kWidth, 900);
  Viewer.show();
  Viewer.LoadHtml(QString::fromUtf8(FvTestReadFile(FixtureFile())));
  Viewer.Viewport()->SetCaptureSnapshotMode(true);
  int Links = 0;
  for (const QString& Line : Chromium) {
    const QStringList F = Line.split(u' ');
    ASSERT_GE(F.size(), 2);
    const QPointF P(F[0].toDouble(), F[1].toDouble());
    const QString Href = F.mid(2).join(u' ');
    EXPECT_EQ(Viewer.Viewport()->LinkHrefAt(P), Href) << "at " << P.x() << "," << P.y();
    Links += !Href.isEmpty();
  }
  EXPECT_GE(Links, 7);
}

}  // namespace
