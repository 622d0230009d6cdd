// libFuzzer harness of editing by keys: the first byte picks an editable document, every further
// byte a key (letters, Backspace, Delete, Enter, Shift+Enter, Tab, Shift+Tab, arrows, Home/End,
// undo and redo) or an input-method commit, sent to the canvas of an editable viewer with the
// test host behind it, as a user's keys arrive. After every key the selection must be usable and
// the viewer must show exactly what a full load of the host's HTML shows: the scene dump and the
// selection tokens. A difference aborts, so it counts as a crash.
#include "html/scene/FvHtml.Scene.MeasureCache.h"
#include "html/viewer/control/tests/FvHtml.Viewer.EditCases.h"
#include "html/viewer/control/tests/FvHtml.Viewer.EditHarness.h"
#include "html/viewer/control/tests/FvHtml.Viewer.RelayoutCheck.h"

#include <QApplication>
#include <QFile>
#include <QInputMethodEvent>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

const char* const kDocuments[] = {
    // Paragraphs, nested lists, a table, right-to-left text, emoji with a modifier and an image.
    "<p>one two three</p><ul><li>alpha</li><li>beta<ul><li>gamma</li></ul></li></ul>"
    "<table><tr><td>a1</td><td>b1</td></tr><tr><td>a2</td><td>b2</td></tr></table>"
    "<p dir='rtl'>\xD7\x90\xD7\x91 \xD7\x92\xD7\x93</p><p>x\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBDy<img src='absent.png' "
    "width='40' height='20'>z</p><p></p>",
    // Empty blocks (placeholders), a line break, an ordered list and a heading.
    "<h2>Kopf</h2><p></p><p>vor<br>nach</p><ol><li></li><li>zwei</li></ol><p>Ende</p>",
    // A table with empty cells, wide and narrow, and text after it.
    "<table border=1><tr><td></td><td>Noch eine Zelle</td><td>x</td></tr><tr><td>lang lang lang</td><td></td>"
    "<td></td></tr></table><p>danach</p>",
    // Long wrapping lines beside a short one.
    "<p>Erster Absatz mit einigen Worten darin, so viele, dass er in der Breite umbricht.</p><p>kurz</p>"
    "<p>Noch ein Absatz, der ueber mehr als eine Zeile geht und am Ende steht.</p>",
};

struct TKey {
  int Key;
  Qt::KeyboardModifiers Mods;
  const char16_t* Text;   // the key's text; null for a key without one
  bool Commit = false;    // an input-method commit of Text, not a key
};

const TKey kKeys[] = {
    {Qt::Key_A, Qt::NoModifier, u"a"},
    {Qt::Key_Z, Qt::ShiftModifier, u"Z"},
    {Qt::Key_Space, Qt::NoModifier, u" "},
    {Qt::Key_Adiaeresis, Qt::NoModifier, u"\u00E4"},
    {Qt::Key_unknown, Qt::NoModifier, u"\u05D4"},
    {Qt::Key_unknown, Qt::NoModifier, u"\U0001F600"},
    {Qt::Key_Backspace, Qt::NoModifier, nullptr},
    {Qt::Key_Backspace, Qt::NoModifier, nullptr},
    {Qt::Key_Delete, Qt::NoModifier, nullptr},
    {Qt::Key_Return, Qt::NoModifier, nullptr},
    {Qt::Key_Return, Qt::ShiftModifier, nullptr},
    {Qt::Key_Tab, Qt::NoModifier, nullptr},
    {Qt::Key_Backtab, Qt::ShiftModifier, nullptr},
    {Qt::Key_Left, Qt::NoModifier, nullptr},
    {Qt::Key_Right, Qt::NoModifier, nullptr},
    {Qt::Key_Up, Qt::NoModifier, nullptr},
    {Qt::Key_Down, Qt::NoModifier, nullptr},
    {Qt::Key_Home, Qt::NoModifier, nullptr},
    {Qt::Key_End, Qt::NoModifier, nullptr},
    {Qt::Key_Home, Qt::ControlModifier, nullptr},
    {Qt::Key_End, Qt::ControlModifier, nullptr},
    {Qt::Key_Left, Qt::ShiftModifier, nullptr},
    {Qt::Key_Right, Qt::ShiftModifier, nullptr},
    {Qt::Key_Z, Qt::ControlModifier, nullptr},
    {Qt::Key_Y, Qt::ControlModifier, nullptr},
    {0, Qt::NoModifier, u"\u65E5\u672C", true},
    {0, Qt::NoModifier, u"wort ", true},
};

