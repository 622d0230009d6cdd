// The page view's form fields, links and media under the select tool, and the one-line field
// editor laid over text and combo-box widgets.
#include "app/window/FolvaneApp.PageView.h"

#include "app/document/FolvaneApp.Document.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTextEdit>

#include <algorithm>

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
  AField = fields[size_t(f)];
  AWidget = AField.Widgets[size_t(w)];
  return true;
}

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
  if (!FEditor) {
    FEditor = new QLineEdit(this);
    FEditor->hide();
    FEditor->installEventFilter(this);
  }
  const QRectF r = FLayout.PdfRectToContent(APage, AWidget.Rect).translated(-ScrollOffset());
  FEditor->setGeometry(QRectF(r.topLeft(), QSizeF(std::max(40.0, r.width()), std::max(20.0, r.height()))).toRect());
  FEditor->setText(AField.Value);
  FEditField = AField.FullName;
  FEditor->show();
  FEditor->raise();
  FEditor->setFocus(Qt::MouseFocusReason);
  FEditor->selectAll();
}

void TfvPageView::EndFieldEdit(bool AReport)
{
  if (!FEditor || FEditor->isHidden() || FFieldClosing) return;
  FFieldClosing = true;
  const QString text = FEditor->text();
  const QString name = FEditField;
  FEditField.clear();
  FEditor->hide();
  FFieldClosing = false;
  if (AReport && !name.isEmpty() && OnField) OnField(name, text, false);
}

bool TfvPageView::eventFilter(QObject* AWatched, QEvent* AEvent)
{
  const QEvent::Type type = AEvent->type();
  if (FEditor && AWatched == FEditor) {
    if (type == QEvent::KeyPress) {
      const int key = static_cast<QKeyEvent*>(AEvent)->key();
      if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) {
        EndFieldEdit(key != Qt::Key_Escape);
        setFocus(Qt::OtherFocusReason);
        return true;
      }
    } else if (type == QEvent::FocusOut) {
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
