/*
 * Arrays, objects, Sets, Maps and iterators are held here as script source text in a value's
 * StringValue, and work on them goes through that text. An operation splits the text at its
 * top-level commas, has the expression evaluator turn the items into values, works on those
 * vectors, and writes literals back when a new collection results. The array and object parsers
 * are the common entry to this, and both charge the text length to the run's environment first.
 * Receivers are never altered in place: a mutating call hands back a changed copy and a flag, and
 * the caller stores it. A false result means refusal, while a missing element or property is a
 * success that yields undefined.
 */
#include "html/script/FvHtml.Script.Builtins.h"

#include "html/script/FvHtml.Script.Eval.h"
#include "html/script/FvHtml.Script.Text.h"

#include <cmath>

namespace {

// Strips every code unit up to 32 from both ends, so control characters go as well as blanks. The
// result is a view into the caller's text and must not outlive it.
QStringView Trimmed(QStringView AText)
{
  qsizetype b = 0, e = AText.size();
  while (b < e && AText[b].unicode() <= 32) ++b;
  while (e > b && AText[e - 1].unicode() <= 32) --e;
  return AText.mid(b, e - b);
}

bool Evaluate(const QString& AText, const QString& AEventName, const THtmlViewerDomEventResult& AEvent,
              TSimpleEventEnvironment* AVariables, TSimpleEventValue& AValue)
{
  return EvaluateScriptExpression(AText, AEventName, AEvent, AVariables, AValue);
}

// Accepts a finite number whose distance from its truncated value is within a tolerance that grows
// with its size. For 3.0000000000005 the distance is about 5e-13 and the limit 3e-12, so it passes
// as 3; 2.5 fails with a distance of 0.5. ATruncated is also written on that second kind of
// failure, so use it only after true.
bool IsWholeNumber(double AValue, double& ATruncated)
{
  if (!std::isfinite(AValue)) return false;
  ATruncated = std::trunc(AValue);
  const double diff = std::fabs(AValue - ATruncated);
  const double scale = std::min(std::fabs(AValue), std::fabs(ATruncated));
  return diff <= std::max(1e-12, 1e-12 * scale);
}

// The number is printed again and compared with the input, so only the canonical spelling counts
// as an index: "7" passes, while "07", "+7", " 7" and "-0" fail. AIndex is written only on
// success.
bool ParseInt32Text(const QString& AText, int64_t& AIndex)
{
  bool ok = false;
  const int v = AText.toInt(&ok);
  if (!ok || QString::number(v) != AText) return false;
  AIndex = v;
  return true;
}

// The array is returned even when its text is too long; AOk carries the verdict and has to be
// tested before the value is used.
TSimpleEventValue NewArray(const TSimpleEventValues& AValues, bool& AOk)
{
  const QString text = ScriptElementsToText(AValues);
  AOk = text.size() <= kScriptMaxCollectionText;
  return TSimpleEventValue::Composite(sevArray, text);
}

// Writes the two-element array text directly and does not measure it. The length test falls on the
// larger text that the pair ends up in.
TSimpleEventValue PairValue(const TSimpleEventValue& A, const TSimpleEventValue& B)
{
  return TSimpleEventValue::Composite(
    sevArray, u'[' + SimpleEventValueToScriptLiteral(A) + u',' + SimpleEventValueToScriptLiteral(B) + u']');
}

// Linear search that returns the first match or -1. Equality is that of SameScriptValue, so
// composites without a reference id never match and are kept side by side.
int IndexOfSame(const TSimpleEventValues& AValues, const TSimpleEventValue& AValue)
{
  for (size_t i = 0; i < AValues.size(); ++i)
    if (SameScriptValue(AValues[i], AValue)) return int(i);
  return -1;
}

// The two first elements of an entry array (holes as undefined).
bool EntryPair(const TSimpleEventValue& AEntry, bool APresent, const QString& AEventName,
               const THtmlViewerDomEventResult& AEvent, TSimpleEventEnvironment* AVariables, TSimpleEventValue& AKey,
               TSimpleEventValue& AValue)
{
  // An entry needs at least two written items, and further ones are ignored. [1] is refused,
  // [1,2,3] gives key 1 and value 2, and [,5] gives an undefined key with value 5.
  if (!APresent || AEntry.Kind != sevArray) return false;
  TSimpleEventValues items;
  TSimpleEventPresence present;
  if (!ParseScriptArrayText(AEntry.StringValue, AEventName, AEvent, AVariables, items, present) || items.size() < 2)
    return false;
  AKey = present[0] ? items[0] : TSimpleEventValue();
  AValue = present[1] ? items[1] : TSimpleEventValue();
  return true;
}

TSimpleEventValue NumberResult(double AValue) { return TSimpleEventValue::Number(AValue); }

}  // namespace

