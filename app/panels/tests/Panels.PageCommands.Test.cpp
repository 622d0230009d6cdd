// The window's tag and bookmark commands on the real panels' selections: each change is one
// undo step written into the document, checked on the saved file (qpdf and a fresh load of
// the structure tree); refused or idle moves write nothing.
#include "app/panels/FolvaneApp.Panels.h"

#include "app/document/FolvaneApp.Document.h"
#include "app/shell/FolvaneApp.DialogScript.h"
#include "app/window/FolvaneApp.Main.h"
#include "app/window/FolvaneApp.PageView.h"
#include "app/window/FolvaneApp.SidePanels.h"
#include "pdf/core/Folvane.Document.h"
#include "pdf/structure/Folvane.StructTree.h"
#include "platform/testing/FvTestUtil.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

// Drives a real main window through its command strings and judges the result in files it has
// saved. Open loads a corpus file and hands back the document, a test then selects a tag, bookmark
// or page in the side panel, and ExecuteCommand changes the document. Saved writes a copy, which
// Children or qpdf reads afresh, so a change seen only in the panel would not pass. Dialog answers
// are shared script state and have to be queued before the command that asks for them.
QString Corpus(const char* AName) { return FvTestCorpusDir() + "/pdfjs-test-pdfs/" + AName; }

// The dialog script and the side panel installer live outside the form, so they are set up before
// and cleared after each test. The forms are locals of the tests and are gone by the time TearDown
// runs.
class PanelCommands : public testing::Test {
protected:
  void SetUp() override
  {
    FvScriptResetForTests();
    FvScriptAnswer({});
    FvScriptClear();
    // Has to come before a test builds its form, as the tests cast what form.SidePanel returns to
    // the real panel classes.
    FvUseSidePanels();
  }
  void TearDown() override
  {
    FvSetSidePanelInstaller({});
    FvScriptResetForTests();
  }

  // The returned document still belongs to the form's tab, so it must not be used after the tab or
  // the form is gone. Null means there is not exactly one tab after the command; callers assert on
  // it and print LastError.
  TfvDocument* Open(TfvMainForm& AForm, const char* AName)
  {
    AForm.resize(1200, 800);
    AForm.ExecuteCommand("file.openpath:" + Corpus(AName));
    if (AForm.TabCount() != 1) return nullptr;
    return AForm.ActiveTab()->Doc.get();
  }
  // Returns the path without checking the save. A save that wrote nothing leaves no file at that
  // path, because the old one is removed first.
  static QString Saved(TfvMainForm& AForm, const QString& AName)
  {
    const QString file = FvTestTempDir() + "/" + AName;
    // A copy left by an earlier run would otherwise pass for the result of this save.
    QFile::remove(file);
    // The path is the answer to the save dialog, so it is queued before the command runs.
    FvScriptAnswer({file});
    AForm.ExecuteCommand("file.saveas");
    return file;
  }
};

// The type and text excerpt of each child of the element at APath (kid indexes from the root).
QStringList Children(const QString& AFile, const std::vector<int32_t>& APath)
{
  // Declared before the tree, which gets only a raw pointer to it, so that the PDF is destroyed
  // last.
  auto pdf = TpdfDocument::LoadFromFile(AFile);
  TpdfStructTree tree(pdf.get());
  TpdfStructElement* e = tree.Root();
  // The path {0, 0} leads from the root to its first child and on to that one's first child. A
  // wrong index throws in at() instead of reading past the end.
  for (int32_t i : APath) e = e->Elements().at(size_t(i));
  QStringList out;
  for (TpdfStructElement* kid : e->Elements()) out << kid->StructType() + ":" + tree.ElementText(kid, 12);
  return out;
}

// Selects the tags panel's element with the display path APath.
void SelectTag(TfvTagsPanel& APanel, const std::vector<int32_t>& APath)
{
  // Comes before the walk because an earlier command may have changed the document, and the
  // element pointer has to come from the tree the panel holds now.
  APanel.Refresh(false);
  const TfvStructElement* e = &APanel.Tree()->Root;
  for (int32_t i : APath) e = e->Kids.at(size_t(i)).get();
  APanel.SelectElement(e);
}

