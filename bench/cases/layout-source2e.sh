# Page layout analysis (lines, tables, reading order, headings) of every page of the LaTeX
# sources documentation, against pdftotext -bbox-layout (poppler's block, line and word boxes)
# on the same pages.
BENCH_NAME="page layout: source2e.pdf vs pdftotext -bbox-layout"

bench_setup() {
  need_pkg poppler-utils
  export BENCH_PDF="$(source2e_pdf)"
}

bench_ours() { "$BENCH_BIN/AnalyzeLayout" "$BENCH_PDF"; }

bench_ref() { pdftotext -bbox-layout "$BENCH_PDF" "$BENCH_OUT/layout.html"; }
