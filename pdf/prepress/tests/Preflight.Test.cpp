// The preflight: rule table on small hand-made files, the page budget against forms that fan
// out, and the findings against outside tools (pdffonts, pdfimages, pdfinfo, qpdf, exiftool) on
// LaTeX pdfx files, Ghostscript PDF/X output and corpus files.
#include "pdf/prepress/Folvane.Preflight.h"

#include "pdf/prepress/tests/Prepress.TestUtil.h"
#include "platform/testing/FvTestUtil.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>

#include <cmath>

namespace {

// Pages share one resource dictionary (object 3); page i has content object 4 + 2i and page
// object 5 + 2i; AExtra objects follow.
struct TFile {
  // Every page names object 3 as its resources, so a font or form listed here is visible to each
  // page of the file, whether or not that page's content selects it.
  QByteArray Resources = "<< >>";
  std::vector<QByteArray> Contents = {""};
  // Added to each page dictionary alike. A test that needs pages to differ has to edit the
  // finished bytes, as VtReportsOnlyTheFirstPageWithoutDPart does.
  QByteArray PageExtra;
  QByteArray CatalogExtra;
  QByteArray TrailerExtra;
  QByteArray Version = "1.4";
  std::vector<QByteArray> Extra;

  // Number of the first extra object.
  int FirstExtra() const { return 4 + 2 * int(Contents.size()); }

  // Builds the bodies in object order and leaves numbering, cross-reference table and trailer to
  // FvPrepressPdf, which numbers bodies by their position in the vector. The order of the
  // push_back calls is thus what makes the references written here resolve.
  QByteArray Bytes() const
  {
    QByteArray kids;
    for (size_t i = 0; i < Contents.size(); ++i) kids += QByteArray::number(qsizetype(5 + 2 * i)) + " 0 R ";
    std::vector<QByteArray> b = {"<< /Type /Catalog /Pages 2 0 R " + CatalogExtra + " >>",
                                 "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(qsizetype(Contents.size())) + " >>",
                                 Resources};
    for (size_t i = 0; i < Contents.size(); ++i) {
      // The content stream goes in before its page, which gives content the even and pages the odd
      // numbers: for i = 1 the content is object 6 and the page object 7, the number already
      // written into /Kids.
      b.push_back(FvPrepressStream("", Contents[i]));
      b.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 600 600] /Resources 3 0 R /Contents " +
                  QByteArray::number(qsizetype(4 + 2 * i)) + " 0 R " + PageExtra + " >>");
    }
    // Extras have to come last, since one inserted earlier would renumber the pages and contents
    // behind it.
    b.insert(b.end(), Extra.begin(), Extra.end());
    return FvPrepressPdf(b, Version, TrailerExtra);
  }
};

// Returns the first issue with the code, or null. -1 already stands for the document, so the value
// for "any page" is -3. The pointer points into AIssues: keep the vector in a variable when the
// issue is read, and pass a temporary only when the result is compared with nullptr in the same
// expression.
const TpdfPreflightIssue* Find(const std::vector<TpdfPreflightIssue>& AIssues, const QString& ACode, int APage = -3)
{
  for (const TpdfPreflightIssue& i : AIssues)
    if (i.Code == ACode && (APage == -3 || i.Page == APage)) return &i;
  return nullptr;
}

// Loads from memory and runs the whole preflight with the default options of the given version.
// The ink tests hand in a raster callback; the rule table runs without one.
std::vector<TpdfPreflightIssue> Check(const QByteArray& APdf, TpdfXVersion AVersion, const TpdfPlateRaster& ARaster = nullptr)
{
  auto doc = TpdfDocument::LoadFromBytes(APdf);
  return PdfPreflight(*doc, TpdfPreflightOptions::Create(AVersion), ARaster);
}

// One line per issue for failure output, so a failed lookup shows which issues were found instead.
QString Dump(const std::vector<TpdfPreflightIssue>& AIssues)
{
  QString s;
  for (const TpdfPreflightIssue& i : AIssues)
    s += QStringLiteral("%1 p%2 x%3 s%4: %5\n").arg(i.Code).arg(i.Page).arg(i.Count).arg(int(i.Severity)).arg(i.Text);
  return s;
}

// 300 x 300 samples of one byte make the 90000 bytes. Resolution follows from the size it is drawn
// at: 144 points are 2 inches, so 300 / 2 = 150 dpi, while 200 points give 300 * 72 / 200 = 108
// dpi.
const QByteArray kImage300 = FvPrepressStream("/Type /XObject /Subtype /Image /Width 300 /Height 300 /BitsPerComponent 8 /ColorSpace /DeviceGray", QByteArray(90000, '\x80'));

// One row of the table: a file, the standard it is checked against, and the single issue looked
// for. Other issues the same file raises are ignored, so a row needs no otherwise conforming file.
struct TRuleCase {
  const char* Name;
  TFile File;
  TpdfXVersion Version;
  const char* Code;
  int Page;          // -1 document
  int Count;         // 0: the rule must not be found
  const char* Text;  // the message, when given
  // Compared just when an issue is expected, so rows with Count 0 can leave it out. Rows expecting
  // a warning or a hint must name it, as the default is an error.
  TpdfPreflightSeverity Severity = psError;
};

// Lets a table row fill in a few fields of a TFile inside the initializer list. The edit runs at
// once, before F returns, which is why the rows may capture the local gsRes by reference.
TFile F(std::function<void(TFile&)> AEdit)
{
  TFile f;
  AEdit(f);
  return f;
}

