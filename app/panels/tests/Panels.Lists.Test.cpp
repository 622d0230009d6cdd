// Layers, attachments and comments: the comments list against qpdf's annotations, the
// attachment names against qpdf's listing, the layer list over a layer source double.
#include "PanelTestUtil.h"

#include "app/commands/FolvaneApp.Annotate.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QListWidget>
#include <QLocale>

#include <gtest/gtest.h>

namespace {

// qpdf's JSON marks a text string with a leading "u:", so "u:Hallo" gives "Hallo". A missing key
// or a string of another kind gives empty text.
QString QpdfText(const QJsonValue& AValue)
{
  const QString s = AValue.toString();
  return s.startsWith(QStringLiteral("u:")) ? s.mid(2) : QString();
}

// The rows the comments panel must show, built from qpdf's objects: every page's Annots in
// order, links, form fields and popups left out.
QStringList ExpectedCommentRows(const QString& APath)
{
  // Two runs: the first gives the pages in order, the second the table of objects that their
  // references point into.
  const TFvToolResult pagesRun = FvTestRunTool(QStringLiteral("qpdf"), {QStringLiteral("--json"), QStringLiteral("--json-key=pages"), APath});
  const TFvToolResult objRun = FvTestRunTool(QStringLiteral("qpdf"), {QStringLiteral("--json"), QStringLiteral("--json-key=qpdf"), APath});
  const QJsonArray pages = QJsonDocument::fromJson(pagesRun.Stdout).object().value(QStringLiteral("pages")).toArray();
  // The "qpdf" entry is an array whose first element is a header; the second maps each object to
  // its content.
  const QJsonObject objects =
      QJsonDocument::fromJson(objRun.Stdout).object().value(QStringLiteral("qpdf")).toArray().at(1).toObject();
  // Follows a reference: "12 0 R" is looked up as "obj:12 0 R". An unknown reference yields an
  // undefined value, which the callers turn into an empty object or array, so it adds no rows.
  auto value = [&](const QString& ARef) {
    return objects.value(QStringLiteral("obj:") + ARef).toObject().value(QStringLiteral("value"));
  };
  QStringList rows;
  for (int i = 0; i < pages.size(); ++i) {
    const QJsonObject page = value(pages[i].toObject().value(QStringLiteral("object")).toString()).toObject();
    QJsonValue annots = page.value(QStringLiteral("/Annots"));
    // Annots may stand in the page itself or be an object of its own; in the second case the JSON
    // holds a reference as a string. The entries of the array are handled the same way below.
    if (annots.isString()) annots = value(annots.toString());
    for (const QJsonValue& ref : annots.toArray()) {
      const QJsonObject a = ref.isString() ? value(ref.toString()).toObject() : ref.toObject();
      TpdfAnnotation record;
      record.PageIndex = i;
      // Drops the slash of the PDF name, so "/Highlight" is looked up as "Highlight".
      record.Kind = PdfAnnotKindOf(a.value(QStringLiteral("/Subtype")).toString().mid(1));
      if (record.Kind == akLink || record.Kind == akWidget || record.Kind == akPopup) continue;
      record.Contents = QpdfText(a.value(QStringLiteral("/Contents")));
      record.Author = QpdfText(a.value(QStringLiteral("/T")));
      // The text comes from the panel's own formatter. The comparison therefore covers which
      // annotations are listed, their order and their contents, while the wording of a row is
      // checked in the note test below.
      rows << TfvAnnotPanel::RowText(record);
    }
  }
  return rows;
}

QStringList Rows(QListWidget* AList)
{
  QStringList rows;
  for (int i = 0; i < AList->count(); ++i) rows << AList->item(i)->text();
  return rows;
}

class CommentsVsQpdf : public testing::TestWithParam<const char*> {};

TEST_P(CommentsVsQpdf, RowsEqualQpdfAnnotations)
{
  FV_REQUIRE_TOOL("qpdf");
  const QString path = CorpusPath(QStringLiteral("pdfjs-test-pdfs/") + QString::fromLatin1(GetParam()));
  auto doc = OpenPdf(path);
  if (!doc) FV_TEST_MISSING("corpus missing: " << path.toStdString());
  const QStringList expected = ExpectedCommentRows(path);
  // Without this, a failed qpdf run and an empty panel would agree and pass.
  ASSERT_FALSE(expected.isEmpty());
  TTestHost host;
  host.Doc = doc.get();
  TfvAnnotPanel panel(nullptr, &host);
  panel.resize(360, 300);
  panel.Refresh(false);
  // The rows of an opened file come from a worker after Refresh has returned, so they may be
  // counted only after this wait.
  panel.WaitFilled();
  EXPECT_EQ(Rows(panel.List()), expected);
  EXPECT_EQ(panel.Count(), expected.size());
  Shot(panel, QStringLiteral("comments-") + QString::fromLatin1(GetParam()).section(u'.', 0, 0));
}

INSTANTIATE_TEST_SUITE_P(Corpus, CommentsVsQpdf,
                         testing::Values("annotation-square-circle.pdf", "annotation-highlight.pdf",
                                         "annotation-freetext.pdf", "annotation-link-text-popup.pdf",
                                         "tracemonkey_with_annotations.pdf"),
                         [](const auto& AInfo) {
                           // GoogleTest accepts only letters, digits and underscores in these
                           // names: "annotation-square-circle.pdf" becomes
                           // "annotation_square_circle".
                           std::string n = AInfo.param;
                           n = n.substr(0, n.find('.'));
                           for (char& c : n)
                             if (!isalnum(static_cast<unsigned char>(c))) c = '_';
                           return n;
                         });

TEST(AnnotPanel, NoteRowJoinsLinesAndSelectionReportsPageAndNumber)
{
  TpdfAnnotation note;
  note.Kind = akText;
  note.PageIndex = 2;
  // Carriage return and line feed each turn into a space, hence the two spaces in the expected
  // row. Page index 2 is shown as page 3.
  note.Contents = QStringLiteral("erste\r\nzweite");
  note.Author = QStringLiteral("Ute");
  EXPECT_EQ(TfvAnnotPanel::RowText(note), QStringLiteral("S. 3 – Notiz: erste  zweite (Ute)"));

  auto doc = OpenPdf(CorpusPath(QStringLiteral("pdfjs-test-pdfs/annotation-square-circle.pdf")));
  if (!doc) FV_TEST_MISSING("corpus missing");
  TTestHost host;
  host.Doc = doc.get();
  TfvAnnotPanel panel(nullptr, &host);
  panel.Refresh(false);
  panel.WaitFilled();
  // 99 marks both values as unset, so a failed Selected that wrote to them would show.
  int32_t page = 99, num = 99;
  EXPECT_FALSE(panel.Selected(page, num));
  EXPECT_EQ(page, 99);  // left untouched
  panel.SelectIndex(1);
  ASSERT_TRUE(panel.Selected(page, num));
  EXPECT_EQ(page, 0);
  EXPECT_EQ(num, 27);
  // Count() is one past the last row, so this leaves nothing selected.
  panel.SelectIndex(panel.Count());
  EXPECT_FALSE(panel.Selected(page, num));
}

// A document as opened from a file: APages pages with one note on every page whose index is
// a multiple of AEvery.
std::unique_ptr<TfvDocument> NotedPages(int APages, int AEvery, const QString& AAuthor)
{
  auto doc = BlankPages(APages);
  // Each note's text ends in its page index: 200 pages with a step of 2 give 100 notes, from "n0"
  // to "n198".
  for (int p = 0; p < APages; p += AEvery)
    FvAddNote(*doc, p, TpdfPoint{100, 700}, AAuthor + QString::number(p), TfvAnnotStyle::Default());
  // Saved and loaded again so that the notes belong to the file and not to unsaved changes; only
  // then does the panel hand the reading to its worker.
  auto opened = std::make_unique<TfvDocument>();
  opened->LoadPdf(QString(), doc->Pdf()->SaveToBytes(), QString());
  return opened;
}

// The object number the panel's selection gives must be the one in the window's document.
void ExpectSelectionIsNote(TfvAnnotPanel& APanel, TfvDocument& ADoc, int32_t ARow, int32_t APage)
{
  APanel.SelectIndex(ARow);
  int32_t page = -1, num = -1;
  // An assertion in a helper leaves the helper only; the calling test goes on.
  ASSERT_TRUE(APanel.Selected(page, num));
  EXPECT_EQ(page, APage);
  const std::vector<TpdfAnnotation> live = PdfReadAnnotations(*ADoc.Pdf(), APage);
  ASSERT_FALSE(live.empty());
  // Compares with the last annotation on the page, so the row passed in must be that of the page's
  // newest note.
  EXPECT_EQ(num, live.back().Num);
}

// An opened file is read by a worker in batches: a refresh returns before the rows are there,
// the rows arrive in page order, a newer refresh drops what the older run still sends, and a
// panel closed in the middle of a run ends it. A changed document (whose saved copy would have
// other object numbers) is read at once.
TEST(AnnotPanel, FillsInBatchesOffTheUiThreadAndDropsSupersededRuns)
{
  auto many = NotedPages(200, 2, QStringLiteral("n"));
  auto few = NotedPages(3, 1, QStringLiteral("f"));
  TTestHost host;
  host.Doc = many.get();
  TfvAnnotPanel panel(nullptr, &host);
  panel.Refresh(false);
  // Checked directly after Refresh, before the event loop has had a chance to run.
  EXPECT_TRUE(panel.Filling());
  EXPECT_EQ(panel.Count(), 0);  // nothing read on the UI thread
  // Switches documents while the first run is still going. Of the 100 rows that run could send,
  // none may appear among the three that belong here.
  host.Doc = few.get();
  panel.Refresh(false);
  panel.WaitFilled();
  QStringList rows = Rows(panel.List());
  ASSERT_EQ(rows.size(), 3);
  EXPECT_TRUE(rows[2].startsWith(QStringLiteral("S. 3 – Notiz: f2"))) << rows[2].toStdString();
  ExpectSelectionIsNote(panel, *few, 2, 2);

  // The note makes this a changed document, so the following refresh reads it at once and no wait
  // is needed. Rows follow page order: the new note is second on page 0 and lands in row 1, ahead
  // of the notes on pages 1 and 2.
  FvAddNote(*few, 0, TpdfPoint{300, 500}, QStringLiteral("neu"), TfvAnnotStyle::Default());
  panel.Refresh(false);
  EXPECT_FALSE(panel.Filling());
  ASSERT_EQ(panel.Count(), 4);
  ExpectSelectionIsNote(panel, *few, 1, 0);

  host.Doc = many.get();
  panel.Refresh(false);
  panel.WaitFilled();
  rows = Rows(panel.List());
  ASSERT_EQ(rows.size(), 100);
  // Row i belongs to page index 2i: row 5 must read "S. 11" and "n10".
  for (int i = 0; i < rows.size(); ++i)
    EXPECT_TRUE(rows[i].startsWith(QStringLiteral("S. %1 – Notiz: n%2").arg(2 * i + 1).arg(2 * i))) << i;

  // Held by pointer so that the test can destroy it at a chosen moment, while its run is under
  // way.
  auto closing = std::make_unique<TfvAnnotPanel>(nullptr, &host);
  closing->Refresh(false);
  EXPECT_TRUE(closing->Filling());
  closing.reset();  // joins the worker; its queued rows go nowhere
  // Delivers whatever is still queued; a row addressed to the destroyed panel would show up here.
  QCoreApplication::processEvents();
}

TEST(AttachPanel, NamesEqualQpdfAndOneAttachmentNeedsNoSelection)
{
  FV_REQUIRE_TOOL("qpdf");
  const QString path = CorpusPath(QStringLiteral("pdfjs-test-pdfs/attachment.pdf"));
  auto doc = OpenPdf(path);
  if (!doc) FV_TEST_MISSING("corpus missing");
  const TFvToolResult r = FvTestRunTool(QStringLiteral("qpdf"), {QStringLiteral("--list-attachments"), path});
  QStringList names;
  // qpdf prints one attachment a line, the name before " -> ". Only that part is kept.
  for (const QString& line : QString::fromUtf8(r.Stdout).split(u'\n', Qt::SkipEmptyParts))
    names << line.section(QStringLiteral(" -> "), 0, 0).trimmed();
  // The case without a selection applies to a single attachment only, so the sample must hold
  // exactly one.
  ASSERT_EQ(names.size(), 1);
  TTestHost host;
  host.Doc = doc.get();
  TfvAttachPanel panel(nullptr, &host);
  panel.resize(320, 200);
  panel.Refresh(false);
  ASSERT_EQ(panel.Count(), 1);
  EXPECT_TRUE(panel.List()->item(0)->text().startsWith(names[0] + QStringLiteral("  (")));
  // No row was selected before this call: the only attachment counts as the chosen one.
  EXPECT_EQ(panel.SelectedName(), names[0]);
  Shot(panel, QStringLiteral("attachments"));
}

TEST(AttachPanel, RowUsesTheUsersNumberFormat)
{
  // The German locale groups digits with dots, so 1234567 must appear as 1.234.567. The default is
  // set back to C at the end because it applies to the whole process.
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  TpdfAttachment a;
  a.FileName = QStringLiteral("rechnung.xml");
  a.Size = 1234567;
  a.Relationship = afrData;
  EXPECT_EQ(TfvAttachPanel::RowText(a), QStringLiteral("rechnung.xml  (1.234.567 Byte, Data)"));
  a.Size = -1;  // the file names no usable size: none is shown rather than "-1 Byte"
  EXPECT_EQ(TfvAttachPanel::RowText(a), QStringLiteral("rechnung.xml  (Data)"));
  QLocale::setDefault(QLocale::c());
}

// --- Layers ---------------------------------------------------------------------------------------

class TFakeLayers : public IfvLayerSource {
public:
  std::vector<TfvLayer> List;
  std::map<int32_t, bool> Hidden;
  std::vector<TfvLayer> Layers(TfvDocument&) override { return List; }
  // The map's index operator adds false for a number it has not seen, so a layer is visible until
  // it is hidden.
  bool LayerVisible(TfvDocument&, int32_t ANum) override { return !Hidden[ANum]; }
  void SetLayerVisible(TfvDocument& ADoc, int32_t ANum, bool AVisible) override
  {
    Hidden[ANum] = !AVisible;
    // Hiding a layer moves the document's version on. The panel has to cope with this, since its
    // own click makes the shown rows look out of date.
    ADoc.Changed();
  }
};

TEST(LayersPanel, RowsIndentByLevelAndUncheckingHidesWithoutRebuilding)
{
  auto source = std::make_shared<TFakeLayers>();
  // The third value is the level, shown as four spaces each: level 2 gives eight. Only the first
  // entry has its last flag set; it is the label, whose row must be checked but disabled.
  source->List = {{-1, QStringLiteral("Pläne"), 0, true, false, true},
                  {12, QStringLiteral("Grundriss"), 1, true, false, false},
                  {13, QStringLiteral("Maße"), 2, true, false, false}};
  source->Hidden[13] = true;
  // Only the layer source is needed, so the other three stay null. The previous sources return
  // when this object goes out of scope.
  const TScopedPanelSources sources({source, nullptr, nullptr, nullptr});
  auto doc = BlankPages(1);
  TTestHost host;
  TfvLayersPanel panel(nullptr, &host);
  panel.resize(280, 240);
  panel.Refresh(false);
  EXPECT_FALSE(panel.EmptyHintVisible());  // no document
  host.Doc = doc.get();
  panel.Refresh(false);
  EXPECT_EQ(Rows(panel.List()),
            (QStringList{QStringLiteral("Pläne"), QStringLiteral("    Grundriss"), QStringLiteral("        Maße")}));
  QListWidgetItem* label = panel.List()->item(0);
  EXPECT_EQ(label->checkState(), Qt::Checked);
  EXPECT_FALSE(label->flags().testFlag(Qt::ItemIsEnabled));
  EXPECT_EQ(panel.List()->item(2)->checkState(), Qt::Unchecked);
  Shot(panel, QStringLiteral("layers"));
  QListWidgetItem* plan = panel.List()->item(1);
  // Changing the check state in code has the effect of a user's click: the panel passes it to the
  // source, which hides layer 12 and moves the version on.
  plan->setCheckState(Qt::Unchecked);
  EXPECT_TRUE(source->Hidden[12]);
  // The panel must have taken over the new version itself, or the next unforced refresh would
  // rebuild the list.
  EXPECT_EQ(panel.ShownVersion(), doc->Version());
  panel.Refresh(false);  // the window's refresh after the change keeps the rows
  // The same item object, not just the same text, shows that the rows were kept.
  EXPECT_EQ(panel.List()->item(1), plan);
  panel.List()->setCurrentRow(2);
  EXPECT_EQ(panel.SelectedLayer(), 13);

  source->List.clear();
  // Emptying the source does not touch the document's version, so the refresh has to be forced.
  // With a document but no layers the hint appears; without a document it stayed hidden.
  panel.Refresh(true);
  EXPECT_TRUE(panel.EmptyHintVisible());
}

}  // namespace
