// Supplier templates: the model, its JSON file form and the share form.

#include "einvoice/model/ombEInvoice.Template.h"
#include "einvoice/model/ombEInvoice.Parse.h"
#include "platform/regex/FvRegex.h"
#include "platform/rtl/FvRtl.Files.h"
#include "platform/rtl/FvRtl.Math.h"

#include <QCryptographicHash>
#include <QFile>
#include <QLocale>
#include <QUuid>
#include <algorithm>

namespace {

// The one message for a wrong id, unreadable JSON and a wrong schema, so the user sees the same
// text in each case.
const QString kNotATemplate = QStringLiteral("Keine gültige Lieferantenvorlage.");

// Without braces the text has 36 characters, and in lower case it meets EiIsTemplateId, which the
// id must pass when the template is loaded again.
QString NewId() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toLower(); }

QString IsoLocal(const QDateTime& ATime)
{
  const QDateTime local = ATime.toLocalTime();
  // The offset is in minutes and its sign is written separately, so that both parts are formatted
  // from the absolute value: -210 gives "-03:30". An offset of zero is written as "Z".
  const int offset = local.offsetFromUtc() / 60;
  if (offset == 0) return local.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + u'Z';
  return local.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + (offset < 0 ? u'-' : u'+') +
         QStringLiteral("%1:%2").arg(std::abs(offset) / 60, 2, 10, QLatin1Char('0')).arg(std::abs(offset) % 60, 2, 10, QLatin1Char('0'));
}

// The order left, bottom, right, top is part of the file form; BoxOf reads the four numbers back
// by position.
TFvJsonValue Box(const TeiRect& R)
{
  TFvJsonValue box = TFvJsonValue::Array();
  for (const double v : {R.Left, R.Bottom, R.Right, R.Top}) box.Append(TFvJsonValue::Number(v));
  return box;
}

TeiRect BoxOf(const TFvJsonValue* AValue)
{
  // A missing box, another type or another count gives the empty rectangle instead of an error, so
  // a damaged box does not stop the load.
  if (!AValue || !AValue->IsArray() || AValue->Count() != 4) return TeiRect::Empty();
  return TeiRect::Create(AValue->At(0).AsDouble(), AValue->At(1).AsDouble(), AValue->At(2).AsDouble(), AValue->At(3).AsDouble());
}

// The reference points into AObject or to the shared null value, so it must not outlive AObject.
// The readers below test the type of what they get, which makes an absent member and one of the
// wrong type both give the default.
const TFvJsonValue& Member(const TFvJsonValue& AObject, const char* AKey)
{
  static const TFvJsonValue null;
  const TFvJsonValue* v = AObject.Find(QString::fromLatin1(AKey));
  return v ? *v : null;
}

QString StrOr(const TFvJsonValue& AObject, const char* AKey, const QString& ADefault = {})
{
  const TFvJsonValue& v = Member(AObject, AKey);
  return v.IsString() ? v.AsString() : ADefault;
}

bool BoolOr(const TFvJsonValue& AObject, const char* AKey, bool ADefault)
{
  const TFvJsonValue& v = Member(AObject, AKey);
  return v.IsBool() ? v.AsBool() : ADefault;
}

double NumOr(const TFvJsonValue& AObject, const char* AKey, double ADefault)
{
  const TFvJsonValue& v = Member(AObject, AKey);
  // The finite test keeps infinities and NaN out of the table and column positions.
  return v.IsNumber() && std::isfinite(v.AsDouble()) ? v.AsDouble() : ADefault;
}

int32_t IntOr(const TFvJsonValue& AObject, const char* AKey, int32_t ADefault)
{
  int32_t r = 0;
  const TFvJsonValue& v = Member(AObject, AKey);
  return v.IsNumber() && FvTryToInt(v.AsDouble(), r, true) ? r : ADefault;
}

QDateTime DateOr(const TFvJsonValue& AObject, const char* AKey, const QDateTime& ADefault)
{
  // An absent member reads as an empty text, which is no valid date, so it takes the default like
  // a malformed one. Valid times are converted to local time whatever offset they were written
  // with.
  const QDateTime t = QDateTime::fromString(StrOr(AObject, AKey), Qt::ISODateWithMs);
  return t.isValid() ? t.toLocalTime() : ADefault;
}

