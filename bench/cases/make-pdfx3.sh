# PDF/X-3 conversion of a generated 100-page RGB document with a semi-transparent shape on every
# page, against Ghostscript's pdfwrite in PDF/X mode with CMYK colour conversion on the same file.
BENCH_NAME="PDF/X-3 conversion, 100 pages with transparency vs gs -dPDFX pdfwrite CMYK"

bench_setup() {
  need_pkg ghostscript python3
  export BENCH_TRANSP="$BENCH_OUT/transp-rgb-100.pdf"
  [[ -s "$BENCH_TRANSP" ]] || python3 - "$BENCH_TRANSP" "$ROOT/bench/lib" <<'PY'
import sys, zlib
sys.path.insert(0, sys.argv[2])
from minipdf import MiniPdf
pdf = MiniPdf()
add = pdf.add
catalog = add(None)
pages = add(None)
res = add(b"<< /ExtGState << /T << /Type /ExtGState /ca 0.5 /CA 0.5 >> >> >>")
kids = []
for p in range(100):
    c = [b"%.2f 0.3 0.6 rg %d %d 120 40 re f" % ((i * 0.05) % 1, 40 + (i % 4) * 130, 60 + (i // 4) * 50) for i in range(20)]
    c.append(b"q /T gs 0.9 0.1 0.1 rg %d 300 150 150 re f Q" % (50 + p * 3))
    c.append(b"0.1 0.2 0.9 RG 2 w 40 40 m 550 400 l S")
    s = zlib.compress(b"\n".join(c))
    content = add(b"<< /Length %d /Filter /FlateDecode >>\nstream\n" % len(s) + s + b"\nendstream")
    kids.append(add(b"<< /Type /Page /Parent %d 0 R /MediaBox [0 0 595 842] /Resources %d 0 R /Contents %d 0 R >>" % (pages, res, content)))
pdf.finish(catalog, pages, kids)
pdf.save(sys.argv[1])
PY
}

bench_ours() { "$BENCH_BIN/MakePdfX3" "$BENCH_TRANSP" "$BENCH_OUT/transp-x3-ours.pdf"; }

bench_ref() {
  gs -q -dBATCH -dNOPAUSE -dSAFER -dPDFX -sDEVICE=pdfwrite -sColorConversionStrategy=CMYK \
    -sOutputFile="$BENCH_OUT/transp-x3-gs.pdf" "$BENCH_TRANSP" >/dev/null
}
