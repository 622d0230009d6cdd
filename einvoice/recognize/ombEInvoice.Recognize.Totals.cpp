// Totals and tax lines, free line items and gross-to-net conversion.

#include "einvoice/recognize/ombEInvoice.Recognize.h"

#include "einvoice/recognize/ombEInvoice.Recognize.Labels.h"

#include "einvoice/model/ombEInvoice.Util.h"
#include "einvoice/recognize/ombEInvoice.Features.h"
#include "platform/regex/FvRegex.h"

#include <algorithm>
#include <array>

using namespace Qt::StringLiterals;

namespace {

// The currency codes are those the amount parser strips.
const TFvRegex& ReInlineAmount() {
  // Group 1 is the label, group 2 the amount with its currency: "Total 336.91 EUR" gives "Total"
  // and "336.91 EUR". An amount grouped by blanks is cut at its last group, which AddTotalsOfLine
  // mends with the two expressions below.
  thread_local const TFvRegex re(u"^(.*\\S)\\s+([-−]?\\d[\\d.,]*[.,]\\d{1,2}\\s*"
                                 u"(€|EUR|USD|GBP|CHF|PLN|SEK|DKK|NOK|CZK|HUF|RON|BGN|HRK|\\$|£)?)\\s*$"_s);
  return re;
}

// A label that ends on the leading groups of an amount grouped by blanks ("Net à payer 3" of
// "Net à payer 3 790,89 EUR"), and the group of three digits the rest of that amount opens with.
FV_REGEX(ReLabelThenGroups, u"^(.*\\D)\\s([-\u2212]?(?:\\d{1,3}\\s)*\\d{1,3})$"_s)
FV_REGEX(ReThreeDigitGroupStart, u"^\\d{3}[.,]\\d{2}(?!\\d)"_s)

// An amount with two decimals standing alone in a text.
const TFvRegex& ReAmountInText() {
  // The guards on both sides refuse a piece of a longer number, so "31.10.2017" holds no amount
  // while "1.234,56" is found whole.
  thread_local const TFvRegex re(u"(?<![\\d.,])(?:\\d{1,3}(?:[.,]\\d{3})+|\\d+)[.,]\\d{2}(?![\\d.,])"_s);
  return re;
}

// Amounts inside a tax label that are no percentage ("MwSt 19 % 100,00"), with their minus.
const TFvRegex& ReLabelAmount() {
  // In "MwSt 19,00 % 100,00" only "100,00" is found, as the look ahead skips blanks and refuses a
  // number followed by a percent sign.
  thread_local const TFvRegex re(
      u"(?<![\\d.,])[-\u2212]?(?:\\d{1,3}(?:[.,]\\d{3})+|\\d+)[.,]\\d{2}(?![\\d%]|[.,]\\d)(?![\\s\\x{00A0}\\x{202F}]*%)"_s);
  return re;
}

// Exactly two decimals: "12,50" passes, "12,5" and "12,500" do not.
const TFvRegex& ReTwoDecimals() {
  thread_local const TFvRegex re(u"\\d[.,]\\d{2}(?!\\d)"_s);
  return re;
}

const TFvRegex& ReCashDiscount() {
  thread_local const TFvRegex re(u"\\bskont"_s);
  return re;
}

// The blank behind the word is only looked at, not consumed, so it can also open the next match.
// The text must be padded with blanks for a word at its start or end to be found.
const TFvRegex& ReCurrencyWord() {
  thread_local const TFvRegex re(u" (?:in )?(?:eur|euro|usd|chf|gbp)(?= )"_s);
  return re;
}

// At a word's start: "Loyal customer (10 % von 1.500,00)" names no tax.
const TFvRegex& ReTaxWord() {
  thread_local const TFvRegex re(u"\\b(mwst|ust|umsatzsteuer|mehrwertsteuer|vat|tax|tva)"_s);
  return re;
}

// Such a label prints the amount being taxed, so MatchTotalLine must not read its amount as a tax
// line even though a rate stands beside it.
const TFvRegex& ReTaxBaseStart() {
  thread_local const TFvRegex re(u"^(berechnungsgrundlage|grundlage|basis|steuerpfl|taxable|bemessung)"_s);
  return re;
}

const TFvRegex& ReOnAmount() {
  thread_local const TFvRegex re(u"(auf|of|von|on)\\s+\\d"_s);
  return re;
}

// Works on the label as printed, hence without regard to case. "USt 19 % auf EUR 100,00" gives
// "100,00", the three letters before the number being skipped.
const TFvRegex& ReBaseOfLabel() {
  thread_local const TFvRegex re(u"(?i)(?:auf|of|von|on)[\\s\\x{A0}:]+(?:[A-Z]{3}\\s*)?([-\\d.,]+)"_s);
  return re;
}

// Needs a blank on both sides, so callers pad the label before testing it.
const TFvRegex& ReGrossWord() {
  thread_local const TFvRegex re(u" (brutto|inkl|incl|including|gross) "_s);
  return re;
}

// Words that say on which side of the tax an amount stands.
const TFvRegex& ReNetQualifier() {
  thread_local const TFvRegex re(
      u" (netto|net|(ohne|exkl|excl|exklusive|excluding|zzgl|hors) (der )?(gesetzl )?(mwst|ust|umsatzsteuer|mehrwertsteuer|vat|tax|taxes|tva)) "_s);
  return re;
}

// A label ending in a tax word and naming no side: "Summe Umsatzsteuer".
const TFvRegex& ReTaxEnd() {
  thread_local const TFvRegex re(u" (mwst|ust|umsatzsteuer|mehrwertsteuer|vat|tax|tva|steuer|steuerbetrag)$"_s);
  return re;
}

// A label opening with a tax word before a general sum word: "VAT total", "MwSt. Summe".
const TFvRegex& ReTaxStart() {
  thread_local const TFvRegex re(u"^(mwst|ust|umsatzsteuer|mehrwertsteuer|vat|tax|tva|steuer|steuerbetrag) "_s);
  return re;
}

// The qualifying words cut out: "rechnungssumme netto exkl ust" -> "rechnungssumme".
const TFvRegex& ReSideWords() {
  thread_local const TFvRegex re(
      u" (netto|brutto|(ohne|exkl|excl|inkl|incl|zzgl) (der )?(gesetzl )?(mwst|ust|umsatzsteuer|mehrwertsteuer|vat|tax))(?= )"_s);
  return re;
}

const TFvRegex& ReTaxBaseLabel() {
  thread_local const TFvRegex re(u"(grundlage|steuerpfl|taxable|tax base)"_s);
  return re;
}

const TFvRegex& ReTrailingEuro() {
  thread_local const TFvRegex re(u"\\s*(€|EUR)$"_s);
  return re;
}

// Must fit the whole text. The minus may stand before or after the digits, "-5,00" or "5,00-".
const TFvRegex& ReFreeAmount() {
  thread_local const TFvRegex re(u"^-?(?:\\d{1,3}([.,]\\d{3})+|\\d+)[.,]\\d{2}-?$"_s);
  return re;
}

const TFvRegex& ReRateCell() {
  thread_local const TFvRegex re(u"^\\d{1,2}(?:[.,]\\d{1,2})?\\s?%$"_s);
  return re;
}

const TFvRegex& ReThreeLetters() {
  thread_local const TFvRegex re(u"\\p{L}{3,}"_s);
  return re;
}

QString Normal(const QString& AText) { return EiNormalizeLabel(EiJoinSpacedLetters(AText), false); }

// AText with every match of ARe removed.
QString WithoutMatches(const TFvRegex& ARe, const QString& AText) {
  QString out;
  qsizetype at = 0;
  // Copies the stretches between the matches. The tail is added at the return, so a text without a
  // match comes back whole.
  for (const TFvRegexMatch& m : ARe.MatchAll(AText)) {
    out += AText.mid(at, m.Start - at);
    at = m.Start + m.Length;
  }
  return out + AText.mid(at);
}

// The normalised label without currency words.
QString LabelCore(const QString& ALabel) {
  // The padding lets a currency word at either end be found: "Gesamtbetrag EUR" becomes
  // "gesamtbetrag".
  return WithoutMatches(ReCurrencyWord(), u' ' + Normal(ALabel) + u' ').trimmed();
}

TeiDecimal R2(const TeiDecimal& A) { return A.Round(2); }

// Rounds both sides before comparing, so 10.004 and 10.00 are the same, and 10.00 and 10.01 are
// not.
bool SameCents(const TeiDecimal& A, const TeiDecimal& B) { return R2(A).Compare(R2(B)) == 0; }

// ATo is exclusive: a call with 0 and the index of the amount's segment joins what stands left of
// the amount.
QString SegmentsJoined(const TeiTextLine& ALine, int AFrom, int ATo) {
  QStringList parts;
  for (int i = AFrom; i < ATo; ++i) parts << ALine.Segments[size_t(i)].Text;
  return parts.join(u' ');
}

// Strict reading order, page first and then the line's index, so a line is not after itself.
bool LineAfter(const TeiTextLine& A, const TeiTextLine& B) {
  return A.Page > B.Page || (A.Page == B.Page && A.Index > B.Index);
}



// A label that opens with an allowance's or a charge's word ("Abschlag 7 % UST (S)"), also run
// into the next word as OCR joins them ("Abschlag2,00%", "AbschlagBasisbetrag:").
bool OpensWithAllowance(const QString& ALabel, bool* ACharge = nullptr) {
  QString parted;
  // Puts a blank where a small letter meets a capital or a digit: "Abschlag2,00%" becomes
  // "Abschlag 2,00%". This must happen on the printed text, since the capitals that show the joint
  // are gone once the label is normalised.
  for (qsizetype i = 0; i < ALabel.size(); ++i) {
    if (i > 0 && ALabel[i - 1].isLower() && (ALabel[i].isUpper() || ALabel[i].isDigit())) parted += u' ';
    parted += ALabel[i];
  }
  const QString t = LabelCore(parted);
  for (const TeiTotalLabel& e : EiTotalLabels())
    if ((e.Kind == tkAllowance || e.Kind == tkCharge) && (t == e.Text || t.startsWith(e.Text + u' '))) {
      // The first allowance or charge label that fits decides the flag. ACharge is not written
      // when none fits.
      if (ACharge) *ACharge = e.Kind == tkCharge;
      return true;
    }
  return false;
}

// Rates a plain VAT amount may stand for.
constexpr std::array<int, 20> kCommonRates = {5, 6, 7, 8, 9, 10, 12, 13, 14, 15, 16, 17, 19, 20, 21, 22, 23, 24, 25, 27};

}  // namespace

