// Embedding an invoice into an open PDF: CII bytes go in unchanged, other syntaxes as CII with
// a note; what cannot become a hybrid is refused before the document changes.
#include "app/commands/FolvaneApp.InvoiceReports.h"
#include "app/document/FolvaneApp.Document.h"
#include "einvoice/xml/ombEInvoice.Identifiers.h"
#include "einvoice/xml/ombEInvoice.Xml.h"
#include "pdf/core/Folvane.Document.h"
#include "platform/rtl/FvRtl.Exception.h"
#include "platform/testing/FvTestUtil.h"

#include <gtest/gtest.h>

namespace {

// Tests that build small PDFs in memory, load them into a TfvDocument and hand invoice bytes to
// FvEmbedInvoice, then read the outcome back from the document's own state. Corpus supplies sample
// invoices and OpenBlank a one-page carrier. The success tests look at the embedded invoice and
// the note list, the refusal test at the error texts and at the untouched Modified and CanUndo
// flags.
QByteArray Corpus(const char* ARelative)
{
  return FvTestReadFile(FvTestCorpusDir() + QLatin1Char('/') + QString::fromUtf8(ARelative));
}

void OpenBlank(TfvDocument& ADoc)
{
  // The page measures 595.28 by 841.89 points, which is A4. The document is loaded from saved
  // bytes, so each test starts from a freshly opened file with no change and no undo step.
  TpdfDocument pdf;
  pdf.InsertPage(0, TpdfRect::Create(0, 0, 595.28, 841.89));
  ADoc.LoadPdf(QStringLiteral("leer.pdf"), pdf.SaveToBytes(), QString());
}

TEST(FvEmbedInvoice, CiiBytesAreEmbeddedUnchanged)
{
  const QByteArray cii = Corpus("en16931-cen/cii/examples/CII_example1.xml");
  if (cii.isEmpty()) FV_TEST_MISSING("corpus missing");
  TfvDocument doc;
  OpenBlank(doc);
  QStringList notes;
  FvEmbedInvoice(doc, cii, &notes);
  EXPECT_TRUE(notes.isEmpty()) << notes.join(u'\n').toStdString();
  ASSERT_TRUE(doc.HasInvoice());
  EXPECT_TRUE(doc.Hybrid().Found);
  EXPECT_EQ(doc.Hybrid().FileName, QStringLiteral("factur-x.xml"));
  // A byte-for-byte comparison: even reformatted whitespace or a changed XML declaration would
  // fail here.
  EXPECT_EQ(doc.Hybrid().Xml, cii);
  EXPECT_TRUE(doc.Modified());
  EXPECT_TRUE(doc.CanUndo());
}

TEST(FvEmbedInvoice, UblBecomesCiiWithANote)
{
  const QByteArray ubl = Corpus("en16931-cen/ubl/examples/ubl-tc434-example1.xml");
  if (ubl.isEmpty()) FV_TEST_MISSING("corpus missing");
  TfvDocument doc;
  OpenBlank(doc);
  QStringList notes;
  FvEmbedInvoice(doc, ubl, &notes);
  ASSERT_FALSE(notes.isEmpty());
  EXPECT_TRUE(notes[0].contains(QStringLiteral("UBL 2.1"))) << notes[0].toStdString();
  ASSERT_TRUE(doc.HasInvoice());
  EXPECT_EQ(doc.InvoiceSyntax(), esCii);
  EXPECT_TRUE(doc.Invoice()->Specification.contains(QStringLiteral("en16931")));

  TfvDocument quiet;
  OpenBlank(quiet);
  FvEmbedInvoice(quiet, ubl, nullptr);  // no note list: works all the same
  EXPECT_TRUE(quiet.HasInvoice());
}

TEST(FvEmbedInvoice, RefusedBeforeAnyChange)
{
  // One document serves both refused inputs, so the two flag checks after them cover an unknown
  // root element as well as text that is not XML.
  TfvDocument doc;
  OpenBlank(doc);
  try {
    FvEmbedInvoice(doc, "<rechnung/>", nullptr);
    FAIL() << "no error";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Die Datei ist keine bekannte E-Rechnung."));
  }
  EXPECT_THROW(FvEmbedInvoice(doc, "kein xml", nullptr), Exception);
  EXPECT_FALSE(doc.Modified());
  EXPECT_FALSE(doc.CanUndo());

  TpdfDocument pdf;
  pdf.InsertPage(0, TpdfRect::Create(0, 0, 595.28, 841.89));
  pdf.SetEncryption(QStringLiteral("geheim"), QStringLiteral("geheim"), TpdfPermissions());
  TfvDocument locked;
  // The right password is given, so the file opens normally and the refusal below is about
  // embedding into an encrypted document, not about reading it.
  locked.LoadPdf(QStringLiteral("zu.pdf"), pdf.SaveToBytes(), QStringLiteral("geheim"));
  try {
    FvEmbedInvoice(locked, Corpus("en16931-cen/cii/examples/CII_example1.xml"), nullptr);
    FAIL() << "no error";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Verschlüsselte Dateien können keine ZUGFeRD-Rechnung werden."));
  }
  EXPECT_FALSE(locked.Modified());
}

}  // namespace
