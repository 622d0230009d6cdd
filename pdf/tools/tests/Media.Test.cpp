// Media annotations: MIME types, safe file names, the listing of made documents, extraction,
// and Sound streams turned into WAVE files that soxi reads and whose samples equal sox's own
// conversion of the raw stream.

#include "pdf/tools/Folvane.Media.h"

#include "pdf/core/Folvane.Filters.h"
#include "platform/testing/FvTestUtil.h"

#include <gtest/gtest.h>

namespace {

struct TNameCase {
  const char* Name;
  const char* In;
  const char* Out;
};
class SafeMediaNameTest : public testing::TestWithParam<TNameCase> {};

TEST_P(SafeMediaNameTest, BareNameOnly)
{
  EXPECT_EQ(PdfSafeMediaFileName(QString::fromUtf8(GetParam().In)), QString::fromUtf8(GetParam().Out));
}

// Both kinds of slash cut off what precedes them. From the remaining name leading dots, colons and
// control characters are dropped, so ".bashrc" becomes "bashrc" and "C:film.mp4" becomes
// "Cfilm.mp4". When nothing is left, as with ".." or a trailing slash, the name is "medium".
INSTANTIATE_TEST_SUITE_P(Names, SafeMediaNameTest,
                         testing::Values(TNameCase{"Plain", "film.mp4", "film.mp4"},
                                         TNameCase{"UnixPath", "/etc/passwd", "passwd"},
                                         TNameCase{"Traversal", "../../.bashrc", "bashrc"},
                                         TNameCase{"WindowsPath", "C:\\Temp\\clip.avi", "clip.avi"},
                                         TNameCase{"DriveOnly", "C:film.mp4", "Cfilm.mp4"},
                                         TNameCase{"Control", "a\nb\tc.mp3", "abc.mp3"},
                                         TNameCase{"DotsOnly", "..", "medium"},
                                         TNameCase{"Empty", "", "medium"},
                                         TNameCase{"TrailingSlash", "ordner/", "medium"}),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(MediaTest, MimeTypesAndKinds)
{
  // The case of the extension does not matter.
  EXPECT_EQ(PdfMediaMimeType(QStringLiteral("Film.MP4")), QStringLiteral("video/mp4"));
  EXPECT_EQ(PdfMediaKindOf(QStringLiteral("video/mp4")), mkVideo);
  // An unknown extension gives an empty type, and the next line shows that an empty type is of
  // kind mkOther. Chaining the two functions therefore works for any file name.
  EXPECT_EQ(PdfMediaMimeType(QStringLiteral("notes.txt")), QString());
  EXPECT_EQ(PdfMediaKindOf(QString()), mkOther);
  // The extension alone separates sound from film here, since m4a and mp4 files share the same
  // container format.
  EXPECT_EQ(PdfMediaMimeType(QStringLiteral("a.m4a")), QStringLiteral("audio/mp4"));
  EXPECT_EQ(PdfMediaKindOf(PdfMediaMimeType(QStringLiteral("x.prc"))), mk3D);
}

// Takes over the dictionary, gives it a rectangle and appends it to the first page's annotations.
// The order of calls is therefore the order in the array. The number returned is that of the
// annotation object.
int32_t AddAnnot(TpdfDocument& ADoc, std::unique_ptr<TpdfDict> AAnnot)
{
  AAnnot->Put(QStringLiteral("Rect"), TpdfArray::FromNumbers({10, 10, 110, 80}));
  const int32_t num = ADoc.AddObject(std::move(AAnnot));
  // The page was just inserted and may have no annotation array yet, hence the true. The insertion
  // test further down passes false and checks for null.
  ADoc.GetPage(0)->Annotations(true)->Add(std::make_unique<TpdfRef>(num, 0));
  return num;
}

// Returns the specification as a direct dictionary for the caller to place. Its data goes into the
// document as an object of its own at once, because PDF streams must be indirect.
std::unique_ptr<TpdfDict> FileSpec(TpdfDocument& ADoc, const QString& AName, const QByteArray& AData)
{
  auto spec = std::make_unique<TpdfDict>();
  spec->PutName(QStringLiteral("Type"), QStringLiteral("Filespec"));
  // The name is stored only under UF, so the listing has to read it from there.
  spec->PutText(QStringLiteral("UF"), AName);
  auto ef = std::make_unique<TpdfDict>();
  ef->PutRef(QStringLiteral("F"), ADoc.AddObject(std::make_unique<TpdfStream>(nullptr, AData)), 0);
  spec->Put(QStringLiteral("EF"), std::move(ef));
  return spec;
}

TEST(MediaTest, ListsScreenRichMediaAnd3DAndExtracts)
{
  TpdfDocument doc;
  doc.InsertPage(0, TpdfRect{0, 0, 300, 300});
  // Screen: the rendition action only under AA/PV, a selector rendition in front of the clip,
  // and a file name that tries to leave the folder.
  auto clip = std::make_unique<TpdfDict>();
  // The structure is built from the inside out, because each Put takes over the finished inner
  // part: clip, media rendition, selector, action, AA, annotation.
  clip->PutName(QStringLiteral("S"), QStringLiteral("MCD"));
  clip->Put(QStringLiteral("D"), FileSpec(doc, QStringLiteral("../../home/film.mp4"), "MP4DATEN"));
  auto media = std::make_unique<TpdfDict>();
  media->PutName(QStringLiteral("S"), QStringLiteral("MR"));
  media->Put(QStringLiteral("C"), std::move(clip));
  auto selector = std::make_unique<TpdfDict>();
  selector->PutName(QStringLiteral("S"), QStringLiteral("SR"));
  auto list = std::make_unique<TpdfArray>();
  list->Add(std::move(media));
  // A selector holds a list of renditions under R, while the action holds a single one under the
  // same key. The search has to deal with both.
  selector->Put(QStringLiteral("R"), std::move(list));
  auto action = std::make_unique<TpdfDict>();
  action->PutName(QStringLiteral("S"), QStringLiteral("Rendition"));
  action->Put(QStringLiteral("R"), std::move(selector));
  auto aa = std::make_unique<TpdfDict>();
  aa->Put(QStringLiteral("PV"), std::move(action));
  auto screen = std::make_unique<TpdfDict>();
  screen->PutName(QStringLiteral("Subtype"), QStringLiteral("Screen"));
  screen->Put(QStringLiteral("AA"), std::move(aa));
  const int32_t screenNum = AddAnnot(doc, std::move(screen));
  // RichMedia: audio first, video second; the video wins.
  auto names = std::make_unique<TpdfArray>();
  // The array alternates between a name and its file specification. The sound comes first, so
  // taking the first entry would give the wrong asset.
  names->Add(TpdfString::CreateText(QStringLiteral("intro.mp3")));
  names->Add(FileSpec(doc, QStringLiteral("intro.mp3"), "MP3"));
  names->Add(TpdfString::CreateText(QStringLiteral("film.mp4")));
  names->Add(FileSpec(doc, QStringLiteral("film.mp4"), "VIDEO"));
  auto assets = std::make_unique<TpdfDict>();
  assets->Put(QStringLiteral("Names"), std::move(names));
  auto content = std::make_unique<TpdfDict>();
  content->Put(QStringLiteral("Assets"), std::move(assets));
  auto rich = std::make_unique<TpdfDict>();
  rich->PutName(QStringLiteral("Subtype"), QStringLiteral("RichMedia"));
  rich->Put(QStringLiteral("RichMediaContent"), std::move(content));
  AddAnnot(doc, std::move(rich));
  // 3D with a PRC stream (a tiny hand-made blob: it is only embedded).
  auto prc = std::make_unique<TpdfStream>(nullptr, QByteArray("PRC\x01\x02", 5));
  prc->Dict()->PutName(QStringLiteral("Subtype"), QStringLiteral("PRC"));
  auto three = std::make_unique<TpdfDict>();
  three->PutName(QStringLiteral("Subtype"), QStringLiteral("3D"));
  three->PutRef(QStringLiteral("3DD"), doc.AddObject(std::move(prc)), 0);
  AddAnnot(doc, std::move(three));
  // Not media.
  auto text = std::make_unique<TpdfDict>();
  // A fourth annotation that must not appear, which is why three items are expected below.
  text->PutName(QStringLiteral("Subtype"), QStringLiteral("Text"));
  AddAnnot(doc, std::move(text));

  // The listing works on the reloaded document, so the structures must survive being written and
  // read. The numbers used below come from this document too.
  auto again = TpdfDocument::LoadFromBytes(doc.SaveToBytes());
  const std::vector<TpdfMediaItem> items = PdfMediaItems(*again);
  // The size is asserted because the lines below index into the list. Items come in the order in
  // which the annotations were added.
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0].Subtype, QStringLiteral("Screen"));
  // The path in front of the name is gone, so the listing already applies the safe name rule.
  EXPECT_EQ(items[0].FileName, QStringLiteral("film.mp4"));
  EXPECT_EQ(items[0].Kind, mkVideo);
  EXPECT_TRUE(items[0].Embedded);
  EXPECT_EQ(PdfMediaData(*again, items[0]), QByteArray("MP4DATEN"));
  EXPECT_EQ(items[1].FileName, QStringLiteral("film.mp4"));
  EXPECT_EQ(PdfMediaData(*again, items[1]), QByteArray("VIDEO"));
  // The 3D annotation carries no file name. A default name is used, with the extension that fits
  // the stream's Subtype.
  EXPECT_EQ(items[2].FileName, QStringLiteral("modell.prc"));
  EXPECT_EQ(items[2].MimeType, QStringLiteral("model/prc"));
  EXPECT_EQ(PdfMediaData(*again, items[2]), QByteArray("PRC\x01\x02", 5));
  TpdfMediaItem one;
  EXPECT_TRUE(PdfMediaItemOf(*again, 0, items[0].AnnotNum, one));
  // For a number that is no media annotation on that page the lookup returns false instead of
  // throwing.
  EXPECT_FALSE(PdfMediaItemOf(*again, 0, 99999, one));
  (void)screenNum;
}