// Working state of one RecognizeTotals call. Cands keeps every amount seen, Slots the best one for
// each kind, indexed by TeiTotalKind. The line pointers belong to the layout, so the struct must
// not outlive it.
struct TRecognizer::TTotalsRun {
  std::vector<TTotalCand> Cands;
  std::array<TTotalCand, 9> Slots;  // Line nil: empty
  QStringList Rates;
  // Counts tax rows, while Rates holds distinct rates. Two rows at 19 % give two lines and one
  // rate: the tax total is then summed, yet the lines still get the single rate.
  int TaxLines = 0;
  std::vector<TeiExtractedAllowance> RatedAllowances;  // rows "Abschlag …  7 % UST (S)  -8,07"
  // The amount printed under a label that names the taxable base. RecognizeTotals puts it in place
  // of the net total when only the base adds up to the gross total.
  const TeiTextLine* BaseLine = nullptr;
  TeiRect BaseRect;
  TeiDecimal BaseAmount;

  // Records a candidate without touching the slots. Amounts without a label come in here with kind
  // -1, which is no valid slot index.
  void Add(int AKind, int AWeight, const TeiTextLine* ALine, const TeiRect& AR, const TeiDecimal& AValue,
           const QString& AText) {
    Cands.push_back({AKind, AValue, AWeight, const_cast<TeiTextLine*>(ALine), AR, AText});
  }

  // The heavier label takes the slot. With equal weights the one further down the document wins,
  // so a carried-over sum on page 1 gives way to the final one on page 2.
  void AddLabelled(TeiTotalKind AKind, int AWeight, const TeiTextLine& ALine, const TeiRect& AR,
                   const TeiDecimal& AValue, const QString& AText) {
    // Must come first: the slot below is filled from the entry this call has just appended.
    Add(AKind, AWeight, &ALine, AR, AValue, AText);
    TTotalCand& slot = Slots[AKind];
    if (!slot.Line || AWeight > slot.Weight || (AWeight == slot.Weight && LineAfter(ALine, *slot.Line)))
      slot = Cands.back();
  }
};

// Compares whole words. With a label "total", the text "total due" counts and "totals" does not.
bool TRecognizer::IsTotalLabelText(const QString& AText) {
  const QString t = Normal(AText);
  if (t.isEmpty()) return false;
  for (const TeiTotalLabel& l : EiTotalLabels())
    if (t == l.Text || t.startsWith(l.Text + u' ')) return true;
  return false;
}

// Looks the line up by its address, so ALine must be the layout's own object and not a copy.
// Blocks with neither a post code nor a street are passed over.
bool TRecognizer::IsAddressBlockLine(const TeiTextLine& ALine) const {
  for (const TBlock& b : FBlocks) {
    if (!b.HasPostCode && !b.HasStreet) continue;
    if (std::find(b.Lines.begin(), b.Lines.end(), &ALine) != b.Lines.end()) return true;
  }
  return false;
}

// ---------------------------------------------------------------------------------------------
// Totals

bool TRecognizer::MatchTotalLine(TTotalsRun& ARun, const TeiTextLine& ALine, int AK, const QString& ALabel,
                                 TeiDecimal AAmount, bool AAfterTable) {
  // A true result means the line is used up and the caller stops; false lets it try a shorter
  // label. Lines about a cash discount are refused at once, as their amount is no total.
  if (ReCashDiscount().Contains(Normal(ALabel))) return false;
  const QString t = LabelCore(ALabel);
  if (t.isEmpty()) return false;
  const bool percent = EiHasPercent(ALabel);
  // A label such as "Rechnung 4711 Summe" is refused as a whole. AddTotalsOfLine then drops cells
  // from its left until the plain words remain.
  if (EiHasDigit(t) && !percent) return false;
  const int words = int(EiWords(t).size());
  const TeiRect amountRect = ALine.Segments[size_t(AK)].R;
  const TeiRect firstRect = ALine.Segments.front().R;
  const int page = ALine.Page;

  TeiDecimal rate;
  bool hasRate = false;
  // "Abschlag 2,00% Basisbetrag:  19 % UST (S)  0,10" is an allowance taxed at its rate, no tax line.
  if (percent && ReTaxWord().Contains(t) && !ReTaxBaseStart().Contains(t) && words <= 10 && !OpensWithAllowance(ALabel))
    hasRate = EiFindVatRate(ALabel, rate);
  // Without a rate, more than six words are taken for running text. A tax line may have ten, as it
  // often spells out its base.
  if (!hasRate && words > 6) return false;

  if (hasRate) {
    TeiExtractedTax tax;
    const QString rateText = rate.ToString();
    tax.Rate = TeiField::Recognized(rateText, EiSource(page, firstRect), ALine.Text, u"tax-line"_s, 80);
    // First assumes that the line's amount is the tax. A row that also holds its base may correct
    // this below.
    tax.Tax = TeiField::Recognized(AAmount.ToString(), EiSource(page, amountRect), ALine.Text, u"tax-line"_s, 80);
    std::vector<TeiDecimal> amounts;
    for (const TFvRegexMatch& m : ReLabelAmount().MatchAll(ALabel)) {
      TeiDecimal a;
      if (EiParseAmount(m.Captured(0), FStyle, a)) amounts.push_back(a);
    }
    // A word such as "auf" before a number says outright that this number is the base, so no pair
    // has to be searched.
    const bool onBase = ReOnAmount().Contains(t);
    if (!amounts.empty() && !onBase) {
      // The line's own amount joins those of the label, and the pair whose base at the rate gives
      // the tax is searched. For "MwSt 19 % 100,00 19,00" with 119,00 at the end, 100,00 and 19,00
      // fit, so the tax becomes 19,00 and not the last figure.
      amounts.push_back(AAmount);
      bool paired = false;
      for (size_t i = 0; i < amounts.size() && !paired; ++i)
        for (size_t j = 0; j < amounts.size() && !paired; ++j) {
          // Credit notes print base and tax with a minus: the tax is the smaller in size, of the
          // same sign ("115,30  7 % USt  -8,07" is an allowance on a base).
          if (i == j || !(amounts[j].Abs() < amounts[i].Abs()) || amounts[i].Sign() * amounts[j].Sign() < 0) continue;
          // Two cents are allowed for rounding per item: 33,33 at 19 % is 6,33, and a printed 6,35
          // still passes.
          if ((R2(amounts[i] * rate.Divide(100, 6)) - amounts[j]).Abs() > TeiDecimal::Create(2, 2)) continue;
          tax.Tax = TeiField::Recognized(amounts[j].ToString(), EiSource(page, ALine.R), ALine.Text, u"tax-row"_s, 80);
          tax.Taxable =
              TeiField::Recognized(amounts[i].ToString(), EiSource(page, ALine.R), ALine.Text, u"tax-row"_s, 75);
          AAmount = amounts[j];
          paired = true;
        }
      // Amounts that fit no base and tax belong to some other kind of row, so nothing is recorded.
      if (!paired) return false;
    }
    TFvRegexMatch base;
    TeiDecimal baseAmount;
    if (onBase && ReBaseOfLabel().Match(ALabel, &base) && EiParseAmount(base.Captured(1), FStyle, baseAmount))
      tax.Taxable =
          TeiField::Recognized(baseAmount.ToString(), EiSource(page, firstRect), ALine.Text, u"tax-line"_s, 70);
    tax.Category = EiVatCategoryOfRate(rate);
    // Written to the invoice at once, because AddTaxTableRows and the summing of the tax lines
    // read this list later in the same run.
    FInv->Taxes().push_back(tax);
    if (!ARun.Rates.contains(rateText)) ARun.Rates << rateText;
    ++ARun.TaxLines;
    // The weight of 2 leaves the slot to a heavier tax total label. Among rate lines alone the
    // last one holds it, until RecognizeTotals writes the sum of several.
    ARun.AddLabelled(tkTax, 2, ALine, amountRect, AAmount, ALabel);
    return true;
  }

  const TeiTotalLabel* best = nullptr;
  // A label matches whole, or at the start or end of the text with at most two words more. Tax
  // labels must match whole. The longest label wins, as it says most, and the weight decides
  // between equal lengths.
  for (const TeiTotalLabel& e : EiTotalLabels()) {
    bool match = t == e.Text;
    if (!match && e.Kind != tkTax && words <= int(EiWords(e.Text).size()) + 2)
      match = t.startsWith(e.Text + u' ') || t.endsWith(u' ' + e.Text);
    if (!match) continue;
    if (!best || e.Text.size() > best->Text.size() ||
        (e.Text.size() == best->Text.size() && e.Weight > best->Weight))
      best = &e;
  }
  // A general sum word qualified by its side of the tax names that side: "Rechnungssumme ohne
  // USt." is the net total, "Rechnungssumme Netto (exkl. USt.)" too, "Summe Umsatzsteuer" the tax.
  const QString spaced = u' ' + t + u' ';
  const bool netSide = ReNetQualifier().Contains(spaced) && !ReGrossWord().Contains(spaced);
  // Only reached with no direct match: the words naming the side are cut out, and the rest must
  // equal a gross or subtotal label exactly.
  if (!best && (netSide || ReGrossWord().Contains(spaced))) {
    const QString core = WithoutMatches(ReSideWords(), spaced).trimmed();
    for (const TeiTotalLabel& e : EiTotalLabels())
      if (core == e.Text && (e.Kind == tkGross || e.Kind == tkSubtotal) && (!best || e.Weight > best->Weight)) best = &e;
  }
  if (!best) return false;
  TeiTotalKind kind = best->Kind;
  // Only a general sum word is moved to another side. A label whose own text holds a tax word has
  // its side built in and is handled by the branch below.
  if ((kind == tkGross || kind == tkSubtotal) && t != best->Text && !ReTaxWord().Contains(best->Text)) {
    if (netSide)
      kind = tkNet;
    else if ((ReTaxEnd().Contains(t) || ReTaxStart().Contains(t)) && !ReGrossWord().Contains(spaced))
      kind = tkTax;
  } else if (kind == tkGross && netSide && t != best->Text) {
    kind = tkNet;
  }
  // A net or subtotal label beside a word like "brutto" would bring a taxed sum into the net slot,
  // so the line is refused.
  if ((kind == tkNet || kind == tkSubtotal) && ReGrossWord().Contains(spaced)) return false;
  // The base is remembered besides competing as a net total, for the check against the gross total
  // in RecognizeTotals.
  if (kind == tkNet && ReTaxBaseLabel().Contains(best->Text)) {
    ARun.BaseLine = &ALine;
    ARun.BaseRect = amountRect;
    ARun.BaseAmount = AAmount;
  }
  // A label of weight 8 scores 85 when matched whole below the table and 80 when matched in part.
  // Above the table these are 77 and 72, so even a partial match below beats a whole one above.
  const int weight = best->Weight * 10 + (t == best->Text ? 5 : 0) - (AAfterTable ? 0 : 8);
  if (kind != tkAllowance && kind != tkCharge) {
    ARun.AddLabelled(kind, weight, ALine, amountRect, AAmount, ALabel);
  } else if (AAfterTable) {
    // The amount is stored without its sign, as IsCharge carries the direction. Above the table
    // nothing is stored, but the line still counts as used.
    TeiExtractedAllowance a;
    a.IsCharge = kind == tkCharge;
    a.Amount = TeiField::Recognized(AAmount.Abs().ToString(), EiSource(page, amountRect), ALine.Text,
                                    u"total-line"_s, 70);
    a.Reason = ALabel.trimmed();
    FInv->Allowances().push_back(a);
  }
  return true;
}

