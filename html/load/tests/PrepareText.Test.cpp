// The text steps of preparation: escaping, the plain-text documents, plain-text detection, the
// reflow of flattened fragments, the fallback document and the office clean-ups; the plain-text
// documents judged by what headless Chromium shows of them.

#include "html/load/FvHtml.PrepareText.h"

#include "html/dom/FvHtml.RegexPool.h"

#include "platform/testing/FvTestUtil.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>


namespace {

// Texts compared as UTF-8 so that a failure shows them readably.
std::string U(const QString& AText) { return AText.toStdString(); }

const QString kFlowHead = QStringLiteral(
    "<html><head><meta charset=\"utf-8\"></head><body style=\"font-family:Segoe UI, Arial, sans-serif; "
    "font-size:14px; margin:16px;\">");
const QString kFlowTail = QStringLiteral("</body></html>");
const QString kEmptyLine = QStringLiteral("<div style=\"min-height:1.35em;\">&#160;</div>");
const QString kFallbackMessage = QStringLiteral("HTML-Inhalt konnte nicht direkt dargestellt werden.");

QString S(const char16_t* A) { return QString::fromUtf16(A); }

int Count(const QString& AText, const QString& ASub) { return int(AText.count(ASub)); }

}  // namespace

TEST(PrepareText, SanitizeReplacesOnlyUnpairedSurrogates)
{
  struct {
    const char* Name;
    QString In, Out;
  } rows[] = {
      {"lone low", S(u"a\xDC00" "b"), "a?b"},
      {"high at end", S(u"ab\xD83D"), "ab?"},
      {"high before letter", S(u"\xD83Dx"), "?x"},
      {"valid pair", S(u"x\xD83D\xDE00y"), S(u"x\xD83D\xDE00y")},
      {"pair after lone high", S(u"\xD83D\xD83D\xDE00"), S(u"?\xD83D\xDE00")},
  };
  for (const auto& r : rows) EXPECT_EQ(U(SanitizeUtf16Text(r.In)), U(r.Out)) << r.Name;
  // Long texts are skipped in blocks of 64 units: pairs and lone halves at and across a block's edge.
  const QString pad(63, u'a'), pair = S(u"\xD83D\xDE00");
  struct {
    const char* Name;
    QString In, Out;
  } longRows[] = {
      {"pair across a block edge", pad + pair + pad, pad + pair + pad},
      {"lone low first in a block", pad + u'b' + S(u"\xDC00") + pad, pad + u'b' + u'?' + pad},
      {"lone high last in a block", pad + S(u"\xD83D") + pad + pad, pad + u'?' + pad + pad},
      {"lone high in the third block", pad + pad + pad + S(u"\xD83D") + u'z', pad + pad + pad + u'?' + u'z'},
      {"clean long text", pad + pad + pad, pad + pad + pad},
  };
  for (const auto& r : longRows) EXPECT_EQ(U(SanitizeUtf16Text(r.In)), U(r.Out)) << r.Name;
  const QString clean = QStringLiteral("nothing to mend");
  EXPECT_EQ(SanitizeUtf16Text(clean).constData(), clean.constData()) << "a clean text is not copied";
}

// A long text found clean is known again by its block: a copy changed afterwards, or the text
// itself changed in place, must be scanned again all the same.
TEST(PrepareText, SanitizeKnowsOnlyTheUnchangedCleanText)
{
  QString clean(8192, u'a');
  EXPECT_EQ(SanitizeUtf16Text(clean).constData(), clean.constData());
  QString copy = clean;
  copy[100] = QChar(0xD800);
  EXPECT_EQ(SanitizeUtf16Text(copy).at(100), u'?') << "a changed copy";
  EXPECT_EQ(SanitizeUtf16Text(clean).constData(), clean.constData()) << "the clean text again";
  clean[7] = QChar(0xDC00);
  EXPECT_EQ(SanitizeUtf16Text(clean).at(7), u'?') << "the clean text changed in place";
  const QString mended = SanitizeUtf16Text(clean);
  EXPECT_EQ(U(mended), U(QString(7, u'a') + u'?' + QString(8184, u'a')));
  EXPECT_EQ(SanitizeUtf16Text(mended).constData(), mended.constData()) << "a mended text is clean";
}

