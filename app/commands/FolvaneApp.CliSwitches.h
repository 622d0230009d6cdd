#pragma once
// The first words that make a start a headless command: every switch of the command table and
// the printer watcher. The program file users start reads only this list to pick the command
// program over the window program, so it links no library; the command table is checked
// against it when it is compiled.

#include <string_view>

inline constexpr std::string_view kFvCliSwitches[] = {
  "--validate", "--convert", "--zugferd", "--erfassen", "--hilfefrage", "--pdfa", "--pdfua", "--barrierefrei",
  "--signieren", "--signaturen", "--eu-vertrauensliste", "--umwandeln", "--rechnungen", "--vergleichen",
  "--optimieren", "--preflight", "--ocr", "--linearisieren", "--pdfx", "--pfade", "--aktion", "--text", "--render",
  "--lerndaten-teilen", "--lerndaten-abholen", "--help", "--info", "--druckerwache",
};

// The commands that need no drawing, printing or image code, run by the core program without
// Qt Gui; a part of the list above, checked against the core program's table when that is
// compiled.
inline constexpr std::string_view kFvCliCoreSwitches[] = {
  "--validate", "--convert", "--zugferd", "--pdfa", "--pdfua", "--barrierefrei", "--signieren", "--signaturen",
  "--eu-vertrauensliste", "--rechnungen", "--linearisieren", "--pfade", "--text", "--help", "--info",
};
