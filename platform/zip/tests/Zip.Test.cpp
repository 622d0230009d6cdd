/*
 * Checks the ZIP reader and writer against each other, against outside tools and against bad
 * input. Archives from ZipWrite are read back by TzipReader, unzip and Python, and an archive made
 * by Python is read by TzipReader. The parameterised cases start from one good archive, alter its
 * bytes or the limits, and expect EzipError either on opening or on reading the first entry.
 */
#include "platform/testing/FvTestUtil.h"
#include "platform/zip/FvZip.h"

#include <gtest/gtest.h>

namespace {

// Paired by index with KNames: XML, an empty entry, a long compressible run, and binary data whose
// explicit length of 10 keeps the leading zero byte.
QList<QByteArray> SampleDatas() {
  return {QByteArray("<?xml version=\"1.0\"?><a/>"), QByteArray(), QByteArray(100000, 'x'),
          QByteArray("\x00\x01\xff binary", 10)};
}
const QStringList KNames = {QStringLiteral("[Content_Types].xml"), QStringLiteral("leer.txt"),
                            QStringLiteral("word/größe.xml"), QStringLiteral("media/bin")};

// Python's zipfile as the outside reader and writer.
TFvToolResult Python(const QString& AScript) {
  return FvTestRunTool(QStringLiteral("python3"), {QStringLiteral("-c"), AScript});
}

TEST(Zip, WrittenArchivePassesUnzipAndRoundTrips) {
  const QByteArray zip = ZipWrite(KNames, SampleDatas());
  const QString path = FvTestTempDir() + QStringLiteral("/a.zip");
  ASSERT_TRUE(FvTestWriteFile(path, zip));
  TzipReader r(zip);
  // Compares the order as well as the names, and the non-ASCII one depends on the UTF-8 flag.
  ASSERT_EQ(r.Names(), KNames);
  for (int i = 0; i < KNames.size(); ++i) EXPECT_EQ(r.Read(KNames[i]), SampleDatas()[i]) << i;
  FV_REQUIRE_TOOL("unzip");
  const TFvToolResult t = FvTestRunTool(QStringLiteral("unzip"), {QStringLiteral("-t"), path});
  EXPECT_EQ(t.ExitCode, 0) << t.Stdout.toStdString();
  FV_REQUIRE_TOOL("python3");
  const TFvToolResult p = Python(QStringLiteral(
      "import zipfile\nz=zipfile.ZipFile('%1')\n"
      "print('|'.join(n+'='+str(len(z.read(n))) for n in z.namelist()))").arg(path));
  EXPECT_EQ(QString::fromUtf8(p.Stdout).trimmed(),
            QStringLiteral("[Content_Types].xml=25|leer.txt=0|word/größe.xml=100000|media/bin=10"));
}

// ZipInfo defaults to stored, so the two entries cover both methods Read supports. The 9-byte
// archive comment moves the end record forward, which makes the reader search for it.
TEST(Zip, ReadsPythonArchivesStoredAndDeflated) {
  FV_REQUIRE_TOOL("python3");
  const QString path = FvTestTempDir() + QStringLiteral("/py.zip");
  const TFvToolResult p = Python(QStringLiteral(
      "import zipfile\nz=zipfile.ZipFile('%1','w')\n"
      "z.writestr(zipfile.ZipInfo('s.txt'),'stored text')\n"
      "z.writestr('d.txt','deflated '*50,compress_type=zipfile.ZIP_DEFLATED)\n"
      "z.comment=b'a comment'\nz.close()").arg(path));
  ASSERT_EQ(p.ExitCode, 0) << p.Stderr.toStdString();
  TzipReader r(FvTestReadFile(path));
  EXPECT_EQ(r.Read(QStringLiteral("s.txt")), QByteArray("stored text"));
  EXPECT_EQ(r.Read(QStringLiteral("d.txt")), QByteArray("deflated ").repeated(50));
}

// Patches a little-endian 32-bit value into a copy.
QByteArray Patched32(QByteArray AData, qsizetype APos, uint32_t AValue) {
  // Lowest byte first: 1000 (0x3E8) becomes E8 03 00 00.
  for (int i = 0; i < 4; ++i) AData[APos + i] = char((AValue >> (8 * i)) & 0xFF);
  return AData;
}

// Name becomes part of the test name, so it must be unique and alphanumeric. FailsOnOpen says
// whether the constructor or Read(0) has to raise.
struct TBadCase {
  const char* Name;
  std::function<void(QByteArray&, TzipLimits&)> Make;
  bool FailsOnOpen;
};

class ZipCaps : public testing::TestWithParam<TBadCase> {};

TEST_P(ZipCaps, Raises) {
  // The 4 MiB of zeros pack very small but exceed both lowered size caps, and the two-byte name
  // "bb" trips a name limit of 1 that "a" passes.
  QByteArray zip = ZipWrite({QStringLiteral("a"), QStringLiteral("bb")},
                            {QByteArray(4 * 1024 * 1024, '\0'), QByteArray("hello")});
  TzipLimits limits;
  GetParam().Make(zip, limits);
  if (GetParam().FailsOnOpen) {
    EXPECT_THROW(TzipReader(zip, limits), EzipError);
    return;
  }
  // Outside EXPECT_THROW on purpose: for these cases opening has to succeed, and an exception here
  // fails the test.
  TzipReader r(zip, limits);
  EXPECT_THROW(r.Read(0), EzipError);
}

// Offsets into the archive written above: entry "a" starts at 0 with its CRC at 14 and sizes
// at 18/22; the central directory starts at the offset the end record holds.
INSTANTIATE_TEST_SUITE_P(
    Bad, ZipCaps,
    testing::Values(
        TBadCase{"TooManyEntries", [](QByteArray&, TzipLimits& L) { L.MaxEntries = 1; }, true},
        TBadCase{"NameTooLong", [](QByteArray&, TzipLimits& L) { L.MaxNameLength = 1; }, true},
        TBadCase{"BombPastEntryCap", [](QByteArray&, TzipLimits& L) { L.MaxEntrySize = 1024 * 1024; }, false},
        TBadCase{"BombPastTotalCap", [](QByteArray&, TzipLimits& L) { L.MaxTotalSize = 1024; }, false},
        TBadCase{"DeclaredSizeLies",
                 [](QByteArray& Z, TzipLimits&) {
                   // The inner search finds the directory record of "bb", the outer one continues
                   // before it and finds that of "a". The directory is patched because Read takes
                   // the declared size from there; 24 is that field's offset.
                   const qsizetype cd = Z.lastIndexOf(QByteArray("PK\x01\x02", 4), Z.lastIndexOf(QByteArray("PK\x01\x02", 4)) - 1);
                   Z = Patched32(Z, cd + 24, 1000);
                 },
                 false},
        TBadCase{"CrcWrong",
                 [](QByteArray& Z, TzipLimits&) {
                   const qsizetype cd = Z.lastIndexOf(QByteArray("PK\x01\x02", 4), Z.lastIndexOf(QByteArray("PK\x01\x02", 4)) - 1);
                   // Offset 16 holds the CRC. The data still inflates to its full size, so only
                   // the final checksum comparison can reject it.
                   Z = Patched32(Z, cd + 16, 0x12345678);
                 },
                 false},
        TBadCase{"Truncated", [](QByteArray& Z, TzipLimits&) { Z.chop(30); }, true},
        TBadCase{"NotZip", [](QByteArray& Z, TzipLimits&) { Z = QByteArray(100, 'z'); }, true}),
    [](const testing::TestParamInfo<TBadCase>& I) { return std::string(I.param.Name); });

}  // namespace
