# Setting the first of 500 chained AFSimple_Calculate text fields and recalculating them all,
# against pdf.js's implementation of the same form functions run by node.
BENCH_NAME="recalculate 500 chained AFSimple_Calculate fields vs pdf.js in node"

bench_setup() {
  need_pkg nodejs
  export BENCH_IN="$BENCH_OUT/recalculate-form.pdf" BENCH_REF_SCRIPT="$PWD/bench/pdfjs-recalculate.mjs"
  export BENCH_SANDBOX="$(npm root -g)/pdfjs-dist/build/pdf.sandbox.mjs"
  [[ -f "$BENCH_SANDBOX" ]] || { echo "pdfjs-dist missing (npm install -g pdfjs-dist)" >&2; return 1; }
  "$BENCH_BIN/RecalculateForm" --make 500 "$BENCH_IN"
}

bench_ours() { "$BENCH_BIN/RecalculateForm" "$BENCH_IN" 7; }

bench_ref() { node "$BENCH_REF_SCRIPT" "$BENCH_SANDBOX" 500 7; }
