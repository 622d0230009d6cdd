#pragma once
// The common invoice model that every e-invoice format is read into and written from. It
// only holds data (no input/output, no validation); its one computation is Calculate.
//
// Ownership: an invoice owns everything it references; a party owns its identifiers, address
// and contact; a payment its credit transfers; a line its allowances/charges, classifications,
// attributes and sub-lines. The owning lists free their elements when an element is removed,
// the list is cleared or freed. Objects returned by the Add operations stay owned by the
// invoice. Records that hold only values (TeiId, TeiNote, TeiAddress, TeiContact,
// TeiAllowanceCharge, ...) copy by assignment; the other classes are not copyable, and a
// party is copied with Assign.
//
// Conventions: the empty string means "not given"; dates are days since 30 December 1899 in a
// double, 0 meaning "no date"; amounts are TeiDecimal, the empty decimal meaning "not given".
// Nothing here raises except Calculate (EeiDecimalError on overflow). One thread at a time
// per invoice.

#include "einvoice/model/ombEInvoice.Decimal.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

// An identifier with its scheme.
struct TeiId {
  QString Value;
  QString Scheme;         // ISO 6523 ICD, EAS or a format's own scheme attribute
  QString SchemeVersion;  // classification list version (BT-158)

  static TeiId Create(const QString& AValue, const QString& AScheme);
  bool IsEmpty() const noexcept { return Value.isEmpty(); }  // the scheme is not looked at
};

struct TeiNote {              // BG-1
  QString SubjectCode;        // BT-21
  QString Text;               // BT-22
};

struct TeiPrecedingInvoice {  // BG-3
  QString Id;                 // BT-25
  double IssueDate = 0;       // BT-26
};

struct TeiCreditTransfer {    // BG-17
  QString AccountId;          // BT-84, IBAN or account number
  QString AccountName;        // BT-85
  QString ServiceProviderId;  // BT-86, BIC
};

struct TeiItemAttribute {     // BG-32
  QString Name;               // BT-160
  QString Value;              // BT-161
};

struct TeiThirdPartyPayment {  // BG-DEX-09
  QString TypeId;
  TeiDecimal Amount;
  QString Description;
};

struct TeiPaymentTerm {
  QString Description;
  double DueDate = 0;
  int32_t DiscountDays = 0;
  TeiDecimal DiscountPercent;
  TeiDecimal DiscountBase;
  TeiDecimal DiscountAmount;
  int32_t PenaltyDays = 0;
  TeiDecimal PenaltyPercent;
};

enum TeiInvoiceKind : uint8_t { ikInvoice, ikCreditNote };

// True for the credit-note type codes 381, 396, 81, 83, 532 and 261 (exact, case-sensitive).
bool EiIsCreditNoteCode(const QString& ACode);

#define FV_EI_NO_COPY(NAME)          \
  NAME(const NAME&) = delete;        \
  NAME& operator=(const NAME&) = delete

struct TeiAddress {  // BG-5, BG-8, BG-12, BG-15
  QString Line1;
  QString Line2;
  QString Line3;
  QString City;
  QString PostCode;
  QString Subdivision;
  QString CountryCode;  // ISO 3166-1 alpha-2

  bool IsEmpty() const noexcept;
};

struct TeiContact {  // BG-6, BG-9
  QString Name;
  QString Phone;
  QString Email;

  bool IsEmpty() const noexcept;
};

// Seller BG-4, buyer BG-7, payee BG-10, tax representative BG-11 and the extra parties.
class TeiParty {
public:
  TeiParty() = default;
  FV_EI_NO_COPY(TeiParty);

  QString Name;                   // BT-27, BT-44, BT-59, BT-62
  QString TradingName;            // BT-28, BT-45
  std::vector<TeiId> Identifiers; // BT-29, BT-46, BT-60
  TeiId LegalRegistration;        // BT-30, BT-47, BT-61
  QString VatId;                  // BT-31, BT-48, BT-63
  QString VatIdScheme;            // the scheme the document gave VatId (CII: "VA"); empty when none
  QString TaxRegistrationId;      // BT-32
  QString LegalInfo;              // BT-33
  TeiId ElectronicAddress;        // BT-34, BT-49
  TeiAddress Address;
  TeiContact Contact;

  // False as soon as any own field or identifier (even one with an empty value) is present;
  // otherwise decided by the address and the contact.
  bool IsEmpty() const noexcept;
  // The first identifier, or an empty TeiId.
  TeiId FirstIdentifier() const;
  // Replaces (never merges) every field with a copy of ASource's.
  void Assign(const TeiParty& ASource);
};

