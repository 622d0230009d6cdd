# Thumbnails of every page of the LaTeX sources documentation, 136 pixels wide, through the
# thumbnail panel scrolled from top to bottom, against pdftoppm drawing every page at that width.
BENCH_NAME="thumbnails: source2e.pdf vs pdftoppm -scale-to-x 136"

bench_setup() {
  need_pkg poppler-utils
  export BENCH_PDF="$(source2e_pdf)"
  mkdir -p "$BENCH_OUT/thumbs-ref"
}

bench_ours() { "$BENCH_BIN/Thumbnails" "$BENCH_PDF"; }

bench_ref() { pdftoppm -scale-to-x 136 -scale-to-y -1 "$BENCH_PDF" "$BENCH_OUT/thumbs-ref/page"; }