bool IsScriptErrorClassName(QStringView AName)
{
  static const char16_t* const kNames[] = {u"Error",       u"EvalError", u"RangeError", u"ReferenceError",
                                           u"SyntaxError", u"TypeError", u"URIError",   u"AggregateError"};
  for (const char16_t* n : kNames)
    if (AName.compare(QStringView(n), Qt::CaseInsensitive) == 0) return true;
  return false;
}

// One pass with a counter for each bracket kind; a comma splits only while all three are zero and
// no string is open. On false, AItems may still hold the items found so far.
bool ScriptListItems(QStringView AText, QStringList& AItems)
{
  AItems.clear();
  // A blank list has no items at all. Without this exit the rules below would still have to tell
  // [] apart from a list with one hole.
  if (Trimmed(AText).isEmpty()) return true;
  int paren = 0, square = 0, brace = 0;
  QChar quote;
  bool inString = false;
  qsizetype start = 0;
  for (qsizetype i = 0; i < AText.size(); ++i) {
    const QChar c = AText[i];
    if (inString) {
      // A backslash takes the next character with it, so an escaped quote does not close the
      // string.
      if (c == u'\\') ++i;
      else if (c == quote) inString = false;
      continue;
    }
    switch (c.unicode()) {
      // Backtick text is treated like any other string, which keeps commas and brackets inside it
      // from being counted.
      case u'"': case u'\'': case u'`': inString = true; quote = c; break;
      case u'(': ++paren; break;
      case u')': if (--paren < 0) return false; break;
      case u'[': ++square; break;
      case u']': if (--square < 0) return false; break;
      case u'{': ++brace; break;
      case u'}': if (--brace < 0) return false; break;
      case u',':
        if (paren == 0 && square == 0 && brace == 0) {
          // The item is added even when it is empty, because the array parser reads an empty item
          // as a hole. "1,,2" gives three items, the middle one empty.
          AItems.append(Trimmed(AText.mid(start, i - start)).toString());
          start = i + 1;
        }
        break;
      default: break;
    }
  }
  if (inString || paren || square || brace) return false;
  // The text after the last comma counts only if something is there: "1,2," gives two items, and
  // "," alone gives one empty item.
  const QStringView last = Trimmed(AText.mid(start));
  if (!last.isEmpty()) AItems.append(last.toString());
  return true;
}

// Scans with the same string and bracket rules as ScriptListItems. Being 1-based, the result r
// splits the text as left(r - 1) and mid(r): for "a:b":1 with its quotes, the colon inside the
// string is skipped, r is 6, the name is the first five characters and the value is 1. A surplus
// closing bracket also gives 0.
qsizetype FindTopLevelColon(QStringView AText)
{
  int paren = 0, square = 0, brace = 0;
  QChar quote;
  bool inString = false;
  for (qsizetype i = 0; i < AText.size(); ++i) {
    const QChar c = AText[i];
    if (inString) {
      if (c == u'\\') ++i;
      else if (c == quote) inString = false;
      continue;
    }
    switch (c.unicode()) {
      case u'"': case u'\'': case u'`': inString = true; quote = c; break;
      case u'(': ++paren; break;
      case u')': if (--paren < 0) return 0; break;
      case u'[': ++square; break;
      case u']': if (--square < 0) return 0; break;
      case u'{': ++brace; break;
      case u'}': if (--brace < 0) return 0; break;
      case u':': if (paren == 0 && square == 0 && brace == 0) return i + 1; break;
      default: break;
    }
  }
  return 0;
}

// AValues and APresent grow together, so index i means the same element in both. Items are
// evaluated from left to right and the first failure ends the call, which can leave both vectors
// partly filled; use them only after true.
bool ParseScriptArrayText(const QString& AText, const QString& AEventName, const THtmlViewerDomEventResult& AEventResult,
                          TSimpleEventEnvironment* AVariables, TSimpleEventValues& AValues, TSimpleEventPresence& APresent)
{
  AValues.clear();
  APresent.clear();
  if (AText.size() < 2 || AText.front() != u'[' || AText.back() != u']') return false;
  // The charge comes before the split, so a refusal stops the work before any element is
  // evaluated. It is made again on each parse, since no parsed form is kept between calls.
  if (!ChargeScriptText(AVariables, AText.size())) return false;
  QStringList items;
  if (!ScriptListItems(QStringView(AText).mid(1, AText.size() - 2), items)) return false;
  for (const QString& item : items) {
    if (item.isEmpty()) {
      // A hole still takes a slot with a default value, so that later elements keep their index.
      // Readers must look at APresent to tell it from a written element.
      AValues.emplace_back();
      APresent.push_back(false);
      continue;
    }
    // Spread items are refused outright, because one item here always stands for exactly one
    // element.
    if (item.startsWith(u"...")) return false;
    TSimpleEventValue v;
    if (!Evaluate(item, AEventName, AEventResult, AVariables, v)) return false;
    AValues.push_back(v);
    APresent.push_back(true);
  }
  return true;
}

