# Signing a 200 MB PDF (one large uncompressed stream) at B-B with an RSA-2048 digital ID,
# against pdfsig -add-signature with the same key in an NSS database.
BENCH_NAME="Sign 200 MB PDF (B-B) vs pdfsig -add-signature"

bench_setup() {
  need_pkg poppler-utils libnss3-tools openssl python3
  export BENCH_IN=$BENCH_OUT/sign-200mb
  if [[ ! -s $BENCH_IN/.complete ]]; then
    rm -rf "$BENCH_IN" && mkdir -p "$BENCH_IN"
    (
      cd "$BENCH_IN"
      python3 - <<'PY'
import os
size = 200 * 1024 * 1024
objs = [b"<</Type/Catalog/Pages 2 0 R>>", b"<</Type/Pages/Kids[3 0 R]/Count 1>>",
        b"<</Type/Page/Parent 2 0 R/MediaBox[0 0 595 842]/Contents 4 0 R>>"]
with open("big.pdf", "wb") as f:
    f.write(b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n")
    offs = []
    for i, o in enumerate(objs, 1):
        offs.append(f.tell()); f.write(b"%d 0 obj\n" % i + o + b"\nendobj\n")
    offs.append(f.tell())
    f.write(b"4 0 obj\n<</Length %d>>\nstream\n" % size)
    chunk = b"% " + os.urandom(1 << 20).hex().encode()[: (1 << 20) - 3] + b"\n"
    left = size
    while left > 0:
        f.write(chunk[:left]); left -= len(chunk[:left])
    f.write(b"\nendstream\nendobj\n")
    x = f.tell()
    f.write(b"xref\n0 5\n0000000000 65535 f\r\n" + b"".join(b"%010d 00000 n\r\n" % o for o in offs))
    f.write(b"trailer\n<</Size 5/Root 1 0 R>>\nstartxref\n%d\n%%%%EOF\n" % x)
PY
      openssl req -x509 -newkey rsa:2048 -nodes -keyout k.pem -subj "/CN=Bench Signer" -days 30 -out c.pem 2>/dev/null
      openssl pkcs12 -export -inkey k.pem -in c.pem -name bench -passout pass:bench -out id.p12
      mkdir nss && certutil -N -d sql:nss --empty-password
      pk12util -i id.p12 -d sql:nss -W bench >/dev/null
      rm -f k.pem
    )
    touch "$BENCH_IN/.complete"
  fi
}

bench_ours() { "$BENCH_BIN/SignPdf" "$BENCH_IN/big.pdf" "$BENCH_IN/id.p12" bench "$BENCH_IN/ours.pdf" >/dev/null; }
bench_ref() { pdfsig -nssdir "sql:$BENCH_IN/nss" -add-signature -nick bench "$BENCH_IN/big.pdf" "$BENCH_IN/ref.pdf" >/dev/null 2>&1; }
