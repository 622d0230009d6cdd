// The window's tool, comment and search commands on a small made-up document: gestures of the
// pointer tools, immediate markup of a selection, colours, the "annot" group with a selected
// annotation, exchange as XFDF (checked with xmllint), summary, flattening (checked with qpdf),
// the drawing scale and the search bar.
#include "app/window/FolvaneApp.Main.h"

#include "app/shell/FolvaneApp.DialogScript.h"
#include "app/shell/FolvaneApp.Settings.h"
#include "app/commands/FolvaneApp.PageContent.h"
#include "app/window/FolvaneApp.CmdComments.h"
#include "app/window/FolvaneApp.PageView.h"
#include "controls/dock/widgets/ombDockManager.Manager.h"
#include "controls/dock/widgets/ombDockManager.Panel.h"
#include "controls/ribbon/ombRibbon.Button.h"
#include "pdf/annot/Folvane.Comments.h"
#include "pdf/forms/Folvane.Fields.h"
#include "pdf/forms/Folvane.FormDesign.h"
#include "platform/testing/FvTestUtil.h"

#include <QClipboard>
#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QGuiApplication>
#include <QImage>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <gtest/gtest.h>

#include <cmath>
#include <map>

namespace {

// Builds a classic PDF around the given objects, so the tests need no fixture files. AObjects must
// not be empty, since the highest key gives the table size, and object 1 must be the catalog,
// because the trailer names 1 0 R as the root. The map keeps its keys sorted, so the bodies are
// written in ascending number order.
QByteArray MakePdf(const std::map<int, QByteArray>& AObjects)
{
  QByteArray out = "%PDF-1.7\n";
  std::map<int, qsizetype> offsets;
  for (const auto& [num, body] : AObjects) {
    // The offset is taken before the object is appended, because the table must point at the first
    // digit of "N 0 obj". Any bytes added to out between these two steps would shift the entry off
    // its object.
    offsets[num] = out.size();
    out += QByteArray::number(num) + " 0 obj\n" + body + "\nendobj\n";
  }
  // Size is the highest number plus one, as entry 0 counts too. NotePdf ends at object 40, so its
  // table has 41 entries, with numbers such as 4 and 6 to 10 among them that have no object.
  const int size = AObjects.rbegin()->first + 1;
  const qsizetype xref = out.size();
  out += "xref\n0 " + QByteArray::number(size) + "\n0000000000 65535 f \n";
  for (int i = 1; i < size; ++i) {
    const auto it = offsets.find(i);
    // Every entry must be exactly 20 bytes long, because readers compute its position from the
    // object number. Offsets are therefore padded to ten digits and the space before the line
    // break belongs to the format. Numbers without an object get a free entry, which keeps the
    // later entries in their places.
    out += it == offsets.end() ? QByteArray("0000000000 65535 f \n")
                               : QByteArray::number(it->second).rightJustified(10, '0') + " 00000 n \n";
  }
  out += "trailer\n<< /Size " + QByteArray::number(size) + " /Root 1 0 R >>\nstartxref\n" +
         QByteArray::number(xref) + "\n%%EOF\n";
  return out;
}

// One page: two lines of text and a note (object 11) at 300 600.
QByteArray NotePdf(bool AWithNote = true)
{
  // The first baseline lies at y 700 and the second at 670. Other tests rely on this text: "Welt"
  // occurs twice for the search, "Hallo Welt" has the 10 characters that the redaction counts, and
  // an area from y 690 to 725 meets the first line only.
  const QByteArray text = "BT /F1 24 Tf 100 700 Td (Hallo Welt) Tj 0 -30 Td (zweite Zeile Welt) Tj ET";
  std::map<int, QByteArray> o;
  o[1] = "<< /Type /Catalog /Pages 2 0 R >>";
  o[2] = "<< /Type /Pages /Kids [3 0 R] /Count 1 >>";
  o[3] = QByteArray("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 5 0 R /Resources << /Font << /F1 "
                    "40 0 R >> >>") +
         (AWithNote ? " /Annots [11 0 R] >>" : " >>");
  o[5] = "<< /Length " + QByteArray::number(text.size()) + " >>\nstream\n" + text + "\nendstream";
  // The object is written in both variants. With AWithNote false the page merely has no /Annots
  // entry pointing to it, so reading the page's annotations yields none.
  o[11] = "<< /Type /Annot /Subtype /Text /Rect [300 600 320 620] /Contents (Notiz) >>";
  o[40] = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
  return MakePdf(o);
}

// One folder for the whole program (each FvTestTempDir call makes a new one).
QString TempDir()
{
  static const QString dir = FvTestTempDir();
  return dir;
}

// Writes the bytes under AName in the shared folder and replaces a file of that name. The file is
// closed when the function returns, so the caller can hand the path to the window or to an outside
// tool at once. Tests use names of their own to keep out of each other's way.
QString WriteTemp(const QString& AName, const QByteArray& AData)
{
  const QString path = TempDir() + "/" + AName;
  QFile f(path);
  f.open(QIODevice::WriteOnly);
  f.write(AData);
  return path;
}

// Gives each test a fresh main window whose dialogs are answered from a queue. Answers are queued
// before the command or gesture that opens the dialog, one entry per dialog, in the order the
// dialogs appear. LastError keeps its text until another error replaces it, so comparing it with
// "" only works in a test that has not provoked an error yet.
class CmdComments : public testing::Test {
protected:
  void SetUp() override
  {
    FvScriptResetForTests();
    FvScriptAnswer({});
    FvScriptClear();
    // Settings outlive a single window, and some tests change the unit and the scale, so both are
    // put back to known values before the form is built.
    FvSettings().SetString("measure.unit", "cm");
    FvSettings().SetInt("measure.scale", 1);
    FvSettings().SetString("umwandeln.kopie", "1");
    Form = std::make_unique<TfvMainForm>();
  }
  void TearDown() override
  {
    // The window is destroyed while the dialog script is still in force; only then is the script
    // reset.
    Form.reset();
    FvScriptResetForTests();
  }

