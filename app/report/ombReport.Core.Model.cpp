/*
 * Turns report values into the rows of a property sheet and back, and stores conditional formats
 * and report parameters as JSON text. A row carries a Value, the locale-independent text the
 * ZrRead functions accept, and a Display for the user, such as "12500" beside a length in mm. The
 * readers return a typed value or raise EzrError with the caption of the setting in front. The two
 * JSON readers build their list locally and return it only after the last entry passed, so a
 * raised error hands out no partial list. ZrNormalizeParameterValue brings entered parameter text
 * into one stored form per type. Apart from constant patterns no state is kept between calls.
 */
#include "app/report/ombReport.Core.Model.h"

#include "app/report/ombReport.Core.Expressions.h"
#include "platform/rtl/FvRtl.DateTime.h"
#include "platform/rtl/FvRtl.Format.h"
#include "platform/rtl/FvRtl.Json.h"

#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>

#include <cmath>
#include <unordered_set>

namespace {

// The user's number format without group separators, as the patterns "0.0" and "0.##" write.
QLocale UserFormat()
{
  // Built on each call, so a changed default locale shows up in the next text.
  QLocale locale;
  locale.setNumberOptions(QLocale::OmitGroupSeparator);
  return locale;
}

// Common base of the factories below. Limits and options keep the defaults of TzrProperty; Length,
// Number and Enum fill them in afterwards.
TzrProperty Row(const QString& ACategory, const QString& AKey, const QString& ACaption, TzrPropertyKind AKind,
                const QString& AValue, const QString& ADisplay)
{
  TzrProperty p;
  p.Category = ACategory;
  p.Key = AKey;
  p.Caption = ACaption;
  p.Kind = AKind;
  p.Value = AValue;
  p.Display = ADisplay;
  return p;
}

}  // namespace

TzrProperty TzrProperty::Make(const QString& AKey, const QString& ACaption, const QString& AValue)
{
  return Row(QStringLiteral("Allgemein"), AKey, ACaption, pkReadOnly, AValue, AValue);
}

TzrProperty TzrProperty::ReadOnly(const QString& ACategory, const QString& AKey, const QString& ACaption,
                                  const QString& AValue)
{
  return Row(ACategory, AKey, ACaption, pkReadOnly, AValue, AValue);
}

TzrProperty TzrProperty::Text(const QString& ACategory, const QString& AKey, const QString& ACaption,
                              const QString& AValue)
{
  return Row(ACategory, AKey, ACaption, pkText, AValue, AValue);
}

TzrProperty TzrProperty::Event(const QString& ACategory, const QString& AKey, const QString& ACaption,
                               const QString& AValue)
{
  return Row(ACategory, AKey, ACaption, pkEvent, AValue, AValue);
}

TzrProperty TzrProperty::Name(const QString& ACategory, const QString& AKey, const QString& ACaption,
                              const QString& AValue)
{
  return Row(ACategory, AKey, ACaption, pkName, AValue, AValue);
}

TzrProperty TzrProperty::Length(const QString& ACategory, const QString& AKey, const QString& ACaption,
                                TzrLength AValue, TzrLength AMin, TzrLength AMax)
{
  TzrProperty p = Row(ACategory, AKey, ACaption, pkLength, QString::number(AValue), ZrLengthText(AValue));
  p.MinValue = double(AMin);
  p.MaxValue = double(AMax);
  return p;
}

// Only the Display is rounded and carries the unit. The Value comes unrounded from ZrNumberText
// with a dot, so editing a row does not depend on the locale or on the two shown decimals.
TzrProperty TzrProperty::Number(const QString& ACategory, const QString& AKey, const QString& ACaption,
                                double AValue, double AMin, double AMax, const QString& AUnit)
{
  // "0.##": at most two decimals, none written when they are zero.
  QString display = UserFormat().toString(AValue, 'f', 2);
  const QString point = UserFormat().decimalPoint();
  // Zeros are cut only behind a decimal point, so a text without one keeps its digits: "2.50"
  // becomes "2.5", and "3.00" becomes "3." and then "3".
  if (display.contains(point)) {
    while (display.endsWith(u'0')) display.chop(1);
    if (display.endsWith(point)) display.chop(point.size());
  }
  // A small negative number such as -0.001 rounds to "-0.00", which the trimming leaves as "-0".
  if (display == u"-0") display = QStringLiteral("0");
  if (!AUnit.isEmpty()) display += u' ' + AUnit;
  TzrProperty p = Row(ACategory, AKey, ACaption, pkNumber, ZrNumberText(AValue), display);
  p.MinValue = AMin;
  p.MaxValue = AMax;
  return p;
}

