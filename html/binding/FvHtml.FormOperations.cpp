// What user actions do to the form state: activation, option choice and keyboard navigation in
// selects, text editing, commit and chosen files. Events fire only when the state changed.
#include "html/binding/FvHtml.FormState.h"

#include "html/binding/FvHtml.FormStateText.h"

namespace {

// The gate for text editing. SetControlValue applies its rules for e-mail, URL, number, range and
// colour inputs behind it, so those inputs have to carry one of these kinds.
bool IsTextEditKind(THtmlViewerFormControlKind AKind)
{
  return AKind == hfckText || AKind == hfckPassword || AKind == hfckTextarea;
}

// Tells a list from a drop-down. TryGetControl fills ListBox by the same test, so the two must
// stay in step.
bool IsListBox(const THtmlViewerFormState::TControlState& AControl)
{
  return AControl.Multiple || AControl.VisibleOptionCount > 1;
}

bool InOptions(const THtmlViewerFormState::TControlState& AControl, int AIndex)
{
  // The sign is tested first: -1 stands for no active option and would become a huge index in the
  // cast.
  return AIndex >= 0 && size_t(AIndex) < AControl.Options.size();
}

// Scans from AStart, itself included, towards one end without wrapping and answers -1 when only
// disabled options lie that way. ADirection must be 1 or -1, as 0 would loop forever on a disabled
// option.
int FindEnabledOption(const THtmlViewerFormState::TControlState& AControl, int AStart, int ADirection)
{
  const int count = int(AControl.Options.size());
  if (count == 0) return -1;
  // The clamp lets callers step past the ends: a start of -1 going backwards tests option 0.
  for (int i = std::clamp(AStart, 0, count - 1); i >= 0 && i < count; i += ADirection)
    if (!AControl.Options[size_t(i)].Disabled) return i;
  return -1;
}

// The file's base name: CR and LF dropped, folders up to the last slash or backslash cut off.
QString FileBaseName(const QString& AName)
{
  QString name = AName;
  name.remove(u'\r');
  name.remove(u'\n');
  // Either separator counts on any platform, and the later one wins. A name that ends in a
  // separator gives an empty text.
  const qsizetype cut = std::max(name.lastIndexOf(u'/'), name.lastIndexOf(u'\\'));
  return cut >= 0 ? name.mid(cut + 1) : name;
}

}  // namespace

// Moves the top row just far enough to show the active option. With 4 rows, top 0 and active 6 the
// top becomes 6 - 4 + 1 = 3, so options 3 to 6 show.
void THtmlViewerFormState::ScrollActiveOptionIntoView(TControlState& AControl) const
{
  if (AControl.ActiveOptionIndex < 0) return;
  if (AControl.ActiveOptionIndex < AControl.TopOptionIndex)
    AControl.TopOptionIndex = AControl.ActiveOptionIndex;
  else if (AControl.ActiveOptionIndex >= AControl.TopOptionIndex + AControl.VisibleOptionCount)
    AControl.TopOptionIndex = AControl.ActiveOptionIndex - AControl.VisibleOptionCount + 1;
  // Keeps the last page full: 10 options in 4 rows allow a top of at most 6, and a list shorter
  // than its rows stays at 0.
  AControl.TopOptionIndex =
      std::clamp(AControl.TopOptionIndex, 0, std::max(0, int(AControl.Options.size()) - AControl.VisibleOptionCount));
}

