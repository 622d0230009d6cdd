// The bookmark tree against qpdf's outline listing, and the tag tree over a structure source.
#include "PanelTestUtil.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

// Title, depth and target page (-1 when qpdf names none) of every outline entry, depth first.
QStringList FromQpdf(const QJsonArray& AItems, int ADepth)
{
  // Rows have the form depth|title|page, and an entry is followed by its children before its next
  // sibling. FromPanel must produce the same form and order, since the two lists are compared as
  // they are.
  QStringList rows;
  for (const QJsonValue& v : AItems) {
    const QJsonObject o = v.toObject();
    // qpdf counts pages from 1 and the panel from 0, so 3 becomes 2. JSON numbers report as double
    // in Qt; a null or absent value does not, and gives -1.
    const int page = o.value(QStringLiteral("destpageposfrom1")).isDouble()
                         ? o.value(QStringLiteral("destpageposfrom1")).toInt() - 1
                         : -1;
    rows << QStringLiteral("%1|%2|%3").arg(ADepth).arg(o.value(QStringLiteral("title")).toString()).arg(page);
    // An entry without kids yields an empty array, which ends the recursion.
    rows << FromQpdf(o.value(QStringLiteral("kids")).toArray(), ADepth + 1);
  }
  return rows;
}

// A null parent means the top level, whose items QTreeWidget hands out itself instead of through a
// parent item. With APages false, each row gets -1 and the bookmark is not read.
QStringList FromPanel(QTreeWidgetItem* AParent, QTreeWidget* ATree, int ADepth, bool APages)
{
  QStringList rows;
  const int count = AParent ? AParent->childCount() : ATree->topLevelItemCount();
  for (int i = 0; i < count; ++i) {
    QTreeWidgetItem* item = AParent ? AParent->child(i) : ATree->topLevelItem(i);
    // The item stores the bookmark's address as an integer. It is a plain pointer, so the tree may
    // be read only while the panel still holds that outline.
    const auto* bookmark = reinterpret_cast<TpdfOutlineItem*>(item->data(0, Qt::UserRole).value<quintptr>());
    const int page = APages ? bookmark->Destination.PageIndex : -1;
    rows << QStringLiteral("%1|%2|%3").arg(ADepth).arg(item->text(0)).arg(page);
    rows << FromPanel(item, ATree, ADepth + 1, APages);
  }
  return rows;
}

class OutlineVsQpdf : public testing::TestWithParam<const char*> {};

TEST_P(OutlineVsQpdf, TreeEqualsQpdfOutlines)
{
  FV_REQUIRE_TOOL("qpdf");
  const QString path = CorpusPath(QStringLiteral("pdfjs-test-pdfs/") + QString::fromLatin1(GetParam()));
  auto doc = OpenPdf(path);
  if (!doc) FV_TEST_MISSING("corpus missing: " << path.toStdString());
  // The key option limits qpdf's JSON to the outlines.
  const TFvToolResult r = FvTestRunTool(QStringLiteral("qpdf"), {QStringLiteral("--json"), QStringLiteral("--json-key=outlines"), path});
  ASSERT_TRUE(r.ExitCode == 0 || r.ExitCode == 3) << r.Stderr.toStdString();  // 3: repaired with warnings
  const QStringList expected = FromQpdf(QJsonDocument::fromJson(r.Stdout).object().value(QStringLiteral("outlines")).toArray(), 0);
  // Without this check, two empty lists would count as equal and the case would pass without
  // comparing anything.
  ASSERT_FALSE(expected.isEmpty());

  TTestHost host;
  host.Doc = doc.get();
  TfvOutlinePanel panel(nullptr, &host);
  panel.Refresh(false);
  // The bookmarks are read in the background, so the tree may be read only after this wait.
  panel.WaitFilled();
  QStringList actual = FromPanel(nullptr, panel.Tree(), 0, true);
  // Where qpdf names no page, compare the rest of the row only.
  for (int i = 0; i < std::min(expected.size(), actual.size()); ++i)
    if (expected[i].endsWith(QStringLiteral("|-1"))) actual[i] = actual[i].section(u'|', 0, 1) + QStringLiteral("|-1");
  EXPECT_EQ(actual, expected);
  // The count covers entries of all depths, like the flattened rows, and not just the top level.
  EXPECT_EQ(panel.ItemCount(), expected.size());
  Shot(panel, QStringLiteral("outline-") + QString::fromLatin1(GetParam()).section(u'.', 0, 0));
}

