// HTML import: charsets and character references against Python's codecs and html.unescape,
// tokens, colours, lengths and inline styles, the flow built from the tokens, hostile pages
// (script links, pictures outside the base folder, deep nesting), and the words of our PDF
// against weasyprint's conversion of the same files.
#include "pdf/convert/Folvane.Html.h"
#include "pdf/convert/Folvane.Flow.h"
#include "pdf/convert/Folvane.Typesetter.h"
#include "pdf/core/Folvane.Document.h"
#include "platform/testing/FvTestUtil.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace {

// The tests demand this same path before calling PythonOf, so the interpreter checked for is the
// one that runs.
const QString kPython = u"/usr/bin/python3"_s;

// Python's own answer for a script reading its input bytes from argv[1] (hex); stdout as UTF-8.
QString PythonOf(const QString& AScript, const QByteArray& AInput, bool* AOk) {
  // Hex carries NUL and bytes that are not valid UTF-8 through a command line argument unchanged.
  // The preamble turns them back into b, which each script then reads.
  const TFvToolResult r = FvTestRunTool(kPython, {u"-c"_s, u"import sys,html\nb=bytes.fromhex(sys.argv[1])\n"_s + AScript,
                                                  QString::fromLatin1(AInput.toHex())});
  *AOk = r.ExitCode == 0;
  // On failure this may be empty or partial, so callers have to look at AOk before they compare.
  return QString::fromUtf8(r.Stdout);
}

struct TCharsetCase {
  const char* Name;
  QByteArray Bytes;
  const char* Codec;  // Python's codec for the whole file
};

class HtmlCharset : public testing::TestWithParam<TCharsetCase> {};

// The codec is named by the test case, not detected by Python, so each case states which encoding
// our reader has to settle on.
TEST_P(HtmlCharset, DecodesAsPython) {
  const TCharsetCase& c = GetParam();
  const QString ours = HtmlBytesToString(c.Bytes);
  FV_REQUIRE_TOOL("/usr/bin/python3");
  bool ok = false;
  const QString py = PythonOf(u"sys.stdout.buffer.write(b.decode('%1').encode('utf-8'))"_s.arg(QLatin1String(c.Codec)), c.Bytes, &ok);
  ASSERT_TRUE(ok);
  EXPECT_EQ(ours.toStdString(), py.toStdString());
}

// Joins bytes without converting them, so the body reaches the decoder exactly as the case spells
// it.
QByteArray Meta(const char* ADecl, const QByteArray& ABody) { return QByteArray("<html><head>") + ADecl + "</head><body>" + ABody + "</body></html>"; }

// The BOM case declares windows-1252 but must be read as UTF-8. Its literal is split before "e",
// because "e" would otherwise extend the hex escape \x9F. The UTF-16 case passes its length of 12,
// since the embedded NULs would end a plain string early; it holds the BOM and "<p>ü€".
// ISO-8859-15 is expected to be read as UTF-8, so its three bytes E2 82 AC come out as one euro
// sign.
INSTANTIATE_TEST_SUITE_P(
    Cases, HtmlCharset,
    testing::Values(
        TCharsetCase{"BomWinsOverMeta", "\xEF\xBB\xBF" + Meta("<meta charset=\"windows-1252\">", "Gr\xC3\xBC\xC3\x9F" "e"), "utf-8-sig"},
        TCharsetCase{"Utf16LittleEndian", QByteArray("\xFF\xFE<\0p\0>\0\xFC\0\xAC\x20", 12), "utf-16"},
        TCharsetCase{"Windows1252", Meta("<meta charset=\"windows-1252\">", "\xE4\x80\x84\x93\x96\x9F"), "cp1252"},
        TCharsetCase{"Iso88591InContentType", Meta("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=ISO-8859-1\">", "\xE4\xDF\xFC"), "latin-1"},
        TCharsetCase{"Latin1Quoted", Meta("<meta charset='latin1'>", "\xD6l"), "latin-1"},
        TCharsetCase{"Iso885915IsUtf8", Meta("<meta charset=\"iso-8859-15\">", "\xE2\x82\xAC"), "utf-8"},
        TCharsetCase{"NoCharsetIsUtf8", Meta("", "K\xC3\xB6ln"), "utf-8"},
        TCharsetCase{"DeclaredUtf8", Meta("<meta charset=\"UTF-8\">", "\xE2\x9C\x93"), "utf-8"}),
    [](const auto& I) { return std::string(I.param.Name); });

