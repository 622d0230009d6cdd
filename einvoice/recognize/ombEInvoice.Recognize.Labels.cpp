// Language, labelled header fields, learned field suggestions and field value parsing.

#include "einvoice/recognize/ombEInvoice.Recognize.Labels.h"

#include "einvoice/recognize/ombEInvoice.Features.h"
#include "einvoice/recognize/ombEInvoice.Recognize.h"
#include "platform/regex/FvRegex.h"
#include "platform/rtl/FvRtl.Math.h"

#include <QDate>
#include <QSet>
#include <algorithm>
#include <map>

using namespace Qt::StringLiterals;

namespace {

constexpr TFvRegexOptions kNonEmpty{false, false, true};

// A hyphen separates only with blanks on both sides, so "04011000-12345-03" and "Rechnungs-Nr."
// stay whole. Dots, bullets and bars separate with or without blanks.
FV_REGEX(RePartSeparator, u"\\s*[·•|]\\s*|\\s+-\\s+", kNonEmpty)
FV_REGEX(RePaymentSentence,
      u"(zahlbar|zahlung (innerhalb|bis|erfolgt)|bitte ueberweisen|payable within|payment within|net \\d+ days|"
      u"due within|please pay|payment is due|(kreditkarte|konto|lastschrift).*(belast|abbuch|abgebucht|einzieh|"
      u"eingezogen)|(belast|abbuch|einzieh)\\w* .*(kreditkarte|konto)|(charge|debit)\\w* (your|the) "
      u"(credit card|card|account))", kNonEmpty)
FV_REGEX(ReReferenceAmount, u"^\\(?[-+]?(?:\\d{1,3}([.,]\\d{3})+|\\d+)[.,]\\d{2}-?\\)?[,;.]?$", kNonEmpty)
FV_REGEX(ReSlashedDate, u"(?<![\\d/])(\\d{1,2})/(\\d{1,2})/(\\d{4})(?![\\d/])", kNonEmpty)
FV_REGEX(RePhoneValue, u"^[+(]?\\d[\\d\\s/().\\-]{5,}$", kNonEmpty)
// Words that qualify a label before its colon: "Währung der Umsatzsteuerbuchung : EUR" labels
// another value than "Währung".
FV_REGEX(ReQualifiedLabelRest, u"^\\p{Ll}\\p{L}*(?:\\s+\\p{L}+)*\\s*:", kNonEmpty)
FV_REGEX(ReLabelHalves, u"^\\s*([^/\\d]+?)\\s+/\\s+([^/\\d]+?)\\s*:?\\s*$", kNonEmpty)

// The text split by the pattern, separators dropped, empty parts kept in place.
QStringList SplitBy(const TFvRegex& ARe, const QString& AText) {
  QStringList parts;
  qsizetype from = 0;
  for (const TFvRegexMatch& m : ARe.MatchAll(AText)) {
    if (m.Length == 0) continue;
    parts.append(AText.mid(from, m.Start - from));
    from = m.Start + m.Length;
  }
  // The tail is appended even when it is empty, so the result has at least one part.
  // RecognizeLabels relies on this when it reads the first part.
  parts.append(AText.mid(from));
  return parts;
}

// Score x 0.9, rounded half to even, in integers so that 94.5 stays a half.
int NinetyPercent(int AScore) {
  // 105 gives 945, so 94 and a remainder of 5; 94 is even and stays. 115 gives 1035, so 103 and 5;
  // 103 is odd and becomes 104.
  const int64_t q = int64_t(AScore) * 9;
  int64_t r = q / 10;
  int64_t rem = q % 10;
  // Integer division truncates towards zero. Moving the remainder into 0 to 9 lets negative scores
  // round by the same test: -5 gives -45, then -5 with remainder 5, and ends at -4.
  if (rem < 0) {
    rem += 10;
    --r;
  }
  if (rem > 5 || (rem == 5 && (r & 1) != 0)) ++r;
  return int(r);
}

int PercentOf(double AProbability) {
  int p = 0;
  FvTryToInt(AProbability * 100, p, true);
  return p;
}

// The keys whose footer occurrence on every page is no reason for doubt.
bool RepeatsHarmlessly(TeiFieldKey AKey) {
  // A field that is not listed loses 15 points when its line repeats from page to page. The
  // buyer's VAT id is such a field, the seller's is not.
  switch (AKey) {
    case fkIban:
    case fkBic:
    case fkAccountName:
    case fkSellerVatId:
    case fkSellerTaxNumber:
    case fkSellerEmail:
    case fkSellerPhone:
      return true;
    default:
      return false;
  }
}

// These values have a form that parsing can check, so one found below its label earns 22 points
// instead of 12. That is still less than the 25 for a value to the right.
bool IsDateOrIdentifierKey(TeiFieldKey AKey) {
  switch (AKey) {
    case fkIssueDate:
    case fkDeliveryDate:
    case fkDueDate:
    case fkIban:
    case fkBic:
    case fkSellerVatId:
    case fkBuyerVatId:
      return true;
    default:
      return false;
  }
}

// The normalised forms of the first k words, computed once per part and only as far as needed.
class TWordPrefixes {
public:
  // Keeps a reference to the list, not a copy, so the words must outlive this object and stay
  // unchanged while it is in use, or the cached prefixes no longer fit.
  explicit TWordPrefixes(const QStringList& AWords) : FWords(AWords) {}

  // A compound printed with a hyphen matches the solid label too: "Beleg-Datum" is
  // "Belegdatum".
  bool Match(const QString& ALabel, int& ACount) {
    // Two readings run side by side, as printed and with hyphens closed up. Each is dropped as
    // soon as the label no longer begins with it, so most mismatches cost one or two
    // normalisations. ACount is written only on success.
    bool plain = true, solid = true;
    for (int k = 1; k <= FWords.size() && (plain || solid); ++k) {
      // Both references stay valid through this round because each call grows only its own vector.
      // They must not be kept into the next round, where the vectors may reallocate.
      const QString& s = Prefix(k);
      const QString& t = Solid(k);
      if ((plain && s == ALabel) || (solid && t == ALabel)) {
        ACount = k;
        return true;
      }
      plain = plain && ALabel.startsWith(s);
      solid = solid && ALabel.startsWith(t);
    }
    return false;
  }

private:
  const QString& Prefix(int K) {
    while (int(FPrefixes.size()) < K) {
      const int k = int(FPrefixes.size()) + 1;
      FPrefixes.push_back(EiNormalizeLabel(FWords.mid(0, k).join(u' '), false));
    }
    return FPrefixes[size_t(K - 1)];
  }
  const QString& Solid(int K) {
    while (int(FSolid.size()) < K) {
      QString text = FWords.mid(0, int(FSolid.size()) + 1).join(u' ');
      // Runs backwards so that a removal does not shift positions still to be visited, and the
      // bounds guarantee a neighbour on each side. A hyphen goes only after a lower-case letter
      // and before a letter: "Beleg-Datum" closes up, "A-12" does not.
      for (qsizetype i = text.size() - 2; i > 0; --i)
        if (text[i] == u'-' && text[i - 1].isLower() && text[i + 1].isLetter()) text.remove(i, 1);
      FSolid.push_back(EiNormalizeLabel(text, false));
    }
    return FSolid[size_t(K - 1)];
  }

  const QStringList& FWords;
  std::vector<QString> FPrefixes;
  std::vector<QString> FSolid;
};

// Built once on first use from the field labels and the total labels together, so a word that
// labels a sum is not taken for a value either.
const QSet<QString>& LabelTexts() {
  static const QSet<QString> texts = [] {
    QSet<QString> s;
    for (const TeiLabel& l : EiFieldLabels()) s.insert(l.Text);
    for (const TeiTotalLabel& l : EiTotalLabels()) s.insert(l.Text);
    return s;
  }();
  return texts;
}

}  // namespace

