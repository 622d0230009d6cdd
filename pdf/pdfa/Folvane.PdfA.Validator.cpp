/*
 * Turns the rule numbers used by the checks into clause texts, collects the findings and runs the
 * check groups. The entry functions at the end pick a flavour, build a TValidator and return what
 * Run yields. During a run the groups report by rule number through AddIssue, which asks RuleText
 * for the clause in the active column, drops rules without one and merges repeats. The active
 * column starts as the part and can be changed separately, before Run, so the checks of one part
 * can be reported under the clauses of another standard. The groups share the validator's fields,
 * which makes their order part of the design.
 */
#include "pdf/pdfa/Folvane.PdfA.Validator.h"

#include "pdf/core/Folvane.Document.h"
#include "pdf/text/Folvane.Font.h"
#include "platform/rtl/FvRtl.StringPool.h"

#include <array>

namespace {

// Clause texts per column: PDF/A-1, -2, -3, -4, PDF/UA-1; nullptr where a rule does not apply.
struct TRuleRow {
  // Used unchecked as an array index when the row index is built, so it must stay within 0 to
  // kRuleCount - 1 and be unique among the rows.
  int32_t Rule;
  // Counted from 0 here, while FRuleCol counts from 1: column 4 is Cols[3].
  std::array<const char*, 5> Cols;
};

constexpr const char* N = nullptr;

// The order of the rows is free, since they are found by rule number. A cell is the clause, a dash
// and the test number, and AddIssue relies on this form when it splits the text. Findings are
// merged by this text, not by rule, so two rules with the same text in one column would share a
// finding.
constexpr TRuleRow kRuleRows[] = {
  // File structure and trailer.
  {0, {"6.1.2-1", "6.1.2-1", "6.1.2-1", "6.1.2-1", N}},
  {1, {"6.1.2-2", "6.1.2-2", "6.1.2-2", "6.1.2-2", N}},
  {2, {"6.1.3-1", "6.1.3-1", "6.1.3-1", "6.1.3-1", N}},
  {3, {"6.1.3-2", "6.1.3-2", "6.1.3-2", "6.1.3-2", N}},
  {4, {"6.1.3-3", "6.1.3-3", "6.1.3-3", "6.1.3-3", N}},
  {5, {N, N, N, "6.1.3-4", N}},
  {6, {N, N, N, "6.1.3-5", N}},
  {7, {"6.1.4-3", N, N, N, N}},
  {8, {"6.1.7-3", "6.1.7.1-3", "6.1.7.1-3", "6.1.6.1-2", N}},
  {9, {"6.1.10-1", "6.1.7.2-1", "6.1.7.2-1", "6.1.6.2-1", N}},
  // Implementation limits.
  {13, {"6.1.12-1", "6.1.13-1", "6.1.13-1", N, N}},
  {14, {"6.1.12-2", "6.1.13-2", "6.1.13-2", N, N}},
  {15, {"6.1.12-3", "6.1.13-3", "6.1.13-3", N, N}},
  {16, {"6.1.12-4", "6.1.13-4", "6.1.13-4", N, N}},
  {17, {"6.1.12-5", N, N, N, N}},
  {18, {"6.1.12-6", N, N, N, N}},
  {19, {"6.1.12-7", "6.1.13-7", "6.1.13-7", N, N}},
  {21, {"6.1.12-9", "6.1.13-9", "6.1.13-9", N, N}},
  // Catalog.
  {23, {"6.1.13-1", N, N, N, N}},
  {24, {N, "6.1.12-1", "6.1.12-1", "6.1.11-1", N}},
  {25, {N, N, N, "6.1.12-1", N}},
  {102, {"6.6.2-3", "6.5.2-1", "6.5.2-1", N, N}},
  {107, {N, "6.4.2-2", "6.4.2-2", "6.4.2-2", N}},
  {141, {N, "6.10-1", "6.10-1", "6.11-1", N}},
  {143, {N, "6.11-1", "6.11-1", "6.12-1", N}},
  // Output intents and colour.
  {29, {"6.2.2-1", "6.2.3-1", "6.2.3-1", "6.2.3-1", N}},
  {30, {"6.2.2-2", "6.2.3-2", "6.2.3-2", "6.2.3-2", N}},
  {31, {N, "6.2.3-3", "6.2.3-3", "6.2.3-3", N}},
  {32, {"6.2.3.2-1", "6.2.4.2-1", "6.2.4.2-1", "6.2.4.2-1", N}},
  {33, {"6.2.3.2-2", N, N, N, N}},
  {34, {N, N, N, "6.2.4.2-3", N}},
  {35, {"6.2.3.3-1", "6.2.4.3-2", "6.2.4.3-2", "6.2.4.3-2", N}},
  {36, {"6.2.3.3-2", "6.2.4.3-3", "6.2.4.3-3", "6.2.4.3-3", N}},
  {37, {"6.2.3.3-3", "6.2.4.3-4", "6.2.4.3-4", "6.2.4.3-4", N}},
  {38, {N, "6.2.4.4-1", "6.2.4.4-1", "6.2.4.4-1", N}},
  // JPEG 2000.
  {39, {N, "6.2.8.3-1", "6.2.8.3-1", "6.2.7.3-1", N}},
  {40, {N, "6.2.8.3-2", "6.2.8.3-2", "6.2.7.3-2", N}},
  {41, {N, "6.2.8.3-3", "6.2.8.3-3", "6.2.7.3-3", N}},
  {42, {N, "6.2.8.3-4", "6.2.8.3-4", "6.2.7.3-4", N}},
  {43, {N, "6.2.8.3-5", "6.2.8.3-5", "6.2.7.3-5", N}},
  // Inline images, content and page boxes.
  {10, {"6.1.10-2", "6.1.10-1", "6.1.10-1", "6.1.9-1", N}},
  {20, {"6.1.12-8", "6.1.13-8", "6.1.13-8", N, N}},
  {22, {N, "6.1.13-11", "6.1.13-11", N, N}},
  {26, {"6.2.10-1", "6.2.2-1", "6.2.2-1", "6.2.2-1", N}},
  {27, {N, "6.2.2-2", "6.2.2-2", "6.2.2-2", N}},
  {28, {N, N, N, "6.2.2-3", N}},
  // Graphics state, images and XObjects.
  {44, {"6.2.4-1", "6.2.8-1", "6.2.8-1", "6.2.7.1-1", N}},
  {45, {"6.2.4-2", "6.2.8-2", "6.2.8-2", "6.2.7.1-2", N}},
  {46, {"6.2.4-3", "6.2.8-3", "6.2.8-3", "6.2.7.1-3", N}},
  {47, {"6.2.4-4", "6.2.8-4", "6.2.8-4", "6.2.7.1-4", N}},
  {48, {"6.2.4-5", "6.2.8-5", "6.2.8-5", "6.2.7.1-5", N}},
  {49, {"6.2.5-1", "6.2.9-1", "6.2.9-1", "6.2.8.1-1", N}},
  {50, {"6.2.6-1", "6.2.9-2", "6.2.9-2", "6.2.8.2-1", "7.20-1"}},
  {51, {"6.2.7-1", "6.2.9-3", "6.2.9-3", N, N}},
  {52, {"6.2.8-1", "6.2.5-1", "6.2.5-1", "6.2.5-1", N}},
  {53, {"6.2.8-2", "6.2.5-2", "6.2.5-2", "6.2.5-2", N}},
  {54, {N, "6.2.5-3", "6.2.5-3", "6.2.5-3", N}},
  {55, {N, "6.2.5-4", "6.2.5-4", "6.2.5-4", N}},
  {56, {N, "6.2.5-5", "6.2.5-5", "6.2.5-5", N}},
  {57, {"6.2.9-1", "6.2.6-1", "6.2.6-1", N, N}},
  {58, {"6.4-4", "6.2.10-1", "6.2.10-1", "6.2.9-1", N}},
  {59, {N, "6.2.10-2", "6.2.10-2", "6.2.9-2", N}},
  {60, {"6.4-1", N, N, N, N}},
  {61, {"6.4-2", N, N, N, N}},
  {62, {"6.4-3", N, N, N, N}},
  {63, {"6.4-5", N, N, N, N}},
  {64, {"6.4-6", N, N, N, N}},
  // Fonts.
  {65, {"6.3.2-1", "6.2.11.2-1", "6.2.11.2-1", "6.2.10.2-1", N}},
  {66, {"6.3.2-2", "6.2.11.2-2", "6.2.11.2-2", "6.2.10.2-2", N}},
  {67, {"6.3.2-3", "6.2.11.2-3", "6.2.11.2-3", "6.2.10.2-3", N}},
  {68, {"6.3.2-4", "6.2.11.2-4", "6.2.11.2-4", "6.2.10.2-4", N}},
  {69, {"6.3.2-5", "6.2.11.2-5", "6.2.11.2-5", "6.2.10.2-5", N}},
  {70, {"6.3.2-6", "6.2.11.2-6", "6.2.11.2-6", "6.2.10.2-6", N}},
  {71, {"6.3.2-7", "6.2.11.2-7", "6.2.11.2-7", "6.2.10.2-7", N}},
  {72, {"6.3.3.1-1", "6.2.11.3.1-1", "6.2.11.3.1-1", "6.2.10.3.1-1", "7.21.3.1-1"}},
  {73, {"6.3.3.2-1", "6.2.11.3.2-1", "6.2.11.3.2-1", "6.2.10.3.2-1", "7.21.3.2-1"}},
  {74, {"6.3.3.3-1", N, N, N, "7.21.3.3-1"}},
  {75, {"6.3.4-1", "6.2.11.4.1-1", "6.2.11.4.1-1", "6.2.10.4.1-1", "7.21.4.1-1"}},
  {76, {"6.3.5-1", "6.2.11.4.1-2", "6.2.11.4.1-2", "6.2.10.4.1-2", "7.21.4.1-2"}},
  {77, {"6.3.5-2", N, N, N, "7.21.4.2-1"}},
  {78, {"6.3.5-3", "6.2.11.4.2-2", "6.2.11.4.2-2", N, "7.21.4.2-2"}},
  {79, {"6.3.6-1", "6.2.11.5-1", "6.2.11.5-1", "6.2.10.5-1", "7.21.5-1"}},
  {80, {"6.3.7-1", "6.2.11.6-2", "6.2.11.6-2", "6.2.10.6-2", "7.21.6-2"}},
  {81, {"6.3.7-2", "6.2.11.6-3", "6.2.11.6-3", "6.2.10.6-3", "7.21.6-3"}},
  {82, {"6.3.7-3", "6.2.11.6-4", "6.2.11.6-4", "6.2.10.6-4", "7.21.6-4"}},
  {83, {N, "6.2.11.6-1", "6.2.11.6-1", "6.2.10.6-1", "7.21.6-1"}},
  {84, {"6.3.8-1", "6.2.11.7.2-1", "6.2.11.7.2-1", N, "7.21.7-1"}},
  {85, {N, "6.2.11.7.2-2", "6.2.11.7.2-2", "6.2.10.7-1", "7.21.7-2"}},
  {86, {N, "6.2.11.8-1", "6.2.11.8-1", "6.2.10.9-1", "7.21.8-1"}},
  // Annotations, actions and forms.
  {87, {"6.5.2-1", "6.3.1-1", "6.3.1-1", "6.3.1-1", N}},
  {88, {"6.5.3-1", N, N, N, N}},
  {89, {"6.5.3-2", "6.3.2-1", "6.3.2-1", "6.3.2-1", N}},
  {90, {N, "6.3.2-2", "6.3.2-2", "6.3.2-2", N}},
  {91, {"6.5.3-3", N, N, N, N}},
  {92, {"6.5.3-4", "6.3.3-2", "6.3.3-2", "6.3.3-2", N}},
  {93, {"6.5.3-5", "6.3.3-3", "6.3.3-3", "6.3.3-3", N}},
  {94, {"6.5.3-6", "6.3.3-4", "6.3.3-4", "6.3.3-4", N}},
  {95, {N, "6.3.3-1", "6.3.3-1", "6.3.3-1", N}},
  {96, {"6.9-2", N, N, N, N}},
  {97, {"6.6.1-1", "6.5.1-1", "6.5.1-1", "6.6.1-1", N}},
  {98, {"6.6.1-2", "6.5.1-2", "6.5.1-2", "6.6.1-2", N}},
  {99, {"6.6.1-3", "6.4.1-1", "6.4.1-1", "6.4.1-1", N}},
  {100, {"6.6.2-1", N, N, N, N}},
  {101, {"6.6.2-2", "6.4.1-2", "6.4.1-2", N, N}},
  {103, {N, "6.5.2-2", "6.5.2-2", N, N}},
  {104, {N, N, N, "6.6.3-1", N}},
  {105, {"6.9-1", "6.4.1-3", "6.4.1-3", "6.4.1-2", N}},
  {106, {N, "6.4.2-1", "6.4.2-1", "6.4.2-1", N}},
  {142, {N, "6.10-2", "6.10-2", "6.11-2", N}},
  // Embedded files, optional content and structure.
  {11, {"6.1.11-1", N, N, N, N}},
  {12, {"6.1.11-2", N, N, N, N}},
  {127, {"6.8.2.2-1", "6.7.2.2-1", "6.7.2.2-1", N, N}},
  {128, {"6.8.3.3-1", "6.7.3.3-1", "6.7.3.3-1", N, N}},
  {129, {"6.8.3.4-1", "6.7.3.4-1", "6.7.3.4-1", N, N}},
  {130, {"6.8.4-1", "6.7.4-1", "6.7.4-1", N, N}},
  {131, {N, "6.8-2", "6.8-2", "6.9-2", "7.11-1"}},
  {132, {N, "6.8-5", N, "6.9-3", N}},
  {133, {N, N, "6.8-1", "6.9-1", N}},
  {134, {N, N, "6.8-3", "6.9-4", N}},
  {135, {N, N, "6.8-4", N, N}},
  {136, {N, N, N, "6.9-5", N}},
  {137, {N, "6.9-1", "6.9-1", "6.10-1", "7.10-1"}},
  {138, {N, "6.9-2", "6.9-2", "6.10-2", N}},
  {139, {N, "6.9-3", "6.9-3", "6.10-3", N}},
  {140, {N, "6.9-4", "6.9-4", N, "7.10-2"}},
  // Metadata.
  {108, {"6.7.2-1", "6.6.2.1-1", "6.6.2.1-1", "6.7.2.1-1", "7.1-8"}},
  {109, {"6.7.2-2", N, N, N, N}},
  {110, {"6.7.3-1", N, N, N, N}},
  {111, {"6.7.3-2", N, N, N, N}},
  {112, {"6.7.3-3", N, N, N, N}},
  {113, {"6.7.3-4", N, N, N, N}},
  {114, {"6.7.3-5", N, N, N, N}},
  {115, {"6.7.3-6", N, N, N, N}},
  {116, {"6.7.3-7", N, N, N, N}},
  {117, {"6.7.3-8", N, N, N, N}},
  {118, {"6.7.5-1", "6.6.2.1-2", "6.6.2.1-2", "6.7.2.1-2", N}},
  {119, {"6.7.5-2", "6.6.2.1-3", "6.6.2.1-3", "6.7.2.1-3", N}},
  {120, {"6.7.9-1", "6.6.2.1-4", "6.6.2.1-4", "6.7.2.1-4", N}},
  {121, {"6.7.9-2", "6.6.2.3.1-1", "6.6.2.3.1-1", N, N}},
  {122, {"6.7.9-3", "6.6.2.3.1-2", "6.6.2.3.1-2", N, N}},
  {123, {"6.7.11-1", "6.6.4-1", "6.6.4-1", "6.7.3-1", N}},
  {124, {"6.7.11-2", "6.6.4-2", "6.6.4-2", "6.7.3-2", N}},
  {125, {"6.7.11-3", "6.6.4-3", "6.6.4-3", "6.7.3-3", N}},
  {126, {N, N, N, "6.7.3-5", N}},
};

// What the program keeps of the rows: the rule numbers and the clause texts in a string pool
// (five cells a row, "" where a rule does not apply), so the table needs no relocation at start.
constexpr size_t kRowCount = std::size(kRuleRows);

// The lambda is called on the spot, which allows a loop in the initialiser of a constant computed
// at compile time.
constexpr std::array<int32_t, kRowCount> kRowRules = [] {
  std::array<int32_t, kRowCount> rules{};
  for (size_t i = 0; i < kRowCount; ++i) rules[i] = kRuleRows[i].Rule;
  return rules;
}();

// The array is wrapped in a struct because a function, and so the lambda below, cannot return a
// plain C array.
struct TRuleCells {
  const char* Cells[5 * kRowCount];
};

constexpr TRuleCells kRuleCellList = [] {
  TRuleCells cells{};
  for (size_t i = 0; i < kRowCount; ++i)
    for (size_t c = 0; c < 5; ++c) {
      const char* text = kRuleRows[i].Cols[c];
      // Evaluated at compile time, so an empty text in the table breaks the build. It has to,
      // because "" is the mark for "no clause" from here on.
      if (text && !*text) throw "an empty clause text would read as no clause";
      // Rows are laid end to end, five cells each; RuleText must use the same formula to find a
      // cell again.
      cells.Cells[5 * i + c] = text ? text : "";
    }
  return cells;
}();

constexpr auto kRuleCells = FV_STRING_POOL(kRuleCellList.Cells);

// One more than the highest rule number, 143. A new rule 144 needs this raised, as it sizes the
// index array and bounds the range test in RuleText.
constexpr int32_t kRuleCount = 144;

// Row index by rule number, -1 for rules whose checks are not part of this build yet.
const std::array<int32_t, kRuleCount>& RuleRowIndex()
{
  // Built once, on the first call; the language guarantees that initialising a local static is
  // safe when threads race for it.
  static const std::array<int32_t, kRuleCount> index = [] {
    std::array<int32_t, kRuleCount> result;
    // Needed because the array starts uninitialised, and because 0 could not serve as the mark for
    // a missing rule: it is a valid row.
    result.fill(-1);
    for (size_t i = 0; i < kRowCount; ++i) result[size_t(kRowRules[i])] = int32_t(i);
    return result;
  }();
  return index;
}

}  // namespace

