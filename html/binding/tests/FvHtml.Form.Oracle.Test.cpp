// The form state against headless Chromium (driven by npm playwright-core, one run for all
// probes): for a table of controls, the ten validity flags, willValidate and the sanitised value
// equal Chromium's after the same markup or the same typing; for fixture forms, the entries equal
// Chromium's FormData with the same submitter, our URL-encoded body equals URLSearchParams over
// those entries (line breaks as a form submission sends them), and Chromium's own multipart
// parser and npm busboy read our multipart body back into the same entries. For forms with invalid controls,
// the controls our form state lists as invalid, in order, are the ones Chromium's reportValidity()
// fires "invalid" at, and a submission is refused exactly when Chromium's is.

#include "html/binding/tests/FvHtml.FormInvalidCases.h"
#include "html/binding/tests/FvHtml.FormTestUtil.h"

#include "platform/testing/FvTestUtil.h"

#include <QFileInfo>
#include <QUrl>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

struct TProbe {
  QString Html;
  QString Typed;  // typed into #c, character by character
};

// Input types x attributes x values; cases where the rules deliberately differ from a browser
// stay out: URL schemes other than web ones, date-time with a blank, range values between steps,
// a range whose max is below its min, three-digit colours, disabled required radios, and
// whether buttons will validate.
std::vector<TProbe> ValidityProbes()
{
  std::vector<TProbe> p;
  auto add = [&](const QString& AHtml, const QString& ATyped = QString()) { p.push_back({AHtml, ATyped}); };
  const char* const textTypes[] = {"text", "search", "tel", "password"};
  for (const char* t : textTypes) {
    const QString ty = QString::fromLatin1(t);
    add("<input id=c type=" + ty + " required>");
    add("<input id=c type=" + ty + " required value=x>");
    add("<input id=c type=" + ty + " pattern='[a-z]+' value=abc>");
    add("<input id=c type=" + ty + " pattern='[a-z]+' value=ab1>");
    add("<input id=c type=" + ty + " pattern='a|bc' value=b>");
    add("<input id=c type=" + ty + " pattern='(' value=b>");
    add("<input id=c type=" + ty + " minlength=3 value=ab>");
    add("<input id=c type=" + ty + " minlength=3>", "ab");
    add("<input id=c type=" + ty + " maxlength=2>", "abcd");
    add("<input id=c type=" + ty + " maxlength=2 value=abcd>");
    add("<input id=c type=" + ty + " required readonly>");
  }
  add("<input id=c type=text value='a&#10;b'>");
  add("<input id=c type=text value='  pad  '>");
  add("<input id=c type=text required disabled>");
  add("<input id=c type=email value=a@b.c>");
  add("<input id=c type=email value=' a@b.c '>");
  add("<input id=c type=email value=nope>");
  add("<input id=c type=email value='a@b..c'>");
  add("<input id=c type=email value='a@-b.c'>");
  add("<input id=c type=email value='a@localhost'>");
  add("<input id=c type=email multiple value=' a@b.c , d@e.f '>");
  add("<input id=c type=email multiple value='a@b.c,'>");
  add("<input id=c type=email multiple required>");
  add("<input id=c type=email pattern='.*@x' value=a@y>");
  add("<input id=c type=email>", "a@b");
  add("<input id=c type=url value=http://example.com/>");
  add("<input id=c type=url value='  https://x.org  '>");
  add("<input id=c type=url value=nope>");
  add("<input id=c type=url value=http://>");
  add("<input id=c type=url required>");
  add("<input id=c type=number value=5>");
  add("<input id=c type=number value=+1>");
  add("<input id=c type=number value=1,5>");
  add("<input id=c type=number value=.5>");
  add("<input id=c type=number value=1e3>");
  add("<input id=c type=number min=5 value=3>");
  add("<input id=c type=number max=5 value=7>");
  add("<input id=c type=number step=0.1 min=0 value=0.3>");
  add("<input id=c type=number step=0.1 min=0 value=0.35>");
  add("<input id=c type=number step=any value=0.35>");
  add("<input id=c type=number step=0 value=1.5>");
  add("<input id=c type=number step=2 value=3>");
  add("<input id=c type=number step=2 min=1 value=3>");
  add("<input id=c type=number required>");
  add("<input id=c type=number>", "1e");
  add("<input id=c type=number>", "-");
  add("<input id=c type=number min=1 max=9>", "12");
  add("<input id=c type=range>");
  add("<input id=c type=range min=0 max=10 value=20>");
  add("<input id=c type=range min=0 max=10 value=abc>");
  add("<input id=c type=range value=-3>");
  add("<input id=c type=range required>");
  add("<input id=c type=range step=any min=0 max=10 value=7.5>");
  add("<input id=c type=date value=2024-02-29>");
  add("<input id=c type=date value=2023-02-29>");
  add("<input id=c type=date value=2024-13-01>");
  add("<input id=c type=date value=999-01-01>");
  add("<input id=c type=date value=2024-1-01>");
  add("<input id=c type=date min=2024-01-10 value=2024-01-05>");
  add("<input id=c type=date max=2024-01-10 value=2024-01-15>");
  add("<input id=c type=date step=2 value=2024-01-02>");
  add("<input id=c type=date step=2 min=2024-01-01 value=2024-01-02>");
  add("<input id=c type=date required>");
  add("<input id=c type=month value=2024-02>");
  add("<input id=c type=month value=2024-00>");
  add("<input id=c type=month min=2024-05 value=2024-02>");
  add("<input id=c type=month step=3 value=2024-02>");
  add("<input id=c type=week value=2020-W53>");
  add("<input id=c type=week value=2021-W53>");
  add("<input id=c type=week value=2020-w01>");
  add("<input id=c type=week step=2 value=2020-W02>");
  add("<input id=c type=week max=2020-W10 value=2020-W11>");
  add("<input id=c type=time value=23:59:59.5>");
  add("<input id=c type=time value=24:00>");
  add("<input id=c type=time value=12:5>");
  add("<input id=c type=time value=12:00:00.1234>");
  add("<input id=c type=time value=10:00:30>");
  add("<input id=c type=time step=1 value=10:00:30>");
  add("<input id=c type=time min=09:00 value=08:00>");
  add("<input id=c type=time readonly required>");
  add("<input id=c type=datetime-local value=2024-01-02T10:00>");
  add("<input id=c type=datetime-local value=2024-01-02t10:00>");
  add("<input id=c type=datetime-local value=2024-01-02T10:00:30>");
  add("<input id=c type=datetime-local max=2024-01-01T00:00 value=2024-01-02T10:00>");
  add("<input id=c type=color value=#AABBCC>");
  add("<input id=c type=color>");
  add("<input id=c type=color required>");
  add("<input id=c type=checkbox required>");
  add("<input id=c type=checkbox required checked>");
  add("<input id=c type=checkbox>");
  add("<input id=c type=radio name=g required>");
  add("<input type=radio name=g required><input id=c type=radio name=g>");
  add("<input type=radio name=g required checked><input id=c type=radio name=g>");
  add("<input id=c type=file required>");
  add("<input id=c type=file>");
  add("<input id=c type=hidden required>");
  add("<input id=c type=submit required>");
  add("<button id=c required>b</button>");
  add("<textarea id=c required></textarea>");
  add("<textarea id=c required>x</textarea>");
  add("<textarea id=c minlength=3>ab</textarea>");
  add("<textarea id=c minlength=3></textarea>", "ab");
  add("<textarea id=c maxlength=3></textarea>", "abcdef");
  add("<textarea id=c readonly required></textarea>");
  add("<select id=c required><option value=''>--</option><option>a</option></select>");
  add("<select id=c required><option>a</option></select>");
  add("<select id=c required><option value='' disabled>--</option><option>a</option></select>");
  add("<select id=c required size=2><option value='' selected>--</option><option>a</option></select>");
  add("<select id=c required multiple><option>a</option></select>");
  add("<select id=c required multiple><option selected>a</option></select>");
  add("<select id=c required><optgroup label=g><option value=''>--</option></optgroup><option>a</option></select>");
  add("<select id=c required></select>");
  add("<input id=c type=unknown maxlength=2>", "abc");
  return p;
}

