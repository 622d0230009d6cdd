# The learning exchange's delta between two 65,536-dimension models with 8 classes: ours
# builds the sparse difference (at most 262,144 entries, norm limit 9.9, indices as <u4 and
# values as <f2 in Base64) from the two models' JSON and applies it to the base again; numpy
# computes the same sparse difference from the raw weights, encodes it the same way and adds
# it back. Ours also parses the two models' JSON and writes the result as JSON, which numpy
# is spared (it reads raw weights).
BENCH_NAME="share delta build and apply vs numpy"

bench_setup() {
  need_pkg python3-numpy
  BENCH_DIR=$BENCH_OUT/share-delta
  export BENCH_DIR
  mkdir -p "$BENCH_DIR"
  "$BENCH_BIN/ShareDelta" --export "$BENCH_DIR"
}

bench_ours() { "$BENCH_BIN/ShareDelta" "$BENCH_DIR" > /dev/null; }

bench_ref() {
  /usr/bin/python3 -c '
import base64, sys
import numpy as np
base = np.fromfile(sys.argv[1] + "/base.f64", "<f8")
model = np.fromfile(sys.argv[1] + "/model.f64", "<f8")
d = model - base
idx = np.nonzero(np.abs(d) >= 1e-4)[0]
if len(idx) > 262144:
    idx = np.sort(idx[np.argsort(-np.abs(d[idx]), kind="stable")[:262144]])
v = d[idx]
n = np.linalg.norm(v)
if n > 9.9: v = v * (9.9 / n)
ib = base64.b64encode(idx.astype("<u4").tobytes())
vb = base64.b64encode(v.astype("<f2").tobytes())
i2 = np.frombuffer(base64.b64decode(ib), "<u4")
v2 = np.frombuffer(base64.b64decode(vb), "<f2").astype(np.float64)
out = base.copy()
out[i2] += v2
' "$BENCH_DIR"
}
