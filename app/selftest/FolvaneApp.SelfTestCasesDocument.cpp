// The document cases of the main run: annotations with every tool, page content (text, image,
// redaction), editing text in place, managing pages, and bookmarks, attachments and properties.
// Each leaves its changes in the test PDF for the next one.

#include "app/selftest/FolvaneApp.SelfTest.h"
#include "app/selftest/FolvaneApp.SelfTestCases.h"
#include "app/selftest/FolvaneApp.SelfTestFixtures.h"

#include "app/document/FolvaneApp.Document.h"
#include "app/panels/FolvaneApp.Panels.h"
#include "app/shell/FolvaneApp.DialogScript.h"
#include "app/window/FolvaneApp.Main.h"
#include "app/window/FolvaneApp.PageView.h"
#include "controls/dock/widgets/ombDockManager.Manager.h"
#include "controls/ribbon/ombRibbon.Button.h"
#include "pdf/core/Folvane.Document.h"
#include "pdf/pdfa/Folvane.Attachments.h"
#include "pdf/pdfa/Folvane.Metadata.h"
#include "pdf/text/Folvane.Text.h"

#include <QFile>
#include <QGuiApplication>
#include <QTextEdit>

#include <cmath>

namespace {

// The order is left, bottom, right, top in page coordinates with y growing upwards, so R(400, 760,
// 420, 780) is a box 20 units wide and 20 high near the top of the page. Equal corners, as in
// R(150, 744, 150, 744), stand for a click instead of a drag.
TpdfRect R(double ALeft, double ABottom, double ARight, double ATop) { return TpdfRect{ALeft, ABottom, ARight, ATop}; }

// APage counts from zero. The text is fetched anew on every call, so a check made after an edit
// does not compare against a string from before it. A page without text data gives an empty string
// instead of a crash, which makes a contains() check on it fail.
QString PageTextOf(TfvDocument& ADoc, int32_t APage)
{
  TpdfPageText* text = ADoc.PageText(APage);
  return text ? text->Text() : QString();
}

int32_t PageCountOf(TfvDocument& ADoc) { return ADoc.Pdf() ? ADoc.Pdf()->PageCount() : 0; }

// Returns -1 when there is no document or page. That is no valid rotation, so the checks in
// FvCasePages that compute with it fail: -1 before turning would demand 89 afterwards.
int32_t RotationOf(TfvDocument& ADoc, int32_t APage)
{
  TpdfPage* page = ADoc.Pdf() ? ADoc.Pdf()->GetPage(APage) : nullptr;
  return page ? page->Rotate() : -1;
}

// Gives null both when the panel does not exist and when it is of another type than P. Callers
// test for that and throw EfvSelfTestSetup, because the rest of their case cannot run without the
// panel.
template <typename P>
P* Panel(TfvMainForm& AForm, TfvSidePanelKind AKind)
{
  return dynamic_cast<P*>(AForm.SidePanel(AKind));
}

// A file that cannot be opened reads as empty, so a caller that must tell the two apart also asks
// QFile::exists.
QString ReadUtf8(const QString& APath)
{
  QFile f(APath);
  return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

}  // namespace

// Works by counting: n0 is taken before the first gesture, and each later check is relative to n0
// or n1, so annotations already in the document do no harm. With n0 = 2 the count runs 12 after
// the ten tools, 11 after deleting, 12 after undo, 11 after redo and 12 again after the reply.
void FvCaseAnnotations(TfvCaseContext& C)
{
  TfvSelfTest& T = *C.Self;
  TfvMainForm& F = *T.Form();
  const int32_t n0 = T.AnnotCount(T.Doc());
  // Answers are queued before the gesture or command that asks for them, since the dialog opens
  // and is answered inside that call. An answer left over or missing would shift the ones that
  // follow.
  FvScriptAnswer({QStringLiteral("Notiz aus dem Selbsttest")});
  T.Gesture(ntNote, 0, R(400, 760, 420, 780));
  FvScriptAnswer({QStringLiteral("Freitext im Kasten")});
  T.Gesture(ntFreeText, 0, R(320, 620, 520, 660));
  T.Gesture(ntHighlight, 0, R(0, 0, 1, 1));
  T.Gesture(ntUnderline, 0, R(0, 0, 1, 1));
  T.Gesture(ntStrikeOut, 0, R(0, 0, 1, 1));
  T.Gesture(ntInk, 0, R(350, 300, 450, 380));
  T.Gesture(ntRect, 0, R(100, 150, 200, 250));
  T.Gesture(ntEllipse, 0, R(220, 150, 320, 250));
  T.Gesture(ntLine, 0, R(340, 150, 500, 250));
  FvScriptAnswer({QStringLiteral("GEPRÜFT"), QString()});
  T.Gesture(ntStamp, 0, R(350, 450, 530, 500));
  const int32_t n1 = T.AnnotCount(T.Doc());
  T.Check(n1 == n0 + 10, QStringLiteral("10 Anmerkungen angelegt (%1 -> %2)").arg(n0).arg(n1));
  T.Check(F.LastError().isEmpty(), QStringLiteral("ohne Fehler: ") + F.LastError());
  auto* list = Panel<TfvAnnotPanel>(F, spAnnotations);
  if (!list) throw EfvSelfTestSetup(QStringLiteral("kein Seitenfenster Anmerkungen"));
  // The list fills separately from the refresh, so Count() and SelectIndex() are meaningful only
  // after WaitFilled().
  list->Refresh(true);
  list->WaitFilled();
  T.Check(list->Count() == n1, QStringLiteral("Liste der Anmerkungen"));
  list->SelectIndex(0);
  int32_t page = -1, num = -1;
  T.Check(list->Selected(page, num), QStringLiteral("Anmerkung ausgewählt"));
  FvScriptAnswer({QStringLiteral("Geänderter Text")});
  T.Exec(QStringLiteral("annot.edit"));
  // The list is built again after the edit, before the last entry is picked for deletion; Count()
  // - 1 has to be an index into the current list.
  list->Refresh(true);
  list->WaitFilled();
  list->SelectIndex(list->Count() - 1);
  T.Exec(QStringLiteral("annot.delete"));
  T.Check(T.AnnotCount(T.Doc()) == n1 - 1, QStringLiteral("Anmerkung gelöscht"));
  T.Exec(QStringLiteral("edit.undo"));
  T.Check(T.AnnotCount(T.Doc()) == n1, QStringLiteral("Rückgängig stellt sie wieder her"));
  T.Exec(QStringLiteral("edit.redo"));
  T.Check(T.AnnotCount(T.Doc()) == n1 - 1, QStringLiteral("Wiederholen löscht wieder"));
  // A reply to the first entry, so that the saved file carries one for outside readers.
  list->Refresh(true);
  list->WaitFilled();
  list->SelectIndex(0);
  FvScriptAnswer({QStringLiteral("Antwort aus dem Selbsttest")});
  T.Exec(QStringLiteral("annot.reply"));
  T.Check(T.AnnotCount(T.Doc()) == n1, QStringLiteral("Antwort angelegt"));
  T.Exec(QStringLiteral("color:blau"));
  // Colour components are floating point, so the blue part is compared with a tolerance of 0.01
  // instead of for equality.
  T.Check(std::abs(F.AnnotStyle().Color.B - 0.64) <= 0.01, QStringLiteral("Farbe gewählt"));
  T.Exec(QStringLiteral("tool:hand"));
  T.Check(T.View().Tool() == ntHand, QStringLiteral("Hand-Werkzeug"));
  // The check passes only if the button is registered under this name, its pointer is set and it
  // is shown as checked; the order of the conditions keeps a missing entry from being
  // dereferenced.
  const auto button = F.ToolButtons().constFind(QStringLiteral("hand"));
  T.Check(button != F.ToolButtons().cend() && button.value() && button.value()->Checked(),
          QStringLiteral("Ribbon zeigt Werkzeug"));
  T.Exec(QStringLiteral("tool:select"));
}

// Uses page index 2 for the inserted text and image and page index 1 for the redaction, so the
// redaction cannot remove what the first half has just checked.
void FvCasePageContent(TfvCaseContext& C)
{
  TfvSelfTest& T = *C.Self;
  TfvMainForm& F = *T.Form();
  // The image has to be on disk before the ntImage gesture, whose scripted answer is this path.
  FvWriteSelfTestImage(C.LPng);
  FvScriptAnswer({QStringLiteral("Eingefügter Seitentext"), QStringLiteral("12")});
  T.Gesture(ntText, 2, R(72, 300, 400, 340));
  const QString text2 = PageTextOf(T.Doc(), 2);
  T.Check(text2.contains(QStringLiteral("Eingefügter Seitentext")), QStringLiteral("Text auf der Seite: ") + text2);
  FvScriptAnswer({C.LPng});
  T.Gesture(ntImage, 2, R(350, 100, 510, 220));
  // The document is serialised in memory, so the check looks at what would be saved. Without a
  // document the array stays empty and the check fails.
  const QByteArray bytes = T.Doc().Pdf() ? T.Doc().Pdf()->SaveToBytes() : QByteArray();
  T.Check(bytes.contains("/Image"), QStringLiteral("Bild eingebettet"));
  // The line the test PDF puts on its second page to be covered; its first word.
  QString word;
  if (TpdfPageText* text = T.Doc().PageText(1)) {
    // The word is taken from a strip that lies inside the area redacted below (736 to 760 within
    // 730 to 790). section() with 0, 0 keeps only what stands before the first space. It is a
    // copy, so it outlives the page text that the redaction changes.
    word = text->TextInRect(R(60, 736, 520, 760)).trimmed().section(u' ', 0, 0);
  }
  // The test for an empty word is needed because contains() is true for an empty string in any
  // text.
  T.Check(!word.isEmpty() && PageTextOf(T.Doc(), 1).contains(word), QStringLiteral("vorher: Text vorhanden"));
  FvScriptAnswer({QStringLiteral("Abdecken und Inhalt entfernen (Seite wird Bild)")});
  T.Gesture(ntRedact, 1, R(60, 730, 520, 790));
  T.Check(!word.isEmpty() && !PageTextOf(T.Doc(), 1).contains(word), QStringLiteral("Text unter der Fläche entfernt"));
  T.Check(F.LastError().isEmpty(), QStringLiteral("ohne Fehler: ") + F.LastError());
}

// Opens the same paragraph three times: once to commit a change, once to discard one and once to
// commit without changing anything. The undo in between matters, because the later rounds click
// the same spot and expect the original paragraph there.
void FvCaseEditText(TfvCaseContext& C)
{
  TfvSelfTest& T = *C.Self;
  TfvMainForm& F = *T.Form();
  TfvPageView& view = T.View();
  const TpdfRect click = R(150, 744, 150, 744);
  view.GoToPage(0);
  T.Wait(50);
  T.Gesture(ntEdit, 0, click);
  T.Check(view.TextEditActive(), QStringLiteral("Klick in den Absatz öffnet das Eingabefeld auf der Seite"));
  QTextEdit* editor = view.TestTextEditor();
  const QString original = QStringLiteral("Hier steht das Suchwort für die Suche.");
  T.Check(editor && editor->toPlainText() == original,
          QStringLiteral("Eingabefeld enthält den Absatz: ") + (editor ? editor->toPlainText() : QStringLiteral("-")));
  // A failed check does not end the case, so this return protects the lines below, which use the
  // editor without testing it.
  if (!editor) return;
  const int caret = editor->textCursor().position();
  // Both ends are excluded: a caret at 0 or behind the last character would mean the click
  // position was not carried over into the text.
  T.Check(caret > 0 && caret < editor->toPlainText().size(), QStringLiteral("Schreibmarke an der Klickstelle (%1)").arg(caret));
  T.Check(editor->hasFocus(), QStringLiteral("Eingabefeld hat den Fokus"));
  T.Check(view.TestTextBarVisible(), QStringLiteral("Leiste für Schrift und Ausrichtung sichtbar"));
  // Qt reports a pixelSize of -1 for a font set in points, hence the fallback to pointSizeF.
  const double size = editor->font().pixelSize() > 0 ? editor->font().pixelSize() : editor->font().pointSizeF();
  T.Check(size > 4, QStringLiteral("Schrift folgt dem Zoom (%1 px)").arg(size, 0, 'f', 1));
  editor->setPlainText(QStringLiteral("Hier steht das neue Wort."));
  view.TestTextBar(1);
  view.EndTextEdit(true);
  T.Wait(50);
  T.Check(!view.TextEditActive() && !view.TestTextBarVisible(), QStringLiteral("nach dem Übernehmen geschlossen"));
  const QFont measure = QGuiApplication::font();
  T.Check(FvMeasureFontIsDefault(), QStringLiteral("Messschrift wieder Standard (%1 %2)")
                                        .arg(measure.family())
                                        .arg(measure.pointSizeF(), 0, 'f', 1));
  // Sets a clearly different application font of 40 points first, so that the next check shows the
  // reset itself at work and not a font that was the default all along. The reset also keeps the
  // large font from reaching the following cases.
  QFont big = measure;
  big.setPointSizeF(40);
  QGuiApplication::setFont(big);
  FvResetMeasureFont();
  T.Check(FvMeasureFontIsDefault(), QStringLiteral("FvResetMeasureFont stellt die Standardschrift her"));
  const QString changed = PageTextOf(T.Doc(), 0);
  // Looks for the new words and for the absence of the old one; the first alone would also pass if
  // the new text had merely been drawn over the old.
  T.Check(changed.contains(QLatin1String("neue Wort")) && !changed.contains(QLatin1String("Suchwort")),
          QStringLiteral("Text auf der Seite geändert: ") + changed);
  T.Check(F.LastError().isEmpty(), QStringLiteral("ohne Fehler: ") + F.LastError());
  T.Exec(QStringLiteral("edit.undo"));
  T.Wait(50);
  T.Check(PageTextOf(T.Doc(), 0).contains(QLatin1String("Suchwort")), QStringLiteral("Rückgängig stellt den Absatz wieder her"));
  T.Gesture(ntEdit, 0, click);
  T.Check(view.TextEditActive(), QStringLiteral("zweites Mal geöffnet"));
  if (QTextEdit* again = view.TestTextEditor()) again->setPlainText(QStringLiteral("Verworfen"));
  // EndTextEdit(false) closes the field without writing it back, where true commits it.
  view.EndTextEdit(false);
  T.Wait(30);
  T.Check(!PageTextOf(T.Doc(), 0).contains(QLatin1String("Verworfen")), QStringLiteral("Esc verwirft die Änderung"));
  T.Gesture(ntEdit, 0, click);
  // Read while the field is open but untouched, so the comparison below shows that committing an
  // unchanged paragraph leaves the page text as it was.
  const QString before = PageTextOf(T.Doc(), 0);
  view.EndTextEdit(true);
  T.Wait(30);
  T.Check(PageTextOf(T.Doc(), 0) == before, QStringLiteral("unverändert übernommen = Seite bleibt gleich"));
}

// The steps build on each other: n grows to n + 1 with the blank page, returns to n with the
// deletion and ends at n + 3 after the inserted file. The moves in between need the page reading
// "Seite 3" back at index 2.
void FvCasePages(TfvCaseContext& C)
{
  TfvSelfTest& T = *C.Self;
  TfvMainForm& F = *T.Form();
  const int32_t n = PageCountOf(T.Doc());
  T.Exec(QStringLiteral("view.first"));
  T.Exec(QStringLiteral("page.insertblank"));
  T.Check(PageCountOf(T.Doc()) == n + 1, QStringLiteral("leere Seite eingefügt"));
  const int32_t r = RotationOf(T.Doc(), 0);
  auto* thumbs = Panel<TfvThumbPanel>(F, spThumbs);
  if (!thumbs) throw EfvSelfTestSetup(QStringLiteral("kein Seitenfenster Miniaturen"));
  thumbs->SelectPage(1, false);
  // With true the page is toggled in the selection, with false it replaces the selection. So 1
  // then 2 gives {1, 2}, toggling 2 again leaves {1}, and a plain 0 gives {0}.
  thumbs->SelectPage(2, true);
  T.Check(thumbs->SelectedPages() == std::vector<int32_t>{1, 2}, QStringLiteral("Miniaturen: zwei Seiten ausgewählt"));
  thumbs->SelectPage(2, true);
  T.Check(thumbs->SelectedPages() == std::vector<int32_t>{1}, QStringLiteral("Miniaturen: Auswahl umgeschaltet"));
  thumbs->SelectPage(0, false);
  T.Check(thumbs->SelectedPages() == std::vector<int32_t>{0}, QStringLiteral("Miniaturen: nur Seite 1"));
  T.Exec(QStringLiteral("page.rotateright"));
  // The modulo covers a page that already stands at 270, which has to come out as 0.
  T.Check(RotationOf(T.Doc(), 0) == (r + 90) % 360, QStringLiteral("Seite gedreht"));
  thumbs->SelectPage(0, false);
  T.Exec(QStringLiteral("page.rotateleft"));
  T.Check(RotationOf(T.Doc(), 0) == r, QStringLiteral("zurückgedreht"));
  thumbs->SelectPage(1, false);
  FvScriptAnswer({QStringLiteral("ja")});
  T.Exec(QStringLiteral("page.delete"));
  T.Check(PageCountOf(T.Doc()) == n, QStringLiteral("Seite gelöscht"));
  // Commands count pages from 1 while PageTextOf counts from 0: page 3 is index 2 and lands at
  // index 1 after moving up. The way back therefore starts from page 2.
  T.Exec(QStringLiteral("view.page:3"));
  T.Exec(QStringLiteral("page.moveup"));
  T.Check(PageTextOf(T.Doc(), 1).contains(QLatin1String("Seite 3")), QStringLiteral("Seite nach vorn verschoben"));
  T.Exec(QStringLiteral("view.page:2"));
  T.Exec(QStringLiteral("page.movedown"));
  T.Check(PageTextOf(T.Doc(), 2).contains(QLatin1String("Seite 3")), QStringLiteral("zurückverschoben"));
  FvScriptAnswer({C.LPdf});
  T.Exec(QStringLiteral("page.insertfile"));
  T.Check(PageCountOf(T.Doc()) == n + 3, QStringLiteral("PDF eingefügt (Zusammenfügen)"));
  const QString extract = T.OutFile(QStringLiteral("auszug.pdf"));
  // Two separate answers because two questions follow each other: first the page range, then the
  // target file.
  FvScriptAnswer({QStringLiteral("1-2")});
  FvScriptAnswer({extract});
  T.Exec(QStringLiteral("page.extract"));
  // Stays -1 if the extract is missing or cannot be loaded; the exception is swallowed so that
  // this shows up as a failed check and the splitting below still runs.
  int32_t extracted = -1;
  try {
    extracted = TpdfDocument::LoadFromFile(extract)->PageCount();
  } catch (const Exception&) {
  }
  T.Check(extracted == 2, QStringLiteral("Auszug mit 2 Seiten"));
  FvScriptAnswer({QStringLiteral("2")});
  FvScriptAnswer({T.OutFile(QStringLiteral("teil.pdf"))});
  FvScriptAnswer({QStringLiteral("OK")});  // the closing information takes an answer of its own
  T.Exec(QStringLiteral("page.split"));
  // The chosen name teil.pdf serves as a pattern: the parts get a three-digit number before the
  // extension. Finding number 3 shows that the split went beyond two parts.
  T.Check(QFile::exists(T.OutFile(QStringLiteral("teil-001.pdf"))) && QFile::exists(T.OutFile(QStringLiteral("teil-003.pdf"))),
          QStringLiteral("in Teile geteilt"));
}

// Bookmarks, attachments and properties are each taken through the commands and then read back.
// The counts are absolute, so the test PDF must arrive here without bookmarks or attachments; both
// are removed again at the end of their part.
void FvCaseDocumentParts(TfvCaseContext& C)
{
  TfvSelfTest& T = *C.Self;
  TfvMainForm& F = *T.Form();
  auto* outline = Panel<TfvOutlinePanel>(F, spOutline);
  auto* attach = Panel<TfvAttachPanel>(F, spAttachments);
  if (!outline || !attach) throw EfvSelfTestSetup(QStringLiteral("kein Seitenfenster Lesezeichen/Anhänge"));
  // Needed after each outline command and before the panel is queried, since the items are filled
  // in separately from the refresh.
  auto refreshOutline = [outline] {
    outline->Refresh(true);
    outline->WaitFilled();
  };
  T.Exec(QStringLiteral("view.page:2"));
  FvScriptAnswer({QStringLiteral("Kapitel Selbsttest")});
  T.Exec(QStringLiteral("outline.add"));
  refreshOutline();
  T.Check(outline->ItemCount() == 1, QStringLiteral("Lesezeichen angelegt"));
  outline->SelectIndex(0);
  FvScriptAnswer({QStringLiteral("Kapitel umbenannt")});
  T.Exec(QStringLiteral("outline.rename"));
  refreshOutline();
  outline->SelectIndex(0);
  const TpdfOutlineItem* item = outline->SelectedItem();
  T.Check(item && item->Title == u"Kapitel umbenannt", QStringLiteral("umbenannt"));
  // The bookmark was added while page 2 was shown, and PageIndex counts from zero, hence 1.
  // Renaming must leave this destination alone.
  T.Check(item && item->Destination.PageIndex == 1, QStringLiteral("Ziel Seite 2"));
  T.Exec(QStringLiteral("outline.delete"));
  refreshOutline();
  T.Check(outline->ItemCount() == 0, QStringLiteral("Lesezeichen gelöscht"));

  const QString note = T.OutFile(QStringLiteral("notiz.txt"));
  {
    // The inner block closes the file, and so flushes it, before attach.add reads it.
    QFile f(note);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(QStringLiteral("Anhang aus dem Selbsttest").toUtf8());
  }
  FvScriptAnswer({note});
  T.Exec(QStringLiteral("attach.add"));
  attach->Refresh(true);
  T.Check(attach->Count() == 1, QStringLiteral("Anhang hinzugefügt"));
  attach->SelectIndex(0);
  T.Check(attach->SelectedName() == u"notiz.txt", QStringLiteral("ausgewählter Anhang: ") + attach->SelectedName());
  const QString back = T.OutFile(QStringLiteral("notiz-zurueck.txt"));
  FvScriptAnswer({back});
  T.Exec(QStringLiteral("attach.save"));
  // Comparing the content as well as the existence proves the full round trip from disk into the
  // PDF and back out.
  T.Check(QFile::exists(back) && ReadUtf8(back) == u"Anhang aus dem Selbsttest", QStringLiteral("Anhang gespeichert"));
  QByteArray data;
  // Asks the PDF itself by name, independently of the panel, and must come before attach.remove.
  T.Check(T.Doc().Pdf() && PdfAttachmentData(*T.Doc().Pdf(), QStringLiteral("notiz.txt"), data),
          QStringLiteral("Anhang lesbar"));
  FvScriptAnswer({QStringLiteral("ja")});
  T.Exec(QStringLiteral("attach.remove"));
  attach->Refresh(true);
  T.Check(attach->Count() == 0, QStringLiteral("Anhang entfernt"));

  // The fields are separated by tabs, which lets the keywords keep their comma: "Folvane, Test"
  // comes back as one value.
  T.Exec(QStringLiteral("doc.metadata:Selbsttest-Titel\tOmbrel\tPrüfung\tFolvane, Test"));
  TpdfMetadata meta;
  // Read from the document and not from the properties panel. Without a document meta keeps its
  // initial values and the check below fails.
  if (T.Doc().Pdf()) meta.Load(*T.Doc().Pdf());
  T.Check(meta.Title == u"Selbsttest-Titel" && meta.Author == u"Ombrel" && meta.Keywords == u"Folvane, Test",
          QStringLiteral("Metadaten gesetzt"));
  T.Exec(QStringLiteral("view.panel:properties"));
  T.Check(F.Dock() && F.Dock()->IsPanelVisible(QStringLiteral("properties")), QStringLiteral("Eigenschaften sichtbar"));
}
