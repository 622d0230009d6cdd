// The feature lists of address blocks, text segments and table columns. Prediction and learning
// run the same code, so a key must come out character for character the same in both.

#include "einvoice/recognize/ombEInvoice.Features.h"

#include "einvoice/model/ombEInvoice.Parse.h"
#include "einvoice/recognize/ombEInvoice.Recognize.h"
#include "platform/regex/FvRegex.h"

#include <algorithm>
#include <array>

using namespace Qt::StringLiterals;

namespace {

// Turns layout and wording into string keys of weight 1.0. Positions become fractions of the page
// and font sizes ratios to the median, which OlBucketKey sorts by the threshold arrays; patterns
// and the parse helpers supply keys for what a text contains. Block and segment features share
// FrameOf and Side, segments classify their text with ValueKind, and columns classify their cells
// with EiCellKind. Keys joined by '&' record two facts that hold together. The last functions
// translate between field keys and class names. A changed threshold, spelling or test order
// changes the keys, so they no longer match those learned before.
constexpr TFvRegexOptions kNonEmpty{false, false, true};

FV_REGEX(ReLegalForm,
      u"(?i)\\b(GmbH|AG|KG|OHG|UG|e\\.?K\\.?|e\\.?V\\.?|Ltd\\.?|Limited|Inc\\.?|LLC|S\\.?A\\.?|S\\.?L\\.?|"
      u"S\\.?r\\.?l\\.?|SARL|SAS|B\\.?V\\.?|N\\.?V\\.?|Oy|AB|A/S|ApS|Sp\\. z o\\.o\\.|s\\.r\\.o\\.|GesmbH|mbH)\\b", kNonEmpty)
FV_REGEX(RePhone, u"(?i)(tel|phone|fon|fax)\\b|\\+\\d{2}[\\s\\d/-]{6,}", kNonEmpty)
FV_REGEX(ReAmount, u"\\d{1,3}([.,]\\d{3})*[.,]\\d{2}\\b", kNonEmpty)
FV_REGEX(ReAttention, u"(?i)\\b(z\\.\\s?Hd\\.?|zu Händen|Attn\\.?|Attention|c/o)\\b", kNonEmpty)
FV_REGEX(ReKindAmount, u"^\\s*-?\\d{1,3}([.,]\\d{3})*[.,]\\d{2}\\s*(€|EUR|CHF|GBP|USD)?\\s*$", kNonEmpty)
FV_REGEX(ReKindPercent, u"^\\s*\\d{1,2}([.,]\\d+)?\\s*%\\s*$", kNonEmpty)
FV_REGEX(ReKindNumber, u"^\\s*\\d+\\s*$", kNonEmpty)
FV_REGEX(ReKindId, u"^\\s*[A-Za-z]{0,6}[-/ ]?\\d[\\w/.-]*\\s*$", kNonEmpty)
FV_REGEX(ReCellDate, u"^\\d{1,2}[./]\\d{1,2}[./]\\d{2,4}", kNonEmpty)
FV_REGEX(ReCellPercent, u"^-?\\d{1,3}([.,]\\d{1,4})?[\\s\\x{00A0}]*%", kNonEmpty)
FV_REGEX(ReCellAmount, u"^[-\u2212]?(€|EUR|\\$|£)?\\s?\\d{1,3}([.,\\s]\\d{3})*[.,]\\d{2}(\\b|\\s|$)", kNonEmpty)
FV_REGEX(ReCellQuantityUnit, u"^\\d{1,5}([.,]\\d{1,3})?\\s*[\\p{L}]{1,6}\\.?$", kNonEmpty)
FV_REGEX(ReCellWhole, u"^\\d{1,4}$", kNonEmpty)
FV_REGEX(ReCellId, u"^[A-Za-z0-9][A-Za-z0-9\\-/.]{3,}$", kNonEmpty)
FV_REGEX(ReCellText, u"\\p{L}{3,}", kNonEmpty)
FV_REGEX(ReAllDigits, u"^\\d+$", kNonEmpty)

constexpr double kY[] = {0.08, 0.16, 0.25, 0.35, 0.5, 0.7, 0.88};
constexpr double kBlockX[] = {0.15, 0.3, 0.5, 0.65};
constexpr double kSegmentX[] = {0.15, 0.3, 0.5, 0.65, 0.8};
constexpr double kColumnX[] = {0.15, 0.35, 0.55, 0.75, 0.9};
constexpr double kWidth[] = {0.2, 0.35, 0.5};
constexpr double kHeight[] = {0.03, 0.06, 0.1, 0.2};
constexpr double kLines[] = {2, 3, 4, 6, 9};
// Ratios to the median font size, not sizes: with a median of 10, text of size 13 gives 1.3.
constexpr double kFont[] = {0.85, 0.95, 1.1, 1.3, 1.7};
constexpr double kMaxFont[] = {1.1, 1.3, 1.7};
constexpr double kBlockDigits[] = {0.1, 0.3, 0.5};
constexpr double kSegmentDigits[] = {0.1, 0.3, 0.6, 0.9};
constexpr double kLength[] = {4, 8, 12, 20, 40};
constexpr double kShare[] = {0.3, 0.6, 0.9};

// The fixed order in which cell kinds are counted; it decides between equal counts.
const std::array<QString, 8> kCellKinds = {u"datum"_s, u"prozent"_s, u"betrag"_s, u"mengeeinheit"_s,
                                           u"ganz"_s, u"kennung"_s, u"text"_s, u"sonst"_s};

struct TPageFrame {
  double W;
  double H;
  double FontBase;
};

// Callers divide by all three values, so none may be zero. One unusable side replaces both: 0 by
// 800 becomes 595 by 842, not 595 by 800. The median font size falls back on its own.
TPageFrame FrameOf(double AWidth, double AHeight, double AMedianFontSize) {
  if (AWidth <= 0 || AHeight <= 0) {
    AWidth = 595;
    AHeight = 842;
  }
  return {AWidth, AHeight, AMedianFontSize > 0 ? AMedianFontSize : 9};
}

// Collects keys in the order of the Add calls and drops no duplicates.
class TFeatures {
public:
  void Add(const QString& AKey) { F.push_back(OlFeature(AKey, 1.0)); }
  TolFeatureList F;
};

// A centre exactly on the middle line counts as left: at a width of 600, 300 gives "links" and 301
// "rechts".
QString Side(const TeiRect& R, double W) { return R.CenterX() > W / 2 ? u"rechts"_s : u"links"_s; }

QStringList SplitBlanks(const QString& AText) { return AText.split(u' ', Qt::SkipEmptyParts); }

QString NormalizedTrimmed(const QString& AText) { return EiNormalizeLabel(AText, false).trimmed(); }

bool EqualsAnyCaseless(const QString& AText, const QStringList& AWords) {
  for (const QString& w : AWords)
    if (AText.compare(w, Qt::CaseInsensitive) == 0) return true;
  return false;
}

// The first test that fits decides, so the order is part of the result. ReKindId is broad: it also
// accepts "12", "12.50" and "DE123456789", and therefore comes after the number, amount and VAT id
// tests. These names are not those of EiCellKind, which calls "12" "ganz" where this returns
// "zahl".
QString ValueKind(const QString& AText) {
  const QString t = AText.trimmed();
  QString found;
  if (EiFindIban(t, found)) return u"iban"_s;
  if (EiFindVatId(t, found)) return u"ustid"_s;
  if (EiParseDate(t, false, found)) return u"datum"_s;
  if (ReKindAmount().Contains(t)) return u"betrag"_s;
  if (ReKindPercent().Contains(t)) return u"prozent"_s;
  if (ReKindNumber().Contains(t)) return u"zahl"_s;
  if (ReKindId().Contains(t)) return u"kennung"_s;
  if (EiHasDigit(t)) return u"gemischt"_s;
  return u"text"_s;
}

}  // namespace

