// The "layout" and "sign" groups: page ranges and label lists, each layout command on a real
// file as pdftotext, pdfinfo, qpdf and pdftoppm see the saved result, one undo step per change
// and none for a refusal; digital IDs read back by openssl, signatures checked by pdfsig, and
// the information, verification, trust and time-stamp roads.
#include "app/window/FolvaneApp.Main.h"

#include "app/commands/FolvaneApp.PageOps.h"
#include "app/commands/FolvaneApp.Signing.h"
#include "app/document/FolvaneApp.Certs.h"
#include "app/shell/FolvaneApp.DialogScript.h"
#include "app/shell/FolvaneApp.Settings.h"
#include "app/window/FolvaneApp.PageView.h"
#include "controls/dock/widgets/ombDockManager.Manager.h"
#include "controls/dock/widgets/ombDockManager.Panel.h"
#include "controls/ribbon/ombRibbon.StatusBar.h"
#include "platform/testing/FvTestUtil.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPlainTextEdit>
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

// Several expected values below rest on this sample: it has 14 pages in letter size, 612 x 792
// points.
QString Tracemonkey() { return FvTestCorpusDir() + "/pdfjs-test-pdfs/tracemonkey.pdf"; }

// Tests save and sign into their file, so each works on a copy and leaves the corpus untouched.
QString CopyOfTracemonkey(const QString& ADir, const QString& AName)
{
  const QString target = ADir + "/" + AName;
  // QFile::copy does not overwrite an existing file, so an older copy has to go first.
  QFile::remove(target);
  EXPECT_TRUE(QFile::copy(Tracemonkey(), target));
  // The copy takes over the permissions of its source. From a read-only corpus it could not be
  // written again, which signing over the same file needs.
  QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner);
  return target;
}

// Runs the tool to its end and returns both output channels in one text, so a tool's complaint
// shows up in the failure message. AExit may be left out when the text says enough.
QString RunTool(const QString& AProgram, const QStringList& AArgs, int* AExit = nullptr)
{
  QProcess p;
  p.setProcessChannelMode(QProcess::MergedChannels);
  p.start(AProgram, AArgs);
  p.waitForFinished(120000);
  if (AExit) *AExit = p.exitCode();
  return QString::fromUtf8(p.readAllStandardOutput());
}

// The same number as first and last page limits the output to one page, counted from 1; the final
// dash sends it to standard output.
QString PageText(const QString& AFile, int APage)
{
  return RunTool("pdftotext", {"-f", QString::number(APage), "-l", QString::number(APage), "-layout", AFile, "-"});
}

// Rotated watermark letters come out one a line: the page's text in content order, no spaces.
QString RawText(const QString& AFile, int APage)
{
  return RunTool("pdftotext", {"-f", QString::number(APage), "-l", QString::number(APage), "-raw", AFile, "-"})
      .remove(QRegularExpression(QStringLiteral("\\s")));
}

// --- Page ranges ---

struct TRangeCase {
  const char* Name;
  const char* Text;
  int Count;
  // Zero-based indexes in the expected order, while Text counts pages from 1.
  std::vector<int32_t> Pages;
  const char* Error;  // empty: no error
};
class LayoutPageRange : public testing::TestWithParam<TRangeCase> {};

TEST_P(LayoutPageRange, IndexesOrError)
{
  const TRangeCase& c = GetParam();
  // A non-empty message marks a case that must be refused.
  if (*c.Error) {
    // Caught by hand because the wording shown to the user is compared, not just the fact that
    // something is thrown.
    try {
      FvParsePageRange(QString::fromUtf8(c.Text), c.Count);
      FAIL() << "no error";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), QString::fromUtf8(c.Error));
    }
  } else {
    EXPECT_EQ(FvParsePageRange(QString::fromUtf8(c.Text), c.Count), c.Pages);
  }
}

// Pages come out in the order they are named, and the first mention wins: "2, 2; 1-3" gives index
// 1, drops the second 2, then adds 0 and 2. Ends beyond the document are cut to its page count, so
// "4-99" of 5 pages gives 3 and 4. Words on both sides of a dash count as open ends, while a word
// alone is an error.
INSTANTIATE_TEST_SUITE_P(
    SignLayout, LayoutPageRange,
    testing::Values(TRangeCase{"EmptyIsAll", "  ", 5, {0, 1, 2, 3, 4}, ""},
                    TRangeCase{"RangeAndSingle", "1-3, 5", 10, {0, 1, 2, 4}, ""},
                    TRangeCase{"OrderOfNaming", "5, 1-3", 10, {4, 0, 1, 2}, ""},
                    TRangeCase{"Reversed", "3-1", 10, {0, 1, 2}, ""},
                    TRangeCase{"DuplicatesDropped", "2, 2; 1-3", 10, {1, 0, 2}, ""},
                    TRangeCase{"OpenEnd", "8-", 10, {7, 8, 9}, ""},
                    TRangeCase{"OpenStart", "-2", 10, {0, 1}, ""},
                    TRangeCase{"ClampedToCount", "4-99", 5, {3, 4}, ""},
                    TRangeCase{"HugeEndStaysCheap", "1-99999999999", 3, {0, 1, 2}, ""},
                    TRangeCase{"WordsAroundDash", "a-b", 3, {0, 1, 2}, ""},
                    TRangeCase{"Zero", " 0", 5, {}, "Keine gültigen Seiten in \" 0\"."},
                    TRangeCase{"BeyondLast", "7", 5, {}, "Keine gültigen Seiten in \"7\"."},
                    TRangeCase{"OnlySeparators", ";;", 5, {}, "Keine gültigen Seiten in \";;\"."},
                    TRangeCase{"Word", "zwei", 5, {}, "'zwei' ist kein gültiger Integerwert"}),
    [](const auto& AInfo) { return std::string(AInfo.param.Name); });

