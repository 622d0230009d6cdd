/*
 * Checks, over a table of addresses, that FvIsWebOrMailLink accepts http, mailto and an upper-case
 * HTTPS, and refuses other schemes, bare paths, the empty string and an http address with a
 * leading blank or an embedded line feed.
 */
#include "platform/rtl/FvRtl.Links.h"

#include <gtest/gtest.h>

namespace {

struct TLinkCase {
  const char* Name;
  const char16_t* Uri;
  bool Opens;
};

const TLinkCase kLinkCases[] = {
    {"Http", u"http://example.org/a", true},
    {"HttpsInCapitals", u"HTTPS://EXAMPLE.ORG", true},
    {"Mailto", u"mailto:info@example.org", true},
    {"File", u"file:///etc/passwd", false},
    {"JavaScript", u"javascript:alert(1)", false},
    {"LeadingBlank", u" http://example.org", false},
    {"ControlCharacter", u"http://example.org/\nfile:///x", false},
    {"Ftp", u"ftp://example.org", false},
    {"PlainPath", u"/home/user/x.pdf", false},
    {"Empty", u"", false},
};

class FvWebOrMailLink : public testing::TestWithParam<TLinkCase> {};

TEST_P(FvWebOrMailLink, OnlyWebAndMail)
{
  EXPECT_EQ(FvIsWebOrMailLink(QString::fromUtf16(GetParam().Uri)), GetParam().Opens);
}

// Name becomes the suffix of the test's name, so it must be unique in the table and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Addresses, FvWebOrMailLink, testing::ValuesIn(kLinkCases),
                         [](const auto& I) { return std::string(I.param.Name); });

}  // namespace
