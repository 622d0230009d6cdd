// The page view's in-place text editor with its format bar, and the saved measuring font.
#include "app/window/FolvaneApp.PageView.h"

#include "app/shell/FolvaneApp.I18n.h"

#include <QAbstractTextDocumentLayout>
#include <QButtonGroup>
#include <QGuiApplication>
#include <QPainter>
#include <QTextEdit>
#include <QToolButton>

#include <algorithm>
#include <cmath>

namespace {

// Lays a text editor over a box on the page, with a format bar beside it, and hands the result to
// OnTextEdit when editing ends. The first edit creates both widgets; later ones reuse them, and
// being hidden is what marks the editor as inactive. Each change of text, size or alignment leads
// back to PositionTextEditor, which fits font, height and bar to the current zoom and scroll
// position. The application font is saved before the first editor is made and put back after each
// of these steps if it has changed.
QFont* GSavedFont = nullptr;

void FreeSavedFont()
{
  delete GSavedFont;
  // Null again, so that FvRememberMeasureFont could save a font for a later application object.
  GSavedFont = nullptr;
}

constexpr double kBarWidth = 176;
constexpr double kBarHeight = 30;

// The four alignment icons: horizontal strokes (x from, x to, y) in a 16 x 14 box.
struct TAlignStroke {
  double X0, X1, Y;
};
const TAlignStroke kAlignIcons[4][4] = {
    {{0, 16, 1}, {0, 10, 5}, {0, 16, 9}, {0, 10, 13}},
    {{0, 16, 1}, {3, 13, 5}, {0, 16, 9}, {3, 13, 13}},
    {{0, 16, 1}, {6, 16, 5}, {0, 16, 9}, {6, 16, 13}},
    {{0, 16, 1}, {0, 16, 5}, {0, 16, 9}, {0, 16, 13}},
};

QIcon AlignIcon(int32_t AIndex, double AScale)
{
  // Room for the 16 x 14 box plus one unit on each side, in device pixels rounded up: a scale of
  // 1.25 gives 23 x 20. With the ratio set below, drawing stays in logical units.
  QPixmap pixmap(QSize(int(std::ceil(18 * AScale)), int(std::ceil(16 * AScale))));
  pixmap.setDevicePixelRatio(AScale);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor::fromRgba(0xFF404A57), 1.6));
  for (const TAlignStroke& s : kAlignIcons[AIndex]) p.drawLine(QPointF(1 + s.X0, 1 + s.Y), QPointF(1 + s.X1, 1 + s.Y));
  return QIcon(pixmap);
}

}  // namespace

void FvRememberMeasureFont()
{
  if (!qApp || GSavedFont) return;
  GSavedFont = new QFont(QGuiApplication::font());
  // Runs while the application object is being destroyed, so the font does not outlive it.
  qAddPostRoutine(&FreeSavedFont);
}

void FvResetMeasureFont()
{
  if (qApp && GSavedFont && QGuiApplication::font() != *GSavedFont) QGuiApplication::setFont(*GSavedFont);
}

bool FvMeasureFontIsDefault()
{
  return !qApp || !GSavedFont || QGuiApplication::font() == *GSavedFont;
}

bool TfvPageView::TextEditActive() const
{
  // isHidden() tells only whether the editor itself was hidden, so an edit still counts as active
  // while the window is not on screen.
  return FTextEdit && !FTextEdit->isHidden();
}

bool TfvPageView::TestTextBarVisible() const
{
  return FTextBar && !FTextBar->isHidden();
}