TEST(SignLayoutLabels, RangesFromTheDialogValues)
{
  // The new range starts on page 3, so the pages before it need one of their own: PDF page labels
  // must have an entry for the first page. That gives decimal numbers from index 0 and Roman ones
  // from index 2.
  auto added = TfvMainForm::LayoutLabelRanges(3, plsLowerRoman, "x-", 0, false, 10);
  ASSERT_EQ(added.size(), 2u);
  EXPECT_EQ(added[0].StartPage, 0);
  EXPECT_EQ(added[0].Style, plsDecimal);
  EXPECT_EQ(added[1].StartPage, 2);
  EXPECT_EQ(added[1].Style, plsLowerRoman);
  EXPECT_EQ(added[1].Prefix, "x-");
  EXPECT_EQ(added[1].StartNumber, 1);  // 0 is stored as 1
  // With the flag for replacing set, no leading range is added even though the start lies on page
  // 3.
  EXPECT_EQ(TfvMainForm::LayoutLabelRanges(3, plsLowerRoman, "", 4, true, 10).size(), 1u);
  // Page 0 is raised to the first page, so nothing lies before it and one range is enough.
  EXPECT_EQ(TfvMainForm::LayoutLabelRanges(0, plsUpperLetters, "", 1, false, 10).front().StartPage, 0);
  EXPECT_EQ(TfvMainForm::LayoutLabelRanges(0, plsUpperLetters, "", 1, false, 10).size(), 1u);
  // Page 99 of 10 is pulled back to the last page, index 9.
  EXPECT_EQ(TfvMainForm::LayoutLabelRanges(99, plsUpperLetters, "", 1, true, 10).front().StartPage, 9);
  // Number fields accept a decimal comma and blanks around the value; text that is no number gives
  // the fallback in the second argument.
  EXPECT_DOUBLE_EQ(TfvMainForm::LayoutNumber(" 12,5 ", 0), 12.5);
  EXPECT_DOUBLE_EQ(TfvMainForm::LayoutNumber("zehn", 7), 7);
  // Fractions are cut off, not rounded, and a value too large for the type stops at its upper
  // limit instead of wrapping.
  EXPECT_EQ(TfvMainForm::LayoutInt("3,9", 1), 3);
  EXPECT_EQ(TfvMainForm::LayoutInt("1e30", 1), INT32_MAX);
}

// Shared ground for tests that drive a window by script. Answers are queued first and used up, in
// order, by the dialogs that the next commands open, so each box needs its entry, including plain
// messages.
class SignLayoutForm : public testing::Test {
protected:
  void SetUp() override
  {
    // The script is shared by the whole process; answers left over from another test would be
    // given to the wrong dialogs here.
    FvScriptResetForTests();
    FvScriptClear();
    Dir = FvTestTempDir();
  }
  void TearDown() override { FvScriptResetForTests(); }
  // Opens a copy of the sample as the active tab.
  void Open(TfvMainForm& AForm, const QString& AName = "probe.pdf")
  {
    File = CopyOfTracemonkey(Dir, AName);
    AForm.ExecuteCommand("file.openpath:" + File);
    // Expects a form without tabs. A failed ASSERT leaves this helper but not the calling test,
    // which goes on with its next line.
    ASSERT_EQ(AForm.TabCount(), 1) << AForm.LastError().toStdString();
  }
  QString SaveAs(TfvMainForm& AForm, const QString& AName)
  {
    const QString target = Dir + "/" + AName;
    // The target has to be queued before the command, because the file dialog asks for it while
    // the command runs. The check after it is an EXPECT, as an ASSERT cannot be used in a function
    // that returns a value.
    FvScriptAnswer({target});
    AForm.ExecuteCommand("file.saveas");
    EXPECT_TRUE(QFileInfo::exists(target)) << AForm.LastError().toStdString();
    return target;
  }
  QString Dir, File;
};

struct TNoDocCase {
  const char* Name;
  const char* Command;
};
class SignLayoutNoDocument : public testing::TestWithParam<TNoDocCase> {};

