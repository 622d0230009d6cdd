// The repair of tag soup: its decisions on a table of small cases, and over tag-soup fixtures the
// judgement of two peers: tidy reports no error on the output, and headless Chromium shows the
// same text for input and output (white space normalised), except what the repair removes on
// purpose (named per fixture).

#include "html/load/FvHtml.Repair.h"

#include "platform/testing/FvTestUtil.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

namespace {

std::string U(const QString& AText) { return AText.toStdString(); }

}  // namespace

TEST(Repair, Decisions)
{
  // Long text around small changes: the tags a later pass looks for lie right after a change or
  // far behind it.
  const QString Pad = QStringLiteral("w") + QStringLiteral(" w").repeated(200);
  struct {
    const char* Name;
    QString In, Out;
    bool KeepForms = false;
  } rows[] = {
      {"blank gives empty", " \r\n ", ""},
      {"bold across a paragraph end", "<b><p>x</b>y", "<b><p>x</p></b><p>y</p>"},
      {"second anchor closes the first and re-opens", "<a href=1>a<b>b<a href=2>c",
       "<a href=1>a<b>b</b></a><b><a href=2>c</a></b>"},
      {"div in tbody gets a row and a cell", "<table><tbody><div>x</div></tbody></table>",
       "<table><tbody><tr><td><div>x</div></td></tr></tbody></table>"},
      {"span in tbody gets a row and a cell", "<table><tbody><span>x</span></tbody></table>",
       "<table><tbody><tr><td><span>x</span></td></tr></tbody></table>"},
      {"text in a row gets a cell", "<table><tr>text</tr></table>", "<table><tr><td>text</td></tr></table>"},
      {"text in a table stays", "<table>text<tr><td>x</td></tr></table>", "<table>text<tr><td>x</td></tr></table>"},
      {"stray end tag dropped, open one closed", "</i>x<b>y", "x<b>y</b>"},
      // Without a table the structure pass only drops end tags: those of elements closed before.
      {"end tags of closed elements dropped", "<div>a</span>b<x-a>c<x-b>d</x-a>e</x-b>f</p>g</div>",
       "<div>ab<x-a>c<x-b>d</x-b></x-a>efg</div>"},
      {"end tags of closed elements dropped beside a table", "<table><tr><td>t</td></tr></table><div>a</span>b<x-a>c<x-b>d</x-a>e</x-b>f</p>g</div>",
       "<table><tr><td>t</td></tr></table><div>ab<x-a>c<x-b>d</x-b></x-a>efg</div>"},
      // As the parser does; the list item's last child is then the empty paragraph.
      {"paragraph end with none open makes an empty one", "<ul><li><p>a<dl><dt>b</dt></dl></p></li></ul>",
       "<ul><li><p>a</p><dl><dt>b</dt></dl><p></p></li></ul>"},
      {"forms dropped for mail", "<form action=x><input name=a>t<select><option>o</option></select></form>", " t o "},
      {"forms kept for generic", "<form><input name=a></form>", "<form><input name=a></form>", true},
      {"tracking pixel goes", "a<img src=\"//t.example.com/pixel.gif\" width=\"1\" height=\"1px\">b", "a b"},
      {"two pixels wide stays", "<img src=\"//t.example.com/pixel.gif\" width=\"2\" height=\"1\">",
       "<img src=\"//t.example.com/pixel.gif\" width=\"2\" height=\"1\">"},
      {"template table centred", "<table id=\"contentTableOuter\"><tr><td id=contentCell>x</td></tr></table>",
       "<table id=\"contentTableOuter\" align=\"center\"><tr><td id=contentCell align=\"center\">x</td></tr></table>"},
      {"own align kept", "<table id=templateTable align=left></table>", "<table id=templateTable align=left></table>"},
      // The text of a pre-formatted block is its content: only the runs around it fold.
      {"white space runs kept in pre", "<pre>a\n\n  b\nc</pre>", "<pre>a\n\n  b\nc</pre>"},
      {"pre kept, text around folded", "<p>x \n\n y</p><pre>\n  def f():\n\n      return 1\n</pre>  <p>z</p>",
       "<p>x y</p><pre>\n  def f():\n\n      return 1\n</pre> <p>z</p>"},
      // Names beyond ASCII are counted on the stack in their Unicode lower case, and matched as
      // written (ASCII letters folded only).
      {"non-ASCII name closed by its end tag", "<d\u00C4>x</d\u00C4>y", "<d\u00C4>x</d\u00C4>y"},
      {"non-ASCII name closed at the end", "<d\u00C4>x<b>y", "<d\u00C4>x<b>y</b></d\u00C4>"},
      {"other case beyond ASCII is another name", "<d\u00C4>x</d\u00E4>y", "<d\u00C4>xy</d\u00C4>"},
      {"quoted tag name becomes span", "<p\"\">x</p\">", "<span>x</span>"},
      {"quoted tag name in upper case with digits", "<H1-X:2'>x</H1-X:2'>", "<span>x</span>"},
      // Letters that match ASCII ones caselessly start and continue a name too.
      {"quoted tag name with a long s", "<\u017Fpan\">x</\u017Fpan\">", "<span>x</span>"},
      {"quoted tag name with a Kelvin sign", "<p\u212A\">x</p>", "<span>x</span>"},
      {"office markup", "<p>a<o:p>&nbsp;</o:p></p><v:shape><v:fill/>i</v:shape>", "<p>a&nbsp;</p> "},
      {"conditional comment for vml", "a<!--[if gte mso 9]><xml>x</xml><![endif]-->b<![if !vml]>c<![endif]>",
       "a bc"},
      {"document level", "<!DOCTYPE html><html><head><title>T</title></head><body>x</body></html>", " x "},
      {"image map", "<img src=a.png usemap=\"#m\"><map name=m><area href=x></map>", "<img src=a.png> "},
      // Passes behind a test for the text they need, written in upper case.
      {"office namespace declaration", "<div XMLNS:O=\"urn:o\" class=a>x</div>", "<div class=a>x</div>"},
      {"style text after the tag", "<STYLE> TYPE=\"text/css\" ID='s'>p{}</STYLE>x", "<STYLE>p{}</style>x"},
      {"font faces", "<STYLE>@FONT-FACE{font-family:A}</STYLE>x", " x"},
      {"unsubscribe split over two anchors", "<a href=1>UNSUB</a> <a href=2>scribe</a>",
       "<a href=1>UNSUB </a><a href=2>scribe</a>"},
      {"span around a table unwrapped", "<SPAN class=a>\n<TABLE><tr><td>x</td></tr></table> </span>y",
       "<TABLE><tr><td>x</td></tr></table> y"},
      {"span with a bracket in an attribute around a table", "<span title=\"a<b\"> <table><tr><td>x</td></tr></table></span>",
       "<table><tr><td>x</td></tr></table>"},
      {"template ids in upper case", "<TABLE ID=TEMPLATETABLE><tr><td id=\"CONTENTCELL\">x</td></tr></table>",
       "<TABLE ID=TEMPLATETABLE align=\"center\"><tr><td id=\"CONTENTCELL\" align=\"center\">x</td></tr></table>"},
      {"style text after a tag written with a long s", "<\u017Ftyle>\n type=\"text/css\">p{}</style>x", "<\u017Ftyle>p{}x"},
      {"two namespace declarations", "<div xmlns:O=\"u\" XMLNS:v='w'>x</div>", "<div>x</div>"},
      {"zero line height", "<p style=\"line-height:0px;color:red\">x</p>", "<p style=\"line-height:1.25em;color:red\">x</p>"},
      // The carried anchor is closed again by the balancing at the cell's end.
      {"anchor before a table",
       "<table><tr><td><a href=u>one</a></td></tr></table><table><tr><td>two</td></tr></table>",
       "<table><tr><td><a href=u>one</a></td></tr></table><table><tr><td>two</td></tr></table>"},
      {"anchor before table ends without a new table",
       "<table><tr><td><a href=u>one</a> </td></tr></table> x", "<table><tr><td><a href=u>one</a> </td></tr></table> x"},
      {"cell end alone in a row goes", "<table><TR class=r> </TD>\n</Tr></table>", "<table><tr class=r></tr></table>"},
      // An anchor's end right after a block's start or end tag goes (the anchor runs on).
      {"anchor end after a block start", "<a href=1>x<DIV class=d> </a> <a href=2>y</a></div>",
       "<a href=1>x<DIV class=d> </div></a><DIV class=d><a href=2>y</a></div>"},
      {"anchor end after a block end", "<div><a href=1>x</Section>\n</a><span>y</span></div>",
       "<div><a href=1>x\n<span>y</span></a></div>"},
      {"anchor end after a block end, another anchor next", "<a href=1><div>x</div></a><a href=2>y</a>",
       "<a href=1><div>x</div></a><a href=2>y</a>"},
      {"tags after a change at the start", "<script>s</script><meta name=a>" + Pad + "<link rel=x>", " " + Pad + " "},
      {"tags after a change in the middle", Pad + "<title>t</title><form action=x>" + Pad, Pad + " " + Pad},
      {"tag after a change at the end", Pad + "<!--c--><meta x>", Pad + " "},
      // A word a later pass asks for, made by an earlier one that drops what stood inside it.
      {"word joined by the namespace pass", Pad + "<table><tr><td id=\"content xmlns:o='a'Cell\">x</td></tr></table>",
       Pad + "<table><tr><td id=\"contentCell\" align=\"center\">x</td></tr></table>"},
      {"word joined by the image map pass", "<table><tr><td id=\"content usemap='#m'Cell\">x</td></tr></table>" + Pad,
       "<table><tr><td id=\"contentCell\" align=\"center\">x</td></tr></table>" + Pad},
  };
  for (const auto& r : rows) EXPECT_EQ(U(RepairHtml(r.In, r.KeepForms)), U(r.Out)) << r.Name;
}

