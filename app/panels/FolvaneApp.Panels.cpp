/*
 * Provides the common base of the side panels and wires the concrete panels to the main window.
 * Refresh compares the host's active document and its version with what was shown last, then runs
 * the panel's DoRefresh or puts it off until the panel is shown. Toolbar buttons keep command and
 * icon in one tag string, from which a click sends the command to the host. FvUseSidePanels
 * registers an installer that creates the panels and gives the window callbacks on them, which do
 * nothing or return an empty answer once a panel is gone.
 */
#include "app/panels/FolvaneApp.Panels.h"

#include "app/document/FolvaneApp.Document.h"
#include "app/shell/FolvaneApp.I18n.h"
#include "app/window/FolvaneApp.Dialogs.h"
#include "app/window/FolvaneApp.SidePanels.h"
#include "controls/icons/ombRibbon.Glyphs.h"
#include "controls/ribbon/ombToolBar.h"
#include "platform/rtl/FvRtl.Exception.h"

#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Name of the dynamic property in which both tag functions keep the string on the widget.
const char* const kTagProperty = "fvTagString";

// Fills only the callbacks left empty, so a panel can call either one without testing it first.
TfvPanelServices WithDefaults(TfvPanelServices AServices)
{
  if (!AServices.SelectFolder) AServices.SelectFolder = FvSelectFolder;
  if (!AServices.Info) AServices.Info = FvInfo;
  return AServices;
}

}  // namespace

// A null widget and a widget that never got a tag both give an empty string. FvSetTagString, in
// contrast, needs a real widget.
QString FvTagString(const QWidget* AWidget)
{
  return AWidget ? AWidget->property(kTagProperty).toString() : QString();
}

void FvSetTagString(QWidget* AWidget, const QString& ATag) { AWidget->setProperty(kTagProperty, ATag); }

void FvDrawGlyph(const QWidget* AControl, QPainter* ACanvas, const QRectF& ARect, const QString& AGlyph,
                 uint32_t AColor, double AOpacity)
{
  if (AGlyph.isEmpty() || !ACanvas) return;
  const double s = ControlDeviceScale(AControl);
  const double side = std::min(ARect.width(), ARect.height());
  // The side is rounded down to whole device pixels, at least one, so that the bitmap is drawn
  // without scaling. A side of 15 at scale 1.5 is 22.5 pixels: n becomes 22 and the drawn side e
  // about 14.67.
  const int n = std::max(1, int(std::floor(side * s)));
  const double e = n / s;
  const QRectF square = SnapRectToPixels(
      QRectF(ARect.left() + (ARect.width() - e) / 2, ARect.top() + (ARect.height() - e) / 2, e, e), s);
  const QImage* bitmap = GlyphBitmapSquare(AGlyph, {QStringLiteral("RibbonIconsColor")}, n, AColor, FvGlyphBaseOn(FvPalette().Inhalt));
  if (!bitmap || bitmap->isNull()) return;
  ACanvas->save();
  ACanvas->setOpacity(AOpacity);
  // The bitmap already has the size of the target in device pixels; smoothing would only blur its
  // edges.
  ACanvas->setRenderHint(QPainter::SmoothPixmapTransform, false);
  ACanvas->drawImage(square, *bitmap);
  ACanvas->restore();
}

TfvPanel::TfvPanel(QWidget* AParent, TfvHost* AHost) : QWidget(AParent), FHost(AHost), FPalette(kFvPaletteHell)
{
  FServices = WithDefaults({});
  setAutoFillBackground(true);
  FColumn = new QVBoxLayout(this);
  FColumn->setContentsMargins(0, 0, 0, 0);
  FColumn->setSpacing(0);
  FBar = new TombToolBar(this);
  FBar->SetShowGrip(false);
  FBar->setFixedHeight(30);
  // Stays hidden until AddToolButton shows it, so panels without commands have no empty bar.
  FBar->hide();
  FColumn->addWidget(FBar);
  // Panels override ApplyTheme; the derived constructors apply the palette again once their
  // parts exist.
  TfvPanel::ApplyTheme(FvPalette());
}

TfvPanel::~TfvPanel() = default;

// Replaces the whole set: a callback left empty falls back to the default, not to the one set
// before.
void TfvPanel::SetServices(TfvPanelServices AServices) { FServices = WithDefaults(std::move(AServices)); }

