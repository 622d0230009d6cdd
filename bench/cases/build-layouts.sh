# The page text layouts of every PDF of the corpus's invoice folder, against pdftotext
# -bbox-layout writing each word's box for the same files.
BENCH_NAME="Invoice page layouts, corpus PDFs"

bench_setup() {
  local corpus=${FV_CORPUS_DIR:-$ROOT/../shared/corpus}
  BENCH_LIST=$BENCH_OUT/layout-pdfs.txt
  export BENCH_LIST
  find "$corpus/zugferd-corpus" -name '*.pdf' | sort >"$BENCH_LIST"
}

bench_ours() { xargs -d '\n' "$BENCH_BIN/BuildLayouts" <"$BENCH_LIST"; }
bench_ref() {
  local f
  while IFS= read -r f; do pdftotext -q -bbox-layout "$f" - >/dev/null || true; done <"$BENCH_LIST"
}