TEST_F(PanelCommands, TagMovesStayInsideTheParentAndWriteOnlyRealChanges)
{
  FV_REQUIRE_TOOL("qpdf");
  TfvMainForm form;
  TfvDocument* doc = Open(form, "paragraph_and_link.pdf");
  ASSERT_TRUE(doc) << form.LastError().toStdString();
  auto* tags = dynamic_cast<TfvTagsPanel*>(form.SidePanel(spTags));
  ASSERT_TRUE(tags);
  tags->Refresh(true);
  ASSERT_TRUE(tags->Tree());
  // Document > Sect > the paragraphs and the reference.
  const TfvStructElement& sect = *tags->Tree()->Root.Kids.at(0)->Kids.at(0);
  // Copied out because sect refers into the panel's tree, which later refreshes may replace.
  const int32_t n = int32_t(sect.Kids.size());
  // With three or more children the first, second and last are different elements, so the refused
  // moves and the real one do not overlap.
  ASSERT_GE(n, 3);
  // The baseline goes through the same save and reader as the result, so the two lists can differ
  // only by the move.
  const QString original = Saved(form, "tags-vorher.pdf");
  const QStringList before = Children(original, {0, 0});

  FvScriptAnswer({});  // the information
  form.ExecuteCommand("tags.up");  // nothing selected
  // Stops the test here, since last() must not be called on an empty list.
  ASSERT_FALSE(FvScriptMessages().isEmpty());
  EXPECT_EQ(FvScriptMessages().last(), "Info: Bitte im Fenster Tags ein Element auswählen.");

  SelectTag(*tags, {0, 0, 0});
  form.ExecuteCommand("tags.up");
  SelectTag(*tags, {0, 0, n - 1});
  form.ExecuteCommand("tags.down");
  // The first child cannot go up nor the last one down within the parent. Zero steps shows that
  // neither move was recorded as a change.
  EXPECT_EQ(doc->UndoCount(), 0);

  SelectTag(*tags, {0, 0, 0});
  form.ExecuteCommand("tags.down");
  EXPECT_EQ(doc->UndoCount(), 1);
  // The panel is rebuilt and follows the document.
  EXPECT_EQ(tags->ShownVersion(), doc->Version());
  const QString moved = Saved(form, "tags-runter.pdf");
  const QStringList after = Children(moved, {0, 0});
  QStringList expected = before;
  // Moving child 0 down trades places with child 1 only: A, B, C becomes B, A, C.
  expected.swapItemsAt(0, 1);
  EXPECT_EQ(after, expected);
  const TFvToolResult check = FvTestRunTool("qpdf", {"--check", moved});
  EXPECT_EQ(check.ExitCode, 0) << check.Stdout.toStdString() << check.Stderr.toStdString();
}

TEST_F(PanelCommands, TagDeleteKeepsTheChildrenAndTypeAndAltAreWritten)
{
  TfvMainForm form;
  TfvDocument* doc = Open(form, "paragraph_and_link.pdf");
  ASSERT_TRUE(doc) << form.LastError().toStdString();
  auto* tags = dynamic_cast<TfvTagsPanel*>(form.SidePanel(spTags));
  const QStringList sectKids = Children(Saved(form, "tags-start.pdf"), {0, 0});

  // Both edits come before the delete, while the elements are still at {0, 0, 1} and {0, 0, 2}.
  // Once the section is gone they are found at {0, 1} and {0, 2}.
  SelectTag(*tags, {0, 0, 1});
  FvScriptAnswer({"H1"});
  form.ExecuteCommand("tags.type");
  SelectTag(*tags, {0, 0, 2});
  // The blanks around the text are there to be dropped; the saved value is expected without them.
  FvScriptAnswer({"  Ein Bild  "});
  form.ExecuteCommand("tags.alt");
  SelectTag(*tags, {0, 0});  // the section goes, its children stay in the document element
  form.ExecuteCommand("tags.delete");
  EXPECT_EQ(doc->UndoCount(), 3) << form.LastError().toStdString();

  const QString file = Saved(form, "tags-geaendert.pdf");
  // A picture of the panel after the changes.
  tags->resize(360, 420);
  const QString png = FvTestTempDir() + "/tags.png";
  EXPECT_TRUE(tags->grab().save(png));
  // QFile::copy does not overwrite, so an existing picture at that path stays as it is.
  if (qEnvironmentVariableIsSet("FV_KEEP_PNG")) QFile::copy(png, qEnvironmentVariable("FV_KEEP_PNG"));
  const QStringList top = Children(file, {0});
  // Equal counts mean the children moved up and the section itself is gone. It also guards the
  // index in the next check.
  ASSERT_EQ(top.size(), sectKids.size());
  EXPECT_TRUE(top[1].startsWith("H1:")) << top[1].toStdString();
  auto pdf = TpdfDocument::LoadFromFile(file);
  TpdfStructTree tree(pdf.get());
  EXPECT_EQ(tree.Root()->Elements()[0]->Elements()[2]->Alt(), "Ein Bild");
}

