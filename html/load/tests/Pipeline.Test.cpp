// The preparation pipeline: its cache (hits with zero timings, least-recently-used eviction after
// 24 entries, keys that follow the viewport and device size), the cancel query before each step,
// the fallback ladder on code-page errors and empty layouts (with the steps replaced to raise the
// errors another platform raises), and the parallel hint scan of large documents.

#include "html/load/FvHtml.Pipeline.h"

#include "html/css/FvHtml.CssValues.h"
#include "html/dom/FvHtml.Md5Task.h"
#include "html/dom/FvHtml.RegexPool.h"
#include "html/layout/FvHtml.LayoutCache.h"
#include "html/layout/FvHtml.LayoutBuilder.h"
#include "html/load/FvHtml.PrepareMail.h"
#include "html/load/FvHtml.PrepareText.h"
#include "html/load/FvHtml.VisibilityFilter.h"
#include "platform/testing/FvTestUtil.h"

#include <QProcess>
#include <QRegularExpression>
#include <QSemaphore>
#include <QSizeF>
#include <QThreadPool>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>

namespace {

// Runs PrepareHtmlDocument and its layout step with replaceable steps. The fixture installs steps
// that count their calls in P, may throw from a hook, and otherwise call the real functions; a
// test steers them by changing P before it prepares a document. Caches, steps, screen size and log
// hook live outside the fixture, so they are reset around tests and between cases. The last test
// starts the fvhtml program and compares its output with the same pipeline run in this process.
const QString kCodePage = QStringLiteral("Keine Zuordnung für Unicode-Zeichen in der Multibyte-Zielcodeseite vorhanden.");
const QString kCodePageEn = QStringLiteral("No mapping for the Unicode character exists in the target multi-byte code page.");

// Different numbers give different texts and so different cache keys; the same number gives the
// same document again.
QString Doc(int AIndex) { return QStringLiteral("<html><body><p>Paragraph %1</p></body></html>").arg(AIndex); }

THtmlViewerPrepareOptions Opts(float AWidth = 800, THtmlViewerContentProfile AProfile = hvcpGeneric)
{
  THtmlViewerPrepareOptions O = DefaultHtmlViewerPrepareOptions(AWidth);
  O.ContentProfile = AProfile;
  return O;
}

// Counts the real steps' calls and lets a case raise from them.
struct TStepProbe {
  // Calls of each step, counted on entry, so a call that throws is counted too.
  int Strict = 0, Lenient = 0, Layout = 0;
  // The number lets a hook fail on chosen calls, for instance the first layout but not the second.
  std::function<void(int)> OnStrict, OnLayout;  // argument: the call's number, from 1
  bool EmptyLayout = false;  // layouts of any text but KeepBlocksOf give no blocks
  // Normally the plain fallback document: it must keep its blocks, or the last step of the ladder
  // would come out empty as well.
  QString KeepBlocksOf;
  // Milliseconds the replaced clock last returned.
  int64_t Clock = 0;
};

// Installs the probing steps for one test. They capture this, so TearDown has to remove them
// before the fixture is destroyed.
class PipelineTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    ClearPreparedDocumentCache();
    SetHtmlScreenSize(QSizeF());
    THtmlPipelineSteps S;
    S.Strict = [this](const QString& AHtml, const THtmlViewerPrepareOptions& AOptions, THtmlViewerJavaScriptResult& AResult) {
      ++P.Strict;
      // The hook runs before the real step and before AResult is filled, so a throw leaves the
      // script fields untouched. The fallback tests rely on that.
      if (P.OnStrict) P.OnStrict(P.Strict);
      const QString Out = PrepareGenericHtml(AHtml, AOptions, AResult);
      AResult.Applied = true;  // a marker: the lenient path must leave it false
      AResult.EngineName = QStringLiteral("probe");
      return Out;
    };
    S.Lenient = [this](const QString& AHtml, const THtmlViewerPrepareOptions&) {
      ++P.Lenient;
      // Marks the text of the lenient path, so a test can tell from the result which path produced
      // it.
      return PrepareGenericHtmlLenient(AHtml, true).replace(QStringLiteral("Jerry"), QStringLiteral("Jerrylenient"));
    };
    S.Layout = [this](const QString& AHtml, float AWidth, const QString& ABase, QList<THtmlLayoutBlock>& ABlocks,
                      QList<THtmlBrowserPreloadHint>& AHints, const THtmlViewerPrepareCancelQuery& ACancel) {
      ++P.Layout;
      if (P.OnLayout) P.OnLayout(P.Layout);
      BuildLayoutAndDiscoverResources(AHtml, AWidth, ABase, ABlocks, AHints, ACancel);
      // The real layout runs first and its hints are kept; just the blocks are dropped.
      if (P.EmptyLayout && AHtml != P.KeepBlocksOf) ABlocks.clear();
    };
    // Each reading is 5 ms later than the one before. Measured times are then above zero and
    // depend on the number of readings, not on the speed of the machine.
    S.ClockMs = [this] { return P.Clock += 5; };
    SetHtmlPipelineSteps(S);
  }
  void TearDown() override
  {
    SetHtmlPipelineSteps({});
    SetHtmlScreenSize(QSizeF());
    ClearPreparedDocumentCache();
  }
  TStepProbe P;
};