// Finds the line's amount first and then looks for its label to the left, from the longest text to
// the shortest. AAfterTable raises the weight of a label, and only below the table are allowances
// and amounts without a label kept.
void TRecognizer::AddTotalsOfLine(TTotalsRun& ARun, const TeiTextLine& ALine, bool AAfterTable) {
  const int count = int(ALine.Segments.size());
  int k = -1;
  // Takes the rightmost amount that is no percentage. The first cell is left out, since a label
  // needs a place to the left of the amount.
  for (int i = count - 1; i >= 1; --i) {
    const QString& s = ALine.Segments[size_t(i)].Text;
    if (!EiHasPercent(s) && EiLooksLikeAmount(s)) {
      k = i;
      break;
    }
  }
  TeiDecimal amount;
  QString full, inlineAmount;
  TeiRect amountRect;
  if (k >= 1) {
    if (!EiParseAmount(ALine.Segments[size_t(k)].Text, FStyle, amount)) return;
    full = SegmentsJoined(ALine, 0, k);
    amountRect = ALine.Segments[size_t(k)].R;
  } else {
    // No cell holds an amount by itself, so label and amount may have run together in one cell.
    const QString& first = ALine.Segments.front().Text;
    TFvRegexMatch m;
    const bool inlineMatch = ReInlineAmount().Match(first, &m);
    // A tax line whose base runs into its tax ("USt 25 % (S) auf -625.743,54 -156.435,89 DKK"):
    // taken only when the label's rate of its last amount gives the tax.
    bool taxRow = false;
    if (inlineMatch && EiHasPercent(first) && !EiHasPercent(m.Captured(2)) && ReTaxWord().Contains(Normal(m.Captured(1)))) {
      TeiDecimal rate, base, tax;
      QString baseText;
      // The loop leaves the last amount of the label in baseText, the one nearest to the tax.
      for (const TFvRegexMatch& a : ReLabelAmount().MatchAll(m.Captured(1))) baseText = a.Captured(0);
      // For the example, 25 % of -625.743,54 is -156.435,885, within two cents of the printed
      // -156.435,89, so the row is taken.
      taxRow = !baseText.isEmpty() && EiFindVatRate(m.Captured(1), rate) && EiParseAmount(baseText, FStyle, base) &&
               EiParseAmount(m.Captured(2), FStyle, tax) &&
               (R2(base * rate.Divide(100, 6)) - tax).Abs() <= TeiDecimal::Create(2, 2);
    }
    if (!inlineMatch || (EiHasPercent(first) && !taxRow)) {
      // A total set as one cell right of other text on its line ("... · Email seller@email.de
      // Amount due 336.91 EUR"): only the cell's own words are its label.
      const int last = count - 1;
      if (last < 1) return;
      const QString& cell = ALine.Segments[size_t(last)].Text;
      // The cell to its left must hold no amount, since otherwise the line is a row of figures and
      // not a total beside other text.
      if (ReInlineAmount().Match(cell, &m) && !EiHasPercent(cell) && EiParseAmount(m.Captured(2), FStyle, amount) &&
          !ReAmountInText().Contains(ALine.Segments[size_t(last - 1)].Text))
        MatchTotalLine(ARun, ALine, last, m.Captured(1), amount, AAfterTable);
      return;
    }
    if (!EiParseAmount(m.Captured(2), FStyle, amount)) return;
    full = m.Captured(1);
    inlineAmount = m.Captured(2);
    // Zero marks that label and amount share the first cell. The loop below then runs once with
    // the text before the amount, and the whole line serves as the source.
    k = 0;
    amountRect = ALine.R;
  }
  // An allowance's row keeps its rate cell ("Abschlag  7 % UST (S)  0,02"): no tax line from the cell alone.
  bool charge = false;
  const bool allowanceRow = k > 0 && OpensWithAllowance(ALine.Segments.front().Text, &charge);
  if (allowanceRow && AAfterTable && k >= 2) {
    // Its rate is the last cell before the amount that holds one; kept for the reconciliation.
    TeiDecimal rate;
    for (int i = k - 1; i >= 1; --i)
      if (EiHasPercent(ALine.Segments[size_t(i)].Text)) {
        if (EiFindVatRate(ALine.Segments[size_t(i)].Text, rate)) {
          TeiExtractedAllowance a;
          a.IsCharge = charge;
          a.Amount = TeiField::Recognized(amount.Abs().ToString(), EiSource(ALine.Page, amountRect), ALine.Text,
                                          u"allowance-row"_s, 65);
          a.VatRate = TeiField::Recognized(rate.ToString(), EiSource(ALine.Page, ALine.Segments[size_t(i)].R),
                                           ALine.Text, u"allowance-row"_s, 65);
          a.Reason = ALine.Segments.front().Text.trimmed();
          // Only set aside here. AddRatedAllowances writes these rows to the invoice once lines
          // and allowances are shown to give the net total.
          ARun.RatedAllowances.push_back(a);
        }
        // Only the percent cell nearest to the amount is tried, whether or not a rate could be
        // read from it.
        break;
      }
  }
  // Drops one cell from the left on each turn. In "Kunde 4711 | Gesamtbetrag | 119,00" the full
  // label fails on its digits and "Gesamtbetrag" alone is accepted.
  for (int start = 0; start <= std::max(k - 1, 0); ++start) {
    // Past an amount only a plain label right after it is tried: "Vir SEPA  31/10/2017
    // 147,00 €  Solde à payer  383,75 €" holds a payment row and the total beside it, while
    // "280,00  19 % USt  -5,60" is an allowance's row, no tax line.
    const bool afterAmount = start > 0 && ReAmountInText().Contains(ALine.Segments[size_t(start - 1)].Text);
    const QString label = k == 0 ? full : SegmentsJoined(ALine, start, k);
    if (afterAmount && EiHasDigit(label)) break;
    if (start > 0 && allowanceRow && EiHasPercent(label)) break;
    if (MatchTotalLine(ARun, ALine, k, label, amount, AAfterTable)) return;
    if (afterAmount) break;
  }
  // An amount grouped by blanks run together with its label: the label's last digits are the
  // amount's thousands, tried only when the label with them is none.
  {
    TFvRegexMatch g;
    TeiDecimal grouped;
    // "Net à payer 3" is parted into "Net à payer" and "3", and "3 790,89 EUR" is parsed again as
    // 3.790,89. The amount must open with exactly three digits, as a group of thousands does.
    if (k == 0 && ReThreeDigitGroupStart().Contains(inlineAmount) && ReLabelThenGroups().Match(full, &g) &&
        EiParseAmount(g.Captured(2) + u' ' + inlineAmount, FStyle, grouped) &&
        MatchTotalLine(ARun, ALine, 0, g.Captured(1), grouped, AAfterTable))
      return;
  }
  // A label run together with the end of a footer line parted by middle dots ("... · IBAN …
  // · BIC [BIC] Gesamtbetrag  12.829,69"): the words after the last dot are the label.
  {
    const QString before = k == 0 ? full : ALine.Segments[size_t(k - 1)].Text;
    const qsizetype dot = before.lastIndexOf(u'\u00B7');
    if (dot > 0 && MatchTotalLine(ARun, ALine, k, before.mid(dot + 1).trimmed(), amount, AAfterTable)) return;
  }
  // What found no label is kept with weight 0. ResolveTotals may use it as a missing total,
  // ReconcileAllowanceLines as an allowance or charge. Lines of six cells or more look like table
  // rows and are left out.
  if (AAfterTable && count < 6 && ReTwoDecimals().Contains(ALine.Segments[size_t(k)].Text))
    ARun.Add(-1, 0, &ALine, amountRect, amount, full);
}

namespace {

// The index of the totals label whose text equals the normalised text; -1 for none.
int BestTotalLabel(const QString& AText) {
  const QString t = LabelCore(AText);
  if (t.isEmpty()) return -1;
  const auto& labels = EiTotalLabels();
  int best = -1;
  // Several kinds may share one text, and the heaviest wins. The index is returned because the
  // caller needs both the kind and the weight.
  for (size_t i = 0; i < labels.size(); ++i)
    if (labels[i].Text == t && (best < 0 || labels[i].Weight > labels[size_t(best)].Weight)) best = int(i);
  return best;
}

}  // namespace

