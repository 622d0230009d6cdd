// Images and floating objects: source, text and size, the object layout in attributes and inline
// style, text-box geometry and image insertion. Every False result is checked to leave ToHtml and
// Revision as they were; Chromium judges the layout our styles give and the addresses we accept.

#include "html/dom/FvHtml.EditorImages.h"
#include "html/dom/FvHtml.EditorPositions.h"
#include "html/dom/FvHtml.EditorRoutines.h"
#include "html/dom/tests/FvHtml.EditorTestUtil.h"

#include "platform/testing/FvTestUtil.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace {

const QString kPlaceholder =
    QStringLiteral("<span data-omb-editor-placeholder=\"1\" style=\"color:transparent\">\u00A0</span>");
// The image is embedded as a data address, so the layout test needs neither a file nor the network
// to give Chromium a real picture to place.
const char kPng[] =
    "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==";

// EdLocate's names, and "d:t:TEXT" or "d:e:TAG" for a node inside a template's contents, which
// the index knows but which is not attached to the document.
uint64_t IdOf(const THtmlDomDocument& ADoc, const char* AWhere)
{
  // A null name gives id 0. ExpectTreeWhole demands a non-zero id of every node, so 0 stands for
  // an id that no node has, as in the UnknownId query case.
  if (!AWhere) return 0;
  const QString W = QString::fromUtf8(AWhere);
  // A name that EdLocate cannot find also gives 0. In a case that expects False the name therefore
  // has to match a node, or the case tests an unknown id instead of the node it speaks of.
  if (!W.startsWith(u"d:")) {
    const THtmlNode* N = EdLocate(ADoc, W);
    return N ? N->NodeId : 0;
  }
  // The prefix is four characters long and its third is the kind: for "d:e:img", W[2] is "e" and
  // Name is "img"; for "d:t:t", W[2] is "t" and Name is the text "t".
  const QString Name = W.mid(4);
  // Only nodes that own template contents are entered, and the first node inside them with the
  // right kind and name wins. Text has to match in full, not as a part of a longer text.
  for (const THtmlNode* N : EdAllNodes(ADoc.Root()))
    if (N->TemplateContent)
      for (const THtmlNode* M : EdAllNodes(N->TemplateContent.get()))
        if ((W[2] == u't' && M->Kind == hnText && M->Text == Name) ||
            (W[2] == u'e' && M->Kind == hnElement && M->TagName == Name))
          return M->NodeId;
  return 0;
}

// The object ids of a serialisation replaced by "ID", so that texts with random ids compare.
QString MaskIds(QString AHtml)
{
  // The pattern takes lower-case digits only and no braces. An id written in upper case would stay
  // visible, and one written with braces would leave "{ID}", so a comparison with a plain "ID"
  // also checks the form in which ids are written. Being static, the expression is compiled once.
  static const QRegularExpression kId(QStringLiteral("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}"));
  return AHtml.replace(kId, QStringLiteral("ID"));
}

// Parent links whole, every id non-zero, unique and found again by the index.
void ExpectTreeWhole(THtmlDomDocument& ADoc)
{
  // The ASSERT macros return from the function they stand in, which is why this helper returns
  // void. After a failure here the calling test still goes on with its next statement.
  QSet<uint64_t> Ids;
  for (THtmlNode* N : EdAllNodes(ADoc.Root())) {
    // Checked from the parent's side: a child that was moved or split off without its Parent being
    // set to the new owner fails here, even when the serialised HTML looks right.
    for (const auto& C : N->Children) ASSERT_EQ(C->Parent, N);
    ASSERT_NE(N->NodeId, 0u);
    ASSERT_FALSE(Ids.contains(N->NodeId)) << N->NodeId;
    Ids.insert(N->NodeId);
    // The lookup has to give this very node, not merely some node, so a stale index entry left
    // behind by an edit is caught too.
    ASSERT_EQ(ADoc.FindNodeById(N->NodeId), N);
  }
}

TEST(EditorImages, ParseImagePixelLength)
{
  // Halves go to the even neighbour: 12.5 gives 12 and 13.5 gives 14. A positive value below one
  // half still gives 1, as 0.4 shows. The upper limit applies before rounding, so 32767.4 is
  // refused although it would round to 32767. Blanks around the value, a px unit in either case
  // and a trailing !important are accepted, as is an exponent; other units, percentages and a
  // decimal comma are not.
  const struct {
    const char* Text;
    bool Ok;
    int Pixels;
  } kCases[] = {{"12", true, 12},          {" 12.5px ", true, 12},   {"13.5", true, 14},       {"0.4", true, 1},
                {"7px !IMPORTANT", true, 7}, {"8 PX", true, 8},      {"32767", true, 32767},   {"32767.4", false, 0},
                {"0", false, 0},           {"-3", false, 0},         {"50%", false, 0},        {"px", false, 0},
                {"", false, 0},            {"1e3", true, 1000},      {"1,5", false, 0},        {"12em", false, 0}};
  for (const auto& C : kCases) {
    // Starting from -1 shows that a refusal writes 0 to the out value and does not leave it alone.
    int Pixels = -1;
    EXPECT_EQ(ParseImagePixelLength(QString::fromUtf8(C.Text), Pixels), C.Ok) << C.Text;
    EXPECT_EQ(Pixels, C.Pixels) << C.Text;
  }
}

TEST(EditorImages, FindImageElement)
{
  // Picture p2 is the telling one: it holds p3, which has no image, then p4 with image c, and only
  // then its own direct child d.
  const auto Doc = THtmlDomDocument::Parse(QStringLiteral(
      "<p><img id=a><picture id=p1><source><img id=b></picture>"
      "<picture id=p2><picture id=p3><source></picture><picture id=p4><img id=c></picture><img id=d></picture>"
      "<picture id=p5><span><img id=e></span></picture></p>"));
  auto ById = [&](const char* AId) {
    for (THtmlNode* N : EdAllNodes(Doc->Root()))
      if (N->Kind == hnElement && N->Attr(u"id") == QLatin1String(AId)) return N;
    // The cast is needed because both returns of the lambda must deduce the same type; a bare
    // nullptr would give std::nullptr_t and not compile.
    return static_cast<THtmlNode*>(nullptr);
  };
  // An img is its own answer; the search downwards is for pictures only.
  EXPECT_EQ(FindImageElement(ById("a")), ById("a"));
  EXPECT_EQ(FindImageElement(ById("p1")), ById("b"));
  // The search goes in document order and enters a nested picture before it looks at the siblings
  // after it. That is why c wins although d is a direct child of p2.
  EXPECT_EQ(FindImageElement(ById("p2")), ById("c")) << "an empty nested picture is passed over";
  EXPECT_EQ(FindImageElement(ById("p5")), nullptr) << "other children are not entered";
  EXPECT_EQ(FindImageElement(EdElement(*Doc, u"p")), nullptr);
  EXPECT_EQ(FindImageElement(nullptr), nullptr);

  // Pictures nested ten thousand deep: no recursion.
  QString Deep;
  for (int I = 0; I < 10000; ++I) Deep += QStringLiteral("<picture>");
  Deep += QStringLiteral("<img src=x>");
  // The pictures are never closed in the source, so each becomes the child of the one before it
  // and the image ends up at the bottom of the chain.
  const auto DeepDoc = THtmlDomDocument::Parse(QStringLiteral("<p>a") + Deep + QStringLiteral("</p>"));
  THtmlNode* Outer = EdElement(*DeepDoc, u"picture");
  ASSERT_NE(Outer, nullptr);
  const THtmlNode* Img = FindImageElement(Outer);
  ASSERT_NE(Img, nullptr);
  EXPECT_EQ(Img->TagName, u"img");
  THtmlEditorObjectLayout L;
  L.Wrap = hetwSquareLeft;
  // The id is that of the outermost picture, but the layout is written to the img that
  // FindImageElement reaches from it, ten thousand levels further down. The next line reads it
  // from there.
  EXPECT_TRUE(SetImageObjectLayoutById(*DeepDoc, Outer->NodeId, L));
  EXPECT_EQ(FindImageElement(Outer)->Attr(u"data-omb-object-wrap"), u"square-left");
}

