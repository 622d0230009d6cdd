# The HTML layout kernel over 24 generated tables of fixed-size empty cells (3 to 9 columns, 5 to
# 41 rows, a few column spans, both border models, at 800 px), its blocks built once, against
# Chromium's forced layout of the same pages in 800 px frames, timed in the page: the fresh
# nodes' layout once the body's innerHTML is set again and its style is computed. Seconds for one
# layout of every table (each the median of 11 batches of repeated layouts). Chromium's time with
# the style of the fresh nodes and its relayout after a width change of the root (which its
# layout cache mostly answers: the tables do not depend on the width) are printed beside. The
# kernel's own table pass places rows and cells; the scene's table solve is timed by the
# solve-tables case.
BENCH_NAME="layout kernel (fixed-cell tables) vs Chromium"

bench_setup() {
  need_pkg chromium
}

bench_line() {
  local ours fresh styled relayout pages blocks
  read -r ours fresh styled relayout pages blocks < <("$BENCH_BIN/LayoutKernel" --tables 2>/dev/null)
  awk -v o="$ours" -v f="$fresh" -v s="$styled" -v r="$relayout" -v p="$pages" -v b="$blocks" 'BEGIN{
    printf "%9s %9s %7s   (a layout of all %s tables: ours %.3f ms, chromium %.3f ms; chromium with style %.3f ms, relayout after a width change %.3f ms; %s blocks)\n",
      o, f, (f > 0 ? sprintf("%.2f", o / f) : "n/a"), p, o * 1000, f * 1000, s * 1000, r * 1000, b }'
}
