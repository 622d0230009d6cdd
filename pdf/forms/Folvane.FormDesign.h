#pragma once
// The writing side of the form designer: fields created from TpdfNewField records, deleted,
// renamed and updated; the number-format, calculation and button scripts of designed fields;
// recalculating a form through the installed script host or the small fallback evaluator.
//
// Works on the document in memory and never saves. Errors: EpdfError with German messages,
// raised before the field is created; errors of the object model and the filler pass through.
// Threads: as the document; the calculate host is installed once at program start.

#include "pdf/forms/Folvane.NewField.h"

#include <functional>

// The AcroForm dictionary, created and completed (Fields, DA, DR with a Helvetica font).
TpdfDict* PdfEnsureAcroForm(TpdfDocument& ADocument);
// The dictionary of the first field with exactly this full name; nullptr when none.
TpdfDict* PdfFindFieldDict(TpdfDocument& ADocument, const QString& AName);

// Creates the field and its widget; the object number of the widget annotation.
int32_t PdfAddFormField(TpdfDocument& ADocument, const TpdfNewField& AField);
// Removes the field from the form, from its parent's Kids (an emptied parent goes too) and its
// widgets from their pages; the objects stay in the document unreferenced.
void PdfDeleteFormField(TpdfDocument& ADocument, const QString& AName);
void PdfRenameFormField(TpdfDocument& ADocument, const QString& AOldName, const QString& ANewName);
// Tooltip, read-only and required flags, font size, number format, calculation and button.
void PdfUpdateFormField(TpdfDocument& ADocument, const TpdfNewField& AField);

// A JavaScript string literal in double quotes: backslash, quotes, line terminators and
// control characters escaped, so the text can never end the literal.
QString PdfJsStringLiteral(const QString& AText);
// The calculation script of the record; empty for none.
QString PdfBuildCalcScript(const TpdfNewField& AField);
std::unique_ptr<TpdfDict> PdfJavaScriptAction(const QString& AScript);
// AA, the calculation-order entry and the button action of the field dictionary ADict.
void PdfApplyFieldActions(TpdfDocument& ADocument, TpdfDict* ADict, const TpdfNewField& AField);

// The form script host: runs the stored calculation scripts, returns the number of values
// changed, raises when it cannot. The script library installs it; none until then.
using TpdfCalculateHost = std::function<int32_t(TpdfDocument&)>;
void PdfSetCalculateHost(TpdfCalculateHost AHost);

// Recalculates through the host; when there is none or it raises, through PdfSimpleCalculate.
int32_t PdfCalculateFields(TpdfDocument& ADocument);
// The fallback: evaluates the calculation and format scripts designed fields carry, in CO
// order; the number of calculated fields whose value changed.
int32_t PdfSimpleCalculate(TpdfDocument& ADocument);

// A number from a field's text ("1.234,56 EUR", "1,234.56", "12,5").
bool PdfParseLooseNumber(const QString& AText, double& AValue);
// "#,##0.00" style with "." grouping and "," decimals, halves away from zero, then the currency.
QString PdfFormatCalcNumber(double AValue, int32_t ADecimals, const QString& ACurrency);
