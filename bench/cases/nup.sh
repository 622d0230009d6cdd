# Four pages per A4 sheet of a 500-page document (source2e.pdf's first 500 pages), against
# pdfjam --nup 2x2 on the same file.
BENCH_NAME="4-up of 500 pages vs pdfjam --nup 2x2"

bench_setup() {
  need_pkg qpdf texlive-extra-utils
  local src
  src="$(source2e_pdf)"
  export BENCH_PDF="$BENCH_OUT/pages500.pdf"
  [[ -s "$BENCH_PDF" ]] || qpdf --empty --pages "$src" 1-500 -- "$BENCH_PDF"
}

bench_ours() { "$BENCH_BIN/NUp" "$BENCH_PDF" "$BENCH_OUT/nup-ours.pdf"; }

bench_ref() { pdfjam --quiet --nup 2x2 --a4paper --outfile "$BENCH_OUT/nup-ref.pdf" "$BENCH_PDF"; }