TEST_F(PanelCommands, TypeDialogPreselectsPForATypeOutsideTheList)
{
  TfvMainForm form;
  TfvDocument* doc = Open(form, "issue15262.pdf");
  ASSERT_TRUE(doc) << form.LastError().toStdString();
  auto* tags = dynamic_cast<TfvTagsPanel*>(form.SidePanel(spTags));
  tags->Refresh(true);
  ASSERT_TRUE(tags->Tree());
  // Find the "Article" element.
  std::vector<int32_t> path;
  // A depth-first search that keeps path in step with the descent. It is a std::function because
  // the lambda calls itself by name.
  std::function<bool(const TfvStructElement&)> find = [&](const TfvStructElement& AE) {
    for (size_t i = 0; i < AE.Kids.size(); ++i) {
      path.push_back(int32_t(i));
      if (AE.Kids[i]->StructType == "Article" || find(*AE.Kids[i])) return true;
      // Takes back the index of a branch without a match. On success the function returns before
      // this, so path still leads to the element.
      path.pop_back();
    }
    return false;
  };
  ASSERT_TRUE(find(tags->Tree()->Root));
  SelectTag(*tags, path);
  FvScriptAnswer({});  // the preselection as it is
  form.ExecuteCommand("tags.type");
  tags->Refresh(false);
  // Walked again from the root, as a pointer from before the type change may belong to a replaced
  // tree.
  const TfvStructElement* e = &tags->Tree()->Root;
  for (int32_t i : path) e = e->Kids.at(size_t(i)).get();
  EXPECT_EQ(e->StructType, "P");
}

TEST_F(PanelCommands, BookmarkRenameAndDeleteWriteThePanelsTree)
{
  FV_REQUIRE_TOOL("qpdf");
  TfvMainForm form;
  TfvDocument* doc = Open(form, "outlines_se.pdf");
  ASSERT_TRUE(doc) << form.LastError().toStdString();
  auto* outline = dynamic_cast<TfvOutlinePanel*>(form.SidePanel(spOutline));
  outline->Refresh(true);
  outline->WaitFilled();
  // The count includes nested bookmarks: one at the top and two below it, so SelectIndex(2) means
  // the last of the flattened rows.
  ASSERT_EQ(outline->ItemCount(), 3);

  form.ExecuteCommand("outline.delete");
  EXPECT_EQ(form.LastError(), "Bitte zuerst ein Lesezeichen auswählen.");

  outline->SelectIndex(2);  // "World"
  FvScriptAnswer({"Welt"});
  form.ExecuteCommand("outline.rename");
  auto titles = [](const QString& AFile) {
    const TFvToolResult r = FvTestRunTool("qpdf", {"--json", "--json-key=outlines", AFile});
    QStringList out;
    // Indents each title by two blanks per level, so nesting shows in the plain list. A leaf ends
    // the recursion because a missing "kids" converts to an empty array.
    std::function<void(const QJsonArray&, int)> walk = [&](const QJsonArray& AItems, int ADepth) {
      for (const QJsonValue& v : AItems) {
        out << QString(ADepth * 2, u' ') + v.toObject().value("title").toString().trimmed();
        walk(v.toObject().value("kids").toArray(), ADepth + 1);
      }
    };
    walk(QJsonDocument::fromJson(r.Stdout).object().value("outlines").toArray(), 0);
    return out;
  };
  EXPECT_EQ(titles(Saved(form, "lz-umbenannt.pdf")), QStringList({"P tags", "  Hello", "  Welt"}));

  outline->Refresh(false);
  outline->WaitFilled();  // saved: read again from the written file
  outline->SelectIndex(0);
  form.ExecuteCommand("outline.delete");
  // The rename and this delete make two; the delete tried without a selection added none.
  EXPECT_EQ(doc->UndoCount(), 2);
  // Row 0 is the parent of the other two, so deleting it empties the whole outline.
  EXPECT_EQ(titles(Saved(form, "lz-leer.pdf")), QStringList());
}

TEST_F(PanelCommands, PageCommandsTakeTheThumbnailSelection)
{
  TfvMainForm form;
  TfvDocument* doc = Open(form, "tracemonkey.pdf");
  ASSERT_TRUE(doc) << form.LastError().toStdString();
  auto* thumbs = dynamic_cast<TfvThumbPanel*>(form.SidePanel(spThumbs));
  thumbs->SelectPage(4, false);
  // The second argument adds to the selection instead of replacing it. Page numbers count from 0,
  // so pages 1 and 4 are the second and the fifth.
  thumbs->SelectPage(1, true);
  form.ExecuteCommand("page.rotateright");
  EXPECT_EQ(doc->Pdf()->GetPage(1)->Rotate(), 90);
  EXPECT_EQ(doc->Pdf()->GetPage(4)->Rotate(), 90);
  EXPECT_EQ(doc->Pdf()->GetPage(0)->Rotate(), 0);
  // Selected anew so that the delete does not depend on what the rotation left selected.
  thumbs->SelectPage(4, false);
  thumbs->SelectPage(1, true);
  FvScriptAnswer({"ja"});
  form.ExecuteCommand("page.delete");
  // Two of the 14 pages are gone.
  EXPECT_EQ(doc->Pdf()->PageCount(), 12);
}

}  // namespace
