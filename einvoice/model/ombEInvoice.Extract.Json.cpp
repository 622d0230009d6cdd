// The draft form of a capture: one JSON object with every field's value, state, place,
// source text, rule and confidence. Written through the ordered writer (member order is part
// of the format), read with QJsonDocument.
#include "einvoice/model/ombEInvoice.Extract.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <algorithm>
#include <cstdlib>

namespace {

TFvJsonValue Str(const QString& AText) { return TFvJsonValue::String(AText); }

// Writes the place straight into the object it is given. Fields carry page and box beside their
// value, while a line wraps them in an object of its own. SourceOf reads the four numbers back by
// position, so the order left, bottom, right, top must match there.
void AddSource(TFvJsonValue& AObject, const TeiFieldSource& ASource)
{
  AObject.Add(QStringLiteral("page"), TFvJsonValue::Number(int64_t(ASource.Page)));
  TFvJsonValue box = TFvJsonValue::Array();
  for (const double v : {ASource.R.Left, ASource.R.Bottom, ASource.R.Right, ASource.R.Top}) box.Append(TFvJsonValue::Number(v));
  AObject.Add(QStringLiteral("box"), std::move(box));
}

// Value, state and confidence are written every time; place, source text and rule only when
// present. FieldOf turns the missing members back into empty ones, so leaving them out loses
// nothing.
TFvJsonValue FieldJson(const TeiField& AField)
{
  TFvJsonValue o = TFvJsonValue::Object();
  o.Add(QStringLiteral("value"), Str(AField.Value));
  // The state is stored as the enum's number. Renumbering TeiFieldState would change the meaning
  // of drafts already saved.
  o.Add(QStringLiteral("state"), TFvJsonValue::Number(int64_t(AField.State)));
  if (AField.Source.HasValue()) AddSource(o, AField.Source);
  if (!AField.SourceText.isEmpty()) o.Add(QStringLiteral("sourceText"), Str(AField.SourceText));
  if (!AField.Rule.isEmpty()) o.Add(QStringLiteral("rule"), Str(AField.Rule));
  o.Add(QStringLiteral("confidence"), TFvJsonValue::Number(int64_t(AField.Confidence)));
  return o;
}

// Local time with milliseconds and the local offset, "+00:00" included.
QString IsoLocal(const QDateTime& ATime)
{
  const QDateTime local = ATime.toLocalTime();
  // The offset is in minutes. The sign is written separately and both parts use absolute values,
  // because -210 % 60 is -30 in C++ and would print a second minus. So 60 gives +01:00 and -210
  // gives -03:30.
  const int offset = local.offsetFromUtc() / 60;
  return local.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + (offset < 0 ? u'-' : u'+') +
         QStringLiteral("%1:%2").arg(std::abs(offset) / 60, 2, 10, QLatin1Char('0')).arg(std::abs(offset) % 60, 2, 10, QLatin1Char('0'));
}

// Since it never returns, callers can carry on after the check as if the value had the right type.
[[noreturn]] void Malformed(const QString& AWhat)
{
  throw EFvJsonError(QStringLiteral("Rechnungsentwurf fehlerhaft: ") + AWhat);
}

// A missing member and one that is not a string both read as an empty string, so a number stored
// under a text key is dropped without an error.
QString StrOf(const QJsonObject& AObject, const char* AKey)
{
  return AObject.value(QLatin1StringView(AKey)).toString();
}

// Page and box of a source; a box of another length leaves the source empty.
TeiFieldSource SourceOf(const QJsonObject& AObject)
{
  const QJsonValue box = AObject.value(QLatin1StringView("box"));
  // A missing box is normal, because FieldJson leaves it out for fields without a place. A box of
  // the right length holding something other than numbers is treated as damage and ends the load
  // instead.
  if (!box.isArray() || box.toArray().size() != 4) return EiNoSource();
  double v[4];
  const QJsonArray items = box.toArray();
  for (int i = 0; i < 4; ++i) {
    if (!items[i].isDouble()) Malformed(QStringLiteral("Koordinate ist keine Zahl."));
    v[i] = items[i].toDouble();
  }
  // A box without a usable page number gets page -1.
  return EiSource(AObject.value(QLatin1StringView("page")).toInt(-1), TeiRect::Create(v[0], v[1], v[2], v[3]));
}

TeiField FieldOf(const QJsonValue& AValue)
{
  TeiField f;
  // Fields that were not set are absent from the draft, so an absent member yields a default
  // field. A member that is not an object ends up much the same, since toObject then gives an
  // empty object.
  if (AValue.isUndefined()) return f;
  const QJsonObject o = AValue.toObject();
  f.Value = StrOf(o, "value");
  // The number is forced into 0 to 2 before the cast, so a stored 7 becomes 2, and a missing or
  // non-numeric state becomes 0. Without this, the enum could hold a value that no code handles.
  f.State = TeiFieldState(std::clamp(o.value(QLatin1StringView("state")).toInt(0), 0, 2));
  f.SourceText = StrOf(o, "sourceText");
  f.Rule = StrOf(o, "rule");
  f.Confidence = o.value(QLatin1StringView("confidence")).toInt(0);
  f.Source = SourceOf(o);
  return f;
}

// List entries are checked more strictly than fields: a wrong type raises an error naming the
// list, rather than quietly adding an empty line, tax or allowance.
QJsonObject ElementObject(const QJsonValue& AValue, const QString& AList)
{
  if (!AValue.isObject()) Malformed(QStringLiteral("Eintrag in „%1“ ist kein Objekt.").arg(AList));
  return AValue.toObject();
}

}  // namespace

