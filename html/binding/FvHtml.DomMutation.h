#pragma once
// The changes page scripts make to a parsed document: attributes, dataset entries, inline style
// declarations, reflected and boolean properties, class lists, text content, and the tree
// primitives of one script run (creation, copying, insertion, removal) with the rule of who owns
// a node that is not in the tree. Every primitive reports whether it changed anything; input
// that does not fit leaves the tree unchanged and reports false or 0. Nothing raises.
//
// Every node created here and every node whose text or attributes change gets SyntaxModified,
// so the serialiser writes it from its fields. Nodes are borrowed from their owner (the tree or
// the run's DetachedNodes); a run destroys what it still holds when it ends, so a node removed by
// one statement stays valid for later statements of the same run. One thread at a time.

#include "html/dom/FvHtml.Dom.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

// One inline style declaration.
struct TSimpleDomStyleDeclaration {
  QString Name;      // normalised property name
  QString Priority;  // empty or "important"
  QString Value;
  bool operator==(const TSimpleDomStyleDeclaration&) const = default;
};
using TSimpleDomStyleDeclarations = QList<TSimpleDomStyleDeclaration>;

// Nodes that belong to a run but not to the tree, owned until the run ends.
using TDetachedNodeList = std::vector<std::unique_ptr<THtmlNode>>;

// The state the tree primitives share during one script run.
struct TSimpleDomMutationRun {
  explicit TSimpleDomMutationRun(THtmlNode* ARoot) : Root(ARoot) {}
  TSimpleDomMutationRun(const TSimpleDomMutationRun&) = delete;
  TSimpleDomMutationRun& operator=(const TSimpleDomMutationRun&) = delete;

  THtmlNode* Root = nullptr;       // borrowed: the document's root
  TDetachedNodeList DetachedNodes;  // created and not inserted, or removed from the tree
  int CreatedNodeCount = 0;        // never above kScriptCreatedNodeLimit
};

constexpr int kScriptCreatedNodeLimit = 256;
constexpr int kScriptStyleTextLimit = 65536;
constexpr int kScriptNameLimit = 128;

// Attributes (names lower-cased; only elements).
bool SetNodeAttribute(THtmlNode* ANode, const QString& AName, const QString& AValue);
bool RemoveNodeAttribute(THtmlNode* ANode, const QString& AName);
bool ToggleNodeAttribute(THtmlNode* ANode, const QString& AName, bool AForceGiven, bool AForce);

// dataset: fooBar is data-foo-bar; keys with "$" or "-" are unusable.
bool DatasetAttributeName(const QString& AKey, QString& AAttribute);
bool SetDatasetValue(THtmlNode* ANode, const QString& AKey, const QString& AValue);
bool DeleteDatasetValue(THtmlNode* ANode, const QString& AKey);

// Inline style.
bool NormalizeCssPropertyName(const QString& AName, QString& ACssName);
bool SameCssPropertyName(const QString& A, const QString& B);
bool ParseStyleDeclarations(const QString& AText, TSimpleDomStyleDeclarations& AList);
void ParseStyleDeclaration(const QString& ASegment, TSimpleDomStyleDeclarations& AList);
QString SerializeStyleDeclarations(const TSimpleDomStyleDeclarations& AList);
bool SetStyleCssText(THtmlNode* ANode, const QString& AText);
bool SetStyleProperty(THtmlNode* ANode, const QString& AName, const QString& AValue, const QString& APriority);
bool RemoveStyleProperty(THtmlNode* ANode, const QString& AName);
// The third argument of a setProperty(name, value, 'priority') statement; empty when none.
QString SetPropertyPriorityArgument(const QString& AStatement);

// Script properties that stand for attributes: htmlFor is for, tabIndex is tabindex, …
bool ReflectedPropertyAttribute(const QString& AProperty, QString& AAttribute);
bool BooleanPropertyAttribute(const QString& AProperty, QString& AAttribute);

// Class lists.
bool WriteClassList(THtmlNode* ANode, const QStringList& ATokens);
bool ApplyClassListOperation(THtmlNode* ANode, const QString& AOperation, const QString& AToken,
                             const QString& ANewToken, bool AForceGiven, bool AForce);

// Text content for the selector-chain appliers. The replaced children go to AKeep when given
// (they stay valid until its owner ends), else they are destroyed at once.
bool ReplaceElementText(THtmlNode* ANode, const QString& AText, TDetachedNodeList* AKeep = nullptr);
bool InsertElementText(THtmlNode* ANode, const QString& AText, bool AAtStart);

// The primitives of one run. Counts are mutations to add; the tree primitives count a change
// only where a connected node is involved.
bool IsConnectedNode(const TSimpleDomMutationRun& ARun, const THtmlNode* ANode);
bool IsAncestorOrSelfNode(const THtmlNode* ACandidate, const THtmlNode* ANode);
bool IsCreatableTagName(const QString& ATag);
// New nodes, owned by the run's DetachedNodes; null at the node limit or for a refused tag.
THtmlNode* CreateScriptElement(TSimpleDomMutationRun& ARun, const QString& ATag);
THtmlNode* CreateScriptTextNode(TSimpleDomMutationRun& ARun, const QString& AText);
THtmlNode* CreateScriptFragment(TSimpleDomMutationRun& ARun);
// A copy owned by the run's DetachedNodes, or null (refused tag anywhere in it, node limit).
THtmlNode* CloneScriptNode(TSimpleDomMutationRun& ARun, const THtmlNode* ANode, bool ADeep);
// Takes ANode out of its parent or out of DetachedNodes and hands it to the caller; null when
// neither holds it.
std::unique_ptr<THtmlNode> DetachScriptNode(TSimpleDomMutationRun& ARun, THtmlNode* ANode);
// Gives a node without a parent to the run; returns it, borrowed.
THtmlNode* KeepDetachedNode(TSimpleDomMutationRun& ARun, std::unique_ptr<THtmlNode> ANode);
int InsertScriptNodeAt(TSimpleDomMutationRun& ARun, THtmlNode* AParent, THtmlNode* ANode, int AIndex);
int AppendScriptNode(TSimpleDomMutationRun& ARun, THtmlNode* AParent, THtmlNode* ANode, bool AAtStart);
int InsertScriptNodeBeside(TSimpleDomMutationRun& ARun, THtmlNode* AReference, THtmlNode* ANode, bool AAfter);
int InsertScriptNodeBefore(TSimpleDomMutationRun& ARun, THtmlNode* AParent, THtmlNode* ANode, THtmlNode* AReference);
int RemoveScriptNode(TSimpleDomMutationRun& ARun, THtmlNode* ANode);
int RemoveScriptChild(TSimpleDomMutationRun& ARun, THtmlNode* AParent, THtmlNode* ANode);
void RemoveAllScriptChildren(TSimpleDomMutationRun& ARun, THtmlNode* ANode);
int ReplaceChildrenWithNode(TSimpleDomMutationRun& ARun, THtmlNode* AParent, THtmlNode* ANode);
int ClearScriptChildren(TSimpleDomMutationRun& ARun, THtmlNode* ANode);
int ReplaceScriptNodeWith(TSimpleDomMutationRun& ARun, THtmlNode* ANode, THtmlNode* AReplacement);
int SetScriptTextContent(TSimpleDomMutationRun& ARun, THtmlNode* ANode, const QString& AText);
int InsertScriptTextChild(TSimpleDomMutationRun& ARun, THtmlNode* ANode, const QString& AText, bool AAtStart);
