// The bookmark and structure-tag trees.
#include "app/panels/FolvaneApp.Panels.h"

#include "app/document/FolvaneApp.Document.h"
#include "app/shell/FolvaneApp.I18n.h"
#include "app/window/FolvaneApp.PageView.h"

#include <QLabel>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Deepest tag level shown (depths 0 to 32).
constexpr int32_t kTagsMaxDepth = 32;
// Counted in UTF-16 units and applied to an element's text only; a longer text is cut here without
// an ellipsis, while an alternative text is shown whole.
constexpr int32_t kTagsExcerpt = 60;

QTreeWidget* MakeTree(QWidget* AParent)
{
  auto* tree = new QTreeWidget(AParent);
  tree->setHeaderHidden(true);
  tree->setColumnCount(1);
  return tree;
}

}  // namespace

// --- Bookmarks -----------------------------------------------------------------------------------

TfvOutlinePanel::TfvOutlinePanel(QWidget* AParent, TfvHost* AHost) : TfvPanel(AParent, AHost)
{
  AddToolButton(QStringLiteral("bookmark"), FvTr("Lesezeichen für die aktuelle Seite"), QStringLiteral("outline.add"));
  AddToolButton(QStringLiteral("rename"), FvTr("Lesezeichen umbenennen"), QStringLiteral("outline.rename"));
  AddToolButton(QStringLiteral("dismiss"), FvTr("Lesezeichen löschen"), QStringLiteral("outline.delete"));
  FTree = MakeTree(this);
  Column()->addWidget(FTree, 1);
  connect(FTree, &QTreeWidget::itemClicked, this, [this] { ActivateSelected(); });
  ApplyTheme(FvPalette());
}

TfvOutlinePanel::~TfvOutlinePanel()
{
  // Items point into the outline: remove them first.
  FTree->clear();
}

// Adds rows for the children of AItem, depth first; AItem itself gets none, so the root stays
// invisible. FFlat therefore follows the order of the fully expanded tree: bookmark A with child
// A1, followed by B, gives A, A1, B, and SelectIndex(2) picks B.
void TfvOutlinePanel::Fill(QTreeWidgetItem* AParent, TpdfOutlineItem& AItem)
{
  for (const auto& child : AItem.FChildren) {
    auto* item = AParent ? new QTreeWidgetItem(AParent) : new QTreeWidgetItem(FTree);
    item->setText(0, child->Title);
    // The row carries the bare address of an item that FRoot owns. SelectedItem casts it back, so
    // a row must not outlive its outline item.
    item->setData(0, Qt::UserRole, QVariant::fromValue<quintptr>(quintptr(child.get())));
    FFlat.push_back(item);
    Fill(item, *child);
    if (child->Open) item->setExpanded(true);
  }
}

void TfvOutlinePanel::DoRefresh()
{
  // Cancelled before anything is cleared, since a fill still running was started for the state
  // shown earlier.
  FFill.Cancel();
  // Same order as in the destructor: the rows go while the items they point to still exist.
  // Clearing the tree deletes the rows, so FFlat has to be emptied with it. Without a document the
  // panel then stays empty and Root() returns null.
  FTree->clear();
  FFlat.clear();
  FRoot.reset();
  TfvDocument* doc = FHost->ActiveDocument();
  if (!doc || !doc->Pdf()) return;
  TpdfDocument& pdf = *doc->Pdf();
  // Bookmarks hold page indices and addresses, no objects: read from a copy of an unchanged
  // file they are the same, and reading them there keeps the window answering while the
  // destinations of a long document are looked up. A changed document is read here.
  if (pdf.EditCount() != 0 || pdf.OriginalData().isEmpty()) {
    Show(PdfReadOutline(pdf));
    return;
  }
  FFill.Start(FvDocumentOpener(*doc), [this](TpdfDocument& ACopy, const std::atomic<bool>&, const TfvPanelFill::TPost& APost) {
    // Posted calls are copyable functions: the tree travels in a shared holder.
    auto root = std::make_shared<std::unique_ptr<TpdfOutlineItem>>(PdfReadOutline(ACopy));
    // Moving the tree out empties the holder, so this call can run only once. The work before it
    // touches no widget; those are left to Show.
    APost([this, root] { Show(std::move(*root)); });
  });
}