// A Sound annotation with 16-bit big-endian unsigned samples: soxi reads the declared format and
// the samples equal sox's conversion of the same raw bytes.
TEST(MediaTest, SoundBecomesWaveThatSoxAgreesWith)
{
  FV_REQUIRE_TOOL("sox");
  FV_REQUIRE_TOOL("soxi");
  QByteArray raw;
  for (int i = 0; i < 4000; ++i) {
    // The values swing by 12000 around the midpoint 32768, so they stay between 20768 and 44768
    // and nothing wraps in 16 bits.
    const uint16_t v = uint16_t(32768 + int(12000 * std::sin(i * 0.05)));
    // High byte first, the byte order of samples in a PDF sound stream.
    raw.append(char(v >> 8)).append(char(v & 0xFF));
  }
  TpdfDocument doc;
  doc.InsertPage(0, TpdfRect{0, 0, 300, 300});
  auto sound = std::make_unique<TpdfStream>(nullptr, raw);
  // No encoding is set, so the default applies, in which samples are unsigned. With two channels
  // the 4000 samples form 2000 frames.
  sound->Dict()->PutInt(QStringLiteral("R"), 11025);
  sound->Dict()->PutInt(QStringLiteral("C"), 2);
  sound->Dict()->PutInt(QStringLiteral("B"), 16);
  auto annot = std::make_unique<TpdfDict>();
  annot->PutName(QStringLiteral("Subtype"), QStringLiteral("Sound"));
  annot->PutRef(QStringLiteral("Sound"), doc.AddObject(std::move(sound)), 0);
  AddAnnot(doc, std::move(annot));
  const std::vector<TpdfMediaItem> items = PdfMediaItems(doc);
  ASSERT_EQ(items.size(), 1u);
  // A Sound annotation has no file name either, so it gets a default one.
  EXPECT_EQ(items[0].FileName, QStringLiteral("ton.wav"));
  const QByteArray wave = PdfMediaData(doc, items[0]);
  const QString dir = FvTestTempDir();
  ASSERT_TRUE(FvTestWriteFile(dir + "/ton.wav", wave));
  ASSERT_TRUE(FvTestWriteFile(dir + "/roh.raw", raw));
  EXPECT_EQ(FvTestRunTool("soxi", {"-r", dir + "/ton.wav"}).Stdout.trimmed(), QByteArray("11025"));
  EXPECT_EQ(FvTestRunTool("soxi", {"-c", dir + "/ton.wav"}).Stdout.trimmed(), QByteArray("2"));
  EXPECT_EQ(FvTestRunTool("soxi", {"-b", dir + "/ton.wav"}).Stdout.trimmed(), QByteArray("16"));
  // Tells sox how to read the raw bytes, as unsigned and high byte first, and asks for signed
  // samples with the low byte first, the form a 16-bit WAVE file uses.
  ASSERT_EQ(FvTestRunTool("sox", {"-t", "raw", "-r", "11025", "-c", "2", "-b", "16", "-e", "unsigned-integer", "-B",
                                  dir + "/roh.raw", "-e", "signed-integer", "-L", "-t", "raw", dir + "/sox.raw"})
                .ExitCode,
            0);
  // The first 44 bytes are the WAVE header: 12 for RIFF, 24 for the format chunk and 8 for the
  // data chunk's head. The first sample, 32768 or 80 00 in the stream, is silence and must become
  // 00 00.
  EXPECT_EQ(wave.mid(44), FvTestReadFile(dir + "/sox.raw"));
  // muLaw: format tag 7, 8 bits.
  TpdfStream mu(nullptr, QByteArray(10, '\x7F'));
  mu.Dict()->PutName(QStringLiteral("E"), QStringLiteral("muLaw"));
  const QByteArray muWave = PdfSoundToWave(doc, &mu);
  // In the 44-byte header the format tag starts at byte 20 and the bits per sample at byte 34.
  // Both are stored low byte first, so one byte is enough for these small values.
  EXPECT_EQ(uint8_t(muWave[20]), 7);
  EXPECT_EQ(uint8_t(muWave[34]), 8);
}

}  // namespace

