# Reading the system CA bundle 100 times against 100 runs of openssl storeutl on it (each
# decodes every certificate of the file).
BENCH_NAME="CA bundle read x100 vs openssl storeutl -noout -certs"

bench_setup() { export BENCH_IN=/etc/ssl/certs/ca-certificates.crt; }

bench_ours() { "$BENCH_BIN/ReadCertificates" "$BENCH_IN" 100; }
bench_ref() { for _ in $(seq 100); do openssl storeutl -noout -certs "$BENCH_IN" >/dev/null; done; }
