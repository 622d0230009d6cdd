# How each job grows with the document: source2e.pdf concatenated to 100, 1,000 and 10,000
# pages (qpdf --empty --pages), each job timed at every size (best of two) for us and a peer,
# and the exponent k of time ~ pages^k fitted by least squares over the three sizes. A job that
# grows linearly has k near 1 (fixed start costs pull it below). Prints one line per job: our
# times and exponent, the peer's, and the ratio at 10,000 pages.
BENCH_NAME="scaling: source2e 100/1k/10k pages (exponent)"

bench_setup() {
  need_pkg qpdf poppler-utils mupdf-tools
  export BENCH_SCALE_DIR="$BENCH_OUT/scaling"
  mkdir -p "$BENCH_SCALE_DIR"
  local n
  for n in 100 1000 10000; do source2e_pages "$n" >/dev/null; done
}

# scale_time <cmd…>: best wall seconds of two runs ("FAILED" when one exits non-zero).
scale_time() {
  local best="" i t0 t1 s
  for i in 1 2; do
    t0=$(date +%s%N)
    if ! "$@" >/dev/null 2>&1; then echo FAILED; return; fi
    t1=$(date +%s%N)
    s=$(awk "BEGIN{printf \"%.3f\", ($t1 - $t0) / 1e9}")
    if [[ -z "$best" ]] || awk "BEGIN{exit !($s < $best)}"; then best=$s; fi
  done
  echo "$best"
}

# The least-squares slope of log(time) over log(pages) for times at 100, 1,000, 10,000 pages.
scale_exponent() {
  awk -v a="$1" -v b="$2" -v c="$3" 'BEGIN{
    if (a == "FAILED" || b == "FAILED" || c == "FAILED") { print "n/a"; exit }
    n[1]=100; n[2]=1000; n[3]=10000; t[1]=a; t[2]=b; t[3]=c; sx=sy=sxx=sxy=0
    for (i = 1; i <= 3; i++) { if (t[i] < 0.001) t[i] = 0.001; x = log(n[i]); y = log(t[i]);
      sx += x; sy += y; sxx += x * x; sxy += x * y }
    printf "%.2f", (3 * sxy - sx * sy) / (3 * sxx - sx * sx) }'
}

# scale_job <name> <peer name> <our command template> <peer command template>: "{}" in a
# template stands for the input file, "{o}" for an output path.
scale_job() {
  local name=$1 peer=$2 ours=$3 ref=$4 n f o ot=() rt=() oe re ratio
  for n in 100 1000 10000; do
    f="$BENCH_OUT/source2e-pages/p$n.pdf"
    o="$BENCH_SCALE_DIR/out-$n"
    # shellcheck disable=SC2206
    local oc=(${ours//\{\}/$f}) rc=(${ref//\{\}/$f})
    oc=("${oc[@]//\{o\}/$o-ours}")
    rc=("${rc[@]//\{o\}/$o-ref}")
    ot+=("$(scale_time "${oc[@]}")")
    rt+=("$(scale_time "${rc[@]}")")
  done
  oe=$(scale_exponent "${ot[@]}")
  re=$(scale_exponent "${rt[@]}")
  ratio=$(awk -v a="${ot[2]}" -v b="${rt[2]}" 'BEGIN{ if (a == "FAILED" || b == "FAILED" || b <= 0) print "n/a"; else printf "%.2f", a / b }')
  printf '\n  %-20s ours %7s %7s %8s s  k=%-5s | %-10s %7s %7s %8s s  k=%-5s | 10k ratio %s' \
    "$name" "${ot[@]}" "$oe" "$peer" "${rt[@]}" "$re" "$ratio"
  [[ "${ot[*]}" != *FAILED* ]]
}

bench_line() {
  local fv="$BENCH_BIN/../folvane" b="$BENCH_BIN" failed=0
  printf 'sizes 100 / 1,000 / 10,000 pages'
  scale_job "open (all objects)" "qpdf" "$b/OpenLoad {}" "qpdf --check {}" || failed=1
  scale_job "--info" "pdfinfo" "$fv --info {}" "pdfinfo {}" || failed=1
  scale_job "--text" "pdftotext" "$fv --text {}" "pdftotext {} {o}.txt" || failed=1
  scale_job "--render page 1" "mutool" "$fv --render {} 1 {o}.png 150" "mutool draw -r 150 -o {o}.png {} 1" || failed=1
  scale_job "full save" "qpdf" "$b/OpenSave {} {o}.pdf" "qpdf {} {o}.pdf" || failed=1
  scale_job "search a word" "pdftotext" "$b/SearchDocument {} environment" "pdftotext {} {o}-s.txt" || failed=1
  scale_job "window first page" "pdftoppm" "$b/MainWindowFirstPage {} first" "pdftoppm -r 96 -f 1 -l 1 {} {o}-first" || failed=1
  echo
  return "$failed"
}
