// Chat renderer and the escaping pair.
#include "app/help/ombHelp.Renderer.h"
#include "app/help/ombHelp.Types.h"

#include <gtest/gtest.h>

namespace {

struct TTextCase {
  const char* Name;
  const char* Text;
  const char* Html;
};

class ChatTextTable : public testing::TestWithParam<TTextCase> {};

// Both sides go through fromUtf8, so the bullets in the narrow literals are compared as real
// characters and not as bytes.
TEST_P(ChatTextTable, Renders)
{
  EXPECT_EQ(ChatTextHtml(QString::fromUtf8(GetParam().Text)), QString::fromUtf8(GetParam().Html));
}

// The last argument puts Name into the test's name, so each Name must be unique and hold only
// letters, digits or underscores. "BackslashN" holds a backslash and an n as two characters, and
// it must break the paragraph just as a real line feed does. Blank lines do not close an open
// list; a line of text or the end of the input does.
INSTANTIATE_TEST_SUITE_P(
    Renderer, ChatTextTable,
    testing::Values(TTextCase{"LineFeed", "eins\nzwei", "<p>eins</p><p>zwei</p>"},
                    TTextCase{"CrLf", "eins\r\nzwei", "<p>eins</p><p>zwei</p>"},
                    TTextCase{"BackslashN", "eins\\nzwei", "<p>eins</p><p>zwei</p>"},
                    TTextCase{"ListThenParagraph", "• eins\n• zwei\nText", "<ul><li>eins</li><li>zwei</li></ul><p>Text</p>"},
                    TTextCase{"ParagraphThenListClosedAtEnd", "Text\n  • eins", "<p>Text</p><ul><li>eins</li></ul>"},
                    TTextCase{"BlankLinesKeepListOpen", "• eins\n\n   \n• zwei", "<ul><li>eins</li><li>zwei</li></ul>"},
                    TTextCase{"LoneBullet", "•", "<ul><li></li></ul>"},
                    TTextCase{"MarkupEscaped", "<b>&\"x\"", "<p>&lt;b&gt;&amp;&quot;x&quot;</p>"},
                    TTextCase{"Empty", "", ""}),
    [](const auto& AInfo) { return std::string(AInfo.param.Name); });

TEST(Renderer, QuestionLinkJoinAndPage)
{
  EXPECT_EQ(ChatQuestionHtml(QStringLiteral("<b>?</b>")),
            QStringLiteral("<div class=\"chat-q\"><p>&lt;b&gt;?&lt;/b&gt;</p></div>"));
  // The quote in the target has to become &quot;, or it would end the href attribute early; the
  // label is escaped separately.
  EXPECT_EQ(ChatLinkHtml(QStringLiteral("frage"), QStringLiteral("a\"b"), QStringLiteral("<x>")),
            QStringLiteral("<a href=\"frage:a&quot;b\">&lt;x&gt;</a>"));
  // The dot goes in only where one link directly follows another; links 2 and 3 already have a
  // space between them and stay as they are.
  EXPECT_EQ(ChatJoinLinks(QStringLiteral("<a href=\"a\">1</a><a href=\"b\">2</a> <a href=\"c\">3</a>")),
            QStringLiteral("<a href=\"a\">1</a> \u00B7 <a href=\"b\">2</a> <a href=\"c\">3</a>"));
  // The head text is inserted as markup and stands before the style element, which is written even
  // when there is no CSS.
  EXPECT_EQ(ChatPageHtml(QStringLiteral("<meta>"), QStringLiteral("p{}"), {}),
            QStringLiteral("<html><head><meta><style>p{}</style></head><body></body></html>"));
  EXPECT_EQ(ChatPageHtml({}, {}, {QStringLiteral("a"), QStringLiteral("b")}),
            QStringLiteral("<html><head><style></style></head><body>ab</body></html>"));
}

TEST(Types, EscapeRoundTripsAndKeepsEntitiesAsEntities)
{
  // A null QString passes too, because it compares equal to an empty one.
  for (const QString& s : {QString(), QStringLiteral("a&b<c>\"d'"), QStringLiteral("&amp;lt;"), QStringLiteral("&&&;;")})
    EXPECT_EQ(HtmlUnescape(HtmlEscape(s)), s) << s.toStdString();
  // An ampersand is escaped even when it already begins an entity; the apostrophe is left alone.
  EXPECT_EQ(HtmlEscape(QStringLiteral("&amp;'")), QStringLiteral("&amp;amp;'"));
  // Only one level may be undone. Decoding &amp; before &lt; would turn this input into "<".
  EXPECT_EQ(HtmlUnescape(QStringLiteral("&amp;lt;")), QStringLiteral("&lt;"));
  EXPECT_EQ(OmbHelpTextName(TOmbHelpText::ztGreetNight), QStringLiteral("ztGreetNight"));
  EXPECT_EQ(OmbHelpTextName(TOmbHelpText::ztInputPrompt), QStringLiteral("ztInputPrompt"));
  // Pins the numeric value, so an enumerator inserted ahead of this one makes the test fail.
  EXPECT_EQ(int(TOmbHelpText::ztInputPrompt), 45);
}

}  // namespace
