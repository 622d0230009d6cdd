/*
 * Tests the reading of family name and embedding permission from the raw bytes of a font. Small
 * fonts are put together in memory: NameTable and Os2 build single tables, Font joins them behind
 * a table directory, and ZrReadFontInfo reads the result into a TzrFontInfo that
 * ZrCheckFontEmbedding then judges. Damaged variants are made by overwriting single fields of such
 * a font. A last test compares the reader with fontTools on the fonts installed on the machine.
 */
#include "app/report/ombReport.Core.FontInfo.h"

#include "platform/testing/FvTestUtil.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

// Writes big-endian, as sfnt data requires, over bytes that already exist. Callers size the array
// first.
void Put16(QByteArray& A, int64_t APos, uint16_t AValue)
{
  A[qsizetype(APos)] = char(AValue >> 8);
  A[qsizetype(APos + 1)] = char(AValue & 0xFF);
}

void Put32(QByteArray& A, int64_t APos, uint32_t AValue)
{
  Put16(A, APos, uint16_t(AValue >> 16));
  Put16(A, APos + 2, uint16_t(AValue));
}

// One record for NameTable. Bytes is stored as it is, so the caller must encode it to suit
// Platform and Encoding, for instance with Utf16 for platform 3.
struct TName {
  int Platform, Encoding, NameId;
  QByteArray Bytes;
};

// Emits the high byte of each UTF-16 unit first and adds no byte order mark, which is how name
// tables store such text.
QByteArray Utf16(const QString& AText)
{
  QByteArray out;
  for (QChar c : AText) out.append(char(c.unicode() >> 8)).append(char(c.unicode() & 0xFF));
  return out;
}

QByteArray NameTable(const std::vector<TName>& ANames)
{
  // Six header bytes plus twelve per record; two names give 30, which is also where the strings
  // start and therefore what goes into the field at 4. Fields not written below, such as the
  // language, stay zero.
  QByteArray t(6 + 12 * int(ANames.size()), '\0');
  Put16(t, 2, uint16_t(ANames.size()));
  Put16(t, 4, uint16_t(t.size()));
  QByteArray storage;
  for (size_t i = 0; i < ANames.size(); ++i) {
    const int64_t r = 6 + 12 * int64_t(i);
    Put16(t, r, uint16_t(ANames[i].Platform));
    Put16(t, r + 2, uint16_t(ANames[i].Encoding));
    Put16(t, r + 6, uint16_t(ANames[i].NameId));
    Put16(t, r + 8, uint16_t(ANames[i].Bytes.size()));
    // The offset counts from the start of the string area, so it must be taken before this name's
    // bytes are appended.
    Put16(t, r + 10, uint16_t(storage.size()));
    storage += ANames[i].Bytes;
  }
  return t + storage;
}

// Only the fsType at offset 8 is filled in. A length below 10 has no room for it and yields a
// truncated table on purpose.
QByteArray Os2(uint16_t AFsType, int ALength = 96)
{
  QByteArray t(ALength, '\0');
  if (ALength >= 10) Put16(t, 8, AFsType);
  return t;
}

// An sfnt font of the given tables, in order; AVersion is its first four bytes.
QByteArray Font(const std::vector<std::pair<QByteArray, QByteArray>>& ATables,
                const QByteArray& AVersion = QByteArray("\x00\x01\x00\x00", 4))
{
  QByteArray out = AVersion + QByteArray(8 + 16 * int(ATables.size()), '\0');
  // The table count follows the four version bytes. The search fields after it stay zero, as do
  // the checksums in the directory, and tables are not padded to four bytes, so these fonts suit
  // only a reader that insists on none of this.
  Put16(out, 4, uint16_t(ATables.size()));
  for (size_t i = 0; i < ATables.size(); ++i) {
    const int64_t r = 12 + 16 * int64_t(i);
    for (int k = 0; k < 4; ++k) out[qsizetype(r + k)] = ATables[i].first[k];
    // Directory offsets count from the start of the file. The current size is where the table
    // lands, because it is appended after its entry is written.
    Put32(out, r + 8, uint32_t(out.size()));
    Put32(out, r + 12, uint32_t(ATables[i].second.size()));
    out += ATables[i].second;
  }
  return out;
}

