# Converting a generated 100-page mixed RGB document (RGB and calibrated fills, an RGB photo
# image, an inline RGB image and text on every page) to CMYK, against Ghostscript's pdfwrite
# with the CMYK colour conversion strategy on the same file.
BENCH_NAME="CMYK conversion, 100-page mixed file vs gs pdfwrite ColorConversionStrategy=CMYK"

bench_setup() {
  need_pkg ghostscript python3
  export BENCH_MIXED="$BENCH_OUT/mixed-rgb-100.pdf"
  [[ -s "$BENCH_MIXED" ]] || python3 - "$BENCH_MIXED" "$ROOT/bench/lib" <<'PY'
import sys, zlib
sys.path.insert(0, sys.argv[2])
from minipdf import MiniPdf
pdf = MiniPdf()
add = pdf.add
catalog = add(None)
pages = add(None)
font = add(b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>")
px = bytes((x * 5 + y) % 256 if c == 0 else (y * 3) % 256 if c == 1 else (x ^ y) % 256
           for y in range(300) for x in range(400) for c in range(3))
data = zlib.compress(px)
img = add(b"<< /Type /XObject /Subtype /Image /Width 400 /Height 300 /BitsPerComponent 8 /ColorSpace /DeviceRGB "
          b"/Filter /FlateDecode /Length %d >>\nstream\n" % len(data) + data + b"\nendstream")
res = add(b"<< /Font << /F1 %d 0 R >> /XObject << /Im %d 0 R >> /ColorSpace << /Cal [/CalRGB << /WhitePoint [0.9505 1 1.089] >>] >> >>" % (font, img))
kids = []
inline = b"BI /W 8 /H 8 /BPC 8 /CS /RGB /F /AHx ID " + b"".join(b"%02X%02X%02X" % (i * 4, 255 - i * 4, 128) for i in range(64)) + b"> EI"
for p in range(100):
    c = []
    for i in range(20):
        c.append(b"%.2f %.2f %.2f rg %d %d 120 40 re f" % ((i * 0.05) % 1, (p * 0.01) % 1, 0.5, 40 + (i % 4) * 130, 60 + (i // 4) * 50))
    c.append(b"/Cal cs 0.2 0.5 %.2f sc 60 330 470 60 re f" % ((p % 10) * 0.1))
    c.append(b"0.1 0.2 0.9 RG 2 w 40 40 m 550 400 l S")
    c.append(b"q 300 0 0 225 150 420 cm /Im Do Q")
    c.append(b"q 40 0 0 40 500 700 cm " + inline + b" Q")
    c.append(b"BT /F1 16 Tf 0.8 0.1 0.1 rg 60 780 Td (Page %d of the colour test) Tj ET" % (p + 1))
    s = zlib.compress(b"\n".join(c))
    content = add(b"<< /Length %d /Filter /FlateDecode >>\nstream\n" % len(s) + s + b"\nendstream")
    kids.append(add(b"<< /Type /Page /Parent %d 0 R /MediaBox [0 0 595 842] /Resources %d 0 R /Contents %d 0 R >>" % (pages, res, content)))
pdf.finish(catalog, pages, kids)
pdf.save(sys.argv[1])
PY
}

bench_ours() { "$BENCH_BIN/ConvertCmyk" "$BENCH_MIXED" "$BENCH_OUT/mixed-cmyk-ours.pdf"; }

bench_ref() {
  gs -q -dBATCH -dNOPAUSE -dSAFER -sDEVICE=pdfwrite -sColorConversionStrategy=CMYK \
    -sOutputFile="$BENCH_OUT/mixed-cmyk-gs.pdf" "$BENCH_MIXED" >/dev/null
}
