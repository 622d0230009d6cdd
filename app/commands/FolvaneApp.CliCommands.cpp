#include "app/commands/FolvaneApp.CliCommands.h"

#include "app/shell/FolvaneApp.I18n.h"

namespace {

// One row per command, in comparison order. The document commands (--validate … --render)
// take their rows above "--help", and "--info" below it, as their handlers arrive.
const TfvCliCommand kCommands[] = {
  {"--help", &FvCliHelp},
};

}  // namespace

std::span<const TfvCliCommand> FvCliCommands()
{
  return kCommands;
}

int FvCliHelp()
{
  FvCliOut(FvTr(QStringLiteral("Folvane – Befehle:")) +
           QStringLiteral(" --validate, --convert, --zugferd, --erfassen, --pdfa, --pdfua, --barrierefrei, "
                          "--signieren, --signaturen, --umwandeln, --vergleichen, --optimieren, --aktion, "
                          "--ocr, --rechnungen, --linearisieren, --preflight, --pdfx, --pfade, --text, "
                          "--render, --info, --selftest"));
  return 0;
}