TEST(Repair, PassesFindTheirTagsInEveryForm)
{
  // Each pass is tried only where the text holds what its matches start with: written in other
  // cases, with a long s or a Kelvin sign, unquoted or single-quoted, inside attribute values,
  // comments and CDATA, and as escaped text that holds no tag.
  struct {
    const char* Name;
    QString In, Out;
  } rows[] = {
      {"script in upper case", "a<SCRIPT type=x>s</SCRIPT>b", "a b"},
      {"script with a long s", "a<\u017Fcript>s</script>b", "a b"},
      // The caseless name matches, the word end after the Kelvin sign does not: the tag stays.
      {"link with a Kelvin sign", "a<lin\u212A rel=x>b", "a<lin\u212A rel=x>b</lin\u212A>"},
      {"pixel source with a Kelvin sign", "<img src='//x.example/TRAC\u212A.gif' width=1 height=1>x", " x"},
      {"escaped tags stay text", "&lt;script&gt;s&lt;/script&gt;&lt;meta&gt;", "&lt;script&gt;s&lt;/script&gt;&lt;meta&gt;"},
      {"entity right before a tag", "&amp;<META name=a>b", "&amp; b"},
      {"nested script starts", "<script><script>s</script>x</script>y", " xy"},
      {"document tags in mixed case, out of order", "</BODY>a<Html lang=x>b<body>c</html>", " a b c "},
      {"head in upper case", "<HEAD><TITLE>t</TITLE></HEAD>x", " x"},
      {"two doctypes", "<!DOCTYPE html><!doctype x>y", " y"},
      // The comment starts inside the value; what is left ends in an open tag, which is dropped.
      {"comment in an attribute value", "<p title='<!--'>x</p>-->y", ""},
      {"comment in upper-case conditional", "a<!--[IF mso]>m<![ENDIF]-->b", "a b"},
      {"meta inside CDATA", "<![CDATA[<meta x>]]>y", "<![CDATA[ ]]>y"},
      {"single-quoted pixel", "<IMG SRC='//t.example.com/PIXEL.gif' WIDTH='0' HEIGHT=0>x", " x"},
      {"unquoted hidden image style stays", "<img src=a style=display:none>x", "<img src=a style=display:none>x"},
      {"single-quoted hidden image style", "<Img src=a STYLE='Display : None'>x", " x"},
      {"form controls in upper case", "<FORM><TEXTAREA>t</TEXTAREA><OPTGROUP><OPTION>o</OPTION></OPTGROUP></FORM>", " t o "},
      {"map and area in upper case", "<MAP name=m><AREA href=x></MAP>y<AREA>", " y "},
      {"office prefix in upper case", "<O:P>a</O:P><ST1:place>b</ST1:PLACE>c</W:x>", "a c "},
      {"line height in upper case", "<p STYLE='LINE-HEIGHT:0'>x</p>", "<p STYLE='line-height:1.25em;'>x</p>"},
      {"usemap in mixed case", "<img src=a UseMap='#m'>", "<img src=a>"},
      {"container wrapper in upper case", "<DIV CLASS='HEADER-CONTAINER-WRAPPER'> </DIV>x", "x"},
      {"unsubscribe with a long s", "<a href=1>Un\u017Fub</a> <a href=2>scribe</a>", "<a href=1>Un\u017Fub </a><a href=2>scribe</a>"},
      {"empty row in upper case", "<table><TR>\n</TD></TR></table>", "<table><tr></tr></table>"},
  };
  for (const auto& r : rows) EXPECT_EQ(U(RepairHtml(r.In, false)), U(r.Out)) << r.Name;
}

