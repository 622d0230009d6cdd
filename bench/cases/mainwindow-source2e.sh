# The window as a user opens a big document: side panels installed, source2e.pdf (1,221 pages,
# about 39,000 links) opened until its first page is painted, then on until the comments panel
# has read every page. Prints time to the first page against pdftoppm drawing page 1 at 96 dpi
# (same run), when the panels were filled, the longest event-loop gap while they filled (a key
# press waits that long) and the process's peak memory. Best first-page time of three runs.
BENCH_NAME="window+panels source2e.pdf: first page vs pdftoppm"

bench_setup() {
  need_pkg poppler-utils time
  export BENCH_PDF="$(source2e_pdf)"
  mkdir -p "$BENCH_OUT/mainwindow-source2e"
}

bench_line() {
  local i line first fill gap kib best="" bfill bgap bkib t0 t1 ref="" s
  for i in 1 2 3; do
    line=$(/usr/bin/time -f "peak %M" "$BENCH_BIN/MainWindowFirstPage" "$BENCH_PDF" 2>&1) || { echo FAILED; return 1; }
    first=$(sed -n 's/.*first page painted: \([0-9]*\) ms.*/\1/p' <<<"$line")
    fill=$(sed -n 's/.*comments filled: \([0-9]*\) ms.*/\1/p' <<<"$line")
    gap=$(sed -n 's/.*longest event-loop gap: \([0-9]*\) ms.*/\1/p' <<<"$line")
    kib=$(sed -n 's/^peak \([0-9]*\)$/\1/p' <<<"$line")
    if [[ -z "$best" ]] || (( first < best )); then best=$first bfill=$fill bgap=$gap bkib=$kib; fi
    t0=$(date +%s%N)
    pdftoppm -r 96 -f 1 -l 1 "$BENCH_PDF" "$BENCH_OUT/mainwindow-source2e/first"
    t1=$(date +%s%N)
    s=$(( (t1 - t0) / 1000000 ))
    if [[ -z "$ref" ]] || (( s < ref )); then ref=$s; fi
  done
  awk -v o="$best" -v r="$ref" -v f="$bfill" -v g="$bgap" -v m="$bkib" 'BEGIN{
    printf "%9.3f %9.3f %7.2f %9.1f  (panels filled %.3f s, longest stall %d ms)",
      o / 1000, r / 1000, (r > 0 ? o / r : 0), m / 1024, f / 1000, g }'
}
