#!/usr/bin/env python3
"""Writes the three program files of the demo tree that carry a .ZIP name (examples/bbs/IN) as
small zip archives, each holding one DOS text note, and sets the Size and Crc lines of their
TIC files to the new archives.

The archives are made the same way every time (fixed member time, MS-DOS attributes, fixed
compression), so running this again without changing a note gives the same bytes:

    python3 examples/make-demo-zips.py
"""
import pathlib
import re
import zipfile
import zlib

INBOUND = pathlib.Path(__file__).resolve().parent / "bbs" / "IN"
MEMBER_TIME = (2023, 1, 23, 8, 0, 0)

# archive name, TIC file, member name, the member's lines
ARCHIVES = [
    ("FSXINFO.ZIP", "TK230003.TIC", "FSXINFO.TXT", [
        "KALDER demo file: stands in for the fsxNet info pack FSXINFO.ZIP.",
        "The real archive holds the network policy, the lists of echo and file",
        "areas, a guide for new sysops and the form to apply for a node number.",
        "KALDER never opens the files it lists: it only takes their names and",
        "sizes from the DOS listing of the inbound directory.",
    ]),
    ("ARCVIEW.ZIP", "TK230004.TIC", "ARCVIEW.TXT", [
        "KALDER demo file: stands in for the utility archive ARCVIEW.ZIP.",
        "Its TIC file carries a description that needs four lines of the",
        "directory entry at the width of DL44.",
    ]),
    ("UNPAK100.ZIP", "TK230005.TIC", "UNPAK100.TXT", [
        "KALDER demo file: stands in for UNPAK100.ZIP.",
        "Its TIC file is written in the older DOS style, with CRC in capitals.",
        "The description is exactly 44 characters long: one line at DL44.",
    ]),
]


def write_archive(path, member, lines):
    info = zipfile.ZipInfo(member, date_time=MEMBER_TIME)
    info.compress_type = zipfile.ZIP_DEFLATED
    info.create_system = 0  # MS-DOS
    info.external_attr = 0x20  # the DOS archive attribute
    with zipfile.ZipFile(path, "w") as archive:
        archive.writestr(info, "".join(line + "\r\n" for line in lines), compresslevel=9)


def update_tic(path, size, crc):
    text = path.read_bytes().decode("ascii")
    text = re.sub(r"(?m)^(Size) \d+\r$", rf"\g<1> {size}\r", text)
    text = re.sub(r"(?mi)^(crc) [0-9A-F]{8}\r$", rf"\g<1> {crc}\r", text)
    path.write_bytes(text.encode("ascii"))


for name, tic, member, lines in ARCHIVES:
    archive = INBOUND / name
    write_archive(archive, member, lines)
    data = archive.read_bytes()
    size, crc = len(data), f"{zlib.crc32(data):08X}"
    update_tic(INBOUND / tic, size, crc)
    print(f"{name:13} {size:4} bytes  Crc {crc}  ({member})")
