#!/usr/bin/env bash
# An unsent report is on the disk before the line saying so is logged: the file's content and
# the folder that holds its name are flushed (fsync) before the line is written.
# Usage: unsent_flush.sh BUILD_DIR
set -euo pipefail
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
strace -f -qq -e trace=openat,fsync,fdatasync,write -o "$work/trace" \
  "$build/tests/zel_keep_report_child" "$work/unsent" >"$work/out"
grep -q '^Bericht gespeichert: ' "$work/out" || { cat "$work/out"; echo "no saved line" >&2; exit 1; }
# In call order: the report file's descriptor and the folder's, then whether each was flushed
# before the line went out.
awk -v dir="$work/unsent" '
  /openat\(/ && index($0, "\"" dir "/bericht-") && match($0, /= [0-9]+$/) { file = substr($0, RSTART + 2); folder = "" }
  /openat\(/ && file != "" && index($0, "\"" dir "\"") && match($0, /= [0-9]+$/) { folder = substr($0, RSTART + 2) }
  /f(data)?sync\(/ && match($0, /\([0-9]+\)/) {
    fd = substr($0, RSTART + 1, RLENGTH - 2)
    if (folder != "" && fd == folder) { if (fileSynced) folderSynced = 1 }
    else if (fd == file) fileSynced = 1
  }
  /write\(1, "Bericht gespeichert: / { line = 1; ok = fileSynced && folderSynced; exit }
  END {
    if (!line) { print "the saved line was not seen"; exit 1 }
    if (!ok) { print "the line was written before the report (" (fileSynced ? "folder" : "file") ") was flushed"; exit 1 }
  }' "$work/trace" || { cat "$work/trace" >&2; exit 1; }
echo "report and folder flushed before the line"
