/*
 * Tests how PDF colour space definitions are loaded, converted to RGB and split into inks. TSpaces
 * turns definitions written as PDF text into objects of a small document and passes them to
 * TpdfColorSpace::Load; tables of cases then check kind, component count, colour and ink amounts.
 * Streams must be registered with AddStream before a definition names them. The ink tests check
 * each case twice, once through direct calls and once through the per-thread plate mode, which
 * they end again so that later conversions give colours. Further tests cover ICC profiles with
 * their fallbacks and definitions that refer to themselves.
 */
#include "pdf/text/Folvane.ColorSpace.h"

#include "pdf/core/Folvane.Document.h"
#include "pdf/core/Folvane.Parser.h"
#include "pdf/text/Folvane.IccTransform.h"
#include "pdf/text/tests/Icc.TestProfiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

std::unique_ptr<TpdfObject> ParsePdf(const std::string& AText)
{
  TpdfParser parser(QByteArray::fromStdString(AText));
  return parser.ParseObject();
}

// A document that holds the objects a definition refers to; "@name@" in a definition is
// replaced by the reference to the stream registered under that name.
class TSpaces {
public:
  // ADict must be the text of a dictionary, because the cast below is unchecked. It is parsed as
  // it stands, so "@name@" is not replaced inside it.
  void AddStream(const std::string& AName, const std::string& ADict, const QByteArray& AData)
  {
    std::unique_ptr<TpdfObject> dict = ParsePdf(ADict);
    const int32_t num = FDoc.AddObject(std::make_unique<TpdfStream>(
        std::unique_ptr<TpdfDict>(static_cast<TpdfDict*>(dict.release())), AData));
    // Stores the placeholder with its text, for example "@rgb@" with "7 0 R" when the document
    // gave the stream number 7. The closing "@" keeps "@rgb@" from matching inside "@rgbNoN@".
    FRefs.emplace_back("@" + AName + "@", std::to_string(num) + " 0 R");
  }
  int32_t AddObject(const std::string& AText) { return FDoc.AddObject(ParsePdf(Expand(AText))); }
  // Swaps the object but keeps its number. A definition that refers to itself needs this: its
  // number is known only after AddObject, so a null goes in first and is replaced afterwards.
  void Replace(int32_t ANum, const std::string& AText) { FDoc.ReplaceObject(ANum, ParsePdf(Expand(AText))); }

  std::unique_ptr<TpdfColorSpace> Load(const std::string& AText, const std::string& AResources = std::string())
  {
    // The parsed definition and resources stay in FKeep until the TSpaces goes, so pointers to
    // them hold even after the vector grows, as it moves only the owning pointers.
    FKeep.push_back(ParsePdf(Expand(AText)));
    TpdfDict* resources = nullptr;
    if (!AResources.empty()) {
      FKeep.push_back(ParsePdf(Expand(AResources)));
      resources = FKeep.back()->As<TpdfDict>();
    }
    // With resources the last entry is the resource dictionary and the definition is the one
    // before it; without them the definition is last. A first call with resources leaves two
    // entries and passes entry 0.
    return TpdfColorSpace::Load(&FDoc, FKeep[FKeep.size() - (resources ? 2 : 1)].get(), resources);
  }
  TpdfDocument& Doc() { return FDoc; }

private:
  std::string Expand(std::string AText) const
  {
    // Repeats until a placeholder no longer occurs, so a name may be used more than once in a
    // text. The loop ends because the inserted reference holds no "@". An unregistered name stays
    // in the text as it is.
    for (const auto& [key, ref] : FRefs)
      for (size_t at; (at = AText.find(key)) != std::string::npos;) AText.replace(at, key.size(), ref);
    return AText;
  }
  TpdfDocument FDoc;
  std::vector<std::pair<std::string, std::string>> FRefs;
  std::vector<std::unique_ptr<TpdfObject>> FKeep;
};

void ExpectRgb(const TpdfRGB& AGot, double R, double G, double B, double ATolerance = 1e-9)
{
  EXPECT_NEAR(AGot.R, R, ATolerance);
  EXPECT_NEAR(AGot.G, G, ATolerance);
  EXPECT_NEAR(AGot.B, B, ATolerance);
}

// Exponent 1 makes this a straight line from no ink to C1: tint t gives the CMYK (0.8t, 0.3t, 0,
// 0.1t). A tint of 0.5 is thus 0.4 cyan, 0.15 magenta and 0.05 black, the amounts the ink cases
// expect.
const char* const kTintCmyk = "<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [0.8 0.3 0 0.1] /N 1 >>";

// --- Families, components and fallbacks -----------------------------------------------------

struct TLoadCase {
  const char* Name;
  std::string Definition;
  TpdfColorSpaceKind Kind;
  int32_t Components;
  // May hold fewer or more values than Components: missing ones count as 0 and surplus ones are
  // ignored, as in DeviceRGB with four values.
  std::vector<double> Comps;
  TpdfRGB Rgb;
};

class PdfColorSpaceLoad : public testing::TestWithParam<TLoadCase> {};

