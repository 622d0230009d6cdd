// The per-thread pool of compiled patterns and the log hook.

#include "html/dom/FvHtml.RegexPool.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

// A key is the option's number, a bar and the pattern, so one pattern asked for with two option
// sets takes two places in the pool: "k[0-9]" with and without roIgnoreCase adds 2. The count is
// taken relative to Before because tests run earlier on the same thread may already have filled
// part of its pool. The sum holds only while at least two places are still free.
TEST(HtmlRegexPool, KeysAndRings)
{
  EXPECT_EQ(RegexPoolKey(QStringLiteral("a+"), roIgnoreCase), QStringLiteral("1|a+"));
  EXPECT_EQ(RegexPoolKey(QStringLiteral("a+"), roNotEmpty), QStringLiteral("64|a+"));
  const int Before = CachedRegExPoolCount();
  AcquireCachedRegEx(QStringLiteral("k[0-9]"), roIgnoreCase);
  AcquireCachedRegEx(QStringLiteral("k[0-9]"));
  EXPECT_EQ(CachedRegExPoolCount(), Before + 2);
  TRegExRing Ring(QStringLiteral("x"), roNone);
  const auto First = Ring.Take();
  // First already used one slot, so the loop starts at 1. With six slots, five more takes must all
  // differ from First, and the take after them wraps round.
  for (int I = 1; I < kRegexRingSlots; ++I) EXPECT_NE(Ring.Take(), First);
  EXPECT_EQ(Ring.Take(), First);  // the seventh is the first again
}

TEST(HtmlRegexPool, BoundedLeastRecentlyUsed)
{
  // A new thread starts with an empty pool, so the counts below can be exact instead of relative
  // to what other tests left behind. The thread must be joined, since destroying a joinable
  // std::thread ends the program.
  std::thread([] {
    const auto Kept = AcquireCachedRegEx(QStringLiteral("kept"));
    // "kept" plus kRegexPoolSize - 1 further patterns fill the pool exactly, with nothing
    // forgotten yet.
    for (int I = 0; I < kRegexPoolSize - 1; ++I) AcquireCachedRegEx(QStringLiteral("p%1").arg(I));
    EXPECT_EQ(CachedRegExPoolCount(), kRegexPoolSize);
    // Without this second request "kept" would be the oldest entry, and the next new pattern would
    // push it out instead of p0.
    AcquireCachedRegEx(QStringLiteral("kept"));  // served from the pool, now most recent
    EXPECT_EQ(CachedRegExPoolCount(), kRegexPoolSize);
    AcquireCachedRegEx(QStringLiteral("new one"));  // forgets the least recently used (p0) only
    EXPECT_EQ(CachedRegExPoolCount(), kRegexPoolSize);
    const auto Again = AcquireCachedRegEx(QStringLiteral("kept"));
    EXPECT_TRUE(Again);
    // Kept instances stay valid after their ring is forgotten.
    for (int I = 0; I < 3 * kRegexPoolSize; ++I) AcquireCachedRegEx(QStringLiteral("q%1").arg(I));
    // Three pools' worth of other patterns have gone by, so the handle taken at the start has to
    // keep its instance alive by itself.
    EXPECT_TRUE(Kept->Contains(u"is kept"));
  }).join();
}

TEST(HtmlRegexPool, Routines)
{
  EXPECT_TRUE(CachedRegExIsMatch(QStringLiteral("Width: 10px"), QStringLiteral("width"), roIgnoreCase));
  EXPECT_FALSE(CachedRegExIsMatch(QStringLiteral("Width"), QStringLiteral("width")));
  // Start counts from zero, so the digits of "a12b" begin at 1. A Start of -1 means no match.
  EXPECT_EQ(CachedRegExMatch(QStringLiteral("a12b"), QStringLiteral("[0-9]+")).Start, 1);
  EXPECT_EQ(CachedRegExMatch(QStringLiteral("ab"), QStringLiteral("[0-9]+")).Start, -1);
  EXPECT_EQ(CachedRegExMatches(QStringLiteral("1 22 333"), QStringLiteral("[0-9]+")).size(), 3u);
  // "$2" and "${1}" insert groups and "$$" a plain dollar sign, so "width=10" becomes "10:width$".
  // The blank between the two matches is copied as it stands.
  EXPECT_EQ(CachedRegExReplace(QStringLiteral("width=10 height=20"), QStringLiteral("(\\w+)=(\\d+)"), QStringLiteral("$2:${1}$$")),
            QStringLiteral("10:width$ 20:height$"));
  EXPECT_EQ(CachedRegExReplace(QStringLiteral("<!-- x --><p>"), QStringLiteral("<!--.*?-->"), QString(), roSingleLine),
            QStringLiteral("<p>"));
  EXPECT_EQ(CachedRegExSplit(QStringLiteral("a, b,c"), QStringLiteral(",\\s*")), QStringList({"a", "b", "c"}));
  EXPECT_THROW(AcquireCachedRegEx(QStringLiteral("(")), EFvRegexError);
}

