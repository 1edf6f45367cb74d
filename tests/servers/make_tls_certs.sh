#!/usr/bin/env bash
# Makes the TLS test certificates in <dir> once: a test CA (which the tests
# put in the Wine prefix's root store) and, for nginx, a good server
# certificate for 127.0.0.1 and localhost, one for another name, one that has
# expired and one from a CA nobody trusts. RSA 2048 and SHA-256, which
# Windows 7 accepts.
set -euo pipefail
dir=$1
[ -s "$dir/ca.crt" ] && exit 0
mkdir -p "$dir"
cd "$dir"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

make_ca() {  # name, subject
  openssl req -x509 -newkey rsa:2048 -sha256 -nodes -days 3650 -keyout "$1.key" -out "$1.crt" \
    -subj "$2" -addext "basicConstraints=critical,CA:TRUE" \
    -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
}

request() {  # name, common name
  openssl req -new -newkey rsa:2048 -sha256 -nodes -keyout "$1.key" -out "$work/$1.csr" \
    -subj "/CN=$2" 2>/dev/null
}

extensions() {  # names for subjectAltName
  printf 'basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature,keyEncipherment\n'
  printf 'extendedKeyUsage=serverAuth\nsubjectAltName=%s\n' "$1"
}

sign() {  # name, CA, subjectAltName
  extensions "$3" >"$work/$1.ext"
  openssl x509 -req -sha256 -days 3650 -in "$work/$1.csr" -CA "$2.crt" -CAkey "$2.key" \
    -CAcreateserial -CAserial "$work/$2.srl" -extfile "$work/$1.ext" -out "$1.crt" 2>/dev/null
}

good_names="DNS:localhost,DNS:127.0.0.1,IP:127.0.0.1"
make_ca ca "/CN=Vindoran Test CA"
make_ca unknown-ca "/CN=Vindoran Unknown CA"
request good localhost && sign good ca "$good_names"
request wrong-name wrong.example && sign wrong-name ca "DNS:wrong.example"
request unknown-issuer localhost && sign unknown-issuer unknown-ca "$good_names"

# Only `openssl ca` sets both dates of a certificate: the expired one was
# valid for a year that is long over.
request expired localhost
extensions "$good_names" >"$work/expired.ext"
touch "$work/index.txt"
cat >"$work/ca.cnf" <<CNF
[ca]
default_ca = test
[test]
database = $work/index.txt
new_certs_dir = $work
serial = $work/serial
default_md = sha256
policy = anything
unique_subject = no
[anything]
commonName = supplied
CNF
echo 1000 >"$work/serial"
openssl ca -batch -notext -config "$work/ca.cnf" -cert ca.crt -keyfile ca.key \
  -startdate 20200101000000Z -enddate 20210101000000Z -extfile "$work/expired.ext" \
  -in "$work/expired.csr" -out expired.crt 2>/dev/null
rm -f unknown-ca.key
