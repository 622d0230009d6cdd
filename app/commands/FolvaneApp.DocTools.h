#pragma once
// Whole-document rewrites offered by commands and dialogs: linearising for fast web view and
// size optimisation.
// Engines only; no widgets.

#include "pdf/tools/Folvane.Optimize.h"

#include <QByteArray>
#include <QString>

class TfvDocument;
class TpdfDocument;

// The optimised bytes of ADocument's PDF: a saved copy, opened with the document's password,
// is optimised, so the open document stays unchanged. BytesBefore is the size of the file the
// document was read from (0 for one made in memory), BytesAfter that of the result.
QByteArray FvOptimize(TfvDocument& ADocument, const TpdfOptimizeOptions& AOptions, TpdfOptimizeReport& AReport);

// The linearised bytes of the PDF AData, opened with APassword as a separate document.
// Raises Exception for encrypted documents (before anything is written) and passes the
// engine's errors on.
QByteArray FvLinearizeBytes(const QByteArray& AData, const QString& APassword);

// The note that rewriting ADoc breaks its signatures, or an empty text for unsigned documents.
QString FvSignatureLossNote(TpdfDocument& ADoc);

// Compares the PDFs of two documents (text, pages and, through the page renderer, looks) and
// returns the summary text; with AReport also the bytes of the report document (a summary
// page, then the new pages with the changes marked). Neither document is changed.
QString FvCompareDocuments(TfvDocument& AOld, TfvDocument& ANew, QByteArray* AReport = nullptr);

// "--vergleichen alt.pdf neu.pdf [bericht.pdf]": prints the summary (and writes the report);
// exit 0 without differences, else 1.
int FvCliCompare();
// "--linearisieren in.pdf out.pdf".
int FvCliLinearize();
// "--optimieren in.pdf out.pdf [dpi] [quality]".
int FvCliOptimize();
