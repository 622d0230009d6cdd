// Document type, the invoice number of the heading, and the currency.

#include "einvoice/recognize/ombEInvoice.Recognize.h"

#include "einvoice/recognize/ombEInvoice.Features.h"
#include "einvoice/recognize/ombEInvoice.Recognize.Text.h"
#include "platform/regex/FvRegex.h"

#include <QHash>
#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// The word must follow a hyphen or blank and be followed by a colon, so "Lieferschein Nr. 12" does
// not match while "Rechnung Nr.:" does. That is why RecognizeDocumentType applies the test to a
// first cell or whole line only when its type is unsupported. Each thread compiles the pattern
// once and keeps it.
const TFvRegex& ReReferenceLabel() {
  // "Lieferschein-Nr.:" names another document, it is no title.
  thread_local const TFvRegex re(u"(?i)[-\\s](nr|nummer|no|number|datum|date|ref|referenz)\\.?\\s*:"_s);
  return re;
}

// Letters or digits at both ends and no blank or comma between them, so a cell that still holds
// its label ("Nr. 4711") fails as a whole.
const TFvRegex& ReDocNumberShape() {
  thread_local const TFvRegex re(u"^[A-Za-z0-9][A-Za-z0-9\\-/._#]*[A-Za-z0-9]$"_s);
  return re;
}

// Plain digits or groups of three, then a separator and exactly two digits. "2018.12" has this
// shape too and is therefore refused as a document number.
const TFvRegex& ReAmountShape() {
  thread_local const TFvRegex re(u"^(?:\\d{1,3}([.,]\\d{3})+|\\d+)[.,]\\d{2}-?$"_s);
  return re;
}

const TFvRegex& ReShortNumber() {
  thread_local const TFvRegex re(u"^\\d{1,2}$"_s);
  return re;
}

// Works on its own copy and strips the whole run of marks: "4711.:" becomes "4711". Text made of
// such marks alone becomes empty.
QString WithoutTrailingPunctuation(QString AText) {
  while (!AText.isEmpty() && (AText.endsWith(u':') || AText.endsWith(u'.') || AText.endsWith(u',')))
    AText.chop(1);
  return AText;
}

// Whether an inline label's value follows words of a sentence: the three words before it are
// lower-case words of letters ("Rechnung werden die nachgelieferten 4 kg Steaks").
bool InRunningText(const TeiField& ANumber) {
  if (!ANumber.Rule.startsWith(u"label-inline:"_s)) return false;
  const QStringList words = EiWords(ANumber.SourceText);
  const auto sentenceWord = [](const QString& W) {
    return W.size() >= 3 && W.front().isLower() && std::all_of(W.begin(), W.end(), [](QChar C) { return C.isLetter(); });
  };
  // Starts at 3 because three words must stand before the value. The first hit decides, later ones
  // are not looked at. In "Rechnung werden die nachgelieferten 4 kg" the value "4" is word 4 and
  // words 1 to 3 are lower-case, so the result is true.
  for (qsizetype i = 3; i < words.size(); ++i)
    if (WithoutTrailingPunctuation(words[i]) == ANumber.Value)
      return sentenceWord(words[i - 1]) && sentenceWord(words[i - 2]) && sentenceWord(words[i - 3]);
  return false;
}

}  // namespace

// Decides by exclusion whether a single word or cell can be an invoice number: 3 to 30 characters
// with a digit, in the plain shape, and not readable as a date, post code with city, IBAN, VAT id
// or amount. The heading searches have no label to rely on, so this filter is what keeps such
// neighbours out.
bool EiLooksLikeDocNumber(const QString& AText) {
  const QString t = WithoutTrailingPunctuation(AText.trimmed());
  if (t.size() < 3 || t.size() > 30 || !EiHasDigit(t)) return false;
  if (!ReDocNumberShape().Contains(t)) return false;
  QString scratch, city;
  if (EiParseDateText(t, scratch) || EiParsePostCodeCity(t, scratch, city) || EiFindIban(t, scratch) ||
      EiFindVatId(t, scratch))
    return false;
  if (ReAmountShape().Contains(t) || ReShortNumber().Contains(t)) return false;
  TeiDecimal amount;
  return !(t.contains(u',') && EiParseAmountWithComma(t, true, amount));
}

