# Appending 10 to 10,000 empty pages: each insertion must cost the same (see scale.inc).
BENCH_NAME="scale: page insertion 10..10,000 pages"
SCALE_MODE=insert
SCALE_SIZES="10 100 1000 10000"
source "$ROOT/bench/cases/scale.inc"
