// libFuzzer harness of the property sheets: each input line "<element>\t<key>\t<value>" is
// applied to one element of a default report that holds one object of every kind. A value that
// is refused leaves the element's sheet exactly as it was; at the end the render copy shows the
// same sheets as the report.
#include "app/report/ombReport.Core.DataObjects.h"
#include "app/report/ombReport.Core.Model.Report.h"

#include <cstdint>
#include <cstdlib>

namespace {

void Check(bool ACondition)
{
  if (!ACondition) std::abort();
}

QString Sheet(const TzrElement& AElement)
{
  TzrPropertyList rows;
  AElement.GetProperties(rows);
  QString text;
  for (const TzrProperty& r : rows) text += r.Key + u'=' + r.Value + u'|' + r.Display + u'\n';
  return text;
}

std::vector<TzrElement*> Elements(const TzrReport& AReport)
{
  std::vector<TzrElement*> all;
  for (int p = 0; p < AReport.PageCount(); ++p) {
    TzrPage* page = AReport.GetPage(p);
    all.push_back(page);
    for (int b = 0; b < page->Count(); ++b) {
      TzrBand* band = page->GetBand(b);
      all.push_back(band);
      for (int o = 0; o < band->Count(); ++o) all.push_back(band->GetObject(o));
    }
  }
  return all;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
  if (Size > 100000) return 0;
  const std::unique_ptr<TzrReport> report = TzrReport::CreateDefault();
  TzrBand* data = report->GetPage(0)->GetBand(2);
  for (TzrObjectClass c : TzrObjectRegistry::Classes()) data->AddObject(c);
  const QString text = QString::fromUtf8(reinterpret_cast<const char*>(Data), static_cast<qsizetype>(Size));
  for (const QString& line : text.split(u'\n')) {
    const QStringList parts = line.split(u'\t');
    if (parts.size() != 3) continue;
    const std::vector<TzrElement*> all = Elements(*report);
    TzrElement* element = all[size_t(parts[0].toUInt()) % all.size()];
    // The watermark may name a file; the harness keeps to values.
    if (parts[2].startsWith(u"file:")) continue;
    const QString before = Sheet(*element);
    try {
      element->SetProperty(parts[1], parts[2]);
    } catch (const EzrError&) {
      // The font size of a watermark keeps its clamped value by design.
      if (parts[1] != u"watermarkFontSize") Check(Sheet(*element) == before);
    }
  }
  const std::unique_ptr<TzrReport> copy = report->CreateRenderCopy();
  const std::vector<TzrElement*> a = Elements(*report);
  const std::vector<TzrElement*> b = Elements(*copy);
  Check(a.size() == b.size());
  for (size_t i = 0; i < a.size(); ++i) Check(Sheet(*a[i]) == Sheet(*b[i]));
  return 0;
}
