// Libraries bound at first use: an entry point of a library that loads, and the reasons a
// binding raises with when the library or the entry point is missing.
#include "platform/rtl/FvRtl.LateLibrary.h"

#include <gtest/gtest.h>

namespace {

TEST(LateLibrary, FindsAnEntryPointAndNamesWhatIsMissing)
{
  const TFvLateLibrary m = FvOpenLateLibrary("libm.so.6");
  ASSERT_NE(m.Handle, nullptr) << m.Error.toStdString();
  QString reason;
  const auto cosine = reinterpret_cast<double (*)(double)>(FvLateLibraryEntry(m, "libm.so.6", "cos", reason));
  ASSERT_NE(cosine, nullptr);
  EXPECT_DOUBLE_EQ(cosine(0.0), 1.0);
  EXPECT_TRUE(reason.isEmpty());

  EXPECT_EQ(FvLateLibraryEntry(m, "libm.so.6", "fv_no_such_entry", reason), nullptr);
  EXPECT_EQ(reason, QStringLiteral("fv_no_such_entry fehlt in libm.so.6."));

  const TFvLateLibrary none = FvOpenLateLibrary("libfv-no-such-library.so.9");
  EXPECT_EQ(none.Handle, nullptr);
  EXPECT_FALSE(none.Error.isEmpty());
  EXPECT_EQ(FvLateLibraryEntry(none, "libfv-no-such-library.so.9", "cos", reason), nullptr);
  EXPECT_TRUE(reason.startsWith(QStringLiteral("libfv-no-such-library.so.9 lässt sich nicht laden (")));
  EXPECT_TRUE(reason.endsWith(QStringLiteral(").")));
}

}  // namespace
