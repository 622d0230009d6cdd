/*
 * Follows a download from the name a server or URL suggests to the file placed on disk. Tables
 * first check the pure steps: cleaning a file name, reading it from Content-Disposition and
 * decoding data URLs. Folder tests then cover the capture that moves a growing body from memory to
 * a hidden part file, PrepareDownloadFolder, which resolves links and creates the folder, and
 * MoveToUniqueDownloadTarget, which needs that resolved folder and claims a free name in it. The
 * last groups run whole downloads through the loader, with symbolic links planted in the way, and
 * compare the complete list of files left behind.
 */
#include "html/load/FvHtml.Downloads.h"

#include "platform/net/tests/FvNet.Loopback.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Serves both the sanitizing table and the Content-Disposition table; in the latter an empty
// Expected also means that the call returns false.
struct TNameCase {
  const char* Name;
  const char* Input;
  const char* Expected;
};

// Only the part after the last slash or backslash survives, so "../../.bashrc" first becomes
// ".bashrc" and then, as a leading dot is replaced, "_bashrc". Reserved names get an underscore in
// front whatever their case or extension, while COM10 is not one of them. In Controls the literal
// is split because "\x01b" would be read as a single hex escape.
const TNameCase kSanitizeCases[] = {
    {"Reserved", "con.txt", "_con.txt"},
    {"ReservedUpper", "LPT1", "_LPT1"},
    {"NotReserved", "COM10", "COM10"},
    {"TrailingDot", "report.", "report"},
    {"Hidden", ".hidden", "_hidden"},
    {"PathLike", "a/b/c.pdf", "c.pdf"},
    {"Traversal", "../../.bashrc", "_bashrc"},
    {"BackslashPath", "..\\..\\evil.exe", "evil.exe"},
    {"DotDot", "..", ""},
    {"Controls", "a\x01" "b?c*.txt", "a_b_c_.txt"},
    {"BidiOverride", "invoice\u202Efdp.exe", "invoice_fdp.exe"},
};

class HtmlSanitizeNameTest : public testing::TestWithParam<TNameCase> {};

TEST_P(HtmlSanitizeNameTest, Sanitizes)
{
  EXPECT_EQ(SanitizeDownloadFileName(QString::fromUtf8(GetParam().Input)), QString::fromUtf8(GetParam().Expected));
}

TEST(HtmlSanitizeName, LongNamesAreCutTo180)
{
  // The input has 204 characters and the cut at 180 falls inside the run of "a", so the extension
  // is lost.
  EXPECT_EQ(SanitizeDownloadFileName(QString(200, u'a') + ".txt"), QString(180, u'a'));
  // Here the 180th character is the blank. It must be trimmed after the cut, which leaves 179;
  // trimming only before the cut would leave a name ending in a blank.
  EXPECT_EQ(SanitizeDownloadFileName(QString(179, u'a') + " .txt"), QString(179, u'a'));
}

INSTANTIATE_TEST_SUITE_P(Load, HtmlSanitizeNameTest, testing::ValuesIn(kSanitizeCases),
                         [](const auto& I) { return std::string(I.param.Name); });

// The extended form is percent-decoded as UTF-8, so %E2%82%AC gives the euro sign; with another
// charset the plain filename is used. Two plain filenames are refused instead of picking one. In
// BadUtf8 the byte C3 needs a continuation byte, and 28 is none. Traversal comes back unchanged:
// this step only parses, and the result must still pass through SanitizeDownloadFileName before it
// names a file.
const TNameCase kDispositionCases[] = {
    {"Extended", "attachment; filename*=UTF-8''%E2%82%AC%20rates.pdf", "€ rates.pdf"},
    {"ExtendedLatin1FallsBack", "attachment; filename*=ISO-8859-1''%A3.pdf; filename=\"plain.pdf\"", "plain.pdf"},
    {"Quoted", "attachment; filename=\"a \\\"b\\\".pdf\"", "a \"b\".pdf"},
    {"Token", "inline; filename=report.pdf", "report.pdf"},
    {"SemicolonInQuotes", "attachment; filename=\"a;b.pdf\"", "a;b.pdf"},
    {"TwicePlain", "attachment; filename=a.pdf; filename=b.pdf", ""},
    {"BadUtf8", "attachment; filename*=UTF-8''%C3%28.pdf", ""},
    {"None", "attachment", ""},
    {"Traversal", "attachment; filename=\"../../.bashrc\"", "../../.bashrc"},
};

