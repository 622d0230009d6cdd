// The German signature report from verification records.
#include "pdf/crypto/Folvane.Signature.h"

#include "platform/rtl/FvRtl.DateTime.h"

#include <QDateTime>

#include <gtest/gtest.h>

namespace {

// Baseline record in which the checks have passed. The tests start from this copy and change the
// fields they are about, so a new or altered default here also changes the expected text of the
// word-for-word test.
TpdfSignatureInfo ValidRecord()
{
  TpdfSignatureInfo i;
  i.FieldName = "Signatur1";
  i.SignerName = "Rita Rsa";
  i.Subject = "CN=Rita Rsa";
  i.KeyDescription = "RSA 2048 Bit";
  i.Issuer = "CN=Test CA";
  i.Chain = {"Rita Rsa", "Test CA"};
  // The time is built in UTC while the report prints local time, so expected texts pass it through
  // Local.
  i.SigningTime = FvDateTimeFromQt(QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7), Qt::UTC));
  i.Level = "PAdES B-B";
  i.HashAlgorithm = haSha256;
  i.DigestValid = i.SignatureValid = i.Trusted = true;
  i.Revocation = rvGood;
  i.RevocationSource = "OCSP (online)";
  i.CoversWholeFile = true;
  i.ChangesAllowed = true;
  i.Validity = svValid;
  return i;
}

// Formats in the time zone of the machine, which lets the comparison hold wherever the test runs:
// 05:06:07 UTC becomes 06:06:07 in a zone one hour ahead.
QString Local(double AUtc) { return FvDateTimeToQt(AUtc).toLocalTime().toString("dd.MM.yyyy HH:mm:ss"); }

TEST(SigReport, NoSignatures)
{
  EXPECT_EQ(PdfSignatureReport({}).toStdString(), "Das Dokument enthält keine Signaturen.");
}

TEST(SigReport, OneValidSignatureWordForWord)
{
  const TpdfSignatureInfo i = ValidRecord();
  // The whole text is compared, so the order of lines, the two-space indent, the CRLF between
  // lines and its absence after the last one all count.
  const QString expected = "Signatur „Signatur1“: GÜLTIG\r\n"
                           "  Unterzeichner: Rita Rsa\r\n"
                           "  Zertifikat: CN=Rita Rsa (RSA 2048 Bit)\r\n"
                           "  Aussteller: CN=Test CA\r\n"
                           "  Kette: Rita Rsa → Test CA\r\n"
                           "  Signiert am: " + Local(i.SigningTime) + "\r\n"
                           "  Format: PAdES B-B, SHA-256\r\n"
                           "  Dokumentinhalt unverändert: ja\r\n"
                           "  Signatur mathematisch gültig: ja\r\n"
                           "  Vertrauenswürdig: ja\r\n"
                           "  Sperrstatus: nicht gesperrt (OCSP (online))";
  EXPECT_EQ(PdfSignatureReport({i}).toStdString(), expected.toStdString());
}

TEST(SigReport, QualifiedLineOnlyForTrustedChains)
{
  TpdfSignatureInfo i = ValidRecord();
  i.Qualified = true;
  EXPECT_TRUE(PdfSignatureReport({i}).contains("  Qualifiziertes Zertifikat (eIDAS)\r\n"));
  // Qualified stays true, so the eIDAS line has to vanish because of the lost trust or the changed
  // verdict, not because the flag was cleared.
  i.Trusted = false;
  i.Validity = svUnknown;
  const QString untrusted = PdfSignatureReport({i});
  EXPECT_FALSE(untrusted.contains("eIDAS"));
  EXPECT_TRUE(untrusted.startsWith("Signatur „Signatur1“: UNBEKANNT (Identität nicht bestätigt)\r\n"));
  EXPECT_TRUE(untrusted.contains("  Vertrauenswürdig: nein\r\n"));
}

TEST(SigReport, TimeStampsChangesAndSeparation)
{
  TpdfSignatureInfo sig = ValidRecord();
  // A time of 0 means that none is known and prints as a dash instead of a date.
  sig.SigningTime = 0;
  sig.HasTimestamp = true;
  sig.TimestampValid = false;
  sig.TimestampAuthority = "Test TSA";
  sig.CoversWholeFile = false;
  // Changes is a bit set with one bit for each kind of change, joined with the or operator.
  sig.Changes = PdfChangeBit(chSignature) | PdfChangeBit(chFormFill);
  sig.ChangesAllowed = false;
  sig.CertifyLevel = 2;
  sig.Validity = svInvalid;
  sig.Messages = {"Zeitstempel ungültig."};
  TpdfSignatureInfo stamp = ValidRecord();
  stamp.FieldName = "Zeitstempel1";
  stamp.IsDocTimestamp = true;
  stamp.HasTimestamp = true;
  stamp.TimestampValid = true;
  stamp.Level = "Dokument-Zeitstempel";
  stamp.Chain = {"Test TSA"};
  const QString r = PdfSignatureReport({sig, stamp});
  EXPECT_TRUE(r.contains("  Signiert am: –\r\n"));
  EXPECT_TRUE(r.contains("  Zeitstempel: – (UNGÜLTIG), Test TSA\r\n"));
  EXPECT_TRUE(r.contains("  Zertifizierung: Formularfelder ausfüllen und signieren erlaubt\r\n"));
  EXPECT_TRUE(r.contains("  Spätere Änderungen: NICHT ERLAUBT\r\n"));
  // This text runs from the last line of the first record into the headline of the second, which
  // proves both their order and the empty line between them.
  EXPECT_TRUE(r.contains("  Hinweis: Zeitstempel ungültig.\r\n\r\nDokument-Zeitstempel „Zeitstempel1“: GÜLTIG\r\n"));
  // The stamp also has HasTimestamp set and a chain of one name, yet adds neither line; the single
  // hits belong to the ordinary signature.
  EXPECT_EQ(r.count("  Zeitstempel: "), 1);
  EXPECT_EQ(r.count("  Kette: "), 1);
  EXPECT_FALSE(r.endsWith("\n"));
}

// The second argument is the certification level. Level 1 accepts validation data but no
// signature, level 2 also signing and form filling, level 3 annotations too.
TEST(SigChanges, PermissionTable)
{
  const TpdfChanges sigs = PdfChangeBit(chSignature), vd = PdfChangeBit(chValidationData), fill = PdfChangeBit(chFormFill),
                    annot = PdfChangeBit(chAnnotation), meta = PdfChangeBit(chMetadata), content = PdfChangeBit(chContent);
  EXPECT_TRUE(PdfChangesAllowed(vd, 1));
  EXPECT_FALSE(PdfChangesAllowed(sigs, 1));
  EXPECT_TRUE(PdfChangesAllowed(sigs | vd | fill, 2));
  EXPECT_FALSE(PdfChangesAllowed(annot, 2));
  EXPECT_TRUE(PdfChangesAllowed(annot | fill, 3));
  EXPECT_FALSE(PdfChangesAllowed(meta, 3));
  // Level 0 is not the strictest: it accepts the metadata change that level 3 refuses, but still
  // rejects changed content.
  EXPECT_TRUE(PdfChangesAllowed(meta, 0));
  EXPECT_FALSE(PdfChangesAllowed(content, 0));
}

}  // namespace