TEST_P(SignLayoutNoDocument, NeedsADocument)
{
  FvScriptResetForTests();
  FvScriptAnswer({});  // the error box
  TfvMainForm form;
  form.ExecuteCommand(GetParam().Command);
  // The made-up layout command gets this same message, which shows that the missing document is
  // noticed before the action's name is looked at.
  EXPECT_EQ(form.LastError(), "Kein Dokument geöffnet.");
  FvScriptResetForTests();
}

INSTANTIATE_TEST_SUITE_P(SignLayout, SignLayoutNoDocument,
                         testing::Values(TNoDocCase{"HeaderFooter", "layout.headerfooter"},
                                         TNoDocCase{"UnknownLayoutAction", "layout.gibtsnicht"},
                                         TNoDocCase{"Invisible", "sign.invisible"},
                                         TNoDocCase{"Verify", "sign.verify"},
                                         TNoDocCase{"Timestamp", "sign.timestamp"}),
                         [](const auto& AInfo) { return std::string(AInfo.param.Name); });

// --- Layout commands ---

TEST_F(SignLayoutForm, HeaderFooterWithBatesOnTheChosenPagesOnly)
{
  FV_REQUIRE_TOOL("pdftotext");
  TfvMainForm form;
  Open(form);
  // Header right: the Bates number; the footer keeps its preset page placeholders.
  FvScriptAnswer({"", "", "<<Bates>>", "", "Seite <<Seite>> von <<Seiten>>", "", "10", "AB-", "5,7", "1-2"});
  // The start number "5,7" is cut to 5 and filled up to six digits behind the prefix, giving
  // AB-000005 on page 1 and AB-000006 on page 2.
  form.ExecuteCommand("layout.headerfooter");
  ASSERT_EQ(form.LastError(), QString());
  // Two pages were changed, yet the command counts as one undo step.
  EXPECT_EQ(form.ActiveTab()->Doc->UndoCount(), 1);
  EXPECT_TRUE(form.ActiveTab()->Doc->Modified());
  const QString saved = SaveAs(form, "kopf.pdf");
  const QString first = PageText(saved, 1), second = PageText(saved, 2), third = PageText(saved, 3);
  EXPECT_TRUE(first.contains("Seite 1 von 14")) << first.left(400).toStdString();
  EXPECT_TRUE(first.contains("AB-000005"));
  EXPECT_TRUE(second.contains("Seite 2 von 14"));
  EXPECT_TRUE(second.contains("AB-000006"));
  EXPECT_FALSE(third.contains("von 14"));
  // The footer sits at the bottom edge, the Bates number at the top.
  const QString box = RunTool("pdftotext", {"-f", "1", "-l", "1", "-bbox", saved, "-"});
  // The raw string needs its own delimiter, since the pattern contains a closing bracket followed
  // by a quote, which would end a plain one. It captures the upper edge of the Bates word.
  const QRegularExpression word(R"re(yMin="([\d.]+)" xMax="[\d.]+" yMax="[\d.]+">AB-000005<)re");
  const QRegularExpressionMatch m = word.match(box);
  ASSERT_TRUE(m.hasMatch()) << box.left(300).toStdString();
  // The bounding boxes measure from the top of the page, so a small value means the header.
  EXPECT_LT(m.captured(1).toDouble(), 60);
}

TEST_F(SignLayoutForm, RefusedPagesAndMarginsLeaveNoUndoStep)
{
  TfvMainForm form;
  Open(form);
  // Each refused command uses up two answers: the filled-in dialog, here with "0" as its pages,
  // and then the error box.
  FvScriptAnswer({"", "", "", "", "x", "", "9", "", "1", "0"});
  FvScriptAnswer({});
  form.ExecuteCommand("layout.headerfooter");
  EXPECT_EQ(form.LastError(), "Keine gültigen Seiten in \"0\".");
  // A margin of 400 mm is more than either side of a letter page, so no area would be left.
  FvScriptAnswer({"10", "10", "10", "400"});
  FvScriptAnswer({});
  form.ExecuteCommand("layout.crop");
  EXPECT_EQ(form.LastError(), "Die Ränder sind größer als die Seite.");
  // Checked after both refusals: each has to fail before it touches the document, or an undo step
  // without a visible change would remain.
  EXPECT_EQ(form.ActiveTab()->Doc->UndoCount(), 0);
  EXPECT_FALSE(form.ActiveTab()->Doc->Modified());
  FvScriptCancel();
  form.ExecuteCommand("layout.watermark");
  EXPECT_EQ(form.ActiveTab()->Doc->UndoCount(), 0);
}