TEST(Repair, TagsAtEveryPlaceOfLongerTexts)
{
  // The probe bins the "<"s sixteen units a step: two removed tags at every place, one after
  // the other in the same step or the next.
  const auto X = [](qsizetype ALength) { return QString(ALength, u'x'); };
  for (qsizetype A = 0; A <= 40; ++A)
    for (qsizetype B = 1; B <= 20; ++B) {
      const QString In = X(A) + QStringLiteral("<SCRIPT>s</SCRIPT>") + X(B) + QStringLiteral("<Meta a>") + X(3);
      ASSERT_EQ(U(RepairHtml(In, false)), U(X(A) + u' ' + X(B) + u' ' + X(3))) << A << " " << B;
    }
}

TEST(Repair, LongTextsFindTheirWords)
{
  // Long texts look for the words some passes need on another thread, from the text as it came;
  // a pass before the first look may make a word ("line-height" out of two halves) or take one.
  const QString Pad = QStringLiteral("<p>") + QStringLiteral("w ").repeated(9000) + QStringLiteral("w</p>");
  const QString rows[] = {
      "<p STYLE='LINE-HEIGHT:0'>x</p>",
      "<p style='line-<o:p></o:p>height:0'>x</p>",
      "<p style='<o:p>line-height:0</o:p>'>x</p>",
      "<img src=a UseMap='#m'>",
      "<DIV CLASS='HEADER-CONTAINER-WRAPPER'> </DIV>x",
      "<a href=1>Un\u017Fub</a> <a href=2>scribe</a>",
      "<table id=templateTable><tr><td id=contentCell>x</td></tr></table>",
      "<style>@font-face{font-family:x}</style><p>y</p>",
      "<html xmlns:o='urn:x'><body>z</body></html>",
  };
  ASSERT_GE(Pad.size(), 16384);
  for (const QString& r : rows) EXPECT_EQ(U(RepairHtml(r + Pad, false)), U(RepairHtml(r, false) + Pad)) << U(r);
}

