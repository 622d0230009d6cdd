/*
 * Shows the licence and the general terms as one HTML page in a dialog, either for acceptance or
 * just for reading. ShowDoc builds the page with two tabs; the inactive tab is a "legal:" link
 * that comes back through LinkActivate and queues the next ShowDoc. FvShowLegal runs the dialog
 * modally or takes the answer from a script entry, and records an acceptance only when one was
 * asked for. FvLegalDialogProblems checks the texts and a really shown dialog, and returns an
 * empty string when it finds nothing missing.
 */
#include "app/window/FolvaneApp.LegalForm.h"
#include "app/window/FolvaneApp.FormClass.h"

#include "app/shell/FolvaneApp.Busy.h"
#include "app/shell/FolvaneApp.DialogScript.h"
#include "app/shell/FolvaneApp.ExternalUrl.h"
#include "app/shell/FolvaneApp.I18n.h"
#include "app/window/FolvaneApp.Dialogs.h"
#include "app/window/FolvaneApp.ThemeWidgets.h"
#include "html/viewer/control/FvHtml.Viewer.Control.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Has to stay within Latin-1, since ShowDoc converts it with fromLatin1. The classes band, tabs,
// doc and hinweis are the ones ShowDoc writes; within tabs, "a" is the tab to switch to and "span"
// the current one.
const char* const kStyle =
    "body{font-family:\"Ombrel Sans\",Arial,sans-serif;color:#1F2933;margin:0;padding:0;font-size:13px;"
    "line-height:1.45}"
    ".band{background:#2B5797;color:#FFFFFF;padding:12px 22px}"
    ".band b{font-size:18px}"
    ".band span{font-size:13px;color:#D8E6F7}"
    ".tabs{padding:8px 22px 0 22px;border-bottom:1px solid #D0D8E2}"
    ".tabs a{padding:6px 14px;margin-right:4px;color:#2B5797;text-decoration:none;"
    "font-weight:bold}"
    ".tabs span{padding:6px 14px;margin-right:4px;border-bottom:3px solid #2B5797;"
    "font-weight:bold}"
    ".doc{padding:6px 24px 16px 24px}"
    "h1{font-size:18px;margin:12px 0 4px 0}"
    "h2{font-size:14px;margin:14px 0 4px 0}"
    "h3{font-size:13px}"
    "p{margin:4px 0}"
    "ol,ul{margin:4px 0 4px 22px;padding:0}"
    "li{margin:2px 0}"
    ".hinweis{background:#FFF7E0;border-left:3px solid #E0A800;padding:6px 10px;margin:8px 0}"
    ".adresse{background:#F3F6FA;border-left:3px solid #2B5797;padding:8px 12px;margin:10px 0;line-height:1.5}";

}  // namespace

// FAccept is fixed for the life of the form and decides window flags, captions, page text and the
// handling of Escape. ShowDoc comes last because it needs the viewer and the finished layout.
TfvLegalForm::TfvLegalForm(bool AAccept, TfvLegalDoc ADoc) : FAccept(AAccept)
{
  FvSetFormClass(this, "TfvLegalForm");
  setWindowTitle(FvTrFmt("%s: Lizenzbedingungen", {QStringLiteral("Folvane")}));
  if (AAccept)
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);  // no close button
  else
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  resize(820, 640);
  auto* box = new QVBoxLayout(this);
  box->setContentsMargins(0, 0, 0, 0);
  box->setSpacing(0);
  FViewer = new THtmlViewer(this);
  FViewer->SetOnLinkActivate([this](QObject*, const THtmlViewerLinkActivation& ALink) { LinkActivate(ALink.Href); });
  box->addWidget(FViewer, 1);
  FBottom = new QWidget(this);
  FBottom->setFixedHeight(56);
  auto* bar = new QHBoxLayout(FBottom);
  bar->setContentsMargins(16, 10, 16, 12);
  bar->addStretch(1);
  // One button serves both modes and is wired to accept() in each, so "Schließen" also ends the
  // dialog as Accepted.
  FAcceptBtn = new QPushButton(AAccept ? FvTr("Akzeptieren") : FvTr("Schließen"), FBottom);
  FAcceptBtn->setFixedWidth(210);
  FAcceptBtn->setDefault(true);
  FDeclineBtn = new QPushButton(FvTr("Ablehnen"), FBottom);
  FDeclineBtn->setFixedWidth(150);
  // Created in both modes and merely hidden for reading, so DeclineButton has a widget to return
  // either way.
  FDeclineBtn->setVisible(AAccept);
  bar->addSpacing(10);
  bar->addWidget(FAcceptBtn);
  bar->addWidget(FDeclineBtn);
  connect(FAcceptBtn, &QPushButton::clicked, this, &QDialog::accept);
  connect(FDeclineBtn, &QPushButton::clicked, this, &QDialog::reject);
  box->addWidget(FBottom);
  FvThemeAufObjektAnwenden(this);
  ShowDoc(ADoc);
}

