# The reproducers of the third hostile sweep (../shared/corpus/hostile-found/sweep3), each run
# the way it was found: wall seconds and peak MB per file (/usr/bin/time), with the exit status
# (1 is the command's "Fehler:" line, which is the right answer for several of them). Targets:
# a few seconds and well under 1 GB each. The form scripts run through RecalculateForm. There
# is no reference tool but for the page of 31 million text operators, which mutool draws too
# (its ratio is printed); the summary line gives the total seconds and the largest peak MB.
BENCH_NAME="hostile: sweep3 reproducers (s, MB each)"

bench_setup() {
  export SWEEP="$FV_CORPUS/hostile-found/sweep3"
  export SWEEP_TMP="$BENCH_OUT/sweep3"
  mkdir -p "$SWEEP_TMP"
}

bench_line() {
  local runs=(
    "import-xlsx-1.xlsx|$ROOT/build/folvane --umwandeln $SWEEP/import-xlsx-1.xlsx $SWEEP_TMP/o1.pdf"
    "import-xlsx-2.xlsx|$ROOT/build/folvane --umwandeln $SWEEP/import-xlsx-2.xlsx $SWEEP_TMP/o2.pdf"
    "import-pptx-1.pptx|$ROOT/build/folvane --umwandeln $SWEEP/import-pptx-1.pptx $SWEEP_TMP/o3.pdf"
    "import-txt-1.txt|$ROOT/build/folvane --umwandeln $SWEEP/import-txt-1.txt $SWEEP_TMP/o4.pdf"
    "import-tiff-1.tif|$ROOT/build/folvane --umwandeln $SWEEP/import-tiff-1.tif $SWEEP_TMP/o5.pdf"
    "js-1.pdf|$BENCH_BIN/RecalculateForm $SWEEP/js-1.pdf 5"
    "js-2.pdf|$BENCH_BIN/RecalculateForm $SWEEP/js-2.pdf 5"
    "js-3.pdf|$BENCH_BIN/RecalculateForm $SWEEP/js-3.pdf 5"
    "js-4.pdf|$BENCH_BIN/RecalculateForm $SWEEP/js-4.pdf 5"
    "render-1.pdf --render|$ROOT/build/folvane --render $SWEEP/render-1.pdf 1 $SWEEP_TMP/r1.png 72"
    "render-1.pdf .png|$ROOT/build/folvane --umwandeln $SWEEP/render-1.pdf $SWEEP_TMP/r1b.png"
    "render-2.pdf .tif|$ROOT/build/folvane --umwandeln $SWEEP/render-2.pdf $SWEEP_TMP/r2.tif"
    "export-1.pdf .docx|$ROOT/build/folvane --umwandeln $SWEEP/export-1.pdf $SWEEP_TMP/e1.docx"
    "export-1.pdf --render|$ROOT/build/folvane --render $SWEEP/export-1.pdf 1 $SWEEP_TMP/e1.png 72"
    "export-1.pdf --pdfa|$ROOT/build/folvane --pdfa $SWEEP/export-1.pdf $SWEEP_TMP/e1a.pdf"
    "export-2.pdf .tif|$ROOT/build/folvane --umwandeln $SWEEP/export-2.pdf $SWEEP_TMP/e2.tif"
  )
  local run name cmd tf status secs kib total=0 peak=0 lines=""
  tf=$(mktemp)
  for run in "${runs[@]}"; do
    name=${run%%|*}
    cmd=${run#*|}
    status=0
    /usr/bin/time -o "$tf" -f "%e %M" $cmd >/dev/null 2>&1 || status=$?
    read -r secs kib < <(tail -n 1 "$tf")
    lines+=$(printf '\n    %-28s %7.2f s %8.1f MB  exit %d' "$name" "$secs" "$(awk "BEGIN{print $kib/1024}")" "$status")
    total=$(awk "BEGIN{print $total + $secs}")
    (( kib > peak )) && peak=$kib
  done
  # The page of 31 million text operators has a peer: mutool draws it too.
  local ours_render=0 ref_secs ref_kib
  ours_render=$(grep -F 'export-1.pdf --render' <<<"$lines" | awk '{print $3}')
  if command -v mutool >/dev/null; then
    /usr/bin/time -o "$tf" -f "%e %M" mutool draw -q -r 72 -o "$SWEEP_TMP/m1.png" "$SWEEP/export-1.pdf" 1 >/dev/null 2>&1 || true
    read -r ref_secs ref_kib < <(tail -n 1 "$tf")
    lines+=$(printf '\n    %-28s %7.2f s %8.1f MB  ratio --render/mutool %.2f' "export-1.pdf mutool draw" "$ref_secs" \
      "$(awk "BEGIN{print $ref_kib/1024}")" "$(awk "BEGIN{print $ours_render / $ref_secs}")")
  fi
  rm -f "$tf"
  printf '%9.2f %9s %7s %9.1f%s\n' "$total" "-" "-" "$(awk "BEGIN{print $peak/1024}")" "$lines"
}
