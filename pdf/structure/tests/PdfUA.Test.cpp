// The accessibility validator on small documents built in memory: the table grid with its row
// and column numbers, heading order, role-map cycles and redefinitions, finding counts and the
// merge with the PDF/A findings.
#include "pdf/core/Folvane.Document.h"
#include "pdf/structure/Folvane.PdfUAValidate.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

// A document with a structure tree root; elements are added below it or below one another.
class TUADoc {
public:
  // Creates the smallest document the structure checks can work on: one page and an indirect
  // StructTreeRoot with an empty K array. RootNum has to be set before Add is called, since Add
  // uses it as the default parent.
  TUADoc()
  {
    Doc = std::make_unique<TpdfDocument>();
    Doc->InsertPage(0, TpdfRect::Create(0, 0, 100, 100));
    auto root = std::make_unique<TpdfDict>();
    root->PutName(QStringLiteral("Type"), QStringLiteral("StructTreeRoot"));
    root->Put(QStringLiteral("K"), std::make_unique<TpdfArray>());
    RootNum = Doc->AddObject(std::move(root));
    Doc->Catalog()->PutRef(QStringLiteral("StructTreeRoot"), RootNum, 0);
  }
  // The document keeps ownership of the dictionary; callers change it in place.
  TpdfDict* Dict(int32_t ANum) { return PdfAs<TpdfDict>(Doc->GetObject(ANum)); }
  // A new element of the type under the parent (the root when AParent is 0); its number.
  int32_t Add(const QString& AType, int32_t AParent = 0, const QString& AAttrs = QString())
  {
    // 0 can stand for the root because object number 0 is reserved in PDF and never names a usable
    // object.
    const int32_t parent = AParent ? AParent : RootNum;
    auto e = std::make_unique<TpdfDict>();
    e->PutName(QStringLiteral("S"), AType);
    e->PutRef(QStringLiteral("P"), parent, 0);
    if (!AAttrs.isEmpty()) {
      // "RowSpan=2,ColSpan=3" as a Table attribute dictionary.
      auto a = std::make_unique<TpdfDict>();
      a->PutName(QStringLiteral("O"), QStringLiteral("Table"));
      // "RowSpan=2,ColSpan=3" becomes two integer entries, RowSpan 2 and ColSpan 3. The text is
      // not checked: a value that is no number is stored as 0.
      for (const QString& pair : AAttrs.split(u',')) a->PutInt(pair.section(u'=', 0, 0), pair.section(u'=', 1).toLongLong());
      e->Put(QStringLiteral("A"), std::move(a));
    }
    // The element now belongs to the document, so from here on it is reached only by its number.
    // It already points to its parent through P; the reference added to K below completes the link
    // in the other direction.
    const int32_t num = Doc->AddObject(std::move(e));
    TpdfDict* p = Dict(parent);
    auto* k = PdfAs<TpdfArray>(p->Get(u"K"));
    // A new element has no K, so the array is created with its first child. Later children are
    // appended, which keeps the document order that the heading and table checks depend on.
    if (!k) k = p->Put(QStringLiteral("K"), std::make_unique<TpdfArray>());
    k->Add(std::make_unique<TpdfRef>(num, 0));
    return num;
  }
  void RoleMap(std::initializer_list<std::pair<const char*, const char*>> AMap)
  {
    auto m = std::make_unique<TpdfDict>();
    for (const auto& [from, to] : AMap) m->PutName(QString::fromLatin1(from), QString::fromLatin1(to));
    Dict(RootNum)->Put(QStringLiteral("RoleMap"), std::move(m));
  }
  // Findings of the structure groups only (no PDF/A merge), as "rule|message|count" lines.
  QStringList Structure()
  {
    // Each call uses a new validator, so counts start at zero. The structure is loaded before the
    // checks that walk it.
    TUAValidator v(*Doc);
    v.LoadStructure();
    v.CheckElements();
    v.CheckHeadings();
    QStringList out;
    for (const TpdfAIssue& i : v.Issues()) out << i.Rule() + u'|' + i.Message + u'|' + QString::number(i.Count);
    return out;
  }

  std::unique_ptr<TpdfDocument> Doc;
  // Object number of the structure tree root; tests also use it to put a RoleMap there.
  int32_t RootNum = 0;
};

// Rows of cells: "." a TD, "r2" a TD with RowSpan 2, "c2" ColSpan 2, "h" a TH; "-" a row without cells.
struct TGridCase {
  const char* Name;
  std::vector<const char*> Rows;
  const char* Expected;  // the table finding "rule|message", or "" for none
};

