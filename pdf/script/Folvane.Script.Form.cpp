// The form script host: events, calculation order, document scripts and the host objects.
#include "pdf/script/Folvane.Script.Form.h"

#include "pdf/script/Folvane.Script.Eval.h"
#include "pdf/script/Folvane.Script.Util.h"

#include <QSet>

#include <cmath>
#include <deque>

namespace {

const QString kField = QStringLiteral("Field");
constexpr int64_t kPdfFieldWriteSteps = 1000;

QString Trimmed(const QString& AText) { return AText.trimmed(); }

// Reads the first argument as an index. A missing or non-numeric one gives 0, fractions are cut
// (2.7 gives 2), and whatever does not fit an int gives -1, which the callers treat as out of
// range. The range is tested before the cast because converting a double that does not fit is
// undefined in C++.
int IndexArg(const TjsArgs& AArgs)
{
  const double v = TjsEngine::ArgAt(AArgs, 0).ToNumber();
  if (std::isnan(v)) return 0;
  const double t = std::trunc(v);
  if (t < -1 || t > 2147483647.0) return -1;
  return int(t);
}

// Returns the function so that the caller can bind the same object under a second name, as
// InitHost does with getField and beep.
TjsObject* AddFunction(TjsEngine& AEngine, TjsObject* AOwner, const QString& AName, int ALength,
                       TjsNative ANative)
{
  TjsObject* f = AEngine.NewFunction(AName, std::move(ANative), ALength);
  AOwner->Put(AName, TjsValue::Obj(f));
  return f;
}

}  // namespace

// Keeps one step budget for everything a public operation runs.
class TpdfFormScript::TOperation {
public:
  // Operations nest: SetValue runs CheckValue, which opens its own. The destructor keeps each
  // BeginOperation paired with an EndOperation, also when an exception passes.
  explicit TOperation(TjsEngine* AEngine) : E(AEngine) { E->BeginOperation(); }
  ~TOperation() { E->EndOperation(); }
  TOperation(const TOperation&) = delete;
  TOperation& operator=(const TOperation&) = delete;

private:
  TjsEngine* E;
};

TpdfFormScript::TpdfFormScript(TpdfDocument* ADocument) : FDoc(ADocument)
{
  // The order matters: ReloadFields uses the filler, InitHost needs the engine, and the document
  // scripts need the host objects and the prelude that InitHost sets up.
  FEngine = std::make_unique<TjsEngine>();
  FFiller = std::make_unique<TpdfFormFiller>(FDoc);
  ReloadFields();
  InitHost();
  RunDocumentScripts();
}

TpdfFormScript::~TpdfFormScript()
{
  try {
    FFiller->Finish();
  } catch (const Exception&) {
    // A destructor must not raise; the values are already stored.
  }
}

// Replaces the whole list, so each TpdfField pointer or reference taken before is dead afterwards.
// Look the field up again by name.
void TpdfFormScript::ReloadFields()
{
  FFields = PdfReadFields(*FDoc);
  FFiller->Invalidate();
}

// The pointer leads into FFields and holds only until the next ReloadFields. Names that merely
// group fields, such as "adr" for "adr.city", are not found here.
const TpdfField* TpdfFormScript::FindField(const QString& AName) const
{
  for (const TpdfField& f : FFields)
    if (f.FullName == AName) return &f;
  return nullptr;
}

// Accepts only actions of type JavaScript, with the code held in a string or a stream. Anything
// else gives an empty text, which the callers treat as "no script".
QString TpdfFormScript::ActionScript(TpdfObject* AAction)
{
  TpdfDict* a = PdfResolveDict(*FDoc, AAction);
  if (!a || a->NameValue("S") != u"JavaScript") return QString();
  TpdfObject* js = FDoc->Resolve(a->Get("JS"));
  if (!js) return QString();
  if (auto* s = js->As<TpdfString>()) return s->AsText();
  if (auto* st = js->As<TpdfStream>()) return QString::fromUtf8(FDoc->StreamData(st));
  return QString();
}

QString TpdfFormScript::FieldScript(const QString& AName, const QString& AKey)
{
  const TpdfField* f = FindField(AName);
  if (!f) return QString();
  // The field's own dictionary is asked first, then its widgets in order; the first script that is
  // not empty wins.
  auto fromAA = [&](TpdfDict* ADict) -> QString {
    if (!ADict) return QString();
    TpdfDict* aa = PdfResolveDict(*FDoc, ADict->Get("AA"));
    return aa ? ActionScript(aa->Get(AKey)) : QString();
  };
  QString code = fromAA(f->Dict);
  for (size_t i = 0; code.isEmpty() && i < f->Widgets.size(); ++i) code = fromAA(f->Widgets[i].Dict);
  return code;
}