TEST(PrepareText, EscapingAndFlowingDocument)
{
  EXPECT_EQ(U(HtmlEscapeText(QStringLiteral("<b> & \"q\" 'a' &lt;"))), U(QStringLiteral("&lt;b&gt; &amp; \"q\" 'a' &amp;lt;")));
  EXPECT_EQ(U(EscapeTextExpandingTabs(QStringLiteral("a\t<"))), U(QStringLiteral("a    &lt;")));
  EXPECT_EQ(U(PlainTextToHtmlDocument(QString())), U(kFlowHead + kFlowTail));
  EXPECT_EQ(U(PlainTextToHtmlDocument(QStringLiteral("a\r\nb\nc\rd"))), U(kFlowHead + QStringLiteral("a<br/>b<br/>c\rd") + kFlowTail));
}

TEST(PrepareText, MailDocumentLines)
{
  const QString doc = PlainTextToMailHtmlDocument(QStringLiteral("one\n\n\n\n\n\ntwo\n   \nthree\tx\n"));
  EXPECT_TRUE(doc.startsWith(QStringLiteral("<html><head><meta charset=\"utf-8\"></head><body style=\"margin:10px; "
                                            "background:#ffffff; color:#000000; font-family:Calibri, 'Segoe UI', "
                                            "Arial, sans-serif; font-size:11pt; line-height:1.35;\">")));
  EXPECT_TRUE(doc.endsWith(QStringLiteral("</div></body></html>")));
  // Five empty lines give two blocks, the line of spaces one more; the final break adds none.
  EXPECT_EQ(Count(doc, kEmptyLine), 3);
  EXPECT_TRUE(doc.contains(QStringLiteral(">three    x</div>")));
  EXPECT_EQ(Count(doc, QStringLiteral("white-space:pre-wrap")), 3);
  // CR LF, LF CR and a lone CR all end a line.
  EXPECT_EQ(Count(PlainTextToMailHtmlDocument(QStringLiteral("a\r\nb\n\rc\rd")), QStringLiteral("pre-wrap")), 4);
}

TEST(PrepareText, PlainTextAndTagCount)
{
  struct {
    const char* Name;
    QString In;
    bool Plain;
  } rows[] = {
      {"empty", "", false},
      {"blanks", " \r\n\t", false},
      {"ampersand", "Tom & Jerry", true},
      {"comparison", "if x < y then", true},
      {"bold", "a <b>bold</b> word", false},
      {"comment", "<!-- note -->", false},
      {"closing tag", "text</p>", false},
      {"digit after less-than", "a <3 b>", true},
  };
  for (const auto& r : rows) EXPECT_EQ(IsPlainText(r.In), r.Plain) << r.Name;
  EXPECT_EQ(CountHtmlTags(QStringLiteral("  <P>x</p><BR/>  ")), 3);
}

TEST(PrepareText, FlattenedFragmentTest)
{
  struct {
    const char* Name;
    QString In;
    bool Flat;
  } rows[] = {
      {"url in text", "Read more at https://example.org today", true},
      {"plus entity", "1 &#43; 1", true},
      {"vml rule", "v\\:* {BEHAVIOR:URL(#default#VML)} text", true},
      {"two tags and url", "<span>see http://x.org</span>", true},
      {"three tags", "<p><span>http://x.org</span></p>", false},
      {"link with href", "<a href=\"http://x.org\">x</a>", false},
      {"no marker", "just words", false},
      {"empty", "  ", false},
  };
  for (const auto& r : rows) EXPECT_EQ(IsFlattenedTextFragment(r.In), r.Flat) << r.Name;
}