// ANames and AValues run parallel, with each name held once in order of first appearance. As with
// arrays, a failure can leave them partly filled.
bool ParseScriptObjectText(const QString& AText, const QString& AEventName, const THtmlViewerDomEventResult& AEventResult,
                           TSimpleEventEnvironment* AVariables, QStringList& ANames, TSimpleEventValues& AValues)
{
  ANames.clear();
  AValues.clear();
  if (AText.size() < 2 || AText.front() != u'{' || AText.back() != u'}') return false;
  if (!ChargeScriptText(AVariables, AText.size())) return false;
  QStringList items;
  if (!ScriptListItems(QStringView(AText).mid(1, AText.size() - 2), items)) return false;
  for (const QString& item : items) {
    // Objects have no holes, so {a:1,,b:2} is refused. A single trailing comma is accepted, since
    // ScriptListItems adds no item for it.
    if (item.isEmpty() || item.startsWith(u"...")) return false;
    const qsizetype colon = FindTopLevelColon(item);
    // Without a colon the whole item serves as both name and value, so {a} stores the value of the
    // variable a under the name a.
    const QString nameText = colon ? Trimmed(QStringView(item).left(colon - 1)).toString() : item;
    const QString valueText = colon ? Trimmed(QStringView(item).mid(colon)).toString() : item;
    if (nameText.isEmpty() || valueText.isEmpty()) return false;
    QString name;
    const QChar first = nameText.front();
    // Computed names in square brackets are not supported and fail the whole object.
    if (first == u'[') return false;
    // A quoted name goes through the evaluator, so the property gets the string's value and not
    // its source spelling with quotes.
    if (IsScriptQuote(first)) {
      TSimpleEventValue n;
      if (!Evaluate(nameText, AEventName, AEventResult, AVariables, n) || n.Kind != sevString) return false;
      name = n.StringValue;
    } else if ((first >= u'0' && first <= u'9') || first == u'.') {
      // Digits with an optional fraction only; the property is named by its number text.
      qsizetype i = 0, digits = 0;
      // isDigit also accepts digits of other scripts; the test against 128 limits it to ASCII.
      while (i < nameText.size() && nameText[i].isDigit() && nameText[i].unicode() < 128) { ++i; ++digits; }
      if (i < nameText.size() && nameText[i] == u'.') {
        ++i;
        while (i < nameText.size() && nameText[i] >= u'0' && nameText[i] <= u'9') { ++i; ++digits; }
      }
      // The whole name must have been consumed, so 1e3 and 0x10 are refused, and a lone "." fails
      // for lack of digits.
      if (i != nameText.size() || digits == 0 || (first == u'.' && nameText.size() < 2)) return false;
      TSimpleEventValue n;
      if (!Evaluate(nameText, AEventName, AEventResult, AVariables, n) || n.Kind != sevNumber) return false;
      name = ScriptNumberToText(n.NumberValue);
    } else if (IsScriptIdentifierStart(first)) {
      for (QChar c : nameText)
        if (!IsScriptIdentifierChar(c)) return false;
      name = nameText;
    } else {
      return false;
    }
    TSimpleEventValue v;
    if (!Evaluate(valueText, AEventName, AEventResult, AVariables, v)) return false;
    // A repeated name overwrites the value but keeps its first position: {a:1,b:2,a:3} yields a=3,
    // then b=2. This keeps ANames free of duplicates, so the indexOf lookups elsewhere are
    // unambiguous.
    const qsizetype seen = ANames.indexOf(name);
    if (seen >= 0) {
      AValues[size_t(seen)] = v;
    } else {
      ANames.append(name);
      AValues.push_back(v);
    }
  }
  return true;
}

QString ScriptElementsToText(const TSimpleEventValues& AValues, const TSimpleEventPresence* APresent)
{
  QString out(1, u'[');
  for (size_t i = 0; i < AValues.size(); ++i) {
    if (i) out += u',';
    // A null APresent means that every element is written. An index beyond the end of APresent
    // counts as a hole.
    if (!APresent || (i < APresent->size() && (*APresent)[i])) out += SimpleEventValueToScriptLiteral(AValues[i]);
  }
  out += u']';
  return out;
}

