// The first half of the long document case on files damaged by the test: every step either
// works or fails as a check with its message, the case goes on to its end and the run goes on.
#include "app/selftest/FolvaneApp.SelfTest.h"
#include "app/selftest/FolvaneApp.SelfTestCases.h"
#include "app/selftest/FolvaneApp.SelfTestFixtures.h"

#include "app/shell/FolvaneApp.DialogScript.h"
#include "app/window/FolvaneApp.Main.h"
#include "platform/testing/FvTestUtil.h"

#include <QDir>
#include <gtest/gtest.h>

#include <iostream>

namespace {

struct TDamage {
  const char* Name;
  // The damaged bytes made from the test PDF (with its objects packed into object streams).
  QByteArray (*Make)(const QByteArray& APacked);
};

QByteArray Truncated(const QByteArray& APacked) { return APacked.left(APacked.size() * 6 / 10); }

QByteArray BrokenObjectStream(const QByteArray& APacked)
{
  QByteArray bytes = APacked;
  const qsizetype objstm = bytes.indexOf("/ObjStm");
  const qsizetype data = bytes.indexOf("stream", objstm) + 7;
  for (qsizetype i = data + 4; i < data + 60 && i < bytes.size(); ++i) bytes[i] = char(0xA5 ^ i);
  return bytes;
}

class SelfTestDamagedFile : public testing::TestWithParam<TDamage> {};

}  // namespace

TEST_P(SelfTestDamagedFile, EveryStepWorksOrFailsWithItsMessageOracle)
{
  FV_REQUIRE_TOOL("qpdf");
  const QString base = FvTestTempDir();
  const QString dir = base + QStringLiteral("/out");
  FvSelfTestPrepareDir(dir);
  ASSERT_TRUE(FvTestWriteFile(base + QStringLiteral("/plain.pdf"), FvSelfTestPdfBytes()));
  ASSERT_EQ(FvTestRunTool(QStringLiteral("qpdf"), {QStringLiteral("--object-streams=generate"), base + QStringLiteral("/plain.pdf"),
                                                  base + QStringLiteral("/packed.pdf")})
                .ExitCode,
            0);
  const QByteArray packed = FvTestReadFile(base + QStringLiteral("/packed.pdf"));
  ASSERT_TRUE(packed.contains("/ObjStm"));
  const QString damaged = base + QStringLiteral("/beschaedigt.pdf");
  ASSERT_TRUE(FvTestWriteFile(damaged, GetParam().Make(packed)));

  TfvMainForm form;
  TfvSelfTestOptions o;
  o.Dir = dir;
  o.Config = base;
  TfvSelfTest driver(&form, o);
  driver.StartTimer()->stop();
  bool after = false;
  driver.RunCase(QStringLiteral("beschädigt"), {}, [&] { FvDocCommandsOnFile(driver, damaged); },
                 QStringLiteral("Folvane-Endtest"));
  driver.RunCase(QStringLiteral("danach"), {}, [&] { after = true; }, QStringLiteral("Folvane-Endtest"));
  FvScriptResetForTests();
  EXPECT_TRUE(after) << "the run goes on";
  ASSERT_EQ(driver.Cases().size(), 2u);
  const TfvCase& c = driver.Cases()[0];
  // No failure is a bare exception that ended the case early: each names its step.
  for (const QString& failure : c.Failures) {
    EXPECT_FALSE(failure.startsWith(QStringLiteral("Ausnahme "))) << failure.toStdString();
    EXPECT_FALSE(failure.trimmed().endsWith(u':')) << failure.toStdString();
  }
  const QString progress = QString::fromUtf8(FvTestReadFile(dir + QStringLiteral("/progress.txt")));
  // Unless the file could not be opened at all, the case went through to its last section.
  if (c.Failures.isEmpty() || !c.Failures.first().startsWith(QStringLiteral("Öffnen: "))) {
    EXPECT_TRUE(progress.contains(QStringLiteral("    · Kommentare"))) << progress.toStdString();
  }
  std::cout << GetParam().Name << ": " << c.Failures.join(QStringLiteral(" | ")).toStdString() << "\n";
}

const TDamage kDamages[] = {
    {"Truncated", &Truncated},
    {"BrokenObjectStream", &BrokenObjectStream},
};
INSTANTIATE_TEST_SUITE_P(SelfTest, SelfTestDamagedFile, testing::ValuesIn(kDamages),
                         [](const auto& I) { return std::string(I.param.Name); });
