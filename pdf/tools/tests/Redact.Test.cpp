// Redaction search (terms and built-in patterns as areas) and sanitising; the sanitised file is
// judged by pdfinfo and pdfdetach after a full save.

#include "pdf/tools/Folvane.Redact.h"

#include "pdf/core/Folvane.Parser.h"
#include "platform/testing/FvTestUtil.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

// Lets the fixtures be written as PDF syntax. A reference such as "5 0 R" in the text is only a
// number, so the object it names has to be added to the same document that receives the result.
std::unique_ptr<TpdfObject> Obj(const QByteArray& AText)
{
  TpdfParser parser{AText};
  return parser.ParseObject();
}

// Builds one page with a line of Helvetica per entry, the first baseline at y = 360 and each
// further one 14 lower. The entries go into literal strings unescaped, so a single parenthesis or
// a backslash in one would change the content's syntax. With no entries the page still has its
// font F1, which the tests that set their own content rely on.
std::unique_ptr<TpdfDocument> TextDoc(const std::vector<QByteArray>& ALines)
{
  auto doc = std::make_unique<TpdfDocument>();
  TpdfPage* page = doc->InsertPage(0, TpdfRect{0, 0, 500, 400});
  QByteArray content = "BT /F1 12 Tf 14 TL 30 360 Td\n";
  for (const QByteArray& l : ALines) content += "(" + l + ") Tj T*\n";
  content += "ET";
  page->SetContentData(content, true);
  page->Dict()->Put(QStringLiteral("Resources"),
                    Obj("<</Font <</F1 <</Type/Font/Subtype/Type1/BaseFont/Helvetica/Encoding/WinAnsiEncoding>>>>>>"));
  return doc;
}

// One search: the lines of the page, what to look for, and the texts that must come back in this
// order. Patterns is a bit set, 0 meaning terms only.
struct TFindCase {
  const char* Name;
  std::vector<QByteArray> Lines;
  QStringList Terms;
  TpdfRedactPatterns Patterns;
  bool CaseSensitive;
  QStringList Expected;  // the areas' texts in order
};
class FindRedactAreasTest : public testing::TestWithParam<TFindCase> {};

TEST_P(FindRedactAreasTest, FindsTheExpectedHits)
{
  auto doc = TextDoc(GetParam().Lines);
  const auto areas = PdfFindRedactAreas(*doc, GetParam().Terms, GetParam().Patterns, GetParam().CaseSensitive);
  QStringList texts;
  for (const TpdfRedactArea& a : areas) {
    texts << a.Text;
    EXPECT_EQ(a.PageIndex, 0);
    // An area without rectangles would report a hit that nothing could black out, so finding the
    // text alone is not enough.
    ASSERT_FALSE(a.Rects.empty());
    // Guards against rectangles collapsed to a line: even a narrow hit has to span more than one
    // point.
    for (const TpdfRect& r : a.Rects) EXPECT_GT(r.Right - r.Left, 1.0);
  }
  EXPECT_EQ(texts, GetParam().Expected);
}

const TpdfRedactPatterns kMail = PdfRedactPatternBit(rpEmail);
const TpdfRedactPatterns kAll = 31;

