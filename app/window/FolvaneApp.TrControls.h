#pragma once
// Translation of a whole widget tree: window titles, texts of labels and buttons, tool tips
// and the placeholder texts of edits, each through FvTr (German source texts).
//
// UI thread only. Nothing here raises.

class QWidget;

void FvTrControls(QWidget* ARoot);
