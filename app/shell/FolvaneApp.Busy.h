#pragma once
// The busy service: long operations run on a worker thread while the UI thread keeps a small
// progress window alive and swallows input to the main window. The window itself is a widget
// and lives in the window library, which installs a view factory here; without one (the
// command line, tests) the service runs the same way with no visible window.
//
// Threads: FvBusy and the state queries are called from the UI thread; FvBusyStep and the
// engine progress hook from any thread. Exceptions of the work or of the completion reach the
// caller of FvBusy unchanged, after the window has closed and the previous hook is restored.

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

// What the busy window shows at one repaint; the bar in pixels of the track.
struct TfvBusyFrame {
  QString Status;
  QString Time;       // "m:ss"
  double BarLeft = 0;
  double BarWidth = 0;
  bool Forced = false;  // a repaint was forced (new text, start or end)
};

// The visible side of a busy operation. Created on the UI thread, used and freed there.
class IfvBusyView {
public:
  virtual ~IfvBusyView() = default;
  virtual void Show(const QString& AStatus) = 0;
  virtual void Update(const TfvBusyFrame& AFrame) = 0;
  virtual bool Visible() const = 0;
  // Before Show: the operation can be stopped, so the view offers a way to ask for it
  // (FvBusyRequestCancel).
  virtual void SetCancellable() {}
};

using TfvBusyViewFactory = std::function<std::unique_ptr<IfvBusyView>(const QString& ATitle)>;
// Milliseconds of a monotonic clock.
using TfvBusyClock = std::function<int64_t()>;

inline constexpr double kFvBusyTrackWidth = 360;

// The service's bookkeeping of one outer busy operation: stores reports from any thread and
// turns them into frames for the view on the UI thread, at most every 50 ms unless forced.
class TfvBusyDialog {
public:
  // AView may be null (no window). The clock starts now.
  TfvBusyDialog(const QString& ATitle, std::unique_ptr<IfvBusyView> AView, TfvBusyClock AClock);
  ~TfvBusyDialog();
  TfvBusyDialog(const TfvBusyDialog&) = delete;
  TfvBusyDialog& operator=(const TfvBusyDialog&) = delete;

  // Any thread. On the UI thread it also pumps (forced when the text changed).
  void Step(int32_t ADone, int32_t ATotal, const QString& AText);
  // UI thread. False when it returned early (throttled).
  bool Pump(bool AForce);
  IfvBusyView* View() const noexcept { return FView.get(); }
  const TfvBusyFrame& LastFrame() const noexcept { return FLastFrame; }

private:
  std::unique_ptr<IfvBusyView> FView;
  TfvBusyClock FClock;
  int64_t FStart = 0;
  int64_t FLastPaint = 0;
  std::mutex FLock;
  int32_t FDone = 0;
  int32_t FTotal = 0;
  QString FText;
  bool FDirty = false;
  QString FStatus;
  TfvBusyFrame FLastFrame;
};

// Runs AWork under the busy window, then ACompletion on the calling thread while the window
// still shows. A nested call (a busy operation runs already) runs both directly. AOnUiThread
// runs the work on the calling thread. ADocument, when given, is the document the work uses:
// FvBusyDocumentInUse reports it busy while the worker runs. ACancellable: the window offers to
// stop; the work asks FvBusyCancelRequested between its steps and ends early itself.
void FvBusy(const QString& ATitle, const std::function<void()>& AWork, bool AOnUiThread = false,
            const std::function<void()>& ACompletion = {}, const void* ADocument = nullptr,
            bool ACancellable = false);

// Progress with a status text for the current busy window; nothing without one. Any thread.
void FvBusyStep(int32_t ADone, int32_t ATotal, const QString& AText);

// What the window's stop button does: asks a cancellable busy operation to end. Nothing when
// none runs or it cannot be stopped. Any thread.
void FvBusyRequestCancel();
// Whether the current busy operation was asked to end. Any thread; false outside one.
bool FvBusyCancelRequested();

bool FvBusyActive();
int FvBusyShownCount();
QString FvBusyLastTitle();
QString FvBusyLastText();
int FvBusyMaxPercent();
bool FvBusyDialogVisible();
bool FvBusyInWorkerThread();

// Whether a worker runs with this document (or with an undeclared one, which may be any).
// Timers and queued calls on the UI thread check it before they touch a document.
bool FvBusyDocumentInUse(const void* ADocument);

// Hands a call to the UI thread. While a worker runs it is held and runs when the worker has
// ended (before the completion), so it never meets the worker's document half-changed;
// otherwise it is queued to a later turn of the event loop. Any thread.
void FvBusyPostToUi(std::function<void()> ACall);

// Whether commands, closing and re-entrant opens or saves are to be refused now: a busy
// operation or a modal dialog runs.
bool FvUiBlocked();

// Marks a modal dialog for FvUiBlocked for its lifetime. UI thread.
class TfvModalScope {
public:
  TfvModalScope();
  ~TfvModalScope();
  TfvModalScope(const TfvModalScope&) = delete;
  TfvModalScope& operator=(const TfvModalScope&) = delete;
};
int FvModalDepth();

// Installed by the window library; tests install their own. Empty: no window.
void FvBusySetViewFactory(TfvBusyViewFactory AFactory);
// Replaces the clock of later busy operations (tests); empty restores the steady clock.
void FvBusySetClock(TfvBusyClock AClock);
