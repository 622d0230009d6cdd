# FindBest over a folder of 1,000 supplier templates against one invoice layout, beside jq -c .
# reading the same template files (their byte-order marks removed first: jq accepts one only at
# the very start of its input, and the files end without a line break).
BENCH_NAME="Supplier template FindBest, 1000 templates"

bench_setup() {
  local corpus=${FV_CORPUS_DIR:-$ROOT/../shared/corpus}
  BENCH_PDF=$corpus/zugferd-corpus/ZUGFeRDv2/correct/intarsys/BASIC/zugferd_2p0_BASIC_Taxifahrt.pdf
  BENCH_TEMPLATES=$BENCH_OUT/templates-1000
  export BENCH_PDF BENCH_TEMPLATES
  if [[ ! -s $BENCH_TEMPLATES/.complete ]]; then
    rm -rf "$BENCH_TEMPLATES"
    "$BENCH_BIN/FindTemplate" --make "$BENCH_TEMPLATES" 1000
    echo ok >"$BENCH_TEMPLATES/.complete"
  fi
}

bench_ours() { "$BENCH_BIN/FindTemplate" "$BENCH_TEMPLATES" "$BENCH_PDF"; }
bench_ref() { cat "$BENCH_TEMPLATES"/*.json | sed 's/\xEF\xBB\xBF//g' | jq -c . >/dev/null; }