TEST_F(PipelineTest, SecondCallIsCacheHitWithZeroTimingsAndLogLine)
{
  QStringList Log;
  SetComponentLogHook([&](const QString& C, const QString& T) { Log << C + u' ' + T; }, [] { return true; });
  const THtmlPreparedDocument A = PrepareHtmlDocument(Doc(1), Opts());
  // A measured span has at least one clock step in it, so zero can stand for "came from the cache"
  // further down.
  EXPECT_GT(A.TotalElapsedMs, 0);
  EXPECT_GT(A.PrepareElapsedMs, 0);
  EXPECT_FALSE(A.Blocks.isEmpty());
  EXPECT_FALSE(A.UsedFallback);
  EXPECT_TRUE(A.PreparedHtml.contains(u"Paragraph 1"));
  const THtmlPreparedDocument B = PrepareHtmlDocument(Doc(1), Opts());
  // The hook holds a reference to Log, so it is removed before Log goes away.
  SetComponentLogHook({}, {});
  EXPECT_EQ(P.Strict, 1);
  EXPECT_EQ(B.PreparedHtml, A.PreparedHtml);
  EXPECT_EQ(B.Blocks.size(), A.Blocks.size());
  EXPECT_EQ(B.PrepareElapsedMs + B.LayoutElapsedMs + B.TotalElapsedMs, 0);
  const QString Key = BuildPreparedDocumentCacheKey(Doc(1), Opts());
  // The log line shows the first 12 characters of the key.
  EXPECT_TRUE(Log.contains(QStringLiteral("MAILHTML prepared-document cache hit key=") + Key.left(12))) << Log.join(u'\n').toStdString();
}

TEST_F(PipelineTest, TwentyFifthKeyEvictsLeastRecentlyUsed)
{
  struct TCase {
    const char* Name;
    bool TouchFirst;  // look the first up again after the second was stored
    int Evicted, Kept;
  };
  for (const TCase& C : {TCase{"oldest goes", false, 0, 1}, TCase{"looked-up first stays", true, 1, 0}}) {
    ClearPreparedDocumentCache();
    for (int I = 0; I < 25; ++I) {
      PrepareHtmlDocument(Doc(I), Opts());
      // Looking up document 0 after 1 was stored makes 1 the oldest. Documents 2 to 23 fill the
      // cache to 24 entries, and storing 24 then pushes out 1 where it would have pushed out 0.
      if (C.TouchFirst && I == 1) PrepareHtmlDocument(Doc(0), Opts());
    }
    EXPECT_EQ(PreparedDocumentCacheSize(), kPreparedDocumentCacheCapacity) << C.Name;
    EXPECT_FALSE(PreparedDocumentCacheContains(BuildPreparedDocumentCacheKey(Doc(C.Evicted), Opts()))) << C.Name;
    EXPECT_TRUE(PreparedDocumentCacheContains(BuildPreparedDocumentCacheKey(Doc(C.Kept), Opts()))) << C.Name;
    EXPECT_TRUE(PreparedDocumentCacheContains(BuildPreparedDocumentCacheKey(Doc(24), Opts()))) << C.Name;
  }
}

