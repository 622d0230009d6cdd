// The preparation core and the mail preparation: their decisions on tables of small cases, and
// over MIME messages that Python's email package builds, the judgement of Python and Chromium:
// "cid:" images become data URIs holding exactly the bytes Python decodes, and Chromium shows the
// same text for the message's HTML part and for what we prepare of it, whether it reaches us
// decoded or as quoted-printable leftovers.

#include "html/load/FvHtml.PrepareMail.h"
#include "html/load/FvHtml.PrepareText.h"
#include "html/load/FvHtml.VisibilityFilter.h"

#include "html/dom/FvHtml.RegexPool.h"
#include "platform/testing/FvTestUtil.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

std::string U(const QString& AText) { return AText.toStdString(); }
QString S(const char16_t* A) { return QString::fromUtf16(A); }

const QString kHead = QStringLiteral("<html><head><meta charset=\"utf-8\">");

THtmlViewerPrepareOptions Options(THtmlViewerContentProfile AProfile)
{
  THtmlViewerPrepareOptions O = DefaultHtmlViewerPrepareOptions(800);
  O.ContentProfile = AProfile;
  return O;
}

QString Generic(const QString& AHtml, THtmlViewerContentProfile AProfile = hvcpGeneric)
{
  THtmlViewerJavaScriptResult R;
  return PrepareGenericHtml(AHtml, Options(AProfile), R);
}

}  // namespace

TEST(PrepareCore, StandardAndLenientEntries)
{
  struct {
    const char* Name;
    QString In;
    QString Standard;  // empty: not checked
    QString Lenient;
  } rows[] = {
      {"blank gives the bare flowing template", " \r\n\t ", PlainTextToHtmlDocument(QString()), PlainTextToHtmlDocument(QString())},
      {"a sentence gives the mail text document", "Nur ein Satz.", PlainTextToMailHtmlDocument("Nur ein Satz."),
       PlainTextToMailHtmlDocument("Nur ein Satz.")},
      {"body attributes kept by both", "<body class=\"c\" style=\"color:red\"><p>x</p></body>",
       kHead + "</head><body class=\"c\" style=\"color:red\"> <p>x</p> </body></html>",
       kHead + "</head><body class=\"c\" style=\"color:red\"> <p>x</p> </body></html>"},
      {"head styles survive only the standard entry", "<html><head><style>p{color:red}</style></head><body><p>x</p></body></html>",
       kHead + "<style>p{color:red}</style>\r\n</head><body> <p>x</p> </body></html>",
       kHead + "</head><body> <p>x</p> </body></html>"},
      {"eight spaced question marks become one space", "<p>a? ? ? ? ? ? ? ?b</p>",
       kHead + "</head><body><p>a b</p></body></html>", ""},
      {"seven stay", "<p>a? ? ? ? ? ? ?b</p>", kHead + "</head><body><p>a? ? ? ? ? ? ?b</p></body></html>", ""},
      // The page keeps its mode through both entries; a doctype the parser reads as quirks goes.
      {"a standards doctype is kept as the mode", "<!DOCTYPE html><p>x</p>",
       "<!doctype html>" + kHead + "</head><body> <p>x</p></body></html>",
       "<!doctype html>" + kHead + "</head><body> <p>x</p></body></html>"},
      {"a quirks doctype is dropped", "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\"><p>x</p>",
       kHead + "</head><body> <p>x</p></body></html>", kHead + "</head><body> <p>x</p></body></html>"},
      {"office markup only in the standard entry", "<p>a<o:p></o:p></p><!--c-->", kHead + "</head><body><p>a</p></body></html>", ""},
      {"flattened text is reflowed", "<span>Mehr unter https://example.com/x</span>",
       PlainTextToHtmlDocument(ReflowFlattenedText("<span>Mehr unter https://example.com/x</span>")), ""},
  };
  for (const auto& r : rows) {
    if (!r.Standard.isEmpty()) EXPECT_EQ(U(Generic(r.In)), U(r.Standard)) << r.Name;
    if (!r.Lenient.isEmpty()) EXPECT_EQ(U(PrepareGenericHtmlLenient(r.In, true)), U(r.Lenient)) << r.Name;
  }

  const QString form = QStringLiteral("<form action=x><input name=a>t</form>");
  EXPECT_TRUE(Generic(form, hvcpGeneric).contains("<input")) << "the generic profile keeps forms";
  EXPECT_FALSE(Generic(form, hvcpEmail).contains("<input")) << "the mail profile drops them";
  EXPECT_TRUE(PrepareGenericHtmlLenient(form, true).contains("<form"));
  EXPECT_FALSE(PrepareGenericHtmlLenient(form, false).contains("<form"));
}

