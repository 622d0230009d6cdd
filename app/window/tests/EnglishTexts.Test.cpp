// With the English pack every text of the window goes through the language library: the main
// window with its ribbon tabs, menus, backstage and panels, the about box, the shortcut editor
// and the capture form are walked, and any text that is still its German source (or German by
// its letters) fails, unless both languages write it the same.
#include "app/window/FolvaneApp.Main.h"

#include "app/document/FolvaneApp.Document.h"
#include "app/shell/FolvaneApp.Branding.h"
#include "app/shell/FolvaneApp.DialogScript.h"
#include "app/shell/FolvaneApp.ExternalUrl.h"
#include "app/shell/FolvaneApp.I18n.h"
#include "app/shell/FolvaneApp.Modules.h"
#include "app/window/FolvaneApp.About.h"
#include "app/window/FolvaneApp.InvoiceCaptureForm.h"
#include "app/window/FolvaneApp.KeysForm.h"
#include "controls/dock/widgets/ombDockManager.Manager.h"
#include "controls/dock/widgets/ombDockManager.Panel.h"
#include "controls/ribbon/ombRibbon.Backstage.h"
#include "controls/ribbon/ombRibbon.BackstageSection.h"
#include "controls/ribbon/ombRibbon.Button.h"
#include "controls/ribbon/ombRibbon.Group.h"
#include "controls/ribbon/ombRibbon.Page.h"
#include "controls/ribbon/ombRibbon.Ribbon.h"
#include "controls/ribbon/ombRibbon.StatusBar.h"
#include "controls/ribbon/ombRibbon.Types.h"
#include "platform/testing/FvTestUtil.h"
#include "WindowCommands.TestSupport.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTextDocument>

#include <gtest/gtest.h>

namespace {

// Texts both languages write alike (names, units, formats).
const QStringList kSameInBoth = {};

class EnglishTexts : public testing::Test {
protected:
  static void SetUpTestSuite()
  {
    const QJsonObject de = QJsonDocument::fromJson(FvTestReadFile(FV_SOURCE_DIR "/langpack/packs/LANG_DE.json")).object();
    const QJsonObject en = QJsonDocument::fromJson(FvTestReadFile(FV_SOURCE_DIR "/langpack/packs/LANG_EN.json")).object();
    FGerman = de.value("messages").toObject();
    FEnglish = en.value("messages").toObject();
  }
  void SetUp() override
  {
    if (!QFile::exists(FV_BINARY_DIR "/libFolvaneLanguages.so")) FV_TEST_MISSING("language library not built");
    FBinder = std::make_unique<TfvLibraryBinder>(QStringLiteral(FV_BINARY_DIR));
    FvLanguageResetForTests(FBinder.get(), "en");
    ASSERT_EQ(FvLanguageCurrent(), "en");
    FvScriptResetForTests();
    FvScriptAnswer({});
    FvScriptClear();
  }
  void TearDown() override
  {
    FvLanguageResetForTests(nullptr, "de");
    FvScriptResetForTests();
  }

  // A text the user sees that is still German: its German source with another English text,
  // or a text with German letters that no pack knows.
  void Check(const QString& AWhere, const QString& AText)
  {
    QString t = AText;
    if (Qt::mightBeRichText(t)) {
      QTextDocument doc;
      doc.setHtml(t);
      t = doc.toPlainText();
    }
    t = t.trimmed();
    // The maker's address block is data, written as the register has it.
    if (t.isEmpty() || kSameInBoth.contains(t) || t.contains(FvCompanyName())) return;
    ++FChecked;
    const QJsonValue english = FEnglish.value(t);
    const bool source = FGerman.contains(t);
    const bool sameInPack = english.isString() && english.toString() == t;
    if (source && !sameInPack) {
      FFound << AWhere + ": " + t;
    } else if (!source && !FEnglishTexts.contains(t) &&
               t.contains(QRegularExpression(QStringLiteral("[äöüÄÖÜß]")))) {
      FFound << AWhere + " (kein Quelltext): " + t;
    }
  }

