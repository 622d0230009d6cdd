// The document's form members: the XFA kind on load, undo and redo, the data copied into the
// fields after loading and back before every save, a dynamic form laid out as one change.
#include "app/document/FolvaneApp.Document.h"

#include "pdf/core/Folvane.Filters.h"
#include "pdf/forms/Folvane.FormFiller.h"
#include "pdf/text/Folvane.Text.h"

#include <gtest/gtest.h>

namespace {

// A one-field static XFA form whose data says "aus den Daten" while the field says "alt".
QByteArray StaticXfaPdf()
{
  TpdfDocument doc;
  doc.InsertPage(0, TpdfRect{0, 0, 612, 792});
  auto widget = std::make_unique<TpdfDict>();
  widget->PutName(QStringLiteral("Type"), QStringLiteral("Annot"));
  widget->PutName(QStringLiteral("Subtype"), QStringLiteral("Widget"));
  widget->PutName(QStringLiteral("FT"), QStringLiteral("Tx"));
  // With the parent below this makes the full name form1[0].Name[0], which matches the path
  // form1/Name in the data. Without that match the value could not be carried over in either
  // direction.
  widget->PutText(QStringLiteral("T"), QStringLiteral("Name[0]"));
  widget->PutText(QStringLiteral("V"), QStringLiteral("alt"));
  widget->Put(QStringLiteral("Rect"), TpdfArray::FromNumbers({50, 700, 250, 720}));
  const int32_t w = doc.AddObject(std::move(widget));
  doc.GetPage(0)->Annotations(true)->Add(std::make_unique<TpdfRef>(w, 0));
  auto top = std::make_unique<TpdfDict>();
  top->PutText(QStringLiteral("T"), QStringLiteral("form1[0]"));
  // Put hands back the stored array, so it can be filled after its ownership has passed to the
  // dictionary.
  top->Put(QStringLiteral("Kids"), std::make_unique<TpdfArray>())->Add(std::make_unique<TpdfRef>(w, 0));
  auto form = std::make_unique<TpdfDict>();
  form->Put(QStringLiteral("Fields"), std::make_unique<TpdfArray>())->Add(PdfAddRef(doc, std::move(top)));
  auto data = std::make_unique<TpdfStream>();
  PdfSetStreamData(data.get(), "<xfa:datasets xmlns:xfa=\"x\"><xfa:data><form1><Name>aus den Daten</Name></form1></xfa:data></xfa:datasets>", true);
  // In its array form the XFA entry alternates packet names and streams, so the name has to come
  // directly before its stream.
  auto xfa = form->Put(QStringLiteral("XFA"), std::make_unique<TpdfArray>());
  xfa->Add(std::make_unique<TpdfString>(QByteArray("datasets")));
  xfa->Add(PdfAddRef(doc, std::move(data)));
  doc.Catalog()->Put(QStringLiteral("AcroForm"), std::move(form));
  return doc.SaveToBytes();
}

// Looks at the first field only, which is enough for the one-field forms here. A document without
// fields gives an empty string.
QString FieldValue(TpdfDocument& ADoc)
{
  const std::vector<TpdfField> fields = PdfReadFields(ADoc);
  return fields.empty() ? QString() : fields.front().Value;
}

TEST(TfvDocumentForms, StaticXfaDataReachesFieldsAndComesBackOnSave)
{
  TfvDocument doc;
  doc.LoadPdf(QStringLiteral("form.pdf"), StaticXfaPdf(), QString());
  EXPECT_EQ(doc.XfaKind(), TpdfXfaKind::xkStatic);
  EXPECT_EQ(FieldValue(*doc.Pdf()), u"aus den Daten");
  // Copying the data into the fields is part of loading and not an edit, so the user must not be
  // asked to save.
  EXPECT_FALSE(doc.Modified());

  doc.BeginChange();
  {
    // The inner block ends the filler's life before the change is closed and before the undo
    // further down, so it never outlasts the PDF it works on.
    TpdfFormFiller filler(doc.Pdf());
    filler.SetText(QStringLiteral("form1[0].Name[0]"), QStringLiteral("neu"));
    filler.Finish();
  }
  doc.EndChange();
  // The edit touched only the field. Saving has to copy it into the datasets packet as well, or
  // the next load would bring the old data back over the new value.
  std::unique_ptr<TpdfDocument> saved = TpdfDocument::LoadFromBytes(doc.SaveToBytes());
  EXPECT_EQ(FieldValue(*saved), u"neu");
  EXPECT_TRUE(PdfXfaPacket(*saved, QStringLiteral("datasets")).contains(u"<Name>neu</Name>"));

  doc.Undo();
  EXPECT_EQ(doc.XfaKind(), TpdfXfaKind::xkStatic);
  // Removed directly and outside a bracket, so the document is not told. The empty change that
  // follows takes its snapshots from a PDF without XFA, and a kind merely remembered from before
  // would still say static after undo and redo.
  PdfRemoveXfa(*doc.Pdf());
  doc.BeginChange();
  doc.EndChange();
  doc.Undo();
  doc.Redo();
  EXPECT_EQ(doc.XfaKind(), TpdfXfaKind::xkNone) << "determined anew from the restored PDF";
}

// A text field whose keystroke script accepts numbers only.
QByteArray NumberFieldPdf()
{
  TpdfDocument doc;
  doc.InsertPage(0, TpdfRect{0, 0, 300, 200});
  auto widget = std::make_unique<TpdfDict>();
  widget->PutName(QStringLiteral("Type"), QStringLiteral("Annot"));
  widget->PutName(QStringLiteral("Subtype"), QStringLiteral("Widget"));
  widget->PutName(QStringLiteral("FT"), QStringLiteral("Tx"));
  widget->PutText(QStringLiteral("T"), QStringLiteral("Betrag"));
  widget->PutText(QStringLiteral("V"), QStringLiteral("1"));
  widget->PutText(QStringLiteral("DA"), QStringLiteral("/Helv 10 Tf 0 g"));
  widget->Put(QStringLiteral("Rect"), TpdfArray::FromNumbers({10, 150, 110, 170}));
  auto keystroke = std::make_unique<TpdfDict>();
  keystroke->PutName(QStringLiteral("S"), QStringLiteral("JavaScript"));
  // The script allows two decimals and takes the comma as the decimal separator, so "12,5" passes
  // and "abc" is refused.
  keystroke->PutText(QStringLiteral("JS"), QStringLiteral("AFNumber_Keystroke(2, 2);"));
  // AA holds a field's additional actions, and K is the one run on keystrokes.
  widget->Put(QStringLiteral("AA"), std::make_unique<TpdfDict>())->Put(QStringLiteral("K"), std::move(keystroke));
  const int32_t w = doc.AddObject(std::move(widget));
  doc.GetPage(0)->Annotations(true)->Add(std::make_unique<TpdfRef>(w, 0));
  auto form = std::make_unique<TpdfDict>();
  form->Put(QStringLiteral("Fields"), std::make_unique<TpdfArray>())->Add(std::make_unique<TpdfRef>(w, 0));
  doc.Catalog()->Put(QStringLiteral("AcroForm"), std::move(form));
  return doc.SaveToBytes();
}

TEST(TfvDocumentForms, TextFieldValueGoesThroughScriptsAsOneChange)
{
  TfvDocument doc;
  doc.LoadPdf(QStringLiteral("betrag.pdf"), NumberFieldPdf(), QString());
  QString message;
  // A refusal is reported by the return value and the message, not by an exception. The field and
  // the undo list must look as if nothing had been tried.
  EXPECT_FALSE(doc.SetTextFieldValue(QStringLiteral("Betrag"), QStringLiteral("abc"), message));
  EXPECT_EQ(message, u"Der eingegebene Wert entspricht nicht dem Format des Feldes [Betrag].");
  EXPECT_EQ(doc.UndoCount(), 0) << "a refused value leaves no undo entry";
  EXPECT_FALSE(doc.Modified());
  EXPECT_EQ(FieldValue(*doc.Pdf()), u"1");

  EXPECT_TRUE(doc.SetTextFieldValue(QStringLiteral("Betrag"), QStringLiteral("12,5"), message));
  // The comma typed by the user becomes a point in the stored value, so the value cannot be
  // compared with the typed text.
  EXPECT_EQ(FieldValue(*doc.Pdf()), u"12.5") << "the keystroke script's value is stored";
  EXPECT_EQ(doc.UndoCount(), 1);
  EXPECT_TRUE(doc.Modified());
  doc.Undo();
  EXPECT_EQ(FieldValue(*doc.Pdf()), u"1");
}

QByteArray PlainPdf()
{
  TpdfDocument doc;
  doc.InsertPage(0, TpdfRect{0, 0, 612, 792});
  return doc.SaveToBytes();
}

// Two old pages and AXdp as the form's XFA stream.
QByteArray XfaPdf(const QString& AXdp)
{
  TpdfDocument doc;
  // Two pages, while the dynamic form used here lays out to one, so the page count alone shows
  // which state the document is in.
  doc.InsertPage(0, TpdfRect{0, 0, 612, 792});
  doc.InsertPage(1, TpdfRect{0, 0, 612, 792});
  auto form = std::make_unique<TpdfDict>();
  form->Put(QStringLiteral("Fields"), std::make_unique<TpdfArray>());
  auto data = std::make_unique<TpdfStream>();
  PdfSetStreamData(data.get(), AXdp.toUtf8(), true);
  // Here the XFA entry is one stream with the whole XML, not an array of packets as in the static
  // form. Both shapes are therefore read by these tests.
  form->Put(QStringLiteral("XFA"), PdfAddRef(doc, std::move(data)));
  doc.Catalog()->Put(QStringLiteral("AcroForm"), std::move(form));
  return doc.SaveToBytes();
}

// Two old pages and a dynamic form whose page template carries a heading and whose body holds
// AInner (a field "Kunde" bound to the data by default).
QByteArray DynamicXfaPdf(const QString& AInner = QStringLiteral(
                             "<subform name=\"Daten\" layout=\"position\" w=\"7in\" h=\"1in\">"
                             "<field name=\"Kunde\" w=\"4in\" h=\"0.3in\"><ui><textEdit/></ui></field></subform>"))
{
  // The template and the data meet by name: the field F/Daten/Kunde takes the value at the same
  // path in the datasets. AInner replaces %1 inside the root subform, after the page set, so text
  // passed in must keep the names if it wants the data.
  const QString xdp = QStringLiteral(
      "<xdp:xdp xmlns:xdp=\"http://ns.adobe.com/xdp/\">"
      "<template xmlns=\"http://www.xfa.org/schema/xfa-template/3.3/\"><subform name=\"F\" layout=\"tb\">"
      "<pageSet><pageArea name=\"S\"><contentArea x=\"0.5in\" y=\"1in\" w=\"7in\" h=\"9in\"/>"
      "<medium stock=\"a4\" short=\"210mm\" long=\"297mm\"/>"
      "<draw x=\"0.5in\" y=\"0.4in\" w=\"7in\" h=\"0.4in\"><value><text>Kopfzeile</text></value></draw>"
      "</pageArea></pageSet>%1</subform></template>"
      "<xfa:datasets xmlns:xfa=\"http://www.xfa.org/schema/xfa-data/1.0/\"><xfa:data><F><Daten><Kunde>Meyer GmbH</Kunde>"
      "</Daten></F></xfa:data></xfa:datasets></xdp:xdp>")
                          .arg(AInner);
  return XfaPdf(xdp);
}

TEST(TfvDocumentForms, DynamicXfaBecomesPagesAsOneUndoableChange)
{
  TfvDocument doc;
  doc.LoadPdf(QStringLiteral("dynamisch.pdf"), DynamicXfaPdf(), QString());
  ASSERT_EQ(doc.XfaKind(), TpdfXfaKind::xkDynamic);
  int32_t notified = 0;
  // Set after loading, so the count covers the layout alone.
  doc.SetOnChanged([&notified](TfvDocument*) { ++notified; });
  const int32_t version = doc.Version();

  // One page is laid out and 1 is returned; 0 means there was nothing to do.
  EXPECT_EQ(doc.RenderDynamicXfa(), 1);
  EXPECT_EQ(doc.XfaKind(), TpdfXfaKind::xkNone);
  EXPECT_EQ(doc.Pdf()->PageCount(), 1) << "the old pages give way to the laid-out ones";
  EXPECT_TRUE(doc.Modified());
  EXPECT_EQ(doc.UndoCount(), 1);
  EXPECT_EQ(notified, 1);
  EXPECT_GT(doc.Version(), version);
  // With the template gone the form cannot be laid out a second time, which the repeated call
  // below relies on.
  EXPECT_TRUE(PdfXfaPacket(*doc.Pdf(), QStringLiteral("template")).isEmpty());
  const std::vector<TpdfField> fields = PdfReadFields(*doc.Pdf());
  ASSERT_EQ(fields.size(), 1u);
  EXPECT_TRUE(fields[0].FullName.contains(u"Kunde")) << fields[0].FullName.toStdString();
  EXPECT_EQ(fields[0].Value, u"Meyer GmbH");
  EXPECT_TRUE(doc.PageText(0)->Text().contains(u"Kopfzeile")) << "the page text follows the change";
  EXPECT_EQ(doc.RenderDynamicXfa(), 0) << "nothing left to lay out";
  EXPECT_EQ(doc.UndoCount(), 1);

  // The saved file opens as an ordinary form.
  TfvDocument reopened;
  // Goes through the saved bytes, so the result cannot come from state kept in the first document.
  reopened.LoadPdf(QStringLiteral("umgesetzt.pdf"), doc.SaveToBytes(), QString());
  EXPECT_EQ(reopened.XfaKind(), TpdfXfaKind::xkNone);
  EXPECT_EQ(reopened.Pdf()->PageCount(), 1);

  doc.Undo();
  // The kind has to follow the restored PDF in both directions: dynamic with two pages after undo,
  // none with one page after redo.
  EXPECT_EQ(doc.XfaKind(), TpdfXfaKind::xkDynamic);
  EXPECT_EQ(doc.Pdf()->PageCount(), 2);
  doc.Redo();
  EXPECT_EQ(doc.XfaKind(), TpdfXfaKind::xkNone);
  EXPECT_EQ(doc.Pdf()->PageCount(), 1);
}

TEST(TfvDocumentForms, WithoutDynamicXfaNothingIsLaidOut)
{
  // Each row lacks something the layout needs: a form at all, a dynamic form, or the template. The
  // last one holds nothing but an empty datasets packet.
  const struct {
    const char* Name;
    QByteArray Data;
  } rows[] = {{"no form", PlainPdf()},
              {"static form", StaticXfaPdf()},
              {"dynamic form without a template",
               XfaPdf(QStringLiteral("<xdp:xdp xmlns:xdp=\"http://ns.adobe.com/xdp/\"><xfa:datasets "
                                     "xmlns:xfa=\"http://www.xfa.org/schema/xfa-data/1.0/\"/></xdp:xdp>"))}};
  for (const auto& row : rows) {
    TfvDocument doc;
    doc.LoadPdf(QStringLiteral("x.pdf"), row.Data, QString());
    // Taken after loading, since loading itself moves the version counter.
    const int32_t pages = doc.Pdf()->PageCount();
    const int32_t version = doc.Version();
    const TpdfXfaKind kind = doc.XfaKind();
    EXPECT_EQ(doc.RenderDynamicXfa(), 0) << row.Name;
    EXPECT_EQ(doc.XfaKind(), kind) << row.Name;
    EXPECT_EQ(doc.Pdf()->PageCount(), pages) << row.Name;
    EXPECT_FALSE(doc.Modified()) << row.Name;
    // No bracket may be opened when there is nothing to lay out. Even an empty change would leave
    // an undo step and raise the version.
    EXPECT_FALSE(doc.CanUndo()) << row.Name;
    EXPECT_EQ(doc.Version(), version) << row.Name;
  }
}

TEST(TfvDocumentForms, AHostileDynamicFormRaisesAndLeavesThePages)
{
  QString deep;
  // 5000 subforms are opened inside one another and never closed. This must end in an exception,
  // not in a stack overflow from recursion at that depth.
  for (int i = 0; i < 5000; ++i) deep += QStringLiteral("<subform layout=\"tb\">");
  TfvDocument doc;
  doc.LoadPdf(QStringLiteral("tief.pdf"), DynamicXfaPdf(deep), QString());
  // Loading still succeeds and finds the form dynamic; it is the layout that raises.
  ASSERT_EQ(doc.XfaKind(), TpdfXfaKind::xkDynamic);
  EXPECT_THROW(doc.RenderDynamicXfa(), EpdfError);
  // The old pages may go only once the layout has succeeded, so both are still there after the
  // failure.
  EXPECT_EQ(doc.Pdf()->PageCount(), 2);
  EXPECT_EQ(doc.XfaKind(), TpdfXfaKind::xkDynamic);
  // Closed like any failed change: one step, and undoing it gives the form back.
  EXPECT_EQ(doc.UndoCount(), 1);
  doc.Undo();
  EXPECT_EQ(doc.Pdf()->PageCount(), 2);
  EXPECT_EQ(doc.XfaKind(), TpdfXfaKind::xkDynamic);
}

}  // namespace