bool EiHasLegalForm(const QString& AText) { return ReLegalForm().Contains(AText); }
// The words need a word end but no word start, so "Telefon" matches through "fon". A bare number
// needs a plus sign, two digits and at least six more digits, blanks, slashes or hyphens.
bool EiHasPhone(const QString& AText) { return RePhone().Contains(AText); }
bool EiHasAmount(const QString& AText) { return ReAmount().Contains(AText); }

// Share of decimal digits among the characters that are not white space: "AB 12" gives 2 of 4, so
// 0.5. Empty or blank text gives 0 instead of dividing by zero.
double EiDigitShare(const QString& AText) {
  int counted = 0;
  int digits = 0;
  for (qsizetype i = 0; i < AText.size(); ++i) {
    uint cp = AText[i].unicode();
    // A surrogate pair is read as one code point; taken as halves it would count twice and never
    // as a digit.
    if (QChar::isHighSurrogate(char16_t(cp)) && i + 1 < AText.size() && AText[i + 1].isLowSurrogate()) {
      cp = QChar::surrogateToUcs4(AText[i], AText[i + 1]);
      ++i;
    }
    if (QChar::isSpace(cp)) continue;
    ++counted;
    if (QChar::category(cp) == QChar::Number_DecimalDigit) ++digits;
  }
  return counted == 0 ? 0.0 : double(digits) / counted;
}