void TfvPanel::Refresh(bool AForce)
{
  TfvDocument* doc = FHost ? FHost->ActiveDocument() : nullptr;
  const int32_t v = doc ? doc->Version() : -1;
  if (!AForce && doc == FShownDoc && v == FShownVersion) return;
  // Noted before the rebuild runs, so a rebuild that fails is not repeated, nor its error shown
  // again, by each Refresh(false); it takes a change or AForce.
  FShownDoc = doc;
  FShownVersion = v;
  FPending = FWaitWhileHidden && !isVisible();
  if (FPending) return;
  try {
    DoRefresh();
  } catch (const Exception& E) {
    if (FHost) FHost->ShowError(E.Message());
  }
}

void TfvPanel::showEvent(QShowEvent* AEvent)
{
  QWidget::showEvent(AEvent);
  // Forced, because the change was already noted as shown when the rebuild was put off;
  // Refresh(false) would return at once.
  if (FPending) Refresh(true);
}

// If version 5 is shown and the panel's own edit raises it to 6, noting 6 here makes the next
// Refresh(false) return early. Without a document it notes -1, as Refresh does.
void TfvPanel::MarkShown(TfvDocument* ADocument)
{
  FShownDoc = ADocument;
  FShownVersion = ADocument ? ADocument->Version() : -1;
}

void TfvPanel::ApplyTheme(const TfvPalette& APalette)
{
  FPalette = APalette;
  QPalette pal = palette();
  pal.setColor(QPalette::Window, QColor::fromRgba(APalette.Inhalt));
  setPalette(pal);
  if (FBar) {
    // The bar sits on the panel's content colour, which stays light in the dark style too.
    FBar->Theme()->SetMode(QColor::fromRgba(APalette.Inhalt).lightnessF() < 0.5 ? ttmDark : ttmLight);
    FBar->update();
  }
}

// The tag joins both parts, for example "outline.add|bookmark": the click takes what stands before
// the bar, the painter what follows it. A command must therefore not contain "|". Both read the
// tag when they run, so changing it later changes the button.
TombToolButton* TfvPanel::AddToolButton(const QString& AGlyph, const QString& AHint, const QString& ACommand)
{
  FBar->show();
  TombToolButton* b = FBar->AddButton(AHint, [this](TombToolButton* AButton) {
    const QString tag = FvTagString(AButton);
    if (FHost) FHost->Execute(tag.section(u'|', 0, 0));
  });
  FvSetTagString(b, ACommand + u'|' + AGlyph);
  b->SetOnPaintGlyph([](TombToolButton* AButton, QPainter* ACanvas, QRectF& ARect, TAlphaColor AColor, float AOpacity) {
    const QString tag = FvTagString(AButton);
    const int bar = tag.indexOf(u'|');
    if (bar < 0) return;
    FvDrawGlyph(AButton, ACanvas, ARect, tag.mid(bar + 1), AColor, AOpacity);
  });
  return b;
}

// The order is a contract: FvUseSidePanels fills the window's panel array by these positions, and
// RefreshPanel uses a TfvSidePanelKind value as an index into the same list.
std::vector<TfvPanel*> TfvSidePanels::All() const
{
  return {Start, Thumbs, Outline, Tags, Layers, Preview, Search, Attachments, Annotations, Invoice, Properties};
}

TfvSidePanels FvInstallSidePanels(TfvHost& AHost, const TfvDockPanel& ADock, const TfvPanelServices& AServices)
{
  TfvSidePanels p;
  // Generic in the panel type, so each field gets its concrete pointer back. The services are set
  // before the dock sees the panel.
  auto add = [&](auto* APanel, const char* AId, const QString& ACaption) {
    APanel->SetServices(AServices);
    // With an empty ADock the panels stay without a parent, and the caller has to pass them on, as
    // FvUseSidePanels does through its set.
    if (ADock) ADock(QString::fromLatin1(AId), ACaption, APanel);
    return APanel;
  };
  p.Start = add(new TfvStartPanel(nullptr, &AHost), "start", FvTr("Start"));
  p.Thumbs = add(new TfvThumbPanel(nullptr, &AHost), "thumbs", FvTr("Seiten"));
  p.Outline = add(new TfvOutlinePanel(nullptr, &AHost), "outline", FvTr("Lesezeichen"));
  p.Tags = add(new TfvTagsPanel(nullptr, &AHost), "tags", FvTr("Tags"));
  p.Layers = add(new TfvLayersPanel(nullptr, &AHost), "layers", FvTr("Ebenen"));
  p.Preview = add(new TfvPreviewPanel(nullptr, &AHost), "preview", FvTr("Ausgabevorschau"));
  // Collecting the inks walks every page: done when the panel comes into sight.
  p.Preview->SetWaitWhileHidden(true);
  p.Search = add(new TfvSearchPanel(nullptr, &AHost), "search", FvTr("Suche"));
  p.Attachments = add(new TfvAttachPanel(nullptr, &AHost), "attachments", FvTr("Anhänge"));
  p.Annotations = add(new TfvAnnotPanel(nullptr, &AHost), "annotations", FvTr("Kommentare"));
  p.Invoice = add(new TfvInvoicePanel(nullptr, &AHost), "invoice", FvTr("E-Rechnung"));
  p.Properties = add(new TfvPropsPanel(nullptr, &AHost), "properties", FvTr("Eigenschaften"));
  // Its page count needs the page list, which the page view builds after the first page.
  p.Properties->SetWaitWhileHidden(true);
  return p;
}