TEST_F(SignLayoutForm, CropResizeAndLabelsAsPdfinfoAndQpdfSeeThem)
{
  FV_REQUIRE_TOOL("pdfinfo");
  FV_REQUIRE_TOOL("qpdf");
  TfvMainForm form;
  Open(form);
  // Resize changes page 2 and crop page 1, so the two results can be read apart in one pdfinfo
  // report.
  FvScriptAnswer({"A4 quer", "Einpassen", "2"});
  form.ExecuteCommand("layout.resize");
  FvScriptAnswer({"10", "10", "10", "10", "1"});
  form.ExecuteCommand("layout.crop");
  FvScriptAnswer({"3", "i, ii, iii", "", "1", "Ergänzen"});
  form.ExecuteCommand("layout.labels");
  ASSERT_EQ(form.LastError(), QString());
  // Three commands, three steps: resize, crop and labels.
  EXPECT_EQ(form.ActiveTab()->Doc->UndoCount(), 3);
  const QString saved = SaveAs(form, "seiten.pdf");
  const QString info = RunTool("pdfinfo", {"-box", "-f", "1", "-l", "2", saved});
  // 10 mm = 28.35 pt inside the letter page.
  EXPECT_TRUE(info.contains(QRegularExpression(R"(Page +1 CropBox: +28\.35 +28\.35 +583\.65 +763\.65)"))) << info.toStdString();
  // A4 is 841.89 points wide in landscape.
  EXPECT_TRUE(info.contains(QRegularExpression(R"(Page +2 size: +841\.89 x 595\.27)"))) << info.toStdString();
  const QString labels = RunTool("qpdf", {"--json", "--json-key=pagelabels", saved});
  // Adding a range from page 3 keeps a decimal one for the pages before it. The Roman range then
  // starts at index 2, as the file counts pages from 0.
  EXPECT_TRUE(labels.contains("\"/S\": \"/D\"")) << labels.toStdString();
  EXPECT_TRUE(labels.contains("\"/S\": \"/r\"")) << labels.toStdString();
  EXPECT_TRUE(labels.contains("\"index\": 2")) << labels.toStdString();
  // Replacing keeps the new range alone.
  FvScriptAnswer({"3", "A, B, C", "", "1", "Ersetzen"});
  form.ExecuteCommand("layout.labels");
  const QString replaced = RunTool("qpdf", {"--json", "--json-key=pagelabels", SaveAs(form, "ersetzt.pdf")});
  EXPECT_FALSE(replaced.contains("\"/S\": \"/D\"")) << replaced.toStdString();
  EXPECT_TRUE(replaced.contains("\"/S\": \"/A\""));
}

TEST_F(SignLayoutForm, WatermarkBackgroundAndTheirRemoval)
{
  FV_REQUIRE_TOOL("pdftotext");
  FV_REQUIRE_TOOL("pdftoppm");
  TfvMainForm form;
  Open(form);
  // Set to 0 first, so that the 1 read back below can only come from the dialog's answer.
  FvSettings().SetInt("watermark.behind", 0);
  FvScriptAnswer({"VERTRAULICH", "Rot", "100", "30", "Hinter dem Inhalt", "1"});
  form.ExecuteCommand("layout.watermark");
  EXPECT_EQ(FvSettings().GetInt("watermark.behind", 0), 1);
  // Only the text answered: the position comes from the last run.
  FvScriptAnswer({"ZWEITES"});
  form.ExecuteCommand("layout.watermark");
  // The unanswered position took its preset from the stored value; a fixed preset would have
  // written something else back.
  EXPECT_EQ(FvSettings().GetInt("watermark.behind", 0), 1);
  FvScriptAnswer({"Hellblau", "1"});
  form.ExecuteCommand("layout.background");
  ASSERT_EQ(form.LastError(), QString());
  const QString saved = SaveAs(form, "marken.pdf");
  EXPECT_TRUE(RawText(saved, 1).contains("VERTRAULICH"));
  // The first watermark was limited to page 1, while the second left the page field at its preset
  // and so reaches page 2 as well.
  EXPECT_FALSE(RawText(saved, 2).contains("VERTRAULICH"));
  EXPECT_TRUE(RawText(saved, 2).contains("ZWEITES"));
  RunTool("pdftoppm", {"-f", "1", "-l", "1", "-r", "40", "-png", saved, Dir + "/marken"});
  // pdftoppm pads the page number to the width of the last one: with 14 pages, page 1 becomes 01.
  const QImage page(Dir + "/marken-01.png");
  ASSERT_FALSE(page.isNull());
  const QColor corner = page.pixelColor(3, 3);  // margin: only the background there
  // A few steps of tolerance leave room for rounding when the colour is written to the file and
  // rendered.
  EXPECT_NEAR(corner.red(), 230, 3);
  EXPECT_NEAR(corner.green(), 242, 3);
  EXPECT_EQ(corner.blue(), 255);

  // The first answer confirms the removal, the second closes the message with the result.
  FvScriptAnswer({"ja"});
  FvScriptAnswer({});
  form.ExecuteCommand("layout.remove");
  ASSERT_FALSE(FvScriptMessages().isEmpty());
  // The count is 14 because the second watermark lies on every page, although the first one and
  // the background touched just page 1.
  EXPECT_EQ(FvScriptMessages().back(), "Info: 14 Seiten geändert.");
  const QString cleaned = SaveAs(form, "ohne.pdf");
  EXPECT_FALSE(RawText(cleaned, 1).contains("VERTRAULICH"));
  EXPECT_FALSE(RawText(cleaned, 1).contains("ZWEITES"));
  // The page's own text has to survive the removal of the marks.
  EXPECT_TRUE(RawText(cleaned, 1).contains("Trace-based"));
}

