#pragma once
// The marked-content map of one page, shared by the tree's source files. Not for other units.

#include "pdf/structure/Folvane.StructTree.h"

#include <algorithm>
#include <map>

namespace fvstruct {

struct TBox {
  TpdfRect R;
  bool Valid = false;
  void Add(const TpdfRect& ARect)
  {
    if (!Valid) {
      R = ARect;
      Valid = true;
      return;
    }
    R.Left = std::min(R.Left, ARect.Left);
    R.Bottom = std::min(R.Bottom, ARect.Bottom);
    R.Right = std::max(R.Right, ARect.Right);
    R.Top = std::max(R.Top, ARect.Top);
  }
};

struct TContentEntry {
  std::vector<TpdfTextChar> Chars;
  TBox Box;
  bool TextDone = false;
  QString Text;
};

using TEntries = std::map<int64_t, TContentEntry>;

}  // namespace fvstruct

struct TpdfStructTree::TPageContent {
  fvstruct::TEntries Entries;
};
