/*
 * Checks the functions that turn form entries into request data: URL encoding, newline
 * normalization, the three body formats, the parsing of method and encoding names, and the joining
 * of a query to a URL. The two helpers build text and file entries by hand, so no page or form
 * state is involved. Expected results are written out byte for byte. Only the multipart boundary
 * differs from call to call, so it is read from the returned content type before the expected body
 * is put together.
 */
#include "html/binding/FvHtml.FormData.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

THtmlViewerFormEntry V(const QString& AName, const QString& AValue) { return {AName, AValue, false, {}, {}, {}}; }

THtmlViewerFormEntry F(const QString& AName, const QString& AFile, const QString& AType, const QByteArray& AData)
{
  // The file name goes into both the value and the file-name field of the entry.
  return {AName, AFile, true, AFile, AType, AData};
}

// Name becomes part of the generated test's name, so it has to be unique and made of letters and
// digits. Expected is read as Latin-1, which is enough because the encoded result is pure ASCII.
struct TEncodeCase {
  const char* Name;
  const char16_t* Input;
  const char* Expected;
};

// Characters are encoded by their UTF-8 bytes: U+00E4 becomes C3 A4, and a surrogate pair is
// joined first and gives four bytes. A lone LF, a lone CR and a CRLF each give one %0D%0A. The
// tilde is escaped although the marks * - . _ are not.
const TEncodeCase kEncodeCases[] = {
    {"Letters", u"ab", "ab"},
    {"SpaceAmpEquals", u"a b&=", "a+b%26%3D"},
    {"Tilde", u"~", "%7E"},
    {"Unreserved", u"*-._", "*-._"},
    {"Umlaut", u"\u00e4", "%C3%A4"},
    {"LoneLf", u"a\nb", "a%0D%0Ab"},
    {"LoneCr", u"a\rb", "a%0D%0Ab"},
    {"CrLf", u"a\r\nb", "a%0D%0Ab"},
    {"AstralPlane", u"\U0001F600", "%F0%9F%98%80"},
    {"Plus", u"+", "%2B"},
};

class FormUrlEncodeTest : public testing::TestWithParam<TEncodeCase> {};

TEST_P(FormUrlEncodeTest, Encodes)
{
  EXPECT_EQ(FormUrlEncode(QString::fromUtf16(GetParam().Input)), QString::fromLatin1(GetParam().Expected));
}

INSTANTIATE_TEST_SUITE_P(FormData, FormUrlEncodeTest, testing::ValuesIn(kEncodeCases),
                         [](const auto& I) { return std::string(I.param.Name); });

}  // namespace

TEST(FormData, NewlinesBecomeCrLf)
{
  // The LF followed by CR near the end counts as two breaks, while CR followed by LF counts as
  // one.
  EXPECT_EQ(NormalizeFormNewlines("a\rb\nc\r\nd\n\re"), QString("a\r\nb\r\nc\r\nd\r\n\r\ne"));
}

TEST(FormData, UrlEncodedAndPlainBodies)
{
  // The entry with an empty name and value still shows up as a bare equals sign, and a file is
  // reduced to its name in both formats.
  const std::vector<THtmlViewerFormEntry> e{V("", ""), V("a b", "x\ny"), F("f", "n.txt", "", "data")};
  EXPECT_EQ(BuildUrlEncodedBody(e), QString("=&a+b=x%0D%0Ay&f=n.txt"));
  EXPECT_EQ(BuildTextPlainBody(e), QString("=\r\na b=x\r\ny\r\nf=n.txt\r\n"));
  EXPECT_TRUE(BuildUrlEncodedBody({}).isEmpty());
}

TEST(FormData, MultipartBody)
{
  // Covers the header rules: a quote in a name becomes %22 and line breaks are dropped, a blank
  // type falls back to application/octet-stream, and a file without a name still gets a part with
  // an empty filename.
  const std::vector<THtmlViewerFormEntry> e{V("", "v\n"), V("q\"u\r\no", "\u00e4"), F("f", "a\"b.bin", " \t", "\x01\x02"),
                                            F("g", "", "text/plain\r\n", {})};
  QString type;
  const QByteArray body = BuildMultipartBody(e, type);
  const QRegularExpression re("^multipart/form-data; boundary=(----ombHtmlViewerForm[0-9A-F]{32})$");
  const QRegularExpressionMatch m = re.match(type);
  ASSERT_TRUE(m.hasMatch()) << type.toStdString();
  const QByteArray b = m.captured(1).toLatin1();
  const QByteArray expected = "--" + b + "\r\nContent-Disposition: form-data; name=\"\"\r\n\r\nv\r\n\r\n" + "--" + b +
                              "\r\nContent-Disposition: form-data; name=\"q%22uo\"\r\n\r\n\xC3\xA4\r\n" + "--" + b +
                              "\r\nContent-Disposition: form-data; name=\"f\"; filename=\"a%22b.bin\"\r\n"
                              "Content-Type: application/octet-stream\r\n\r\n\x01\x02\r\n" +
                              "--" + b +
                              "\r\nContent-Disposition: form-data; name=\"g\"; filename=\"\"\r\n"
                              "Content-Type: text/plain\r\n\r\n\r\n" +
                              "--" + b + "--\r\n";
  EXPECT_EQ(body, expected);
  // The size is computed without a boundary at hand, which works because the boundary's length is
  // fixed. A change to the part headers has to be made in both functions.
  EXPECT_EQ(MultipartBodySize(e), body.size());
  QString type2;
  const QByteArray empty = BuildMultipartBody({}, type2);
  EXPECT_NE(type, type2);
  // The text "multipart/form-data; boundary=" is 30 characters long, so mid(30) leaves the
  // boundary. Without entries only the closing line remains.
  EXPECT_EQ(empty, "--" + type2.mid(30).toLatin1() + "--\r\n");
  // Two leading dashes, a boundary of 21 fixed characters plus 32 hex digits, then two dashes and
  // CRLF: 59 bytes.
  EXPECT_EQ(MultipartBodySize({}), 2 + 53 + 4);
}

TEST(FormData, MethodsEncodingsAndQueries)
{
  EXPECT_EQ(ParseFormMethod(" POST "), hfmPost);
  // An unknown or empty method falls back to get; blanks around the name and its case do not
  // matter.
  EXPECT_EQ(ParseFormMethod("put"), hfmGet);
  EXPECT_EQ(ParseFormMethod(""), hfmGet);
  EXPECT_EQ(ParseFormMethod("Dialog"), hfmDialog);
  EXPECT_EQ(ParseFormEncoding("TEXT/PLAIN"), hfeTextPlain);
  EXPECT_EQ(ParseFormEncoding("multipart/form-data"), hfeMultipart);
  // The whole attribute has to match, so a charset parameter makes the encoding unknown and the
  // URL-encoded default applies.
  EXPECT_EQ(ParseFormEncoding("multipart/form-data; charset=utf-8"), hfeUrlEncoded);
  // The old query is replaced, not extended, and the fragment stays at the end.
  EXPECT_EQ(AppendQueryToUrl(" http://h/p?old=1#frag ", "a=b"), QString("http://h/p?a=b#frag"));
  EXPECT_EQ(AppendQueryToUrl("http://h/p", ""), QString("http://h/p?"));
  // The question mark behind the # belongs to the fragment, so it is not taken for an existing
  // query.
  EXPECT_EQ(AppendQueryToUrl("p#x?y", "q"), QString("p?q#x?y"));
}
