// XRechnung rules (BR-DE, BR-DEX) and the IBAN and e-mail format checks they use.

#include "einvoice/xml/ombEInvoice.Formats.h"
#include "einvoice/xml/ombEInvoice.Validation.Checker.h"

#include <QRegularExpression>
#include <QSet>

namespace {

// Counts ASCII digits only, by adding each comparison as 0 or 1: "+49 30-12" gives 6, "n/a" gives
// 0. Digits of other scripts do not count.
int DigitCount(const QString& AText)
{
  int n = 0;
  for (QChar c : AText) n += c >= u'0' && c <= u'9';
  return n;
}

}  // namespace

// Checks length, shape and the ISO 7064 mod 97 checksum, but no country-specific length. Spaces
// are dropped and lower case is raised first, so a printed form in groups of four passes as well.
// The tests on s[0] to s[3] rely on the length test before them.
bool EiIbanValid(const QString& AText)
{
  QString s = AText;
  s.remove(QLatin1Char(' '));
  s = s.toUpper();
  if (s.size() < 15 || s.size() > 34) return false;
  auto letter = [](QChar c) { return c >= u'A' && c <= u'Z'; };
  auto digit = [](QChar c) { return c >= u'0' && c <= u'9'; };
  if (!letter(s[0]) || !letter(s[1]) || !digit(s[2]) || !digit(s[3])) return false;
  // The checksum is taken with the country code and check digits moved to the end: "DE12" followed
  // by the account part becomes the account part followed by "DE12".
  s = s.mid(4) + s.left(4);
  // The remainder is carried along character by character because the whole number, of up to 34
  // characters, fits no integer type. It stays below 97, so the largest intermediate value is 100
  // * 96 + 35 = 9635.
  int r = 0;
  for (QChar c : s) {
    // A digit adds one decimal place, a letter two, as A to Z stand for 10 to 35. "DE" from r = 0
    // gives 13, then (1300 + 14) % 97 = 53. Other characters, such as a hyphen, make the text
    // invalid.
    if (digit(c))
      r = (10 * r + (c.unicode() - u'0')) % 97;
    else if (letter(c))
      r = (100 * r + (c.unicode() - u'A' + 10)) % 97;
    else
      return false;
  }
  return r == 1;
}

// A plausibility check, not a full address grammar: exactly one "@" with text on both sides, no
// space, no dot at the end. "a@b" passes, because no dot is required in the domain.
bool EiEmailLooksValid(const QString& AText)
{
  const qsizetype at = AText.indexOf(QLatin1Char('@'));
  // A missing "@" gives -1 and a leading one 0, so the first test rejects both. The second rejects
  // "a@", where at = 1 and size - 1 = 1.
  if (at < 1 || at >= AText.size() - 1) return false;
  if (AText.indexOf(QLatin1Char('@'), at + 1) >= 0) return false;
  if (AText.contains(QLatin1Char(' '))) return false;
  return !AText.endsWith(QLatin1Char('.'));
}

