// The print dialog offscreen: one open at a time, stored values, enable rules, the preview per
// arrangement, the page field, and printing through a recording back-end; the window commands.
#include "app/window/FolvaneApp.PrintForm.h"

#include "app/document/FolvaneApp.Document.h"
#include "app/shell/FolvaneApp.Busy.h"
#include "app/shell/FolvaneApp.DialogScript.h"
#include "app/shell/FolvaneApp.Settings.h"
#include "app/window/FolvaneApp.Main.h"
#include "pdf/core/Folvane.Document.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QKeyEvent>

#include <gtest/gtest.h>

namespace {

// Types like a user, so that the field reports an edit.
void Type(QWidget* AWidget, const QString& AText)
{
  // Each character goes out as a key press of its own with key code 0, because a line edit takes
  // what it inserts from the event's text. sendEvent delivers before it returns, so the field
  // holds the whole text when the loop ends.
  for (const QChar c : AText) {
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
    QApplication::sendEvent(AWidget, &press);
  }
}

// Stands in for a real printer: Duplex and StopAfter steer it, while the other fields record what
// the last Print call received. The fixture keeps a shared pointer to it, so a test can read the
// counters after the dialog is gone.
class TRecordingBackend : public IzrPrintBackend {
public:
  QString Name() override { return QStringLiteral("Probe"); }
  std::vector<TzrPrinterInfo> Printers() override
  {
    TzrPrinterInfo p;
    p.Name = QStringLiteral("probe");
    p.DisplayName = QStringLiteral("Probedrucker");
    p.IsDefault = true;
    p.Sources = {{QStringLiteral("main"), QStringLiteral("Hauptfach")}, {QStringLiteral("photo"), QStringLiteral("Fotofach")}};
    // Read again at every call, so a change to Duplex reaches the next query for printers.
    p.SupportsDuplex = Duplex;
    p.SupportsColor = true;
    return {p};
  }
  QString DefaultPrinter() override { return QStringLiteral("probe"); }
  // The name is ignored, since there is one printer. The result is a copy by value, which matters
  // because the list it comes from is a temporary.
  TzrPrinterInfo PrinterInfo(const QString&) override { return Printers()[0]; }
  // Jobs adds up over the whole test, but Drawn starts from zero with each job. Sheets is set
  // before drawing begins and so keeps the full count even for a job that is stopped.
  void Print(const TzrRenderedReport& AReport, const TzrPrintSettings& ASettings) override
  {
    ++Jobs;
    Sheets = AReport.Count();
    Settings = ASettings;
    Drawn = 0;
    for (int i = 0; i < AReport.Count(); ++i) {
      // The loop has no way out of its own after a stop request, so this call has to end it by
      // throwing. With StopAfter 2 the request comes after the second sheet, the third call leaves
      // Print, and Drawn stays at 2.
      AReport.ResolvedPage(i);
      if (++Drawn == StopAfter) FvBusyRequestCancel();  // the busy window's button, pressed now
    }
  }
  bool Duplex = true;
  // Drawn is at least 1 when compared, so -1 means that the job is never stopped.
  int StopAfter = -1;
  int Drawn = 0;
  int Jobs = 0;
  int Sheets = 0;
  TzrPrintSettings Settings;
};

class PrintForm : public testing::Test {
protected:
  void SetUp() override
  {
    // The settings object is shared by the tests of this process. Without blanking these keys, an
    // arrangement or printer stored by one test would preset the dialog of the next.
    for (const char* key : {"druck.papier", "druck.massstab", "druck.anordnung", "druck.problatt", "druck.beidseitig",
                            "druck.broschuere", "druck.drucker"})
      FvSettings().SetString(QString::fromLatin1(key), QString());
    // Registered before a test opens a dialog, so that the dialog finds this printer and takes it
    // as the default.
    Backend = std::make_shared<TRecordingBackend>();
    ZrRegisterPrintBackend(Backend);
    TpdfDocument pdf;
    // Ten A4 pages are the basis of the sheet counts expected below, such as 3 sheets at four
    // pages each.
    for (int i = 0; i < 10; ++i)
      pdf.InsertPage(i, TpdfRect::Create(0, 0, 595.28, 841.89))->SetContentData("0.1 0.3 0.8 rg 40 40 500 760 re f", false);
    Doc.LoadPdf(QStringLiteral("zehn.pdf"), pdf.SaveToBytes(), QString());
  }
  void TearDown() override
  {
    // Doc is a member of the fixture and dies soon after this, so a dialog that still borrows it
    // has to go first. Closing alone may leave the object alive until a later turn of the event
    // loop, hence the delete.
    if (TfvPrintForm* f = FvPrintDialog()) {
      f->close();
      delete f;
    }
    ZrRegisterPrintBackend(nullptr);
  }