// Some rows fix rules that are easy to break. CaseSensitive concerns terms: the lower-case IBAN is
// ignored although the flag is false. Text matched by a term and a pattern, or with all patterns
// switched on, gives one area and not one for each match. A hit ends before punctuation, as the
// card number before its full stop, and a phone number is not taken out of a longer run of digits.
const TFindCase kFindCases[] = {
    {"BlankTermFindsNothing", {"Hallo Welt"}, {"   "}, 0, false, {}},
    {"TermIsTrimmed", {"Hallo Welt"}, {"  Welt "}, 0, false, {"Welt"}},
    {"CaselessTerm", {"Hallo WELT"}, {"welt"}, 0, false, {"WELT"}},
    {"CaseSensitiveTermMisses", {"Hallo WELT"}, {"welt"}, 0, true, {}},
    {"TwoOccurrencesTwoAreas", {"Geheim und geheim"}, {"geheim"}, 0, false, {"Geheim", "geheim"}},
    {"TermWinsOverMail", {"Mail: max@example.de"}, {"max@example.de"}, kMail, false, {"max@example.de"}},
    {"Email", {"Schreib an anna.b@firma.com bitte"}, {}, kMail, false, {"anna.b@firma.com"}},
    {"Iban", {"Konto DE89 3704 0044 0532 0130 00 Ende"}, {}, PdfRedactPatternBit(rpIban), false, {"DE89 3704 0044 0532 0130 00"}},
    {"LowerCaseIbanIgnored", {"Konto de89 3704 0044 0532 0130 00"}, {}, PdfRedactPatternBit(rpIban), false, {}},
    {"Phone", {"Tel. 030 123456 oder +49 89 1234567"}, {}, PdfRedactPatternBit(rpPhone), false, {"030 123456"}},
    {"PhoneNotInsideLongerRun", {"Nr 12030123456"}, {}, PdfRedactPatternBit(rpPhone), false, {}},
    {"Dates", {"am 1. 2.2024 und 2024-03-05"}, {}, PdfRedactPatternBit(rpDate), false, {"1. 2.2024", "2024-03-05"}},
    {"CardNumber", {"Karte 4111 1111 1111 1111."}, {}, PdfRedactPatternBit(rpCardNumber), false, {"4111 1111 1111 1111"}},
    {"EarlierPatternWins", {"Datum 2024-03-05"}, {}, kAll, false, {"2024-03-05"}},
};
// The row's name becomes part of the test's name, so it has to be unique and made of letters and
// digits only.
INSTANTIATE_TEST_SUITE_P(Redact, FindRedactAreasTest, testing::ValuesIn(kFindCases),
                         [](const auto& AInfo) { return std::string(AInfo.param.Name); });