const char* const kNames[] = {"Aring", "Auml", "Ouml", "Uuml", "aacute", "aelig", "agrave", "aring", "auml", "bdquo", "bull",
                              "ccedil", "cent", "check", "copy", "darr", "deg", "divide", "eacute", "egrave", "emsp", "ensp",
                              "euro", "frac12", "frac14", "hearts", "hellip", "iexcl", "iquest", "laquo", "larr", "ldquo", "lsquo",
                              "mdash", "micro", "middot", "ndash", "ntilde", "ordf", "ordm", "oslash", "ouml", "para", "plusmn",
                              "pound", "raquo", "rarr", "rdquo", "reg", "rsquo", "sbquo", "sect", "shy", "sup2", "sup3", "szlig",
                              "thinsp", "times", "trade", "uarr", "uuml", "yen", "zwnj"};

TEST(HtmlEntities, NamedAndNumericAsPythonUnescape) {
  // Fails the build when a name is added or lost without the count being changed on purpose.
  static_assert(std::size(kNames) == 63);
  QString text;
  // The bar after each reference keeps the results apart, so one wrong name cannot blur into its
  // neighbour in the failure message.
  for (const char* n : kNames) text += u'&' + QLatin1String(n) + u";|"_s;
  // Numeric references: plain, hexadecimal either case, the C1 range read as Windows-1252,
  // NUL, a surrogate, past Unicode, an astral character, CR; named references beyond the old
  // importer's table.
  text += u"&#65;&#x41;&#X6a;&#8364;&#x20ac;&#128;&#150;&#x9F;&#0;&#xD800;&#x110000;&#x1F600;&#13;&#65279;"
          "&amp;&lt;&gt;&quot;&apos;&nbsp;&Euml;&NotEqualTilde;&fopf;&ampx&notin"_s;
  FV_REQUIRE_TOOL("/usr/bin/python3");
  bool ok = false;
  // The option surrogatepass lets a lone surrogate be written as bytes instead of raising an
  // error. Python takes the longest known prefix where the semicolon is missing, so "&ampx" gives
  // "&x" and "&notin" gives "¬in".
  const QString py = PythonOf(u"sys.stdout.buffer.write(html.unescape(b.decode('utf-8')).encode('utf-8','surrogatepass'))"_s, text.toUtf8(), &ok);
  ASSERT_TRUE(ok);
  EXPECT_EQ(HtmlDecodeEntities(text).toStdString(), py.toStdString());
  // Python drops a reference to a control character; the HTML standard (and a browser) keeps it.
  EXPECT_EQ(HtmlDecodeEntities(u"&#1;"_s), QString(QChar(1)));
}

TEST(HtmlEntities, UnknownAndBareStay) {
  // Decoding is a single pass: "&amp;lt;" becomes "&lt;" and is not read again as "<". The name
  // euro needs its semicolon, so "&euro" stays as written.
  EXPECT_EQ(HtmlDecodeEntities(u"&Euml; AT&T &amp;lt; &euro &verylongname; a&"_s), u"\u00CB AT&T &lt; &euro &verylongname; a&"_s);
  // A numeric reference without any valid digit is left as text.
  EXPECT_EQ(HtmlDecodeEntities(u"&#xZZ; &#;"_s), u"&#xZZ; &#;"_s);
}

// Covers the awkward spots of the tokenizer: ">" inside a quoted value does not end the tag, tag
// and attribute names are lowercased, and an attribute without a value reads as empty. The
// doctype, the comment and the processing instruction yield no token. "<" followed by a space is
// text, and a tag still open at the end of the input is dropped.
TEST(HtmlTokens, ReadsTagsAttributesAndSkips) {
  THtmlReader r(u"<!DOCTYPE html><!-- c --><a href='x>y' title=\"a&amp;b\">T&uuml;r</a><br/><IMG SRC=a.png>"
                "<input disabled><?pi x?>< p >rest<unclosed attr=\"x"_s,
                QString());
  THtmlTok t;
  QStringList seen;
  while (r.NextToken(t)) {
    // Text is put in quotes, an end tag gets a leading slash and a self-closing tag a trailing
    // one, so the whole token stream can be compared as one line.
    QString s = t.IsTag ? (t.IsEnd ? u"/"_s : QString()) + t.Name + (t.SelfClose ? u"/"_s : QString()) : u"'"_s + t.Text + u"'"_s;
    QStringList keys = t.Attrs.keys();
    // Sorting makes the line independent of the order in which the attribute container hands out
    // its keys.
    keys.sort();
    for (const QString& k : keys) s += u' ' + k + u'=' + t.Attrs.value(k);
    seen << s;
  }
  EXPECT_EQ(seen.join(u'|').toStdString(),
            "a href=x>y title=a&b|'Tür'|/a|br/|img src=a.png|input disabled=|'< p >rest'");
}

