#pragma once
// The invoice recognizer: reads the page text layout of one PDF invoice into a capture result
// (header fields, parties, identifiers, line items, totals, payment data), each field with
// its value, place, source text, rule and confidence. Fixed rules, an optional supplier
// template, the supplier memory and three optional learners work in a fixed order of steps.
//
// Ownership: the recognizer lends the layout, the template and the learners; Run hands the
// result to the caller. Raises: whatever a step raises passes to the caller of Run and
// EiRecognize, and no partial result escapes. One recognizer, one thread, one Run; the learners
// may be shared (the caller serialises them). The own company names are process-wide and set
// by the thread that then recognises.
//
// The class is split by topic over several sources (ombEInvoice.Recognize.*.cpp); each topic
// keeps its own operations in its own section below.

#include "einvoice/model/ombEInvoice.Decimal.h"
#include "einvoice/model/ombEInvoice.Extract.h"
#include "einvoice/model/ombEInvoice.Layout.h"
#include "einvoice/model/ombEInvoice.Parse.h"
#include "einvoice/model/ombEInvoice.Template.h"
#include "platform/learn/ombLearn.Types.h"

#include <QString>
#include <QStringList>
#include <array>
#include <bitset>
#include <memory>
#include <unordered_set>
#include <vector>

struct TeiLearnBlock;
struct TeiLearnSegment;

using TeiFieldKeys = std::bitset<kEiFieldKeyCount>;

class TRecognizer {
public:
  // One proposal for one field.
  struct TCandidate {
    QString Value;
    int32_t Score = 0;
    TeiFieldSource Source;
    QString SourceText;
    QString Rule;
  };

  // An address-like block; Lines, Texts and Rects run in parallel (one entry per segment, so a
  // line may repeat).
  struct TBlock {
    int32_t Page = 0;
    std::vector<TeiTextLine*> Lines;
    QStringList Texts;
    std::vector<TeiRect> Rects;
    TeiRect R;
    int32_t Score = 0;
    bool HasPostCode = false;
    bool HasStreet = false;
  };

  // A column range of the line-item table: x belongs to it when XFrom <= x < XTo.
  struct TColumn {
    TeiColumnRole Role = crNone;
    double XFrom = 0;
    double XTo = 0;
    QString HeaderText;
  };

  struct THeaderCell {
    QString Text;
    TeiRect R;
    TeiColumnRole Role = crNone;
  };

  inline static constexpr int kColumnRoleCount = int(crIgnore) + 1;

  // One table row while it is read: cells and their rectangles per column role.
  struct TRow {
    std::vector<TeiTextLine*> Lines;
    std::array<QString, kColumnRoleCount> Cells;
    std::array<TeiRect, kColumnRoleCount> CellRects;
    QString Reduction;  // the amount of a discount line right under the row ("abzgl. 16,7% Rabatt  -2,00")
  };

  // One total candidate; Kind is a TeiTotalKind ordinal or -1 (unlabelled amount), -2 (sum of
  // the lines), -3 (sum of the tax lines), -4 (the zero VAT of a tax-free invoice).
  struct TTotalCand {
    int32_t Kind = -1;
    TeiDecimal Value;
    int32_t Weight = 0;
    TeiTextLine* Line = nullptr;
    TeiRect R;
    QString Text;
  };

  // Keeps the layout, the template and the learners (any may be nil) without owning them.
  TRecognizer(const TeiDocumentLayout* ALayout, const TeiTemplate* ATemplate, std::shared_ptr<IolLearner> ALearner,
              std::shared_ptr<IolLearner> AFieldLearner);
  virtual ~TRecognizer();
  TRecognizer(const TRecognizer&) = delete;
  TRecognizer& operator=(const TRecognizer&) = delete;

  // The column learner is no constructor argument: the creator sets it before Run.
  void SetColumnLearner(std::shared_ptr<IolLearner> ALearner) { FColumnLearner = std::move(ALearner); }