TEST(FontInfo, FamilyAndPermission)
{
  TzrFontInfo info;
  ASSERT_TRUE(ZrReadFontInfo(Font({{"OS/2", Os2(0)}, {"name", NameTable({{3, 1, 1, Utf16("Lumio Sans")}})}}), info));
  EXPECT_EQ(info.Family, "Lumio Sans");
  EXPECT_TRUE(info.HasOS2);
  EXPECT_EQ(info.FsType, 0);
  // Starts with old text to show that a permitted font clears the message.
  QString message = "vorher";
  EXPECT_TRUE(ZrCheckFontEmbedding(info, message));
  EXPECT_TRUE(message.isEmpty());

  // A typographic family after the style family wins; Macintosh bytes are Latin-1.
  ASSERT_TRUE(ZrReadFontInfo(Font({{"name", NameTable({{3, 1, 1, Utf16("Lumio Sans Light")},
                                                        {3, 1, 16, Utf16("Lumio Sans")},
                                                        {3, 1, 16, Utf16("Zweiter")}})}}),
                             info));
  EXPECT_EQ(info.Family, "Lumio Sans");
  // The same info object was filled by a font with an OS/2 table before, so this also proves that
  // reading resets it.
  EXPECT_FALSE(info.HasOS2);
  // The platform 2 record has name ID 16 and would win over ID 1 if its platform were not skipped.
  // The "OTTO" version shows that fonts with CFF outlines are accepted as well.
  ASSERT_TRUE(ZrReadFontInfo(Font({{"name", NameTable({{1, 0, 1, QByteArray("Caf\xe9")}, {2, 0, 16, "x"}})}},
                                  "OTTO"),
                             info));
  EXPECT_EQ(info.Family, QString::fromUtf8("Café"));
  // Another encoding is skipped; an empty name does not count.
  EXPECT_FALSE(ZrReadFontInfo(Font({{"name", NameTable({{1, 1, 1, "x"}, {3, 1, 1, ""}})}}), info));
}

struct TPermissionCase {
  const char* Name;
  uint16_t FsType;
  // Also decides the expected result: an empty text means that the check must return true.
  const char* Message;  // empty: allowed
};

class FontPermission : public testing::TestWithParam<TPermissionCase> {};

TEST_P(FontPermission, LicenceBits)
{
  TzrFontInfo info;
  info.Family = "Lumio";
  info.FsType = GetParam().FsType;
  info.HasOS2 = true;
  QString message;
  EXPECT_EQ(ZrCheckFontEmbedding(info, message), QString(GetParam().Message).isEmpty());
  EXPECT_EQ(message, QString::fromUtf8(GetParam().Message));
}

// The restricted bit 0x0002 outweighs the others: 0x0202 and 0x020A get the licence message, not
// the bitmap one. The message prints fsType as four hex digits with capital letters.
INSTANTIATE_TEST_SUITE_P(
    FontInfo, FontPermission,
    testing::Values(
        TPermissionCase{"Installable", 0x0000, ""}, TPermissionCase{"Preview", 0x0004, ""},
        TPermissionCase{"Editable", 0x0008, ""},
        TPermissionCase{"Restricted", 0x0002, "Die Lizenz der Schrift \"Lumio\" verbietet das Einbetten (fsType 0x0002)."},
        TPermissionCase{"RestrictedWinsOverBitmap", 0x0202,
                        "Die Lizenz der Schrift \"Lumio\" verbietet das Einbetten (fsType 0x0202)."},
        TPermissionCase{"BitmapOnly", 0x0200,
                        "Die Schrift \"Lumio\" darf nur als Bitmap eingebettet werden (fsType 0x0200)."},
        TPermissionCase{"HexUpperCase", 0x020A,
                        "Die Lizenz der Schrift \"Lumio\" verbietet das Einbetten (fsType 0x020A)."}),
    [](const auto& I) { return std::string(I.param.Name); });

TEST(FontInfo, DamagedAndForeignDataGiveFalse)
{
  TzrFontInfo info;
  // One byte less than the twelve of an sfnt header.
  EXPECT_FALSE(ZrReadFontInfo(QByteArray(11, '\0'), info));
  // A collection pointing past the end; a WOFF file.
  QByteArray ttc = QByteArray("ttcf") + QByteArray(12, '\0');
  Put32(ttc, 12, 100000);
  EXPECT_FALSE(ZrReadFontInfo(ttc, info));
  EXPECT_FALSE(ZrReadFontInfo(QByteArray("wOFF") + QByteArray(40, '\0'), info));
  // An OS/2 table of 8 bytes.
  ASSERT_TRUE(ZrReadFontInfo(Font({{"OS/2", Os2(2, 8)}, {"name", NameTable({{3, 1, 1, Utf16("A")}})}}), info));
  EXPECT_FALSE(info.HasOS2);
  EXPECT_EQ(info.FsType, 0);
  // A name table pointing past its end keeps the fsType read before it.
  QByteArray names = NameTable({{3, 1, 1, Utf16("Abc")}});
  // Offset 16 is the string offset of the first record: 6 header bytes plus 10 into the record.
  Put16(names, 6 + 10, 60000);
  EXPECT_FALSE(ZrReadFontInfo(Font({{"OS/2", Os2(4)}, {"name", names}}), info));
  EXPECT_EQ(info.FsType, 4);
  // 65,535 tables in a directory that holds none of them.
  QByteArray many = QByteArray("\x00\x01\x00\x00", 4) + QByteArray(8, '\0');
  Put16(many, 4, 65535);
  EXPECT_FALSE(ZrReadFontInfo(many, info));
  // The first record of a tag wins even when it runs past the data.
  QByteArray first = Font({{"name", NameTable({{3, 1, 1, Utf16("Spaeter")}})}, {"name", NameTable({{3, 1, 1, Utf16("B")}})}});
  // Overwrites the length field of the first directory entry, at 12 header bytes plus 12 into the
  // entry. The second, intact name table must not serve as a fallback.
  Put32(first, 12 + 12, 1 << 30);
  EXPECT_FALSE(ZrReadFontInfo(first, info));
}