// The part doubles as the starting column, since columns 1 to 4 are the PDF/A parts in order.
TValidator::TValidator(TpdfDocument& ADocument, const TpdfAFlavour& AFlavour)
    : FDoc(ADocument), FPart(AFlavour.Part), FLevel(AFlavour.Level), FRuleCol(AFlavour.Part)
{
}

QString TValidator::RuleText(int32_t ARule) const
{
  // A number or column out of range gives an empty text, which AddIssue treats like a rule that
  // does not apply.
  if (ARule < 0 || ARule >= kRuleCount || FRuleCol < 1 || FRuleCol > 5) return QString();
  const int32_t row = RuleRowIndex()[size_t(ARule)];
  if (row < 0) return QString();
  // Rule 13, for example, stands in row 10, so in column 1 its cell is 5 * 10 + 0 = 50,
  // "6.1.12-1".
  const size_t cell = 5 * size_t(row) + size_t(FRuleCol - 1);
  return kRuleCells.Length(cell) > 0 ? QString::fromLatin1(kRuleCells[cell], qsizetype(kRuleCells.Length(cell))) : QString();
}

// Keeps one finding per clause text. FIndex maps the text to a position in FIssues; a position
// stays valid when the vector grows, where a pointer would not.
void TValidator::AddIssue(int32_t ARule, const QString& AMessage)
{
  const QString text = RuleText(ARule);
  if (text.isEmpty()) return;
  const auto found = FIndex.constFind(text);
  if (found != FIndex.constEnd()) {
    // A repeat raises the count alone; its message is discarded, so the finding shows the details
    // of the first occurrence.
    ++FIssues[size_t(*found)].Count;
    return;
  }
  TpdfAIssue issue;
  // The last dash separates clause and test: "6.1.13-11" becomes clause "6.1.13" and test 11. If
  // the tail is not a number, the test is 0.
  const qsizetype dash = text.lastIndexOf(u'-');
  issue.Clause = dash >= 0 ? text.left(dash) : text;
  if (dash >= 0) {
    bool ok = false;
    const int32_t test = text.mid(dash + 1, 5).toInt(&ok);
    issue.Test = ok ? test : 0;
  }
  issue.Count = 1;
  issue.Message = AMessage;
  // Must come before push_back, while the size still equals the position the new finding will
  // take.
  FIndex.insert(text, int32_t(FIssues.size()));
  FIssues.push_back(std::move(issue));
}