  // Opens the document from a file of its own; returns its view.
  TfvPageView* Open(const QString& AName, bool AWithNote = true)
  {
    Form->ExecuteCommand("file.openpath:" + WriteTemp(AName, NotePdf(AWithNote)));
    EXPECT_EQ(Form->LastError(), "");
    TfvPageView* view = Form->ActiveTab()->View;
    // A known size, so that the view has room for the page when points are converted with
    // PdfToView or the widget is grabbed.
    view->resize(900, 1200);
    return view;
  }
  TfvDocument& Doc() { return *Form->ActiveTab()->Doc; }
  // Reads the first page of whichever tab is active, anew on each call. The result is a snapshot
  // that later changes do not reach, and after a command that opens a second tab it describes that
  // new tab.
  std::vector<TpdfAnnotation> Annots() { return PdfReadAnnotations(*Doc().Pdf(), 0); }
  // Clicks the note with the select tool.
  void SelectNote(TfvPageView* AView)
  {
    AView->SetTool(ntSelect);
    // The middle of the note's rectangle, which runs from 300 600 to 320 620. A test that moves
    // the note first cannot use this helper, since the point is fixed.
    const QPointF p = AView->PdfToView(0, TpdfPoint{310, 610});
    AView->TestPointer(0, p.x(), p.y());
    AView->TestPointer(2, p.x(), p.y());
    // A failed ASSERT leaves only this helper, not the calling test, which then goes on without a
    // selection.
    ASSERT_EQ(AView->SelectedAnnotNum(), 11);
  }
  QStringList Messages() { return FvScriptMessages(); }

