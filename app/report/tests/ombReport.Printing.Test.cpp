/*
 * Checks how a print job is laid out into sheet sides and how a report reaches the registered
 * print backend. The plan tests feed page counts and settings from two tables to ZrPlanPrintJob
 * and compare either a compact text of the resulting sides or the message of the error thrown. The
 * later tests cover default settings, paper source lookup and the registry. A registered backend
 * stays in place after the call that sets it, so the registry test empties the slot both before
 * and after its work.
 */
#include "app/report/ombReport.Printing.h"

#include <gtest/gtest.h>

namespace {

// One side per token: page number 1-based or "-" for blank, then "*" when it starts a sheet,
// then "F" or "O" for the first or other tray.
std::string Sides(const std::vector<TzrPlannedPage>& APlan)
{
  std::string out;
  for (const TzrPlannedPage& p : APlan) {
    if (!out.empty()) out += ' ';
    if (p.PageIndex < 0) out += '-';
    else out.append(std::to_string(p.PageIndex + 1));
    if (p.FirstOfSheet) out += '*';
    // A "?" stands for a source that is neither of the two names the test sets, so a wrong tray
    // shows up as a text mismatch.
    out += p.Source == QLatin1String("first") ? 'F' : p.Source == QLatin1String("other") ? 'O' : '?';
    // The copy number follows the "c": "3*Oc2" is page 3 starting a sheet from the other tray in
    // copy 2.
    out += 'c';
    out.append(std::to_string(p.Copy));
  }
  return out;
}

struct TPlanCase {
  const char* Name;
  int Pages;
  int Copies;
  bool Collate;
  TzrDuplex Duplex;
  // Page numbers are 1-based and inclusive. A From of 0 starts at the first page and a To of 0
  // runs to the last.
  int From, To;
  const char* Expected;
};

// Collated duplex pads an odd copy with a blank back so that the next copy starts on a new sheet,
// but adds none after the last copy. Uncollated duplex gives each copy of a page its own sheet,
// blank back included even at the end. The first tray goes with the first printed page, not with
// page 1: pages 4 to 9 of 5 give "4*F" and "5*O".
const TPlanCase kPlanCases[] = {
  {"CollatedDuplexBlankBetweenCopies", 3, 2, true, dxLongEdge, 0, 0,
   "1*Fc1 2Fc1 3*Oc1 -Oc1 1*Fc2 2Fc2 3*Oc2"},
  {"CollatedSimplex", 3, 2, true, dxNone, 0, 0, "1*Fc1 2*Oc1 3*Oc1 1*Fc2 2*Oc2 3*Oc2"},
  {"UncollatedSimplex", 2, 3, false, dxNone, 0, 0, "1*Fc1 1*Fc2 1*Fc3 2*Oc1 2*Oc2 2*Oc3"},
  {"UncollatedDuplex", 2, 2, false, dxShortEdge, 0, 0, "1*Fc1 -Fc1 1*Fc2 -Fc2 2*Oc1 -Oc1 2*Oc2 -Oc2"},
  {"ZeroCopiesPrintOne", 2, 0, false, dxNone, 0, 0, "1*Fc1 2*Oc1"},
  {"SingleCopyIgnoresCollation", 2, 1, false, dxLongEdge, 0, 0, "1*Fc1 2Fc1"},
  {"ToPageBeyondCountClamped", 5, 1, true, dxNone, 4, 9, "4*Fc1 5*Oc1"},
  {"FromPageOnly", 5, 1, true, dxNone, 5, 0, "5*Fc1"},
  {"EvenCountNoBlank", 2, 2, true, dxLongEdge, 0, 0, "1*Fc1 2Fc1 1*Fc2 2Fc2"},
};

class PrintPlanTest : public testing::TestWithParam<TPlanCase> {};

TEST_P(PrintPlanTest, Sides)
{
  const TPlanCase& c = GetParam();
  TzrPrintSettings s = ZrDefaultPrintSettings();
  s.Copies = c.Copies;
  s.Collate = c.Collate;
  s.Duplex = c.Duplex;
  s.FromPage = c.From;
  s.ToPage = c.To;
  s.SourceFirst = QStringLiteral("first");
  s.SourceOther = QStringLiteral("other");
  EXPECT_EQ(Sides(ZrPlanPrintJob(c.Pages, s)), c.Expected);
}

// Name becomes part of the googletest test name, so it must be unique in the table and hold just
// letters and digits.
INSTANTIATE_TEST_SUITE_P(Report, PrintPlanTest, testing::ValuesIn(kPlanCases),
                         [](const auto& I) { return std::string(I.param.Name); });

struct TPlanErrorCase {
  const char* Name;
  int Pages;
  int Copies;
  int From, To;
  const char* Message;
};

// The message quotes the range as entered: 7 to 0 of 5 pages reads "7–0", although a To of 0
// otherwise means the last page.
const TPlanErrorCase kPlanErrors[] = {
  {"NoPages", 0, 1, 0, 0, "Keine Seiten zum Drucken."},
  {"NegativePages", -3, 1, 0, 0, "Keine Seiten zum Drucken."},
  {"ReversedRange", 5, 1, 4, 2, "Seitenbereich 4–2 ist leer."},
  {"FromBeyondEnd", 5, 1, 7, 0, "Seitenbereich 7–0 ist leer."},
  {"ThousandCopies", 5, 1000, 0, 0, "Höchstens 999 Kopien."},
};

class PrintPlanErrorTest : public testing::TestWithParam<TPlanErrorCase> {};

TEST_P(PrintPlanErrorTest, Raises)
{
  const TPlanErrorCase& c = GetParam();
  TzrPrintSettings s = ZrDefaultPrintSettings();
  s.Copies = c.Copies;
  s.FromPage = c.From;
  s.ToPage = c.To;
  try {
    ZrPlanPrintJob(c.Pages, s);
    // Reached when planning returns normally; FAIL records the failure and leaves the test.
    FAIL() << "no error";
  } catch (const EzrPrintError& e) {
    EXPECT_EQ(e.Message(), QString::fromUtf8(c.Message));
  }
}

INSTANTIATE_TEST_SUITE_P(Report, PrintPlanErrorTest, testing::ValuesIn(kPlanErrors),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(PrintPlan, NineHundredNinetyNineCopiesPlan)
{
  TzrPrintSettings s = ZrDefaultPrintSettings();
  s.Copies = 999;
  s.Duplex = dxLongEdge;
  const auto plan = ZrPlanPrintJob(3, s);
  // Three pages and a blank back make 4 sides per copy, less the blank that the last copy does not
  // get: 999 * 4 - 1 = 3995.
  EXPECT_EQ(plan.size(), 999u * 4 - 1);
  EXPECT_EQ(plan.back().Copy, 999);
  EXPECT_EQ(plan.back().PageIndex, 2);
}

TEST(PrintPlan, OtherTrayDefaultsToFirst)
{
  TzrPrintSettings s = ZrDefaultPrintSettings();
  // SourceOther keeps its default. Page 2 starts a second simplex sheet, which would come from the
  // other tray, so it shows the fallback.
  s.SourceFirst = QStringLiteral("7");
  const auto plan = ZrPlanPrintJob(2, s);
  ASSERT_EQ(plan.size(), 2u);
  EXPECT_EQ(plan[1].Source, QStringLiteral("7"));
}

TEST(PrintSettings, Defaults)
{
  const TzrPrintSettings s = ZrDefaultPrintSettings();
  EXPECT_EQ(s.Copies, 1);
  EXPECT_TRUE(s.Collate);
  EXPECT_EQ(s.Duplex, dxNone);
  EXPECT_TRUE(s.PrinterName.isEmpty());
  EXPECT_EQ(s.FromPage, 0);
  EXPECT_EQ(s.Dpi, 0);
  EXPECT_FALSE(s.Monochrome);
}

TEST(PrinterInfo, FindSourceAndResolve)
{
  TzrPrinterInfo info;
  info.Sources = {{QStringLiteral("1"), QStringLiteral("Oberer Schacht")}, {QStringLiteral("15"), QStringLiteral("Auto")},
                  {QStringLiteral("4"), QStringLiteral("15")}};
  // Names match regardless of case, and the result is an index into Sources.
  EXPECT_EQ(info.FindSource(QStringLiteral("oberer SCHACHT")), 0);
  EXPECT_EQ(info.FindSource(QStringLiteral("15")), 1);  // the id of the second before the name of the third
  EXPECT_EQ(info.FindSource(QStringLiteral("4")), 2);
  EXPECT_EQ(info.FindSource(QStringLiteral("Kassette")), -1);
  // Resolving turns a name into an id: "auto" matches the second source and yields "15". An
  // unknown name yields an empty string, not an error.
  EXPECT_EQ(ZrResolvePaperSource(info, QStringLiteral("auto")), QStringLiteral("15"));
  EXPECT_EQ(ZrResolvePaperSource(info, QString()), QString());
  EXPECT_EQ(ZrResolvePaperSource(info, QStringLiteral("Kassette")), QString());
}

class TRecordingBackend : public IzrPrintBackend {
public:
  QString Name() override { return QStringLiteral("Test"); }
  std::vector<TzrPrinterInfo> Printers() override { return {}; }
  QString DefaultPrinter() override { return {}; }
  TzrPrinterInfo PrinterInfo(const QString&) override { return {}; }
  void Print(const TzrRenderedReport& AReport, const TzrPrintSettings& ASettings) override
  {
    // Thirteen copies make this backend fail, before the title is recorded.
    if (ASettings.Copies == 13) throw EzrPrintError(QStringLiteral("Drucker offline."));
    Printed = AReport.Title;
  }
  QString Printed;
};

TEST(PrintRegistry, EmptySlotRaisesThenBackendPrints)
{
  ZrRegisterPrintBackend(nullptr);
  TzrRenderedReport report(QStringLiteral("Rechnung"));
  try {
    ZrPrintReport(report, ZrDefaultPrintSettings());
    FAIL() << "no error";
  } catch (const EzrPrintError& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Drucken wird auf dieser Plattform nicht unterstützt."));
  }
  auto backend = std::make_shared<TRecordingBackend>();
  ZrRegisterPrintBackend(backend);
  EXPECT_EQ(ZrPrintBackend().get(), backend.get());
  ZrPrintReport(report, ZrDefaultPrintSettings());
  EXPECT_EQ(backend->Printed, QStringLiteral("Rechnung"));
  TzrPrintSettings s = ZrDefaultPrintSettings();
  // The backend's own exception must reach the caller of ZrPrintReport with its message intact.
  s.Copies = 13;
  try {
    ZrPrintReport(report, s);
    FAIL() << "no error";
  } catch (const EzrPrintError& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Drucker offline."));
  }
  ZrRegisterPrintBackend(nullptr);
  EXPECT_EQ(ZrPrintBackend(), nullptr);
  // The local pointer is the sole owner again, so the registry has released its share.
  EXPECT_EQ(backend.use_count(), 1);
}

}  // namespace
