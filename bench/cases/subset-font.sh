# Subsetting 200 glyphs of DejaVu Sans: our TrueType subsetter against fontTools' pyftsubset
# with the same glyph ids (kept in place, no layout closure).
BENCH_NAME="subset 200 glyphs DejaVuSans (pyftsubset)"

bench_setup() {
  need_pkg fonts-dejavu-core fonttools
  export SUBSET_FONT=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
  export SUBSET_GIDS=$(seq 1 31 6200 | head -n 200 | paste -sd, -)
}

bench_ours() {
  "$BENCH_BIN/SubsetFont" "$SUBSET_FONT" "$SUBSET_GIDS" "$BENCH_OUT/subset-ours.ttf"
}

bench_ref() {
  pyftsubset "$SUBSET_FONT" --gids="$SUBSET_GIDS" --retain-gids --no-layout-closure \
    --output-file="$BENCH_OUT/subset-ref.ttf"
}
