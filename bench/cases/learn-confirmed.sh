# One learning run of a confirmed capture through the encrypted learning store (open, learn the
# three sample lists of an invoice on the background thread, store every example, save the
# three models, stop) against scikit-learn's SGDClassifier.partial_fit on exactly the same
# hashed samples and weights, one pass per model, the three models then pickled to a file.
# Ours also reopens the store once to check that the examples were kept.
BENCH_NAME="learning run of one capture vs sklearn partial_fit"

bench_setup() {
  need_pkg python3-numpy python3-sklearn
  BENCH_DIR=$BENCH_OUT/learn-confirmed
  export BENCH_DIR
  mkdir -p "$BENCH_DIR"
  "$BENCH_BIN/LearnConfirmed" "$BENCH_BIN/../libombLearn.so" "$BENCH_DIR/work" --export "$BENCH_DIR"
}

bench_ours() { "$BENCH_BIN/LearnConfirmed" "$BENCH_BIN/../libombLearn.so" "$BENCH_DIR/work"; }

bench_ref() {
  /usr/bin/python3 -c '
import sys, pickle
import numpy as np
from scipy.sparse import csr_matrix
from sklearn.linear_model import SGDClassifier
models = {}
for name in ("parteien", "felder", "spalten"):
    rows, cols, vals, labels, weights = [], [], [], [], []
    for i, line in enumerate(open("%s/%s.svm" % (sys.argv[1], name))):
        parts = line.split()
        weights.append(float(parts[0])); labels.append(parts[1])
        for item in parts[2:]:
            k, v = item.split(":")
            rows.append(i); cols.append(int(k)); vals.append(float(v))
    X = csr_matrix((vals, (rows, cols)), shape=(len(labels), 65536))
    clf = SGDClassifier(loss="log_loss", learning_rate="constant", eta0=0.1, alpha=1e-6)
    clf.partial_fit(X, labels, classes=sorted(set(labels)), sample_weight=np.array(weights))
    models[name] = clf
pickle.dump(models, open(sys.argv[1] + "/models.pickle", "wb"))
' "$BENCH_DIR"
}
