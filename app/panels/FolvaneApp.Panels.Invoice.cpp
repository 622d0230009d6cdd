// The e-invoice status: banner, key data and the validation findings.
#include "app/panels/FolvaneApp.Panels.h"

#include "app/document/FolvaneApp.Document.h"
#include "app/shell/FolvaneApp.I18n.h"
#include "einvoice/model/ombEInvoice.Model.h"
#include "app/document/FolvaneApp.CaptureTexts.h"
#include "einvoice/xml/ombEInvoice.Validation.h"
#include "platform/rtl/FvRtl.DateTime.h"

#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {

// Colours are 0xAARRGGBB, the order QColor::fromRgba reads; the leading FF makes them opaque. They
// are green, red and orange.
constexpr uint32_t kValid = 0xFF2E7D32;
constexpr uint32_t kInvalid = 0xFFB00020;
constexpr uint32_t kDiffers = 0xFFE67E00;

// A rounded banner in one fill colour.
class TBanner : public QWidget {
public:
  using QWidget::QWidget;
  // Zero is fully transparent, so no fill shows until SetBanner supplies a colour. Assigning this
  // field does not repaint by itself; update() has to follow.
  uint32_t Fill = 0;

protected:
  void paintEvent(QPaintEvent*) override
  {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 4, 4);
    p.fillPath(path, QColor::fromRgba(Fill));
  }
};

// svInfo, and a value outside the enumerators, leaves the switch and gets the caption at the end.
QString SeverityCaption(TeiSeverity ASeverity)
{
  switch (ASeverity) {
    case svError: return FvTr("Fehler");
    case svWarning: return FvTr("Warnung");
    case svInfo: break;
  }
  return FvTr("Hinweis");
}

}  // namespace

TfvInvoicePanel::TfvInvoicePanel(QWidget* AParent, TfvHost* AHost) : TfvPanel(AParent, AHost)
{
  AddToolButton(QStringLiteral("checkmark_circle"), FvTr("Erneut prüfen"), QStringLiteral("invoice.validate"));
  AddToolButton(QStringLiteral("code"), FvTr("XML anzeigen"), QStringLiteral("invoice.showxml"));
  AddToolButton(QStringLiteral("Save"), FvTr("XML speichern unter"), QStringLiteral("invoice.savexml"));
  AddToolButton(QStringLiteral("document_bullet_list"), FvTr("Prüfbericht speichern"), QStringLiteral("invoice.report"));
  AddToolButton(QStringLiteral("arrow_swap"), FvTr("In anderes Format umwandeln"), QStringLiteral("invoice.convert"));
  auto* statusHolder = new QWidget(this);
  auto* statusBox = new QVBoxLayout(statusHolder);
  statusBox->setContentsMargins(8, 8, 8, 0);
  auto* banner = new TBanner(statusHolder);
  banner->setFixedHeight(34);
  FStatus = banner;
  statusBox->addWidget(banner);
  // The label is a child of the banner, so Qt paints it on top of the fill. The layout keeps it 10
  // pixels from the left edge.
  auto* textBox = new QVBoxLayout(banner);
  textBox->setContentsMargins(10, 0, 0, 0);
  FStatusText = new QLabel(banner);
  QFont bold = FStatusText->font();
  bold.setBold(true);
  FStatusText->setFont(bold);
  textBox->addWidget(FStatusText);
  Column()->addWidget(statusHolder);

  auto* infoHolder = new QWidget(this);
  auto* infoBox = new QVBoxLayout(infoHolder);
  infoBox->setContentsMargins(10, 8, 8, 4);
  FInfo = new QLabel(infoHolder);
  FInfo->setWordWrap(true);
  FInfo->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  FInfo->setFixedHeight(150);
  infoBox->addWidget(FInfo);
  Column()->addWidget(infoHolder);

  auto* listBox = new QVBoxLayout;
  listBox->setContentsMargins(4, 4, 4, 4);
  FList = new QListWidget(this);
  listBox->addWidget(FList);
  // Only the list has a stretch factor. The banner (34) and the info label (150) have fixed
  // heights, so extra panel height goes to the findings.
  Column()->addLayout(listBox, 1);
  ApplyTheme(FvPalette());
}

QString TfvInvoicePanel::StatusText() const { return FStatusText->text(); }
QString TfvInvoicePanel::InfoText() const { return FInfo->text(); }
// Counts every row of the list, which includes PDF/XML differences as well as validation findings:
// 2 differences and 3 findings give 5.
int32_t TfvInvoicePanel::FindingCount() const { return FList->count(); }

