#include "platform/os/FvOs.Sane.h"

#include <QLibrary>

#include <sane/sane.h>
#include <sane/saneopts.h>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <type_traits>
#include <vector>

namespace {

// A scanned page larger than this is refused rather than held in memory.
constexpr int64_t kMaxFrameBytes = int64_t(1) << 30;

// SANE is loaded at the first scan or device query, not with the program: it and what it pulls
// in would cost every start of the program, most of which never scan.
struct TSane {
  decltype(&sane_init) Init = nullptr;
  decltype(&sane_exit) Exit = nullptr;
  decltype(&sane_get_devices) GetDevices = nullptr;
  decltype(&sane_open) Open = nullptr;
  decltype(&sane_close) Close = nullptr;
  decltype(&sane_get_option_descriptor) GetOptionDescriptor = nullptr;
  decltype(&sane_control_option) ControlOption = nullptr;
  decltype(&sane_start) Start = nullptr;
  decltype(&sane_get_parameters) GetParameters = nullptr;
  decltype(&sane_read) Read = nullptr;
  decltype(&sane_cancel) Cancel = nullptr;
  decltype(&sane_strstatus) StrStatus = nullptr;
};

// SANE's entry points; null when the library or one of them is missing. Loaded before the scan
// process is forked, so that the child only calls them.
const TSane* Sane()
{
  static const TSane* loaded = []() -> const TSane* {
    static QLibrary library(QStringLiteral("sane"), 1);
    if (!library.load()) return nullptr;
    static TSane e;
    bool all = true;
    const auto bind = [&](auto& AEntry, const char* AName) {
      AEntry = reinterpret_cast<std::remove_reference_t<decltype(AEntry)>>(library.resolve(AName));
      all = all && AEntry;
    };
    bind(e.Init, "sane_init");
    bind(e.Exit, "sane_exit");
    bind(e.GetDevices, "sane_get_devices");
    bind(e.Open, "sane_open");
    bind(e.Close, "sane_close");
    bind(e.GetOptionDescriptor, "sane_get_option_descriptor");
    bind(e.ControlOption, "sane_control_option");
    bind(e.Start, "sane_start");
    bind(e.GetParameters, "sane_get_parameters");
    bind(e.Read, "sane_read");
    bind(e.Cancel, "sane_cancel");
    bind(e.StrStatus, "sane_strstatus");
    return all ? &e : nullptr;
  }();
  return loaded;
}

void* ExitAtOnce(void*) { pthread_exit(nullptr); }

// Backends cancel their reader threads asynchronously. The first thread exit of a process loads
// the unwinder under the loader lock; a cancel landing there leaves that lock held for good and
// the next sane_exit hangs. One thread exiting before any scan does that loading safely.
void LoadThreadExitUnwinder()
{
  static const bool loaded = [] {
    pthread_t thread;
    if (pthread_create(&thread, nullptr, ExitAtOnce, nullptr) != 0) return false;
    pthread_join(thread, nullptr);
    return true;
  }();
  (void)loaded;
}

// SANE started for one call, ended with it.
class TSaneSession {
public:
  TSaneSession()
  {
    LoadThreadExitUnwinder();
    FOk = Sane() && Sane()->Init(nullptr, nullptr) == SANE_STATUS_GOOD;
  }
  ~TSaneSession()
  {
    if (FHandle) Sane()->Close(FHandle);
    if (FOk) Sane()->Exit();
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
  r.Detail = QString::fromUtf8(Sane()->StrStatus(AStatus));
  return r;
}

bool WriteAll(int AFd, const char* AData, int64_t ASize)
{
  while (ASize > 0) {
    const ssize_t n = write(AFd, AData, size_t(std::min<int64_t>(ASize, 1 << 20)));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    AData += n;
    ASize -= n;
  }
  return true;
}

bool ReadAll(int AFd, char* AData, int64_t ASize)
{
  while (ASize > 0) {
    const ssize_t n = read(AFd, AData, size_t(std::min<int64_t>(ASize, 1 << 20)));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    AData += n;
    ASize -= n;
  }
  return true;
}

// The result between the scanning process and this one: fixed fields, the detail text, the
// frame's bytes.
struct TWireHead {
  int32_t Status, GrayForLineart, Width, Height, Depth, Color, BytesPerLine, DetailBytes;
  int64_t DataBytes;
};

constexpr int32_t kMaxDetailBytes = 64 * 1024;

void SendResult(int AFd, const TFvOsScanResult& AResult)
{
  const QByteArray detail = AResult.Detail.toUtf8().left(kMaxDetailBytes);
  const TFvOsScanFrame& f = AResult.Frame;
  const TWireHead head{int32_t(AResult.Status), AResult.GrayForLineart, f.Width, f.Height, f.Depth, f.Color,
                       f.BytesPerLine, int32_t(detail.size()), int64_t(f.Data.size())};
  if (WriteAll(AFd, reinterpret_cast<const char*>(&head), sizeof head) &&
      WriteAll(AFd, detail.constData(), detail.size()))
    WriteAll(AFd, f.Data.constData(), f.Data.size());
}

bool ReceiveResult(int AFd, TFvOsScanResult& AResult)
{
  TWireHead head{};
  if (!ReadAll(AFd, reinterpret_cast<char*>(&head), sizeof head)) return false;
  if (head.Status < int32_t(TFvOsScanStatus::Ok) || head.Status > int32_t(TFvOsScanStatus::Failed) ||
      head.DetailBytes < 0 || head.DetailBytes > kMaxDetailBytes || head.DataBytes < 0 ||
      head.DataBytes > kMaxFrameBytes)
    return false;
  QByteArray detail(head.DetailBytes, Qt::Uninitialized);
  QByteArray data(qsizetype(head.DataBytes), Qt::Uninitialized);
  if (!ReadAll(AFd, detail.data(), detail.size()) || !ReadAll(AFd, data.data(), data.size())) return false;
  AResult.Status = TFvOsScanStatus(head.Status);
  AResult.GrayForLineart = head.GrayForLineart != 0;
  AResult.Detail = QString::fromUtf8(detail);
  AResult.Frame = TFvOsScanFrame{head.Width, head.Height, head.Depth, head.Color != 0, head.BytesPerLine,
                                 std::move(data)};
  return true;
}

// Gives the scanning process a few seconds to end SANE (a device parks its head), then ends it.
void AwaitEnd(pid_t APid, int AFd)
{
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  bool ended = false;
  char sink[4096];
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{AFd, POLLIN, 0};
    const int ready = poll(&p, 1, int(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    const ssize_t n = read(AFd, sink, sizeof sink);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ended = true;
      break;
    }
  }
  if (!ended) kill(APid, SIGKILL);
  while (waitpid(APid, nullptr, 0) < 0 && errno == EINTR) {
  }
}

int FindOption(SANE_Handle AHandle, const char* AName)
{
  SANE_Int count = 0;
  if (Sane()->ControlOption(AHandle, 0, SANE_ACTION_GET_VALUE, &count, nullptr) != SANE_STATUS_GOOD) return -1;
  for (SANE_Int i = 1; i < count; ++i) {
    const SANE_Option_Descriptor* d = Sane()->GetOptionDescriptor(AHandle, i);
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
  const SANE_Option_Descriptor* d = Sane()->GetOptionDescriptor(AHandle, i);
  if (d->type != SANE_TYPE_STRING) return false;
  if (d->constraint_type == SANE_CONSTRAINT_STRING_LIST) {
    bool listed = false;
    for (const SANE_String_Const* s = d->constraint.string_list; s && *s; ++s)
      if (std::strcmp(*s, AValue) == 0) listed = true;
    if (!listed) return false;
  }
  std::vector<char> value(std::max<size_t>(size_t(d->size), std::strlen(AValue) + 1), 0);
  std::memcpy(value.data(), AValue, std::strlen(AValue));
  return Sane()->ControlOption(AHandle, i, SANE_ACTION_SET_VALUE, value.data(), nullptr) == SANE_STATUS_GOOD;
}

void SetResolution(SANE_Handle AHandle, int32_t ADpi)
{
  const int i = FindOption(AHandle, SANE_NAME_SCAN_RESOLUTION);
  if (i < 0) return;
  const SANE_Option_Descriptor* d = Sane()->GetOptionDescriptor(AHandle, i);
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
  Sane()->ControlOption(AHandle, i, SANE_ACTION_SET_VALUE, &value, nullptr);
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
  return Sane()->GetDevices(&devices, SANE_FALSE) == SANE_STATUS_GOOD && devices && devices[0];
}

namespace {

// One page from an open device. A started scan is left for the caller to cancel.
TFvOsScanResult ScanOpened(SANE_Handle h, TFvOsScanMode AMode, int32_t ADpi)
{
  TFvOsScanResult result;
  const char* mode = AMode == TFvOsScanMode::Color  ? SANE_VALUE_SCAN_MODE_COLOR
                     : AMode == TFvOsScanMode::Gray ? SANE_VALUE_SCAN_MODE_GRAY
                                                    : SANE_VALUE_SCAN_MODE_LINEART;
  if (!SetMode(h, mode) && AMode == TFvOsScanMode::Lineart)
    result.GrayForLineart = SetMode(h, SANE_VALUE_SCAN_MODE_GRAY);
  SetResolution(h, ADpi);

  SANE_Status status = Sane()->Start(h);
  if (status != SANE_STATUS_GOOD) {
    TFvOsScanResult failed = Failure(status);
    failed.GrayForLineart = result.GrayForLineart;
    return failed;
  }
  SANE_Parameters p{};
  status = Sane()->GetParameters(h, &p);
  if (status != SANE_STATUS_GOOD) return Failure(status);
  const bool color = p.format == SANE_FRAME_RGB;
  const int64_t announced = FvOsScanFrameBytes(p.pixels_per_line, p.bytes_per_line, p.lines, p.depth, color);
  if ((p.format != SANE_FRAME_GRAY && !color) || !p.last_frame || announced < 0) {
    result.Status = TFvOsScanStatus::EmptyImage;
    return result;
  }
  QByteArray data;
  if (announced > 0) data.reserve(qsizetype(announced));
  std::vector<SANE_Byte> buffer(64 * 1024);
  for (;;) {
    SANE_Int got = 0;
    status = Sane()->Read(h, buffer.data(), SANE_Int(buffer.size()), &got);
    if (status == SANE_STATUS_EOF) break;
    if (status != SANE_STATUS_GOOD) return Failure(status);
    if (got <= 0) continue;
    // Lines beyond the announced ones are dropped; an unknown height has the size cap.
    const int64_t limit = announced > 0 ? announced : kMaxFrameBytes;
    const int64_t room = limit - data.size();
    if (room <= 0 && announced <= 0) {
      result.Status = TFvOsScanStatus::EmptyImage;
      return result;
    }
    if (room > 0) data.append(reinterpret_cast<const char*>(buffer.data()), qsizetype(std::min<int64_t>(got, room)));
  }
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

// Runs in the scanning process: hands the result over before SANE is ended, since ending it
// is where backends hang.
void ScanAndSend(TFvOsScanMode AMode, int32_t ADpi, int AFd)
{
  TSaneSession sane;
  TFvOsScanResult result;
  if (!sane.Ok()) {
    result.Status = TFvOsScanStatus::NoDevice;
    SendResult(AFd, result);
    return;
  }
  const SANE_Device** devices = nullptr;
  if (Sane()->GetDevices(&devices, SANE_FALSE) != SANE_STATUS_GOOD || !devices || !devices[0]) {
    result.Status = TFvOsScanStatus::NoDevice;
    SendResult(AFd, result);
    return;
  }
  const SANE_Status status = Sane()->Open(devices[0]->name, &sane.Handle());
  if (status != SANE_STATUS_GOOD) {
    result = Failure(status);
    if (status == SANE_STATUS_INVAL || status == SANE_STATUS_ACCESS_DENIED) result.Status = TFvOsScanStatus::NoDevice;
    SendResult(AFd, result);
    return;
  }
  result = ScanOpened(sane.Handle(), AMode, ADpi);
  SendResult(AFd, result);
  Sane()->Cancel(sane.Handle());
}

}  // namespace

TFvOsScanResult FvOsScanOnePage(TFvOsScanMode AMode, int32_t ADpi)
{
  // Backends stop their reader threads with an asynchronous cancel, which can leave a lock of
  // the C library held for good; the scan runs in a process of its own so that cannot reach
  // this one, and a backend that crashes or hangs while ending costs only that process.
  LoadThreadExitUnwinder();
  TFvOsScanResult failed;
  if (!Sane()) {
    failed.Status = TFvOsScanStatus::NoDevice;
    return failed;
  }
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return failed;
  const pid_t pid = fork();
  if (pid < 0) {
    close(fds[0]);
    close(fds[1]);
    return failed;
  }
  if (pid == 0) {
    close(fds[0]);
    ScanAndSend(AMode, ADpi, fds[1]);
    _exit(0);
  }
  close(fds[1]);
  TFvOsScanResult result;
  const bool received = ReceiveResult(fds[0], result);
  AwaitEnd(pid, fds[0]);
  close(fds[0]);
  return received ? result : failed;
}
