#!/usr/bin/env python3
"""Decrypts a learning store file and writes its plain contents to stdout.

Usage: decrypt-store.py STORE (--password KEY | --secret SECRETFILE)

With --secret the store key is formed from the settings folder's secret the way the program
forms it. Exits 1 when the key check or the authentication fails. Independent of the
program: Python's hashlib/hmac and python3-cryptography's AES-GCM only.
"""

import hashlib
import hmac
import sys

from cryptography.hazmat.primitives.ciphers.aead import AESGCM

STORE_TAG = "Folvane-Lernablage|8f0d5a3e-6c1b-4f7a-9e42-3b7c1d2a9f60|"
INSTALL_TAG = "Folvane-Installation|"


def installation_id(secret_hex):
    d = hashlib.sha256((INSTALL_TAG + secret_hex).encode("utf-8")).hexdigest()[:32]
    return "{%s-%s-%s-%s-%s}" % (d[0:8], d[8:12], d[12:16], d[16:20], d[20:32])


def store_key(secret_hex):
    text = STORE_TAG + secret_hex + "|" + installation_id(secret_hex)
    return hashlib.sha256(text.encode("utf-8")).hexdigest()


def main(argv):
    if len(argv) != 4 or argv[2] not in ("--password", "--secret"):
        print(__doc__, file=sys.stderr)
        return 2
    if argv[2] == "--password":
        password = argv[3]
    else:
        with open(argv[3], "r", encoding="ascii") as f:
            password = store_key(f.read().strip())
    data = open(argv[1], "rb").read()
    key = password.encode("utf-8")
    cipher_key = hmac.new(key, b"ombLearn store/1 cipher key", hashlib.sha256).digest()
    check = hmac.new(key, b"ombLearn store/1 key check", hashlib.sha256).digest()[:16]
    if data[:4] != b"OLS1" or data[4:20] != check:
        print("wrong key or no store", file=sys.stderr)
        return 1
    nonce, body = data[20:32], data[32:]
    try:
        plain = AESGCM(cipher_key).decrypt(nonce, body, data[:20])
    except Exception as e:  # InvalidTag
        print("authentication failed: %r" % e, file=sys.stderr)
        return 1
    sys.stdout.buffer.write(plain)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
