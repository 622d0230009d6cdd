#pragma once
// Interactive form fields of an open document: filling one field by name, designing fields
// (add, change, rename, delete, detect, tab order) and exchanging the values as FDF or XFDF.
//
// Each change is one undo step. Refusals that need no change ("Formularfeld "%s" nicht
// gefunden.", "Bitte einen Feldnamen angeben.") come before the step opens; a value the form's
// scripts refuse leaves the document as it was. Engine errors pass through.
// Threads: one operation at a time per document (the field message is the UI thread's).

#include "pdf/forms/Folvane.FormData.h"
#include "pdf/forms/Folvane.Fields.h"
#include "pdf/forms/Folvane.NewField.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>

class TfvDocument;

// What the form's scripts said when they took the last value set through FvSetField; the
// caller clears it before and shows it after the call.
extern QString FvLastFieldMessage;

// Sets the field of exactly this full name: a check box is checked for "true" (any case) or
// "1" and unchecked otherwise, or flipped with AToggle; a radio group selects the button of
// that export value; a choice field takes the choice; any other field goes through the
// form's scripts, whose refusal raises their message.
void FvSetField(TfvDocument& ADoc, const QString& AName, const QString& AValue, bool AToggle);
void FvAddFormField(TfvDocument& ADoc, const TpdfNewField& AField);
void FvDeleteFormField(TfvDocument& ADoc, const QString& AName);
// Renames AOldName to AField.Name when that is given and differs (only the last part of a
// dotted name changes), then applies tooltip, read-only and required flags and font size.
void FvUpdateFormField(TfvDocument& ADoc, const QString& AOldName, const TpdfNewField& AField);
// Full names in form order, each once.
QStringList FvFormFieldNames(TfvDocument& ADoc);
// The fields the detector proposes on every page, created; how many.
int32_t FvDetectFormFields(TfvDocument& ADoc);
void FvSetFormTabOrder(TfvDocument& ADoc, TpdfTabOrder AOrder);
// The values as FDF or XFDF (UTF-8); a non-empty AFileName is XFDF's reference to the PDF.
QByteArray FvExportFormData(TfvDocument& ADoc, TpdfFormDataFormat AFormat, const QString& AFileName);
// FDF when the data begins with "%FDF", otherwise XFDF; calculated fields are recalculated.
int32_t FvImportFormData(TfvDocument& ADoc, const QByteArray& AData);