// Builds the whole draft in memory and changes nothing in the capture. The members added here are
// the ones FromJson looks up by name, so a new one has to be added in both places, and in Assign
// as well, or it is lost on loading.
TFvJsonValue TeiExtractedInvoice::ToJson() const
{
  TFvJsonValue o = TFvJsonValue::Object();
  // LoadFromString compares this value before it reads anything else. FromJson itself does not
  // look at it.
  o.Add(QStringLiteral("schema"), Str(EiDraftSchema));
  o.Add(QStringLiteral("sourceFile"), Str(SourceFile));
  o.Add(QStringLiteral("pageCount"), TFvJsonValue::Number(int64_t(PageCount)));
  o.Add(QStringLiteral("textSource"), TFvJsonValue::Number(int64_t(TextSource)));
  o.Add(QStringLiteral("needsOcr"), TFvJsonValue::Bool(NeedsOcr));
  o.Add(QStringLiteral("language"), Str(Language));
  o.Add(QStringLiteral("decimalComma"), TFvJsonValue::Bool(DecimalComma));
  o.Add(QStringLiteral("templateId"), Str(TemplateId));
  o.Add(QStringLiteral("templateName"), Str(TemplateName));
  o.Add(QStringLiteral("confirmed"), TFvJsonValue::Bool(Confirmed));
  o.Add(QStringLiteral("vatCategory"), Str(VatCategory));
  o.Add(QStringLiteral("vatExemptionReason"), Str(VatExemptionReason));
  o.Add(QStringLiteral("modified"), Str(IsoLocal(Modified)));

  TFvJsonValue fields = TFvJsonValue::Object();
  // Only set fields are written, in key order. The names come from the key table and are part of
  // the stored format, so renaming one there makes older drafts lose that field on loading.
  for (int k = 0; k < kEiFieldKeyCount; ++k)
    if (Fields[size_t(k)].IsSet()) fields.Add(EiFieldKeyName(TeiFieldKey(k)), FieldJson(Fields[size_t(k)]));
  o.Add(QStringLiteral("fields"), std::move(fields));

  TFvJsonValue lines = TFvJsonValue::Array();
  for (const auto& line : FLines) {
    TFvJsonValue l = TFvJsonValue::Object();
    for (int k = 0; k < kEiLineKeyCount; ++k)
      if (line->Fields[size_t(k)].IsSet()) l.Add(EiLineKeyName(TeiLineKey(k)), FieldJson(line->Fields[size_t(k)]));
    // The line's own place is separate from the places of its fields, hence the nested object.
    if (line->Source.HasValue()) {
      TFvJsonValue source = TFvJsonValue::Object();
      AddSource(source, line->Source);
      l.Add(QStringLiteral("source"), std::move(source));
    }
    l.Add(QStringLiteral("uncertain"), TFvJsonValue::Bool(line->Uncertain));
    if (!line->Note.isEmpty()) l.Add(QStringLiteral("note"), Str(line->Note));
    lines.Append(std::move(l));
  }
  o.Add(QStringLiteral("lines"), std::move(lines));

  // Unlike header and line fields, the parts of a tax or allowance are written even when not set,
  // so each entry has the same shape.
  TFvJsonValue taxes = TFvJsonValue::Array();
  for (const TeiExtractedTax& tax : FTaxes) {
    TFvJsonValue t = TFvJsonValue::Object();
    t.Add(QStringLiteral("rate"), FieldJson(tax.Rate));
    t.Add(QStringLiteral("taxable"), FieldJson(tax.Taxable));
    t.Add(QStringLiteral("tax"), FieldJson(tax.Tax));
    t.Add(QStringLiteral("category"), Str(tax.Category));
    t.Add(QStringLiteral("exemptionReason"), Str(tax.ExemptionReason));
    taxes.Append(std::move(t));
  }
  o.Add(QStringLiteral("taxes"), std::move(taxes));

  TFvJsonValue allowances = TFvJsonValue::Array();
  for (const TeiExtractedAllowance& a : FAllowances) {
    TFvJsonValue t = TFvJsonValue::Object();
    t.Add(QStringLiteral("isCharge"), TFvJsonValue::Bool(a.IsCharge));
    t.Add(QStringLiteral("amount"), FieldJson(a.Amount));
    t.Add(QStringLiteral("reason"), Str(a.Reason));
    t.Add(QStringLiteral("vatRate"), FieldJson(a.VatRate));
    allowances.Append(std::move(t));
  }
  o.Add(QStringLiteral("allowances"), std::move(allowances));
  return o;
}

