// Supplier templates: defaults, the JSON round trip (also through jq), refused texts and ids,
// lenient reading of members, rules by key and the share form (hashes against sha256sum).
#include "einvoice/model/ombEInvoice.Template.h"
#include "platform/testing/FvTestUtil.h"

#include <gtest/gtest.h>

namespace {

// Sets nearly every member to something other than its default, so that a member lost in writing
// or reading shows up in ExpectSame. The second rule is disabled, has no label and lies on page 1
// for the same reason. Id and the two times come from the constructor and differ from call to
// call, so a test has to keep the object and cannot compare two samples.
TeiTemplate Sample()
{
  TeiTemplate t;
  t.Name = QStringLiteral("Muster GmbH");
  t.Version = 3;
  t.UsDates = true;
  t.Language = QStringLiteral("de");
  t.TableTop = 0.375;
  t.TablePage = 1;
  t.TableBottomLabel = QStringLiteral("nettobetrag");
  t.FollowPageTop = 0.125;
  t.HasHeaderRow = true;
  t.DocumentType = QStringLiteral("380");
  t.VatCategory = QStringLiteral("S");
  t.VatExemptionReason = QStringLiteral("keiner");
  t.Markers().push_back({mkVatId, QStringLiteral("DE123456789"), 0, {0.1, 0.2, 0.3, 0.25}});
  t.Markers().push_back({mkText, QStringLiteral("Rechnungsnummer:"), 0, {}});
  t.SetRule({fkSellerVatId, true, QStringLiteral("ust idnr"), 0, {0.5, 0.1, 0.7, 0.12}});
  t.SetRule({fkPayable, false, QString(), 1, {0.6, 0.8, 0.9, 0.82}});
  t.Columns().push_back({lkDescription, 0.1, 0.5});
  t.Columns().push_back({lkNetAmount, 0.8, 0.95});
  return t;
}

// A member added to TeiTemplate has to be added here as well, or the round trip no longer proves
// it. EXPECT instead of ASSERT lets one run report all members that differ.
void ExpectSame(const TeiTemplate& A, const TeiTemplate& B)
{
  EXPECT_EQ(A.Id, B.Id);
  EXPECT_EQ(A.Name, B.Name);
  EXPECT_EQ(A.Version, B.Version);
  // Compared as milliseconds since the epoch, so the same moment read back in another time zone
  // notation still counts as equal.
  EXPECT_EQ(A.Created.toMSecsSinceEpoch(), B.Created.toMSecsSinceEpoch());
  EXPECT_EQ(A.Modified.toMSecsSinceEpoch(), B.Modified.toMSecsSinceEpoch());
  EXPECT_EQ(A.DecimalComma, B.DecimalComma);
  EXPECT_EQ(A.UsDates, B.UsDates);
  EXPECT_EQ(A.Language, B.Language);
  EXPECT_EQ(A.TableTop, B.TableTop);
  EXPECT_EQ(A.TablePage, B.TablePage);
  EXPECT_EQ(A.TableBottomLabel, B.TableBottomLabel);
  EXPECT_EQ(A.FollowPageTop, B.FollowPageTop);
  EXPECT_EQ(A.HasHeaderRow, B.HasHeaderRow);
  EXPECT_EQ(A.DocumentType, B.DocumentType);
  EXPECT_EQ(A.VatCategory, B.VatCategory);
  EXPECT_EQ(A.VatExemptionReason, B.VatExemptionReason);
  EXPECT_EQ(A.Markers(), B.Markers());
  EXPECT_EQ(A.Rules(), B.Rules());
  EXPECT_EQ(A.Columns(), B.Columns());
}

}  // namespace

// The -1 marks a position as not set; 0 could not, because positions are fractions of the page and
// 0 is its very edge. Two templates built one after the other must get different ids, since the id
// serves as file name and storage key.
TEST(EiTemplate, NewTemplateDefaults)
{
  const TeiTemplate t;
  EXPECT_TRUE(EiIsTemplateId(t.Id)) << t.Id.toStdString();
  EXPECT_EQ(t.Version, 1);
  EXPECT_TRUE(t.DecimalComma);
  EXPECT_EQ(t.TableTop, -1);
  EXPECT_EQ(t.FollowPageTop, -1);
  EXPECT_NE(TeiTemplate().Id, t.Id);
}

