// Redaction search (terms and built-in patterns as areas) and sanitising; the sanitised file is
// judged by pdfinfo and pdfdetach after a full save.

#include "pdf/tools/Folvane.Redact.h"

#include "pdf/core/Folvane.Parser.h"
#include "platform/testing/FvTestUtil.h"

#include <gtest/gtest.h>

namespace {

std::unique_ptr<TpdfObject> Obj(const QByteArray& AText)
{
  TpdfParser parser{AText};
  return parser.ParseObject();
}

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
    ASSERT_FALSE(a.Rects.empty());
    for (const TpdfRect& r : a.Rects) EXPECT_GT(r.Right - r.Left, 1.0);
  }
  EXPECT_EQ(texts, GetParam().Expected);
}

const TpdfRedactPatterns kMail = PdfRedactPatternBit(rpEmail);
const TpdfRedactPatterns kAll = 31;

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
INSTANTIATE_TEST_SUITE_P(Redact, FindRedactAreasTest, testing::ValuesIn(kFindCases),
                         [](const auto& AInfo) { return std::string(AInfo.param.Name); });

// A document carrying every kind of hidden information the sanitiser removes.
std::unique_ptr<TpdfDocument> HiddenInfoDoc()
{
  auto doc = TextDoc({"Sichtbar"});
  TpdfDict* cat = doc->Catalog();
  TpdfDict* page = doc->GetPage(0)->Dict();
  const auto add = [&](const QByteArray& AText) { return QByteArray::number(doc->AddObject(Obj(AText))) + " 0 R"; };
  const QByteArray xmp = "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"/></x:xmpmeta>";
  auto meta = std::make_unique<TpdfStream>(nullptr, xmp);
  meta->Dict()->PutName(QStringLiteral("Type"), QStringLiteral("Metadata"));
  meta->Dict()->PutName(QStringLiteral("Subtype"), QStringLiteral("XML"));
  cat->Put(QStringLiteral("Metadata"), PdfAddRef(*doc, std::move(meta)));
  auto file = std::make_unique<TpdfStream>(nullptr, QByteArray("geheim"));
  file->Dict()->PutName(QStringLiteral("Type"), QStringLiteral("EmbeddedFile"));
  const QByteArray fileRef = QByteArray::number(doc->AddObject(std::move(file))) + " 0 R";
  cat->Put(QStringLiteral("Names"), Obj("<</EmbeddedFiles <</Names [(a.txt) <</Type/Filespec/F(a.txt)/EF <</F " + fileRef +
                                        ">>>>]>> /JavaScript <</Names [(x) <</S/JavaScript/JS(app.alert(1))>>]>>>>"));
  cat->Put(QStringLiteral("OpenAction"), Obj("<</S/GoTo/D[0 /Fit]/Next <</S/Launch/F(calc.exe)>>>>"));
  cat->Put(QStringLiteral("PieceInfo"), Obj("<</App <</Private (x)>>>>"));
  const QByteArray popup = add("<</Type/Annot/Subtype/Popup/Rect[0 0 10 10]>>");
  const QByteArray widget = add("<</Type/Annot/Subtype/Widget/FT/Tx/T(name)/V(Max Muster)/Rect[30 30 200 50]"
                                "/AP <</N <<>>>>/AA <</K <</S/JavaScript/JS(1)>>>>>>");
  const QByteArray note = add("<</Type/Annot/Subtype/Text/Rect[0 0 10 10]/Contents(Notiz)/Popup " + popup + ">>");
  page->Put(QStringLiteral("Annots"),
            Obj("[" + note + " " + popup + " " + widget +
                " <</Type/Annot/Subtype/FileAttachment/Rect[0 0 5 5]/FS <</Type/Filespec/F(b.txt)>>>>"
                " <</Type/Annot/Subtype/Link/Rect[0 0 5 5]/A <</S/SubmitForm/F(http://x)>>>>]"));
  cat->Put(QStringLiteral("AcroForm"), Obj("<</Fields[" + widget + "]/XFA (x)>>"));
  page->Put(QStringLiteral("Thumb"), Obj("<</W 1>>"));
  page->Put(QStringLiteral("AA"), Obj("<</O <</S/JavaScript/JS(1)>>>>"));
  TpdfDict* info = PdfInfoDict(*doc, true);
  info->PutText(QStringLiteral("Title"), QStringLiteral("Geheimer Titel"));
  info->PutText(QStringLiteral("Author"), QStringLiteral("Jemand"));
  return doc;
}

