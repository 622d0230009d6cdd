/*
 * Answers questions about a form element by reading its DOM node: tag name, attributes, children
 * and, for the disabled state, its parents. FormInputTypeOf normalises the type attribute,
 * FormControlKindOf turns that into an enum value, and FormControlDisplayText switches on the kind
 * to pick the text shown. The select functions walk the nodes below the select with explicit
 * stacks and trim the option text they gather. Nothing is cached or written, so the functions can
 * be called in any order, and the public ones accept a null node.
 */
#include "html/dom/FvHtml.FormControls.h"

#include "html/dom/FvHtml.Dom.h"
#include "html/dom/FvHtml.Text.h"

#include <algorithm>
#include <vector>

namespace {

bool IsTag(const THtmlNode* ANode, QStringView ATag) { return ANode && ANode->Kind == hnElement && FastSameText(ANode->TagName, ATag); }

// Strips units up to U+0020 and control characters from both ends. A no-break space is neither, so
// it stays.
QString TrimmedText(const QString& AText)
{
  qsizetype b = 0, e = AText.size();
  while (b < e && (AText[b].unicode() <= 32 || AText[b].category() == QChar::Other_Control)) ++b;
  while (e > b && (AText[e - 1].unicode() <= 32 || AText[e - 1].category() == QChar::Other_Control)) --e;
  return AText.mid(b, e - b);
}

// Folds A to Z alone, so "SUBMIT" gives "submit". White space is not trimmed: " radio" matches no
// known type.
QString LowerType(const THtmlNode* ANode)
{
  QString t = ANode->Attr(u"type");
  for (QChar& c : t)
    if (c.unicode() >= 'A' && c.unicode() <= 'Z') c = QChar(c.unicode() + 32);
  return t;
}

// Calls AVisit for each node of the subtree below ANode in document order; AVisit answers whether
// to descend into the node. Iterative, so no tree depth can exhaust the stack.
template <typename F>
void WalkBelow(const THtmlNode* ANode, F AVisit)
{
  std::vector<const THtmlNode*> stack;
  // Pushed last to first, so the first child is popped first and the visit keeps document order.
  for (auto it = ANode->Children.rbegin(); it != ANode->Children.rend(); ++it) stack.push_back(it->get());
  while (!stack.empty()) {
    const THtmlNode* n = stack.back();
    stack.pop_back();
    if (!AVisit(n)) continue;
    for (auto it = n->Children.rbegin(); it != n->Children.rend(); ++it) stack.push_back(it->get());
  }
}

const char16_t* const kInputTypes[] = {u"hidden", u"text",   u"search", u"tel",   u"url",   u"email", u"password", u"date",
                                       u"month",  u"week",   u"time",   u"datetime-local", u"number", u"range", u"color",
                                       u"checkbox", u"radio", u"file",  u"submit", u"image", u"reset", u"button"};

}  // namespace

bool FormElementHasAttribute(const THtmlNode* ANode, QStringView AName)
{
  return ANode && ANode->FindAttribute(AName.trimmed()) != nullptr;
}

// Runs are joined with nothing between them and their white space as written; callers trim where
// they need to.
QString FormControlTextContent(const THtmlNode* ANode)
{
  if (!ANode) return {};
  if (ANode->Kind == hnText || ANode->Kind == hnRawText) return ANode->Text;
  QString text;
  WalkBelow(ANode, [&](const THtmlNode* N) {
    if (N->Kind == hnText || N->Kind == hnRawText) text += N->Text;
    return N->Kind != hnComment && N->Kind != hnDoctype;
  });
  return text;
}

