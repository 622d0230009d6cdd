// Emoji images: the shipped archive against Unicode's emoji-test.txt (Debian unicode-data) and
// its pixels against ImageMagick; asset folders, damaged archives and the caps.

#include "html/dom/FvHtml.Text.h"
#include "html/kernel/FvHtml.Kernel.Emoji.h"
#include "platform/testing/FvTestUtil.h"
#include "platform/zip/FvZip.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

const QString kShipped = QStringLiteral(FV_SOURCE_DIR "/Assets/Emojis/ombmail-emojis.zip");

QString U(std::initializer_list<char32_t> ACps)
{
  QString S;
  for (char32_t C : ACps) S += QString::fromUcs4(&C, 1);
  return S;
}

QByteArray Png(QSize ASize, QColor AColor)
{
  QImage I(ASize, QImage::Format_ARGB32);
  I.fill(AColor);
  QByteArray B;
  QBuffer Buf(&B);
  Buf.open(QIODevice::WriteOnly);
  I.save(&Buf, "png");
  return B;
}

// Pixels painted inside and outside a box of ASide at (ASide, ASide) on a canvas of 3 x ASide.
struct TPainted {
  bool Drawn = false;
  int Inside = 0;
  int Outside = 0;
};

template <typename TDraw>
TPainted PaintInBox(int ASide, TDraw ADraw)
{
  QImage Canvas(3 * ASide, 3 * ASide, QImage::Format_ARGB32_Premultiplied);
  Canvas.fill(Qt::transparent);
  TPainted R;
  {
    QPainter P(&Canvas);
    R.Drawn = ADraw(&P, QRectF(ASide, ASide, ASide, ASide));
  }
  for (int Y = 0; Y < Canvas.height(); ++Y)
    for (int X = 0; X < Canvas.width(); ++X)
      if (qAlpha(Canvas.pixel(X, Y)) != 0)
        ++((X >= ASide && X < 2 * ASide && Y >= ASide && Y < 2 * ASide) ? R.Inside : R.Outside);
  return R;
}

// Each test starts without assets and chooses its own through the environment variable.
class EmojiAssets : public testing::Test {
protected:
  void SetUp() override { Use(QString()); }
  void TearDown() override
  {
    qunsetenv("OMBMAIL_EMOJI_ASSETS");
    ResetEmojiAssets();
  }
  static void Use(const QString& ALocation, const TEmojiAssetLimits& ALimits = {})
  {
    if (ALocation.isEmpty())
      qunsetenv("OMBMAIL_EMOJI_ASSETS");
    else
      qputenv("OMBMAIL_EMOJI_ASSETS", ALocation.toLocal8Bit());
    ResetEmojiAssets(ALimits);
  }
  static QString Key(QStringView AText)
  {
    QImage I;
    QString K;
    return TryGetEmojiBitmap(AText, I, K) ? K : QString();
  }
};

// Every fully-qualified sequence is found through its candidate keys in the shipped archive
// and drawn into a box of EmojiAdvanceWidth and nowhere else.
TEST_F(EmojiAssets, ShippedArchiveHasEveryFullyQualifiedSequence)
{
  QFile F(QStringLiteral("/usr/share/unicode/emoji/emoji-test.txt"));
  if (!F.exists()) FV_TEST_MISSING("needs Debian unicode-data");
  ASSERT_TRUE(F.open(QIODevice::ReadOnly));
  Use(kShipped);
  const int Side = int(EmojiAdvanceWidth(16));
  int Checked = 0, ByBase = 0;
  QStringList Lacking;
  for (const QByteArray& Line : F.readAll().split('\n')) {
    if (Line.startsWith('#') || !Line.contains("; fully-qualified")) continue;
    QString Cluster;
    for (const QByteArray& H : Line.left(Line.indexOf(';')).simplified().split(' ')) {
      const char32_t C = char32_t(H.toUInt(nullptr, 16));
      Cluster += QString::fromUcs4(&C, 1);
    }
    ++Checked;
    const QStringList Candidates = EmojiAssetKeyCandidates(Cluster);
    QImage Image;
    QString K;
    if (!TryGetEmojiBitmap(Cluster, Image, K)) {
      Lacking << QString::fromUtf8(Line.mid(Line.indexOf('#') + 1).trimmed());
      continue;
    }
    EXPECT_TRUE(Candidates.contains(K)) << K.toStdString();
    if (Candidates.indexOf(K) > 1) ++ByBase;
    EXPECT_EQ(Image.size(), QSize(72, 72)) << K.toStdString();
    const TPainted R = PaintInBox(Side, [&](QPainter* P, QRectF Box) { return DrawEmojiBitmap(P, Cluster, Box, 1); });
    EXPECT_TRUE(R.Drawn && R.Inside > 0 && R.Outside == 0) << K.toStdString() << " " << R.Inside << "/" << R.Outside;
  }
  std::cout << "emoji-test.txt: " << Checked << " fully-qualified sequences, " << ByBase
            << " by a base image, lacking: " << Lacking.size() << "\n";
  for (const QString& L : Lacking) std::cout << "  lacking: " << L.toStdString() << "\n";
  EXPECT_GT(Checked, 3000);
  EXPECT_TRUE(Lacking.isEmpty());
  const TEmojiAssetStats S = EmojiAssetStats();
  EXPECT_TRUE(S.ArchiveOpen);
  EXPECT_EQ(QFileInfo(S.Location), QFileInfo(kShipped));
  EXPECT_EQ(S.Loads, Checked);  // one read per sequence: no key is read twice
  EXPECT_LE(S.CachedBytes, TEmojiAssetLimits().MaxCacheBytes);
}

