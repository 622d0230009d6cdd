#include "pdf/pdfa/Folvane.PdfA.Validator.h"

#include "pdf/core/Folvane.Document.h"

#include <array>

namespace {

// Clause texts per column: PDF/A-1, -2, -3, -4, PDF/UA-1; nullptr where a rule does not apply.
struct TRuleRow {
  int32_t Rule;
  std::array<const char*, 5> Cols;
};

constexpr const char* N = nullptr;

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

constexpr int32_t kRuleCount = 144;

// Row index by rule number, -1 for rules whose checks are not part of this build yet.
const std::array<int32_t, kRuleCount>& RuleRowIndex()
{
  static const std::array<int32_t, kRuleCount> index = [] {
    std::array<int32_t, kRuleCount> result;
    result.fill(-1);
    for (size_t i = 0; i < std::size(kRuleRows); ++i) result[size_t(kRuleRows[i].Rule)] = int32_t(i);
    return result;
  }();
  return index;
}

}  // namespace

TValidator::TValidator(TpdfDocument& ADocument, const TpdfAFlavour& AFlavour)
    : FDoc(ADocument), FPart(AFlavour.Part), FLevel(AFlavour.Level), FRuleCol(AFlavour.Part)
{
}

QString TValidator::RuleText(int32_t ARule) const
{
  if (ARule < 0 || ARule >= kRuleCount || FRuleCol < 1 || FRuleCol > 5) return QString();
  const int32_t row = RuleRowIndex()[size_t(ARule)];
  if (row < 0) return QString();
  const char* text = kRuleRows[row].Cols[size_t(FRuleCol - 1)];
  return text ? QString::fromLatin1(text) : QString();
}

void TValidator::AddIssue(int32_t ARule, const QString& AMessage)
{
  const QString text = RuleText(ARule);
  if (text.isEmpty()) return;
  const auto found = FIndex.constFind(text);
  if (found != FIndex.constEnd()) {
    ++FIssues[size_t(*found)].Count;
    return;
  }
  TpdfAIssue issue;
  const qsizetype dash = text.lastIndexOf(u'-');
  issue.Clause = dash >= 0 ? text.left(dash) : text;
  if (dash >= 0) {
    bool ok = false;
    const int32_t test = text.mid(dash + 1, 5).toInt(&ok);
    issue.Test = ok ? test : 0;
  }
  issue.Count = 1;
  issue.Message = AMessage;
  FIndex.insert(text, int32_t(FIssues.size()));
  FIssues.push_back(std::move(issue));
}

TpdfDict* TValidator::AsDict(TpdfObject* AObject) { return PdfResolveDict(FDoc, AObject); }

QByteArray TValidator::DecodedData(TpdfStream* AStream)
{
  try {
    return FDoc.StreamData(AStream);
  } catch (const EpdfError&) {
    return QByteArray();
  }
}

std::vector<TpdfAIssue> TValidator::Run()
{
  CheckFileStructure();
  ScanObjects();
  CheckCatalog();
  CheckOutputIntents();
  CheckMetadata();
  CheckInfo4();
  // Pages, annotations, fonts, actions, forms, embedded files, optional content and tagging
  // join here as their groups are built.
  return FIssues;
}

void TValidator::CheckInfo4()
{
  if (FPart != 4) return;
  TpdfDict* info = PdfInfoDict(FDoc, false);
  if (!info) return;
  TpdfDict* catalog = FDoc.Catalog();
  if (!catalog || !catalog->Has(u"PieceInfo")) AddIssue(5, QStringLiteral("Info-Verzeichnis in PDF/A-4 ohne /PieceInfo."));
  if (info->Count() != 1 || !info->Has(u"ModDate"))
    AddIssue(6, QStringLiteral("Info-Verzeichnis darf nur /ModDate enthalten."));
}

bool InCommaList(const QString& AList, const QString& AName)
{
  return !AName.isEmpty() && AList.contains(u',' + AName + u',');
}

bool InArray(const QString* AItems, int32_t AHigh, const QString& AText)
{
  for (int32_t i = 0; i <= AHigh; ++i)
    if (AItems[i] == AText) return true;
  return false;
}

std::vector<TpdfAIssue> PdfAValidate(TpdfDocument& ADocument, const TpdfAFlavour& AFlavour)
{
  if (!AFlavour.IsValid()) throw EpdfError(QStringLiteral("Unbekannte PDF/A-Variante."));
  TValidator validator(ADocument, AFlavour);
  return validator.Run();
}

std::vector<TpdfAIssue> PdfAValidateForUA(TpdfDocument& ADocument)
{
  TValidator validator(ADocument, TpdfAFlavour::Make(2, u'U'));
  validator.SetRuleColumn(5);
  return validator.Run();
}

std::vector<TpdfAIssue> PdfAValidatePart(TpdfDocument& ADocument, int32_t APart)
{
  TpdfAFlavour flavour = TpdfAFlavour::Make(APart, APart == 4 ? QChar() : QChar(u'B'));
  TpdfAFlavour claimed;
  if (APart >= 1 && APart <= 4 && PdfAFlavourOfDocument(ADocument, claimed) && claimed.Part == APart) flavour = claimed;
  return PdfAValidate(ADocument, flavour);
}
