// The start page: banner, quick-start tiles, recent files and a tip, laid out for the width.
#include "app/panels/FolvaneApp.Panels.h"

#include "app/shell/FolvaneApp.Branding.h"
#include "app/shell/FolvaneApp.I18n.h"
#include "controls/icons/ombRibbon.Glyphs.h"

#include <QEvent>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// Colours in this panel are 0xAARRGGBB, the order QColor::fromRgba reads, so the first byte is the
// opacity.
constexpr uint32_t kHeroFrom = 0xFF2B579A;
constexpr uint32_t kHeroTo = 0xFF1B78C2;

// One quick-start tile. Title and Text are UTF-8 and pass through FvTr when the tile is built;
// Icon and Command are read as Latin-1, and Command becomes the tile's tag.
struct TTileInfo {
  const char* Icon;
  const char* Title;
  const char* Text;
  const char* Command;
};

QFont SizedFont(const QFont& ABase, double ASize, bool ABold)
{
  QFont f = ABase;
  // Pixel sizes are whole numbers in Qt and must be above 0. Halves round away from zero, so 12.5
  // becomes 13.
  f.setPixelSize(std::max(1, int(std::lround(ASize))));
  f.setBold(ABold);
  return f;
}

void SetTextColor(QWidget* AWidget, uint32_t AColor)
{
  // Changes the one role a label draws its text with and keeps the rest of the widget's palette.
  QPalette pal = AWidget->palette();
  pal.setColor(QPalette::WindowText, QColor::fromRgba(AColor));
  AWidget->setPalette(pal);
}

}  // namespace

// Pure arithmetic without widgets: S is the viewport width, ATitleWidth26 the title's width at 26
// pixels and ASubWidth the subtitle's width on a single line. X is only reported; the rectangles
// start at 0 and LayoutPage adds the offset afterwards.
TfvStartLayout FvStartLayout(double S, double ATitleWidth26, double ASubWidth, int32_t ATiles, int32_t ARecent,
                             double ATileHeight)
{
  TfvStartLayout l;
  // The page is 320 to 980 wide with at least 24 at the left. A viewport of 1200 gives W 980 and X
  // 110, one of 700 gives 652 and 24, and one of 300 still gives 320.
  l.W = std::min(980.0, std::max(320.0, S - 48));
  l.X = std::max(24.0, (S - l.W) / 2);
  l.Logo = l.W >= 520;
  // The logo label ends at 36 + 104 = 140, so text at 168 keeps a gap of 28. Without the logo 28
  // is the plain left margin.
  const double L = l.Logo ? 168 : 28;
  l.TextLeft = L;
  const double TW = std::max(120.0, l.W - L - 24);
  l.TextWidth = TW;
  // A title that is too wide shrinks in proportion, but not below 16. With W 652, TW is 460, and a
  // title measured at 520 gets 460 * 26 / 520 = 23.
  l.TitleSize = ATitleWidth26 > TW ? std::max(16.0, std::trunc(TW * 26 / ATitleWidth26)) : 26;
  // Title, Sub, Primary and Secondary are relative to the banner, because their widgets are its
  // children; Hero and the captions below are relative to the page.
  l.Title = QRectF(L, 34, TW, l.TitleSize + 12);
  // Wrapping leaves line ends unused, so 8 % is added before dividing. A subtitle of 900 in a
  // width of 460 gives 972 / 460, rounded up to 3 lines.
  const double lines = std::ceil(ASubWidth * 1.08 / TW);
  const double subH = lines * 17.5 + 4;
  l.Sub = QRectF(L, l.Title.bottom() + 2, TW, subH);
  const double B = l.Sub.bottom() + 10;
  // Two buttons and their gap of 12 share the text width. At the narrowest, TW is 268 and each
  // button gets 128; from a TW of 348 on they stay at 168.
  const double BW = std::min(168.0, (TW - 12) / 2);
  l.Primary = QRectF(L, B, BW, 34);
  l.Secondary = QRectF(L + BW + 12, B, BW, 34);
  // The minimum of 172 leaves the logo, which ends at 136, 36 of space below it.
  const double H = std::max(172.0, B + 34 + 24);
  l.Hero = QRectF(0, 28, l.W, H);
  double y = 28 + H + 30;
  l.QuickCaption = QRectF(0, y, l.W, 24);
  y += 32;
  // A tile takes 232 plus a gap of 12. The last one in a row needs no gap, so 12 is added to the
  // width first: 980 holds 992 / 244 = 4 columns, 652 holds 2.
  l.Columns = std::max(1, int32_t(std::trunc((l.W + 12) / 244)));
  // Division rounded up: 4 tiles in 3 columns need (4 + 3 - 1) / 3 = 2 rows.
  const int32_t rows = (ATiles + l.Columns - 1) / l.Columns;
  const double tileStep = std::max(96.0, ATileHeight) + 12;
  // The gap below the last row is taken off again; two rows of 96 give 2 * 108 - 12 = 204.
  l.Tiles = QRectF(0, y, l.W, rows * tileStep - 12);
  y += l.Tiles.height() + 30;
  l.RecentCaption = QRectF(0, y, l.W, 24);
  y += 32;
  // Rows are 52 high with a gap of 6 and relative to RecentBox, not to the page.
  for (int32_t i = 0; i < ARecent; ++i) l.RecentRows.emplace_back(0, i * 58, l.W, 52);
  // With no recent files the box still keeps 30 for the note that the list is empty.
  const double box = ARecent > 0 ? ARecent * 58 : 30;
  l.RecentBox = QRectF(0, y, l.W, box);
  y += box + 20;
  l.Tip = QRectF(0, y, l.W, 20);
  y += 40;
  l.Height = y;
  return l;
}