// Many rows come in pairs on both sides of a limit, or run the same file against two standards, so
// that a moved threshold or a rule applied to the wrong standard fails one of the two. Keep both
// halves when changing a limit.
std::vector<TRuleCase> RuleCases()
{
  // Graphics states shared by several rows: T sets opacity, M and N differ in the first name of
  // their blend mode array, and Tr combines a harmless /TR /Identity with a /TR2. Object 4 is the
  // content stream of page 0, so the /TR2 reference resolves to an existing object.
  const QByteArray gsRes = "<< /ExtGState << /T << /ca 0.5 >> /M << /BM [/Multiply /Normal] >> /N << /BM [/Normal] >> "
                           "/Tr << /TR /Identity /TR2 4 0 R >> >> >>";
  // Line widths are judged after scaling: 0.2 under a scale of 0.5 is 0.1 pt and counts as a
  // hairline below 0.125, 0.3 becomes 0.15 and does not, and width 0 counts at any scale. Stencil
  // masks have a higher limit than images: 600 samples over 72 points are 600 dpi and pass, over
  // 100 points they are 432 dpi. Box edges have a small tolerance: 0.005 outside the media box
  // passes, 0.02 is reported.
  return {
      {"NoOutputIntentGeneral", {}, pxNone, "OI.MISSING", -1, 1, "Keine Ausgabebedingung (Druckprofil) angegeben.", psInfo},
      {"NoTrimGeneral", {}, pxNone, "BOX.TRIM", 0, 1, "Kein Endformatrahmen (TrimBox); es gilt der Seitenrahmen.", psInfo},
      {"NoBleedGeneral", {}, pxNone, "BOX.NOBLEED", 0, 1, "Kein Anschnitt (BleedBox) angegeben.", psInfo},
      {"NoVersionRulesGeneral", {}, pxNone, "X.TITLE", -1, 0, nullptr},
      {"X1aOnPdf16", F([](TFile& f) { f.Version = "1.6"; }), pxX1a, "X.PDFVERSION", -1, 1,
       "PDF-Version 1.6; PDF/X-1a:2003 erlaubt höchstens 1.4."},
      {"X4WithoutProfile",
       F([](TFile& f) {
         // The intent names its printing condition but has no /DestOutputProfile, which is what
         // the rule asks for in PDF/X-4.
         f.CatalogExtra = "/OutputIntents [<< /S /GTS_PDFX /OutputConditionIdentifier (CGATS TR 001) >>]";
       }),
       pxX4, "OI.PROFILE", -1, 1, "PDF/X-4 verlangt ein eingebettetes Ausgabeprofil."},
      {"X3RegistryNameSuffices",
       F([](TFile& f) {
         // Same intent plus a registry name, checked as PDF/X-3: there a registered condition may
         // stand in for the embedded profile, so no OI.PROFILE is expected.
         f.CatalogExtra = "/OutputIntents [<< /S /GTS_PDFX /OutputConditionIdentifier (CGATS TR 001) "
                          "/RegistryName (http://www.color.org) >>]";
       }),
       pxX3, "OI.PROFILE", -1, 0, nullptr},
      {"OutputIntentWithoutIdentifier", F([](TFile& f) { f.CatalogExtra = "/OutputIntents [<< /S /GTS_PDFX >>]"; }), pxNone,
       "OI.ID", -1, 1, "Ausgabebedingung ohne Kennung (OutputConditionIdentifier).", psWarning},
      {"VtFirstPageWithoutDPart",
       F([](TFile& f) {
         // PageExtra reaches all five pages, so each has a /DPart and the rule has nothing to
         // report. The test with missing entries further down is the counterpart.
         f.Contents = {"", "", "", "", ""};
         f.CatalogExtra = "/DPartRoot << >>";
         f.PageExtra = "/DPart 0";
       }),
       pxVT1, "VT.DPART", -1, 0, nullptr},
      {"VtWithoutDPartRoot", {}, pxVT1, "VT.DPART", -1, 1, "PDF/VT verlangt eine Dokumentteil-Struktur (DPartRoot)."},
      {"TrimJustInsideMedia", F([](TFile& f) { f.PageExtra = "/TrimBox [-0.005 0 600 600]"; }), pxNone, "BOX.MEDIA", 0, 0,
       nullptr},
      {"TrimOutsideMedia", F([](TFile& f) { f.PageExtra = "/TrimBox [-0.02 0 600 600]"; }), pxNone, "BOX.MEDIA", 0, 1,
       "Endformat liegt außerhalb des Medienrahmens."},
      {"TrimAndArt", F([](TFile& f) { f.PageExtra = "/TrimBox [0 0 600 600] /ArtBox [0 0 600 600]"; }), pxX4, "BOX.TRIMART",
       0, 1, "TrimBox und ArtBox dürfen nicht beide vorhanden sein."},
      {"ThreeHighlightsInTrim",
       F([](TFile& f) {
         // Five annotations, three counted: the link is allowed, and the square at 700 to 750 lies
         // outside the 600 x 600 page. The file has no TrimBox, so the page box takes its place.
         f.PageExtra = "/Annots [<< /Subtype /Highlight /Rect [10 10 50 50] >> << /Subtype /Highlight /Rect [20 10 50 50] >> "
                       "<< /Subtype /Highlight /Rect [30 10 50 50] >> << /Subtype /Link /Rect [10 10 50 50] >> "
                       "<< /Subtype /Square /Rect [700 700 750 750] >>]";
       }),
       pxX4, "ANNOT", 0, 3, "Kommentare oder Formularfelder im Endformat sind in PDF/X nicht erlaubt."},
      {"LinkOnlyNoAnnot", F([](TFile& f) { f.PageExtra = "/Annots [<< /Subtype /Link /Rect [10 10 50 50] >>]"; }), pxX4,
       "ANNOT", 0, 0, nullptr},
      {"HairlineThin", F([](TFile& f) { f.Contents = {"0.1 w 0 0 m 10 10 l S"}; }), pxNone, "LINE.HAIR", 0, 1,
       "Haarlinie (dünner als 0.125 pt).", psWarning},
      {"HairlineScaled", F([](TFile& f) { f.Contents = {"0.5 0 0 0.5 0 0 cm 0.2 w 0 0 m 10 10 l S"}; }), pxNone, "LINE.HAIR",
       0, 1, nullptr, psWarning},
      {"NoHairlineScaled", F([](TFile& f) { f.Contents = {"0.5 0 0 0.5 0 0 cm 0.3 w 0 0 m 10 10 l S"}; }), pxNone,
       "LINE.HAIR", 0, 0, nullptr},
      {"ZeroWidthIsHairline", F([](TFile& f) { f.Contents = {"4 0 0 4 0 0 cm 0 w 0 0 m 10 10 l S"}; }), pxNone, "LINE.HAIR",
       0, 1, nullptr, psWarning},
      {"FillIsNoHairline", F([](TFile& f) { f.Contents = {"0.1 w 0 0 10 10 re f"}; }), pxNone, "LINE.HAIR", 0, 0, nullptr},
      {"HairlineRestoredByQ", F([](TFile& f) { f.Contents = {"q 0.1 w Q 0 0 m 10 10 l S"}; }), pxNone, "LINE.HAIR", 0, 0,
       nullptr},
      {"TenRgb", F([](TFile& f) { f.Contents = {QByteArray("1 0 0 rg\n").repeated(10)}; }), pxNone, "COLOR.RGB", 0, 10,
       "Text/Grafik: RGB-Farben (werden beim Druck umgerechnet).", psWarning},
      {"RgbInX4", F([](TFile& f) { f.Contents = {"/DeviceRGB cs"}; }), pxX4, "COLOR.RGB", 0, 1,
       "Text/Grafik: geräteabhängiges RGB (DeviceRGB) ist in PDF/X-4 nicht erlaubt."},
      {"SeparationRgbAlternate",
       F([](TFile& f) { f.Resources = "<< /ColorSpace << /S [/Separation /Gold /DeviceRGB 0] >> >>"; f.Contents = {"/S CS"}; }),
       pxX1a, "COLOR.RGB", 0, 1, nullptr},
      {"LabInX1a", F([](TFile& f) { f.Resources = "<< /ColorSpace << /L [/Lab << >>] >> >>"; f.Contents = {"/L cs"}; }), pxX1a,
       "COLOR.CAL", 0, 1, "Text/Grafik: RGB-/Lab-Farben sind in PDF/X-1a nicht erlaubt (nur CMYK, Grau, Sonderfarben)."},
      {"LabInX4Allowed", F([](TFile& f) { f.Resources = "<< /ColorSpace << /L [/Lab << >>] >> >>"; f.Contents = {"/L cs"}; }),
       pxX4, "COLOR.CAL", 0, 0, nullptr},
      {"ImageAt144Points", F([](TFile& f) { f.Resources = "<< /XObject << /I 6 0 R >> >>"; f.Contents = {"144 0 0 144 0 0 cm /I Do"}; f.Extra = {kImage300}; }),
       pxNone, "IMG.DPI", 0, 0, nullptr},
      {"ImageAt200Points", F([](TFile& f) { f.Resources = "<< /XObject << /I 6 0 R >> >>"; f.Contents = {"200 0 0 200 0 0 cm /I Do"}; f.Extra = {kImage300}; }),
       pxNone, "IMG.DPI", 0, 1, "Bild mit nur 108 dpi (empfohlen ab 150 dpi).", psWarning},
      {"MaskAt72Points",
       F([](TFile& f) { f.Contents = {"72 0 0 72 0 0 cm BI /W 600 /H 600 /IM true ID\n" + QByteArray(45000, '\0') + "\nEI"}; }),
       pxNone, "IMG.DPI", 0, 0, nullptr},
      {"MaskAt100Points",
       F([](TFile& f) { f.Contents = {"100 0 0 100 0 0 cm BI /W 600 /H 600 /IM true ID\n" + QByteArray(45000, '\0') + "\nEI"}; }),
       pxNone, "IMG.DPI", 0, 1, "Strichbild mit nur 432 dpi (empfohlen ab 600 dpi).", psWarning},
      {"OpacityInX1a", F([&](TFile& f) { f.Resources = gsRes; f.Contents = {"/T gs"}; f.Extra = {"<< >>"}; }), pxX1a, "TRANSP", 0, 1,
       "Transparenz (Deckkraft, Füllmethode oder weiche Maske) ist in PDF/X-1a:2003 nicht erlaubt."},
      {"OpacityInX4", F([&](TFile& f) { f.Resources = gsRes; f.Contents = {"/T gs"}; f.Extra = {"<< >>"}; }), pxX4, "TRANSP", 0, 1,
       "Seite enthält Transparenz.", psInfo},
      {"BlendArrayMultiply", F([&](TFile& f) { f.Resources = gsRes; f.Contents = {"/M gs"}; f.Extra = {"<< >>"}; }), pxX3, "TRANSP", 0,
       1, nullptr},
      {"BlendArrayNormal", F([&](TFile& f) { f.Resources = gsRes; f.Contents = {"/N gs"}; f.Extra = {"<< >>"}; }), pxX3, "TRANSP", 0,
       0, nullptr},
      {"TransferTr2", F([&](TFile& f) { f.Resources = gsRes; f.Contents = {"/Tr gs"}; f.Extra = {"<< >>"}; }), pxX4, "GS.TR", 0, 1,
       "Transferfunktionen sind in PDF/X nicht erlaubt."},
      {"TrueTypeNotEmbeddedOnce",
       F([](TFile& f) {
         // Two pages make object 8 the first extra. Both pages select the font, yet the issue is
         // expected on page 0 with a count of 1, so a font is reported once and not per use.
         f.Resources = "<< /Font << /F 8 0 R >> >>";
         f.Contents = {"BT /F 12 Tf (a) Tj ET", "BT /F 12 Tf (b) Tj ET"};
         // The descriptor has no font file, which makes the font not embedded. The subset prefix
         // of /BaseFont must not show up in the message, which names plain Arial.
         f.Extra = {"<< /Type /Font /Subtype /TrueType /BaseFont /ABCDEF+Arial /FontDescriptor << /FontName /Arial >> >>"};
       }),
       pxX4, "FONT.EMBED", 0, 1, "Schrift „Arial“ ist nicht eingebettet."},
      {"FormTwiceRgbImage",
       F([](TFile& f) {
         // The page draws form 6 twice and the form draws image 7 from its own resources. Uses are
         // counted, not objects, so one RGB image gives a count of 2.
         f.Resources = "<< /XObject << /Fm 6 0 R >> >>";
         f.Contents = {"/Fm Do /Fm Do"};
         f.Extra = {FvPrepressStream("/Type /XObject /Subtype /Form /BBox [0 0 1 1] /Resources << /XObject << /I 7 0 R >> >>",
                                     "/I Do"),
                    FvPrepressStream("/Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceRGB", "abc")};
       }),
       pxNone, "COLOR.RGB", 0, 2, "Bild: RGB-Farben (werden beim Druck umgerechnet).", psWarning},
      {"TransparencyGroupX1a",
       F([](TFile& f) { f.PageExtra = "/Group << /S /Transparency /CS /DeviceRGB >>"; }), pxX1a, "TRANSP.GROUP", 0, 1,
       "Transparenzgruppen sind in PDF/X-1a:2003 nicht erlaubt."},
      {"PostScriptXObject",
       F([](TFile& f) {
         f.Resources = "<< /XObject << /P 6 0 R >> >>";
         // The bare PS after the drawing operator must not add to the count, which stays at the
         // one XObject drawn.
         f.Contents = {"/P Do PS"};
         f.Extra = {FvPrepressStream("/Type /XObject /Subtype /PS", "")};
       }),
       pxX4, "PS", 0, 1, "PostScript-XObjekte sind in PDF/X nicht erlaubt."},
      {"JavaScriptInPdfE", F([](TFile& f) { f.CatalogExtra = "/Names << /JavaScript << /Names [] >> >>"; }), pxE1, "E.JS", -1,
       1, "JavaScript ist in PDF/E-1 nicht erlaubt."},
      {"LayersInX3", F([](TFile& f) { f.CatalogExtra = "/OCProperties << >>"; }), pxX3, "X.OC", -1, 1,
       "Ebenen (optionale Inhalte) sind in PDF/X-3:2003 nicht erlaubt."},
      {"UnreadableFormGivesContent",
       F([](TFile& f) {
         // The form's data cannot be inflated. The row asks for the RGB colour set after it, which
         // shows that a form that fails to decode does not end the check of the page that draws
         // it.
         f.Resources = "<< /XObject << /Fm 6 0 R >> >>";
         f.Contents = {"/Fm Do 1 0 0 rg"};
         f.Extra = {FvPrepressStream("/Type /XObject /Subtype /Form /Filter /FlateDecode", "not deflate")};
       }),
       pxNone, "COLOR.RGB", 0, 1, nullptr, psWarning},
  };
}

