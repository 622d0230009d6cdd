// Stream data parked in a temporary file: written and read back byte for byte, and every
// failure of the file an error rather than short or missing data.
#include "pdf/core/Folvane.Objects.h"
#include "pdf/core/Folvane.SpillFile.h"
#include "platform/testing/FvTestUtil.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>

namespace {


QByteArray Written(const TpdfObject& AObject, bool AEncrypt)
{
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  TpdfOutput out(&buffer);
  if (AEncrypt) out.SetEncryptStream([](const QByteArray& A) { return "ENC:" + A; });
  AObject.WriteTo(out);
  return bytes;
}

std::unique_ptr<TpdfStream> FilteredStream()
{
  auto s = std::make_unique<TpdfStream>();
  s->Dict()->PutName(QStringLiteral("Filter"), QStringLiteral("FlateDecode"));
  return s;
}


// Accepts ALimit bytes, then refuses every write like a full disk.
class TFullDevice final : public QBuffer {
public:
  explicit TFullDevice(qint64 ALimit) : FLimit(ALimit) { open(QIODevice::ReadWrite); }

protected:
  qint64 writeData(const char* AData, qint64 ACount) override
  {
    if (pos() + ACount > FLimit) {
      setErrorString(QStringLiteral("Kein Platz mehr"));
      return -1;
    }
    return QBuffer::writeData(AData, ACount);
  }

private:
  qint64 FLimit;
};

}  // namespace

TEST(PdfSpillFileTest, SpilledDataIsWrittenAndReadBackExactly)
{
  const QString dir = FvTestTempDir() + QStringLiteral("/spill");
  ASSERT_TRUE(QDir().mkpath(dir));
  const TFvEnvOverride tmp("TMPDIR", dir.toLocal8Bit());  // QDir::tempPath() follows it
  auto file = std::make_shared<TpdfSpillFile>();
  int64_t total = 0;
  // Empty, small, and more than two of the pieces WriteTo passes on.
  for (const QByteArray& data : {QByteArray(), QByteArray("abc"), FvTestNoise(TpdfSpillFile::kPiece * 2 + 777)}) {
    SCOPED_TRACE(data.size());
    auto plain = FilteredStream();
    plain->SetData(data);
    auto spilled = FilteredStream();
    spilled->SpillData(file, data);
    total += data.size();
    EXPECT_EQ(file->Size(), total);
    EXPECT_EQ(spilled->DataSize(), data.size());
    EXPECT_EQ(Written(*spilled, false), Written(*plain, false));
    EXPECT_EQ(Written(*spilled, true), Written(*plain, true));
    EXPECT_TRUE(spilled->IsSpilled());  // writing does not bring the data back into memory
    const std::unique_ptr<TpdfObject> clone = spilled->Clone();
    EXPECT_TRUE(clone->As<TpdfStream>()->IsSpilled());
    EXPECT_EQ(spilled->Data(), data);
    EXPECT_FALSE(spilled->IsSpilled());
    EXPECT_EQ(clone->As<TpdfStream>()->Data(), data);  // the shared part is still there
    clone->As<TpdfStream>()->SpillData(file, "xyz");
    clone->As<TpdfStream>()->SetData("neu");
    EXPECT_FALSE(clone->As<TpdfStream>()->IsSpilled());
    EXPECT_EQ(clone->As<TpdfStream>()->Data(), "neu");
    total += 3;
  }
  // Unnamed or removed with its object: nothing stays behind in the folder.
  file.reset();
  EXPECT_TRUE(QDir(dir).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden | QDir::System).isEmpty());
}

TEST(PdfSpillFileTest, FailuresOfTheFileAreErrors)
{
  // A temporary folder that is a plain file: the file cannot be made.
  {
    const QString notDir = FvTestTempDir() + QStringLiteral("/kein-ordner");
    ASSERT_TRUE(FvTestWriteFile(notDir, "x"));
    const TFvEnvOverride tmp("TMPDIR", notDir.toLocal8Bit());  // QDir::tempPath() follows it
    auto file = std::make_shared<TpdfSpillFile>();
    TpdfStream s(nullptr, QByteArray("alt"));
    try {
      s.SpillData(file, "neu");
      FAIL() << "no error";
    } catch (const EpdfError& E) {
      EXPECT_TRUE(E.Message().startsWith(QStringLiteral("Die temporäre Datei für Stream-Daten in „"))) << E.Message().toStdString();
      EXPECT_TRUE(E.Message().contains(QStringLiteral("kein-ordner"))) << E.Message().toStdString();
    }
    EXPECT_FALSE(s.IsSpilled());
    EXPECT_EQ(s.Data(), "alt");
  }
  // A full disk after the first part: the second append fails and is not counted.
  {
    auto file = std::make_shared<TpdfSpillFile>(std::make_unique<TFullDevice>(10));
    TpdfStream first, second(nullptr, QByteArray("alt"));
    first.SpillData(file, "12345678");
    try {
      second.SpillData(file, "abcdef");
      FAIL() << "no error";
    } catch (const EpdfError& E) {
      EXPECT_EQ(E.Message(), QStringLiteral("Die temporäre Datei für Stream-Daten lässt sich nicht schreiben: Kein Platz mehr"));
    }
    EXPECT_EQ(second.Data(), "alt");
    EXPECT_EQ(file->Size(), 8);
    EXPECT_EQ(first.Data(), "12345678");
  }
  // A file cut short under its parts: reading and writing the stream fail, nothing short comes back.
  {
    auto owned = std::make_unique<QBuffer>();
    QBuffer* device = owned.get();
    device->open(QIODevice::ReadWrite);
    auto file = std::make_shared<TpdfSpillFile>(std::move(owned));
    TpdfStream s;
    s.SpillData(file, FvTestNoise(100));
    device->buffer().truncate(60);
    EXPECT_THROW(Written(s, false), EpdfError);
    EXPECT_THROW(Written(s, true), EpdfError);
    try {
      s.Data();
      FAIL() << "no error";
    } catch (const EpdfError& E) {
      EXPECT_EQ(E.Message(), QStringLiteral("Die temporäre Datei für Stream-Daten lässt sich nicht lesen: Datei kürzer als geschrieben"));
    }
    EXPECT_TRUE(s.IsSpilled());
  }
}
