// fvhtmlview: one HTML viewer in a window, for looking at pages and for the viewer's window tests.
//
//   fvhtmlview [--width W] [--height H] [--pause] [--grab OUT.png] [--editable] [--page] FILE
//
// The window ("fvhtmlview", Ctrl+Q quits) shows the loading text at once and then FILE (UTF-8)
// W px wide (default 800) and H px high (default 600). --grab writes the window's picture once the
// document is complete (its images loaded and laid out) and quits. --pause waits for a line on
// standard input between the loading text and the load. --editable shows the document editable,
// with the viewer's test host applying the edits; when the window closes (Ctrl+Q) the host's HTML
// follows the other lines on standard output, after a line "html". Without --page FILE is shown
// as the viewer's LoadHtml shows every page, as mail (forms and their controls removed); --page
// prepares it as a web page instead, which keeps its forms, and hands it to the viewer prepared.
//
// Standard output reports, one line each: "loading" once the loading text is on screen,
// "complete" once the document is, "activate HREF" for an activated link (a "#fragment" link is
// then followed: "scrolled Y" or "not-found"), "hover HREF|cursor=SHAPE|hint=TEXT" when the
// hovered link changes, "grabbed" after --grab, "submit METHOD ACTION DATA" for a form the
// viewer submits (DATA the query of a GET, else the body), "invalid NAME" for each control
// that blocks a submission. Exit status 0, 2 for a wrong call or an unreadable file, 1 when the
// picture cannot be written.
#include "html/kernel/FvHtml.Kernel.TextMeasure.h"
#include "html/load/FvHtml.Pipeline.h"
#include "html/scene/FvHtml.Scene.Lifecycle.h"
#include "html/viewer/control/FvHtml.Viewer.Canvas.h"
#include "html/viewer/control/FvHtml.Viewer.Control.h"
#include "html/viewer/control/FvHtml.Viewer.FormControls.h"
#include "html/viewer/control/FvHtml.Viewer.Viewport.h"
#include "html/viewer/control/tests/FvHtml.Viewer.EditHost.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QKeySequence>
#include <QPixmap>
#include <QShortcut>
#include <QSocketNotifier>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <cstdio>
#include <memory>
#include <unistd.h>

namespace {

int Usage()
{
  std::fputs("usage: fvhtmlview [--width W] [--height H] [--pause] [--grab OUT.png] [--editable] [--page] FILE\n", stderr);
  return 2;
}

void Say(const QString& ALine)
{
  const QByteArray Bytes = (ALine + u'\n').toUtf8();
  std::fwrite(Bytes.constData(), 1, size_t(Bytes.size()), stdout);
  std::fflush(stdout);
}

bool DocumentComplete(const THtmlViewerViewport& V)
{
  return V.LoadingText().isEmpty() && V.Scene().LifecyclePhase == hdlpComplete && V.Scene().DocumentDirtyFlags == 0 &&
         !V.DeferredRefineQueued() && !V.DeferredExactRefineQueued() && !V.PendingImageLayoutRefresh() &&
         V.GetPendingImageLoadCount() == 0;
}

}  // namespace

