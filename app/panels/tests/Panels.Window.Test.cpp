// The side panels inside the main window: installed through the window's installer, they
// follow the active document and hide a layer in the view only, leaving the file unchanged.
#include "app/panels/FolvaneApp.Panels.h"

#include "app/commands/FolvaneApp.Annotate.h"
#include "app/document/FolvaneApp.Document.h"
#include "app/shell/FolvaneApp.DialogScript.h"
#include "app/shell/FolvaneApp.Settings.h"
#include "app/window/FolvaneApp.Main.h"
#include "app/window/FolvaneApp.PageView.h"
#include "app/window/FolvaneApp.SidePanels.h"
#include "pdf/core/Folvane.Document.h"
#include "controls/dock/widgets/ombDockManager.Manager.h"
#include "controls/dock/widgets/ombDockManager.Panel.h"
#include "controls/ribbon/ombRibbon.Backstage.h"
#include "controls/ribbon/ombRibbon.StatusBar.h"
#include "controls/ribbon/ombToolBar.h"
#include "platform/testing/FvTestUtil.h"

#include <QCoreApplication>
#include <QListWidget>
#include <QPlainTextEdit>
#include <gtest/gtest.h>

namespace {

class PanelsInWindow : public testing::Test {
protected:
  void SetUp() override
  {
    FvScriptResetForTests();
    FvScriptAnswer({});
    FvScriptClear();
    FvUseSidePanels();
  }
  void TearDown() override
  {
    FvSetSidePanelInstaller({});
    FvScriptResetForTests();
  }
};

TEST_F(PanelsInWindow, RealPanelsFollowTheActiveDocument)
{
  TfvMainForm form;
  form.resize(1200, 800);
  auto* thumbs = dynamic_cast<TfvThumbPanel*>(form.SidePanel(spThumbs));
  auto* layers = dynamic_cast<TfvLayersPanel*>(form.SidePanel(spLayers));
  ASSERT_TRUE(thumbs && layers);
  for (int i = 0; i < kFvSidePanelCount; ++i)
    EXPECT_TRUE(dynamic_cast<TfvPanel*>(form.SidePanel(TfvSidePanelKind(i)))) << i;

  const QString path = FvTestCorpusDir() + "/pdfjs-test-pdfs/issue15716.pdf";
  form.ExecuteCommand("file.openpath:" + path);
  ASSERT_EQ(form.TabCount(), 1) << form.LastError().toStdString();
  TfvDocument* doc = form.ActiveTab()->Doc.get();
  EXPECT_EQ(thumbs->ShownVersion(), doc->Version());
  ASSERT_EQ(layers->List()->count(), 2);

  // Unticking a layer hides it in the view only: no undo step, the file unchanged, panels follow.
  QListWidgetItem* red = layers->List()->item(1);
  ASSERT_EQ(red->flags() & Qt::ItemIsUserCheckable, Qt::ItemIsUserCheckable);
  red->setCheckState(Qt::Unchecked);
  EXPECT_FALSE(FvPanelSources().Layers->LayerVisible(*doc, 1001));
  EXPECT_EQ(doc->UndoCount(), 0);
  EXPECT_FALSE(doc->Modified());
  // The window refreshes the panels on the document's change: take the row anew.
  ASSERT_EQ(layers->List()->count(), 2);
  red = layers->List()->item(1);
  EXPECT_EQ(red->checkState(), Qt::Unchecked);
  red->setCheckState(Qt::Checked);
  EXPECT_TRUE(FvPanelSources().Layers->LayerVisible(*doc, 1001));
  EXPECT_EQ(layers->ShownVersion(), doc->Version());

  form.ExecuteCommand("file.close");
  ASSERT_EQ(form.TabCount(), 0);
  EXPECT_EQ(thumbs->ShownVersion(), -1);
}

// The window opens a document without walking its page tree: the status line and the
// thumbnails show the count the tree claims at once, the first page is painted while the
// walk is held, and the walk then builds the list on the event loop; the thumbnails lay out
// the real sizes (a landscape page among those not read).
TEST_F(PanelsInWindow, FirstPagePaintedBeforeThePageWalk)
{
  TpdfDocument made;
  for (int i = 0; i < 120; ++i)
    made.InsertPage(i, i == 90 ? TpdfRect::Create(0, 0, 792, 612) : TpdfRect::Create(0, 0, 612, 792));
  const QString path = FvTestTempDir() + QStringLiteral("/hundertzwanzig.pdf");
  made.SaveToFile(path);
  TfvMainForm form;
  form.resize(1200, 800);
  form.show();
  auto* thumbs = dynamic_cast<TfvThumbPanel*>(form.SidePanel(spThumbs));
  ASSERT_TRUE(thumbs);
  form.ExecuteCommand("file.openpath:" + path);
  ASSERT_EQ(form.TabCount(), 1) << form.LastError().toStdString();
  TfvPageView* view = form.ActiveTab()->View;
  TpdfDocument* pdf = form.ActiveTab()->Doc->Pdf();
  EXPECT_FALSE(pdf->PageListBuilt());
  EXPECT_TRUE(view->PageWalkPending());
  EXPECT_EQ(form.StatusBar()->LeftText(), "Seite 1 von 120");
  ASSERT_EQ(thumbs->Rects().size(), size_t(120));
  EXPECT_LT(thumbs->Rects()[90].width(), thumbs->Rects()[90].height());

  view->HoldPageWalk(true);
  while (view->RenderedCount() == 0) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  EXPECT_FALSE(pdf->PageListBuilt());
  view->HoldPageWalk(false);
  while (view->PageWalkPending()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  EXPECT_TRUE(pdf->PageListBuilt());
  EXPECT_EQ(form.StatusBar()->LeftText(), "Seite 1 von 120");
  ASSERT_EQ(thumbs->Rects().size(), size_t(120));
  EXPECT_GT(thumbs->Rects()[90].width(), thumbs->Rects()[90].height());
}

TEST_F(PanelsInWindow, SidePanelsShowTheirToolBarAndCaptionWholeOnASmallScreen)
{
  TfvMainForm form;
  form.resize(1024, 768);
  form.show();
  QCoreApplication::processEvents();
  for (const TfvSidePanelKind kind : {spThumbs, spAttachments}) {
    auto* panel = dynamic_cast<TfvPanel*>(form.SidePanel(kind));
    ASSERT_TRUE(panel);
    SCOPED_TRACE(FvSidePanelId(kind).toStdString());
    ASSERT_TRUE(panel->isVisible());
    EXPECT_GE(panel->width(), int(panel->Bar()->ContentWidth()));
    const TombDockPanel* docked = form.Dock()->FindPanel(FvSidePanelId(kind));
    ASSERT_TRUE(docked);
    EXPECT_GE(docked->MinWidth(), panel->Bar()->ContentWidth());
  }
}

TEST_F(PanelsInWindow, CommentsPanelSelectionStandsInForOneOnThePage)
{
  TfvMainForm form;
  auto doc = std::make_unique<TfvDocument>();
  doc->NewEmpty();
  const int32_t num = FvAddNote(*doc, 0, TpdfPoint{100, 700}, "Alt", TfvAnnotStyle::Default());
  TfvDocument* d = doc.get();
  form.AddDocTab(std::move(doc));
  auto* annots = dynamic_cast<TfvAnnotPanel*>(form.SidePanel(spAnnotations));
  ASSERT_TRUE(annots);
  annots->Refresh(true);
  annots->WaitFilled();
  ASSERT_EQ(annots->Count(), 1);
  FvScriptAnswer({});  // the error box
  form.ExecuteCommand("annot.edit");
  EXPECT_EQ(form.LastError(), "Bitte zuerst eine Anmerkung auswählen.");
  annots->SelectIndex(0);
  FvScriptAnswer({"Neu"});
  form.ExecuteCommand("annot.edit");
  const std::vector<TpdfAnnotation> list = PdfReadAnnotations(*d->Pdf(), 0);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].Num, num);
  EXPECT_EQ(list[0].Contents, "Neu");
}

