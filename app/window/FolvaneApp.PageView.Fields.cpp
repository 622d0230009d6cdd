// The page view's form fields, links and media under the select tool, and the one-line field
// editor laid over text and combo-box widgets.
#include "app/window/FolvaneApp.PageView.h"

#include "app/document/FolvaneApp.Document.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTextEdit>

#include <algorithm>

// The list is cached per document version, and a failed read is kept as an empty list for that
// version. Without a document the version is -1, which never counts as a cache hit. The reference
// points into FFields, whose contents are replaced when a later call sees a new version.
const std::vector<TpdfField>& TfvPageView::PageFields()
{
  const int32_t version = FDoc ? FDoc->Version() : -1;
  if (FFieldsVersion == version && FFieldsVersion >= 0) return FFields;
  FFields.clear();
  if (FDoc && FDoc->Pdf()) {
    try {
      FFields = PdfReadFields(*FDoc->Pdf());
    } catch (const std::exception&) {
      FFields.clear();  // a form that cannot be read offers no fields
    }
  }
  FFieldsVersion = version;
  return FFields;
}

bool TfvPageView::FieldAt(int32_t APage, const TpdfPoint& APoint, TpdfField& AField, TpdfWidget& AWidget)
{
  if (APage < 0) return false;
  const std::vector<TpdfField>& fields = PageFields();
  int32_t f = -1, w = -1;
  if (!FvFieldAt(fields, APage, APoint, true, f, w)) return false;
  // Field and widget are copied out, so the caller's data survives a later reread of the form.
  AField = fields[size_t(f)];
  AWidget = AField.Widgets[size_t(w)];
  return true;
}

// Returns true when the press is used up, false when text selection may have it. Fields are tried
// before annotations. Clearing FDown makes the following moves and the release do nothing;
// SelectAnnotation leaves it set because its drag needs them.
bool TfvPageView::SelectToolPress(int32_t APage, const TpdfPoint& APoint)
{
  TpdfField field;
  TpdfWidget widget;
  if (FieldAt(APage, APoint, field, widget)) {
    FDown = false;
    switch (field.FieldType) {
      case ftText:
      case ftCombo: BeginFieldEdit(APage, field, widget); break;
      case ftCheckBox:
        // The last argument is true for a click on a button field and false for text typed into
        // the editor, see EndFieldEdit.
        if (OnField) OnField(field.FullName, QString(), true);
        break;
      case ftRadio:
        if (OnField) OnField(field.FullName, widget.OnState, true);
        break;
      default: break;
    }
    return true;
  }
  TpdfAnnotation annot;
  if (!AnnotationAt(APage, APoint, annot)) return false;
  if (annot.Kind == akLink || annot.Subtype == u"Link") {
    FDown = false;
    if (OnLink) OnLink(annot.Destination, annot.Uri);
    return true;
  }
  // With no OnMedia handler a media annotation is selected like any other.
  if (OnMedia && FvIsMediaSubtype(annot.Subtype)) {
    FDown = false;
    OnMedia(APage, annot.Num);
    return true;
  }
  SelectAnnotation(APage, annot);
  return true;
}

void TfvPageView::BeginFieldEdit(int32_t APage, const TpdfField& AField, const TpdfWidget& AWidget)
{
  // One editor serves all fields. It is a child of the view, which therefore deletes it, and its
  // keys and focus changes pass through eventFilter.
  if (!FEditor) {
    FEditor = new QLineEdit(this);
    FEditor->hide();
    FEditor->installEventFilter(this);
  }
  const QRectF r = FLayout.PdfRectToContent(APage, AWidget.Rect).translated(-ScrollOffset());
  // Small widgets get a usable editor of at least 40 by 20: a 25 by 12 widget is widened to 40 by
  // 20, a 200 by 30 one keeps its size.
  FEditor->setGeometry(QRectF(r.topLeft(), QSizeF(std::max(40.0, r.width()), std::max(20.0, r.height()))).toRect());
  FEditor->setText(AField.Value);
  FEditField = AField.FullName;
  // Page and rectangle are kept so that EditNextField can find this widget again.
  FEditPage = APage;
  FEditRect = AWidget.Rect;
  FEditor->show();
  FEditor->raise();
  FEditor->setFocus(Qt::MouseFocusReason);
  FEditor->selectAll();
}