TjsValue TpdfFormScript::FieldValue(const TpdfField& AField) const
{
  if (AField.FieldType == ftCheckBox || AField.FieldType == ftRadio)
    return TjsValue::Str(AField.Checked() ? AField.Value : QStringLiteral("Off"));
  // Text that reads as a number is handed over as a number, so that fields holding 5 and 6 add up
  // to 11 instead of "56". Empty text stays a string, and choice fields always give text.
  if (AField.FieldType == ftText && !Trimmed(AField.Value).isEmpty()) {
    const double n = TextToNumber(AField.Value);
    if (!std::isnan(n)) return TjsValue::Num(n);
  }
  return TjsValue::Str(AField.Value);
}

void TpdfFormScript::SetFieldValue(const QString& AName, const TjsValue& AValue)
{
  const TpdfField* f = FindField(AName);
  if (!f) return;
  const QString t = AValue.IsNullish() ? QString() : AValue.ToStr();
  // Old value and type are copied now because f may not survive: the format script run below can
  // itself change fields and so rebuild FFields. Do not use f after the switch.
  const QString previous = f->Value;
  const TpdfFieldType type = f->FieldType;
  // A field write rebuilds an appearance and rereads the fields: it costs many script steps, so
  // a script looping over writes ends within the step budget in reasonable time.
  FEngine->FSteps += kPdfFieldWriteSteps - 1;
  // The write counts for 1000 steps: 999 are added directly and the last goes through Step, so
  // that a spent budget is noticed before anything is written.
  FEngine->Step();
  switch (f->FieldType) {
  case ftText: {
    // The raw text is stored, the formatted one only shown. A format script may write fields,
    // which are formatted in turn; RunEvent counts this nesting in FDepth, and from
    // kPdfFormatDepth on the raw text is shown instead.
    const QString shown = FDepth < kPdfFormatDepth ? FormatValue(AName, t) : t;
    FFiller->SetTextDisplay(AName, t, shown);
    break;
  }
  // Any text except an empty one and "Off" checks the box.
  case ftCheckBox: FFiller->SetChecked(AName, !t.isEmpty() && t != u"Off"); break;
  case ftRadio: FFiller->SetRadio(AName, t); break;
  case ftCombo:
  case ftList: FFiller->SetChoice(AName, t); break;
  default: break;
  }
  // Writing the same text again still refreshes the display but does not count as a change.
  if (previous != t) ++FChanged;
  if (type == ftText) {
    // Only the value changed: rereading every field per write would make recalculating a long
    // chain quadratic.
    for (TpdfField& field : FFields)
      if (field.FullName == AName) field.Value = t;
  } else {
    ReloadFields();
  }
}

// Runs one field event: the script gets the value in event.value, may replace it there, and may
// refuse by setting event.rc to false. The return value is rc, and ANewValue receives the value as
// the script left it.
bool TpdfFormScript::RunEvent(const QString& ACode, const QString& AName, const QString& AEvent,
                              const TjsValue& AValue, TjsValue& ANewValue)
{
  // Set first, so that a field without a script accepts its value unchanged.
  ANewValue = AValue;
  if (ACode.isEmpty()) return true;
  ++FDepth;
  // Lowers the depth on every way out; a count left too high would switch off formatting in later
  // writes.
  struct TLeave {
    int32_t& D;
    ~TLeave() { --D; }
  } leave{FDepth};
  TjsObject* ev = FEngine->NewObject(QStringLiteral("Event"));
  ev->Put(QStringLiteral("value"), AValue);
  ev->Put(QStringLiteral("target"), FieldObject(AName));
  ev->Put(QStringLiteral("targetName"), TjsValue::Str(AName));
  ev->Put(QStringLiteral("source"), FieldObject(AName));
  ev->Put(QStringLiteral("name"), TjsValue::Str(AEvent));
  ev->Put(QStringLiteral("type"), TjsValue::Str(kField));
  ev->Put(QStringLiteral("rc"), TjsValue::Bool(true));
  ev->Put(QStringLiteral("willCommit"), TjsValue::Bool(true));
  ev->Put(QStringLiteral("change"), TjsValue::Str(QString()));
  ev->Put(QStringLiteral("changeEx"), TjsValue::Str(QString()));
  ev->Put(QStringLiteral("selStart"), TjsValue::Num(0));
  ev->Put(QStringLiteral("selEnd"), TjsValue::Num(0));
  ev->Put(QStringLiteral("modifier"), TjsValue::Bool(false));
  ev->Put(QStringLiteral("shift"), TjsValue::Bool(false));
  FEvent = ev;
  FEngine->SetGlobal(QStringLiteral("event"), TjsValue::Obj(ev));
  try {
    FEngine->Eval(ACode, TjsValue::Obj(FDocObj));
  } catch (const Exception& e) {
    // An error is reported but is no refusal: value and rc are still read below as the script left
    // them, and rc is true unless it was changed.
    FMessages.append(QStringLiteral("JavaScript (%1, %2): %3").arg(AName, AEvent, e.Message()));
  }
  // Read from ev, not from FEvent: a script that writes a field can trigger a Format event, which
  // puts its own object into FEvent.
  ANewValue = ev->Get(QStringLiteral("value"));
  return ev->Get(QStringLiteral("rc")).ToBool();
}

