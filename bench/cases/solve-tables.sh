# Table solving: every table run of the newsletter fixtures and of 100 generated data tables,
# from their layout blocks at 640 px (group pass and automatic solve), cold and with the
# table metrics cache, against Chromium's forced layout of the same pages and tables in 640 px
# frames (timed in the page). The ratio is the generated tables cold against Chromium; the
# newsletters, the cached passes and the newsletters' nested scene build (each body as a 600 px
# container's nested HTML, cold and warm) are printed beside.
BENCH_NAME="table solve at 640 px (generated, cold) vs Chromium layout"

bench_setup() {
  need_pkg chromium
  mapfile -t BENCH_PAGES < <(find "$ROOT/html/css/tests/data/newsletters" -name '*.html' | LC_ALL=C sort)
}

bench_line() {
  local pcold pcached gcold gcached cpages cgen runs ncold nwarm
  read -r pcold pcached gcold gcached cpages cgen runs ncold nwarm < <("$BENCH_BIN/SolveTables" "${BENCH_PAGES[@]}")
  awk "BEGIN{printf \"%9s %9s %7.2f   (cached %ss, %.2f x; newsletters cold %ss cached %ss vs chromium %ss; %s table runs; nested scenes cold %ss warm %ss)\n\", \"$gcold\", \"$cgen\", ($cgen > 0 ? $gcold / $cgen : 0), \"$gcached\", ($cgen > 0 ? $gcached / $cgen : 0), \"$pcold\", \"$pcached\", \"$cpages\", \"$runs\", \"$ncold\", \"$nwarm\"}"
}
