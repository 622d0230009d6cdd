// The document's form members: the XFA kind on load, undo and redo, the data copied into the
// fields after loading and back before every save.
#include "app/document/FolvaneApp.Document.h"

#include "pdf/core/Folvane.Filters.h"
#include "pdf/forms/Folvane.FormFiller.h"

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
  widget->PutText(QStringLiteral("T"), QStringLiteral("Name[0]"));
  widget->PutText(QStringLiteral("V"), QStringLiteral("alt"));
  widget->Put(QStringLiteral("Rect"), TpdfArray::FromNumbers({50, 700, 250, 720}));
  const int32_t w = doc.AddObject(std::move(widget));
  doc.GetPage(0)->Annotations(true)->Add(std::make_unique<TpdfRef>(w, 0));
  auto top = std::make_unique<TpdfDict>();
  top->PutText(QStringLiteral("T"), QStringLiteral("form1[0]"));
  top->Put(QStringLiteral("Kids"), std::make_unique<TpdfArray>())->Add(std::make_unique<TpdfRef>(w, 0));
  auto form = std::make_unique<TpdfDict>();
  form->Put(QStringLiteral("Fields"), std::make_unique<TpdfArray>())->Add(PdfAddRef(doc, std::move(top)));
  auto data = std::make_unique<TpdfStream>();
  PdfSetStreamData(data.get(), "<xfa:datasets xmlns:xfa=\"x\"><xfa:data><form1><Name>aus den Daten</Name></form1></xfa:data></xfa:datasets>", true);
  auto xfa = form->Put(QStringLiteral("XFA"), std::make_unique<TpdfArray>());
  xfa->Add(std::make_unique<TpdfString>(QByteArray("datasets")));
  xfa->Add(PdfAddRef(doc, std::move(data)));
  doc.Catalog()->Put(QStringLiteral("AcroForm"), std::move(form));
  return doc.SaveToBytes();
}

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
  EXPECT_FALSE(doc.Modified());

  doc.BeginChange();
  {
    TpdfFormFiller filler(doc.Pdf());
    filler.SetText(QStringLiteral("form1[0].Name[0]"), QStringLiteral("neu"));
    filler.Finish();
  }
  doc.EndChange();
  std::unique_ptr<TpdfDocument> saved = TpdfDocument::LoadFromBytes(doc.SaveToBytes());
  EXPECT_EQ(FieldValue(*saved), u"neu");
  EXPECT_TRUE(PdfXfaPacket(*saved, QStringLiteral("datasets")).contains(u"<Name>neu</Name>"));

  doc.Undo();
  EXPECT_EQ(doc.XfaKind(), TpdfXfaKind::xkStatic);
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
  keystroke->PutText(QStringLiteral("JS"), QStringLiteral("AFNumber_Keystroke(2, 2);"));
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
  EXPECT_FALSE(doc.SetTextFieldValue(QStringLiteral("Betrag"), QStringLiteral("abc"), message));
  EXPECT_EQ(message, u"Der eingegebene Wert entspricht nicht dem Format des Feldes [Betrag].");
  EXPECT_EQ(doc.UndoCount(), 0) << "a refused value leaves no undo entry";
  EXPECT_FALSE(doc.Modified());
  EXPECT_EQ(FieldValue(*doc.Pdf()), u"1");

  EXPECT_TRUE(doc.SetTextFieldValue(QStringLiteral("Betrag"), QStringLiteral("12,5"), message));
  EXPECT_EQ(FieldValue(*doc.Pdf()), u"12.5") << "the keystroke script's value is stored";
  EXPECT_EQ(doc.UndoCount(), 1);
  EXPECT_TRUE(doc.Modified());
  doc.Undo();
  EXPECT_EQ(FieldValue(*doc.Pdf()), u"1");
}

}  // namespace