// Gives the elements of anything that can be iterated here: strings, arrays, Sets, Maps and
// iterators. Map elements come out as entry arrays and holes stay marked in APresent; callers turn
// them into undefined where they need dense values. Other kinds, undefined and plain objects
// included, are refused.
bool ScriptValueElements(const TSimpleEventValue& AValue, const QString& AEventName,
                         const THtmlViewerDomEventResult& AEventResult, TSimpleEventEnvironment* AVariables,
                         TSimpleEventValues& AValues, TSimpleEventPresence& APresent)
{
  AValues.clear();
  APresent.clear();
  switch (AValue.Kind) {
    case sevString:
      // A string yields one element per QChar, so its length can be checked against the entry
      // limit before anything is built.
      if (AValue.StringValue.size() > kScriptMaxCollectionEntries) return false;
      for (QChar c : AValue.StringValue) {
        AValues.push_back(TSimpleEventValue::String(QString(c)));
        APresent.push_back(true);
      }
      return true;
    case sevArray:
    case sevSet:
    case sevMap:
    case sevIterator: {
      if (AValue.StringValue.size() > kScriptMaxCollectionText) return false;
      if (!ParseScriptArrayText(AValue.StringValue, AEventName, AEventResult, AVariables, AValues, APresent))
        return false;
      if (AValue.Kind == sevIterator) {
        // An iterator's text keeps all its items, and NumberValue counts those already read.
        // [10,20,30] with NumberValue 2 leaves only 30.
        double k = std::trunc(AValue.NumberValue);
        // Written as a negated comparison so that NaN also becomes 0, as negative positions do.
        if (!(k > 0)) k = 0;
        // Clamping to the element count keeps the erase ranges valid for a position past the end.
        const size_t drop = size_t(std::min<double>(k, double(AValues.size())));
        AValues.erase(AValues.begin(), AValues.begin() + qsizetype(drop));
        APresent.erase(APresent.begin(), APresent.begin() + qsizetype(drop));
      }
      // The count is taken after the read items are dropped, so for an iterator only the remaining
      // ones matter.
      return AValues.size() <= size_t(kScriptMaxCollectionEntries);
    }
    default: return false;
  }
}

// Splits a Map's text into parallel key and value lists. One entry that is not a pair fails the
// whole call. Keys are not checked for duplicates here; construction and "set" keep them unique.
bool ScriptMapEntries(const TSimpleEventValue& AMap, const QString& AEventName, const THtmlViewerDomEventResult& AEventResult,
                      TSimpleEventEnvironment* AVariables, TSimpleEventValues& AKeys, TSimpleEventValues& AValues)
{
  AKeys.clear();
  AValues.clear();
  if (AMap.Kind != sevMap || AMap.StringValue.size() > kScriptMaxCollectionText) return false;
  TSimpleEventValues entries;
  TSimpleEventPresence present;
  if (!ParseScriptArrayText(AMap.StringValue, AEventName, AEventResult, AVariables, entries, present) ||
      entries.size() > size_t(kScriptMaxCollectionEntries))
    return false;
  for (size_t i = 0; i < entries.size(); ++i) {
    TSimpleEventValue k, v;
    if (!EntryPair(entries[i], present[i], AEventName, AEventResult, AVariables, k, v)) return false;
    AKeys.push_back(k);
    AValues.push_back(v);
  }
  return true;
}

// The inverse of ScriptMapEntries: keys 1, 2 with values 3, 4 become [[1,3],[2,4]]. The shorter
// list sets the number of entries, and the caller must check the length.
QString ScriptEntriesText(const TSimpleEventValues& AKeys, const TSimpleEventValues& AValues)
{
  QString out(1, u'[');
  for (size_t i = 0; i < AKeys.size() && i < AValues.size(); ++i) {
    if (i) out += u',';
    out += u'[' + SimpleEventValueToScriptLiteral(AKeys[i]) + u',' + SimpleEventValueToScriptLiteral(AValues[i]) + u']';
  }
  out += u']';
  return out;
}

void ScriptEntryPairs(const TSimpleEventValues& AKeys, const TSimpleEventValues& AValues, TSimpleEventValues& APairs)
{
  APairs.clear();
  for (size_t i = 0; i < AKeys.size() && i < AValues.size(); ++i) APairs.push_back(PairValue(AKeys[i], AValues[i]));
}

// The items are written into the iterator's own text, so elements added to the source collection
// later do not appear in it. NumberValue is the read position that "next" advances. The text
// length is left for the caller to check.
TSimpleEventValue NewScriptIterator(const TSimpleEventValues& AItems, const QString& ATypeName)
{
  TSimpleEventValue v = TSimpleEventValue::Composite(sevIterator, ScriptElementsToText(AItems), ATypeName);
  v.NumberValue = 0;
  return v;
}

