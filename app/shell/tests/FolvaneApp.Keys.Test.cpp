// Key bindings: the table, key texts of presses, parsing, overrides in the settings and the
// second keys behind them.
#include "app/shell/FolvaneApp.Keys.h"

#include "app/shell/FolvaneApp.Settings.h"

#include <QSet>
#include <gtest/gtest.h>

namespace {

// Every override back to the default.
void ClearOverrides()
{
  // The overrides are written to the settings directly instead of through FvSetKey, so
  // FvKeysReload has to follow for the bindings to be read again.
  for (const TfvKeyAction& a : FvKeyActions()) FvSettings().SetString("tasten." + a.Id, QString());
  FvKeysReload();
}

// FvSettings() is shared by the whole process, so the overrides are cleared on both sides of a
// test. An override left behind, such as F6 on file.open, would otherwise change the lookups of
// the next test.
class Keys : public testing::Test {
protected:
  void SetUp() override { ClearOverrides(); }
  void TearDown() override { ClearOverrides(); }
};

constexpr Qt::KeyboardModifiers kCtrl = Qt::ControlModifier;
constexpr Qt::KeyboardModifiers kShift = Qt::ShiftModifier;

TEST_F(Keys, TableHasSixtyCommandsWithDistinctDefaults)
{
  const std::vector<TfvKeyAction> actions = FvKeyActions();
  ASSERT_EQ(actions.size(), 60u);
  QSet<QString> seen;
  for (const TfvKeyAction& a : actions) {
    // A command may come without a default key. Skipping it matters twice: a second empty text
    // would count as a duplicate, and FvKeyParse refuses an empty text.
    if (a.Default.isEmpty()) continue;
    // Defaults are compared in lower case because FvKeyParse ignores case: "Strg+O" and "strg+o"
    // would be the same press bound twice.
    EXPECT_FALSE(seen.contains(a.Default.toLower())) << a.Default.toStdString();
    seen.insert(a.Default.toLower());
    // Every default is a key text a press can produce.
    int32_t code = 0;
    Qt::KeyboardModifiers shift;
    ASSERT_TRUE(FvKeyParse(a.Default, code, shift)) << a.Default.toStdString();
    // The way back gets 0 as the character, so code and modifiers alone must rebuild the text:
    // "Strg+O" parses to 79 with Ctrl, and 79 with Ctrl has to give "Strg+O" in exactly this
    // spelling.
    EXPECT_EQ(FvKeyText(code, 0, shift), a.Default);
  }
  EXPECT_EQ(actions[0].Id, "file.open");
  EXPECT_EQ(actions[0].Name, "Öffnen");
  // Index 59 is the last of the 60 entries, so together with entry 0 this pins both ends of the
  // table's order.
  EXPECT_EQ(actions[59].Id, "invoice.validate");
  EXPECT_EQ(FvKeyDefault("view.panel:thumbs"), "F4");
  // An unknown Id gives an empty text, the same answer as for a command without a default.
  EXPECT_EQ(FvKeyDefault("gibt.es.nicht"), "");
}

// An empty Text says that the press cannot serve as a shortcut at all, as with O alone. A Text
// with an empty Command is a usable press that nothing is bound to, as with F5.
struct TPressCase {
  const char* Name;
  int32_t Code;
  char16_t Char;
  Qt::KeyboardModifiers Shift;
  const char* Text;
  const char* Command;
};

class KeyPresses : public Keys, public testing::WithParamInterface<TPressCase> {};

TEST_P(KeyPresses, GiveTheirTextAndCommand)
{
  const TPressCase& c = GetParam();
  EXPECT_EQ(FvKeyText(c.Code, c.Char, c.Shift), QString::fromUtf8(c.Text));
  // The keypad flag is added only for the lookup, so every row also shows that it does not change
  // which command is found.
  EXPECT_EQ(FvCommandForKey(c.Code, c.Char, c.Shift | Qt::KeypadModifier), QString::fromUtf8(c.Command));
}

// Three presses must meet in "Strg+Plus": code 187, code 107, and code 221 when the character it
// gives is a plus. In the same way code 99 gives "Strg+3" like the digit. Modifiers appear in the
// fixed order Strg, Alt, Umschalt, then the key.
INSTANTIATE_TEST_SUITE_P(
    Table, KeyPresses,
    testing::Values(TPressCase{"CtrlO", 79, u'o', kCtrl, "Strg+O", "file.open"},
                    TPressCase{"OAlone", 79, u'o', {}, "", ""}, TPressCase{"ShiftO", 79, u'O', kShift, "", ""},
                    TPressCase{"F5", 116, 0, {}, "F5", ""}, TPressCase{"Delete", 46, 0, {}, "Entf", "annot.delete"},
                    TPressCase{"LeftAlone", 37, 0, {}, "", ""}, TPressCase{"CtrlLeft", 37, 0, kCtrl, "Strg+Links", "view.rotateleft"},
                    TPressCase{"Ctrl187", 187, 0, kCtrl, "Strg+Plus", "view.zoomin"},
                    TPressCase{"Ctrl107", 107, 0, kCtrl, "Strg+Plus", "view.zoomin"},
                    TPressCase{"CtrlPlusCharacter", 221, u'+', kCtrl, "Strg+Plus", "view.zoomin"},
                    TPressCase{"Keypad3", 99, 0, kCtrl, "Strg+3", ""},
                    TPressCase{"Escape", 27, 27, {}, "", ""},
                    TPressCase{"SecondKeyF3", 114, 0, {}, "F3", "search.next"},
                    TPressCase{"CtrlShiftZeroSecondKey", 48, 0, kCtrl | kShift, "Strg+Umschalt+0", "view.fitwidth"},
                    TPressCase{"CtrlAltShift", 65, 0, kCtrl | Qt::AltModifier | kShift, "Strg+Alt+Umschalt+A", ""}),
    [](const auto& AInfo) { return std::string(AInfo.param.Name); });

TEST_F(Keys, ParseReadsTextsAndRefusesOthers)
{
  int32_t code = 0;
  Qt::KeyboardModifiers shift;
  ASSERT_TRUE(FvKeyParse("Strg+Umschalt+F2", code, shift));
  EXPECT_EQ(code, 113);
  EXPECT_EQ(shift, kCtrl | kShift);
  // Case does not matter when reading, although FvKeyText writes one fixed spelling.
  ASSERT_TRUE(FvKeyParse("strg+umschalt+f2", code, shift));
  EXPECT_EQ(code, 113);
  ASSERT_TRUE(FvKeyParse("Rueck", code, shift));
  EXPECT_EQ(code, 8);
  // The last plus is the key itself and not a separator: Ctrl goes to the modifiers and 107 is the
  // code. Cutting the text at each plus would leave no key here.
  ASSERT_TRUE(FvKeyParse("Strg++", code, shift));
  EXPECT_EQ(code, 107);
  EXPECT_EQ(shift, kCtrl);
  ASSERT_TRUE(FvKeyParse("O", code, shift));
  EXPECT_EQ(code, 79);
  EXPECT_EQ(shift, Qt::NoModifier);
  // Refused are an unknown modifier word, F13, an empty text, blanks around the plus, and more
  // than one character in the place of the key.
  for (const char* bad : {"Foo+Bar", "F13", "", "Strg + O", "Strg+ÄÖ"}) EXPECT_FALSE(FvKeyParse(bad, code, shift)) << bad;
}

// An override has three states: a key text replaces the default, an empty text brings the default
// back, and "-" leaves the command without a first key.
TEST_F(Keys, OverridesReplaceRemoveAndRestoreTheDefault)
{
  FvSetKey("file.open", "F6");
  EXPECT_EQ(FvCommandForKey(117, 0, {}), "file.open");
  // F6 replaces Ctrl+O and does not join it, so the old press must find nothing.
  EXPECT_EQ(FvCommandForKey(79, u'o', kCtrl), "");
  FvSetKey("file.open", "");
  EXPECT_EQ(FvCommandForKey(79, u'o', kCtrl), "file.open");

  FvSetKey("search.next", "-");
  EXPECT_EQ(FvKeyOf("search.next"), "");
  EXPECT_EQ(FvCommandForKey(71, u'g', kCtrl), "");
  EXPECT_EQ(FvCommandForKey(114, 0, {}), "search.next");  // the second key stays

  // The outer blanks are ignored when the key is used, but the settings keep the text as it was
  // given. Blanks inside a key text, as in "Strg + O", are still refused by FvKeyParse.
  FvSetKey("view.zoomin", " f3 ");
  EXPECT_EQ(FvKeyOf("view.zoomin"), "f3");
  EXPECT_EQ(FvCommandForKey(114, 0, {}), "view.zoomin");  // a user key wins over a second key
  EXPECT_EQ(FvSettings().GetString("tasten.view.zoomin", ""), " f3 ");
}

// An empty part after the last plus is shown as "Plus" and a blank text as nothing. "Ctrl" is not
// a word of the key texts, which say "Strg", so it passes through unchanged.
TEST_F(Keys, DisplayTranslatesOnlyKnownWords)
{
  EXPECT_EQ(FvKeyDisplay("Strg+Umschalt+S"), "Strg+Umschalt+S");
  EXPECT_EQ(FvKeyDisplay("Strg+"), "Strg+Plus");
  EXPECT_EQ(FvKeyDisplay("  "), "");
  EXPECT_EQ(FvKeyDisplay("Ctrl+F5"), "Ctrl+F5");
}

}  // namespace

