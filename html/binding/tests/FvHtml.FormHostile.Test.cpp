// Hostile pages and inputs for the form state: huge forms, selects, values and lengths,
// catastrophic patterns, malformed numbers and dates, oversized uploads and odd ownership.
// Each must come back with the rules' answers and without a crash.

#include "html/binding/tests/FvHtml.FormTestUtil.h"

#include <gtest/gtest.h>

TEST(FormHostile, TenThousandControls)
{
  QString html = "<form id=f>";
  for (int i = 0; i < 10000; ++i) html += QStringLiteral("<input name=n%1 value=%1 required>").arg(i);
  html += "</form>";
  TFormFixture f(html);
  ASSERT_EQ(f.State.ControlCount(), 10000);
  THtmlViewerFormControlSnapshot s;
  // Id 0 belongs to no control and makes the walk begin at the first one.
  uint64_t id = 0;
  int visited = 0;
  // The count limit ends the loop even if the walk should lead from the last control back to the
  // first.
  while (f.State.TryGetAdjacentControl(id, false, s) && visited < 10000) {
    id = s.NodeId;
    EXPECT_TRUE(s.Valid);
    ++visited;
  }
  EXPECT_EQ(visited, 10000);
  THtmlViewerFormSubmission sub;
  ASSERT_TRUE(f.State.BuildSubmission(f.Id("#f"), "", sub));
  EXPECT_EQ(sub.Entries.size(), 10000u);
  EXPECT_TRUE(sub.QueryString.endsWith("n9999=9999"));
}

TEST(FormHostile, SelectOfHundredThousandOptions)
{
  QString html = "<form id=f><select id=s name=s>";
  // Each option whose index leaves 3 when divided by 7 is disabled. 99998 is one of them, but
  // 99999 leaves 4, so the last option can be reached below.
  for (int i = 0; i < 100000; ++i) html += QStringLiteral("<option%1>%2").arg(i % 7 == 3 ? " disabled" : "").arg(i);
  html += "</select><select id=m name=m multiple size=5>";
  // Every option starts out selected, so a list box that kept its selection would submit 100,000
  // entries.
  for (int i = 0; i < 100000; ++i) html += QStringLiteral("<option selected>%1").arg(i);
  html += "</select></form>";
  TFormFixture f(html);
  const uint64_t s = f.Id("#s"), m = f.Id("#m");
  EXPECT_EQ(f.Snap("#s").Options.size(), 100000u);
  ASSERT_TRUE(f.State.NavigateSelect(s, hfsnLast));
  EXPECT_EQ(f.Snap("#s").Value, QString("99999"));
  ASSERT_TRUE(f.State.NavigateSelect(m, hfsnPageNext));
  EXPECT_EQ(f.Snap("#m").TopOptionIndex, 0);
  ASSERT_TRUE(f.State.NavigateSelect(m, hfsnLast));
  // Five rows are visible, so showing option 99999 in the last row puts 99999 - 5 + 1 = 99995 at
  // the top.
  EXPECT_EQ(f.Snap("#m").TopOptionIndex, 99995);
  THtmlViewerFormSubmission sub;
  ASSERT_TRUE(f.State.BuildSubmission(f.Id("#f"), "", sub));
  EXPECT_EQ(sub.Entries.size(), 2u);  // the list box's last step left one option selected
}

TEST(FormHostile, HugeLengthsAndValues)
{
  const QString big(10 * 1024 * 1024, u'a');
  // 2147483647 is the largest 32-bit signed value and is accepted. One more does not fit and
  // counts as no limit, stored as -1.
  TFormFixture f("<form id=f method=post><input id=m maxlength=2147483647 minlength=2147483647>"
                 "<input id=o maxlength=2147483648><input id=b name=b pattern='a*' value=" + big + "></form>");
  const uint64_t m = f.Id("#m");
  EXPECT_EQ(f.State.FindControl(m)->MaxLength, 2147483647);
  EXPECT_EQ(f.State.FindControl(f.Id("#o"))->MaxLength, -1);
  // HTML applies minlength only to a value changed by an edit, so text has to be appended before
  // the control can be too short.
  ASSERT_TRUE(f.State.AppendControlText(m, "xyz"));
  EXPECT_TRUE(f.Snap("#m").Validity.Has(hfvTooShort));
  EXPECT_TRUE(f.Snap("#b").Valid);
  // The exclamation mark at the very end breaks the match, so all ten million characters have to
  // be looked at.
  ASSERT_TRUE(f.State.SetControlValue(f.Id("#b"), big + u'!'));
  EXPECT_TRUE(f.Snap("#b").Validity.Has(hfvPatternMismatch));
  THtmlViewerFormSubmission sub;
  EXPECT_FALSE(f.State.BuildSubmission(f.Id("#f"), "", sub));
  // The two are m, which is too short, and b, which misses its pattern. The unusable maxlength of
  // o adds no constraint.
  EXPECT_EQ(f.State.GetInvalidControls(f.Id("#f")).size(), 2u);
}