  void Walk(QWidget* ARoot, const QString& AWhere)
  {
    QList<QWidget*> all = ARoot->findChildren<QWidget*>();
    all.prepend(ARoot);
    for (QWidget* w : all) {
      const QString where = AWhere + "/" + w->metaObject()->className();
      Check(where + " Titel", w->windowTitle());
      Check(where + " Hinweis", w->toolTip());
      if (auto* l = qobject_cast<QLabel*>(w)) Check(where, l->text());
      if (auto* b = qobject_cast<QAbstractButton*>(w)) Check(where, b->text());
      if (auto* e = qobject_cast<QLineEdit*>(w)) Check(where + " Platzhalter", e->placeholderText());
      if (auto* c = qobject_cast<QComboBox*>(w))
        for (int i = 0; i < c->count(); ++i) Check(where, c->itemText(i));
      if (auto* b = dynamic_cast<TOmbRibbonButton*>(w)) {
        Check(where, b->Caption());
        Check(where + " Hinweis", b->Hint());
      }
      if (auto* g = dynamic_cast<TOmbRibbonGroup*>(w)) Check(where, g->Caption());
      if (auto* p = dynamic_cast<TOmbRibbonPage*>(w)) Check(where, p->Caption());
      if (auto* s = dynamic_cast<TOmbRibbonBackstageSection*>(w)) Check(where, s->Caption());
      if (auto* a = dynamic_cast<TOmbRibbonBackstageAction*>(w)) {
        Check(where, a->Caption());
        Check(where, a->Heading());
        Check(where, a->Description());
      }
      if (auto* b = dynamic_cast<TOmbRibbonBackstage*>(w)) {
        for (int i = 0; i < b->ItemCount(); ++i) Check(where, b->ItemText(i));
        Check(where, b->BottomButtonCaption());
      }
    }
  }

