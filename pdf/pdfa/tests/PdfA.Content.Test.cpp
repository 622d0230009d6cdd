// The validator's content walk and what it hands on: q nesting, painting with the initial
// grey, unknown operators, inline images, named resources, graphics-state dictionaries, images
// and form XObjects; then the page, annotation and action rules.
#include "pdf/pdfa/Folvane.PdfA.Validator.h"

#include "pdf/core/Folvane.Document.h"
#include "pdf/pdfa/tests/Pdfa.Test.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace {

QString Rules(const TValidator& V)
{
  QStringList out;
  // Issues appear in the order they were first reported, so expected strings with two rules also
  // fix the order of the checks.
  for (const TpdfAIssue& i : V.Issues()) out << i.Rule();
  return out.join(u' ');
}

// The class does not derive from a GoogleTest class, so it can be combined with testing::Test as
// well as with TestWithParam.
class PdfAContentFixture {
protected:
  PdfAContentFixture()
  {
    FPage = FDoc.InsertPage(0, TpdfRect::Create(0, 0, 100, 100));
    // The resources hang in the catalog, so the document owns them. The pointers here are borrowed
    // and stay valid as long as FDoc does.
    FResources = FDoc.Catalog()->Put(QStringLiteral("Res"), std::make_unique<TpdfDict>());
  }
  TpdfDict* Category(const char* AName)
  {
    const QString name = QString::fromLatin1(AName);
    // An existing category is used again, so forms added one after another collect in one XObject
    // dictionary and do not replace each other.
    if (auto* d = PdfAs<TpdfDict>(FResources->Get(name))) return d;
    return FResources->Put(name, std::make_unique<TpdfDict>());
  }
  // A form XObject with the content and, unless nullptr, its own (empty) resources.
  void AddForm(const char* AName, const QByteArray& AContent, bool AOwnResources)
  {
    auto s = std::make_unique<TpdfStream>(nullptr, AContent);
    s->Dict()->PutName(QStringLiteral("Subtype"), QStringLiteral("Form"));
    // The choice matters: empty resources of its own mean the form needs none, while a form
    // without the entry has to borrow names from whoever draws it, which FormBorrowsFont expects
    // to be reported.
    if (AOwnResources) s->Dict()->Put(QStringLiteral("Resources"), std::make_unique<TpdfDict>());
    Category("XObject")->Put(QString::fromLatin1(AName), PdfAddRef(FDoc, std::move(s)));
  }
  TpdfDocument FDoc;
  TpdfPage* FPage = nullptr;
  TpdfDict* FResources = nullptr;
};

struct TContentCase {
  const char* Name;
  int Part;
  bool Defaults;  // ICC-based Default spaces for every family in force
  const char* Content;
  const char* Rules;
};

class PdfAContentTest : public PdfAContentFixture, public testing::TestWithParam<TContentCase> {};

TEST_P(PdfAContentTest, ReportsRules)
{
  const TContentCase& c = GetParam();
  auto font = std::make_unique<TpdfDict>();
  font->PutName(QStringLiteral("Type"), QStringLiteral("Font"));
  font->PutName(QStringLiteral("Subtype"), QStringLiteral("Type1"));
  font->PutName(QStringLiteral("BaseFont"), QStringLiteral("Helvetica"));
  // The font is not embedded, but FormBorrowsFont expects only the rule about missing resources,
  // so the content walk is not where that would show up.
  Category("Font")->Put(QStringLiteral("F1"), std::move(font));
  AddForm("Fill", "0 0 1 1 re f", true);
  AddForm("Borrow", "BT /F1 12 Tf ET", false);
  // The form nests 28 levels by itself, which passes at page level. Drawing it starts one level
  // deeper, so it reaches 29 and is reported.
  AddForm("Deep", QByteArray("q ").repeated(28) + QByteArray("Q ").repeated(28), true);
  // Part 4 is made without a level letter, the others with B.
  TValidator v(FDoc, TpdfAFlavour::Make(c.Part, c.Part == 4 ? QChar() : QChar(u'B')));
  const TDefaultSpaces defaults{c.Defaults, c.Defaults, c.Defaults};
  v.CheckContent(QByteArray(c.Content), FResources, defaults, 0, false, false);
  EXPECT_EQ(Rules(v), QString::fromLatin1(c.Rules));
}