// The office clean-up folds white space before the repair, whose table passes read a run of
// tabs and line breaks apart from one space: any run between table tags prepares as one space.
TEST(PrepareCore, WhiteSpaceRunsBetweenTableTagsPrepareAsOneSpace)
{
  const auto page = [](const QString& ARun) {
    return "<table><tr>" + ARun + "<select>" + ARun + "<td>x</td></tr>" + ARun + "<tr>" + ARun + "<th>y" + ARun + "<td>z</table>";
  };
  for (THtmlViewerContentProfile profile : {hvcpGeneric, hvcpEmail}) {
    const QString spaced = Generic(page(" "), profile);
    EXPECT_FALSE(spaced.contains(QStringLiteral("<td> </td>"))) << U(spaced);
    for (const char* run : {"\n\n", "\t \r\n", " \f ", "\n\t\t"})
      EXPECT_EQ(U(Generic(page(QString::fromLatin1(run)), profile)), U(spaced)) << QByteArray(run).toPercentEncoding().constData();
  }
}

// The lenient mail entry: the mail steps (inline images, quoted-printable leftovers, conditional
// comments), then the lenient core with forms dropped; the body keeps its attributes.
TEST(PrepareMail, LenientEntry)
{
  TMailViewerAttachmentDto logo;
  logo.ContentId = QStringLiteral("<logo@x>");
  logo.MimeType = QStringLiteral("image/png");
  logo.ContentBase64 = QStringLiteral("QUJD");
  TMailViewerMessageDto m;
  m.Attachments = {logo};
  const QString tail = QStringLiteral("</body></html>");
  struct {
    const char* Name;
    QString In, Out;
  } rows[] = {
      {"inline image and body attributes", "<body class=\"m\" style=\"margin:4px\"><img src=\"cid:logo@x\"></body>",
       kHead + "</head><body class=\"m\" style=\"margin:4px\"> <img src=\"data:image/png;base64,QUJD\"> " + tail},
      {"conditional comments", "a<!--[if mso]><b>nur</b><![endif]--><!--[if !mso]><!--><i>alle</i><!--<![endif]-->b",
       kHead + "</head><body>a<i>alle</i>b" + tail},
      {"forms dropped", "<form action=x><input name=a>t</form>", kHead + "</head><body> t " + tail},
      {"an input its style hides stays", "<input type=checkbox class=k style=\"display:none\"><input type=checkbox>t",
       kHead + "</head><body><input type=checkbox class=k style=\"display:none\"> t" + tail},
      {"quoted-printable leftovers", "<p>a=3Db =E2=80=99c</p>", kHead + S(u"</head><body><p>a=b \u2019c</p>") + tail},
      {"head styles go, body colour stays", "<html><head><style>p{color:red}</style></head><body bgcolor=\"#fff\"><p>x</p></body></html>",
       kHead + "</head><body bgcolor=\"#fff\"> <p>x</p> " + tail},
  };
  for (const auto& r : rows) EXPECT_EQ(U(PrepareMailHtmlLenient(r.In, m)), U(r.Out)) << r.Name;
}