class PdfPreflightRuleTest : public testing::TestWithParam<TRuleCase> {};

// Runs one row: a full preflight of its file, then a look at the one issue with the row's code and
// page.
TEST_P(PdfPreflightRuleTest, Finding)
{
  const TRuleCase& c = GetParam();
  const std::vector<TpdfPreflightIssue> issues = Check(c.File.Bytes(), c.Version);
  const TpdfPreflightIssue* i = Find(issues, QString::fromLatin1(c.Code), c.Page);
  // For an absent issue the null pointer is the whole result; returning here keeps the lines below
  // from reading through it.
  if (c.Count == 0) {
    EXPECT_EQ(i, nullptr) << Dump(issues).toStdString();
    return;
  }
  // ASSERT rather than EXPECT, because the next lines dereference the pointer.
  ASSERT_NE(i, nullptr) << Dump(issues).toStdString();
  EXPECT_EQ(i->Count, c.Count);
  EXPECT_EQ(i->Severity, c.Severity);
  // Rows with a null text check count and severity alone. The messages contain umlauts and German
  // quotes, hence UTF-8 here, whereas the codes are plain ASCII.
  if (c.Text) {
    EXPECT_EQ(i->Text, QString::fromUtf8(c.Text));
  }
}

// The row name becomes part of the test name. GoogleTest accepts letters, digits and underscores
// there and needs each name to be unique within the suite.
INSTANTIATE_TEST_SUITE_P(Preflight, PdfPreflightRuleTest, testing::ValuesIn(RuleCases()),
                         [](const auto& I) { return std::string(I.param.Name); });

