/*
 * Checks which addresses are handed to the desktop and in what form. The table cases install an
 * opener that records the address instead of starting anything, so they see the exact text or a
 * refusal by exception. The last test runs without an opener and reads the calls that reach a stub
 * xdg-open.
 */
#include "app/shell/FolvaneApp.ExternalUrl.h"

#include "platform/rtl/FvRtl.Exception.h"
#include "platform/testing/FvTestUtil.h"

#include <gtest/gtest.h>

namespace {

struct TOpenCase {
  const char* Name;
  const char16_t* Url;
  const char16_t* HandedOver;  // nullptr: refused
};

// Of the mail fields only to, cc, bcc, subject and body survive, whatever their case. Names are
// decoded before the comparison, so %61ttach counts as attach and is dropped, while kept values
// stay encoded. If no field is left, the question mark goes too.
const TOpenCase kOpenCases[] = {
    {"HttpsInCapitals", u"HTTPS://example.com/a?b=c&d", u"HTTPS://example.com/a?b=c&d"},
    {"Http", u"http://example.com/", u"http://example.com/"},
    {"MailPlain", u"mailto:a@b.de", u"mailto:a@b.de"},
    {"MailDropsAttach", u"mailto:a@b?subject=x&attach=/etc/passwd", u"mailto:a@b?subject=x"},
    {"MailKeepsFields", u"MAILTO:a@b,c@d?To=e@f&cc=g@h&bcc=i@j&subject=Hi%20du&body=x%26y",
     u"MAILTO:a@b,c@d?To=e@f&cc=g@h&bcc=i@j&subject=Hi%20du&body=x%26y"},
    {"MailEncodedAttachName", u"mailto:a@b?%61ttach=~/.ssh/id_rsa&body=x", u"mailto:a@b?body=x"},
    {"MailOnlyForeignFields", u"mailto:a@b?attachment=/etc/shadow&in-reply-to=x", u"mailto:a@b"},
    {"MailFragmentDropped", u"mailto:a@b?subject=s#attach=x", u"mailto:a@b?subject=s"},
    {"FileUrl", u"file:///etc/passwd", nullptr},
    {"PlainPath", u"/etc/passwd", nullptr},
    {"Script", u"javascript:alert(1)", nullptr},
    {"LeadingBlank", u" https://example.com/", nullptr},
    {"OptionLike", u"--help", nullptr},
    {"Empty", u"", nullptr},
    {"ControlCharacter", u"https://a.example/\nfile:///etc/passwd", nullptr},
};

class FvExternalUrlTest : public testing::TestWithParam<TOpenCase> {};

TEST_P(FvExternalUrlTest, HandsOverOnlyWebAndMail)
{
  const TOpenCase& c = GetParam();
  std::vector<QString> opened;
  FvSetExternalUrlOpener([&](const QString& AUrl) { opened.push_back(AUrl); });
  const QString url = QString::fromUtf16(c.Url);
  if (c.HandedOver) {
    EXPECT_NO_THROW(FvOpenExternalUrl(url));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], QString::fromUtf16(c.HandedOver));
  } else {
    // Written out instead of EXPECT_THROW because the message is checked as well.
    try {
      FvOpenExternalUrl(url);
      ADD_FAILURE() << "not refused";
    } catch (const Exception& E) {
      EXPECT_EQ(E.Message(), "Nur Web- und E-Mail-Verknüpfungen werden geöffnet.");
    }
    EXPECT_TRUE(opened.empty());
  }
  // Removes the opener, which refers to the local vector, so that later calls reach xdg-open
  // again.
  FvSetExternalUrlOpener({});
}

INSTANTIATE_TEST_SUITE_P(Cases, FvExternalUrlTest, testing::ValuesIn(kOpenCases),
                         [](const auto& I) { return std::string(I.param.Name); });

}  // namespace

// Without a seam the address goes to xdg-open on PATH as its one and only argument.
TEST(FvExternalUrl, XdgOpenGetsTheAddressAsOneArgument)
{
  TFvStubProgram stub(QStringLiteral("xdg-open"));
  // Had either refused address been passed on, the first NextCall() below would return it.
  EXPECT_THROW(FvOpenExternalUrl(QStringLiteral("file:///etc/passwd")), Exception);
  EXPECT_THROW(FvOpenExternalUrl(QStringLiteral("javascript:alert(1)")), Exception);
  // The blank, the semicolon and the $(...) must arrive untouched, which shows that no shell or
  // word splitting lies in between.
  FvOpenExternalUrl(QStringLiteral("https://example.com/a b;$(touch x)"));
  EXPECT_EQ(stub.NextCall(), QStringList({"https://example.com/a b;$(touch x)"}));
  FvOpenExternalUrl(QStringLiteral("mailto:a@b?subject=x&attach=/etc/passwd"));
  EXPECT_EQ(stub.NextCall(), QStringList({"mailto:a@b?subject=x"}));
  EXPECT_FALSE(stub.Timeout());
  EXPECT_TRUE(stub.Idle());
}