// Inside script and style neither tags nor references count until the matching end tag. A title
// also keeps its tags as text, but its references are decoded, so "&amp;" becomes "&".
TEST(HtmlTokens, RawTextYieldsNoTags) {
  THtmlReader r(u"<script>if (a<b) x('<p>')</script><style>p>a{}</style><title>A &amp; <b>B</b></title>1 < 2"_s, QString());
  THtmlTok t;
  QStringList seen;
  while (r.NextToken(t)) seen << (t.IsTag ? (t.IsEnd ? u"/"_s : QString()) + t.Name : u"'"_s + t.Text + u"'"_s);
  EXPECT_EQ(seen.join(u'|').toStdString(),
            "script|'if (a<b) x('<p>')'|/script|style|'p>a{}'|/style|title|'A & <b>B</b>'|/title|'1 < 2'");
}

struct TColorCase {
  const char* Name;
  const char* Text;
  // Red, green and blue from 0 to 1; empty when the text gives no colour.
  std::vector<double> Expected;
};

class HtmlColor : public testing::TestWithParam<TColorCase> {};

TEST_P(HtmlColor, Reads) {
  const std::vector<double> c = HtmlCssColor(QString::fromUtf8(GetParam().Text));
  // Stops here on a wrong size, since the loop below indexes both lists.
  ASSERT_EQ(c.size(), GetParam().Expected.size());
  for (size_t i = 0; i < c.size(); ++i) EXPECT_NEAR(c[i], GetParam().Expected[i], 1e-9);
}

// A short form doubles each digit, so "a" becomes AA, or 170 / 255. The fourth digit, alpha, is
// read and left out. Percentages and plain numbers both end up in the range 0 to 1, names ignore
// case, and "transparent" gives the same empty result as an unknown name.
INSTANTIATE_TEST_SUITE_P(Cases, HtmlColor,
                         testing::Values(TColorCase{"Short", "#abc", {0xAA / 255.0, 0xBB / 255.0, 0xCC / 255.0}},
                                         TColorCase{"Long", " #AABBCC ", {0xAA / 255.0, 0xBB / 255.0, 0xCC / 255.0}},
                                         TColorCase{"FourDigitsWithAlpha", "#abcd", {0xAA / 255.0, 0xBB / 255.0, 0xCC / 255.0}}, TColorCase{"NotHex", "#ggg", {}},
                                         TColorCase{"Rgb", "rgb(255, 0, 0)", {1, 0, 0}},
                                         TColorCase{"RgbPercent", "rgb(100%,0,0)", {1, 0, 0}},
                                         TColorCase{"RgbTooShort", "rgb(1,2)", {}}, TColorCase{"Named", "Orange", {1, 0xA5 / 255.0, 0}},
                                         TColorCase{"NamedLevel4", "rebeccapurple", {0x66 / 255.0, 0x33 / 255.0, 0x99 / 255.0}},
                                         TColorCase{"Transparent", "transparent", {}}, TColorCase{"Unknown", "bluish", {}}),
                         [](const auto& I) { return std::string(I.param.Name); });

// Base is the font size in points that relative units refer to; Expected is in points as well.
struct TLengthCase {
  const char* Name;
  const char* Text;
  double Base;
  double Expected;
};

class HtmlLength : public testing::TestWithParam<TLengthCase> {};

TEST_P(HtmlLength, Reads) { EXPECT_DOUBLE_EQ(HtmlCssLength(QString::fromUtf8(GetParam().Text), GetParam().Base), GetParam().Expected); }

