# 28 shading-heavy pages of the PGF/TikZ manual (the shading chapters and libraries: axial,
# radial and functional shadings, fadings as soft masks) rendered at 150 dpi as PPM files:
# our renderer against pdftoppm and mutool.
BENCH_NAME="render 150 dpi: pgfmanual shadings"
BENCH_REFS=(pdftoppm mutool)

bench_setup() {
  need_pkg texlive-pictures-doc qpdf poppler-utils mupdf-tools
  export BENCH_PDF="$BENCH_OUT/pgf-shadings.pdf"
  mkdir -p "$BENCH_OUT/render-ours" "$BENCH_OUT/render-ref"
  if [[ ! -s "$BENCH_PDF" ]]; then
    local src
    src=$(dpkg -L texlive-pictures-doc | grep -E '/pgfmanual\.pdf(\.gz)?$' | head -n 1)
    case "$src" in
      *.gz) gunzip -c "$src" > "$BENCH_OUT/pgfmanual.pdf" ;;
      *) cp "$src" "$BENCH_OUT/pgfmanual.pdf" ;;
    esac
    qpdf --empty --pages "$BENCH_OUT/pgfmanual.pdf" 776-786,1193-1204,183-185,39-40 -- "$BENCH_PDF"
  fi
}

bench_ours() { "$BENCH_BIN/RenderPages" "$BENCH_PDF" 150 "$BENCH_OUT/render-ours"; }
bench_ref_pdftoppm() { pdftoppm -r 150 "$BENCH_PDF" "$BENCH_OUT/render-ref/page"; }
bench_ref_mutool() { mutool draw -q -r 150 -o "$BENCH_OUT/render-ref/page-%d.ppm" "$BENCH_PDF"; }
