/*
 * Holds a table of pages with invalid forms and asks a real Chromium, driven by node and
 * playwright-core, how it treats them. The oracle turns the table into one JSON job file, runs the
 * script on it and parses what the script prints. An answer belongs to a case only by its index,
 * so a list of the wrong length is dropped as a whole. Callers have to check for the empty array
 * before they index into it. FormInvalidIds makes the id lists in the answers easy to compare and
 * print.
 */
#pragma once
// Forms with invalid controls, shared by the form state's and the viewer's Chromium tests: each
// form has the id f, every control an id, and the submitter is the element with the id Submitter.
// Elements with data-prevent cancel their "invalid" event (a listener on the Chromium side, the
// recording dispatcher on ours). FormInvalidOracle runs form-oracle.js once for all cases and
// returns Chromium's answers in case order, or an empty array when it cannot run (then a failure
// has been reported under CI=true).

#include "platform/testing/FvTestUtil.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

// One page and the button to press on it. Submitter is a bare id without the # of a selector.
struct TFormInvalidCase {
  const char* Name;
  const char16_t* Html;
  const char* Submitter;
};

// Some controls look invalid but are not. Disabled, readonly and hidden ones are barred, yet lg
// counts because the first legend of a disabled fieldset stays enabled. Range and color inputs
// have a value at all times, so required means nothing to them. In MismatchesAndRanges, st has
// step 2 and value 3, but without a min the value attribute is the step base, so 3 fits; ml is
// short, but minlength applies only after an edit. Owners follow the form attribute: elsewhere
// stands inside f and belongs to g.
inline constexpr TFormInvalidCase kFormInvalidCases[] = {
    {"RequiredInOrder", u"<form id=f><input id=a name=a><input id=r1 name=r1 required>"
                        u"<input id=e name=e type=email value=nope><input id=r2 name=r2 required><button id=s>go</button></form>",
     "s"},
    {"DisabledAndReadonlyBarred", u"<form id=f><input id=d name=d required disabled><input id=ro name=ro required readonly>"
                                  u"<textarea id=ta name=ta required readonly></textarea><input id=h type=hidden name=h required>"
                                  u"<input id=x name=x required><button id=s>go</button></form>",
     "s"},
    {"FieldsetDisabled", u"<form id=f><fieldset disabled><input id=fd name=fd required>"
                         u"<legend><input id=lg name=lg required></legend></fieldset>"
                         u"<fieldset><input id=on name=on required></fieldset><button id=s>go</button></form>",
     "s"},
    {"NoValidateForm", u"<form id=f novalidate><input id=r name=r required><button id=s>go</button></form>", "s"},
    {"FormNoValidateSubmitter", u"<form id=f><input id=r name=r required><button id=s formnovalidate>go</button>"
                                u"<button id=t>check</button></form>",
     "s"},
    {"OtherSubmitterValidates", u"<form id=f><input id=r name=r required><button id=n formnovalidate>go</button>"
                                u"<button id=s>check</button></form>",
     "s"},
    {"KindsOfMissingValues", u"<form id=f><input id=cb type=checkbox name=cb required>"
                             u"<input id=g1 type=radio name=g required><input id=g2 type=radio name=g>"
                             u"<select id=sel name=sel required><option value=''>--</option><option>a</option></select>"
                             u"<textarea id=area name=area required></textarea><input id=file type=file name=file required>"
                             u"<input id=rg type=range name=rg required><input id=col type=color name=col required>"
                             u"<input id=s type=submit></form>",
     "s"},
    {"MismatchesAndRanges", u"<form id=f><input id=p name=p pattern='[a-z]+' value=AB><input id=u type=url name=u value=x>"
                            u"<input id=n type=number name=n min=5 value=3><input id=st type=number name=st step=2 value=3>"
                            u"<input id=dt type=date name=dt max=2024-01-01 value=2024-02-02>"
                            u"<input id=ml name=ml minlength=5 value=ab><button id=s>go</button></form>",
     "s"},
    {"OwnersOutsideTheForm", u"<input id=before name=before form=f required><form id=f><input id=in name=in required>"
                             u"<input id=elsewhere name=elsewhere form=g required><button id=s>go</button></form>"
                             u"<form id=g></form><textarea id=after name=after form=f required></textarea>",
     "s"},
    {"FirstPreventedFocusesSecond", u"<form id=f><input id=a name=a required data-prevent><input id=b name=b required>"
                                    u"<input id=c name=c required><button id=s>go</button></form>",
     "s"},
    {"AllPrevented", u"<form id=f><input id=a name=a required data-prevent><input id=b name=b required data-prevent>"
                     u"<button id=s>go</button></form>",
     "s"},
    {"ValidSubmits", u"<form id=f><input id=a name=a required value=x><input id=cb type=checkbox name=cb required checked>"
                     u"<button id=s>go</button></form>",
     "s"},
    {"ImageSubmitter", u"<form id=f><input id=r name=r required><input id=s type=image name=img alt=go></form>", "s"},
};

// Not an ASSERT user: the function returns a value, which gtest's fatal checks do not allow, so it
// reports failures and goes on to a plain return.
inline QJsonArray FormInvalidOracle()
{
  if (!FvTestHaveTool(QStringLiteral("node")) || !FvTestHaveTool(QStringLiteral("chromium"))) return {};
  const QString root = FvTestNpmRoot();
  // Node may be installed without the package, so its directory is looked up before any job is
  // written. Outside strict mode its absence only yields the empty array.
  if (root.isEmpty() || !QFileInfo::exists(root + QStringLiteral("/playwright-core"))) {
    if (FvTestStrict()) ADD_FAILURE() << "npm playwright-core missing";
    return {};
  }
  QJsonArray jobs;
  for (const TFormInvalidCase& c : kFormInvalidCases)
    jobs.append(QJsonObject{{"html", QString::fromUtf16(c.Html)}, {"submitter", QString::fromLatin1(c.Submitter)}});
  // Node finds playwright-core through NODE_PATH, and the child process inherits the environment,
  // so this has to come before the run. The variable stays set for the rest of the test process.
  qputenv("NODE_PATH", root.toUtf8());
  const QString file = FvTestTempDir() + QStringLiteral("/form-invalid-jobs.json");
  // The key "invalid" names the list of jobs here and the list of answers in the script's output.
  FvTestWriteFile(file, QJsonDocument(QJsonObject{{"invalid", jobs}}).toJson());
  const TFvToolResult r =
      FvTestRunTool(QStringLiteral("node"), {QStringLiteral(FV_SOURCE_DIR "/html/binding/tests/form-oracle.js"), file});
  EXPECT_EQ(r.ExitCode, 0) << r.Stderr.constData();
  // After a failed run the output may not be JSON. Parsing then gives an empty object and so an
  // empty list, which the size check below catches.
  const QJsonArray answers = QJsonDocument::fromJson(r.Stdout).object().value("invalid").toArray();
  EXPECT_EQ(answers.size(), qsizetype(std::size(kFormInvalidCases)));
  // A partial list would leave later cases without an answer, so it is not passed on.
  return answers.size() == qsizetype(std::size(kFormInvalidCases)) ? answers : QJsonArray();
}

// The ids of a JSON array of strings, joined by blanks.
inline std::string FormInvalidIds(const QJsonValue& AIds)
{
  QStringList out;
  // The order of the ids is kept, so a comparison covers the order too: ["r1","e"] becomes "r1 e".
  // A value that is not an array gives an empty string.
  for (const QJsonValue& v : AIds.toArray()) out << v.toString();
  return out.join(u' ').toStdString();
}
