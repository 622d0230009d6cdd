#pragma once
// The logical structure tree of a tagged PDF document in memory: loading (tolerant: damage
// becomes German lines in Warnings), resolution of types to standard types, editing, writing
// back into the document's objects (Save) and the map from marked content to page text and
// bounds.
//
// Ownership: the tree owns its root; an element owns its kids, a kid its child element, an
// element its template dictionary. The document is borrowed and must outlive the tree; the
// document holds no tree. Cached page maps belong to the tree.
//
// Errors: loading and the page maps never raise for damaged structure or content. Editing
// raises EpdfError with German messages for refused edits (before anything changes) and
// EArgumentOutOfRange for kid indexes outside the list. Save passes document errors through.
//
// Threads: a tree and its document are used by one thread at a time.

#include "pdf/core/Folvane.Geometry.h"
#include "pdf/core/Folvane.Objects.h"
#include "pdf/text/Folvane.Text.h"
#include "pdf/write/Folvane.StructLink.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

class TpdfDocument;
class TpdfStructElement;
class TpdfStructTree;

enum TpdfStructKidKind { skElement, skContent, skObject };

// Marked-content operators one page's graphics walk may read, forms counted, before the map
// keeps what it has.
constexpr int64_t PdfStructWalkBudget = 4'000'000;
// Deepest element level read below the root's kids.
constexpr int32_t PdfStructMaxDepth = 200;

class TpdfStructKid {
public:
  TpdfStructKid(TpdfStructKidKind AKind, std::unique_ptr<TpdfStructElement> AElement, int32_t APageIndex,
                int32_t AMcid, int32_t AOwner, int32_t AObjNum);
  ~TpdfStructKid();
  TpdfStructKid(const TpdfStructKid&) = delete;
  TpdfStructKid& operator=(const TpdfStructKid&) = delete;

  TpdfStructKidKind Kind() const { return FKind; }
  TpdfStructElement* Element() const { return FElement.get(); }
  int32_t PageIndex() const { return FPageIndex; }
  int32_t Mcid() const { return FMcid; }
  int32_t Owner() const { return FOwner; }
  int32_t ObjNum() const { return FObjNum; }

private:
  friend class TpdfStructElement;
  friend class TpdfStructTree;
  TpdfStructKidKind FKind;
  std::unique_ptr<TpdfStructElement> FElement;
  int32_t FPageIndex;
  int32_t FMcid;
  int32_t FOwner;
  int32_t FObjNum;
};

class TpdfStructElement {
public:
  explicit TpdfStructElement(TpdfStructTree* ATree);
  ~TpdfStructElement();
  TpdfStructElement(const TpdfStructElement&) = delete;
  TpdfStructElement& operator=(const TpdfStructElement&) = delete;

  TpdfStructTree* Tree() const { return FTree; }
  TpdfStructElement* Parent() const { return FParent; }
  int32_t ObjNum() const { return FNum; }
  int32_t KidCount() const { return static_cast<int32_t>(FKids.size()); }
  // Raises EArgumentOutOfRange outside 0 … KidCount - 1.
  TpdfStructKid* GetKid(int32_t AIndex) const;
  TpdfStructKid* Kids(int32_t AIndex) const { return GetKid(AIndex); }
  TpdfDict* Template() const { return FTemplate.get(); }

  const QString& StructType() const { return FStructType; }
  void SetStructType(const QString& AValue) { FStructType = AValue; }
  const QString& Namespace() const { return FNamespace; }
  void SetNamespace(const QString& AValue) { FNamespace = AValue; }
  const QString& Title() const { return FTitle; }
  void SetTitle(const QString& AValue) { FTitle = AValue; }
  const QString& Alt() const { return FAlt; }
  void SetAlt(const QString& AValue) { FAlt = AValue; FHasAlt = true; }
  const QString& ActualText() const { return FActualText; }
  void SetActualText(const QString& AValue) { FActualText = AValue; FHasActualText = true; }
  const QString& Expansion() const { return FExpansion; }
  void SetExpansion(const QString& AValue) { FExpansion = AValue; }
  const QString& Lang() const { return FLang; }
  void SetLang(const QString& AValue) { FLang = AValue; }
  const QString& Id() const { return FId; }
  void SetId(const QString& AValue) { FId = AValue; }
  int32_t PageIndex() const { return FPageIndex; }
  void SetPageIndex(int32_t AValue) { FPageIndex = AValue; }
  bool HasAlt() const { return FHasAlt; }
  void SetHasAlt(bool AValue) { FHasAlt = AValue; }
  bool HasActualText() const { return FHasActualText; }
  void SetHasActualText(bool AValue) { FHasActualText = AValue; }

  bool IsRoot() const;
  // Empty for the root and for types that resolve to no standard type.
  QString StandardType() const;
  int32_t IndexInParent() const;
  bool IsAncestorOf(const TpdfStructElement* AElement) const;
  std::vector<TpdfStructElement*> Elements() const;
  // Distinct pages of the content and object kids of the subtree, ascending.
  std::vector<int32_t> Pages() const;
  int32_t Depth() const;

