// Issue date fallbacks, payment terms and the due date.

#include "einvoice/recognize/ombEInvoice.Recognize.h"

#include "einvoice/recognize/ombEInvoice.Features.h"
#include "platform/regex/FvRegex.h"

#include <QDate>

using namespace Qt::StringLiterals;

namespace {

// Appended to the escaped invoice number, so group 1 is the date whatever the number contains. A
// separator or a word such as "vom" is required; a date after mere white space does not count.
const QString kDateAfterNumber =
    u"\\s*(?:/|,|-|vom|from|dated|du|del)\\s*(\\d{1,2}[./]\\s?\\d{1,2}[./]\\s?\\d{2,4}|\\d{4}-\\d{2}-\\d{2})"_s;

// Anchored at both ends: the line may hold nothing but the linking word and the date.
FV_REGEX(ReDateOnNextLine, u"(?i)^\\s*(?:vom|from|dated|du|del)\\s*(\\d{1,2}[./]\\s?\\d{1,2}[./]\\s?\\d{2,4}|\\d{4}-\\d{2}-\\d{2})\\s*$"_s)
FV_REGEX(ReIsolatedDate, u"(?<![\\d./-])(\\d{1,2}[./]\\d{1,2}[./]\\d{2,4}|\\d{4}-\\d{2}-\\d{2})(?![\\d./-])"_s)
// "Please remit until 2019-07-01." asks for payment too.
FV_REGEX(RePaymentLine, u"(zahlbar|zahlung|zahlungsziel|zahlungsbedingung|faellig|ueberweis|payable|payment|due|remit|net \\d+|"
                     u"lastschrift|kreditkarte|belast|abbuch|einzieh|charge|debit)"_s)
FV_REGEX(ReTermDate, u"(\\d{1,2}[./]\\s?\\d{1,2}[./]\\s?\\d{2,4}|\\d{4}-\\d{2}-\\d{2}|\\d{1,2}\\.?\\s?\\p{L}+\\s?\\d{4})"_s)
FV_REGEX(ReDayCount, u"(?:^|\\D)(\\d{1,3})\\s*(tage|tagen|days|day|tg|jours|dias|giorni|dagen|dni)\\b"_s)
FV_REGEX(ReNetPhrase, u"^\\s*(?:rein\\s+)?(?:netto|net\\b|ohne\\s+abzug|without\\s+deduction)"_s)
FV_REGEX(ReImmediate, u"\\b(sofort|ohne abzug sofort|bei erhalt|nach erhalt|immediately|upon receipt|on receipt|due on "
                   u"receipt)\\b"_s)
FV_REGEX(ReAnyDayCount, u"\\d\\s*(tage|tagen|days|jours|dias|giorni|dagen|dni)"_s)

// ASCII punctuation escaped; everything else stands for itself in a pattern.
QString EscapePattern(const QString& AText) {
  QString out;
  for (const QChar c : AText) {
    if (c.unicode() < 128 && !c.isLetterOrNumber() && c != u'_') out += u'\\';
    out += c;
  }
  return out;
}

}  // namespace

// Tries the sources from strongest to weakest and stops at the first that yields a date: after the
// number (75), on the line below it (70), in the title line (62), and last the delivery date (40).
// The number and delivery date must therefore be recognised first.
void TRecognizer::RecognizeIssueDate() {
  if (!IsUnset(fkIssueDate) || IsLocked(fkIssueDate)) return;

  const TeiField& number = FInv->Fields[fkNumber];
  if (number.IsSet() && !number.Value.isEmpty() && !number.SourceText.isEmpty()) {
    TFvRegexMatch m;
    QString iso;
    bool found = false;
    try {
      const TFvRegex re(EscapePattern(number.Value) + kDateAfterNumber, {.Caseless = true});
      found = re.Match(number.SourceText, &m) && EiParseDateText(m.Captured(1), iso);
    } catch (const EFvRegexError&) {
      // A number the pattern compiler refuses (broken UTF-16 from the page) has no date after it.
    }
    if (found) {
      FInv->SetRecognized(fkIssueDate, iso, number.Source, number.SourceText, u"number-date"_s, 75);
      return;
    }
    // The heading broken after the number: "Gutschrift (...) Nr. 471102" above "vom 05.03.2018".
    const int page = number.Source.Page;
    // The number may have no place on a page, and then there is no next line to look at.
    if (page >= 0 && size_t(page) < FLayout->Pages().size()) {
      const auto& lines = FLayout->Pages()[size_t(page)]->Lines();
      for (size_t i = 0; i + 1 < lines.size(); ++i) {
        // Text and position must both agree, since the same wording can stand twice on a page.
        if (lines[i]->Text != number.SourceText || !lines[i]->R.Intersects(number.Source.R)) continue;
        const TeiTextLine& next = *lines[i + 1];
        if (ReDateOnNextLine().Match(next.Text, &m) && EiParseDateText(m.Captured(1), iso)) {
          FInv->SetRecognized(fkIssueDate, iso, EiSource(next.Page, next.R), next.Text, u"number-date"_s, 70);
          return;
        }
        // Only the line right after the number's own is tried.
        break;
      }
    }
  }

  if (!FLayout->Pages().empty()) {
    for (const auto& holder : FLayout->Pages().front()->Lines()) {
      const TeiTextLine& line = *holder;
      if (line.Repeated || IsTableLine(&line) || line.Segments.size() > 6) continue;
      // The segment count stands for "no title found" and is tested after the loop.
      size_t title = line.Segments.size();
      for (size_t i = 0; i < line.Segments.size(); ++i) {
        const QString word = EiFirstWord(EiJoinSpacedLetters(line.Segments[i].Text));
        if (!word.isEmpty() && !EiDocumentTypeOfTitle(word).isEmpty()) {
          title = i;
          break;
        }
      }
      if (title == line.Segments.size()) continue;
      qsizetype words = 0;
      for (size_t i = title; i < line.Segments.size(); ++i) words += EiWords(line.Segments[i].Text).size();
      // More than 8 words from the title on make a sentence rather than a heading.
      if (words > 8) continue;
      int parsed = 0;
      QString last;
      TeiRect lastRect;
      for (size_t i = title; i < line.Segments.size(); ++i) {
        for (const TFvRegexMatch& m : ReIsolatedDate().MatchAll(line.Segments[i].Text)) {
          QString iso;
          if (!EiParseDateText(m.Group(line.Segments[i].Text, 1), iso)) continue;
          ++parsed;
          last = iso;
          lastRect = line.Segments[i].R;
        }
      }
      // Two dates, such as the ends of a period, do not tell which one is the issue date, so the
      // line is passed over.
      if (parsed == 1) {
        FInv->SetRecognized(fkIssueDate, last, EiSource(line.Page, lastRect), line.Text, u"heading-date"_s, 62);
        return;
      }
    }
  }

  const TeiField& delivery = FInv->Fields[fkDeliveryDate];
  if (delivery.IsSet() && !delivery.Value.isEmpty())
    FInv->SetRecognized(fkIssueDate, delivery.Value, delivery.Source, delivery.SourceText, u"delivery-date"_s, 40);
}