TEST_F(SignLayoutForm, SeveralPagesPerSheetOpenAsANewUnsavedDocument)
{
  FV_REQUIRE_TOOL("pdfinfo");
  TfvMainForm form;
  Open(form);
  FvScriptAnswer({"6", "Ja"});
  form.ExecuteCommand("layout.nup");
  ASSERT_EQ(form.TabCount(), 2) << form.LastError().toStdString();
  TfvDocument& sheets = *form.ActiveTab()->Doc;
  EXPECT_EQ(sheets.Title(), "probe (6).pdf");
  // Without a file name the sheets exist in memory only, so they have to be saved before pdfinfo
  // can look at them.
  EXPECT_EQ(sheets.FileName(), QString());
  EXPECT_EQ(sheets.Pdf()->PageCount(), 3);  // 14 pages, 6 a sheet
  EXPECT_FALSE(form.Tab(0)->Doc->Modified());
  const QString saved = SaveAs(form, "blaetter.pdf");
  const QString info = RunTool("pdfinfo", {saved});
  EXPECT_TRUE(info.contains(QRegularExpression(R"(Page size: +841\.89 x 595\.27)"))) << info.toStdString();
  // The new sheets became the active tab. Without going back, the next command would combine those
  // 3 sheets and not the 14 pages.
  form.SelectTab(form.Tab(0));
  FvScriptAnswer({"2"});
  form.ExecuteCommand("layout.nup");
  ASSERT_EQ(form.TabCount(), 3);
  EXPECT_EQ(form.ActiveTab()->Doc->Title(), "probe (2).pdf");
  // 14 pages at two a sheet; the second field was not answered and keeps its preset.
  EXPECT_EQ(form.ActiveTab()->Doc->Pdf()->PageCount(), 7);
}

// --- Signatures ---

TEST(SignLayoutSummary, OneLinePerMixOfResults)
{
  // Builds signature records with nothing but the validity set, which is enough for the summary
  // line.
  auto infos = [](std::initializer_list<TpdfSigValidity> AList) {
    std::vector<TpdfSignatureInfo> v;
    for (TpdfSigValidity s : AList) v.emplace_back().Validity = s;
    return v;
  };
  EXPECT_EQ(FvSignatureSummary({}), QString());
  // One invalid signature decides the line, whatever the others are. An unknown one counts only
  // when none is invalid, and without signatures the text is empty.
  EXPECT_EQ(FvSignatureSummary(infos({svValid, svInvalid})), "Signiert: 1 von 2 Signaturen ungültig");
  EXPECT_EQ(FvSignatureSummary(infos({svValid, svValid})), "Signiert: alle 2 Signaturen gültig");
  EXPECT_EQ(FvSignatureSummary(infos({svValid, svUnknown})), "Signiert: 2 Signaturen, Identität nicht bei allen bestätigt");
}

TEST(SignLayoutDialog, IdListAndAppearance)
{
  const QString file = FvTestTempDir() + "/meine.pfx";
  // An empty file will do: the list offers it by name because it exists and does not look at its
  // content.
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.close();
  const QStringList withFile = TfvMainForm::SignIdList({"A", "B"}, file);
  EXPECT_EQ(withFile, (QStringList{"A", "B", "meine.pfx", "Andere Datei (.pfx/.p12) …"}));
  QFile::remove(file);
  // Once the file is gone, its entry disappears, leaving the two IDs and the entry for choosing
  // another file.
  EXPECT_EQ(TfvMainForm::SignIdList({"A", "B"}, file).size(), 3);
  EXPECT_EQ(TfvMainForm::SignLevelChoices().size(), 4);
  // A fixed moment makes the date line predictable. The lines for reason and place appear only
  // when they are filled in.
  const QDateTime when(QDate(2026, 3, 4), QTime(5, 6));
  EXPECT_EQ(TfvMainForm::SignAppearanceText("Erika", when, "", ""), "Digital signiert von Erika\nDatum: 04.03.2026 05:06");
  EXPECT_EQ(TfvMainForm::SignAppearanceText("Erika", when, "Prüfung", "Bonn"),
            "Digital signiert von Erika\nDatum: 04.03.2026 05:06\nGrund: Prüfung\nOrt: Bonn");
}

