// deps: fv_einvoice_pdf fv_einvoice_model fv_pdf_core
// Supplier template matching: FindBest over a folder of templates against the layout of one
// invoice PDF. "--make DIR N" first writes N templates with markers and labelled rules.
// Compared against jq -c . reading the same template files.
#include "einvoice/model/ombEInvoice.Template.h"
#include "einvoice/pdf/ombEInvoice.PdfExtract.h"
#include "pdf/core/Folvane.Document.h"

#include <QDir>
#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
  if (argc == 4 && std::strcmp(argv[1], "--make") == 0) {
    const QString dir = QString::fromLocal8Bit(argv[2]);
    QDir().mkpath(dir);
    TeiTemplateStore store(dir, nullptr);
    const int n = std::atoi(argv[3]);
    for (int i = 0; i < n; ++i) {
      TeiTemplate t;
      t.Name = QStringLiteral("Lieferant %1").arg(i);
      t.Markers().push_back({mkVatId, QStringLiteral("DE%1").arg(100000000 + i * 7919), 0, {0.1, 0.05, 0.3, 0.07}});
      t.Markers().push_back({mkIban, QStringLiteral("DE89370400440532%1").arg(100000 + i), 0, {0.1, 0.9, 0.4, 0.92}});
      t.Markers().push_back({mkText, QStringLiteral("Lieferant %1 GmbH · Musterstraße %1 · 12345 Musterstadt").arg(i), 0, {}});
      for (int k = 0; k < 12; ++k)
        t.SetRule({TeiFieldKey(k), true, QStringLiteral("rechnungsnummer"), 0, {0.6, 0.1 + k * 0.03, 0.8, 0.12 + k * 0.03}});
      store.Save(t);
    }
    return 0;
  }
  if (argc != 3) {
    std::fprintf(stderr, "usage: FindTemplate template-folder invoice.pdf | --make DIR N\n");
    return 2;
  }
  auto doc = TpdfDocument::LoadFromFile(QString::fromLocal8Bit(argv[2]));
  const auto layout = EiLayoutOfDocument(doc.get());
  TeiTemplateMatch m;
  const auto best = TeiTemplateStore(QString::fromLocal8Bit(argv[1]), nullptr).FindBest(*layout, m);
  std::printf("best %s, found %d of %d\n", best ? qPrintable(best->Name) : "none", m.Found, m.Total);
  return 0;
}