// The build puts the archive where the program looks: beside it.
TEST_F(EmojiAssets, BuildPutsArchiveBesideProgram)
{
  const QByteArray Beside = FvTestReadFile(QStringLiteral(FV_BINARY_DIR "/Assets/Emojis/ombmail-emojis.zip"));
  EXPECT_FALSE(Beside.isEmpty());
  EXPECT_TRUE(Beside == FvTestReadFile(kShipped));
}

// The pixels of a few archive entries equal ImageMagick's decoding of the same bytes (unzip -p).
TEST_F(EmojiAssets, PixelsAgreeWithImageMagickOracle)
{
  if (!FvTestHaveTool(QStringLiteral("unzip")) || !FvTestHaveTool(QStringLiteral("convert"))) return;
  Use(kShipped);
  const struct { const char* Name; QString Cluster; const char* Entry; } Cases[] = {
      {"grinning", U({0x1F600}), "1f600.png"},
      {"heart", U({0x2764, 0xFE0F}), "2764.png"},
      {"flag_de", U({0x1F1E9, 0x1F1EA}), "1f1e9-1f1ea.png"},
      {"keycap", U({'1', 0xFE0F, 0x20E3}), "31-20e3.png"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    QImage Ours;
    QString K;
    ASSERT_TRUE(TryGetEmojiBitmap(C.Cluster, Ours, K));
    const TFvToolResult Bytes = FvTestRunTool(QStringLiteral("unzip"), {QStringLiteral("-p"), kShipped, QString::fromLatin1(C.Entry)});
    ASSERT_EQ(Bytes.ExitCode, 0);
    const TFvToolResult Rgba = FvTestRunTool(QStringLiteral("convert"), {QStringLiteral("png:-"), QStringLiteral("-depth"), QStringLiteral("8"), QStringLiteral("rgba:-")}, Bytes.Stdout);
    ASSERT_EQ(Rgba.ExitCode, 0);
    ASSERT_EQ(Rgba.Stdout.size(), Ours.width() * Ours.height() * 4);
    const auto* Px = reinterpret_cast<const uchar*>(Rgba.Stdout.constData());
    int Worst = 0;
    for (int Y = 0; Y < Ours.height(); ++Y)
      for (int X = 0; X < Ours.width(); ++X) {
        const uchar* M = Px + 4 * (Y * Ours.width() + X);
        const QRgb O = Ours.pixel(X, Y);  // premultiplied, read back as ARGB
        const int A = M[3];
        Worst = std::max(Worst, std::abs(qAlpha(O) - A));
        if (A == 255)
          Worst = std::max({Worst, std::abs(qRed(O) - M[0]), std::abs(qGreen(O) - M[1]), std::abs(qBlue(O) - M[2])});
      }
    EXPECT_LE(Worst, 1);
  }
}

// Asset folders and archives made by the test: the order of the candidate keys decides.
TEST_F(EmojiAssets, CandidateKeysFallBackInOrder)
{
  const QString Dir = FvTestTempDir();
  for (const char* Name : {"1f44d", "1f468", "2764"}) FvTestWriteFile(Dir + u'/' + QLatin1String(Name) + ".png", Png({8, 8}, Qt::red));
  Use(Dir);
  const QString Family = U({0x1F468, 0x200D, 0x1F469, 0x200D, 0x1F467});
  EXPECT_EQ(Key(U({0x1F44D, 0x1F3FD})), QStringLiteral("1f44d"));  // skin tone absent: the base image
  EXPECT_EQ(Key(Family), QStringLiteral("1f468"));                  // the first person of a family
  EXPECT_EQ(Key(U({0x2764, 0xFE0F})), QStringLiteral("2764"));
  EXPECT_EQ(Key(U({0x1F600})), QString());
  EXPECT_EQ(Key(u"plain text"), QString());
  EXPECT_EQ(EmojiAssetStats().Location, QFileInfo(Dir).absoluteFilePath());

  // Entries in subfolders and with upper-case names answer their lower-case base name.
  const QString Zip = Dir + QStringLiteral("/sub.zip");
  FvTestWriteFile(Zip, ZipWrite({QStringLiteral("72x72/1F600.PNG"), QStringLiteral("x\\1f601.png"), QStringLiteral("1f602.txt")},
                                {Png({4, 4}, Qt::blue), Png({4, 4}, Qt::green), QByteArray("1f602")}));
  Use(Zip);
  EXPECT_EQ(Key(U({0x1F600})), QStringLiteral("1f600"));
  EXPECT_EQ(Key(U({0x1F601})), QStringLiteral("1f601"));
  EXPECT_EQ(Key(U({0x1F602})), QString());
  EXPECT_EQ(EmojiAssetStats().IndexedImages, 2);
}

// Without any assets nothing is read, and text without emoji never looks.
TEST_F(EmojiAssets, NoLocationReadsNothing)
{
  Use(QStringLiteral("/nonexistent/emoji/assets"));
  for (int I = 0; I < 3; ++I) EXPECT_EQ(Key(U({0x1F600})), QString());
  const TEmojiAssetStats S = EmojiAssetStats();
  EXPECT_TRUE(S.Location.isEmpty());
  EXPECT_EQ(S.Loads, 0);
  EXPECT_FALSE(DrawEmojiBitmap(nullptr, U({0x1F600}), QRectF(0, 0, 10, 10), 1));
}

// A damaged archive or image never raises: the emoji is not found, the cluster is drawn as text
// in the emoji font, and a failed key is not read again.
TEST_F(EmojiAssets, DamagedArchivesFallBackToText)
{
  if (!QFontDatabase::families().contains(QStringLiteral("Noto Color Emoji")))
    FV_TEST_MISSING("needs Debian fonts-noto-color-emoji");
  const QByteArray Shipped = FvTestReadFile(kShipped);
  ASSERT_FALSE(Shipped.isEmpty());
  QByteArray BadCrc = ZipWrite({QStringLiteral("1f600.png")}, {Png({72, 72}, Qt::yellow)});
  BadCrc[BadCrc.indexOf("1f600.png") + 9 + 20] ^= 0x55;  // inside the deflated data
  const struct { const char* Name; QByteArray Bytes; } Cases[] = {
      {"truncated", Shipped.left(Shipped.size() / 2)},
      {"tail_only", Shipped.right(4096)},
      {"garbage", QByteArray(70000, '\x5a')},
      {"empty", QByteArray()},
      {"png_garbage", ZipWrite({QStringLiteral("1f600.png")}, {QByteArray(5000, '\x89')})},
      {"png_truncated", ZipWrite({QStringLiteral("1f600.png")}, {Png({72, 72}, Qt::yellow).left(60)})},
      {"bad_crc", BadCrc},
  };
  const QString Dir = FvTestTempDir();
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    const QString Path = Dir + u'/' + QLatin1String(C.Name) + ".zip";
    ASSERT_TRUE(FvTestWriteFile(Path, C.Bytes));
    Use(Path);
    EXPECT_EQ(Key(U({0x1F600})), QString());
    const int Loads = EmojiAssetStats().Loads;
    EXPECT_EQ(Key(U({0x1F600})), QString());
    EXPECT_EQ(EmojiAssetStats().Loads, Loads);
    const TPainted R = PaintInBox(32, [](QPainter* P, QRectF Box) { return DrawEmojiCluster(P, U({0x1F600}), Box, 1); });
    EXPECT_TRUE(R.Drawn);
    EXPECT_GT(R.Inside, 50);
  }
}