TEST_F(PanelsInWindow, TextPanelsAreReadOnlyPanelsOfTheDocumentArea)
{
  TfvMainForm form;
  form.ShowTextPanel("Bericht", "Zeile 1\nZeile 2");
  TombDockPanel* panel = form.Dock()->FindPanel("text_1");
  ASSERT_TRUE(panel);
  auto* text = dynamic_cast<TfvTextPanel*>(panel->Content());
  ASSERT_TRUE(text);
  EXPECT_EQ(text->Text(), "Zeile 1\nZeile 2");
  EXPECT_TRUE(text->Memo()->isReadOnly());
  EXPECT_TRUE(panel->CanClose());
}

}  // namespace

namespace {

// The window's attachment commands act on the entry chosen in the real attachments panel.
TEST_F(PanelsInWindow, AttachmentCommandsTakeThePanelsSelection)
{
  TfvMainForm form;
  form.ExecuteCommand("file.new");
  const QString dir = FvTestTempDir();
  ASSERT_TRUE(FvTestWriteFile(dir + "/a.txt", "Inhalt A"));
  ASSERT_TRUE(FvTestWriteFile(dir + "/b.txt", "Inhalt B"));
  FvScriptAnswer({dir + "/a.txt", dir + "/b.txt"});
  form.ExecuteCommand("attach.add");
  auto* panel = dynamic_cast<TfvAttachPanel*>(form.SidePanel(spAttachments));
  ASSERT_TRUE(panel);
  ASSERT_EQ(panel->Count(), 2) << form.LastError().toStdString();
  FvScriptAnswer({});  // nothing selected: the error box
  form.ExecuteCommand("attach.save");
  EXPECT_EQ(form.LastError(), "Bitte zuerst einen Anhang auswählen.");
  panel->SelectIndex(1);
  const QString chosen = panel->SelectedName();
  const QString target = dir + "/gespeichert.txt";
  FvScriptAnswer({target});
  form.ExecuteCommand("attach.save");
  EXPECT_EQ(FvTestReadFile(target), chosen == "a.txt" ? QByteArray("Inhalt A") : QByteArray("Inhalt B"));
  FvScriptAnswer({});  // remove: yes
  form.ExecuteCommand("attach.remove");
  ASSERT_EQ(panel->Count(), 1);
  EXPECT_NE(panel->List()->item(0)->data(Qt::UserRole).toString(), chosen);
  FvScriptAnswer({"nein"});  // changed: do not save
}

// The stored recent list reaches the start page when the window is made and after every
// opening, and the backstage's "Öffnen" section lists the same files as actions that open them.
TEST_F(PanelsInWindow, RecentFilesOnTheStartPageAndInTheOpenSection)
{
  const QString dir = FvTestTempDir();
  const QString older = dir + "/aelter.pdf";
  const QString xml = dir + "/rechnung.XML";
  FvSettings().AddRecent(older);
  FvSettings().AddRecent(xml);
  auto openActions = [](TfvMainForm& AForm) {
    QStringList commands;
    for (TOmbRibbonBackstageAction* a : AForm.BackstageView()->findChildren<TOmbRibbonBackstageAction*>())
      if (a->property("command").toString().startsWith("file.openpath:"))
        commands.append(a->property("command").toString().mid(14));
    return commands;
  };

  TfvMainForm form;
  auto* start = dynamic_cast<TfvStartPanel*>(form.SidePanel(spStart));
  ASSERT_TRUE(start);
  const QStringList stored = FvSettings().Recent();
  ASSERT_GE(stored.size(), 2);
  EXPECT_EQ(stored.mid(0, 2), (QStringList{xml, older}));
  EXPECT_EQ(start->RecentCount(), stored.size());
  EXPECT_EQ(start->RecentIcon(0), "code");
  EXPECT_EQ(start->RecentIcon(1), "document_pdf");
  EXPECT_EQ(openActions(form), stored);

  const QString paper = FvTestCorpusDir() + "/pdfjs-test-pdfs/tracemonkey.pdf";
  form.ExecuteCommand("file.openpath:" + paper);
  ASSERT_EQ(form.TabCount(), 1) << form.LastError().toStdString();
  EXPECT_EQ(FvSettings().Recent().mid(0, 3), (QStringList{paper, xml, older}));
  EXPECT_EQ(start->RecentCount(), FvSettings().Recent().size());
  EXPECT_EQ(openActions(form), FvSettings().Recent());
  form.ExecuteCommand("file.close");
  ASSERT_EQ(form.TabCount(), 0);

  // A click on the start page's first row opens it again.
  start->OpenRecent(0);
  EXPECT_EQ(form.TabCount(), 1);
}

}  // namespace
