/*
 * Builds the state of a page's forms and controls from parsed HTML and keeps it for queries,
 * resets and script events. LoadHtml clears the old state, collects the forms before the controls,
 * adds hidden fields found just in the script source, and lastly hands the tree to the event
 * dispatcher. FForms and FControls own the objects; the lookup tables, the radio groups and each
 * form's member list hold plain pointers into them. Custom validity messages set by scripts come
 * back with the dispatch results and are stored in the controls.
 */
#include "html/binding/FvHtml.FormState.h"

#include "html/binding/FvHtml.FormStateText.h"
#include "html/dom/FvHtml.Dom.h"
#include "html/dom/FvHtml.Parser.h"
#include "platform/regex/FvRegex.h"

#include <algorithm>

namespace {

const QString kAttrName = QStringLiteral("name");

// An absent attribute and an empty one both give an empty text; where the difference matters,
// HasAttr has to be asked.
QString RawAttr(const THtmlNode* ANode, QStringView AName)
{
  const THtmlAttribute* a = ANode->FindAttribute(AName);
  return a ? a->Value : QString();
}

bool HasAttr(const THtmlNode* ANode, QStringView AName) { return ANode->FindAttribute(AName) != nullptr; }

// A decimal integer with an optional sign; -1 when absent, not an integer, out of range or negative.
int ReadLengthAttribute(const THtmlNode* ANode, QStringView AName)
{
  if (!HasAttr(ANode, AName)) return -1;
  const QString t = ANode->Attr(AName);
  qsizetype i = 0;
  bool negative = false;
  if (i < t.size() && (t[i] == u'+' || t[i] == u'-')) negative = t[i++] == u'-';
  if (i == t.size()) return -1;
  int64_t v = 0;
  for (; i < t.size(); ++i) {
    const char16_t u = t[i].unicode();
    if (u < '0' || u > '9') return -1;
    v = v * 10 + (u - '0');
    // Tested after each digit, so v is below 2^31 before the next step and a long row of digits
    // can't overflow the 64 bits.
    if (v > 2147483647) return -1;
  }
  // +12 gives 12; a minus sign gives -1 even for -0.
  return negative ? -1 : int(v);
}

bool IsForm(const THtmlNode* ANode) { return ANode->Kind == hnElement && FormSameText(ANode->TagName, u"form"); }

// Pre-order over the whole tree, iteratively; AVisit gets each node with its nearest form ancestor.
template <typename F>
void WalkWithFormAncestor(const THtmlNode* ARoot, F AVisit)
{
  struct TItem {
    const THtmlNode* Node;
    const THtmlNode* Form;
  };
  // The explicit stack makes deep nesting cost heap rather than call stack.
  std::vector<TItem> stack{{ARoot, nullptr}};
  while (!stack.empty()) {
    const TItem item = stack.back();
    stack.pop_back();
    AVisit(item.Node, item.Form);
    // A form counts as ancestor for its descendants, not for itself: AVisit gets a form node
    // together with the form around it, if there is one.
    const THtmlNode* form = item.Node->Kind == hnElement && IsForm(item.Node) ? item.Node : item.Form;
    // Pushed in reverse so that the first child is popped first. The resulting document order
    // becomes the order of FForms and FControls, which TryGetFirstControl and
    // TryGetAdjacentControl rely on.
    for (auto it = item.Node->Children.rbegin(); it != item.Node->Children.rend(); ++it)
      stack.push_back({it->get(), form});
  }
}

// Lists the options below a select in document order, however deeply they are nested. Disabled
// state and group label travel down the stack with each node.
void CollectOptions(const THtmlNode* ASelect, std::vector<THtmlViewerFormState::TOptionState>& AOptions)
{
  struct TItem {
    const THtmlNode* Node;
    bool Disabled;
    QString Group;
  };
  std::vector<TItem> stack;
  for (auto it = ASelect->Children.rbegin(); it != ASelect->Children.rend(); ++it) stack.push_back({it->get(), false, {}});
  while (!stack.empty()) {
    TItem item = std::move(stack.back());
    stack.pop_back();
    const THtmlNode* n = item.Node;
    if (n->Kind == hnElement && FormSameText(n->TagName, u"option")) {
      THtmlViewerFormState::TOptionState o;
      o.Text = FormTrim(FormControlTextContent(n));
      // An empty value attribute counts as a value. Without the attribute the trimmed text stands
      // in, so an option showing Red has the value Red.
      o.Value = HasAttr(n, u"value") ? RawAttr(n, u"value") : o.Text;
      o.GroupLabel = item.Group;
      o.Selected = o.DefaultSelected = HasAttr(n, u"selected");
      o.Disabled = item.Disabled || HasAttr(n, u"disabled");
      // Only the first option can qualify, and only as a direct child of the select; one inside an
      // optgroup doesn't.
      o.PlaceholderLabel = AOptions.empty() && o.Value.isEmpty() && n->Parent == ASelect;
      AOptions.push_back(std::move(o));
      // Nothing below an option is searched for more options.
      continue;
    }
    bool disabled = item.Disabled;
    QString group = item.Group;
    if (n->Kind == hnElement && FormSameText(n->TagName, u"optgroup")) {
      // Once set, disabled stays on for everything below, while an inner group's label replaces
      // the outer one.
      disabled = disabled || HasAttr(n, u"disabled");
      group = n->Attr(u"label");
    }
    for (auto it = n->Children.rbegin(); it != n->Children.rend(); ++it) stack.push_back({it->get(), disabled, group});
  }
}

int FirstEnabledSelected(const THtmlViewerFormState::TControlState& AControl)
{
  for (size_t i = 0; i < AControl.Options.size(); ++i)
    if (AControl.Options[i].Selected && !AControl.Options[i].Disabled) return int(i);
  return -1;
}

int FirstEnabled(const THtmlViewerFormState::TControlState& AControl)
{
  for (size_t i = 0; i < AControl.Options.size(); ++i)
    if (!AControl.Options[i].Disabled) return int(i);
  return -1;
}

// Keeps the last enabled selected option (else the first enabled one) as the only selection;
// answers its index, -1 when every option is disabled.
int NormalizeSingleSelection(THtmlViewerFormState::TControlState& AControl)
{
  int keep = -1;
  // No break, because the last one wins: with options 0 and 2 both marked selected, keep ends as
  // 2.
  for (size_t i = 0; i < AControl.Options.size(); ++i)
    if (AControl.Options[i].Selected && !AControl.Options[i].Disabled) keep = int(i);
  if (keep < 0) keep = FirstEnabled(AControl);
  // With keep at -1 no index matches, so the whole selection is cleared, disabled options
  // included.
  for (size_t i = 0; i < AControl.Options.size(); ++i) AControl.Options[i].Selected = int(i) == keep;
  return keep;
}

}  // namespace