class PdfUAGridTest : public testing::TestWithParam<TGridCase> {};

TEST_P(PdfUAGridTest, FirstFaultWithNumbers)
{
  TUADoc d;
  const int32_t table = d.Add(QStringLiteral("Table"));
  for (const char* row : GetParam().Rows) {
    const int32_t tr = d.Add(QStringLiteral("TR"), table);
    for (const QString& cell : QString::fromLatin1(row).split(u' ', Qt::SkipEmptyParts)) {
      // The TR has already been added, so skipping the cell leaves a row without cells.
      if (cell == u"-") continue;
      QString attrs;
      // The letter is cut off and the rest is the span: "r2" gives "RowSpan=2". The number is
      // passed on as it is, so a case can ask for the largest 32-bit value.
      if (cell.startsWith(u'r')) attrs = QStringLiteral("RowSpan=") + cell.mid(1);
      if (cell.startsWith(u'c')) attrs = QStringLiteral("ColSpan=") + cell.mid(1);
      d.Add(cell == u"h" ? QStringLiteral("TH") : QStringLiteral("TD"), tr, attrs);
    }
  }
  QStringList found;
  // The prefix 7.2-4 catches 7.2-41, 7.2-42 and 7.2-43. Findings of other rules are dropped, and
  // so is the count, because section keeps only rule and message.
  for (const QString& line : d.Structure())
    if (line.startsWith(QLatin1String("7.2-15")) || line.startsWith(QLatin1String("7.2-4")) || line.startsWith(QLatin1String("7.5-")))
      found << line.section(u'|', 0, 1);
  // The findings are joined, so a second table fault would make the text longer and fail the case;
  // an empty expectation demands that there is none.
  EXPECT_EQ(found.join(u';'), QString::fromUtf8(GetParam().Expected));
}

// Rows and columns in the messages count from 1. In SpanPushesCellOut the first row is two columns
// wide and its span also fills column 1 of row 2, so the two cells there land in columns 2 and 3,
// one too many. In Overlap the c2 cell starts in column 1 of row 2 and runs into column 2, which
// the r2 cell above still holds. The huge spans are 2147483647, so a grid stored cell by cell
// could not hold them.
const TGridCase kGridCases[] = {
    {"TwoByTwoWithoutHeaders", {". .", ". ."}, ""},
    {"SecondRowTooWide", {". . .", ". . . ."}, "7.2-42|Tabelle: Zeile 2 hat zu viele Spalten."},
    {"SecondRowShort", {". . .", ". ."}, "7.2-43|Tabelle: Zeile 2 hat zu wenige Spalten."},
    {"RowSpanPastHeight", {". r3", "."}, "7.2-41|Tabelle: Spalte 2 hat eine zu große Zeilenspanne."},
    // The leading span would make the table three rows high; it has two, so the span runs past.
    {"LeadingRowSpanPastRows", {"r3 .", "."}, "7.2-41|Tabelle: Spalte 1 hat eine zu große Zeilenspanne."},
    {"Overlap", {". r2", "c2"}, "7.2-15|Tabellenzellen überlappen sich."},
    {"EmptyRowBetween", {". .", "-", ". ."}, "7.2-43|Tabelle: Zeile 2 ohne Zellen."},
    {"SpanPushesCellOut", {"r2 .", ". ."}, "7.2-42|Tabelle: Zeile 2 hat zu viele Spalten."},
    {"HugeRowSpanAllocatesNothing", {"r2147483647 .", ". ."}, "7.2-41|Tabelle: Spalte 1 hat eine zu große Zeilenspanne."},
    {"HugeColSpanAllocatesNothing", {"c2147483647", "c2147483647"}, ""},
    {"HugeColSpanShortRow", {"c2147483647", "."}, "7.2-43|Tabelle: Zeile 2 hat zu wenige Spalten."},
    {"HeaderRowWithoutScopeOrHeaders", {"h h", ". ."}, "7.5-1|Tabellenzelle ohne Kopfzuordnung (TH ohne Scope, TD ohne Headers)."},
    {"CornerDataCellNeedsNoHeaders", {". h", "h ."}, "7.5-1|Tabellenzelle ohne Kopfzuordnung (TH ohne Scope, TD ohne Headers)."},
};
// gtest builds test names from this string, so each Name must be unique within its table and
// consist of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(PdfUA, PdfUAGridTest, testing::ValuesIn(kGridCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(PdfUAGrid, HeadersByIdPassAndUnknownIdsAreNamed)
{
  for (const bool known : {true, false}) {
    TUADoc d;
    const int32_t table = d.Add(QStringLiteral("Table"));
    const int32_t head = d.Add(QStringLiteral("TR"), table);
    // The header cells get an ID but no Scope, so the data cells can be assigned only through
    // their Headers entry.
    for (const char* id : {"a", "b"}) d.Dict(d.Add(QStringLiteral("TH"), head))->PutText(QStringLiteral("ID"), QString::fromLatin1(id));
    const int32_t body = d.Add(QStringLiteral("TR"), table);
    for (int i = 0; i < 2; ++i) {
      TpdfDict* td = d.Dict(d.Add(QStringLiteral("TD"), body));
      auto a = std::make_unique<TpdfDict>();
      a->PutName(QStringLiteral("O"), QStringLiteral("Table"));
      auto* h = a->Put(QStringLiteral("Headers"), std::make_unique<TpdfArray>());
      // Both data cells name the same ids. In the known case that is "a" alone: "b" stays unused,
      // and that is no fault.
      for (const char* id : known ? std::vector<const char*>{"a"} : std::vector<const char*>{"x", "y"})
        h->Add(std::make_unique<TpdfString>(QByteArray(id)));
      td->Put(QStringLiteral("A"), std::move(a));
    }
    const QStringList found = d.Structure().filter(QStringLiteral("7.5-"));
    if (known)
      EXPECT_TRUE(found.isEmpty()) << found.join(u';').toStdString();
    else
      EXPECT_EQ(found, QStringList{QStringLiteral("7.5-2|Tabellenzelle verweist auf unbekannte Kopfzellen: x,y|1")});
  }
}