// Defaults are on where colour would only add noise to the expected rules. A page's initial colour
// is gray and counts when something is painted with it: the plain fill is reported, invisible text
// is not. Q brings the initial gray back, so "q 1 0 0 rg Q" and then a fill gives the RGB issue
// first and the gray one second. BX and EX do not excuse an unknown operator.
const TContentCase kContentCases[] = {
    {"Nesting28Passes", 2, true, "q q q q q q q q q q q q q q q q q q q q q q q q q q q q Q", ""},
    {"Nesting29Reported", 2, true, "q q q q q q q q q q q q q q q q q q q q q q q q q q q q q", "6.1.13-8"},
    {"FormStartsOneDeeper", 2, true, "/Deep Do", "6.1.13-8"},
    {"FillWithInitialGray", 2, false, "0 0 1 1 re f", "6.2.4.3-4"},
    {"FillAfterColourSet", 2, false, "/DeviceRGB cs 1 0 0 sc 0 0 1 1 re f", "6.2.4.3-2"},
    {"ColourForgottenAtQ", 1, false, "q 1 0 0 rg Q 0 0 1 1 re f", "6.2.3.3-1 6.2.3.3-3"},
    {"FormInheritsColourSet", 2, false, "/Fill Do", ""},
    {"InvisibleTextNoGray", 2, false, "BT 3 Tr (a) Tj ET", ""},
    {"UnknownOperatorInBX", 2, true, "BX 1 2 foo EX", "6.2.2-1"},
    {"InlineLzw", 2, true, "BI /W 1 /H 1 /BPC 8 /CS /G /F /LZW ID x EI", "6.1.10-1"},
    {"InlineAllowedChain", 2, true, "BI /W 1 /H 1 /BPC 8 /CS /G /F [/AHx /Fl] ID 00> EI", ""},
    {"InlineInterpolate", 1, true, "BI /W 1 /H 1 /BPC 8 /CS /G /I true ID x EI", "6.2.4-3"},
    {"BadRenderingIntent", 2, true, "/Foo ri", "6.2.6-1"},
    {"MissingSpacePart2", 2, true, "/CS9 cs", ""},
    {"MissingSpacePart4", 4, true, "/CS9 cs", "6.2.2-3"},
    {"FormBorrowsFont", 2, true, "/Borrow Do", "6.2.2-2"},
};
INSTANTIATE_TEST_SUITE_P(Pdfa, PdfAContentTest, testing::ValuesIn(kContentCases),
                         [](const auto& I) { return std::string(I.param.Name); });

struct TStateCase {
  const char* Name;
  int Part;
  const char* Key;
  const char* Value;  // a name, or a number when it starts with a digit
  const char* Rules;
};

class PdfAExtGStateTest : public testing::TestWithParam<TStateCase> {};

TEST_P(PdfAExtGStateTest, JudgesEntry)
{
  const TStateCase& c = GetParam();
  TpdfDocument doc;
  TpdfDict state;
  const QString key = QString::fromLatin1(c.Key);
  const QString value = QString::fromLatin1(c.Value);
  // The first character decides the kind, so a value must not be empty.
  if (value.front().isDigit())
    state.PutReal(key, value.toDouble());
  else if (key == u"HT") {
    auto ht = std::make_unique<TpdfDict>();
    // The type follows a leading letter, which keeps "T6" from being taken for a number above;
    // mid(1) leaves 6.
    ht->PutInt(QStringLiteral("HalftoneType"), value.mid(1).toInt());
    state.Put(key, std::move(ht));
  } else
    state.PutName(key, value);
  TValidator v(doc, TpdfAFlavour::Make(c.Part, c.Part == 4 ? QChar() : QChar(u'B')));
  v.CheckExtGState(&state);
  // The second call with the same dictionary must add nothing, which the Count of 1 below
  // confirms. The dictionary stays at one address for both calls.
  v.CheckExtGState(&state);
  EXPECT_EQ(Rules(v), QString::fromLatin1(c.Rules));
  if (!v.Issues().empty()) {
    EXPECT_EQ(v.Issues()[0].Count, 1);
  }
}

