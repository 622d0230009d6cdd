/*
 * Turns each compared invoice value into a normalised text, looks for it on the page in the ways
 * it may be printed and, failing that, compares it with what recognition read. EiCompareWithLayout
 * drives this: it reduces the page text once to a compact form and a letters form, walks the
 * compared keys and then the invoice lines, and fills the report. A value and the text it is
 * sought in must pass through matching reductions, or nothing is found. Apart from a constant
 * table of month names, no state outlives a call.
 */
#include "einvoice/pdf/ombEInvoice.Consistency.h"

#include "einvoice/model/ombEInvoice.Parse.h"
#include "einvoice/model/ombEInvoice.Util.h"
#include "einvoice/pdf/ombEInvoice.PdfExtract.h"
#include "einvoice/recognize/ombEInvoice.Recognize.h"

#include <QDate>
#include <QLocale>
#include <array>

namespace {

// The report lists its document values in this order. A key added here also needs a case in
// EiTruthText, whose default returns an empty text and so drops the key from the report.
constexpr std::array<TeiFieldKey, 11> kComparedKeys = {fkNumber, fkIssueDate, fkDueDate, fkSellerName, fkSellerVatId, fkBuyerName,
                                                      fkIban, fkNetTotal, fkTaxTotal, fkGrossTotal, fkPayable};

bool IsTotal(TeiFieldKey K) { return K == fkNetTotal || K == fkTaxTotal || K == fkGrossTotal || K == fkPayable; }
bool IsName(TeiFieldKey K) { return K == fkSellerName || K == fkBuyerName; }
bool IsDate(TeiFieldKey K) { return K == fkIssueDate || K == fkDueDate; }

QString WithoutBlanks(QString S)
{
  S.remove(u' ');
  return S;
}

bool IsAsciiDigit(QChar C) { return C >= u'0' && C <= u'9'; }

// Every occurrence, with no ASCII digit right before or after it.
bool FoundDelimited(const QString& AText, const QString& AForm)
{
  // The search moves on by one character, not by the length of the form, so overlapping places are
  // tried too. For the form 234,50 the text 1234,50 is refused because of the 1 before it, while a
  // later eur234,50 is accepted.
  for (qsizetype at = AText.indexOf(AForm); at >= 0; at = AText.indexOf(AForm, at + 1)) {
    const qsizetype end = at + AForm.size();
    if ((at == 0 || !IsAsciiDigit(AText[at - 1])) && (end >= AText.size() || !IsAsciiDigit(AText[end]))) return true;
  }
  return false;
}

// The spellings are lower case and without blanks because they are sought in the output of
// EiCompactText. Accents survive there, hence février beside fevrier. Index 0 is January, so the
// month number is reduced by one for the lookup.
const std::array<QStringList, 12>& MonthNames()
{
  static const std::array<QStringList, 12> kNames = {
      QStringList{"januar", "jänner", "january", "janvier", "gennaio", "enero", "januari", "jan"},
      QStringList{"februar", "feber", "february", "février", "fevrier", "febbraio", "febrero", "februari", "feb"},
      QStringList{"märz", "maerz", "march", "mars", "marzo", "maart", "mär", "mar"},
      QStringList{"april", "avril", "aprile", "abril", "apr"},
      QStringList{"mai", "may", "maggio", "mayo", "mei"},
      QStringList{"juni", "june", "juin", "giugno", "junio", "jun"},
      QStringList{"juli", "july", "juillet", "luglio", "julio", "jul"},
      QStringList{"august", "août", "aout", "agosto", "augustus", "aug"},
      QStringList{"september", "septembre", "settembre", "septiembre", "sep", "sept"},
      QStringList{"oktober", "october", "octobre", "ottobre", "octubre", "okt", "oct"},
      QStringList{"november", "novembre", "noviembre", "nov"},
      QStringList{"dezember", "december", "décembre", "decembre", "dicembre", "diciembre", "dez", "dec"},
  };
  return kNames;
}

}  // namespace

int TeiConsistencyReport::Count(TeiConsistencyState AState) const
{
  int n = 0;
  for (const TeiConsistencyItem& i : Items) n += i.State == AState ? 1 : 0;
  return n;
}

