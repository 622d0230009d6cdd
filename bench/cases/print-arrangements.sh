# Every arrangement of the printing self-test (one, two and four pages per sheet, all on one
# sheet, booklet, poster) printed to files from a 44-page PDF, against pdfjam --nup 2x2 and
# pdfjam --booklet on the same file.
BENCH_NAME="all print arrangements of 44 pages, print to files"
BENCH_REFS=(nup booklet)

bench_setup() {
  local corpus=${FV_CORPUS_DIR:-$ROOT/../shared/corpus}
  local page=$corpus/qpdf-qtest/qpdf/qtest/qpdf/11-pages-with-labels.pdf
  BENCH_IN=$BENCH_OUT/print-44.pdf
  export BENCH_IN
  qpdf --empty --pages "$page" 1-z "$page" 1-z "$page" 1-z "$page" 1-z -- "$BENCH_IN"
}

bench_ours() { "$BENCH_BIN/PrintArrangements" "$BENCH_IN" "$BENCH_OUT/print-arr-ours" >/dev/null; }
bench_ref_nup() { pdfjam --nup 2x2 --paper a4paper --outfile "$BENCH_OUT/print-arr-nup.pdf" "$BENCH_IN" >/dev/null 2>&1; }
bench_ref_booklet() {
  pdfjam --booklet true --landscape --paper a4paper --outfile "$BENCH_OUT/print-arr-booklet.pdf" "$BENCH_IN" >/dev/null 2>&1
}
