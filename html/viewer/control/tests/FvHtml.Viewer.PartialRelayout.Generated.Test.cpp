// Generated edit sequences judged twice: for each kind of edit (text typed at a line end,
// inside a line and in a table cell, images arriving, a block growing until it wraps and
// shrinking as it is deleted) several seeded pages are edited in place step by step; after every
// step the scene dump equals, byte for byte, that of a viewport that loads the changed document
// in full, and at the middle and the end of each sequence every item whose element has an id
// lies within 2 px of Chromium's getBoundingClientRect of that element in the same document.
// The few rows that may stand further off are on a fixed list with their reason; a row off by
// more, or a listed one that came back within 2 px, fails, and every gap is printed.
#include "html/scene/FvHtml.Scene.ImageCache.h"
#include "html/scene/FvHtml.Scene.MeasureCache.h"
#include "html/scene/FvHtml.Scene.Prepare.h"
#include "html/viewer/control/tests/FvHtml.Viewer.RelayoutCheck.h"
#include "html/viewer/images/FvHtml.Viewer.ImageQueue.h"
#include "platform/testing/FvTestUtil.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 600;
constexpr int kSeeds = 3;

// Browser-like sizes, so that the builder's mail defaults do not decide the comparison.
const char* const kStyle =
    "<style>body{margin:8px;font-family:'Liberation Sans';font-size:16px;line-height:20px}"
    " h2{font-size:24px;line-height:30px;margin:16px 0} p{margin:16px 0} ul{margin:16px 0;padding-left:40px}"
    " li{margin:0} table{border-collapse:collapse} td{padding:2px;border:1px solid #000;vertical-align:top} img{display:block}"
    "</style>";

enum TEditKind { ekLineEnd, ekInsideLine, ekTableCell, ekImagesArrive, ekBlockGrows, ekBlockShrinks };

struct TKindCase {
  const char* Name;
  TEditKind Kind;
};
const TKindCase kKinds[] = {
    {"LineEnd", ekLineEnd},         {"InsideLine", ekInsideLine}, {"TableCell", ekTableCell},
    {"ImagesArrive", ekImagesArrive}, {"BlockGrows", ekBlockGrows}, {"BlockShrinks", ekBlockShrinks},
};

// Rows allowed past 2 px, by kind, page and element id, with why. Both sides of the byte
// comparison share these: a full load places them so too.
struct TKnownGap {
  const char* Kind;
  const char* Page;
  const char* Id;
  const char* Why;
};
// None at present.
const std::vector<TKnownGap> kKnownGaps = {};

const char* const kWords[] = {"Absatz", "Zeile", "Text",    "Wort",  "lang",   "kurz",    "noch",  "mehr",
                              "hier",   "dort",  "und",     "oder",  "eine",   "viele",   "Kunde", "Betrag",
                              "Datum",  "Preis", "Rechnung", "Summe", "Posten", "Zahlung", "offen", "bald"};

// A page and the edit it gets: the text edited (unique in the page), where, and the steps.
struct TEditStep {
  int Offset;  // -1: the node's end
  int Delete;
  QString Insert;
};
struct TGeneratedPage {
  QString Name;
  QString Body;
  QString Node;  // empty for images arriving
  std::vector<TEditStep> Steps;
  int Images = 0;
};

class TPageGenerator {
public:
  explicit TPageGenerator(uint32_t ASeed) : FRandom(ASeed) {}
  int Pick(int ACount) { return int(FRandom() % uint32_t(ACount)); }
  int Between(int ALow, int AHigh) { return ALow + Pick(AHigh - ALow + 1); }
  // AWords words, the first capitalised, with a number that makes the text unique.
  QString Sentence(int AWords)
  {
    QStringList Out;
    for (int I = 0; I < AWords; ++I) Out << QString::fromLatin1(kWords[Pick(int(std::size(kWords)))]);
    Out[0][0] = Out[0][0].toUpper();
    Out.insert(1 + Pick(int(Out.size())), QString::number(++FUnique) + QLatin1Char('x'));
    return Out.join(QLatin1Char(' ')) + QLatin1Char('.');
  }
  QString Paragraph(QString& AText, int AWords)
  {
    AText = Sentence(AWords);
    return QStringLiteral("<p id=\"p%1\">%2</p>").arg(++FIds).arg(AText);
  }
  int NextId() { return ++FIds; }

private:
  std::mt19937 FRandom;
  int FUnique = 0;
  int FIds = 0;
};

