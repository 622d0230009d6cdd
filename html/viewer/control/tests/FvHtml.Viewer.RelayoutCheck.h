#pragma once
// What the in-place update checks need: a host's document that takes text replacements through
// the editing model (ReplaceEditorRangeById) and hands the new HTML back, and the scene dump
// comparisons of "in place equals reload".
#include "html/dom/FvHtml.Dom.h"
#include "html/dom/FvHtml.EditorBreaks.h"
#include "html/dom/FvHtml.EditorPositions.h"
#include "html/dom/FvHtml.EditorReplace.h"
#include "html/viewer/control/FvHtml.Viewer.Clock.h"
#include "html/viewer/control/FvHtml.Viewer.SceneDump.h"
#include "html/viewer/control/FvHtml.Viewer.Viewport.h"
#include "html/viewer/images/FvHtml.Viewer.DocumentPreloads.h"
#include "platform/rtl/FvRtl.Json.h"

#include <QApplication>
#include <QByteArray>
#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QList>
#include <QString>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

class TRelayoutHostDocument {
public:
  // The document is shown in its serialised form from the start, as after any edit.
  explicit TRelayoutHostDocument(const QString& AHtml) : FDoc(THtmlDomDocument::Parse(AHtml))
  {
    if (FDoc) FDoc->MarkModified();
  }
  QString Html() const { return FDoc ? FDoc->ToHtml() : QString(); }
  // The range in the host's document replaced by AText; false when the model refuses.
  bool Replace(const THtmlTextSourceRange& ARange, const QString& AText)
  {
    if (!FDoc) return false;
    THtmlNode* Caret = nullptr;
    int CaretOffset = 0;
    if (!ReplaceEditorRangeById(*FDoc, ARange.StartNodeId, ARange.StartTextOffset, ARange.EndNodeId,
                                ARange.EndTextOffset, AText, Caret, CaretOffset))
      return false;
    Reparse();
    return true;
  }
  // Enter at ARange: the paragraph splits; ACaret is where the caret goes in the document parsed
  // again.
  bool SplitParagraph(const THtmlTextSourceRange& ARange, THtmlTextSourceRange& ACaret)
  {
    if (!FDoc) return false;
    THtmlNode* Caret = nullptr;
    int CaretOffset = 0;
    if (!InsertParagraphBreakById(*FDoc, ARange.StartNodeId, ARange.StartTextOffset, ARange.EndNodeId,
                                  ARange.EndTextOffset, Caret, CaretOffset))
      return false;
    // The caret as an offset into the document's whole text, found again after the parse (at a
    // node's start it belongs to that node, not to the end of the one before).
    int64_t Flat = -1, Sum = 0;
    for (const THtmlNode* N : EditableTextNodes(*FDoc)) {
      if (N == Caret) Flat = Sum + CaretOffset;
      Sum += N->Text.size();
    }
    if (Flat < 0) return false;
    Reparse();
    const std::vector<THtmlNode*> After = EditableTextNodes(*FDoc);
    for (size_t I = 0; I < After.size(); ++I) {
      const int64_t Length = After[I]->Text.size();
      const bool Next = CaretOffset == 0 && Flat == Length && I + 1 < After.size();
      if (Flat < Length || (Flat == Length && !Next)) {
        ACaret = THtmlTextSourceRange{After[I]->NodeId, int32_t(Flat), After[I]->NodeId, int32_t(Flat)};
        return true;
      }
      Flat -= Length;
    }
    return false;
  }
  int NodeTextLength(uint64_t ANodeId) const
  {
    const THtmlNode* N = FDoc ? FDoc->FindNodeById(ANodeId) : nullptr;
    return N ? int(N->Text.size()) : -1;
  }
  // The host's text node whose text is AText; 0 when none (for runs the layout changed).
  uint64_t TextNodeIdOf(const QString& AText) const
  {
    if (FDoc)
      for (const THtmlNode* N : EditableTextNodes(*FDoc))
        if (N->Text == AText) return N->NodeId;
    return 0;
  }
  // The node of the first layout run (a block's or a cell's) whose text is AText; 0 when none.
  static uint64_t NodeIdOf(const THtmlViewerViewport& AViewport, const QString& AText)
  {
    for (const THtmlLayoutBlock& B : AViewport.Scene().Blocks) {
      for (const THtmlLayoutRun& R : B.Runs)
        if (R.Text == AText) return R.SourceNodeId;
      for (const THtmlLayoutCell& C : B.CellItems)
        for (const THtmlLayoutRun& R : C.Runs)
          if (R.Text == AText) return R.SourceNodeId;
    }
    return 0;
  }

private:
  // After an edit the document is parsed again from its HTML, so that its node ids are those a
  // load of that HTML gives (an edit that changed the structure numbers the nodes anew).
  void Reparse()
  {
    FDoc = THtmlDomDocument::Parse(FDoc->ToHtml());
    FDoc->MarkModified();
  }

  std::unique_ptr<THtmlDomDocument> FDoc;
};