// A document carrying every kind of hidden information the sanitiser removes.
std::unique_ptr<TpdfDocument> HiddenInfoDoc()
{
  auto doc = TextDoc({"Sichtbar"});
  TpdfDict* cat = doc->Catalog();
  TpdfDict* page = doc->GetPage(0)->Dict();
  // Adds an object and returns its reference as text, ready to be spliced into further PDF syntax.
  // Objects used in two places, such as the widget and the pop-up, have to go this way, or each
  // place would hold a copy of its own.
  const auto add = [&](const QByteArray& AText) { return QByteArray::number(doc->AddObject(Obj(AText))) + " 0 R"; };
  const QByteArray xmp = "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"/></x:xmpmeta>";
  auto meta = std::make_unique<TpdfStream>(nullptr, xmp);
  meta->Dict()->PutName(QStringLiteral("Type"), QStringLiteral("Metadata"));
  meta->Dict()->PutName(QStringLiteral("Subtype"), QStringLiteral("XML"));
  // A stream may only stand in a file as an indirect object, so the catalog gets a reference, not
  // the stream itself.
  cat->Put(QStringLiteral("Metadata"), PdfAddRef(*doc, std::move(meta)));
  auto file = std::make_unique<TpdfStream>(nullptr, QByteArray("geheim"));
  file->Dict()->PutName(QStringLiteral("Type"), QStringLiteral("EmbeddedFile"));
  const QByteArray fileRef = QByteArray::number(doc->AddObject(std::move(file))) + " 0 R";
  cat->Put(QStringLiteral("Names"), Obj("<</EmbeddedFiles <</Names [(a.txt) <</Type/Filespec/F(a.txt)/EF <</F " + fileRef +
                                        ">>>>]>> /JavaScript <</Names [(x) <</S/JavaScript/JS(app.alert(1))>>]>>>>"));
  // The GoTo at the head only moves the view; the Launch hangs behind it in Next. A check of the
  // first action alone would let this entry pass.
  cat->Put(QStringLiteral("OpenAction"), Obj("<</S/GoTo/D[0 /Fit]/Next <</S/Launch/F(calc.exe)>>>>"));
  cat->Put(QStringLiteral("PieceInfo"), Obj("<</App <</Private (x)>>>>"));
  // The pop-up comes before the note because the note's text needs its object number.
  const QByteArray popup = add("<</Type/Annot/Subtype/Popup/Rect[0 0 10 10]>>");
  const QByteArray widget = add("<</Type/Annot/Subtype/Widget/FT/Tx/T(name)/V(Max Muster)/Rect[30 30 200 50]"
                                "/AP <</N <<>>>>/AA <</K <</S/JavaScript/JS(1)>>>>>>");
  const QByteArray note = add("<</Type/Annot/Subtype/Text/Rect[0 0 10 10]/Contents(Notiz)/Popup " + popup + ">>");
  // The page lists note, pop-up, widget, file attachment and link in this order; the test relies
  // on it when it takes the widget as item 0 and the link as item 1 of what is left.
  page->Put(QStringLiteral("Annots"),
            Obj("[" + note + " " + popup + " " + widget +
                " <</Type/Annot/Subtype/FileAttachment/Rect[0 0 5 5]/FS <</Type/Filespec/F(b.txt)>>>>"
                " <</Type/Annot/Subtype/Link/Rect[0 0 5 5]/A <</S/SubmitForm/F(http://x)>>>>]"));
  // The field is the same object as the widget in Annots, so a value removed through one path is
  // gone in the other too.
  cat->Put(QStringLiteral("AcroForm"), Obj("<</Fields[" + widget + "]/XFA (x)>>"));
  page->Put(QStringLiteral("Thumb"), Obj("<</W 1>>"));
  page->Put(QStringLiteral("AA"), Obj("<</O <</S/JavaScript/JS(1)>>>>"));
  // true creates the dictionary when the document has none; with false the call returns null in
  // that case, as the next test shows.
  TpdfDict* info = PdfInfoDict(*doc, true);
  info->PutText(QStringLiteral("Title"), QStringLiteral("Geheimer Titel"));
  info->PutText(QStringLiteral("Author"), QStringLiteral("Jemand"));
  return doc;
}

TEST(SanitizeTest, RemovesWhatItsLogClaims)
{
  auto doc = HiddenInfoDoc();
  const QStringList log = PdfSanitize(*doc, PdfSanitizeDefaultParts);
  // The log is compared as a whole, so wording, order and count are all fixed here. A new or
  // reordered step in the sanitiser has to be followed up in this list.
  EXPECT_EQ(log, (QStringList{"Metadaten (Dokumentinfo und XMP) entfernt.", "Dateianhänge entfernt.", "2 Kommentare entfernt.",
                              "JavaScript und automatische Aktionen entfernt.", "Formulareingaben entfernt.",
                              "Vorschaubilder entfernt.", "Private Programmdaten (PieceInfo) entfernt."}));
  TpdfDict* cat = doc->Catalog();
  EXPECT_FALSE(cat->Has(u"OpenAction"));  // the Launch in its Next chain makes it active
  EXPECT_FALSE(cat->Has(u"PieceInfo"));
  TpdfArray* annots = PdfDictArray(*doc, doc->GetPage(0)->Dict(), u"Annots");
  ASSERT_NE(annots, nullptr);
  ASSERT_EQ(annots->Count(), 2);  // the widget and the link; the note's pop-up went with it
  // The field itself survives and stays fillable; just its value, its drawn appearance and its
  // actions go. The appearance matters as much as V, since it can show the old value on the page.
  TpdfDict* widget = PdfResolveDict(*doc, annots->GetItem(0));
  EXPECT_FALSE(widget->Has(u"V"));
  EXPECT_FALSE(widget->Has(u"AP"));
  EXPECT_FALSE(widget->Has(u"AA"));
  // The link annotation stays in place without its SubmitForm action.
  EXPECT_FALSE(PdfResolveDict(*doc, annots->GetItem(1))->Has(u"A"));
  TpdfDict* form = PdfDictDict(*doc, cat, u"AcroForm");
  EXPECT_FALSE(form->Has(u"XFA"));
  // With AP removed, this flag asks the reader to build the field's appearance anew.
  EXPECT_TRUE(form->BoolValue(QStringLiteral("NeedAppearances"), false));
}

