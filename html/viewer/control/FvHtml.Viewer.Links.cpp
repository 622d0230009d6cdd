// Link activation and fragment navigation: the pure DOM helpers and the viewport's operations.
#include "html/viewer/control/FvHtml.Viewer.Links.h"

#include "html/css/FvHtml.CssDefaults.h"
#include "html/dom/FvHtml.Dom.h"
#include "html/dom/FvHtml.Text.h"
#include "html/scene/FvHtml.Scene.MeasureCache.h"
#include "html/viewer/control/FvHtml.Viewer.Clipboard.h"
#include "html/viewer/control/FvHtml.Viewer.Lookups.h"
#include "html/viewer/control/FvHtml.Viewer.Viewport.h"

#include <QUrl>

#include <exception>
#include <utility>
#include <vector>

namespace {

// A comment node whose trimmed text starts with this carries a source node id for the text node
// right after it; with the id 42 behind the prefix, HtmlNodeScrollIds adds 42 to that text node's
// own id.
const QString kTextSourcePrefix = QStringLiteral("ombmail-layout-text-source-id=");

bool IsAnchorWithHref(const THtmlNode* ANode, const QString& AHref)
{
  if (ANode->Kind != hnElement || ANode->TagName.compare(u"a", Qt::CaseInsensitive) != 0) return false;
  const THtmlAttribute* Href = ANode->FindAttribute(u"href");
  // The attribute is compared as written, without trimming, except for the self link: the layout
  // reports a blank href as kHtmlSelfLinkHref, so an anchor with href="" or href="  " has to match
  // that constant. An anchor without the attribute matches nothing.
  return Href && (Href->Value == AHref || (AHref == kHtmlSelfLinkHref && Href->Value.trimmed().isEmpty()));
}

// 0 stands for "no id", so callers can test the result directly. Text that is not entirely a
// number, or exceeds 64 bits, also gives 0: " 42 " yields 42, "42x" yields 0.
uint64_t ParseSourceId(QStringView AText)
{
  bool Ok = false;
  const uint64_t Id = AText.trimmed().toULongLong(&Ok);
  return Ok ? Id : 0;
}

// Depth first, document order, without recursion (a document may nest deeply).
template <typename TVisit>
void WalkDocumentOrder(const THtmlNode* ARoot, TVisit&& AVisit)
{
  if (!ARoot) return;
  std::vector<const THtmlNode*> Stack{ARoot};
  while (!Stack.empty()) {
    const THtmlNode* N = Stack.back();
    Stack.pop_back();
    // A false from the visitor ends the whole walk, not just the descent into this node.
    if (!AVisit(N)) return;
    // Pushed in reverse because the stack pops the last entry first: children A, B, C go in as C,
    // B, A, so A and its whole subtree are visited before B.
    for (auto It = N->Children.rbegin(); It != N->Children.rend(); ++It) Stack.push_back(It->get());
  }
}

const THtmlNode* FirstTextNode(const THtmlNode* ANode, QString& AText)
{
  const THtmlNode* Found = nullptr;
  WalkDocumentOrder(ANode, [&](const THtmlNode* N) {
    // Whitespace between tags does not count as text. AText is written only together with a found
    // node and stays untouched when the result is null.
    if (N->Kind == hnText && !N->Text.trimmed().isEmpty()) {
      Found = N;
      AText = N->Text.trimmed();
    }
    return !Found;
  });
  return Found;
}

// The node of the prepared document that stands for ASource of the source document: by the
// first id in its subtree, else by its first text.
const THtmlNode* MapSourceNode(const THtmlNode* APreparedRoot, const THtmlNode* ASource)
{
  const THtmlNode* Mapped = nullptr;
  WalkDocumentOrder(ASource, [&](const THtmlNode* N) {
    const THtmlAttribute* Id = N->Kind == hnElement ? N->FindAttribute(u"id") : nullptr;
    if (Id && !Id->Value.isEmpty()) {
      const THtmlNode* Candidate = FindHtmlFragmentTarget(APreparedRoot, Id->Value);
      // FindHtmlFragmentTarget can fall back to an anchor's name; a candidate with no id attribute
      // was found that way and is not the counterpart of an id. The walk then goes on to the next
      // id in the subtree.
      if (Candidate && Candidate->FindAttribute(u"id")) Mapped = Candidate;
    }
    return !Mapped;
  });
  if (Mapped) return Mapped;
  QString Text;
  if (!FirstTextNode(ASource, Text)) return nullptr;
  // The whole trimmed text must be equal, and the first such text node in document order is taken
  // when the text occurs more than once.
  WalkDocumentOrder(APreparedRoot, [&](const THtmlNode* N) {
    if (N->Kind == hnText && N->Text.trimmed() == Text) Mapped = N;
    return !Mapped;
  });
  return Mapped;
}

}  // namespace