// A rounded rectangle that may carry a command: buttons, tiles, rows and the banner.
class TfvStartPanel::TRect : public QWidget {
public:
  TRect(QWidget* AParent, TfvStartPanel* AOwner, double ARadius) : QWidget(AParent), FOwner(AOwner), FRadius(ARadius) {}
  // A Stroke of 0 means no outline, and Gradient makes the painting ignore Fill. These fields are
  // written directly, so whoever changes one has to call update().
  uint32_t Fill = 0, Stroke = 0;
  bool Gradient = false;
  bool Clickable = false;
  double Opacity = 1;
  // Optional; receives the rectangle itself and true on entering, false on leaving.
  std::function<void(TRect*, bool)> OnHover;

protected:
  void paintEvent(QPaintEvent*) override
  {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(Opacity);
    QPainterPath path;
    // Moving the edge in by half a pixel puts a one-pixel pen on pixel centres, so the outline is
    // sharp and not cut off at the widget's border.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    path.addRoundedRect(r, FRadius, FRadius);
    if (Gradient) {
      QLinearGradient g(r.topLeft(), r.bottomRight());
      g.setColorAt(0, QColor::fromRgba(kHeroFrom));
      g.setColorAt(1, QColor::fromRgba(kHeroTo));
      p.fillPath(path, g);
      // Keeps the decorative ellipse, which starts outside the widget, within the rounded corners.
      p.setClipPath(path);
      p.setPen(Qt::NoPen);
      p.setBrush(QColor::fromRgba(0x2200A7E1));
      p.drawEllipse(QRectF(-40, -70, 260, 260));
    } else {
      p.fillPath(path, QColor::fromRgba(Fill));
    }
    if (Stroke) {
      p.setPen(QColor::fromRgba(Stroke));
      p.drawPath(path);
    }
  }
  void enterEvent(QEnterEvent*) override
  {
    if (OnHover) OnHover(this, true);
  }
  void leaveEvent(QEvent*) override
  {
    if (OnHover) OnHover(this, false);
  }
  void mouseReleaseEvent(QMouseEvent* AEvent) override
  {
    // Letting go of the button outside the rectangle calls the click off.
    if (!Clickable || !rect().contains(AEvent->position().toPoint())) return;
    // The command is the widget's tag, read at the moment of the click. An empty tag does nothing.
    const QString tag = FvTagString(this);
    if (!tag.isEmpty() && FOwner->Host()) FOwner->Host()->Execute(tag);
  }

private:
  TfvStartPanel* FOwner;
  double FRadius;
};