struct TFormProbe {
  const char* Name;
  const char16_t* Html;  // the form has id f
  const char* Submitter;
};

const TFormProbe kFormProbes[] = {
    {"Checkboxes", u"<form id=f><input type=checkbox name=c value=1 checked><input type=checkbox name=c value=2>"
                   u"<input type=checkbox name=c checked><input type=checkbox checked value=noname></form>", nullptr},
    {"Radios", u"<form id=f><input type=radio name=r value=a><input type=radio name=r value=b checked>"
               u"<input type=radio name=R value=c></form>", nullptr},
    {"Selects", u"<form id=f><select name=s><option>one<option selected>two</select>"
                u"<select name=m multiple><optgroup label=g><option selected>x<option selected disabled>y</optgroup>"
                u"<optgroup label=h disabled><option selected>z</optgroup><option selected value=''>w</select>"
                u"<select name=e></select><select name=v><option value=' sp '>text</select></form>", nullptr},
    {"Fieldsets", u"<form id=f><fieldset disabled><legend><input name=in value=1></legend><input name=out value=2>"
                  u"<legend><input name=second value=3></legend></fieldset>"
                  u"<fieldset disabled><input name=nolegend value=4></fieldset><fieldset><input name=on value=5></fieldset>"
                  u"<input name=dis disabled value=6></form>", nullptr},
    {"OwnersOutside", u"<input form=f name=before value=0><form id=f><input name=in value=1>"
                      u"<input form=other name=elsewhere value=2></form><form id=other></form>"
                      u"<textarea form=f name=after>a\nb</textarea>", nullptr},
    {"ImageSubmitter", u"<form id=f><input name=t value=v><input type=image id=i name=pos><input type=image name=other></form>",
     "#i"},
    {"ImageUnnamed", u"<form id=f><input type=image id=i></form>", "#i"},
    {"SubmitterOverrides", u"<form id=f action=/a method=get><input name=q value='a b&c=d'>"
                           u"<button id=b name=go value=1 formmethod=POST formenctype=multipart/form-data formaction=/b>s</button>"
                           u"<button name=other value=2>o</button></form>", "#b"},
    {"NoSubmitter", u"<form id=f method=post enctype=text/plain><input type=submit name=s value=1><input name=x value=y></form>",
     nullptr},
    {"KindsAndValues", u"<form id=f><input type=hidden name=_charset_ value=x><input name=t value='\u00e4 \U0001F600'>"
                       u"<input type=password name=p value=pw><input type=number name=n value=abc><input type=color name=col>"
                       u"<input type=range name=rg><input type=email name=em value=' a@b.c '><input type=file name=up>"
                       u"<input type=reset name=rs value=r><input type=button name=bt value=b><input name='' value=anon>"
                       u"<input name='q\"uo' value=1><textarea name=ta>line1\r\nline2</textarea>"
                       u"<input name=dn value=v dirname=dn.dir></form>", nullptr},
};

