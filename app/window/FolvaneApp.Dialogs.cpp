/*
 * Shows the program's modal questions, file choosers, colour dialog and messages. Where a function
 * accepts a queued script entry, it takes that before building anything; otherwise a test hook may
 * cancel the dialog unseen, and only then does it really open. Fields travel into the ask form and
 * back by position. In the colour dialog one link object holds hue, saturation and luminance and
 * keeps the area, the bar, the hex field and the preview in step. The PIN prompt reuses the ask
 * form and moves itself to the UI thread when called from another one.
 */
#include "app/window/FolvaneApp.Dialogs.h"
#include "app/window/FolvaneApp.FormClass.h"

#include "app/document/FolvaneApp.Certs.h"
#include "app/shell/FolvaneApp.Busy.h"
#include "app/shell/FolvaneApp.I18n.h"
#include "app/window/FolvaneApp.ThemeWidgets.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// fromRgba keeps the alpha byte of the 0xAARRGGBB value, which the plain QColor(QRgb) constructor
// would ignore.
QColor C(uint32_t AColor) { return QColor::fromRgba(AColor); }

// The texts a dialog shows, for the test runner's report of a dialog nobody answers.
QString DialogText(const QDialog& ADialog)
{
  // A message box reports its own text; any other dialog is described by its non-blank labels,
  // joined with bars.
  if (const auto* box = qobject_cast<const QMessageBox*>(&ADialog)) return box->text();
  QStringList texts;
  for (const QLabel* label : ADialog.findChildren<QLabel*>())
    if (!label->text().trimmed().isEmpty()) texts.append(label->text().trimmed());
  return texts.join(QStringLiteral(" | "));
}

// True when the test runner's hook took the dialog (it counts as cancelled).
bool Unattended(const QString& ATitle, const QString& AText)
{
  // Without a hook the result is false and the caller goes on to show the real dialog.
  const TfvUnscriptedDialogHook* hook = FvUnscriptedDialogHook();
  if (!hook) return false;
  (*hook)(ATitle, AText);
  return true;
}

QPushButton* Button(QWidget* AParent, const QString& AText, const QRect& AGeometry)
{
  auto* b = new QPushButton(AText, AParent);
  b->setGeometry(AGeometry);
  return b;
}

// The colour of hue AHue at full saturation and luminance 0.5.
QColor HueColor(double AHue) { return QColor::fromHslF(float(std::clamp(AHue, 0.0, 1.0) >= 1.0 ? 0.0 : AHue), 1.0f, 0.5f); }

// The colour area: saturation from left to right, luminance from top (1) to bottom (0).
class TfvColorQuad : public QWidget {
public:
  explicit TfvColorQuad(QWidget* AParent) : QWidget(AParent) { setCursor(Qt::CrossCursor); }
  // Set by TfvColorDialog after construction. Painting and mouse handling dereference it without a
  // test, so it must be set before the widget is shown.
  TfvColorPickLink* Link = nullptr;

protected:
  // Computes each pixel from the current hue, so a change of hue needs a full repaint. At 200
  // pixels high, row 0 has luminance 1 and row 199 has 0. The max(1, ...) avoids dividing by zero
  // in a one-pixel widget.
  void paintEvent(QPaintEvent*) override
  {
    QImage img(width(), height(), QImage::Format_RGB32);
    for (int y = 0; y < img.height(); ++y) {
      auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
      const double lum = 1.0 - double(y) / std::max(1, img.height() - 1);
      for (int x = 0; x < img.width(); ++x) {
        const double sat = double(x) / std::max(1, img.width() - 1);
        // Hue 1 is the same red as hue 0 on the colour circle, so it is mapped to 0.
        line[x] = QColor::fromHslF(float(Link->Hue() >= 1 ? 0 : Link->Hue()), float(sat), float(lum)).rgb();
      }
    }
    QPainter g(this);
    g.drawImage(0, 0, img);
    g.setRenderHint(QPainter::Antialiasing);
    // The inverse of Pick: both must use width - 1 and height - 1, or the ring would not sit where
    // the user clicked.
    const QPointF at(Link->Saturation() * (width() - 1), (1.0 - Link->Luminance()) * (height() - 1));
    g.setPen(QPen(Qt::white, 2));
    g.drawEllipse(at, 6, 6);
  }
  void mousePressEvent(QMouseEvent* AEvent) override { Pick(AEvent->position()); }
  void mouseMoveEvent(QMouseEvent* AEvent) override
  {
    if (AEvent->buttons() & Qt::LeftButton) Pick(AEvent->position());
  }

private:
  // Qt keeps sending moves to the pressed widget after the pointer leaves it, so positions outside
  // the area are clamped: x = -5 gives saturation 0.
  void Pick(QPointF AAt)
  {
    Link->SetQuad(std::clamp(AAt.x() / std::max(1, width() - 1), 0.0, 1.0),
                  std::clamp(1.0 - AAt.y() / std::max(1, height() - 1), 0.0, 1.0));
  }
};

