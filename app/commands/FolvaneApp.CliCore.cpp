// The table of the commands that need no drawing, printing or image code (the e-invoice
// commands, PDF/A, accessibility, signatures, linearising, text to outlines, reading a
// document's text and facts, the command list) and the reading ones among them. The core
// program runs them without Qt Gui.

#include "app/commands/FolvaneApp.CliCommands.h"

#include "app/commands/FolvaneApp.CliSign.h"
#include "app/commands/FolvaneApp.CliSwitches.h"
#include "app/commands/FolvaneApp.DocTools.h"
#include "app/commands/FolvaneApp.PdfUA.h"
#include "app/document/FolvaneApp.Document.h"
#include "app/shell/FolvaneApp.I18n.h"
#include "pdf/pdfa/Folvane.Metadata.h"
#include "pdf/text/Folvane.Text.h"
#include "platform/rtl/FvRtl.Format.h"

#include <iterator>

namespace {

constexpr TfvCliCommand kCoreCommands[] = {
  {"--validate", &FvCliValidate},
  {"--convert", &FvCliConvert},
  {"--zugferd", &FvCliZugferd},
  {"--pdfa", &FvCliPdfA},
  {"--pdfua", &FvCliPdfUA},
  {"--barrierefrei", &FvCliMakePdfUA},
  {"--signieren", &FvCliSign},
  {"--signaturen", &FvCliSignatures},
  {"--eu-vertrauensliste", &FvCliEuTrustList},
  {"--rechnungen", &FvCliInvoiceFolder},
  {"--linearisieren", &FvCliLinearize},
  {"--pfade", &FvCliTextToPaths},
  {"--text", &FvCliText},
  {"--help", &FvCliHelp, true},
  {"--info", &FvCliFileInfo, true},
};

// The starting program sends these switches to the core program, which must know each of them.
constexpr bool CoreListIsTheTable()
{
  if (std::size(kFvCliCoreSwitches) != std::size(kCoreCommands)) return false;
  for (size_t i = 0; i < std::size(kCoreCommands); ++i)
    if (kFvCliCoreSwitches[i] != std::string_view(kCoreCommands[i].Switch)) return false;
  return true;
}
static_assert(CoreListIsTheTable(), "kFvCliCoreSwitches must list the core command table");

}  // namespace

std::span<const TfvCliCommand> FvCliCoreCommands()
{
  return kCoreCommands;
}

int FvCliText()
{
  const std::unique_ptr<TfvDocument> doc = FvCliOpen(FvCliArg(1));
  // Page by page: the text of a long document is never held whole.
  PdfDocumentTextPieces(doc->Pdf(), &FvCliOutPiece);
  FvCliOutLineEnd();
  return 0;
}

int FvCliHelp()
{
  // Every switch of the command table (the start program's list, checked against the table
  // where that is compiled) without the printer watcher; "--selftest" is taken by the window
  // start.
  QStringList switches;
  for (const std::string_view s : kFvCliSwitches)
    if (s != "--druckerwache") switches << QString::fromLatin1(s.data(), qsizetype(s.size()));
  switches << QStringLiteral("--selftest");
  FvCliOut(FvTr(QStringLiteral("Folvane – Befehle:")) + u' ' + switches.join(QStringLiteral(", ")));
  return 0;
}

int FvCliFileInfo()
{
  const QString fileName = FvCliArg(1);
  const std::unique_ptr<TfvDocument> doc = FvCliOpen(fileName);
  TpdfDocument* pdf = doc->Pdf();
  TpdfMetadata meta;
  meta.Load(*pdf);
  FvCliOut(QStringLiteral("Datei: ") + fileName);
  FvCliOut(FvFormat("PDF %s, %d Seiten, verschlüsselt: %s",
                    {pdf->Version(), pdf->PageCount(), pdf->IsEncrypted() ? "True" : "False"}));
  FvCliOut(QStringLiteral("Titel: ") + meta.Title);
  FvCliOut(QStringLiteral("Autor: ") + meta.Author);
  if (meta.PdfAPart > 0) FvCliOut(FvFormat("PDF/A-%d%s", {meta.PdfAPart, meta.PdfAConformance}));
  if (const TeiInvoice* inv = doc->Invoice())
    FvCliOut(QStringLiteral("E-Rechnung: ") + FvInvoiceSyntaxName(doc->InvoiceSyntax()) + QStringLiteral(", ") +
             inv->Specification);
  else
    FvCliOut(QStringLiteral("E-Rechnung: keine"));
  return 0;
}