// Reads totals set as a small table: "Netto  MwSt  Brutto" on one line and "100,00  19,00  119,00"
// beneath. Each label collects the amounts under it, and one of them, or their sum, becomes a
// candidate of the label's kind.
void TRecognizer::AddTotalsBelowLabels(TTotalsRun& ARun) {
  const auto& labels = EiTotalLabels();
  for (const auto& page : FLayout->Pages()) {
    const auto& lines = page->Lines();
    for (size_t i = 0; i + 1 < lines.size(); ++i) {
      const TeiTextLine& line = *lines[i];
      if (line.Repeated || line.Segments.size() < 2) continue;
      std::vector<std::pair<size_t, int>> counted;  // segment, label index
      bool digit = false;
      for (size_t s = 0; s < line.Segments.size() && !digit; ++s) {
        if (EiHasDigit(line.Segments[s].Text)) {
          digit = true;
          break;
        }
        const int l = BestTotalLabel(line.Segments[s].Text);
        if (l < 0) continue;
        const TeiTotalKind kind = labels[size_t(l)].Kind;
        if (kind == tkNet || kind == tkTax || kind == tkGross || kind == tkPayable || kind == tkSubtotal)
          counted.push_back({s, l});
      }
      // A heading holds no digit and names at least two totals. A single label over a number is
      // too weak a sign.
      if (digit || counted.size() < 2) continue;
      const TeiTextLine& next = *lines[i + 1];
      if (IsTableLine(&line) || IsTableLine(&next)) continue;
      for (const auto& [s, l] : counted) {
        const TeiSegment& label = line.Segments[s];
        // The amounts under the label, row by row, while each row has one.
        struct TCell {
          const TeiTextLine* Line;
          TeiRect R;
          TeiDecimal Amount;
        };
        std::vector<TCell> column;
        // Reading stops at the first row without an amount under this label, so a gap ends the
        // column. Eight rows are the most it takes.
        for (size_t j = i + 1; j < lines.size() && column.size() < 8; ++j) {
          const TeiTextLine& row = *lines[j];
          if (row.Page != line.Page || IsTableLine(&row)) break;
          bool found = false;
          for (const TeiSegment& seg : row.Segments) {
            TeiDecimal amount;
            if (seg.R.OverlapX(label.R) <= 0 || EiHasPercent(seg.Text) || !EiLooksLikeAmount(seg.Text) ||
                !EiParseAmount(seg.Text, FStyle, amount))
              continue;
            column.push_back({&row, seg.R, amount});
            found = true;
            break;
          }
          if (!found) break;
        }
        if (column.empty()) continue;
        // Rows per tax rate closed by their sum: the sum is the total.
        const TCell* cell = &column.front();
        // Needs three rows: with two, the sum of the first alone would be tested, and any two
        // equal amounts would pass. 160,00 and 336,00 over 496,00 make 496,00 the total.
        if (column.size() >= 3) {
          TeiDecimal sum = TeiDecimal::Zero();
          for (size_t k = 0; k + 1 < column.size(); ++k) sum = sum + column[k].Amount;
          if (SameCents(sum, column.back().Amount)) cell = &column.back();
        }
        const TeiTotalLabel& e = labels[size_t(l)];
        // Rows that each open with their rate and no sum below: together they make the total,
        // the first alone is one rate's share ("7 %  160,00  11,20" / "19 %  336,00  63,84").
        const bool perRate = cell == &column.front() && column.size() >= 2 &&
                             std::all_of(column.begin(), column.end(), [](const TCell& C) {
                               return EiHasPercent(C.Line->Segments.front().Text);
                             });
        // In the example the base column gives 160,00 + 336,00 = 496,00 and the tax column 11,20 +
        // 63,84 = 75,04. The last row stands as the source of the sum.
        if (perRate) {
          TeiDecimal sum = TeiDecimal::Zero();
          for (const TCell& c : column) sum = sum + c.Amount;
          ARun.AddLabelled(e.Kind, e.Weight * 10 - 2, *column.back().Line, column.back().R, R2(sum), label.Text);
          continue;
        }
        // The 2 taken off ranks this below the same label matched on a line of its own under the
        // table, and above one found before the table.
        ARun.AddLabelled(e.Kind, e.Weight * 10 - 2, *cell->Line, cell->R, cell->Amount, label.Text);
      }
    }
  }
}

namespace {

// The heading words of a tax breakdown's columns, folded and without dots.
enum TTaxColumn { tcNone, tcBase, tcRate, tcTax };

// Expects words already passed through HeadingWord. The rate is tested first, so "ust%" heads a
// rate column. "net", "vat" or "montant" say too little alone and count only with the right word
// after them.
TTaxColumn TaxColumnOf(const QString& AWord, const QString& ANext) {
  static const QStringList kBase = {u"basisbetrag"_s, u"steuerbasisbetrag"_s, u"bemessungsgrundlage"_s,
                                    u"steuerbasis"_s, u"grundlage"_s,
                                    u"nettobetrag"_s, u"netto"_s, u"taxable"_s, u"assiette"_s, u"imponibile"_s};
  static const QStringList kRate = {u"steuersatz"_s, u"ust-satz"_s, u"mwst-satz"_s, u"satz"_s, u"rate"_s, u"taux"_s};
  // Not a bare "Steuer": the allowances' table heads its rate column so.
  static const QStringList kTax = {u"steuerbetrag"_s, u"ust-betrag"_s, u"mwst-betrag"_s, u"umsatzsteuerbetrag"_s,
                                   u"ustbetrag"_s, u"mwstbetrag"_s};
  static const QStringList kTaxWord = {u"vat"_s, u"tax"_s, u"tva"_s, u"ust"_s, u"mwst"_s};
  if (AWord == u"%"_s || (AWord.endsWith(u'%') && kTaxWord.contains(AWord.chopped(1))) || kRate.contains(AWord))
    return tcRate;
  if (kBase.contains(AWord) || (AWord == u"net"_s && ANext == u"amount"_s)) return tcBase;
  if (kTax.contains(AWord) || (kTaxWord.contains(AWord) && (ANext == u"amount"_s || ANext == u"betrag"_s)) ||
      (AWord == u"montant"_s && ANext == u"tva"_s))
    return tcTax;
  return tcNone;
}

// "USt.-Betrag" -> "ust-betrag".
QString HeadingWord(const QString& AText) {
  // Folds case and removes dots and closing colons, so that one spelling in the lists covers
  // "MwSt.-Satz:" and "mwst-satz".
  QString w = AText.toCaseFolded();
  w.remove(u'.');
  while (w.endsWith(u':')) w.chop(1);
  return w;
}

// Group 1 is the number without its sign. At most two digits before the separator keep an amount
// like "113,03" out of the rate column.
FV_REGEX(ReBareRate, u"^(\\d{1,2}(?:[.,]\\d{1,2})?)\\s?%?$"_s)

}  // namespace

// A tax breakdown set as a table ("Basisbetrag  USt. %  Steuerbetrag" over "Umsatzsteuer (S)
// -4,85  19  -0,92"): its rows print the rate as a bare number, so no tax line takes them. Each
// row is read under the heading's columns and kept only while its base at its rate gives its
// tax; a table whose rates were read as tax lines already is left alone.
void TRecognizer::AddTaxTableRows(TTotalsRun& ARun) {
  for (const auto& page : FLayout->Pages()) {
    const auto& lines = page->Lines();
    for (size_t i = 0; i + 1 < lines.size(); ++i) {
      const TeiTextLine& head = *lines[i];
      // A heading needs a word for each of the three columns and prints no numbers.
      if (head.Repeated || head.Words.size() < 3 || EiHasDigit(head.Text) || IsTableLine(&head)) continue;
      std::array<TeiRect, 4> cols;
      std::array<bool, 4> seen = {};
      for (size_t w = 0; w < head.Words.size(); ++w) {
        const QString word = HeadingWord(head.Words[w].Text);
        const QString next = w + 1 < head.Words.size() ? HeadingWord(head.Words[w + 1].Text) : QString();
        const TTaxColumn c = TaxColumnOf(word, next);
        // The first word found for a column keeps it; a later one of the same kind is ignored.
        if (c == tcNone || seen[c]) continue;
        TeiRect r = head.Words[w].R;
        // "USt. %": the tax word before the sign belongs to the rate's heading.
        if (c == tcRate && word == u"%"_s && w > 0) r = r.Union(head.Words[w - 1].R);
        // The word behind exists here, as "net" only counts as the base's heading when "amount"
        // follows.
        if (c == tcBase && word == u"net"_s) r = r.Union(head.Words[w + 1].R);
        // When the word alone would not name the tax, the pair did, so the second word's width is
        // added to the column.
        if (c == tcTax && !next.isEmpty() && TaxColumnOf(word, QString()) == tcNone) r = r.Union(head.Words[w + 1].R);
        cols[c] = r;
        seen[c] = true;
      }
      // The tax must stand right of both others. Base and rate may come in either order.
      if (!seen[tcBase] || !seen[tcRate] || !seen[tcTax] || !(cols[tcBase].Right <= cols[tcTax].Left) ||
          !(cols[tcRate].Right <= cols[tcTax].Left))
        continue;
      // A column's cells end at its heading's right or, set right in a wider cell under a heading
      // set left, before the next heading ("USt. %" over "7", "Steuerbasisbetrag" over "113,03").
      std::array<double, 4> ends = {};
      for (int c = tcBase; c <= tcTax; ++c) {
        // The last column has no heading to its right, so it stays open by this large bound.
        ends[size_t(c)] = 1e9;
        for (const TeiTextWord& w : head.Words)
          if (w.R.Left > cols[size_t(c)].Right && w.R.Left < ends[size_t(c)]) ends[size_t(c)] = w.R.Left;
      }
      std::vector<TeiExtractedTax> rows;
      std::vector<const TeiTextLine*> rowLines;
      std::vector<TeiRect> taxRects;
      for (size_t j = i + 1; j < lines.size() && rows.size() < 8; ++j) {
        const TeiTextLine& row = *lines[j];
        if (row.Page != head.Page || row.Repeated || IsTableLine(&row)) break;
        // An entry of -1 means no cell yet. A second segment under the same column turns it to -2,
        // and a negative entry ends the table below.
        std::array<int, 4> cell = {-1, -1, -1, -1};
        for (size_t s = 0; s < row.Segments.size(); ++s) {
          const TeiRect& r = row.Segments[s].R;
          int best = tcNone;
          // The cell's right edge decides first, as figures are set right. Only a cell that fits
          // no column this way goes to the heading it overlaps most.
          for (int c = tcBase; c <= tcTax && best == tcNone; ++c)
            if (r.Right > cols[size_t(c)].Left && r.Right <= ends[size_t(c)]) best = c;
          double overlap = 0;
          for (int c = tcBase; c <= tcTax && best == tcNone; ++c) {
            const double o = r.OverlapX(cols[size_t(c)]);
            if (o > overlap) {
              overlap = o;
              best = c;
            }
          }
          if (best != tcNone) cell[size_t(best)] = cell[size_t(best)] < 0 ? int(s) : -2;
        }
        // The first row without all three cells closes the table, and the rows read before it are
        // kept.
        if (cell[tcBase] < 0 || cell[tcRate] < 0 || cell[tcTax] < 0) break;
        const TeiSegment& baseCell = row.Segments[size_t(cell[tcBase])];
        const TeiSegment& rateCell = row.Segments[size_t(cell[tcRate])];
        const TeiSegment& taxCell = row.Segments[size_t(cell[tcTax])];
        TFvRegexMatch m;
        TeiDecimal base, tax;
        if (!ReBareRate().Match(rateCell.Text.trimmed(), &m) || EiHasPercent(baseCell.Text) ||
            EiHasPercent(taxCell.Text) || !EiParseAmount(baseCell.Text, FStyle, base) ||
            !EiParseAmount(taxCell.Text, FStyle, tax))
          break;
        QString rateText = m.Captured(1);
        rateText.replace(u',', u'.');
        const TeiDecimal rate = EiDecimalOf(rateText);
        // The example row passes: -4,85 at 19 % is -0,9215, rounded -0,92 as printed. A row that
        // fails ends the reading, as do rates above 30.
        if (!rate.HasValue() || rate > 30 || (R2(base * rate.Divide(100, 6)) - tax).Abs() > TeiDecimal::Create(2, 2))
          break;
        TeiExtractedTax x;
        x.Rate = TeiField::Recognized(rate.ToString(), EiSource(row.Page, rateCell.R), row.Text, u"tax-table"_s, 80);
        x.Tax = TeiField::Recognized(tax.ToString(), EiSource(row.Page, taxCell.R), row.Text, u"tax-table"_s, 80);
        x.Taxable = TeiField::Recognized(base.ToString(), EiSource(row.Page, baseCell.R), row.Text, u"tax-table"_s, 75);
        x.Category = EiVatCategoryOfRate(rate);
        rows.push_back(x);
        rowLines.push_back(&row);
        taxRects.push_back(taxCell.R);
      }
      if (rows.empty()) continue;
      // Rates already read as tax lines elsewhere on the page: the table repeats them.
      for (const TeiExtractedTax& x : rows)
        for (const TeiExtractedTax& t : FInv->Taxes())
          if (t.Rate.Decimal() == x.Rate.Decimal()) return;
      // Keeps the same books as a tax line in MatchTotalLine, so the steps after it treat both
      // alike.
      for (size_t r = 0; r < rows.size(); ++r) {
        FInv->Taxes().push_back(rows[r]);
        const QString rateText = rows[r].Rate.Value;
        if (!ARun.Rates.contains(rateText)) ARun.Rates << rateText;
        ++ARun.TaxLines;
        ARun.AddLabelled(tkTax, 2, *rowLines[r], taxRects[r], rows[r].Tax.Decimal(), rowLines[r]->Text);
      }
      // Only the first table that yields rows is used.
      return;
    }
  }
}

