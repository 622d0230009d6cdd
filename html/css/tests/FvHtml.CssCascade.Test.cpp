// Style sheets, media queries, document sheets, declarations, element defaults and the cascade.
#include "html/css/FvHtml.CssCascade.h"
#include "html/css/FvHtml.CssDeclarations.h"
#include "html/css/FvHtml.CssDefaults.h"
#include "html/css/FvHtml.CssDocument.h"
#include "html/css/FvHtml.CssMedia.h"
#include "html/css/FvHtml.CssSheet.h"
#include "html/css/FvHtml.CssText.h"
#include "html/dom/FvHtml.Dom.h"
#include "html/dom/FvHtml.RegexPool.h"

#include <QHash>

#include <gtest/gtest.h>

#include <optional>
#include <tuple>
#include <vector>

namespace {

// The returned pointer owns the whole tree, and the node pointers that Find hands out point into
// it. Keep the document in a variable for as long as such pointers are used.
std::unique_ptr<THtmlDomDocument> Parse(const QString& AHtml) { return ParseHtmlDocument(AHtml); }

// The first element with that id, or the first with that tag.
const THtmlNode* Find(const THtmlDomDocument& ADoc, const QString& AIdOrTag)
{
  // An explicit stack gives a depth-first walk. Children are pushed last to first, so the first
  // child is popped next and nodes are met in document order, which is what makes the "first"
  // match the first one in the text.
  std::vector<const THtmlNode*> stack{ADoc.Root()};
  while (!stack.empty()) {
    const THtmlNode* n = stack.back();
    stack.pop_back();
    // Id and tag are tested together on one node, so an earlier element whose tag equals the text
    // wins over a later element with that id. Test markup must avoid ids that are also the tag of
    // an earlier element.
    if (n->Kind == hnElement && (n->Attr(u"id") == AIdOrTag || n->TagName == AIdOrTag)) return n;
    for (auto it = n->Children.rbegin(); it != n->Children.rend(); ++it) stack.push_back(it->get());
  }
  // Null when nothing matches. Several tests dereference the result directly, so the markup they
  // parse has to contain the element they ask for.
  return nullptr;
}

// The style of the node, resolved down from the root with the document's sheet.
THtmlResolvedStyle StyleOf(const QString& AHtml, const QString& AIdOrTag, float AWidth = 800, bool ASheet = true)
{
  // The document, the sheet and the map are all local and end with the call. The style is
  // therefore returned by value, and nothing in a caller may point into them.
  const auto doc = Parse(AHtml);
  const std::unique_ptr<THtmlCssStylesheet> sheet = BuildDocumentStylesheet(AHtml, AWidth);
  THtmlResolvedStyle base;
  // One width serves twice: it is the viewport the sheet was built for just above, and the width
  // of the style that stands over the root of the tree.
  base.WidthPx = AWidth;
  THtmlComputedStyleMap map;
  // With ASheet false the map gets no sheet, so rules in the markup's style elements have no
  // effect and only tag defaults, attributes and style attributes are left to shape the result.
  map.Build(doc->Root(), base, ASheet ? sheet.get() : nullptr);
  THtmlResolvedStyle s;
  // EXPECT is used because a gtest ASSERT can only leave a function that returns void. On a
  // failure the default style goes back to the caller, so later mismatches for the same id follow
  // from this one.
  EXPECT_TRUE(map.TryGetStyle(Find(*doc, AIdOrTag), base, s)) << AIdOrTag.toStdString();
  return s;
}

// Checks selector handling from the inside out: first the classifier on single compounds, then the
// rules a whole sheet text yields, then the cutting of selector lists. The later parts rely on the
// kinds pinned by the first table.
TEST(CssSheet, ClassifiesAndIndexesSelectors)
{
  // One tag, class or id, or a tag with one class or one id, gets a kind of its own and its parts
  // in lower case: "DIV#X" gives "div" and "x". Two classes, an id with a class, "*" with a class,
  // a pseudo-class or an attribute test make it mskComplex with all three parts empty.
  const struct {
    const char* Compound;
    THtmlCssSelectorKind Kind;
    const char* Tag;
    const char* Class;
    const char* Id;
  } rows[] = {{".note", mskClass, "", "note", ""},   {"#Main", mskId, "", "", "main"},       {"*", mskUniversal, "", "", ""},
              {"p.note", mskTagClass, "p", "note", ""}, {"DIV#X", mskTagId, "div", "", "x"}, {"span", mskTag, "span", "", ""},
              {".a.b", mskComplex, "", "", ""},      {"#x.y", mskComplex, "", "", ""},      {"p.a.b", mskComplex, "", "", ""},
              {"*.note", mskComplex, "", "", ""},    {"a:hover", mskComplex, "", "", ""},   {"input[type=text]", mskComplex, "", "", ""}};
  for (const auto& r : rows) {
    // The kind starts as mskTag and the strings start empty, so rows that expect another kind or a
    // filled part fail if the call leaves its outputs untouched.
    THtmlCssSelectorKind k = mskTag;
    QString tag, cls, id;
    ClassifySimpleSelector(r.Compound, k, tag, cls, id);
    EXPECT_EQ(k, r.Kind) << r.Compound;
    EXPECT_EQ(QStringList({tag, cls, id}), QStringList({r.Tag, r.Class, r.Id})) << r.Compound;
  }
  THtmlCssStylesheet sheet;
  const THtmlCssBuildContext c{&sheet, 800, 800, 0};
  // The text mixes at-rules with plain ones. @import, @font-face and @keyframes must add no rule,
  // not even the "from" block inside the keyframes, while the rule inside @supports is taken
  // although its condition is nonsense. The empty item after "h3 ," is dropped, so the list gives
  // three rules.
  ParseStylesheetText(c, u"@import url(x.css); h1 , h2,h3 , { color: red } div p.note { a: b } "
                         "@font-face { font-family: x } @keyframes k { from { a: b } } "
                         "@supports (display: nonsense) { .in { c: d } } ul > li.x:first-child { e: f } .tail { g: h");
  QStringList selectors;
  for (const THtmlCssRule& r : sheet.Rules()) selectors << r.Selector;
  // Rules keep source order and one rule is made per selector of a list. That fixes the indexes
  // used below: 3 is "div p.note", 5 is the "ul > li.x:first-child" rule and 6 is ".tail".
  EXPECT_EQ(selectors, QStringList({"h1", "h2", "h3", "div p.note", ".in", "ul > li.x:first-child", ".tail"}));
  EXPECT_EQ(sheet.Rules()[0].StyleText, "color: red");
  // The kind describes the last compound, the one the element itself must match: "div p.note" is
  // filed as tag p with class note, and the "div" part has no influence on it. Rule 5 ends in a
  // compound with a pseudo-class and so is mskComplex.
  EXPECT_EQ(sheet.Rules()[3].SelectorKind, mskTagClass);
  EXPECT_EQ(sheet.Rules()[3].TagName + "|" + sheet.Rules()[3].ClassName, "p|note");
  EXPECT_EQ(sheet.Rules()[5].SelectorKind, mskComplex);
  EXPECT_EQ(sheet.Rules()[6].StyleText, "g: h") << "an unclosed block keeps its text";

  // A list is cut only at its top-level commas.
  const struct {
    // Commas are hidden in parentheses (nested ones too), in quotes and behind a backslash. In
    // b[title='(,'] the quoted "(" must not raise the depth either, or a following comma at the
    // top level would be missed.
    const char16_t* List;
    QStringList Selectors;
  } lists[] = {
      {u":is(h1, h2) a, p", {":is(h1, h2) a", "p"}},
      {u"p:not(.a, .b)", {"p:not(.a, .b)"}},
      {u":where(ul, ol) > li, :is(td,th)", {":where(ul, ol) > li", ":is(td,th)"}},
      {u"a[title=\"x,y\"], b[title='(,']", {"a[title=\"x,y\"]", "b[title='(,']"}},
      {u"a[data-x=\\,], b", {"a[data-x=\\,]", "b"}},
      {u":is(a, :not(b, c)), d", {":is(a, :not(b, c))", "d"}},
  };
  for (const auto& l : lists) {
    // A new sheet for each row, so that Rules() holds just the selectors of this list and can be
    // compared as a whole.
    THtmlCssStylesheet one;
    const THtmlCssBuildContext oc{&one, 800, 800, 0};
    ParseStylesheetText(oc, QString::fromUtf16(l.List) + QStringLiteral(" { color: red }"));
    QStringList got;
    for (const THtmlCssRule& r : one.Rules()) got << r.Selector;
    EXPECT_EQ(got, l.Selectors) << QString::fromUtf16(l.List).toStdString();
  }
}

// The sheet knows whether any rule may hide what it matches, and a copy knows it too.
TEST(CssSheet, KnowsWhetherAnyRuleMayHide)
{
  // The last two @media rows differ only in whether the query applies at width 800: min-width 10px
  // does, so its hiding rule counts, while max-width 10px does not, so the rule never reaches the
  // sheet. The second row covers upper case and !important in the hiding declaration.
  const struct {
    const char16_t* Text;
    bool MayHide;
  } rows[] = {{u"p { color: red } .a { display: block }", false},
              {u"p { color: red } .hide-for-large { DISPLAY: None !important }", true},
              {u"@media (min-width: 10px) { .x { display:none } }", true},
              {u"@media (max-width: 10px) { .x { display:none } }", false},
              {u"", false}};
  for (const auto& r : rows) {
    THtmlCssStylesheet sheet;
    const THtmlCssBuildContext c{&sheet, 800, 800, 0};
    ParseStylesheetText(c, QString::fromUtf16(r.Text));
    EXPECT_EQ(sheet.AnyRuleMayHide(), r.MayHide) << QString::fromUtf16(r.Text).toStdString();
    EXPECT_EQ(sheet.CloneRulesOnly()->AnyRuleMayHide(), r.MayHide) << QString::fromUtf16(r.Text).toStdString();
  }
}

// The facts a sheet keeps of each rule answer as a read of its texts does: the selector reaches
// through ancestors by a space or ">" outside brackets and parentheses, and a block holds a word
// as QString::contains without regard to case says (non-ASCII text included), in the sheet and
// in its copy, for rules added after a word was asked too.
TEST(CssSheet, RuleFactsAnswerAsTheirTextsDo)
{
  // The flag is read from the text and not from the meaning of the combinator. "h1+p" has no blank
  // and gives false, while "h1 + p" has blanks and gives true, although "+" names a sibling.
  // Blanks inside [title='x y'] or :not(.a .b) do not count.
  const struct {
    const char16_t* Selector;
    const char16_t* Block;
    const char* Word;
    bool ThroughAncestors;
  } rows[] = {{u"td.columns table", u"WIDTH: 50%", "width", true},
              {u"ul>li", u"padding: 0", "width", true},
              {u"a[title='x y']", u"color: red", "color", false},
              {u"p:not(.a .b)", u"margin: 0", "margin", false},
              {u"h1+p", u"line-height: 2", "line-height", false},
              {u"h1 + p", u"line-height: 2", "line-height", true},
              {u"p.note", u"font-family: \"Gro\u00df\"; Color: blue", "color", false},
              {u"p", u"font-family: '\u017fans'", "s", false},
              {u"p", u"background: none", "background-color", false}};
  THtmlCssStylesheet sheet;
  const THtmlCssBuildContext c{&sheet, 800, 800, 0};
  for (const auto& r : rows) {
    // The word is registered before the rule is added, so the sheet has to answer for a rule it
    // had not seen at that time. "width" is the first word asked and so takes place 0, which is
    // checked further down.
    const int word = sheet.DeclarationWord(QLatin1String(r.Word));
    AddRulesFromSelectorList(c, QString::fromUtf16(r.Selector), QString::fromUtf16(r.Block));
    const int i = int(sheet.Rules().size()) - 1;
    const std::string name = QString::fromUtf16(r.Selector).toStdString();
    EXPECT_EQ(sheet.Rules()[i].ThroughAncestors, r.ThroughAncestors) << name;
    EXPECT_EQ(sheet.CloneRulesOnly()->Rules()[i].ThroughAncestors, r.ThroughAncestors) << name;
    // The expected answer is computed from the stored block text with Qt's own search, so the
    // table needs no column for it. For the last row "background: none" does not contain
    // "background-color", which gives false.
    const bool holds = sheet.Rules()[i].StyleText.contains(QLatin1String(r.Word), Qt::CaseInsensitive);
    EXPECT_EQ(sheet.RuleDeclarationsHold(i, word), holds) << name;
    // The same question twice: an answer kept from the first call must equal the one that had to
    // be worked out.
    EXPECT_EQ(sheet.RuleDeclarationsHold(i, word), holds) << name << " (asked again)";
    EXPECT_EQ(sheet.RuleDeclarationsHold(i, sheet.DeclarationWord(QLatin1String("red"))),
              sheet.Rules()[i].StyleText.contains(QLatin1String("red"), Qt::CaseInsensitive))
        << name;
  }
  // Only rules through ancestors count for the sheet's answer, and a rule added later is read.
  const auto anyAncestorRule = [&](const char* AWord) { return sheet.AnyAncestorRuleHolds(sheet.DeclarationWord(QLatin1String(AWord))); };
  // "width" is held by "td.columns table" and "line-height" by "h1 + p", both marked as reaching
  // through ancestors. The blocks with "red" or "color" belong at this point to selectors without
  // that mark, so these two words give false below.
  EXPECT_TRUE(anyAncestorRule("width"));
  EXPECT_TRUE(anyAncestorRule("line-height"));
  EXPECT_FALSE(anyAncestorRule("red")) << "a[title] is not through ancestors";
  EXPECT_FALSE(anyAncestorRule("color")) << "p.note is context free";
  // The sheet has already answered false for "red" and "color". Adding "div .x" must turn both to
  // true, so an earlier false may not be kept as final. "margin" stays false because only p:not(.a
  // .b) holds it.
  AddRulesFromSelectorList(c, u"div .x", u"color: red");
  EXPECT_TRUE(anyAncestorRule("red"));
  EXPECT_TRUE(anyAncestorRule("color"));
  EXPECT_FALSE(anyAncestorRule("margin"));
  EXPECT_EQ(sheet.DeclarationWord(QLatin1String("width")), 0) << "a word keeps its place";
  // An empty word gets -1, the same answer as a word for which there is no room.
  EXPECT_EQ(sheet.DeclarationWord(QLatin1String("")), -1);
  // Past kDeclarationWords a word has no place; callers read the text then.
  std::vector<std::string> more;
  // As many new words are asked as there are places, while "width", "red" and others already hold
  // some. The places must therefore run out before the loop ends, and the last word gets -1.
  for (int k = 0; k < THtmlCssStylesheet::kDeclarationWords; ++k) more.push_back("w" + std::to_string(k));
  int last = 0;
  for (const std::string& w : more) last = sheet.DeclarationWord(QLatin1String(w.c_str()));
  EXPECT_EQ(last, -1);
  // For -1 the two questions answer in opposite ways: a single rule says false, the whole sheet
  // says true. A caller must look at the place first and may not read this false as proof that the
  // block lacks the word.
  EXPECT_FALSE(sheet.RuleDeclarationsHold(0, -1));
  EXPECT_TRUE(sheet.AnyAncestorRuleHolds(-1)) << "without a place the caller must look";
}

// Pins the order of the candidate list, since rules applied later override earlier ones: a wrong
// order or a rule listed twice would change which declaration wins.
TEST(CssSheet, CandidatesOnceInSpecificityThenSourceOrder)
{
  THtmlCssStylesheet sheet;
  const THtmlCssBuildContext c{&sheet, 800, 800, 0};
  // The list ".a, .b" becomes two rules, so the indexes are .a 0, p 1, .b 2, p.a 3, * 4, .a 5 and
  // .b 6.
  ParseStylesheetText(c, u".a { x: 1 } p { x: 2 } .b { x: 3 } p.a { x: 4 } * { x: 5 } .a, .b { x: 6 }");
  // The class attribute names b before a and has two blanks between them. Neither matters: rule 0
  // for .a still precedes rule 2 for .b, and the extra blank yields no empty class.
  const auto doc = Parse("<p class='b  a'>t</p>");
  const QList<int> got = sheet.GetCandidateRuleIndexes(Find(*doc, "p"));
  // * (0), p (1), then the class rules by source order, then p.a (101)
  EXPECT_EQ(got, (QList<int>{4, 1, 0, 2, 5, 6, 3}));
}

// A document sheet answers from the process-wide cache, keyed by the lower-cased tag and the
// trimmed, lower-cased id and class: its lists, the first time and from the cache, are those a
// sheet without the cache finds for the same rules.
TEST(CssSheet, SharedCandidateListsEqualFreshOnes)
{
  // The indexes are used by number below: .a 0, #m 1, p.b 2, p 3, .c 4, div#m.c 5 and the
  // non-ASCII class 6.
  const QString rules = ".a { x: 1 } #m { x: 2 } p.b { x: 3 } p { x: 4 } .c { x: 5 } div#m.c { x: 6 } .\u00E4 { x: 7 }";
  const auto doc = Parse("<style>" + rules + "</style>"
                         "<p id=' M ' class=' A  b '>1</p><p class=b>2</p><P CLASS=B>3</P><p class=c>4</p>"
                         "<p class='b c'>5</p><div class=a>6</div><p>7</p><div id=m class=c>8</div>"
                         "<p class='\tc\n'>9</p><p class=\u00C4>10</p>");
  const auto shared = BuildDocumentStylesheet("<style>" + rules + "</style>", 800);
  // The namespace ties a document sheet to the shared cache. Without one, the comparison below
  // would set two uncached sheets against each other and show nothing about the cache.
  ASSERT_FALSE(shared->CacheNamespace().isEmpty());
  THtmlCssStylesheet fresh;
  ParseStylesheetText(THtmlCssBuildContext{&fresh, 800, 800, 0}, rules);
  // The lists hold rule indexes, so comparing them makes sense only when both sheets hold the same
  // number of rules in the same order.
  ASSERT_EQ(shared->Rules().size(), fresh.Rules().size());
  std::vector<const THtmlNode*> nodes;
  std::vector<const THtmlNode*> stack{doc->Root()};
  while (!stack.empty()) {
    const THtmlNode* n = stack.back();
    stack.pop_back();
    // Collected in document order, since the checks at the end address nodes by position: 0 has id
    // " M ", 7 is the div with id m, 8 has blanks around its class and 9 has the capital umlaut.
    // The element written as <P> counts too, so its tag name must have been lower-cased by the
    // parser.
    if (n->Kind == hnElement && (n->TagName == u"p" || n->TagName == u"div")) nodes.push_back(n);
    for (auto it = n->Children.rbegin(); it != n->Children.rend(); ++it) stack.push_back(it->get());
  }
  ASSERT_EQ(nodes.size(), 10u);
  // The first pass may have to build and store the shared lists, and the second asks for them
  // again. Elements 2 and 3 differ only in letter case, so they also meet in one key during the
  // first pass.
  for (int pass = 0; pass < 2; ++pass)
    for (const THtmlNode* n : nodes)
      EXPECT_EQ(shared->GetCandidateRuleIndexes(n), fresh.GetCandidateRuleIndexes(n))
          << "pass " << pass << " class " << n->Attr(u"class").toStdString();
  // The key folds ASCII letters only: " M " meets #m, "Ä" stays apart from "ä".
  EXPECT_TRUE(shared->GetCandidateRuleIndexes(nodes[0]).contains(1));
  // The class "\tc\n" is wrapped in a tab and a line break and must still meet .c, which is rule
  // 4.
  EXPECT_TRUE(shared->GetCandidateRuleIndexes(nodes[8]).contains(4));
  EXPECT_FALSE(shared->GetCandidateRuleIndexes(nodes[9]).contains(6));
  EXPECT_TRUE(shared->GetCandidateRuleIndexes(nodes[7]).contains(5));
}

// Far more distinct elements than the sheet's memo has room for, asked in changing orders: each
// answer is still the element's own list, however its slot was shared and refilled.
TEST(CssSheet, CandidateMemoAnswersUnderEviction)
{
  // Element i has class k<i> and the sheet has one rule for it at index i, so the right answer for
  // element i is the list {i}. A slot that returned another element's list would show at once.
  constexpr int kCount = 1500;
  QString rules, body;
  for (int i = 0; i < kCount; ++i) {
    rules += QStringLiteral(".k%1 { x: 1 } ").arg(i);
    body += QStringLiteral("<p class=k%1>%1</p>").arg(i);
  }
  THtmlCssStylesheet sheet;
  ParseStylesheetText(THtmlCssBuildContext{&sheet, 800, 800, 0}, rules);
  ASSERT_EQ(sheet.Rules().size(), kCount);
  const auto doc = Parse(body);
  std::vector<const THtmlNode*> nodes;
  for (std::vector<const THtmlNode*> stack{doc->Root()}; !stack.empty();) {
    const THtmlNode* n = stack.back();
    stack.pop_back();
    if (n->Kind == hnElement && n->TagName == u"p") nodes.push_back(n);
    for (auto it = n->Children.rbegin(); it != n->Children.rend(); ++it) stack.push_back(it->get());
  }
  ASSERT_EQ(nodes.size(), size_t(kCount));
  // Each step gives another order over 3000 requests. Step 1 runs forward twice, kCount - 1 runs
  // backward (0, 1499, 1498 and so on), 7 jumps but still reaches all 1500 elements, and 2 visits
  // just the 750 even ones, four times each.
  for (const int step : {1, kCount - 1, 7, 2})
    for (int k = 0; k < 2 * kCount; ++k) {
      const int i = int((int64_t(k) * step) % kCount);
      // ASSERT stops at the first wrong list, so that one fault does not print thousands of
      // failures.
      ASSERT_EQ(sheet.GetCandidateRuleIndexes(nodes[size_t(i)]), QList<int>{i}) << "step " << step << " element " << i;
    }
}

// Lower works on ASCII letters alone, so the capital umlaut stays as it is and a text containing
// it still counts as lower case.
TEST(CssText, LowerFoldsAsciiOnlyAndSharesLowerText)
{
  const QString lower = "div-x\u00C4";
  // Equal data pointers show that an already lower text comes back as the same shared buffer and
  // not as a copy. The comparison is valid because the temporary result lives until the end of the
  // full expression.
  EXPECT_EQ(FvCss::Lower(lower).constData(), lower.constData());
  EXPECT_EQ(FvCss::Lower(QString("DiV-X\u00C4")), lower);
  EXPECT_EQ(FvCss::Lower(QStringView(u"DIV")), "div");
  // A null string gives an empty result that is not null, so null and empty input cannot be told
  // apart afterwards.
  EXPECT_FALSE(FvCss::Lower(QString()).isNull());
  EXPECT_TRUE(FvCss::Lower(QString()).isEmpty());
}

// Covers the sheet's store of resolved styles and then what goes into its key. The store holds 512
// entries, the first style under a key stays, and the oldest entry makes room for a new one.
TEST(CssSheet, ResolvedCacheKeepsFirstAndEvictsOldest)
{
  THtmlCssStylesheet sheet;
  THtmlResolvedStyle a, b;
  b.FontSize = 99;
  // Keys 0 to 512 are 513 entries, one more than fits. Storing the last pushes out key 0, which is
  // why 0 is missed and 512 is found.
  for (uint64_t i = 0; i < 513; ++i) sheet.StoreResolvedStyle({i, i}, a);
  THtmlResolvedStyle out;
  EXPECT_FALSE(sheet.TryGetResolvedStyle({0, 0}, out));
  EXPECT_TRUE(sheet.TryGetResolvedStyle({512, 512}, out));
  // A second store under an existing key is ignored: the font size read back is the default 16 of
  // the first style and not the 99 of b, and the count does not grow.
  sheet.StoreResolvedStyle({512, 512}, b);
  ASSERT_TRUE(sheet.TryGetResolvedStyle({512, 512}, out));
  EXPECT_EQ(out.FontSize, 16);
  EXPECT_EQ(sheet.ResolvedCacheCount(), 512);

  const auto doc = Parse("<a id=x href=1>1</a><a id=y href=2>2</a>");
  THtmlResolvedStyle p1, p2;
  // The parent's link is left out of the key, so a parent with another link gives the same hash.
  // The parent's font size is part of it, so 17 in place of 16 must give a different key.
  p2.LinkHref = "other";
  EXPECT_EQ(ComputeResolvedStyleCacheKey(Find(*doc, "x"), p1).HashA, ComputeResolvedStyleCacheKey(Find(*doc, "x"), p2).HashA);
  p2.FontSize = 17;
  EXPECT_NE(ComputeResolvedStyleCacheKey(Find(*doc, "x"), p1), ComputeResolvedStyleCacheKey(Find(*doc, "x"), p2));
}

// The key reads an element as THtmlNode::Attr does: names without regard to ASCII case, the
// first of equal names, values trimmed; the tag name lower-cased; other attributes ignored.
TEST(CssSheet, ResolvedKeyReadsAttributesAsAttrDoes)
{
  // Builds the element by hand and not through the parser, so that upper-case names, duplicates
  // and stray blanks reach the key function just as the table writes them.
  const auto node = [](const QString& ATag, std::initializer_list<std::pair<const char*, const char*>> AAttributes) {
    auto n = std::make_unique<THtmlNode>(hnElement);
    n->TagName = ATag;
    for (const auto& [name, value] : AAttributes) n->Attributes.push_back({QString::fromUtf8(name), QString::fromUtf8(value)});
    return n;
  };
  const THtmlResolvedStyle parent;
  // The same parent is used for every element, so any difference between two keys comes from the
  // element alone.
  const auto key = [&](const std::unique_ptr<THtmlNode>& ANode) { return ComputeResolvedStyleCacheKey(ANode.get(), parent); };
  const auto plain = node("div", {{"id", "a"}, {"class", "k"}});
  struct TCase {
    const char* Name;
    std::unique_ptr<THtmlNode> Node;
    bool Same;
  };
  // With duplicates the first one decides: id a followed by id b keys like plain, id b followed by
  // id a does not. The last row uses a dotted capital I, which must not be folded to "i", so that
  // attribute does not count as an id.
  TCase cases[] = {
      {"upper-case names", node("div", {{"ID", "a"}, {"Class", "k"}}), true},
      {"upper-case tag", node("DIV", {{"id", "a"}, {"class", "k"}}), true},
      {"blanks around values", node("div", {{"id", " a\t"}, {"class", "\nk "}}), true},
      {"other order", node("div", {{"class", "k"}, {"id", "a"}}), true},
      {"an attribute outside the key", node("div", {{"id", "a"}, {"data-x", "1"}, {"class", "k"}}), true},
      {"a later duplicate", node("div", {{"id", "a"}, {"id", "b"}, {"class", "k"}}), true},
      {"an earlier duplicate", node("div", {{"id", "b"}, {"id", "a"}, {"class", "k"}}), false},
      {"another value", node("div", {{"id", "a"}, {"class", "m"}}), false},
      {"another tag", node("p", {{"id", "a"}, {"class", "k"}}), false},
      {"a non-ASCII capital is no case twin", node("div", {{"\u0130d", "a"}, {"class", "k"}}), false},
  };
  for (const TCase& c : cases) EXPECT_EQ(key(c.Node) == key(plain), c.Same) << c.Name;
  // The oddly named attribute is not just different from an id but has no part in the key: the
  // element keys like one that has no id at all.
  EXPECT_EQ(key(node("div", {{"\u0130d", "a"}, {"class", "k"}})), key(node("div", {{"class", "k"}})));
  // An empty or blank value keys as a missing one; a value keys by its attribute, not by its place.
  EXPECT_EQ(key(node("div", {{"id", "a"}, {"class", "k"}, {"style", " "}})), key(plain));
  // The same values sit under other attributes here: "k" as a style and not as a class, and below
  // it id and class swapped. A key that mixed in values without their attribute would make unlike
  // elements share a style.
  EXPECT_NE(key(node("div", {{"id", "a"}, {"style", "k"}})), key(plain));
  EXPECT_NE(key(node("div", {{"class", "a"}, {"id", "k"}})), key(plain));
  EXPECT_EQ(key(node("td", {{"BgColor", "red"}, {"CELLPADDING", "2"}})), key(node("td", {{"bgcolor", "red"}, {"cellpadding", "2"}})));
  EXPECT_NE(key(node("td", {{"bgcolor", "red"}})), key(node("td", {{"color", "red"}})));
  // A name that lacks the last letter of a keyed attribute must not be taken for it, so names have
  // to be compared in full length.
  EXPECT_NE(key(node("td", {{"data-background", "x"}})), key(node("td", {{"data-backgroun", "x"}})));
  // nowrap keys by being there, whatever its value.
  EXPECT_NE(key(node("td", {{"nowrap", ""}})), key(node("td", {})));
  EXPECT_EQ(key(node("td", {{"nowrap", ""}})), key(node("td", {{"NOWRAP", ""}})));
}

// A sheet remembers its recent candidate lists by the element's tag, id and class as written:
// equal texts share a list, and a rule added later is seen at once.
TEST(CssSheet, RememberedCandidatesFollowTheTextAndAddedRules)
{
  THtmlCssStylesheet sheet;
  const THtmlCssBuildContext c{&sheet, 800, 800, 0};
  ParseStylesheetText(c, u".a { x: 1 }");
  const auto doc = Parse("<p id=p1 class=a>1</p><p id=p2 class=' a'>2</p><p id=p3 class=A>3</p><p id=p4 class=b>4</p>");
  const auto list = [&](const char* AId) { return sheet.GetCandidateRuleIndexes(Find(*doc, AId)); };
  // The second pass repeats the questions after the lists have been handed out once. The leading
  // blank in " a" and the capital A are different texts with the same answer.
  for (int pass = 0; pass < 2; ++pass) {
    EXPECT_EQ(list("p1"), QList<int>{0});
    EXPECT_EQ(list("p2"), QList<int>{0});
    EXPECT_EQ(list("p3"), QList<int>{0});
    EXPECT_EQ(list("p4"), QList<int>{});
  }
  // These rules get the indexes 1 for .b and 2 for p. A list remembered from before would now be
  // wrong: p1 goes from {0} to {2, 0}, with the tag rule ahead of the class rule because of its
  // lower specificity.
  ParseStylesheetText(c, u".b { x: 2 } p { x: 3 }");
  EXPECT_EQ(list("p1"), (QList<int>{2, 0}));
  EXPECT_EQ(list("p4"), (QList<int>{2, 1}));
}

// A table of media preludes for a viewport 800 wide. It fixes both what the evaluator understands
// and what it answers for features it does not report.
TEST(CssMedia, QueriesAtViewport800)
{
  // No sheet is passed, because evaluating a prelude only gives a yes or no and adds no rules.
  const THtmlCssBuildContext c{nullptr, 800, 800, 0};
  // Some rows rest on arithmetic: 30em and 30rem are 480 px and lie below 800, and 192dpi is the
  // same as 2dppx, so failing the minimum and passing the maximum means a resolution below 2. An
  // exact width tolerates 0.4 px but not 1. "not" negates the whole query, so "not all and
  // (monochrome)" applies because monochrome does not.
  const struct {
    const char16_t* Prelude;
    bool Applies;
  } rows[] = {{u"@media screen and (min-width: 768px)", true},
              {u"@media (max-width: 767px)", false},
              {u"@media (min-width: 800px)", true},
              {u"@media (width: 800.4px)", true},
              {u"@media (width: 801px)", false},
              {u"@media print", false},
              {u"@media not print", true},
              {u"@media screen, print", true},
              {u"@media only screen", true},
              {u"@media not all and (monochrome)", true},
              {u"@media (min-width: 600px) or (orientation: portrait)", false},
              {u"@media (min-width: 30em)", true},
              {u"@media (min-width: 30rem)", true},
              {u"@media (400px < width <= 900px)", true},
              {u"@media (900px < width)", false},
              {u"@media (min-resolution: 2dppx)", false},
              {u"@media (-webkit-min-device-pixel-ratio: 2)", false},
              {u"@media (max-resolution: 192dpi)", true},
              {u"@media (prefers-color-scheme: dark)", false},
              {u"@media (hover: hover)", false},
              {u"@media (pointer: fine)", true},
              {u"@media (height)", true},
              {u"@media (orientation: landscape)", true},
              {u"@media (device-height)", false},
              {u"@media (device-width: 800px)", true},
              {u"@media", false},
              {u"@media (min-width:768px)", true},
              {u"@media (grid)", false}};
  for (const auto& r : rows) EXPECT_EQ(EvaluateMediaPrelude(c, r.Prelude), r.Applies) << QString::fromUtf16(r.Prelude).toStdString();
}

// Pins what makes two documents use the same parsed sheet: the width in hundredths of a pixel and
// the style texts, but not the rest of the markup. Every call still returns its own sheet object.
TEST(CssDocument, SheetsAreSharedByKeyAndCopied)
{
  const QString html = "<STYLE type=text/css media=print>p { color: red } /* a */</STYLE><p>x</p>";
  const auto one = BuildDocumentStylesheet(html, 800);
  // The width goes into the key as a whole number of hundredths: 800.004 gives 80000, as 800 does,
  // while 800.01 below gives 80001. The extra div in front changes nothing because it is outside
  // the style element.
  const auto two = BuildDocumentStylesheet("<div></div>" + html, 800.004f);
  EXPECT_EQ(one->CacheNamespace(), two->CacheNamespace());
  EXPECT_TRUE(one->CacheNamespace().startsWith("80000|"));
  // The caller owns its sheet alone. What is shared is the parsed content behind the key, so a
  // change to one copy must not reach the other.
  EXPECT_NE(one.get(), two.get());
  EXPECT_EQ(two->Rules().size(), 1);
  // This style element has another comment text and lacks the type and media attributes, yet its
  // namespace is equal. The attributes are thus no part of the key either.
  const auto comment = BuildDocumentStylesheet("<style>p { color: red } /* other */</style>", 800);
  EXPECT_EQ(one->CacheNamespace(), comment->CacheNamespace()) << "comments become one space before hashing";
  EXPECT_NE(BuildDocumentStylesheet(html, 800.01f)->CacheNamespace(), one->CacheNamespace());
  // Even an empty extra style element changes the key.
  EXPECT_NE(BuildDocumentStylesheet(html + "<style></style>", 800)->CacheNamespace(), one->CacheNamespace());
  // The cache belongs to the process, so sheets from other tests may be in it already. Sixty
  // different texts are enough to fill it, after which the count must stand exactly at the limit.
  for (int i = 0; i < 60; ++i) BuildDocumentStylesheet(QStringLiteral("<style>.c%1 { a: b }</style>").arg(i), 800);
  EXPECT_EQ(ParsedSheetCacheCount(), kParsedSheetCacheSize);

  // A block holding only a comment disappears, the others are trimmed and marked with the data
  // attribute, and they are joined with a CR LF pair. Blank input gives an empty text.
  EXPECT_EQ(ExtractEmbeddedStyleBlock("<style>a{b:c}</style><style>/* only */</style><style> d{e:f} </style>"),
            "<style data-htmlviewer-embedded-styles=\"1\">a{b:c}</style>\r\n<style data-htmlviewer-embedded-styles=\"1\">d{e:f}</style>");
  EXPECT_EQ(ExtractEmbeddedStyleBlock("   "), "");
}

// A draft splits building a document sheet in two steps, Prepare and Finish. The cache may change
// in between, and these cases show that the result does not depend on it.
TEST(CssDocument, DraftGivesWhatTheBuildGives)
{
  // The rules, in order, as a draft and the build give them: on a miss; on a hit that came
  // between the draft's reading and its finish (then the cached copy is handed out); and when
  // the sheet the cache held at the reading is gone by the finish (then the finish parses).
  const auto rules = [](const THtmlCssStylesheet& ASheet) {
    QStringList out{ASheet.CacheNamespace()};
    for (const THtmlCssRule& r : ASheet.Rules()) out << r.Selector + u'{' + r.StyleText;
    return out;
  };
  enum { miss, hitBetween, goneBetween };
  for (const int c : {miss, hitBetween, goneBetween}) {
    // The case number becomes part of a class name, which gives each case its own text and key.
    // Otherwise the sheet of one case would still be cached in the next, and the miss would not be
    // one.
    const QString html = QStringLiteral("<style>.d%1 p{color:red}@media (max-width:500px){.n{display:none}}</style>"
                                        "<style>/* x */ b{margin:1px}</style><p>x</p>")
                             .arg(c);
    // Puts the sheet into the cache before Prepare reads it. The loop further down then adds as
    // many other sheets as the cache holds, which pushes this one out before Finish.
    if (c == goneBetween) BuildDocumentStylesheet(html, 320);
    THtmlDocumentSheetDraft draft;
    draft.Prepare(html, 320);
    if (c == hitBetween) BuildDocumentStylesheet(html, 320);
    if (c == goneBetween)
      for (int i = 0; i < kParsedSheetCacheSize; ++i) BuildDocumentStylesheet(QStringLiteral("<style>.g%1{a:b}</style>").arg(i), 320);
    const auto drafted = draft.Finish();
    ASSERT_TRUE(drafted);
    EXPECT_EQ(rules(*drafted), rules(*BuildDocumentStylesheet(html, 320))) << c;
    // Three rules come from two style elements: ".d… p", ".n" and "b". The one for .n counts
    // because its limit of 500 px applies at width 320.
    EXPECT_EQ(drafted->Rules().size(), 3);
    EXPECT_EQ(drafted->ViewportWidth(), 320);
  }
}

// Applies declaration texts directly to style records, without a document or sheet. Each record is
// named by a letter and carries its state from one call to the next, so the order of the calls
// within a group matters.
TEST(CssDeclarations, PhasesVarsFontsAndBoxes)
{
  THtmlResolvedStyle s;
  // The normal phase skips whatever is marked !important, and the important phase below takes
  // nothing else. So color stays black here and turns red later, while margin-top keeps 4 and
  // never sees the 8. A caller has to run both phases to get the full result.
  ApplyCssDeclarations(s, u"color: red !important; margin-top: 4px", 0, 0, cssPhaseNormal);
  EXPECT_EQ(s.FontColor, 0xFF000000u);
  EXPECT_EQ(s.MarginTop, 4);
  ApplyCssDeclarations(s, u"color: red !important; margin-top: 8px", 0, 0, cssPhaseImportant);
  EXPECT_EQ(s.FontColor, 0xFFFF0000u);
  EXPECT_EQ(s.MarginTop, 4);

  THtmlResolvedStyle v;
  // The name is stored in lower case, and var() finds it whatever its letter case. The property
  // and its use can stand in the same list.
  ApplyCssDeclarations(v, u"--Accent: #00f; color: var(--accent)", 0, 0, cssPhaseAll);
  EXPECT_EQ(v.CustomPropertyNames, QStringList({"--accent"}));
  EXPECT_EQ(v.FontColor, 0xFF0000FFu);

  THtmlResolvedStyle f;
  // An em in font-size refers to the size already in the record, so applying it twice multiplies
  // twice: 16 becomes 32 and then 64. Repeating a declaration on a resolved style is therefore not
  // harmless.
  ApplyCssDeclarations(f, u"font-size: 2em", 0, 0, -1);
  ApplyCssDeclarations(f, u"font-size: 2em", 0, 0, -1);
  EXPECT_EQ(f.FontSize, 64);
  // The font size is capped: 300px ends as 144. A weight of 600 already counts as bold.
  ApplyCssDeclarations(f, u"font-size: 300px; font-weight: 600", 0, 0, -1);
  EXPECT_EQ(f.FontSize, 144);
  EXPECT_TRUE(f.Bold);
  ApplyCssDeclarations(f, u"font-weight: bolder", 0, 0, -1);
  EXPECT_FALSE(f.Bold);

  THtmlResolvedStyle d;
  ApplyCssDeclarations(d, u"flex-direction: column; display: flex", 0, 0, -1);
  EXPECT_TRUE(d.IsFlexContainer);
  EXPECT_EQ(d.FlexDirection, mfdRow);
  // Another display value must take the container flags away again, or an element would go on
  // being laid out as a flex or grid box.
  ApplyCssDeclarations(d, u"display: block", 0, 0, -1);
  EXPECT_FALSE(d.IsFlexContainer || d.IsGridContainer);
  // The flag is set by hand to show that display: list-item clears it as well as setting the block
  // display.
  d.IsInlineBlock = true;
  ApplyCssDeclarations(d, u"display: list-item", 0, 0, -1);
  EXPECT_EQ(d.Display, mdBlock);
  EXPECT_FALSE(d.IsInlineBlock);

  THtmlResolvedStyle w;
  // Percentage and pixel widths are kept in separate fields and setting one clears the other. 50%
  // leaves WidthPx at 0, and 10em then gives 160 at the default size of 16.
  ApplyCssDeclarations(w, u"width: 50%", 0, 0, -1);
  EXPECT_EQ(std::vector<float>({w.WidthPercent, w.WidthPx}), std::vector<float>({50, 0}));
  ApplyCssDeclarations(w, u"width: 10em", 0, 0, -1);
  EXPECT_EQ(w.WidthPx, 160);
  // The height is 2em of the final font size, 40 px, although font-size comes after it in the
  // list. The font size therefore has to be settled before other em lengths are converted.
  ApplyCssDeclarations(w, u"height: 2em; font-size: 20px", 0, 0, -1);
  EXPECT_EQ(w.HeightPx, 40);
  // The fourth argument is the base for a percentage height: 50% of 400 is 200.
  ApplyCssDeclarations(w, u"height: 50%", 0, 400, -1);
  EXPECT_EQ(w.HeightPx, 200);
  // A limit of 0 is a real limit, so the number alone cannot tell it from "no limit". The flag
  // does that, and "none" must clear it.
  ApplyCssDeclarations(w, u"max-height: 0", 0, 0, -1);
  EXPECT_TRUE(w.HasMaxHeightPx);
  ApplyCssDeclarations(w, u"max-height: none; border-radius: 50%", 0, 0, -1);
  EXPECT_FALSE(w.HasMaxHeightPx);
  // A 50% radius is stored as the fixed number 10000 and not worked out from the size of the box.
  EXPECT_EQ(w.BorderRadius, 10000);

  THtmlResolvedStyle b;
  // A border without a style is none at all, so after the shorthand the record must still equal a
  // default one in every field, colours included.
  ApplyCssDeclarations(b, u"border: 1px #ccc", 0, 0, -1);
  EXPECT_EQ(b, THtmlResolvedStyle());
  ApplyCssDeclarations(b, u"border: 2px dashed #ccc", 0, 0, -1);
  EXPECT_EQ(b.BorderWidth, 2);
  EXPECT_TRUE(b.BorderDashed);
  EXPECT_EQ(b.BorderSideColors, (THtmlBorderSideColors{0xFFCCCCCC, 0xFFCCCCCC, 0xFFCCCCCC, 0xFFCCCCCC}));
  // A side with width 0 loses its edge bit, while BorderWidth stays 2 from the other three sides.
  // It follows the widest side and not the one set last.
  ApplyCssDeclarations(b, u"border-top-width: 0", 0, 0, -1);
  EXPECT_FALSE(b.BorderEdges.Has(hbeTop));
  EXPECT_EQ(b.BorderWidth, 2);
  // "none" has to clear the whole state: widths, colours, edge bits and the dashed flag. Anything
  // left over would show up again when a later declaration sets just a style.
  ApplyCssDeclarations(b, u"border: none", 0, 0, -1);
  EXPECT_EQ(b.BorderWidth, 0);
  EXPECT_FALSE(b.BorderDashed);
  EXPECT_TRUE(b.BorderEdges.IsEmpty());
  EXPECT_EQ(b.BorderSideWidths, THtmlBorderSideWidths{});
  EXPECT_EQ(b.BorderSideColors, THtmlBorderSideColors{});
  // Border shorthands reset what they leave out: width to medium, style to none (no border).
  struct TBorder {
    const char16_t* Declarations;
    // One bit per side, starting with the lowest: top, right, bottom, left. 0x0E is thus
    // everything but top, and the widths are listed in the same order.
    uint8_t Edges;
    THtmlBorderSideWidths Widths;
    float Width;
    bool Dashed;
  };
  // Missing widths become 3 and "thick" is 5. A text with two colours, two widths or a percentage
  // is invalid as a whole, so the earlier 4px border stays untouched. BorderWidth is the largest
  // side, as 4 for {0, 0, 4, 3}, and dotted sets the same flag as dashed.
  for (const TBorder& r : {
           TBorder{u"border: 2px solid red; border: 1px #ccc", 0, {}, 0, false},
           TBorder{u"border: solid", 0x0F, {3, 3, 3, 3}, 3, false},
           TBorder{u"border: thick double blue", 0x0F, {5, 5, 5, 5}, 5, false},
           TBorder{u"border: 5px solid; border: 1px dotted", 0x0F, {1, 1, 1, 1}, 1, true},
           TBorder{u"border: 2px solid red; border-top: 1px blue", 0x0E, {0, 2, 2, 2}, 2, false},
           TBorder{u"border-left: groove; border-bottom: 4px outset", 0x0C, {0, 0, 4, 3}, 4, false},
           TBorder{u"border: 4px solid; border: 1px solid red green", 0x0F, {4, 4, 4, 4}, 4, false},
           TBorder{u"border: 4px solid; border: 1px 2px solid", 0x0F, {4, 4, 4, 4}, 4, false},
           TBorder{u"border: 4px solid; border: 10% solid", 0x0F, {4, 4, 4, 4}, 4, false},
           TBorder{u"border: 4px solid; border-right: hidden 2px", 0x0D, {4, 0, 4, 4}, 4, false},
       }) {
    THtmlResolvedStyle e;
    ApplyCssDeclarations(e, r.Declarations, 0, 0, -1);
    const std::string what = QString::fromUtf16(r.Declarations).toStdString();
    EXPECT_EQ(e.BorderEdges.Bits, r.Edges) << what;
    EXPECT_EQ(e.BorderSideWidths, r.Widths) << what;
    EXPECT_EQ(e.BorderWidth, r.Width) << what;
    EXPECT_EQ(e.BorderDashed, r.Dashed) << what;
  }

  THtmlResolvedStyle m;
  // Each later margin replaces one side of the 8px: the percentage goes to its own field and the
  // pixel value drops to 0. A negative percentage is kept, and inline-end means the right side
  // here. Only the bottom still has its 8 pixels.
  ApplyCssDeclarations(m, u"margin: 8px; margin-top: 50%; margin-left: -5%; margin-inline-end: 10%", 0, 0, -1);
  EXPECT_EQ(std::vector<float>({m.MarginTop, m.MarginRight, m.MarginBottom, m.MarginLeft}), std::vector<float>({0, 0, 8, 0}));
  EXPECT_EQ(std::vector<float>({m.MarginTopPercent, m.MarginRightPercent, m.MarginBottomPercent, m.MarginLeftPercent}),
            std::vector<float>({50, 10, 0, -5}));
  // The way back: a pixel value or auto must clear the percentage of that side, or the two would
  // both apply.
  ApplyCssDeclarations(m, u"margin-top: 3px; margin-left: auto", 0, 0, -1);
  EXPECT_EQ(std::vector<float>({m.MarginTop, m.MarginTopPercent, m.MarginLeftPercent}), std::vector<float>({3, 0, 0}));
  EXPECT_TRUE(m.MarginLeftAuto);

  THtmlResolvedStyle g;
  // The shorthand fills image and repeat and leaves the colour transparent. There is a single
  // overflow flag for both axes, so the hidden x axis keeps it set although the y axis is declared
  // visible afterwards.
  ApplyCssDeclarations(g, u"background: url(a.png) no-repeat; overflow: visible; overflow-x: hidden; overflow-y: visible", 0, 0, -1);
  EXPECT_EQ(g.BackgroundImageUrl, "a.png");
  EXPECT_EQ(g.BackgroundRepeat, mbrNoRepeat);
  EXPECT_EQ(g.BackgroundColor, 0u);
  EXPECT_TRUE(g.OverflowHidden);
  // The plain number 1.5 is multiplied by the final font size of 20, which gives 30, even though
  // font-size comes later in the text.
  ApplyCssDeclarations(g, u"line-height: 1.5; font-size: 20px; margin-left: auto; margin-top: 50%; z-index: auto", 0, 0, -1);
  EXPECT_EQ(g.LineHeight, 30);
  EXPECT_TRUE(g.MarginLeftAuto);
  EXPECT_EQ(g.MarginTop, 0);
  EXPECT_EQ(g.ZIndex, 0);
  // A copy of the parent's style stands for inheritance. With a font size of 10 the line height
  // becomes 15 and not 30, so the record has to keep the factor and not just the computed length.
  THtmlResolvedStyle child = g;
  ApplyCssDeclarations(child, u"font-size: 10px", 0, 0, -1);
  EXPECT_EQ(child.LineHeight, 15);

  THtmlResolvedStyle k;
  // The preset values play the part of what was there before the list. color is an inherited
  // property, so inherit and unset leave it alone, while background-color and width go back to
  // their initial 0.
  k.FontColor = 0xFF112233;
  k.BackgroundColor = 0xFF445566;
  k.WidthPx = 30;
  ApplyCssDeclarations(k, u"color: inherit; color: unset; background-color: initial; width: unset", 0, 0, -1);
  EXPECT_EQ(k.FontColor, 0xFF112233u);
  EXPECT_EQ(k.BackgroundColor, 0u);
  EXPECT_EQ(k.WidthPx, 0);
}

// Resolves one large page without a sheet, so that the results come from tag defaults,
// presentational attributes and style attributes only. The ids in the markup are the names the
// checks below ask for.
TEST(CssDefaults, InheritanceTagsAndAttributes)
{
  const QString html =
      "<body topmargin=0><div id=parent style='width: 300px; border: 1px solid red; margin: 5px; display: flex; color: #010203'>"
      "<span id=child>x</span></div>"
      "<font size=5><span id=big>x</span><table id=tab><tr><td>x</td></tr></table></font>"
      "<ul><li>a<ul id=ul2><li>b<ol id=ol3><li>c<ul id=ul4><li>d</li></ul></li></ol><ul id=ul3><li>e</li></ul></li></ul></li></ul>"
      "<ol><li id=alpha type=A>x</li></ol><ul type=circle id=circle><li id=one type=1>x</li></ul>"
      "<a id=blocklink><div>x</div></a><a id=plain href=h>x</a><a id=btn class=btn-button>x</a>"
      "<input id=hid type=HIDDEN><input id=text><textarea id=ta cols=40 rows=3></textarea><textarea id=ta0 cols=0></textarea>"
      "<input id=cb type=checkbox><input id=rb type=radio><input id=rb0 type=radio style='margin: 0'>"
      "<img id=pct width='50%'><img id=capped width=300 style='max-width: 200px'>"
      "<p id=centre align=center>x</p><p id=own align=center style='text-align: right'>x</p><table id=ctab align=center></table>"
      "<div id=hm class='x hidden_module' style='display: block'>x</div><pre>t</pre></body>";
  const auto doc = Parse(html);
  THtmlResolvedStyle base;
  base.WidthPx = 800;
  THtmlComputedStyleMap map;
  // A null sheet is passed on purpose, which keeps rules out of the picture.
  map.Build(doc->Root(), base, nullptr);
  // Looks up by id or by tag, which is why "body" works without an id.
  auto S = [&](const char* AId) {
    THtmlResolvedStyle s;
    EXPECT_TRUE(map.TryGetStyle(Find(*doc, AId), base, s)) << AId;
    return s;
  };
  // The parent has a width, a border and a flex display, and none of these may reach the child.
  // The colour is inherited and does.
  const THtmlResolvedStyle child = S("child");
  EXPECT_EQ(child.WidthPx, 0);
  EXPECT_EQ(child.BorderWidth, 0);
  EXPECT_FALSE(child.IsFlexContainer);
  EXPECT_EQ(child.FontColor, 0xFF010203u);
  const THtmlResolvedStyle body = S("body");
  // topmargin changes the top margin alone; the left one keeps the default of 8.
  EXPECT_EQ(std::vector<float>({body.MarginTop, body.MarginLeft}), std::vector<float>({0, 8}));
  // size=5 means 24 px for the span, and a flag records that the size came from the font tag. The
  // table inside the same font element stays at 16.
  EXPECT_EQ(S("big").FontSize, 24);
  EXPECT_TRUE(S("big").FontSizeFromLegacyFontTag);
  EXPECT_EQ(S("tab").FontSize, 16);
  // The bullet depends on how many lists are around: circle at the second level, square from the
  // third on, where an ordered list in between may count as well as an unordered one. An ordered
  // list itself stays decimal.
  EXPECT_EQ(S("ul2").ListStyleType, mlstCircle);
  EXPECT_EQ(S("ol3").ListStyleType, mlstDecimal);
  EXPECT_EQ(S("ul4").ListStyleType, mlstSquare);
  EXPECT_EQ(S("ul3").ListStyleType, mlstSquare);
  // A type attribute on the item decides within an ordered list. In an unordered one a number type
  // is ignored, so the item "one" keeps the circle of its list.
  EXPECT_EQ(S("alpha").ListStyleType, mlstUpperAlpha);
  EXPECT_EQ(S("circle").ListStyleType, mlstCircle);
  EXPECT_EQ(S("one").ListStyleType, mlstCircle);
  // A link without href that wraps a block becomes a block and has no underline. The one with an
  // href gets the link colour and keeps its target.
  EXPECT_EQ(S("blocklink").Display, mdBlock);
  EXPECT_FALSE(S("blocklink").Underline);
  EXPECT_EQ(S("plain").FontColor, 0xFF4169E1u);
  EXPECT_EQ(S("plain").LinkHref, "h");
  EXPECT_EQ(S("btn").Display, mdButton);
  EXPECT_EQ(S("hid").Display, mdHidden);
  EXPECT_EQ(S("text").WidthPx, 177);  // Chromium: 185 with padding and border
  // Chromium: 343 x 51 with padding and border.
  EXPECT_EQ(std::vector<float>({S("ta").WidthPx, S("ta").HeightPx}), std::vector<float>({337, 45}));
  EXPECT_EQ(S("ta0").WidthPx, 176);  // Chromium: 182
  // The order is left, top, right, bottom and differs from the top, right, bottom, left used
  // elsewhere in these tests. The 4 for the checkbox and the 5 for the radio button are left
  // margins.
  auto Margins = [&](const char* AId) {
    const THtmlResolvedStyle s = S(AId);
    return std::vector<float>({s.MarginLeft, s.MarginTop, s.MarginRight, s.MarginBottom});
  };
  EXPECT_EQ(Margins("cb"), std::vector<float>({4, 3, 3, 3}));
  EXPECT_EQ(Margins("rb"), std::vector<float>({5, 3, 3, 0}));
  // The style attribute beats the margins that form controls get by default, also when it sets
  // them to 0.
  EXPECT_EQ(Margins("rb0"), std::vector<float>({0, 0, 0, 0}));
  // A percentage in the width attribute lands in the percentage field. For the next image the
  // attribute's 300 is cut to the max-width of 200.
  EXPECT_EQ(std::vector<float>({S("pct").WidthPercent, S("pct").WidthPx}), std::vector<float>({50, 0}));
  EXPECT_EQ(S("capped").WidthPx, 200);
  // align=center gives centred text, but a text-align in the style attribute overrides it. On a
  // table the same attribute centres the box through automatic side margins.
  EXPECT_EQ(S("centre").TextAlign, mtaCenter);
  EXPECT_EQ(S("own").TextAlign, mtaRight);
  EXPECT_TRUE(S("ctab").MarginLeftAuto && S("ctab").MarginRightAuto);
  // Without a sheet the class hidden_module hides the element even though its style attribute says
  // display: block.
  EXPECT_EQ(S("hm").Display, mdHidden);
  const THtmlNode* pre = Find(*doc, "pre");
  THtmlResolvedStyle text;
  // The text inside pre is a node of its own, and it must inherit the kept whitespace and the
  // fixed-width font from its parent.
  ASSERT_TRUE(map.TryGetStyle(pre->Children.front().get(), base, text));
  EXPECT_TRUE(text.PreserveWhitespace && text.Monospace);
}

// A link's own colour is a tag default; inherit (and its equivalents for color) must still reach
// the parent's colour, from the style attribute and from sheet rules alike.
TEST(CssCascade, LinkColorInheritReachesTheParent)
{
  const QString html =
      "<style>a.rule { color: inherit } a.ruled { text-decoration: inherit } a.beaten { color: inherit }</style>"
      "<p style='color: green'>"
      "<a id=attr href=# style='color: inherit'>x</a><a id=rule class=rule href=#>x</a>"
      "<a id=current href=# style='color: currentcolor'>x</a><a id=unset href=# style='color: unset'>x</a>"
      "<a id=initial href=# style='color: initial'>x</a><a id=plain href=#>x</a>"
      "<a id=later href=# style='color: red; color: InHeRiT'>x</a>"
      "<a id=beaten class=beaten href=# style='color: red'>x</a>"
      "<a id=ruled class=ruled href=#>x</a>"
      "<span style='color: blue'><a id=nested href=# style='color: inherit'>x</a></span>"
      "<span style='color: inherit'><a id=deep href=# style='color: inherit'>x</a></span>"
      "</p>";
  // Green is inherited from the paragraph. "initial" gives black and not the link colour, "beaten"
  // shows the style attribute winning over a rule's inherit, and "ruled" loses its underline
  // because the paragraph has none, while its colour stays the link default.
  const struct {
    const char* Id;
    TAlphaColor Color;
    bool Underline;
  } rows[] = {{"attr", 0xFF008000, true},    {"rule", 0xFF008000, true},    {"current", 0xFF008000, true},
              {"unset", 0xFF008000, true},   {"initial", 0xFF000000, true}, {"plain", 0xFF4169E1, true},
              {"later", 0xFF008000, true},   {"beaten", 0xFFFF0000, true},  {"ruled", 0xFF4169E1, false},
              {"nested", 0xFF0000FF, true},  {"deep", 0xFF008000, true}};
  // The second round has no sheet. Elements that depend on a class are skipped there, and those
  // with a style attribute must give the same colours as before.
  for (const bool sheet : {true, false}) {
    for (const auto& r : rows) {
      if (!sheet && (QString(r.Id) == u"rule" || QString(r.Id) == u"ruled" || QString(r.Id) == u"beaten")) continue;
      const THtmlResolvedStyle s = StyleOf(html, r.Id, 800, sheet);
      EXPECT_EQ(s.FontColor, r.Color) << r.Id << " sheet=" << sheet;
      EXPECT_EQ(s.Underline, r.Underline) << r.Id << " sheet=" << sheet;
    }
  }
}

// A shadow without a colour, or in currentColor, takes the element's final colour, wherever the
// color comes from; a named colour stays. A blurred one keeps its blur radius.
TEST(CssCascade, HardShadowCurrentColorFollowsTheFinalColor)
{
  const QString html =
      "<style>.s { box-shadow: 2px 2px } .c { box-shadow: 2px 2px currentcolor } .red { color: red }"
      " .named { box-shadow: 2px 2px blue } .blur { box-shadow: 2px 2px 4px }</style>"
      "<div style='color: green'>"
      "<p id=before style='color: red; box-shadow: 2px 2px'>x</p>"
      "<p id=after style='box-shadow: 2px 2px currentColor; color: red'>x</p>"
      "<p id=rule class='s red'>x</p>"
      "<p id=attr class=c style='color: red'>x</p>"
      "<p id=inherited class=s>x</p>"
      "<p id=keyword class=s style='color: inherit'>x</p>"
      "<p id=named class='named red'>x</p>"
      "<p id=replaced class=c style='box-shadow: 1px 1px black; color: red'>x</p>"
      "<p id=again style='box-shadow: 1px 1px black; box-shadow: 1px 1px; color: red'>x</p>"
      "<p id=clear style='box-shadow: 1px 1px; color: transparent'>x</p>"
      "<p id=shown style='color: transparent; box-shadow: 1px 1px; color: red'>x</p>"
      "<p id=blurred class='blur red'>x</p>"
      "</div>";
  const struct {
    const char* Id;
    bool Hard;
    TAlphaColor Color;
    // Rows that name no blur get 0 through this default, so hard shadows are also checked for
    // having no blur.
    float Blur = 0;
  } rows[] = {{"before", true, 0xFFFF0000},   {"after", true, 0xFFFF0000},    {"rule", true, 0xFFFF0000},
              {"attr", true, 0xFFFF0000},     {"inherited", true, 0xFF008000}, {"keyword", true, 0xFF008000},
              {"named", true, 0xFF0000FF},    {"replaced", true, 0xFF000000}, {"again", true, 0xFFFF0000},
              {"clear", false, 0},            {"shown", true, 0xFFFF0000},    {"blurred", true, 0xFFFF0000, 4}};
  for (const auto& r : rows) {
    const THtmlResolvedStyle s = StyleOf(html, r.Id);
    EXPECT_EQ(s.HardShadow, r.Hard) << r.Id;
    // The colour is compared only where a shadow exists; what the field holds without one is not
    // fixed here.
    if (r.Hard) {
      EXPECT_EQ(s.HardShadowColor, r.Color) << r.Id;
    }
    EXPECT_FLOAT_EQ(s.HardShadowBlur, r.Blur) << r.Id;
  }
}

// A border or background in currentColor, named or left out of the shorthand, takes the element's
// final colour, wherever the color comes from; a named colour after it stays.
TEST(CssCascade, BorderAndBackgroundCurrentColorFollowTheFinalColor)
{
  const QString html =
      "<style>.b { border: 1px solid } .bc { border-color: currentColor } .red { color: red }"
      " .top { border-top: 2px solid } .bg { background-color: currentColor } .blue { border-color: blue }</style>"
      "<div style='color: green'>"
      "<p id=shorthand style='border: 1px solid; color: red'>x</p>"
      "<p id=named style='border: 1px solid currentColor; color: red'>x</p>"
      "<p id=rule class='b red'>x</p>"
      "<p id=attr class=b style='color: red'>x</p>"
      "<p id=inherited class=b>x</p>"
      "<p id=list class=red style='border: 1px solid blue; border-color: blue currentColor'>x</p>"
      "<p id=side class=red style='border: 1px solid blue; border-left-color: currentColor'>x</p>"
      "<p id=edge class='top red'>x</p>"
      "<p id=later class='b blue red'>x</p>"
      "<p id=again class=red style='border: 1px solid blue; border-color: currentColor; border-color: black'>x</p>"
      "<p id=background class=bg style='color: red'>x</p>"
      "<p id=shorthandbg style='background: currentColor; color: red'>x</p>"
      "<p id=fixedbg style='background: currentColor; background-color: blue; color: red'>x</p>"
      "</div>";
  constexpr TAlphaColor R = 0xFFFF0000, G = 0xFF008000, B = 0xFF0000FF, K = 0xFF000000;
  const struct {
    const char* Id;
    // 0 means "not compared" and does not claim that the side has no colour. For "edge" just the
    // top border is declared, so just that side is tested.
    TAlphaColor Top, Right, Bottom, Left, Background;
  } rows[] = {{"shorthand", R, R, R, R, 0},    {"named", R, R, R, R, 0},      {"rule", R, R, R, R, 0},
              {"attr", R, R, R, R, 0},         {"inherited", G, G, G, G, 0},  {"list", B, R, B, R, 0},
              {"side", B, B, B, R, 0},         {"edge", R, 0, 0, 0, 0},       {"later", B, B, B, B, 0},
              {"again", K, K, K, K, 0},        {"background", 0, 0, 0, 0, R}, {"shorthandbg", 0, 0, 0, 0, R},
              {"fixedbg", 0, 0, 0, 0, B}};
  for (const auto& r : rows) {
    const THtmlResolvedStyle s = StyleOf(html, r.Id);
    const THtmlBorderSideColors want{r.Top, r.Right, r.Bottom, r.Left};
    for (int e = 0; e < 4; ++e)
      if (want[e]) {
        EXPECT_EQ(s.BorderSideColors[e], want[e]) << r.Id << " side " << e;
      }
    // BorderColor is one value for the whole box, so it is checked only when the four sides agree.
    if (r.Top && r.Right == r.Top && r.Bottom == r.Top && r.Left == r.Top) {
      EXPECT_EQ(s.BorderColor, r.Top) << r.Id;
    }
    if (r.Background) {
      EXPECT_EQ(s.BackgroundColor, r.Background) << r.Id;
    }
  }
}

// Inset and outset sides are shaded, the shadow on top and left of inset, on bottom and right of
// outset; the shades take the final colour, and another style leaves the colour as it is.
TEST(CssCascade, InsetAndOutsetBordersAreShaded)
{
  const QString html =
      "<style>.o { border: 6px outset } .blue { color: #3366cc }</style>"
      "<p id=outset style='border: 6px outset #3366cc'>x</p>"
      "<p id=inset style='border: 6px inset #3366cc'>x</p>"
      "<p id=current class='o blue'>x</p>"
      "<p id=sides style='border: 6px solid #3366cc; border-style: inset solid outset'>x</p>"
      "<p id=side style='border: 6px solid #3366cc; border-left-style: outset'>x</p>"
      "<p id=plain style='border: 6px outset #3366cc; border-style: solid'>x</p>";
  // The lit shade is 1.25 times each channel, rounded down: 51, 102 and 204 become 63, 127 and
  // 255. The dark one is 10/17 of it: 30, 60 and 120.
  constexpr TAlphaColor C = 0xFF3366CC, L = 0xFF3F7FFF, D = 0xFF1E3C78;
  const struct {
    const char* Id;
    THtmlBorderSideColors Colors;  // top, right, bottom, left
  } rows[] = {{"outset", {L, D, D, L}}, {"inset", {D, L, L, D}}, {"current", {L, D, D, L}},
              {"sides", {D, C, D, C}},  {"side", {C, C, C, L}},  {"plain", {C, C, C, C}}};
  for (const auto& r : rows) {
    const THtmlResolvedStyle s = StyleOf(html, r.Id);
    for (int e = 0; e < 4; ++e) EXPECT_EQ(s.BorderSideColors[e], r.Colors[e]) << r.Id << " side " << e;
  }
}

// A table's border attribute raises the table and sinks its cells in, in shades of the text
// colour as Chromium paints them (#1a1a1a: #c2c2c2 lit, #6e6e6e in shadow); rules draw the cells
// solid, and the table's own border style wins over the attribute.
TEST(CssCascade, TableBorderAttributeRaisesTableSinksCells)
{
  const QString html =
      "<body style='color:#1a1a1a'>"
      "<table id=t border=1><tr><td id=c>a</td></tr></table>"
      "<table id=w border=6><tr><td id=wc>a</td></tr></table>"
      "<table id=r border=1 rules=all><tr><td id=rc>a</td></tr></table>"
      "<table id=s border=2 style='border-style: solid'><tr><td>a</td></tr></table></body>";
  // The table is lit on top and left and its cells are lit on the opposite sides, which gives the
  // raised and the sunken look. A border of 6 uses the same shades as a border of 1.
  constexpr TAlphaColor C = 0xFF1A1A1A, L = 0xFFC2C2C2, D = 0xFF6E6E6E;
  const struct {
    const char* Id;
    THtmlBorderSideColors Colors;  // top, right, bottom, left
  } rows[] = {{"t", {L, D, D, L}}, {"c", {D, L, L, D}}, {"w", {L, D, D, L}}, {"wc", {D, L, L, D}},
              {"r", {L, D, D, L}}, {"rc", {C, C, C, C}}, {"s", {C, C, C, C}}};
  for (const auto& r : rows) {
    const THtmlResolvedStyle s = StyleOf(html, r.Id);
    for (int e = 0; e < 4; ++e) EXPECT_EQ(s.BorderSideColors[e], r.Colors[e]) << r.Id << " side " << e;
  }
}

// rules=groups rules off the row groups and the column groups: a cell takes the sides on the
// edges of its thead, tbody or tfoot and of its colgroup, the table's edges among them.
TEST(CssCascade, GroupRulesOnTheGroupsEdges)
{
  const QString html =
      "<table rules=groups border=1><colgroup><col><col></colgroup><colgroup><col></colgroup>"
      "<thead><tr><th id=h1>a</th><th id=h2>b</th><th id=h3>c</th></tr></thead>"
      "<tbody><tr><td id=a1>a</td><td id=a2>b</td><td id=a3>c</td></tr>"
      "<tr><td id=b1>a</td><td id=b2>b</td><td id=b3>c</td></tr></tbody>"
      "<tbody><tr><td id=c1 colspan=2>ab</td><td id=c3>c</td></tr></tbody></table>"
      "<table rules=groups><tr><td id=n1>a</td><td id=n2>b</td></tr><tr><td id=n3>c</td><td id=n4>d</td></tr></table>";
  // The masks are built from the edge numbers, so the expected sets can be written as letters and
  // compared with the raw bits.
  constexpr uint8_t T = 1u << hbeTop, R = 1u << hbeRight, B = 1u << hbeBottom, L = 1u << hbeLeft;
  const struct {
    const char* Id;
    uint8_t Edges;
  } cells[] = {{"h1", T | B | L}, {"h2", T | B | R}, {"h3", T | B | L | R}, {"a1", T | L}, {"a2", T | R},
               {"a3", T | L | R}, {"b1", B | L}, {"b2", B | R}, {"b3", B | L | R}, {"c1", T | B | L | R},
               {"c3", T | B | L | R}, {"n1", T}, {"n2", T}, {"n3", B}, {"n4", B}};
  for (const auto& c : cells) {
    const THtmlResolvedStyle s = StyleOf(html, c.Id);
    EXPECT_EQ(s.BorderEdges.Bits, c.Edges) << c.Id;
    EXPECT_EQ(s.BorderInsetEdges.Bits, 0) << c.Id;  // solid, as rules draw
  }
}

// A row's box drops its padding, yet a cell's padding:inherit takes the row's computed value, row
// by row, though the cells of two rows look alike to the style cache (a title is no key).
TEST(CssCascade, CellPaddingInheritTakesTheRowsValue)
{
  const QString html =
      "<style>tr.a { padding: 10px 4px } tr.b { padding: 2px } td { padding: inherit }"
      " td.l { padding: 3px; padding-left: inherit } .f tr:first-child { padding: 8px }</style>"
      "<table><tr class=a><td title=a1>x</td><td title=a2 class=l>x</td></tr><tr class=b><td title=b1>x</td></tr>"
      "<tr style='padding: 7px'><td title=c1>x</td></tr><tr><td title=d1>x</td></tr>"
      "<tr class=b><td title=e1 style='padding: 5px'>x</td></tr></table>"
      "<table class=f><tr><td title=f1>x</td></tr><tr><td title=f2>x</td></tr></table>";
  const auto doc = Parse(html);
  const std::unique_ptr<THtmlCssStylesheet> sheet = BuildDocumentStylesheet(html, 800);
  THtmlResolvedStyle base;
  base.WidthPx = 800;
  THtmlComputedStyleMap map;
  map.Build(doc->Root(), base, sheet.get());
  // The cells are kept by title, which lets the expectations be written as a table. The order of
  // the walk below does not matter for the same reason.
  QHash<QString, THtmlResolvedStyle> cells;
  std::vector<const THtmlNode*> stack{doc->Root()};
  while (!stack.empty()) {
    const THtmlNode* n = stack.back();
    stack.pop_back();
    THtmlResolvedStyle s;
    // The style is asked for last in the condition, so it is looked up only for elements with a
    // title.
    if (n->Kind == hnElement && !n->Attr(u"title").isEmpty() && map.TryGetStyle(n, base, s)) cells.insert(n->Attr(u"title"), s);
    if (n->Kind == hnElement && n->TagName == u"tr" && map.TryGetStyle(n, base, s)) {
      EXPECT_FLOAT_EQ(s.PaddingTop, 0);  // the row's own box still has none
    }
    for (const auto& child : n->Children) stack.push_back(child.get());
  }
  const struct {
    // a2 takes 3 from its own padding, but its left side inherits the row's 4. c1 inherits from a
    // row styled by attribute, d1 from a row without padding, and e1 has its own value, which
    // beats the rule. f1 and f2 differ only in the position of their row.
    const char* Title;
    float Top, Left;
  } rows[] = {{"a1", 10, 4}, {"a2", 3, 4}, {"b1", 2, 2}, {"c1", 7, 7}, {"d1", 0, 0},
              {"e1", 5, 5},  {"f1", 8, 8}, {"f2", 0, 0}};
  for (const auto& r : rows) {
    // The lookup below would insert a default style for a title that was not collected, and such a
    // cell would look like one without padding. This check has to come first.
    ASSERT_TRUE(cells.contains(r.Title)) << r.Title;
    const THtmlResolvedStyle& s = cells[r.Title];
    EXPECT_FLOAT_EQ(s.PaddingTop, r.Top) << r.Title;
    // Compared with Top as well, since none of the rows has different paddings above and below.
    EXPECT_FLOAT_EQ(s.PaddingBottom, r.Top) << r.Title;
    EXPECT_FLOAT_EQ(s.PaddingLeft, r.Left) << r.Title;
  }
}

// The map holds every node of the tree: text and comments inherit the style their parent
// resolved to (derived when first asked, then the same record), nodes of another tree none.
TEST(CssCascade, StyleMapAnswersTextAndCommentNodes)
{
  const QString html = "<style>.big { font-size: 30px; color: #010203; font-weight: bold }</style>"
                       "<div class=big id=d>one<!-- note --><b id=b>two</b></div><p id=p>three</p>";
  const auto doc = Parse(html);
  // The same text parsed a second time gives equal nodes at other addresses. This shows that the
  // map goes by the node itself and not by its content.
  const auto other = Parse(html);
  const std::unique_ptr<THtmlCssStylesheet> sheet = BuildDocumentStylesheet(html, 800);
  THtmlResolvedStyle base;
  base.WidthPx = 800;
  THtmlComputedStyleMap map;
  map.Build(doc->Root(), base, sheet.get());
  int nodes = 0;
  std::vector<const THtmlNode*> stack{doc->Root()};
  while (!stack.empty()) {
    const THtmlNode* n = stack.back();
    stack.pop_back();
    ++nodes;
    // Every node must have an answer, the document root included, and the number counted here must
    // match map.Count() at the end.
    const THtmlResolvedStyle* own = map.Find(n);
    ASSERT_NE(own, nullptr) << n->Kind;
    if (n->Kind == hnText || n->Kind == hnComment) {
      const THtmlResolvedStyle* parent = map.Find(n->Parent);
      ASSERT_NE(parent, nullptr);
      // The expected style is derived here from the parent's record and compared field by field
      // with what the map returns for the text or comment.
      const THtmlResolvedStyle derived = DeriveElementStyle(n, *parent);
      EXPECT_EQ(std::vector<float>({own->FontSize, own->WidthPx, own->LineHeight}),
                std::vector<float>({derived.FontSize, derived.WidthPx, derived.LineHeight}));
      EXPECT_EQ(std::make_tuple(own->FontColor, own->Bold, own->Display), std::make_tuple(derived.FontColor, derived.Bold, derived.Display));
      // The address is compared, not the content: once a record has been handed out, a later
      // question may not move or rebuild it.
      EXPECT_EQ(map.Find(n), own);  // asked again: the same record
      THtmlResolvedStyle copy;
      EXPECT_TRUE(map.TryGetStyle(n, base, copy));
      EXPECT_EQ(copy.FontSize, own->FontSize);
    }
    for (const auto& child : n->Children) stack.push_back(child.get());
  }
  EXPECT_EQ(map.Count(), nodes);
  const THtmlNode* d = Find(*doc, "d");
  // The three children of the div are the text "one", the comment and the b element, and the
  // positions used below depend on that.
  ASSERT_EQ(d->Children.size(), 3u);
  EXPECT_EQ(map.Find(d->Children[0].get())->FontSize, 30);
  EXPECT_EQ(map.Find(d->Children[1].get())->FontColor, 0xFF010203u);
  EXPECT_EQ(map.Find(Find(*doc, "p")->Children[0].get())->FontSize, 16);
  EXPECT_EQ(map.Find(Find(*other, "d")->Children[0].get()), nullptr);
  THtmlResolvedStyle none;
  EXPECT_FALSE(map.TryGetStyle(Find(*other, "p")->Children[0].get(), base, none));
  // Build may be called again on the same map and then replaces its content. Pointers obtained
  // from Find before must not be used after this.
  map.Build(other->Root(), base, sheet.get());
  EXPECT_EQ(map.Find(d->Children[0].get()), nullptr);  // a new build forgets the old tree
  EXPECT_EQ(map.Find(Find(*other, "d")->Children[0].get())->FontSize, 30);
}

// Equal siblings share one record; a sibling that differs, even by an inherited value its own
// children see, keeps its own, and every node still finds the style the cascade gives it.
TEST(CssCascade, EqualSiblingsShareARecord)
{
  QString row = "<tr>";
  // One cell in fifty is red through its style attribute. Its id occurs once in each row and so 40
  // times in the document, which is why the loop below recognises it by the attribute.
  for (int i = 0; i < 50; ++i) row += i == 20 ? "<td id=odd style=\"color:red\"><b>x</b></td>" : "<td><b>x</b></td>";
  row += "</tr>";
  const QString html = "<style>td { padding: 3px }</style><table>" + row.repeated(40) + "</table>";
  const auto doc = Parse(html);
  const std::unique_ptr<THtmlCssStylesheet> sheet = BuildDocumentStylesheet(html, 800);
  THtmlResolvedStyle base;
  base.WidthPx = 800;
  THtmlComputedStyleMap map;
  map.Build(doc->Root(), base, sheet.get());
  // Without sharing, the cells and the bold runs alone would need 4,000 records. The limit leaves
  // room for the odd cells and the row of each table line.
  EXPECT_LT(map.RecordCount(), 400);  // 2,000 cells and their 2,000 bold runs, 40 rows
  int cells = 0;
  std::vector<const THtmlNode*> stack{doc->Root()};
  while (!stack.empty()) {
    const THtmlNode* n = stack.back();
    stack.pop_back();
    if (n->Kind == hnElement && (n->TagName == u"td" || n->TagName == u"b")) {
      // The b element looks the same in all cells, but in the odd one it inherits red. Its record
      // must therefore not be shared with the b of an ordinary cell.
      const THtmlNode* cell = n->TagName == u"td" ? n : n->Parent;
      const bool odd = cell->Attr(u"id") == u"odd";
      EXPECT_EQ(map.Find(n)->FontColor, odd ? 0xFFFF0000u : 0xFF000000u) << n->TagName.toStdString();
      // The padding from the rule belongs to the cell alone; the b inside must have 0, so it
      // cannot have been given the cell's record.
      EXPECT_EQ(map.Find(n)->PaddingLeft, n->TagName == u"td" ? 3 : 0);
      cells += n->TagName == u"td";
    }
    for (const auto& child : n->Children) stack.push_back(child.get());
  }
  EXPECT_EQ(cells, 2000);
}

// The marker image comes from rules and the style attribute, reaches items through their list,
// and the shorthand sets it or takes it away.
TEST(CssCascade, ListStyleImageInheritsAndTheShorthandSetsIt)
{
  const QString html =
      "<style>ul.img { list-style-image: url('marks/Dot.png') } li.none { list-style-image: none }"
      " ol.sh { list-style: url(data:image/png;base64,iVBO) inside } ol.sh li.reset { list-style: square }"
      " li.bad { list-style-image: square }</style>"
      "<ul class=img><li id=heir>x</li><li id=none class=none>x</li><li id=bad class=bad>x</li>"
      "<li id=attr style='list-style-image: url(Own.svg)'>x</li></ul>"
      "<ol class=sh><li id=sh>x</li><li id=reset class=reset>x</li></ol><ul><li id=plain>x</li></ul>";
  // "bad" names a bullet where an image is expected, so its declaration is ignored and the list's
  // image stays. The data URL contains ";" and "," and must come through in one piece. "reset"
  // uses the shorthand, which clears both the image and the inside position it would have
  // inherited.
  const struct {
    const char* Id;
    const char* Image;
    bool Inside;
  } rows[] = {{"heir", "marks/Dot.png", false}, {"none", "", false},
              {"bad", "marks/Dot.png", false},  {"attr", "Own.svg", false},
              {"sh", "data:image/png;base64,iVBO", true}, {"reset", "", false},
              {"plain", "", false}};
  for (const auto& r : rows) {
    const THtmlResolvedStyle s = StyleOf(html, r.Id, 800, true);
    EXPECT_EQ(s.ListStyleImageUrl, QString::fromUtf8(r.Image)) << r.Id;
    EXPECT_EQ(s.ListStyleInside, r.Inside) << r.Id;
  }
  // Two items differing only by their list's image do not share a cached style.
  const QString two = "<ul style='list-style-image: url(a.png)'><li id=a>x</li></ul>"
                      "<ul style='list-style-image: url(b.png)'><li id=b>x</li></ul>";
  EXPECT_EQ(StyleOf(two, "a", 800, true).ListStyleImageUrl, "a.png");
  EXPECT_EQ(StyleOf(two, "b", 800, true).ListStyleImageUrl, "b.png");
}

// Fill and stroke are kept as the declared text, so a colour, "none", "currentColor" and a url()
// come out as they were written and not as colour numbers.
TEST(CssCascade, SvgPaintInheritsAsDeclared)
{
  const QString html =
      "<style>.icons { fill: #0a0 } .icons rect.r { fill: none; stroke: currentColor } circle.i { fill: inherit }"
      " circle.n { fill: initial }</style><div class=icons><svg id=svg><rect id='heir'/><rect id='r' class='r'/>"
      "<g style='fill: url(#grad)'><circle id='i' class='i'/><circle id='n' class='n'/></g></svg></div><p id=plain>x</p>";
  // An empty text means that nothing is declared. "i" inherits the gradient from its group and not
  // the green from further out, and "n" goes back to empty through initial. The svg element itself
  // gets its fill from the div around it.
  const struct {
    const char* Id;
    const char* Fill;
    const char* Stroke;
  } rows[] = {{"svg", "#0a0", ""}, {"heir", "#0a0", ""}, {"r", "none", "currentColor"},
              {"i", "url(#grad)", ""}, {"n", "", ""}, {"plain", "", ""}};
  for (const auto& r : rows) {
    const THtmlResolvedStyle s = StyleOf(html, r.Id, 800, true);
    EXPECT_EQ(s.SvgFill, QString::fromUtf8(r.Fill)) << r.Id;
    EXPECT_EQ(s.SvgStroke, QString::fromUtf8(r.Stroke)) << r.Id;
  }
  // Two shapes differing only by their group's fill do not share a cached style.
  const QString two = "<svg><g style='fill: red'><rect id='a'/></g><g style='fill: blue'><rect id='b'/></g></svg>";
  EXPECT_EQ(StyleOf(two, "a", 800, true).SvgFill, "red");
  EXPECT_EQ(StyleOf(two, "b", 800, true).SvgFill, "blue");
}

// Goes through the precedence of rules, attribute and !important, then the corrections made once
// all declarations are in, and finally the cases where the cache of resolved styles may or may not
// be used.
TEST(CssCascade, PrecedenceFixUpsAndCaching)
{
  const QString rules = "<style>.r { color: red !important } .g { color: green } p { color: yellow } "
                        ".mm { min-width: 300px; max-width: 200px } .hm { display: block } img.blk { display: block }</style>";
  // The order from strong to weak in these four checks: !important in the attribute, !important in
  // a rule, the attribute, a class rule, a tag rule. The p rule stands after .g in the sheet and
  // still loses.
  EXPECT_EQ(StyleOf(rules + "<p id=x class=r style='color: blue'>t</p>", "x").FontColor, 0xFFFF0000u);
  EXPECT_EQ(StyleOf(rules + "<p id=x class=r style='color: blue !important'>t</p>", "x").FontColor, 0xFF0000FFu);
  EXPECT_EQ(StyleOf(rules + "<p id=x class=g style='color: blue'>t</p>", "x").FontColor, 0xFF0000FFu);
  EXPECT_EQ(StyleOf(rules + "<p id=x class=g>t</p>", "x").FontColor, 0xFF008000u) << "higher specificity wins";
  const THtmlResolvedStyle mm = StyleOf(rules + "<div id=x class=mm>t</div>", "x");
  // A minimum above the maximum wins, so the maximum of 200 is raised to 300.
  EXPECT_EQ(std::vector<float>({mm.MinWidthPx, mm.MaxWidthPx}), std::vector<float>({300, 300}));
  // Here a sheet rule sets display, and the element with the class hidden_module is shown as a
  // block.
  EXPECT_EQ(StyleOf(rules + "<div id=x class='hm hidden_module'>t</div>", "x").Display, mdBlock);
  // An image keeps its own display kind whatever the rule says. That it was made a block is noted
  // in a separate flag.
  const THtmlResolvedStyle img = StyleOf(rules + "<img id=x class=blk>", "x");
  EXPECT_EQ(img.Display, mdImage);
  EXPECT_TRUE(img.ReplacedIsBlock);
  // Only the combination hides the element: invisible, no height and nothing to paint. A
  // background colour or an ordinary height keeps it as a block that takes part in the layout.
  EXPECT_EQ(StyleOf("<div id=x style='visibility: hidden; height:0'>t</div>", "x").Display, mdHidden);
  EXPECT_EQ(StyleOf("<div id=x style='visibility: hidden; height:0; background-color: red'>t</div>", "x").Display, mdBlock);
  EXPECT_EQ(StyleOf("<div id=x style='visibility: hidden'>t</div>", "x").Display, mdBlock);
  // The same markup gives two answers: without a sheet the table becomes a block, and with one it
  // stays a table, even though that sheet holds no rules.
  EXPECT_EQ(StyleOf("<table id=x style='display: block'></table>", "x", 800, false).Display, mdBlock);
  EXPECT_EQ(StyleOf("<table id=x style='display: block'></table>", "x").Display, mdTable);

  // Two links share a cache entry and each keeps its own target.
  const QString two = "<style>a { color: red }</style><p><a href=1>1</a><a href=2>2</a></p>";
  const auto doc = Parse(two);
  auto sheet = BuildDocumentStylesheet(two, 800);
  THtmlResolvedStyle base;
  const THtmlNode* p = Find(*doc, "p");
  const THtmlResolvedStyle first = ResolveNodeStyle(p->Children[0].get(), base, sheet.get());
  // The number of cached styles is read after the first link. If it is unchanged after the second,
  // that link was answered from the same entry, and its own target was put into the copy it
  // received.
  const int cached = sheet->ResolvedCacheCount();
  THtmlResolvedStyle second = ResolveNodeStyle(p->Children[1].get(), base, sheet.get());
  EXPECT_EQ(sheet->ResolvedCacheCount(), cached);
  EXPECT_EQ(first.LinkHref, "1");
  EXPECT_EQ(second.LinkHref, "2");
  // Textareas never share: their size follows cols and rows.
  const QString areas = "<style>textarea { color: red }</style><textarea id=s cols=10></textarea><textarea id=l cols=50></textarea>";
  const THtmlResolvedStyle small = StyleOf(areas, "s"), large = StyleOf(areas, "l");
  // The widths come from cols, 10 against 50. A style shared between the two would make them
  // equal.
  EXPECT_LT(small.WidthPx, large.WidthPx);
  // Nor do selects: theirs follows the option texts, which no attribute shows (the two are alike
  // in every attribute).
  const QString lists = "<style>select { color: red }</style><p><select><option>a</option></select>"
                        "<select><option>a much longer option text</option></select></p>";
  const auto listDoc = Parse(lists);
  auto listSheet = BuildDocumentStylesheet(lists, 800);
  const THtmlNode* row = Find(*listDoc, "p");
  // The nodes are taken by position because the selects have no id; an id would make them differ
  // in an attribute.
  ASSERT_EQ(row->Children.size(), 2u);
  const THtmlResolvedStyle shortList = ResolveNodeStyle(row->Children[0].get(), base, listSheet.get());
  const THtmlResolvedStyle longList = ResolveNodeStyle(row->Children[1].get(), base, listSheet.get());
  EXPECT_LT(shortList.WidthPx, longList.WidthPx);
}

// A percentage or em line height takes the element's font size after all its rules, whichever
// comes first; children inherit the computed length, a plain number is multiplied again.
TEST(CssCascade, LineHeightTakesTheFinalFontSize)
{
  // LineHeight 0 stands for "normal", which is why "normal" and "initial" expect it. A percentage
  // or em is taken once: 150% of the div's 20 gives 30, and the span keeps 30 at its own size of
  // 40. The number 1.5 is applied again there and gives 60.
  const struct {
    const char* Html;
    float LineHeight;
  } rows[] = {
      {"<style>h1 { line-height: 130% } h1 { font-size: 34px }</style><h1 id=t>x</h1>", 44.2f},
      {"<style>h1 { font-size: 34px } h1 { line-height: 130% }</style><h1 id=t>x</h1>", 44.2f},
      {"<style>p { line-height: 1.5em } p { font-size: 20px }</style><p id=t>x</p>", 30},
      {"<style>p { font-size: 20px }</style><p id=t style='line-height: 150%'>x</p>", 30},
      {"<style>p { line-height: 150% }</style><p id=t style='font-size: 20px'>x</p>", 30},
      {"<style>p { line-height: 200% } p { font-size: 1.25em }</style><p id=t>x</p>", 40},
      {"<style>p { line-height: 150% !important } p { font-size: 20px }</style><p id=t>x</p>", 30},
      {"<style>p { font: 12px/150% serif } p { font-size: 20px }</style><p id=t>x</p>", 30},
      {"<style>p { line-height: 18px } p { font-size: 30px }</style><p id=t>x</p>", 18},
      {"<style>p { line-height: 150% } p { line-height: normal } p { font-size: 20px }</style><p id=t>x</p>", 0},
      {"<style>div { line-height: 150% } div { font-size: 20px } span { font-size: 40px }</style><div><span id=t>x</span></div>", 30},
      {"<style>div { line-height: 1.5em } div { font-size: 20px } span { font-size: 40px }</style><div><span id=t>x</span></div>", 30},
      {"<style>div { line-height: 1.5 } div { font-size: 20px } span { font-size: 40px }</style><div><span id=t>x</span></div>", 60},
      {"<style>div { line-height: 150%; font-size: 20px } span { line-height: inherit; font-size: 40px }</style>"
       "<div><span id=t>x</span></div>",
       30},
      {"<div style='line-height: 150%; font-size: 20px'><p><span id=t style='font-size: 8px'>x</span></p></div>", 30},
      {"<style>div { line-height: 150%; font-size: 20px } span { line-height: 200% } span { line-height: inherit; font-size: 40px }"
       "</style><div><span id=t>x</span></div>",
       30},
      {"<style>p { line-height: 150% } p { line-height: initial } p { font-size: 20px }</style><p id=t>x</p>", 0},
  };
  for (const auto& r : rows) {
    const QString html = QString::fromUtf8(r.Html);
    // A small tolerance, because 130% of 34 is 44.2, which a float cannot hold exactly.
    EXPECT_NEAR(StyleOf(html, "t").LineHeight, r.LineHeight, 0.01f) << r.Html;
  }
}

// The width of a drop-down depends on a text measure that is set for the whole program. The test
// replaces it with a simple one, so the expected numbers can be worked out by hand.
TEST(CssDefaults, DropDownSelectIsAsWideAsItsWidestMeasuredOption)
{
  // A capital W is twice as wide as other letters: the widest option is not the longest one.
  SetFormControlTextMeasure([](const QString& AText, float, const QString&) {
    // Ten for each character and ten more for each capital W: "WWWW" measures 80 and "iiiiii" 60,
    // although the second text is longer.
    return float(AText.size() * 10 + AText.count(u'W') * 10);
  });
  const QString html = "<select id=drop><option>iiiiii</option><optgroup label=x><option>WWWW</option></optgroup></select>"
                       "<select id=list size=3><option>iiiiii</option><option>WWWW</option></select>"
                       "<select id=own style='width: 70px'><option>WWWW</option></select><select id=none></select>";
  // 80 for the widest option plus 22 around it. That option sits inside an optgroup, so the search
  // has to look there too.
  EXPECT_EQ(StyleOf(html, "drop").WidthPx, 80 + 22);
  EXPECT_EQ(StyleOf(html, "list").WidthPx, 58);  // list boxes keep the character estimate
  // A width in the style attribute is taken as it is, even where the option would need more room.
  EXPECT_EQ(StyleOf(html, "own").WidthPx, 70);
  EXPECT_EQ(StyleOf(html, "none").WidthPx, 30);
  // The measure must be removed again, or it would stay in force for tests that run later. After
  // that the drop-down falls back to the character estimate and is as wide as the list box with
  // the same options.
  SetFormControlTextMeasure(nullptr);
  EXPECT_EQ(StyleOf(html, "drop").WidthPx, 58);
}

TEST(CssCascade, ThreadMapAndTraceLines)
{
  const QString html = "<style>.item-title { color: red } .card { x: y }</style><p id=t class='card item-title'>x</p><p id=u class=title>y</p>";
  const auto doc = Parse(html);
  auto sheet = BuildDocumentStylesheet(html, 800);
  THtmlComputedStyleMap map;
  map.Build(doc->Root(), THtmlResolvedStyle(), sheet.get());
  // This style has a font size no element of the page has, so the result shows whether the parent
  // passed in was used or the map.
  THtmlResolvedStyle other;
  other.FontSize = 40;
  // From here on ResolveNodeStyle on this thread asks the map first. The map is only pointed to,
  // so it has to outlive this registration.
  SetThreadComputedStyleMap(&map);
  EXPECT_EQ(ResolveNodeStyle(Find(*doc, "t"), other, sheet.get()).FontSize, 16) << "the stored style, whatever the parent";
  // A node of another tree is not in the map although it has the same id. It is resolved in the
  // ordinary way and inherits the 40 of the parent passed in.
  const auto foreign = Parse("<p id=t>z</p>");
  EXPECT_EQ(ResolveNodeStyle(Find(*foreign, "t"), other, sheet.get()).FontSize, 40);
  // The registration has to end before the local map does, or the thread would keep a pointer to a
  // destroyed object.
  SetThreadComputedStyleMap(nullptr);
  THtmlResolvedStyle none;
  EXPECT_FALSE(map.TryGetStyle(nullptr, other, none));

  QStringList lines;
  // The hook writes to a local list by reference and is taken out again before the checks, so no
  // later log call can reach the list once the test has ended.
  SetComponentLogHook([&](const QString& ACategory, const QString& AText) { lines << ACategory + ": " + AText; }, {});
  auto fresh = BuildDocumentStylesheet(html, 800);
  ResolveNodeStyle(Find(*doc, "t"), THtmlResolvedStyle(), fresh.get());
  ResolveNodeStyle(Find(*doc, "u"), THtmlResolvedStyle(), fresh.get());
  SetComponentLogHook({}, {});
  // The six lines all belong to the first element: a start, two matches in each of the two phases
  // and a final line. The second element has the class "title" and leaves no trace. ASSERT guards
  // the indexing below.
  ASSERT_EQ(lines.size(), 6) << lines.join('\n').toStdString();
  EXPECT_TRUE(lines[0].startsWith("MAILHTML: css-trace start tag=p class=card item-title parentClass= inline= candidates=2"));
  EXPECT_TRUE(lines[1].startsWith("MAILHTML: css-trace match phase=normal tag=p"));
  EXPECT_TRUE(lines[3].startsWith("MAILHTML: css-trace match phase=important"));
  EXPECT_TRUE(lines[5].startsWith("MAILHTML: css-trace final tag=p class=card item-title font=16.00 line=0.00 bold=False display=1"));
}

}  // namespace