TEST(FormHostile, CatastrophicPatternCountsAsNoPattern)
{
  // The final b keeps the pattern from matching, and the nested repeats can split the run of a's
  // in exponentially many ways before that is known.
  const QString value = QString(50000, u'a') + u'b';
  TFormFixture f("<input id=c pattern='(a+)+$'>");
  const uint64_t id = f.Id("#c");
  f.State.SetControlValue(id, value);
  // A pattern that reaches the match limits is treated like one that does not compile: a match.
  EXPECT_TRUE(f.Snap("#c").Valid);
  const auto* c = f.State.FindControl(id);
  EXPECT_TRUE(c->PatternCompiled);
  EXPECT_FALSE(c->PatternUsable);  // never matched again
  // If each snapshot started the match again, this loop would run into the limits a hundred times.
  for (int i = 0; i < 100; ++i) EXPECT_TRUE(f.Snap("#c").Valid);
  // An ordinary pattern next to it shows that mismatches are still found; the value last checked
  // is kept with the control.
  TFormFixture g("<input id=c pattern='[a-z]+'>");
  g.State.SetControlValue(g.Id("#c"), "abc1");
  EXPECT_FALSE(g.Snap("#c").Valid);
  EXPECT_EQ(g.State.FindControl(g.Id("#c"))->PatternCheckedValue, QString("abc1"));
}

TEST(FormHostile, MalformedNumbersAndDates)
{
  const char* const types[] = {"number", "range", "date", "month", "week", "time", "datetime-local"};
  const char16_t* const texts[] = {u"", u"-", u".", u"e5", u"1e", u"1e+", u"--1", u"1..2", u"0x10", u"Infinity", u"NaN",
                                   u"1e400", u"-1e400", u"99999999999999999999-01-01", u"0000-00-00", u"2024--01",
                                   u"2024-W00", u"2024-W", u"-2024-01-01", u"12:60", u"12:00:60", u"1:00", u"T", u" ",
                                   u"2024-01-01T", u"T10:00", u"\u0661\u0662", u"\U0001F600", u"2024-02-30T25:00",
                                   u"999999999-12-31", u"275760-09-13", u"1e308", u"-0"};
  for (const char* t : types)
    for (const char16_t* v : texts) {
      const QString text = QString::fromUtf16(v);
      // The same text serves as min, max, step and value, so a malformed bound or step meets a
      // malformed value in one control.
      TFormFixture f(QStringLiteral("<input id=c type=%1 min='%2' max='%2' step='%2' value='%2'>").arg(t, text));
      const THtmlViewerFormControlSnapshot s = f.Snap("#c");
      double number;
      // For a range only the value after SetControlValue is checked, not the one it starts with.
      if (QString(t) != u"range") {
        // The invariant under test: a value is either empty or can be parsed for its type. The
        // parsed number itself is not used.
        EXPECT_TRUE(s.Value.isEmpty() || ParseInputNumber(t, s.Value, number)) << t << " " << text.toStdString();
      }
      // The same text now arrives as an edit and not as an attribute, and has to obey the same
      // rule.
      f.State.SetControlValue(f.Id("#c"), text);
      const THtmlViewerFormControlSnapshot e = f.Snap("#c");
      EXPECT_TRUE(e.Value.isEmpty() || ParseInputNumber(t, e.Value, number)) << t << " " << text.toStdString();
    }
}

TEST(FormHostile, OversizedUploadIsRefused)
{
  TFormFixture f("<form id=f method=post enctype=multipart/form-data><input type=file id=u name=u multiple></form>");
  const QByteArray block(1 << 20, 'x');  // shared by every file: 1,000 files of 1 MiB cost 1 MiB here
  std::vector<THtmlViewerFormFile> files(1000, THtmlViewerFormFile{"f.bin", "", block});
  ASSERT_TRUE(f.State.SetControlFiles(f.Id("#u"), files));
  THtmlViewerFormSubmission sub;
  // About 1,000 MiB is refused, and the body has to stay empty rather than partly built.
  EXPECT_FALSE(f.State.BuildSubmission(f.Id("#f"), "", sub));
  EXPECT_TRUE(sub.Body.isEmpty());
  files.resize(10);
  ASSERT_TRUE(f.State.SetControlFiles(f.Id("#u"), files));
  ASSERT_TRUE(f.State.BuildSubmission(f.Id("#f"), "", sub));
  // The ten files alone are 10 << 20 = 10485760 bytes; the part headers and boundaries make the
  // body larger.
  EXPECT_GT(sub.Body.size(), 10 << 20);
}

TEST(FormHostile, OddOwnershipAndNesting)
{
  QString deep;
  for (int i = 0; i < 5000; ++i) deep += "<div>";
  // The HTML parser ignores a form start tag inside an open form, so b never exists and i belongs
  // to a. The control deep stands far below the 5,000 open div elements and finds its owner by id
  // alone.
  TFormFixture f("<form id=a><form id=b><input id=i name=i></form></form><input id=s form=s name=s>"
                 "<form id=c><input id=self form=c name=x></form>" + deep + "<form id=d></form><input id=deep form=d name=d>");
  EXPECT_EQ(f.Snap("#i").FormNodeId, f.Id("#a"));
  // The form attribute names the input itself, which is no form, so the control has no owner and
  // the id is 0.
  EXPECT_EQ(f.Snap("#s").FormNodeId, 0u);
  EXPECT_EQ(f.Snap("#self").FormNodeId, f.Id("#c"));
  EXPECT_EQ(f.Snap("#deep").FormNodeId, f.Id("#d"));
  THtmlViewerFormSubmission sub;
  // The id of a control is not accepted where a form is expected.
  EXPECT_FALSE(f.State.BuildSubmission(f.Id("#s"), "", sub));
}