// The Value is the word ZrReadBool accepts; "Ja" and "Nein" are for display only and would raise
// there.
TzrProperty TzrProperty::Bool(const QString& ACategory, const QString& AKey, const QString& ACaption, bool AValue)
{
  return Row(ACategory, AKey, ACaption, pkBool, ZrBoolText(AValue), AValue ? QStringLiteral("Ja") : QStringLiteral("Nein"));
}

TzrProperty TzrProperty::Color(const QString& ACategory, const QString& AKey, const QString& ACaption, TzrColor AValue)
{
  const QString text = ZrColorToText(AValue);
  return Row(ACategory, AKey, ACaption, pkColor, text, text);
}

// Captions belong to options by position. A value that is not among the options, or whose caption
// is absent, is shown as its raw key instead of failing, so the sheet can still list it.
TzrProperty TzrProperty::Enum(const QString& ACategory, const QString& AKey, const QString& ACaption,
                              const QString& AValue, const QStringList& AOptions, const QStringList& AOptionCaptions)
{
  const qsizetype at = AOptions.indexOf(AValue);
  const QString display = at >= 0 && at < AOptionCaptions.size() ? AOptionCaptions[at] : AValue;
  TzrProperty p = Row(ACategory, AKey, ACaption, pkEnum, AValue, display);
  p.Options = AOptions;
  p.OptionCaptions = AOptionCaptions;
  return p;
}

TzrProperty TzrProperty::Font(const QString& ACategory, const QString& AKey, const QString& ACaption,
                              const QString& AFamily)
{
  return Row(ACategory, AKey, ACaption, pkFont, AFamily, AFamily);
}

TzrProperty TzrProperty::Image(const QString& ACategory, const QString& AKey, const QString& ACaption,
                               const QString& AValue, const QString& ADisplay)
{
  return Row(ACategory, AKey, ACaption, pkImage, AValue, ADisplay);
}

TzrProperty TzrProperty::Dialog(const QString& ACategory, const QString& AKey, const QString& ACaption,
                                const QString& AValue, const QString& ADisplay)
{
  return Row(ACategory, AKey, ACaption, pkDialog, AValue, ADisplay);
}

TzrProperty TzrProperty::Expression(const QString& ACategory, const QString& AKey, const QString& ACaption,
                                    const QString& AValue)
{
  return Row(ACategory, AKey, ACaption, pkExpression, AValue, AValue);
}

// Rounds to a tenth of a millimetre, so 12345 shows as 12.3 mm. Use it for display and messages,
// not for storing.
QString ZrLengthText(TzrLength AValue)
{
  return UserFormat().toString(double(AValue) / 1000.0, 'f', 1) + QStringLiteral(" mm");
}

QString ZrBoolText(bool AValue) { return AValue ? QStringLiteral("true") : QStringLiteral("false"); }

// The fixed dot matches ZrReadNumber, which accepts no other decimal sign.
QString ZrNumberText(double AValue) { return ZrGeneralNumberText(AValue, u'.'); }

// Both lists are emptied first and filled in the same order, because TzrProperty::Enum pairs them
// by index.
void ZrLineStyleOptions(QStringList& AKeys, QStringList& ACaptions)
{
  AKeys.clear();
  ACaptions.clear();
  for (TzrLineStyle s : {lsSolid, lsDash, lsDot, lsDashDot}) {
    AKeys << ZrLineStyleKey(s);
    ACaptions << ZrLineStyleCaption(s);
  }
}