// ---- TControlState ----

QString THtmlViewerFormState::TControlState::DisplayText() const
{
  QString text;
  switch (Kind) {
    case hfckFile:
      if (Files.size() == 1) text = Files[0].FileName;
      else if (Files.size() > 1) text = QStringLiteral("%1 files").arg(Files.size());
      else text = Caption;
      break;
    case hfckSubmit:
    case hfckReset:
    case hfckButton:
    case hfckImageSubmit: text = Caption; break;
    // One bullet for each UTF-16 unit, so the text itself doesn't reach the display.
    case hfckPassword: text = QString(EditValue.size(), QChar(0x2022)); break;
    case hfckSelect: {
      bool first = true;
      for (const TOptionState& o : Options) {
        if (!o.Selected) continue;
        if (!first) text += u", ";
        text += o.Text;
        first = false;
        if (!Multiple) break;
      }
      break;
    }
    default: text = EditValue; break;
  }
  // Password controls aren't covered, so an empty one gives an empty text.
  if ((Kind == hfckText || Kind == hfckTextarea) && text.isEmpty()) text = Placeholder;
  return text;
}

// Goes back to the defaults read from the markup. It fires no events and leaves the custom
// validity message as it is.
void THtmlViewerFormState::TControlState::Reset()
{
  // The committed text is set as well, so CommitControlChange finds nothing to report after a
  // reset.
  Value = EditValue = CommittedEditValue = DefaultValue;
  DirtyValue = false;
  BadInput = false;
  Checked = DefaultChecked;
  // A file control has no default to return to; the chosen files and the name shown for them go.
  if (Kind == hfckFile) {
    Files.clear();
    Value.clear();
    EditValue.clear();
  }
  for (TOptionState& o : Options) o.Selected = o.DefaultSelected;
  if (Kind == hfckSelect) {
    int active = -1;
    // The default flags repeat the markup, which may mark several options or none, so a single
    // select has to be normalised again as it was on loading.
    if (!Multiple) active = NormalizeSingleSelection(*this);
    if (active < 0) active = FirstEnabledSelected(*this);
    if (active < 0) active = FirstEnabled(*this);
    ActiveOptionIndex = SelectionAnchorIndex = active;
    TopOptionIndex = 0;
  }
}