TpdfDict* TValidator::AsDict(TpdfObject* AObject) { return PdfResolveDict(FDoc, AObject); }

QByteArray TValidator::DecodedData(TpdfStream* AStream)
{
  try {
    return FDoc.StreamData(AStream);
  } catch (const EpdfError&) {
    // A caller cannot tell a failed decode from a stream that is really empty. Exceptions of other
    // types pass through.
    return QByteArray();
  }
}

// Neither FIssues nor FIndex is cleared here, so a second run would add its counts to those of the
// first.
std::vector<TpdfAIssue> TValidator::Run()
{
  CheckFileStructure();
  ScanObjects();
  CheckCatalog();
  CheckOutputIntents();
  CheckMetadata();
  CheckInfo4();
  CheckPages();
  CheckAnnotations();
  // Judges the font uses gathered in FFonts, so it has to follow the groups that walk the content
  // and record them.
  CheckFontUses();
  CheckDocumentActions();
  CheckAcroForm();
  CheckEmbeddedFiles();
  CheckOptionalContent();
  CheckTagging();
  // A member is copied on return, so Issues() still gives the findings afterwards.
  return FIssues;
}

void TValidator::CheckInfo4()
{
  // An explicit return, since an Info dictionary with ordinary entries is no fault in the other
  // parts.
  if (FPart != 4) return;
  TpdfDict* info = PdfInfoDict(FDoc, false);
  if (!info) return;
  TpdfDict* catalog = FDoc.Catalog();
  // An Info dictionary is tolerated in part 4 just when the catalog has /PieceInfo; a missing
  // catalog counts as lacking it.
  if (!catalog || !catalog->Has(u"PieceInfo")) AddIssue(5, QStringLiteral("Info-Verzeichnis in PDF/A-4 ohne /PieceInfo."));
  // Exactly one entry, and that one /ModDate: an empty dictionary is reported as well.
  if (info->Count() != 1 || !info->Has(u"ModDate"))
    AddIssue(6, QStringLiteral("Info-Verzeichnis darf nur /ModDate enthalten."));
}

