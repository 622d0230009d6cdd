/*
 * Checks which texts and images of a text item become probes, and what painting such an item draws
 * and asks of its context. The probe tests go from the bare text check up to a whole item, whose
 * tokens are merged into one list for texts and one for images. The painting tests draw into
 * transparent images and read the pixels back, while TItemContext records the shadow and image
 * calls. Word builds the tokens for both halves.
 */
#include "html/scene/FvHtml.Scene.TextItem.h"

#include "html/kernel/FvHtml.Kernel.TextPaint.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

struct TProbeTextCase {
  // Becomes the suffix of the test's name, so it must be unique and hold only letters, digits and
  // underscores.
  const char* Name;
  QString Text;
  // Expected of both functions: when false, HasVisibleProbeText says no and AddTextProbe adds
  // nothing.
  bool Visible;
};

const TProbeTextCase kProbeTextCases[] = {
    {"Empty", QString(), false},
    {"Blanks", QStringLiteral("   "), false},
    {"NoBreakSpace", QStringLiteral("\u00A0"), false},
    {"LineBreaksAndTabs", QStringLiteral("\r\n\t\r\n"), false},
    {"Letter", QStringLiteral("a"), true},
    {"LetterAmongSpaces", QStringLiteral(" \u00A0x\t"), true},
};

class SceneProbeText : public testing::TestWithParam<TProbeTextCase> {};