// Two pages lack the entry, and the test wants a single issue that names the first of them.
TEST(PdfPreflight, VtReportsOnlyTheFirstPageWithoutDPart)
{
  TFile f;
  f.Contents = {"", "", "", "", ""};
  f.CatalogExtra = "/DPartRoot << >>";
  QByteArray pdf = f.Bytes();
  // Pages 1, 2 and 4 (0-based 0, 1, 3) get a DPart; 3 and 5 have none.
  for (int obj : {5, 7, 11}) {
    // Matches the end of a page dictionary. The two spaces arise because PageExtra is empty
    // between two literals that each bring a space; setting PageExtra or changing the spacing in
    // TFile::Bytes would make indexOf miss. Page object 5 refers to content 4, so the text sought
    // is "4 0 R" followed by two spaces and the closing brackets.
    const QByteArray from = QByteArray::number(obj - 1) + " 0 R  >>";
    pdf.replace(pdf.indexOf(from), from.size(), QByteArray::number(obj - 1) + " 0 R /DPart 0");
  }
  auto doc = TpdfDocument::LoadFromBytes(pdf);
  const std::vector<TpdfPreflightIssue> issues = PdfPreflight(*doc, TpdfPreflightOptions::Create(pxVT1), nullptr);
  // No page is given, since the issue may be filed under the document or under a page; the text
  // below shows which page is meant.
  const TpdfPreflightIssue* i = Find(issues, QStringLiteral("VT.DPART"));
  ASSERT_NE(i, nullptr) << Dump(issues).toStdString();
  // The message counts from 1: the first page without the entry has index 2 and appears as "Seite
  // 3".
  EXPECT_EQ(i->Text, QStringLiteral("Seite 3 gehört zu keinem Dokumentteil (DPart)."));
  EXPECT_EQ(i->Count, 1);
}