// The result comes from a closed set of lower-case names, or is empty for a node that is no
// control. An unknown or missing type gives "text" for an input and "submit" for a button.
QString FormInputTypeOf(const THtmlNode* ANode)
{
  if (!ANode || ANode->Kind != hnElement) return {};
  if (IsTag(ANode, u"textarea")) return QStringLiteral("textarea");
  if (IsTag(ANode, u"select")) return QStringLiteral("select");
  if (IsTag(ANode, u"button")) {
    const QString t = LowerType(ANode);
    return t == u"reset" || t == u"button" ? t : QStringLiteral("submit");
  }
  if (IsTag(ANode, u"input")) {
    const QString t = LowerType(ANode);
    for (const char16_t* known : kInputTypes)
      if (t == QStringView(known)) return t;
    return QStringLiteral("text");
  }
  return {};
}

THtmlViewerFormControlKind FormControlKindOf(const THtmlNode* ANode)
{
  if (!ANode || ANode->Kind != hnElement) return hfckNone;
  if (IsTag(ANode, u"textarea")) return hfckTextarea;
  if (IsTag(ANode, u"select")) return hfckSelect;
  if (IsTag(ANode, u"button")) {
    const QString t = LowerType(ANode);
    return t == u"reset" ? hfckReset : (t == u"button" ? hfckButton : hfckSubmit);
  }
  if (!IsTag(ANode, u"input")) return hfckNone;
  const QString t = FormInputTypeOf(ANode);
  if (t == u"hidden") return hfckHidden;
  if (t == u"checkbox") return hfckCheckbox;
  if (t == u"radio") return hfckRadio;
  if (t == u"submit") return hfckSubmit;
  if (t == u"reset") return hfckReset;
  if (t == u"button") return hfckButton;
  if (t == u"image") return hfckImageSubmit;
  if (t == u"file") return hfckFile;
  if (t == u"password") return hfckPassword;
  // Types without a kind of their own, such as email, date, range or color, end here and are shown
  // by their value.
  return hfckText;
}

namespace {

// Looks for the first enabled option that is marked selected and has text; failing that, the first
// enabled option with text is used.
QString SelectedOptionText(const THtmlNode* ASelect)
{
  QString first, result;
  struct TItem {
    const THtmlNode* Node;
    bool Disabled;
  };
  std::vector<TItem> stack;
  for (auto it = ASelect->Children.rbegin(); it != ASelect->Children.rend(); ++it) stack.push_back({it->get(), false});
  while (!stack.empty() && result.isEmpty()) {
    const TItem item = stack.back();
    stack.pop_back();
    const THtmlNode* n = item.Node;
    bool disabled = item.Disabled;
    // The flag is pushed along with the children, so a disabled optgroup disables the options
    // below it.
    if ((IsTag(n, u"optgroup") || IsTag(n, u"option")) && FormElementHasAttribute(n, u"disabled")) disabled = true;
    if (IsTag(n, u"option")) {
      const QString text = TrimmedText(FormControlTextContent(n));
      if (first.isEmpty() && !disabled) first = text;
      if (FormElementHasAttribute(n, u"selected") && !disabled) result = text;
      continue;
    }
    for (auto it = n->Children.rbegin(); it != n->Children.rend(); ++it) stack.push_back({it->get(), disabled});
  }
  return result.isEmpty() ? first : result;
}

// A button element shows its trimmed content, an input its value attribute as written.
QString ButtonText(const THtmlNode* ANode, const QString& ADefault)
{
  const QString text = IsTag(ANode, u"button") ? TrimmedText(FormControlTextContent(ANode)) : ANode->Attr(u"value");
  return text.isEmpty() ? ADefault : text;
}

}  // namespace

QString FormControlDisplayText(const THtmlNode* ANode)
{
  switch (FormControlKindOf(ANode)) {
  case hfckText: {
    const QString v = ANode->Attr(u"value");
    return v.isEmpty() ? ANode->Attr(u"placeholder") : v;
  }
  case hfckPassword: {
    const QString v = ANode->Attr(u"value");
    // One bullet for each UTF-16 unit: "abc" gives three. The placeholder is shown in clear.
    return v.isEmpty() ? ANode->Attr(u"placeholder") : QString(v.size(), QChar(0x2022));
  }
  case hfckSubmit: return ButtonText(ANode, QStringLiteral("Submit"));
  case hfckReset: return ButtonText(ANode, QStringLiteral("Reset"));
  case hfckButton: return ButtonText(ANode, QString());
  case hfckImageSubmit: {
    const QString alt = TrimmedText(ANode->Attr(u"alt"));
    return alt.isEmpty() ? QStringLiteral("Submit") : alt;
  }
  case hfckFile: return QStringLiteral("Choose file");
  case hfckTextarea: {
    const QString text = FormControlTextContent(ANode);
    return text.isEmpty() ? ANode->Attr(u"placeholder") : text;
  }
  case hfckSelect: return SelectedOptionText(ANode);
  default: return {};
  }
}

