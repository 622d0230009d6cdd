#pragma once
// The one global progress hook of the engine. Long operations report (done, total) through
// PdfProgress; whoever shows progress saves PdfProgressHook, sets its own and restores the
// saved value when its work ends (also on failure). The variable is read without a lock: it
// is set before an operation starts and restored after it ends. The hook runs on whatever
// thread runs the operation and must return quickly; an exception it raises passes to the
// reporting operation.

#include <cstdint>
#include <functional>

using TpdfProgressProc = std::function<void(int32_t ADone, int32_t ATotal)>;

extern TpdfProgressProc PdfProgressHook;

// Calls PdfProgressHook with the values unchanged when it is set; otherwise nothing.
void PdfProgress(int32_t ADone, int32_t ATotal);
