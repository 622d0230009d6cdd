/*
 * Builds submissions the two ways they can start, from a given form or button and from Enter in a
 * field, and compares what would be sent. The first table holds markup with the expected method,
 * action, entries and query string; the second holds only the submitter that Enter should pick.
 * Rows are loaded into a fresh fixture, a selector becomes a node id, and the state does the rest.
 * The tests at the end cover the list of invalid controls and the exact bytes of a multipart body.
 */
#include "html/binding/tests/FvHtml.FormTestUtil.h"

#include <gtest/gtest.h>

namespace {

// One row of the submission table. When Built is false the call has to refuse, and the fields
// after it are not compared.
struct TSubmitCase {
  const char* Name;
  const char16_t* Html;
  const char* Target;  // selector of the node submitted (a button or the form)
  // Click position, used by image buttons. A negative coordinate is sent as 0, so -3 and 5 give
  // pos.x=0 and pos.y=5.
  int X, Y;
  bool Built;
  const char* Method;  // get, post, dialog
  const char* Action;
  const char* Entries;
  // Filled for get rows only; post and dialog rows expect it to be empty even when there are
  // entries.
  const char* Query;
  const char* ContentType;  // a prefix is enough for multipart
};

const TSubmitCase kSubmitCases[] = {
    {"NoActionUsesCurrent", u"<form id=f><input name=a value=1></form>", "#f", 0, 0, true, "get", "http://cur/", "a=1", "a=1", ""},
    {"EmptyFormActionFallsBack",
     u"<form id=f action=/x><input name=a value=1><button id=b formaction=''>s</button></form>", "#b", 0, 0, true, "get",
     "http://cur/", "a=1", "a=1", ""},
    {"FormMethodPost", u"<form id=f action=/x><input name=a value='b c'><button id=b formmethod=post>s</button></form>", "#b",
     0, 0, true, "post", "/x", "a=b c", "", "application/x-www-form-urlencoded"},
    {"OtherButtonOverridesIgnored",
     u"<form id=f action=/x method=post><button id=b>s</button><button formenctype=text/plain>t</button></form>", "#b", 0, 0,
     true, "post", "/x", "", "", "application/x-www-form-urlencoded"},
    {"CheckboxesInOrder",
     u"<form id=f><input type=checkbox name=c value=1 checked><input type=checkbox name=c value=2>"
     u"<input type=checkbox name=c checked></form>",
     "#f", 0, 0, true, "get", "http://cur/", "c=1&c=on", "c=1&c=on", ""},
    {"ImageNamed", u"<form id=f><input type=image id=i name=pos><input type=image name=other></form>", "#i", -3, 5, true, "get",
     "http://cur/", "pos.x=0&pos.y=5", "pos.x=0&pos.y=5", ""},
    {"ImageUnnamed", u"<form id=f><input type=image id=i></form>", "#i", 7, 8, true, "get", "http://cur/", "x=7&y=8", "x=7&y=8", ""},
    {"CharsetHidden", u"<form id=f><input type=hidden name=_ChArSeT_ value=latin1></form>", "#f", 0, 0, true, "get", "http://cur/",
     "_ChArSeT_=UTF-8", "_ChArSeT_=UTF-8", ""},
    {"DirName", u"<form id=f><input name=t value=v dirname=t.dir><input name=z></form>", "#f", 0, 0, true, "get", "http://cur/",
     "t=v&t.dir=ltr&z=", "t=v&t.dir=ltr&z=", ""},
    {"EmptyFileMultipart", u"<form id=f method=post enctype=multipart/form-data><input type=file name=up></form>", "#f", 0, 0,
     true, "post", "http://cur/", "up=@", "", "multipart/form-data; boundary=----ombHtmlViewerForm"},
    {"DisabledSelectedOption", u"<form id=f><select name=s><option selected disabled>a</select></form>", "#f", 0, 0, true, "get",
     "http://cur/", "", "", ""},
    {"Dialog", u"<form id=f method=dialog><input name=a value=1></form>", "#f", 0, 0, true, "dialog", "http://cur/", "a=1", "", ""},
    {"RequiredBlocks", u"<form id=f><input name=a required></form>", "#f", 0, 0, false, "get", "http://cur/", "", "", ""},
    {"NoValidate", u"<form id=f novalidate><input name=a required></form>", "#f", 0, 0, true, "get", "http://cur/", "a=", "a=", ""},
    {"FormNoValidate", u"<form id=f><input name=a required><button id=b formnovalidate>s</button></form>", "#b", 0, 0, true,
     "get", "http://cur/", "a=", "a=", ""},
    {"TextPlain", u"<form id=f method=post enctype=TEXT/PLAIN><input name=a value='x=y'></form>", "#f", 0, 0, true, "post",
     "http://cur/", "a=x=y", "", "text/plain"},
    {"DisabledFieldset",
     u"<form id=f><fieldset disabled><legend><input name=in value=1></legend><input name=out value=2></fieldset></form>", "#f",
     0, 0, true, "get", "http://cur/", "in=1", "in=1", ""},
    {"ResetAndButtonsSkipped",
     u"<form id=f><input type=reset name=r value=1><button type=button name=b value=2>b</button>"
     u"<input type=submit name=s value=3></form>",
     "#f", 0, 0, true, "get", "http://cur/", "", "", ""},
    {"SubmitterContributes", u"<form id=f><input type=submit id=s name=s value=go><input type=submit name=t value=no></form>",
     "#s", 0, 0, true, "get", "http://cur/", "s=go", "s=go", ""},
    {"NotAForm", u"<div id=f><input name=a></div>", "#f", 0, 0, false, "get", "", "", "", ""},
    {"OwnerOutside", u"<form id=f></form><input form=f name=o value=1>", "#f", 0, 0, true, "get", "http://cur/", "o=1", "o=1", ""},
};

class FormSubmitTest : public testing::TestWithParam<TSubmitCase> {};

TEST_P(FormSubmitTest, Builds)
{
  const TSubmitCase& C = GetParam();
  TFormFixture f(QString::fromUtf16(C.Html));
  THtmlViewerFormSubmission s;
  // Compares the outcome first and stops on a difference, so a submission that was refused is not
  // read below.
  ASSERT_EQ(f.State.BuildSubmission(f.Id(C.Target), "http://cur/", s, C.X, C.Y), C.Built);
  if (!C.Built) return;
  // Indexed by the method's enum value, so the order has to follow the enum.
  static const char* const kMethods[] = {"get", "post", "dialog"};
  EXPECT_EQ(QString(kMethods[s.Method]), QString(C.Method));
  EXPECT_EQ(s.Action, QString(C.Action));
  EXPECT_EQ(EntriesText(s.Entries), QString(C.Entries));
  EXPECT_EQ(s.QueryString, QString(C.Query));
  // A multipart type ends in a boundary, hence the prefix test. An empty prefix would match every
  // type, so rows that expect none need the branch below.
  if (*C.ContentType) {
    EXPECT_TRUE(s.ContentType.startsWith(QString(C.ContentType))) << s.ContentType.toStdString();
  } else {
    EXPECT_TRUE(s.ContentType.isEmpty());
  }
  // Get carries its entries in the query string and dialog sends nothing, so a body belongs to
  // post alone.
  if (s.Method != hfmPost) {
    EXPECT_TRUE(s.Body.isEmpty());
  }
}

INSTANTIATE_TEST_SUITE_P(FormSubmit, FormSubmitTest, testing::ValuesIn(kSubmitCases),
                         [](const auto& I) { return std::string(I.param.Name); });

struct TImplicitCase {
  const char* Name;
  const char16_t* Html;  // Enter goes to #t
  const char* Submitter;  // expected submitter selector, "" for none, null for no submission
};

// Without a submit button, Enter works only while no second text-like field is present: a further
// text or password input stops it, a checkbox does not. With a button the number of fields no
// longer matters, and the first submit button decides. If that one is disabled nothing is sent,
// even though y after it is enabled. Range, colour, checkbox and textarea do not start a
// submission, while a date field does.
const TImplicitCase kImplicitCases[] = {
    {"OnlyFieldNoButton", u"<form><input id=t name=a></form>", ""},
    {"TwoFields", u"<form><input id=t><input></form>", nullptr},
    {"FieldAndPassword", u"<form><input id=t><input type=password></form>", nullptr},
    {"FieldAndCheckbox", u"<form><input id=t><input type=checkbox></form>", ""},
    {"DefaultButton", u"<form><input id=t><input><button id=b>go</button></form>", "#b"},
    {"DisabledFirstButton", u"<form><input id=t><button disabled>x</button><button>y</button></form>", nullptr},
    {"ImageDefault", u"<form><input id=t><input type=image id=b></form>", "#b"},
    {"Range", u"<form><input id=t type=range></form>", nullptr},
    {"Color", u"<form><input id=t type=color></form>", nullptr},
    {"Checkbox", u"<form><input id=t type=checkbox></form>", nullptr},
    {"Textarea", u"<form><textarea id=t></textarea></form>", nullptr},
    {"NoForm", u"<input id=t>", nullptr},
    {"DateField", u"<form><input id=t type=date></form>", ""},
};

class FormImplicitSubmitTest : public testing::TestWithParam<TImplicitCase> {};

TEST_P(FormImplicitSubmitTest, Enter)
{
  const TImplicitCase& C = GetParam();
  TFormFixture f(QString::fromUtf16(C.Html));
  THtmlViewerFormSubmission s;
  const bool built = f.State.BuildImplicitSubmission(f.Id("#t"), "", s);
  // A null Submitter is the expected refusal, so past this line built also means that Submitter
  // can be read.
  ASSERT_EQ(built, C.Submitter != nullptr);
  if (built) {
    // Submitter id 0 means that Enter submitted the form without a button. The test for "" also
    // keeps an empty selector out of the lookup.
    EXPECT_EQ(s.SubmitterNodeId, QString(C.Submitter).isEmpty() ? 0u : f.Id(C.Submitter));
  }
}

INSTANTIATE_TEST_SUITE_P(FormSubmit, FormImplicitSubmitTest, testing::ValuesIn(kImplicitCases),
                         [](const auto& I) { return std::string(I.param.Name); });

}  // namespace