// Leaves a field alone that is locked or already holds the value, so its source and rule survive.
// A computed candidate has no line to point at and gets less confidence than a printed one.
void TRecognizer::ApplyConsistentTotal(TeiFieldKey AKey, const TTotalCand& ACand) {
  if (IsLocked(AKey)) return;
  const TeiDecimal current = FInv->Fields[AKey].Decimal();
  if (current.HasValue() && current == ACand.Value) return;
  const QString rule = u"consistency:"_s + ACand.Text;
  if (ACand.Line)
    SetField(AKey, ACand.Value.ToString(), ACand.Line, ACand.R, rule, 85);
  else
    FInv->SetRecognized(AKey, ACand.Value.ToString(), EiNoSource(), QString(), rule, 75);
}

// Replaces totals that do not add up by the best three candidates with net plus tax equal to
// gross. Needs all candidates collected and the slots already written to the fields, since it
// starts from the field values.
void TRecognizer::ResolveTotals(TTotalsRun& ARun) {
  const TeiDecimal net = FInv->Fields[fkNetTotal].Decimal();
  const TeiDecimal vat = FInv->Fields[fkTaxTotal].Decimal();
  const TeiDecimal gross = FInv->Fields[fkGrossTotal].Decimal();
  if (net.HasValue() && vat.HasValue() && gross.HasValue() && SameCents(net + vat, gross)) return;
  const int given = int(net.HasValue()) + int(vat.HasValue()) + int(gross.HasValue());
  // With exactly two totals known the third can be worked out, which is left to DeriveTotals. A
  // locked total stops the search, because its partners could then not be chosen freely.
  if (given == 2 || IsLocked(fkNetTotal) || IsLocked(fkTaxTotal) || IsLocked(fkGrossTotal)) return;

  std::vector<TTotalCand> n, t, g;
  bool hasNet = false, hasTax = false;
  for (const TTotalCand& c : ARun.Cands) {
    // An amount without a label may stand for any of the three and goes into every list. A sum due
    // is tried as the gross total.
    if (c.Kind == tkNet || c.Kind == tkSubtotal || c.Kind == -1) n.push_back(c);
    if (c.Kind == tkTax || c.Kind == -1) t.push_back(c);
    if (c.Kind == tkGross || c.Kind == tkPayable || c.Kind == -1) g.push_back(c);
    hasNet = hasNet || c.Kind == tkNet || c.Kind == tkSubtotal;
    hasTax = hasTax || c.Kind == tkTax;
  }
  TeiDecimal lineSum;
  // The sum of the lines stands in for the net total only where no label names one.
  if (!FInv->Lines().empty() && !hasNet) {
    const TeiDecimal s = FInv->ComputedLineTotal();
    if (s.HasValue() && !s.IsZero()) {
      lineSum = s;
      n.push_back({-2, s, 45, nullptr, TeiRect(), u"lines-sum"_s});
    }
  }
  if (ARun.TaxLines > 1) {
    TeiDecimal sum = TeiDecimal::Zero();
    for (const TeiExtractedTax& x : FInv->Taxes()) sum = sum + x.Tax.Decimal();
    t.push_back({-3, R2(sum), 60, nullptr, TeiRect(), u"tax-lines-sum"_s});
  }
  // A tax of zero is offered when the invoice carries a VAT category. Printed rates speak against
  // it, hence the negative weight.
  if (!hasTax && !FInv->VatCategory.isEmpty())
    t.push_back({-4, TeiDecimal::Zero(), ARun.Rates.isEmpty() ? 20 : -40, nullptr, TeiRect(), u"tax-free"_s});
  // Every combination is tried, so the product of the three sizes is bounded; 50 candidates in
  // each list make 125000 and still run. It is computed as double to keep it from overflowing.
  if (n.empty() || g.empty() || double(n.size()) * double(t.size()) * double(g.size()) > 200000) return;

  // One printed amount may sit in several lists but can play only one part. Computed candidates
  // have no line and are never the same place.
  const auto samePlace = [](const TTotalCand& A, const TTotalCand& B) {
    return A.Line && A.Line == B.Line && std::abs(A.R.Left - B.R.Left) < 0.5 && std::abs(A.R.Top - B.R.Top) < 0.5;
  };
  const TeiDecimal cent = TeiDecimal::Create(1, 2);
  const TeiDecimal twoCents = TeiDecimal::Create(2, 2);
  const TTotalCand *bn = nullptr, *bt = nullptr, *bg = nullptr;
  int bestScore = -2147483647;
  for (const TTotalCand& cn : n) {
    const TeiDecimal nv = R2(cn.Value);
    if (nv.IsZero()) continue;
    for (const TTotalCand& cg : g) {
      const TeiDecimal gv = R2(cg.Value);
      // Net and gross must share their sign, with the net no larger in size than the gross. This
      // holds for credit notes printed with a minus as well.
      if (nv.Sign() * gv.Sign() < 0 || nv.Abs() > gv.Abs() || samePlace(cn, cg)) continue;
      for (const TTotalCand& ct : t) {
        const TeiDecimal tv = R2(ct.Value);
        if (samePlace(cn, ct) || samePlace(ct, cg)) continue;
        if ((nv + tv - gv).Abs() > cent) continue;
        if (tv.Abs() > R2(nv.Abs() * TeiDecimal::Create(30, 2))) continue;
        // Two amounts without a label would let chance sums through, so at most one is accepted.
        const int u = int(cn.Kind == -1) + int(ct.Kind == -1) + int(cg.Kind == -1);
        if (u > 1) continue;
        // A zero tax and the sum of several tax lines need not fit one rate on the whole net
        // total, so they skip the test below.
        bool rateOk = tv.IsZero() || ct.Kind == -3;
        for (size_t r = 0; r < kCommonRates.size() && !rateOk; ++r)
          rateOk = (R2(nv * TeiDecimal::Create(kCommonRates[r], 2)) - tv).Abs() <= twoCents;
        // An amount without a label has to be borne out by a tax above or below zero that fits a
        // common rate.
        if (u == 1 && (!rateOk || tv.IsZero())) continue;
        // Labels of 85, 75 and 95 with a fitting rate score 85 + 75 + 95 + 40 = 295. If the gross
        // amount has no label, it is 85 + 75 + 0 + 40 - 35 = 165.
        int score = cn.Weight + ct.Weight + cg.Weight + (rateOk ? 40 : -25) - 35 * u;
        if (net.HasValue() && nv == R2(net)) score += 10;
        if (vat.HasValue() && tv == R2(vat)) score += 10;
        if (gross.HasValue() && gv == R2(gross)) score += 10;
        // lineSum has a value only when no candidate is labelled as net or subtotal, so this
        // favours a printed amount without a label that equals the sum of the lines.
        if (lineSum.HasValue() && cn.Kind != -2 && nv == R2(lineSum)) score += 25;
        // Strictly greater, so the first of several equal scores stays.
        if (score > bestScore) {
          bestScore = score;
          bn = &cn;
          bt = &ct;
          bg = &cg;
        }
      }
    }
  }
  if (!bn) return;
  ApplyConsistentTotal(fkNetTotal, *bn);
  ApplyConsistentTotal(fkTaxTotal, *bt);
  ApplyConsistentTotal(fkGrossTotal, *bg);
}

