#!/usr/bin/env python3
"""The benchmarks' update: an installation and the package that updates it.

Usage: update-package.py INSTALLATION PACKAGE_FOLDER

Writes 1,000 old files into INSTALLATION and, into PACKAGE_FOLDER, their
1,000 replacements and 1,000 new files of about 37 KB each (75 MB in all);
the same bytes on every run (fixed seed), zipped by the caller.
"""
import os
import random
import sys

installed, package = sys.argv[1], sys.argv[2]
rng = random.Random(3201)
words = [''.join(rng.choice('abcdefghijklmnopqrstuvwxyz') for _ in range(rng.randint(2, 9))) for _ in range(4000)]


def content(size):
    # Text of made-up words with some random bytes: it deflates about as
    # a web application's files do.
    text = ' '.join(rng.choice(words) for _ in range(size // 5)).encode()
    return (text + rng.randbytes(size // 8))[:size]


def write(root, name, data):
    path = os.path.join(root, name)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, 'wb') as f:
        f.write(data)


for i in range(1000):
    name = f'cad/modulo{i // 50:02d}/pagina{i:04d}.asp'
    write(installed, name, content(20000))  # the old file
    write(package, name, content(37500))  # its replacement
for i in range(1000):
    write(package, f'novos/modulo{i // 50:02d}/pagina{i:04d}.asp', content(37500))
