/*
 * Builds the fixed-size dialog that announces a newer version, checks its layout for clipped
 * texts, and runs the start-up request that leads to it. The request starts on the UI thread,
 * fetches the offer on a pool thread and comes back through FvRunOnUiThread, where the time of the
 * check is stored and the dialog opens modally. Text creation and the layout check both measure
 * with FvDialogTextHeight, so the two must keep using the same size, weight and width.
 */
#include "app/window/FolvaneApp.UpdateForm.h"

#include "app/shell/FolvaneApp.Branding.h"
#include "app/shell/FolvaneApp.DialogScript.h"
#include "app/shell/FolvaneApp.ExternalUrl.h"
#include "app/shell/FolvaneApp.I18n.h"
#include "app/shell/FolvaneApp.MakerServices.h"
#include "app/shell/FolvaneApp.Settings.h"
#include "app/window/FolvaneApp.About.h"
#include "app/window/FolvaneApp.FormClass.h"
#include "app/window/FolvaneApp.Startup.h"

#include <QApplication>
#include <QColor>
#include <QDateTime>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSvgWidget>
#include <QThreadPool>

namespace {

// Drops the alpha byte: 0xFF172534 becomes "#172534".
QString Hex(uint32_t AColor) { return QColor::fromRgba(AColor).name(QColor::HexRgb); }

// Sets the font in pixels, which LayoutProblems relies on: pixelSize() would return -1 for a font
// sized in points. The given height is a minimum; a longer translation makes the label grow
// downwards, while its width stays.
QLabel* Text(QWidget* AParent, const QString& AText, int ASize, uint32_t AColor, bool ABold, QRect AGeometry)
{
  auto* label = new QLabel(AText, AParent);
  QFont f = QApplication::font();
  f.setPixelSize(ASize);
  f.setBold(ABold);
  label->setFont(f);
  label->setWordWrap(true);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  label->setStyleSheet(QStringLiteral("color:%1;background:transparent;").arg(Hex(AColor)));
  // Never shorter than its wrapped text needs.
  AGeometry.setHeight(std::max(AGeometry.height(), FvDialogTextHeight(AText, ASize, ABold, AGeometry.width())));
  label->setGeometry(AGeometry);
  return label;
}

// Child geometry is relative to the direct parent; labels inside the band or the content area must
// be mapped to the form before they can be compared with its size.
QRect Absolute(const QWidget* AWidget, const QWidget* ATop)
{
  return QRect(AWidget->mapTo(ATop, QPoint(0, 0)), AWidget->size());
}

}  // namespace

TfvUpdateForm::TfvUpdateForm(const TOmbRegUpdateInfo& AInfo, QWidget* AParent) : QDialog(AParent), FInfo(AInfo)
{
  setWindowTitle(FvTrFmt("%s aktualisieren", {QStringLiteral("Folvane")}));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
  FvSetFormClass(this, "TfvUpdateForm");
  setAttribute(Qt::WA_StyledBackground, true);
  setStyleSheet(QStringLiteral("#TfvUpdateForm{background:#F5F9FD;}"));
  // The band takes x 0 to 180 and the content 208 to 612, which leaves 28 pixels on both sides of
  // the content; vertically it runs from 24 to 226, with 24 above and below. A new window size
  // means adjusting these numbers together.
  setFixedSize(640, 250);
  auto* band = new QWidget(this);
  band->setObjectName(QStringLiteral("band"));
  band->setAttribute(Qt::WA_StyledBackground, true);
  band->setStyleSheet(QStringLiteral("#band{background:%1;}").arg(Hex(kFvBrandBlue)));
  band->setGeometry(0, 0, 180, 250);
  // x = 42 centres a 96 pixel wide logo in the band: (180 - 96) / 2.
  FvCreateLogo(band, 96)->move(42, 36);
  QLabel* version = Text(band, FvTrFmt("Version %s", {AInfo.LatestVersion}), 13, 0xFFFFFFFF, true, QRect(10, 152, 160, 24));
  version->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  auto* content = new QWidget(this);
  content->setGeometry(208, 24, 404, 202);
  content->setObjectName(QStringLiteral("content"));
  content->setAttribute(Qt::WA_StyledBackground, true);
  content->setStyleSheet(QStringLiteral("#content{background:#F5F9FD;}"));
  Text(content, FvTr("Eine neue Folvane-Version ist verfügbar"), 18, 0xFF172534, true, QRect(0, 0, 404, 28));
  FStatus = Text(content,
                 FvTr("Die neue Version wird über die Paketverwaltung des Systems installiert; die Downloadseite "
                      "nennt die Pakete."),
                 11, 0xFF34495E, false, QRect(0, 34, 404, 40));
  FProgress = new QProgressBar(content);
  FProgress->setGeometry(0, 104, 404, 8);
  FProgress->setTextVisible(false);
  FProgress->hide();
  FInstall = new QPushButton(FvTr("Downloadseite öffnen"), content);
  FInstall->setGeometry(0, 202 - 32, 170, 32);
  FInstall->setDefault(true);
  FLater = new QPushButton(FvTr("Später"), content);
  FLater->setGeometry(404 - 110, 202 - 32, 110, 32);
  // FStarted is set and the dialog accepted only after the call returned. If it throws a
  // std::exception, the dialog stays open and the status line shows the message in red, so the
  // user can try again or leave.
  connect(FInstall, &QPushButton::clicked, this, [this] {
    try {
      FvOpenExternalUrl(FInfo.DownloadPageUrl);
      FStarted = true;
      accept();
    } catch (const std::exception& e) {
      FStatus->setText(QString::fromUtf8(e.what()));
      FStatus->setStyleSheet(QStringLiteral("color:#C83C32;background:transparent;"));
    }
  });
  connect(FLater, &QPushButton::clicked, this, &QDialog::reject);
}