INSTANTIATE_TEST_SUITE_P(Corpus, OutlineVsQpdf,
                         testing::Values("nested_outline.pdf", "outlines_for_editor.pdf", "outlines_se.pdf",
                                         "file_pdfjs_test.pdf", "outline_goto_action.pdf", "issue15262.pdf"),
                         [](const auto& AInfo) {
                           // GoogleTest accepts only letters, digits and underscores in these
                           // names, so the ending is cut off and other characters are replaced.
                           // The names must also stay unique after that.
                           std::string n = AInfo.param;
                           n = n.substr(0, n.find('.'));
                           for (char& c : n)
                             if (!isalnum(static_cast<unsigned char>(c))) c = '_';
                           return n;
                         });

TEST(OutlinePanel, ClickGoesToTheBookmarkAndSelectIndexChecksItsRange)
{
  auto doc = OpenPdf(CorpusPath(QStringLiteral("pdfjs-test-pdfs/outlines_for_editor.pdf")));
  if (!doc) FV_TEST_MISSING("corpus missing");
  TTestHost host;
  host.Doc = doc.get();
  TfvPageView view;
  view.resize(600, 800);
  view.SetDocument(doc.get());
  host.View = &view;
  TfvOutlinePanel panel(nullptr, &host);
  panel.Refresh(false);
  panel.WaitFilled();
  int32_t target = -1;
  // Looks for the first bookmark that leads past page 0. The view starts there, so a jump to page
  // 0 would prove nothing. The loop stops with the bookmark found still selected, which
  // ActivateSelected below relies on.
  for (int32_t i = 0; i < panel.ItemCount() && target < 0; ++i) {
    panel.SelectIndex(i);
    if (panel.SelectedItem()->Destination.PageIndex > 0) target = i;
  }
  ASSERT_GE(target, 0);
  panel.ActivateSelected();
  view.RenderVisibleNow();
  EXPECT_EQ(view.CurrentPage(), panel.SelectedItem()->Destination.PageIndex);
  // An index just outside either end clears the selection instead of keeping the old one.
  panel.SelectIndex(-1);
  EXPECT_EQ(panel.SelectedItem(), nullptr);
  panel.SelectIndex(panel.ItemCount());
  EXPECT_EQ(panel.SelectedItem(), nullptr);
}