TEST(PrepareCore, ScriptStepAnswersAndResult)
{
  THtmlViewerJavaScriptResult R;
  R.EngineName = "stale";
  PrepareGenericHtml("  ", Options(hvcpEmail), R);
  EXPECT_TRUE(R.EngineName.isEmpty() && R.DiagnosticText.isEmpty() && !R.Applied) << "blank input: cleared, no step";

  const QString html = QStringLiteral("<p>x</p>");
  const QString out = PrepareGenericHtml(html, Options(hvcpEmail), R);
  EXPECT_EQ(U(R.DiagnosticText), "JavaScript engine disabled");
  EXPECT_FALSE(R.Applied);
  EXPECT_EQ(U(out), U(kHead + "</head><body><p>x</p></body></html>"));

  struct {
    const char* Name;
    bool Enable;
    THtmlViewerJavaScriptEngine Engine;
    const char* Diagnostic;
    const char* EngineName;
  } rows[] = {
      {"disabled", false, hjseInternal, "JavaScript engine disabled", ""},
      {"none selected", true, hjseNone, "No JavaScript engine selected", ""},
      {"unknown engine", true, THtmlViewerJavaScriptEngine(7), "Unsupported JavaScript engine", ""},
      {"internal, no runtime installed", true, hjseInternal, "JavaScript engine not installed", "Internal"},
  };
  for (const auto& r : rows) {
    THtmlViewerPrepareOptions O = Options(hvcpEmail);
    O.EnableJavaScriptEngine = r.Enable;
    O.JavaScriptEngine = r.Engine;
    THtmlViewerJavaScriptResult J;
    EXPECT_FALSE(ApplyHtmlViewerJavaScript(html, O, J)) << r.Name;
    EXPECT_EQ(U(J.DiagnosticText), r.Diagnostic) << r.Name;
    EXPECT_EQ(U(J.EngineName), r.EngineName) << r.Name;
    EXPECT_EQ(U(J.OutputHtml), U(html)) << r.Name;
  }

  // An installed runtime's output replaces the text before the clean-up.
  SetHtmlViewerScriptRuntime([](const QString&, const THtmlViewerPrepareOptions&, QString& AOut, QString& ADiag) {
    AOut = QStringLiteral("<p>ran</p>");
    ADiag = QStringLiteral("ok");
    return true;
  });
  THtmlViewerPrepareOptions O = Options(hvcpGeneric);
  O.EnableJavaScriptEngine = true;
  const QString ran = PrepareGenericHtml(html, O, R);
  SetHtmlViewerScriptRuntime(nullptr);
  EXPECT_TRUE(R.Applied);
  EXPECT_EQ(U(R.EngineName), "Internal");
  EXPECT_EQ(U(ran), U(kHead + "</head><body><p>ran</p></body></html>"));

  const THtmlViewerPrepareOptions D = DefaultHtmlViewerPrepareOptions(640);
  EXPECT_TRUE(D.ContentProfile == hvcpEmail && D.ViewportWidth == 640 && D.ViewportHeight == 1600 &&
              !D.EnableJavaScriptEngine && D.JavaScriptEngine == hjseInternal && D.JavaScriptDelayMs == 1200);
}