TEST(PrepareText, ReflowOfFlattenedText)
{
  struct {
    const char* Name;
    QString In, Out;
  } rows[] = {
      {"leading style rules go", "p.x, .y { color: red } Hello there", "Hello there"},
      {"brace group without colon stays", "a { b } rest", "a { b } rest"},
      {"long capitalised word starts a paragraph", "End here. Danach geht es weiter",
       "End here.\r\n\r\nDanach geht es weiter"},
      {"short capitalised word stays", "End here. Die Zeit", "End here. Die Zeit"},
      {"url on its own line", "Mehr unter https://x.org/a heute", "Mehr unter\r\nhttps://x.org/a heute"},
      {"tags and double-escaped entities", "a<br>b &amp;lt;c&amp;gt; 1&#43;1", "a b <c> 1+1"},
      {"dashes make paragraphs", "eins -- zwei", "eins\r\n\r\nzwei"},
      {"salutation line", "Hallo Sehr geehrte Frau Muster, wir", "HalloSehr geehrte Frau Muster,\r\n\r\n wir"},
      {"blank runs shrink", "a  \t b", "a b"},
  };
  for (const auto& r : rows) EXPECT_EQ(U(ReflowFlattenedText(r.In)), U(r.Out)) << r.Name;
}

TEST(PrepareText, FallbackDocument)
{
  const QString message = kFlowHead + kFallbackMessage + kFlowTail;
  EXPECT_EQ(U(BuildFallbackTextDocument(QStringLiteral(" \r\n "))), U(message));
  EXPECT_EQ(U(BuildFallbackTextDocument(QStringLiteral("<html><body><script>x()</script></body></html>"))), U(message));
  // Plain text takes the mail-like form.
  EXPECT_EQ(U(BuildFallbackTextDocument(QStringLiteral("a & b"))), U(PlainTextToMailHtmlDocument(QStringLiteral("a & b"))));

  struct {
    const char* Name;
    QString In, Body;
  } rows[] = {
      {"two bodies", "<body>one</body><body>two</body>", "one<br/>two"},
      {"hidden in capitals goes", "<div aria-hidden=\"TRUE\">x</div><p>kept</p>", "kept"},
      {"hidden false stays", "<span aria-hidden='false'>seen</span>", "seen"},
      {"head, style and comment go", "<head><title>t</title></head><style>p{}</style><!-- c --><p>a &amp;amp; b</p>",
       "a &amp; b"},
      {"breaks and blocks", "<p>one</p><p>two<br>three</p>", "one<br/> two<br/>three"},
  };
  for (const auto& r : rows) EXPECT_EQ(U(BuildFallbackTextDocument(r.In)), U(kFlowHead + r.Body + kFlowTail)) << r.Name;
}

TEST(PrepareText, StyleBlocksHeadAndBody)
{
  EXPECT_EQ(U(ExtractStyleBlocks(QStringLiteral("<style>a{}</style>x<STYLE media=print>b{}</STYLE><style>open"))),
            U(QStringLiteral("<style>a{}</style>\r\n<STYLE media=print>b{}</STYLE>\r\n")));
  EXPECT_EQ(U(ExtractStyleBlocks(QStringLiteral("<styles>x</style><style\n>c{}</style>"))),
            U(QStringLiteral("<style\n>c{}</style>\r\n")));
  // Many unclosed style tags: one pass, nothing found.
  EXPECT_EQ(ExtractStyleBlocks(QStringLiteral("<style>").repeated(200000)), QString());
  EXPECT_EQ(U(HeadHtmlWithCharset(QStringLiteral("<HTML><HEAD><title>T</title></HEAD><body>"))),
            U(QStringLiteral("<HEAD><title>T</title></HEAD>")));
  EXPECT_EQ(U(HeadHtmlWithCharset(QStringLiteral("<body><style>p{}</style>"))),
            U(QStringLiteral("<head><meta charset=\"utf-8\"><style>p{}</style>\r\n</head>")));

  struct {
    const char* Name;
    QString In, Out;
  } rows[] = {
      {"no body", "<p>x</p>", "<p>x</p>"},
      {"attributes", "<BODY class=a>in</Body>", "in"},
      {"greater-than in attribute cuts early", "<body title=\"a>b\">in</body>", "b\">in"},
      {"bodyguard counts", "<bodyguard>x</body>", "x"},
      {"unclosed", "<body>rest", "rest"},
      {"no closing bracket", "<body", "<body"},
  };
  for (const auto& r : rows) EXPECT_EQ(U(ExtractBodyInnerHtml(r.In)), U(r.Out)) << r.Name;
}

