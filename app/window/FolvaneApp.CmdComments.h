#pragma once
// The rules of the window's tool and comment commands that need no window: the tool names of
// the "tool" group, which tools stay selected after a gesture, and the measuring scale.
//
// UI thread (the scale reads the settings store).

#include "app/document/FolvaneApp.PageTools.h"

#include <QString>

// The tool of a "tool:" argument; false for a name outside the table.
bool FvToolOfName(const QString& AName, TfvTool& ATool);
// Whether the tool stays selected after a finished gesture (else it falls back to select).
bool FvToolStays(TfvTool ATool);
// Real-world length of one PDF point at the scale 1 : N of "measure.scale" in the unit of
// "measure.unit" (mm, cm, m, in; anything else counts as cm); N below 1 counts as 1.
double FvMeasureFactor();
// The unit text of "measure.unit" (default "cm").
QString FvMeasureUnit();
