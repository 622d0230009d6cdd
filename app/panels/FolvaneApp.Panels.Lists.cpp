// The three list panels: layers, attachments and comments.
#include "app/panels/FolvaneApp.Panels.h"

#include "app/document/FolvaneApp.Document.h"
#include "app/shell/FolvaneApp.I18n.h"
#include "app/window/FolvaneApp.PageView.h"

#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QVBoxLayout>

// --- Layers ----------------------------------------------------------------------------------------

TfvLayersPanel::TfvLayersPanel(QWidget* AParent, TfvHost* AHost) : TfvPanel(AParent, AHost)
{
  AddToolButton(QStringLiteral("eye"), FvTr("Alle einblenden"), QStringLiteral("layers.showall"));
  AddToolButton(QStringLiteral("Save"), FvTr("Sichtbarkeit als Standard speichern"), QStringLiteral("layers.default"));
  FEmpty = new QLabel(FvTr("Das Dokument hat keine Ebenen."), this);
  FEmpty->setWordWrap(true);
  FEmpty->setContentsMargins(8, 8, 8, 8);
  FEmpty->setFixedHeight(32 + 16);
  FEmpty->hide();
  Column()->addWidget(FEmpty);
  FList = new QListWidget(this);
  auto* holder = new QVBoxLayout;
  holder->setContentsMargins(8, 0, 8, 2);
  holder->addWidget(FList);
  Column()->addLayout(holder, 1);
  // itemChanged fires for changes made by code as well as by the user. FBuilding filters out those
  // DoRefresh causes while filling the list; otherwise each new row would write its visibility
  // back to the document.
  connect(FList, &QListWidget::itemChanged, this, [this](QListWidgetItem* AItem) {
    TfvDocument* doc = FHost->ActiveDocument();
    const auto& source = FvPanelSources().Layers;
    if (FBuilding || !doc || !source) return;
    const int32_t num = AItem->data(Qt::UserRole).toInt();
    // Negative numbers stand for rows without a layer to switch.
    if (num < 0) return;
    source->SetLayerVisible(*doc, num, AItem->checkState() == Qt::Checked);
    MarkShown(doc);
  });
  ApplyTheme(FvPalette());
}

// isHidden() reports only whether the label itself was hidden. isVisible() would also be false
// whenever the panel around it is not on screen.
bool TfvLayersPanel::EmptyHintVisible() const { return !FEmpty->isHidden(); }

// Returns -1 when no row is selected. The current row alone is not enough, because Qt can keep a
// current item that is not selected.
int32_t TfvLayersPanel::SelectedLayer() const
{
  QListWidgetItem* item = FList->currentItem();
  return item && item->isSelected() ? item->data(Qt::UserRole).toInt() : -1;
}

void TfvLayersPanel::DoRefresh()
{
  FBuilding = true;
  FList->setUpdatesEnabled(false);
  FList->clear();
  FLayers.clear();
  FEmpty->hide();
  TfvDocument* doc = FHost->ActiveDocument();
  const auto& source = FvPanelSources().Layers;
  // Without a layer source nothing is known about layers, so no hint either.
  if (doc && source) {
    FLayers = source->Layers(*doc);
    FEmpty->setVisible(FLayers.empty());
    for (const TfvLayer& layer : FLayers) {
      // Nesting is shown by four leading spaces per level, so a level 2 layer starts after eight.
      // The text therefore differs from the layer's name, and the number in UserRole is what
      // identifies the row.
      auto* item = new QListWidgetItem(QString(4 * layer.Level, u' ') + layer.Name, FList);
      item->setData(Qt::UserRole, layer.Num);
      if (layer.IsLabel) {
        // A label only groups layers: its box is drawn checked, but without ItemIsEnabled the user
        // can neither toggle nor select the row.
        item->setFlags((item->flags() | Qt::ItemIsUserCheckable) & ~Qt::ItemIsEnabled);
        item->setCheckState(Qt::Checked);
      } else {
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(source->LayerVisible(*doc, layer.Num) ? Qt::Checked : Qt::Unchecked);
      }
    }
  }
  FList->setUpdatesEnabled(true);
  FBuilding = false;
}

// --- Attachments -------------------------------------------------------------------------------------

TfvAttachPanel::TfvAttachPanel(QWidget* AParent, TfvHost* AHost) : TfvPanel(AParent, AHost)
{
  AddToolButton(QStringLiteral("attach"), FvTr("Datei anhängen"), QStringLiteral("attach.add"));
  AddToolButton(QStringLiteral("Save"), FvTr("Anhang speichern unter"), QStringLiteral("attach.save"));
  AddToolButton(QStringLiteral("folder_open"), FvTr("Anhang öffnen"), QStringLiteral("attach.open"));
  AddToolButton(QStringLiteral("dismiss"), FvTr("Anhang entfernen"), QStringLiteral("attach.remove"));
  FList = new QListWidget(this);
  Column()->addWidget(FList, 1);
  connect(FList, &QListWidget::itemDoubleClicked, this, [this] { FHost->Execute(QStringLiteral("attach.open")); });
  ApplyTheme(FvPalette());
}

