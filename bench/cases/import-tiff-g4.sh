# A 50-page Group 4 fax TIFF (the first 50 pages of the LaTeX sources documentation at 200
# dpi) opened as PDF by --umwandeln, against libtiff's tiff2pdf on the same file.
BENCH_NAME="--umwandeln G4 TIFF 50 pages to .pdf vs tiff2pdf"

bench_setup() {
  need_pkg qpdf ghostscript libtiff-tools
  BENCH_TIFF=$BENCH_OUT/source2e-50-g4.tif
  if [[ ! -s $BENCH_TIFF ]]; then
    qpdf --empty --pages "$(source2e_pdf)" 1-50 -- "$BENCH_OUT/source2e-50.pdf"
    gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=tiffg4 -r200 -sOutputFile="$BENCH_TIFF" "$BENCH_OUT/source2e-50.pdf"
  fi
  BENCH_FOLVANE=$ROOT/build/folvane
  export BENCH_TIFF BENCH_FOLVANE
}

bench_ours() { "$BENCH_FOLVANE" --umwandeln "$BENCH_TIFF" "$BENCH_OUT/ours-g4.pdf" >/dev/null; }
bench_ref() { tiff2pdf -o "$BENCH_OUT/tiff2pdf-g4.pdf" "$BENCH_TIFF"; }