// Enter in #t; buttons that submit carry ids. Enter in a checkbox stays out: Chromium submits
// there, our rules do not.
const char16_t* const kImplicitProbes[] = {
    u"<form><input id=t name=a></form>",
    u"<form><input id=t><input></form>",
    u"<form><input id=t><input type=password></form>",
    u"<form><input id=t type=search><input type=checkbox></form>",
    u"<form><input id=t><input><button id=b>go</button></form>",
    u"<form><input id=t><button disabled id=x>x</button><button id=y>y</button></form>",
    u"<form><input id=t><input type=image id=i></form>",
    u"<form><input id=t><button type=button id=n>n</button><input type=submit id=s></form>",
    u"<form><input id=t type=range></form>",
    u"<form><input id=t type=color></form>",
    u"<form><textarea id=t></textarea></form>",
    u"<form><input id=t type=date><button id=b disabled>b</button></form>",
    u"<form><input id=t type=email><input type=number></form>",
    u"<form id=f></form><input id=t form=f><button form=f id=b>b</button>",
};

struct TOracleAnswer {
  bool Ran = false;
  QJsonArray Validity;
  QJsonArray Forms;
  QJsonArray Implicit;
  QJsonArray Submitted;
  QJsonArray Busboy;
  std::vector<THtmlViewerFormSubmission> Ours;  // our multipart submission of each form probe
};