// Tries a printed date, then a number of days, then wording for immediate payment. Returns true
// only if it has set the due date, so the caller can go on with the next text.
bool TRecognizer::DueDateFromTerms(const QString& AText, const TeiFieldSource& ASource, const QString& ASourceText) {
  const QString issue = FInv->Get(fkIssueDate);
  for (const TFvRegexMatch& m : ReTermDate().MatchAll(AText)) {
    QString iso;
    if (!EiParseDateText(m.Group(AText, 1), iso)) continue;
    // ISO dates sort as text in date order, so comparing strings is enough. A date on or before
    // the issue date is skipped; without an issue date the first readable date is taken.
    if (iso != issue && iso > issue) {
      FInv->SetRecognized(fkDueDate, iso, ASource, ASourceText, u"terms-date"_s, 65);
      return true;
    }
  }
  // What follows counts from the issue date.
  if (!FInv->Fields[fkIssueDate].IsSet()) return false;

  const QString n = EiNormalizeLabel(AText, false);
  int largest = -1, net = -1;
  for (const TFvRegexMatch& m : ReDayCount().MatchAll(n)) {
    bool ok = false;
    const int days = m.Group(n, 1).toInt(&ok);
    if (!ok || days < 0 || days > 180) continue;
    largest = std::max(largest, days);
    // The net phrase must follow the day count directly. In "14 Tage 2% Skonto, 30 Tage netto" the
    // 14 is followed by the discount, so net becomes 30. Without such a phrase the largest count
    // is taken, which here is also 30.
    if (net < 0 && ReNetPhrase().Contains(QStringView(n).mid(m.Start + m.Length, 24))) net = days;
  }
  const int days = net >= 0 ? net : largest;
  const QDate issued = QDate::fromString(issue, Qt::ISODate);
  if (days >= 0 && issued.isValid()) {
    FInv->SetRecognized(fkDueDate, issued.addDays(days).toString(Qt::ISODate), ASource, ASourceText, u"terms-days"_s,
                        60);
    return true;
  }
  // Wording such as "sofort" counts only if no day count is named at all; one rejected above, such
  // as 200 days, still blocks it.
  if (ReImmediate().Contains(n) && !ReAnyDayCount().Contains(n)) {
    FInv->SetRecognized(fkDueDate, issue, ASource, ASourceText, u"terms-immediate"_s, 55);
    return true;
  }
  return false;
}

void TRecognizer::RecognizeDueDate() {
  if (!IsUnset(fkDueDate) || IsLocked(fkDueDate)) return;
  const TeiField& terms = FInv->Fields[fkPaymentTerms];
  // The recognised payment terms come first; the search through the page lines is the fallback.
  if (terms.State == fsRecognized && DueDateFromTerms(terms.Value, terms.Source, terms.SourceText)) return;
  for (const auto& holder : FLayout->Pages()) {
    const TeiPageLayout& page = *holder;
    if (page.Index > 1) break;
    for (const auto& lineHolder : page.Lines()) {
      const TeiTextLine& line = *lineHolder;
      // Keywords are tested on the normalised text, but the raw line is handed on, because
      // DueDateFromTerms looks for dates in it and normalises it itself for the day counts.
      if (IsTableLine(&line) || !RePaymentLine().Contains(EiNormalizeLabel(line.Text, false))) continue;
      // The first line that yields a due date ends the search, so earlier lines win over later
      // ones.
      if (DueDateFromTerms(line.Text, EiSource(page.Index, line.R), line.Text)) return;
    }
  }
}
