#pragma once
// The width limits the tables around a node put on it: the widths and maximum widths of the
// enclosing table chain, of a lone wrapper inside the table and of the wrappers around it, with
// the alignment and auto margins that centre it. Pure apart from the style caches; nothing
// raises; the thread of the layout build.

#include "html/css/FvHtml.CssStyle.h"

#include <algorithm>

class THtmlNode;
class THtmlCssStylesheet;

struct THtmlTableWidthConstraints {
  float WidthPx = 0;
  float WidthPercent = 0;
  float MaxWidthPx = 0;
  float MaxWidthPercent = 0;
  float MinWidthPx = 0;  // the table's own, with a percentage width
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
// The float of the table around ANode (ANode itself when it is a table): the table's resolved
// float, else its "align" attribute "left" or "right"; mfNone without a table.
THtmlFloatKind EnclosingTableFloat(const THtmlNode* ANode, const THtmlResolvedStyle& AParentStyle, THtmlCssStylesheet* ASheet);

// Gives a record (a block or a style) the width limits the tables around ANode put on it: an
// unset width or limit takes the hint, a pixel hint also caps a percentage width, a percentage
// clears the pixel width, the auto margins are or-ed in, and without them the table's float
// applies. Nothing changes when the tables set no limit.
template <typename TRecord>
void ApplyTableWidthHints(TRecord& ARecord, const THtmlTableWidthConstraints& AHints, THtmlFloatKind ATableFloat)
{
  auto take = [](float& AField, float AHint) {
    if (!(AField > 0) && AHint > 0) AField = AHint;
  };
  take(ARecord.WidthPx, AHints.WidthPx);
  take(ARecord.WidthPercent, AHints.WidthPercent);
  take(ARecord.MaxWidthPx, AHints.MaxWidthPx);
  take(ARecord.MaxWidthPercent, AHints.MaxWidthPercent);
  if (AHints.WidthPx > 0 && (ARecord.WidthPercent > 0 || AHints.WidthPercent > 0 || (!(ARecord.MaxWidthPx > 0) && !(ARecord.WidthPx > 0))))
    ARecord.MaxWidthPx = ARecord.MaxWidthPx > 0 ? std::min(ARecord.MaxWidthPx, AHints.WidthPx) : AHints.WidthPx;
  if (ARecord.WidthPercent > 0) ARecord.WidthPx = 0;
  ARecord.MarginLeftAuto = ARecord.MarginLeftAuto || AHints.MarginLeftAuto;
  ARecord.MarginRightAuto = ARecord.MarginRightAuto || AHints.MarginRightAuto;
  if (ARecord.FloatKind == mfNone && !AHints.MarginLeftAuto && !AHints.MarginRightAuto && ATableFloat != mfNone)
    ARecord.FloatKind = ATableFloat;
}