TEST_P(PdfColorSpaceLoad, KindComponentsAndColour)
{
  const TLoadCase& c = GetParam();
  TSpaces spaces;
  const std::unique_ptr<TpdfColorSpace> cs = spaces.Load(c.Definition);
  ASSERT_TRUE(cs);
  EXPECT_EQ(cs->Kind(), c.Kind);
  EXPECT_EQ(cs->Components(), c.Components);
  EXPECT_FALSE(cs->HasIcc());
  // The tolerance allows for the Lab rows, whose expected colours are rounded to about four
  // decimals.
  ExpectRgb(cs->ToRGB(c.Comps), c.Rgb.R, c.Rgb.G, c.Rgb.B, 1e-4);
}

// What cannot be understood loads as DeviceRGB instead of failing, and "/G" is an abbreviation
// only as a bare name, not inside an array. Indexed rounds half to even, so 0.5 picks entry 0,
// then clamps to 0..hival. In the five-byte lookup <FF0000 00FF> entry 1 lacks its last byte,
// which reads as 0 and gives green; entry 2 is missing entirely and gives black. Bytes are scaled
// to the base's ranges: in IndexedLabBase FF is L = 100 and 80 is -128 + 128 = 0, hence white.
// Without a usable tint function a Separation shows 1 minus its tint.
const TLoadCase kLoadCases[] = {
    {"DeviceGray", "/DeviceGray", csGray, 1, {0.25}, {0.25, 0.25, 0.25}},
    {"GrayAbbreviation", "/G", csGray, 1, {2}, {1, 1, 1}},
    {"CalGrayName", "/CalGray", csGray, 1, {}, {0, 0, 0}},
    {"DeviceRGB", "/DeviceRGB", csRGB, 3, {0.1, 0.2, 0.3, 0.9}, {0.1, 0.2, 0.3}},
    {"RgbAbbreviation", "/RGB", csRGB, 3, {-1, 0.5}, {0, 0.5, 0}},
    {"CalRGBName", "/CalRGB", csRGB, 3, {1, 1, 1}, {1, 1, 1}},
    {"DeviceCMYK", "/DeviceCMYK", csCMYK, 4, {1, 0, 0, 0}, {0, 173 / 255.0, 239 / 255.0}},
    {"CmykAbbreviation", "/CMYK", csCMYK, 4, {}, {1, 1, 1}},
    {"PatternName", "/Pattern", csPattern, 0, {0.5}, {0, 0, 0}},
    {"IndexedAlone", "/Indexed", csRGB, 3, {}, {0, 0, 0}},
    {"UnknownName", "/CS0", csRGB, 3, {1, 0, 0}, {1, 0, 0}},
    {"CalGrayArray", "[/CalGray << /WhitePoint [0.9505 1 1.089] /Gamma 2.2 >>]", csGray, 1, {0.5}, {0.5, 0.5, 0.5}},
    {"CalRGBArray", "[/CalRGB << /WhitePoint [0.9505 1 1.089] >>]", csRGB, 3, {0, 1, 0}, {0, 1, 0}},
    {"DeviceCMYKArray", "[/DeviceCMYK]", csCMYK, 4, {0, 0, 0, 1}, {34 / 255.0, 31 / 255.0, 31 / 255.0}},
    {"AbbreviationInArray", "[/G]", csRGB, 3, {0.5}, {0.5, 0, 0}},
    {"UnknownFamily", "[/Foo 1 2]", csRGB, 3, {}, {0, 0, 0}},
    {"FamilyNotAName", "[1 /DeviceGray]", csRGB, 3, {}, {0, 0, 0}},
    {"EmptyArray", "[]", csRGB, 3, {}, {0, 0, 0}},
    {"Number", "5", csRGB, 3, {}, {0, 0, 0}},
    {"Null", "null", csRGB, 3, {}, {0, 0, 0}},
    {"LabWhite", "[/Lab << /WhitePoint [0.9505 1 1.089] >>]", csLab, 3, {100, 0, 0}, {1.0, 1.0, 1.0}},
    {"LabMidGrey", "[/Lab << /WhitePoint [0.9505 1 1.089] >>]", csLab, 3, {50, 0, 0}, {0.4663, 0.4663, 0.4663}},
    {"LabRed", "[/Lab << /WhitePoint [0.9505 1 1.089] >>]", csLab, 3, {53.24, 80.09, 67.2}, {1, 0.00126, 0.0004}},
    {"LabWithoutDictionary", "[/Lab]", csLab, 3, {100, 0, 0}, {1, 1, 1}},
    {"IndexedGreen", "[/Indexed /DeviceRGB 1 <FF0000 00FF00>]", csIndexed, 1, {1}, {0, 1, 0}},
    {"IndexedClampedHigh", "[/Indexed /DeviceRGB 1 <FF0000 00FF00>]", csIndexed, 1, {7}, {0, 1, 0}},
    {"IndexedRoundsDown", "[/Indexed /DeviceRGB 1 <FF0000 00FF00>]", csIndexed, 1, {0.4}, {1, 0, 0}},
    {"IndexedHalfToEven", "[/Indexed /DeviceRGB 1 <FF0000 00FF00>]", csIndexed, 1, {0.5}, {1, 0, 0}},
    {"IndexedClampedLow", "[/Indexed /DeviceRGB 1 <FF0000 00FF00>]", csIndexed, 1, {-3}, {1, 0, 0}},
    {"IndexedShortLookup", "[/Indexed /DeviceRGB 3 <FF0000 00FF>]", csIndexed, 1, {1}, {0, 1, 0}},
    {"IndexedMissingEntryBlack", "[/Indexed /DeviceRGB 3 <FF0000 00FF>]", csIndexed, 1, {2}, {0, 0, 0}},
    {"IndexedNegativeHival", "[/Indexed /DeviceRGB -5 <0000FF>]", csIndexed, 1, {3}, {0, 0, 1}},
    {"IndexedHugeHival", "[/Indexed /DeviceRGB 99999999999 <0000FF>]", csIndexed, 1, {99999999999}, {0, 0, 0}},
    {"IndexedNoComponents", "[/Indexed /DeviceRGB 1 <FF0000 00FF00>]", csIndexed, 1, {}, {0, 0, 0}},
    {"IndexedTooShort", "[/I /DeviceGray 1]", csIndexed, 1, {0}, {0, 0, 0}},
    {"IndexedLookupNotString", "[/Indexed /DeviceRGB 1 5]", csIndexed, 1, {0}, {0, 0, 0}},
    {"IndexedGrayBase", "[/Indexed /DeviceGray 2 <00 80 FF>]", csIndexed, 1, {1}, {128 / 255.0, 128 / 255.0, 128 / 255.0}},
    {"IndexedCmykBase", "[/Indexed /DeviceCMYK 0 <FF000000>]", csIndexed, 1, {0}, {0, 173 / 255.0, 239 / 255.0}},
    {"IndexedLabBase", "[/Indexed [/Lab << /WhitePoint [0.9505 1 1.089] /Range [-128 127 -128 127] >>] 0 <FF8080>]",
     csIndexed, 1, {0}, {1, 1, 1}},
    {"PatternWithBase", "[/Pattern /DeviceRGB]", csPattern, 0, {1, 1, 1}, {0, 0, 0}},
    {"SeparationTint", std::string("[/Separation /Spot1 /DeviceCMYK ") + kTintCmyk + "]", csSeparation, 1, {0},
     {1, 1, 1}},
    {"SeparationWithoutTint", "[/Separation /Spot1]", csSeparation, 1, {0.25}, {0.75, 0.75, 0.75}},
    {"SeparationBadTint", "[/Separation /Spot1 /DeviceCMYK 7]", csSeparation, 1, {0.25}, {0.75, 0.75, 0.75}},
    {"SeparationNone", std::string("[/Separation /None /DeviceCMYK ") + kTintCmyk + "]", csSeparation, 1, {0},
     {0, 0, 0}},
    {"SeparationAlone", "[/Separation]", csSeparation, 1, {}, {1, 1, 1}},
    {"DeviceNCount", std::string("[/DeviceN [/Cyan /Spot1 /Spot2] /DeviceGray << /FunctionType 4 /Domain [0 1 0 1 0 1] "
                                 "/Range [0 1] >>]"),
     csDeviceN, 3, {0.5}, {0.5, 0.5, 0.5}},
    {"DeviceNNamesNotArray", "[/DeviceN /Cyan /DeviceGray]", csDeviceN, 1, {0.25}, {0.75, 0.75, 0.75}},
    {"DeviceNAllNone", "[/DeviceN [/None /None] /DeviceGray]", csDeviceN, 2, {0.5, 0.5}, {0, 0, 0}},
    {"DeviceNWithAttributes",
     "[/DeviceN [/Spot1] /DeviceGray << /FunctionType 2 /Domain [0 1] /C0 [1] /C1 [0] /N 1 >> "
     "<< /Colorants << /Spot1 [/Separation /Spot1 /DeviceRGB null] >> >>]",
     csDeviceN, 1, {0.25}, {0.75, 0.75, 0.75}},
};

