/*
 * Tests the browser session as a host sees it: what its history holds after loads, moves and
 * refusals, and how often OnChanged fires. TSessionRecorder counts the changes and LoadNamed makes
 * entries that can be told apart by title. Inline HTML and files need no network; the fetched page
 * comes from a loopback server. Title extraction is checked with a table of cases.
 */
#include "html/viewer/browser/FvHtml.Viewer.BrowserSession.h"

#include "platform/net/tests/FvNet.Loopback.h"

#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

// Counts from its construction on and takes the session's single OnChanged slot. The handler holds
// the recorder's address, so it must stay in place as long as the session can change.
struct TSessionRecorder {
  explicit TSessionRecorder(THtmlBrowserSession& ASession)
  {
    ASession.OnChanged = [this](THtmlBrowserSession*) { ++Changes; };
  }
  int Changes = 0;
};

// The name serves as title, address and source reference, so a test can identify the current entry
// by its title alone.
void LoadNamed(THtmlBrowserSession& ASession, const QString& AName)
{
  ASession.LoadHtml("<title>" + AName + "</title><p>" + AName, "http://example.test/" + AName, hvcpGeneric, false, AName,
                    hbdsInlineHtml);
}

TEST(BrowserSession, ANewLoadAfterGoingBackDropsTheForwardHistory)
{
  THtmlBrowserSession s;
  TSessionRecorder rec(s);
  EXPECT_FALSE(s.HasDocument());
  EXPECT_EQ(s.CurrentDocument().Html, "");
  for (const char* name : {"a", "b", "c"}) LoadNamed(s, name);
  EXPECT_TRUE(s.GoBack());
  EXPECT_TRUE(s.GoBack());
  // Two steps led from c (index 2) to a (index 0); the third is refused and must not count as a
  // change.
  EXPECT_FALSE(s.GoBack());
  EXPECT_EQ(s.CurrentDocument().Title, "a");
  EXPECT_TRUE(s.CanGoForward());
  LoadNamed(s, "d");
  // At a, loading d drops b and c, which leaves a and d.
  EXPECT_EQ(s.HistoryCount(), 2);
  EXPECT_FALSE(s.CanGoForward());
  EXPECT_TRUE(s.CanGoBack());
  EXPECT_EQ(s.CurrentDocument().Title, "d");
  // Three loads, two successful moves back and the load of d.
  EXPECT_EQ(rec.Changes, 3 + 2 + 1);
  s.Clear();
  EXPECT_FALSE(s.HasDocument());
  EXPECT_EQ(rec.Changes, 7);
}

TEST(BrowserSession, OneEntryCannotMoveAndRaisesNothing)
{
  THtmlBrowserSession s;
  LoadNamed(s, "only");
  // Attached after the load, so that 0 speaks for the two refused moves alone.
  TSessionRecorder rec(s);
  EXPECT_FALSE(s.GoBack());
  EXPECT_FALSE(s.GoForward());
  EXPECT_EQ(rec.Changes, 0);
}

TEST(BrowserSession, InlineHtmlIsPreparedAgainstItsBase)
{
  THtmlBrowserSession s;
  // The blanks around the base address are deliberate: the entry must hold it trimmed.
  s.LoadHtml("<head><title>T</title></head><img src=\"pic.png\">", "  http://example.test/dir/page.html ", hvcpEmail, true,
             "ref", hbdsClipboard);
  const THtmlBrowserDocument d = s.CurrentDocument();
  EXPECT_EQ(d.SourceKind, hbdsClipboard);
  EXPECT_EQ(d.SourceRef, "ref");
  EXPECT_EQ(d.BaseUrl, "http://example.test/dir/page.html");
  EXPECT_EQ(d.FinalUrl, d.BaseUrl);
  // Nothing was fetched, so there is no requested address, while the final address equals the
  // base.
  EXPECT_TRUE(d.RequestedUrl.isEmpty());
  EXPECT_TRUE(d.Html.contains("<base href=\"http://example.test/dir/page.html\">")) << d.Html.toStdString();
  EXPECT_TRUE(d.Html.contains("src=\"http://example.test/dir/pic.png\"")) << d.Html.toStdString();
  EXPECT_EQ(d.ContentProfile, hvcpEmail);
  EXPECT_TRUE(d.EnableJavaScriptEngine);
}

TEST(BrowserSession, SameDocumentMovesAddEntriesWithoutScrollPosition)
{
  THtmlBrowserSession s;
  LoadNamed(s, "page");
  // A negative coordinate is raised to 0 and the other is kept: (-5, 20) is stored as (0, 20).
  s.UpdateCurrentScrollPosition(QPointF(-5, 20));
  EXPECT_TRUE(s.CurrentDocument().HasScrollPosition);
  EXPECT_EQ(s.CurrentDocument().ScrollPosition, QPointF(0, 20));
  TSessionRecorder rec(s);
  EXPECT_TRUE(s.NavigateSameDocument(" http://example.test/page#part "));
  EXPECT_EQ(rec.Changes, 1);
  EXPECT_EQ(s.HistoryCount(), 2);
  const THtmlBrowserDocument moved = s.CurrentDocument();
  EXPECT_EQ(moved.FinalUrl, "http://example.test/page#part");
  EXPECT_EQ(moved.RequestedUrl, moved.FinalUrl);
  // The new entry takes over the page's content, but the stored (0, 20) stays with the entry it
  // was set on.
  EXPECT_FALSE(moved.HasScrollPosition);
  EXPECT_EQ(moved.Title, "page");
  EXPECT_FALSE(s.NavigateSameDocument("http://example.test/other#part"));
  EXPECT_FALSE(s.NavigateSameDocument("  "));
  EXPECT_EQ(s.HistoryCount(), 2);
  // Going back shows the first entry with the position it kept.
  EXPECT_TRUE(s.GoBack());
  EXPECT_EQ(s.CurrentDocument().ScrollPosition, QPointF(0, 20));
  // One for the fragment move and one for going back; the two refused addresses add none.
  EXPECT_EQ(rec.Changes, 2);
}

