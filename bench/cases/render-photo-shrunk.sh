# One landscape A4 page carrying a 19.5-megapixel JPEG photo (5448 x 3576, 4:2:0, quality 90)
# drawn at 800 x 525 pt, rendered at 96 dpi as a screen shows it, so the photo is drawn at a
# quarter of its size: our renderer (decoding in bands, halving on the way) against mutool draw
# at the same resolution, time and peak memory. Ten renders a run, so that the times stand above
# the timer's 10 ms steps; memory is one render's peak.
BENCH_NAME="render 96 dpi: 20 MP photo on a page vs mutool"

bench_setup() {
  need_pkg mupdf-tools libjpeg-turbo-progs
  export BENCH_PDF="$BENCH_OUT/render-photo-shrunk.pdf"
  mkdir -p "$BENCH_OUT/render-photo-ours" "$BENCH_OUT/render-photo-ref"
  if [[ ! -s "$BENCH_PDF" ]]; then
    cjpeg -quality 90 -outfile "$BENCH_OUT/render-photo-shrunk.jpg" "$(photo_ppm)"
    python3 - "$BENCH_OUT/render-photo-shrunk.jpg" "$BENCH_PDF" "$ROOT/bench/lib" <<'EOF'
import sys
sys.path.insert(0, sys.argv[3])
from minipdf import MiniPdf
jpeg = open(sys.argv[1], "rb").read()
pdf = MiniPdf()
catalog, pages = pdf.add(None), pdf.add(None)
image = pdf.add(b"<< /Type /XObject /Subtype /Image /Width 5448 /Height 3576 /ColorSpace /DeviceRGB "
                b"/BitsPerComponent 8 /Filter /DCTDecode /Length %d >>\nstream\n" % len(jpeg) + jpeg +
                b"\nendstream")
content = b"q 800 0 0 525 21 35 cm /Im Do Q"
stream = pdf.add(b"<< /Length %d >>\nstream\n" % len(content) + content + b"\nendstream")
page = pdf.add(b"<< /Type /Page /Parent %d 0 R /MediaBox [0 0 842 595] /Contents %d 0 R "
               b"/Resources << /XObject << /Im %d 0 R >> >> >>" % (pages, stream, image))
pdf.finish(catalog, pages, [page])
pdf.save(sys.argv[2])
EOF
    rm -f "$BENCH_OUT/render-photo-shrunk.jpg"
  fi
}

bench_ours() { for _ in $(seq 10); do "$BENCH_BIN/RenderPages" "$BENCH_PDF" 96 "$BENCH_OUT/render-photo-ours" >/dev/null; done; }

bench_ref() { for _ in $(seq 10); do mutool draw -q -r 96 -o "$BENCH_OUT/render-photo-ref/page-%d.ppm" "$BENCH_PDF"; done; }