// Runs the calculation scripts once, in the order of the form's CO array. Each result is written
// before the next script starts, so a tax field listed after a sum field already sees the new sum.
int32_t TpdfFormScript::CalculateNow()
{
  FChanged = 0;
  // Tells calculateNow in scripts that a run is under way, so that a calculation script cannot
  // start another one inside it.
  FCalculating = true;
  struct TLeave {
    bool& B;
    ~TLeave() { B = false; }
  } leave{FCalculating};
  TpdfDict* form = PdfResolveDict(*FDoc, FDoc->Catalog() ? FDoc->Catalog()->Get("AcroForm") : nullptr);
  TpdfArray* co = form ? PdfResolveArray(*FDoc, form->Get("CO")) : nullptr;
  if (!co) return 0;
  for (int32_t i = 0; i < co->Count(); ++i) {
    TpdfDict* d = PdfResolveDict(*FDoc, co->GetItem(i));
    if (!d) continue;
    QString name;
    // CO refers to dictionaries, whereas everything else here works by name; the link is the
    // identity of the dictionary.
    for (const TpdfField& f : FFields)
      if (f.Dict == d) name = f.FullName;
    if (name.isEmpty()) continue;
    const QString code = FieldScript(name, QStringLiteral("C"));
    if (code.isEmpty()) continue;
    // The lookup cannot fail: the name was just taken from FFields, and no script has run since.
    const TjsValue old = FieldValue(*FindField(name));
    TjsValue now;
    if (!RunEvent(code, name, QStringLiteral("Calculate"), old, now)) continue;
    // An unchanged result is not written, which saves the costly write. The kind counts too: the
    // string "5" in place of the number 5 is written.
    if (now.Kind == old.Kind && now.ToStr() == old.ToStr()) continue;
    SetFieldValue(name, now);
  }
  // Includes fields that the scripts wrote themselves, because SetFieldValue counts those in
  // FChanged as well.
  return FChanged;
}

int32_t TpdfFormScript::Calculate()
{
  TOperation op(FEngine.get());
  return CalculateNow();
}

// Gives the text to show for a value. Without a format script, or if the script refuses, that is
// the value itself.
QString TpdfFormScript::FormatValue(const QString& AName, const QString& AValue)
{
  TOperation op(FEngine.get());
  const QString code = FieldScript(AName, QStringLiteral("F"));
  if (code.isEmpty()) return AValue;
  TjsValue value = TjsValue::Str(AValue);
  if (!Trimmed(AValue).isEmpty()) {
    const double n = TextToNumber(AValue);
    if (!std::isnan(n)) value = TjsValue::Num(n);
  }
  TjsValue now;
  if (!RunEvent(code, AName, QStringLiteral("Format"), value, now)) return AValue;
  return now.ToStr();
}

bool TpdfFormScript::CheckValue(const QString& AName, const QString& AValue, QString& AMessage)
{
  QString dropped;
  return CheckValue(AName, AValue, AMessage, dropped);
}

