BENCH_NAME="OCR: A4 page at 300 dpi (tesseract CLI)"
bench_setup() {
  need_pkg tesseract-ocr tesseract-ocr-eng poppler-utils
  local pdf
  pdf=$(source2e_pdf)
  export OCR_PNG="$BENCH_OUT/ocr-page.png"
  if [[ ! -s "$OCR_PNG" ]]; then
    # A page of running text, at the pixel size of A4 at 300 dpi.
    pdftoppm -png -r 300 -f 5 -l 5 -scale-to-x 2480 -scale-to-y 3508 -singlefile "$pdf" "${OCR_PNG%.png}"
  fi
}
bench_ours() { "$BENCH_BIN/OcrPage" "$OCR_PNG" en; }
bench_ref() { tesseract "$OCR_PNG" stdout -l eng tsv; }