// The entries as "name=value" lines; a file as "@name:type:size". AWire writes names and values
// as a multipart body carries them: line breaks as CR LF, names without line breaks and with
// their double quotes as %22 (a reader does not undo that).
QString EntryLines(const std::vector<THtmlViewerFormEntry>& AEntries, bool AWire = false)
{
  QStringList out;
  for (const THtmlViewerFormEntry& e : AEntries) {
    const QString v = e.IsFile ? QStringLiteral("@%1:%2:%3").arg(e.FileName, e.ContentType).arg(e.Data.size()) : e.Value;
    QString name = e.Name;
    if (AWire) name.remove(u'\r').remove(u'\n').replace(u'"', QStringLiteral("%22"));
    out << (AWire ? name + u'=' + NormalizeFormNewlines(v) : name + u'=' + v);
  }
  return out.join(u'\n');
}

QString EntryLines(const QJsonArray& APairs)
{
  QStringList out;
  for (const QJsonValue& p : APairs) out << p.toArray()[0].toString() + u'=' + p.toArray()[1].toString();
  return out.join(u'\n');
}

// One node run for every probe of this file.
const TOracleAnswer& Oracle()
{
  static TOracleAnswer answer = [] {
    TOracleAnswer a;
    if (!FvTestHaveTool(QStringLiteral("node")) || !FvTestHaveTool(QStringLiteral("chromium"))) return a;
    const QString root = FvTestNpmRoot();
    if (root.isEmpty() || !QFileInfo::exists(root + QStringLiteral("/playwright-core")) ||
        !QFileInfo::exists(root + QStringLiteral("/busboy"))) {
      if (FvTestStrict()) ADD_FAILURE() << "npm playwright-core or busboy missing";
      return a;
    }
    QJsonArray validity, forms;
    for (const TProbe& p : ValidityProbes()) validity.append(QJsonObject{{"html", p.Html}, {"typed", p.Typed}});
    for (const TFormProbe& p : kFormProbes) {
      TFormFixture f(QString::fromUtf16(p.Html));
      // The multipart form of the same entries: the form's encoding is switched for the probe.
      const QString html = QString::fromUtf16(p.Html);
      THtmlViewerFormSubmission s;
      f.State.BuildSubmission(p.Submitter ? f.Id(p.Submitter) : f.Id("#f"), "http://cur/", s);
      std::vector<THtmlViewerFormEntry> entries = s.Entries;
      QString type;
      const QByteArray body = BuildMultipartBody(entries, type);
      a.Ours.push_back(s);
      forms.append(QJsonObject{{"html", html},
                               {"submitter", p.Submitter ? QJsonValue(QString(p.Submitter)) : QJsonValue()},
                               {"body", QString::fromLatin1(body.toBase64())},
                               {"contentType", type}});
    }
    QJsonArray implicit;
    for (const char16_t* html : kImplicitProbes) implicit.append(QString::fromUtf16(html));
    qputenv("NODE_PATH", root.toUtf8());
    const QString jobs = FvTestTempDir() + QStringLiteral("/form-oracle-jobs.json");
    FvTestWriteFile(jobs, QJsonDocument(QJsonObject{{"validity", validity}, {"forms", forms}, {"implicit", implicit}}).toJson());
    const TFvToolResult r =
        FvTestRunTool(QStringLiteral("node"), {QStringLiteral(FV_SOURCE_DIR "/html/binding/tests/form-oracle.js"), jobs});
    EXPECT_EQ(r.ExitCode, 0) << r.Stderr.constData();
    const QJsonObject o = QJsonDocument::fromJson(r.Stdout).object();
    a.Validity = o.value("validity").toArray();
    a.Forms = o.value("forms").toArray();
    a.Implicit = o.value("implicit").toArray();
    a.Submitted = o.value("submitted").toArray();
    a.Busboy = o.value("busboy").toArray();
    a.Ran = r.ExitCode == 0;
    return a;
  }();
  return answer;
}

}  // namespace

