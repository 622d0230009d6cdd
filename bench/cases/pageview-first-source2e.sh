# Time to the first visible page: open the LaTeX sources documentation in the page view
# (offscreen, fit width) until its first page is shown, against pdftoppm drawing page 1 at 96 dpi.
BENCH_NAME="page view first page: source2e.pdf vs pdftoppm"

bench_setup() {
  need_pkg poppler-utils
  export BENCH_PDF="$(source2e_pdf)"
  mkdir -p "$BENCH_OUT/pageview-ref"
}

bench_ours() { "$BENCH_BIN/PageView" "$BENCH_PDF"; }

bench_ref() { pdftoppm -r 96 -f 1 -l 1 "$BENCH_PDF" "$BENCH_OUT/pageview-ref/first"; }
