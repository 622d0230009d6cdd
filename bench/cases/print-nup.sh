# Four pages per sheet of a 200-page PDF printed to a file, against pdfjam --nup 2x2 on the
# same file.
BENCH_NAME="4-up sheets of 200 pages, print to file"

bench_setup() {
  local corpus=${FV_CORPUS_DIR:-$ROOT/../shared/corpus}
  local page=$corpus/qpdf-qtest/qpdf/qtest/qpdf/11-pages-with-labels.pdf
  local args=() i
  for i in $(seq 1 19); do args+=("$page" 1-z); done
  BENCH_IN=$BENCH_OUT/print-200.pdf
  export BENCH_IN
  qpdf --empty --pages "${args[@]}" -- "$BENCH_IN.tmp"
  qpdf --empty --pages "$BENCH_IN.tmp" 1-200 -- "$BENCH_IN"
  rm -f "$BENCH_IN.tmp"
}

bench_ours() { "$BENCH_BIN/PrintNup" "$BENCH_IN" "$BENCH_OUT/print-ours.pdf"; }
bench_ref() { pdfjam --nup 2x2 --paper a4paper --outfile "$BENCH_OUT/print-ref.pdf" "$BENCH_IN" >/dev/null 2>&1; }
