/*
 * Converts between an invoice draft made of plain texts and the invoice model, and creates the
 * e-invoice file from a draft. FvDraftFromInvoice and FvInvoiceFromDraft are the two directions;
 * both rely on lines of the form "name; quantity; unit; price; VAT rate". FvCreateInvoice builds
 * the model, validates it and writes the bytes, and it returns them even when validation finds
 * errors, with the report beside them. Seller defaults travel to and from the settings through a
 * key table and a field table that share one index.
 */
#include "app/commands/FolvaneApp.InvoiceEditor.h"

#include "app/document/FolvaneApp.Document.h"
#include "app/shell/FolvaneApp.I18n.h"
#include "app/shell/FolvaneApp.Settings.h"
#include "einvoice/pdf/ombEInvoice.HybridPdf.h"
#include "einvoice/xml/ombEInvoice.Formats.h"
#include "einvoice/xml/ombEInvoice.Identifiers.h"
#include "einvoice/xml/ombEInvoice.Validation.h"
#include "platform/rtl/FvRtl.DateTime.h"

#include <QDate>

namespace {

const QString kCrLf = QStringLiteral("\r\n");

// The position ties each key to the entry of the same index in SellerField, so both lists change
// together. The texts are part of the stored setting names; renaming one loses sight of the values
// saved under it.
constexpr const char* kSellerKeys[] = {"Name",  "Street", "PostCode",          "City", "Country",
                                       "VatId", "TaxNumber", "Email",          "Phone", "Contact",
                                       "ElectronicAddress", "Iban", "Bic", "AccountName"};
constexpr int kSellerKeyCount = int(std::size(kSellerKeys));

// Index 1 gives "Rechnung.Verkaeufer.Street".
QString SellerKey(int AIndex)
{
  return QStringLiteral("Rechnung.Verkaeufer.") + QString::fromLatin1(kSellerKeys[AIndex]);
}

// The fourteen seller values in key order.
QString* SellerField(TfvInvoiceDraft& ADraft, int AIndex)
{
  TfvPartyDraft& s = ADraft.Seller;
  // The array has the length of the key table: an entry too many does not compile, but one too few
  // leaves a null pointer at the end. AIndex is not checked and must lie below kSellerKeyCount.
  QString* fields[kSellerKeyCount] = {&s.Name,  &s.Street,    &s.PostCode, &s.City,  &s.Country,
                                      &s.VatId, &s.TaxNumber, &s.Email,    &s.Phone, &s.Contact,
                                      &s.ElectronicAddress, &ADraft.Iban, &ADraft.Bic, &ADraft.AccountName};
  return fields[AIndex];
}

// Accepts ASCII digits only, unlike QChar::isDigit, because FvMod97 subtracts '0' from each
// character. Empty text passes, so callers test the length as well.
bool AllDigits(QStringView AText)
{
  for (const QChar c : AText)
    if (c < u'0' || c > u'9') return false;
  return true;
}

// Works on its own copy, as QString::remove changes the string it is called on.
QString Removed(QString AText, QChar AChar) { return AText.remove(AChar); }

}  // namespace

TfvInvoiceDraft TfvInvoiceDraft::Default()
{
  TfvInvoiceDraft d;
  d.IssueDate = FvDaysOf(QDate::currentDate());
  // Dates are day numbers, so adding 14 means fourteen days.
  d.DueDate = d.IssueDate + 14;
  d.TypeCode = QStringLiteral("380");
  d.Currency = QStringLiteral("EUR");
  d.Seller.Country = QStringLiteral("DE");
  d.Buyer.Country = QStringLiteral("DE");
  return d;
}

// --- Numbers and lines -----------------------------------------------------------------------

TeiDecimal FvDraftDecimal(const QString& AText)
{
  // A decimal comma is accepted: "12,50" is parsed as "12.50". Text that does not parse gives an
  // empty decimal, not zero, and FvCheckDraftLines relies on that difference.
  TeiDecimal value;
  if (!TeiDecimal::TryParse(AText.trimmed().replace(u',', u'.'), value)) return TeiDecimal();
  return value;
}

// An empty decimal becomes empty text, so a missing value does not turn into a zero in the draft.
QString FvDecimalText(const TeiDecimal& AValue) { return AValue.HasValue() ? AValue.ToString() : QString(); }

QStringList FvDraftLineTexts(const QString& ALines)
{
  QStringList result;
  // Dropping carriage returns first lets CRLF and plain LF texts split alike. Blank lines vanish
  // here, so position numbers count the filled lines only.
  for (const QString& line : Removed(ALines, u'\r').split(u'\n'))
    if (!line.trimmed().isEmpty()) result.append(line);
  return result;
}