void FvUseSidePanels()
{
  // Only registers the function; no panel exists until it is called with a host.
  FvSetSidePanelInstaller([](TfvHost& AHost) {
    TfvSidePanelSet set;
    // The window's dialogs, so that scripted runs answer them too.
    TfvPanelServices services;
    services.SelectFolder = [](const QString& ATitle, QString& AFolder) { return FvSelectFolder(ATitle, AFolder); };
    services.Info = [](const QString& AText) { FvInfo(AText); };
    const TfvSidePanels panels = FvInstallSidePanels(AHost, {}, services);
    const std::vector<TfvPanel*> all = panels.All();
    // The callbacks below may be called after a panel was destroyed; a QPointer turns null then,
    // where a plain pointer would dangle.
    std::vector<QPointer<TfvPanel>> guarded;
    for (size_t i = 0; i < all.size() && i < size_t(kFvSidePanelCount); ++i) {
      set.Panels[i] = all[i];
      // Tests isHidden() because the panels are not on screen yet and isVisible() would be false
      // for all of them. Panels without buttons keep the width the set starts with.
      if (const TombToolBar* bar = all[i]->Bar(); bar && !bar->isHidden()) set.MinWidths[i] = int(bar->ContentWidth());
      guarded.emplace_back(all[i]);
    }
    set.Refresh = [guarded](bool AForce) {
      for (const QPointer<TfvPanel>& p : guarded)
        if (p) p->Refresh(AForce);
    };
    QPointer<TfvThumbPanel> thumbs(panels.Thumbs);
    set.PageChanged = [thumbs](int32_t APage) {
      if (thumbs) thumbs->CurrentPageChanged(APage);
    };
    // The selections the tag, bookmark and page commands work on.
    QPointer<TfvOutlinePanel> outline(panels.Outline);
    QPointer<TfvTagsPanel> tags(panels.Tags);
    set.Queries.SelectedPages = [thumbs] { return thumbs ? thumbs->SelectedPages() : std::vector<int32_t>(); };
    // The panel's tree is the commands' to edit; it is written back and then rebuilt.
    set.Queries.OutlineRoot = [outline] { return outline ? const_cast<TpdfOutlineItem*>(outline->Root()) : nullptr; };
    // Points into the outline the panel owns, so a command must not keep it across a refresh; the
    // same holds for the selected tag.
    set.Queries.SelectedBookmark = [outline] { return outline ? outline->SelectedItem() : nullptr; };
    set.Queries.TagsTree = [tags] { return tags ? tags->Tree() : nullptr; };
    set.Queries.SelectedTag = [tags] { return tags ? tags->SelectedElement() : nullptr; };
    set.Queries.RefreshPanel = [guarded](TfvSidePanelKind AKind, bool AForce) {
      // A kind beyond the list, or one whose panel is gone, is ignored.
      if (size_t(AKind) < guarded.size() && guarded[size_t(AKind)]) guarded[size_t(AKind)]->Refresh(AForce);
    };
    QPointer<TfvAnnotPanel> annots(panels.Annotations);
    // Once the panel is gone this returns false and leaves both outputs untouched.
    set.SelectedAnnotation = [annots](int32_t& APage, int32_t& ANum) { return annots && annots->Selected(APage, ANum); };
    QPointer<TfvStartPanel> start(panels.Start);
    set.SetRecent = [start](const QStringList& AFiles) {
      if (start) start->SetRecent(AFiles);
    };
    QPointer<TfvSearchPanel> search(panels.Search);
    TfvHost* host = &AHost;
    // Makes a new panel per call, without a parent, so the receiver has to take it over. It keeps
    // the default services, and the host must outlive it.
    set.CreateTextPanel = [host](const QString& AText) {
      auto* panel = new TfvTextPanel(nullptr, host);
      panel->SetText(AText);
      return static_cast<QWidget*>(panel);
    };
    set.StartSearch = [search](bool AIndex) {
      if (!search) return;
      if (AIndex)
        search->BuildIndex();
      else
        search->RunSearch();
    };
    return set;
  });
}