// Reduces a label printed in two languages, such as "Rechnungsnummer / Invoice number:", to its
// first half if that half is a known field label. The slash needs blanks around it and neither
// half may hold a digit, so a number like "018304 / 28865" comes back unchanged.
QString EiFirstLabelHalf(const QString& AText) {
  TFvRegexMatch m;
  if (!ReLabelHalves().Match(AText, &m)) return AText;
  const QString first = m.Captured(1);
  const QString n = EiNormalizeLabel(first, false);
  for (const TeiLabel& l : EiFieldLabels())
    if (l.Text == n) return first;
  return AText;
}

// AddCandidate uses this to refuse a neighbouring label that was picked up in place of a value.
bool EiIsLabelText(const QString& AText) {
  const QString n = EiNormalizeLabel(AText, false);
  return !n.isEmpty() && LabelTexts().contains(n);
}

// ---------------------------------------------------------------------------------------------
// Language

void TRecognizer::DetectLanguage() {
  if (!FInv) FInv = std::make_unique<TeiExtractedInvoice>();  // called outside a run as well
  const std::vector<TeiTextLine*> lines = FLayout->AllLines();
  QStringList texts;
  texts.reserve(qsizetype(lines.size()));
  std::map<QString, int> hits;
  QStringList order;  // languages in the order of their first hit decide a tie
  FDe = 0;
  FEn = 0;
  const auto& labels = EiFieldLabels();
  for (const TeiTextLine* line : lines) {
    texts.append(line->Text);
    for (const TeiSegment& seg : line->Segments) {
      const QString n = EiNormalizeLabel(seg.Text, false);
      if (n.isEmpty()) continue;
      for (const TeiLabel& l : labels) {
        // Labels of low weight are left out of the language count.
        if (l.Weight < 2) continue;
        // The label must be the whole cell or end at a blank in it, so a label "rechnung" does not
        // count for "rechnungsdatum". The size test comes before the index so that the read stays
        // inside the text.
        if (n != l.Text && !(n.startsWith(l.Text) && n.size() > l.Text.size() && n[l.Text.size()] == u' ')) continue;
        // Every language other than English adds to FDe. The two counters only choose the decimal
        // style further down; the language itself comes from the separate hits per language.
        if (l.Lang == u"en"_s)
          ++FEn;
        else
          ++FDe;
        if (hits[l.Lang]++ == 0) order.append(l.Lang);
        // One hit per cell is enough. Going on would count a cell once for every label it begins
        // with.
        break;
      }
    }
  }
  QString language;
  int most = 0;
  for (const QString& lang : order) {
    if (hits[lang] > most) {
      most = hits[lang];
      language = lang;
    }
  }
  FStyle = EiGuessDecimalStyle(texts);
  // If the numbers do not settle the style, the labels do: more English than other hits give the
  // point, a tie or no hits at all the comma.
  if (FStyle == dsAuto) FStyle = FDe < FEn ? dsPoint : dsComma;
  FInv->DecimalComma = FStyle == dsComma;
  if (!language.isEmpty()) FInv->Language = language;
  // A first assumption only: English text, decimal points and a dollar sign together suggest the
  // month comes first. The slashed dates examined below can overrule it.
  FUsDates = FInv->Language == u"en"_s && FStyle == dsPoint && FLayout->Text().contains(u'$');
  // A slashed date that can only be read one way ("11/17/2017", "17/11/2017") settles the
  // order of all slashed dates of the document, when no other date says otherwise.
  bool monthFirst = false, dayFirst = false;
  const QString text = FLayout->Text();
  // Dates readable both ways lie close together in one reading only, as an invoice's dates do
  // ("12/11/2017" and its due date "01/10/2018": 30 days, or eleven months the other way).
  qint64 firstMin = 0, firstMax = 0, dayMin = 0, dayMax = 0;
  int ambiguous = 0;
  for (const TFvRegexMatch& m : ReSlashedDate().MatchAll(text)) {
    const int a = m.Group(text, 1).toInt(), b = m.Group(text, 2).toInt();
    monthFirst = monthFirst || (a >= 1 && a <= 12 && b > 12 && b <= 31);
    dayFirst = dayFirst || (a > 12 && a <= 31 && b >= 1 && b <= 12);
    const int year = m.Group(text, 3).toInt();
    // Keeps only dates that are valid both ways. With both numbers at most 12, either reading is a
    // real day in any month, so both QDate values below are valid.
    if (a < 1 || a > 12 || b < 1 || b > 12 || year < 1000) continue;
    const qint64 asMonthFirst = QDate(year, a, b).toJulianDay(), asDayFirst = QDate(year, b, a).toJulianDay();
    // The first such date sets both ends of the range. Comparing it with the initial 0 would
    // stretch the spread over thousands of years.
    firstMin = ambiguous ? std::min(firstMin, asMonthFirst) : asMonthFirst;
    firstMax = ambiguous ? std::max(firstMax, asMonthFirst) : asMonthFirst;
    dayMin = ambiguous ? std::min(dayMin, asDayFirst) : asDayFirst;
    dayMax = ambiguous ? std::max(dayMax, asDayFirst) : asDayFirst;
    ++ambiguous;
  }
  // Exactly one kind of clear date decides. If both kinds occur they contradict each other, and
  // the branch below is skipped as well, so the first assumption stands.
  if (monthFirst != dayFirst) {
    FUsDates = monthFirst;
  } else if (!monthFirst && ambiguous >= 2) {
    // "12/11/2017" and "01/10/2018" are 30 days apart with the month first and 323 with the day
    // first, so the month comes first. Spreads between 92 and 183 days, or two readings that are
    // both close, change nothing.
    constexpr qint64 kClose = 92, kFar = 183;
    const qint64 spreadFirst = firstMax - firstMin, spreadDay = dayMax - dayMin;
    if (spreadFirst <= kClose && spreadDay > kFar) FUsDates = true;
    if (spreadDay <= kClose && spreadFirst > kFar) FUsDates = false;
  }
}

// ---------------------------------------------------------------------------------------------
// Labelled header fields

bool TRecognizer::MatchLabelWords(const QStringList& AWords, const QString& ALabel, int& ACount) {
  TWordPrefixes prefixes(AWords);
  return prefixes.Match(ALabel, ACount);
}

// Finds the value under a whole cell. The index is checked here, so a caller may pass one that is
// out of range and gets false.
bool TRecognizer::ValueBelow(const TeiTextLine& ALine, int ASegment, QString& AText, TeiRect& ARect,
                             const TeiTextLine*& ANextLine) const {
  if (ASegment < 0 || size_t(ASegment) >= ALine.Segments.size()) return false;
  return ValueBelowRect(ALine, ALine.Segments[size_t(ASegment)].R, AText, ARect, ANextLine);
}

