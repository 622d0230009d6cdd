// The supplier memory: recording confirmed sellers, the entries' JSON (read back by jq),
// merging, look-up by either key and entries that are no entries.
#include "einvoice/recognize/ombEInvoice.Recognize.h"
#include "einvoice/recognize/ombEInvoice.SupplierMemory.h"
#include "platform/testing/FvTestUtil.h"

#include <QTimeZone>
#include <gtest/gtest.h>

#include <ostream>

// Kept outside the unnamed namespace below, because GoogleTest finds it by argument-dependent
// lookup in the namespace of QString.
static void PrintTo(const QString& AText, std::ostream* AOut) { *AOut << '"' << AText.toStdString() << '"'; }

namespace {

// The odd milliseconds and the UTC zone make both visible in the expected "updated" text.
const QDateTime kNow = QDateTime(QDate(2024, 5, 3), QTime(10, 20, 30, 123), Qt::UTC);

// The storage is set globally, not passed to the calls. GoogleTest builds a new fixture for each
// test, so each starts with an empty storage, and TearDown unhooks it before the next one.
class SupplierMemory : public testing::Test {
protected:
  void SetUp() override { EiSetSupplierStorage(FStorage); }
  void TearDown() override { EiSetSupplierStorage(nullptr); }

  // Ids are written with blanks and in lower case and the name with outer blanks, so the tests
  // also see whether they are normalised. From 2024-01-10 to 2024-02-09 are 30 days, the payment
  // period expected later.
  static std::unique_ptr<TeiExtractedInvoice> Confirmed() {
    auto inv = std::make_unique<TeiExtractedInvoice>();
    const auto set = [&](TeiFieldKey AKey, const QString& AValue) {
      inv->SetRecognized(AKey, AValue, EiNoSource(), QString(), "label", 80);
    };
    set(fkSellerName, " Müller & Söhne GmbH ");
    set(fkSellerVatId, "de 136 695 976");
    set(fkIban, "de02 1203 0000 0000 2020 51");
    set(fkBic, "BYLADEM1001");
    set(fkSellerStreet, "Hauptstraße 1");
    set(fkSellerCity, "Köln");
    set(fkIssueDate, "2024-01-10");
    set(fkDueDate, "2024-02-09");
    inv->Confirmed = true;
    return inv;
  }

  // Uses EXPECT because ASSERT needs a function returning void; a missing entry yields an empty
  // text and a recorded failure.
  QString Stored(const QString& AKey) {
    QString text;
    EXPECT_TRUE(FStorage->Read(AKey, text)) << AKey.toStdString();
    return text;
  }

