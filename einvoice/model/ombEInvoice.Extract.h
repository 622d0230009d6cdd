#pragma once
// The capture result: what the capture of an invoice from a PDF found, field by field and line
// by line, with each value's state, place on the page, source text, rule and confidence; its
// recomputed totals, its checks (Issues), its mapping to an invoice (ToInvoice) and its draft
// JSON form.
//
// Values are text exactly as recognised or typed: amounts are read with TeiDecimal::TryParse
// (invariant text), dates with EiIsoToDate ("yyyy-mm-dd").
//
// Ownership: a capture owns its lines; AddLine lends the new one. ToInvoice and ToJson return
// what the caller owns. Raises: LoadFromString (Exception with a German message), FromJson
// (EFvJsonError on a malformed draft; the capture stays as it was), ToInvoice and the Computed
// totals (EeiDecimalError on overflow). One thread at a time per capture.

#include "einvoice/model/ombEInvoice.Decimal.h"
#include "einvoice/model/ombEInvoice.Layout.h"
#include "einvoice/model/ombEInvoice.Model.h"
#include "platform/rtl/FvRtl.Json.h"

#include <QDateTime>
#include <QJsonObject>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

enum TeiFieldState : uint8_t { fsUnset, fsRecognized, fsManual };
enum TeiTextSource : uint8_t { tsNone, tsPdfText, tsOcr };
enum TeiTarget : uint8_t { etXRechnungUbl, etXRechnungCii, etZugferd };

// The header fields; their order is the order of the checks and of the draft.
enum TeiFieldKey : uint8_t {
  fkDocumentType, fkNumber, fkIssueDate, fkCurrency, fkBuyerReference, fkOrderReference,
  fkCustomerNumber, fkDeliveryDate, fkPeriodStart, fkPeriodEnd, fkDueDate, fkPaymentTerms,
  fkPaymentMeans, fkIban, fkBic, fkAccountName, fkSellerName, fkSellerStreet, fkSellerPostCode,
  fkSellerCity, fkSellerCountry, fkSellerVatId, fkSellerTaxNumber, fkSellerEmail, fkSellerPhone,
  fkSellerContact, fkSellerElectronicAddress, fkSellerElectronicScheme, fkBuyerName,
  fkBuyerStreet, fkBuyerPostCode, fkBuyerCity, fkBuyerCountry, fkBuyerVatId, fkBuyerEmail,
  fkBuyerElectronicAddress, fkBuyerElectronicScheme, fkNetTotal, fkAllowanceTotal,
  fkChargeTotal, fkTaxTotal, fkGrossTotal, fkPrepaid, fkRounding, fkPayable
};
inline constexpr int kEiFieldKeyCount = 45;

enum TeiLineKey : uint8_t {
  lkPosition, lkDescription, lkQuantity, lkUnit, lkUnitPrice, lkBaseQuantity, lkDiscount,
  lkCharge, lkVatRate, lkNetAmount
};
inline constexpr int kEiLineKeyCount = 10;

// Draft names and German labels of the keys.
QString EiFieldKeyName(TeiFieldKey AKey);
QString EiFieldKeyLabel(TeiFieldKey AKey);
QString EiLineKeyName(TeiLineKey AKey);
QString EiLineKeyLabel(TeiLineKey AKey);
// The key whose draft name equals AName exactly (case-sensitive).
bool EiFieldKeyOfName(const QString& AName, TeiFieldKey& AKey);

struct TeiFieldSource {
  int32_t Page = -1;  // 0-based; -1 for none
  TeiRect R;          // normalised coordinates

  bool HasValue() const noexcept { return Page >= 0 && !R.IsEmpty(); }
  bool operator==(const TeiFieldSource&) const = default;
};

TeiFieldSource EiNoSource() noexcept;
TeiFieldSource EiSource(int APage, const TeiRect& ARect) noexcept;
// "Z" for a zero rate, "S" for any other, empty for no rate.
QString EiVatCategoryOfRate(const TeiDecimal& ARate);
// German display form: 1.234.567,50; the empty text for the empty decimal.
QString EiFormatAmount(const TeiDecimal& AAmount);

struct TeiField {
  QString Value;
  TeiFieldState State = fsUnset;
  TeiFieldSource Source;
  QString SourceText;
  QString Rule;
  int32_t Confidence = 0;

  bool IsSet() const noexcept { return State != fsUnset; }
  TeiDecimal Decimal() const;
  double DateValue() const;
  static TeiField Unset() { return {}; }
  static TeiField Manual(const QString& AValue);
  static TeiField Recognized(const QString& AValue, const TeiFieldSource& ASource, const QString& ASourceText,
                             const QString& ARule, int AConfidence);
  bool operator==(const TeiField&) const = default;
};

struct TeiExtractedTax {
  TeiField Rate;
  TeiField Taxable;
  TeiField Tax;
  QString Category;
  QString ExemptionReason;
  bool operator==(const TeiExtractedTax&) const = default;
};

struct TeiExtractedAllowance {
  bool IsCharge = false;
  TeiField Amount;
  QString Reason;
  TeiField VatRate;
  bool operator==(const TeiExtractedAllowance&) const = default;
};