// Deep nesting and long child lists: no recursion, the tree stays whole.
TEST(EditorImages, DeepAndWideDocuments)
{
  // The first paragraph tests depth and the second one width. They share a document so that the
  // whole-tree check at the end covers both kinds of edit in one pass.
  QString Html = QStringLiteral("<table><tr><td><p>");
  // The spans are left open and end with the table cell, so the text "deep" has ten thousand span
  // ancestors between itself and its paragraph.
  for (int I = 0; I < 10000; ++I) Html += QStringLiteral("<span>");
  Html += QStringLiteral("deep");
  Html += QStringLiteral("</td></tr></table><p>");
  // Each round adds a text and a br, which with the closing text makes 20001 children in one
  // paragraph. The insertion before "end" has to work near the far end of that list.
  for (int I = 0; I < 10000; ++I) Html += QStringLiteral("w<br>");
  Html += QStringLiteral("end</p>");
  const auto Doc = THtmlDomDocument::Parse(Html);
  THtmlNode* Caret = nullptr;
  int Offset = -1;
  // Offset 2 lies inside "deep", so the text is split into "de" and "ep" with the image between
  // them, at the greatest depth of the document.
  ASSERT_TRUE(InsertImageById(*Doc, IdOf(*Doc, "t:deep"), 2, QStringLiteral("a.png"), QString(), 0, 0, Caret, Offset));
  // The id is taken while the document has a single image. After the second insertion the plain
  // name still means this one, since it comes first, and "e:img:1" means the other.
  const uint64_t Deep = IdOf(*Doc, "e:img");
  // The answer depends on a climb from the image through all the spans to the td, so this is the
  // depth check for the way up.
  EXPECT_TRUE(ImageIsInsideTableCellById(*Doc, Deep));
  ASSERT_TRUE(InsertImageById(*Doc, IdOf(*Doc, "t:end"), 0, QStringLiteral("b.png"), QString(), 0, 0, Caret, Offset));
  EXPECT_FALSE(ImageIsInsideTableCellById(*Doc, IdOf(*Doc, "e:img:1")));
  EXPECT_TRUE(OffsetImageById(*Doc, Deep, 3, 4));
  ExpectTreeWhole(*Doc);
  EXPECT_EQ(Doc->ToHtml().count(u"<img"), 2);
}