TEST(PrepareMail, PreprocessSteps)
{
  QString brs;
  for (int i = 0; i < 20; ++i) brs += "<br>";
  QString brs15;
  for (int i = 0; i < 15; ++i) brs15 += "<br>";
  const QString second = QStringLiteral("<!DOCTYPE html><html><body>Zwei</body></html>");
  struct {
    const char* Name;
    QString In, Out;
  } rows[] = {
      // Every trailing break goes with the white space between them.
      {"second document cut and closed", "<!doctype html><html><body>Eins" + brs + " <br/>\r\n" + second,
       "<!doctype html><html><body>Eins</body></html>"},
      {"fifteen breaks keep both documents", "<!doctype html><body>Eins" + brs15 + second,
       "<!doctype html><body>Eins" + brs15 + second},
      {"two markers: escapes decoded", "a=3Db =E2=80=99c", S(u"a=b \u2019c")},
      {"soft line breaks go", "x=3D=\r\ny =E2=80=\n=99", S(u"x=y \u2019")},
      {"a character wrapped between its bytes stays whole", "=3D=C3=\r\n=A4=E2=80=\n=93", S(u"=\u00E4\u2013")},
      {"one marker only: unchanged", "caf=C3=A9 =3D", "caf=C3=A9 =3D"},
      {"no marker: unchanged", "caf=C3=A9", "caf=C3=A9"},
      {"assignment inside a tag copied", "<p class=3D\"x\" title=AB>=E2=80=93</p>", S(u"<p class=3D\"x\" title=AB>\u2013</p>")},
      {"lone E9 read as Windows-1252", "=3D =E9 =E2=80=98", S(u"= \u00E9 \u2018")},
      {"escaped quotes around a value", "<a href=3D&quot;u&quot; title=\"3D&quot;t&quot;\"=>=E2=80=94</a>",
       S(u"<a href=\"u\" title=\"t\">\u2014</a>")},
      {"placeholder above the BMP", "a__OMBMAIL_UTF32_01f600__b", S(u"a\U0001F600b")},
      {"surrogate placeholder stays", "__OMBMAIL_UTF32_00D800__", "__OMBMAIL_UTF32_00D800__"},
      {"short placeholder stays", "__OMBMAIL_UTF32_41__x", "__OMBMAIL_UTF32_41__x"},
      {"downlevel-hidden block goes", "a<!--[if gte mso 9]><b>mso</b><![endif]-->b", "ab"},
      {"downlevel-revealed content stays", "a<!--[if !mso]><!--><i>alle</i><!--<![endif]-->b<![if !vml]>c<![endif]>d",
       "a<i>alle</i>bcd"},
      // The conditional-comment passes run only where a "[" with "if" or "endif" after it stands.
      {"conditional markers spaced and in upper case", "a<!-- [IF mso]>m<![ ENDIF ]-->b<![ IF !vml ]>c<![\tEndIf ]>d",
       "abcd"},
      {"brackets of no conditional stay", "x[i] = y[\n end]; <!-- c --><![CDATA[z]]>", "x[i] = y[\n end]; <!-- c --><![CDATA[z]]>"},
  };
  const TMailViewerMessageDto none;
  for (const auto& r : rows) EXPECT_EQ(U(PreprocessMailHtml(r.In, none)), U(r.Out)) << r.Name;
  // Long texts test for the last three steps' work on another thread, on the text as it came: the
  // steps one by one still give the result, also where the first steps change the text (a lone
  // surrogate made "?" completes a second marker).
  const QString Pad = QStringLiteral("<p>") + QStringLiteral("w ").repeated(9000) + QStringLiteral("</p>");
  const auto OneByOne = [](const QString& AIn) {
    QString T = SanitizeUtf16Text(ResolveCidReferences(SanitizeUtf16Text(CutAtSecondDoctype(AIn)), {}));
    return SanitizeUtf16Text(RemoveConditionalComments(RestoreUtf32Placeholders(RepairQuotedPrintableArtefacts(T))));
  };
  QStringList longRows;
  for (const auto& r : rows) longRows << r.In + Pad << Pad + r.In;
  longRows << Pad + QChar(char16_t(0xD800)) + QStringLiteral("=\"\" =3D");
  for (const QString& In : longRows) {
    const QString Out = PreprocessMailHtml(In, none);
    EXPECT_EQ(U(Out), U(OneByOne(In))) << U(In.left(60));
  }
  EXPECT_FALSE(PreprocessMailHtml(longRows.back(), none).contains(u"=3D"));
}

// Two different markers, wherever they stand; one, however often, or a cut one is not enough.
TEST(PrepareMail, QuotedPrintableMarkers)
{
  const struct {
    const char* In;
    bool Has;
  } rows[] = {
      {"=3D x =C2=", true},          {"=3D =3D =3D", false},         {"3D&quot;a?=\"\"", true},
      {"x=E2=80y=3D", true},         {"&quot;3D&quot;=C2=", true},   {"?=\"\"=C2", false},
      {"=E2=8=C2=", false},          {"3D&quot; 3D&quot;", false},   {"", false},
      {"a?=\"\"b=E2=80", true},
  };
  for (const auto& r : rows) EXPECT_EQ(HasQuotedPrintableArtefacts(QString::fromUtf8(r.In)), r.Has) << r.In;
}

TEST(PrepareMail, CidReferences)
{
  TMailViewerMessageDto m;
  TMailViewerAttachmentDto png;
  png.ContentId = "<Logo@X>";
  png.MimeType = " image/png ";
  png.ContentBase64 = " iVBORw0K ";
  TMailViewerAttachmentDto stored;
  stored.ContentId = "file1";
  stored.FilePath = "/tmp/a b.gif";
  TMailViewerAttachmentDto empty;
  empty.ContentId = "nothing";
  m.Attachments = {png, stored, empty};
  const QString out = ResolveCidReferences(
      "<img src=\"cid:Logo@X\"><img src=\"CID:LOGO@X\"><img src=\"cid:<logo@x>\"><img src=\"cid:file1\"><img src=\"cid:nothing\">",
      m.Attachments);
  EXPECT_EQ(U(out), "<img src=\"data:image/png;base64,iVBORw0K\"><img src=\"data:image/png;base64,iVBORw0K\">"
                    "<img src=\"data:image/png;base64,iVBORw0K\"><img src=\"/tmp/a b.gif\"><img src=\"cid:nothing\">");
}

