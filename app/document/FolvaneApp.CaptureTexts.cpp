/*
 * Turns the keys, states, severities and issues of a captured invoice into user texts, and
 * converts unit codes to choice texts and back. Issue messages start in FvIssueText, which answers
 * two document-wide codes itself and hands the rest to a line or a document helper, depending on
 * the issue's line index. Those helpers take their captions from the same functions that label the
 * fields and columns. A lookup without a match gives an empty string, and FvIssueText relies on
 * that to fall back to the issue's own text. The tables are constant, so the functions share no
 * changing state.
 */
#include "app/document/FolvaneApp.CaptureTexts.h"

#include "app/shell/FolvaneApp.I18n.h"
#include "einvoice/pdf/ombEInvoice.Visual.h"

#include <array>

// The switch has no default, so a compiler that checks enum switches can report a key added
// without a caption; at run time such a key gives an empty string. IBAN and BIC are plain literals
// because they read the same in the target languages and bypass the translation.
QString FvFieldCaption(TeiFieldKey AKey)
{
  switch (AKey) {
    case fkDocumentType: return FvTr("Dokumentart");
    case fkNumber: return FvTr("Rechnungsnummer");
    case fkIssueDate: return FvTr("Rechnungsdatum");
    case fkCurrency: return FvTr("Währung");
    case fkBuyerReference: return FvTr("Käuferreferenz / Leitweg-ID");
    case fkOrderReference: return FvTr("Bestellnummer");
    case fkCustomerNumber: return FvTr("Kundennummer");
    case fkDeliveryDate: return FvTr("Liefer-/Leistungsdatum");
    case fkPeriodStart: return FvTr("Leistungszeitraum von");
    case fkPeriodEnd: return FvTr("Leistungszeitraum bis");
    case fkDueDate: return FvTr("Fällig am");
    case fkPaymentTerms: return FvTr("Zahlungsbedingungen");
    case fkPaymentMeans: return FvTr("Zahlungsart (Code)");
    case fkIban: return QStringLiteral("IBAN");
    case fkBic: return QStringLiteral("BIC");
    case fkAccountName: return FvTr("Kontoinhaber");
    case fkSellerName: return FvTr("Verkäufer: Name");
    case fkSellerStreet: return FvTr("Verkäufer: Straße");
    case fkSellerPostCode: return FvTr("Verkäufer: PLZ");
    case fkSellerCity: return FvTr("Verkäufer: Ort");
    case fkSellerCountry: return FvTr("Verkäufer: Land");
    case fkSellerVatId: return FvTr("Verkäufer: USt-IdNr.");
    case fkSellerTaxNumber: return FvTr("Verkäufer: Steuernummer");
    case fkSellerEmail: return FvTr("Verkäufer: E-Mail");
    case fkSellerPhone: return FvTr("Verkäufer: Telefon");
    case fkSellerContact: return FvTr("Verkäufer: Ansprechpartner");
    case fkSellerElectronicAddress: return FvTr("Verkäufer: elektronische Adresse");
    case fkSellerElectronicScheme: return FvTr("Verkäufer: Adress-Schema");
    case fkBuyerName: return FvTr("Käufer: Name");
    case fkBuyerStreet: return FvTr("Käufer: Straße");
    case fkBuyerPostCode: return FvTr("Käufer: PLZ");
    case fkBuyerCity: return FvTr("Käufer: Ort");
    case fkBuyerCountry: return FvTr("Käufer: Land");
    case fkBuyerVatId: return FvTr("Käufer: USt-IdNr.");
    case fkBuyerEmail: return FvTr("Käufer: E-Mail");
    case fkBuyerElectronicAddress: return FvTr("Käufer: elektronische Adresse");
    case fkBuyerElectronicScheme: return FvTr("Käufer: Adress-Schema");
    case fkNetTotal: return FvTr("Nettobetrag");
    case fkAllowanceTotal: return FvTr("Summe Abschläge");
    case fkChargeTotal: return FvTr("Summe Zuschläge");
    case fkTaxTotal: return FvTr("Umsatzsteuer");
    case fkGrossTotal: return FvTr("Bruttobetrag");
    case fkPrepaid: return FvTr("Anzahlung");
    case fkRounding: return FvTr("Rundung");
    case fkPayable: return FvTr("Zahlbetrag");
  }
  return QString();
}

// LineIssueText also calls this with a key computed from a table index, so a message names the
// column exactly as the table header does.
QString FvLineCaption(TeiLineKey AKey)
{
  switch (AKey) {
    case lkPosition: return FvTr("Pos.");
    case lkDescription: return FvTr("Bezeichnung");
    case lkQuantity: return FvTr("Menge");
    case lkUnit: return FvTr("Einheit");
    case lkUnitPrice: return FvTr("Einzelpreis");
    case lkBaseQuantity: return FvTr("Preisbasis");
    case lkDiscount: return FvTr("Abschlag");
    case lkCharge: return FvTr("Zuschlag");
    case lkVatRate: return FvTr("USt-%");
    case lkNetAmount: return FvTr("Netto");
  }
  return QString();
}