// Takes the remainder digit by digit, so numbers of any length fit an int: r stays below 97 and
// the intermediate value below 970. For "1234" r runs 1, 12, 26, 70. The text must hold digits
// only.
int FvMod97(const QString& ADigits)
{
  int r = 0;
  for (const QChar c : ADigits) r = (r * 10 + (c.unicode() - u'0')) % 97;
  return r;
}

double FvParseDraftDate(const QString& AText)
{
  QString text = AText.trimmed();
  text.replace(u'-', u'.').replace(u'/', u'.');
  const QStringList parts = text.split(u'.');
  if (parts.size() != 3) return 0;
  // A first part of four characters means year first: "2024-03-05" becomes 2024.03.05 and is read
  // as 5 March, the same day as "05.03.2024".
  const bool yearFirst = parts[0].size() == 4;
  const int year = (yearFirst ? parts[0] : parts[2]).toInt();
  const int month = parts[1].toInt();
  const int day = (yearFirst ? parts[2] : parts[0]).toInt();
  double result = 0;
  // Years below 100 count from 2000, so 24 is 2024. A date the encoder refuses yields 0, the value
  // used for no date.
  if (!FvEncodeDateTime(year < 100 ? year + 2000 : year, month, day, 0, 0, 0, result)) return 0;
  return result;
}

// Returns the message for the first line at fault, or an empty string when all lines pass.
QString FvCheckDraftLines(const QString& ALines)
{
  const QStringList lines = FvDraftLineTexts(ALines);
  for (int i = 0; i < lines.size(); ++i) {
    const QStringList f = lines[i].split(u';');
    const int n = i + 1;
    // Further fields beyond the fifth are let through and not read. The unit is not checked, since
    // FvInvoiceFromDraft fills in a default for an empty one.
    if (f.size() < 5) return FvTrFmt("Position %d: erwartet „Bezeichnung; Menge; Einheit; Einzelpreis; USt-%%“.", {n});
    if (f[0].trimmed().isEmpty()) return FvTrFmt("Position %d: Bezeichnung fehlt.", {n});
    if (FvDraftDecimal(f[1]).IsEmpty() || FvDraftDecimal(f[3]).IsEmpty() || FvDraftDecimal(f[4]).IsEmpty())
      return FvTrFmt("Position %d: Menge, Einzelpreis und USt-Satz müssen Zahlen sein.", {n});
  }
  if (lines.isEmpty()) return FvTr("Die Rechnung hat keine Positionen.");
  return {};
}

// --- Identifiers -----------------------------------------------------------------------------

bool FvLeitwegIdValid(const QString& AText)
{
  const QString text = AText.trimmed().toUpper();
  const qsizetype last = text.lastIndexOf(u'-');
  // The last dash separates the check digits, and at least two characters must stand before it.
  if (last < 2) return false;
  const QString check = text.mid(last + 1);
  if (check.size() != 2 || !AllDigits(check)) return false;
  const QString prefix = text.left(last);
  const qsizetype firstDash = prefix.indexOf(u'-');
  // The coarse part runs to the first dash, or covers the whole prefix when there is no second
  // dash in the text.
  const QString coarse = firstDash < 0 ? prefix : prefix.left(firstDash);
  if (coarse.size() < 2 || coarse.size() > 12 || !AllDigits(coarse)) return false;
  QString digits;
  // Letters count as two-digit numbers, A as 10 up to Z as 35, and dashes are left out of the sum.
  for (const QChar c : prefix) {
    if (c >= u'0' && c <= u'9') digits += c;
    else if (c >= u'A' && c <= u'Z') digits += QString::number(c.unicode() - u'A' + 10);
    else if (c != u'-') return false;
  }
  // "12-A-57" gives the digits 1210 and then 57; 121057 leaves 1 when divided by 97, so the id is
  // valid.
  return FvMod97(digits + check) == 1;
}

bool FvPeppolIdValid(const QString& AText)
{
  const qsizetype colon = AText.indexOf(u':');
  if (colon < 2) return false;
  const QString scheme = AText.left(colon);
  const QString id = AText.mid(colon + 1).trimmed();
  if (scheme.size() != 4 || !AllDigits(scheme) || id.isEmpty()) return false;
  // Known schemes get their own test, so "0204:12-A-57" is judged as a Leitweg-ID. For other
  // schemes only the length of the id is limited.
  if (scheme == u"0088") return EiGlnValid(id);
  if (scheme == u"0204") return FvLeitwegIdValid(id);
  if (scheme == u"9930") return id.toUpper().startsWith(u"DE") && id.size() == 11;
  return id.size() <= 50;
}

