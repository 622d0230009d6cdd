#pragma once
// The supplier memory: for each supplier of a confirmed capture, the seller data the user
// confirmed (identifiers, bank data, address, contact, usual payment period), kept as small
// JSON entries ("ombEInvoice-supplier/1") in a key/text storage under "vat:<VAT id>" and
// "iban:<IBAN>", so that either identifier finds it. Recognition completes later invoices of
// that supplier from it.
//
// Nothing here raises: look-ups answer false and recording answers false on any failure of
// the storage. The storage reference is process-wide and unguarded; the storage serialises
// its own calls. No storage switches the memory off.

#include "einvoice/model/ombEInvoice.Extract.h"
#include "einvoice/model/ombEInvoice.Template.h"

#include <QDateTime>
#include <QString>
#include <functional>
#include <map>
#include <memory>

inline constexpr const char* EiSupplierSchema = "ombEInvoice-supplier/1";

struct TeiSupplierInfo {
  QString VatId;
  QString Iban;
  QString Bic;
  QString Name;
  QString Street;
  QString PostCode;
  QString City;
  QString Country;
  QString Email;
  QString Phone;
  QString TaxNumber;
  int32_t TermsDays = -1;
  int32_t Seen = 0;
  QString Updated;  // ISO 8601 in UTC with milliseconds

  bool IsEmpty() const noexcept { return Name.isEmpty() && VatId.isEmpty() && Iban.isEmpty(); }
  // Compact JSON, characters outside printable ASCII escaped.
  QString ToJson() const;
  // False for text that is no JSON object, carries another schema or names no supplier;
  // AInfo then holds what could be read.
  static bool FromJson(const QString& AText, TeiSupplierInfo& AInfo);
};

// Sets the storage (nil switches the memory off); the memory shares it.
void EiSetSupplierStorage(std::shared_ptr<IeiTemplateStorage> AStorage);
std::shared_ptr<IeiTemplateStorage> EiSupplierStorage();

// Upper case, every character other than 0-9 and A-Z removed.
QString EiNormalizeSupplierId(const QString& AId);
// The same form, used to compare invoice numbers with file names.
QString EiNumberKey(const QString& AText);

bool EiLoadSupplier(const QString& AKey, TeiSupplierInfo& AInfo);
// By VAT id first, then by IBAN; both may be passed as recognised.
bool EiFindSupplier(const QString& AVatId, const QString& AIban, TeiSupplierInfo& AInfo);
TeiSupplierInfo EiSupplierFromExtraction(const TeiExtractedInvoice& AInvoice);
// Records the seller of a confirmed capture (merged into an older entry); true when written.
// AClock gives "now" for Updated (the current UTC time when unset).
bool EiRememberSupplier(const TeiExtractedInvoice* AInvoice, const std::function<QDateTime()>& AClock = {});

// Key/text storage in memory, for use until a learning store hands in its own.
class TeiMemorySupplierStorage : public IeiTemplateStorage {
public:
  QStringList Keys() override;
  bool Read(const QString& AKey, QString& AText) override;
  void Write(const QString& AKey, const QString& AText) override;
  void Delete(const QString& AKey) override;

private:
  std::map<QString, QString> FEntries;
};