  // Runs every step once; the caller owns the result. A layout without text gives NeedsOcr and
  // no field. Raises what a step raises; the partial result is then freed.
  std::unique_ptr<TeiExtractedInvoice> Run();

  // Operations also called outside a run (learning samples, field sources) on a recognizer made
  // with nil template and learners.
  void DetectLanguage();
  // Parses and normalises AText for AKey; false when it is no value of that field.
  bool ParseFieldValue(TeiFieldKey AKey, const QString& AText, QString& AValue);
  void BuildBlocks();
  TeiLearnBlock LearnBlockOf(const TBlock& ABlock);
  TeiLearnSegment LearnSegmentOf(const TeiTextLine& ALine, int ASegment);

protected:
  // ----- shared operations of the frame
  const TeiPageLayout& PageOf(const TeiTextLine& ALine) const;
  static double LineHeight(const TeiTextLine& ALine) noexcept;
  bool IsTableLine(const TeiTextLine* ALine) const { return IsTableHeaderLine(ALine) || IsTableRowLine(ALine); }
  bool IsTableHeaderLine(const TeiTextLine* ALine) const;
  bool IsTableRowLine(const TeiTextLine* ALine) const;
  // Writes the field unless the template locked its key; ALine nil: no source.
  void SetField(TeiFieldKey AKey, const QString& AValue, const TeiTextLine* ALine, const TeiRect& ARect,
                const QString& ARule, int AConfidence);
  bool IsLocked(TeiFieldKey AKey) const { return FLocked.test(AKey); }
  bool IsUnset(TeiFieldKey AKey) const { return !FInv->Fields[AKey].IsSet(); }

  // ----- the steps, in run order
  void ApplyTemplateRules();      // 2
  void ApplyTemplateColumns();    // 2
  void RecognizeTable();          // 3
  void RecognizeLabels();         // 4
  void RecognizeDocumentType();   // 5
  void RecognizeParties();        // 6
  void RecognizeIdentifiers();    // 7
  void RecognizeVatExemption();   // 8
  void RecognizeTotals();         // 9
  void RecognizeFreeLines();      // 10
  void ConvertGrossLines();       // 11
  void RecognizeCurrency();       // 12
  void RecognizeIssueDate();      // 13
  void RecognizeDueDate();        // 14
  void RecognizeLearnedFields();  // 15
  void ApplySupplierMemory();     // 16
  void CheckPlausibility();       // 17
  void ConfirmNumber();           // 18
  void DampOcrConfidence();       // 19
  void FinishExtraction();        // 20

  // ----- language, labels, learned fields and value parsing
  // The segment text without a leading label, or without everything up to its last colon.
  QString StripLabel(const QString& AText) const;
  // Whether the first ACount words of AWords form the label text (normalised).
  static bool MatchLabelWords(const QStringList& AWords, const QString& ALabel, int& ACount);
  // The segment of the next line of the page that stands under segment ASegment.
  bool ValueBelow(const TeiTextLine& ALine, int ASegment, QString& AText, TeiRect& ARect,
                  const TeiTextLine*& ANextLine) const;
  // The segment of the next line of the page that stands under the place ALabel of ALine.
  bool ValueBelowRect(const TeiTextLine& ALine, const TeiRect& ALabel, QString& AText, TeiRect& ARect,
                      const TeiTextLine*& ANextLine) const;
  // A label's score before the value's place is added.
  int LabelBaseScore(const TeiLabel& ALabel, const TeiTextLine& ALine, bool AFirst) const;
  // Labels printed in a row within one segment ("Invoice number Invoice date"), or one label
  // followed by text that is not its value, each with the value under its own words.
  void AddLabelRowCandidates(const TeiTextLine& ALine, int ASegment,
                             std::array<std::vector<TCandidate>, kEiFieldKeyCount>& ALists);
  // A label broken inside its last word at the edge of a narrow cell ("Rechnungsdatu" over "m"),
  // with the value under the broken-off rest.
  void AddBrokenLabelCandidate(const TeiTextLine& ALine, int ASegment,
                               std::array<std::vector<TCandidate>, kEiFieldKeyCount>& ALists);
  // Appends a candidate when the text parses for the key and is no label itself.
  void AddCandidate(TeiFieldKey AKey, std::vector<TCandidate>& AList, const QString& AText, int AScore,
                    const TeiTextLine& ALine, const TeiRect& ARect, const QString& ARule);
  // The best candidate and its confidence; -1 for an empty list.
  static void BestCandidate(const std::vector<TCandidate>& AList, int& AIndex, int& AConfidence);
  // The learner's features of a segment of a line of the first two pages.
  TolFeatureList SegmentFeaturesOf(const TeiTextLine& ALine, int ASegment);