// Scores each title-like line of the first page, stores the type of the best one, and then uses
// that line's position to find or reassess the invoice number. It reads the number's rule,
// confidence and source as the label pass left them, so labels have to be recognized first.
void TRecognizer::RecognizeDocumentType() {
  const auto& pages = FLayout->Pages();
  if (pages.empty()) return;
  const TeiPageLayout& page = *pages.front();
  const double median = FLayout->MedianFontSize();
  const TeiTextLine* winner = nullptr;
  QString winnerType;
  int winnerScore = 0;
  for (const auto& holder : page.Lines()) {
    const TeiTextLine& line = *holder;
    if (line.Repeated || IsTableLine(&line)) continue;
    // Fewer than five words count as prominent even in body type, since a short line standing
    // alone is laid out like a title.
    const bool prominent = line.Bold || line.FontSize >= 1.15 * median || line.Words.size() < 5;
    const QString first = line.Segments.empty() ? line.Text : line.Segments.front().Text;
    QString type = EiDocumentTypeOfTitle(first);
    // The reference test looks at the text that was classified: a line of several references
    // ("Reg-Nr.: …  Lieferschein-Nr.: …") is no title even when its first part names none.
    QString titled = type.isEmpty() ? line.Text : first;
    // Its colon may stand in the next cell: "Lieferschein-Nr" | ": L87654321012".
    if (!type.isEmpty() && line.Segments.size() > 1 && line.Segments[1].Text.startsWith(u':')) titled += u':';
    // The first cell alone named no type, so the whole line is tried. The text kept for the
    // reference test is then already the whole line.
    if (type.isEmpty()) type = EiDocumentTypeOfTitle(line.Text);
    // A title in a cell of its own further along a row of column heads ("Lieferant  Käufer
    // W A R E N R E C H N U N G  Seite 1"); a cell that labels a value ("Rechnung Nr.:") is none.
    bool laterCell = false;
    for (size_t i = 1; type.isEmpty() && i < line.Segments.size(); ++i) {
      QString cell = line.Segments[i].Text;
      if (i + 1 < line.Segments.size() && line.Segments[i + 1].Text.startsWith(u':')) cell += u':';
      if (ReReferenceLabel().Contains(cell) || cell.trimmed().endsWith(u':')) continue;
      type = EiDocumentTypeOfTitle(cell);
      titled = cell;
      laterCell = !type.isEmpty();
    }
    if (type.isEmpty()) continue;
    const bool unsupported = type.startsWith(u"unsupported"_s);
    // Supported types skip this test: "Rechnung Nr.: 4711" is still a usable invoice heading,
    // whereas "Lieferschein-Nr.:" only refers to another paper.
    if (unsupported && ReReferenceLabel().Contains(titled)) continue;
    int score = prominent ? 85 : 55;
    // Y grows upwards, so a small top means the lower part of the page. A bold "Gutschrift" near
    // the top gets 85 + 5 = 90, a plain sentence of five or more words down here that names an
    // invoice 55 - 20 = 35.
    if (line.R.Top < 0.4 * page.Height) score -= 20;
    if (laterCell) score -= 10;
    if (unsupported || type == u"381"_s || type == u"384"_s || type == u"389"_s) score += 5;
    // On equal scores the earlier line stays, except that an invoice title ("380") replaces a
    // winner of another type.
    if (!winner || score > winnerScore || (score == winnerScore && type == u"380"_s && winnerType != u"380"_s)) {
      winner = &line;
      winnerType = type;
      winnerScore = score;
    }
  }

  if (!winner) {
    const TeiField& number = FInv->Fields[fkNumber];
    if (number.State == fsRecognized) {
      // The rule carries the label text after its colon, so the label that led to the number also
      // hints at the type. The credit words are tested first, so a label holding both kinds of
      // word gives "381".
      const QString rule = number.Rule.toLower();
      if (rule.contains(u"gutschrift"_s) || rule.contains(u"credit"_s))
        SetField(fkDocumentType, u"381"_s, nullptr, TeiRect::Empty(), u"number-label"_s, 60);
      else if (rule.contains(u"rechnung"_s) || rule.contains(u"invoice"_s))
        SetField(fkDocumentType, u"380"_s, nullptr, TeiRect::Empty(), u"number-label"_s, 60);
    }
    if (IsUnset(fkDocumentType) && FTemplate && FTemplateMatch.Applicable && !FTemplate->DocumentType.isEmpty())
      SetField(fkDocumentType, FTemplate->DocumentType, nullptr, TeiRect::Empty(), u"template"_s, 75);
    // Without a heading there is no position to measure from, so the number stays as it is.
    return;
  }

  const QString unsupportedPrefix = u"unsupported:"_s;
  if (winnerType.startsWith(unsupportedPrefix))
    SetField(fkDocumentType, winnerType.mid(unsupportedPrefix.size()), winner, winner->R, u"heading-unsupported"_s,
             winnerScore);
  else
    SetField(fkDocumentType, winnerType, winner, winner->R, u"heading"_s, winnerScore);

  const bool invoiceLike =
      winnerType == u"380"_s || winnerType == u"381"_s || winnerType == u"384"_s || winnerType == u"389"_s;
  if (IsUnset(fkNumber) && invoiceLike && !IsLocked(fkNumber)) NumberNearHeading(*winner);

  // Taken after the search near the heading. A number found there has the rule "heading-number",
  // which ends in none of the bare label words, so it is not judged again below.
  TeiField& number = FInv->Fields[fkNumber];
  // A bare number word as label ("Nr.", "Nummer", "No.") says nothing about which number it is.
  const bool bareLabel = number.Rule.endsWith(u":nr"_s) || number.Rule.endsWith(u":nummer"_s) ||
                         number.Rule.endsWith(u":no"_s) || number.Rule.endsWith(u":number"_s);
  if (number.State == fsRecognized && bareLabel && invoiceLike && !IsLocked(fkNumber)) {
    const TeiRect& r = number.Source.R;
    const TeiRect& head = winner->R;
    const double h = LineHeight(*winner);
    const bool samePage = number.Source.Page == winner->Page;
    const bool sameLine = samePage && std::abs(r.CenterY() - head.CenterY()) < 1.2 * h;
    const double below = head.Bottom - r.Top;
    // With a line height of 10, the number's top may lie from 5 above to just under 30 below the
    // heading's bottom edge, and the left edges must be less than 120 apart.
    const bool underHeading = samePage && below >= -0.5 * h && below < 3 * h && std::abs(r.Left - head.Left) < 12 * h;
    if (sameLine || underHeading) {
      // Raises and does not lower: a ":nr" number that RecognizeLabels capped at 50 becomes 72
      // here, one already above 72 keeps its value.
      number.Confidence = std::max(number.Confidence, 72);
      number.Rule += u"+heading"_s;
    } else if (const QString inHeading = HeadingWordsNumber(*winner); !inHeading.isEmpty()) {
      // A bare "Nr." label elsewhere (a customer or supplier number in a party block) loses to
      // "Rechnung Nr. 471102" in the heading itself.
      FInv->SetRecognized(fkNumber, inHeading, EiSource(winner->Page, winner->R), winner->Text, u"heading-number"_s, 72);
    }
  } else if (number.State == fsRecognized && number.Confidence < 60 && invoiceLike && !IsLocked(fkNumber) &&
             number.SourceText != winner->Text && InRunningText(number)) {
    // A doubtful number read out of running text ("Rechnung werden die nachgelieferten 4 kg")
    // loses to the one the title names: "Handelsrechnung Nr. 471113 vom 13.06.2018".
    if (const QString inHeading = HeadingWordsNumber(*winner); !inHeading.isEmpty() && inHeading != number.Value)
      FInv->SetRecognized(fkNumber, inHeading, EiSource(winner->Page, winner->R), winner->Text, u"heading-number"_s, 72);
  }
}