class HtmlDispositionTest : public testing::TestWithParam<TNameCase> {};

TEST_P(HtmlDispositionTest, FileName)
{
  QString name;
  const bool ok = ContentDispositionFileName(QString::fromUtf8(GetParam().Input), name);
  // The first character is the terminator exactly when Expected is empty, so the return value and
  // the name are checked from one column.
  EXPECT_EQ(ok, *GetParam().Expected != 0);
  EXPECT_EQ(name, QString::fromUtf8(GetParam().Expected));
}

INSTANTIATE_TEST_SUITE_P(Load, HtmlDispositionTest, testing::ValuesIn(kDispositionCases),
                         [](const auto& I) { return std::string(I.param.Name); });

struct TDataCase {
  const char* Name;
  const char* Url;
  // The largest decoded size allowed, in bytes: "abcdef" has 6 and fails at 5, and "AAECAw=="
  // decodes to 4 and fails at 3.
  int64_t Max;
  bool Ok;
  // A QByteArray and not a C string, because some bodies contain zero bytes; those rows must pass
  // the length explicitly or the body would end at the first zero.
  QByteArray Bytes;
  const char* Mime;
};

// A URL without a type counts as text/plain, and parameters such as charset are not part of the
// returned type. Base64 may contain line breaks, blanks and tabs, may lack its padding or carry it
// as %3D, and each of these spellings of AAECAw gives the bytes 0 1 2 3. A percent sign without
// two digits after it makes the whole URL fail.
const TDataCase kDataCases[] = {
    {"PlainEscaped", "data:,Hello%20World", 100, true, "Hello World", "text/plain"},
    {"Base64", "data:image/png;base64,AAECAw==", 100, true, QByteArray("\x00\x01\x02\x03", 4), "image/png"},
    {"LoneMarker", "data:,50%", 100, false, {}, ""},
    {"OverMax", "data:,abcdef", 5, false, {}, ""},
    {"NoComma", "data:text/plain", 100, false, {}, ""},
    {"BadBase64", "data:;base64,@@@@", 100, false, {}, ""},
    {"Base64WrappedLines", "data:image/png;base64,AA\r\n EC\tAw==", 100, true, QByteArray("\x00\x01\x02\x03", 4), "image/png"},
    {"Base64Unpadded", "data:;base64,AAECAw", 100, true, QByteArray("\x00\x01\x02\x03", 4), "text/plain"},
    {"Base64EscapedPadding", "data:;base64,AAECAw%3D%3D", 100, true, QByteArray("\x00\x01\x02\x03", 4), "text/plain"},
    {"Base64OverMax", "data:;base64,AAECAw==", 3, false, {}, ""},
    {"PlainUtf8Run", "data:text/plain;charset=utf-8,\xE2\x82\xAC%21", 100, true, "\xE2\x82\xAC!", "text/plain"},
    {"MimeCaseKept", "data:Image/PNG;BASE64,AA==", 100, true, QByteArray("\x00", 1), "Image/PNG"},
};

class HtmlDataUrlTest : public testing::TestWithParam<TDataCase> {};

TEST_P(HtmlDataUrlTest, Decodes)
{
  const TDataCase& c = GetParam();
  QByteArray bytes;
  QString mime;
  EXPECT_EQ(DecodeDataUrl(QString::fromUtf8(c.Url), c.Max, bytes, mime), c.Ok);
  // The rows that fail expect empty bytes and an empty type, so a refused URL must not leave a
  // partial result behind.
  EXPECT_EQ(bytes, c.Bytes);
  EXPECT_EQ(mime, QString::fromLatin1(c.Mime));
}

INSTANTIATE_TEST_SUITE_P(Load, HtmlDataUrlTest, testing::ValuesIn(kDataCases),
                         [](const auto& I) { return std::string(I.param.Name); });

class HtmlDownloadFolderTest : public testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(Dir.isValid()); }
  // Creates or overwrites a file below the temporary folder and returns its full path. The parent
  // folder must already exist. The file is closed on return, so callers may move it at once.
  QString Touch(const QString& AName, const QByteArray& AData = "x")
  {
    QFile f(Dir.filePath(AName));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(AData);
    return f.fileName();
  }
  QTemporaryDir Dir;
};

