// Template matching thresholds and the template store in folder and storage mode: saving,
// versions, listing order, migration, refused ids and FindBest.
#include "einvoice/model/ombEInvoice.Template.h"
#include "platform/testing/FvTestUtil.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <gtest/gtest.h>

namespace {

// Stands in for the storage of the host program. The members are public so that a test can look at
// what the store wrote, or put in a text past the store.
class TMemoryStorage : public IeiTemplateStorage {
public:
  QMap<QString, QString> Texts;
  QStringList Deleted;
  QStringList Keys() override { return Texts.keys(); }
  bool Read(const QString& AKey, QString& AText) override
  {
    // A missing key is reported by false and leaves AText alone; an empty text under an existing
    // key is still a success.
    if (!Texts.contains(AKey)) return false;
    AText = Texts.value(AKey);
    return true;
  }
  void Write(const QString& AKey, const QString& AText) override { Texts.insert(AKey, AText); }
  void Delete(const QString& AKey) override
  {
    // Noted before the removal and also for keys that do not exist, so a test can tell that the
    // store passed the call on.
    Deleted << AKey;
    Texts.remove(AKey);
  }
};

// A one-page layout of 600 x 800 with lines at given heights (y upward), words 6 wide a letter.
std::unique_ptr<TeiDocumentLayout> Layout(const std::vector<std::tuple<double, double, const char*>>& ALines, int APages = 1)
{
  auto layout = std::make_unique<TeiDocumentLayout>();
  // All items go to page 0; further pages stay empty and only raise the page count.
  for (int p = 0; p < APages; ++p) layout->AddPage(600, 800);
  std::vector<TeiTextItem> items;
  for (const auto& [x, y, text] : ALines) {
    const QString s = QString::fromUtf8(text);
    items.push_back({0, s, {x, y - 2, x + 6.0 * s.size(), y + 8}, y, 10, false});
  }
  layout->Build(items);
  return layout;
}

// A rule whose value stands at x 300, y (from the top) AY in a 600 x 800 page.
TeiTemplateFieldRule RuleAt(TeiFieldKey AKey, const char* ALabel, double AYFromTop)
{
  // Turns points into fractions of the page: 100 from the top is 100 / 800 = 0.125, so the region
  // runs from 0.115 to 0.135. Its 0.5 to 0.7 across are 300 to 420 points.
  return {AKey, true, QString::fromUtf8(ALabel), 0, {0.5, AYFromTop / 800 - 0.01, 0.7, AYFromTop / 800 + 0.01}};
}

}  // namespace

// LabelsInPlace -1 gives a template without rules, which is not the same as 0, where rules exist
// but none of their labels is in place.
struct TMatchCase {
  const char* Name;
  std::vector<TeiTemplateMarker> Markers;
  int LabelsInPlace;  // of four checked rules; -1: no rules
  int Found, LabelsOk, LabelsTotal;
  bool Applicable, LayoutChanged;
};

// Markers decide first. One of two is not enough when the VAT id is the one missing, and no
// markers at all never apply. The IBAN is found despite small letters, hyphen and point, and
// "Seite 7 von 9" matches the page's "Seite 1 von 2" because digits may differ. Then come the
// labels: three of four in place still apply, two of four do not and report a changed layout
// instead.
const TMatchCase kMatchCases[] = {
    {"VatIdOnly", {{mkVatId, "DE123456789", 0, {}}}, -1, 1, 0, 0, true, false},
    {"OnlyIbanOfTwo", {{mkVatId, "DE999999999", 0, {}}, {mkIban, "de89-3704.0044 0532013000", 0, {}}}, -1, 1, 0, 0, false, false},
    {"FooterWithOtherDigits", {{mkText, "Seite 7 von 9", 0, {}}}, -1, 1, 0, 0, true, false},
    {"ThreeOfFourLabels", {{mkVatId, "DE123456789", 0, {}}}, 3, 1, 3, 4, true, false},
    {"TwoOfFourLabels", {{mkVatId, "DE123456789", 0, {}}}, 2, 1, 2, 4, false, true},
    {"NoMarkers", {}, -1, 0, 0, 0, false, false},
};

class EiTemplateMatchTest : public testing::TestWithParam<TMatchCase> {};