void Send(THtmlViewerViewport* AV, const TKey& AKey)
{
  const QString Text = AKey.Text ? QString::fromUtf16(AKey.Text) : QString();
  if (AKey.Commit) {
    // A preedit first, as an input method shows one, then its commit.
    QInputMethodEvent Preedit(Text, {});
    QCoreApplication::sendEvent(AV->Canvas(), &Preedit);
    QInputMethodEvent Commit(QString(), {});
    Commit.setCommitString(Text);
    QCoreApplication::sendEvent(AV->Canvas(), &Commit);
    return;
  }
  FvEditKey(AV, AKey.Key, AKey.Mods, Text);
}

// Lets a viewport settle as the event loop would between keys: posted events run and its timers
// (resize relayout, image refresh, refinement) fall due.
void Settle(THtmlViewerManualClock& AClock)
{
  QCoreApplication::sendPostedEvents();
  AClock.Advance(2 * kHtmlViewerExactRefineMs);
  QCoreApplication::sendPostedEvents();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
  FuzzApplication();
  if (Size < 1 || Size > 1 + 48) return 0;  // a document and at most 48 keys
  ClearSceneCaches();
  static THtmlViewerManualClock Clock;
  const auto Open = [](THtmlViewerViewport& AV) {
    AV.resize(400, 300);
    AV.show();
    AV.SetEditable(true);
  };
  THtmlViewerViewport V(nullptr, &Clock);
  Open(V);
  THtmlViewerTestEditHost Host(&V);
  Host.Load(FvEditDoc(kDocuments[Data[0] % std::size(kDocuments)]));
  static THtmlViewerViewport* Fresh = [&] {
    auto* F = new THtmlViewerViewport(nullptr, &Clock);
    Open(*F);
    return F;
  }();
  Settle(Clock);
  // FV_EDIT_KEYS_FUZZ_TRACE=1 prints each key and the host's answer.
  static const bool Trace = qEnvironmentVariableIsSet("FV_EDIT_KEYS_FUZZ_TRACE");
  for (size_t I = 1; I < Size; ++I) {
    const size_t Index = Data[I] % std::size(kKeys);
    const qsizetype Logged = Host.Log().size();
    Send(&V, kKeys[Index]);
    if (Trace)
      std::fprintf(stderr, "%zu: key %zu %s\n", I, Index,
                   Host.Log().size() > Logged ? qPrintable(Host.Log().last()) : "(no edit)");
    V.EnsureSelectionTokens();
    const THtmlTextSelection& S = V.Selection();
    if (!(S.Anchor.TokenIndex < 0 && S.Active.TokenIndex < 0) &&
        !IsSelectionValid(S, qsizetype(V.SelectionTokens().size()))) {
      std::fprintf(stderr, "key %zu: the selection is not valid\n", I);
      std::abort();
    }
    Settle(Clock);
    Fresh->LoadHtml(Host.Html());
    Settle(Clock);
    const QByteArray Ours = SceneDumpText(V), Theirs = SceneDumpText(*Fresh);
    std::string Difference = FirstDifference(Ours, Theirs);
    if (Difference.empty()) Difference = TokensDifference(&V, Fresh);
    if (!Difference.empty()) {
      // FV_EDIT_KEYS_FUZZ_DUMPS=DIR keeps both scene dumps there.
      if (const QString Dir = qEnvironmentVariable("FV_EDIT_KEYS_FUZZ_DUMPS"); !Dir.isEmpty()) {
        const auto Write = [&](const char* AName, const QByteArray& AText) {
          QFile File(Dir + u'/' + QLatin1String(AName));
          if (File.open(QIODevice::WriteOnly)) File.write(AText);
        };
        Write("edited.json", Ours);
        Write("fresh.json", Theirs);
      }
      std::fprintf(stderr, "key %zu: in place differs from reload: %s\n%s\n", I, Difference.c_str(),
                   qPrintable(Host.Html()));
      std::abort();
    }
  }
  return 0;
}
