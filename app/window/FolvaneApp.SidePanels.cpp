/*
 * Supplies the window's side panels from one stored installer function, or builds a caption label
 * for each kind while that function is empty.
 */
#include "app/window/FolvaneApp.SidePanels.h"

#include "app/shell/FolvaneApp.I18n.h"

#include <QLabel>
#include <QVBoxLayout>

namespace {

TfvSidePanelInstaller& Installer()
{
  // Built on first use, so an installer may be set even during static initialisation.
  static TfvSidePanelInstaller installer;
  return installer;
}

}  // namespace

void FvSetSidePanelInstaller(TfvSidePanelInstaller AInstaller) { Installer() = std::move(AInstaller); }

bool FvHasSidePanelInstaller() { return bool(Installer()); }

TfvSidePanelSet FvCreateSidePanels(TfvHost& AHost)
{
  if (Installer()) return Installer()(AHost);
  TfvSidePanelSet set;
  // Only Panels is filled here: the widths stay 0 and the callbacks stay empty, so test a callback
  // before calling it.
  for (int i = 0; i < kFvSidePanelCount; ++i) set.Panels[i] = FvCreateSidePanelContent(TfvSidePanelKind(i));
  return set;
}

QWidget* FvCreateSidePanelContent(TfvSidePanelKind AKind)
{
  auto* w = new QWidget;
  w->setObjectName(FvSidePanelId(AKind));
  auto* layout = new QVBoxLayout(w);
  auto* label = new QLabel(FvSidePanelCaption(AKind), w);
  label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  label->setWordWrap(true);
  layout->addWidget(label);
  layout->addStretch(1);
  return w;
}
