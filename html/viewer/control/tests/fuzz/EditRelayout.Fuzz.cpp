// libFuzzer harness of the viewer's in-place editing: the bytes are a sequence of edits (which
// text node, where, how much to delete, what to type, or Enter) applied by a host document with the editing
// model and then in place to an editable viewport, which loads the host's HTML in full when it
// declines. After every edit the viewport's scene dump must equal that of a full load of the
// same HTML; a difference aborts, so it counts as a crash.
#include "html/scene/FvHtml.Scene.MeasureCache.h"
#include "html/viewer/control/tests/FvHtml.Viewer.RelayoutCheck.h"

#include <QApplication>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

const char* const kDocument =
    "<html><body><h2>Kopf</h2><p>Erster Absatz mit einigen Worten darin.</p><p>Zweiter</p>"
    "<ul><li>Eins</li><li>Zwei zwei</li></ul><table border=1><tr><td>Zelle</td><td>Noch eine Zelle</td></tr></table>"
    "<p>Schluss.</p></body></html>";

// What can be typed: letters, a blank, a non-breaking space, an umlaut, an emoji half-pair
// never alone (the pair is one step).
const char16_t* const kInserts[] = {u"a", u"b", u"Z", u" ", u"\u00A0", u"\u00E4", u"wort ", u"\U0001F600", u""};

// The text nodes the viewport shows, in block order.
QList<uint64_t> TextNodes(const THtmlViewerViewport& AViewport)
{
  QList<uint64_t> Out;
  for (const THtmlLayoutBlock& B : AViewport.Scene().Blocks) {
    for (const THtmlLayoutRun& R : B.Runs)
      if (R.SourceNodeId != 0 && !Out.contains(R.SourceNodeId)) Out.append(R.SourceNodeId);
    for (const THtmlLayoutCell& C : B.CellItems)
      for (const THtmlLayoutRun& R : C.Runs)
        if (R.SourceNodeId != 0 && !Out.contains(R.SourceNodeId)) Out.append(R.SourceNodeId);
  }
  return Out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
  FuzzApplication();
  if (Size > 4 * 64) return 0;  // at most 64 edits of four bytes
  ClearSceneCaches();
  THtmlViewerManualClock Clock;
  THtmlViewerViewport V(nullptr, &Clock);
  V.resize(424, 300);
  V.SetEditable(true);
  TRelayoutHostDocument Host(QString::fromUtf8(kDocument));
  V.LoadHtml(Host.Html());
  // FV_RELAYOUT_FUZZ_TRACE=1 prints each edit and how it was applied.
  static const bool Trace = qEnvironmentVariableIsSet("FV_RELAYOUT_FUZZ_TRACE");
  for (size_t I = 0; I + 4 <= Size; I += 4) {
    const QList<uint64_t> Nodes = TextNodes(V);
    if (Nodes.isEmpty()) break;
    const uint64_t Node = Nodes[Data[I] % Nodes.size()];
    const int Length = Host.NodeTextLength(Node);
    if (Length < 0) continue;
    const int Offset = Data[I + 1] % (Length + 1);
    const int Delete = std::min(int(Data[I + 2] % 4), Length - Offset);
    if (Data[I + 3] >= 240) {
      // Enter at the position.
      const THtmlTextSourceRange Range{Node, Offset, Node, Offset};
      THtmlTextSourceRange Caret;
      if (!Host.SplitParagraph(Range, Caret)) continue;
      const bool InPlace = V.TryApplyEditableStructuralUpdate(Range, Caret, Host.Html());
      if (Trace) std::fprintf(stderr, "%zu: enter node=%llu at %d in-place=%d\n", I / 4, (unsigned long long)Node, Offset, InPlace);
      if (!InPlace) V.LoadHtml(Host.Html());
    } else {
      const QString Insert = QString::fromUtf16(kInserts[Data[I + 3] % std::size(kInserts)]);
      const THtmlTextSourceRange Range{Node, Offset, Node, Offset + Delete};
      if (!Host.Replace(Range, Insert)) continue;
      const bool InPlace = V.TryApplyEditableTextReplacement(Range, Insert, Host.Html(), false);
      if (Trace)
        std::fprintf(stderr, "%zu: replace node=%llu %d+%d by \"%s\" in-place=%d partial=%d %s\n", I / 4,
                     (unsigned long long)Node, Offset, Delete, qPrintable(Insert), InPlace,
                     V.LastLayoutUsedPartialUpdate(), qPrintable(V.LastPartialLayoutRejectReason()));
      if (!InPlace) V.LoadHtml(Host.Html());
    }
    ClearSceneCaches();
    const std::string Difference = FirstDifference(SceneDumpText(V), FullLoadDumpText(Host.Html(), true, false, 424, 300));
    if (!Difference.empty()) {
      std::fprintf(stderr, "edit %zu: in place differs from reload: %s\n", I / 4, Difference.c_str());
      std::abort();
    }
  }
  return 0;
}
