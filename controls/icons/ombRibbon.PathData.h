#pragma once
// Reads SVG path data (the "d" attribute: M L H V C S Q T A Z, absolute and relative) into a
// QPainterPath. Arcs become cubic curves. Any syntax error gives an empty path and false, so
// a half-read outline is never drawn. Pure function; any thread; nothing raises.

#include <QPainterPath>
#include <QString>

// Parsing stops with a failure past this many commands (file-driven input stays bounded).
constexpr int kOmbPathDataMaxCommands = 100000;

bool OmbParsePathData(const QString& AData, QPainterPath& APath);
// The path, or an empty path when the data is not valid.
QPainterPath OmbPathFromData(const QString& AData);