// Rounds to cents and pads, so 1234.5 becomes 1234.50. A missing value gives an empty text, which
// the comparison takes as nothing to check.
QString EiTruthAmount(const TeiDecimal& AValue)
{
  return AValue.HasValue() ? AValue.Round(2).WithScale(2).ToString(2) : QString();
}

QString EiTruthDate(double ADate) { return ADate > 0 ? EiDateToIso(ADate) : QString(); }

QString EiTruthText(const TeiInvoice* AInvoice, TeiFieldKey AKey)
{
  if (!AInvoice) return QString();
  const TeiInvoice& inv = *AInvoice;
  switch (AKey) {
    case fkNumber: return inv.Id.trimmed();
    case fkIssueDate: return EiTruthDate(inv.IssueDate);
    // The invoice's own due date wins; otherwise the first payment term that has a date decides.
    case fkDueDate: {
      if (inv.DueDate > 0) return EiTruthDate(inv.DueDate);
      for (const TeiPaymentTerm& t : inv.PaymentTerms)
        if (t.DueDate > 0) return EiTruthDate(t.DueDate);
      return QString();
    }
    // Each account with an id is kept, because the page may print just one of several and one
    // match is enough later.
    case fkIban: {
      QStringList parts;
      for (const TeiCreditTransfer& t : inv.Payment.CreditTransfers)
        if (!t.AccountId.trimmed().isEmpty()) parts << WithoutBlanks(t.AccountId).toUpper();
      return parts.join(u'|');
    }
    case fkSellerName: return inv.Seller.Name.trimmed();
    case fkSellerVatId: return WithoutBlanks(inv.Seller.VatId.trimmed()).toUpper();
    case fkBuyerName: return inv.Buyer.Name.trimmed();
    case fkNetTotal: return EiTruthAmount(inv.TaxExclusiveAmount);
    case fkTaxTotal: return EiTruthAmount(inv.TaxTotal);
    case fkGrossTotal: return EiTruthAmount(inv.TaxInclusiveAmount);
    case fkPayable: return EiTruthAmount(inv.PayableAmount);
    default: return QString();
  }
}

QString EiCompactText(const QString& AText)
{
  const QString lower = QLocale().toLower(AText);
  QString out;
  out.reserve(lower.size());
  for (QChar c : lower) {
    // Dash variants and the minus sign become a plain hyphen and the curly apostrophe a straight
    // one, so the page's spelling meets the forms built by EiAmountForms and EiDateForms.
    const char16_t u = c.unicode();
    if ((u >= 0x2010 && u <= 0x2014) || u == 0x2212) c = u'-';
    else if (u == 0x2019) c = u'\'';
    // A line break stays: a digit on the next line is no neighbour of a printed value.
    if (u == u'\n') {
      // Of \r\n\r\n a single \n remains: the carriage returns fall to the blank test below, and
      // the second \n finds one already at the end.
      if (!out.endsWith(u'\n')) out += c;
      continue;
    }
    // No-break, figure, thin and narrow no-break spaces go too, since they serve as thousands
    // separators: 1 234,50 becomes 1234,50.
    if (c.unicode() <= 0x20 || u == 0xA0 || u == 0x2007 || u == 0x2009 || u == 0x202F) continue;
    out += c;
  }
  return out;
}