// A missing, unreadable, zero or negative size falls back to 4 rows with "multiple" and to 1
// without. The clamp caps large sizes: 5000 gives 1000.
int SelectVisibleRowCount(const THtmlNode* ANode)
{
  if (!IsTag(ANode, u"select")) return 1;
  bool ok = false;
  int size = ANode->Attr(u"size").toInt(&ok);
  if (!ok) size = 0;
  if (size <= 0) size = FormElementHasAttribute(ANode, u"multiple") ? 4 : 1;
  return std::clamp(size, 1, 1000);
}

// A size of 3 makes a list box without "multiple", and "multiple" makes one even with a size of 1.
bool IsListBoxSelect(const THtmlNode* ANode)
{
  return IsTag(ANode, u"select") && (FormElementHasAttribute(ANode, u"multiple") || SelectVisibleRowCount(ANode) > 1);
}

// Length is counted in UTF-16 units, not in drawn width; on a tie the earlier text stays.
QString SelectLongestOptionText(const THtmlNode* ANode)
{
  if (!IsTag(ANode, u"select")) return {};
  QString longest;
  WalkBelow(ANode, [&](const THtmlNode* N) {
    if (IsTag(N, u"option")) {
      const QString text = TrimmedText(FormControlTextContent(N));
      if (text.size() > longest.size()) longest = text;
      return false;
    }
    if (IsTag(N, u"optgroup")) {
      const QString label = TrimmedText(N->Attr(u"label"));
      if (label.size() > longest.size()) longest = label;
    }
    return true;
  });
  return longest;
}

QStringList SelectOptionTexts(const THtmlNode* ANode, qsizetype AMax)
{
  QStringList texts;
  if (!IsTag(ANode, u"select") || AMax <= 0) return texts;
  WalkBelow(ANode, [&](const THtmlNode* N) {
    // Once the list is full, nodes still on the stack are popped without being looked at.
    if (texts.size() >= AMax) return false;
    if (IsTag(N, u"option")) {
      texts.append(TrimmedText(FormControlTextContent(N)));
      return false;
    }
    if (IsTag(N, u"optgroup")) texts.append(TrimmedText(N->Attr(u"label")));
    return true;
  });
  return texts;
}

// Climbs from the control to the root. A disabled fieldset counts unless the control sits in its
// first legend child; the search then goes on to outer fieldsets. On elements outside the two
// groups, such as a div, the attribute is ignored.
bool IsFormControlDisabled(const THtmlNode* ANode)
{
  for (const THtmlNode* n = ANode; n; n = n->Parent) {
    if (n->Kind != hnElement || !FormElementHasAttribute(n, u"disabled")) continue;
    if (!IsTag(n, u"fieldset")) {
      for (const char16_t* tag : {u"button", u"input", u"optgroup", u"option", u"select", u"textarea"})
        if (IsTag(n, tag)) return true;
      continue;
    }
    const THtmlNode* legend = nullptr;
    for (const auto& c : n->Children)
      if (IsTag(c.get(), u"legend")) {
        legend = c.get();
        break;
      }
    bool insideLegend = false;
    // Climbs a second time to see whether the legend is among the control's ancestors.
    for (const THtmlNode* a = ANode; a && legend; a = a->Parent)
      if (a == legend) insideLegend = true;
    if (!insideLegend) return true;
  }
  return false;
}
