#!/usr/bin/env python3
"""Writes a ZIP archive with many empty stored entries, for measuring the
memory that listing takes per entry:

    python3 tests/archive/make_many_entries_zip.py /tmp/many.zip 4000000
    /usr/bin/time -v build/bin/orvade-zip list /tmp/many.zip >/dev/null

Names are "dir/NNN/file-NNNNNNN.txt" (22 bytes). Without ZIP64 the end
record's 16-bit entry count holds the count modulo 65536, as writers of such
archives do."""
import struct
import sys

CRC_OF_EMPTY = 0


def main():
    path, count = sys.argv[1], int(sys.argv[2])
    central = bytearray()
    offset = 0
    with open(path, "wb") as out:
        chunk = bytearray()
        for i in range(count):
            name = b"dir/%03d/file-%07d.txt" % (i % 1000, i)
            local = struct.pack("<IHHHHHIIIHH", 0x04034B50, 10, 0, 0, 0x2000, 0x2A43,
                                CRC_OF_EMPTY, 0, 0, len(name), 0) + name
            central += struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 0x031E, 10, 0, 0,
                                   0x2000, 0x2A43, CRC_OF_EMPTY, 0, 0, len(name), 0, 0, 0,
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