// Only forwards the x position; the link object holds the hue and knows whether a drag is running.
class TfvHueBar : public QWidget {
public:
  explicit TfvHueBar(QWidget* AParent) : QWidget(AParent) { setCursor(Qt::PointingHandCursor); }
  TfvColorPickLink* Link = nullptr;

protected:
  void paintEvent(QPaintEvent*) override
  {
    QPainter g(this);
    g.setRenderHint(QPainter::Antialiasing);
    QLinearGradient grad(0, height() / 2.0, width(), height() / 2.0);
    // Seven stops lie a sixth of the circle apart. The last one, 1.0, is folded back to 0, so both
    // ends are the same red.
    for (int i = 0; i <= 6; ++i) grad.setColorAt(i / 6.0, HueColor(std::fmod(i / 6.0, 1.0)));
    QPainterPath path;
    path.addRoundedRect(QRectF(0.5, 0.5, width() - 1, height() - 1), 4, 4);
    g.fillPath(path, grad);
    g.setPen(C(0xFF8899AA));
    g.drawPath(path);
  }
  void mousePressEvent(QMouseEvent* AEvent) override
  {
    if (AEvent->button() == Qt::LeftButton) Link->BarDown(AEvent->position().x());
  }
  void mouseMoveEvent(QMouseEvent* AEvent) override { Link->BarMove(AEvent->position().x()); }
  void mouseReleaseEvent(QMouseEvent*) override { Link->BarUp(); }
};

// A filled shape with a frame: the hue thumb (a circle) and the colour preview.
class TfvSwatch : public QWidget {
public:
  TfvSwatch(QWidget* AParent, bool ACircle) : QWidget(AParent), FCircle(ACircle) {}
  // Stores the colour and schedules a repaint; nothing is drawn at once.
  void SetFill(const QColor& AColor)
  {
    FFill = AColor;
    update();
  }
  QColor Fill() const { return FFill; }

protected:
  void paintEvent(QPaintEvent*) override
  {
    QPainter g(this);
    g.setRenderHint(QPainter::Antialiasing);
    if (FCircle) {
      g.setPen(QPen(Qt::white, 3));
      g.setBrush(FFill);
      // The inset of 1.5 is half the pen width of 3, so the white ring stays inside the widget.
      g.drawEllipse(QRectF(1.5, 1.5, width() - 3, height() - 3));
    } else {
      g.setPen(C(0xFF8899AA));
      g.setBrush(FFill);
      g.drawRoundedRect(QRectF(0.5, 0.5, width() - 1, height() - 1), 4, 4);
    }
  }

private:
  bool FCircle;
  QColor FFill = Qt::black;
};

QString HexText(uint32_t AColor) { return FvColorHex(AColor); }

}  // namespace

// With the hook installed the dialog is never shown and Rejected is returned. That value matches
// no message box button, so FvConfirm reads it as no and FvConfirmCancel as cancel. The modal
// scope lasts exactly as long as exec().
int FvExecModal(QDialog& ADialog)
{
  if (Unattended(ADialog.windowTitle(), DialogText(ADialog))) return QDialog::Rejected;
  const TfvModalScope modal;
  return ADialog.exec();
}

// ---- Ask form ----

