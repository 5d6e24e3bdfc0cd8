#!/bin/sh
# Makes the signing keys of the signed-package tests in DIR, with openssl:
# publisher.pem / publisher.pub.pem (the P-256 pair the signed test programs
# are built with), other-curve.pem / other-curve.pub.pem (a P-384 pair), and
# for the tests of the check alone (also run under Wine, where nothing can
# sign) message.bin with its signatures by each key. Keys are made once per
# build folder.
set -eu
dir=$1
[ -f "$dir/message.other-curve.sig" ] && exit 0
mkdir -p "$dir"
openssl ecparam -name prime256v1 -genkey -noout -out "$dir/publisher.pem"
openssl ec -in "$dir/publisher.pem" -pubout -out "$dir/publisher.pub.pem" 2>/dev/null
openssl ecparam -name prime256v1 -genkey -noout -out "$dir/stranger.pem"
openssl ec -in "$dir/stranger.pem" -pubout -out "$dir/stranger.pub.pem" 2>/dev/null
openssl ecparam -name secp384r1 -genkey -noout -out "$dir/other-curve.pem"
openssl ec -in "$dir/other-curve.pem" -pubout -out "$dir/other-curve.pub.pem" 2>/dev/null
# 200 000 bytes: more than one read of the hashing loop.
head -c 200000 /dev/urandom >"$dir/message.bin"
openssl dgst -sha256 -sign "$dir/publisher.pem" -out "$dir/message.sig" "$dir/message.bin"
openssl dgst -sha256 -sign "$dir/other-curve.pem" -out "$dir/message.other-curve.sig" "$dir/message.bin"