TEST_P(EiTemplateMatchTest, Verdict)
{
  const TMatchCase& c = GetParam();
  // Labels at 100, 200, 300, 400 from the top, left of their values; the moved ones sit far down.
  const char* labels[] = {"Rechnungsnummer:", "Rechnungsdatum:", "Kundennummer:", "Lieferdatum:"};
  std::vector<std::tuple<double, double, const char*>> lines = {{40, 760, "USt-IdNr. DE 123 456 789"},
                                                                {40, 740, "IBAN DE89 3704 0044 0532 0130 00"},
                                                                {40, 20, "Seite 1 von 2"}};
  for (int i = 0; i < 4; ++i) {
    const bool inPlace = i < c.LabelsInPlace;
    // A label in place shares the height of its value: for i = 0 it stands at 700, which is 100
    // from the top. The others start at 60 and rise by 30, far below the regions where the rules
    // expect them.
    lines.emplace_back(160, inPlace ? 800 - 100.0 * (i + 1) : 60 + 30.0 * i, labels[i]);
  }
  const auto layout = Layout(lines);
  TeiTemplate t;
  t.Markers() = c.Markers;
  if (c.LabelsInPlace >= 0) {
    const TeiFieldKey keys[] = {fkNumber, fkIssueDate, fkCustomerNumber, fkDeliveryDate};
    // Four different keys, so each SetRule appends and the indexes below follow the order of the
    // keys.
    for (int i = 0; i < 4; ++i) t.SetRule(RuleAt(keys[i], "", 100.0 * (i + 1)));
    t.Rules()[0].LabelText = QStringLiteral("rechnungsnummer");
    t.Rules()[1].LabelText = QStringLiteral("rechnungsdatum");
    t.Rules()[2].LabelText = QStringLiteral("kundennummer");
    t.Rules()[3].LabelText = QStringLiteral("lieferdatum");
    // Never checked: a total rule, a disabled rule and a rule on a page the document lacks.
    t.Rules().push_back(RuleAt(fkGrossTotal, "gesamtbetrag", 500));
    // Pushed directly, since SetRule would replace the first fkBic rule by the second. LabelsTotal
    // must stay 4 although the template now has seven rules.
    t.Rules().push_back({fkBic, false, QStringLiteral("bic"), 0, {}});
    t.Rules().push_back({fkBic, true, QStringLiteral("bic"), 3, {}});
  }
  const TeiTemplateMatch m = EiMatchTemplate(t, *layout);
  EXPECT_EQ(m.Found, c.Found);
  EXPECT_EQ(m.Total, int(c.Markers.size()));
  EXPECT_EQ(m.LabelsOk, c.LabelsOk);
  EXPECT_EQ(m.LabelsTotal, c.LabelsTotal);
  EXPECT_EQ(m.Applicable, c.Applicable);
  EXPECT_EQ(m.LayoutChanged, c.LayoutChanged);
}

INSTANTIATE_TEST_SUITE_P(Rows, EiTemplateMatchTest, testing::ValuesIn(kMatchCases),
                         [](const auto& AInfo) { return std::string(AInfo.param.Name); });

// Each test runs twice, against files and against TMemoryStorage, so both modes have to behave
// alike wherever a test does not ask for the mode.
class EiTemplateStoreTest : public testing::TestWithParam<bool> {  // true: storage mode
protected:
  // The order of the members matters: Store is built from Storage and Folder, and members are
  // initialised in the order of their declaration. The fixture keeps its own pointer to look into
  // the storage.
  std::shared_ptr<TMemoryStorage> Storage = std::make_shared<TMemoryStorage>();
  // Nothing here creates this nested folder, so listing has to cope with its absence and the first
  // save has to make it.
  QString Folder = FvTestTempDir() + QStringLiteral("/templates/sub");
  TeiTemplateStore Store{Folder, GetParam() ? Storage : nullptr};
};

TEST_P(EiTemplateStoreTest, SaveListLoadDeleteAndVersions)
{
  EXPECT_TRUE(Store.List().empty());
  TeiTemplate a, b, c;
  a.Name = QStringLiteral("gamma");
  b.Name = QStringLiteral("alpha");
  c.Name = QStringLiteral("Beta");
  Store.Save(a);
  Store.Save(b);
  Store.Save(c);
  // The first save keeps version 1, the next one raises it, and Save writes the new number back
  // into the caller's object.
  EXPECT_EQ(a.Version, 1);
  Store.Save(a);
  EXPECT_EQ(a.Version, 2);
  if (!GetParam()) {
    EXPECT_TRUE(QFile::exists(Folder + u'/' + a.Id + QStringLiteral(".json")));
  }
  QStringList names;
  for (const auto& t : Store.List()) names << t->Name;
  // Sorted by name without regard to case; by character codes Beta would come before alpha.
  EXPECT_EQ(names, QStringList({QStringLiteral("alpha"), QStringLiteral("Beta"), QStringLiteral("gamma")}));
  EXPECT_EQ(Store.Load(a.Id)->Version, 2);
  Store.Delete(a.Id);
  EXPECT_EQ(Store.List().size(), 2u);
  const QString missing = QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e");
  // Deleting an unknown but well-formed id is no error, while loading it throws.
  Store.Delete(missing);
  if (GetParam()) {
    EXPECT_TRUE(Storage->Deleted.contains(missing));
  }
  EXPECT_THROW(Store.Load(missing), Exception);
}