  std::unique_ptr<TfvMainForm> Form;
};

// --- Gestures ----------------------------------------------------------------------------------

struct TGestureCase {
  // Becomes the last part of the test's name, so it must be unique within the table and consist of
  // letters, digits or underscores.
  const char* Name;
  TfvTool Tool;
  std::vector<QStringList> Answers;  // one per dialog; {"<cancel>"} cancels
  const char* Subtype;               // empty: nothing added
  // Whether the tool is still chosen after the gesture; otherwise the view must be back at
  // ntSelect.
  bool Stays;
  // With 0 the gesture carries no stroke at all, as for the tools that work from the rectangle,
  // the two points or the text lines.
  int StrokePoints = 0;
};

class CmdCommentsGesture : public CmdComments, public testing::WithParamInterface<TGestureCase> {};

// Runs one gesture per case and checks three things together: the annotation that was added, the
// number of undo steps and the tool left in the view. The gesture is filled with a rectangle, two
// points, a text line and a selected text at once, so the same body serves tools that read
// different parts of it.
TEST_P(CmdCommentsGesture, AddsAsTheToolSaysAndFallsBackUnlessTheToolStays)
{
  const TGestureCase& c = GetParam();
  TfvPageView* view = Open("gesture.pdf");
  for (const QStringList& a : c.Answers) {
    if (a == QStringList{"<cancel>"})
      FvScriptCancel();
    else
      FvScriptAnswer(a);
  }
  // The view's tool is set as well as the gesture's, because the last check asks whether the view
  // kept it. Without this call a case that should stay could not be told from one that falls back.
  view->SetTool(c.Tool);
  TfvToolGesture g;
  g.Tool = c.Tool;
  g.PageIndex = 0;
  g.Rect = TpdfRect::Create(100, 100, 200, 150);
  g.FromPt = TpdfPoint{100, 100};
  g.ToPt = TpdfPoint{172, 100};
  g.Lines = {TpdfRect::Create(100, 690, 220, 716)};
  g.SelectedText = "Hallo Welt";
  if (c.StrokePoints > 0) {
    std::vector<TpdfPoint> stroke;
    // Points on a circle of radius 40 around 100 300, 0.7 radians apart. Eight points reach 4.9
    // radians, less than a full turn, so the stroke stays open; two points are too few for a
    // polygon.
    for (int i = 0; i < c.StrokePoints; ++i)
      stroke.push_back(TpdfPoint{100 + 40 * std::cos(i * 0.7), 300 + 40 * std::sin(i * 0.7)});
    g.Strokes = {stroke};
  }
  const int before = Doc().UndoCount();
  view->OnGesture(g);
  EXPECT_EQ(Form->LastError(), "");
  const std::vector<TpdfAnnotation> annots = Annots();
  // An empty string begins with its terminating zero, so this is false for the cases that add
  // nothing. The counts include the note already on the page: 2 means one new annotation, 1 means
  // none. A new annotation is appended, so it is found at the back.
  if (*c.Subtype) {
    ASSERT_EQ(annots.size(), 2u);
    EXPECT_EQ(annots.back().Subtype, c.Subtype);
    // A gesture is a single undo step, and one that is cancelled or refused must not leave an
    // empty step behind.
    EXPECT_EQ(Doc().UndoCount(), before + 1);
  } else {
    EXPECT_EQ(annots.size(), 1u);
    EXPECT_EQ(Doc().UndoCount(), before);
  }
  EXPECT_EQ(view->Tool(), c.Stays ? c.Tool : ntSelect);
}

// Two rules show in the table. Tools that ask for something in a dialog fall back to the select
// tool, even after a cancel, while those that draw straight away stay. An empty text still makes a
// note or a caret, but a blank free text or callout would show nothing and is dropped. A cloud is
// read back as a Polygon and a distance as a Line.
INSTANTIATE_TEST_SUITE_P(
    CmdComments, CmdCommentsGesture,
    testing::Values(TGestureCase{"NoteWithEmptyTextStillAdds", ntNote, {{""}}, "Text", false},
                    TGestureCase{"FreeTextWithEmptyTextAddsNothing", ntFreeText, {{""}}, "", false},
                    TGestureCase{"FreeText", ntFreeText, {{"Hallo"}}, "FreeText", false},
                    TGestureCase{"RectangleStays", ntRect, {}, "Square", true},
                    TGestureCase{"Ellipse", ntEllipse, {}, "Circle", true},
                    TGestureCase{"Line", ntLine, {}, "Line", true},
                    TGestureCase{"Underline", ntUnderline, {}, "Underline", true},
                    TGestureCase{"CancelledStampFallsBack", ntStamp, {{"<cancel>"}}, "", false},
                    TGestureCase{"Stamp", ntStamp, {{"ENTWURF", ""}}, "Stamp", false},
                    TGestureCase{"PolygonOfTwoPointsAddsNothing", ntPolygon, {}, "", true, 2},
                    TGestureCase{"Cloud", ntCloud, {}, "Polygon", true, 8},
                    TGestureCase{"Polyline", ntPolyline, {}, "PolyLine", true, 8},
                    TGestureCase{"Ink", ntInk, {}, "Ink", true, 5},
                    TGestureCase{"Distance", ntDistance, {}, "Line", true},
                    TGestureCase{"BlankCalloutAddsNothing", ntCallout, {{"   "}}, "", false},
                    TGestureCase{"CaretWithEmptyText", ntCaret, {{""}}, "Caret", false}),
    [](const auto& AInfo) { return std::string(AInfo.param.Name); });

// The stamp dialog yields a choice and an own text. The own text is trimmed first and used only if
// something is left: "  Geprüft am Montag  " loses its outer blanks, while "   " becomes empty and
// the choice "ENTWURF" is taken.
TEST_F(CmdComments, StampOwnTextIsTrimmedAndWinsOverTheChoice)
{
  TfvPageView* view = Open("stamp.pdf");
  TfvToolGesture g;
  g.Tool = ntStamp;
  g.PageIndex = 0;
  g.Rect = TpdfRect::Create(100, 100, 250, 150);
  FvScriptAnswer({"ENTWURF", "  Geprüft am Montag  "});
  view->OnGesture(g);
  EXPECT_EQ(Annots().back().Contents, "Geprüft am Montag");
  FvScriptAnswer({"ENTWURF", "   "});
  view->OnGesture(g);
  EXPECT_EQ(Annots().back().Contents, "ENTWURF");
}

TEST_F(CmdComments, DistanceMeasuresAtTheStoredScale)
{
  FvSettings().SetString("measure.unit", "mm");
  FvSettings().SetInt("measure.scale", 100);
  // The factor converts PDF points to the unit on paper times the scale. 72 points are one inch or
  // 25.4 mm, which at 1:100 gives 2540 mm.
  EXPECT_NEAR(FvMeasureFactor() * 72, 2540, 1e-9);
  FvSettings().SetInt("measure.scale", 0);
  FvSettings().SetString("measure.unit", "furlong");
  EXPECT_NEAR(FvMeasureFactor(), 2.54 / 72, 1e-12);  // unknown units count as cm, scales below 1 as 1
  // The valid values are stored again, because the gesture below reads the settings when it
  // measures. Its two points lie 72 apart, so the text must show the 2540 computed above.
  FvSettings().SetString("measure.unit", "mm");
  FvSettings().SetInt("measure.scale", 100);
  TfvPageView* view = Open("distance.pdf");
  TfvToolGesture g;
  g.Tool = ntDistance;
  g.PageIndex = 0;
  g.FromPt = TpdfPoint{100, 100};
  g.ToPt = TpdfPoint{172, 100};
  view->OnGesture(g);
  EXPECT_TRUE(Annots().back().Contents.contains("2540")) << Annots().back().Contents.toStdString();
  EXPECT_TRUE(Annots().back().Contents.contains("mm"));
}

// --- Tools and colours ---------------------------------------------------------------------------

TEST_F(CmdComments, HighlightToolTurnsTheSelectionIntoMarkupAndStays)
{
  TfvPageView* view = Open("highlight.pdf");
  Form->ExecuteCommand("color:rot");
  EXPECT_EQ(FvSettings().GetString("annot.color", ""), "D91A1A");
  // A dark annotation colour leaves the highlight colour.
  Form->ExecuteCommand("color:gelb");
  // Kept for the comparisons below: after the switch to black, the highlight colour must still be
  // this one, while the annotation style and its setting have moved on.
  const TpdfColor yellow = FvHighlightColor();
  EXPECT_EQ(yellow, FvNamedColor("gelb"));
  Form->ExecuteCommand("color:schwarz");
  EXPECT_EQ(FvHighlightColor(), yellow);
  EXPECT_EQ(Form->AnnotStyle().Color, FvNamedColor("schwarz"));
  EXPECT_EQ(FvSettings().GetString("annot.color", ""), "000000");
  EXPECT_EQ(FvSettings().GetString("annot.highlight", ""), "F2BF00");

  // Without a selection only the tool changes.
  Form->ExecuteCommand("tool:highlight");
  EXPECT_EQ(view->Tool(), ntHighlight);
  EXPECT_TRUE(Form->ToolButtons().value("highlight")->Checked());
  EXPECT_FALSE(Form->ToolButtons().value("select")->Checked());
  EXPECT_EQ(Annots().size(), 1u);

  view->SelectAllOnPage();
  ASSERT_TRUE(view->HasSelection());
  Form->ExecuteCommand("tool:highlight");
  EXPECT_EQ(Form->LastError(), "");
  const std::vector<TpdfAnnotation> annots = Annots();
  ASSERT_EQ(annots.size(), 2u);
  EXPECT_EQ(annots.back().Kind, akHighlight);
  // One quad per selected line, and the page has two lines of text.
  EXPECT_EQ(annots.back().Quads.size(), 2u);
  ASSERT_EQ(annots.back().Color.size(), 3u);
  EXPECT_NEAR(annots.back().Color[0], yellow.R, 1e-3);  // the highlight colour, not black
  EXPECT_NEAR(annots.back().Color[1], yellow.G, 1e-3);
  // The selection is used up by the markup. If it remained, choosing another markup tool would
  // mark the same text a second time.
  EXPECT_FALSE(view->HasSelection());
  EXPECT_EQ(view->Tool(), ntHighlight);

  // A name outside the table changes nothing.
  Form->ExecuteCommand("tool:zauberstab");
  EXPECT_EQ(view->Tool(), ntHighlight);
  EXPECT_EQ(Form->LastError(), "");
}

// The clipboard is shared by the whole application, so a marker text is put there first. If it is
// still there after the copy, the command did not overwrite it with an empty text.
TEST_F(CmdComments, CopyWithoutSelectionLeavesTheClipboard)
{
  TfvPageView* view = Open("copy.pdf");
  QGuiApplication::clipboard()->setText("vorher");
  Form->ExecuteCommand("edit.copy");
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "vorher");
  Form->ExecuteCommand("edit.selectall");
  ASSERT_TRUE(view->HasSelection());
  Form->ExecuteCommand("edit.copy");
  EXPECT_TRUE(QGuiApplication::clipboard()->text().contains("Hallo Welt"));
}

