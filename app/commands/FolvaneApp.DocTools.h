#pragma once
// Whole-document rewrites offered by commands and dialogs: linearising for fast web view.
// Engines only; no widgets.

#include <QByteArray>
#include <QString>

class TpdfDocument;

// The linearised bytes of the PDF AData, opened with APassword as a separate document.
// Raises Exception for encrypted documents (before anything is written) and passes the
// engine's errors on.
QByteArray FvLinearizeBytes(const QByteArray& AData, const QString& APassword);

// The note that rewriting ADoc breaks its signatures, or an empty text for unsigned documents.
QString FvSignatureLossNote(TpdfDocument& ADoc);

// "--linearisieren in.pdf out.pdf".
int FvCliLinearize();