// ---- Pure helpers ----

const THtmlNode* FindLinkAnchor(THtmlDomDocument& ADocument, const QString& AHref, uint64_t ANodeId)
{
  if (ANodeId != 0)
    for (const THtmlNode* N = ADocument.FindNodeById(ANodeId); N; N = N->Parent)
      if (IsAnchorWithHref(N, AHref)) return N;
  const THtmlNode* Only = nullptr;
  int Count = 0;
  WalkDocumentOrder(ADocument.Root(), [&](const THtmlNode* N) {
    if (IsAnchorWithHref(N, AHref)) {
      Only = N;
      ++Count;
    }
    // A second match already makes the href ambiguous, so the walk stops there; Count ends as 0, 1
    // or 2, and only 1 gives an anchor.
    return Count < 2;
  });
  return Count == 1 ? Only : nullptr;
}

bool BuildLinkActivation(THtmlDomDocument* ADocument, const QString& AHref, uint64_t ANodeId, THtmlViewerLinkActivation& ALink)
{
  ALink = THtmlViewerLinkActivation();
  ALink.Href = AHref.trimmed();
  if (ALink.Href.isEmpty()) return false;
  if (!ADocument) return true;
  try {
    if (const THtmlNode* Anchor = FindLinkAnchor(*ADocument, ALink.Href, ANodeId)) {
      if (const THtmlAttribute* Download = Anchor->FindAttribute(u"download")) {
        ALink.HasDownloadAttribute = true;
        ALink.SuggestedFileName = Download->Value;
      }
    }
  } catch (const std::exception&) {
    // The flag is set before the file name is copied, so both are put back together; the link
    // stays usable with its Href.
    ALink.HasDownloadAttribute = false;
    ALink.SuggestedFileName.clear();
  }
  return true;
}

QString ResolveSelfLinkHref(const QString& AHref, const QString& ABaseUrl)
{
  // Only the self-link constant is resolved here; a relative href comes back unchanged.
  if (AHref != kHtmlSelfLinkHref || ABaseUrl.trimmed().isEmpty()) return AHref;
  const QUrl Base(ABaseUrl.trimmed(), QUrl::TolerantMode);
  // Only the fragment is dropped: a base ending in "?b=1#c" keeps "?b=1".
  return Base.isValid() ? Base.adjusted(QUrl::RemoveFragment).toString(QUrl::FullyEncoded) : AHref;
}

bool BuildLinkActivation(const QString& AHtml, const QString& AHref, uint64_t ANodeId, THtmlViewerLinkActivation& ALink)
{
  // With a blank href or blank HTML there is nothing to look up, so the parse is skipped; the
  // other overload still resets ALink and decides the result.
  if (AHref.trimmed().isEmpty() || AHtml.trimmed().isEmpty()) return BuildLinkActivation(nullptr, AHref, ANodeId, ALink);
  std::unique_ptr<THtmlDomDocument> Document;
  try {
    Document = THtmlDomDocument::Parse(AHtml);
  } catch (const std::exception&) {
    // Only the download information is lost.
  }
  return BuildLinkActivation(Document.get(), AHref, ANodeId, ALink);
}

QString DecodeHtmlFragment(const QString& AFragment)
{
  QString F = AFragment.startsWith(u'#') ? AFragment.mid(1) : AFragment;
  // Traced: "#a+b%20c" loses its "#", becomes "a%2Bb%20c" here and decodes to "a+b c".
  F.replace(u'+', QStringLiteral("%2B"));
  return QUrl::fromPercentEncoding(F.toUtf8());
}