// Two stages: the Keystroke script may change the value, and the Validate script judges the
// changed one. If the first turns "1,5" into "1.5", the second sees "1.5", and that is what
// ANewValue returns. A change made by the Validate script is dropped.
bool TpdfFormScript::CheckValue(const QString& AName, const QString& AValue, QString& AMessage,
                                QString& ANewValue)
{
  TOperation op(FEngine.get());
  AMessage.clear();
  ANewValue.clear();
  // Messages from here on belong to this check and are moved into AMessage at the end; older ones
  // stay in FMessages.
  const qsizetype mark = FMessages.size();
  TjsValue now;
  bool ok = RunEvent(FieldScript(AName, QStringLiteral("K")), AName, QStringLiteral("Keystroke"),
                     TjsValue::Str(AValue), now);
  ANewValue = now.IsNullish() ? QString() : now.ToStr();
  // After a refused keystroke the Validate script does not run.
  if (ok) {
    TjsValue ignored;
    ok = RunEvent(FieldScript(AName, QStringLiteral("V")), AName, QStringLiteral("Validate"),
                  TjsValue::Str(ANewValue), ignored);
  }
  while (FMessages.size() > mark) AMessage += FMessages.takeAt(mark) + QStringLiteral("\r\n");
  while (!AMessage.isEmpty() && AMessage.back().unicode() <= 32) AMessage.chop(1);
  return ok;
}

// A refused value returns before anything is written, with the scripts' messages in AMessage.
// Messages of the later calculation stay in FMessages.
bool TpdfFormScript::SetValue(const QString& AName, const QString& AValue, QString& AMessage)
{
  TOperation op(FEngine.get());
  QString newValue;
  if (!CheckValue(AName, AValue, AMessage, newValue)) return false;
  SetFieldValue(AName, TjsValue::Str(newValue));
  CalculateNow();
  return true;
}

void TpdfFormScript::RunDocumentScripts()
{
  TOperation op(FEngine.get());
  TpdfDict* catalog = FDoc->Catalog();
  TpdfDict* names = catalog ? PdfResolveDict(*FDoc, catalog->Get("Names")) : nullptr;
  TpdfDict* root = names ? PdfResolveDict(*FDoc, names->Get("JavaScript")) : nullptr;
  if (!root) return;
  // Each node once and a bounded total: Kids may lead back to a node already queued.
  std::deque<TpdfDict*> queue{root};
  QSet<TpdfDict*> seen{root};
  while (!queue.empty()) {
    // Taking nodes from the front visits the tree level by level, so the scripts of a node run
    // before those of its kids.
    TpdfDict* node = queue.front();
    queue.pop_front();
    if (TpdfArray* entries = PdfResolveArray(*FDoc, node->Get("Names"))) {
      // Names alternates between name and action, hence the start at 1 and the step of 2: with
      // four entries, the actions are at 1 and 3.
      for (int32_t i = 1; i < entries->Count(); i += 2) {
        const QString code = ActionScript(entries->GetItem(i));
        if (code.isEmpty()) continue;
        try {
          FEngine->Eval(code, TjsValue::Obj(FDocObj));
        } catch (const Exception& e) {
          // A failing script is noted and the next one still runs, as one broken script should not
          // disable the others.
          FMessages.append(QStringLiteral("JavaScript: ") + e.Message());
        }
      }
    }
    TpdfArray* kids = PdfResolveArray(*FDoc, node->Get("Kids"));
    for (int32_t i = 0; kids && i < kids->Count(); ++i) {
      TpdfDict* kid = PdfResolveDict(*FDoc, kids->GetItem(i));
      if (!kid || seen.contains(kid)) continue;
      // The root counts too, and the test comes before the insertion, so the set never outgrows
      // the limit. The return also gives up nodes that are queued but not yet run.
      if (seen.size() >= kPdfMaxScriptNameNodes) {
        FMessages.append(QStringLiteral("JavaScript: Namensbaum zu groß, nach %1 Knoten abgebrochen.")
                             .arg(kPdfMaxScriptNameNodes));
        return;
      }
      seen.insert(kid);
      queue.push_back(kid);
    }
  }
}

