# One page of the LaTeX sources documentation at 150 dpi written as PNG by the command line,
# opening the whole 1,221-page file as a user's call does: folvane --render against mutool draw.
BENCH_NAME="render 1 page 150 dpi PNG: source2e.pdf vs mutool"

bench_setup() {
  need_pkg mupdf-tools
  export BENCH_PDF="$(source2e_pdf)"
}

bench_ours() { "$BENCH_BIN/../folvane" --render "$BENCH_PDF" 1 "$BENCH_OUT/render-page-ours.png" 150 >/dev/null; }

bench_ref() { mutool draw -q -r 150 -o "$BENCH_OUT/render-page-ref.png" "$BENCH_PDF" 1; }
