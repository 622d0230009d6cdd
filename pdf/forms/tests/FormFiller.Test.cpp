// Filling fields and flattening: name matching, values and appearances, errors before any
// change, and the results judged by pdftk, qpdf, pdftotext and pdftoppm.
#include "pdf/forms/Folvane.FormFiller.h"

#include "pdf/core/Folvane.Filters.h"
#include "platform/testing/FvTestUtil.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QRegularExpression>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <functional>
#include <map>

namespace {

// A one-page form: text fields (two names differing only in case, right-aligned, multi-line,
// comb, password), a check box without appearance, a combo box and a radio group.
struct TForm {
  // The fixture owns the document, and TpdfFormFiller gets only a raw pointer to it. Tests
  // therefore declare the TForm first, so that the filler is destroyed before the document.
  std::unique_ptr<TpdfDocument> Doc = std::make_unique<TpdfDocument>();
  // Borrowed pointer to an array inside the catalog's AcroForm dictionary. Flattening removes that
  // dictionary, so Top and Text must not be called afterwards.
  TpdfArray* Fields = nullptr;
  // Object number by field name. Dict looks the object up again through it on each call instead of
  // keeping a pointer. For the radio group it is the number of the parent, which holds V.
  std::map<QString, int32_t> Nums;

  TForm()
  {
    // The page has to exist before the first Widget call, which reads its object number and adds
    // to its annotations.
    Doc->InsertPage(0, TpdfRect{0, 0, 612, 792});
    auto form = std::make_unique<TpdfDict>();
    Fields = form->Put(QStringLiteral("Fields"), std::make_unique<TpdfArray>());
    // A font size of 0 means automatic size in PDF. The name Helv must match the key in the DR
    // font dictionary below, or the default appearance would name a font that cannot be found.
    form->PutText(QStringLiteral("DA"), QStringLiteral("/Helv 0 Tf 0 g"));
    auto helv = std::make_unique<TpdfDict>();
    helv->PutName(QStringLiteral("Type"), QStringLiteral("Font"));
    helv->PutName(QStringLiteral("Subtype"), QStringLiteral("Type1"));
    helv->PutName(QStringLiteral("BaseFont"), QStringLiteral("Helvetica"));
    helv->PutName(QStringLiteral("Encoding"), QStringLiteral("WinAnsiEncoding"));
    auto fonts = std::make_unique<TpdfDict>();
    fonts->Put(QStringLiteral("Helv"), PdfAddRef(*Doc, std::move(helv)));
    auto dr = std::make_unique<TpdfDict>();
    dr->Put(QStringLiteral("Font"), std::move(fonts));
    form->Put(QStringLiteral("DR"), std::move(dr));
    // Moving the owner does not move the array it holds, so Fields stays valid after this line.
    Doc->Catalog()->Put(QStringLiteral("AcroForm"), std::move(form));

    // These two names differ only in case, and the upper-case one comes first in Fields. The name
    // matching test depends on both facts.
    Text("Name", {50, 700, 250, 720});
    Text("name", {300, 700, 500, 720});
    Text("Total", {50, 650, 250, 670}, [](TpdfDict* d) { d->PutInt(QStringLiteral("Q"), 2); });
    Text("Comment", {50, 560, 250, 620}, [](TpdfDict* d) { d->PutInt(QStringLiteral("Ff"), kPdfFieldMultiline); });
    // A comb field needs MaxLen to know its cells: 100 points of width divided by 4 gives cells of
    // 25 points.
    Text("Code", {300, 650, 400, 670}, [](TpdfDict* d) {
      d->PutInt(QStringLiteral("Ff"), kPdfFieldComb);
      d->PutInt(QStringLiteral("MaxLen"), 4);
    });
    Text("Short", {300, 600, 400, 620}, [](TpdfDict* d) { d->PutInt(QStringLiteral("MaxLen"), 5); });
    Text("Pin", {300, 560, 400, 580}, [](TpdfDict* d) { d->PutInt(QStringLiteral("Ff"), kPdfFieldPassword); });
    // Left without an AP entry on purpose, so that checking the box makes the filler build both
    // states itself.
    const int32_t agree = Widget({50, 500, 64, 514}, [](TpdfDict* d) {
      d->PutText(QStringLiteral("T"), QStringLiteral("Agree"));
      d->PutName(QStringLiteral("FT"), QStringLiteral("Btn"));
    });
    Top(agree, "Agree");
    const int32_t choice = Widget({300, 500, 450, 520}, [](TpdfDict* d) {
      d->PutText(QStringLiteral("T"), QStringLiteral("Land"));
      d->PutName(QStringLiteral("FT"), QStringLiteral("Ch"));
      d->PutInt(QStringLiteral("Ff"), kPdfFieldCombo);
      auto opt = std::make_unique<TpdfArray>();
      // Each option is a pair of export value and shown text. SetChoice is called with the export
      // value, so "fr" ends up in V, not "Frankreich".
      for (auto [e, s] : {std::pair{"de", "Deutschland"}, std::pair{"fr", "Frankreich"}}) {
        auto pair = std::make_unique<TpdfArray>();
        pair->Add(std::make_unique<TpdfString>(QByteArray(e)));
        pair->Add(std::make_unique<TpdfString>(QByteArray(s)));
        opt->Add(std::move(pair));
      }
      d->Put(QStringLiteral("Opt"), std::move(opt));
    });
    Top(choice, "Land");
    auto group = std::make_unique<TpdfDict>();
    group->PutText(QStringLiteral("T"), QStringLiteral("Farbe"));
    group->PutName(QStringLiteral("FT"), QStringLiteral("Btn"));
    group->PutInt(QStringLiteral("Ff"), kPdfFieldRadio);
    auto kids = group->Put(QStringLiteral("Kids"), std::make_unique<TpdfArray>());
    // The group is added before its widgets because each widget needs this number for its Parent
    // entry. The kids pointer stays usable, since only ownership of the dictionary changes hands.
    const int32_t groupNum = Doc->AddObject(std::move(group));
    int i = 0;
    for (const char* state : {"Rot", "Blau"}) {
      // Gives x = 50 for Rot and x = 80 for Blau, so the two 14-point boxes lie side by side with
      // a gap of 16.
      const double x = 50 + 30 * i++;
      const int32_t w = Widget({x, 450, x + 14, 464}, [&](TpdfDict* d) {
        d->PutRef(QStringLiteral("Parent"), groupNum, 0);
        d->PutName(QStringLiteral("AS"), QStringLiteral("Off"));
        auto n = std::make_unique<TpdfDict>();
        // The key of the "on" appearance is the option's name: SetRadio with "Blau" selects the
        // widget whose N dictionary has that key, and a name found in no widget is an error.
        n->Put(QString::fromLatin1(state), PdfAddRef(*Doc, Square(14, true)));
        n->Put(QStringLiteral("Off"), PdfAddRef(*Doc, Square(14, false)));
        auto ap = std::make_unique<TpdfDict>();
        ap->Put(QStringLiteral("N"), std::move(n));
        d->Put(QStringLiteral("AP"), std::move(ap));
      });
      kids->Add(std::make_unique<TpdfRef>(w, 0));
    }
    // Only the group goes into Fields. Its widgets are reached through Kids and through the page's
    // annotations.
    Top(groupNum, "Farbe");
  }