void TfvInvoicePanel::SetBanner(uint32_t AFill, uint32_t AText, const QString& ACaption)
{
  FStatusColor = AFill;
  // The cast relies on the constructor having stored a TBanner in FStatus, which is declared with
  // a more general type. A different widget there would make this write invalid.
  static_cast<TBanner*>(FStatus)->Fill = AFill;
  QPalette pal = FStatusText->palette();
  pal.setColor(QPalette::WindowText, QColor::fromRgba(AText));
  FStatusText->setPalette(pal);
  FStatusText->setText(ACaption);
  FStatus->update();
}

// Rebuilds the panel for one of three cases: a readable invoice, an invoice that failed to read
// (its error text is shown), or no invoice or document at all. The last two use the neutral theme
// colours and leave the list empty.
void TfvInvoicePanel::DoRefresh()
{
  FList->setUpdatesEnabled(false);
  FList->clear();
  TfvDocument* doc = FHost->ActiveDocument();
  if (doc && doc->HasInvoice()) {
    const TeiInvoice& inv = *doc->Invoice();
    const TeiValidationResult* v = doc->Validation();
    const int errors = v ? v->ErrorCount() : 0;
    const int warnings = v ? v->WarningCount() : 0;
    uint32_t fill = errors == 0 ? kValid : kInvalid;
    QString caption = errors == 0 ? FvTrFmt("Gültig – %d Warnungen", {warnings})
                                  : FvTrFmt("Ungültig – %d Fehler, %d Warnungen", {errors, warnings});
    QStringList lines;
    lines << FvTrFmt("Format: %s", {FvInvoiceSyntaxName(doc->InvoiceSyntax())});
    const TeiHybridInfo& hybrid = doc->Hybrid();
    if (hybrid.Found)
      lines << FvTrFmt("Anlage: %s, Profil %s %s", {hybrid.FileName, hybrid.XmpConformance, hybrid.XmpVersion});
    // An issue date of 0 counts as not given and yields an empty string instead of a formatted
    // date.
    const QString date = inv.IssueDate != 0 ? QLocale().toString(FvDateOf(inv.IssueDate), QLocale::ShortFormat) : QString();
    lines << FvTrFmt("Rechnung %s vom %s", {inv.Id, date});
    lines << FvTrFmt("Verkäufer: %s", {inv.Seller.Name});
    lines << FvTrFmt("Käufer: %s", {inv.Buyer.Name});
    lines << FvTrFmt("Zahlbetrag: %s %s", {inv.PayableAmount.OrZero().ToString(2), inv.CurrencyCode});
    if (hybrid.Found) {
      const TeiConsistencyReport consistency = doc->Consistency();
      lines << FvConsistencySummary(consistency);
      if (consistency.Differences() > 0) {
        // Differences between the page view and the XML replace the green or red chosen above,
        // while the caption keeps its counts and gains a suffix. With no errors, 2 warnings and a
        // difference it reads "Gültig – 2 Warnungen · Sichtdarstellung weicht ab" on orange.
        fill = kDiffers;
        caption += QStringLiteral(" · ") + FvTr("Sichtdarstellung weicht ab");
        // Constructing the item with FList as parent appends it and gives the list ownership.
        // These rows are created before the findings loop, so they stand at the top.
        for (const QString& line : FvConsistencyLines(consistency)) new QListWidgetItem(QStringLiteral("[PDF ↔ XML] ") + line, FList);
      }
    }
    SetBanner(fill, 0xFFFFFFFF, caption);
    FInfo->setText(lines.join(QStringLiteral("\r\n")));
    if (v)
      for (const TeiFinding& f : v->Findings()) {
        // The three-argument arg() replaces all markers in one pass, so a "%1" inside the
        // finding's text stays as it is. Chained arg() calls would substitute into it.
        QString row = QStringLiteral("[%1] %2: %3").arg(f.RuleId, SeverityCaption(f.Severity), f.Text);
        if (!f.Location.isEmpty()) row += QStringLiteral(" – ") + f.Location;
        new QListWidgetItem(row, FList);
      }
  } else if (doc && !doc->InvoiceError().isEmpty()) {
    SetBanner(FPalette.Navigation, FPalette.Text, FvTr("Rechnung nicht lesbar"));
    FInfo->setText(doc->InvoiceError());
  } else {
    SetBanner(FPalette.Navigation, FPalette.Text, FvTr("Keine E-Rechnung"));
    FInfo->setText(FvTr("Das Dokument enthält keine ZUGFeRD-/Factur-X-Rechnung. Über „E-Rechnung > ZUGFeRD erzeugen“ "
                        "lässt sich eine XML-Rechnung einbetten."));
  }
  FList->setUpdatesEnabled(true);
}