class TeiExtractedLine {
public:
  TeiExtractedLine() = default;
  TeiExtractedLine(const TeiExtractedLine&) = delete;
  TeiExtractedLine& operator=(const TeiExtractedLine&) = delete;

  std::array<TeiField, kEiLineKeyCount> Fields;
  TeiFieldSource Source;
  bool Uncertain = false;
  QString Note;

  void Assign(const TeiExtractedLine& ASource);
  QString Description() const { return Fields[lkDescription].Value; }
  // Quantity x price (over the base quantity), less |discount|, plus charge; rounded to cents.
  // Empty when quantity or price is missing.
  TeiDecimal ComputedNet() const;
  TeiDecimal VatRate() const { return Fields[lkVatRate].Decimal(); }
};

enum TeiIssueSeverity : uint8_t { isError, isWarning, isInfo };

struct TeiIssue {
  TeiIssueSeverity Severity = isError;
  QString Code;    // missing, ocr, unsupported, uncertain, format, mismatch
  QString Detail;  // what it concerns
  QStringList Args;
  QString Text;    // German message
  TeiFieldKey Field = fkNumber;
  bool HasField = false;
  int32_t Line = -1;
};

class TeiExtractedInvoice {
public:
  TeiExtractedInvoice();
  TeiExtractedInvoice(const TeiExtractedInvoice&) = delete;
  TeiExtractedInvoice& operator=(const TeiExtractedInvoice&) = delete;

  const std::vector<std::unique_ptr<TeiExtractedLine>>& Lines() const noexcept { return FLines; }
  std::vector<TeiExtractedTax>& Taxes() noexcept { return FTaxes; }
  const std::vector<TeiExtractedTax>& Taxes() const noexcept { return FTaxes; }
  std::vector<TeiExtractedAllowance>& Allowances() noexcept { return FAllowances; }
  const std::vector<TeiExtractedAllowance>& Allowances() const noexcept { return FAllowances; }

  std::array<TeiField, kEiFieldKeyCount> Fields;
  QString SourceFile;
  int32_t PageCount = 0;
  TeiTextSource TextSource = tsNone;
  bool NeedsOcr = false;
  QString Language;
  bool DecimalComma = true;
  QString TemplateId;
  QString TemplateName;
  QString VatCategory;         // UNCL 5305 for the whole invoice; empty: the line rates decide
  QString VatExemptionReason;
  bool Confirmed = false;
  QDateTime Modified;

  // Where "now" comes from (Modified) and whose rules lower-case in SetManual: the user's
  // locale unless a caller (a test) sets another. Neither is copied by Assign or kept in drafts.
  std::function<QDateTime()> Clock;
  QLocale CaseLocale;

  TeiExtractedLine* AddLine();
  // A new empty line at AIndex (clamped to 0..line count); lent like AddLine.
  TeiExtractedLine* InsertLine(int AIndex);
  // Out-of-range indexes do nothing.
  void DeleteLine(int AIndex);
  void SwapLines(int A, int B);
  // The field's value when it is set, else the empty text.
  QString Get(TeiFieldKey AKey) const;
  // The user's value: keeps the source place only while the value still occurs in the
  // recognised text; stamps Modified unless nothing changes.
  void SetManual(TeiFieldKey AKey, const QString& AValue);
  void SetRecognized(TeiFieldKey AKey, const QString& AValue, const TeiFieldSource& ASource,
                     const QString& ASourceText, const QString& ARule, int AConfidence);
  // Copies everything but Clock and CaseLocale.
  void Assign(const TeiExtractedInvoice& ASource);

  TeiDecimal ComputedLineTotal() const;
  TeiDecimal ComputedAllowanceTotal() const;
  TeiDecimal ComputedChargeTotal() const;
  TeiDecimal ComputedNetTotal() const;
  TeiDecimal ComputedTaxTotal() const;
  TeiDecimal ComputedGrossTotal() const;
  TeiDecimal ComputedPayable() const;

  // Document type 380 or 381.
  bool TypeSupported() const;
  // What is missing, unreadable, uncertain or inconsistent for the target, in check order.
  std::vector<TeiIssue> Issues(TeiTarget ATarget) const;
  bool HasErrors(TeiTarget ATarget) const;

  // A new invoice for the target, totals calculated; the capture is not changed.
  std::unique_ptr<TeiInvoice> ToInvoice(TeiTarget ATarget) const;

  TFvJsonValue ToJson() const;
  // Replaces the content with the draft's; raises EFvJsonError on a malformed draft, leaving
  // the capture as it was.
  void FromJson(const QJsonObject& AJson);
  // ToJson as text, indented by 2.
  QString SaveToString() const;
  // Raises Exception with a German message for text that is no draft object or of another
  // format; the capture is then unchanged.
  void LoadFromString(const QString& AText);

private:
  QDateTime Now() const { return Clock ? Clock() : QDateTime::currentDateTime(); }
  TeiDecimal LineNet(const TeiExtractedLine& ALine) const;

  std::vector<std::unique_ptr<TeiExtractedLine>> FLines;
  std::vector<TeiExtractedTax> FTaxes;
  std::vector<TeiExtractedAllowance> FAllowances;
};

// The format tag of drafts.
inline const QString EiDraftSchema = QStringLiteral("ombEInvoice-extraction/1");
