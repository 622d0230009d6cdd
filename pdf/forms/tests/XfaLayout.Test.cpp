// Dynamic XFA layout: measurements, names, binding, flow, fields, and whole conversions judged
// by qpdf and pdftotext.
#include "pdf/forms/Folvane.XfaLayout.h"

#include "pdf/core/Folvane.Document.h"
#include "pdf/core/Folvane.Filters.h"
#include "pdf/forms/Folvane.Xfa.h"
#include "pdf/write/Folvane.Images.h"
#include "pdf/xml/Folvane.MiniXml.h"
#include "platform/testing/FvTestUtil.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>

namespace {

// Points is the expected length in PDF points, 72 to the inch. Name ends up as the test's suffix.
struct TMeasureCase {
  const char* Name;
  const char* Text;
  double Points;
};

class XfaMeasureUnits : public ::testing::TestWithParam<TMeasureCase> {};

TEST_P(XfaMeasureUnits, Converts) {
  // The second argument is the fallback. With -1 a fallback can be told from a measured zero,
  // which is what separates the Empty case from the Garbage case.
  EXPECT_NEAR(XfaMeasure(QString::fromUtf8(GetParam().Text), -1), GetParam().Points, 1e-9);
}

// A number with no unit, or with one that is not known, counts as inches: "2furlong" gives 2 x 72
// = 144. Blank text yields the fallback, whereas text without a number yields 0. Spaces around the
// measurement are ignored, as in the 210mm case.
INSTANTIATE_TEST_SUITE_P(Units, XfaMeasureUnits,
                         ::testing::Values(TMeasureCase{"Inch", "1in", 72}, TMeasureCase{"Bare", "1", 72},
                                           TMeasureCase{"Centimetres", "2.54cm", 72},
                                           TMeasureCase{"Millimetres", " 210mm ", 210 * 72 / 25.4},
                                           TMeasureCase{"Points", "10pt", 10}, TMeasureCase{"Pixels", "96px", 72},
                                           TMeasureCase{"UnknownUnit", "2furlong", 144},
                                           TMeasureCase{"Empty", "  ", -1}, TMeasureCase{"Garbage", "abc", 0}),
                         [](const auto& AInfo) { return std::string(AInfo.param.Name); });

// Both texts are put in by one arg call, which replaces the markers in a single pass; a percent
// sign followed by a digit inside the template is therefore not taken for a marker.
QString Xdp(const QString& ATemplate, const QString& AData) {
  return QStringLiteral("<xdp:xdp xmlns:xdp=\"http://ns.adobe.com/xdp/\">%1"
                        "<xfa:datasets xmlns:xfa=\"http://www.xfa.org/schema/xfa-data/1.0/\"><xfa:data>%2</xfa:data>"
                        "</xfa:datasets></xdp:xdp>")
      .arg(ATemplate, AData);
}

// A document with one old page and the form as an XDP stream.
std::unique_ptr<TpdfDocument> XfaDocument(const QString& AXdp) {
  // The old page gives the failure tests something to count: a conversion that throws must leave
  // exactly this one page. Fields stays empty, so the form consists of its XFA alone.
  auto doc = std::make_unique<TpdfDocument>();
  doc->InsertPage(0, TpdfRect::Create(0, 0, 612, 792));
  auto form = std::make_unique<TpdfDict>();
  form->Put(QStringLiteral("Fields"), std::make_unique<TpdfArray>());
  auto s = std::make_unique<TpdfStream>();
  PdfSetStreamData(s.get(), AXdp.toUtf8(), true);
  form->Put(QStringLiteral("XFA"), PdfAddRef(*doc, std::move(s)));
  doc->Catalog()->Put(QStringLiteral("AcroForm"), std::move(form));
  return doc;
}

// Runs the layouter on a template alone (no document change is looked at).
struct TLaid {
  // The layouter receives plain pointers to both trees and to the document. It is declared after
  // them and so destroyed before them; keep that order when adding members.
  std::unique_ptr<TpdfXmlNode> Template, Data;
  std::unique_ptr<TpdfDocument> Doc = std::make_unique<TpdfDocument>();
  std::unique_ptr<TXfaLayouter> Layouter;
  int Pages = 0;
  TLaid(const QString& ATemplate, const QString& AData) {
    Template = PdfXmlParse(ATemplate, false);
    // Without data text the layouter gets a null pointer, which is the case of a template laid out
    // with nothing to bind. Otherwise it gets the parsed root, so these tests pass form1 directly,
    // without the datasets wrapper.
    const TpdfXmlNode* data = nullptr;
    if (!AData.isEmpty()) {
      Data = PdfXmlParse(AData, false);
      data = Data.get();
    }
    Doc->InsertPage(0, TpdfRect::Create(0, 0, 612, 792));
    Layouter = std::make_unique<TXfaLayouter>(Doc.get(), Template.get(), data);
    Pages = Layouter->Run();
  }
  // Returns copies in page order, and within a page in the order the layouter stored them; the
  // tests index into the result on that basis. APage counts from 0, and a negative number takes in
  // all pages.
  std::vector<TXfaItem> Items(TXfaItemKind AKind, int APage = -1) const {
    std::vector<TXfaItem> r;
    for (size_t p = 0; p < Layouter->Pages().size(); ++p)
      if (APage < 0 || int(p) == APage)
        for (const TXfaItem& it : Layouter->Pages()[p])
          if (it.Kind == AKind) r.push_back(it);
    return r;
  }
};

// The attributes fill the first marker and the body the second, in one pass. The default makes the
// root flow from top to bottom; a test that places things by coordinates passes another layout.
QString Tmpl(const QString& ABody, const QString& ARootAttrs = QStringLiteral("layout=\"tb\"")) {
  return QStringLiteral("<template xmlns=\"http://www.xfa.org/schema/xfa-template/3.3/\"><subform name=\"form1\" %1>%2</subform></template>").arg(ARootAttrs, ABody);
}

TEST(XfaLayout, PageAreasAndPagination) {
  // Two blocks of 400 add up to 800, more than a page 792 high can hold, so the second moves on.
  // The block of 800 does not fit any page even alone; it still has to be placed once and not be
  // carried from page to page without end. The last block is small and gets its page from the
  // break.
  TLaid a(Tmpl(QStringLiteral("<subform h=\"400pt\" w=\"100pt\"/><subform h=\"400pt\" w=\"100pt\"/>"
                               "<subform h=\"800pt\" w=\"100pt\"/><subform h=\"10pt\"><breakBefore targetType=\"pageArea\"/></subform>")),
          QString());
  ASSERT_EQ(a.Layouter->PageAreas().size(), 1u);
  EXPECT_DOUBLE_EQ(a.Layouter->PageAreas()[0].W, 612);
  EXPECT_DOUBLE_EQ(a.Layouter->PageAreas()[0].Areas[0].X, 36);
  // 400 | 400 | 800 alone | break then 10
  EXPECT_EQ(a.Pages, 4);

  TLaid b(Tmpl(QStringLiteral("<pageSet><pageArea><medium short=\"210mm\" long=\"297mm\" orientation=\"landscape\"/>"
                               "<draw x=\"1in\" y=\"1in\" w=\"2in\" h=\"1in\"><value><text>Kopf</text></value></draw>"
                               "</pageArea></pageSet><subform h=\"400pt\"/><subform h=\"400pt\"/>")),
          QString());
  // Landscape swaps the sides of the medium: 297mm is 841.89 points and becomes the width, 210mm
  // is 595.28 and becomes the height. With that height there is room for one block of 400, hence
  // the two pages.
  EXPECT_NEAR(b.Layouter->PageAreas()[0].W, 841.89, 0.01);
  EXPECT_NEAR(b.Layouter->PageAreas()[0].H, 595.28, 0.01);
  ASSERT_EQ(b.Pages, 2);
  for (int p = 0; p < 2; ++p) {
    const auto texts = b.Items(ikText, p);
    ASSERT_EQ(texts.size(), 1u) << "furniture on every page";
    // One inch is 72 points, measured from the corner of the page. A draw that belongs to the page
    // area is not shifted by the margins of the content area.
    EXPECT_DOUBLE_EQ(texts[0].X, 72);
    EXPECT_DOUBLE_EQ(texts[0].Y, 72);
  }
}

TEST(XfaLayout, NamesBindingAndRepetition) {
  // The second Kunde becomes Kunde_2, so the field that is really called Kunde_2 has to move on to
  // Kunde_2_2. A field without a name gets Feld, and the dot in a.b is replaced because a dot
  // separates the parts of a full field name in PDF.
  TLaid a(Tmpl(QStringLiteral("<field name=\"Kunde\"/><field name=\"Kunde\"/><field name=\"Kunde_2\"/><field/>"
                               "<field name=\"a.b\"/><subform name=\"Pos\"><occur min=\"5\" max=\"-1\"/>"
                               "<field name=\"Menge\"/></subform>")),
          QStringLiteral("<form1><Kunde>Meyer</Kunde><Pos><Menge>1</Menge></Pos><Pos><Menge>2</Menge></Pos>"
                         "<Pos><Menge>3</Menge></Pos></form1>"));
  QStringList names, values;
  for (const TXfaItem& f : a.Items(ikField)) {
    names << f.FieldName;
    values << f.Text;
  }
  EXPECT_EQ(names.mid(0, 5), (QStringList{QStringLiteral("Kunde"), QStringLiteral("Kunde_2"),
                                          QStringLiteral("Kunde_2_2"), QStringLiteral("Feld"), QStringLiteral("a_b")}));
  // Five single fields and five rows of Pos make ten. The assertion also protects the indexing of
  // values below.
  ASSERT_EQ(names.size(), 10) << "three data instances, two more up to min 5";
  EXPECT_EQ(values[0], QStringLiteral("Meyer"));
  // The rows take their data in document order, and the two rows added to reach the minimum stay
  // empty instead of repeating the last record.
  EXPECT_EQ(values.mid(5), (QStringList{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QString(),
                                        QString()}));
}

TEST(XfaLayout, FieldsCaptionsAndGroups) {
  // The indexes below follow the order of this template. Knopf is a push button and yields no
  // field item, so after Wahl at 3 the two members of the group are 4 and 5, and Multi is 6.
  TLaid a(Tmpl(QStringLiteral(
              "<field name=\"Cap\" w=\"200pt\" h=\"20pt\"><caption><font typeface=\"Arial\"/><value><text>Name</text></value></caption></field>"
              "<field name=\"Top\" w=\"200pt\" h=\"40pt\"><caption placement=\"top\"><font size=\"10pt\"/>"
              "<value><text>Oben</text></value></caption></field>"
              "<field name=\"Chk\" w=\"150pt\" h=\"20pt\"><ui><checkButton/></ui><items><text>J</text></items></field>"
              "<field name=\"Wahl\"><ui><choiceList open=\"always\"/></ui><items><text>Eins</text><text>Zwei</text></items>"
              "<items save=\"1\"><text>1</text><text>2</text></items></field>"
              "<field name=\"Knopf\"><ui><button/></ui></field>"
              "<exclGroup name=\"G\"><field w=\"20pt\"><ui><checkButton/></ui><items><text>a</text></items></field>"
              "<field y=\"30pt\" w=\"20pt\"><ui><checkButton/></ui><items><text>b</text></items></field></exclGroup>"
              "<field name=\"Multi\" w=\"200pt\"><ui><textEdit multiLine=\"1\"/></ui><font size=\"10pt\"/></field>")),
          QStringLiteral("<form1><Chk>J</Chk><Wahl>2</Wahl><G>b</G><Multi>1\n2\n3\n4\n5</Multi></form1>"));
  const auto fields = a.Items(ikField);
  ASSERT_EQ(fields.size(), 7u);
  EXPECT_EQ(fields[0].FieldName, QStringLiteral("Cap"));
  EXPECT_GT(fields[0].X, 36) << "left caption pushes the field right";
  // The caption takes its room from inside the 200 points of the field, so the right edge stays at
  // 236 wherever the split falls.
  EXPECT_NEAR(fields[0].X + fields[0].W, 36 + 200, 1e-9);
  // The caption's font size of 10 times 1.4 gives a strip of 14, which leaves 26 of the 40 points
  // for the field.
  EXPECT_NEAR(fields[1].H, 40 - 14, 1e-9) << "top caption strip of 1.4 x 10";
  EXPECT_EQ(fields[2].FieldType, ftCheckBox);
  EXPECT_TRUE(fields[2].Checked);
  // The box of a check button has its own size and does not stretch over the 150 points of the
  // field.
  EXPECT_DOUBLE_EQ(fields[2].W, 10);
  EXPECT_EQ(fields[3].FieldType, ftList);
  // The data holds the saved value 2; the item shows the display text at the same position of the
  // other list, which is Zwei.
  EXPECT_EQ(fields[3].Text, QStringLiteral("Zwei"));
  EXPECT_EQ(fields[4].FieldType, ftRadio);
  // Both members carry the name of the group, which makes them one radio field, and the group's
  // data value b selects the member whose item is b.
  EXPECT_EQ(fields[4].FieldName, QStringLiteral("G"));
  EXPECT_FALSE(fields[4].Checked);
  EXPECT_TRUE(fields[5].Checked);
  EXPECT_EQ(fields[5].FieldName, QStringLiteral("G"));
  // Multi has no height in the template, so it grows with its text: 5 lines x 10 points x 1.2 =
  // 60, plus 6, makes 66.
  EXPECT_GE(fields[6].H, 66 - 1e-9) << "five lines of 12 points and 6 spare";
  EXPECT_TRUE(fields[6].Multiline);
}

TEST(XfaLayout, LinesAndTables) {
  TLaid a(Tmpl(QStringLiteral("<subform layout=\"lr-tb\" w=\"300pt\"><field w=\"100pt\"/><field w=\"100pt\"/>"
                               "<field w=\"100pt\"/><field w=\"100pt\"/></subform>"
                               "<subform layout=\"table\" columnWidths=\"50pt 70pt\" w=\"400pt\"><subform layout=\"row\">"
                               "<field name=\"c1\" colSpan=\"2\"/><field name=\"c2\"/></subform></subform>")),
          QString());
  const auto f = a.Items(ikField);
  ASSERT_EQ(f.size(), 6u);
  // Three fields of 100 fill the 300 points of the line exactly, so the third begins at 200 and
  // still fits. Only the fourth goes to a new line.
  EXPECT_DOUBLE_EQ(f[2].X - f[0].X, 200);
  EXPECT_DOUBLE_EQ(f[3].X, f[0].X) << "fourth wraps";
  EXPECT_GT(f[3].Y, f[0].Y);
  // The cell spans both columns: 50 + 70 = 120. That leaves no declared column for the next cell,
  // which gets a width of 100 in place of zero.
  EXPECT_DOUBLE_EQ(f[4].W, 120);
  EXPECT_DOUBLE_EQ(f[5].W, 100);
}

TEST(XfaLayout, HostileTemplatesEndWithinCaps) {
  QString deep;
  // The subforms are opened and never closed, so the template is broken as well as 5000 levels
  // deep. Either way the answer has to be an error that can be caught, not an exhausted stack.
  for (int i = 0; i < 5000; ++i) deep += QStringLiteral("<subform layout=\"tb\">");
  auto doc = XfaDocument(Xdp(Tmpl(deep), QStringLiteral("<form1/>")));
  EXPECT_THROW(PdfLayoutDynamicXfa(*doc), EpdfError);
  EXPECT_EQ(doc->PageCount(), 1) << "the document stays as it was";
  // The packet is still there, so a failed conversion has not removed the XFA either.
  EXPECT_FALSE(PdfXfaPacket(*doc, QStringLiteral("template")).isEmpty());

  // A global binding gives the same record for every index: repetition stops at once.
  TLaid g(Tmpl(QStringLiteral("<subform name=\"R\"><occur max=\"-1\"/><bind match=\"global\"/><field name=\"x\"/></subform>")),
          QStringLiteral("<form1><R><x>1</x></R></form1>"));
  // The occurrence has no upper limit and the binding never runs out of data, so without a stop of
  // its own the repetition would go on until the cap.
  EXPECT_EQ(g.Items(ikField).size(), 1u);

  // Huge occurrence counts are capped.
  TLaid m(Tmpl(QStringLiteral("<subform><occur min=\"100000000\" max=\"-1\"/><draw w=\"1pt\" h=\"1pt\"><value><rectangle/></value></draw></subform>")),
          QString());
  // Each instance draws one rectangle, so the number of rectangles is the number of instances
  // made, out of the hundred million asked for.
  EXPECT_EQ(int(m.Items(ikRect).size()), kXfaMaxInstances);
}

TEST(XfaLayout, UnreadablePictureLeavesDocumentUnchanged) {
  // The content is valid base64 but decodes to plain words, so the error comes from reading the
  // picture and not from the encoding.
  auto doc = XfaDocument(Xdp(Tmpl(QStringLiteral("<draw w=\"50pt\" h=\"50pt\"><value><image>%1</image></value></draw>")
                                      .arg(QString::fromLatin1(QByteArray("not a picture").toBase64()))),
                             QStringLiteral("<form1/>")));
  EXPECT_THROW(PdfLayoutDynamicXfa(*doc), EpdfError);
  EXPECT_EQ(doc->PageCount(), 1);
}

// Uses EXPECT because the fatal form of the check returns without a value and so cannot stand in a
// function that returns one. After a failure the caller goes on with whatever was printed.
QString Tool(const QString& AProgram, const QStringList& AArgs) {
  const TFvToolResult r = FvTestRunTool(AProgram, AArgs);
  EXPECT_EQ(r.ExitCode, 0) << AProgram.toStdString() << ": " << r.Stderr.toStdString();
  return QString::fromUtf8(r.Stdout);
}

// A whole conversion: qpdf checks the file, lists the new fields; pdftotext finds the texts where
// the layout put them; a TIFF picture is embedded as PNG.
TEST(XfaLayout, ConversionJudgedByTools) {
  FV_REQUIRE_TOOL("qpdf");
  FV_REQUIRE_TOOL("pdftotext");
  FV_REQUIRE_TOOL("pdfimages");
  // The size of 8 by 6 is what the listing of pdfimages is searched for at the end, so the two
  // have to be changed together.
  QImage img(8, 6, QImage::Format_RGB32);
  img.fill(qRgb(200, 30, 30));
  QByteArray tiff;
  QBuffer buf(&tiff);
  buf.open(QIODevice::WriteOnly);
  if (!img.save(&buf, "TIFF")) FV_TEST_MISSING("Qt TIFF image plugin missing");
  // The root places its children by coordinates, which is why the positions checked below can be
  // worked out by hand. The two fields share a name but differ in type, so they cannot be merged
  // into one field and the second has to be renamed.
  const QString t = Tmpl(
      QStringLiteral("<draw x=\"0\" y=\"0\" w=\"3in\" h=\"20pt\"><font typeface=\"Myriad Pro\" size=\"12pt\"/>"
                     "<value><exData><body><p>Rechnung</p></body></exData></value></draw>"
                     "<draw x=\"0\" y=\"30pt\" w=\"40pt\" h=\"30pt\"><value><image>%1</image></value></draw>"
                     "<field name=\"Kunde\" x=\"0\" y=\"100pt\" w=\"200pt\" h=\"20pt\"/>"
                     "<field name=\"Kunde\" x=\"0\" y=\"130pt\" w=\"200pt\" h=\"20pt\"><ui><checkButton/></ui></field>")
          .arg(QString::fromLatin1(tiff.toBase64())),
      QStringLiteral("layout=\"position\""));
  auto doc = XfaDocument(Xdp(t, QStringLiteral("<form1><Kunde>Meyer</Kunde></form1>")));
  ASSERT_EQ(PdfLayoutDynamicXfa(*doc), 1);
  const QString path = FvTestTempDir() + QStringLiteral("/xfa-layout.pdf");
  doc->SaveToFile(path);
  Tool(QStringLiteral("qpdf"), {QStringLiteral("--check"), path});
  const QJsonObject json = QJsonDocument::fromJson(Tool(QStringLiteral("qpdf"), {QStringLiteral("--json"), path}).toUtf8()).object();
  QStringList names;
  for (const auto& f : json.value(QStringLiteral("acroform")).toObject().value(QStringLiteral("fields")).toArray())
    names << f.toObject().value(QStringLiteral("fullname")).toString();
  EXPECT_EQ(names, (QStringList{QStringLiteral("Kunde"), QStringLiteral("Kunde_2")}));
  EXPECT_FALSE(Tool(QStringLiteral("qpdf"), {QStringLiteral("--show-object=trailer"), path}).isEmpty());
  // After the conversion the file is an ordinary form: the template must be gone, or a viewer
  // could still lay out the XFA instead of the new pages.
  EXPECT_TRUE(PdfXfaPacket(*TpdfDocument::LoadFromFile(path), QStringLiteral("template")).isEmpty());

  const QString html = Tool(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), path, QStringLiteral("-")});
  static const QRegularExpression word(QStringLiteral(R"re(<word xMin="([\d.]+)" yMin="([\d.]+)"[^>]*>Rechnung</word>)re"));
  const auto m = word.match(html);
  // Has to be fatal, since the captures below are empty without a match.
  ASSERT_TRUE(m.hasMatch()) << html.toStdString();
  EXPECT_NEAR(m.captured(1).toDouble(), 36, 1.0);
  // The draw sits at 0, 0 of a content area that begins 36 points from the page's corner. The
  // vertical tolerance is wider because the top of a word's box depends on the metrics of the
  // font.
  EXPECT_NEAR(m.captured(2).toDouble(), 36, 3.0);
  const QString images = Tool(QStringLiteral("pdfimages"), {QStringLiteral("-list"), path});
  // Width, height and colour space stand next to each other in the listing, so the match ties the
  // size to an RGB image.
  EXPECT_TRUE(images.contains(QRegularExpression(QStringLiteral(R"re(\s8\s+6\s+rgb)re")))) << images.toStdString();
}