TEST(SanitizeTest, NothingToRemoveLogsOnlyMetadataAndCreatesNoInfo)
{
  auto doc = TextDoc({"x"});
  // An array is a plain destination and no action, so it has to survive, unlike the chained action
  // of the fixture above.
  doc->Catalog()->Put(QStringLiteral("OpenAction"), Obj("[2 0 R /Fit]"));
  EXPECT_EQ(PdfSanitize(*doc, PdfSanitizeDefaultParts), QStringList{"Metadaten (Dokumentinfo und XMP) entfernt."});
  EXPECT_EQ(PdfInfoDict(*doc, false), nullptr);
  EXPECT_TRUE(doc->Catalog()->Has(u"OpenAction"));
  // This part removes nothing: it answers with a hint that names the redaction functions to use
  // instead.
  const QStringList withHint = PdfSanitize(*doc, PdfSanitizeBit(spHiddenText));
  EXPECT_EQ(withHint, QStringList{"Verdeckter Text: über „Suchen und schwärzen“ bzw. Schwärzen der Fläche entfernen."});
}

// After a full save, poppler finds neither metadata nor attachments.
TEST(SanitizeTest, PopplerSeesNoMetadataNorAttachments)
{
  FV_REQUIRE_TOOL("pdfinfo");
  FV_REQUIRE_TOOL("pdfdetach");
  auto doc = HiddenInfoDoc();
  const QString dir = FvTestTempDir();
  const QString before = dir + QStringLiteral("/before.pdf"), after = dir + QStringLiteral("/after.pdf");
  const QByteArray original = doc->SaveToBytes();
  // Both texts have to be readable in the raw bytes. If the writer compressed or encoded them, the
  // searches in the sanitised bytes below would succeed without proving anything.
  ASSERT_TRUE(original.contains("Geheimer Titel") && original.contains("app.alert"));
  ASSERT_TRUE(FvTestWriteFile(before, original));
  // The fixture itself must show what is removed, or the check below proves nothing.
  EXPECT_FALSE(FvTestRunTool(QStringLiteral("pdfinfo"), {"-meta", before}).Stdout.trimmed().isEmpty());
  EXPECT_TRUE(FvTestRunTool(QStringLiteral("pdfdetach"), {"-list", before}).Stdout.contains("a.txt"));
  // From the file, as the user has it: the full save must not keep the earlier revision.
  auto loaded = TpdfDocument::LoadFromFile(before);
  PdfSanitize(*loaded, PdfSanitizeDefaultParts);
  const QByteArray saved = loaded->SaveToBytes();
  EXPECT_FALSE(saved.contains("Geheimer Titel"));
  EXPECT_FALSE(saved.contains("app.alert"));
  ASSERT_TRUE(FvTestWriteFile(after, saved));
  const TFvToolResult meta = FvTestRunTool(QStringLiteral("pdfinfo"), {"-meta", after});
  // The exit code comes first because a failed run would leave stdout empty as well and look like
  // success.
  EXPECT_EQ(meta.ExitCode, 0);
  EXPECT_TRUE(meta.Stdout.trimmed().isEmpty()) << meta.Stdout.toStdString();
  const TFvToolResult files = FvTestRunTool(QStringLiteral("pdfdetach"), {"-list", after});
  EXPECT_EQ(files.ExitCode, 0);
  EXPECT_TRUE(files.Stdout.startsWith("0 embedded")) << files.Stdout.toStdString();
  const TFvToolResult info = FvTestRunTool(QStringLiteral("pdfinfo"), {after});
  EXPECT_FALSE(info.Stdout.contains("Geheimer Titel"));
}

