// The test helper that turns a missing prerequisite into a failure in CI.
#include "platform/testing/FvTestUtil.h"

#include <gtest/gtest-spi.h>

#include <cstdlib>
#include <optional>

namespace {

// Sets CI for the life of the guard and restores what was there.
class TCiGuard {
public:
  // A null AValue means that CI is absent while the guard lives, which is not the same as set to
  // an empty string.
  explicit TCiGuard(const char* AValue)
  {
    // The text is copied, because a later setenv may invalidate what getenv points to.
    if (const char* old = std::getenv("CI")) FOld = old;
    if (AValue)
      setenv("CI", AValue, 1);
    else
      unsetenv("CI");
  }
  ~TCiGuard()
  {
    if (FOld)
      setenv("CI", FOld->c_str(), 1);
    else
      unsetenv("CI");
  }

private:
  // Without a value when CI was not set, so the destructor can tell that case from an empty CI.
  std::optional<std::string> FOld;
};

struct TStrictCase {
  const char* Name;
  const char* Value;  // nullptr: unset
  bool Strict;
};

class FvTestStrictTest : public testing::TestWithParam<TStrictCase> {};

TEST_P(FvTestStrictTest, FollowsTheCiVariable)
{
  const TCiGuard guard(GetParam().Value);
  EXPECT_EQ(FvTestStrict(), GetParam().Strict);
}

INSTANTIATE_TEST_SUITE_P(Testing, FvTestStrictTest,
                         testing::Values(TStrictCase{"Unset", nullptr, false}, TStrictCase{"Empty", "", false},
                                         TStrictCase{"True", "true", true}, TStrictCase{"TrueUpper", "TRUE", true},
                                         TStrictCase{"One", "1", true}, TStrictCase{"False", "false", false}),
                         [](const auto& I) { return std::string(I.param.Name); });

// Returns void because FV_TEST_MISSING expands to GoogleTest macros that leave the enclosing
// function with a plain return.
void MissingTool() { FV_TEST_MISSING("tool " << 42 << " missing"); }

TEST(FvTestMissing, FailsInCi)
{
  const TCiGuard guard("true");
  EXPECT_FATAL_FAILURE(MissingTool(), "tool 42 missing (CI=true");
}

void LookForMissingTool() { EXPECT_FALSE(FvTestHaveTool(QStringLiteral("fv-kein-solches-werkzeug"))); }

TEST(FvTestHaveTool, MissingToolFailsInCi)
{
  const TCiGuard guard("true");
  // Nonfatal, since FvTestHaveTool records the failure and still returns its answer to the caller.
  EXPECT_NONFATAL_FAILURE(LookForMissingTool(), "fv-kein-solches-werkzeug missing (CI=true");
}

TEST(FvTestHaveTool, MissingToolOnlyAnswersOutsideCi)
{
  // CI is taken away even when the whole run is in CI; otherwise the missing tool would fail this
  // test itself.
  const TCiGuard guard(nullptr);
  EXPECT_FALSE(FvTestHaveTool(QStringLiteral("fv-kein-solches-werkzeug")));
  EXPECT_TRUE(FvTestHaveTool(QStringLiteral("sh")));
}

}  // namespace