TEST_F(SignLayoutForm, NewIdRefusals)
{
  TfvMainForm form;
  // The passwords match, so the blank name is the one thing to refuse. No file name is scripted in
  // this test, as each refusal comes before that question.
  FvScriptAnswer({" ", "", "", "a", "a"});
  FvScriptAnswer({});
  form.ExecuteCommand("sign.newid");
  EXPECT_EQ(form.LastError(), "Bitte einen Namen angeben.");
  FvScriptAnswer({"Erika", "", "", "a", "b"});
  FvScriptAnswer({});
  form.ExecuteCommand("sign.newid");
  EXPECT_EQ(form.LastError(), "Die Kennwörter stimmen nicht überein oder sind leer.");
  // Two empty passwords are equal but still refused, with the same message as two different ones.
  FvScriptAnswer({"Erika", "", "", "", ""});
  FvScriptAnswer({});
  form.ExecuteCommand("sign.newid");
  EXPECT_EQ(form.LastError(), "Die Kennwörter stimmen nicht überein oder sind leer.");
}

TEST_F(SignLayoutForm, NewIdThenCertifyAndSignAsPdfsigSeesIt)
{
  FV_REQUIRE_TOOL("openssl");
  FV_REQUIRE_TOOL("pdfsig");
  FV_REQUIRE_TOOL("qpdf");
  TfvSettings& s = FvSettings();
  s.SetString("sign.pfx", QString());
  s.SetInt("sign.idindex", 0);
  // Lies beyond the four levels on offer; after signing with the first level the stored value must
  // read 0.
  s.SetInt("sign.level", 7);
  TfvMainForm form;
  const QString pfx = Dir + "/erika.pfx";
  // The blanks around the name are removed, as the certificate's subject shows below.
  FvScriptAnswer({" Erika Muster ", "Muster GmbH", "erika@example.org", "geheim", "geheim"});
  FvScriptAnswer({pfx});
  FvScriptAnswer({});
  form.ExecuteCommand("sign.newid");
  ASSERT_EQ(form.LastError(), QString());
  EXPECT_EQ(s.GetString("sign.pfx", ""), pfx);
  int exit = -1;
  // Exit code 0 proves that the file opens with the password just chosen.
  const QString certText = RunTool("openssl", {"pkcs12", "-in", pfx, "-nokeys", "-passin", "pass:geheim"}, &exit);
  EXPECT_EQ(exit, 0) << certText.toStdString();
  // openssl may print the subject with or without blanks around the equals sign, so both forms are
  // accepted.
  EXPECT_TRUE(certText.contains("CN = Erika Muster") || certText.contains("CN=Erika Muster")) << certText.toStdString();

  Open(form);
  const QStringList ids = TfvMainForm::SignIdList({}, pfx);
  // Without other IDs the list holds the remembered file and the entry for choosing another one.
  ASSERT_EQ(ids.size(), 2);
  // The answers follow the dialog's order; certifying has one field more than plain signing, for
  // the changes still allowed afterwards.
  FvScriptAnswer({ids[0], "geheim", "Freigabe", "Bonn", "PAdES B-B (Standard)", "", "Formulare ausfüllen und signieren erlaubt"});
  const QString certified = Dir + "/zertifiziert.pdf";
  FvScriptAnswer({certified});
  FvScriptAnswer({});
  form.ExecuteCommand("sign.certify");
  ASSERT_EQ(form.LastError(), QString());
  ASSERT_FALSE(FvScriptMessages().isEmpty());
  EXPECT_TRUE(FvScriptMessages().back().startsWith("Info: Das Dokument wurde signiert und gespeichert.\r\nSigniert: "))
      << FvScriptMessages().back().toStdString();
  TfvDocument& doc = *form.ActiveTab()->Doc;
  // After signing, the tab stands for the signed file: new name and title, nothing left to save,
  // yet still one step to undo.
  EXPECT_EQ(doc.FileName(), certified);
  EXPECT_EQ(doc.Title(), "zertifiziert.pdf");
  EXPECT_FALSE(doc.Modified());
  EXPECT_EQ(doc.UndoCount(), 1);
  EXPECT_EQ(s.GetString("sign.reason", ""), "Freigabe");
  // The signer's certificate is remembered, which presets the remembered file's entry.
  EXPECT_EQ(s.GetString("sign.idindex", "").size(), 64);
  EXPECT_EQ(TfvMainForm::SignIdPreset(ids, {}), 0);
  EXPECT_EQ(s.GetInt("sign.level", -1), 0);
  const QString catalog = RunTool("qpdf", {"--json", "--json-key=qpdf", certified});
  EXPECT_TRUE(catalog.contains("/DocMDP")) << "no certification";
  // Level 2 of a certification permits filling in forms and signing, which the second signature
  // below depends on.
  EXPECT_TRUE(catalog.contains("\"/P\": 2")) << "form-filling level";

  // The certificate was just made here and is not trusted yet, so the signature is intact but its
  // signer unconfirmed. The same line changes once the signer is trusted.
  EXPECT_TRUE(form.StatusBar()->CenterText().contains("Signiert: 1 Signaturen, Identität nicht bei allen bestätigt"))
      << form.StatusBar()->CenterText().toStdString();

  // A second signature, allowed by the certification, is appended: the first keeps covering
  // its revision.
  FvScriptAnswer({ids[0], "geheim", "", "", "PAdES B-B (Standard)", ""});
  const QString twice = Dir + "/zweimal.pdf";
  FvScriptAnswer({twice});
  FvScriptAnswer({});
  form.ExecuteCommand("sign.invisible");
  ASSERT_EQ(form.LastError(), QString());
  const QString report = RunTool("pdfsig", {twice}, &exit);
  // Both must stay valid: rewriting the file instead of appending would break the first one.
  EXPECT_EQ(report.count("Signature is Valid."), 2) << report.toStdString();
  EXPECT_TRUE(report.contains("Erika Muster")) << report.toStdString();
  // Just the later signature covers the whole file; the first ends at its own revision.
  EXPECT_EQ(report.count("Total document signed"), 1) << report.toStdString();

  // Verification lands in a text panel of the document area.
  FvScriptAnswer({});
  form.ExecuteCommand("sign.verify");
  ASSERT_EQ(form.LastError(), QString());
  const QString id = "text_2";
  TombDockPanel* panel = form.Dock()->FindPanel(id);
  ASSERT_NE(panel, nullptr);
  auto* memo = qobject_cast<QPlainTextEdit*>(panel->Content());
  ASSERT_NE(memo, nullptr);
  EXPECT_TRUE(memo->toPlainText().contains("Erika Muster")) << memo->toPlainText().toStdString();

  // Trusting the signer writes its certificate into the trusted folder.
  const QString trusted = FvTrustedDir();
  // Emptied first, so that finding exactly one certificate afterwards means this command wrote it.
  QDir(trusted).removeRecursively();
  FvScriptAnswer({});       // the first entry
  FvScriptAnswer({"ja"});  // the chosen signature's certificate
  form.ExecuteCommand("sign.trust");
  ASSERT_EQ(form.LastError(), QString());
  EXPECT_EQ(QDir(trusted).entryList({"*.cer"}, QDir::Files).size(), 1);
  // The status line checked again: the signer is now trusted.
  EXPECT_EQ(form.ActiveTab()->SigVersion, form.ActiveTab()->Doc->Version());
  EXPECT_TRUE(form.StatusBar()->CenterText().contains("Signiert: alle 2 Signaturen gültig"))
      << form.StatusBar()->CenterText().toStdString();
  // Trust is kept on disk and in memory. Both are reset, or a later test would find its signer's
  // folder already filled.
  QDir(trusted).removeRecursively();
  FvReloadTrust();

  // Undo leads back to the certified state.
  form.ExecuteCommand("edit.undo");
  // One step back removes the second signature and leaves the certifying one.
  EXPECT_EQ(FvVerifySignatures(*form.ActiveTab()->Doc, false).size(), 1u);
}