// --- "annot" -----------------------------------------------------------------------------------

TEST_F(CmdComments, SelectedAnnotationIsAnsweredEditedAndDeleted)
{
  TfvPageView* view = Open("annot.pdf");
  FvScriptAnswer({});  // error box
  Form->ExecuteCommand("annot.reply");
  EXPECT_EQ(Form->LastError(), "Bitte zuerst eine Anmerkung auswählen.");
  SelectNote(view);

  // A blank reply adds nothing and says nothing.
  const int before = Doc().UndoCount();
  FvScriptAnswer({"   "});
  Form->ExecuteCommand("annot.reply");
  EXPECT_EQ(Doc().UndoCount(), before);
  // Each change lays the view out anew and drops its annotation selection.
  FvScriptAnswer({"Einverstanden"});
  Form->ExecuteCommand("annot.reply");
  SelectNote(view);
  FvScriptAnswer({"Keiner"});
  Form->ExecuteCommand("annot.status");
  SelectNote(view);
  FvScriptAnswer({"Abgelehnt"});
  Form->ExecuteCommand("annot.status");
  // Three steps: the reply and the two states. The blank reply before them is not counted.
  EXPECT_EQ(Doc().UndoCount(), before + 3);
  const std::vector<TpdfComment> comments = PdfCollectComments(*Doc().Pdf());
  // Replies and states hang below the note they answer, so the document still has one comment,
  // although the page now holds four annotations. Of the two states the later one, "Abgelehnt", is
  // the comment's state.
  ASSERT_EQ(comments.size(), 1u);
  ASSERT_FALSE(comments[0].Replies.empty());
  EXPECT_EQ(comments[0].Replies[0].Contents, "Einverstanden");
  EXPECT_EQ(comments[0].State, rsRejected);
  // The text reply also points to 11 but has an empty State, so only the annotations made by
  // annot.status are counted.
  int states = 0;
  for (const TpdfAnnotation& a : Annots())
    if (a.InReplyTo == 11 && !a.State.isEmpty()) ++states;
  EXPECT_EQ(states, 2);  // "Keiner" is a state of its own
  SelectNote(view);
  FvScriptAnswer({"Neuer Text"});
  Form->ExecuteCommand("annot.edit");
  SelectNote(view);
  // The note was on the page first and later annotations are appended, so it is still at the
  // front.
  EXPECT_EQ(Annots().front().Contents, "Neuer Text");

  Form->ExecuteCommand("annot.delete");
  EXPECT_EQ(Form->LastError(), "Bitte zuerst eine Anmerkung auswählen.");  // still from before
  for (const TpdfAnnotation& a : Annots()) EXPECT_NE(a.Num, 11);
  EXPECT_EQ(view->SelectedAnnotNum(), -1);
}

TEST_F(CmdComments, MoveAndResizeEventsChangeTheDocument)
{
  TfvPageView* view = Open("move.pdf");
  // The arguments are the page index, the annotation number and the shift in points, with y
  // growing upwards. The left edge goes from 300 to 310 and the bottom from 600 to 580.
  view->OnAnnotMove(0, 11, 10, -20);
  TpdfRect r = Annots().front().Rect;
  EXPECT_NEAR(r.Left, 310, 1e-6);
  EXPECT_NEAR(r.Bottom, 580, 1e-6);
  EXPECT_EQ(Doc().UndoCount(), 1);
  FvScriptAnswer({});  // the error box of a page that does not exist
  // Page indexes count from 0 while messages count from 1, so index 5 is reported as page 6.
  view->OnAnnotMove(5, 11, 1, 1);
  EXPECT_TRUE(Form->LastError().startsWith("Seite 6 gibt es nicht"));
  EXPECT_EQ(Doc().UndoCount(), 1);  // refused before the change began
}

// An empty replacement is a valid answer here, unlike a blank reply. The annotation count is only
// checked to have grown, so the test does not fix how many annotations a replacement consists of.
TEST_F(CmdComments, ReplaceNeedsASelectionAndTakesAnEmptyText)
{
  TfvPageView* view = Open("replace.pdf");
  FvScriptAnswer({});
  Form->ExecuteCommand("annot.replace");
  EXPECT_EQ(Form->LastError(), "Bitte zuerst den zu ersetzenden Text markieren.");
  view->SelectAllOnPage();
  FvScriptAnswer({""});
  Form->ExecuteCommand("annot.replace");
  EXPECT_GT(Annots().size(), 1u);
  EXPECT_FALSE(view->HasSelection());
}

TEST_F(CmdComments, ExportedCommentsAreXmlAndComeBackOnImport)
{
  FV_REQUIRE_TOOL("xmllint");
  Open("export.pdf");
  const QString xfdf = TempDir() + "/export.xfdf";
  // A file left under this name would let the check pass without any export.
  QFile::remove(xfdf);
  FvScriptAnswer({xfdf});
  Form->ExecuteCommand("annot.export");
  EXPECT_EQ(Form->LastError().toStdString(), "");
  const TFvToolResult lint = FvTestRunTool("xmllint", {"--noout", xfdf});
  EXPECT_EQ(lint.ExitCode, 0) << lint.Stderr.toStdString();

  // This document has no note, so the single annotation found after the import can only come from
  // the XFDF file. Two answers are queued: the path for the file dialog and an empty one for the
  // message that follows.
  Open("import.pdf", false);
  FvScriptAnswer({xfdf});
  FvScriptAnswer({});  // the information
  Form->ExecuteCommand("annot.import");
  EXPECT_EQ(Form->LastError(), "");
  ASSERT_EQ(Annots().size(), 1u);
  EXPECT_EQ(Annots().front().Contents, "Notiz");
  EXPECT_TRUE(Messages().contains("Info: 1 Kommentare übernommen."));
}

TEST_F(CmdComments, SummaryOpensANewTabAndLeavesTheDocument)
{
  Open("summary.pdf");
  // Kept because the command makes the new tab the active one, and the checks at the end concern
  // the first.
  TfvDocTab* source = Form->ActiveTab();
  Form->ExecuteCommand("annot.summary");
  EXPECT_EQ(Form->LastError(), "");
  ASSERT_EQ(Form->TabCount(), 2);
  EXPECT_NE(Form->ActiveTab(), source);
  EXPECT_EQ(Form->ActiveTab()->Doc->Title(), "summary – Kommentare.pdf");
  // The summary exists only in memory. Its title is derived from the source's name, but it has no
  // file until it is saved.
  EXPECT_TRUE(Form->ActiveTab()->Doc->FileName().isEmpty());
  EXPECT_FALSE(source->Doc->Modified());
  EXPECT_EQ(source->Doc->UndoCount(), 0);
}

