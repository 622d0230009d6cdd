// libFuzzer harness of the form state: the bytes (UTF-8 as they come) are loaded as a page, every
// control is snapshotted (validity included), edited with the page's own text, stepped through
// its options and submitted by itself and by Enter; the first line also goes through the value
// rules of every number-like type. Nothing may raise.
#include "html/binding/FvHtml.FormState.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
  if (Size > (1u << 20)) return 0;
  const QString html = QString::fromUtf8(reinterpret_cast<const char*>(Data), qsizetype(Size));
  const QString line = html.section(u'\n', 0, 0).left(200);
  static const char* const kTypes[] = {"number", "range", "date", "month", "week", "time", "datetime-local",
                                       "email",  "url",   "color", "text"};
  for (const char* t : kTypes) {
    double number;
    (void)ParseInputNumber(t, line, number);
    (void)SanitizeInputValue(t, line, line, line, Size % 2);
    (void)HasStepMismatch(t, line, double(Size), -1.5);
  }
  (void)IsValidEmailValue(line, true);
  (void)IsValidAbsoluteUrl(line);
  THtmlViewerFormState state;
  state.LoadHtml(html, Size % 3 == 0 ? html.left(int(html.size() / 2)) : QString());
  THtmlViewerFormControlSnapshot s;
  uint64_t id = 0;
  for (int i = 0; i < state.ControlCount() && state.TryGetAdjacentControl(id, false, s); ++i) {
    id = s.NodeId;
    THtmlViewerFormActivation activation;
    state.SetControlValue(id, line);
    state.DeleteLastControlCharacter(id);
    state.ActivateControl(id, activation);
    state.NavigateSelect(id, THtmlViewerFormSelectNavigation(i % 6), i % 2, i % 3 == 0);
    state.SelectOption(id, i % 5, i % 2, i % 3 == 0, i % 4 == 0);
    state.SetControlFile(id, line, line, QByteArray(16, 'x'));
    THtmlViewerFormSubmission sub;
    state.BuildSubmission(id, line, sub, i - 2, 3);
    state.BuildImplicitSubmission(id, line, sub);
    (void)state.GetInvalidControls(id);
    state.TryGetControl(id, s);
  }
  state.ResetFormForControl(id);
  return 0;
}
