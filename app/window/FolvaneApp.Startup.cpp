/*
 * Draws the start-up screen and steers its life through one global pointer, GScreen. FvStartupShow
 * creates the form, FvStartupStep repaints it with new texts, and FvStartupFinish shows the
 * closing message and starts a single-shot timer whose tick hides and deletes the form.
 * FvStartupHideNow skips the message and the wait. Each step runs the event loop, so code that
 * continues after one has to check GScreen again.
 */
#include "app/window/FolvaneApp.Startup.h"
#include "app/window/FolvaneApp.FormClass.h"

#include "app/shell/FolvaneApp.I18n.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScreen>
#include <QSvgWidget>
#include <QTimer>
#include <chrono>

namespace {

// Turns null by itself when the form is destroyed, so a stale pointer is not left behind.
QPointer<TfvStartupForm> GScreen;
std::function<int64_t()> GClock;

// Show and finish times both come from here and are only ever subtracted. The steady clock keeps
// that difference right when the system time is changed.
int64_t NowMs()
{
  if (GClock) return GClock();
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

QColor C(uint32_t AColor) { return QColor::fromRgba(AColor); }

// The brand font at a size given in pixels of a 96 dpi screen.
QFont BrandFont(double ASize, bool ABold)
{
  QFont f(FvBrandFont());
  // Points are 1/72 inch, so a size of 26 becomes 19.5 pt.
  f.setPointSizeF(ASize * 72.0 / 96.0);
  f.setBold(ABold);
  return f;
}

// Unwrapped text that is too wide ends in an ellipsis; wrapped text is not shortened.
void Text(QPainter& AG, const QRectF& ARect, const QString& AText, double ASize, bool ABold, uint32_t AColor,
          Qt::Alignment AAlign = Qt::AlignLeft | Qt::AlignVCenter, bool AWrap = false)
{
  AG.setFont(BrandFont(ASize, ABold));
  AG.setPen(C(AColor));
  if (AWrap) {
    AG.drawText(ARect, int(AAlign) | Qt::TextWordWrap, AText);
  } else {
    AG.drawText(ARect, int(AAlign), AG.fontMetrics().elidedText(AText, Qt::ElideRight, int(ARect.width())));
  }
}

constexpr QRectF kTrack(276, 248, 340, 8);

}  // namespace

QSvgWidget* FvCreateLogo(QWidget* AParent, double ASize)
{
  auto* logo = new QSvgWidget(AParent);
  logo->load(FvLogoSvgSource().toUtf8());
  logo->resize(qRound(ASize), qRound(ASize));
  logo->setAttribute(Qt::WA_TransparentForMouseEvents);
  return logo;
}

TfvStartupForm::TfvStartupForm()
    : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
  FvSetFormClass(this, "TfvStartupForm");
  setWindowTitle(QStringLiteral("Folvane"));
  setFixedSize(640, 360);
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    // Centred in the area left free by task bars: with 1920 x 1040 available at the origin the
    // form lands at (640, 340).
    move(area.left() + (area.width() - 640) / 2, area.top() + (area.height() - 360) / 2);
  }
  FStatus = FvTr(QStringLiteral("Wird gestartet …"));
  // The logo is a child widget and so appears above everything paintEvent draws. Its centre at x =
  // 126 is also that of the disc and of the 252 wide blue column; move them together.
  FvCreateLogo(this, 156)->move(48, 72);
}

void TfvStartupForm::paintEvent(QPaintEvent*)
{
  QPainter g(this);
  g.setRenderHint(QPainter::Antialiasing);
  g.fillRect(rect(), C(0xFFF5F9FD));
  g.setPen(C(0xFFBDD2E6));
  // The half-pixel offset puts the one pixel wide pen on whole pixels; on whole coordinates
  // antialiasing would blur the line over two.
  g.drawRect(QRectF(0.5, 0.5, width() - 1, height() - 1));
  g.fillRect(QRectF(0, 0, 252, height()), C(kFvBrandBlue));
  g.setPen(Qt::NoPen);
  g.setBrush(C(0x261BC0EA));
  g.drawEllipse(QRectF(29, 54, 194, 194));

  const auto centred = Qt::AlignHCenter | Qt::AlignVCenter;
  Text(g, QRectF(28, 260, 196, 42), QStringLiteral("Folvane"), 26, true, 0xFFFFFFFF, centred);
  Text(g, QRectF(28, 304, 196, 24), FvTr(QStringLiteral("PDF-Betrachter und E-Rechnung")), 10, false, 0xFFD8EDFF,
       centred);
  Text(g, QRectF(276, 38, 340, 40), FvTr(QStringLiteral("Willkommen")), 20, true, 0xFF172534);
  Text(g, QRectF(276, 132, 340, 32), FStatus, 13, true, kFvBrandBlue);
  Text(g, QRectF(276, 170, 340, 54), FDetail, 10.5, false, 0xFF607080, Qt::AlignLeft | Qt::AlignTop, true);

  QPainterPath track;
  track.addRoundedRect(kTrack, 4, 4);
  g.fillPath(track, C(0xFFDDE8F2));
  // A progress of 0.5 fills 170 of the 340 pixels; at 0 only the empty track is drawn.
  const double w = kTrack.width() * double(FProgress.Value());
  if (w > 0) {
    QPainterPath fill;
    fill.addRoundedRect(QRectF(kTrack.left(), kTrack.top(), w, kTrack.height()), 4, 4);
    g.fillPath(fill, C(kFvBrandCyan));
  }
}