namespace {

// One row per file type. The extension in File is all that tells PdfInsertMedia which kind of
// annotation to build, as the data is the same in each case.
struct TInsertCase {
  const char* Name;
  const char* File;
  const char* Subtype;  // of the annotation
  const char* Mime;
};
class InsertMediaTest : public testing::TestWithParam<TInsertCase> {};

// Inserted, saved, read back: listed with the MIME type and extracted byte for byte.
TEST_P(InsertMediaTest, RoundTrip)
{
  TpdfDocument doc;
  // Starts below 1.7 so that the check after the insertion shows the version being raised.
  doc.SetVersion(QStringLiteral("1.4"));
  doc.InsertPage(0, TpdfRect{0, 0, 400, 400});
  QByteArray data;
  // As 37 is odd, i * 37 runs through all 256 byte values before it repeats. Zero bytes and line
  // ends are among them, so data cut short or altered as text would be noticed.
  for (int i = 0; i < 3000; ++i) data.append(char((i * 37) & 0xFF));
  const int32_t num = PdfInsertMedia(doc, 0, TpdfRect{50, 50, 250, 200}, QString::fromLatin1(GetParam().File), data);
  EXPECT_EQ(doc.Version(), QStringLiteral("1.7"));
  TpdfArray* annots = doc.GetPage(0)->Annotations(false);
  ASSERT_NE(annots, nullptr);
  // The number returned must be that of the annotation itself, appended at the end of the page's
  // array, and not that of the embedded file.
  EXPECT_EQ(PdfAs<TpdfRef>(annots->GetItem(annots->Count() - 1))->Num(), num);
  const QByteArray saved = doc.SaveToBytes();
  FvTestWriteFile(FvTestTempDir() + QStringLiteral("/medium-%1.pdf").arg(GetParam().Name), saved);
  // Reads the bytes in memory and not the file written above.
  auto again = TpdfDocument::LoadFromBytes(saved);
  const std::vector<TpdfMediaItem> items = PdfMediaItems(*again);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].Subtype, QString::fromLatin1(GetParam().Subtype));
  EXPECT_EQ(items[0].MimeType, QString::fromLatin1(GetParam().Mime));
  EXPECT_EQ(PdfMediaData(*again, items[0]), data);
}