// One rewrite of a page's content. Glyphs and Paths are the counts of removed items that
// PdfRedactPage has to report; rectangles are given as left, bottom, right, top.
struct TPageCase {
  const char* Name;
  QByteArray Content;
  std::vector<TpdfRect> Rects;
  int32_t Glyphs, Paths;
  const char* Expected;  // a piece of the rewritten content; empty when it must stay as it was
};
class RedactPageTest : public testing::TestWithParam<TPageCase> {};

TEST_P(RedactPageTest, RewritesTheContent)
{
  auto doc = TextDoc({});
  TpdfPage* page = doc->GetPage(0);
  page->SetContentData(GetParam().Content, false);
  TpdfRedactOptions o;
  // Without the boxes the content holds just the result of the cutting, so an untouched page can
  // be compared byte for byte.
  o.DrawBoxes = false;
  const TpdfRedactResult r = PdfRedactPage(*doc, 0, GetParam().Rects, o);
  // How much of a glyph is covered decides. B runs from 106.67 to 113.34: a rectangle from 107 to
  // 113 covers about 90 % and removes it, one from 107 to 108 covers about 15 % and leaves it. The
  // font F9 is not in the resources, so no widths are known and the whole string goes, counted as
  // three glyphs.
  EXPECT_EQ(r.Glyphs, GetParam().Glyphs);
  // A filled path goes only when it lies wholly inside a rectangle. A clipping path stays even
  // then, because without it the content after it would show unclipped.
  EXPECT_EQ(r.Paths, GetParam().Paths);
  // A removed glyph leaves a gap of its own width, so the text behind it does not move: 6.67 at
  // size 10 is -667 in TJ units. Character spacing counts too: with 1 Tc the gap is 7.67, hence
  // -767. The double-quote operator also sets both spacings and starts a new line, so its
  // replacement has to write Tw, Tc and T* itself.
  const QByteArray out = page->ContentData();
  if (*GetParam().Expected)
    EXPECT_TRUE(out.contains(GetParam().Expected)) << out.toStdString();
  else
    EXPECT_EQ(out, GetParam().Content);
}

// Helvetica at 10: A 6.67, B 6.67, C 7.22 wide, from x = 100.
const TPageCase kPageCases[] = {
    {"NoRectsNoChange", "BT /F1 10 Tf 100 100 Td (ABC) Tj ET", {}, 0, 0, ""},
    {"MiddleGlyphKeepsPlaces", "BT /F1 10 Tf 100 100 Td (ABC) Tj ET", {{107, 95, 113, 110}}, 1, 0, " [<41> -667 <43>] TJ"},
    {"ThinCoverStays", "BT /F1 10 Tf 100 100 Td (ABC) Tj ET", {{107, 95, 108, 110}}, 0, 0, ""},
    {"DoubleQuoteKeepsSpacing", "BT /F1 10 Tf 12 TL 100 112 Td 2 1 (AB) \" ET", {{107, 95, 120, 110}}, 1, 0,
     " 2 Tw 1 Tc T* [<41> -767 ] TJ"},
    {"TJArrayNumbersKept", "BT /F1 10 Tf 100 100 Td [(A) -500 (B)] TJ ET", {{111.5, 95, 118.5, 110}}, 1, 0, "[<41> -500  -667 ] TJ"},
    {"ContainedPathRemoved", "q 10 10 20 20 re f Q", {{9, 9, 31, 31}}, 0, 1, "q Q"},
    {"ClipPathStays", "q 10 10 20 20 re W n Q", {{9, 9, 31, 31}}, 0, 0, ""},
    {"PartlyCoveredPathStays", "q 10 10 20 20 re f Q", {{9, 9, 20, 31}}, 0, 0, ""},
    {"FontlessTextGoesWhole", "BT /F9 10 Tf 100 100 Td (ABC) Tj ET", {{100, 95, 105, 110}}, 3, 0, " [] TJ"},
};
INSTANTIATE_TEST_SUITE_P(Redact, RedactPageTest, testing::ValuesIn(kPageCases),
                         [](const auto& AInfo) { return std::string(AInfo.param.Name); });

