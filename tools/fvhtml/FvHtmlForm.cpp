// fvhtml form FILE [--set SELECTOR=VALUE ...] [--check SELECTOR ...] [--submit N [--submitter SELECTOR]]
// Loads the form state of FILE (UTF-8) and applies the changes in the order given:
//   --set     a text-like field or text area takes VALUE as typed and committed; a select gets
//             the first enabled option whose value (else whose text) is VALUE; a file input gets
//             the file at path VALUE (its bytes when it can be read).
//   --check   activates the control: flips a checkbox, checks a radio, steps a drop-down.
// The SELECTOR is a CSS selector; its first match in document order is the control. The '='
// of --set is the first one outside brackets and quotes.
// Prints one JSON object: "controls" (every control's snapshot, in document order) and, with
// --submit N, "submission": the N-th form (counted from 1) submitted by the --submitter, or by
// no button. Its "built" says whether a submission came out; then "method", "url" (the action
// with the query of a GET), "contentType", "body" (UTF-8 text) and "entries".
// Exit code 0 when the file was read and every selector matched, 1 otherwise, 2 for a wrong call.

#include "tools/fvhtml/FvHtmlForm.h"

#include "html/binding/FvHtml.FormState.h"
#include "html/dom/FvHtml.Dom.h"
#include "html/dom/FvHtml.Parser.h"
#include "html/dom/FvHtml.Selectors.h"
#include "platform/rtl/FvRtl.Json.h"

#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <cstdio>
#include <vector>