// Builds the whole page anew for each switch, so the tab markup and the text below it cannot
// disagree.
void TfvLegalForm::ShowDoc(TfvLegalDoc ADoc)
{
  FDoc = ADoc;
  // For reading, the versions are listed with their separators made legible: "a;b" becomes "a ·
  // b".
  const QString subtitle =
      FAccept ? FvTr("Bitte lesen und bestätigen Sie die Bedingungen, um Folvane zu verwenden.")
              : FvTrFmt("Gültige Fassung: %s", {FvLegalVersions().replace(u';', QStringLiteral(" · "))});
  QString page = QStringLiteral("<html><head><style>") + QString::fromLatin1(kStyle) +
                 QStringLiteral("</style></head><body><div class=\"band\"><b>") +
                 FvTr("Lizenz- und Nutzungsbedingungen, AGB").toHtmlEscaped() + QStringLiteral("</b><br><span>") +
                 subtitle.toHtmlEscaped() + QStringLiteral("</span></div><div class=\"tabs\">");
  for (TfvLegalDoc doc : {ldLicense, ldTerms}) {
    // The viewer knows no margins of inline elements: a wide blank keeps the tabs apart.
    if (doc == ldTerms) page += QStringLiteral("&#8195;");
    // Captions are plain text and are escaped. The result of FvLegalHtml is inserted as it is,
    // because it already is markup.
    const QString label = (doc == ldLicense ? FvTr("Lizenz- und Nutzungsbedingungen") : FvTr("AGB")).toHtmlEscaped();
    // With ldTerms shown, the licence tab is a link and the terms tab a plain span, so the page
    // links only to the other document. FvLegalDialogProblems relies on this.
    if (doc == ADoc) page += QStringLiteral("<span>") + label + QStringLiteral("</span>");
    else page += QStringLiteral("<a href=\"legal:") + FvLegalDocKey(doc) + QStringLiteral("\">") + label + QStringLiteral("</a>");
  }
  // Blocks with padding: the viewer lays them out at the dialog's width.
  page += QStringLiteral("</div><div class=\"doc\">") + FvLegalHtml(ADoc, QString()) + QStringLiteral("</div>");
  if (FAccept)
    page += QStringLiteral("<div class=\"doc\"><div class=\"hinweis\">") +
            FvTr("Mit „Akzeptieren“ bestätigen Sie, die Lizenz- und Nutzungsbedingungen sowie die AGB gelesen zu "
                 "haben und anzuerkennen. Maßgeblich ist die deutsche Fassung.")
                .toHtmlEscaped() +
            QStringLiteral("</div></div>");
  page += QStringLiteral("</body></html>");
  // Kept so that the page can be examined through LastHtml without asking the viewer.
  FLastHtml = page;
  // The viewer lays the page out at its width: give it the dialog's before the first show.
  if (layout()) layout()->activate();
  FViewer->LoadHtml(page);
}

// The two tab links must match exactly, including case. Other links leave the program only with
// https or mailto, in any case; everything else, such as "http:" or "file:", does nothing.
void TfvLegalForm::LinkActivate(const QString& ALink)
{
  const QString link = ALink.trimmed();
  if (link == u"legal:lizenzbedingungen" || link == u"legal:agb") {
    const TfvLegalDoc doc = link == u"legal:agb" ? ldTerms : ldLicense;
    // Not inside the viewer's own event.
    QMetaObject::invokeMethod(this, [this, doc] { ShowDoc(doc); }, Qt::QueuedConnection);
  } else if (link.startsWith(QLatin1StringView("https://"), Qt::CaseInsensitive) ||
             link.startsWith(QLatin1StringView("mailto:"), Qt::CaseInsensitive)) {
    FvOpenExternalUrl(link);
  }
}

// The accept() here belongs to the event: it swallows the key and does not accept the terms. In
// reading mode Escape reaches QDialog and closes the dialog as rejected.
void TfvLegalForm::keyPressEvent(QKeyEvent* AEvent)
{
  // Without a close button, Escape must not decline the terms by accident.
  if (FAccept && AEvent->key() == Qt::Key_Escape) return AEvent->accept();
  QDialog::keyPressEvent(AEvent);
}

QString FvLegalDialogProblems()
{
  // Without built-in texts each later check would fail too, so this one message stands for all of
  // them.
  if (FvLegalVersions().isEmpty()) return QStringLiteral("keine Rechtstexte eingebaut (LEGAL_INFO fehlt)");
  QString result;
  // German is checked even if the language list does not name it; the comparison without case
  // keeps it from being checked twice.
  QStringList languages{QStringLiteral("de")};
  for (const TfvLanguage& l : FvLanguages())
    if (!languages.contains(l.Tag, Qt::CaseInsensitive)) languages.append(l.Tag);
  for (const QString& lang : languages)
    for (TfvLegalDoc doc : {ldLicense, ldTerms})
      if (!FvLegalHtml(doc, lang).contains(QLatin1StringView("<h1>")))
        result += FvLegalDocKey(doc) + u'/' + lang + QStringLiteral(" fehlt; ");
  // The form is really shown, without a modal loop, because isVisible() is true only for buttons
  // whose window is shown. ldLicense comes first, so the page must link to the AGB; after the
  // switch, the reverse holds.
  TfvLegalForm form(true, ldLicense);
  form.show();
  QCoreApplication::processEvents();
  if (!form.LastHtml().contains(QLatin1StringView("legal:agb"))) result += QStringLiteral("Reiter AGB fehlt; ");
  form.ShowDoc(ldTerms);
  if (!form.LastHtml().contains(QLatin1StringView("legal:lizenzbedingungen")))
    result += QStringLiteral("Reiter Lizenzbedingungen fehlt; ");
  if (!form.AcceptButton()->isVisible() || !form.DeclineButton()->isVisible())
    result += QStringLiteral("Knöpfe Akzeptieren/Ablehnen fehlen; ");
  form.hide();
  return result;
}

bool FvShowLegal(bool AAccept, TfvLegalDoc ADoc)
{
  bool ok = false;
  TScriptEntry entry;
  // A script entry replaces the dialog. Any entry that is not a cancel counts as agreement and,
  // with AAccept, is recorded just like a click.
  if (FvScriptNext(entry)) {
    ok = !entry.Cancel;
  } else {
    TfvLegalForm form(AAccept, ADoc);
    ok = FvExecModal(form) == QDialog::Accepted;
  }
  // The result alone is not enough, since closing the reading dialog by its button also gives
  // Accepted.
  if (ok && AAccept) FvLegalRecordAcceptance();
  return ok;
}
