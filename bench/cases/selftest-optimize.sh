# The document case's optimisation step on the self-test's own kind of file (its 400-page PDF
# of text pages), against Ghostscript with -dPDFSETTINGS=/ebook on the same file.
BENCH_NAME="self-test optimize: 400-page file vs gs /ebook"

bench_setup() {
  need_pkg ghostscript
  export BENCH_IN="$BENCH_OUT/selftest-gross.pdf"
  "$BENCH_BIN/SelfTestLargePdf" "$BENCH_IN" 400
}

bench_ours() { "$BENCH_BIN/Optimize" "$BENCH_IN" "$BENCH_OUT/selftest-optimize-ours.pdf"; }

bench_ref() {
  gs -q -dBATCH -dNOPAUSE -sDEVICE=pdfwrite -dPDFSETTINGS=/ebook \
    -sOutputFile="$BENCH_OUT/selftest-optimize-ref.pdf" "$BENCH_IN"
}
