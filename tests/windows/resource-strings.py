#!/usr/bin/env python3
"""resource-strings.py FILE KEY...   prints KEY=VALUE for each string of the version resource
resource-strings.py FILE --manifest  prints the application manifest

Reads a Windows program's resources as Windows shows them: the strings of the version resource
(the file's properties) and the embedded manifest. A version string is a structure of three
16-bit words (its length, the value's length in characters, its type), the key in UTF-16 with a
terminating zero, padding to a 32-bit boundary, then the value in UTF-16."""
import re
import struct
import sys


def version_string(data, key):
    needle = key.encode("utf-16-le") + b"\0\0"
    at = data.find(needle)
    while at >= 0:
        start = at - 6
        if start >= 0 and start % 2 == 0:
            length, value_chars, kind = struct.unpack_from("<HHH", data, start)
            if kind == 1 and length > 6 + len(needle):
                value_at = at + len(needle)
                value_at += (4 - (value_at - start) % 4) % 4
                value = data[value_at:value_at + 2 * value_chars].decode("utf-16-le")
                return value.rstrip("\0")
        at = data.find(needle, at + 1)
    return None


def main():
    path, *keys = sys.argv[1:]
    with open(path, "rb") as f:
        data = f.read()
    if keys == ["--manifest"]:
        found = re.search(rb"<assembly\b.*?</assembly>", data, re.S)
        if not found:
            sys.exit(f"{path}: no manifest")
        print(found.group(0).decode("utf-8"))
        return
    status = 0
    for key in keys:
        value = version_string(data, key)
        if value is None:
            print(f"{path}: no {key} in the version resource", file=sys.stderr)
            status = 1
        else:
            print(f"{key}={value}")
    sys.exit(status)


if __name__ == "__main__":
    main()
