// The side-panel cases of the main run: panels built outside the docking manager that reach
// the window only through a host of the main window, each checked through its public
// operations on the document the host reports as active.

#include "app/selftest/FolvaneApp.SelfTest.h"
#include "app/selftest/FolvaneApp.SelfTestCases.h"
#include "app/selftest/FolvaneApp.SelfTestFixtures.h"

#include "app/commands/FolvaneApp.Annotate.h"
#include "app/commands/FolvaneApp.DocAttach.h"
#include "app/commands/FolvaneApp.InvoiceReports.h"
#include "app/commands/FolvaneApp.PageOps.h"
#include "app/commands/FolvaneApp.PdfUA.h"
#include "app/document/FolvaneApp.CaptureTexts.h"
#include "app/document/FolvaneApp.Document.h"
#include "app/panels/FolvaneApp.Panels.h"
#include "app/shell/FolvaneApp.DialogScript.h"
#include "app/shell/FolvaneApp.I18n.h"
#include "app/shell/FolvaneApp.Theme.h"
#include "app/window/FolvaneApp.Main.h"
#include "app/window/FolvaneApp.PageView.h"
#include "einvoice/model/ombEInvoice.Model.h"
#include "pdf/navigate/Folvane.Layers.h"
#include "pdf/navigate/Folvane.SearchIndex.h"
#include "pdf/structure/Folvane.StructTree.h"
#include "einvoice/xml/ombEInvoice.Formats.h"
#include "einvoice/pdf/ombEInvoice.Consistency.h"
#include "einvoice/xml/ombEInvoice.Validation.h"

#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QListWidget>
#include <QPainter>

#include <functional>
#include <memory>