// A press as Qt reports it on a named layout: the produced key, the modifiers and the
// characters of the pressed key's first and shifted level.
struct TLayoutCase {
  const char* Name;
  int Key;
  Qt::KeyboardModifiers Shift;
  // Both levels are 0 where the characters are not known, as for the arrows, the keypad and the
  // Unknown row. The command then has to follow from Key and Shift alone.
  char32_t Base;
  char32_t Shifted;
  const char* Command;
};

class LayoutPresses : public Keys, public testing::WithParamInterface<TLayoutCase> {};

TEST_P(LayoutPresses, RunTheCommandOfTheKeyProduced)
{
  const TLayoutCase& c = GetParam();
  const TfvShortcutKey k = FvShortcutKeyOf(c.Key, c.Shift, c.Base, c.Shifted);
  // The modifiers come from k and not from the case, since working out the key may use up Shift.
  // On the US layout Ctrl+Shift+= produces a plus and must zoom in, while Ctrl+Shift with the
  // keypad plus keeps its Shift and rotates right.
  EXPECT_EQ(FvCommandForKey(FvVirtualKeyOfQt(k.Key), FvCharOfQt(k.Key), k.Modifiers), c.Command);
}

constexpr Qt::KeyboardModifiers kPad = Qt::KeypadModifier;

