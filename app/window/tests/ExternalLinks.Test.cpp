// Every place of the window that opens an outside address goes through the one link opener:
// the file command, a link on a page and the legal dialog all reach the same xdg-open.
#include "app/shell/FolvaneApp.DialogScript.h"
#include "app/window/FolvaneApp.LegalForm.h"
#include "app/window/FolvaneApp.Main.h"
#include "app/window/FolvaneApp.PageLinks.h"
#include "platform/testing/FvTestUtil.h"

#include <gtest/gtest.h>

TEST(WindowExternalLinks, EveryCallerReachesTheSameOpener)
{
  FvScriptResetForTests();
  TFvStubProgram stub(QStringLiteral("xdg-open"));
  {
    TfvMainForm form;
    FvScriptAnswer({});  // the error box of the refusal
    form.ExecuteCommand(QStringLiteral("file.url:file:///etc/passwd"));
    EXPECT_EQ(form.LastError(), "Nur Web- und E-Mail-Verknüpfungen werden geöffnet.");
    form.ExecuteCommand(QStringLiteral("file.url:https://example.com/impressum/"));
    EXPECT_EQ(stub.NextCall(), QStringList({"https://example.com/impressum/"}));
  }

  FvScriptAnswer({QStringLiteral("ja")});
  FvFollowLink(nullptr, TpdfDestination{}, QStringLiteral("mailto:a@b.de?subject=Hallo&attach=/etc/passwd"));
  EXPECT_EQ(stub.NextCall(), QStringList({"mailto:a@b.de?subject=Hallo"}));
  FvScriptAnswer({QStringLiteral("ja")});
  FvScriptAnswer({});  // the message of the refusal
  FvFollowLink(nullptr, TpdfDestination{}, QStringLiteral("javascript:alert(1)"));
  ASSERT_FALSE(FvScriptMessages().isEmpty());
  EXPECT_EQ(FvScriptMessages().last(), QStringLiteral("Fehler: Nur Web- und E-Mail-Verknüpfungen werden geöffnet."));

  TfvLegalForm legal(false, ldLicense);
  legal.LinkActivate(QStringLiteral("file:///etc/passwd"));
  legal.LinkActivate(QStringLiteral("HTTPS://example.com/agb"));
  EXPECT_EQ(stub.NextCall(), QStringList({"HTTPS://example.com/agb"}));
  EXPECT_FALSE(stub.Timeout());
  EXPECT_TRUE(stub.Idle());
  FvScriptResetForTests();
}