  // Makes a form XObject for one radio state. Both drawings stay inside the 14-point box: the
  // filled one spans 2 to 12, the outlined one 1 to 13.
  std::unique_ptr<TpdfStream> Square(double ASize, bool AFilled)
  {
    auto s = std::make_unique<TpdfStream>();
    s->Dict()->PutName(QStringLiteral("Subtype"), QStringLiteral("Form"));
    s->Dict()->Put(QStringLiteral("BBox"), TpdfArray::FromNumbers({0, 0, ASize, ASize}));
    PdfSetStreamData(s.get(), AFilled ? QByteArrayLiteral("0 0 1 rg 2 2 10 10 re f") : QByteArrayLiteral("0 G 1 1 12 12 re S"), false);
    return s;
  }

  // Adds a widget to the document and to page 0 and returns its object number, but does not list
  // it in Fields; the caller does that through Top, or through Kids for a radio button. AExtra
  // fills in the field entries, so that field and widget share one dictionary.
  template <class F> int32_t Widget(const TpdfRect& R, F AExtra)
  {
    auto d = std::make_unique<TpdfDict>();
    d->PutName(QStringLiteral("Type"), QStringLiteral("Annot"));
    d->PutName(QStringLiteral("Subtype"), QStringLiteral("Widget"));
    // 4 is the Print flag. The flattening test replaces it with 2, the Hidden flag.
    d->PutInt(QStringLiteral("F"), 4);
    d->Put(QStringLiteral("Rect"), TpdfArray::FromNumbers({R.Left, R.Bottom, R.Right, R.Top}));
    d->PutRef(QStringLiteral("P"), Doc->GetPage(0)->Num(), 0);
    // Runs after the common entries and before the dictionary goes into the document, so the
    // callback can change any entry but has no object number yet.
    AExtra(d.get());
    const int32_t num = Doc->AddObject(std::move(d));
    Doc->GetPage(0)->Annotations(true)->Add(std::make_unique<TpdfRef>(num, 0));
    return num;
  }

