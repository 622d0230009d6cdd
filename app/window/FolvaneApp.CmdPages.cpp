// The window's tag, bookmark and page commands ("tags.", "outline.", "page."): they act on
// the selection of the tags, bookmark and thumbnail panels and on the active page view, and
// change the document through the page and bookmark operations (one undo step each).
#include "app/window/FolvaneApp.CmdPages.h"

#include "app/commands/FolvaneApp.PageOps.h"
#include "app/commands/FolvaneApp.StructSource.h"
#include "app/shell/FolvaneApp.DialogScript.h"
#include "app/shell/FolvaneApp.I18n.h"
#include "app/window/FolvaneApp.Dialogs.h"
#include "app/window/FolvaneApp.Main.h"
#include "app/window/FolvaneApp.PageView.h"
#include "app/window/FolvaneApp.SidePanels.h"
#include "controls/dock/widgets/ombDockManager.Manager.h"
#include "pdf/core/Folvane.Document.h"
#include "pdf/navigate/Folvane.Outline.h"
#include "pdf/structure/Folvane.StructTree.h"
#include "platform/rtl/FvRtl.DateTime.h"
#include "platform/rtl/FvRtl.Files.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

namespace {

// The structure source the window installs when the program has none.
std::shared_ptr<TfvPdfStructureSource>& OwnStructureSource()
{
  // One slot for the whole process, empty until RegisterPageGroups finds no structure source; from
  // then on the static keeps the source alive.
  static std::shared_ptr<TfvPdfStructureSource> source;
  return source;
}

// Removes AItem with its sub-items from the tree under ARoot: depth first, first occurrence.
bool RemoveItem(TpdfOutlineItem& ARoot, const TpdfOutlineItem* AItem)
{
  // ARoot itself is not compared, so the root cannot be removed here. Items are matched by
  // address, which keeps two bookmarks with the same title apart.
  for (auto it = ARoot.FChildren.begin(); it != ARoot.FChildren.end(); ++it) {
    if (it->get() == AItem) {
      // Erasing invalidates the iterator, so the search has to end at once. After true the caller
      // must not rely on AItem any more.
      ARoot.FChildren.erase(it);
      return true;
    }
    if (RemoveItem(**it, AItem)) return true;
  }
  return false;
}

// The document's title without its extension, for proposed file names.
QString TitleBase(const TfvDocument& ADoc) { return QFileInfo(ADoc.Title()).completeBaseName(); }

// The file name without its extension (the folder kept).
QString WithoutExtension(const QString& AFileName)
{
  const QFileInfo fi(AFileName);
  // The suffix is the text after the last dot; the extra 1 below drops the dot itself.
  // "report.v2.pdf" loses 3 + 1 characters and becomes "report.v2".
  const QString suffix = fi.suffix();
  return suffix.isEmpty() ? AFileName : AFileName.left(AFileName.size() - suffix.size() - 1);
}

}  // namespace

const QStringList& FvStructureTypes()
{
  static const QStringList kTypes{
      "P",     "H1",    "H2",      "H3",        "H4",    "H5",      "H6",         "L",    "LI",
      "Lbl",   "LBody", "Table",   "THead",     "TBody", "TFoot",   "TR",         "TH",   "TD",
      "Figure", "Formula", "Caption", "Link",   "Note",  "Reference", "Quote",   "BlockQuote", "Span",
      "Code",  "TOC",   "TOCI",    "Sect",      "Div",   "Art",     "Document"};
  return kTypes;
}

QString FvDateText(double ADate)
{
  // Written as a negation so that NaN, which fails every comparison, gives the empty text too.
  if (!(ADate > 0)) return {};
  return FvDateOf(ADate).toString(QStringLiteral("dd.MM.yyyy"));
}

std::vector<QString> FvSplitPartNames(const QString& ABase, int32_t APartCount)
{
  std::vector<QString> names;
  // Numbers start at 1 and are padded but not cut: part 7 ends in "-007.pdf", part 1000 in
  // "-1000.pdf". A count of 0 or less gives an empty list.
  for (int32_t k = 1; k <= APartCount; ++k)
    names.push_back(ABase + u'-' + QStringLiteral("%1").arg(k, 3, 10, QChar(u'0')) + QStringLiteral(".pdf"));
  return names;
}