// Takes the label's place as a rectangle, so it also serves a label that is only part of a cell or
// is spread over two lines. The outputs are written only when it returns true.
bool TRecognizer::ValueBelowRect(const TeiTextLine& ALine, const TeiRect& ALabel, QString& AText, TeiRect& ARect,
                                 const TeiTextLine*& ANextLine) const {
  const TeiPageLayout& page = PageOf(ALine);
  if (ALine.Index < 0) return false;
  const double h = LineHeight(ALine);
  const TeiRect r = ALabel;
  // The next line holding something under the label: cells of a form row set a little apart
  // in height ("Rechnungsnummer" of the next column between a label and its value) are passed.
  for (size_t next = size_t(ALine.Index) + 1; next < page.Lines().size() && next <= size_t(ALine.Index) + 3; ++next) {
    const TeiTextLine& below = *page.Lines()[next];
    // Y grows upwards, so this is the gap down to the next line. Beyond 2.4 line heights the text
    // belongs to another block.
    if (r.Bottom - below.R.Top > 2.4 * h) return false;
    bool passed = true;
    for (const TeiSegment& seg : below.Segments) {
      // Either the overlap exceeds 30 percent of the narrower of the two, or the left edges nearly
      // agree. For a label 100 wide and a value 40 wide, more than 12 must overlap. The second
      // test catches a short value under a long label that hardly overlaps it.
      if (seg.R.OverlapX(r) > 0.3 * std::min(seg.R.Width(), r.Width()) || std::abs(seg.R.Left - r.Left) < 1.5 * h) {
        AText = seg.Text;
        ARect = seg.R;
        ANextLine = &below;
        // A segment reaching in from the cell on the left, the two values set close
        // ("04011000-12349-88 Dummywert" under "Leitweg-ID  Bestellnummer"): the words under
        // the label are its value.
        if (seg.R.Left < r.Left - 1.5 * h && seg.LastWord > seg.FirstWord && seg.LastWord < int(below.Words.size())) {
          QStringList words;
          TeiRect under;
          for (int w = seg.FirstWord; w <= seg.LastWord; ++w) {
            const TeiTextWord& word = below.Words[size_t(w)];
            // Words starting more than half a line height left of the label belong to the
            // neighbouring cell. If no word remains, the whole cell stays the value.
            if (word.R.Left < r.Left - 0.5 * h) continue;
            under = words.isEmpty() ? word.R : under.Union(word.R);
            words << word.Text;
          }
          if (!words.isEmpty()) {
            AText = words.join(u' ');
            ARect = under;
          }
        }
        return true;
      }
      // Only a line lying wholly beside the label's column is passed over.
      passed = passed && (seg.R.Right < r.Left || seg.R.Left > r.Right);
    }
    // At most one line is passed over, the one directly after the label's. Its top may lie no more
    // than half a line height under the label's bottom, so it still belongs to the same form row.
    // Without this limit a label with an empty field would take a value from the row below.
    if (!passed || next > size_t(ALine.Index) + 1 || below.R.Top < r.Bottom - 0.5 * h) return false;
  }
  return false;
}

namespace {

// A number label that is the document's name alone ("Invoice", "Rechnung", "Facture"), no
// word for a number in it.
bool IsBareDocumentWord(const QString& ALabel) {
  static const QStringList numberWords = {u"nr"_s, u"nummer"_s, u"number"_s, u"no"_s, u"num"_s, u"#"_s, u"id"_s};
  // The number words are searched anywhere inside the single word, so "Rechnungsnummer" is not
  // bare while "Rechnung" is.
  const QString n = EiNormalizeLabel(ALabel, true);
  return !n.contains(u' ') && std::none_of(numberWords.begin(), numberWords.end(), [&](const QString& W) { return n.contains(W); });
}

// After the document's name alone the number follows at once or after a short word ("Nr.",
// "No", "#"): "Invoice Note Description 2" and "Rechnung enthält 100 EUR" name none.
bool NumberFollowsAtOnce(const QString& ARest) {
  // For "Nr. 4711" the first word has three characters and is passed, then the digits give true.
  // In "Note Description 2" the first word has four and ends the search with false.
  for (const QString& w : EiWords(ARest)) {
    if (EiHasDigit(w)) return true;
    if (w.size() > 3) return false;
  }
  return true;
}

// The keys that ParseReference handles. Only their values are completed from a second line when a
// cell wrapped them at a hyphen.
bool IsReferenceKey(TeiFieldKey AKey) {
  return AKey == fkNumber || AKey == fkBuyerReference || AKey == fkOrderReference || AKey == fkCustomerNumber;
}

// The rest of an identifier wrapped at its hyphen in a narrow cell ("04011000-12345-" over
// "03"): one word right under the piece, starting where it starts. Empty when there is none.
QString WrappedRest(const TeiPageLayout& APage, const TeiTextLine& AFrom, const QString& APiece, TeiRect& APieceRect) {
  // A hyphen at the end of a single word of at least four characters is the sign of a wrapped
  // identifier. Without it nothing is appended.
  if (!APiece.endsWith(u'-') || APiece.size() < 4 || APiece.contains(u' ')) return {};
  // A floor for the line height, so that the distances below do not shrink to nothing when the
  // font size is missing or tiny.
  const double h = std::max(AFrom.FontSize, 4.0);
  for (size_t n = size_t(AFrom.Index) + 1; n < APage.Lines().size(); ++n) {
    const TeiTextLine& other = *APage.Lines()[n];
    const double drop = APieceRect.Top - other.R.Top;
    // Lines are taken to run from top to bottom, so once one lies more than two line heights down,
    // the later ones need no look.
    if (drop > 2.0 * h) break;
    if (drop < 0.5 * h) continue;
    for (const TeiSegment& rest : other.Segments)
      if (std::abs(rest.R.Left - APieceRect.Left) < 0.5 * h && rest.Text.size() <= 12 &&
          std::all_of(rest.Text.begin(), rest.Text.end(), [](QChar C) { return C.isLetterOrNumber(); })) {
        // The caller's rectangle grows with the piece, so the source marked for the value covers
        // both lines.
        APieceRect = APieceRect.Union(rest.R);
        return rest.Text;
      }
  }
  return {};
}

// A label alone on its line beside a value that its cell wrapped over two lines, set around
// the label's height: the piece above or level with it, right of it, and its rest below.
bool WrappedValueBeside(const TeiPageLayout& APage, const TeiTextLine& ALine, const TeiRect& ALabel, QString& AValue,
                        TeiRect& ARect, const TeiTextLine*& AFrom) {
  const double h = std::max(ALine.FontSize, 4.0);
  // Looks from two lines before the label to two after it, because a value wrapped over two lines
  // is centred around the label and its first line may come earlier in the list.
  const size_t from = size_t(std::max(ALine.Index - 2, 0));
  const size_t to = std::min(APage.Lines().size(), size_t(ALine.Index) + 3);
  for (size_t n = from; n < to; ++n) {
    const TeiTextLine& other = *APage.Lines()[n];
    if (&other == &ALine) continue;
    for (const TeiSegment& piece : other.Segments) {
      if (piece.R.Left <= ALabel.Right || piece.R.Left - ALabel.Right > 12 * h || piece.R.OverlapY(ALabel) <= 0) continue;
      TeiRect r = piece.R;
      const QString rest = WrappedRest(APage, other, piece.Text, r);
      // The first piece found beside the label settles the matter. If it has no second line it is
      // an ordinary neighbour and no wrapped value, and the search does not go on to text further
      // away.
      if (rest.isEmpty()) return false;
      AValue = piece.Text + rest;
      ARect = r;
      AFrom = &other;
      return true;
    }
  }
  return false;
}

// The label that the most leading words of AWords form; nil when they form none.
const TeiLabel* LongestLabel(const QStringList& AWords, int& ACount) {
  TWordPrefixes prefixes(AWords);
  const TeiLabel* label = nullptr;
  ACount = 0;
  for (const TeiLabel& l : EiFieldLabels()) {
    int k = 0;
    if (!prefixes.Match(l.Text, k)) continue;
    // More words win, then more weight, then the earlier entry of the table. "Rechnung Nr." thus
    // beats "Rechnung" when both are labels, and the value begins after the longer one.
    if (!label || k > ACount || (k == ACount && l.Weight > label->Weight)) {
      label = &l;
      ACount = k;
    }
  }
  return label;
}

}  // namespace

