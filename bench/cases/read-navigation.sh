# Outline, annotations of every page and form fields of a 1,000-page document against qpdf's
# JSON of the same three parts.
BENCH_NAME="read outline+annots+fields 1000 pages vs qpdf --json"

bench_setup() {
  need_pkg qpdf
  NAV_PDF="$BENCH_OUT/navigation-1000.pdf"
  [[ -s "$NAV_PDF" ]] || "$BENCH_BIN/ReadNavigation" --make 1000 "$NAV_PDF"
  export NAV_PDF
}

bench_ours() { "$BENCH_BIN/ReadNavigation" "$NAV_PDF"; }
bench_ref() { qpdf --json --json-key=outlines --json-key=acroform --json-key=pages "$NAV_PDF"; }