TEST_F(HtmlDownloadFolderTest, CaptureSpillsPastTheThreshold)
{
  // The folder does not exist yet; the capture has to create it when it spills.
  const QString folder = Dir.filePath("dl");
  THtmlBrowserResponseCapture capture(folder, 1048576);
  const QByteArray block(1048576, 'a');
  // Exactly the threshold still stays in memory; the single byte that follows pushes the body to
  // disk.
  capture.ReceiveData(block.constData(), block.size());
  EXPECT_FALSE(capture.OnDisk());
  capture.ReceiveData("b", 1);
  EXPECT_TRUE(capture.OnDisk());
  // The part file's name starts with a dot, so it is listed only with QDir::Hidden.
  const QStringList parts = QDir(folder).entryList({"*.part"}, QDir::Files | QDir::Hidden);
  ASSERT_EQ(parts.size(), 1);
  EXPECT_TRUE(parts[0].startsWith(".ombbrowser-"));
  QByteArray all;
  // The argument is the most the caller accepts. The body has 1048577 bytes, so 2 MiB is enough,
  // while the later call with 1048576 is one byte short and must return false.
  ASSERT_TRUE(capture.ReadBytes(2 * 1048576, all));
  EXPECT_EQ(all, block + "b");
  EXPECT_FALSE(capture.ReadBytes(1048576, all));
}

TEST_F(HtmlDownloadFolderTest, CaptureWithoutFolderRaisesWhenItMustSpill)
{
  // With a threshold of 1, two bytes have to spill, and an empty folder leaves no place for them.
  // The capture must throw instead of going on in memory.
  THtmlBrowserResponseCapture capture("", 1);
  EXPECT_THROW(capture.ReceiveData("ab", 2), EhtmlLoadError);
}

TEST_F(HtmlDownloadFolderTest, UniqueNamesCountUp)
{
  // Later calls take the returned path and not Dir.path(), because placing accepts only a resolved
  // folder.
  const QString folder = PrepareDownloadFolder(Dir.path());
  Touch("report.pdf");
  Touch("report (1).pdf");
  // The plain name and number 1 are taken, so number 2 is used. The counter goes before the
  // extension, or at the end of a name that has none.
  EXPECT_EQ(QFileInfo(MoveToUniqueDownloadTarget(Touch("src1"), folder, "report.pdf")).fileName(), "report (2).pdf");
  Touch("notes");
  EXPECT_EQ(QFileInfo(MoveToUniqueDownloadTarget(Touch("src2"), folder, "notes")).fileName(), "notes (1)");
}

TEST_F(HtmlDownloadFolderTest, DanglingLinkNameIsNotFollowed)
{
  const QString folder = PrepareDownloadFolder(Dir.path());
  // The link's target does not exist. QFileInfo::exists follows links and would call this name
  // free, so a check based on it would miss the link.
  ASSERT_TRUE(QFile::link(Dir.filePath("outside/x"), Dir.filePath("a.txt")));
  const QString placed = MoveToUniqueDownloadTarget(Touch("src"), folder, "a.txt");
  EXPECT_EQ(QFileInfo(placed).fileName(), "a (1).txt");
}

TEST_F(HtmlDownloadFolderTest, FolderThroughSymbolicLinkIsResolved)
{
  QDir().mkpath(Dir.filePath("real"));
  ASSERT_TRUE(QFile::link(Dir.filePath("real"), Dir.filePath("link")));
  // The temporary folder may itself lie behind a link, so the expected path is made canonical too.
  const QString real = QFileInfo(Dir.filePath("real")).canonicalFilePath();
  EXPECT_EQ(PrepareDownloadFolder(Dir.filePath("link")), real);
  // The missing "sub" is created behind the link, and the result has neither the link nor the
  // trailing slash in it.
  EXPECT_EQ(PrepareDownloadFolder(Dir.filePath("link/sub") + "/"), real + "/sub");
  EXPECT_TRUE(QFileInfo(real + "/sub").isDir());
  // placing takes only the resolved folder: one that is not canonical had a link planted since
  EXPECT_THROW(MoveToUniqueDownloadTarget(Touch("src"), Dir.filePath("link"), "a.txt"), EhtmlLoadError);
}

