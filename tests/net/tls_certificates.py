#!/usr/bin/python3
"""Certificates for the TLS test servers, made with Debian's python3-cryptography.

    tls_certificates.py DIR

Writes into DIR a certificate authority of the tests' own (ca.pem, ca.der; kept when it is
there and valid for a year more, so that a prefix that trusts it keeps trusting it) and,
each time anew, one certificate and key per server kind, NAME.pem and NAME.key:
  good      issued by the authority for 127.0.0.1 (an address entry) and localhost
  othername issued by the authority for files.example.com only
  expired   issued by the authority for 127.0.0.1, valid until yesterday
  selfsigned  for 127.0.0.1, signed by its own key
Elliptic-curve keys (P-256): made in milliseconds. Every signature is made again until both
of its numbers take their full 32 bytes: Wine's certificate check reads a shorter one wrongly
and refuses the certificate as badly signed (about one signature in 128 otherwise).
"""
import datetime
import ipaddress
import os
import sys

from cryptography import x509
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import ec
from cryptography.hazmat.primitives.asymmetric.utils import decode_dss_signature
from cryptography.x509.oid import ExtendedKeyUsageOID, NameOID

DAY = datetime.timedelta(days=1)


def name(common):
    return x509.Name([x509.NameAttribute(NameOID.ORGANIZATION_NAME, "zorn tests"),
                      x509.NameAttribute(NameOID.COMMON_NAME, common)])


def write(path, data):
    temp = path + ".tmp"
    with open(temp, "wb") as f:
        f.write(data)
    os.replace(temp, path)


def pem_key(key):
    return key.private_bytes(serialization.Encoding.PEM, serialization.PrivateFormat.PKCS8,
                             serialization.NoEncryption())


def full_length(cert):
    """Whether both numbers of the certificate's ECDSA signature take 32 bytes."""
    r, s = decode_dss_signature(cert.signature)
    return r.bit_length() > 248 and s.bit_length() > 248


def signed(builder, key):
    """The certificate signed with a signature whose numbers both take 32 bytes (each
    signature takes a fresh random nonce, so a few tries do)."""
    while True:
        cert = builder.sign(key, hashes.SHA256())
        if full_length(cert):
            return cert


def authority(folder, now):
    cert_path, key_path = os.path.join(folder, "ca.pem"), os.path.join(folder, "ca.key")
    if os.path.exists(cert_path) and os.path.exists(key_path):
        with open(cert_path, "rb") as f:
            cert = x509.load_pem_x509_certificate(f.read())
        with open(key_path, "rb") as f:
            key = serialization.load_pem_private_key(f.read(), None)
        if cert.not_valid_after > now + 365 * DAY and full_length(cert):
            return cert, key
    key = ec.generate_private_key(ec.SECP256R1())
    subject = name("zorn test authority")
    builder = (x509.CertificateBuilder().subject_name(subject).issuer_name(subject)
               .public_key(key.public_key()).serial_number(x509.random_serial_number())
               .not_valid_before(now - DAY).not_valid_after(now + 3650 * DAY)
               .add_extension(x509.BasicConstraints(ca=True, path_length=0), critical=True)
               .add_extension(x509.KeyUsage(False, False, False, False, False, True, True, False,
                                            False), critical=True)
               .add_extension(x509.SubjectKeyIdentifier.from_public_key(key.public_key()),
                              critical=False))
    cert = signed(builder, key)
    write(key_path, pem_key(key))
    write(os.path.join(folder, "ca.der"), cert.public_bytes(serialization.Encoding.DER))
    write(cert_path, cert.public_bytes(serialization.Encoding.PEM))
    return cert, key


def server(folder, kind, names, start, end, issuer):
    """A server certificate for the names; issuer (cert, key) or None for a self-signed one."""
    key = ec.generate_private_key(ec.SECP256R1())
    entries = [x509.IPAddress(ipaddress.ip_address(n)) if n[0].isdigit() else x509.DNSName(n)
               for n in names]
    issuer_cert, issuer_key = issuer if issuer else (None, key)
    builder = (x509.CertificateBuilder().subject_name(name(names[0]))
               .issuer_name(issuer_cert.subject if issuer_cert else name(names[0]))
               .public_key(key.public_key()).serial_number(x509.random_serial_number())
               .not_valid_before(start).not_valid_after(end)
               .add_extension(x509.SubjectAlternativeName(entries), critical=False)
               .add_extension(x509.BasicConstraints(ca=False, path_length=None), critical=True)
               .add_extension(x509.ExtendedKeyUsage([ExtendedKeyUsageOID.SERVER_AUTH]),
                              critical=False))
    if issuer_cert:
        builder = builder.add_extension(
            x509.AuthorityKeyIdentifier.from_issuer_public_key(issuer_cert.public_key()),
            critical=False)
    cert = signed(builder, issuer_key)
    write(os.path.join(folder, kind + ".key"), pem_key(key))
    write(os.path.join(folder, kind + ".pem"), cert.public_bytes(serialization.Encoding.PEM))


def make(folder):
    os.makedirs(folder, exist_ok=True)
    now = datetime.datetime.utcnow()
    ca = authority(folder, now)
    local = ["127.0.0.1", "localhost"]
    server(folder, "good", local, now - DAY, now + 30 * DAY, ca)
    server(folder, "othername", ["files.example.com"], now - DAY, now + 30 * DAY, ca)
    server(folder, "expired", local, now - 30 * DAY, now - DAY, ca)
    server(folder, "selfsigned", local, now - DAY, now + 30 * DAY, None)


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    make(sys.argv[1])