  // ----- document type, heading number and currency
  // The invoice number inside the title line or beside it.
  void NumberNearHeading(const TeiTextLine& AHeading);
  // The number written in the heading itself after its document word ("Rechnung Nr. 471102"), or empty.
  QString HeadingWordsNumber(const TeiTextLine& AHeading) const;

  // ----- address blocks, parties, identifiers and bank data
  // The buyer or seller word of the block's first text or of the line just above; else empty.
  QString BlockIntroWord(const TBlock& ABlock) const;
  // A block set a line or two below a delivery address's heading of its own ("Lieferanschrift").
  bool UnderDeliveryHeading(const TBlock& ABlock) const;
  bool BlockHasOwnName(const TBlock& ABlock) const;
  // The return address in small print over a block (or as its first line) and its line; nil
  // when none.
  const TeiSegment* ReturnAddressOver(const TBlock& ABlock, const TeiTextLine** ALine = nullptr) const;
  void ClassifyBlocksLearned(bool ABuyerFixed, bool ASellerFixed);
  void ReadPartyBlock(const TBlock& ABlock, bool AIsSeller, int AConfidence, const QString& ARule);
  bool NameGoesOn(const TBlock& ABlock, qsizetype ALast, const QString& AName, const QString& ANext) const;
  // Seller address from a footer line, then the seller name from a large line at the top.
  void RecognizeSellerFallbacks();
  // The line before ALine on its page; nil for the first.
  const TeiTextLine* LineAbove(const TeiTextLine& ALine) const;

  // ----- template application

  // ----- dates and payment terms
  // Sets the due date from one payment-term text; true when it did.
  bool DueDateFromTerms(const QString& AText, const TeiFieldSource& ASource, const QString& ASourceText);

  // ----- line-item table header and rows
  enum TValueKind : uint8_t { vkNone, vkPercent, vkAmount, vkInteger, vkQtyUnit, vkDate, vkText };
  using TColumnRoles = std::bitset<kColumnRoleCount>;