// Works out the one missing total from the other two and writes at most one per call. The result
// tells RecognizeTotals that the three now agree by construction, which is no proof that they were
// read well.
bool TRecognizer::DeriveTotals() {
  const TeiDecimal net = FInv->Fields[fkNetTotal].Decimal();
  const TeiDecimal vat = FInv->Fields[fkTaxTotal].Decimal();
  const TeiDecimal gross = FInv->Fields[fkGrossTotal].Decimal();
  const TeiDecimal payable = FInv->Fields[fkPayable].Decimal();
  if (IsUnset(fkGrossTotal) && IsUnset(fkPayable) && net.HasValue() && vat.HasValue() && !IsLocked(fkGrossTotal)) {
    FInv->SetRecognized(fkGrossTotal, R2(net + vat).ToString(), EiNoSource(), QString(), u"net-plus-tax"_s, 55);
    return true;
  }
  // A prepayment must be absent, because the sum due would then be lower than the total it
  // replaces here.
  if (IsUnset(fkNetTotal) && vat.HasValue() && (gross.HasValue() || payable.HasValue()) && IsUnset(fkPrepaid) &&
      !IsLocked(fkNetTotal)) {
    const TeiDecimal total = gross.HasValue() ? gross : payable;
    const TeiDecimal d = R2(total - vat);
    // A negative net only of a negative invoice (a correction printed with a minus throughout).
    if (d.Sign() < 0 && (total.Sign() >= 0 || vat.Sign() > 0)) return false;
    FInv->SetRecognized(fkNetTotal, d.ToString(), EiNoSource(), QString(), u"gross-minus-tax"_s, 55);
    return true;
  }
  if (IsUnset(fkTaxTotal) && net.HasValue() && gross.HasValue() && !IsLocked(fkTaxTotal)) {
    // For the example, -8,79 less -7,67 is -1,12, within 30 % of the net total. A difference
    // beyond that is taken for something other than tax.
    const TeiDecimal d = R2(gross - net);
    // A negative tax only between a negative net and gross ("-7,67" and "-8,79").
    if ((d.Sign() < 0 && (net.Sign() >= 0 || gross.Sign() >= 0)) || d.Abs() > R2(net.Abs() * TeiDecimal::Create(30, 2)))
      return false;
    FInv->SetRecognized(fkTaxTotal, d.ToString(), EiNoSource(), QString(), u"gross-minus-net"_s, 55);
    return true;
  }
  return false;
}

// Lines printed without their rates on an invoice of several: the one way of giving each line a
// rate of the tax lines whose bases, taxed and rounded per rate, sum to the tax total. Two ways
// or none leave the lines alone.
void TRecognizer::SetLineRatesByTaxTotal(const QStringList& ARates, const TeiDecimal& ATax) {
  // Allowances would change the base of some rate, so the sum over the lines alone could prove
  // nothing.
  if (!ATax.HasValue() || !FInv->Allowances().empty()) return;
  std::vector<TeiExtractedLine*> open;
  std::vector<TeiDecimal> amounts, rates;
  QMap<QString, TeiDecimal> fixed;  // rate -> base of the lines with a rate
  for (const auto& l : FInv->Lines()) {
    const TeiDecimal amount = l->Fields[lkNetAmount].Decimal();
    if (!amount.HasValue()) return;
    // Lines that already have a rate are not varied, but their amounts count towards the base of
    // that rate.
    if (l->Fields[lkVatRate].IsSet()) {
      fixed[l->VatRate().ToString()] = fixed.value(l->VatRate().ToString(), TeiDecimal::Zero()) + amount;
      continue;
    }
    open.push_back(l.get());
    amounts.push_back(amount);
  }
  for (const QString& r : ARates) rates.push_back(EiDecimalOf(r));
  const size_t k = rates.size();
  // Each open line may take any rate, so the ways multiply: two rates allow 12 open lines, four
  // rates only 6. Counting as double avoids an overflow with long invoices.
  double ways = 1;
  for (size_t i = 0; i < open.size(); ++i) ways *= double(k);
  if (open.empty() || k > 4 || ways > 4096) return;
  std::vector<size_t> pick(open.size(), 0), found;
  int matches = 0;
  // Reads w as a number to base k, whose digits are the rates of the lines. With two rates, w = 5
  // gives the first three lines the rates 1, 0 and 1.
  for (int w = 0; w < int(ways); ++w) {
    int rest = w;
    for (size_t i = 0; i < open.size(); ++i) {
      pick[i] = size_t(rest) % k;
      rest /= int(k);
    }
    QMap<QString, std::pair<TeiDecimal, TeiDecimal>> bases;  // rate text -> (rate, base)
    for (auto it = fixed.begin(); it != fixed.end(); ++it) bases[it.key()] = {EiDecimalOf(it.key()), it.value()};
    for (size_t i = 0; i < open.size(); ++i) {
      auto& entry = bases[rates[pick[i]].ToString()];
      if (entry.first.IsEmpty()) entry = {rates[pick[i]], TeiDecimal::Zero()};
      entry.second = entry.second + amounts[i];
    }
    TeiDecimal tax = TeiDecimal::Zero();
    // Rounds the way the method's rule asks: the base first, then the tax of each rate, and the
    // sum last.
    for (const auto& [rate, base] : bases) tax = tax + (base.Round(2) * rate).Divide(TeiDecimal::FromInt(100), 2);
    // Lines of 100,00 and 50,00 with rates 19 and 7 and a tax total of 22,50 fit one way only:
    // 19,00 + 3,50. The other way gives 7,00 + 9,50 = 16,50.
    if (R2(tax) == R2(ATax)) {
      if (++matches > 1) return;
      found = pick;
    }
  }
  if (matches != 1) return;
  for (size_t i = 0; i < open.size(); ++i)
    open[i]->Fields[lkVatRate] =
        TeiField::Recognized(rates[found[i]].ToString(), EiNoSource(), QString(), u"tax-total-rates"_s, 50);
}

// Fills in only missing rates. One printed rate serves all lines, several go to
// SetLineRatesByTaxTotal, and with none the totals decide between tax-free and a derived rate.
// FSingleRate is kept for RecognizeFreeLines and ConvertGrossLines.
void TRecognizer::SetLineVatRates(const TTotalsRun& ARun) {
  const auto unrated = [this]() {
    std::vector<TeiExtractedLine*> out;
    for (const auto& l : FInv->Lines())
      if (!l->Fields[lkVatRate].IsSet()) out.push_back(l.get());
    return out;
  };
  const TeiDecimal net = FInv->Fields[fkNetTotal].Decimal();
  const TeiDecimal vat = FInv->Fields[fkTaxTotal].Decimal();
  const TeiDecimal gross = FInv->Fields[fkGrossTotal].Decimal();
  if (ARun.Rates.size() == 1) {
    const QString rate = ARun.Rates.front();
    FSingleRate = EiDecimalOf(rate);
    for (TeiExtractedLine* l : unrated())
      l->Fields[lkVatRate] = TeiField::Recognized(rate, EiNoSource(), QString(), u"single-rate"_s, 65);
    for (TeiExtractedAllowance& a : FInv->Allowances())
      if (!a.VatRate.IsSet()) a.VatRate = TeiField::Recognized(rate, EiNoSource(), QString(), u"single-rate"_s, 65);
    return;
  }
  if (ARun.Rates.size() > 1) {
    SetLineRatesByTaxTotal(ARun.Rates, vat);
    return;
  }
  if (!ARun.Rates.isEmpty()) return;
  // Any one sign is enough: a VAT category, a tax total of zero, or equal net and gross totals.
  const bool taxFree = !FInv->VatCategory.isEmpty() || (vat.HasValue() && vat.IsZero()) ||
                       (net.HasValue() && gross.HasValue() && net == gross);
  if (taxFree) {
    FSingleRate = TeiDecimal::Zero();
    for (TeiExtractedLine* l : unrated())
      l->Fields[lkVatRate] = TeiField::Recognized(u"0"_s, EiNoSource(), QString(), u"tax-free"_s, 70);
    if (IsUnset(fkTaxTotal) && net.HasValue() && gross.HasValue())
      FInv->SetRecognized(fkTaxTotal, u"0"_s, EiNoSource(), QString(), u"tax-free"_s, 65);
    return;
  }
  if (!vat.HasValue() || !net.HasValue() || net.IsZero()) return;
  // 19,00 on 100,00 gives 19, and 19 % of 100,00 is 19,00 again, so it is used. 12,34 on 100,00
  // gives 12, which leads back to 12,00 and is refused, as mixed rates would be.
  const TeiDecimal rate = (vat.Divide(net, 4) * 100).Round(0);
  if (rate.Sign() < 0 || rate > 30 || R2(net * rate.Divide(100, 2)) != R2(vat)) return;
  FSingleRate = rate;
  for (TeiExtractedLine* l : unrated())
    l->Fields[lkVatRate] = TeiField::Recognized(rate.ToString(), EiNoSource(), QString(), u"derived-rate"_s, 55);
}