class TeiPayment {  // BG-16 with BG-17 to BG-19
public:
  TeiPayment() = default;
  FV_EI_NO_COPY(TeiPayment);

  QString MeansCode;       // BT-81, UNTDID 4461
  QString MeansText;       // BT-82
  QString RemittanceInfo;  // BT-83
  std::vector<TeiCreditTransfer> CreditTransfers;  // BG-17
  QString CardPan;         // BT-87
  QString CardHolder;      // BT-88
  QString MandateId;       // BT-89
  QString CreditorId;      // BT-90
  QString DebitedAccount;  // BT-91

  bool IsEmpty() const noexcept;
};

// Document level BG-20/BG-21, line level BG-27/BG-28.
struct TeiAllowanceCharge {
  bool IsCharge = false;   // false: allowance
  TeiDecimal Amount;       // BT-92, BT-99, BT-136, BT-141
  TeiDecimal BaseAmount;   // BT-93, BT-100, BT-137, BT-142
  TeiDecimal Percentage;   // BT-94, BT-101, BT-138, BT-143
  QString VatCategory;     // BT-95, BT-102
  TeiDecimal VatRate;      // BT-96, BT-103
  QString Reason;          // BT-97, BT-104, BT-139, BT-144
  QString ReasonCode;      // BT-98, BT-105, BT-140, BT-145
};

class TeiVatBreakdown {  // BG-23
public:
  TeiVatBreakdown() = default;
  FV_EI_NO_COPY(TeiVatBreakdown);

  TeiDecimal TaxableAmount;  // BT-116
  TeiDecimal TaxAmount;      // BT-117
  QString Category;          // BT-118, UNCL 5305
  TeiDecimal Rate;           // BT-119
  QString ExemptionReason;   // BT-120
  QString ExemptionCode;     // BT-121
  QString DueDateCode;       // VAT point date code per entry (BT-8 in CII)
};

class TeiDocumentReference {  // BG-24 and the typed references of the syntaxes
public:
  TeiDocumentReference() = default;
  FV_EI_NO_COPY(TeiDocumentReference);

  QString Id;           // BT-122
  QString TypeCode;
  QString Description;  // BT-123
  QString ExternalUri;  // BT-124
  QByteArray Content;   // BT-125
  QString MimeCode;
  QString FileName;
};

class TeiInvoiceLine {  // BG-25
public:
  TeiInvoiceLine() = default;
  ~TeiInvoiceLine();
  FV_EI_NO_COPY(TeiInvoiceLine);

  QString Id;                     // BT-126
  QString Note;                   // BT-127
  TeiId ObjectId;                 // BT-128
  TeiDecimal Quantity;            // BT-129
  QString UnitCode;               // BT-130, UN/ECE Rec. 20
  TeiDecimal NetAmount;           // BT-131
  QString OrderLineReference;     // BT-132
  QString AccountingReference;    // BT-133
  double PeriodStart = 0;         // BT-134
  double PeriodEnd = 0;           // BT-135
  std::vector<std::unique_ptr<TeiAllowanceCharge>> AllowanceCharges;  // BG-27, BG-28
  TeiDecimal NetPrice;            // BT-146
  TeiDecimal PriceDiscount;       // BT-147
  TeiDecimal GrossPrice;          // BT-148
  TeiDecimal PriceBaseQuantity;   // BT-149
  QString PriceBaseUnitCode;      // BT-150
  QString VatCategory;            // BT-151
  TeiDecimal VatRate;             // BT-152
  QString ItemName;               // BT-153
  QString ItemDescription;        // BT-154
  QString SellerItemId;           // BT-155
  QString BuyerItemId;            // BT-156
  TeiId StandardItemId;           // BT-157
  std::vector<TeiId> Classifications;          // BT-158
  QString OriginCountry;          // BT-159
  std::vector<TeiItemAttribute> Attributes;    // BG-32
  std::vector<std::unique_ptr<TeiInvoiceLine>> SubLines;  // BG-DEX-01, each a full line
  QString LineStatusCode;         // position in a sub-line hierarchy ("GROUP", "DETAIL")
};

class TeiInvoice {
public:
  TeiInvoice() = default;
  ~TeiInvoice() = default;
  FV_EI_NO_COPY(TeiInvoice);

