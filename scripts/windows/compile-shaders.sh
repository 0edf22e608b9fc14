#!/usr/bin/env bash
# Makes src/gui/render/dx11_shaders_win32.cc: the two shaders of the window library's Direct3D 11 back end
# (its HLSL texts, taken from the back end's source, and their bytecode), so that the Windows
# program needs no shader compiler at run time. The bytecode comes from d3dcompiler_47 of Wine
# (Debian's wine), run in a prefix of its own. Run again when the back end's shaders change;
# the program notices a changed text itself and then asks d3dcompiler_47.dll as before.
# Usage: bash scripts/windows/compile-shaders.sh [path/to/imgui_impl_dx11.cpp]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
backend=${1:-/usr/share/doc/libimgui-dev/examples/backends/imgui_impl_dx11.cpp}
work=$(mktemp -d /tmp/zel-shaders.XXXXXX)
trap 'WINEPREFIX=$work/prefix wineserver -k 2>/dev/null || true; rm -rf "$work"' EXIT
/usr/bin/python3 - "$backend" "$work" <<'PY'
import re, sys
text = open(sys.argv[1], encoding="utf-8").read()
for name, file in (("vertexShader", "vs.hlsl"), ("pixelShader", "ps.hlsl")):
    m = re.search(r'static const char\* %s =\s*"(.*?)";' % name, text, re.S)
    if not m:
        sys.exit("no %s in %s" % (name, sys.argv[1]))
    # A backslash at a line's end splices the lines inside the literal; the literal has no
    # other escapes.
    body = m.group(1).replace("\\\n", "")
    if "\\" in body or '"' in body:
        sys.exit("unexpected escape in %s" % name)
    open("%s/%s" % (sys.argv[2], file), "w", encoding="utf-8", newline="").write(body)
PY
x86_64-w64-mingw32-g++-posix -O2 -static -s -o "$work/shader_compile.exe" "$root/scripts/windows/shader_compile.cc"
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
/usr/lib/wine/wine64 wineboot -i >/dev/null 2>&1
for s in vs ps; do
  /usr/lib/wine/wine64 "$work/shader_compile.exe" "Z:$work/$s.hlsl" "${s}_4_0" "Z:$work/$s.dxbc"
done
/usr/bin/python3 - "$work" "$root/src/gui/render/dx11_shaders_win32.cc" "$(/usr/lib/wine/wine64 --version)" <<'PY'
import sys
work, out, wine = sys.argv[1:4]
def arr(data):
    rows = [", ".join("0x%02x" % b for b in data[i:i + 16]) for i in range(0, len(data), 16)]
    return "\n".join("    " + r + "," for r in rows)
def lit(text):
    return "\n".join('    "%s"' % text[i:i + 90] for i in range(0, len(text), 90))
parts = ['''// Made by scripts/windows/compile-shaders.sh (d3dcompiler_47 of %s); do not edit.
// The HLSL texts of the window library's Direct3D 11 back end and their bytecode.
#include "gui/dx11_shaders_win32.h"

namespace zel {
''' % wine]
for s, name in (("vs", "Vertex"), ("ps", "Pixel")):
    src = open("%s/%s.hlsl" % (work, s), encoding="utf-8").read()
    code = open("%s/%s.dxbc" % (work, s), "rb").read()
    parts.append('''
static const char k%sSource[] =
%s;
static const unsigned char k%sCode[] = {
%s
};
''' % (name, lit(src), name, arr(code)))
parts.append('''
const precompiledShader kPrecompiledShaders[2] = {
    {kVertexSource, sizeof kVertexSource - 1, "vs_4_0", kVertexCode, sizeof kVertexCode},
    {kPixelSource, sizeof kPixelSource - 1, "ps_4_0", kPixelCode, sizeof kPixelCode},
};

}  // namespace zel
''')
open(out, "w").write("".join(parts))
PY
echo "$root/src/gui/render/dx11_shaders_win32.cc"