// ---- loading ----

THtmlViewerFormState::THtmlViewerFormState() : FScriptEventRuntime(std::make_unique<THtmlViewerFormEventDispatcher>()) {}

THtmlViewerFormState::~THtmlViewerFormState() = default;

void THtmlViewerFormState::Clear()
{
  // The dispatcher goes first, then the tables of plain pointers, then the owners, so no table
  // points to a deleted control or form along the way.
  FScriptEventRuntime->Clear();
  FControlsByNodeId.clear();
  FFormsById.clear();
  FFormsByNodeId.clear();
  FRadioGroups.clear();
  FPatternCache.clear();
  FControls.clear();
  FForms.clear();
}

void THtmlViewerFormState::SetScriptEventsEnabled(bool AValue)
{
  FScriptEventsEnabled = AValue;
  // Switching off drops what the dispatcher has loaded. Switching on loads nothing by itself; that
  // takes the next LoadHtml.
  if (!AValue) FScriptEventRuntime->Clear();
}

void THtmlViewerFormState::SetEventDispatcher(std::unique_ptr<THtmlViewerFormEventDispatcher> ADispatcher)
{
  // Null brings back the base dispatcher, so FScriptEventRuntime is always set and is called
  // without a test. A new dispatcher has no document until the next LoadHtml.
  FScriptEventRuntime = ADispatcher ? std::move(ADispatcher) : std::make_unique<THtmlViewerFormEventDispatcher>();
}

void THtmlViewerFormState::LoadHtml(const QString& AHtml, const QString& AScriptSourceHtml)
{
  Clear();
  if (FormTrim(AHtml).isEmpty()) return;
  // Without script events a page with no control markup needs no parse, and its forms aren't
  // collected either. The search is by plain text, so a hit inside a comment merely costs a parse.
  if (!FScriptEventsEnabled && !AHtml.contains(u"<input", Qt::CaseInsensitive) &&
      !AHtml.contains(u"<button", Qt::CaseInsensitive) && !AHtml.contains(u"<select", Qt::CaseInsensitive) &&
      !AHtml.contains(u"<textarea", Qt::CaseInsensitive))
    return;
  // The document numbers the nodes the parser implied too, so the runtime sees the whole tree.
  const std::unique_ptr<THtmlDomDocument> doc = THtmlDomDocument::Parse(AHtml);
  const THtmlNode* root = doc->Root();
  // Forms come first because CollectControls looks owners up in FFormsById and FFormsByNodeId; a
  // form attribute may name a form further down the page.
  CollectForms(root);
  CollectControls(root);
  if (!AScriptSourceHtml.isEmpty() && AScriptSourceHtml != AHtml) MergeHiddenControlsFromSource(AScriptSourceHtml);
  if (FScriptEventsEnabled) {
    // Scripts are read from the source text, if there is one, but root is the tree of AHtml, whose
    // node ids the controls carry. The tree belongs to doc and is gone when this method returns,
    // so a dispatcher must not keep the pointer.
    FScriptEventRuntime->LoadDocument(AScriptSourceHtml.isEmpty() ? AHtml : AScriptSourceHtml, root);
    // Events that ran during loading didn't pass through DispatchScriptEvent, so their validity
    // messages are applied here.
    const int count = FScriptEventRuntime->StartupDispatchCount();
    for (int i = 0; i < count; ++i) {
      THtmlViewerDomEventResult r;
      if (!FScriptEventRuntime->TryGetStartupDispatch(i, r)) continue;
      for (const THtmlViewerDomCustomValidityChange& c : r.CustomValidityChanges)
        SetCustomValidity(c.TargetNodeId, c.MessageText);
    }
  }
}