  // Registers a top-level field in both places: the form's Fields array for the code under test,
  // and Nums for the lookups of the tests.
  void Top(int32_t ANum, const char* AName)
  {
    Fields->Add(std::make_unique<TpdfRef>(ANum, 0));
    Nums[QString::fromUtf8(AName)] = ANum;
  }

  void Text(const char* AName, const TpdfRect& R, const std::function<void(TpdfDict*)>& AExtra = {})
  {
    const int32_t num = Widget(R, [&](TpdfDict* d) {
      d->PutText(QStringLiteral("T"), QString::fromUtf8(AName));
      d->PutName(QStringLiteral("FT"), QStringLiteral("Tx"));
      auto mk = std::make_unique<TpdfDict>();
      mk->Put(QStringLiteral("BC"), TpdfArray::FromNumbers({0, 0, 0.6}));
      d->Put(QStringLiteral("MK"), std::move(mk));
      // An empty std::function throws when called, and most plain fields pass none.
      if (AExtra) AExtra(d);
    });
    Top(num, AName);
  }

  // Throws std::out_of_range for a name that was never registered, so a typing error in a test
  // does not pass as a missing value.
  TpdfDict* Dict(const char* AName) { return PdfAs<TpdfDict>(Doc->GetObject(Nums.at(QString::fromUtf8(AName)))); }
  QString V(const char* AName)
  {
    TpdfObject* v = Dict(AName)->Get(u"V");
    if (auto s = PdfAs<TpdfString>(v)) return s->AsText();
    if (auto n = PdfAs<TpdfName>(v)) return n->Value();
    return QStringLiteral("<none>");
  }
  // The decoded normal appearance of a merged field and widget.
  QByteArray Appearance(const char* AName)
  {
    TpdfDict* ap = PdfDictDict(*Doc, Dict(AName), u"AP");
    TpdfStream* s = ap ? PdfResolveStream(*Doc, ap->Get(u"N")) : nullptr;
    return s ? Doc->StreamData(s) : QByteArray();
  }
};

// "NAME" matches neither field exactly and both when case is ignored, so it must go to the first
// one, "Name". The value "klein" set earlier has to survive this.
TEST(FormFiller, ExactNameWinsOverCaseInsensitiveMatch)
{
  TForm f;
  TpdfFormFiller filler(f.Doc.get());
  filler.SetText(QStringLiteral("name"), QStringLiteral("klein"));
  filler.SetText(QStringLiteral("NAME"), QStringLiteral("gross"));
  filler.Finish();
  EXPECT_EQ(f.V("name"), u"klein");
  EXPECT_EQ(f.V("Name"), u"gross");
}

TEST(FormFiller, ValuesCutToMaxLenAndDisplayShownUncut)
{
  TForm f;
  TpdfFormFiller filler(f.Doc.get());
  filler.SetText(QStringLiteral("Short"), QStringLiteral("abcdefgh"));
  // Read before Finish: the value is written by SetText itself. MaxLen is 5, so "abcdefgh" becomes
  // "abcde".
  EXPECT_EQ(f.V("Short"), u"abcde");
  filler.SetTextDisplay(QStringLiteral("Short"), QStringLiteral("abcdefgh"), QStringLiteral("12345678"));
  EXPECT_EQ(f.V("Short"), u"abcde");
  // Eight glyphs shown: the display is not cut.
  const QByteArray ap = f.Appearance("Short");
  // "/Tx BMC" opens the marked content that holds a field's variable text, and "re W n" clips the
  // drawing to a rectangle.
  EXPECT_TRUE(ap.contains("/Tx BMC")) << ap.toStdString();
  EXPECT_TRUE(ap.contains("re W n")) << ap.toStdString();
  filler.SetChoice(QStringLiteral("Land"), QStringLiteral("fr"));
  EXPECT_EQ(f.V("Land"), u"fr");
  filler.Finish();
}

// The typed password lives only in the filler, which still returns it after Finish. Neither the V
// entry nor the bytes of a full save may show it.
TEST(FormFiller, PasswordKeepsNoValueInTheFile)
{
  TForm f;
  TpdfFormFiller filler(f.Doc.get());
  filler.SetText(QStringLiteral("Pin"), QStringLiteral("geheim"));
  filler.Finish();
  EXPECT_EQ(f.V("Pin"), u"<none>");
  EXPECT_EQ(filler.PasswordValue(QStringLiteral("Pin")), u"geheim");
  const QByteArray saved = f.Doc->SaveToBytes(TpdfSaveOptions{smFull, false, false, {}});
  EXPECT_FALSE(saved.contains("geheim"));
}

// One failing call and its exact message. Name becomes part of the test name, so it must be unique
// and made of characters that GoogleTest accepts.
struct TErrorCase {
  const char* Name;
  std::function<void(TpdfFormFiller&)> Call;
  const char* Message;
};

class FormFillerErrors : public testing::TestWithParam<TErrorCase> {};

// A refused call must leave the document as it was. The test compares the serialized text of every
// object from before and after the call.
TEST_P(FormFillerErrors, RaiseBeforeAnyChange)
{
  TForm f;
  // Every object as written (a save would differ by its fresh file identifier).
  auto objects = [&] {
    QByteArray r;
    // Slots without an object are skipped; the others are joined in slot order, so an added,
    // removed or altered object changes the result.
    for (const TpdfSlot& slot : f.Doc->Slots())
      if (slot.Obj) r += slot.Obj->ToPdfBytes() + '\n';
    return r;
  };
  // Taken before the filler exists, so a change made by its constructor would be noticed too.
  const QByteArray before = objects();
  TpdfFormFiller filler(f.Doc.get());
  try {
    GetParam().Call(filler);
    // FAIL returns from the test at once, so the comparison at the end runs only when the expected
    // error was caught.
    FAIL() << "no error";
  } catch (const EpdfError& e) {
    EXPECT_EQ(e.Message(), QString::fromUtf8(GetParam().Message));
  }
  EXPECT_EQ(objects(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Forms, FormFillerErrors,
    testing::Values(
        TErrorCase{"Missing", [](TpdfFormFiller& F) { F.SetText(QStringLiteral("Nope"), QStringLiteral("x")); },
                   "Formularfeld \"Nope\" gibt es nicht."},
        TErrorCase{"TextOnCheckBox", [](TpdfFormFiller& F) { F.SetText(QStringLiteral("Agree"), QStringLiteral("x")); },
                   "Feld \"Agree\" ist kein Textfeld."},
        TErrorCase{"CheckOnText", [](TpdfFormFiller& F) { F.SetChecked(QStringLiteral("Total"), true); },
                   "Feld \"Total\" ist kein Kontrollkästchen."},
        TErrorCase{"UnknownRadioOption", [](TpdfFormFiller& F) { F.SetRadio(QStringLiteral("Farbe"), QStringLiteral("Grün")); },
                   "Optionsfeld \"Farbe\" hat keine Option \"Grün\"."}),
    [](const auto& I) { return std::string(I.param.Name); });

// Expected result of parsing one default appearance string. A grey level is expected as three
// equal colour parts.
struct TDaCase {
  const char* Name;
  const char* DA;
  double Size, R, G, B;
};

class DefaultAppearance : public testing::TestWithParam<TDaCase> {};

TEST_P(DefaultAppearance, SizeAndColour)
{
  const TpdfDefaultAppearance da = PdfParseDefaultAppearance(QString::fromUtf8(GetParam().DA));
  EXPECT_DOUBLE_EQ(da.Size, GetParam().Size);
  EXPECT_DOUBLE_EQ(da.R, GetParam().R);
  EXPECT_DOUBLE_EQ(da.G, GetParam().G);
  EXPECT_DOUBLE_EQ(da.B, GetParam().B);
}

// In LaterWins the last operator of each kind counts: size 12 gives way to 8, and blue to grey 0.
// With no usable operator, the size stays 0 and the colour black.
INSTANTIATE_TEST_SUITE_P(Forms, DefaultAppearance,
                         testing::Values(TDaCase{"Grey", "/Helv 9 Tf 0.5 g", 9, 0.5, 0.5, 0.5},
                                         TDaCase{"Rgb", "/F1 0 Tf\n1 0 0 rg", 0, 1, 0, 0},
                                         TDaCase{"LaterWins", "0 0 1 rg /Helv 12 Tf 0 g /Helv 8 Tf", 8, 0, 0, 0},
                                         TDaCase{"CmykIgnored", "/Helv 10 Tf 0 0 0 1 k", 10, 0, 0, 0},
                                         TDaCase{"Empty", "", 0, 0, 0, 0}),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(FormFiller, CheckBoxGetsAppearancePairAndRadioSwitchesStates)
{
  TForm f;
  TpdfFormFiller filler(f.Doc.get());
  filler.SetChecked(QStringLiteral("Agree"), true);
  // The box had no appearance that could name its "on" state, so the filler uses "Yes", which
  // serves as both the value and the first key of the new N dictionary.
  EXPECT_EQ(f.V("Agree"), u"Yes");
  TpdfDict* n = PdfDictDict(*f.Doc, PdfDictDict(*f.Doc, f.Dict("Agree"), u"AP"), u"N");
  ASSERT_TRUE(n);
  EXPECT_EQ(n->GetKey(0), u"Yes");
  EXPECT_EQ(n->GetKey(1), u"Off");
  filler.SetChecked(QStringLiteral("Agree"), false);
  EXPECT_EQ(f.V("Agree"), u"Off");
  // Compares pointers, not contents: switching the box off must reuse the dictionary made by the
  // first call.
  EXPECT_EQ(PdfDictDict(*f.Doc, PdfDictDict(*f.Doc, f.Dict("Agree"), u"AP"), u"N"), n) << "kept, not rebuilt";

  filler.SetRadio(QStringLiteral("Farbe"), QStringLiteral("Blau"));
  EXPECT_EQ(f.V("Farbe"), u"Blau");
  // Kept across the next SetRadio call, which relies on value changes leaving the filler's field
  // list in place.
  const TpdfField* radio = filler.FindField(QStringLiteral("Farbe"));
  ASSERT_TRUE(radio);
  // Widgets follow the order of Kids, so 0 is Rot and 1 is Blau. The group's V and the AS of each
  // widget must agree, or viewers could show a different button than the stored value.
  EXPECT_EQ(PdfResolveName(*f.Doc, radio->Widgets[0].Dict->Get(u"AS"), {}), u"Off");
  EXPECT_EQ(PdfResolveName(*f.Doc, radio->Widgets[1].Dict->Get(u"AS"), {}), u"Blau");
  // A null string clears the choice: the group's value and the widget that was on both go to
  // "Off".
  filler.SetRadio(QStringLiteral("Farbe"), QString());
  EXPECT_EQ(f.V("Farbe"), u"Off");
  EXPECT_EQ(PdfResolveName(*f.Doc, radio->Widgets[1].Dict->Get(u"AS"), {}), u"Off");
}

TEST(FormFiller, KeepsItsFieldListAndReadsAgainAfterStructuralChanges)
{
  TForm f;
  // Asks viewers to rebuild appearances. The filler writes its own, so the entry must be gone
  // after the first changes, even before Finish.
  PdfDictDict(*f.Doc, f.Doc->Catalog(), u"AcroForm")->PutBool(QStringLiteral("NeedAppearances"), true);
  TpdfFormFiller filler(f.Doc.get());
  const TpdfField* before = filler.FindField(QStringLiteral("Total"));
  filler.SetText(QStringLiteral("Name"), QStringLiteral("a"));
  filler.SetChecked(QStringLiteral("Agree"), true);
  // The same address shows that the list was not read again. The next check shows that the kept
  // entry still carries the new value.
  EXPECT_EQ(filler.FindField(QStringLiteral("Total")), before) << "no new read for a value change";
  EXPECT_EQ(filler.FindField(QStringLiteral("Name"))->Value, u"a");
  EXPECT_FALSE(PdfDictDict(*f.Doc, f.Doc->Catalog(), u"AcroForm")->Has(u"NeedAppearances"));
  // A field added behind the filler's back is found.
  f.Text("Later", {50, 300, 250, 320});
  // No Invalidate call comes before this: the filler has to notice the additional field by itself.
  filler.SetText(QStringLiteral("Later"), QStringLiteral("da"));
  EXPECT_EQ(f.V("Later"), u"da");
  filler.Finish();
}

TEST(FormFiller, FlattenDrawsAllWidgetsOfAPageInOneStream)
{
  TForm f;
  TpdfPage* page = f.Doc->GetPage(0);
  page->SetContentData(QByteArrayLiteral("0 0 1 RG 10 10 m 600 10 l S"), false);
  auto xobj = std::make_unique<TpdfDict>();
  // Occupies the first name the filler would choose for a flattened appearance, so its numbering
  // has to move on to FlatF2.
  xobj->Put(QStringLiteral("FlatF1"), std::make_unique<TpdfNull>());
  page->ResourcesForWrite()->Put(QStringLiteral("XObject"), std::move(xobj));
  f.Dict("Total")->PutInt(QStringLiteral("F"), 2);  // hidden: removed, not drawn
  TpdfFormFiller filler(f.Doc.get());
  filler.SetText(QStringLiteral("Name"), QStringLiteral("Anna"));
  filler.SetText(QStringLiteral("Total"), QStringLiteral("12"));
  // Written directly to the dictionary, so no appearance exists for this value and Flatten has to
  // generate one. Because the filler did not see the edit, Invalidate is called before flattening.
  f.Dict("Comment")->PutText(QStringLiteral("V"), QStringLiteral("ohne Aussehen"));
  filler.SetRadio(QStringLiteral("Farbe"), QStringLiteral("Rot"));
  filler.Invalidate();
  filler.Flatten();
  filler.Finish();
  // The page is fetched again after flattening instead of trusting the earlier pointer.
  page = f.Doc->GetPage(0);
  int withDo = 0;
  // Counts streams that draw at least one XObject, not the drawings. The total number of drawings
  // is checked separately below.
  for (TpdfStream* s : page->ContentStreams()) withDo += f.Doc->StreamData(s).contains(" Do") ? 1 : 0;
  EXPECT_EQ(withDo, 1) << "one stream for every widget of the page";
  const QByteArray content = page->ContentData();
  // Every saved graphics state must be restored, or the state of one widget would leak into
  // whatever is drawn next.
  EXPECT_EQ(content.count("q\n"), content.count("Q\n"));
  // Name, Comment (generated), two radio widgets; Total is hidden.
  EXPECT_EQ(content.count(" Do"), 4) << content.toStdString();
  EXPECT_TRUE(content.contains("/FlatF2 Do")) << "FlatF1 was taken";
  EXPECT_FALSE(content.contains("/FlatF1 Do"));
  TpdfArray* annots = PdfDictArray(*f.Doc, page->Dict(), u"Annots");
  // Both a removed Annots entry and an empty array count as having no widgets left.
  EXPECT_TRUE(!annots || annots->Count() == 0);
  EXPECT_FALSE(PdfHasFormFields(*f.Doc));
  EXPECT_FALSE(f.Doc->Catalog()->Has(u"AcroForm"));
}

// --- Against outside tools ------------------------------------------------------------------

// Values by field name from pdftk's dump.
std::map<std::string, std::string> PdftkValues(const QString& APath)
{
  std::map<std::string, std::string> r;
  const TFvToolResult t = FvTestRunTool(QStringLiteral("pdftk"), {APath, QStringLiteral("dump_data_fields_utf8")});
  EXPECT_EQ(t.ExitCode, 0) << t.Stderr.toStdString();
  QString name;
  for (const QString& line : QString::fromUtf8(t.Stdout).split(u'\n')) {
    if (line.startsWith(u"FieldName: ")) name = line.mid(11);
    if (line.startsWith(u"FieldValue: ")) r[name.toStdString()] = line.mid(12).toStdString();
  }
  return r;
}

// Every field gets an entry here, even one without a value, so an empty map means that the file
// has no fields at all.
std::map<std::string, std::string> QpdfValues(const QString& APath)
{
  std::map<std::string, std::string> r;
  const TFvToolResult t = FvTestRunTool(QStringLiteral("qpdf"), {QStringLiteral("--json"), QStringLiteral("--json-key=acroform"), APath});
  EXPECT_EQ(t.ExitCode, 0) << t.Stderr.toStdString();
  const QJsonObject form = QJsonDocument::fromJson(t.Stdout).object().value(u"acroform").toObject();
  for (const QJsonValue v : form.value(u"fields").toArray()) {
    const QJsonObject o = v.toObject();
    // pdftk stores a choice as a one-item array; the value is its item.
    QJsonValue value = o.value(u"value");
    if (value.isArray() && value.toArray().size() == 1) value = value.toArray().at(0);
    // A JSON document needs an array or object at its top, so the value is wrapped: a string x
    // becomes ["x"]. This also keeps null apart from an empty string.
    r[o.value(u"fullname").toString().toStdString()] = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact).toStdString();
  }
  return r;
}

// Values must respect MaxLen (4 for Code, 5 for Short) so that nothing is cut, and must avoid
// parentheses and backslashes, because they are pasted unescaped into FDF strings.
const std::vector<std::pair<const char*, const char*>> kFill = {
    {"Name", "Anna"}, {"name", "Berta"}, {"Total", "1234"}, {"Comment", "Zeile"}, {"Code", "AB12"}, {"Short", "abcde"}};

TEST(FormFillerTools, FillingEqualsPdftkAndTextSitsInItsWidget)
{
  FV_REQUIRE_TOOL("pdftk");
  FV_REQUIRE_TOOL("qpdf");
  FV_REQUIRE_TOOL("pdftotext");
  const QString dir = FvTestTempDir();
  TForm f;
  // Saved before any filling, so that pdftk starts from the same blank form as the filler.
  f.Doc->SaveToFile(dir + QStringLiteral("/blank.pdf"));

  TpdfFormFiller filler(f.Doc.get());
  QByteArray fdf = "%FDF-1.2\n1 0 obj\n<< /FDF << /Fields [\n";
  for (auto [name, value] : kFill) {
    filler.SetText(QString::fromUtf8(name), QString::fromUtf8(value));
    fdf += "<< /T (" + QByteArray(name) + ") /V (" + QByteArray(value) + ") >>\n";
  }
  filler.SetChecked(QStringLiteral("Agree"), true);
  filler.SetChoice(QStringLiteral("Land"), QStringLiteral("fr"));
  filler.SetRadio(QStringLiteral("Farbe"), QStringLiteral("Blau"));
  filler.Finish();
  // Button states are written as names with a slash, the choice as a string. The names must be
  // those the filler uses, "Yes" and "Blau", for the two results to be comparable.
  fdf += "<< /T (Agree) /V /Yes >>\n<< /T (Land) /V (fr) >>\n<< /T (Farbe) /V /Blau >>\n] >> >>\nendobj\ntrailer\n<< /Root 1 0 R >>\n%%EOF\n";
  const QString ours = dir + QStringLiteral("/ours.pdf");
  f.Doc->SaveToFile(ours);
  ASSERT_TRUE(FvTestWriteFile(dir + QStringLiteral("/data.fdf"), fdf));
  const QString theirs = dir + QStringLiteral("/pdftk.pdf");
  const TFvToolResult t = FvTestRunTool(QStringLiteral("pdftk"), {dir + QStringLiteral("/blank.pdf"), QStringLiteral("fill_form"),
                                                                  dir + QStringLiteral("/data.fdf"), QStringLiteral("output"), theirs});
  ASSERT_EQ(t.ExitCode, 0) << t.Stderr.toStdString();

  EXPECT_EQ(PdftkValues(ours), PdftkValues(theirs));
  EXPECT_EQ(QpdfValues(ours), QpdfValues(theirs));
  // Two empty maps would also be equal, so one known value proves that the dump was really read.
  EXPECT_EQ(PdftkValues(ours)["Name"], "Anna");

  const TFvToolResult check = FvTestRunTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), ours});
  EXPECT_EQ(check.ExitCode, 0) << check.Stdout.toStdString() << check.Stderr.toStdString();