  std::shared_ptr<TeiMemorySupplierStorage> FStorage = std::make_shared<TeiMemorySupplierStorage>();
};

TEST_F(SupplierMemory, RecordsUnderBothKeysAsJqReadsIt) {
  ASSERT_TRUE(EiRememberSupplier(Confirmed().get(), [] { return kNow; }));
  EXPECT_EQ(FStorage->Keys(), QStringList({"iban:DE02120300000000202051", "vat:DE136695976"}));
  const QString json = Stored("vat:DE136695976");
  EXPECT_EQ(json, Stored("iban:DE02120300000000202051"));
  // The JSON must be compact, with no blank after a colon or comma, and must escape ü; either case
  // of the hex digits will do.
  EXPECT_FALSE(json.contains(QStringLiteral("\": ")) || json.contains(QStringLiteral(", \"")));
  EXPECT_TRUE(json.contains(QStringLiteral("M\\u00fcller")) || json.contains(QStringLiteral("M\\u00FCller")));
  FV_REQUIRE_TOOL("jq");
  const TFvToolResult jq = FvTestRunTool(
      "jq", {"-r", "[.schema,.vatId,.iban,.bic,.name,.street,.city,(.termsDays|tostring),(.seen|tostring),.updated]|join(\"|\")"},
      json.toUtf8());
  ASSERT_EQ(jq.ExitCode, 0) << jq.Stderr.toStdString();
  EXPECT_EQ(QString::fromUtf8(jq.Stdout).trimmed(),
            "ombEInvoice-supplier/1|DE136695976|DE02120300000000202051|BYLADEM1001|Müller & Söhne GmbH|Hauptstraße 1|Köln|30|1|"
            "2024-05-03T10:20:30.123Z");
  // keys_unsorted keeps the order of the text, where keys would sort, so this pins the order in
  // which the fields are written.
  const TFvToolResult keys = FvTestRunTool("jq", {"-c", "keys_unsorted"}, json.toUtf8());
  EXPECT_EQ(QString::fromUtf8(keys.Stdout).trimmed(),
            R"(["schema","vatId","iban","bic","name","street","city","termsDays","seen","updated"])");
}

TEST_F(SupplierMemory, SecondRecordingMergesAndCounts) {
  ASSERT_TRUE(EiRememberSupplier(Confirmed().get()));
  auto second = Confirmed();
  second->SetRecognized(fkSellerStreet, "Neuer Weg 5", EiNoSource(), QString(), "label", 80);
  // A field absent from the second invoice must not erase the remembered one, while the changed
  // street replaces the old one.
  second->Fields[fkBic] = TeiField::Unset();
  second->SetRecognized(fkDueDate, "2024-07-15", EiNoSource(), QString(), "label", 80);  // 187 days: no period
  ASSERT_TRUE(EiRememberSupplier(second.get()));
  TeiSupplierInfo info;
  ASSERT_TRUE(EiFindSupplier("DE136695976", QString(), info));
  EXPECT_EQ(info.Street, "Neuer Weg 5");
  EXPECT_EQ(info.Bic, "BYLADEM1001");
  EXPECT_EQ(info.TermsDays, 30);
  EXPECT_EQ(info.Seen, 2);
}

// The first recording has no VAT id and so creates just the IBAN key. The second must find that
// entry by its IBAN, raise the count from 1 to 2 and write the result under the VAT key as well.
TEST_F(SupplierMemory, FoundByIbanThenStoredUnderTheVatIdToo) {
  auto first = Confirmed();
  first->Fields[fkSellerVatId] = TeiField::Unset();
  ASSERT_TRUE(EiRememberSupplier(first.get()));
  EXPECT_EQ(FStorage->Keys(), QStringList({"iban:DE02120300000000202051"}));
  ASSERT_TRUE(EiRememberSupplier(Confirmed().get()));
  TeiSupplierInfo info;
  ASSERT_TRUE(EiLoadSupplier("vat:DE136695976", info));
  EXPECT_EQ(info.Seen, 2);
}

// Each refusal has one cause: not confirmed, neither id present, no invoice, and finally no
// storage set.
TEST_F(SupplierMemory, WhatIsNotRecorded) {
  auto unconfirmed = Confirmed();
  unconfirmed->Confirmed = false;
  EXPECT_FALSE(EiRememberSupplier(unconfirmed.get()));
  auto noIds = Confirmed();
  noIds->Fields[fkSellerVatId] = TeiField::Unset();
  noIds->Fields[fkIban] = TeiField::Unset();
  EXPECT_FALSE(EiRememberSupplier(noIds.get()));
  EXPECT_FALSE(EiRememberSupplier(nullptr));
  EXPECT_TRUE(FStorage->Keys().isEmpty());
  EiSetSupplierStorage(nullptr);
  EXPECT_FALSE(EiRememberSupplier(Confirmed().get()));
}

// Name becomes part of the test name, so it may hold only letters, digits and underscores.
struct TBadEntry {
  const char* Name;
  const char* Text;
};

// WithParamInterface adds just the parameter; TestWithParam would bring in testing::Test a second
// time beside the one from the fixture.
class SupplierBadEntry : public SupplierMemory, public testing::WithParamInterface<TBadEntry> {};

TEST_P(SupplierBadEntry, CountsAsNoEntry) {
  // Written straight to the storage, as EiRememberSupplier would not produce such a text.
  FStorage->Write("vat:DE136695976", QString::fromUtf8(GetParam().Text));
  TeiSupplierInfo info;
  EXPECT_FALSE(EiFindSupplier("DE136695976", QString(), info));
  EXPECT_TRUE(info.IsEmpty());
}

// The entries break at different depths: no JSON, JSON cut off inside a string, an array instead
// of an object, a wrong or absent schema, and a valid schema whose only content is a payment
// period.
const TBadEntry kBadEntries[] = {
    {"NotJson", "Müller GmbH; DE136695976"},
    {"Truncated", R"({"schema":"ombEInvoice-supplier/1","name":"Mül)"},
    {"NoObject", R"(["ombEInvoice-supplier/1"])"},
    {"OtherSchema", R"({"schema":"ombEInvoice-supplier/2","name":"Müller"})"},
    {"NoSchema", R"({"name":"Müller"})"},
    {"NamesNoSupplier", R"({"schema":"ombEInvoice-supplier/1","termsDays":30})"},
};

INSTANTIATE_TEST_SUITE_P(Cases, SupplierBadEntry, testing::ValuesIn(kBadEntries),
                         [](const auto& I) { return std::string(I.param.Name); });

// A storage that fails like a closed learning store.
class TFailingStorage : public IeiTemplateStorage {
public:
  // Keys and Delete stay quiet; just Read and Write throw, which look-up and recording must turn
  // into false rather than let through.
  QStringList Keys() override { return {}; }
  bool Read(const QString&, QString&) override { throw Exception(QStringLiteral("Speicher geschlossen")); }
  void Write(const QString&, const QString&) override { throw Exception(QStringLiteral("Speicher geschlossen")); }
  void Delete(const QString&) override {}
};

TEST_F(SupplierMemory, StorageFailuresGiveFalse) {
  EiSetSupplierStorage(std::make_shared<TFailingStorage>());
  TeiSupplierInfo info;
  EXPECT_FALSE(EiFindSupplier("DE136695976", "DE02120300000000202051", info));
  EXPECT_FALSE(EiRememberSupplier(Confirmed().get()));
}

// The whole road: a confirmed capture recorded, then a second invoice of that seller that
// shows its VAT id but no IBAN gets the IBAN and, from the usual period, the due date.
TEST_F(SupplierMemory, SecondInvoiceGetsRememberedIbanAndTerms) {
  // Leaves an entry with the IBAN, the name and a period of 30 days, the source of the values
  // expected at the end.
  ASSERT_TRUE(EiRememberSupplier(Confirmed().get()));
  auto layout = std::make_unique<TeiDocumentLayout>();
  layout->AddPage(595, 842);
  layout->Build({{0, "Rechnung 2024-200", TeiRect::Create(50, 700, 200, 710), 702, 10, false}});
  // Deriving gives access to the protected steps and FInv, so the two steps under test run alone
  // on prepared fields.
  class TRun : public TRecognizer {
  public:
    using TRecognizer::TRecognizer;
    std::unique_ptr<TeiExtractedInvoice> Apply() {
      FInv = std::make_unique<TeiExtractedInvoice>();
      // What the label and identifier steps found on the page.
      FInv->SetRecognized(fkSellerVatId, "DE136695976", EiSource(0, TeiRect::Create(50, 700, 200, 710)), "USt-IdNr. DE136695976",
                          "pattern", 80);
      FInv->SetRecognized(fkIssueDate, "2024-03-01", EiSource(0, TeiRect::Create(50, 700, 200, 710)), "vom 01.03.2024", "label", 80);
      // Works from the VAT id and issue date set above, which therefore have to be there first.
      ApplySupplierMemory();
      CheckPlausibility();
      // FInv is a member, so it is not moved implicitly on return; the explicit move hands over
      // ownership and leaves the recognizer without an invoice.
      return std::move(FInv);
    }
  } run(layout.get(), nullptr, nullptr, nullptr);
  const auto inv = run.Apply();
  EXPECT_EQ(inv->Get(fkIban), "DE02120300000000202051");
  EXPECT_EQ(inv->Fields[fkIban].Rule, "supplier");
  // The issue date 2024-03-01 plus the remembered 30 days.
  EXPECT_EQ(inv->Get(fkDueDate), "2024-03-31");
  EXPECT_EQ(inv->Fields[fkDueDate].Rule, "supplier-terms");
  EXPECT_EQ(inv->Get(fkSellerName), "Müller & Söhne GmbH");
}

// Blanks, hyphens and slashes drop out and letters become upper case, so different spellings of an
// id give one key.
TEST(SupplierIds, NormalisedForm) {
  EXPECT_EQ(EiNormalizeSupplierId("de 123 456 789"), "DE123456789");
  EXPECT_EQ(EiNormalizeSupplierId("de02 1203-0000"), "DE0212030000");
  EXPECT_EQ(EiNumberKey("RE-2024/0815"), "RE20240815");
}

}  // namespace
