# Tokenising and parsing every object of a large real PDF (object streams included), against qpdf's full check
# of the same file (qpdf also decodes streams and walks the pages, so it does more work).
BENCH_NAME="parse all objects: source2e.pdf vs qpdf --check"

bench_setup() {
  need_pkg qpdf
  export BENCH_PDF="$(source2e_pdf)"
}

bench_ours() {
  "$BENCH_BIN/ParseObjects" "$BENCH_PDF"
}

bench_ref() {
  qpdf --check "$BENCH_PDF"
}
