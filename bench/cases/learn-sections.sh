# Training the linear hashed-feature classifier for 12 epochs on Debian's package descriptions
# (labelled by section, the ten largest) and making 100,000 predictions, against scikit-learn's
# SGDClassifier (log loss, 12 epochs) on exactly the same hashed features. Ours also reads the
# descriptions and hashes them; the reference reads the exported features.
BENCH_NAME="learning: 12 epochs + 100,000 predictions vs sklearn SGDClassifier"

bench_setup() {
  need_pkg python3-numpy python3-sklearn
  BENCH_DIR=$BENCH_OUT/learn-sections
  export BENCH_DIR
  mkdir -p "$BENCH_DIR"
  apt-cache dumpavail > "$BENCH_DIR/dumpavail.txt"
  "$BENCH_BIN/LearnSections" "$BENCH_DIR/dumpavail.txt" --export "$BENCH_DIR"
}

bench_ours() { "$BENCH_BIN/LearnSections" "$BENCH_DIR/dumpavail.txt"; }

bench_ref() {
  /usr/bin/python3 -c '
import sys, numpy as np
from scipy.sparse import vstack
from sklearn.datasets import load_svmlight_file
from sklearn.linear_model import SGDClassifier
Xtr, ytr = load_svmlight_file(sys.argv[1], n_features=32768)
Xte, yte = load_svmlight_file(sys.argv[2], n_features=32768)
clf = SGDClassifier(loss="log_loss", max_iter=12, tol=None, random_state=7).fit(Xtr, ytr)
reps = -(-100000 // Xte.shape[0])
X = vstack([Xte] * reps)[:100000]
clf.predict(X)
' "$BENCH_DIR/train.svm" "$BENCH_DIR/test.svm"
}
