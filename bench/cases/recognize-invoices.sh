# The invoice recognizer (layout and every recognition step) over the recognition test set -
# the corpus hybrids and the LibreOffice-printed invoices - against pdftotext -layout reading
# the same files.
BENCH_NAME="Invoice recognition, recognition test set"

bench_setup() {
  need_pkg poppler-utils libreoffice-writer-nogui
  BENCH_SET=$BENCH_OUT/recognition-set
  BENCH_LIST=$BENCH_OUT/recognition-pdfs.txt
  export BENCH_LIST
  python3 "$ROOT/tools/make-recognition-set.py" "$BENCH_SET" >/dev/null
  cut -f3 "$BENCH_SET/manifest.tsv" >"$BENCH_LIST"
}

bench_ours() { xargs -d '\n' "$BENCH_BIN/RecognizeInvoices" <"$BENCH_LIST"; }
bench_ref() {
  local f
  while IFS= read -r f; do pdftotext -q -layout "$f" - >/dev/null || true; done <"$BENCH_LIST"
}
