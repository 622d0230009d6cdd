// Editing against Chromium. The key scripts of the editing cases, pressed in Chromium's
// contenteditable (playwright-core keyboard), give the text our viewer shows after the test host
// applied them, white space normalised; the intended differences are listed in the cases. An
// image resized by each of its handles, and nudged by the arrow keys, in the host's HTML has that
// size and place in Chromium (getBoundingClientRect, within 1 px), as does one dragged onto text.
#include "html/viewer/control/tests/FvHtml.Viewer.EditCases.h"
#include "html/viewer/control/tests/FvHtml.Viewer.EditHarness.h"

#include "platform/testing/FvTestUtil.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

namespace {

// Chromium's answers for all jobs at once (one browser start); empty when it cannot run.
QJsonArray RunChromium(const QJsonArray& AJobs)
{
  // Empty stands for every way of having no answer: a missing tool, a missing package, or output
  // that does not parse as a JSON array. Callers therefore test for an empty result before they
  // compare sizes.
  if (!FvTestHaveTool(QStringLiteral("node")) || !FvTestHaveTool(QStringLiteral("chromium"))) return {};
  const QString Root = FvTestNpmRoot();
  if (Root.isEmpty() || !QFileInfo::exists(Root + QStringLiteral("/playwright-core"))) {
    // A missing package fails the test only in strict mode. Otherwise the empty result leaves the
    // decision to the caller.
    if (FvTestStrict()) ADD_FAILURE() << "npm playwright-core missing";
    return {};
  }
  // Node looks up required modules along NODE_PATH, so this has to be set before the tool starts.
  // It changes the environment of the whole test process and stays set afterwards.
  qputenv("NODE_PATH", Root.toUtf8());
  const QString Jobs = FvTestTempDir() + QStringLiteral("/edit-jobs.json");
  FvTestWriteFile(Jobs, QJsonDocument(AJobs).toJson());
  const TFvToolResult R = FvTestRunTool(
      QStringLiteral("node"), {QStringLiteral(FV_SOURCE_DIR "/html/viewer/control/tests/edit-oracle.js"), Jobs});
  // A non-fatal check, as the ASSERT macros cannot be used in a function that returns a value. The
  // output is still parsed after a bad exit code.
  EXPECT_EQ(R.ExitCode, 0) << R.Stderr.constData();
  return QJsonDocument::fromJson(R.Stdout).array();
}

// A key script as playwright steps: ["key", "Shift+ArrowLeft"] or ["text", "abc"].
QJsonArray PlaywrightSteps(const QString& AScript)
{
  // Left is the name a script puts in braces, right is playwright's name for the key. A name
  // without a row here adds no step, so a key new to the scripts needs its row as well.
  static const std::pair<const char*, const char*> kKeys[] = {
      {"Left", "ArrowLeft"},           {"Right", "ArrowRight"},         {"Up", "ArrowUp"},
      {"Down", "ArrowDown"},           {"Home", "Home"},                {"End", "End"},
      {"PgUp", "PageUp"},              {"PgDn", "PageDown"},            {"CtrlLeft", "Control+ArrowLeft"},
      {"CtrlRight", "Control+ArrowRight"}, {"CtrlHome", "Control+Home"}, {"CtrlEnd", "Control+End"},
      {"ShiftLeft", "Shift+ArrowLeft"}, {"ShiftRight", "Shift+ArrowRight"}, {"ShiftEnd", "Shift+End"}, {"ShiftUp", "Shift+ArrowUp"}, {"ShiftDown", "Shift+ArrowDown"},
      {"BS", "Backspace"},             {"Del", "Delete"},               {"CtrlBS", "Control+Backspace"},
      {"Enter", "Enter"},              {"ShiftEnter", "Shift+Enter"},   {"Tab", "Tab"},
      {"ShiftTab", "Shift+Tab"},       {"Undo", "Control+z"},           {"Redo", "Control+Shift+z"},
      {"Bold", "Control+b"},
  };
  QJsonArray Steps;
  QString Text;
  // Plain characters gather in Text until a brace or the end of the script. "{End}ab{BS}" becomes
  // ["key", "End"], ["text", "ab"], ["key", "Backspace"].
  for (qsizetype I = 0; I < AScript.size(); ++I) {
    if (AScript[I] != u'{') {
      Text += AScript[I];
      continue;
    }
    // The text typed so far goes out before the key that follows it, or the steps would lose the
    // script's order.
    if (!Text.isEmpty()) Steps.append(QJsonArray{QStringLiteral("text"), Text});
    Text.clear();
    const qsizetype End = AScript.indexOf(u'}', I);
    const QString Name = AScript.mid(I + 1, End - I - 1);
    I = End;
    for (const auto& [Ours, Theirs] : kKeys)
      if (Name == QLatin1String(Ours)) Steps.append(QJsonArray{QStringLiteral("key"), QString::fromLatin1(Theirs)});
  }
  if (!Text.isEmpty()) Steps.append(QJsonArray{QStringLiteral("text"), Text});
  return Steps;
}

// innerText with the normalisation of FvEditShownText.
QString NormaliseText(QString AText)
{
  AText.replace(QChar(0xA0), u' ');
  QStringList Lines;
  // Blank lines are dropped and runs of white space become one space, so "a\n\n b  c " gives "a\nb
  // c". An empty paragraph left by a key is therefore not seen by this comparison.
  for (const QString& L : AText.split(u'\n')) {
    const QString S = L.simplified();
    if (!S.isEmpty()) Lines.append(S);
  }
  return Lines.join(u'\n');
}

TEST(ViewerEditingOracle, KeysGiveChromiumsContentEditableText)
{
  QJsonArray Jobs;
  std::vector<const TFvEditKeyCase*> Cases;
  for (const TFvEditKeyCase& C : kFvEditKeyCases) {
    // A difference of "-" keeps the case from being run at all. Any other text runs it on both
    // sides and prints the two results without comparing them; null demands equal text.
    if (C.ChromiumDiffers && QLatin1String(C.ChromiumDiffers) == QLatin1String("-")) continue;
    Cases.push_back(&C);
    Jobs.append(QJsonObject{{"kind", "keys"},
                            {"html", FvEditDoc(C.Body)},
                            {"steps", PlaywrightSteps(QString::fromUtf8(C.Script))}});
  }
  const QJsonArray Theirs = RunChromium(Jobs);
  if (Theirs.isEmpty()) FV_TEST_MISSING("no Chromium answers");
  ASSERT_EQ(Theirs.size(), Jobs.size());
  for (size_t I = 0; I < Cases.size(); ++I) {
    const TFvEditKeyCase& C = *Cases[I];
    TFvEditFixture F = FvEditOpen(FvEditDoc(C.Body));
    ASSERT_TRUE(FvEditRunScript(F.V, QString::fromUtf8(C.Script)));
    const QString Ours = FvEditShownText(F.V), Chromium = NormaliseText(Theirs[qsizetype(I)].toString());
    if (C.ChromiumDiffers) {
      std::printf("  intended difference %s: %s\n    ours: %s\n    chromium: %s\n", C.Name, C.ChromiumDiffers,
                  qPrintable(QString(Ours).replace(u'\n', u'|')), qPrintable(QString(Chromium).replace(u'\n', u'|')));
      continue;
    }
    EXPECT_EQ(Ours, Chromium) << C.Name << "\n html: " << F.Host->Html().toStdString();
  }
}

// The body has no margin, so lines start at x = 0. The relative src means that each page written
// from this HTML must lie in the same folder as pic.png.
const char* const kImageDoc =
    "<!doctype html><html><head><style>body{margin:0;font:16px/20px 'Liberation Sans'}p{margin:0}</style></head>"
    "<body><p>ab<img src='pic.png' width='100' height='50'>cd</p><p>second line of text</p></body></html>";

struct TOracleResize {
  const char* Name;
  THtmlImageResizeHandle Handle;
  QPointF Drag;
};

// No expected sizes are listed: the size our viewer shows after each drag is what Chromium's is
// compared with.
const TOracleResize kResizes[] = {
    {"TopLeft", hirhTopLeft, {-60, -30}},     {"Top", hirhTop, {0, -20}},        {"TopRight", hirhTopRight, {40, -40}},
    {"Right", hirhRight, {70, 9}},            {"BottomRight", hirhBottomRight, {33, 11}},
    {"Bottom", hirhBottom, {0, 13}},          {"BottomLeft", hirhBottomLeft, {-20, 30}},
    {"Left", hirhLeft, {30, 0}},
};

// The four numbers of a box are used below as left, top, width and height.
QJsonArray Box(const QJsonValue& AAnswer, const char* AKind, int AIndex)
{
  return AAnswer.toObject()[QLatin1String(AKind)].toArray()[AIndex].toArray();
}

TEST(ViewerEditingOracle, ResizedNudgedAndDroppedImageInChromium)
{
  const QString Dir = FvTestTempDir() + QStringLiteral("/edit-images");
  QDir().mkpath(Dir);
  // The file is twice as large as the 100 by 50 the document's attributes ask for, so its natural
  // size cannot pass for the shown one.
  QImage Pic(200, 100, QImage::Format_RGB32);
  Pic.fill(QColor(40, 120, 200));
  ASSERT_TRUE(Pic.save(Dir + QStringLiteral("/pic.png")));
  const auto Write = [&](const QString& AName, const QString& AHtml) {
    const QString Path = Dir + u'/' + AName + QStringLiteral(".html");
    FvTestWriteFile(Path, AHtml.toUtf8());
    return Path;
  };

  // The checks below find their answers by position: the untouched page first, then one per resize
  // in table order, then the nudged page and last the dropped one.
  QJsonArray Jobs;
  Jobs.append(QJsonObject{{"kind", "rects"}, {"file", Write(QStringLiteral("start"), QString::fromUtf8(kImageDoc))}});
  std::vector<QSize> Reported;
  for (const TOracleResize& C : kResizes) {
    TFvEditFixture F = FvEditOpen(QString::fromUtf8(kImageDoc));
    const QRectF Image = FvEditImageRect(F.V);
    // A drag that ends where it began acts as a click on the image. It must raise no edit, since
    // the count below allows for the resize alone.
    FvEditDrag(F.V, Image.center(), Image.center());
    const QPointF From = ImageResizeHandlePoint(Image, C.Handle);
    FvEditDrag(F.V, From, From + C.Drag);
    ASSERT_EQ(F.Host->AcceptedCount(), 1) << C.Name << ": " << F.Host->Log().join(u',').toStdString();
    // What the host was told, as the viewer shows it after the reload.
    Reported.push_back(FvEditImageRect(F.V).size().toSize());
    Jobs.append(QJsonObject{{"kind", "rects"}, {"file", Write(QString::fromLatin1(C.Name), F.Host->Html())}});
  }
  TFvEditFixture N = FvEditOpen(QString::fromUtf8(kImageDoc));
  const QRectF Image = FvEditImageRect(N.V);
  FvEditDrag(N.V, Image.center(), Image.center());
  ASSERT_TRUE(FvEditRunScript(N.V, QStringLiteral("{ShiftRight}{ShiftRight}{Down}{ShiftUp}{Left}")));
  // Each of the five keys must be accepted as an edit of its own.
  ASSERT_EQ(N.Host->AcceptedCount(), 5) << N.Host->Log().join(u',').toStdString();
  Jobs.append(QJsonObject{{"kind", "rects"}, {"file", Write(QStringLiteral("nudged"), N.Host->Html())}});
  // Dragged onto the second paragraph, before "line".
  TFvEditFixture D = FvEditOpen(QString::fromUtf8(kImageDoc));
  D.V->EnsureSelectionTokens();
  QPointF Target;
  // The point lies 1 px inside the word's left edge and halfway down it, so the drop falls before
  // the word. Without such a token Target stays null and the next check stops the test.
  for (const THtmlSelectableTextToken& T : D.V->SelectionTokens())
    if (T.Text.startsWith(u"line")) Target = QPointF(T.Rect.left() + 1, T.Rect.center().y());
  ASSERT_FALSE(Target.isNull());
  // Image was measured in the other fixture before its nudges. It holds here because this one
  // loads the same document at the same default size.
  FvEditDrag(D.V, Image.center(), Image.center());
  FvEditDrag(D.V, Image.center(), Target);
  ASSERT_EQ(D.Host->AcceptedCount(), 1) << D.Host->Log().join(u',').toStdString();
  Jobs.append(QJsonObject{{"kind", "rects"}, {"file", Write(QStringLiteral("dropped"), D.Host->Html())}});

  const QJsonArray Theirs = RunChromium(Jobs);
  if (Theirs.isEmpty()) FV_TEST_MISSING("no Chromium answers");
  ASSERT_EQ(Theirs.size(), Jobs.size());
  const QJsonArray Start = Box(Theirs[0], "img", 0);
  ASSERT_EQ(Start.size(), 4);
  EXPECT_EQ(Start[2].toDouble(), 100);
  for (size_t I = 0; I < std::size(kResizes); ++I) {
    // Answer 0 is the untouched page, hence the offset of one.
    const QJsonArray R = Box(Theirs[qsizetype(I) + 1], "img", 0);
    ASSERT_EQ(R.size(), 4) << kResizes[I].Name;
    EXPECT_NEAR(R[2].toDouble(), Reported[I].width(), 1.0) << kResizes[I].Name;
    EXPECT_NEAR(R[3].toDouble(), Reported[I].height(), 1.0) << kResizes[I].Name;
    // An inline image keeps its place in the line: after "ab".
    EXPECT_NEAR(R[0].toDouble(), Start[0].toDouble(), 1.0) << kResizes[I].Name;
  }
  // Shift+Right twice, Down, Shift+Up, Left: 19 px right, 9 px up.
  const QJsonArray Moved = Box(Theirs[Theirs.size() - 2], "img", 0);
  ASSERT_EQ(Moved.size(), 4);
  // Across, 10 + 10 - 1 = 19; down, 1 - 10 = -9. A plain arrow moves the image by 1 px and one
  // with Shift by 10.
  EXPECT_NEAR(Moved[0].toDouble() - Start[0].toDouble(), 19, 1.0);
  EXPECT_NEAR(Moved[1].toDouble() - Start[1].toDouble(), -9, 1.0);
  EXPECT_NEAR(Moved[2].toDouble(), 100, 1.0);
  // The dropped image sits in the second paragraph, right of "second ".
  const QJsonArray Dropped = Box(Theirs.last(), "img", 0), Second = Box(Theirs.last(), "p", 1);
  ASSERT_EQ(Dropped.size(), 4);
  ASSERT_EQ(Second.size(), 4);
  // Top and bottom must both lie within the paragraph's box, with 1 px to spare. The 50 px image
  // is taller than the 20 px line, so this holds only if the paragraph has grown around it.
  EXPECT_GE(Dropped[1].toDouble(), Second[1].toDouble() - 1);
  EXPECT_LE(Dropped[1].toDouble() + Dropped[3].toDouble(), Second[1].toDouble() + Second[3].toDouble() + 1);
  EXPECT_GT(Dropped[0].toDouble(), 30);
  EXPECT_NEAR(Dropped[2].toDouble(), 100, 1.0);
}

}  // namespace