// The map hashes each parent's share of the cache key once for all its children: its styles are
// those of a walk that resolves every element against its own parent, for equal children under
// parents that differ (font size, colour, width) and for siblings under one parent.
TEST(CssCascade, MapResolvesEachChildAgainstItsOwnParent)
{
  const QString html = QStringLiteral(
      "<style>.k{padding:4px;width:50%}.p1{font-size:10px;width:300px}.p2{font-size:20px;color:#123456;width:500px}</style>"
      "<body><div class=p1><span class=k>a</span><span class=k>b</span><p class=k>c<span class=k>d</span></p></div>"
      "<div class=p2><span class=k>a</span><p class=k>c<span class=k>d</span></p></div>"
      "<div><span class=k>a</span><p class=k>c</p></div></body>");
  const auto doc = Parse(html);
  THtmlResolvedStyle base;
  base.WidthPx = 800;
  const std::unique_ptr<THtmlCssStylesheet> mapSheet = BuildDocumentStylesheet(html, 800);
  THtmlComputedStyleMap map;
  map.Build(doc->Root(), base, mapSheet.get());
  // The walk gets a sheet of its own, so the styles kept while the map was built do not answer for
  // it and the two ways stay independent.
  const std::unique_ptr<THtmlCssStylesheet> walkSheet = BuildDocumentStylesheet(html, 800);
  int compared = 0;
  std::vector<std::pair<const THtmlNode*, THtmlResolvedStyle>> todo{{doc->Root(), base}};
  while (!todo.empty()) {
    // Node and parent style are copied out of the vector, since pop_back destroys the entry they
    // come from.
    const auto [node, parent] = todo.back();
    todo.pop_back();
    const THtmlResolvedStyle own =
        node->Kind == hnElement ? ResolveNodeStyle(node, parent, walkSheet.get()) : DeriveElementStyle(node, parent);
    if (node->Kind == hnElement) {
      THtmlResolvedStyle stored;
      ASSERT_TRUE(map.TryGetStyle(node, parent, stored));
      // The whole records are compared, so a difference in any field counts. The font size is
      // printed because it is what a mix-up of parents would show first.
      EXPECT_TRUE(stored == own) << node->TagName.toStdString() << " " << node->Attr(u"class").toStdString() << " font "
                                 << stored.FontSize << " vs " << own.FontSize;
      ++compared;
    }
    for (const auto& c : node->Children)
      if (c->Kind == hnElement) todo.push_back({c.get(), own});
  }
  // html, body, three divs and nine elements of class k make 14. The check keeps the loop from
  // passing without having compared anything much.
  EXPECT_GE(compared, 14);
  THtmlResolvedStyle s;
  ASSERT_TRUE(map.TryGetStyle(Find(*doc, "p"), base, s));
  EXPECT_EQ(s.FontSize, 10);
}