TEST_F(SignLayoutForm, VisibleSignatureThenValidationDataOverTheSameFile)
{
  FV_REQUIRE_TOOL("pdfsig");
  FV_REQUIRE_TOOL("pdftoppm");
  FV_REQUIRE_TOOL("qpdf");
  const QString pfx = Dir + "/max.pfx";
  FvSettings().SetString("sign.pfx", pfx);
  TfvMainForm form;
  FvScriptAnswer({"Max Beispiel", "", "", "pw", "pw"});
  FvScriptAnswer({pfx});
  FvScriptAnswer({});
  form.ExecuteCommand("sign.newid");
  Open(form);
  // The page view's signature tool hands over the page and the rectangle drawn.
  FvScriptAnswer({"max.pfx", "pw", "Geprüft", "", "PAdES B-B (Standard)", ""});
  const QString target = Dir + "/sichtbar.pdf";
  FvScriptAnswer({target});
  FvScriptAnswer({});
  TfvToolGesture sign;
  sign.Tool = ntSign;
  sign.PageIndex = 0;
  sign.Rect = TpdfRect::Create(340, 40, 560, 110);
  // The tool is chosen by command, but the drawn rectangle is handed straight to the view's
  // handler, so no mouse movement has to be imitated.
  form.ExecuteCommand("tool:sign");
  form.ActiveTab()->View->OnGesture(sign);
  ASSERT_EQ(form.LastError(), QString());
  int exit = -1;
  const QString report = RunTool("pdfsig", {target}, &exit);
  EXPECT_TRUE(report.contains("Signature is Valid.")) << report.toStdString();
  // At 72 dpi one pixel is one point, counted from the top. The field's upper edge lies at 792 -
  // 110 = 682 and its lower one at 752, so the cut-out from 670 to 760 holds it with a small
  // margin.
  RunTool("pdftoppm", {"-f", "1", "-l", "1", "-r", "72", "-png", "-x", "330", "-y", "670", "-W", "240", "-H", "90",
                       target, Dir + "/feld"});
  const QImage field(Dir + "/feld-01.png");
  ASSERT_FALSE(field.isNull());
  // Counts the pixels darker than half brightness; blank paper would give none.
  int dark = 0;
  for (int y = 0; y < field.height(); ++y)
    for (int x = 0; x < field.width(); ++x) dark += field.pixelColor(x, y).lightness() < 128;
  EXPECT_GT(dark, 50) << "the appearance text is drawn";

  // The document has its file: the validation data go into it without a question.
  const qint64 before = QFileInfo(target).size();
  FvScriptAnswer({});
  form.ExecuteCommand("sign.ltv");
  ASSERT_EQ(form.LastError(), QString());
  EXPECT_EQ(FvScriptMessages().back(), "Info: Validierungsdaten (Zertifikate und Sperrinformationen) wurden hinzugefügt.");
  // The data are appended, so the file grows while the signed bytes stay as they were and the
  // signature remains valid.
  EXPECT_GT(QFileInfo(target).size(), before);
  EXPECT_TRUE(RunTool("qpdf", {"--json", "--json-key=qpdf", target}).contains("/DSS"));
  EXPECT_TRUE(RunTool("pdfsig", {target}).contains("Signature is Valid."));
  // One step for the signature and one for the validation data.
  EXPECT_EQ(form.ActiveTab()->Doc->UndoCount(), 2);
}

