# A bare start of the command-line program (--help: no document, no library beyond the start's
# own) against qpdf --help: the fixed cost every command on a small file pays. A hundred starts per
# run, so that the times stand above the timer's 10 ms steps; memory is one start's peak.
BENCH_NAME="bare start x100: folvane --help vs qpdf --help"

bench_setup() { need_pkg qpdf; }

bench_ours() { for _ in $(seq 100); do "$BENCH_BIN/../folvane" --help >/dev/null; done; }

bench_ref() { for _ in $(seq 100); do qpdf --help >/dev/null; done; }
