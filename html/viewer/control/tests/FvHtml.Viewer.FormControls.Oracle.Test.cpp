// The boxes of a fixture form's controls against headless Chromium's getBoundingClientRect at
// the same width (each control in a block of its own height, so one miss does not move the
// others): the controls with sizes of their own must agree within 2 px; every other miss is
// printed.
#include "html/kernel/FvHtml.Kernel.TextMeasure.h"
#include "html/scene/FvHtml.Scene.MeasureCache.h"
#include "html/viewer/control/FvHtml.Viewer.FormControls.h"
#include "html/viewer/control/FvHtml.Viewer.Viewport.h"
#include "platform/testing/FvTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr int kWidth = 640;

QString FixtureFile() { return QStringLiteral(FV_SOURCE_DIR "/html/viewer/control/tests/fixtures/forms.html"); }

TEST(ViewerFormControlsOracle, ControlBoxesMatchChromium)
{
  const QString Body = QString::fromUtf8(FvTestReadFile(FixtureFile()));
  ASSERT_FALSE(Body.isEmpty());
  const QStringList Chromium = FvTestChromiumRun(Body, QStringLiteral(R"(
    for (const e of document.querySelectorAll('input[id], select[id], textarea[id], button[id]')) {
      const r = e.getBoundingClientRect();
      fvOut.push([e.id, r.x, r.y, r.width, r.height].join(' '));
    })"), kWidth);
  if (Chromium.isEmpty()) FV_TEST_MISSING("chromium gave no answer");

  // The viewer program's start-up: buttons are then sized by measured text.
  InstallHtmlTextServices();
  THtmlViewerViewport V;
  V.SetContentPadding(QMarginsF());
  V.resize(kWidth, 900);
  V.LoadHtml(QStringLiteral("<!doctype html><html><head><meta charset=\"utf-8\"></head><body>") + Body +
             QStringLiteral("</body></html>"));
  QHash<QString, QRectF> Ours;
  for (const THtmlPaintItem& Item : V.Scene().Items) {
    THtmlViewerFormControlSnapshot S;
    if (Item.FormControlKind != hfckNone && V.FormControls().FormState().TryGetControl(Item.SourceNodeId, S))
      Ours.insert(S.Name, Item.Rect);
  }
  // The controls whose boxes must agree; the others are reported only.
  const QStringList Required = {QStringLiteral("sized"),  QStringLiteral("fixedselect"), QStringLiteral("fixedarea"),
                                QStringLiteral("bigbutton"), QStringLiteral("check"),     QStringLiteral("radio"),
                                QStringLiteral("button"), QStringLiteral("submit"),      QStringLiteral("reset"),
                                QStringLiteral("plain"),  QStringLiteral("select"),      QStringLiteral("wideselect")};
  int Misses = 0;
  for (const QString& Line : Chromium) {
    const QStringList F = Line.split(u' ');
    ASSERT_EQ(F.size(), 5) << Line.toStdString();
    const QRectF Theirs(F[1].toDouble(), F[2].toDouble(), F[3].toDouble(), F[4].toDouble());
    const QRectF Mine = Ours.value(F[0]);
    const double Worst = std::max({std::abs(Mine.left() - Theirs.left()), std::abs(Mine.top() - Theirs.top()),
                                   std::abs(Mine.right() - Theirs.right()), std::abs(Mine.bottom() - Theirs.bottom())});
    if (Worst <= 2) continue;
    ++Misses;
    const QString Text = QStringLiteral("%1: ours (%2, %3, %4 x %5), Chromium (%6, %7, %8 x %9)")
                             .arg(F[0])
                             .arg(Mine.left(), 0, 'f', 1).arg(Mine.top(), 0, 'f', 1).arg(Mine.width(), 0, 'f', 1).arg(Mine.height(), 0, 'f', 1)
                             .arg(Theirs.left(), 0, 'f', 1).arg(Theirs.top(), 0, 'f', 1).arg(Theirs.width(), 0, 'f', 1).arg(Theirs.height(), 0, 'f', 1);
    if (Required.contains(F[0])) ADD_FAILURE() << Text.toStdString();
    else printf("miss %s\n", qPrintable(Text));
  }
  printf("%d of %d control boxes differ from Chromium's by more than 2 px\n", Misses, int(Chromium.size()));
}

}  // namespace
