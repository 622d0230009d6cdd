// The application document: loading, the modified state and the change counter, undo and redo
// with bounded snapshots, saving in full and incrementally (signed files keep their bytes),
// notifications across threads and the output-preview state.
#include "app/document/FolvaneApp.Document.h"
#include "app/shell/FolvaneApp.Busy.h"

#include "pdf/text/Folvane.Text.h"
#include "platform/testing/FvTestUtil.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

// GoogleTest finds this by argument-dependent lookup, so it has to stand in the global namespace
// beside QString and not in the unnamed one below. It makes failed comparisons show readable text.
void PrintTo(const QString& AText, std::ostream* AOut)
{
  *AOut << '"' << AText.toStdString() << '"';
}

namespace {

// A small file: APages empty pages; with ASigned an AcroForm whose signature field has a value
// (the structure of a signed file; the signature itself is not checked here).
QByteArray MakePdf(int APages, bool ASigned = false)
{
  TpdfDocument d;
  // Each page gets its own width, so pages can be told apart: page 0 is 200 wide, page 2 is 202.
  for (int i = 0; i < APages; ++i) d.InsertPage(i, TpdfRect::Create(0, 0, 200 + i, 300));
  if (ASigned) {
    auto sig = std::make_unique<TpdfDict>();
    sig->PutName(QStringLiteral("Type"), QStringLiteral("Sig"));
    sig->PutName(QStringLiteral("Filter"), QStringLiteral("Adobe.PPKLite"));
    sig->Put(QStringLiteral("Contents"), std::make_unique<TpdfString>(QByteArray(64, '\0'), true));
    // A parent field carries FT; the kid that holds the value inherits it.
    auto parent = std::make_unique<TpdfDict>();
    parent->PutName(QStringLiteral("FT"), QStringLiteral("Sig"));
    parent->PutText(QStringLiteral("T"), QStringLiteral("Unterschrift"));
    const int32_t parentNum = d.AddObject(std::move(parent));
    auto widget = std::make_unique<TpdfDict>();
    widget->PutName(QStringLiteral("Subtype"), QStringLiteral("Widget"));
    // The value hangs on the widget and the field type on the parent, so code that looks for FT
    // and V in the same dictionary misses this signature.
    widget->Put(QStringLiteral("V"), PdfAddRef(d, std::move(sig)));
    widget->PutRef(QStringLiteral("Parent"), parentNum, 0);
    widget->Put(QStringLiteral("Rect"), TpdfArray::FromNumbers({0, 0, 0, 0}));
    const int32_t widgetNum = d.AddObject(std::move(widget));
    auto kids = std::make_unique<TpdfArray>();
    kids->Add(std::make_unique<TpdfRef>(widgetNum, 0));
    // Parent and widget refer to each other. The kids can be added only now, when both have their
    // object numbers, and the parent is fetched again because its pointer was moved into the
    // document.
    PdfAs<TpdfDict>(d.GetObject(parentNum))->Put(QStringLiteral("Kids"), std::move(kids));
    auto fields = std::make_unique<TpdfArray>();
    fields->Add(std::make_unique<TpdfRef>(parentNum, 0));
    auto form = std::make_unique<TpdfDict>();
    form->Put(QStringLiteral("Fields"), std::move(fields));
    form->PutInt(QStringLiteral("SigFlags"), 3);
    d.Catalog()->Put(QStringLiteral("AcroForm"), std::move(form));
    d.GetPage(0)->Annotations(true)->Add(std::make_unique<TpdfRef>(widgetNum, 0));
  }
  return d.SaveToBytes();
}

// Returns the path even if writing failed. The check is an EXPECT because GoogleTest's ASSERT
// macros work only in functions that return void.
QString WriteTemp(const QByteArray& AData, const QString& AName)
{
  const QString path = FvTestTempDir() + u'/' + AName;
  EXPECT_TRUE(FvTestWriteFile(path, AData));
  return path;
}

// One change: the rotation of the first page.
void Rotate(TfvDocument& ADoc, int ADegrees)
{
  // The tests rely on each call adding exactly one undo step, so the change has to stay inside a
  // single bracket.
  ADoc.BeginChange();
  ADoc.Pdf()->GetPage(0)->SetRotate(ADegrees);
  ADoc.EndChange();
}

// Asks for the PDF and its page anew on each call, so no pointer is kept across an undo, a redo or
// a load.
int Rotation(TfvDocument& ADoc)
{
  return ADoc.Pdf()->GetPage(0)->Rotate();
}

// Returns quietly where qpdf is not installed, so the other checks of the calling test still
// count.
void ExpectQpdfAccepts(const QString& AFile)
{
  if (!FvTestHaveTool(QStringLiteral("qpdf"))) return;
  const TFvToolResult r = FvTestRunTool(QStringLiteral("qpdf"), {"--check", AFile});
  EXPECT_EQ(r.ExitCode, 0) << r.Stdout.constData() << r.Stderr.constData();
}

// ---------------------------------------------------------------- recognising PDF data

struct TLooksCase { const char* Name; int Offset; int Length; bool Expected; };
class FvLooksLikePdfTest : public testing::TestWithParam<TLooksCase> {};
TEST_P(FvLooksLikePdfTest, FindsTheHeaderInTheFirstKilobyte)
{
  // The data is blank except for the header, which overwrites five bytes at Offset. A negative
  // Offset means no header at all. The final truncate keeps the length exactly as the row gives
  // it.
  const TLooksCase& c = GetParam();
  QByteArray data(std::max(c.Length, 0), ' ');
  if (c.Offset >= 0) data.replace(c.Offset, 5, "%PDF-");
  data.truncate(c.Length);
  EXPECT_EQ(FvLooksLikePdf(data), c.Expected);
}
// The header has to lie wholly within the first 1024 bytes. At offset 1019 its five bytes end at
// 1019 + 5 = 1024 and it is found; at 1020 they end at 1025 and it is not.
const TLooksCase kLooksCases[] = {
  {"AtStart", 0, 2000, true},
  {"EndsAtByte1024", 1019, 2000, true},
  {"CrossesByte1024", 1020, 2000, false},
  {"ShortDataWholly", 0, 5, true},
  {"FourBytes", -1, 4, false},
  {"Absent", -1, 2000, false},
};
INSTANTIATE_TEST_SUITE_P(Document, FvLooksLikePdfTest, testing::ValuesIn(kLooksCases),
                         [](const auto& I) { return std::string(I.param.Name); });

// ---------------------------------------------------------------- loading

TEST(TfvDocumentLoad, LoadsAndCountsVersions)
{
  TfvDocument doc;
  EXPECT_EQ(doc.Version(), 0);
  // The path need not exist, because the content is passed as bytes. The name only supplies the
  // title and the later save target.
  doc.LoadPdf(QStringLiteral("/tmp/Ordner/Bericht.pdf"), MakePdf(3), QString());
  EXPECT_EQ(doc.Version(), 1);
  EXPECT_EQ(doc.Pdf()->PageCount(), 3);
  EXPECT_EQ(doc.Title(), QStringLiteral("Bericht.pdf"));
  EXPECT_EQ(doc.Kind(), dkPdf);
  EXPECT_FALSE(doc.Modified());

  doc.NewEmpty();
  EXPECT_EQ(doc.Version(), 2);
  // A new document exists nowhere on disk, so it counts as modified from the start, unlike a
  // loaded one.
  EXPECT_TRUE(doc.Modified());
  EXPECT_EQ(doc.FileName(), QString());
  EXPECT_EQ(doc.Title(), QStringLiteral("Neu.pdf"));
  ASSERT_EQ(doc.Pdf()->PageCount(), 1);
  const TpdfRect a4 = doc.Pdf()->GetPage(0)->MediaBox();
  // A4 in points: 210 mm / 25.4 * 72 = 595.28 and 297 mm / 25.4 * 72 = 841.89.
  EXPECT_NEAR(a4.Right, 595.28, 1e-9);
  EXPECT_NEAR(a4.Top, 841.89, 1e-9);

  // A converted file keeps its base name but gets the pdf extension. It is modified because the
  // PDF itself has not been saved yet.
  doc.LoadConverted(QStringLiteral("Tabelle.xlsx"), MakePdf(1));
  EXPECT_EQ(doc.Title(), QStringLiteral("Tabelle.pdf"));
  EXPECT_TRUE(doc.Modified());
}

TEST(TfvDocumentLoad, WrongPasswordLeavesTheDocumentAsItWas)
{
  FV_REQUIRE_TOOL("qpdf");
  const QString plain = WriteTemp(MakePdf(2), QStringLiteral("plain.pdf"));
  const QString locked = FvTestTempDir() + QStringLiteral("/locked.pdf");
  // qpdf takes the user password first, then the owner password and the key length. The user
  // password is the one needed for opening.
  ASSERT_EQ(FvTestRunTool(QStringLiteral("qpdf"), {"--encrypt", "geheim", "owner", "256", "--", plain, locked}).ExitCode, 0);
  const QByteArray data = FvTestReadFile(locked);

  TfvDocument doc;
  doc.LoadPdf(plain, FvTestReadFile(plain), QString());
  // Remembered after the first load, so the two failed loads below can be shown to leave the
  // counter and the file name alone.
  const int32_t version = doc.Version();
  EXPECT_THROW(doc.LoadPdf(locked, data, QString()), EpdfPasswordError);
  EXPECT_THROW(doc.LoadPdf(locked, data, QStringLiteral("falsch")), EpdfPasswordError);
  EXPECT_EQ(doc.Version(), version);
  EXPECT_EQ(doc.FileName(), plain);

  doc.LoadPdf(locked, data, QStringLiteral("geheim"));
  EXPECT_TRUE(doc.Pdf()->IsEncrypted());
  EXPECT_EQ(doc.Password(), QStringLiteral("geheim"));
  // Snapshots carry the password: undo reopens the encrypted state.
  Rotate(doc, 90);
  doc.Undo();
  EXPECT_EQ(Rotation(doc), 0);
  EXPECT_TRUE(doc.Pdf()->IsEncrypted());
}

// ---------------------------------------------------------------- changes, undo and redo

TEST(TfvDocumentUndo, UndoRedoAndTheirLists)
{
  TfvDocument doc;
  doc.LoadPdf(QStringLiteral("a.pdf"), MakePdf(1), QString());
  int notified = 0;
  doc.SetOnChanged([&](TfvDocument* ASender) {
    EXPECT_EQ(ASender, &doc);
    ++notified;
  });

  // Nested brackets are one step and one notification.
  const int32_t v0 = doc.Version();
  // Only the outermost EndChange completes the step. The inner one must not notify, or handlers
  // would see a half-finished change.
  doc.BeginChange();
  doc.BeginChange();
  doc.Pdf()->GetPage(0)->SetRotate(90);
  doc.EndChange();
  EXPECT_EQ(notified, 0);
  doc.EndChange();
  EXPECT_EQ(notified, 1);
  EXPECT_EQ(doc.UndoCount(), 1);
  EXPECT_TRUE(doc.Modified());
  EXPECT_GT(doc.Version(), v0);

  // The rotation goes 0, 90, 180. Two undos walk back through 90 to 0 and leave two redo steps,
  // and one redo leads to 90 again.
  Rotate(doc, 180);
  doc.Undo();
  EXPECT_EQ(Rotation(doc), 90);
  doc.Undo();
  EXPECT_EQ(Rotation(doc), 0);
  EXPECT_FALSE(doc.CanUndo());
  EXPECT_EQ(doc.RedoCount(), 2);
  doc.Redo();
  EXPECT_EQ(Rotation(doc), 90);
  EXPECT_TRUE(doc.Modified());

  // A new change empties the redo list.
  Rotate(doc, 270);
  EXPECT_FALSE(doc.CanRedo());
  // The 270 was made on top of 90, so undo leads there and not to the discarded 180.
  doc.Undo();
  EXPECT_EQ(Rotation(doc), 90);
}

TEST(TfvDocumentUndo, TwentyOneChangesKeepTwenty)
{
  TfvDocument doc;
  doc.LoadPdf(QStringLiteral("a.pdf"), MakePdf(1), QString());
  // The angles run 90, 180, 270, 0 and start over. With all 21 steps kept, the walk back below
  // would end at 0, the loaded state; with the oldest dropped it ends at 90.
  for (int i = 1; i <= 21; ++i) Rotate(doc, (i % 4) * 90);
  EXPECT_EQ(doc.UndoCount(), 20);
  while (doc.CanUndo()) doc.Undo();
  EXPECT_EQ(Rotation(doc), 90);  // the state after the first change: that one is gone
}

TEST(TfvDocumentUndo, AFailedChangeStillLeavesAnUndoStep)
{
  TfvDocument doc;
  doc.LoadPdf(QStringLiteral("a.pdf"), MakePdf(2), QString());
  try {
    doc.BeginChange();
    // The destructor runs while the exception unwinds the block, so the bracket is closed before
    // the handler is reached. A bracket left open would swallow the steps of later changes.
    struct TEnd {
      TfvDocument& D;
      ~TEnd() { D.EndChange(); }
    } end{doc};
    doc.Pdf()->GetPage(0)->SetRotate(90);
    doc.Pdf()->GetPage(7);  // raises
  } catch (const EpdfError&) {
  }
  EXPECT_EQ(doc.UndoCount(), 1);
  EXPECT_TRUE(doc.Modified());
  doc.Undo();
  EXPECT_EQ(Rotation(doc), 0);
}

// Large snapshots go to private files instead of memory; past the disk budget the oldest
// entries go, the newest always stays; the files go with the document.
TEST(TfvDocumentUndo, SnapshotsAreBoundedInMemoryAndOnDisk)
{
  const QString cache = FvTestTempDir();
  // The cache folder is redirected into the test's own folder, so the spill files can be told from
  // others. The old value is put back at the end because the environment belongs to the whole
  // process.
  const QByteArray oldCache = qgetenv("XDG_CACHE_HOME");
  qputenv("XDG_CACHE_HOME", QFile::encodeName(cache));
  const QString spillDir = cache + QStringLiteral("/Folvane");
  // Temporary files may have no name; the open descriptors show where they live.
  const auto spillFiles = [&] {
    QStringList found;
    // Each entry in this folder is a link to an open file. A file without a name has a link that
    // leads nowhere, and Qt lists such links only with the System filter.
    for (const QFileInfo& fd : QDir(QStringLiteral("/proc/self/fd")).entryInfoList(QDir::System | QDir::Files))
      if (fd.symLinkTarget().startsWith(spillDir + u'/')) found << fd.symLinkTarget();
    return found;
  };
  {
    // Both documents live inside this block, so their destructors have run before the check after
    // it that no spill file is left.
    TfvDocument doc;
    const QByteArray data = MakePdf(30);
    doc.LoadPdf(QStringLiteral("a.pdf"), data, QString());
    TfvUndoLimits limits;
    // A snapshot is about as large as the file, so half a file's size sends each of them to disk.
    limits.MemoryBytes = data.size() / 2;  // no snapshot fits into memory
    // Room for about three of the eight snapshots, so older entries have to go while later changes
    // are made.
    limits.DiskBytes = int64_t(data.size()) * 3;
    doc.SetUndoLimits(limits);
    for (int i = 1; i <= 8; ++i) Rotate(doc, (i % 4) * 90);

    EXPECT_EQ(doc.SnapshotMemoryBytes(), 0);
    EXPECT_GT(doc.SnapshotDiskBytes(), 0);
    EXPECT_LE(doc.SnapshotDiskBytes(), limits.DiskBytes);
    EXPECT_GE(doc.UndoCount(), 1);
    EXPECT_LT(doc.UndoCount(), 8);
    // Each remaining undo entry holds one open file. A higher count would mean that a dropped
    // entry kept its file.
    EXPECT_EQ(spillFiles().size(), doc.UndoCount());
    // Snapshots hold the document's content, so the folder must give no read access to group or
    // others.
    EXPECT_EQ(QFile::permissions(spillDir) & (QFile::ReadGroup | QFile::ReadOther | QFile::ExeOther), 0);

    doc.Undo();  // the newest entry works from its file
    // The eighth change set (8 % 4) * 90 = 0 and the seventh (7 % 4) * 90 = 270, so undo shows 270
    // and redo shows 0 again.
    EXPECT_EQ(Rotation(doc), (7 % 4) * 90);
    doc.Redo();
    EXPECT_EQ(Rotation(doc), 0);

    // A limit that is never reached keeps everything in memory.
    TfvDocument small;
    small.LoadPdf(QStringLiteral("b.pdf"), data, QString());
    for (int i = 1; i <= 3; ++i) Rotate(small, 90 * i);
    EXPECT_EQ(small.SnapshotDiskBytes(), 0);
    EXPECT_GT(small.SnapshotMemoryBytes(), 0);
  }
  EXPECT_TRUE(spillFiles().isEmpty());
  qputenv("XDG_CACHE_HOME", oldCache);
}

// ---------------------------------------------------------------- saving

struct TSaveCase {
  const char* Name;
  bool Signed;
  bool OwnFile;       // save to the document's own file (else to another one)
  // Only a request: the document decides by the file's state and the target, and KeepsOriginal
  // tells how.
  bool AskIncremental;
  bool UndoFirst;     // two changes and one undo before saving
  bool KeepsOriginal;  // the original bytes are the start of the written file
};
// An incremental save appends to the old bytes and a full one writes the file anew. Whether the
// written file starts with the original bytes therefore shows which mode was used.
class TfvDocumentSaveTest : public testing::TestWithParam<TSaveCase> {};

TEST_P(TfvDocumentSaveTest, ChoosesTheSaveModeAndKeepsSignedBytes)
{
  const TSaveCase& c = GetParam();
  const QByteArray original = MakePdf(2, c.Signed);
  const QString file = WriteTemp(original, QStringLiteral("Vertrag.pdf"));
  TfvDocument doc;
  doc.LoadPdf(file, original, QString());
  Rotate(doc, 90);
  // Goes on to 180 and back, so the rotation is 90 in both branches. What differs is that the
  // document saved here was restored from a snapshot.
  if (c.UndoFirst) {
    Rotate(doc, 180);
    doc.Undo();
  }
  int notified = 0;
  // Set after the edits, so the counter sees the save alone.
  doc.SetOnChanged([&](TfvDocument*) { ++notified; });
  const QString target = c.OwnFile ? file : FvTestTempDir() + QStringLiteral("/Kopie.pdf");
  doc.SaveTo(target, c.AskIncremental);

  const QByteArray written = FvTestReadFile(target);
  EXPECT_EQ(written.startsWith(original), c.KeepsOriginal);
  ExpectQpdfAccepts(target);
  EXPECT_FALSE(doc.Modified());
  EXPECT_EQ(doc.FileName(), target);
  EXPECT_EQ(notified, 1);
  EXPECT_EQ(Rotation(doc), 90);
  // The written bytes become the new original, the base to which a later incremental save appends.
  EXPECT_EQ(doc.Pdf()->OriginalData(), written);
  EXPECT_TRUE(doc.CanUndo());  // the lists stay

  TfvDocument back;
  back.LoadPdf(target, written, QString());
  EXPECT_EQ(Rotation(back), 90);
}
// A signed file is saved incrementally whatever was asked and wherever it goes, since rewriting
// its bytes would break the signature. An unsigned one is saved incrementally only when this is
// asked for and the target is its own file.
const TSaveCase kSaveCases[] = {
  {"OwnFileIncremental", false, true, true, false, true},
  {"OwnFileFull", false, true, false, false, false},
  {"OtherFileAskedIncrementalIsFull", false, false, true, false, false},
  {"OwnFileIncrementalAfterUndo", false, true, true, true, true},
  {"SignedOtherFileIsIncremental", true, false, false, false, true},
  {"SignedAfterUndoKeepsItsBytes", true, true, false, true, true},
};
INSTANTIATE_TEST_SUITE_P(Document, TfvDocumentSaveTest, testing::ValuesIn(kSaveCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(TfvDocumentSave, NamesDifferingInCaseAreDifferentFiles)
{
  const QByteArray original = MakePdf(1);
  const QString file = WriteTemp(original, QStringLiteral("bericht.pdf"));
  TfvDocument doc;
  doc.LoadPdf(file, original, QString());
  Rotate(doc, 90);
  // The path differs from the open file in the case of one letter only. Taken for the same file,
  // the requested incremental save would have kept the original bytes.
  const QString other = QFileInfo(file).absolutePath() + QStringLiteral("/Bericht.pdf");
  doc.SaveTo(other, true);
  EXPECT_FALSE(FvTestReadFile(other).startsWith(original));  // written in full
  EXPECT_EQ(FvTestReadFile(file), original);                 // the other file untouched
}

TEST(TfvDocumentSave, NewDocumentIsWrittenInFull)
{
  TfvDocument doc;
  doc.NewEmpty();
  // The change and its undo pass the new document through a snapshot. The bytes of that snapshot
  // must not be taken for a file on disk that could be appended to.
  Rotate(doc, 90);
  doc.Undo();
  const QString target = FvTestTempDir() + QStringLiteral("/neu.pdf");
  doc.SaveTo(target, true);
  ExpectQpdfAccepts(target);
  const QByteArray written = FvTestReadFile(target);
  // Each incremental section ends with a %%EOF of its own, so a single one proves a full write.
  EXPECT_EQ(written.count("%%EOF"), 1);
}

TEST(TfvDocumentSave, AFailedWriteLeavesFileAndDocument)
{
  const QByteArray original = MakePdf(1);
  const QString file = WriteTemp(original, QStringLiteral("a.pdf"));
  TfvDocument doc;
  doc.LoadPdf(file, original, QString());
  Rotate(doc, 90);
  // The folder is never created, so the target cannot be opened for writing.
  const QString bad = FvTestTempDir() + QStringLiteral("/fehlt/b.pdf");
  try {
    doc.SaveTo(bad, false);
    ADD_FAILURE() << "saving into a missing folder succeeded";
  } catch (const Exception& e) {
    // The message names the file and says why: the system's reason follows the colon.
    const QString message = e.Message();
    EXPECT_TRUE(message.contains(bad)) << message.toStdString();
    // Takes the text after the last colon and space, which must hold the system's reason.
    EXPECT_FALSE(message.section(QStringLiteral(": "), -1).trimmed().isEmpty()) << message.toStdString();
  }
  EXPECT_FALSE(QFile::exists(bad));
  // Name, modified state and content must be as before the attempt, so the user can save again
  // elsewhere without losing the change.
  EXPECT_EQ(doc.FileName(), file);
  EXPECT_TRUE(doc.Modified());
  EXPECT_EQ(FvTestReadFile(file), original);
  EXPECT_EQ(Rotation(doc), 90);
}

// ---------------------------------------------------------------- notifications and caches

TEST(TfvDocumentNotify, OtherThreadsQueueOneCallToTheMainThread)
{
  TfvDocument doc;
  doc.NewEmpty();
  std::vector<std::thread::id> calls;
  doc.SetOnChanged([&](TfvDocument*) { calls.push_back(std::this_thread::get_id()); });
  const int32_t v = doc.Version();
  std::thread worker([&] {
    doc.Changed();
    doc.Changed();
  });
  worker.join();
  // The counter moves at once on the worker's thread, by one for each call. The notification waits
  // for the main thread's event loop, and two pending ones become one.
  EXPECT_EQ(doc.Version(), v + 2);
  EXPECT_TRUE(calls.empty());
  QCoreApplication::processEvents();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0], std::this_thread::get_id());
}

TEST(TfvDocumentNotify, ChangesOfABusyWorkerReachTheHandlerAfterItEnded)
{
  TfvDocument doc;
  doc.NewEmpty();
  bool workerRunning = false;
  int calls = 0;
  doc.SetOnChanged([&](TfvDocument*) {
    ++calls;
    // Records whether the handler was ever called while the document was still held by the busy
    // work.
    if (FvBusyDocumentInUse(&doc)) workerRunning = true;
  });
  FvBusy(
      "Ändern",
      [&] {
        doc.Changed();
        // The UI thread pumps events meanwhile: once it has run a later call, an unheld
        // notification would have run too.
        std::atomic<bool> uiTurn{false};
        // The lambda refers to a local variable of the worker. The loop below does not end before
        // the call has run, so the variable outlives it.
        QMetaObject::invokeMethod(QCoreApplication::instance(), [&] { uiTurn = true; }, Qt::QueuedConnection);
        while (!uiTurn) std::this_thread::yield();
      },
      false, {}, &doc);
  // Delivers whatever is still queued, so a second notification would show up in the count.
  QCoreApplication::processEvents();
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(workerRunning);
}

TEST(TfvDocumentNotify, DestroyingWithdrawsAQueuedCall)
{
  // Declared outside the block so that it outlives the document; a call that was not withdrawn
  // would still find it and be counted.
  int calls = 0;
  {
    TfvDocument doc;
    doc.SetOnChanged([&](TfvDocument*) { ++calls; });
    std::thread worker([&] { doc.Changed(); });
    // Once the worker is joined its call is queued but not delivered, because no events have run
    // yet. The document then goes first, and a call left in the queue would reach a destroyed
    // object.
    worker.join();
  }
  QCoreApplication::processEvents();
  EXPECT_EQ(calls, 0);
}

TEST(TfvDocumentPreview, ChangesCountOnlyWhileThePreviewIsOn)
{
  TfvDocument doc;
  doc.NewEmpty();
  const int32_t v = doc.Version();
  // With the preview off these settings are stored but do not affect the display, so the counter
  // has to stay.
  doc.SetInkVisible(QStringLiteral("Cyan"), false);
  doc.SetOverprint(false);
  doc.SetInkLimit(300);
  EXPECT_EQ(doc.Version(), v);
  EXPECT_FALSE(doc.InkVisible(QStringLiteral("Cyan")));
  EXPECT_FALSE(doc.Overprint());
  doc.SetPreview(true);
  EXPECT_EQ(doc.Version(), v + 1);
  // Setting the same value again is no change and must not count.
  doc.SetPreview(true);
  EXPECT_EQ(doc.Version(), v + 1);
  doc.SetInkVisible(QStringLiteral("Cyan"), true);
  EXPECT_EQ(doc.Version(), v + 2);
  EXPECT_TRUE(doc.InkVisible(QStringLiteral("Cyan")));
}

TEST(TfvDocumentPageText, CachedPerVersionAndEmptyOnErrors)
{
  TfvDocument doc;
  doc.LoadPdf(QStringLiteral("a.pdf"), MakePdf(2), QString());
  TpdfPageText* first = doc.PageText(0);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(doc.PageText(0), first);
  // The document has two pages. A page that does not exist gives an empty text, not a null pointer
  // or an exception, so callers can use the result directly.
  TpdfPageText* missing = doc.PageText(9);
  ASSERT_NE(missing, nullptr);
  EXPECT_TRUE(missing->Text().isEmpty());
}

// Every page of a long document read once keeps the texts of the pages asked for last; a page
// asked for again moves to the back and outlives the older ones. An evicted page is extracted
// again with the same text.
TEST(TfvDocumentPageText, KeepsTheLastPagesOnly)
{
  TfvDocument doc;
  doc.LoadPdf(QStringLiteral("a.pdf"), MakePdf(100), QString());
  // The text is copied here, as page 0 is evicted during the loop and its object cannot be relied
  // on after that.
  const QString firstText = doc.PageText(0)->Text();
  for (int32_t i = 0; i < 100; ++i) doc.PageText(i);
  EXPECT_EQ(doc.CachedPageTexts(), kFvKeptPageTexts);
  // The oldest text still kept; asking for it moves it to the back. If the constant were 10, pages
  // 90 to 99 would be kept, and this would be page 90.
  TpdfPageText* kept = doc.PageText(100 - kFvKeptPageTexts);
  for (int32_t i = 0; i < kFvKeptPageTexts - 1; ++i) doc.PageText(i);  // evicts all but `kept` and these
  // Getting the same pointer shows that the text was never evicted. With 10 kept, pages 0 to 8
  // have pushed out 91 to 99, and page 90 has stayed.
  EXPECT_EQ(doc.PageText(100 - kFvKeptPageTexts), kept);
  EXPECT_EQ(doc.CachedPageTexts(), kFvKeptPageTexts);
  EXPECT_EQ(doc.PageText(0)->Text(), firstText);
  EXPECT_LE(doc.CachedPageTexts(), kFvKeptPageTexts);
}

}  // namespace
