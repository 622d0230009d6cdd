#pragma once
// The width limits the tables around a node put on it: the widths and maximum widths of the
// enclosing table chain, of a lone wrapper inside the table and of the wrappers around it, with
// the alignment and auto margins that centre it. Pure apart from the style caches; nothing
// raises; the thread of the layout build.

#include "html/css/FvHtml.CssStyle.h"

class THtmlNode;
class THtmlCssStylesheet;

struct THtmlTableWidthConstraints {
  float WidthPx = 0;
  float WidthPercent = 0;
  float MaxWidthPx = 0;
  float MaxWidthPercent = 0;
  THtmlTextAlign Align = mtaAuto;
  bool MarginLeftAuto = false;
  bool MarginRightAuto = false;
};

// The nearest "table" among ANode's ancestors (ANode itself excluded); null when none.
const THtmlNode* EnclosingTable(const THtmlNode* ANode);
// True when any width or limit is above 0, an alignment is set or an auto flag holds; AOut is
// all zero when ANode has no enclosing table.
bool ResolveTableWidthConstraints(const THtmlNode* ANode, const THtmlResolvedStyle& AParentStyle, THtmlCssStylesheet* ASheet,
                                  THtmlTableWidthConstraints& AOut);