// Expected holds the full "rule|message|count" lines, joined by semicolons when there are several.
struct THeadingCase {
  const char* Name;
  std::vector<const char*> Types;
  const char* Expected;
};
class PdfUAHeadingTest : public testing::TestWithParam<THeadingCase> {};

TEST_P(PdfUAHeadingTest, SkipsAndMixes)
{
  TUADoc d;
  // ">H" goes below the last element named without ">".
  int32_t last = 0;
  // last changes only for types without ">", so in {"Sect", ">H", ">H"} both headings become
  // children of the same Sect.
  for (const char* t : GetParam().Types) {
    const QString type = QString::fromLatin1(t);
    if (type.startsWith(u'>'))
      d.Add(type.mid(1), last);
    else
      last = d.Add(type);
  }
  // Nothing is filtered here, so a finding from any other structure check would fail the case as
  // well.
  QStringList found = d.Structure();
  EXPECT_EQ(found.join(u';'), QString::fromUtf8(GetParam().Expected));
}

// H0 stands for the state before the first heading, so a document that starts with H2 already
// skips a level. In TwoSkipsCounted, H2 after H0 and H4 after H2 break the same rule, which gives
// count 2 under the first message. Going back from H3 to H1 is allowed.
const THeadingCase kHeadingCases[] = {
    {"FirstIsH2", {"H2"}, "7.4.2-1|Überschrift H2 folgt auf H0 (Ebene übersprungen).|1"},
    {"H1ThenH3", {"H1", "H3"}, "7.4.2-1|Überschrift H3 folgt auf H1 (Ebene übersprungen).|1"},
    {"StepsAndStepDown", {"H1", "H2", "H3", "H1"}, ""},
    {"TwoSkipsCounted", {"H2", "H4"}, "7.4.2-1|Überschrift H2 folgt auf H0 (Ebene übersprungen).|2"},
    {"HAndNumbered", {"H", "H1"}, "7.4.4-2|H und H1–H6 gemeinsam verwendet.|1;7.4.4-3|H und H1–H6 gemeinsam verwendet.|1"},
    {"TwoHUnderOneNode", {"Sect", ">H", ">H"}, "7.4.4-1|Mehr als ein H-Element unter einem Knoten.|1"},
};
INSTANTIATE_TEST_SUITE_P(PdfUA, PdfUAHeadingTest, testing::ValuesIn(kHeadingCases),
                         [](const auto& I) { return std::string(I.param.Name); });

struct TRoleCase {
  const char* Name;
  std::vector<std::pair<const char*, const char*>> Map;
  const char* Type;
  const char* Standard;  // ElemStandardType
  const char* Expected;  // role findings
};
class PdfUARoleTest : public testing::TestWithParam<TRoleCase> {};

