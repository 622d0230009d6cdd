# 100,000 generated words of seven scripts (Latin, Greek, Cyrillic, Hebrew, Arabic, Devanagari,
# CJK) measured by the engine, each word new to it (cold), against HarfBuzz's hb_shape on the
# font files fc-match gives for the same families, in the same program. The warm time (the same
# words measured again) is printed beside.
BENCH_NAME="measure 100k mixed-script words (cold) vs hb_shape"

bench_setup() { :; }

bench_line() {
  local cold warm hb words
  read -r cold warm hb words < <("$BENCH_BIN/MeasureText" --words)
  awk "BEGIN{printf \"%9s %9s %7.2f   (warm %ss, %.2f x; %s words)\n\", \"$cold\", \"$hb\", $cold / $hb, \"$warm\", $warm / $hb, \"$words\"}"
}
