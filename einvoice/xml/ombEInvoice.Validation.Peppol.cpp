// Peppol BIS Billing 3.0 rules and the identifier check digits they use.

#include "einvoice/xml/ombEInvoice.Validation.Checker.h"

namespace {

// Electronic address schemes Peppol admits: a subset of the EAS list.
const QString kPeppolEasSchemes = QStringLiteral(
    " 0002 0007 0009 0060 0088 0096 0097 0106 0130 0135 0142 0151 0183 0184 0188 0190 0191 0192 0195 0196 0198 0199"
    " 0200 0201 0204 0208 0209 0210 0211 0216 0218 0221 0225 0230 0235 0240 0242 0244 0245 0246 0248 9910 9913 9914"
    " 9915 9918 9919 9920 9922 9923 9924 9925 9926 9927 9928 9929 9930 9931 9932 9933 9934 9935 9936 9937 9938 9939"
    " 9940 9941 9942 9943 9944 9945 9946 9947 9948 9949 9950 9951 9952 9953 9957 9959 ");

// Takes ASCII digits only, because the callers compute a digit's value by subtracting '0', which
// would go wrong for the digits of other scripts.
bool AllDigits(QStringView AText)
{
  for (QChar c : AText)
    if (c < u'0' || c > u'9') return false;
  // An empty text ends up here as true, so the callers test the length or emptiness themselves.
  return true;
}

}  // namespace

bool EiGlnValid(const QString& AText)
{
  // The official rule takes any run of digits: weights 3, 1, 3, ... from the digit left of the
  // check digit; published Peppol examples carry longer numbers than the 13 of a GLN.
  if (AText.size() < 2 || !AllDigits(AText)) return false;
  // Example "1236": from the right 3*3 + 2*1 + 1*3 = 14, check digit 10 - 4 = 6, which matches the
  // last one.
  int sum = 0;
  const qsizetype last = AText.size() - 1;
  // Counting from the right keeps weight 3 beside the check digit whatever the length; counted
  // from the left, the weights would shift between odd and even lengths.
  for (qsizetype i = 0; i < last; ++i) sum += (AText[last - 1 - i].unicode() - u'0') * (i % 2 == 0 ? 3 : 1);
  // The outer remainder turns 10 into 0 when the sum is a multiple of ten. The Swedish check below
  // uses the same step.
  const int check = (10 - sum % 10) % 10;
  return AText[last].unicode() == u'0' + check;
}

namespace {

// The official Peppol rules allow a rounding slack of 0.02 when they recompute an amount.
bool WithinSlack(const TeiDecimal& A, const TeiDecimal& B) { return (A - B).Abs() <= TeiDecimal::Create(2, 2); }

}  // namespace

// Modulo 11 over eight weighted digits, with the ninth as check digit. Example "123456785": the
// sum is 138, 138 % 11 = 6, and 11 - 6 = 5 matches the last digit.
bool EiNorwegianOrgNumberValid(const QString& AText)
{
  if (AText.size() != 9 || !AllDigits(AText)) return false;
  static const int weights[8] = {3, 2, 7, 6, 5, 4, 3, 2};
  int sum = 0;
  for (int i = 0; i < 8; ++i) sum += (AText[i].unicode() - u'0') * weights[i];
  int c = 11 - sum % 11;
  // A sum divisible by 11 gives 11, which stands for check digit 0.
  if (c == 11) c = 0;
  // A remainder of 1 gives 10, which no single digit can express, so such a number is invalid
  // whatever its last digit is.
  if (c == 10) return false;
  return AText[8].unicode() - u'0' == c;
}

