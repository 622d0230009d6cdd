// The PDF/A converter's frame and document-structure steps on small documents built here, and
// on the veraPDF corpus, judged by our validator and by qpdf.
#include "pdf/pdfa/Folvane.PdfA.Convert.h"

#include "pdf/core/Folvane.Document.h"
#include "pdf/core/Folvane.Objects.h"
#include "pdf/pdfa/Folvane.Attachments.h"
#include "pdf/pdfa/Folvane.PdfA.Icc.h"
#include "pdf/pdfa/Folvane.PdfA.Validator.h"
#include "pdf/pdfa/tests/Pdfa.Test.h"
#include "platform/testing/FvTestUtil.h"

#include <QDirIterator>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

TpdfAFlavour Flavour(const char* ACode)
{
  // A code that does not parse is recorded as a non-fatal failure naming the code, and the caller
  // still gets f as TryParse left it, so the test runs on and can show further failures that
  // follow from this one.
  TpdfAFlavour f;
  EXPECT_TRUE(TpdfAFlavour::TryParse(QString::fromLatin1(ACode), f)) << ACode;
  return f;
}

// A document whose catalog carries ACatalogExtra; further objects from 3 on.
std::unique_ptr<TpdfDocument> Doc(const QByteArray& ACatalogExtra, const QList<QByteArray>& AMore = {},
                                  const QByteArray& AHeader = "%PDF-1.7")
{
  TRawPdf raw;
  raw.Header = AHeader;
  // Index i in Objects is object i + 1: index 0 is the catalog and index 1 the page tree that
  // /Pages 2 0 R names. The first entry of AMore therefore becomes 3 0 R, and the literal
  // references in the tests below depend on the order of their lists.
  raw.Objects[0] = "<< /Type /Catalog /Pages 2 0 R " + ACatalogExtra + " >>";
  raw.Objects += AMore;
  return TpdfDocument::LoadFromBytes(raw.Bytes());
}

// Follows a reference before casting, so callers need not care whether a value is direct or
// indirect. A null from Resolve is passed on as null; tests that dereference the result at once
// rely on the entry being there.
TpdfDict* Dict(TpdfDocument& ADoc, TpdfObject* AObject)
{
  TpdfObject* o = ADoc.Resolve(AObject);
  return o != nullptr ? o->As<TpdfDict>() : nullptr;
}

// ---------------------------------------------------------------- frame

TEST(PdfAConvert, InvalidFlavourChangesNothing)
{
  // /AA is in the catalog because a conversion would remove it, as CatalogCleanUp shows. If it is
  // still there after the exception, the flavour was checked before the first change.
  auto doc = Doc("/AA << >>");
  // Make takes part and letter as they are, which gets the impossible pair 2 and E past the
  // parsing done in Flavour and into the converter's own check.
  TpdfAConvertOptions o = TpdfAConvertOptions::Create(TpdfAFlavour::Make(2, u'E'));
  try {
    PdfAConvertDocument(*doc, o);
    FAIL() << "no error";
  } catch (const EpdfError& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Ungültige PDF/A-Variante."));
  }
  EXPECT_TRUE(doc->Catalog()->Has(u"AA"));
  TpdfAOptions simple;
  // The simple front end has to refuse in the same way: there is no part 5, whatever conformance
  // the options hold.
  simple.Part = 5;
  EXPECT_THROW(PdfAConvertWithOptions(*doc, simple), EpdfError);
}

TEST(PdfAConvert, OptionsDefaultsAndSimpleFrontEnd)
{
  const TpdfAConvertOptions o = TpdfAConvertOptions::Create(Flavour("2b"));
  EXPECT_EQ(o.Producer, QStringLiteral("Folvane"));
  EXPECT_TRUE(o.EmbedFonts);
  EXPECT_FALSE(o.FontsOnly);
  EXPECT_TRUE(o.XmpExtra.isEmpty());
  // Part 4 without conformance is plain PDF/A-4: its header version is 2.0.
  auto doc = Doc("");
  // Doc writes a 1.7 header by default, so the 2.0 found after the conversion must come from the
  // converter.
  TpdfAOptions simple;
  simple.Part = 4;
  simple.Conformance.clear();
  PdfAConvertWithOptions(*doc, simple);
  EXPECT_EQ(doc->Version(), QStringLiteral("2.0"));
  // Part 1, "a": GoToE is refused for part 1 only.
  auto doc1 = Doc("/OpenAction << /S /GoToE >>");
  simple.Part = 1;
  simple.Conformance = QStringLiteral("a");
  PdfAConvertWithOptions(*doc1, simple);
  EXPECT_FALSE(doc1->Catalog()->Has(u"OpenAction"));
}

TEST(PdfAConvert, NoteKeepsFirstOfEqualLines)
{
  auto doc = Doc("");
  // The converter object is used directly and Run is not called, so the list holds just the lines
  // added here.
  TConverter c(*doc, TpdfAConvertOptions::Create(Flavour("2b")));
  c.Note(QStringLiteral("Eins."));
  c.Note(QStringLiteral("Zwei."));
  c.Note(QStringLiteral("EINS."));
  // "EINS." differs from "Eins." in case alone. It is dropped, so lines are compared without
  // regard to case, and the first spelling and the order of arrival stay.
  EXPECT_EQ(c.Notes(), QStringList({QStringLiteral("Eins."), QStringLiteral("Zwei.")}));
}

TEST(PdfAConvert, IccColorSpaceAddsOneStreamPerCount)
{
  auto doc = Doc("");
  TConverter c(*doc, TpdfAConvertOptions::Create(Flavour("2b")));
  // Four calls ask for three different profiles, so the highest object number may grow by 3 and
  // not by 4: the second request for three components has to reuse the stream of the first.
  const int32_t before = doc->MaxObjectNumber();
  auto a = c.IccColorSpace(3);
  auto b = c.IccColorSpace(3);
  auto g = c.IccColorSpace(1);
  auto k = c.IccColorSpace(2);  // anything else is CMYK
  EXPECT_EQ(doc->MaxObjectNumber(), before + 3);
  ASSERT_EQ(a->Count(), 2);
  EXPECT_EQ(a->GetItem(0)->As<TpdfName>()->Value(), QStringLiteral("ICCBased"));
  const int32_t num = a->GetItem(1)->As<TpdfRef>()->Num();
  EXPECT_EQ(b->GetItem(1)->As<TpdfRef>()->Num(), num);
  TpdfStream* s = doc->GetObject(num)->As<TpdfStream>();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->Dict()->IntValue(u"N"), 3);
  EXPECT_EQ(s->Dict()->NameValue(u"Filter"), QStringLiteral("FlateDecode"));
  // StreamData gives the bytes after the Flate filter is undone, whereas Data, used further down,
  // gives them as stored. The comparison with the plain profile needs the former.
  EXPECT_EQ(doc->StreamData(s), PdfSrgbIccProfile());
  TpdfStream* gs = doc->GetObject(g->GetItem(1)->As<TpdfRef>()->Num())->As<TpdfStream>();
  EXPECT_EQ(doc->StreamData(gs), PdfGrayIccProfile());
  EXPECT_EQ(doc->GetObject(k->GetItem(1)->As<TpdfRef>()->Num())->As<TpdfStream>()->Dict()->IntValue(u"N"), 4);
}