// Answers whether the control took the activation, not whether its state changed; AActivation
// tells the caller what follows. Text, submit and file controls are left as they are here, and
// their action is up to the caller.
bool THtmlViewerFormState::ActivateControl(uint64_t ANodeId, THtmlViewerFormActivation& AActivation)
{
  AActivation = hfaNone;
  TControlState* c = FindControl(ANodeId);
  if (!c || c->Disabled) return false;
  const QString before = StateKey(*c);
  switch (c->Kind) {
    case hfckText:
    case hfckPassword:
    case hfckTextarea:
    case hfckButton: AActivation = hfaFocus; break;
    case hfckCheckbox:
      c->Checked = !c->Checked;
      AActivation = hfaChanged;
      break;
    case hfckRadio:
      if (!c->Checked) {
        // Clearing the group first and setting the control afterwards works whether or not the
        // group contains the control itself.
        for (TControlState* r : RadioGroupOf(*c)) r->Checked = false;
        c->Checked = true;
      }
      AActivation = hfaChanged;
      break;
    case hfckSubmit:
    case hfckImageSubmit: AActivation = hfaSubmit; break;
    case hfckReset:
      // The outcome is hfaReset even for a button without a form, where nothing gets reset.
      ResetFormForControl(ANodeId);
      AActivation = hfaReset;
      break;
    case hfckFile: AActivation = hfaRequestFile; break;
    case hfckSelect:
      if (IsListBox(*c)) {
        AActivation = hfaFocus;
        break;
      }
      {
        // A drop-down steps to the next enabled option and wraps. With three options and the last
        // selected, first is 2 and i = 1 gives candidate 0; with none selected, first is -1 and i
        // = 1 gives 0 as well. Without options the loop doesn't run, so there is no division by
        // zero.
        const int count = int(c->Options.size());
        int first = -1;
        for (int i = 0; i < count; ++i)
          if (c->Options[size_t(i)].Selected) {
            first = i;
            break;
          }
        // Running up to count brings the search back to the selected option. If that is the only
        // enabled one it is cleared and set again, and its key stays the same.
        for (int i = 1; i <= count; ++i) {
          const int candidate = ((first + i) % count + count) % count;
          if (c->Options[size_t(candidate)].Disabled) continue;
          if (first >= 0) c->Options[size_t(first)].Selected = false;
          c->Options[size_t(candidate)].Selected = true;
          c->ActiveOptionIndex = c->SelectionAnchorIndex = candidate;
          break;
        }
      }
      AActivation = hfaChanged;
      break;
    default: AActivation = hfaNone; break;
  }
  // hfaChanged alone isn't enough: a radio that was already on reports it too, but its key is
  // unchanged and no event fires.
  if (AActivation == hfaChanged && StateKey(*c) != before) FireChangeEvents(*c);
  return true;
}

// Extending wins over toggling, and both work for a multiple select alone; in other cases the
// option replaces the whole selection. True means the choice was accepted, even if it changed
// nothing.
bool THtmlViewerFormState::SelectOption(uint64_t ANodeId, int AOptionIndex, bool AToggle, bool AExtend, bool AAdditive)
{
  TControlState* c = FindControl(ANodeId);
  if (!c || c->Disabled || c->Kind != hfckSelect || !InOptions(*c, AOptionIndex) ||
      c->Options[size_t(AOptionIndex)].Disabled)
    return false;
  const QString before = StateKey(*c);
  if (c->Multiple && AExtend) {
    // The anchor isn't moved here, so further extensions turn around the same option: from anchor
    // 2 to 5 and then to 3, without AAdditive, options 2 and 3 remain selected.
    int anchor = InOptions(*c, c->SelectionAnchorIndex)  ? c->SelectionAnchorIndex
                 : InOptions(*c, c->ActiveOptionIndex) ? c->ActiveOptionIndex
                                                        : AOptionIndex;
    if (!AAdditive)
      for (TOptionState& o : c->Options) o.Selected = false;
    for (int i = std::min(anchor, AOptionIndex); i <= std::max(anchor, AOptionIndex); ++i)
      if (!c->Options[size_t(i)].Disabled) c->Options[size_t(i)].Selected = true;
  } else if (c->Multiple && AToggle) {
    c->Options[size_t(AOptionIndex)].Selected = !c->Options[size_t(AOptionIndex)].Selected;
    c->SelectionAnchorIndex = AOptionIndex;
  } else {
    for (size_t i = 0; i < c->Options.size(); ++i) c->Options[i].Selected = int(i) == AOptionIndex;
    c->SelectionAnchorIndex = AOptionIndex;
  }
  // Holds for all three paths, so an option that a toggle has just switched off is still the
  // active one.
  c->ActiveOptionIndex = AOptionIndex;
  ScrollActiveOptionIntoView(*c);
  if (StateKey(*c) != before) FireChangeEvents(*c);
  return true;
}