// Expects the whole number a length row holds as its Value: "12500" is read, "12.5 mm" raises. A
// number beyond 64 bits raises as well. Limits are not checked here; ZrCheckRange does that.
TzrLength ZrReadLength(const QString& AText, const QString& ACaption)
{
  bool ok = false;
  const qlonglong value = AText.trimmed().toLongLong(&ok);
  if (!ok) throw EzrError(FvFormat("%s: \"%s\" ist keine gültige Länge.", {ACaption, AText}));
  return value;
}

double ZrReadNumber(const QString& AText, const QString& ACaption)
{
  // The pattern decides what counts as a number before the conversion runs. It admits "5", "5.",
  // ".5" and "-1e3", and keeps out words such as "inf" and "nan" as well as commas.
  static const QRegularExpression pattern(QStringLiteral(R"(^[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?$)"));
  const QString text = AText.trimmed();
  bool ok = pattern.match(text).hasMatch();
  const double value = ok ? QLocale::c().toDouble(text, &ok) : 0;
  // "1e999" matches the pattern but does not fit a double, so the result needs this check too.
  if (!ok || !std::isfinite(value)) throw EzrError(FvFormat("%s: \"%s\" ist keine gültige Zahl.", {ACaption, AText}));
  return value;
}

bool ZrReadBool(const QString& AText, const QString& ACaption)
{
  if (AText.compare(u"true", Qt::CaseInsensitive) == 0) return true;
  if (AText.compare(u"false", Qt::CaseInsensitive) == 0) return false;
  throw EzrError(FvFormat("%s: \"%s\" ist kein Ja/Nein-Wert.", {ACaption, AText}));
}

TzrColor ZrReadColor(const QString& AText, const QString& ACaption)
{
  TzrColor color = kZrOpaqueBlack;
  if (!ZrTextToColor(AText.trimmed(), color))
    throw EzrError(FvFormat("%s: \"%s\" ist keine gültige Farbe (#AARRGGBB).", {ACaption, AText}));
  return color;
}

TzrLineStyle ZrReadLineStyle(const QString& AText, const QString& ACaption)
{
  TzrLineStyle style = lsSolid;
  if (!ZrParseLineStyle(AText, style)) throw EzrError(FvFormat("%s: unbekannter Linienstil \"%s\".", {ACaption, AText}));
  return style;
}

// Blank text is valid and returns empty, so an event can be left without a routine. Otherwise the
// first character must be a letter or underscore and the rest may add digits: "Zeile_1" passes,
// "1Zeile" raises. Letters are meant in the Unicode sense, so umlauts pass.
QString ZrReadRoutineName(const QString& AText, const QString& ACaption)
{
  const QString text = AText.trimmed();
  if (text.isEmpty()) return text;
  bool ok = text[0].isLetter() || text[0] == u'_';
  for (qsizetype i = 1; ok && i < text.size(); ++i) ok = text[i].isLetter() || text[i].isDigit() || text[i] == u'_';
  if (!ok) throw EzrError(FvFormat("%s: \"%s\" ist kein gültiger Routinenname.", {ACaption, text}));
  return text;
}

// Both limits are allowed values. The value is returned unchanged, so the check can wrap a read
// within one expression.
TzrLength ZrCheckRange(TzrLength AValue, TzrLength AMin, TzrLength AMax, const QString& ACaption)
{
  if (AValue < AMin || AValue > AMax)
    throw EzrError(FvFormat("%s: erlaubt sind %s bis %s.", {ACaption, ZrLengthText(AMin), ZrLengthText(AMax)}));
  return AValue;
}

// --- Conditional formatting and report parameters ---

