/*
 * Asks whether the program should open PDF files by default and carries out the answer. After an
 * asynchronous state check, a starter object polls on a timer until the main window is free, then
 * queues a step that shows the dialog, stores a wish not to be asked again and registers the
 * program. The dialog places its controls from measured text widths, so Relayout must run again
 * after theming. A separate check builds the dialog unseen and returns its layout faults as text.
 */
#include "app/window/FolvaneApp.DefaultAppForm.h"
#include "app/window/FolvaneApp.FormClass.h"

#include "app/shell/FolvaneApp.Branding.h"
#include "app/shell/FolvaneApp.Busy.h"
#include "app/shell/FolvaneApp.DefaultApp.h"
#include "app/shell/FolvaneApp.DialogScript.h"
#include "app/shell/FolvaneApp.I18n.h"
#include "app/shell/FolvaneApp.Process.h"
#include "app/window/FolvaneApp.Dialogs.h"
#include "app/window/FolvaneApp.Startup.h"
#include "app/window/FolvaneApp.ThemeWidgets.h"

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QFontMetricsF>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSvgRenderer>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kTickMs = 400;
// Compared with > after adding 400 per tick: tick 1500 reaches exactly 600000 and still counts,
// and tick 1501 gives up.
constexpr int kGiveUpMs = 600000;

// Rounded up so that a fraction is not cut off: 87.2 becomes 88. The 10000 is only a generous box,
// as nothing wraps here.
double LineWidth(const QWidget* AControl, const QString& AText)
{
  return std::ceil(FvMeasureText(AText, AControl->font(), 10000, false).width());
}

QString Describe(const QWidget* AControl, const QString& AText)
{
  const QString cls = QString::fromLatin1(AControl->metaObject()->className());
  return AText.isEmpty() ? cls : cls + QStringLiteral(" \"") + AText + u'"';
}

// Check boxes and push buttons are both QAbstractButton. Any other widget yields an empty text,
// which the layout check reports as a fault.
QString TextOf(const QWidget* AControl)
{
  if (auto* l = qobject_cast<const QLabel*>(AControl)) return l->text();
  if (auto* b = qobject_cast<const QAbstractButton*>(AControl)) return b->text();
  return {};
}

// Handed to FvMakeDefaultPdfApp as a callback. An empty array means that the SVG was invalid or
// PNG encoding failed.
QByteArray RenderLogoPng(int ASize)
{
  QSvgRenderer svg(FvLogoSvgSource().toUtf8());
  if (!svg.isValid()) return {};
  QImage img(ASize, ASize, QImage::Format_ARGB32_Premultiplied);
  // A new QImage holds undefined pixels, so it must be cleared before the logo is drawn over it.
  img.fill(Qt::transparent);
  {
    // The enclosing block ends the painter before the image is saved.
    QPainter p(&img);
    svg.render(&p);
  }
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  return img.save(&buffer, "PNG") ? png : QByteArray();
}

}  // namespace

// Relayout and the layout check both measure through this function, so they judge a text by the
// same metrics.
QSizeF FvMeasureText(const QString& AText, const QFont& AFont, double AMaxWidth, bool AWrap)
{
  const QFontMetricsF fm(AFont);
  const int flags = AWrap ? Qt::TextWordWrap : Qt::TextSingleLine;
  const QRectF r = fm.boundingRect(QRectF(0, 0, AMaxWidth, 100000), flags, AText);
  return {r.width(), std::min(100000.0, r.height())};
}

// ---- dialog ----

TfvDefaultAppForm::TfvDefaultAppForm(QWidget* AOwner) : QDialog(AOwner)
{
  FvSetFormClass(this, "TfvDefaultAppForm");
  setWindowTitle(FvTr("Standard-PDF-Programm"));
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint);
  FText = new QLabel(
      FvTr("Folvane ist nicht das Standardprogramm für PDF-Dateien. Soll Folvane künftig alle PDF-Dateien öffnen?"),
      this);
  QFont f = FText->font();
  f.setPixelSize(13);
  FText->setFont(f);
  FText->setWordWrap(true);
  FText->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  FCheck = new QCheckBox(FvTr("Nicht mehr fragen"), this);
  FYes = new QPushButton(FvTr("Als Standard festlegen"), this);
  FYes->setDefault(true);
  FNo = new QPushButton(FvTr("Nicht jetzt"), this);
  connect(FYes, &QPushButton::clicked, this, [this] { done(QDialog::Accepted); });
  connect(FNo, &QPushButton::clicked, this, [this] { done(QDialog::Rejected); });
  // A first layout with the fonts known now; callers that apply the theme repeat it afterwards.
  Relayout();
}

