#!/usr/bin/env python3
"""Writes the seed replies of fuzz_signed_description into fuzz/corpus/signed_description.

Each seed is a whole reply as the update server sends it, signed with the fuzz target's fixed
test key, so that the first pass already reaches every rule: valid replies, and one breaking
each rule the way the signed-description tests do. Run it again after changing the key or the
rules' examples; the files it writes are committed.
"""
import base64
import copy
import json
import pathlib

from cryptography.hazmat.primitives.asymmetric.ed25519 import Ed25519PrivateKey

KEY = Ed25519PrivateKey.from_private_bytes(b"fuzz-signed-description-key-0001")
STRANGER = Ed25519PrivateKey.from_private_bytes(b"another-key-the-updater-ignores!")
TYPE = b"application/vnd.updater.description+json"
OUT = pathlib.Path(__file__).resolve().parent / "corpus" / "signed_description"

GOOD = {
    "ProductId": "2834",
    "Platform": "win",
    "Version": "2.0.1",
    "DownloadURL": "https://downloads.example.org/setup.exe",
    "LanchApplication": "setup.exe",
    "MD5": "0123456789abcdef0123456789abcdef",
    "SHA256": "a" * 64,
    "Size": 4096,
    "Expires": "2027-01-31T00:00:00Z",
}


def pae(payload):
    return b"DSSEv1 %d %s %d %s" % (len(TYPE), TYPE, len(payload), payload)


def signature(key, payload):
    return {"sig": base64.b64encode(key.sign(pae(payload))).decode()}


def envelope(payload, keys=(KEY,)):
    return {
        "payloadType": TYPE.decode(),
        "payload": base64.b64encode(payload).decode(),
        "signatures": [signature(k, payload) for k in keys],
    }


def payload_bytes(members):
    return json.dumps(members, separators=(",", ":"), ensure_ascii=False).encode()


def reply(members, need_update=1, keys=(KEY,)):
    return {"NeedUpdate": need_update, "SignedDescription": envelope(payload_bytes(members), keys)}


def good(**changes):
    members = copy.deepcopy(GOOD)
    for name, value in changes.items():
        if value is None:
            members.pop(name, None)
        else:
            members[name] = value
    return members


def main():
    seeds = {
        "valid": reply(good()),
        "valid_no_update": reply(good(), 0),
        "valid_no_expiry": reply(good(Expires=None)),
        "valid_fraction_expiry": reply(good(Expires="2027-01-31T00:00:00.123456789Z")),
        "valid_mirrors": reply(good(Mirrors=["https://mirror.example.net/setup.exe", "http://127.0.0.1:8080/s.exe"])),
        "valid_arguments": reply(good(InstallerArguments=["/S", "/D=C:\\Program Files\\Product", "--lang=zoë"])),
        "valid_two_signatures": reply(good(), keys=(STRANGER, KEY)),
        "expired": reply(good(Expires="2026-12-13T11:59:59Z")),
        "expired_no_update": reply(good(Expires="2026-01-01T00:00:00Z"), 0),
        "expiry_not_utc": reply(good(Expires="2027-01-31T00:00:00+01:00")),
        "expiry_with_newline": reply(good(Expires="2027-01-31T00:00:00Z\n")),
        "wrong_product": reply(good(ProductId="77")),
        "product_as_number": reply(good(ProductId=2834)),
        "wrong_platform": reply(good(Platform="mac")),
        "not_newer": reply(good(Version="1.0.0")),
        "same_version": reply(good(Version="1.2")),
        "version_not_a_number": reply(good(Version="2.0.1-beta")),
        "version_with_newline": reply(good(Version="1.1.9\n")),
        "version_long": reply(good(Version="1." + "9" * 300)),
        "no_size": reply(good(Size=None)),
        "size_negative": reply(good(Size=-1)),
        "size_fraction": reply(good(Size=4096.5)),
        "no_sha256": reply(good(SHA256=None)),
        "md5_upper_case": reply(good(MD5="0123456789ABCDEF0123456789ABCDEF")),
        "md5_with_newline": reply(good(MD5="0123456789abcdef0123456789abcdef\n")),
        "download_from_file": reply(good(DownloadURL="file:///tmp/setup.exe")),
        "mirror_over_ftp": reply(good(Mirrors=["ftp://mirror/setup.exe"])),
        "mirrors_not_array": reply(good(Mirrors="https://mirror/setup.exe")),
        "argument_not_text": reply(good(InstallerArguments=["/S", 1])),
        "argument_with_nul": reply(good(InstallerArguments=["a\u0000b"])),
        "arguments_many": reply(good(InstallerArguments=["/flag%03d" % i for i in range(40)])),
        "argument_long": reply(good(InstallerArguments=["x" * 1500])),
        "signed_by_stranger": reply(good(), keys=(STRANGER,)),
        "payload_not_object": {"NeedUpdate": 1, "SignedDescription": envelope(b"[1, 2]")},
        "payload_not_json": {"NeedUpdate": 1, "SignedDescription": envelope(b"{\"Version\":")},
        "no_envelope": {"NeedUpdate": 1, "Version": "2.0.1"},
        "envelope_not_object": {"NeedUpdate": 1, "SignedDescription": "{}"},
        "no_signatures": {"NeedUpdate": 1, "SignedDescription": dict(envelope(payload_bytes(GOOD)), signatures=[])},
        "other_payload_type": {
            "NeedUpdate": 1,
            "SignedDescription": dict(envelope(payload_bytes(GOOD)), payloadType="application/json"),
        },
        "payload_not_base64": {"NeedUpdate": 1, "SignedDescription": dict(envelope(payload_bytes(GOOD)), payload="*!")},
        "short_signature": {
            "NeedUpdate": 1,
            "SignedDescription": dict(envelope(payload_bytes(GOOD)), signatures=[{"sig": "AAAA"}]),
        },
    }
    changed = reply(good())
    tampered = base64.b64decode(changed["SignedDescription"]["payload"]).replace(b"2.0.1", b"2.0.9")
    changed["SignedDescription"]["payload"] = base64.b64encode(tampered).decode()
    seeds["payload_byte_changed"] = changed

    OUT.mkdir(parents=True, exist_ok=True)
    for name, value in seeds.items():
        (OUT / name).write_bytes(json.dumps(value, ensure_ascii=False).encode())
    # A bare payload: the target's second pass signs a reply without envelope as it stands.
    (OUT / "bare_payload").write_bytes(payload_bytes(good()))


if __name__ == "__main__":
    main()
