// Building submissions of the form state: the form data set, the submitter's overrides, the
// validation gate, the encoding, and implicit submission by Enter in a field.
#include "html/binding/FvHtml.FormState.h"

#include "html/binding/FvHtml.FormStateText.h"

namespace {

// Both the kind and the input type must fit, so a text-kind control with a type outside the table
// is turned down. The comparison is case-sensitive and relies on InputType being lower-case.
bool TakesPartInImplicitSubmission(const THtmlViewerFormState::TControlState& AControl)
{
  if (AControl.Kind != hfckText && AControl.Kind != hfckPassword) return false;
  static const char16_t* const kTypes[] = {u"text", u"search", u"tel",  u"url",  u"email", u"password",
                                           u"date", u"month",  u"week", u"time", u"datetime-local", u"number"};
  for (const char16_t* t : kTypes)
    if (AControl.InputType == QStringView(t)) return true;
  return false;
}

THtmlViewerFormEntry ValueEntry(const QString& AName, const QString& AValue)
{
  THtmlViewerFormEntry e;
  e.Name = AName;
  e.Value = AValue;
  return e;
}

}  // namespace

// Accepts the id of a control or of a form. Controls are looked up first, so a control that
// belongs to no form gives null without trying the form table.
THtmlViewerFormState::TFormDefinition* THtmlViewerFormState::FormOfNodeId(uint64_t ANodeId) const
{
  if (const TControlState* c = FindControl(ANodeId)) return c->Form;
  return ANodeId == 0 ? nullptr : FFormsByNodeId.value(ANodeId, nullptr);
}

// ASnapshot is reset first, so after a false result it holds defaults. False covers both an id
// that leads to no form and a form whose controls are all valid.
bool THtmlViewerFormState::TryGetFirstInvalidControl(uint64_t AControlNodeId,
                                                     THtmlViewerFormControlSnapshot& ASnapshot) const
{
  ASnapshot = THtmlViewerFormControlSnapshot();
  const TFormDefinition* form = FormOfNodeId(AControlNodeId);
  if (!form) return false;
  for (const TControlState* c : form->Controls)
    if (!ControlValidity(*c).Empty()) return TryGetControl(c->NodeId, ASnapshot);
  return false;
}

// An empty list can mean that no form was found as well as that nothing is invalid.
std::vector<THtmlViewerFormControlSnapshot> THtmlViewerFormState::GetInvalidControls(uint64_t AControlNodeId) const
{
  std::vector<THtmlViewerFormControlSnapshot> result;
  const TFormDefinition* form = FormOfNodeId(AControlNodeId);
  if (!form) return result;
  for (const TControlState* c : form->Controls)
    if (!ControlValidity(*c).Empty()) {
      THtmlViewerFormControlSnapshot s;
      TryGetControl(c->NodeId, s);
      result.push_back(std::move(s));
    }
  return result;
}

// Appends entries in the order of the form's control list. A disabled control adds nothing, even
// when it is the submitter.
void THtmlViewerFormState::BuildEntries(const TFormDefinition& AForm, const TControlState* ASubmitter, int AImageX,
                                        int AImageY, std::vector<THtmlViewerFormEntry>& AEntries) const
{
  for (const TControlState* c : AForm.Controls) {
    if (c->Disabled) continue;
    // Handled before the empty-name check because an image button without a name still sends its
    // coordinates. With the name "go" and a click at 12, -3 the entries are go.x=12 and go.y=0;
    // without a name they are x=12 and y=0.
    if (c->Kind == hfckImageSubmit) {
      if (c != ASubmitter) continue;
      const QString x = QString::number(std::max(AImageX, 0)), y = QString::number(std::max(AImageY, 0));
      if (!c->Name.isEmpty()) {
        AEntries.push_back(ValueEntry(c->Name + QStringLiteral(".x"), x));
        AEntries.push_back(ValueEntry(c->Name + QStringLiteral(".y"), y));
      } else {
        AEntries.push_back(ValueEntry(QStringLiteral("x"), x));
        AEntries.push_back(ValueEntry(QStringLiteral("y"), y));
      }
      continue;
    }
    if (c->Name.isEmpty()) continue;
    // Inside this switch "continue" moves on to the next control, while "break" leads to the
    // shared code below that adds the control's Value.
    switch (c->Kind) {
      case hfckCheckbox:
      case hfckRadio:
        if (!c->Checked) continue;
        break;
      case hfckSubmit:
        if (c != ASubmitter) continue;
        break;
      case hfckReset:
      case hfckButton: continue;
      case hfckFile:
        // A file control with nothing chosen still sends one entry with an empty file name and no
        // data, so its name shows up in the data set.
        if (c->Files.empty()) {
          THtmlViewerFormEntry e;
          e.Name = c->Name;
          e.IsFile = true;
          e.ContentType = QStringLiteral("application/octet-stream");
          AEntries.push_back(std::move(e));
        }
        for (const THtmlViewerFormFile& f : c->Files) {
          THtmlViewerFormEntry e;
          e.Name = c->Name;
          e.Value = e.FileName = f.FileName;
          e.IsFile = true;
          e.ContentType = f.ContentType;
          e.Data = f.Data;
          AEntries.push_back(std::move(e));
        }
        continue;
      case hfckSelect:
        // Each selected, enabled option becomes its own entry under the same name; a select
        // without one adds nothing.
        for (const TOptionState& o : c->Options)
          if (o.Selected && !o.Disabled) AEntries.push_back(ValueEntry(c->Name, o.Value));
        continue;
      default: break;
    }
    // The name matches in any ASCII case and is sent as written, but the control's own value is
    // replaced by the encoding name.
    if (c->Kind == hfckHidden && FormSameText(c->Name, u"_charset_"))
      AEntries.push_back(ValueEntry(c->Name, QStringLiteral("UTF-8")));
    else
      AEntries.push_back(ValueEntry(c->Name, c->Value));
    if (!c->DirName.isEmpty() && (c->Kind == hfckText || c->Kind == hfckPassword || c->Kind == hfckTextarea))
      AEntries.push_back(ValueEntry(c->DirName, QStringLiteral("ltr")));
  }
}