bool InCommaList(const QString& AList, const QString& AName)
{
  // Enclosing the name in commas makes whole entries match: in ",FlateDecode," the name "Flate"
  // becomes ",Flate," and is not found. The list must therefore begin and end with a comma.
  return !AName.isEmpty() && AList.contains(u',' + AName + u',');
}

bool InArray(const QString* AItems, int32_t AHigh, const QString& AText)
{
  // AHigh is the last valid index, not the count: a list of three items is passed with 2, and -1
  // stands for an empty one.
  for (int32_t i = 0; i <= AHigh; ++i)
    if (AItems[i] == AText) return true;
  return false;
}

std::vector<TpdfAIssue> PdfAValidate(TpdfDocument& ADocument, const TpdfAFlavour& AFlavour)
{
  // Tested before the validator exists, because the constructor takes the part over unchecked as
  // part and rule column.
  if (!AFlavour.IsValid()) throw EpdfError(QStringLiteral("Unbekannte PDF/A-Variante."));
  TValidator validator(ADocument, AFlavour);
  return validator.Run();
}

std::vector<TpdfAIssue> PdfAValidateForUA(TpdfDocument& ADocument)
{
  // The checks follow their part 2 branches, while the clause texts come from column 5.
  TValidator validator(ADocument, TpdfAFlavour::Make(2, u'U'));
  validator.SetRuleColumn(5);
  return validator.Run();
}

std::vector<TpdfAIssue> PdfAValidatePart(TpdfDocument& ADocument, int32_t APart)
{
  // Part 4 gets a null level because plain PDF/A-4 has no conformance letter.
  TpdfAFlavour flavour = TpdfAFlavour::Make(APart, APart == 4 ? QChar() : QChar(u'B'));
  TpdfAFlavour claimed;
  // The document's claim counts only when it names the requested part: asked for part 2, a file
  // claiming 2U is checked as 2U, but one claiming 1A is checked as 2B. A number outside 1 to 4
  // skips the lookup and is left to the validity test in PdfAValidate.
  if (APart >= 1 && APart <= 4 && PdfAFlavourOfDocument(ADocument, claimed) && claimed.Part == APart) flavour = claimed;
  return PdfAValidate(ADocument, flavour);
}
