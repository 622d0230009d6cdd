# The same 1,000 resources a second time, served from the loader's response cache, against a
# cold curl --parallel run: bench_line prints both seconds and their ratio.
BENCH_NAME="Fetch 1,000 loopback resources, from the response cache"

bench_setup() {
  need_pkg curl
  source "$ROOT/bench/cases/fetch-resources.inc"
  fetch_resources_server
}

bench_line() {
  local ours start end ref
  ours=$("$BENCH_BIN/FetchResources" cached "$BENCH_URLS" 8)
  start=$(date +%s.%N)
  curl --parallel --parallel-max 8 -s --no-progress-meter -K "$BENCH_CURL_CONFIG" 2>/dev/null
  end=$(date +%s.%N)
  ref=$(awk "BEGIN{printf \"%.4f\", $end - $start}")
  awk "BEGIN{printf \"%9s %9s %7.2f\n\", \"$ours\", \"$ref\", $ours / $ref}"
}
