#!/usr/bin/env bash
# Makes the test CA and the loopback server's certificate that the proxy tests trust (kept in the repo;
# valid 2000-2100, so no test depends on today's date). Run from this folder to make new ones.
set -euo pipefail
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/db" && touch "$work/db/index.txt" && echo 01 >"$work/db/serial"
cat >"$work/ca.cnf" <<CNF
[ca]
default_ca = test
[test]
dir = $work/db
database = $work/db/index.txt
serial = $work/db/serial
new_certs_dir = $work/db
default_md = sha256
policy = any
unique_subject = no
[any]
commonName = supplied
[ca_ext]
basicConstraints = critical,CA:TRUE
keyUsage = critical,keyCertSign,cRLSign
subjectKeyIdentifier = hash
[server_ext]
subjectAltName = IP:127.0.0.1,DNS:localhost
basicConstraints = CA:FALSE
extendedKeyUsage = serverAuth
keyUsage = critical,digitalSignature
authorityKeyIdentifier = keyid
CNF
ec=(-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes)
openssl req "${ec[@]}" -keyout "$work/ca-key.pem" -out "$work/ca.csr" -subj "/CN=Memvela test CA"
openssl ca -batch -config "$work/ca.cnf" -selfsign -keyfile "$work/ca-key.pem" -in "$work/ca.csr" \
    -out test-ca.pem -startdate 20000101000000Z -enddate 21000101000000Z -extensions ca_ext -notext
openssl req "${ec[@]}" -keyout server-key.pem -out "$work/server.csr" -subj "/CN=127.0.0.1"
openssl ca -batch -config "$work/ca.cnf" -cert test-ca.pem -keyfile "$work/ca-key.pem" -in "$work/server.csr" \
    -out server.pem -startdate 20000101000000Z -enddate 21000101000000Z -extensions server_ext -notext