// The question is answered with no and then with yes. No must leave neither a tab nor an undo
// step; yes writes a new file next to the original, opens it in a second tab and draws the note
// into the page there.
TEST_F(CmdComments, FlattenAskedNoChangesNothingYesDrawsTheCommentsIntoACopy)
{
  FV_REQUIRE_TOOL("qpdf");
  Open("flatten.pdf");
  TfvDocTab* source = Form->ActiveTab();
  FvScriptAnswer({"nein"});
  Form->ExecuteCommand("annot.flatten");
  EXPECT_EQ(Form->TabCount(), 1);
  EXPECT_EQ(source->Doc->UndoCount(), 0);
  FvScriptAnswer({"ja"});
  FvScriptAnswer({});  // the information
  Form->ExecuteCommand("annot.flatten");
  EXPECT_EQ(Form->LastError(), "");
  EXPECT_TRUE(Messages().contains("Info: 1 Kommentare fixiert.")) << Messages().join('|').toStdString();
  ASSERT_EQ(Form->TabCount(), 2);
  const QString copy = Form->ActiveTab()->Doc->FileName();
  EXPECT_TRUE(copy.endsWith("flatten_flat.pdf")) << copy.toStdString();
  // The copy is the active tab now, so Annots reads the copy. The original has to be read through
  // source.
  EXPECT_TRUE(Annots().empty());
  const TFvToolResult check = FvTestRunTool("qpdf", {"--check", copy});
  EXPECT_EQ(check.ExitCode, 0) << check.Stdout.toStdString();
  const TFvToolResult json = FvTestRunTool("qpdf", {"--json", "--json-key=pages", copy});
  EXPECT_FALSE(json.Stdout.contains("\"/Annots\"")) << json.Stdout.left(400).toStdString();
  EXPECT_EQ(PdfReadAnnotations(*source->Doc->Pdf(), 0).size(), 1u);  // the original keeps its note
}

struct TScaleCase {
  const char* Name;
  const char* Unit;
  const char* Text;
  int Scale;
};
class CmdCommentsScale : public CmdComments, public testing::WithParamInterface<TScaleCase> {};

// No document is opened, so the scale must be stored without an active tab, and the fixture's Doc
// and Annots cannot be used here.
TEST_P(CmdCommentsScale, StoredWithoutADocument)
{
  FvScriptAnswer({GetParam().Unit, GetParam().Text});
  Form->ExecuteCommand("annot.scale");
  EXPECT_EQ(Form->LastError(), "");
  EXPECT_EQ(FvSettings().GetString("measure.unit", ""), GetParam().Unit);
  // The default -5 is a value no case expects, so a missing setting cannot pass for a stored 1.
  EXPECT_EQ(FvSettings().GetInt("measure.scale", -5), GetParam().Scale);
}

// The text is trimmed before it is read as a number. Everything that does not give at least 1, be
// it zero, negative or no number, is stored as 1, which keeps a later measurement from becoming
// zero or negative.
INSTANTIATE_TEST_SUITE_P(CmdComments, CmdCommentsScale,
                         testing::Values(TScaleCase{"Trimmed", "mm", " 100 ", 100},
                                         TScaleCase{"Zero", "m", "0", 1},
                                         TScaleCase{"Negative", "in", "-4", 1},
                                         TScaleCase{"NotANumber", "cm", "groß", 1}),
                         [](const auto& AInfo) { return std::string(AInfo.param.Name); });


// --- Page content, fields and signature fields ---------------------------------------------------

// The text of the document's first page as pdftotext reads the saved bytes.
QString PageText(TfvDocument& ADoc, const QString& AName)
{
  // The document is saved from memory, so changes that are not yet in its file are included. AName
  // must differ from the name of the opened file, or that file would be overwritten.
  const QString path = WriteTemp(AName, ADoc.SaveToBytes());
  const TFvToolResult r = FvTestRunTool("pdftotext", {"-layout", path, "-"});
  EXPECT_EQ(r.ExitCode, 0);
  return QString::fromUtf8(r.Stdout);
}

// The points describe a drag from the upper left to the lower right corner. PDF coordinates grow
// upwards, so the start has the larger y value.
TfvToolGesture AreaGesture(TfvTool ATool, const TpdfRect& ARect)
{
  TfvToolGesture g;
  g.Tool = ATool;
  g.PageIndex = 0;
  g.Rect = ARect;
  g.FromPt = TpdfPoint{ARect.Left, ARect.Top};
  g.ToPt = TpdfPoint{ARect.Right, ARect.Bottom};
  return g;
}

TEST_F(CmdComments, TextToolWritesIntoThePageContent)
{
  FV_REQUIRE_TOOL("pdftotext");
  TfvPageView* view = Open("text.pdf");
  FvScriptAnswer({"   ", "14"});
  view->OnGesture(AreaGesture(ntText, TpdfRect::Create(100, 400, 400, 500)));
  EXPECT_EQ(Doc().UndoCount(), 0);  // a blank text adds nothing
  // The size "groß" is no number, yet the text is still inserted and no error is raised; only the
  // blank text above stops the tool.
  FvScriptAnswer({"Eingefügter Satz", "groß"});
  view->OnGesture(AreaGesture(ntText, TpdfRect::Create(100, 400, 400, 500)));
  EXPECT_EQ(Form->LastError(), "");
  EXPECT_EQ(Doc().UndoCount(), 1);
  EXPECT_TRUE(PageText(Doc(), "text-out.pdf").contains("Eingefügter Satz"));
  EXPECT_EQ(view->Tool(), ntSelect);
}

