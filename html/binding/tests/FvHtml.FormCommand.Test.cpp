// fvhtml form: the changes of the command line go through the form operations, the output is
// the snapshots and the submission as JSON, and a wrong call or an unmatched selector says so.

#include "platform/testing/FvTestUtil.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

// Starts the built program as a separate process, so the checks see only its exit code and its two
// output streams.
TFvToolResult RunForm(const QStringList& AArgs) { return FvTestRunTool(QStringLiteral(FV_BINARY_DIR "/fvhtml"), AArgs); }

}  // namespace

TEST(FormCommand, ChangesAndSubmission)
{
  if (!QFile::exists(QStringLiteral(FV_BINARY_DIR "/fvhtml"))) FV_TEST_MISSING("fvhtml not built");
  const QString page = FvTestTempDir() + QStringLiteral("/form.html");
  // The trailing form is empty, so a submission taken from it could not give the /go URL and the
  // three entries expected below.
  FvTestWriteFile(page, "<form action=/go method=post><input name=q required><input type=checkbox name=c value=1>"
                        "<select name=s><option>a<option value=bee>b</select>"
                        "<button id=b formmethod=get>Go</button></form><form></form>");
  // Nothing fills the required q here. A blocked submission is still an answer, so the exit code
  // stays 0 and the JSON says why.
  const TFvToolResult blocked = RunForm({"form", page, "--submit", "1"});
  ASSERT_EQ(blocked.ExitCode, 0) << blocked.Stderr.constData();
  const QJsonObject b = QJsonDocument::fromJson(blocked.Stdout).object();
  EXPECT_FALSE(b["submission"]["built"].toBool());
  EXPECT_EQ(b["controls"].toArray().size(), 4);
  EXPECT_EQ(b["controls"][0]["validationMessage"].toString(), QString("Please fill out this field."));
  // The selector input[name=q] holds an equals sign itself, so the option cannot be split at the
  // first one. The select is set by the label b, and its value bee is what gets submitted.
  const TFvToolResult r = RunForm({"form", page, "--set", "input[name=q]=a b", "--check", "input[name='c']", "--set",
                                   "select=b", "--submit", "1", "--submitter", "#b"});
  ASSERT_EQ(r.ExitCode, 0) << r.Stderr.constData();
  const QJsonObject o = QJsonDocument::fromJson(r.Stdout).object();
  const QJsonObject s = o["submission"].toObject();
  EXPECT_TRUE(s["built"].toBool());
  // The formmethod=get of the submitter wins over the form's method=post, which moves the entries
  // into the query. The button has no name and adds no entry.
  EXPECT_EQ(s["method"].toString(), QString("get"));
  EXPECT_EQ(s["url"].toString(), QString("/go?q=a+b&c=1&s=bee"));
  EXPECT_EQ(s["entries"].toArray().size(), 3);
  EXPECT_TRUE(o["controls"][1]["checked"].toBool());
  // Exit code 1 stands for a selector that matches nothing, 2 for a wrong call: no page given, or
  // --submitter without --submit.
  EXPECT_EQ(RunForm({"form", page, "--check", "#nothing"}).ExitCode, 1);
  EXPECT_EQ(RunForm({"form"}).ExitCode, 2);
  EXPECT_EQ(RunForm({"form", page, "--submitter", "#b"}).ExitCode, 2);
}