TfvStartPanel::TfvStartPanel(QWidget* AParent, TfvHost* AHost) : TfvPanel(AParent, AHost)
{
  FScroll = new QScrollArea(this);
  FScroll->setFrameShape(QFrame::NoFrame);
  // LayoutPage sets the content's size itself, so the scroll area must not stretch it.
  FScroll->setWidgetResizable(false);
  FScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  FScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  FScroll->viewport()->setAutoFillBackground(false);
  Column()->addWidget(FScroll, 1);
  FContent = new QWidget;
  FContent->setAutoFillBackground(false);
  FScroll->setWidget(FContent);
  // The viewport also changes width when the vertical scroll bar comes or goes, which the panel's
  // own resizeEvent does not report.
  FScroll->viewport()->installEventFilter(this);

  FHero = new TRect(FContent, this, 14);
  FHero->Gradient = true;
  const QString logoSvg = FvLogoSvgSource();
  auto* logo = new QLabel(FHero);
  logo->setGeometry(36, 32, 104, 104);
  logo->setAttribute(Qt::WA_TransparentForMouseEvents);
  // Drawn at 208 pixels and marked with a ratio of 2, the image covers the 104 units of the label
  // and stays sharp on dense screens. Without an image the label stays empty.
  if (std::unique_ptr<QImage> image = RenderSvgText(logoSvg, 208, 208)) {
    image->setDevicePixelRatio(2);
    logo->setPixmap(QPixmap::fromImage(*image));
  }
  FLogo = logo;
  FTitle = static_cast<QLabel*>(MakeLabel(FHero, FvTrFmt("Willkommen bei %s", {QStringLiteral("Folvane")}), 26, true,
                                          0xFFFFFFFF, false));
  FSub = static_cast<QLabel*>(MakeLabel(
      FHero,
      FvTr("PDF ansehen, bearbeiten und E-Rechnungen prüfen") + QStringLiteral(" – ") +
          FvTr("ZUGFeRD, Factur-X, XRechnung, Peppol und alle europäischen Formate, PDF/A für das Archiv."),
      12.5, false, 0xFFD8EDFF, true));
  auto makeButton = [this](const QString& AText, const QString& ACommand, bool APrimary) {
    auto* b = new TRect(FHero, this, 8);
    b->Clickable = true;
    b->setCursor(Qt::PointingHandCursor);
    FvSetTagString(b, ACommand);
    // The secondary button is a translucent white, so the banner's gradient shows through.
    b->Fill = APrimary ? 0xFFFFFFFF : 0x1FFFFFFF;
    b->Stroke = APrimary ? 0 : 0xB0FFFFFF;
    auto* label = static_cast<QLabel*>(MakeLabel(b, AText, 13, true, APrimary ? kHeroFrom : 0xFFFFFFFF, false));
    label->setAlignment(Qt::AlignCenter);
    // The opacity applies to this rectangle's own painter only; the label on top is a separate
    // widget and keeps its full strength.
    b->OnHover = [label](TRect* ARect, bool AIn) {
      ARect->Opacity = AIn ? 0.88 : 1;
      ARect->update();
      (void)label;
    };
    return b;
  };
  FPrimary = makeButton(FvTr("PDF öffnen …"), QStringLiteral("file.open"), true);
  FSecondary = makeButton(FvTr("Neues leeres PDF"), QStringLiteral("file.new"), false);

  FQuickCaption = static_cast<QLabel*>(MakeLabel(FContent, FvTr("Schnellstart"), 15, true, FPalette.Text, false));
  FRecentCaption = static_cast<QLabel*>(MakeLabel(FContent, FvTr("Zuletzt geöffnet"), 15, true, FPalette.Text, false));
  FTip = static_cast<QLabel*>(MakeLabel(FContent,
                                        FvTr("Tipp: Strg+O öffnet eine Datei, Strg+Mausrad ändert den Zoom; der "
                                             "Schieber unten rechts stellt die Anzeigegröße der Oberfläche ein."),
                                        11, false, FPalette.TextGedaempft, false));
  FTiles = new QWidget(FContent);
  static const TTileInfo kTiles[] = {
      {"folder_open",
       "PDF öffnen",  // fvtr
       "PDF-Dateien und XML-Rechnungen öffnen, ansehen und bearbeiten.",  // fvtr
       "file.open"},
      {"document_add",
       "Neues PDF",  // fvtr
       "Ein leeres A4-Dokument anlegen und mit Text, Bildern und Anmerkungen füllen.",  // fvtr
       "file.new"},
      {"checkmark_circle",
       "E-Rechnung prüfen",  // fvtr
       "XRechnung, ZUGFeRD, Factur-X, Peppol, FatturaPA … öffnen und nach EN 16931 prüfen.",  // fvtr
       "file.open"},
      {"document_pdf",
       "PDF/A für das Archiv",  // fvtr
       "Dokument öffnen und als PDF/A-1 bis PDF/A-4 speichern (Datei → Kopie als PDF/A).",  // fvtr
       "file.open"},
  };
  for (const TTileInfo& info : kTiles) {
    auto* tile = new TRect(FTiles, this, 10);
    tile->Clickable = true;
    tile->setCursor(Qt::PointingHandCursor);
    tile->resize(232, 96);
    FvSetTagString(tile, QString::fromLatin1(info.Command));
    // Only a coloured background for the icon: not clickable and transparent to the mouse, so
    // clicks on it reach the tile. Its tag is a marker for ApplyTheme, not a command.
    auto* iconBack = new TRect(tile, this, 10);
    iconBack->setGeometry(14, 16, 40, 40);
    iconBack->setAttribute(Qt::WA_TransparentForMouseEvents);
    FvSetTagString(iconBack, QStringLiteral("icon"));
    auto* icon = new QLabel(iconBack);
    icon->setGeometry(8, 8, 24, 24);
    icon->setScaledContents(true);
    if (const QImage* bitmap = GlyphBitmapSquare(QString::fromLatin1(info.Icon), {QStringLiteral("RibbonIconsColor")},
                                                 48, FPalette.Akzent, FvGlyphBaseOn(FvPalette().Inhalt)))
      icon->setPixmap(QPixmap::fromImage(*bitmap));
    QWidget* title = MakeLabel(tile, FvTr(QString::fromUtf8(info.Title)), 13, true, FPalette.Text, false);
    title->setGeometry(66, 14, 156, 20);
    FvSetTagString(title, QStringLiteral("title"));
    QWidget* text = MakeLabel(tile, FvTr(QString::fromUtf8(info.Text)), 11, false, FPalette.TextGedaempft, true);
    text->setGeometry(66, 36, 156, 54);
    FvSetTagString(text, QStringLiteral("text"));
    // The palette is read when the hover happens, so the colours follow a theme change without new
    // handlers.
    tile->OnHover = [this](TRect* ARect, bool AIn) {
      ARect->Fill = AIn ? FPalette.Hover : FPalette.Sekundaer;
      ARect->Stroke = AIn ? FPalette.Akzent : FPalette.Rahmen;
      ARect->update();
    };
    FTileList.push_back(tile);
  }
  FRecentBox = new QWidget(FContent);
  FEmpty = static_cast<QLabel*>(MakeLabel(FRecentBox, FvTr("Noch keine Dateien geöffnet."), 12, false,
                                          FPalette.TextGedaempft, false));
  FEmpty->setGeometry(0, 4, 600, 24);
  // ApplyTheme, RebuildRecent and LayoutPage return early until this is set, because they use
  // widgets created further up in the constructor. It has to come after the last of them and
  // before the calls below.
  FBuilt = true;
  ApplyTheme(FPalette);
  LayoutPage();
}