// A list inside another has no block margins and its bullet follows its depth, yet its parent's
// style may equal that of a list outside: such lists must not share a cached style (a definition
// list of the python docs, nested under a quote's div in a description, kept its 1em).
TEST(CssCascade, NestedListsShareNoCachedStyleWithOuterOnes)
{
  const QString html = QStringLiteral(
      "<style>.q { color: rgb(1, 2, 3) }</style><div class=q><div><dl><dt>a</dt></dl><ul><li>a</li></ul></div></div>"
      "<dl><dd><div class=q><div><dl><dt>b</dt></dl></div></div></dd></dl>"
      "<ul><li><div class=q><div><ul><li>b</li></ul></div></div></li></ul>");
  const auto doc = Parse(html);
  const std::unique_ptr<THtmlCssStylesheet> sheet = BuildDocumentStylesheet(html, 800);
  THtmlResolvedStyle base;
  base.WidthPx = 800;
  THtmlComputedStyleMap map;
  map.Build(doc->Root(), base, sheet.get());
  // The inner lists (under div.q > div) in document order: margin-top and bullet as Chromium has them.
  const struct {
    float MarginTop;
    THtmlListStyleType Bullet;
  } expected[] = {{16, mlstDisc}, {16, mlstDisc}, {0, mlstDisc}, {0, mlstCircle}};
  std::vector<const THtmlNode*> lists, stack{doc->Root()};
  while (!stack.empty()) {
    const THtmlNode* n = stack.back();
    stack.pop_back();
    // The outer dl and ul stand directly in the body, so asking for a div as parent leaves exactly
    // the four inner lists. They are collected in document order, the order of the expected table.
    if (n->Kind == hnElement && (n->TagName == u"dl" || n->TagName == u"ul") && n->Parent && n->Parent->TagName == u"div") lists.push_back(n);
    for (auto it = n->Children.rbegin(); it != n->Children.rend(); ++it) stack.push_back(it->get());
  }
  ASSERT_EQ(lists.size(), std::size(expected));
  for (size_t i = 0; i < lists.size(); ++i) {
    THtmlResolvedStyle s;
    ASSERT_TRUE(map.TryGetStyle(lists[i], base, s));
    EXPECT_EQ(s.MarginTop, expected[i].MarginTop) << i << " " << lists[i]->TagName.toStdString();
    // A bullet is checked for ul only. For the dl rows the value in the table is a filler.
    if (lists[i]->TagName == u"ul") EXPECT_EQ(s.ListStyleType, expected[i].Bullet) << i;
  }
}

