#pragma once
// What the side panels (and other windows) may ask of the main window: the active document and
// page view, running a command string, opening bytes as a new document, showing an error. The
// panels live in a library above the window, so the window knows them only through this host
// and the installer of FolvaneApp.SidePanels.h.
//
// UI thread only.

#include <QByteArray>
#include <QString>

class TfvDocument;
class TfvPageView;

class TfvHost {
public:
  virtual ~TfvHost() = default;
  virtual TfvDocument* ActiveDocument() = 0;
  virtual TfvPageView* ActiveView() = 0;
  virtual void Execute(const QString& ACommand) = 0;
  virtual void OpenData(const QString& AName, const QByteArray& AData) = 0;
  virtual void ShowError(const QString& AText) = 0;
};