// Returns one and the same object for a name each time, so scripts can compare fields with ===.
// Unknown names give null and are not cached, so a field that appears later is still found.
TjsValue TpdfFormScript::FieldObject(const QString& AName)
{
  if (TjsObject* o = FFieldObjs.value(AName)) return TjsValue::Obj(o);
  // A name above other fields is known too: "adr" counts if "adr.city" exists. The dot keeps "adr"
  // from matching "address".
  const QString prefix = AName + QLatin1Char('.');
  bool known = false;
  for (const TpdfField& f : FFields)
    if (f.FullName == AName || f.FullName.startsWith(prefix)) known = true;
  if (!known) return TjsValue::Null();
  TjsEngine& e = *FEngine;
  TjsObject* o = e.NewObject(kField);
  // The handlers capture the name and look the field up at each access; a captured field pointer
  // would dangle after the next ReloadFields.
  o->OnGet = [this, AName](const QString& AProp, TjsValue& AValue) { return FieldGet(AName, AProp, AValue); };
  o->OnSet = [this, AName](const QString& AProp, const TjsValue& AValue) { return FieldSet(AName, AProp, AValue); };
  // For a grouping name this lists all fields below it, for a single field just that field.
  AddFunction(e, o, QStringLiteral("getArray"), 0, [this, AName](const TjsValue&, const TjsArgs&) {
    TjsArgs items;
    const QString pre = AName + QLatin1Char('.');
    QStringList names;
    for (const TpdfField& f : FFields)
      if (f.FullName == AName || f.FullName.startsWith(pre)) names.append(f.FullName);
    for (const QString& n : names) items.push_back(FieldObject(n));
    return TjsValue::Obj(FEngine->NewArray(items));
  });
  AddFunction(e, o, QStringLiteral("isBoxChecked"), 1, [this, AName](const TjsValue&, const TjsArgs&) {
    const TpdfField* f = FindField(AName);
    return TjsValue::Bool(f && f->Checked());
  });
  AddFunction(e, o, QStringLiteral("checkThisBox"), 2, [this, AName](const TjsValue&, const TjsArgs& AArgs) {
    // Only the second argument is read; if it is missing, the box is checked.
    const bool on = AArgs.size() < 2 || AArgs[1].ToBool();
    SetFieldValue(AName, TjsValue::Str(on ? QStringLiteral("Yes") : QStringLiteral("Off")));
    return TjsValue::Undef();
  });
  AddFunction(e, o, QStringLiteral("setFocus"), 0, [](const TjsValue&, const TjsArgs&) { return TjsValue::Undef(); });
  AddFunction(e, o, QStringLiteral("getItemAt"), 1, [this, AName](const TjsValue&, const TjsArgs& AArgs) {
    const TpdfField* f = FindField(AName);
    const int i = IndexArg(AArgs);
    if (!f || i < 0 || i >= f->Options.size()) return TjsValue::Str(QString());
    return TjsValue::Str(f->Options[i]);
  });
  FFieldObjs.insert(AName, o);
  return TjsValue::Obj(o);
}

// False means that the property is not answered here. Each read looks the field up afresh, so
// scripts see values written a moment ago.
bool TpdfFormScript::FieldGet(const QString& AName, const QString& AProp, TjsValue& AValue)
{
  // Answered before the lookup, because a grouping name such as "adr" has an object but no field
  // of its own.
  if (AProp == u"name") {
    AValue = TjsValue::Str(AName);
    return true;
  }
  const TpdfField* f = FindField(AName);
  if (!f) return false;
  // The first widget speaks for the whole field; without widgets no flag counts as set.
  const int64_t flags = f->Widgets.empty() || !f->Widgets[0].Dict ? 0 : f->Widgets[0].Dict->IntValue("F", 0);
  if (AProp == u"value") AValue = FieldValue(*f);
  else if (AProp == u"valueAsString") AValue = TjsValue::Str(FieldValue(*f).ToStr());
  else if (AProp == u"rawValue") AValue = TjsValue::Str(f->Value);
  else if (AProp == u"defaultValue") AValue = TjsValue::Str(f->DefaultValue);
  else if (AProp == u"type") {
    static const char* const kTypes[] = {"text", "checkbox", "radiobutton", "button", "combobox", "listbox", "signature", ""};
    // Indexed by the field type, so the table must keep the order of TpdfFieldType.
    AValue = TjsValue::Str(QString::fromLatin1(kTypes[f->FieldType]));
  } else if (AProp == u"readonly") AValue = TjsValue::Bool(f->ReadOnly());
  else if (AProp == u"required") AValue = TjsValue::Bool(f->Required());
  else if (AProp == u"hidden") AValue = TjsValue::Bool((flags & 2) != 0);
  else if (AProp == u"display") AValue = TjsValue::Num((flags & 2) ? 1 : (flags & 32) ? 3 : (flags & 4) ? 0 : 2);
  else if (AProp == u"exportValues") AValue = TjsValue::Obj(FEngine->NewArray());
  else if (AProp == u"numItems") AValue = TjsValue::Num(double(f->Options.size()));
  else if (AProp == u"page") AValue = TjsValue::Num(f->Widgets.empty() ? -1 : f->Widgets[0].PageIndex);
  else if (AProp == u"textColor") {
    // The prelude's declarations live in the global scope, not on the global object.
    const QString name = QStringLiteral("color");
    const TjsValue* declared = FEngine->FGlobalScope->Vars.Find(name);
    const TjsValue c = declared ? *declared : FEngine->GetGlobal(name);
    // Gives undefined if no color object has been defined.
    AValue = c.IsObject() ? c.O->Get(QStringLiteral("black")) : TjsValue::Undef();
  } else return false;
  return true;
}

