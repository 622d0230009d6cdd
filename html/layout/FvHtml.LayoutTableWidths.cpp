#include "html/layout/FvHtml.LayoutTableWidths.h"

#include "html/css/FvHtml.CssCascade.h"
#include "html/dom/FvHtml.Dom.h"
#include "html/layout/FvHtml.LayoutClassify.h"
#include "html/layout/FvHtml.LayoutSerialize.h"
#include "html/layout/FvHtml.LayoutText.h"
#include "html/layout/FvHtml.StyledWalk.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace {

// A new value above 0 replaces an unset output, else the smaller wins.
void KeepSmaller(float& AOut, float AValue)
{
  if (AValue > 0) AOut = AOut <= 0 ? AValue : std::min(AOut, AValue);
}

bool IsWrapperTag(const THtmlNode* ANode) { return IsLayoutTag(ANode, {u"div", u"center", u"main", u"article", u"section"}); }

// The only element child; text nodes do not count.
const THtmlNode* SoleElementChild(const THtmlNode* ANode)
{
  const THtmlNode* only = nullptr;
  for (const auto& child : ANode->Children) {
    if (child->Kind != hnElement) continue;
    if (only) return nullptr;
    only = child.get();
  }
  return only;
}

QString AlignAttr(const THtmlNode* ANode) { return ANode->Attr(u"align").trimmed().toLower(); }

// A table whose own rules make it a block ("table.stack{display:block}" in narrow mail); the
// cascade gives every table its table display back, so the rules are read again.
bool IsTableMadeBlock(const THtmlNode* ATable, THtmlCssStylesheet* ASheet) { return HtmlCellDeclaredAsBlock(ATable, ASheet); }

}  // namespace