// Ids that would name a path outside the folder, or any other non-GUID, are refused by every
// operation before a file name is formed.
TEST_P(EiTemplateStoreTest, RefusedIds)
{
  // The first id would lead from templates/sub up to the temporary folder, which is why x.json is
  // looked for there at the end. The id in capitals is a proper GUID and is still refused, since
  // only one spelling is accepted.
  for (const char* id : {"../../x", "/etc/passwd", "abc", "0F8FAD5B-D9CB-469F-A165-70867728950E", ""}) {
    const QString s = QString::fromUtf8(id);
    EXPECT_THROW(Store.Load(s), Exception) << id;
    EXPECT_THROW(Store.Delete(s), Exception) << id;
    TeiTemplate t;
    t.Id = s;
    EXPECT_THROW(Store.Save(t), Exception) << id;
  }
  EXPECT_FALSE(QFile::exists(FvTestTempDir() + QStringLiteral("/x.json")));
}

INSTANTIATE_TEST_SUITE_P(Modes, EiTemplateStoreTest, testing::Values(false, true),
                         [](const auto& AInfo) { return std::string(AInfo.param ? "Storage" : "Folder"); });

// The storage key is the id inside the file, not the file's name, as the template saved as
// copy.json shows.
TEST(EiTemplateStore, MigrationMovesTemplatesOnly)
{
  const QString folder = FvTestTempDir() + QStringLiteral("/migrate");
  QDir().mkpath(folder);
  TeiTemplate a, b;
  a.SaveToFile(folder + QStringLiteral("/copy.json"));
  b.SaveToFile(folder + QStringLiteral("/") + b.Id + QStringLiteral(".json"));
  ASSERT_TRUE(FvTestWriteFile(folder + QStringLiteral("/bad.json"), "{\"schema\":\"ombEInvoice-template/1\",\"id\":\"../../x\"}"));
  // Without a storage there is nowhere to move to, so the call returns 0 and must leave the files
  // for the real run below.
  EXPECT_EQ(TeiTemplateStore(folder, nullptr).MigrateFiles(), 0);
  auto storage = std::make_shared<TMemoryStorage>();
  TeiTemplateStore store(folder, storage);
  EXPECT_EQ(store.MigrateFiles(), 2);
  EXPECT_TRUE(storage->Texts.contains(a.Id));
  EXPECT_TRUE(storage->Texts.contains(b.Id));
  EXPECT_EQ(storage->Texts.size(), 2);
  // A file that is not accepted as a template stays where it is and is not counted.
  EXPECT_TRUE(QFile::exists(folder + QStringLiteral("/bad.json")));
  // Files moved once are gone from the folder, so the migration can be called again without harm.
  EXPECT_EQ(store.MigrateFiles(), 0);
}

TEST(EiTemplateStore, FindBestPrefersApplicableThenLatest)
{
  auto storage = std::make_shared<TMemoryStorage>();
  TeiTemplateStore store(QString(), storage);
  const auto layout = Layout({{40, 760, "USt-IdNr. DE 123 456 789"}});
  TeiTemplateMatch m;
  TeiTemplate other;
  other.Markers().push_back({mkVatId, QStringLiteral("DE999999999"), 0, {}});
  store.Save(other);
  // A template whose markers are not on the page is no candidate, even when it is the only one
  // stored.
  EXPECT_EQ(store.FindBest(*layout, m), nullptr);
  EXPECT_EQ(m.Found, 0);
  TeiTemplate older, newer;
  older.Name = QStringLiteral("a");
  newer.Name = QStringLiteral("b");
  older.Markers().push_back({mkVatId, QStringLiteral("DE123456789"), 0, {}});
  // Equal markers make both templates match equally well, so only the time of change can decide.
  newer.Markers() = older.Markers();
  store.Save(older);
  store.Save(newer);
  // Two saves in a row may carry almost the same time, so a clear gap of 60 seconds is set. The
  // text is then written straight to the storage, because going through Save could change the
  // template again.
  newer.Modified = older.Modified.addSecs(60);
  storage->Write(newer.Id, newer.SaveToString());
  const auto best = store.FindBest(*layout, m);
  ASSERT_NE(best, nullptr);
  EXPECT_EQ(best->Id, newer.Id);
  EXPECT_TRUE(m.Applicable);
}