TEST(HtmlRegexPool, CatastrophicBacktrackingEndsAsNoMatch)
{
  // The closing "!" rules out a match, but a backtracking engine first tries the ways to split the
  // run: 30 letters can be cut into groups in 2^29 ways. The calls must end early and report no
  // match, and the replace must hand back its input.
  const QString Input = QString(30, u'a') + u'!';
  EXPECT_FALSE(CachedRegExIsMatch(Input, QStringLiteral("^(a+)+$")));
  EXPECT_EQ(CachedRegExReplace(Input, QStringLiteral("^(a|aa)+$"), QStringLiteral("x")), Input);
}

TEST(HtmlRegexPool, ReplaceAtGivesTheReplaceOfEveryStart)
{
  // Tried at every place a match can start, the anchored pass replaces as the unanchored one:
  // starts inside an earlier match are passed over, groups expand, the edits say where.
  struct {
    const char* Name;
    QString Text, Pattern, With;
  } rows[] = {
      {"lazy spans", "a<s>1</s>b<S>2</S>c", "<s\\b.*?</s>", " "},
      {"a start inside an earlier match", "<s><s>1</s>2</s>", "<s\\b.*?</s>", ""},
      {"groups and the text around", "x<b id=1>y<b>", "<b\\b([^>]*)>", "[$1]"},
      {"look-behind and word end at the start", "a<b><bb><b>", "(?<=>)<b\\b>", "-"},
  };
  for (const auto& r : rows) {
    // Both calls get the same pattern and flags and differ only in "\G", which holds just at the
    // position where a try begins.
    const QString Pattern = QStringLiteral("(?is)") + r.Pattern;
    std::vector<qsizetype> Starts;
    // Each "<" counts as a start, even where the pattern cannot match. In "<s><s>1</s>2</s>" the
    // starts are 0, 3, 7 and 12: the match from 0 ends at 11, so 3 and 7 are passed over, and 12
    // is tried and fails.
    for (qsizetype I = r.Text.indexOf(u'<'); I >= 0; I = r.Text.indexOf(u'<', I + 1)) Starts.push_back(I);
    std::vector<TRegExEdit> Edits;
    const QString Out = CachedRegExReplaceAt(r.Text, QStringLiteral("(?is)\\G") + r.Pattern, r.With, Starts, &Edits);
    EXPECT_EQ(Out.toStdString(), CachedRegExReplace(r.Text, Pattern, r.With).toStdString()) << r.Name;
    // The text between the edits is the input's.
    qsizetype At = 0, NewAt = 0;
    // From and To are places in the input, NewFrom and NewTo in the output, and the edits must
    // come in ascending order for this walk. In the first row "<s>1</s>" is input 1 to 9 and
    // output 1 to 2, and the next edit is input 10 to 18 and output 3 to 4, so "b" is compared
    // with "b".
    for (const TRegExEdit& E : Edits) {
      EXPECT_EQ(Out.mid(NewAt, E.NewFrom - NewAt).toStdString(), r.Text.mid(At, E.From - At).toStdString()) << r.Name;
      At = E.To;
      NewAt = E.NewTo;
    }
    EXPECT_EQ(Out.mid(NewAt).toStdString(), r.Text.mid(At).toStdString()) << r.Name;
  }
  // A limit reached at a try leaves the whole text unchanged and is counted.
  const QString Soup = QStringLiteral("<b>x</b><a ") + QString(40, u'a') + u'!';
  const int Before = CachedRegExLimitHits();
  std::vector<TRegExEdit> Edits;
  // The try at 0 matches "<b>" before the one at 8 runs into the limit, so this also shows that a
  // replacement already found is given up, along with its edit.
  EXPECT_EQ(CachedRegExReplaceAt(Soup, QStringLiteral("\\G<(?:b>|a (a+)+$)"), QStringLiteral("-"), {0, 8}, &Edits), Soup);
  EXPECT_TRUE(Edits.empty());
  EXPECT_EQ(CachedRegExLimitHits(), Before + 1);
}

// The first argument writes a line and the second says whether logging is on, where nullptr means
// on. Of the four messages only "one" meets an installed writer that is enabled.
TEST(HtmlLogHook, WritesOnlyWhenInstalledAndEnabled)
{
  QStringList Lines;
  ComponentLog(QStringLiteral("MAILHTML"), QStringLiteral("none"));
  SetComponentLogHook([&](const QString& C, const QString& T) { Lines << C + u':' + T; }, nullptr);
  ComponentLog(QStringLiteral("MAILHTML"), QStringLiteral("one"));
  SetComponentLogHook([&](const QString& C, const QString& T) { Lines << C + u':' + T; }, [] { return false; });
  ComponentLog(QStringLiteral("MAILHTML"), QStringLiteral("off"));
  // An enabled check that throws counts as off, and the exception must not leave ComponentLog.
  SetComponentLogHook([&](const QString& C, const QString& T) { Lines << C + u':' + T; },
                      []() -> bool { throw std::runtime_error("x"); });
  ComponentLog(QStringLiteral("MAILHTML"), QStringLiteral("raises"));
  // The hook holds a reference to the local Lines, so it has to be removed before the test
  // returns.
  SetComponentLogHook(nullptr, nullptr);
  EXPECT_EQ(Lines, QStringList({QStringLiteral("MAILHTML:one")}));
}

}  // namespace