// Points a label earns before the position of its value counts. Weight 3 in the first cell gives
// 65, and 35 if the line is a table row. RecognizeLabels works out the same sum in place, so a
// change here must be made there too.
int TRecognizer::LabelBaseScore(const TeiLabel& ALabel, const TeiTextLine& ALine, bool AFirst) const {
  int base = ALabel.Weight * 20;
  if (AFirst) base += 5;
  if (ALine.Repeated && !RepeatsHarmlessly(ALabel.Key)) base -= 15;
  if (IsTableRowLine(&ALine)) base -= 30;
  return base;
}

// Handles a cell in which several labels ran together, as in "Leitweg-ID  Bestellnummer" above
// their values. Each label gets a rectangle of its own words, and the value is looked for under
// that rectangle, not under the whole cell.
void TRecognizer::AddLabelRowCandidates(const TeiTextLine& ALine, int ASegment,
                                        std::array<std::vector<TCandidate>, kEiFieldKeyCount>& ALists) {
  const TeiSegment& seg = ALine.Segments[size_t(ASegment)];
  const QStringList words = EiWords(seg.Text);
  // The line word each word of the segment comes from, for the place of each label.
  std::vector<int> owner;
  for (int w = seg.FirstWord; w <= seg.LastWord && w < int(ALine.Words.size()); ++w)
    for (qsizetype k = EiWords(ALine.Words[size_t(w)].Text).size(); k > 0; --k) owner.push_back(w);
  // If splitting the line's words one by one gives another count than splitting the cell's text,
  // the indexes no longer agree and a label could be given the wrong place.
  if (owner.size() != size_t(words.size())) return;
  struct TRun {
    const TeiLabel* Label;
    int From;
    int Count;
  };
  std::vector<TRun> runs;
  // Labels must follow each other without a gap from the first word on. The loop ends at the first
  // word that starts none, and what follows is ignored.
  for (int p = 0; p < words.size();) {
    int n = 0;
    const TeiLabel* label = LongestLabel(words.mid(p), n);
    if (!label) break;
    runs.push_back({label, p, n});
    p += n;
  }
  if (runs.empty()) return;
  if (runs.size() == 1) {
    // One label: its value is inline, unless the text after it is another cell's and no value.
    int k = runs.front().From + runs.front().Count;
    while (k < words.size() && words[k] == u":"_s) ++k;
    QString value;
    // Nothing after the label, or a text that parses as its value, is left to the ordinary inline
    // and below handling in RecognizeLabels, which would otherwise compete with a duplicate from
    // here.
    if (k >= words.size() || ParseFieldValue(runs.front().Label->Key, words.mid(k).join(u' '), value)) return;
  }
  for (size_t q = 0; q < runs.size(); ++q) {
    const TRun& run = runs[q];
    TeiRect place = ALine.Words[size_t(owner[size_t(run.From)])].R;
    for (int k = run.From + 1; k < run.From + run.Count; ++k) place = place.Union(ALine.Words[size_t(owner[size_t(k)])].R);
    QString below;
    TeiRect belowRect;
    const TeiTextLine* next = nullptr;
    if (!ValueBelowRect(ALine, place, below, belowRect, next)) continue;
    const TeiFieldKey key = run.Label->Key;
    const int b = IsDateOrIdentifierKey(key) ? 22 : 12;
    if (IsReferenceKey(key)) below += WrappedRest(PageOf(*next), *next, below.trimmed(), belowRect);
    AddCandidate(key, ALists[key], below, LabelBaseScore(*run.Label, ALine, ASegment == 0 && q == 0) + b, *next,
                 belowRect, u"label-below:"_s + run.Label->Text);
  }
}

// Joins a label that its narrow cell broke inside a word, such as "Rechnungsnumm" over "er", and
// looks for the value under both pieces. RecognizeLabels calls it only when the cell by itself
// began with no label.
void TRecognizer::AddBrokenLabelCandidate(const TeiTextLine& ALine, int ASegment,
                                          std::array<std::vector<TCandidate>, kEiFieldKeyCount>& ALists) {
  const TeiSegment& seg = ALine.Segments[size_t(ASegment)];
  if (seg.Text.isEmpty() || !seg.Text.back().isLetter() || !seg.Text.back().isLower()) return;
  const TeiPageLayout& page = PageOf(ALine);
  const double h = LineHeight(ALine);
  for (size_t n = size_t(ALine.Index) + 1; n < page.Lines().size(); ++n) {
    const TeiTextLine& other = *page.Lines()[n];
    const double drop = seg.R.Top - other.R.Top;
    if (drop > 1.6 * h) break;
    if (drop < 0.5 * h) continue;
    for (const TeiSegment& rest : other.Segments) {
      // The continuation has to start almost exactly under the first piece and be at most six
      // letters beginning in lower case. Looser limits would glue unrelated words together.
      if (std::abs(rest.R.Left - seg.R.Left) > 0.2 * h || rest.Text.size() > 6 || !rest.Text.front().isLower() ||
          !std::all_of(rest.Text.begin(), rest.Text.end(), [](QChar C) { return C.isLetter(); }))
        continue;
      const QStringList words = EiWords(seg.Text + rest.Text);
      int count = 0;
      const TeiLabel* label = LongestLabel(words, count);
      // The joined text must be a label from end to end. Otherwise the search stops here, since
      // the fitting piece has been found and a later one would not be its continuation.
      if (!label || count != words.size()) return;
      QString below;
      TeiRect belowRect;
      const TeiTextLine* next = nullptr;
      // The search starts from the line of the second piece, so that this piece is not itself
      // taken for the value.
      if (!ValueBelowRect(other, seg.R.Union(rest.R), below, belowRect, next)) return;
      const TeiFieldKey key = label->Key;
      const int b = IsDateOrIdentifierKey(key) ? 22 : 12;
      AddCandidate(key, ALists[key], below, LabelBaseScore(*label, ALine, ASegment == 0) + b, *next, belowRect,
                   u"label-below:"_s + label->Text);
      return;
    }
  }
}

// The common gate for candidates from labels, sentences and the model. Text that does not parse
// for its field, or that is itself a label, is dropped here, so callers may offer whatever stands
// in the right place.
void TRecognizer::AddCandidate(TeiFieldKey AKey, std::vector<TCandidate>& AList, const QString& AText, int AScore,
                               const TeiTextLine& ALine, const TeiRect& ARect, const QString& ARule) {
  QString value;
  if (!ParseFieldValue(AKey, AText, value) || EiIsLabelText(value)) return;
  // A label such as "Rechnung" with no word for a number also begins ordinary sentences, so here
  // the number has to come at once. The section after the colon is the label's text.
  if (AKey == fkNumber && ARule.startsWith(u"label-"_s) && IsBareDocumentWord(ARule.section(u':', 1)) &&
      !NumberFollowsAtOnce(AText))
    return;
  // Every candidate gets 30 on top of the score passed in. Weight 3 in the first cell with an
  // inline value gives 60 + 5 + 30 + 30 = 125, a model suggestion of 60 percent gives 90.
  AList.push_back({value, AScore + 30, EiSource(ALine.Page, ARect), ALine.Text, ARule});
}

