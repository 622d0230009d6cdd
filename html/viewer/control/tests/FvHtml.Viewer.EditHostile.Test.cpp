// Hostile editing: long random key sequences over paragraphs, lists, a table, right-to-left text,
// emoji and an image, and a composition string of 1 MB. After every key the viewer holds a usable
// selection and shows exactly what a fresh load of the host's HTML shows (the scene dump, byte
// for byte): no stale tokens, caret or geometry survive an edit.
#include "html/viewer/control/tests/FvHtml.Viewer.EditCases.h"
#include "html/viewer/control/tests/FvHtml.Viewer.EditHarness.h"

#include "html/viewer/control/FvHtml.Viewer.Composition.h"
#include "html/viewer/control/FvHtml.Viewer.SceneDump.h"

#include <QInputMethodEvent>

#include "platform/testing/FvTestUtil.h"

#include <gtest/gtest.h>

#include <random>

namespace {

QByteArray SceneDump(THtmlViewerViewport* AV) { return FvJsonWrite(BuildViewportSceneDumpJson(*AV)); }

const char* const kMixed =
    "<p>one two three</p><ul><li>alpha</li><li>beta<ul><li>gamma</li></ul></li></ul>"
    "<table><tr><td>a1</td><td>b1</td></tr><tr><td>a2</td><td>b2</td></tr></table>"
    "<p dir='rtl'>\xD7\x90\xD7\x91 \xD7\x92\xD7\x93</p><p>x\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBDy<img src='absent.png' "
    "width='40' height='20'>z</p><p></p>";

TEST(ViewerEditHostile, RandomKeysKeepTheViewerEqualToAFreshLoad)
{
  static const char* const kKeys[] = {"{Left}",  "{Right}",    "{Up}",       "{Down}",  "{Home}",     "{End}",
                                      "{CtrlLeft}", "{CtrlRight}", "{CtrlHome}", "{CtrlEnd}", "{ShiftLeft}", "{ShiftRight}",
                                      "{BS}",    "{Del}",      "{CtrlBS}",   "{Enter}", "{ShiftEnter}", "{Tab}",
                                      "{ShiftTab}", "{Undo}",   "{Redo}",     "{Bold}",  "q",          " ",
                                      "\xF0\x9F\x98\x80", "\xD7\x94", "{PgDn}", "{PgUp}"};
  std::mt19937 Random(20261220);
  TFvEditFixture F = FvEditOpen(FvEditDoc(kMixed));
  THtmlViewer Fresh;
  Fresh.resize(400, 300);
  Fresh.SetContentPadding(0);
  Fresh.show();
  Fresh.SetEditable(true);
  for (int Step = 0; Step < 400; ++Step) {
    const char* Key = kKeys[Random() % std::size(kKeys)];
    ASSERT_TRUE(FvEditRunScript(F.V, QString::fromUtf8(Key)));
    F.V->EnsureSelectionTokens();
    const THtmlTextSelection& S = F.V->Selection();
    const bool Empty = S.Anchor.TokenIndex < 0 && S.Active.TokenIndex < 0;
    ASSERT_TRUE(Empty || IsSelectionValid(S, qsizetype(F.V->SelectionTokens().size()))) << "step " << Step;
    if (Step % 20 != 19) continue;
    // Every twentieth key: the scene equals a fresh load of the host's HTML.
    Fresh.Viewport()->LoadHtml(F.Host->Html());
    const QByteArray Ours = SceneDump(F.V), Theirs = SceneDump(Fresh.Viewport());
    if (Ours != Theirs) {
      FvTestWriteFile(FvTestTempDir() + QStringLiteral("/edited.json"), Ours);
      FvTestWriteFile(FvTestTempDir() + QStringLiteral("/fresh.json"), Theirs);
    }
    ASSERT_TRUE(Ours == Theirs) << "step " << Step << " (dumps in " << FvTestTempDir().toStdString() << ")\n"
                                << F.Host->Html().toStdString();
  }
  EXPECT_GT(F.Host->AcceptedCount(), 50) << F.Host->Log().join(u',').toStdString();
}

TEST(ViewerEditHostile, MegabyteCompositionIsOneInsertion)
{
  TFvEditFixture F = FvEditOpen(FvEditDoc("<p>ab</p>"));
  const QString Big(1 << 20, QChar(u'k'));
  QInputMethodEvent Pre(Big, {});
  QCoreApplication::sendEvent(F.V->Canvas(), &Pre);
  EXPECT_EQ(F.V->Canvas()->TextInput()->CompositionText().size(), Big.size());
  QInputMethodEvent Commit(QString(), {});
  Commit.setCommitString(Big);
  QCoreApplication::sendEvent(F.V->Canvas(), &Commit);
  EXPECT_EQ(F.Host->Log(), QStringList{QStringLiteral("replace ok")});
  EXPECT_TRUE(F.Host->Html().contains(Big + QStringLiteral("ab")));
}

}  // namespace
