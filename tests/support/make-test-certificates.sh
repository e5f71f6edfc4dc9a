#!/usr/bin/env bash
# Makes the certificates the TLS tests use, in the folder given as the only argument:
#   ca.pem                 the test certificate authority that tests trust (SSL_CERT_FILE)
#   server.pem             for localhost, 127.0.0.1 and ::1, signed by the test authority
#   expired.pem            the same names, signed by the test authority, already expired
#   wrong-host.pem         for mail.invalid only, signed by the test authority
#   unknown-authority.pem  for localhost, signed by an authority nobody trusts
# All server certificates share server.key.
set -euo pipefail

out=$1
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

key() { openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:prime256v1 -out "$1" 2>/dev/null; }

authority() { # name key certificate
    key "$2"
    openssl req -x509 -new -key "$2" -out "$3" -days 3650 -subj "/O=Velmorant tests/CN=$1" \
        -addext "basicConstraints=critical,CA:TRUE" \
        -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
}

leaf() { # output authority-certificate authority-key days names
    local extensions="$work/extensions.cnf"
    printf 'basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=serverAuth\nsubjectAltName=%s\n' \
        "$5" >"$extensions"
    openssl req -new -key "$out/server.key" -out "$work/request.csr" -subj "/CN=test server" 2>/dev/null
    openssl x509 -req -in "$work/request.csr" -CA "$2" -CAkey "$3" -CAcreateserial \
        -CAserial "$work/serial" -days "$4" -extfile "$extensions" -out "$1" 2>/dev/null
}

authority "Velmorant test authority" "$work/ca.key" "$out/ca.pem"
authority "Untrusted authority" "$work/unknown.key" "$work/unknown.pem"
key "$out/server.key"

local_names="DNS:localhost,IP:127.0.0.1,IP:::1"
leaf "$out/server.pem" "$out/ca.pem" "$work/ca.key" 3650 "$local_names"
# A validity that ends a day before it begins: the certificate is expired from the start.
leaf "$out/expired.pem" "$out/ca.pem" "$work/ca.key" -1 "$local_names"
leaf "$out/wrong-host.pem" "$out/ca.pem" "$work/ca.key" 3650 "DNS:mail.invalid"
leaf "$out/unknown-authority.pem" "$work/unknown.pem" "$work/unknown.key" 3650 "$local_names"
