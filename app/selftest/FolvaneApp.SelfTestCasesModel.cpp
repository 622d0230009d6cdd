// The document-model cases of the main run: the application document on its own (loading,
// change notification, undo, saving, invoices) and the document operations called directly
// (annotations, pages and page content, metadata, attachments, bookmarks, password, form).
// Each case works on documents of its own that no tab shows and frees them on every path.

#include "app/selftest/FolvaneApp.SelfTest.h"
#include "app/selftest/FolvaneApp.SelfTestCases.h"
#include "app/selftest/FolvaneApp.SelfTestFixtures.h"

#include "app/commands/FolvaneApp.Annotate.h"
#include "app/commands/FolvaneApp.DocAttach.h"
#include "app/commands/FolvaneApp.DocSecurity.h"
#include "app/commands/FolvaneApp.FormFields.h"
#include "app/commands/FolvaneApp.PageContent.h"
#include "app/commands/FolvaneApp.PageOps.h"
#include "app/commands/FolvaneApp.PdfUAFigures.h"
#include "app/document/FolvaneApp.Document.h"
#include "einvoice/model/ombEInvoice.Model.h"
#include "einvoice/pdf/ombEInvoice.HybridPdf.h"
#include "pdf/annot/Folvane.Annotations.h"
#include "pdf/core/Folvane.Document.h"
#include "pdf/forms/Folvane.Fields.h"
#include "pdf/navigate/Folvane.Outline.h"
#include "pdf/pdfa/Folvane.Attachments.h"
#include "pdf/pdfa/Folvane.Metadata.h"
#include "pdf/text/Folvane.Text.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <memory>
#include <set>

