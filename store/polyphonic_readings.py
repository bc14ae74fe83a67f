#!/usr/bin/env python3
"""Writes the readings of every Han character that Unihan gives more than one Mandarin
reading, one character a line: its code point in hexadecimal, a tab, the readings with
their tone marks separated by blanks. The program reads a character's first reading through
ICU and takes the further ones from here.

Usage: polyphonic_readings.py Unihan_Readings.txt.bz2 output.txt
"""
import bz2
import sys

# The dictionary readings: everyday Mandarin, the Hanyu Da Zidian and the Xiandai Hanyu Cidian.
FIELDS = {"kMandarin", "kHanyuPinyin", "kXHC1983"}


def readings_of(value):
    # "sān", "10004.030:sān" or "0500.030,0500.031*:huī,huì", several entries blank-separated.
    for entry in value.split():
        yield from entry.rpartition(":")[2].split(",")


def main(source, target):
    readings = {}
    with bz2.open(source, "rt", encoding="utf-8") as lines:
        for line in lines:
            if line.startswith("#") or not line.strip():
                continue
            code_point, field, value = line.rstrip("\n").split("\t")
            if field not in FIELDS:
                continue
            known = readings.setdefault(int(code_point[2:], 16), [])
            for reading in readings_of(value):
                if reading not in known:
                    known.append(reading)
    with open(target, "w", encoding="utf-8") as out:
        for code_point, known in sorted(readings.items()):
            if len(known) > 1:
                out.write(f"{code_point:X}\t{' '.join(known)}\n")


if __name__ == "__main__":
    main(*sys.argv[1:3])