void TfvMainForm::RegisterPageGroups()
{
  // The tags panel needs a source that knows the document's structure tree.
  if (!FvPanelSources().Structure) {
    if (!OwnStructureSource()) OwnStructureSource() = std::make_shared<TfvPdfStructureSource>();
    // Copies the whole set, replaces one member and puts the set back, so the other panel sources
    // keep their values.
    TfvPanelSources sources = FvPanelSources();
    sources.Structure = OwnStructureSource();
    FvSetPanelSources(std::move(sources));
  }
  // The three handlers hold a plain pointer to this form and must not run after it is destroyed.
  // They drop the second argument.
  RegisterCommandGroup(QStringLiteral("tags"), [this](const QString& A, const QString&) { CmdTags(A); });
  RegisterCommandGroup(QStringLiteral("outline"), [this](const QString& A, const QString&) { CmdOutline(A); });
  RegisterCommandGroup(QStringLiteral("page"), [this](const QString& A, const QString&) { CmdPages(A); });
}

// --- "tags" --------------------------------------------------------------------------------------

void TfvMainForm::CmdTags(const QString& AAction)
{
  TfvDocument& doc = RequireDocument();
  const TfvPanelQueries* q = FPanelQueries.get();
  // The refresh comes before the selection is read, so the pointers below belong to the state
  // after it. Every query is optional; a missing one leaves its pointer null and ends in the hint.
  if (q && q->RefreshPanel) q->RefreshPanel(spTags, false);
  TfvStructElement* shown = q && q->SelectedTag ? q->SelectedTag() : nullptr;
  TfvStructTree* shownTree = q && q->TagsTree ? q->TagsTree() : nullptr;
  // Null when a structure source of another type is installed; the command then ends with the hint
  // below even if a tag is selected.
  auto source = std::dynamic_pointer_cast<TfvPdfStructureSource>(FvPanelSources().Structure);
  TpdfStructTree* tree = nullptr;
  TpdfStructElement* element = nullptr;
  // The order of the tests matters: Find fills tree and element, so IsRoot may be asked only after
  // Find has succeeded. The edits below go to the element Find returned, not to the one shown in
  // the panel, and the root is excluded from all of them.
  if (!shown || !source || !source->Find(doc, shownTree, shown, tree, element) || element->IsRoot()) {
    FvInfo(FvTr("Bitte im Fenster Tags ein Element auswählen."));
    return;
  }
  if (AAction == u"type") {
    const QStringList& types = FvStructureTypes();
    // A type outside the offered list has no entry in the choice, so the first entry is
    // preselected instead.
    const QString current = types.contains(element->StructType()) ? element->StructType() : types.front();
    std::vector<TfvField> fields{TfvField::Choice(FvTr("Typ"), types, current)};
    if (!FvAsk(FvTr("Typ ändern"), fields) || fields[0].Value.isEmpty()) return;
    element->SetStructType(fields[0].Value);
  } else if (AAction == u"alt") {
    std::vector<TfvField> fields{TfvField::Memo(FvTr("Alternativtext"), element->Alt())};
    if (!FvAsk(FvTr("Alternativtext"), fields)) return;
    element->SetAlt(fields[0].Value.trimmed());
  } else if (AAction == u"up") {
    TpdfStructElement* parent = element->Parent();
    const int32_t index = element->IndexInParent();
    // The first kid has no place above it. Like the other early returns here, this one leaves
    // before BeginChange, so nothing is saved.
    if (!parent || index <= 0) return;
    element->MoveTo(parent, index - 1);
  } else if (AAction == u"down") {
    TpdfStructElement* parent = element->Parent();
    const int32_t index = element->IndexInParent();
    if (!parent || index < 0 || index >= parent->KidCount() - 1) return;
    // With kids A, B, C and B at index 1 the target is 3, the place after C; once B has left, the
    // order is A, C, B. Index + 1 would put B back where it was.
    element->MoveTo(parent, index + 2);  // the target counts the element itself before it leaves
  } else if (AAction == u"delete") {
    element->Remove(true);
  } else {
    // An unknown action must not reach the save below.
    return;
  }
  // Save runs between BeginChange and EndChange. The catch closes the change before passing the
  // exception on, because an unpaired BeginChange would leave the document inside an open change.
  doc.BeginChange();
  try {
    tree->Save();
  } catch (...) {
    doc.EndChange();
    throw;
  }
  doc.EndChange();
  if (q && q->RefreshPanel) q->RefreshPanel(spTags, true);
}