// Plates whose total reaches ATotal per cent of one pixel.
TpdfPlateRaster TotalRaster(int ASum)
{
  // ASum is captured by value because the callback outlives this function. The sum is spread over
  // the plates in the order of the list, each taking at most 255: 768 gives 255, 255, 255 and 3,
  // 766 leaves 1 for black. An ink outside the list has index -1 and would get a full 255, so
  // files used with this raster should have no spot colours.
  return [ASum](int, double ADpi, const QString& AInk, bool, int& W, int& H) {
    // Pins the resolution at which the ink check asks for its plates.
    EXPECT_EQ(ADpi, 50);
    // A single pixel means the area above the limit is either 0 or 100 per cent, which explains
    // the "100 % der Fläche" in the expected text.
    W = H = 1;
    const int index = QStringList{"Cyan", "Magenta", "Yellow", "Black"}.indexOf(AInk);
    const int v = std::clamp(ASum - 255 * index, 0, 255);
    return QByteArray(1, char(v));
  };
}

TEST(PdfPreflight, TotalInkAgainstTheLimit)
{
  TFile f;
  // 766/255 = 300.4 %: rounds to 300, no finding; 768/255 = 301.2 %.
  EXPECT_EQ(Find(Check(f.Bytes(), pxNone, TotalRaster(766)), QStringLiteral("INK.TOTAL")), nullptr);
  // 768 * 100 / 255 is 301.2 per cent, shown as 301 in the message. The sum of 766 would also be
  // above 300 without rounding, so the pair fixes the comparison to the rounded value.
  const std::vector<TpdfPreflightIssue> issues = Check(f.Bytes(), pxNone, TotalRaster(768));
  const TpdfPreflightIssue* i = Find(issues, QStringLiteral("INK.TOTAL"), 0);
  ASSERT_NE(i, nullptr);
  EXPECT_EQ(i->Text, QStringLiteral("Gesamtfarbauftrag bis 301 % (Grenze 300 %, 100 % der Fläche darüber)."));
  EXPECT_EQ(i->Severity, psWarning);
}

// Counts the raster calls over a file of many pages that all share one spot colour.
TEST(PdfPreflight, InksAreCollectedOncePerRun)
{
  TFile f;
  f.Contents = std::vector<QByteArray>(50, "");
  // Gold sits in the resource dictionary shared by all fifty pages. It must still add one plate
  // per page and not one for each page that lists it.
  f.Resources = "<< /ColorSpace << /S [/Separation /Gold /DeviceCMYK 0] >> >>";
  int calls = 0;
  TpdfPlateRaster raster = [&](int, double, const QString&, bool, int& W, int& H) {
    ++calls;
    W = H = 1;
    return QByteArray(1, char(0));
  };
  Check(f.Bytes(), pxNone, raster);
  // Four process inks and Gold for each page: 50 * 5 = 250 calls. A list of inks that grew with
  // every page, or one that held Gold twice, would give more.
  EXPECT_EQ(calls, 50 * 5);
}

// Uses TPreflight directly and calls CheckPage without Run, so the issue must be in Issues() as
// soon as that page is done.
TEST(PdfPreflight, CheckPageAloneFindsTransparency)
{
  TFile f;
  // Transparency through a soft mask, where the rows of the table use opacity and blend modes.
  f.Resources = "<< /ExtGState << /T << /SMask << /S /Alpha >> >> >> >>";
  f.Contents = {"/T gs"};
  auto doc = TpdfDocument::LoadFromBytes(f.Bytes());
  TpdfPreflightOptions o = TpdfPreflightOptions::Create(pxX1a);
  o.MaxInk = 0;
  TPreflight p(*doc, o);
  p.CheckPage(0);
  const TpdfPreflightIssue* i = Find(p.Issues(), QStringLiteral("TRANSP"), 0);
  ASSERT_NE(i, nullptr);
  EXPECT_EQ(i->Severity, psError);
}

// Each level draws the next form ten thousand times: about 10^12 uses in all.
TEST(PdfPreflight, FormsFannedOutEndWithinThePageBudget)
{
  // With two pages the forms are objects 8, 9 and 10 and the innermost is 11. Inside each form the
  // name /F means the next object, because each has its own resources; on the pages it means
  // object 8.
  TFile f;
  f.Resources = "<< /XObject << /F 8 0 R >> >>";
  // The first page starts the fan-out. The second sets one RGB colour and serves to show that its
  // check still takes place.
  f.Contents = {"/F Do", "1 0 0 rg"};
  const QByteArray draws = QByteArray("/F Do\n").repeated(10000);
  for (int level = 0; level < 3; ++level)
    f.Extra.push_back(FvPrepressStream("/Type /XObject /Subtype /Form /BBox [0 0 1 1] /Resources << /XObject << /F " +
                                           QByteArray::number(9 + level) + " 0 R >> >>",
                                       draws));
  // The innermost form sets an RGB colour, so each time the walk reaches it the COLOR.RGB count of
  // page 0 grows. That count is used below as a measure of the work done.
  f.Extra.push_back(FvPrepressStream("/Type /XObject /Subtype /Form /BBox [0 0 1 1]", "0 0 1 rg"));
  auto doc = TpdfDocument::LoadFromBytes(f.Bytes());
  TPreflight p(*doc, TpdfPreflightOptions::Create(pxNone));
  const std::vector<TpdfPreflightIssue> issues = p.Run(nullptr);
  const TpdfPreflightIssue* c = Find(issues, QStringLiteral("CONTENT"), 0);
  ASSERT_NE(c, nullptr) << Dump(issues).toStdString();
  // Only the beginning is compared, which leaves the rest of the message free to change.
  EXPECT_TRUE(c->Text.startsWith(QStringLiteral("Inhalt nicht vollständig lesbar: Arbeitsgrenze der Seite erreicht")));
  // Stopping at the limit has to unwind three levels of forms with thousands of draws left, and
  // may still leave only one message.
  EXPECT_EQ(c->Count, 1);
  // The next page is checked with a fresh budget.
  ASSERT_NE(Find(issues, QStringLiteral("COLOR.RGB"), 1), nullptr);
  EXPECT_EQ(Find(issues, QStringLiteral("CONTENT"), 1), nullptr);
  // The count may not exceed the work allowed per page. Find is dereferenced without a check, so
  // the line also relies on the walk having reached the innermost form before the budget ran out.
  EXPECT_LE(Find(issues, QStringLiteral("COLOR.RGB"), 0)->Count, kPdfPreflightPageWork);
}

// --- Against outside tools -----------------------------------------------------------------------