// R, G and B count when Ok is true; the rejected cases fill them with zeros that nobody compares.
struct TRgbCase { const char* Name; const char* Array; bool Ok; double R, G, B; };
class PdfColorToRgbTest : public testing::TestWithParam<TRgbCase> {};
TEST_P(PdfColorToRgbTest, Converts)
{
  // The array goes through the parser as a catalog entry, so the colour function receives the same
  // kind of object as it would from a real file.
  auto doc = Doc("/X " + QByteArray(GetParam().Array));
  const TpdfObject* o = doc->Catalog()->Get(u"X");
  // -1 lies outside the colour range 0 to 1, so an output that is left unwritten in a successful
  // case fails the comparison.
  double r = -1, g = -1, b = -1;
  // The case with the plain number 1 is no array and reaches the function as a null pointer, which
  // must give false and not a crash.
  EXPECT_EQ(PdfColorToRgb(o != nullptr ? o->As<TpdfArray>() : nullptr, r, g, b), GetParam().Ok);
  if (GetParam().Ok) {
    EXPECT_DOUBLE_EQ(r, GetParam().R);
    EXPECT_DOUBLE_EQ(g, GetParam().G);
    EXPECT_DOUBLE_EQ(b, GetParam().B);
  }
}
// The number of entries picks the colour space: one is grey, three RGB, four CMYK, and two is
// refused. For [1 0 0 0] full cyan takes away red and leaves green and blue, giving 0, 1, 1. An
// entry that is not a number counts as 0, so [/a 1 1] gives 0, 1, 1 as well.
const TRgbCase kRgbCases[] = {
    {"CmykBlack", "[0 0 0 1]", true, 0, 0, 0},      {"Grey", "[0.5]", true, 0.5, 0.5, 0.5},
    {"Two", "[0.5 0.5]", false, 0, 0, 0},           {"Rgb", "[0.1 0.2 0.3]", true, 0.1, 0.2, 0.3},
    {"CmykCyan", "[1 0 0 0]", true, 0, 1, 1},       {"NotNumber", "[/a 1 1]", true, 0, 1, 1},
    {"NoArray", "1", false, 0, 0, 0},
};
// The lambda names the instances after the case. GoogleTest wants these names unique within the
// suite and made of letters, digits and underscores, so a new row needs such a Name.
INSTANTIATE_TEST_SUITE_P(Pdfa, PdfColorToRgbTest, testing::ValuesIn(kRgbCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(PdfAConvert, ListHelpers)
{
  // The list carries a comma at both ends so that an entry can match as a whole: URI is found,
  // while Go is not taken for the start of GoTo. The empty name is refused even where two commas
  // stand side by side.
  EXPECT_TRUE(PdfInCommaList(QStringLiteral(",GoTo,URI,"), QStringLiteral("URI")));
  EXPECT_FALSE(PdfInCommaList(QStringLiteral(",GoTo,URI,"), QStringLiteral("Go")));
  EXPECT_FALSE(PdfInCommaList(QStringLiteral(",GoTo,,"), QString()));
  EXPECT_TRUE(PdfInList({QStringLiteral("NextPage")}, QStringLiteral("NextPage")));
  // Names in PDF are case-sensitive, and so is this lookup.
  EXPECT_FALSE(PdfInList({QStringLiteral("NextPage")}, QStringLiteral("nextpage")));
}

// ---------------------------------------------------------------- encryption and version

struct TVersionCase { const char* Name; const char* Header; const char* Flavour; const char* Version; };
class PdfAVersionTest : public testing::TestWithParam<TVersionCase> {};
TEST_P(PdfAVersionTest, SetsHeaderVersion)
{
  // A /Version in the catalog can override the header, so every case carries one, and the
  // conversion has to drop it and leave the header as the single statement of the version.
  auto doc = Doc("/Version /1.4", {}, GetParam().Header);
  PdfAConvert(*doc, Flavour(GetParam().Flavour));
  EXPECT_EQ(doc->Version(), QString::fromLatin1(GetParam().Version));
  EXPECT_FALSE(doc->Catalog()->Has(u"Version"));
}
// Parts 1 to 3 cap the version at 1.7 and leave a lower one alone, so 1.4 stays 1.4 while 1.8 and
// 2.0 come down. Part 4 goes the other way and raises 1.4 to 2.0.
const TVersionCase kVersions[] = {
    {"Keep14", "%PDF-1.4", "2b", "1.4"}, {"Down18", "%PDF-1.8", "2b", "1.7"},
    {"Down20", "%PDF-2.0", "1b", "1.7"}, {"Up4", "%PDF-1.4", "4", "2.0"},
    {"Keep17", "%PDF-1.7", "3u", "1.7"},
};
INSTANTIATE_TEST_SUITE_P(Pdfa, PdfAVersionTest, testing::ValuesIn(kVersions),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(PdfAConvert, EncryptionIsRemovedAndSaidSo)
{
  TpdfDocument source;
  source.SetEncryption(QStringLiteral("u"), QStringLiteral("o"), TpdfPermissions{});
  // Encryption takes effect in the written bytes, so the source is saved and read back with its
  // user password before the conversion sees a document that really was encrypted.
  auto doc = TpdfDocument::LoadFromBytes(source.SaveToBytes(), QStringLiteral("u"));
  ASSERT_TRUE(doc->IsEncrypted());
  const QStringList log = PdfAConvert(*doc, Flavour("2b"));
  EXPECT_TRUE(log.contains(QStringLiteral("Verschlüsselung entfernt.")));
  // Reading the result without a password shows that the encryption is gone from the written file
  // and not just from the state in memory.
  auto again = TpdfDocument::LoadFromBytes(doc->SaveToBytes());
  EXPECT_FALSE(again->IsEncrypted());
  EXPECT_FALSE(again->Trailer()->Has(u"Encrypt"));
}

TEST(PdfAConvert, SignedDocumentGetsItsOwnLine)
{
  // The field in /Fields has neither a type nor a value; /FT /Sig and /V sit on its kid, object 4.
  // The signature is found only if the search goes down through /Kids.
  auto signedDoc = Doc("/AcroForm << /Fields [3 0 R] >>",
                       {"<< /T (parent) /Kids [4 0 R] >>", "<< /FT /Sig /Parent 3 0 R /V 5 0 R >>",
                        "<< /Type /Sig /ByteRange [0 10 20 30] /Contents <00> >>"});
  EXPECT_TRUE(PdfAConvert(*signedDoc, Flavour("2b")).contains(QStringLiteral("Signaturen werden durch die Umwandlung ungültig.")));
  // An empty signature field signs nothing.
  auto emptyField = Doc("/AcroForm << /Fields [3 0 R] >>", {"<< /FT /Sig /T (s) >>"});
  // The whole log has to be empty, which also shows that the output intent added to such a small
  // document is not worth a line.
  EXPECT_TRUE(PdfAConvert(*emptyField, Flavour("2b")).isEmpty());
}

// ---------------------------------------------------------------- catalog and actions

TEST(PdfAConvert, CatalogCleanUp)
{
  auto doc = Doc("/AA << /WC << /S /JavaScript /JS (x) >> >> /Names << /JavaScript << /Names [] >> "
                 "/AlternatePresentations << >> /Dests << >> >> /Requirements [] /NeedsRendering true "
                 "/Perms << /UR3 << >> /DocMDP << >> /Foo << >> >> /OCProperties << /OCGs [] >>");
  // Part 1 is chosen because it is the part that forbids optional content; the second half of the
  // test shows /OCProperties surviving in part 4.
  const QStringList log = PdfAConvert(*doc, Flavour("1b"));
  TpdfDict* cat = doc->Catalog();
  for (const char16_t* key : {u"AA", u"Requirements", u"NeedsRendering", u"OCProperties"})
    EXPECT_FALSE(cat->Has(QStringView(key))) << QString::fromUtf16(key).toStdString();
  TpdfDict* names = Dict(*doc, cat->Get(u"Names"));
  EXPECT_FALSE(names->Has(u"JavaScript"));
  EXPECT_FALSE(names->Has(u"AlternatePresentations"));
  EXPECT_TRUE(names->Has(u"Dests"));
  TpdfDict* perms = Dict(*doc, cat->Get(u"Perms"));
  // UR3 and DocMDP are the permission entries that may stay. An unknown key such as Foo is taken
  // out while the dictionary around it remains.
  EXPECT_TRUE(perms->Has(u"UR3"));
  EXPECT_TRUE(perms->Has(u"DocMDP"));
  EXPECT_FALSE(perms->Has(u"Foo"));
  // Comparing the full list fixes the order of the lines as well as their text. It also shows that
  // /Requirements, /NeedsRendering and the unknown permission go without a line, and that the
  // script inside /AA does not add a second JavaScript line.
  EXPECT_EQ(log, QStringList({QStringLiteral("Zusatzaktionen (/AA) entfernt."), QStringLiteral("JavaScript entfernt."),
                              QStringLiteral("Alternative Darstellungen entfernt."),
                              QStringLiteral("Optionale Inhalte (Ebenen) entfernt; alle Inhalte sind sichtbar.")}));
  // Part 4 keeps document JavaScript, parts 2 to 4 keep optional content.
  auto doc4 = Doc("/Names << /JavaScript << /Names [] >> >> /OCProperties << /OCGs [] >>");
  EXPECT_TRUE(PdfAConvert(*doc4, Flavour("4")).isEmpty());
  EXPECT_TRUE(Dict(*doc4, doc4->Catalog()->Get(u"Names"))->Has(u"JavaScript"));
  EXPECT_TRUE(doc4->Catalog()->Has(u"OCProperties"));
}

// Line is the single log line expected; an empty string stands for an empty log, which is what a
// kept action must produce.
struct TActionCase { const char* Name; const char* Action; const char* Flavour; bool Kept; const char* Line; };
class PdfAOpenActionTest : public testing::TestWithParam<TActionCase> {};
TEST_P(PdfAOpenActionTest, FiltersByPart)
{
  // Object 3 is there for the ByReference case, whose /OpenAction is 3 0 R. In the other cases
  // nothing points to it, and the exact log comparison shows that an unreferenced action is not
  // reported.
  auto doc = Doc("/OpenAction " + QByteArray(GetParam().Action), {"<< /S /ResetForm >>"});
  const QStringList log = PdfAConvert(*doc, Flavour(GetParam().Flavour));
  EXPECT_EQ(doc->Catalog()->Has(u"OpenAction"), GetParam().Kept);
  EXPECT_EQ(log, GetParam().Line[0] != 0 ? QStringList{QString::fromUtf8(GetParam().Line)} : QStringList());
}
// The verdict depends on the part: JavaScript goes in part 2 and stays in part 4, GoToE goes in
// part 1 and stays in part 2. For /Named the name in /N decides, so Print goes and NextPage stays.
// A dictionary without /S and a destination array are left as they are.
const TActionCase kActions[] = {
    {"Launch", "<< /S /Launch /F (x.exe) >>", "2b", false, "Unzulässige Aktionen (Launch) entfernt."},
    {"JavaScript2", "<< /S /JavaScript /JS (x) >>", "2b", false, "Unzulässige Aktionen (JavaScript) entfernt."},
    {"JavaScript4", "<< /S /JavaScript /JS (x) >>", "4", true, ""},
    {"GoToE1", "<< /S /GoToE >>", "1b", false, "Unzulässige Aktionen (GoToE) entfernt."},
    {"GoToE2", "<< /S /GoToE >>", "2b", true, ""},
    {"NamedPrint", "<< /S /Named /N /Print >>", "3b", false, "Unzulässige benannte Aktion (Print) entfernt."},
    {"NamedNext", "<< /S /Named /N /NextPage >>", "3b", true, ""},
    {"NoType", "<< /D [2 0 R /Fit] >>", "1b", true, ""},
    {"Destination", "[2 0 R /Fit]", "1b", true, ""},
    {"ByReference", "3 0 R", "2b", false, "Unzulässige Aktionen (ResetForm) entfernt."},
};
INSTANTIATE_TEST_SUITE_P(Pdfa, PdfAOpenActionTest, testing::ValuesIn(kActions),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(PdfAConvert, NextChainIsPruned)
{
  auto doc = Doc("/OpenAction << /S /GoTo /D [2 0 R /Fit] /Next [<< /S /Launch >> << /S /URI /URI (http://x) >>] >>",
                 {"<< /S /ResetForm >>"});
  PdfAConvert(*doc, Flavour("2b"));
  TpdfDict* open = Dict(*doc, doc->Catalog()->Get(u"OpenAction"));
  ASSERT_NE(open, nullptr);
  TpdfArray* next = doc->Resolve(open->Get(u"Next"))->As<TpdfArray>();
  // The Launch entry is cut out of the array and its neighbour moves up, so the permitted URI
  // action is now at index 0.
  ASSERT_EQ(next->Count(), 1);
  EXPECT_EQ(Dict(*doc, next->GetItem(0))->NameValue(u"S"), QStringLiteral("URI"));

  // When the last follower is removed, /Next itself has to go; an empty array is not left behind.
  // The GoTo action that carried it stays.
  auto only = Doc("/OpenAction << /S /GoTo /D [2 0 R /Fit] /Next [<< /S /Launch >>] >>");
  PdfAConvert(*only, Flavour("2b"));
  EXPECT_FALSE(Dict(*only, only->Catalog()->Get(u"OpenAction"))->Has(u"Next"));

  // A chain that loops through itself ends at the depth limit.
  auto loop = Doc("/OpenAction 3 0 R", {"<< /S /GoTo /D [2 0 R /Fit] /Next 3 0 R >>"});
  // Object 3 names itself as its follower. Coming back from this call is the main thing checked
  // here; the action is permitted, so it has to be there afterwards too.
  PdfAConvert(*loop, Flavour("2b"));
  EXPECT_TRUE(loop->Catalog()->Has(u"OpenAction"));
}

TEST(PdfAConvert, OutlineActionsAreFilteredAndLoopsEnd)
{
  // Object 5 is reached through /Next and object 6 through /First, so both directions have to be
  // walked. Object 5 also points back to object 4, a ring that a walk without a stop would follow
  // for ever.
  auto doc = Doc("/Outlines 3 0 R",
                 {"<< /Type /Outlines /First 4 0 R /Last 5 0 R >>",
                  "<< /Title (a) /Parent 3 0 R /Next 5 0 R /A << /S /Launch >> /AA << >> >>",
                  "<< /Title (b) /Parent 3 0 R /Prev 4 0 R /Next 4 0 R /First 6 0 R /A << /S /URI /URI (u) >> >>",
                  "<< /Title (c) /Parent 5 0 R /A << /S /Named /N /Print >> >>"});
  const QStringList log = PdfAConvert(*doc, Flavour("2b"));
  EXPECT_FALSE(doc->GetObject(4)->As<TpdfDict>()->Has(u"A"));
  EXPECT_FALSE(doc->GetObject(4)->As<TpdfDict>()->Has(u"AA"));
  // The URI action is permitted in part 2 and must survive between two neighbours that lose
  // theirs.
  EXPECT_TRUE(doc->GetObject(5)->As<TpdfDict>()->Has(u"A"));
  EXPECT_FALSE(doc->GetObject(6)->As<TpdfDict>()->Has(u"A"));
  EXPECT_TRUE(log.contains(QStringLiteral("Unzulässige Aktionen (Launch) entfernt.")));
  EXPECT_TRUE(log.contains(QStringLiteral("Unzulässige benannte Aktion (Print) entfernt.")));
}

// ---------------------------------------------------------------- output intents

// A stream object holding the profile bytes (uncompressed).
QByteArray ProfileObject(const QByteArray& AProfile, int32_t AN)
{
  // /N is written as given, even where it contradicts the profile, since several tests need
  // exactly that mismatch. /Length comes from the real size, so the stream itself stays readable.
  return "<< /N " + QByteArray::number(AN) + " /Length " + QByteArray::number(AProfile.size()) + " >>\nstream\n" +
         AProfile + "\nendstream";
}

TEST(PdfAConvert, MissingOutputIntentGetsSrgb)
{
  auto doc = Doc("");
  // The tests of this section that need OutputCS use the converter object, because PdfAConvert
  // hands back just the log.
  TConverter c(*doc, TpdfAConvertOptions::Create(Flavour("2b")));
  c.Run();
  // ICC colour space signatures are four bytes long, hence the trailing space after RGB.
  EXPECT_EQ(c.OutputCS(), QStringLiteral("RGB "));
  TpdfArray* intents = doc->Resolve(doc->Catalog()->Get(u"OutputIntents"))->As<TpdfArray>();
  ASSERT_EQ(intents->Count(), 1);
  // The cast is made without Resolve, so an intent that was added as a reference would give null
  // and fail in the next line.
  TpdfDict* intent = intents->GetItem(0)->As<TpdfDict>();  // direct
  ASSERT_NE(intent, nullptr);
  EXPECT_EQ(intent->NameValue(u"S"), QStringLiteral("GTS_PDFA1"));
  EXPECT_EQ(intent->TextValue(u"OutputConditionIdentifier"), QStringLiteral("sRGB IEC61966-2.1"));
  TpdfStream* profile = doc->Resolve(intent->Get(u"DestOutputProfile"))->As<TpdfStream>();
  ASSERT_NE(profile, nullptr);
  EXPECT_EQ(doc->StreamData(profile), PdfSrgbIccProfile());
  EXPECT_EQ(profile->Dict()->IntValue(u"N"), 3);
  EXPECT_TRUE(c.Notes().isEmpty());
}

TEST(PdfAConvert, UsableCmykIntentStaysAndIsShared)
{
  // Objects 3, 4 and 5 are the PDF/A intent, its CMYK profile with a wrong /N of 3, and an sRGB
  // profile. The PDF/X intent comes first and points to object 5, so the converter must go by the
  // intent's type and not by its position.
  auto doc = Doc("/OutputIntents [<< /Type /OutputIntent /S /GTS_PDFX /DestOutputProfile 5 0 R "
                 "/DestOutputProfileRef << >> >> 3 0 R]",
                 {"<< /Type /OutputIntent /S /GTS_PDFA1 /OutputConditionIdentifier (CMYK) /DestOutputProfile 4 0 R >>",
                  ProfileObject(PdfCmykIccProfile(), 3), ProfileObject(PdfSrgbIccProfile(), 3)});
  TConverter c(*doc, TpdfAConvertOptions::Create(Flavour("2b")));
  c.Run();
  EXPECT_EQ(c.OutputCS(), QStringLiteral("CMYK"));
  // The profile is good and just its component count is wrong, so /N is corrected from 3 to 4 in
  // the existing stream.
  EXPECT_EQ(doc->GetObject(4)->As<TpdfStream>()->Dict()->IntValue(u"N"), 4);
  TpdfArray* intents = doc->Resolve(doc->Catalog()->Get(u"OutputIntents"))->As<TpdfArray>();
  ASSERT_EQ(intents->Count(), 2);
  for (int32_t i = 0; i < 2; ++i) {
    TpdfDict* intent = Dict(*doc, intents->GetItem(i));
    // Where several intents carry a profile, PDF/A wants them to name the same object. The PDF/X
    // intent therefore has to move from object 5 to object 4, and equal bytes in two streams would
    // not do.
    EXPECT_EQ(intent->Get(u"DestOutputProfile")->As<TpdfRef>()->Num(), 4) << i;
    EXPECT_FALSE(intent->Has(u"DestOutputProfileRef")) << i;
  }
}

TEST(PdfAConvert, VersionFourProfileIsReplacedForPartOne)
{
  QByteArray v4 = PdfSrgbIccProfile();
  // Byte 8 of an ICC header is the major version. PDF/A-1 does not accept version 4 profiles, so
  // changing this one byte makes a profile that part 1 refuses and part 2 takes.
  v4[8] = 4;
  // The 7 at the end is no intent at all; it checks that a stray value in the array is dropped
  // without disturbing the walk.
  auto doc = Doc("/OutputIntents [3 0 R << /S /GTS_PDFX >> 7]",
                 {"<< /Type /OutputIntent /S /GTS_PDFA1 /DestOutputProfile 4 0 R >>", ProfileObject(v4, 3)});
  TConverter c(*doc, TpdfAConvertOptions::Create(Flavour("1b")));
  c.Run();
  TpdfArray* intents = doc->Resolve(doc->Catalog()->Get(u"OutputIntents"))->As<TpdfArray>();
  ASSERT_EQ(intents->Count(), 2);  // the old PDF/A intent and the number are gone, PDF/X stays
  TpdfDict* first = Dict(*doc, intents->GetItem(0));
  EXPECT_EQ(first->TextValue(u"Info"), QStringLiteral("sRGB IEC61966-2.1"));
  // A new object number shows that the intent has a fresh profile and does not point to the
  // version 4 stream any more.
  EXPECT_NE(first->Get(u"DestOutputProfile")->As<TpdfRef>()->Num(), 4);
  EXPECT_EQ(Dict(*doc, intents->GetItem(1))->NameValue(u"S"), QStringLiteral("GTS_PDFX"));
  // The same profile is fine for part 2.
  auto doc2 = Doc("/OutputIntents [3 0 R]",
                  {"<< /Type /OutputIntent /S /GTS_PDFA1 /DestOutputProfile 4 0 R >>", ProfileObject(v4, 3)});
  PdfAConvert(*doc2, Flavour("2b"));
  EXPECT_EQ(Dict(*doc2, doc2->Resolve(doc2->Catalog()->Get(u"OutputIntents"))->As<TpdfArray>()->GetItem(0))
                ->Get(u"DestOutputProfile")->As<TpdfRef>()->Num(),
            4);
}

// ---------------------------------------------------------------- veraPDF corpus

QString VeraDir() { return FvTestCorpusDir() + QStringLiteral("/veraPDF-corpus"); }

// Folder, the clause the converter repairs there, the flavour to convert to, and the rules of
// the clause that no step repairs (long names outside content streams, over-full
// dictionaries, DeviceN with too many colorants, undefined resources, an inline filter name
// that no decoder knows).
struct TCorpusClause { const char* Name; const char* Folder; const char* Clause; const char* Flavour; const char* Left = ""; };
class PdfAConvertCorpusTest : public testing::TestWithParam<TCorpusClause> {};

// Only the clause is compared and not the test number behind it, so two different rules of one
// clause count as the same finding.
bool HasClause(const std::vector<TpdfAIssue>& AIssues, const QString& AClause)
{
  return std::any_of(AIssues.begin(), AIssues.end(), [&](const TpdfAIssue& I) { return I.Clause == AClause; });
}

TEST_P(PdfAConvertCorpusTest, ConversionRemovesTheClauseFinding)
{
  // Without the corpus there is nothing to convert, so this comes before all other work. A missing
  // qpdf is milder: it fails the run in strict mode, and otherwise just the qpdf check further
  // down is left out.
  if (!QDir(VeraDir()).exists()) FV_TEST_MISSING("no veraPDF corpus at " << VeraDir().toStdString());
  const bool haveQpdf = FvTestToolOnPath(QStringLiteral("qpdf"));
  if (!haveQpdf && FvTestStrict()) FAIL() << "qpdf missing";
  const TpdfAFlavour flavour = Flavour(GetParam().Flavour);
  const QString clause = QString::fromLatin1(GetParam().Clause);
  // Clause 6.2.2 becomes " 6-2-2-t", as the corpus names its files "... 6-2-2-t01-pass-a.pdf". The
  // leading space and the "-t" keep out longer clauses such as 6-2-2-1.
  const QString stem = QStringLiteral(" ") + QString(clause).replace(u'.', u'-') + QStringLiteral("-t");
  int32_t files = 0;
  QDirIterator it(VeraDir() + u'/' + QLatin1String(GetParam().Folder), {QStringLiteral("*.pdf")}, QDir::Files,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    if (!path.contains(stem)) continue;
    ++files;
    SCOPED_TRACE(path.toStdString());
    auto doc = TpdfDocument::LoadFromFile(path);
    // Must run before PdfAConvert, which changes the document in place; the findings kept here are
    // the yardstick for the pass files below.
    const std::vector<TpdfAIssue> before = PdfAValidate(*doc, flavour);
    PdfAConvert(*doc, flavour);
    const QByteArray out = doc->SaveToBytes();
    // The findings are taken from the saved and reloaded bytes, so a repair that gets lost in
    // writing is noticed.
    auto again = TpdfDocument::LoadFromBytes(out);
    const std::vector<TpdfAIssue> after = PdfAValidate(*again, flavour);
    for (const TpdfAIssue& issue : after) {
      // Left is a list framed by commas. The rule is looked up with a comma on both sides, so an
      // entry 6.1.12-6 does not excuse a rule 6.1.12-60, and an empty Left excuses nothing.
      if (!QString::fromLatin1(GetParam().Left).contains(u',' + issue.Rule() + u',')) {
        EXPECT_NE(issue.Clause, clause) << issue.Rule().toStdString() << " " << issue.Message.toStdString();
      }
    }
    // A file that conforms beforehand must not come out worse: a clause reported after the
    // conversion has to have been reported before it as well.
    if (path.contains(QStringLiteral("-pass-"))) {
      for (const TpdfAIssue& issue : after) EXPECT_TRUE(HasClause(before, issue.Clause)) << issue.Rule().toStdString() << " " << issue.Message.toStdString();
    }
    if (haveQpdf) {
      const QString file = FvTestTempDir() + QStringLiteral("/converted.pdf");
      ASSERT_TRUE(FvTestWriteFile(file, out));
      const TFvToolResult r = FvTestRunTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), file});
      // qpdf --check returns 3 when it has nothing but warnings, so demanding 0 rules out warnings
      // as well as errors.
      EXPECT_EQ(r.ExitCode, 0) << r.Stdout.toStdString() << r.Stderr.toStdString();
    }
  }
  // If the folder or the name pattern matched nothing, the loop would check nothing and the test
  // would still pass; this count prevents that.
  EXPECT_GT(files, 0);
}
// Clause numbers have a meaning only within their part: 6.2.2 covers output intents in the
// PDF_A-1b folder and content streams in PDF_A-2b. Folder, Clause and Flavour must therefore be
// changed together. Where Left names rules, the other rules of that clause still have to be gone.
const TCorpusClause kCorpusClauses[] = {
    {"OutputIntent1b", "PDF_A-1b", "6.2.2", "1b"},
    {"OutputIntent2b", "PDF_A-2b", "6.2.3", "2b"},
    {"OutputIntent4", "PDF_A-4", "6.2.3", "4"},
    {"Trailer1b", "PDF_A-1b", "6.1.3", "1b"},
    {"Trailer2b", "PDF_A-2b", "6.1.3", "2b"},
    {"Filters1b", "PDF_A-1b", "6.1.10", "1b"},
    {"Limits1b", "PDF_A-1b", "6.1.12", "1b", ",6.1.12-6,6.1.12-9,"},
    {"Limits2b", "PDF_A-2b", "6.1.13", "2b"},
    {"Jpeg2000_2b", "PDF_A-2b", "6.2.8.3", "2b"},
    {"Content1b", "PDF_A-1b", "6.2.10", "1b"},
    {"ExtGState1b", "PDF_A-1b", "6.2.8", "1b"},
    {"Intents1b", "PDF_A-1b", "6.2.9", "1b"},
    {"Forms1b", "PDF_A-1b", "6.2.5", "1b"},
    {"Images1b", "PDF_A-1b", "6.2.4", "1b"},
    {"DeviceSpaces1b", "PDF_A-1b", "6.2.3.3", "1b"},
    {"Properties1b", "PDF_A-1b", "6.7.2", "1b"},
    {"Info1b", "PDF_A-1b", "6.7.3", "1b"},
    {"Identification1b", "PDF_A-1b", "6.7.11", "1b"},
    {"Extension1b", "PDF_A-1b", "6.7.8", "1b"},
    {"XmpValid1b", "PDF_A-1b", "6.7.9", "1b"},
    {"Content2b", "PDF_A-2b", "6.2.2", "2b"},
    {"ExtGState2b", "PDF_A-2b", "6.2.5", "2b"},
    {"Intents2b", "PDF_A-2b", "6.2.6", "2b"},
    {"Inline2b", "PDF_A-2b", "6.1.10", "2b"},
    {"Names2b", "PDF_A-2b", "6.1.8", "2b"},
    {"Transparency2b", "PDF_A-2b", "6.2.10", "2b"},
    {"DeviceSpaces2b", "PDF_A-2b", "6.2.4.3", "2b"},
    {"FormXObjects2b", "PDF_A-2b", "6.2.9.1", "2b"},
    {"ReferenceXObjects2b", "PDF_A-2b", "6.2.9.2", "2b"},
    {"PostScriptXObjects2b", "PDF_A-2b", "6.2.9.3", "2b"},
    {"Metadata2b", "PDF_A-2b", "6.6.2.1", "2b"},
    {"Schemas2b", "PDF_A-2b", "6.6.2.3.1", "2b"},
    {"ExtensionSchemas2b", "PDF_A-2b", "6.6.2.3.2", "2b"},
    {"Identification2b", "PDF_A-2b", "6.6.4", "2b"},
    {"Content4", "PDF_A-4", "6.2.2", "4", ",6.2.2-3,"},
    {"ExtGState4", "PDF_A-4", "6.2.5", "4"},
    {"Inline4", "PDF_A-4", "6.1.9", "4", ",6.1.9-1,"},
    {"DeviceSpaces4", "PDF_A-4", "6.2.4.3", "4"},
    {"Trailer4", "PDF_A-4", "6.1.3", "4"},
    {"Metadata4", "PDF_A-4", "6.7.2.1", "4"},
    {"Identification4", "PDF_A-4", "6.7.3", "4"},
};
INSTANTIATE_TEST_SUITE_P(Pdfa, PdfAConvertCorpusTest, testing::ValuesIn(kCorpusClauses),
                         [](const auto& I) { return std::string(I.param.Name); });

}  // namespace

