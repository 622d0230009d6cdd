#include "html/load/FvHtml.VisibilityFilter.h"

#include "html/css/FvHtml.CssCascade.h"
#include "html/css/FvHtml.CssDocument.h"
#include "html/dom/FvHtml.Dom.h"
#include "html/dom/FvHtml.Parser.h"
#include "html/dom/FvHtml.RegexPool.h"
#include "html/dom/FvHtml.Serializer.h"
#include "html/dom/FvHtml.Text.h"
#include "html/load/FvHtml.PrepareText.h"
#include "platform/rtl/FvRtl.Exception.h"

#include <vector>

const THtmlNode* FindElementByTag(const THtmlNode* ARoot, QStringView ATagName)
{
  if (!ARoot) return nullptr;
  std::vector<const THtmlNode*> Todo{ARoot};
  while (!Todo.empty()) {
    const THtmlNode* N = Todo.back();
    Todo.pop_back();
    if (N->Kind == hnElement && HtmlSameText(N->TagName, ATagName)) return N;
    for (auto It = N->Children.rbegin(); It != N->Children.rend(); ++It) Todo.push_back(It->get());
  }
  return nullptr;
}

QString ApplyViewportVisibilityFilter(const QString& AHtml, float AWidth)
{
  if (TrimControlText(AHtml).isEmpty()) return AHtml;
  try {
    const std::unique_ptr<THtmlNode> Root = ParseHtmlTree(AHtml);
    if (!Root) return AHtml;
    const std::unique_ptr<THtmlCssStylesheet> Sheet = BuildDocumentStylesheet(AHtml, AWidth);
    const THtmlNode* Html = FindElementByTag(Root.get(), u"html");
    const THtmlNode* Body = FindElementByTag(Root.get(), u"body");
    if (!Body) return AHtml;
    THtmlResolvedStyle HtmlStyle = DefaultResolvedStyle();
    if (Html) HtmlStyle = ResolveNodeStyle(Html, DefaultResolvedStyle(), Sheet.get());
    const THtmlResolvedStyle BodyStyle = ResolveNodeStyle(Body, HtmlStyle, Sheet.get());
    const QString Visible =
        BodyStyle.Display == mdHidden ? QString() : SerializeVisibleChildrenHtml(Body, BodyStyle, Sheet.get());
    const QString Head = HeadHtmlWithCharset(AHtml);
    QString Out;
    Out.reserve(Head.size() + Visible.size() + 256);
    // The page keeps its mode: without quirks, tables take the alignment around them.
    if (Root->QuirksMode != hqQuirks) Out += QStringLiteral("<!doctype html>");
    Out += Html ? NodeOpenTagHtml(Html) : QStringLiteral("<html>");
    Out += Head;
    Out += NodeOpenTagHtml(Body);
    Out += Visible;
    Out += NodeCloseTagHtml(Body);
    Out += Html ? NodeCloseTagHtml(Html) : QStringLiteral("</html>");
    return Out;
  } catch (const Exception& E) {
    ComponentLog(QStringLiteral("MAILHTML"),
                 QStringLiteral("viewport visibility filter skipped after DOM/CSS prune failure: ") + E.Message());
    return AHtml;
  }
}
