#pragma once
// The docking manager's description of where every panel sits, kept apart from all controls:
// one main site and any number of floating sites, each a tree of split nodes and tab groups,
// and four lists of auto-hidden panels, one per window side. Panels are known only by their
// ids. The layout owns its sites, a site owns its root, a split node owns its children;
// pointers handed out are borrowed and stay valid until the tree changes. Errors are
// EombDockError / EombDockLayoutError. Main (UI) thread only.
//
// The arranger at the end turns one site's tree and a rectangle into whole-pixel rectangles.

#include "controls/dock/ombDockManager.Types.h"
#include "platform/rtl/FvRtl.Json.h"

#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

class TombDockSplitNode;

class TombDockNode {
public:
  TombDockNode() = default;
  virtual ~TombDockNode() = default;
  TombDockNode(const TombDockNode&) = delete;
  TombDockNode& operator=(const TombDockNode&) = delete;

  TombDockSplitNode* Parent() const { return FParent; }
  double Size() const { return FSize; }
  void SetSize(double ASize) { FSize = ASize; }
  // Follows the Parent links up to the node that has none.
  TombDockNode* TopNode();

private:
  friend class TombDockSplitNode;
  TombDockSplitNode* FParent = nullptr;
  double FSize = 1.0;
};

// A group of panels shown as tabs.
class TombDockTabNode : public TombDockNode {
public:
  explicit TombDockTabNode(QString AId = {}) : FId(std::move(AId)) {}

  const QString& Id() const { return FId; }
  void SetId(const QString& AId) { FId = AId; }
  int Count() const { return int(FPanels.size()); }
  const QString& Panels(int AIndex) const { return FPanels.at(AIndex); }
  QStringList PanelsArray() const { return FPanels; }
  int ActiveIndex() const { return FActiveIndex; }
  void SetActiveIndex(int AIndex);
  // The id at ActiveIndex, empty when none.
  QString ActivePanel() const;

  int IndexOf(const QString& APanelId) const { return int(FPanels.indexOf(APanelId)); }
  bool Contains(const QString& APanelId) const { return FPanels.contains(APanelId); }
  // No effect when present; an index outside 0..Count appends. The active panel stays active.
  void Insert(int AIndex, const QString& APanelId);
  void Remove(const QString& APanelId);
  void Move(int ACurIndex, int ANewIndex);
  bool Activate(const QString& APanelId);

private:
  QString FId;
  QStringList FPanels;
  int FActiveIndex = -1;
};

class TombDockSplitNode : public TombDockNode {
public:
  explicit TombDockSplitNode(TombDockOrientation AOrientation) : FOrientation(AOrientation) {}

  TombDockOrientation Orientation() const { return FOrientation; }
  int Count() const { return int(FChildren.size()); }
  TombDockNode* Children(int AIndex) const { return FChildren.at(AIndex).get(); }
  int IndexOf(const TombDockNode* ANode) const;
  // Takes ownership; an index outside 0..Count appends. A node that already has a parent
  // raises EInternalError.
  void Insert(int AIndex, std::unique_ptr<TombDockNode> ANode);
  void Add(std::unique_ptr<TombDockNode> ANode) { Insert(-1, std::move(ANode)); }
  // Detaches the child and hands it back; null when it is none of ours.
  std::unique_ptr<TombDockNode> Extract(TombDockNode* ANode);
  std::vector<std::unique_ptr<TombDockNode>> ExtractAll();
  // Bad sizes (NaN, infinite, 0 or less) become 1/n, then all are scaled to sum 1.
  void NormalizeSizes();

private:
  TombDockOrientation FOrientation;
  std::vector<std::unique_ptr<TombDockNode>> FChildren;
};

// One dock area.
class TombDockSite {
public:
  TombDockSite(QString AId, bool AFloating) : FId(std::move(AId)), FFloating(AFloating) {}