// Takes over the outline and builds its rows. ARoot must not be null, as it is dereferenced for
// filling. The old rows are cleared before FRoot is replaced, because that assignment frees the
// items they point to.
void TfvOutlinePanel::Show(std::unique_ptr<TpdfOutlineItem> ARoot)
{
  FTree->setUpdatesEnabled(false);
  FTree->clear();
  FFlat.clear();
  FRoot = std::move(ARoot);
  Fill(nullptr, *FRoot);
  FTree->setUpdatesEnabled(true);
}

// Qt keeps the current item and the selection apart, so a current row that is not selected counts
// as no choice. The returned item belongs to FRoot and is valid until the next refresh replaces
// the outline.
TpdfOutlineItem* TfvOutlinePanel::SelectedItem() const
{
  QTreeWidgetItem* item = FTree->currentItem();
  if (!item || !item->isSelected()) return nullptr;
  return reinterpret_cast<TpdfOutlineItem*>(item->data(0, Qt::UserRole).value<quintptr>());
}

// AIndex counts in FFlat order; with three rows, -1 and 3 both clear the selection. Selecting this
// way does not jump to the page, since only a click emits itemClicked.
void TfvOutlinePanel::SelectIndex(int32_t AIndex)
{
  if (AIndex < 0 || AIndex >= ItemCount()) {
    FTree->clearSelection();
    FTree->setCurrentItem(nullptr);
    return;
  }
  FTree->setCurrentItem(FFlat[AIndex]);
  FFlat[AIndex]->setSelected(true);
}

void TfvOutlinePanel::ActivateSelected()
{
  TpdfOutlineItem* item = SelectedItem();
  TfvPageView* view = FHost->ActiveView();
  // Bookmarks that hold an address, and those without a target page (a negative index), stay
  // selected but move nothing.
  if (!item || !view || !item->Uri.isEmpty() || item->Destination.PageIndex < 0) return;
  view->GoToDestination(item->Destination);
}

// --- Structure tags --------------------------------------------------------------------------------

TfvTagsPanel::TfvTagsPanel(QWidget* AParent, TfvHost* AHost) : TfvPanel(AParent, AHost)
{
  AddToolButton(QStringLiteral("accessibility"), FvTr("Barrierefrei machen"), QStringLiteral("doc.pdfua"));
  AddToolButton(QStringLiteral("rename"), FvTr("Typ ändern"), QStringLiteral("tags.type"));
  AddToolButton(QStringLiteral("image_alt_text"), FvTr("Alternativtext"), QStringLiteral("tags.alt"));
  AddToolButton(QStringLiteral("arrow_up"), FvTr("Nach oben"), QStringLiteral("tags.up"));
  AddToolButton(QStringLiteral("arrow_down"), FvTr("Nach unten"), QStringLiteral("tags.down"));
  AddToolButton(QStringLiteral("dismiss"), FvTr("Tag entfernen (Inhalt bleibt)"), QStringLiteral("tags.delete"));
  FEmpty = new QLabel(FvTr("Das Dokument ist nicht getaggt. „Barrierefrei machen“ erzeugt die Tags automatisch."), this);
  FEmpty->setWordWrap(true);
  // The margins set below take 8 above and 8 below, which leaves 48 of the 64 for the wrapped
  // text.
  FEmpty->setFixedHeight(48 + 16);
  FEmpty->setContentsMargins(8, 8, 8, 8);
  FEmpty->hide();
  Column()->addWidget(FEmpty);
  FTree = MakeTree(this);
  Column()->addWidget(FTree, 1);
  connect(FTree, &QTreeWidget::itemClicked, this, [this] { ActivateSelected(); });
  ApplyTheme(FvPalette());
}

TfvTagsPanel::~TfvTagsPanel() { FTree->clear(); }

// Asks for the label's own hidden flag rather than isVisible(), which would also be false whenever
// the panel itself is not on screen.
bool TfvTagsPanel::EmptyHintVisible() const { return !FEmpty->isHidden(); }

