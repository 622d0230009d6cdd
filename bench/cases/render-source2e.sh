# Every page of the LaTeX sources documentation (text-heavy, 150 dpi) written as PPM files:
# our renderer against pdftoppm and mutool.
BENCH_NAME="render 150 dpi: source2e.pdf"
BENCH_REFS=(pdftoppm mutool)

bench_setup() {
  need_pkg poppler-utils mupdf-tools
  export BENCH_PDF="$(source2e_pdf)"
  mkdir -p "$BENCH_OUT/render-ours" "$BENCH_OUT/render-ref"
}

bench_ours() { "$BENCH_BIN/RenderPages" "$BENCH_PDF" 150 "$BENCH_OUT/render-ours"; }
bench_ref_pdftoppm() { pdftoppm -r 150 "$BENCH_PDF" "$BENCH_OUT/render-ref/page"; }
bench_ref_mutool() { mutool draw -q -r 150 -o "$BENCH_OUT/render-ref/page-%d.ppm" "$BENCH_PDF"; }
