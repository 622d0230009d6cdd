/*
 * Tests saving and loading of layouts: as text, as a file, as named profiles in a folder or a
 * store, and by delayed autosave. A text is checked against the registered panels before anything
 * is applied, so a refused one leaves layout and events untouched. Loading then places the known
 * panels, closes the ones not named and reports the activation and the layout change. Autosave
 * runs on the fixture's clock, which the tests move by hand, so no test waits in real time.
 */
#include "controls/dock/widgets/ombDockManager.Manager.h"
#include "controls/dock/widgets/tests/ombDockManager.ManagerTestSupport.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>

namespace {

// The messages contain umlauts and come as UTF-8 bytes, so they must be decoded as such before
// comparing.
QString Message(const std::exception& AError) { return QString::fromUtf8(AError.what()); }

// A store held in memory. The sorted map gives names in order, and saving under a known name
// replaces the text.
class TMemoryLayoutStore : public IombDockLayoutStore {
public:
  std::map<QString, QString> Entries;
  int Saves = 0;
  bool TryLoad(const QString& AName, QString& AText) override
  {
    // An unknown name returns false and leaves AText as it was.
    auto it = Entries.find(AName);
    if (it == Entries.end()) return false;
    AText = it->second;
    return true;
  }
  void Save(const QString& AName, const QString& AText) override
  {
    Entries[AName] = AText;
    // Counts overwrites too, so a needless second save under the same name shows up.
    ++Saves;
  }
  void Delete(const QString& AName) override { Entries.erase(AName); }
  QStringList Names() override
  {
    QStringList names;
    for (auto& [name, text] : Entries) names << name;
    return names;
  }
};

class DockLayoutsTest : public DockManagerTest {
protected:
  QTemporaryDir Dir;

  void SetUp() override
  {
    DockManagerTest::SetUp();
    // This subfolder is not created by the fixture, so saving a profile also depends on the
    // manager making it.
    M->SetProfileDirectory(Dir.path() + "/profiles");
  }

  QString ErrorOfLoad(const QString& AText)
  {
    // Catches layout errors alone; an exception of another type goes through and fails the test.
    // An empty result means the text was accepted.
    try {
      M->LoadLayoutFromString(AText);
    } catch (const EombDockLayoutError& e) {
      return Message(e);
    }
    return {};
  }
};

}  // namespace

TEST_F(DockLayoutsTest, SavedTextEndsWithTheMainWindow)
{
  TopLevel.move(10, 20);
  Add("doc");
  const TFvJsonValue obj = FvJsonParse(M->SaveLayoutToString().toUtf8());
  // Stops before back() is called on an empty list.
  ASSERT_FALSE(obj.Members().empty());
  EXPECT_EQ(obj.Members().back().Key, QStringLiteral("mainWindow"));
  // Comparing the written text fixes the order of the keys and the number format as well as the
  // values.
  EXPECT_EQ(QString::fromUtf8(FvJsonWrite(obj.Members().back().Value)),
            QStringLiteral(R"({"x":10,"y":20,"width":800,"height":600,"maximized":false})"));
  // A manager with no parent has no main window to describe, so the key is left out rather than
  // written empty.
  TombDockManager alone(nullptr, &Clock);
  EXPECT_EQ(FvJsonParse(alone.SaveLayoutToString().toUtf8()).Find("mainWindow"), nullptr);
}

TEST_F(DockLayoutsTest, RoundTripRestoresPlacesAndReportsActivationEachTime)
{
  Add("doc");
  Add("left", dkLeft);
  Add("f");
  M->FloatPanel("f", QRectF(300, 200, 320, 240));
  M->ActivatePanel("doc");
  const QString text = M->SaveLayoutToString();
  // Moves one panel and closes another, so that the load has something to undo.
  M->Dock("f", dkBottom);
  M->ClosePanel("left");
  Events.clear();
  M->LoadLayoutFromString(text);
  EXPECT_TRUE(M->IsPanelFloating("f"));
  EXPECT_TRUE(M->IsPanelVisible("left"));
  EXPECT_EQ(M->FloatingWindow(0)->ScreenBounds(), QRectF(300, 200, 320, 240));
  EXPECT_EQ(Events, QStringList({"activated doc", "layout"}));
  Events.clear();
  // Loading the same text again changes nothing, yet both events come again, so a listener can
  // rely on them after each load.
  M->LoadLayoutFromString(text);
  EXPECT_EQ(Events, QStringList({"activated doc", "layout"}));
}

// Builds the text of a layout with the model, so the cases do not depend on its JSON spelling.
QString LayoutText(void (*ABuild)(TombDockLayout&))
{
  // ABuild is a plain function pointer, so the lambdas passed in cannot capture anything.
  TombDockLayout layout;
  ABuild(layout);
  return layout.SaveToString(false);
}