  // Editing. Indexes below 0 or above KidCount append.
  TpdfStructElement* AddElement(const QString& AType, int32_t AIndex);
  // Raises EpdfError on the root.
  TpdfStructKid* AddContent(int32_t APageIndex, int32_t AMcid, int32_t AOwner, int32_t AIndex);
  TpdfStructKid* AddObject(int32_t APageIndex, int32_t AObjNum, int32_t AIndex);
  // Raises EArgumentOutOfRange outside the kid list.
  void DeleteKid(int32_t AIndex);
  void MoveTo(TpdfStructElement* ANewParent, int32_t AIndex);
  // Frees the element (and without AKeepChildren its subtree): do not use it afterwards.
  void Remove(bool AKeepChildren);
  // Takes ownership of AValue in every case.
  void SetAttribute(const QString& AOwner, const QString& AKey, std::unique_ptr<TpdfObject> AValue);

  // The element as the content canvas sees it; lives as long as the element.
  IpdfStructElement* TagTarget();

private:
  friend class TpdfStructTree;
  class TTagTarget;
  void InsertKid(std::unique_ptr<TpdfStructKid> AKid, int32_t AIndex);
  std::unique_ptr<TpdfStructKid> TakeKid(int32_t AIndex);
  void CollectNums(std::vector<int32_t>& ANums) const;

  TpdfStructTree* FTree;
  TpdfStructElement* FParent = nullptr;
  std::vector<std::unique_ptr<TpdfStructKid>> FKids;
  int32_t FNum = -1;
  std::unique_ptr<TpdfDict> FTemplate;
  QString FStructType;
  QString FNamespace;
  QString FTitle;
  QString FAlt;
  QString FActualText;
  QString FExpansion;
  QString FLang;
  QString FId;
  bool FHasAlt = false;
  bool FHasActualText = false;
  int32_t FPageIndex = -1;
  std::unique_ptr<TTagTarget> FTagTarget;
};

class TpdfStructTree : public IpdfStructTree {
public:
  // Loads the document's tree; never raises for damaged structure.
  explicit TpdfStructTree(TpdfDocument* ADocument);
  ~TpdfStructTree() override;
  TpdfStructTree(const TpdfStructTree&) = delete;
  TpdfStructTree& operator=(const TpdfStructTree&) = delete;

  static const QString& Pdf17Namespace();
  static const QString& Pdf20Namespace();
  static const QString& MathMLNamespace();

  bool Existed() const { return FExisted; }
  TpdfDocument* Document() const { return FDocument; }
  TpdfStructElement* Root() const { return FRoot.get(); }
  int32_t RootNum() const { return FRootNum; }
  const std::map<QString, QString>& RoleMap() const { return FRoleMap; }
  std::map<QString, QString>& RoleMapForWrite() { return FRoleMap; }
  const QStringList& Warnings() const { return FWarnings; }

  QString StandardTypeOf(const QString& AType, const QString& ANamespace) const;
  // Every element but the root, depth first in document order.
  std::vector<TpdfStructElement*> AllElements() const;

  // Writes the tree into the document's objects.
  void Save();

  // Marked-content map.
  std::vector<int64_t> ContentKeys(int32_t APageIndex);
  QString ContentText(int32_t APageIndex, int32_t AMcid, int32_t AOwner);
  TpdfRect ContentBounds(int32_t APageIndex, int32_t AMcid, int32_t AOwner);
  QString ElementText(const TpdfStructElement* AElement, int32_t AMaxLength = 0);
  TpdfRect ElementBounds(const TpdfStructElement* AElement, int32_t APageIndex);
  TpdfStructElement* ElementAt(int32_t APageIndex, const TpdfPoint& P);
  TpdfStructElement* FindContent(int32_t APageIndex, int32_t AMcid, int32_t AOwner) const;
  TpdfStructElement* FindObject(int32_t AObjNum) const;
  int32_t NextMcid(int32_t APageIndex, int32_t AOwner) override;
  void InvalidateContent(int32_t APageIndex) override;

  static int64_t ContentKey(int32_t AOwner, int32_t AMcid)
  {
    return (int64_t(AOwner) << 32) | int64_t(uint32_t(AMcid));
  }

private:
  friend class TpdfStructElement;
  struct TPageContent;
  struct TLoadState;
  struct TSaveState;

  void Load();
  void ReadKids(TpdfStructElement* AParent, TpdfObject* AK, TLoadState& AState, int32_t ADepth);
  void ReadKid(TpdfStructElement* AParent, TpdfObject* AItem, TLoadState& AState, int32_t ADepth);
  void ReadEntries(TpdfStructElement* AElement, TpdfDict* ADict);
  int32_t PageOfRef(TpdfObject* APg, int32_t ADefault) const;
  void NoteMcid(int32_t APageIndex, int32_t AOwner, int32_t AMcid);
  void WriteElement(TpdfStructElement* AElement, TSaveState& AState);

  TPageContent& PageContent(int32_t APageIndex);
  void ElementTextInto(const TpdfStructElement* AElement, QString& AText, int32_t AMaxLength);

  TpdfDocument* FDocument;
  std::unique_ptr<TpdfStructElement> FRoot;
  int32_t FRootNum = -1;
  bool FExisted = false;
  std::map<QString, QString> FRoleMap;
  QHash<QString, TpdfDict*> FNamespaces;
  QHash<QString, int32_t> FNamespaceNums;
  std::unordered_map<int32_t, int32_t> FPageOfNum;
  std::vector<int32_t> FDeleted;
  std::unordered_map<int32_t, std::unique_ptr<TPageContent>> FContent;
  std::unordered_map<int64_t, int32_t> FMaxMcid;
  QStringList FWarnings;
  std::unique_ptr<TpdfTextExtractor> FExtractor;
};