TEST(SanitizeTest, RemovesWhatItsLogClaims)
{
  auto doc = HiddenInfoDoc();
  const QStringList log = PdfSanitize(*doc, PdfSanitizeDefaultParts);
  EXPECT_EQ(log, (QStringList{"Metadaten (Dokumentinfo und XMP) entfernt.", "Dateianhänge entfernt.", "2 Kommentare entfernt.",
                              "JavaScript und automatische Aktionen entfernt.", "Formulareingaben entfernt.",
                              "Vorschaubilder entfernt.", "Private Programmdaten (PieceInfo) entfernt."}));
  TpdfDict* cat = doc->Catalog();
  EXPECT_FALSE(cat->Has(u"OpenAction"));  // the Launch in its Next chain makes it active
  EXPECT_FALSE(cat->Has(u"PieceInfo"));
  TpdfArray* annots = PdfDictArray(*doc, doc->GetPage(0)->Dict(), u"Annots");
  ASSERT_NE(annots, nullptr);
  ASSERT_EQ(annots->Count(), 2);  // the widget and the link; the note's pop-up went with it
  TpdfDict* widget = PdfResolveDict(*doc, annots->GetItem(0));
  EXPECT_FALSE(widget->Has(u"V"));
  EXPECT_FALSE(widget->Has(u"AP"));
  EXPECT_FALSE(widget->Has(u"AA"));
  EXPECT_FALSE(PdfResolveDict(*doc, annots->GetItem(1))->Has(u"A"));
  TpdfDict* form = PdfDictDict(*doc, cat, u"AcroForm");
  EXPECT_FALSE(form->Has(u"XFA"));
  EXPECT_TRUE(form->BoolValue(QStringLiteral("NeedAppearances"), false));
}

TEST(SanitizeTest, NothingToRemoveLogsOnlyMetadataAndCreatesNoInfo)
{
  auto doc = TextDoc({"x"});
  doc->Catalog()->Put(QStringLiteral("OpenAction"), Obj("[2 0 R /Fit]"));
  EXPECT_EQ(PdfSanitize(*doc, PdfSanitizeDefaultParts), QStringList{"Metadaten (Dokumentinfo und XMP) entfernt."});
  EXPECT_EQ(PdfInfoDict(*doc, false), nullptr);
  EXPECT_TRUE(doc->Catalog()->Has(u"OpenAction"));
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
  ASSERT_TRUE(FvTestWriteFile(before, doc->SaveToBytes()));
  // The fixture itself must show what is removed, or the check below proves nothing.
  EXPECT_FALSE(FvTestRunTool(QStringLiteral("pdfinfo"), {"-meta", before}).Stdout.trimmed().isEmpty());
  EXPECT_TRUE(FvTestRunTool(QStringLiteral("pdfdetach"), {"-list", before}).Stdout.contains("a.txt"));
  PdfSanitize(*doc, PdfSanitizeDefaultParts);
  ASSERT_TRUE(FvTestWriteFile(after, doc->SaveToBytes()));
  const TFvToolResult meta = FvTestRunTool(QStringLiteral("pdfinfo"), {"-meta", after});
  EXPECT_EQ(meta.ExitCode, 0);
  EXPECT_TRUE(meta.Stdout.trimmed().isEmpty()) << meta.Stdout.toStdString();
  const TFvToolResult files = FvTestRunTool(QStringLiteral("pdfdetach"), {"-list", after});
  EXPECT_EQ(files.ExitCode, 0);
  EXPECT_TRUE(files.Stdout.startsWith("0 embedded")) << files.Stdout.toStdString();
  const TFvToolResult info = FvTestRunTool(QStringLiteral("pdfinfo"), {after});
  EXPECT_FALSE(info.Stdout.contains("Geheimer Titel"));
}

}  // namespace
