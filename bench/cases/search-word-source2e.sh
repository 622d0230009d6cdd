# Every match of one word in the page text of the LaTeX sources documentation (folded, with
# quads and excerpts), against pdfgrep -i on the same file.
BENCH_NAME="search word: source2e.pdf vs pdfgrep -i"

bench_setup() {
  need_pkg pdfgrep
  export BENCH_PDF="$(source2e_pdf)"
}

bench_ours() { "$BENCH_BIN/SearchDocument" "$BENCH_PDF" environment; }

bench_ref() { pdfgrep -i environment "$BENCH_PDF" >"$BENCH_OUT/pdfgrep-source2e.txt"; }
