# 1,000 resources of mixed sizes from a loopback server, fetched cold through the HTML
# resource loader (8 threads) against curl --parallel (8 at once) and wget on the same URLs.
BENCH_NAME="Fetch 1,000 loopback resources, cold"
BENCH_REFS=(curl wget)

bench_setup() {
  need_pkg curl wget
  source "$ROOT/bench/cases/fetch-resources.inc"
  fetch_resources_server
}

bench_ours() { "$BENCH_BIN/FetchResources" cold "$BENCH_URLS" 8; }
bench_ref_curl() { curl --parallel --parallel-max 8 -s --no-progress-meter -K "$BENCH_CURL_CONFIG" 2>/dev/null; }
bench_ref_wget() { wget -q -i "$BENCH_URLS" -O /dev/null; }