void THtmlViewerFormState::CollectForms(const THtmlNode* ARoot)
{
  WalkWithFormAncestor(ARoot, [&](const THtmlNode* N, const THtmlNode*) {
    if (N->Kind != hnElement || !IsForm(N)) return;
    auto f = std::make_unique<TFormDefinition>();
    f->NodeId = N->NodeId;
    f->Id = N->Attr(u"id");
    f->Action = N->Attr(u"action");
    f->Method = FormAsciiLower(N->Attr(u"method"));
    f->Encoding = FormAsciiLower(N->Attr(u"enctype"));
    f->Target = N->Attr(u"target");
    f->NoValidate = HasAttr(N, u"novalidate");
    // The tables keep the plain address, which stays the same when the unique_ptr moves into
    // FForms below.
    FFormsByNodeId.insert(f->NodeId, f.get());
    const QString key = FormAsciiLower(f->Id);
    // The first form with an id wins. Ids are compared in ASCII lower case, and CollectControls
    // lowers the form attribute the same way.
    if (!key.isEmpty() && !FFormsById.contains(key)) FFormsById.insert(key, f.get());
    FForms.push_back(std::move(f));
  });
}

// Enters a control into all tables before FControls takes ownership. NodeId, Form, Kind and Name
// must be set by then, because the tables are filled from them and aren't updated later.
void THtmlViewerFormState::AddControl(std::unique_ptr<TControlState> AControl)
{
  TControlState* c = AControl.get();
  FControlsByNodeId.insert(c->NodeId, c);
  if (c->Form) c->Form->Controls.push_back(c);
  if (c->Kind == hfckRadio) {
    // The form's address in hex, U+0001 and the lowered name: the same name in two forms makes two
    // groups, and radios without a form share the address 0. A lookup has to build the same key.
    const QString key = QString::number(quintptr(c->Form), 16) + u'\1' + FormAsciiLower(c->Name);
    FRadioGroups[key].push_back(c);
  }
  FControls.push_back(std::move(AControl));
}