void TfvStartupForm::SetStep(const QString& AStatus, const QString& ADetail, float AProgress)
{
  FStatus = AStatus;
  FDetail = ADetail;
  FProgress.Set(AProgress);
  update();
  // update() merely queues a repaint, and the start-up code does not return to the event loop
  // between steps, so the events are run here. Other handlers can run too and may close this form.
  QCoreApplication::processEvents();
}

void TfvStartupForm::StartCloseTimer(int AMs)
{
  // From here on CloseTimer() is not null, which FvStartupFinish takes as the sign that closing is
  // under way.
  FCloseTimer = new QTimer(this);
  FCloseTimer->setSingleShot(true);
  FCloseTimer->setInterval(AMs);
  QObject::connect(FCloseTimer, &QTimer::timeout, this, [this] { CloseTimerTick(); });
  FCloseTimer->start();
}

void TfvStartupForm::CloseTimerTick()
{
  if (FCloseTimer) FCloseTimer->stop();
  hide();
  // Cleared at once, so that FvStartupVisible answers false although the form itself is deleted
  // later. The comparison spares a newer screen.
  if (GScreen == this) GScreen = nullptr;
  // Never freed inside its own timer event.
  deleteLater();
}

void FvStartupShow()
{
  if (GScreen) return;
  TfvStartupForm* screen = nullptr;
  try {
    screen = new TfvStartupForm();
    screen->SetShownAt(NowMs());
    screen->show();
    GScreen = screen;
    QCoreApplication::processEvents();
  } catch (...) {
    // Null when the constructor itself threw, which delete accepts; otherwise the half-shown form
    // is removed and the start goes on without it.
    delete screen;
    GScreen = nullptr;
  }
}

void FvStartupStep(const QString& AStatus, const QString& ADetail, float AProgress)
{
  if (GScreen) GScreen->SetStep(AStatus, ADetail, AProgress);
}

void FvStartupFinish(const QString& ADetail)
{
  TfvStartupForm* screen = GScreen;
  if (!screen || screen->CloseTimer()) return;
  // Read before the closing message is painted, so the time spent painting does not count as time
  // shown.
  const int64_t now = NowMs();
  screen->SetStep(FvTrFmt(QStringLiteral("Fertig – viel Spaß mit %s!"), {QStringLiteral("Folvane")}), ADetail, 1);
  // SetStep ran the event loop, in which the form may have been closed. The pointer is compared
  // before it is used.
  if (GScreen == screen) screen->StartCloseTimer(FvStartupCloseDelay(now - screen->ShownAt()));
}

void FvStartupHideNow()
{
  if (TfvStartupForm* screen = GScreen) {
    // Cleared first, so steps that still arrive are ignored. A close timer already running is a
    // child of the form and is deleted with it.
    GScreen = nullptr;
    screen->hide();
    screen->deleteLater();
  }
}

bool FvStartupVisible() { return !GScreen.isNull(); }
TfvStartupForm* FvStartupForm() { return GScreen; }

QString FvStartupLanguageName()
{
  const QString current = FvLanguageCurrent();
  for (const TfvLanguage& lang : FvLanguages()) {
    // The whole tag has to match apart from case: "de-at" finds "de-AT" but not "de".
    if (lang.Tag.compare(current, Qt::CaseInsensitive) == 0) return lang.NativeName;
  }
  return QStringLiteral("Deutsch");
}

void FvStartupSetClock(std::function<int64_t()> AClock) { GClock = std::move(AClock); }