namespace {

QString KeepAlnum(const QString& AText)
{
  // Capitals and accented letters are dropped here, so lower-casing has to happen in
  // EiNormalizeLabel before this step.
  QString out;
  for (const QChar c : AText)
    if ((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z')) out += c;
  return out;
}

}  // namespace

// Serves both the page text and the names sought in it, so the two stay comparable. EiTruthLetters
// passes the other flag and is used for both sides of the name comparison in EiTruthSame.
QString EiSearchLetters(const QString& AText) { return KeepAlnum(EiNormalizeLabel(AText, true)); }
QString EiTruthLetters(const QString& AText) { return KeepAlnum(EiNormalizeLabel(AText, false)); }

QString EiGroupThousands(const QString& ADigits, const QString& ASeparator)
{
  QString out;
  const qsizetype n = ADigits.size();
  for (qsizetype i = 0; i < n; ++i) {
    // A separator goes in wherever the digits left are a multiple of three: 1234567 has seven
    // digits, so one falls before index 1 and one before index 4, giving 1.234.567. The input must
    // have no sign, which would be counted as a digit.
    if (i > 0 && (n - i) % 3 == 0) out += ASeparator;
    out += ADigits[i];
  }
  return out;
}

QStringList EiAmountForms(const QString& AAmount)
{
  TeiDecimal d;
  if (!TeiDecimal::TryParse(AAmount, d)) return {};
  // The sign is dropped, so the search does not depend on where or whether the page prints a
  // minus.
  const QString text = d.Abs().Round(2).WithScale(2).ToString(2);
  const qsizetype dot = text.indexOf(u'.');
  const QString i = dot < 0 ? text : text.left(dot), f = dot < 0 ? QStringLiteral("00") : text.mid(dot + 1);
  // For 1234.50 these are 1.234,50, 1234,50, 1,234.50, 1234.50, 1'234.50 and 1'234,50. Below 1000
  // some forms coincide, which just repeats a search.
  QStringList forms = {EiGroupThousands(i, QStringLiteral(".")) + u',' + f,
                       i + u',' + f,
                       EiGroupThousands(i, QStringLiteral(",")) + u'.' + f,
                       i + u'.' + f,
                       EiGroupThousands(i, QStringLiteral("'")) + u'.' + f,
                       EiGroupThousands(i, QStringLiteral("'")) + u',' + f};
  if (f == u"00") forms << EiGroupThousands(i, QStringLiteral(".")) + QStringLiteral(",-")
                        << EiGroupThousands(i, QStringLiteral(".")) + QStringLiteral(",--");
  return forms;
}

QStringList EiDateForms(const QString& AIsoDate)
{
  const QDate d = QDate::fromString(AIsoDate, QStringLiteral("yyyy-MM-dd"));
  // Text that is no real calendar date gives no forms, so the value counts as not found.
  if (!d.isValid()) return {};
  const QString DD = QStringLiteral("%1").arg(d.day(), 2, 10, QLatin1Char('0'));
  const QString MM = QStringLiteral("%1").arg(d.month(), 2, 10, QLatin1Char('0'));
  const QString D = QString::number(d.day()), M = QString::number(d.month());
  const QString YYYY = QStringLiteral("%1").arg(d.year(), 4, 10, QLatin1Char('0')), YY = YYYY.right(2);
  // Day-first and month-first slashes are both tried, so 2024-03-05 is found as 05/03/2024 and as
  // 03/05/2024.
  QStringList forms = {DD + u'.' + MM + u'.' + YYYY, D + u'.' + M + u'.' + YYYY, DD + u'.' + MM + u'.' + YY,
                       YYYY + u'-' + MM + u'-' + DD, DD + u'/' + MM + u'/' + YYYY, MM + u'/' + DD + u'/' + YYYY,
                       M + u'/' + D + u'/' + YYYY, DD + u'-' + MM + u'-' + YYYY, YYYY + MM + DD};
  // The blanks of the printed date are already gone from the page text: "5. März 2024" is sought
  // as 5.märz2024 and "March 5, 2024" as march5,2024.
  for (const QString& N : MonthNames()[size_t(d.month() - 1)])
    forms << D + u'.' + N + YYYY << DD + u'.' + N + YYYY << D + N + YYYY << DD + N + YYYY << N + D + u',' + YYYY
          << N + DD + u',' + YYYY << D + u'.' + N + u'.' + YYYY << D + u'-' + N + u'-' + YYYY;
  return forms;
}

QStringList EiSearchForms(TeiFieldKey AKey, const QString& AValue)
{
  if (IsDate(AKey)) return EiDateForms(AValue);
  if (AKey == fkIban) {
    QStringList forms;
    for (const QString& part : AValue.split(u'|')) forms << EiCompactText(part);
    return forms;
  }
  if (IsName(AKey)) return {EiSearchLetters(AValue)};
  if (IsTotal(AKey)) return EiAmountForms(AValue);
  return {EiCompactText(AValue)};
}

bool EiFoundInText(TeiFieldKey AKey, const QString& AValue, const QString& ACompact, const QString& ALetters)
{
  for (const QString& form : EiSearchForms(AKey, AValue)) {
    // An empty form is contained in every text and would report a hit; a name without any Latin
    // letter or digit can produce one.
    if (form.isEmpty()) continue;
    // Names are sought anywhere in the letters text. Other values need a digit boundary in the
    // compact text, so invoice number 12 is not found inside 2012.
    if (IsName(AKey) ? ALetters.contains(form) : FoundDelimited(ACompact, form)) return true;
  }
  return false;
}

bool EiTruthSame(TeiFieldKey AKey, const QString& APdfValue, const QString& AXmlValue)
{
  if (APdfValue.isEmpty() || AXmlValue.isEmpty()) return false;
  if (AKey == fkIban) {
    const QString pdf = WithoutBlanks(APdfValue);
    for (const QString& part : AXmlValue.split(u'|'))
      if (pdf.compare(part, Qt::CaseInsensitive) == 0) return true;
    return false;
  }
  if (IsName(AKey)) {
    const QString a = EiTruthLetters(APdfValue), b = EiTruthLetters(AXmlValue);
    // Containment in either direction is accepted, so a short name matches the same name with a
    // legal form or addition behind it.
    return !a.isEmpty() && !b.isEmpty() && (a.contains(b) || b.contains(a));
  }
  if (IsTotal(AKey)) {
    TeiDecimal a, b;
    return TeiDecimal::TryParse(APdfValue, a) && TeiDecimal::TryParse(AXmlValue, b) && a.Round(2) == b.Round(2);
  }
  return WithoutBlanks(APdfValue).compare(WithoutBlanks(AXmlValue), Qt::CaseInsensitive) == 0;
}

TeiConsistencyReport EiCompareWithLayout(const TeiInvoice* AInvoice, const TeiDocumentLayout* ALayout,
                                         const TeiExtractedInvoice* AExtraction)
{
  TeiConsistencyReport report;
  if (!AInvoice || !ALayout || !ALayout->HasText()) return report;
  report.Checked = true;
  const QString text = ALayout->Text();
  const QString compact = EiCompactText(text), letters = EiSearchLetters(text);
  std::unique_ptr<TeiExtractedInvoice> own;
  if (!AExtraction) {
    // The local pointer keeps this extraction alive until the report is complete, as AExtraction
    // merely points into it.
    own = EiRecognize(*ALayout, nullptr, nullptr, nullptr, nullptr);
    AExtraction = own.get();
  }
  for (const TeiFieldKey key : kComparedKeys) {
    const QString xml = EiTruthText(AInvoice, key);
    // Values the invoice does not state, and totals of zero, produce no item at all.
    if (xml.isEmpty() || (IsTotal(key) && xml == u"0.00")) continue;
    TeiConsistencyItem item;
    item.Key = key;
    item.XmlValue = xml;
    const TeiField& field = AExtraction->Fields[key];
    if (field.IsSet()) {
      item.PdfValue = field.Value;
      item.Source = field.Source;
    }
    // A hit on the page outweighs recognition: with 119.00 in the XML, 100.00 recognised and
    // 119,00 printed somewhere, the state is csSame. Without a hit or a match, a recognised value
    // means csDifferent and an empty one csNotShown.
    if (EiFoundInText(key, xml, compact, letters) || EiTruthSame(key, item.PdfValue, xml))
      item.State = csSame;
    else
      item.State = item.PdfValue.isEmpty() ? csNotShown : csDifferent;
    report.Items.push_back(std::move(item));
  }
  const auto& lines = AInvoice->Lines();
  for (size_t i = 0; i < lines.size(); ++i) {
    const TeiDecimal& net = lines[i]->NetAmount;
    if (!net.HasValue() || net.IsZero()) continue;
    TeiConsistencyItem item;
    item.Key = fkNetTotal;
    item.LineIndex = int32_t(i);
    item.XmlValue = EiTruthAmount(net);
    // Line amounts are just searched for, with no recognised value to set against them, so a line
    // is never csDifferent.
    item.State = EiFoundInText(fkNetTotal, item.XmlValue, compact, letters) ? csSame : csNotShown;
    report.Items.push_back(std::move(item));
  }
  return report;
}

TeiConsistencyReport EiCheckConsistency(TpdfDocument& ADocument, const TeiInvoice* AInvoice)
{
  if (!AInvoice) return {};
  const std::unique_ptr<TeiDocumentLayout> layout = EiLayoutOfDocument(&ADocument);
  return EiCompareWithLayout(AInvoice, layout.get(), nullptr);
}