// Joining the words with single blanks gives labels that differ only in spacing the same key. More
// than four words or any digit yields an empty string, which callers treat like a missing label.
QString EiFeatureLabel(const QString& ALabel) {
  const QString n = NormalizedTrimmed(ALabel);
  if (n.isEmpty()) return QString();
  const QStringList words = SplitBlanks(n);
  if (words.size() > 4 || EiHasDigit(n)) return QString();
  return words.join(u' ');
}

// The order settles overlaps, as ReCellAmount is not anchored at the end: it also finds "01.02" in
// "01.02.2024" and "12,50" in "12,50 %", so dates and percentages are tested first. Likewise
// "1234" fits ReCellId too but becomes "ganz", while "12345" is too long for ReCellWhole and
// becomes "kennung".
QString EiCellKind(const QString& ACell) {
  const QString t = ACell.trimmed();
  if (t.isEmpty()) return QString();
  if (ReCellDate().Contains(t)) return u"datum"_s;
  if (ReCellPercent().Contains(t)) return u"prozent"_s;
  if (ReCellAmount().Contains(t)) return u"betrag"_s;
  if (ReCellQuantityUnit().Contains(t)) return u"mengeeinheit"_s;
  if (ReCellWhole().Contains(t)) return u"ganz"_s;
  // ReCellId alone would accept a plain word such as "Summe"; the digit test lets it go on to
  // "text".
  if (ReCellId().Contains(t) && EiHasDigit(t)) return u"kennung"_s;
  if (ReCellText().Contains(t)) return u"text"_s;
  return u"sonst"_s;
}