// Picks the highest score and turns it into a confidence by comparing it with the runner-up. An
// empty list gives index -1 and confidence 0.
void TRecognizer::BestCandidate(const std::vector<TCandidate>& AList, int& AIndex, int& AConfidence) {
  AIndex = -1;
  AConfidence = 0;
  int second = -1;
  for (int i = 0; i < int(AList.size()); ++i) {
    // The strict comparison lets the earlier candidate win a tie. The one it replaces becomes the
    // runner-up, so the second place is right after a single pass.
    if (AIndex < 0 || AList[size_t(i)].Score > AList[size_t(AIndex)].Score) {
      second = AIndex;
      AIndex = i;
    } else if (second < 0 || AList[size_t(i)].Score > AList[size_t(second)].Score) {
      second = i;
    }
  }
  if (AIndex < 0) return;
  const TCandidate& best = AList[size_t(AIndex)];
  int c = std::min(NinetyPercent(best.Score), 95);
  if (second >= 0) {
    const TCandidate& next = AList[size_t(second)];
    // A model suggestion that trails a candidate found by rule casts no doubt on it. The other way
    // round it does.
    const bool modelBehindRule = next.Rule.startsWith(u"model:"_s) && !best.Rule.startsWith(u"model:"_s);
    // A different value less than 15 points behind makes the choice doubtful: 100 against 90 gives
    // 90 - 25 = 65, with 20 as the floor.
    if (next.Value != best.Value && best.Score - next.Score < 15 && !modelBehindRule) {
      AConfidence = std::max(c - 25, 20);
      return;
    }
  }
  // A lone candidate, or a runner-up with the same value, confirms the choice: a score of 70 gives
  // 63 and then 78. The cap of 95 leaves a rest of doubt.
  if (second < 0 || AList[size_t(second)].Value == best.Value) c = std::min(c + 15, 95);
  AConfidence = c;
}

// Both users of the model take their features from here, so the same cell is described to it in
// the same way.
TolFeatureList TRecognizer::SegmentFeaturesOf(const TeiTextLine& ALine, int ASegment) {
  const TeiPageLayout& page = PageOf(ALine);
  return EiSegmentFeatures(LearnSegmentOf(ALine, ASegment), page.Width, page.Height, FLayout->MedianFontSize());
}

// Collects candidates for every field over the whole document and decides afterwards, so a strong
// label on a later page can beat a weak one on the first. The parsing depends on the decimal style
// and date order that DetectLanguage sets, so that has to run before.
void TRecognizer::RecognizeLabels() {
  std::array<std::vector<TCandidate>, kEiFieldKeyCount> lists;
  const auto& labels = EiFieldLabels();

  for (const TeiTextLine* line : FLayout->AllLines()) {
    if (IsTableHeaderLine(line)) continue;
    const bool inRows = IsTableRowLine(line);
    const int segCount = int(line->Segments.size());
    for (int i = 0; i < segCount; ++i) {
      const TeiSegment& seg = line->Segments[size_t(i)];
      const QStringList parts = SplitBy(RePartSeparator(), EiFirstLabelHalf(EiJoinSpacedLetters(seg.Text)));
      // True only if the cell's text came through joining, halving and splitting unchanged. The
      // two helpers that work with the cell's own words and rectangle are called only then,
      // because altered text no longer fits those places.
      const bool whole = parts.size() == 1 && parts.front() == seg.Text;
      if (whole) AddLabelRowCandidates(*line, i, lists);
      for (int j = 0; j < parts.size(); ++j) {
        const QStringList words = EiWords(parts[j]);
        if (words.isEmpty()) continue;
        TWordPrefixes prefixes(words);
        const TeiLabel* label = nullptr;
        int n = 0;
        for (const TeiLabel& l : labels) {
          int k = 0;
          if (!prefixes.Match(l.Text, k)) continue;
          if (!label || k > n || (k == n && l.Weight > label->Weight)) {
            label = &l;
            n = k;
          }
        }
        if (!label) {
          if (whole) AddBrokenLabelCandidate(*line, i, lists);
          continue;
        }
        const TeiFieldKey key = label->Key;
        int k = n;
        while (k < words.size() && words[k] == u":"_s) ++k;
        const QString rest = words.mid(k).join(u' ');
        int base = label->Weight * 20;
        if (i == 0 && j == 0) base += 5;
        if (line->Repeated && !RepeatsHarmlessly(key)) base -= 15;
        if (inRows) base -= 30;
        std::vector<TCandidate>& list = lists[key];
        if (!rest.isEmpty()) {
          // The penalty cancels two thirds of the inline bonus, so a plain label elsewhere wins,
          // while the qualified one still counts if nothing better turns up.
          const int qualified = ReQualifiedLabelRest().Contains(rest) ? 20 : 0;
          AddCandidate(key, list, rest, base + 30 - qualified, *line, seg.R, u"label-inline:"_s + label->Text);
        } else if (j < parts.size() - 1) {
          AddCandidate(key, list, parts[j + 1], base + 25, *line, seg.R, u"label-right:"_s + label->Text);
        } else {
          // The cell to the right and the one below are both offered, since the layout does not
          // tell which holds the value. Right earns 25, below 22 or 12, and what does not parse
          // drops out by itself.
          if (i < segCount - 1) {
            const TeiSegment& right = line->Segments[size_t(i + 1)];
            AddCandidate(key, list, right.Text, base + 25, *line, right.R, u"label-right:"_s + label->Text);
          } else if (IsReferenceKey(key)) {
            QString beside;
            TeiRect besideRect;
            const TeiTextLine* from = nullptr;
            if (WrappedValueBeside(PageOf(*line), *line, seg.R, beside, besideRect, from))
              AddCandidate(key, list, beside, base + 20, *from, besideRect, u"label-right:"_s + label->Text);
          }
          QString below;
          TeiRect belowRect;
          const TeiTextLine* next = nullptr;
          if (ValueBelow(*line, i, below, belowRect, next)) {
            const int b = IsDateOrIdentifierKey(key) ? 22 : 12;
            if (IsReferenceKey(key)) below += WrappedRest(PageOf(*next), *next, below.trimmed(), belowRect);
            AddCandidate(key, list, below, base + b, *next, belowRect, u"label-below:"_s + label->Text);
          }
        }
        QString due;
        // A due label followed by words instead of a date ("14 days net") states terms, so the
        // text is kept as payment terms and not lost.
        if (key == fkDueDate && !rest.isEmpty() && !ParseFieldValue(fkDueDate, rest, due))
          AddCandidate(fkPaymentTerms, lists[fkPaymentTerms], rest, base + 10, *line, seg.R, u"due-text"_s);
      }
    }
    // A sentence without any label starts at 40, which AddCandidate makes 70. On its own it ends
    // at a confidence of 78, and a well-matched label outranks it. The comparison uses normalised
    // text, which is why the pattern spells "ueberweisen" without an umlaut.
    if (RePaymentSentence().Contains(EiNormalizeLabel(line->Text, false)) && !IsTableLine(line))
      AddCandidate(fkPaymentTerms, lists[fkPaymentTerms], line->Text, 40, *line, line->R, u"sentence"_s);
  }

  if (FFieldLearner && FFieldLearner->Ready()) {
    for (const auto& page : FLayout->Pages()) {
      if (page->Index > 1) break;
      for (const auto& line : page->Lines()) {
        if (IsTableLine(line.get())) continue;
        for (int j = 0; j < int(line->Segments.size()); ++j) {
          const TeiSegment& seg = line->Segments[size_t(j)];
          if (!EiHasDigit(seg.Text)) continue;
          const TolPrediction p = FFieldLearner->Predict(SegmentFeaturesOf(*line, j));
          TeiFieldKey key;
          if (p.Best.isEmpty() || p.Best == u"sonst"_s || p.Confidence < 0.5 || !EiFieldOfClassName(p.Best, key))
            continue;
          // These sums are not taken on the model's word here. RecognizeLearnedFields treats them
          // later, where a replacement for a net or gross total already set must add up.
          if (key == fkNetTotal || key == fkGrossTotal || key == fkPrepaid || key == fkPayable) continue;
          const int percent = PercentOf(p.Confidence);
          // Held to 70 so that a very sure prediction does not outweigh a clear label by its
          // percentage alone.
          const int score = key == fkTaxTotal ? std::min(percent, 70) : percent;
          AddCandidate(key, lists[key], StripLabel(seg.Text), score, *line, seg.R,
                       u"model:"_s + QString::number(percent));
        }
      }
    }
  }

  for (int k = 0; k < kEiFieldKeyCount; ++k) {
    const TeiFieldKey key = TeiFieldKey(k);
    if (lists[size_t(k)].empty() || IsLocked(key)) continue;
    int index = -1, confidence = 0;
    BestCandidate(lists[size_t(k)], index, confidence);
    const TCandidate& c = lists[size_t(k)][size_t(index)];
    // A period arrives as "2018-03-01/2018-03-31": the first ten characters are the start, the ten
    // after the slash the end. A single date has no slash and takes the other branch, leaving the
    // end untouched.
    if (key == fkPeriodStart && c.Value.contains(u'/')) {
      FInv->SetRecognized(fkPeriodStart, c.Value.left(10), c.Source, c.SourceText, c.Rule, confidence);
      if (!IsLocked(fkPeriodEnd))
        FInv->SetRecognized(fkPeriodEnd, c.Value.mid(11, 10), c.Source, c.SourceText, c.Rule, confidence);
    } else {
      FInv->SetRecognized(key, c.Value, c.Source, c.SourceText, c.Rule, confidence);
    }
  }
  TeiField& number = FInv->Fields[fkNumber];
  // "Nr." by itself may number a customer or supplier, so the confidence stays at 50 or less until
  // RecognizeDocumentType finds the number next to the heading and raises it.
  if (number.State == fsRecognized && number.Rule.endsWith(u":nr"_s))
    number.Confidence = std::min(number.Confidence, 50);
}