namespace {

// A file that cannot be opened gives an empty array, not an error. The QFile closes itself on
// return.
QByteArray ReadAll(const QString& APath)
{
  QFile f(APath);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Takes the colour from the widget's palette, not from painted pixels, as a 0xAARRGGBB number that
// compares directly with a palette entry such as Inhalt.
uint32_t Fill(const QWidget& AWidget) { return AWidget.palette().color(QPalette::Window).rgba(); }

}  // namespace

// The host and the bed the panels fill; freed on every path, and the open tabs' documents
// unmarked, so that closing them asks nothing.
struct TfvPanelBed {
  // Borrowed; the self-test has to outlive the bed, whose destructor still asks it for the form.
  TfvSelfTest& T;
  std::unique_ptr<TfvMainHost> Host;
  std::unique_ptr<QWidget> Bed;
  // The main form must exist here: the host is built on it and the bed becomes its child. The
  // destructor, by contrast, copes with a missing form.
  explicit TfvPanelBed(TfvSelfTest& ASelf) : T(ASelf), Host(std::make_unique<TfvMainHost>(ASelf.Form()))
  {
    Bed = std::make_unique<QWidget>();
    Bed->setParent(T.Form());
    Bed->setGeometry(60, 140, 320, 520);
    Bed->show();
    Bed->raise();
  }
  ~TfvPanelBed()
  {
    // The bed goes first, because panels on it hold a bare pointer to the host. The tabs stay
    // open; only the modified mark of their documents is cleared, and closing is left to the
    // cases.
    Bed.reset();
    Host.reset();
    if (TfvMainForm* f = T.Form())
      for (int i = 0; i < f->TabCount(); ++i)
        if (f->Tab(i)->Doc) f->Tab(i)->Doc->SetModified(false);
  }
  // A panel of the given class on the bed, filling it.
  template <typename P>
  std::unique_ptr<P> Make()
  {
    // The returned pointer owns the panel although the bed is its parent. It has to be released
    // before the bed, which would otherwise delete its child first and leave the pointer dangling;
    // a local declared after the bed keeps that order by itself.
    auto panel = std::make_unique<P>(Bed.get(), Host.get());
    panel->setGeometry(0, 0, Bed->width(), Bed->height());
    panel->show();
    return panel;
  }
};

// Opens a generated PDF through the host, adds one thing for each panel to list, then builds the
// panels one at a time, each in its own block. The start page comes last, because opening its
// recent file changes the active document.
void FvCaseHostPanels(TfvCaseContext& CC)
{
  TfvSelfTest& T = *CC.Self;
  TfvMainForm& F = *T.Form();
  const QString panels = T.OutFile(QStringLiteral("panels.pdf"));
  const QString recent = T.OutFile(QStringLiteral("zuletzt.pdf"));
  FvWriteSelfTestPdf(panels);
  FvWriteSelfTestPdf(recent);
  {
    TfvPanelBed bed(T);
    TfvHost& h = *bed.Host;
    // The checks count from here, so tabs that are already open do not disturb them.
    const int n = F.TabCount();
    h.OpenData(panels, ReadAll(panels));
    T.Wait(100);
    T.Check(F.TabCount() == n + 1, QStringLiteral("OpenData öffnet einen neuen Reiter"));
    T.Check(h.ActiveDocument() && F.ActiveTab() && h.ActiveDocument() == F.ActiveTab()->Doc.get(),
            QStringLiteral("ActiveDocument = aktiver Reiter"));
    T.Check(h.ActiveView() && F.ActiveTab() && h.ActiveView() == F.ActiveTab()->View,
            QStringLiteral("ActiveView = Ansicht des Reiters"));
    // The command counts pages from 1, CurrentPage from 0: page 2 is index 1.
    h.Execute(QStringLiteral("view.page:2"));
    T.Wait(60);
    T.Check(h.ActiveView() && h.ActiveView()->CurrentPage() == 1, QStringLiteral("Execute führt den Befehl aus"));
    // The last error and the recorded messages are emptied first, so that only the ShowError below
    // can fulfil the check. Its answer has to be queued before the call, since the box takes it
    // while ShowError runs.
    F.ClearLastError();
    FvScriptMessages().clear();
    FvScriptAnswer({QStringLiteral("OK")});  // the error box takes an answer and records its text
    h.ShowError(QStringLiteral("Testfehler über den Host"));
    T.Check(F.LastError() == u"Testfehler über den Host" &&
                FvScriptMessages().contains(QStringLiteral("Fehler: Testfehler über den Host")),
            QStringLiteral("ShowError meldet den Fehler"));
    // The error was provoked, so it is not left behind as the window's last one.
    F.ClearLastError();

    TfvDocument* da = h.ActiveDocument();
    // Thrown instead of checked, because everything below dereferences da. The pointer is borrowed
    // from the tab, which stays open throughout the block.
    if (!da) throw EfvSelfTestSetup(QStringLiteral("kein aktives Dokument"));
    // These additions are what the panels are checked against later: the note on page index 0, the
    // file panel.txt, a single bookmark and the metadata texts.
    FvAddNote(*da, 0, TpdfPoint{400, 770}, QStringLiteral("Notiz für die Liste"), TfvAnnotStyle::Default());
    FvAddAttachment(*da, T.OutFile(QStringLiteral("panel.txt")), QByteArray("Anhang"), QString());
    FvAddBookmark(*da, QStringLiteral("Panel-Kapitel"), 0);
    FvSetMetadata(*da, QStringLiteral("Panel-Titel"), QStringLiteral("Panel-Autor"), QStringLiteral("Panel-Thema"),
                  QStringLiteral("Panel-Stichwort"));
    {
      // The invoice model is needed only until its bytes are embedded, so it ends with this block.
      std::unique_ptr<TeiInvoice> invoice = FvSelfTestInvoice();
      FvEmbedInvoice(*da, EiWriteInvoiceBytes(*invoice, epFacturXEN16931, nullptr), nullptr);
    }
    T.Check(da->HasInvoice(), QStringLiteral("Rechnung für das Rechnungsfenster eingebettet"));
    {
      // What the panels are about to show, for outside readers.
      QFile f(T.OutFile(QStringLiteral("panels-inhalt.pdf")));
      // Taken after the last addition, so the copy holds everything the panels list. If the file
      // cannot be opened, the copy is left out and no check fails.
      if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(da->SaveToBytes());
    }

    {
      auto thumbs = bed.Make<TfvThumbPanel>();
      T.Check(thumbs->Bar() != nullptr, QStringLiteral("Basiskonstruktor legt die Werkzeugleiste an"));
      thumbs->Refresh(true);
      // Rendering runs in the background: waited for in steps of 50 ms, up to twenty times
      // the usual three seconds, so a slow machine does not fail by chance.
      QElapsedTimer waited;
      waited.start();
      for (int i = 0; i < 20 * 60 && thumbs->RenderedCount() == 0; ++i) T.Wait(50);
      T.Log() << QStringLiteral("  Miniaturen nach %1 ms").arg(waited.elapsed());
      T.Check(thumbs->RenderedCount() > 0, QStringLiteral("eigene Miniaturen gerastert"));
      // The selection must be exactly this one page, not merely contain it.
      thumbs->SelectPage(2, false);
      T.Check(thumbs->SelectedPages() == std::vector<int32_t>{2}, QStringLiteral("eigene Auswahl"));
      thumbs->CurrentPageChanged(2);
      // Follows page 2 without a wait in between; afterwards the check asks only that rendered
      // thumbnails are still there.
      thumbs->CurrentPageChanged(99);
      T.Wait(100);
      T.Check(thumbs->RenderedCount() > 0, QStringLiteral("nach dem Seitenwechsel weiter gerastert"));
      thumbs->ApplyTheme(FvPalette(vsDunkel));
      T.Check(Fill(*thumbs) == FvPalette(vsDunkel).Inhalt, QStringLiteral("TfvPanel.ApplyTheme färbt um"));
    }
    {
      auto outline = bed.Make<TfvOutlinePanel>();
      outline->Refresh(true);
      // The outline and the annotation panel are waited for between Refresh and the first count;
      // the attachment panel is read at once.
      outline->WaitFilled();
      // Exactly one, the bookmark added above, so the generated PDF must bring none of its own.
      T.Check(outline->ItemCount() == 1, QStringLiteral("ein Lesezeichen (%1)").arg(outline->ItemCount()));
      outline->SelectIndex(0);
      T.Check(outline->SelectedItem() && outline->SelectedItem()->Title == u"Panel-Kapitel",
              QStringLiteral("Lesezeichen ausgewählt"));
    }
    {
      auto attach = bed.Make<TfvAttachPanel>();
      attach->Refresh(true);
      // At least two: the text file and the XML that came with the embedded invoice.
      T.Check(attach->Count() > 1, QStringLiteral("Anhänge gelistet (%1)").arg(attach->Count()));
      bool found = false;
      for (int32_t i = 0; i < attach->Count(); ++i) {
        // SelectedName tells only about the current row, so each row is selected in turn; the
        // order of the attachments does not matter.
        attach->SelectIndex(i);
        found = found || attach->SelectedName() == u"panel.txt";
      }
      T.Check(found, QStringLiteral("Textanhang auswählbar"));
    }
    {
      auto annots = bed.Make<TfvAnnotPanel>();
      annots->Refresh(true);
      annots->WaitFilled();
      // Compared with the document's own count, so annotations already in the generated file would
      // not upset the check.
      T.Check(annots->Count() >= 1 && annots->Count() == T.AnnotCount(*da),
              QStringLiteral("Anmerkungen gelistet (%1)").arg(annots->Count()));
      annots->SelectIndex(0);
      // Both start at -1, so a call that writes nothing fails the check. Selected stands first in
      // the && chain, because it fills page and num before they are compared.
      int32_t page = -1, num = -1;
      T.Check(annots->Selected(page, num) && page == 0 && num >= 1, QStringLiteral("Anmerkung ausgewählt"));
    }
    {
      auto invoice = bed.Make<TfvInvoicePanel>();
      invoice->Refresh(true);
      T.Check(invoice->StatusText().startsWith(QStringLiteral("Gültig")),
              QStringLiteral("Rechnung gültig: ") + invoice->StatusText());
      // The panel lists the comparison's lines only when the visible invoice differs.
      const TeiConsistencyReport consistency = da->Consistency();
      // A missing validation counts as 0. With 3 findings and no differences the panel must list
      // 3; with 3 findings and differences that make 4 lines it must list 7.
      const int findings = (da->Validation() ? int(da->Validation()->Findings().size()) : 0) +
                           (consistency.Differences() > 0 ? int(FvConsistencyLines(consistency).size()) : 0);
      T.Check(invoice->FindingCount() == findings, QStringLiteral("Befunde gelistet (%1)").arg(invoice->FindingCount()));
      invoice->ApplyTheme(FvPalette(vsDunkel));
      T.Check(Fill(*invoice) == FvPalette(vsDunkel).Inhalt, QStringLiteral("Rechnungsfenster umgefärbt"));
    }
    {
      auto props = bed.Make<TfvPropsPanel>();
      props->Refresh(true);
      // The whole control tree is searched, so the check proves that the texts are shown, not in
      // which field.
      T.Check(ControlTreeHasText(props.get(), QStringLiteral("Panel-Titel")) &&
                  ControlTreeHasText(props.get(), QStringLiteral("Panel-Autor")),
              QStringLiteral("Metadaten angezeigt"));
      props->SetValues(QStringLiteral("T-neu"), QStringLiteral("A-neu"), QStringLiteral("S-neu"), QStringLiteral("K-neu"));
      bool all = true;
      for (const char* text : {"T-neu", "A-neu", "S-neu", "K-neu"})
        all = all && ControlTreeHasText(props.get(), QString::fromLatin1(text));
      T.Check(all, QStringLiteral("SetValues füllt die Felder"));
    }
    {
      auto text = bed.Make<TfvTextPanel>();
      // The angle brackets matter: the text must come back unchanged and not be taken for markup.
      text->SetText(QStringLiteral("<Invoice>Selbsttest</Invoice>"));
      T.Check(text->Text() == u"<Invoice>Selbsttest</Invoice>", QStringLiteral("Textfenster zeigt den Text"));
    }
    {
      auto start = bed.Make<TfvStartPanel>();
      start->ApplyTheme(FvPalette(vsHell));
      T.Check(Fill(*start) == FvPalette(vsHell).Inhalt, QStringLiteral("Startseite im Hell-Stil"));
      start->SetRecent({recent});
      T.Check(start->RecentCount() == 1, QStringLiteral("eine zuletzt geöffnete Datei"));
      // Counted afresh, since OpenData has added a tab after n was taken.
      const int m = F.TabCount();
      start->OpenRecent(0);
      T.Wait(100);
      // Both names are made absolute and compared without regard to case, so another spelling of
      // the same path still matches.
      T.Check(F.TabCount() == m + 1 && h.ActiveDocument() &&
                  QFileInfo(h.ActiveDocument()->FileName()).absoluteFilePath().compare(
                      QFileInfo(recent).absoluteFilePath(), Qt::CaseInsensitive) == 0,
              QStringLiteral("zuletzt geöffnete Datei geöffnet"));
      // The list has one entry, so index 5 is out of range and the tab count must stay at m + 1.
      start->OpenRecent(5);
      T.Wait(50);
      T.Check(F.TabCount() == m + 1, QStringLiteral("ungültiger Eintrag öffnet nichts"));
    }
  }
  // file.close names no file, so file.openpath goes before it to bring the wanted one to the
  // front. This runs after the inner block, whose bed has already cleared the modified marks.
  T.Exec(QStringLiteral("file.openpath:") + recent);
  T.Exec(QStringLiteral("file.close"));
  T.Exec(QStringLiteral("file.openpath:") + panels);
  T.Exec(QStringLiteral("file.close"));
}

// One bed serves all panels, and the active document changes on the way: the untagged file first,
// then the tagged one for tags, search and output preview, then the one with a layer. The glyph
// check at the end needs no document.
void FvCaseAnalysisPanels(TfvCaseContext& CC)
{
  TfvSelfTest& T = *CC.Self;
  TfvMainForm& F = *T.Form();
  const int n0 = F.TabCount();
  const QString tagged = T.OutFile(QStringLiteral("tags-ua.pdf"));
  {
    std::unique_ptr<TfvDocument> dt = T.LoadTestPdf(QStringLiteral("tags.pdf"));
    FvMakePdfUA(*dt, QStringLiteral("de-DE"), QStringLiteral("Tags im Endtest"));
    QFile f(tagged);
    // The QFile closes at the end of this block and so writes out its buffer; only then may
    // ReadAll read the file back.
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(dt->SaveToBytes());
  }
  const QString plain = T.OutFile(QStringLiteral("ohne-tags.pdf"));
  FvWriteSelfTestPdf(plain);
  const QString layers = T.OutFile(QStringLiteral("ebenen-panel.pdf"));
  {
    QFile f(layers);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(LayerTestPdf());
  }
  // Closes the tabs this case has opened, on every way out. With 1 tab at the start and 4 at the
  // end it closes three, always the active one. It is declared before the bed and therefore
  // destroyed after it, when the panels and the host are gone.
  struct TCloseTabs {
    TfvSelfTest& T;
    int N0;
    ~TCloseTabs()
    {
      TfvMainForm* f = T.Form();
      // The limit of 10 rounds ends the loop even if a close has no effect; without it, the loop
      // would never end.
      for (int i = 0; f && i < 10 && f->TabCount() > N0; ++i) {
        // Cleared before the close, so that it asks nothing about unsaved changes.
        if (f->ActiveTab() && f->ActiveTab()->Doc) f->ActiveTab()->Doc->SetModified(false);
        f->ExecuteCommand(QStringLiteral("file.close"));
      }
    }
  } closeTabs{T, n0};
  TfvPanelBed bed(T);
  TfvHost& h = *bed.Host;
  h.OpenData(plain, ReadAll(plain));
  T.Wait(100);
  {
    auto tags = bed.Make<TfvTagsPanel>();
    tags->Refresh(true);
    // A document without tags still gives a tree object; Existed tells the two cases apart, not a
    // null pointer.
    T.Check(tags->Tree() && !tags->Tree()->Existed && tags->ItemCount() == 0, QStringLiteral("ungetaggt: keine Tags"));
    h.OpenData(tagged, ReadAll(tagged));
    T.Wait(100);
    // The same panel again: Refresh has to pick up the document that became active in the
    // meantime.
    tags->Refresh(true);
    T.Check(tags->Tree() && tags->Tree()->Existed && tags->ItemCount() > 0,
            QStringLiteral("Strukturbaum gelistet (%1 Einträge)").arg(tags->ItemCount()));
    T.Check(tags->SelectedElement() == nullptr, QStringLiteral("nichts ausgewählt"));
    // The listed tree in order, each element as depth:type, for outside readers.
    if (tags->Tree()) {
      QStringList listed;
      // A std::function, because the lambda calls itself. Parents come before their children and
      // the root itself is not listed: a Document holding H1 and P gives "0:Document 1:H1 1:P".
      std::function<void(const TfvStructElement&, int)> walk = [&](const TfvStructElement& AElement, int ADepth) {
        for (const auto& kid : AElement.Kids) {
          listed << QStringLiteral("%1:%2").arg(ADepth).arg(kid->StructType);
          walk(*kid, ADepth + 1);
        }
      };
      walk(tags->Tree()->Root, 0);
      T.Log() << QStringLiteral("  Strukturbaum: ") + listed.join(u' ');
    }
    if (tags->Tree() && !tags->Tree()->Root.Kids.empty()) {
      // Borrowed from the panel's tree and compared by address, so no Refresh may come between
      // taking the pointer and checking it.
      const TfvStructElement* e = tags->Tree()->Root.Kids.front().get();
      tags->SelectElement(e);
      T.Check(tags->SelectedElement() == e, QStringLiteral("Element ausgewählt: ") + e->StructType);
      if (!e->Kids.empty()) {
        // The last child is one level deeper, which shows that selection also works below the top
        // row.
        const TfvStructElement* c = e->Kids.back().get();
        tags->SelectElement(c);
        T.Check(tags->SelectedElement() == c, QStringLiteral("Unterelement ausgewählt: ") + c->StructType);
      }
    } else {
      // Without this branch an empty tree would skip the selection checks and go unnoticed.
      T.Check(false, QStringLiteral("Strukturbaum ohne Elemente"));
    }
  }
  // The tags panel is gone by now. The tree is read anew from the document, to see that freeing
  // the panel has left the structure in place.
  if (TfvDocument* doc = h.ActiveDocument(); doc && doc->Pdf()) {
    TpdfStructTree tree(doc->Pdf());
    T.Check(tree.Existed() && tree.Root() && tree.Root()->KidCount() > 0,
            QStringLiteral("nach dem Freigeben: Dokument weiter getaggt"));
  }
  {
    auto search = bed.Make<TfvSearchPanel>();
    search->Refresh(true);
    T.Check(search->HitCount() == 0, QStringLiteral("vor der Suche keine Treffer"));
    // No query has been set yet, so nothing may be found.
    search->RunSearch();
    T.Check(search->HitCount() == 0, QStringLiteral("leerer Suchbegriff: keine Suche"));
    search->SetQuery(QStringLiteral("Suchwort"));
    search->RunSearch();
    T.Check(search->HitCount() == 2, QStringLiteral("aktuelles Dokument: 2 Treffer (%1)").arg(search->HitCount()));
    // Built with the translating function, so the comparison follows the language of the
    // interface.
    T.Check(ControlTreeHasText(search.get(), FvTrFmt("%d Treffer", {2})), QStringLiteral("Trefferzahl angezeigt"));
    const QString folder = T.OutFile(QStringLiteral("suchordner"));
    QDir().mkpath(folder);
    FvWriteSelfTestPdf(QDir(folder).filePath(QStringLiteral("a.pdf")));
    FvWriteSelfTestPdf(QDir(folder).filePath(QStringLiteral("b.pdf")));
    FvScriptMessages().clear();
    // Answers are queued in the order the dialogs ask: first the folder, then the box at the end.
    FvScriptAnswer({folder});
    FvScriptAnswer({QStringLiteral("OK")});  // the closing information
    search->BuildIndex();
    // The index is built in a run of its own, so the file and the message can be checked only
    // after the wait.
    search->WaitForRun();
    T.Check(QFile::exists(TpdfSearchIndex::DefaultFileName(folder)), QStringLiteral("Suchindex angelegt"));
    const QString messages = FvScriptMessages().join(u' ').trimmed();
    T.Check(messages.contains(FvTrFmt("Index erstellt: %d Dateien neu eingelesen", {2})),
            QStringLiteral("Meldung: ") + messages);
    // Drops what is left in the queue, so that the folder is the next answer given.
    FvScriptClear();
    FvScriptAnswer({folder});
    search->RunSearch();
    search->WaitForRun();
    // Two files with two hits each make 4, against 2 in the single document before.
    T.Check(search->HitCount() == 4, QStringLiteral("Ordner über den Index: 4 Treffer (%1)").arg(search->HitCount()));
    FvScriptCancel();
    // The folder choice is answered with a cancel this time, so the 4 hits of the previous search
    // must still be listed.
    search->BuildIndex();
    search->WaitForRun();
    T.Check(search->HitCount() == 4, QStringLiteral("Ordnerwahl abgebrochen: nichts geändert"));
    // Leaves no scripted answer for a later dialog to take by mistake.
    FvScriptClear();
  }
  if (TfvDocument* dp = h.ActiveDocument()) {
    auto preview = bed.Make<TfvPreviewPanel>();
    preview->Refresh(true);
    QListWidget* list = FindListBox(preview.get());
    T.Check(list && list->count() == 4, QStringLiteral("vier Druckfarben gelistet"));
    // The ink names are the list's rows.
    auto listed = [list](const QString& AName) { return list && !list->findItems(AName, Qt::MatchExactly).isEmpty(); };
    T.Check(listed(FvTr(QStringLiteral("Cyan"))) && listed(FvTr(QStringLiteral("Schwarz (Black)"))),
            QStringLiteral("Namen der Druckfarben"));
    QCheckBox* on = preview->OnBox();
    T.Check(on && on->text() == FvTr(QStringLiteral("Ausgabevorschau anzeigen")), QStringLiteral("Schalter für die Ausgabevorschau"));
    if (on) {
      // setChecked emits the same change signal as a click, so the panel's handler runs and the
      // document's state can be checked at once.
      on->setChecked(true);
      T.Check(dp->Preview(), QStringLiteral("Häkchen schaltet die Ausgabevorschau ein"));
      on->setChecked(false);
      T.Check(!dp->Preview(), QStringLiteral("und wieder aus"));
    }
    // The ink's name comes from the row's user data, not from its text, which may be translated.
    // The list is not tested here, so call this only once four rows are certain.
    auto ink = [list](int AIndex) { return list->item(AIndex)->data(Qt::UserRole).toString(); };
    if (list && list->count() == 4) {
      list->item(3)->setCheckState(Qt::Unchecked);
      T.Check(!dp->InkVisible(ink(3)), QStringLiteral("Druckfarbe ausgeblendet: ") + ink(3));
      list->item(3)->setCheckState(Qt::Checked);
      T.Check(dp->InkVisible(ink(3)), QStringLiteral("Druckfarbe wieder eingeblendet"));
      if (on) {
        on->setChecked(true);
        // Kept to notice a refill: if the panel rebuilt its rows on a change, row 0 would no
        // longer be this item.
        QListWidgetItem* first = list->item(0);
        for (int i = 0; i < 3; ++i) {
          // Copied before the change, so the check asks for the same ink even if the rows are
          // altered by it.
          const QString name = ink(i);
          list->item(i)->setCheckState(Qt::Unchecked);
          T.Wait(50);
          T.Check(!dp->InkVisible(name), QStringLiteral("Vorschau an: ausgeblendet ") + name);
        }
        T.Check(list->count() == 4 && list->item(0) == first && list->item(3)->checkState() == Qt::Checked &&
                    dp->InkVisible(ink(3)),
                QStringLiteral("Einträge bleiben bestehen, nur Schwarz sichtbar"));
        // Shows the inks again and switches the preview off, as it was before the loop.
        for (int i = 0; i < 3; ++i) list->item(i)->setCheckState(Qt::Checked);
        on->setChecked(false);
      }
    }
  }
  // The bytes come straight from LayerTestPdf, not from the file written above.
  h.OpenData(layers, LayerTestPdf());
  T.Wait(100);
  if (TfvDocument* dl = h.ActiveDocument(); dl && dl->Pdf()) {
    // Read directly from the PDF, so the panel is compared with an independent result.
    const std::vector<TpdfLayer> found = PdfReadLayers(*dl->Pdf());
    auto panel = bed.Make<TfvLayersPanel>();
    panel->Refresh(true);
    QListWidget* list = FindListBox(panel.get());
    T.Check(list && list->count() == 1 && list->item(0)->text().trimmed() == u"Selbsttest-Ebene",
            QStringLiteral("Ebene gelistet"));
    T.Check(panel->SelectedLayer() == -1, QStringLiteral("keine Ebene ausgewählt"));
    if (list && list->count() == 1 && found.size() == 1) {
      list->setCurrentRow(0);
      // SelectedLayer gives the layer's object number, not the row, and -1 while nothing is
      // selected.
      T.Check(panel->SelectedLayer() == found[0].Num, QStringLiteral("ausgewählte Ebene: Objekt %1").arg(panel->SelectedLayer()));
      // The visibility is asked of the source the panels use, so the check shows that the tick has
      // reached it and not just the list.
      IfvLayerSource& source = *FvPanelSources().Layers;
      list->item(0)->setCheckState(Qt::Unchecked);
      T.Check(!source.LayerVisible(*dl, found[0].Num), QStringLiteral("Häkchen blendet die Ebene aus"));
      list->item(0)->setCheckState(Qt::Checked);
      T.Check(source.LayerVisible(*dl, found[0].Num), QStringLiteral("und wieder ein"));
    }
  }
  // A child of the bed on the stack; declared after the bed, it is destroyed first and takes
  // itself off its parent.
  QWidget small(bed.Bed.get());
  small.setGeometry(0, 0, 48, 48);
  for (const QString& glyph : {QStringLiteral("search"), QString()}) {
    QImage image(48, 48, QImage::Format_ARGB32);
    // On plain white, each darker pixel must come from the glyph.
    image.fill(Qt::white);
    {
      // The painter has to end before the pixels are read, hence the inner block.
      QPainter painter(&image);
      FvDrawGlyph(&small, &painter, QRectF(8, 8, 32, 32), glyph, 0xFF000000, 1);
    }
    int inside = 0, outside = 0;
    for (int y = 0; y < 48; ++y)
      for (int x = 0; x < 48; ++x) {
        const QRgb p = image.pixel(x, y);
        // Near-white pixels, such as faint smoothing at the edges, do not count: 245 in each
        // channel sums to 735 and is skipped, 230 sums to 690 and counts.
        if (qRed(p) + qGreen(p) + qBlue(p) >= 720) continue;
        // The glyph's rectangle covers pixels 8 to 39; two more on each side are allowed, which
        // gives 6 to 41.
        if (x >= 6 && x <= 41 && y >= 6 && y <= 41) ++inside;
        else ++outside;
      }
    if (!glyph.isEmpty())
      T.Check(inside >= 21 && outside == 0,
              QStringLiteral("Symbol im Rechteck gezeichnet (%1 Punkte, außerhalb %2)").arg(inside).arg(outside));
    else
      T.Check(inside + outside == 0, QStringLiteral("ohne Symbolnamen wird nichts gezeichnet"));
  }
}