// Class names match ignoring case, and any name other than an error class, Set or Map gives false.
// AValue may already be filled when the final length test fails, so it is valid only after true.
bool ConstructScriptBuiltin(const QString& AClassName, const QString& AEventName, const TSimpleEventValues& AArguments,
                            const THtmlViewerDomEventResult& AEventResult, TSimpleEventEnvironment* AVariables,
                            TSimpleEventValue& AValue)
{
  AValue = TSimpleEventValue();
  if (IsScriptErrorClassName(AClassName)) {
    // AggregateError takes its message from the second argument, the other error classes from the
    // first.
    const size_t at = AClassName.compare(u"AggregateError", Qt::CaseInsensitive) == 0 ? 1 : 0;
    QString message;
    // An absent or undefined message leaves the text empty instead of storing the word for
    // undefined.
    if (AArguments.size() > at && AArguments[at].Kind != sevUndefined) message = SimpleEventValueToString(AArguments[at]);
    AValue = TSimpleEventValue::Composite(sevError, message, AClassName);
    return true;
  }
  const bool isSet = AClassName.compare(u"Set", Qt::CaseInsensitive) == 0;
  const bool isMap = AClassName.compare(u"Map", Qt::CaseInsensitive) == 0;
  if (!isSet && !isMap) return false;
  // Extra arguments are refused, not ignored. With no argument at all the element list stays empty
  // and an empty collection results.
  if (AArguments.size() > 1) return false;
  TSimpleEventValues elements;
  TSimpleEventPresence present;
  if (AArguments.size() == 1 &&
      !ScriptValueElements(AArguments[0], AEventName, AEventResult, AVariables, elements, present))
    return false;
  if (isSet) {
    TSimpleEventValues members;
    for (size_t i = 0; i < elements.size(); ++i) {
      const TSimpleEventValue m = present[i] ? elements[i] : TSimpleEventValue();
      // Only the first of equal members is kept, in insertion order: [1,2,1] becomes the members 1
      // and 2.
      if (IndexOfSame(members, m) < 0) members.push_back(m);
    }
    AValue = TSimpleEventValue::Composite(sevSet, ScriptElementsToText(members), QStringLiteral("Set"));
    return AValue.StringValue.size() <= kScriptMaxCollectionText;
  }
  TSimpleEventValues keys, values;
  for (size_t i = 0; i < elements.size(); ++i) {
    TSimpleEventValue k, v;
    if (!EntryPair(elements[i], present[i], AEventName, AEventResult, AVariables, k, v)) return false;
    // For a repeated key the later value wins at the earlier position: [[1,2],[3,4],[1,5]] becomes
    // 1 to 5, then 3 to 4.
    const int seen = IndexOfSame(keys, k);
    if (seen >= 0) {
      values[size_t(seen)] = v;
    } else {
      keys.push_back(k);
      values.push_back(v);
    }
  }
  AValue = TSimpleEventValue::Composite(sevMap, ScriptEntriesText(keys, values), QStringLiteral("Map"));
  return AValue.StringValue.size() <= kScriptMaxCollectionText;
}