QString FvTargetName(TeiTarget ATarget)
{
  switch (ATarget) {
    case etXRechnungUbl: return QStringLiteral("XRechnung (UBL)");
    case etXRechnungCii: return QStringLiteral("XRechnung (CII)");
    case etZugferd: return FvTr("ZUGFeRD / Factur-X EN 16931 (PDF/A-3)");
  }
  return QString();
}

// The confidence appears just for recognized values. Rule tells the two kinds apart: with
// Confidence 90, the rule "template" gives "Vorlage, 90 %", while another rule gives "erkannt, 90
// %".
QString FvStateText(const TeiField& AField)
{
  switch (AField.State) {
    case fsUnset: return FvTr("nicht erkannt");
    case fsManual: return FvTr("manuell");
    case fsRecognized:
      return AField.Rule == QStringLiteral("template") ? FvTrFmt("Vorlage, %d %%", {AField.Confidence})
                                                       : FvTrFmt("erkannt, %d %%", {AField.Confidence});
  }
  return QString();
}

QString FvSeverityWord(TeiIssueSeverity ASeverity)
{
  switch (ASeverity) {
    case isError: return FvTr("Fehler");
    case isWarning: return FvTr("Warnung");
    case isInfo: return FvTr("Hinweis");
  }
  return QString();
}

namespace {

// Position in this table must equal the numeric value of the TeiLineKey, because LineIssueText
// casts the index it finds back to the enum: "quantity" at index 2 becomes TeiLineKey(2). Too many
// names fail to compile, but too few leave null entries at the end, so extend the table together
// with the enum.
const std::array<const char*, kEiLineKeyCount> kLineKeyNames = {
    "position", "description", "quantity", "unit", "unitPrice", "baseQuantity", "discount", "charge", "vatRate", "netAmount"};

// Code selects the kind of message and, for "missing", Detail selects the sentence. The meaning of
// A0 and A1 depends on the code: a reason for "uncertain", the recognized and computed amounts for
// "mismatch", a column key for "format". An empty result tells FvIssueText that no sentence fits.
QString LineIssueText(const TeiIssue& I, const QString& A0, const QString& A1)
{
  const int pos = I.Line + 1;
  const QString& c = I.Code;
  // The reason is optional. Without A0 the sentence ends directly after "unsicher"; otherwise a
  // dash and the reason come before the full stop.
  if (c == u"uncertain")
    return FvTrFmt("Position %d: Zuordnung unsicher%s.", {pos, A0.isEmpty() ? QString() : QStringLiteral(" – ") + A0});
  if (c == u"mismatch") return FvTrFmt("Position %d: Netto erkannt %s, berechnet %s (Menge × Preis).", {pos, A0, A1});
  if (c == u"format") {
    for (int k = 0; k < kEiLineKeyCount; ++k)
      if (A0 == QLatin1StringView(kLineKeyNames[size_t(k)]))
        return FvTrFmt("Position %d: %s ist keine Zahl.", {pos, FvLineCaption(TeiLineKey(k))});
    return QString();
  }
  if (c != u"missing") return QString();
  const QString& d = I.Detail;
  if (d == u"description") return FvTrFmt("Position %d: Bezeichnung fehlt.", {pos});
  if (d == u"quantity") return FvTrFmt("Position %d: Menge fehlt.", {pos});
  if (d == u"unit") return FvTrFmt("Position %d: Einheit fehlt (z. B. C62 Stück, HUR Stunde).", {pos});
  // "price" is a detail word of its own and not one of the names in kLineKeyNames, since either
  // the unit price or the net amount would settle the issue.
  if (d == u"price") return FvTrFmt("Position %d: Einzelpreis oder Nettobetrag fehlt.", {pos});
  if (d == u"vatRate") return FvTrFmt("Position %d: Steuersatz fehlt.", {pos});
  return QString();
}

// Field matters just for the messages that insert the caption. The others name their subject in
// the fixed text, so for them the caption is computed but not used.
QString DocumentIssueText(const TeiIssue& I, const QString& A0, const QString& A1)
{
  const QString caption = FvFieldCaption(I.Field);
  const QString& c = I.Code;
  const QString& d = I.Detail;
  if (c == u"missing") {
    // The general case: Field supplies the subject, so fkNumber gives "Rechnungsnummer fehlt." The
    // details below concern a group of fields or a rule and need their own wording.
    if (d == u"field") return FvTrFmt("%s fehlt.", {caption});
    if (d == u"sellerTaxOrVat") return FvTr("Verkäufer: USt-IdNr. oder Steuernummer fehlt (BR-CO-26).");
    if (d == u"sellerAddress") return FvTr("Verkäufer: Anschrift unvollständig (PLZ, Ort).");
    if (d == u"buyerAddress") return FvTr("Käufer: Anschrift unvollständig (PLZ, Ort).");
    if (d == u"xrBuyerRef") return FvTr("XRechnung: Käuferreferenz (Leitweg-ID) fehlt (BR-DE-15).");
    if (d == u"xrSellerEmail") return FvTr("XRechnung: E-Mail des Verkäufers fehlt (BR-DE-6 Kontakt).");
    if (d == u"xrSellerContact") return FvTr("XRechnung: Ansprechpartner des Verkäufers fehlt (BR-DE-2).");
    if (d == u"xrSellerPhone") return FvTr("XRechnung: Telefon des Verkäufers fehlt (BR-DE-5).");
    if (d == u"xrSellerElectronic") return FvTr("XRechnung: elektronische Adresse des Verkäufers fehlt.");
    if (d == u"xrBuyerElectronic") return FvTr("XRechnung: elektronische Adresse des Käufers fehlt.");
    if (d == u"xrPayment") return FvTr("XRechnung: Zahlungsangaben fehlen (IBAN oder Zahlungsart, BR-DE-1).");
    if (d == u"noLines") return FvTr("Keine Rechnungspositionen.");
    return QString();
  }
  // The percentage arrives as text in A1, hence %s here where FvStateText formats a number with
  // %d.
  if (c == u"uncertain") return FvTrFmt("%s: unsicher erkannt („%s“, %s %%).", {caption, A0, A1});
  if (c == u"mismatch") return FvTrFmt("%s: erkannt %s, berechnet %s.", {caption, A0, A1});
  if (c == u"format") {
    if (d == u"amount") return FvTrFmt("%s: kein gültiger Betrag.", {caption});
    if (d == u"date") return FvTrFmt("%s: kein gültiges Datum (JJJJ-MM-TT).", {caption});
    if (d == u"vatShort") return FvTr("Verkäufer: USt-IdNr. ist zu kurz.");
  }
  return QString();
}

}  // namespace