TEST(PrepareText, OfficeCleanUp)
{
  struct {
    const char* Name;
    QString In, Out;
  } rows[] = {
      {"conditional comment", "a<!--[if mso]>x<![endif]-->b", "a b"},
      {"paragraph content stays", "<o:p>kept</o:p>", "kept"},
      {"empty paragraph goes", "x<o:p></o:p>y", "xy"},
      {"other office element goes", "x<o:shapelayout>y</o:shapelayout>z", "x z"},
      {"shape tags go, text stays", "<v:shape id=1>in</v:shape>", " in "},
      {"word tags", "<w:wrap/>t", " t"},
      {"xml island and declaration", "<?xml version=\"1.0\"?><xml><w:x/></xml>k", " k"},
      {"noscript", "<noscript>n</noscript>s", " s"},
      {"marks in upper case", "<!--A--><NOSCRIPT>n</NOSCRIPT><V:Shape>t</V:SHAPE>", " t "},
      {"only a closing word tag", "</w:t>x", " x"},
      // Removing a paragraph joins "<" and its content into a shape tag, which goes too.
      {"a removal forms a later tag", "x<<o:p>v:</o:p>b>y", "x y"},
      {"runs at odd and even places", "a  bc  d", "a bc d"},
      // The text of a pre-formatted block is its content: only the runs around it fold.
      {"pre keeps its text", "<pre>a\n\n  b</pre>", "<pre>a\n\n  b</pre>"},
      {"pre kept, text around folded", "x  \n y<PRE class=c>\n  if a:\n\n    b\n</PRE>\t\tz<textarea>  t\n\n</textarea>",
       "x y<PRE class=c>\n  if a:\n\n    b\n</PRE> z<textarea>  t\n\n</textarea>"},
      {"no-break spaces are not folded", "a\u00A0\u00A0b \u00A0 c", "a\u00A0\u00A0b \u00A0 c"},
  };
  for (const auto& r : rows) EXPECT_EQ(U(StripOfficeHtml(r.In)), U(r.Out)) << r.Name;
}

// Each pre-formatted name keeps its content in any case; a tag that only starts with the same
// letter, or continues the name, folds like any other.
TEST(PrepareText, FoldKeepsEveryPreformattedNameInAnyCase)
{
  struct {
    const char* Name;
    QString In, Out;
  } rows[] = {
      {"pre, mixed case", "a  b<pRe>x  \n y</PrE>  c", "a b<pRe>x  \n y</PrE> c"},
      {"plaintext runs to the end", "a  b<PlainText>x  y</PlainText>  c", "a b<PlainText>x  y</PlainText>  c"},
      {"textarea, upper case", "<TEXTAREA rows=2>x  \n\n y</TEXTAREA>", "<TEXTAREA rows=2>x  \n\n y</TEXTAREA>"},
      {"listing", "<Listing>x  y</Listing>  z", "<Listing>x  y</Listing> z"},
      {"xmp", "<XMP>x  y</xmp>  z", "<XMP>x  y</xmp> z"},
      {"pre closed by a slash", "<pre/>x  y</pre>", "<pre/>x  y</pre>"},
      {"same first letters fold", "<p>x  y</p><table>x  y</table><link>x  y<xml>x  y</xml>",
       "<p>x y</p><table>x y</table><link>x y<xml>x y</xml>"},
      {"longer names fold", "<prefix>x  y</prefix><textareas>x  y</textareas>", "<prefix>x y</prefix><textareas>x y</textareas>"},
      {"a lone < at the end", "x  y<", "x y<"},
      // Inside the block every other end tag and every lone "<" is passed over on the way to its own.
      {"end tags of highlighting inside pre", "<pre><span>a  b</span> <  c<i>\n\n</i> </prex>  </ pre></pre>  z",
       "<pre><span>a  b</span> <  c<i>\n\n</i> </prex>  </ pre></pre> z"},
      {"pre left open, ending in <", "a  <pre>x  <b>  y<", "a <pre>x  <b>  y<"},
      {"pre left open, ending in </", "a  <pre>x  </", "a <pre>x  </"},
      // A "<" and its letter, or a "</", split between two of the eight-character steps.
      {"tags across the scan's steps", "abcdefg<pre>a  b  c<</pre>hi  jk<TEXTAREA>c  d  e  f</textarea>  g",
       "abcdefg<pre>a  b  c<</pre>hi jk<TEXTAREA>c  d  e  f</textarea> g"},
  };
  for (const auto& r : rows) EXPECT_EQ(U(FoldWhiteSpaceOutsidePreformatted(r.In)), U(r.Out)) << r.Name;
}