// Decoded bytes stay under the cap (least recently used out), images handed out survive their
// eviction, huge images are decoded small and the missing keys are bounded.
TEST_F(EmojiAssets, CachesStayBounded)
{
  TEmojiAssetLimits L;
  L.MaxCacheBytes = 10 * 72 * 72 * 4;
  L.MaxMissingKeys = 16;
  Use(kShipped, L);
  QImage First;
  QString K;
  ASSERT_TRUE(TryGetEmojiBitmap(U({0x1F600}), First, K));
  for (char32_t C = 0x1F601; C < 0x1F650; ++C) {
    QImage I;
    EXPECT_TRUE(TryGetEmojiBitmap(QString::fromUcs4(&C, 1), I, K));
  }
  TEmojiAssetStats S = EmojiAssetStats();
  EXPECT_LE(S.CachedBytes, L.MaxCacheBytes);
  EXPECT_LE(S.CachedImages, 10);
  EXPECT_EQ(First.size(), QSize(72, 72));
  EXPECT_NE(qAlpha(First.pixel(36, 36)), 0);
  for (char32_t C = 0x1F030; C < 0x1F094; ++C) (void)Key(QString::fromUcs4(&C, 1));  // domino tiles: none shipped
  EXPECT_LE(EmojiAssetStats().MissingKeys, 16);

  const QString Dir = FvTestTempDir();
  FvTestWriteFile(Dir + QStringLiteral("/1f600.png"), Png({3000, 1500}, Qt::red));
  Use(Dir);
  QImage Huge;
  ASSERT_TRUE(TryGetEmojiBitmap(U({0x1F600}), Huge, K));
  EXPECT_EQ(Huge.size(), QSize(256, 128));
}

}  // namespace