// The resolution that also hands back the result's own key share: the sheet's cache stores it
// with the style, and the link (no part of a key) does not change it.
TEST(CssCascade, StoredSeedIsTheResultsOwn)
{
  const QString html = "<style>.k { color: red } a { font-size: 20px }</style>"
                       "<div class=k><a href=one>x</a><a href=two>y</a><bdi id=b>z</bdi></div>";
  const auto doc = Parse(html);
  const std::unique_ptr<THtmlCssStylesheet> sheet = BuildDocumentStylesheet(html, 800);
  THtmlResolvedStyle base;
  base.WidthPx = 800;
  // The parent's share of the key is computed once and passed to each call below, as all these
  // elements are resolved against the same base.
  const THtmlResolvedStyleKeySeed baseSeed = ComputeResolvedStyleKeySeed(base);
  const auto same = [](const THtmlResolvedStyleKeySeed& A, const THtmlResolvedStyleKeySeed& B) { return A.A == B.A && A.B == B.B; };
  const THtmlNode* div = Find(*doc, "div");
  ASSERT_TRUE(div && div->Children.size() == 3);
  // The first link is stored, the second (another link) and the first again are found.
  for (const size_t i : {0, 1, 0}) {
    std::optional<THtmlResolvedStyleKeySeed> own;
    const THtmlResolvedStyle s = ResolveNodeStyle(div->Children[i].get(), base, sheet.get(), baseSeed, own);
    ASSERT_TRUE(own.has_value()) << i;
    // The seed handed back has to equal one computed from the returned style, because it will be
    // used as the parent's share for that element's children.
    EXPECT_TRUE(same(*own, ComputeResolvedStyleKeySeed(s))) << i;
    EXPECT_EQ(s.LinkHref, i == 1 ? "two" : "one");
    EXPECT_EQ(s.FontSize, 20);
  }
  // Three calls and a single entry: the link's target does not split the cache.
  EXPECT_EQ(sheet->ResolvedCacheCount(), 1);
  // An element whose direction may come from its text is not cached: no seed comes back.
  std::optional<THtmlResolvedStyleKeySeed> own = THtmlResolvedStyleKeySeed{1, 2};
  ResolveNodeStyle(Find(*doc, "b"), base, sheet.get(), baseSeed, own);
  EXPECT_FALSE(own.has_value());
}