const THtmlNode* FindHtmlFragmentTarget(const THtmlNode* ARoot, const QString& AFragment)
{
  const THtmlNode* Found = nullptr;
  WalkDocumentOrder(ARoot, [&](const THtmlNode* N) {
    const THtmlAttribute* Id = N->Kind == hnElement ? N->FindAttribute(u"id") : nullptr;
    if (Id && Id->Value == AFragment) Found = N;
    return !Found;
  });
  if (Found) return Found;
  // This second walk starts only after the entire tree had no matching id, so an id late in the
  // document wins over an anchor name near its start.
  WalkDocumentOrder(ARoot, [&](const THtmlNode* N) {
    if (N->Kind == hnElement && N->TagName.compare(u"a", Qt::CaseInsensitive) == 0) {
      const THtmlAttribute* Name = N->FindAttribute(u"name");
      if (Name && Name->Value == AFragment) Found = N;
    }
    return !Found;
  });
  return Found;
}

QSet<uint64_t> HtmlNodeScrollIds(const THtmlNode* ANode)
{
  QSet<uint64_t> Ids;
  if (!ANode) return Ids;
  // Each node travels with the sibling before it, so no text node searches its parent's
  // children (quadratic under a parent of many text nodes); only the root's is looked up.
  const THtmlNode* RootBefore = nullptr;
  if (ANode->Parent) {
    const int I = ANode->Parent->IndexOfChild(ANode);
    // Index 0 means no earlier sibling, and RootBefore stays null.
    if (I > 0) RootBefore = ANode->Parent->Children[size_t(I - 1)].get();
  }
  std::vector<std::pair<const THtmlNode*, const THtmlNode*>> Stack{{ANode, RootBefore}};
  while (!Stack.empty()) {
    const auto [N, Before] = Stack.back();
    Stack.pop_back();
    if (N->NodeId != 0) Ids.insert(N->NodeId);
    if (N->Kind == hnText) {
      // Only the immediately preceding sibling counts; an annotation separated from the text by
      // another node is ignored.
      if (Before && Before->Kind == hnComment) {
        const QString T = Before->Text.trimmed();
        if (FastStartsText(kTextSourcePrefix, T))
          if (const uint64_t Id = ParseSourceId(QStringView(T).mid(kTextSourcePrefix.size()))) Ids.insert(Id);
      }
    } else if (N->Kind == hnElement) {
      if (const uint64_t Id = ParseSourceId(N->Attr(u"data-omb-layout-source-id"))) Ids.insert(Id);
    }
    // The test-then-decrement form counts an unsigned index down to 0 without wrapping. For three
    // children it pushes 2 with 1, 1 with 0, then 0 with null.
    for (size_t I = N->Children.size(); I-- > 0;)
      Stack.push_back({N->Children[I].get(), I > 0 ? N->Children[I - 1].get() : nullptr});
  }
  return Ids;
}

// ---- The viewport's operations ----

THtmlDomDocument* THtmlViewerViewport::LinkDocument()
{
  // The parsed DOM is reused while both the generation and the HTML length match. The returned
  // pointer is borrowed and dies with the next reparse, so it must not be kept across a document
  // change.
  if (FLinkDocument && FLinkDocumentGeneration == FDocumentGeneration && FLinkDocumentHtmlSize == FScene.Html.size())
    return FLinkDocument.get();
  FLinkDocument.reset();
  // The id map is built from the parsed DOM, so the two are dropped together.
  FLinkSourceIds.clear();
  if (FScene.Html.trimmed().isEmpty()) return nullptr;
  try {
    FLinkDocument = THtmlDomDocument::Parse(FScene.Html);
  } catch (const std::exception&) {
    return nullptr;
  }
  // The stamps are written only after a successful parse; after a failure FLinkDocument is null
  // and the next call tries again.
  FLinkDocumentGeneration = FDocumentGeneration;
  FLinkDocumentHtmlSize = FScene.Html.size();
  return FLinkDocument.get();
}

