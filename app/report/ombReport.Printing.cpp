/*
 * Hands rendered reports to the back-end held in one process-wide slot and works out which report
 * page lands on which physical side. A back-end has to be registered before printing, or printing
 * raises an error. Planning and tray lookup depend on their arguments alone and work without a
 * back-end.
 */
#include "app/report/ombReport.Printing.h"

#include "platform/rtl/FvRtl.Format.h"

namespace {

std::shared_ptr<IzrPrintBackend>& Slot()
{
  static std::shared_ptr<IzrPrintBackend> slot;
  return slot;
}

}  // namespace

int TzrPrinterInfo::FindSource(const QString& ANameOrId) const
{
  for (size_t i = 0; i < Sources.size(); ++i) {
    if (Sources[i].Name.compare(ANameOrId, Qt::CaseInsensitive) == 0 || Sources[i].Id.compare(ANameOrId, Qt::CaseInsensitive) == 0)
      return int(i);
  }
  return -1;
}

TzrPrintSettings ZrDefaultPrintSettings()
{
  TzrPrintSettings s;
  s.Copies = 1;
  s.Collate = true;
  s.Duplex = dxNone;
  return s;
}

void ZrRegisterPrintBackend(std::shared_ptr<IzrPrintBackend> ABackend) { Slot() = std::move(ABackend); }

std::shared_ptr<IzrPrintBackend> ZrPrintBackend() { return Slot(); }

void ZrPrintReport(const TzrRenderedReport& AReport, const TzrPrintSettings& ASettings)
{
  // The local reference keeps the back-end alive through Print even if the slot is emptied
  // meanwhile.
  const std::shared_ptr<IzrPrintBackend> backend = Slot();
  if (!backend) throw EzrPrintError(QStringLiteral("Drucken wird auf dieser Plattform nicht unterstützt."));  // fvtr
  backend->Print(AReport, ASettings);
}

std::vector<TzrPlannedPage> ZrPlanPrintJob(int APageCount, const TzrPrintSettings& ASettings)
{
  if (APageCount <= 0) throw EzrPrintError(QStringLiteral("Keine Seiten zum Drucken."));  // fvtr
  const int from = ASettings.FromPage <= 0 ? 1 : ASettings.FromPage;
  const int to = ASettings.ToPage <= 0 || ASettings.ToPage > APageCount ? APageCount : ASettings.ToPage;
  if (to < from)
    throw EzrPrintError(FvFormat("Seitenbereich %d–%d ist leer.", {ASettings.FromPage, ASettings.ToPage}));
  const int copies = ASettings.Copies <= 0 ? 1 : ASettings.Copies;
  if (copies >= 1000) throw EzrPrintError(QStringLiteral("Höchstens 999 Kopien."));  // fvtr
  const QString other = ASettings.SourceOther.isEmpty() ? ASettings.SourceFirst : ASettings.SourceOther;
  const bool duplex = ASettings.Duplex != dxNone;

  std::vector<TzrPlannedPage> plan;
  // AN counts sides from 0 within one set. In duplex, sides 0 and 1 share sheet 0 and take
  // SourceFirst, sides 2 and 3 are sheet 1 and take the other tray; odd sides are backs.
  const auto add = [&](int APageIndex, int ACopy, int AN) {
    const int sheet = duplex ? AN / 2 : AN;
    plan.push_back({APageIndex, sheet == 0 ? ASettings.SourceFirst : other, ACopy, !(duplex && AN % 2 == 1)});
  };
  const int count = to - from + 1;
  if (ASettings.Collate || copies == 1) {
    plan.reserve(size_t(copies) * size_t(count + 1));
    for (int copy = 1; copy <= copies; ++copy) {
      int n = 0;
      for (int page = from; page <= to; ++page) add(page - 1, copy, n++);
      // An odd duplex copy gets a blank back so the next copy starts on a fresh sheet: 3 pages
      // twice give 4 sides and then 3, as nothing follows the last copy.
      if (duplex && count % 2 == 1 && copy < copies) add(-1, copy, n);
    }
  } else {
    plan.reserve(size_t(copies) * size_t(count) * (duplex ? 2 : 1));
    for (int page = from; page <= to; ++page) {
      for (int copy = 1; copy <= copies; ++copy) {
        if (!duplex) {
          add(page - 1, copy, page - from);
        } else {
          // Uncollated duplex puts a blank back behind each page, since copies of one page must be
          // separate sheets; page 3 of a job from page 1 uses sides 4 and 5, sheet 2.
          add(page - 1, copy, 2 * (page - from));
          add(-1, copy, 2 * (page - from) + 1);
        }
      }
    }
  }
  return plan;
}

QString ZrResolvePaperSource(const TzrPrinterInfo& AInfo, const QString& ANameOrId)
{
  if (ANameOrId.isEmpty()) return {};
  const int i = AInfo.FindSource(ANameOrId);
  return i < 0 ? QString() : AInfo.Sources[size_t(i)].Id;
}
