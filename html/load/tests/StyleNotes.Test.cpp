// The filter's notes of the styles of the tree it builds: the layout's style map of that tree
// takes a noted style only where it is the style the map would resolve, so a map built with the
// notes equals one built without, element for element (style, link, seed), whatever the filter
// left out or wrote otherwise.
#include "html/css/FvHtml.CssCascade.h"
#include "html/css/FvHtml.CssComputed.h"
#include "html/dom/FvHtml.Dom.h"
#include "html/load/FvHtml.VisibilityFilter.h"
#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr float kWidth = 1024;

std::string U(const QString& AText) { return AText.toStdString(); }

// The style map the layout builds over the filter's tree with its warm sheet; the notes are
// dropped first unless AWithNotes. ANotes: how many the filter kept.
void BuildMap(THtmlFilteredDocument& AFiltered, bool AWithNotes, THtmlComputedStyleMap& AMap, size_t& ANotes)
{
  std::vector<THtmlStyleNote> notes = AFiltered.Sheet->TakeStyleNotes(AFiltered.Tree.get());
  ANotes = notes.size();
  if (AWithNotes) AFiltered.Sheet->KeepStyleNotes(AFiltered.Tree.get(), std::move(notes));
  THtmlResolvedStyle base = DefaultResolvedStyle();
  base.WidthPx = kWidth;
  AMap.Build(AFiltered.Tree.get(), base, AFiltered.Sheet.get());
}

// The elements of both trees side by side: their styles, links and seeds must be equal.
void ExpectEqualMaps(const char* AName, const THtmlNode* A, const THtmlComputedStyleMap& AMapA, const THtmlNode* B,
                     const THtmlComputedStyleMap& AMapB)
{
  std::vector<std::pair<const THtmlNode*, const THtmlNode*>> todo{{A, B}};
  while (!todo.empty()) {
    const auto [a, b] = todo.back();
    todo.pop_back();
    ASSERT_EQ(a->Children.size(), b->Children.size()) << AName;
    if (a->Kind == hnElement) {
      const THtmlResolvedStyleKeySeed *seedA = nullptr, *seedB = nullptr;
      const THtmlResolvedStyle* styleA = AMapA.Find(a, seedA);
      const THtmlResolvedStyle* styleB = AMapB.Find(b, seedB);
      ASSERT_TRUE(styleA && styleB) << AName;
      EXPECT_TRUE(*styleA == *styleB) << AName << " <" << U(a->TagName) << ">\n  with notes " << U(HtmlComputedStyleJson(a, *styleA))
                                      << "\n  without    " << U(HtmlComputedStyleJson(b, *styleB));
      EXPECT_EQ(U(styleA->LinkHref), U(styleB->LinkHref)) << AName << " <" << U(a->TagName) << ">";
      ASSERT_EQ(seedA != nullptr, seedB != nullptr) << AName << " <" << U(a->TagName) << ">";
      if (seedA) {
        EXPECT_TRUE(seedA->A == seedB->A && seedA->B == seedB->B) << AName << " <" << U(a->TagName) << ">";
      }
    }
    for (size_t i = 0; i < a->Children.size(); ++i) todo.push_back({a->Children[i].get(), b->Children[i].get()});
  }
}

}  // namespace