// A negative size means the size is unknown and is left out of the row. Otherwise the byte count
// is grouped by the user's locale, so 12345 appears as "12.345 Byte" in a German one.
QString TfvAttachPanel::RowText(const TpdfAttachment& AItem)
{
  if (AItem.Size < 0) return QStringLiteral("%1  (%2)").arg(AItem.FileName, PdfAFRelationshipName(AItem.Relationship));
  return QStringLiteral("%1  (%2 Byte, %3)")
      .arg(AItem.FileName, QLocale().toString(qlonglong(AItem.Size)), PdfAFRelationshipName(AItem.Relationship));
}

void TfvAttachPanel::DoRefresh()
{
  FList->setUpdatesEnabled(false);
  FList->clear();
  FItems.clear();
  TfvDocument* doc = FHost->ActiveDocument();
  if (doc && doc->Pdf()) {
    FItems = PdfReadAttachments(*doc->Pdf());
    for (const TpdfAttachment& a : FItems) {
      auto* item = new QListWidgetItem(RowText(a), FList);
      // The bare file name is kept apart from the display text, which also carries size and
      // relationship; SelectedName returns this value.
      item->setData(Qt::UserRole, a.FileName);
    }
  }
  FList->setUpdatesEnabled(true);
}

// With nothing selected, a list of exactly one attachment still yields its name, so no click is
// needed first. With two or more rows and no selection the result is an empty string.
QString TfvAttachPanel::SelectedName() const
{
  QListWidgetItem* item = FList->currentItem();
  if (item && item->isSelected()) return item->data(Qt::UserRole).toString();
  if (FList->count() == 1) return FList->item(0)->data(Qt::UserRole).toString();
  return QString();
}

void TfvAttachPanel::SelectIndex(int32_t AIndex) { FList->setCurrentRow(AIndex); }
int32_t TfvAttachPanel::Count() const { return FList->count(); }

// --- Comments ------------------------------------------------------------------------------------------

TfvAnnotPanel::TfvAnnotPanel(QWidget* AParent, TfvHost* AHost) : TfvPanel(AParent, AHost)
{
  AddToolButton(QStringLiteral("edit"), FvTr("Text der Anmerkung ändern"), QStringLiteral("annot.edit"));
  AddToolButton(QStringLiteral("dismiss"), FvTr("Anmerkung löschen"), QStringLiteral("annot.delete"));
  FList = new QListWidget(this);
  Column()->addWidget(FList, 1);
  connect(FList, &QListWidget::itemClicked, this, [this] { ActivateSelected(); });
  ApplyTheme(FvPalette());
}

QString TfvAnnotPanel::KindCaption(TpdfAnnotKind AKind)
{
  switch (AKind) {
    case akText: return FvTr("Notiz");
    case akFreeText: return FvTr("Freitext");
    case akHighlight: return FvTr("Hervorhebung");
    case akUnderline: return FvTr("Unterstreichung");
    case akStrikeOut: return FvTr("Durchstreichung");
    case akSquiggly: return FvTr("Wellenlinie");
    case akInk: return FvTr("Freihand");
    case akSquare: return FvTr("Rechteck");
    case akCircle: return FvTr("Ellipse");
    case akLine: return FvTr("Linie");
    case akStamp: return FvTr("Stempel");
    case akLink: return FvTr("Link");
    case akWidget: return FvTr("Formularfeld");
    case akPopup: return FvTr("Popup");
    case akPolygon: return FvTr("Polygon");
    case akPolyLine: return FvTr("Linienzug");
    case akCaret: return FvTr("Text einfügen");
    case akOther: break;
  }
  // Reached by akOther and by a value that has no case above.
  return FvTr("Sonstige");
}

// Builds a single-line row such as "S. 3 – Notiz: Bitte prüfen (Autor)" for PageIndex 2. Contents
// and author are added only when present. Line breaks become spaces in a copy, so a CR LF pair
// leaves two spaces and the stored annotation keeps its text.
QString TfvAnnotPanel::RowText(const TpdfAnnotation& AItem)
{
  QString text = FvTrFmt("S. %d – %s", {AItem.PageIndex + 1, KindCaption(AItem.Kind)});
  if (!AItem.Contents.isEmpty())
    text += QStringLiteral(": ") + QString(AItem.Contents).replace(u'\r', u' ').replace(u'\n', u' ');
  if (!AItem.Author.isEmpty()) text += QStringLiteral(" (") + AItem.Author + u')';
  return text;
}

