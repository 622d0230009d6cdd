# Opening a large real PDF and loading every object of its cross-reference table, against
# qpdf's full check of the same file (qpdf also decodes every stream and walks the pages, so
# it does more work than we do here).
BENCH_NAME="open+load all objects: source2e.pdf vs qpdf --check"

bench_setup() {
  need_pkg qpdf
  export BENCH_PDF="$(source2e_pdf)"
}

bench_ours() { "$BENCH_BIN/OpenLoad" "$BENCH_PDF"; }

bench_ref() { qpdf --check "$BENCH_PDF"; }
