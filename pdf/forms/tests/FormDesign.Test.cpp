// Form designer: fields made from a table of records read back by qpdf, pdftk and pdf.js; the
// refusals; deleting below a parent; designed calculations against pdf.js's scripting.
#include "pdf/forms/Folvane.FormDesign.h"

#include "pdf/forms/Folvane.FormFiller.h"
#include "platform/testing/FvTestUtil.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <functional>

namespace {

// Designs forms from field records and checks them through their dictionaries, through
// PdfReadFields and through outside programs that open the saved file. NewDoc and Row supply the
// page and the records; tables of cases drive the entry, refusal and number tests, while the
// editing tests change a form step by step and look at it in between. The calculation tests share
// CalcForm: the fallback calculates one copy, pdf.js runs the scripts stored in a second,
// uncalculated copy, and both must arrive at the same text. The calculate host outlives a single
// document, so the test that sets it also clears it.
std::unique_ptr<TpdfDocument> NewDoc()
{
  auto doc = std::make_unique<TpdfDocument>();
  doc->InsertPage(0, TpdfRect{0, 0, 612, 792});
  return doc;
}

// ASet runs on the finished record, so what it sets replaces the defaults of Create. Without it
// the field keeps those defaults, which several cases below rely on.
TpdfNewField Row(TpdfFieldType AType, const QString& AName, double ATop, const std::function<void(TpdfNewField&)>& ASet = {})
{
  TpdfNewField f = TpdfNewField::Create(AType, AName, 0, TpdfRect::Create(50, ATop - 20, 250, ATop));
  if (ASet) ASet(f);
  return f;
}

// Finds pdf.js in npm's global module folder. An empty result means that node, npm or the module
// is absent, and callers have to test for it before they build a script.
QString PdfjsModule()
{
  if (!FvTestToolOnPath(QStringLiteral("npm")) || !FvTestToolOnPath(QStringLiteral("node"))) return QString();
  const TFvToolResult r = FvTestRunTool(QStringLiteral("npm"), {QStringLiteral("root"), QStringLiteral("-g")});
  // npm ends its output with a line feed, which would otherwise sit in the middle of the path. If
  // npm printed nothing, the existence check below rejects the remaining path.
  const QString path = QString::fromUtf8(r.Stdout).trimmed() + QStringLiteral("/pdfjs-dist/legacy/build/pdf.mjs");
  return QFile::exists(path) ? path : QString();
}

// Trims the whole output and returns it as one string, so the last line feed of a tool does not
// disturb a comparison with joined rows.
QString Lines(const QByteArray& AOut) { return QString::fromUtf8(AOut).trimmed(); }

// The designer's table: one row per kind of field, with the flags and values it sets.
std::vector<TpdfNewField> DesignTable()
{
  // The order of the rows matters: all three readers report the fields in this order and the
  // expected texts follow it. Agb is switched on with "ON" although its state is called Ja, so the
  // value need not be the state's name; News gets no value and stays off.
  return {
      Row(ftText, QStringLiteral("Name"), 760,
          [](TpdfNewField& f) {
            f.Value = QStringLiteral("Anna Groß");
            f.Tooltip = QStringLiteral("Ihr Name");
            f.Required = true;
            f.MaxLen = 20;
            f.Alignment = 1;
          }),
      Row(ftText, QStringLiteral("Notiz"), 730,
          [](TpdfNewField& f) {
            f.Multiline = true;
            f.Value = QStringLiteral("zwei\nZeilen");
          }),
      Row(ftText, QStringLiteral("PIN"), 700,
          [](TpdfNewField& f) {
            f.MaxLen = 4;
            // Comb divides the field into MaxLen cells, here four. With ReadOnly the flags become
            // 16777216 + 1 = 16777217.
            f.Comb = true;
            f.ReadOnly = true;
            f.Value = QStringLiteral("1234");
          }),
      Row(ftCheckBox, QStringLiteral("Agb"), 670, [](TpdfNewField& f) { f.Value = QStringLiteral("ON"); }),
      Row(ftCheckBox, QStringLiteral("News"), 640, [](TpdfNewField& f) { f.ExportValue = QStringLiteral("Yes"); }),
      Row(ftRadio, QStringLiteral("Zahlung"), 610, [](TpdfNewField& f) { f.ExportValue = QStringLiteral("bar"); }),
      Row(ftRadio, QStringLiteral("Zahlung"), 580,
          [](TpdfNewField& f) {
            f.ExportValue = QStringLiteral("karte");
            // Selects this button, as the value equals its own export value. The selection belongs
            // to the shared field, so both buttons are later reported with "karte".
            f.Value = QStringLiteral("karte");
          }),
      Row(ftCombo, QStringLiteral("Land"), 550,
          [](TpdfNewField& f) {
            f.Options = {QStringLiteral("DE"), QStringLiteral("AT"), QStringLiteral("CH")};
            // Editable adds 262144 to the 131072 of a combo box, which is the 393216 in the
            // expected rows.
            f.Editable = true;
            f.Value = QStringLiteral("AT");
          }),
      Row(ftList, QStringLiteral("Farbe"), 520,
          [](TpdfNewField& f) {
            f.Options = {QStringLiteral("Rot"), QStringLiteral("Grün")};
            f.Value = QStringLiteral("Grün");
          }),
      Row(ftPushButton, QStringLiteral("Leeren"), 490,
          [](TpdfNewField& f) {
            f.Caption = QStringLiteral("Zurücksetzen");
            f.Button = fbReset;
          }),
      Row(ftSignature, QStringLiteral("Unterschrift"), 460),
  };
}

// Saves the table once and lets each program read the same file. The qpdf and pdftk parts come
// before the search for pdf.js, so they have already run when that module is absent.
TEST(FormDesignOracles, TableReadsBackInQpdfPdftkAndPdfjs)
{
  auto doc = NewDoc();
  for (const TpdfNewField& f : DesignTable()) PdfAddFormField(*doc, f);
  const QString file = FvTestTempDir() + QStringLiteral("/designed.pdf");
  doc->SaveToFile(file);

  FV_REQUIRE_TOOL("qpdf");
  // qpdf also ends with a nonzero code for mere warnings, so zero means that it had nothing to
  // report.
  const TFvToolResult check = FvTestRunTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), file});
  EXPECT_EQ(check.ExitCode, 0) << check.Stdout.toStdString() << check.Stderr.toStdString();

  const TFvToolResult json = FvTestRunTool(QStringLiteral("qpdf"), {QStringLiteral("--json"), QStringLiteral("--json-key=acroform"), file});
  ASSERT_EQ(json.ExitCode, 0) << json.Stderr.toStdString();
  QStringList qpdfRows;
  for (const QJsonValue v : QJsonDocument::fromJson(json.Stdout)[QStringLiteral("acroform")][QStringLiteral("fields")].toArray()) {
    const QJsonObject o = v.toObject();
    QStringList choices;
    for (const QJsonValue c : o[QStringLiteral("choices")].toArray()) choices << c.toString();
    // The number needs a call of its own because the form of arg() with several arguments takes
    // strings only. Choices come last and are empty for all but the two choice fields, which
    // explains the blank at the end of the other rows.
    qpdfRows << QStringLiteral("%1 %2 %3 [%4] %5")
                    .arg(o[QStringLiteral("fullname")].toString(), o[QStringLiteral("fieldtype")].toString())
                    .arg(o[QStringLiteral("fieldflags")].toInt())
                    .arg(o[QStringLiteral("value")].toString(), choices.join(u','));
  }
  // qpdf lists widgets, so Zahlung appears twice. Its flags are 32768 for a radio button plus
  // 16384, which keeps the selected button from being switched off by a click. States are names
  // with a slash, while text carries the prefix "u:".
  EXPECT_EQ(qpdfRows.join(u'\n').toStdString(),
            "Name /Tx 2 [u:Anna Groß] \n"
            "Notiz /Tx 4096 [u:zwei\nZeilen] \n"
            "PIN /Tx 16777217 [u:1234] \n"
            "Agb /Btn 0 [/Ja] \n"
            "News /Btn 0 [/Off] \n"
            "Zahlung /Btn 49152 [/karte] \n"
            "Zahlung /Btn 49152 [/karte] \n"
            "Land /Ch 393216 [u:AT] DE,AT,CH\n"
            "Farbe /Ch 0 [b:4772fc6e] Rot,Grün\n"  // "Grün" in PDFDocEncoding, shown by qpdf as bytes
            "Leeren /Btn 65536 [] \n"
            "Unterschrift /Sig 0 [] ");

  FV_REQUIRE_TOOL("pdftk");
  const TFvToolResult dump = FvTestRunTool(QStringLiteral("pdftk"), {file, QStringLiteral("dump_data_fields_utf8")});
  ASSERT_EQ(dump.ExitCode, 0) << dump.Stderr.toStdString();
  QStringList pdftkRows;
  // The dump opens with a separator, which would give an empty first block; SkipEmptyParts drops
  // it.
  for (const QString& block : Lines(dump.Stdout).split(QStringLiteral("---\n"), Qt::SkipEmptyParts)) {
    QStringList keep;
    // The alignment line and the alternative name beginning with "Zur", as the caption of Leeren
    // does, are not compared. The line break inside Notiz splits its value in two, hence
    // "zwei|Zeilen" below.
    for (const QString& line : block.trimmed().split(u'\n'))
      if (!line.startsWith(u"FieldJustification") && !line.startsWith(u"FieldNameAlt: Zur")) keep << line;
    pdftkRows << keep.join(u'|');
  }
  // pdftk lists fields, not widgets: Zahlung appears once, with the states of both buttons and
  // Off.
  EXPECT_EQ(pdftkRows.join(u'\n').toStdString(),
            "FieldType: Text|FieldName: Name|FieldNameAlt: Ihr Name|FieldFlags: 2|FieldValue: Anna Groß|FieldMaxLength: 20\n"
            "FieldType: Text|FieldName: Notiz|FieldFlags: 4096|FieldValue: zwei|Zeilen\n"
            "FieldType: Text|FieldName: PIN|FieldFlags: 16777217|FieldValue: 1234|FieldMaxLength: 4\n"
            "FieldType: Button|FieldName: Agb|FieldFlags: 0|FieldValue: Ja|FieldStateOption: Ja|FieldStateOption: Off\n"
            "FieldType: Button|FieldName: News|FieldFlags: 0|FieldValue: Off|FieldStateOption: Off|FieldStateOption: Yes\n"
            "FieldType: Button|FieldName: Zahlung|FieldFlags: 49152|FieldValue: karte|FieldStateOption: bar|FieldStateOption: Off|FieldStateOption: karte\n"
            "FieldType: Choice|FieldName: Land|FieldFlags: 393216|FieldValue: AT|FieldStateOption: DE|FieldStateOption: AT|FieldStateOption: CH\n"
            "FieldType: Choice|FieldName: Farbe|FieldFlags: 0|FieldValue: Grün|FieldStateOption: Rot|FieldStateOption: Grün\n"
            "FieldType: Button|FieldName: Leeren|FieldFlags: 65536\n"
            "FieldType: Signature|FieldName: Unterschrift|FieldFlags: 0");

  const QString pdfjs = PdfjsModule();
  if (pdfjs.isEmpty()) FV_TEST_MISSING("node with pdfjs-dist missing");
  // Prints one line per widget with nine columns: name, type, value, export value, read-only,
  // multiline, length limit, comb and items. The value goes through JSON.stringify, so a line
  // break stays within its row and null differs from an empty string.
  const QString script = QStringLiteral(
      "const pdfjs = await import('%1');"
      "const data = new Uint8Array((await import('fs')).readFileSync(process.argv[1]));"
      "const doc = await pdfjs.getDocument({data, verbosity: 0}).promise;"
      "const f = await doc.getFieldObjects(); const out = [];"
      "for (const [n, arr] of Object.entries(f || {})) for (const w of arr) if (w.type)"
      " out.push([n, w.type, JSON.stringify(w.value), w.exportValues || '', w.editable === false ? 'ro' : '',"
      " w.multiline ? 'ml' : '', w.charLimit || '', w.comb ? 'comb' : '', (w.items || []).map(i => i.exportValue).join(',')].join('|'));"
      "console.log(out.join('\\n'));")
                             .arg(pdfjs);
  // The script awaits at the top level, which node allows only in modules. With -e there is no
  // script path, so the PDF is the first entry after the program in process.argv.
  const TFvToolResult back = FvTestRunTool(QStringLiteral("node"), {QStringLiteral("--input-type=module"), QStringLiteral("-e"), script, file});
  ASSERT_EQ(back.ExitCode, 0) << back.Stderr.toStdString();
  EXPECT_EQ(Lines(back.Stdout).toStdString(),
            "Name|text|\"Anna Groß\"||||20||\n"
            "Notiz|text|\"zwei\\nZeilen\"|||ml|||\n"
            "PIN|text|\"1234\"||ro||4|comb|\n"
            "Agb|checkbox|\"Ja\"|Ja|||||\n"
            "News|checkbox|\"Off\"|Yes|||||\n"
            "Zahlung|radiobutton|\"karte\"|bar|||||\n"
            "Zahlung|radiobutton|\"karte\"|karte|||||\n"
            "Land|combobox|\"AT\"||||||DE,AT,CH\n"
            "Farbe|listbox|\"Grün\"||||||Rot,Grün\n"
            "Leeren|button|\"Off\"||||||\n"
            "Unterschrift|signature|null||||||");
}