TEST_F(HtmlDownloadFolderTest, DanglingFolderLinkIsAClearError)
{
  ASSERT_TRUE(QFile::link(Dir.filePath("gone"), Dir.filePath("link")));
  // The folder is once the dangling link itself and once a child of it. Both messages must end
  // with the link's path, since that is the entry the user has to repair.
  for (const char* folder : {"link", "link/sub"}) {
    try {
      PrepareDownloadFolder(Dir.filePath(folder));
      ADD_FAILURE() << folder;
    } catch (const EhtmlLoadError& e) {
      EXPECT_TRUE(e.Message().contains(u"ins Leere")) << e.Message().toStdString();
      EXPECT_TRUE(e.Message().endsWith(Dir.filePath("link"))) << e.Message().toStdString();
    }
  }
  // Creating the link's target to make the folder usable would also be wrong.
  EXPECT_FALSE(QFileInfo::exists(Dir.filePath("gone")));
}

TEST_F(HtmlDownloadFolderTest, NamesThatAreNotOneEntryAreRefused)
{
  const QString folder = PrepareDownloadFolder(Dir.filePath("dl"));
  // One source serves all the names, so a refusal must come before the file is moved.
  const QString source = Touch("src");
  for (const char* name : {"", ".", "..", "../up.txt", "sub/a.txt", "/etc/passwd"})
    EXPECT_THROW(MoveToUniqueDownloadTarget(source, folder, QString::fromUtf8(name)), EhtmlLoadError) << name;
  EXPECT_TRUE(QFileInfo::exists(source));
  // The System filter also lists dangling links, so anything left in the folder would be seen.
  EXPECT_TRUE(QDir(folder).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot));
}

TEST_F(HtmlDownloadFolderTest, DataUrlDownload)
{
  THtmlBrowserResourceLoader loader(10, 1000);
  THtmlBrowserDownloadResult r;
  // The arguments after the result are the size limit, a suggested name and a cancel callback, the
  // last two empty here. A data URL offers no name either, so the file is called "download". Its
  // size counts the decoded text, 11 bytes, and not the length of the URL.
  ASSERT_TRUE(loader.DownloadToDirectory("data:,Hello%20World", Dir.filePath("dl"), r, 100, "", {}));
  EXPECT_EQ(r.FileName, "download");
  EXPECT_EQ(r.Size, 11);
  EXPECT_EQ(r.MimeType, "text/plain");
  QFile f(r.FullPath);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), "Hello World");
}

struct TPlacementCase {
  const char* Name;
  THtmlDownloadPlacementSupport Support;
};

// Each row switches off more of what the placing code may use: first a rename that refuses to
// replace, then hard links, until only a plain rename is left. The same test body has to hold for
// all of them.
const TPlacementCase kPlacementCases[] = {
    {"NoReplaceRename", hdpsFull},
    {"HardLinkFallback", hdpsNoNoReplaceRename},
    {"PlainRenameFallback", hdpsNoHardLinks},
};

class HtmlPlacementFallbackTest : public HtmlDownloadFolderTest, public testing::WithParamInterface<TPlacementCase> {
protected:
  void SetUp() override
  {
    HtmlDownloadFolderTest::SetUp();
    // This setting lives outside the fixture and outlasts the test, so TearDown must put hdpsFull
    // back; otherwise later tests in the same process would run on a fallback.
    SetDownloadPlacementSupport(GetParam().Support);
  }
  void TearDown() override { SetDownloadPlacementSupport(hdpsFull); }
  QByteArray Read(const QString& APath)
  {
    QFile f(APath);
    // The marker keeps a missing file from looking like an empty one in a comparison.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
  }
};