TEST(StyleNotes, MapWithNotesIsTheMapWithout)
{
  QString many = QStringLiteral("<style>div p{color:red}</style><body><div>");
  // More distinct styles than the sheet's cache keeps: the first have left it by the layout.
  for (int i = 0; i < THtmlCssStylesheet::kResolvedCacheSize + 100; ++i) many += QStringLiteral("<p style=\"margin-left:%1px\">x</p>").arg(i);
  many += QStringLiteral("</div></body>");
  struct {
    const char* Name;
    QString Html;
    size_t Notes;  // kept: none where a selector may tell, none in a subtree whose elements moved
  } rows[] = {
      {"nothing left out", "<style>div p{color:red} .a span{font-weight:bold}</style><body><div class=a><p>x <span>y</span></p></div></body>", 3},
      {"hidden element, no rule reads positions",
       "<style>.h{display:none} div > p{color:red}</style><body><div><span class=h>h</span><p>x</p></div></body>", 2},
      {"first child after a hidden sibling",
       "<style>.h{display:none} p:first-child{color:red} p:first-child b{font-weight:normal}</style>"
       "<body><section><div><span class=h>h</span><p>x<b>y</b></p></div><p>z</p></section></body>", 3},
      {"adjacent sibling over a hidden one, at the top",
       "<style>.h{display:none} h1 + p{color:red}</style><body><h1>t</h1><div class=h>x</div><p>y</p></body>", 3},
      {"last child before a hidden later sibling",
       "<style>.h{display:none} li:last-child{color:red} li:last-child i{font-style:normal}</style>"
       "<body><div><ul><li>a</li><li>b<i>c</i></li><li class=h>d</li></ul></div></body>", 2},
      {"empty once its only child is hidden",
       "<style>.h{display:none} div:empty{padding:5px} div:empty + p{color:red}</style>"
       "<body><section><div><span class=h>x</span></div><p>y</p></section></body>", 0},
      {"style attribute read after a percent width went inline",
       "<style>table.w{width:50%} [style] td{color:red}</style><body><table class=w><tr><td>x</td></tr></table></body>", 0},
      {"cell made a block, its neighbour reads the style attribute",
       "<style>td.b{display:block} td[style] + td{color:red}</style>"
       "<body><div><table><tr><td class=b>a</td><td>b</td></tr></table></div></body>", 4},
      {"the source id named by a rule",
       "<style>[data-omb-layout-source-id] + b{color:red} p b{font-weight:normal}</style><body><p><img src=a.png><b>x</b></p></body>", 0},
      {"styles gone from the cache", many, THtmlCssStylesheet::kResolvedCacheSize + 101},
      {"links and their contents", "<style>a span{color:red}</style><body><p><a href=x><span>y</span></a> <a>z</a></p></body>", 4},
      {"closed details, automatic direction, bdi",
       "<style>div summary{color:red}</style><body><div><details><summary>s</summary><p>x</p></details>"
       "<p dir=auto>x</p><bdi>y</bdi></div></body>", 3},
  };
  for (const auto& row : rows) {
    THtmlFilteredDocument withNotes = ApplyViewportVisibilityFilterWithTree(row.Html, kWidth);
    THtmlFilteredDocument without = ApplyViewportVisibilityFilterWithTree(row.Html, kWidth);
    ASSERT_TRUE(withNotes.Tree && without.Tree) << row.Name;
    THtmlComputedStyleMap mapWith, mapWithout;
    size_t notes = 0, notesWithout = 0;
    BuildMap(withNotes, true, mapWith, notes);
    BuildMap(without, false, mapWithout, notesWithout);
    EXPECT_EQ(notes, notesWithout) << row.Name;
    EXPECT_EQ(notes, row.Notes) << row.Name;
    EXPECT_EQ(mapWith.RecordCount(), mapWithout.RecordCount()) << row.Name;
    ExpectEqualMaps(row.Name, withNotes.Tree.get(), mapWith, without.Tree.get(), mapWithout);
    // Taken by the build: a second build of the tree resolves every element itself.
    EXPECT_TRUE(withNotes.Sheet->TakeStyleNotes(withNotes.Tree.get()).empty()) << row.Name;
  }
}

// Notes are of one tree: a build over another tree with the sheet neither takes nor keeps them.
TEST(StyleNotes, KeptForTheirTreeOnly)
{
  const QString html = QStringLiteral("<style>div p{color:red}</style><body><div><p>x</p></div></body>");
  THtmlFilteredDocument a = ApplyViewportVisibilityFilterWithTree(html, kWidth);
  THtmlFilteredDocument b = ApplyViewportVisibilityFilterWithTree(html, kWidth);
  ASSERT_TRUE(a.Tree && b.Tree);
  EXPECT_TRUE(a.Sheet->TakeStyleNotes(b.Tree.get()).empty());
  EXPECT_TRUE(a.Sheet->TakeStyleNotes(a.Tree.get()).empty());
  EXPECT_FALSE(b.Sheet->TakeStyleNotes(b.Tree.get()).empty());
}