bool TpdfFormScript::FieldSet(const QString& AName, const QString& AProp, const TjsValue& AValue)
{
  const TpdfField* f = FindField(AName);
  if (!f) return false;
  if (AProp == u"value") {
    SetFieldValue(AName, AValue);
    return true;
  }
  if (AProp == u"readonly" || AProp == u"required") {
    const int64_t bit = AProp == u"readonly" ? kPdfFieldReadOnly : kPdfFieldRequired;
    TpdfDict* d = f->Dict;
    if (!d) return true;
    int64_t ff = d->IntValue("Ff", 0);
    // Changes this one bit and leaves the other flags of the field as they are.
    ff = AValue.ToBool() ? (ff | bit) : (ff & ~bit);
    d->PutInt(QStringLiteral("Ff"), ff);
    // The list holds what was read from the dictionaries, so it must be read again for the change
    // to show.
    ReloadFields();
    return true;
  }
  if (AProp == u"hidden" || AProp == u"display") {
    int64_t add = 4;
    if (AProp == u"hidden") add = AValue.ToBool() ? 2 : 4;
    else {
      const double v = AValue.ToNumber();
      const double t = std::isnan(v) ? 0 : std::trunc(v);
      // Display 1 sets bit 2, 2 sets nothing, 3 sets 36 (32 and 4), and all else, 0 and NaN
      // included, sets 4. FieldGet reverses this and tests 32 before 4, so that 36 reads as 3 and
      // not as 0.
      add = t == 1 ? 2 : t == 2 ? 0 : t == 3 ? 36 : 4;
    }
    for (const TpdfWidget& w : f->Widgets) {
      if (!w.Dict) continue;
      // The three display bits are cleared first, so adding cannot carry into others: 66 with add
      // = 4 becomes 64 + 4 = 68. FieldSet changes all widgets, although FieldGet reads only the
      // first.
      const int64_t flags = (w.Dict->IntValue("F", 0) & ~int64_t(2 | 4 | 32)) + add;
      w.Dict->PutInt(QStringLiteral("F"), flags);
    }
    ReloadFields();
    return true;
  }
  return false;
}