TEST_F(SignLayoutForm, StoredLevelBeyondTheListPreselectsTheLastAndAFailingServiceSavesNothing)
{
  const QString pfx = Dir + "/lta.pfx";
  TfvMainForm form;
  FvScriptAnswer({"Lea", "", "", "pw", "pw"});
  FvScriptAnswer({pfx});
  FvScriptAnswer({});
  form.ExecuteCommand("sign.newid");
  Open(form);
  FvSettings().SetInt("sign.level", 7);
  FvSettings().SetString("sign.pfx", QString());  // no ID file remembered yet
  // No entry has this index, so the ID has to come from the answer below.
  FvSettings().SetInt("sign.idindex", 99);
  // Nothing is expected to listen on this local port, so the request fails without leaving the
  // machine.
  FvSettings().SetString("sign.tsa", "http://127.0.0.1:1/tsa");
  // The level and the service keep their presets.
  FvScriptAnswer({"Andere Datei (.pfx/.p12) …", "pw"});
  // Choosing the entry for another file leads to a second question, for its path.
  FvScriptAnswer({pfx});
  FvScriptAnswer({});  // the error box
  form.ExecuteCommand("sign.invisible");
  // B-LTA needs a time stamp: the service is asked and fails; nothing is written or changed.
  EXPECT_TRUE(form.LastError().startsWith("http://127.0.0.1:1/tsa")) << form.LastError().toStdString();
  // The 7 was limited to 3, the last of the four levels, and stored that way.
  EXPECT_EQ(FvSettings().GetInt("sign.level", -1), 3);
  // The choices are kept although signing failed, so the user need not enter them again; the
  // document itself stays as it was opened.
  EXPECT_EQ(FvSettings().GetString("sign.pfx", ""), pfx);
  EXPECT_EQ(form.ActiveTab()->Doc->UndoCount(), 0);
  EXPECT_EQ(form.ActiveTab()->Doc->FileName(), File);
  // The remembered certificate now presets the remembered file.
  const QStringList list = TfvMainForm::SignIdList({}, pfx);
  // An index outside the list gives an empty text here, so a missing preset fails the comparison
  // instead of reading past the end.
  EXPECT_EQ(list.value(TfvMainForm::SignIdPreset(list, {})), "lta.pfx");
}

TEST_F(SignLayoutForm, ValidationDataAndTimestampRoads)
{
  TfvMainForm form;
  Open(form);
  // On an unsigned document both commands end with an information box, which uses up this one
  // answer.
  FvScriptAnswer({});
  form.ExecuteCommand("sign.ltv");
  EXPECT_EQ(FvScriptMessages().back(), "Info: Das Dokument enthält keine Signaturen.");
  FvScriptAnswer({});
  form.ExecuteCommand("sign.trust");
  EXPECT_EQ(FvScriptMessages().back(), "Info: Das Dokument enthält keine Signaturen.");
  // An unsigned document may get a time stamp; a service that does not answer fails before
  // anything is written, and the address is kept for the next time.
  FvScriptAnswer({" http://127.0.0.1:1/tsa "});
  FvScriptAnswer({});
  form.ExecuteCommand("sign.timestamp");
  EXPECT_TRUE(form.LastError().startsWith("http://127.0.0.1:1/tsa")) << form.LastError().toStdString();
  // Stored without the surrounding blanks, and although the service did not answer.
  EXPECT_EQ(FvSettings().GetString("sign.tsa", ""), "http://127.0.0.1:1/tsa");
  EXPECT_EQ(form.ActiveTab()->Doc->UndoCount(), 0);
  // Cancelling the question must not overwrite the remembered address.
  FvScriptCancel();
  form.ExecuteCommand("sign.timestamp");
  EXPECT_EQ(FvSettings().GetString("sign.tsa", ""), "http://127.0.0.1:1/tsa");
}

}  // namespace
