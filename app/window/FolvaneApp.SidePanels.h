#pragma once
// The contents of the window's side panels. Until the real panels exist, each kind gets a
// plain placeholder that shows its caption; the main window asks only this one factory, so the
// real panels are wired in here and nowhere else.
//
// UI thread only. The caller (a dock panel) owns the returned widget.

#include "app/window/FolvaneApp.Main.h"

QWidget* FvCreateSidePanelContent(TfvSidePanelKind AKind, TfvMainHost* AHost);