void THtmlViewerFormState::CollectControls(const THtmlNode* ARoot)
{
  WalkWithFormAncestor(ARoot, [&](const THtmlNode* N, const THtmlNode* AAncestorForm) {
    if (N->Kind != hnElement) return;
    const THtmlViewerFormControlKind kind = FormControlKindOf(N);
    if (kind == hfckNone) return;
    auto c = std::make_unique<TControlState>();
    c->NodeId = N->NodeId;
    // The form named by the form attribute (no fallback when none has that id), else the
    // nearest ancestor form.
    const QString ref = FormAsciiLower(N->Attr(u"form"));
    if (!ref.isEmpty()) c->Form = FFormsById.value(ref, nullptr);
    else if (AAncestorForm) c->Form = FFormsByNodeId.value(AAncestorForm->NodeId, nullptr);
    c->Kind = kind;
    c->InputType = FormInputTypeOf(N);
    c->Name = RawAttr(N, kAttrName);
    c->Caption = FormControlDisplayText(N);
    c->Placeholder = RawAttr(N, u"placeholder");
    c->Accept = RawAttr(N, u"accept");
    c->DirName = RawAttr(N, u"dirname");
    c->Disabled = IsFormControlDisabled(N);
    c->ReadOnly = HasAttr(N, u"readonly") && IsReadOnlyApplicableInputType(c->InputType);
    c->Multiple = HasAttr(N, u"multiple");
    // Set for selects alone; other kinds keep the member's initial value.
    if (kind == hfckSelect) c->VisibleOptionCount = SelectVisibleRowCount(N);
    c->Required = HasAttr(N, u"required");
    c->PatternSpecified = HasAttr(N, u"pattern");
    c->Pattern = RawAttr(N, u"pattern");
    c->MinValue = N->Attr(u"min");
    c->MaxValue = N->Attr(u"max");
    c->Step = N->Attr(u"step");
    // A missing or malformed length becomes -1, which SetControlValue takes as no limit.
    c->MinLength = ReadLengthAttribute(N, u"minlength");
    c->MaxLength = ReadLengthAttribute(N, u"maxlength");
    // The Specified flags keep an attribute that is present but empty apart from an absent one;
    // the text alone can't show that.
    c->FormActionSpecified = HasAttr(N, u"formaction");
    c->FormAction = N->Attr(u"formaction");
    c->FormMethodSpecified = HasAttr(N, u"formmethod");
    c->FormMethod = FormAsciiLower(N->Attr(u"formmethod"));
    c->FormEncodingSpecified = HasAttr(N, u"formenctype");
    c->FormEncoding = FormAsciiLower(N->Attr(u"formenctype"));
    c->FormTargetSpecified = HasAttr(N, u"formtarget");
    c->FormTarget = N->Attr(u"formtarget");
    c->FormNoValidate = HasAttr(N, u"formnovalidate");
    c->DefaultChecked = c->Checked = HasAttr(N, u"checked");
    if (kind == hfckCheckbox) c->Switch = HasAttr(N, u"switch") || FormSameText(N->Attr(u"role"), u"switch");
    // Where the default comes from depends on the kind. A file control ignores its value
    // attribute, a textarea uses its content, a select keeps the defaults in its options, and a
    // checkbox or radio without a value attribute gets the text on.
    switch (kind) {
      case hfckFile: break;
      case hfckTextarea: c->DefaultValue = FormControlTextContent(N); break;
      case hfckSelect: {
        CollectOptions(N, c->Options);
        int active = -1;
        // Afterwards a single select has exactly one selected option unless all are disabled, and
        // the search below finds it. A multiple select may have none, and then the first enabled
        // option becomes active without being selected.
        if (!c->Multiple) NormalizeSingleSelection(*c);
        active = FirstEnabledSelected(*c);
        if (active < 0) active = FirstEnabled(*c);
        c->ActiveOptionIndex = c->SelectionAnchorIndex = active;
        c->TopOptionIndex = 0;
        break;
      }
      case hfckCheckbox:
      case hfckRadio: c->DefaultValue = HasAttr(N, u"value") ? RawAttr(N, u"value") : QStringLiteral("on"); break;
      default: c->DefaultValue = RawAttr(N, u"value"); break;
    }
    // Needs InputType, MinValue, MaxValue and Multiple, so it has to come after they are read, and
    // before the default is copied.
    if (kind == hfckText || kind == hfckPassword)
      c->DefaultValue = SanitizeInputValue(c->InputType, c->DefaultValue, c->MinValue, c->MaxValue, c->Multiple);
    // All start equal, so CommitControlChange has nothing to report before the first edit.
    c->Value = c->EditValue = c->CommittedEditValue = c->DefaultValue;
    AddControl(std::move(c));
  });
}