// The fold looks for runs several characters at a time: a run at any place of a text, ending at
// its end or made of the characters next to the white space ones (backspace, shift out, no-break
// space), comes out as a pattern replacing [\t-\r ]{2,} by one space makes it.
TEST(PrepareText, FoldFindsRunsAtEveryPlace)
{
  const char16_t Kinds[] = {u' ', u'\t', u'\n', u'\v', u'\f', u'\r', 0x08, 0x0E, 0xA0};
  int Folded = 0;
  for (int Length = 1; Length <= 20; ++Length)
    for (int At = 0; At + 1 <= Length; ++At)
      for (int Run = 1; Run <= 3 && At + Run <= Length; ++Run)
        for (const char16_t A : Kinds)
          for (const char16_t B : Kinds) {
            QString In(Length, u'x');
            for (int K = 0; K < Run; ++K) In[At + K] = QChar(K % 2 ? B : A);
            const QString Want = CachedRegExReplace(In, QStringLiteral("[\\t-\\r ]{2,}"), QStringLiteral(" "));
            ASSERT_EQ(U(FoldWhiteSpaceOutsidePreformatted(In)), U(Want)) << Length << " " << At << " " << Run;
            Folded += Want != In;
          }
  EXPECT_GT(Folded, 1000);
}

// The scans look at sixteen units a step: a pre-formatted open, a run and an office mark at
// every place of texts longer than a few steps, before and after one another.
TEST(PrepareText, MarksAtEveryPlaceOfLongerTexts)
{
  const auto X = [](qsizetype ALength) { return QString(ALength, u'x'); };
  for (qsizetype A = 0; A <= 40; ++A)
    for (qsizetype B = 0; B <= 20; ++B) {
      // A run before the open folds, one inside the element stays.
      const QString In = X(A) + QStringLiteral("  ") + X(B) + QStringLiteral("<Pre>") + X(B) + QStringLiteral(" \n") + X(3);
      ASSERT_EQ(U(FoldWhiteSpaceOutsidePreformatted(In)), U(X(A) + u' ' + X(B) + QStringLiteral("<Pre>") + X(B) + QStringLiteral(" \n") + X(3)))
          << A << " " << B;
      // Tags that only start like a pre-formatted name ("<p>", "<td>", "<li>") keep nothing.
      const QString Tags = X(A) + QStringLiteral("<p><td><li>") + X(B) + QStringLiteral("\t\t") + X(3);
      ASSERT_EQ(U(FoldWhiteSpaceOutsidePreformatted(Tags)), U(X(A) + QStringLiteral("<p><td><li>") + X(B) + u' ' + X(3))) << A << " " << B;
      const QString Office = X(A) + QStringLiteral("<!--c-->") + X(B + 1) + QStringLiteral("</W:t>") + X(3);
      ASSERT_EQ(U(StripOfficeHtml(Office)), U(X(A) + u' ' + X(B + 1) + u' ' + X(3))) << A << " " << B;
    }
}

