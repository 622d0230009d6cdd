// The boxes of a fixture form's controls against headless Chromium's getBoundingClientRect at
// the same width (each control in a block of its own height, so one miss does not move the
// others): the controls with sizes of their own must agree within 2 px; every other miss is
// printed. And the report of invalid controls against Chromium on the shared forms with invalid
// controls: a click on the submitter raises "invalid" and OnFormInvalid for the controls, in
// the order, that Chromium fires "invalid" at; the control focused afterwards and whether the
// form submitted are Chromium's too.
#include "html/binding/tests/FvHtml.FormInvalidCases.h"
#include "html/binding/tests/FvHtml.FormTestUtil.h"
#include "html/kernel/FvHtml.Kernel.TextMeasure.h"
#include "html/scene/FvHtml.Scene.MeasureCache.h"
#include "html/viewer/control/FvHtml.Viewer.Canvas.h"
#include "html/viewer/control/FvHtml.Viewer.FormControls.h"
#include "html/viewer/control/FvHtml.Viewer.Viewport.h"
#include "platform/testing/FvTestUtil.h"

#include <QCoreApplication>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>

namespace {

// Loads the same HTML into Chromium and into a THtmlViewerViewport, then compares what the two
// report. The first test has a script list each control's box and looks up the viewport's paint
// item of the same name. The second clicks a submitter and compares three records of the outcome:
// the events a recorder saw, the controls the host callback heard of, and the focus left behind.
// Node ids are the common key there, turned into element ids through a separate parse of the same
// HTML. Without an answer from Chromium neither test compares anything.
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
  // Padding of the viewport's own would shift each box against Chromium's, where only the page's
  // margins count.
  V.SetContentPadding(QMarginsF());
  V.resize(kWidth, 900);
  V.LoadHtml(QStringLiteral("<!doctype html><html><head><meta charset=\"utf-8\"></head><body>") + Body +
             QStringLiteral("</body></html>"));
  QHash<QString, QRectF> Ours;
  for (const THtmlPaintItem& Item : V.Scene().Items) {
    THtmlViewerFormControlSnapshot S;
    // Keyed by the control's name, while Chromium's lines start with the element's id: a fixture
    // control needs the same text for both to be compared.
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
    // A control missing from Ours gives an empty rectangle at the origin, so it shows up as a miss
    // with zeros instead of being passed over.
    const QRectF Mine = Ours.value(F[0]);
    // The four edges are compared, not position and size. Left 8 and width 100 against left 9.5
    // and width 101.5 puts the right edges at 108 and 111: a miss of 3, though each number differs
    // by only 1.5.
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

// Records the "invalid" targets and cancels the events of the nodes in Prevent.
class TInvalidRecorder : public THtmlViewerFormEventDispatcher {
public:
  // AInvalid is borrowed and must outlive the recorder. The test declares its vector before the
  // viewport, so the viewport, which holds the recorder, is destroyed first.
  TInvalidRecorder(std::vector<uint64_t>* AInvalid, std::set<uint64_t> APrevent) : FInvalid(AInvalid), FPrevent(std::move(APrevent)) {}
  bool DispatchEvent(const QString& AEventType, uint64_t ATargetNodeId, bool ABubbles, bool ACancelable,
                     THtmlViewerDomEventResult& AResult) override
  {
    // Other event types are answered with true and AResult untouched, so they are neither recorded
    // nor cancelled here.
    if (AEventType != u"invalid") return true;
    EXPECT_FALSE(ABubbles);
    EXPECT_TRUE(ACancelable);
    FInvalid->push_back(ATargetNodeId);
    AResult.DefaultPrevented = FPrevent.count(ATargetNodeId) > 0;
    return true;
  }

private:
  std::vector<uint64_t>* FInvalid;
  std::set<uint64_t> FPrevent;
};

TEST(ViewerFormControlsOracle, InvalidReportMatchesChromium)
{
  const QJsonArray Answers = FormInvalidOracle();
  if (Answers.isEmpty()) FV_TEST_MISSING("the chromium form oracle gave no answer");
  InstallHtmlTextServices();
  for (size_t I = 0; I < std::size(kFormInvalidCases); ++I) {
    const TFormInvalidCase& Case = kFormInvalidCases[I];
    // Answers are paired with the cases by index, so the oracle has to return them in the order of
    // kFormInvalidCases.
    const QJsonObject Theirs = Answers[qsizetype(I)].toObject();
    const QString Html = QStringLiteral("<!doctype html><html><head><meta charset=\"utf-8\"></head><body>") +
                         QString::fromUtf16(Case.Html) + QStringLiteral("</body></html>");
    // This parse supplies the node ids for the viewport's document too. That holds only while both
    // are given the very same Html and number its nodes alike.
    const TFormFixture Ids(Html);
    std::set<uint64_t> Prevent;
    // A depth-first walk with its own stack. The visiting order does not matter, because the ids
    // end up in a set.
    std::vector<const THtmlNode*> Stack{Ids.Root.get()};
    while (!Stack.empty()) {
      const THtmlNode* N = Stack.back();
      Stack.pop_back();
      if (N->FindAttribute(u"data-prevent")) Prevent.insert(N->NodeId);
      for (const auto& C : N->Children) Stack.push_back(C.get());
    }
    std::vector<uint64_t> Dispatched;
    THtmlViewerViewport V;
    V.SetContentPadding(QMarginsF());
    V.resize(kWidth, 600);
    THtmlViewerFormControls& F = V.FormControls();
    // The recorder takes the place of page listeners, so script events are switched on along with
    // it, both before the document is loaded.
    F.FormState().SetEventDispatcher(std::make_unique<TInvalidRecorder>(&Dispatched, Prevent));
    F.FormState().SetScriptEventsEnabled(true);
    V.LoadHtml(Html);
    QStringList Reported;
    bool Submitted = false;
    F.OnFormInvalid = [&](QObject*, const THtmlViewerFormControlSnapshot& AControl, bool&) { Reported << Ids.ElementId(AControl.NodeId); };
    F.OnFormSubmit = [&](QObject*, const THtmlViewerFormSubmission&) { Submitted = true; };
    const THtmlPaintItem* Item = F.TryGetFormControlPaintItem(Ids.Id(QStringLiteral("#") + Case.Submitter));
    ASSERT_NE(Item, nullptr) << Case.Name;
    const QPointF At = Item->Rect.center();
    QMouseEvent Press(QEvent::MouseButtonPress, At, V.Canvas()->mapToGlobal(At), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(V.Canvas(), &Press);
    QMouseEvent Release(QEvent::MouseButtonRelease, At, V.Canvas()->mapToGlobal(At), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(V.Canvas(), &Release);

    QStringList Fired;
    for (const uint64_t Node : Dispatched) Fired << Ids.ElementId(Node);
    // One expected list serves both checks: cancelling an event holds back the message, but the
    // host is still told of the control.
    const std::string Expected = FormInvalidIds(Theirs.value("submitEvents"));
    EXPECT_EQ(Fired.join(u' ').toStdString(), Expected) << Case.Name << ": \"invalid\" events";
    EXPECT_EQ(Reported.join(u' ').toStdString(), Expected) << Case.Name << ": OnFormInvalid";
    EXPECT_EQ(Submitted, Theirs.value("submitted").toBool()) << Case.Name;
    EXPECT_EQ(Ids.ElementId(F.ActiveFormControlNodeId()).toStdString(), Theirs.value("focused").toString().toStdString())
        << Case.Name << ": focused control";
    // The message shown is the focused control's, unless nothing was left to report.
    const uint64_t ReportedNode = F.ReportedFormControlNodeId();
    if (ReportedNode != 0) {
      EXPECT_EQ(ReportedNode, F.ActiveFormControlNodeId()) << Case.Name;
    }
    // A message is due when the form was held back and the focus left the submitter. If each
    // invalid control cancels its event, Chromium leaves the focus on the clicked submitter, and
    // the reported node must be 0.
    EXPECT_EQ(ReportedNode != 0, !Theirs.value("submitted").toBool() && Theirs.value("focused").toString() != QLatin1String(Case.Submitter))
        << Case.Name << ": validation message";
  }
}

}  // namespace
