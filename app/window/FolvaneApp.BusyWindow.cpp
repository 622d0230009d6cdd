/*
 * Draws the progress window by hand from the last frame it was given and puts a translucent child
 * widget over the window it covers for as long as it lives. Show and Update store state and
 * request painting, and paintEvent reads only that stored state. Stopping is cooperative: the
 * button and Escape both end in Cancel, which passes the request to the busy service and leaves
 * the window open.
 */
#include "app/window/FolvaneApp.BusyWindow.h"

#include "app/window/FolvaneApp.ThemeWidgets.h"

#include "app/shell/FolvaneApp.I18n.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>

namespace {

// Takes every mouse click meant for the main window while the work runs.
class TfvBusyCover : public QWidget {
public:
  explicit TfvBusyCover(QWidget* AParent) : QWidget(AParent)
  {
    setGeometry(AParent->rect());
    // Without a system background the covered window stays visible under the thin black tint,
    // alpha 0x18 or 24 of 255.
    setAttribute(Qt::WA_NoSystemBackground);
    raise();
  }

protected:
  void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), QColor(0, 0, 0, 0x18)); }
};

QColor C(uint32_t AColor) { return QColor::fromRgba(AColor); }

}  // namespace

TfvBusyWindow::TfvBusyWindow(const QString& ATitle, QWidget* ACover)
    : QWidget(ACover, Qt::Popup | Qt::FramelessWindowHint), FTitle(ATitle)
{
  setWindowTitle(ATitle);
  setFixedSize(400, 128);
  if (ACover) {
    FCover = new TfvBusyCover(ACover);
    FCover->show();
  }
  // Centring follows setFixedSize because it depends on the final size.
  FvCenterOverMain(this);
}

// The cover is a child of the covered window, not of this one, so it must be deleted here. If its
// parent deleted it first, the QPointer is null and the delete does nothing.
TfvBusyWindow::~TfvBusyWindow() { delete FCover.data(); }

void TfvBusyWindow::Show(const QString& AStatus)
{
  FFrame.Status = AStatus;
  show();
}

void TfvBusyWindow::Update(const TfvBusyFrame& AFrame)
{
  FFrame = AFrame;
  // A forced frame is painted before this call returns; other frames wait for the event loop,
  // which may merge several into one paint.
  if (AFrame.Forced) repaint();
  else update();
}

void TfvBusyWindow::SetCancellable()
{
  // A second call must not add another button or connection.
  if (FCancel) return;
  setFixedSize(400, 160);
  FCancel = new QPushButton(FvTr(QStringLiteral("Abbrechen")), this);
  FCancel->setGeometry(220, 112, 160, 28);  // wide enough for the text while stopping
  connect(FCancel, &QPushButton::clicked, this, [this] { Cancel(); });
  FvThemeAufObjektAnwenden(this);
  FvCenterOverMain(this);
}

// The work stops at its next step; until then the window stays and says so.
void TfvBusyWindow::Cancel()
{
  // The disabled button doubles as the mark that a stop was already requested, so repeated Escape
  // presses send one request.
  if (!FCancel || !FCancel->isEnabled()) return;
  FvBusyRequestCancel();
  FCancel->setEnabled(false);
  FCancel->setText(FvTr(QStringLiteral("Wird abgebrochen …")));
}

void TfvBusyWindow::keyPressEvent(QKeyEvent* AEvent)
{
  // A popup closes on Escape by default, which would hide the progress of work that goes on.
  if (AEvent->key() == Qt::Key_Escape) {
    // Does nothing for work without a stop button, yet the key is still accepted so that the popup
    // stays open.
    Cancel();
    AEvent->accept();
    return;
  }
  QWidget::keyPressEvent(AEvent);
}

void TfvBusyWindow::paintEvent(QPaintEvent*)
{
  const TfvPalette p = FvPalette();
  QPainter g(this);
  g.setRenderHint(QPainter::Antialiasing);
  g.fillRect(rect(), C(p.Inhalt));
  g.setPen(C(p.Akzent));
  // The half-pixel inset centres the one-pixel pen on the edge pixels: at width 400 the frame runs
  // from 0.5 to 399.5.
  g.drawRect(QRectF(0.5, 0.5, width() - 1, height() - 1));

  QFont title = font();
  title.setPixelSize(15);
  title.setBold(true);
  g.setFont(title);
  g.setPen(C(p.Text));
  g.drawText(QRectF(20, 16, 360, 24), Qt::AlignLeft | Qt::AlignVCenter,
             g.fontMetrics().elidedText(FTitle, Qt::ElideRight, 360));
  QFont small = font();
  small.setPixelSize(12);
  g.setFont(small);
  g.setPen(C(p.TextGedaempft));
  g.drawText(QRectF(20, 48, 280, 20), Qt::AlignLeft | Qt::AlignVCenter,
             g.fontMetrics().elidedText(FFrame.Status, Qt::ElideRight, 280));
  g.drawText(QRectF(300, 48, 80, 20), Qt::AlignRight | Qt::AlignVCenter, FFrame.Time);

  const QRectF track(20, 82, kFvBusyTrackWidth, 8);
  QPainterPath trackPath;
  trackPath.addRoundedRect(track, 3, 3);
  g.fillPath(trackPath, C(p.Sekundaer));
  QPainterPath bar;
  // BarLeft counts from the track's left edge, so 50 is drawn at x 70.
  bar.addRoundedRect(QRectF(track.left() + FFrame.BarLeft, track.top(), FFrame.BarWidth, track.height()), 3, 3);
  g.fillPath(bar, C(p.Akzent));
}

void FvBusyInstallWindow()
{
  // The main window is looked up each time a view is made, not at installation.
  FvBusySetViewFactory([](const QString& ATitle) -> std::unique_ptr<IfvBusyView> {
    return std::make_unique<TfvBusyWindow>(ATitle, FvMainWindow());
  });
}