  const QString& Id() const { return FId; }
  void SetId(const QString& AId) { FId = AId; }
  bool Floating() const { return FFloating; }
  bool Inner() const { return FInner; }
  void SetInner(bool AInner) { FInner = AInner; }
  TombDockNode* Root() const { return FRoot.get(); }
  void SetRoot(std::unique_ptr<TombDockNode> ARoot) { FRoot = std::move(ARoot); }
  std::unique_ptr<TombDockNode> TakeRoot() { return std::move(FRoot); }
  const QRectF& Bounds() const { return FBounds; }
  void SetBounds(const QRectF& ABounds) { FBounds = ABounds; }

  bool ContainsNode(TombDockNode* ANode) const;
  // Depth first, children in order.
  void CollectTabNodes(std::vector<TombDockTabNode*>& AList) const;
  TombDockTabNode* FirstTabNode() const;
  QStringList PanelIds() const;
  int PanelCount() const;

private:
  QString FId;
  bool FFloating;
  bool FInner = false;
  std::unique_ptr<TombDockNode> FRoot;
  QRectF FBounds{QPointF(100, 100), QPointF(500, 400)};
};

struct TombDockAutoHideItem {
  QString PanelId;
  float Size = 240;  // flyout depth in pixels, at least 40
  QString GroupKey;  // the group the panel came from, so that its panels dock back together
};

struct TombDockAutoHideRestore {
  TombDockPosition Side = dkLeft;
  float Size = 0;
  QStringList PanelIds;
};

class TombDockLayout {
public:
  using TChangeEvent = std::function<void(TombDockLayout*)>;

  // Limits for layout documents read from outside.
  static constexpr int kMaxNodeDepth = 64;
  static constexpr int kMaxEntries = 100000;
  static constexpr qsizetype kMaxTextBytes = 16 * 1024 * 1024;
  static constexpr int kFormatVersion = 3;

  TombDockLayout();
  ~TombDockLayout();
  TombDockLayout(const TombDockLayout&) = delete;
  TombDockLayout& operator=(const TombDockLayout&) = delete;

  TombDockSite* Main() const { return FMain.get(); }
  int FloatingCount() const { return int(FFloating.size()); }
  TombDockSite* FloatingSites(int AIndex) const { return FFloating.at(AIndex).get(); }
  const QString& ActiveGroupId() const { return FActiveGroupId; }
  void SetActiveGroupId(const QString& AId) { FActiveGroupId = AId; }

  void BeginUpdate() { ++FUpdateCount; }
  void EndUpdate();
  void SetOnChange(TChangeEvent AHandler) { FOnChange = std::move(AHandler); }

  void Clear();
  TombDockSite* SiteOf(TombDockNode* ANode) const;
  TombDockSite* FindSite(const QString& ASiteId) const;
  TombDockTabNode* FindTabNode(const QString& APanelId) const;
  TombDockTabNode* FindTabNodeById(const QString& AGroupId) const;
  bool ContainsPanel(const QString& APanelId) const { return FindTabNode(APanelId) != nullptr; }
  QStringList PanelIds() const;
  void CollectTabNodes(std::vector<TombDockTabNode*>& AList) const;

  // Returns the group that holds the panel afterwards. AIndex is the tab index for dkCenter
  // (-1 appends); AFraction the share of a new side group (0 or less: the default).
  TombDockTabNode* DockPanel(const QString& APanelId, TombDockPosition APosition,
                             TombDockTabNode* ATarget = nullptr, TombDockSite* ASite = nullptr,
                             int AIndex = -1, double AFraction = 0);
  TombDockSite* FloatPanel(const QString& APanelId, const QRectF& ABounds, bool AInner = false);
  bool RemovePanel(const QString& APanelId);
  // Does not notify a change.
  bool ActivatePanel(const QString& APanelId);
  void RetainPanels(const QStringList& AKnownPanels);
  void Normalize();

