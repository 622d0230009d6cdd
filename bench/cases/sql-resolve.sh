# Resolving a report's SQL source of 100,000 rows through the SQLite test connection into report
# values, against sqlite3 writing the same query as JSON.
BENCH_NAME="SQL source, 100,000 rows vs sqlite3 -json"

bench_setup() {
  need_pkg sqlite3 libqt6sql6-sqlite
  export BENCH_DB=$BENCH_OUT/sql-100000.db
  export BENCH_SQL="select id, kunde, betrag, datum, menge, notiz from posten where menge >= 0 order by id"
  [[ -s $BENCH_DB ]] && return 0
  python3 - "$BENCH_DB" <<'PY'
import random, sqlite3, sys
random.seed(7)
db = sqlite3.connect(sys.argv[1])
db.execute("create table posten (id integer primary key, kunde text, betrag real, datum text, menge integer, notiz text)")
db.executemany("insert into posten values (?, ?, ?, ?, ?, ?)",
               ((i, f"Kunde {i % 977}", random.randint(0, 9999999) / 100, f"20{10 + i % 15}-{1 + i % 12:02d}-{1 + i % 28:02d}",
                 random.randint(1, 500), None if i % 7 == 0 else f"Zeile {i}; frei") for i in range(100000)))
db.commit()
PY
}

bench_ours() { "$BENCH_BIN/ResolveSql" "$BENCH_DB" "$BENCH_SQL" >/dev/null; }
bench_ref() { sqlite3 -json "$BENCH_DB" "$BENCH_SQL" >/dev/null; }