// Every font file fontconfig knows: family and fsType as fontTools reads them (first font of a
// collection), and fonts made restricted or bitmap-only with fontTools are refused.
TEST(FontInfo, AgreesWithFontToolsOnInstalledFonts)
{
  const QString python = QFile::exists("/usr/bin/python3") ? QStringLiteral("/usr/bin/python3") : QStringLiteral("python3");
  if (FvTestRunTool(python, {"-c", "import fontTools"}).ExitCode != 0) FV_TEST_MISSING("fonttools missing");
  if (!FvTestHaveTool("fc-list")) return;
  const QString dir = FvTestTempDir();
  // The script picks the family by the rule the reader must follow: the first non-empty name with
  // ID 1 or 16, replaced once by the first with ID 16. It reports fsType -1 for a font without an
  // OS/2 table and leaves out files fontTools cannot open. The directory arrives as sys.argv[1],
  // where it saves two altered copies of the first .ttf that has an OS/2 table. Its printed output
  // is one JSON array.
  const QString script = QStringLiteral(R"(
import json, subprocess, sys
from fontTools.ttLib import TTFont
files = sorted(set(l.split(':')[0] for l in subprocess.run(['fc-list', ':', 'file'], capture_output=True, text=True).stdout.splitlines() if l.strip()))
out = []
for path in files:
    if not path.lower().endswith(('.ttf', '.otf', '.ttc', '.otc')): continue
    try:
        f = TTFont(path, fontNumber=0, lazy=True)
    except Exception:
        continue
    family, typo = '', False
    if 'name' in f:
        for r in f['name'].names:
            if r.nameID not in (1, 16): continue
            if r.platformID in (0, 3): text = r.string.decode('utf-16-be', 'replace') if isinstance(r.string, bytes) else r.string
            elif r.platformID == 1 and r.platEncID == 0: text = r.string.decode('latin-1') if isinstance(r.string, bytes) else r.string
            else: continue
            if text and (not family or (r.nameID == 16 and not typo)): family, typo = text, r.nameID == 16
    fs = f['OS/2'].fsType if 'OS/2' in f else -1
    out.append({'file': path, 'family': family, 'fsType': fs})
for i, (bits, name) in enumerate([(0x0002, 'restricted'), (0x0200, 'bitmap')]):
    src = next(o['file'] for o in out if o['file'].endswith('.ttf') and o['fsType'] >= 0)
    f = TTFont(src)
    f['OS/2'].fsType = bits
    f.save(sys.argv[1] + '/' + name + '.ttf')
print(json.dumps(out))
)");
  const TFvToolResult r = FvTestRunTool(python, {"-c", script, dir}, {}, 600000);
  ASSERT_EQ(r.ExitCode, 0) << r.Stderr.toStdString();
  const QJsonArray fonts = QJsonDocument::fromJson(r.Stdout).array();
  // Keeps the loop below from passing on an almost empty list.
  ASSERT_GT(fonts.size(), 10);
  for (const QJsonValue& v : fonts) {
    const QJsonObject o = v.toObject();
    TzrFontInfo info;
    const bool found = ZrReadFontInfo(FvTestReadFile(o["file"].toString()), info);
    // The reader returns true exactly when it found a family, even if other tables were read.
    EXPECT_EQ(found, !o["family"].toString().isEmpty()) << o["file"].toString().toStdString();
    EXPECT_EQ(info.Family, o["family"].toString()) << o["file"].toString().toStdString();
    EXPECT_EQ(info.HasOS2 ? int(info.FsType) : -1, o["fsType"].toInt()) << o["file"].toString().toStdString();
  }
  for (const char* name : {"restricted", "bitmap"}) {
    TzrFontInfo info;
    ASSERT_TRUE(ZrReadFontInfo(FvTestReadFile(dir + "/" + name + ".ttf"), info)) << name;
    QString message;
    EXPECT_FALSE(ZrCheckFontEmbedding(info, message)) << name;
    EXPECT_TRUE(message.contains(info.Family)) << message.toStdString();
  }
}

}  // namespace
