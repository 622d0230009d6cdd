/*
 * Builds three fixed-size dialogs: the news list and the about box, which share a branded frame,
 * and a dialog that borrows a live backstage section and gives it back when destroyed. Text is
 * measured first and stacked downwards, and the frame gets its height last. A command chosen in
 * the about box or the section dialog is only stored while the dialog closes; the function that
 * showed it runs the command once the dialog is gone. A pending script entry takes the place of a
 * dialog. The layout checks build the dialogs without showing them and return the problems as
 * text, empty when there are none.
 */
#include "app/window/FolvaneApp.About.h"
#include "app/window/FolvaneApp.FormClass.h"

#include "app/shell/FolvaneApp.Branding.h"
#include "app/shell/FolvaneApp.Busy.h"
#include "app/shell/FolvaneApp.DialogScript.h"
#include "app/shell/FolvaneApp.I18n.h"
#include "app/shell/FolvaneApp.Process.h"
#include "app/shell/FolvaneApp.Settings.h"
#include "app/shell/FolvaneApp.Theme.h"
#include "app/shell/FolvaneApp.WhatsNew.h"
#include "app/window/FolvaneApp.Dialogs.h"
#include "app/window/FolvaneApp.Main.h"
#include "app/window/FolvaneApp.Startup.h"
#include "controls/icons/ombRibbon.SVGImage.h"
#include "controls/ribbon/ombRibbon.Backstage.h"
#include "controls/ribbon/ombRibbon.BackstageSection.h"

#include <QApplication>
#include <QDate>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSvgWidget>
#include <cmath>

namespace {

constexpr uint32_t kHeading = 0xFF172534;
constexpr uint32_t kBody = 0xFF34495E;
constexpr uint32_t kMuted = 0xFF677482;
constexpr uint32_t kCardStroke = 0xFFDCE6F0;
constexpr uint32_t kBackground = 0xFFF5F9FD;

// The size is in pixels, like the geometry around it. LayoutProblems reads it back through
// pixelSize(), which would be -1 for a font set in points.
QFont TextFont(int ASize, bool ABold)
{
  QFont f = QApplication::font();
  f.setPixelSize(ASize);
  f.setBold(ABold);
  return f;
}

// Drops the alpha byte: 0xFF172534 becomes "#172534".
QString Hex(uint32_t AColor) { return QColor::fromRgba(AColor).name(QColor::HexRgb); }

// A rectangle with fill, optional stroke and corner radius.
QWidget* Card(QWidget* AParent, const QRect& ABounds, uint32_t AFill, uint32_t AStroke, int ARadius)
{
  auto* card = new QWidget(AParent);
  // The id selector keeps fill and border off the labels inside. A badge is a card within a card;
  // its own style sheet wins over the rule inherited from the outer one.
  card->setObjectName(QStringLiteral("card"));
  card->setAttribute(Qt::WA_StyledBackground, true);
  card->setGeometry(ABounds);
  // A stroke of 0 means no border, so transparent black cannot be used as a border colour.
  card->setStyleSheet(QStringLiteral("#card{background:%1;border:%2;border-radius:%3px;}")
                          .arg(Hex(AFill), AStroke ? QStringLiteral("1px solid ") + Hex(AStroke) : QStringLiteral("none"))
                          .arg(ARadius));
  return card;
}

// The bounds of a widget in the coordinates of ATop, which makes widgets with different parents
// comparable. ATop must be an ancestor of AWidget.
QRect Absolute(const QWidget* AWidget, const QWidget* ATop)
{
  return QRect(AWidget->mapTo(ATop, QPoint(0, 0)), AWidget->size());
}

// A link: underlined, hand cursor, runs its click.
class TfvLinkLabel : public QLabel {
public:
  using QLabel::QLabel;
  std::function<void()> OnClick;

protected:
  // Fires on release and only inside the label, so dragging off the link before letting go cancels
  // the click.
  void mouseReleaseEvent(QMouseEvent* AEvent) override
  {
    if (AEvent->button() == Qt::LeftButton && rect().contains(AEvent->position().toPoint()) && OnClick) OnClick();
  }
};

int ShowModal(QDialog& ADialog) { return FvExecModal(ADialog); }

// The section dialog now open, or null. It returns a reference so that
// FvShowBackstageSectionDialog can set and clear it; the functions for querying and deferring read
// the same pointer.
TfvSectionDialog*& OpenSectionDialog()
{
  static TfvSectionDialog* open = nullptr;
  return open;
}

// isHidden() tells the widget's own state. isVisible() would also be false whenever an ancestor is
// not shown, as in the layout check.
bool IsVisibleAction(QObject* AChild)
{
  auto* w = dynamic_cast<TOmbRibbonBackstageAction*>(AChild);
  return w && !w->isHidden();
}

// Counts direct children only; an action nested deeper is not seen.
int VisibleActions(const TOmbRibbonBackstageSection* ASection)
{
  int n = 0;
  for (QObject* c : ASection->children()) n += IsVisibleAction(c);
  return n;
}

}  // namespace