std::vector<TEditStep> TypedSteps(int AOffset, const QString& AText)
{
  std::vector<TEditStep> Steps;
  for (const QChar C : AText) Steps.push_back({AOffset < 0 ? -1 : AOffset++, 0, QString(C)});
  return Steps;
}

// A short page of a heading and paragraphs around the part the kind edits.
TGeneratedPage GeneratePage(TEditKind AKind, uint32_t ASeed)
{
  TPageGenerator G(ASeed * 7919u + uint32_t(AKind) * 104729u + 1u);
  TGeneratedPage Page;
  QString Text, Body = QStringLiteral("<h2 id=\"h\">") + G.Sentence(G.Between(1, 3)).chopped(1) +
                       QStringLiteral("</h2>");
  const int Before = G.Between(1, 3), After = G.Between(1, 3);
  for (int I = 0; I < Before; ++I) Body += G.Paragraph(Text, G.Between(3, 22));
  switch (AKind) {
  case ekLineEnd:
  case ekInsideLine:
  case ekBlockGrows: {
    // One line of text (under 70 characters), so that the growth wraps it.
    Body += G.Paragraph(Page.Node, G.Between(2, 6));
    if (AKind == ekLineEnd) {
      Page.Steps = TypedSteps(-1, QStringLiteral(" und ") + G.Sentence(1).chopped(1));
    } else if (AKind == ekInsideLine) {
      // After a word of the line: a word and its blank.
      const int Space = int(Page.Node.indexOf(QLatin1Char(' ')));
      Page.Steps = TypedSteps(Space + 1, G.Sentence(G.Between(1, 3)).chopped(1) + QLatin1Char(' '));
    } else {
      QString Grown;
      while (Grown.size() + Page.Node.size() < 100) Grown += QLatin1Char(' ') + G.Sentence(G.Between(2, 4)).chopped(1);
      Page.Steps = TypedSteps(-1, Grown);
    }
    break;
  }
  case ekBlockShrinks: {
    // Two or three lines; deleted from the middle until one is left.
    Body += G.Paragraph(Page.Node, G.Between(16, 24));
    const int At = int(Page.Node.size()) / 3;
    const int Count = std::max(0, int(Page.Node.size()) - 60);
    for (int I = 0; I < Count; ++I) Page.Steps.push_back({At, 1, QString()});
    break;
  }
  case ekTableCell: {
    const int Rows = G.Between(2, 3), Cols = G.Between(2, 3);
    const int EditRow = G.Pick(Rows), EditCol = G.Pick(Cols);
    Body += QStringLiteral("<table id=\"t\">");
    for (int R = 0; R < Rows; ++R) {
      Body += QStringLiteral("<tr>");
      for (int C = 0; C < Cols; ++C) {
        const QString Cell = G.Sentence(G.Between(1, 3)).chopped(1);
        if (R == EditRow && C == EditCol) Page.Node = Cell;
        Body += QStringLiteral("<td>") + Cell + QStringLiteral("</td>");
      }
      Body += QStringLiteral("</tr>");
    }
    Body += QStringLiteral("</table>");
    // Enough to wrap the cell at least once.
    QString Grown;
    while (Grown.size() < 360 / Cols) Grown += QLatin1Char(' ') + G.Sentence(G.Between(1, 3)).chopped(1);
    Page.Steps = TypedSteps(-1, Grown);
    break;
  }
  case ekImagesArrive: {
    Page.Images = G.Between(1, 2);
    for (int I = 0; I < Page.Images; ++I) {
      // Natural size, or a box the document fixes (then only a repaint).
      const int W = G.Between(30, 200), H = G.Between(16, 120);
      const bool Sized = G.Pick(3) == 0;
      Body += QStringLiteral("<img id=\"img%1\" src=\"@IMG%2@\"%3>")
                  .arg(G.NextId())
                  .arg(I)
                  .arg(Sized ? QStringLiteral(" width=\"%1\" height=\"%2\"").arg(W + 10).arg(H + 5) : QString());
      Body += QStringLiteral("<!--%1x%2-->").arg(W).arg(H);
      Body += G.Paragraph(Text, G.Between(3, 12));
    }
    break;
  }
  }
  for (int I = 0; I < After; ++I) Body += G.Paragraph(Text, G.Between(3, 22));
  Page.Body = Body;
  Page.Name = QStringLiteral("seed%1").arg(ASeed);
  return Page;
}