// Runs the rules in sequence and does not stop at a finding, so one call reports several. Req
// takes the condition that must hold, while Warn takes the condition that calls for the warning;
// mixing up the two inverts a rule. AddError and AddInfo report at once and stand behind their own
// if.
void TChecker::CheckXRechnung()
{
  const TeiInvoice& inv = Inv();
  const TeiPayment& pay = inv.Payment;
  const QString& m = pay.MeansCode;

  Req(!pay.IsEmpty(), "BR-DE-1", "Zahlungsanweisungen (BG-16) müssen angegeben sein.", "BG-16");
  Req(!inv.Seller.Contact.IsEmpty(), "BR-DE-2", "Der Kontakt des Verkäufers (BG-6) muss angegeben sein.", "BG-6");
  Req(!inv.Seller.Address.City.isEmpty(), "BR-DE-3", "Der Ort des Verkäufers muss angegeben sein.", "BT-37");
  Req(!inv.Seller.Address.PostCode.isEmpty(), "BR-DE-4", "Die Postleitzahl des Verkäufers muss angegeben sein.", "BT-38");
  // The official rules ask for these only inside a contact that is there; a missing contact
  // is BR-DE-2 alone.
  if (!inv.Seller.Contact.IsEmpty()) {
    Req(!inv.Seller.Contact.Name.isEmpty(), "BR-DE-5", "Der Ansprechpartner des Verkäufers muss angegeben sein.", "BT-41");
    Req(!inv.Seller.Contact.Phone.isEmpty(), "BR-DE-6", "Die Telefonnummer des Verkäufers muss angegeben sein.", "BT-42");
    Req(!inv.Seller.Contact.Email.isEmpty(), "BR-DE-7", "Die E-Mail-Adresse des Verkäufers muss angegeben sein.", "BT-43");
  }
  Req(!inv.Buyer.Address.City.isEmpty(), "BR-DE-8", "Der Ort des Käufers muss angegeben sein.", "BT-52");
  Req(!inv.Buyer.Address.PostCode.isEmpty(), "BR-DE-9", "Die Postleitzahl des Käufers muss angegeben sein.", "BT-53");
  // The delivery address is optional as a whole. City and post code are asked for only once it
  // carries something.
  if (!inv.DeliverToAddress.IsEmpty()) {
    Req(!inv.DeliverToAddress.City.isEmpty(), "BR-DE-10", "Der Ort der Lieferanschrift muss angegeben sein.", "BT-77");
    Req(!inv.DeliverToAddress.PostCode.isEmpty(), "BR-DE-11", "Die Postleitzahl der Lieferanschrift muss angegeben sein.",
        "BT-78");
  }
  // The location names the breakdown entry, so each entry without a rate gets its own finding. An
  // empty breakdown gives none here.
  for (size_t n = 0; n < inv.VatBreakdown.size(); ++n)
    Req(inv.VatBreakdown[n]->Rate.HasValue(), "BR-DE-14", "Der USt-Satz muss in jeder Aufschlüsselung angegeben sein.",
        "BT-119", VatLocation(n));
  Req(!inv.BuyerReference.isEmpty(), "BR-DE-15", "Die Käuferreferenz (Leitweg-ID) muss angegeben sein.", "BT-10");
  bool taxed = false;
  // Category O, not subject to VAT, is left out on purpose of the rule: an invoice that uses only
  // O needs no tax number of the seller for BR-DE-16.
  for (const char16_t* c : {u"S", u"Z", u"E", u"AE", u"K", u"G", u"L", u"M"}) taxed = taxed || UsesCategory(QString::fromUtf16(c));
  if (taxed)
    Req(SellerVatIdentified(), "BR-DE-16",
        "USt-IdNr., Steuernummer des Verkäufers oder USt-IdNr. des Steuervertreters muss angegeben sein.", "BT-31");
  static const QSet<QString> kTypes{QStringLiteral("326"), QStringLiteral("380"), QStringLiteral("384"),
                                    QStringLiteral("389"), QStringLiteral("381"), QStringLiteral("875"),
                                    QStringLiteral("876"), QStringLiteral("877")};
  Warn(!kTypes.contains(inv.TypeCode), "BR-DE-17",
       "Der Rechnungstyp sollte für XRechnung einer der Codes 326, 380, 384, 389, 381, 875, 876, 877 sein.", "BT-3");
  // The document's own terms text and the description of each payment term go through the same
  // check. One bad text is enough, and the result is a single finding however many are bad.
  bool termsOk = SkontoTextOk(inv.PaymentTermsText, true);
  for (const TeiPaymentTerm& t : inv.PaymentTerms) termsOk = termsOk && SkontoTextOk(t.Description, true);
  Req(termsOk, "BR-DE-18", "Die Skonto-Angabe in den Zahlungsbedingungen hat nicht das vorgeschriebene Format.", "BT-20");
  // Only code 58 asks for an IBAN. Code 30 also counts as a credit transfer further down, but its
  // account may have another form.
  if (m == u"58")
    for (const TeiCreditTransfer& t : pay.CreditTransfers)
      Warn(!EiIbanValid(t.AccountId), "BR-DE-19", "Die Kontokennung sollte eine gültige IBAN sein.", "BT-84");
  if (m == u"59")
    Warn(!pay.DebitedAccount.isEmpty() && !EiIbanValid(pay.DebitedAccount), "BR-DE-20",
         "Das belastete Konto sollte eine gültige IBAN sein.", "BT-91");
  const QString ublSpec = EiProfileInfo(epXRechnungUbl).Specification;
  // Keeps what follows the last "urn:" of the profile's identifier: "urn:a#urn:b" would give "b".
  // The search with contains then accepts a longer identifier that embeds this part.
  const QString xr30 = ublSpec.mid(ublSpec.lastIndexOf(u"urn:") + 4);
  Warn(!inv.Specification.contains(xr30), "BR-DE-21", "Die Spezifikationskennung sollte der Syntax XRechnung 3.0 entsprechen.",
       "BT-24");
  // Each repetition of a name already seen is an error of its own: three attachments with one name
  // give two findings. Attachments without a file name are passed over, and names that differ in
  // case count as different.
  QSet<QString> names;
  for (const auto& d : inv.AdditionalDocuments) {
    if (d->FileName.isEmpty()) continue;
    if (names.contains(d->FileName))
      AddError(QStringLiteral("BR-DE-22"), QStringLiteral("Dateinamen der Anhänge müssen eindeutig sein."), QStringLiteral("BT-125-2"));
    names.insert(d->FileName);
  }
  // The next three blocks pair the means code with its payment group: the "-a" rule demands the
  // group that fits, the "-b" rule forbids the other two. A code outside these lists triggers none
  // of them.
  if (m == u"30" || m == u"58") {
    Req(!pay.CreditTransfers.empty(), "BR-DE-23-a", "Bei Überweisung muss BG-17 angegeben sein.", "BG-17");
    Req(pay.CardPan.isEmpty() && pay.MandateId.isEmpty() && pay.DebitedAccount.isEmpty(), "BR-DE-23-b",
        "Bei Überweisung dürfen BG-18 und BG-19 nicht angegeben sein.", "BG-18");
  }
  if (m == u"48" || m == u"54" || m == u"55") {
    Req(!pay.CardPan.isEmpty(), "BR-DE-24-a", "Bei Kartenzahlung muss BG-18 angegeben sein.", "BG-18");
    Req(pay.CreditTransfers.empty() && pay.MandateId.isEmpty(), "BR-DE-24-b",
        "Bei Kartenzahlung dürfen BG-17 und BG-19 nicht angegeben sein.", "BG-17");
  }
  if (m == u"59") {
    Req(!pay.MandateId.isEmpty(), "BR-DE-25-a", "Bei Lastschrift muss BG-19 angegeben sein.", "BG-19");
    Req(pay.CreditTransfers.empty() && pay.CardPan.isEmpty(), "BR-DE-25-b",
        "Bei Lastschrift dürfen BG-17 und BG-18 nicht angegeben sein.", "BG-17");
    Req(!pay.CreditorId.isEmpty(), "BR-DE-30", "Bei Lastschrift muss die Gläubiger-ID angegeben sein.", "BT-90");
    Req(!pay.DebitedAccount.isEmpty(), "BR-DE-31", "Bei Lastschrift muss das belastete Konto angegeben sein.", "BT-91");
  }
  Warn(inv.TypeCode == u"384" && inv.PrecedingInvoices.empty(), "BR-DE-26",
       "Eine korrigierte Rechnung sollte auf die vorherige Rechnung verweisen.", "BG-3");
  // An empty phone number is left to BR-DE-6, so that one gap does not give two findings. The
  // e-mail check below does the same with BR-DE-7.
  Warn(!inv.Seller.Contact.Phone.isEmpty() && DigitCount(inv.Seller.Contact.Phone) < 3, "BR-DE-27",
       "Die Telefonnummer sollte mindestens drei Ziffern enthalten.", "BT-42");
  Warn(!inv.Seller.Contact.Email.isEmpty() && !EiEmailLooksValid(inv.Seller.Contact.Email), "BR-DE-28",
       "Die E-Mail-Adresse hat kein gültiges Format.", "BT-43");
  // Zero means that a date is not set. One end of a period is enough, and a single line with a
  // period satisfies the rule for the whole invoice.
  bool linePeriod = false;
  for (const auto& l : inv.Lines()) linePeriod = linePeriod || l->PeriodStart != 0 || l->PeriodEnd != 0;
  if (inv.ActualDeliveryDate == 0 && inv.PeriodStart == 0 && inv.PeriodEnd == 0 && !linePeriod)
    AddInfo(QStringLiteral("BR-DE-TMP-32"),
            QStringLiteral("Liefer-/Leistungsdatum (BT-72), Abrechnungszeitraum (BG-14) oder Positionszeitraum (BG-26) sollte angegeben sein."),
            QStringLiteral("BT-72"));

  // BR-DEX-09 has two meanings here: without the extension it forbids third-party payments, with
  // it the rule checks that they add up in the payable amount.
  const bool extension = Sets().Has(rsXRechnungExtension);
  if (!extension) {
    for (size_t i = 0; i < inv.Lines().size(); ++i)
      if (!inv.Lines()[i]->SubLines.empty())
        AddError(QStringLiteral("BR-DEX-01"), QStringLiteral("Unterpositionen sind nur in der XRechnung-Erweiterung erlaubt."),
                 QStringLiteral("BG-DEX-01"), LineLocation(i));
    if (!inv.ThirdPartyPayments.empty())
      AddError(QStringLiteral("BR-DEX-09"), QStringLiteral("Drittzahlungen sind nur in der XRechnung-Erweiterung erlaubt."),
               QStringLiteral("BG-DEX-09"));
  } else {
    if (inv.PayableAmount.HasValue()) {
      // Amounts that are not given count as zero. For example 119.00 - 19.00 + 0.00 with one
      // third-party payment of 5.00 gives 105.00, and the payable amount must equal that exactly.
      TeiDecimal expected = inv.TaxInclusiveAmount.OrZero() - inv.PrepaidAmount.OrZero() + inv.RoundingAmount.OrZero();
      for (const TeiThirdPartyPayment& t : inv.ThirdPartyPayments) expected = expected + t.Amount.OrZero();
      Req(inv.PayableAmount == expected, "BR-DEX-09",
          "Fälliger Betrag ≠ Betrag mit USt − Vorauszahlung + Rundung + Drittzahlungen.", "BT-115");
    }
    for (size_t i = 0; i < inv.Lines().size(); ++i) {
      const TeiInvoiceLine& l = *inv.Lines()[i];
      // A line without sub-lines has nothing to add up, and one without a net amount has nothing
      // to compare with.
      if (l.SubLines.empty() || !l.NetAmount.HasValue()) continue;
      TeiDecimal sum = TeiDecimal::Zero();
      // Only the direct sub-lines are summed, with a missing amount as zero: 60.00 and 40.00 agree
      // with a line amount of 100.00.
      for (const auto& s : l.SubLines) sum = sum + s->NetAmount.OrZero();
      Warn(sum != l.NetAmount, "BR-DEX-02", "Der Betrag der Position sollte der Summe ihrer Unterpositionen entsprechen.",
           "BT-131", LineLocation(i));
    }
  }
}