struct TTitleCase {
  const char* Name;
  const char* Html;
  const char* Title;
};

// The first row covers an upper-case tag with an attribute as well as white space: the line break
// and the blanks around it become one space, and both ends are trimmed.
const TTitleCase kTitles[] = {
    {"WhiteSpaceRuns", "<TITLE lang=de>  Hello\n   World </TITLE>", "Hello World"},
    {"None", "<p>no title</p>", ""},
    {"FirstOnly", "<title>One</title><title>Two</title>", "One"},
    {"ReferencesStay", "<title>A &amp; B</title>", "A &amp; B"},
    {"Unclosed", "<title>open", ""},
};

class BrowserTitleTest : public testing::TestWithParam<TTitleCase> {};

TEST_P(BrowserTitleTest, Title) { EXPECT_EQ(TitleFromHtml(GetParam().Html), QString::fromUtf8(GetParam().Title)); }

INSTANTIATE_TEST_SUITE_P(Browser, BrowserTitleTest, testing::ValuesIn(kTitles),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(BrowserSession, FilesLoadWithTheirFileAddressAsBase)
{
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString path = dir.filePath("My Docs/a.html");
  ASSERT_TRUE(QDir().mkpath(dir.filePath("My Docs")));
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  // The title holds an "ä" as its two UTF-8 bytes and the page declares no charset; the check of
  // Title below fails if the bytes are read as Latin-1.
  f.write("<title>Datei \xc3\xa4</title><img src=\"b.png\">");
  f.close();
  EXPECT_EQ(FileNameToUrl(path), "file://" + QString(path).replace(" ", "%20"));
  // The address names the file for the URL parser too.
  EXPECT_EQ(QUrl(FileNameToUrl(path)).toLocalFile(), path);
  THtmlBrowserSession s;
  EXPECT_FALSE(s.LoadFile(" ", hvcpGeneric, false));
  EXPECT_FALSE(s.LoadFile(dir.filePath("missing.html"), hvcpGeneric, false));
  // Neither refused load may leave an entry behind.
  EXPECT_FALSE(s.HasDocument());
  ASSERT_TRUE(s.LoadFile(path, hvcpGeneric, false));
  const THtmlBrowserDocument d = s.CurrentDocument();
  EXPECT_EQ(d.SourceKind, hbdsFile);
  EXPECT_EQ(d.SourceRef, path);
  EXPECT_EQ(d.BaseUrl, FileNameToUrl(path));
  EXPECT_EQ(d.Title, QString::fromUtf8("Datei \xc3\xa4"));
  // The picture resolves against the file's address, so it lies in the same folder with the blank
  // escaped.
  EXPECT_TRUE(d.Html.contains("src=\"" + FileNameToUrl(dir.filePath("My Docs/b.png")) + "\"")) << d.Html.toStdString();
}

TEST(BrowserSession, FetchedPagesKeepRequestedAndFinalAddress)
{
  TfvLoopbackServer server;
  ASSERT_TRUE(server.Running());
  // The body is encoded once here, and the whole target again below as the value of "to". Without
  // the second pass its "&" would end that value early.
  const QString target = "/r?type=text/html&id=session&body=" +
                         QString::fromLatin1(QUrl::toPercentEncoding("<title>Fetched</title><a href=\"x.html\">x</a>"));
  const QString requested = server.Url("/go?to=" + QString::fromLatin1(QUrl::toPercentEncoding(target)));
  THtmlBrowserSession s;
  TSessionRecorder rec(s);
  ASSERT_TRUE(s.LoadUrl("  " + requested + " ", hvcpGeneric, true));
  const THtmlBrowserDocument d = s.CurrentDocument();
  EXPECT_EQ(d.SourceKind, hbdsUrl);
  EXPECT_EQ(d.RequestedUrl, requested);
  EXPECT_EQ(d.SourceRef, requested);
  // The redirect target with one layer of encoding left, as the second request carried it.
  EXPECT_EQ(d.FinalUrl, server.Url(target));
  EXPECT_EQ(d.BaseUrl, d.FinalUrl);
  EXPECT_EQ(d.Title, "Fetched");
  // The page's path is /r, so the relative link resolves to /x.html.
  EXPECT_TRUE(d.Html.contains(server.Url("/x.html"))) << d.Html.toStdString();
  // An error status makes the load fail even though the answer carries an HTML body.
  EXPECT_FALSE(s.LoadUrl(server.Url("/r?status=404&body=gone&type=text/html"), hvcpGeneric, false));
  EXPECT_FALSE(s.LoadUrl(" ", hvcpGeneric, false));
  EXPECT_EQ(s.HistoryCount(), 1);
  // Only the successful load counts, as a failed one changes nothing.
  EXPECT_EQ(rec.Changes, 1);
}

}  // namespace