int main(int argc, char** argv)
{
  QApplication App(argc, argv);
  InstallHtmlTextServices();
  int Width = 800, Height = 600;
  bool Pause = false, Editable = false, Page = false;
  QString Grab, Path;
  const QStringList Args = App.arguments().mid(1);
  for (qsizetype I = 0; I < Args.size(); ++I) {
    bool Ok = true;
    if (Args[I] == u"--width" && I + 1 < Args.size()) Width = Args[++I].toInt(&Ok);
    else if (Args[I] == u"--height" && I + 1 < Args.size()) Height = Args[++I].toInt(&Ok);
    else if (Args[I] == u"--grab" && I + 1 < Args.size()) Grab = QFileInfo(Args[++I]).absoluteFilePath();
    else if (Args[I] == u"--pause") Pause = true;
    else if (Args[I] == u"--editable") Editable = true;
    else if (Args[I] == u"--page") Page = true;
    else if (Args[I].startsWith(u"--") || !Path.isEmpty()) return Usage();
    else Path = Args[I];
    if (!Ok || Width < 1 || Height < 1 || Width > 16384 || Height > 16384) return Usage();
  }
  if (Path.isEmpty()) return Usage();
  QFile File(Path);
  if (!File.open(QIODevice::ReadOnly)) {
    std::fprintf(stderr, "fvhtmlview: cannot read %s\n", qPrintable(Path));
    return 2;
  }
  const QString Html = QString::fromUtf8(File.readAll());

  QWidget Window;
  Window.setWindowTitle(QStringLiteral("fvhtmlview"));
  auto* Layout = new QVBoxLayout(&Window);
  Layout->setContentsMargins(0, 0, 0, 0);
  auto* Viewer = new THtmlViewer(&Window);
  Layout->addWidget(Viewer);
  Viewer->SetJavaScriptBaseUrl(QUrl::fromLocalFile(QFileInfo(Path).absoluteFilePath()).toString());
  auto* Quit = new QShortcut(QKeySequence(QStringLiteral("Ctrl+Q")), &Window);
  QObject::connect(Quit, &QShortcut::activated, &App, &QApplication::quit);
  THtmlViewerViewport* V = Viewer->Viewport();
  std::unique_ptr<THtmlViewerTestEditHost> Host;
  if (Editable) {
    Viewer->SetEditable(true);
    Host = std::make_unique<THtmlViewerTestEditHost>(V);
  }

  Viewer->SetOnLinkActivate([Viewer](QObject*, const THtmlViewerLinkActivation& ALink) {
    Say(QStringLiteral("activate ") + ALink.Href);
    // A host follows links into its own document.
    if (ALink.Href.startsWith(u'#'))
      Say(Viewer->ScrollToHtmlFragment(ALink.Href)
              ? QStringLiteral("scrolled %1").arg(double(Viewer->Viewport()->ScrollPositionY()))
              : QStringLiteral("not-found"));
  });
  Viewer->SetOnLinkHover([V](QObject*, const QString& AHref) {
    const QWidget* Canvas = V->Canvas();
    Say(QStringLiteral("hover %1|cursor=%2|hint=%3")
            .arg(AHref, Canvas && Canvas->cursor().shape() == Qt::PointingHandCursor ? QStringLiteral("hand")
                                                                                       : QStringLiteral("other"),
                 Canvas ? Canvas->toolTip() : QString()));
  });

  static const char* const kMethods[] = {"GET", "POST", "DIALOG"};
  Viewer->FormControls().OnFormSubmit = [](QObject*, const THtmlViewerFormSubmission& ASubmission) {
    Say(QStringLiteral("submit %1 %2 %3")
            .arg(QLatin1String(kMethods[ASubmission.Method]), ASubmission.Action,
                 ASubmission.Method == hfmGet ? ASubmission.QueryString : QString::fromUtf8(ASubmission.Body)));
  };
  Viewer->FormControls().OnFormInvalid = [](QObject*, const THtmlViewerFormControlSnapshot& AControl, bool&) {
    Say(QStringLiteral("invalid ") + AControl.Name);
  };

  Window.resize(Width, Height);
  Viewer->ShowLoading(QString::fromUtf8(kHtmlViewerDeferredLoadingText));
  Window.show();

  int Exit = 0;
  enum TStage { tsLoading, tsWaiting, tsLoaded, tsPainting, tsDone } Stage = tsLoading;
  int32_t PaintsAtComplete = 0;
  QSocketNotifier* Input = nullptr;
  const auto Load = [&] {
    Stage = tsLoaded;
    if (!Host && Page) {
      THtmlViewerPrepareOptions Options = DefaultHtmlViewerPrepareOptions(V->DocumentViewportWidth());
      Options.ContentProfile = hvcpGeneric;
      Options.BaseUrl = Viewer->JavaScriptBaseUrl();
      const THtmlPreparedDocument Prepared = PrepareHtmlDocument(Html, Options);
      Viewer->LoadPreparedHtml(Prepared.PreparedHtml, Prepared.Blocks,
                               std::vector<THtmlBrowserPreloadHint>(Prepared.PreloadHints.begin(), Prepared.PreloadHints.end()),
                               Prepared.SourceHtml);
      return;
    }
    if (!Host) {
      Viewer->LoadHtml(Html);
      return;
    }
    Host->Load(Html);
    V->ActivateTextInput();
  };
  // The stages move on as the viewer gets there; the tool polls, nothing in it waits.
  QTimer Poll;
  Poll.setInterval(15);
  QObject::connect(&Poll, &QTimer::timeout, [&] {
    if (Stage == tsLoading && V->LivePaintCount() > 0 && !V->LoadingText().isEmpty()) {
      Say(QStringLiteral("loading"));
      if (!Pause) {
        Load();
      } else {
        Stage = tsWaiting;
        Input = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, &Window);
        QObject::connect(Input, &QSocketNotifier::activated, [&] {
          char Buffer[256];
          (void)::read(STDIN_FILENO, Buffer, sizeof Buffer);
          Input->setEnabled(false);
          if (Stage == tsWaiting) Load();
        });
      }
    } else if (Stage == tsLoaded && DocumentComplete(*V)) {
      // Complete in the model is not yet on screen: one more paint puts it there.
      Stage = tsPainting;
      PaintsAtComplete = V->LivePaintCount();
      if (QWidget* Canvas = V->Canvas()) Canvas->update();
    } else if (Stage == tsPainting && V->LivePaintCount() > PaintsAtComplete && DocumentComplete(*V)) {
      Stage = tsDone;
      Say(QStringLiteral("complete"));
      if (Grab.isEmpty()) return;
      if (!Window.grab().save(Grab, "PNG")) {
        std::fprintf(stderr, "fvhtmlview: cannot write %s\n", qPrintable(Grab));
        Exit = 1;
      } else {
        Say(QStringLiteral("grabbed"));
      }
      App.exit(Exit);
    }
  });
  Poll.start();
  const int Result = App.exec();
  if (Host) {
    Say(QStringLiteral("html"));
    Say(Host->Html());
  }
  return Exit ? Exit : Result;
}
