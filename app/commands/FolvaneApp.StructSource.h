#pragma once
// The tags panel's structure source over the document's own structure tree. Besides the
// display tree it keeps the editable tree it was built from, so that commands on the panel's
// selection change that tree and write it back (TpdfStructTree::Save).
//
// Only the tree of the latest Load is kept; it borrows the document, so Edit checks that the
// display tree is that latest one and that the document has not changed since.
// UI thread only.

#include "app/document/FolvaneApp.PanelSources.h"

#include <memory>
#include <unordered_map>

class TpdfStructElement;
class TpdfStructTree;

class TfvPdfStructureSource : public IfvStructureSource {
public:
  TfvPdfStructureSource();
  ~TfvPdfStructureSource() override;
  std::unique_ptr<TfvStructTree> Load(TfvDocument& ADocument) override;

  // The editable tree and element behind a display element of the latest loaded tree of
  // ADocument; false when the display tree is older or the document changed since.
  bool Find(const TfvDocument& ADocument, const TfvStructTree* ATree, const TfvStructElement* AElement,
            TpdfStructTree*& APdfTree, TpdfStructElement*& APdfElement) const;

private:
  void Build(TfvStructElement& AOut, TpdfStructElement& AIn, int32_t ADepth);

  std::unique_ptr<TpdfStructTree> FTree;
  const TfvDocument* FDocument = nullptr;
  int32_t FVersion = -1;
  const TfvStructTree* FShown = nullptr;
  std::unordered_map<const TfvStructElement*, TpdfStructElement*> FMap;
};