// --- "outline" -----------------------------------------------------------------------------------

void TfvMainForm::CmdOutline(const QString& AAction)
{
  TfvDocument& doc = RequireDocument();
  const TfvPanelQueries* q = FPanelQueries.get();
  if (AAction == u"add") {
    TfvPageView& view = RequireView();
    // CurrentPage counts from 0, the title from 1: index 4 proposes "Seite 5", while the bookmark
    // itself is given index 4.
    QString title = FvTrFmt("Seite %d", {view.CurrentPage() + 1});
    if (view.HasSelection()) {
      QString selected = view.SelectedText();
      // A selection may span several lines, and only the first becomes the title. If it starts
      // with a line break, nothing is left and the page title stays.
      const qsizetype cut = selected.indexOf(QRegularExpression(QStringLiteral("[\r\n]")));
      if (cut >= 0) selected.truncate(cut);
      if (!selected.isEmpty()) title = selected;
    }
    // A cancelled dialog or a blank title adds no bookmark, yet the panel is still shown,
    // activated and refreshed below.
    if (FvAskText(FvTr("Lesezeichen"), FvTr("Titel:"), title, false) && !title.trimmed().isEmpty())
      FvAddBookmark(doc, title.trimmed(), view.CurrentPage());
    const QString id = FvSidePanelId(spOutline);
    if (!FDock->IsPanelVisible(id)) FDock->ShowPanel(id);
    FDock->ActivatePanel(id);
    if (q && q->RefreshPanel) q->RefreshPanel(spOutline, true);
    return;
  }
  if (q && q->RefreshPanel) q->RefreshPanel(spOutline, false);
  // Item and root must belong to the same tree: the actions change the tree through item, and
  // FvSetBookmarks is then given the whole tree from root.
  TpdfOutlineItem* item = q && q->SelectedBookmark ? q->SelectedBookmark() : nullptr;
  TpdfOutlineItem* root = q && q->OutlineRoot ? q->OutlineRoot() : nullptr;
  if (!item || !root) throw Exception(FvTr("Bitte zuerst ein Lesezeichen auswählen."));
  if (AAction == u"rename") {
    QString title = item->Title;
    if (!FvAskText(FvTr("Lesezeichen"), FvTr("Titel:"), title, false) || title.trimmed().isEmpty()) return;
    item->Title = title.trimmed();
    FvSetBookmarks(doc, *root);
  } else if (AAction == u"delete") {
    // False means the item is not under root; the document is then left untouched.
    if (!RemoveItem(*root, item)) return;
    FvSetBookmarks(doc, *root);
  }
}

// --- "page" --------------------------------------------------------------------------------------

