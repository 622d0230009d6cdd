# Six pages, each its own 2724 x 1788 JPEG photo (the libjpeg-turbo test photo tiled 12 x 12) put
# into a PDF by Ghostscript, rendered at 150 dpi as PPM files: our renderer against pdftoppm
# and mutool.
BENCH_NAME="render 150 dpi: photo pages"
BENCH_REFS=(pdftoppm mutool)

bench_setup() {
  need_pkg poppler-utils mupdf-tools ghostscript libjpeg-turbo-progs
  export BENCH_PDF="$BENCH_OUT/render-images.pdf"
  mkdir -p "$BENCH_OUT/render-ours" "$BENCH_OUT/render-ref"
  if [[ ! -s "$BENCH_PDF" ]]; then
    python3 -c '
import sys
d = open(sys.argv[1], "rb").read()
parts = d.split(maxsplit=4)
w, h, px = int(parts[1]), int(parts[2]), parts[4]
rows = [px[y * w * 3:(y + 1) * w * 3] * 12 for y in range(h)]
sys.stdout.buffer.write(b"P6\n%d %d\n255\n" % (w * 12, h * 12) + b"".join(rows) * 12)
' "$ROOT/../shared/corpus/libjpeg-turbo-testimages/testimages/testorig.ppm" > "$BENCH_OUT/render-images.ppm"
    local lib page="" i
    lib=$(dirname "$(find /usr/share/ghostscript -name viewjpeg.ps | head -n 1)")
    # A different quality per page, so that every page carries an image of its own.
    for i in 1 2 3 4 5 6; do
      cjpeg -quality $((80 + i)) -outfile "$BENCH_OUT/render-images-$i.jpg" "$BENCH_OUT/render-images.ppm"
      page+="($BENCH_OUT/render-images-$i.jpg) viewJPEG showpage "
    done
    gs -q -dNOPAUSE -dBATCH -dSAFER --permit-file-read="$BENCH_OUT/" -sDEVICE=pdfwrite \
      -sOutputFile="$BENCH_PDF" "$lib/viewjpeg.ps" -c "$page"
    rm -f "$BENCH_OUT/render-images.ppm"
  fi
}

bench_ours() { "$BENCH_BIN/RenderPages" "$BENCH_PDF" 150 "$BENCH_OUT/render-ours"; }
bench_ref_pdftoppm() { pdftoppm -r 150 "$BENCH_PDF" "$BENCH_OUT/render-ref/page"; }
bench_ref_mutool() { mutool draw -q -r 150 -o "$BENCH_OUT/render-ref/page-%d.ppm" "$BENCH_PDF"; }