// Dispatches on the receiver's kind. The collection cases first decide whether name, call form and
// argument count fit, and only then parse the text, so an unsupported member costs no charge.
// False therefore covers both "not a member handled here" and a failed evaluation or exceeded
// limit.
bool CallScriptBuiltinMember(const TSimpleEventValue& AReceiver, const QString& AMember, const QString& AEventName,
                             bool AIsCall, const TSimpleEventValues& AArguments,
                             const THtmlViewerDomEventResult& AEventResult, TSimpleEventEnvironment* AVariables,
                             TSimpleEventValue& AResult, TSimpleEventValue& AChangedReceiver, bool& AReceiverChanged)
{
  AResult = TSimpleEventValue();
  AChangedReceiver = AReceiver;
  AReceiverChanged = false;
  // Built-in member names match ignoring case; script-defined property names, in the object case
  // below, do not.
  const auto is = [&](const char16_t* AName) { return AMember.compare(QStringView(AName), Qt::CaseInsensitive) == 0; };
  const bool noArgs = AIsCall && AArguments.empty();
  const bool oneArg = AIsCall && AArguments.size() == 1;
  const QString& ev = AEventName;
  switch (AReceiver.Kind) {
    case sevBuiltin: {
      const QString& type = AReceiver.TypeName;
      if (AMember.isEmpty()) {
        // Only error classes can be called directly, as in Error("x"); Set and Map are refused in
        // this form.
        return AIsCall && IsScriptErrorClassName(type) &&
               ConstructScriptBuiltin(type, ev, AArguments, AEventResult, AVariables, AResult);
      }
      if (type.compare(u"Object", Qt::CaseInsensitive) == 0 && oneArg && (is(u"keys") || is(u"values") || is(u"entries"))) {
        // Object.keys, values and entries take plain objects only; arrays and strings are refused.
        if (AArguments[0].Kind != sevObject) return false;
        QStringList names;
        TSimpleEventValues values;
        if (!ParseScriptObjectText(AArguments[0].StringValue, ev, AEventResult, AVariables, names, values) ||
            names.size() > kScriptMaxCollectionEntries)
          return false;
        TSimpleEventValues out;
        for (qsizetype i = 0; i < names.size(); ++i) {
          const TSimpleEventValue name = TSimpleEventValue::String(names[i]);
          if (is(u"keys")) out.push_back(name);
          else if (is(u"values")) out.push_back(values[size_t(i)]);
          else out.push_back(PairValue(name, values[size_t(i)]));
        }
        bool ok = false;
        AResult = NewArray(out, ok);
        return ok;
      }
      if (type.compare(u"Array", Qt::CaseInsensitive) == 0 && oneArg && is(u"from")) {
        TSimpleEventValues elements;
        TSimpleEventPresence present;
        if (!ScriptValueElements(AArguments[0], ev, AEventResult, AVariables, elements, present)) return false;
        // Array.from gives a dense result: holes of the source become real undefined elements,
        // written as such into the new text.
        for (size_t i = 0; i < elements.size(); ++i)
          if (!present[i]) elements[i] = TSimpleEventValue();
        bool ok = false;
        AResult = NewArray(elements, ok);
        return ok;
      }
      return false;
    }
    case sevError:
      if (!AIsCall && is(u"name")) { AResult = TSimpleEventValue::String(AReceiver.TypeName); return true; }
      if (!AIsCall && is(u"message")) { AResult = TSimpleEventValue::String(AReceiver.StringValue); return true; }
      if (noArgs && is(u"toString")) { AResult = TSimpleEventValue::String(SimpleEventValueToString(AReceiver)); return true; }
      return false;
    case sevString:
      if (!AIsCall && is(u"length")) { AResult = NumberResult(double(AReceiver.StringValue.size())); return true; }
      return false;
    case sevArray: {
      const bool wantsLength = !AIsCall && is(u"length");
      const bool wantsAt = oneArg && is(u"at");
      const bool wantsIterator = noArgs && (is(u"keys") || is(u"values") || is(u"entries"));
      if (!wantsLength && !wantsAt && !wantsIterator) return false;
      double index = 0;
      if (wantsAt) {
        double d = 0;
        // The argument is checked before the array is parsed. A position that is not a whole
        // number fails the call and is not rounded.
        if (!TryScriptValueToNumber(AArguments[0], d) || !IsWholeNumber(d, index)) return false;
      }
      TSimpleEventValues elements;
      TSimpleEventPresence present;
      if (!ParseScriptArrayText(AReceiver.StringValue, ev, AEventResult, AVariables, elements, present)) return false;
      const double n = double(elements.size());
      if (wantsLength) {
        AResult = NumberResult(n);
        return true;
      }
      if (wantsAt) {
        // Negative positions count from the end: at(-1) on three elements becomes 2. Whatever is
        // still out of range, or hits a hole, leaves AResult undefined and succeeds.
        if (index < 0) index += n;
        if (index >= 0 && index < n && present[size_t(index)]) AResult = elements[size_t(index)];
        return true;
      }
      // This limit concerns the iterator forms only; length and at have already returned by now.
      if (elements.size() > size_t(kScriptMaxCollectionEntries)) return false;
      TSimpleEventValues items;
      for (size_t i = 0; i < elements.size(); ++i) {
        // Iterators do not skip holes: keys gives their index, values and entries give undefined.
        const TSimpleEventValue e = present[i] ? elements[i] : TSimpleEventValue();
        if (is(u"keys")) items.push_back(NumberResult(double(i)));
        else if (is(u"values")) items.push_back(e);
        else items.push_back(PairValue(NumberResult(double(i)), e));
      }
      AResult = NewScriptIterator(items, QStringLiteral("Array"));
      return AResult.StringValue.size() <= kScriptMaxCollectionText;
    }
    case sevSet: {
      const bool wantsSize = !AIsCall && is(u"size");
      const bool wantsHas = oneArg && is(u"has");
      const bool wantsAdd = oneArg && is(u"add");
      const bool wantsIterator = noArgs && (is(u"keys") || is(u"values") || is(u"entries"));
      if (!wantsSize && !wantsHas && !wantsAdd && !wantsIterator) return false;
      TSimpleEventValues members;
      TSimpleEventPresence present;
      if (!ScriptValueElements(AReceiver, ev, AEventResult, AVariables, members, present)) return false;
      for (size_t i = 0; i < members.size(); ++i)
        if (!present[i]) members[i] = TSimpleEventValue();
      if (wantsSize) { AResult = NumberResult(double(members.size())); return true; }
      if (wantsHas) { AResult = TSimpleEventValue::Boolean(IndexOfSame(members, AArguments[0]) >= 0); return true; }
      if (wantsAdd) {
        // Adding a member that is already there succeeds without raising AReceiverChanged, so the
        // caller has nothing to store.
        if (IndexOfSame(members, AArguments[0]) < 0) {
          if (members.size() >= size_t(kScriptMaxCollectionEntries)) return false;
          members.push_back(AArguments[0]);
          const QString text = ScriptElementsToText(members);
          if (text.size() > kScriptMaxCollectionText) return false;
          // Only the text of the copy is replaced, and only after both limits have passed. The
          // other fields, ReferenceId among them, stay as they were, so the stored Set keeps its
          // identity.
          AChangedReceiver.StringValue = text;
          AReceiverChanged = true;
        }
        // The result is the Set itself, which lets a script chain further calls on it.
        AResult = AChangedReceiver;
        return true;
      }
      TSimpleEventValues items;
      // A Set has no separate keys, so keys equals values and entries pairs each member with
      // itself.
      for (const TSimpleEventValue& m : members) items.push_back(is(u"entries") ? PairValue(m, m) : m);
      AResult = NewScriptIterator(items, QStringLiteral("Set"));
      return AResult.StringValue.size() <= kScriptMaxCollectionText;
    }
    case sevMap: {
      const bool wantsSize = !AIsCall && is(u"size");
      const bool wantsGet = oneArg && (is(u"get") || is(u"has"));
      const bool wantsSet = AIsCall && AArguments.size() == 2 && is(u"set");
      const bool wantsIterator = noArgs && (is(u"keys") || is(u"values") || is(u"entries"));
      if (!wantsSize && !wantsGet && !wantsSet && !wantsIterator) return false;
      TSimpleEventValues keys, values;
      if (!ScriptMapEntries(AReceiver, ev, AEventResult, AVariables, keys, values)) return false;
      if (wantsSize) { AResult = NumberResult(double(keys.size())); return true; }
      if (wantsGet) {
        const int at = IndexOfSame(keys, AArguments[0]);
        if (is(u"has")) AResult = TSimpleEventValue::Boolean(at >= 0);
        else if (at >= 0) AResult = values[size_t(at)];
        return true;
      }
      if (wantsSet) {
        const int at = IndexOfSame(keys, AArguments[0]);
        if (at >= 0) {
          // Replacing a value keeps the key's place in the order, and the entry limit applies only
          // to new keys.
          values[size_t(at)] = AArguments[1];
        } else {
          if (keys.size() >= size_t(kScriptMaxCollectionEntries)) return false;
          keys.push_back(AArguments[0]);
          values.push_back(AArguments[1]);
        }
        const QString text = ScriptEntriesText(keys, values);
        // On this exit AChangedReceiver is still the untouched copy and AReceiverChanged is false,
        // so a refused "set" changes nothing.
        if (text.size() > kScriptMaxCollectionText) return false;
        AChangedReceiver.StringValue = text;
        AReceiverChanged = true;
        AResult = AChangedReceiver;
        return true;
      }
      TSimpleEventValues items;
      if (is(u"keys")) items = keys;
      else if (is(u"values")) items = values;
      else ScriptEntryPairs(keys, values, items);
      AResult = NewScriptIterator(items, QStringLiteral("Map"));
      return AResult.StringValue.size() <= kScriptMaxCollectionText;
    }
    case sevIterator: {
      if (!noArgs || !is(u"next") || AReceiver.StringValue.size() > kScriptMaxCollectionText) return false;
      TSimpleEventValues items;
      TSimpleEventPresence present;
      if (!ParseScriptArrayText(AReceiver.StringValue, ev, AEventResult, AVariables, items, present)) return false;
      double k = std::trunc(AReceiver.NumberValue);
      if (!(k > 0)) k = 0;
      if (k < double(items.size())) {
        // With items [7,8] and position 1 this returns {value:8,done:false} and moves the copy to
        // 2. The next call finds 2 not below the count and reports done.
        const size_t i = size_t(k);
        const TSimpleEventValue item = present[i] ? items[i] : TSimpleEventValue();
        AResult = TSimpleEventValue::Composite(
          sevObject, QStringLiteral("{value:") + SimpleEventValueToScriptLiteral(item) + QStringLiteral(",done:false}"));
        // The advance exists only in the changed copy; if the caller does not store it, the next
        // call returns the same item again.
        AChangedReceiver.NumberValue = k + 1;
        AReceiverChanged = true;
      } else {
        // An exhausted iterator reports no change, so further calls keep giving the same answer.
        AResult = TSimpleEventValue::Composite(sevObject, QStringLiteral("{value:undefined,done:true}"));
      }
      return true;
    }
    case sevObject: {
      const bool wantsHas = oneArg && is(u"hasOwnProperty");
      // hasOwnProperty is the only call handled on an object. Any other call is refused, while
      // reading a name without calling it goes on to the property lookup.
      if (!wantsHas && (AIsCall || AMember.isEmpty())) return false;
      QStringList names;
      TSimpleEventValues values;
      if (!ParseScriptObjectText(AReceiver.StringValue, ev, AEventResult, AVariables, names, values)) return false;
      if (wantsHas) {
        // The argument is turned into text first, since property names are strings:
        // hasOwnProperty(1) looks for "1".
        AResult = TSimpleEventValue::Boolean(names.contains(SimpleEventValueToString(AArguments[0])));
        return true;
      }
      const qsizetype at = names.indexOf(AMember);
      if (at >= 0) AResult = values[size_t(at)];
      return true;
    }
    default: return false;
  }
}