// Example: texts 150 and 80 wide give buttons of 182 and 112. Their sum with gap and margins is
// 334, so the minimum width of 460 holds; "No" starts at 460 - 16 - 112 = 332 and "Yes" at 332 - 8
// - 182 = 142.
void TfvDefaultAppForm::Relayout()
{
  const double yesWidth = std::max(110.0, LineWidth(FYes, FYes->text()) + 32);
  const double noWidth = std::max(110.0, LineWidth(FNo, FNo->text()) + 32);
  const double checkWidth = LineWidth(FCheck, FCheck->text()) + 40;
  const double W = std::max(460.0, std::max(yesWidth + noWidth + 8, checkWidth) + 32);
  // Depends on W, because the wrap width decides the number of lines; everything below is placed
  // from this height.
  const double textHeight = std::ceil(FvMeasureText(FText->text(), FText->font(), W - 32, true).height()) + 6;
  auto place = [](QWidget* AControl, double X, double Y, double AW, double AH) {
    AControl->setGeometry(int(std::lround(X)), int(std::lround(Y)), int(std::lround(AW)), int(std::lround(AH)));
  };
  place(FText, 16, 16, W - 32, textHeight);
  const double y = 16 + textHeight + 12;
  place(FCheck, 16, y, std::min(checkWidth, W - 32), 22);
  const double y2 = y + 22 + 16;
  place(FNo, W - 16 - noWidth, y2, noWidth, 28);
  place(FYes, W - 16 - noWidth - 8 - yesWidth, y2, yesWidth, 28);
  setFixedSize(int(std::lround(W)), int(std::lround(y2 + 28 + 16)));
}

bool FvAskDefaultPdfApp(bool& ADontAsk)
{
  ADontAsk = false;
  TScriptEntry entry;
  // Scripted: "nein" answers "Nicht jetzt"; a second value "nicht mehr fragen" ticks the box.
  // Without a queued entry the dialog shows even in scripted mode: the self-test answers this
  // question through its modal closer, as a person would.
  if (FvScriptPending() && FvScriptNext(entry)) {
    // A scripted cancel counts as "not now" with the box unticked.
    if (entry.Cancel) return false;
    ADontAsk = entry.Values.size() > 1 &&
               entry.Values[1].compare(QStringLiteral("nicht mehr fragen"), Qt::CaseInsensitive) == 0;
    // Only "nein", in any letter case, declines; an entry without values accepts.
    return entry.Values.isEmpty() || entry.Values[0].compare(QStringLiteral("nein"), Qt::CaseInsensitive) != 0;
  }
  TfvDefaultAppForm form(FvMainWindow());
  FvThemeAufObjektAnwenden(&form);
  // Theming can change the fonts, so the layout is redone, and before centring, which needs the
  // final size.
  form.Relayout();
  FvCenterOverMain(&form);
  form.Yes()->setFocus();
  const int result = FvExecModal(form);
  // Read for both answers, so "not now" with the box ticked also stops later questions.
  ADontAsk = form.Check()->isChecked();
  return result == QDialog::Accepted;
}

QString FvDefaultAppDialogLayoutProblems()
{
  TfvDefaultAppForm form;
  FvThemeAufObjektAnwenden(&form);
  form.Relayout();
  const QList<QWidget*> controls = {form.Text(), form.Check(), form.Yes(), form.No()};
  const double cw = form.width(), ch = form.height();
  QString out;
  for (int i = 0; i < controls.size(); ++i) {
    QWidget* c = controls[i];
    const QString d = Describe(c, TextOf(c));
    const QRect r = c->geometry();
    if (c->isHidden() || TextOf(c).isEmpty()) out += d + QStringLiteral(" unsichtbar oder ohne Text; ");
    if (r.width() < 1 || r.height() < 1) out += d + QStringLiteral(" hat keine Fläche; ");
    else if (r.left() < 0 || r.top() < 0 || r.x() + r.width() > cw + 0.5 || r.y() + r.height() > ch + 0.5)
      out += d + QStringLiteral(" ragt aus dem Fenster; ");
    // Starting at i + 1 compares each pair once.
    for (int j = i + 1; j < controls.size(); ++j)
      if (r.intersects(controls[j]->geometry()))
        out += d + QStringLiteral(" überlappt ") + Describe(controls[j], TextOf(controls[j])) + QStringLiteral("; ");
  }
  if (FvMeasureText(form.Text()->text(), form.Text()->font(), form.Text()->width(), true).height() >
      form.Text()->height() + 0.5)
    out += QStringLiteral("Hinweistext passt nicht in sein Feld; ");
  if (form.Check()->isChecked()) out += QStringLiteral("„Nicht mehr fragen“ ist vorab angekreuzt; ");
  // The click runs the connected handler without a modal loop, so the result can be read at once.
  // It comes last because done() closes the dialog.
  form.Yes()->click();
  if (form.result() != QDialog::Accepted) out += QStringLiteral("Knopf „Als Standard festlegen“ ohne Ergebnis; ");
  return out;
}

