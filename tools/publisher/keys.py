"""The publisher's P-256 key through the openssl command: its public text, signing and verifying."""

import base64
import os
import subprocess
import tempfile

from .errors import Refusal, UsageError

# Every P-256 public key's SubjectPublicKeyInfo starts with these bytes.
KEY_TEXT_PREFIX = "MFkwEwYHKoZIzj0CAQYIKoZIzj0DAQcDQgAE"
KEY_TEXT_LENGTH = 124

# No helper program may hold a publish or a check for ever.
TOOL_SECONDS = 60


def openssl(*arguments):
    """Runs openssl; its stdout as bytes, or Refusal with its own error."""
    try:
        done = subprocess.run(("openssl",) + arguments, capture_output=True, timeout=TOOL_SECONDS)
    except FileNotFoundError:
        raise Refusal("openssl is not installed (apt-get install openssl)")
    except subprocess.TimeoutExpired:
        raise Refusal(f"openssl {arguments[0]} did not end within {TOOL_SECONDS} s")
    if done.returncode != 0:
        last = done.stderr.decode(errors="replace").strip().splitlines()
        raise Refusal("openssl %s failed: %s" % (arguments[0], last[-1] if last else "exit %d" % done.returncode))
    return done.stdout


def public_key_text(private_key):
    """The one-line public key text of a private key file, or Refusal."""
    if not os.path.isfile(private_key):
        raise Refusal("no such key file: %s" % private_key)
    der = openssl("pkey", "-in", private_key, "-pubout", "-outform", "DER")
    text = base64.b64encode(der).decode("ascii")
    if not text.startswith(KEY_TEXT_PREFIX) or len(text) != KEY_TEXT_LENGTH:
        raise Refusal("%s is not an ECDSA P-256 key (make one with keygen)" % private_key)
    return text


def public_key_pem(text):
    lines = [text[i:i + 64] for i in range(0, len(text), 64)]
    return "-----BEGIN PUBLIC KEY-----\n%s\n-----END PUBLIC KEY-----\n" % "\n".join(lines)


def checked_key_text(text):
    """The public key text stripped of blanks, or UsageError."""
    text = text.strip()
    try:
        der = base64.b64decode(text, validate=True)
    except ValueError:
        der = b""
    if len(text) != KEY_TEXT_LENGTH or not text.startswith(KEY_TEXT_PREFIX) or len(der) != 91:
        raise UsageError("the public key text is not a P-256 key's (124 characters starting %s)" % KEY_TEXT_PREFIX)
    return text


def verifies(public_pem_path, data, signature):
    """Whether `signature` (DER) is the key's signature of `data`."""
    with tempfile.TemporaryDirectory() as work:
        data_path, signature_path = os.path.join(work, "data"), os.path.join(work, "sig")
        for path, content in ((data_path, data), (signature_path, signature)):
            with open(path, "wb") as f:
                f.write(content)
        done = subprocess.run(["openssl", "dgst", "-sha256", "-verify", public_pem_path,
                               "-signature", signature_path, data_path], capture_output=True,
                              timeout=TOOL_SECONDS)
    return done.returncode == 0


def public_pem_of(private_key, work):
    """The PEM of the private key's public half, written in `work`."""
    path = os.path.join(work, "public.pem")
    with open(path, "wb") as f:
        f.write(openssl("pkey", "-in", private_key, "-pubout"))
    return path
