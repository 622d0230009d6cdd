/*
 * Checks the rules that the device base class enforces around the drawing hooks, using the
 * recording device as the concrete one. Drawing is allowed only between BeginPage and EndPage, and
 * saves, groups and masks opened in between form one stack that has to be closed in reverse order.
 * A table of call sequences tells which nestings fault with EInternalError. Further tests cover
 * unwinding to a given depth and a device whose hook has thrown.
 */
#include "pdf/render/Folvane.Device.h"
#include "pdf/render/tests/RecordingDevice.h"

#include <gtest/gtest.h>

#include <functional>

TEST(RenderDevice, DefaultsOfOptionsAndBase)
{
  const TpdfRenderOptions o = TpdfRenderOptions::Default();
  EXPECT_EQ(o.Scale, 1.0);
  EXPECT_EQ(o.Rotation, 0);
  EXPECT_TRUE(o.Annotations);
  EXPECT_FALSE(o.ForPrint);
  EXPECT_EQ(o.Background, TpdfRGBA::Create(1, 1, 1, 1));

  TRecordingDevice d;
  EXPECT_EQ(d.ClipBounds(), (TpdfRect{-100000, -100000, 100000, 100000}));
  EXPECT_FALSE(d.SupportsSoftMask());
  EXPECT_TRUE(TpdfBitmap{}.IsEmpty());
  // A bitmap needs four bytes per pixel: 2 x 2 takes 16, so 15 bytes count as empty.
  EXPECT_TRUE((TpdfBitmap{2, 2, QByteArray(15, 0)}.IsEmpty()));
  EXPECT_FALSE((TpdfBitmap{2, 2, QByteArray(16, 0)}.IsEmpty()));
}

struct TBalanceCase {
  const char* Name;
  std::function<void(TpdfDevice&)> Calls;
  // True if the sequence must throw EInternalError, either in one of its calls or in the EndPage
  // that follows.
  bool Faults;
};

class RenderDeviceBalance : public testing::TestWithParam<TBalanceCase> {};

TEST_P(RenderDeviceBalance, NestingIsChecked)
{
  TRecordingDevice d;
  // Support is off by default, and the mask rows need it.
  d.SoftMasks = true;
  // EndPage belongs inside the checked block, because a sequence such as a lone Save faults only
  // when the page ends.
  auto run = [&] {
    d.BeginPage(10, 10, TpdfRGBA{});
    GetParam().Calls(d);
    d.EndPage();
  };
  if (GetParam().Faults)
    EXPECT_THROW(run(), EInternalError);
  else
    EXPECT_NO_THROW(run());
}

namespace {
TpdfPath Box()
{
  TpdfPath p;
  p.Rect(0, 0, 1, 1);
  return p;
}
const TpdfMatrix kId = TpdfMatrix::Identity();
}  // namespace

const TBalanceCase kBalanceCases[] = {
    {"Empty", [](TpdfDevice&) {}, false},
    {"SaveRestore", [](TpdfDevice& d) { d.Save(); d.ClipPath(Box(), kId, false); d.Restore(); }, false},
    {"UnclosedSave", [](TpdfDevice& d) { d.Save(); }, true},
    {"RestoreWithoutSave", [](TpdfDevice& d) { d.Restore(); }, true},
    {"ClipWithoutSave", [](TpdfDevice& d) { d.ClipPath(Box(), kId, false); }, true},
    {"ClipDirectlyInGroup",
     [](TpdfDevice& d) { d.Save(); d.BeginGroup(1, "Normal", false); d.ClipPath(Box(), kId, false); },
     true},
    {"GroupWithOwnSave",
     [](TpdfDevice& d) {
       // A clip inside a group needs a Save made within that group; one made outside does not
       // count, as the row above shows.
       d.BeginGroup(1, "Normal", false);
       d.Save(); d.ClipPath(Box(), kId, true); d.Restore();
       d.EndGroup();
     },
     false},
    {"RestoreClosesGroup", [](TpdfDevice& d) { d.Save(); d.BeginGroup(1, "", false); d.Restore(); }, true},
    {"EndGroupWithoutGroup", [](TpdfDevice& d) { d.EndGroup(); }, true},
    {"MaskedPair",
     [](TpdfDevice& d) {
       d.BeginSoftMask(true, TpdfRGBA{0, 0, 0, 1});
       // The transfer table holds either 256 entries or none; the row with 3 entries faults.
       auto m = d.EndSoftMask(QByteArray(256, 1));
       d.BeginMasked(m);
       d.EndMasked(m);
     },
     false},
    {"EndMaskedOtherMask",
     [](TpdfDevice& d) {
       d.BeginSoftMask(true, TpdfRGBA{});
       auto m = d.EndSoftMask({});
       d.BeginMasked(m);
       // EndMasked must receive the same mask object that BeginMasked was given, so a newly made
       // one faults.
       d.EndMasked(std::make_shared<TpdfSoftMask>());
     },
     true},
    {"TransferOfWrongLength",
     [](TpdfDevice& d) { d.BeginSoftMask(false, TpdfRGBA{}); d.EndSoftMask(QByteArray(3, 0)); }, true},
    {"BeginMaskedNull", [](TpdfDevice& d) { d.BeginMasked(nullptr); }, true},
    {"UnwindClosesAll",
     [](TpdfDevice& d) {
       d.Save();
       d.BeginGroup(1, "", false);
       d.BeginSoftMask(false, TpdfRGBA{});
       // Closes the soft mask, the group and the save in that order, so EndPage finds nothing
       // open.
       d.UnwindTo(0);
     },
     false},
};