TEST_P(PdfUARoleTest, MapsAndFaults)
{
  TUADoc d;
  auto map = std::make_unique<TpdfDict>();
  for (const auto& [from, to] : GetParam().Map) map->PutName(QString::fromLatin1(from), QString::fromLatin1(to));
  // The map is attached before the validator is created and loads the structure, so both the type
  // lookup and the checks see it.
  d.Dict(d.RootNum)->Put(QStringLiteral("RoleMap"), std::move(map));
  const int32_t e = d.Add(QString::fromLatin1(GetParam().Type));
  TUAValidator v(*d.Doc);
  v.LoadStructure();
  // The type is resolved before CheckElements runs, so the lookup has to work without that step.
  EXPECT_EQ(v.ElemStandardType(d.Dict(e)), QString::fromLatin1(GetParam().Standard));
  v.CheckElements();
  QStringList found;
  for (const TpdfAIssue& i : v.Issues()) found << i.Rule() + u'|' + i.Message;
  EXPECT_EQ(found.join(u';'), QString::fromUtf8(GetParam().Expected));
}

// Resolving follows the map from the element's own type and stops at the first standard type
// reached: Foo ends at Span although Span maps on to P, while an element of type Span itself
// becomes P. A loop without a standard type gives an empty result. P mapped to itself still
// resolves to P but is reported as a cycle.
const TRoleCase kRoleCases[] = {
    {"CustomToStandard", {{"Chapter", "Sect"}}, "Chapter", "Sect", ""},
    {"Cycle", {{"Chapter", "Kapitel"}, {"Kapitel", "Chapter"}}, "Chapter", "",
     "7.1-6|Kreisförmige Zuordnung in der RoleMap: Chapter"},
    {"StandardToItself", {{"P", "P"}}, "P", "P", "7.1-6|Kreisförmige Zuordnung in der RoleMap: P"},
    {"StandardRedefined", {{"Span", "P"}}, "Span", "P", "7.1-7|Standardtyp in der RoleMap umdefiniert: Span"},
    {"CustomThroughRedefined", {{"Foo", "Span"}, {"Span", "P"}}, "Foo", "Span",
     "7.1-7|Standardtyp in der RoleMap umdefiniert: Span"},
    {"Unmapped", {}, "Foo", "", "7.1-5|Strukturtyp ohne Zuordnung zu einem Standardtyp: Foo"},
};
INSTANTIATE_TEST_SUITE_P(PdfUA, PdfUARoleTest, testing::ValuesIn(kRoleCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(PdfUAIssues, CountsKeepFirstMessageAndReadTheRule)
{
  auto doc = std::make_unique<TpdfDocument>();
  TUAValidator v(*doc);
  v.AddIssue(QStringLiteral("7.2-29"), QStringLiteral("erste"));
  v.AddIssue(QStringLiteral("7.1-3"), QStringLiteral("x"));
  // The rule was added before, so this call raises the count of the first finding and its own
  // message is dropped. That leaves three findings from four calls.
  v.AddIssue(QStringLiteral("7.2-29"), QStringLiteral("zweite"));
  v.AddIssue(QStringLiteral("7.18.6.2-1"), QStringLiteral("y"));
  ASSERT_EQ(v.Issues().size(), 3u);
  EXPECT_EQ(v.Issues()[0].Clause, QStringLiteral("7.2"));
  EXPECT_EQ(v.Issues()[0].Test, 29);
  EXPECT_EQ(v.Issues()[0].Count, 2);
  EXPECT_EQ(v.Issues()[0].Message, QStringLiteral("erste"));
  EXPECT_EQ(v.Issues()[2].Clause, QStringLiteral("7.18.6.2"));
  EXPECT_EQ(v.Issues()[2].Test, 1);

  // The numbers are test and count, so this is rule 7.1-3 found four times. Merging adds to the
  // finding already there, 1 + 4 = 5, and keeps its message "x"; the rule not yet present is
  // appended with its own count.
  TpdfAIssue same{QStringLiteral("7.1"), QStringLiteral("andere"), 3, 4};
  TpdfAIssue fresh{QStringLiteral("7.21.7"), QStringLiteral("neu"), 1, 5};
  v.MergeIssues({same, fresh});
  ASSERT_EQ(v.Issues().size(), 4u);
  EXPECT_EQ(v.Issues()[1].Count, 5);
  EXPECT_EQ(v.Issues()[1].Message, QStringLiteral("x"));
  EXPECT_EQ(v.Issues()[3].Rule(), QStringLiteral("7.21.7-1"));
  EXPECT_EQ(v.Issues()[3].Count, 5);
}

TEST(PdfUAIssues, FiftyUntaggedTextOperatorsAreOneFindingAndMergeWithPdfA)
{
  auto doc = std::make_unique<TpdfDocument>();
  TpdfPage* page = doc->InsertPage(0, TpdfRect::Create(0, 0, 100, 100));
  QByteArray content = "BT /F1 12 Tf ";
  // Each Tj shows text outside marked content and therefore counts as one untagged operator.
  for (int i = 0; i < 50; ++i) content += "(a) Tj ";
  page->SetContentData(content + "ET", false);
  const auto issues = PdfUAValidate(*doc);
  int untagged = 0, metadata = 0;
  for (const TpdfAIssue& i : issues) {
    // The count is assigned and not summed, so fifty separate findings of count 1 would leave 1
    // here and fail the test.
    if (i.Rule() == u"7.1-3") untagged = i.Count;
    if (i.Rule() == u"7.1-8") metadata = i.Count;  // from the PDF/A checks: no XMP stream
  }
  EXPECT_EQ(untagged, 50);
  EXPECT_EQ(metadata, 1);
}

TEST(PdfUALang, TagSyntax)
{
  for (const char* ok : {"de", "de-DE", "zh-Hant-TW", "en-US-x-1"}) EXPECT_TRUE(TUAValidator::IsValidLangTag(QString::fromLatin1(ok))) << ok;
  // Rejected in turn are an empty tag, an underscore as separator, an empty subtag between two
  // hyphens, a subtag of nine letters where eight is the limit, and a first subtag that starts
  // with a digit.
  for (const char* bad : {"", "de_DE", "de--DE", "abcdefghi", "1de"}) EXPECT_FALSE(TUAValidator::IsValidLangTag(QString::fromLatin1(bad))) << bad;
}

}  // namespace

namespace {

struct TXfaCase { const char* Name; const char* Config; bool Dynamic; };
class PdfUAXfaTest : public testing::TestWithParam<TXfaCase> {};

TEST_P(PdfUAXfaTest, DynamicRenderRequired)
{
  auto doc = std::make_unique<TpdfDocument>();
  doc->InsertPage(0, TpdfRect::Create(0, 0, 100, 100));
  auto xfa = std::make_unique<TpdfArray>();
  // An XFA array alternates between packet names and streams, so this string names the stream that
  // follows. The stream is added as an object of its own and referenced, as PDF does not allow
  // direct streams.
  xfa->Add(std::make_unique<TpdfString>(QByteArray("config")));
  xfa->Add(PdfAddRef(*doc, std::make_unique<TpdfStream>(nullptr, QByteArray(GetParam().Config))));
  auto form = std::make_unique<TpdfDict>();
  form->Put(QStringLiteral("Fields"), std::make_unique<TpdfArray>());
  form->Put(QStringLiteral("XFA"), std::move(xfa));
  doc->Catalog()->Put(QStringLiteral("AcroForm"), std::move(form));
  TUAValidator v(*doc);
  // CheckFields is called on its own: the document has no structure tree and none is loaded.
  v.CheckFields();
  bool found = false;
  // Only rule 7.15-1 matters; other findings on the form are ignored.
  for (const TpdfAIssue& i : v.Issues()) found |= i.Rule() == u"7.15-1";
  EXPECT_EQ(found, GetParam().Dynamic);
}

// The value counts only at its full path: in NoAcrobat7 the element says "required" but sits
// directly below config, so nothing is reported. XML allows white space before the closing bracket
// of a tag, so the variant with line breaks must be found like the plain one.
const TXfaCase kXfaCases[] = {
    {"Static", "<config><acrobat><acrobat7><dynamicRender>forbidden</dynamicRender></acrobat7></acrobat></config>", false},
    {"Dynamic", "<config><acrobat><acrobat7><dynamicRender>required</dynamicRender></acrobat7></acrobat></config>", true},
    {"DynamicWithLineBreaksInTags", "<config\n><acrobat\n><acrobat7\n><dynamicRender\n>required</dynamicRender\n></acrobat7\n></acrobat></config>", true},
    {"NoAcrobat7", "<config><dynamicRender>required</dynamicRender></config>", false},
};
INSTANTIATE_TEST_SUITE_P(PdfUA, PdfUAXfaTest, testing::ValuesIn(kXfaCases),
                         [](const auto& I) { return std::string(I.param.Name); });

}  // namespace