  static QJsonObject FGerman, FEnglish;
  QSet<QString> FEnglishTexts;
  std::unique_ptr<TfvLibraryBinder> FBinder;
  QStringList FFound;
  int FChecked = 0;
};
QJsonObject EnglishTexts::FGerman;
QJsonObject EnglishTexts::FEnglish;

TEST_F(EnglishTexts, TheWindowItsTabsMenusAndDialogsShowNoGerman)
{
  for (auto it = FEnglish.begin(); it != FEnglish.end(); ++it)
    if (it.value().isString()) FEnglishTexts.insert(it.value().toString());

  TfvMainForm form;
  form.resize(1400, 900);
  // Every ribbon tab in turn, so that each page lays out its groups.
  for (int i = 0; i < form.Ribbon()->PageCount(); ++i) {
    form.Ribbon()->SetActivePageIndex(i);
    Walk(form.Ribbon()->PageByIndex(i), "Menüband " + QString::number(i));
  }
  form.ExecuteCommand("file.new");  // the status bar and page bar with a document
  Walk(&form, "Fenster");
  Check("Statusleiste", form.StatusBar()->LeftText());
  Check("Statusleiste", form.StatusBar()->CenterText());
  for (int k = 0; k < kFvSidePanelCount; ++k)
    Check("Seitenfenster", form.Dock()->FindPanel(FvSidePanelId(TfvSidePanelKind(k)))->Caption());
  // The window's system menu comes from the ribbon, whose texts the window hands to the library.
  for (const char* t : {"Wiederherstellen", "Verschieben", "Größe ändern", "Minimieren", "Maximieren", "Schließen"})
    Check("Systemmenü", OmbTr(QString::fromUtf8(t)));

  TfvAboutForm about;
  Walk(&about, "Über");
  TfvKeysForm keys;
  Walk(&keys, "Tastenbelegung");

  const QString hybrid =
      FvTestCorpusDir() + "/zugferd-corpus/ZUGFeRDv2/correct/intarsys/EN16931/zugferd_2p0_EN16931_Einfach.pdf";
  if (QFile::exists(hybrid)) {
    const QByteArray bytes = FvTestReadFile(hybrid);
    TfvDocument doc;
    doc.LoadPdf(hybrid, bytes, QString());
    std::unique_ptr<TfvInvoiceCaptureForm> capture(
        FvShowInvoiceCapture(doc, bytes, QString(), [](const QString&, const QByteArray&) {}, false));
    Walk(capture.get(), "Erfassung");
  }

  EXPECT_GT(FChecked, 500);
  EXPECT_TRUE(FFound.isEmpty()) << FFound.size() << " deutsche Texte:\n" << FFound.join('\n').toStdString();
}

// Every command of the ribbon, the backstage and the key table, run on an open document: each
// dialog it would open (its title, texts and field captions) and each message it gives.
TEST_F(EnglishTexts, EveryCommandsDialogsAndMessagesShowNoGerman)
{
  for (auto it = FEnglish.begin(); it != FEnglish.end(); ++it)
    if (it.value().isString()) FEnglishTexts.insert(it.value().toString());
  TfvMainForm form;
  form.resize(1400, 900);
  FvScriptResetForTests();  // not scripted: every dialog goes to the hook below and is cancelled
  QString command;
  int dialogs = 0;
  const TfvUnscriptedDialogHook* current = FvUnscriptedDialogHook();
  const TfvUnscriptedDialogHook before = current ? *current : TfvUnscriptedDialogHook();
  FvSetExternalUrlOpener([](const QString&) {});  // the backstage's web links stay here
  const auto restore = qScopeGuard([before] {
    FvSetUnscriptedDialogHook(before);
    FvSetExternalUrlOpener({});
  });
  FvSetUnscriptedDialogHook([&](const QString& ATitle, const QString& AText) {
    ++dialogs;
    Check(command + " Titel", ATitle);
    for (const QString& part : AText.split(QStringLiteral(" | "))) Check(command, part);
  });
  // Leaving the program or switching the language or style is no dialog to read.
  static const QRegularExpression kSkip(QStringLiteral("^(file\\.exit|app\\.|view\\.theme:|view\\.language)"));
  for (const QString& c : FvCommandsTheWindowCanSend(form)) {
    if (kSkip.match(c).hasMatch()) continue;
    if (form.TabCount() == 0) form.ExecuteCommand(QStringLiteral("file.new"));
    command = c;
    form.ExecuteCommand(c);
    if (!form.LastError().isEmpty()) Check(c + " Meldung", form.LastError());
  }
  EXPECT_GT(dialogs, 50);
  EXPECT_TRUE(FFound.isEmpty()) << FFound.size() << " deutsche Texte:\n" << FFound.join('\n').toStdString();
}

// Counted texts take the pack's plural forms, in English and in German.
TEST_F(EnglishTexts, PluralsFollowThePack)
{
  EXPECT_EQ(FvTrPlural("Signiert: %d Signaturen, Identität nicht bei allen bestätigt", 1, {1}),
            "Signed: 1 signature, identity not confirmed");
  EXPECT_EQ(FvTrPlural("Signiert: %d Signaturen, Identität nicht bei allen bestätigt", 2, {2}),
            "Signed: 2 signatures, identity not confirmed for all");
  EXPECT_EQ(FvTrPlural("%d Seiten geändert.", 0, {0}), "0 pages changed.");
  EXPECT_EQ(FvTrPlural("%d Seite(n) löschen?", 1, {1}), "Delete 1 page?");
  EXPECT_EQ(FvTrPlural("%d Seite(n) gescannt. Weitere Seite scannen?", 2, {2}), "2 pages scanned. Scan another page?");
  FvLanguageResetForTests(FBinder.get(), "de");
  EXPECT_EQ(FvTrPlural("Signiert: alle %d Signaturen gültig", 1, {1}), "Signiert: 1 Signatur gültig");
  EXPECT_EQ(FvTrPlural("Signiert: alle %d Signaturen gültig", 3, {3}), "Signiert: alle 3 Signaturen gültig");
  EXPECT_EQ(FvTrPlural("Ohne Formen %d", 1, {1}), "Ohne Formen 1");
  EXPECT_EQ(FvTrPlural("%d Seite(n) löschen?", 1, {1}), "1 Seite löschen?");
  EXPECT_EQ(FvPluralCategory("fr", 0), "one");
  EXPECT_EQ(FvPluralCategory("en", 0), "other");
}

}  // namespace