struct TEntryCase {
  const char* Name;
  TpdfNewField Field;
  // Written as one line, with "-" for an entry that is absent, so that absent and zero can be told
  // apart.
  const char* Entries;  // Ff, MaxLen, Q, DA and the MK keys of the created dictionary
};

class FormDesignEntries : public ::testing::TestWithParam<TEntryCase> {};

// Adds a single field and compares the entries written for it, without saving. IntValue and
// TextValue read the dictionary directly, so the text shows what is stored and not what a reader
// makes of it.
TEST_P(FormDesignEntries, WritesTheFlagsAndAppearanceCharacteristics)
{
  auto doc = NewDoc();
  const int32_t num = PdfAddFormField(*doc, GetParam().Field);
  TpdfDict* w = PdfAs<TpdfDict>(doc->GetObject(num));
  ASSERT_TRUE(w);
  // Flags, length and alignment are read from the field found by name, the MK keys from the object
  // whose number PdfAddFormField returned.
  TpdfDict* field = PdfFindFieldDict(*doc, GetParam().Field.Name);
  TpdfDict* mk = PdfAs<TpdfDict>(w->Get(u"MK"));
  QStringList keys;
  for (int32_t i = 0; mk && i < mk->Count(); ++i) keys << mk->GetKey(i);
  const QString got = QStringLiteral("Ff=%1 MaxLen=%2 Q=%3 DA=%4 MK=%5")
                          .arg(field->Has(u"Ff") ? QString::number(field->IntValue(u"Ff")) : QStringLiteral("-"))
                          .arg(field->Has(u"MaxLen") ? QString::number(field->IntValue(u"MaxLen")) : QStringLiteral("-"))
                          .arg(field->Has(u"Q") ? QString::number(field->IntValue(u"Q")) : QStringLiteral("-"))
                          .arg(field->TextValue(u"DA"), keys.join(u','));
  EXPECT_EQ(got.toStdString(), GetParam().Entries);
}

