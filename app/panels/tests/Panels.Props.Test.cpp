// Properties, plain text and output preview panels.
#include "PanelTestUtil.h"

#include "controls/ribbon/ombToolBar.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPlainTextEdit>

#include <gtest/gtest.h>

namespace {

// Exercises each panel on its own with a TTestHost in place of the window. A test puts a document
// into host.Doc and calls Refresh, then compares the panel's widgets and texts. Edits leave a
// panel in two ways: the properties go out as a command string recorded in host.Commands, while
// the preview switches write straight into the document. The preview tests register a fake ink
// source before they build the panel and keep their own handle to it to see what was asked.
TEST(PropsPanel, EditWidthFollowsThePanel)
{
  // The three results fit the panel width less 20, held between 60 and 280: 150 gives 130, 70
  // gives 50 and is raised to 60, 500 gives 480 and is cut to 280.
  EXPECT_EQ(TfvPropsPanel::EditWidth(150), 130);
  EXPECT_EQ(TfvPropsPanel::EditWidth(70), 60);
  EXPECT_EQ(TfvPropsPanel::EditWidth(500), 280);
  TTestHost host;
  TfvPropsPanel panel(nullptr, &host);
  panel.resize(150, 400);
  panel.show();
  EXPECT_EQ(panel.Edit(0)->width(), 130);
}

TEST(PropsPanel, ApplySendsTheFourValuesTabSeparated)
{
  TTestHost host;
  TfvPropsPanel panel(nullptr, &host);
  panel.SetValues(QStringLiteral("A"), QString(), QStringLiteral("B"), QStringLiteral("x, y"));
  panel.Apply();
  // The empty second value keeps its place, hence the two tabs in a row. The comma in the fourth
  // value is plain text, not a separator.
  EXPECT_EQ(host.Commands, QStringList{QStringLiteral("doc.metadata:A\t\tB\tx, y")});
}

TEST(PropsPanel, InfoOfAnUnsavedDocumentAndOfAPdfA2uFile)
{
  TTestHost host;
  TfvDocument fresh;
  fresh.NewEmpty();
  host.Doc = &fresh;
  TfvPropsPanel panel(nullptr, &host);
  panel.resize(320, 460);
  panel.Refresh(false);
  const QStringList lines = panel.InfoText().split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
  // The lines are indexed below, so fewer than two has to end the test.
  ASSERT_GE(lines.size(), 2);
  EXPECT_EQ(lines[0], QStringLiteral("Datei: (nicht gespeichert)"));
  EXPECT_TRUE(lines[1].startsWith(QStringLiteral("PDF ")) && lines[1].endsWith(QStringLiteral(", 1 Seiten")));
  EXPECT_FALSE(panel.InfoText().contains(QStringLiteral("PDF/A-")));

  const QString path = CorpusPath(QStringLiteral(
      "veraPDF-corpus/PDF_A-2u/6.2 Graphics/6.2.11 Fonts/6.2.11.7 Unicode character maps/6.2.11.7.2 Level A and "
      "Level U conformance/veraPDF test suite 6-2-11-7-2-t01-pass-b.pdf"));
  auto doc = OpenPdf(path);
  if (!doc) FV_TEST_MISSING("corpus missing");
  host.Doc = doc.get();
  // An unforced refresh is enough here, because the host now holds another document.
  panel.Refresh(false);
  // The line breaks on both sides make this match a whole line, not a part of a longer one.
  EXPECT_TRUE(panel.InfoText().contains(QStringLiteral("\r\nPDF/A-2u\r\n"))) << panel.InfoText().toStdString();
  EXPECT_TRUE(panel.InfoText().startsWith(QStringLiteral("Datei: ") + path));
  Shot(panel, QStringLiteral("properties"));
  // Without a document the panel has to empty its text and its fields. It also drops the host's
  // pointer before doc, declared after the panel, is destroyed.
  host.Doc = nullptr;
  panel.Refresh(false);
  EXPECT_TRUE(panel.InfoText().isEmpty());
  EXPECT_TRUE(panel.Edit(0)->text().isEmpty());
}

TEST(TextPanel, ShowsLongLinesUnwrappedInAFixedFont)
{
  TTestHost host;
  TfvTextPanel panel(nullptr, &host);
  panel.resize(300, 200);
  EXPECT_TRUE(panel.Bar()->isHidden());
  // The first line has 222 characters, far more than fit into 300 pixels, so wrapping would matter
  // here.
  const QString text = QStringLiteral("Eine sehr lange Zeile ") + QString(200, u'x') + QStringLiteral("\nzweite");
  panel.SetText(text);
  EXPECT_EQ(panel.Text(), text);
  EXPECT_EQ(panel.Memo()->lineWrapMode(), QPlainTextEdit::NoWrap);
  EXPECT_TRUE(panel.Memo()->isReadOnly());
  // QFontInfo describes the font really in use, which can differ from the one requested.
  EXPECT_TRUE(QFontInfo(panel.Memo()->font()).fixedPitch());
  Shot(panel, QStringLiteral("plaintext"));
}

// --- Output preview --------------------------------------------------------------------------------

class TFakeInks : public IfvInkSource {
public:
  QStringList List{QStringLiteral("Cyan"), QStringLiteral("Magenta"), QStringLiteral("Yellow"), QStringLiteral("Black")};
  // The -1 here and in LastPage means that Coverage has not been called yet.
  double LastLimit = -1;
  int32_t LastPage = -1;
  // Counts calls of Inks only, the costly step whose repetition the tests look for.
  int32_t Calls = 0;
  QStringList Inks(TfvDocument&) override
  {
    ++Calls;
    return List;
  }
  TfvInkCoverage Coverage(TfvDocument&, int32_t APage, double, double ALimit) override
  {
    LastLimit = ALimit;
    LastPage = APage;
    // The decimals are chosen to show the rounding in the measurement text: 312.6 becomes 313,
    // 4.24 becomes 4,2, 12.34 becomes 12,3, and 50 stays without a decimal.
    return {312.6, 4.24, {{QStringLiteral("Cyan"), 12.34}, {QStringLiteral("Black"), 50}}};
  }
};

QStringList Rows(QListWidget* AList)
{
  QStringList rows;
  for (int i = 0; i < AList->count(); ++i) rows << AList->item(i)->text();
  return rows;
}

// Collecting the inks walks every page: the window's panel waits while out of sight and
// collects when shown.
TEST(PreviewPanel, WaitingWhileHiddenCollectsWhenShown)
{
  auto inks = std::make_shared<TFakeInks>();
  const TScopedPanelSources sources({nullptr, inks, nullptr, nullptr});
  auto doc = BlankPages(1);
  TTestHost host;
  host.Doc = doc.get();
  TfvPreviewPanel panel(nullptr, &host);
  // Set before the first refresh, which would otherwise collect the inks at once.
  panel.SetWaitWhileHidden(true);
  panel.Refresh(false);
  EXPECT_EQ(inks->Calls, 0);
  // The skipped refresh is remembered as pending, and showing the panel makes up for it without
  // another Refresh call.
  EXPECT_TRUE(panel.RebuildPending());
  EXPECT_EQ(panel.List()->count(), 0);
  panel.show();
  EXPECT_EQ(inks->Calls, 1);
  EXPECT_FALSE(panel.RebuildPending());
  EXPECT_EQ(panel.List()->count(), 4);
  panel.Refresh(false);  // the same version: nothing again
  EXPECT_EQ(inks->Calls, 1);
}

TEST(PreviewPanel, SwitchesWriteTheDocumentAndKeepTheRows)
{
  auto inks = std::make_shared<TFakeInks>();
  const TScopedPanelSources sources({nullptr, inks, nullptr, nullptr});
  TTestHost host;
  TfvPreviewPanel panel(nullptr, &host);
  panel.resize(300, 520);
  panel.Refresh(true);
  EXPECT_FALSE(panel.OnBox()->isEnabled());
  EXPECT_FALSE(panel.OnBox()->isChecked());
  EXPECT_EQ(panel.List()->count(), 0);

  auto a = BlankPages(1);
  auto b = BlankPages(1);
  host.Doc = a.get();
  panel.Refresh(false);
  // Yellow and Black get a German name with the ink's own name in brackets; the other two are
  // shown as they are.
  EXPECT_EQ(Rows(panel.List()), (QStringList{QStringLiteral("Cyan"), QStringLiteral("Magenta"),
                                             QStringLiteral("Gelb (Yellow)"), QStringLiteral("Schwarz (Black)")}));
  // Kept to compare identity: the same pointer later means the row was reused, not built again.
  QListWidgetItem* first = panel.List()->item(0);
  panel.OnBox()->setChecked(true);
  EXPECT_TRUE(a->Preview());
  first->setCheckState(Qt::Unchecked);
  // The document is asked by the ink's own name, not by the row text.
  EXPECT_FALSE(a->InkVisible(QStringLiteral("Cyan")));
  // The panel takes over the version its own change produced, so the next unforced refresh finds
  // nothing new.
  EXPECT_EQ(panel.ShownVersion(), a->Version());
  panel.Refresh(false);
  EXPECT_EQ(panel.List()->item(0), first);  // not rebuilt under the pointer

  // Another document with the same inks: the rows stay, the checks follow it.
  host.Doc = b.get();
  panel.Refresh(false);
  EXPECT_EQ(panel.List()->item(0), first);
  EXPECT_EQ(first->checkState(), Qt::Checked);
  EXPECT_FALSE(panel.OnBox()->isChecked());
  // A spot colour rebuilds the list, after the process inks.
  inks->List << QStringLiteral("HKS 43");
  // Forced, because adding an ink to the fake source leaves the document's version unchanged and a
  // plain refresh would skip it.
  panel.Refresh(true);
  EXPECT_EQ(Rows(panel.List()).last(), QStringLiteral("HKS 43"));

  panel.LimitEdit()->setText(QStringLiteral("280,5"));
  // The limit reaches the document when the box is ticked, with the comma read as the decimal
  // sign: "280,5" becomes 280.5.
  panel.LimitOnBox()->setChecked(true);
  EXPECT_EQ(b->InkLimit(), 280.5);
  panel.LimitEdit()->setText(QStringLiteral("viel"));
  // Text that is no number counts as no limit while the box stays ticked.
  EXPECT_EQ(b->InkLimit(), 0);
  panel.LimitOnBox()->setChecked(false);
  EXPECT_EQ(b->InkLimit(), 0);
}

TEST(PreviewPanel, MeasurementTextUsesTheUsersDecimalComma)
{
  // The default locale holds for the whole process, so the end of the test sets it to the C locale
  // for the tests that follow.
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  auto inks = std::make_shared<TFakeInks>();
  const TScopedPanelSources sources({nullptr, inks, nullptr, nullptr});
  TTestHost host;
  auto doc = BlankPages(1);
  host.Doc = doc.get();
  TfvPreviewPanel panel(nullptr, &host);
  panel.resize(300, 520);
  panel.Refresh(false);
  panel.LimitEdit()->setText(QStringLiteral("kein Wert"));
  panel.Measure();
  // Measuring needs some limit, so unreadable text falls back to 300 here, unlike the 0 stored in
  // the document.
  EXPECT_EQ(inks->LastLimit, 300);
  // The source gets the page counted from 0, while the text below calls it page 1.
  EXPECT_EQ(inks->LastPage, 0);
  EXPECT_EQ(panel.InfoText(), QStringLiteral("Seite 1: Gesamtfarbauftrag höchstens 313 %, 4,2 % der Fläche über der "
                                             "Grenze.\r\nCyan: 12,3 %\r\nSchwarz (Black): 50 %"));
  Shot(panel, QStringLiteral("preview"));
  QLocale::setDefault(QLocale::c());
}

}  // namespace
