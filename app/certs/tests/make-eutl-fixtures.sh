#!/usr/bin/env bash
# Makes a small EU trusted-list fixture into $1 for base address $2 (http://127.0.0.1:PORT):
# a LOTL and national lists A (RSA-SHA256), B (ECDSA-SHA256), C (tampered after signing) and
# D (signed with a key its pointer does not announce), every list signed with xmlsec1 --sign.
# Also a tampered copy of the LOTL (LOTL-tampered.xml). Service certificates are
# svc-*.pem; expected.txt names those the update must take.
set -euo pipefail
out=$1
base=$2
mkdir -p "$out"
cd "$out"

cert() { # name, key kind (rsa|ec)
  if [[ $2 == rsa ]]; then
    openssl req -x509 -nodes -newkey rsa:2048 -keyout "$1.key" -out "$1.pem" -days 3650 -subj "/CN=$1" 2>/dev/null
  else
    openssl req -x509 -nodes -newkey ec -pkeyopt ec_paramgen_curve:P-256 -keyout "$1.key" -out "$1.pem" -days 3650 \
      -subj "/CN=$1" 2>/dev/null
  fi
}
b64() { grep -v -- ----- "$1.pem" | tr -d '\n'; }

for c in lotl opA opB opC opD wrongD; do cert "$c" "$([[ $c == opB ]] && echo ec || echo rsa)"; done
for c in svcA1 svcA2 svcA3 svcA4 svcB1 svcB2 svcC1 svcD1; do cert "$c" ec; done

tsl='http://uri.etsi.org/02231/v2#'
svc() { # type suffix, status suffix, cert name
  cat <<X
<tsl:TSPService><tsl:ServiceInformation><tsl:ServiceTypeIdentifier> http://uri.etsi.org/TrstSvc/Svctype/$1 </tsl:ServiceTypeIdentifier><tsl:ServiceName><tsl:Name xml:lang="en">$3</tsl:Name></tsl:ServiceName><tsl:ServiceDigitalIdentity><tsl:DigitalId><tsl:X509Certificate>$(b64 "$3")</tsl:X509Certificate></tsl:DigitalId></tsl:ServiceDigitalIdentity><tsl:ServiceStatus>http://uri.etsi.org/TrstSvc/TrustedList/Svcstatus/$2</tsl:ServiceStatus></tsl:ServiceInformation><tsl:ServiceHistory><tsl:ServiceHistoryInstance><tsl:ServiceDigitalIdentity><tsl:DigitalId><tsl:X509Certificate>$(b64 svcC1)</tsl:X509Certificate></tsl:DigitalId></tsl:ServiceDigitalIdentity></tsl:ServiceHistoryInstance></tsl:ServiceHistory></tsl:TSPService>
X
}
pointer() { # location, mime type, operator cert
  cat <<X
<tsl:OtherTSLPointer><tsl:ServiceDigitalIdentities><tsl:ServiceDigitalIdentity><tsl:DigitalId><tsl:X509Certificate>$(b64 "$3")</tsl:X509Certificate></tsl:DigitalId></tsl:ServiceDigitalIdentity></tsl:ServiceDigitalIdentities><tsl:TSLLocation>$1</tsl:TSLLocation><tsl:AdditionalInformation><tsl:OtherInformation><tsl:MimeType>$2</tsl:MimeType></tsl:OtherInformation></tsl:AdditionalInformation></tsl:OtherTSLPointer>
X
}
sig() { # signature method
  cat <<X
<ds:Signature xmlns:ds="http://www.w3.org/2000/09/xmldsig#" Id="sig"><ds:SignedInfo><ds:CanonicalizationMethod Algorithm="http://www.w3.org/2001/10/xml-exc-c14n#"/><ds:SignatureMethod Algorithm="http://www.w3.org/2001/04/xmldsig-more#$1"/><ds:Reference URI=""><ds:Transforms><ds:Transform Algorithm="http://www.w3.org/2000/09/xmldsig#enveloped-signature"/><ds:Transform Algorithm="http://www.w3.org/2001/10/xml-exc-c14n#"/></ds:Transforms><ds:DigestMethod Algorithm="http://www.w3.org/2001/04/xmlenc#sha256"/><ds:DigestValue/></ds:Reference></ds:SignedInfo><ds:SignatureValue/><ds:KeyInfo><ds:X509Data/></ds:KeyInfo></ds:Signature>
X
}
list() { # file, body, signature method, signing cert name
  printf '<?xml version="1.0" encoding="UTF-8"?>\n<tsl:TrustServiceStatusList xmlns:tsl="%s" Id="tsl" TSLTag="http://uri.etsi.org/19612/TSLTag">\n<tsl:SchemeInformation><tsl:TSLVersionIdentifier>5</tsl:TSLVersionIdentifier></tsl:SchemeInformation>\n%s\n%s</tsl:TrustServiceStatusList>\n' \
    "$tsl" "$2" "$(sig "$3")" >"$1.tpl"
  xmlsec1 --sign --privkey-pem "$4.key,$4.pem" --output "$1" "$1.tpl"
  rm "$1.tpl"
}
mime='application/vnd.etsi.tsl+xml'
list LOTL.xml "<tsl:SchemeInformation><tsl:PointersToOtherTSL>$(pointer "$base/A.xml" "$mime" opA)$(pointer "$base/A.pdf" application/pdf opA)$(pointer "$base/b.xml" "$mime" opB)$(pointer "$base/C.xml" "$mime" opC)$(pointer "$base/D.xml" "$mime" opD)$(pointer "$base/a.XML" "$mime" opA)</tsl:PointersToOtherTSL></tsl:SchemeInformation>" rsa-sha256 lotl
list A.xml "<tsl:SchemeInformation><tsl:PointersToOtherTSL>$(pointer "$base/LOTL.XML" text/xml lotl)</tsl:PointersToOtherTSL></tsl:SchemeInformation><tsl:TrustServiceProviderList><tsl:TrustServiceProvider><tsl:TSPServices>$(svc CA/QC granted svcA1)$(svc TSA/QTST granted svcA2)$(svc CA/PKC granted svcA3)$(svc CA/QC withdrawn svcA4)</tsl:TSPServices></tsl:TrustServiceProvider></tsl:TrustServiceProviderList>" rsa-sha256 opA
list b.xml "<tsl:TrustServiceProviderList><tsl:TrustServiceProvider><tsl:TSPServices>$(svc NationalRootCA-QC recognisedatnationallevel svcB1)$(svc TSA accredited svcB2)$(svc CA/QC undersupervision svcA1)</tsl:TSPServices></tsl:TrustServiceProvider></tsl:TrustServiceProviderList>" ecdsa-sha256 opB
list C.xml "<tsl:TrustServiceProviderList><tsl:TrustServiceProvider><tsl:TSPServices>$(svc CA/QC granted svcC1)</tsl:TSPServices></tsl:TrustServiceProvider></tsl:TrustServiceProviderList>" rsa-sha256 opC
sed -i 's/TSLVersionIdentifier>5/TSLVersionIdentifier>6/' C.xml
list D.xml "<tsl:TrustServiceProviderList><tsl:TrustServiceProvider><tsl:TSPServices>$(svc CA/QC granted svcD1)</tsl:TSPServices></tsl:TrustServiceProvider></tsl:TrustServiceProviderList>" rsa-sha256 wrongD
sed 's/TSLVersionIdentifier>5/TSLVersionIdentifier>7/' LOTL.xml >LOTL-tampered.xml
printf '%s\n' svcA1 svcA2 svcB1 svcB2 >expected.txt