namespace {

// Broken JSON and valid JSON of another kind, such as an object, end in the same EzrError, so
// callers need not handle the parser's own exception.
TFvJsonValue ParseJsonList(const QString& AText, const QString& ACaption)
{
  TFvJsonValue list;
  try {
    list = FvJsonParse(AText.toUtf8());
  } catch (const EFvJsonError&) {
    list = TFvJsonValue();
  }
  if (!list.IsArray()) throw EzrError(FvFormat("%s: ungültiger Wert (JSON-Liste erwartet).", {ACaption}));
  return list;
}

// A missing key and a value of another JSON type both read as empty, so {"color": 5} counts as
// having no color.
QString TextOf(const TFvJsonValue& AObject, const QString& AKey)
{
  const TFvJsonValue* v = AObject.Find(AKey);
  return v && v->IsString() ? v->AsString() : QString();
}

// Only a JSON true counts; a missing key or the string "true" gives false. The writers can
// therefore leave out flags that are not set.
bool FlagOf(const TFvJsonValue& AObject, const QString& AKey)
{
  const TFvJsonValue* v = AObject.Find(AKey);
  return v && v->IsBool() && v->AsBool();
}

// An empty list becomes empty text, not "[]". Both readers take blank text as an empty list, so
// the round trip holds.
QString WriteList(const TFvJsonValue& AList)
{
  if (AList.Count() == 0) return {};
  TFvJsonWriteOptions options;
  options.AsciiOnly = true;
  return QString::fromUtf8(FvJsonWrite(AList, options));
}

// The same character rule as in ZrReadRoutineName, except that empty text fails here.
bool IsIdentifier(const QString& AText)
{
  if (AText.isEmpty() || !(AText[0].isLetter() || AText[0] == u'_')) return false;
  for (QChar c : AText)
    if (!c.isLetter() && !c.isDigit() && c != u'_') return false;
  return true;
}

}  // namespace

TzrHighlight TzrHighlight::Create(const QString& ACondition)
{
  TzrHighlight h;
  h.Condition = ACondition;
  return h;
}

// A key is written only when its Set flag is on, and the reader derives the flags from the keys it
// finds. There is no separate entry for the flags themselves.
QString ZrHighlightsToJson(const std::vector<TzrHighlight>& ARules)
{
  TFvJsonValue list = TFvJsonValue::Array();
  for (const TzrHighlight& h : ARules) {
    TFvJsonValue o = TFvJsonValue::Object();
    o.Add(QStringLiteral("condition"), TFvJsonValue::String(h.Condition));
    if (h.SetColor) o.Add(QStringLiteral("color"), TFvJsonValue::String(ZrColorToText(h.Color)));
    if (h.SetFill) o.Add(QStringLiteral("fillColor"), TFvJsonValue::String(ZrColorToText(h.FillColor)));
    // The three styles go out together, even when false, because the reader recognises a font rule
    // by the "bold" key. An italic-only rule is stored with bold false, italic true and underline
    // false.
    if (h.SetFont) {
      o.Add(QStringLiteral("bold"), TFvJsonValue::Bool(h.Bold));
      o.Add(QStringLiteral("italic"), TFvJsonValue::Bool(h.Italic));
      o.Add(QStringLiteral("underline"), TFvJsonValue::Bool(h.Underline));
    }
    if (h.Hide) o.Add(QStringLiteral("hide"), TFvJsonValue::Bool(true));
    list.Append(std::move(o));
  }
  return WriteList(list);
}

std::vector<TzrHighlight> ZrHighlightsFromJson(const QString& AText)
{
  std::vector<TzrHighlight> rules;
  if (AText.trimmed().isEmpty()) return rules;
  const TFvJsonValue list = ParseJsonList(AText, QStringLiteral("Bedingte Formatierung"));
  for (int i = 0; i < list.Count(); ++i) {
    const TFvJsonValue& o = list.At(i);
    // Entries that are not objects are skipped, whereas an unreadable color raises and rejects the
    // whole list.
    if (!o.IsObject()) continue;
    TzrHighlight h = TzrHighlight::Create(TextOf(o, QStringLiteral("condition")));
    if (const QString color = TextOf(o, QStringLiteral("color")); !color.isEmpty()) {
      h.SetColor = true;
      h.Color = ZrReadColor(color, QStringLiteral("Bedingte Formatierung, Schriftfarbe"));
    }
    if (const QString fill = TextOf(o, QStringLiteral("fillColor")); !fill.isEmpty()) {
      h.SetFill = true;
      h.FillColor = ZrReadColor(fill, QStringLiteral("Bedingte Formatierung, Hintergrund"));
    }
    // Tests for the key and not its value: "bold": false still means the rule sets the font, here
    // to not bold.
    h.SetFont = o.Find(QStringLiteral("bold")) != nullptr;
    h.Bold = FlagOf(o, QStringLiteral("bold"));
    h.Italic = FlagOf(o, QStringLiteral("italic"));
    h.Underline = FlagOf(o, QStringLiteral("underline"));
    h.Hide = FlagOf(o, QStringLiteral("hide"));
    rules.push_back(h);
  }
  return rules;
}

