// Signing an invoice through the real dialogs under an X server with a window manager: the test
// starts Xvfb and openbox and runs itself again on that display as the client, which answers
// the file dialogs and the signing form by typing (xdotool), takes screenshots of the form and
// of the closing message, and hands the signed file to xmlsec1.
#include "app/window/FolvaneApp.Main.h"

#include "app/shell/FolvaneApp.DialogScript.h"
#include "app/shell/FolvaneApp.Settings.h"
#include "app/window/FolvaneApp.ThemeWidgets.h"
#include "app/window/tests/X11Client.TestSupport.h"
#include "platform/testing/FvTestUtil.h"
#include "platform/testing/FvTestXServer.h"

#include <QApplication>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QThread>
#include <QTimer>
#include <QWindow>
#include <gtest/gtest.h>

#include <deque>
#include <functional>

namespace {

// The binary directory is a string literal joined to the pattern at compile time, so "form" gives
// invoicesign-x11-form.png in that directory.
QString ShotPath(const char* AName) { return QString(FV_BINARY_DIR "/invoicesign-x11-%1.png").arg(AName); }

bool Shot(const char* AName) { return !ShootScreen(ShotPath(AName)).isNull(); }

}  // namespace

TEST(InvoiceSignX11, SigningFormFilledByTyping)
{
  // The client is this same binary with the variable set, so a client run without the filter must
  // not start a second server and client.
  if (qEnvironmentVariableIsSet("FV_INVOICESIGN_X11_CLIENT")) GTEST_SKIP() << "the client runs the other half";
  for (const char* tool : {"Xvfb", "openbox", "xdotool", "import", "openssl", "xmlsec1"})
    if (!FvTestToolOnPath(tool)) FV_TEST_MISSING(tool << " missing");
  TFvTestXServer xserver;
  QString why;
  ASSERT_TRUE(xserver.Start({1400, 900}, why)) << why.toStdString();
  QProcessEnvironment env = xserver.Environment();
  env.insert("FV_INVOICESIGN_X11_CLIENT", "1");
  // The client needs real X windows for xdotool to type into, whatever platform plugin the outer
  // run uses.
  env.insert("QT_QPA_PLATFORM", "xcb");
  QProcess client;
  client.setProcessEnvironment(env);
  client.setProcessChannelMode(QProcess::MergedChannels);
  client.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=InvoiceSignX11Client.*"});
  ASSERT_TRUE(client.waitForStarted());
  client.waitForFinished(300000);  // hang guard
  const QString out = QString::fromLocal8Bit(client.readAll());
  EXPECT_EQ(client.exitCode(), 0) << out.toStdString();
  // An exit code of 0 also results when the client skipped its test or the filter matched none;
  // this line of output proves that one test really ran and passed.
  EXPECT_TRUE(out.contains("[  PASSED  ] 1 test")) << out.toStdString();
}