void TfvPageView::BeginTextEdit(int32_t APage, const TpdfRect& ABox, const TpdfPoint& AAt, const QString& AText,
                                const QString& AFamily, float ASize, uint32_t AColor, bool ABold, bool AItalic)
{
  // An edit still open is committed first, because its page, position and original text are
  // overwritten below.
  EndTextEdit(true);
  EndFieldEdit(true);
  FvRememberMeasureFont();
  if (!FTextEdit) {
    FTextEdit = new QTextEdit(this);
    FTextEdit->hide();
    FTextEdit->setAcceptRichText(false);
    FTextEdit->setLineWrapMode(QTextEdit::WidgetWidth);
    FTextEdit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    FTextEdit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    FTextEdit->setFrameStyle(QFrame::NoFrame);
    // Transparent, so that the view's own white field and frame show beneath.
    FTextEdit->setAttribute(Qt::WA_TranslucentBackground);
    FTextEdit->viewport()->setAutoFillBackground(false);
    FTextEdit->setStyleSheet(QStringLiteral("QTextEdit { background: transparent; }"));
    FTextEdit->document()->setDocumentMargin(4);
    FTextEdit->installEventFilter(this);
    connect(FTextEdit, &QTextEdit::textChanged, this, [this] {
      PositionTextEditor();
      update();
    });
    CreateTextBar();
  }
  FTextPage = APage;
  FTextBox = ABox;
  FTextAt = AAt;
  FTextOriginal = AText;
  FTextSize = FTextSize0 = ASize;
  SetTextAlign(taLeft);

  QFont font(AFamily);
  font.setBold(ABold);
  font.setItalic(AItalic);
  // The font has no size yet; PositionTextEditor derives it from FTextSize and the zoom.
  FTextEdit->setFont(font);
  QPalette palette = FTextEdit->palette();
  palette.setColor(QPalette::Text, QColor::fromRgba(AColor));
  FTextEdit->setPalette(palette);
  {
    // Loading the text must not run the textChanged handler; the editor is placed once, below,
    // after it is shown. PositionTextEditor does nothing while it is hidden.
    const QSignalBlocker quiet(FTextEdit);
    FTextEdit->setPlainText(AText);
  }
  FTextEdit->show();
  FTextBar->show();
  FTextBar->raise();
  PositionTextEditor();
  FTextEdit->setFocus(Qt::OtherFocusReason);

  // The caret goes where editing began.
  const QPointF at = PdfToView(APage, AAt) - FTextEdit->pos() - QPointF(4, 4);
  QTextDocument* doc = FTextEdit->document();
  // The layout measures from the document's corner, margin included, so the 4 taken off above is
  // added back.
  int pos = doc->documentLayout()->hitTest(at + QPointF(4, 4), Qt::FuzzyHit);
  if (pos < 0) pos = int(AText.size());
  QTextCursor cursor(doc);
  // characterCount() includes the closing paragraph mark: "abc" counts 4, and 3 is the last valid
  // caret position.
  cursor.setPosition(std::clamp(pos, 0, int(doc->characterCount() - 1)));
  FTextEdit->setTextCursor(cursor);
  FvResetMeasureFont();
  update();
}

void TfvPageView::PositionTextEditor()
{
  if (!TextEditActive()) return;
  UpdateLayout();
  QRectF r = FLayout.PdfRectToContent(FTextPage, FTextBox).translated(-ScrollOffset());
  const double boxWidth = FTextBox.Right - FTextBox.Left;
  const double scale = r.width() / std::max(1.0, boxWidth);
  // Widens the box by 2 percent, at least one unit: a box 200 wide at scale 2 gains 8 pixels.
  r.setRight(r.right() + std::max(1.0, boxWidth * 0.02) * scale);
  const double px = std::max(4.0, FTextSize * scale);
  QFont font = FTextEdit->font();
  // Converts pixels to points for the screen: size 12 at scale 2 is 24 pixels, which at 96 dpi is
  // 18 points.
  font.setPointSizeF(px * 72.0 / std::max(1, logicalDpiY()));
  FTextEdit->setFont(font);

  QTextDocument measure;
  measure.setDocumentMargin(0);
  measure.setDefaultFont(font);
  // The extra wide letter reserves room for the next character, so the height grows before typing
  // needs a new line.
  measure.setPlainText(FTextEdit->toPlainText() + u'W');
  measure.setTextWidth(std::max(10.0, r.width()));
  const double height = std::max(r.height(), measure.size().height() + px / 2);

  // The 4 on the left and top matches the document margin. With 4 off each side, the added 10
  // leaves the text 2 pixels more than the measured width, so it should not wrap earlier than
  // measured.
  const QRectF memo(r.left() - 4, r.top() - 4, r.width() + 10, height + 8);
  FTextEdit->setGeometry(memo.toAlignedRect());
  const double above = memo.top() - kBarHeight - 4;
  // The bar sits above the editor if it fits: a top of 50 puts it at 16, while a top of 20 would
  // give -14, so it goes below.
  FTextBar->move(QPointF(memo.left(), above >= 0 ? above : memo.bottom() + 4).toPoint());
  FvResetMeasureFont();
}