TolFeatureList EiBlockFeatures(const TeiLearnBlock& ABlock, double APageWidth, double APageHeight,
                               double AMedianFontSize) {
  const TPageFrame p = FrameOf(APageWidth, APageHeight, AMedianFontSize);
  // Top is subtracted from 1, so y grows down the page: a Top of 560 on a height of 800 gives 0.3.
  const double y = 1 - ABlock.R.Top / p.H;
  const double x = ABlock.R.Left / p.W;
  TFeatures f;
  const QString yKey = OlBucketKey(u"y"_s, y, kY);
  f.Add(yKey);
  f.Add(OlBucketKey(u"x"_s, x, kBlockX));
  f.Add(yKey + u'&' + OlBucketKey(u"x"_s, x, kBlockX));
  f.Add(ABlock.Page == 0 ? u"seite:erste"_s : u"seite:weitere"_s);
  f.Add(u"lage:"_s + Side(ABlock.R, p.W));
  f.Add(OlBucketKey(u"breite"_s, ABlock.R.Width() / p.W, kWidth));
  f.Add(OlBucketKey(u"hoehe"_s, ABlock.R.Height() / p.H, kHeight));
  f.Add(OlBucketKey(u"zeilen"_s, double(ABlock.Texts.size()), kLines));
  // Only the upper left corner is tested, with exclusive bounds; the size of the block plays no
  // part. A corner at x 0.1 and y 0.3 is inside, one at y 0.36 is not.
  const bool window = x < 0.45 && y > 0.12 && y < 0.36;
  if (window) f.Add(u"anschriftfeld"_s);
  f.Add(OlBucketKey(u"schrift"_s, ABlock.FontSize / p.FontBase, kFont));
  f.Add(OlBucketKey(u"maxschrift"_s, ABlock.MaxFontSize / p.FontBase, kMaxFont));
  if (ABlock.Bold) f.Add(u"erste:fett"_s);
  if (ABlock.Repeated) f.Add(u"wiederholt"_s);
  if (ABlock.Boxed) f.Add(u"kasten"_s);

  // The flags gather over all lines, so each "hat:" key appears at most once however many lines
  // match. The strings a and b only receive parser output that is not used.
  bool postCode = false, street = false, country = false, vatId = false, iban = false, email = false;
  bool phone = false, date = false, amount = false, legal = false, attention = false;
  double digits = 0;
  QString a, b;
  for (const QString& line : ABlock.Texts) {
    postCode = postCode || EiParsePostCodeCity(line, a, b);
    street = street || EiLooksLikeStreet(line);
    country = country || !EiCountryCodeOfName(line).isEmpty();
    vatId = vatId || EiFindVatId(line, a);
    iban = iban || EiFindIban(line, a);
    email = email || EiFindEmail(line, a);
    phone = phone || EiHasPhone(line);
    date = date || EiParseDate(line, false, a);
    amount = amount || EiHasAmount(line);
    legal = legal || EiHasLegalForm(line);
    attention = attention || ReAttention().Contains(line);
    // The highest share of a single line counts, not the average: lines with 0.1 and 0.6 give 0.6.
    digits = std::max(digits, EiDigitShare(line));
  }
  // The block's own flag or a match in its lines is enough; the combined "plz&" keys below depend
  // on this result too.
  const bool hasPostCode = ABlock.HasPostCode || postCode;
  if (hasPostCode) f.Add(u"hat:plz"_s);
  if (ABlock.HasStreet || street) f.Add(u"hat:strasse"_s);
  if (country) f.Add(u"hat:land"_s);
  if (vatId) f.Add(u"hat:ustid"_s);
  if (iban) f.Add(u"hat:iban"_s);
  if (email) f.Add(u"hat:email"_s);
  if (phone) f.Add(u"hat:telefon"_s);
  if (date) f.Add(u"hat:datum"_s);
  if (amount) f.Add(u"hat:betrag"_s);
  if (legal) f.Add(u"hat:firma"_s);
  if (attention) f.Add(u"hat:zuhanden"_s);
  f.Add(OlBucketKey(u"ziffern"_s, digits, kBlockDigits));
  if (!ABlock.Texts.isEmpty()) {
    if (EiHasLegalForm(ABlock.Texts.first())) f.Add(u"erste:firma"_s);
    if (EiParsePostCodeCity(ABlock.Texts.last(), a, b)) f.Add(u"letzte:plz"_s);
    // A block of one line that names a country gets "hat:land" but not "letzte:land".
    if (ABlock.Texts.size() >= 2 && !EiCountryCodeOfName(ABlock.Texts.last()).isEmpty()) f.Add(u"letzte:land"_s);
  }
  // The label is compared whole, ignoring case but without trimming or normalizing. Buyer words
  // come first, so a word in both lists counts as buyer.
  if (ABlock.LabelText.isEmpty())
    f.Add(u"label:keine"_s);
  else if (EqualsAnyCaseless(ABlock.LabelText, EiBuyerBlockWords()))
    f.Add(u"label:kaeufer"_s);
  else if (EqualsAnyCaseless(ABlock.LabelText, EiSellerBlockWords()))
    f.Add(u"label:verkaeufer"_s);
  else
    f.Add(u"label:andere"_s);
  if (hasPostCode) {
    f.Add(u"plz&"_s + yKey);
    f.Add(u"plz&"_s + Side(ABlock.R, p.W));
    if (window) f.Add(u"plz&anschriftfeld"_s);
    if (vatId || iban || phone || email) f.Add(u"plz&kontakt"_s);
    if (ABlock.Repeated) f.Add(u"plz&wiederholt"_s);
  }
  // F is a member, not a local variable, so a plain return would copy the list.
  return std::move(f.F);
}

