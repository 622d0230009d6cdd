// Document properties and the plain-text viewer.
#include "app/panels/FolvaneApp.Panels.h"

#include "app/document/FolvaneApp.Document.h"
#include "app/shell/FolvaneApp.I18n.h"
#include "pdf/pdfa/Folvane.Metadata.h"
#include "platform/rtl/FvRtl.DateTime.h"

#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

TfvPropsPanel::TfvPropsPanel(QWidget* AParent, TfvHost* AHost) : TfvPanel(AParent, AHost)
{
  // Absolute positions: the column layout of the base holds only the (hidden) toolbar.
  const QString captions[4] = {FvTr("Titel"), FvTr("Autor"), FvTr("Thema"), FvTr("Stichwörter")};
  // Each field takes 48 pixels: an 18-pixel caption with a 24-pixel edit directly below. The edits
  // start at 26, 74, 122 and 170; y ends at 200, which puts the button at 204 and the info label
  // at 240.
  int y = 8;
  for (int i = 0; i < 4; ++i) {
    auto* caption = new QLabel(captions[i], this);
    caption->setGeometry(10, y, 200, 18);
    QPalette pal = caption->palette();
    pal.setColor(QPalette::WindowText, QColor::fromRgba(FvPalette().TextGedaempft));
    caption->setPalette(pal);
    FEdits[i] = new QLineEdit(this);
    FEdits[i]->setGeometry(10, y + 18, 280, 24);
    y += 48;
  }
  auto* apply = new QPushButton(FvTr("Übernehmen"), this);
  apply->setGeometry(10, y + 4, 120, 26);
  connect(apply, &QPushButton::clicked, this, [this] { Apply(); });
  FInfo = new QLabel(this);
  FInfo->setGeometry(10, y + 40, 300, 200);
  FInfo->setWordWrap(true);
  FInfo->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  Column()->addStretch(1);
  ApplyTheme(FvPalette());
}

// Keeps 10 pixels free on both sides but stays between 60 and 280: a panel width of 200 gives 180,
// 400 gives 280 and 50 gives 60.
int TfvPropsPanel::EditWidth(int APanelWidth) { return std::max(60, std::min(280, APanelWidth - 20)); }

void TfvPropsPanel::resizeEvent(QResizeEvent* AEvent)
{
  TfvPanel::resizeEvent(AEvent);
  for (QLineEdit* edit : FEdits)
    if (edit) edit->resize(EditWidth(width()), edit->height());
  // Follows the panel width with the same lower bound as the edits but no upper one, so long lines
  // wrap later in a wide panel.
  if (FInfo) FInfo->resize(std::max(60, width() - 20), FInfo->height());
}

QString TfvPropsPanel::InfoText() const { return FInfo->text(); }

// The order of the four values must match the captions in the constructor and the order in which
// Apply joins them.
void TfvPropsPanel::SetValues(const QString& ATitle, const QString& AAuthor, const QString& ASubject,
                              const QString& AKeywords)
{
  FEdits[0]->setText(ATitle);
  FEdits[1]->setText(AAuthor);
  FEdits[2]->setText(ASubject);
  FEdits[3]->setText(AKeywords);
}

// Sends all four fields as one command, separated by tabs. An empty field keeps its tab, so the
// positions stay fixed: title "A" and subject "B" alone give "A", tab, tab, "B", tab.
void TfvPropsPanel::Apply()
{
  const QChar tab = u'\t';
  FHost->Execute(QStringLiteral("doc.metadata:") + FEdits[0]->text() + tab + FEdits[1]->text() + tab +
                 FEdits[2]->text() + tab + FEdits[3]->text());
}

// Without an open PDF both the fields and the info text are emptied. Otherwise the fields are
// overwritten with the document's metadata, so text not yet applied is lost on a refresh.
void TfvPropsPanel::DoRefresh()
{
  TfvDocument* doc = FHost->ActiveDocument();
  if (!doc || !doc->Pdf()) {
    SetValues({}, {}, {}, {});
    FInfo->clear();
    return;
  }
  TpdfDocument& pdf = *doc->Pdf();
  TpdfMetadata meta;
  meta.Load(pdf);
  SetValues(meta.Title, meta.Author, meta.Subject, meta.Keywords);
  const QString crlf = QStringLiteral("\r\n");
  QString text;
  text += FvTrFmt("Datei: %s", {doc->FileName().isEmpty() ? FvTr("(nicht gespeichert)") : doc->FileName()}) + crlf;
  text += FvTrFmt("PDF %s, %d Seiten", {pdf.Version(), pdf.PageCount()}) + crlf;
  if (!meta.Producer.isEmpty()) text += FvTrFmt("Erzeugt mit: %s", {meta.Producer}) + crlf;
  if (!meta.Creator.isEmpty()) text += FvTrFmt("Anwendung: %s", {meta.Creator}) + crlf;
  // A creation date of 0 means none is recorded, and the line is left out.
  if (meta.CreationDate != 0) {
    const QDateTime when = FvDateTimeToQt(meta.CreationDate);
    text += FvTrFmt("Erstellt: %s", {QLocale().toString(when, QLocale::ShortFormat) + QStringLiteral(" UTC")}) + crlf;
  }
  // Part 0 means no PDF/A identification. Part 2 with conformance "B" is written as "PDF/A-2b".
  if (meta.PdfAPart > 0)
    text += QStringLiteral("PDF/A-%1%2").arg(meta.PdfAPart).arg(meta.PdfAConformance.toLower()) + crlf;
  if (pdf.IsEncrypted()) text += FvTr("Verschlüsselt") + crlf;
  if (pdf.Repaired()) text += FvTr("Datei war beschädigt und wurde repariert") + crlf;
  FInfo->setText(text);
}

TfvTextPanel::TfvTextPanel(QWidget* AParent, TfvHost* AHost) : TfvPanel(AParent, AHost)
{
  FMemo = new QPlainTextEdit(this);
  FMemo->setReadOnly(true);
  // Without wrapping, each line of the text stays on one row; together with the fixed-width font
  // below, columns and indentation stay aligned.
  FMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
  QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  mono.setPointSizeF(12);
  FMemo->setFont(mono);
  Column()->addWidget(FMemo, 1);
  ApplyTheme(FvPalette());
}

void TfvTextPanel::SetText(const QString& AText) { FMemo->setPlainText(AText); }
QString TfvTextPanel::Text() const { return FMemo->toPlainText(); }