  // Every filled word inside its widget (pdftotext counts y from the top of the page).
  const TFvToolResult words = FvTestRunTool(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), ours, QStringLiteral("-")});
  ASSERT_EQ(words.ExitCode, 0);
  const QString html = QString::fromUtf8(words.Stdout);
  for (auto [name, value] : kFill) {
    const TpdfRect r = filler.FindField(QString::fromUtf8(name))->Widgets[0].Rect;
    bool found = false;
    QString text = QString::fromUtf8(value);
    // Comb fields draw one character per cell.
    if (QByteArray(name) == "Code") text = text.left(1);
    QRegularExpression re(QStringLiteral("<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">") +
                          QRegularExpression::escape(text) + QStringLiteral("</word>"));
    // The same text may occur in several places, so one match inside the widget is enough.
    for (auto it = re.globalMatch(html); it.hasNext();) {
      const auto m = it.next();
      // Flips y on the 792-point page: a word from yMin 74 to yMax 90 becomes 702 to 718, inside
      // the Name widget from 700 to 720. The larger yMax gives the lower edge. Half a point of
      // tolerance is allowed on each side.
      const double x0 = m.captured(1).toDouble(), y0 = 792 - m.captured(4).toDouble();
      const double x1 = m.captured(3).toDouble(), y1 = 792 - m.captured(2).toDouble();
      found = found || (x0 >= r.Left - 0.5 && x1 <= r.Right + 0.5 && y0 >= r.Bottom - 0.5 && y1 <= r.Top + 0.5);
    }
    EXPECT_TRUE(found) << name << " " << value;
  }
}

