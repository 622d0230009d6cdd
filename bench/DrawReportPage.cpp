// deps: fv_app_report
// Draws one report page of 2,000 mixed items (outlines, lines in every style, ellipses,
// polygons, plain and tagged text, PNG, JPEG and SVG images) the way a printer raster is made.
// Usage: DrawReportPage raster <dpi> <out.ppm>   the page into a QImage, written as PPM
//        DrawReportPage pdf <out.pdf>            the same page written as PDF (the reference's input)
#include "app/report/ombReport.Rendering.Skia.h"
#include "app/report/tests/ombReport.TestUtil.h"

#include <QGuiApplication>

#include <cstdio>
#include <cstdlib>

namespace {

void Fill(TzrRenderedPage& APage)
{
  constexpr TzrLength mm = 1000;
  const QByteArray png = ZrTestImage(64, 48, "PNG", QColor(200, 40, 160, 170));
  const QByteArray jpeg = ZrTestImage(96, 72, "JPEG", QColor(40, 160, 90));
  const QByteArray svg = ZrTestSvg();
  const TzrLineStyle styles[] = {lsSolid, lsDash, lsDot, lsDashDot};
  for (int i = 0; i < 2000; ++i) {
    // A grid of 40 × 50 cells of 5 × 5.6 mm over the A4 page.
    const TzrLength left = 5 * mm + (i % 40) * 5000, top = 5 * mm + (i / 40) * 5700;
    TzrDrawItem item = ZrTestRect(left, top, 4500, 5000, 0);
    switch (i % 8) {
    case 0:
      item.FillColor = 0xFF000000u | uint32_t(i * 2654435761u >> 8);
      item.CornerRadius = 800;
      item.StrokeColor = 0xFF202020;
      item.StrokeWidth = 200;
      break;
    case 1:
      item.Kind = zdkLine;
      item.StrokeColor = 0xFF303080;
      item.StrokeWidth = 300;
      item.LineStyle = styles[(i / 8) % 4];
      break;
    case 2:
      item.Kind = zdkEllipse;
      item.FillColor = 0xFF60C060;
      item.StrokeColor = 0xFF004000;
      item.StrokeWidth = 250;
      break;
    case 3:
      item.Kind = zdkPolygon;
      item.Points = {{2250, 0}, {4500, 2500}, {2250, 5000}, {0, 2500}};
      item.Closed = true;
      item.FillColor = 0xFFE04040;
      break;
    case 4:
      item = ZrTestText(QStringLiteral("Pos %1 Summe").arg(i), left, top, 4500, 5000, 5);
      item.WordWrap = true;
      break;
    case 5:
      item = ZrTestText(QStringLiteral("<b>%1</b> <i>EUR</i>").arg(i), left, top, 4500, 5000, 5);
      item.RichText = true;
      item.WordWrap = true;
      break;
    case 6:
      item.Kind = zdkImage;
      item.ImageData = (i / 8) % 2 ? png : jpeg;
      item.ImageMode = imFit;
      item.Transparency = (i / 8) % 3 ? 0.0f : 0.3f;
      break;
    default:
      item.Kind = zdkImage;
      item.ImageData = svg;
      item.Rotation = (i / 8) % 2 ? 33 : 0;
      break;
    }
    APage.Add(item);
  }
}

}  // namespace

int main(int argc, char** argv)
{
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
  if (!((mode == QLatin1String("raster") && argc == 4) || (mode == QLatin1String("pdf") && argc == 3))) {
    std::fprintf(stderr, "usage: DrawReportPage raster <dpi> <out.ppm> | pdf <out.pdf>\n");
    return 2;
  }
  try {
    TzrRenderedReport report(QStringLiteral("Benchmark"));
    Fill(report.AddPage(210000, 297000));
    if (mode == QLatin1String("pdf")) {
      ZrWritePdf(report, QString::fromLocal8Bit(argv[2]));
      return 0;
    }
    const QImage image = ZrRasterizePage(report.GetPage(0), std::atof(argv[2]) / 25400.0);
    if (!image.convertToFormat(QImage::Format_RGB888).save(QString::fromLocal8Bit(argv[3]), "PPM")) {
      std::fprintf(stderr, "cannot write %s\n", argv[3]);
      return 1;
    }
  } catch (const Exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