TfvAskForm::TfvAskForm(const QString& ATitle, const std::vector<TfvField>& AFields)
{
  FvSetFormClass(this, "TfvAskForm");
  setWindowTitle(ATitle);
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  // A running top edge: each field takes 22 for its caption plus 34 for a one-line editor or 118
  // for a memo. A text and a memo end at 16 + 56 + 140 = 212, which puts the buttons at 220 and
  // makes the form 264 high.
  int y = 16;
  for (const TfvField& field : AFields) {
    auto* label = new QLabel(field.Caption, this);
    label->setGeometry(16, y, 420, 20);
    y += 22;
    QWidget* editor = nullptr;
    switch (field.Kind) {
      case fkMemo: {
        auto* memo = new QPlainTextEdit(field.Value, this);
        memo->setGeometry(16, y, 420, 110);
        editor = memo;
        y += 118;
        break;
      }
      case fkChoice: {
        auto* combo = new QComboBox(this);
        combo->addItems(field.Choices);
        // A value missing from the choices gives -1, which becomes 0 and selects the first entry.
        // An empty list stays without a selection, and WriteBack then leaves the value alone.
        combo->setCurrentIndex(std::max<qsizetype>(0, field.Choices.indexOf(field.Value)));
        combo->setGeometry(16, y, 420, 26);
        editor = combo;
        y += 34;
        break;
      }
      case fkFolder: {
        auto* edit = new QLineEdit(field.Value, this);
        edit->setGeometry(16, y, 380, 26);
        auto* pick = Button(this, QStringLiteral("…"), QRect(400, y, 36, 26));
        // For a folder field the first choice is not an option to pick but the directory where
        // browsing starts.
        const QString defaultDir = field.Choices.isEmpty() ? QString() : field.Choices.first();
        connect(pick, &QPushButton::clicked, edit, [edit, defaultDir] {
          QString start = edit->text().trimmed();
          // The typed folder is the starting point only if it exists. The line edit changes only
          // when a folder is chosen.
          if (start.isEmpty() || !QFileInfo(start).isDir()) start = defaultDir;
          if (FvSelectFolder(FvTr(QStringLiteral("Ordner wählen")), start)) edit->setText(start);
        });
        editor = edit;
        y += 34;
        break;
      }
      case fkText:
      case fkPassword: {
        auto* edit = new QLineEdit(field.Value, this);
        if (field.Kind == fkPassword) edit->setEchoMode(QLineEdit::Password);
        edit->setGeometry(16, y, 420, 26);
        editor = edit;
        y += 34;
        break;
      }
    }
    // One editor per field in the same order, because WriteBack pairs them by index.
    FEditors.push_back(editor);
  }
  auto* ok = Button(this, FvTr(QStringLiteral("OK")), QRect(240, y + 8, 96, 28));
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  auto* cancel = Button(this, FvTr(QStringLiteral("Abbrechen")), QRect(340, y + 8, 96, 28));
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  // The 52 is the gap of 8, the button height of 28 and a lower margin of 16.
  setFixedSize(452, y + 52);
  FvCenterOverMain(this);
  FvThemeAufObjektAnwenden(this);
  if (!FEditors.empty()) FEditors.front()->setFocus();
}

// Expects the fields in the order given to the constructor. The widget class selects the way to
// read; text, password and folder fields are all line edits.
void TfvAskForm::WriteBack(std::vector<TfvField>& AFields) const
{
  for (size_t i = 0; i < AFields.size() && i < FEditors.size(); ++i) {
    if (auto* edit = qobject_cast<QLineEdit*>(FEditors[i])) {
      AFields[i].Value = edit->text();
    } else if (auto* memo = qobject_cast<QPlainTextEdit*>(FEditors[i])) {
      AFields[i].Value = memo->toPlainText();
    } else if (auto* combo = qobject_cast<QComboBox*>(FEditors[i]); combo && combo->currentIndex() >= 0) {
      AFields[i].Value = combo->currentText();
    }
  }
}

// In the real dialog the fields are written only after OK, so a cancel leaves the caller's values
// untouched.
bool FvAsk(const QString& ATitle, std::vector<TfvField>& AFields)
{
  TScriptEntry entry;
  if (FvScriptNext(entry)) return FvScriptedAsk(entry, AFields);
  TfvAskForm form(ATitle, AFields);
  if (FvExecModal(form) != QDialog::Accepted) return false;
  form.WriteBack(AFields);
  return true;
}

// A form with one field; AValue changes only on success.
bool FvAskText(const QString& ATitle, const QString& ACaption, QString& AValue, bool AMultiLine)
{
  std::vector<TfvField> fields{AMultiLine ? TfvField::Memo(ACaption, AValue) : TfvField::Text(ACaption, AValue)};
  if (!FvAsk(ATitle, fields)) return false;
  AValue = fields.front().Value;
  return true;
}

// ---- Text window ----

