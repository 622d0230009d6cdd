#include "platform/os/FvOs.Sane.h"

#include <sane/sane.h>
#include <sane/saneopts.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// A scanned page larger than this is refused rather than held in memory.
constexpr int64_t kMaxFrameBytes = int64_t(1) << 30;

// SANE started for one call, ended with it.
class TSaneSession {
public:
  TSaneSession() { FOk = sane_init(nullptr, nullptr) == SANE_STATUS_GOOD; }
  ~TSaneSession()
  {
    if (FHandle) sane_close(FHandle);
    if (FOk) sane_exit();
  }
  TSaneSession(const TSaneSession&) = delete;
  TSaneSession& operator=(const TSaneSession&) = delete;
  bool Ok() const { return FOk; }
  SANE_Handle& Handle() { return FHandle; }

private:
  bool FOk = false;
  SANE_Handle FHandle = nullptr;
};

TFvOsScanStatus StatusOf(SANE_Status AStatus)
{
  switch (AStatus) {
    case SANE_STATUS_GOOD:
    case SANE_STATUS_EOF: return TFvOsScanStatus::Ok;
    case SANE_STATUS_CANCELLED: return TFvOsScanStatus::Cancelled;
    case SANE_STATUS_NO_DOCS: return TFvOsScanStatus::NoDocuments;
    case SANE_STATUS_DEVICE_BUSY: return TFvOsScanStatus::Busy;
    case SANE_STATUS_IO_ERROR:
    case SANE_STATUS_JAMMED:
    case SANE_STATUS_COVER_OPEN: return TFvOsScanStatus::NotReady;
    default: return TFvOsScanStatus::Failed;
  }
}

TFvOsScanResult Failure(SANE_Status AStatus)
{
  TFvOsScanResult r;
  r.Status = StatusOf(AStatus);
  if (r.Status == TFvOsScanStatus::Ok) r.Status = TFvOsScanStatus::Failed;
  r.Detail = QString::fromUtf8(sane_strstatus(AStatus));
  return r;
}

int FindOption(SANE_Handle AHandle, const char* AName)
{
  SANE_Int count = 0;
  if (sane_control_option(AHandle, 0, SANE_ACTION_GET_VALUE, &count, nullptr) != SANE_STATUS_GOOD) return -1;
  for (SANE_Int i = 1; i < count; ++i) {
    const SANE_Option_Descriptor* d = sane_get_option_descriptor(AHandle, i);
    if (d && d->name && std::strcmp(d->name, AName) == 0 && SANE_OPTION_IS_SETTABLE(d->cap) &&
        SANE_OPTION_IS_ACTIVE(d->cap))
      return i;
  }
  return -1;
}

// Sets the mode; false when the device has no such mode.
bool SetMode(SANE_Handle AHandle, const char* AValue)
{
  const int i = FindOption(AHandle, SANE_NAME_SCAN_MODE);
  if (i < 0) return false;
  const SANE_Option_Descriptor* d = sane_get_option_descriptor(AHandle, i);
  if (d->type != SANE_TYPE_STRING) return false;
  if (d->constraint_type == SANE_CONSTRAINT_STRING_LIST) {
    bool listed = false;
    for (const SANE_String_Const* s = d->constraint.string_list; s && *s; ++s)
      if (std::strcmp(*s, AValue) == 0) listed = true;
    if (!listed) return false;
  }
  std::vector<char> value(std::max<size_t>(size_t(d->size), std::strlen(AValue) + 1), 0);
  std::memcpy(value.data(), AValue, std::strlen(AValue));
  return sane_control_option(AHandle, i, SANE_ACTION_SET_VALUE, value.data(), nullptr) == SANE_STATUS_GOOD;
}

void SetResolution(SANE_Handle AHandle, int32_t ADpi)
{
  const int i = FindOption(AHandle, SANE_NAME_SCAN_RESOLUTION);
  if (i < 0) return;
  const SANE_Option_Descriptor* d = sane_get_option_descriptor(AHandle, i);
  if ((d->type != SANE_TYPE_INT && d->type != SANE_TYPE_FIXED) || d->size != sizeof(SANE_Word)) return;
  const bool fixed = d->type == SANE_TYPE_FIXED;
  auto toDouble = [fixed](SANE_Word W) { return fixed ? SANE_UNFIX(W) : double(W); };
  auto toWord = [fixed](double V) { return fixed ? SANE_FIX(V) : SANE_Word(std::lround(V)); };
  double want = ADpi;
  if (d->constraint_type == SANE_CONSTRAINT_RANGE && d->constraint.range) {
    const SANE_Range& r = *d->constraint.range;
    want = std::clamp(want, toDouble(r.min), toDouble(r.max));
    const double quant = toDouble(r.quant);
    if (quant > 0) want = toDouble(r.min) + std::round((want - toDouble(r.min)) / quant) * quant;
  } else if (d->constraint_type == SANE_CONSTRAINT_WORD_LIST && d->constraint.word_list) {
    // The first entry is the number of values.
    const SANE_Word* list = d->constraint.word_list;
    double best = -1;
    for (SANE_Word k = 1; k <= list[0]; ++k)
      if (best < 0 || std::fabs(toDouble(list[k]) - ADpi) < std::fabs(best - ADpi)) best = toDouble(list[k]);
    if (best > 0) want = best;
  }
  SANE_Word value = toWord(want);
  sane_control_option(AHandle, i, SANE_ACTION_SET_VALUE, &value, nullptr);
}

}  // namespace