  bool IsHeaderLine(const TeiTextLine& ALine, std::vector<THeaderCell>& ACells);
  static std::vector<THeaderCell> SplitHeaderCells(const TeiTextLine& ALine);
  // The parts of a word whose labels were printed without a blank; ACut tells whether it was cut.
  static std::vector<THeaderCell> SplitGluedWord(const TeiTextWord& AWord, bool& ACut);
  static TColumnRoles ColumnRolesOfLabel(const QString& AText);
  static TeiColumnRole PrimaryColumnRole(const QString& AText);
  static bool AssignHeaderRoles(std::vector<THeaderCell>& ACells);
  void ClassifyColumnsByContent(const TeiTextLine& AHeader, std::vector<THeaderCell>& ACells);
  std::vector<QStringList> ColumnSamples(const TeiTextLine& AHeader, const std::vector<THeaderCell>& ACells) const;
  static TValueKind ValueKindOf(const QString& AText);
  static QString ColumnClassName(TeiColumnRole ARole);
  static TeiColumnRole ColumnRoleOfClass(const QString& AName);
  bool MergeHeaderLineAbove(TeiTextLine* AHeader, std::vector<THeaderCell>& ACells);
  bool MergeStackedLabels(const TeiTextLine& AHeader, std::vector<THeaderCell>& ACells);
  void AddStackedAmountCell(const TeiTextLine& AHeader, std::vector<THeaderCell>& ACells);
  bool DescriptionLabelBelow(const TeiTextLine& AHeader, std::vector<THeaderCell>& ACells) const;
  bool IsRepeatedHeader(const TeiTextLine& ALine) const;
  bool IsTotalLine(const TeiTextLine& ALine) const;
  // The first segment's text is exactly an allowance or charge label ("Versandkosten").
  static bool IsAllowanceChargeLabel(const QString& AText);
  int ColumnAt(double X) const;
  TeiColumnRole HeaderRoleAt(double X) const;
  static void AppendCell(TRow& ARow, TeiColumnRole ARole, const QString& AText, const TeiRect& ARect);
  bool HasDescriptionColumn() const;
  // Words of letters, some lower-case, no digit: a description's, never a position number.
  static bool IsDescriptionText(const QString& AText);
  void AddLineToRow(TeiTextLine* ALine, TRow& ARow) const;
  // The words of one segment around its description words that belong to the description
  // although they stand under a neighbouring heading; ARoles holds one role per word from AFirst.
  static void KeepDescriptionRun(const TeiTextLine& ALine, int AFirst, std::vector<TeiColumnRole>& ARoles);
  void KeepGroupedNumbers(const TeiTextLine& ALine, int AFirst, std::vector<TeiColumnRole>& ARoles, const TRow& ARow) const;
  static QString LeadingAmount(const QString& AText);
  static QString UnitOfWords(const QString& AText, QString& AWord);
  TeiDecimal SumOfRowAmounts(const std::vector<TRow>& ARows) const;
  // The sum over rows with a quantity or price (the empty decimal when there is none).
  TeiDecimal SumOfItemRows(const std::vector<TRow>& ARows) const;
  bool IsAmountOnlyRow(const TRow& ARow, TeiDecimal& AAmount) const;
  void BuildTableColumns();
  double NumberColumnEnd(const THeaderCell& ACell, const THeaderCell& ANext, double AMiddle) const;
  static bool OnlyPositionText(const TRow& ARow);
  std::vector<TRow> ReadTableRows();
  void RemoveGroupHeaderRows(std::vector<TRow>& ARows) const;
  void AddRowAsLine(const TRow& ARow);

  // ----- totals, tax lines, free line items and gross-to-net
  // One run of the totals step: its candidates, the best candidate per total kind, the tax
  // line rates and the tax base line.
  struct TTotalsRun;
  // Reads one labelled amount line as a tax line, a total or an allowance; true when taken.
  bool MatchTotalLine(TTotalsRun& ARun, const TeiTextLine& ALine, int AK, const QString& ALabel, TeiDecimal AAmount,
                      bool AAfterTable);
  void AddTotalsOfLine(TTotalsRun& ARun, const TeiTextLine& ALine, bool AAfterTable);
  void AddTotalsBelowLabels(TTotalsRun& ARun);
  // The rows of a tax breakdown table whose rates are printed as bare numbers ("19").
  void AddTaxTableRows(TTotalsRun& ARun);
  // Searches the candidates for a consistent net + VAT = gross when the labelled totals do not
  // give one.
  void ResolveTotals(TTotalsRun& ARun);
  // Unlabelled amounts between the table and the net total that make the line sum reach it:
  // allowances (printed negative) and charges whose reason no label table knows.
  void ReconcileAllowanceLines(const TTotalsRun& ARun, const TeiTextLine* ATableEnd);
  // Allowance and charge rows that name their rate, kept when they make the line sum reach the
  // net total.
  void AddRatedAllowances(const TTotalsRun& ARun);
  void ApplyConsistentTotal(TeiFieldKey AKey, const TTotalCand& ACand);
  // Missing totals from the others; true when one was written.
  bool DeriveTotals();
  void SetLineVatRates(const TTotalsRun& ARun);
  void SetLineRatesByTaxTotal(const QStringList& ARates, const TeiDecimal& ATax);
  // The line belongs to an address block with a post code or a street.
  bool IsAddressBlockLine(const TeiTextLine& ALine) const;
  static bool IsTotalLabelText(const QString& AText);

