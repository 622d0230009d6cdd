// The --linearisieren command through the built program: qpdf checks the written file, a
// signed input draws the note that its signatures break, an encrypted one is refused.
#include "app/commands/FolvaneApp.DocTools.h"

#include "pdf/core/Folvane.Document.h"
#include "pdf/crypto/Folvane.Signature.h"
#include "platform/testing/FvTestUtil.h"

#include <QFile>
#include <QFileInfo>

#include <cstdio>

#include <gtest/gtest.h>

namespace {

// Runs the built program as a child process and judges it by its exit code, its German console
// text and the file it leaves behind. Inputs are either an installed PDF manual or small documents
// built in memory, saved to a temporary path and passed by name. Outside tools then give a second
// opinion on the results, while a few direct library calls check the same rules without the
// process in between. The tests share just the constants below.
const QString kProgram = QStringLiteral(FV_BINARY_DIR "/folvane");
const QString kSource = QStringLiteral("/usr/share/doc/texlive-doc/latex/natbib/natbib.pdf");
// Holds UTF-8 bytes with an umlaut, so it is decoded with fromUtf8 before the comparison. The
// wording has to match the program's output exactly.
const char* const kNote = "Hinweis: Das Dokument ist signiert; die Signaturen werden dadurch ungültig.";

TEST(FolvaneLinearize, WritesAFileQpdfChecksClean)
{
  FV_REQUIRE_TOOL("qpdf");
  if (!QFile::exists(kSource)) FV_TEST_MISSING("texlive-latex-base-doc missing");
  const QString out = FvTestTempDir() + QStringLiteral("/schnell.pdf");
  const TFvToolResult r = FvTestRunTool(kProgram, {"--linearisieren", kSource, out});
  ASSERT_EQ(r.ExitCode, 0) << r.Stdout.toStdString() << r.Stderr.toStdString();
  // Compares the whole output, so an extra line, such as the signature note on this input, would
  // fail the test.
  EXPECT_EQ(QString::fromUtf8(r.Stdout), QStringLiteral("geschrieben: ") + out + QStringLiteral("\n"));
  const TFvToolResult check = FvTestRunTool(QStringLiteral("qpdf"), {"--check-linearization", out});
  EXPECT_EQ(check.ExitCode, 0) << check.Stdout.toStdString() << check.Stderr.toStdString();
  // Asks for qpdf's own verdict besides its exit code.
  EXPECT_TRUE(check.Stdout.contains("no linearization errors"));
}

TEST(FolvaneLinearize, SignedInputIsToldItsSignaturesBreak)
{
  TpdfDocument doc;
  doc.InsertPage(0, TpdfRect{0, 0, 200, 200});
  const QString name = PdfAddSignatureField(doc, 0, TpdfRect{10, 10, 100, 40}, QStringLiteral("Unterschrift"));
  TpdfDict* widget = nullptr;
  // Looks the field up by the name the call above returned, not by the requested one. The pointer
  // refers into doc, so doc has to outlive it.
  TpdfDict* field = PdfSignatureFieldDicts(doc, name, widget);
  ASSERT_NE(field, nullptr);
  auto sig = std::make_unique<TpdfDict>();
  sig->PutName(QStringLiteral("Type"), QStringLiteral("Sig"));
  // Offset and length pairs: bytes 0 to 9 and 20 to 49 are covered, 10 to 19 are left out. No real
  // signature is computed, so the note can't depend on a valid one.
  sig->Put(QStringLiteral("ByteRange"), TpdfArray::FromNumbers({0, 10, 20, 30}));
  // The field counts as signed through its V entry. The move hands the dictionary to doc, and sig
  // is empty afterwards.
  field->PutRef(QStringLiteral("V"), doc.AddObject(std::move(sig)), 0);
  const QString in = FvTestTempDir() + QStringLiteral("/signiert.pdf");
  ASSERT_TRUE(FvTestWriteFile(in, doc.SaveToBytes()));
  const QString out = FvTestTempDir() + QStringLiteral("/signiert-schnell.pdf");
  const TFvToolResult r = FvTestRunTool(kProgram, {"--linearisieren", in, out});
  // The note is a warning: the command still succeeds.
  EXPECT_EQ(r.ExitCode, 0);
  EXPECT_TRUE(QString::fromUtf8(r.Stdout).contains(QString::fromUtf8(kNote))) << r.Stdout.toStdString();
  // Unsigned input draws no note.
  auto plain = TpdfDocument::LoadFromBytes(TpdfDocument().SaveToBytes());
  EXPECT_EQ(FvSignatureLossNote(*plain), QString());
}

TEST(FolvaneLinearize, EncryptedInputIsRefusedEvenWithThePassword)
{
  FV_REQUIRE_TOOL("qpdf");
  TpdfDocument doc;
  doc.InsertPage(0, TpdfRect{0, 0, 200, 200});
  const QString plain = FvTestTempDir() + QStringLiteral("/offen.pdf");
  const QString locked = FvTestTempDir() + QStringLiteral("/zu.pdf");
  ASSERT_TRUE(FvTestWriteFile(plain, doc.SaveToBytes()));
  // The encryption options end at "--"; before it stand the user password, the owner password and
  // the key length.
  ASSERT_EQ(FvTestRunTool(QStringLiteral("qpdf"), {"--encrypt", "", "owner", "256", "--", plain, locked}).ExitCode, 0);
  // The library reports the refusal by an exception; the command below has to turn it into a
  // message and a failing exit code.
  EXPECT_THROW(FvLinearizeBytes(FvTestReadFile(locked), QString()), Exception);
  const QString out = FvTestTempDir() + QStringLiteral("/nie.pdf");
  const TFvToolResult r = FvTestRunTool(kProgram, {"--linearisieren", locked, out});
  EXPECT_NE(r.ExitCode, 0);
  EXPECT_TRUE(r.Stdout.contains("nicht linearisiert werden")) << r.Stdout.toStdString();
  // A refusal must leave no output file behind.
  EXPECT_FALSE(QFile::exists(out));
}

}  // namespace

