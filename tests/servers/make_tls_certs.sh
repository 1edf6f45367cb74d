#!/usr/bin/env bash
# Makes the TLS test certificates in <dir> once for a given nginx port: a
# test CA (which the tests put in the Wine prefix's machine root store) and,
# for nginx, a good server certificate for 127.0.0.1 and localhost, one for
# another name, one that has expired, one from a CA nobody trusts, one from a
# CA that only the current user trusts, one that names 127.0.0.1 only as an
# IP address, two that name where the test CA's revocation list is (one on
# nginx, which lists that certificate as revoked, one on a port where nothing
# listens), and one from an intermediate CA that the list revokes (served
# with that CA, in a chain file). RSA 2048 and SHA-256, which Windows 7
# accepts.
#   make_tls_certs.sh <dir> <nginx-port> <port-where-nothing-listens>
set -euo pipefail
dir=$1
# The lists' addresses hold the ports: other ports, or another version of
# this script, make the certificates again.
stamp="$(sha1sum "$0" | cut -c1-16) ports $2 $3"
[ -s "$dir/ca.crt" ] && [ "$(cat "$dir/ports" 2>/dev/null)" = "$stamp" ] && exit 0
mkdir -p "$dir"
cd "$dir"
# A name of its own for each list made: the system keeps a list it fetched
# under its address, and one of an earlier CA would not verify.
crl_name=$(openssl rand -hex 8).crl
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

sign() {  # name, CA, subjectAltName[, revocation list address]
  if [ "$3" = CA ]; then
    printf 'basicConstraints=critical,CA:TRUE\nkeyUsage=critical,keyCertSign,cRLSign\n' \
      >"$work/$1.ext"
  else
    extensions "$3" >"$work/$1.ext"
  fi
  [ -z "${4:-}" ] || printf 'crlDistributionPoints=URI:%s\n' "$4" >>"$work/$1.ext"
  openssl x509 -req -sha256 -days 3650 -in "$work/$1.csr" -CA "$2.crt" -CAkey "$2.key" \
    -CAcreateserial -CAserial "$work/$2.srl" -extfile "$work/$1.ext" -out "$1.crt" 2>/dev/null
}

good_names="DNS:localhost,DNS:127.0.0.1,IP:127.0.0.1"
make_ca ca "/CN=Vindoran Test CA"
make_ca unknown-ca "/CN=Vindoran Unknown CA"
request good localhost && sign good ca "$good_names"
request wrong-name wrong.example && sign wrong-name ca "DNS:wrong.example"
request unknown-issuer localhost && sign unknown-issuer unknown-ca "$good_names"
make_ca user-ca "/CN=Vindoran User CA"
request user-root localhost && sign user-root user-ca "$good_names"
request ip-only "Vindoran IP only" && sign ip-only ca "IP:127.0.0.1"
request revoked localhost && sign revoked ca "$good_names" "http://127.0.0.1:$2/crl/$crl_name"
request revocation-offline localhost &&
  sign revocation-offline ca "$good_names" "http://127.0.0.1:$3/crl/$crl_name"
request revoked-ca "Vindoran Revoked CA" &&
  sign revoked-ca ca CA "http://127.0.0.1:$2/crl/$crl_name"
request under-revoked-ca localhost && sign under-revoked-ca revoked-ca "$good_names"
cat under-revoked-ca.crt revoked-ca.crt >under-revoked-ca-chain.crt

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

# The test CA's revocation list, served by nginx under /crl/: it names the
# certificate "revoked" and the CA "revoked-ca", and stays current for as
# long as the certificates.
for revoked in revoked revoked-ca; do
  openssl ca -config "$work/ca.cnf" -cert ca.crt -keyfile ca.key -revoke $revoked.crt 2>/dev/null
done
rm -rf crl && mkdir crl
openssl ca -config "$work/ca.cnf" -cert ca.crt -keyfile ca.key -gencrl -crldays 3650 \
  -out "$work/ca.crl" 2>/dev/null
openssl crl -in "$work/ca.crl" -outform DER -out "crl/$crl_name"
rm -f unknown-ca.key user-ca.key revoked-ca.key
echo "$stamp" >ports