// Multiline wins over Comb: the first case has 4096 only, without the 16777216 of a comb field,
// yet keeps MaxLen. Borderless removes BC and BG, while a check box keeps CA for its mark. Without
// flags no Ff is written at all. A font size of 0 in DA leaves the size to the viewer.
INSTANTIATE_TEST_SUITE_P(
    Rows, FormDesignEntries,
    ::testing::Values(TEntryCase{"CombNotWithMultiline", Row(ftText, QStringLiteral("t"), 700, [](TpdfNewField& f) {
                                   f.MaxLen = 5;
                                   f.Comb = true;
                                   f.Multiline = true;
                                   f.Alignment = 2;
                                   f.FontSize = 10.5;
                                 }),
                                 "Ff=4096 MaxLen=5 Q=2 DA=/Helv 10.5 Tf 0 g MK=BC,BG"},
                      TEntryCase{"BorderlessCheckBoxWithoutFlags", Row(ftCheckBox, QStringLiteral("c"), 700, [](TpdfNewField& f) { f.Borderless = true; }),
                                 "Ff=- MaxLen=- Q=- DA=/Helv 0 Tf 0 g MK=CA"},
                      TEntryCase{"BorderlessTextHasEmptyMk", Row(ftText, QStringLiteral("t"), 700, [](TpdfNewField& f) { f.Borderless = true; }),
                                 "Ff=- MaxLen=- Q=- DA=/Helv 0 Tf 0 g MK="},
                      TEntryCase{"RequiredSignature", Row(ftSignature, QStringLiteral("s"), 700, [](TpdfNewField& f) { f.Required = true; }),
                                 "Ff=2 MaxLen=- Q=- DA=/Helv 0 Tf 0 g MK=BC"},
                      TEntryCase{"ReadOnlyEditableCombo", Row(ftCombo, QStringLiteral("k"), 700, [](TpdfNewField& f) {
                                   f.ReadOnly = true;
                                   f.Editable = true;
                                 }),
                                 "Ff=393217 MaxLen=- Q=- DA=/Helv 0 Tf 0 g MK=BC,BG"}),
    [](const auto& AInfo) { return std::string(AInfo.param.Name); });