// Height of the text wrapped to AWidth, rounded up plus 2 spare pixels: 28.4 gives 31. AddText
// sizes labels with it and LayoutProblems measures again with it, so the two agree unless a label
// was changed in between.
int FvDialogTextHeight(const QString& AText, int ASize, bool ABold, int AWidth)
{
  const QFontMetricsF fm(TextFont(ASize, ABold));
  const QRectF r = fm.boundingRect(QRectF(0, 0, AWidth, 1e6), Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, AText);
  return int(std::ceil(r.height())) + 2;
}

// Width on a single line, without wrapping. It has no slack of its own; callers add a few pixels.
int FvDialogTextWidth(const QString& AText, int ASize, bool ABold)
{
  return int(std::ceil(QFontMetricsF(TextFont(ASize, ABold)).horizontalAdvance(AText)));
}

// --- Brand dialog frame --------------------------------------------------------------------

TfvBrandDialog::TfvBrandDialog(const QString& ACaption, const QString& AVersion, int AColumnLeft, int AColumnWidth)
    : FColumnLeft(AColumnLeft), FColumnWidth(AColumnWidth)
{
  setWindowTitle(ACaption);
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
  setObjectName(QStringLiteral("branddialog"));
  setAttribute(Qt::WA_StyledBackground, true);
  setStyleSheet(QStringLiteral("#branddialog,#column{background:%1;}").arg(Hex(kBackground)));
  // The band and the column get their geometry in FinishLayout, because the height is unknown
  // until the subclass has placed its texts. Children can be placed before that, since their
  // positions are relative to the parent.
  FBand = new QWidget(this);
  FBand->setObjectName(QStringLiteral("band"));
  FBand->setAttribute(Qt::WA_StyledBackground, true);
  FBand->setStyleSheet(QStringLiteral("#band{background:%1;}").arg(Hex(kFvBrandBlue)));
  QSvgWidget* logo = FvCreateLogo(FBand, 96);
  logo->move(42, 60);
  QLabel* version = AddText(FBand, FvTrFmt("Version %s", {AVersion}), 13, 0xFFFFFFFF, true, 10, 180, 160);
  version->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  FColumn = new QWidget(this);
  FColumn->setObjectName(QStringLiteral("column"));
}

// Creates a label just high enough for its wrapped text, so callers can read height() at once to
// place the next item. It also enters the label in FTexts, which is what LayoutProblems examines.
QLabel* TfvBrandDialog::AddText(QWidget* AParent, const QString& AText, int ASize, uint32_t AColor, bool ABold,
                                int ALeft, int ATop, int AWidth)
{
  auto* label = new QLabel(AText, AParent);
  label->setFont(TextFont(ASize, ABold));
  label->setWordWrap(true);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  label->setStyleSheet(QStringLiteral("color:%1;background:transparent;").arg(Hex(AColor)));
  label->setGeometry(ALeft, ATop, AWidth, FvDialogTextHeight(AText, ASize, ABold, AWidth));
  FTexts.push_back(label);
  return label;
}

// Must come last in a subclass constructor, with AY just below the content. AY 400 gives a column
// of 440 and a dialog height of 488; AY 100 would give 140, is raised to 300 and ends at 348.
void TfvBrandDialog::FinishLayout(int AY)
{
  FClose = new QPushButton(FvTr("Schließen"), FColumn);
  FClose->setGeometry(FColumnWidth - 120, AY + 8, 120, 32);
  FClose->setDefault(true);
  connect(FClose, &QPushButton::clicked, this, &QDialog::accept);
  const int columnHeight = std::max(AY + 8 + 32, 300);
  FColumn->setGeometry(FColumnLeft, 24, FColumnWidth, columnHeight);
  // 24 pixels above the column and 24 below it.
  const int clientHeight = columnHeight + 48;
  FBand->setGeometry(0, 0, 180, clientHeight);
  setFixedSize(720, clientHeight);
}