TEST(FormOracle, ValidityAndValuesMatchChromium)
{
  const TOracleAnswer& a = Oracle();
  if (!a.Ran) {
    if (FvTestStrict()) FAIL() << "the chromium oracle did not answer";
    GTEST_SKIP() << "no chromium oracle";
  }
  const std::vector<TProbe> probes = ValidityProbes();
  ASSERT_EQ(a.Validity.size(), qsizetype(probes.size()));
  for (size_t i = 0; i < probes.size(); ++i) {
    const TProbe& p = probes[i];
    TFormFixture f("<form id=f>" + p.Html + "</form>");
    const uint64_t id = f.Id("#c");
    for (QChar ch : p.Typed) f.State.AppendControlText(id, QString(ch));
    THtmlViewerFormControlSnapshot s;
    ASSERT_TRUE(f.State.TryGetControl(id, s)) << p.Html.toStdString();
    const QJsonObject c = a.Validity[qsizetype(i)].toObject();
    QString ours, theirs;
    for (int k = 0; k < 10; ++k) {
      ours += s.Validity.Has(THtmlViewerFormValidityFlag(k)) ? u'1' : u'0';
      theirs += c.value("flags").toArray()[k].toBool() ? u'1' : u'0';
    }
    const std::string what = p.Html.toStdString() + (p.Typed.isEmpty() ? "" : " typed " + p.Typed.toStdString());
    EXPECT_EQ(ours.toStdString(), theirs.toStdString()) << what;
    if (s.Kind != hfckSubmit && s.Kind != hfckButton && s.Kind != hfckReset) {
      EXPECT_EQ(s.WillValidate, c.value("willValidate").toBool()) << what;
    }
    // A select's value is its selected option's; file inputs answer a fake path in browsers.
    if (s.Kind != hfckFile) {
      EXPECT_EQ(s.Value.toStdString(), c.value("value").toString().toStdString()) << what;
    }
  }
}

TEST(FormOracle, FormDataMatchesChromium)
{
  const TOracleAnswer& a = Oracle();
  if (!a.Ran) {
    if (FvTestStrict()) FAIL() << "the chromium oracle did not answer";
    GTEST_SKIP() << "no chromium oracle";
  }
  ASSERT_EQ(a.Forms.size(), qsizetype(std::size(kFormProbes)));
  for (size_t i = 0; i < std::size(kFormProbes); ++i) {
    const char* name = kFormProbes[i].Name;
    const QJsonObject c = a.Forms[qsizetype(i)].toObject();
    const THtmlViewerFormSubmission& s = a.Ours[i];
    EXPECT_EQ(EntryLines(s.Entries).toStdString(), EntryLines(c.value("entries").toArray()).toStdString()) << name;
    EXPECT_EQ(BuildUrlEncodedBody(s.Entries).toStdString(), c.value("urlencoded").toString().toStdString()) << name;
    EXPECT_EQ(EntryLines(s.Entries, true).toStdString(), EntryLines(c.value("parsed").toArray()).toStdString())
        << name << " (multipart read back)";
    EXPECT_EQ(EntryLines(s.Entries, true).toStdString(), EntryLines(a.Busboy[qsizetype(i)].toArray()).toStdString())
        << name << " (multipart read by busboy)";
    static const char* const kMethods[] = {"get", "post", "dialog"};
    static const char* const kEncodings[] = {"application/x-www-form-urlencoded", "multipart/form-data", "text/plain"};
    EXPECT_EQ(QString(kMethods[s.Method]), c.value("method").toString()) << name;
    EXPECT_EQ(QString(kEncodings[s.Encoding]), c.value("enctype").toString()) << name;
  }
}

TEST(FormOracle, ImplicitSubmissionMatchesChromium)
{
  const TOracleAnswer& a = Oracle();
  if (!a.Ran) {
    if (FvTestStrict()) FAIL() << "the chromium oracle did not answer";
    GTEST_SKIP() << "no chromium oracle";
  }
  ASSERT_EQ(a.Implicit.size(), qsizetype(std::size(kImplicitProbes)));
  for (size_t i = 0; i < std::size(kImplicitProbes); ++i) {
    const QString html = QString::fromUtf16(kImplicitProbes[i]);
    TFormFixture f(html);
    THtmlViewerFormSubmission s;
    QString ours = QStringLiteral("null");
    if (f.State.BuildImplicitSubmission(f.Id("#t"), "", s)) {
      ours.clear();
      if (s.SubmitterNodeId != 0)
        for (const char* id : {"b", "i", "s", "x", "y"})
          if (f.Id(QStringLiteral("#") + id) == s.SubmitterNodeId) ours = id;
    }
    const QJsonValue c = a.Implicit[qsizetype(i)];
    const QString theirs = c.isNull() ? QStringLiteral("null") : c.toString();
    EXPECT_EQ(ours.toStdString(), theirs.toStdString()) << html.toStdString();
  }
}