// Adds hidden fields that the script source has and the loaded HTML lacks. Node ids can't link the
// two texts, as they are parsed apart, so forms are paired by action and method and, among equals,
// by position.
void THtmlViewerFormState::MergeHiddenControlsFromSource(const QString& ASourceHtml)
{
  if (FForms.empty()) return;
  struct TSourceHidden {
    QString Name;
    QString Value;
  };
  struct TSourceForm {
    QString Key;
    std::vector<TSourceHidden> Hidden;
  };
  const std::unique_ptr<THtmlNode> root = ParseHtmlNodes(ASourceHtml, true);
  std::vector<TSourceForm> forms;
  QHash<const THtmlNode*, int> formIndexByNode;
  QHash<QString, int> formIndexById;
  WalkWithFormAncestor(root.get(), [&](const THtmlNode* N, const THtmlNode*) {
    if (N->Kind != hnElement || !IsForm(N)) return;
    TSourceForm f;
    // U+0001 keeps action and method apart in the key. The loop over FForms builds its key the
    // same way, and the two must stay equal.
    f.Key = FormAsciiLower(N->Attr(u"action")) + QChar(1) + FormAsciiLower(N->Attr(u"method"));
    formIndexByNode.insert(N, int(forms.size()));
    const QString id = FormAsciiLower(N->Attr(u"id"));
    if (!id.isEmpty() && !formIndexById.contains(id)) formIndexById.insert(id, int(forms.size()));
    forms.push_back(std::move(f));
  });
  // A second walk, because a form attribute can name a form that comes later in the source.
  WalkWithFormAncestor(root.get(), [&](const THtmlNode* N, const THtmlNode* AAncestorForm) {
    if (N->Kind != hnElement || FormControlKindOf(N) != hfckHidden) return;
    const QString ref = FormAsciiLower(N->Attr(u"form"));
    int index = -1;
    if (!ref.isEmpty()) index = formIndexById.value(ref, -1);
    else if (AAncestorForm) index = formIndexByNode.value(AAncestorForm, -1);
    const QString name = RawAttr(N, kAttrName);
    // Fields without a name and fields whose form can't be found are dropped.
    if (index < 0 || name.isEmpty()) return;
    forms[size_t(index)].Hidden.push_back({name, RawAttr(N, u"value")});
  });
  QHash<QString, int> seen;
  // Added controls have no node in the tree, so they take ids counting up from here; the loop
  // further down steps over ids already in use.
  uint64_t nextId = 0x7F00000000000000ull;
  for (const std::unique_ptr<TFormDefinition>& form : FForms) {
    const QString key = FormAsciiLower(form->Action) + QChar(1) + FormAsciiLower(form->Method);
    // The number of earlier forms with this key. Of two forms with equal action and method the
    // first gets k = 0 and the second k = 1, and each pairs with the source form at that position.
    const int k = seen.value(key, 0);
    seen.insert(key, k + 1);
    const TSourceForm* partner = nullptr;
    int count = 0;
    // count goes up for matching keys alone, since the test stops at an unequal key; it is the
    // number of matches passed so far.
    for (const TSourceForm& s : forms)
      if (s.Key == key && count++ == k) {
        partner = &s;
        break;
      }
    if (!partner) continue;
    for (const TSourceHidden& h : partner->Hidden) {
      bool present = false;
      // A hidden field the form already has keeps its value, even if the source gives another.
      // AddControl extends form->Controls, so a name repeated in the source is added once.
      for (const TControlState* c : form->Controls)
        if (c->Kind == hfckHidden && c->Name == h.Name) {
          present = true;
          break;
        }
      if (present) continue;
      while (FControlsByNodeId.contains(nextId)) ++nextId;
      auto c = std::make_unique<TControlState>();
      c->NodeId = nextId++;
      c->Form = form.get();
      c->Kind = hfckHidden;
      c->InputType = QStringLiteral("hidden");
      c->Name = h.Name;
      c->DefaultValue = c->Value = c->EditValue = c->CommittedEditValue = h.Value;
      AddControl(std::move(c));
    }
  }
}

// ---- events ----

bool THtmlViewerFormState::DispatchScriptEvent(const QString& AEventType, uint64_t ATargetNodeId, bool ABubbles,
                                               bool ACancelable, THtmlViewerDomEventResult& AResult)
{
  // Emptied before the first test, so the caller sees no old result when events are off.
  AResult = THtmlViewerDomEventResult();
  if (!FScriptEventsEnabled) return false;
  const bool dispatched = FScriptEventRuntime->DispatchEvent(AEventType, ATargetNodeId, ABubbles, ACancelable, AResult);
  // Applied before returning, so the caller's next validity query already sees the messages.
  if (dispatched)
    for (const THtmlViewerDomCustomValidityChange& c : AResult.CustomValidityChanges)
      SetCustomValidity(c.TargetNodeId, c.MessageText);
  return dispatched;
}

int THtmlViewerFormState::ScriptStartupDispatchCount() const
{
  return FScriptEventsEnabled ? FScriptEventRuntime->StartupDispatchCount() : 0;
}

