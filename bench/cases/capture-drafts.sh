# Loading and saving 1,000 capture drafts (45 fields, 20 line items each), against jq
# reading and writing the same files (jq -c .).
BENCH_NAME="Capture drafts, load+save 1,000"

bench_setup() {
  need_pkg jq
  BENCH_DIR=$BENCH_OUT/capture-drafts-1000
  export BENCH_DIR
  [[ -s $BENCH_DIR/0999.json ]] && return 0
  rm -rf "$BENCH_DIR" && mkdir -p "$BENCH_DIR"
  "$BENCH_BIN/CaptureDrafts" --make "$BENCH_DIR" 1000
}

bench_ours() { "$BENCH_BIN/CaptureDrafts" "$BENCH_DIR"/*.json; }
bench_ref() { jq -c . "$BENCH_DIR"/*.json; }