namespace {

int FormUsage()
{
  std::fputs("usage: fvhtml form FILE [--set SELECTOR=VALUE ...] [--check SELECTOR ...] [--submit N [--submitter SELECTOR]]\n",
             stderr);
  return 2;
}

// Elements of the document in order, as the form state numbers them.
std::vector<const THtmlNode*> Elements(const THtmlNode* ARoot)
{
  std::vector<const THtmlNode*> out, stack{ARoot};
  while (!stack.empty()) {
    const THtmlNode* n = stack.back();
    stack.pop_back();
    if (n->Kind == hnElement) out.push_back(n);
    for (auto it = n->Children.rbegin(); it != n->Children.rend(); ++it) stack.push_back(it->get());
  }
  return out;
}

uint64_t Find(const std::vector<const THtmlNode*>& AElements, const QString& ASelector)
{
  for (const THtmlNode* n : AElements)
    if (MatchesCssSelector(ASelector, n)) return n->NodeId;
  return 0;
}

qsizetype SplitAssignment(const QString& AText)
{
  int depth = 0;
  QChar quote;
  for (qsizetype i = 0; i < AText.size(); ++i) {
    const QChar c = AText[i];
    if (!quote.isNull()) {
      if (c == quote) quote = QChar();
    } else if (c == u'"' || c == u'\'') {
      quote = c;
    } else if (c == u'[') {
      ++depth;
    } else if (c == u']') {
      depth = std::max(0, depth - 1);
    } else if (c == u'=' && depth == 0) {
      return i;
    }
  }
  return -1;
}

const char* KindName(THtmlViewerFormControlKind AKind)
{
  static const char* const kNames[] = {"none",  "text",   "password", "hidden", "checkbox", "radio", "submit",
                                       "reset", "button", "image",    "file",   "textarea", "select"};
  return kNames[int(AKind)];
}

TFvJsonValue ValidityJson(const THtmlViewerFormValidity& AValidity)
{
  static const char* const kFlags[] = {"valueMissing",    "typeMismatch",  "patternMismatch", "tooLong",  "tooShort",
                                       "rangeUnderflow",  "rangeOverflow", "stepMismatch",    "badInput", "customError"};
  TFvJsonValue o = TFvJsonValue::Object();
  for (int i = 0; i < 10; ++i)
    o.Add(QString::fromLatin1(kFlags[i]), TFvJsonValue::Bool(AValidity.Has(THtmlViewerFormValidityFlag(i))));
  return o;
}

TFvJsonValue SnapshotJson(const THtmlViewerFormControlSnapshot& S)
{
  TFvJsonValue o = TFvJsonValue::Object();
  o.Add("nodeId", TFvJsonValue::String(QString::number(S.NodeId)));
  o.Add("formNodeId", TFvJsonValue::String(QString::number(S.FormNodeId)));
  o.Add("kind", TFvJsonValue::String(QString::fromLatin1(KindName(S.Kind))));
  o.Add("inputType", TFvJsonValue::String(S.InputType));
  o.Add("name", TFvJsonValue::String(S.Name));
  o.Add("value", TFvJsonValue::String(S.Value));
  o.Add("editValue", TFvJsonValue::String(S.EditValue));
  o.Add("displayText", TFvJsonValue::String(S.DisplayText));
  o.Add("checked", TFvJsonValue::Bool(S.Checked));
  o.Add("disabled", TFvJsonValue::Bool(S.Disabled));
  o.Add("readOnly", TFvJsonValue::Bool(S.ReadOnly));
  o.Add("required", TFvJsonValue::Bool(S.Required));
  o.Add("willValidate", TFvJsonValue::Bool(S.WillValidate));
  o.Add("valid", TFvJsonValue::Bool(S.Valid));
  o.Add("validity", ValidityJson(S.Validity));
  o.Add("validationMessage", TFvJsonValue::String(S.ValidationMessage));
  o.Add("fileCount", TFvJsonValue::Number(int64_t(S.FileCount)));
  if (S.Kind == hfckSelect) {
    TFvJsonValue options = TFvJsonValue::Array();
    for (const THtmlViewerFormOptionSnapshot& op : S.Options) {
      TFvJsonValue oo = TFvJsonValue::Object();
      oo.Add("value", TFvJsonValue::String(op.Value));
      oo.Add("text", TFvJsonValue::String(op.Text));
      oo.Add("selected", TFvJsonValue::Bool(op.Selected));
      oo.Add("disabled", TFvJsonValue::Bool(op.Disabled));
      options.Append(std::move(oo));
    }
    o.Add("options", std::move(options));
  }
  return o;
}

TFvJsonValue SubmissionJson(bool ABuilt, const THtmlViewerFormSubmission& S)
{
  static const char* const kMethods[] = {"get", "post", "dialog"};
  TFvJsonValue o = TFvJsonValue::Object();
  o.Add("built", TFvJsonValue::Bool(ABuilt));
  o.Add("method", TFvJsonValue::String(QString::fromLatin1(kMethods[int(S.Method)])));
  o.Add("url", TFvJsonValue::String(S.Method == hfmGet ? AppendQueryToUrl(S.Action, S.QueryString) : S.Action));
  o.Add("contentType", TFvJsonValue::String(S.ContentType));
  o.Add("body", TFvJsonValue::String(QString::fromUtf8(S.Body)));
  TFvJsonValue entries = TFvJsonValue::Array();
  for (const THtmlViewerFormEntry& e : S.Entries) {
    TFvJsonValue eo = TFvJsonValue::Object();
    eo.Add("name", TFvJsonValue::String(e.Name));
    eo.Add("value", TFvJsonValue::String(e.Value));
    if (e.IsFile) {
      eo.Add("fileName", TFvJsonValue::String(e.FileName));
      eo.Add("contentType", TFvJsonValue::String(e.ContentType));
      eo.Add("size", TFvJsonValue::Number(int64_t(e.Data.size())));
    }
    entries.Append(std::move(eo));
  }
  o.Add("entries", std::move(entries));
  return o;
}

bool ApplySet(THtmlViewerFormState& AState, uint64_t AId, const QString& AValue)
{
  THtmlViewerFormControlSnapshot s;
  if (!AState.TryGetControl(AId, s)) return false;
  if (s.Kind == hfckSelect) {
    for (const bool byText : {false, true})
      for (const THtmlViewerFormOptionSnapshot& o : s.Options)
        if (!o.Disabled && (byText ? o.Text : o.Value) == AValue) return AState.SelectOption(AId, o.Index);
    return false;
  }
  if (s.Kind == hfckFile) {
    QFile f(AValue);
    const QByteArray data = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    return AState.SetControlFile(AId, AValue, QString(), data);
  }
  AState.SetControlValue(AId, AValue);
  AState.CommitControlChange(AId);
  return true;
}

}  // namespace

