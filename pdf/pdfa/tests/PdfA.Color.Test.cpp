// The validator's output-intent and colour checks: profile headers, several intents, ICC
// spaces against N, Default spaces in force, device colours and DeviceN colorants.
#include "pdf/pdfa/Folvane.PdfA.Validator.h"

#include "pdf/core/Folvane.Document.h"
#include "pdf/pdfa/tests/Pdfa.Test.h"

#include <gtest/gtest.h>

namespace {

// A profile header of 128 bytes: major version, device class and colour space.
QByteArray Profile(int AVersion, const char* AClass, const char* ASpace)
{
  // Everything not set below stays zero. Both replacements swap four bytes for four, so the length
  // remains 128, the size ShortProfileHasNoSignature shows to matter.
  QByteArray p(128, '\0');
  p[8] = char(AVersion);
  p.replace(12, 4, AClass, 4);
  // Signatures are exactly four bytes, so shorter names carry a trailing blank, as in "RGB " and
  // "Lab ". The explicit length of 4 reads that many bytes from the argument, so a shorter string
  // must not be passed.
  p.replace(16, 4, ASpace, 4);
  return p;
}

// Output tells whether the profile is judged as the target of an output intent (true) or as the
// source of an ICC-based colour space (false).
struct TIccCase { const char* Name; int Version; const char* Class; const char* Space; int Part; bool Output; bool Usable; };
class PdfAIccHeaderTest : public testing::TestWithParam<TIccCase> {};
TEST_P(PdfAIccHeaderTest, JudgesHeader)
{
  const TIccCase& c = GetParam();
  QString signature;
  EXPECT_EQ(IccProfileUsable(Profile(c.Version, c.Class, c.Space), c.Part, c.Output, signature), c.Usable);
  // The signature is filled in for refused profiles too, so a caller must go by the return value
  // and not by whether a signature came back.
  EXPECT_EQ(signature, QLatin1String(c.Space, 4));
}
// The rows come in contrasting groups. Version 4 fails for part 1 and passes for part 2, and
// version 5 fails for part 4. A scanner or Lab profile passes as a colour space but not as an
// output profile. The link class fails even as a colour space.
const TIccCase kIccCases[] = {
    {"SrgbV2_Part1", 2, "mntr", "RGB ", 1, true, true},
    {"SrgbV4_Part1", 4, "mntr", "RGB ", 1, true, false},
    {"SrgbV4_Part2", 4, "mntr", "RGB ", 2, true, true},
    {"SrgbV5_Part4", 5, "mntr", "RGB ", 4, true, false},
    {"ScannerAsOutput", 2, "scnr", "RGB ", 2, true, false},
    {"ScannerAsSpace", 2, "scnr", "RGB ", 2, false, true},
    {"LabAsOutput", 2, "prtr", "Lab ", 2, true, false},
    {"LabAsSpace", 2, "spac", "Lab ", 2, false, true},
    {"LinkClass", 2, "link", "CMYK", 2, false, false},
};
INSTANTIATE_TEST_SUITE_P(Pdfa, PdfAIccHeaderTest, testing::ValuesIn(kIccCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(PdfAIccHeader, ShortProfileHasNoSignature)
{
  // The signature starts out as "x" to show that the call clears it. At 127 bytes the profile is
  // one byte short of a full header.
  QString signature = QStringLiteral("x");
  EXPECT_FALSE(IccProfileUsable(QByteArray(127, 'a'), 2, true, signature));
  EXPECT_TRUE(signature.isEmpty());
}

class PdfAColorTest : public testing::Test {
protected:
  void SetUp() override { FDoc.InsertPage(0, TpdfRect::Create(0, 0, 100, 100)); }

  // N is given separately from the header, so a test can make the two disagree, as
  // IccSpaceJudgedOnceAgainstN does with a CMYK profile and N = 3.
  std::unique_ptr<TpdfRef> ProfileStream(const QByteArray& AData, int AN = 3)
  {
    auto s = std::make_unique<TpdfStream>(nullptr, AData);
    s->Dict()->PutInt(QStringLiteral("N"), AN);
    return PdfAddRef(FDoc, std::move(s));
  }
  std::unique_ptr<TpdfDict> Intent(const char* AS, std::unique_ptr<TpdfRef> AProfile)
  {
    auto d = std::make_unique<TpdfDict>();
    d->PutName(QStringLiteral("Type"), QStringLiteral("OutputIntent"));
    d->PutName(QStringLiteral("S"), QString::fromLatin1(AS));
    // A null profile leaves the entry out, which lets a test put DestOutputProfileRef there on its
    // own.
    if (AProfile) d->Put(QStringLiteral("DestOutputProfile"), std::move(AProfile));
    return d;
  }
  TpdfArray* Intents()
  {
    // A new empty array is put into the catalog at each call, so several intents for one document
    // have to be added through one returned pointer.
    auto* a = FDoc.Catalog()->Put(QStringLiteral("OutputIntents"), std::make_unique<TpdfArray>());
    return a;
  }
  // One rule number is listed per issue, in the order reported. Repeats that only raise an issue's
  // Count do not show here.
  QString Rules(TValidator& V)
  {
    QStringList out;
    for (const TpdfAIssue& i : V.Issues()) out << i.Rule();
    return out.join(u' ');
  }
  TpdfDocument FDoc;
};

TEST_F(PdfAColorTest, RgbIntentSetsSignatureAndCoversRgbAndGray)
{
  Intents()->Add(Intent("GTS_PDFA1", ProfileStream(Profile(2, "mntr", "RGB "))));
  TValidator v(FDoc, TpdfAFlavour::Make(2, u'B'));
  // The output intents have to be checked before any device colour, because the colour checks
  // depend on the output space found here.
  v.CheckOutputIntents();
  EXPECT_EQ(v.OutputCS(), QStringLiteral("RGB "));
  v.CheckDeviceColor(cfRGB, {});
  v.CheckDeviceColor(cfGray, {});
  EXPECT_EQ(Rules(v), QString());
  v.CheckDeviceColor(cfCMYK, {});
  // The same finding made twice stays one issue with a Count of 2.
  v.CheckDeviceColor(cfCMYK, {});
  ASSERT_EQ(v.Issues().size(), 1u);
  EXPECT_EQ(v.Issues()[0].Rule(), QStringLiteral("6.2.4.3-3"));
  EXPECT_EQ(v.Issues()[0].Count, 2);
  // The flags stand for RGB, CMYK and gray in that order, so this is a CMYK default. It covers the
  // colour and the Count stays at 2.
  v.CheckDeviceColor(cfCMYK, TDefaultSpaces{false, true, false});
  EXPECT_EQ(v.Issues()[0].Count, 2);
}

TEST_F(PdfAColorTest, NoIntentReportsGrayUnlessDefaultGray)
{
  TValidator v(FDoc, TpdfAFlavour::Make(1, u'B'));
  v.CheckOutputIntents();
  v.CheckDeviceColor(cfGray, TDefaultSpaces{false, false, true});
  EXPECT_EQ(Rules(v), QString());
  // With neither an intent nor a default space in force, gray is reported too; the call before
  // differs only in its DefaultGray flag.
  v.CheckDeviceColor(cfGray, {});
  EXPECT_EQ(Rules(v), QStringLiteral("6.2.3.3-3"));
}

TEST_F(PdfAColorTest, SharedProfilePassesCopiesAreReported)
{
  auto shared = ProfileStream(Profile(2, "prtr", "CMYK"));
  auto* a = Intents();
  // Clone returns the base type, hence the release and the cast back. Both intents now refer to
  // one and the same stream object.
  a->Add(Intent("GTS_PDFA1", std::unique_ptr<TpdfRef>(static_cast<TpdfRef*>(shared->Clone().release()))));
  a->Add(Intent("GTS_PDFX", std::move(shared)));
  {
    TValidator v(FDoc, TpdfAFlavour::Make(2, u'B'));
    v.CheckOutputIntents();
    EXPECT_EQ(Rules(v), QString());
    EXPECT_EQ(v.OutputCS(), QStringLiteral("CMYK"));
  }
  // The bytes are the same as before but the stream is a new object. Profiles are compared by
  // object and not by content, so this third intent is reported.
  a->Add(Intent("GTS_PDFX", ProfileStream(Profile(2, "prtr", "CMYK"))));
  // A validator keeps its issues and what it has learned, so the changed document needs a new one.
  TValidator v(FDoc, TpdfAFlavour::Make(2, u'B'));
  v.CheckOutputIntents();
  ASSERT_EQ(v.Issues().size(), 1u);
  EXPECT_EQ(v.Issues()[0].Message, QStringLiteral("Mehrere OutputIntents mit verschiedenen Profilen."));
}

TEST_F(PdfAColorTest, DestOutputProfileRefPerPart)
{
  auto pdfx = Intent("GTS_PDFX", nullptr);
  pdfx->Put(QStringLiteral("DestOutputProfileRef"), std::make_unique<TpdfDict>());
  auto pdfa = Intent("GTS_PDFA1", nullptr);
  pdfa->Put(QStringLiteral("DestOutputProfileRef"), std::make_unique<TpdfDict>());
  Intents()->Add(std::move(pdfx));
  // On a PDF/X intent the reference is reported for parts 2 and 3. On the PDF/A intent below, part
  // 2 accepts it and part 4 reports it.
  for (int part : {2, 3}) {
    TValidator v(FDoc, TpdfAFlavour::Make(part, u'B'));
    v.CheckOutputIntents();
    EXPECT_EQ(Rules(v), QStringLiteral("6.2.3-3"));
  }
  // The old array is removed first, so that the PDF/A intent is judged alone.
  FDoc.Catalog()->Remove(u"OutputIntents");
  Intents()->Add(std::move(pdfa));
  TValidator v2(FDoc, TpdfAFlavour::Make(2, u'B'));
  v2.CheckOutputIntents();
  EXPECT_EQ(Rules(v2), QString());
  TValidator v4(FDoc, TpdfAFlavour::Make(4, QChar()));
  v4.CheckOutputIntents();
  EXPECT_EQ(Rules(v4), QStringLiteral("6.2.3-3"));
}

TEST_F(PdfAColorTest, IccSpaceJudgedOnceAgainstN)
{
  auto cs = std::make_unique<TpdfArray>();
  cs->AddName(QStringLiteral("ICCBased"));
  // The header says CMYK, which has four components, while N says 3.
  cs->Add(ProfileStream(Profile(2, "prtr", "CMYK"), 3));
  TpdfObject* space = FDoc.Catalog()->Put(QStringLiteral("CS"), std::move(cs));
  TValidator v1(FDoc, TpdfAFlavour::Make(1, u'B'));
  v1.CheckColorSpace(space, nullptr, {});
  v1.CheckColorSpace(space, nullptr, {});
  ASSERT_EQ(v1.Issues().size(), 1u);
  EXPECT_EQ(v1.Issues()[0].Rule(), QStringLiteral("6.2.3.2-2"));
  // The second check of the same space adds nothing, so the Count stays at 1. Device colours
  // differ: they count at every use.
  EXPECT_EQ(v1.Issues()[0].Count, 1);
  TValidator v2(FDoc, TpdfAFlavour::Make(2, u'B'));
  v2.CheckColorSpace(space, nullptr, {});
  // Part 2 lets the same mismatch through without an issue.
  EXPECT_EQ(Rules(v2), QString());
}

TEST_F(PdfAColorTest, DefaultSpacesOfResourcesAndForms)
{
  auto icc = [&] {
    auto a = std::make_unique<TpdfArray>();
    a->AddName(QStringLiteral("ICCBased"));
    a->Add(ProfileStream(Profile(2, "mntr", "RGB ")));
    return a;
  };
  auto pageCs = std::make_unique<TpdfDict>();
  pageCs->Put(QStringLiteral("DefaultRGB"), icc());
  // The resources live on the stack and belong to no document, so they must stay alive as long as
  // the validator uses them.
  TpdfDict pageRes;
  pageRes.Put(QStringLiteral("ColorSpace"), std::move(pageCs));
  auto formCs = std::make_unique<TpdfDict>();
  auto spot = std::make_unique<TpdfArray>();
  // A Separation space is no replacement for device RGB, so the form has a DefaultRGB entry that
  // does not count.
  spot->AddName(QStringLiteral("Separation"));
  spot->Add(std::make_unique<TpdfDict>());
  formCs->Put(QStringLiteral("DefaultRGB"), std::move(spot));
  TpdfDict formRes;
  formRes.Put(QStringLiteral("ColorSpace"), std::move(formCs));

  TValidator v(FDoc, TpdfAFlavour::Make(2, u'B'));
  const TDefaultSpaces page = v.DefaultSpacesOf(&pageRes, {});
  EXPECT_TRUE(page.DefaultRGB);
  // The form is given the page's spaces as inherited ones, yet its own DefaultRGB takes their
  // place. An unsuitable entry therefore turns the flag off and does not fall back to the page's
  // good one.
  const TDefaultSpaces form = v.DefaultSpacesOf(&formRes, page);
  EXPECT_FALSE(form.DefaultRGB);
  TpdfName rgb(QStringLiteral("DeviceRGB"));
  // The same DeviceRGB name passes with the page's spaces and is reported with the form's.
  v.CheckColorSpace(&rgb, &pageRes, page);
  EXPECT_EQ(Rules(v), QString());
  v.CheckColorSpace(&rgb, &formRes, form);
  EXPECT_EQ(Rules(v), QStringLiteral("6.2.4.3-2"));
}

TEST_F(PdfAColorTest, CalibratedDefaultsAreDeviceIndependent)
{
  auto cal = [](const char* AFamily) {
    auto a = std::make_unique<TpdfArray>();
    a->AddName(QString::fromLatin1(AFamily));
    a->Add(std::make_unique<TpdfDict>());
    return a;
  };
  auto cs = std::make_unique<TpdfDict>();
  cs->Put(QStringLiteral("DefaultRGB"), cal("CalRGB"));
  cs->Put(QStringLiteral("DefaultGray"), cal("CalGray"));
  // CalRGB has three components and CMYK needs four, so this entry does not count, although the
  // same family is accepted for DefaultRGB.
  cs->Put(QStringLiteral("DefaultCMYK"), cal("CalRGB"));
  TpdfDict res;
  res.Put(QStringLiteral("ColorSpace"), std::move(cs));
  TValidator v(FDoc, TpdfAFlavour::Make(2, u'B'));
  const TDefaultSpaces spaces = v.DefaultSpacesOf(&res, {});
  EXPECT_TRUE(spaces.DefaultRGB);
  EXPECT_TRUE(spaces.DefaultGray);
  EXPECT_FALSE(spaces.DefaultCMYK);
}

TEST_F(PdfAColorTest, DeviceNSeparationAndNamedSpaces)
{
  // [/DeviceN [/Cyan /Spot1] /DeviceCMYK fn << /Colorants << /Spot2 ... >> >>]
  auto devn = std::make_unique<TpdfArray>();
  devn->AddName(QStringLiteral("DeviceN"));
  auto names = std::make_unique<TpdfArray>();
  // Cyan is a process colour and needs no entry of its own. Spot1 and Spot3 both lack one, since
  // the attributes describe only Spot2. The one issue expected names Spot1, the first of them,
  // with a Count of 1.
  names->AddName(QStringLiteral("Cyan")).AddName(QStringLiteral("Spot1")).AddName(QStringLiteral("Spot3"));
  devn->Add(std::move(names));
  devn->AddName(QStringLiteral("DeviceGray"));
  // The dictionary only fills the place of the tint function, so that the attributes end up as the
  // fifth element, where a DeviceN space keeps them.
  devn->Add(std::make_unique<TpdfDict>());
  auto attrs = std::make_unique<TpdfDict>();
  auto colorants = std::make_unique<TpdfDict>();
  colorants->Put(QStringLiteral("Spot2"), std::make_unique<TpdfArray>());
  attrs->Put(QStringLiteral("Colorants"), std::move(colorants));
  devn->Add(std::move(attrs));

  auto sepAll = std::make_unique<TpdfArray>();
  sepAll->AddName(QStringLiteral("Separation")).AddName(QStringLiteral("All")).AddName(QStringLiteral("DeviceCMYK"));

  auto spaces = std::make_unique<TpdfDict>();
  spaces->PutName(QStringLiteral("CS0"), QStringLiteral("CS1"));
  spaces->PutName(QStringLiteral("CS1"), QStringLiteral("DeviceCMYK"));
  TpdfDict res;
  res.Put(QStringLiteral("ColorSpace"), std::move(spaces));

  TValidator v(FDoc, TpdfAFlavour::Make(2, u'B'));
  v.CheckOutputIntents();
  v.CheckColorSpace(devn.get(), nullptr, {});
  ASSERT_EQ(v.Issues().size(), 2u) << Rules(v).toStdString();
  EXPECT_EQ(v.Issues()[0].Message, QStringLiteral("DeviceN: Schmuckfarbe ohne /Colorants-Eintrag: Spot1"));
  EXPECT_EQ(v.Issues()[0].Count, 1);
  EXPECT_EQ(v.Issues()[1].Rule(), QStringLiteral("6.2.4.3-4"));  // the alternate DeviceGray
  const size_t before = v.Issues().size();
  v.CheckColorSpace(sepAll.get(), nullptr, {});
  TpdfName cs0(QStringLiteral("CS0"));
  v.CheckColorSpace(&cs0, &res, {});
  // Neither the separation All nor CS0, which leads to another name and not straight to a device
  // space, may add an issue.
  EXPECT_EQ(v.Issues().size(), before) << Rules(v).toStdString();
}

TEST_F(PdfAColorTest, SelfReferencingIndexedSpaceEnds)
{
  auto indexed = std::make_unique<TpdfArray>();
  indexed->AddName(QStringLiteral("Indexed"));
  // The array needs an object number before it can refer to itself, so it is stored first and then
  // completed as [/Indexed n 0 R], with n being its own number.
  const int32_t num = FDoc.AddObject(std::move(indexed));
  auto* stored = PdfAs<TpdfArray>(FDoc.GetObject(num));
  stored->Add(std::make_unique<TpdfRef>(num, 0));
  TValidator v(FDoc, TpdfAFlavour::Make(2, u'B'));
  // The base space is the array itself, so following it without a guard would recurse for ever.
  // The check has to return, and it reports nothing.
  v.CheckColorSpace(stored, nullptr, {});
  EXPECT_TRUE(v.Issues().empty());
}

}  // namespace