TEST(OutlinePanel, WebBookmarkDoesNotMoveTheView)
{
  TpdfDocument pdf;
  for (int i = 0; i < 4; ++i) pdf.InsertPage(i, TpdfRect::Create(0, 0, 612, 792));
  TpdfOutlineItem root(QString(), -1);
  // The page is an index from 0, so the bookmark titled "Seite 3" points to 2 in this document of
  // four pages.
  root.Add(QStringLiteral("Seite 3"), 2, 700);
  // A web bookmark has no page, hence -1, and carries its target in Uri instead.
  TpdfOutlineItem* web = root.Add(QStringLiteral("Netz"), -1, 0);
  web->Uri = QStringLiteral("https://example.org/");
  // The outline must be in the document before it is saved to bytes; loading those bytes then
  // makes the panel read it as from an opened file.
  PdfWriteOutline(pdf, &root);
  TfvDocument doc;
  doc.LoadPdf(QString(), pdf.SaveToBytes(), QString());
  TTestHost host;
  host.Doc = &doc;
  TfvPageView view;
  view.resize(600, 800);
  view.SetDocument(&doc);
  host.View = &view;
  TfvOutlinePanel panel(nullptr, &host);
  panel.Refresh(false);
  EXPECT_TRUE(panel.Filling());  // an opened file: read by the worker
  EXPECT_EQ(panel.ItemCount(), 0);
  panel.WaitFilled();
  ASSERT_EQ(panel.ItemCount(), 2);
  panel.SelectIndex(1);
  ASSERT_EQ(panel.SelectedItem()->Uri, QStringLiteral("https://example.org/"));
  panel.ActivateSelected();
  view.RenderVisibleNow();
  EXPECT_EQ(view.CurrentPage(), 0);
  // The counter-check: the page bookmark does move the view, so the unchanged page above is not
  // due to an activation that does nothing.
  panel.SelectIndex(0);
  panel.ActivateSelected();
  view.RenderVisibleNow();
  EXPECT_EQ(view.CurrentPage(), 2);
}

// --- Tags ---------------------------------------------------------------------------------------

class TFakeStructure : public IfvStructureSource {
public:
  // Read on every Load, so a change takes effect when the panel next loads the tree. With false
  // the result is an empty tree, the state of an untagged document.
  bool Existed = true;
  std::unique_ptr<TfvStructTree> Load(TfvDocument&) override
  {
    auto tree = std::make_unique<TfvStructTree>();
    tree->Existed = Existed;
    if (!Existed) return tree;
    // Returns a reference to the new element itself. It stays valid when further kids are added,
    // because the list holds unique_ptrs and growing it moves only these, not the elements. The
    // code below keeps using document after several additions for that reason.
    auto add = [](TfvStructElement& AParent, const QString& AType, const QString& AStd) -> TfvStructElement& {
      auto e = std::make_unique<TfvStructElement>();
      e->StructType = AType;
      e->StandardType = AStd;
      AParent.Kids.push_back(std::move(e));
      return *AParent.Kids.back();
    };
    TfvStructElement& document = add(tree->Root, QStringLiteral("Document"), QStringLiteral("Document"));
    TfvStructElement& para = add(document, QStringLiteral("Absatz"), QStringLiteral("P"));
    // Set by hand, as Kids stays empty here; without the flag the excerpt would not be shown.
    para.HasKids = true;
    // Contains a line break and is 25 + 80 = 105 characters long, so the picture shows both the
    // replaced break and the cut at 60.
    para.Text = QStringLiteral("Erste Zeile\nzweite Zeile ") + QString(80, u'x');
    // Page indexes count from 0, so this is the second page. The test that activates this element
    // expects the view there.
    para.Pages = {1};
    para.Bounds = TpdfRect::Create(72, 500, 300, 700);
    TfvStructElement& figure = add(document, QStringLiteral("Figure"), QStringLiteral("Figure"));
    figure.Alt = QStringLiteral("Ein Diagramm");
    figure.HasKids = true;
    figure.Text = QStringLiteral("nicht gezeigt");
    // A chain 40 levels deep under the document.
    TfvStructElement* deep = &document;
    // Each round hangs the new element below the previous one. The first Div is the document's
    // third kid at depth 1 and the last lies at depth 40.
    for (int i = 0; i < 40; ++i) deep = &add(*deep, QStringLiteral("Div"), QStringLiteral("Div"));
    return tree;
  }
};

struct TTagCase {
  const char* Name;
  const char* Type;
  const char* Std;
  const char* Alt;
  bool HasKids;
  const char* Text;
  const char* Expected;
};

class TagText : public testing::TestWithParam<TTagCase> {};