// --- Refusals ---------------------------------------------------------------------------------

struct TRefusal {
  const char* Name;
  // Runs on a document that holds a text field "Text" and a radio field "Gruppe", and has to raise
  // EpdfError.
  std::function<void(TpdfDocument&)> Act;
  // Compared word for word, so a change to a message needs a change here too.
  const char* Message;
};

class FormDesignRefusal : public ::testing::TestWithParam<TRefusal> {};

// Each action must fail with its message and leave the form as it was. The state is read again
// after the error, which would show an addition or renaming that had been carried out halfway.
TEST_P(FormDesignRefusal, RaisesBeforeChangingTheField)
{
  auto doc = NewDoc();
  PdfAddFormField(*doc, Row(ftText, QStringLiteral("Text"), 700));
  PdfAddFormField(*doc, Row(ftRadio, QStringLiteral("Gruppe"), 600));
  try {
    GetParam().Act(*doc);
    // Reached only if the action returned normally. FAIL leaves the test at once, so the checks
    // below run only after an error.
    FAIL() << "no error";
  } catch (const EpdfError& e) {
    EXPECT_EQ(e.Message().toStdString(), GetParam().Message);
  }
  std::vector<TpdfField> fields = PdfReadFields(*doc);
  ASSERT_EQ(fields.size(), 2u);
  EXPECT_EQ(fields[0].FullName, u"Text");
  EXPECT_EQ(fields[0].FieldType, ftText);
  // A refused radio button must not leave a second widget behind in the existing group.
  EXPECT_EQ(fields[1].Widgets.size(), 1u);
}

// Three blanks count as no name. A dot is refused because it separates the levels of a full name,
// as in "p.x". Names are unique across kinds of field: a check box cannot be called like the text
// field, and a radio button joins an existing field only if that is a radio field too. Renaming to
// "Gruppe" is refused rather than merged.
INSTANTIATE_TEST_SUITE_P(
    Rows, FormDesignRefusal,
    ::testing::Values(
        TRefusal{"BlankName", [](TpdfDocument& d) { PdfAddFormField(d, Row(ftText, QStringLiteral("   "), 500)); }, "Das Feld braucht einen Namen."},
        TRefusal{"DottedName", [](TpdfDocument& d) { PdfAddFormField(d, Row(ftText, QStringLiteral("a.b"), 500)); },
                 "Feldnamen dürfen keinen Punkt enthalten."},
        TRefusal{"DuplicateText", [](TpdfDocument& d) { PdfAddFormField(d, Row(ftCheckBox, QStringLiteral("Text"), 500)); },
                 "Ein Feld \"Text\" gibt es schon."},
        TRefusal{"RadioNamedLikeText", [](TpdfDocument& d) { PdfAddFormField(d, Row(ftRadio, QStringLiteral("Text"), 500)); },
                 "Ein Feld \"Text\" gibt es schon."},
        TRefusal{"RenameToEmpty", [](TpdfDocument& d) { PdfRenameFormField(d, QStringLiteral("Text"), QString()); }, "Das Feld braucht einen Namen."},
        TRefusal{"RenameToDotted", [](TpdfDocument& d) { PdfRenameFormField(d, QStringLiteral("Text"), QStringLiteral("x.y")); },
                 "Feldnamen dürfen keinen Punkt enthalten."},
        TRefusal{"RenameToExisting", [](TpdfDocument& d) { PdfRenameFormField(d, QStringLiteral("Text"), QStringLiteral("Gruppe")); },
                 "Ein Feld \"Gruppe\" gibt es schon."},
        TRefusal{"RenameMissing", [](TpdfDocument& d) { PdfRenameFormField(d, QStringLiteral("Nichts"), QStringLiteral("Neu")); },
                 "Feld \"Nichts\" nicht gefunden."},
        TRefusal{"DeleteMissing", [](TpdfDocument& d) { PdfDeleteFormField(d, QStringLiteral("Nichts")); }, "Feld \"Nichts\" nicht gefunden."},
        TRefusal{"UpdateMissing", [](TpdfDocument& d) { PdfUpdateFormField(d, Row(ftText, QStringLiteral("Nichts"), 500)); },
                 "Feld \"Nichts\" nicht gefunden."}),
    [](const auto& AInfo) { return std::string(AInfo.param.Name); });

