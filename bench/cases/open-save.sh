# Opening a large real PDF and writing it again in full with a cross-reference table, against
# qpdf doing the same (qpdf keeps object streams out unless asked, like we do here).
BENCH_NAME="open+save full: source2e.pdf vs qpdf"

bench_setup() {
  need_pkg qpdf
  export BENCH_IN="$(source2e_pdf)"
}

bench_ours() { "$BENCH_BIN/OpenSave" "$BENCH_IN" "$BENCH_OUT/open-save-ours.pdf"; }

bench_ref() { qpdf "$BENCH_IN" "$BENCH_OUT/open-save-ref.pdf"; }