namespace {

// Messages built by Python's email package: for each HTML body a multipart/related message with
// the body quoted-printable and, for the first, three inline images. Per body the HTML quopri decodes
// and the raw quoted-printable text; per image its Content-ID, type, raw Base64 payload and the
// bytes Python decodes (Base64 in one line).
const char* kMimeScript = R"PY(
import base64, json, quopri, sys
from email import policy
from email.message import EmailMessage
from email.parser import BytesParser
bodies = json.loads(sys.stdin.read())
out = []
for i, html in enumerate(bodies):
    msg = EmailMessage()
    msg['Subject'] = 'Fixture %d' % i
    msg.set_content(html, subtype='html', cte='quoted-printable')
    if i == 0:
        for n, cid in enumerate(['<logo@example.com>', '<LOGO2@example.com>', '<bild3@example.com>']):
            data = bytes((b * (n + 3) + n) % 256 for b in range(700 + n * 311))
            msg.add_related(data, 'image', ['png', 'gif', 'jpeg'][n], cid=cid)
    parsed = BytesParser(policy=policy.default).parsebytes(msg.as_bytes())
    entry = {'attachments': []}
    for part in parsed.walk():
        if part.get_content_type() == 'text/html':
            entry['qp'] = part.get_payload(decode=False)
            # The reference text is quopri's decoding of the part, the same as the package's.
            entry['html'] = quopri.decodestring(entry['qp'].encode('ascii')).decode('utf-8')
            assert entry['html'] == part.get_content()
        elif part.get_content_maintype() == 'image':
            entry['attachments'].append({'cid': part['Content-ID'], 'type': part.get_content_type(),
                'raw': part.get_payload(decode=False),
                'bytes': base64.b64encode(part.get_payload(decode=True)).decode()})
    out.append(entry)
print(json.dumps(out))
)PY";

struct TBody {
  const char* Html;
  // What Chromium shows in addition of the quoted-printable form: an attribute assignment in a
  // tag keeps its "=3D", so a value holding ">" ends early and its rest shows as text.
  const char* QpExtra = "";
};

const TBody kBodies[] = {
    // Inline images referred to in the three forms.
    {"<html><head><style>p{color:#333}</style></head><body class=\"mail\" style=\"margin:4px\">"
    "<p>Grüße aus Köln – „Anführung“ und ’Apostroph’ über eine Zeile, die länger ist als sechsundsiebzig Zeichen, "
    "damit Python sie weich umbricht: äöüÄÖÜß€ ✓ 😀</p><img src=\"cid:logo@example.com\" alt=\"Logo\">"
    "<p>Zweites <b>Bild</b> = groß</p><img src=\"CID:LOGO2@EXAMPLE.COM\"> <img src=\"cid:<bild3@example.com>\">"
    "<table style=\"width:100%\"><tr><td>Zelle – eins</td><td>Zelle zwei</td></tr></table></body></html>",
     "\">"},
    // Conditional comments: hidden blocks for Outlook, revealed content for everyone else.
    {"<!DOCTYPE html><html><head><!--[if gte mso 9]><xml><o:OfficeDocumentSettings><o:AllowPNG/>"
    "</o:OfficeDocumentSettings></xml><![endif]--></head><body style=\"font-family:Arial\">"
    "<!--[if mso]><table role=\"presentation\"><tr><td>Nur für Outlook</td></tr></table><![endif]-->"
    "<!--[if !mso]><!--><div class=\"x\">Für alle anderen – sichtbar</div><!--<![endif]-->"
    "<p>Text dazwischen = wichtig</p><![if !vml]><p>Ohne VML – auch sichtbar</p><![endif]>"
    "<!--[if (gte mso 9)|(IE)]></td></tr></table><![endif]--><p>Ende</p></body></html>"},
    // Newsletter-like text with entities and a long link.
    {"<div style=\"max-width:600px\"><h1>Neuigkeiten – Dezember</h1><p>Preis: 5&nbsp;€ &amp; mehr – "
    "<a href=\"https://example.com/a/very/long/path/that/needs/more/than/seventy/six/characters?x=1&amp;y=2\">hier lesen</a></p>"
    "<ul><li>Punkt eins – kurz</li><li>Punkt „zwei“</li></ul></div>"},
    // Long runs of multi-byte characters, which Python wraps between the bytes of one character.
    {"<p class=\"u\">äöüÄÖÜß€ ✓ 😀 Grüße aus Köln – „Anführung“ äöüÄÖÜß€ ✓ 😀 Grüße aus Köln – „Anführung“ "
     "äöüÄÖÜß€ ✓ 😀 Grüße aus Köln – „Anführung“ äöüÄÖÜß€ ✓ 😀 Grüße aus Köln – „Anführung“</p>"},
};