// AAllWrapCut extends the check for cut text to labels that do not wrap. AOverlapWide ignores
// overlaps just one pixel wide.
QString TfvBrandDialog::LayoutProblems(bool AAllWrapCut, bool AOverlapWide) const
{
  QString result;
  const int w = width(), h = height();
  std::vector<QRect> rects;
  // The labels sit in the band, the column and cards, so their bounds are brought into dialog
  // coordinates before they are compared.
  for (QLabel* t : FTexts) rects.push_back(Absolute(t, this));
  for (size_t i = 0; i < FTexts.size(); ++i) {
    const QLabel* t = FTexts[i];
    const QRect& r = rects[i];
    // An empty text is reported under the same heading as one beyond the edge.
    if (t->text().isEmpty() || r.x() + r.width() > w + 0.5 || r.y() + r.height() > h + 0.5)
      result += QStringLiteral("außerhalb: ") + t->text() + QStringLiteral("; ");
    if ((AAllWrapCut || t->wordWrap()) &&
        FvDialogTextHeight(t->text(), t->font().pixelSize(), t->font().bold(), t->width()) > t->height() + 0.5)
      result += QStringLiteral("abgeschnitten: ") + t->text() + QStringLiteral("; ");
    // Starting at i + 1 names each pair once. An overlap one pixel high is tolerated.
    for (size_t j = i + 1; j < FTexts.size(); ++j) {
      const QRect x = r.intersected(rects[j]);
      if (!x.isEmpty() && x.height() > 1 && (!AOverlapWide || x.width() > 1))
        result += QStringLiteral("überlappt: ") + t->text() + QStringLiteral(" / ") + FTexts[j]->text() +
                  QStringLiteral("; ");
    }
  }
  // QRect::bottom() is the last row inside the rectangle, hence the + 1. FClose is null until
  // FinishLayout has run.
  if (FClose && Absolute(FClose, this).bottom() + 1 > h + 0.5) result += QStringLiteral("Schließen außerhalb; ");
  return result;
}

// --- What's new ------------------------------------------------------------------------------

TfvWhatsNewForm::TfvWhatsNewForm(const QString& AVersion)
    : TfvBrandDialog(FvTrFmt("Neu in %s", {QStringLiteral("Folvane")}), AVersion, 208, 484)
{
  FvSetFormClass(this, "TfvWhatsNewForm");
  constexpr int kWidth = 484;
  QLabel* title = AddText(FColumn, FvTrFmt("Neu in %s", {QStringLiteral("Folvane")}), 20, kHeading, true, 0, 0, kWidth);
  int y = title->height() + 6;
  QLabel* line = AddText(FColumn, FvTr("Das ist neu und verbessert:"), 11, kBody, false, 0, y, kWidth);
  y += line->height() + 14;
  for (const TfvWhatsNewItem& item : FvWhatsNewItems()) {
    const uint32_t color = FvWhatsNewKindColor(item.Kind);
    // The height of 48 is provisional; the card gets its final height once its texts have been
    // measured.
    QWidget* card = Card(FColumn, QRect(0, y, kWidth, 48), 0xFFFFFFFF, kCardStroke, 6);
    auto* icon = new TOmbSvgImage(card);
    icon->setGeometry(12, 12, 24, 24);
    icon->SetGlyph(FvWhatsNewKindIcon(item.Kind));
    icon->SetFixedColor(color);
    const QString label = FvWhatsNewKindLabel(item.Kind);
    const int labelWidth = FvDialogTextWidth(label, 9, true) + 2;
    // The badge leaves 8 pixels on either side of its text, and a radius of half its height rounds
    // the ends fully.
    QWidget* badge = Card(card, QRect(48, 10, labelWidth + 16, 18), color, 0, 9);
    QLabel* badgeText = AddText(badge, label, 9, 0xFFFFFFFF, true, 8, 2, labelWidth);
    badgeText->setWordWrap(false);
    // 48 + 422 = 470, which leaves 14 pixels to the right edge of the card.
    QLabel* itemTitle = AddText(card, item.Title, 12, kHeading, true, 48, 32, kWidth - 62);
    // From here h is the y position inside the card. A title 18 high puts the description at 52; a
    // description 30 high makes the card 92, and the next card starts 100 further down.
    int h = itemTitle->height() + 32 + 2;
    QLabel* description = AddText(card, item.Description, 11, kBody, false, 48, h, kWidth - 62);
    h = std::max(h + description->height() + 10, 48);
    card->setGeometry(0, y, kWidth, h);
    y += h + 8;
  }
  FinishLayout(y);
}

