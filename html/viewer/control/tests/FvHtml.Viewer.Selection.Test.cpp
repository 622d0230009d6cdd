// Selection in the viewport: the token list of a scene (reading order, blocks, objects, cells,
// nested HTML), pointer selection and the image press, select-all, the selected text across a
// relayout and a reload (no stale tokens), source and logical ranges, and large token lists.
#include "html/viewer/control/FvHtml.Viewer.Control.h"
#include "html/viewer/control/FvHtml.Viewer.Viewport.h"

#include "html/viewer/control/FvHtml.Viewer.Canvas.h"

#include <QImage>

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

QString SelectAllText(THtmlViewerViewport* V)
{
  V->SelectAll();
  return SelectionClipboardText(V->GetSelectedText());
}

const char* const kTwoParagraphs =
    "<html><body style='margin:0;font:16px/20px \"Liberation Sans\"'><p style='margin:0'>ab cd</p>"
    "<p style='margin:0'>ef</p></body></html>";

struct TTextCase {
  const char* Name;
  const char* Html;
  const char* Expected;
};

const TTextCase kSelectAllCases[] = {
    {"Paragraphs", kTwoParagraphs, "ab cd\r\nef"},
    {"LineBreak", "<p>one<br>two</p>", "one\r\ntwo"},
    {"InlineStylesOneBlock", "<p>a <b>bold</b> <i>word</i></p>", "a bold word"},
    {"HiddenLeftOut", "<p>seen</p><p style='visibility:hidden'>hidden</p><p>too</p>", "seen\r\ntoo"},
    {"RightToLeftInReadingOrder", "<p dir='rtl'>\u05D0\u05D1 \u05D2\u05D3</p>", "\u05D0\u05D1 \u05D2\u05D3"},
};

class ViewerSelectAllTest : public testing::TestWithParam<TTextCase> {};

TEST_P(ViewerSelectAllTest, Text)
{
  auto Viewer = LoadedViewer(QString::fromUtf8(GetParam().Html));
  EXPECT_EQ(SelectAllText(Viewer->Viewport()), QString::fromUtf8(GetParam().Expected));
  EXPECT_TRUE(Viewer->Viewport()->IsWholeDocumentSelected());
}

