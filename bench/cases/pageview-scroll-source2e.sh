# A full scroll: the page view goes to every page of the LaTeX sources documentation in turn
# and waits until the visible pages are shown, against pdftoppm drawing every page at 96 dpi.
BENCH_NAME="page view full scroll: source2e.pdf vs pdftoppm"

bench_setup() {
  need_pkg poppler-utils
  export BENCH_PDF="$(source2e_pdf)"
  mkdir -p "$BENCH_OUT/pageview-ref"
}

bench_ours() { "$BENCH_BIN/PageView" "$BENCH_PDF" scroll; }

bench_ref() { pdftoppm -r 96 "$BENCH_PDF" "$BENCH_OUT/pageview-ref/page"; }