// --- Parties ---------------------------------------------------------------------------------

TfvPartyDraft FvPartyDraftFromParty(const TeiParty* AParty)
{
  TfvPartyDraft d;
  // A null party gives an empty draft.
  if (!AParty) return d;
  d.Name = AParty->Name;
  d.Street = AParty->Address.Line1;
  d.PostCode = AParty->Address.PostCode;
  d.City = AParty->Address.City;
  d.Country = AParty->Address.CountryCode;
  d.VatId = AParty->VatId;
  d.TaxNumber = AParty->TaxRegistrationId;
  d.Contact = AParty->Contact.Name;
  d.Email = AParty->Contact.Email;
  d.Phone = AParty->Contact.Phone;
  const TeiId& e = AParty->ElectronicAddress;
  // A mail address is shown bare and other schemes as "scheme:value", the two spellings
  // FvPartyFromDraft takes apart again.
  if (e.Scheme == u"EM") d.ElectronicAddress = e.Value;
  else if (!e.Value.isEmpty()) d.ElectronicAddress = e.Scheme + u':' + e.Value;
  return d;
}

void FvPartyFromDraft(const TfvPartyDraft& ADraft, TeiParty& AParty)
{
  AParty.Name = ADraft.Name.trimmed();
  AParty.Address.Line1 = ADraft.Street.trimmed();
  AParty.Address.PostCode = ADraft.PostCode.trimmed();
  AParty.Address.City = ADraft.City.trimmed();
  AParty.Address.CountryCode = ADraft.Country.trimmed().toUpper();
  AParty.VatId = Removed(ADraft.VatId.trimmed(), u' ');
  AParty.TaxRegistrationId = ADraft.TaxNumber.trimmed();
  AParty.Contact.Name = ADraft.Contact.trimmed();
  AParty.Contact.Email = ADraft.Email.trimmed();
  AParty.Contact.Phone = ADraft.Phone.trimmed();
  const QString address = ADraft.ElectronicAddress.trimmed();
  if (!address.isEmpty()) {
    // The "@" is tested first, so a mail address that also contains a colon is not split.
    // "0204:12-A-57" has its colon at 4 and becomes scheme 0204 with value "12-A-57"; anything
    // else is taken as a mail address.
    if (address.contains(u'@')) {
      AParty.ElectronicAddress = TeiId::Create(address, QStringLiteral("EM"));
    } else if (ADraft.ElectronicAddress.indexOf(u':') == 4) {
      const qsizetype colon = ADraft.ElectronicAddress.indexOf(u':');
      AParty.ElectronicAddress =
          TeiId::Create(ADraft.ElectronicAddress.mid(colon + 1).trimmed(), ADraft.ElectronicAddress.left(4));
    } else {
      AParty.ElectronicAddress = TeiId::Create(address, QStringLiteral("EM"));
    }
  } else if (!AParty.Contact.Email.isEmpty()) {
    // Without an address of its own the party is reached by its contact mail; when both are empty,
    // the electronic address stays as it was.
    AParty.ElectronicAddress = TeiId::Create(AParty.Contact.Email, QStringLiteral("EM"));
  }
}

// --- Drafts ----------------------------------------------------------------------------------

