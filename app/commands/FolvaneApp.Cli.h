#pragma once
// The command-line runner: when the first argument names a headless command (or the printer
// watcher), the runner does the whole job without a window and the process then ends with
// the exit code it set; otherwise it returns false and leaves no trace.
//
// A run prints result lines through FvCliOut (standard output, UTF-8), keeps them in an
// output log and, with --out=<file>, writes the log to that file as UTF-8 with BOM and CR LF
// line ends, also after a failed command. Exit codes: 0 done, 1 findings or an error ("Fehler:
// %s" as last line), 2 wrong call. Handlers read their inputs with FvCliArg and FvCliOption.
//
// Single-threaded: everything runs on the main thread before any window exists.

#include <QString>
#include <memory>
#include <span>

class TfvDocument;
class TpdfDocument;

// A headless command: its switch (lower case, compared exactly with the lower-cased first
// argument) and its handler, which prints through FvCliOut and returns the exit code. A
// handler raises for any failure it does not turn into an exit code itself.
using TfvCliHandler = int (*)();
struct TfvCliCommand {
  const char* Switch;
  TfvCliHandler Handler;
  // Runs without Qt's application object (no event loop, no locale set-up): a short reading
  // command on a small file, whose time the application's start would otherwise dominate.
  bool Bare = false;
};

// Runs the start with the program's command table (FvCliCommands) over FvArguments().
// True when the start was handled (AExitCode set; the caller ends the process); false for a
// start the runner does not take (AExitCode untouched).
bool FvRunCli(int& AExitCode);
// The same over any command table (tests use their own).
bool FvRunCliTable(std::span<const TfvCliCommand> ATable, int& AExitCode);

// Prints one line: into the output log (while a command runs) and to standard output when
// there is one. Console problems (no stdout, a closed pipe) are swallowed.
void FvCliOut(const QString& ALine);
// Prints one line that comes in pieces (a long document's text page by page): each piece goes
// out as it comes, so the line is held whole only for the output log of --out. FvCliOutLineEnd
// ends it; FvCliOut ends an unfinished one first.
void FvCliOutPiece(const QString& APiece);
void FvCliOutLineEnd();

// Positional argument n: 0 is the command itself, 1, 2, ... the later arguments that do not
// begin with "--", in order. Empty when there are fewer.
QString FvCliArg(int AIndex);

// The value of the first argument "--<name>=<value>" (name in any case), surrounding double
// quotes removed; empty when absent or empty.
QString FvCliOption(const QString& AName);

// Reads the whole file and opens it as an application document owned by the caller: PDF data
// (FvLooksLikePdf) with the option "password", anything else as an e-invoice XML. Raises when
// the file cannot be read or opened (EpdfPasswordError for a missing or wrong password,
// EeiXmlError for XML that is malformed or no known e-invoice), and refuses a PDF without
// pages as FvCliRequirePages does. Without AVisual an e-invoice XML is opened without its
// rendered pages (the document has no PDF), for commands that only report on the invoice.
std::unique_ptr<TfvDocument> FvCliOpen(const QString& AFileName, bool AVisual = true);

// Every command refuses a PDF that has no page (a catalog alone) with one line: raises
// Exception "Dokument ohne Seiten." when ADocument has none.
void FvCliRequirePages(TpdfDocument& ADocument);

// The printer hand-over watcher run for "--druckerwache"; without one installed, that
// switch is not taken by the runner.
using TfvPrinterWatchProc = void (*)();
void FvCliSetPrinterWatch(TfvPrinterWatchProc AProc);