TEST(RedactPageTest, AnnotationGoesWithItsPopup)
{
  auto doc = TextDoc({"x"});
  // The pop-up lies far from the redacted rectangle, so it can only go because the note refers to
  // it.
  const QByteArray popup = QByteArray::number(doc->AddObject(Obj("<</Type/Annot/Subtype/Popup/Rect[300 300 400 400]>>"))) + " 0 R";
  doc->GetPage(0)->Dict()->Put(QStringLiteral("Annots"),
                               Obj("[<</Type/Annot/Subtype/Text/Rect[10 10 20 20]/Popup " + popup + ">> " + popup +
                                   " <</Type/Annot/Subtype/Link/Rect[200 200 210 210]>>]"));
  // The rectangle covers just a corner of the note, from 15 to 20: for annotations touching is
  // enough, while a plain filled path has to be contained. The pop-up that goes along is not
  // counted.
  const TpdfRedactResult r = PdfRedactPage(*doc, 0, {{15, 15, 30, 30}});
  EXPECT_EQ(r.Annotations, 1);
  TpdfArray* annots = PdfDictArray(*doc, doc->GetPage(0)->Dict(), u"Annots");
  ASSERT_EQ(annots->Count(), 1);
  EXPECT_EQ(PdfResolveName(*doc, PdfResolveDict(*doc, annots->GetItem(0))->Get(u"Subtype"), QString()), QStringLiteral("Link"));
}

// Forms nested five deep and tiling-pattern fills under a rectangle cannot be cut: they go
// whole, each with a note.
TEST(RedactPageTest, UncuttableContentGoesWholeWithNote)
{
  auto doc = TextDoc({});
  TpdfPage* page = doc->GetPage(0);
  TpdfDict* res = page->ResourcesForWrite();
  int32_t inner = doc->AddObject(Obj("<</Subtype/Form/BBox[0 0 50 50]/Length 0>>"));
  // Wraps the form of the round before, so after five rounds inner is the outermost form and each
  // level reaches the next through its own /X.
  for (int level = 0; level < 5; ++level) {
    auto form = std::make_unique<TpdfStream>(nullptr, QByteArray("/X Do"));
    form->Dict()->Put(QStringLiteral("Subtype"), Obj("/Form"));
    form->Dict()->Put(QStringLiteral("BBox"), Obj("[0 0 50 50]"));
    form->Dict()->Put(QStringLiteral("Resources"), Obj("<</XObject <</X " + QByteArray::number(inner) + " 0 R>>>>"));
    inner = doc->AddObject(std::move(form));
  }
  res->Put(QStringLiteral("XObject"), Obj("<</Deep " + QByteArray::number(inner) + " 0 R>>"));
  res->Put(QStringLiteral("Pattern"), Obj("<</P1 <</PatternType 1/PaintType 1/TilingType 1/BBox[0 0 5 5]/XStep 5/YStep 5>>>>"));
  // The fill runs from 100 to 400 in both directions and is far larger than the rectangle inside
  // it. A plain fill would stay in such a case; the tiling pattern makes it go.
  page->SetContentData("/Deep Do /Pattern cs /P1 scn 100 100 300 300 re f", false);
  TpdfRedactOptions o;
  o.DrawBoxes = false;
  // The first rectangle meets only the nested forms, the second only the pattern fill, so each
  // note has exactly one cause.
  const TpdfRedactResult r = PdfRedactPage(*doc, 0, {{10, 10, 20, 20}, {150, 150, 160, 160}}, o);
  EXPECT_EQ(r.Paths, 1);
  EXPECT_EQ(r.Notes, (QStringList{"Ein zu tief verschachteltes Formular unter einem Bereich wurde ganz entfernt.",
                                  "Eine Musterfüllung unter einem Bereich wurde ganz entfernt."}));
  // Four levels become copies; only the fifth form's use inside them is gone.
  EXPECT_EQ(r.Forms, 4);
  // The page now calls the outermost copy under a new name. The colour operators stay, as they
  // draw nothing by themselves.
  EXPECT_EQ(page->ContentData().trimmed(), QByteArray("/RdF4 Do /Pattern cs /P1 scn"));
}

