# One two-word query through the saved folder index of 200 TeX Live documentation PDFs (load,
# bring up to date, search, save), against pdfgrep -r -i for one of the words over the folder.
BENCH_NAME="search index: query over 200 PDFs vs pdfgrep -r"

bench_setup() {
  need_pkg pdfgrep
  export BENCH_DIR="$(texlive_200_pdfs)"
  [[ -s "$BENCH_DIR/.folvane-index" ]] || "$BENCH_BIN/SearchIndex" build "$BENCH_DIR" >/dev/null
}

bench_ours() { "$BENCH_BIN/SearchIndex" query "$BENCH_DIR" "font encoding"; }

bench_ref() { pdfgrep -r -i encoding "$BENCH_DIR" >"$BENCH_OUT/pdfgrep-200-query.txt"; }
