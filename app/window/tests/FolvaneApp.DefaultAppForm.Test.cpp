/*
 * Checks the question whether the program should become the default PDF application, from its
 * layout to the moment it may appear. The layout cases put long texts into the form, call Relayout
 * and compare the resulting rectangles. The answer tests go through FvAskDefaultPdfApp, fed from
 * the script queue or by a timer that operates the open dialog. The starter tests call Tick by
 * hand, so minutes of waiting pass at once. The script state is shared by the whole program and is
 * therefore reset at both ends of the tests that use it.
 */
#include "app/window/FolvaneApp.DefaultAppForm.h"

#include "app/shell/FolvaneApp.DialogScript.h"
#include "app/window/FolvaneApp.ThemeWidgets.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

struct TLayoutCase {
  const char* Name;
  const char* Yes;    // empty: the dialog's own text
  const char* No;
  const char* Check;
  bool Wider;         // the dialog grows beyond 460
};

class DefaultAppLayoutTest : public testing::TestWithParam<TLayoutCase> {};

}  // namespace

TEST_P(DefaultAppLayoutTest, ControlsFitWithoutOverlap)
{
  const TLayoutCase& c = GetParam();
  TfvDefaultAppForm form;
  if (*c.Yes) form.Yes()->setText(QString::fromUtf8(c.Yes));
  if (*c.No) form.No()->setText(QString::fromUtf8(c.No));
  if (*c.Check) form.Check()->setText(QString::fromUtf8(c.Check));
  // Replacing a text does not count on the form to move its controls, so the layout is computed
  // again before anything is measured.
  form.Relayout();
  EXPECT_EQ(form.width() > 460, c.Wider) << form.width();
  const QRect text = form.Text()->geometry(), check = form.Check()->geometry();
  const QRect yes = form.Yes()->geometry(), no = form.No()->geometry();
  EXPECT_LT(text.bottom(), check.top());
  EXPECT_LT(check.bottom(), yes.top());
  EXPECT_LT(yes.right(), no.left());
  EXPECT_GE(yes.left(), 16);
  // QRect::right() is the last column inside the rectangle, hence the + 1. At a width of 460 the
  // button ends at column 443, and 443 + 1 = 460 - 16 leaves the margin of 16.
  EXPECT_EQ(no.right() + 1, form.width() - 16);
  EXPECT_LE(check.right() + 1, form.width() - 16);
  EXPECT_EQ(form.height(), yes.bottom() + 1 + 16);
  // The text is measured at the width the label really got, so a label too low for its lines would
  // fail here.
  EXPECT_GE(text.height(), FvMeasureText(form.Text()->text(), form.Text()->font(), text.width(), true).height());
}