TfvStartPanel::~TfvStartPanel() = default;

QWidget* TfvStartPanel::MakeLabel(QWidget* AParent, const QString& AText, double ASize, bool ABold, uint32_t AColor,
                                  bool AWrap)
{
  auto* label = new QLabel(AText, AParent);
  // Labels let the mouse through, so hovering and clicking reach the rectangle they lie on.
  label->setAttribute(Qt::WA_TransparentForMouseEvents);
  label->setFont(SizedFont(label->font(), ASize, ABold));
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  label->setWordWrap(AWrap);
  SetTextColor(label, AColor);
  return label;
}

void TfvStartPanel::ApplyTheme(const TfvPalette& APalette)
{
  // The base class goes first; RebuildRecent at the end takes its colours from FPalette, not from
  // the argument.
  TfvPanel::ApplyTheme(APalette);
  if (!FBuilt) return;
  SetTextColor(FQuickCaption, APalette.Text);
  SetTextColor(FRecentCaption, APalette.Text);
  SetTextColor(FEmpty, APalette.TextGedaempft);
  SetTextColor(FTip, APalette.TextGedaempft);
  for (TRect* tile : FTileList) {
    tile->Fill = APalette.Sekundaer;
    tile->Stroke = APalette.Rahmen;
    for (QWidget* child : tile->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      const QString tag = FvTagString(child);
      // The cast holds because the tag "icon" is given only to the TRect behind a tile's icon. A
      // new child with that tag would have to be a TRect too.
      if (tag == u"icon") static_cast<TRect*>(child)->Fill = APalette.Auswahl;
      if (tag == u"title") SetTextColor(child, APalette.Text);
      if (tag == u"text") SetTextColor(child, APalette.TextGedaempft);
    }
    tile->update();
  }
  // The rows are built anew instead of recoloured, so their icons are also drawn in the new accent
  // colour.
  RebuildRecent();
}