// An image inside a rectangle goes whole, and so does its entry in the page's own resources,
// while a second use elsewhere keeps the entry alive.
TEST(RedactPageTest, ContainedImageLeavesTheResources)
{
  for (const bool secondUse : {false, true}) {
    auto doc = TextDoc({});
    TpdfPage* page = doc->GetPage(0);
    auto dict = Obj("<</Type/XObject/Subtype/Image/Width 1/Height 1/ColorSpace/DeviceGray/BitsPerComponent 8>>");
    // The stream takes over the dictionary, so release() gives up ownership first. The cast holds
    // only because the parsed text is a dictionary.
    const int32_t im = doc->AddObject(
        std::make_unique<TpdfStream>(std::unique_ptr<TpdfDict>(static_cast<TpdfDict*>(dict.release())), QByteArray(1, char(0x80))));
    page->ResourcesForWrite()->Put(QStringLiteral("XObject"), Obj("<</Im1 " + QByteArray::number(im) + " 0 R>>"));
    // The matrix places the image from 10 to 15 in both directions, inside the rectangle from 9 to
    // 16; the second use at 300 is out of reach.
    page->SetContentData(QByteArray("q 5 0 0 5 10 10 cm /Im1 Do Q") + (secondUse ? " q 5 0 0 5 300 300 cm /Im1 Do Q" : ""), false);
    TpdfRedactOptions o;
    o.DrawBoxes = false;
    const TpdfRedactResult r = PdfRedactPage(*doc, 0, {{9, 9, 16, 16}}, o);
    EXPECT_EQ(r.Images, 1);
    // The entry may go only with its last use, or the second Do would name a missing object.
    EXPECT_EQ(PdfDictDict(*doc, page->Resources(), u"XObject")->Has(u"Im1"), secondUse);
  }
}