// These keys are the stored form, and ZrParseParameterType compares against them. Changing one
// makes parameters saved with the old key unreadable.
QString ZrParameterTypeKey(TzrParameterType AType)
{
  switch (AType) {
    case ptInteger: return QStringLiteral("integer");
    case ptNumber: return QStringLiteral("number");
    case ptDate: return QStringLiteral("date");
    case ptBoolean: return QStringLiteral("boolean");
    case ptText: break;
  }
  return QStringLiteral("text");
}

// AType stays untouched when the text is unknown. A new type needs an entry in this list as well
// as a case in ZrParameterTypeKey.
bool ZrParseParameterType(const QString& AText, TzrParameterType& AType)
{
  for (TzrParameterType t : {ptText, ptInteger, ptNumber, ptDate, ptBoolean})
    if (AText.compare(ZrParameterTypeKey(t), Qt::CaseInsensitive) == 0) {
      AType = t;
      return true;
    }
  return false;
}

QString ZrParametersToJson(const std::vector<TzrReportParameter>& AParameters)
{
  TFvJsonValue list = TFvJsonValue::Array();
  for (const TzrReportParameter& p : AParameters) {
    TFvJsonValue o = TFvJsonValue::Object();
    o.Add(QStringLiteral("name"), TFvJsonValue::String(p.Name));
    o.Add(QStringLiteral("caption"), TFvJsonValue::String(p.Caption));
    o.Add(QStringLiteral("type"), TFvJsonValue::String(ZrParameterTypeKey(p.ParamType)));
    o.Add(QStringLiteral("default"), TFvJsonValue::String(p.DefaultValue));
    // Empty options and a false "required" are left out; the reader falls back to the same values.
    if (!p.Options.isEmpty()) {
      TFvJsonValue options = TFvJsonValue::Array();
      for (const QString& option : p.Options) options.Append(TFvJsonValue::String(option));
      o.Add(QStringLiteral("options"), std::move(options));
    }
    if (p.Required) o.Add(QStringLiteral("required"), TFvJsonValue::Bool(true));
    list.Append(std::move(o));
  }
  return WriteList(list);
}

std::vector<TzrReportParameter> ZrParametersFromJson(const QString& AText)
{
  std::vector<TzrReportParameter> parameters;
  if (AText.trimmed().isEmpty()) return parameters;
  const TFvJsonValue list = ParseJsonList(AText, QStringLiteral("Parameter"));
  // Holds case-folded names, so "Kunde" and "KUNDE" count as duplicates.
  std::unordered_set<QString> seen;
  for (int i = 0; i < list.Count(); ++i) {
    const TFvJsonValue& o = list.At(i);
    if (!o.IsObject()) continue;
    TzrReportParameter p;
    // Trimmed before the checks, so outer blanks can neither fail the name nor hide a duplicate.
    p.Name = TextOf(o, QStringLiteral("name")).trimmed();
    if (!IsIdentifier(p.Name))
      throw EzrError(FvFormat("Parameter: \"%s\" ist kein gültiger Name (Buchstaben, Ziffern, _).", {p.Name}));
    // A set, not a scan of the earlier names: a list of a million entries stays linear.
    if (!seen.insert(p.Name.toCaseFolded()).second)
      throw EzrError(FvFormat("Parameter: \"%s\" ist doppelt.", {p.Name}));
    p.Caption = TextOf(o, QStringLiteral("caption"));
    const TFvJsonValue* type = o.Find(QStringLiteral("type"));
    // A missing type means text. A type that is present but not a string reads as empty and raises
    // below.
    const QString typeText = type ? TextOf(o, QStringLiteral("type")) : QStringLiteral("text");
    if (!ZrParseParameterType(typeText, p.ParamType))
      throw EzrError(FvFormat("Parameter %s: unbekannter Typ \"%s\".", {p.Name, typeText}));
    p.DefaultValue = TextOf(o, QStringLiteral("default"));
    if (const TFvJsonValue* options = o.Find(QStringLiteral("options")); options && options->IsArray())
      for (int k = 0; k < options->Count(); ++k) p.Options << options->At(k).AsString();
    p.Required = FlagOf(o, QStringLiteral("required"));
    parameters.push_back(p);
  }
  return parameters;
}