TEST_F(PipelineTest, KeysFollowViewportAndDeviceSize)
{
  const auto Key = [](const THtmlViewerPrepareOptions& O) { return BuildPreparedDocumentCacheKey(Doc(1), O); };
  // Built with the default options and no screen size; each row below is compared with this key.
  const QString Base = Key(Opts());
  struct TCase {
    const char* Name;
    std::function<void(THtmlViewerPrepareOptions&)> Change;
    QSizeF Screen;
    bool Same;
  };
  // The two half values pin the rounding: 800.5 goes to 800, where rounding halves up would give
  // 801, and 799.5 goes to 800, where cutting off the fraction would give 799. The rows marked
  // false change one setting each, and each must give a key of its own.
  const TCase Cases[] = {
      {"nothing changed", [](auto&) {}, QSizeF(), true},
      {"800.4 rounds to 800", [](auto& O) { O.ViewportWidth = 800.4f; }, QSizeF(), true},
      {"799.6 rounds to 800", [](auto& O) { O.ViewportWidth = 799.6f; }, QSizeF(), true},
      {"800.5 halves to even", [](auto& O) { O.ViewportWidth = 800.5f; }, QSizeF(), true},
      {"799.5 halves to even", [](auto& O) { O.ViewportWidth = 799.5f; }, QSizeF(), true},
      {"801 width", [](auto& O) { O.ViewportWidth = 801; }, QSizeF(), false},
      {"height", [](auto& O) { O.ViewportHeight = 900; }, QSizeF(), false},
      {"device 1024x768", [](auto&) {}, QSizeF(1024, 768), false},
      {"profile", [](auto& O) { O.ContentProfile = hvcpEmail; }, QSizeF(), false},
      {"base", [](auto& O) { O.BaseUrl = QStringLiteral("https://a.example/"); }, QSizeF(), false},
      {"delay", [](auto& O) { O.JavaScriptDelayMs = -1; }, QSizeF(), false},
      {"engine", [](auto& O) { O.JavaScriptEngine = hjseNone; }, QSizeF(), false},
      {"enable", [](auto& O) { O.EnableJavaScriptEngine = true; }, QSizeF(), false},
      {"user root", [](auto& O) { O.JavaScriptUserDataRoot = QStringLiteral("/tmp/x"); }, QSizeF(), false},
  };
  for (const TCase& C : Cases) {
    THtmlViewerPrepareOptions O = Opts();
    C.Change(O);
    SetHtmlScreenSize(C.Screen);
    EXPECT_EQ(Key(O) == Base, C.Same) << C.Name << ": " << Key(O).toStdString();
    // The screen size is global, so it is taken back before the next row.
    SetHtmlScreenSize(QSizeF());
  }
  // Two device sizes give two entries and two preparations of the same text.
  SetHtmlScreenSize(QSizeF(320, 640));
  PrepareHtmlDocument(Doc(1), Opts());
  SetHtmlScreenSize(QSizeF(1280, 800));
  PrepareHtmlDocument(Doc(1), Opts());
  // The same text at the same size as the call before, so it is a hit and the strict step stays at
  // two runs.
  PrepareHtmlDocument(Doc(1), Opts());
  EXPECT_EQ(P.Strict, 2);
  EXPECT_EQ(PreparedDocumentCacheSize(), 2);
}

TEST_F(PipelineTest, CancelBeforeEachStepAbortsAndCachesNothing)
{
  // The query turns true on its Nth call; every check of a full run must abort.
  int Checks = 0;
  {
    // A full run whose query always says no, to count how often it is asked.
    const THtmlPreparedDocument D = PrepareHtmlDocument(Doc(7), Opts(), [&] { ++Checks; return false; });
    ASSERT_FALSE(D.Blocks.isEmpty());
  }
  // Guards the loop below: with few or no checks counted it would pass without testing much.
  ASSERT_GE(Checks, 8);
  for (int N = 1; N <= Checks; ++N) {
    // The counting run stored this document, and a hit would skip the steps whose checks are to be
    // tried.
    ClearPreparedDocumentCache();
    int Calls = 0;
    try {
      // Turns true at call N and stays true, so N = 1 cancels at the first check and N = Checks at
      // the last.
      PrepareHtmlDocument(Doc(7), Opts(), [&] { return ++Calls >= N; });
      ADD_FAILURE() << "no abort at check " << N;
    } catch (const EHtmlPreparationCancelled& E) {
      EXPECT_EQ(E.Message(), QStringLiteral("HTML preparation cancelled.")) << N;
    }
    EXPECT_EQ(PreparedDocumentCacheSize(), 0) << N;
  }
  // A cancellation is not taken for a code-page error: no lenient retry.
  P.OnStrict = [](int) { throw EHtmlPreparationCancelled(QStringLiteral("HTML preparation cancelled. ") + kCodePage); };
  EXPECT_THROW(PrepareHtmlDocument(Doc(8), Opts()), EHtmlPreparationCancelled);
  EXPECT_EQ(P.Lenient, 0);
}