INSTANTIATE_TEST_SUITE_P(ColorSpace, PdfColorSpaceLoad, testing::ValuesIn(kLoadCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(PdfColorSpace, DeviceSpaceFunctions)
{
  EXPECT_EQ(TpdfColorSpace::Gray()->Components(), 1);
  EXPECT_EQ(TpdfColorSpace::RGB()->Kind(), csRGB);
  EXPECT_EQ(TpdfColorSpace::CMYK()->Components(), 4);
  EXPECT_NE(TpdfColorSpace::Gray().get(), nullptr);
}

TEST(PdfColorSpace, NamesThroughResources)
{
  TSpaces spaces;
  EXPECT_EQ(spaces.Load("/CS0")->Kind(), csRGB);
  // The nested load has no resources: the Indexed base CS1 is DeviceRGB, not DeviceCMYK.
  const std::unique_ptr<TpdfColorSpace> cs0 = spaces.Load(
      "/CS0", "<< /ColorSpace << /CS0 [/Indexed /CS1 0 <FF>] /CS1 /DeviceCMYK /CS2 /DeviceGray >> >>");
  EXPECT_EQ(cs0->Kind(), csIndexed);
  // Fatal, because the next line dereferences the base.
  ASSERT_TRUE(cs0->Base());
  EXPECT_EQ(cs0->Base()->Kind(), csRGB);
  // A name listed under /ColorSpace takes the kind of its definition. CS3 is not listed, so it
  // ends as DeviceRGB like an unknown name without resources.
  EXPECT_EQ(spaces.Load("/CS2", "<< /ColorSpace << /CS2 /DeviceGray >> >>")->Kind(), csGray);
  EXPECT_EQ(spaces.Load("/CS3", "<< /ColorSpace << /CS2 /DeviceGray >> >>")->Kind(), csRGB);
  // Inside an array, bases are looked up in the resources.
  EXPECT_EQ(spaces.Load("[/Indexed /CS1 0 <FF>]", "<< /ColorSpace << /CS1 /DeviceCMYK >> >>")->Base()->Kind(), csCMYK);
  // A device name always means the device space.
  EXPECT_EQ(spaces.Load("/DeviceGray", "<< /ColorSpace << /DeviceGray /DeviceCMYK >> >>")->Kind(), csGray);
}

TEST(PdfColorSpace, LabParameters)
{
  TSpaces spaces;
  // Both arrays are too short, two numbers instead of three and three instead of four. An
  // incomplete array is dropped as a whole: the 0.9642 and the -50 are not merged into the
  // defaults.
  const auto def = spaces.Load("[/Lab << /WhitePoint [0.9642 1] /Range [-50 50 -60] >>]");
  EXPECT_EQ(def->White(), (std::array<double, 3>{0.9505, 1, 1.089}));
  EXPECT_EQ(def->LabRange(), (std::array<double, 4>{-100, 100, -100, 100}));
  const auto set = spaces.Load("[/Lab << /WhitePoint [0.9642 1 0.8249] /Range [-50 50 -60 60] >>]");
  EXPECT_EQ(set->White(), (std::array<double, 3>{0.9642, 1, 0.8249}));
  EXPECT_EQ(set->LabRange(), (std::array<double, 4>{-50, 50, -60, 60}));
  // One entry that is not a number discards the whole white point, even though the other two are
  // valid.
  const auto bad = spaces.Load("[/Lab << /WhitePoint [0.9642 /One 0.8249] >>]");
  EXPECT_EQ(bad->White(), (std::array<double, 3>{0.9505, 1, 1.089}));
  // L runs over its fixed 0..100, followed by the two pairs from Range.
  EXPECT_EQ(set->DefaultDecode(8), (std::vector<double>{0, 100, -50, 50, -60, 60}));
}

TEST(PdfColorSpace, InitialColourAndDecode)
{
  TSpaces spaces;
  // CMYK starts as black through K = 1, since four zeros would be paper white. Separation and
  // DeviceN below start with each colorant at full tint for the same reason: there 1 is the dark
  // end.
  EXPECT_EQ(spaces.Load("/DeviceCMYK")->InitialColor(), (std::vector<double>{0, 0, 0, 1}));
  EXPECT_EQ(spaces.Load("/DeviceRGB")->InitialColor(), (std::vector<double>{0, 0, 0}));
  EXPECT_EQ(spaces.Load("/DeviceGray")->InitialColor(), (std::vector<double>{0}));
  // Pattern reports 0 components but still has one initial value, while its default decode further
  // down is empty.
  EXPECT_EQ(spaces.Load("/Pattern")->InitialColor(), (std::vector<double>{0}));
  EXPECT_EQ(spaces.Load("[/Lab]")->InitialColor(), (std::vector<double>{0, 0, 0}));
  EXPECT_EQ(spaces.Load("[/Indexed /DeviceRGB 0 <000000>]")->InitialColor(), (std::vector<double>{0}));
  EXPECT_EQ(spaces.Load("[/DeviceN [/A /B /C] /DeviceGray]")->InitialColor(), (std::vector<double>{1, 1, 1}));
  EXPECT_EQ(spaces.Load("[/Separation /A /DeviceGray]")->InitialColor(), (std::vector<double>{1}));

  // Indexed decodes to the sample value itself, 0 to 2^bits - 1, so 4 bits give 15 and 8 bits give
  // 255. Other spaces decode to the natural range of each component.
  EXPECT_EQ(spaces.Load("[/Indexed /DeviceRGB 0 <000000>]")->DefaultDecode(4), (std::vector<double>{0, 15}));
  EXPECT_EQ(spaces.Load("[/Indexed /DeviceRGB 0 <000000>]")->DefaultDecode(8), (std::vector<double>{0, 255}));
  EXPECT_EQ(spaces.Load("/DeviceCMYK")->DefaultDecode(8), (std::vector<double>{0, 1, 0, 1, 0, 1, 0, 1}));
  EXPECT_EQ(spaces.Load("/Pattern")->DefaultDecode(8), std::vector<double>());
  EXPECT_EQ(spaces.Load("[/Lab]")->DefaultDecode(8), (std::vector<double>{0, 100, -100, 100, -100, 100}));
}

// --- ICC-based spaces -----------------------------------------------------------------------

TEST(PdfColorSpace, IccBasedAndFallbacks)
{
  // Starts from an empty cache, so that a transform left by an earlier test cannot influence the
  // results or the pointer comparison at the end.
  PdfIccCacheClear();
  TSpaces spaces;
  const QByteArray srgb = icctest::RgbProfile(icctest::SrgbPara(), icctest::SrgbPara(), icctest::SrgbPara());
  // The streams pair good and unusable profiles with an N that agrees, disagrees or is absent, and
  // with or without an Alternate. The last one fails earlier than the others, as its data cannot
  // be inflated.
  spaces.AddStream("rgb", "<< /N 3 >>", srgb);
  spaces.AddStream("rgbAsFour", "<< /N 4 >>", srgb);
  spaces.AddStream("rgbNoN", "<< >>", srgb);
  spaces.AddStream("brokenGray1", "<< /N 1 /Alternate /DeviceGray >>", "no profile");
  spaces.AddStream("brokenGray3", "<< /N 3 /Alternate /DeviceGray >>", "no profile");
  spaces.AddStream("brokenNoN", "<< /Alternate /DeviceCMYK >>", "no profile");
  spaces.AddStream("broken4", "<< /N 4 >>", "no profile");
  spaces.AddStream("broken2", "<< /N 2 >>", "no profile");
  spaces.AddStream("cmyk", "<< /N 4 >>", icctest::CmykProfile());
  spaces.AddStream("gray", "<< /N 1 >>", icctest::GrayProfile(icctest::CurvGamma(0x0233)));
  spaces.AddStream("badFilter", "<< /N 1 /Filter /FlateDecode /Alternate /DeviceGray >>", "not deflated");

  const auto rgb = spaces.Load("[/ICCBased @rgb@]");
  EXPECT_EQ(rgb->Kind(), csRGB);
  EXPECT_TRUE(rgb->HasIcc());
  EXPECT_TRUE(rgb->IccIsSRgb());
  const double red[3] = {1, 0, 0};
  ExpectRgb(rgb->ToRGB(red), 1, 0, 0, 0.01);
  // A missing N does not stop a valid profile from being used.
  EXPECT_EQ(spaces.Load("[/ICCBased @rgbNoN@]")->Kind(), csRGB);
  EXPECT_TRUE(spaces.Load("[/ICCBased @rgbNoN@]")->HasIcc());

  // A valid RGB profile under N 4 without Alternate: DeviceCMYK, no transform.
  const auto asFour = spaces.Load("[/ICCBased @rgbAsFour@]");
  EXPECT_EQ(asFour->Kind(), csCMYK);
  EXPECT_FALSE(asFour->HasIcc());

  // Unusable profiles: the Alternate when its components agree with N, else by N.
  EXPECT_EQ(spaces.Load("[/ICCBased @brokenGray1@]")->Kind(), csGray);
  // DeviceGray has 1 component but N is 3, so the Alternate is refused and N selects DeviceRGB.
  // Without N there is nothing to contradict, and the Alternate is taken. An N of 2 matches no
  // device space and ends as DeviceRGB.
  EXPECT_EQ(spaces.Load("[/ICCBased @brokenGray3@]")->Kind(), csRGB);
  EXPECT_EQ(spaces.Load("[/ICCBased @brokenNoN@]")->Kind(), csCMYK);
  EXPECT_EQ(spaces.Load("[/ICCBased @broken4@]")->Kind(), csCMYK);
  EXPECT_EQ(spaces.Load("[/ICCBased @broken2@]")->Kind(), csRGB);
  EXPECT_EQ(spaces.Load("[/ICCBased @badFilter@]")->Kind(), csGray);
  EXPECT_EQ(spaces.Load("[/ICCBased]")->Kind(), csRGB);
  EXPECT_EQ(spaces.Load("[/ICCBased 5]")->Kind(), csRGB);

  const auto cmyk = spaces.Load("[/ICCBased @cmyk@]");
  EXPECT_EQ(cmyk->Kind(), csCMYK);
  EXPECT_TRUE(cmyk->HasIcc());
  EXPECT_FALSE(cmyk->IccIsSRgb());
  const double paper[4] = {0, 0, 0, 0};
  // Tolerance 0: paper must be exactly white, as even a tiny deviation fails here.
  ExpectRgb(cmyk->ToRGB(paper), 1, 1, 1, 0);
  const auto gray = spaces.Load("[/ICCBased @gray@]");
  EXPECT_EQ(gray->Kind(), csGray);
  // The sRGB flag is not limited to three components: this gray profile has it, whereas plain
  // DeviceRGB does not, because it carries no profile.
  EXPECT_TRUE(gray->IccIsSRgb());
  EXPECT_FALSE(spaces.Load("/DeviceRGB")->IccIsSRgb());

  // Two spaces with the same profile share the cached transform, which outlives the cache.
  EXPECT_EQ(spaces.Load("[/ICCBased @rgb@]")->Icc(), rgb->Icc());
  PdfIccCacheClear();
  ExpectRgb(rgb->ToRGB(red), 1, 0, 0, 0.01);
}

// --- Inks -----------------------------------------------------------------------------------

struct TInkCase {
  const char* Name;
  std::string Definition;
  std::vector<double> Comps;
  const char* Ink;
  bool SpotsToProcess;
  int32_t Opm;
  // An Amount of 0 has two meanings that Paints tells apart. With Paints true the object knocks
  // the ink out and leaves paper; with false it leaves whatever is already on that plate.
  double Amount;
  bool Paints;
};

// These strings are built at start-up in order of declaration, so they must stay above kInkCases,
// which copies them.
const std::string kSpot1Cmyk = std::string("[/Separation /Spot1 /DeviceCMYK ") + kTintCmyk + "]";
const std::string kAllCmyk = std::string("[/Separation /All /DeviceCMYK ") + kTintCmyk + "]";
const std::string kNoneGray = std::string("[/Separation /None /DeviceGray ") + kTintCmyk + "]";
// Two colorants to CMYK: (a, b) gives (a, b, 0, 0).
const std::string kCyanSpot = "[/DeviceN [/Cyan /Spot1] /DeviceCMYK @tint2@]";
// Contains no process colorant, unlike kCyanSpot. Only then may the alternate space supply the
// process inks, so (0.3, 0.6) puts 0.6 on Magenta, while kCyanSpot leaves that plate at 0.
const std::string kSpotsOnly = "[/DeviceN [/Spot1 /Spot2] /DeviceCMYK @tint2@]";

// The calculator program leaves its two inputs on the stack and pushes two zeros, which makes the
// four CMYK outputs. Call it before loading a definition that contains "@tint2@".
void AddTint2(TSpaces& ASpaces)
{
  ASpaces.AddStream("tint2", "<< /FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1 0 1] >>", "{ 0 0 }");
}

class PdfColorSpaceInk : public testing::TestWithParam<TInkCase> {};

TEST_P(PdfColorSpaceInk, AmountAndPlate)
{
  const TInkCase& c = GetParam();
  TSpaces spaces;
  spaces.AddStream("cmyk", "<< /N 4 >>", icctest::CmykProfile());
  spaces.AddStream("rgb", "<< /N 3 >>",
                   icctest::RgbProfile(icctest::SrgbPara(), icctest::SrgbPara(), icctest::SrgbPara()));
  AddTint2(spaces);
  const std::unique_ptr<TpdfColorSpace> cs = spaces.Load(c.Definition);
  // Makes sure that the tint function was really loaded where the definition has one. Otherwise a
  // case could go through the path without a tint and test something else.
  ASSERT_EQ(cs->HasTint(), c.Definition.find("@tint2@") != std::string::npos ||
                               c.Definition.find("FunctionType") != std::string::npos);
  const QString ink = QString::fromUtf8(c.Ink);
  // The null output transform means that RGB colours are split by the plain complement: red (1, 0,
  // 0) is (0, 1, 1, 0), hence 1 on Magenta and 0 on Cyan.
  EXPECT_NEAR(cs->InkAmount(c.Comps, ink, c.SpotsToProcess, nullptr), c.Amount, 1e-4);
  EXPECT_EQ(cs->PaintsInk(c.Comps, ink, c.SpotsToProcess, c.Opm), c.Paints);

  // The same through plate mode: ToRGB shows the ink as grey, overprint leaves out the rest.
  PdfBeginPlate(ink, c.SpotsToProcess, nullptr);
  const TpdfRGB plate = cs->ToRGB(c.Comps);
  // Relies on overprint simulation being on for this thread; with it off nothing is excluded, and
  // the cases with Paints false would fail.
  const bool excluded = PdfPlateExcludes(cs.get(), c.Comps, c.Opm);
  PdfEndPlate();
  ExpectRgb(plate, 1 - c.Amount, 1 - c.Amount, 1 - c.Amount, 1e-4);
  EXPECT_EQ(excluded, !c.Paints);
}

// Gray 0.3 puts 1 - 0.3 = 0.7 on Black. Spots reach process plates only with SpotsToProcess: tint
// 0.5 of Spot1 then gives 0.5 * 0.8 = 0.4 cyan and 0.5 * 0.1 = 0.05 black. Overprint mode 1 skips
// zero components of plain DeviceCMYK only; a CMYK profile or an Indexed space over DeviceCMYK
// still paints its zeros. A process ink that is not in the colour is knocked out, but a foreign
// spot plate is left alone.
const TInkCase kInkCases[] = {
    {"GrayOnBlack", "/DeviceGray", {0.3}, "Black", false, 0, 0.7, true},
    {"GrayOnCyanKnocksOut", "/DeviceGray", {0.3}, "Cyan", false, 0, 0, true},
    {"GrayOnSpot", "/DeviceGray", {0.3}, "Spot1", true, 0, 0, false},
    {"GrayWithoutComponents", "/DeviceGray", {}, "Black", false, 0, 0, true},
    {"RgbRedOnMagenta", "/DeviceRGB", {1, 0, 0}, "Magenta", false, 0, 1, true},
    {"RgbRedOnCyan", "/DeviceRGB", {1, 0, 0}, "Cyan", false, 0, 0, true},
    {"RgbGreyOnBlack", "/DeviceRGB", {0.25, 0.25, 0.25}, "Black", false, 0, 0.75, true},
    {"LabOnBlack", "[/Lab << /WhitePoint [0.9505 1 1.089] >>]", {0, 0, 0}, "Black", false, 0, 1, true},
    {"CmykOnMagenta", "/DeviceCMYK", {0, 0.5, 0, 0}, "Magenta", false, 1, 0.5, true},
    {"CmykOverprintModeOneSkipsZero", "/DeviceCMYK", {0, 0.5, 0, 0}, "Cyan", false, 1, 0, false},
    {"CmykOverprintModeZeroKnocksOut", "/DeviceCMYK", {0, 0.5, 0, 0}, "Cyan", false, 0, 0, true},
    {"CmykMissingComponentIsZero", "/DeviceCMYK", {0.5}, "Black", false, 1, 0, false},
    {"CmykOnSpot", "/DeviceCMYK", {1, 1, 1, 1}, "Spot1", true, 0, 0, false},
    {"IccCmykTouchesAllPlates", "[/ICCBased @cmyk@]", {0, 0.5, 0, 0}, "Cyan", false, 1, 0, true},
    {"IccCmykInkFromComponents", "[/ICCBased @cmyk@]", {0, 0.5, 0, 0}, "Magenta", false, 1, 0.5, true},
    {"IccRgbOnMagenta", "[/ICCBased @rgb@]", {1, 0, 0}, "Magenta", false, 0, 1, true},
    {"IndexedCmykBase", "[/Indexed /DeviceCMYK 1 <00000000 00800000>]", {1}, "Magenta", false, 1, 128 / 255.0, true},
    {"IndexedAsksBaseWithModeZero", "[/Indexed /DeviceCMYK 1 <00000000 00800000>]", {1}, "Cyan", false, 1, 0, true},
    {"IndexedWithoutComponents", "[/Indexed /DeviceCMYK 1 <00000000 00800000>]", {}, "Magenta", false, 0, 0, true},
    {"NoneIsNothing", kNoneGray, {1}, "Black", true, 0, 0, false},
    {"NoneOnItsName", kNoneGray, {1}, "None", true, 0, 0, false},
    {"AllOnCyan", kAllCmyk, {0.4}, "Cyan", false, 0, 0.4, true},
    {"AllOnSpot", kAllCmyk, {0.4}, "Spot9", false, 0, 0.4, true},
    {"SpotOnCyanKeepsSpots", kSpot1Cmyk, {0.5}, "Cyan", false, 0, 0, false},
    {"SpotOnCyanToProcess", kSpot1Cmyk, {0.5}, "Cyan", true, 0, 0.4, true},
    {"SpotOnBlackToProcess", kSpot1Cmyk, {0.5}, "Black", true, 0, 0.05, true},
    {"SpotOnItsOwnPlate", kSpot1Cmyk, {0.5}, "Spot1", false, 0, 0.5, true},
    {"SpotOnOtherSpot", kSpot1Cmyk, {0.5}, "Spot2", true, 0, 0, false},
    {"SpotNameIsCaseSensitive", kSpot1Cmyk, {0.5}, "spot1", false, 0, 0, false},
    {"SeparationWithoutComponents", kSpot1Cmyk, {}, "Spot1", false, 0, 0, true},
    {"DeviceNProcessColorantBlocksAlternate", kCyanSpot, {0.2, 0.7}, "Magenta", true, 0, 0, true},
    {"DeviceNOwnProcessColorant", kCyanSpot, {0.2, 0.7}, "Cyan", true, 0, 0.2, true},
    {"DeviceNSpotColorant", kCyanSpot, {0.2, 0.7}, "Spot1", false, 0, 0.7, true},
    {"DeviceNComparesOnlySuppliedComponents", kCyanSpot, {0.2}, "Spot1", false, 0, 0, true},
    {"DeviceNSpotsKeptOnMagenta", kCyanSpot, {0.2, 0.7}, "Magenta", false, 0, 0, false},
    {"DeviceNSpotsToProcess", kSpotsOnly, {0.3, 0.6}, "Magenta", true, 0, 0.6, true},
    {"PatternPaintsEverything", "[/Pattern /DeviceRGB]", {}, "Spot1", false, 0, 0, true},
};

INSTANTIATE_TEST_SUITE_P(ColorSpace, PdfColorSpaceInk, testing::ValuesIn(kInkCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(PdfColorSpaceInks, NamesAndOutputTransform)
{
  TSpaces spaces;
  AddTint2(spaces);
  EXPECT_EQ(spaces.Load(kCyanSpot)->Names(), (QStringList{QStringLiteral("Cyan"), QStringLiteral("Spot1")}));
  EXPECT_EQ(spaces.Load(kSpot1Cmyk)->Names(), QStringList{QStringLiteral("Spot1")});
  EXPECT_TRUE(spaces.Load(kNoneGray)->IsNone());
  // IsNone needs at least one name and all of them to be None. The empty list is therefore not
  // None, although it has 0 components.
  EXPECT_TRUE(spaces.Load("[/DeviceN [/None /None] /DeviceGray]")->IsNone());
  EXPECT_FALSE(spaces.Load("[/DeviceN [] /DeviceGray]")->IsNone());
  EXPECT_EQ(spaces.Load("[/DeviceN [] /DeviceGray]")->Components(), 0);
  EXPECT_FALSE(spaces.Load("[/DeviceN [/None /Cyan] /DeviceGray]")->IsNone());

  // RGB inks through an output profile's reverse transform.
  const TpdfIccReverse output(std::make_unique<TpdfIccProfile>(icctest::CmykProfile()));
  std::vector<double> want;
  output.FromSRGB(0.2, 0.5, 0.7, want);
  const double colour[3] = {0.2, 0.5, 0.7};
  // The transform returns C, M, Y, K in that order, so index 2 is Yellow.
  EXPECT_NEAR(spaces.Load("/DeviceRGB")->InkAmount(colour, QStringLiteral("Yellow"), false, &output), want[2], 1e-12);
}

// Definitions that refer to themselves end at the nesting limit as DeviceRGB.
TEST(PdfColorSpaceLimits, ReferenceLoops)
{
  TSpaces spaces;
  const int32_t indexed = spaces.AddObject("null");
  // The base is the object itself, so loading would recurse without end if the depth were not
  // limited.
  spaces.Replace(indexed, "[/Indexed " + std::to_string(indexed) + " 0 R 0 <FF>]");
  const auto cs = spaces.Load(std::to_string(indexed) + " 0 R");
  int depth = 0;
  const TpdfColorSpace* deepest = cs.get();
  // The chain is finite because the load stopped at the limit, where the innermost base was
  // replaced by DeviceRGB.
  while (deepest->Base()) {
    deepest = deepest->Base();
    ++depth;
  }
  EXPECT_EQ(deepest->Kind(), csRGB);
  EXPECT_LE(depth, kPdfColorSpaceMaxDepth + 1);
  const double comps[1] = {0};
  // Conversion and ink lookup walk down the same chain of bases, so they too have to cope with its
  // full depth.
  EXPECT_NO_THROW(cs->ToRGB(comps));
  EXPECT_NO_THROW(cs->InkAmount(comps, QStringLiteral("Cyan"), true, nullptr));

  const int32_t sep = spaces.AddObject("null");
  spaces.Replace(sep, "[/Separation /S " + std::to_string(sep) + " 0 R " + kTintCmyk + "]");
  EXPECT_EQ(spaces.Load(std::to_string(sep) + " 0 R")->Kind(), csSeparation);

  // An ICC stream whose Alternate is the space itself.
  const int32_t icc = spaces.AddObject("null");
  // Built by hand because the dictionary must contain the stream's own number, which AddStream
  // would hand out only after parsing it. The junk data rules out the profile and sends the loader
  // to the Alternate, which leads back to this stream.
  spaces.Doc().ReplaceObject(
      icc, std::make_unique<TpdfStream>(std::unique_ptr<TpdfDict>(static_cast<TpdfDict*>(
                                            ParsePdf("<< /N 3 /Alternate [/ICCBased " + std::to_string(icc) +
                                                     " 0 R] >>")
                                                .release())),
                                        QByteArray("junk")));
  EXPECT_EQ(spaces.Load("[/ICCBased " + std::to_string(icc) + " 0 R]")->Kind(), csRGB);
}

TEST(PdfColorSpace, CalculatorTintTransform)
{
  TSpaces spaces;
  // For tint 0.8 the stack goes 0.8 0.8, then 0.8 0.4 after the multiplication, 0.4 0.8 after
  // exch, 0.4 0.8 0, and finally 0.4 0 0.8, which is read as R, G, B.
  spaces.AddStream("tint", "<< /FunctionType 4 /Domain [0 1] /Range [0 1 0 1 0 1] >>", "{ dup 0.5 mul exch 0 exch }");
  const auto cs = spaces.Load("[/Separation /Orange /DeviceRGB @tint@]");
  const double tint[1] = {0.8};
  ExpectRgb(cs->ToRGB(tint), 0.4, 0, 0.8);
}

TEST(PdfColorSpace, IndexedLookupStream)
{
  TSpaces spaces;
  // The length is given explicitly because the data starts with a zero byte, which would otherwise
  // end the string at once. Entry 1 is the second triple, ff ff 00, hence yellow.
  spaces.AddStream("lookup", "<< >>", QByteArray("\x00\x00\xff\xff\xff\x00", 6));
  const auto cs = spaces.Load("[/Indexed /DeviceRGB 1 @lookup@]");
  const double one[1] = {1};
  ExpectRgb(cs->ToRGB(one), 1, 1, 0);
  EXPECT_EQ(cs->Lookup().size(), 6);
  EXPECT_EQ(cs->HiVal(), 1);
}

}  // namespace