INSTANTIATE_TEST_SUITE_P(Viewer, ViewerSelectAllTest, testing::ValuesIn(kSelectAllCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(ViewerSelection, TableCellsSideBySideAndBelow)
{
  auto Viewer = LoadedViewer(QStringLiteral(
      "<table><tr><td style='width:100px'>A1</td><td style='width:100px'>B1</td></tr>"
      "<tr><td style='width:100px'>A2</td><td style='width:100px'><table><tr><td>N1</td><td>N2</td></tr></table>"
      "</td></tr></table>"));
  THtmlViewerViewport* V = Viewer->Viewport();
  // Cells of one row follow each other without a separator; a lower row starts a new line; the
  // nested table's cells come after the cell that holds them.
  const QString Text = SelectAllText(V);
  EXPECT_TRUE(Text.startsWith(QStringLiteral("A1B1\r\nA2N1"))) << Text.toStdString();
  EXPECT_GT(Text.indexOf(QStringLiteral("N2")), Text.indexOf(QStringLiteral("N1")));
  for (const THtmlSelectableTextToken& T : V->SelectionTokens()) EXPECT_FALSE(T.StartsTextBlock) << T.Text.toStdString();
  // The caret in the second cell of the first row: its column and the table's widths.
  QPointF B1;
  for (const THtmlSelectableTextToken& T : V->SelectionTokens())
    if (T.Text == u"B") B1 = T.Rect.center();
  ASSERT_FALSE(B1.isNull());
  V->SelectDragBetween(B1, B1);
  int32_t Column = -1;
  QList<float> Widths;
  ASSERT_TRUE(V->TryGetSelectedTableColumnLayout(Column, Widths));
  EXPECT_EQ(Column, 1);
  EXPECT_EQ(Widths.size(), 2);
}

TEST(ViewerSelection, PointerDragAndDragHook)
{
  auto Viewer = LoadedViewer(QString::fromLatin1(kTwoParagraphs));
  THtmlViewerViewport* V = Viewer->Viewport();
  int Notified = 0;
  V->OnSelectionChanged = [&](QObject*) { ++Notified; };
  V->BeginPointerSelection(QPointF(0, 10), false);
  EXPECT_TRUE(V->SelectionDragActive());
  V->ExtendPointerSelection(QPointF(200, 30));
  V->EndPointerSelection(QPointF(200, 30));
  EXPECT_FALSE(V->SelectionDragActive());
  EXPECT_EQ(V->GetSelectedText(), QStringLiteral("ab cd\r\nef"));
  EXPECT_GE(Notified, 2);
  // A move without a press does nothing.
  V->ExtendPointerSelection(QPointF(0, 0));
  EXPECT_EQ(V->GetSelectedText(), QStringLiteral("ab cd\r\nef"));
  // The headless drag makes the same selection as the pointer.
  const THtmlTextSelection Drag = SelectDragBetweenPoints(V->SelectionTokens(), QPointF(0, 10), QPointF(200, 30));
  EXPECT_EQ(Drag, V->Selection());
  V->SelectDragBetween(QPointF(200, 30), QPointF(0, 10));
  EXPECT_EQ(V->GetSelectedText(), QStringLiteral("ab cd\r\nef"));
  // Shift extends from the kept anchor.
  V->BeginPointerSelection(QPointF(0, 10), false);
  V->EndPointerSelection(QPointF(0, 10));
  V->BeginPointerSelection(QPointF(200, 10), true);
  EXPECT_EQ(V->GetSelectedText(), QStringLiteral("ab cd"));
}

TEST(ViewerSelection, ImagePressSelectsTheImage)
{
  const QString Png =
      QStringLiteral("data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==");
  auto Viewer = LoadedViewer(QStringLiteral("<p>before</p><img src='%1' width='40' height='40'><p>after</p>").arg(Png));
  THtmlViewerViewport* V = Viewer->Viewport();
  V->EnsureSelectionTokens();
  int Image = -1;
  for (size_t I = 0; I < V->SelectionTokens().size(); ++I)
    if (V->SelectionTokens()[I].IsImage) Image = int(I);
  ASSERT_GE(Image, 0);
  const QPointF Centre = V->SelectionTokens()[size_t(Image)].Rect.center();
  V->BeginPointerSelection(Centre, false);
  EXPECT_FALSE(V->SelectionDragActive());
  EXPECT_EQ(V->Selection(), (THtmlTextSelection{{Image, 0}, {Image, 1}}));
  uint64_t Node = 0;
  QRectF Bounds;
  EXPECT_TRUE(V->TryGetSelectedImage(Node, Bounds));
  EXPECT_NE(Node, 0u);
  // The clipboard text leaves the object character out.
  V->SelectAll();
  EXPECT_TRUE(V->GetSelectedText().contains(kHtmlObjectReplacementChar));
  const QString Copied = SelectionClipboardText(V->GetSelectedText());
  EXPECT_FALSE(Copied.contains(kHtmlObjectReplacementChar));
  EXPECT_TRUE(Copied.startsWith(QStringLiteral("before")) && Copied.endsWith(QStringLiteral("after"))) << Copied.toStdString();
}

TEST(ViewerSelection, RelayoutKeepsAndReloadDropsTheSelection)
{
  auto Viewer = LoadedViewer(QString::fromLatin1(kTwoParagraphs));
  THtmlViewerViewport* V = Viewer->Viewport();
  V->SelectDragBetween(QPointF(0, 10), QPointF(200, 30));
  THtmlTextSourceRange Range;
  ASSERT_TRUE(V->TryGetSelectionSourceRange(Range));
  int32_t SN = -1, SO = -1, EN = -1, EO = -1;
  ASSERT_TRUE(V->TryGetSelectionLogicalTextRange(SN, SO, EN, EO));
  EXPECT_EQ(SN, 0);
  EXPECT_EQ(EN, 1);

  // A relayout invalidates the tokens: no text until a query rebuilds them, then the same.
  const uint64_t Builds = V->SelectionTokenBuildCount();
  V->RelayoutDocument();
  EXPECT_FALSE(V->SelectionTokensValid());
  EXPECT_EQ(V->GetSelectedText(), QString());
  V->EnsureSelectionTokens();
  EXPECT_EQ(V->SelectionTokenBuildCount(), Builds + 1);
  EXPECT_EQ(V->GetSelectedText(), QStringLiteral("ab cd\r\nef"));

  // A reload empties the selection and the token list: nothing of the old document remains.
  Viewer->LoadHtml(QStringLiteral("<p>x</p>"));
  EXPECT_EQ(V->Selection().Anchor, EmptySelectionPoint());
  EXPECT_TRUE(V->SelectionTokens().empty());
  EXPECT_EQ(V->GetSelectedText(), QString());
  V->ExtendPointerSelection(QPointF(5, 5));
  EXPECT_EQ(V->GetSelectedText(), QString());
  EXPECT_EQ(SelectAllText(V), QStringLiteral("x"));

  // The same text again: the range and the logical range find their text.
  Viewer->LoadHtml(QString::fromLatin1(kTwoParagraphs));
  ASSERT_TRUE(V->RestoreSelectionSourceRange(Range));
  EXPECT_EQ(V->GetSelectedText(), QStringLiteral("ab cd\r\nef"));
  V->ClearSelection();
  EXPECT_EQ(V->GetSelectedText(), QString());
  ASSERT_TRUE(V->RestoreSelectionLogicalTextRange(SN, -5, EN, EO));
  EXPECT_EQ(V->GetSelectedText(), QStringLiteral("ab cd\r\nef"));
  EXPECT_FALSE(V->RestoreSelectionLogicalTextRange(SN, 0, 2, 0));  // index equal to the count
  EXPECT_EQ(V->GetSelectedText(), QStringLiteral("ab cd\r\nef"));
}

TEST(ViewerSelection, CaretQueriesAndMoves)
{
  auto Viewer = LoadedViewer(QString::fromLatin1(kTwoParagraphs));
  THtmlViewerViewport* V = Viewer->Viewport();
  V->SelectDragBetween(QPointF(0, 10), QPointF(0, 10));
  QRectF Caret;
  ASSERT_TRUE(V->TryGetCaretBounds(Caret));
  EXPECT_DOUBLE_EQ(Caret.width(), 1.5);
  float Line = -1;
  ASSERT_TRUE(V->TryGetCaretLinePosition(Line));
  EXPECT_NEAR(Line, 0, 1);
  ASSERT_TRUE(V->MoveSelection(hcmLineDown, true));
  ASSERT_TRUE(V->MoveSelection(hcmLineEnd, true));
  EXPECT_EQ(V->GetSelectedText(), QStringLiteral("ab cd\r\nef"));
  EXPECT_FALSE(V->MoveSelection(hcmDocumentEnd, true));
  EXPECT_FALSE(V->TryGetCaretBounds(Caret));
  ASSERT_TRUE(V->MoveSelection(hcmDocumentStart, false));
  EXPECT_TRUE(V->TryGetCaretBounds(Caret));
}

// The highlight is painted over the selected parts only (the picture is kept in the build tree).
TEST(ViewerSelection, HighlightPainted)
{
  auto Viewer = LoadedViewer(QString::fromLatin1(kTwoParagraphs));
  THtmlViewerViewport* V = Viewer->Viewport();
  V->SelectDragBetween(QPointF(0, 10), QPointF(200, 10));
  const QList<QRectF> Rects = SelectionRects(V->SelectionTokens(), V->Selection());
  ASSERT_FALSE(Rects.isEmpty());
  QImage Picture = V->Canvas()->grab().toImage().convertToFormat(QImage::Format_RGB32);
  Picture.save(QStringLiteral(FV_BINARY_DIR "/html-viewer-selection-highlight.png"));
  const auto Tinted = [&](const QRectF& ARect) {
    int Count = 0;
    for (int Y = int(ARect.top()) + 1; Y < int(ARect.bottom()) - 1; ++Y)
      for (int X = int(ARect.left()) + 1; X < int(ARect.right()) - 1; ++X) {
        const QColor C = Picture.pixelColor(X, Y);
        if (C.blue() > C.red() + 40) ++Count;
      }
    return Count;
  };
  int Inside = 0;
  for (const QRectF& R : Rects) Inside += Tinted(R);
  EXPECT_GT(Inside, 100);
  EXPECT_EQ(Tinted(QRectF(0, 22, 60, 18)), 0);  // the second paragraph is not selected
}

// Text items with many laid-out tokens, built without a layout.
QList<THtmlPaintItem> SyntheticItems(int AItems, int ATokensPerItem, const QString& AWord)
{
  QList<THtmlPaintItem> Items;
  Items.reserve(AItems);
  for (int I = 0; I < AItems; ++I) {
    THtmlPaintItem Item;
    Item.Kind = mpiText;
    Item.Rect = QRectF(0, I * 20, 800, 20);
    Item.TextTokens.reserve(size_t(ATokensPerItem));
    for (int J = 0; J < ATokensPerItem; ++J) {
      THtmlTextLayoutToken T;
      T.Rect = QRectF(J * 8, I * 20, 8, 20);
      T.Text = AWord;
      T.SourceNodeId = uint64_t(I + 1);
      T.SourceTextOffset = J * int(AWord.size());
      T.SourceTextLength = int(AWord.size());
      T.TextDirection = mtdLtr;
      Item.TextTokens.push_back(std::move(T));
    }
    Items.append(std::move(Item));
  }
  return Items;
}

// Nesting past the depth limit: the token build stays bounded and the text is all there.
TEST(ViewerSelection, DeeplyNestedTables)
{
  QString Html = QStringLiteral("<body>");
  for (int I = 0; I < 60; ++I) Html += QStringLiteral("<table><tr><td>L%1 ").arg(I);
  Html += QStringLiteral("deep");
  for (int I = 0; I < 60; ++I) Html += QStringLiteral("</td></tr></table>");
  auto Viewer = LoadedViewer(Html);
  const QString Text = SelectAllText(Viewer->Viewport());
  EXPECT_TRUE(Text.startsWith(QStringLiteral("L0"))) << Text.left(40).toStdString();
  EXPECT_TRUE(Text.endsWith(QStringLiteral("deep"))) << Text.right(40).toStdString();
}

// How paint items become tokens: objects, breaks, hidden items and tokens without a box or source.
TEST(ViewerSelection, TokensOfPaintItems)
{
  QList<THtmlPaintItem> Items;
  THtmlPaintItem Rule;
  Rule.Kind = mpiRule;
  Rule.SourceNodeId = 9;
  Rule.Rect = QRectF(0, 50, 100, 0);
  Items.append(Rule);
  THtmlPaintItem NoSource = Rule;
  NoSource.SourceNodeId = 0;
  Items.append(NoSource);
  THtmlPaintItem Text;
  Text.Kind = mpiText;
  Text.Rect = QRectF(0, 60, 100, 20);
  THtmlTextLayoutToken Break;
  Break.IsStructuralBreak = true;
  Break.TextDirection = mtdRtl;
  Break.Rect = QRectF(90, 60, 0, 20);
  Break.SourceNodeId = 3;
  THtmlTextLayoutToken Empty;
  Empty.Rect = QRectF(0, 60, 10, 20);
  THtmlTextLayoutToken Image;
  Image.Kind = mlrImage;
  Image.Rect = QRectF(0, 60, 10, 20);
  Text.TextTokens = {Empty, Break, Image};
  Items.append(Text);
  THtmlPaintItem Hidden;
  Hidden.Kind = mpiText;
  Hidden.Text = QStringLiteral("hidden");
  Hidden.Rect = QRectF(0, 80, 100, 20);
  Hidden.VisibilityHidden = true;
  Items.append(Hidden);
  THtmlPaintItem Plain = Hidden;
  Plain.VisibilityHidden = false;
  Plain.Text = QStringLiteral("plain");
  Items.append(Plain);

  const THtmlSelectableTextTokens T = BuildSelectableTextTokens(Items, nullptr);
  ASSERT_EQ(T.size(), 3u);
  // The rule: an 8 px band around its line.
  EXPECT_TRUE(T[0].IsObject);
  EXPECT_FALSE(T[0].IsImage);
  EXPECT_EQ(T[0].Rect, QRectF(0, 46, 100, 8));
  EXPECT_EQ(T[0].Text, QString(kHtmlObjectReplacementChar));
  // The right-to-left break: 8 px to the left of its right edge; the first token of the item.
  EXPECT_TRUE(T[1].IsLineBreak && T[1].IsObject);
  EXPECT_EQ(T[1].Rect, QRectF(82, 60, 8, 20));
  EXPECT_TRUE(T[1].StartsTextBlock);
  // Item-level text; the hidden item and the image without a source are left out.
  EXPECT_EQ(T[2].Text, QStringLiteral("plain"));
  EXPECT_TRUE(T[2].StartsTextBlock);
  EXPECT_EQ(T[2].SourceNodeId, 0u);
}

TEST(ViewerSelection, HundredThousandTokensAndFiveMegabytes)
{
  THtmlSelectableTextTokens Tokens = BuildSelectableTextTokens(SyntheticItems(1000, 100, QStringLiteral("w ")), nullptr);
  ASSERT_EQ(Tokens.size(), 100000u);
  EXPECT_TRUE(Tokens[0].StartsTextBlock);
  EXPECT_FALSE(Tokens[1].StartsTextBlock);
  const THtmlTextSelection Drag = SelectDragBetweenPoints(Tokens, QPointF(0, 0), QPointF(799, 19999));
  EXPECT_EQ(Drag.Active.TokenIndex, 99999);
  EXPECT_EQ(CollectLogicalTextNodeIds(Tokens).size(), 1000u);

  // 5 MB of text in 100 items: select-all builds the text once, linear in its size.
  Tokens = BuildSelectableTextTokens(SyntheticItems(100, 100, QString(262, QLatin1Char('x'))), nullptr);
  const THtmlTextSelection All{{0, 0}, {int32_t(Tokens.size()) - 1, 262}};
  const QString Text = SelectionText(Tokens, All);
  EXPECT_EQ(Text.size(), 100 * 100 * 262 + 99 * 2);
  EXPECT_EQ(SelectionRects(Tokens, All).size(), 10000);
}

}  // namespace