const TStateCase kStateCases[] = {
    {"Tr2Default", 2, "TR2", "Default", ""},
    {"Tr2Named", 2, "TR2", "Identity", "6.2.5-2"},
    {"MultiplyPart1", 1, "BM", "Multiply", "6.4-4"},
    {"MultiplyPart2", 2, "BM", "Multiply", ""},
    {"LuminosityPart4", 4, "BM", "Luminosity", ""},
    {"UnknownBlendPart2", 2, "BM", "Foo", "6.2.10-1"},
    {"OpacityNearlyOne", 1, "CA", "0.9999999", ""},
    {"OpacityHalf", 1, "CA", "0.5", "6.4-5"},
    {"FillOpacityHalfPart2", 2, "ca", "0.5", ""},
    {"HalftoneType6Part2", 2, "HT", "T6", "6.2.5-4"},
    {"HalftoneType6Part1", 1, "HT", "T6", ""},
    {"HalftoneType5Part2", 2, "HT", "T5", ""},
    {"IntentBad", 1, "RI", "Vivid", "6.2.9-1"},
};
INSTANTIATE_TEST_SUITE_P(Pdfa, PdfAExtGStateTest, testing::ValuesIn(kStateCases),
                         [](const auto& I) { return std::string(I.param.Name); });

class PdfAImageTest : public PdfAContentFixture, public testing::Test {
protected:
  TpdfStream* Image(int ABits, bool AMask)
  {
    auto s = std::make_unique<TpdfStream>(nullptr, QByteArray());
    s->Dict()->PutName(QStringLiteral("Subtype"), QStringLiteral("Image"));
    s->Dict()->PutInt(QStringLiteral("BitsPerComponent"), ABits);
    if (AMask)
      s->Dict()->PutBool(QStringLiteral("ImageMask"), true);
    else
      s->Dict()->PutName(QStringLiteral("ColorSpace"), QStringLiteral("DeviceRGB"));
    auto* raw = s.get();
    // The fixture keeps every stream until the test ends, so the returned pointers stay valid and
    // no two images of a test share an address.
    FKeep.push_back(std::move(s));
    return raw;
  }
  std::vector<std::unique_ptr<TpdfStream>> FKeep;
};

TEST_F(PdfAImageTest, BitsPerComponentPerPart)
{
  TpdfStream* deep = Image(16, false);
  TpdfStream* odd = Image(12, false);
  TValidator v1(FDoc, TpdfAFlavour::Make(1, u'B'));
  // With all defaults in force the DeviceRGB of the image is covered, so only the bit depth can be
  // reported.
  v1.CheckImage(deep, nullptr, {true, true, true});
  EXPECT_EQ(Rules(v1), QStringLiteral("6.2.4-4"));
  TValidator v2(FDoc, TpdfAFlavour::Make(2, u'B'));
  v2.CheckImage(deep, nullptr, {true, true, true});
  EXPECT_EQ(Rules(v2), QString());
  v2.CheckImage(odd, nullptr, {true, true, true});
  // A mask needs one bit per component, so two bits are reported under a rule of their own. It has
  // no colour space, hence no defaults are needed.
  v2.CheckImage(Image(2, true), nullptr, {});
  EXPECT_EQ(Rules(v2), QStringLiteral("6.2.8-4 6.2.8-5"));
}

TEST_F(PdfAImageTest, JudgedOnceButColourAtEveryUse)
{
  TpdfStream* image = Image(8, false);
  image->Dict()->PutBool(QStringLiteral("Interpolate"), true);
  TValidator v(FDoc, TpdfAFlavour::Make(2, u'B'));
  // DefaultRGB is in force for even i only. Of the 30 uses, the 15 odd ones report the colour,
  // while the interpolation flag is judged at the first use and not again.
  for (int i = 0; i < 30; ++i) v.CheckImage(image, nullptr, {i % 2 == 0, false, false});
  ASSERT_EQ(Rules(v), QStringLiteral("6.2.8-3 6.2.4.3-2"));
  EXPECT_EQ(v.Issues()[0].Count, 1);
  EXPECT_EQ(v.Issues()[1].Count, 15);
}

TEST_F(PdfAImageTest, SelfDrawingFormIsWalkedOnce)
{
  // The form draws itself and has no resources of its own, so its name has to be found through the
  // caller. Walking it again at each Do would never end; the Count of 1 shows a single walk.
  AddForm("Loop", "/Loop Do 0 0 1 1 re f", false);
  TValidator v(FDoc, TpdfAFlavour::Make(2, u'B'));
  v.CheckContent("/Loop Do", FResources, {}, 0, false, false);
  EXPECT_EQ(Rules(v), QStringLiteral("6.2.2-2"));
  EXPECT_EQ(v.Issues()[0].Count, 1);
}