// ---------------------------------------------------------------------------------------------
// Learned field suggestions

TeiLearnSegment TRecognizer::LearnSegmentOf(const TeiTextLine& ALine, int ASegment) {
  TeiLearnSegment s;
  s.Page = ALine.Page;
  s.SegmentIndex = ASegment;
  s.SegmentCount = int32_t(ALine.Segments.size());
  s.FontSize = ALine.FontSize;
  s.Bold = ALine.Bold;
  s.Repeated = ALine.Repeated;
  s.InTable = IsTableLine(&ALine);
  // For an index out of range only the facts of the line are filled in, and the text and rectangle
  // stay at their defaults.
  if (ASegment < 0 || ASegment >= s.SegmentCount) return s;
  const TeiSegment& seg = ALine.Segments[size_t(ASegment)];
  s.R = seg.R;
  s.Text = seg.Text;
  if (ASegment > 0) {
    const QString left = ALine.Segments[size_t(ASegment - 1)].Text;
    // A neighbour with digits is more likely a value than a label, so it is not passed on as one.
    // The cell above is held to the same test.
    if (!EiHasDigit(left)) s.LeftLabel = left;
  }
  const TeiPageLayout& page = PageOf(ALine);
  const double h = LineHeight(ALine);
  if (ALine.Index > 0 && size_t(ALine.Index) <= page.Lines().size()) {
    const TeiTextLine& above = *page.Lines()[size_t(ALine.Index - 1)];
    // The gap between the bottom of the line above and the top of this one. From 2.5 line heights
    // on, the text above is no longer read as a column head.
    if (above.R.Bottom - ALine.R.Top < 2.5 * h) {
      for (const TeiSegment& a : above.Segments) {
        if (a.R.OverlapX(s.R) > 0.3 * std::min(a.R.Width(), s.R.Width()) && !EiHasDigit(a.Text)) {
          s.AboveLabel = a.Text;
          break;
        }
      }
    }
  }
  s.LineAbove = page.RuleAbove(s.R, 1.2 * h);
  s.LineBelow = page.RuleBelow(s.R, 1.2 * h);
  // Counts as a cell only with a vertical rule on both sides, each within six line heights.
  s.InCell = page.RuleLeft(s.R, 6 * h) && page.RuleRight(s.R, 6 * h);
  return s;
}

// Fills what the rules left open or found with little confidence. It first gathers the most
// probable cell for each field and then checks them one by one, so a prediction that fails to
// parse leaves its field as it was and no second choice is tried.
void TRecognizer::RecognizeLearnedFields() {
  if (!FFieldLearner || !FFieldLearner->Ready()) return;
  struct TSuggestion {
    double Probability = 0;
    const TeiTextLine* Line = nullptr;
    int Segment = -1;
  };
  std::array<TSuggestion, kEiFieldKeyCount> best;
  for (const auto& page : FLayout->Pages()) {
    if (page->Index > 1) break;
    for (const auto& line : page->Lines()) {
      if (IsTableLine(line.get())) continue;
      for (int j = 0; j < int(line->Segments.size()); ++j) {
        if (!EiHasDigit(line->Segments[size_t(j)].Text)) continue;
        const TolPrediction p = FFieldLearner->Predict(SegmentFeaturesOf(*line, j));
        TeiFieldKey key;
        if (p.Best.isEmpty() || p.Best == u"sonst"_s || p.Confidence < 0.6 || !EiFieldOfClassName(p.Best, key))
          continue;
        // Starts from 0, so the first prediction that passes the threshold is taken. After that
        // only a higher one replaces it, and equal ones leave the earlier cell in place.
        if (p.Confidence > best[key].Probability) best[key] = {p.Confidence, line.get(), j};
      }
    }
  }
  for (const TeiFieldKey key : EiLearnedFieldKeys()) {
    const TSuggestion& s = best[key];
    if (!s.Line) continue;
    const TeiField& field = FInv->Fields[key];
    // Locked and manual values stay, and so does a recognized one of 60 or more. What was found
    // with 59 or less may be replaced.
    if (IsLocked(key) || field.State == fsManual || (field.State == fsRecognized && field.Confidence > 59)) continue;
    const TeiSegment& seg = s.Line->Segments[size_t(s.Segment)];
    QString value;
    if (!ParseFieldValue(key, StripLabel(seg.Text), value)) continue;
    const bool total =
        key == fkNetTotal || key == fkTaxTotal || key == fkGrossTotal || key == fkPrepaid || key == fkPayable;
    // A total that is already set needs proof before it changes; an empty one is filled without
    // it. Prepaid and payable are not part of net + tax = gross, so they cannot be proved this way
    // and stay.
    if (total && field.IsSet()) {
      if (key == fkPrepaid || key == fkPayable) continue;
      TeiDecimal v;
      if (!TeiDecimal::TryParse(value, v)) continue;
      TeiDecimal net = FInv->Fields[fkNetTotal].Decimal();
      TeiDecimal tax = FInv->Fields[fkTaxTotal].Decimal();
      TeiDecimal gross = FInv->Fields[fkGrossTotal].Decimal();
      (key == fkNetTotal ? net : key == fkTaxTotal ? tax : gross) = v;
      if (!net.HasValue() || !tax.HasValue() || !gross.HasValue()) continue;
      // The new value stands in for its own total in the sum: with net 100.00 and gross 119.00 a
      // tax of 19.00 is accepted, 19.50 is not. Rounding to two places keeps further decimals from
      // spoiling the comparison.
      if ((net.Round(2) + tax.Round(2)).Round(2) != gross.Round(2)) continue;
    }
    SetField(key, value, s.Line, seg.R, u"learned"_s, PercentOf(s.Probability));
  }
}