const TLayoutCase kLayoutCases[] = {
    {"GermanTexts", "", "", "", false},
    {"LongButtonText", "Folvane ab sofort für alle PDF-Dokumente verwenden", "Vielleicht später noch einmal fragen", "",
     true},
    {"LongCheckText", "", "", "Diese Frage beim Start des Programms nie wieder stellen, auch nicht nach Updates", true},
};
INSTANTIATE_TEST_SUITE_P(Window, DefaultAppLayoutTest, testing::ValuesIn(kLayoutCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(DefaultAppForm, SelfCheckFindsNoProblemsAndPicture)
{
  EXPECT_EQ(FvDefaultAppDialogLayoutProblems(), "");
  TfvDefaultAppForm form;
  FvThemeAufObjektAnwenden(&form);
  form.Relayout();
  EXPECT_FALSE(form.Check()->isChecked());
  EXPECT_TRUE(form.Yes()->isDefault());
  const QString dir = QStringLiteral(FV_BINARY_DIR "/test-png");
  QDir().mkpath(dir);
  EXPECT_TRUE(form.grab().save(dir + "/default-app.png"));
}

TEST(DefaultAppForm, ScriptedAnswers)
{
  FvScriptResetForTests();
  // dontAsk starts as the opposite of what the second answer must give, and the calls below reuse
  // it, so a value left over from the call before would be noticed.
  bool dontAsk = true;
  FvScriptAnswer({"nein", "nicht mehr fragen"});
  EXPECT_FALSE(FvAskDefaultPdfApp(dontAsk));
  EXPECT_TRUE(dontAsk);
  // Without the second word the box counts as not ticked, and the true from the first answer is
  // overwritten.
  FvScriptAnswer({"ja"});
  EXPECT_TRUE(FvAskDefaultPdfApp(dontAsk));
  EXPECT_FALSE(dontAsk);
  FvScriptCancel();
  EXPECT_FALSE(FvAskDefaultPdfApp(dontAsk));
  FvScriptResetForTests();
}

// With no entry queued the question still shows in scripted mode (the self-test answers it
// with its modal closer), instead of raising for a missing answer.
TEST(DefaultAppForm, ScriptedModeWithoutEntryShowsTheQuestion)
{
  FvScriptResetForTests();
  // This entry is used up by the first question. Script mode stays on with an empty queue, which
  // is the state the test needs.
  FvScriptAnswer({"ja"});
  bool dontAsk = false;
  ASSERT_TRUE(FvAskDefaultPdfApp(dontAsk));
  ASSERT_TRUE(FvScriptActive());
  const TfvDialogDrivenByTest driven;
  bool shown = false;
  // The timer has to be set before the question opens, because the call blocks in the modal loop
  // and the timer fires inside it. If another window is active, shown stays false and the test
  // fails.
  QTimer::singleShot(0, [&shown] {
    auto* form = dynamic_cast<TfvDefaultAppForm*>(QApplication::activeModalWidget());
    if (!form) return;
    shown = true;
    // The box is ticked before the dialog is rejected: the wish not to be asked again counts even
    // when the answer is no.
    form->Check()->setChecked(true);
    form->reject();
  });
  EXPECT_FALSE(FvAskDefaultPdfApp(dontAsk));
  EXPECT_TRUE(shown);
  EXPECT_TRUE(dontAsk);
  FvScriptResetForTests();
}

TEST(DefaultAppStarter, WaitsForTheWindowAndAModalFreeScreen)
{
  QWidget main;
  auto* starter = TfvDefaultAppStarter::CreateFor(&main);
  QPointer<TfvDefaultAppStarter> alive = starter;
  starter->Tick();  // the window is not shown yet
  EXPECT_FALSE(starter->Finished());
  main.show();
  QDialog modal(&main);
  modal.setModal(true);
  modal.show();
  starter->Tick();
  EXPECT_FALSE(starter->Finished());
  modal.hide();
  starter->Tick();
  EXPECT_TRUE(starter->Finished());
  // Three ticks add up to 1200 ms, which is 400 ms a tick, and the two ticks that found no free
  // screen count too.
  EXPECT_EQ(starter->Waited(), 1200);
  starter->Finish(false);  // only the first finish acts
  // Finishing does not delete the starter at once; it goes when deferred deletions are processed,
  // which has not happened here.
  EXPECT_TRUE(alive);
}

TEST(DefaultAppStarter, GivesUpAfterTenMinutesAndWhenTheWindowGoes)
{
  auto* main = new QWidget;
  QPointer<TfvDefaultAppStarter> starter = TfvDefaultAppStarter::CreateFor(main);
  // At 400 ms a tick, 1500 ticks make 600,000 ms or ten minutes, and one more goes past the limit.
  for (int i = 0; i < 1501; ++i) starter->Tick();  // never shown
  EXPECT_TRUE(starter->Finished());
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(starter);

  QPointer<TfvDefaultAppStarter> second = TfvDefaultAppStarter::CreateFor(main);
  delete main;
  // The starter survives its window and is merely finished by the deletion, so a tick that is
  // still due does not meet a destroyed object.
  ASSERT_TRUE(second);
  EXPECT_TRUE(second->Finished());
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(second);
}
