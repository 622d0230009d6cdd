# The document case's linearisation step on the self-test's 400-page PDF, against
# qpdf --linearize on the same file.
BENCH_NAME="self-test linearize: 400-page file vs qpdf --linearize"

bench_setup() {
  need_pkg qpdf
  export BENCH_IN="$BENCH_OUT/selftest-gross.pdf"
  "$BENCH_BIN/SelfTestLargePdf" "$BENCH_IN" 400
}

bench_ours() { "$BENCH_BIN/Linearize" "$BENCH_IN" "$BENCH_OUT/selftest-linearize-ours.pdf"; }

bench_ref() { qpdf --linearize "$BENCH_IN" "$BENCH_OUT/selftest-linearize-ref.pdf"; }