// --- Editing ----------------------------------------------------------------------------------

TEST(FormDesign, FurtherRadioButtonsNumberTheirStatesAndCheckBoxesDefaultToJa)
{
  // No button gets an export value, so the group numbers its states "1" and "2", and the value "2"
  // selects the second button. "nein" is not taken as checked, so the box stays Off.
  auto doc = NewDoc();
  PdfAddFormField(*doc, Row(ftRadio, QStringLiteral("R"), 700));
  PdfAddFormField(*doc, Row(ftRadio, QStringLiteral("R"), 650, [](TpdfNewField& f) { f.Value = QStringLiteral("2"); }));
  PdfAddFormField(*doc, Row(ftCheckBox, QStringLiteral("C"), 600, [](TpdfNewField& f) { f.Value = QStringLiteral("nein"); }));
  const std::vector<TpdfField> fields = PdfReadFields(*doc);
  ASSERT_EQ(fields.size(), 2u);
  ASSERT_EQ(fields[0].Widgets.size(), 2u);
  EXPECT_EQ(fields[0].Widgets[0].OnState, u"1");
  EXPECT_EQ(fields[0].Widgets[1].OnState, u"2");
  EXPECT_EQ(fields[0].Value, u"2");
  EXPECT_EQ(fields[1].Widgets[0].OnState, u"Ja");
  EXPECT_EQ(fields[1].Value, u"Off");
  EXPECT_FALSE(fields[1].Dict->Has(u"Ff"));
  // Two fields but three widgets, and each widget is an annotation on the page.
  EXPECT_EQ(doc->GetPage(0)->Annotations(false)->Count(), 3);
}

TEST(FormDesign, DeletingBelowAParentLeavesItsKidsAndAnEmptiedParentGoes)
{
  auto doc = NewDoc();
  PdfAddFormField(*doc, Row(ftText, QStringLiteral("x"), 700));
  PdfAddFormField(*doc, Row(ftText, QStringLiteral("y"), 650));
  PdfAddFormField(*doc, Row(ftText, QStringLiteral("z"), 600));
  // Move x and y below a parent p, as other producers write hierarchical names.
  TpdfDict* form = PdfEnsureAcroForm(*doc);
  TpdfArray* top = PdfAs<TpdfArray>(form->Get(u"Fields"));
  auto parent = std::make_unique<TpdfDict>();
  parent->PutText(QStringLiteral("T"), QStringLiteral("p"));
  TpdfArray* kids = parent->Put(QStringLiteral("Kids"), std::make_unique<TpdfArray>());
  // Kept for the last check: the document owns the parent from the next line on, and the pointer
  // is read again after the parent has left the field tree.
  TpdfDict* p = parent.get();
  const int32_t pNum = doc->AddObject(std::move(parent));
  // Takes index 0 twice, because after x is extracted y moves up to its place; z stays at the top
  // level.
  for (int32_t i = 0; i < 2; ++i) {
    std::unique_ptr<TpdfObject> ref = top->Extract(0);
    // Sets the link upwards while the reference is still held here; the next line gives it away to
    // Kids. Both directions are needed for a consistent tree.
    PdfAs<TpdfDict>(doc->Resolve(ref.get()))->PutRef(QStringLiteral("Parent"), pNum, 0);
    kids->Add(std::move(ref));
  }
  // Goes to the front, so the fields below p are read before z, which the checks on index 0 depend
  // on.
  top->Insert(0, std::make_unique<TpdfRef>(pNum, 0));
  doc->NoteEdit();

  PdfDeleteFormField(*doc, QStringLiteral("p.x"));
  std::vector<TpdfField> fields = PdfReadFields(*doc);
  ASSERT_EQ(fields.size(), 2u);
  EXPECT_EQ(fields[0].FullName, u"p.y");
  // One kid remains, so the parent has to stay; only the next deletion empties it and takes it out
  // of Fields.
  EXPECT_EQ(kids->Count(), 1);
  PdfDeleteFormField(*doc, QStringLiteral("p.y"));
  fields = PdfReadFields(*doc);
  ASSERT_EQ(fields.size(), 1u);
  EXPECT_EQ(fields[0].FullName, u"z");
  EXPECT_EQ(top->Count(), 1);
  // Deleting a field also takes its widget off the page: of three annotations only the one of z is
  // left.
  EXPECT_EQ(doc->GetPage(0)->Annotations(false)->Count(), 1);
  EXPECT_EQ(p->TextValue(u"T"), u"p");  // the objects stay, unreferenced
}

