#!/usr/bin/env python3
"""Writes the seed corpus in the compact form that the fuzz targets expand (see compact_image.h)."""
import os
import sys

here = os.path.dirname(os.path.abspath(__file__))

def internal_header(map_mode, rom_size, name=b"SEED CARTRIDGE", country=1, maker=1, valid=True):
    name = name.ljust(21, b" ")[:21]
    checksum = 0x1234
    complement = checksum ^ 0xFFFF if valid else 0x0F0F
    return (name + bytes([map_mode, 0, rom_size, 3, country, maker, 0]) +
            complement.to_bytes(2, "little") + checksum.to_bytes(2, "little"))

def window(header):
    return bytes(16) + header + bytes(16)

def image(shape, length=0, low=None, high=None, copier=b""):
    low = window(low) if low else bytes(64)
    high = window(high) if high else bytes(64)
    return bytes([shape, length & 0xFF, length >> 8]) + low + high + copier

def swc_header(mbit, flags=0):
    h = bytearray(512)
    h[0:2] = (mbit * 16).to_bytes(2, "little")
    h[2] = flags
    h[8:11] = b"\xAA\xBB\x04"
    return bytes(h[:16])  # the rest stays zero when expanded

images = {
    "mgd_lorom_8": image(0x07, low=internal_header(0x20, 10)),
    "mgd_hirom_8": image(0x07, high=internal_header(0x21, 10)),
    "swc_lorom_4": image(0x03 | 0x08 | 0x20, low=internal_header(0x20, 9), copier=swc_header(4)),
    "swc_hirom_2_parts": image(0x01 | 0x08 | 0x20 | 0x40, high=internal_header(0x31, 11), copier=swc_header(2, 0x40)),
    "odd_header_1": image(0x00 | 0x18, length=0x1F3, low=internal_header(0x55, 12, valid=False)),
    "blank_1": image(0x00),
}

WORD = {"/C": 0, "/F": 1, "/J": 2, "/N": 3, "/M": 4, "/S1": 5, "/S4": 6, "/S0": 8, "/X": 13,
        "GAME.SMC": 14, "OUT.SMC": 16, "GAME.1": 17, "*": 20, "A:GAME.SMC": 26, "A:OUT.SMC": 27}

def run_seed(options, words, keys, img):
    return bytes([options, len(words)] + [WORD[w] for w in words] + [len(keys)]) + keys + img

runs = {
    "report": run_seed(0, ["GAME.SMC"], b"", images["mgd_lorom_8"]),
    "convert_mgd": run_seed(0, ["/C", "GAME.SMC", "OUT.SMC"], b"", images["mgd_hirom_8"]),
    "force_swc": run_seed(0x80, ["/F", "GAME.SMC", "OUT.SMC"], b"", images["odd_header_1"]),
    "join_parts": run_seed(0x06, ["/J", "GAME.1", "OUT.SMC"], b"", images["swc_hirom_2_parts"]),
    "join_floppy": run_seed(0x01, ["/J", "A:GAME.SMC", "OUT.SMC"], b"xyz", images["swc_hirom_2_parts"]),
    "split": run_seed(0, ["/S1", "GAME.SMC", "OUT.SMC"], b"", images["swc_lorom_4"]),
    "name": run_seed(0, ["/N", "GAME.SMC"], b"NEW NAME\x08\x00\x4b!\r", images["mgd_lorom_8"]),
    "name_big5": run_seed(0x80, ["/M", "GAME.SMC", "OUT.SMC"], b"\xa4\xa4\xa4\xe5\r", images["mgd_hirom_8"]),
    "usage": run_seed(0, ["/X", "GAME.SMC", "OUT.SMC"], b"", images["blank_1"]),
}

for name, data in images.items():
    with open(os.path.join(here, "corpus", "analysis", name), "wb") as f:
        f.write(bytes([0x02]) + b"FUZZED NAME".ljust(21) + data)
for name, data in runs.items():
    with open(os.path.join(here, "corpus", "run", name), "wb") as f:
        f.write(data)