// Every way of claiming a name skips a file, a dangling link and a link to a file outside the
// folder planted at it, and moves the body (one link to it, the source gone).
TEST_P(HtmlPlacementFallbackTest, TakenNamesAndPlantedLinksAreSkipped)
{
  QDir().mkpath(Dir.filePath("dl"));
  QDir().mkpath(Dir.filePath("outside"));
  const QString folder = PrepareDownloadFolder(Dir.filePath("dl"));
  Touch("dl/report.pdf", "old");
  const QString victim = Touch("outside/victim.pdf", "victim");
  // With the file above, three names are now taken: report.pdf by a file, number 1 by a dangling
  // link and number 2 by a link to the victim. The first free name is therefore "report (3).pdf".
  ASSERT_TRUE(QFile::link(Dir.filePath("outside/none.pdf"), Dir.filePath("dl/report (1).pdf")));
  ASSERT_TRUE(QFile::link(victim, Dir.filePath("dl/report (2).pdf")));
  const QString source = Touch("dl/.part", "new body");
  const QString placed = MoveToUniqueDownloadTarget(source, folder, "report.pdf");
  EXPECT_EQ(placed, folder + "/report (3).pdf");
  EXPECT_EQ(Read(placed), "new body");
  EXPECT_FALSE(QFileInfo::exists(source));
  struct stat st;
  // lstat looks at the entry itself, where stat would follow a link. The hard-link way gives the
  // body a second name for a moment; a count of 1 shows that the source name was removed again.
  ASSERT_EQ(::lstat(QFile::encodeName(placed).constData(), &st), 0);
  EXPECT_EQ(st.st_nlink, 1u);
  EXPECT_EQ(Read(Dir.filePath("dl/report.pdf")), "old");
  // Opening a planted name for writing would have changed the victim or created outside/none.pdf.
  EXPECT_EQ(Read(victim), "victim");
  EXPECT_FALSE(QFileInfo::exists(Dir.filePath("outside/none.pdf")));
  EXPECT_EQ(QFileInfo(Dir.filePath("dl/report (2).pdf")).symLinkTarget(), victim);
  // A whole download takes the same road.
  THtmlBrowserResourceLoader loader(10, 1000);
  THtmlBrowserDownloadResult r;
  ASSERT_TRUE(loader.DownloadToDirectory("data:,abc", folder, r, 100, "report.pdf", {}));
  // Number 3 went to the first placement, so the counter moves on by one.
  EXPECT_EQ(r.FileName, "report (4).pdf");
  EXPECT_EQ(Read(r.FullPath), "abc");
  EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System).filter(".part").size(), 0);
}

INSTANTIATE_TEST_SUITE_P(Load, HtmlPlacementFallbackTest, testing::ValuesIn(kPlacementCases),
                         [](const auto& I) { return std::string(I.param.Name); });