void FvShowWhatsNew()
{
  TScriptEntry entry;
  // Taking a script entry counts as having shown the dialog; its contents are not used here.
  if (FvScriptNext(entry)) return;
  TfvWhatsNewForm form(FvProductVersion());
  ShowModal(form);
}

void FvWhatsNewStartupCheck(TfvMainForm* AForm)
{
  if (!AForm) return;
  const QStringList args = FvArguments();
  const TfvWhatsNewStart start = FvWhatsNewStartDecision(args, AForm->NormalStart() && FvStartupWanted(args), FvSettings());
  if (start == wnNothing) return;
  // The window may be destroyed during the 800 ms delay, so the callback holds a guarded pointer
  // instead of AForm.
  QPointer<TfvMainForm> form = AForm;
  AForm->Delay(800, [form, start] {
    if (!form || form->Closing()) return;
    FvShowWhatsNew();
    // The modal dialog ran its own event loop, in which the window may have gone, so the pointer
    // is tested again.
    if (start == wnOnce && form) form->BringToFront();
  });
}

QString FvWhatsNewDialogLayoutProblems()
{
  TfvWhatsNewForm form(FvProductVersion());
  // Cut text is checked for the badge labels too, although they do not wrap.
  return form.LayoutProblems(true, false);
}

// --- About box -------------------------------------------------------------------------------