TEST_F(PipelineTest, FallbackLadder)
{
  const QString Src = QStringLiteral("<html><body><p>Tom &amp; Jerry</p></body></html>");
  // Computed before the cases run, as both the expected text and the one document whose blocks an
  // empty layout keeps.
  const QString Fallback = BuildFallbackHtmlDocument(Src);
  struct TCase {
    const char* Name;
    std::function<void(int)> OnStrict, OnLayout;
    bool EmptyLayout;
    bool Lenient, UsedFallback, Throws;
    const char* Diagnostic;  // expected start
  };
  // Fails on every call, unlike the layout hooks below, which look at the call number.
  const auto CodePage = [](int) { throw Exception(kCodePage); };
  // The longest way down is "layout code page twice": strict succeeds, layout 1 fails, the lenient
  // text is made, layout 2 fails, and layout 3 lays out the plain fallback. An empty layout goes
  // straight to the plain document without the lenient step. An error of another kind leaves the
  // ladder wherever it occurs.
  const TCase Cases[] = {
      {"strict ok", {}, {}, false, false, false, false, ""},
      {"strict code page: lenient", CodePage, {}, false, true, false, false, "prepare fallback after JS path: Keine Zuordnung"},
      {"strict English code page: lenient", [](int) { throw Exception(kCodePageEn); }, {}, false, true, false, false,
       "prepare fallback after JS path: No mapping"},
      {"strict code page, layout code page: plain", CodePage, [](int N) { if (N == 1) throw Exception(kCodePage); }, false, true, true,
       false, "prepare fallback after JS path: "},
      {"layout code page: lenient relayout", {}, [](int N) { if (N == 1) throw Exception(kCodePage); }, false, true, false, false, ""},
      {"layout code page twice: plain", {}, [](int N) { if (N <= 2) throw Exception(kCodePage); }, false, true, true, false, ""},
      {"empty layout: plain", {}, {}, true, false, true, false, ""},
      {"strict other error propagates", [](int) { throw Exception(QStringLiteral("disk on fire")); }, {}, false, false, false, true, ""},
      {"layout other error propagates", {}, [](int) { throw Exception(QStringLiteral("code page only")); }, false, false, false, true, ""},
      {"relayout other error propagates", {}, [](int N) { throw Exception(N == 1 ? kCodePage : QStringLiteral("boom")); }, false, true,
       false, true, ""},
  };
  for (const TCase& C : Cases) {
    ClearPreparedDocumentCache();
    // Clears counters, hooks and clock in place. The installed steps read P through the fixture,
    // so they see the new values without being installed again.
    P = TStepProbe();
    P.OnStrict = C.OnStrict;
    P.OnLayout = C.OnLayout;
    P.EmptyLayout = C.EmptyLayout;
    P.KeepBlocksOf = Fallback;
    if (C.Throws) {
      EXPECT_THROW(PrepareHtmlDocument(Src, Opts()), Exception) << C.Name;
      EXPECT_EQ(PreparedDocumentCacheSize(), 0) << C.Name;
      // A failing call can still have passed the lenient step, as in the relayout row, so its
      // count is checked here too.
      EXPECT_EQ(P.Lenient > 0, C.Lenient) << C.Name;
      continue;
    }
    const THtmlPreparedDocument D = PrepareHtmlDocument(Src, Opts());
    EXPECT_EQ(P.Lenient > 0, C.Lenient) << C.Name;
    EXPECT_EQ(D.UsedFallback, C.UsedFallback) << C.Name;
    // An empty expectation matches whatever the diagnostic says; the rows with text pin how it
    // begins.
    EXPECT_TRUE(D.JavaScriptDiagnostic.startsWith(QString::fromUtf8(C.Diagnostic))) << C.Name << ": " << D.JavaScriptDiagnostic.toStdString();
    EXPECT_FALSE(D.Blocks.isEmpty()) << C.Name;
    if (C.UsedFallback) {
      EXPECT_EQ(D.PreparedHtml, Fallback) << C.Name;
      QString Shown;
      for (const THtmlLayoutBlock& B : D.Blocks) Shown += HtmlLayoutBlockText(B);
      // The source has "&amp;", so the block text must read "&" after one decoding. Escaping it
      // twice on the way to the fallback would show "&amp;" here.
      EXPECT_TRUE(Shown.contains(u"Tom & Jerry")) << C.Name << ": " << Shown.toStdString();
    } else {
      EXPECT_EQ(D.PreparedHtml.contains(u"lenient"), C.Lenient) << C.Name;
    }
    // The script fields come from the strict step, or stay empty after its code-page failure.
    EXPECT_EQ(D.JavaScriptApplied, !*C.Diagnostic) << C.Name;
    EXPECT_EQ(D.JavaScriptEngineName.isEmpty(), bool(*C.Diagnostic)) << C.Name;
    // A document reached through a fallback is stored like one from the strict path.
    EXPECT_EQ(PreparedDocumentCacheSize(), 1) << C.Name;
  }
  // Letter case does not matter, and "code page" without "Unicode" is not enough.
  EXPECT_TRUE(IsCodePageSensitiveError(QStringLiteral("UNICODE to code page")));
  EXPECT_FALSE(IsCodePageSensitiveError(QStringLiteral("code page")));
  EXPECT_FALSE(IsCodePageSensitiveError(QString()));
}