struct TBadLayoutCase {
  const char* Name;
  QString Text;
  const char* Message;
};

class DockBadLayoutTest : public DockLayoutsTest, public testing::WithParamInterface<TBadLayoutCase> {};

TEST_P(DockBadLayoutTest, RefusedAndNothingChanges)
{
  Add("doc");
  TombDockPanel* fixed = Add("fixed", dkLeft);
  // A panel that can be neither closed nor floated must be docked in any layout that is loaded;
  // the cases below break this in different ways.
  fixed->SetCanClose(false);
  fixed->CanFloat = false;
  const QString before = M->Layout().SaveToString(false);
  Events.clear();
  const QString message = ErrorOfLoad(GetParam().Text);
  EXPECT_EQ(message, QString::fromUtf8(GetParam().Message));
  // Equal text shows that the check comes before the first change, not that a half-applied layout
  // was rolled back in silence: that would have left events.
  EXPECT_EQ(M->Layout().SaveToString(false), before);
  EXPECT_TRUE(Events.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
  Cases, DockBadLayoutTest,
  testing::Values(
    TBadLayoutCase{"Array", "[]", "Layoutdaten sind kein gültiges JSON-Objekt."},
    TBadLayoutCase{"NotJson", "layout?", "Layoutdaten sind kein gültiges JSON-Objekt."},
    TBadLayoutCase{"FixedMissing", LayoutText([](TombDockLayout& L) { L.DockPanel("doc", dkCenter); }),
                   "Das feste Panel \"fixed\" fehlt im gespeicherten Layout."},
    TBadLayoutCase{"FixedAutoHidden",
                   LayoutText([](TombDockLayout& L) {
                     L.DockPanel("doc", dkCenter);
                     // DockPanel returns the group that AutoHideGroup then takes. An auto-hidden
                     // panel counts as missing here, with the same message as if it were not named
                     // at all.
                     L.AutoHideGroup(L.DockPanel("fixed", dkLeft), dkLeft, 200);
                   }),
                   "Das feste Panel \"fixed\" fehlt im gespeicherten Layout."},
    TBadLayoutCase{"FixedFloating",
                   LayoutText([](TombDockLayout& L) {
                     L.DockPanel("doc", dkCenter);
                     L.FloatPanel("fixed", QRectF(10, 10, 300, 200));
                   }),
                   "Das feste Panel \"fixed\" darf nicht schwebend wiederhergestellt werden."}),
  [](const testing::TestParamInfo<TBadLayoutCase>& AInfo) { return std::string(AInfo.param.Name); });

TEST_F(DockLayoutsTest, UnknownPanelsAreDroppedAndUnnamedOnesClosed)
{
  Add("doc");
  Add("extra", dkLeft);
  M->LoadLayoutFromString(LayoutText([](TombDockLayout& L) {
    L.DockPanel("doc", dkCenter);
    L.DockPanel("stranger", dkCenter);
  }));
  EXPECT_EQ(M->FindGroupControl("doc")->PanelIds(), QStringList({"doc"}));
  EXPECT_FALSE(M->IsPanelVisible("extra"));
  // The closed panel stays registered and can be shown again, while the stranger is not added:
  // still doc and extra.
  EXPECT_EQ(M->PanelCount(), 2);
  // Without a parent widget the content is not deleted along with the controls that held it.
  EXPECT_EQ(M->FindPanel("extra")->Content()->parentWidget(), nullptr);
}

TEST_F(DockLayoutsTest, RestoreMainWindowSizesAtLeastTheMinimum)
{
  Add("doc");
  M->SetRestoreMainWindow(true);
  QString layout = LayoutText([](TombDockLayout& L) { L.DockPanel("doc", dkCenter); });
  // Cuts off the closing brace so that another member can be appended; both texts below bring
  // their own brace.
  layout.chop(1);
  M->LoadLayoutFromString(layout + R"(,"mainWindow":{"x":0,"y":0,"width":50,"height":50,"maximized":false}})");
  EXPECT_EQ(TopLevel.size(), QSize(200, 150));
  // The size is raised from 50 x 50 to the minimum before the platform clamps it, so the clamp
  // judges the rectangle that will really be used.
  EXPECT_EQ(Platform.LastClamped, QRectF(0, 0, 200, 150));
  // Reset so that a further clamp call would be noticed.
  Platform.LastClamped = {};
  // Height and maximized are missing, so the whole entry is ignored: the width does not become 400
  // and the platform is not asked.
  M->LoadLayoutFromString(layout + R"(,"mainWindow":{"x":5,"y":5,"width":400}})");
  EXPECT_EQ(TopLevel.size(), QSize(200, 150));
  EXPECT_TRUE(Platform.LastClamped.isNull());
}

TEST_F(DockLayoutsTest, ProfilesInFiles)
{
  Add("doc");
  Add("left", dkLeft);
  // Saved out of order on purpose; the list comes back sorted by character code, where capitals
  // precede small letters.
  for (const char* name : {"Zeta", "alpha", "Alpha"}) M->SaveProfile(name);
  EXPECT_EQ(M->ProfileNames(), QStringList({"Alpha", "Zeta", "alpha"}));
  EXPECT_TRUE(M->ProfileExists("Zeta"));
  M->ClosePanel("left");
  M->LoadProfile("Zeta");
  EXPECT_TRUE(M->IsPanelVisible("left"));
  M->DeleteProfile("Zeta");
  EXPECT_FALSE(M->ProfileExists("Zeta"));
  try {
    // A slash would split the name into a path, so it is refused instead of writing to another
    // folder.
    M->SaveProfile("a/b");
    FAIL() << "no error";
  } catch (const EombDockError& e) {
    EXPECT_EQ(Message(e), QStringLiteral("Ungültiger Profilname \"a/b\"."));
  }
  EXPECT_THROW(M->LoadProfile("missing"), EombDockError);
}

TEST_F(DockLayoutsTest, FileWithSignatureLoadsLikeOneWithout)
{
  Add("doc");
  Add("left", dkLeft);
  // Neither folder exists yet, so saving has to create both.
  const QString file = Dir.path() + "/nested/dir/layout.json";
  M->SaveLayout(file);
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray plain = f.readAll();
  f.close();
  EXPECT_FALSE(plain.startsWith("\xEF\xBB\xBF"));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  // Puts a UTF-8 byte order mark in front, as some editors do; loading has to skip it, since JSON
  // may not begin with one.
  f.write("\xEF\xBB\xBF" + plain);
  f.close();
  M->ClosePanel("left");
  M->LoadLayout(file);
  EXPECT_TRUE(M->IsPanelVisible("left"));
  // The folder holds just the layout, so saving leaves no temporary file behind.
  EXPECT_EQ(QDir(Dir.path() + "/nested/dir").entryList(QDir::Files), QStringList({"layout.json"}));
}

TEST_F(DockLayoutsTest, ProfilesInAStore)
{
  TMemoryLayoutStore store;
  M->SetLayoutStore(&store);
  Add("doc");
  // A name made up of blanks is refused with a store as well, though no file name is involved.
  EXPECT_THROW(M->SaveProfile("  "), EombDockError);
  M->SaveProfile("Work");
  EXPECT_TRUE(M->ProfileExists("Work"));
  EXPECT_EQ(M->ProfileNames(), QStringList({"Work"}));
  try {
    M->LoadProfile("Play");
    FAIL() << "no error";
  } catch (const EombDockError& e) {
    EXPECT_EQ(Message(e), QStringLiteral("Layout \"Play\" ist nicht gespeichert."));
  }
  M->DeleteProfile("Work");
  EXPECT_FALSE(M->ProfileExists("Work"));
}

TEST_F(DockLayoutsTest, ChangesInQuickSuccessionSaveOnceAfterTheLast)
{
  TMemoryLayoutStore store;
  M->SetLayoutStore(&store);
  // Surrounding blanks are cut off before the name is used.
  M->SetAutoSaveName("  auto ");
  EXPECT_EQ(M->AutoSaveName(), QStringLiteral("auto"));
  Add("doc");
  Clock.Advance(400);
  Add("a", dkLeft);
  Clock.Advance(400);
  Add("b", dkRight);
  // The changes come at 0, 400 and 800, and each restarts the wait of 900. At 800 + 899 = 1699
  // nothing is saved yet, one step later the single save happens.
  Clock.Advance(899);
  EXPECT_EQ(store.Saves, 0);
  Clock.Advance(1);
  EXPECT_EQ(store.Saves, 1);
  EXPECT_FALSE(M->AutoSavePending());
  EXPECT_TRUE(M->LoadAutoLayout());
  Clock.Advance(5000);
  EXPECT_EQ(store.Saves, 1);  // loading from the store schedules no save
}

TEST_F(DockLayoutsTest, PendingAutoSaveIsWrittenOnDestruction)
{
  M->SetAutoSaveName("auto");
  Add("doc");
  ASSERT_TRUE(M->AutoSavePending());
  // The clock is not advanced, so the file can come only from the destructor writing the pending
  // save.
  delete M;
  // Leaves the fixture without a pointer to the deleted manager.
  M = nullptr;
  EXPECT_TRUE(QFile::exists(Dir.path() + "/profiles/auto.json"));
}
