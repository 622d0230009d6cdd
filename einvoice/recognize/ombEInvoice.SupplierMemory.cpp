// The supplier memory: entries, their JSON form, look-up and recording.

#include "einvoice/recognize/ombEInvoice.SupplierMemory.h"

#include "einvoice/model/ombEInvoice.Util.h"
#include "platform/rtl/FvRtl.Json.h"

#include <cmath>

namespace {

// The function-local static is built on first use, so other static initialisers may already call
// this. It is handed out by reference because the setter assigns through it; null means the memory
// is off.
std::shared_ptr<IeiTemplateStorage>& Storage() {
  static std::shared_ptr<IeiTemplateStorage> storage;
  return storage;
}

// Pairs a JSON member name with the field it fills. Writing, reading and merging all loop over the
// same table, so a text field added there takes part in all three.
struct TMember {
  const char* Name;
  QString TeiSupplierInfo::*Field;
};

// The text members in the order the entry writes them; termsDays and seen follow taxNumber.
constexpr TMember kMembers[] = {
    {"vatId", &TeiSupplierInfo::VatId},       {"iban", &TeiSupplierInfo::Iban},
    {"bic", &TeiSupplierInfo::Bic},           {"name", &TeiSupplierInfo::Name},
    {"street", &TeiSupplierInfo::Street},     {"postCode", &TeiSupplierInfo::PostCode},
    {"city", &TeiSupplierInfo::City},         {"country", &TeiSupplierInfo::Country},
    {"email", &TeiSupplierInfo::Email},       {"phone", &TeiSupplierInfo::Phone},
    {"taxNumber", &TeiSupplierInfo::TaxNumber}};

// Falls back to ADefault when the member is absent or TryAsInt32 refuses it. The last line returns
// ADefault rather than n, so the result does not depend on what a failed conversion leaves in n.
int32_t IntMember(const TFvJsonValue& AObject, const char* AName, int32_t ADefault) {
  const TFvJsonValue* v = AObject.Find(QString::fromLatin1(AName));
  int32_t n = ADefault;
  if (v && v->TryAsInt32(n)) return n;
  return ADefault;
}

}  // namespace

// Empty text members are left out, while termsDays and seen are written in every case, so an
// unknown payment period is stored as -1.
QString TeiSupplierInfo::ToJson() const {
  TFvJsonValue o = TFvJsonValue::Object();
  o.Add(QStringLiteral("schema"), TFvJsonValue::String(QString::fromLatin1(EiSupplierSchema)));
  for (const TMember& m : kMembers) {
    const QString& v = this->*m.Field;
    if (!v.isEmpty()) o.Add(QString::fromLatin1(m.Name), TFvJsonValue::String(v));
  }
  o.Add(QStringLiteral("termsDays"), TFvJsonValue::Number(int64_t(TermsDays)));
  o.Add(QStringLiteral("seen"), TFvJsonValue::Number(int64_t(Seen)));
  if (!Updated.isEmpty()) o.Add(QStringLiteral("updated"), TFvJsonValue::String(Updated));
  TFvJsonWriteOptions options;
  options.AsciiOnly = true;
  return QString::fromUtf8(FvJsonWrite(o, options));
}

// AInfo is reset first, so nothing from an earlier use survives a failure. A text member of
// another JSON type is skipped and does not make the entry fail.
bool TeiSupplierInfo::FromJson(const QString& AText, TeiSupplierInfo& AInfo) {
  AInfo = TeiSupplierInfo();
  TFvJsonValue o;
  try {
    o = FvJsonParse(AText.toUtf8());
  } catch (const EFvJsonError&) {
    return false;
  }
  if (!o.IsObject()) return false;
  const TFvJsonValue* schema = o.Find(QStringLiteral("schema"));
  if (!schema || !schema->IsString() || schema->AsString() != QLatin1String(EiSupplierSchema)) return false;
  for (const TMember& m : kMembers)
    if (const TFvJsonValue* v = o.Find(QString::fromLatin1(m.Name)); v && v->IsString()) AInfo.*m.Field = v->AsString();
  AInfo.TermsDays = IntMember(o, "termsDays", -1);
  AInfo.Seen = IntMember(o, "seen", 0);
  if (const TFvJsonValue* v = o.Find(QStringLiteral("updated")); v && v->IsString()) AInfo.Updated = v->AsString();
  return !AInfo.IsEmpty();
}

void EiSetSupplierStorage(std::shared_ptr<IeiTemplateStorage> AStorage) { Storage() = std::move(AStorage); }

std::shared_ptr<IeiTemplateStorage> EiSupplierStorage() { return Storage(); }

