// The PDF/A converter's page pass, content rewrite, colour defaults and metadata step on small
// documents built here.
#include "pdf/pdfa/Folvane.PdfA.Convert.h"

#include "pdf/core/Folvane.Document.h"
#include "pdf/core/Folvane.Filters.h"
#include "pdf/core/Folvane.Objects.h"
#include "pdf/core/Folvane.Progress.h"
#include "pdf/pdfa/Folvane.Metadata.h"
#include "pdf/pdfa/Folvane.PdfA.Icc.h"
#include "pdf/pdfa/tests/Pdfa.Test.h"
#include "platform/testing/FvTestUtil.h"

#include <gtest/gtest.h>

namespace {

// A code that does not parse is reported as a test failure, but the caller still gets the flavour
// object and runs on, since a function with a return value cannot use ASSERT.
TpdfAFlavour Flavour(const char* ACode)
{
  TpdfAFlavour f;
  EXPECT_TRUE(TpdfAFlavour::TryParse(QString::fromLatin1(ACode), f)) << ACode;
  return f;
}

QByteArray StreamObject(const QByteArray& AEntries, const QByteArray& AData)
{
  // Length counts the data alone; the line break before endstream is not part of the stream.
  return "<< " + AEntries + " /Length " + QByteArray::number(AData.size()) + " >>\nstream\n" + AData + "\nendstream";
}

// One page (object 3) with the given page entries and content (object 4), further objects from 5.
std::unique_ptr<TpdfDocument> PageDoc(const QByteArray& APageEntries, const QByteArray& AContent,
                                      const QList<QByteArray>& AMore = {}, const QByteArray& APagesExtra = "")
{
  // Object n sits at index n - 1, so index 1 is the page tree, object 2. The appends then become
  // the page (3), its content (4) and AMore from 5 on, so their order must match the references
  // written in the test strings.
  TRawPdf raw;
  raw.Objects[1] = "<< /Type /Pages /Kids [3 0 R] /Count 1 " + APagesExtra + " >>";
  raw.Objects += "<< /Type /Page /Parent 2 0 R /Contents 4 0 R " + APageEntries + " >>";
  raw.Objects += StreamObject("", AContent);
  raw.Objects += AMore;
  return TpdfDocument::LoadFromBytes(raw.Bytes());
}

// Accepts either kind of object: for a stream it returns the stream's dictionary, otherwise the
// object itself as a dictionary. ANum must name an object of one of these kinds.
TpdfDict* DictAt(TpdfDocument& ADoc, int32_t ANum)
{
  TpdfObject* o = ADoc.GetObject(ANum);
  if (o->As<TpdfStream>() != nullptr) return o->As<TpdfStream>()->Dict();
  return o->As<TpdfDict>();
}

// Looks in the page's own dictionary and not in its parents, so an inherited box is seen here only
// once the conversion has written it to the page. The result is an empty string if the page has no
// such entry.
QString BoxText(TpdfDocument& ADoc, const char* ABox)
{
  TpdfObject* box = ADoc.Resolve(ADoc.GetPage(0)->Dict()->Get(QLatin1String(ABox)));
  return box != nullptr ? box->ToPdfString() : QString();
}

// ---------------------------------------------------------------- pages and graphics states

struct TBoxCase { const char* Name; QByteArray PageEntries; QByteArray PagesExtra; const char* Box; const char* Expected; };
class PdfAPageBoxTest : public testing::TestWithParam<TBoxCase> {};

// The box is compared as PDF text, and the note must appear exactly once in the log.
TEST_P(PdfAPageBoxTest, ClampsToThreeAndFourteenThousandFourHundred)
{
  auto doc = PageDoc(GetParam().PageEntries, "0 g", {}, GetParam().PagesExtra);
  const QStringList log = PdfAConvert(*doc, Flavour("2b"));
  EXPECT_EQ(BoxText(*doc, GetParam().Box), QString::fromLatin1(GetParam().Expected));
  EXPECT_EQ(log.count(QStringLiteral("Seitengrößen auf 3 bis 14400 Einheiten begrenzt.")), 1);
}
// The lower left corner stays and the upper right one moves: [10 20 12 22] is 2 by 2 units, so it
// grows to 3 by 3 and ends at 13 23. Each side is clamped by itself, as in TooWide, where 20000
// becomes 14400 and the height of 100 stays. In the inherited cases the corrected box must end up
// on the page itself.
const TBoxCase kBoxes[] = {
    {"TooSmall", "/MediaBox [10 20 12 22]", "", "MediaBox", "[10 20 13 23]"},
    {"TooWide", "/MediaBox [0 0 20000 100]", "", "MediaBox", "[0 0 14400 100]"},
    {"InheritedMediaBox", "", "/MediaBox [0 0 100 30000]", "MediaBox", "[0 0 100 14400]"},
    {"InheritedCropBox", "/MediaBox [0 0 100 100]", "/CropBox [0 0 1 1]", "CropBox", "[0 0 3 3]"},
    {"TrimBoxAlso", "/MediaBox [0 0 100 100] /TrimBox [0 0 100 2]", "", "TrimBox", "[0 0 100 3]"},
};
INSTANTIATE_TEST_SUITE_P(Pdfa, PdfAPageBoxTest, testing::ValuesIn(kBoxes),
                         [](const auto& I) { return std::string(I.param.Name); });

// State becomes object 5, which the page names as G0. Expected is the compact text that
// ToPdfString gives, so its spacing and key order matter.
struct TGStateCase {
  const char* Name;
  const char* Flavour;
  QByteArray State;
  const char* Expected;  // the state written after conversion
  const char* Note;      // expected log line, or empty
};
class PdfAConvertGStateTest : public testing::TestWithParam<TGStateCase> {};

TEST_P(PdfAConvertGStateTest, Fixes)
{
  auto doc = PageDoc("/MediaBox [0 0 10 10] /Resources << /ExtGState << /G0 5 0 R >> >>", "/G0 gs",
                     {GetParam().State});
  const QStringList log = PdfAConvert(*doc, Flavour(GetParam().Flavour));
  EXPECT_EQ(DictAt(*doc, 5)->ToPdfString(), QString::fromLatin1(GetParam().Expected));
  // An empty Note means the log is not checked for this case, not that it must be empty.
  if (*GetParam().Note != 0) {
    EXPECT_TRUE(log.contains(QString::fromUtf8(GetParam().Note))) << log.join(u'|').toStdString();
  }
}
// In the OpacityPartOne case /ca 0.5 takes the harmless /CA 1 out with it, while two values of 1
// are both left alone. TransferFunctions drops /TR and /HTP but sets /TR2 to Default. /HTO
// survives in part 2 and goes in part 4. A blend mode array holding an unknown name collapses to
// the single name Normal.
const TGStateCase kStates[] = {
    {"MultiplyPartOne", "1b", "<< /BM /Multiply >>", "<</BM /Normal>>",
     "Transparenz (Füllmethoden, Deckkraft, weiche Masken) entfernt (PDF/A-1)."},
    {"MultiplyPartTwo", "2b", "<< /BM /Multiply >>", "<</BM /Multiply>>", ""},
    {"UnknownBlendMode", "2b", "<< /BM [/Foo /Normal] >>", "<</BM /Normal>>", "Unbekannte Füllmethoden durch Normal ersetzt."},
    {"OpacityPartOne", "1b", "<< /CA 1 /ca 0.5 >>", "<<>>",
     "Transparenz (Füllmethoden, Deckkraft, weiche Masken) entfernt (PDF/A-1)."},
    {"FullOpacityStays", "1b", "<< /CA 1 /ca 1 >>", "<</CA 1/ca 1>>", ""},
    {"SoftMaskPartOne", "1b", "<< /SMask << /S /Luminosity >> >>", "<</SMask /None>>",
     "Transparenz (Füllmethoden, Deckkraft, weiche Masken) entfernt (PDF/A-1)."},
    {"TransferFunctions", "2b", "<< /TR /Identity /TR2 /Identity /HTP [1] >>", "<</TR2 /Default>>", ""},
    {"HalftoneNameGoes", "2b", "<< /HT << /HalftoneType 1 /HalftoneName (x) /Frequency 60 >> >>",
     "<</HT <</HalftoneType 1/Frequency 60>>>>", ""},
    {"OtherHalftoneGoes", "2b", "<< /HT << /HalftoneType 6 >> /HTO [1 2] >>", "<</HTO [1 2]>>", ""},
    {"HalftoneOriginPartFour", "4", "<< /HTO [1 2] >>", "<<>>", ""},
    {"UnknownIntent", "2b", "<< /RI /Bogus >>", "<</RI /RelativeColorimetric>>", ""},
};
INSTANTIATE_TEST_SUITE_P(Pdfa, PdfAConvertGStateTest, testing::ValuesIn(kStates),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(PdfAConvertPages, PageEntriesAndFormResources)
{
  // The form (5) has no Resources of its own although its text uses F1, so the font can be found
  // only through the page. Object 6 is that font, and object 7 is an empty dictionary for
  // PresSteps.
  auto doc = PageDoc("/MediaBox [0 0 10 10] /AA << /O << /S /URI /URI (x) >> >> /PresSteps 7 0 R "
                     "/Group << /S /Transparency >> /Resources << /XObject << /Fm 5 0 R >> /Font << /F1 6 0 R >> >>",
                     "/Fm Do", {StreamObject("/Type /XObject /Subtype /Form /BBox [0 0 1 1]", "/F1 9 Tf (A) Tj"),
                                "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>", "<< >>"});
  // The converter is run as an object here, not through PdfAConvert, because its fonts and used
  // codes are asked for after the run.
  TConverter converter(*doc, TpdfAConvertOptions::Create(Flavour("1b")));
  const QStringList log = converter.Run();
  TpdfDict* page = doc->GetPage(0)->Dict();
  EXPECT_FALSE(page->Has(u"AA"));
  EXPECT_FALSE(page->Has(u"PresSteps"));
  EXPECT_FALSE(page->Has(u"Group"));
  EXPECT_TRUE(log.contains(QStringLiteral("Zusatzaktionen (/AA) entfernt.")));
  // The form gets a copy of the page's resources, without an entry naming the form itself.
  TpdfDict* res = doc->Resolve(DictAt(*doc, 5)->Get(u"Resources"))->As<TpdfDict>();
  ASSERT_NE(res, nullptr);
  EXPECT_TRUE(res->Has(u"Font"));
  TpdfObject* xobjects = doc->Resolve(res->Get(u"XObject"));
  // Copying the page's XObject entry Fm into the form would make the form refer to itself. Either
  // the whole XObject dictionary is gone or it no longer holds Fm.
  EXPECT_TRUE(xobjects == nullptr || !xobjects->As<TpdfDict>()->Has(u"Fm"));
  // The form's text was shown with F1.
  EXPECT_EQ(converter.UsedCodes(DictAt(*doc, 6)), std::set<uint32_t>{65});
  ASSERT_EQ(converter.Fonts().size(), 1u);
  EXPECT_EQ(converter.Owners().size(), 2u);
}

TEST(PdfAConvertPages, ProgressCountsEveryPage)
{
  TRawPdf raw;
  // The MediaBox is set once on the page tree and inherited by the three pages, which have neither
  // content nor resources.
  raw.Objects[1] = "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 /MediaBox [0 0 10 10] >>";
  for (int32_t i = 0; i < 3; ++i) raw.Objects += "<< /Type /Page /Parent 2 0 R >>";
  auto doc = TpdfDocument::LoadFromBytes(raw.Bytes());
  // The hook takes a plain function pointer, so the lambda cannot capture anything and the list
  // has to be static. It is cleared because a static keeps its entries when the test is repeated
  // in one process.
  static std::vector<std::pair<int32_t, int32_t>> calls;
  calls.clear();
  ASSERT_EQ(doc->PageCount(), 3);  // the page list is read before the hook listens
  // The hook is global, so the earlier one is put back after the conversion; otherwise later tests
  // would go on adding to this list.
  const TpdfProgressProc saved = PdfProgressHook;
  PdfProgressHook = [](int32_t ADone, int32_t ATotal) { calls.emplace_back(ADone, ATotal); };
  PdfAConvert(*doc, Flavour("2b"));
  PdfProgressHook = saved;
  // The first number counts the pages finished before the current one, so three pages give 0, 1
  // and 2, with no closing call of 3 of 3.
  EXPECT_EQ(calls, (std::vector<std::pair<int32_t, int32_t>>{{0, 3}, {1, 3}, {2, 3}}));
}

TEST(PdfAConvertPages, FontsOnlyModeChangesNeitherPagesNorContent)
{
  // The page is full of things the whole conversion would touch: a comment and unknown operators
  // in the content, a box of 1 by 1 below the minimum of 3, page actions and a Launch action.
  const QByteArray content = "% comment\n/F1 12 Tf (A) Tj foo 1 2 bar";
  auto doc = PageDoc("/MediaBox [0 0 1 1] /AA << >> /Resources << /Font << /F1 5 0 R >> >>", content,
                     {"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"});
  // Put returns the dictionary it has just stored, so the action type can be set on it in the same
  // statement.
  doc->Catalog()->Put(QStringLiteral("OpenAction"), std::make_unique<TpdfDict>())->PutName(QStringLiteral("S"),
                                                                                            QStringLiteral("Launch"));
  const QStringList log = PdfEmbedFonts(*doc);
  // Only the font step speaks: the shown Helvetica gets an installed substitute.
  ASSERT_EQ(log.size(), 1) << log.join(u'|').toStdString();
  EXPECT_TRUE(log[0].startsWith(QStringLiteral("Nicht eingebettete Schrift \"Helvetica\" durch"))) << log[0].toStdString();
  EXPECT_TRUE(doc->GetPage(0)->Dict()->Has(u"AA"));
  EXPECT_TRUE(doc->Catalog()->Has(u"OpenAction"));
  EXPECT_EQ(BoxText(*doc, "MediaBox"), QStringLiteral("[0 0 1 1]"));
  // The content must match byte for byte, including its comment and the unknown operators.
  EXPECT_TRUE(doc->GetPage(0)->ContentData() == content);
}

// ---------------------------------------------------------------- content rewrite

QByteArray Repeat(const QByteArray& APiece, int32_t ACount)
{
  QByteArray out;
  for (int32_t i = 0; i < ACount; ++i) out += APiece;
  return out;
}

// Content goes straight into RewriteContent, without a page around it. An empty Expected demands
// that the same bytes come back and that the changed flag is false; an empty Note leaves the notes
// unchecked.
struct TRewriteCase {
  const char* Name;
  const char* Flavour;
  QByteArray Content;
  QByteArray Expected;  // empty: unchanged
  const char* Note = "";
};
class PdfARewriteTest : public testing::TestWithParam<TRewriteCase> {};

TEST_P(PdfARewriteTest, Rewrites)
{
  auto doc = PageDoc("", "");
  TConverter converter(*doc, TpdfAConvertOptions::Create(Flavour(GetParam().Flavour)));
  // Starting with true makes the unchanged cases meaningful: they pass only if RewriteContent
  // itself sets the flag to false.
  bool changed = true;
  const QByteArray out = converter.RewriteContent(GetParam().Content, nullptr, changed);
  if (GetParam().Expected.isEmpty()) {
    EXPECT_FALSE(changed);
    EXPECT_TRUE(out == GetParam().Content) << out.toStdString();
  } else {
    EXPECT_TRUE(changed);
    EXPECT_EQ(out.toStdString(), GetParam().Expected.toStdString());
  }
  if (*GetParam().Note != 0) {
    // The whole list is compared, so a second note or a repeated one fails the case.
    EXPECT_EQ(converter.Notes(), QStringList{QString::fromUtf8(GetParam().Note)});
  }
}
// Rewritten content has one operator per line, while unchanged content keeps its own spacing and
// comments. In part 2, 30 nested pairs shrink to 28, and q and Q lose the same number so that they
// stay balanced. An unknown operator takes its operands 1 2 along. 3000000000 is cut to the
// largest 32-bit integer, 2147483647, and the real 50000.5 is cut to 32767 in part 1 but left as
// it is in part 2.
const TRewriteCase kRewrites[] = {
    {"UnchangedKeepsBytes", "2b", "% c\n1  0 0 RG\n0 0 m 5 5 l S\n", ""},
    {"ThirtyNestedPartTwo", "2b", Repeat("q ", 30) + Repeat("Q ", 30),
     Repeat("q\n", 28) + Repeat("Q\n", 28), "Zu tief verschachtelte q/Q-Paare zusammengefasst."},
    {"ThirtyNestedPartFour", "4", Repeat("q ", 30) + Repeat("Q ", 30), ""},
    {"UnknownOperatorGoes", "2b", "1 2 foo 0 g", "0 g\n", "Unbekannte Operatoren in Inhaltsströmen entfernt."},
    {"UnknownIntent", "2b", "/Bogus ri", "/RelativeColorimetric ri\n"},
    {"HugeInteger", "2b", "3000000000 w", "2147483647 w\n"},
    {"HugeRealPartOne", "1b", "50000.5 w", "32767 w\n"},
    {"HugeRealPartTwo", "2b", "50000.5 w", ""},
    {"LongStringInArray", "2b", "[(" + QByteArray(40000, 'a') + ") 5] TJ", "[(" + QByteArray(32767, 'a') + ") 5] TJ\n"},
    {"InterpolateGoes", "2b", "BI /W 1 /H 1 /BPC 8 /CS /G /I true ID \x80\nEI", "BI /W 1 /H 1 /BPC 8 /CS /G ID \x80\nEI\n"},
};
INSTANTIATE_TEST_SUITE_P(Pdfa, PdfARewriteTest, testing::ValuesIn(kRewrites),
                         [](const auto& I) { return std::string(I.param.Name); });

// 9-bit LZW codes, one per byte: an inline image filtered by LZW alone or before DCT.
QByteArray Lzw(const QByteArray& AData)
{
  QByteArray out;
  uint32_t buffer = 0;
  int32_t bits = 0;
  auto put = [&](uint32_t ACode) {
    // Old bits may run off the top of the buffer without harm: at most 7 bits wait from the call
    // before, so with the new 9 no more than 16 are still needed.
    buffer = (buffer << 9) | ACode;
    bits += 9;
    while (bits >= 8) {
      out.append(char(buffer >> (bits - 8)));
      bits -= 8;
    }
  };
  // Code 256 clears the decoder's table and 257 ends the data; the bytes between go out as literal
  // codes. The width stays at 9 bits throughout, so the input must be short enough that a
  // decoder's growing table does not ask for 10.
  put(256);
  for (const char c : AData) put(uint8_t(c));
  put(257);
  // The last bits are moved to the top of a byte and filled up with zeros. Two data bytes make
  // four codes, or 36 bits: four full bytes and a fifth with 4 bits used.
  if (bits > 0) out.append(char(buffer << (8 - bits)));
  return out;
}

TEST(PdfAConvertContent, InlineImagesLoseDisallowedFilters)
{
  auto doc = PageDoc("", "");
  TConverter converter(*doc, TpdfAConvertOptions::Create(Flavour("2b")));
  bool changed = false;
  // With LZW as the sole filter, the image ends up unfiltered: the /F entry is gone and the two
  // raw bytes follow ID.
  QByteArray out = converter.RewriteContent("BI /W 2 /H 1 /BPC 8 /CS /G /F /LZW ID " + Lzw("\x10\x20") + "\nEI", nullptr, changed);
  EXPECT_TRUE(changed);
  EXPECT_EQ(out.toStdString(), std::string("BI /W 2 /H 1 /BPC 8 /CS /G ID \x10\x20\nEI\n"));
  // Only the start and end markers are those of a JPEG, so the text between them must come through
  // undecoded.
  const QByteArray jpeg = "\xFF\xD8 not really \xFF\xD9";
  // Just the LZW layer is taken off. The DCT filter stays, now as a single name written out in
  // full, with the JPEG bytes as its data.
  out = converter.RewriteContent("BI /W 2 /H 1 /BPC 8 /CS /G /F [/LZW /DCT] ID " + Lzw(jpeg) + "\nEI", nullptr, changed);
  EXPECT_EQ(out.toStdString(), ("BI /W 2 /H 1 /BPC 8 /CS /G /F /DCTDecode ID " + jpeg + "\nEI\n").toStdString());
  // Two images were changed, yet the note is expected once.
  EXPECT_EQ(converter.Notes(), QStringList{QStringLiteral("Unzulässige Filter (z. B. LZW) durch Flate ersetzt.")});
  // A filter name no decoder knows is not claimed converted.
  const QByteArray unknown = "BI /W 1 /H 1 /BPC 8 /CS /G /F /Lzw ID \x01\nEI";
  // The flag still holds true from the image before, so the check below also shows that the call
  // resets it.
  out = converter.RewriteContent(unknown, nullptr, changed);
  EXPECT_FALSE(changed);
  EXPECT_TRUE(converter.Notes().contains(QStringLiteral("Inline-Bild mit unzulässigem Filter nicht dekodierbar.")));
}

TEST(PdfAConvertContent, CurrentFontFollowsSaveAndRestore)
{
  // F2 is chosen inside q and Q, so Q must bring F1 back: A belongs to Courier (6) and B to
  // Helvetica (5). Code that ignored the restore would count both letters for Courier.
  auto doc = PageDoc("/Resources << /Font << /F1 5 0 R /F2 6 0 R >> >>", "/F1 12 Tf q /F2 10 Tf (A) Tj Q (B) Tj",
                     {"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
                      "<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>"});
  TConverter converter(*doc, TpdfAConvertOptions::Create(Flavour("2b")));
  converter.FixPages();
  EXPECT_EQ(converter.UsedCodes(DictAt(*doc, 5)), std::set<uint32_t>{'B'});
  EXPECT_EQ(converter.UsedCodes(DictAt(*doc, 6)), std::set<uint32_t>{'A'});
}

TEST(PdfAConvertContent, LongNamesGetUniqueKeysInStep)
{
  // The names are 130 and 131 bytes long and share their first 130, so simply cutting them to 127
  // bytes would give the same key twice.
  const QByteArray a = QByteArray(130, 'a'), b = QByteArray(130, 'a') + "b";
  // The line widths 2 and 3 mark the two states, so they can be told apart after their keys have
  // changed.
  auto doc = PageDoc("/Resources << /ExtGState << /" + a + " << /LW 2 >> /" + b + " << /LW 3 >> >> >>",
                     "/" + a + " gs /" + b + " gs /" + a + " gs");
  PdfAConvert(*doc, Flavour("2b"));
  TpdfDict* states = doc->Resolve(doc->GetPage(0)->Resources()->Get(u"ExtGState"))->As<TpdfDict>();
  // Stops here on a wrong count, since the two keys are read by index next.
  ASSERT_EQ(states->Count(), 2);
  const QString first = states->GetKey(0), second = states->GetKey(1);
  EXPECT_NE(first, second);
  for (const QString& key : {first, second}) EXPECT_LE(key.toUtf8().size(), 127);
  // Each shortened key still names the state its long name named.
  auto width = [&](const QString& AKey) { return states->Get(AKey)->As<TpdfDict>()->IntValue(u"LW"); };
  const QString content = QString::fromLatin1(doc->GetPage(0)->ContentData());
  const QStringList used = content.split(u'\n', Qt::SkipEmptyParts);
  ASSERT_EQ(used.size(), 3);
  // Each line reads "/key gs": the part before the space is the key with its slash, and mid(1)
  // takes the slash off.
  const QString n0 = used[0].section(u' ', 0, 0).mid(1), n1 = used[1].section(u' ', 0, 0).mid(1);
  EXPECT_EQ(width(n0), 2);
  EXPECT_EQ(width(n1), 3);
  // The first name is used again at the end and must get the same short key as before.
  EXPECT_EQ(used[2], used[0]);
}

// Codes without glyph: the font's width for 65 is 500, for 66 600.
struct TStripCase { const char* Name; QByteArray Content; QByteArray Expected; };
class PdfAStripTest : public testing::TestWithParam<TStripCase> {};

// Code 65 is marked as missing by hand, so the result does not depend on a real font program; B
// stays drawable. FixPages runs first and RemoveNotdefs last, after the mark is set.
TEST_P(PdfAStripTest, RemovesMissingCodesKeepingTheAdvance)
{
  auto doc = PageDoc("/Resources << /Font << /F1 5 0 R >> >>", "/F1 10 Tf " + GetParam().Content,
                     {"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FirstChar 65 /LastChar 66 /Widths [500 600] >>"});
  TConverter converter(*doc, TpdfAConvertOptions::Create(Flavour("2b")));
  converter.FixPages();
  converter.MarkMissing(DictAt(*doc, 5), 65);
  converter.RemoveNotdefs();
  EXPECT_EQ(doc->GetPage(0)->ContentData().toStdString(), ("/F1 10 Tf\n" + GetParam().Expected).toStdString());
  EXPECT_EQ(converter.Notes(), QStringList{QStringLiteral("Nicht darstellbare Zeichen (Verweise auf .notdef) aus dem "
                                                         "Text entfernt; der Abstand bleibt erhalten.")});
}
// A number in a TJ array is subtracted in thousandths of the font size, so -500 moves on by the
// width of the removed A, at size 10 by 5 units. The ' operator is split into T* and TJ, and the
// \" operator also needs its two operands written out as Tw and Tc. In ShowArray the existing 20
// stays between the replaced codes, and <41> is the same A in hex.
const TStripCase kStrips[] = {
    {"ShowText", "(ABA) Tj", "[-500 (B) -500] TJ\n"},
    {"NextLine", "(AB) '", "T*\n[-500 (B)] TJ\n"},
    {"SpacingNextLine", "10 2 (A) \"", "10 Tw 2 Tc\nT*\n[-500] TJ\n"},
    {"ShowArray", "[(AB) 20 <41>] TJ", "[-500 (B) 20 -500] TJ\n"},
};
INSTANTIATE_TEST_SUITE_P(Pdfa, PdfAStripTest, testing::ValuesIn(kStrips),
                         [](const auto& I) { return std::string(I.param.Name); });

// ---------------------------------------------------------------- colour defaults and metadata

TEST(PdfAConvertColour, DefaultSpacesOnlyWhereTheIntentDiffers)
{
  // The page paints in RGB and in CMYK both times. With a CMYK output intent the RGB colour needs
  // a DefaultRGB; in the second round the document brings no intent, and none may be added.
  for (const bool cmyk : {true, false}) {
    SCOPED_TRACE(cmyk);
    auto doc = PageDoc("/Resources << /ColorSpace << /DefaultCMYK /DeviceCMYK >> >>", "1 0 0 rg 0 0 0 1 k", {});
    if (cmyk) {
      // A CMYK output intent: the built-in CMYK profile as its profile.
      auto profile = std::make_unique<TpdfStream>();
      PdfSetStreamData(profile.get(), PdfCmykIccProfile(), true);
      // N is the number of colour components and must match the profile: four for CMYK.
      profile->Dict()->PutInt(QStringLiteral("N"), 4);
      const int32_t num = doc->AddObject(std::move(profile));
      auto intent = std::make_unique<TpdfDict>();
      intent->PutName(QStringLiteral("S"), QStringLiteral("GTS_PDFA1"));
      // The profile is a stream and so has to be an object of its own; the intent refers to it by
      // number with generation 0.
      intent->PutRef(QStringLiteral("DestOutputProfile"), num, 0);
      doc->Catalog()->Put(QStringLiteral("OutputIntents"), std::make_unique<TpdfArray>())->Add(std::move(intent));
    }
    const QStringList log = PdfAConvert(*doc, Flavour("2b"));
    TpdfDict* spaces = doc->Resolve(doc->GetPage(0)->Resources()->Get(u"ColorSpace"))->As<TpdfDict>();
    EXPECT_EQ(spaces->Has(u"DefaultRGB"), cmyk);
    EXPECT_EQ(log.contains(QStringLiteral("Geräte-RGB-Farben über das sRGB-Profil (DefaultRGB) eingebunden.")), cmyk);
    // An existing default space is kept.
    EXPECT_EQ(spaces->NameValue(u"DefaultCMYK"), QStringLiteral("DeviceCMYK"));
  }
}

// Declares the namespace that kMine uses. The spaces around the address are deliberate: kMine is
// recognised as declared only if they are trimmed before comparing.
const char* kDeclaredSchema =
    "<rdf:Description rdf:about=\"\" xmlns:pdfaExtension=\"http://www.aiim.org/pdfa/ns/extension/\" "
    "xmlns:pdfaSchema=\"http://www.aiim.org/pdfa/ns/schema#\"><pdfaExtension:schemas><rdf:Bag><rdf:li>"
    "<pdfaSchema:namespaceURI> http://example.com/mine/ </pdfaSchema:namespaceURI></rdf:li></rdf:Bag>"
    "</pdfaExtension:schemas></rdf:Description>";
// Carries its property as an attribute, while kMine uses a child element, so both ways of writing
// a property are covered.
const char* kPhotoshop =
    "<rdf:Description rdf:about=\"\" xmlns:photoshop=\"http://ns.adobe.com/photoshop/1.0/\" photoshop:City=\"Bonn\"/>";
const char* kMine = "<rdf:Description rdf:about=\"\" xmlns:mine=\"http://example.com/mine/\"><mine:a>1</mine:a></rdf:Description>";
const char* kOther = "<rdf:Description rdf:about=\"\" xmlns:o=\"http://example.com/other/\" o:b=\"2\"/>";
const char* kDc = "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:format>x</dc:format>"
                  "</rdf:Description>";
// Declares two namespaces, but the one property in it belongs to the undeclared one, so the block
// as a whole has to go.
const char* kMixed = "<rdf:Description rdf:about=\"\" xmlns:photoshop=\"http://ns.adobe.com/photoshop/1.0/\" "
                     "xmlns:o=\"http://example.com/other/\" o:b=\"2\"/>";

// Blocks go into the packet in the given order, and Kept lists those expected back in that order.
// Extra is passed on as the function's second argument.
struct TBlockCase { const char* Name; QStringList Blocks; QString Extra; QStringList Kept; };
class PdfAXmpBlocksTest : public testing::TestWithParam<TBlockCase> {};

TEST_P(PdfAXmpBlocksTest, KeepsOnlyDeclaredOrPredefined)
{
  const QString xmp = QStringLiteral("<x:xmpmeta><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">") +
                      GetParam().Blocks.join(QStringLiteral("\n")) + QStringLiteral("</rdf:RDF></x:xmpmeta>");
  QString expected;
  // Each kept block is expected unchanged, indented by two spaces on a line of its own; the last
  // line break is cut off below, and no kept block means an empty string.
  for (const QString& b : GetParam().Kept) expected += QStringLiteral("  ") + b + u'\n';
  EXPECT_EQ(PdfXmpExtensionBlocks(xmp, GetParam().Extra), expected.trimmed().isEmpty() ? QString() : expected.left(expected.size() - 1));
}
// In the first case kDc is left out although its namespace needs no declaration, and kOther goes
// because nothing declares it. kMine stays thanks to kDeclaredSchema beside it. In the third case
// Extra contains the photoshop namespace, so the old block gives way.
const TBlockCase kBlocks[] = {
    {"PhotoshopAndDeclaredKept", {kDc, kPhotoshop, kDeclaredSchema, kMine, kOther},
     QString(), {kPhotoshop, kDeclaredSchema, kMine}},
    {"MixedDroppedWhole", {kMixed}, QString(), {}},
    {"ExtraReplacesItsNamespace", {kPhotoshop}, QStringLiteral("http://ns.adobe.com/photoshop/1.0/"), {}},
    {"EmptyPacket", {}, QString(), {}},
};
INSTANTIATE_TEST_SUITE_P(Pdfa, PdfAXmpBlocksTest, testing::ValuesIn(kBlocks),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(PdfAConvertMetadata, IdentificationAndProducer)
{
  // Runs once with a producer in the Info dictionary, which must be carried into the XMP, and once
  // without, where the converter puts in its own name. The conformance letter is written in upper
  // case although the code is \"3u\".
  for (const bool named : {true, false}) {
    auto doc = PageDoc("", "");
    if (named) PdfInfoDict(*doc, true)->PutText(QStringLiteral("Producer"), QStringLiteral("Mine"));
    PdfAConvert(*doc, Flavour("3u"));
    const QString xmp = TpdfMetadata::XmpOf(*doc);
    EXPECT_EQ(TpdfMetadata::XmpValue(xmp, QStringLiteral("pdfaid:part")), QStringLiteral("3"));
    EXPECT_EQ(TpdfMetadata::XmpValue(xmp, QStringLiteral("pdfaid:conformance")), QStringLiteral("U"));
    EXPECT_EQ(TpdfMetadata::XmpValue(xmp, QStringLiteral("pdf:Producer")), named ? QStringLiteral("Mine") : QStringLiteral("Folvane"));
  }
}

TEST(PdfAConvertMetadata, PartFourInfo)
{
  // The title makes sure an Info dictionary exists before the conversion. In part 4 it survives
  // only beside a PieceInfo entry in the catalog, and then with ModDate as its one key; otherwise
  // the trailer loses its Info entry too.
  for (const bool pieceInfo : {false, true}) {
    auto doc = PageDoc("", "");
    PdfInfoDict(*doc, true)->PutText(QStringLiteral("Title"), QStringLiteral("T"));
    if (pieceInfo) doc->Catalog()->Put(QStringLiteral("PieceInfo"), std::make_unique<TpdfDict>());
    PdfAConvert(*doc, Flavour("4"));
    TpdfDict* info = PdfInfoDict(*doc, false);
    if (pieceInfo) {
      ASSERT_NE(info, nullptr);
      ASSERT_EQ(info->Count(), 1);
      EXPECT_EQ(info->GetKey(0), QStringLiteral("ModDate"));
    } else {
      EXPECT_EQ(info, nullptr);
      EXPECT_FALSE(doc->Trailer()->Has(u"Info"));
    }
  }
}

TEST(PdfAConvertMetadata, OverlongInfoTextAgreesWithXmp)
{
  auto doc = PageDoc("", "");
  // 40000 characters exceed the limit of 32767, so the title has to be shortened.
  PdfInfoDict(*doc, true)->PutText(QStringLiteral("Title"), QString(40000, u'x'));
  PdfAConvert(*doc, Flavour("2b"));
  const QString title = PdfInfoDict(*doc, false)->TextValue(u"Title");
  EXPECT_LE(title.size(), 32767);
  // Info and XMP must hold the same shortened title; filling the XMP from the uncut text would
  // make the two disagree.
  EXPECT_EQ(TpdfMetadata::XmpValue(TpdfMetadata::XmpOf(*doc), QStringLiteral("dc:title")), title);
}

}  // namespace