std::unique_ptr<QDialog> FvBuildTextWindow(const QString& ATitle, const QString& AText)
{
  // Returned built but not shown; the caller owns it and decides whether to run it.
  auto dialog = std::make_unique<QDialog>();
  dialog->setWindowTitle(ATitle);
  dialog->setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMaximizeButtonHint);
  dialog->resize(960, 720);
  dialog->setMinimumSize(480, 320);
  auto* layout = new QVBoxLayout(dialog.get());
  // No bottom margin, because the button bar brings its own spacing: 52 high less twice 12 leaves
  // 28 for the button.
  layout->setContentsMargins(16, 16, 16, 0);
  layout->setSpacing(0);
  auto* text = new QPlainTextEdit(AText, dialog.get());
  text->setReadOnly(true);
  text->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  layout->addWidget(text, 1);
  auto* bar = new QWidget(dialog.get());
  bar->setFixedHeight(52);
  auto* barLayout = new QHBoxLayout(bar);
  barLayout->setContentsMargins(0, 12, 0, 12);
  barLayout->addStretch(1);
  auto* close = new QPushButton(FvTr(QStringLiteral("Schließen")), bar);
  close->setFixedWidth(110);
  close->setDefault(true);
  QObject::connect(close, &QPushButton::clicked, dialog.get(), &QDialog::accept);
  barLayout->addWidget(close);
  layout->addWidget(bar);
  FvCenterOverMain(dialog.get());
  FvThemeAufObjektAnwenden(dialog.get());
  // Puts the focus on the button rather than the text, so the keyboard can close the window at
  // once.
  close->setFocus();
  return dialog;
}

// Takes no script entry, so showing a text does not use up an answer queued for a later question.
void FvShowText(const QString& ATitle, const QString& AText)
{
  const auto dialog = FvBuildTextWindow(ATitle, AText);
  FvExecModal(*dialog);
}

// ---- System choosers ----

bool FvOpenFile(const QString& ATitle, const QString& AFilter, QString& AFiles, bool AMultiSelect)
{
  // Cleared first, so the caller does not keep an old selection after a cancel.
  AFiles.clear();
  TScriptEntry entry;
  if (FvScriptNext(entry)) return FvScriptedOpenFile(entry, AFiles);
  if (Unattended(ATitle, AFilter)) return false;
  const TfvModalScope modal;
  QStringList files;
  if (AMultiSelect) {
    files = QFileDialog::getOpenFileNames(FvMainWindow(), ATitle, QString(), FvFilterToQt(AFilter));
  } else {
    const QString file = QFileDialog::getOpenFileName(FvMainWindow(), ATitle, QString(), FvFilterToQt(AFilter));
    if (!file.isEmpty()) files.append(file);
  }
  if (files.isEmpty()) return false;
  // Several files come back in one string, one path per line; callers split it at the line breaks.
  AFiles = files.join(u'\n').trimmed();
  return true;
}

namespace {

// A function-local static is created on first use, so it does not depend on the initialisation
// order of other globals. The setter and FvProposedSavePath share it.
QString& DocumentFolder()
{
  static QString folder;
  return folder;
}

}  // namespace

void FvSetDocumentFolder(const QString& AFolder) { DocumentFolder() = AFolder; }

// Only a bare name gets the document folder: with "/home/docs", "Bericht.pdf" becomes
// "/home/docs/Bericht.pdf", while "/tmp/x.pdf" and an empty proposal pass unchanged. If the folder
// is unset or no longer exists, the bare name is returned.
QString FvProposedSavePath(const QString& AProposed)
{
  if (AProposed.isEmpty() || AProposed.contains(u'/')) return AProposed;
  const QString& folder = DocumentFolder();
  if (folder.isEmpty() || !QFileInfo(folder).isDir()) return AProposed;
  return QDir(folder).filePath(AProposed);
}

bool FvSaveFile(const QString& ATitle, const QString& AFilter, const QString& AProposed, QString& AFileName)
{
  // The output is emptied even if the user then cancels, so a caller must not rely on its former
  // content.
  AFileName.clear();
  TScriptEntry entry;
  if (FvScriptNext(entry)) return FvScriptedSaveFile(entry, AFileName);
  if (Unattended(ATitle, AProposed)) return false;
  const TfvModalScope modal;
  // Qt's dialog asks before overwriting unless told not to.
  const QString chosen =
      QFileDialog::getSaveFileName(FvMainWindow(), ATitle, FvProposedSavePath(AProposed), FvFilterToQt(AFilter));
  if (chosen.isEmpty()) return false;
  // The final name comes from FvSaveFileResult, which sees both the choice and the proposal, so it
  // can differ from what the chooser returned.
  AFileName = FvSaveFileResult(chosen, AProposed);
  return true;
}