QString Temp(const QString& AName, const QByteArray& AData)
{
  // Static, so the files of one test run share a directory. Names must differ between tests unless
  // overwriting is wanted, as with boxes.pdf, which is rewritten for each case.
  static const QString dir = FvTestTempDir();
  const QString path = dir + u'/' + AName;
  EXPECT_TRUE(FvTestWriteFile(path, AData));
  return path;
}

// Counterpart of Check for files on disk: the outside tool and the preflight read the same path.
// No raster is passed.
std::vector<TpdfPreflightIssue> RunFile(const QString& APath, TpdfXVersion AVersion)
{
  auto doc = TpdfDocument::LoadFromFile(APath);
  return PdfPreflight(*doc, TpdfPreflightOptions::Create(AVersion), nullptr);
}

// A LaTeX pdfx file claiming AOption ("x-1a", "x-3", "x-4"); empty when pdflatex fails.
QString PdfxFile(const QString& AOption)
{
  static const QString dir = FvTestTempDir();
  const QString stem = QStringLiteral("pdfx-") + AOption;
  const QString tex = dir + u'/' + stem + QStringLiteral(".tex");
  FvTestWriteFile(tex, "\\documentclass{article}\n\\usepackage[" + AOption.toLatin1() +
                           "]{pdfx}\n\\begin{document}\nPrint check.\n\\end{document}\n");
  // pdfx takes the document's metadata from a file with the job's name and the ending .xmpdata, so
  // the stem must be that of the .tex file.
  FvTestWriteFile(dir + u'/' + stem + QStringLiteral(".xmpdata"), "\\Title{Print check}\n\\Author{Folvane}\n");
  const QString pdf = dir + u'/' + stem + QStringLiteral(".pdf");
  // The result is kept for the run: the identification and the font test both ask for x-4, and
  // pdflatex runs once if it succeeds. The options keep it from waiting for input on an error.
  if (!QFile::exists(pdf))
    FvTestRunTool(QStringLiteral("pdflatex"), {"-interaction=nonstopmode", "-halt-on-error", "-output-directory", dir, tex});
  // Success is judged by the PDF being there, not by the exit code.
  return QFile::exists(pdf) ? pdf : QString();
}

// Turns the identification string into our enum. The hyphen is part of the search text, so the
// year does no harm: "PDF/X-1a:2003" contains no "X-3". An empty or unknown string gives pxNone.
TpdfXVersion FromIdentification(const QString& AText)
{
  if (AText.contains(u"X-6")) return pxX6;
  if (AText.contains(u"X-4")) return pxX4;
  if (AText.contains(u"X-3")) return pxX3;
  if (AText.contains(u"X-1")) return pxX1a;
  return pxNone;
}

QJsonObject QpdfJson(const QString& APath)
{
  const TFvToolResult r = FvTestRunTool(QStringLiteral("qpdf"), {"--json", APath});
  // qpdf exits with 3 when it wrote its output but had warnings, which is good enough here. With
  // unusable output the returned object is empty and lookups in it yield false, so this check is
  // what brings such a failure to light.
  EXPECT_TRUE(r.ExitCode == 0 || r.ExitCode == 3) << r.Stderr.toStdString();
  return QJsonDocument::fromJson(r.Stdout).object();
}

// Whether qpdf's object table holds an output intent of subtype GTS_PDFX.
bool QpdfHasPdfxIntent(const QJsonObject& AJson)
{
  // The "qpdf" entry is an array with a header first and the object table second. A missing entry
  // gives an empty table and thus false.
  const QJsonObject objects = AJson.value("qpdf").toArray().at(1).toObject();
  for (auto it = objects.begin(); it != objects.end(); ++it) {
    // Looks at the top level of each object's value, so an intent has to be an object of its own
    // and not a dictionary inside the catalog. Streams have no "value" and drop out as empty
    // objects.
    const QJsonObject v = it.value().toObject().value("value").toObject();
    if (v.value("/S").toString() == u"/GTS_PDFX") return true;
  }
  return false;
}

TEST(PdfPreflightOracle, PdfxFilesIdentificationAndOutputIntents)
{
  FV_REQUIRE_TOOL("pdflatex");
  FV_REQUIRE_TOOL("exiftool");
  FV_REQUIRE_TOOL("qpdf");
  const std::vector<std::pair<QString, TpdfXVersion>> cases = {{"x-1a", pxX1a}, {"x-3", pxX3}, {"x-4", pxX4}};
  for (const auto& [option, version] : cases) {
    SCOPED_TRACE(option.toStdString());
    const QString pdf = PdfxFile(option);
    if (pdf.isEmpty()) FV_TEST_MISSING("pdfx (texlive-latex-extra) missing");
    // exiftool: the XMP identification, else the Info entry (X-1a and X-3 carry only that).
    QString id = QString::fromUtf8(
        FvTestRunTool(QStringLiteral("exiftool"), {"-s3", "-XMP:GTS_PDFXVersion", pdf}).Stdout).trimmed();
    // The second query runs when the XMP one printed nothing, so an XMP entry takes precedence
    // over the Info dictionary.
    if (id.isEmpty())
      id = QString::fromUtf8(FvTestRunTool(QStringLiteral("exiftool"), {"-s3", "-PDF:GTS_PDFXVersion", pdf}).Stdout).trimmed();
    auto doc = TpdfDocument::LoadFromFile(pdf);
    // Two comparisons on purpose: one with what exiftool reads, one with the option given to pdfx.
    // If only the second fails, the file itself claims something other than expected.
    EXPECT_EQ(PdfDetectXVersion(*doc), FromIdentification(id)) << id.toStdString();
    EXPECT_EQ(PdfDetectXVersion(*doc), version);
    const std::vector<TpdfPreflightIssue> issues = PdfPreflight(*doc, TpdfPreflightOptions::Create(version), nullptr);
    const QJsonObject json = QpdfJson(pdf);
    // Compares two truth values, so it fails both when the preflight misses an intent qpdf sees
    // and when it accepts one qpdf does not have.
    EXPECT_EQ(Find(issues, QStringLiteral("OI.MISSING")) == nullptr, QpdfHasPdfxIntent(json)) << Dump(issues).toStdString();
    EXPECT_EQ(Find(issues, QStringLiteral("X.VERSION")), nullptr) << Dump(issues).toStdString();
    EXPECT_EQ(Find(issues, QStringLiteral("OI.PROFILE")), nullptr) << Dump(issues).toStdString();
    EXPECT_EQ(Find(issues, QStringLiteral("DOC.ENCRYPT")) != nullptr, json.value("encrypt").toObject().value("encrypted").toBool());
    // The same file checked against a standard it does not claim fails the identification.
    const TpdfXVersion other = version == pxX4 ? pxX6 : pxX4;
    EXPECT_NE(Find(PdfPreflight(*doc, TpdfPreflightOptions::Create(other), nullptr), QStringLiteral("X.VERSION")), nullptr);
  }
  // A plain file claims nothing and has no intent.
  const QString plain = Temp("plain.pdf", TFile().Bytes());
  // The negative side: without it, helpers that found an intent in every file would go unnoticed.
  EXPECT_FALSE(QpdfHasPdfxIntent(QpdfJson(plain)));
  EXPECT_NE(Find(RunFile(plain, pxX4), QStringLiteral("OI.MISSING")), nullptr);
  const QString none =
      QString::fromUtf8(FvTestRunTool(QStringLiteral("exiftool"), {"-s3", "-XMP:GTS_PDFXVersion", plain}).Stdout).trimmed();
  EXPECT_EQ(PdfDetectXVersion(*TpdfDocument::LoadFromFile(plain)), FromIdentification(none));
}