// ---------------------------------------------------------------------------------------------
// Field value parsing

namespace {

// Takes the first word that can be an identifier. Numbers with blanks inside are tried beforehand,
// since the word by word search would return only a piece of them.
bool ParseReference(TeiFieldKey AKey, const QString& AText, QString& AValue) {
  static const QSet<QString> stops = {u"vom"_s, u"dated"_s, u"date"_s, u"datum"_s, u"of"_s};
  // A number after the name of another document is that document's: "Rechnung gemäß
  // Bestellung Nr. 2018-471331" names the order.
  static const QStringList otherDocuments = {u"bestell"_s,  u"auftrag"_s, u"lieferschein"_s, u"vertrag"_s,
                                             u"order"_s,    u"purchase"_s, u"delivery"_s,    u"contract"_s,
                                             u"commande"_s, u"contrat"_s};
  const QStringList words = EiWords(AText);
  if (AKey == fkNumber) {
    // A number the issuer set with blanks, taken whole: two parts around a slash ("018304 /
    // 28865"), or a few small words before its digits ("test decimal 1").
    const auto part = [](const QString& W) {
      return EiHasDigit(W) && W.size() <= 20 && !EiLooksLikeDate(W) && !ReReferenceAmount().Contains(W);
    };
    if (words.size() == 3 && words[1] == u"/"_s && part(words[0]) && part(words[2])) {
      AValue = words.join(u' ');
      return true;
    }
    // Four lower-case letters at least, so short connecting words do not become part of a number.
    const auto smallWord = [&](const QString& W) {
      return W.size() >= 4 && !stops.contains(W) && std::all_of(W.begin(), W.end(), [](QChar C) { return C.isLower(); });
    };
    // With no words there is no last one to refer to, so the text itself stands in. The word count
    // in the test below then turns the case down.
    const QString& digits = words.isEmpty() ? AText : words.last();
    const bool allDigits = digits.size() <= 10 && std::all_of(digits.begin(), digits.end(), [](QChar C) { return C.isDigit(); });
    if (words.size() >= 2 && words.size() <= 4 && allDigits && std::all_of(words.begin(), words.end() - 1, smallWord)) {
      AValue = words.join(u' ');
      return true;
    }
  }
  // A day written before or after its month's name is a date's: "27 June 2016", "June 27, 2016".
  const auto month = [&](qsizetype AAt) {
    // Checks the position itself, so the loop below may ask for the word before the first and
    // after the last.
    return AAt >= 0 && AAt < words.size() && EiMonthOfName(EiNormalizeLabel(words[AAt], true)) > 0;
  };
  for (qsizetype at = 0; at < words.size(); ++at) {
    const QString& word = words[at];
    const QString normal = EiNormalizeLabel(word, false).toLower();
    // What follows "vom" or "dated" is a date, so in "vom 12 4711" nothing after the stop word is
    // read as the number.
    if (stops.contains(normal)) break;
    // Text that is no number gives 0 and fails the range test. Points and commas are removed first
    // so that "27." and "27," count as days.
    const int day = QString(word).remove(u'.').remove(u',').toInt();
    if (day >= 1 && day <= 31 && (month(at - 1) || month(at + 1))) return false;
    // Only words before the first usable number get this far. "4711 Bestellung 88" has already
    // returned 4711, while "Bestellung Nr. 88" is refused.
    if (AKey == fkNumber && !EiHasDigit(word) &&
        std::any_of(otherDocuments.begin(), otherDocuments.end(), [&](const QString& D) { return normal.startsWith(D); }))
      return false;
    if (ReReferenceAmount().Contains(word) || !EiHasDigit(word) || EiLooksLikeDate(word) || word.size() > 40)
      continue;
    QString v = word;
    while (!v.isEmpty() && (v.endsWith(u',') || v.endsWith(u';') || v.endsWith(u'.'))) v.chop(1);
    // An amount with a comma ends the search with a failure, because a number further on in such a
    // text is not likely to be the invoice's.
    if (AKey == fkNumber && v.contains(u',') && EiLooksLikeAmount(v)) return false;
    AValue = v;
    return true;
  }
  // A buyer reference may be a name or a department without any digit, so a short text is accepted
  // as it stands once no identifier was found.
  if (AKey == fkBuyerReference && AText.size() <= 60 && !EiLooksLikeDate(AText)) {
    AValue = AText;
    return true;
  }
  return false;
}

// Tries single words first, so a compact date anywhere in the text beats a written one before it.
// At each position three words come before two, so that "27 June 2016" is read with its year.
// Groups of five come last.
bool ParseDateWords(const QString& AText, bool AUsDates, QString& AValue) {
  const QStringList words = EiWords(AText);
  const int n = int(words.size());
  for (const QString& w : words)
    if (EiParseDate(w, AUsDates, AValue)) return true;
  for (int j = 0; j + 1 < n; ++j) {
    if (j + 2 < n && EiParseDate(words.mid(j, 3).join(u' '), AUsDates, AValue)) return true;
    if (EiParseDate(words.mid(j, 2).join(u' '), AUsDates, AValue)) return true;
  }
  for (int j = 0; j + 5 <= n; ++j)
    if (EiParseDate(words.mid(j, 5).join(u' '), AUsDates, AValue)) return true;
  return false;
}

// Gives "start/end" when two dates are found and the plain date when there is one. Callers tell
// the two apart by the slash. Each date has to be a single word.
bool ParsePeriod(const QString& AText, bool AUsDates, QString& AValue) {
  QString t = AText;
  t.replace(u"\u2013"_s, u" - "_s).replace(u"bis"_s, u" - "_s).replace(u"to"_s, u" - "_s);
  QString first;
  for (const QString& part : t.split(u' ', Qt::SkipEmptyParts)) {
    QString iso;
    if (!EiParseDate(part, AUsDates, iso)) continue;
    if (first.isEmpty()) {
      first = iso;
    } else {
      AValue = first + u'/' + iso;
      return true;
    }
  }
  if (first.isEmpty()) return false;
  AValue = first;
  return true;
}

}  // namespace