// Replaces the whole capture with the draft's content. Absent members get defaults, so a loaded
// draft does not mix with what was here before. Callers that hold line pointers must fetch them
// again afterwards, because Assign rebuilds the lines.
void TeiExtractedInvoice::FromJson(const QJsonObject& AJson)
{
  // Read into a fresh capture: a malformed draft must not leave this one half emptied.
  TeiExtractedInvoice read;
  read.SourceFile = StrOf(AJson, "sourceFile");
  read.Language = StrOf(AJson, "language");
  read.TemplateId = StrOf(AJson, "templateId");
  read.TemplateName = StrOf(AJson, "templateName");
  read.VatCategory = StrOf(AJson, "vatCategory");
  read.VatExemptionReason = StrOf(AJson, "vatExemptionReason");
  read.PageCount = AJson.value(QLatin1StringView("pageCount")).toInt(0);
  read.TextSource = TeiTextSource(std::clamp(AJson.value(QLatin1StringView("textSource")).toInt(0), 0, 2));
  read.NeedsOcr = AJson.value(QLatin1StringView("needsOcr")).toBool(false);
  // A draft without this member counts as using the decimal comma, unlike the other flags, which
  // default to false.
  read.DecimalComma = AJson.value(QLatin1StringView("decimalComma")).toBool(true);
  read.Confirmed = AJson.value(QLatin1StringView("confirmed")).toBool(false);
  const QDateTime modified = QDateTime::fromString(StrOf(AJson, "modified"), Qt::ISODateWithMs);
  // The stored offset fixes the instant, so a draft saved at 10:00 with +01:00 and opened where
  // UTC applies shows 09:00. A missing or unreadable time becomes the time of loading.
  read.Modified = modified.isValid() ? modified.toLocalTime() : Now();

  const QJsonObject fields = AJson.value(QLatin1StringView("fields")).toObject();
  for (auto it = fields.begin(); it != fields.end(); ++it) {
    TeiFieldKey key;
    // Names that the table does not know are skipped, so a draft with extra fields still loads.
    // The key has no value until the lookup succeeds and must not be used before that.
    if (EiFieldKeyOfName(it.key(), key)) read.Fields[key] = FieldOf(it.value());
  }
  // If the member is missing or is not an array, toArray gives an empty list and the loop does not
  // run. The same holds for taxes and allowances below.
  for (const QJsonValue& item : AJson.value(QLatin1StringView("lines")).toArray()) {
    const QJsonObject o = ElementObject(item, QStringLiteral("lines"));
    TeiExtractedLine* line = read.AddLine();
    // Goes through the known keys rather than the stored members, so unknown members are ignored
    // and absent ones leave a default field.
    for (int k = 0; k < kEiLineKeyCount; ++k) line->Fields[size_t(k)] = FieldOf(o.value(EiLineKeyName(TeiLineKey(k))));
    const QJsonValue source = o.value(QLatin1StringView("source"));
    if (source.isObject()) line->Source = SourceOf(source.toObject());
    line->Uncertain = o.value(QLatin1StringView("uncertain")).toBool(false);
    line->Note = StrOf(o, "note");
  }
  for (const QJsonValue& item : AJson.value(QLatin1StringView("taxes")).toArray()) {
    const QJsonObject o = ElementObject(item, QStringLiteral("taxes"));
    TeiExtractedTax tax;
    tax.Rate = FieldOf(o.value(QLatin1StringView("rate")));
    tax.Taxable = FieldOf(o.value(QLatin1StringView("taxable")));
    tax.Tax = FieldOf(o.value(QLatin1StringView("tax")));
    tax.Category = StrOf(o, "category");
    tax.ExemptionReason = StrOf(o, "exemptionReason");
    read.FTaxes.push_back(std::move(tax));
  }
  for (const QJsonValue& item : AJson.value(QLatin1StringView("allowances")).toArray()) {
    const QJsonObject o = ElementObject(item, QStringLiteral("allowances"));
    TeiExtractedAllowance a;
    a.IsCharge = o.value(QLatin1StringView("isCharge")).toBool(false);
    a.Amount = FieldOf(o.value(QLatin1StringView("amount")));
    a.Reason = StrOf(o, "reason");
    a.VatRate = FieldOf(o.value(QLatin1StringView("vatRate")));
    read.FAllowances.push_back(std::move(a));
  }
  // This is the first change to the capture itself. An exception raised above passes it by and
  // leaves the old content complete.
  Assign(read);
}

// Gives the text that LoadFromString accepts. The writer delivers UTF-8 bytes, which are decoded
// here, and the indent of 2 affects only the layout.
QString TeiExtractedInvoice::SaveToString() const
{
  TFvJsonWriteOptions options;
  options.Indent = 2;
  return QString::fromUtf8(FvJsonWrite(ToJson(), options));
}

// Checks in three steps: valid JSON with an object at the top, then the schema, then the content
// through FromJson. Each step can throw, and in each case the capture keeps its previous content.
void TeiExtractedInvoice::LoadFromString(const QString& AText)
{
  QJsonParseError error;
  const QJsonDocument doc = QJsonDocument::fromJson(AText.toUtf8(), &error);
  if (error.error != QJsonParseError::NoError || !doc.isObject())
    throw Exception(QStringLiteral("Kein gültiger Rechnungsentwurf (JSON)."));
  const QJsonObject json = doc.object();
  const QString schema = json.value(QLatin1StringView("schema")).toString();
  // The schema must match exactly; there is no conversion from other draft formats. The name found
  // is put into the message.
  if (schema != EiDraftSchema) throw Exception(QStringLiteral("Unbekanntes Entwurfsformat: ") + schema);
  FromJson(json);
}