TEST_P(TagText, ShowsTypeRoleAndExcerpt)
{
  const TTagCase& c = GetParam();
  TfvStructElement e;
  e.StructType = QString::fromUtf8(c.Type);
  e.StandardType = QString::fromUtf8(c.Std);
  e.Alt = QString::fromUtf8(c.Alt);
  e.HasKids = c.HasKids;
  e.Text = QString::fromUtf8(c.Text);
  EXPECT_EQ(TfvTagsPanel::ItemText(e), QString::fromUtf8(c.Expected));
}

// The standard type follows in brackets only when it is set and differs from the type. The
// alternative text goes before the content. Carriage return and line feed each become a space, so
// "\r\n" leaves two. The excerpt ends after 60 of the 70 characters, and content is left out when
// HasKids is false.
INSTANTIATE_TEST_SUITE_P(
    Elements, TagText,
    testing::Values(TTagCase{"RoleMapped", "Absatz", "P", "", false, "", "Absatz (P)"},
                    TTagCase{"Standard", "P", "P", "", false, "", "P"},
                    TTagCase{"AltWins", "Figure", "Figure", "Ein Bild", true, "Text", "Figure – Ein Bild"},
                    TTagCase{"LineBreaks", "P", "P", "", true, "a\r\nb", "P – a  b"},
                    TTagCase{"SixtyChars", "P", "", "", true,
                             "0123456789012345678901234567890123456789012345678901234567890123456789",
                             "P – 012345678901234567890123456789012345678901234567890123456789"},
                    TTagCase{"NoKidsNoExcerpt", "Span", "", "", false, "verborgen", "Span"}),
    [](const auto& AInfo) { return std::string(AInfo.param.Name); });

TEST(TagsPanel, TreeIsCutBelowDepth32AndFirstTwoLevelsExpanded)
{
  auto source = std::make_shared<TFakeStructure>();
  // The replacement sources apply for the lifetime of this object, so it needs a name: an unnamed
  // temporary would be gone before the panel is filled.
  const TScopedPanelSources sources({nullptr, nullptr, source, nullptr});
  auto doc = BlankPages(3);
  TTestHost host;
  host.Doc = doc.get();
  TfvPageView view;
  view.resize(600, 800);
  view.SetDocument(doc.get());
  host.View = &view;
  TfvTagsPanel panel(nullptr, &host);
  panel.resize(320, 400);
  panel.Refresh(false);
  EXPECT_FALSE(panel.EmptyHintVisible());
  // Document, Absatz, Figure and the Div chain at depths 1 to 32.
  EXPECT_EQ(panel.ItemCount(), 3 + 32);
  // Of the 40 nested elements, the 8 at depths 33 to 40 get no item. The third child used below is
  // the head of that chain.
  QTreeWidgetItem* top = panel.TreeWidget()->topLevelItem(0);
  EXPECT_TRUE(top->isExpanded());
  EXPECT_TRUE(top->child(2)->isExpanded());                 // depth 1
  EXPECT_FALSE(top->child(2)->child(0)->isExpanded());      // depth 2
  Shot(panel, QStringLiteral("tags"));

  // Points into the tree the panel holds, so it must not be used after the Refresh further down,
  // which loads another one.
  TfvStructElement* para = panel.Tree()->Root.Kids[0]->Kids[0].get();
  panel.SelectElement(para);
  ASSERT_EQ(panel.SelectedElement(), para);
  panel.ActivateSelected();
  view.RenderVisibleNow();
  EXPECT_EQ(view.CurrentPage(), 1);

  source->Existed = false;
  // Only the source has changed, not the document or its version, so the refresh is forced with
  // true.
  panel.Refresh(true);
  EXPECT_TRUE(panel.EmptyHintVisible());
  EXPECT_EQ(panel.ItemCount(), 0);
  Shot(panel, QStringLiteral("tags-untagged"));
  // No document is a different state from an untagged one: the hint belongs to an open document
  // without tags and must disappear here.
  host.Doc = nullptr;
  panel.Refresh(false);
  EXPECT_FALSE(panel.EmptyHintVisible());
}

}  // namespace