void TfvMainForm::CmdPages(const QString& AAction)
{
  TfvDocument& doc = RequireDocument();
  TfvPageView& view = RequireView();
  if (!doc.Pdf()) throw Exception(FvTr("Kein Dokument geöffnet."));
  const TfvPanelQueries* q = FPanelQueries.get();
  const int32_t current = view.CurrentPage();
  std::vector<int32_t> selected = q && q->SelectedPages ? q->SelectedPages() : std::vector<int32_t>();
  // Without selected thumbnails, rotating and deleting act on the current page. The remaining
  // actions ignore the selection.
  if (selected.empty()) selected.push_back(current);
  const int32_t count = doc.Pdf()->PageCount();
  if (AAction == u"rotateleft") {
    FvRotatePages(doc, selected, -90);
  } else if (AAction == u"rotateright") {
    FvRotatePages(doc, selected, 90);
  } else if (AAction == u"delete") {
    if (!FvConfirm(FvTrPlural("%d Seite(n) löschen?", int64_t(selected.size()), {int(selected.size())}))) return;
    FvDeletePages(doc, selected);
  } else if (AAction == u"moveup") {
    FvMovePage(doc, current, current - 1);
    // The view follows the moved page; the limit keeps the index at 0 when the first page was
    // current.
    view.GoToPage(std::max(current - 1, 0));
  } else if (AAction == u"movedown") {
    FvMovePage(doc, current, current + 1);
    view.GoToPage(std::min(current + 1, doc.Pdf()->PageCount() - 1));
  } else if (AAction == u"insertblank") {
    FvInsertBlankPage(doc, current + 1);
    view.GoToPage(current + 1);
  } else if (AAction == u"insertfile") {
    QString files;
    if (!FvOpenFile(FvTr("PDF einfügen (nach der aktuellen Seite)"), FvFilterPdf(), files, true)) return;
    int32_t at = current + 1;
    for (const QString& name : files.split(u'\n')) {
      if (name.trimmed().isEmpty()) continue;
      // The insert position advances by the measured growth of the document, so several files
      // follow one another in the listed order. With at = 3 and a file that adds 4 pages, the next
      // one goes in at 7.
      const int32_t before = doc.Pdf()->PageCount();
      FvInsertPdf(doc, FvReadWholeFile(name.trimmed()), QString(), at);
      at += doc.Pdf()->PageCount() - before;
    }
  } else if (AAction == u"extract") {
    // The user types page numbers counted from 1, so the proposal is the current index plus 1.
    std::vector<TfvField> fields{TfvField::Text(FvTr("Seiten (z. B. 1-3, 5)"), QString::number(current + 1))};
    if (!FvAsk(FvTr("Seiten herausziehen"), fields)) return;
    const std::vector<int32_t> pages = FvParsePageRange(fields[0].Value, count);
    QString target;
    if (!FvSaveFile(FvTr("Seiten speichern unter"), FvFilterPdf(), TitleBase(doc) + QStringLiteral("-Auszug.pdf"),
                    target))
      return;
    FvWriteFileAtomic(target, FvExtractPages(doc, pages));
  } else if (AAction == u"split") {
    std::vector<TfvField> fields{TfvField::Text(FvTr("Seiten je Datei"), QStringLiteral("1"))};
    if (!FvAsk(FvTr("Dokument teilen"), fields)) return;
    bool ok = false;
    int32_t size = fields[0].Value.trimmed().toInt(&ok);
    // Text that is no number, 0 and negative values all fall back to one page per file, which also
    // keeps the division below from dividing by 0.
    if (!ok || size <= 0) size = 1;
    QString target;
    if (!FvSaveFile(FvTr("Teile speichern (Name wird nummeriert)"), FvFilterPdf(), TitleBase(doc) + QStringLiteral(".pdf"),
                    target))
      return;
    const QString base = WithoutExtension(target);
    // Rounds up so that a remainder gets its own file: 10 pages at 3 per file give 12 / 3 = 4
    // parts. The last part would cover indices 9 to 11, and the std::min below cuts it to index 9.
    const int32_t parts = (count + size - 1) / size;
    const std::vector<QString> names = FvSplitPartNames(base, parts);
    for (int32_t k = 0; k < parts; ++k) {
      std::vector<int32_t> pages;
      for (int32_t p = k * size; p < std::min(count, (k + 1) * size); ++p) pages.push_back(p);
      FvWriteFileAtomic(names[size_t(k)], FvExtractPages(doc, pages));
    }
    FvInfo(FvTrFmt("%d Dateien geschrieben (%s-001.pdf …).", {parts, QFileInfo(base).fileName()}));
  }
}