// AFolder is both the starting directory and the result. Unlike the file choosers it is not
// cleared, and a cancelled chooser leaves it as it was.
bool FvSelectFolder(const QString& ATitle, QString& AFolder)
{
  TScriptEntry entry;
  if (FvScriptNext(entry)) return FvScriptedSelectFolder(entry, AFolder);
  if (Unattended(ATitle, AFolder)) return false;
  const TfvModalScope modal;
  const QString chosen = QFileDialog::getExistingDirectory(FvMainWindow(), ATitle, AFolder);
  if (chosen.isEmpty()) return false;
  AFolder = chosen;
  return true;
}

// ---- Colour dialog ----

TfvColorPickLink::TfvColorPickLink(QWidget* AQuad, QWidget* ABar, QWidget* AThumb, QWidget* APreview, QLineEdit* AHex,
                                   QObject* AOwner)
    : QObject(AOwner), FQuad(AQuad), FBar(ABar), FThumb(AThumb), FPreview(APreview), FHex(AHex)
{
}

// Computed from the three stored components, not from the preview or the hex text, and always
// opaque.
uint32_t TfvColorPickLink::Color() const
{
  return QColor::fromHslF(float(FHue >= 1 ? 0 : FHue), float(FSat), float(FLum)).rgb() | 0xFF000000u;
}

// Sets area, bar and preview but leaves the hex field alone, so text being typed is not rewritten
// under the cursor. The dialog's constructor therefore fills that field itself.
void TfvColorPickLink::SetColor(uint32_t AColor)
{
  float h = 0, s = 0, l = 0;
  QColor::fromRgb(AColor | 0xFF000000u).getHslF(&h, &s, &l);
  FUpdating = true;
  FSat = s;
  FLum = l;
  // Qt reports a hue of -1 for greys, which have none; 0 is used instead.
  SetHue(h < 0 ? 0 : h);
  static_cast<TfvSwatch*>(FPreview)->SetFill(QColor::fromRgb(AColor | 0xFF000000u));
  FUpdating = false;
}

// Centres the thumb on the hue: with the bar at 16 and 348 wide and a thumb of 26, hue 0.5 gives
// 16 + 174 - 13 = 177. Preview and hex text are not touched, so the bar handlers call QuadChange
// afterwards.
void TfvColorPickLink::SetHue(double AHue)
{
  FHue = std::clamp(AHue, 0.0, 1.0);
  FThumb->move(qRound(FBar->x() + FHue * FBar->width() - FThumb->width() / 2.0), FThumb->y());
  static_cast<TfvSwatch*>(FThumb)->SetFill(HueColor(FHue));
  FQuad->update();
}

// The caller passes values already clamped to 0..1; they are stored as they are.
void TfvColorPickLink::SetQuad(double ASat, double ALum)
{
  FSat = ASat;
  FLum = ALum;
  FQuad->update();
  QuadChange();
}

// Carries the current colour to the preview and the hex field. The flag is raised around setText
// so that HexChange returns at once should the change reach it.
void TfvColorPickLink::QuadChange()
{
  if (FUpdating) return;
  static_cast<TfvSwatch*>(FPreview)->SetFill(QColor::fromRgba(Color()));
  FUpdating = true;
  FHex->setText(HexText(Color()));
  FUpdating = false;
}

// Grabbing the mouse keeps the drag going when the pointer leaves the bar, so BarUp must release
// it. A position outside gives a quotient beyond 0..1, which SetHue clamps: 400 / 348 becomes 1.
void TfvColorPickLink::BarDown(double AX)
{
  FDragging = true;
  FBar->grabMouse();
  SetHue(AX / std::max(1, FBar->width()));
  QuadChange();
}

void TfvColorPickLink::BarMove(double AX)
{
  // Moves count only between BarDown and BarUp.
  if (!FDragging) return;
  SetHue(AX / std::max(1, FBar->width()));
  QuadChange();
}

void TfvColorPickLink::BarUp()
{
  FDragging = false;
  FBar->releaseMouse();
}