namespace {

// Swedish organisation number: the Luhn check over ten digits, as the official rule function
// computes it (any run of digits is taken; the length is a separate assert).
bool SwedishOrgNumberLuhn(const QString& AText)
{
  if (AText.isEmpty() || !AllDigits(AText)) return false;
  int sum = 0;
  // The first nine digits carry the sum. Example "1234567897": 2+2+6+4+1+6+5+8+9 = 43, so the
  // tenth digit must be 7.
  const QString main = AText.left(9);
  for (qsizetype i = 0; i < main.size(); ++i) {
    int d = main[i].unicode() - u'0';
    if (i % 2 == 0) d *= 2;
    // Taking 9 off a two-digit product equals adding its digits: 7 doubled is 14, and 14 - 9 = 5 =
    // 1 + 4.
    sum += d > 9 ? d - 9 : d;
  }
  const int check = (10 - sum % 10) % 10;
  // The size test has to come first, as AText[9] does not exist in a shorter text. Digits after
  // the tenth are not looked at, so callers check the length separately.
  return AText.size() >= 10 && AText[9].unicode() - u'0' == check;
}

}  // namespace

// Modulo 97: the last two digits must be 97 less the remainder of the first eight. Example
// "1234567894": 12345678 % 97 = 3, and 97 - 3 = 94.
bool EiBelgianEnterpriseNumberValid(const QString& AText)
{
  if (AText.size() != 10) return false;
  bool ok = false;
  // Only the success flag is of interest here; the number is parsed again in two parts below.
  AText.toLongLong(&ok);
  if (!ok) return false;
  bool okN = false, okC = false;
  const qlonglong n = QStringView(AText).left(8).toLongLong(&okN);
  const qlonglong c = QStringView(AText).mid(8).toLongLong(&okC);
  // The check value runs from 1 to 97: a multiple of 97 asks for 97, not for 00.
  return okN && okC && 97 - (n % 97) == c;
}

