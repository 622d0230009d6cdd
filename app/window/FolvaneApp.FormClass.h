#pragma once
// The class names by which the self-test finds the program's forms: each form names itself
// once (its object name), so a window can be recognised without knowing its C++ type.
//
// UI thread only. Nothing here raises.

class QWidget;
class QString;

// Gives the form its class name ("TfvAskForm", "TfvHelpForm", ...).
void FvSetFormClass(QWidget* AForm, const char* AClassName);
// The class name a form gave itself, else the Qt class name of the widget.
QString FvFormClassName(const QWidget* AForm);
// Ends a form's modal loop with a modal result: 1 (OK) accepts a dialog, 2 (cancel) rejects it,
// any other value is the dialog's result; a window that is no dialog is closed.
void FvEndModal(QWidget* AForm, int AResult);
