# Writing a 100-page text document in DejaVu Sans: our canvas (wrapping, subset embedding,
# saving) against Ghostscript's pdfwrite turning the same lines, set in the same TrueType font,
# from generated PostScript into PDF.
BENCH_NAME="write 100 text pages vs gs pdfwrite"

bench_setup() {
  need_pkg ghostscript fonts-dejavu-core python3
  export WRITE_FONT=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
  export WRITE_TEXT=$BENCH_OUT/write-text.txt WRITE_PS=$BENCH_OUT/write-text.ps WRITE_MAP=$BENCH_OUT/write-text.fontmap
  echo "/DejaVuSans ($WRITE_FONT) ;" > "$WRITE_MAP"
  python3 - "$WRITE_TEXT" "$WRITE_PS" <<'PY'
import random, sys, textwrap
random.seed(20)
words = ("invoice amount delivery customer payment account total period service product quantity "
         "price discount tax net gross reference order date address contract terms notice").split()
paras = [" ".join(random.choice(words) for _ in range(random.randint(40, 120))).capitalize() + "."
         for _ in range(1300)]
open(sys.argv[1], "w").write("\n".join(paras))
lines = [l for p in paras for l in (textwrap.wrap(p, 95) or [""])]
with open(sys.argv[2], "w") as ps:
    ps.write("%!PS\n/DejaVuSans findfont 10 scalefont setfont\n")
    for page in range(100):
        for i, line in enumerate(lines[page * 66:(page + 1) * 66]):
            ps.write("50 %d moveto (%s) show\n" % (800 - 12 * i, line))
        ps.write("showpage\n")
PY
}

bench_ours() { "$BENCH_BIN/WriteText" "$WRITE_FONT" "$WRITE_TEXT" "$BENCH_OUT/write-ours.pdf" 100; }

bench_ref() {
  gs -q -dNOPAUSE -dBATCH -dSAFER -sFONTMAP="$WRITE_MAP" -sDEVICE=pdfwrite \
    -sOutputFile="$BENCH_OUT/write-gs.pdf" "$WRITE_PS"
}