int FvHtmlFormCommand(const QStringList& AArgs)
{
  QString path, submitter;
  QList<QPair<bool, QString>> changes;  // (is --set, argument)
  int submit = 0;
  for (int i = 0; i < AArgs.size(); ++i) {
    const QString& a = AArgs[i];
    if ((a == u"--set" || a == u"--check") && i + 1 < AArgs.size()) {
      changes.append({a == u"--set", AArgs[++i]});
    } else if (a == u"--submit" && i + 1 < AArgs.size()) {
      bool ok = false;
      submit = AArgs[++i].toInt(&ok);
      if (!ok || submit < 1) return FormUsage();
    } else if (a == u"--submitter" && i + 1 < AArgs.size()) {
      submitter = AArgs[++i];
    } else if (a.startsWith(u"--") || !path.isEmpty()) {
      return FormUsage();
    } else {
      path = a;
    }
  }
  if (path.isEmpty() || (!submitter.isEmpty() && submit == 0)) return FormUsage();
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    std::fprintf(stderr, "fvhtml form: cannot read %s\n", qPrintable(path));
    return 1;
  }
  const QString html = QString::fromUtf8(file.readAll());
  const std::unique_ptr<THtmlNode> root = ParseHtmlNodes(html, true);
  const std::vector<const THtmlNode*> elements = Elements(root.get());
  THtmlViewerFormState state;
  state.LoadHtml(html);
  int exitCode = 0;
  for (const auto& [isSet, arg] : changes) {
    const qsizetype eq = isSet ? SplitAssignment(arg) : arg.size();
    const QString selector = eq < 0 ? arg : arg.left(eq);
    const uint64_t id = eq < 0 ? 0 : Find(elements, selector);
    bool done = false;
    if (id != 0) {
      if (isSet) {
        done = ApplySet(state, id, arg.mid(eq + 1));
      } else {
        THtmlViewerFormActivation activation;
        done = state.ActivateControl(id, activation);
      }
    }
    if (!done) {
      std::fprintf(stderr, "fvhtml form: %s %s changed nothing\n", isSet ? "--set" : "--check", qPrintable(arg));
      exitCode = 1;
    }
  }
  TFvJsonValue out = TFvJsonValue::Object();
  TFvJsonValue controls = TFvJsonValue::Array();
  for (const THtmlNode* n : elements) {
    THtmlViewerFormControlSnapshot s;
    if (state.TryGetControl(n->NodeId, s)) controls.Append(SnapshotJson(s));
  }
  out.Add("controls", std::move(controls));
  if (submit > 0) {
    uint64_t target = 0;
    int seen = 0;
    for (const THtmlNode* n : elements)
      if (HtmlSameText(n->TagName, u"form") && ++seen == submit) {
        target = n->NodeId;
        break;
      }
    if (!submitter.isEmpty()) {
      target = Find(elements, submitter);
      if (target == 0) {
        std::fprintf(stderr, "fvhtml form: no element matches %s\n", qPrintable(submitter));
        exitCode = 1;
      }
    }
    THtmlViewerFormSubmission submission;
    const QString current = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString();
    const bool built = target != 0 && state.BuildSubmission(target, current, submission);
    out.Add("submission", SubmissionJson(built, submission));
  }
  const QByteArray text = FvJsonWrite(out, {2, false});
  std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
  std::fputc('\n', stdout);
  return exitCode;
}