QJsonArray MimeFixtures()
{
  QJsonArray bodies;
  for (const TBody& b : kBodies) bodies.append(QString::fromUtf8(b.Html));
  const TFvToolResult r = FvTestRunTool(QStringLiteral("python3"), {QStringLiteral("-c"), QString::fromUtf8(kMimeScript)},
                                        QJsonDocument(bodies).toJson());
  EXPECT_EQ(r.ExitCode, 0) << r.Stderr.toStdString();
  return QJsonDocument::fromJson(r.Stdout).array();
}

QString Prepared(const QString& AHtml, const TMailViewerMessageDto& AMessage)
{
  THtmlViewerJavaScriptResult R;
  return PrepareMailHtml(AHtml, AMessage, DefaultHtmlViewerPrepareOptions(800), R);
}

// The innerText of each document, each in a frame of its own.
QStringList ChromiumTexts(const QStringList& ADocs)
{
  QString body;
  for (const QString& d : ADocs) body += QStringLiteral("<iframe srcdoc=\"%1\"></iframe>").arg(d.toHtmlEscaped());
  return FvTestChromiumRun(
      body, QStringLiteral("addEventListener('load', () => {"
                           " for (const f of document.querySelectorAll('iframe'))"
                           "  fvOut.push(f.contentDocument.body ? f.contentDocument.body.innerText : '');"
                           " document.getElementById('fvout').textContent = JSON.stringify(fvOut); });"));
}

}  // namespace

TEST(PrepareMail, CidImagesHoldTheBytesPythonDecodes)
{
  FV_REQUIRE_TOOL("python3");
  const QJsonArray fixtures = MimeFixtures();
  ASSERT_EQ(fixtures.size(), qsizetype(std::size(kBodies)));
  const QJsonObject first = fixtures[0].toObject();
  TMailViewerMessageDto m;
  QStringList expected;
  for (const QJsonValue v : first["attachments"].toArray()) {
    TMailViewerAttachmentDto a;
    a.ContentId = v["cid"].toString();
    a.MimeType = v["type"].toString();
    a.ContentBase64 = v["raw"].toString();
    a.IsInline = true;
    m.Attachments << a;
    expected << a.MimeType + u'|' + v["bytes"].toString();
  }
  ASSERT_EQ(m.Attachments.size(), 3);
  const QString out = Prepared(first["html"].toString(), m);
  EXPECT_FALSE(out.contains("cid:", Qt::CaseInsensitive)) << U(out);
  QStringList got;
  for (const TFvRegexMatch& x : CachedRegExMatches(out, QStringLiteral("src=\"data:([^;\"]*);base64,([^\"]*)\""))) {
    const QByteArray bytes = QByteArray::fromBase64(x.Group(out, 2).toLatin1());
    got << x.Group(out, 1) + u'|' + QString::fromLatin1(bytes.toBase64());
  }
  EXPECT_EQ(got, expected);
}