TEST(EiTemplate, FileRoundTripFieldByFieldAndReadByJq)
{
  const TeiTemplate t = Sample();
  const QString path = FvTestTempDir() + u'/' + t.Id + QStringLiteral(".json");
  t.SaveToFile(path);
  // The file starts with the UTF-8 byte order mark, is indented by two blanks and has the schema
  // as its first member.
  EXPECT_TRUE(FvTestReadFile(path).startsWith("\xEF\xBB\xBF{\n  \"schema\""));
  TeiTemplate back;
  back.LoadFromFile(path);
  ExpectSame(t, back);

  // The round trip stands before this line because it needs no tool. jq comes in as an independent
  // reader: a mistake that our writer and our reader share would cancel out in the round trip but
  // not here.
  FV_REQUIRE_TOOL("jq");
  // The filter puts one value from each part of the file into a single line, and -r prints it
  // without quotes.
  const TFvToolResult jq = FvTestRunTool(QStringLiteral("jq"), {QStringLiteral("-r"),
      QStringLiteral("[.schema, .id, .version, .rules[0].field, .rules[1].enabled, .columns[1].key, (.markers[0].box|join(\",\"))]|join(\"|\")"), path});
  ASSERT_EQ(jq.ExitCode, 0) << jq.Stderr.toStdString();
  // The multi-argument arg() fills all places in one pass, so a percent sign inside one value
  // could not be taken for the next place. The false is the disabled fkPayable rule of Sample.
  EXPECT_EQ(QString::fromUtf8(jq.Stdout).trimmed(),
            QStringLiteral("ombEInvoice-template/1|%1|3|%2|false|%3|0.1,0.2,0.3,0.25").arg(t.Id, EiFieldKeyName(fkSellerVatId), EiLineKeyName(lkNetAmount)));
}

struct TRefusedCase {
  const char* Name;
  const char* Text;
};

// From PathId on the schema is right and only the id is wrong, so these rows reach the id check.
// The id becomes a file name, hence a single accepted spelling: no braces, small letters, hyphens
// in their places. HyphenMisplaced has the right length of 36 characters and fails by position
// alone.
const TRefusedCase kRefused[] = {
    {"NotJson", "schema"},
    {"Array", "[]"},
    {"Empty", "{}"},
    {"OtherSchema", R"({"schema":"ombEInvoice-template/2"})"},
    {"PathId", R"({"schema":"ombEInvoice-template/1","id":"../../x"})"},
    {"BracedId", R"({"schema":"ombEInvoice-template/1","id":"{0f8fad5b-d9cb-469f-a165-70867728950e}"})"},
    {"UpperCaseId", R"({"schema":"ombEInvoice-template/1","id":"0F8FAD5B-D9CB-469F-A165-70867728950E"})"},
    {"ShortId", R"({"schema":"ombEInvoice-template/1","id":"0f8fad5b"})"},
    {"HyphenMisplaced", R"({"schema":"ombEInvoice-template/1","id":"0f8fad5bd-9cb-469f-a165-70867728950e"})"},
};

class EiTemplateRefusedTest : public testing::TestWithParam<TRefusedCase> {};

