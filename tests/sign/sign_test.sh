#!/usr/bin/env bash
# scripts/sign with a throwaway code-signing certificate made by openssl: the signed program
# verifies against that certificate, not against another one, and not once a byte changed.
#   sign_test.sh PROGRAM.exe
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

make_cert() {  # name: a self-signed code-signing certificate and its PKCS#12 file
  openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Tamsel test signer $1" \
    -addext "extendedKeyUsage=codeSigning" -addext "keyUsage=digitalSignature" \
    -keyout "$work/$1.key" -out "$work/$1.pem" 2>/dev/null
  openssl pkcs12 -export -inkey "$work/$1.key" -in "$work/$1.pem" -out "$work/$1.pfx" \
    -passout "pass:$2"
}
make_cert signer 'throwaway pass 1'
make_cert other 'x'

cp "$1" "$work/zorn_Install.exe"
ZORN_SIGN_PFX=$work/signer.pfx ZORN_SIGN_PASSWORD='throwaway pass 1' \
  "$ROOT/scripts/sign" "$work/zorn_Install.exe"

verify() { osslsigncode verify -CAfile "$2" -in "$1" >"$work/verify.log" 2>&1; }
verify "$work/zorn_Install.exe" "$work/signer.pem" || { cat "$work/verify.log"; echo "FAIL: not verified"; exit 1; }
grep -q "Signature verification: ok" "$work/verify.log" || { cat "$work/verify.log"; exit 1; }
if verify "$work/zorn_Install.exe" "$work/other.pem"; then echo "FAIL: verified by another certificate"; exit 1; fi

cp "$work/zorn_Install.exe" "$work/tampered.exe"
printf '\x90' | dd of="$work/tampered.exe" bs=1 seek=4096 conv=notrunc 2>/dev/null
if verify "$work/tampered.exe" "$work/signer.pem"; then echo "FAIL: a changed program verified"; exit 1; fi

# A wrong password leaves the program unsigned and as it was.
cp "$1" "$work/plain.exe"
if ZORN_SIGN_PFX=$work/signer.pfx ZORN_SIGN_PASSWORD=wrong "$ROOT/scripts/sign" "$work/plain.exe" 2>/dev/null; then
  echo "FAIL: signed with a wrong password"; exit 1
fi
cmp -s "$1" "$work/plain.exe" || { echo "FAIL: a failed signing changed the program"; exit 1; }
echo "signature verified"