QString Document(const QString& ABody)
{
  return QStringLiteral("<!doctype html><html><head><meta charset=\"utf-8\">") + QString::fromLatin1(kStyle) +
         QStringLiteral("</head><body>") + ABody + QStringLiteral("</body></html>");
}

// The images of an images-arriving page written as PNG files of the sizes its comments name.
QString WithImages(QString AHtml, const QString& AFolder)
{
  QDir().mkpath(AFolder);
  static const QRegularExpression Sized(QStringLiteral("@IMG(\\d+)@\"([^>]*)><!--(\\d+)x(\\d+)-->"));
  QRegularExpressionMatch M;
  while ((M = Sized.match(AHtml)).hasMatch()) {
    QImage Pixels(M.captured(3).toInt(), M.captured(4).toInt(), QImage::Format_ARGB32);
    Pixels.fill(QColor(40 + 50 * M.captured(1).toInt(), 120, 200));
    const QString File = AFolder + QStringLiteral("/picture%1.png").arg(M.captured(1));
    Pixels.save(File);
    AHtml.replace(M.capturedStart(), M.capturedLength(), File + QLatin1Char('"') + M.captured(2) + QLatin1Char('>'));
  }
  return AHtml;
}

void RunQueuedWork()
{
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents();
}

void PaintOnce(THtmlViewerViewport& AViewport)
{
  QImage Target(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
  QPainter Painter(&Target);
  AViewport.PaintSceneToCanvas(&Painter, QRectF(0, 0, kWidth, kHeight));
}

// The dump of a fresh viewport like the edited one that loads AHtml in full.
QByteArray FullLoadDump(const QString& AHtml, bool AEditable, bool APainted)
{
  THtmlViewerManualClock Clock;
  THtmlViewerViewport V(nullptr, &Clock);
  V.SetContentPadding(QMarginsF(0, 0, 0, 0));
  V.resize(kWidth, kHeight);
  V.SetEditable(AEditable);
  V.LoadHtml(AHtml);
  if (APainted) PaintOnce(V);
  return SceneDumpText(V);
}

// Our rectangle of every element with an id: the union of the items of its blocks.
QHash<QString, QRectF> OurRects(const THtmlViewerViewport& AViewport, const QString& AHtml)
{
  QList<QString> Ids;
  (void)BuildHtmlPaintScene(AHtml, float(kWidth), &Ids);
  QHash<QString, QRectF> Ours;
  for (const THtmlPaintItem& I : AViewport.Scene().Items) {
    if (I.SourceBlockIndex < 0 || I.SourceBlockIndex >= Ids.size() || Ids[I.SourceBlockIndex].isEmpty()) continue;
    const QString& Id = Ids[I.SourceBlockIndex];
    Ours[Id] = Ours.contains(Id) ? Ours[Id].united(I.Rect) : I.Rect;
  }
  return Ours;
}

// Chromium's boxes of the documents, one browser start for all; empty when it cannot run.
QList<QHash<QString, QRectF>> ChromiumRects(const QStringList& AFiles)
{
  QList<QHash<QString, QRectF>> Out;
  if (!FvTestHaveTool(QStringLiteral("node")) || !FvTestHaveTool(QStringLiteral("chromium"))) {
    if (FvTestStrict()) ADD_FAILURE() << "node or chromium missing";
    return Out;
  }
  const QString Root = FvTestNpmRoot();
  if (Root.isEmpty() || !QFileInfo::exists(Root + QStringLiteral("/playwright-core"))) {
    if (FvTestStrict()) ADD_FAILURE() << "npm playwright-core missing";
    return Out;
  }
  qputenv("NODE_PATH", Root.toUtf8());
  QJsonArray Jobs;
  for (const QString& F : AFiles) Jobs.append(QJsonObject{{QStringLiteral("file"), F}, {QStringLiteral("width"), kWidth}});
  const QString JobFile = FvTestTempDir() + QStringLiteral("/relayout-jobs.json");
  FvTestWriteFile(JobFile, QJsonDocument(Jobs).toJson());
  const TFvToolResult R = FvTestRunTool(
      QStringLiteral("node"), {QStringLiteral(FV_SOURCE_DIR "/html/viewer/control/tests/relayout-oracle.js"), JobFile});
  EXPECT_EQ(R.ExitCode, 0) << R.Stderr.constData();
  for (const QJsonValue Page : QJsonDocument::fromJson(R.Stdout).array()) {
    QHash<QString, QRectF> Boxes;
    for (const QJsonValue Row : Page.toArray()) {
      const QJsonArray A = Row.toArray();
      if (A.size() == 5)
        Boxes.insert(A[0].toString(), QRectF(A[1].toDouble(), A[2].toDouble(), A[3].toDouble(), A[4].toDouble()));
    }
    Out.append(Boxes);
  }
  return Out;
}

double Gap(const QRectF& A, const QRectF& B)
{
  return std::max({std::fabs(A.left() - B.left()), std::fabs(A.top() - B.top()), std::fabs(A.width() - B.width()),
                   std::fabs(A.height() - B.height())});
}

const TKnownGap* KnownGap(const char* AKind, const QString& APage, const QString& AId)
{
  for (const TKnownGap& K : kKnownGaps)
    if (std::string(AKind) == K.Kind && APage == QLatin1String(K.Page) && AId == QLatin1String(K.Id)) return &K;
  return nullptr;
}

// A document to judge: its name, its HTML and our rectangles when it was shown.
struct TJudged {
  QString Name;
  QString Html;
  QHash<QString, QRectF> Ours;
};

class GeneratedSequenceTest : public testing::TestWithParam<TKindCase> {
protected:
  void SetUp() override
  {
    ClearSceneCaches();
    ResetImageCacheForTests();
    RunQueuedWork();
  }
  void TearDown() override
  {
    ResetImageCacheForTests();
    ClearSceneCaches();
    RunQueuedWork();
  }
};

TEST_P(GeneratedSequenceTest, EachStepEqualsFullLoadAndChromium)
{
  const TEditKind Kind = GetParam().Kind;
  const QString Folder = FvTestTempDir() + QStringLiteral("/generated-") + QString::fromLatin1(GetParam().Name);
  std::vector<TJudged> Judged;
  int Steps = 0, Partial = 0, Moves = 0;
  for (uint32_t Seed = 1; Seed <= kSeeds; ++Seed) {
    const TGeneratedPage Page = GeneratePage(Kind, Seed);
    const std::string Where = GetParam().Name + std::string(" ") + Page.Name.toStdString();
    ClearSceneCaches();
    THtmlViewerManualClock Clock;
    THtmlViewerViewport V(nullptr, &Clock);
    V.SetContentPadding(QMarginsF(0, 0, 0, 0));
    V.resize(kWidth, kHeight);
    if (Kind == ekImagesArrive) {
      // Read-only: a paint asks for the images, the workers load them, the refresh lays out.
      const QString Html = WithImages(Document(Page.Body), Folder + QLatin1Char('/') + Page.Name);
      V.show();
      V.LoadHtml(Html);
      PaintOnce(V);
      WaitForImageLoadsIdle();
      RunQueuedWork();
      Clock.Advance(kHtmlViewerImageRefreshMs);
      ASSERT_TRUE(V.SettleImageSceneWarm()) << Where;
      RunQueuedWork();
      ASSERT_FALSE(V.PendingImageLayoutRefresh()) << Where;
      ++Steps;
      Partial += V.LastLayoutUsedPartialUpdate();
      const QByteArray Dump = SceneDumpText(V);
      ClearSceneCaches();
      ASSERT_EQ(FirstDifference(Dump, FullLoadDump(Html, false, true)), std::string()) << Where;
      Judged.push_back({Page.Name + QStringLiteral("-end"), Html, OurRects(V, Html)});
      continue;
    }
    V.SetEditable(true);
    TRelayoutHostDocument Host(Document(Page.Body));
    V.LoadHtml(Host.Html());
    const uint64_t Node = Host.NodeIdOf(V, Page.Node);
    ASSERT_NE(Node, 0u) << Where << ": no run holds " << Page.Node.toStdString();
    ASSERT_FALSE(Page.Steps.empty()) << Where;
    const auto SceneBottom = [&V] {
      qreal Bottom = 0;
      for (const THtmlPaintItem& Item : V.Scene().Items) Bottom = std::max(Bottom, Item.Rect.bottom());
      return Bottom;
    };
    for (size_t K = 0; K < Page.Steps.size(); ++K) {
      const TEditStep& Step = Page.Steps[K];
      const qreal Bottom = SceneBottom();
      V.EnsureSelectionTokens();
      const int Offset = Step.Offset < 0 ? Host.NodeTextLength(Node) : Step.Offset;
      const THtmlTextSourceRange Range{Node, Offset, Node, Offset + Step.Delete};
      ASSERT_TRUE(Host.Replace(Range, Step.Insert)) << Where << " step " << K;
      if (!V.TryApplyEditableTextReplacement(Range, Step.Insert, Host.Html(), false)) V.LoadHtml(Host.Html());
      ++Steps;
      Partial += V.LastLayoutUsedPartialUpdate();
      Moves += std::fabs(SceneBottom() - Bottom) > 0.01;
      ClearSceneCaches();
      const QByteArray Dump = SceneDumpText(V);
      ASSERT_EQ(FirstDifference(Dump, FullLoadDump(Host.Html(), true, false)), std::string())
          << Where << " step " << K << " reason=" << V.LastPartialLayoutRejectReason().toStdString();
      if (K == Page.Steps.size() / 2 || K + 1 == Page.Steps.size())
        Judged.push_back({Page.Name + (K + 1 == Page.Steps.size() ? QStringLiteral("-end") : QStringLiteral("-mid")),
                          Host.Html(), OurRects(V, Host.Html())});
    }
  }
  // Text edits are laid out in place on some steps of every kind that edits text.
  if (Kind != ekImagesArrive) {
    EXPECT_GT(Partial, 0) << "the partial relayout never applied";
  }
  // A block that grows or shrinks moves what follows it on some steps.
  if (Kind == ekBlockGrows || Kind == ekBlockShrinks || Kind == ekTableCell) {
    EXPECT_GE(Moves, kSeeds) << "the edited block never changed its height";
  }

  QStringList Files;
  for (const TJudged& J : Judged) {
    const QString File = Folder + QLatin1Char('/') + J.Name + QStringLiteral(".html");
    QDir().mkpath(Folder);
    FvTestWriteFile(File, J.Html.toUtf8());
    Files << File;
  }
  const QList<QHash<QString, QRectF>> Theirs = ChromiumRects(Files);
  ASSERT_EQ(Theirs.size(), qsizetype(Judged.size())) << "chromium gave no answer";
  int Rows = 0, Within = 0;
  double Worst = 0;
  for (size_t D = 0; D < Judged.size(); ++D) {
    const TJudged& J = Judged[D];
    ASSERT_FALSE(J.Ours.isEmpty()) << J.Name.toStdString();
    for (auto It = J.Ours.cbegin(); It != J.Ours.cend(); ++It) {
      ASSERT_TRUE(Theirs[D].contains(It.key())) << J.Name.toStdString() << " #" << It.key().toStdString();
      const QRectF C = Theirs[D].value(It.key());
      const double G = Gap(*It, C);
      ++Rows;
      Worst = std::max(Worst, G);
      const TKnownGap* Known = KnownGap(GetParam().Name, J.Name, It.key());
      if (G <= 2) ++Within;
      if (G > 2 || Known)
        std::printf("gap %s %s #%s %.2f px: chromium %.2f,%.2f %.2fx%.2f, ours %.2f,%.2f %.2fx%.2f%s%s\n",
                    GetParam().Name, J.Name.toUtf8().constData(), It.key().toUtf8().constData(), G, C.x(), C.y(),
                    C.width(), C.height(), It->x(), It->y(), It->width(), It->height(), Known ? " known: " : "",
                    Known ? Known->Why : "");
      EXPECT_EQ(G > 2, Known != nullptr) << J.Name.toStdString() << " #" << It.key().toStdString() << " gap " << G;
    }
  }
  std::printf("%s: %d steps, %d partial, %d moved what follows; %d rows, %d within 2 px, worst %.2f px\n",
              GetParam().Name, Steps, Partial, Moves, Rows, Within, Worst);
}

INSTANTIATE_TEST_SUITE_P(PartialRelayoutOracle, GeneratedSequenceTest, testing::ValuesIn(kKinds),
                         [](const auto& I) { return std::string(I.param.Name); });

}  // namespace