namespace {

// --optimieren on a TeX document: qpdf is content with the result, the summary names the sizes,
// and the size is reported next to what Ghostscript's /ebook setting makes of the same file.
TEST(FolvaneOptimize, WritesACleanSmallerFileAndSaysSo)
{
  FV_REQUIRE_TOOL("qpdf");
  FV_REQUIRE_TOOL("gs");
  if (!QFile::exists(kSource)) FV_TEST_MISSING("texlive-latex-base-doc missing");
  const QString out = FvTestTempDir() + QStringLiteral("/klein.pdf");
  const TFvToolResult r = FvTestRunTool(kProgram, {"--optimieren", kSource, out, "120", "70"});
  ASSERT_EQ(r.ExitCode, 0) << r.Stdout.toStdString() << r.Stderr.toStdString();
  const QStringList lines = QString::fromUtf8(r.Stdout).split(u'\n', Qt::SkipEmptyParts);
  // Stops here if a line is missing, since both are indexed below. Empty parts were dropped, so
  // the final newline doesn't count as a line.
  ASSERT_GE(lines.size(), 2);
  EXPECT_EQ(lines[0], QStringLiteral("geschrieben: ") + out);
  EXPECT_TRUE(lines[1].startsWith(QStringLiteral("Bilder verkleinert: "))) << lines[1].toStdString();
  EXPECT_TRUE(lines[1].contains(QStringLiteral("; Größe: "))) << lines[1].toStdString();
  const TFvToolResult check = FvTestRunTool(QStringLiteral("qpdf"), {"--check", out});
  EXPECT_EQ(check.ExitCode, 0) << check.Stdout.toStdString() << check.Stderr.toStdString();
  const QString ebook = FvTestTempDir() + QStringLiteral("/ebook.pdf");
  ASSERT_EQ(FvTestRunTool(QStringLiteral("gs"), {"-q", "-dBATCH", "-dNOPAUSE", "-sDEVICE=pdfwrite",
                                                  "-dPDFSETTINGS=/ebook", "-sOutputFile=" + ebook, kSource})
                .ExitCode,
            0);
  // QFileInfo gives size 0 for a missing file, which would pass the comparison below; the qpdf
  // check above catches that case.
  const qint64 ours = QFileInfo(out).size(), theirs = QFileInfo(ebook).size(), before = QFileInfo(kSource).size();
  std::printf("sizes: input %lld, ours %lld, gs /ebook %lld\n", static_cast<long long>(before),
              static_cast<long long>(ours), static_cast<long long>(theirs));
  // Only the input size is a limit, and an equal size fails. The Ghostscript size is printed for
  // comparison and never asserted.
  EXPECT_LT(ours, before);
}

}  // namespace