TEST(Repair, LongTextsTokenizeInPieces)
{
  // A long text is tokenized in pieces cut at a tag's "<" near its middle; where the cut falls
  // inside style text, an attribute value or a tag, the tokens are those of the whole text. The
  // middle's repair is the same between two inert paragraphs, short or long.
  const auto Para = [](qsizetype ALength) { return QStringLiteral("<p>") + QString(ALength - 7, u'w') + QStringLiteral("</p>"); };
  struct {
    const char* Name;
    QString Middle, Cut;  // the text the middle is cut before
  } rows[] = {
      {"inside style text", "<style>p{x:1}<a><b>fake</style><p>y</p>", "<a>"},
      {"inside an attribute value", "<p title=\"x <a href=y>\">z<b>t</p>", "<a href"},
      {"inside a tag", "<div <a class=q>r</div>", "<a class"},
      {"at a tag", "<div><b>one<i>two</div>three", "<i>"},
      {"at an end tag's name", "<b>one</b><table><tr><td>x</table>", "<td>"},
  };
  for (const auto& r : rows) {
    const QString A = Para(30000);
    const qsizetype At = A.size() + r.Middle.indexOf(r.Cut);
    const QString Long = A + r.Middle + Para(2 * At - A.size() - r.Middle.size());
    ASSERT_EQ(Long.size() / 2, At) << r.Name;
    const QString Short = Para(20) + r.Middle + Para(20);
    const QString Mid = RepairHtml(r.Middle, false);
    ASSERT_EQ(U(RepairHtml(Short, false)), U(Para(20) + Mid + Para(20))) << r.Name;
    EXPECT_EQ(U(RepairHtml(Long, false)), U(A + Mid + Long.mid(A.size() + r.Middle.size()))) << r.Name;
  }
}