// Adds the Peppol rules in turn: document fields, allowances and charges, lines, direct debit,
// identifier check digits and last the national rules for Germany and Sweden. Two lambdas carry
// what applies in several places, one for allowances and charges of document and line, one for
// identifiers of seller and buyer. Recomputed amounts are compared only when their inputs are
// present.
void TChecker::CheckPeppol()
{
  const TeiInvoice& inv = Inv();

  Req(!inv.BusinessProcess.isEmpty(), "PEPPOL-EN16931-R001", "Der Geschäftsprozess muss angegeben sein.", "BT-23");
  // Several notes are a German custom: allowed only when seller and buyer are both in Germany.
  if (inv.Seller.Address.CountryCode.compare(u"DE", Qt::CaseInsensitive) != 0 ||
      inv.Buyer.Address.CountryCode.compare(u"DE", Qt::CaseInsensitive) != 0)
    Req(inv.Notes.size() <= 1, "PEPPOL-EN16931-R002", "Es darf höchstens eine Notiz angegeben sein.", "BG-1");
  // Either reference will do here, but DE-R-015 below insists on the buyer reference, so a German
  // invoice with just an order number passes this rule and fails that one.
  Req(!inv.BuyerReference.isEmpty() || !inv.PurchaseOrderReference.isEmpty(), "PEPPOL-EN16931-R003",
      "Käuferreferenz oder Bestellnummer muss angegeben sein.", "BT-10");
  // Stricter than BR-53, which accepts a tax currency equal to the invoice currency if the tax
  // total is there.
  if (!inv.TaxCurrencyCode.isEmpty())
    Req(inv.TaxCurrencyCode != inv.CurrencyCode, "PEPPOL-EN16931-R005",
        "Die Steuerwährung muss sich von der Rechnungswährung unterscheiden.", "BT-6");
  Req(!inv.Buyer.ElectronicAddress.Value.isEmpty(), "PEPPOL-EN16931-R010",
      "Die elektronische Adresse des Käufers muss angegeben sein.", "BT-49");
  Req(!inv.Seller.ElectronicAddress.Value.isEmpty(), "PEPPOL-EN16931-R020",
      "Die elektronische Adresse des Verkäufers muss angegeben sein.", "BT-34");
  const char* easText = "Schema der elektronischen Adresse ist in Peppol nicht zugelassen.";
  // The blanks around the scheme make the search match whole codes: "000" alone would be found
  // inside "0002". The list therefore has to begin and end with a blank, or its first or last code
  // would no longer match. A missing scheme is left to BR-62 and BR-63.
  if (!inv.Seller.ElectronicAddress.Scheme.isEmpty())
    Req(kPeppolEasSchemes.contains(u' ' + inv.Seller.ElectronicAddress.Scheme + u' '), "PEPPOL-EN16931-CL008", easText,
        "BT-34-1");
  if (!inv.Buyer.ElectronicAddress.Scheme.isEmpty())
    Req(kPeppolEasSchemes.contains(u' ' + inv.Buyer.ElectronicAddress.Scheme + u' '), "PEPPOL-EN16931-CL008", easText,
        "BT-49-1");

  // Base and percentage belong together: a percentage alone gives R041, a base alone R042, and an
  // amount with neither passes. With all three, base 200.00 at 5 % expects 10.00, so 10.02 is
  // accepted and 10.03 is not.
  auto allowance = [&](const TeiAllowanceCharge& A, const QString& ALocation) {
    if (A.Percentage.HasValue() && A.BaseAmount.HasValue() && A.Amount.HasValue())
      Req(WithinSlack(A.Amount, (A.BaseAmount * A.Percentage).Divide(TeiDecimal(100), 2)), "PEPPOL-EN16931-R040",
          "Zu-/Abschlagsbetrag ≠ Basis × Prozentsatz / 100.", "BT-92", ALocation);
    if (A.Percentage.HasValue())
      Req(A.BaseAmount.HasValue(), "PEPPOL-EN16931-R041", "Bei Prozentsatz muss die Basis angegeben sein.", "BT-93", ALocation);
    if (A.BaseAmount.HasValue())
      Req(A.Percentage.HasValue(), "PEPPOL-EN16931-R042", "Bei Basis muss der Prozentsatz angegeben sein.", "BT-94", ALocation);
  };
  for (const auto& a : inv.AllowanceCharges) allowance(*a, QString());

  for (size_t i = 0; i < inv.Lines().size(); ++i) {
    const TeiInvoiceLine& l = *inv.Lines()[i];
    const QString at = LineLocation(i);
    for (const auto& a : l.AllowanceCharges) allowance(*a, at);
    // Compared exactly, without the slack of the other amounts. A missing discount counts as zero,
    // so gross and net price must then be equal.
    if (l.GrossPrice.HasValue() && l.NetPrice.HasValue())
      Req(l.NetPrice == l.GrossPrice - l.PriceDiscount.OrZero(), "PEPPOL-EN16931-R046",
          "Nettopreis muss Bruttopreis − Preisnachlass sein.", "BT-146", at);
    if (l.Quantity.HasValue() && l.NetPrice.HasValue() && l.NetAmount.HasValue()) {
      TeiDecimal base = l.PriceBaseQuantity;
      // A missing base quantity means the price is for one unit. Zero is replaced as well, to keep
      // the division below possible; R121 reports it.
      if (!base.HasValue() || base.IsZero()) base = TeiDecimal(1);
      // Rounded to two places before the allowances and charges come in. Quantity 10 at 3.00 per 4
      // gives 7.50; with a charge of 1.00 and an allowance of 0.50 the line is expected at 8.00,
      // and 8.02 still passes.
      TeiDecimal e = (l.Quantity * l.NetPrice).Divide(base, 2);
      for (const auto& a : l.AllowanceCharges) e = a->IsCharge ? e + a->Amount.OrZero() : e - a->Amount.OrZero();
      // Calls Require directly because the text is built with both amounts, while Req takes fixed
      // texts.
      Require(WithinSlack(l.NetAmount, e), QStringLiteral("PEPPOL-EN16931-R120"),
              QStringLiteral("Positionsbetrag %1 ≠ Menge × Preis / Basismenge ± Zu-/Abschläge = %2.")
                  .arg(l.NetAmount.ToString(), e.ToString()),
              QStringLiteral("BT-131"), at);
    }
    if (l.PriceBaseQuantity.HasValue())
      Req(l.PriceBaseQuantity.Sign() > 0, "PEPPOL-EN16931-R121", "Die Basismenge muss positiv sein.", "BT-149", at);
    // Start is compared with start and end with end, each pair only if both dates are set; equal
    // dates pass.
    if (inv.PeriodStart != 0 && l.PeriodStart != 0)
      Req(l.PeriodStart >= inv.PeriodStart, "PEPPOL-EN16931-R110", "Der Positionszeitraum muss im Abrechnungszeitraum liegen.",
          "BT-134", at);
    if (inv.PeriodEnd != 0 && l.PeriodEnd != 0)
      Req(l.PeriodEnd <= inv.PeriodEnd, "PEPPOL-EN16931-R111", "Der Positionszeitraum muss im Abrechnungszeitraum liegen.",
          "BT-135", at);
  }

  // Both direct-debit codes, as the official rule has it.
  if (inv.Payment.MeansCode == u"59" || inv.Payment.MeansCode == u"49")
    Req(!inv.Payment.MandateId.isEmpty(), "PEPPOL-EN16931-R061", "Bei Lastschrift muss die Mandatsreferenz angegeben sein.",
        "BT-89");

  // The scheme selects the check, and identifiers under a scheme not named here pass unexamined.
  // For "0184" just the length is tested, there being no check digit to compute.
  auto idCheck = [&](const TeiId& AId, const char* ATerm) {
    if (AId.Value.isEmpty()) return;
    if (AId.Scheme == u"0088")
      Req(EiGlnValid(AId.Value), "PEPPOL-COMMON-R040", "Die GLN hat eine falsche Prüfziffer.", ATerm);
    else if (AId.Scheme == u"0192")
      Req(EiNorwegianOrgNumberValid(AId.Value), "PEPPOL-COMMON-R041", "Die norwegische Organisationsnummer ist ungültig.", ATerm);
    else if (AId.Scheme == u"0184")
      Req(AId.Value.size() == 8 || AId.Value.size() == 10, "PEPPOL-COMMON-R042",
          "Die dänische CVR-Nummer muss 8 oder 10 Ziffern haben.", ATerm);
    else if (AId.Scheme == u"0007")
      Req(AId.Value.trimmed().size() == 10 && SwedishOrgNumberLuhn(AId.Value.trimmed()), "PEPPOL-COMMON-R049",
          "Die schwedische Organisationsnummer ist ungültig.", ATerm);
    else if (AId.Scheme == u"0208")
      Req(EiBelgianEnterpriseNumberValid(AId.Value), "PEPPOL-COMMON-R043", "Die belgische Unternehmensnummer ist ungültig.",
          ATerm);
  };
  for (const TeiId& id : inv.Seller.Identifiers) idCheck(id, "BT-29");
  for (const TeiId& id : inv.Buyer.Identifiers) idCheck(id, "BT-46");
  // Registration and electronic address go through the same check, so a wrong number used in
  // several places is reported for each term.
  idCheck(inv.Seller.LegalRegistration, "BT-30");
  idCheck(inv.Buyer.LegalRegistration, "BT-47");
  idCheck(inv.Seller.ElectronicAddress, "BT-34");
  idCheck(inv.Buyer.ElectronicAddress, "BT-49");
  // German rules: seller and buyer both in Germany, by their postal addresses.
  if (inv.Seller.Address.CountryCode.trimmed().toUpper() == u"DE" && inv.Buyer.Address.CountryCode.trimmed().toUpper() == u"DE") {
    // The rules in this block trim texts before testing them, so a field holding nothing but
    // blanks counts as missing.
    Req(!inv.Payment.IsEmpty(), "DE-R-001", "Zahlungsanweisungen (BG-16) müssen angegeben sein.", "BG-16");
    Req(!inv.BuyerReference.trimmed().isEmpty(), "DE-R-015", "Die Käuferreferenz muss angegeben sein.", "BT-10");
    Req(!inv.Seller.Contact.IsEmpty(), "DE-R-002", "Der Kontakt des Verkäufers (BG-6) muss angegeben sein.", "BG-6");
    if (!inv.Seller.Address.IsEmpty()) {
      Req(!inv.Seller.Address.City.trimmed().isEmpty(), "DE-R-003", "Der Ort des Verkäufers muss angegeben sein.", "BT-37");
      Req(!inv.Seller.Address.PostCode.trimmed().isEmpty(), "DE-R-004", "Die Postleitzahl des Verkäufers muss angegeben sein.",
          "BT-38");
    }
    // Asked only inside a contact that is there; a missing contact is DE-R-002.
    if (!inv.Seller.Contact.IsEmpty()) {
      // Three separate rules: a contact with just a name gives DE-R-006 and DE-R-007.
      Req(!inv.Seller.Contact.Name.trimmed().isEmpty(), "DE-R-005", "Der Ansprechpartner des Verkäufers muss angegeben sein.",
          "BT-41");
      Req(!inv.Seller.Contact.Phone.trimmed().isEmpty(), "DE-R-006", "Die Telefonnummer des Verkäufers muss angegeben sein.",
          "BT-42");
      Req(!inv.Seller.Contact.Email.trimmed().isEmpty(), "DE-R-007", "Die E-Mail-Adresse des Verkäufers muss angegeben sein.",
          "BT-43");
    }
    if (!inv.Buyer.Address.IsEmpty()) {
      Req(!inv.Buyer.Address.City.trimmed().isEmpty(), "DE-R-008", "Der Ort des Käufers muss angegeben sein.", "BT-52");
      Req(!inv.Buyer.Address.PostCode.trimmed().isEmpty(), "DE-R-009", "Die Postleitzahl des Käufers muss angegeben sein.", "BT-53");
    }
    if (!inv.DeliverToAddress.IsEmpty()) {
      Req(!inv.DeliverToAddress.City.trimmed().isEmpty(), "DE-R-010", "Der Ort der Lieferanschrift muss angegeben sein.", "BT-77");
      Req(!inv.DeliverToAddress.PostCode.trimmed().isEmpty(), "DE-R-011", "Die Postleitzahl der Lieferanschrift muss angegeben sein.",
          "BT-78");
    }
    // No category is spared, in contrast to BR-48: an entry of category "O" without a rate passes
    // there and is reported here.
    for (const auto& b : inv.VatBreakdown)
      Req(b->Rate.HasValue(), "DE-R-014", "Der Umsatzsteuersatz der Kategorie muss angegeben sein.", "BT-119");
  }

  // Swedish sellers: the organisation number of the legal entity.
  if (inv.Seller.Address.CountryCode == u"SE" && !inv.Seller.LegalRegistration.Value.isEmpty()) {
    const QString org = inv.Seller.LegalRegistration.Value.trimmed();
    bool numeric = false;
    // The value is dropped; the call only tells whether the text reads as a number.
    org.toDouble(&numeric);
    Req(numeric, "SE-R-003", "Die schwedische Organisationsnummer muss numerisch sein.", "BT-30");
    // The three rules are independent. "12345" is numeric but fails length and check digit, while
    // "12345678971" fails the length alone, as its first ten digits are in order.
    Req(org.size() == 10, "SE-R-004", "Die schwedische Organisationsnummer hat 10 Zeichen.", "BT-30");
    Req(SwedishOrgNumberLuhn(org), "SE-R-013", "Die Prüfziffer der schwedischen Organisationsnummer ist falsch.", "BT-30");
  }
  // The delivery location is left out: the official UBL rule does not look at it, and the
  // published examples carry location numbers that are no GLN.
}
