// deps: fv_pdf_image fv_pdf_core
// Decodes a JPEG file and writes it as PNM (grey or RGB), as djpeg -pnm does: band by band
// through the row sink, so neither the whole image nor (for sequential files) the coefficients
// are held; with --whole through the whole-image decode instead.
// Usage: DecodeJpeg <file.jpg> [<out.pnm>] [--whole]
#include "pdf/image/Folvane.Jpeg.h"

#include <QFile>

#include <cstdio>
#include <cstring>

namespace {

bool WriteHeader(std::FILE* AOut, int32_t AWidth, int32_t AHeight, int32_t AComponents)
{
  return std::fprintf(AOut, "%s\n%d %d\n255\n", AComponents == 1 ? "P5" : "P6", AWidth, AHeight) > 0;
}

}  // namespace

int main(int argc, char** argv)
{
  bool whole = false;
  const char* args[2] = {};
  int n = 0;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--whole") == 0)
      whole = true;
    else if (n < 2)
      args[n++] = argv[i];
    else
      n = 3;
  }
  if (n < 1 || n > 2) {
    std::fprintf(stderr, "usage: DecodeJpeg <file.jpg> [<out.pnm>] [--whole]\n");
    return 2;
  }
  QFile file(QString::fromLocal8Bit(args[0]));
  if (!file.open(QIODevice::ReadOnly)) {
    std::fprintf(stderr, "cannot read %s\n", args[0]);
    return 2;
  }
  // Mapped rather than read: the file's pages are not copied onto the heap.
  const uchar* mapped = file.size() > 0 ? file.map(0, file.size()) : nullptr;
  const QByteArray data = mapped ? QByteArray::fromRawData(reinterpret_cast<const char*>(mapped), file.size())
                                 : file.readAll();
  std::FILE* out = args[1] ? std::fopen(args[1], "wb") : nullptr;
  if (args[1] && !out) {
    std::fprintf(stderr, "cannot write %s\n", args[1]);
    return 1;
  }
  int32_t width = 0, height = 0, comps = 0;
  bool written = true;
  bool ok;
  if (whole) {
    TpdfJpegImage img;
    ok = PdfTryDecodeJpeg(data, img);
    width = img.Width;
    height = img.Height;
    comps = img.Components;
    if (ok && out && (comps == 1 || comps == 3)) {
      written = WriteHeader(out, width, height, comps) &&
                std::fwrite(img.Samples.constData(), 1, size_t(img.Samples.size()), out) == size_t(img.Samples.size());
    }
  } else {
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
    ok = PdfTryDecodeJpegRows(data, sink);
  }
  if (out && std::fclose(out) != 0) written = false;
  if (!written) {
    std::fprintf(stderr, "cannot write %s\n", args[1]);
    return 1;
  }
  if (!ok) {
    std::fprintf(stderr, "not decodable: %s\n", args[0]);
    return 1;
  }
  std::printf("%d x %d, %d components\n", width, height, comps);
  return 0;
}
