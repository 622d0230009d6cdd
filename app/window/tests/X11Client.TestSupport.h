#pragma once
// For the client half of the X11 tests (a test program run again on a private X server):
// outside tools run while the client keeps handling its events, and scripted modal windows.

#include "app/shell/FolvaneApp.DialogScript.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <deque>
#include <functional>

// Runs a tool (xdotool, import) while the client keeps handling its events.
inline bool RunPumping(const QString& AProgram, const QStringList& AArgs)
{
  QProcess p;
  p.start(AProgram, AArgs);
  if (!p.waitForStarted()) return false;
  const QDeadlineTimer guard(60000);  // hang guard only
  while (p.state() != QProcess::NotRunning && !guard.hasExpired()) {
    QApplication::processEvents(QEventLoop::AllEvents, 20);
    p.waitForFinished(10);
  }
  return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Screenshots go to fixed names in the build folder for a person to look at, but the
// whole-program runs start several copies of a test program at once. Each copy writes under a
// name of its own, reads that, and renames it into place, so no copy reads another's half file.
inline QString OwnShotPath(const QString& APath)
{
  return APath + u'.' + QString::number(QCoreApplication::applicationPid()) + QStringLiteral(".png");
}
inline QImage PlaceShot(const QString& APath)
{
  const QString own = OwnShotPath(APath);
  const QImage image(own);
  std::rename(QFile::encodeName(own).constData(), QFile::encodeName(APath).constData());
  return image;
}
// The whole screen into APath, taken while the client keeps handling its events.
inline QImage ShootScreen(const QString& APath)
{
  if (!RunPumping("import", {"-window", "root", OwnShotPath(APath)})) return QImage();
  return PlaceShot(APath);
}

// The share (0..1) of AWidget's area in AShot that has exactly the colour AColour; AShot is a
// shot of AWidget's window with its frame (as cut by frameGeometry).
inline double ColourShare(const QImage& AShot, const QWidget* AWidget, QRgb AColour)
{
  const QWidget* window = AWidget->window();
  const QPoint client = window->geometry().topLeft() - window->frameGeometry().topLeft();
  const QRect area = QRect(AWidget->mapTo(window, QPoint(0, 0)) + client, AWidget->size()).intersected(AShot.rect());
  int hits = 0, all = 0;
  for (int y = area.top(); y <= area.bottom(); y += 2)
    for (int x = area.left(); x <= area.right(); x += 2, ++all) hits += (AShot.pixel(x, y) & 0xFFFFFF) == (AColour & 0xFFFFFF);
  return all ? double(hits) / all : 0;
}

// Handles events until the condition holds.
inline bool PumpUntil(const std::function<bool()>& ACondition)
{
  const QDeadlineTimer guard(30000);  // hang guard only
  while (!guard.hasExpired()) {
    QApplication::processEvents(QEventLoop::AllEvents, 20);
    if (ACondition()) return true;
    QThread::msleep(10);
  }
  return ACondition();
}

// Handles events for a while: the window manager maps and focuses windows on its own time.
inline void Pump(int AMs)
{
  const QDeadlineTimer until(AMs);
  while (!until.hasExpired()) QApplication::processEvents(QEventLoop::AllEvents, 10);
}

// Waits until the X server's keyboard focus is on AWidget's top-level window. Qt counts a
// window active when the window manager says so, which can be a moment before the server
// moves the focus, and a key sent in between goes to the window that had it.
inline bool ServerFocusOn(const QWidget* AWidget)
{
  const QByteArray id = QByteArray::number(qulonglong(AWidget->window()->winId()));
  return PumpUntil([&] {
    QProcess p;
    p.start("xdotool", {"getwindowfocus"});
    return p.waitForFinished() && p.readAllStandardOutput().trimmed() == id;
  });
}

// Makes AWidget's window the one that gets the keys: asks Qt first, then the window manager
// through xdotool when the first request was not honoured (a window that just closed can leave
// the focus with another).
inline bool ActivateForKeys(QWidget* AWidget)
{
  QWidget* window = AWidget->window();
  window->activateWindow();
  const QDeadlineTimer first(5000);
  while (!first.hasExpired() && QApplication::activeWindow() != window) Pump(20);
  if (QApplication::activeWindow() != window)
    RunPumping("xdotool", {"windowactivate", "--sync", QString::number(window->winId())});
  return PumpUntil([&] { return QApplication::activeWindow() == window; }) && ServerFocusOn(window);
}

// Types the text on the real display, then Return. A file dialog's completer can pop up while
// the path is typed (its model fills on a thread of its own) and take the Return for itself:
// an open popup is closed first, and a file dialog still open and on top gets Return again.
inline void Type(const QString& AText)
{
  const QPointer<QWidget> modal = QApplication::activeModalWidget();
  if (QWidget* active = QApplication::activeWindow()) ServerFocusOn(active);
  RunPumping("xdotool", {"type", "--delay", "20", AText});
  // A key lost on a loaded machine leaves another path in a file dialog's name field, and the
  // dialog then never closes: the whole field is typed over again.
  if (auto* dialog = qobject_cast<QFileDialog*>(modal.data()))
    for (int attempt = 0; attempt < 2; ++attempt) {
      Pump(100);
      const QLineEdit* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
      if (!edit || edit->text() == AText) break;
      std::fprintf(stderr, "typed again: \"%s\" stood in the name field\n", qPrintable(edit->text()));
      if (QApplication::activePopupWidget()) RunPumping("xdotool", {"key", "Escape"});
      RunPumping("xdotool", {"key", "ctrl+a"});
      RunPumping("xdotool", {"type", "--delay", "20", AText});
    }
  for (int attempt = 0; attempt < 3; ++attempt) {
    Pump(100);
    if (QApplication::activePopupWidget()) RunPumping("xdotool", {"key", "Escape"});
    RunPumping("xdotool", {"key", "Return"});
    Pump(300);
    if (!qobject_cast<QFileDialog*>(modal.data()) || !modal->isVisible() || QApplication::activeModalWidget() != modal)
      return;
  }
}

// A mouse click in the middle of the widget, on the real display, and a moment for its effect.
inline void Click(QWidget* AWidget)
{
  const QPoint p = AWidget->mapToGlobal(AWidget->rect().center());
  RunPumping("xdotool", {"mousemove", QString::number(p.x()), QString::number(p.y()), "click", "1"});
  Pump(150);
}

// Runs one step for each modal window that appears, in order (while the modal loop runs).
class TModalSteps {
public:
  TModalSteps()
  {
    FTimer.setInterval(50);
    QObject::connect(&FTimer, &QTimer::timeout, [this] { Tick(); });
    FTimer.start();
  }
  void Add(std::function<void(QWidget*)> AStep) { FSteps.push_back(std::move(AStep)); }
  bool Done() const { return FSteps.empty() && !FUnexpected; }

private:
  void Tick()
  {
    QPointer<QWidget> modal = QApplication::activeModalWidget();
    if (!modal || modal == FLast || !modal->isVisible() || FRunning) return;
    FLast = modal;
    const QString name = QString::fromLatin1(modal->metaObject()->className()) + " \"" + modal->windowTitle() + '"';
    if (FSteps.empty()) {
      // Nobody types into it: fail now instead of waiting for the hang guard.
      std::fprintf(stderr, "no step left for the window %s\n", qPrintable(name));
      FUnexpected = true;
      modal->close();
      return;
    }
    FRunning = true;
    // Keys typed before the window manager has focused the window go to the window below.
    if (!PumpUntil([&] { return !modal || modal->isActiveWindow(); }) && modal) {
      modal->activateWindow();
      RunPumping("xdotool", {"windowactivate", "--sync", QString::number(modal->window()->winId())});
    }
    Pump(150);
    ++FStep;
    std::fprintf(stderr, "step %d: %s\n", FStep, qPrintable(name));
    auto step = std::move(FSteps.front());
    FSteps.pop_front();
    if (modal) step(modal);
    FRunning = false;
  }
  int FStep = 0;
  bool FUnexpected = false;
  QTimer FTimer;
  const TfvDialogDrivenByTest FDriven;
  std::deque<std::function<void(QWidget*)>> FSteps;
  QPointer<QWidget> FLast;
  bool FRunning = false;
};
