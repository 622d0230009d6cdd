# The first scan of the installed-font index (name, OS/2 and head tables of every face under
# fontconfig's font directories) against fc-list, which answers from fontconfig's cache.
BENCH_NAME="first font scan (fc-list)"

bench_setup() {
  need_pkg fontconfig fonts-dejavu-core fonts-liberation2 fonts-urw-base35 fonts-noto-core fonts-noto-cjk
  fc-cache >/dev/null 2>&1 || true
}

bench_ours() {
  "$BENCH_BIN/ScanFonts"
}

bench_ref() {
  fc-list --format '%{file}\t%{index}\t%{family}\t%{style}\n'
}