// Without a lenient step of its own, the retry after a code-page error takes the profile's
// lenient entry: the mail one for the mail profile, the generic one with forms kept otherwise.
TEST_F(PipelineTest, RetryTakesTheProfilesLenientEntry)
{
  // The paragraph holds quoted-printable leftovers: =3D stands for "=", and =E2=80=99 is the UTF-8
  // form of U+2019. Repaired, it reads "a=b", a space, then the apostrophe and "c".
  const QString Src = QStringLiteral("<body class=\"m\"><form action=x><input name=a>t</form>"
                                     "<p>a=3Db =E2=80=99c</p></body>");
  for (const THtmlViewerContentProfile Profile : {hvcpEmail, hvcpGeneric}) {
    ClearPreparedDocumentCache();
    // Just the strict step is set, which also drops the fixture's lenient and layout probes.
    THtmlPipelineSteps S;
    S.Strict = [](const QString&, const THtmlViewerPrepareOptions&, THtmlViewerJavaScriptResult&) -> QString {
      throw Exception(kCodePage);
    };
    SetHtmlPipelineSteps(S);
    const THtmlPreparedDocument D = PrepareHtmlDocument(Src, Opts(800, Profile));
    const QString Lenient = Profile == hvcpGeneric ? PrepareGenericHtmlLenient(Src, true)
                                                   : PrepareMailHtmlLenient(Src, TMailViewerMessageDto());
    // The expected text is put together from the lenient entry and the visibility filter at width
    // 800, so the retry must pass through that filter as well.
    EXPECT_EQ(D.PreparedHtml.toStdString(), ApplyViewportVisibilityFilter(Lenient, 800).toStdString()) << int(Profile);
    EXPECT_EQ(D.PreparedHtml.contains(u"<form"), Profile == hvcpGeneric) << int(Profile);
    // Only the mail entry repairs quoted-printable leftovers.
    EXPECT_EQ(D.PreparedHtml.contains(u"a=b \u2019c"), Profile == hvcpEmail) << int(Profile);
    EXPECT_TRUE(D.PreparedHtml.contains(u"<body class=\"m\">")) << int(Profile);
    EXPECT_FALSE(D.UsedFallback);
  }
}

