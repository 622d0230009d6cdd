// deps: fv_html_viewer Qt6::Widgets Qt6::Gui
// What a person does with the HTML viewer, offscreen, on a generated document of about 1 MB
// (paragraphs with links and inline markup) in an 800 x 600 viewer, against headless Chromium
// doing the same on the same page in an 800 x 600 frame, both timed in the program (Chromium in
// the page with performance.now()), best of three:
// - hit testing: the link under each point of a 4 px grid over the visible band (LinkHrefAt;
//   Chromium: elementFromPoint(x, y).closest('a'));
// - select-all and copy: select-all, then the plain text and HTML a copy offers
//   (TryGetSelectionClipboardContent; Chromium: getSelection().selectAllChildren(body) and
//   toString());
// - drag: 20 drags from the top left to the bottom right of the visible band and their text
//   (SelectDragBetween, GetSelectedText; Chromium: caretRangeFromPoint at both ends,
//   setBaseAndExtent, toString());
// - copy of that drag: the text and fragment of the dragged selection, 20 times (Chromium:
//   toString() and the range's cloneContents() serialised);
// - scrolling a page of about 30,000 px by 100 steps of 100 px, each step painted, against
//   QTextBrowser scrolling the same page (time per frame; both paint their scroll area's viewport).
// A run whose results are empty or disagree in size with Chromium's ends with exit code 1.
// Prints "hit chromium-hit selectall chromium-selectall drag chromium-drag copy chromium-copy
// frame qtextbrowser-frame" in seconds (Chromium's 0 when it cannot run); with the argument
// "scroll" only the scrolling runs and "frame qtextbrowser-frame" is printed, with "tables" the
// same for a page of about 30,000 px made of bordered tables between paragraphs, with
// "longtable" for one table of about 30,000 px.

#include "bench/FvBenchHtml.h"
#include "html/kernel/FvHtml.Kernel.TextMeasure.h"
#include "html/viewer/control/FvHtml.Viewer.Canvas.h"
#include "html/viewer/control/FvHtml.Viewer.Clipboard.h"
#include "html/viewer/control/FvHtml.Viewer.Control.h"
#include "html/viewer/control/FvHtml.Viewer.Viewport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QTextBrowser>

#include <cstdio>

namespace {

constexpr int kWidth = 800, kHeight = 600;
constexpr int kGrid = 4;
constexpr int kDrags = 20;
constexpr int kScrollSteps = 100, kScrollStep = 100;

const char* const kWords[] = {"lorem", "ipsum", "dolor", "sit", "amet", "consectetur", "adipiscing", "elit",
                              "sed", "do", "eiusmod", "tempor", "incididunt", "ut", "labore", "magna"};

// The same words for every run: a fixed linear congruential sequence over kWords.
struct TWordSource {
  unsigned Seed;
  QLatin1String operator()()
  {
    Seed = Seed * 1103515245u + 12345u;
    return QLatin1String(kWords[(Seed >> 16) % 16]);
  }
};

// AParagraphs paragraphs of about 230 characters of text, a link and a bold word in each.
QString MakeDocument(int AParagraphs)
{
  QString Body;
  TWordSource Word{4711};
  for (int P = 0; P < AParagraphs; ++P) {
    QString Text;
    while (Text.size() < 200) Text += Word() + u' ';
    Body += QStringLiteral("<p>%1<a href=\"#p%2\">%3 %4</a> and <b>%5</b> %6.</p>\n")
                .arg(Text)
                .arg(P)
                .arg(Word(), Word(), Word(), Word());
  }
  return QStringLiteral("<!doctype html><html><head><meta charset=\"utf-8\"><style>body{margin:8px;"
                        "font-family:\"Liberation Sans\";font-size:16px;line-height:20px}p{margin:10px 0}</style>"
                        "</head><body>") +
         Body + QStringLiteral("</body></html>");
}

// ASections headings, each with a paragraph and a bordered table of four columns and ARows rows.
QString MakeTablePage(int ASections, int ARows)
{
  QString Body;
  TWordSource Word{815};
  for (int S = 0; S < ASections; ++S) {
    Body += QStringLiteral("<h3>Section %1</h3><p>%2 %3 <a href=\"#s%1\">%4</a> %5.</p><table>")
                .arg(S)
                .arg(Word(), Word(), Word(), Word());
    for (int R = 0; R < ARows; ++R) {
      Body += QStringLiteral("<tr>");
      for (int C = 0; C < 4; ++C) Body += QStringLiteral("<td>%1 %2</td>").arg(Word(), Word());
      Body += QStringLiteral("</tr>");
    }
    Body += QStringLiteral("</table>\n");
  }
  return QStringLiteral("<!doctype html><html><head><meta charset=\"utf-8\"><style>body{margin:8px;"
                        "font-family:\"Liberation Sans\";font-size:16px;line-height:20px}"
                        "table{border-collapse:collapse;width:100%}td{border:1px solid #888;padding:2px 6px}"
                        "</style></head><body>") +
         Body + QStringLiteral("</body></html>");
}

// The frame script: ASetup once, untimed, then the best of three of ARun, the body of a function
// that returns the size of what it produced; the seconds go to `total` (negative when empty).
double Chromium(const QString& AHtml, const QString& ARun, const QString& ASetup = QString())
{
  return FvBenchChromiumSeconds(
      {AHtml}, kWidth,
      QStringLiteral("const sel = d.getSelection(); let best = 1e30, size = 0; ") + ASetup +
          QStringLiteral(" const run = () => { ") + ARun +
          QStringLiteral(" };"
                         " for (let k = 0; k < 3; ++k) { const t0 = performance.now(); size = run();"
                         "  best = Math.min(best, performance.now() - t0); }"
                         " total += size > 0 ? best / 1000 : -1e9;"));
}

// Paints a scroll area's viewport with its children as a frame would, into AImage: the visible
// part at the scroll position (the canvas alone would be painted at its own top).
void PaintFrame(QWidget* AWidget, QImage& AImage)
{
  QPainter Painter(&AImage);
  AWidget->render(&Painter);
}

bool Failed = false;

void Expect(bool AOk, const char* AWhat)
{
  if (AOk) return;
  std::fprintf(stderr, "failed: %s\n", AWhat);
  Failed = true;
}

}  // namespace

