#pragma once
// The headless commands: the table the runner compares the first argument with, and their
// handlers. Handlers print through FvCliOut and return the exit
// code (see FolvaneApp.Cli.h).

#include "app/commands/FolvaneApp.Cli.h"

#include <span>

// The program's command table in the order the runner compares the switches.
std::span<const TfvCliCommand> FvCliCommands();

// "--help": the list of commands as one line; exit code 0.
int FvCliHelp();

// "--text <file>": the text of all pages as one printed item, pages separated by form feeds;
// exit code 0.
int FvCliText();

// "--render <file> [page] <image> [dpi]": page (1-based, default 1) at dpi (default 96)
// written as a PNG file whatever its extension; prints "geschrieben: <image> (W x H)"; exit
// code 0. "--render <file> <image>" is page 1 at 96 dpi. Option "password".
int FvCliRender();

// "--info <file>": file, PDF version, page count, encryption, title, author, PDF/A
// identification and e-invoice; exit code 0.
int FvCliFileInfo();