bool FvMakeDefaultPdfAppWithMessage(bool AAnnounce)
{
  QString error;
  if (!FvMakeDefaultPdfApp(FvProgramFile(), RenderLogoPng, error)) {
    FvError(FvTr("Folvane konnte nicht als Standardprogramm für PDF-Dateien eingetragen werden.") + u'\n' + error);
    return false;
  }
  if (AAnnounce) FvInfo(FvTr("Folvane ist jetzt das Standardprogramm für PDF-Dateien."));
  return true;
}

// ---- start-up question ----

TfvDefaultAppStarter* TfvDefaultAppStarter::CreateFor(QWidget* AMainForm) { return new TfvDefaultAppStarter(AMainForm); }

TfvDefaultAppStarter::TfvDefaultAppStarter(QWidget* AMainForm) : FMainForm(AMainForm)
{
  if (AMainForm)
    connect(AMainForm, &QObject::destroyed, this, [this] {
      FMainForm = nullptr;
      Finish(false);
    });
  FTimer.setInterval(kTickMs);
  connect(&FTimer, &QTimer::timeout, this, [this] { Tick(); });
  FTimer.start();
}

// While the start-up screen, a hidden window or a modal dialog is in the way, a tick only adds to
// the waiting time and the next one tries again.
void TfvDefaultAppStarter::Tick()
{
  if (FFinished) return;
  FWaited += kTickMs;
  if (FWaited > kGiveUpMs) {
    Finish(false);
    return;
  }
  if (!FMainForm || FvStartupVisible() || !FMainForm->isVisible()) return;
  if (QWidget* modal = QApplication::activeModalWidget(); modal && modal->isVisible()) return;
  Finish(true);
}

// Takes effect once; later calls return at the flag. The question is queued so that its modal loop
// does not run inside the timer handler. In that case the object stays alive until QuestionStep
// frees it.
void TfvDefaultAppStarter::Finish(bool AAsk)
{
  if (FFinished) return;
  FFinished = true;
  FTimer.stop();
  if (AAsk) QMetaObject::invokeMethod(this, [this] { QuestionStep(); }, Qt::QueuedConnection);
  else deleteLater();
}

void TfvDefaultAppStarter::QuestionStep()
{
  // The starter goes when the step ends, also when it raises.
  struct TFree {
    TfvDefaultAppStarter* Self;
    ~TFree() { Self->deleteLater(); }
  } free{this};
  // Checked again because the window may have gone, or the answer been stored, between queueing
  // and running.
  if (!FMainForm || QCoreApplication::closingDown() || FvDefaultAppAskSuppressed()) return;
  bool dontAsk = false;
  const bool yes = FvAskDefaultPdfApp(dontAsk);
  if (dontAsk) FvSetDefaultAppAskSuppressed(true);
  // Passing false keeps a success silent; a failure still shows its message.
  if (yes) FvMakeDefaultPdfAppWithMessage(false);
}

void FvDefaultAppStartupCheck(QWidget* AForm)
{
  if (!AForm || !FvStartupWanted(FvArguments()) || FvDefaultAppAskSuppressed()) return;
  // The state arrives later, when the window may already be destroyed; the guarded pointer is then
  // null.
  QPointer<QWidget> form = AForm;
  FvDefaultPdfAppStateAsync(AForm, [form](int AState) {
    if (AState != 2 || !form || QCoreApplication::closingDown()) return;
    TfvDefaultAppStarter::CreateFor(form);
  });
}
