// The geometry of a document edited in place, judged by headless Chromium: on a fixed list of
// pages, text typed at a paragraph's end (until it wraps), inside a line and in a list item is
// applied in place, and every item whose source element has an id then lies within 2 px of
// that element's getBoundingClientRect in the same, changed document.
#include "html/scene/FvHtml.Scene.MeasureCache.h"
#include "html/scene/FvHtml.Scene.Prepare.h"
#include "html/viewer/control/tests/FvHtml.Viewer.RelayoutCheck.h"
#include "platform/testing/FvTestUtil.h"

#include <QHash>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

// Browser-like sizes, so that the builder's mail defaults do not decide the comparison.
const char* const kStyle =
    "<style>body{margin:8px;font-family:'Liberation Sans';font-size:16px;line-height:20px}"
    " h2{font-size:24px;line-height:30px;margin:16px 0} p{margin:16px 0} ul{margin:16px 0;padding-left:40px}"
    " li{margin:0}</style>";
constexpr int kWidth = 640;

struct TOracleEdit {
  const char* Node;  // the text edited, unique in the page
  int Offset;        // -1: its end
  const char* Typed;
};
struct TOraclePage {
  const char* Name;
  const char* Body;
  TOracleEdit Edit;
};

const TOraclePage kPages[] = {
    {"TypedUntilWrap",
     R"(<h2 id="h">Erste Schritte</h2><p id="p1">Ein kurzer Absatz.</p><p id="p2">Der zweite Absatz</p>
     <p id="p3">Darunter steht noch ein Absatz.</p>)",
     {"Der zweite Absatz", -1, " wird beim Tippen länger, bis er in eine zweite Zeile umbricht und alles darunter verschiebt"}},
    {"TypedInsideLine",
     R"(<p id="a">Vorne und hinten im selben Satz.</p><p id="b">Der nächste Absatz.</p>)",
     {"Vorne und hinten im selben Satz.", 6, "mitten "}},
    {"TypedInListItem",
     // The list items carry no id: what follows the list shows the edit.
     R"(<p id="i">Liste:</p><ul><li>Eins</li><li>Zwei</li></ul><p id="o">Danach.</p>)",
     {"Eins", -1, " und noch so viele Worte mehr, dass der Punkt in eine zweite Zeile umbricht und den Absatz verschiebt"}},
};

struct TBox {
  double X = 0, Y = 0, W = 0, H = 0;
};

double Distance(const TBox& A, const TBox& B)
{
  return std::max({std::fabs(A.X - B.X), std::fabs(A.Y - B.Y), std::fabs(A.W - B.W), std::fabs(A.H - B.H)});
}

QString Document(const QString& ABody)
{
  return QStringLiteral("<!doctype html><html><head><meta charset=\"utf-8\">") + QString::fromLatin1(kStyle) +
         QStringLiteral("</head><body>") + ABody + QStringLiteral("</body></html>");
}

TEST(PartialRelayoutOracle, EditedInPlaceWithinTwoPixelsOfChromium)
{
  FV_REQUIRE_TOOL("chromium");
  for (const TOraclePage& Page : kPages) {
    ClearSceneCaches();
    THtmlViewerManualClock Clock;
    THtmlViewerViewport V(nullptr, &Clock);
    V.SetContentPadding(QMarginsF(0, 0, 0, 0));
    V.resize(kWidth, 600);
    V.SetEditable(true);
    TRelayoutHostDocument Host(Document(QString::fromUtf8(Page.Body)));
    V.LoadHtml(Host.Html());
    const uint64_t Node = Host.NodeIdOf(V, QString::fromUtf8(Page.Edit.Node));
    ASSERT_NE(Node, 0u) << Page.Name;
    int Offset = Page.Edit.Offset < 0 ? Host.NodeTextLength(Node) : Page.Edit.Offset;
    int Partial = 0;
    for (const QChar C : QString::fromUtf8(Page.Edit.Typed)) {
      const THtmlTextSourceRange Range{Node, Offset, Node, Offset};
      ASSERT_TRUE(Host.Replace(Range, QString(C)));
      if (!V.TryApplyEditableTextReplacement(Range, QString(C), Host.Html(), false)) V.LoadHtml(Host.Html());
      Partial += V.LastLayoutUsedPartialUpdate();
      ++Offset;
    }
    EXPECT_GT(Partial, 0) << Page.Name;

    // Ours: the items of the patched viewport, by the id of their block's element.
    QList<QString> Ids;
    (void)BuildHtmlPaintScene(Host.Html(), float(kWidth), &Ids);
    QHash<QString, QRectF> Ours;
    for (const THtmlPaintItem& I : V.Scene().Items) {
      if (I.SourceBlockIndex < 0 || I.SourceBlockIndex >= Ids.size() || Ids[I.SourceBlockIndex].isEmpty()) continue;
      const QString& Id = Ids[I.SourceBlockIndex];
      Ours[Id] = Ours.contains(Id) ? Ours[Id].united(I.Rect) : I.Rect;
    }
    ASSERT_FALSE(Ours.isEmpty()) << Page.Name;

    // Chromium's: the same changed body.
    QString Body = QString::fromUtf8(Page.Body);
    const QString Old = QString::fromUtf8(Page.Edit.Node);
    const int At = Page.Edit.Offset < 0 ? int(Old.size()) : Page.Edit.Offset;
    Body.replace(Old, Old.left(At) + QString::fromUtf8(Page.Edit.Typed) + Old.mid(At));
    const QStringList Lines = FvTestChromiumRun(
        QString::fromLatin1(kStyle) + Body,
        QStringLiteral("for (const e of document.querySelectorAll('body [id]')) { const r = e.getBoundingClientRect();"
                       " fvOut.push([e.id, r.left, r.top, r.width, r.height].join(' ')); }"),
        kWidth);
    ASSERT_FALSE(Lines.isEmpty()) << "chromium gave no answer for " << Page.Name;
    QHash<QString, TBox> Theirs;
    for (const QString& L : Lines) {
      const QStringList F = L.split(QLatin1Char(' '));
      if (F.size() == 5) Theirs.insert(F[0], TBox{F[1].toDouble(), F[2].toDouble(), F[3].toDouble(), F[4].toDouble()});
    }
    for (auto It = Ours.cbegin(); It != Ours.cend(); ++It) {
      ASSERT_TRUE(Theirs.contains(It.key())) << Page.Name << " #" << It.key().toStdString();
      const TBox O{It->left(), It->top(), It->width(), It->height()};
      const TBox C = Theirs.value(It.key());
      EXPECT_LE(Distance(O, C), 2) << Page.Name << " #" << It.key().toStdString() << ": chromium " << C.X << "," << C.Y
                                   << " " << C.W << "x" << C.H << ", ours " << O.X << "," << O.Y << " " << O.W << "x"
                                   << O.H;
    }
  }
}

}  // namespace