TEST(PdfPreflightOracle, EncryptionAgainstQpdf)
{
  FV_REQUIRE_TOOL("qpdf");
  const QString plain = Temp("enc-plain.pdf", TFile().Bytes());
  // Cuts off ".pdf" and gives "enc-plain-aes.pdf" beside the original, since qpdf writes to a
  // second file.
  const QString locked = plain.chopped(4) + QStringLiteral("-aes.pdf");
  const TFvToolResult r =
      FvTestRunTool(QStringLiteral("qpdf"), {"--encrypt", "", "owner", "256", "--", plain, locked});
  ASSERT_EQ(r.ExitCode, 0) << r.Stderr.toStdString();
  // The plain file must give no issue and the encrypted one must give one. The expected value
  // comes from qpdf and not from the order of the list.
  for (const QString& path : {plain, locked}) {
    const bool encrypted = QpdfJson(path).value("encrypt").toObject().value("encrypted").toBool();
    const std::vector<TpdfPreflightIssue> issues = RunFile(path, pxX4);
    const TpdfPreflightIssue* i = Find(issues, QStringLiteral("DOC.ENCRYPT"));
    EXPECT_EQ(i != nullptr, encrypted) << path.toStdString();
    if (i) {
      EXPECT_EQ(i->Severity, psError);
    }
  }
}

// Non-embedded font names as pdffonts lists them.
QSet<QString> PdffontsNotEmbedded(const QString& APath)
{
  const TFvToolResult r = FvTestRunTool(QStringLiteral("pdffonts"), {APath});
  QSet<QString> names;
  const QStringList lines = QString::fromUtf8(r.Stdout).split(u'\n');
  // Skips the column titles and the row of dashes below them.
  for (int i = 2; i < lines.size(); ++i) {
    const QStringList cols = lines[i].simplified().split(u' ');
    // name type [type] encoding emb sub uni object ID: emb is the fifth column from the end.
    if (cols.size() < 7) continue;
    // Counted from the end because the type may be one word or more, such as "TrueType" or "CID
    // TrueType". Type 3 fonts are left out: their glyphs are drawn by content in the file, so
    // there is no font file to embed. For "ABCDEF+Arial" the plus is at 6 and the name starts at
    // 7; without a plus indexOf gives -1 and the whole name stays.
    if (cols[cols.size() - 5] == u"no" && !lines[i].contains(u"Type 3")) names.insert(cols[0].mid(cols[0].indexOf(u'+') + 1));
  }
  return names;
}

QSet<QString> OurNotEmbedded(const std::vector<TpdfPreflightIssue>& AIssues)
{
  // Takes the font name from the message itself, so it depends on the German quotes in the
  // FONT.EMBED text. If that wording changes, this pattern must change with it.
  static const QRegularExpression name(QStringLiteral("„(.*)“"));
  QSet<QString> names;
  for (const TpdfPreflightIssue& i : AIssues)
    if (i.Code == u"FONT.EMBED") names.insert(name.match(i.Text).captured(1));
  return names;
}

TEST(PdfPreflightOracle, FontsAgainstPdffonts)
{
  FV_REQUIRE_TOOL("pdffonts");
  FV_REQUIRE_TOOL("gs");
  TFile f;
  f.Resources = "<< /Font << /H 6 0 R >> >>";
  f.Contents = {"BT /H 24 Tf 72 500 Td (Preflight) Tj ET"};
  // Helvetica without a descriptor: a standard font that viewers supply themselves, hence not
  // embedded.
  f.Extra = {"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"};
  const QString bare = Temp("font-bare.pdf", f.Bytes());
  // Ghostscript's PDF/X output embeds every font.
  const QString pdfx = bare.chopped(4) + QStringLiteral("-gs.pdf");
  const TFvToolResult r = FvTestRunTool(QStringLiteral("gs"), {"-q", "-dBATCH", "-dNOPAUSE", "-dSAFER", "-dPDFX",
                                                              "-sDEVICE=pdfwrite", "-sColorConversionStrategy=CMYK",
                                                              "-o", pdfx, bare});
  ASSERT_EQ(r.ExitCode, 0) << r.Stderr.toStdString();
  QStringList files = {bare, pdfx};
  // pdflatex adds a further file when it is there, but its absence does not skip the test. The
  // corpus files are likewise added if present.
  if (FvTestToolOnPath(QStringLiteral("pdflatex"))) {
    const QString tex = PdfxFile(QStringLiteral("x-4"));
    if (!tex.isEmpty()) files << tex;
  }
  // Corpus files whose fonts are all drawn by page content (the check looks at fonts the
  // content selects; pdffonts also lists the fonts of form-field appearances).
  const QString corpus = FvTestCorpusDir() + QStringLiteral("/pdfjs-test-pdfs");
  for (const char* name : {"/ThuluthFeatures.pdf", "/160F-2019.pdf", "/arial_unicode_ab_cidfont.pdf", "/ArabicCIDTrueType.pdf"})
    if (QFile::exists(corpus + QLatin1String(name))) files << corpus + QLatin1String(name);
  for (const QString& path : files) {
    SCOPED_TRACE(path.toStdString());
    const QSet<QString> theirs = PdffontsNotEmbedded(path);
    // Compares sets of names, so neither the order nor the number of uses matters. A failure
    // prints the path through the trace above.
    EXPECT_EQ(OurNotEmbedded(RunFile(path, pxX4)), theirs);
    // Equal sets could also be two empty ones. These fixed expectations for the two generated
    // files make sure pdffonts output was really parsed.
    if (path == bare) {
      EXPECT_EQ(theirs, QSet<QString>{QStringLiteral("Helvetica")});
    }
    if (path == pdfx) {
      EXPECT_TRUE(theirs.isEmpty());
    }
  }
}

