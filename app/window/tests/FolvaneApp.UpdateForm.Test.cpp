// The update dialog offscreen: its layout check is empty at 96 dpi, at a scale factor of 1.5
// (in a child run of this program) and with the English pack; it shows the version, the
// download-page button and "Später", never the release notes; the button hands the download
// page through the link opener to xdg-open.
#include "app/shell/FolvaneApp.I18n.h"
#include "app/shell/FolvaneApp.Modules.h"
#include "app/window/FolvaneApp.UpdateForm.h"
#include "platform/testing/FvTestUtil.h"

#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

TOmbRegUpdateInfo Sample()
{
  TOmbRegUpdateInfo info;
  info.UpdateAvailable = true;
  info.LatestVersion = "2.0.0.1";
  info.ReleaseNotes = "Geheime Änderungsliste";
  info.DownloadPageUrl = "https://updates.folvane.test/folvane/";
  return info;
}

TEST(UpdateForm, LayoutIsSoundAt96Dpi)
{
  EXPECT_EQ(FvUpdateDialogLayoutProblems(), "");
}

TEST(UpdateForm, LayoutIsSoundWithTheEnglishPack)
{
  if (!QFile::exists(FV_BINARY_DIR "/libFolvaneLanguages.so")) FV_TEST_MISSING("language library not built");
  TfvLibraryBinder binder{QStringLiteral(FV_BINARY_DIR)};
  FvLanguageResetForTests(&binder, "en");
  const QString problems = FvUpdateDialogLayoutProblems();
  FvLanguageResetForTests(nullptr, "de");
  EXPECT_EQ(problems, "");
}

TEST(UpdateForm, LayoutIsSoundAtScaleFactorOneAndAHalf)
{
  if (qEnvironmentVariableIsSet("FV_UPDATE_FORM_CHILD")) GTEST_SKIP() << "the child run checks 96 dpi only";
  QProcess child;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_SCALE_FACTOR", "1.5");
  env.insert("QT_QPA_PLATFORM", "offscreen");
  env.insert("FV_UPDATE_FORM_CHILD", "1");
  child.setProcessEnvironment(env);
  child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=UpdateForm.LayoutIsSoundAt96Dpi"});
  ASSERT_TRUE(child.waitForFinished(120000));
  EXPECT_EQ(child.exitCode(), 0) << child.readAllStandardOutput().constData();
}

TEST(UpdateForm, ShowsVersionAndDownloadPageButNeverTheReleaseNotes)
{
  TfvUpdateForm form(Sample());
  QStringList texts;
  for (const QLabel* l : form.findChildren<QLabel*>()) texts << l->text();
  EXPECT_TRUE(texts.contains("Version 2.0.0.1"));
  EXPECT_TRUE(texts.contains("Eine neue Folvane-Version ist verfügbar"));
  EXPECT_FALSE(texts.join('\n').contains("Änderungsliste"));
  EXPECT_EQ(form.windowTitle(), "Folvane aktualisieren");
  EXPECT_EQ(form.DownloadPageButton()->text(), "Downloadseite öffnen");
  EXPECT_EQ(form.LaterButton()->text(), "Später");
  for (const QPushButton* b : form.findChildren<QPushButton*>()) EXPECT_NE(b->text(), "Jetzt aktualisieren");
  // Through the program's own link opener to the desktop's xdg-open.
  TFvStubProgram xdgOpen(QStringLiteral("xdg-open"));
  form.DownloadPageButton()->click();
  EXPECT_EQ(xdgOpen.NextCall(), QStringList{"https://updates.folvane.test/folvane/"});
  EXPECT_TRUE(xdgOpen.Idle());
  EXPECT_EQ(form.result(), QDialog::Accepted);
}

// Without a seam the button reaches the desktop's opener: a stub xdg-open on PATH gets the
// download page as its one argument, and nothing else is started.
TEST(UpdateForm, DownloadPageButtonReachesXdgOpen)
{
  TFvStubProgram stub(QStringLiteral("xdg-open"));
  TfvUpdateForm form(Sample());
  form.DownloadPageButton()->click();
  EXPECT_EQ(stub.NextCall(), QStringList{"https://updates.folvane.test/folvane/"});
  EXPECT_FALSE(stub.Timeout());
  EXPECT_TRUE(stub.Idle());
  EXPECT_TRUE(form.Started());  // the page was handed over; no setup exists on this platform
  EXPECT_EQ(form.result(), QDialog::Accepted);
}

}  // namespace
