#pragma once
// The headless commands: the table the runner compares the first argument with, and their
// handlers. Handlers print through FvCliOut and return the exit
// code (see FolvaneApp.Cli.h).

#include "app/commands/FolvaneApp.Cli.h"

#include <QByteArray>
#include <QStringList>
#include <span>

// The program's command table in the order the runner compares the switches.
std::span<const TfvCliCommand> FvCliCommands();
// The commands the core program runs, a part of the table in its order: the e-invoice, PDF/A,
// accessibility and signature commands, "--linearisieren", "--pfade", "--text", "--help" and
// "--info".
std::span<const TfvCliCommand> FvCliCoreCommands();

// "--help": the list of commands as one line; exit code 0.
int FvCliHelp();
// Exchange of learning data: one share run, one full fetch; their report lines.
int FvCliLearnShare();
int FvCliLearnFetch();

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

// "--validate <file> [--report=r.html|r.txt]": the validation report; with --report also as
// HTML (or text for ".txt"), UTF-8 with BOM. Exit 0 for a valid e-invoice, else 1.
int FvCliValidate();

// "--convert <in> <out> <profile>": the invoice written in the profile. Exit 0 written, 1 no
// e-invoice or a written file its schema rejects, 2 unknown profile (checked before anything
// is read).
int FvCliConvert();
// Its second half: writes the converted bytes, prints the written line and the notes, then
// judges the bytes by their schema. A schema fault keeps the file, prints the findings and
// gives 1; else 0.
int FvCliWriteConverted(const QString& AFileName, const QString& AProfileName, const QByteArray& AXml,
                        const QStringList& ANotes);

// "--zugferd <in.pdf> <invoice.xml> <out.pdf>": embeds the invoice (CII as it is, other
// syntaxes as CII), making a PDF/A-3b hybrid; writes the whole file, prints the notes and a
// PDF/A check. Exit 0 when the result carries a valid e-invoice, else 1 after the report.
int FvCliZugferd();
int FvCliCapture();

// "--pdfa <in.pdf> <out.pdf> [variant]": converts to the variant (default PDF/A-3b), writes
// the whole file, prints the notes and then a check of the written file. Exit 0 no findings,
// 1 findings, 2 unknown variant (checked before anything is read).
int FvCliPdfA();

// "--umwandeln <in> <out> [dpi]": the input (a convertible file or a PDF) written in the
// format of the output's extension at dpi (default 150); prints "geschrieben: <path>" for
// every file written; exit code 0.
int FvCliExport();

// "--rechnungen <folder>": every invoice of the folder and its subfolders validated. Exit 0
// when all are valid, else 1.
int FvCliInvoiceFolder();
// --pfade in.pdf out.pdf: the text of every page as outlines.
int FvCliTextToPaths();
