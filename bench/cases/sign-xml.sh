# Signing 1,000 invoices with an enveloped signature (RSA-2048, SHA-256), ours as XAdES-BES in
# one process, against xmlsec1 --sign on the same invoices with an enveloped-signature template
# (one xmlsec1 run per file, as its command line takes one document).
BENCH_NAME="XML signing, 1,000 invoices"

bench_setup() {
  need_pkg xmlsec1 openssl
  local corpus=${FV_CORPUS_DIR:-$ROOT/../shared/corpus}
  BENCH_DIR=$BENCH_OUT/sign-xml-1000
  export BENCH_DIR
  [[ -s $BENCH_DIR/tpl/0999.xml ]] && return 0
  rm -rf "$BENCH_DIR" && mkdir -p "$BENCH_DIR"/{in,tpl,ours,ref}
  openssl req -x509 -nodes -newkey rsa:2048 -keyout "$BENCH_DIR/key.pem" -out "$BENCH_DIR/cert.pem" \
    -days 3650 -subj "/CN=Bench Signer" 2>/dev/null
  openssl pkcs8 -topk8 -nocrypt -in "$BENCH_DIR/key.pem" -outform DER -out "$BENCH_DIR/key.der"
  openssl x509 -in "$BENCH_DIR/cert.pem" -outform DER -out "$BENCH_DIR/cert.der"
  local -a src
  mapfile -t src < <(find "$corpus/en16931-cen/ubl/examples" "$corpus/en16931-cen/cii/examples" -name '*.xml' | sort)
  ((${#src[@]})) || { echo "no invoices under $corpus" >&2; return 1; }
  local tpl='<ds:Signature xmlns:ds="http://www.w3.org/2000/09/xmldsig#"><ds:SignedInfo><ds:CanonicalizationMethod Algorithm="http://www.w3.org/TR/2001/REC-xml-c14n-20010315"/><ds:SignatureMethod Algorithm="http://www.w3.org/2001/04/xmldsig-more#rsa-sha256"/><ds:Reference URI=""><ds:Transforms><ds:Transform Algorithm="http://www.w3.org/2000/09/xmldsig#enveloped-signature"/></ds:Transforms><ds:DigestMethod Algorithm="http://www.w3.org/2001/04/xmlenc#sha256"/><ds:DigestValue/></ds:Reference></ds:SignedInfo><ds:SignatureValue/><ds:KeyInfo><ds:X509Data/></ds:KeyInfo></ds:Signature>'
  local i name
  for ((i = 0; i < 1000; i++)); do
    name=$(printf '%04d.xml' "$i")
    cp "${src[i % ${#src[@]}]}" "$BENCH_DIR/in/$name"
    # The template goes before the last end tag: the document element's.
    perl -0pe 's{(</[^<>]+>\s*)$}{'"$tpl"'$1}' "$BENCH_DIR/in/$name" >"$BENCH_DIR/tpl/$name"
  done
}

bench_ours() { "$BENCH_BIN/SignXml" sign "$BENCH_DIR/key.der" "$BENCH_DIR/cert.der" "$BENCH_DIR/ours" "$BENCH_DIR"/in/*.xml; }
bench_ref() {
  local f
  for f in "$BENCH_DIR"/tpl/*.xml; do
    xmlsec1 --sign --privkey-pem "$BENCH_DIR/key.pem,$BENCH_DIR/cert.pem" --output "$BENCH_DIR/ref/${f##*/}" "$f" || return 1
  done
}