TfvInvoiceDraft FvDraftFromInvoice(const TeiInvoice& AInvoice)
{
  TfvInvoiceDraft d = TfvInvoiceDraft::Default();
  d.Number = AInvoice.Id;
  // A missing issue date keeps today's date from Default, whereas the due date is taken over even
  // when it is 0, so the default of fourteen days does not slip into an existing invoice.
  if (AInvoice.IssueDate > 0) d.IssueDate = AInvoice.IssueDate;
  d.DueDate = AInvoice.DueDate;
  d.DeliveryDate = AInvoice.ActualDeliveryDate;
  d.TypeCode = AInvoice.TypeCode.isEmpty() ? QStringLiteral("380") : AInvoice.TypeCode;
  d.Currency = AInvoice.CurrencyCode.isEmpty() ? QStringLiteral("EUR") : AInvoice.CurrencyCode;
  d.BuyerReference = AInvoice.BuyerReference;
  d.OrderReference = AInvoice.PurchaseOrderReference;
  QStringList notes;
  for (const TeiNote& n : AInvoice.Notes) notes.append(n.Text);
  // Several notes become one text, and converting back gives a single note.
  d.Note = notes.join(kCrLf);
  d.Seller = FvPartyDraftFromParty(&AInvoice.Seller);
  d.Buyer = FvPartyDraftFromParty(&AInvoice.Buyer);
  // The draft has room for one account, so only the first credit transfer is taken.
  if (!AInvoice.Payment.CreditTransfers.empty()) {
    const TeiCreditTransfer& t = AInvoice.Payment.CreditTransfers.front();
    d.Iban = t.AccountId;
    d.Bic = t.ServiceProviderId;
    d.AccountName = t.AccountName;
  }
  d.PaymentTerms = AInvoice.PaymentTermsText;
  QStringList lines;
  for (const auto& l : AInvoice.Lines()) {
    // The semicolon separates the fields, so it must not survive in the name: with "Kabel; rot"
    // unchanged, "rot" would be read as the quantity.
    lines.append(QString(l->ItemName).replace(u';', u',') + QStringLiteral("; ") + FvDecimalText(l->Quantity) +
                 QStringLiteral("; ") + l->UnitCode + QStringLiteral("; ") + FvDecimalText(l->NetPrice) +
                 QStringLiteral("; ") + FvDecimalText(l->VatRate));
  }
  d.Lines = lines.join(kCrLf);
  return d;
}

// --- Seller defaults -------------------------------------------------------------------------

QString FvSellerSetting(int AIndex, const QString& ADefault)
{
  // An index outside the key table is answered with the default instead of reaching SellerKey.
  if (AIndex < 0 || AIndex >= kSellerKeyCount) return ADefault;
  return FvSettings().GetString(SellerKey(AIndex), ADefault);
}

void FvSaveSellerDraft(const TfvPartyDraft& ASeller, const QString& AIban, const QString& ABic,
                       const QString& AAccountName)
{
  // The values are gathered in a draft so that SellerField can address them by the same index as
  // the keys.
  TfvInvoiceDraft d;
  d.Seller = ASeller;
  d.Iban = AIban;
  d.Bic = ABic;
  d.AccountName = AAccountName;
  for (int i = 0; i < kSellerKeyCount; ++i) FvSettings().SetString(SellerKey(i), *SellerField(d, i));
}

void FvLoadSellerDraft(TfvInvoiceDraft& ADraft)
{
  for (int i = 0; i < kSellerKeyCount; ++i) {
    // The field's present content serves as the default, so a setting that does not exist leaves
    // the draft as it was.
    QString* field = SellerField(ADraft, i);
    *field = FvSellerSetting(i, *field);
  }
}

// --- Invoice and file of a draft -------------------------------------------------------------