// Upper-casing has to come before the filter, which would otherwise drop lower-case letters. For
// example "de 123.456-789" becomes "DE123456789".
QString EiNormalizeSupplierId(const QString& AId) {
  QString out;
  for (const QChar c : AId.toUpper())
    if ((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z')) out += c;
  return out;
}

QString EiNumberKey(const QString& AText) { return EiNormalizeSupplierId(AText); }

bool EiLoadSupplier(const QString& AKey, TeiSupplierInfo& AInfo) {
  AInfo = TeiSupplierInfo();
  const std::shared_ptr<IeiTemplateStorage> storage = Storage();
  // The length counts the prefix. An identifier that normalises to nothing leaves just "vat:" (4)
  // or "iban:" (5), and both are turned away here before the storage is asked.
  if (!storage || AKey.size() < 6) return false;
  try {
    QString text;
    if (!storage->Read(AKey, text)) return false;
    return TeiSupplierInfo::FromJson(text, AInfo);
  } catch (const std::exception&) {
    return false;
  }
}

bool EiFindSupplier(const QString& AVatId, const QString& AIban, TeiSupplierInfo& AInfo) {
  if (!AVatId.isEmpty() && EiLoadSupplier(QStringLiteral("vat:") + EiNormalizeSupplierId(AVatId), AInfo)) return true;
  if (!AIban.isEmpty() && EiLoadSupplier(QStringLiteral("iban:") + EiNormalizeSupplierId(AIban), AInfo)) return true;
  // A failed load can leave a partly read entry in AInfo, so it is cleared again before answering
  // false.
  AInfo = TeiSupplierInfo();
  return false;
}

// The three identifiers get the same normal form that EiFindSupplier uses for its keys; the other
// texts are only trimmed.
TeiSupplierInfo EiSupplierFromExtraction(const TeiExtractedInvoice& AInvoice) {
  TeiSupplierInfo info;
  info.VatId = EiNormalizeSupplierId(AInvoice.Get(fkSellerVatId));
  info.Iban = EiNormalizeSupplierId(AInvoice.Get(fkIban));
  info.Bic = EiNormalizeSupplierId(AInvoice.Get(fkBic));
  info.Name = AInvoice.Get(fkSellerName).trimmed();
  info.Street = AInvoice.Get(fkSellerStreet).trimmed();
  info.PostCode = AInvoice.Get(fkSellerPostCode).trimmed();
  info.City = AInvoice.Get(fkSellerCity).trimmed();
  info.Country = AInvoice.Get(fkSellerCountry).trimmed();
  info.Email = AInvoice.Get(fkSellerEmail).trimmed();
  info.Phone = AInvoice.Get(fkSellerPhone).trimmed();
  info.TaxNumber = AInvoice.Get(fkSellerTaxNumber).trimmed();
  // Only "yyyy-mm-dd" dates count, not the compact form the date reader also takes.
  const QString issue = AInvoice.Get(fkIssueDate).trimmed(), due = AInvoice.Get(fkDueDate).trimmed();
  const double from = issue.size() == 10 ? EiIsoToDate(issue) : 0;
  const double to = due.size() == 10 ? EiIsoToDate(due) : 0;
  if (from > 0 && to > 0) {
    // Whole days are compared, without any time of day: issue 2024-03-01 and due 2024-03-31 give
    // 30. A due date before the issue date or more than 180 days after it leaves TermsDays at -1.
    const double days = std::floor(to) - std::floor(from);
    if (days >= 0 && days <= 180) info.TermsDays = int32_t(days);
  }
  return info;
}

bool EiRememberSupplier(const TeiExtractedInvoice* AInvoice, const std::function<QDateTime()>& AClock) {
  const std::shared_ptr<IeiTemplateStorage> storage = Storage();
  if (!storage || !AInvoice || !AInvoice->Confirmed) return false;
  TeiSupplierInfo info = EiSupplierFromExtraction(*AInvoice);
  // The name and at least one identifier are required; without an identifier there would be no key
  // to store the entry under.
  if (info.Name.isEmpty() || (info.VatId.isEmpty() && info.Iban.isEmpty())) return false;
  TeiSupplierInfo old;
  // Values of the new capture win and the older entry only fills gaps. The match may come from
  // either identifier, so a capture with just an IBAN can regain its VAT id here.
  if (EiFindSupplier(info.VatId, info.Iban, old)) {
    for (const TMember& m : kMembers)
      if (m.Field != &TeiSupplierInfo::Name && (info.*m.Field).isEmpty()) info.*m.Field = old.*m.Field;
    if (info.TermsDays < 0) info.TermsDays = old.TermsDays;
    info.Seen = old.Seen;
  }
  // Counts the confirmed captures: a new supplier starts at 1, an older entry with 3 becomes 4.
  info.Seen = info.Seen + 1;
  const QDateTime now = AClock ? AClock() : QDateTime::currentDateTimeUtc();
  info.Updated = now.toUTC().toString(Qt::ISODateWithMs);
  try {
    const QString json = info.ToJson();
    // Runs after the merge, so an identifier taken from the older entry is written too, and both
    // keys receive the same JSON.
    if (!info.VatId.isEmpty()) storage->Write(QStringLiteral("vat:") + info.VatId, json);
    if (!info.Iban.isEmpty()) storage->Write(QStringLiteral("iban:") + info.Iban, json);
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

// The keys come in the sorted order of the map.
QStringList TeiMemorySupplierStorage::Keys() {
  QStringList keys;
  for (const auto& [key, text] : FEntries) keys.append(key);
  return keys;
}

// AText is left unchanged when the key is absent.
bool TeiMemorySupplierStorage::Read(const QString& AKey, QString& AText) {
  const auto it = FEntries.find(AKey);
  if (it == FEntries.end()) return false;
  AText = it->second;
  return true;
}

// Adds the entry or replaces the text already held under the key.
void TeiMemorySupplierStorage::Write(const QString& AKey, const QString& AText) { FEntries[AKey] = AText; }

void TeiMemorySupplierStorage::Delete(const QString& AKey) { FEntries.erase(AKey); }