TfvAboutForm::TfvAboutForm() : TfvBrandDialog(FvTrFmt("Über %s", {QStringLiteral("Folvane")}), FvProductVersion(), 200, 500)
{
  FvSetFormClass(this, "TfvAboutForm");
  constexpr int kWidth = 500;
  const TfvProvider provider = FvProvider();
  QLabel* product = AddText(FColumn, QStringLiteral("Folvane"), 24, kHeading, true, 0, 0, kWidth);
  int y = product->height() + 2;
  QLabel* tagline = AddText(FColumn, FvTr("PDF ansehen, bearbeiten und E-Rechnungen prüfen"), 12, kBody, false, 0, y, kWidth);
  y += tagline->height() + 10;
  QLabel* description = AddText(FColumn,
                                FvTr("Folvane – PDF-Betrachter und -Editor mit E-Rechnungs-Werkzeugen (XRechnung, "
                                     "ZUGFeRD/Factur-X, Peppol, PDF/A) für Windows, macOS und Linux."),
                                11, kBody, false, 0, y, kWidth);
  y += description->height() + 12;
  QWidget* card = Card(FColumn, QRect(0, y, kWidth, 40), 0xFFFFFFFF, kCardStroke, 6);
  // The two halves of the card meet without overlapping: this label spans 12 to 250 and the
  // version 250 to 488, with 12 pixels left at the right as at the left.
  AddText(card, FvTr("Aktuell installierte Version"), 11, kBody, false, 12, 12, kWidth / 2 - 12);
  AddText(card, QStringLiteral("Folvane ") + FvProductVersion(), 12, kFvBrandBlue, true, 250, 11, kWidth / 2 - 12)
      ->setAlignment(Qt::AlignRight | Qt::AlignTop);
  y += 40 + 12;
  QLabel* rights = AddText(FColumn,
                           QStringLiteral("\u00A9 %1 ").arg(QDate::currentDate().year()) + FvCompanyName() +
                               QStringLiteral(" \u00B7 ") + FvTr("Alle Rechte vorbehalten."),
                           11, kMuted, false, 0, y, kWidth);
  rights->setObjectName(QStringLiteral("rights"));
  y += rights->height() + 12;
  QLabel* heading = AddText(FColumn, FvTr("Anbieter"), 12, kFvBrandBlue, true, 0, y, kWidth);
  y += heading->height() + 2;
  const QString block = FvCompanyName() + QStringLiteral("\r\n") + provider.Street + QStringLiteral(", ") +
                        FvTr("Deutschland") + QStringLiteral("\r\n") + FvTr("E-Mail") + QStringLiteral(": ") +
                        provider.Mail + QStringLiteral("\r\n") + FvTr("Vertreten durch den Geschäftsführer") + u' ' +
                        provider.Director + QStringLiteral("\r\n") + FvTr("Registergericht") + QStringLiteral(": ") +
                        provider.Register + QStringLiteral(" · ") + FvTr("USt-IdNr.") + QStringLiteral(": ") +
                        provider.VatId;
  QLabel* providerBlock = AddText(FColumn, block, 11, kBody, false, 0, y, kWidth);
  y += providerBlock->height() + 14;

  // Label and command of each link. FvAboutDialogLayoutProblems expects five, so a change in their
  // number must be made there as well.
  const std::pair<QString, QString> links[] = {
      {FvTr("Lizenzhinweise"), QStringLiteral("file.notices")},
      {FvTr("Datenschutz"), QStringLiteral("file.url:") + provider.Site + QStringLiteral("/datenschutz/")},
      {FvTr("Impressum"), QStringLiteral("file.url:") + provider.Site + QStringLiteral("/impressum/")},
      {FvTr("Folvane im Web"), QStringLiteral("file.url:") + provider.Site + QStringLiteral("/folvane/")},
      {FvTr("Hilfe (F1)"), QStringLiteral("file.help")},
  };
  int x = 0;
  for (const auto& [label, command] : links) {
    const int w = FvDialogTextWidth(label, 12, false) + 4;
    // The links flow into rows of 500 pixels. At x 430 a link 90 wide would end at 520 and moves
    // to the next row. Testing x > 0 keeps a link that is too wide by itself from leaving an empty
    // row.
    if (x > 0 && x + w > kWidth) {
      x = 0;
      y += 22;
    }
    auto* link = new TfvLinkLabel(label, FColumn);
    QFont f = TextFont(12, false);
    f.setUnderline(true);
    link->setFont(f);
    link->setWordWrap(false);
    link->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // A non-empty hint marks a command that cannot be used: the link turns gray, is disabled so
    // that it gets no clicks, and shows the hint as its tooltip.
    const QString unbuilt = FvUnbuiltCommandHint(command);
    link->setStyleSheet(QStringLiteral("color:%1;background:transparent;")
                            .arg(unbuilt.isEmpty() ? Hex(kFvBrandBlue) : QStringLiteral("#808080")));
    link->setToolTip(unbuilt);
    link->setEnabled(unbuilt.isEmpty());
    link->setGeometry(x, y, w, FvDialogTextHeight(label, 12, false, w));
    link->setCursor(Qt::PointingHandCursor);
    // Lets the layout check read the command, which is otherwise held only in the click handler.
    link->setProperty("command", command);
    // Captures a copy, because the array of links ends with the constructor. The handler stores
    // the command and closes; FvShowAbout runs it.
    link->OnClick = [this, command] {
      FPending = command;
      accept();
    };
    // Made without AddText, so the link has to be entered here to take part in the overlap and
    // bounds checks.
    FTexts.push_back(link);
    FLinks.push_back(link);
    x += w + 18;
  }
  // Steps past the last row of links, which the loop leaves open.
  y += 22 + 6;
  FinishLayout(y);
}

void FvShowAbout(const TfvAboutCommand& ACommand)
{
  QString pending;
  TScriptEntry entry;
  if (FvScriptNext(entry)) {
    // A cancelled entry leaves the command empty, just like closing the dialog without choosing a
    // link.
    if (!entry.Cancel) pending = entry.Values.value(0);
  } else {
    TfvAboutForm form;
    ShowModal(form);
    pending = form.Pending();
  }
  // The form was destroyed at the end of its block, so the command never runs beneath a modal
  // about box.
  if (!pending.isEmpty() && ACommand) ACommand(pending);
}

QString FvAboutDialogLayoutProblems()
{
  TfvAboutForm form;
  QString result = form.LayoutProblems(false, true);
  if (form.Links().size() != 5) result += QStringLiteral("Verweise fehlen; ");
  for (QLabel* link : form.Links())
    if (link->property("command").toString().isEmpty() || link->testAttribute(Qt::WA_TransparentForMouseEvents) ||
        link->cursor().shape() != Qt::PointingHandCursor)
      result += QStringLiteral("Verweis ohne Befehl: ") + link->text() + QStringLiteral("; ");
  return result;
}

