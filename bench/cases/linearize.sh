# Writing a large real PDF linearised (fast web view), against qpdf --linearize on the same
# file.
BENCH_NAME="linearize: source2e.pdf vs qpdf --linearize"

bench_setup() {
  need_pkg qpdf
  export BENCH_IN="$(source2e_pdf)"
}

bench_ours() { "$BENCH_BIN/Linearize" "$BENCH_IN" "$BENCH_OUT/linearize-ours.pdf"; }

bench_ref() { qpdf --linearize "$BENCH_IN" "$BENCH_OUT/linearize-ref.pdf"; }
