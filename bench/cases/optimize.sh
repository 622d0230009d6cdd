# Making a large real PDF smaller (images to 150 dpi JPEG, unused resources, duplicates,
# object streams), against Ghostscript with -dPDFSETTINGS=/ebook on the same file. The output
# sizes are printed by the programs' runs (see bench/out).
BENCH_NAME="optimize: source2e.pdf vs gs /ebook"

bench_setup() {
  need_pkg ghostscript
  export BENCH_IN="$(source2e_pdf)"
}

bench_ours() { "$BENCH_BIN/Optimize" "$BENCH_IN" "$BENCH_OUT/optimize-ours.pdf"; }

bench_ref() {
  gs -q -dBATCH -dNOPAUSE -sDEVICE=pdfwrite -dPDFSETTINGS=/ebook \
    -sOutputFile="$BENCH_OUT/optimize-ref.pdf" "$BENCH_IN"
}