// --- Section dialog --------------------------------------------------------------------------

TfvSectionDialog::TfvSectionDialog(TOmbRibbonBackstageSection* ASection, const QString& ATitle, bool AHideActions)
    : FSection(ASection)
{
  setWindowTitle(ATitle);
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
  // Parent, bounds, visibility and stacking neighbour are recorded before anything is moved; the
  // destructor restores the section from them.
  FOldParent = ASection->parentWidget();
  FOldBounds = ASection->geometry();
  FOldVisible = !ASection->isHidden();
  if (FOldParent) {
    const QObjectList& siblings = FOldParent->children();
    const qsizetype at = siblings.indexOf(ASection);
    // Finds the next widget after the section among its siblings, the one stacked directly above
    // it. With children A, section, timer, B it skips the timer and takes B. If the section is not
    // found, at is -1, i starts at 0 and the loop does not run.
    for (qsizetype i = at + 1; i >= 1 && i < siblings.size() && !FOldNext; ++i)
      if (auto* w = qobject_cast<QWidget*>(siblings[i])) FOldNext = w;
  }
  if (AHideActions) {
    for (QObject* c : ASection->children()) {
      // Actions that were already hidden are left out of the list, so the destructor does not
      // reveal them.
      if (!IsVisibleAction(c)) continue;
      auto* w = static_cast<QWidget*>(c);
      w->hide();
      FHiddenActions.emplace_back(w);
    }
  }
  // Measures the extent of what is still shown, so this has to follow the hiding of the actions;
  // otherwise they would reserve empty space.
  for (QObject* c : ASection->children()) {
    auto* w = qobject_cast<QWidget*>(c);
    if (!w || w->isHidden() || w->isWindow()) continue;
    FContentWidth = std::max(FContentWidth, w->x() + w->width());
    FContentHeight = std::max(FContentHeight, w->y() + w->height());
  }
  FContentWidth = std::max(FContentWidth + 28, 560);
  FContentHeight = std::max(FContentHeight + 24, 240);
  const QScreen* screen = QGuiApplication::primaryScreen();
  const int work = screen ? screen->availableGeometry().height() : 768;
  // The visible part leaves 120 pixels of the work area free but may always reach 400. With 1040
  // available, content 1500 high shows 920 and scrolls; content 300 high shows in full.
  const int visible = std::min(FContentHeight, std::max(work - 120, 400));

  // The bar lies outside the scroll area, so the close button stays in place while the content
  // scrolls.
  auto* bar = new QWidget(this);
  bar->setGeometry(0, visible, FContentWidth, 52);
  FClose = new QPushButton(FvTr("Schließen"), bar);
  FClose->setGeometry(FContentWidth - 140, 10, 120, 32);
  FClose->setDefault(true);
  connect(FClose, &QPushButton::clicked, this, &QDialog::accept);
  FScroll = new QScrollArea(this);
  FScroll->setFrameShape(QFrame::NoFrame);
  FScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  FScroll->setGeometry(0, 0, FContentWidth, visible);
  FHost = new QWidget;
  FHost->setObjectName(QStringLiteral("sectionhost"));
  FHost->resize(FContentWidth, FContentHeight);
  // The scroll area takes ownership of the host. This is why the section must leave the host
  // before the dialog's children are deleted.
  FScroll->setWidget(FHost);
  ASection->setParent(FHost);
  ASection->setGeometry(0, 0, FContentWidth, FContentHeight);
  ASection->setAttribute(Qt::WA_TransparentForMouseEvents, false);
  // setParent() hides a widget, so it has to be shown again explicitly.
  ASection->show();
  setFixedSize(FContentWidth, visible + 52);
}

TfvSectionDialog::~TfvSectionDialog()
{
  for (const QPointer<QWidget>& w : FHiddenActions)
    if (w) w->show();
  if (FSection) {
    // Back before the dialog's children go, so the section is never freed with them.
    FSection->setParent(FOldParent);
    // Reparenting puts the section on top of its siblings, so it is moved back beneath its old
    // neighbour, provided that one still has the same parent. Without a neighbour it had been the
    // topmost widget and stays there.
    if (FOldNext && FOldNext->parentWidget() == FOldParent) {
      FSection->stackUnder(FOldNext);
    }
    FSection->setGeometry(FOldBounds);
    // Needed even for a section that was visible, because setParent() has hidden it.
    FSection->setVisible(FOldVisible);
  }
}