TEST(Repair, RemovalsTogetherAsOneByOne)
{
  // The removals run together on the text before the first of them; where their matches meet,
  // the result is still that of the passes one after another.
  const QString Pad = QStringLiteral("w") + QStringLiteral(" w").repeated(50);
  struct {
    const char* Name;
    QString In, Out;
  } rows[] = {
      {"script and title inside the head", "<head><script>a</script><title>t</title></head>" + Pad, " " + Pad},
      {"comment holding a head end", "<head><!--</head>-->y</head>x<meta a>", " x "},
      {"meta inside a comment", "<!--<meta x>-->y<meta z>" + Pad + "<link q>", " y " + Pad + " "},
      {"meta inside a link's value", "<link title='<meta x>' rel=a>b", " b"},
      {"link around a whole meta", "<link title=\"<meta x\"><meta y>" + Pad, ""},
      {"tag name run on, a removal after it", "<metax><!--c--><meta>" + Pad, "<metax> " + Pad + "</metax>"},
      {"script end inside a comment", "<script>a<!--</script>-->b</script>c", " -->bc"},
      {"comment start inside a script", "<script>a<!--b</script>c-->d<meta>", " c-->d "},
      {"form end inside a comment", "<form><!--</form>--></form>x<input>", " x "},
      {"doctype inside the head", "<head><!doctype x><meta></head>y<html>", " y "},
  };
  for (const auto& r : rows) EXPECT_EQ(U(RepairHtml(r.In, false)), U(r.Out)) << r.Name;
}

