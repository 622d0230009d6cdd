#pragma once
// Shared by the test programs of the window and the panels (their mains install it): a dialog
// nobody scripted fails the running test with its texts instead of waiting, and every test
// starts with the application as the previous one found it at its start, because one process
// runs them all, in any order.
#include "app/shell/FolvaneApp.DialogScript.h"
#include "app/shell/FolvaneApp.Theme.h"
#include "platform/testing/FvTestInit.h"

#include <QApplication>
#include <gtest/gtest.h>

class TFvWindowTestEnv : public testing::EmptyTestEventListener {
public:
  TFvWindowTestEnv() : FStyle(FvThemeAktuell()) {}

  // Call after the QApplication exists, before RUN_ALL_TESTS.
  static void Install()
  {
    FvSetUnscriptedDialogHook([](const QString& ATitle, const QString& AText) {
      ADD_FAILURE() << "unscripted dialog \"" << ATitle.toStdString() << "\": " << AText.toStdString();
    });
    testing::UnitTest::GetInstance()->listeners().Append(new TFvWindowTestEnv);
    FvTestInitCorpus();
  }

  void OnTestEnd(const testing::TestInfo&) override
  {
    // A window applies the theme as a style sheet of the whole application.
    qApp->setStyleSheet(QString());
    FvThemeSetAktuell(FStyle);
    FvScriptResetForTests();
  }

private:
  TfvVisualStyle FStyle;
};