QString TfvStartPanel::RecentIcon(int32_t AIndex) const
{
  // value() gives an empty string for an index outside the list, which ends up with the PDF icon.
  return FRecentFiles.value(AIndex).endsWith(QStringLiteral(".xml"), Qt::CaseInsensitive) ? QStringLiteral("code")
                                                                                           : QStringLiteral("document_pdf");
}

void TfvStartPanel::SetRecent(const QStringList& AFiles)
{
  FRecentFiles = AFiles;
  RebuildRecent();
}

void TfvStartPanel::OpenRecent(int32_t AIndex)
{
  if (AIndex < 0 || AIndex >= RecentCount()) return;
  FHost->Execute(QStringLiteral("file.openpath:") + FRecentFiles[AIndex]);
}

void TfvStartPanel::RebuildRecent()
{
  if (!FBuilt) return;
  FRecentBox->setUpdatesEnabled(false);
  // Deleted at once, so pointers from an earlier Clickables() call become invalid here.
  for (TRect* row : FRecentRows) delete row;
  FRecentRows.clear();
  for (int32_t i = 0; i < RecentCount(); ++i) {
    const QString& path = FRecentFiles[i];
    auto* row = new TRect(FRecentBox, this, 8);
    row->Clickable = true;
    row->setCursor(Qt::PointingHandCursor);
    FvSetTagString(row, QStringLiteral("file.openpath:") + path);
    row->setToolTip(path);
    row->Fill = FPalette.Sekundaer;
    row->Stroke = FPalette.Rahmen;
    auto* icon = new QLabel(row);
    icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    icon->setGeometry(14, 14, 24, 24);
    icon->setScaledContents(true);
    if (const QImage* bitmap = GlyphBitmapSquare(RecentIcon(i), {QStringLiteral("RibbonIconsColor")}, 48,
                                                 FPalette.Akzent, FvGlyphBaseOn(FvPalette().Inhalt)))
      icon->setPixmap(QPixmap::fromImage(*bitmap));
    const QFileInfo info(path);
    QWidget* name = MakeLabel(row, info.fileName(), 13, true, FPalette.Text, false);
    name->setGeometry(50, 8, 800, 20);
    FvSetTagString(name, QStringLiteral("title"));
    QWidget* folder = MakeLabel(row, info.path(), 11, false, FPalette.TextGedaempft, false);
    folder->setGeometry(50, 28, 800, 18);
    FvSetTagString(folder, QStringLiteral("text"));
    row->OnHover = [this](TRect* ARect, bool AIn) {
      ARect->Fill = AIn ? FPalette.Hover : FPalette.Sekundaer;
      ARect->Stroke = AIn ? FPalette.Akzent : FPalette.Rahmen;
      ARect->update();
    };
    // A child added to a parent that is already visible stays hidden until it is shown explicitly.
    row->show();
    FRecentRows.push_back(row);
  }
  FEmpty->setVisible(FRecentFiles.isEmpty());
  FRecentBox->setUpdatesEnabled(true);
  // The number of rows decides the height of the box and the place of the tip below it, so the
  // whole page is laid out again.
  LayoutPage();
}