// The order matters: collect the candidates, write the best, repair what does not add up, settle
// allowances and signs, derive what is missing, and only then give the lines their rates.
void TRecognizer::RecognizeTotals() {
  TTotalsRun run;
  // Without any table rows there is no end, and every line counts as standing after the table.
  const TeiTextLine* tableEnd = FRowLines.empty() ? nullptr : FRowLines.back();
  for (const TeiTextLine* line : FLayout->AllLines()) {
    if (line->Repeated || IsTableLine(line) || line->Segments.empty()) continue;
    AddTotalsOfLine(run, *line, !tableEnd || LineAfter(*line, *tableEnd));
  }
  // Has to follow the lines, as it gives way when a tax line has already brought one of its rates.
  AddTaxTableRows(run);
  AddTotalsBelowLabels(run);
  // A subtotal serves as the net total when no label names one. The weight of 15 leads to a
  // confidence of 55 below.
  if (!run.Slots[tkNet].Line && run.Slots[tkSubtotal].Line) {
    run.Slots[tkNet] = run.Slots[tkSubtotal];
    run.Slots[tkNet].Weight = 15;
  }
  static constexpr std::array<std::pair<TeiTotalKind, TeiFieldKey>, 6> kWritten = {
      {{tkNet, fkNetTotal}, {tkTax, fkTaxTotal}, {tkGross, fkGrossTotal}, {tkPayable, fkPayable},
       {tkPrepaid, fkPrepaid}, {tkRounding, fkRounding}}};
  for (const auto& [kind, key] : kWritten) {
    const TTotalCand& slot = run.Slots[kind];
    if (!slot.Line) continue;
    // Prepayments are printed with or without a minus and are stored as a positive amount.
    const TeiDecimal value = kind == tkPrepaid ? slot.Value.Abs() : slot.Value;
    SetField(key, value.ToString(), slot.Line, slot.R, u"total:"_s + slot.Text, std::min(slot.Weight + 40, 90));
  }
  // The slot holds just one of the tax lines, so the sum over all of them is written after it.
  if (run.TaxLines > 1) {
    TeiDecimal sum = TeiDecimal::Zero();
    for (const TeiExtractedTax& x : FInv->Taxes()) sum = sum + x.Tax.Decimal();
    const TTotalCand& slot = run.Slots[tkTax];
    SetField(fkTaxTotal, R2(sum).ToString(), slot.Line, slot.Line ? slot.R : TeiRect(), u"tax-lines-sum"_s, 80);
  }
  {
    const TeiDecimal net = FInv->Fields[fkNetTotal].Decimal();
    const TeiDecimal vat = FInv->Fields[fkTaxTotal].Decimal();
    const TeiDecimal gross = FInv->Fields[fkGrossTotal].Decimal();
    // With a net total of 105,00, a base of 100,00, tax of 19,00 and gross of 119,00, the net
    // misses the gross and the base meets it, so the base is taken.
    if (run.BaseLine && net.HasValue() && vat.HasValue() && gross.HasValue() && !IsLocked(fkNetTotal) &&
        !SameCents(net + vat, gross) && SameCents(run.BaseAmount + vat, gross))
      SetField(fkNetTotal, run.BaseAmount.ToString(), run.BaseLine, run.BaseRect, u"tax-basis"_s, 70);
  }
  // Runs before the two allowance steps, because both test their sums against the net total field.
  ResolveTotals(run);
  ReconcileAllowanceLines(run, tableEnd);
  // Comes second on purpose: it does nothing once the step before has added allowances.
  AddRatedAllowances(run);
  // A credit note states what it credits as positive amounts; printed with a minus throughout,
  // the signs come off. Unless an item prints a negative quantity: then the minus is the
  // quantity's, and the amounts are negative as that item's quantity times its price.
  const bool negativeQuantity = std::any_of(FInv->Lines().begin(), FInv->Lines().end(), [](const auto& L) {
    const TeiDecimal q = L->Fields[lkQuantity].Decimal();
    return q.HasValue() && q.Sign() < 0;
  });
  if (FInv->Get(fkDocumentType) == u"381"_s && !negativeQuantity) {
    constexpr TeiFieldKey kSigned[] = {fkNetTotal, fkTaxTotal, fkGrossTotal, fkPayable};
    bool negative = false, positive = false;
    for (const TeiFieldKey key : kSigned) {
      const TeiDecimal v = FInv->Fields[key].Decimal();
      if (!v.HasValue()) continue;
      negative = negative || v.Sign() < 0;
      positive = positive || v.Sign() > 0;
    }
    // A single positive line amount or tax is enough to keep the signs as printed.
    for (const auto& l : FInv->Lines()) positive = positive || l->Fields[lkNetAmount].Decimal().Sign() > 0;
    for (const TeiExtractedTax& x : FInv->Taxes()) positive = positive || x.Tax.Decimal().Sign() > 0;
    if (negative && !positive) {
      const auto flip = [](TeiField& F) {
        // Changes only negative values and keeps source and confidence. Locked totals are left out
        // by the caller.
        const TeiDecimal v = F.Decimal();
        if (v.HasValue() && v.Sign() < 0) F.Value = (-v).ToString();
      };
      for (const TeiFieldKey key : kSigned)
        if (!IsLocked(key)) flip(FInv->Fields[key]);
      for (const auto& l : FInv->Lines()) flip(l->Fields[lkNetAmount]);
      for (TeiExtractedTax& x : FInv->Taxes()) {
        flip(x.Tax);
        flip(x.Taxable);
      }
    }
  }
  // Placed after the signs are settled, so that a derived total gets the same sign as the two it
  // comes from.
  const bool derived = DeriveTotals();

  TeiField& gross = FInv->Fields[fkGrossTotal];
  TeiField& payable = FInv->Fields[fkPayable];
  if (!gross.IsSet() && payable.IsSet() && IsUnset(fkPrepaid)) {
    FInv->SetRecognized(fkGrossTotal, payable.Value, payable.Source, payable.SourceText, u"payable-as-gross"_s, 60);
  } else if (!payable.IsSet() && gross.IsSet() && IsUnset(fkPrepaid) && IsUnset(fkRounding)) {
    FInv->SetRecognized(fkPayable, gross.Value, gross.Source, gross.SourceText, u"gross-as-payable"_s,
                        derived ? 55 : 80);
  } else if (gross.IsSet() && payable.IsSet() && IsUnset(fkPrepaid) && IsUnset(fkRounding) && !IsLocked(fkPrepaid) &&
             gross.Rule.startsWith(u"total:"_s) && payable.Rule.startsWith(u"total:"_s)) {
    // A sum due a whole unit or more below the gross total: the rest was paid before, as the
    // list of payments beside it shows under no label of its own.
    const TeiDecimal g = gross.Decimal(), p = payable.Decimal();
    // Gross 119,00 and a sum due of 100,00 give a prepayment of 19,00. Both must come straight
    // from total labels. A difference between half a unit and one unit is left unexplained.
    if (g.HasValue() && p.HasValue() && p.Sign() >= 0 && g - p >= TeiDecimal::FromInt(1)) {
      FInv->SetRecognized(fkPrepaid, (g - p).ToString(), payable.Source, payable.SourceText, u"gross-minus-payable"_s, 55);
    } else if (g.HasValue() && p.HasValue() && !IsLocked(fkRounding) && R2(p) != R2(g) &&
               (R2(p) - R2(g)).Abs() <= TeiDecimal::Create(50, 2)) {
      // A sum due a few cents off the gross total is the gross total rounded ("336,90" due
      // as "336,91"); no more than half a unit.
      FInv->SetRecognized(fkRounding, (R2(p) - R2(g)).ToString(), payable.Source, payable.SourceText,
                          u"payable-minus-gross"_s, 55);
    }
  }

  const TeiDecimal net = FInv->Fields[fkNetTotal].Decimal();
  const TeiDecimal vat = FInv->Fields[fkTaxTotal].Decimal();
  const TeiDecimal grossValue = gross.Decimal();
  // Derived totals agree by construction, so their agreement must not raise the confidence.
  if (!derived && net.HasValue() && vat.HasValue() && grossValue.HasValue()) {
    const bool consistent = SameCents(net + vat, grossValue);
    for (const TeiFieldKey key : {fkNetTotal, fkTaxTotal, fkGrossTotal}) {
      if (IsLocked(key)) continue;
      TeiField& f = FInv->Fields[key];
      if (consistent)
        f.Confidence = std::max(f.Confidence, 92);
      else if (key != fkTaxTotal)
        f.Confidence = std::min(f.Confidence, 55);
    }
  }
  SetLineVatRates(run);
}

// Takes the rows set aside by AddTotalsOfLine all together or not at all: lines of 115,30 with an
// allowance of 8,07 are accepted when the net total is 107,23.
void TRecognizer::AddRatedAllowances(const TTotalsRun& ARun) {
  const TeiDecimal net = FInv->Fields[fkNetTotal].Decimal();
  if (ARun.RatedAllowances.empty() || !net.HasValue() || !FInv->Allowances().empty() || FInv->Lines().empty()) return;
  const TeiDecimal lines = FInv->ComputedLineTotal();
  if (!lines.HasValue()) return;
  TeiDecimal sum = lines;
  for (const TeiExtractedAllowance& a : ARun.RatedAllowances)
    sum = a.IsCharge ? sum + a.Amount.Decimal() : sum - a.Amount.Decimal();
  if (!SameCents(sum, net)) return;
  for (const TeiExtractedAllowance& a : ARun.RatedAllowances) FInv->Allowances().push_back(a);
}

// Explains the gap between the sum of the lines and the net total by the amounts without a label
// printed between them. Lines of 200,00, "Versand" 5,00 and "Rabatt" -10,00 give 195,00. Works
// only with a net total found on a line and with no allowances yet.
void TRecognizer::ReconcileAllowanceLines(const TTotalsRun& ARun, const TeiTextLine* ATableEnd) {
  const TTotalCand& netSlot = ARun.Slots[tkNet];
  const TeiDecimal net = FInv->Fields[fkNetTotal].Decimal();
  if (!ATableEnd || !netSlot.Line || !net.HasValue() || !FInv->Allowances().empty() || FInv->Lines().empty()) return;
  const TeiDecimal lines = FInv->ComputedLineTotal();
  if (!lines.HasValue()) return;
  struct TFound {
    const TTotalCand* Cand;
    bool Negative;
  };
  std::vector<TFound> found;
  TeiDecimal sum = lines;
  for (const TTotalCand& c : ARun.Cands) {
    // Only amounts on the net total's page, below the table and above the net total's line, can
    // belong to the sum.
    if (c.Kind != -1 || !c.Line || c.Line->Page != netSlot.Line->Page || !LineAfter(*c.Line, *ATableEnd) ||
        !LineAfter(*netSlot.Line, *c.Line))
      continue;
    // A reason in words only, a few of them, no tax line.
    const QString reason = c.Text.trimmed();
    // One amount whose text is no plain reason ends the whole attempt, as the sum would be
    // incomplete without it.
    if (!ReThreeLetters().Contains(reason) || EiHasDigit(reason) || EiWords(reason).size() > 6 ||
        EiIsLabelText(reason) || IsTotalLabelText(reason))
      return;
    const QString amountText = c.Line->Segments.back().Text.trimmed();
    // The printed text is asked as well as the value, to cover a minus set behind the digits.
    const bool negative = c.Value.Sign() < 0 || amountText.startsWith(u'-') || amountText.startsWith(u'\u2212') ||
                          amountText.endsWith(u'-');
    found.push_back({&c, negative});
    sum = sum + (negative ? -c.Value.Abs() : c.Value.Abs());
  }
  if (found.empty() || found.size() > 10 || !SameCents(sum, net)) return;
  for (const TFound& f : found) {
    TeiExtractedAllowance a;
    a.IsCharge = !f.Negative;
    a.Amount = TeiField::Recognized(R2(f.Cand->Value.Abs()).ToString(), EiSource(f.Cand->Line->Page, f.Cand->R),
                                    f.Cand->Line->Text, u"total-line-sum"_s, 60);
    a.Reason = f.Cand->Text.trimmed();
    FInv->Allowances().push_back(a);
  }
}