namespace {

// Left, bottom, right, top in PDF points, counted up from the lower edge of the page. R(72, 735,
// 300, 752) is a strip 228 wide and 17 high near the top of an A4 page.
TpdfRect R(double ALeft, double ABottom, double ARight, double ATop) { return TpdfRect{ALeft, ABottom, ARight, ATop}; }

QString PageTextOf(TfvDocument& ADoc, int32_t APage)
{
  TpdfPageText* text = ADoc.PageText(APage);
  return text ? text->Text() : QString();
}

// A document without a PDF counts as 0 pages, so the page checks fail instead of reading through a
// null pointer.
int32_t Pages(TfvDocument& ADoc) { return ADoc.Pdf() ? ADoc.Pdf()->PageCount() : 0; }

QByteArray ReadAll(const QString& APath)
{
  QFile f(APath);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The document's end state, kept in the output folder for outside readers.
void Keep(TfvSelfTest& T, TfvDocument& ADoc, const QString& AName)
{
  // Goes through SaveToBytes and not SaveTo, which would give the document a new title and clear
  // its modified flag.
  QFile f(T.OutFile(AName));
  if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(ADoc.SaveToBytes());
}

// True when AWork raises the area's error (an operation that must refuse).
template <typename F>
bool Raises(F&& AWork)
{
  // Catches the area's Exception only; other exceptions pass through to the caller.
  try {
    AWork();
  } catch (const Exception&) {
    return true;
  }
  return false;
}

// Returns a pointer into the given list, or null if the number is missing. It is valid only as
// long as that list lives, so a caller that reads the annotation has to keep the list in a
// variable.
const TpdfAnnotation* FindAnnot(const std::vector<TpdfAnnotation>& AList, int32_t ANum)
{
  for (const TpdfAnnotation& a : AList)
    if (a.Num == ANum) return &a;
  return nullptr;
}

// The first word of the line the test PDF puts on its second page to be covered.
QString CoveredWord(TfvDocument& ADoc)
{
  TpdfPageText* text = ADoc.PageText(1);
  // The strip lies inside the rectangle that the redaction covers later (730 to 790 high). From
  // "one two" this gives "one"; without text it gives an empty string.
  return text ? text->TextInRect(R(60, 736, 520, 760)).trimmed().section(u' ', 0, 0) : QString();
}

}  // namespace

// One document runs through its whole life here, and the page counts build on each other: 3
// loaded, 4 after the first change, 5 after the second, and 3 again after the reload.
void FvCaseDocumentModel(TfvCaseContext& C)
{
  TfvSelfTest& T = *C.Self;
  const QString file = T.OutFile(QStringLiteral("modell.pdf"));
  FvWriteSelfTestPdf(file);
  // Kept beyond the first load, because ReloadFrom below returns to these bytes.
  const QByteArray b = ReadAll(file);
  T.Check(FvLooksLikePdf(b), QStringLiteral("PDF am Inhalt erkannt"));
  T.Check(!FvLooksLikePdf(QByteArray("<?xml version=\"1.0\"?><Invoice/>")), QStringLiteral("XML ist kein PDF"));
  auto d = std::make_unique<TfvDocument>();
  // The counter is cleared before the handler is set, so it counts the notifications of this
  // document alone.
  T.FChangedCount = 0;
  d->SetOnChanged([&T](TfvDocument*) { T.DocChanged(); });
  d->LoadPdf(file, b, QString());
  T.Check(Pages(*d) == 3 && d->Kind() == dkPdf, QStringLiteral("PDF geladen (3 Seiten)"));
  T.Check(!d->HasInvoice(), QStringLiteral("ohne Rechnung"));
  T.Check(PageTextOf(*d, 1).contains(QStringLiteral("Seite 2")), QStringLiteral("Seitentext Seite 2"));
  T.Check(!d->CanUndo() && !d->CanRedo(), QStringLiteral("frisch geladen: nichts rückgängig zu machen"));
  // The version and the number of notifications are noted together; a change must raise both.
  int32_t v0 = d->Version();
  int32_t c0 = T.FChangedCount;
  // Edits to the PDF go between BeginChange and EndChange, which make them one undo step, set the
  // modified flag and notify. Inserting at the page count appends, so 3 pages become 4.
  d->BeginChange();
  d->Pdf()->InsertPage(d->Pdf()->PageCount(), R(0, 0, 300, 300));
  d->EndChange();
  T.Check(Pages(*d) == 4 && d->Modified(), QStringLiteral("Änderung: 4 Seiten, geändert"));
  T.Check(d->Version() > v0 && T.FChangedCount > c0, QStringLiteral("Änderung gemeldet (Version, OnChanged)"));
  T.Check(d->CanUndo() && !d->CanRedo(), QStringLiteral("Rückgängig möglich"));
  d->Undo();
  T.Check(Pages(*d) == 3 && d->CanRedo(), QStringLiteral("Rückgängig: wieder 3 Seiten"));
  d->Redo();
  T.Check(Pages(*d) == 4 && !d->CanRedo(), QStringLiteral("Wiederholen: 4 Seiten"));
  v0 = d->Version();
  c0 = T.FChangedCount;
  d->Changed();
  // Checked for exactly one more, where the edit above only had to raise the values: a bare
  // Changed counts once and notifies once.
  T.Check(d->Version() == v0 + 1 && T.FChangedCount == c0 + 1, QStringLiteral("Changed zählt die Version und meldet"));
  const QString file2 = T.OutFile(QStringLiteral("modell-2.pdf"));
  // The false argument writes the file as a whole. The document then takes its title from the new
  // file and no longer counts as modified.
  d->SaveTo(file2, false);
  T.Check(QFile::exists(file2) && !d->Modified() && d->Title() == u"modell-2.pdf", QStringLiteral("gespeichert"));
  // The size of the full save. The save with true adds the change at the end, so the file must
  // have grown.
  const qint64 s0 = QFileInfo(file2).size();
  d->BeginChange();
  d->Pdf()->InsertPage(0, R(0, 0, 300, 300));
  d->EndChange();
  d->SaveTo(file2, true);
  T.Check(QFileInfo(file2).size() > s0, QStringLiteral("inkrementell angehängt"));
  const QByteArray bytes = d->SaveToBytes();
  T.Check(FvLooksLikePdf(bytes) && bytes.size() > 1000, QStringLiteral("als Bytes gespeichert"));
  // Drops both inserted pages and ignores what was saved in between.
  d->ReloadFrom(b, QString());
  T.Check(Pages(*d) == 3, QStringLiteral("ReloadFrom: ursprünglicher Stand (3 Seiten)"));
  {
    std::unique_ptr<TeiInvoice> invoice = FvSelfTestInvoice();
    // Attached to the PDF behind the document's back, without BeginChange. The document therefore
    // still reports no invoice until RefreshInvoice reads it.
    EiAttachInvoice(*d->Pdf(), *invoice, TeiHybridFlavour(0), nullptr);
  }
  T.Check(!d->HasInvoice(), QStringLiteral("vor RefreshInvoice: Rechnung noch nicht gelesen"));
  d->RefreshInvoice();
  T.Check(d->HasInvoice() && d->InvoiceSyntax() == esCii, QStringLiteral("RefreshInvoice: eingebettete Rechnung erkannt"));
  const QString xmlFile = T.OutFile(QStringLiteral("modell.xml"));
  const QByteArray x = FvWriteSelfTestInvoiceXml(xmlFile);
  // Loading the XML replaces the PDF by a generated view, so the document has pages although the
  // file has none.
  d->LoadInvoiceXml(xmlFile, x);
  T.Check(d->Kind() == dkInvoiceXml && d->HasInvoice() && Pages(*d) >= 1, QStringLiteral("XML-Rechnung mit Sichtdarstellung"));
  // The kind and the invoice of the XML must not survive into the new document.
  d->NewEmpty();
  T.Check(d->Kind() == dkPdf && Pages(*d) == 1 && !d->HasInvoice(), QStringLiteral("neues leeres PDF"));
}

// Annotations are added, changed and deleted through the command functions, and the result is read
// back from the PDF each time, not taken from the calls.
void FvCaseDirectAnnotations(TfvCaseContext& C)
{
  TfvSelfTest& T = *C.Self;
  const TfvAnnotStyle s = TfvAnnotStyle::Default();
  T.Check(s.Color.R > 0.5 && s.Width > 0 && s.FontSize > 0, QStringLiteral("Standardstil (Farbe, Linie, Schrift)"));
  std::unique_ptr<TfvDocument> d = T.LoadTestPdf(QStringLiteral("anmerkungen.pdf"));
  // Counts are compared with this starting value, so the test PDF may bring annotations of its
  // own.
  const int32_t n0 = T.AnnotCount(*d);
  // The returned number identifies the annotation later: this one is deleted and the free text is
  // changed.
  const int32_t note = FvAddNote(*d, 0, TpdfPoint{400, 770}, QStringLiteral("Notiz direkt"), s);
  const int32_t free = FvAddFreeText(*d, 0, R(320, 620, 520, 660), QStringLiteral("Freitext direkt"), s);
  FvAddMarkup(*d, 0, akHighlight, {R(72, 735, 300, 752)}, s, QStringLiteral("markiert"));
  FvAddInk(*d, 0, {{TpdfPoint{350, 300}, TpdfPoint{400, 380}, TpdfPoint{450, 300}}}, s);
  // The two shape calls differ in the flag, which selects between square and circle; the check of
  // the kinds below needs both.
  FvAddShape(*d, 0, R(100, 150, 200, 250), false, s);
  FvAddShape(*d, 0, R(220, 150, 320, 250), true, s);
  FvAddLine(*d, 0, TpdfPoint{340, 150}, TpdfPoint{500, 250}, s);
  FvAddStamp(*d, 0, R(350, 450, 530, 500), QStringLiteral("GEPRÜFT"), s);
  const int32_t n1 = T.AnnotCount(*d);
  T.Check(n1 == n0 + 8, QStringLiteral("8 Anmerkungen angelegt (%1 -> %2)").arg(n0).arg(n1));
  // The count alone would not notice two annotations of the same kind, so the kinds are collected
  // as well.
  std::set<TpdfAnnotKind> kinds;
  for (const TpdfAnnotation& a : PdfReadAnnotations(*d->Pdf(), 0)) kinds.insert(a.Kind);
  bool all = true;
  for (TpdfAnnotKind k : {akText, akFreeText, akHighlight, akInk, akSquare, akCircle, akLine, akStamp})
    all = all && kinds.count(k) != 0;
  T.Check(all, QStringLiteral("alle Arten vorhanden"));
  T.Check(d->CanUndo() && d->Modified(), QStringLiteral("Anmerkungen sind rückgängig machbar"));
  FvSetAnnotationText(*d, 0, free, QStringLiteral("Freitext geändert"));
  // Read anew after the change and kept in a variable, because the pointer found in it is used on
  // the next lines.
  const std::vector<TpdfAnnotation> after = PdfReadAnnotations(*d->Pdf(), 0);
  const TpdfAnnotation* changed = FindAnnot(after, free);
  const QString contents = changed ? changed->Contents : QString();
  T.Check(contents == u"Freitext geändert", QStringLiteral("Text der Anmerkung geändert: ") + contents);
  // Exactly one may disappear: 8 were added and 7 must remain on top of the starting count.
  FvDeleteAnnotation(*d, 0, note);
  T.Check(!FindAnnot(PdfReadAnnotations(*d->Pdf(), 0), note) && T.AnnotCount(*d) == n0 + 7,
          QStringLiteral("Notiz gelöscht"));
  Keep(T, *d, QStringLiteral("anmerkungen-direkt.pdf"));
}

// The steps build on one another, as each works with the page order and page count the last one
// left.
void FvCaseDirectPages(TfvCaseContext& C)
{
  TfvSelfTest& T = *C.Self;
  std::unique_ptr<TfvDocument> d = T.LoadTestPdf(QStringLiteral("seiten.pdf"));
  // Page indexes count from 0, so 2 is the third page.
  FvAddPageText(*d, 2, R(72, 300, 400, 340), QStringLiteral("Direkt eingefügter Text"), 12, TpdfColor::Black());
  T.Check(PageTextOf(*d, 2).contains(QStringLiteral("Direkt eingefügter Text")), QStringLiteral("Text auf Seite 3"));
  // Counts a name in the saved bytes. Latin-1 turns each byte into one character, so binary data
  // can't upset the search. One picture may add more than one hit, so the check only asks for more
  // than before.
  auto images = [&d] { return CountOccurrences(QString::fromLatin1(d->Pdf()->SaveToBytes()), QStringLiteral("/Image")); };
  const int i0 = images();
  const QString png = T.OutFile(QStringLiteral("direkt.png"));
  FvWriteSelfTestImage(png);
  FvAddPageImage(*d, 2, R(350, 100, 510, 220), ReadAll(png));
  T.Check(images() > i0, QStringLiteral("Bild eingebettet"));
  // The word is read before the redaction, since afterwards it can no longer be found out what was
  // there.
  const QString word = CoveredWord(*d);
  T.Check(!word.isEmpty() && PageTextOf(*d, 1).contains(word), QStringLiteral("vorher: Text auf Seite 2"));
  FvRedact(*d, 1, {R(60, 730, 520, 790)}, true, 100);
  T.Check(!word.isEmpty() && !PageTextOf(*d, 1).contains(word), QStringLiteral("abgedeckt und entfernt"));
  auto rotation = [&d](int32_t APage) { return d->Pdf()->GetPage(APage)->Rotate(); };
  // Angles are added to the present rotation, so 90 and then -90 end at 0. Page index 1 is not in
  // the list and must stay as it is.
  FvRotatePages(*d, {0, 2}, 90);
  T.Check(rotation(0) == 90 && rotation(2) == 90 && rotation(1) == 0, QStringLiteral("Seiten 1 und 3 gedreht"));
  FvRotatePages(*d, {0, 2}, -90);
  T.Check(rotation(0) == 0 && rotation(2) == 0, QStringLiteral("zurückgedreht"));
  // With pages 1, 2, 3 this gives 1, blank, 2, 3. Moving index 3 to 0 gives 3, 1, blank, 2, so the
  // blank page sits at index 2, where it is deleted below.
  FvInsertBlankPage(*d, 1);
  T.Check(Pages(*d) == 4 && PageTextOf(*d, 1).trimmed().isEmpty(), QStringLiteral("leere Seite an Stelle 2"));
  FvMovePage(*d, 3, 0);
  T.Check(PageTextOf(*d, 0).contains(QStringLiteral("Seite 3")), QStringLiteral("Seite 3 nach vorn verschoben"));
  FvDeletePages(*d, {2});
  T.Check(Pages(*d) == 3, QStringLiteral("leere Seite gelöscht"));
  // A PDF must keep at least one page. The count is checked again to see that the refused call has
  // deleted nothing.
  T.Check(Raises([&] { FvDeletePages(*d, {0, 1, 2}); }) && Pages(*d) == 3, QStringLiteral("alle Seiten löschen wird abgelehnt"));
  // Position -1 appends. The file on disk still has its 3 pages, as the edits so far were made in
  // memory, so 3 + 3 gives 6.
  FvInsertPdf(*d, ReadAll(T.OutFile(QStringLiteral("seiten.pdf"))), QString(), -1);
  T.Check(Pages(*d) == 6, QStringLiteral("PDF angehängt (%1 Seiten)").arg(Pages(*d)));
  // Stays -1 if extracting or loading fails, so the check reports the failure and the case goes
  // on. Indexes 0 and 5 are the first and the last of the 6 pages.
  int32_t extracted = -1;
  try {
    extracted = TpdfDocument::LoadFromBytes(FvExtractPages(*d, {0, 5}))->PageCount();
  } catch (const Exception&) {
  }
  T.Check(extracted == 2, QStringLiteral("zwei Seiten herausgezogen"));
  auto ints = [](const std::vector<int32_t>& A) { return std::vector<int>(A.begin(), A.end()); };
  // Input counts from 1, the result from 0: 1-3 gives 0, 1, 2, then 5 gives 4, and the open 8-
  // runs to the last of 10 pages as 7, 8, 9.
  T.Check(SameInts(ints(FvParsePageRange(QStringLiteral("1-3, 5, 8-"), 10)), {0, 1, 2, 4, 7, 8, 9}),
          QStringLiteral("Seitenbereich 1-3, 5, 8-"));
  T.Check(SameInts(ints(FvParsePageRange(QString(), 3)), {0, 1, 2}), QStringLiteral("leerer Bereich = alle Seiten"));
  // The ends are swapped, so 3-2 means pages 2 to 3, indexes 1 and 2.
  T.Check(SameInts(ints(FvParsePageRange(QStringLiteral("3-2"), 5)), {1, 2}), QStringLiteral("umgekehrter Bereich"));
  // A range wholly beyond the last page raises an error instead of giving an empty list.
  T.Check(Raises([] { FvParsePageRange(QStringLiteral("20-30"), 5); }), QStringLiteral("Bereich außerhalb wird abgelehnt"));
  Keep(T, *d, QStringLiteral("seiten-direkt.pdf"));
}

// The first part works on the built-in test PDF. The second needs a form from the data folder and
// is left out when that is missing.
void FvCaseDirectDocumentParts(TfvCaseContext& C)
{
  TfvSelfTest& T = *C.Self;
  {
    std::unique_ptr<TfvDocument> d = T.LoadTestPdf(QStringLiteral("dokument.pdf"));
    const QString author = QStringLiteral("Ombrel Prüfstand");
    FvSetMetadata(*d, QStringLiteral("Titel direkt"), author, QStringLiteral("Prüfung"), QStringLiteral("Folvane, Endtest"));
    TpdfMetadata meta;
    meta.Load(*d->Pdf());
    T.Check(meta.Title == u"Titel direkt" && meta.Author == author && meta.Subject == u"Prüfung" &&
                meta.Keywords == u"Folvane, Endtest",
            QStringLiteral("Metadaten gesetzt"));
    const QString text = QStringLiteral("Anhang direkt – Grüße");
    // A full path goes in, but the attachment is stored and later found under the bare file name.
    FvAddAttachment(*d, T.OutFile(QStringLiteral("anhang.txt")), text.toUtf8(), QStringLiteral("Beschreibung"));
    QByteArray data;
    T.Check(PdfAttachmentData(*d->Pdf(), QStringLiteral("anhang.txt"), data) && QString::fromUtf8(data) == text,
            QStringLiteral("Anhang eingebettet (Name ohne Pfad)"));
    FvRemoveAttachment(*d, QStringLiteral("anhang.txt"));
    T.Check(!PdfAttachmentData(*d->Pdf(), QStringLiteral("anhang.txt"), data), QStringLiteral("Anhang entfernt"));
    // The attachment is already gone, so a second removal must raise an error and not pass
    // silently.
    T.Check(Raises([&] { FvRemoveAttachment(*d, QStringLiteral("anhang.txt")); }),
            QStringLiteral("fehlender Anhang wird gemeldet"));
    FvAddBookmark(*d, QStringLiteral("Kapitel 1"), 0);
    FvAddBookmark(*d, QStringLiteral("Kapitel 2"), 1);
    std::unique_ptr<TpdfOutlineItem> root = PdfReadOutline(*d->Pdf());
    // The root is only a container; the bookmarks are its children in the order they were added,
    // with page indexes from 0.
    T.Check(root && root->FChildren.size() == 2 && root->FChildren[1]->Title == u"Kapitel 2" &&
                root->FChildren[1]->Destination.PageIndex == 1,
            QStringLiteral("zwei Lesezeichen angelegt"));
    if (root) {
      // Changes the tree in memory; the PDF has the new bookmark only after FvSetBookmarks, so the
      // outline is read again for the check.
      root->FChildren.clear();
      root->FChildren.push_back(std::make_unique<TpdfOutlineItem>(QStringLiteral("Neu"), 2));
      FvSetBookmarks(*d, *root);
      std::unique_ptr<TpdfOutlineItem> again = PdfReadOutline(*d->Pdf());
      T.Check(again && again->FChildren.size() == 1 && again->FChildren[0]->Title == u"Neu" &&
                  again->FChildren[0]->Destination.PageIndex == 2,
              QStringLiteral("Lesezeichen ersetzt"));
    }
    const QString user = QStringLiteral("lurchs");
    FvEncrypt(*d, user, QStringLiteral("besitzer-lurchs"), TpdfPermissions{ppPrint});
    // Besides the PDF's own state, the document must remember the user password, and the bytes it
    // saves must ask for one.
    T.Check(d->Pdf()->IsEncrypted() && d->Password() == user && PdfNeedsPassword(d->Pdf()->SaveToBytes()),
            QStringLiteral("verschlüsselt (Kennwort nötig)"));
    FvDecrypt(*d);
    // The saved bytes are loaded without a password. An exception leaves this false and fails the
    // check without ending the case.
    bool opens = false;
    try {
      opens = !d->Pdf()->IsEncrypted() && TpdfDocument::LoadFromBytes(d->Pdf()->SaveToBytes())->PageCount() > 0;
    } catch (const Exception&) {
    }
    T.Check(opens, QStringLiteral("Kennwortschutz entfernt"));
    Keep(T, *d, QStringLiteral("dokument-direkt.pdf"));
  }
  // Without a data folder the path stays empty, because a QDir on an empty path means the current
  // folder and could pick up some other form.pdf there.
  const QString form = T.Data().isEmpty() ? QString() : QDir(T.Data()).filePath(QStringLiteral("form.pdf"));
  const bool have = !form.isEmpty() && QFile::exists(form);
  T.Check(have, QStringLiteral("Formular-Testdatei vorhanden (--data): ") + form);
  // The checks below would have nothing to work on without the form.
  if (!have) return;
  auto d = std::make_unique<TfvDocument>();
  d->LoadPdf(form, ReadAll(form), QString());
  const QString name = QStringLiteral("Max Mustermann");
  // Text and choice fields take the value, the check box takes the last argument, with its value
  // left empty.
  FvSetField(*d, QStringLiteral("kunde.name"), name, false);
  FvSetField(*d, QStringLiteral("agb"), QString(), true);
  FvSetField(*d, QStringLiteral("land"), QStringLiteral("AT"), false);
  int set = 0;
  // Each of the three names is tied to its own expected state, and all three have to match to
  // reach 3.
  for (const TpdfField& f : PdfReadFields(*d->Pdf()))
    if ((f.FullName == u"kunde.name" && f.Value == name) || (f.FullName == u"agb" && f.Checked()) ||
        (f.FullName == u"land" && f.Value == u"AT"))
      ++set;
  T.Check(set == 3, QStringLiteral("3 Felder gesetzt (%1)").arg(set));
  T.Check(Raises([&] { FvSetField(*d, QStringLiteral("gibt.es.nicht"), QStringLiteral("x"), false); }),
          QStringLiteral("unbekanntes Feld wird gemeldet"));
  // Flattening removes the fields and draws their values into the page, so the name must now turn
  // up in the ordinary page text.
  FvFlattenForm(*d);
  T.Check(!PdfHasFormFields(*d->Pdf()) && PageTextOf(*d, 0).contains(name),
          QStringLiteral("Formular fixiert, Wert im Seiteninhalt"));
}