bool THtmlViewerFormState::TryGetScriptStartupDispatch(int AIndex, THtmlViewerDomEventResult& AResult) const
{
  AResult = THtmlViewerDomEventResult();
  return FScriptEventsEnabled && FScriptEventRuntime->TryGetStartupDispatch(AIndex, AResult);
}

void THtmlViewerFormState::FireInput(const TControlState& AControl)
{
  THtmlViewerDomEventResult r;
  // The event bubbles but can't be cancelled, so the result is dropped.
  DispatchScriptEvent(QStringLiteral("input"), AControl.NodeId, true, false, r);
}

void THtmlViewerFormState::FireChange(const TControlState& AControl)
{
  THtmlViewerDomEventResult r;
  DispatchScriptEvent(QStringLiteral("change"), AControl.NodeId, true, false, r);
}

void THtmlViewerFormState::FireChangeEvents(const TControlState& AControl)
{
  // Read once before the first dispatch, so the change event doesn't touch AControl again after
  // the input handlers have run.
  const uint64_t id = AControl.NodeId;
  THtmlViewerDomEventResult r;
  DispatchScriptEvent(QStringLiteral("input"), id, true, false, r);
  DispatchScriptEvent(QStringLiteral("change"), id, true, false, r);
}

// A text for the state that decides whether events fire; callers take it before and after an
// action and compare. A select with options 0 and 2 chosen gives 0;2; and the semicolons keep 1;2;
// apart from 12;.
QString THtmlViewerFormState::StateKey(const TControlState& AControl) const
{
  if (AControl.Kind == hfckCheckbox || AControl.Kind == hfckRadio)
    return AControl.Checked ? QStringLiteral("True") : QStringLiteral("False");
  if (AControl.Kind == hfckSelect) {
    QString key;
    for (size_t i = 0; i < AControl.Options.size(); ++i)
      if (AControl.Options[i].Selected) key += QString::number(i) + u';';
    return key;
  }
  return AControl.Value;
}

// ---- queries ----

const THtmlViewerFormState::TControlState* THtmlViewerFormState::FindControl(uint64_t ANodeId) const
{
  // Id 0 stands for no node, so it is refused without a lookup.
  return ANodeId == 0 ? nullptr : FControlsByNodeId.value(ANodeId, nullptr);
}

THtmlViewerFormState::TControlState* THtmlViewerFormState::FindControl(uint64_t ANodeId)
{
  return ANodeId == 0 ? nullptr : FControlsByNodeId.value(ANodeId, nullptr);
}

// Fills a copy of the control's state, including values worked out for this call. On false the
// snapshot is left empty rather than with old contents.
bool THtmlViewerFormState::TryGetControl(uint64_t ANodeId, THtmlViewerFormControlSnapshot& ASnapshot) const
{
  ASnapshot = THtmlViewerFormControlSnapshot();
  const TControlState* c = FindControl(ANodeId);
  if (!c) return false;
  ASnapshot.NodeId = c->NodeId;
  ASnapshot.FormNodeId = c->Form ? c->Form->NodeId : 0;
  ASnapshot.Kind = c->Kind;
  ASnapshot.InputType = c->InputType;
  ASnapshot.Name = c->Name;
  ASnapshot.Value = c->Value;
  // Choosing an option doesn't touch Value, so it is taken from the first selected option here. It
  // is empty when none is selected, and a multiple select shows one value out of several.
  if (c->Kind == hfckSelect) {
    ASnapshot.Value.clear();
    for (const TOptionState& o : c->Options)
      if (o.Selected) {
        ASnapshot.Value = o.Value;
        break;
      }
  }
  ASnapshot.EditValue = c->EditValue;
  ASnapshot.DisplayText = c->DisplayText();
  ASnapshot.Placeholder = c->Placeholder;
  ASnapshot.Checked = c->Checked;
  ASnapshot.Switch = c->Switch;
  ASnapshot.Disabled = c->Disabled;
  ASnapshot.ReadOnly = c->ReadOnly;
  ASnapshot.Multiple = c->Multiple;
  ASnapshot.Required = c->Required;
  ASnapshot.WillValidate = ControlWillValidate(*c);
  // Computed once and first, because Valid and the message below are both taken from it.
  ASnapshot.Validity = ControlValidity(*c);
  ASnapshot.Valid = ASnapshot.Validity.Empty();
  ASnapshot.ValidationMessage = ValidationMessageFor(*c, ASnapshot.Validity);
  ASnapshot.Pattern = c->Pattern;
  ASnapshot.MinValue = c->MinValue;
  ASnapshot.MaxValue = c->MaxValue;
  ASnapshot.Step = c->Step;
  ASnapshot.MinLength = c->MinLength;
  ASnapshot.MaxLength = c->MaxLength;
  ASnapshot.Accept = c->Accept;
  ASnapshot.FileCount = int(c->Files.size());
  // The same test as IsListBox uses for activation; the two have to agree.
  ASnapshot.ListBox = c->Kind == hfckSelect && (c->Multiple || c->VisibleOptionCount > 1);
  ASnapshot.VisibleOptionCount = c->VisibleOptionCount;
  ASnapshot.TopOptionIndex = c->TopOptionIndex;
  ASnapshot.ActiveOptionIndex = c->ActiveOptionIndex;
  ASnapshot.Options.reserve(c->Options.size());
  for (size_t i = 0; i < c->Options.size(); ++i) {
    const TOptionState& o = c->Options[i];
    // The position goes along as the option's index, the number that SelectOption and
    // MoveSelectActiveOption expect.
    ASnapshot.Options.push_back({int(i), o.Value, o.Text, o.GroupLabel, o.Selected, o.Disabled});
  }
  return true;
}

