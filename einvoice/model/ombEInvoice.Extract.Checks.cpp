// The checks of a capture before it becomes an e-invoice: fixed in code, German texts, each
// with a machine code and detail.
#include "einvoice/model/ombEInvoice.Extract.h"

namespace {

bool IsRequired(TeiFieldKey AKey)
{
  switch (AKey) {
    case fkNumber: case fkIssueDate: case fkCurrency: case fkSellerName: case fkSellerCountry:
    case fkBuyerName: case fkBuyerCountry: case fkNetTotal: case fkGrossTotal: case fkPayable:
      return true;
    default:
      return false;
  }
}

bool IsAmount(TeiFieldKey AKey) { return AKey >= fkNetTotal && AKey <= fkPayable; }

bool IsDate(TeiFieldKey AKey)
{
  return AKey == fkIssueDate || AKey == fkDeliveryDate || AKey == fkPeriodStart || AKey == fkPeriodEnd ||
         AKey == fkDueDate;
}

class TIssueList {
public:
  std::vector<TeiIssue> Items;

  void Field(TeiIssueSeverity ASeverity, const char* ACode, const char* ADetail, const QString& AText,
             TeiFieldKey AField, const QStringList& AArgs = {})
  {
    TeiIssue& issue = Add(ASeverity, ACode, ADetail, AText, AArgs);
    issue.Field = AField;
    issue.HasField = true;
  }
  void Plain(TeiIssueSeverity ASeverity, const char* ACode, const char* ADetail, const QString& AText)
  {
    Add(ASeverity, ACode, ADetail, AText, {});
  }
  void Line(int ALine, TeiIssueSeverity ASeverity, const char* ACode, const char* ADetail, const QString& AText,
            const QStringList& AArgs = {})
  {
    Add(ASeverity, ACode, ADetail, AText, AArgs).Line = ALine;
  }

private:
  TeiIssue& Add(TeiIssueSeverity ASeverity, const char* ACode, const char* ADetail, const QString& AText,
                const QStringList& AArgs)
  {
    TeiIssue issue;
    issue.Severity = ASeverity;
    issue.Code = QString::fromUtf8(ACode);
    issue.Detail = QString::fromUtf8(ADetail);
    issue.Text = AText;
    issue.Args = AArgs;
    Items.push_back(std::move(issue));
    return Items.back();
  }
};

}  // namespace

bool TeiExtractedInvoice::TypeSupported() const
{
  const QString type = Get(fkDocumentType);
  // A self-billed invoice (389) is an ordinary invoice that the buyer issues.
  return type == u"380" || type == u"381" || type == u"389";
}

