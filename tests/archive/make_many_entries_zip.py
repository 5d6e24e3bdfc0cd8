#!/usr/bin/env python3
"""Writes a ZIP archive with many empty stored entries, for measuring the
memory that listing takes per entry:

    python3 tests/archive/make_many_entries_zip.py /tmp/many.zip 4000000
    /usr/bin/time -v build/bin/orvade-zip list /tmp/many.zip >/dev/null

Names are NAME_FORMAT % index: by default "file%07d.txt" (12 bytes); longer
ones, e.g. "dir/sub/file-%07d.txt" (24 bytes), show what names cost.
Without ZIP64 the end record's 16-bit entry count holds the count modulo
65536, as writers of such archives do."""
import struct
import sys


def main():
    path, count = sys.argv[1], int(sys.argv[2])
    name_format = (sys.argv[3] if len(sys.argv) > 3 else "file%07d.txt").encode()
    central = bytearray()
    offset = 0
    with open(path, "wb") as out:
        chunk = bytearray()
        for i in range(count):
            name = name_format % i
            # version 1.0, method stored, 2001-02-03 04:00:00, CRC and sizes 0
            local = struct.pack("<IHHHHHIIIHH", 0x04034B50, 10, 0, 0, 0x2000, 0x2A43,
                                0, 0, 0, len(name), 0) + name
            central += struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 0x031E, 10, 0, 0,
                                   0x2000, 0x2A43, 0, 0, 0, len(name), 0, 0, 0,
                                   0, 0o100644 << 16, offset) + name
            chunk += local
            offset += len(local)
            if len(chunk) > 1 << 20:
                out.write(chunk)
                chunk = bytearray()
        out.write(chunk)
        out.write(central)
        if offset + len(central) > 0xFFFFFFFF:
            sys.exit("too large for an archive without ZIP64")
        out.write(struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, count & 0xFFFF, count & 0xFFFF,
                              len(central), offset, 0))


if __name__ == "__main__":
    main()