// True means the select handled the key, even if no enabled option lies in that direction and
// nothing moves. False is for a control that can't be navigated.
bool THtmlViewerFormState::NavigateSelect(uint64_t ANodeId, THtmlViewerFormSelectNavigation ANavigation, bool AExtend,
                                          bool APreserveSelection)
{
  TControlState* c = FindControl(ANodeId);
  if (!c || c->Disabled || c->Kind != hfckSelect || c->Options.empty()) return false;
  const int count = int(c->Options.size());
  const int current = InOptions(*c, c->ActiveOptionIndex) ? c->ActiveOptionIndex : 0;
  // One row less than shown, so a row stays visible as overlap: 5 rows move by 4, a single row by
  // 1.
  const int page = c->VisibleOptionCount >= 2 ? c->VisibleOptionCount - 1 : 1;
  int start = 0, direction = 1;
  switch (ANavigation) {
    case hfsnPrevious: start = current - 1, direction = -1; break;
    case hfsnNext: start = current + 1; break;
    case hfsnFirst: start = 0; break;
    case hfsnLast: start = count - 1, direction = -1; break;
    case hfsnPagePrevious: start = std::max(current - page, 0), direction = -1; break;
    case hfsnPageNext: start = std::min(current + page, count - 1); break;
  }
  const int target = FindEnabledOption(*c, start, direction);
  if (target < 0) return true;
  // Moves the active row alone. Selection and anchor stay, so no event fires and
  // ToggleActiveSelectOption can then act on the new row.
  if (APreserveSelection) {
    c->ActiveOptionIndex = target;
    ScrollActiveOptionIntoView(*c);
    return true;
  }
  SelectOption(ANodeId, target, false, AExtend, false);
  return true;
}

bool THtmlViewerFormState::ToggleActiveSelectOption(uint64_t ANodeId)
{
  TControlState* c = FindControl(ANodeId);
  if (!c || c->Kind != hfckSelect || !c->Multiple) return false;
  // A disabled control, a disabled option and an active index of -1 are all refused by
  // SelectOption.
  return SelectOption(ANodeId, c->ActiveOptionIndex, true, false, false);
}

// Leaves selection and anchor alone, so there is no state change to report.
bool THtmlViewerFormState::MoveSelectActiveOption(uint64_t ANodeId, int AOptionIndex)
{
  TControlState* c = FindControl(ANodeId);
  if (!c || c->Disabled || c->Kind != hfckSelect || !InOptions(*c, AOptionIndex) ||
      c->Options[size_t(AOptionIndex)].Disabled)
    return false;
  c->ActiveOptionIndex = AOptionIndex;
  ScrollActiveOptionIntoView(*c);
  return true;
}

bool THtmlViewerFormState::SelectAllOptions(uint64_t ANodeId)
{
  TControlState* c = FindControl(ANodeId);
  if (!c || c->Disabled || c->Kind != hfckSelect || !c->Multiple) return false;
  const QString before = StateKey(*c);
  // Disabled options keep the state they have.
  for (TOptionState& o : c->Options)
    if (!o.Disabled) o.Selected = true;
  // Existing positions are kept. With all options disabled the search gives -1 again, and
  // scrolling then does nothing.
  if (c->ActiveOptionIndex < 0) c->ActiveOptionIndex = FindEnabledOption(*c, 0, 1);
  if (c->SelectionAnchorIndex < 0) c->SelectionAnchorIndex = c->ActiveOptionIndex;
  ScrollActiveOptionIntoView(*c);
  if (StateKey(*c) != before) FireChangeEvents(*c);
  return true;
}

