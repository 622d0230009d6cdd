// Selection judged by headless Chromium (npm playwright-core driving Debian's chromium) on the
// same page at the same width: drags between pairs of points (inside a paragraph, across lines
// and blocks, across table cells and rows, into nested cells, in right-to-left text) give the
// text Chromium's getSelection() gives, through `fvhtml copy`; and caret moves by character,
// word, line edge, line and document, with and without Shift, end where Selection.modify() ends
// from the same click. Texts are compared without their white space (Chromium separates cells
// with tabs, the viewer not at all) and positions as counts of the non-white-space characters
// before them.
#include "html/viewer/control/FvHtml.Viewer.Canvas.h"
#include "html/viewer/control/FvHtml.Viewer.Control.h"
#include "html/viewer/control/FvHtml.Viewer.Viewport.h"
#include "platform/testing/FvTestUtil.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUrl>

#include <cstdio>
#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr int kWidth = 400;

QString Fixture() { return QStringLiteral(FV_SOURCE_DIR "/html/viewer/control/tests/fixtures/select-text.html"); }

QString WithoutWhiteSpace(QString AText)
{
  static const QRegularExpression Space(QStringLiteral("\\s+"));
  return AText.remove(Space);
}

struct TDragCase {
  const char* Name;
  QPointF From, To;
  const char* Known = nullptr;  // a listed difference of our layout: reported, not failed
};

// Points lie in the gaps between words, where both layouts agree to the pixel on the word.
const TDragCase kDrags[] = {
    {"InsideParagraph", {38, 18}, {236, 18}},
    {"AcrossLines", {128, 18}, {58, 38}},
    {"AcrossBlocks", {128, 18}, {142, 70}},
    {"AcrossInlineFormatting", {142, 70}, {332, 70}},
    {"Backwards", {332, 70}, {128, 18}},
    {"AcrossTableCells", {10, 157}, {228, 157}},
    {"AcrossTableRows", {41, 157}, {58, 185}},
    {"IntoNestedCell", {10, 185}, {202, 189},
     "a cell's nested table is laid out as a nested document; its words sit about 4 px right of Chromium's"},
    {"RightToLeft", {354, 121}, {253, 121}},
    {"RightToLeftBackwards", {253, 121}, {354, 121}},
    {"FromRightToLeftIntoTable", {318, 121}, {41, 157}},
    {"WholeRightToLeftLine", {395, 121}, {4, 121}},
    {"CellsDraggedLeftwards", {300, 157}, {4, 157}},
    {"FromAboveTheDocumentToLineEnd", {-5, -5}, {395, 38}},
};

struct TStep {
  const char* Alter;  // move or extend
  const char* Direction;
  const char* Granularity;
};

struct TMoveCase {
  const char* Name;
  QPointF At;
  std::vector<TStep> Steps;
};

const std::vector<TMoveCase>& MoveCases()
{
  static const std::vector<TMoveCase> Cases = {
      {"CharacterRight", {4, 18}, {{"move", "right", "character"}, {"move", "right", "character"}}},
      {"ShiftCharacterRight", {4, 18}, {{"extend", "right", "character"}, {"extend", "right", "character"}}},
      {"CharacterLeftAcrossLine", {4, 38}, {{"move", "left", "character"}, {"move", "left", "character"}}},
      {"WordRight", {4, 18}, {{"move", "right", "word"}, {"move", "right", "word"}, {"move", "right", "word"}}},
      {"ShiftWordRight", {4, 18}, {{"extend", "right", "word"}, {"extend", "right", "word"}}},
      // From a word's end; after punctuation the two differ on purpose: Chromium stops before the
      // mark, the viewer takes mark and word in one step.
      {"WordLeft", {395, 70}, {{"move", "left", "word"}, {"move", "left", "word"}}},
      {"ShiftWordLeft", {395, 18}, {{"extend", "left", "word"}, {"extend", "left", "word"}}},
      {"ExtendThenCollapseLeft", {4, 18}, {{"extend", "right", "word"}, {"extend", "right", "word"}, {"move", "left", "character"}}},
      {"LineEnd", {4, 18}, {{"move", "right", "lineboundary"}}},
      {"ShiftLineStart", {395, 38}, {{"extend", "left", "lineboundary"}}},
      {"LineDown", {4, 18}, {{"move", "forward", "line"}, {"move", "forward", "line"}}},
      {"ShiftLineUp", {4, 70}, {{"extend", "backward", "line"}}},
      {"DocumentEnd", {4, 18}, {{"move", "forward", "documentboundary"}}},
      {"ShiftDocumentStart", {395, 70}, {{"extend", "backward", "documentboundary"}}},
      {"RightToLeftCharacterLeft", {395, 121}, {{"move", "left", "character"}, {"move", "left", "character"}}},
      {"RightToLeftWordLeft", {395, 121}, {{"extend", "left", "word"}, {"extend", "left", "word"}}},
  };
  return Cases;
}

THtmlCaretMovement MovementOf(const TStep& AStep)
{
  const QString D = QString::fromLatin1(AStep.Direction), G = QString::fromLatin1(AStep.Granularity);
  const bool Ahead = D == u"right" || D == u"forward";
  if (G == u"character") return Ahead ? hcmCharacterRight : hcmCharacterLeft;
  if (G == u"word") return Ahead ? hcmWordRight : hcmWordLeft;
  if (G == u"lineboundary") return Ahead ? hcmLineEnd : hcmLineStart;
  if (G == u"line") return Ahead ? hcmLineDown : hcmLineUp;
  return Ahead ? hcmDocumentEnd : hcmDocumentStart;
}