void TfvColorPickLink::HexChange()
{
  if (FUpdating) return;
  QString digits = FHex->text();
  while (digits.startsWith(u'#')) digits.remove(0, 1);
  // Waits for six digits after the leading # signs, so a half-typed value such as "#FF80" keeps
  // the previous colour. Six characters that do not parse change nothing either.
  if (digits.size() != 6) return;
  if (const auto c = FvParseHexColor(digits)) SetColor(*c);
}

TfvColorDialog::TfvColorDialog(const QString& ATitle, uint32_t AColor)
{
  setWindowTitle(ATitle);
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  setFixedSize(380, 372);
  auto* quad = new TfvColorQuad(this);
  quad->setGeometry(16, 16, 348, 200);
  auto* hue = new QLabel(FvTr(QStringLiteral("Farbton")), this);
  hue->setGeometry(16, 226, 348, 18);
  auto* bar = new TfvHueBar(this);
  bar->setGeometry(16, 248, 348, 18);
  auto* thumb = new TfvSwatch(this, true);
  // The top edge of 244 centres the 26 high thumb on the 18 high bar at 248. SetHue changes only
  // its x position.
  thumb->setGeometry(16, 244, 26, 26);
  // The thumb lies over the bar; without this attribute it would swallow the clicks meant for the
  // bar.
  thumb->setAttribute(Qt::WA_TransparentForMouseEvents);
  auto* preview = new TfvSwatch(this, false);
  preview->setGeometry(16, 288, 64, 28);
  auto* hex = new QLineEdit(this);
  hex->setGeometry(92, 289, 120, 26);
  FLink = new TfvColorPickLink(quad, bar, thumb, preview, hex, this);
  quad->Link = FLink;
  bar->Link = FLink;
  // Needs the link and the geometry of bar and thumb in place, because it moves the thumb relative
  // to the bar.
  FLink->SetColor(AColor);
  hex->setText(HexText(AColor));
  // textEdited fires for user input only, not for setText, so filling the field from code does not
  // come back here.
  connect(hex, &QLineEdit::textEdited, this, [this] { FLink->HexChange(); });
  auto* ok = Button(this, FvTr(QStringLiteral("OK")), QRect(168, 332, 96, 28));
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  auto* cancel = Button(this, FvTr(QStringLiteral("Abbrechen")), QRect(268, 332, 96, 28));
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  FvCenterOverMain(this);
  FvThemeAufObjektAnwenden(this);
}

bool FvPickColor(const QString& ATitle, uint32_t& AColor)
{
  TScriptEntry entry;
  if (FvScriptNext(entry)) return FvScriptedPickColor(entry, AColor);
  TfvColorDialog dialog(ATitle, AColor);
  // AColor is written only after OK; a cancel keeps the caller's colour.
  if (FvExecModal(dialog) != QDialog::Accepted) return false;
  AColor = dialog.Link()->Color();
  return true;
}

// ---- Questions and messages ----

bool FvConfirm(const QString& AText)
{
  TScriptEntry entry;
  if (FvScriptNext(entry)) return FvScriptedConfirm(entry);
  QMessageBox box(QMessageBox::Question, QStringLiteral("Folvane"), AText, QMessageBox::Yes | QMessageBox::No,
                  FvMainWindow());
  box.setDefaultButton(QMessageBox::Yes);
  box.button(QMessageBox::Yes)->setText(FvTr(QStringLiteral("Ja")));
  box.button(QMessageBox::No)->setText(FvTr(QStringLiteral("Nein")));
  FvThemeAufObjektAnwenden(&box);
  // Only the Yes button gives true; No and a dialog taken by the hook both give false.
  return FvExecModal(box) == QMessageBox::Yes;
}

TfvModalResult FvConfirmCancel(const QString& AText)
{
  TScriptEntry entry;
  if (FvScriptNext(entry)) return FvScriptedConfirmCancel(entry);
  QMessageBox box(QMessageBox::Question, QStringLiteral("Folvane"), AText,
                  QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, FvMainWindow());
  box.setDefaultButton(QMessageBox::Yes);
  box.button(QMessageBox::Yes)->setText(FvTr(QStringLiteral("Ja")));
  box.button(QMessageBox::No)->setText(FvTr(QStringLiteral("Nein")));
  box.button(QMessageBox::Cancel)->setText(FvTr(QStringLiteral("Abbrechen")));
  FvThemeAufObjektAnwenden(&box);
  switch (FvExecModal(box)) {
    case QMessageBox::Yes: return mrYes;
    case QMessageBox::No: return mrNo;
    // Covers the Cancel button as well as the Rejected result from the hook, so no answer is never
    // taken for a no.
    default: return mrCancel;
  }
}

