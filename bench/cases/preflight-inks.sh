# Preflight with the total-ink check over a generated 100-page print file (process colours,
# a spot colour, a CMYK image and text on every page), against Ghostscript's ink_cov device,
# which renders every page once at the same resolution to measure its ink.
BENCH_NAME="preflight with ink check, 100-page print file vs gs -sDEVICE=ink_cov -r50"

bench_setup() {
  need_pkg ghostscript python3
  export BENCH_PRINT="$BENCH_OUT/print-100.pdf"
  [[ -s "$BENCH_PRINT" ]] || python3 - "$BENCH_PRINT" "$ROOT/bench/lib" <<'PY'
import sys, zlib
sys.path.insert(0, sys.argv[2])
from minipdf import MiniPdf
pdf = MiniPdf()
add = pdf.add
catalog = add(None)
pages = add(None)
fn = add(b"<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [0 0.35 1 0.05] /N 1 >>")
font = add(b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>")
px = bytes((x * 7 + y * 3) % 256 for y in range(256) for x in range(256) for _ in range(4))
data = zlib.compress(px)
img = add(b"<< /Type /XObject /Subtype /Image /Width 256 /Height 256 /BitsPerComponent 8 /ColorSpace /DeviceCMYK "
          b"/Filter /FlateDecode /Length %d >>\nstream\n" % len(data) + data + b"\nendstream")
res = add(b"<< /Font << /F1 %d 0 R >> /XObject << /Im %d 0 R >> /ColorSpace << /Spot [/Separation /PrintGold /DeviceCMYK %d 0 R] >> >>" % (font, img, fn))
kids = []
for p in range(100):
    c = []
    for i in range(12):
        c.append(b"%.2f %.2f %.2f %.2f k %d %d 150 60 re f" % ((i * 0.08) % 1, (p * 0.01) % 1, 0.3, (i % 4) * 0.25, 40 + (i % 3) * 170, 60 + (i // 3) * 70))
    c.append(b"/Spot cs %.2f scn 60 400 470 120 re f" % (0.2 + (p % 8) * 0.1))
    c.append(b"q 200 0 0 200 200 560 cm /Im Do Q")
    c.append(b"BT /F1 18 Tf 0 0 0 1 k 60 780 Td (Page %d of the print test) Tj ET" % (p + 1))
    s = zlib.compress(b"\n".join(c))
    content = add(b"<< /Length %d /Filter /FlateDecode >>\nstream\n" % len(s) + s + b"\nendstream")
    kids.append(add(b"<< /Type /Page /Parent %d 0 R /MediaBox [0 0 595 842] /TrimBox [10 10 585 832] /Resources %d 0 R /Contents %d 0 R >>" % (pages, res, content)))
pdf.finish(catalog, pages, kids)
pdf.save(sys.argv[1])
PY
}

bench_ours() { "$BENCH_BIN/Preflight" "$BENCH_PRINT"; }

bench_ref() { gs -q -dBATCH -dNOPAUSE -dSAFER -o - -sDEVICE=ink_cov -r50 "$BENCH_PRINT" >/dev/null; }