bool ResolveTableWidthConstraints(const THtmlNode* ANode, const THtmlResolvedStyle& AParentStyle, THtmlCssStylesheet* ASheet,
                                  THtmlTableWidthConstraints& AOut)
{
  AOut = {};
  const THtmlNode* T = EnclosingTable(ANode);
  if (!T) return false;
  // A table made a block is a box around an anonymous table of auto width: the box takes its
  // width, alignment and margins, and its cells shrink to their content within it.
  const bool madeBlock = IsTableMadeBlock(T, ASheet);
  // Innermost first; a shrink-wrap table or a table made a block answers for itself alone. Deep
  // nesting is capped.
  std::vector<const THtmlNode*> chain{T};
  if (!IsShrinkWrapTable(T) && !madeBlock)
    for (const THtmlNode* t = EnclosingTable(T); t && chain.size() < 64; t = EnclosingTable(t)) chain.push_back(t);
  THtmlResolvedStyle parent = AParentStyle, own;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    const THtmlNode* t = *it;
    own = ResolveNodeStyle(t, parent, ASheet);
    if (madeBlock) {
      // The box's width bounds the anonymous table; its whole container bounds nothing more.
      KeepSmaller(AOut.MaxWidthPx, own.MaxWidthPx);
      if (own.MaxWidthPercent < 100) KeepSmaller(AOut.MaxWidthPercent, own.MaxWidthPercent);
      if (own.WidthPercent > 0) {
        if (own.WidthPercent < 100) KeepSmaller(AOut.MaxWidthPercent, own.WidthPercent);
      } else {
        KeepSmaller(AOut.MaxWidthPx, own.WidthPx);
      }
      own.WidthPx = own.WidthPercent = own.MinWidthPx = 0;
      own.BoxSizingDeclared = false;
      break;
    }
    KeepSmaller(AOut.WidthPx, own.WidthPx);
    KeepSmaller(AOut.WidthPercent, own.WidthPercent);
    KeepSmaller(AOut.MaxWidthPx, own.MaxWidthPx);
    KeepSmaller(AOut.MaxWidthPercent, own.MaxWidthPercent);
    AOut.MarginLeftAuto = AOut.MarginLeftAuto || own.MarginLeftAuto;
    AOut.MarginRightAuto = AOut.MarginRightAuto || own.MarginRightAuto;
    const QString align = AlignAttr(t);
    if (align == u"center") {
      AOut.Align = mtaCenter;
      AOut.MarginLeftAuto = AOut.MarginRightAuto = true;
    } else if (align == u"right" || align == u"left") {
      AOut.Align = align == u"right" ? mtaRight : mtaLeft;
      if (t == T) AOut.MarginLeftAuto = AOut.MarginRightAuto = false;
    }
    parent = own;
  }
  // own is T's style now: its own width decides between a width and a limit. A table's width is
  // its border box unless it asks for content-box.
  if (own.BoxSizingDeclared && own.BoxSizingKind == mbxContentBox) {
    const float inset = std::max(0.0f, own.PaddingLeft) + std::max(0.0f, own.PaddingRight) + 2 * std::max(0.0f, own.BorderWidth);
    if (own.WidthPx > 0) own.WidthPx += inset;
    if (own.MinWidthPx > 0) own.MinWidthPx += inset;
    // Its own max-width limits its content box too (a wrapper's or an outer table's does not move).
    if (own.MaxWidthPx > 0 && AOut.MaxWidthPx == own.MaxWidthPx) AOut.MaxWidthPx += inset;
  }
  if (own.WidthPx > 0 && own.WidthPercent <= 0) {
    AOut.WidthPx = own.WidthPx;
    AOut.WidthPercent = 0;
  } else if (own.WidthPercent > 0 && AOut.WidthPx > 0) {
    KeepSmaller(AOut.MaxWidthPx, AOut.WidthPx);
    AOut.WidthPx = 0;
  }
  if (AOut.WidthPx <= 0 && AOut.WidthPercent <= 0 && AOut.Align == mtaCenter) {
    const THtmlNode* cell = nullptr;
    if (TrySingleCellTable(T, cell) && cell) {
      std::optional<THtmlResolvedStyle> kept;
      const THtmlResolvedStyle& cs = ReadNodeStyle(cell, own, ASheet, kept);
      if (cs.WidthPx > 0) AOut.WidthPx = cs.WidthPx;
    }
  }
  const bool fixed = AOut.WidthPx > 0 && AOut.WidthPercent <= 0;
  // A wrapper's width bounds the table's container, and the table's percentage is taken of that
  // container: the wrapper limits the table to its share of it.
  const float share = AOut.WidthPercent > 0 && AOut.WidthPercent < 100 ? AOut.WidthPercent / 100 : 1.0f;
  // A lone wrapper inside the table.
  const THtmlNode* n = T;
  for (int i = 0; i < 8; ++i) {
    n = SoleElementChild(n);
    if (!n) break;
    if (IsLayoutTag(n, {u"tbody", u"thead", u"tfoot", u"tr", u"td", u"th"})) continue;
    if (IsWrapperTag(n)) {
      std::optional<THtmlResolvedStyle> kept;
      const THtmlResolvedStyle& ws = ReadNodeStyle(n, DefaultResolvedStyle(), ASheet, kept);
      if (!fixed) {
        KeepSmaller(AOut.MaxWidthPx, ws.MaxWidthPx);
        KeepSmaller(AOut.MaxWidthPercent, ws.MaxWidthPercent);
      }
      AOut.MarginLeftAuto = AOut.MarginLeftAuto || ws.MarginLeftAuto;
      AOut.MarginRightAuto = AOut.MarginRightAuto || ws.MarginRightAuto;
    }
    break;
  }
  // The wrappers around the table, up to the body. The wrapper a nested fragment opens with fills
  // the box it stands for and limits nothing; its 100 % limit made the table's width a mail guess.
  // The nearest align attribute (or center) among them places the table.
  bool placed = false;
  for (const THtmlNode* a = T->Parent; a && !IsLayoutTag(a, {u"body", u"html"}); a = a->Parent) {
    if (!IsWrapperTag(a) || a->Attr(u"data-htmlviewer-inherit") == u"1") continue;
    std::optional<THtmlResolvedStyle> kept;
    const THtmlResolvedStyle& ws = ReadNodeStyle(a, DefaultResolvedStyle(), ASheet, kept);
    if (!fixed) {
      KeepSmaller(AOut.MaxWidthPx, ws.MaxWidthPx * share);
      KeepSmaller(AOut.MaxWidthPx, ws.WidthPx * share);
      KeepSmaller(AOut.MaxWidthPercent, ws.MaxWidthPercent);
    }
    AOut.MarginLeftAuto = AOut.MarginLeftAuto || ws.MarginLeftAuto;
    AOut.MarginRightAuto = AOut.MarginRightAuto || ws.MarginRightAuto;
    if (placed) continue;
    const QString align = AlignAttr(a);
    if (IsLayoutTag(a, {u"center"}) || align == u"center") {
      AOut.MarginLeftAuto = AOut.MarginRightAuto = true;
      if (AOut.Align == mtaAuto) AOut.Align = mtaCenter;
      placed = true;
    } else if (align == u"right") {
      if (AOut.Align == mtaAuto && !AOut.MarginLeftAuto && !AOut.MarginRightAuto) {
        AOut.Align = mtaRight;
        AOut.MarginLeftAuto = true;
      }
      placed = true;
    } else if (align == u"left") {
      placed = true;
    }
  }
  // The alignment of the cell the table sits in.
  if (AOut.Align == mtaAuto && !AOut.MarginLeftAuto && !AOut.MarginRightAuto) {
    for (const THtmlNode* a = T->Parent; a; a = a->Parent) {
      if (a->Kind != hnElement) continue;
      if (IsLayoutTag(a, {u"table"})) break;
      if (!IsLayoutTag(a, {u"td", u"th"}) && a->Attr(u"data-htmlviewer-inherit") != u"1") continue;
      auto apply = [&AOut](THtmlTextAlign A) {
        if (A == mtaCenter) {
          AOut.Align = mtaCenter;
          AOut.MarginLeftAuto = AOut.MarginRightAuto = true;
        } else if (A == mtaRight) {
          AOut.Align = mtaRight;
          AOut.MarginLeftAuto = true;
        } else if (A == mtaLeft && AOut.Align == mtaAuto) {
          AOut.Align = mtaLeft;
        }
      };
      auto map = [](const QString& V) { return V == u"center" ? mtaCenter : V == u"right" ? mtaRight : V == u"left" ? mtaLeft : mtaAuto; };
      const THtmlTextAlign box = map(a->Attr(u"data-htmlviewer-box-align").trimmed().toLower());
      if (box == mtaCenter || box == mtaRight) apply(box);
      apply(ResolveNodeStyle(a, own, ASheet).TextAlign);
      apply(map(AlignAttr(a)));
      break;
    }
  }
  if (AOut.WidthPx > 0 && AOut.MaxWidthPx > 0) AOut.WidthPx = std::min(AOut.WidthPx, AOut.MaxWidthPx);
  if (AOut.WidthPercent > 0 && AOut.MaxWidthPercent > 0) AOut.WidthPercent = std::min(AOut.WidthPercent, AOut.MaxWidthPercent);
  // The table's own minimum wins over its width; without a width of its own it is left out, as the
  // auto-width solve knows none.
  if (own.MinWidthPx > 0 && own.WidthPercent > 0 && AOut.WidthPercent > 0) AOut.MinWidthPx = own.MinWidthPx;
  if (own.MinWidthPx > 0 && own.WidthPx > 0 && AOut.WidthPx > 0) AOut.WidthPx = std::max(AOut.WidthPx, own.MinWidthPx);
  return AOut.WidthPx > 0 || AOut.WidthPercent > 0 || AOut.MaxWidthPx > 0 || AOut.MaxWidthPercent > 0 || AOut.Align != mtaAuto ||
         AOut.MarginLeftAuto || AOut.MarginRightAuto;
}

THtmlFloatKind EnclosingTableFloat(const THtmlNode* ANode, const THtmlResolvedStyle& AParentStyle, THtmlCssStylesheet* ASheet)
{
  const THtmlNode* table = IsLayoutTag(ANode, {u"table"}) ? ANode : EnclosingTable(ANode);
  if (!table) return mfNone;
  const THtmlFloatKind own = ResolveNodeStyle(table, AParentStyle, ASheet).FloatKind;
  // A block's float is its own: the align attribute's float is in it unless a rule took it away.
  if (own != mfNone || IsTableMadeBlock(table, ASheet)) return own;
  const QString align = AlignAttr(table);
  return align == u"left" ? mfLeft : align == u"right" ? mfRight : mfNone;
}