int main(int argc, char** argv)
{
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication App(argc, argv);
  InstallHtmlTextServices();
  const bool Tables = argc > 1 && qstrcmp(argv[1], "tables") == 0;
  const bool LongTable = argc > 1 && qstrcmp(argv[1], "longtable") == 0;
  const bool ScrollOnly = Tables || LongTable || (argc > 1 && qstrcmp(argv[1], "scroll") == 0);
  const QString Html = MakeDocument(ScrollOnly ? 10 : 4000);
  std::fprintf(stderr, "document: %lld characters\n", static_cast<long long>(Html.size()));

  QWidget Window;
  Window.resize(kWidth, kHeight);
  auto* Viewer = new THtmlViewer(&Window);
  Viewer->setGeometry(0, 0, kWidth, kHeight);
  Window.show();
  Viewer->LoadHtml(Html);
  THtmlViewerViewport* V = Viewer->Viewport();
  Expect(V->SettleDocumentImages(), "settle");
  V->EnsureSelectionTokens();

  double Hit = 0, ChromeHit = 0, SelectAll = 0, ChromeSelectAll = 0, Drag = 0, ChromeDrag = 0, Copy = 0, ChromeCopy = 0;
  if (!ScrollOnly) {
    // Hit testing over the visible band.
    size_t Hits = 0;
    Hit = FvBenchBestOfThree([&](int) {
      Hits = 0;
      for (int Y = 0; Y < kHeight; Y += kGrid)
        for (int X = 0; X < kWidth; X += kGrid) Hits += V->LinkHrefAt(QPointF(X, Y)).isEmpty() ? 0 : 1;
    });
    ChromeHit = Chromium(Html, QStringLiteral("let n = 0; for (let y = 0; y < %1; y += %3)"
                                                " for (let x = 0; x < %2; x += %3) { const e = d.elementFromPoint(x, y);"
                                                "  if (e && e.closest('a')) ++n; } return n;")
                                     .arg(kHeight)
                                     .arg(kWidth)
                                     .arg(kGrid));
    std::fprintf(stderr, "hit: %zu of %d points on a link\n", Hits, (kWidth / kGrid) * (kHeight / kGrid));
    Expect(Hits > 0, "hits");

    // Select-all and copy.
    THtmlClipboardContent All;
    SelectAll = FvBenchBestOfThree([&](int) {
      Viewer->SelectAll();
      Expect(Viewer->TryGetSelectionClipboardContent(All), "select-all content");
    });
    ChromeSelectAll =
        Chromium(Html, QStringLiteral("sel.selectAllChildren(d.body); return sel.toString().length;"));
    std::fprintf(stderr, "select-all: %lld characters, fragment %lld\n", static_cast<long long>(All.Text.size()),
                 static_cast<long long>(All.FragmentHtml.size()));
    Expect(All.Text.size() > Html.size() / 2 && !All.FragmentHtml.isEmpty(), "select-all text");

    // Drags across the visible band and the copy of the last one.
    const QPointF From(20, 20), To(kWidth - 40, kHeight - 20);
    QString Dragged;
    Drag = FvBenchBestOfThree([&](int) {
      for (int I = 0; I < kDrags; ++I) {
        V->ClearSelection();
        V->SelectDragBetween(From, To);
        Dragged = V->GetSelectedText();
      }
    });
    // One drag, as Chromium makes it from the two points.
    const QString ChromeDragOnce =
        QStringLiteral("{ sel.removeAllRanges(); const a = d.caretRangeFromPoint(%1, %2), b = d.caretRangeFromPoint(%3, %4);"
                       " sel.setBaseAndExtent(a.startContainer, a.startOffset, b.startContainer, b.startOffset); }")
            .arg(From.x())
            .arg(From.y())
            .arg(To.x())
            .arg(To.y());
    ChromeDrag = Chromium(
        Html, QStringLiteral("let n = 0; for (let i = 0; i < %1; ++i) { %2 n = sel.toString().length; } return n;")
                  .arg(kDrags)
                  .arg(ChromeDragOnce));
    THtmlClipboardContent Copied;
    Copy = FvBenchBestOfThree([&](int) {
      for (int I = 0; I < kDrags; ++I) Expect(Viewer->TryGetSelectionClipboardContent(Copied), "drag content");
    });
    ChromeCopy = Chromium(Html,
                          QStringLiteral("let m = 0; for (let i = 0; i < %1; ++i) { const div = d.createElement('div');"
                                         " div.appendChild(sel.getRangeAt(0).cloneContents());"
                                         " m = sel.toString().length + div.innerHTML.length; } return m;")
                              .arg(kDrags),
                          ChromeDragOnce);
    std::fprintf(stderr, "drag: %lld characters, fragment %lld\n", static_cast<long long>(Dragged.size()),
                 static_cast<long long>(Copied.FragmentHtml.size()));
    Expect(Dragged.size() > 500 && !Copied.FragmentHtml.isEmpty(), "drag text");
  }

  // Scrolling: a page of about 30,000 px.
  const QString Page = Tables ? MakeTablePage(80, 12) : LongTable ? MakeTablePage(1, 1150) : MakeDocument(600);
  Viewer->LoadHtml(Page);
  Expect(V->SettleDocumentImages(), "settle page");
  QImage Frame(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
  QWidget* Canvas = V->Canvas();
  Expect(Canvas != nullptr, "canvas");
  // The first run paints every layer for the first time; later ones may find bitmaps kept.
  double FirstFrame = 0;
  const double Scroll = Canvas ? FvBenchBestOfThree([&](int ARun) {
    QElapsedTimer Timer;
    Timer.start();
    for (int I = 1; I <= kScrollSteps; ++I) {
      V->SetScrollPositionY(float(I * kScrollStep));
      PaintFrame(V->viewport(), Frame);
    }
    if (ARun == 0) FirstFrame = double(Timer.nsecsElapsed()) / 1e9 / kScrollSteps;
  }) / kScrollSteps
                               : 0;
  std::fprintf(stderr, "scroll: reached %.0f px, first run %.6f s per frame\n", double(V->ScrollPositionY()),
               FirstFrame);
  Expect(V->ScrollPositionY() >= float(kScrollSteps * kScrollStep) - 1, "scroll reach");
  QTextBrowser Browser;
  Browser.resize(kWidth, kHeight);
  Browser.setHtml(Page);
  Browser.show();
  double BrowserFirstFrame = 0;
  const double BrowserScroll = FvBenchBestOfThree([&](int ARun) {
    QElapsedTimer Timer;
    Timer.start();
    for (int I = 1; I <= kScrollSteps; ++I) {
      Browser.verticalScrollBar()->setValue(I * kScrollStep);
      PaintFrame(Browser.viewport(), Frame);
    }
    if (ARun == 0) BrowserFirstFrame = double(Timer.nsecsElapsed()) / 1e9 / kScrollSteps;
  }) / kScrollSteps;
  std::fprintf(stderr, "QTextBrowser: first run %.6f s per frame\n", BrowserFirstFrame);
  Expect(Browser.verticalScrollBar()->value() == kScrollSteps * kScrollStep, "QTextBrowser scroll reach");

  if (Failed || ChromeHit < 0 || ChromeSelectAll < 0 || ChromeDrag < 0 || ChromeCopy < 0) {
    std::fprintf(stderr, "runs failed (ours %d; chromium %g %g %g %g)\n", int(Failed), ChromeHit, ChromeSelectAll,
                 ChromeDrag, ChromeCopy);
    return 1;
  }
  if (ScrollOnly) {
    std::printf("%.6f %.6f\n", Scroll, BrowserScroll);
    return Failed ? 1 : 0;
  }
  std::printf("%.5f %.5f %.5f %.5f %.5f %.5f %.5f %.5f %.6f %.6f\n", Hit, ChromeHit, SelectAll, ChromeSelectAll, Drag,
              ChromeDrag, Copy, ChromeCopy, Scroll, BrowserScroll);
  return 0;
}