TEST(FormSubmit, InvalidControlsOfTheForm)
{
  // a and c break a rule, b is valid, and d is invalid but belongs to no form.
  TFormFixture f("<form id=f><input id=a required><input id=b><input id=c type=email value=x></form><input id=d required>");
  THtmlViewerFormControlSnapshot s;
  // The call accepts a control as well as a form. b is valid itself, yet the search covers its
  // whole form and returns a, the first invalid one in the document.
  ASSERT_TRUE(f.State.TryGetFirstInvalidControl(f.Id("#b"), s));
  EXPECT_EQ(s.NodeId, f.Id("#a"));
  const auto all = f.State.GetInvalidControls(f.Id("#f"));
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[1].NodeId, f.Id("#c"));
  // d is invalid, but without an owner there is no form to search, so even its own id gives
  // nothing.
  EXPECT_TRUE(f.State.GetInvalidControls(f.Id("#d")).empty());
  EXPECT_FALSE(f.State.TryGetFirstInvalidControl(f.Id("#d"), s));
}

TEST(FormSubmit, MultipartCarriesFiles)
{
  TFormFixture f("<form id=f method=post enctype=multipart/form-data><input type=file id=u name=up multiple>"
                 "<input name=t value='a\"b'></form>");
  // The second file has no type and starts with a zero byte. The explicit length 2 is needed,
  // since QByteArray would otherwise stop at the zero and the content would be empty.
  f.State.SetControlFiles(f.Id("#u"), {{"one.txt", "text/plain", "1"}, {"two.bin", "", QByteArray("\0\1", 2)}});
  THtmlViewerFormSubmission s;
  ASSERT_TRUE(f.State.BuildSubmission(f.Id("#f"), "", s));
  // Each file becomes an entry of its own under the shared name, in document order before t.
  EXPECT_EQ(EntriesText(s.Entries), QString("up=@one.txt&up=@two.bin&t=a\"b"));
  // "multipart/form-data; boundary=" is 30 characters long, so the rest is the boundary. Taking it
  // from the header makes the checks below fail if header and body disagree.
  const QByteArray boundary = s.ContentType.mid(30).toLatin1();
  EXPECT_TRUE(s.Body.startsWith("--" + boundary + "\r\nContent-Disposition: form-data; name=\"up\"; filename=\"one.txt\"\r\n"
                                "Content-Type: text/plain\r\n\r\n1\r\n"));
  // An array and not a pointer, so that sizeof counts past the zero byte inside; the 1 taken off
  // is the closing terminator. The part also shows that a file without a type is sent as
  // application/octet-stream.
  static const char kTail[] = "Content-Type: application/octet-stream\r\n\r\n\0\1\r\n";
  EXPECT_TRUE(s.Body.contains(QByteArray(kTail, sizeof kTail - 1)));
  // The closing boundary differs from the others by its two extra dashes and has to be the last
  // thing in the body.
  EXPECT_TRUE(s.Body.endsWith("--" + boundary + "--\r\n"));
}
