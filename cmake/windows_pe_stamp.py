#!/usr/bin/env python3
"""Gives a Windows executable fixed time stamps, so that two builds of one commit are equal.

The linker writes the time of the link into the COFF file header (and, where present, into the
debug, export and resource directories); this sets every one of them to EPOCH (seconds since
1970, UTC). It also pads the file with zero bytes to a multiple of 8 and recomputes the optional
header's checksum over the result: that is what osslsigncode does to a file before it appends a
signature, so `osslsigncode remove-signature` on the signed release gives back these very bytes
and an administrator can compare the release with a build of their own.
Usage: windows_pe_stamp.py EXE EPOCH"""
import sys

import pefile

exe, epoch = sys.argv[1], int(sys.argv[2])
if not 0 <= epoch < 2**32:
    sys.exit("time stamp %d does not fit the PE header" % epoch)

pe = pefile.PE(exe)
pe.FILE_HEADER.TimeDateStamp = epoch
for entry in getattr(pe, "DIRECTORY_ENTRY_DEBUG", []):
    entry.struct.TimeDateStamp = epoch
if hasattr(pe, "DIRECTORY_ENTRY_EXPORT"):
    pe.DIRECTORY_ENTRY_EXPORT.struct.TimeDateStamp = epoch


def stamp_resources(directory):
    directory.struct.TimeDateStamp = epoch
    for e in directory.entries:
        if hasattr(e, "directory"):
            stamp_resources(e.directory)


if hasattr(pe, "DIRECTORY_ENTRY_RESOURCE"):
    stamp_resources(pe.DIRECTORY_ENTRY_RESOURCE)
pe.OPTIONAL_HEADER.CheckSum = 0
data = bytes(pe.write())
pe.close()
data += b"\0" * (-len(data) % 8)
checked = pefile.PE(data=data)
checked.OPTIONAL_HEADER.CheckSum = checked.generate_checksum()
data = checked.write()
with open(exe, "wb") as f:
    f.write(data)
