// Tab order and form data: the encoders, bands of rows and columns, our FDF and XFDF filled in by
// pdftk, pdftk's FDF read by us, hierarchical names in both formats, and a refused radio value.
#include "pdf/forms/Folvane.FormData.h"

#include "pdf/forms/Folvane.FormDesign.h"
#include "pdf/forms/Folvane.FormFiller.h"
#include "platform/testing/FvTestUtil.h"

#include <gtest/gtest.h>

#include <QMap>

#include <functional>

namespace {

// Builds small forms in memory, exports their values and imports them again, comparing maps from
// full field name to value, with pdftk and xmllint as outside readers. Row makes one field record,
// ExchangeForm turns a series of them into a document, and Nest then rewrites the field tree, so
// that a name such as Adresse.Ort exists before the sum is calculated. OurValues and PdftkValues
// bring a document and a pdftk dump into the same map form. The tab order test stands apart: it
// places bare square annotations on a page and reads back their sequence.
TpdfNewField Row(TpdfFieldType AType, const QString& AName, double ATop, const std::function<void(TpdfNewField&)>& ASet = {})
{
  // ATop is the upper edge on page index 0: 760 gives a field from 740 to 760, 200 points wide.
  // Callers step down by 30, which leaves 10 points between rows.
  TpdfNewField f = TpdfNewField::Create(AType, AName, 0, TpdfRect::Create(50, ATop - 20, 250, ATop));
  if (ASet) ASet(f);
  return f;
}

// Puts the top-level fields AKids below a new parent field AParent.
void Nest(TpdfDocument& ADoc, const QString& AParent, const QStringList& AKids)
{
  TpdfArray* top = PdfAs<TpdfArray>(ADoc.Resolve(PdfEnsureAcroForm(ADoc)->Get(u"Fields")));
  auto parent = std::make_unique<TpdfDict>();
  parent->PutText(QStringLiteral("T"), AParent);
  // The raw pointer is still used after the dictionary has moved into the document; moving the
  // unique_ptr hands over ownership and leaves the array where it is.
  TpdfArray* kids = parent->Put(QStringLiteral("Kids"), std::make_unique<TpdfArray>());
  const int32_t num = ADoc.AddObject(std::move(parent));
  // Runs backwards because Extract shortens the array: the indices still to be visited stay valid.
  // Inserting each match at the front of Kids restores the original order.
  for (int32_t i = top->Count() - 1; i >= 0; --i) {
    TpdfDict* d = PdfAs<TpdfDict>(ADoc.Resolve(top->GetItem(i)));
    if (!d || !AKids.contains(d->TextValue(u"T"))) continue;
    d->PutRef(QStringLiteral("Parent"), num, 0);
    kids->Insert(0, top->Extract(i));
  }
  // The parent joins Fields only after the loop, so the loop does not meet it, and it ends up
  // behind the remaining top-level fields.
  top->Add(std::make_unique<TpdfRef>(num, 0));
  ADoc.NoteEdit();
}

// A form with every exchanged kind of field, a nested one, a password and a sum; filled when
// AFill is set.
std::unique_ptr<TpdfDocument> ExchangeForm(bool AFill)
{
  auto doc = std::make_unique<TpdfDocument>();
  doc->InsertPage(0, TpdfRect{0, 0, 612, 792});
  // Gives a null string for the blank form, so both variants have the same fields, options and
  // button states and differ only in their values.
  auto value = [&](const char* AText) { return AFill ? QString::fromUtf8(AText) : QString(); };
  PdfAddFormField(*doc, Row(ftText, QStringLiteral("Größe (1)"), 760, [&](TpdfNewField& f) { f.Value = value("<a & b> \"c\" 'd'"); }));
  PdfAddFormField(*doc, Row(ftText, QStringLiteral("Menge"), 730, [&](TpdfNewField& f) { f.Value = value("12,5"); }));
  // Adresse.Ort does not exist yet at this point. The name is stored as text and matches a field
  // only once Nest has run.
  PdfAddFormField(*doc, Row(ftText, QStringLiteral("Summe"), 700, [](TpdfNewField& f) {
                    f.Calc = fcSum;
                    f.CalcFields = {QStringLiteral("Menge"), QStringLiteral("Adresse.Ort")};
                    f.Decimals = 2;
                  }));
  PdfAddFormField(*doc, Row(ftCheckBox, QStringLiteral("Agb"), 670, [&](TpdfNewField& f) { f.Value = value("Ja"); }));
  PdfAddFormField(*doc, Row(ftRadio, QStringLiteral("Zahlung"), 640, [](TpdfNewField& f) { f.ExportValue = QStringLiteral("bar"); }));
  // The second button repeats the name Zahlung and so joins the same field; its value equals its
  // own export value, which selects this button and not "bar".
  PdfAddFormField(*doc, Row(ftRadio, QStringLiteral("Zahlung"), 610, [&](TpdfNewField& f) {
                    f.ExportValue = QStringLiteral("karte");
                    f.Value = value("karte");
                  }));
  PdfAddFormField(*doc, Row(ftCombo, QStringLiteral("Land"), 580, [&](TpdfNewField& f) {
                    f.Options = {QStringLiteral("DE"), QStringLiteral("AT")};
                    f.Value = value("AT");
                  }));
  PdfAddFormField(*doc, Row(ftText, QStringLiteral("Ort"), 550, [&](TpdfNewField& f) { f.Value = value("30"); }));
  PdfAddFormField(*doc, Row(ftText, QStringLiteral("Geheim"), 520, [](TpdfNewField& f) { f.Password = true; }));
  PdfAddFormField(*doc, Row(ftPushButton, QStringLiteral("Knopf"), 490));
  Nest(*doc, QStringLiteral("Adresse"), {QStringLiteral("Ort")});
  // The password is typed in through the filler after the form is built, so the filled form really
  // holds a secret that an export could give away.
  if (AFill) {
    TpdfFormFiller filler(doc.get());
    filler.SetText(QStringLiteral("Geheim"), QStringLiteral("geheim123"));
    filler.Finish();
  }
  // Must follow Nest, since the sum reads its second operand by the nested name. Filled, it gives
  // 12,5 + 30 = 42,50.
  PdfSimpleCalculate(*doc);
  return doc;
}

struct TTabCase {
  const char* Name;
  TpdfTabOrder Order;
  // Each pair also identifies its annotation, as the test prints the same two numbers for the new
  // order.
  std::vector<std::pair<double, double>> LeftTop;
  const char* Expected;  // left/top in the new order
};

class FormDataTabs : public ::testing::TestWithParam<TTabCase> {};

// Places one 10 by 10 square per pair on the first page, sorts, and rebuilds a "left/top" list
// from the array. The second page has no annotations and checks that such a page gets no entry.
TEST_P(FormDataTabs, OrdersBandsThenPositions)
{
  TpdfDocument doc;
  doc.InsertPage(0, TpdfRect{0, 0, 612, 792});
  doc.InsertPage(1, TpdfRect{0, 0, 612, 792});
  TpdfPage* page = doc.GetPage(0);
  for (const auto& [left, top] : GetParam().LeftTop) {
    auto a = std::make_unique<TpdfDict>();
    a->PutName(QStringLiteral("Subtype"), QStringLiteral("Square"));
    a->Put(QStringLiteral("Rect"), TpdfArray::FromNumbers({left, top - 10, left + 10, top}));
    page->Annotations(true)->Add(PdfAddRef(doc, std::move(a)));
  }
  page->Annotations(true)->Add(std::make_unique<TpdfNull>());  // no dictionary: the zero rectangle
  PdfSetTabOrder(doc, GetParam().Order);
  QStringList got;
  TpdfArray* annots = page->Annotations(false);
  for (int32_t i = 0; i < annots->Count(); ++i) {
    const TpdfDict* d = PdfAs<TpdfDict>(doc.Resolve(annots->GetItem(i)));
    // The null entry has no Rect, so the default rectangle applies and it prints as 0/0. Sorted by
    // rows it comes last, by columns first.
    const TpdfRect r = TpdfRect::FromArray(d ? PdfAs<TpdfArray>(d->Get(u"Rect")) : nullptr, TpdfRect{});
    got << QStringLiteral("%1/%2").arg(r.Left).arg(r.Top);
  }
  EXPECT_EQ(got.join(u' ').toStdString(), GetParam().Expected);
  // Indexes the letters with the enum value, so toRows, toColumns and toStructure have to stay 0,
  // 1 and 2.
  EXPECT_EQ(page->Dict()->NameValue(u"Tabs").toStdString(), std::string(1, "RCS"[GetParam().Order]));
  EXPECT_FALSE(doc.GetPage(1)->Dict()->Has(u"Tabs"));
}

// In the first case 700 and 698 share a band, so the smaller left edge, 100, goes first. In the
// second, 697 lies within four points of 700, but 694 is six away and opens a new band although it
// is only three below 697. Columns work the same way on the left edge, with the higher top first
// inside a band.
INSTANTIATE_TEST_SUITE_P(
    Rows, FormDataTabs,
    ::testing::Values(TTabCase{"RowsWithinFourPoints", toRows, {{300, 700}, {100, 698}, {50, 500}}, "100/698 300/700 50/500 0/0"},
                      // A chain 700, 697, 694 is no single row: bands start at their first entry.
                      TTabCase{"RowsDoNotChain", toRows, {{300, 700}, {200, 697}, {100, 694}}, "200/697 300/700 100/694 0/0"},
                      TTabCase{"ColumnsWithinFourPoints", toColumns, {{102, 500}, {100, 700}, {300, 800}}, "0/0 100/700 102/500 300/800"},
                      TTabCase{"StructureKeepsTheOrder", toStructure, {{300, 700}, {100, 698}}, "300/700 100/698 0/0"}),
    [](const auto& AInfo) { return std::string(AInfo.param.Name); });

// Plain text stays a literal in parentheses. Text with parentheses or umlauts becomes a
// hexadecimal UTF-16BE string behind the mark FEFF: "(" turns into 0028 and "ß" into 00DF.
TEST(FormDataEncoders, LiteralsAndXml)
{
  EXPECT_EQ(PdfTextLiteral(QStringLiteral("Name")).toStdString(), "(Name)");
  EXPECT_EQ(PdfTextLiteral(QString()).toStdString(), "()");
  EXPECT_EQ(PdfTextLiteral(QStringLiteral("Name (1)")).toStdString(), "<FEFF004E0061006D00650020002800310029>");
  EXPECT_EQ(PdfTextLiteral(QStringLiteral("Größe")).toStdString(), "<FEFF0047007200F600DF0065>");
  EXPECT_EQ(PdfXmlEscape(QStringLiteral("<a & \"b\"> 'c'")).toStdString(), "&lt;a &amp; &quot;b&quot;&gt; 'c'");
  // XML 1.0 has no way to write U+0001, U+000B or U+FFFE, not even as a reference, so they are
  // dropped, while tab and line feed stay.
  EXPECT_EQ(PdfXmlEscape(QStringLiteral("a\x01\x0b\tb\nc") + QChar(0xFFFE)).toStdString(), "a\tb\nc");
}

// Reads pdftk's dump block by block, each field being introduced by a line of dashes. A field
// without a FieldValue line maps to an empty string, and of a value with line breaks only the
// first line is kept.
QMap<QString, QString> PdftkValues(const QString& AFile)
{
  QMap<QString, QString> r;
  const TFvToolResult dump = FvTestRunTool(QStringLiteral("pdftk"), {AFile, QStringLiteral("dump_data_fields_utf8")});
  EXPECT_EQ(dump.ExitCode, 0) << dump.Stderr.toStdString();
  for (const QString& block : QString::fromUtf8(dump.Stdout).split(QStringLiteral("---\n"), Qt::SkipEmptyParts)) {
    QString name;
    QString value;
    for (const QString& line : block.split(u'\n')) {
      // The offsets 11 and 12 are the lengths of the two prefixes, including the blank after the
      // colon.
      if (line.startsWith(u"FieldName: ")) name = line.mid(11);
      if (line.startsWith(u"FieldValue: ")) value = line.mid(12);
    }
    if (!name.isEmpty()) r.insert(name, value);
  }
  return r;
}

// Leaves out push buttons and password fields, the same fields the export must not contain, so the
// map can be compared directly with what an import produced.
QMap<QString, QString> OurValues(TpdfDocument& ADoc)
{
  QMap<QString, QString> r;
  for (const TpdfField& f : PdfReadFields(ADoc))
    if (f.FieldType != ftPushButton && !f.Password()) r.insert(f.FullName, f.Value);
  return r;
}

TEST(FormDataOracles, PdftkFillsFromOurDataAndWeReadItsFdf)
{
  FV_REQUIRE_TOOL("pdftk");
  const QString dir = FvTestTempDir();
  auto filled = ExchangeForm(true);
  const QMap<QString, QString> expected = OurValues(*filled);
  // Pins two values before the maps are compared. Without this, a form that failed to fill or
  // calculate could agree with an equally empty result.
  ASSERT_EQ(expected.value(QStringLiteral("Summe")), u"42,50");
  ASSERT_EQ(expected.value(QStringLiteral("Adresse.Ort")), u"30");
  const QString blank = dir + QStringLiteral("/blank.pdf");
  ExchangeForm(false)->SaveToFile(blank);

  for (const TpdfFormDataFormat format : {fdFdf, fdXfdf}) {
    const QByteArray data = PdfExportFormData(*filled, format, QStringLiteral("form.pdf"));
    // Searches the raw bytes, so the password or the button would be found wherever it stood in
    // the data.
    EXPECT_FALSE(data.contains("geheim123"));
    EXPECT_FALSE(data.contains("Knopf"));
    const QString dataFile = dir + (format == fdFdf ? QStringLiteral("/ours.fdf") : QStringLiteral("/ours.xfdf"));
    ASSERT_TRUE(FvTestWriteFile(dataFile, data));
    const QString out = dir + QStringLiteral("/pdftk-filled.pdf");
    const TFvToolResult fill =
        FvTestRunTool(QStringLiteral("pdftk"), {blank, QStringLiteral("fill_form"), dataFile, QStringLiteral("output"), out});
    ASSERT_EQ(fill.ExitCode, 0) << fill.Stderr.toStdString();
    QMap<QString, QString> got = PdftkValues(out);
    // pdftk lists every field of the output, with or without a value, so the two that OurValues
    // leaves out have to go before the comparison.
    got.remove(QStringLiteral("Knopf"));
    got.remove(QStringLiteral("Geheim"));
    EXPECT_EQ(got, expected) << (format == fdFdf ? "FDF" : "XFDF") << "\n" << data.toStdString();

    // And ours read back into a blank copy.
    auto mine = TpdfDocument::LoadFromFile(blank);
    // Seven fields, not widgets: Größe (1), Menge, Summe, Agb, Zahlung, Land and Adresse.Ort. The
    // two radio buttons count once.
    EXPECT_EQ(PdfImportFormData(*mine, data), 7);
    EXPECT_EQ(OurValues(*mine), expected);
  }

  // pdftk's FDF of the filled form (with Kids for the nested field) imported by us.
  const QString filledFile = dir + QStringLiteral("/filled.pdf");
  filled->SaveToFile(filledFile);
  const QString theirs = dir + QStringLiteral("/theirs.fdf");
  const TFvToolResult gen = FvTestRunTool(QStringLiteral("pdftk"), {filledFile, QStringLiteral("generate_fdf"), QStringLiteral("output"), theirs});
  ASSERT_EQ(gen.ExitCode, 0) << gen.Stderr.toStdString();
  // Loads the blank file again, so that values from the loop above cannot stand in for ones this
  // import failed to set.
  auto mine = TpdfDocument::LoadFromFile(blank);
  QStringList skipped;
  PdfImportFormData(*mine, FvTestReadFile(theirs), &skipped);
  EXPECT_EQ(OurValues(*mine), expected);
  EXPECT_TRUE(skipped.isEmpty()) << skipped.join(u'\n').toStdString();
}

// The references spell ordinary characters: &#49; is "1", giving "12", and &#x2c; is the comma in
// "1,5". A CDATA section has to arrive as plain text, angle brackets included.
TEST(FormDataImport, NestedXfdfWithReferencesAndARefusedRadioValue)
{
  auto doc = ExchangeForm(false);
  const QByteArray xfdf =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<xfdf xmlns=\"http://ns.adobe.com/xfdf/\"><fields>"
      "<field name=\"Adresse\"><field name=\"Ort\"><value>&#49;2</value></field></field>"
      "<field name=\"Ort\"><value>nicht dieses</value></field>"
      "<field name=\"Zahlung\"><value>scheck</value></field>"
      "<field name=\"Menge\"><value>1&#x2c;5</value></field>"
      "<field name=\"Gr&#246;&#xdf;e (1)\"><value><![CDATA[<roh>]]></value></field>"
      "<field name=\"Knopf\"><value>x</value></field>"
      "</fields></xfdf>";
  QStringList skipped;
  // Counted are Adresse.Ort, Menge and Größe (1). The top-level Ort matches no field, because the
  // form has that name only below Adresse, and Knopf is a push button; both are passed over
  // without a message, unlike the refused radio value.
  EXPECT_EQ(PdfImportFormData(*doc, xfdf, &skipped), 3);
  EXPECT_EQ(skipped.join(u'\n').toStdString(), "Optionsfeld \"Zahlung\" hat keine Option \"scheck\".");
  const QMap<QString, QString> v = OurValues(*doc);
  EXPECT_EQ(v.value(QStringLiteral("Adresse.Ort")), u"12");
  EXPECT_EQ(v.value(QStringLiteral("Menge")), u"1,5");
  EXPECT_EQ(v.value(QStringLiteral("Größe (1)")), u"<roh>");
  EXPECT_EQ(v.value(QStringLiteral("Summe")), u"13,50");  // recalculated after the refusal
}

// Starts from a filled form, so every expected "Off" is a real change from "karte" or "Ja". An
// empty string unchecks the box just as the name Off clears the radio group.
TEST(FormDataImport, FdfKidsAndOffClearAndEmptyUnchecks)
{
  auto doc = ExchangeForm(true);
  const QByteArray fdf =
      "%FDF-1.2\n1 0 obj\n<< /FDF << /Fields [ << /T (Adresse) /Kids [ << /T (Ort) /V (7) >> ] >>"
      " << /T (Zahlung) /V /Off >> << /T (Agb) /V () >> << /T (Menge) /V <FEFF0033> >> ] >> >>\nendobj\n"
      "trailer\n<< /Root 1 0 R >>\n%%EOF\n";
  EXPECT_EQ(PdfImportFormData(*doc, fdf), 4);
  const QMap<QString, QString> v = OurValues(*doc);
  EXPECT_EQ(v.value(QStringLiteral("Adresse.Ort")), u"7");
  EXPECT_EQ(v.value(QStringLiteral("Zahlung")), u"Off");
  EXPECT_EQ(v.value(QStringLiteral("Agb")), u"Off");
  // <FEFF0033> is the digit 3 in UTF-16BE, and 3 + 7 gives 10,00. The recalculated sum is not
  // among the four imported fields.
  EXPECT_EQ(v.value(QStringLiteral("Summe")), u"10,00");
  // Data in neither format counts as zero fields and raises no error.
  EXPECT_EQ(PdfImportFormData(*doc, "weder noch"), 0);
}

}  // namespace