// Works on a form that was never shown: isHidden() is true only for children hidden explicitly,
// whereas isVisible() would be false for all of them. One widget can add several entries to the
// result.
QString TfvUpdateForm::LayoutProblems() const
{
  QString result;
  const int w = width(), h = height();
  for (const QWidget* child : findChildren<QWidget*>()) {
    const bool text = qobject_cast<const QLabel*>(child) || qobject_cast<const QPushButton*>(child);
    if (!text || child->isHidden()) continue;
    const QRect r = Absolute(child, this);
    const QString name = QString::fromLatin1(child->metaObject()->className());
    // One pixel of overhang is tolerated: in the 640 pixel wide form a right edge at 641 passes
    // and 642 is reported.
    if (r.width() < 1 || r.height() < 1) result += name + QStringLiteral(" ohne Fläche; ");
    else if (r.x() + r.width() > w + 1 || r.y() + r.height() > h + 1) result += name + QStringLiteral(" ragt aus dem Fenster; ");
    if (const auto* label = qobject_cast<const QLabel*>(child); label && label->wordWrap() && !label->text().isEmpty() &&
        FvDialogTextHeight(label->text(), label->font().pixelSize(), label->font().bold(), label->width()) > label->height() + 0.5)
      result += name + QStringLiteral(" abgeschnitten; ");
    // Buttons do not wrap, so the text plus 12 pixels for the frame must fit: a button 110 wide
    // takes a text of up to 98.
    if (const auto* button = qobject_cast<const QPushButton*>(child);
        button && button->fontMetrics().horizontalAdvance(button->text()) + 12 > button->width())
      result += name + QStringLiteral(" abgeschnitten; ");
  }
  return result;
}

bool FvShowUpdateDialog(const TOmbRegUpdateInfo& AInfo)
{
  if (FvScriptActive()) return false;
  TfvUpdateForm form(AInfo, QApplication::activeWindow());
  // With a hook installed, the form is built but not executed; the hook gets its title and the
  // texts, labels before buttons, joined by " | ".
  if (const TfvUnscriptedDialogHook* hook = FvUnscriptedDialogHook()) {
    QStringList texts;
    for (const QLabel* l : form.findChildren<QLabel*>()) texts << l->text();
    for (const QPushButton* b : form.findChildren<QPushButton*>()) texts << b->text();
    (*hook)(form.windowTitle(), texts.join(QStringLiteral(" | ")));
    return false;
  }
  form.exec();
  return false;  // nothing was installed: the user went to the download page at most
}

QString FvUpdateDialogLayoutProblems()
{
  TOmbRegUpdateInfo sample;
  sample.UpdateAvailable = true;
  sample.LatestVersion = QStringLiteral("9.9.9.9");
  sample.ReleaseNotes = QStringLiteral("Probe");
  const TfvUpdateForm form(sample);
  return form.LayoutProblems();
}

void FvUpdateStartupCheck(QWidget* AParent)
{
  if (FvMakerConfig().UpdateHost.isEmpty() || !FvUpdateCheckDue()) return;
  // The window may close while the request runs; the QPointer then turns null, and it is tested
  // only back on the UI thread.
  QPointer<QWidget> parent(AParent);
  QThreadPool::globalInstance()->start([parent] {
    QString error;
    std::optional<TOmbRegUpdateInfo> offer;
    // An exception leaving a pool thread would end the program. Returning here also skips storing
    // the time, whereas a fetch that returns without an offer still stores it.
    try {
      offer = FvUpdateFetchOffer(error);
    } catch (...) {
      return;
    }
    FvRunOnUiThread([parent, offer] {
      FvSettings().SetString(QStringLiteral("update.geprueft"), QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs));
      FvSettings().Save();
      if (offer && parent) FvShowUpdateDialog(*offer);
    });
  });
}