// ---------------------------------------------------------------------------------------------
// Free line items

void TRecognizer::RecognizeFreeLines() {
  // Finds items on an invoice without a table, such as one sentence with one amount. It relies on
  // the totals already being read: they say where to look and what the items must add up to.
  if (!FInv->Lines().empty() || FTableFound) return;
  const TeiField& netField = FInv->Fields[fkNetTotal];
  const TeiField& grossField = FInv->Fields[fkGrossTotal];
  const TeiField* ref = netField.Source.HasValue() ? &netField : grossField.Source.HasValue() ? &grossField : nullptr;
  if (!ref) return;
  const TeiDecimal net = netField.Decimal();
  const TeiDecimal gross = grossField.Decimal();
  if (!net.HasValue() && !gross.HasValue()) return;
  const int pageIndex = ref->Source.Page;
  if (pageIndex >= int(FLayout->Pages().size())) return;
  const TeiPageLayout& page = *FLayout->Pages()[size_t(pageIndex)];
  // The field sources hold page points, as the steps write them.
  const TeiRect refRect = ref->Source.R;
  // Items are sought below the top fifth of the page and below the buyer's block when that is on
  // the same page. On a page 842 high the limit starts at 673,6.
  double limit = 0.8 * page.Height;
  if (FBuyerBlock >= 0 && size_t(FBuyerBlock) < FBlocks.size() && FBlocks[size_t(FBuyerBlock)].Page == pageIndex)
    limit = std::min(limit, FBlocks[size_t(FBuyerBlock)].R.Bottom);

  struct TFree {
    TeiTextLine* Line;
    TeiDecimal Amount;
  };
  std::vector<TFree> found;
  for (const auto& holder : page.Lines()) {
    TeiTextLine& line = *holder;
    if (line.R.Bottom <= refRect.Top + 0.1 || line.R.Top > limit || line.Repeated || IsTableLine(&line) ||
        line.Segments.size() < 2 || IsAddressBlockLine(line))
      continue;
    // A line that already gave a field, such as a total or a date, is no item.
    bool holdsField = false;
    for (const TeiField& f : FInv->Fields)
      if (f.Source.Page == pageIndex && f.Source.R.Intersects(line.R)) holdsField = true;
    if (holdsField) continue;
    QString amountText = line.Segments.back().Text.trimmed();
    // The currency has to go first, as the test for a free amount allows nothing but digits,
    // separators and a minus.
    amountText = WithoutMatches(ReTrailingEuro(), amountText).trimmed();
    TeiDecimal amount;
    if (EiHasPercent(amountText) || !ReFreeAmount().Contains(amountText) ||
        !EiParseAmount(amountText, FStyle, amount))
      continue;
    QStringList parts;
    for (size_t i = 0; i + 1 < line.Segments.size(); ++i)
      if (ReThreeLetters().Contains(line.Segments[i].Text)) parts << line.Segments[i].Text;
    const QString description = parts.join(u' ').trimmed();
    if (description.isEmpty() || EiIsLabelText(description) || IsTotalLabelText(description)) continue;
    found.push_back({&line, amount});
  }
  if (found.empty() || found.size() > 40) return;
  TeiDecimal sum = TeiDecimal::Zero();
  for (const TFree& f : found) sum = sum + f.Amount;
  // Proof of the whole set: the items must sum to the net or the gross total, or none is added.
  // Items that meet the gross total are the case ConvertGrossLines deals with.
  const bool matches = (net.HasValue() && R2(sum) == R2(net)) || (gross.HasValue() && R2(sum) == R2(gross));
  if (!matches) return;

  const TeiDecimal cent = TeiDecimal::Create(1, 2);
  for (const TFree& f : found) {
    const TeiTextLine& line = *f.Line;
    TeiExtractedLine* l = FInv->AddLine();
    l->Source = EiSource(pageIndex, line.R);
    QStringList parts;
    std::vector<TeiDecimal> numbers;
    // A cell of a percent alone ("12 %") is the line's VAT rate.
    TeiDecimal cellRate;
    // Sorts the cells before the amount: text goes to the description, a lone percentage to the
    // rate, and the rest to the numbers if it parses.
    for (size_t i = 0; i + 1 < line.Segments.size(); ++i) {
      const QString& s = line.Segments[i].Text;
      if (ReThreeLetters().Contains(s)) {
        parts << s;
        continue;
      }
      TeiDecimal r;
      if (ReRateCell().Contains(s.trimmed()) && EiFindVatRate(s, r)) {
        cellRate = r;
        continue;
      }
      TeiDecimal n;
      if (EiParseAmount(LeadingAmount(s), FStyle, n)) numbers.push_back(n);
    }
    const auto put = [&](TeiLineKey AKey, const QString& AValue, const TeiFieldSource& ASource, const QString& AText,
                         const QString& ARule, int AConfidence) {
      l->Fields[AKey] = TeiField::Recognized(AValue, ASource, AText, ARule, AConfidence);
    };
    put(lkDescription, parts.join(u' ').trimmed(), EiSource(pageIndex, line.Segments.front().R), line.Text,
        u"free-line"_s, 60);
    put(lkNetAmount, f.Amount.ToString(), EiSource(pageIndex, line.Segments.back().R), line.Text, u"free-line"_s, 70);
    int pair = -1;
    // Looks for two neighbouring numbers whose product is the amount, as in "2  50,00  100,00". If
    // several pairs fit, the last is used. Without one the item becomes a lump sum with quantity
    // 1.
    for (size_t k = 0; k + 1 < numbers.size(); ++k)
      if ((R2(numbers[k] * numbers[k + 1]) - f.Amount).Abs() <= cent) pair = int(k);
    if (pair >= 0) {
      put(lkQuantity, numbers[size_t(pair)].ToString(), l->Source, line.Text, u"free-line"_s, 65);
      put(lkUnitPrice, numbers[size_t(pair) + 1].ToString(), l->Source, line.Text, u"free-line"_s, 65);
    } else {
      put(lkQuantity, u"1"_s, EiNoSource(), QString(), u"lump-sum"_s, 60);
      put(lkUnitPrice, f.Amount.ToString(), l->Source, line.Text, u"lump-sum"_s, 60);
      put(lkUnit, u"C62"_s, EiNoSource(), QString(), u"lump-sum"_s, 55);
    }
    l->Uncertain = true;
    l->Note = u"Position ohne Tabellenkopf erkannt"_s;
    // A rate printed on the line goes before the invoice's single rate.
    if (cellRate.HasValue())
      put(lkVatRate, cellRate.ToString(), l->Source, line.Text, u"free-line"_s, 65);
    else if (FSingleRate.HasValue())
      put(lkVatRate, FSingleRate.ToString(), EiNoSource(), QString(), u"single-rate"_s, 65);
    // The line joins the list whose last entry RecognizeTotals takes for the end of the table.
    FRowLines.push_back(f.Line);
  }
}

// ---------------------------------------------------------------------------------------------
// Gross line amounts to net

void TRecognizer::ConvertGrossLines() {
  // Turns line amounts printed with tax into net amounts. The first loop only computes and may
  // still give up; the second writes, so the lines are changed all together or not at all.
  const auto& lines = FInv->Lines();
  if (lines.empty()) return;
  const TeiDecimal net = FInv->Fields[fkNetTotal].Decimal();
  TeiDecimal gross = FInv->Fields[fkGrossTotal].Decimal();
  if (!gross.HasValue()) gross = FInv->Fields[fkPayable].Decimal();
  if (!net.HasValue() || !gross.HasValue() || net == gross) return;
  TeiDecimal sum = TeiDecimal::Zero();
  for (const auto& l : lines) {
    const TeiDecimal a = l->Fields[lkNetAmount].Decimal();
    if (!a.HasValue()) return;
    sum = sum + a;
  }
  // One cent for each line and one more: three lines may be off by 0,04.
  const TeiDecimal tolerance = TeiDecimal::Create(int64_t(lines.size()) + 1, 2);
  // Only lines that meet the gross total and miss the net total are converted. This also makes a
  // second call harmless, since converted lines meet the net total.
  if ((sum - gross).Abs() > tolerance || (sum - net).Abs() <= tolerance) return;

  std::vector<TeiDecimal> rates, nets;
  size_t largest = 0;
  TeiDecimal c = TeiDecimal::Zero();
  for (size_t i = 0; i < lines.size(); ++i) {
    TeiDecimal rate = lines[i]->Fields[lkVatRate].Decimal();
    // The line's own rate comes first, then the invoice's single rate. One line without either
    // ends the conversion.
    if (!rate.HasValue()) rate = FSingleRate;
    if (!rate.HasValue()) return;
    const TeiDecimal divisor = TeiDecimal(100) + rate;
    if (divisor.IsZero()) return;
    // 119,00 at 19 % gives 11900 / 119 = 100,00.
    const TeiDecimal n = (lines[i]->Fields[lkNetAmount].Decimal() * 100).Divide(divisor, 2);
    if (!nets.empty() && n.Abs() > nets[largest].Abs()) largest = i;
    rates.push_back(rate);
    nets.push_back(n);
    c = c + n;
  }
  const TeiDecimal d = net - c;
  if (d.Abs() > tolerance) return;
  // The cents lost by rounding go to the largest line, where they matter least. Three lines of
  // 10,00 at 19 % give 8,40 each, 25,20 in all; against a net total of 25,21 the first becomes
  // 8,41.
  nets[largest] = nets[largest] + d;
  for (size_t i = 0; i < lines.size(); ++i) {
    TeiExtractedLine& l = *lines[i];
    // Copied, because the field is overwritten next and its source and text are carried over to
    // the new one.
    const TeiField old = l.Fields[lkNetAmount];
    l.Fields[lkNetAmount] = TeiField::Recognized(nets[i].ToString(), old.Source, old.SourceText, u"gross-line"_s, 65);
    const TeiField price = l.Fields[lkUnitPrice];
    const TeiDecimal p = price.Decimal();
    // The price keeps four decimals, as two would distort the product with a large quantity: 2,50
    // at 19 % becomes 2,1008.
    if (p.HasValue())
      l.Fields[lkUnitPrice] = TeiField::Recognized((p * 100).Divide(TeiDecimal(100) + rates[i], 4).ToString(),
                                                   price.Source, price.SourceText, u"gross-line"_s, 60);
    if (l.Note.isEmpty()) l.Note = u"Bruttobetrag in Netto umgerechnet"_s;
  }
}
