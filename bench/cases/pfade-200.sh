# Text to outlines of a 200-page text PDF (set by Ghostscript from generated PostScript):
# folvane --pfade against Ghostscript's pdfwrite with -dNoOutputFonts, both writing the file.
BENCH_NAME="text to outlines 200 pages vs gs -dNoOutputFonts"

bench_setup() {
  need_pkg ghostscript python3
  export PFADE_PDF=$BENCH_OUT/text-200.pdf
  if [[ ! -s "$PFADE_PDF" ]]; then
    python3 "$ROOT/bench/cases/text-pages.py" 200 "$BENCH_OUT/text-200.ps"
    gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pdfwrite -sOutputFile="$PFADE_PDF" "$BENCH_OUT/text-200.ps"
  fi
}

bench_ours() { "$BENCH_BIN/../folvane" --pfade "$PFADE_PDF" "$BENCH_OUT/text-200-pfade.pdf" >/dev/null; }

bench_ref() {
  gs -q -dNOPAUSE -dBATCH -dSAFER -dNoOutputFonts -sDEVICE=pdfwrite -sOutputFile="$BENCH_OUT/text-200-gs.pdf" "$PFADE_PDF"
}

# The file each side wrote (from the last run).
bench_note() {
  awk -v o="$(stat -c %s "$BENCH_OUT/text-200-pfade.pdf")" -v r="$(stat -c %s "$BENCH_OUT/text-200-gs.pdf")" \
    'BEGIN{ printf "output %.1f MB vs %.1f MB (%.2f x)", o / 1048576, r / 1048576, o / r }'
}
