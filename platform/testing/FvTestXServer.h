#pragma once
// A private X server with a window manager for tests that need real windows (moving, focus,
// drag and drop): Xvfb on a free display, openbox on it, both ended with the object.

#include <QProcess>
#include <QProcessEnvironment>
#include <QSize>
#include <QString>

class TFvTestXServer {
public:
  TFvTestXServer() = default;
  ~TFvTestXServer();
  TFvTestXServer(const TFvTestXServer&) = delete;
  TFvTestXServer& operator=(const TFvTestXServer&) = delete;

  // Starts Xvfb at the screen size and openbox, and returns once openbox manages the screen.
  // False with the reason in AError otherwise.
  bool Start(const QSize& AScreen, QString& AError);
  // ":N" of the running server.
  QString Display() const { return FDisplay; }
  // The system environment with DISPLAY set to the server.
  QProcessEnvironment Environment() const;

  // Runs this test program again with AEnvironment and the gtest filter, for the half of a test
  // that must live on the server's display; its exit code and merged output.
  struct TClientRun {
    int ExitCode = -1;
    QString Output;
  };
  static TClientRun RunClient(const QProcessEnvironment& AEnvironment, const QString& AFilter);

private:
  QProcess FXvfb;
  QProcess FWm;
  QString FDisplay;
};
