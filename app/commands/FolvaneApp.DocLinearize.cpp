// Linearising for fast web view. It links no drawing code, so the core program runs
// "--linearisieren" without loading Qt Gui.

#include "app/commands/FolvaneApp.DocTools.h"

#include "app/commands/FolvaneApp.Cli.h"
#include "app/shell/FolvaneApp.I18n.h"
#include "pdf/core/Folvane.Document.h"
#include "pdf/crypto/Folvane.Signature.h"
#include "pdf/tools/Folvane.Linearize.h"
#include "platform/rtl/FvRtl.Files.h"

#include <QFile>

QByteArray FvLinearizeBytes(const QByteArray& AData, const QString& APassword)
{
  const std::unique_ptr<TpdfDocument> doc = TpdfDocument::LoadFromBytes(AData, APassword);
  if (doc->IsEncrypted())
    throw Exception(FvTr(QStringLiteral(
        "Verschlüsselte Dokumente können nicht linearisiert werden. Bitte zuerst den Kennwortschutz entfernen.")));
  return PdfLinearize(*doc);
}

QString FvSignatureLossNote(TpdfDocument& ADoc)
{
  // A rewrite changes the signed byte ranges, so no signature can stay valid; say so rather
  // than hand back a file that silently fails validation.
  if (!PdfHasSignatures(ADoc)) return QString();
  return FvTr(QStringLiteral("Hinweis: Das Dokument ist signiert; die Signaturen werden dadurch ungültig."));
}

int FvCliLinearize()
{
  if (FvCliArg(1).isEmpty() || FvCliArg(2).isEmpty())
    throw Exception(QStringLiteral("Aufruf: --linearisieren <ein.pdf> <aus.pdf>"));
  QFile file(FvCliArg(1));
  if (!file.open(QIODevice::ReadOnly))
    throw Exception(FvTrFmt("Die Datei „%s“ lässt sich nicht öffnen: %s", {FvCliArg(1), file.errorString()}));
  const QByteArray data = file.readAll();
  const QString password = FvCliOption(QStringLiteral("password"));
  const std::unique_ptr<TpdfDocument> doc = TpdfDocument::LoadFromBytes(data, password);
  FvCliRequirePages(*doc);
  const QByteArray result = FvLinearizeBytes(data, password);
  FvWriteFileAtomic(FvCliArg(2), result);
  FvCliOut(QStringLiteral("geschrieben: ") + FvCliArg(2));
  const QString note = FvSignatureLossNote(*doc);
  if (!note.isEmpty()) FvCliOut(note);
  return 0;
}