// Large documents scan for hints on the pool; what they find equals the calling thread's scan,
// a cancel during the layout drops the scan, and 1 MB of srcset and style text stays bounded.
TEST_F(PipelineTest, ParallelHintScanAndHostileRows)
{
  const QString Base = QStringLiteral("https://h.example/dir/");
  const auto Page = [](qsizetype ALength) {
    QString H = QStringLiteral("<html><head><link rel=stylesheet href=a.css></head><body><img src=b.png><p>");
    // The 8 is the length of the closing "</p></b>", so the page comes out at exactly ALength
    // characters.
    H += QString(ALength - H.size() - 8, u'x');
    H += QStringLiteral("</p></b>");
    return H;
  };
  // One character below the limit and exactly at it, so both ways of scanning run on nearly the
  // same page and must find the same two URLs.
  for (const qsizetype Length : {kParallelHintScanMinLength - 1, kParallelHintScanMinLength}) {
    const QString H = Page(Length);
    ASSERT_EQ(H.size(), Length);
    QList<THtmlLayoutBlock> Blocks;
    QList<THtmlBrowserPreloadHint> Hints;
    BuildLayoutAndDiscoverResources(H, 800, Base, Blocks, Hints);
    EXPECT_FALSE(Blocks.isEmpty()) << Length;
    QStringList Urls;
    for (const THtmlBrowserPreloadHint& Hint : Hints) Urls << Hint.Url;
    EXPECT_TRUE(Urls.contains(QStringLiteral("https://h.example/dir/a.css"))) << Length;
    EXPECT_TRUE(Urls.contains(QStringLiteral("https://h.example/dir/b.png"))) << Length;
    // Cancelled while the layout runs: the pool task scans nothing and the step aborts.
    std::atomic<int> Calls = 0;
    EXPECT_THROW(BuildLayoutAndDiscoverResources(H, 800, Base, Blocks, Hints, [&] { return ++Calls > 1; }), EHtmlPreparationCancelled);
  }
  // Hostile: 1 MB srcset and style texts, and 10^5 unclosed paragraphs, through the whole pipeline.
  QString Srcset = QStringLiteral("<img srcset=\"");
  while (Srcset.size() < 1 << 20) Srcset += QStringLiteral("i.png 1x, ");
  Srcset += QStringLiteral("\">");
  QString Style = QStringLiteral("<style>");
  while (Style.size() < 1 << 20) Style += QStringLiteral("p{background:url(u.png)}");
  Style += QStringLiteral("</style><p>styled</p>");
  const QString Unclosed = QStringLiteral("<p>x").repeated(100000);
  for (const QString& H : {Srcset, Style, Unclosed}) {
    THtmlViewerPrepareOptions O = Opts(800, hvcpEmail);
    O.BaseUrl = Base;
    const THtmlPreparedDocument D = PrepareHtmlDocument(H, O);
    EXPECT_FALSE(D.Blocks.isEmpty());
    EXPECT_FALSE(D.UsedFallback);
    if (H.startsWith(u"<img")) {
      // Hints are demanded for the srcset page alone: the paragraphs name no resource, and the
      // style text is checked separately below.
      EXPECT_FALSE(D.PreloadHints.isEmpty());
    }
  }
  // The style text itself, scanned on the pool (the preparation above keeps no head style).
  QList<THtmlLayoutBlock> Blocks;
  QList<THtmlBrowserPreloadHint> Hints;
  BuildLayoutAndDiscoverResources(Style, 800, Base, Blocks, Hints);
  ASSERT_FALSE(Hints.isEmpty());
  // The relative u.png is resolved against the folder of the base URL, /dir/.
  EXPECT_EQ(Hints.first().Url, QStringLiteral("https://h.example/dir/u.png"));
}

