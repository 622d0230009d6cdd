# The line-item table step (page layout and table) on a 150-line invoice of five pages, made by
# einvoice/recognize/tests/make-table-invoices.py through LibreOffice, 20 times, against
# pdftotext -layout laying out the same file's text 20 times.
BENCH_NAME="Table step, 150-line invoice x20"

bench_setup() {
  need_pkg libreoffice-writer-nogui poppler-utils
  BENCH_DIR=$BENCH_OUT/table-invoices
  export BENCH_DIR
  # Made again only when the script changed.
  python3 einvoice/recognize/tests/make-table-invoices.py "$BENCH_DIR" >/dev/null 2>&1
}

bench_ours() {
  local files=() i
  for i in $(seq 20); do files+=("$BENCH_DIR/table-long-150.pdf"); done
  "$BENCH_BIN/RecognizeTable" "${files[@]}"
}
bench_ref() {
  local i
  for i in $(seq 20); do pdftotext -layout "$BENCH_DIR/table-long-150.pdf" - >/dev/null; done
}
