# A 20,000-cell workbook (1,000 rows of 20 columns: texts, numbers in "#,##0.00", dates)
# written by openpyxl, opened as PDF by --umwandeln, against LibreOffice's headless conversion.
BENCH_NAME="--umwandeln XLSX 20,000 cells to .pdf vs soffice --convert-to pdf"

bench_setup() {
  need_pkg python3-openpyxl libreoffice-calc-nogui
  BENCH_XLSX=$BENCH_OUT/cells-20000.xlsx
  if [[ ! -s $BENCH_XLSX ]]; then
    /usr/bin/python3 - "$BENCH_XLSX" <<'PY'
import datetime, sys, openpyxl
wb = openpyxl.Workbook()
ws = wb.active
for r in range(1, 1001):
    for c in range(1, 21):
        cell = ws.cell(row=r, column=c)
        if c % 3 == 0:
            cell.value = datetime.date(2024, 1, 1) + datetime.timedelta(days=r + c)
            cell.number_format = "dd.mm.yyyy"
        elif c % 3 == 1:
            cell.value = r * 1000.25 + c
            cell.number_format = "#,##0.00"
        else:
            cell.value = "Zeile %d" % r
wb.save(sys.argv[1])
PY
  fi
  BENCH_FOLVANE=$ROOT/build/folvane
  export BENCH_XLSX BENCH_FOLVANE
}

bench_ours() { "$BENCH_FOLVANE" --umwandeln "$BENCH_XLSX" "$BENCH_OUT/ours-xlsx.pdf" >/dev/null; }
bench_ref() {
  soffice -env:UserInstallation=file://$BENCH_OUT/lo-profile --headless --convert-to pdf \
    --outdir "$BENCH_OUT/soffice-xlsx" "$BENCH_XLSX" >/dev/null 2>&1
}
