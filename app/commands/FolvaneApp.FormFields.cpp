/*
 * Changes and reads the form fields of an open document by full name. Designing, filling and
 * importing run as a lambda inside FvInChange, so the edits of one call belong to one change;
 * text-like values go through the document's own SetTextFieldValue instead. Refusals that can be
 * settled beforehand are raised outside the lambda. Listing names and exporting values open no
 * change.
 */
#include "app/commands/FolvaneApp.FormFields.h"

#include "app/document/FolvaneApp.Document.h"
#include "app/shell/FolvaneApp.I18n.h"
#include "pdf/core/Folvane.Document.h"
#include "pdf/forms/Folvane.FieldDetect.h"
#include "pdf/forms/Folvane.FormDesign.h"
#include "pdf/forms/Folvane.FormFiller.h"

#include <QSet>

QString FvLastFieldMessage;

void FvSetField(TfvDocument& ADoc, const QString& AName, const QString& AValue, bool AToggle)
{
  TpdfDocument& pdf = FvPdfOf(ADoc);
  const std::vector<TpdfField> fields = PdfReadFields(pdf);
  const TpdfField* field = nullptr;
  for (const TpdfField& f : fields)
    if (f.FullName == AName) {
      field = &f;
      break;
    }
  if (!field) throw Exception(FvTrFmt("Formularfeld \"%s\" nicht gefunden.", {AName}));
  const TpdfFieldType type = field->FieldType;
  if (type != ftCheckBox && type != ftRadio && type != ftCombo && type != ftList) {
    // The scripts check, format and recalculate; a refused value leaves no undo step.
    QString message;
    if (!ADoc.SetTextFieldValue(AName, AValue, message)) throw Exception(message);
    if (!message.isEmpty()) FvLastFieldMessage = message;
    return;
  }
  // The old state is taken before the change opens, because the toggle sets the opposite of what
  // the document held at the start.
  const bool checked = field->Checked();
  FvInChange(ADoc, [&] {
    TpdfFormFiller filler(&pdf);
    if (type == ftCheckBox)
      filler.SetChecked(AName, AToggle ? !checked : AValue.compare(u"true", Qt::CaseInsensitive) == 0 || AValue == u"1");
    else if (type == ftRadio)
      filler.SetRadio(AName, AValue);
    else
      filler.SetChoice(AName, AValue);
    // Recalculation comes after Finish and inside the same change, so calculated fields work from
    // the new value and go back with it on undo.
    filler.Finish();
    PdfCalculateFields(pdf);
  });
}

void FvAddFormField(TfvDocument& ADoc, const TpdfNewField& AField)
{
  if (AField.Name.trimmed().isEmpty()) throw Exception(FvTr("Bitte einen Feldnamen angeben."));
  TpdfDocument& pdf = FvPdfOf(ADoc);
  // The result is unused: the call is there so that a page index GetPage refuses is reported
  // before the change opens.
  pdf.GetPage(AField.PageIndex);
  FvInChange(ADoc, [&] { PdfAddFormField(pdf, AField); });
}

void FvDeleteFormField(TfvDocument& ADoc, const QString& AName)
{
  FvInChange(ADoc, [&] { PdfDeleteFormField(FvPdfOf(ADoc), AName); });
}

void FvUpdateFormField(TfvDocument& ADoc, const QString& AOldName, const TpdfNewField& AField)
{
  FvInChange(ADoc, [&] {
    TpdfDocument& pdf = FvPdfOf(ADoc);
    TpdfNewField field = AField;
    if (!AField.Name.isEmpty() && AField.Name != AOldName) {
      PdfRenameFormField(pdf, AOldName, AField.Name);
      // Renaming changes the last part only: a field below a parent keeps the parent's prefix.
      const qsizetype dot = AOldName.lastIndexOf(u'.');
      // With "kunde.ort" renamed to "stadt" the last dot is at 5, left(6) keeps "kunde.", and the
      // update below addresses "kunde.stadt".
      field.Name = dot >= 0 ? AOldName.left(dot + 1) + AField.Name : AField.Name;
    } else {
      field.Name = AOldName;
    }
    PdfUpdateFormField(pdf, field);
  });
}

QStringList FvFormFieldNames(TfvDocument& ADoc)
{
  QStringList names;
  QSet<QString> seen;
  for (const TpdfField& f : PdfReadFields(FvPdfOf(ADoc))) {
    if (seen.contains(f.FullName)) continue;
    seen.insert(f.FullName);
    names.append(f.FullName);
  }
  return names;
}

int32_t FvDetectFormFields(TfvDocument& ADoc)
{
  int32_t count = 0;
  FvInChange(ADoc, [&] {
    TpdfDocument& pdf = FvPdfOf(ADoc);
    const int32_t pages = pdf.PageCount();
    for (int32_t p = 0; p < pages; ++p) {
      // The proposals for a page are complete before the first of them is added, while fields
      // created on earlier pages are already in the document.
      for (const TpdfNewField& f : PdfDetectFormFields(pdf, p)) {
        PdfAddFormField(pdf, f);
        ++count;
      }
    }
  });
  return count;
}

void FvSetFormTabOrder(TfvDocument& ADoc, TpdfTabOrder AOrder)
{
  FvInChange(ADoc, [&] { PdfSetTabOrder(FvPdfOf(ADoc), AOrder); });
}

QByteArray FvExportFormData(TfvDocument& ADoc, TpdfFormDataFormat AFormat, const QString& AFileName)
{
  return PdfExportFormData(FvPdfOf(ADoc), AFormat, AFileName);
}

int32_t FvImportFormData(TfvDocument& ADoc, const QByteArray& AData)
{
  // The import recalculates the calculated fields itself.
  return FvInChange(ADoc, [&] { return PdfImportFormData(FvPdfOf(ADoc), AData); });
}