  bool IsAutoHidden(const QString& APanelId) const;
  bool IsAutoHidden(const QString& APanelId, TombDockPosition& ASide) const;
  int AutoHideCount(TombDockPosition ASide) const { return int(FAutoHide[ASide].size()); }
  TombDockAutoHideItem AutoHideItem(TombDockPosition ASide, int AIndex) const { return FAutoHide[ASide].at(AIndex); }
  void AutoHideGroup(TombDockTabNode* AGroup, TombDockPosition ASide, float ASize);
  bool TakeAutoHideGroup(const QString& APanelId, TombDockAutoHideRestore& ARestore);
  void SetAutoHideSize(const QString& APanelId, float ASize);
  bool RemoveAutoHide(const QString& APanelId);

  // Layout JSON (ombDockManager.Layout.Json.cpp). Loading is strict about the header and node
  // types, lenient about everything else, and leaves the layout unchanged when it raises.
  TFvJsonValue SaveToJSON() const;
  QString SaveToString(bool AIndent) const;
  void LoadFromJSON(const TFvJsonValue* AObj);
  void LoadFromString(const QString& AText);

private:
  struct TReadState;

  void Changed();
  void NormalizeTree();
  QString NewGroupId();
  QString NewFloatId();
  void InsertBeside(TombDockNode* ATarget, std::unique_ptr<TombDockNode> ANew,
                    TombDockPosition APosition, double AFraction);
  std::unique_ptr<TombDockNode> ReadNode(const TFvJsonValue* AValue, TReadState& AState, int ADepth) const;

  std::unique_ptr<TombDockSite> FMain;
  std::vector<std::unique_ptr<TombDockSite>> FFloating;
  int64_t FNextGroup = 1;
  int64_t FNextFloat = 1;
  QString FActiveGroupId;
  std::array<std::vector<TombDockAutoHideItem>, 6> FAutoHide;
  int FUpdateCount = 0;
  TChangeEvent FOnChange;
};

// ---- Arranger ---------------------------------------------------------------------------------

struct TombDockArrangedGroup {
  TombDockTabNode* Node = nullptr;
  QRectF Rect;
};

struct TombDockArrangedSplitter {
  TombDockSplitNode* Split = nullptr;
  int Index = 0;  // between child Index and child Index + 1
  QRectF Rect;
};

// Filled by TombDockArranger::Arrange; refers to the nodes without owning them and is valid
// only until the tree changes.
class TombDockArrangement {
public:
  void Clear();
  const std::vector<TombDockArrangedGroup>& Groups() const { return FGroups; }
  const std::vector<TombDockArrangedSplitter>& Splitters() const { return FSplitters; }
  bool TryGetNodeRect(const TombDockNode* ANode, QRectF& ARect) const;

private:
  friend class TombDockArranger;
  std::vector<TombDockArrangedGroup> FGroups;
  std::vector<TombDockArrangedSplitter> FSplitters;
  std::unordered_map<const TombDockNode*, QRectF> FNodeRects;
};

using TombDockMinSizeFunc = std::function<QSizeF(TombDockTabNode*)>;

class TombDockArranger {
public:
  TombDockArranger(float ASplitterSize, TombDockMinSizeFunc AMinSizeFunc = {})
    : FSplitterSize(ASplitterSize), FMinSizeFunc(std::move(AMinSizeFunc)) {}

  float SplitterSize() const { return FSplitterSize; }
  QSizeF MinSize(TombDockNode* ANode) const;
  // One length per child for ATotal pixels along the split's axis.
  std::vector<float> ChildLengths(TombDockSplitNode* ASplit, float ATotal) const;
  void Arrange(TombDockNode* ARoot, const QRectF& ARect, TombDockArrangement& AResult) const;
  // Sets the children's sizes after the splitter after child AIndex was dragged by ADelta
  // pixels from where it stood at AStartLengths.
  void ResizeSplit(TombDockSplitNode* ASplit, int AIndex, const std::vector<float>& AStartLengths, float ADelta) const;

private:
  void Place(TombDockNode* ANode, const QRectF& ARect, TombDockArrangement& AResult) const;
  float AxisMin(TombDockNode* ANode, TombDockOrientation AOrientation) const;

  float FSplitterSize;
  TombDockMinSizeFunc FMinSizeFunc;
};
