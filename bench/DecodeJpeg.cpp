// deps: fv_pdf_jpeg
// Decodes a JPEG file and writes it as PNM (grey or RGB), as djpeg -pnm does: band by band
// through the row sink, reading the file through a window of it, so neither the whole image,
// nor the file, nor (for sequential files) the coefficients are held. It links the decoder
// proper alone, without Qt, and the C++ runtime statically (bench/CMakeLists.txt), so its
// peak memory is the decoder's and not the libraries'.
// Usage: DecodeJpeg <file.jpg> [<out.pnm>]
#include "pdf/image/Folvane.Jpeg.Rows.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace {

bool WriteHeader(std::FILE* AOut, int32_t AWidth, int32_t AHeight, int32_t AComponents)
{
  return std::fprintf(AOut, "%s\n%d %d\n255\n", AComponents == 1 ? "P5" : "P6", AWidth, AHeight) > 0;
}

}  // namespace

int main(int argc, char** argv)
{
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: DecodeJpeg <file.jpg> [<out.pnm>]\n");
    return 2;
  }
  const char* outName = argc > 2 ? argv[2] : nullptr;
  const int fd = ::open(argv[1], O_RDONLY | O_CLOEXEC);
  struct stat st {};
  if (fd < 0 || ::fstat(fd, &st) != 0) {
    std::fprintf(stderr, "cannot read %s\n", argv[1]);
    return 2;
  }
  std::FILE* out = outName ? std::fopen(outName, "wb") : nullptr;
  if (outName && !out) {
    std::fprintf(stderr, "cannot write %s\n", outName);
    return 1;
  }
  const TpdfJpegReader read = [fd](int64_t AOffset, uint8_t* ABuffer, int64_t ALength) -> int64_t {
    for (;;) {
      const ssize_t n = ::pread(fd, ABuffer, size_t(ALength), off_t(AOffset));
      if (n >= 0 || errno != EINTR) return n;
    }
  };
  int32_t width = 0, height = 0, comps = 0;
  bool written = true;
  TpdfJpegRowSink sink;
  sink.Begin = [&](int32_t AWidth, int32_t AHeight, int32_t AComponents) {
    width = AWidth;
    height = AHeight;
    comps = AComponents;
    if (out && (comps == 1 || comps == 3)) written = WriteHeader(out, width, height, comps);
    return written;
  };
  sink.Rows = [&](int32_t, int32_t ARows, const uint8_t* ASamples, int64_t ARowBytes) {
    if (out && (comps == 1 || comps == 3)) {
      const size_t bytes = size_t(ARows) * size_t(ARowBytes);
      written = std::fwrite(ASamples, 1, bytes, out) == bytes;
    }
    return written;
  };
  const bool ok = PdfTryDecodeJpegRows(read, int64_t(st.st_size), sink);
  ::close(fd);
  if (out && std::fclose(out) != 0) written = false;
  if (!written) {
    std::fprintf(stderr, "cannot write %s\n", outName);
    return 1;
  }
  if (!ok) {
    std::fprintf(stderr, "not decodable: %s\n", argv[1]);
    return 1;
  }
  std::printf("%d x %d, %d components\n", width, height, comps);
  return 0;
}
