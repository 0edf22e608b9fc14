#!/usr/bin/env python3
"""Checks the Windows executable itself: PE32+ x86-64, GUI subsystem, only system DLLs
imported and each from System32 only, the version resource's strings and the manifest's
fields, an icon; and what a reproducible build needs: no path of the build (the source and
build trees and the dependency cache's folders: BUILD_PATH...) anywhere in the file, and the
fixed time stamp in its header.
Usage: check_exe.py EXE CREDIT_LINE EPOCH BUILD_PATH..."""
import sys
import xml.etree.ElementTree as ET

import pefile

exe, credit, epoch, build_paths = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4:]
pe = pefile.PE(exe)
failures = []


def expect(what, got, want):
    if got != want:
        failures.append("%s: %r, expected %r" % (what, got, want))


expect("machine", pe.FILE_HEADER.Machine, pefile.MACHINE_TYPE["IMAGE_FILE_MACHINE_AMD64"])
expect("optional header (PE32+)", pe.OPTIONAL_HEADER.Magic, 0x20B)
expect("subsystem", pe.OPTIONAL_HEADER.Subsystem, pefile.SUBSYSTEM_TYPE["IMAGE_SUBSYSTEM_WINDOWS_GUI"])

# What every Windows 7+ system has; nothing from MinGW (libstdc++, libwinpthread, zlib1, …).
SYSTEM_DLLS = {
    "advapi32.dll", "bcrypt.dll", "crypt32.dll", "gdi32.dll", "imm32.dll", "iphlpapi.dll",
    "kernel32.dll", "msvcrt.dll", "netapi32.dll", "normaliz.dll", "ole32.dll", "opengl32.dll", "secur32.dll",
    "shell32.dll", "user32.dll", "userenv.dll", "ws2_32.dll", "winmm.dll", "dwmapi.dll",
    "shlwapi.dll", "version.dll", "comctl32.dll", "comdlg32.dll", "oleaut32.dll", "rpcrt4.dll",
    "uuid.dll",
}
imports = sorted({e.dll.decode().lower() for e in getattr(pe, "DIRECTORY_ENTRY_IMPORT", [])})
foreign = [d for d in imports if d not in SYSTEM_DLLS and not d.startswith("api-ms-win-")]
if foreign:
    failures.append("imports non-system DLLs: %s" % ", ".join(foreign))

# Windows looks for an imported DLL in the program's folder first, except for its KnownDLLs
# (HKLM\SYSTEM\CurrentControlSet\Control\Session Manager\KnownDLLs of Windows 10 and 11),
# which always come from System32. Every other system DLL must be delay-loaded (then loaded
# under the rule the program sets first, cmake/windows_dll_rule.cmake), whatever the program
# imports today, and the load configuration must name System32 as the only place for static
# imports (DependentLoadFlags = LOAD_LIBRARY_SEARCH_SYSTEM32).
KNOWN_DLLS = {
    "advapi32.dll", "clbcatq.dll", "combase.dll", "comdlg32.dll", "coml2.dll", "difxapi.dll", "gdi32.dll",
    "gdiplus.dll", "imagehlp.dll", "imm32.dll", "kernel32.dll", "msctf.dll", "msvcrt.dll", "normaliz.dll",
    "nsi.dll", "ole32.dll", "oleaut32.dll", "psapi.dll", "rpcrt4.dll", "sechost.dll", "setupapi.dll",
    "shcore.dll", "shell32.dll", "shlwapi.dll", "user32.dll", "wldap32.dll", "ws2_32.dll", "ntdll.dll",
}
searched = [d for d in imports if d not in KNOWN_DLLS and not d.startswith("api-ms-win-")]
if searched:
    failures.append("static imports outside the KnownDLLs (not delay-loaded): %s" % ", ".join(searched))
LOAD_LIBRARY_SEARCH_SYSTEM32 = 0x800
load_config = getattr(pe, "DIRECTORY_ENTRY_LOAD_CONFIG", None)
if load_config is None:
    failures.append("no load configuration directory")