// What Chromium shows of both plain-text documents: the flowing one keeps every line break and
// collapses blanks as HTML does, the mail one keeps blanks too (tabs as four spaces) and shows
// at most two empty lines in a row; a line of blanks and NULs counts as empty. Chromium's parser
// drops every NUL of the text.
TEST(PrepareText, PlainTextDocumentsShowTheInputInChromium)
{
  FV_REQUIRE_TOOL("chromium");
  const QStringList inputs = {
      // Four empty lines: the mail form shows two.
      QStringLiteral("Hallo <b>Welt</b> & \"Freunde\"\r\nZeile 2\n\tEingerückt  mit  Lücken\n\n\n\n\nEnde"),
      QStringLiteral("x < y && y > z\n&lt;kein Tag&gt;\n\U0001F600 ä"),
      QStringLiteral("vor~nach\n~ ~\n\n\n\n<~b>fett?~\nEnde~").replace(u'~', QChar(0)),
  };
  QString body;
  for (const QString& in : inputs) {
    for (const QString& doc : {PlainTextToHtmlDocument(in), PlainTextToMailHtmlDocument(in)}) {
      const QString style = doc.section(QStringLiteral("<body style=\""), 1).section(u'"', 0, 0);
      body += QStringLiteral("<div class=\"t\" style=\"%1\">%2</div>").arg(style, ExtractBodyInnerHtml(doc));
    }
  }
  const QStringList shown =
      FvTestChromiumRun(body, QStringLiteral("for (const d of document.querySelectorAll('div.t')) fvOut.push(d.innerText);"));
  ASSERT_EQ(shown.size(), 2 * inputs.size());
  for (int i = 0; i < inputs.size(); ++i) {
    QString flowing = inputs[i];
    flowing.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    QStringList lines = flowing.split(u'\n');
    for (QString& l : lines) l = l.remove(QChar(0)).simplified();
    EXPECT_EQ(U(shown[2 * i]), U(lines.join(u'\n'))) << "flowing " << i;

    QString mail = inputs[i];
    mail.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(u'\t', QLatin1String("    "));
    QStringList mailLines;
    int empty = 0;
    for (const QString& l : mail.split(u'\n')) {
      if (std::all_of(l.begin(), l.end(), [](QChar c) { return c.unicode() <= 0x20; })) {
        if (++empty <= 2) mailLines << QString(QChar(0xA0));
      } else {
        empty = 0;
        mailLines << QString(l).remove(QChar(0));
      }
    }
    EXPECT_EQ(U(shown[2 * i + 1].trimmed()), U(mailLines.join(u'\n'))) << "mail " << i;
  }
}

// The fallback document of an HTML text shows the words Chromium shows of that text, white space
// normalised, except what the fallback removes on purpose: elements hidden from assistive
// technology.
TEST(PrepareText, FallbackDocumentShowsTheTextChromiumShows)
{
  FV_REQUIRE_TOOL("chromium");
  const struct {
    const char* Name;
    QString Html;
    QStringList Removed;
  } rows[] = {
      {"whole document",
       "<html><head><title>Titel</title><style>p{color:red}</style></head><body><h1>Kopf</h1><p>Erster &lt;Absatz&gt; &amp; "
       "mehr</p><div>Zeile<br>zwei</div><script>var x = 1;</script><ul><li>eins</li><li>zwei</li></ul><table><tr><td>A</td>"
       "<td>B</td></tr></table><!-- Notiz --><noscript>ohne Skript</noscript>Schluss</body></html>",
       {}},
      {"two bodies", "<body><p>eins</p></body><body class=x><p>zwei</p></body>", {}},
      {"hidden from assistive technology",
       "<body><div><span aria-hidden=\"TRUE\">Symbol</span>Text <i aria-hidden='false'>bleibt</i></div></body>", {"Symbol"}},
      {"fragment without body", "<div>lose <b>Wörter</b> &#8211; &#x263A;</div><section>Ende</section>", {}},
  };
  QString body;
  for (const auto& r : rows)
    for (const QString& doc : {r.Html, BuildFallbackTextDocument(r.Html)})
      body += QStringLiteral("<iframe srcdoc=\"%1\"></iframe>").arg(doc.toHtmlEscaped());
  const QStringList shown = FvTestChromiumRun(
      body, QStringLiteral("addEventListener('load', () => {"
                           " for (const f of document.querySelectorAll('iframe'))"
                           "  fvOut.push(f.contentDocument.body ? f.contentDocument.body.innerText : '');"
                           " document.getElementById('fvout').textContent = JSON.stringify(fvOut); });"));
  ASSERT_EQ(shown.size(), 2 * qsizetype(std::size(rows)));
  int i = 0;
  for (const auto& r : rows) {
    QString want = shown[i++];
    for (const QString& gone : r.Removed) want.remove(gone);
    EXPECT_FALSE(want.simplified().isEmpty()) << r.Name;
    EXPECT_EQ(U(shown[i++].simplified()), U(want.simplified())) << r.Name << "\n" << U(BuildFallbackTextDocument(r.Html));
  }
}