TEST(PrepareMail, ChromiumShowsTheMessageText)
{
  FV_REQUIRE_TOOL("python3");
  FV_REQUIRE_TOOL("chromium");
  const QJsonArray fixtures = MimeFixtures();
  ASSERT_EQ(fixtures.size(), qsizetype(std::size(kBodies)));
  const TMailViewerMessageDto none;
  QStringList docs;
  bool wrapped = false;
  for (const QJsonValue f : fixtures) {
    const QString html = f["html"].toString(), qp = f["qp"].toString();
    ASSERT_TRUE(HasQuotedPrintableArtefacts(qp)) << U(qp);
    wrapped = wrapped || CachedRegExIsMatch(qp, QStringLiteral("=[C-F][0-9A-F]=\n=[89AB][0-9A-F]"));
    const QString prepared = Prepared(html, none);
    // The road a viewer document takes: the preparation, then the visibility filter.
    docs << html << prepared << Prepared(qp, none) << ApplyViewportVisibilityFilter(prepared, 800);
  }
  EXPECT_TRUE(wrapped) << "some fixture has a character wrapped between its bytes";
  const QStringList shown = ChromiumTexts(docs);
  ASSERT_EQ(shown.size(), docs.size());
  for (int i = 0; i < fixtures.size(); ++i) {
    const QString want = shown[4 * i].simplified();
    EXPECT_FALSE(want.isEmpty());
    EXPECT_EQ(U(shown[4 * i + 1].simplified()), U(want)) << "decoded body " << i << "\n" << U(docs[4 * i + 1]);
    EXPECT_EQ(U(shown[4 * i + 3].simplified()), U(want)) << "filtered body " << i << "\n" << U(docs[4 * i + 3]);
    QString qpShown = shown[4 * i + 2];
    qpShown.remove(QString::fromUtf8(kBodies[i].QpExtra));
    EXPECT_EQ(U(qpShown.simplified()), U(want)) << "quoted-printable body " << i << "\n" << U(docs[4 * i + 2]);
  }
  // Gone from the text, not merely hidden.
  EXPECT_FALSE(docs[5].contains(QStringLiteral("Nur für Outlook")));
  EXPECT_FALSE(docs[6].contains(QStringLiteral("Nur für Outlook")));
}

// The newsletters as mail bodies, at the width they are prepared for and at a phone's: tidy finds
// no error in what the mail preparation makes of them, and Chromium shows the same text of each
// and of our output. Dropping form controls is on purpose in mail; in the MJML menu a sibling rule
// anchored on its checkbox then shows the links in place of the menu button at 320 px.
TEST(PrepareMailOracle, NewslettersPassTidyAndShowTheirTextInChromium)
{
  FV_REQUIRE_TOOL("tidy");
  FV_REQUIRE_TOOL("chromium");
  QStringList paths;
  QDirIterator it(QStringLiteral(FV_SOURCE_DIR "/html/css/tests/data/newsletters"), {QStringLiteral("*.html")}, QDir::Files);
  while (it.hasNext()) paths << it.next();
  paths.sort();
  ASSERT_GE(paths.size(), 40);
  const TMailViewerMessageDto none;
  QStringList docs;
  for (const QString& p : paths) {
    const QString in = QString::fromUtf8(FvTestReadFile(p));
    const QString out = Prepared(in, none);
    const TFvToolResult r = FvTestRunTool(QStringLiteral("tidy"), {QStringLiteral("-q"), QStringLiteral("-e")}, out.toUtf8());
    EXPECT_LT(r.ExitCode, 2) << U(p) << ": " << r.Stderr.toStdString();
    EXPECT_FALSE(r.Stderr.contains("Error:")) << U(p) << ": " << r.Stderr.toStdString();
    docs << in << out;
  }
  const QStringList intended = {QStringLiteral("320 mjml-navbar.html")};
  for (const int width : {320, 800}) {
    QString body;
    for (const QString& d : docs)
      body += QStringLiteral("<iframe style=\"width:%1px;height:400px;border:0\" srcdoc=\"%2\"></iframe>").arg(width).arg(d.toHtmlEscaped());
    const QStringList shown = FvTestChromiumRun(
        body, QStringLiteral("addEventListener('load', () => {"
                             " for (const f of document.querySelectorAll('iframe'))"
                             "  fvOut.push(f.contentDocument.body ? f.contentDocument.body.innerText : '');"
                             " document.getElementById('fvout').textContent = JSON.stringify(fvOut); });"),
        width + 100);
    ASSERT_EQ(shown.size(), docs.size()) << width;
    int same = 0;
    for (int i = 0; i < paths.size(); ++i) {
      const QString name = QStringLiteral("%1 %2").arg(width).arg(QFileInfo(paths[i]).fileName());
      const QString in = shown[2 * i].simplified(), out = shown[2 * i + 1].simplified();
      same += in == out;
      if (intended.contains(name)) {
        if (in != out) std::printf("intended: %s differs, its menu checkbox dropped\n", qPrintable(name));
        continue;
      }
      EXPECT_FALSE(in.isEmpty()) << U(name);
      EXPECT_EQ(U(out), U(in)) << U(name);
    }
    std::printf("mail preparation at %d px: Chromium shows the same text for %d of %lld newsletters\n", width, same,
                static_cast<long long>(paths.size()));
  }
}