// A refused text must leave the object as it was: id and markers are those of Sample, not
// half-read values.
TEST_P(EiTemplateRefusedTest, NotATemplateKeepsTheObject)
{
  TeiTemplate t = Sample();
  const QString id = t.Id;
  // Written out instead of EXPECT_THROW because the message is checked too; the ADD_FAILURE
  // catches a load that returns normally.
  try {
    t.LoadFromString(QString::fromUtf8(GetParam().Text));
    ADD_FAILURE() << "accepted";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Keine gültige Lieferantenvorlage."));
  }
  EXPECT_EQ(t.Id, id);
  EXPECT_EQ(t.Markers().size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Rows, EiTemplateRefusedTest, testing::ValuesIn(kRefused),
                         [](const auto& AInfo) { return std::string(AInfo.param.Name); });

// FromJson asks for no schema, unlike LoadFromString. It resets what the JSON lacks, so Version
// falls from 3 to 1, but keeps the id.
TEST(EiTemplate, LenientMembers)
{
  TeiTemplate t = Sample();
  const QString id = t.Id;
  t.FromJson(FvJsonParse(R"({"markers":[{"kind":7,"box":[1,2,3]},{"kind":-3,"box":[0.5,0.2,0.1,0.4]}],
    "rules":[{"field":"sellerVATId"},{"field":"foo"},{"field":"issueDate","page":2}],
    "columns":[{"key":"Unit"},{"key":"unit","from":0.2}]})"));
  EXPECT_EQ(t.Id, id);
  EXPECT_EQ(t.Version, 1);
  EXPECT_TRUE(t.DecimalComma);
  // A missing creation time becomes the present; five seconds allow for a slow run.
  EXPECT_LE(std::abs(t.Created.secsTo(QDateTime::currentDateTime())), 5);
  ASSERT_EQ(t.Markers().size(), 2u);
  // Kinds out of range are not dropped: 7 ends as mkText and -3 as mkVatId. A box with three
  // numbers becomes the empty one, and a box with left 0.5 and right 0.1 has its sides swapped.
  EXPECT_EQ(t.Markers()[0].Kind, mkText);
  EXPECT_EQ(t.Markers()[0].R, TeiRect::Empty());
  EXPECT_EQ(t.Markers()[1].Kind, mkVatId);
  EXPECT_EQ(t.Markers()[1].R, (TeiRect{0.1, 0.2, 0.5, 0.4}));
  // Rules and columns with an unknown key are dropped, and names are compared with their case, so
  // sellerVATId and Unit are unknown.
  ASSERT_EQ(t.Rules().size(), 1u);
  EXPECT_EQ(t.Rules()[0].Key, fkIssueDate);
  EXPECT_EQ(t.Rules()[0].Page, 2);
  ASSERT_EQ(t.Columns().size(), 1u);
  EXPECT_EQ(t.Columns()[0].Key, lkUnit);
  // Leniency ends at the structure: a number where a marker object belongs throws.
  EXPECT_THROW(t.FromJson(FvJsonParse(R"({"markers":[1]})")), EFvJsonError);
}

// Reading keeps duplicate keys, but SetRule and RuleFor both work on the first one. The rule just
// set is therefore the one found again, and the duplicate on page 2 stays behind it untouched.
TEST(EiTemplate, SetRuleReplacesTheFirstOfAKey)
{
  TeiTemplate t;
  t.FromJson(FvJsonParse(R"({"rules":[{"field":"iban","page":1},{"field":"iban","page":2}]})"));
  t.SetRule({fkIban, true, QString(), 5, {}});
  ASSERT_EQ(t.Rules().size(), 2u);
  EXPECT_EQ(t.Rules()[0].Page, 5);
  EXPECT_EQ(t.Rules()[1].Page, 2);
  TeiTemplateFieldRule r;
  EXPECT_TRUE(t.RuleFor(fkIban, r));
  EXPECT_EQ(r.Page, 5);
  EXPECT_FALSE(t.RuleFor(fkBic, r));
}

TEST(EiTemplateShare, HashesEqualSha256sum)
{
  FV_REQUIRE_TOOL("sha256sum");
  // The id goes to the tool as standard input without a line end, which would change the hash. Its
  // output is 64 hexadecimal digits followed by a file name, hence left(64).
  for (const char* id : {"DE123456789", "DE89370400440532013000"}) {
    const TFvToolResult r = FvTestRunTool(QStringLiteral("sha256sum"), {}, QByteArray(id));
    EXPECT_EQ(EiMarkerHash(QString::fromLatin1(id)), QString::fromLatin1(r.Stdout.left(64))) << id;
  }
  // Blanks, points and case are removed before hashing; otherwise two printings of one id would
  // never meet under the same hash.
  EXPECT_EQ(EiMarkerHash(QStringLiteral("DE 123.456.789")), EiMarkerHash(QStringLiteral("de123456789")));
}

// A template can be shared only if it has a VAT id marker, so the text marker and then the IBAN
// are tried alone before the VAT id is added.
TEST(EiTemplateShare, ShareForm)
{
  TeiTemplate t;
  t.Markers().push_back({mkText, QStringLiteral("Rechnungsnummer:"), 0, {}});
  EXPECT_FALSE(t.ToShareJson().has_value());

  t.Markers().push_back({mkIban, QStringLiteral("DE89 3704 0044 0532 0130 00"), 0, {}});
  EXPECT_FALSE(t.ToShareJson().has_value()) << "an IBAN never leaves the machine, not even hashed";
  t.Markers().push_back({mkVatId, QStringLiteral("DE 123 456 789"), 0, {}});
  t.Markers().push_back({mkText, QStringLiteral("Hauptstraße 12, 12345 Berlin"), 0, {}});
  // These and the 70 rules exceed the limits on purpose. The rules are pushed directly, since
  // SetRule would keep replacing the first one of the key.
  for (int i = 0; i < 25; ++i) t.Markers().push_back({mkText, QStringLiteral("Rechnungsnummer"), 0, {}});
  for (int i = 0; i < 70; ++i) t.Rules().push_back({fkSellerVatId, true, QStringLiteral("USt-IdNr."), 0, {1.00004, -0.2, 0.123456, 0.5}});
  t.Version = 9000;
  const std::optional<TFvJsonValue> share = t.ToShareJson();
  ASSERT_TRUE(share.has_value());
  const TFvJsonValue& markers = *share->Find(QStringLiteral("markers"));
  ASSERT_EQ(markers.Count(), 21);  // the first text marker, the VAT id, then 19 more labels
  // Labels are shared in normal form, in small letters and without the colon. The address marker
  // with its digits is left out.
  EXPECT_EQ(markers.At(0).Find(QStringLiteral("value"))->AsString(), QStringLiteral("rechnungsnummer"));
  EXPECT_EQ(markers.At(1).Find(QStringLiteral("kind"))->AsString(), QStringLiteral("vatid-sha256"));
  EXPECT_EQ(markers.At(1).Find(QStringLiteral("value"))->AsString(), EiMarkerHash(QStringLiteral("DE123456789")));
  // Searches the whole written text, so the IBAN's hash may not turn up in any member, not just
  // not among the markers.
  EXPECT_FALSE(QString::fromUtf8(FvJsonWrite(*share)).contains(EiMarkerHash(QStringLiteral("DE89370400440532013000"))));
  const TFvJsonValue& rules = *share->Find(QStringLiteral("rules"));
  ASSERT_EQ(rules.Count(), 64);
  EXPECT_EQ(rules.At(0).Find(QStringLiteral("field"))->AsString(), QStringLiteral("seller_vat_id"));
  const TFvJsonValue& region = *rules.At(0).Find(QStringLiteral("region"));
  // Region values are limited to 0 to 1 and rounded to four places: 1.00004 gives 1, -0.2 gives 0
  // and 0.123456 gives 0.1235.
  EXPECT_EQ(region.At(0).AsDouble(), 1);
  EXPECT_EQ(region.At(1).AsDouble(), 0);
  EXPECT_EQ(region.At(2).AsDouble(), 0.1235);
  // Confirmations come from Version, limited to 1 to 5000: 9000 gives 5000, and 0 below gives 1.
  EXPECT_EQ(share->Find(QStringLiteral("confirmations"))->AsDouble(), 5000);
  t.Version = 0;
  EXPECT_EQ(t.ToShareJson()->Find(QStringLiteral("confirmations"))->AsDouble(), 1);
  EXPECT_EQ(EiSnakeCaseName(QStringLiteral("issueDate")), QStringLiteral("issue_date"));
  // A mail address is no label, and the empty result says so.
  EXPECT_EQ(EiShareLabel(QStringLiteral("info@muster.de")), QString());
}