else:
    lc = load_config.struct
    # The field at offset 0x4E; older pefile releases call it Reserved1.
    flags = getattr(lc, "DependentLoadFlags", getattr(lc, "Reserved1", None))
    expect("load configuration DependentLoadFlags", flags, LOAD_LIBRARY_SEARCH_SYSTEM32)
    size_entry = pe.OPTIONAL_HEADER.DATA_DIRECTORY[pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_LOAD_CONFIG"]].Size
    expect("load configuration size (directory, record)", size_entry, lc.Size)

strings = {}
for fi in getattr(pe, "FileInfo", []):
    for entry in fi:
        for table in getattr(entry, "StringTable", []):
            expect("string table language/code page", table.LangID.decode().lower(), "040904b0")
            for k, v in table.entries.items():
                strings[k.decode()] = v.decode()
want = {
    "CompanyName": "Quellmark \u00b7 KWT",
    "FileDescription": "ZEL-Tool.iperf 1.8.6",
    "ProductName": "ZEL-Tool.iperf 1.8.6",
    "FileVersion": "1.8.6",
    "ProductVersion": "1.8.6",
    "InternalName": "ZEL-Tool.iperf",
    "OriginalFilename": "ZEL-Tool.iperf 1.8.6.exe",
    "LegalCopyright": credit,
}
for k, v in want.items():
    expect("version string " + k, strings.get(k), v)
ffi = pe.VS_FIXEDFILEINFO[0]
expect("numeric file version", (ffi.FileVersionMS, ffi.FileVersionLS), (1 << 16 | 8, 6 << 16 | 0))
expect("numeric product version", (ffi.ProductVersionMS, ffi.ProductVersionLS), (1 << 16 | 8, 6 << 16 | 0))

manifest = None
icons = 0
for rtype in pe.DIRECTORY_ENTRY_RESOURCE.entries:
    if rtype.id == pefile.RESOURCE_TYPE["RT_MANIFEST"]:
        leaf = rtype.directory.entries[0].directory.entries[0].data.struct
        manifest = pe.get_data(leaf.OffsetToData, leaf.Size)
    if rtype.id == pefile.RESOURCE_TYPE["RT_GROUP_ICON"]:
        icons += len(rtype.directory.entries)
if icons < 1:
    failures.append("no application icon")
if manifest is None:
    failures.append("no manifest")
else:
    ns = {"v1": "urn:schemas-microsoft-com:asm.v1", "v3": "urn:schemas-microsoft-com:asm.v3",
          "c": "urn:schemas-microsoft-com:compatibility.v1",
          "w": "http://schemas.microsoft.com/SMI/2005/WindowsSettings"}
    root = ET.fromstring(manifest)
    ident = root.find("v1:assemblyIdentity", ns)
    expect("manifest name", ident.get("name"), "ZEL-Tool.iperf 1.8.6")
    expect("manifest version", ident.get("version"), "1.8.6.0")
    expect("manifest description", root.findtext("v1:description", namespaces=ns), "ZEL-Tool.iperf")
    lvl = root.find(".//v3:requestedExecutionLevel", ns)
    expect("execution level", (lvl.get("level"), lvl.get("uiAccess")), ("asInvoker", "false"))
    expect("dpi awareness", (root.findtext(".//w:dpiAware", namespaces=ns) or "").strip(), "true")
    oses = {e.get("Id") for e in root.findall(".//c:supportedOS", ns)}
    expect("supported OS (7, 8, 8.1, 10)", oses, {
        "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}", "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",
        "{1f676c76-80e1-4239-95bb-83d0f6d0da78}", "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"})

# Reproducible: the header's time stamp is the build's fixed one, not the time of the link,
# and no path of this machine is in the file, in either string encoding Windows programs use.
expect("PE time stamp", pe.FILE_HEADER.TimeDateStamp, epoch)
expect("PE checksum", pe.OPTIONAL_HEADER.CheckSum, pe.generate_checksum())
with open(exe, "rb") as f:
    raw = f.read()
for path in build_paths:
    path = path.rstrip("/")
    for enc in ("utf-8", "utf-16-le"):
        at = raw.find(path.encode(enc))
        if at >= 0:
            end = raw.find(b"\0", at)
            failures.append("build path %s (%s) at offset %d: %r" % (path, enc, at, raw[at:min(end, at + 120)]))

if failures:
    print("\n".join("FAIL: " + f for f in failures))
    sys.exit(1)
print("ok: PE32+ x86-64 GUI; imports %s" % ", ".join(imports))
