# Building the folder search index of 200 TeX Live documentation PDFs (every page's words),
# against one pdfgrep -r -i over the same folder (what a user without an index would run).
BENCH_NAME="search index: build over 200 PDFs vs pdfgrep -r"

bench_setup() {
  need_pkg pdfgrep
  export BENCH_DIR="$(texlive_200_pdfs)"
}

bench_ours() { "$BENCH_BIN/SearchIndex" build "$BENCH_DIR"; }

bench_ref() { pdfgrep -r -i environment "$BENCH_DIR" >"$BENCH_OUT/pdfgrep-200.txt"; }