int64_t FvOsScanFrameBytes(int32_t APixelsPerLine, int32_t ABytesPerLine, int32_t ALines, int32_t ADepth, bool AColor)
{
  if (APixelsPerLine <= 0 || ABytesPerLine <= 0 || ALines == 0) return -1;
  if (ADepth != 1 && ADepth != 8 && ADepth != 16) return -1;
  const int64_t samples = int64_t(APixelsPerLine) * (AColor ? 3 : 1);
  const int64_t needed = ADepth == 1 ? (samples + 7) / 8 : samples * (ADepth / 8);
  if (ABytesPerLine < needed) return -1;
  if (ALines < 0) return 0;
  const int64_t bytes = int64_t(ABytesPerLine) * ALines;
  return bytes > kMaxFrameBytes ? -1 : bytes;
}

bool FvOsScanDevicePresent()
{
  TSaneSession sane;
  if (!sane.Ok()) return false;
  const SANE_Device** devices = nullptr;
  return sane_get_devices(&devices, SANE_FALSE) == SANE_STATUS_GOOD && devices && devices[0];
}

TFvOsScanResult FvOsScanOnePage(TFvOsScanMode AMode, int32_t ADpi)
{
  TSaneSession sane;
  TFvOsScanResult result;
  if (!sane.Ok()) {
    result.Status = TFvOsScanStatus::NoDevice;
    return result;
  }
  const SANE_Device** devices = nullptr;
  if (sane_get_devices(&devices, SANE_FALSE) != SANE_STATUS_GOOD || !devices || !devices[0]) {
    result.Status = TFvOsScanStatus::NoDevice;
    return result;
  }
  SANE_Status status = sane_open(devices[0]->name, &sane.Handle());
  if (status != SANE_STATUS_GOOD) {
    result = Failure(status);
    if (status == SANE_STATUS_INVAL || status == SANE_STATUS_ACCESS_DENIED) result.Status = TFvOsScanStatus::NoDevice;
    return result;
  }
  SANE_Handle h = sane.Handle();
  const char* mode = AMode == TFvOsScanMode::Color  ? SANE_VALUE_SCAN_MODE_COLOR
                     : AMode == TFvOsScanMode::Gray ? SANE_VALUE_SCAN_MODE_GRAY
                                                    : SANE_VALUE_SCAN_MODE_LINEART;
  if (!SetMode(h, mode) && AMode == TFvOsScanMode::Lineart)
    result.GrayForLineart = SetMode(h, SANE_VALUE_SCAN_MODE_GRAY);
  SetResolution(h, ADpi);

  status = sane_start(h);
  if (status != SANE_STATUS_GOOD) {
    sane_cancel(h);
    TFvOsScanResult failed = Failure(status);
    failed.GrayForLineart = result.GrayForLineart;
    return failed;
  }
  SANE_Parameters p{};
  status = sane_get_parameters(h, &p);
  if (status != SANE_STATUS_GOOD) {
    sane_cancel(h);
    return Failure(status);
  }
  const bool color = p.format == SANE_FRAME_RGB;
  const int64_t announced = FvOsScanFrameBytes(p.pixels_per_line, p.bytes_per_line, p.lines, p.depth, color);
  if ((p.format != SANE_FRAME_GRAY && !color) || !p.last_frame || announced < 0) {
    sane_cancel(h);
    result.Status = TFvOsScanStatus::EmptyImage;
    return result;
  }
  QByteArray data;
  if (announced > 0) data.reserve(qsizetype(announced));
  std::vector<SANE_Byte> buffer(64 * 1024);
  for (;;) {
    SANE_Int got = 0;
    status = sane_read(h, buffer.data(), SANE_Int(buffer.size()), &got);
    if (status == SANE_STATUS_EOF) break;
    if (status != SANE_STATUS_GOOD) {
      sane_cancel(h);
      return Failure(status);
    }
    if (got <= 0) continue;
    // Lines beyond the announced ones are dropped; an unknown height has the size cap.
    const int64_t limit = announced > 0 ? announced : kMaxFrameBytes;
    const int64_t room = limit - data.size();
    if (room <= 0 && announced <= 0) {
      sane_cancel(h);
      result.Status = TFvOsScanStatus::EmptyImage;
      return result;
    }
    if (room > 0) data.append(reinterpret_cast<const char*>(buffer.data()), qsizetype(std::min<int64_t>(got, room)));
  }
  sane_cancel(h);
  const int32_t lines = int32_t(data.size() / p.bytes_per_line);
  if (lines <= 0) {
    result.Status = TFvOsScanStatus::EmptyImage;
    return result;
  }
  data.truncate(qsizetype(lines) * p.bytes_per_line);  // a short last line is left out
  result.Status = TFvOsScanStatus::Ok;
  result.Frame = TFvOsScanFrame{p.pixels_per_line, lines, p.depth, color, p.bytes_per_line, std::move(data)};
  return result;
}