namespace {

FV_REGEX(ReNorwegianVatId, u"\\bNO\\s?(\\d{3})\\s?(\\d{3})\\s?(\\d{3})\\s?MVA\\b")

bool FindNorwegianVatId(const QString& AText, QString& AValue) {
  TFvRegexMatch m;
  if (!ReNorwegianVatId().Match(AText, &m)) return false;
  AValue = u"NO"_s + m.Captured(1) + m.Captured(2) + m.Captured(3) + u"MVA"_s;
  return true;
}

// The separators belong to the match and the digits around them do not, so "395.B.01" becomes
// "395B01". Two digits must follow, which leaves other letters B alone.
FV_REGEX(ReDutchB, u"(?<=\\d)[ .\\-]?B[ .\\-]?(?=\\d{2}\\b)")

// Under a VAT label, an id of a VAT country prefix in a shape its country does not use ("ATU"
// with nine digits, letters among the digits, "DE" with seven, a tax number behind the prefix as
// "DE37/302/30168"): taken as printed, for the user to correct; the closing checks cap its
// confidence.
FV_REGEX(ReLabelledVatId,
         u"^((?:AT|BE|BG|CH|CY|CZ|DE|DK|EE|EL|ES|FI|FR|GB|HR|HU|IE|IT|LT|LU|LV|MT|NL|PL|PT|RO|SE|SI|SK|XI)"
         u"(?:[A-Z0-9]{7,13}(?![A-Za-z0-9])|\\d{2,3}/\\d{3,4}/\\d{4,5}(?![A-Za-z0-9/])))")

FV_REGEX(ReVatLabelBefore, u"(?i:\\b(?:ust|mwst|vat|tva|uid|iva|btw)(?:[-\\s.]*(?:id|ident|identification|reg))?"
                           u"(?:[-\\s.]*(?:nr|no|number|nummer))?\\.?\\s*:?\\s*)(?=[A-Z]{2}[A-Z0-9]|\\d)")

// An id of nine to twelve digits without its country prefix ("VAT No.: 123456789012", a
// "P.IVA 01234567890"); never part of an amount or a tax number with slashes.
FV_REGEX(ReBareVatId, u"^(\\d{9,12})(?![A-Za-z0-9/]|[.,]\\d)")
// "USt 19 %", "MwSt-Nr." name the tax or a tax number as often as a VAT id: no bare digits there.
FV_REGEX(ReTaxWordLabel, u"(?i:^(?:ust|mwst)(?![-\\s.]*(?:id|ident)))")

bool FindLabelledVatId(const QString& AText, QString& AValue, bool ABareDigits) {
  TFvRegexMatch m;
  // Digits without a country prefix are accepted only if the caller vouches for the label before
  // them, as nine to twelve digits can be many other things.
  if (ABareDigits && ReBareVatId().Match(AText, &m)) {
    AValue = m.Captured(1);
    return true;
  }
  if (!ReLabelledVatId().Match(AText, &m)) return false;
  const QString id = m.Captured(1);
  // The pattern allows letters only, so "DEPARTMENT" would pass as "DE" with eight characters.
  // Asking for five digits after the prefix keeps such words out.
  if (std::count_if(id.begin() + 2, id.end(), [](QChar C) { return C.isDigit(); }) < 5) return false;
  AValue = id;
  return true;
}

}  // namespace

// Goes through all VAT labels of the line and returns the first usable id behind one. Bare digits
// are allowed after "VAT No." or "USt-Id" but not after "USt" or "MwSt" alone.
bool EiFindLabelledVatId(const QString& ALine, QString& AId) {
  for (const TFvRegexMatch& m : ReVatLabelBefore().MatchAll(ALine))
    if (FindLabelledVatId(ALine.mid(m.Start + m.Length), AId, !ReTaxWordLabel().Contains(ALine.mid(m.Start, m.Length))))
      return true;
  return false;
}

// True when the loose search accepts the whole text and the strict one does not. Both must return
// the text in full, so an id with something attached is not judged by a part of it.
bool EiIsOddVatId(const QString& AId) {
  QString found;
  return FindLabelledVatId(AId, found, true) && found == AId && !(EiFindVatId(AId, found) && found == AId);
}

namespace {

// Copies the text between the matches unchanged and writes a plain B for each match. Other points,
// as in "NL8200.98.395", are left for the VAT id search to deal with.
QString WithoutDutchBSeparators(const QString& AText) {
  QString out;
  qsizetype at = 0;
  for (const TFvRegexMatch& m : ReDutchB().MatchAll(AText)) {
    out += QStringView(AText).mid(at, m.Start - at);
    out += u'B';
    at = m.Start + m.Length;
  }
  return out + AText.mid(at);
}

}  // namespace

// The one place where text becomes a field's value, for labels and model alike. The return value
// decides: AValue may hold rejected text after a failure, for instance terms that are too long.
bool TRecognizer::ParseFieldValue(TeiFieldKey AKey, const QString& AText, QString& AValue) {
  AValue.clear();
  QString t = AText.trimmed();
  if (t.startsWith(u':') || t.startsWith(u'-')) t = t.mid(1).trimmed();
  if (t.isEmpty()) return false;
  switch (AKey) {
    case fkNumber:
    case fkBuyerReference:
    case fkOrderReference:
    case fkCustomerNumber:
      return ParseReference(AKey, t, AValue);
    case fkDeliveryDate: {
      // A service period under a delivery label was delivered when it ended.
      QString period;
      if (ParsePeriod(t, FUsDates, period) && period.contains(u'/')) {
        // "01.03.2018 - 31.03.2018" gives "2018-03-01/2018-03-31", and the part after the slash is
        // the delivery date.
        AValue = period.section(u'/', 1, 1);
        return true;
      }
      return ParseDateWords(t, FUsDates, AValue);
    }
    case fkIssueDate:
    case fkDueDate:
      return ParseDateWords(t, FUsDates, AValue);
    case fkCurrency:
      AValue = EiDetectCurrency(t);
      return !AValue.isEmpty();
    case fkPeriodStart:
      return ParsePeriod(t, FUsDates, AValue);
    case fkPaymentTerms:
    case fkAccountName:
    case fkSellerContact:
    case fkSellerElectronicAddress:
      AValue = t;
      return t.size() >= 2 && t.size() <= 200;
    case fkIban:
      return EiFindIban(t, AValue);
    case fkBic:
      return EiFindBic(t, AValue);
    case fkSellerVatId:
    case fkBuyerVatId:
      // From strict to loose: a regular id found anywhere in the text wins, and the form that is
      // merely taken as printed comes last. Another order would let a misread id hide a correct
      // one.
      if (EiFindVatId(t, AValue)) return true;
      // Under a VAT label the Norwegian form too ("NO 123 456 789 MVA"), and the Dutch one with
      // points around its B ("NL8200.98.395.B.01").
      return FindNorwegianVatId(t, AValue) || EiFindVatId(WithoutDutchBSeparators(t), AValue) ||
             FindLabelledVatId(t, AValue, true);
    case fkSellerTaxNumber:
      return EiFindTaxNumber(t, AValue);
    case fkSellerEmail:
    case fkBuyerEmail:
      return EiFindEmail(t, AValue);
    case fkSellerPhone:
      AValue = t;
      return RePhoneValue().Contains(t);
    // Every key without a case of its own is read as an amount in the document's decimal style. A
    // new field that is not a sum therefore needs its own case.
    default: {
      TeiDecimal d;
      if (!EiParseAmount(t, FStyle, d)) return false;
      AValue = d.ToString();
      return true;
    }
  }
}

// Leaves the value of a cell that holds label and value together, for the model's suggestions,
// which point to the whole cell. With no known label in front, the text after the last colon is
// taken: "Ref: 4711" gives "4711".
QString TRecognizer::StripLabel(const QString& AText) const {
  QString t = AText.trimmed();
  const QStringList words = EiWords(t);
  TWordPrefixes prefixes(words);
  int most = 0;
  for (const TeiLabel& l : EiFieldLabels()) {
    // The label must leave at least one word over. If the cell is nothing but a label, its text is
    // kept and AddCandidate can recognise it as one.
    int n = 0;
    if (prefixes.Match(l.Text, n) && n < words.size() && n > most) most = n;
  }
  if (most > 0) {
    t = words.mid(most).join(u' ');
  } else {
    const qsizetype colon = t.lastIndexOf(u':');
    // A colon at the very end has no value behind it, so the text is not cut there and does not
    // become empty.
    if (colon >= 0 && colon < t.size() - 1) t = t.mid(colon + 1);
  }
  t = t.trimmed();
  // A colon set apart from its label ("Datum : 12.03.2018") is a word of its own and is still in
  // front after the label has been removed.
  if (t.startsWith(u':')) t = t.mid(1).trimmed();
  return t;
}