namespace {

TEST(FormDataOracles, XfdfWithControlCharactersIsWellFormedXml)
{
  TpdfDocument doc;
  doc.InsertPage(0, TpdfRect{0, 0, 612, 792});
  PdfAddFormField(doc, Row(ftText, QStringLiteral("a\x02<b>"), 700, [](TpdfNewField& f) {
                    f.Value = QStringLiteral("x\x01y & \x1b") + QChar(0xFFFF) + QStringLiteral("z\r\n");
                    f.Multiline = true;
                  }));
  // The ampersand in the file name must not break the XML either.
  const QByteArray xfdf = PdfExportFormData(doc, fdXfdf, QStringLiteral("a&b.pdf"));
  FV_REQUIRE_TOOL("xmllint");
  const QString file = FvTestTempDir() + QStringLiteral("/control.xfdf");
  ASSERT_TRUE(FvTestWriteFile(file, xfdf));
  const TFvToolResult lint = FvTestRunTool(QStringLiteral("xmllint"), {QStringLiteral("--noout"), file});
  EXPECT_EQ(lint.ExitCode, 0) << lint.Stderr.toStdString() << xfdf.toStdString();
  // The elements live in the XFDF namespace, where a plain //value would find nothing, hence the
  // match on local-name().
  const TFvToolResult value = FvTestRunTool(QStringLiteral("xmllint"), {QStringLiteral("--xpath"), QStringLiteral("string(//*[local-name()='value'])"), file});
  // U+0001, U+001B and U+FFFF are gone. The carriage return survives only if it was exported as a
  // character reference, since an XML parser turns a literal CR LF into a single line feed.
  EXPECT_EQ(value.Stdout.toStdString(), "xy & z\r\n\n");  // xmllint ends with a line feed
}

}  // namespace