// A style the thread's map answers comes back with the seed the map keeps beside it: the seed
// of that very style, where the map knew one.
TEST(CssCascade, MapHandsBackTheSeedOfItsRecord)
{
  const QString html = "<style>.k { color: red } a { font-size: 20px }</style>"
                       "<div class=k><a href=one>x<b>y</b></a><a href=two>z</a></div>";
  const auto doc = Parse(html);
  const std::unique_ptr<THtmlCssStylesheet> sheet = BuildDocumentStylesheet(html, 800);
  THtmlResolvedStyle base;
  base.WidthPx = 800;
  THtmlComputedStyleMap map;
  map.Build(doc->Root(), base, sheet.get());
  SetThreadComputedStyleMap(&map);
  const THtmlNode* div = Find(*doc, "div");
  ASSERT_TRUE(div);
  // The div, the first link, the b inside it (its second child, after the text) and the second
  // link. All are asked with the base as parent, which is not the real one for the inner nodes,
  // yet the map's answer is theirs.
  for (const THtmlNode* n : std::initializer_list<const THtmlNode*>{div, div->Children[0].get(), div->Children[0]->Children[1].get(), div->Children[1].get()}) {
    const THtmlResolvedStyleKeySeed* kept = nullptr;
    const THtmlResolvedStyle* stored = map.Find(n, kept);
    ASSERT_TRUE(stored);
    // Filled beforehand, so a seed that was not written shows up as a wrong value or as one where
    // none should be.
    std::optional<THtmlResolvedStyleKeySeed> own = THtmlResolvedStyleKeySeed{1, 2};
    const THtmlResolvedStyle s = ResolveNodeStyle(n, base, sheet.get(), ComputeResolvedStyleKeySeed(base), own);
    EXPECT_TRUE(s == *stored) << n->TagName.toStdString();
    // Both sides must agree on whether there is a seed. A map record without one must come back as
    // an empty value and not with a made-up seed.
    ASSERT_EQ(own.has_value(), kept != nullptr) << n->TagName.toStdString();
    if (own) {
      const THtmlResolvedStyleKeySeed fresh = ComputeResolvedStyleKeySeed(s);
      EXPECT_TRUE(own->A == fresh.A && own->B == fresh.B) << n->TagName.toStdString();
    }
  }
  SetThreadComputedStyleMap(nullptr);
}