TEST_P(SceneProbeText, Visible)
{
  EXPECT_EQ(HasVisibleProbeText(GetParam().Text), GetParam().Visible);
  QList<THtmlSceneProbe> Probes;
  // 100 px² is far above the area limit, so the text alone decides whether a probe is added.
  AddTextProbe(Probes, GetParam().Text, QStringLiteral("u"), QRectF(0, 0, 10, 10));
  EXPECT_EQ(Probes.size(), GetParam().Visible ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Scene, SceneProbeText, testing::ValuesIn(kProbeTextCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(SceneTextItem, ProbesNeedAreaAndContent)
{
  QList<THtmlSceneProbe> P;
  AddTextProbe(P, QStringLiteral("x"), QString(), QRectF(0, 0, 0.2, 0.2));  // 0.04 px²
  // The area is ample here, but a blank alt with no caption and no image key is not content.
  AddSceneProbe(P, QStringLiteral(" "), QString(), QString(), QString(), QRectF(0, 0, 10, 10));
  // An image key does not lift the area rule: 0.04 px² is too small for an image as well.
  AddSceneProbe(P, QString(), QString(), QStringLiteral("img.png"), QString(), QRectF(0, 0, 0.2, 0.2));
  EXPECT_TRUE(P.isEmpty());
  // With 0.04 px² refused above and 0.06 px² taken here, the limit lies between the two. The text
  // keeps its outer spaces.
  AddTextProbe(P, QStringLiteral(" x "), QStringLiteral("a.html"), QRectF(0, 0, 0.3, 0.2));  // 0.06 px²
  AddSceneProbe(P, QStringLiteral("alt"), QStringLiteral("cap"), QStringLiteral("img.png"), QStringLiteral("b.html"),
                QRectF(1, 2, 3, 4));
  ASSERT_EQ(P.size(), 2);
  EXPECT_EQ(P[0].Text, QStringLiteral(" x "));
  EXPECT_EQ(P[0].Url, QStringLiteral("a.html"));
  EXPECT_TRUE(P[1].Text.isEmpty());
  EXPECT_EQ(P[1].ImageAlt, QStringLiteral("alt"));
  EXPECT_EQ(P[1].ImageCaption, QStringLiteral("cap"));
  EXPECT_EQ(P[1].ImageKey, QStringLiteral("img.png"));
  EXPECT_EQ(P[1].Url, QStringLiteral("b.html"));
  EXPECT_EQ(P[1].Rect, QRectF(1, 2, 3, 4));
}

// Makes a 30 x 16 px token of source node 3. Two words are direct neighbours when the left edge
// grows by 30 and the offset by the length of the text before: "foo" at 0 with offset 0 is
// followed by "bar" at 30 with offset 3.
THtmlTextLayoutToken Word(const QString& AText, double ALeft, int AOffset)
{
  THtmlTextLayoutToken T;
  T.Text = AText;
  T.Rect = QRectF(ALeft, 0, 30, 16);
  T.SourceNodeId = 3;
  T.SourceTextOffset = AOffset;
  T.SourceTextLength = int(AText.size());
  T.FontSize = 13;
  T.FontColor = 0xFF000000;
  T.LinkHref = QStringLiteral("l.html");
  return T;
}

TEST(SceneTextItem, ItemProbesFromMergedTokens)
{
  THtmlPaintItem Item;
  Item.Rect = QRectF(0, 0, 200, 20);
  Item.Text = QStringLiteral("\u00A0");
  QList<THtmlSceneProbe> Texts, Images;
  CollectTextItemProbes(Item, Texts, Images);
  EXPECT_TRUE(Texts.isEmpty()) << "a no-break space alone is no probe";
  // Without tokens, the item's own text and Url make the probe.
  Item.Text = QStringLiteral("plain");
  Item.Url = QStringLiteral("u.html");
  CollectTextItemProbes(Item, Texts, Images);
  ASSERT_EQ(Texts.size(), 1);
  EXPECT_EQ(Texts[0].Url, QStringLiteral("u.html"));
  // Emptied so that the counts below cover the token pass alone.
  Texts.clear();

  // The space takes source offset 6, so "baz" goes on at 7. It also parts the runs: "foo" and
  // "bar" join into one probe from 0 to 60 px, "baz" gets its own, and the space shows up in
  // neither.
  THtmlTextLayoutToken Space = Word(QStringLiteral(" "), 60, 6);
  Space.IsCollapsibleWhitespace = true;
  THtmlTextLayoutToken Image = Word(QString(), 130, 0);
  Image.Kind = mlrImage;
  Image.SourceNodeId = 9;
  Image.EditObject().ImageKey = QStringLiteral("i.png");
  Image.EditObject().ImageAlt = QStringLiteral("logo");
  Item.TextTokens = {Word(QStringLiteral("foo"), 0, 0), Word(QStringLiteral("bar"), 30, 3), Space,
                     Word(QStringLiteral("baz"), 64, 7), Image};
  CollectTextItemProbes(Item, Texts, Images);
  ASSERT_EQ(Texts.size(), 2);
  EXPECT_EQ(Texts[0].Text, QStringLiteral("foobar"));
  EXPECT_EQ(Texts[0].Rect, QRectF(0, 0, 60, 16));
  // The token's link wins over the item's Url, which is still u.html here.
  EXPECT_EQ(Texts[0].Url, QStringLiteral("l.html"));
  EXPECT_EQ(Texts[1].Text, QStringLiteral("baz"));
  ASSERT_EQ(Images.size(), 1);
  EXPECT_EQ(Images[0].ImageAlt, QStringLiteral("logo"));
  EXPECT_EQ(Images[0].ImageKey, QStringLiteral("i.png"));
  EXPECT_EQ(Images[0].Url, QStringLiteral("l.html"));
  EXPECT_TRUE(Images[0].ImageCaption.isEmpty());
}

// Everything visible, no bitmaps, no remote images; records the shadow and image calls.
class TItemContext : public IHtmlTextPaintItemDrawContext {
public:
  bool IsRectVisible(const QRectF&) const override { return true; }
  // No bitmap is ever at hand, so the painter has to queue a load instead of drawing the image.
  bool TryGetCachedBitmap(const QString&, QImage&) const override { return false; }
  void QueueImageLoad(const QString& AUrl) override { Queued << AUrl; }
  bool AllowRemoteImages() const override { return false; }
  // Matches http and https alike; with AllowRemoteImages false, such an address must not reach
  // QueueImageLoad.
  bool IsRemoteUrl(const QString& AUrl) const override { return AUrl.startsWith(u"http"); }
  QRectF FitBitmapRect(float, float, const QRectF& ATarget, THtmlBackgroundSizeKind, bool, bool, float, float, float,
                       float, THtmlBackgroundPositionKind, THtmlBackgroundPositionKind, bool, bool, bool, bool, float,
                       float, float, float) const override
  {
    return ATarget;
  }
  void DrawBackgroundBitmapClipped(QPainter*, const QImage&, const QRectF&, const QRectF&,
                                   THtmlBackgroundRepeatKind) override {}
  // Keeps the radius just as the painter passes it, so that a test can see the clamping.
  void DrawSoftShadow(QPainter*, const QRectF&, float ACornerRadius) override { ShadowRadii << ACornerRadius; }
  QStringList Queued;
  QList<float> ShadowRadii;
};

// Rows of the image holding any ink.
std::pair<int, int> InkRows(const QImage& AImage)
{
  // Both stay -1 when no pixel has ink; otherwise they are the first and last inked row, both
  // inclusive.
  int First = -1, Last = -1;
  for (int Y = 0; Y < AImage.height(); ++Y)
    for (int X = 0; X < AImage.width(); ++X)
      if (qAlpha(AImage.pixel(X, Y)) > 0) {
        if (First < 0) First = Y;
        Last = Y;
        break;
      }
  return {First, Last};
}

TEST(SceneTextItem, OverflowHiddenClipsGlyphsThreePixelsOut)
{
  // A 40 px word in a 20 px line box: its glyphs reach well above and below the item.
  THtmlTextLayoutToken T = Word(QStringLiteral("Hgjy"), 10, 0);
  T.FontSize = 40;
  T.FontFamily = QStringLiteral("Arial");
  T.Rect = QRectF(10, 40, 150, 20);
  // The glyph box must start more than 5 px above the item, or a clip 3 px out would have little
  // to cut and the test would prove nothing.
  ASSERT_LT(ComputeTextDrawRect(T).top(), 40 - 5);
  THtmlPaintItem Item;
  Item.Rect = QRectF(0, 40, 200, 20);
  Item.TextTokens = {T};
  TItemContext Context;
  // Paints on a fresh transparent image, so the ink of one call never counts in the other. The
  // painter is ended before the pixels are read.
  const auto Paint = [&](bool AClip) {
    Item.OverflowHidden = AClip;
    QImage Image(220, 110, QImage::Format_ARGB32_Premultiplied);
    Image.fill(Qt::transparent);
    QPainter P(&Image);
    PaintTextItemTokens(&Context, &P, Item);
    P.end();
    return InkRows(Image);
  };
  const auto [FreeTop, FreeBottom] = Paint(false);
  EXPECT_LT(FreeTop, 37);
  EXPECT_GT(FreeBottom, 63);
  const auto [Top, Bottom] = Paint(true);
  // The item spans 40 to 60, and three pixels more on either side give 37 to 63. The lower edge is
  // exclusive, so the last inked row is 62.
  EXPECT_EQ(Top, 37);
  EXPECT_EQ(Bottom, 62);
}

TEST(SceneTextItem, BoxStepsAndHiddenItems)
{
  TItemContext Context;
  THtmlPaintItem Item;
  Item.Rect = QRectF(0, 0, 40, 10);
  Item.CornerRadius = 30;  // clamped to half the height
  Item.HasShadow = true;
  Item.FillColor = 0xFF00FF00;
  Item.BackgroundImageKey = QStringLiteral("back.png");
  QImage Image(50, 20, QImage::Format_ARGB32_Premultiplied);
  Image.fill(Qt::transparent);
  QPainter P(&Image);
  PaintTextItemTokens(&Context, &P, Item);
  Item.BackgroundImageKey = QStringLiteral("https://remote.test/back.png");
  PaintTextItemTokens(&Context, &P, Item);
  P.end();
  // Half of the 10 px height is 5, which replaces the radius of 30 in both paints.
  EXPECT_EQ(Context.ShadowRadii, (QList<float>{5, 5}));
  EXPECT_EQ(Context.Queued, QStringList{QStringLiteral("back.png")}) << "remote images stay blocked";
  EXPECT_EQ(Image.pixel(20, 5), qRgb(0, 255, 0));
  Item.VisibilityHidden = true;
  // A hidden item must leave the painter alone, so even a null one will do. The call with a real
  // painter then shows that no fill is left behind.
  PaintTextItemTokens(&Context, nullptr, Item);
  QImage Hidden(50, 20, QImage::Format_ARGB32_Premultiplied);
  Hidden.fill(Qt::transparent);
  QPainter H(&Hidden);
  PaintTextItemTokens(&Context, &H, Item);
  H.end();
  EXPECT_EQ(qAlpha(Hidden.pixel(20, 5)), 0);
  // Still the two radii of the visible paints: a hidden item casts no shadow.
  EXPECT_EQ(Context.ShadowRadii.size(), 2);
}

}  // namespace
