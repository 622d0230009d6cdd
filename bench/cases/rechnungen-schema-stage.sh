# What the schema stage adds to a folder check, in one process: the XRechnung test suite (the
# input of rechnungen-xrechnung.sh) parsed, read and judged by the rules, once with and once
# without the schema stage (ValidateSchemaStage; "ours" with it, compiling the schemas included,
# "ref" without). The goal is a ratio of at most 1.5.
BENCH_NAME="schema stage on/off, XRechnung test suite"

bench_setup() {
  (source "$ROOT/bench/cases/rechnungen-xrechnung.sh" && bench_setup)
  BENCH_INPUT=$BENCH_OUT/rechnungen-xr
}

bench_line() { "$BENCH_BIN/ValidateSchemaStage" "$BENCH_INPUT" 2>/dev/null; }
