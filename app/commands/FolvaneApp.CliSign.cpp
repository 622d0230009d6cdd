/*
 * Handles three signature commands without a window: signing a PDF, reporting on its signatures
 * and fetching the EU list. Signing settles the level and time-stamp address first, then the
 * arguments and the password, and only then opens the document. The signature is made in memory,
 * written to the output, and the document is reloaded from the same bytes, so the printed report
 * describes what was written. Failures travel as exceptions; the return codes carry results the
 * commands decide themselves.
 */
#include "app/commands/FolvaneApp.CliSign.h"

#include "app/certs/FolvaneApp.Certs.h"
#include "app/commands/FolvaneApp.Cli.h"
#include "app/commands/FolvaneApp.Signing.h"
#include "app/document/FolvaneApp.Certs.h"
#include "app/document/FolvaneApp.Document.h"
#include "app/shell/FolvaneApp.I18n.h"
#include "app/shell/FolvaneApp.Settings.h"
#include "pdf/crypto/Folvane.Certs.h"
#include "pdf/crypto/Folvane.Signature.h"
#include "platform/rtl/FvRtl.Files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QScopeGuard>

#include <cstdio>

namespace {

// A password longer than this is no password a person typed; reading stops there.
constexpr qint64 kMaxPasswordBytes = 64 * 1024;

// Case is ignored, so "BLTA" gives slBLTA. An empty or unknown word falls through to slBB, which
// passes the test in FvCliSign without a time-stamp address; that test, level >= slBT, relies on
// slBB ordering below the other three.
TpdfSigLevel LevelOf(const QString& AWord)
{
  const QString w = AWord.toLower();
  if (w == u"bt") return slBT;
  if (w == u"blt") return slBLT;
  if (w == u"blta") return slBLTA;
  return slBB;
}

}  // namespace

QString FvCliPasswordArg(const QString& AArg, QIODevice& AInput)
{
  if (AArg != u"-") return AArg;
  // The limit bounds the read when the input has no line end. At end of input the line is empty,
  // and so is the password.
  QByteArray line = AInput.readLine(kMaxPasswordBytes);
  while (line.endsWith('\n') || line.endsWith('\r')) line.chop(1);
  // "abc\r\n" has lost both end bytes by now and is "abc"; blanks stay, as part of the password.
  return QString::fromUtf8(line);
}

int FvCliSign()
{
  const TpdfSigLevel level = LevelOf(FvCliArg(5));
  QString tsa = FvCliArg(6).trimmed();
  // Trimming comes first, so an argument of blanks alone also falls back to the setting.
  if (tsa.isEmpty()) tsa = FvSettings().GetString(QStringLiteral("sign.tsa"), QString()).trimmed();
  // Refused before anything is read: the signature would fail only after the work.
  if (level >= slBT && tsa.isEmpty()) {
    FvCliOut(FvTr("Für diese Stufe ist ein Zeitstempeldienst nötig."));
    return 2;
  }
  const QString output = FvCliArg(2);
  if (FvCliArg(1).isEmpty() || output.isEmpty() || FvCliArg(3).isEmpty())
    throw Exception(QStringLiteral("Aufruf: --signieren <ein.pdf> <aus.pdf> <id.p12> <kennwort|-> [bb|bt|blt|blta] [zeitstempeldienst]"));
  QString password;
  {
    // Opened only for "-"; for any other argument FvCliPasswordArg returns before it touches the
    // device.
    QFile in;
    if (FvCliArg(4) == u"-" && !in.open(stdin, QIODevice::ReadOnly))
      throw Exception(FvTr("Das Kennwort lässt sich nicht von der Standardeingabe lesen."));
    password = FvCliPasswordArg(FvCliArg(4), in);
  }
  const std::unique_ptr<TfvDocument> doc = FvCliOpen(FvCliArg(1));
  // Declared before the guard, so the guard runs while id still exists. The guard in turn stands
  // before FvFileSigner, so an exception there releases the certificates too.
  TpdfPkcs12 id;
  // The key material goes whether signing succeeds or not.
  const auto release = qScopeGuard([&] { id.FreeCertificates(); });
  const TpdfSigner signer = FvFileSigner(FvCliArg(3), password, id);
  TpdfSignOptions options = TpdfSignOptions::Default();
  options.Level = level;
  options.TimestampUrl = tsa;
  options.Http = FvHttp();
  // All signing is done before the output path is touched; if it throws, nothing is written there.
  const QByteArray signedBytes = FvSignDocument(*doc, signer, options);
  FvWriteFileAtomic(output, signedBytes);
  FvCliOut(QStringLiteral("geschrieben: ") + output);
  // The written file needs the input's password to open again.
  doc->ReloadFrom(signedBytes, doc->Password());
  FvCliOut(PdfSignatureReport(FvVerifySignatures(*doc, false)));
  return 0;
}

int FvCliSignatures()
{
  const std::unique_ptr<TfvDocument> doc = FvCliOpen(FvCliArg(1));
  const std::vector<TpdfSignatureInfo> infos = FvVerifySignatures(*doc, true);
  FvCliOut(PdfSignatureReport(infos));
  // One invalid signature decides the exit code. Any other validity, or a PDF without signatures,
  // gives 0.
  for (const TpdfSignatureInfo& info : infos)
    if (info.Validity == svInvalid) return 1;
  return 0;
}

int FvCliEuTrustList()
{
  QString target = FvCliArg(1);
  if (target.isEmpty()) {
    // The program's own list lives in the settings folder, which a first run may not have yet.
    target = FvEuTrustListFile();
    QDir().mkpath(QFileInfo(target).absolutePath());
  }
  const TpdfHttpFunc http = FvHttp();
  const int count = FvUpdateEuTrustList(target, TFvEuTrustSettings::FromSettings(FvSettings()),
                                        [http](const QString& AUrl) { return http(AUrl, QString(), QByteArray()); });
  FvCliOut(QString::number(count) + QStringLiteral(" Zertifikate"));
  return 0;
}
