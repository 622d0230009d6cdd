# Text of 1,000 to 100,000 lines with a form feed after every tenth line, imported and saved
# (100 to 10,000 pages): time must grow with the lines, not their square (see scale.inc).
BENCH_NAME="scale: text import 1,000..100,000 lines, form feeds"
SCALE_MODE=text
SCALE_SIZES="1000 10000 100000"
source "$ROOT/bench/cases/scale.inc"
