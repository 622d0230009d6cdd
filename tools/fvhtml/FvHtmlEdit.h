#pragma once
// fvhtml edit FILE OPS.json: the editing model driven from a JSON list of operations (see
// FvHtmlEdit.cpp for the list). Headless; returns the process exit code.

#include <QStringList>

int FvHtmlEditCommand(const QStringList& AArgs);