TEST(FormOracle, SubmissionsMatchChromiumRequests)
{
  const TOracleAnswer& a = Oracle();
  if (!a.Ran) {
    if (FvTestStrict()) FAIL() << "the chromium oracle did not answer";
    GTEST_SKIP() << "no chromium oracle";
  }
  ASSERT_EQ(a.Submitted.size(), qsizetype(std::size(kFormProbes)));
  for (size_t i = 0; i < std::size(kFormProbes); ++i) {
    const char* name = kFormProbes[i].Name;
    const QJsonObject c = a.Submitted[qsizetype(i)].toObject();
    const THtmlViewerFormSubmission& s = a.Ours[i];
    // The page was served from /page/N; the action resolves against that address.
    const QUrl base(QStringLiteral("http://127.0.0.1/page/%1").arg(i));
    const QUrl action = base.resolved(QUrl(s.Action == u"http://cur/" ? QString() : s.Action));
    static const char* const kMethods[] = {"GET", "POST", "DIALOG"};
    EXPECT_EQ(QString(kMethods[s.Method]), c.value("method").toString()) << name;
    QString ourUrl = action.path(QUrl::FullyEncoded);
    if (s.Method == hfmGet) ourUrl = AppendQueryToUrl(ourUrl, s.QueryString);
    EXPECT_EQ(ourUrl.toStdString(), c.value("url").toString().toStdString()) << name;
    QByteArray body = s.Body, theirs = QByteArray::fromBase64(c.value("body").toString().toLatin1());
    QString type = s.ContentType, theirType = c.value("contentType").toString();
    if (s.Encoding == hfeMultipart && s.Method == hfmPost) {
      // Boundaries aside: each side's own boundary becomes the same placeholder.
      const QByteArray ours = type.mid(type.indexOf(u'=') + 1).toLatin1();
      const QByteArray their = theirType.mid(theirType.indexOf(u'=') + 1).toLatin1();
      body.replace(ours, "BOUNDARY");
      theirs.replace(their, "BOUNDARY");
      type = type.left(type.indexOf(u'='));
      theirType = theirType.left(theirType.indexOf(u'='));
    }
    EXPECT_EQ(type.toStdString(), theirType.toStdString()) << name;
    EXPECT_EQ(body.toStdString(), theirs.toStdString()) << name;
  }
}

TEST(FormOracle, InvalidControlsMatchChromium)
{
  const QJsonArray a = FormInvalidOracle();
  if (a.isEmpty()) {
    if (FvTestStrict()) FAIL() << "the chromium oracle did not answer";
    GTEST_SKIP() << "no chromium oracle";
  }
  for (size_t i = 0; i < std::size(kFormInvalidCases); ++i) {
    const TFormInvalidCase& k = kFormInvalidCases[i];
    const QJsonObject c = a[qsizetype(i)].toObject();
    TFormFixture f(QString::fromUtf16(k.Html));
    QStringList invalid;
    for (const THtmlViewerFormControlSnapshot& s : f.State.GetInvalidControls(f.Id("#f"))) invalid << f.ElementId(s.NodeId);
    EXPECT_EQ(invalid.join(u' ').toStdString(), FormInvalidIds(c.value("reportEvents"))) << k.Name;
    EXPECT_EQ(invalid.isEmpty(), c.value("reportResult").toBool()) << k.Name;
    THtmlViewerFormControlSnapshot first;
    EXPECT_EQ(f.State.TryGetFirstInvalidControl(f.Id("#f"), first), !invalid.isEmpty()) << k.Name;
    if (!invalid.isEmpty()) {
      EXPECT_EQ(f.ElementId(first.NodeId), invalid.front()) << k.Name;
    }
    THtmlViewerFormSubmission s;
    EXPECT_EQ(f.State.BuildSubmission(f.Id(QStringLiteral("#") + k.Submitter), QString(), s), c.value("submitted").toBool())
        << k.Name;
  }
}