// Keeps the command and closes the dialog. It runs in FvShowBackstageSectionDialog, after the
// section is back in its old place.
void TfvSectionDialog::Defer(const QString& ACommand)
{
  FPending = ACommand;
  accept();
}

void FvShowBackstageSectionDialog(TOmbRibbonBackstageSection* ASection, const QString& ATitle, bool AHideActions,
                                  const TfvAboutCommand& ACommand)
{
  // One section dialog at a time: a call made while one is open does nothing, and its command is
  // not run either.
  if (!ASection || OpenSectionDialog()) return;
  QString pending;
  TScriptEntry entry;
  if (FvScriptNext(entry)) {
    if (!entry.Cancel) pending = entry.Values.value(0);
  } else {
    auto dialog = std::make_unique<TfvSectionDialog>(ASection, ATitle, AHideActions);
    // Published before the modal loop starts, so that code running inside it can ask
    // FvSectionDialogActive and defer its command.
    OpenSectionDialog() = dialog.get();
    try {
      ShowModal(*dialog);
    } catch (...) {
      // Unwinding destroys the dialog. A pointer left behind would dangle and turn away every
      // later call.
      OpenSectionDialog() = nullptr;
      throw;
    }
    // Read while the dialog still exists; it is destroyed at the end of this block, which returns
    // the section before the command below runs.
    pending = dialog->Pending();
    OpenSectionDialog() = nullptr;
  }
  if (!pending.isEmpty() && ACommand) ACommand(pending);
}

bool FvSectionDialogActive() { return OpenSectionDialog() != nullptr; }

// Without an open dialog the command is dropped, so callers have to ask FvSectionDialogActive
// first if it must run anyway.
void FvSectionDialogDefer(const QString& ACommand)
{
  if (TfvSectionDialog* open = OpenSectionDialog()) open->Defer(ACommand);
}

QString FvSectionDialogLayoutProblems(TOmbRibbonBackstageSection* ASection, bool AHideActions)
{
  if (!ASection) return QStringLiteral("kein Abschnitt");
  QString result;
  const int before = VisibleActions(ASection);
  {
    // The inner block ends the dialog's life, so the checks after it see the section as the
    // destructor left it.
    TfvSectionDialog dialog(ASection, QStringLiteral("Test"), AHideActions);
    if (ASection->parentWidget() != dialog.Host() || ASection->isHidden())
      result += QStringLiteral("Abschnitt nicht im Dialog; ");
    const int inside = VisibleActions(ASection);
    if (AHideActions && inside > 0) result += QStringLiteral("Kacheln trotz AHideActions sichtbar; ");
    if (!AHideActions && inside != before) result += QStringLiteral("Kacheln verschwunden; ");
    if (dialog.width() < dialog.ContentWidth()) result += QStringLiteral("Dialog schmaler als der Inhalt; ");
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen && dialog.height() > screen->availableGeometry().height())
      result += QStringLiteral("Dialog höher als der Bildschirm; ");
    // Children are compared with the section's own size, since their positions are relative to it.
    for (QObject* c : ASection->children()) {
      auto* w = qobject_cast<QWidget*>(c);
      if (!w || w->isHidden() || w->isWindow()) continue;
      if (w->x() + w->width() > ASection->width() + 0.5 || w->y() + w->height() > ASection->height() + 0.5)
        result += QStringLiteral("außerhalb: ") + QString::fromLatin1(w->metaObject()->className()) + u' ' +
                  w->objectName() + QStringLiteral("; ");
    }
    if (Absolute(dialog.CloseButton(), &dialog).bottom() + 1 > dialog.height() + 0.5)
      result += QStringLiteral("Schließen außerhalb; ");
  }
  // The section must have a parent again, and neither its window nor its parent may belong to the
  // dialog.
  if (!ASection->parentWidget() || dynamic_cast<TfvSectionDialog*>(ASection->window()) ||
      ASection->parentWidget()->objectName() == u"sectionhost")
    result += QStringLiteral("Abschnitt nicht zurückgegeben; ");
  // The count must match the one taken before, whether or not the actions were hidden in between.
  if (VisibleActions(ASection) != before) result += QStringLiteral("Kacheln nach dem Dialog nicht wiederhergestellt; ");
  return result;
}