// A pixel is 0.75 points, so 16px gives 12, and a bare number counts as pixels: 12 gives 9. Both
// em and rem multiply the base passed in. Size keywords scale it too, small by 0.85 and x-large by
// 1.5. Text that cannot be read returns the base itself. The comparison is nearly exact, so 2cm
// pins a rounded factor of 28.34645 points per centimetre.
INSTANTIATE_TEST_SUITE_P(Cases, HtmlLength,
                         testing::Values(TLengthCase{"Pixels", "16px", 0, 12}, TLengthCase{"Em", "1.5em", 10, 15},
                                         TLengthCase{"Rem", "2rem", 10, 20}, TLengthCase{"Percent", "120%", 10, 12},
                                         TLengthCase{"Bare", "12", 0, 9}, TLengthCase{"Points", "7pt", 0, 7},
                                         TLengthCase{"Medium", "medium", 11, 11}, TLengthCase{"Centimetres", "2cm", 11, 56.6929},
                                         TLengthCase{"Small", "small", 10, 8.5}, TLengthCase{"XLarge", "X-Large", 10, 15},
                                         TLengthCase{"Unreadable", "abcpx", 11, 11}),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(HtmlStyle, InlineDeclarations) {
  // The reader needs no page here, because ApplyInlineStyle works on the text and the variables
  // handed to it.
  THtmlReader r{QString(), QString()};
  TpdfFlowStyle s;
  int32_t align = -1;
  std::vector<double> bg;
  // The entry "junk" has no colon and is passed over without stopping the declarations after it.
  r.ApplyInlineStyle(u"font-weight: Bold; text-align: Center; color: red !important; font-size: 1px; junk; "
                     "font-family: 'Courier', serif; background: #00f; text-decoration: underline line-through"_s,
                     s, align, bg);
  EXPECT_FALSE(s.Bold);
  EXPECT_EQ(align, 0);
  EXPECT_EQ(s.Color, (std::vector<double>{1, 0, 0}));
  // 1px would be 0.75 points; the size is raised to a minimum of 4.
  EXPECT_EQ(s.Size, 4);
  // Only the first family of the list is taken, without its quotes.
  EXPECT_EQ(s.Font, u"Courier"_s);
  EXPECT_EQ(bg, (std::vector<double>{0, 0, 1}));
  EXPECT_TRUE(s.Underline && s.Strike);
  // Goes on with the same variables, so these declarations are applied on top of the result of the
  // first call.
  r.ApplyInlineStyle(u"font-weight: 700; font-family: Monospace; text-align: justify; font-style: oblique"_s, s, align, bg);
  EXPECT_TRUE(s.Bold && s.Monospace && s.Italic);
  EXPECT_EQ(align, 3);
  // ";" and ":" inside quotes and url(...) stay part of their value.
  r.ApplyInlineStyle(u"font-family: \"A;B: C\", serif; color: #00f; background-image: url(x;color:red)"_s, s, align, bg);
  EXPECT_EQ(s.Font, u"A;B: C"_s);
  EXPECT_EQ(s.Color, (std::vector<double>{0, 0, 1}));
}

// Writes a block tree as short strings: the kind number, the list label in brackets, the heading
// level, then the runs. Text stands in quotes, a break is "/" and other runs are "#". Table rows
// are in braces and cells in parentheses with their column span, an "h" for headers and their own
// blocks, described by recursion. In the expected strings 0 is a text block, 1 a table and 3 a
// rule.
QStringList Describe(const std::vector<std::unique_ptr<TpdfFlowBlock>>& ABlocks) {
  QStringList out;
  for (const auto& b : ABlocks) {
    QString s = QString::number(b->Kind);
    if (!b->ListLabel.isEmpty()) s += u'[' + b->ListLabel + u']';
    if (b->HeadingLevel) s += u'h' + QString::number(b->HeadingLevel);
    for (const TpdfFlowRun& r : b->Runs) s += r.Kind == frText ? u'"' + r.Text + u'"' : r.Kind == frBreak ? u"/"_s : u"#"_s;
    // Rows is null for a paragraph, so it has to be tested before the loop.
    if (b->Rows)
      for (const auto& row : *b->Rows) {
        s += u"{"_s;
        for (const auto& c : row) s += u'(' + QString::number(c->ColSpan) + (c->IsHeader ? u"h "_s : u" "_s) + Describe(c->Blocks).join(u' ') + u')';
        s += u"}"_s;
      }
    out << s;
  }
  return out;
}

// Runs of spaces shrink to one and vanish at the start of a block. Bullets alternate by depth, so
// the third level shows the first sign again. An ordered list counts on from "start", 3 then 4,
// and begins at 1 when the value is no number. The colspan of 3000 is cut to 1000. In pre, CR LF
// is one break and a tab becomes four spaces. An item outside a list still gets a bullet, while
// the empty paragraph and the script leave no block.
TEST(HtmlFlow, BlocksListsTablesAndPre) {
  const auto flow = PdfHtmlToFlow(
      u"<html><head><title> Der &amp; Titel </title><style>p{}</style></head><body>"
      "<h2>Kopf</h2><p>  ein   <b>fettes</b>\n Wort&nbsp;&nbsp;x  </p>"
      "<ul><li>a<ul><li>b<ul><li>c</ul></ul></li></ul><ol start=\"3\"><li>drei<li>vier</ol><ol start=\"x\"><li>eins</ol>"
      "<table border=\"0\"><tr><th>K</th><td colspan=\"3000\">V</td></tr></table><pre>x\r\n\ty</pre><hr/><li>lose</li>"
      "<p></p><script>alert(1)</script><br/>"_s,
      QString());
  EXPECT_EQ(flow->Title, u"Der & Titel"_s);
  EXPECT_EQ(Describe(flow->Blocks).join(u'|').toStdString(),
            QStringLiteral("0h2\"Kopf\"|0\"ein \"\"fettes\"\" Wort  x \"|0[\u2022]\"a\"|0[\u25E6]\"b\"|0[\u2022]\"c\"|0[3.]\"drei\"|"
                           "0[4.]\"vier\"|0[1.]\"eins\"|1{(1h 0\"K\")(1000 0\"V\")}|0\"x\"/\"    y\"|3|0[\u2022]\"lose\"|0/")
                .toStdString());
  // Block 8 is the table: heading, paragraph and six list items come before it.
  EXPECT_FALSE(static_cast<const TpdfFlowBlock&>(*flow->Blocks[8]).Borders);
  // 16.5 is 1.5 times the default size of 11 points.
  EXPECT_EQ(flow->Blocks[0]->Runs[0].Style.Size, 16.5);
  EXPECT_TRUE(flow->Blocks[1]->Runs[1].Style.Bold);
}

// End tags HTML lets a page omit: cells and rows end at the next cell, row or the table's end,
// and what follows the table is neither inside a cell nor in a cell's style.
TEST(HtmlFlow, OmittedCellAndRowEndsCloseWithTheTable) {
  // The inner table's end leads back into the cell that holds it, so "d" joins "c" there. The
  // unclosed b must not reach the last paragraph, and the stray end tag after it has no effect.
  const auto flow = PdfHtmlToFlow(u"<table><tr><td><b>a<td>b<tr><td>c<table><tr><td>innen</table>d</table><p>nach</p></td>"_s, QString());
  EXPECT_EQ(Describe(flow->Blocks).join(u'|').toStdString(),
            "1{(1 0\"a\")(1 0\"b\")}{(1 0\"c\" 1{(1 0\"innen\")} 0\"d\")}|0\"nach\"");
  EXPECT_FALSE(flow->Blocks.back()->Runs.at(0).Style.Bold);
}

// Without a colour of its own a header cell is light grey. A CSS background beats the bgcolor
// attribute, whereas the text colour of the fourth cell leaves its shading alone. Header text is
// bold and centred until an inline alignment replaces the centring.
TEST(HtmlFlow, CellShading) {
  const auto flow = PdfHtmlToFlow(u"<table><tr><th>a</th><td bgcolor=\"red\">b</td><td bgcolor=\"red\" style=\"background: #00f\">c</td>"
                                  "<td bgcolor=\"red\" style=\"color: blue\">d</td><th style=\"text-align: right\">e</th></tr></table>"_s,
                                  QString());
  const auto& row = (*flow->Blocks[0]->Rows)[0];
  ASSERT_EQ(row.size(), 5u);
  EXPECT_EQ(row[0]->Shading, (std::vector<double>{0.93, 0.93, 0.93}));
  EXPECT_EQ(row[1]->Shading, (std::vector<double>{1, 0, 0}));
  EXPECT_EQ(row[2]->Shading, (std::vector<double>{0, 0, 1}));
  EXPECT_EQ(row[3]->Shading, (std::vector<double>{1, 0, 0}));
  EXPECT_EQ(row[0]->Blocks[0]->Align, faCenter);
  EXPECT_EQ(row[4]->Blocks[0]->Align, faRight);
  EXPECT_TRUE(row[0]->Blocks[0]->Runs[0].Style.Bold);
}

// The 20 cells ask for 20000 columns together. The first 17 use up the cap, and the remaining
// three fall back to one column each, so no cell is lost.
TEST(HtmlFlow, SpansOfARowAreCapped) {
  QString row;
  for (int i = 0; i < 20; ++i) row += u"<td colspan=\"1000\">x</td>"_s;
  const auto flow = PdfHtmlToFlow(u"<table><tr>"_s + row + u"</tr></table>"_s, QString());
  int sum = 0;
  for (const auto& c : (*flow->Blocks[0]->Rows)[0]) sum += c->ColSpan;
  EXPECT_EQ(sum, kFlowMaxRowColumns + 3);  // the cap, then three cells of one column each
}

// A refused address loses its link and underline, but its text stays, which is why nine runs are
// expected. The scheme is compared without regard to case, and relative addresses and anchors are
// refused as well.
TEST(HtmlFlow, LinksOnlyForWebAndMail) {
  const auto flow = PdfHtmlToFlow(u"<p><a href=\"https://a.de\">1</a><a href=\"HTTP://b.de\">2</a><a href=\"mailto:c@d.de\">3</a>"
                                  "<a href=\"JavaScript:alert(1)\">4</a><a href=\"javascript:x\">5</a><a href=\"file:///etc/passwd\">6</a>"
                                  "<a href=\"#anker\">7</a><a href=\"seite.html\">8</a><a href=\" vbscript:x\">9</a></p>"_s,
                                  QString());
  const auto& runs = flow->Blocks[0]->Runs;
  ASSERT_EQ(runs.size(), 9u);
  for (size_t i = 0; i < runs.size(); ++i) {
    // The first three addresses are the accepted ones: two for the web and one for mail.
    const bool link = i < 3;
    EXPECT_EQ(!runs[i].Style.Link.isEmpty(), link) << i;
    EXPECT_EQ(runs[i].Style.Underline, link) << i;
  }
}

// Percent escapes are resolved before the base64 is read, so "%61" counts as "a" and "%3D" as
// padding. White space is skipped, but an incomplete escape or a character outside ASCII refuses
// the whole picture instead of returning a part of it. The marker base64 has to be a full
// parameter, in any position before the comma.
struct TDataImageCase {
  const char* Name;
  QString Src;
  QByteArray Expected;  // empty: refused
};

// The same answers as the HTML viewer's data: URL decoder gives for pictures.
const TDataImageCase kDataImageCases[] = {
    {"Base64", u"data:image/png;base64,aW5saW5l"_s, "inline"},
    {"WrappedLines", u"data:image/png;base64,aW5s\r\n aW5l\t"_s, "inline"},
    {"FormFeed", u"data:image/png;base64,aW5s\faW5l"_s, "inline"},
    {"EscapedPadding", u"data:image/png;base64,aW4%3D"_s, "in"},
    {"EscapedLetters", u"data:image/png;base64,%61W5saW5l"_s, "inline"},
    {"CaseInsensitive", u"DATA:image/png;BASE64,aW5saW5l"_s, "inline"},
    {"MarkerAmongParameters", u"data:image/png;charset=x;base64;foo=1,aW5saW5l"_s, "inline"},
    {"BareMarker", u"data:image/png;base64,aW5s%aW5l"_s, {}},
    {"MarkerAtEnd", u"data:image/png;base64,aW5saW5l%"_s, {}},
    {"MarkerOneDigit", u"data:image/png;base64,aW5saW5l%4"_s, {}},
    {"NotAParameter", u"data:image/png;base64x,aW5saW5l"_s, {}},
    {"NoComma", u"data:image/png;base64"_s, {}},
    {"NonAscii", u"data:image/png;base64,aW5s\u00e9aW5l"_s, {}},
};

class HtmlDataImageTest : public testing::TestWithParam<TDataImageCase> {};

TEST_P(HtmlDataImageTest, Decodes) {
  THtmlReader noBase{QString(), QString()};
  const QByteArray got = noBase.ImageBytes(GetParam().Src);
  // The size is compared first so that a failure shows a number; the contents are compared as a
  // plain truth value.
  EXPECT_EQ(got.size(), GetParam().Expected.size());
  EXPECT_TRUE(got == GetParam().Expected);
}

INSTANTIATE_TEST_SUITE_P(Convert, HtmlDataImageTest, testing::ValuesIn(kDataImageCases),
                         [](const auto& I) { return std::string(I.param.Name); });

// The limit applies to the decoded bytes, not to the base64 text, which is about a third longer.
// Exactly the limit passes and one byte more gives an empty result. Comparing inside EXPECT_TRUE
// keeps the huge contents out of a failure message.
TEST(HtmlDataImage, CappedAt32MiB) {
  THtmlReader noBase{QString(), QString()};
  const QByteArray largest(HtmlMaxDataImage, 'x');
  EXPECT_TRUE(noBase.ImageBytes(u"data:image/png;base64,"_s + QString::fromLatin1(largest.toBase64())) == largest);
  EXPECT_TRUE(noBase.ImageBytes(u"data:image/png;base64,"_s + QString::fromLatin1((largest + "x").toBase64())).isEmpty());
}

TEST(HtmlImages, OnlyBelowTheBaseFolder) {
  const QString root = FvTestTempDir();
  const QString base = root + u"/seite"_s;
  ASSERT_TRUE(QDir().mkpath(base + u"/bilder"_s));
  ASSERT_TRUE(FvTestWriteFile(base + u"/bilder/in.png"_s, "inside"));
  ASSERT_TRUE(FvTestWriteFile(root + u"/geheim.png"_s, "secret"));
  // The link lies below the base folder while its target does not, so a check of the written path
  // alone would let it through.
  ASSERT_TRUE(QFile::link(root + u"/geheim.png"_s, base + u"/link.png"_s));
  THtmlReader r(QString(), base);
  EXPECT_EQ(r.ImageBytes(u"bilder/in.png"_s), QByteArray("inside"));
  EXPECT_EQ(r.ImageBytes(base + u"/bilder/in.png"_s), QByteArray("inside"));
  EXPECT_EQ(r.ImageBytes(u"file://"_s + base + u"/bilder/in.png"_s), QByteArray("inside"));
  // Going up is allowed as long as the resulting path stays below the base folder.
  EXPECT_EQ(r.ImageBytes(u"bilder/../bilder/in.png"_s), QByteArray("inside"));
  // These cover relative and absolute ways out, the link, a folder in place of a file, and web
  // addresses, each of which must give an empty result.
  for (const QString& hostile : {u"../geheim.png"_s, u"bilder/../../geheim.png"_s, root + u"/geheim.png"_s, u"file://"_s + root + u"/geheim.png"_s,
                                 u"FILE:"_s + root + u"/geheim.png"_s, u"link.png"_s, u"/etc/passwd"_s, u"bilder"_s, u"http://x/in.png"_s,
                                 u"https://x/in.png"_s})
    EXPECT_TRUE(r.ImageBytes(hostile).isEmpty()) << hostile.toStdString();
  THtmlReader noBase{QString(), QString()};
  // Without a base folder even an existing file is refused, but data: pictures still work.
  EXPECT_TRUE(noBase.ImageBytes(base + u"/bilder/in.png"_s).isEmpty());
  EXPECT_EQ(noBase.ImageBytes(u"data:image/png;base64,aW5s aW5l"_s), QByteArray("inline"));
  EXPECT_TRUE(noBase.ImageBytes(u"data:text/plain,inline"_s).isEmpty());
  EXPECT_TRUE(noBase.ImageBytes(u"data:image/png;base64,!!"_s).isEmpty());
  // A picture that cannot be read shows its alternative text.
  const auto flow = PdfHtmlToFlow(u"<img src=\"../geheim.png\" alt=\"Logo\"><img src=\"bilder/in.png\" width=\"10\">"_s, base);
  const auto& runs = flow->Blocks[0]->Runs;
  ASSERT_EQ(runs.size(), 2u);
  // The alternative text is set in brackets in place of the picture.
  EXPECT_EQ(runs[0].Text, u"[Logo]"_s);
  EXPECT_EQ(runs[1].Image, QByteArray("inside"));
  EXPECT_EQ(runs[1].ImageWidth, 0);
}

// Puts ADepth opening tags around one word. AClose may be empty to leave them all open, and the
// paragraph at the end shows whether the page is still read after the nesting.
QString Nested(int ADepth, const QString& AOpen, const QString& AClose) {
  QString s;
  for (int i = 0; i < ADepth; ++i) s += AOpen;
  s += u"tief"_s;
  for (int i = 0; i < ADepth; ++i) s += AClose;
  return s + u"<p>danach</p>"_s;
}

// Takes 100000 levels through parsing, typesetting and the release of the flow. Any of these steps
// would run out of stack if it recursed once per level.
TEST(HtmlFlow, DeepNestingIsSetWithoutCrash) {
  for (const QString& page : {Nested(100000, u"<div>"_s, u"</div>"_s), Nested(100000, u"<table><tr><td>"_s, u"</td></tr></table>"_s),
                              Nested(100000, u"<ul><li>"_s, u"</li></ul>"_s), Nested(100000, u"<b>"_s, QString()),
                              Nested(100000, u"<blockquote>"_s, u"</blockquote>"_s)}) {
    const auto flow = PdfHtmlToFlow(page, QString());
    ASSERT_FALSE(flow->Blocks.empty());
    TpdfDocument doc;
    PdfFlowToDocument(*flow, doc);
    EXPECT_GE(doc.PageCount(), 1);
  }
}

// Our PDF against weasyprint's of the same file: pdftotext's words in order. List markers are
// left out of both (weasyprint prints them apart from their items and ignores "start").
class HtmlWeasyprint : public testing::TestWithParam<const char*> {};

// Compatibility normalization turns ligatures into letters and no-break spaces into plain ones, so
// differences in how two PDFs encode the same text do not count. The marker pattern drops words
// such as "3." wherever they stand, and it does so on both sides.
QString Words(const QString& AText) {
  QStringList w = AText.normalized(QString::NormalizationForm_KC).split(QRegularExpression(u"\\s+"_s), Qt::SkipEmptyParts);
  w.removeIf([](const QString& S) { return S == u"\u2022"_s || S == u"\u25E6"_s || QRegularExpression(u"^\\d+\\.$"_s).match(S).hasMatch(); });
  return w.join(u' ');
}

TEST_P(HtmlWeasyprint, SameWords) {
  FV_REQUIRE_TOOL("weasyprint");
  FV_REQUIRE_TOOL("pdftotext");
  const QString src = QStringLiteral(FV_SOURCE_DIR "/pdf/convert/tests/data/") + QLatin1String(GetParam()) + u".html"_s;
  const QString dir = FvTestTempDir();
  const QString theirs = dir + u"/weasy.pdf"_s;
  const TFvToolResult w = FvTestRunTool(u"weasyprint"_s, {src, theirs});
  ASSERT_EQ(w.ExitCode, 0) << w.Stderr.toStdString();
  TpdfDocument doc;
  // Starts from the raw bytes so that charset detection is part of the test, and passes the file's
  // own folder as the base for its pictures.
  PdfImportHtml(doc, HtmlBytesToString(FvTestReadFile(src)), QFileInfo(src).absolutePath());
  const QString ours = dir + u"/ours.pdf"_s;
  ASSERT_TRUE(FvTestWriteFile(ours, doc.SaveToBytes()));
  const auto text = [](const QString& APdf) {
    // With -raw pdftotext keeps the order of the page content instead of rebuilding the layout,
    // and "-" sends the text to stdout.
    return QString::fromUtf8(FvTestRunTool(u"pdftotext"_s, {u"-raw"_s, APdf, u"-"_s}).Stdout);
  };
  const QString a = Words(text(ours));
  // The exit code of pdftotext is not looked at, so two empty outputs would otherwise count as
  // equal.
  EXPECT_FALSE(a.isEmpty());
  EXPECT_EQ(a.toStdString(), Words(text(theirs)).toStdString());
}

// Test names may not contain a hyphen, so "html-text" becomes "htmltext".
INSTANTIATE_TEST_SUITE_P(Files, HtmlWeasyprint, testing::Values("html-text", "html-lists", "html-table", "html-cp1252"),
                         [](const auto& I) { return QString::fromLatin1(I.param).remove(u'-').toStdString(); });

}  // namespace
