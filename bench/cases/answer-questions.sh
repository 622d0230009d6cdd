# The help chat's answer engine: indexing 300 sections (Debian package descriptions) and answering
# 1,000 misspelt questions with the top three, against npm minisearch (BM25 with fuzzy and prefix
# search) under node on exactly the same sections and questions.
BENCH_NAME="help answers: index 300 sections + 1,000 questions vs minisearch"

bench_setup() {
  need_pkg nodejs
  if [[ ! -d "$(npm root -g)/minisearch" ]]; then npm install -g --silent minisearch@7.2.0 >/dev/null; fi
  BENCH_DIR=$BENCH_OUT/answer-questions
  export BENCH_DIR
  mkdir -p "$BENCH_DIR"
  apt-cache dumpavail > "$BENCH_DIR/dumpavail.txt"
  "$BENCH_BIN/AnswerQuestions" "$BENCH_DIR/dumpavail.txt" --export "$BENCH_DIR"
}

bench_ours() { "$BENCH_BIN/AnswerQuestions" "$BENCH_DIR/dumpavail.txt" >/dev/null; }

bench_ref() {
  NODE_PATH=$(npm root -g) node -e '
const MiniSearch = require("minisearch");
const fs = require("fs");
const docs = JSON.parse(fs.readFileSync(process.argv[1] + "/sections.json", "utf8"));
const questions = JSON.parse(fs.readFileSync(process.argv[1] + "/questions.json", "utf8"));
const ms = new MiniSearch({ fields: ["title", "group", "text"], idField: "id" });
ms.addAll(docs);
let n = 0;
for (const q of questions) n += ms.search(q, { prefix: true, fuzzy: 0.2, boost: { title: 3, group: 2 } }).slice(0, 3).length;
' "$BENCH_DIR"
}
