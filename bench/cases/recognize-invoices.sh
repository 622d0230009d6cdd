# Recognition of every PDF of the corpus's invoice folder (layout and all recognizer steps),
# against pdftotext -layout reading the same files: the text every text-based tool pays for.
BENCH_NAME="Invoice recognition, corpus PDFs vs pdftotext -layout"

bench_setup() {
  need_pkg poppler-utils
  local corpus=${FV_CORPUS_DIR:-$ROOT/../shared/corpus}
  BENCH_LIST=$BENCH_OUT/recognize-pdfs.txt
  export BENCH_LIST
  find "$corpus/zugferd-corpus" -name '*.pdf' | sort >"$BENCH_LIST"
}

bench_ours() { xargs -d '\n' "$BENCH_BIN/RecognizeInvoices" <"$BENCH_LIST"; }
bench_ref() {
  local f
  while IFS= read -r f; do pdftotext -q -layout "$f" - >/dev/null || true; done <"$BENCH_LIST"
}
