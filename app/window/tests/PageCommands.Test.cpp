// The window's page and bookmark commands: each changes the open document as one undo step,
// checked on the saved file with pdfinfo and qpdf; extracted and split parts are new files.
// Without side panels (window tests) the selection is the current page and no bookmark.
#include "app/commands/FolvaneApp.PageOps.h"
#include "app/document/FolvaneApp.Document.h"
#include "app/shell/FolvaneApp.DialogScript.h"
#include "app/window/FolvaneApp.CmdPages.h"
#include "app/window/FolvaneApp.Main.h"
#include "app/window/FolvaneApp.PageView.h"
#include "pdf/core/Folvane.Document.h"
#include "platform/testing/FvTestUtil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

QString Tracemonkey() { return FvTestCorpusDir() + "/pdfjs-test-pdfs/tracemonkey.pdf"; }

// A fresh folder per test for the written files.
QString Folder(const char* AName)
{
  // The folder name is fixed for each caller, so files of an earlier run may still lie there. They
  // are removed first because the split test counts the files it finds.
  const QString dir = FvTestTempDir() + "/seiten-" + AName;
  QDir(dir).removeRecursively();
  QDir().mkpath(dir);
  return dir;
}

// Gives -1 when pdfinfo prints no "Pages:" line, as for a missing or unreadable file, so the
// caller's comparison fails with a clear number.
int PdfInfoPages(const QString& AFile)
{
  const TFvToolResult r = FvTestRunTool("pdfinfo", {AFile});
  const QRegularExpressionMatch m = QRegularExpression("Pages:\\s+(\\d+)").match(QString::fromUtf8(r.Stdout));
  return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// qpdf's view of the file: its pages and its outline tree.
QJsonObject QpdfJson(const QString& AFile)
{
  // Output that is not JSON ends as an empty object. A caller then sees an empty outline array,
  // and its size check reports the failure.
  const TFvToolResult r = FvTestRunTool("qpdf", {"--json", "--json-key=pages", "--json-key=outlines", AFile});
  return QJsonDocument::fromJson(r.Stdout).object();
}

// The scripted dialog answers live outside the window and outlast a test. They are therefore reset
// both before and after each one, so that an unused answer cannot reach the next test.
class PageCommands : public testing::Test {
protected:
  void SetUp() override
  {
    FvScriptResetForTests();
    FvScriptAnswer({});  // scripted: no dialog opens
    FvScriptClear();
  }
  void TearDown() override { FvScriptResetForTests(); }

  // Opens tracemonkey (14 pages) in a new window.
  void Open(TfvMainForm& AForm)
  {
    // ASSERT_EQ returns without a value, so this helper has to be void and fills a window made by
    // the caller.
    AForm.resize(1000, 700);
    AForm.ExecuteCommand("file.openpath:" + Tracemonkey());
    ASSERT_EQ(AForm.TabCount(), 1) << AForm.LastError().toStdString();
  }
  static QString SaveAs(TfvMainForm& AForm, const QString& AFile)
  {
    // The answer must be queued before the command runs, since the command asks for the file name
    // while it executes. The path comes back whether or not the save worked; callers find out by
    // reading the file.
    FvScriptAnswer({AFile});
    AForm.ExecuteCommand("file.saveas");
    return AFile;
  }
};

TEST_F(PageCommands, WithoutADocumentEveryGroupSaysSo)
{
  TfvMainForm form;
  for (const char* command : {"page.rotateleft", "page.split", "outline.add", "outline.delete", "tags.type"}) {
    SCOPED_TRACE(command);
    form.ExecuteCommand(command);
    EXPECT_EQ(form.LastError(), "Kein Dokument geöffnet.");
  }
}

TEST_F(PageCommands, RotateDeleteMoveAndInsertChangeTheSavedFile)
{
  FV_REQUIRE_TOOL("qpdf");
  FV_REQUIRE_TOOL("pdfinfo");
  TfvMainForm form;
  Open(form);
  TfvDocument& doc = *form.ActiveTab()->Doc;
  TfvPageView& view = *form.ActiveTab()->View;
  // The view counts pages from 0 while pdfinfo and qpdf count from 1, so this is the third page.
  view.GoToPage(2);
  form.ExecuteCommand("page.rotateleft");
  form.ExecuteCommand("page.rotateleft");
  form.ExecuteCommand("page.rotateright");
  // Left, left, right is -90 - 90 + 90 = -90, stored as 270. Opposite turns do not cancel in the
  // undo list: each command is its own step.
  EXPECT_EQ(doc.UndoCount(), 3);
  EXPECT_EQ(doc.Pdf()->GetPage(2)->Rotate(), 270);

  // Deleting asks first, and any test of it has to queue the reply. "nein" leaves all 14 pages.
  FvScriptAnswer({"nein"});
  form.ExecuteCommand("page.delete");
  EXPECT_EQ(doc.Pdf()->PageCount(), 14);
  view.GoToPage(5);
  FvScriptAnswer({"ja"});
  form.ExecuteCommand("page.delete");  // the sixth page goes
  EXPECT_EQ(doc.Pdf()->PageCount(), 13);
  EXPECT_EQ(FvScriptMessages().size(), 0);

  // Moving the last page down moves nothing and leaves the view there.
  view.GoToPage(12);
  // The count is compared with this starting value, so the check does not depend on how many steps
  // the commands above have made.
  const int32_t undo = doc.UndoCount();
  form.ExecuteCommand("page.movedown");
  EXPECT_EQ(doc.UndoCount(), undo);
  EXPECT_EQ(view.CurrentPage(), 12);
  form.ExecuteCommand("page.moveup");
  EXPECT_EQ(doc.UndoCount(), undo + 1);
  // The view follows the page it moved, from index 12 to 11.
  EXPECT_EQ(view.CurrentPage(), 11);

  view.GoToPage(0);
  form.ExecuteCommand("page.insertblank");
  // 13 pages plus the blank one. It goes in behind the current page 0, and the view moves on to it
  // at index 1.
  EXPECT_EQ(doc.Pdf()->PageCount(), 14);
  EXPECT_EQ(view.CurrentPage(), 1);

  const QString saved = SaveAs(form, Folder("geaendert") + "/geaendert.pdf");
  ASSERT_EQ(PdfInfoPages(saved), 14) << form.LastError().toStdString();
  // The rotated third page moved one on behind the blank page inserted after the first.
  const TFvToolResult info = FvTestRunTool("pdfinfo", {"-f", "1", "-l", "14", saved});
  QString rotations;
  QRegularExpressionMatchIterator it = QRegularExpression("rot:\\s+(\\d+)").globalMatch(QString::fromUtf8(info.Stdout));
  while (it.hasNext()) rotations += it.next().captured(1) + u' ';
  // The deletion at index 5 and the swap of the last two pages both happen behind the rotated
  // page. Only the blank page at index 1 shifts it, from index 2 to 3, hence the fourth value.
  EXPECT_EQ(rotations, "0 0 0 270 0 0 0 0 0 0 0 0 0 0 ");
  EXPECT_EQ(FvTestRunTool("qpdf", {"--check", saved}).ExitCode, 0);
  // The blank page has no text; the one before it is the first page of the source.
  const TFvToolResult text = FvTestRunTool("pdftotext", {"-f", "2", "-l", "2", saved, "-"});
  EXPECT_TRUE(QString::fromUtf8(text.Stdout).trimmed().isEmpty());
}

TEST_F(PageCommands, DeletingEveryPageIsRefusedBeforeAnyChange)
{
  TfvMainForm form;
  // A new document has a single page, so deleting the current page would leave none.
  form.ExecuteCommand("file.new");
  ASSERT_EQ(form.TabCount(), 1);
  TfvDocument& doc = *form.ActiveTab()->Doc;
  ASSERT_EQ(doc.Pdf()->PageCount(), 1);
  const int32_t undo = doc.UndoCount();
  // With a yes already queued, the refusal cannot be the result of a declined question.
  FvScriptAnswer({"ja"});
  form.ExecuteCommand("page.delete");
  EXPECT_EQ(form.LastError(), "Mindestens eine Seite muss erhalten bleiben.");
  EXPECT_EQ(doc.UndoCount(), undo);
}

TEST_F(PageCommands, InsertFileKeepsTheChosenOrderAfterTheCurrentPage)
{
  FV_REQUIRE_TOOL("pdftotext");
  TfvMainForm form;
  form.ExecuteCommand("file.new");
  ASSERT_EQ(form.TabCount(), 1);
  TfvDocument& doc = *form.ActiveTab()->Doc;
  const QString dir = Folder("einfuegen");
  // Two parts of tracemonkey: pages 1-2 and page 14.
  auto source = std::make_unique<TfvDocument>();
  QFile f(Tracemonkey());
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  // The source is loaded apart from the window, so it adds no tab and no undo step to the document
  // under test.
  source->LoadPdf(Tracemonkey(), f.readAll(), QString());
  QFile a(dir + "/a.pdf"), b(dir + "/b.pdf");
  ASSERT_TRUE(a.open(QIODevice::WriteOnly) && b.open(QIODevice::WriteOnly));
  a.write(FvExtractPages(*source, {0, 1}));
  b.write(FvExtractPages(*source, {13}));
  // Closing writes out what QFile still buffers. The command opens these files by path and could
  // otherwise read them incomplete.
  a.close();
  b.close();

  // The empty name is skipped. One blank page, then one from b.pdf and two from a.pdf make 4.
  FvScriptAnswer({dir + "/b.pdf", "", dir + "/a.pdf"});
  form.ExecuteCommand("page.insertfile");
  ASSERT_EQ(doc.Pdf()->PageCount(), 4) << form.LastError().toStdString() << FvScriptMessages().join("/").toStdString();
  EXPECT_EQ(doc.UndoCount(), 2);  // one step per file
  const QString saved = SaveAs(form, dir + "/gesamt.pdf");
  // Page 2 of the result must be the source's page 14, as b.pdf was named first; page 3 must then
  // be the source's page 1.
  const TFvToolResult last = FvTestRunTool("pdftotext", {"-f", "2", "-l", "2", saved, "-"});
  const TFvToolResult second = FvTestRunTool("pdftotext", {"-f", "3", "-l", "3", saved, "-"});
  const TFvToolResult expectLast = FvTestRunTool("pdftotext", {"-f", "14", "-l", "14", Tracemonkey(), "-"});
  const TFvToolResult expectFirst = FvTestRunTool("pdftotext", {"-f", "1", "-l", "1", Tracemonkey(), "-"});
  EXPECT_EQ(last.Stdout, expectLast.Stdout);
  EXPECT_EQ(second.Stdout, expectFirst.Stdout);

  // A file that is no PDF stops the command; what came before stays.
  QFile bad(dir + "/kaputt.pdf");
  ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
  bad.write("kein pdf");
  bad.close();
  FvScriptAnswer({dir + "/a.pdf", dir + "/kaputt.pdf", dir + "/b.pdf"});
  form.ExecuteCommand("page.insertfile");
  EXPECT_FALSE(form.LastError().isEmpty());
  // Only a.pdf adds its two pages to the 4. The broken file ends the run, so b.pdf behind it is
  // not inserted.
  EXPECT_EQ(doc.Pdf()->PageCount(), 6);
}

TEST_F(PageCommands, ExtractAndSplitWriteNewFilesAndLeaveTheDocument)
{
  FV_REQUIRE_TOOL("pdfinfo");
  TfvMainForm form;
  Open(form);
  TfvDocument& doc = *form.ActiveTab()->Doc;
  const QString dir = Folder("teilen");

  // The command asks twice, first for the pages and then for the target, and the answers are used
  // in that order.
  FvScriptAnswer({"5, 1-3"});
  FvScriptAnswer({dir + "/auszug.pdf"});
  form.ExecuteCommand("page.extract");
  EXPECT_EQ(PdfInfoPages(dir + "/auszug.pdf"), 4) << form.LastError().toStdString();
  const TFvToolResult first = FvTestRunTool("pdftotext", {"-f", "1", "-l", "1", dir + "/auszug.pdf", "-"});
  const TFvToolResult five = FvTestRunTool("pdftotext", {"-f", "5", "-l", "5", Tracemonkey(), "-"});
  EXPECT_EQ(first.Stdout, five.Stdout);

  // No file name is queued here, because the command stops at the page text; the next answer
  // belongs to the error box.
  FvScriptAnswer({"0"});
  FvScriptAnswer({});  // the error box
  form.ExecuteCommand("page.extract");
  EXPECT_EQ(form.LastError(), "Keine gültigen Seiten in \"0\".");

  // Here the number is the pages per part: 14 pages in fives give 5 + 5 + 4, so three files, the
  // last with 4 pages.
  FvScriptAnswer({"5"});
  FvScriptAnswer({dir + "/Bericht.pdf"});
  FvScriptAnswer({});  // the information
  form.ExecuteCommand("page.split");
  // The pattern leaves out auszug.pdf, which lies in the same folder.
  const QStringList written = QDir(dir).entryList({"Bericht-*.pdf"}, QDir::Files, QDir::Name);
  EXPECT_EQ(written, QStringList({"Bericht-001.pdf", "Bericht-002.pdf", "Bericht-003.pdf"}));
  EXPECT_EQ(PdfInfoPages(dir + "/Bericht-003.pdf"), 4);
  ASSERT_FALSE(FvScriptMessages().isEmpty()) << form.LastError().toStdString();
  EXPECT_TRUE(FvScriptMessages().last().contains("3 Dateien geschrieben (Bericht-001.pdf …)."))
      << FvScriptMessages().last().toStdString();

  // A size that is no number cuts single pages.
  const QString single = Folder("einzeln");
  FvScriptAnswer({"x"});
  FvScriptAnswer({single + "/s"});
  FvScriptAnswer({});
  form.ExecuteCommand("page.split");
  EXPECT_EQ(QDir(single).entryList(QDir::Files).size(), 14);
  EXPECT_EQ(doc.UndoCount(), 0);
  EXPECT_FALSE(doc.Modified());
}

TEST_F(PageCommands, AddBookmarkProposesThePageAndWritesTheOutline)
{
  FV_REQUIRE_TOOL("qpdf");
  TfvMainForm form;
  Open(form);
  form.ActiveTab()->View->GoToPage(3);
  // A cancelled title dialog must add neither a bookmark nor an undo step.
  FvScriptCancel();
  form.ExecuteCommand("outline.add");
  EXPECT_EQ(form.ActiveTab()->Doc->UndoCount(), 0);
  FvScriptAnswer({"Kapitel Vier"});
  form.ExecuteCommand("outline.add");
  FvScriptAnswer({});  // the proposal "Seite 4" as it is
  form.ExecuteCommand("outline.add");
  const QString saved = SaveAs(form, Folder("lesezeichen") + "/lz.pdf");
  const QJsonArray outlines = QpdfJson(saved).value("outlines").toArray();
  ASSERT_EQ(outlines.size(), 2) << form.LastError().toStdString();
  EXPECT_EQ(outlines[0].toObject().value("title").toString(), "Kapitel Vier");
  EXPECT_EQ(outlines[1].toObject().value("title").toString(), "Seite 4");
  // Page index 3 is the fourth page, in the proposed title as well as in qpdf's count.
  EXPECT_EQ(outlines[1].toObject().value("destpageposfrom1").toInt(), 4);

  // Two bookmarks exist by now, but none is selected, and renaming does not pick one by itself.
  form.ExecuteCommand("outline.rename");
  EXPECT_EQ(form.LastError(), "Bitte zuerst ein Lesezeichen auswählen.");
}

// --- Helpers ---

struct TRangeCase {
  // Becomes part of the test's name, so it must be unique and hold no spaces or punctuation.
  const char* Name;
  const char* Text;
  int32_t Count;
  // Indices from 0, whereas Text names pages from 1.
  std::vector<int32_t> Expected;
};

class PageRangeCases : public testing::TestWithParam<TRangeCase> {};

TEST_P(PageRangeCases, GivesTheIndicesInOrderNamed)
{
  EXPECT_EQ(FvParsePageRange(GetParam().Text, GetParam().Count), GetParam().Expected);
}

// Blank text means every page. A page named again keeps its first place: "2, 2, 1-3" gives 1, then
// 0 and 2. A reversed range is turned round, and an end past the count is cut to it. A side of a
// dash that is missing or no number falls back to the first or last page, so "a-b" covers all
// three.
INSTANTIATE_TEST_SUITE_P(
    Texts, PageRangeCases,
    testing::Values(TRangeCase{"Empty", "  ", 5, {0, 1, 2, 3, 4}}, TRangeCase{"ListAndRange", "1-3, 5", 10, {0, 1, 2, 4}},
                    TRangeCase{"OrderNamed", "5; 1-3", 10, {4, 0, 1, 2}}, TRangeCase{"Swapped", "3-1", 10, {0, 1, 2}},
                    TRangeCase{"Duplicates", "2, 2, 1-3", 10, {1, 0, 2}}, TRangeCase{"OpenEnd", "8-", 10, {7, 8, 9}},
                    TRangeCase{"OpenStart", "-2", 10, {0, 1}}, TRangeCase{"Clamped", "4-99", 5, {3, 4}},
                    TRangeCase{"WordsAroundDash", "a-b", 3, {0, 1, 2}}),
    [](const testing::TestParamInfo<TRangeCase>& AInfo) { return std::string(AInfo.param.Name); });

TEST(PageRange, RefusesTextsWithoutPages)
{
  // Page 0, a page past the count of 5 and bare separators all select nothing. Unlike blank text,
  // that is an error and not the whole document.
  for (const char* text : {"0", "7", ";;"}) {
    try {
      FvParsePageRange(text, 5);
      ADD_FAILURE() << text;
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), QString("Keine gültigen Seiten in \"%1\".").arg(text));
    }
  }
  try {
    // Without a dash the word has to be a number, so the conversion's own message comes through,
    // unlike the words in "a-b".
    FvParsePageRange("drei", 5);
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "'drei' ist kein gültiger Integerwert");
  }
}

TEST(PageHelpers, DateTextAndPartNames)
{
  // Zero and negative day numbers stand for no date and give an empty text.
  EXPECT_EQ(FvDateText(0), "");
  EXPECT_EQ(FvDateText(-3), "");
  EXPECT_EQ(FvDateText(46000), "09.12.2025");
  // Parts are numbered from 1 with three digits, which keeps them in order when sorted by name;
  // the extension is added here.
  EXPECT_EQ(FvSplitPartNames("/x/Bericht", 2), (std::vector<QString>{"/x/Bericht-001.pdf", "/x/Bericht-002.pdf"}));
  EXPECT_EQ(FvStructureTypes().size(), 34);
}

}  // namespace