TfvQuitForm::TfvQuitForm(const QString& AProduct)
{
  FvSetFormClass(this, "TfvQuitForm");
  setWindowTitle(FvTrFmt(QStringLiteral("%s beenden"), {AProduct}));
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  setFixedSize(420, 150);
  const TfvPalette p = FvPalette();
  auto* question = new QLabel(FvTrFmt(QStringLiteral("Möchten Sie %s wirklich beenden?"), {AProduct}), this);
  question->setGeometry(24, 20, 372, 40);
  question->setWordWrap(true);
  QFont big = question->font();
  big.setPixelSize(14);
  question->setFont(big);
  question->setStyleSheet(QStringLiteral("color: %1;").arg(FvColorHex(p.Text)));
  FDontAsk = new QCheckBox(FvTr(QStringLiteral("Nicht mehr fragen")), this);
  FDontAsk->setGeometry(24, 66, 372, 22);
  auto* quit = Button(this, FvTr(QStringLiteral("Beenden")), QRect(168, 104, 110, 30));
  quit->setDefault(true);
  connect(quit, &QPushButton::clicked, this, &QDialog::accept);
  auto* cancel = Button(this, FvTr(QStringLiteral("Abbrechen")), QRect(286, 104, 110, 30));
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  FvCenterOverMain(this);
  FvThemeAufObjektAnwenden(this);
}

bool FvConfirmQuit(const QString& AProduct, bool& ADontAskAgain)
{
  ADontAskAgain = false;
  TScriptEntry entry;
  if (FvScriptNext(entry)) return FvScriptedConfirmQuit(entry, ADontAskAgain);
  TfvQuitForm form(AProduct);
  const bool yes = FvExecModal(form) == QDialog::Accepted;
  // The tick counts only together with quitting. Ticking the box and then cancelling is dropped,
  // so the question comes again next time.
  ADontAskAgain = yes && form.DontAsk()->isChecked();
  return yes;
}

void FvInfo(const QString& AText)
{
  TScriptEntry entry;
  // A message uses up one queued entry whatever it contains, so a script must provide one for each
  // message. The text is logged with a prefix instead of being shown.
  if (FvScriptNext(entry)) {
    FvScriptMessages().append(QStringLiteral("Info: ") + AText);
    return;
  }
  QMessageBox box(QMessageBox::Information, QStringLiteral("Folvane"), AText, QMessageBox::Ok, FvMainWindow());
  FvThemeAufObjektAnwenden(&box);
  FvExecModal(box);
}

void FvError(const QString& AText)
{
  TScriptEntry entry;
  // Works like FvInfo, with a different prefix so that a script can tell errors from notices in
  // the log.
  if (FvScriptNext(entry)) {
    FvScriptMessages().append(QStringLiteral("Fehler: ") + AText);
    return;
  }
  QMessageBox box(QMessageBox::Critical, QStringLiteral("Folvane"), AText, QMessageBox::Ok, FvMainWindow());
  FvThemeAufObjektAnwenden(&box);
  FvExecModal(box);
}

// --- Security-token PIN ----------------------------------------------------------------------

QString FvAskTokenPin(const QString& ATokenLabel)
{
  // A cancelled prompt gives an empty string, the same as an empty entry.
  const auto ask = [&ATokenLabel] {
    std::vector<TfvField> fields{TfvField::Password(FvTrFmt("PIN für „%s“", {ATokenLabel}))};
    return FvAsk(FvTr("PIN des Sicherheitstokens"), fields) ? fields[0].Value : QString();
  };
  // On the UI thread the form must run directly: a blocking queued call to one's own thread would
  // wait for itself forever.
  if (!qApp || QThread::currentThread() == qApp->thread()) return ask();
  QString pin;
  // The calling thread waits until the lambda has finished on the UI thread, which is why
  // capturing the local pin by reference works.
  QMetaObject::invokeMethod(
      qApp,
      [&] {
        try {
          pin = ask();
        } catch (const std::exception&) {
          pin.clear();  // an error cannot cross to the waiting thread: no login
        }
      },
      Qt::BlockingQueuedConnection);
  return pin;
}

// Registers the prompt as the PIN callback. Which thread calls it does not matter, because
// FvAskTokenPin switches to the UI thread itself.
void FvInstallTokenPinPrompt() { FvSetPinCallback(&FvAskTokenPin); }