// The result is the form that is stored, not the one typed: "+007" becomes "7", "3,5" becomes
// "3.5", "Ja" becomes "true". Messages name the caption, or the name if there is none.
QString ZrNormalizeParameterValue(const TzrReportParameter& AParameter, const QString& AValue)
{
  const QString label = AParameter.Caption.isEmpty() ? AParameter.Name : AParameter.Caption;
  const QString value = AValue.trimmed();
  // Blank input is settled before the type and the options are looked at, so an optional parameter
  // may stay empty even when it has a list of choices.
  if (value.isEmpty()) {
    if (AParameter.Required) throw EzrError(FvFormat("%s: bitte einen Wert angeben.", {label}));
    return {};
  }
  QString result;
  switch (AParameter.ParamType) {
    case ptInteger: {
      bool ok = false;
      const qlonglong n = value.toLongLong(&ok);
      if (!ok) throw EzrError(FvFormat("%s: \"%s\" ist keine Ganzzahl.", {label, value}));
      return QString::number(n);
    }
    case ptNumber: {
      static const QRegularExpression pattern(QStringLiteral(R"(^[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?$)"));
      // Accepts a decimal comma. A grouped "1.234,5" turns into "1.234.5", which the pattern
      // refuses, so it raises instead of being read as another number.
      const QString text = QString(value).replace(u',', u'.');
      bool ok = pattern.match(text).hasMatch();
      const double n = ok ? QLocale::c().toDouble(text, &ok) : 0;
      if (!ok || !std::isfinite(n)) throw EzrError(FvFormat("%s: \"%s\" ist keine Zahl.", {label, value}));
      return ZrNumberText(n);
    }
    case ptDate: {
      double day = 0;
      QDate date = QDate::fromString(value, Qt::ISODate);
      // Qt also reads a date from the front of a longer ISO text. The length check sends anything
      // with a time part to the branch below, where its offset is taken into account.
      if (!date.isValid() || value.size() != 10) {
        // Drops a date taken from the first ten characters, so that text which fails the attempts
        // below raises.
        date = QDate();
        QDateTime at = QDateTime::fromString(value, Qt::ISODateWithMs);
        // A time with an offset or Z counts by its UTC day: "2024-03-05T23:30:00-02:00" is 01:30
        // UTC on the next day and gives "2024-03-06". Without an offset the written day stays.
        if (at.isValid() && value.contains(u'T')) date = (at.timeSpec() == Qt::LocalTime ? at : at.toUTC()).date();
        else if (ZrTryReportDate(value, day)) date = FvDateOf(day);
      }
      if (!date.isValid()) throw EzrError(FvFormat("%s: \"%s\" ist kein Datum (TT.MM.JJJJ).", {label, value}));
      // This form passes the first attempt above, so normalizing a stored date again leaves it
      // unchanged.
      return date.toString(QStringLiteral("yyyy-MM-dd"));
    }
    case ptBoolean:
      if (value.compare(u"true", Qt::CaseInsensitive) == 0 || value.compare(u"ja", Qt::CaseInsensitive) == 0 ||
          value == u"1")
        return QStringLiteral("true");
      if (value.compare(u"false", Qt::CaseInsensitive) == 0 || value.compare(u"nein", Qt::CaseInsensitive) == 0 ||
          value == u"0")
        return QStringLiteral("false");
      throw EzrError(FvFormat("%s: \"%s\" ist kein Ja/Nein-Wert.", {label, value}));
    // Text is kept as entered, outer blanks included; the trimmed copy only served the blank test.
    case ptText: result = AValue; break;
  }
  // Without options any text is allowed. Otherwise it must equal one of them exactly, including
  // case.
  if (!AParameter.Options.isEmpty() && !AParameter.Options.contains(result))
    throw EzrError(FvFormat("%s: \"%s\" steht nicht in der Auswahlliste.", {label, result}));
  return result;
}