// Brings the key to text first, so that a[1] and a["1"] take the same path. Arrays and strings
// then need a canonical 32-bit integer, while objects look the text up as a property name.
bool ScriptIndexAccess(const TSimpleEventValue& AReceiver, const TSimpleEventValue& AKey, const QString& AEventName,
                       const THtmlViewerDomEventResult& AEventResult, TSimpleEventEnvironment* AVariables,
                       TSimpleEventValue& AValue)
{
  AValue = TSimpleEventValue();
  QString key;
  double d = 0, whole = 0;
  if (AKey.Kind == sevString) key = AKey.StringValue;
  else if (TryScriptValueToNumber(AKey, d) && IsWholeNumber(d, whole)) key = QString::number(whole, 'f', 0);
  else return false;
  // Negative zero can print as "-0", which ParseInt32Text would refuse, so it is folded into index
  // 0.
  if (key == u"-0") key = QStringLiteral("0");
  int64_t index = 0;
  switch (AReceiver.Kind) {
    case sevArray: {
      // Names such as "length" fail here, as this function handles elements only; member reads
      // belong to CallScriptBuiltinMember.
      if (!ParseInt32Text(key, index)) return false;
      TSimpleEventValues elements;
      TSimpleEventPresence present;
      if (!ParseScriptArrayText(AReceiver.StringValue, AEventName, AEventResult, AVariables, elements, present))
        return false;
      // Negative or too large indexes and holes leave AValue undefined and count as success.
      // Unlike at, a negative index does not count from the end.
      if (index >= 0 && index < int64_t(elements.size()) && present[size_t(index)]) AValue = elements[size_t(index)];
      return true;
    }
    case sevString:
      if (!ParseInt32Text(key, index)) return false;
      if (index >= 0 && index < AReceiver.StringValue.size())
        AValue = TSimpleEventValue::String(QString(AReceiver.StringValue[qsizetype(index)]));
      return true;
    case sevObject: {
      QStringList names;
      TSimpleEventValues values;
      if (!ParseScriptObjectText(AReceiver.StringValue, AEventName, AEventResult, AVariables, names, values))
        return false;
      const qsizetype at = names.indexOf(key);
      if (at >= 0) AValue = values[size_t(at)];
      return true;
    }
    default: return false;
  }
}

// Compares without any conversion, so the number 1 and the string "1" differ. Set members, Map
// keys and their lookups all rest on this result through IndexOfSame.
bool SameScriptValue(const TSimpleEventValue& A, const TSimpleEventValue& B)
{
  if (A.Kind != B.Kind) return false;
  switch (A.Kind) {
    case sevUndefined:
    case sevNull: return true;
    case sevBoolean: return A.BooleanValue == B.BooleanValue;
    // Plain floating-point equality, under which 0 and -0 are the same key.
    case sevNumber: return A.NumberValue == B.NumberValue;
    case sevString: return A.StringValue == B.StringValue;
    case sevBuiltin: return A.TypeName.compare(B.TypeName, Qt::CaseInsensitive) == 0;
    // Composites are compared by id and never by content. An id of 0 means no identity, so such a
    // value does not even equal itself.
    default: return A.ReferenceId != 0 && A.ReferenceId == B.ReferenceId;
  }
}
