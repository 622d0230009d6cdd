// deps: fv_app_commands fv_app_report fv_app_document
// The sheets of every arrangement of the printing self-test, each printed to a file at the
// print resolution (200 dpi): one page per sheet, two and four per sheet, all on one sheet, a
// booklet, and the first page as a poster. Compared against pdfjam --nup 2x2 and pdfjam
// --booklet on the same file. Prints the sheet count of each arrangement.
#include "app/commands/FolvaneApp.Print.h"
#include "app/document/FolvaneApp.Document.h"
#include "app/report/ombReport.Printing.Cups.h"
#include "platform/rtl/FvRtl.Exception.h"

#include <QFile>
#include <QGuiApplication>

#include <cstdio>
#include <numeric>

int main(int argc, char** argv)
{
  if (argc != 3) {
    std::fprintf(stderr, "usage: PrintArrangements in.pdf out-stem\n");
    return 2;
  }
  // The poster's labels are laid out with the application's fonts.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  try {
    QFile in(QString::fromLocal8Bit(argv[1]));
    if (!in.open(QIODevice::ReadOnly)) throw Exception(QStringLiteral("cannot read input"));
    TfvDocument doc;
    doc.LoadPdf(in.fileName(), in.readAll(), QString());
    std::vector<int32_t> all(static_cast<size_t>(doc.Pdf()->PageCount()));
    std::iota(all.begin(), all.end(), 0);
    struct TArrangement {
      const char* Name;
      TfvPrintLayout Layout;
      bool FirstOnly;
    };
    std::vector<TArrangement> arrangements;
    TfvPrintLayout l;
    arrangements.push_back({"normal", l, false});
    l.Arrange = paMultiple;
    arrangements.push_back({"zwei", l, false});
    l.PerSheet = 4;
    arrangements.push_back({"vier", l, false});
    l.AllOnOne = true;
    arrangements.push_back({"alle", l, false});
    l = TfvPrintLayout();
    l.Arrange = paBooklet;
    arrangements.push_back({"broschuere", l, false});
    l = TfvPrintLayout();
    l.Arrange = paPoster;
    arrangements.push_back({"poster", l, true});
    for (const TArrangement& a : arrangements) {
      const auto report = FvBuildPrintSheets(doc, a.FirstOnly ? std::vector<int32_t>{0} : all, 200, a.Layout, -1);
      TzrPrintSettings settings = ZrDefaultPrintSettings();
      settings.OutputFile = QString::fromLocal8Bit(argv[2]) + u'-' + QLatin1String(a.Name) + QStringLiteral(".pdf");
      TzrCupsPrintBackend().Print(*report, settings);
      std::printf("%s: %d sheets\n", a.Name, report->Count());
    }
  } catch (const Exception& e) {
    std::fprintf(stderr, "%s\n", e.Message().toLocal8Bit().constData());
    return 1;
  }
  return 0;
}