// z-index orders positioned boxes and the items of flex and grid boxes; on any other box it is 0.
TEST(CssCascade, ZIndexOnlyWherePositionedOrAFlexItem)
{
  const QString html = "<style>.z { z-index: 7 }</style><div id=s class=z>x</div><div id=r class=z style='position:relative'>x</div>"
                       "<div id=a class=z style='position:absolute'>x</div><div id=t class=z style='position:sticky'>x</div>"
                       "<div style='display:flex'><div id=f class=z>x</div></div>"
                       "<div style='display:grid'><div id=g class=z>x</div></div><div id=n style='z-index:-2'>x</div>";
  // s and n are not positioned and give 0, whether the value is positive or negative. The first
  // entry spells out the pair type so that the others can be plain lists.
  for (const auto& [id, z] : {std::pair{"s", 0}, {"r", 7}, {"a", 7}, {"t", 7}, {"f", 7}, {"g", 7}, {"n", 0}})
    EXPECT_EQ(StyleOf(html, QString::fromLatin1(id)).ZIndex, z) << id;
}

// A style map takes the notes of its tree only for a noted element under a parent of the noted
// seed, and only while the sheet's cache holds the noted key; elsewhere it resolves the element.
// Either way its styles are those of a map built without notes.
TEST(CssCascade, StyleMapTakesNotesOnlyWhereTheyHold)
{
  const QString html = QStringLiteral("<style>div p{margin:1px} p{color:red} #q{font-size:2em}</style>"
                                      "<body><div id=d><p id=p>x <a href=u><b>y</b></a></p><p id=q>z</p></div></body>");
  const auto doc = Parse(html);
  THtmlResolvedStyle base;
  base.WidthPx = 800;
  // Only the font size differs from base. It is inherited and part of the key, so notes taken
  // under it do not fit a build that starts from base.
  THtmlResolvedStyle larger = base;
  larger.FontSize = 30;
  struct {
    const char* Name;
    const THtmlResolvedStyle* NotedRoot;  // the root style the notes were taken under
    bool Evict;                           // the noted styles leave the cache before the build
  } rows[] = {{"same root", &base, false}, {"another root style", &larger, false}, {"styles gone from the cache", &base, true}};
  for (const auto& row : rows) {
    const std::unique_ptr<THtmlCssStylesheet> sheet = BuildDocumentStylesheet(html, 800);
    // The copy has the rules but none of the notes given to the sheet later on, and so serves as
    // the build to compare with.
    const std::unique_ptr<THtmlCssStylesheet> clean = sheet->CloneRulesOnly();
    // Every element noted in document order, each under its parent's style.
    std::vector<THtmlStyleNote> notes;
    std::vector<std::pair<const THtmlNode*, THtmlResolvedStyle>> todo{{doc->Root(), *row.NotedRoot}};
    while (!todo.empty()) {
      const auto [node, parent] = todo.back();
      todo.pop_back();
      // A node that is no element passes its parent's style on unchanged. This carries the root
      // style from the document node down to the first element.
      THtmlResolvedStyle own = parent;
      if (node->Kind == hnElement) {
        std::optional<THtmlResolvedStyleKeySeed> seed;
        THtmlStyleNote note;
        // This form also fills a note, which must be valid and name its node for every element of
        // the page, whichever root style was used.
        own = ResolveNodeStyle(node, parent, sheet.get(), ComputeResolvedStyleKeySeed(parent), seed, note);
        EXPECT_TRUE(note.Valid && note.Node == node) << row.Name;
        notes.push_back(note);
      }
      for (auto it = node->Children.rbegin(); it != node->Children.rend(); ++it) todo.push_back({it->get(), own});
    }
    EXPECT_GE(notes.size(), 6u) << row.Name;
    // Storing as many made-up keys as the cache holds pushes out the styles the notes refer to.
    // The notes still look right but have nothing behind them, and the build has to resolve the
    // elements itself.
    if (row.Evict)
      for (uint64_t i = 1; i <= THtmlCssStylesheet::kResolvedCacheSize; ++i) sheet->StoreResolvedStyle({i, i}, base);
    // The notes are handed over by move and filed under the root of their tree. The local vector
    // must not be used after this.
    sheet->KeepStyleNotes(doc->Root(), std::move(notes));
    THtmlComputedStyleMap noted, plain;
    noted.Build(doc->Root(), base, sheet.get());
    plain.Build(doc->Root(), base, clean.get());
    // The build takes the notes out of the sheet, also when they turn out not to hold. They serve
    // one build and cannot be met again by a later one.
    EXPECT_TRUE(sheet->TakeStyleNotes(doc->Root()).empty()) << row.Name;
    for (const char* id : {"html", "body", "d", "p", "a", "b", "q"}) {
      const THtmlNode* n = Find(*doc, QString::fromLatin1(id));
      const THtmlResolvedStyleKeySeed *seedA = nullptr, *seedB = nullptr;
      const THtmlResolvedStyle* a = noted.Find(n, seedA);
      const THtmlResolvedStyle* b = plain.Find(n, seedB);
      ASSERT_TRUE(a && b) << row.Name << " " << id;
      EXPECT_TRUE(*a == *b) << row.Name << " " << id << ": font " << a->FontSize << " against " << b->FontSize;
      // The seeds must agree as well as the styles: present on both sides or on neither, and with
      // equal content. A wrong seed would do its damage further down, in the keys of the children.
      ASSERT_EQ(seedA != nullptr, seedB != nullptr) << row.Name << " " << id;
      if (seedA) {
        EXPECT_TRUE(seedA->A == seedB->A && seedA->B == seedB->B) << row.Name << " " << id;
      }
    }
  }
}