INSTANTIATE_TEST_SUITE_P(Render, RenderDeviceBalance, testing::ValuesIn(kBalanceCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(RenderDevice, DrawingOutsidePageFaults)
{
  TRecordingDevice d;
  EXPECT_THROW(d.FillPath(Box(), kId, false, TpdfRGBA{}, "Normal"), EInternalError);
  // A page without width is refused as well.
  EXPECT_THROW(d.BeginPage(0, 5, TpdfRGBA{}), EInternalError);
}

TEST(RenderDevice, UnwindUsesMatchingEndCalls)
{
  TRecordingDevice d;
  d.SoftMasks = true;
  d.BeginPage(4, 3, TpdfRGBA{1, 1, 1, 1});
  d.BeginSoftMask(true, TpdfRGBA{0, 0, 0, 1});
  auto m = d.EndSoftMask({});
  d.Save();
  d.BeginMasked(m);
  d.BeginGroup(0.5, "Multiply", true);
  // The finished soft mask no longer takes up a level, so the depths are Save 1, masked 2 and
  // group 3. Unwinding to 1 ends the group, then the masked part, and leaves the Save for the
  // explicit Restore.
  d.UnwindTo(1);
  EXPECT_EQ(d.FrameDepth(), 1);
  d.Restore();
  d.EndPage();
  EXPECT_EQ(d.Text(), QStringLiteral("BeginPage 4x3 rgba(1 1 1 1)\n"
                                     "BeginSoftMask luminosity rgba(0 0 0 1)\n"
                                     "EndSoftMask tr=0\n"
                                     "Save\nBeginMasked\nBeginGroup a=0.5 Multiply knockout\n"
                                     "EndGroup\nEndMasked\nRestore\nEndPage"));
}

// Once a hook has thrown, later calls still keep the nesting count but no longer reach the
// recording, so a caller can close its frames normally.
TEST(RenderDevice, FailedDeviceIgnoresDrawingButKeepsBalance)
{
  class TThrowing : public TRecordingDevice {
  protected:
    void DoFillPath(const TpdfPath&, const TpdfMatrix&, bool, const TpdfRGBA&, const QString&) override
    {
      throw Exception("kaputt");
    }
  } d;
  d.BeginPage(1, 1, TpdfRGBA{});
  d.Save();
  EXPECT_THROW(d.FillPath(Box(), kId, false, TpdfRGBA{}, ""), Exception);
  EXPECT_TRUE(d.Failed());
  d.StrokePath(Box(), kId, TpdfStrokeStyle{}, TpdfRGBA{}, "");
  d.Restore();
  d.EndPage();
  // The stroke, the Restore and the EndPage after the failure leave no line, and none of them
  // throws.
  EXPECT_EQ(d.Lines, QStringList({"BeginPage 1x1 rgba(0 0 0 0)", "Save"}));
}
