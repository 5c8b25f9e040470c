#!/usr/bin/env bash
# Gives the profile root ($SIGVALE_HOME) a demo certificate in "My": the core library makes an
# SM2 key in the default SM2 provider and its request, a demo CA (made here with openssl, SM2)
# issues the certificate, and the core library installs it with the CA (which lands in "Root").
# A profile that already holds the certificate with its key is left as it is.
#   bash scripts/demo-profile.sh BIN_DIR     (BIN_DIR holds the sigvale tool and the core library)
# The demo CA's key stays in $SIGVALE_HOME/demo-ca (mode 0600); the user certificate is also
# left there as user.pem, for checks against it.
set -euo pipefail
bin="${1:?usage: demo-profile.sh BIN_DIR}"
: "${SIGVALE_HOME:?SIGVALE_HOME must name the profile root}"
export SIGVALE_HOME
ca="$SIGVALE_HOME/demo-ca"
provider="Sigvale SM2 Software Cryptographic Provider v1.0"
subject="CN=Sigvale Demo User, O=Sigvale Demo, C=CN"
# The identifier SM2 signatures are made and checked with (the GM/T 0009 default).
distid=1234567812345678
sm2sign=(-sm3 -sigopt "distid:$distid")

call() { "$bin/sigvale" call "$@"; }
# Like call, but stops the script with the route and its answer when the request fails.
must_call() {
  local answer
  answer="$(call "$@")" || { echo "demo-profile: $1 failed: $answer" >&2; exit 1; }
  printf '%s' "$answer"
}

# True when "My" holds user.pem's certificate linked to a key.
installed() {
  [ -f "$ca/user.pem" ] || return 1
  local der
  der="$(openssl x509 -in "$ca/user.pem" -outform DER | base64 -w0)"
  call /win/certStore/listCerts '{"certStoreNames":["My"],"needB64":true}' |
    jq -e --arg b64 "$der" '.certArr | any(.hasKey and .cert.b64 == $b64)' >/dev/null
}

if installed; then
  echo "demo certificate already in \"My\": $(openssl x509 -in "$ca/user.pem" -noout -subject)"
  exit 0
fi

mkdir -p "$ca"
chmod 700 "$ca"
if [ ! -f "$ca/ca.key" ] || [ ! -f "$ca/ca.pem" ]; then
  (umask 077 && openssl genpkey -algorithm SM2 -out "$ca/ca.key")
  openssl req -x509 -new -key "$ca/ca.key" "${sm2sign[@]}" -subj "/C=CN/O=Sigvale Demo/CN=Sigvale Demo CA" \
    -days 3650 -addext basicConstraints=critical,CA:TRUE -addext keyUsage=keyCertSign,cRLSign -out "$ca/ca.pem"
fi
chmod 600 "$ca/ca.key"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# The key and its request, made by the core library in the default SM2 provider.
must_call /win/certStore/genCsr "$(jq -cn --arg subject "$subject" --arg prov "$provider" \
  '{mode:1, subject:$subject, provName:$prov, provType:1, containerName:"", keySpec:2, keyAlg:17,
    hashAlg:33, opation:0}')" | jq -r '.csrInfo.b64' | base64 -d >"$work/req.der"

printf '[ext]\nbasicConstraints=critical,CA:FALSE\nkeyUsage=critical,digitalSignature,nonRepudiation\n' >"$work/ext"
openssl req -inform DER -in "$work/req.der" -out "$work/req.pem"
openssl x509 -req -in "$work/req.pem" -CA "$ca/ca.pem" -CAkey "$ca/ca.key" "${sm2sign[@]}" \
  -vfyopt "distid:$distid" -set_serial "0x$(openssl rand -hex 8)" -days 825 \
  -extfile "$work/ext" -extensions ext -out "$work/user.pem" 2>/dev/null
openssl crl2pkcs7 -nocrl -certfile "$ca/ca.pem" -certfile "$work/user.pem" -outform DER -out "$work/chain.p7b"

must_call /win/certStore/installSignCert "$(jq -cn --arg p7 "$(base64 -w0 "$work/chain.p7b")" \
  '{certStoreName:"My", b64SignCertP7:$p7, b64SignCert:"", installCertChain:true, saveUserCertToCSP:true}')" \
  >/dev/null
mv "$work/user.pem" "$ca/user.pem"
installed || { echo "demo-profile: the demo certificate did not land in \"My\"" >&2; exit 1; }
echo "demo certificate installed in \"My\": $(openssl x509 -in "$ca/user.pem" -noout -subject)"