// Film and sound both become Screen annotations, while the two model formats become 3D
// annotations.
INSTANTIATE_TEST_SUITE_P(Files, InsertMediaTest,
                         testing::Values(TInsertCase{"Mp4", "clip.mp4", "Screen", "video/mp4"},
                                         TInsertCase{"Webm", "clip.webm", "Screen", "video/webm"},
                                         TInsertCase{"Mp3", "lied.mp3", "Screen", "audio/mpeg"},
                                         TInsertCase{"Prc", "teil.prc", "3D", "model/prc"},
                                         TInsertCase{"U3d", "teil.u3d", "3D", "model/u3d"}),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(InsertMediaTest, UnsupportedTypeChangesNothing)
{
  TpdfDocument doc;
  doc.InsertPage(0, TpdfRect{0, 0, 400, 400});
  // The highest object number shows whether a refused call has left new objects in the document,
  // even ones nothing refers to.
  const int32_t before = doc.MaxObjectNumber();
  try {
    PdfInsertMedia(doc, 0, TpdfRect{0, 0, 100, 100}, QStringLiteral("readme.txt"), "x");
    FAIL() << "no error";
  } catch (const EpdfError& e) {
    EXPECT_EQ(QString::fromUtf8(e.what()), QStringLiteral("Dateityp wird als Medium nicht unterstützt."));
  }
  // The type is accepted here, but page index 3 does not exist in a document with one page.
  EXPECT_THROW(PdfInsertMedia(doc, 3, TpdfRect{0, 0, 100, 100}, QStringLiteral("a.mp4"), "x"), EpdfError);
  // Covers both refusals, so each has to be decided before the first object is added.
  EXPECT_EQ(doc.MaxObjectNumber(), before);
}

}  // namespace