// A long text that no stored entry can match (none of its length) is digested beside the
// preparation and the layout: the same document, keys, log lines and entries as when a stored
// text of the same length makes the caller digest it first; a hit on the next call; nothing
// stored when cancelled or failing mid-way.
TEST_F(PipelineTest, SureMissDigestsBesideTheWork)
{
  // Pages differ in one character and have the same length. Twin can thus occupy the cache with an
  // entry of H's length without ever matching H.
  const auto Page = [](char16_t AMark) {
    QString H = QStringLiteral("<html><body><p>") + QChar(AMark) + u' ';
    while (H.size() < 2 * kHtmlMd5TaskMinLength) H += QStringLiteral("word ");
    return H + QStringLiteral("</p></body></html>");
  };
  const QString H = Page(u'a'), Twin = Page(u'b');
  // Prepares H from empty caches, or with Twin stored first, and records the log of H alone, since
  // the hook is installed after Twin is done.
  const auto Run = [&](bool ATwinFirst, QStringList& ALog) {
    ClearPreparedDocumentCache();
    ClearHtmlLayoutCache();
    if (ATwinFirst) PrepareHtmlDocument(Twin, Opts());
    // Both runs start the clock at zero, so equal total times mean that the clock was read equally
    // often.
    P.Clock = 0;
    SetComponentLogHook([&](const QString& C, const QString& T) {
      // The parse time is really measured and differs from run to run, so its digits are masked
      // before the logs are compared.
      ALog << C + u' ' + QString(T).replace(QRegularExpression(QStringLiteral("parse_ms=\\d+")), QStringLiteral("parse_ms=N"));
    }, [] { return true; });
    const THtmlPreparedDocument D = PrepareHtmlDocument(H, Opts());
    SetComponentLogHook({}, {});
    return D;
  };
  QStringList BesideLog, CallerLog;
  const THtmlPreparedDocument Beside = Run(false, BesideLog);
  // The prepared text must be long enough too, or the layout key would not be digested beside the
  // work and half of the test would check nothing.
  ASSERT_GE(Beside.PreparedHtml.size(), kHtmlMd5TaskMinLength);
  const QString Key = BuildPreparedDocumentCacheKey(H, Opts()), LayoutKey = LayoutCacheKey(Beside.PreparedHtml, QString(), 800, 800);
  EXPECT_TRUE(PreparedDocumentCacheContains(Key));
  EXPECT_TRUE(HtmlLayoutCacheContains(LayoutKey));
  EXPECT_EQ(PreparedDocumentCacheSize(), 1);
  EXPECT_EQ(HtmlLayoutCacheStats().Entries, 1);
  EXPECT_TRUE(BesideLog.contains(QStringLiteral("MAILHTML layout-cache miss key=") + LayoutKey.left(12) + QStringLiteral(" width=800 css=800 blocks=") +
                                 QString::number(Beside.Blocks.size()) + QStringLiteral(" parse_ms=N")))
      << BesideLog.join(u'\n').toStdString();
  const THtmlPreparedDocument Caller = Run(true, CallerLog);
  EXPECT_EQ(CallerLog, BesideLog);
  EXPECT_TRUE(PreparedDocumentCacheContains(Key));
  EXPECT_TRUE(HtmlLayoutCacheContains(LayoutKey));
  // Twin and H, one entry each.
  EXPECT_EQ(PreparedDocumentCacheSize(), 2);
  EXPECT_EQ(HtmlLayoutCacheStats().Entries, 2);
  EXPECT_EQ(Caller.PreparedHtml, Beside.PreparedHtml);
  EXPECT_EQ(Caller.Blocks.size(), Beside.Blocks.size());
  EXPECT_EQ(Caller.TotalElapsedMs, Beside.TotalElapsedMs);
  // The next call hits.
  const int Strict = P.Strict;
  QStringList HitLog;
  SetComponentLogHook([&](const QString& C, const QString& T) { HitLog << C + u' ' + T; }, [] { return true; });
  const THtmlPreparedDocument Hit = PrepareHtmlDocument(H, Opts());
  SetComponentLogHook({}, {});
  // An unchanged count shows that the answer came from the cache.
  EXPECT_EQ(P.Strict, Strict);
  EXPECT_EQ(Hit.PreparedHtml, Beside.PreparedHtml);
  EXPECT_EQ(HitLog, QStringList{QStringLiteral("MAILHTML prepared-document cache hit key=") + Key.left(12)});
  // Cancelled at each check, or a failing layout: the task is joined and nothing is stored.
  int Checks = 0;
  ClearPreparedDocumentCache();
  PrepareHtmlDocument(H, Opts(), [&] { ++Checks; return false; });
  // Passes 1 to Checks cancel at that check; the one after them has no query and makes the layout
  // throw.
  for (int N = 1; N <= Checks + 1; ++N) {
    ClearPreparedDocumentCache();
    ClearHtmlLayoutCache();
    int Calls = 0;
    // Set in the last pass alone, since the hook would otherwise throw in the cancelling passes
    // that reach the layout.
    if (N > Checks) P.OnLayout = [](int) { throw std::runtime_error("layout failed"); };
    if (N > Checks) EXPECT_THROW(PrepareHtmlDocument(H, Opts()), std::runtime_error);
    else EXPECT_THROW(PrepareHtmlDocument(H, Opts(), [&] { return ++Calls >= N; }), EHtmlPreparationCancelled) << N;
    EXPECT_EQ(PreparedDocumentCacheSize(), 0) << N;
  }
}

