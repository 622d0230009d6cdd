/*
 * Implements the invoice model's emptiness tests, the copying of parties and the growth of the
 * lists an invoice owns. The Add methods that return a pointer create an entry, hand it to the
 * invoice's list and lend it to the caller to fill in. Larger parts decide whether they are empty
 * by asking their smaller ones, as a party does with its address and contact.
 */
#include "einvoice/model/ombEInvoice.Model.h"

TeiId TeiId::Create(const QString& AValue, const QString& AScheme)
{
  TeiId r;
  r.Value = AValue;
  r.Scheme = AScheme;
  return r;
}

// The comparison is exact, so a code with surrounding blanks or a leading zero is not recognised.
bool EiIsCreditNoteCode(const QString& ACode)
{
  static const char16_t* const kCodes[] = {u"381", u"396", u"81", u"83", u"532", u"261"};
  for (const char16_t* c : kCodes)
    if (ACode == QStringView(c)) return true;
  return false;
}

bool TeiAddress::IsEmpty() const noexcept
{
  return Line1.isEmpty() && Line2.isEmpty() && Line3.isEmpty() && City.isEmpty() &&
         PostCode.isEmpty() && Subdivision.isEmpty() && CountryCode.isEmpty();
}

bool TeiContact::IsEmpty() const noexcept
{
  return Name.isEmpty() && Phone.isEmpty() && Email.isEmpty();
}

bool TeiParty::IsEmpty() const noexcept
{
  // An identifier entry counts even when its value is empty: someone put it there.
  if (!Name.isEmpty() || !TradingName.isEmpty() || !Identifiers.empty() ||
      !LegalRegistration.Value.isEmpty() || !VatId.isEmpty() || !TaxRegistrationId.isEmpty() ||
      !LegalInfo.isEmpty() || !ElectronicAddress.Value.isEmpty())
    return false;
  return Address.IsEmpty() && Contact.IsEmpty();
}

TeiId TeiParty::FirstIdentifier() const
{
  // The result is a copy, and an empty one can mean either no identifiers or a first entry without
  // content.
  return Identifiers.empty() ? TeiId::Create(QString(), QString()) : Identifiers.front();
}

void TeiParty::Assign(const TeiParty& ASource)
{
  // The fields are copied one by one, so a field added to TeiParty has to be added here as well or
  // it is lost in copies.
  if (&ASource == this) return;
  Name = ASource.Name;
  TradingName = ASource.TradingName;
  Identifiers = ASource.Identifiers;
  LegalRegistration = ASource.LegalRegistration;
  VatId = ASource.VatId;
  VatIdScheme = ASource.VatIdScheme;
  TaxRegistrationId = ASource.TaxRegistrationId;
  LegalInfo = ASource.LegalInfo;
  ElectronicAddress = ASource.ElectronicAddress;
  Address = ASource.Address;
  Contact = ASource.Contact;
}

bool TeiPayment::IsEmpty() const noexcept
{
  // As with party identifiers, a credit transfer entry counts by being there, even if its own
  // fields are blank.
  return MeansCode.isEmpty() && MeansText.isEmpty() && RemittanceInfo.isEmpty() &&
         CardPan.isEmpty() && CardHolder.isEmpty() && MandateId.isEmpty() &&
         CreditorId.isEmpty() && DebitedAccount.isEmpty() && CreditTransfers.empty();
}

TeiInvoiceLine::~TeiInvoiceLine()
{
  // Sub-line hierarchies come from files and may be deep: free them with a work list instead
  // of nested destructor calls, so the depth never reaches the stack.
  std::vector<std::unique_ptr<TeiInvoiceLine>> pending = std::move(SubLines);
  while (!pending.empty()) {
    std::unique_ptr<TeiInvoiceLine> line = std::move(pending.back());
    pending.pop_back();
    for (auto& sub : line->SubLines) pending.push_back(std::move(sub));
    // Moving from the entries leaves null pointers behind. They must be gone before line is
    // destroyed at the end of this pass, because its destructor runs this same loop and would
    // dereference them.
    line->SubLines.clear();
  }
}

TeiInvoiceLine* TeiInvoice::AddLine()
{
  auto line = std::make_unique<TeiInvoiceLine>();
  // Numbered before the line is appended: the first gets "1", and with three lines present the
  // next gets "4".
  line->Id = QString::number(static_cast<qulonglong>(FLines.size()) + 1);
  FLines.push_back(std::move(line));
  // The list holds pointers, so the lent line keeps its address when the list grows.
  return FLines.back().get();
}

TeiVatBreakdown* TeiInvoice::AddVat()
{
  VatBreakdown.push_back(std::make_unique<TeiVatBreakdown>());
  return VatBreakdown.back().get();
}

TeiAllowanceCharge* TeiInvoice::AddAllowanceCharge(bool AIsCharge)
{
  auto entry = std::make_unique<TeiAllowanceCharge>();
  entry->IsCharge = AIsCharge;
  AllowanceCharges.push_back(std::move(entry));
  return AllowanceCharges.back().get();
}

TeiDocumentReference* TeiInvoice::AddDocument()
{
  AdditionalDocuments.push_back(std::make_unique<TeiDocumentReference>());
  return AdditionalDocuments.back().get();
}

void TeiInvoice::AddNote(const QString& AText, const QString& ASubjectCode)
{
  // The note's members are filled in declaration order, subject code first, which is the reverse
  // of the parameters.
  Notes.push_back(TeiNote{ASubjectCode, AText});
}
