/*
 * Checks how a window rectangle is fitted to the displays' work areas, and that the platform
 * object behind DockPlatform() can be swapped and put back.
 */
#include "controls/dock/widgets/ombDockManager.Base.h"

#include <gtest/gtest.h>

namespace {

struct TClampCase {
  const char* Name;
  QRectF Window;
  QList<QRectF> Areas;
  QRectF Expected;
};
class DockClampTest : public testing::TestWithParam<TClampCase> {};
TEST_P(DockClampTest, KeepsAGrabbableCaptionOrCentresOnTheFirstDisplay)
{
  EXPECT_EQ(ClampRectToWorkAreas(GetParam().Window, GetParam().Areas), GetParam().Expected);
}
// A rectangle stays put if its caption band overlaps an area; touching is not enough, so a top of
// 1040 on a 1040 high area fails. Otherwise it is limited to the first area and centred: 200 x 100
// in 1280 x 1040 lands at (540, 470).
const TClampCase kClampCases[] = {
    {"NoDisplay", QRectF(5000, 5000, 100, 100), {}, QRectF(5000, 5000, 100, 100)},
    {"CaptionOnSecondDisplay", QRectF(1900, 100, 800, 600), {QRectF(0, 0, 1280, 1040), QRectF(1280, 0, 640, 480)},
     QRectF(1900, 100, 800, 600)},
    {"WhollyRight", QRectF(3000, 0, 1600, 1000), {QRectF(0, 0, 1280, 1040)}, QRectF(0, 20, 1280, 1000)},
    {"BandTouchesEdge", QRectF(100, 1040, 200, 100), {QRectF(0, 0, 1280, 1040)}, QRectF(540, 470, 200, 100)},
    {"AboveTheTop", QRectF(100, -30, 200, 100), {QRectF(0, 0, 1280, 1040)}, QRectF(540, 470, 200, 100)},
    {"CaptionPartlyOn", QRectF(-150, -20, 200, 100), {QRectF(0, 0, 1280, 1040)}, QRectF(-150, -20, 200, 100)},
};
INSTANTIATE_TEST_SUITE_P(Dock, DockClampTest, testing::ValuesIn(kClampCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(DockPlatform, CanBeReplacedAndRestored)
{
  struct TFixed : TombDockPlatform {
    QPointF MouseScreenPos() override { return {7, 9}; }
  } fixed;
  SetDockPlatform(&fixed);
  EXPECT_EQ(DockPlatform().MouseScreenPos(), QPointF(7, 9));
  // Must run before the local platform goes out of scope, since DockPlatform() refers to that very
  // object.
  SetDockPlatform(nullptr);
  EXPECT_NE(&DockPlatform(), &fixed);
  EXPECT_TRUE(DockPlatform().SupportsGhostWindow());
}

}  // namespace