void TfvPageView::EndFieldEdit(bool AReport)
{
  if (!FEditor || FEditor->isHidden() || FFieldClosing) return;
  // Hiding the focused editor sends a FocusOut, which calls this method again through eventFilter;
  // the flag turns that inner call away.
  FFieldClosing = true;
  const QString text = FEditor->text();
  const QString name = FEditField;
  FEditField.clear();
  FEditor->hide();
  FFieldClosing = false;
  // Reported last, from copies, when the editor is already closed and its state reset, so the
  // handler may start another edit.
  if (AReport && !name.isEmpty() && OnField) OnField(name, text, false);
}

void TfvPageView::EditNextField(bool ABack)
{
  // Copied first because EndFieldEdit clears the name. The fields are fetched only after it, since
  // its report may change the document and with it the list.
  const QString name = FEditField;
  const int32_t page = FEditPage;
  const TpdfRect was = FEditRect;
  EndFieldEdit(true);
  const std::vector<TpdfField>& fields = PageFields();
  const std::vector<std::pair<int32_t, int32_t>> order = FvFieldTabOrder(fields);
  if (order.empty()) {
    setFocus(Qt::TabFocusReason);
    return;
  }
  int32_t at = -1;
  for (size_t i = 0; i < order.size() && at < 0; ++i) {
    const TpdfField& f = fields[size_t(order[i].first)];
    const TpdfWidget& w = f.Widgets[size_t(order[i].second)];
    // Matches by name, page and top left corner instead of by index, because the list may have
    // been reread and one field can have several widgets.
    if (f.FullName == name && w.PageIndex == page && w.Rect.Left == was.Left && w.Rect.Top == was.Top)
      at = int32_t(i);
  }
  const int32_t n = int32_t(order.size());
  // Wraps at both ends. With 5 widgets, forward from 4 gives (4 + 1) % 5 = 0 and back from 0 gives
  // (0 + 4) % 5 = 4. If the old widget is gone, the walk starts at the first or, going back, the
  // last.
  const int32_t next = at < 0 ? (ABack ? n - 1 : 0) : (at + (ABack ? n - 1 : 1)) % n;
  const TpdfField& field = fields[size_t(order[size_t(next)].first)];
  const TpdfWidget& widget = field.Widgets[size_t(order[size_t(next)].second)];
  // Scrolls only when the next field is not wholly in view.
  const QRectF r = FLayout.PdfRectToContent(widget.PageIndex, widget.Rect).translated(-ScrollOffset());
  if (!QRectF(rect()).contains(r)) GoToPage(widget.PageIndex, widget.Rect.Top);
  // Works out the editor's place anew, as a scroll just before has made r outdated.
  BeginFieldEdit(widget.PageIndex, field, widget);
}

bool TfvPageView::eventFilter(QObject* AWatched, QEvent* AEvent)
{
  const QEvent::Type type = AEvent->type();
  if (FEditor && AWatched == FEditor) {
    if (type == QEvent::KeyPress) {
      const int key = static_cast<QKeyEvent*>(AEvent)->key();
      if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) {
        // Escape closes without reporting, so the typed text is discarded.
        EndFieldEdit(key != Qt::Key_Escape);
        setFocus(Qt::OtherFocusReason);
        return true;
      }
      // Tab walks the form's fields and stays in the page, as in every viewer.
      if (key == Qt::Key_Tab || key == Qt::Key_Backtab) {
        const bool back = key == Qt::Key_Backtab || (static_cast<QKeyEvent*>(AEvent)->modifiers() & Qt::ShiftModifier);
        EditNextField(back);
        return true;
      }
    } else if (type == QEvent::FocusOut) {
      // Losing the focus accepts the text. The event is not swallowed, so the editor still does
      // its own focus handling.
      EndFieldEdit(true);
    }
  } else if (FTextEdit && AWatched == FTextEdit) {
    if (type == QEvent::KeyPress) {
      const auto* e = static_cast<QKeyEvent*>(AEvent);
      const bool ctrl = (e->modifiers() & (Qt::ControlModifier | Qt::MetaModifier)) != 0;
      if (e->key() == Qt::Key_Escape) {
        EndTextEdit(false);
        return true;
      }
      // Return without a modifier is passed on to the multi-line editor; only with Ctrl does it
      // finish the edit.
      if (ctrl && (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)) {
        EndTextEdit(true);
        return true;
      }
    } else if (type == QEvent::FocusOut) {
      // Switching windows or opening a menu is no end of editing.
      const Qt::FocusReason why = static_cast<QFocusEvent*>(AEvent)->reason();
      if (why != Qt::ActiveWindowFocusReason && why != Qt::PopupFocusReason) EndTextEdit(true);
    }
  }
  return QWidget::eventFilter(AWatched, AEvent);
}
