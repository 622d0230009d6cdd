// Display tree of the tags panel built from the document's structure tree.
#include "app/commands/FolvaneApp.StructSource.h"

#include "app/document/FolvaneApp.Document.h"
#include "pdf/structure/Folvane.StructTree.h"

namespace {

// Deeper levels are left out of the display (the tree itself caps loading deeper still).
constexpr int32_t kShownDepth = 64;
// Text kept per element for the panel's excerpt.
constexpr int32_t kTextLength = 200;

}  // namespace

TfvPdfStructureSource::TfvPdfStructureSource() = default;
TfvPdfStructureSource::~TfvPdfStructureSource() = default;

std::unique_ptr<TfvStructTree> TfvPdfStructureSource::Load(TfvDocument& ADocument)
{
  // The map points into the old FTree, so it is emptied before that tree goes. With FShown null,
  // Find refuses until this load is complete, also when Build raises halfway.
  FMap.clear();
  FShown = nullptr;
  FTree.reset();
  FDocument = nullptr;
  if (!ADocument.Pdf()) return nullptr;
  FTree = std::make_unique<TpdfStructTree>(ADocument.Pdf());
  auto shown = std::make_unique<TfvStructTree>();
  shown->Existed = FTree->Existed();
  Build(shown->Root, *FTree->Root(), 0);
  FDocument = &ADocument;
  FVersion = ADocument.Version();
  // Kept for comparing addresses; the caller owns the display tree, and Find does not dereference
  // it.
  FShown = shown.get();
  return shown;
}

void TfvPdfStructureSource::Build(TfvStructElement& AOut, TpdfStructElement& AIn, int32_t ADepth)
{
  // The address serves as key, so display elements must not move: kids are allocated one by one,
  // and growing Kids moves just their pointers.
  FMap[&AOut] = &AIn;
  AOut.StructType = AIn.StructType();
  AOut.StandardType = AIn.StandardType();
  AOut.Alt = AIn.Alt();
  // Taken before the depth limit applies, so HasKids can be true while Kids stays empty.
  AOut.HasKids = AIn.KidCount() > 0;
  if (!AIn.IsRoot()) {
    AOut.Text = FTree->ElementText(&AIn, kTextLength);
    AOut.Pages = AIn.Pages();
    // Bounds cover the first listed page alone, even for an element that spans several.
    if (!AOut.Pages.empty()) AOut.Bounds = FTree->ElementBounds(&AIn, AOut.Pages.front());
  }
  // The root has depth 0: elements at depth 64 are still filled in, their kids at 65 are not.
  if (ADepth >= kShownDepth) return;
  for (TpdfStructElement* kid : AIn.Elements()) {
    auto out = std::make_unique<TfvStructElement>();
    Build(*out, *kid, ADepth + 1);
    AOut.Kids.push_back(std::move(out));
  }
}

bool TfvPdfStructureSource::Find(const TfvDocument& ADocument, const TfvStructTree* ATree,
                                 const TfvStructElement* AElement, TpdfStructTree*& APdfTree,
                                 TpdfStructElement*& APdfElement) const
{
  APdfTree = nullptr;
  APdfElement = nullptr;
  if (!FTree || !ATree || ATree != FShown || &ADocument != FDocument || ADocument.Version() != FVersion) return false;
  const auto it = FMap.find(AElement);
  if (it == FMap.end()) return false;
  APdfTree = FTree.get();
  APdfElement = it->second;
  return true;
}
