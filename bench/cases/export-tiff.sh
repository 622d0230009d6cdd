# --umwandeln to a multi-page TIFF (RGB, Deflate) at 150 dpi on the first 20 pages of the LaTeX
# sources documentation, against Ghostscript's tiff24nc device at the same resolution.
BENCH_NAME="--umwandeln .tif 150 dpi: source2e 20 pages vs gs -sDEVICE=tiff24nc"

bench_setup() {
  need_pkg qpdf ghostscript
  BENCH_PDF=$BENCH_OUT/source2e-20.pdf
  [[ -s $BENCH_PDF ]] || qpdf --empty --pages "$(source2e_pdf)" 1-20 -- "$BENCH_PDF"
  BENCH_FOLVANE=$ROOT/build/folvane
  export BENCH_PDF BENCH_FOLVANE
}

bench_ours() { "$BENCH_FOLVANE" --umwandeln "$BENCH_PDF" "$BENCH_OUT/ours-export.tif" 150 >/dev/null; }
bench_ref() { gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=tiff24nc -r150 -sOutputFile="$BENCH_OUT/gs-export.tif" "$BENCH_PDF"; }
