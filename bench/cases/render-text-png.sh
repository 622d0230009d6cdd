# The first 20 pages of the LaTeX sources documentation (text) at 150 dpi, each written as a PNG
# file: our renderer and PNG writer against mutool draw.
BENCH_NAME="render 20 text pages 150 dpi PNG vs mutool"

bench_setup() {
  need_pkg mupdf-tools
  export BENCH_PDF="$(source2e_pages 20)"
  mkdir -p "$BENCH_OUT/render-png-ours" "$BENCH_OUT/render-png-ref"
}

bench_ours() { "$BENCH_BIN/RenderPages" "$BENCH_PDF" 150 "$BENCH_OUT/render-png-ours" png; }

bench_ref() { mutool draw -q -r 150 -o "$BENCH_OUT/render-png-ref/page-%d.png" "$BENCH_PDF"; }