bool THtmlViewerViewport::TryMapToLinkDocument(const THtmlTextSourceRange& ALayout, THtmlTextSourceRange& ADocument)
{
  ADocument = {};
  const THtmlDomDocument* Doc = LinkDocument();
  if (!Doc) return false;
  // Built on first use, and only after LinkDocument has run, because that call may clear the map.
  if (FLinkSourceIds.empty()) FLinkSourceIds = BuildLayoutSourceIdMap(Doc->Root());
  return MapLayoutSourceRange(FLinkSourceIds, ALayout, ADocument);
}

bool THtmlViewerViewport::FindSceneLinkAt(const QPointF& APoint, QString& AHref, uint64_t& ANodeId) const
{
  const THtmlNestingContextScope Context(FEmbeddedStylesText, DocumentViewportWidth(), this);
  return FindLinkAtPoint(this, APoint, FScene.Items, AHref, ANodeId);
}

QString THtmlViewerViewport::LinkHrefAt(const QPointF& APoint) const
{
  QString Href;
  uint64_t NodeId = 0;
  // While the loading text or the skeleton is showing, no link is reported.
  if (!FLoadingText.isEmpty() || FShowDocumentSkeleton) return {};
  FindSceneLinkAt(APoint, Href, NodeId);
  return Href.trimmed();
}

bool THtmlViewerViewport::TryGetLinkActivationAt(const QPointF& APoint, THtmlViewerLinkActivation& ALink)
{
  ALink = THtmlViewerLinkActivation();
  QString Href;
  uint64_t NodeId = 0;
  if (!FindSceneLinkAt(APoint, Href, NodeId) || !BuildLinkActivation(LinkDocument(), Href, NodeId, ALink)) return false;
  // Resolution comes last: FindLinkAnchor compares with the href as the layout reports it, and a
  // self link already turned into the base URL would no longer match its blank attribute.
  ALink.Href = ResolveSelfLinkHref(ALink.Href, LinkBaseUrl());
  return true;
}

bool THtmlViewerViewport::TryGetFirstLinkActivation(THtmlViewerLinkActivation& ALink, QPointF& APoint)
{
  ALink = THtmlViewerLinkActivation();
  APoint = QPointF(0, 0);
  QString Href;
  uint64_t NodeId = 0;
  const THtmlNestingContextScope Context(FEmbeddedStylesText, DocumentViewportWidth(), this);
  if (!FindFirstLink(this, FScene.Items, QPointF(0, 0), Href, NodeId, APoint) ||
      !BuildLinkActivation(LinkDocument(), Href, NodeId, ALink))
    return false;
  ALink.Href = ResolveSelfLinkHref(ALink.Href, LinkBaseUrl());
  return true;
}

void THtmlViewerViewport::ActivateLinkAt(const QPointF& APoint)
{
  // Link is a local copy, so OnLinkClick receives the same target even if the OnLinkActivate
  // handler, which runs first, replaces the document.
  THtmlViewerLinkActivation Link;
  if (!TryGetLinkActivationAt(APoint, Link)) return;
  if (OnLinkActivate) OnLinkActivate(this, Link);
  if (OnLinkClick) OnLinkClick(this, Link.Href);
}

QString THtmlViewerViewport::LinkHintFor(const QString& AHref, uint64_t ANodeId)
{
  if (AHref.isEmpty()) return {};
  THtmlDomDocument* Document = LinkDocument();
  // The anchor is looked up with the unresolved href; resolution applies only to the fallback
  // shown when the anchor has no title.
  const THtmlNode* Anchor = Document ? FindLinkAnchor(*Document, AHref, ANodeId) : nullptr;
  const QString Title = Anchor ? Anchor->Attr(u"title") : QString();
  return Title.isEmpty() ? ResolveSelfLinkHref(AHref, LinkBaseUrl()) : Title;
}