TEST(InvoiceSignX11Client, TypedIntoTheRealDialogs)
{
  if (!qEnvironmentVariableIsSet("FV_INVOICESIGN_X11_CLIENT")) GTEST_SKIP() << "runs under the X server test";
  // With the script state reset the dialogs really open, which the typing below depends on.
  FvScriptResetForTests();
  const QString dir = FvTestTempDir();
  const QString source = dir + "/rechnung.xml";
  ASSERT_TRUE(QFile::copy(FvTestCorpusDir() + "/en16931-cen/ubl/examples/ubl-tc434-example1.xml", source));
  // The certificate is self-signed, so id.pem can later serve xmlsec1 as the trusted root as well.
  ASSERT_TRUE(RunPumping("openssl", {"req", "-x509", "-nodes", "-newkey", "rsa:2048", "-days", "30", "-subj",
                                     "/CN=Typed Signer", "-keyout", dir + "/id.key", "-out", dir + "/id.pem"}));
  // The password has to be the one typed into the signing form below.
  ASSERT_TRUE(RunPumping("openssl", {"pkcs12", "-export", "-inkey", dir + "/id.key", "-in", dir + "/id.pem", "-passout",
                                     "pass:geheim", "-out", dir + "/id.p12"}));
  // Blanking both values removes an ID remembered from an earlier signing, so that the sign.pfx
  // found at the end can only come from this run.
  FvSettings().SetString("sign.pfx", QString());
  FvSettings().SetString("sign.idindex", QString());

  TfvMainForm form;
  FvSetMainWindow(&form);
  form.setGeometry(20, 20, 1320, 820);
  form.show();
  // windowHandle() is null until the native window exists, so it is tested before isExposed().
  ASSERT_TRUE(PumpUntil([&] { return form.windowHandle() && form.windowHandle()->isExposed(); }));
  Pump(300);

  const QString target = dir + "/signiert.xml";
  QStringList kinds;
  QString message;
  TModalSteps steps;
  // The steps are added in the order in which the dialogs come up: invoice, signing form, ID file,
  // target file, closing message.
  steps.Add([&](QWidget* AModal) {
    EXPECT_TRUE(qobject_cast<QFileDialog*>(AModal));
    Type(source);
  });
  steps.Add([&](QWidget* AModal) {
    // The form: the only ID entry asks for a file; the password field is next.
    if (QComboBox* kind = AModal->findChildren<QComboBox*>().value(1))
      for (int i = 0; i < kind->count(); ++i) kinds << kind->itemText(i);
    RunPumping("xdotool", {"key", "Tab"});
    RunPumping("xdotool", {"type", "--delay", "20", "geheim"});
    Pump(200);
    EXPECT_TRUE(Shot("form"));
    RunPumping("xdotool", {"key", "Return"});
  });
  steps.Add([&](QWidget* AModal) {
    EXPECT_TRUE(qobject_cast<QFileDialog*>(AModal));
    Type(dir + "/id.p12");
  });
  steps.Add([&](QWidget* AModal) {
    EXPECT_TRUE(qobject_cast<QFileDialog*>(AModal));
    // Selecting everything first makes the typed path replace a name already in the field instead
    // of being added to it.
    RunPumping("xdotool", {"key", "ctrl+a"});
    Type(target);
  });
  steps.Add([&](QWidget* AModal) {
    // The text is copied out here because the box is gone when the checks after the command run.
    if (auto* box = qobject_cast<QMessageBox*>(AModal)) message = box->text();
    EXPECT_TRUE(Shot("done"));
    RunPumping("xdotool", {"key", "Return"});
  });
  // The command runs its dialogs modally, so the steps act while this call is still on the stack,
  // and their results are ready once it returns.
  form.ExecuteCommand("invoice.sign");
  EXPECT_TRUE(steps.Done());
  EXPECT_EQ(form.LastError(), QString());
  EXPECT_EQ(kinds, QStringList{"XAdES-BES"});
  EXPECT_EQ(message, "Die Rechnung wurde signiert und als „signiert.xml“ gespeichert.\r\nKontrolle: Signatur gültig.");
  QProcess xmlsec;
  xmlsec.setProcessChannelMode(QProcess::MergedChannels);
  // Without a DTD xmlsec1 does not know which attribute is an ID; it has to be told that Id on
  // SignedProperties is one, or the signature's reference to that element cannot be resolved.
  xmlsec.start("xmlsec1", {"--verify", "--trusted-pem", dir + "/id.pem", "--id-attr:Id",
                           "http://uri.etsi.org/01903/v1.3.2#:SignedProperties", target});
  ASSERT_TRUE(xmlsec.waitForFinished(60000));
  EXPECT_EQ(xmlsec.exitCode(), 0) << xmlsec.readAll().toStdString();
  EXPECT_EQ(FvSettings().GetString("sign.pfx", ""), dir + "/id.p12");
  // The form is a local object, so it is unregistered before it is destroyed.
  FvSetMainWindow(nullptr);
}
