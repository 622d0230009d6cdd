# --erfassen over the corpus hybrids with their invoice XML removed (layout, recognition, checks
# and the draft written), one program run per file as a user would call it, against
# pdftotext -layout reading the same files.
BENCH_NAME="--erfassen of every corpus invoice vs pdftotext -layout"

bench_setup() {
  need_pkg poppler-utils qpdf
  local corpus=${FV_CORPUS_DIR:-$ROOT/../shared/corpus} f b args a
  BENCH_DIR=$BENCH_OUT/capture-invoices
  export BENCH_DIR
  rm -rf "$BENCH_DIR"
  mkdir -p "$BENCH_DIR"
  while IFS= read -r f; do
    b=$(basename "$f" .pdf)
    args=()
    for a in $(qpdf --list-attachments "$f" 2>/dev/null | sed -n 's/ ->.*//p'); do args+=("--remove-attachment=$a"); done
    qpdf "$f" "${args[@]}" "$BENCH_DIR/$b.pdf" 2>/dev/null || true
  done < <(find "$corpus/zugferd-corpus" -path '*/correct/*' -name '*.pdf' | sort)
}

bench_ours() {
  local f
  for f in "$BENCH_DIR"/*.pdf; do "$BENCH_BIN/../folvane" --erfassen "$f" "${f%.pdf}.json" >/dev/null; done
}
bench_ref() {
  local f
  for f in "$BENCH_DIR"/*.pdf; do pdftotext -q -layout "$f" - >/dev/null || true; done
}
