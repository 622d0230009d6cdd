// The fragment writer keeps what it reads of a sheet's rules (which properties a rule names,
// whether its selector reaches through ancestors) per thread, across sheets. A fragment is
// written after other sheets were read and freed (their memory reused by the next sheet) and
// must come out as a thread that never saw another sheet writes it.
#include "html/layout/FvHtml.LayoutSerialize.h"

#include "html/css/FvHtml.CssCascade.h"
#include "html/css/FvHtml.CssDocument.h"
#include "html/dom/FvHtml.Dom.h"
#include "html/dom/FvHtml.Parser.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

const THtmlNode* ById(const THtmlNode* ARoot, QStringView AId)
{
  std::vector<const THtmlNode*> stack{ARoot};
  while (!stack.empty()) {
    const THtmlNode* n = stack.back();
    stack.pop_back();
    if (n->Kind == hnElement && n->Attr(u"id") == AId) return n;
    for (const auto& c : n->Children) stack.push_back(c.get());
  }
  return nullptr;
}

// The fragment #f written on its own, and whether cell #c reads as declared a block.
struct TWritten {
  std::string Html;
  bool CellBlock = false;
};

TWritten Write(const QString& ACss)
{
  const QString html = QStringLiteral("<!doctype html><html><head><style>") + ACss +
                       QStringLiteral("</style></head><body><table><tr><td id=\"c\" class=\"c\"><div id=\"f\"><p>t</p>"
                                      "<ul><li>i</li></ul></div></td></tr></table></body></html>");
  const std::unique_ptr<THtmlNode> root = ParseHtmlTree(html);
  const std::unique_ptr<THtmlCssStylesheet> sheet = BuildDocumentStylesheet(html, 800);
  TWritten w;
  QString out;
  AppendVisibleNodeHtml(ById(root.get(), u"f"), DefaultResolvedStyle(), sheet.get(), out);
  w.Html = out.toStdString();
  w.CellBlock = HtmlCellDeclaredAsBlock(ById(root.get(), u"c"), sheet.get());
  return w;
}

}  // namespace

TEST(LayoutSerialize, RuleFactsFollowEachSheet)
{
  // The same rule count and selectors, other declarations: what one sheet's rules name must not
  // answer for the next one's.
  const struct {
    const char* Name;
    QString Css;
    const char* Holds;  // in the fragment, or empty
    const char* Lacks;
    bool CellBlock;
  } rows[] = {
      {"margin through ancestors", QStringLiteral("td.c p{margin-top:7px}td.c{display:block}"), "margin-top:7px", "color:#", true},
      {"text colour through ancestors", QStringLiteral("td.c p{color:#ff0000}td.c{color:red}"), "color:#ff0000", "margin-top", false},
      {"background is no text colour", QStringLiteral("td.c p{background-color:red}td.c{padding:1px}"), "", "color:#", false},
      {"list style through ancestors", QStringLiteral("td.c li{list-style:square}td.c{display:block}"), "list-style-type:square", "margin-top", true},
      {"own rules lose nothing", QStringLiteral("p{margin-top:7px}li{list-style:square}"), "", "margin-top", false},
      {"margin again", QStringLiteral("td.c p{margin-top:7px}td.c{display:block}"), "margin-top:7px", "color:#", true},
  };
  for (int round = 0; round < 2; ++round) {
    for (const auto& r : rows) {
      TWritten fresh;
      std::thread([&] { fresh = Write(r.Css); }).join();
      const TWritten here = Write(r.Css);
      EXPECT_EQ(here.Html, fresh.Html) << r.Name;
      EXPECT_EQ(here.CellBlock, fresh.CellBlock) << r.Name;
      EXPECT_EQ(here.CellBlock, r.CellBlock) << r.Name;
      if (*r.Holds) {
        EXPECT_NE(here.Html.find(r.Holds), std::string::npos) << r.Name << ": " << here.Html;
      }
      EXPECT_EQ(here.Html.find(r.Lacks), std::string::npos) << r.Name << ": " << here.Html;
    }
  }
}