  std::shared_ptr<TRecordingBackend> Backend;
  TfvDocument Doc;
};

TEST_F(PrintForm, SecondDialogClosesTheFirstWhichHearsDashOnce)
{
  // Each caller collects its answers in a list, so a second "-" would make the comparison with a
  // one-element list fail.
  QStringList first, second;
  FvShowPrintDialog(Doc, 0, [&](const QString& A) { first << A; }, false, paNormal);
  TfvPrintForm* two = FvShowPrintDialog(Doc, 0, [&](const QString& A) { second << A; }, false, paNormal);
  EXPECT_EQ(first, QStringList{QStringLiteral("-")});
  EXPECT_EQ(FvPrintDialog(), two);
  // Closing may free the form, so the later check goes through a QPointer, which turns null
  // instead of dangling.
  QPointer<TfvPrintForm> shown = two;
  two->close();
  EXPECT_EQ(second, QStringList{QStringLiteral("-")});
  EXPECT_TRUE(!shown || !shown->isVisible());  // gone from the screen, not only told
  // Escape closes it the same way.
  QStringList third;
  shown = FvShowPrintDialog(Doc, 0, [&](const QString& A) { third << A; }, false, paNormal);
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(shown, &escape);
  EXPECT_EQ(third, QStringList{QStringLiteral("-")});
  EXPECT_TRUE(!shown || !shown->isVisible());
}

TEST_F(PrintForm, StoredValuesAreClampedAndRulesApply)
{
  // Both values lie outside what the dialog accepts and must be stored before it opens. The 9 ends
  // up as paper taken from the page, and the scale of 5 is raised to 10.
  FvSettings().SetInt(QStringLiteral("druck.papier"), 9);
  FvSettings().SetInt(QStringLiteral("druck.massstab"), 5);
  TfvPrintForm* f = FvShowPrintDialog(Doc, 0, {}, true, paNormal);
  const TfvPrintLayout l = f->Layout();
  EXPECT_TRUE(l.PaperFromPage);
  EXPECT_EQ(l.Scale, 10);
  f->TestSet(QStringLiteral("anordnung"), QStringLiteral("1"));
  // Layout gives the overlap in points: 6 mm * 72 / 25.4 is about 17.008.
  EXPECT_NEAR(f->Layout().Overlap, 6 * 72 / 25.4, 1e-9);
}

TEST_F(PrintForm, ArrangementsChangeThePreview)
{
  TfvPrintForm* f = FvShowPrintDialog(Doc, 0, {}, true, paNormal);
  f->TestSet(QStringLiteral("papier"), QStringLiteral("0"));
  ASSERT_TRUE(f->TestPreviewOk()) << f->TestInfo().toStdString();
  const QImage normal = f->PreviewImage();
  EXPECT_TRUE(f->TestInfo().contains(QStringLiteral("10 Seiten auf 10 Blatt"))) << f->TestInfo().toStdString();
  f->TestSet(QStringLiteral("anordnung"), QString::number(paMultiple));
  f->TestSet(QStringLiteral("problatt"), QStringLiteral("1"));
  // Entry 1 stands for four pages per sheet, so 10 pages need 3 sheets, the last one half filled.
  EXPECT_TRUE(f->TestInfo().contains(QStringLiteral("10 Seiten auf 3 Blatt"))) << f->TestInfo().toStdString();
  EXPECT_NE(f->PreviewImage(), normal);
  f->TestSet(QStringLiteral("anordnung"), QString::number(paBooklet));
  // A booklet is filled up to a multiple of four pages: 10 becomes 12, and at two pages side by
  // side that makes 6. The same pairing makes the preview wider than high.
  EXPECT_TRUE(f->TestInfo().contains(QStringLiteral("auf 6 Blatt"))) << f->TestInfo().toStdString();
  EXPECT_GT(f->PreviewImage().width(), f->PreviewImage().height());
  f->TestSet(QStringLiteral("anordnung"), QString::number(paPoster));
  // Each page is spread over 9 sheets here, so 10 pages give 90.
  EXPECT_TRUE(f->TestInfo().contains(QStringLiteral("auf 90 Blatt"))) << f->TestInfo().toStdString();
  // Fewer pages while a late sheet shows: the last existing sheet.
  f->TestSet(QStringLiteral("blatt"), QStringLiteral("80"));
  f->TestSet(QStringLiteral("bereich"), QStringLiteral("1-2"));
  // Two pages at 9 sheets each leave 18, so the chosen sheet 80 falls back to 18.
  EXPECT_TRUE(f->TestInfo().endsWith(QStringLiteral("Blatt 18 von 18"))) << f->TestInfo().toStdString();
}

TEST_F(PrintForm, TypingSelectsPagesAndInvalidTextBlocksPrinting)
{
  TfvPrintForm* f = FvShowPrintDialog(Doc, 0, {}, true, paNormal);
  // The document has pages 1 to 10: "0" and "11" lie just outside, "1-" has an open end, and "a-3"
  // does not start with a number.
  for (const char* text : {"0", "11", "1-", "a-3"}) {
    f->RangeEdit()->clear();
    f->RangeEdit()->setFocus();
    Type(f->RangeEdit(), QString::fromLatin1(text));
    EXPECT_TRUE(f->RangePagesRadio()->isChecked());
    // An edit only schedules the new preview. Firing the timer by hand does the pending work at
    // once, and the button and the info text are checked after that.
    EXPECT_TRUE(f->PreviewPending());
    f->FirePreviewTimer();
    const bool valid = QByteArray(text) == "1-";  // an open end runs to the last page
    EXPECT_EQ(f->PrintButton()->isEnabled(), valid) << text;
    if (!valid) {
      EXPECT_TRUE(f->TestInfo().startsWith(QStringLiteral("Seitenauswahl ungültig – z. B. 1-3, 5, 8"))) << text;
    }
  }
  f->TestSet(QStringLiteral("bereich"), QString(10000, u','));
  EXPECT_FALSE(f->PrintButton()->isEnabled());
  // Called directly, this does not pass through the disabled button, so PrintClick itself has to
  // refuse the invalid range.
  f->PrintClick();
  EXPECT_EQ(Backend->Jobs, 0);
}

TEST_F(PrintForm, BookletOnDuplexPrinterPrintsShortEdge)
{
  TfvPrintForm* f = FvShowPrintDialog(Doc, 0, {}, true, paBooklet);
  // The stored duplex choice is blank and the printer can print both sides, so the booklet
  // arrangement picks the short edge itself. Entry 1 of "broschuere" then turns duplex off
  // although the printer supports it.
  EXPECT_EQ(f->Settings().Duplex, dxShortEdge);
  f->TestSet(QStringLiteral("broschuere"), QStringLiteral("1"));
  EXPECT_EQ(f->Settings().Duplex, dxNone);
  EXPECT_EQ(f->Settings().PrinterName, QStringLiteral("probe"));
}

TEST_F(PrintForm, PrintingStoresTheValuesAndHandsTheSheetsOver)
{
  QStringList done;
  TfvPrintForm* f = FvShowPrintDialog(Doc, 0, [&](const QString& A) { done << A; }, true, paMultiple);
  f->TestSet(QStringLiteral("problatt"), QStringLiteral("1"));
  f->PrintClick();
  EXPECT_EQ(FvPrintDialog(), nullptr);
  // Two rounds let queued work run, and also work which that queues in turn, before the job and
  // the caller's answer are checked.
  QApplication::processEvents();
  QApplication::processEvents();
  // An empty string reports a finished print, in contrast to the "-" of a dialog that printed
  // nothing.
  EXPECT_EQ(done, QStringList{QString()});
  EXPECT_EQ(Backend->Jobs, 1);
  EXPECT_EQ(Backend->Sheets, 3);
  // The fallback -1 is no valid choice, so a value that was not stored cannot pass by accident.
  EXPECT_EQ(FvSettings().GetInt(QStringLiteral("druck.anordnung"), -1), int(paMultiple));
  EXPECT_EQ(FvSettings().GetInt(QStringLiteral("druck.problatt"), -1), 1);
  EXPECT_EQ(FvSettings().GetString(QStringLiteral("druck.drucker"), QString()), QStringLiteral("probe"));
}

TEST_F(PrintForm, WindowCommandsPrintAndOpenTheDialog)
{
  TfvMainForm form;
  form.ExecuteCommand(QStringLiteral("file.new"));
  ASSERT_EQ(form.TabCount(), 1);
  form.ExecuteCommand(QStringLiteral("file.print"));
  EXPECT_EQ(form.LastError(), QString());
  EXPECT_EQ(Backend->Jobs, 1);
  // The new document has a single page, and the direct print sends it without opening the dialog.
  EXPECT_EQ(Backend->Sheets, 1);
  form.ExecuteCommand(QStringLiteral("file.printlayout"));
  ASSERT_NE(FvPrintDialog(), nullptr);
  EXPECT_EQ(FvPrintDialog()->Layout().Arrange, paMultiple);
  // The layout dialog is still open here, so this command also goes through the replacement of one
  // dialog by another.
  form.ExecuteCommand(QStringLiteral("file.printadv"));
  ASSERT_NE(FvPrintDialog(), nullptr);
}

// Stopping in the busy window ends quick print and the dialog's print before the next sheet,
// without an error message; the dialog's caller hears "-" (nothing printed).
TEST_F(PrintForm, StopInTheBusyWindowEndsWithinOneSheet)
{
  // Applies to both jobs below, because Drawn restarts at zero for each.
  Backend->StopAfter = 2;
  TfvMainForm form;
  form.OpenBytes(QStringLiteral("zehn.pdf"), Doc.SaveToBytes(), QString());
  ASSERT_EQ(form.TabCount(), 1);
  form.ExecuteCommand(QStringLiteral("file.print"));
  EXPECT_EQ(Backend->Jobs, 1);
  // The job was handed over complete with 10 sheets; the stop shows in Drawn alone.
  EXPECT_EQ(Backend->Sheets, 10);
  EXPECT_EQ(Backend->Drawn, 2);
  EXPECT_EQ(form.LastError(), QString());

  QStringList done;
  TfvPrintForm* f = FvShowPrintDialog(Doc, 0, [&](const QString& A) { done << A; }, false, paNormal);
  f->PrintClick();
  QApplication::processEvents();
  QApplication::processEvents();
  EXPECT_EQ(Backend->Jobs, 2);
  EXPECT_EQ(Backend->Drawn, 2);
  EXPECT_EQ(done, QStringList{QStringLiteral("-")});
}

// The print dialog and the presentation borrow the document: they close with it, and with the
// window, instead of drawing a freed document later.
TEST_F(PrintForm, DialogAndPresentationCloseWithTheirDocumentAndWindow)
{
  {
    // The inner scope destroys the window while a dialog and a presentation are still open, which
    // is the second half of the test. The first half closes just the tab.
    TfvMainForm form;
    form.ExecuteCommand(QStringLiteral("file.new"));
    form.ExecuteCommand(QStringLiteral("file.printadv"));
    ASSERT_NE(FvPrintDialog(), nullptr);
    // Queued before the command, since the question about saving is asked while file.close runs.
    FvScriptAnswer({QStringLiteral("nein")});  // a new document counts as changed: not saved
    form.ExecuteCommand(QStringLiteral("file.close"));
    FvScriptResetForTests();
    ASSERT_EQ(form.TabCount(), 0);
    EXPECT_EQ(FvPrintDialog(), nullptr);
    form.ExecuteCommand(QStringLiteral("file.new"));
    form.ExecuteCommand(QStringLiteral("file.printadv"));
    form.ExecuteCommand(QStringLiteral("view.present"));
    ASSERT_NE(form.Presentation(), nullptr);
  }
  EXPECT_EQ(FvPrintDialog(), nullptr);
  for (QWidget* w : QApplication::topLevelWidgets())
    EXPECT_NE(w->objectName(), QStringLiteral("presentation"));
  QWidget other;  // a later window's events reach no view of the freed documents
  other.resize(300, 200);
  other.show();
  QCoreApplication::processEvents();
}

}  // namespace