// Returns false when no form is found, when validation stops the submission or when the data is
// over the cap. In the last two cases ids, action, method, encoding and target are already filled
// in, so callers must go by the result.
bool THtmlViewerFormState::BuildSubmission(uint64_t AControlNodeId, const QString& ACurrentUrl,
                                           THtmlViewerFormSubmission& ASubmission, int AImageX, int AImageY) const
{
  ASubmission = THtmlViewerFormSubmission();
  const TFormDefinition* form = FormOfNodeId(AControlNodeId);
  if (!form) return false;
  const TControlState* named = FindControl(AControlNodeId);
  // Any other kind of control merely leads to its form, which is then submitted without a
  // submitter.
  const TControlState* submitter = named && (named->Kind == hfckSubmit || named->Kind == hfckImageSubmit) ? named : nullptr;
  ASubmission.FormNodeId = form->NodeId;
  ASubmission.SubmitterNodeId = submitter ? submitter->NodeId : 0;
  QString action = form->Action, method = form->Method, encoding = form->Encoding, target = form->Target;
  if (submitter) {
    // The Specified flags decide, not whether the text is empty. With a form action of "/save" and
    // a button that specifies an empty one, action becomes empty and then falls back to
    // ACurrentUrl below.
    if (submitter->FormActionSpecified) action = submitter->FormAction;
    if (submitter->FormMethodSpecified) method = submitter->FormMethod;
    if (submitter->FormEncodingSpecified) encoding = submitter->FormEncoding;
    if (submitter->FormTargetSpecified) target = submitter->FormTarget;
  }
  ASubmission.Action = action.isEmpty() ? ACurrentUrl : action;
  ASubmission.Method = ParseFormMethod(method);
  ASubmission.Encoding = ParseFormEncoding(encoding);
  ASubmission.Target = target;
  // Either the form or the submitter can switch validation off. The check runs before the entries
  // are built, so a blocked submission carries none.
  if (!form->NoValidate && !(submitter && submitter->FormNoValidate)) {
    THtmlViewerFormControlSnapshot invalid;
    if (TryGetFirstInvalidControl(form->NodeId, invalid)) return false;
  }
  BuildEntries(*form, submitter, AImageX, AImageY, ASubmission.Entries);
  // Beyond the body cap the submission is refused rather than built.
  const auto refuse = [&] {
    ASubmission.Entries.clear();
    ASubmission.QueryString.clear();
    ASubmission.ContentType.clear();
    ASubmission.Body.clear();
    return false;
  };
  switch (ASubmission.Method) {
    case hfmGet:
      ASubmission.QueryString = BuildUrlEncodedBody(ASubmission.Entries);
      // The cap holds for the query string too; a length exactly at the limit still passes.
      if (qint64(ASubmission.QueryString.size()) > HtmlFormMaxBodyBytes) return refuse();
      break;
    // Produces neither query string nor body; the caller gets the entries alone.
    case hfmDialog: break;
    case hfmPost:
      if (ASubmission.Encoding == hfeMultipart) {
        // The size is worked out from the entries first, so oversized file data is refused before
        // it is copied into a body.
        if (MultipartBodySize(ASubmission.Entries) > HtmlFormMaxBodyBytes) return refuse();
        ASubmission.Body = BuildMultipartBody(ASubmission.Entries, ASubmission.ContentType);
      } else if (ASubmission.Encoding == hfeTextPlain) {
        ASubmission.Body = BuildTextPlainBody(ASubmission.Entries).toUtf8();
        ASubmission.ContentType = QStringLiteral("text/plain");
      } else {
        ASubmission.Body = BuildUrlEncodedBody(ASubmission.Entries).toUtf8();
        ASubmission.ContentType = QStringLiteral("application/x-www-form-urlencoded");
      }
      if (qint64(ASubmission.Body.size()) > HtmlFormMaxBodyBytes) return refuse();
      break;
  }
  return true;
}

bool THtmlViewerFormState::BuildImplicitSubmission(uint64_t AControlNodeId, const QString& ACurrentUrl,
                                                   THtmlViewerFormSubmission& ASubmission) const
{
  ASubmission = THtmlViewerFormSubmission();
  const TControlState* c = FindControl(AControlNodeId);
  if (!c || !c->Form || !TakesPartInImplicitSubmission(*c)) return false;
  // The first submit or image button in the list decides alone. If it is disabled nothing is
  // submitted, even when an enabled one follows; otherwise it acts as the submitter, with its own
  // overrides.
  for (const TControlState* member : c->Form->Controls)
    if (member->Kind == hfckSubmit || member->Kind == hfckImageSubmit) {
      if (member->Disabled) return false;
      return BuildSubmission(member->NodeId, ACurrentUrl, ASubmission, 0, 0);
    }
  // Without a button, the form submits only if this field is its sole one of these types. The
  // count includes the field itself and disabled ones, so a text and a password field together
  // give 2 and block it.
  int fields = 0;
  for (const TControlState* member : c->Form->Controls)
    if (TakesPartInImplicitSubmission(*member)) ++fields;
  if (fields > 1) return false;
  return BuildSubmission(c->Form->NodeId, ACurrentUrl, ASubmission, 0, 0);
}