TEST(PdfPreflightOracle, ImageResolutionAgainstPdfimages)
{
  FV_REQUIRE_TOOL("pdfimages");
  // One image per page at 144, 200 and 110 x 300 points.
  TFile f;
  f.Resources = "<< /XObject << /I 10 0 R >> >>";
  // Three pages make the image object 10. Expected are 150 dpi and no issue on the first page, 108
  // on the second, and on the third 196 across but 72 down, so that image shows that the lower of
  // the two directions counts.
  f.Contents = {"q 144 0 0 144 10 10 cm /I Do Q", "q 200 0 0 200 10 10 cm /I Do Q", "q 110 0 0 300 10 10 cm /I Do Q"};
  f.Extra = {kImage300};
  const QString path = Temp("images.pdf", f.Bytes());
  const TFvToolResult r = FvTestRunTool(QStringLiteral("pdfimages"), {"-list", path});
  ASSERT_EQ(r.ExitCode, 0);
  const std::vector<TpdfPreflightIssue> issues = RunFile(path, pxNone);
  const QStringList lines = QString::fromUtf8(r.Stdout).split(u'\n');
  int rows = 0;
  for (int i = 2; i < lines.size(); ++i) {
    const QStringList cols = lines[i].simplified().split(u' ');
    // Passes over blank lines and any row too short to hold the two resolution columns read below.
    if (cols.size() < 14) continue;
    ++rows;
    // pdfimages numbers pages from 1, the issues from 0.
    const int page = cols[0].toInt() - 1;
    const double ppi = std::min(cols[12].toDouble(), cols[13].toDouble());
    const TpdfPreflightIssue* issue = Find(issues, QStringLiteral("IMG.DPI"), page);
    // pdfimages prints whole numbers, so half a unit is taken off the limit of 150 to keep a
    // rounded value at the limit from counting as below it.
    EXPECT_EQ(issue != nullptr, ppi < 150 - 0.5) << "page " << page << " ppi " << ppi;
    if (issue) {
      EXPECT_EQ(issue->Text, QStringLiteral("Bild mit nur %1 dpi (empfohlen ab 150 dpi).").arg(std::lround(ppi)));
    }
  }
  // Without this the loop could pass by matching no row at all.
  EXPECT_EQ(rows, 3);
}

TEST(PdfPreflightOracle, BoxesAgainstPdfinfo)
{
  FV_REQUIRE_TOOL("pdfinfo");
  struct TBoxCase {
    const char* Boxes;
    bool Bleed;
  };
  // In the first case the bleed box encloses the trim box; in the second its left edge, 30, lies
  // inside the trim edge at 20; in the third the trim box rises above it by just 0.02, which has
  // to be reported as well.
  for (const TBoxCase& c : {TBoxCase{"/TrimBox [20 20 580 580] /BleedBox [10 10 590 590]", false},
                            TBoxCase{"/TrimBox [20 20 580 580] /BleedBox [30 10 590 590]", true},
                            TBoxCase{"/TrimBox [20 20 580 580.02] /BleedBox [10 10 590 580]", true}}) {
    TFile f;
    f.PageExtra = c.Boxes;
    const QString path = Temp("boxes.pdf", f.Bytes());
    const TFvToolResult r = FvTestRunTool(QStringLiteral("pdfinfo"), {"-box", path});
    ASSERT_EQ(r.ExitCode, 0);
    std::map<QString, std::vector<double>> boxes;
    for (const QString& line : QString::fromUtf8(r.Stdout).split(u'\n')) {
      const QStringList cols = line.simplified().split(u' ');
      // Box lines have a name and four numbers, as in "TrimBox: 20.00 20.00 580.00 580.00".
      // Dropping the last character removes the colon and leaves the key used below.
      if (cols.size() == 5 && cols[0].endsWith(QStringLiteral("Box:")))
        boxes[cols[0].chopped(1)] = {cols[1].toDouble(), cols[2].toDouble(), cols[3].toDouble(), cols[4].toDouble()};
    }
    // operator[] creates an empty vector for a missing name, so the size checks that follow must
    // come before any edge is read.
    const std::vector<double>& t = boxes["TrimBox"];
    const std::vector<double>& b = boxes["BleedBox"];
    ASSERT_EQ(t.size(), 4u);
    ASSERT_EQ(b.size(), 4u);
    // pdfinfo prints two decimals: an edge beyond by 0.01 or more reaches outside.
    const bool outside = t[0] < b[0] - 0.005 || t[1] < b[1] - 0.005 || t[2] > b[2] + 0.005 || t[3] > b[3] + 0.005;
    // Checks the table's own expectation against pdfinfo first; the next line then holds the
    // preflight to the same value.
    EXPECT_EQ(outside, c.Bleed) << c.Boxes;
    EXPECT_EQ(Find(RunFile(path, pxX4), QStringLiteral("BOX.BLEED"), 0) != nullptr, outside) << c.Boxes;
  }
}

}  // namespace