TEST_F(CmdComments, ImageToolFitsThePictureIntoTheBox)
{
  // The picture is scaled by the smaller of 100/200 and 100/100, so it becomes 100 by 50. The 50
  // points left in height are split evenly, which puts the bottom at 25 and the top at 75.
  const TpdfRect r = FvFitImageRect(200, 100, TpdfRect::Create(0, 0, 100, 100));
  EXPECT_DOUBLE_EQ(r.Bottom, 25);
  EXPECT_DOUBLE_EQ(r.Top, 75);
  EXPECT_DOUBLE_EQ(r.Right, 100);
  TfvPageView* view = Open("image.pdf");
  QImage picture(200, 100, QImage::Format_RGB32);
  picture.fill(Qt::darkGreen);
  const QString png = TempDir() + "/bild.png";
  ASSERT_TRUE(picture.save(png, "PNG"));
  FvScriptAnswer({png});
  view->OnGesture(AreaGesture(ntImage, TpdfRect::Create(100, 100, 200, 200)));
  EXPECT_EQ(Form->LastError(), "");
  EXPECT_EQ(Doc().UndoCount(), 1);
  // Do is the operator that paints an image object. The page's own text does not contain these
  // letters, so they must come from the insertion.
  EXPECT_TRUE(Doc().Pdf()->GetPage(0)->ContentData().contains("Do"));
  // Not a picture: refused before the change.
  FvScriptAnswer({WriteTemp("kein-bild.png", "nur Text")});
  FvScriptAnswer({});  // the error box
  view->SetTool(ntImage);
  view->OnGesture(AreaGesture(ntImage, TpdfRect::Create(100, 100, 200, 200)));
  EXPECT_FALSE(Form->LastError().isEmpty());
  EXPECT_EQ(Doc().UndoCount(), 1);
  EXPECT_EQ(view->Tool(), ntSelect);
}

// What is left on the page for each choice of the redaction dialog. The note lies outside the
// area, so it disappears only if the whole page is replaced by a picture.
struct TRedactCase {
  const char* Name;
  const char* Choice;
  bool TextStays;
  bool NoteStays;
};
class CmdCommentsRedact : public CmdComments, public testing::WithParamInterface<TRedactCase> {};

TEST_P(CmdCommentsRedact, AreaOverTheFirstLine)
{
  FV_REQUIRE_TOOL("pdftotext");
  TfvPageView* view = Open(QString("redact-%1.pdf").arg(GetParam().Name));
  FvScriptAnswer({GetParam().Choice});
  FvScriptAnswer({});  // the summary of a removal
  // Covers the line with baseline 700 and ends above the one at 670. The note between y 600 and
  // 620 is not touched either.
  view->OnGesture(AreaGesture(ntRedact, TpdfRect::Create(90, 690, 260, 725)));
  EXPECT_EQ(Form->LastError(), "");
  EXPECT_EQ(Doc().UndoCount(), 1);
  const QString text = PageText(Doc(), QString("redact-%1-out.pdf").arg(GetParam().Name));
  // pdftotext reads text that lies under a drawn box as well, so this tells covering from
  // removing: "Nur abdecken" leaves "Hallo" readable in the file.
  EXPECT_EQ(text.contains("Hallo"), GetParam().TextStays) << text.toStdString();
  EXPECT_EQ(Annots().size(), GetParam().NoteStays ? 1u : 0u);
  // True for the "Remove" case alone, as the other two choices begin with different words. It
  // reports 10 removed characters, the blank in "Hallo Welt" included, and must leave the second
  // line in place.
  if (QString(GetParam().Choice).startsWith("Schwärzen")) {
    EXPECT_TRUE(Messages().last().startsWith("Info: Geschwärzt: 10 Zeichen")) << Messages().join('|').toStdString();
    EXPECT_TRUE(text.contains("zweite Zeile"));
  }
}

INSTANTIATE_TEST_SUITE_P(
    CmdComments, CmdCommentsRedact,
    testing::Values(TRedactCase{"Remove", "Schwärzen (Inhalt entfernen)", false, true},
                    TRedactCase{"CoverOnly", "Nur abdecken", true, true},
                    TRedactCase{"Rasterize", "Abdecken und Inhalt entfernen (Seite wird Bild)", false, false}),
    [](const auto& AInfo) { return std::string(AInfo.param.Name); });

TEST_F(CmdComments, FieldToolCreatesFieldsThatTheViewFills)
{
  TfvPageView* view = Open("fields.pdf");
  view->SetTool(ntField);
  FvScriptAnswer({"Textfeld"});  // the proposed name stays
  view->OnGesture(AreaGesture(ntField, TpdfRect::Create(100, 300, 250, 320)));
  // The options are split at the semicolons, trimmed and freed of empty parts: " a; ;b ;;c " gives
  // a, b and c.
  FvScriptAnswer({"Kombinationsfeld", "Wahl", " a; ;b ;;c "});
  view->OnGesture(AreaGesture(ntField, TpdfRect::Create(100, 250, 250, 270)));
  EXPECT_EQ(Form->LastError(), "");
  EXPECT_EQ(view->Tool(), ntField);
  FvScriptAnswer({"Textfeld", "   "});
  FvScriptAnswer({});  // the error box
  view->OnGesture(AreaGesture(ntField, TpdfRect::Create(100, 200, 250, 220)));
  EXPECT_EQ(Form->LastError(), "Bitte einen Feldnamen angeben.");
  // The two fields created before; the one without a name was refused and left no undo step.
  EXPECT_EQ(Doc().UndoCount(), 2);
  std::vector<TpdfField> fields = PdfReadFields(*Doc().Pdf());
  ASSERT_EQ(fields.size(), 2u);
  EXPECT_EQ(fields[0].FullName, "Feld1");
  EXPECT_EQ(fields[1].FullName, "Wahl");
  EXPECT_EQ(fields[1].Options, (QStringList{"a", "b", "c"}));

  view->OnField("Feld1", "Hallo", false);
  view->OnField("Wahl", "b", false);
  // The old message is still there because filling both fields raised no error that would have
  // replaced it.
  EXPECT_EQ(Form->LastError(), "Bitte einen Feldnamen angeben.");  // no new error
  fields = PdfReadFields(*Doc().Pdf());
  EXPECT_EQ(fields[0].Value, "Hallo");
  EXPECT_EQ(fields[1].Value, "b");
  FvScriptAnswer({});
  // Field names are case-sensitive, so "feld1" does not find "Feld1".
  view->OnField("feld1", "x", false);
  EXPECT_EQ(Form->LastError(), "Formularfeld \"feld1\" nicht gefunden.");
}

