// The recognizer's frame: construction, the run order and the operations every step shares.

#include "einvoice/recognize/ombEInvoice.Recognize.h"

#include "einvoice/recognize/ombEInvoice.Features.h"

#include <algorithm>
#include <utility>

namespace {

// Written by EiSetOwnPartyNames right before a recognition, on the thread that then recognises.
QStringList& OwnNames() {
  // Built on the first call and kept until the process ends, so a list set once also applies to
  // later recognitions until it is replaced.
  static QStringList names;
  return names;
}

}  // namespace

TRecognizer::TRecognizer(const TeiDocumentLayout* ALayout, const TeiTemplate* ATemplate,
                         std::shared_ptr<IolLearner> ALearner, std::shared_ptr<IolLearner> AFieldLearner)
    : FLayout(ALayout), FTemplate(ATemplate), FLearner(std::move(ALearner)), FFieldLearner(std::move(AFieldLearner)) {}

TRecognizer::~TRecognizer() = default;

std::unique_ptr<TeiExtractedInvoice> TRecognizer::Run() {
  FInv = std::make_unique<TeiExtractedInvoice>();
  FInv->PageCount = FLayout ? int32_t(FLayout->Pages().size()) : 0;
  FInv->TextSource = tsPdfText;
  // Returning here keeps every step away from a null layout, which PageOf for one would
  // dereference unchecked.
  if (!FLayout || !FLayout->HasText()) {
    FInv->NeedsOcr = true;
    FInv->TextSource = tsNone;
    // The move empties the member, so operations that write through FInv, such as SetField, must
    // not be called once Run has returned.
    return std::move(FInv);
  }
  // A step that raises leaves FInv to be freed with the recognizer: no partial result escapes.
  DetectLanguage();
  if (FTemplate) {
    // Comes ahead of the other field steps because SetField checks the lock only when it writes: a
    // key locked later would keep the value already stored.
    ApplyTemplateRules();
    ApplyTemplateColumns();
  }
  RecognizeTable();
  RecognizeLabels();
  RecognizeDocumentType();
  RecognizeParties();
  RecognizeIdentifiers();
  RecognizeVatExemption();
  RecognizeTotals();
  RecognizeFreeLines();
  ConvertGrossLines();
  RecognizeCurrency();
  RecognizeIssueDate();
  RecognizeDueDate();
  RecognizeLearnedFields();
  ApplySupplierMemory();
  CheckPlausibility();
  ConfirmNumber();
  DampOcrConfidence();
  FinishExtraction();
  return std::move(FInv);
}

const TeiPageLayout& TRecognizer::PageOf(const TeiTextLine& ALine) const {
  const auto& pages = FLayout->Pages();
  // Page counts from 0: with two pages, 0 and 1 pass and 2 raises. The sign is tested first
  // because a negative value cast to size_t would become huge.
  if (ALine.Page < 0 || size_t(ALine.Page) >= pages.size())
    throw EInternalError(QStringLiteral("Die Zeile gehört zu keiner Seite des Layouts."));
  return *pages[size_t(ALine.Page)];
}

// The floor keeps distances scaled by the line height from collapsing: a font size of 0 gives 4.0,
// while 10 stays 10.
double TRecognizer::LineHeight(const TeiTextLine& ALine) noexcept { return std::max(ALine.FontSize, 4.0); }

bool TRecognizer::IsTableHeaderLine(const TeiTextLine* ALine) const {
  // With three lines listed and two already seen, only the third is inserted. Lines are matched by
  // address, so a copy of a header line is not found.
  for (; FHeaderSeen < FHeaderLines.size(); ++FHeaderSeen) FHeaderSet.insert(FHeaderLines[FHeaderSeen]);
  return FHeaderSet.count(ALine) != 0;
}

bool TRecognizer::IsTableRowLine(const TeiTextLine* ALine) const {
  for (; FRowSeen < FRowLines.size(); ++FRowSeen) FRowSet.insert(FRowLines[FRowSeen]);
  return FRowSet.count(ALine) != 0;
}

void TRecognizer::SetField(TeiFieldKey AKey, const QString& AValue, const TeiTextLine* ALine, const TeiRect& ARect,
                           const QString& ARule, int AConfidence) {
  // A lock wins over any confidence; the new value is dropped silently.
  if (IsLocked(AKey)) return;
  const TeiFieldSource source = ALine ? EiSource(ALine->Page, ARect) : EiNoSource();
  FInv->SetRecognized(AKey, AValue, source, ALine ? ALine->Text : QString(), ARule, AConfidence);
}

std::unique_ptr<TeiExtractedInvoice> EiRecognize(const TeiDocumentLayout& ALayout, const TeiTemplate* ATemplate,
                                                 std::shared_ptr<IolLearner> ALearner,
                                                 std::shared_ptr<IolLearner> AFieldLearner,
                                                 std::shared_ptr<IolLearner> AColumnLearner) {
  TRecognizer recognizer(&ALayout, ATemplate, std::move(ALearner), std::move(AFieldLearner));
  // Must precede Run, which reads the learners as they stand.
  recognizer.SetColumnLearner(std::move(AColumnLearner));
  return recognizer.Run();
}

void EiSetOwnPartyNames(const QStringList& ANames) {
  QStringList& names = OwnNames();
  names.clear();
  for (const QString& name : ANames) {
    const QString n = EiNormalizeLabel(name, false);
    // EiHasOwnPartyName searches for substrings, so a two-letter name would turn up inside
    // unrelated words, and an empty one would match every text.
    if (n.size() >= 3) names.append(n);
  }
}

bool EiHasOwnPartyName(const QString& AText) {
  const QStringList& names = OwnNames();
  if (names.isEmpty()) return false;
  const QString n = EiNormalizeLabel(AText, false);
  // The test runs one way: the text must contain the whole own name, so a shortened form of it
  // does not match.
  return std::any_of(names.begin(), names.end(), [&](const QString& own) { return n.contains(own); });
}

QStringList EiWords(const QString& AText) {
  QStringList words;
  QString word;
  for (const QChar c : AText) {
    if (c == u' ' || c == u'\t') {
      // The exchange hands over the word and leaves it empty, so a second blank in a row adds
      // nothing.
      if (!word.isEmpty()) words.append(std::exchange(word, QString()));
    } else {
      word.append(c);
    }
  }
  // The last word has no blank after it to trigger the append.
  if (!word.isEmpty()) words.append(word);
  return words;
}

QString EiFirstWord(const QString& AText) {
  const QStringList words = EiWords(AText);
  return words.isEmpty() ? QString() : words.first();
}

bool EiHasDigit(const QString& AText) {
  // Digits of other scripts, which QChar::isDigit would accept, do not count.
  return std::any_of(AText.begin(), AText.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}