// Builds "type (standard type) – excerpt", leaving out parts that are empty or repeat the type.
// The alternative text wins over the element's text, which is used only with HasKids. Type
// "Heading", standard type "H1" and text "Intro" give "Heading (H1) – Intro".
QString TfvTagsPanel::ItemText(const TfvStructElement& AElement)
{
  QString text = AElement.StructType;
  if (!AElement.StandardType.isEmpty() && AElement.StandardType != AElement.StructType)
    text += QStringLiteral(" (") + AElement.StandardType + u')';
  QString excerpt;
  if (!AElement.Alt.isEmpty())
    excerpt = AElement.Alt;
  else if (AElement.HasKids)
    excerpt = AElement.Text.left(kTagsExcerpt);
  if (!excerpt.isEmpty()) {
    // Line breaks become spaces one for one, so that the row stays on a single line; a CR LF pair
    // leaves two spaces.
    excerpt.replace(u'\n', u' ');
    excerpt.replace(u'\r', u' ');
    text += QStringLiteral(" – ") + excerpt;
  }
  return text;
}

void TfvTagsPanel::Fill(QTreeWidgetItem* AParent, TfvStructElement& AElement, int32_t ADepth)
{
  for (const auto& kid : AElement.Kids) {
    auto* item = AParent ? new QTreeWidgetItem(AParent) : new QTreeWidgetItem(FTree);
    item->setText(0, ItemText(*kid));
    FFlat.emplace_back(item, kid.get());
    // Below the depth limit nothing is added to FFlat either, so SelectElement cannot find such
    // elements and ItemCount leaves them out.
    if (ADepth < kTagsMaxDepth) Fill(item, *kid, ADepth + 1);
    // Depths 0 and 1 start expanded, which shows the first three levels.
    if (ADepth < 2) item->setExpanded(true);
  }
}

void TfvTagsPanel::DoRefresh()
{
  FTree->setUpdatesEnabled(false);
  FTree->clear();
  FFlat.clear();
  FStruct.reset();
  FEmpty->hide();
  TfvDocument* doc = FHost->ActiveDocument();
  const auto& source = FvPanelSources().Structure;
  // Without a structure source nothing is known about tags, so no hint either.
  if (doc && doc->Pdf() && source) {
    FStruct = source->Load(*doc);
    if (FStruct) {
      // A load without a result leaves the tree empty and the hint hidden; the hint needs a loaded
      // tree that reports it did not exist in the document.
      FEmpty->setVisible(!FStruct->Existed);
      Fill(nullptr, FStruct->Root, 0);
    }
  }
  FTree->setUpdatesEnabled(true);
}

TfvStructElement* TfvTagsPanel::SelectedElement() const
{
  QTreeWidgetItem* item = FTree->currentItem();
  if (!item || !item->isSelected()) return nullptr;
  for (const auto& [treeItem, element] : FFlat)
    if (treeItem == item) return element;
  return nullptr;
}

// An element without a row, or null, leaves the selection as it was, unlike SelectIndex of the
// bookmarks, which clears it.
void TfvTagsPanel::SelectElement(const TfvStructElement* AElement)
{
  for (const auto& [treeItem, element] : FFlat)
    if (element == AElement) {
      FTree->setCurrentItem(treeItem);
      treeItem->setSelected(true);
      return;
    }
}

void TfvTagsPanel::ActivateSelected()
{
  TfvStructElement* element = SelectedElement();
  TfvPageView* view = FHost->ActiveView();
  if (!element || !view || element->Pages.empty()) return;
  const TpdfRect& b = element->Bounds;
  // Bounds without width or height give no position to scroll to, so only the page is opened. With
  // Left 50, Right 300, Bottom 680 and Top 700 the view goes to 700 on the element's first page;
  // with Right 50 it opens just the page.
  if (b.Right - b.Left <= 0 || b.Top - b.Bottom <= 0)
    view->GoToPage(element->Pages.front());
  else
    view->GoToPage(element->Pages.front(), b.Top);
}