// Buttons first, then tiles, then recent files, each group in display order. The widgets remain
// owned by the panel.
std::vector<QWidget*> TfvStartPanel::Clickables() const
{
  std::vector<QWidget*> all{FPrimary, FSecondary};
  all.insert(all.end(), FTileList.begin(), FTileList.end());
  all.insert(all.end(), FRecentRows.begin(), FRecentRows.end());
  return all;
}

void TfvStartPanel::LayoutPage()
{
  if (!FBuilt || !FScroll || !FContent) return;
  const double S = FScroll->viewport()->width();
  // Measured at 26 whatever size the title has now; an already shrunken font would give a
  // different width and upset the scaling in FvStartLayout.
  const QFontMetricsF titleMetrics(SizedFont(FTitle->font(), 26, true));
  const QFontMetricsF subMetrics(SizedFont(FSub->font(), 12.5, false));
  // A tile keeps its width; it grows downwards when its description needs more than its
  // three lines (measured in the label's own font), so no text is cut.
  double tileHeight = 96;
  // The wrapped description starts at 36 and keeps 6 free below. If the longest one needs 70 at a
  // width of 156, all tiles become 36 + 70 + 6 = 112 high.
  for (TRect* tile : FTileList)
    for (QWidget* w : tile->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
      if (auto* label = qobject_cast<QLabel*>(w); label && label->wordWrap())
        tileHeight = std::max(tileHeight, 36.0 + label->heightForWidth(156) + 6);
  FLayout = FvStartLayout(S, titleMetrics.horizontalAdvance(FTitle->text()), subMetrics.horizontalAdvance(FSub->text()),
                          int32_t(FTileList.size()), RecentCount(), tileHeight);
  const TfvStartLayout& l = FLayout;
  FLogo->setVisible(l.Logo);
  FTitle->setFont(SizedFont(FTitle->font(), l.TitleSize, true));
  FTitle->setGeometry(l.Title.toRect());
  FSub->setGeometry(l.Sub.toRect());
  FPrimary->setGeometry(l.Primary.toRect());
  FSecondary->setGeometry(l.Secondary.toRect());
  // The button texts are centred, so their labels only have to fill the button.
  for (TRect* b : {FPrimary, FSecondary})
    for (QLabel* label : b->findChildren<QLabel*>()) label->setGeometry(b->rect());
  FHero->setGeometry(l.Hero.toRect());
  FQuickCaption->setGeometry(l.QuickCaption.toRect());
  FTiles->setGeometry(l.Tiles.toRect());
  for (int32_t i = 0; i < int32_t(FTileList.size()); ++i) {
    // Tiles fill row by row: in 3 columns, index 3 gives column 0 and row 1, so x is 0 and y is
    // 108 at the normal height.
    FTileList[i]->setGeometry((i % l.Columns) * 244, (i / l.Columns) * int(tileHeight + 12), 232, int(tileHeight));
    for (QWidget* w : FTileList[i]->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
      if (auto* label = qobject_cast<QLabel*>(w); label && label->wordWrap())
        label->setGeometry(66, 36, 156, int(tileHeight) - 42);
  }
  FRecentCaption->setGeometry(l.RecentCaption.toRect());
  // Indexing RecentRows this way relies on one row per recent file, which RebuildRecent ensures
  // before it calls this method.
  for (int32_t i = 0; i < int32_t(FRecentRows.size()); ++i) FRecentRows[i]->setGeometry(l.RecentRows[i].toRect());
  FRecentBox->setGeometry(l.RecentBox.toRect());
  FTip->setGeometry(l.Tip.toRect());
  // The scroll area places its widget at the left; the centring offset is part of the content.
  FContent->setFixedSize(int(std::ceil(l.X + l.W)), int(std::ceil(l.Height)));
  // Adds the offset to each child's current place, so every direct child of FContent needs fresh
  // geometry from the lines above. One left out would drift to the right with each layout.
  for (QWidget* w : FContent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) w->move(w->x() + int(l.X), w->y());
}

bool TfvStartPanel::eventFilter(QObject* AObject, QEvent* AEvent)
{
  if (FScroll && AObject == FScroll->viewport() && AEvent->type() == QEvent::Resize) LayoutPage();
  return TfvPanel::eventFilter(AObject, AEvent);
}

void TfvStartPanel::resizeEvent(QResizeEvent* AEvent)
{
  TfvPanel::resizeEvent(AEvent);
  LayoutPage();
}
