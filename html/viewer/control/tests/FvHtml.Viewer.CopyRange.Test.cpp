// What a copy of a dragged selection offers, through the viewer: the text and the HTML
// fragment come from the selected tokens' own source positions, so of two identical passages
// the copy gives the one selected, and a drag across wrapped lines, links and blocks gives the
// fragment whose own text is the selected text.
#include "html/viewer/control/FvHtml.Viewer.Clipboard.h"
#include "html/viewer/control/FvHtml.Viewer.Control.h"
#include "html/viewer/control/FvHtml.Viewer.Viewport.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

std::unique_ptr<THtmlViewer> LoadedViewer(const QString& AHtml, int AWidth = 400)
{
  auto Viewer = std::make_unique<THtmlViewer>();
  Viewer->resize(AWidth, 600);
  Viewer->show();
  Viewer->LoadHtml(AHtml);
  Viewer->Viewport()->SettleDocumentImages(4);
  Viewer->Viewport()->SetCaptureSnapshotMode(true);
  return Viewer;
}

// The rectangle of the first token whose text is AText at or below AFromY (null: none).
QRectF TokenRect(THtmlViewerViewport* AViewport, QStringView AText, double AFromY = -1e9)
{
  AViewport->EnsureSelectionTokens();
  for (const THtmlSelectableTextToken& T : AViewport->SelectionTokens())
    if (QStringView(T.Text).trimmed() == AText && T.Rect.top() >= AFromY) return T.Rect;
  return {};
}

const char* const kBody = "<html><body style='margin:0;font:16px/20px \"Liberation Sans\"'>";

struct TTwinCase {
  const char* Name;
  const char* Html;    // after kBody
  const char* First;   // the first word of the passage
  const char* Last;    // its last word
  const char* Second;  // what only the second passage's fragment holds
  const char* FirstOnly;
};

// Each page holds the same text twice in different markup; the drag selects the second one.
const TTwinCase kTwinCases[] = {
    {"InlineMarkup", "<p>same <b>words</b> here</p><p>same <i>words</i> here</p>", "same", "here", "<i>", "<b>"},
    {"Links", "<p><a href='#one'>go there</a> now</p><p><a href='#two'>go there</a> now</p>", "go", "now", "#two",
     "#one"},
    {"AcrossBlocks", "<div><p>x y</p><p>z w</p></div><hr><div><p>x y</p><h2>z w</h2></div>", "x", "w", "<h2", "<p>z"},
    {"TableCells",
     "<table><tr><td>aa</td><td>bb</td></tr></table><table><tr><td>aa</td><td><u>bb</u></td></tr></table>", "aa",
     "bb", "<u>", "nothing"},
};

class ViewerCopyTwinTest : public testing::TestWithParam<TTwinCase> {};

TEST_P(ViewerCopyTwinTest, CopiesTheSelectedOneOfTwoIdenticalPassages)
{
  const TTwinCase& C = GetParam();
  auto Viewer = LoadedViewer(QString::fromUtf8(kBody) + QString::fromUtf8(C.Html));
  THtmlViewerViewport* V = Viewer->Viewport();
  const QString First = QString::fromUtf8(C.First), Last = QString::fromUtf8(C.Last);
  // The second passage starts below the first one's last word.
  const QRectF FirstEnd = TokenRect(V, Last);
  ASSERT_FALSE(FirstEnd.isNull());
  const QRectF From = TokenRect(V, First, FirstEnd.bottom());
  const QRectF To = TokenRect(V, Last, FirstEnd.bottom());
  ASSERT_FALSE(From.isNull() || To.isNull());
  V->SelectDragBetween(QPointF(From.left() + 0.5, From.center().y()), QPointF(To.right() - 0.5, To.center().y()));
  const QString Selected = SelectionClipboardText(V->GetSelectedText());
  ASSERT_TRUE(Selected.startsWith(First) && Selected.endsWith(Last)) << Selected.toStdString();

  THtmlClipboardContent Content;
  ASSERT_TRUE(Viewer->TryGetSelectionClipboardContent(Content));
  EXPECT_EQ(Content.Text, Selected);
  EXPECT_TRUE(ClipboardFragmentHoldsText(Content.FragmentHtml, Selected)) << Content.FragmentHtml.toStdString();
  EXPECT_TRUE(Content.FragmentHtml.contains(QString::fromUtf8(C.Second))) << Content.FragmentHtml.toStdString();
  EXPECT_FALSE(Content.FragmentHtml.contains(QString::fromUtf8(C.FirstOnly))) << Content.FragmentHtml.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Viewer, ViewerCopyTwinTest, testing::ValuesIn(kTwinCases),
                         [](const auto& I) { return std::string(I.param.Name); });

// A drag over wrapped paragraphs with links and bold words, as a reader makes it: the fragment's
// own text is the selected text and it keeps the links and the bold words it crosses.
TEST(ViewerCopyRange, DragAcrossWrappedParagraphs)
{
  QString Body = QString::fromUtf8(kBody);
  for (int P = 0; P < 12; ++P)
    Body += QStringLiteral("<p>lorem ipsum dolor sit amet consectetur adipiscing elit sed do eiusmod tempor "
                           "<a href='#p%1'>magna %1</a> and <b>bold%1</b> end.</p>")
                .arg(P);
  auto Viewer = LoadedViewer(Body, 300);
  THtmlViewerViewport* V = Viewer->Viewport();
  V->SelectDragBetween(QPointF(30, 30), QPointF(250, 500));
  const QString Selected = SelectionClipboardText(V->GetSelectedText());
  ASSERT_GT(Selected.size(), 200);
  THtmlClipboardContent Content;
  ASSERT_TRUE(Viewer->TryGetSelectionClipboardContent(Content));
  EXPECT_EQ(Content.Text, Selected);
  EXPECT_TRUE(ClipboardFragmentMatchesText(Content.FragmentHtml, Selected)) << Content.FragmentHtml.toStdString();
  EXPECT_TRUE(Content.FragmentHtml.contains(QStringLiteral("href=\"#p3\""))) << Content.FragmentHtml.toStdString();
  EXPECT_TRUE(Content.FragmentHtml.contains(QStringLiteral("<b>bold3</b>"))) << Content.FragmentHtml.toStdString();
}

}  // namespace