void TfvPageView::CreateTextBar()
{
  FTextBar = new QWidget(this);
  FTextBar->hide();
  FTextBar->setObjectName(QStringLiteral("fvTextBar"));
  FTextBar->setAttribute(Qt::WA_StyledBackground);
  FTextBar->setStyleSheet(QStringLiteral("#fvTextBar { background: #FFFFFF; border: 1px solid #B8C4D6; border-radius: 4px; }"));
  FTextBar->setGeometry(0, 0, int(kBarWidth), int(kBarHeight));
  static const char* const kHints[6] = {
      "Schrift kleiner", "Schrift größer", "Links",  // fvtr
      "Zentriert", "Rechts", "Blocksatz"};           // fvtr
  auto* group = new QButtonGroup(FTextBar);
  group->setObjectName(QStringLiteral("fvTextAlign"));
  group->setExclusive(true);
  for (int32_t tag = 0; tag < 6; ++tag) {
    auto* button = new QToolButton(FTextBar);
    // The last button starts at 144 and ends at 170, inside the bar's 176.
    button->setGeometry(4 + 28 * tag, 2, 26, 26);
    // A click must not take the focus from the editor.
    button->setFocusPolicy(Qt::NoFocus);
    button->setAutoRaise(true);
    button->setToolTip(FvTr(QString::fromUtf8(kHints[tag])));
    if (tag == 0)
      button->setText(QStringLiteral("A\u2212"));
    else if (tag == 1)
      button->setText(QStringLiteral("A+"));
    else {
      button->setIcon(AlignIcon(tag - 2, devicePixelRatioF()));
      button->setIconSize(QSize(18, 16));
      button->setCheckable(true);
      group->addButton(button, tag);
    }
    connect(button, &QToolButton::clicked, this, [this, tag] { TestTextBar(tag); });
    FTextButtons[tag] = button;
  }
}

void TfvPageView::SetTextAlign(TpdfTextAlign AAlign)
{
  FTextAlign = AAlign;
  if (!FTextEdit) return;
  QTextOption option = FTextEdit->document()->defaultTextOption();
  // Only centre and right have their own setting here; other values show left-aligned in the
  // editor, while FTextAlign keeps the value that is handed on.
  option.setAlignment(AAlign == taCenter ? Qt::AlignHCenter : AAlign == taRight ? Qt::AlignRight : Qt::AlignLeft);
  FTextEdit->document()->setDefaultTextOption(option);
  // The exclusive group ignores unchecking its checked button; checking the new one releases it.
  for (int32_t tag = 2; tag < 6; ++tag)
    if (FTextButtons[tag]) FTextButtons[tag]->setChecked(tag - 2 == int32_t(AAlign));
}

// Buttons 0 and 1 step the size down and up, 2 to 5 choose alignments 0 to 3, and other numbers do
// nothing.
void TfvPageView::TestTextBar(int32_t AButton)
{
  if (!TextEditActive()) return;
  if (AButton == 0 || AButton == 1)
    FTextSize = float(FvStepTextSize(FTextSize, AButton));
  else if (AButton >= 2 && AButton <= 5)
    SetTextAlign(TpdfTextAlign(AButton - 2));
  else
    return;
  PositionTextEditor();
  update();
  FTextEdit->setFocus(Qt::OtherFocusReason);
}

void TfvPageView::EndTextEdit(bool ACommit)
{
  if (!TextEditActive() || FTextClosing) return;
  // Set before hiding, since the loss of focus or the callback below may lead back here.
  FTextClosing = true;
  const QString text = FTextEdit->toPlainText();
  FTextEdit->hide();
  FTextBar->hide();
  FvResetMeasureFont();
  update();
  // BeginTextEdit starts with left alignment, so any other counts as a change. An edit with the
  // same text, size and alignment is not reported.
  if (ACommit && (text != FTextOriginal || FTextSize != FTextSize0 || FTextAlign != taLeft) && OnTextEdit)
    OnTextEdit(FTextPage, FTextAt, text, FTextSize, FTextAlign);
  FTextClosing = false;
  // Also called after a cancelled or unchanged edit, once the closing flag is down.
  if (OnTextEditEnd) OnTextEditEnd();
}