// Each new field is confirmed with a message that quotes its name. Two different messages
// therefore mean two different names, without the test fixing how the names are numbered.
TEST_F(CmdComments, SignatureFieldsGetDistinctNames)
{
  TfvPageView* view = Open("sigfield.pdf");
  FvScriptAnswer({});
  view->OnGesture(AreaGesture(ntSigField, TpdfRect::Create(100, 100, 250, 150)));
  FvScriptAnswer({});
  view->OnGesture(AreaGesture(ntSigField, TpdfRect::Create(300, 100, 450, 150)));
  EXPECT_EQ(Form->LastError(), "");
  ASSERT_EQ(Messages().size(), 2);
  EXPECT_TRUE(Messages()[0].startsWith("Info: Signaturfeld \"Signatur")) << Messages()[0].toStdString();
  EXPECT_TRUE(Messages()[0].endsWith("\" angelegt."));
  EXPECT_NE(Messages()[1], Messages()[0]);
  EXPECT_EQ(view->Tool(), ntSelect);
}

// The results of the drawing tools as the view shows them (kept as tools.png for a look).
TEST_F(CmdComments, DrawnAnnotationsShowInTheView)
{
  TfvPageView* view = Open("picture.pdf");
  Form->ExecuteCommand("color:blau");
  // Replaces the points set by AreaGesture with lower left and upper right, so the line rises
  // across its box. The stroke is optional and is passed for the cloud only.
  auto gesture = [&](TfvTool ATool, const TpdfRect& R, std::vector<TpdfPoint> AStroke = {}) {
    TfvToolGesture g = AreaGesture(ATool, R);
    g.FromPt = TpdfPoint{R.Left, R.Bottom};
    g.ToPt = TpdfPoint{R.Right, R.Top};
    if (!AStroke.empty()) g.Strokes = {AStroke};
    view->OnGesture(g);
  };
  gesture(ntRect, TpdfRect::Create(60, 480, 200, 580));
  gesture(ntEllipse, TpdfRect::Create(240, 480, 380, 580));
  gesture(ntLine, TpdfRect::Create(420, 480, 560, 580));
  FvScriptAnswer({"GEPRÜFT", ""});
  gesture(ntStamp, TpdfRect::Create(60, 340, 260, 420));
  std::vector<TpdfPoint> cloud;
  // Twelve points 0.52 radians apart go almost once round an ellipse with half-axes 70 and 50
  // about 400 380. The tiny rectangle passed with them is a filler, as the stroke gives the shape.
  for (int i = 0; i < 12; ++i) cloud.push_back(TpdfPoint{400 + 70 * std::cos(i * 0.52), 380 + 50 * std::sin(i * 0.52)});
  gesture(ntCloud, TpdfRect::Create(0, 0, 1, 1), cloud);
  gesture(ntDistance, TpdfRect::Create(60, 260, 300, 260));
  FvScriptAnswer({"Ein Textfeld mit Rahmen"});
  gesture(ntFreeText, TpdfRect::Create(340, 220, 560, 290));
  TfvToolGesture mark = AreaGesture(ntHighlight, TpdfRect::Create(0, 0, 1, 1));
  mark.Lines = {TpdfRect::Create(98, 692, 232, 720)};
  view->OnGesture(mark);
  EXPECT_EQ(Form->LastError(), "");
  // Eight gestures were drawn, and the note was already there.
  EXPECT_EQ(Annots().size(), 9u);
  // The pages are rendered now rather than later, so the grab below shows the finished drawing.
  view->RenderVisibleNow();
  const QImage shot = view->grab().toImage();
  ASSERT_FALSE(shot.isNull());
  EXPECT_TRUE(shot.save(TempDir() + "/tools.png", "PNG"));
  // Blue shows where the rectangle's border runs.
  const QPointF edge = view->PdfToView(0, TpdfPoint{60, 530});
  bool blue = false;
  for (int dx = -3; dx <= 3 && !blue; ++dx) {
    const QColor c = shot.pixelColor(int(edge.x()) + dx, int(edge.y()));
    blue = c.blue() > c.red() + 50;
  }
  EXPECT_TRUE(blue);
}

