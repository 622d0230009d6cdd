#include "app/window/FolvaneApp.SidePanels.h"

#include "app/shell/FolvaneApp.I18n.h"

#include <QLabel>
#include <QVBoxLayout>

QWidget* FvCreateSidePanelContent(TfvSidePanelKind AKind, TfvMainHost* AHost)
{
  (void)AHost;  // the real panels reach the window through it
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