// Terms and patterns found and redacted, an image partly covered, a form holding a term: after a
// full save poppler finds none of it, qpdf's uncompressed file holds none of its bytes and the
// only image left is the cut copy.
TEST(RedactPageTest, OutsideToolsFindNothingRedacted)
{
  FV_REQUIRE_TOOL("pdftotext");
  FV_REQUIRE_TOOL("pdfimages");
  FV_REQUIRE_TOOL("qpdf");
  // The last line is not searched for. It has to survive, which shows that the page was not simply
  // emptied.
  auto doc = TextDoc({"Vertrag mit Mustermann", "Mail max@example.de", "IBAN DE89 3704 0044 0532 0130 00", "Bleibt stehen"});
  TpdfPage* page = doc->GetPage(0);
  TpdfDict* res = page->ResourcesForWrite();
  auto image = std::make_unique<TpdfStream>(nullptr, QByteArray(20 * 20 * 3, char(0x7A)));
  image->Dict()->Put(QStringLiteral("Type"), Obj("/XObject"));
  image->Dict()->Put(QStringLiteral("Subtype"), Obj("/Image"));
  image->Dict()->PutInt(QStringLiteral("Width"), 20);
  image->Dict()->PutInt(QStringLiteral("Height"), 20);
  image->Dict()->PutName(QStringLiteral("ColorSpace"), QStringLiteral("DeviceRGB"));
  image->Dict()->PutInt(QStringLiteral("BitsPerComponent"), 8);
  const int32_t imageNum = doc->AddObject(std::move(image));
  auto form = std::make_unique<TpdfStream>(nullptr, QByteArray("BT /F1 12 Tf 0 0 Td (Geheimformular) Tj ET"));
  form->Dict()->Put(QStringLiteral("Subtype"), Obj("/Form"));
  form->Dict()->Put(QStringLiteral("BBox"), Obj("[0 -5 200 20]"));
  // Cloned before the XObject entry is added below, so the form gets the font but no reference to
  // itself.
  form->Dict()->Put(QStringLiteral("Resources"), res->Clone());
  const int32_t formNum = doc->AddObject(std::move(form));
  res->Put(QStringLiteral("XObject"), Obj("<</Im1 " + QByteArray::number(imageNum) + " 0 R /Fm1 " + QByteArray::number(formNum) + " 0 R>>"));
  page->AddContent("q 100 0 0 100 300 50 cm /Im1 Do Q q 1 0 0 1 30 200 cm /Fm1 Do Q", false);

  const auto areas = PdfFindRedactAreas(*doc, {"Mustermann", "Geheimformular"}, PdfRedactPatternBit(rpEmail) | PdfRedactPatternBit(rpIban), false);
  // Two terms, one address and one IBAN; the term Geheimformular is found although it stands
  // inside a form.
  ASSERT_EQ(areas.size(), 4u);
  TpdfRedactResult total;
  // Each call rewrites the page the next one works on. The rectangles found at the start still
  // fit, since remaining text keeps its place.
  for (const TpdfRedactArea& a : areas) {
    const TpdfRedactResult r = PdfRedactPage(*doc, a.PageIndex, a.Rects);
    total.Glyphs += r.Glyphs;
    total.Forms += r.Forms;
  }
  // Only one of the four areas lies in the form, so only that call rewrites a form.
  EXPECT_EQ(total.Forms, 1);
  // The image covers 300 to 400 by 50 to 150. The rectangle takes its lower left 30 x 30 pt, that
  // is 6 of 20 pixels each way, so the image is cut and not removed.
  const TpdfRedactResult cut = PdfRedactPage(*doc, 0, {{280, 30, 330, 80}});
  EXPECT_EQ(cut.ImagesCut, 1);

  TpdfRedactOptions overlay;
  overlay.OverlayText = QStringLiteral("GESCHWÄRZT");
  // Nothing is drawn in this region, so the call only adds the box with its text.
  PdfRedactPage(*doc, 0, {{30, 100, 200, 130}}, overlay);

  const QString dir = FvTestTempDir();
  const QString file = dir + QStringLiteral("/redacted.pdf"), qdf = dir + QStringLiteral("/redacted.qdf");
  ASSERT_TRUE(FvTestWriteFile(file, doc->SaveToBytes()));
  const TFvToolResult text = FvTestRunTool(QStringLiteral("pdftotext"), {file, "-"});
  ASSERT_EQ(text.ExitCode, 0);
  EXPECT_TRUE(text.Stdout.contains("Bleibt stehen")) << text.Stdout.toStdString();
  EXPECT_TRUE(text.Stdout.contains("GESCHWÄRZT")) << text.Stdout.toStdString();
  // Streams are unpacked and object streams switched off, so that the byte search below sees
  // content a compressed file would hide.
  ASSERT_EQ(FvTestRunTool(QStringLiteral("qpdf"), {"--qdf", "--object-streams=disable", file, qdf}).ExitCode, 0);
  QFile f(qdf);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray raw = f.readAll();
  // The IBAN is looked for in two pieces, so that a remainder from its middle is noticed as well.
  for (const char* secret : {"Mustermann", "Geheimformular", "max@example.de", "DE89", "0532 0130"}) {
    EXPECT_FALSE(text.Stdout.contains(secret)) << secret;
    EXPECT_FALSE(raw.contains(secret)) << secret;
  }
  EXPECT_EQ(raw.count("/Subtype /Image"), 1);  // the original went with its resource entry
  const TFvToolResult list = FvTestRunTool(QStringLiteral("pdfimages"), {"-list", file});
  ASSERT_EQ(list.ExitCode, 0);
  const QList<QByteArray> rows = list.Stdout.trimmed().split('\n');
  ASSERT_EQ(rows.size(), 3) << list.Stdout.toStdString();  // header, rule, one image
  // The cut copy has to keep the colour space of the original.
  EXPECT_TRUE(rows[2].contains("rgb")) << rows[2].toStdString();
}

}  // namespace
