#pragma once
// The cascade: one element's computed style from its parent's style and the document's sheet,
// and the map of every node's style that a layout pass installs for its thread. Nothing raises
// on bad CSS; an exception of an operation called passes to the caller. A sheet and a map are
// used by one thread at a time.

#include "html/css/FvHtml.CssSheet.h"
#include "html/css/FvHtml.CssStyle.h"
#include "html/dom/FvHtml.NodeTable.h"

#include <QHash>

#include <deque>
#include <optional>
#include <unordered_map>
#include <vector>

class THtmlNode;

// The style of ANode: from the thread's map when it holds the node, from the sheet's cache, or
// computed (and then cached). Without a sheet: the element's starting style only.
THtmlResolvedStyle ResolveNodeStyle(const THtmlNode* ANode, const THtmlResolvedStyle& AParentStyle,
                                    THtmlCssStylesheet* AStylesheet);
// The same, with AParentSeed = ComputeResolvedStyleKeySeed(AParentStyle) computed once for the
// children of one parent.
THtmlResolvedStyle ResolveNodeStyle(const THtmlNode* ANode, const THtmlResolvedStyle& AParentStyle,
                                    THtmlCssStylesheet* AStylesheet, const THtmlResolvedStyleKeySeed& AParentSeed);
// The same, with AOwnSeed = ComputeResolvedStyleKeySeed of the result when the sheet's cache or
// the thread's map knows it (stored with the style), empty otherwise.
THtmlResolvedStyle ResolveNodeStyle(const THtmlNode* ANode, const THtmlResolvedStyle& AParentStyle,
                                    THtmlCssStylesheet* AStylesheet, const THtmlResolvedStyleKeySeed& AParentSeed,
                                    std::optional<THtmlResolvedStyleKeySeed>& AOwnSeed);

// The same, with ANote set where the sheet's cache answered for ANode or took its style (Valid
// then), for a style map built later over a tree of the same elements in the same context.
THtmlResolvedStyle ResolveNodeStyle(const THtmlNode* ANode, const THtmlResolvedStyle& AParentStyle,
                                    THtmlCssStylesheet* AStylesheet, const THtmlResolvedStyleKeySeed& AParentSeed,
                                    std::optional<THtmlResolvedStyleKeySeed>& AOwnSeed, THtmlStyleNote& ANote);

class THtmlComputedStyleMap {
public:
  // Replaces the content by the styles of ARoot and all its descendants, elements through the
  // cascade, other nodes by inheritance. Takes the sheet's notes of ARoot's tree (KeepStyleNotes).
  void Build(const THtmlNode* ARoot, const THtmlResolvedStyle& ABaseStyle, THtmlCssStylesheet* AStylesheet);
  // False (and an initial record) for a null node or one not in the map.
  bool TryGetStyle(const THtmlNode* ANode, const THtmlResolvedStyle& AParent, THtmlResolvedStyle& AStyle) const;
  // The stored record of ANode (valid until the next Build), or null.
  const THtmlResolvedStyle* Find(const THtmlNode* ANode) const;
  // The same, with ASeed set to ComputeResolvedStyleKeySeed of the record when the build knew it
  // (the sheet's cache had it, or the element has element children), null otherwise.
  const THtmlResolvedStyle* Find(const THtmlNode* ANode, const THtmlResolvedStyleKeySeed*& ASeed) const;
  int Count() const { return int(FNodes.Size()); }
  // Distinct records kept for the elements (tests).
  int RecordCount() const { return FRecordCount; }

private:
  struct TRecord {
    TRecord(THtmlResolvedStyle&& AStyle, const THtmlResolvedStyleKeySeed& ASeed, bool ASeedKnown)
        : Style(std::move(AStyle)), Seed(ASeed), SeedKnown(ASeedKnown)
    {
    }
    // A copy of AStyle with ALinkHref as its link.
    TRecord(const THtmlResolvedStyle& AStyle, const QString& ALinkHref, const THtmlResolvedStyleKeySeed& ASeed, bool ASeedKnown)
        : Style(AStyle), Seed(ASeed), SeedKnown(ASeedKnown)
    {
      Style.LinkHref = ALinkHref;
    }
    THtmlResolvedStyle Style;
    THtmlResolvedStyleKeySeed Seed;
    bool SeedKnown = false;
    // The record stored last among the children of the nodes of this record (Build only).
    TRecord* LastChild = nullptr;
    // The sheet's numbers of the last two stored styles this record was found equal to (Build
    // only), or 0.
    uint64_t EqualSerials[2] = {0, 0};
  };
  // Nodes whose parents share a record and whose styles are equal share theirs too: the cells of
  // a table and what they hold mostly do, and a record is over a kilobyte. Kept in blocks that
  // never grow past their first capacity, so the records stay put and are not allocated one by one.
  static constexpr size_t kRecordBlock = 64;
  std::vector<std::vector<TRecord>> FRecords;
  int FRecordCount = 0;
  // Each node of the tree to its record, or (text, comments and other childless non-elements,
  // which only inherit and are mostly never asked for) to its parent, whose style it derives on
  // the first Find. A build stores every node once and a layout looks them up again and again.
  struct TNodeEntry {
    const TRecord* Record = nullptr;
    const THtmlNode* LeafParent = nullptr;
  };
  THtmlNodeTable<TNodeEntry> FNodes;
  mutable std::unordered_map<const THtmlNode*, THtmlResolvedStyle> FLeafStyles;
};