// The corpus's dynamic XFA file converts into a file qpdf accepts.
TEST(XfaLayout, CorpusDynamicForm) {
  FV_REQUIRE_TOOL("qpdf");
  const QString src = FvTestCorpusDir() + QStringLiteral("/pdfjs-test-pdfs/xfa_issue14315.pdf");
  if (!QFile::exists(src)) FV_TEST_MISSING("corpus file missing");
  auto doc = TpdfDocument::LoadFromFile(src);
  // The number of pages is not fixed here; a positive count shows that pages were made, and qpdf
  // judges the saved file.
  EXPECT_GT(PdfLayoutDynamicXfa(*doc), 0);
  const QString path = FvTestTempDir() + QStringLiteral("/xfa-corpus.pdf");
  doc->SaveToFile(path);
  Tool(QStringLiteral("qpdf"), {QStringLiteral("--check"), path});
}

}  // namespace

namespace {

// Asks npm for its global module directory, so npm has to be present before this is called. The
// result is empty unless the build file is really there, which lets the callers report the package
// as missing before they start node.
QString PdfjsRoot() {
  const TFvToolResult r = FvTestRunTool(QStringLiteral("npm"), {QStringLiteral("root"), QStringLiteral("-g")});
  const QString root = QString::fromUtf8(r.Stdout).trimmed() + QStringLiteral("/pdfjs-dist");
  return QFile::exists(root + QStringLiteral("/legacy/build/pdf.mjs")) ? root : QString();
}

// One field of a page, or one draw text: [name, type, value] as the pdf.js script gives them.
using TFieldRow = std::array<QString, 3>;

// Our fields per page from qpdf --json of the laid-out file: text, checkbox ("on"/"off"),
// radio (the group's chosen value) and choice, one row per widget.
std::vector<std::vector<TFieldRow>> OurFields(const QString& APath, int APages) {
  // A negative count is raised to 0 first, because turned into size_t it would ask for an enormous
  // vector.
  std::vector<std::vector<TFieldRow>> pages(size_t(std::max(APages, 0)));
  const TFvToolResult r = FvTestRunTool(QStringLiteral("qpdf"), {QStringLiteral("--json"), APath});
  EXPECT_EQ(r.ExitCode, 0) << r.Stderr.toStdString();
  for (const QJsonValue& v : QJsonDocument::fromJson(r.Stdout).object().value(u"acroform").toObject().value(u"fields").toArray()) {
    const QJsonObject f = v.toObject();
    // The page number counts from 1. A field without one reads as 0, becomes -1 here and is
    // dropped by the range check.
    const int page = f.value(u"pageposfrom1").toInt() - 1;
    if (page < 0 || page >= APages) continue;
    QString value = f.value(u"value").toString();
    // In this JSON a text string carries the mark "u:" in front, while a name begins with a slash.
    // The mark is cut so that the value can be compared with plain text.
    if (value.startsWith(QLatin1String("u:"))) value = value.mid(2);
    QString type;
    if (f.value(u"isradiobutton").toBool()) {
      type = QStringLiteral("radio");
      // The chosen state is a name, so "/Bahn" becomes "Bahn". Off becomes an empty string,
      // meaning that nothing in the group is chosen.
      value = value == QLatin1String("/Off") ? QString() : value.mid(1);
    } else if (f.value(u"ischeckbox").toBool()) {
      type = QStringLiteral("checkbox");
      // The name of the on state is free, so any value other than empty or "/Off" counts as on;
      // "/1" gives "on".
      value = value.isEmpty() || value == QLatin1String("/Off") ? QStringLiteral("off") : QStringLiteral("on");
    } else if (f.value(u"ischoice").toBool()) {
      type = QStringLiteral("choice");
    } else if (f.value(u"istext").toBool()) {
      type = QStringLiteral("text");
    } else {
      // Other kinds of field have no row and do not take part in the comparison.
      continue;
    }
    pages[size_t(page)].push_back({f.value(u"fullname").toString(), type, value});
  }
  return pages;
}

// Whether our field name is pdf.js's, or it with the suffix we add to keep names unique.
bool SameFieldName(const QString& AOurs, const QString& AJs) {
  if (AOurs == AJs) return true;
  if (!AOurs.startsWith(AJs + QLatin1Char('_'))) return false;
  bool number = false;
  AOurs.mid(AJs.size() + 1).toInt(&number);
  return number;
}

// Per page: the fields (name, type, value) agree one to one, and every draw text of pdf.js
// stands, in order, in pdftotext's text of our page. Prints the agreement.
void CompareFieldsAndDraws(const QJsonObject& AJs, const QString& AOurPdf, int APages) {
  const QJsonArray perPage = AJs.value(u"perPage").toArray();
  // A fatal check, since the loop indexes both lists by page. It leaves this helper only; the
  // calling test goes on.
  ASSERT_EQ(perPage.size(), APages);
  const auto ours = OurFields(AOurPdf, APages);
  int fields = 0, fieldsAgreed = 0, draws = 0, drawsAgreed = 0;
  for (int p = 0; p < APages; ++p) {
    SCOPED_TRACE(p + 1);
    const QJsonObject page = perPage[p].toObject();
    // A working copy from which matched rows are taken away. That makes the comparison one to one:
    // two equal fields on their side need two on ours.
    std::vector<TFieldRow> left = ours[size_t(p)];
    for (const QJsonValue& v : page.value(u"fields").toArray()) {
      const QJsonArray row = v.toArray();
      const TFieldRow js{row[0].toString(), row[1].toString(), row[2].toString()};
      ++fields;
      // Name, type and value have to agree together, so a field with the right name and a wrong
      // value is reported twice, once as missing here and once as surplus below.
      const auto hit = std::find_if(left.begin(), left.end(), [&](const TFieldRow& AOur) {
        return SameFieldName(AOur[0], js[0]) && AOur[1] == js[1] && AOur[2] == js[2];
      });
      if (hit == left.end()) {
        ADD_FAILURE() << "pdf.js field not ours: " << js[0].toStdString() << " " << js[1].toStdString() << " ["
                      << js[2].toStdString() << "]";
        continue;
      }
      ++fieldsAgreed;
      left.erase(hit);
    }
    for (const TFieldRow& extra : left)
      ADD_FAILURE() << "our field not pdf.js's: " << extra[0].toStdString() << " " << extra[1].toStdString() << " ["
                    << extra[2].toStdString() << "]";
    // First and last page are the same, so the text comes from this page alone. Runs of white
    // space are reduced to single blanks on both sides, which makes line breaks irrelevant to the
    // search.
    const QString text = QString::fromUtf8(FvTestRunTool(QStringLiteral("pdftotext"),
                                                         {QStringLiteral("-f"), QString::number(p + 1), QStringLiteral("-l"),
                                                          QString::number(p + 1), AOurPdf, QStringLiteral("-")})
                                               .Stdout)
                             .simplified();
    qsizetype from = 0;
    for (const QJsonValue& v : page.value(u"draws").toArray()) {
      const QString draw = v.toString().simplified();
      ++draws;
      // The search starts behind the previous hit, which enforces the order and makes a repeated
      // text appear as often as it was drawn. After a miss the start stays put, so one missing
      // text does not drag the following ones along.
      const qsizetype at = text.indexOf(draw, from);
      if (at < 0) {
        ADD_FAILURE() << "draw text missing or out of order: [" << draw.toStdString() << "] in [" << text.toStdString() << "]";
        continue;
      }
      ++drawsAgreed;
      from = at + draw.size();
    }
  }
  std::printf("pdf.js agreement on %s: fields %d/%d, draw texts %d/%d\n", qPrintable(QFileInfo(AOurPdf).fileName()),
              fieldsAgreed, fields, drawsAgreed, draws);
}

// pdf.js with XFA enabled as the oracle: page count, content area and the size of every
// positioned subform, against our layout of the same file; then, per page, the fields and draw
// texts of our converted file.
void CompareWithPdfjs(const QString& APdf) {
  const TFvToolResult r = FvTestRunTool(
      QStringLiteral("node"), {QStringLiteral(FV_SOURCE_DIR "/pdf/forms/tests/tools/pdfjs-xfa-layout.mjs"), PdfjsRoot(), APdf},
      {}, 600000);
  ASSERT_EQ(r.ExitCode, 0) << r.Stderr.toStdString();
  const QJsonObject js = QJsonDocument::fromJson(r.Stdout).object();

  auto doc = TpdfDocument::LoadFromFile(APdf);
  const auto templ = PdfXmlParse(PdfXfaPacket(*doc, QStringLiteral("template")), false);
  // No data is bound here, because this layouter measures single subforms and is not run over the
  // form as a whole.
  TXfaLayouter layouter(doc.get(), templ.get(), nullptr);
  std::vector<std::pair<double, double>> ours;
  // Positioned subforms below the root, in document order.
  std::vector<const TpdfXmlNode*> stack;
  const TpdfXmlNode* root = templ->Child(QStringLiteral("subform"));
  ASSERT_NE(root, nullptr);
  // Children are pushed from last to first so that the first is popped first. The sizes then come
  // out in document order, the order in which they are paired with those of pdf.js.
  for (auto it = root->Children().rbegin(); it != root->Children().rend(); ++it) stack.push_back(it->get());
  while (!stack.empty()) {
    const TpdfXmlNode* n = stack.back();
    stack.pop_back();
    if (n->IsText || n->LocalName() != QStringLiteral("subform")) continue;
    // A subform without the attribute counts as positioned, since that is the default passed here.
    if (XfaAttr(n, QStringLiteral("layout"), QStringLiteral("position")) == QStringLiteral("position")) {
      TXfaBlock b;
      const TXfaSize s = layouter.LayoutSubform(n, nullptr, 0, 0, 0, b);
      ours.emplace_back(s.W, s.H);
      // Stops at the outermost positioned subform; those nested inside it are part of its size and
      // are not listed on their own.
      continue;
    }
    for (auto it = n->Children().rbegin(); it != n->Children().rend(); ++it) stack.push_back(it->get());
  }
  const QJsonArray positioned = js.value(QStringLiteral("positioned")).toArray();
  ASSERT_EQ(size_t(positioned.size()), ours.size()) << r.Stdout.toStdString();
  for (size_t i = 0; i < ours.size(); ++i) {
    EXPECT_NEAR(positioned[qsizetype(i)].toArray()[0].toDouble(), ours[i].first, 0.5) << i;
    EXPECT_NEAR(positioned[qsizetype(i)].toArray()[1].toDouble(), ours[i].second, 0.5) << i;
  }
  const QJsonArray ca = js.value(QStringLiteral("contentArea")).toArray();
  ASSERT_EQ(ca.size(), 4);
  // The data as the conversion binds it: the first element of the datasets' data.
  const QString datasets = PdfXfaPacket(*doc, QStringLiteral("datasets"));
  std::unique_ptr<TpdfXmlNode> dataRoot;
  const TpdfXmlNode* data = nullptr;
  if (!datasets.isEmpty()) {
    dataRoot = PdfXmlParse(datasets, false);
    // data stays null when the packet has no data element or an empty one. It points into
    // dataRoot, which is declared outside the block so that the tree is still alive during the
    // run.
    if (const TpdfXmlNode* d = XfaChild(dataRoot.get(), QStringLiteral("data")); d && !d->Elements().empty()) data = d->Elements().front();
  }
  // The full run works on a second load of the file, so nothing it may do to its document can
  // reach the one converted below.
  auto copy = TpdfDocument::LoadFromFile(APdf);
  TXfaLayouter run(copy.get(), templ.get(), data);
  EXPECT_EQ(run.Run(), js.value(QStringLiteral("pages")).toInt());
  // The at calls throw when no page area or content area exists, where plain indexing would read
  // past the end.
  const TXfaContentArea& area = run.PageAreas().at(0).Areas.at(0);
  EXPECT_NEAR(ca[0].toDouble(), area.X, 0.01);
  EXPECT_NEAR(ca[1].toDouble(), area.Y, 0.01);
  EXPECT_NEAR(ca[2].toDouble(), area.W, 0.01);
  EXPECT_NEAR(ca[3].toDouble(), area.H, 0.01);
  const int pages = js.value(QStringLiteral("pages")).toInt();
  ASSERT_EQ(PdfLayoutDynamicXfa(*doc), pages);
  // The prefix keeps the result apart from the fixtures, which are saved under their own names in
  // the same directory.
  const QString laid = FvTestTempDir() + QStringLiteral("/ours-") + QFileInfo(APdf).fileName();
  doc->SaveToFile(laid);
  CompareFieldsAndDraws(js, laid, pages);
}

TEST(XfaLayout, MatchesPdfjsOnCorpusAndFixture) {
  FV_REQUIRE_TOOL("node");
  FV_REQUIRE_TOOL("qpdf");
  FV_REQUIRE_TOOL("pdftotext");
  FV_REQUIRE_TOOL("npm");
  if (PdfjsRoot().isEmpty()) FV_TEST_MISSING("pdfjs-dist missing (npm -g)");
  const QString corpus = FvTestCorpusDir() + QStringLiteral("/pdfjs-test-pdfs/xfa_issue14315.pdf");
  if (!QFile::exists(corpus)) FV_TEST_MISSING("corpus file missing");
  CompareWithPdfjs(corpus);

  // An XDP fixture: positioned subforms with and without given sizes, in a flowing root, over
  // two pages.
  const QString t = Tmpl(QStringLiteral(
      "<pageSet><pageArea><contentArea x=\"0.5in\" y=\"0.5in\" w=\"7.5in\" h=\"10in\"/>"
      "<medium short=\"8.5in\" long=\"11in\"/></pageArea></pageSet>"
      "<subform w=\"300pt\" h=\"400pt\"><draw x=\"10pt\" y=\"10pt\" w=\"50pt\" h=\"20pt\"><value><rectangle/></value></draw></subform>"
      "<subform><draw x=\"20pt\" y=\"30pt\" w=\"100pt\" h=\"40pt\"><value><rectangle/></value></draw>"
      "<draw x=\"200pt\" y=\"5pt\" w=\"10pt\" h=\"10pt\"><value><line/></value></draw></subform>"
      "<subform w=\"200pt\" h=\"500pt\"/>"));
  auto fixture = XfaDocument(Xdp(t, QStringLiteral("<form1/>")));
  // The flag in the catalog marks the form as one whose pages have to be rendered from the XFA, in
  // place of the single blank page it was saved with.
  fixture->Catalog()->PutBool(QStringLiteral("NeedsRendering"), true);
  const QString path = FvTestTempDir() + QStringLiteral("/xfa-fixture.pdf");
  fixture->SaveToFile(path);
  CompareWithPdfjs(path);
}

// An XDP fixture with every kind of field pdf.js fills (text, numeric, check box, choice list,
// exclusion group, a caption), draws with text, and rows repeated from data that run onto a
// second page with a closing draw there.
TEST(XfaLayout, FieldsAndDrawsMatchPdfjs) {
  FV_REQUIRE_TOOL("node");
  FV_REQUIRE_TOOL("npm");
  FV_REQUIRE_TOOL("qpdf");
  FV_REQUIRE_TOOL("pdftotext");
  if (PdfjsRoot().isEmpty()) FV_TEST_MISSING("pdfjs-dist missing (npm -g)");
  // The head takes 200 of the 720 points, which leaves room for 520 / 20 = 26 rows; the other four
  // and the closing draw go to the second page. The rows need the explicit reference because the
  // subform is called zeile and the data Zeile. With a minimum of 0, rows exist only where there
  // are records.
  const QString t = Tmpl(QStringLiteral(
      "<pageSet><pageArea><contentArea x=\"0.5in\" y=\"0.5in\" w=\"7.5in\" h=\"10in\"/>"
      "<medium short=\"8.5in\" long=\"11in\"/></pageArea></pageSet>"
      "<subform name=\"kopf\" w=\"500pt\" h=\"200pt\">"
      "<draw name=\"titel\" x=\"10pt\" y=\"10pt\" w=\"300pt\" h=\"20pt\"><value><text>Bestellung Nr. 7</text></value></draw>"
      "<field name=\"Kunde\" x=\"10pt\" y=\"40pt\" w=\"200pt\" h=\"20pt\"><ui><textEdit/></ui>"
      "<caption reserve=\"40pt\"><value><text>Name</text></value></caption></field>"
      "<field name=\"Menge\" x=\"10pt\" y=\"70pt\" w=\"100pt\" h=\"20pt\"><ui><numericEdit/></ui></field>"
      "<field name=\"Eilig\" x=\"10pt\" y=\"100pt\" w=\"100pt\" h=\"20pt\"><ui><checkButton/></ui>"
      "<items><integer>1</integer><integer>0</integer></items></field>"
      "<field name=\"Geprueft\" x=\"120pt\" y=\"100pt\" w=\"100pt\" h=\"20pt\"><ui><checkButton/></ui>"
      "<items><integer>1</integer><integer>0</integer></items></field>"
      "<field name=\"Farbe\" x=\"10pt\" y=\"130pt\" w=\"100pt\" h=\"20pt\"><ui><choiceList/></ui>"
      "<items><text>Rot</text><text>Blau</text></items></field>"
      "<exclGroup name=\"Versand\" x=\"250pt\" y=\"40pt\">"
      "<field name=\"post\" w=\"80pt\" h=\"20pt\"><ui><checkButton shape=\"round\"/></ui><items><text>Post</text></items></field>"
      "<field name=\"bahn\" y=\"25pt\" w=\"80pt\" h=\"20pt\"><ui><checkButton shape=\"round\"/></ui><items><text>Bahn</text></items></field>"
      "</exclGroup></subform>"
      "<subform name=\"zeile\" layout=\"tb\" w=\"400pt\"><occur min=\"0\" max=\"-1\"/><bind match=\"dataRef\" ref=\"$.Zeile[*]\"/>"
      "<field name=\"Artikel\" w=\"300pt\" h=\"20pt\"><ui><textEdit/></ui></field></subform>"
      "<draw name=\"ende\" w=\"300pt\" h=\"20pt\"><value><text>Ende der Liste</text></value></draw>"));
  QString rows;
  for (int i = 1; i <= 30; ++i) rows += QStringLiteral("<Zeile><Artikel>Posten %1</Artikel></Zeile>").arg(i);
  // Eilig and Geprueft have the same items but opposite values, so both states of a check box are
  // compared. The ampersand and the umlaut in Kunde have to survive the XML, our file and the JSON
  // of both tools.
  auto fixture = XfaDocument(Xdp(t, QStringLiteral("<form1><kopf><Kunde>Meyer &amp; Söhne</Kunde><Menge>12</Menge><Eilig>1</Eilig>"
                                                   "<Geprueft>0</Geprueft><Farbe>Blau</Farbe><Versand>Bahn</Versand></kopf>%1</form1>")
                                        .arg(rows)));
  fixture->Catalog()->PutBool(QStringLiteral("NeedsRendering"), true);
  const QString path = FvTestTempDir() + QStringLiteral("/xfa-fields.pdf");
  fixture->SaveToFile(path);
  CompareWithPdfjs(path);
}

}  // namespace