TEST_F(CmdComments, DeleteKeyRemovesOnlyASelectedAnnotationOfTheFocusedView)
{
  // Keyboard focus needs a shown and active window, and these requests take effect only once the
  // events have been processed.
  Form->show();
  Form->activateWindow();
  QApplication::processEvents();
  TfvPageView* view = Open("deletekey.pdf");
  view->setFocus();
  QApplication::processEvents();
  QKeyEvent press(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
  QApplication::sendEvent(view, &press);
  // The command log shows whether the key reached the command at all, which an unchanged document
  // alone would not.
  EXPECT_FALSE(Form->CommandLog().contains("annot.delete"));  // nothing selected
  SelectNote(view);
  // The focus is set again after the click, and the assertion below makes sure that the key goes
  // to the view.
  view->setFocus();
  QApplication::processEvents();
  ASSERT_TRUE(view->hasFocus());
  QKeyEvent again(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
  QApplication::sendEvent(view, &again);
  EXPECT_TRUE(Form->CommandLog().contains("annot.delete"));
  EXPECT_TRUE(Annots().empty());
}

// Text panels and document tabs share one counter, so their ids never carry the same number: two
// panels take 1 and 2, and the document opened next becomes doc_3. An equal caption does not reuse
// the first panel.
TEST_F(CmdComments, TextPanelsTakeTheNextNumbersOfTheTabCounter)
{
  Form->ShowTextPanel("Bericht", "Zeile 1\r\nZeile 2");
  Form->ShowTextPanel("Bericht", "anders");
  EXPECT_TRUE(Form->Dock()->FindPanel("text_1"));
  EXPECT_TRUE(Form->Dock()->FindPanel("text_2"));
  EXPECT_EQ(Form->Dock()->ActivePanel()->Id(), "text_2");
  Open("after-text.pdf");
  EXPECT_EQ(Form->ActiveTab()->Id, "doc_3");
}

struct TFormatCase {
  const char* Name;
  const char* Format;
  const char* Calc;
  const char* Script;  // the number format script; empty: none
};
class CmdCommentsFieldFormat : public CmdComments, public testing::WithParamInterface<TFormatCase> {};

TEST_P(CmdCommentsFieldFormat, NumberFormatAndCalculation)
{
  TfvPageView* view = Open(QString("format-%1.pdf").arg(GetParam().Name));
  // The answers follow the order of the dialog's inputs: type and name first, then the blank ones,
  // and at the end the format, the calculation and the names of the fields to add up. These are
  // given even where the calculation is "Keine".
  FvScriptAnswer({"Textfeld", "Betrag", "", "", "", "Nein", GetParam().Format, GetParam().Calc, "A; B"});
  view->OnGesture(AreaGesture(ntField, TpdfRect::Create(100, 300, 250, 320)));
  ASSERT_EQ(Form->LastError(), "");
  TpdfDocument& pdf = *Doc().Pdf();
  TpdfDict* field = PdfFindFieldDict(pdf, "Betrag");
  ASSERT_TRUE(field);
  // The additional actions of a field: F holds the script that formats the value and C the one
  // that calculates it. A plain field may lack the dictionary entirely, hence the null checks.
  TpdfDict* aa = PdfResolveDict(pdf, field->Get(u"AA"));
  TpdfDict* format = aa ? PdfResolveDict(pdf, aa->Get(u"F")) : nullptr;
  if (!*GetParam().Script) {
    EXPECT_FALSE(format);
  } else {
    ASSERT_TRUE(format);
    EXPECT_TRUE(format->TextValue(u"JS").startsWith(GetParam().Script)) << format->TextValue(u"JS").toStdString();
  }
  const bool calculated = QString(GetParam().Calc) != "Keine";
  EXPECT_EQ(aa && aa->Get(u"C"), calculated);
}

// The first argument of AFNumber_Format is the number of decimals. A sum without a chosen format
// gets two of them, while an explicit "Ganzzahl" is kept at 0, so the calculation supplies a
// format only where none was chosen.
INSTANTIATE_TEST_SUITE_P(
    CmdComments, CmdCommentsFieldFormat,
    testing::Values(TFormatCase{"Plain", "Ohne", "Keine", ""},
                    TFormatCase{"Euro", "Betrag in Euro", "Keine", "AFNumber_Format(2, 2, 0, 0, \" €\""},
                    TFormatCase{"SumGetsTwoDecimals", "Ohne", "Summe", "AFNumber_Format(2,"},
                    TFormatCase{"SumKeepsWholeNumbers", "Ganzzahl", "Summe", "AFNumber_Format(0,"}),
    [](const auto& AInfo) { return std::string(AInfo.param.Name); });

// --- "search" ----------------------------------------------------------------------------------

TEST_F(CmdComments, SearchBarStepsThroughTheHits)
{
  Open("search.pdf");
  Form->SearchEdit()->setText("Welt");
  Form->ExecuteCommand("search.go");
  EXPECT_EQ(Form->SearchInfo()->text(), "1 von 2");
  Form->ExecuteCommand("search.next");
  EXPECT_EQ(Form->SearchInfo()->text(), "2 von 2");
  Form->ExecuteCommand("search.prev");
  EXPECT_EQ(Form->SearchInfo()->text(), "1 von 2");
  Form->SearchEdit()->setText("Mond");
  Form->ExecuteCommand("search.go");
  EXPECT_EQ(Form->SearchInfo()->text(), "Keine Treffer");
  // Without hits, "next" searches anew.
  Form->SearchEdit()->setText("zweite");
  Form->ExecuteCommand("search.next");
  EXPECT_EQ(Form->SearchInfo()->text(), "1 von 1");
  Form->SearchEdit()->clear();
  Form->ExecuteCommand("search.go");
  EXPECT_EQ(Form->SearchInfo()->text(), "");
}

// Enter in the search field steps to the next hit of the text already searched, Shift+Enter
// to the previous one; a changed text searches anew.
TEST_F(CmdComments, EnterInTheSearchFieldStepsThroughTheHits)
{
  Open("enter.pdf");
  Form->show();
  Form->activateWindow();
  QApplication::processEvents();
  auto press = [this](Qt::KeyboardModifiers AMods) {
    // The window looks at a key at its first stop, the focused field.
    Form->SearchEdit()->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(QApplication::focusWidget(), Form->SearchEdit());
    QKeyEvent key(QEvent::KeyPress, Qt::Key_Return, AMods);
    QApplication::sendEvent(Form->SearchEdit(), &key);
    return Form->SearchInfo()->text();
  };
  Form->SearchEdit()->setText("Welt");
  EXPECT_EQ(press(Qt::NoModifier), "1 von 2");
  EXPECT_EQ(press(Qt::NoModifier), "2 von 2");
  // The steps wrap at both ends: Enter on the last hit returns to the first, and Shift+Enter on
  // the first goes to the last.
  EXPECT_EQ(press(Qt::NoModifier), "1 von 2");  // round again
  EXPECT_EQ(press(Qt::ShiftModifier), "2 von 2");
  EXPECT_EQ(press(Qt::ShiftModifier), "1 von 2");
  Form->SearchEdit()->setText("zweite");
  EXPECT_EQ(press(Qt::NoModifier), "1 von 1");
  EXPECT_EQ(Form->LastError(), "");
}

// A window manager may give the shown window the keyboard without making it the active one:
// the keys then reach the window's focus child while the application has no focus widget, and
// Enter in the search field must still search.
TEST_F(CmdComments, EnterSearchesWhileTheWindowIsNotTheActiveOne)
{
  Open("inactive.pdf");
  Form->show();
  Form->activateWindow();
  QApplication::processEvents();
  Form->SearchEdit()->setFocus();
  // The order matters: the field takes the focus while the window is active, then the application
  // loses its active window. The form still remembers the field as its focus child, and the two
  // assertions confirm this state before the key is sent.
  QApplication::setActiveWindow(nullptr);
  ASSERT_EQ(QApplication::focusWidget(), nullptr);
  ASSERT_EQ(Form->focusWidget(), Form->SearchEdit());
  Form->SearchEdit()->setText("Welt");
  QKeyEvent key(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QApplication::sendEvent(Form->SearchEdit(), &key);
  EXPECT_EQ(Form->SearchInfo()->text(), "1 von 2");
  EXPECT_EQ(Form->LastError(), "");
}

}  // namespace