void TpdfFormScript::InitHost()
{
  TjsEngine& e = *FEngine;
  FDocObj = e.NewObject(QStringLiteral("Doc"));
  TjsObject* getField = AddFunction(e, FDocObj, QStringLiteral("getField"), 1,
                                    [this](const TjsValue&, const TjsArgs& AArgs) {
                                      if (AArgs.empty()) return TjsValue::Null();
                                      return FieldObject(AArgs[0].ToStr());
                                    });
  // The same function serves as this.getField and as plain getField.
  e.SetGlobal(QStringLiteral("getField"), TjsValue::Obj(getField));
  // Computed at each access, so numFields follows a reload of the fields.
  FDocObj->OnGet = [this](const QString& AProp, TjsValue& AValue) {
    if (AProp == u"numFields") AValue = TjsValue::Num(double(FFields.size()));
    else if (AProp == u"numPages") AValue = TjsValue::Num(FDoc->PageCount());
    else if (AProp == u"calculate") AValue = TjsValue::Bool(true);
    else return false;
    return true;
  };
  AddFunction(e, FDocObj, QStringLiteral("getNthFieldName"), 1, [this](const TjsValue&, const TjsArgs& AArgs) {
    const int i = IndexArg(AArgs);
    // The sign is tested first, since a negative index cast to size_t would become huge.
    if (i < 0 || size_t(i) >= FFields.size()) return TjsValue::Null();
    return TjsValue::Str(FFields[size_t(i)].FullName);
  });
  AddFunction(e, FDocObj, QStringLiteral("calculateNow"), 0, [this](const TjsValue&, const TjsArgs&) {
    // A nested run would reset FChanged and, on leaving, clear FCalculating while the outer run is
    // still going on.
    if (!FCalculating) CalculateNow();
    return TjsValue::Undef();
  });
  AddFunction(e, FDocObj, QStringLiteral("resetForm"), 0, [this](const TjsValue&, const TjsArgs&) {
    // Names and defaults are collected first: SetFieldValue can rebuild FFields, which would break
    // a loop running over it.
    std::vector<std::pair<QString, QString>> todo;
    for (const TpdfField& f : FFields)
      if (f.FieldType == ftText || f.FieldType == ftCheckBox || f.FieldType == ftRadio || f.FieldType == ftCombo ||
          f.FieldType == ftList)
        todo.emplace_back(f.FullName, f.DefaultValue);
    for (const auto& [name, value] : todo) SetFieldValue(name, TjsValue::Str(value));
    return TjsValue::Undef();
  });
  // For functions that scripts may call but that have no effect here; the script just carries on.
  const TjsNative nothing = [](const TjsValue&, const TjsArgs&) { return TjsValue::Undef(); };
  AddFunction(e, FDocObj, QStringLiteral("print"), 0, nothing);
  // Has to follow the definitions above, as it copies what the document object offers at this
  // moment.
  for (const char* name : {"numFields", "numPages", "getNthFieldName", "calculateNow", "resetForm"})
    e.SetGlobal(QLatin1StringView(name).toString(), FDocObj->Get(QLatin1StringView(name).toString()));

  TjsObject* app = e.NewObject(QStringLiteral("App"));
  // Nothing is shown: the text goes to FMessages, and from there into AMessage if a check is
  // running. Called with an object, as in app.alert({cMsg: "x"}), it takes the text from cMsg.
  AddFunction(e, app, QStringLiteral("alert"), 1, [this](const TjsValue&, const TjsArgs& AArgs) {
    TjsValue msg = TjsEngine::ArgAt(AArgs, 0);
    if (msg.IsObject()) msg = FEngine->GetProp(msg, QStringLiteral("cMsg"));
    FMessages.append(msg.ToStr());
    return TjsValue::Num(1);
  });
  TjsObject* beep = AddFunction(e, app, QStringLiteral("beep"), 0, nothing);
  AddFunction(e, app, QStringLiteral("response"), 0, [](const TjsValue&, const TjsArgs&) { return TjsValue::Null(); });
  // Code handed to a timer never runs; the script only receives an object that it can pass to
  // clearTimeOut. setInterval shares this function.
  TjsObject* timeOut = AddFunction(e, app, QStringLiteral("setTimeOut"), 0, [this](const TjsValue&, const TjsArgs&) {
    return TjsValue::Obj(FEngine->NewObject());
  });
  app->Put(QStringLiteral("clearTimeOut"), TjsValue::Obj(beep));
  app->Put(QStringLiteral("setInterval"), TjsValue::Obj(timeOut));
  app->Put(QStringLiteral("clearInterval"), TjsValue::Obj(beep));
  app->Put(QStringLiteral("viewerVersion"), TjsValue::Num(21));
  app->Put(QStringLiteral("formsVersion"), TjsValue::Num(21));
  app->Put(QStringLiteral("viewerType"), TjsValue::Str(QStringLiteral("Exchange-Pro")));
  app->Put(QStringLiteral("viewerVariation"), TjsValue::Str(QStringLiteral("Full")));
  app->Put(QStringLiteral("language"), TjsValue::Str(QStringLiteral("DEU")));
  app->Put(QStringLiteral("platform"), TjsValue::Str(QStringLiteral("WIN")));
  e.SetGlobal(QStringLiteral("app"), TjsValue::Obj(app));

  TjsObject* util = e.NewObject(QStringLiteral("Util"));
  AddFunction(e, util, QStringLiteral("printf"), 1, [this](const TjsValue&, const TjsArgs& AArgs) {
    // Everything after the format. With fewer than two arguments the range is empty, and begin() +
    // 1 is never formed on an empty list.
    const TjsArgs values(AArgs.size() > 1 ? AArgs.begin() + 1 : AArgs.end(), AArgs.end());
    // The format is walked and the text built whole: both cost their characters.
    const QString format = TjsEngine::ArgAt(AArgs, 0).ToStr();
    FEngine->ChargeWork(format.size());
    const QString text = UtilPrintf(*FEngine, format, values);
    FEngine->ChargeWork(text.size());
    FEngine->CheckString(text);
    return TjsValue::Str(text);
  });
  AddFunction(e, util, QStringLiteral("printd"), 2, [this](const TjsValue&, const TjsArgs& AArgs) {
    const TjsValue pic = TjsEngine::ArgAt(AArgs, 0);
    const TjsValue date = TjsEngine::ArgAt(AArgs, 1);
    // Anything but a Date with a valid time gives an empty text instead of an error.
    if (!date.IsObject() || date.O->ClassName != u"Date" || date.O->Prim.Kind != jkNumber ||
        std::isnan(date.O->Prim.N))
      return TjsValue::Str(QString());
    QString picture;
    if (pic.Kind == jkNumber) {
      // A number selects a fixed picture: 0 the first, 1 the second, anything else the third. So
      // printd(1, d) formats with "yyyy.mm.dd HH:MM:ss".
      const double k = std::trunc(pic.N);
      picture = k == 0 ? QStringLiteral("D:yyyymmddHHMMss")
                : k == 1 ? QStringLiteral("yyyy.mm.dd HH:MM:ss")
                         : QStringLiteral("m/d/yy h:MM:ss tt");
    } else {
      picture = pic.ToStr();
    }
    // Cuts the milliseconds: 1999 becomes 1 second and is formatted as 1000.
    const double secs = std::trunc(date.O->Prim.N / 1000);
    // Each picture character is matched against the tokens: a few units of work apiece.
    FEngine->ChargeWork(picture.size() * 4);
    const QString text = UtilPrintd(picture, TjsEngine::EpochMsToLocal(secs * 1000));
    FEngine->ChargeWork(text.size());
    FEngine->CheckString(text);
    return TjsValue::Str(text);
  });
  AddFunction(e, util, QStringLiteral("scand"), 2, [this](const TjsValue&, const TjsArgs& AArgs) {
    QDateTime local;
    const QString picture = TjsEngine::ArgAt(AArgs, 0).ToStr(), text = TjsEngine::ArgAt(AArgs, 1).ToStr();
    FEngine->ChargeWork(picture.size() + text.size());
    // Text that does not fit the picture gives null, so scripts can test the result before using
    // it.
    if (!UtilScand(picture, text, local))
      return TjsValue::Null();
    return TjsValue::Obj(FEngine->NewDate(TjsEngine::LocalToEpochMs(local)));
  });
  AddFunction(e, util, QStringLiteral("printx"), 2, [this](const TjsValue&, const TjsArgs& AArgs) {
    const QString source = AArgs.size() > 1 ? AArgs[1].ToStr() : QString();
    const QString mask = TjsEngine::ArgAt(AArgs, 0).ToStr();
    // Mask and source are both walked; the result is at most their sum.
    FEngine->ChargeWork(mask.size() + source.size());
    const QString text = UtilPrintx(mask, source);
    FEngine->CheckString(text);
    return TjsValue::Str(text);
  });
  e.SetGlobal(QStringLiteral("util"), TjsValue::Obj(util));

  // Before the first field event, scripts thus find an empty event object instead of failing on an
  // undefined name.
  FEvent = e.NewObject(QStringLiteral("Event"));
  e.SetGlobal(QStringLiteral("event"), TjsValue::Obj(FEvent));
  // Runs last, so the prelude can use all host objects. Its declarations stay in the global scope
  // for later scripts. An error here is not caught and ends the construction.
  e.Eval(QString::fromUtf8(kPdfFormPrelude), TjsValue::Obj(e.FGlobal));
}

bool PdfSetFieldValueScripted(TpdfDocument& ADocument, const QString& AName, const QString& AValue,
                              QString& AMessage)
{
  bool ok = false;
  {
    // The block ends the host before the function returns, so that its destructor has finished the
    // filler by then. Every call builds a new host and therefore runs the document scripts again.
    TpdfFormScript host(&ADocument);
    ok = host.SetValue(AName, AValue, AMessage);
  }
  return ok;
}