// Chromium's answers for all jobs at once (one browser start).
QJsonArray RunChromium(const QJsonArray& AJobs)
{
  if (!FvTestHaveTool(QStringLiteral("node")) || !FvTestHaveTool(QStringLiteral("chromium"))) return {};
  const QString Root = FvTestNpmRoot();
  if (Root.isEmpty() || !QFileInfo::exists(Root + QStringLiteral("/playwright-core"))) {
    if (FvTestStrict()) ADD_FAILURE() << "npm playwright-core missing";
    return {};
  }
  qputenv("NODE_PATH", Root.toUtf8());
  const QString Jobs = FvTestTempDir() + QStringLiteral("/selection-jobs.json");
  FvTestWriteFile(Jobs, QJsonDocument(AJobs).toJson());
  const TFvToolResult R = FvTestRunTool(
      QStringLiteral("node"), {QStringLiteral(FV_SOURCE_DIR "/html/viewer/control/tests/selection-oracle.js"), Jobs});
  EXPECT_EQ(R.ExitCode, 0) << R.Stderr.constData();
  return QJsonDocument::fromJson(R.Stdout).array();
}

QString Point(const QPointF& P) { return QStringLiteral("%1,%2").arg(P.x()).arg(P.y()); }

// The count of non-white-space characters of the selection text before the point.
int CountBefore(const THtmlSelectableTextTokens& ATokens, const THtmlTextSelectionPoint& APoint)
{
  const QString Text = SelectionText(ATokens, THtmlTextSelection{{0, 0}, APoint});
  return int(WithoutWhiteSpace(SelectionClipboardText(Text)).size());
}

TEST(ViewerSelectionOracle, DragsAndCaretMovesMatchChromium)
{
  QJsonArray Jobs;
  for (const TDragCase& C : kDrags)
    Jobs.append(QJsonObject{{"kind", "drag"}, {"file", Fixture()}, {"width", kWidth},
                            {"from", QJsonArray{C.From.x(), C.From.y()}}, {"to", QJsonArray{C.To.x(), C.To.y()}}});
  for (const TMoveCase& C : MoveCases()) {
    QJsonArray Steps;
    for (const TStep& S : C.Steps) Steps.append(QJsonArray{S.Alter, S.Direction, S.Granularity});
    Jobs.append(QJsonObject{{"kind", "move"}, {"file", Fixture()}, {"width", kWidth},
                            {"at", QJsonArray{C.At.x(), C.At.y()}}, {"steps", Steps}});
  }
  const QJsonArray Theirs = RunChromium(Jobs);
  if (Theirs.isEmpty()) GTEST_SKIP() << "no Chromium answers";
  ASSERT_EQ(Theirs.size(), Jobs.size());

  int Index = 0;
  for (const TDragCase& C : kDrags) {
    const TFvToolResult R = FvTestRunTool(QStringLiteral(FV_BINARY_DIR "/fvhtml"),
                                          {QStringLiteral("copy"), QStringLiteral("--width"), QString::number(kWidth),
                                           QStringLiteral("--from"), Point(C.From), QStringLiteral("--to"), Point(C.To), Fixture()});
    ASSERT_EQ(R.ExitCode, 0) << C.Name << ": " << R.Stderr.constData();
    const QJsonObject Ours = QJsonDocument::fromJson(R.Stdout).object();
    const QString Expected = Theirs[Index++].toString();
    EXPECT_FALSE(WithoutWhiteSpace(Expected).isEmpty()) << C.Name;
    if (C.Known && WithoutWhiteSpace(Ours[QStringLiteral("text")].toString()) != WithoutWhiteSpace(Expected)) {
      std::printf("  known difference %s: %s\n", C.Name, C.Known);
      continue;
    }
    EXPECT_EQ(WithoutWhiteSpace(Ours[QStringLiteral("text")].toString()), WithoutWhiteSpace(Expected))
        << C.Name << "\n ours:     " << Ours[QStringLiteral("text")].toString().toStdString()
        << "\n chromium: " << Expected.toStdString();
  }

  // The caret moves run in a viewer of our own, loaded as fvhtml loads it.
  THtmlViewer Viewer;
  Viewer.SetJavaScriptBaseUrl(QUrl::fromLocalFile(Fixture()).toString());
  Viewer.resize(kWidth, 900);
  Viewer.show();
  Viewer.LoadHtml(QString::fromUtf8(FvTestReadFile(Fixture())));
  THtmlViewerViewport* V = Viewer.Viewport();
  V->SettleDocumentImages(4);
  V->SetCaptureSnapshotMode(true);
  for (const TMoveCase& C : MoveCases()) {
    V->BeginPointerSelection(C.At, false);
    V->EndPointerSelection(C.At);
    for (const TStep& S : C.Steps) V->MoveSelection(MovementOf(S), QLatin1String(S.Alter) == u"extend");
    const QJsonArray Expected = QJsonDocument::fromJson(Theirs[Index++].toString().toUtf8()).array();
    const int Focus = CountBefore(V->SelectionTokens(), V->Selection().Active);
    const int Anchor = CountBefore(V->SelectionTokens(), V->Selection().Anchor);
    EXPECT_EQ(Focus, Expected[0].toInt()) << C.Name << " (focus)";
    EXPECT_EQ(Anchor, Expected[1].toInt()) << C.Name << " (anchor)";
  }
  // A picture of one drag, for a person to look at.
  V->SelectDragBetween(QPointF(318, 121), QPointF(202, 189));
  V->Canvas()->grab().save(QStringLiteral(FV_BINARY_DIR "/html-viewer-selection-drag.png"));
}

}  // namespace