  // ----- supplier memory, VAT exemption and closing checks
  void SupplierField(TeiFieldKey AKey, const QString& AValue, bool AIdentifier);

  // ----- the recognizer's data (declaration order as documented)
  const TeiDocumentLayout* FLayout = nullptr;
  std::unique_ptr<TeiExtractedInvoice> FInv;
  TeiDecimalStyle FStyle = dsAuto;
  bool FUsDates = false;
  int32_t FDe = 0;
  int32_t FEn = 0;
  std::vector<TeiTextLine*> FHeaderLines;
  std::vector<TeiTextLine*> FRowLines;
  std::vector<TColumn> FColumns;
  bool FTableFound = false;
  TeiDecimal FSingleRate;
  std::vector<TBlock> FBlocks;
  int32_t FSellerBlock = -1;
  int32_t FBuyerBlock = -1;
  const TeiTemplate* FTemplate = nullptr;
  TeiTemplateMatch FTemplateMatch;
  TeiFieldKeys FLocked;
  std::shared_ptr<IolLearner> FLearner;
  std::shared_ptr<IolLearner> FFieldLearner;
  std::shared_ptr<IolLearner> FColumnLearner;
  TeiTextLine* FTableHeader = nullptr;
  std::vector<THeaderCell> FTableCells;
  bool FHeaderLineBelow = false;  // the line under the header names the description
  double FLearnedSeller = 0;
  double FLearnedBuyer = 0;
  bool FOwnIsBuyer = false;
  bool FColumnsPreset = false;
  std::vector<TColumn> FHeaderColumns;

private:
  // FHeaderLines and FRowLines only grow; these sets take up what was appended since the last
  // question, so every step can ask about every line without a quadratic walk.
  mutable std::unordered_set<const TeiTextLine*> FHeaderSet;
  mutable std::unordered_set<const TeiTextLine*> FRowSet;
  mutable size_t FHeaderSeen = 0;
  mutable size_t FRowSeen = 0;
};

// Creates a recognizer on the layout, runs it and frees it in every case; exceptions of Run
// pass to the caller. The caller owns the result.
std::unique_ptr<TeiExtractedInvoice> EiRecognize(const TeiDocumentLayout& ALayout, const TeiTemplate* ATemplate,
                                                 std::shared_ptr<IolLearner> ALearner,
                                                 std::shared_ptr<IolLearner> AFieldLearner,
                                                 std::shared_ptr<IolLearner> AColumnLearner);

// The own company names (process-wide): replaced as a whole; names whose normalised form has
// fewer than 3 characters are dropped. Not locked: set by the thread that then recognises.
void EiSetOwnPartyNames(const QStringList& ANames);
// Whether one of the own names occurs in the normalised text.
bool EiHasOwnPartyName(const QString& AText);

// The text split at blanks and tabs, empty parts dropped; its first word; whether it holds a
// digit 0 to 9.
QStringList EiWords(const QString& AText);
QString EiFirstWord(const QString& AText);
bool EiHasDigit(const QString& AText);
// The table column a template's line key names; crNone for keys without a column.
TeiColumnRole EiColumnRoleOfLineKey(TeiLineKey AKey);

// The table step's trace (process-wide, nil by default): while set, the table step appends one
// line per finding to it. Set only by tests and diagnostics, on the recognising thread.
extern QStringList* EiTableTrace;