// The produced key alone does not decide. Key_Equal with Ctrl zooms in on the US layout, but with
// Ctrl+Shift on the German one its base character is 0, so it must fit the width. On the French
// layout the digits sit on the shifted level: Ctrl with the ampersand key counts as Ctrl+1.
INSTANTIATE_TEST_SUITE_P(
    Keys, LayoutPresses,
    testing::Values(
        TLayoutCase{"Us_CtrlEqual", Qt::Key_Equal, kCtrl, U'=', U'+', "view.zoomin"},
        TLayoutCase{"Us_CtrlShiftEqual", Qt::Key_Plus, kCtrl | kShift, U'=', U'+', "view.zoomin"},
        TLayoutCase{"Us_CtrlKeypadPlus", Qt::Key_Plus, kCtrl | kPad, 0, 0, "view.zoomin"},
        TLayoutCase{"Us_CtrlMinus", Qt::Key_Minus, kCtrl, U'-', U'_', "view.zoomout"},
        TLayoutCase{"Us_CtrlShiftMinus", Qt::Key_Underscore, kCtrl | kShift, U'-', U'_', "view.rotateleft"},
        TLayoutCase{"Us_CtrlShiftKeypadPlus", Qt::Key_Plus, kCtrl | kShift | kPad, 0, 0, "view.rotateright"},
        TLayoutCase{"Us_CtrlShiftKeypadMinus", Qt::Key_Minus, kCtrl | kShift | kPad, 0, 0, "view.rotateleft"},
        TLayoutCase{"Us_CtrlShift0", Qt::Key_ParenRight, kCtrl | kShift, U'0', U')', "view.fitwidth"},
        TLayoutCase{"De_CtrlPlus", Qt::Key_Plus, kCtrl, U'+', U'*', "view.zoomin"},
        TLayoutCase{"De_CtrlShiftPlus", Qt::Key_Asterisk, kCtrl | kShift, U'+', U'*', "view.rotateright"},
        TLayoutCase{"De_CtrlShiftMinus", Qt::Key_Underscore, kCtrl | kShift, U'-', U'_', "view.rotateleft"},
        TLayoutCase{"De_CtrlShift0IsEqualSign", Qt::Key_Equal, kCtrl | kShift, U'0', U'=', "view.fitwidth"},
        TLayoutCase{"De_CtrlZ", Qt::Key_Z, kCtrl, U'z', U'Z', "edit.undo"},
        TLayoutCase{"Fr_CtrlEqual", Qt::Key_Equal, kCtrl, U'=', U'+', "view.zoomin"},
        TLayoutCase{"Fr_CtrlShiftEqual", Qt::Key_Plus, kCtrl | kShift, U'=', U'+', "view.zoomin"},
        TLayoutCase{"Fr_CtrlMinus", Qt::Key_Minus, kCtrl, U'-', U'6', "view.zoomout"},
        TLayoutCase{"Fr_CtrlShiftMinusKey", Qt::Key_6, kCtrl | kShift, U'-', U'6', "view.rotateleft"},
        TLayoutCase{"Fr_CtrlAmpersandIs1", Qt::Key_Ampersand, kCtrl, U'&', U'1', "view.zoom100"},
        TLayoutCase{"Fr_CtrlAgraveIs0", Qt::Key_Agrave, kCtrl, U'\u00e0', U'0', "view.fitpage"},
        TLayoutCase{"Fr_CtrlA", Qt::Key_A, kCtrl, U'a', U'A', "edit.selectall"},
        TLayoutCase{"Any_CtrlLeft", Qt::Key_Left, kCtrl, 0, 0, "view.rotateleft"},
        TLayoutCase{"Any_CtrlRight", Qt::Key_Right, kCtrl, 0, 0, "view.rotateright"},
        TLayoutCase{"Unknown_CtrlPlus", Qt::Key_Plus, kCtrl, 0, 0, "view.zoomin"},
        TLayoutCase{"PlainEqualIsNoShortcut", Qt::Key_Equal, Qt::NoModifier, U'=', U'+', ""}),
    [](const testing::TestParamInfo<TLayoutCase>& AInfo) { return std::string(AInfo.param.Name); });