  // Invoice lines (BG-25). The list itself stays with the invoice; its content may change.
  std::vector<std::unique_ptr<TeiInvoiceLine>>& Lines() noexcept { return FLines; }
  const std::vector<std::unique_ptr<TeiInvoiceLine>>& Lines() const noexcept { return FLines; }

  QString Id;                            // BT-1
  double IssueDate = 0;                  // BT-2
  QString TypeCode = QStringLiteral("380");      // BT-3, UNTDID 1001
  QString CurrencyCode = QStringLiteral("EUR");  // BT-5, ISO 4217
  QString TaxCurrencyCode;               // BT-6
  double TaxPointDate = 0;               // BT-7
  QString VatPointDateCode;              // BT-8
  double DueDate = 0;                    // BT-9
  QString BuyerReference;                // BT-10
  QString ProjectReference;              // BT-11
  QString ProjectName;
  QString ContractReference;             // BT-12
  QString PurchaseOrderReference;        // BT-13
  QString SalesOrderReference;           // BT-14
  QString ReceivingAdviceReference;      // BT-15
  QString DespatchAdviceReference;       // BT-16
  QString TenderOrLotReference;          // BT-17
  TeiId InvoicedObject;                  // BT-18
  QString BuyerAccountingReference;      // BT-19
  QString PaymentTermsText;              // BT-20
  std::vector<TeiNote> Notes;            // BG-1
  QString BusinessProcess;               // BT-23
  QString Specification;                 // BT-24
  std::vector<TeiPrecedingInvoice> PrecedingInvoices;  // BG-3
  TeiParty Seller;                       // BG-4
  TeiParty Buyer;                        // BG-7
  TeiParty Payee;                        // BG-10
  TeiParty TaxRepresentative;            // BG-11
  QString DeliverToName;                 // BT-70
  TeiId DeliverToLocation;               // BT-71
  double ActualDeliveryDate = 0;         // BT-72
  double PeriodStart = 0;                // BT-73
  double PeriodEnd = 0;                  // BT-74
  TeiAddress DeliverToAddress;           // BG-15
  TeiPayment Payment;                    // BG-16
  std::vector<TeiPaymentTerm> PaymentTerms;
  std::vector<TeiThirdPartyPayment> ThirdPartyPayments;  // BG-DEX-09
  std::vector<std::unique_ptr<TeiAllowanceCharge>> AllowanceCharges;  // BG-20, BG-21
  TeiDecimal LineTotal;                  // BT-106
  TeiDecimal AllowanceTotal;             // BT-107
  TeiDecimal ChargeTotal;                // BT-108
  TeiDecimal TaxExclusiveAmount;         // BT-109
  TeiDecimal TaxTotal;                   // BT-110
  TeiDecimal TaxTotalInTaxCurrency;      // BT-111
  TeiDecimal TaxInclusiveAmount;         // BT-112
  TeiDecimal PrepaidAmount;              // BT-113
  TeiDecimal RoundingAmount;             // BT-114
  TeiDecimal PayableAmount;              // BT-115
  std::vector<std::unique_ptr<TeiVatBreakdown>> VatBreakdown;            // BG-23
  std::vector<std::unique_ptr<TeiDocumentReference>> AdditionalDocuments; // BG-24
  TeiParty ShipFrom;                     // parties of richer profiles
  TeiParty Invoicer;
  TeiParty Invoicee;
  // Values of single formats without a model field, under dotted keys that begin with a
  // country or format prefix; the format's reader stores them and its writer reads them back.
  QMap<QString, QString> Extensions;

  // The Add operations append a new entry and return it; it stays owned by the invoice.
  // AddLine numbers the new line with the count of lines before it plus one.
  TeiInvoiceLine* AddLine();
  TeiVatBreakdown* AddVat();
  TeiAllowanceCharge* AddAllowanceCharge(bool AIsCharge);
  TeiDocumentReference* AddDocument();
  void AddNote(const QString& AText, const QString& ASubjectCode);

  TeiInvoiceKind Kind() const { return EiIsCreditNoteCode(TypeCode) ? ikCreditNote : ikInvoice; }

  // Computes missing line and allowance/charge amounts, rebuilds VatBreakdown by category and
  // rate and sets the totals. Raises EeiDecimalError on overflow; what was computed up to
  // that point stays set.
  void Calculate();

private:
  std::vector<std::unique_ptr<TeiInvoiceLine>> FLines;
};

#undef FV_EI_NO_COPY
