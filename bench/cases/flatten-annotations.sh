# 500 pages with 10 comments each (notes, replies, markup, free text, shapes, ink, lines,
# stamps, all with appearance streams), flattened into the pages and saved, against qpdf's
# flattening of the same file.
BENCH_NAME="flatten 500 pages x 10 comments vs qpdf"

bench_setup() {
  need_pkg qpdf
  local src pages
  src="$(source2e_pdf)"
  pages="$BENCH_OUT/pages500.pdf"
  [[ -s "$pages" ]] || qpdf --empty --pages "$src" 1-500 -- "$pages"
  export BENCH_PDF="$BENCH_OUT/commented500.pdf"
  [[ -s "$BENCH_PDF" ]] || "$BENCH_BIN/FlattenAnnotations" --make "$pages" "$BENCH_PDF"
}

bench_ours() { "$BENCH_BIN/FlattenAnnotations" "$BENCH_PDF" "$BENCH_OUT/flattened-ours.pdf"; }

bench_ref() { qpdf --flatten-annotations=all "$BENCH_PDF" "$BENCH_OUT/flattened-qpdf.pdf"; }
