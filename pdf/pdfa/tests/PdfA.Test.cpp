// PDF/A flavours and findings, and the validator's file-structure, object, catalog, colour and
// metadata checks on small documents built here (raw bytes where the bytes are the subject).
#include "pdf/pdfa/Folvane.PdfA.Validator.h"

#include "pdf/core/Folvane.Document.h"
#include "pdf/pdfa/tests/Pdfa.Test.h"
#include "platform/testing/FvTestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// ---------------------------------------------------------------- flavours and findings

struct TParseCase { const char* Name; const char* Text; bool Ok; int32_t Part; char16_t Level; };
class PdfAFlavourParseTest : public testing::TestWithParam<TParseCase> {};
TEST_P(PdfAFlavourParseTest, ReadsFlavour)
{
  TpdfAFlavour f;
  EXPECT_EQ(TpdfAFlavour::TryParse(QString::fromUtf8(GetParam().Text), f), GetParam().Ok);
  // Part and Level are compared only for accepted text. What a refused text leaves in f is not
  // part of the contract tested here.
  if (GetParam().Ok) {
    EXPECT_EQ(f.Part, GetParam().Part);
    EXPECT_EQ(f.Level, QChar(GetParam().Level));
  }
}
// The prefix may be in either case, lose its dashes or be missing, and the level comes back in
// upper case. Level 0 stands for the null QChar of plain part 4. A blank or a character after the
// level makes the text invalid, and so does a pair that is no flavour, such as 1u.
const TParseCase kParseCases[] = {
    {"Full", "PDF/A-3b", true, 3, u'B'},       {"LowerDash", "pdfa-3b", true, 3, u'B'},
    {"NoDash", "PDFA3B", true, 3, u'B'},       {"Short", "3b", true, 3, u'B'},
    {"InnerDash", "3-B", true, 3, u'B'},       {"Plain4", "PDF/A-4", true, 4, 0},
    {"Lower2u", "pdf/a-2u", true, 2, u'U'},    {"Blank", "PDF/A 3b", false, 0, 0},
    {"TooLong", "3bx", false, 0, 0},           {"OneU", "1u", false, 0, 0},
    {"Five", "5", false, 0, 0},                {"TwoU3", "2U3", false, 0, 0},
    {"Empty", "", false, 0, 0},
};
INSTANTIATE_TEST_SUITE_P(Pdfa, PdfAFlavourParseTest, testing::ValuesIn(kParseCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(PdfAFlavour, MakeCodeNameAndList)
{
  // The level is given in lower case, stored as B and written in lower case again by Name.
  const TpdfAFlavour b = TpdfAFlavour::Make(1, u'b');
  EXPECT_EQ(b.Level, QChar(u'B'));
  EXPECT_EQ(b.Name(), QStringLiteral("PDF/A-1b"));
  const TpdfAFlavour plain = TpdfAFlavour::Make(4, QChar());
  EXPECT_TRUE(plain.IsValid());
  EXPECT_EQ(plain.Code(), QStringLiteral("4"));
  EXPECT_EQ(plain.Name(), QStringLiteral("PDF/A-4"));
  EXPECT_FALSE(TpdfAFlavour::Make(2, u'E').IsValid());
  QStringList codes;
  for (const TpdfAFlavour& f : PdfAFlavours()) codes << f.Code();
  // The list is ordered by part, then level. Part 1 has no U, and plain 4 comes before 4e and 4f.
  EXPECT_EQ(codes.join(u' '), QStringLiteral("1a 1b 2a 2b 2u 3a 3b 3u 4 4e 4f"));
  const TpdfAOptions options = TpdfAOptions::Default();
  EXPECT_EQ(options.Part, 3);
  EXPECT_EQ(options.Conformance, QStringLiteral("B"));
  EXPECT_EQ(options.Producer, QStringLiteral("Folvane"));
}

TEST(PdfAIssue, RuleAndText)
{
  // The third value is the number behind the dash in Rule. In b it is 0, and then Rule is the bare
  // clause without a dash.
  TpdfAIssue a{QStringLiteral("6.1.3"), QStringLiteral("Trailer ohne /ID."), 1, 1};
  TpdfAIssue b{QStringLiteral("6.1.3"), QStringLiteral("X"), 0, 3};
  EXPECT_EQ(a.Rule(), QStringLiteral("6.1.3-1"));
  EXPECT_EQ(b.Rule(), QStringLiteral("6.1.3"));
  // The text shows the clause, not the rule, so the -1 of the first finding is missing, and so is
  // the 3 of the second. Each line ends with CR LF, the last one too.
  EXPECT_EQ(PdfAIssuesText({a, b}), QStringLiteral("6.1.3: Trailer ohne /ID.\r\n6.1.3: X\r\n"));
  EXPECT_EQ(PdfAIssuesText({}), QString());
}

TEST(PdfAHelpers, CommaListAndArray)
{
  // The list begins and ends with a comma, so an entry counts only when it fills the space between
  // two commas: "Fla" is the start of an entry but not an entry. An empty name must not match
  // either.
  const QString list = QStringLiteral(",Flate,LZW,");
  EXPECT_TRUE(InCommaList(list, QStringLiteral("LZW")));
  EXPECT_FALSE(InCommaList(list, QStringLiteral("Fla")));
  EXPECT_FALSE(InCommaList(list, QString()));
  const QString items[] = {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
  // The second argument is the highest index searched, not a count: with 1, "b" at index 1 is
  // found and "c" at index 2 is not. The comparison respects case.
  EXPECT_TRUE(InArray(items, 1, QStringLiteral("b")));
  EXPECT_FALSE(InArray(items, 1, QStringLiteral("c")));
  EXPECT_FALSE(InArray(items, 2, QStringLiteral("B")));
}

// ---------------------------------------------------------------- helpers

std::vector<TpdfAIssue> Validate(const QByteArray& AData, const char* AFlavour)
{
  // Loading from bytes matters for the file-structure rules: header, binary comment and file end
  // can be judged only on a document that has source bytes.
  auto doc = TpdfDocument::LoadFromBytes(AData);
  TpdfAFlavour f;
  EXPECT_TRUE(TpdfAFlavour::TryParse(QString::fromLatin1(AFlavour), f));
  return PdfAValidate(*doc, f);
}

// Points into AIssues: keep the vector alive.
const TpdfAIssue* Find(const std::vector<TpdfAIssue>& AIssues, const char* ARule)
{
  // Returns the first finding with this rule, or null when there is none. A temporary vector may
  // be passed only if the pointer is used within the same expression, as in the comparisons with
  // nullptr below.
  const auto it = std::find_if(AIssues.begin(), AIssues.end(),
                               [&](const TpdfAIssue& I) { return I.Rule() == QLatin1String(ARule); });
  return it == AIssues.end() ? nullptr : &*it;
}

QString Rules(const std::vector<TpdfAIssue>& AIssues)
{
  QStringList out;
  for (const TpdfAIssue& i : AIssues) out << i.Rule();
  return out.join(u' ');
}

// ---------------------------------------------------------------- file structure

struct TBytesCase { const char* Name; const char* Flavour; const char* Header; const char* AfterHeader;
                    const char* Tail; const char* Rule; bool Expected; };
class PdfAFileBytesTest : public testing::TestWithParam<TBytesCase> {};
TEST_P(PdfAFileBytesTest, JudgesHeaderCommentAndTail)
{
  TRawPdf raw;
  const TBytesCase& c = GetParam();
  // A null column keeps the default of TRawPdf, while an empty string replaces it. EofNothing
  // depends on that difference to have no tail at all.
  if (c.Header) raw.Header = c.Header;
  if (c.AfterHeader) raw.AfterHeader = c.AfterHeader;
  if (c.Tail) raw.Tail = c.Tail;
  const auto issues = Validate(raw.Bytes(), c.Flavour);
  EXPECT_EQ(Find(issues, c.Rule) != nullptr, c.Expected) << Rules(issues).toStdString();
}
// Expected says whether the rule must appear, so false means the bytes are accepted. 1b takes any
// of these versions and a trailing blank as long as the header stands at offset 0; 2b and 3b
// refuse the blank, 1.8 and 2.0. The binary comment has to follow directly after one line end, so
// a second CR spoils it, and plain letters do not count as binary. At the end of the file nothing
// or one line end is accepted, but not two line ends or a blank.
const TBytesCase kBytesCases[] = {
    {"Header14_2b", "2b", "%PDF-1.4", nullptr, nullptr, "6.1.2-1", false},
    {"Header14_1b", "1b", "%PDF-1.4", nullptr, nullptr, "6.1.2-1", false},
    {"Header17Blank_2b", "2b", "%PDF-1.7 ", nullptr, nullptr, "6.1.2-1", true},
    {"Header17Blank_1b", "1b", "%PDF-1.7 ", nullptr, nullptr, "6.1.2-1", false},
    {"Header20_1b", "1b", "%PDF-2.0", nullptr, nullptr, "6.1.2-1", false},
    {"Header20_4", "4", "%PDF-2.0", nullptr, nullptr, "6.1.2-1", false},
    {"Header20_3b", "3b", "%PDF-2.0", nullptr, nullptr, "6.1.2-1", true},
    {"Header18_2b", "2b", "%PDF-1.8", nullptr, nullptr, "6.1.2-1", true},
    {"HeaderOffset_1b", "1b", "xx%PDF-1.4", nullptr, nullptr, "6.1.2-1", true},
    {"BinaryOk", "2b", nullptr, "\r\n%\xE2\xE3\xCF\xD3\n", nullptr, "6.1.2-2", false},
    {"BinaryAscii", "2b", nullptr, "\n%abcd\n", nullptr, "6.1.2-2", true},
    {"BinaryAfterTwoCr", "2b", nullptr, "\r\r%\xE2\xE3\xCF\xD3\n", nullptr, "6.1.2-2", true},
    {"EofCrLf", "2b", nullptr, nullptr, "\r\n", "6.1.3-3", false},
    {"EofNothing", "2b", nullptr, nullptr, "", "6.1.3-3", false},
    {"EofTwoLf", "2b", nullptr, nullptr, "\n\n", "6.1.3-3", true},
    {"EofSpace", "4", nullptr, nullptr, " ", "6.1.3-3", true},
};
INSTANTIATE_TEST_SUITE_P(Pdfa, PdfAFileBytesTest, testing::ValuesIn(kBytesCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(PdfAFileStructure, EofOutsideLastWindowIsNotJudged)
{
  TRawPdf raw;
  // One blank in this place is reported in the table above. 3000 of them move the end marker so
  // far from the end of the file that the check no longer judges it.
  raw.Tail = "\n" + QByteArray(3000, ' ');
  EXPECT_EQ(Find(Validate(raw.Bytes(), "2b"), "6.1.3-3"), nullptr);
}

TEST(PdfAFileStructure, UnsavedDocumentGetsOnlyTrailerRules)
{
  // Built in memory and never saved, so there are no bytes whose header or comment could be
  // judged. The trailer exists all the same and has no /ID.
  TpdfDocument doc;
  doc.InsertPage(0, TpdfRect::Create(0, 0, 100, 100));
  const auto issues = PdfAValidate(doc, TpdfAFlavour::Make(2, u'B'));
  EXPECT_NE(Find(issues, "6.1.3-1"), nullptr);
  EXPECT_EQ(Find(issues, "6.1.2-1"), nullptr);
  EXPECT_EQ(Find(issues, "6.1.2-2"), nullptr);
}

TEST(PdfAFileStructure, IdOnlyInAnEarlierTrailerIsReported)
{
  TRawPdf raw;
  QByteArray data = raw.Bytes();
  // "startxref\n" has ten characters, so prev is the position of the first digit of the old
  // offset, and the next line copies the digits up to the line end.
  const qsizetype prev = data.lastIndexOf("startxref\n") + 10;
  const QByteArray prevOffset = data.mid(prev, data.indexOf('\n', prev) - prev);
  // Taken before anything is appended, because the new table starts exactly where the old file
  // ends and the new startxref has to give that position.
  const qsizetype xref = data.size();
  // Appends an update whose trailer has /Prev but no /ID. The table repeats only the free entry 0;
  // the blank before its line feed keeps the entry at the required 20 bytes. The /ID of the first
  // trailer is still reachable through /Prev and must not count.
  data += "xref\n0 1\n0000000000 65535 f \ntrailer\n<< /Size 3 /Root 1 0 R /Prev " + prevOffset +
          " >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
  EXPECT_NE(Find(Validate(data, "2b"), "6.1.3-1"), nullptr);
  EXPECT_EQ(Find(Validate(raw.Bytes(), "2b"), "6.1.3-1"), nullptr);
}

TEST(PdfAFileStructure, XrefStreamOnlyInPart1)
{
  TRawPdf raw;
  // TRawPdf starts with the catalog as object 1 and the page tree as object 2, so the first object
  // appended is number 3. The catalog has to be replaced as well, to refer to it.
  raw.Objects << "<< /Type /XRef /Size 0 /W [1 1 1] /Length 0 >>\nstream\n\nendstream";
  raw.Objects[0] = "<< /Type /Catalog /Pages 2 0 R /X 3 0 R >>";
  EXPECT_NE(Find(Validate(raw.Bytes(), "1b"), "6.1.4-3"), nullptr);
  EXPECT_EQ(Find(Validate(raw.Bytes(), "2b"), "6.1.4-3"), nullptr);
}

TEST(PdfAFileStructure, EncryptedDocumentAndMissingId)
{
  TpdfDocument source;
  source.InsertPage(0, TpdfRect::Create(0, 0, 100, 100));
  source.SetEncryption(QString(), QStringLiteral("owner"), TpdfPermissions());
  // Saving and loading gives a document read from an encrypted file. The /ID is removed only
  // afterwards, so the loading itself still has it.
  auto doc = TpdfDocument::LoadFromBytes(source.SaveToBytes());
  doc->Trailer()->Remove(u"ID");
  const auto issues = PdfAValidate(*doc, TpdfAFlavour::Make(1, u'B'));
  EXPECT_NE(Find(issues, "6.1.3-1"), nullptr);
  // The missing /ID must not hide the finding about encryption; both are reported in one run.
  EXPECT_NE(Find(issues, "6.1.3-2"), nullptr);
}

// ---------------------------------------------------------------- object limits

struct TLimitCase { const char* Name; const char* Object; const char* Flavour; const char* Rule; bool Expected; };
class PdfAObjectLimitTest : public testing::TestWithParam<TLimitCase> {};
TEST_P(PdfAObjectLimitTest, JudgesValue)
{
  TRawPdf raw;
  raw.Objects[0] = QByteArray("<< /Type /Catalog /Pages 2 0 R /X ") + GetParam().Object + " >>";
  const auto issues = Validate(raw.Bytes(), GetParam().Flavour);
  EXPECT_EQ(Find(issues, GetParam().Rule) != nullptr, GetParam().Expected) << Rules(issues).toStdString();
}
// 2147483648 is one more than a signed 32-bit integer can hold. Part 1 numbers these rules 6.1.12,
// parts 2 and 3 use 6.1.13, and part 4 has no such limit. For reals, 1b objects to large values
// and 2b to values too close to zero, but 0.0 itself is fine. A name of 127 bytes passes and a
// longer one is reported.
const TLimitCase kLimitCases[] = {
    {"BigInt_1b", "2147483648", "1b", "6.1.12-1", true},
    {"BigInt_3b", "2147483648", "3b", "6.1.13-1", true},
    {"BigInt_4", "2147483648", "4", "6.1.13-1", false},
    {"Real40000_1b", "40000.0", "1b", "6.1.12-2", true},
    {"Real40000_2b", "40000.0", "2b", "6.1.13-2", false},
    {"TinyReal_2b", "0.00000000000000000000000000000000000000001", "2b", "6.1.13-2", true},
    {"TinyReal_1b", "0.00000000000000000000000000000000000000001", "1b", "6.1.12-2", false},
    {"ZeroReal_2b", "0.0", "2b", "6.1.13-2", false},
    {"LongName_2b", "/aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", "2b", "6.1.13-4", true},
    {"Name127_2b", "/aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", "2b", "6.1.13-4", false},
};
INSTANTIATE_TEST_SUITE_P(Pdfa, PdfAObjectLimitTest, testing::ValuesIn(kLimitCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(PdfAObjectLimits, MessagesCarryTheValue)
{
  TRawPdf raw;
  raw.Objects[0] = "<< /Type /Catalog /Pages 2 0 R /X 2147483648 /Y 40000.5 >>";
  const auto issues = Validate(raw.Bytes(), "1b");
  // Find may return null, so the ASSERT has to come before the message is read through the
  // pointer.
  ASSERT_NE(Find(issues, "6.1.12-1"), nullptr);
  EXPECT_EQ(Find(issues, "6.1.12-1")->Message, QStringLiteral("Ganzzahl außerhalb des Bereichs: 2147483648"));
  ASSERT_NE(Find(issues, "6.1.12-2"), nullptr);
  EXPECT_EQ(Find(issues, "6.1.12-2")->Message, QStringLiteral("Gleitzahl größer als 32767: 40000.5"));
}

TEST(PdfAObjectLimits, LongStringPerPart)
{
  TRawPdf raw;
  // In a hexadecimal string two digits make one byte, so 80000 digits give a string of 40000
  // bytes.
  raw.Objects[0] = "<< /Type /Catalog /Pages 2 0 R /X <" + QByteArray(2 * 40000, 'a') + "> >>";
  EXPECT_NE(Find(Validate(raw.Bytes(), "2b"), "6.1.13-3"), nullptr);
  EXPECT_EQ(Find(Validate(raw.Bytes(), "1b"), "6.1.12-3"), nullptr);
}

TEST(PdfAObjectLimits, ForbiddenFiltersMergeIntoOneFinding)
{
  TRawPdf raw;
  raw.Objects[0] = "<< /Type /Catalog /Pages 2 0 R /A 3 0 R /B 4 0 R >>";
  // The two streams cover both forms of /Filter: an array, with the forbidden filter behind a
  // permitted one, and a single name.
  raw.Objects << "<< /Length 0 /Filter [/ASCII85Decode /LZWDecode] >>\nstream\n\nendstream"
              << "<< /Length 0 /Filter /Crypt >>\nstream\n\nendstream";
  const auto part2 = Validate(raw.Bytes(), "2b");
  const TpdfAIssue* f = Find(part2, "6.1.7.2-1");
  ASSERT_NE(f, nullptr) << Rules(part2).toStdString();
  // One per stream. The message is not combined but stays that of the first stream, which is why
  // only LZWDecode is named.
  EXPECT_EQ(f->Count, 2);
  EXPECT_EQ(f->Message, QStringLiteral("Filter nicht erlaubt: LZWDecode"));
  const auto part1 = Validate(raw.Bytes(), "1b");
  const TpdfAIssue* g = Find(part1, "6.1.10-1");
  ASSERT_NE(g, nullptr);
  // Under 1b only one of the two streams counts, so the list of forbidden filters depends on the
  // part.
  EXPECT_EQ(g->Count, 1);
}

TEST(PdfAObjectLimits, ExternalStreamData)
{
  TRawPdf raw;
  raw.Objects[0] = "<< /Type /Catalog /Pages 2 0 R /A 3 0 R >>";
  // /F in a stream dictionary says that the data lies in another file. The key alone brings the
  // finding; the test provides no data.bin.
  raw.Objects << "<< /Length 0 /F (data.bin) >>\nstream\n\nendstream";
  EXPECT_NE(Find(Validate(raw.Bytes(), "4"), "6.1.6.1-2"), nullptr);
}

// Hostile shapes end with findings, never a crash or an endless walk.
struct THostileCase { const char* Name; QByteArray (*Make)(); };
class PdfAHostileTest : public testing::TestWithParam<THostileCase> {};
TEST_P(PdfAHostileTest, EndsWithFindings)
{
  const QByteArray data = GetParam().Make();
  for (const TpdfAFlavour& f : PdfAFlavours()) {
    // Loaded anew for each flavour, so that no run can depend on what an earlier one did to the
    // document.
    auto doc = TpdfDocument::LoadFromBytes(data);
    const auto issues = PdfAValidate(*doc, f);
    EXPECT_FALSE(issues.empty()) << f.Name().toStdString();
  }
}
const THostileCase kHostileCases[] = {
    {"DeepNesting", [] {
       TRawPdf raw;
       // Nesting past the parser's own limit in one object, and a chain of references
       // nested within the parser's limit but far below the walk's.
       raw.Objects[0] = "<< /Type /Catalog /Pages 2 0 R /X 3 0 R /Y 4 0 R >>";
       raw.Objects << QByteArray(5000, '[') + "1" + QByteArray(5000, ']');
       // The first of these is object 4 and refers to object 5; the last, with i = 299, is object
       // 303 and refers to 304, the empty array added below. The integer in each link is out of
       // range for several flavours, so the links within the walk's depth give findings.
       for (int i = 0; i < 300; ++i) raw.Objects << "[" + QByteArray::number(i + 5) + " 0 R 2147483648]";
       raw.Objects << "[]";
       return raw.Bytes();
     }},
    {"HugeArray", [] {
       TRawPdf raw;
       QByteArray items;
       // Tests width instead of depth: 200000 values side by side in a single array.
       for (int i = 0; i < 200000; ++i) items += "1.5 ";
       raw.Objects[0] = "<< /Type /Catalog /Pages 2 0 R /X [" + items + "] >>";
       return raw.Bytes();
     }},
    {"ReferenceLoop", [] {
       TRawPdf raw;
       // /Metadata leads back to the catalog itself, which is no stream. Objects 3 and 4 refer to
       // themselves and to each other, and the output intent in object 4 names that same array as
       // its profile, so following any of these references without a limit would never end.
       raw.Objects[0] = "<< /Type /Catalog /Pages 2 0 R /X 3 0 R /Metadata 1 0 R /OutputIntents 4 0 R >>";
       raw.Objects << "<< /Next 4 0 R /Self 3 0 R >>" << "[3 0 R 4 0 R << /S /GTS_PDFA1 /DestOutputProfile 4 0 R >>]";
       return raw.Bytes();
     }},
};
INSTANTIATE_TEST_SUITE_P(Pdfa, PdfAHostileTest, testing::ValuesIn(kHostileCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(PdfAObjectLimits, WalkStopsBelowDepth64)
{
  TRawPdf raw;
  // The integer sits 70 levels below the catalog: not examined.
  raw.Objects[0] = "<< /Type /Catalog /Pages 2 0 R /X " + QByteArray(70, '[') + "2147483648" + QByteArray(70, ']') + " >>";
  EXPECT_EQ(Find(Validate(raw.Bytes(), "2b"), "6.1.13-1"), nullptr);
  // With 60 levels the same integer is found. Together with the 70 above this brackets the limit,
  // and shows that the depth alone made the difference.
  raw.Objects[0] = "<< /Type /Catalog /Pages 2 0 R /X " + QByteArray(60, '[') + "2147483648" + QByteArray(60, ']') + " >>";
  EXPECT_NE(Find(Validate(raw.Bytes(), "2b"), "6.1.13-1"), nullptr);
}

// ---------------------------------------------------------------- catalog

struct TCatalogCase { const char* Name; const char* Entries; const char* Flavour; const char* Rule; bool Expected; };
class PdfACatalogTest : public testing::TestWithParam<TCatalogCase> {};
TEST_P(PdfACatalogTest, JudgesEntry)
{
  TRawPdf raw;
  raw.Objects[0] = QByteArray("<< /Type /Catalog /Pages 2 0 R ") + GetParam().Entries + " >>";
  const auto issues = Validate(raw.Bytes(), GetParam().Flavour);
  EXPECT_EQ(Find(issues, GetParam().Rule) != nullptr, GetParam().Expected) << Rules(issues).toStdString();
}
// The same rule number means different things in different parts: 6.1.12-1 is the integer range
// for 1b, /Version for 4 and /Perms for 2b. Rule and flavour therefore have to be changed
// together. /AA, /OCProperties and /Requirements are reported even when empty, while
// /NeedsRendering depends on its value. In /Perms, DocMDP and UR3 are accepted and UR is not.
const TCatalogCase kCatalogCases[] = {
    {"OCProperties_1b", "/OCProperties << >>", "1b", "6.1.13-1", true},
    {"Version17_4", "/Version /1.7", "4", "6.1.12-1", true},
    {"Version20_4", "/Version /2.0", "4", "6.1.12-1", false},
    {"AA_2b", "/AA << >>", "2b", "6.5.2-1", true},
    {"NeedsRendering_3b", "/NeedsRendering true", "3b", "6.4.2-2", true},
    {"NeedsRenderingFalse_3b", "/NeedsRendering false", "3b", "6.4.2-2", false},
    {"Requirements_4", "/Requirements []", "4", "6.12-1", true},
    {"AlternatePresentations_2b", "/Names << /AlternatePresentations << >> >>", "2b", "6.10-1", true},
    {"PermsAllowed_2b", "/Perms << /DocMDP << >> /UR3 << >> >>", "2b", "6.1.12-1", false},
    {"PermsUR_2b", "/Perms << /UR << >> >>", "2b", "6.1.12-1", true},
};
INSTANTIATE_TEST_SUITE_P(Pdfa, PdfACatalogTest, testing::ValuesIn(kCatalogCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(PdfACatalog, PermsMessageNamesKey)
{
  TRawPdf raw;
  raw.Objects[0] = "<< /Type /Catalog /Pages 2 0 R /Perms << /UR << >> >> >>";
  const auto issues = Validate(raw.Bytes(), "2b");
  const TpdfAIssue* f = Find(issues, "6.1.12-1");
  ASSERT_NE(f, nullptr);
  // The message ends with the key that was refused, so it tells which entry of /Perms has to go.
  EXPECT_EQ(f->Message, QStringLiteral("Unzulässiger Eintrag in /Perms: UR"));
}

}  // namespace
