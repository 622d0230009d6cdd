# Twelve pages, each with 200 annotations of one kind that carry no appearance stream (Square,
# Circle, Line, Ink, Polygon, PolyLine, Highlight, Underline, StrikeOut, Squiggly, FreeText,
# note icons), drawn from their dictionaries at 150 dpi: our renderer against pdftoppm and
# mutool.
BENCH_NAME="render 150 dpi: annotations without appearance"
BENCH_REFS=(pdftoppm mutool)

bench_setup() {
  need_pkg poppler-utils mupdf-tools
  export BENCH_PDF="$BENCH_OUT/render-annotations.pdf"
  mkdir -p "$BENCH_OUT/render-ours" "$BENCH_OUT/render-ref"
  [[ -s "$BENCH_PDF" ]] && return
  python3 - "$BENCH_PDF" <<'PY'
import sys
kinds = [
    "/Subtype /Square /C [1 0 0] /IC [0 0 1] /BS << /W 2 >>",
    "/Subtype /Circle /C [0 0.5 0] /BS << /W 2 >>",
    "/Subtype /Line /C [0 0 1] /BS << /W 2 >> /L [{x0} {y0} {x1} {y1}]",
    "/Subtype /Ink /C [1 0 0] /BS << /W 2 >> /InkList [[{x0} {y0} {xm} {y1} {x1} {y0}]]",
    "/Subtype /Polygon /C [1 0 1] /IC [0.8 0.8 1] /Vertices [{x0} {y0} {x1} {y0} {xm} {y1}]",
    "/Subtype /PolyLine /C [0 0 0] /Vertices [{x0} {y0} {x1} {y0} {xm} {y1}]",
    "/Subtype /Highlight /C [1 1 0] /QuadPoints [{x0} {y1} {x1} {y1} {x0} {y0} {x1} {y0}]",
    "/Subtype /Underline /C [1 0 0] /QuadPoints [{x0} {y1} {x1} {y1} {x0} {y0} {x1} {y0}]",
    "/Subtype /StrikeOut /C [1 0 0] /QuadPoints [{x0} {y1} {x1} {y1} {x0} {y0} {x1} {y0}]",
    "/Subtype /Squiggly /C [1 0 0] /QuadPoints [{x0} {y1} {x1} {y1} {x0} {y0} {x1} {y0}]",
    "/Subtype /FreeText /Contents (Anmerkung Nummer {n}) /DA (/Helv 9 Tf 0 0 1 rg)",
    "/Subtype /Text /C [1 1 0] /Name /Note /Contents (Notiz {n})",
]
objs = [b"<< /Type /Catalog /Pages 2 0 R >>", None]
kids = []
for kind in kinds:
    refs = []
    for n in range(200):
        x0, y0 = 30 + (n % 10) * 55, 40 + (n // 10) * 37
        v = dict(x0=x0, y0=y0, x1=x0 + 50, y1=y0 + 30, xm=x0 + 25, n=n)
        objs.append(("<< /Type /Annot /F 4 /Rect [%d %d %d %d] " % (x0, y0, x0 + 50, y0 + 30) + kind.format(**v) + " >>").encode())
        refs.append(b"%d 0 R" % len(objs))
    content = b"BT /F1 12 Tf 30 800 Td (Anmerkungen ohne Aussehen) Tj ET"
    objs.append(b"<< /Length %d >>\nstream\n" % len(content) + content + b"\nendstream")
    c = len(objs)
    objs.append(b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >> /Contents %d 0 R /Annots [%s] >>" % (c, b" ".join(refs)))
    kids.append(b"%d 0 R" % len(objs))
objs[1] = b"<< /Type /Pages /Kids [" + b" ".join(kids) + b"] /Count %d >>" % len(kids)
out = b"%PDF-1.7\n"
offsets = []
for i, o in enumerate(objs):
    offsets.append(len(out))
    out += b"%d 0 obj\n" % (i + 1) + o + b"\nendobj\n"
xref = len(out)
out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objs) + 1) + b"".join(b"%010d 00000 n \n" % o for o in offsets)
out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objs) + 1, xref)
open(sys.argv[1], "wb").write(out)
PY
}

bench_ours() { "$BENCH_BIN/RenderPages" "$BENCH_PDF" 150 "$BENCH_OUT/render-ours"; }
bench_ref_pdftoppm() { pdftoppm -r 150 "$BENCH_PDF" "$BENCH_OUT/render-ref/page"; }
bench_ref_mutool() { mutool draw -q -r 150 -o "$BENCH_OUT/render-ref/page-%d.ppm" "$BENCH_PDF"; }