// The codes "ocr" and "unsupported" are tested before Line, so they get their document-wide
// message whatever Line holds. After that a negative Line marks an issue of the whole document,
// and 0 or more an invoice line.
QString FvIssueText(const TeiIssue& AIssue)
{
  // value() returns an empty string for a missing index, so an issue with fewer arguments leaves a
  // gap in its sentence instead of reading past the list.
  const QString a0 = AIssue.Args.value(0), a1 = AIssue.Args.value(1);
  QString text;
  if (AIssue.Code == u"ocr")
    text = FvTr("Das Dokument enthält keine Textebene. Texterkennung (OCR) oder manuelle Erfassung nötig.");
  else if (AIssue.Code == u"unsupported")
    text = FvTrFmt("Dokumentart %s wird nicht unterstützt (nur Rechnung 380 und Gutschrift 381). Anzahlungs-, Schluss- und "
                   "Korrekturrechnungen bitte manuell behandeln.", {a0});
  else if (AIssue.Line >= 0)
    text = LineIssueText(AIssue, a0, a1);
  else
    text = DocumentIssueText(AIssue, a0, a1);
  // Keeps an issue visible when its code or detail has no sentence here, for example after a new
  // check was added to the extraction.
  return text.isEmpty() ? AIssue.Text : text;
}

namespace {

// The order here is the order in which FvUnitChoices offers the units. The size is written out, so
// change it along with the list: a size that is too large leaves null entries, which the loop
// would turn into empty choices.
constexpr std::array<const char*, 18> kUnitCodes = {"C62", "HUR", "DAY", "MON", "WEE", "ANN", "MIN", "KGM", "GRM",
                                                     "TNE", "LTR", "MTR", "MTK", "MTQ", "KMT", "XPK", "SET", "LS"};

}  // namespace

// The blank after the code is part of the format, because FvUnitCodeOfChoice cuts there to get the
// code back. An empty code stays empty, so a field without a unit doesn't show a lone dash.
QString FvUnitChoiceOfCode(const QString& ACode)
{
  if (ACode.isEmpty()) return QString();
  // The rendering's short unit names; a code without one names itself.
  const QString name = EiUnitName(ACode);
  return ACode + QStringLiteral(" – ") + (name.isEmpty() ? ACode : name);
}

QStringList FvUnitChoices()
{
  QStringList r;
  for (const char* code : kUnitCodes) r << FvUnitChoiceOfCode(QString::fromLatin1(code));
  return r;
}

// Accepts typed text as well as an offered choice: "C62 – Stück" gives "C62" and " hur " gives
// "HUR". Trimming comes first, since a leading blank would otherwise cut the code down to nothing.
// Text without a blank is taken whole.
QString FvUnitCodeOfChoice(const QString& AText)
{
  const QString t = AText.trimmed();
  const qsizetype blank = t.indexOf(u' ');
  return (blank < 0 ? t : t.left(blank)).toUpper();
}
