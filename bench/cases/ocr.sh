# --ocr (text recognition of pages without text, skew check, invisible text layer) on two pages
# of the LaTeX sources documentation turned into 300 dpi pictures by img2pdf, against
# ocrmypdf -l deu writing a plain PDF from the same file.
BENCH_NAME="--ocr: 2 scanned pages vs ocrmypdf -l deu"

bench_setup() {
  need_pkg qpdf poppler-utils img2pdf ocrmypdf tesseract-ocr-deu
  BENCH_PDF=$BENCH_OUT/scan-2.pdf
  if [[ ! -s $BENCH_PDF ]]; then
    local dir=$BENCH_OUT/scan-2
    rm -rf "$dir"
    mkdir -p "$dir"
    pdftoppm -r 300 -gray -png -f 11 -l 12 "$(source2e_pdf)" "$dir/p"
    img2pdf "$dir"/p-*.png -o "$BENCH_PDF"
  fi
  BENCH_FOLVANE=$ROOT/build/folvane
  export BENCH_PDF BENCH_FOLVANE
}

bench_ours() { "$BENCH_FOLVANE" --ocr "$BENCH_PDF" "$BENCH_OUT/ours-ocr.pdf" de >/dev/null; }
bench_ref() { ocrmypdf -q -l deu --output-type pdf "$BENCH_PDF" "$BENCH_OUT/ocrmypdf.pdf"; }