void TfvAnnotPanel::DoRefresh()
{
  // Cancel comes before the clearing because it also invalidates batches already queued; one
  // arriving later would append old rows to the new list. The direct path below never reaches
  // Start, so it depends on this call too.
  FFill.Cancel();
  FList->clear();
  FItems.clear();
  TfvDocument* doc = FHost->ActiveDocument();
  if (!doc || !doc->Pdf()) return;
  TpdfDocument& pdf = *doc->Pdf();
  // The same reader serves both paths: on the worker with its own copy, or right here with the
  // open document. It must touch the panel only inside APost, since FList and FItems belong to the
  // UI thread.
  const auto read = [this](TpdfDocument& ADoc, const std::atomic<bool>& ACancel, const TfvPanelFill::TPost& APost) {
    const TpdfPageMap pages(ADoc);
    const int32_t count = ADoc.PageCount();
    std::vector<TpdfAnnotation> batch;
    int32_t read = 0;
    const auto send = [&] {
      if (!batch.empty()) APost([this, rows = std::move(batch)]() mutable { AddRows(std::move(rows)); });
      // A moved-from vector has an unspecified content, so clear() makes it certain that the next
      // batch starts empty.
      batch.clear();
      read = 0;
    };
    for (int32_t i = 0; i < count && !ACancel; ++i) {
      for (TpdfAnnotation& a : PdfReadAnnotations(ADoc, i, pages)) {
        // Links, form fields and popups get no row, so a row's position says nothing about the
        // annotation's position on its page.
        if (a.Kind == akLink || a.Kind == akWidget || a.Kind == akPopup) continue;
        a.PageIndex = i;
        a.Dict = nullptr;  // not kept: the document may change under the list
        batch.push_back(std::move(a));
      }
      // The page limit delivers progress even where pages hold few annotations. The row limit is
      // tested after a whole page, so a batch can exceed kFillBatchRows by the rest of that page.
      if (++read >= kFillBatchPages || batch.size() >= size_t(kFillBatchRows)) send();
    }
    // Delivers the last, partly filled batch. After a cancel it may still post, but the generation
    // check discards the call.
    send();
  };
  // Reading every page's annotations of a long document takes seconds: a worker reads its own
  // copy of the file and hands rows over in batches, so the window keeps painting and
  // answering. Only an unchanged file gives a copy with the same object numbers (a full save
  // renumbers); a changed document is read here.
  if (pdf.EditCount() != 0 || pdf.OriginalData().isEmpty()) {
    const std::atomic<bool> never{false};
    // Here the post function runs its argument at once, so all rows are in the list when DoRefresh
    // returns, and the flag never stops the loop.
    read(pdf, never, [](std::function<void()> AOnUi) { AOnUi(); });
    return;
  }
  FFill.Start(FvDocumentOpener(*doc), read);
}

void TfvAnnotPanel::AddRows(std::vector<TpdfAnnotation> ARows)
{
  FList->setUpdatesEnabled(false);
  for (TpdfAnnotation& a : ARows) {
    auto* item = new QListWidgetItem(RowText(a), FList);
    // The index is taken before the push_back, so it names the slot the annotation is about to
    // get. Numbering continues across batches: after a first batch of 40 rows the next one starts
    // at 40.
    item->setData(Qt::UserRole, int32_t(FItems.size()));
    FItems.push_back(std::move(a));
  }
  FList->setUpdatesEnabled(true);
}

void TfvAnnotPanel::SelectIndex(int32_t AIndex)
{
  // An index outside the list, such as -1, removes both the selection and the current row.
  if (AIndex < 0 || AIndex >= FList->count()) {
    FList->clearSelection();
    FList->setCurrentRow(-1);
    return;
  }
  FList->setCurrentRow(AIndex);
}

// Writes APage and ANum only when it returns true; otherwise the caller's values stay unchanged.
// The stored index is checked against FItems before use.
bool TfvAnnotPanel::Selected(int32_t& APage, int32_t& ANum) const
{
  QListWidgetItem* item = FList->currentItem();
  if (!item || !item->isSelected()) return false;
  const int32_t i = item->data(Qt::UserRole).toInt();
  if (i < 0 || i >= int32_t(FItems.size())) return false;
  APage = FItems[i].PageIndex;
  ANum = FItems[i].Num;
  return true;
}

void TfvAnnotPanel::ActivateSelected()
{
  int32_t page = 0, num = 0;
  TfvPageView* view = FHost->ActiveView();
  if (!view || !Selected(page, num)) return;
  // Selected() has just confirmed a current item with an index inside FItems, so neither needs
  // another check here.
  const int32_t i = FList->currentItem()->data(Qt::UserRole).toInt();
  // The target lies 20 units above the annotation's Top value: a Top of 700 gives 720.
  view->GoToPage(page, FItems[i].Rect.Top + 20);
}