// The offscreen application a fuzz harness drives its viewports in, made on the first input.
inline QApplication& FuzzApplication()
{
  static int Argc = 1;
  static char Name[] = "fuzz";
  static char* Argv[] = {Name, nullptr};
  static QApplication* A = [] {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    return new QApplication(Argc, Argv);
  }();
  return *A;
}

inline QByteArray SceneDumpText(THtmlViewerViewport& AViewport)
{
  // The document's preloads run on their own thread: both sides of a comparison finish them.
  WaitForDocumentPreloadsIdle();
  QCoreApplication::sendPostedEvents();
  return FvJsonWrite(BuildViewportSceneDumpJson(AViewport), TFvJsonWriteOptions{1, false});
}

// The dump of a fresh viewport of the same size that loads AHtml in full.
// APainted: the visible area is painted once first (its layers are then clean).
inline QByteArray FullLoadDumpText(const QString& AHtml, bool AEditable, bool APainted = false, int AWidth = 624,
                                   int AHeight = 400)
{
  THtmlViewerManualClock Clock;
  THtmlViewerViewport V(nullptr, &Clock);
  V.resize(AWidth, AHeight);
  V.SetEditable(AEditable);
  V.LoadHtml(AHtml);
  if (APainted) {
    QImage Target(AWidth, AHeight, QImage::Format_ARGB32_Premultiplied);
    QPainter Painter(&Target);
    V.PaintSceneToCanvas(&Painter, QRectF(0, 0, AWidth, AHeight));
  }
  return SceneDumpText(V);
}

// Empty when equal; else the first differing line of each, with its number, the top-level key
// it belongs to and the index of the element of that key.
inline std::string FirstDifference(const QByteArray& A, const QByteArray& B)
{
  if (A == B) return std::string();
  const QList<QByteArray> LA = A.split('\n'), LB = B.split('\n');
  for (qsizetype I = 0; I < std::max(LA.size(), LB.size()); ++I) {
    const QByteArray X = I < LA.size() ? LA[I] : QByteArray("<end>");
    const QByteArray Y = I < LB.size() ? LB[I] : QByteArray("<end>");
    if (X == Y) continue;
    QByteArray Section, Element;
    for (qsizetype J = std::min(I, LA.size() - 1); J >= 0 && Section.isEmpty(); --J) {
      if (LA[J].startsWith(" \"")) Section = LA[J].trimmed();
      else if (Element.isEmpty() && LA[J].startsWith("   \"index\"")) Element = LA[J].trimmed();
    }
    const QByteArray Text = Section + ' ' + Element + " line " + QByteArray::number(I + 1) + ": " + X.trimmed() +
                            " <> " + Y.trimmed();
    return Text.toStdString();
  }
  return "lengths differ";
}

// The selection tokens of AV (patched or built again) against those a load builds (AFresh),
// empty when they are equal.
inline std::string TokensDifference(THtmlViewerViewport* AV, THtmlViewerViewport* AFresh)
{
  AV->EnsureSelectionTokens();
  AFresh->EnsureSelectionTokens();
  const THtmlSelectableTextTokens& A = AV->SelectionTokens();
  const THtmlSelectableTextTokens& B = AFresh->SelectionTokens();
  if (A.size() != B.size())
    return "selection tokens: " + std::to_string(A.size()) + " against " + std::to_string(B.size());
  // Geometry as the scene dump writes it: moved items may carry a rounding error below it.
  const auto Near = [](double AOne, double ATwo) { return std::fabs(AOne - ATwo) < 0.005; };
  const auto SameRect = [&](const QRectF& AOne, const QRectF& ATwo) {
    return Near(AOne.left(), ATwo.left()) && Near(AOne.top(), ATwo.top()) && Near(AOne.width(), ATwo.width()) &&
           Near(AOne.height(), ATwo.height());
  };
  for (size_t K = 0; K < A.size(); ++K) {
    const THtmlSelectableTextToken& X = A[K];
    const THtmlSelectableTextToken& Y = B[K];
    const char* Field = X.SourceNodeId != Y.SourceNodeId                                           ? "node"
                        : X.SourceTextOffset != Y.SourceTextOffset || X.SourceTextLength != Y.SourceTextLength ? "range"
                        : X.Text != Y.Text                                                         ? "text"
                        : !SameRect(X.Rect, Y.Rect)                                                ? "rect"
                        : !Near(X.LineOriginX, Y.LineOriginX)                                      ? "line origin"
                        : X.IsObject != Y.IsObject || X.IsLineBreak != Y.IsLineBreak               ? "object"
                        : X.IsEditorPlaceholder != Y.IsEditorPlaceholder                           ? "placeholder"
                        : X.StartsTextBlock != Y.StartsTextBlock                                   ? "block start"
                                                                                                   : nullptr;
    if (Field)
      return "selection token " + std::to_string(K) + " (" + X.Text.toStdString() + ") differs in its " + Field;
  }
  return std::string();
}