std::unique_ptr<TeiInvoice> FvInvoiceFromDraft(const TfvInvoiceDraft& ADraft, TfvInvoiceOutput AOutput)
{
  auto inv = std::make_unique<TeiInvoice>();
  inv->Id = ADraft.Number.trimmed();
  inv->IssueDate = ADraft.IssueDate;
  inv->DueDate = ADraft.DueDate;
  inv->ActualDeliveryDate = ADraft.DeliveryDate;
  inv->TypeCode = ADraft.TypeCode.isEmpty() ? QStringLiteral("380") : ADraft.TypeCode;
  inv->CurrencyCode = ADraft.Currency.isEmpty() ? QStringLiteral("EUR") : ADraft.Currency.trimmed().toUpper();
  inv->BuyerReference = ADraft.BuyerReference.trimmed();
  inv->PurchaseOrderReference = ADraft.OrderReference.trimmed();
  if (!ADraft.Note.trimmed().isEmpty()) inv->Notes.push_back(TeiNote{QString(), ADraft.Note.trimmed()});
  // Both XRechnung outputs carry the same specification; the choice of syntax is made later, when
  // FvCreateInvoice selects the profile for writing.
  switch (AOutput) {
    case ioXRechnungCii:
    case ioXRechnungUbl:
      inv->Specification = EiProfileInfo(epXRechnungCii).Specification;
      inv->BusinessProcess = EiProcessPeppolBilling;
      break;
    case ioPeppolBis:
      inv->Specification = EiProfileInfo(epPeppol).Specification;
      inv->BusinessProcess = EiProcessPeppolBilling;
      break;
    default:
      inv->Specification = EiSpecEN16931;
      inv->BusinessProcess.clear();
      break;
  }
  FvPartyFromDraft(ADraft.Seller, inv->Seller);
  FvPartyFromDraft(ADraft.Buyer, inv->Buyer);
  // This code holds only with an IBAN to pay to; the else branch below replaces it.
  inv->Payment.MeansCode = QStringLiteral("58");
  if (!ADraft.Iban.trimmed().isEmpty()) {
    TeiCreditTransfer t;
    t.AccountId = Removed(ADraft.Iban.trimmed(), u' ').toUpper();
    t.AccountName = ADraft.AccountName.trimmed();
    t.ServiceProviderId = ADraft.Bic.trimmed().toUpper();
    inv->Payment.CreditTransfers.push_back(t);
  } else {
    inv->Payment.MeansCode = QStringLiteral("1");
  }
  inv->Payment.RemittanceInfo = inv->Id;
  inv->PaymentTermsText = ADraft.PaymentTerms.trimmed();
  // The sentence is made up from the due date only when the draft brings no terms of its own.
  if (inv->PaymentTermsText.isEmpty() && ADraft.DueDate > 0)
    inv->PaymentTermsText = FvTrFmt("Zahlbar bis %s ohne Abzug.", {FvDateOf(ADraft.DueDate).toString(QStringLiteral("dd.MM.yyyy"))});
  int n = 0;
  for (const QString& text : FvDraftLineTexts(ADraft.Lines)) {
    const QStringList f = text.split(u';');
    // Short lines are skipped before the number is raised, so the line ids stay consecutive.
    // FvCheckDraftLines is the function that reports such lines.
    if (f.size() < 5) continue;
    TeiInvoiceLine* line = inv->AddLine();
    line->Id = QString::number(++n);
    line->ItemName = f[0].trimmed();
    line->Quantity = FvDraftDecimal(f[1]);
    const QString unit = f[2].trimmed().toUpper();
    line->UnitCode = unit.isEmpty() ? QStringLiteral("C62") : unit;
    line->NetPrice = FvDraftDecimal(f[3]);
    line->VatRate = FvDraftDecimal(f[4]);
    line->VatCategory = line->VatRate.IsZero() ? QStringLiteral("Z") : QStringLiteral("S");
    // Each line is rounded by itself: 3 times 1.234 is 3.702 and enters the invoice as 3.70.
    line->NetAmount = (line->Quantity * line->NetPrice).Round(2);
  }
  // Has to follow the loop, since it needs the finished lines with their net amounts.
  inv->Calculate();
  return inv;
}

QByteArray FvCreateInvoice(const TfvInvoiceDraft& ADraft, TfvInvoiceOutput AOutput, QString& AExt, QString& AValidation)
{
  // Both outputs are emptied first and filled only at the end, so they stay empty when building or
  // writing raises.
  AExt.clear();
  AValidation.clear();
  // The writers look their profiles up in the format registry.
  FvRegisterInvoiceFormats();
  const std::unique_ptr<TeiInvoice> inv = FvInvoiceFromDraft(ADraft, AOutput);
  QStringList notes;
  const std::unique_ptr<TeiValidationResult> result = EiValidateInvoice(*inv);
  QString text = result->IsValid() ? FvTr("Die Rechnung ist gültig (EN 16931).") : result->Report();
  // A buyer reference may be any text, so only one with a dash is tested as a Leitweg-ID, and a
  // failure adds a hint without stopping the output.
  if ((AOutput == ioXRechnungCii || AOutput == ioXRechnungUbl) && ADraft.BuyerReference.contains(u'-') &&
      !FvLeitwegIdValid(ADraft.BuyerReference))
    text += kCrLf + FvTr("Hinweis: Die Leitweg-ID hat eine ungültige Prüfziffer.");
  QByteArray bytes;
  QString ext;
  if (AOutput == ioZugferdPdf) {
    bytes = EiHybridPdf(*inv, hfFacturX, &notes);
    ext = QStringLiteral(".pdf");
  } else {
    const TeiProfile profile = AOutput == ioXRechnungCii   ? epXRechnungCii
                               : AOutput == ioXRechnungUbl ? epXRechnungUbl
                               : AOutput == ioPeppolBis    ? epPeppol
                                                           : epFacturXEN16931;
    bytes = EiWriteInvoiceBytes(*inv, profile, &notes);
    ext = QStringLiteral(".xml");
  }
  if (!notes.isEmpty()) {
    // The trailing white space of the joined notes is cut, so the message does not end in blank
    // lines.
    QString joined = notes.join(u'\n');
    while (!joined.isEmpty() && joined.back().isSpace()) joined.chop(1);
    text += kCrLf + joined;
  }
  AExt = ext;
  AValidation = text;
  return bytes;
}
