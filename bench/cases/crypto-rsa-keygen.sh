# Generating a 2,048-bit RSA key, against openssl genrsa doing the same. The time varies with
# the random start of the prime searches, so each side makes several keys.
BENCH_NAME="RSA-2048 key generation x5 vs openssl genrsa 2048"

bench_setup() { :; }

bench_ours() { "$BENCH_BIN/PkSign" rsa-keygen 5; }

bench_ref() { for i in 1 2 3 4 5; do openssl genrsa 2048 >/dev/null 2>&1; done; }