bool THtmlViewerViewport::ScrollToHtmlFragment(const QString& AFragment)
{
  const QString F = DecodeHtmlFragment(AFragment);
  const auto ScrollTo = [this](float ATop) { SetScrollPositionY(std::max(0.0f, ATop)); };
  if (F.isEmpty()) {
    ScrollTo(0);
    return true;
  }
  // The position searches below read the scene's items, so a document that has HTML but no items
  // yet goes through its lifecycle first.
  if (FScene.Items.isEmpty() && !FScene.Html.trimmed().isEmpty()) RunDocumentLifecycle(false);
  THtmlDomDocument* Document = LinkDocument();
  const THtmlNode* Target = Document ? FindHtmlFragmentTarget(Document->Root(), F) : nullptr;
  // The preparation drops hidden elements: such a target is found in the source, and its parent
  // and the content after it are looked up in the prepared document.
  std::unique_ptr<THtmlDomDocument> Source;
  // Points into Source, which is declared outside the try block so that its nodes stay alive
  // through the searches below.
  const THtmlNode* SourceTarget = nullptr;
  if (!Target && Document && !FDocumentSourceHtml.isEmpty()) {
    try {
      Source = THtmlDomDocument::Parse(FDocumentSourceHtml);
      SourceTarget = FindHtmlFragmentTarget(Source->Root(), F);
    } catch (const std::exception&) {
      SourceTarget = nullptr;
    }
  }
  if (!Target && !SourceTarget) {
    // "top" means the start of the page only when no element claims it; an element with the id
    // "top" has been found before this point.
    if (F.compare(u"top", Qt::CaseInsensitive) != 0) return false;
    ScrollTo(0);
    return true;
  }
  const THtmlNestingContextScope Context(FEmbeddedStylesText, DocumentViewportWidth(), this);
  // One walk gives the ids the scene shows, so the search past a hidden target stays linear.
  QSet<uint64_t> Shown;
  CollectSceneSourceNodeIds(this, FScene.Items, Shown);
  const auto TopOf = [this, &Shown](const THtmlNode* ANode, float& ATop) {
    // The set intersection is a cheap test that spares the positional search for nodes with
    // nothing in the scene.
    const QSet<uint64_t> Ids = HtmlNodeScrollIds(ANode);
    return Ids.intersects(Shown) && FindFragmentTargetTop(this, Ids, FScene.Items, QPointF(0, 0), ATop);
  };
  const auto Counterpart = [&](const THtmlNode* ANode) {
    // Nodes of the source DOM must be translated before their ids can be compared with the scene;
    // nodes already from the prepared DOM pass through as they are.
    return SourceTarget ? MapSourceNode(Document->Root(), ANode) : ANode;
  };
  const auto Reachable = [&](const THtmlNode* ANode, float& ATop) {
    const THtmlNode* Mapped = Counterpart(ANode);
    return Mapped && TopOf(Mapped, ATop);
  };
  if (SourceTarget) Target = SourceTarget;
  float Top = 0;
  // A target known only from the source is not tried itself, since the prepared document lacks it;
  // its surroundings are.
  if (!SourceTarget && TopOf(Target, Top)) {
    ScrollTo(Top);
    return true;
  }
  const THtmlNode* Parent = Target->Parent;
  // "html" and "body" are excluded because they span the whole page, and their top says nothing
  // about where the target stood.
  if (Parent && Parent->Kind == hnElement && Parent->TagName.compare(u"html", Qt::CaseInsensitive) != 0 &&
      Parent->TagName.compare(u"body", Qt::CaseInsensitive) != 0 && Reachable(Parent, Top)) {
    ScrollTo(Top);
    return true;
  }
  // The content that follows the target, nearest first.
  for (const THtmlNode* N = Target; N && N->Parent; N = N->Parent) {
    // Later siblings are tried first, then those of each ancestor. For target B in A with children
    // B and C, followed by D, the order is C, then D.
    const int I = N->Parent->IndexOfChild(N);
    for (size_t J = size_t(I) + 1; J < N->Parent->Children.size(); ++J) {
      if (Reachable(N->Parent->Children[J].get(), Top)) {
        ScrollTo(Top);
        return true;
      }
    }
  }
  // The target exists, but neither it, its parent nor anything after it could be located, so the
  // scroll position is left alone.
  return false;
}
