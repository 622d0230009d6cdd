#pragma once
// What the content canvas needs of the logical structure tree when it tags content. The
// structure subsystem implements these interfaces; the canvas only calls them.
//
// Ownership: the canvas borrows elements and trees; they must outlive its tagged drawing.
// Errors: AddContent raises EpdfError for the root element.

#include <QString>

#include <cstdint>

class IpdfStructTree {
public:
  virtual ~IpdfStructTree() = default;
  // One more than the highest marked-content identifier used on the page for the owner (0 for
  // the page's own content), counting the tree and the page's marked content; 0 when none.
  virtual int32_t NextMcid(int32_t APageIndex, int32_t AOwner) = 0;
  // Forgets the cached marked content of the page (of all pages for a negative index).
  virtual void InvalidateContent(int32_t APageIndex) = 0;
};

class IpdfStructElement {
public:
  virtual ~IpdfStructElement() = default;
  virtual IpdfStructTree* Tree() const = 0;
  // The structure type, written as the marked-content tag.
  virtual QString StructType() const = 0;
  virtual bool IsRoot() const = 0;
  // Adds a marked-content kid at AIndex (negative or too large: at the end) and records the
  // identifier as used. Raises EpdfError "Inhalte gehören unter ein Strukturelement, nicht
  // unter die Wurzel." for the root.
  virtual void AddContent(int32_t APageIndex, int32_t AMcid, int32_t AOwner, int32_t AIndex) = 0;
};