// Each element of a list must be an object.
const TFvJsonValue& ObjectAt(const TFvJsonValue& AList, int I)
{
  const TFvJsonValue& v = AList.At(I);
  // Stricter than the readers of single members: a list element of the wrong type ends the load.
  // The exception is raised in FromJson, outside the try block of LoadFromString, so it reaches
  // the caller with its own message.
  if (!v.IsObject()) throw EFvJsonError(QStringLiteral("Ungültige Typumwandlung."));
  return v;
}

bool LineKeyOfName(const QString& AName, TeiLineKey& AKey)
{
  // Needs the line keys to be numbered from 0 without gaps up to kEiLineKeyCount. AKey is left
  // alone when no name fits.
  for (int k = 0; k < kEiLineKeyCount; ++k)
    if (EiLineKeyName(TeiLineKey(k)) == AName) {
      AKey = TeiLineKey(k);
      return true;
    }
  return false;
}

}  // namespace

// Accepts only the lower-case form with hyphens at positions 8, 13, 18 and 23 (groups of 8, 4, 4,
// 4 and 12). Points, slashes and upper-case letters are refused, so the id holds no path parts.
bool EiIsTemplateId(const QString& AId)
{
  if (AId.size() != 36) return false;
  for (qsizetype i = 0; i < AId.size(); ++i) {
    const char16_t c = AId[i].unicode();
    const bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
    if (hyphen ? c != u'-' : !((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f'))) return false;
  }
  return true;
}

// Members are initialised in the order of their declaration, so Created must be declared before
// Modified, which copies it.
TeiTemplate::TeiTemplate() : Id(NewId()), Created(QDateTime::currentDateTime()), Modified(Created) {}

// The first rule with the key wins. Without one, ARule is reset to a default rule, so nothing from
// an earlier call remains in it.
bool TeiTemplate::RuleFor(TeiFieldKey AKey, TeiTemplateFieldRule& ARule) const
{
  for (const TeiTemplateFieldRule& r : FRules)
    if (r.Key == AKey) {
      ARule = r;
      return true;
    }
  ARule = TeiTemplateFieldRule();
  return false;
}

// Replaces in place, which keeps the order of the rules and adds no second rule for a key.
void TeiTemplate::SetRule(const TeiTemplateFieldRule& ARule)
{
  for (TeiTemplateFieldRule& r : FRules)
    if (r.Key == ARule.Key) {
      r = ARule;
      return;
    }
  FRules.push_back(ARule);
}

// The member names must match those in FromJson, which replaces a name it does not find by a
// default without notice.
TFvJsonValue TeiTemplate::ToJson() const
{
  const auto str = [](const QString& S) { return TFvJsonValue::String(S); };
  TFvJsonValue o = TFvJsonValue::Object();
  o.Add(QStringLiteral("schema"), str(QString::fromLatin1(EiTemplateSchema)));
  o.Add(QStringLiteral("id"), str(Id));
  o.Add(QStringLiteral("name"), str(Name));
  o.Add(QStringLiteral("version"), TFvJsonValue::Number(int64_t(Version)));
  o.Add(QStringLiteral("created"), str(IsoLocal(Created)));
  o.Add(QStringLiteral("modified"), str(IsoLocal(Modified)));
  o.Add(QStringLiteral("decimalComma"), TFvJsonValue::Bool(DecimalComma));
  o.Add(QStringLiteral("usDates"), TFvJsonValue::Bool(UsDates));
  o.Add(QStringLiteral("language"), str(Language));
  o.Add(QStringLiteral("tableTop"), TFvJsonValue::Number(TableTop));
  o.Add(QStringLiteral("tablePage"), TFvJsonValue::Number(int64_t(TablePage)));
  o.Add(QStringLiteral("tableBottomLabel"), str(TableBottomLabel));
  o.Add(QStringLiteral("followPageTop"), TFvJsonValue::Number(FollowPageTop));
  o.Add(QStringLiteral("hasHeaderRow"), TFvJsonValue::Bool(HasHeaderRow));
  o.Add(QStringLiteral("documentType"), str(DocumentType));
  o.Add(QStringLiteral("vatCategory"), str(VatCategory));
  o.Add(QStringLiteral("vatExemptionReason"), str(VatExemptionReason));
  TFvJsonValue markers = TFvJsonValue::Array();
  for (const TeiTemplateMarker& m : FMarkers) {
    TFvJsonValue j = TFvJsonValue::Object();
    // Marker kinds are stored by number, unlike fields and columns, which go by name. Renumbering
    // TeiMarkerKind would therefore change the meaning of saved files.
    j.Add(QStringLiteral("kind"), TFvJsonValue::Number(int64_t(m.Kind)));
    j.Add(QStringLiteral("value"), str(m.Value));
    j.Add(QStringLiteral("page"), TFvJsonValue::Number(int64_t(m.Page)));
    j.Add(QStringLiteral("box"), Box(m.R));
    markers.Append(std::move(j));
  }
  o.Add(QStringLiteral("markers"), std::move(markers));
  TFvJsonValue rules = TFvJsonValue::Array();
  for (const TeiTemplateFieldRule& r : FRules) {
    TFvJsonValue j = TFvJsonValue::Object();
    j.Add(QStringLiteral("field"), str(EiFieldKeyName(r.Key)));
    j.Add(QStringLiteral("enabled"), TFvJsonValue::Bool(r.Enabled));
    j.Add(QStringLiteral("label"), str(r.LabelText));
    j.Add(QStringLiteral("page"), TFvJsonValue::Number(int64_t(r.Page)));
    j.Add(QStringLiteral("region"), Box(r.Region));
    rules.Append(std::move(j));
  }
  o.Add(QStringLiteral("rules"), std::move(rules));
  TFvJsonValue columns = TFvJsonValue::Array();
  for (const TeiTemplateColumn& c : FColumns) {
    TFvJsonValue j = TFvJsonValue::Object();
    j.Add(QStringLiteral("key"), str(EiLineKeyName(c.Key)));
    j.Add(QStringLiteral("from"), TFvJsonValue::Number(c.XFrom));
    j.Add(QStringLiteral("to"), TFvJsonValue::Number(c.XTo));
    columns.Append(std::move(j));
  }
  o.Add(QStringLiteral("columns"), std::move(columns));
  return o;
}

void TeiTemplate::FromJson(const TFvJsonValue& AJson)
{
  // The id becomes a file name: anything but a GUID could point outside the template folder.
  const QString id = StrOr(AJson, "id", Id);
  // The check comes before the first assignment, so a refused id leaves the template as it was. A
  // file without an id keeps the present one.
  if (!EiIsTemplateId(id)) throw Exception(kNotATemplate);
  FMarkers.clear();
  FRules.clear();
  FColumns.clear();
  Id = id;
  Name = StrOr(AJson, "name");
  Version = IntOr(AJson, "version", 1);
  Created = DateOr(AJson, "created", QDateTime::currentDateTime());
  // Created must be read first, since it is the fallback for Modified.
  Modified = DateOr(AJson, "modified", Created);
  DecimalComma = BoolOr(AJson, "decimalComma", true);
  UsDates = BoolOr(AJson, "usDates", false);
  Language = StrOr(AJson, "language");
  TableTop = NumOr(AJson, "tableTop", -1);
  TablePage = IntOr(AJson, "tablePage", 0);
  TableBottomLabel = StrOr(AJson, "tableBottomLabel");
  FollowPageTop = NumOr(AJson, "followPageTop", -1);
  HasHeaderRow = BoolOr(AJson, "hasHeaderRow", false);
  DocumentType = StrOr(AJson, "documentType");
  VatCategory = StrOr(AJson, "vatCategory");
  VatExemptionReason = StrOr(AJson, "vatExemptionReason");
  const TFvJsonValue& markers = Member(AJson, "markers");
  for (int i = 0; i < markers.Count(); ++i) {
    const TFvJsonValue& j = ObjectAt(markers, i);
    TeiTemplateMarker m;
    // Clamped to the three kinds before the cast: a stored 7 becomes 2, and a missing kind is read
    // as 2 too.
    m.Kind = TeiMarkerKind(std::clamp(IntOr(j, "kind", 2), 0, 2));
    m.Value = StrOr(j, "value");
    m.Page = IntOr(j, "page", 0);
    m.R = BoxOf(j.Find(QStringLiteral("box")));
    FMarkers.push_back(std::move(m));
  }
  const TFvJsonValue& rules = Member(AJson, "rules");
  for (int i = 0; i < rules.Count(); ++i) {
    const TFvJsonValue& j = ObjectAt(rules, i);
    TeiTemplateFieldRule r;
    // A rule for an unknown field name is skipped and the rest still loads. Columns are treated
    // the same way below.
    if (!EiFieldKeyOfName(StrOr(j, "field"), r.Key)) continue;
    r.Enabled = BoolOr(j, "enabled", true);
    r.LabelText = StrOr(j, "label");
    r.Page = IntOr(j, "page", 0);
    r.Region = BoxOf(j.Find(QStringLiteral("region")));
    // Appended without SetRule, so a key that occurs twice in the file stays twice; RuleFor and
    // SetRule then use the first.
    FRules.push_back(std::move(r));
  }
  const TFvJsonValue& columns = Member(AJson, "columns");
  for (int i = 0; i < columns.Count(); ++i) {
    const TFvJsonValue& j = ObjectAt(columns, i);
    TeiTemplateColumn c;
    if (!LineKeyOfName(StrOr(j, "key"), c.Key)) continue;
    c.XFrom = NumOr(j, "from", 0);
    c.XTo = NumOr(j, "to", 0);
    FColumns.push_back(c);
  }
}

QString TeiTemplate::SaveToString() const
{
  TFvJsonWriteOptions options;
  options.Indent = 2;
  return QString::fromUtf8(FvJsonWrite(ToJson(), options));
}

// A parse error is turned into the common message. The schema is compared before FromJson runs, so
// a foreign JSON file changes nothing in the template.
void TeiTemplate::LoadFromString(const QString& AText)
{
  TFvJsonValue json;
  try {
    json = FvJsonParse(AText.toUtf8());
  } catch (const EFvJsonError&) {
    throw Exception(kNotATemplate);
  }
  if (!json.IsObject() || StrOr(json, "schema") != QLatin1StringView(EiTemplateSchema)) throw Exception(kNotATemplate);
  FromJson(json);
}

void TeiTemplate::SaveToFile(const QString& AFileName) const
{
  // The UTF-8 byte order mark goes in front of the text; LoadFromFile takes it off again.
  FvWriteFileAtomic(AFileName, QByteArrayLiteral("\xEF\xBB\xBF") + SaveToString().toUtf8());
}

void TeiTemplate::LoadFromFile(const QString& AFileName)
{
  QFile file(AFileName);
  if (!file.open(QIODevice::ReadOnly)) throw Exception(file.errorString());
  QByteArray data = file.readAll();
  // A byte order mark is not part of the JSON text and is removed before parsing; files without
  // one load as well.
  if (data.startsWith("\xEF\xBB\xBF")) data.remove(0, 3);
  LoadFromString(QString::fromUtf8(data));
}

// Only digits and the letters A to Z enter the hash, so "DE 123 456 789" and "DE123456789" give
// the same value. The result is 64 hexadecimal digits.
QString EiMarkerHash(const QString& AText)
{
  const QString upper = QLocale().toUpper(AText);
  QString kept;
  for (const QChar c : upper)
    if ((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z')) kept += c;
  return QString::fromLatin1(QCryptographicHash::hash(kept.toUtf8(), QCryptographicHash::Sha256).toHex());
}

// Returns a text only if it equals an entry of the three label tables, so a name or other free
// text gives an empty result. The cheap tests come first: "kundennummer 12345" is dropped for its
// run of four or more digits before any table is searched.
QString EiShareLabel(const QString& AText)
{
  // Each thread has its own pattern, compiled at its first call.
  thread_local const TFvRegex personal(QStringLiteral("\\d{4,}|@"));
  const QString n = EiNormalizeLabel(AText, false);
  if (n.isEmpty() || n.size() > 40 || personal.Contains(n)) return {};
  for (const TeiLabel& l : EiFieldLabels())
    if (EiNormalizeLabel(l.Text, false) == n) return n;
  for (const TeiColumnLabel& l : EiColumnLabels())
    if (EiNormalizeLabel(l.Text, false) == n) return n;
  for (const TeiTotalLabel& l : EiTotalLabels())
    if (EiNormalizeLabel(l.Text, false) == n) return n;
  return {};
}

// "dueDate" becomes "due_date". Each capital gets an underscore in front, the first character
// included, so names should start in lower case. Characters other than ASCII letters and digits
// are dropped.
QString EiSnakeCaseName(const QString& AName)
{
  QString out;
  for (const QChar c : AName) {
    if (c >= u'A' && c <= u'Z') out += u'_' + c.toLower();
    else if ((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9')) out += c;
  }
  return out;
}

// Builds a reduced form: hashed VAT ids, known label texts, the rules and a count. Name, id,
// dates, table positions and columns are not written. The result is empty if the template has no
// VAT id marker with a value.
std::optional<TFvJsonValue> TeiTemplate::ToShareJson() const
{
  TFvJsonValue markers = TFvJsonValue::Array();
  int ids = 0, texts = 0;
  for (const TeiTemplateMarker& m : FMarkers) {
    // An IBAN may be a sole trader's and its unsalted hash is found by enumeration: only
    // VAT ids, which are published business identifiers, leave the machine.
    if (m.Kind == mkVatId && !m.Value.trimmed().isEmpty()) {
      TFvJsonValue j = TFvJsonValue::Object();
      j.Add(QStringLiteral("kind"), TFvJsonValue::String(QStringLiteral("vatid-sha256")));
      j.Add(QStringLiteral("value"), TFvJsonValue::String(EiMarkerHash(m.Value)));
      markers.Append(std::move(j));
      ++ids;
    } else if (m.Kind == mkText) {
      const QString label = EiShareLabel(m.Value);
      // Skips rather than ends the loop, because a VAT id may still follow after the twentieth
      // text.
      if (label.isEmpty() || texts >= 20) continue;
      TFvJsonValue j = TFvJsonValue::Object();
      j.Add(QStringLiteral("kind"), TFvJsonValue::String(QStringLiteral("text")));
      j.Add(QStringLiteral("value"), TFvJsonValue::String(label));
      markers.Append(std::move(j));
      ++texts;
    }
  }
  // Text markers alone are not enough: without a hashed VAT id nothing would tie the form to a
  // supplier.
  if (ids == 0) return std::nullopt;
  TFvJsonValue rules = TFvJsonValue::Array();
  for (const TeiTemplateFieldRule& r : FRules) {
    if (rules.Count() >= 64) break;
    TFvJsonValue j = TFvJsonValue::Object();
    j.Add(QStringLiteral("field"), TFvJsonValue::String(EiSnakeCaseName(EiFieldKeyName(r.Key))));
    j.Add(QStringLiteral("enabled"), TFvJsonValue::Bool(r.Enabled));
    const QString label = EiShareLabel(r.LabelText);
    // A label that EiShareLabel refuses is left out, so the rule is shared with its region but
    // without the text.
    if (!label.isEmpty()) j.Add(QStringLiteral("label"), TFvJsonValue::String(label));
    j.Add(QStringLiteral("page"), TFvJsonValue::Number(int64_t(std::clamp(r.Page, 0, 100))));
    TFvJsonValue region = TFvJsonValue::Array();
    // Each edge is limited to 0 to 1 and rounded to four decimals: 0.123456 becomes 1234.56, then
    // 1235, then 0.1235. NaN and infinities are replaced by 0 first, since clamp cannot bring NaN
    // into range.
    for (const double v : {r.Region.Left, r.Region.Bottom, r.Region.Right, r.Region.Top})
      region.Append(TFvJsonValue::Number(FvRoundHalfEven(std::clamp(std::isfinite(v) ? v : 0.0, 0.0, 1.0) * 10000) / 10000));
    j.Add(QStringLiteral("region"), std::move(region));
    rules.Append(std::move(j));
  }
  TFvJsonValue o = TFvJsonValue::Object();
  o.Add(QStringLiteral("schema"), TFvJsonValue::String(QString::fromLatin1(EiTemplateSchema)));
  o.Add(QStringLiteral("markers"), std::move(markers));
  o.Add(QStringLiteral("rules"), std::move(rules));
  // The count is the template's Version, limited to 1 to 5000, so a version of 0 is shared as 1.
  o.Add(QStringLiteral("confirmations"), TFvJsonValue::Number(int64_t(std::clamp(Version, 1, 5000))));
  return o;
}