namespace {

struct TSoup {
  const char* Name;
  QString Html;
  // Text that the repair removes on purpose and that is therefore left out of the comparison.
  QStringList Removed;
  // Chromium moves stray table content in front of the table; the repair keeps it where it was
  // written, in a made-up cell. Then only the words are compared, not their order.
  bool Reordered = false;
};

const TSoup kSoups[] = {
    {"mail body", "<html><head><title>Newsletter</title><style>p{color:red}</style></head><body>"
                  "<p>Hallo <b>Anna,<p>hier die <i>News</b> der Woche</i><br>Gruß"
                  "<img src=\"https://t.example.com/track/open.gif\" width=1 height=1></body></html>",
     {"Newsletter"}},
    {"truncated", "<div><p>Erster Absatz<ul><li>eins<li>zwei<table><tr><td>Zelle", {}},
    {"mis-nested", "<b>fett <i>beides</b> kursiv</i> normal <u><s>x</u>y</s>", {}},
    {"office", "<p class=MsoNormal>Text<o:p></o:p></p><!--[if gte mso 9]><xml><o:OfficeDocumentSettings>"
               "</o:OfficeDocumentSettings></xml><![endif]--><p class=MsoNormal><span lang=DE>Mehr</span><o:p>&nbsp;</o:p></p>",
     {}},
    {"stray anchors and table content",
     "<table><tbody><a href=x>Link</a><tr><td>Zelle</td></tr><div>Block</div></tbody></table>"
     "<table><tr>lose Zeile<td>c</td></tr></table></a>Ende",
     {},
     true},
    {"image map", "<img src=m.png usemap=\"#karte\"><map name=karte><area shape=rect coords=0,0,1,1 href=a></map>Nach", {}},
    {"second document", "<html><body><p>Erstes</p></body></html><html><body><p>Zweites</p></body></html>", {}},
};

QString Normalised(const QString& AText, const TSoup& ASoup)
{
  QString T = AText;
  for (const QString& R : ASoup.Removed) T.replace(R, QString());
  T = T.simplified();
  if (!ASoup.Reordered) return T;
  QStringList Words = T.split(u' ');
  Words.sort();
  return Words.join(u' ');
}

// The innerText of each document, each loaded in its own frame so one's soup cannot leak into
// the next.
QStringList ChromiumTexts(const QStringList& ADocs)
{
  QString body;
  for (const QString& d : ADocs)
    body += QStringLiteral("<iframe srcdoc=\"%1\"></iframe>").arg(d.toHtmlEscaped());
  return FvTestChromiumRun(
      body, QStringLiteral("addEventListener('load', () => {"
                           " for (const f of document.querySelectorAll('iframe'))"
                           "  fvOut.push(f.contentDocument.body ? f.contentDocument.body.innerText : '');"
                           " document.getElementById('fvout').textContent = JSON.stringify(fvOut); });"));
}

}  // namespace

TEST(Repair, TidyAcceptsTheOutput)
{
  FV_REQUIRE_TOOL("tidy");
  for (const TSoup& s : kSoups) {
    const QString out = RepairHtml(s.Html, false);
    const QString doc = QStringLiteral("<!DOCTYPE html><html><head><title>t</title></head><body>%1</body></html>").arg(out);
    const TFvToolResult r = FvTestRunTool(QStringLiteral("tidy"), {QStringLiteral("-q"), QStringLiteral("-e")}, doc.toUtf8());
    EXPECT_LT(r.ExitCode, 2) << s.Name << ": " << r.Stderr.toStdString() << "\n" << U(out);
    EXPECT_FALSE(r.Stderr.contains("Error:")) << s.Name << ": " << r.Stderr.toStdString();
  }
}

TEST(Repair, ChromiumShowsTheSameText)
{
  FV_REQUIRE_TOOL("chromium");
  QStringList docs;
  for (const TSoup& s : kSoups) docs << s.Html << RepairHtml(s.Html, false);
  const QStringList shown = ChromiumTexts(docs);
  ASSERT_EQ(shown.size(), docs.size());
  for (size_t i = 0; i < std::size(kSoups); ++i)
    EXPECT_EQ(U(Normalised(shown[int(2 * i)], kSoups[i])), U(Normalised(shown[int(2 * i + 1)], kSoups[i])))
        << kSoups[i].Name << "\n" << U(docs[int(2 * i + 1)]);
}