TEST(FormDesign, UpdateReplacesFlagsAndActionsAndRenameChangesThePartialName)
{
  auto doc = NewDoc();
  PdfAddFormField(*doc, Row(ftText, QStringLiteral("Summe"), 700, [](TpdfNewField& f) {
                    f.Multiline = true;
                    f.Required = true;
                    f.Decimals = 2;
                    f.Calc = fcSum;
                    f.CalcFields = {QStringLiteral("a")};
                  }));
  // Leaves everything but ReadOnly at its default, so the checks show what an update resets and
  // what it keeps.
  TpdfNewField upd = Row(ftText, QStringLiteral("Summe"), 700, [](TpdfNewField& f) { f.ReadOnly = true; });
  PdfUpdateFormField(*doc, upd);
  TpdfDict* d = PdfFindFieldDict(*doc, QStringLiteral("Summe"));
  ASSERT_TRUE(d);
  // 4096 + 1 = 4097: Required goes because the new record does not set it, whereas Multiline
  // survives although the record does not set it either.
  EXPECT_EQ(d->IntValue(u"Ff"), kPdfFieldMultiline | kPdfFieldReadOnly);
  // The dictionary of additional actions holds the field's scripts and disappears when the record
  // asks for none.
  EXPECT_FALSE(d->Has(u"AA"));
  EXPECT_EQ(d->TextValue(u"DA"), u"/Helv 0 Tf 0 g");
  // The calculation is gone but the entry stays in the calculation order.
  EXPECT_EQ(PdfAs<TpdfArray>(doc->Resolve(PdfEnsureAcroForm(*doc)->Get(u"CO")))->Count(), 1);
  // Blanks around a name are no reason for a refusal, and the field is found under the same
  // spelling.
  PdfRenameFormField(*doc, QStringLiteral("Summe"), QStringLiteral(" Gesamt "));
  EXPECT_TRUE(PdfFindFieldDict(*doc, QStringLiteral(" Gesamt ")));
}

// --- Scripts ----------------------------------------------------------------------------------

TEST(FormDesignScripts, NamesAndCurrencyCannotLeaveTheirStringLiterals)
{
  EXPECT_EQ(PdfJsStringLiteral(QStringLiteral("a\"b\\c'd\ne\rf")).toStdString(), R"("a\"b\\c\'d\ne\rf")");
  // U+2028 and U+2029 count as line ends in older JavaScript and would break off a string literal
  // there, so they are written as escapes, like the control characters.
  EXPECT_EQ(PdfJsStringLiteral(QString(QChar(0x2028)) + QChar(0x2029) + QChar(0x01) + QChar(0x7F)).toStdString(), R"("\u2028\u2029\u0001\u007f")");
  TpdfNewField f = Row(ftText, QStringLiteral("t"), 700, [](TpdfNewField& r) {
    r.Calc = fcAverage;
    // Unescaped, the quote in this name would close the string and turn the rest into a statement
    // of its own.
    r.CalcFields = {QStringLiteral("a"), QStringLiteral("b\"); app.alert(1); (\"")};
  });
  // Both quotes of the name come out with a backslash, so it remains one element of the array. The
  // adjacent literals join to a single expected text ending in "));".
  EXPECT_EQ(PdfBuildCalcScript(f).toStdString(), R"(AFSimple_Calculate("AVG", new Array("a", "b\"); app.alert(1); (\"")))" ";");
  f.CalcFields.clear();
  // Without operands there is nothing to calculate, and no script is made, not even one with an
  // empty array.
  EXPECT_TRUE(PdfBuildCalcScript(f).isEmpty());
}

struct TNumberCase {
  const char* Name;
  double Value;
  int32_t Decimals;
  const char* Currency;
  // The exact text expected, with a point between groups of thousands and a comma before the
  // decimals.
  const char* Text;
};

class FormDesignNumber : public ::testing::TestWithParam<TNumberCase> {};

