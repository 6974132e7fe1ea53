#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# pekinfo on small models with every kind of finding, a file that fails among good ones, and JSON;
# with --real, on every shared real-world model (exit 77, a skip, when they are not there).
# usage: pekinfo.sh PEKINFO [--real]
set -uo pipefail
pekinfo=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$here/check.sh"
needs python3:python3

if [ "${2:-}" = --real ]; then
  real=
  for candidate in ../shared ../../shared ../../../shared; do
    [ -d "$here/../$candidate/models/real" ] && real=$(cd "$here/../$candidate/models/real" && pwd) && break
  done
  [ -n "$real" ] || skip "no shared real models (../shared/models/real)"
  # every model is inspected or names the reader's reason; the document parses whatever the models hold
  "$pekinfo" --json "$real"/*.obj >"$work/out" 2>"$work/err"
  status=$?
  check "pekinfo ends normally on every real model" test "$status" -le 1
  check "the real models' report is one JSON document, one entry a file" python3 -c '
import json, sys
models = json.load(open(sys.argv[1]))["models"]
assert len(models) == len(sys.argv) - 2, len(models)
for m in models:
    assert ("error" in m) != ("counts" in m), m["file"]
    assert "error" in m or m["counts"]["triangles"] > 0, m["file"]
' "$work/out" "$real"/*.obj
  # among the reader's warnings of the lenient loads, which begin with the function's name
  check "a failed real model has its line on stderr" \
    bash -c '[ "$(grep -c "\.obj: " "$1")" = "$(grep -c "\"error\"" "$2")" ]' _ "$work/err" "$work/out"
  summary
  exit
fi

cd "$work" || exit 1
# Every finding once: a repeated corner, a zero area, an index of each kind beyond its array, an
# unused vertex, groups without triangles, and names that need escaping in either output.
cat >good.obj <<'EOF'
mtllib good.mtl
v 0 0 0
v 1 0 0
v 0 1 0
v 2 2 2
v 3 0 -1
v 3 0 0
vt 0 0
vn 0 0 1
vp 0.5 0.5
  cstype bspline
vp 1
# a comment is no statement
g front
usemtl red
f 1/1/1 2/1/1 3/1/1
f 1 2 1
f 1 2 6
f 1 2 9
f 1/2 2/1 3/1
f 1//3 2//1 3//1
g say "hi"
usemtl blue
f 3 2 5
EOF
printf 'g \351mpty\n' >>good.obj
# Ns 10 is stored as 1.28, on OpenGL's 0..128 scale
cat >good.mtl <<'EOF'
newmtl red
Ka 0.1 0.2 0.3
Kd 1 0 0
Ks 0.5 0.5 0.5
Ns 10
EOF
printf 'v 0 0 0\nvq 1 2 3\n' >bad.obj
printf 'v 0 0 0\nv 0 0 1\nv 0 1 0\nf 1 2 3\n' >second.obj

# --strict: the reader's failures as pekLoadOBJ has them
"$pekinfo" --strict good.obj bad.obj second.obj >out 2>err
status=$?
check "a file that fails makes the exit status 1" test "$status" = 1
check "its reader's message is a line on stderr" grep -qxF 'bad.obj: pekFirstPass(): Unknown token "vq".' err
check "the reader's notes go to stderr, not into the report" \
  bash -c 'grep -qF "can'"'"'t find material \"blue\"" err && ! grep -q "find material" out'
check "the files after it are inspected" grep -qxF 'second.obj' out

expect_line() {  # a line that the text report must hold
  grep -qxF -- "$1" out || { echo "  missing: $1"; return 1; }
}
while IFS= read -r line; do
  check "text: $line" expect_line "$line"
done <<'EOF'
good.obj
  vertices 6, normals 1, texture coordinates 1, triangles 7, groups 4, materials 2
  material library "good.mtl"
  skipped statements: "cstype" 1, "vp" 2
  missing: none
  group "default": 0 triangles, material "default"
  group " front": 6 triangles, material "red"
  group " say \"hi\"": 1 triangles, material "default"
  material "red": ambient 0.1 0.2 0.3 1, diffuse 1 0 0 1, specular 0.5 0.5 0.5 1, emissive 0 0 0 1, shininess 1.28, opacity 1, ior 1, illum none
  bounding box 0 0 -1 to 3 2 2, dimensions 3 x 2 x 3
  vertex indices out of range: 1 (triangle 3 corner 2: 9)
  texture coordinate indices out of range: 1 (triangle 4 corner 0: 2)
  normal indices out of range: 1 (triangle 5 corner 0: 3)
  degenerate triangles: 2 (triangle 1: repeated corner, triangle 2: zero area)
  unused vertices: 1 (4)
  unused vertices: 0
EOF
check "text: the groups without triangles, the name's byte as it is" \
  expect_line "$(printf '  groups without triangles: 2 ("default", " \351mpty")')"
check "text: the load time and rate" grep -qE '^  loaded in [0-9.]+ ms, [0-9.]+ MB/s$' out

"$pekinfo" --json --strict good.obj bad.obj second.obj >json 2>err
status=$?
check "--json: the exit status is 1 too" test "$status" = 1
check "--json: one document with the same findings" python3 -c '
import json, sys
good, bad, second = json.load(open("json"))["models"]
assert good["counts"] == {"vertices": 6, "normals": 1, "texture_coordinates": 1, "triangles": 7,
                          "groups": 4, "materials": 2, "colors": 0, "lines": 0, "points": 0, "objects": 0,
                          "smoothing_groups": 0}, good["counts"]
assert good["objects"] == []
assert good["skipped"] == {"cstype": 1, "vp": 2} and second["skipped"] == {}
assert [g["materials"] for g in good["groups"]] == [
    [], [{"material": "red", "triangles": 6}], [{"material": "default", "triangles": 1}], []]
assert [(g["name"], g["triangles"], g["material"]) for g in good["groups"]] == [
    ("default", 0, "default"), (" front", 6, "red"), (" say \"hi\"", 1, "default"), (" \u00e9mpty", 0, "default")]
assert good["materials"][1] == {"name": "red", "ambient": [0.1, 0.2, 0.3, 1], "diffuse": [1, 0, 0, 1],
                                "specular": [0.5, 0.5, 0.5, 1], "emissive": [0, 0, 0, 1], "shininess": 1.28,
                                "opacity": 1, "ior": 1, "illum": None, "textures": {}}
assert good["bounding_box"] == {"min": [0, 0, -1], "max": [3, 2, 2]} and good["dimensions"] == [3, 2, 3]
c = good["checks"]
assert c["vertex_indices_out_of_range"] == {"count": 1, "examples": [{"triangle": 3, "corner": 2, "index": 9}]}
assert c["texture_coordinate_indices_out_of_range"]["examples"] == [{"triangle": 4, "corner": 0, "index": 2}]
assert c["normal_indices_out_of_range"]["examples"] == [{"triangle": 5, "corner": 0, "index": 3}]
assert c["degenerate_triangles"]["examples"] == [{"triangle": 1, "reason": "repeated corner"},
                                                 {"triangle": 2, "reason": "zero area"}]
assert c["unused_vertices"] == {"count": 1, "examples": [4]}
assert c["groups_without_triangles"]["examples"] == ["default", " \u00e9mpty"]
assert good["load_seconds"] > 0 and good["megabytes_per_second"] > 0
assert bad == {"file": "bad.obj", "error": "pekFirstPass(): Unknown token \"vq\"."}, bad
assert second["checks"]["unused_vertices"]["count"] == 0
assert good["missing"] == [] and second["missing"] == []
'

# by default a model loads without the libraries it cannot have and past the statements the
# reader does not know, and says in one line what it went without
printf 'mtllib absent.mtl\nmtllib good.mtl\nusemtl red\nv 0 0 0\nvq 1 2 3\nvw\n' >lenient.obj
"$pekinfo" lenient.obj bad.obj >out 2>err
status=$?
check "lenient: models that lack a library or hold unknown statements exit 0" test "$status" = 0
check "lenient: what each went without" expect_line \
  '  missing: can'"'"'t open material file "absent.mtl"; skipped 2 unknown statements in "lenient.obj", the first "vq"'
check "lenient: the other library's materials" expect_line \
  '  vertices 1, normals 0, texture coordinates 0, triangles 0, groups 1, materials 2'
check "lenient: the unknown statement alone" expect_line \
  '  missing: skipped 1 unknown statement in "bad.obj", the first "vq"'
check "lenient: the reader's warnings go to stderr" grep -qxF 'pekReadMTL() warning: can'"'"'t open material file "absent.mtl".' err
"$pekinfo" --json lenient.obj >json 2>err
check "lenient, --json: what it went without" python3 -c '
import json
m, = json.load(open("json"))["models"]
assert m["missing"] == ["can'"'"'t open material file \"absent.mtl\"",
                        "skipped 2 unknown statements in \"lenient.obj\", the first \"vq\""], m["missing"]
'

# --confine: libraries and texture maps from the model's folder alone
mkdir -p inner
printf 'newmtl out\nmap_Kd ../outside.png\nmap_Ks inside.png\n' >inner/near.mtl
printf 'mtllib ../good.mtl\nmtllib near.mtl\nv 0 0 0\n' >inner/confined.obj
"$pekinfo" --confine inner/confined.obj >out 2>err
status=$?
check "--confine: a model whose library lies outside still loads, by default" test "$status" = 0
check "--confine: what it refused" expect_line \
  '  missing: material file "inner/../good.mtl" is outside the model'"'"'s folder; texture map "../outside.png" in "inner/near.mtl" is outside the model'"'"'s folder; its path is left null'
check "--confine: a refused map has no path" expect_line '    map_Kd "../outside.png": no path, missing'
check "--confine: a map inside keeps its path" expect_line '    map_Ks "inside.png": "inner/inside.png", missing'
"$pekinfo" --confine --strict inner/confined.obj >out 2>err
status=$?
check "--confine --strict: the library outside fails the load" test "$status" = 1
check "--confine --strict: with the reader's line" grep -qxF \
  'inner/confined.obj: pekReadMTL() failed: material file "inner/../good.mtl" is outside the model'"'"'s folder.' err
"$pekinfo" inner/confined.obj >out 2>err
check "without --confine the library outside is read" expect_line '  missing: none'

# what else real files carry: colours, objects, smoothing groups, lines and points, and a group
# whose faces change material
cat >carries.obj <<'EOF'
mtllib good.mtl
v 0 0 0 1 0 0
v 1 0 0
v 0 1 0
o "first"
s 2
usemtl red
f 1 2 3
usemtl blue
f 1 2 3
s off
usemtl red
f 1 2 3
o second
s 5
f 1 2 3
l 1 2 3
p 1 2
EOF
"$pekinfo" carries.obj >out 2>err
while IFS= read -r line; do
  check "text: $line" expect_line "$line"
done <<'EOF'
  colours 3, line segments 2, points 2, objects 2, smoothing groups 2
  object "\"first\"": 3 triangles
  object "second": 1 triangles
  group "default": 4 triangles, material "red"
    triangles by material: "red" 3, "default" 1
EOF
"$pekinfo" --json carries.obj >json 2>err
check "--json: what else real files carry" python3 -c '
import json
m, = json.load(open("json"))["models"]
assert {k: m["counts"][k] for k in ("colors", "lines", "points", "objects", "smoothing_groups")} == {
    "colors": 3, "lines": 2, "points": 2, "objects": 2, "smoothing_groups": 2}, m["counts"]
assert m["objects"] == [{"name": "\"first\"", "triangles": 3}, {"name": "second", "triangles": 1}], m["objects"]
assert m["groups"][0]["materials"] == [{"material": "red", "triangles": 3}, {"material": "default", "triangles": 1}]
'

# more findings than it shows: a count, five examples and a mark for the rest
printf 'v 0 0 0\nv 1 0 0\nv 0 1 0\n' >many.obj
for _ in $(seq 7); do echo 'f 1 1 2'; done >>many.obj
"$pekinfo" many.obj >out 2>err
check "many findings: the count, five examples and the rest left out" expect_line \
  "  degenerate triangles: 7 (triangle 0: repeated corner, triangle 1: repeated corner, triangle 2: repeated corner, triangle 3: repeated corner, triangle 4: repeated corner, ...)"

# a material's values and texture maps, each with its path beside the library and whether it is there
mkdir -p lib/tex
printf 'mtllib lib/maps.mtl\n' >maps.obj
cat >lib/maps.mtl <<'EOF'
newmtl wood
Ke 0.5 0.25 0
Tr 0.25
Ni 1.5
illum 2
map_Kd -s 2 2 2 tex/wood grain.png
map_bump -bm 0.5 absent.png
norm n.png
map_Ks C:\Users\me\tex\wood grain.png
EOF
: >"lib/tex/wood grain.png"
: >"lib/wood grain.png"
"$pekinfo" maps.obj >out 2>err
while IFS= read -r line; do
  check "maps, text: $line" expect_line "$line"
done <<'EOF'
  material "wood": ambient 0.2 0.2 0.2 1, diffuse 0.8 0.8 0.8 1, specular 0 0 0 1, emissive 0.5 0.25 0 1, shininess 65, opacity 0.75, ior 1.5, illum 2
    map_Kd "tex/wood grain.png": "lib/tex/wood grain.png", exists
    map_Bump "absent.png": "lib/absent.png", missing
    norm "n.png": "lib/n.png", missing
    map_Ks "C:\\Users\\me\\tex\\wood grain.png": "lib/wood grain.png", exists
EOF
"$pekinfo" --json maps.obj >json 2>err
check "maps, --json: the values and the textures by statement" python3 -c '
import json
wood = json.load(open("json"))["models"][0]["materials"][1]
assert {k: wood[k] for k in ("emissive", "opacity", "ior", "illum")} == {
    "emissive": [0.5, 0.25, 0, 1], "opacity": 0.75, "ior": 1.5, "illum": 2}, wood
assert wood["textures"] == {
    "map_Kd": {"name": "tex/wood grain.png", "path": "lib/tex/wood grain.png", "exists": True},
    "map_Bump": {"name": "absent.png", "path": "lib/absent.png", "exists": False},
    "norm": {"name": "n.png", "path": "lib/n.png", "exists": False},
    "map_Ks": {"name": "C:\\Users\\me\\tex\\wood grain.png", "path": "lib/wood grain.png", "exists": True}}, wood["textures"]
'

usage() {  # arguments: a usage line on stderr, exit status 2
  "$pekinfo" "$@" >out 2>err
  local got=$?
  [ "$got" = 2 ] && grep -q '^usage: pekinfo \[--json\] \[--strict\] \[--confine\] FILE.obj...$' err ||
    { echo "  status $got"; return 1; }
}
check "no file is a usage error" usage
check "--json alone is a usage error" usage --json
check "an unknown option is a usage error" usage --jsn good.obj
check "models that all load exit 0" "$pekinfo" second.obj

summary
