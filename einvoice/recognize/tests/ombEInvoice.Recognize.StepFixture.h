#pragma once
// Small synthetic page layouts for the tests of single recognition steps, and a recognizer
// whose steps and data the tests can reach.

#include "einvoice/recognize/ombEInvoice.Recognize.h"

#include <memory>
#include <vector>

// One run of text at (X, Y) = left end of its baseline; words are split at blanks and get
// 0.5 x Size per character, so one blank keeps words in a segment and a wider gap (another
// piece) starts a new segment.
struct TTextPiece {
  int Page = 0;
  QString Text;
  double X = 0;
  double Y = 0;
  double Size = 10;
  bool Bold = false;
};

inline std::unique_ptr<TeiDocumentLayout> LayoutOfPieces(const std::vector<TTextPiece>& APieces, int APages = 1) {
  auto layout = std::make_unique<TeiDocumentLayout>();
  for (int i = 0; i < APages; ++i) layout->AddPage(595, 842);
  std::vector<TeiTextItem> items;
  for (const TTextPiece& p : APieces) {
    const double cw = 0.5 * p.Size;
    double x = p.X;
    for (const QString& word : p.Text.split(u' ')) {
      if (!word.isEmpty())
        items.push_back({p.Page, word, TeiRect::Create(x, p.Y - 0.2 * p.Size, x + cw * word.size(), p.Y + 0.8 * p.Size),
                         p.Y, p.Size, p.Bold});
      x += cw * (word.size() + 1);
    }
  }
  layout->Build(items);
  return layout;
}

// Steps made callable one by one; Begin gives the result under construction.
class TStepRecognizer : public TRecognizer {
public:
  TStepRecognizer(const TeiDocumentLayout& ALayout, const TeiTemplate* ATemplate = nullptr,
                  std::shared_ptr<IolLearner> ALearner = nullptr)
      : TRecognizer(&ALayout, ATemplate, std::move(ALearner), nullptr) {
    FInv = std::make_unique<TeiExtractedInvoice>();
  }
  TeiExtractedInvoice& Inv() { return *FInv; }
  const TeiField& Field(TeiFieldKey AKey) const { return FInv->Fields[AKey]; }
  QString Value(TeiFieldKey AKey) const { return FInv->Get(AKey); }
  void Preset(TeiFieldKey AKey, const QString& AValue, const QString& ARule = QStringLiteral("label-inline:x"),
              int AConfidence = 80, const TeiTextLine* ALine = nullptr) {
    FInv->SetRecognized(AKey, AValue, ALine ? EiSource(ALine->Page, ALine->R) : EiNoSource(),
                        ALine ? ALine->Text : QString(), ARule, AConfidence);
  }
  const TeiFieldKeys& Locked() const { return FLocked; }
  const TeiTemplateMatch& Match() const { return FTemplateMatch; }
  const std::vector<TColumn>& Columns() const { return FColumns; }
  bool ColumnsPreset() const { return FColumnsPreset; }
  int SellerBlock() const { return FSellerBlock; }
  int BuyerBlock() const { return FBuyerBlock; }
  const std::vector<TBlock>& Blocks() const { return FBlocks; }
  bool OwnIsBuyer() const { return FOwnIsBuyer; }

  using TRecognizer::ApplyTemplateColumns;
  using TRecognizer::ApplyTemplateRules;
  using TRecognizer::RecognizeCurrency;
  using TRecognizer::RecognizeDocumentType;
  using TRecognizer::RecognizeDueDate;
  using TRecognizer::RecognizeIdentifiers;
  using TRecognizer::RecognizeIssueDate;
  using TRecognizer::RecognizeParties;
};

// The line whose text contains ANeedle (first page first); nil when none.
inline const TeiTextLine* LineWith(const TeiDocumentLayout& ALayout, const QString& ANeedle) {
  for (const TeiTextLine* line : ALayout.AllLines())
    if (line->Text.contains(ANeedle)) return line;
  return nullptr;
}
