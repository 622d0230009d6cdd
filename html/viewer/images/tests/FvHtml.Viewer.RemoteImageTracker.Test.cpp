#include "html/viewer/images/FvHtml.Viewer.RemoteImageTracker.h"

#include <gtest/gtest.h>

namespace {

// One batch as a script: "b key key" begins, "+key" adds, "c" cancels, "ok key"/"no key" apply
// a result.
struct TTrackerCase {
  const char* Name;
  std::vector<const char*> Steps;
  const char* Outcomes;  // one letter per step: n none, s succeeded, f failed, - no result step
};

const TTrackerCase kTrackerCases[] = {
    {"OneSucceededIsEnough", {"b a b", "no a", "ok b"}, "-ns"},
    {"NoneSucceeded", {"b a b", "no a", "no b"}, "-nf"},
    {"UnknownAndRepeatedKeysChangeNothing", {"b a", "ok x", "ok A", "ok a", "ok a"}, "-nnsn"},
    {"BlankKeysAreNotExpected", {"b  ", "+ ", "+a", "ok a"}, "---s"},
    {"DuplicatesExpectedOnce", {"b a a", "+a", "no a"}, "--f"},
    {"CancelEndsSilently", {"b a", "c", "ok a"}, "--n"},
    {"AddOnlyWhileActive", {"+a", "ok a"}, "-n"},
    {"ANewBatchForgetsTheOld", {"b a b", "ok a", "b c", "ok b", "no c"}, "-n-nf"},
};

class RemoteImageTrackerTest : public testing::TestWithParam<TTrackerCase> {};

TEST_P(RemoteImageTrackerTest, Outcomes)
{
  THtmlRemoteImageLoadTracker t;
  QString got;
  for (const char* step : GetParam().Steps) {
    const QString s = QString::fromUtf8(step);
    if (s.startsWith("b ")) {
      t.BeginLoad(s.mid(2).split(u' '));
      got += u'-';
    } else if (s.startsWith(u'+')) {
      t.AddExpected(s.mid(1));
      got += u'-';
    } else if (s == u"c") {
      t.Cancel();
      got += u'-';
    } else {
      const THtmlRemoteImageLoadOutcome o = t.ApplyResult(s.section(u' ', 1), s.startsWith("ok"));
      got += o == hriloNone ? u'n' : o == hriloSucceeded ? u's' : u'f';
      // The batch is over once it answered.
      if (o != hriloNone) {
        EXPECT_FALSE(t.Active());
      }
    }
  }
  EXPECT_EQ(got, QString::fromUtf8(GetParam().Outcomes));
}

INSTANTIATE_TEST_SUITE_P(Images, RemoteImageTrackerTest, testing::ValuesIn(kTrackerCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(RemoteImageTracker, EmptyBatchIsActiveAndExpectsNothing)
{
  THtmlRemoteImageLoadTracker t;
  EXPECT_FALSE(t.Active());
  t.BeginLoad();
  EXPECT_TRUE(t.Active());
  EXPECT_EQ(t.PendingCount(), 0);
}

}  // namespace