// Cleans the text by input type, cuts it to length, then stores it and fires input; the change
// event waits for CommitControlChange. Answers whether anything changed, so an accepted but equal
// text gives false too.
bool THtmlViewerFormState::SetControlValue(uint64_t ANodeId, const QString& AValue)
{
  TControlState* c = FindControl(ANodeId);
  if (!c || c->Disabled || c->ReadOnly || !IsTextEditKind(c->Kind)) return false;
  const QString oldEdit = c->EditValue, oldValue = c->Value;
  QString v = AValue;
  if (c->Kind != hfckTextarea) {
    v.remove(u'\r');
    v.remove(u'\n');
  }
  if (c->InputType == u"email") v = SanitizeEmailValue(v, c->Multiple);
  else if (c->InputType == u"url") v = StripAsciiWhitespace(v);
  // Cut after the cleaning, so removed characters don't use up the length. The count is in UTF-16
  // units, and a MaxLength of -1 means no limit.
  if (IsLengthCheckedInputType(c->InputType) && c->MaxLength >= 0 && v.size() > c->MaxLength) v.truncate(c->MaxLength);
  c->BadInput = false;
  // These two take the sanitised text as Value and, further down, as EditValue, so the text as
  // typed isn't kept.
  if (c->InputType == u"range" || c->InputType == u"color") {
    v = SanitizeInputValue(c->InputType, v, c->MinValue, c->MaxValue, c->Multiple);
    c->Value = v;
  } else if (IsNumberLikeInputType(c->InputType)) {
    double number;
    // Text that can't be parsed stays in EditValue for the user to correct, while Value becomes
    // empty and BadInput is set. An empty text is not bad input.
    if (!v.isEmpty() && !ParseInputNumber(c->InputType, v, number)) {
      c->Value.clear();
      c->BadInput = true;
    } else {
      c->Value = v;
    }
  } else {
    c->Value = v;
  }
  c->EditValue = v;
  c->DirtyValue = true;
  // The two can change apart: going from one unparsable text to another leaves Value empty and
  // alters EditValue alone.
  const bool changed = c->EditValue != oldEdit || c->Value != oldValue;
  if (changed) FireInput(*c);
  return changed;
}

bool THtmlViewerFormState::AppendControlText(uint64_t ANodeId, const QString& AText)
{
  const TControlState* c = FindControl(ANodeId);
  if (!c) return false;
  // Builds on EditValue, not Value, so typing can go on from a text that doesn't parse yet.
  // SetControlValue cleans the joined text as a whole and refuses disabled or read-only controls.
  return SetControlValue(ANodeId, c->EditValue + AText);
}

bool THtmlViewerFormState::DeleteLastControlCharacter(uint64_t ANodeId)
{
  const TControlState* c = FindControl(ANodeId);
  if (!c || c->Disabled || c->ReadOnly || !IsTextEditKind(c->Kind) || c->EditValue.isEmpty()) return false;
  QString rest = c->EditValue;
  const qsizetype n = rest.size();
  // A character beyond U+FFFF takes two UTF-16 units; removing one would leave half a pair behind.
  if (n >= 2 && rest[n - 1].isLowSurrogate() && rest[n - 2].isHighSurrogate())
    rest.chop(2);
  else
    rest.chop(1);
  return SetControlValue(ANodeId, rest);
}

// Reports the edits since the last commit as one change event. CommittedEditValue is the text last
// reported, so a second call without an edit in between answers false.
bool THtmlViewerFormState::CommitControlChange(uint64_t ANodeId)
{
  TControlState* c = FindControl(ANodeId);
  if (!c || !IsTextEditKind(c->Kind) || c->CommittedEditValue == c->EditValue) return false;
  // Stored before the event, so a commit made while it is handled finds nothing left to report.
  c->CommittedEditValue = c->EditValue;
  FireChange(*c);
  return true;
}

// Replaces the whole list, so an empty AFiles clears the choice. Events fire on each accepted
// call, even when the same files are set again.
bool THtmlViewerFormState::SetControlFiles(uint64_t ANodeId, const std::vector<THtmlViewerFormFile>& AFiles)
{
  TControlState* c = FindControl(ANodeId);
  if (!c || c->Disabled || c->Kind != hfckFile) return false;
  // Without Multiple the first file counts and the rest are dropped.
  const size_t count = c->Multiple ? AFiles.size() : std::min<size_t>(AFiles.size(), 1);
  c->Files.clear();
  c->Files.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    THtmlViewerFormFile f;
    f.FileName = FileBaseName(AFiles[i].FileName);
    f.ContentType = FormTrim(AFiles[i].ContentType);
    if (f.ContentType.isEmpty()) f.ContentType = QStringLiteral("application/octet-stream");
    f.Data = AFiles[i].Data;
    c->Files.push_back(std::move(f));
  }
  // Holds the first base name even when several files are chosen.
  c->Value = c->Files.empty() ? QString() : c->Files.front().FileName;
  c->EditValue = c->Value;
  FireChangeEvents(*c);
  return true;
}

bool THtmlViewerFormState::SetControlFile(uint64_t ANodeId, const QString& AFileName, const QString& AContentType,
                                          const QByteArray& AData)
{
  return SetControlFiles(ANodeId, {THtmlViewerFormFile{AFileName, AContentType, AData}});
}
