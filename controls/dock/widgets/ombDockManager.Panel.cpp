/*
 * Keeps the state of a dockable panel and settles what happens to its widget when the panel goes
 * away. Content arrives either as a plain widget or as the host of a form whose children were
 * moved there, and both paths end in the private constructor. The setters here store a value and
 * report it through Changed(). The destructor chooses between handing controls back to a form,
 * deleting the content and merely letting go of it.
 */
#include "controls/dock/widgets/ombDockManager.Panel.h"

#include "platform/rtl/FvRtl.Format.h"

TombDockFormHost::TombDockFormHost(QWidget* AForm) : FForm(AForm), FHost(std::make_unique<QWidget>())
{
  FHost->setAttribute(Qt::WA_TransparentForMouseEvents, false);
  if (AForm->autoFillBackground()) {
    FHost->setAutoFillBackground(true);
    QPalette palette = FHost->palette();
    palette.setColor(QPalette::Window, AForm->palette().color(AForm->backgroundRole()));
    FHost->setPalette(palette);
  }
  FHost->resize(AForm->contentsRect().size());
  FHost->setContentsMargins(AForm->contentsMargins());
  if (AForm->isVisible()) AForm->hide();
  // The children are collected first and moved in a second pass, because setParent changes the
  // form's child list while it would be walked. Child windows such as dialogs stay with the form.
  for (QObject* child : AForm->children()) {
    if (auto* control = qobject_cast<QWidget*>(child); control && !control->isWindow()) FMoved.emplace_back(control);
  }
  for (const QPointer<QWidget>& control : FMoved) {
    // isHidden() asks for the widget's own flag; isVisible() would be false for all of them once
    // the form is hidden. setParent hides a widget, so the flag is read before the move and put
    // back after it.
    const bool visible = !control->isHidden();
    control->setParent(FHost.get());
    control->setVisible(visible);
  }
}

TombDockFormHost::~TombDockFormHost()
{
  Release();
}

void TombDockFormHost::Release()
{
  if (FForm) {
    for (const QPointer<QWidget>& control : FMoved) {
      // Controls that were destroyed or moved elsewhere in the meantime are left alone.
      if (!control || control->parentWidget() != FHost.get()) continue;
      const bool visible = !control->isHidden();
      control->setParent(FForm);
      control->setVisible(visible);
    }
  }
  FMoved.clear();
}

TombDockPanel::TombDockPanel(const QString& AId, QWidget* AContent, const QString& ACaption)
    : TombDockPanel(AId, AContent, ACaption, nullptr)
{
}

TombDockPanel::TombDockPanel(const QString& AId, QWidget* AContent, const QString& ACaption,
                             std::unique_ptr<TombDockFormHost> AFormHost)
{
  CheckDockId(AId);
  if (!AContent) throw EombDockError(FvFormat(QStringLiteral("Panel \"%s\" ohne Inhalt."), {AId}));
  FId = AId;
  FCaption = ACaption.isEmpty() ? AId : ACaption;
  FContent = AContent;
  FFormHost = std::move(AFormHost);
}

std::unique_ptr<TombDockPanel> TombDockPanel::CreateForForm(const QString& AId, QWidget* AForm, const QString& ACaption)
{
  if (!AForm) throw EombDockError(FvFormat(QStringLiteral("Panel \"%s\" ohne Formular."), {AId}));
  // Checked before the host is built, so a bad id fails while the form still has its controls and
  // its visibility.
  CheckDockId(AId);
  auto host = std::make_unique<TombDockFormHost>(AForm);
  QWidget* content = host->Host();
  // The panel takes the host; should it refuse, the host's destructor returns the controls.
  return std::unique_ptr<TombDockPanel>(
      new TombDockPanel(AId, content, ACaption.isEmpty() ? AForm->windowTitle() : ACaption, std::move(host)));
}

TombDockPanel::~TombDockPanel()
{
  if (FFormHost) {
    // The content is the host widget here, and FFormHost owns it. It leaves its parent, then
    // reset() returns the controls to the form and deletes it.
    if (FContent) FContent->setParent(nullptr);
    FFormHost.reset();
    return;
  }
  if (!FContent) return;
  if (OwnsContent) {
    delete FContent.data();
    return;
  }
  FContent->hide();
  FContent->setParent(nullptr);
}

void TombDockPanel::Detach()
{
  if (!FContent) return;
  FContent->hide();
  FContent->setParent(nullptr);
}

void TombDockPanel::Changed()
{
  if (OnChange) OnChange(*this);
}

void TombDockPanel::SetCaption(const QString& AValue)
{
  if (FCaption == AValue) return;
  FCaption = AValue;
  Changed();
}

void TombDockPanel::SetIcon(const QImage& AValue)
{
  FIcon = AValue;
  Changed();
}

void TombDockPanel::SetCanClose(bool AValue)
{
  if (FCanClose == AValue) return;
  FCanClose = AValue;
  Changed();
}

void TombDockPanel::SetShowHeader(bool AValue)
{
  if (FShowHeader == AValue) return;
  FShowHeader = AValue;
  Changed();
}

void TombDockPanel::SetAccentColor(uint32_t AValue)
{
  if (FAccentColor == AValue) return;
  FAccentColor = AValue;
  Changed();
}
