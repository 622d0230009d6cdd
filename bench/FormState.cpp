// deps: fv_html_binding Qt6::Core
// The form state of a generated page of 2,000 controls (text-like inputs with patterns and
// lengths, numbers and dates with ranges and steps, e-mails, checkboxes, radios, selects of ten
// options, text areas): the page loaded, every control's snapshot taken (validity and message
// included) and the form's submission built, against npm jsdom doing the same in Node (its
// document built, every control's value, validity, message and willValidate read, FormData and
// URLSearchParams made, bench/jsdom-forms.mjs), each best of three in the same run. The page is
// written to the file named by the first argument, for jsdom; prints our time in seconds; exit
// code 1 when a submission is not built, 2 when the page cannot be written.

#include "bench/FvBench.h"
#include "html/binding/FvHtml.FormState.h"
#include "html/dom/FvHtml.Parser.h"

#include <QFile>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

QString BuildPage()
{
  QString html = QStringLiteral("<!doctype html><html><body><form id=f action=/submit method=post>");
  for (int i = 0; i < 2000; ++i) {
    const QString n = QString::number(i);
    switch (i % 10) {
      case 0: html += "<label>T" + n + " <input name=t" + n + " value='value " + n + "' pattern='[a-z]+ [0-9]+' minlength=3 maxlength=40></label>"; break;
      case 1: html += "<input type=number name=n" + n + " value=" + n + " min=0 max=5000 step=2>"; break;
      case 2: html += "<input type=date name=d" + n + " value=2024-03-" + QString::number(10 + i % 18) + " min=2024-01-01>"; break;
      case 3: html += "<input type=email name=e" + n + " value='user" + n + "@example.com'>"; break;
      case 4: html += "<input type=checkbox name=c" + n + (i % 20 == 4 ? " checked" : "") + ">"; break;
      case 5: html += "<input type=radio name=r" + QString::number(i / 50) + " value=" + n + ">"; break;
      case 6: {
        html += "<select name=s" + n + ">";
        for (int k = 0; k < 10; ++k) html += "<option value=o" + QString::number(k) + (k == i % 10 ? " selected" : "") + ">Option " + QString::number(k);
        html += "</select>";
        break;
      }
      case 7: html += "<textarea name=a" + n + ">text of " + n + "\nsecond line</textarea>"; break;
      case 8: html += "<input type=range name=g" + n + " min=0 max=100 value=" + QString::number(i % 100) + ">"; break;
      default: html += "<input type=url name=u" + n + " value='https://example.com/" + n + "' required>"; break;
    }
  }
  return html + QStringLiteral("<button>Send</button></form></body></html>");
}

}  // namespace

int main(int argc, char** argv)
{
  const QString html = BuildPage();
  if (argc > 1) {
    QFile page(QString::fromLocal8Bit(argv[1]));
    if (!page.open(QIODevice::WriteOnly) || page.write(html.toUtf8()) < 0) return 2;
  }
  std::vector<uint64_t> ids;
  {
    const std::unique_ptr<THtmlNode> root = ParseHtmlNodes(html, true);
    std::vector<const THtmlNode*> stack{root.get()};
    while (!stack.empty()) {
      const THtmlNode* n = stack.back();
      stack.pop_back();
      if (n->Kind == hnElement && FormControlKindOf(n) != hfckNone) ids.push_back(n->NodeId);
      for (auto it = n->Children.rbegin(); it != n->Children.rend(); ++it) stack.push_back(it->get());
    }
  }
  const uint64_t formId = ids.empty() ? 0 : ids.front();
  size_t sink = 0;
  bool built = true;
  double best = 1e30;
  for (int k = 0; k < 4; ++k) {  // the first pass warms up
    const auto t0 = std::chrono::steady_clock::now();
    THtmlViewerFormState state;
    state.LoadHtml(html);
    THtmlViewerFormControlSnapshot s;
    for (const uint64_t id : ids)
      if (state.TryGetControl(id, s)) sink += size_t(s.Value.size() + s.ValidationMessage.size()) + (s.Valid ? 1 : 0);
    THtmlViewerFormSubmission sub;
    built = built && state.BuildSubmission(formId, QString(), sub);
    sink += size_t(sub.Body.size());
    const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (k > 0) best = std::min(best, t);
  }
  std::printf("%.4f\n", best);
  std::fprintf(stderr, "controls %zu, checksum %zu\n", ids.size(), sink);
  return built ? 0 : 1;
}
