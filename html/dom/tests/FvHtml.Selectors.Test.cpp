// The selector subset: matching (with CSS's backtracking), specificity and subject.

#include "html/dom/FvHtml.Parser.h"
#include "html/dom/FvHtml.Selectors.h"

#include <gtest/gtest.h>

namespace {

const char16_t* const kPage =
    u"<div id=main class='x note'><ul><li>1</li><li lang=en>2</li><li lang=en-GB>3</li><li lang=eng>4</li></ul>"
    u"<p class=a>pa</p><p class='a b'>pab</p><p>plain</p><a href=A.PDF title='x y'>pdf</a><span title='a, b]'></span>"
    u"<h1>h</h1></div>"
    u"<section><a><b><c id=deep></c></b></a><b><c id=shallow></c></b></section>"
    u"<a><b id=outer><b><c id=target></c></b></b></a>";

// The ids (or tag names when there is none) of every element that matches, in document order.
QString Matches(const THtmlNode& ARoot, const QString& ASelector)
{
  QStringList Out;
  std::vector<const THtmlNode*> Stack{&ARoot};
  while (!Stack.empty()) {
    const THtmlNode* N = Stack.back();
    Stack.pop_back();
    if (N->Kind == hnElement && MatchesCssSelector(ASelector, N)) {
      const QString Id = N->Attr(u"id");
      Out << (Id.isEmpty() ? N->TagName + (N->Children.empty() || N->Children[0]->Kind != hnText ? QString() : u':' + N->Children[0]->Text) : u'#' + Id);
    }
    for (size_t I = N->Children.size(); I-- > 0;) Stack.push_back(N->Children[I].get());
  }
  return Out.join(u' ');
}

struct TMatchCase {
  const char* Name;
  const char16_t* Selector;
  const char16_t* Expected;
};

const TMatchCase kMatchCases[] = {
    {"Empty", u"", u""},
    {"ListIsNotSplit", u"h1, h2", u""},
    {"UniversalClass", u"*.note", u"#main"},
    {"CompoundCaseFolded", u"DIV.Note#Main", u"#main"},
    {"Not", u"p:not(.a)", u"p:plain"},
    {"NotWithCombinator", u"p:not(.a .b)", u""},
    {"NthOdd", u"li:nth-child(odd)", u"li:1 li:3"},
    {"NthThree", u"li:nth-child(3)", u"li:3"},
    {"NthFormulaUnsupported", u"li:nth-child(2n+1)", u""},
    {"DashMatch", u"[lang|=en]", u"li:2 li:3"},
    {"Includes", u"[class~=b]", u"p:pab"},
    {"EndsCaseFolded", u"[href$=.pdf]", u"a:pdf"},
    {"EmptyQuotedEquals", u"a[title='']", u"a a"},
    {"EmptyContains", u"[title*='']", u""},
    // Spaces, commas and brackets inside quotes or parentheses are no combinators or list cuts.
    {"SpaceInQuotedValue", u"a[title='x y']", u"a:pdf"},
    {"SpaceInContainsValue", u"[title*=\"x y\"]", u"a:pdf"},
    {"CommaAndBracketInValue", u"span[title='a, b]']", u"span"},
    {"QuotedValuesThenCombinator", u"a[title=\"x y\"] ~ span[title='a, b]']", u"span"},
    {"Siblings", u"ul > li + li", u"li:2 li:3 li:4"},
    {"LeadingChild", u"> h1", u"h1:h"},
    {"LeadingSibling", u"+ h1", u""},
    {"Empty pseudo", u"span:empty", u"span"},
    {"IsList", u"p:is(.b,h1)", u"p:pab"},
    {"SpaceInArgument", u"p:is(.b, h1)", u"p:pab"},
    {"IsListOfTypes", u":is( h1 , span )", u"span h1:h"},
    {"WhereList", u"p:where(.x, .b)", u"p:pab"},
    {"IsArgumentThenCombinator", u"div > :is(.b, h1)", u"p:pab h1:h"},
    {"IsComplexPieceUnsupported", u"p:is(div .b)", u""},
    {"NotList", u"p:not(.b, h1)", u"p:pa p:plain"},
    {"NotListBothClasses", u"p:not(.a, .b)", u"p:plain"},
    {"NotListComplexPieceUnsupported", u"p:not(.b, div .a)", u""},
    {"Unsupported", u"a:hover", u""},
    // CSS backtracks: the nearest b ancestor of #target has no a parent, a farther one has.
    {"BacktracksDescendant", u"a > b c", u"#deep #target"},
    {"BacktracksSibling", u"li[lang=en] ~ li + li", u"li:4"},
};

class HtmlSelectorMatch : public testing::TestWithParam<TMatchCase> {};

TEST_P(HtmlSelectorMatch, MatchesTheseElements)
{
  static const auto Root = ParseHtmlNodes(QString::fromUtf16(kPage), true);
  EXPECT_EQ(Matches(*Root, QString::fromUtf16(GetParam().Selector)), QString::fromUtf16(GetParam().Expected));
}

INSTANTIATE_TEST_SUITE_P(Dom, HtmlSelectorMatch, testing::ValuesIn(kMatchCases), [](const auto& I) {
  std::string N = I.param.Name;
  std::replace(N.begin(), N.end(), ' ', '_');
  return N;
});

TEST(HtmlSelector, UniversalMatchesTextNodesAndNullIsFalse)
{
  THtmlNode Text(hnText);
  EXPECT_TRUE(MatchesCssSelector(QStringLiteral("*"), &Text));
  EXPECT_FALSE(MatchesCssSelector(QStringLiteral("*"), nullptr));
}

// The parsed form is found again by the very string asked before: a string written to after a
// match, and strings made and freed one after another (their data often taking the same place),
// are matched by their text of the moment.
TEST(HtmlSelector, RememberedParseFollowsTheStringsText)
{
  const auto Root = ParseHtmlNodes(QStringLiteral("<p class=a id=pa>x</p><p class=b id=pb>y</p>"), true);
  // Parsed once from other strings first, so that only the remembering can keep hold of this one.
  EXPECT_EQ(Matches(*Root, QStringLiteral("p.a")), QStringLiteral("#pa"));
  EXPECT_EQ(Matches(*Root, QStringLiteral("p.b")), QStringLiteral("#pb"));
  QString Selector = QStringLiteral("p.a");
  Selector.detach();  // data of its own, as the sheet's strings have
  EXPECT_EQ(Matches(*Root, Selector), QStringLiteral("#pa"));
  Selector[2] = u'b';
  EXPECT_EQ(Matches(*Root, Selector), QStringLiteral("#pb"));
  for (int I = 0; I < 64; ++I) {
    const QString Made = QStringLiteral("p.") + (I % 2 ? u'a' : u'b');
    EXPECT_EQ(Matches(*Root, Made), I % 2 ? QStringLiteral("#pa") : QStringLiteral("#pb")) << I;
  }
  const QString Raw = QString::fromRawData(Selector.constData(), Selector.size());
  EXPECT_EQ(Matches(*Root, Raw), QStringLiteral("#pb"));
}

struct TSpecificityCase {
  const char16_t* Selector;
  int Expected;
};

TEST(HtmlSelector, Specificity)
{
  const TSpecificityCase Cases[] = {
      {u"#a .b c", 10101}, {u"a:is(#x,.y)", 10001}, {u"p:where(#x)", 1}, {u"a:not(.b)", 101},
      {u"::before", 200},  {u"*", 0},              {u"ul > li + li", 3}, {u"", 0},
      {u"p:not(.a, #b)", 10001}, {u":is(.a, .b c)", 101}, {u":where(.a, #b)", 0}, {u"[title='a b'] i", 101},
  };
  for (const TSpecificityCase& C : Cases)
    EXPECT_EQ(CalculateSelectorSpecificity(QString::fromUtf16(C.Selector)), C.Expected) << QString::fromUtf16(C.Selector).toStdString();
  EXPECT_EQ(CalculateSelectorSpecificity(QString(QStringLiteral(".c")).repeated(100)), 10000);
}

TEST(HtmlSelector, Subject)
{
  EXPECT_EQ(SelectorSubjectCompound(QStringLiteral("div > p.x ~ span")), QStringLiteral("span"));
  EXPECT_EQ(SelectorSubjectCompound(QStringLiteral("a >")), QStringLiteral("a"));
  EXPECT_EQ(SelectorSubjectCompound(QStringLiteral(" > ")), QString());
}

// Each top-level sibling combinator with what lies left of it and the compound right of it;
// combinator characters inside brackets, parentheses and quotes and "~=" are not combinators.
TEST(HtmlSelector, SiblingAnchors)
{
  const struct {
    const char* Selector;
    const char* Anchors;  // "left|+ or ~|next" per anchor, ";" between
  } Cases[] = {
      {"a.x ~ p + b", "a.x|~|p;a.x ~ p|+|b"},
      {".c:checked~.m .k", ".c:checked|~|.m"},
      {"a[href$='+'] ~ b[title~=x]", "a[href$='+']|~|b[title~=x]"},
      {"li:nth-child(2n+1) > p", ""},
      {"ul > li", ""},
      {"+ b", ""},
  };
  for (const auto& C : Cases) {
    QStringList got;
    for (const THtmlSiblingAnchor& A : SelectorSiblingAnchors(QString::fromUtf8(C.Selector)))
      got << A.Left + (A.Adjacent ? QStringLiteral("|+|") : QStringLiteral("|~|")) + A.Next;
    EXPECT_EQ(got.join(u';').toStdString(), C.Anchors) << C.Selector;
  }
}

TEST(HtmlSelector, HostileSelectorsAreBounded)
{
  QString Html;
  for (int I = 0; I < 400; ++I) Html += QStringLiteral("<div>");
  const auto Root = ParseHtmlNodes(Html, true);
  const THtmlNode* Deepest = Root.get();
  while (!Deepest->Children.empty()) Deepest = Deepest->Children.back().get();
  // Descendant chains that fail late try very many ancestor combinations: the work bound ends them.
  EXPECT_FALSE(MatchesCssSelector(QString(QStringLiteral("span div ")).repeated(20) + QStringLiteral("div"), Deepest));
  EXPECT_FALSE(MatchesCssSelector(QString(QStringLiteral("div ")).repeated(10000) + QStringLiteral("div"), Deepest));
  EXPECT_FALSE(MatchesCssSelector(QString(QStringLiteral(":is(")).repeated(5000) + QStringLiteral("div"), Deepest));
  EXPECT_GE(CalculateSelectorSpecificity(QString(QStringLiteral(":is(")).repeated(5000)), 0);
}

}  // namespace