bool THtmlViewerFormState::TryGetFirstControl(const THtmlViewerFormControlKinds& AKinds,
                                              THtmlViewerFormControlSnapshot& ASnapshot) const
{
  ASnapshot = THtmlViewerFormControlSnapshot();
  for (const std::unique_ptr<TControlState>& c : FControls) {
    if (c->Kind == hfckHidden || c->Disabled) continue;
    // An empty set of kinds accepts any kind; hidden and disabled controls are out before this.
    if (!AKinds.isEmpty() && !AKinds.contains(c->Kind)) continue;
    return TryGetControl(c->NodeId, ASnapshot);
  }
  return false;
}

bool THtmlViewerFormState::TryGetAdjacentControl(uint64_t ANodeId, bool ABackwards,
                                                 THtmlViewerFormControlSnapshot& ASnapshot) const
{
  ASnapshot = THtmlViewerFormControlSnapshot();
  const int64_t count = int64_t(FControls.size());
  if (count == 0) return false;
  int64_t pos = -1;
  if (const TControlState* current = FindControl(ANodeId))
    for (int64_t i = 0; i < count; ++i)
      if (FControls[size_t(i)].get() == current) {
        pos = i;
        break;
      }
  // At most count steps. For a known control the last step lands on that control again, so it is
  // the answer when no other one can be used.
  for (int64_t step = 0; step < count; ++step) {
    // Adding count makes the step back wrap: among 3 controls, backwards from 0 gives (3 + 0 - 1)
    // % 3 = 2.
    pos = (count + pos + (ABackwards ? -1 : 1)) % count;
    const TControlState* c = FControls[size_t(pos)].get();
    if (c->Kind != hfckHidden && !c->Disabled) return TryGetControl(c->NodeId, ASnapshot);
  }
  return false;
}

bool THtmlViewerFormState::SetCustomValidity(uint64_t ANodeId, const QString& AMessage)
{
  TControlState* c = FindControl(ANodeId);
  // Scripts may name a node that is no control; the loops that apply their messages ignore this
  // false.
  if (!c) return false;
  c->CustomValidityMessage = AMessage;
  return true;
}

bool THtmlViewerFormState::ResetFormForControl(uint64_t ANodeId)
{
  TControlState* c = FindControl(ANodeId);
  if (!c || !c->Form || c->Disabled) return false;
  // Covers the control itself, disabled members and those tied to the form by their form
  // attribute. No events fire for the members.
  for (TControlState* member : c->Form->Controls) member->Reset();
  return true;
}
