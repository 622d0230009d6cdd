#pragma once
// The contents of the window's side panels. The real panels live in a library above the
// window (they drive its page view), so the program installs them here with
// FvSetSidePanelInstaller before the window is built; without an installer (window tests) each
// kind gets a plain placeholder that shows its caption.
//
// UI thread only. The dock panels own the returned widgets.

#include "app/window/FolvaneApp.Main.h"

#include <functional>
#include <vector>

class TpdfOutlineItem;
struct TfvStructElement;
struct TfvStructTree;

// What the tag, bookmark and page commands ask of the side panels; each may be empty (the
// placeholders of window tests), which reads as "nothing selected".
struct TfvPanelQueries {
  std::function<std::vector<int32_t>()> SelectedPages;  // sorted; the current page when none
  std::function<TpdfOutlineItem*()> OutlineRoot;         // the bookmark panel's own tree
  std::function<TpdfOutlineItem*()> SelectedBookmark;
  std::function<TfvStructTree*()> TagsTree;              // the tags panel's loaded tree
  std::function<TfvStructElement*()> SelectedTag;
  std::function<void(TfvSidePanelKind, bool AForce)> RefreshPanel;
};

// The panels in the order of TfvSidePanelKind, and how the window keeps them current.
struct TfvSidePanelSet {
  QWidget* Panels[kFvSidePanelCount] = {};
  // The narrowest width that shows each panel's tool bar whole (0: no bar).
  int MinWidths[kFvSidePanelCount] = {};
  // Rebuild for the active document (only on a change unless AForce).
  std::function<void(bool AForce)> Refresh;
  // The active view's current page changed.
  std::function<void(int32_t APage)> PageChanged;
  TfvPanelQueries Queries;
  // The comments panel's selected annotation (page index, object number); false without one.
  std::function<bool(int32_t& APage, int32_t& ANum)> SelectedAnnotation;
  // The search panel runs its search, or with AIndex builds its folder index.
  std::function<void(bool AIndex)> StartSearch;
  // A read-only text panel holding AText, for results shown in the document area.
  std::function<QWidget*(const QString& AText)> CreateTextPanel;
  // The start page's list of recently opened files, most recent first.
  std::function<void(const QStringList& AFiles)> SetRecent;
};

using TfvSidePanelInstaller = std::function<TfvSidePanelSet(TfvHost& AHost)>;

void FvSetSidePanelInstaller(TfvSidePanelInstaller AInstaller);
bool FvHasSidePanelInstaller();

// The installer's panels, or the placeholders.
TfvSidePanelSet FvCreateSidePanels(TfvHost& AHost);

QWidget* FvCreateSidePanelContent(TfvSidePanelKind AKind);