namespace {

// ---------------------------------------------------------------- streams, images and colour

// A stream object from its dictionary entries and raw data.
QByteArray StreamObject(const QByteArray& AEntries, const QByteArray& AData)
{
  // AEntries must not bring a /Length of its own, and AData has to be encoded already if the
  // entries name a filter.
  return "<< " + AEntries + " /Length " + QByteArray::number(AData.size()) + " >>\nstream\n" + AData + "\nendstream";
}

// The object must exist, since the result of GetObject is used without a check.
TpdfStream* StreamAt(TpdfDocument& ADoc, int32_t ANum) { return ADoc.GetObject(ANum)->As<TpdfStream>(); }

TEST(PdfAConvertStreams, DisallowedFiltersBecomeFlateOrKeepTheImageFilter)
{
  // These four bytes are the JPEG start and end markers and nothing else, so the image holds no
  // picture and serves to show that its bytes are passed through untouched.
  const QByteArray jpeg("\xFF\xD8\xFF\xD9", 4);
  // For object 3 the hex layer has to come off while the JPEG data stays compressed. Object 4 is
  // the hex form of "Hello" and is packed again with Flate. Object 5 is a Flate stream without any
  // data, which must not stop the conversion, and object 6 points to an external file.
  auto doc = Doc("", {StreamObject("/Filter [/AHx /DCTDecode]", jpeg.toHex() + ">"),
                      StreamObject("/Filter /AHx", "48656C6C6F>"), StreamObject("/Filter /FlateDecode", ""),
                      StreamObject("/F (ext.dat) /FFilter /LZWDecode", "x")});
  const QStringList log = PdfAConvert(*doc, Flavour("2b"));
  TpdfStream* image = StreamAt(*doc, 3);
  EXPECT_EQ(image->Dict()->NameValue(u"Filter"), QStringLiteral("DCTDecode"));
  EXPECT_EQ(image->Data(), jpeg);
  TpdfStream* plain = StreamAt(*doc, 4);
  EXPECT_EQ(plain->Dict()->NameValue(u"Filter"), QStringLiteral("FlateDecode"));
  EXPECT_EQ(doc->StreamData(plain), QByteArray("Hello"));
  EXPECT_FALSE(StreamAt(*doc, 6)->Dict()->Has(u"F"));
  EXPECT_FALSE(StreamAt(*doc, 6)->Dict()->Has(u"FFilter"));
  // Objects 3 and 4 both lose a filter, yet the line appears once, because equal notes are merged.
  EXPECT_EQ(log.count(QStringLiteral("Unzulässige Filter (z. B. LZW) durch Flate ersetzt.")), 1);
  EXPECT_TRUE(log.contains(QStringLiteral("Verweise auf externe Stromdaten (/F) entfernt.")));
}

TEST(PdfAConvertStreams, SixteenBitImageIsReducedForPartOneOnly)
{
  // Two pixels of three samples with two bytes each make 12 bytes. Part 1 keeps the high byte of
  // each sample, so 0x1234 becomes 0x12 and 6 bytes remain.
  const QByteArray data("\x12\x34\x56\x78\x9A\xBC\xDE\xF0\x11\x22\x33\x44", 12);
  const QByteArray entries = "/Type /XObject /Subtype /Image /Width 2 /Height 1 /ColorSpace /DeviceRGB "
                             "/BitsPerComponent 16";
  auto doc1 = Doc("", {StreamObject(entries, data)});
  const QStringList log = PdfAConvert(*doc1, Flavour("1b"));
  EXPECT_EQ(doc1->StreamData(StreamAt(*doc1, 3)), QByteArray("\x12\x56\x9A\xDE\x11\x33", 6));
  EXPECT_EQ(StreamAt(*doc1, 3)->Dict()->IntValue(u"BitsPerComponent"), 8);
  EXPECT_TRUE(log.contains(QStringLiteral("Bilder mit 16 Bit je Farbe auf 8 Bit verringert.")));
  auto doc2 = Doc("", {StreamObject(entries, data)});
  PdfAConvert(*doc2, Flavour("2b"));
  // Data is compared as stored, so for part 2 the stream must not even be compressed again.
  EXPECT_EQ(StreamAt(*doc2, 3)->Data(), data);
  EXPECT_EQ(StreamAt(*doc2, 3)->Dict()->IntValue(u"BitsPerComponent"), 16);
}

struct TMaskCase { const char* Name; const char* Space; QByteArray Pixels; QByteArray Alpha; QByteArray Expected; };
class PdfASoftMaskTest : public testing::TestWithParam<TMaskCase> {};
TEST_P(PdfASoftMaskTest, ComposesOntoWhite)
{
  const TMaskCase& c = GetParam();
  // The images are one row high, so the number of alpha bytes is the width. Pixels must hold that
  // many pixels in the given colour space: three bytes each for RGB, four for CMYK, one for grey.
  const int32_t w = int32_t(c.Alpha.size());
  auto doc = Doc("", {StreamObject("/Type /XObject /Subtype /Image /Width " + QByteArray::number(w) +
                                       " /Height 1 /BitsPerComponent 8 /ColorSpace /" + c.Space + " /SMask 4 0 R",
                                   c.Pixels),
                      StreamObject("/Type /XObject /Subtype /Image /Width " + QByteArray::number(w) +
                                       " /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceGray",
                                   c.Alpha)});
  const QStringList log = PdfAConvert(*doc, Flavour("1b"));
  EXPECT_FALSE(StreamAt(*doc, 3)->Dict()->Has(u"SMask"));
  EXPECT_EQ(doc->StreamData(StreamAt(*doc, 3)), c.Expected);
  EXPECT_TRUE(log.contains(QStringLiteral(
      "Weiche Masken von Bildern auf weißen Hintergrund verrechnet (PDF/A-1 erlaubt keine Transparenz).")));
}
// An opaque pixel keeps its colour and a clear one turns white, which is FF per sample in RGB and
// grey but 00 in CMYK, where no ink is white. For black grey with alpha 0x80 the white part is 255
// - 128 = 127, or 0x7F. The explicit lengths are needed because a zero byte would otherwise end
// the literal.
const TMaskCase kMasks[] = {
    {"RgbClearAndOpaque", "DeviceRGB", QByteArray("\x10\x20\x30\x40\x50\x60", 6), QByteArray("\x00\xFF", 2),
     QByteArray("\xFF\xFF\xFF\x40\x50\x60", 6)},
    {"CmykClear", "DeviceCMYK", QByteArray("\x10\x20\x30\x40", 4), QByteArray("\x00", 1), QByteArray(4, '\0')},
    {"GreyHalf", "DeviceGray", QByteArray("\x00", 1), QByteArray("\x80", 1), QByteArray("\x7F", 1)},
};
INSTANTIATE_TEST_SUITE_P(Pdfa, PdfASoftMaskTest, testing::ValuesIn(kMasks),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(PdfAConvertStreams, MaskThatCannotBeComposedIsDropped)
{
  // /Indexed stands here as a bare name without a palette, so the sample values cannot be turned
  // into colours and blended with white. The mask goes all the same, and the log uses a different
  // line from the composed case.
  auto doc = Doc("", {StreamObject("/Type /XObject /Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8 "
                                   "/ColorSpace /Indexed /SMask 4 0 R",
                                   "x"),
                      StreamObject("/Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8", "y")});
  const QStringList log = PdfAConvert(*doc, Flavour("1b"));
  EXPECT_FALSE(StreamAt(*doc, 3)->Dict()->Has(u"SMask"));
  EXPECT_TRUE(log.contains(QStringLiteral("Weiche Masken von Bildern entfernt (PDF/A-1 erlaubt keine Transparenz).")));
}

TEST(PdfAConvertStreams, ImageFormAndPostScriptEntries)
{
  // An image mask has one bit per sample by definition, which is why the 8 is expected to become
  // 1. /Foo is none of the standard rendering intents and is removed with the other entries.
  auto doc = Doc("", {StreamObject("/Subtype /Image /Width 1 /Height 1 /ImageMask true /BitsPerComponent 8 "
                                   "/Alternates [] /OPI << >> /Interpolate true /Intent /Foo",
                                   "x"),
                      StreamObject("/Subtype /Form /BBox [0 0 1 1] /OPI << >> /Ref << >> "
                                   "/Group << /S /Transparency >>",
                                   ""),
                      StreamObject("/Type /XObject /Subtype /PS", "showpage")});
  const QStringList log = PdfAConvert(*doc, Flavour("1b"));
  TpdfDict* image = StreamAt(*doc, 3)->Dict();
  for (const char16_t* key : {u"Alternates", u"OPI", u"Interpolate", u"Intent"})
    EXPECT_FALSE(image->Has(QStringView(key))) << QString::fromUtf16(key).toStdString();
  EXPECT_EQ(image->IntValue(u"BitsPerComponent"), 1);
  TpdfDict* form = StreamAt(*doc, 4)->Dict();
  EXPECT_FALSE(form->Has(u"OPI") || form->Has(u"Ref") || form->Has(u"Group"));
  TpdfStream* ps = StreamAt(*doc, 5);
  EXPECT_EQ(ps->Dict()->NameValue(u"Subtype"), QStringLiteral("Form"));
  // The PostScript text has to go along with the subtype. Once the object is a form, its data is
  // read as PDF content, where showpage is not an operator.
  EXPECT_TRUE(ps->Data().isEmpty());
  for (const char* line : {"Alternative Bilder (/Alternates) entfernt.", "PostScript- und OPI-Angaben in Formen entfernt.",
                           "Referenz-XObjects: es bleibt der eingebettete Ersatzinhalt.",
                           "Transparenzgruppen entfernt (PDF/A-1).", "PostScript-XObjects durch leere Formen ersetzt."})
    EXPECT_TRUE(log.contains(QString::fromUtf8(line))) << line;
}

TEST(PdfAConvertStreams, MismatchingIccProfilesAreReplaced)
{
  // /N decides which profile is put in: the grey profile under N 3 gives way to sRGB, and N 2,
  // which fits no profile, ends as CMYK with N 4. Object 4 sits in an array within an array, so
  // the search has to go into nested values.
  auto doc = Doc("/X [/ICCBased 3 0 R] /Y [[/ICCBased 4 0 R]] /Z [/ICCBased 5 0 R]",
                 {ProfileObject(PdfGrayIccProfile(), 3), ProfileObject(PdfCmykIccProfile(), 2),
                  ProfileObject(PdfSrgbIccProfile(), 3)});
  TConverter c(*doc, TpdfAConvertOptions::Create(Flavour("2b")));
  const QStringList log = c.Run();
  // The replacement is written into the same object, so the references in the catalog still lead
  // to it.
  EXPECT_EQ(doc->StreamData(StreamAt(*doc, 3)), PdfSrgbIccProfile());
  EXPECT_EQ(StreamAt(*doc, 4)->Dict()->IntValue(u"N"), 4);
  EXPECT_EQ(doc->StreamData(StreamAt(*doc, 4)), PdfCmykIccProfile());
  EXPECT_EQ(StreamAt(*doc, 5)->Data(), PdfSrgbIccProfile());  // a fitting profile is not touched
  EXPECT_EQ(log.count(QStringLiteral("Ungültige oder unpassende ICC-Profile durch eigene ersetzt.")), 1);
}

TEST(PdfAConvertStreams, DeviceSpacesAreRecorded)
{
  // Grey appears just as the alternate of the Separation space, so it is recorded only if the walk
  // looks inside that array. The tint function slot points to the catalog, since the test needs
  // the space names and not a working function.
  auto doc = Doc("/X << /CS /DeviceCMYK /Alt [/Separation /s /DeviceGray 1 0 R] >>");
  TConverter c(*doc, TpdfAConvertOptions::Create(Flavour("2b")));
  c.Run();
  EXPECT_TRUE(c.UseCMYK());
  EXPECT_TRUE(c.UseGray());
  EXPECT_FALSE(c.UseRGB());
}

struct TLimitCase {
  const char* Name;
  const char* Flavour;
  int32_t StringLength;
  const char* Int;
  const char* Real;
  int32_t NameLength;  // of a 130-byte name value
};
class PdfALimitsTest : public testing::TestWithParam<TLimitCase> {};
TEST_P(PdfALimitsTest, CutsAndClamps)
{
  // Each value lies beyond at least one limit: 70000 bytes is more than either string limit, three
  // billion does not fit a signed 32-bit integer, -40000.5 is below part 1's smallest real, and
  // the name is longer than 127 bytes.
  auto doc = Doc("/S <" + QByteArray(70000, 'a').toHex() + "> /N [3000000000 -3000000000] /R -40000.5 /L /" +
                 QByteArray(130, 'n'));
  PdfAConvert(*doc, Flavour(GetParam().Flavour));
  TpdfDict* cat = doc->Catalog();
  EXPECT_EQ(cat->Get(u"S")->As<TpdfString>()->Bytes().size(), GetParam().StringLength);
  // The written form is compared, so the number format is checked along with the value.
  EXPECT_EQ(cat->Get(u"N")->ToPdfString(), QString::fromLatin1(GetParam().Int));
  EXPECT_EQ(cat->Get(u"R")->ToPdfString(), QString::fromLatin1(GetParam().Real));
  EXPECT_EQ(cat->NameValue(u"L").size(), GetParam().NameLength);
}
// Integers are clamped symmetrically, so -3000000000 becomes -2147483647 and not -2147483648. A
// name that is too long is cut to 100, well under the limit of 127. Part 2 allows shorter strings
// than part 1 but leaves the real number alone, and part 4 changes none of these values.
const TLimitCase kLimits[] = {
    {"Part1", "1b", 65535, "[2147483647 -2147483647]", "-32767", 100},
    {"Part2", "2b", 32767, "[2147483647 -2147483647]", "-40000.5", 100},
    {"Part4", "4", 70000, "[3000000000 -3000000000]", "-40000.5", 130},
};
INSTANTIATE_TEST_SUITE_P(Pdfa, PdfALimitsTest, testing::ValuesIn(kLimits),
                         [](const auto& I) { return std::string(I.param.Name); });

}  // namespace

namespace {

// ---------------------------------------------------------------- lossless steps against outside tools

// PNM pixel bytes after the header (P5/P6, maxval 255).
QByteArray PnmPixels(const QByteArray& AFile)
{
  // The header has four fields: the magic number, the width, the height and the maximum value.
  int32_t fields = 0;
  qsizetype i = 0;
  while (i < AFile.size() && fields < 4) {
    while (i < AFile.size() && QChar(AFile[i]).isSpace()) ++i;
    if (i < AFile.size() && AFile[i] == '#') {
      while (i < AFile.size() && AFile[i] != '\n') ++i;
      // Goes back to the outer loop without counting, so a comment line does not use up one of the
      // four fields.
      continue;
    }
    while (i < AFile.size() && !QChar(AFile[i]).isSpace()) ++i;
    ++fields;
  }
  // Exactly one white-space byte separates the header from the pixels. Skipping more would swallow
  // a first pixel that happens to have the value of a blank or a line break. For a file that ends
  // within its header the result is empty.
  return AFile.mid(i + 1);
}

TEST(PdfAConvertOracle, JpegTwoThousandToFlateEqualsOpenJpeg)
{
  FV_REQUIRE_TOOL("opj_decompress");
  const QString path = VeraDir() +
                       QStringLiteral("/PDF_A-2b/6.2 Graphics/6.2.8 Images/6.2.8.3 JPEG2000/veraPDF test suite "
                                      "6-2-8-3-t01-pass-a.pdf");
  if (!QFile::exists(path)) FV_TEST_MISSING("corpus file missing: " << path.toStdString());
  auto doc = TpdfDocument::LoadFromFile(path);
  // 13 is the number of the image object in this particular corpus file; another file would need
  // its own number.
  TpdfStream* image = StreamAt(*doc, 13);
  ASSERT_NE(image, nullptr);
  const QByteArray jpx = doc->StreamData(image);
  // A JP2 container has the box type "jP  " in bytes 4 to 7, after the box length. A bare
  // codestream does not, and opj_decompress goes by the file extension, so the right one has to be
  // chosen.
  const bool jp2 = jpx.mid(4, 4) == "jP  ";
  const QString source = FvTestTempDir() + (jp2 ? QStringLiteral("/image.jp2") : QStringLiteral("/image.j2k"));
  const QString decoded = FvTestTempDir() + QStringLiteral("/image.ppm");
  ASSERT_TRUE(FvTestWriteFile(source, jpx));
  const TFvToolResult r = FvTestRunTool(QStringLiteral("opj_decompress"),
                                        {QStringLiteral("-i"), source, QStringLiteral("-o"), decoded});
  ASSERT_EQ(r.ExitCode, 0) << r.Stderr.toStdString();
  // The codestream was saved for the outside decoder before this call, because the conversion
  // replaces the data. The image pointer is still used afterwards, so the converter must change
  // the stream object in place.
  const QStringList log = PdfAConvert(*doc, Flavour("1b"));
  EXPECT_TRUE(log.contains(QStringLiteral("JPEG-2000-Bilder verlustfrei in Flate umgewandelt.")));
  EXPECT_EQ(image->Dict()->NameValue(u"Filter"), QStringLiteral("FlateDecode"));
  EXPECT_EQ(image->Dict()->IntValue(u"BitsPerComponent"), 8);
  // Comparing inside EXPECT_TRUE keeps a mismatch from printing the pixel data of both images.
  EXPECT_TRUE(doc->StreamData(image) == PnmPixels(FvTestReadFile(decoded))) << "pixels differ";
}

TEST(PdfAConvertOracle, CleanJpegTwoThousandStaysFromPartTwoOn)
{
  const QString path = VeraDir() +
                       QStringLiteral("/PDF_A-2b/6.2 Graphics/6.2.8 Images/6.2.8.3 JPEG2000/veraPDF test suite "
                                      "6-2-8-3-t01-pass-a.pdf");
  if (!QFile::exists(path)) FV_TEST_MISSING("corpus file missing: " << path.toStdString());
  auto doc = TpdfDocument::LoadFromFile(path);
  // Taken as stored and before the conversion, so that the later comparison proves that the
  // codestream was not encoded again.
  const QByteArray before = StreamAt(*doc, 13)->Data();
  PdfAConvert(*doc, Flavour("2b"));
  EXPECT_EQ(StreamAt(*doc, 13)->Dict()->NameValue(u"Filter"), QStringLiteral("JPXDecode"));
  EXPECT_TRUE(StreamAt(*doc, 13)->Data() == before);
}

// A 12-bit grey codestream: the decoder gives 8 bits, so the log names the reduction.
TEST(PdfAConvertOracle, DeepJpegTwoThousandIsNotCalledLossless)
{
  const QString path = FvTestCorpusDir() + QStringLiteral("/openjpeg-data/input/conformance/p1_04.j2k");
  if (!QFile::exists(path)) FV_TEST_MISSING("corpus file missing: " << path.toStdString());
  TRawPdf raw;
  // The image states neither a colour space nor a bit depth; both have to come from the JPEG 2000
  // data itself.
  raw.Objects += StreamObject("/Type /XObject /Subtype /Image /Width 1024 /Height 1024 /Filter /JPXDecode",
                              FvTestReadFile(path));
  auto doc = TpdfDocument::LoadFromBytes(raw.Bytes());
  const QStringList log = PdfAConvert(*doc, Flavour("1b"));
  EXPECT_EQ(StreamAt(*doc, 3)->Dict()->NameValue(u"Filter"), QStringLiteral("FlateDecode"));
  EXPECT_TRUE(log.contains(QStringLiteral("JPEG-2000-Bilder mit mehr als 8 Bit je Farbe in Flate umgewandelt und "
                                          "dabei auf 8 Bit verringert.")))
      << log.join(u'|').toStdString();
  // The log must not make both claims: next to the line about the reduction, no other line may
  // speak of a lossless conversion.
  for (const QString& line : log) EXPECT_FALSE(line.contains(QStringLiteral("verlustfrei"))) << line.toStdString();
}

// LZW data that compresses nothing: every byte a 9-bit code, the table cleared before the
// code width would grow.
QByteArray LzwLiteral(const QByteArray& AData)
{
  QByteArray out;
  uint32_t buffer = 0;
  int32_t bits = 0;
  // Packs 9-bit codes with the highest bit first. At most 7 bits are left over from the call
  // before, so no more than 16 bits of buffer matter, and older ones may drop off the top. The
  // first code, 256, puts out the byte 0x80 and leaves one zero bit waiting.
  auto put = [&](uint32_t ACode) {
    buffer = (buffer << 9) | ACode;
    bits += 9;
    while (bits >= 8) {
      out.append(char(buffer >> (bits - 8)));
      bits -= 8;
    }
  };
  // 256 clears the table and 257, at the end, closes the data; a decoder expects the clear code
  // first.
  put(256);
  for (qsizetype i = 0; i < AData.size(); ++i) {
    // A decoder adds a table entry for nearly every literal, starting at 258, and changes to
    // 10-bit codes as the table nears 512. Clearing after 200 literals stops it at about 457, so 9
    // bits stay right. Index 0 is left out because the table has just been cleared.
    if (i > 0 && i % 200 == 0) put(256);
    put(uint8_t(AData[i]));
  }
  put(257);
  // The last 1 to 7 bits are moved to the top of a final byte and filled up with zeros.
  if (bits > 0) out.append(char(buffer << (8 - bits)));
  return out;
}

TEST(PdfAConvertOracle, LzwToFlateKeepsThePixels)
{
  FV_REQUIRE_TOOL("pdfimages");
  QByteArray pixels;
  // The pattern repeats after 251 bytes, which is out of step with the 120 bytes of a row, so
  // shifted or swapped rows would show up as different pixels.
  for (int32_t i = 0; i < 40 * 30 * 3; ++i) pixels.append(char((i * 7) % 251));
  TRawPdf raw;
  // pdfimages finds images through the pages, so unlike the other documents here this one needs a
  // real page tree, with the page as object 3 and the image as object 5.
  raw.Objects[1] = "<< /Type /Pages /Kids [3 0 R] /Count 1 >>";
  raw.Objects += "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 40 30] /Resources << /XObject << /Im 5 0 R >> >> "
                 "/Contents 4 0 R >>";
  raw.Objects += StreamObject("", "40 0 0 30 0 0 cm /Im Do");
  raw.Objects += StreamObject("/Type /XObject /Subtype /Image /Width 40 /Height 30 /ColorSpace /DeviceRGB "
                              "/BitsPerComponent 8 /Filter /LZWDecode",
                              LzwLiteral(pixels));
  // Extracts the first image as PNG. The name gives each call a folder of its own, so the second
  // run cannot pick up the picture of the first. The checks inside are EXPECT because ASSERT
  // cannot be used in a function that returns a value.
  auto png = [](const QByteArray& APdf, const char* AName) {
    const QString dir = FvTestTempDir() + u'/' + QLatin1String(AName);
    QDir().mkpath(dir);
    EXPECT_TRUE(FvTestWriteFile(dir + QStringLiteral("/in.pdf"), APdf));
    const TFvToolResult r =
        FvTestRunTool(QStringLiteral("pdfimages"), {QStringLiteral("-png"), dir + QStringLiteral("/in.pdf"), dir + QStringLiteral("/img")});
    EXPECT_EQ(r.ExitCode, 0) << r.Stderr.toStdString();
    return FvTestReadFile(dir + QStringLiteral("/img-000.png"));
  };
  const QByteArray before = png(raw.Bytes(), "lzw-before");
  auto doc = TpdfDocument::LoadFromBytes(raw.Bytes());
  PdfAConvert(*doc, Flavour("2b"));
  EXPECT_EQ(StreamAt(*doc, 5)->Dict()->NameValue(u"Filter"), QStringLiteral("FlateDecode"));
  const QByteArray after = png(doc->SaveToBytes(), "lzw-after");
  // Two failed extractions would both give empty bytes and compare as equal, so this has to come
  // before the comparison.
  ASSERT_FALSE(before.isEmpty());
  EXPECT_TRUE(before == after) << "pixels differ";
}

}  // namespace

namespace {

// ---------------------------------------------------------------- hybrid e-invoices

struct THybridCase { const char* Name; const char* FileName; const char* Flavour; bool Refused; };
class PdfAHybridInvoiceTest : public testing::TestWithParam<THybridCase> {};

TEST_P(PdfAHybridInvoiceTest, RefusedWhereTheInvoiceWouldGo)
{
  auto doc = Doc("");
  // The content and the relationship are the same in every case, so the file name and the flavour
  // alone decide the outcome.
  PdfAddAttachment(*doc, QString::fromLatin1(GetParam().FileName), "<Invoice/>", QStringLiteral("text/xml"), QString(),
                   afrAlternative, true);
  if (GetParam().Refused) {
    try {
      PdfAConvert(*doc, Flavour(GetParam().Flavour));
      FAIL() << "not refused";
    } catch (const EpdfError& E) {
      // The message has to tell the user which flavour would keep the invoice.
      EXPECT_TRUE(E.Message().contains(QStringLiteral("PDF/A-3b"))) << E.Message().toStdString();
    }
    // A conversion adds an output intent to a document that has none, so its absence shows that
    // the refusal came before the first change.
    EXPECT_FALSE(doc->Catalog()->Has(u"OutputIntents")) << "the document changed";
    EXPECT_FALSE(doc->Catalog()->Has(u"Metadata")) << "the document changed";
  } else {
    EXPECT_NO_THROW(PdfAConvert(*doc, Flavour(GetParam().Flavour)));
  }
}
// Part 3 and 4f may carry such an attachment, while parts 1 and 2 and plain 4 refuse it. Upper
// case in the file name makes no difference, and notes.xml is no known invoice name, so part 2
// converts without an exception.
const THybridCase kHybrids[] = {
    {"FacturXToPartOne", "factur-x.xml", "1b", true},
    {"XRechnungToPartTwo", "XRechnung.XML", "2b", true},
    {"ZugferdToPlainPartFour", "zugferd-invoice.xml", "4", true},
    {"FacturXToPartThree", "factur-x.xml", "3b", false},
    {"FacturXToPartFourF", "factur-x.xml", "4f", false},
    {"OtherXmlToPartTwo", "notes.xml", "2b", false},
};
INSTANTIATE_TEST_SUITE_P(Pdfa, PdfAHybridInvoiceTest, testing::ValuesIn(kHybrids),
                         [](const auto& I) { return std::string(I.param.Name); });

}  // namespace