// Works line by line: a line that starts with "#" after trimming must be a complete Skonto entry,
// while other lines are free text. Text without such a line passes, and so does empty text.
bool TChecker::SkontoTextOk(const QString& AText, bool AAnchored)
{
  static const QRegularExpression lineBreak(QStringLiteral("\\r?\\n"));
  // "#SKONTO#TAGE=14#PROZENT=2.00#" matches, "PROZENT=2#" does not, as exactly two decimals are
  // required. The base amount is optional and may be negative.
  static const QRegularExpression anchored(
      QStringLiteral("(^|\\r?\\n)#(SKONTO)#TAGE=([0-9]+#PROZENT=[0-9]+\\.[0-9]{2})(#BASISBETRAG=-?[0-9]+\\.[0-9]{2})?#$"));
  // Without the anchor at the start, something may stand before the entry, as in
  // "#X#SKONTO#TAGE=14#PROZENT=2.00#". The end stays fixed in both forms.
  static const QRegularExpression loose(
      QStringLiteral("#(SKONTO)#TAGE=([0-9]+#PROZENT=[0-9]+\\.[0-9]{2})(#BASISBETRAG=-?[0-9]+\\.[0-9]{2})?#$"));
  static const QRegularExpression hashGroup(QStringLiteral("#.+#"));
  static const QRegularExpression breakFirst(QStringLiteral("^[ \\t\\r\\n]*\\n"));
  const QRegularExpression& skonto = AAnchored ? anchored : loose;
  bool any = false;
  for (const QString& line : AText.split(lineBreak)) {
    const QString normalized = line.simplified();
    if (!normalized.startsWith(u'#')) continue;
    any = true;
    if (!skonto.match(normalized).hasMatch()) return false;
  }
  // The text after the last "#...#" group must begin with a line break, blanks before it allowed.
  // An entry that ends the text without a break therefore fails: the last piece is then empty and
  // holds no line feed.
  return !any || breakFirst.match(AText.split(hashGroup).last()).hasMatch();
}
