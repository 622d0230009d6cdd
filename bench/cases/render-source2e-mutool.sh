# Every page of the LaTeX sources documentation (text-heavy, 150 dpi) written as PPM files:
# our renderer against mutool draw.
BENCH_NAME="render 150 dpi: source2e.pdf vs mutool"

bench_setup() {
  need_pkg mupdf-tools
  export BENCH_PDF="$(source2e_pdf)"
  mkdir -p "$BENCH_OUT/render-ours" "$BENCH_OUT/render-ref"
}

bench_ours() { "$BENCH_BIN/RenderPages" "$BENCH_PDF" 150 "$BENCH_OUT/render-ours"; }

bench_ref() { mutool draw -q -r 150 -o "$BENCH_OUT/render-ref/page-%d.ppm" "$BENCH_PDF"; }