// Formats a value, compares the text and, where there are decimals, parses it again to see that
// writer and reader agree on the separators.
TEST_P(FormDesignNumber, FormatsAndReadsBack)
{
  const TNumberCase& c = GetParam();
  const QString text = PdfFormatCalcNumber(c.Value, c.Decimals, QString::fromUtf8(c.Currency));
  EXPECT_EQ(text.toStdString(), c.Text);
  // With decimals the text reads back; whole numbers with groups are read as decimals.
  if (c.Decimals > 0) {
    double back = 0;
    ASSERT_TRUE(PdfParseLooseNumber(text, back));
    // Rounding may move a value by half a unit of the last place. For -2.25 with one decimal the
    // text reads back as -2.3, exactly 0.05 away, so the small extra term is needed to absorb
    // binary error.
    EXPECT_NEAR(back, c.Value, 0.5 * std::pow(10, -c.Decimals) + 1e-9);
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, FormDesignNumber,
                         ::testing::Values(TNumberCase{"GroupedWithCurrency", 1234.5, 2, "EUR", "1.234,50 EUR"},
                                           TNumberCase{"NoDecimals", 1234567, 0, "", "1.234.567"},
                                           TNumberCase{"NegativeHalf", -0.5, 1, "", "-0,5"},
                                           TNumberCase{"HalfAwayFromZero", -2.25, 1, "", "-2,3"},
                                           TNumberCase{"RoundsUp", 1234.6, 0, "EUR", "1.235 EUR"},
                                           TNumberCase{"NegativeRoundsToZero", -0.004, 2, "", "0,00"}),
                         [](const auto& AInfo) { return std::string(AInfo.param.Name); });

TEST(FormDesignScripts, LooseNumbers)
{
  // When both separators occur, the later one marks the decimals, so 1.234,56 and 1,234.56 mean
  // the same number. The last entry is the Arabic-Indic digit three in UTF-8, as digits of other
  // scripts count too.
  const std::vector<std::pair<const char*, double>> good = {
      {"1.234,56 EUR", 1234.56}, {"1,234.56", 1234.56}, {"12,5", 12.5}, {"-3", -3}, {"\xd9\xa3", 3}};
  for (const auto& [text, value] : good) {
    double v = 0;
    EXPECT_TRUE(PdfParseLooseNumber(QString::fromUtf8(text), v)) << text;
    EXPECT_DOUBLE_EQ(v, value) << text;
  }
  // Refused are text without digits, a minus sign inside the number, a point repeated without
  // forming groups, and a sign alone. Only the return value is checked, not what is left in v.
  for (const char* bad : {"abc", "1-2", "1.2.3", "", "-"}) {
    double v = 0;
    EXPECT_FALSE(PdfParseLooseNumber(QString::fromUtf8(bad), v)) << bad;
  }
}

// --- Calculation ------------------------------------------------------------------------------

// Inputs a, b, c, an absent name and a field whose name needs escaping; every operation with a
// number format, some with a currency that needs escaping too.
std::unique_ptr<TpdfDocument> CalcForm()
{
  auto doc = NewDoc();
  const QString odd = QStringLiteral("Preis \"netto\"\\");
  PdfAddFormField(*doc, Row(ftText, QStringLiteral("a"), 760, [](TpdfNewField& f) { f.Value = QStringLiteral("1234.5"); }));
  PdfAddFormField(*doc, Row(ftText, QStringLiteral("b"), 730, [](TpdfNewField& f) { f.Value = QStringLiteral("-2"); }));
  PdfAddFormField(*doc, Row(ftText, QStringLiteral("c"), 700, [](TpdfNewField& f) { f.Value = QStringLiteral("7.25"); }));
  PdfAddFormField(*doc, Row(ftText, odd, 670, [](TpdfNewField& f) { f.Value = QStringLiteral("3"); }));
  // "fehlt" names no field. It must be passed over and not taken as zero, or the product would be
  // 0 and the average would be divided by five.
  const QStringList ops = {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("fehlt"), odd};
  struct TCalc {
    const char* Name;
    TpdfFieldCalc Calc;
    int32_t Decimals;
    const char* Currency;
  };
  // The last currency begins with U+2028 in UTF-8. Its literal is split because the C of CHF is a
  // hexadecimal digit and would otherwise be read as part of the escape before it.
  const TCalc calcs[] = {{"sum", fcSum, 2, "EUR"},        {"avg", fcAverage, 1, ""}, {"prd", fcProduct, 0, "\"€\\"},
                         {"min", fcMin, 3, "EUR\n"},       {"max", fcMax, 2, "\xe2\x80\xa8" "CHF'"}};
  double top = 600;
  for (const TCalc& c : calcs) {
    PdfAddFormField(*doc, Row(ftText, QString::fromUtf8(c.Name), top, [&](TpdfNewField& f) {
                      f.Calc = c.Calc;
                      f.CalcFields = ops;
                      f.Decimals = c.Decimals;
                      f.Currency = QString::fromUtf8(c.Currency);
                      // The result fields are closed to typing, yet a calculation still has to
                      // write into them.
                      f.ReadOnly = true;
                    }));
    top -= 30;
  }
  return doc;
}

// The marker for an absent field differs from the empty string, so a field without a value cannot
// be mistaken for one that is not there.
QString ValueOf(TpdfDocument& ADoc, const QString& AName)
{
  for (const TpdfField& f : PdfReadFields(ADoc))
    if (f.FullName == AName) return f.Value;
  return QStringLiteral("<none>");
}

TEST(FormDesignCalc, FallbackAgreesWithPdfjsScripting)
{
  auto doc = CalcForm();
  // Returns the number of fields whose value changed: all five results at first, none on the
  // repeat.
  EXPECT_EQ(PdfSimpleCalculate(*doc), 5);
  EXPECT_EQ(PdfSimpleCalculate(*doc), 0);  // nothing changes a second time
  QStringList ours;
  // White space around the currency is not kept by the fallback: compared simplified.
  for (const char* n : {"sum", "avg", "prd", "min", "max"}) ours << (QString::fromUtf8(n) + u'=' + ValueOf(*doc, QString::fromUtf8(n))).simplified();
  // The inputs add up to 1234.5 - 2 + 7.25 + 3 = 1242.75. Divided by the four fields that exist
  // this is 310.6875, shown as 310,7. The product is -53700.75, rounded to -53.701.
  EXPECT_EQ(ours.join(u'\n').toStdString(),
            "sum=1.242,75 EUR\navg=310,7\nprd=-53.701 \"€\\\nmin=-2,000 EUR\nmax=1.234,50 CHF'");

  // pdf.js runs the stored scripts in its sandbox after the inputs are committed again.
  const QString file = FvTestTempDir() + QStringLiteral("/calc.pdf");
  // Saves a fresh form that has not been calculated, so the values pdf.js reports can come only
  // from running the scripts and not from results already in the file.
  CalcForm()->SaveToFile(file);
  const QString pdfjs = PdfjsModule();
  if (pdfjs.isEmpty()) FV_TEST_MISSING("node with pdfjs-dist missing");
  QString sandbox = pdfjs;
  // The sandbox is a separate module in the same folder as pdf.mjs.
  sandbox.replace(QStringLiteral("/pdf.mjs"), QStringLiteral("/pdf.sandbox.mjs"));
  // The sandbox reports through events on window, so the script supplies an EventTarget in its
  // place. A formatted value takes precedence over a plain one for the same field. Committing the
  // four inputs sets off the calculations, and the zero timeout lets pending events arrive before
  // the results are printed. White space is reduced to single blanks, as simplified() does for our
  // side.
  const QString script = QStringLiteral(
      "const pdfjs = await import('%1'); const {QuickJSSandbox} = await import('%2');"
      "const bus = new EventTarget(); const got = {};"
      "globalThis.window = Object.assign(bus, {console, setTimeout, clearTimeout, setInterval, clearInterval, URL, CustomEvent,"
      " alert() {}, confirm() { return false; }, prompt() { return null; }});"
      "bus.addEventListener('updatefromsandbox', e => { const d = e.detail; if (d && d.id && 'formattedValue' in d) got[d.id] = d.formattedValue;"
      " else if (d && d.id && 'value' in d && !(d.id in got)) got[d.id] = String(d.value); });"
      "const data = new Uint8Array((await import('fs')).readFileSync(process.argv[1]));"
      "const doc = await pdfjs.getDocument({data, verbosity: 0}).promise;"
      "const objects = await doc.getFieldObjects(); const calculationOrder = await doc.getCalculationOrderIds();"
      "const sb = await QuickJSSandbox();"
      "sb.create({objects, calculationOrder, appInfo: {platform: 'Linux', language: 'de-DE'},"
      " docInfo: {numPages: 1, actions: await doc.getJSActions()}});"
      "const id = n => objects[n][0].id;"
      "for (const n of ['a', 'b', 'c', 'Preis \"netto\"\\\\'])"
      " sb.dispatchEvent({id: id(n), name: 'Keystroke', value: objects[n][0].value, willCommit: true, commitKey: 1, selStart: 0, selEnd: 0});"
      "await new Promise(r => setTimeout(r, 0));"
      "console.log(['sum', 'avg', 'prd', 'min', 'max'].map(n => (n + '=' + got[id(n)]).replace(/\\s+/g, ' ').trim()).join('\\n'));"
      "sb.nukeSandbox();")
                             .arg(pdfjs, sandbox);
  const TFvToolResult r = FvTestRunTool(QStringLiteral("node"), {QStringLiteral("--input-type=module"), QStringLiteral("-e"), script, file});
  ASSERT_EQ(r.ExitCode, 0) << r.Stderr.toStdString();
  EXPECT_EQ(Lines(r.Stdout).toStdString(), ours.join(u'\n').toStdString());
}

// PdfCalculateFields asks the host first and takes its result as it stands. If the host throws,
// the error does not reach the caller and the built-in calculation takes over.
TEST(FormDesignCalc, HostRunsFirstAndTheFallbackCalculatesWhenItFails)
{
  auto doc = CalcForm();
  int32_t calls = 0;
  PdfSetCalculateHost([&](TpdfDocument&) -> int32_t {
    ++calls;
    return 42;
  });
  EXPECT_EQ(PdfCalculateFields(*doc), 42);
  // Still empty, which shows that the fallback did not run in addition to the host that succeeded.
  EXPECT_EQ(ValueOf(*doc, QStringLiteral("sum")), u"");
  PdfSetCalculateHost([&](TpdfDocument&) -> int32_t {
    ++calls;
    throw EpdfError(QStringLiteral("Skript kaputt"));
  });
  // Five changes, as the first host wrote nothing and the result fields were still empty.
  EXPECT_EQ(PdfCalculateFields(*doc), 5);
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(ValueOf(*doc, QStringLiteral("sum")), u"1.242,75 EUR");
  // The host stays set beyond this test and refers to the local counter, so it has to be removed
  // before calls goes out of scope.
  PdfSetCalculateHost({});
}

}  // namespace