// Node is a name for IdOf, and null stands for an unknown id. Where Result is false the remaining
// fields are the reset values, empty texts, zeros and false, since a failed query has to clear its
// out values.
struct TQueryCase {
  const char* Name;
  const char* Html;
  const char* Node;
  bool Result;
  const char* Source;
  const char* Alt;
  int Width;
  int Height;
  bool WidthExplicit;
  bool HeightExplicit;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case by name in its
// messages, where it would otherwise dump the bytes of the struct. It has to stay in the namespace
// of the type.
void PrintTo(const TQueryCase& ACase, std::ostream* AOut) { *AOut << ACase.Name; }

// The explicit flags tell whether a size was given, not whether it was usable: width=auto gives
// width 0 with the flag set. A declaration in the style beats the attribute even when it cannot be
// read as pixels, so in StyleWins the height of 50% gives 0 and not the attribute's 30. The
// attribute height 10.5px gives 10, again with halves going to the even number. An img inside a
// picture is no image node; the picture stands for it.
const TQueryCase kQueryCases[] = {
    {"Attributes", "<p><img src=' a.png ' alt=' x ' width=20 height='10.5px'></p>", "e:img", true, "a.png", "x", 20,
     10, true, true},
    {"StyleWins", "<p><img src=a width=20 height=30 style='width: 40px; HEIGHT: 50%'></p>", "e:img", true, "a", "", 40,
     0, true, true},
    {"NoSize", "<p><img src=a></p>", "e:img", true, "a", "", 0, 0, false, false},
    {"BadAttribute", "<p><img width=auto></p>", "e:img", true, "", "", 0, 0, true, false},
    {"PictureReadsItsImg", "<p><picture><source srcset=s><img src=b alt=t width=3></picture></p>", "e:picture", true,
     "b", "t", 3, 0, true, false},
    {"ImgInPictureIsNoImageNode", "<p><picture><img src=b></picture></p>", "e:img", false, "", "", 0, 0, false, false},
    {"PictureWithoutImg", "<p><picture><source></picture></p>", "e:picture", false, "", "", 0, 0, false, false},
    {"Paragraph", "<p><img src=a></p>", "e:p", false, "", "", 0, 0, false, false},
    {"DetachedInTemplate", "<template><p><img src=a></p></template>", "d:e:img", false, "", "", 0, 0, false, false},
    {"UnknownId", "<p><img src=a></p>", nullptr, false, "", "", 0, 0, false, false},
};

class EditorImageQueryTest : public testing::TestWithParam<TQueryCase> {};

TEST_P(EditorImageQueryTest, Query)
{
  const TQueryCase& C = GetParam();
  const auto Doc = THtmlDomDocument::Parse(QString::fromUtf8(C.Html));
  // All six out values start from something that no expected result contains by accident, so a
  // query that forgets to write one of them fails.
  QString Source = QStringLiteral("stale"), Alt = QStringLiteral("stale");
  int W = -1, H = -1;
  bool WE = true, HE = true;
  EXPECT_EQ(QueryImageById(*Doc, IdOf(*Doc, C.Node), Source, Alt, W, H, WE, HE), C.Result);
  EXPECT_EQ(Source, QString::fromUtf8(C.Source));
  EXPECT_EQ(Alt, QString::fromUtf8(C.Alt));
  EXPECT_EQ(W, C.Width);
  EXPECT_EQ(H, C.Height);
  EXPECT_EQ(WE, C.WidthExplicit);
  EXPECT_EQ(HE, C.HeightExplicit);
  // A query must not count as an edit, whether it succeeds or fails.
  EXPECT_FALSE(Doc->Modified());
}

// GoogleTest builds the test names from this function. They have to be unique within the suite and
// consist of letters and digits only, which is a rule for the Name of each new case.
INSTANTIATE_TEST_SUITE_P(HtmlDom, EditorImageQueryTest, testing::ValuesIn(kQueryCases),
                         [](const auto& I) { return std::string(I.param.Name); });

// One edit and the HTML it leaves (null: the edit returns False; every False is checked to leave
// ToHtml and Revision as they were in the failure table below as well).
struct TEditCase {
  const char* Name;
  const char* Html;
  // The edit looks its node up by name each time it runs, because ids exist only once the document
  // is parsed. The test below relies on this when it runs the same edit a second time.
  std::function<bool(THtmlDomDocument&)> Edit;
  // Written with "ID" in place of object ids, since the test masks them before it compares.
  const char* Expected;
};

void PrintTo(const TEditCase& ACase, std::ostream* AOut) { *AOut << ACase.Name; }

// The distances come in the order left, top, right, bottom, which is not the order of the CSS
// margin shorthand. The short calls rely on the defaults: stacking order 0, no id and the inline
// anchor.
THtmlEditorObjectLayout Layout(THtmlEditorTextWrap AWrap, float AX, float AY, float ADL, float ADT, float ADR,
                               float ADB, int AZ = 0, const char* AId = "", THtmlEditorObjectAnchor AAnchor = heoaInline)
{
  THtmlEditorObjectLayout L;
  L.ObjectId = QString::fromUtf8(AId);
  L.Anchor = AAnchor;
  L.Wrap = AWrap;
  L.OffsetX = AX;
  L.OffsetY = AY;
  L.DistanceLeft = ADL;
  L.DistanceTop = ADT;
  L.DistanceRight = ADR;
  L.DistanceBottom = ADB;
  L.ZOrder = AZ;
  return L;
}

// This is the form in which ids are written: lower case and without braces. Tests that pass the id
// in upper case or in braces compare the result with this text.
constexpr const char* kGuid = "0f8fad5b-d9cb-469f-a165-70867728950e";

// The expected texts fix the order of attributes and declarations: existing ones keep their place
// and new ones follow. Setting a size takes width and height out of the style and writes
// attributes, and a style left without declarations goes away as an attribute. An empty alt
// removes alt. An element that was not written to keeps its source spelling, as the unquoted
// srcset in PropsOnPicture shows.
const TEditCase kEditCases[] = {
    {"PropsSetSizeAndAlt", "<p><img src=a style='width:5px;border:0;height:6px'></p>",
     [](THtmlDomDocument& D) { return SetImagePropertiesById(D, IdOf(D, "e:img"), "n", 30, 40, true); },
     "<p><img src=\"a\" style=\"border:0;\" alt=\"n\" width=\"30\" height=\"40\"></p>"},
    {"PropsStyleOnlySizeRemoved", "<p><img src=a alt=x style='width:5px; height:6px;'></p>",
     [](THtmlDomDocument& D) { return SetImagePropertiesById(D, IdOf(D, "e:img"), "x", 5, 6, true); },
     "<p><img src=\"a\" alt=\"x\" width=\"5\" height=\"6\"></p>"},
    {"PropsClearSizeAndAlt", "<p><img src=a alt=x width=5 height=6></p>",
     [](THtmlDomDocument& D) { return SetImagePropertiesById(D, IdOf(D, "e:img"), "", 0, 0, false); },
     "<p><img src=\"a\"></p>"},
    {"PropsOnPicture", "<p><picture><source srcset=s><img src=b></picture></p>",
     [](THtmlDomDocument& D) { return SetImagePropertiesById(D, IdOf(D, "e:picture"), "p", 0, 0, false); },
     "<p><picture><source srcset=s><img src=\"b\" alt=\"p\"></picture></p>"},
    {"PropsNothingToChange", "<p><img src=a alt=x width=5 height=6></p>",
     [](THtmlDomDocument& D) { return SetImagePropertiesById(D, IdOf(D, "e:img"), "x", 5, 6, true); }, nullptr},
    {"LayoutSquareRight", "<p><img src=a style='border:0;float:left;margin-left:9px'></p>",
     [](THtmlDomDocument& D) {
       // The old float and left margin go, the border stays. With a right float the horizontal
       // offset counts from the right, so margin-right is 5 + 3 = 8, while margin-top is 0 + 2.5.
       // Margins that come to zero are not written.
       return SetImageObjectLayoutById(D, IdOf(D, "e:img"), Layout(hetwSquareRight, 5, 0, 0, 2.5f, 3, 0, 0, kGuid));
     },
     "<p><img src=\"a\" style=\"border:0;float:right;margin-top:2.5px;margin-right:8px\" "
     "data-omb-object-id=\"ID\" data-omb-object-x=\"5\" data-omb-object-y=\"0\" "
     "data-omb-object-distance-left=\"0\" data-omb-object-distance-top=\"2.5\" data-omb-object-distance-right=\"3\" "
     "data-omb-object-distance-bottom=\"0\" data-omb-object-z=\"0\" data-omb-object-anchor=\"inline\" "
     "data-omb-object-wrap=\"square-right\"></p>"},
    {"LayoutSquareLeftClamped", "<p><img src=a></p>",
     [](THtmlDomDocument& D) {
       // Finite values out of range are held, not refused: 40000 and 99999 become 32767 and the
       // distance -5 becomes 0. Numbers keep three decimals, so -1.23456 is written as -1.235 and
       // 0.0004 as 0. The top margin is then -1.235 + 1 = -0.235. The id loses its braces and its
       // upper case.
       return SetImageObjectLayoutById(
           D, IdOf(D, "e:img"),
           Layout(hetwSquareLeft, 40000, -1.23456f, -5, 1, 0.0004f, 7, 99999, "{0F8FAD5B-D9CB-469F-A165-70867728950E}",
                  heoaParagraph));
     },
     "<p><img src=\"a\" data-omb-object-id=\"ID\" data-omb-object-x=\"32767\" "
     "data-omb-object-y=\"-1.235\" data-omb-object-distance-left=\"0\" data-omb-object-distance-top=\"1\" "
     "data-omb-object-distance-right=\"0\" data-omb-object-distance-bottom=\"7\" data-omb-object-z=\"32767\" "
     "data-omb-object-anchor=\"paragraph\" data-omb-object-wrap=\"square-left\" "
     "style=\"float:left;margin-left:32767px;margin-top:-0.235px;margin-bottom:7px\"></p>"},
    {"LayoutTopBottomNewId", "<p><img src=a></p>",
     [](THtmlDomDocument& D) {
       // The text "abc" is no GUID, so a fresh id is made on each call. The case needs "NewId" in
       // its name for that reason: the test leaves such cases out of the check that a second write
       // changes nothing.
       return SetImageObjectLayoutById(D, IdOf(D, "e:img"), Layout(hetwTopBottom, 0, 4, 1, 0, 0, 0, 0, "abc", heoaPage));
     },
     "<p><img src=\"a\" data-omb-object-id=\"ID\" data-omb-object-x=\"0\" data-omb-object-y=\"4\" "
     "data-omb-object-distance-left=\"1\" data-omb-object-distance-top=\"0\" data-omb-object-distance-right=\"0\" "
     "data-omb-object-distance-bottom=\"0\" data-omb-object-z=\"0\" data-omb-object-anchor=\"page\" "
     "data-omb-object-wrap=\"top-bottom\" style=\"display:block;clear:both;margin-left:1px;margin-top:4px\"></p>"},
    {"LayoutInFrontZeroZ", "<p><img src=a style='position:absolute;left:3px;z-index:4;color:red'></p>",
     [](THtmlDomDocument& D) {
       // In front of the text the distances are kept in the attributes but give no margins. The
       // zero left offset is not written, while z-index is written even when it is 0: in CSS a
       // relatively positioned element with z-index 0 forms a stacking context, and with auto it
       // does not.
       return SetImageObjectLayoutById(D, IdOf(D, "e:img"), Layout(hetwInFront, 0, -3, 8, 8, 8, 8, 0, kGuid));
     },
     "<p><img src=\"a\" style=\"color:red;position:relative;top:-3px;z-index:0\" "
     "data-omb-object-id=\"ID\" data-omb-object-x=\"0\" data-omb-object-y=\"-3\" "
     "data-omb-object-distance-left=\"8\" data-omb-object-distance-top=\"8\" data-omb-object-distance-right=\"8\" "
     "data-omb-object-distance-bottom=\"8\" data-omb-object-z=\"0\" data-omb-object-anchor=\"inline\" "
     "data-omb-object-wrap=\"in-front\"></p>"},
    {"LayoutInlineRemovesStyle", "<p><img src=a style='float:left; margin-left: 4px ;'></p>",
     [](THtmlDomDocument& D) {
       // An inline layout of zeros needs no declarations. The float and the margin of the earlier
       // layout are removed, nothing remains, and so the whole style attribute goes.
       return SetImageObjectLayoutById(D, IdOf(D, "e:img"), Layout(hetwInline, 0, 0, 0, 0, 0, 0, 0, kGuid));
     },
     "<p><img src=\"a\" data-omb-object-id=\"ID\" data-omb-object-x=\"0\" "
     "data-omb-object-y=\"0\" data-omb-object-distance-left=\"0\" data-omb-object-distance-top=\"0\" "
     "data-omb-object-distance-right=\"0\" data-omb-object-distance-bottom=\"0\" data-omb-object-z=\"0\" "
     "data-omb-object-anchor=\"inline\" data-omb-object-wrap=\"inline\"></p>"},
    {"LayoutCaseOnlyDifferenceKept",
     "<p><img src=a data-omb-object-id=0F8FAD5B-D9CB-469F-A165-70867728950E data-omb-object-x=0 data-omb-object-y=0 "
     "data-omb-object-distance-left=0 data-omb-object-distance-top=0 data-omb-object-distance-right=0 "
     "data-omb-object-distance-bottom=0 data-omb-object-z=0 data-omb-object-anchor=INLINE "
     "data-omb-object-wrap=Inline></p>",
     [](THtmlDomDocument& D) {
       // The id, anchor and wrap differ from the wanted values in case only. That counts as equal,
       // so the edit returns False and the spelling in the document stays as it is.
       return SetImageObjectLayoutById(D, IdOf(D, "e:img"), Layout(hetwInline, 0, 0, 0, 0, 0, 0, 0, kGuid));
     },
     nullptr},
    {"OffsetGivesObjectAttributes", "<p><img src=a></p>",
     [](THtmlDomDocument& D) { return OffsetImageById(D, IdOf(D, "e:img"), 2.5f, -1); },
     "<p><img src=\"a\" data-omb-object-id=\"ID\" data-omb-object-x=\"2.5\" data-omb-object-y=\"-1\" "
     "data-omb-object-distance-left=\"0\" data-omb-object-distance-top=\"0\" data-omb-object-distance-right=\"0\" "
     "data-omb-object-distance-bottom=\"0\" data-omb-object-z=\"0\" data-omb-object-anchor=\"inline\" "
     "data-omb-object-wrap=\"inline\" style=\"margin-left:2.5px;margin-top:-1px\"></p>"},
    {"OffsetInFrontHeld",
     "<p><img src=a data-omb-object-id=" "0f8fad5b-d9cb-469f-a165-70867728950e"
     " data-omb-object-wrap=in-front style='left:32760px;top:1px'></p>",
     [](THtmlDomDocument& D) { return OffsetImageById(D, IdOf(D, "e:img"), 100, 0.25f); },
     "<p><img src=\"a\" data-omb-object-id=\"ID\" data-omb-object-wrap=\"in-front\" "
     "style=\"position:relative;left:32767px;top:1.25px;z-index:0\" data-omb-object-x=\"32767\" "
     "data-omb-object-y=\"1.25\" data-omb-object-distance-left=\"0\" data-omb-object-distance-top=\"0\" "
     "data-omb-object-distance-right=\"0\" data-omb-object-distance-bottom=\"0\" data-omb-object-z=\"0\" "
     "data-omb-object-anchor=\"inline\"></p>"},
    {"GeometrySize", "<div data-omb-object-kind=TextBox style='min-height:5px;color:red'><p>t</p></div>",
     [](THtmlDomDocument& D) { return SetEditableObjectGeometryById(D, IdOf(D, "t:t"), 10, 100, 0, 0, true); },
     "<div data-omb-object-kind=\"TextBox\" style=\"color:red;width:24px;height:100px\" data-omb-object-width=\"24\" "
     "data-omb-object-height=\"100\"><p>t</p></div>"},
    {"GeometryMove", "<div data-omb-object-kind=textbox data-omb-object-x=' 4 ' data-omb-object-y=bad><p>t</p></div>",
     [](THtmlDomDocument& D) { return SetEditableObjectGeometryById(D, IdOf(D, "e:p"), 0, 0, -4, 0.1234f, false); },
     "<div data-omb-object-kind=\"textbox\" data-omb-object-x=\"0\" data-omb-object-y=\"0.123\" "
     "style=\"position:relative;left:0px;top:0.123px\"><p>t</p></div>"},
    {"GeometryUnchanged",
     "<div data-omb-object-kind=textbox data-omb-object-width=24 data-omb-object-height=30 "
     "style='width:24px;height:30px'>t</div>",
     [](THtmlDomDocument& D) { return SetEditableObjectGeometryById(D, IdOf(D, "t:t"), 1, 30, 0, 0, true); }, nullptr},
    {"InsertMiddle", "<p>abcd</p>",
     [](THtmlDomDocument& D) {
       // The caret comes back at the start of the text after the image, here the split-off "cd" at
       // offset 0. The blanks around the address are dropped, and a height of 0 means that no
       // height attribute is written.
       THtmlNode* C = nullptr;
       int O = -1;
       return InsertImageById(D, IdOf(D, "t:abcd"), 2, " x.png ", "alt", 30, 0, C, O) && C->Text == u"cd" && O == 0;
     },
     "<p>ab<img src=\"x.png\" alt=\"alt\" data-omb-object-id=\"ID\" data-omb-object-anchor=\"inline\" "
     "data-omb-object-wrap=\"inline\" width=\"30\">cd</p>"},
    {"InsertAtStartNoEmptyText", "<p><b>abcd</b></p>",
     [](THtmlDomDocument& D) {
       // At offset 0 nothing is split. The count of two children, image and text, shows that no
       // empty text node was left before the image, which the serialised HTML alone would not
       // reveal.
       THtmlNode* C = nullptr;
       int O = -1;
       return InsertImageById(D, IdOf(D, "t:abcd"), 0, "cid:x", "", 0, 5, C, O) && C->Text == u"abcd" && O == 0 &&
              C->Parent == EdElement(D, u"b") && C->Parent->Children.size() == 2;
     },
     "<p><b><img src=\"cid:x\" data-omb-object-id=\"ID\" data-omb-object-anchor=\"inline\" "
     "data-omb-object-wrap=\"inline\" height=\"5\">abcd</b></p>"},
    {"InsertAtEndPlaceholder", "<table><tr><td data-omb-editor-scaffold=1>ab</td></tr></table>",
     [](THtmlDomDocument& D) {
       // Nothing follows the image, so a placeholder span with a no-break space is added to give
       // the caret a text to stand in. The cell now has content of its own and loses its scaffold
       // mark.
       THtmlNode* C = nullptr;
       int O = -1;
       return InsertImageById(D, IdOf(D, "t:ab"), 2, "a", "", 0, 0, C, O) && C->Text == u"\u00A0" && O == 0;
     },
     "<table><tr><td>ab<img src=\"a\" data-omb-object-id=\"ID\" data-omb-object-anchor=\"inline\" "
     "data-omb-object-wrap=\"inline\"><span data-omb-editor-placeholder=\"1\" "
     "style=\"color:transparent\">\u00A0</span></td></tr></table>"},
    {"InsertReplacesPlaceholder", "<p data-omb-editor-scaffold=1><span data-omb-editor-placeholder=1>\u00A0</span></p>",
     [](THtmlDomDocument& D) {
       // The paragraph held only a placeholder. After the insertion there is still exactly one,
       // behind the image, and the caret stands in it. The style attribute tells it from the old
       // one, which had none.
       THtmlNode* C = nullptr;
       int O = -1;
       return InsertImageById(D, IdOf(D, "t:\u00A0"), 0, "a", "", 0, 0, C, O) && C->Text == u"\u00A0" &&
              EdElement(D, u"span")->FindAttribute(u"style") != nullptr;
     },
     "<p><img src=\"a\" data-omb-object-id=\"ID\" data-omb-object-anchor=\"inline\" data-omb-object-wrap=\"inline\">"
     "<span data-omb-editor-placeholder=\"1\" style=\"color:transparent\">\u00A0</span></p>"},
};

class EditorImageEditTest : public testing::TestWithParam<TEditCase> {};

TEST_P(EditorImageEditTest, Edit)
{
  const TEditCase& C = GetParam();
  const auto Doc = THtmlDomDocument::Parse(QString::fromUtf8(C.Html));
  // Taken before the edit, so that a refused edit can be compared with the text of the untouched
  // document.
  const QString Before = Doc->ToHtml();
  const bool Result = C.Edit(*Doc);
  // This has to be an ASSERT: the comparison further down uses Expected, which is null when the
  // edit is meant to fail.
  ASSERT_EQ(Result, C.Expected != nullptr);
  if (!Result) {
    EXPECT_EQ(Doc->ToHtml(), Before);
    // A freshly parsed document has revision 0, so any counted change would show here. The
    // successful cases must likewise end at exactly 1, however many attributes they wrote.
    EXPECT_EQ(Doc->Revision(), 0u);
    return;
  }
  EXPECT_EQ(MaskIds(Doc->ToHtml()), QString::fromUtf8(C.Expected));
  EXPECT_EQ(Doc->Revision(), 1u) << "one MarkModified per edit";
  ExpectTreeWhole(*Doc);
  // The same write again changes nothing (moves, insertions and fresh ids aside).
  const QString After = Doc->ToHtml();
  const std::string Name = C.Name;
  // Moves are left out because they add to what is there: OffsetInFrontHeld takes 32760 + 100,
  // held at 32767, and 1 + 0.25 = 1.25, and GeometryMove takes 4 - 4 = 0 and counts the unreadable
  // y as 0. GeometrySize sets absolute values, a width of 10 being raised to 24 each time, so its
  // repeat must change nothing.
  if ((Name.rfind("Props", 0) == 0 || Name.rfind("Layout", 0) == 0 || Name == "GeometrySize") &&
      Name.find("NewId") == std::string::npos) {
    EXPECT_FALSE(C.Edit(*Doc)) << "a second identical write";
    EXPECT_EQ(Doc->ToHtml(), After);
  }
}

INSTANTIATE_TEST_SUITE_P(HtmlDom, EditorImageEditTest, testing::ValuesIn(kEditCases),
                         [](const auto& I) { return std::string(I.param.Name); });

struct TLayoutReadCase {
  const char* Name;
  const char* Html;
  const char* Node;
  bool Result;
  // For a False result this is the default layout, inline with zeros and no id, to which the query
  // has to reset its out value.
  THtmlEditorObjectLayout Expected;
};

void PrintTo(const TLayoutReadCase& ACase, std::ostream* AOut) { *AOut << ACase.Name; }

// Attributes come first and the style fills in what they lack or give unreadably: in Attributes
// the margin of 99px is ignored, while an empty distance-left takes 7 from the margin. Left and
// top count as offsets only when the image is in front, and z-index is not read back. The stacking
// order rounds halves to the even number, 2.5 to 2 and 3.5 to 4. Ids are trimmed and lowered even
// when they are no GUID.
const TLayoutReadCase kLayoutReadCases[] = {
    {"FloatRightMargin", "<p><img style='float: RIGHT ;margin-left:8px'></p>", "e:img", true,
     Layout(hetwSquareRight, 0, 0, 8, 0, 0, 0)},
    {"FloatLeftImportant", "<p><img style='float:left;margin-top:2.5PX !important;margin-right:bad'></p>", "e:img",
     true, Layout(hetwSquareLeft, 0, 0, 0, 2.5f, 0, 0)},
    {"InFrontFromStyle", "<p><img data-omb-object-wrap=' In-Front ' style='left:10px;top:-4px;z-index:3'></p>", "e:img",
     true, Layout(hetwInFront, 10, -4, 0, 0, 0, 0)},
    {"InlineIgnoresLeft", "<p><img style='left:10px;top:-4px'></p>", "e:img", true, Layout(hetwInline, 0, 0, 0, 0, 0, 0)},
    {"Attributes",
     "<p><img data-omb-object-id=' ABC ' data-omb-object-anchor=Page data-omb-object-wrap=top-bottom "
     "data-omb-object-x=1.5 data-omb-object-y=-2 data-omb-object-distance-left=3 data-omb-object-distance-top=4 "
     "data-omb-object-distance-right=5 data-omb-object-distance-bottom=6 data-omb-object-z=2.5 "
     "style='margin-left:99px'></p>",
     "e:img", true, Layout(hetwTopBottom, 1.5f, -2, 3, 4, 5, 6, 2, "abc", heoaPage)},
    {"BadNumbersTakeDefaults",
     "<p><img data-omb-object-wrap=square-left data-omb-object-x=x data-omb-object-distance-left='' "
     "data-omb-object-z=3.5 data-omb-object-anchor=character style='margin-left:7px'></p>",
     "e:img", true, Layout(hetwSquareLeft, 0, 0, 7, 0, 0, 0, 4, "", heoaCharacter)},
    {"UnknownWrapFallsBackToFloat", "<p><img data-omb-object-wrap=tight style='float:left'></p>", "e:img", true,
     Layout(hetwSquareLeft, 0, 0, 0, 0, 0, 0)},
    {"PictureReadsItsImg", "<p><picture><img data-omb-object-wrap=in-front data-omb-object-x=3></picture></p>",
     "e:picture", true, Layout(hetwInFront, 3, 0, 0, 0, 0, 0)},
    {"ImgInPictureFails", "<p><picture><img data-omb-object-wrap=in-front></picture></p>", "e:img", false, Layout(hetwInline, 0, 0, 0, 0, 0, 0)},
    {"Hr", "<p>a</p><hr>", "e:hr", false, Layout(hetwInline, 0, 0, 0, 0, 0, 0)},
};

class EditorImageLayoutReadTest : public testing::TestWithParam<TLayoutReadCase> {};

TEST_P(EditorImageLayoutReadTest, Read)
{
  const TLayoutReadCase& C = GetParam();
  const auto Doc = THtmlDomDocument::Parse(QString::fromUtf8(C.Html));
  // No field starts at the value a case expects by default, so a field that the query leaves
  // unwritten is seen.
  THtmlEditorObjectLayout L = Layout(hetwTopBottom, 1, 1, 1, 1, 1, 1, 1, "stale", heoaPage);
  EXPECT_EQ(QueryImageObjectLayoutById(*Doc, IdOf(*Doc, C.Node), L), C.Result);
  EXPECT_EQ(L.ObjectId, C.Expected.ObjectId);
  EXPECT_EQ(L.Anchor, C.Expected.Anchor);
  EXPECT_EQ(L.Wrap, C.Expected.Wrap);
  // Exact comparison of the floats is fine here because the fractions in the table, such as 1.5
  // and 2.5, have an exact binary form. A value such as 0.1 could make it fail.
  EXPECT_EQ(L.OffsetX, C.Expected.OffsetX);
  EXPECT_EQ(L.OffsetY, C.Expected.OffsetY);
  EXPECT_EQ(L.DistanceLeft, C.Expected.DistanceLeft);
  EXPECT_EQ(L.DistanceTop, C.Expected.DistanceTop);
  EXPECT_EQ(L.DistanceRight, C.Expected.DistanceRight);
  EXPECT_EQ(L.DistanceBottom, C.Expected.DistanceBottom);
  EXPECT_EQ(L.ZOrder, C.Expected.ZOrder);
  EXPECT_FALSE(Doc->Modified());
}

INSTANTIATE_TEST_SUITE_P(HtmlDom, EditorImageLayoutReadTest, testing::ValuesIn(kLayoutReadCases),
                         [](const auto& I) { return std::string(I.param.Name); });

// A layout written and read back (also after re-parsing the HTML) is the layout held within its
// limits; ids given with or without braces, in either case, are one id.
TEST(EditorImages, LayoutRoundTrip)
{
  // The fractions chosen have at most three decimals, as the attributes hold no more, and are
  // exact in binary, 33.125 for example. The -40000 in the in-front layout tests the lower limits
  // for the offset and the stacking order.
  const THtmlEditorObjectLayout kLayouts[] = {
      Layout(hetwSquareLeft, 12.5f, -3, 1, 2, 3, 4, 0, kGuid, heoaCharacter),
      Layout(hetwSquareRight, -7.25f, 0.5f, 0, 0, 10, 0, -2, "{0F8FAD5B-D9CB-469F-A165-70867728950E}", heoaParagraph),
      Layout(hetwTopBottom, 0, 0, 0, 0, 0, 0, 0, "0F8FAD5B-D9CB-469F-A165-70867728950E", heoaPage),
      Layout(hetwInFront, 33.125f, -40000, 2, 2, 2, 2, -40000, kGuid),
      Layout(hetwInline, 1, 1, 1, 1, 1, 1, 5, kGuid),
  };
  for (const THtmlEditorObjectLayout& In : kLayouts) {
    const auto Doc = THtmlDomDocument::Parse(QStringLiteral("<p>a<img src=x style='border:1px solid'>b</p>"));
    const uint64_t Id = IdOf(*Doc, "e:img");
    ASSERT_TRUE(SetImageObjectLayoutById(*Doc, Id, In));
    // Want is the input as it should come back: the one normal form of the id, and the lower
    // limits applied. No upper limit and no negative distance occurs in the table, so nothing else
    // needs adjusting; a new layout beyond those limits would need its own line here.
    THtmlEditorObjectLayout Want = In;
    Want.ObjectId = QString::fromLatin1(kGuid);
    Want.OffsetY = std::max(Want.OffsetY, -32767.0f);
    Want.ZOrder = std::max(Want.ZOrder, -32767);
    THtmlEditorObjectLayout Out;
    ASSERT_TRUE(QueryImageObjectLayoutById(*Doc, Id, Out));
    EXPECT_TRUE(Out == Want) << int(In.Wrap);
    // Reading from a second document shows that the serialised text alone carries the layout, with
    // nothing kept only in the tree of the first.
    const auto Again = THtmlDomDocument::Parse(Doc->ToHtml());
    ASSERT_TRUE(QueryImageObjectLayoutById(*Again, IdOf(*Again, "e:img"), Out));
    EXPECT_TRUE(Out == Want) << int(In.Wrap);
    EXPECT_FALSE(SetImageObjectLayoutById(*Doc, Id, Out)) << "writing what was read changes nothing";
    // The seventeen characters include the semicolon. It is there because each of the five layouts
    // adds at least one declaration after the border.
    EXPECT_EQ(EdElement(*Doc, u"img")->Attr(u"style").left(17), u"border:1px solid;") << "other declarations stay";
  }
  // Ids that are no GUID give a fresh one each time.
  const auto Doc = THtmlDomDocument::Parse(QStringLiteral("<p><img src=x></p>"));
  ASSERT_TRUE(SetImageObjectLayoutById(*Doc, IdOf(*Doc, "e:img"), Layout(hetwInline, 0, 0, 0, 0, 0, 0, 0, "abc")));
  const QString First = EdElement(*Doc, u"img")->Attr(u"data-omb-object-id");
  // Masking gives exactly "ID" only if the attribute is a complete GUID and nothing more, so this
  // checks the form of an id whose value cannot be foreseen.
  EXPECT_EQ(MaskIds(First), u"ID");
  // All values but the id equal those already written, so the True result comes from the id alone.
  // A malformed id does not fall back to the one the image already has; it gives a new one.
  ASSERT_TRUE(SetImageObjectLayoutById(*Doc, IdOf(*Doc, "e:img"),
                                       Layout(hetwInline, 0, 0, 0, 0, 0, 0, 0, "{0f8fad5b-d9cb-469f-a165-70867728950e")));
  EXPECT_NE(EdElement(*Doc, u"img")->Attr(u"data-omb-object-id"), First);
  EXPECT_NE(EdElement(*Doc, u"img")->Attr(u"data-omb-object-id"), QLatin1String(kGuid)) << "no closing brace";
}

TEST(EditorImages, TableCellsAndTextBoxes)
{
  // The images are, in document order, a in a td, b in a picture in a th, and c outside the table;
  // d lies in the template's contents. The numbered names below count in this order, so inserting
  // an element here shifts them.
  const auto Doc = THtmlDomDocument::Parse(QStringLiteral(
      "<table><tr><td><div><img src=a><br></div></td><th><picture><img src=b></picture></th></tr></table>"
      "<p><img src=c></p><div data-omb-object-kind=' TEXTBOX '><p>in<b>side</b></p></div>"
      "<template><td><img src=d></td></template>"));
  EXPECT_TRUE(ImageIsInsideTableCellById(*Doc, IdOf(*Doc, "e:img")));
  // A line break counts as an atom as well, so the question can be asked for it just as for an
  // image. The div between it and the cell does not matter.
  EXPECT_TRUE(ImageIsInsideTableCellById(*Doc, IdOf(*Doc, "e:br")));
  EXPECT_TRUE(ImageIsInsideTableCellById(*Doc, IdOf(*Doc, "e:picture")));
  EXPECT_FALSE(ImageIsInsideTableCellById(*Doc, IdOf(*Doc, "e:img:1"))) << "not an atom";
  EXPECT_FALSE(ImageIsInsideTableCellById(*Doc, IdOf(*Doc, "e:img:2")));
  EXPECT_FALSE(ImageIsInsideTableCellById(*Doc, IdOf(*Doc, "e:td"))) << "not an atom";
  EXPECT_FALSE(ImageIsInsideTableCellById(*Doc, IdOf(*Doc, "d:e:img"))) << "detached";
  EXPECT_FALSE(ImageIsInsideTableCellById(*Doc, 0));

  // The first div is the one inside the table cell, so the text box is number 1. Its kind is
  // written in capitals and with blanks around it, which must not keep it from being recognised.
  const uint64_t Box = IdOf(*Doc, "e:div:1");
  // The climb starts at a text inside b inside p and ends at the nearest text box. The box itself
  // gives its own id, and a node outside of one gives 0.
  EXPECT_EQ(ResolveEditableObjectNodeId(*Doc, IdOf(*Doc, "t:side")), Box);
  EXPECT_EQ(ResolveEditableObjectNodeId(*Doc, Box), Box);
  EXPECT_EQ(ResolveEditableObjectNodeId(*Doc, IdOf(*Doc, "e:img:2")), 0u);
  EXPECT_EQ(ResolveEditableObjectNodeId(*Doc, 0), 0u);
  EXPECT_FALSE(Doc->Modified());
}

// Inserted images take only safe addresses; out values are reset on every failure.
TEST(EditorImages, InsertRefusesUnsafeAddresses)
{
  // The list covers schemes that are not for images, also with a leading blank or mixed case, data
  // addresses with another type or without base64, a blank inside the address, an empty or blank
  // one, and a colon with no scheme before it.
  const char* const kUnsafe[] = {"javascript:alert(1)", " JavaScript:x", "vbscript:x", "data:text/html;base64,PGI+",
                                 "data:image/svg+xml;base64,PHN2Zz4=", "data:image/png,raw", "http://a b/", "",
                                 " \t", ":x", "about:blank", "blob:http://a/1"};
  for (const char* Source : kUnsafe) {
    const auto Doc = THtmlDomDocument::Parse(QStringLiteral("<p>ab</p>"));
    // The caret starts at the root and the offset at 7, so that the reset to null and 0 is seen
    // for each refused address.
    THtmlNode* C = Doc->Root();
    int O = 7;
    EXPECT_FALSE(InsertImageById(*Doc, IdOf(*Doc, "t:ab"), 1, QString::fromUtf8(Source), QString(), 0, 0, C, O))
        << Source;
    EXPECT_EQ(C, nullptr);
    EXPECT_EQ(O, 0);
    EXPECT_FALSE(Doc->Modified());
  }
}

// Every way each operation can fail: False, and ToHtml and Revision as they were.
struct TFailCase {
  const char* Name;
  const char* Html;
  std::function<bool(THtmlDomDocument&)> Edit;
};

void PrintTo(const TFailCase& ACase, std::ostream* AOut) { *AOut << ACase.Name; }

// The caret and the offset start with values other than null and 0, and the result is true not
// only when the insertion succeeds but also when either of them was not reset. One EXPECT_FALSE in
// the table test therefore checks all three.
bool Insert(THtmlDomDocument& ADoc, const char* ANode, int AOffset, const char* ASource = "a.png", int AW = 0,
            int AH = 0)
{
  THtmlNode* C = ADoc.Root();
  int O = 5;
  const bool R = InsertImageById(ADoc, IdOf(ADoc, ANode), AOffset, QString::fromUtf8(ASource), QStringLiteral("t"), AW,
                                 AH, C, O);
  return R || C != nullptr || O != 0;
}

bool SetLayout(THtmlDomDocument& ADoc, const char* ANode, const THtmlEditorObjectLayout& ALayout)
{
  return SetImageObjectLayoutById(ADoc, IdOf(ADoc, ANode), ALayout);
}

// A NaN compares false with any limit, so holding a value within a range does not reliably catch
// it. The cases ask for a refusal of NaN and infinity, whereas finite values out of range are held
// at the limit.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
// One document with a target for nearly every failure: a plain image, an image in a picture, a
// detached one in a template, plain text and a text box. PropsNoChange repeats the alt x and the
// size 3 by 4 given here, so they have to change together.
constexpr const char* kImgDoc =
    "<p>ab<img src=a alt=x width=3 height=4 style='float:left'><picture><img src=p></picture></p>"
    "<template><p>t<img src=d></p></template><div data-omb-object-kind=textbox>box</div>";

// Most property cases pass the alt "y", which differs from the document's "x", so that an edit
// that writes the alt before it refuses the size shows in ToHtml. The limits are tested one step
// outside: 32768 for a size, and offset 3 in the two characters of "ab". The span documents have
// no block around the text, and both the insertion and its question must then say no.
const TFailCase kFailCases[] = {
    {"PropsZeroSizeWithExplicit", kImgDoc, [](auto& D) { return SetImagePropertiesById(D, IdOf(D, "e:img"), "y", 0, 4, true); }},
    {"PropsSizeTooLarge", kImgDoc, [](auto& D) { return SetImagePropertiesById(D, IdOf(D, "e:img"), "y", 32768, 4, true); }},
    {"PropsSizeWithoutExplicit", kImgDoc, [](auto& D) { return SetImagePropertiesById(D, IdOf(D, "e:img"), "", 10, 0, false); }},
    {"PropsNotAnImage", kImgDoc, [](auto& D) { return SetImagePropertiesById(D, IdOf(D, "e:p"), "y", 0, 0, false); }},
    {"PropsImgInPicture", kImgDoc, [](auto& D) { return SetImagePropertiesById(D, IdOf(D, "e:img:1"), "y", 0, 0, false); }},
    {"PropsDetached", kImgDoc, [](auto& D) { return SetImagePropertiesById(D, IdOf(D, "d:e:img"), "y", 0, 0, false); }},
    {"PropsUnknownId", kImgDoc, [](auto& D) { return SetImagePropertiesById(D, 999999, "y", 0, 0, false); }},
    {"PropsNoChange", kImgDoc, [](auto& D) { return SetImagePropertiesById(D, IdOf(D, "e:img"), "x", 3, 4, true); }},
    {"LayoutNaN", kImgDoc, [](auto& D) { return SetLayout(D, "e:img", Layout(hetwInline, kNaN, 0, 0, 0, 0, 0)); }},
    {"LayoutInfiniteDistance", kImgDoc,
     [](auto& D) { return SetLayout(D, "e:img", Layout(hetwSquareLeft, 0, 0, 0, 0, 0, -kInf)); }},
    {"LayoutNotAnImage", kImgDoc, [](auto& D) { return SetLayout(D, "e:div", Layout(hetwInline, 1, 0, 0, 0, 0, 0)); }},
    {"LayoutImgInPicture", kImgDoc, [](auto& D) { return SetLayout(D, "e:img:1", Layout(hetwInline, 1, 0, 0, 0, 0, 0)); }},
    {"LayoutDetached", kImgDoc, [](auto& D) { return SetLayout(D, "e:img:2", Layout(hetwInline, 1, 0, 0, 0, 0, 0)); }},
    {"LayoutText", kImgDoc, [](auto& D) { return SetLayout(D, "t:ab", Layout(hetwInline, 1, 0, 0, 0, 0, 0)); }},
    {"OffsetZero", kImgDoc, [](auto& D) { return OffsetImageById(D, IdOf(D, "e:img"), 0, -0.0f); }},
    {"OffsetNaN", kImgDoc, [](auto& D) { return OffsetImageById(D, IdOf(D, "e:img"), kNaN, 1); }},
    {"OffsetNotAnImage", kImgDoc, [](auto& D) { return OffsetImageById(D, IdOf(D, "e:p"), 1, 1); }},
    {"OffsetDetached", kImgDoc, [](auto& D) { return OffsetImageById(D, IdOf(D, "d:e:img"), 1, 1); }},
    {"GeometryNoTextBox", kImgDoc, [](auto& D) { return SetEditableObjectGeometryById(D, IdOf(D, "t:ab"), 30, 30, 0, 0, true); }},
    {"GeometryUnknownId", kImgDoc, [](auto& D) { return SetEditableObjectGeometryById(D, 0, 30, 30, 1, 1, false); }},
    {"GeometryNaNDelta", kImgDoc, [](auto& D) { return SetEditableObjectGeometryById(D, IdOf(D, "t:box"), 0, 0, kNaN, 1, false); }},
    {"GeometryInfiniteDelta", kImgDoc,
     [](auto& D) { return SetEditableObjectGeometryById(D, IdOf(D, "t:box"), 0, 0, 1, kInf, false); }},
    {"InsertJavascript", kImgDoc, [](auto& D) { return Insert(D, "t:ab", 1, "javascript:alert(1)"); }},
    {"InsertNegativeWidth", kImgDoc, [](auto& D) { return Insert(D, "t:ab", 1, "a.png", -1, 0); }},
    {"InsertHeightTooLarge", kImgDoc, [](auto& D) { return Insert(D, "t:ab", 1, "a.png", 0, 32768); }},
    {"InsertOffsetBeyondText", kImgDoc, [](auto& D) { return Insert(D, "t:ab", 3); }},
    {"InsertNegativeOffset", kImgDoc, [](auto& D) { return Insert(D, "t:ab", -1); }},
    {"InsertAtElement", kImgDoc, [](auto& D) { return Insert(D, "e:p", 0); }},
    {"InsertDetached", kImgDoc, [](auto& D) { return Insert(D, "d:t:t", 0); }},
    {"InsertOutsideBlock", "<span>ab</span>", [](auto& D) { return Insert(D, "t:ab", 1); }},
    {"InsertUnknownId", kImgDoc, [](auto& D) { return Insert(D, nullptr, 0); }},
    {"CanInsertOutsideBlock", "<span>ab</span>",
     [](auto& D) { return CanInsertImageById(D, IdOf(D, "t:ab"), 1); }},
};

class EditorImageFailTest : public testing::TestWithParam<TFailCase> {};

TEST_P(EditorImageFailTest, LeavesDocumentUnchanged)
{
  const TFailCase& C = GetParam();
  const auto Doc = THtmlDomDocument::Parse(QString::fromUtf8(C.Html));
  // Start from a document that was already edited, so that ToHtml serialises the tree.
  THtmlNode* P = EdElement(*Doc, u"p") ? EdElement(*Doc, u"p") : EdElement(*Doc, u"span");
  // The attribute goes on the paragraph, or on the span in the documents without one. This raises
  // the revision, so the value is recorded below and not taken to be 0.
  SetAttribute(*Doc, P, u"class", QStringLiteral("k"));
  const QString Before = Doc->ToHtml();
  const uint64_t Revision = Doc->Revision();
  EXPECT_FALSE(C.Edit(*Doc));
  // The text is compared as well as the revision, because an edit could change the tree without
  // counting it, or count a change it did not make.
  EXPECT_EQ(Doc->ToHtml(), Before);
  EXPECT_EQ(Doc->Revision(), Revision);
}

INSTANTIATE_TEST_SUITE_P(HtmlDom, EditorImageFailTest, testing::ValuesIn(kFailCases),
                         [](const auto& I) { return std::string(I.param.Name); });

// Chromium lays out the images of our HTML: for every wrap and a spread of offsets, distances,
// sizes and stacking orders (the size set with SetImagePropertiesById, then the layout), the
// computed float, display, position, margins, left, top and z-index, and the image's box (place
// and size, and where the text after it starts), are what the layout asks for, computed in the
// page from the layout alone (an in-front image against its place before the layout). Every
// address we accept for an image parses in Chromium to one of the image schemes.
TEST(EditorImagesOracle, FloatingLayoutAgainstChromium)
{
  FV_REQUIRE_TOOL("chromium");
  struct TCase {
    THtmlEditorTextWrap Wrap;
    float X, Y, DL, DT, DR, DB;
    int Z, W, H;
    bool Picture;
  };
  // Each wrap has a case of zeros, one with several values at once and one whose node is a
  // picture. The distance -5 is there because it counts as 0 in the layout, and 7.333 because it
  // does not fall on a whole pixel. Columns follow the struct: offsets, then distances left, top,
  // right, bottom, then stacking order, width and height.
  const TCase kCases[] = {
      {hetwSquareLeft, 0, 0, 0, 0, 0, 0, 0, 40, 30, false},
      {hetwSquareLeft, 12.5f, 3, 4, 5, 6, 7, 0, 41, 31, false},
      {hetwSquareLeft, -6, -2.25f, 1, 0, 10, 20, 0, 60, 20, true},
      {hetwSquareLeft, 7.333f, 0, -5, 2, 0, 0, 0, 33, 33, false},
      {hetwSquareRight, 0, 0, 0, 0, 0, 0, 0, 40, 30, false},
      {hetwSquareRight, 5, 1.5f, 8, 2, 3, 4, 0, 50, 25, false},
      {hetwSquareRight, -4, 0, 0, 0, 9, 0, 0, 20, 60, true},
      {hetwTopBottom, 0, 0, 0, 0, 0, 0, 0, 80, 20, false},
      {hetwTopBottom, 10, 6, 2, 3, 4, 5, 0, 70, 22, false},
      {hetwTopBottom, -3, -1, 0, 0, 0, 12.75f, 0, 30, 30, true},
      {hetwInFront, 0, 0, 0, 0, 0, 0, 0, 40, 30, false},
      {hetwInFront, 25, -10, 5, 5, 5, 5, 3, 40, 30, false},
      {hetwInFront, -7.5f, 12.25f, 0, 0, 0, 0, -2, 16, 16, true},
      {hetwInline, 0, 0, 0, 0, 0, 0, 0, 40, 30, false},
      {hetwInline, 6, 2, 3, 1, 8, 1, 0, 24, 12, false},
      {hetwInline, -2, 0, 0.5f, 0, 0, 0, 0, 18, 18, true},
  };
  // The text is longer than a line of the 400px box, so it really flows beside or below the image.
  // It starts with a blank, which the script has to allow for when it looks for the first visible
  // character.
  const QString Text = QStringLiteral(" lorem ipsum dolor sit amet consectetur adipiscing elit sed do eiusmod tempor");
  QJsonArray Cases;
  for (const TCase& C : kCases) {
    // The size is ours to write as well: the original's style width gives way to it.
    const QString Img = QStringLiteral("<img src=\"%1\" style=\"width:5px\">").arg(QLatin1String(kPng));
    // The source element is for print only, so on screen the browser takes the img with its
    // embedded picture. The test then measures the same image with and without a picture around
    // it.
    const QString Orig = QStringLiteral("<p>") +
                         (C.Picture ? QStringLiteral("<picture><source srcset=\"x.png\" media=\"print\">") + Img +
                                          QStringLiteral("</picture>")
                                    : Img) +
                         Text + QStringLiteral("</p>");
    const auto Doc = THtmlDomDocument::Parse(Orig);
    const uint64_t Id = IdOf(*Doc, C.Picture ? "e:picture" : "e:img");
    const bool Sized = SetImagePropertiesById(*Doc, Id, QString(), C.W, C.H, true);
    // Taken between the two edits: the image already has its final size but no layout yet. The
    // page measures this version to learn where an in-front image stood before it was moved.
    const QString Unplaced = Doc->ToHtml();
    // If the sizing fails the layout is not tried, and the page reports either failure through the
    // set field along with the rest of the case.
    const bool Set = Sized && SetImageObjectLayoutById(*Doc, Id, Layout(C.Wrap, C.X, C.Y, C.DL, C.DT, C.DR, C.DB, C.Z));
    // The wrap goes to the page as a number, and the script compares it with literals: 0 inline, 1
    // square-left, 2 square-right, 3 top-bottom, 4 in-front. Changing the order of the enumeration
    // means changing the script.
    Cases.append(QJsonObject{{QStringLiteral("orig"), Unplaced}, {QStringLiteral("ours"), Doc->ToHtml()},
                             {QStringLiteral("set"), Set}, {QStringLiteral("wrap"), int(C.Wrap)},
                             {QStringLiteral("x"), C.X}, {QStringLiteral("y"), C.Y}, {QStringLiteral("dl"), C.DL},
                             {QStringLiteral("dt"), C.DT}, {QStringLiteral("dr"), C.DR}, {QStringLiteral("db"), C.DB},
                             {QStringLiteral("z"), C.Z}, {QStringLiteral("w"), C.W}, {QStringLiteral("h"), C.H}});
  }
  // Addresses: those we accept must be image schemes to Chromium's URL parser as well.
  const char* const kSources[] = {
      "a.png", "/x/y.png", "HTTP://h/i.png", "https://h/i.png?q=1#f", "cid:part1@x", "file:///tmp/a.png",
      "DATA:image/png;base64,AAAA", "data:image/webp;base64,AAAA", "data:image/svg+xml;base64,AAAA",
      "javascript:alert(1)", "jav&#x09;ascript:x", "java\tscript:alert(1)", " \njavascript:x", "vbscript:x",
      "data:text/html;base64,PGI+", "data:image/png,AAAA", "about:blank", "blob:https://h/1", "mhtml:x", "//h/p.png",
      "./a:b.png", "?a:b", "#f:g", "x:y", "feed:https://h/"};
  // Only the accepted addresses reach the page, and the count of them is asserted as well, so a
  // change that refuses more or fewer shows up at once. Relative ones such as "a.png" or "?a:b"
  // are resolved there against an http base and so come out with that scheme.
  QJsonArray Accepted;
  for (const char* S : kSources) {
    const auto Doc = THtmlDomDocument::Parse(QStringLiteral("<p>ab</p>"));
    THtmlNode* Caret = nullptr;
    int Offset = 0;
    if (InsertImageById(*Doc, IdOf(*Doc, "t:ab"), 1, QString::fromUtf8(S), QString(), 0, 0, Caret, Offset))
      Accepted.append(Doc->ToHtml());
  }
  // The "#" before the colon makes the character reference's text a relative address.
  ASSERT_EQ(Accepted.size(), 13) << "the addresses of the list we accept";

  // The widths and margins are fixed so that the page can work out the expected places itself. The
  // border of the paragraph matters: without it the top margin of a block image would collapse
  // with the paragraph, and the image would not stand at the offset plus the distance from its
  // content edge.
  const QString Body = QStringLiteral(
      "<style>.c{width:400px;font:16px/20px monospace;margin:0}.c p{margin:0;border:2px solid #000}</style>");
  // The script appends one text per case and then one per accepted address, empty when all is as
  // wanted, otherwise the list of differences. For the square-right case 5, 1.5, 8, 2, 3, 4 it
  // wants margin-left 8, margin-right 5 + 3 = 8, margin-top 1.5 + 2 = 3.5 and the right edge of
  // the image 8 pixels inside the content box. Lengths may differ by 0.05, as the browser does not
  // keep each fraction exactly.
  const QString Script =
      QStringLiteral("const cases = ") + QString::fromUtf8(QJsonDocument(Cases).toJson(QJsonDocument::Compact)) +
      QStringLiteral(";\nconst accepted = ") +
      QString::fromUtf8(QJsonDocument(Accepted).toJson(QJsonDocument::Compact)) +
      QStringLiteral(
          ";\nfunction div(h){const d=document.createElement('div');d.className='c';document.body.appendChild(d);"
          "d.innerHTML=h;return d;}\n"
          "function near(a,b){return Math.abs(a-b)<=0.05;}\n"
          "function px(v){return parseFloat(v);}\n"
          "for(const c of cases){\n"
          " const d0=div(c.orig);const r0=d0.querySelector('img').getBoundingClientRect();d0.remove();\n"
          " const d=div(c.ours);const p=d.querySelector('p');const img=d.querySelector('img');const cs=getComputedStyle(img);\n"
          " const pr=p.getBoundingClientRect();const L=pr.left+p.clientLeft,T=pr.top+p.clientTop,R=L+p.clientWidth;\n"
          " const r=img.getBoundingClientRect();\n"
          " const t=img.parentNode.nodeName==='PICTURE'?img.parentNode.nextSibling:img.nextSibling;\n"
          // The text's leading space: kept after an inline image, dropped at the start of a line.
          " const k=c.wrap===0?0:1;const rg=document.createRange();rg.setStart(t,k);rg.setEnd(t,k+1);"
          "const tr=rg.getClientRects()[0];\n"
          " const X=c.x,Y=c.y,DL=Math.max(0,c.dl),DT=Math.max(0,c.dt),DR=Math.max(0,c.dr),DB=Math.max(0,c.db);\n"
          " const e=[];const bad=(what,got,want)=>e.push(what+': '+got+' want '+want);\n"
          " const want={float:'none',display:'inline',position:'static',ml:X+DL,mt:Y+DT,mr:DR,mb:DB,left:'auto',top:'auto',z:'auto'};\n"
          " if(c.wrap===1){want.float='left';want.display='block';}\n"
          " if(c.wrap===2){want.float='right';want.display='block';want.ml=DL;want.mr=X+DR;}\n"
          " if(c.wrap===3){want.display='block';}\n"
          " if(c.wrap===4){Object.assign(want,{position:'relative',ml:0,mt:0,mr:0,mb:0,left:X+'px',top:Y+'px',z:String(c.z)});}\n"
          " if(!c.set)bad('set',c.set,true);\n"
          " for(const k of ['float','display','position'])if(cs[k]!==want[k])bad(k,cs[k],want[k]);\n"
          " if(c.wrap===3&&cs.clear!=='both')bad('clear',cs.clear,'both');\n"
          " for(const [k,n] of [['ml','marginLeft'],['mt','marginTop'],['mr','marginRight'],['mb','marginBottom']])"
          "if(!near(px(cs[n]),want[k]))bad(n,cs[n],want[k]);\n"
          " if(c.wrap===4){if(!near(px(cs.left),X))bad('left',cs.left,X);if(!near(px(cs.top),Y))bad('top',cs.top,Y);"
          "if(cs.zIndex!==want.z)bad('zIndex',cs.zIndex,want.z);}\n"
          " if(!near(r.width,c.w)||!near(r.height,c.h))bad('size',r.width+'x'+r.height,c.w+'x'+c.h);\n"
          " if(c.wrap===1||c.wrap===3){if(!near(r.left,L+X+DL))bad('box left',r.left,L+X+DL);"
          "if(!near(r.top,T+Y+DT))bad('box top',r.top,T+Y+DT);}\n"
          " if(c.wrap===2){if(!near(r.right,R-X-DR))bad('box right',r.right,R-X-DR);"
          "if(!near(r.top,T+Y+DT))bad('box top',r.top,T+Y+DT);}\n"
          " if(c.wrap===1&&!near(tr.left,Math.max(L,r.right+DR)))bad('text left',tr.left,Math.max(L,r.right+DR));\n"
          " if(c.wrap===3&&tr.top<r.bottom+DB-0.05)bad('text top',tr.top,'>= '+(r.bottom+DB));\n"
          " if(c.wrap===4){if(!near(r.left,r0.left+X))bad('box left',r.left,r0.left+X);"
          "if(!near(r.top,r0.top+Y))bad('box top',r.top,r0.top+Y);}\n"
          " if(c.wrap===0){if(!near(r.left,L+X+DL))bad('box left',r.left,L+X+DL);"
          "if(!near(tr.left,r.right+DR))bad('text left',tr.left,r.right+DR);}\n"
          " d.remove();fvOut.push(e.join('; '));}\n"
          "const schemes=['http:','https:','cid:','file:','data:'];\n"
          "const types=['image/png','image/jpeg','image/jpg','image/gif','image/bmp','image/webp','image/x-icon',"
          "'image/vnd.microsoft.icon'];\n"
          "for(const h of accepted){const d=div(h);const i=d.querySelector('img');const u=new URL(i.getAttribute('src'),"
          "'http://base.example/');let ok=schemes.includes(u.protocol);\n"
          " if(u.protocol==='data:'){const m=u.pathname.toLowerCase();ok=types.some(t=>m.startsWith(t+';base64,'));}\n"
          " fvOut.push(ok?'':'unsafe scheme '+u.protocol+' for '+i.getAttribute('src'));d.remove();}");
  const QStringList Out = FvTestChromiumRun(Body, Script, 800);
  // The loops below index Out by position, so a short answer has to end the test here. A script
  // that stops halfway gives fewer texts than there are cases and addresses.
  ASSERT_EQ(Out.size(), Cases.size() + Accepted.size()) << "no answer from chromium";
  for (qsizetype I = 0; I < Cases.size(); ++I)
    EXPECT_EQ(Out[I], QString()) << "case " << I << ": " << Cases[I].toObject().value(u"ours").toString().toStdString();
  // The answers for the addresses follow those for the layouts, hence the shift by the number of
  // cases.
  for (qsizetype I = 0; I < Accepted.size(); ++I)
    EXPECT_EQ(Out[Cases.size() + I], QString()) << Accepted[I].toString().toStdString();
}

}  // namespace
