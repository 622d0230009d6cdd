# Loading a 200,000-row CSV into a report data source with column type detection, against
# miller reading the same file and writing it as JSON.
BENCH_NAME="CSV load, 200,000 rows with types vs mlr --icsv --ojson cat"

bench_setup() {
  need_pkg miller
  export BENCH_CSV=$BENCH_OUT/csv-200000.csv
  [[ -s $BENCH_CSV ]] && return 0
  python3 - "$BENCH_CSV" <<'PY'
import random, sys
random.seed(7)
with open(sys.argv[1], "w", encoding="utf-8") as f:
    f.write("nr,kunde,betrag,datum,menge,notiz\n")
    for i in range(200000):
        f.write(f'{i},Kunde {i % 977},"{random.randint(0, 99999)},{random.randint(0, 99):02d}",'
                f'{1 + i % 28:02d}.{1 + i % 12:02d}.20{10 + i % 15},{random.randint(1, 500)},"Zeile {i}; frei"\n')
PY
}

bench_ours() { "$BENCH_BIN/LoadCsv" "$BENCH_CSV" >/dev/null; }
bench_ref() { mlr --icsv --ojson cat "$BENCH_CSV" >/dev/null; }