// With every pool thread busy the scan task is taken back and run on the calling thread, so the
// layout step finishes instead of waiting for a free thread.
TEST_F(PipelineTest, HintScanTakenBackWhenPoolIsBusy)
{
  QThreadPool* Pool = QThreadPool::globalInstance();
  const int Threads = Pool->maxThreadCount();
  QSemaphore Started, Go;
  // One blocking task for each thread the pool may have. Each reports that it runs and then waits
  // for Go.
  for (int I = 0; I < Threads; ++I)
    Pool->start([&] {
      Started.release();
      Go.acquire();
    });
  // Waits until all of them are running; a task still in the queue would leave a thread free for
  // the scan.
  Started.acquire(Threads);
  QString H = QStringLiteral("<p><img src=busy.png>");
  // The padding alone reaches the limit, so the scan is handed to the pool.
  H += QString(kParallelHintScanMinLength, u'y');
  QList<THtmlLayoutBlock> Blocks;
  QList<THtmlBrowserPreloadHint> Hints;
  // Go is released after this call, so a layout step that waited for a pool thread would hang here
  // and not return.
  BuildLayoutAndDiscoverResources(H, 800, QStringLiteral("https://b.example/"), Blocks, Hints);
  Go.release(Threads);
  // The tasks use the two semaphores on this stack, so they have to end before the function does.
  Pool->waitForDone();
  ASSERT_EQ(Hints.size(), 1);
  EXPECT_EQ(Hints.first().Url, QStringLiteral("https://b.example/busy.png"));
  EXPECT_FALSE(Blocks.isEmpty());
}

// The developer command prints the pipeline's prepared HTML; a bad call is a usage error.
TEST(FvhtmlPrepareCommand, PrintsPreparedHtml)
{
  const QString Tool = QStringLiteral(FV_BINARY_DIR "/fvhtml");
  if (!QFile::exists(Tool)) FV_TEST_MISSING("fvhtml not built at " << Tool.toStdString());
  QTemporaryDir Dir;
  ASSERT_TRUE(Dir.isValid());
  const QString Path = Dir.filePath(QStringLiteral("in.html"));
  // Each part shows one step at work: an entity, an unclosed <b>, a hidden <div>, and a rule that
  // hides the last paragraph up to a width of 400.
  const QString Html = QStringLiteral("<p>Hi &amp; <b>there</p><div style=\"display:none\">gone</div>"
                                      "<style>@media (max-width: 400px) {.w {display:none}}</style><p class=w>wide</p>");
  {
    // The inner block closes the file, so its content is on disk before the program reads it.
    QFile F(Path);
    ASSERT_TRUE(F.open(QIODevice::WriteOnly));
    F.write(Html.toUtf8());
  }
  struct TCase {
    const char* Name;
    QStringList Args;
    THtmlViewerContentProfile Profile;
    float Width;
    // 0 for success, 2 for a call with bad arguments, 1 for a file that cannot be read.
    int Exit;
  };
  const TCase Cases[] = {
      {"generic default width", {QStringLiteral("prepare"), Path}, hvcpGeneric, 800, 0},
      {"mail narrow", {QStringLiteral("prepare"), QStringLiteral("--mail"), QStringLiteral("--width"), QStringLiteral("320"), Path}, hvcpEmail, 320, 0},
      {"zero width", {QStringLiteral("prepare"), QStringLiteral("--width"), QStringLiteral("0"), Path}, hvcpGeneric, 0, 2},
      {"no file", {QStringLiteral("prepare")}, hvcpGeneric, 0, 2},
      {"unreadable", {QStringLiteral("prepare"), Dir.filePath(QStringLiteral("none.html"))}, hvcpGeneric, 0, 1},
  };
  for (const TCase& C : Cases) {
    QProcess P;
    P.start(Tool, C.Args);
    // Waits without a time limit, so a slow machine does not fail the test.
    ASSERT_TRUE(P.waitForFinished(-1)) << C.Name;
    EXPECT_EQ(P.exitCode(), C.Exit) << C.Name;
    // Failing rows have no output to compare, and their width of 0 is a filler that must not reach
    // the pipeline below.
    if (C.Exit) continue;
    THtmlViewerPrepareOptions O = DefaultHtmlViewerPrepareOptions(C.Width);
    O.ContentProfile = C.Profile;
    // The expected text comes from the pipeline itself with its standard steps, since this test
    // does not use the fixture. The two checks after the comparison make sure that this text is
    // right as well.
    const QString Expected = PrepareHtmlDocument(Html, O).PreparedHtml;
    EXPECT_EQ(QString::fromUtf8(P.readAllStandardOutput()), Expected) << C.Name;
    EXPECT_FALSE(Expected.contains(u"gone")) << C.Name;
    // At 320 the max-width rule applies and the paragraph is dropped; at 800 it stays.
    EXPECT_EQ(Expected.contains(u"wide"), C.Width > 400) << C.Name;
  }
}

}  // namespace