// Likeness of two images in decibels, higher meaning closer. Images of different size give 0,
// which also fails the check when one of them could not be loaded. Identical images give 99,
// because a mean error of 0 cannot be divided by.
double Psnr(const QImage& A, const QImage& B)
{
  if (A.size() != B.size()) return 0;
  const QImage a = A.convertToFormat(QImage::Format_RGB888), b = B.convertToFormat(QImage::Format_RGB888);
  double sum = 0;
  for (int y = 0; y < a.height(); ++y) {
    // Rows are fetched one by one because QImage pads them to four bytes. Only the width times 3
    // colour bytes are compared, never the padding.
    const uchar* pa = a.constScanLine(y);
    const uchar* pb = b.constScanLine(y);
    for (int x = 0; x < a.width() * 3; ++x) sum += (pa[x] - pb[x]) * (pa[x] - pb[x]);
  }
  const double mse = sum / (a.width() * a.height() * 3.0);
  return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

TEST(FormFillerTools, FlatteningLooksLikeQpdfsAndLeavesNoFields)
{
  FV_REQUIRE_TOOL("qpdf");
  FV_REQUIRE_TOOL("pdftoppm");
  // A folder of its own, since the filling test also writes a file named ours.pdf.
  const QString dir = FvTestTempDir() + QStringLiteral("/flat");
  QDir().mkpath(dir);
  TForm f;
  {
    // The block ends the first filler before the file is saved. Flattening then uses a new filler
    // that reads the filled fields from the document, not from earlier state.
    TpdfFormFiller filler(f.Doc.get());
    for (auto [name, value] : kFill) filler.SetText(QString::fromUtf8(name), QString::fromUtf8(value));
    filler.SetChecked(QStringLiteral("Agree"), true);
    filler.SetRadio(QStringLiteral("Farbe"), QStringLiteral("Rot"));
    filler.Finish();
  }
  const QString filled = dir + QStringLiteral("/filled.pdf");
  // This state is the common starting point: qpdf flattens the saved file, the second filler the
  // document in memory.
  f.Doc->SaveToFile(filled);
  {
    TpdfFormFiller filler(f.Doc.get());
    filler.Flatten();
    filler.Finish();
  }
  const QString ours = dir + QStringLiteral("/ours.pdf");
  const QString theirs = dir + QStringLiteral("/qpdf.pdf");
  f.Doc->SaveToFile(ours);
  const TFvToolResult q = FvTestRunTool(QStringLiteral("qpdf"), {QStringLiteral("--generate-appearances"),
                                                                 QStringLiteral("--flatten-annotations=all"), filled, theirs});
  // qpdf exits with 3 when it succeeded with warnings.
  ASSERT_TRUE(q.ExitCode == 0 || q.ExitCode == 3) << q.Stderr.toStdString();
  // With -singlefile, pdftoppm appends .png to the given output name, so ours.pdf becomes
  // ours.pdf.png. At 100 dpi the page measures 850 by 1100 pixels.
  for (const QString& p : {ours, theirs}) {
    const TFvToolResult r = FvTestRunTool(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("100"),
                                                                       QStringLiteral("-png"), QStringLiteral("-singlefile"), p, p});
    ASSERT_EQ(r.ExitCode, 0) << r.Stderr.toStdString();
  }
  const QImage a(ours + QStringLiteral(".png")), b(theirs + QStringLiteral(".png"));
  ASSERT_FALSE(a.isNull());
  // 30 dB allows a mean squared error of about 65, or roughly 8 of 255 levels per channel, which
  // leaves room for small differences in glyph placement.
  EXPECT_GE(Psnr(a, b), 30.0);
  // Something was drawn at all: the page is not blank.
  QImage white(a.size(), QImage::Format_RGB888);
  white.fill(Qt::white);
  // Two blank pages would pass the comparison above. Below 40 dB the mean squared error against
  // white exceeds about 6.5, so there must be visible marks.
  EXPECT_LT(Psnr(a, white), 40);
  EXPECT_TRUE(QpdfValues(ours).empty());
  const TFvToolResult check = FvTestRunTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), ours});
  EXPECT_EQ(check.ExitCode, 0) << check.Stdout.toStdString();
}

}  // namespace
