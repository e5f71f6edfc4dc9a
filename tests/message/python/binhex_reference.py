#!/usr/bin/env python3
"""A BinHex 4.0 reader written from the format's description, apart from the program's own
decoder: reads one BinHex text on standard input and prints the file name on the first line and
the data fork in hexadecimal on the second. Exits 1 with the reason when the text is damaged."""

import binascii
import struct
import sys

ALPHABET = b"!\"#$%&'()*+,-012345689@ABCDEFGHIJKLMNPQRSTUVXYZ[`abcdefhijklmpqr"
INTRODUCTION = b"(This file must be converted with BinHex"


def six_bit_bytes(text):
    start = text.index(INTRODUCTION)
    start = text.index(b":", start) + 1
    end = text.index(b":", start)
    bits = 0
    count = 0
    out = bytearray()
    for char in text[start:end]:
        if char in b"\r\n\t ":
            continue
        bits = (bits << 6) | ALPHABET.index(char)
        count += 6
        if count >= 8:
            count -= 8
            out.append((bits >> count) & 0xFF)
    return bytes(out)


def run_length_decoded(data):
    out = bytearray()
    index = 0
    while index < len(data):
        byte = data[index]
        if byte == 0x90:
            repeat = data[index + 1]
            index += 2
            if repeat == 0:
                out.append(0x90)
            else:
                out.extend(out[-1:] * (repeat - 1))
            continue
        out.append(byte)
        index += 1
    return bytes(out)


def checked(section, crc_bytes, what):
    if binascii.crc_hqx(section, 0) != struct.unpack(">H", crc_bytes)[0]:
        sys.exit("bad CRC of the " + what)
    return section


def main():
    data = run_length_decoded(six_bit_bytes(sys.stdin.buffer.read()))
    length = data[0]
    header_end = 1 + length + 1 + 4 + 4 + 2 + 4 + 4
    header = data[:header_end]
    checked(header, data[header_end:header_end + 2], "header")
    name = header[1:1 + length]
    data_length, resource_length = struct.unpack(">II", header[-8:])
    fork_start = header_end + 2
    fork = data[fork_start:fork_start + data_length]
    checked(fork, data[fork_start + data_length:fork_start + data_length + 2], "data fork")
    print(name.decode("latin-1"))
    print(fork.hex())


if __name__ == "__main__":
    main()