TolFeatureList EiSegmentFeatures(const TeiLearnSegment& ASegment, double APageWidth, double APageHeight,
                                 double AMedianFontSize) {
  const TPageFrame p = FrameOf(APageWidth, APageHeight, AMedianFontSize);
  const QString t = ASegment.Text.trimmed();
  const QString kind = ValueKind(t);
  // Appended to label, position and line keys to tie them to the kind of value. With kind
  // "betrag", a left label "summe" gives both "links:summe" and "links:summe&wert:betrag".
  const QString value = u"&wert:"_s + kind;
  TFeatures f;
  f.Add(u"wert:"_s + kind);
  f.Add(OlBucketKey(u"laenge"_s, double(t.size()), kLength));
  f.Add(OlBucketKey(u"ziffern"_s, EiDigitShare(t), kSegmentDigits));
  if (EiHasAmount(t)) f.Add(u"hat:betrag"_s);
  if (t.contains(u':')) f.Add(u"hat:doppelpunkt"_s);

  // Looks for a label in the segment itself: the words before the first one with a digit. In
  // "Rechnung Nr. 4711" that word has index 2, so "Rechnung Nr." goes to EiFeatureLabel. A digit
  // in the first word, or more than four words before it, gives no inline key, and later digits
  // are not tried.
  const QStringList words = SplitBlanks(t);
  for (qsizetype i = 0; i < words.size(); ++i) {
    if (!EiHasDigit(words[i])) continue;
    if (i >= 1 && i <= 4) {
      const QString label = EiFeatureLabel(words.mid(0, i).join(u' '));
      if (!label.isEmpty()) {
        f.Add(u"inline:"_s + label);
        f.Add(u"inline:"_s + label + value);
      }
    }
    break;
  }
  const QString left = EiFeatureLabel(ASegment.LeftLabel);
  if (left.isEmpty()) {
    f.Add(u"links:keine"_s);
  } else {
    f.Add(u"links:"_s + left);
    f.Add(u"links:"_s + left + value);
  }
  const QString above = EiFeatureLabel(ASegment.AboveLabel);
  if (above.isEmpty()) {
    f.Add(u"oben:keine"_s);
  } else {
    f.Add(u"oben:"_s + above);
    f.Add(u"oben:"_s + above + value);
  }

  const double y = 1 - ASegment.R.Top / p.H;
  const double x = ASegment.R.Left / p.W;
  const QString yKey = OlBucketKey(u"y"_s, y, kY);
  f.Add(yKey);
  f.Add(OlBucketKey(u"x"_s, x, kSegmentX));
  f.Add(yKey + value);
  f.Add(ASegment.Page == 0 ? u"seite:erste"_s : u"seite:weitere"_s);
  f.Add(u"lage:"_s + Side(ASegment.R, p.W));
  f.Add(OlBucketKey(u"schrift"_s, ASegment.FontSize / p.FontBase, kFont));
  if (ASegment.Bold) f.Add(u"fett"_s);
  if (ASegment.Repeated) f.Add(u"wiederholt"_s);
  if (ASegment.InTable) f.Add(u"tabelle"_s);
  // A lone segment is both first and last. It gets "segment:erstes" and "segment:einziges" but not
  // "segment:letztes", while "betrag&letztes" still applies to it.
  const bool last = ASegment.SegmentIndex == ASegment.SegmentCount - 1;
  if (ASegment.SegmentIndex == 0)
    f.Add(u"segment:erstes"_s);
  else if (last)
    f.Add(u"segment:letztes"_s);
  else
    f.Add(u"segment:mitte"_s);
  if (ASegment.SegmentCount == 1) f.Add(u"segment:einziges"_s);
  if (kind == u"betrag"_s) {
    if (ASegment.Bold) f.Add(u"betrag&fett"_s);
    if (last) f.Add(u"betrag&letztes"_s);
  }
  if (ASegment.LineAbove) {
    f.Add(u"linie:oben"_s);
    f.Add(u"linie:oben"_s + value);
  }
  if (ASegment.LineBelow) {
    f.Add(u"linie:unten"_s);
    f.Add(u"linie:unten"_s + value);
  }
  if (ASegment.InCell) {
    f.Add(u"zelle"_s);
    f.Add(u"zelle"_s + value);
    if (!above.isEmpty()) f.Add(u"zelle&oben:"_s + above);
  }
  return std::move(f.F);
}

