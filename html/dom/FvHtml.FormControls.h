#pragma once
// Form controls classified from the element alone: kind, normalised input type, the text a
// control shows before any input, a select's rows, list-box mode and longest option text, and
// the disabled state through fieldset, legend and optgroup. The style cascade, the layout and
// the form state all call these, so controls are sized and drawn alike. Pure; any thread.

#include <QString>
#include <QStringList>
#include <QStringView>

class THtmlNode;

enum THtmlViewerFormControlKind {
  hfckNone, hfckText, hfckPassword, hfckHidden, hfckCheckbox, hfckRadio, hfckSubmit,
  hfckReset, hfckButton, hfckImageSubmit, hfckFile, hfckTextarea, hfckSelect
};

bool FormElementHasAttribute(const THtmlNode* ANode, QStringView AName);
// The text of the node's subtree in document order (comments and doctypes give nothing).
QString FormControlTextContent(const THtmlNode* ANode);
QString FormInputTypeOf(const THtmlNode* ANode);
THtmlViewerFormControlKind FormControlKindOf(const THtmlNode* ANode);
QString FormControlDisplayText(const THtmlNode* ANode);
int SelectVisibleRowCount(const THtmlNode* ANode);
bool IsListBoxSelect(const THtmlNode* ANode);
QString SelectLongestOptionText(const THtmlNode* ANode);
// The trimmed option texts and group labels of a select in the order SelectLongestOptionText
// searches them, at most AMax (the rest are not visited); empty for other nodes.
QStringList SelectOptionTexts(const THtmlNode* ANode, qsizetype AMax);
bool IsFormControlDisabled(const THtmlNode* ANode);
