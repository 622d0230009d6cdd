# An A0 page scanned at 300 dpi (9933 x 14043 pixels, 139 million, over the decoder's pixel
# limit): page 1 holds it as a Flate RGB image, page 2 as a JPEG. Drawn at 150 dpi, where the
# renderer averages the scan in 2 x 2 cells a band of rows at a time; against pdftoppm and
# mutool, which decode it whole.
BENCH_NAME="render 150 dpi: A0 page scanned at 300 dpi (Flate and JPEG)"
BENCH_REFS=(pdftoppm mutool)

bench_setup() {
  need_pkg poppler-utils mupdf-tools libjpeg-turbo-progs
  export BENCH_PDF="$BENCH_OUT/render-a0-scan.pdf"
  mkdir -p "$BENCH_OUT/render-a0-ours" "$BENCH_OUT/render-a0-ref"
  [[ -s "$BENCH_PDF" ]] && return
  python3 - "$BENCH_OUT/render-a0-scan.ppm" <<'PY'
import sys
w, h = 9933, 14043
with open(sys.argv[1], "wb") as f:
    f.write(b"P6\n%d %d\n255\n" % (w, h))
    for y in range(h):
        r = 255 * y // h
        row = bytearray(bytes([r, 0, 255 - r]) * w)
        if 1000 <= y < 3000:
            row[9000:18000] = b"\xff" * 9000
        if (y // 40) % 25 == 0:
            row[0:w * 3:6] = b"\x00" * ((w + 1) // 2)
        f.write(row)
PY
  cjpeg -quality 85 "$BENCH_OUT/render-a0-scan.ppm" > "$BENCH_OUT/render-a0-scan.jpg"
  python3 - "$BENCH_OUT/render-a0-scan.ppm" "$BENCH_OUT/render-a0-scan.jpg" "$BENCH_PDF" <<'PY'
import sys, zlib
ppm = open(sys.argv[1], "rb").read()
pixels = ppm[ppm.index(b"255\n") + 4:]
jpeg = open(sys.argv[2], "rb").read()
w, h = 9933, 14043
def image(data, filt):
    return b"<< /Type /XObject /Subtype /Image /Width %d /Height %d /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /%s /Length %d >>\nstream\n" % (w, h, filt, len(data)) + data + b"\nendstream"
content = b"q 2384 0 0 3370 0 0 cm /Im0 Do Q"
page = b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 2384 3370] /Resources << /XObject << /Im0 %d 0 R >> >> /Contents 3 0 R >>"
objs = [b"<< /Type /Catalog /Pages 2 0 R >>", b"<< /Type /Pages /Kids [4 0 R 5 0 R] /Count 2 >>",
        b"<< /Length %d >>\nstream\n" % len(content) + content + b"\nendstream",
        page % 6, page % 7, image(zlib.compress(pixels, 1), b"FlateDecode"), image(jpeg, b"DCTDecode")]
out = b"%PDF-1.7\n"
offsets = []
for i, o in enumerate(objs):
    offsets.append(len(out))
    out += b"%d 0 obj\n" % (i + 1) + o + b"\nendobj\n"
xref = len(out)
out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objs) + 1) + b"".join(b"%010d 00000 n \n" % o for o in offsets)
out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objs) + 1, xref)
open(sys.argv[3], "wb").write(out)
PY
  rm -f "$BENCH_OUT/render-a0-scan.ppm" "$BENCH_OUT/render-a0-scan.jpg"
}

bench_ours() { "$BENCH_BIN/RenderPages" "$BENCH_PDF" 150 "$BENCH_OUT/render-a0-ours"; }
bench_ref_pdftoppm() { pdftoppm -r 150 "$BENCH_PDF" "$BENCH_OUT/render-a0-ref/page"; }
bench_ref_mutool() { mutool draw -q -r 150 -o "$BENCH_OUT/render-a0-ref/page-%d.ppm" "$BENCH_PDF"; }