// AX goes into the buckets unscaled, so it has to be a fraction of the width already, unlike the
// rectangles of the other two functions.
TolFeatureList EiColumnFeatures(const QString& AHeader, const QStringList& ACells, double AX, bool ALastColumn) {
  TFeatures f;
  const QString header = NormalizedTrimmed(AHeader);
  QStringList headerWords;
  if (header.isEmpty()) {
    f.Add(u"kopf:leer"_s);
  } else {
    const QStringList words = SplitBlanks(header);
    for (const QString& w : words) {
      // Words made only of digits get no "kopf:" key, yet they stay in "kopftext:" and count
      // towards its limit of four words.
      if (ReAllDigits().Contains(w)) continue;
      headerWords.append(w);
      f.Add(u"kopf:"_s + w);
      // Longer words also add their first five characters, so "artikelnummer" and "artikelnr"
      // share "kopf6:artik".
      if (w.size() > 5) f.Add(u"kopf6:"_s + w.left(5));
    }
    if (words.size() <= 4) f.Add(u"kopftext:"_s + words.join(u' '));
  }

  // An empty cell has an empty kind and raises no count, but it still enlarges the divisor of the
  // shares: two amounts, one text and one empty cell give "betrag" 2 of 4, so 0.5.
  std::array<int, kCellKinds.size()> counts{};
  for (const QString& cell : ACells) {
    const QString kind = EiCellKind(cell);
    for (size_t k = 0; k < kCellKinds.size(); ++k)
      if (kind == kCellKinds[k]) ++counts[k];
  }
  QString dominant = u"keine"_s;
  int best = 0;
  for (size_t k = 0; k < kCellKinds.size(); ++k) {
    // The strict comparison keeps the earlier kind on a tie: three dates and three amounts give
    // "datum". If no cell has content, "keine" remains.
    if (counts[k] > best) {
      best = counts[k];
      dominant = kCellKinds[k];
    }
  }
  if (!ACells.isEmpty()) {
    for (size_t k = 0; k < kCellKinds.size(); ++k)
      if (counts[k] > 0)
        f.Add(OlBucketKey(u"anteil:"_s + kCellKinds[k], double(counts[k]) / double(ACells.size()), kShare));
  }
  f.Add(u"wertart:"_s + dominant);
  f.Add(OlBucketKey(u"x"_s, AX, kColumnX));
  if (ALastColumn) {
    f.Add(u"rechts"_s);
    f.Add(u"rechts&wertart:"_s + dominant);
  }
  // These pairs need the dominant kind, which is known only after counting; hence the words kept
  // in headerWords.
  for (const QString& w : headerWords) f.Add(u"kopf:"_s + w + u"&wertart:"_s + dominant);
  return std::move(f.F);
}

// Both name conversions below read this list, so adding or removing a key changes the set of
// classes for both.
const std::vector<TeiFieldKey>& EiLearnedFieldKeys() {
  static const std::vector<TeiFieldKey> keys = {
      fkNumber,    fkIssueDate, fkBuyerReference, fkOrderReference, fkCustomerNumber,
      fkDeliveryDate, fkDueDate, fkIban,      fkSellerVatId,    fkSellerTaxNumber,
      fkNetTotal,  fkTaxTotal,  fkGrossTotal,     fkPrepaid,        fkPayable};
  return keys;
}

// Fields outside the learned list all share the class "sonst", so the way back cannot recover
// them.
QString EiFieldClassName(TeiFieldKey AKey) {
  const auto& keys = EiLearnedFieldKeys();
  return std::find(keys.begin(), keys.end(), AKey) != keys.end() ? EiFieldKeyName(AKey) : u"sonst"_s;
}

// Searches only the learned keys; on a name that none of them has, AKey keeps its former value.
bool EiFieldOfClassName(const QString& AName, TeiFieldKey& AKey) {
  for (const TeiFieldKey key : EiLearnedFieldKeys()) {
    if (EiFieldKeyName(key) == AName) {
      AKey = key;
      return true;
    }
  }
  return false;
}