namespace {

// Real media made by ffmpeg: inserted into a saved file that qpdf accepts, listed with its MIME
// type, and extracted byte for byte into a file ffprobe still reads as the same stream.
TEST(InsertMediaTest, FfmpegFilesRoundTripThroughASavedFile)
{
  FV_REQUIRE_TOOL("ffmpeg");
  FV_REQUIRE_TOOL("ffprobe");
  FV_REQUIRE_TOOL("qpdf");
  const QString dir = FvTestTempDir();
  const struct {
    const char* File;
    // The ffmpeg arguments that generate the input, so no media files have to be kept for the
    // test.
    QStringList Source;
    const char* Mime;
    const char* Codec;
  } media[] = {
      {"film.mp4", {"-f", "lavfi", "-i", "testsrc=duration=1:size=64x48:rate=10", "-pix_fmt", "yuv420p"}, "video/mp4", "h264"},
      {"ton.mp3", {"-f", "lavfi", "-i", "sine=frequency=440:duration=1"}, "audio/mpeg", "mp3"},
  };
  TpdfDocument doc;
  doc.InsertPage(0, TpdfRect{0, 0, 400, 400});
  for (const auto& m : media) {
    const QString path = dir + u'/' + QLatin1StringView(m.File);
    // With -nostdin ffmpeg does not wait for keys on the test's standard input. The format follows
    // from the extension of the output path.
    const TFvToolResult made = FvTestRunTool("ffmpeg", QStringList{"-nostdin", "-loglevel", "error"} + m.Source + QStringList{path});
    ASSERT_EQ(made.ExitCode, 0) << made.Stderr.toStdString();
    // Both files go onto the same page, one after the other, so the item at index i belongs to row
    // i of the table.
    PdfInsertMedia(doc, 0, TpdfRect{50, 50, 250, 200}, QLatin1StringView(m.File), FvTestReadFile(path));
  }
  const QString pdf = dir + QStringLiteral("/medien.pdf");
  ASSERT_TRUE(FvTestWriteFile(pdf, doc.SaveToBytes()));
  const TFvToolResult check = FvTestRunTool("qpdf", {"--check", pdf});
  EXPECT_EQ(check.ExitCode, 0) << check.Stdout.toStdString() << check.Stderr.toStdString();
  auto again = TpdfDocument::LoadFromFile(pdf);
  const std::vector<TpdfMediaItem> items = PdfMediaItems(*again);
  ASSERT_EQ(items.size(), std::size(media));
  for (size_t i = 0; i < items.size(); ++i) {
    SCOPED_TRACE(media[i].File);
    EXPECT_EQ(items[i].MimeType, QLatin1StringView(media[i].Mime));
    const QByteArray data = PdfMediaData(*again, items[i]);
    // Compared with the file ffmpeg wrote and not with a copy in memory, so the whole way through
    // the saved PDF is covered.
    EXPECT_EQ(data, FvTestReadFile(dir + u'/' + QLatin1StringView(media[i].File)));
    // The prefix keeps the extracted file from overwriting the original it is compared with.
    const QString out = dir + QStringLiteral("/aus-") + QLatin1StringView(media[i].File);
    ASSERT_TRUE(FvTestWriteFile(out, data));
    // With p=0 the csv output leaves out the section name, so stdout holds nothing but the codec
    // name. Each file has a single stream and therefore gives one line.
    const TFvToolResult probe = FvTestRunTool("ffprobe", {"-v", "error", "-show_entries", "stream=codec_name", "-of", "csv=p=0", out});
    EXPECT_EQ(probe.Stdout.trimmed(), QByteArray(media[i].Codec));
  }
}

}  // namespace