class PdfAPageTest : public PdfAContentFixture, public testing::Test {
protected:
  TpdfDict* AddAnnot(const char* ASubtype)
  {
    auto a = std::make_unique<TpdfDict>();
    a->PutName(QStringLiteral("Subtype"), QString::fromLatin1(ASubtype));
    auto r = std::make_unique<TpdfArray>();
    for (int x : {0, 0, 10, 10}) r->AddInt(x);
    a->Put(QStringLiteral("Rect"), std::move(r));
    // The page takes over the annotation, and the returned pointer lets a test change it later. No
    // flags and no appearance are set, so both are missing unless a test adds them.
    return FPage->Annotations(true)->Add(std::move(a));
  }
};

TEST_F(PdfAPageTest, TinyMediaBoxReportedInPart2Only)
{
  // The page of the fixture measures 100 by 100 and would pass, so this test needs its own
  // document. A width of 2 is enough for the issue, although the height is fine.
  TpdfDocument doc;
  doc.InsertPage(0, TpdfRect::Create(0, 0, 2, 100));
  TValidator v2(doc, TpdfAFlavour::Make(2, u'B'));
  v2.CheckPages();
  EXPECT_EQ(Rules(v2), QStringLiteral("6.1.13-11"));
  TValidator v1(doc, TpdfAFlavour::Make(1, u'B'));
  v1.CheckPages();
  EXPECT_EQ(Rules(v1), QString());
}

TEST_F(PdfAPageTest, AnnotationFlagsAndAppearance)
{
  AddAnnot("Popup");
  TpdfDict* text = AddAnnot("Text");
  TValidator v(FDoc, TpdfAFlavour::Make(2, u'B'));
  v.CheckAnnotations();
  // Both issues come from the Text annotation, which lacks flags and an appearance. The Popup
  // lacks them too, but is exempt.
  EXPECT_EQ(Rules(v), QStringLiteral("6.3.2-1 6.3.3-1"));
  // The value 4 is the print flag and 2 the hidden flag. With flags now present, the first issue
  // changes from missing to wrong flags, and the missing appearance remains.
  text->PutInt(QStringLiteral("F"), 4 | 2);
  TValidator hidden(FDoc, TpdfAFlavour::Make(2, u'B'));
  hidden.CheckAnnotations();
  EXPECT_EQ(Rules(hidden), QStringLiteral("6.3.2-2 6.3.3-1"));
  AddAnnot("Movie");
  TValidator v1(FDoc, TpdfAFlavour::Make(1, u'B'));
  v1.CheckAnnotations();
  // The hidden Text annotation comes first in the array and gives the flag issue; Movie gives the
  // issue about its type. Part 1 reports no missing appearance for either.
  EXPECT_EQ(Rules(v1), QStringLiteral("6.5.3-2 6.5.2-1"));
}

TEST_F(PdfAPageTest, ActionTypesPerPartAndNextChain)
{
  auto action = std::make_unique<TpdfDict>();
  action->PutName(QStringLiteral("S"), QStringLiteral("Named"));
  action->PutName(QStringLiteral("N"), QStringLiteral("Print"));
  auto script = std::make_unique<TpdfDict>();
  script->PutName(QStringLiteral("S"), QStringLiteral("JavaScript"));
  // The script can be reached only through Next, so it is found only if the check follows the
  // chain beyond the first action.
  action->Put(QStringLiteral("Next"), std::move(script));
  FDoc.Catalog()->Put(QStringLiteral("OpenAction"), std::move(action));
  TValidator v2(FDoc, TpdfAFlavour::Make(2, u'B'));
  v2.CheckDocumentActions();
  // The named action Print is reported first and the script after it, in the order of the chain.
  EXPECT_EQ(Rules(v2), QStringLiteral("6.5.1-2 6.5.1-1"));
  TValidator v4(FDoc, TpdfAFlavour::Make(4, QChar()));
  v4.CheckDocumentActions();
  // Part 4 reports just one issue for the same chain.
  EXPECT_EQ(Rules(v4), QStringLiteral("6.6.1-2"));
}

}  // namespace