class HtmlHttpDownloadTest : public TfvLoopbackSuiteOf<HtmlDownloadFolderTest> {
protected:
  // Every file of the temporary folder, hidden ones included, relative to it.
  QStringList AllFiles() const
  {
    QStringList files;
    // Hidden brings in part files and System brings in dangling links. The iterator does not
    // follow links to folders, so a file in real/ is listed once even when "dl" points there.
    QDirIterator it(Dir.path(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) files << QDir(Dir.path()).relativeFilePath(it.next());
    // Directory order is not fixed; sorting lets callers compare with a literal list.
    files.sort();
    return files;
  }
};

TEST_F(HtmlHttpDownloadTest, TraversalNameStaysInTheFolder)
{
  THtmlBrowserResourceLoader loader(10, 1000);
  THtmlBrowserDownloadResult r;
  // The header decodes to attachment; filename="../../.bashrc". Taken literally from a/b, that
  // would land in the temporary folder itself, which the file list below would show.
  const QString url = FServer->Url("/r?body=secret&h=Content-Disposition:attachment%3B%20filename%3D%22../../.bashrc%22");
  ASSERT_TRUE(loader.DownloadToDirectory(url, Dir.filePath("a/b"), r, 1000, "", {}));
  EXPECT_EQ(r.FileName, "_bashrc");
  EXPECT_EQ(AllFiles(), QStringList{"a/b/_bashrc"});
}

TEST_F(HtmlHttpDownloadTest, EmptyBodyWith204IsSaved)
{
  THtmlBrowserResourceLoader loader(10, 1000);
  THtmlBrowserDownloadResult r;
  // A response without a body still has to produce a file, of size 0, under the name the caller
  // suggested.
  ASSERT_TRUE(loader.DownloadToDirectory(FServer->Url("/r?status=204"), Dir.path(), r, 1000, "empty.bin", {}));
  EXPECT_EQ(r.FileName, "empty.bin");
  EXPECT_EQ(r.Size, 0);
  EXPECT_EQ(r.StatusCode, 204);
}

TEST_F(HtmlHttpDownloadTest, OversizedFailedAndCancelledLeaveNoFile)
{
  THtmlBrowserResourceLoader loader(10, 1000);
  THtmlBrowserDownloadResult r;
  // The body has 2000 bytes and the limit is 1000. The endless response below announces no usable
  // end, so it has to be stopped while data arrives.
  EXPECT_FALSE(loader.DownloadToDirectory(FServer->Url("/r?n=2000"), Dir.path(), r, 1000, "", {}));
  EXPECT_FALSE(loader.DownloadToDirectory(FServer->Url("/endless"), Dir.path(), r, 100000, "", {}));
  EXPECT_FALSE(loader.DownloadToDirectory(FServer->Url("/r?status=404"), Dir.path(), r, 1000, "", {}));
  int asked = 0;
  // The limit of 1 GiB is out of the way here, so the callback ends the download: it returns true
  // from the sixth call on.
  EXPECT_FALSE(loader.DownloadToDirectory(FServer->Url("/endless"), Dir.path(), r, 1 << 30, "", [&] { return ++asked > 5; }));
  EXPECT_TRUE(AllFiles().isEmpty()) << AllFiles().join(", ").toStdString();
}

// Downloads into folders reached through symbolic links, and links planted where the file goes.
// Every case starts from real/ (an empty folder) and outside/victim.txt; Links are made first
// ("name>target" pairs, targets relative to the temporary folder), then the body "payload" is
// saved into Folder under the server's name, by DownloadToDirectory or by the navigation fetch.
struct TLinkCase {
  const char* Name;
  const char* Links;
  const char* Folder;
  const char* Disposition;  // percent-encoded Content-Disposition value
  bool Navigate;
  const char* Saved;  // where the body lands, relative to the temporary folder; null: refused
  const char* Files;  // every file and link afterwards, sorted
};

// When a link sits at a.txt, the body goes to "a (1).txt" and the link stays in the list; the
// blank sorts before the dot, so the numbered name comes first. A dangling folder link is itself
// listed, hence "dl" in DanglingFolderRefused. TraversalExtended is encoded twice: the server
// turns %252F into %2F, and only the filename* decoding makes it a slash, so cleaning the name
// before decoding would miss it.
const TLinkCase kLinkCases[] = {
    {"FolderIsLink", "dl>real", "dl", "attachment%3B%20filename%3Da.txt", false, "real/a.txt",
     "outside/victim.txt, real/a.txt"},
    {"ParentIsLink", "home>real", "home/Downloads", "attachment%3B%20filename%3Da.txt", false, "real/Downloads/a.txt",
     "outside/victim.txt, real/Downloads/a.txt"},
    {"ChainOfLinks", "one>two, two>real", "one/sub", "attachment%3B%20filename%3Da.txt", false, "real/sub/a.txt",
     "outside/victim.txt, real/sub/a.txt"},
    {"LinkAtNameNotFollowed", "real/a.txt>outside/victim.txt", "real", "attachment%3B%20filename%3Da.txt", false,
     "real/a (1).txt", "outside/victim.txt, real/a (1).txt, real/a.txt"},
    {"DanglingLinkAtNameNotFollowed", "real/a.txt>outside/new.txt", "real", "attachment%3B%20filename%3Da.txt", false,
     "real/a (1).txt", "outside/victim.txt, real/a (1).txt, real/a.txt"},
    {"LinkAtNameThroughFolderLink", "dl>real, real/a.txt>outside/victim.txt", "dl", "attachment%3B%20filename%3Da.txt",
     false, "real/a (1).txt", "outside/victim.txt, real/a (1).txt, real/a.txt"},
    {"DanglingFolderRefused", "dl>gone", "dl", "attachment%3B%20filename%3Da.txt", false, nullptr,
     "dl, outside/victim.txt"},
    {"TraversalQuoted", "", "real", "attachment%3B%20filename%3D%22../../.bashrc%22", false, "real/_bashrc",
     "outside/victim.txt, real/_bashrc"},
    {"TraversalExtended", "", "real", "attachment%3B%20filename*%3DUTF-8''..%252F..%252Foutside%252Fvictim.txt", false,
     "real/victim.txt", "outside/victim.txt, real/victim.txt"},
    {"TraversalBackslashes", "dl>real", "dl", "attachment%3B%20filename%3D..%5C..%5Cvictim.txt", false, "real/victim.txt",
     "outside/victim.txt, real/victim.txt"},
    {"NavigationFolderIsLink", "dl>real", "dl/sub", "attachment%3B%20filename%3Da.txt", true, "real/sub/a.txt",
     "outside/victim.txt, real/sub/a.txt"},
    {"NavigationLinkAtName", "real/a.txt>outside/victim.txt", "real", "attachment%3B%20filename%3Da.txt", true,
     "real/a (1).txt", "outside/victim.txt, real/a (1).txt, real/a.txt"},
    {"NavigationTraversal", "dl>real", "dl", "attachment%3B%20filename%3D%22../../outside/victim.txt%22", true,
     "real/victim.txt", "outside/victim.txt, real/victim.txt"},
};

class HtmlLinkDownloadTest : public HtmlHttpDownloadTest, public testing::WithParamInterface<TLinkCase> {};

TEST_P(HtmlLinkDownloadTest, SavesOnlyIntoTheResolvedFolder)
{
  const TLinkCase& c = GetParam();
  // Both folders must exist before the links, since some links are created inside real/.
  ASSERT_TRUE(QDir().mkpath(Dir.filePath("real")) && QDir().mkpath(Dir.filePath("outside")));
  Touch("outside/victim.txt", "victim");
  // Pairs are handled in order, but a target need not exist yet: "one>two" works before "two" is
  // made. An empty string gives no pairs.
  for (const QString& pair : QString::fromUtf8(c.Links).split(QStringLiteral(", "), Qt::SkipEmptyParts)) {
    const QStringList parts = pair.split(u'>');
    // symlink takes the target first and the link second, the reverse of the table's spelling.
    ASSERT_EQ(::symlink(QFile::encodeName(Dir.filePath(parts[1])).constData(), QFile::encodeName(Dir.filePath(parts[0])).constData()), 0);
  }
  const QString url = FServer->Url("/r?body=payload&type=application/octet-stream&h=Content-Disposition:" +
                                   QString::fromLatin1(c.Disposition));
  const QString folder = Dir.filePath(QString::fromUtf8(c.Folder));
  THtmlBrowserResourceLoader loader(10, 1000);
  QString saved;
  // Wrapping both ways of saving in one lambda lets the refused case below expect the exception
  // from whichever the row selects.
  const auto download = [&] {
    if (c.Navigate) {
      THtmlBrowserNavigationResourceResult r;
      EXPECT_TRUE(loader.FetchNavigationOrDownload(url, folder, r, 1000, 1000));
      EXPECT_EQ(r.Kind, hbnrkDownload);
      saved = r.Download.FullPath;
    } else {
      THtmlBrowserDownloadResult r;
      EXPECT_TRUE(loader.DownloadToDirectory(url, folder, r, 1000, "", {}));
      // The reported name must be the one really used, including a counter such as "a (1).txt".
      EXPECT_EQ(r.FileName, QFileInfo(r.FullPath).fileName());
      saved = r.FullPath;
    }
  };
  if (c.Saved) {
    download();
    // The returned path is resolved, so the temporary folder's own path has to be made canonical
    // before comparing.
    EXPECT_EQ(saved, QFileInfo(Dir.path()).canonicalFilePath() + "/" + QString::fromUtf8(c.Saved));
    QFile f(saved);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "payload");
  } else {
    EXPECT_THROW(download(), EhtmlLoadError);
  }
  QFile victim(Dir.filePath("outside/victim.txt"));
  ASSERT_TRUE(victim.open(QIODevice::ReadOnly));
  EXPECT_EQ(victim.readAll(), "victim");
  for (const QString& pair : QString::fromUtf8(c.Links).split(QStringLiteral(", "), Qt::SkipEmptyParts)) {
    const QStringList parts = pair.split(u'>');
    // A rename over the planted link would leave a normal file there, whose link target reads as
    // empty.
    EXPECT_EQ(QFileInfo(Dir.filePath(parts[0])).symLinkTarget(), Dir.filePath(parts[1])) << "link replaced: " << pair.toStdString();
  }
  // Comparing the whole list also catches part files left behind and files saved in an unexpected
  // place.
  EXPECT_EQ(AllFiles().join(", "), QString::fromUtf8(c.Files));
}

INSTANTIATE_TEST_SUITE_P(Load, HtmlLinkDownloadTest, testing::ValuesIn(kLinkCases),
                         [](const auto& I) { return std::string(I.param.Name); });

}  // namespace