QString TRecognizer::HeadingWordsNumber(const TeiTextLine& AHeading) const {
  const QStringList words = EiWords(EiJoinSpacedLetters(AHeading.Text));
  // Starts at 1 because a title word has to come first. In "Handelsrechnung Nr. 471113" the word
  // "Nr." has no digit, then "471113" fits and is returned if the words before it name a document
  // type.
  for (qsizetype p = 1; p < words.size(); ++p) {
    if (!EiLooksLikeDocNumber(words[p])) continue;
    if (EiDocumentTypeOfTitle(words.mid(0, p).join(u' ')).isEmpty()) continue;
    return WithoutTrailingPunctuation(words[p]);
  }
  return {};
}

// Tries the words of the heading first, then whole cells close to its height. It writes the number
// without looking at locks or an existing value, so the caller has to check both.
void TRecognizer::NumberNearHeading(const TeiTextLine& AHeading) {
  const double h = LineHeight(AHeading);
  if (const QString inHeading = HeadingWordsNumber(AHeading); !inHeading.isEmpty()) {
    FInv->SetRecognized(fkNumber, inHeading, EiSource(AHeading.Page, AHeading.R), AHeading.Text, u"heading-number"_s, 72);
    return;
  }
  const TeiPageLayout& page = PageOf(AHeading);
  const TeiTextLine* bestLine = nullptr;
  const TeiSegment* bestSegment = nullptr;
  double bestDistance = 0;
  for (const auto& holder : page.Lines()) {
    const TeiTextLine& line = *holder;
    if (&line == &AHeading || line.Repeated || IsTableLine(&line)) continue;
    if (std::abs(line.R.CenterY() - AHeading.R.CenterY()) > 1.8 * h) continue;
    for (const TeiSegment& segment : line.Segments) {
      if (!EiLooksLikeDocNumber(segment.Text.trimmed())) continue;
      // One unit of height weighs as much as 60 units sideways. A number level with the heading
      // and 100 to the right costs 5, one 10 lower that starts at the heading's right edge costs
      // 30, so the level one wins.
      const double distance = 3 * std::abs(segment.R.CenterY() - AHeading.R.CenterY()) +
                              0.05 * std::abs(segment.R.Left - AHeading.R.Right);
      if (!bestSegment || distance < bestDistance) {
        bestLine = &line;
        bestSegment = &segment;
        bestDistance = distance;
      }
    }
  }
  if (bestSegment)
    FInv->SetRecognized(fkNumber, WithoutTrailingPunctuation(bestSegment->Text.trimmed()),
                        EiSource(bestLine->Page, bestSegment->R), bestLine->Text, u"heading-number"_s, 72);
}

// Counts the cells that name each currency and takes the most frequent one. A currency that is
// already set is left alone.
void TRecognizer::RecognizeCurrency() {
  if (!IsUnset(fkCurrency)) return;
  QHash<QString, int> counts;
  QStringList order;
  const TeiTextLine* first = nullptr;
  for (const TeiTextLine* line : FLayout->AllLines()) {
    for (const TeiSegment& segment : line->Segments) {
      const QString code = EiDetectCurrency(segment.Text);
      if (code.isEmpty()) continue;
      // A QHash has no dependable order, so the order of first sight is kept separately. With the
      // strict comparison below it makes the earlier currency win a tie.
      if (!counts.contains(code)) order.append(code);
      ++counts[code];
      if (!first) first = line;
    }
  }
  if (!first) return;
  QString best;
  for (const QString& code : order)
    if (best.isEmpty() || counts.value(code) > counts.value(best)) best = code;
  // More than one currency lowers the confidence: three cells with EUR and one with USD still give
  // EUR, but at 60 instead of 85.
  SetField(fkCurrency, best, first, first->R, u"symbol"_s, order.size() == 1 ? 85 : 60);
}
