/*
 * Turns layouts into one line of text and builds layout documents from short calls, so that a
 * table row can hold both its input and its expected result. The describing half walks the sites
 * and their trees and prints ids, tabs, sizes, strips and the active group. The building half
 * joins strings without escaping or checking them, which lets tests produce faulty documents as
 * well. Builder calls nest from the inside out: groups go into splits, these into sites, and all
 * of it into JDoc.
 */
#pragma once
// Compact text forms of a layout for table tests, and short builders of layout JSON.
//   main:H(g1[a,*b]=0.25,V(g2[*c]=0.5,g3[*d]=0.5)=0.75) | f1@10,20,60,320:g4[*e] | L[x:240:g1] | active=g1
// A group lists its panels with the active one starred; sizes follow children of splits.

#include "controls/dock/ombDockManager.Layout.h"

#include <QStringList>
#include <string>

// Children of a split are described by recursion and always with their size; a root is described
// without, as it has no siblings to share with. ANode must not be null.
inline QString DescribeNode(const TombDockNode* ANode, bool AWithSize)
{
  QString s;
  if (auto* tab = dynamic_cast<const TombDockTabNode*>(ANode)) {
    QStringList ids;
    for (int i = 0; i < tab->Count(); ++i) ids << (i == tab->ActiveIndex() ? "*" : "") + tab->Panels(i);
    s = tab->Id() + "[" + ids.join(",") + "]";
  } else {
    auto* split = static_cast<const TombDockSplitNode*>(ANode);
    QStringList parts;
    for (int i = 0; i < split->Count(); ++i) parts << DescribeNode(split->Children(i), true);
    s = QString(split->Orientation() == doHorizontal ? "H(" : "V(") + parts.join(",") + ")";
  }
  // Six significant digits hide the rounding left by computed fractions, so 0.1 + 0.2 prints as
  // 0.3.
  if (AWithSize) s += "=" + QString::number(ANode->Size(), 'g', 6);
  return s;
}

// Sites come first, then the strips in use, then the active group. Callers compare the whole line,
// so any change to the format touches every expected text.
inline QString DescribeLayout(const TombDockLayout& ALayout)
{
  QStringList parts;
  // Only the main site can be without a root and is then shown as a dash; floating sites are
  // expected to have one.
  parts << "main:" + (ALayout.Main()->Root() ? DescribeNode(ALayout.Main()->Root(), false) : QString("-"));
  for (int i = 0; i < ALayout.FloatingCount(); ++i) {
    const TombDockSite* s = ALayout.FloatingSites(i);
    const QRectF& b = s->Bounds();
    parts << QString("%1@%2,%3,%4,%5%6:%7")
               .arg(s->Id())
               .arg(b.left())
               .arg(b.top())
               .arg(b.right())
               .arg(b.bottom())
               .arg(s->Inner() ? "i" : "")
               .arg(DescribeNode(s->Root(), false));
  }
  // Indexed by the value of the side, so this relies on dkLeft, dkTop, dkRight and dkBottom being
  // 0 to 3 in this order.
  const char* sideNames = "LTRB";
  for (TombDockPosition side : {dkLeft, dkTop, dkRight, dkBottom}) {
    if (ALayout.AutoHideCount(side) == 0) continue;
    QStringList items;
    for (int i = 0; i < ALayout.AutoHideCount(side); ++i) {
      const TombDockAutoHideItem it = ALayout.AutoHideItem(side, i);
      items << QString("%1:%2:%3").arg(it.PanelId).arg(it.Size).arg(it.GroupKey);
    }
    parts << QString(QChar(sideNames[side])) + "[" + items.join(",") + "]";
  }
  // Written even when no group is active, so an expected text then ends in "active=".
  parts << "active=" + ALayout.ActiveGroupId();
  return parts.join(" | ");
}

// Builders of layout JSON text (appending, which spares g++ 12 a false -Wrestrict alarm).
inline std::string JTabs(const std::string& AId, const std::string& APanels, double ASize = 1)
{
  // An empty AId is written as an empty id, for which the reader assigns a new one. to_string
  // writes six decimals, which limits how finely a size can be given.
  std::string s = R"({"type":"tabs","id":")";
  s += AId;
  s += R"(","size":)";
  s += std::to_string(ASize);
  s += R"(,"panels":[)";
  size_t start = 0;
  bool first = true;
  // For "a,b" the first comma is at 1, so a is added and start becomes 2; no further comma is
  // found, so the end, 3, is used, b is added and start becomes 4, which ends the loop. An empty
  // APanels gives an empty list, not one empty name.
  while (!APanels.empty() && start <= APanels.size()) {
    const size_t comma = std::min(APanels.find(',', start), APanels.size());
    if (!first) s += ",";
    first = false;
    s += '"';
    s += APanels.substr(start, comma - start);
    s += '"';
    start = comma + 1;
  }
  s += "]}";
  return s;
}

inline std::string JSplit(const char* AOrientation, double ASize, std::initializer_list<std::string> AChildren)
{
  std::string s = R"({"type":"split","orientation":")";
  s += AOrientation;
  s += R"(","size":)";
  s += std::to_string(ASize);
  s += R"(,"children":[)";
  bool first = true;
  for (const auto& c : AChildren) {
    if (!first) s += ",";
    first = false;
    s += c;
  }
  s += "]}";
  return s;
}

// An empty main root becomes null. The other two arguments are what goes between the brackets of
// the floating list and the braces of the auto-hide object, without these.
inline std::string JDoc(const std::string& AMainRoot, const std::string& AFloating = "", const std::string& AAutoHide = "")
{
  std::string s = R"({"format":"ombDockManager.Layout","version":3,"main":{"id":"main","root":)";
  s += AMainRoot.empty() ? std::string("null") : AMainRoot;
  s += R"(},"floating":[)";
  s += AFloating;
  s += R"(],"autoHide":{)";
  s += AAutoHide;
  s += "}}";
  return s;
}

// A floating site object with the given id and root.
inline std::string JSite(const std::string& AHead, const std::string& ARoot)
{
  // AHead is put directly before the root key, so it must bring its own trailing comma unless it
  // is empty.
  std::string s = "{";
  s += AHead;
  s += R"("root":)";
  s += ARoot;
  s += "}";
  return s;
}

// Joins complete JSON values with commas and adds no brackets, as JDoc already writes those around
// the floating list.
inline std::string JList(std::initializer_list<std::string> AItems)
{
  std::string s;
  for (const auto& i : AItems) {
    if (!s.empty()) s += ",";
    s += i;
  }
  return s;
}
