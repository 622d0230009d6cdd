// A SANE backend for the scan tests ("fvlines", loaded by SANE's dll backend from
// LD_LIBRARY_PATH): one gray device announcing 2 lines of 4 pixels that then sends as many
// lines as FV_TEST_SANE_LINES says, line y holding the value 0x20 * (y + 1).
#include <sane/sane.h>
#include <sane/saneopts.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

constexpr SANE_Int kWidth = 4;
constexpr SANE_Int kAnnouncedLines = 2;

SANE_Device GDevice = {"fvlines", "Folvane", "Zeilen", "flatbed scanner"};
const SANE_Device* GDevices[] = {&GDevice, nullptr};
SANE_Option_Descriptor GCount = {SANE_NAME_NUM_OPTIONS, SANE_TITLE_NUM_OPTIONS, SANE_DESC_NUM_OPTIONS,
                                 SANE_TYPE_INT, SANE_UNIT_NONE, sizeof(SANE_Word), SANE_CAP_SOFT_DETECT,
                                 SANE_CONSTRAINT_NONE, {nullptr}};
int GHandle = 0;
SANE_Int GSent = 0;
SANE_Int GTotal = 0;

}  // namespace

extern "C" {

SANE_Status sane_fvlines_init(SANE_Int* AVersion, SANE_Auth_Callback)
{
  if (AVersion) *AVersion = SANE_VERSION_CODE(1, 0, 0);
  return SANE_STATUS_GOOD;
}

void sane_fvlines_exit() {}

SANE_Status sane_fvlines_get_devices(const SANE_Device*** AList, SANE_Bool)
{
  *AList = GDevices;
  return SANE_STATUS_GOOD;
}

SANE_Status sane_fvlines_open(SANE_String_Const, SANE_Handle* AHandle)
{
  *AHandle = &GHandle;
  return SANE_STATUS_GOOD;
}

void sane_fvlines_close(SANE_Handle) {}

const SANE_Option_Descriptor* sane_fvlines_get_option_descriptor(SANE_Handle, SANE_Int AIndex)
{
  return AIndex == 0 ? &GCount : nullptr;
}

SANE_Status sane_fvlines_control_option(SANE_Handle, SANE_Int AIndex, SANE_Action AAction, void* AValue, SANE_Int* AInfo)
{
  if (AInfo) *AInfo = 0;
  if (AIndex != 0 || AAction != SANE_ACTION_GET_VALUE) return SANE_STATUS_INVAL;
  *static_cast<SANE_Word*>(AValue) = 1;
  return SANE_STATUS_GOOD;
}

SANE_Status sane_fvlines_start(SANE_Handle)
{
  const char* lines = std::getenv("FV_TEST_SANE_LINES");
  GSent = 0;
  GTotal = (lines ? std::atoi(lines) : kAnnouncedLines) * kWidth;
  return SANE_STATUS_GOOD;
}

SANE_Status sane_fvlines_get_parameters(SANE_Handle, SANE_Parameters* AParams)
{
  AParams->format = SANE_FRAME_GRAY;
  AParams->last_frame = SANE_TRUE;
  AParams->bytes_per_line = kWidth;
  AParams->pixels_per_line = kWidth;
  AParams->lines = kAnnouncedLines;
  AParams->depth = 8;
  return SANE_STATUS_GOOD;
}

SANE_Status sane_fvlines_read(SANE_Handle, SANE_Byte* AData, SANE_Int AMax, SANE_Int* ALength)
{
  *ALength = 0;
  if (GSent >= GTotal) return SANE_STATUS_EOF;
  // One line per call, so that the lines beyond the announced ones arrive in calls of their own.
  const SANE_Int n = std::min<SANE_Int>(std::min<SANE_Int>(AMax, kWidth - GSent % kWidth), GTotal - GSent);
  for (SANE_Int i = 0; i < n; ++i) AData[i] = SANE_Byte(0x20 * ((GSent + i) / kWidth + 1));
  GSent += n;
  *ALength = n;
  return SANE_STATUS_GOOD;
}

void sane_fvlines_cancel(SANE_Handle) {}

SANE_Status sane_fvlines_set_io_mode(SANE_Handle, SANE_Bool ANonBlocking)
{
  return ANonBlocking ? SANE_STATUS_UNSUPPORTED : SANE_STATUS_GOOD;
}

SANE_Status sane_fvlines_get_select_fd(SANE_Handle, SANE_Int*) { return SANE_STATUS_UNSUPPORTED; }

}  // extern "C"