std::vector<TeiIssue> TeiExtractedInvoice::Issues(TeiTarget ATarget) const
{
  TIssueList list;
  const bool xr = ATarget == etXRechnungUbl || ATarget == etXRechnungCii;
  const auto empty = [&](TeiFieldKey AKey) { return Get(AKey).isEmpty(); };

  if (!VatCategory.isEmpty() && VatCategory != u"Z" && VatCategory != u"S" && VatExemptionReason.trimmed().isEmpty())
    list.Field(isError, "missing", "vatExemptionReason",
               QStringLiteral("Steuerbefreiung: Befreiungsgrund fehlt (z. B. „Kleinunternehmer gemäß § 19 UStG“)."),
               fkTaxTotal);
  if (NeedsOcr && FLines.empty())
    list.Plain(isWarning, "ocr", "",
               QStringLiteral("Das Dokument enthält keine Textebene. Texterkennung (OCR) oder manuelle Erfassung nötig."));
  if (empty(fkDocumentType)) {
    list.Field(isError, "missing", "field", QStringLiteral("Dokumentart fehlt (Rechnung oder Gutschrift)."),
               fkDocumentType);
  } else if (!TypeSupported()) {
    const QString type = Get(fkDocumentType);
    TeiIssue& issue = list.Items.emplace_back();
    issue.Severity = isError;
    issue.Code = QStringLiteral("unsupported");
    issue.Text = QStringLiteral("Dokumentart %1 wird nicht unterstützt (nur Rechnung 380 und Gutschrift 381). "
                                "Anzahlungs-, Schluss- und Korrekturrechnungen bitte manuell behandeln.")
                     .arg(type);
    issue.Args = {type};
    issue.Field = fkDocumentType;
    issue.HasField = true;
  }

  for (int k = 0; k < kEiFieldKeyCount; ++k) {
    const auto key = TeiFieldKey(k);
    const TeiField& f = Fields[key];
    const QString label = EiFieldKeyLabel(key);
    if (IsRequired(key) && empty(key)) {
      list.Field(isError, "missing", "field", label + QStringLiteral(" fehlt."), key);
    } else if (f.State == fsRecognized && f.Confidence < 60) {
      const QString confidence = QString::number(f.Confidence);
      list.Field(isWarning, "uncertain", "field",
                 QStringLiteral("%1: unsicher erkannt („%2“, %3 %).").arg(label, f.SourceText, confidence), key,
                 {f.SourceText, confidence});
    }
    if (IsAmount(key) && !empty(key) && f.Decimal().IsEmpty())
      list.Field(isError, "format", "amount", label + QStringLiteral(": kein gültiger Betrag."), key);
    if (IsDate(key) && !empty(key) && f.DateValue() == 0)
      list.Field(isError, "format", "date", label + QStringLiteral(": kein gültiges Datum (JJJJ-MM-TT)."), key);
  }

  if (empty(fkSellerVatId) && empty(fkSellerTaxNumber))
    list.Field(isError, "missing", "sellerTaxOrVat",
               QStringLiteral("Verkäufer: USt-IdNr. oder Steuernummer fehlt (BR-CO-26)."), fkSellerVatId);
  if (empty(fkSellerPostCode) || empty(fkSellerCity)) {
    if (xr)
      list.Field(isError, "missing", "sellerAddress",
                 QStringLiteral("Verkäufer: Anschrift unvollständig (PLZ, Ort; BR-DE-3/4)."), fkSellerCity);
    else
      list.Field(isWarning, "missing", "sellerAddress", QStringLiteral("Verkäufer: Anschrift unvollständig (PLZ, Ort)."),
                 fkSellerCity);
  }
  if (empty(fkBuyerPostCode) || empty(fkBuyerCity))
    list.Field(isWarning, "missing", "buyerAddress", QStringLiteral("Käufer: Anschrift unvollständig (PLZ, Ort)."),
               fkBuyerCity);
  if (xr) {
    if (empty(fkBuyerReference))
      list.Field(isError, "missing", "xrBuyerRef",
                 QStringLiteral("XRechnung: Käuferreferenz (Leitweg-ID) fehlt (BR-DE-15)."), fkBuyerReference);
    if (empty(fkSellerEmail))
      list.Field(isError, "missing", "xrSellerEmail",
                 QStringLiteral("XRechnung: E-Mail des Verkäufers fehlt (BR-DE-6 Kontakt)."), fkSellerEmail);
    if (empty(fkSellerContact))
      list.Field(isWarning, "missing", "xrSellerContact",
                 QStringLiteral("XRechnung: Ansprechpartner des Verkäufers fehlt (BR-DE-2)."), fkSellerContact);
    if (empty(fkSellerPhone))
      list.Field(isWarning, "missing", "xrSellerPhone",
                 QStringLiteral("XRechnung: Telefon des Verkäufers fehlt (BR-DE-5)."), fkSellerPhone);
    if (empty(fkSellerElectronicAddress))
      list.Field(isWarning, "missing", "xrSellerElectronic",
                 QStringLiteral("XRechnung: elektronische Adresse des Verkäufers fehlt."), fkSellerElectronicAddress);
    if (empty(fkBuyerElectronicAddress))
      list.Field(isWarning, "missing", "xrBuyerElectronic",
                 QStringLiteral("XRechnung: elektronische Adresse des Käufers fehlt."), fkBuyerElectronicAddress);
    if (empty(fkIban) && empty(fkPaymentMeans))
      list.Field(isError, "missing", "xrPayment",
                 QStringLiteral("XRechnung: Zahlungsangaben fehlen (IBAN oder Zahlungsart, BR-DE-1)."), fkIban);
  }
  if (FLines.empty()) list.Plain(isError, "missing", "noLines", QStringLiteral("Keine Rechnungspositionen."));

  for (size_t i = 0; i < FLines.size(); ++i) {
    const TeiExtractedLine& line = *FLines[i];
    const int index = int(i);
    const QString n = QString::number(index + 1);
    if (line.Uncertain)
      list.Line(index, isWarning, "uncertain", "line",
                QStringLiteral("Position %1: Zuordnung unsicher%2.")
                    .arg(n, line.Note.isEmpty() ? QString() : QStringLiteral(" – ") + line.Note),
                {line.Note});
    if (line.Description().trimmed().isEmpty())
      list.Line(index, isError, "missing", "description", QStringLiteral("Position %1: Bezeichnung fehlt.").arg(n));
    if (line.Fields[lkQuantity].Decimal().IsEmpty())
      list.Line(index, isError, "missing", "quantity", QStringLiteral("Position %1: Menge fehlt.").arg(n));
    if (line.Fields[lkUnit].Value.isEmpty())
      list.Line(index, isError, "missing", "unit",
                QStringLiteral("Position %1: Einheit fehlt (z. B. C62 Stück, HUR Stunde).").arg(n));
    if (line.Fields[lkUnitPrice].Decimal().IsEmpty() && line.Fields[lkNetAmount].Decimal().IsEmpty())
      list.Line(index, isError, "missing", "price", QStringLiteral("Position %1: Einzelpreis oder Nettobetrag fehlt.").arg(n));
    if (line.VatRate().IsEmpty() && VatCategory.isEmpty())
      list.Line(index, isError, "missing", "vatRate",
                QStringLiteral("Position %1: Steuersatz fehlt (bei Rechnungen ohne Umsatzsteuer: Steuerkategorie wählen).")
                    .arg(n));
    for (const TeiLineKey column : {lkQuantity, lkUnitPrice, lkBaseQuantity, lkDiscount, lkCharge, lkVatRate, lkNetAmount}) {
      const TeiField& f = line.Fields[column];
      if (f.IsSet() && !f.Value.isEmpty() && f.Decimal().IsEmpty())
        list.Line(index, isError, "format", "notNumber",
                  QStringLiteral("Position %1: %2 ist keine Zahl.").arg(n, EiLineKeyLabel(column)), {EiLineKeyName(column)});
    }
    const TeiDecimal computed = line.ComputedNet(), net = line.Fields[lkNetAmount].Decimal();
    if (computed.HasValue() && net.HasValue() && computed != net.Round(2)) {
      const QString recognised = EiFormatAmount(net), calculated = EiFormatAmount(computed);
      list.Line(index, isError, "mismatch", "line",
                QStringLiteral("Position %1: Netto erkannt %2, berechnet %3 (Menge × Preis).").arg(n, recognised, calculated),
                {recognised, calculated});
    }
  }

  if (!empty(fkSellerVatId) && Get(fkSellerVatId).size() < 4)
    list.Field(isError, "format", "vatShort", QStringLiteral("Verkäufer: USt-IdNr. ist zu kurz."), fkSellerVatId);

  if (!FLines.empty()) {
    const struct {
      TeiFieldKey Key;
      const char* Name;
      TeiDecimal Computed;
    } totals[] = {
        {fkNetTotal, "Nettobetrag", ComputedNetTotal()},
        {fkTaxTotal, "Umsatzsteuer", ComputedTaxTotal()},
        {fkGrossTotal, "Bruttobetrag", ComputedGrossTotal()},
        {fkPayable, "Zahlbetrag", ComputedPayable()},
    };
    for (const auto& total : totals) {
      const TeiDecimal found = Fields[total.Key].Decimal();
      if (found.IsEmpty() || found.Round(2) == total.Computed.Round(2)) continue;
      const QString recognised = EiFormatAmount(found), calculated = EiFormatAmount(total.Computed);
      list.Field(isError, "mismatch", "total",
                 QStringLiteral("%1: erkannt %2, berechnet %3.").arg(QString::fromUtf8(total.Name), recognised, calculated),
                 total.Key, {recognised, calculated});
    }
  }
  return std::move(list.Items);
}

bool TeiExtractedInvoice::HasErrors(TeiTarget ATarget) const
{
  for (const TeiIssue& issue : Issues(ATarget))
    if (issue.Severity == isError) return true;
  return false;
}
