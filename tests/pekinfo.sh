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
  missing: material "blue"
  group "default": 0 triangles, material "default"
  group " front": 6 triangles, material "red"
  group " say \"hi\"": 1 triangles, material "default"
  material "red": ambient 0.1 0.2 0.3 1, diffuse 1 0 0 1, specular 0.5 0.5 0.5 1, emissive 0 0 0 1, shininess 1.28, opacity 1, ior 1, illum none
  bounding box 0 0 -1 to 3 2 2, dimensions 3 x 2 x 3
  vertex indices out of range: 1 (triangle 3 corner 2: 9)
  texture coordinate indices out of range: 1 (triangle 4 corner 0: 2)
  normal indices out of range: 1 (triangle 5 corner 0: 3)
  line vertex indices out of range: 0
  line texture coordinate indices out of range: 0
  point vertex indices out of range: 0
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
assert good["missing"] == ["material \"blue\""] and second["missing"] == [], good["missing"]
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

# the materials no library had, after what the libraries' warnings say: each name once, in the
# order of its first use, quoted as the report quotes names
printf 'mtllib absent.mtl\nmtllib good.mtl\nusemtl white\nv 0 0 0\nusemtl red\nusemtl "hi"\nusemtl white\n' >unmatched.obj
"$pekinfo" unmatched.obj >out 2>err
check "missing materials: named after the library" expect_line \
  '  missing: can'"'"'t open material file "absent.mtl"; material "white"; material "\"hi\""'
check "missing materials: the reader's line for each use goes to stderr" \
  bash -c '[ "$(grep -c "can'"'"'t find material \"white\"" err)" = 2 ]'
"$pekinfo" --json unmatched.obj >json 2>err
check "missing materials, --json: the same entries" python3 -c '
import json
m, = json.load(open("json"))["models"]
assert m["missing"] == ["can'"'"'t open material file \"absent.mtl\"", "material \"white\"",
                        "material \"\\\"hi\\\"\""], m["missing"]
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

# the statements skipped as the reader's grammar reads the text: references go on across line
# ends, the next statement starts where they stop, and the lines end as the reader ends them
while IFS='|' read -r name text expected; do
  printf -- "$text" >skips.obj
  "$pekinfo" skips.obj >out 2>err
  check "skipped statements, $name" expect_line "  skipped statements: $expected"
done <<'EOF'
a face that goes on across line ends|v 0 0 0\nf 1 1\n 1\n1 1\nvp 1\n|"vp" 1
a line and points that go on across line ends|v 0 0 0\nl 1\n1\np 1\n 1 vp\n|"vp" 1
a statement after a face on its line|v 0 0 0\nf 1 1 1 bevel on\n|"bevel" 1
a backslash, which joins no lines|v 0 0 0\nf 1 1 \\\n1\n|"1" 1, "\\" 1
a byte-order mark before the first keyword|\357\273\277vp 1\n|"vp" 1
lines that end in CR alone|v 0 0 0\rvp 1\rcurv 2\rf 1 1 1\r|"curv" 1, "vp" 1
lines that end in CR LF|vp 1\r\ncurv 2\r\nf 1 1 1\r\n|"curv" 1, "vp" 1
no newline at the end|v 0 0 0\nvp 1|"vp" 1
comments, also after a statement|# vp\n#vp 2\nv 0 0 0 # vp\nf 1 1 1 # vp\n|none
EOF
# a file of ever new words keeps its report, and the scan's memory, to a few keywords
for i in $(seq 10 79); do echo "k$i"; done >keywords.obj
echo k10 >>keywords.obj
"$pekinfo" --json keywords.obj >json 2>err
check "skipped statements: the keywords past the first 64 counted together" python3 -c '
import json
skipped = json.load(open("json"))["models"][0]["skipped"]
assert len(skipped) == 65 and skipped["k10"] == 2 and skipped["k73"] == 1, skipped
assert "k74" not in skipped and skipped["other keywords"] == 6, skipped
'
"$pekinfo" keywords.obj >out 2>err
check "skipped statements, text: the others last" grep -qE '^  skipped statements: "k10" 2, .*"k73" 1, other keywords 6$' out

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

# lines and points: their indices checked as the triangles' are, and the vertices they use are used
cat >lines.obj <<'EOF'
v 0 0 0
v 1 0 0
v 0 1 0
v 5 5 5
v 6 6 6
v 7 7 7
vt 0 0
f 1 2 3
l 4/1 9/1 1/3
p 5 0 12
EOF
"$pekinfo" lines.obj >out 2>err
while IFS= read -r line; do
  check "lines and points, text: $line" expect_line "$line"
done <<'EOF'
  line vertex indices out of range: 2 (segment 0 corner 1: 9, segment 1 corner 0: 9)
  line texture coordinate indices out of range: 1 (segment 1 corner 1: 3)
  point vertex indices out of range: 2 (point 1: 0, point 2: 12)
  unused vertices: 1 (6)
EOF
"$pekinfo" --json lines.obj >json 2>err
check "lines and points, --json: beside the triangles' checks" python3 -c '
import json
c = json.load(open("json"))["models"][0]["checks"]
assert c["line_vertex_indices_out_of_range"] == {"count": 2, "examples": [
    {"segment": 0, "corner": 1, "index": 9}, {"segment": 1, "corner": 0, "index": 9}]}, c
assert c["line_texture_coordinate_indices_out_of_range"] == {"count": 1, "examples": [
    {"segment": 1, "corner": 1, "index": 3}]}, c
assert c["point_vertex_indices_out_of_range"] == {"count": 2, "examples": [
    {"point": 1, "index": 0}, {"point": 2, "index": 12}]}, c
assert c["unused_vertices"] == {"count": 1, "examples": [6]}, c
assert c["vertex_indices_out_of_range"]["count"] == 0
assert list(c)[:6] == ["vertex_indices_out_of_range", "texture_coordinate_indices_out_of_range",
                       "normal_indices_out_of_range", "line_vertex_indices_out_of_range",
                       "line_texture_coordinate_indices_out_of_range", "point_vertex_indices_out_of_range"], list(c)
'

# relative indices that reach before the first element: out of range as written, whether the
# model holds them wrapped past 2^31 or as 0 (a texture coordinate's or normal's none); those in
# range are no finding, and an index written past the end keeps its place among them
cat >relative.obj <<'EOF'
v 0 0 0
v 1 0 0
v 0 1 0
vt 0 0
vn 0 0 1
f -5 -6 -7
f 1/-2 2/1 -3/1
f 1//-2 2//1 3//7
f -4 1 2 3
l -4/1 1/-3 2/1
p 1 -9 -3
EOF
"$pekinfo" relative.obj >out 2>err
while IFS= read -r line; do
  check "relative, text: $line" expect_line "$line"
done <<'EOF'
  vertex indices out of range: 5 (triangle 0 corner 0: -5, triangle 0 corner 1: -6, triangle 0 corner 2: -7, triangle 3 corner 0: -4, triangle 4 corner 0: -4)
  texture coordinate indices out of range: 1 (triangle 1 corner 0: -2)
  normal indices out of range: 2 (triangle 2 corner 0: -2, triangle 2 corner 2: 7)
  line vertex indices out of range: 1 (segment 0 corner 0: -4)
  line texture coordinate indices out of range: 2 (segment 0 corner 1: -3, segment 1 corner 0: -3)
  point vertex indices out of range: 1 (point 1: -9)
EOF
"$pekinfo" --json relative.obj >json 2>err
check "relative, --json: the indices as written" python3 -c '
import json
c = json.load(open("json"))["models"][0]["checks"]
assert c["vertex_indices_out_of_range"]["examples"][:2] == [
    {"triangle": 0, "corner": 0, "index": -5}, {"triangle": 0, "corner": 1, "index": -6}], c
assert c["normal_indices_out_of_range"] == {"count": 2, "examples": [
    {"triangle": 2, "corner": 0, "index": -2}, {"triangle": 2, "corner": 2, "index": 7}]}, c
assert c["line_texture_coordinate_indices_out_of_range"]["examples"][0] == {"segment": 0, "corner": 1, "index": -3}, c
assert c["point_vertex_indices_out_of_range"] == {"count": 1, "examples": [{"point": 1, "index": -9}]}, c
'

# faces of fewer than 3 corners, by the line of their keyword: the references the reader reads
# for them, whichever line they stand on
while IFS='|' read -r name text expected; do
  printf -- "$text" >short.obj
  "$pekinfo" short.obj >out 2>err
  check "short faces, $name" expect_line "  faces with fewer than 3 corners: $expected"
done <<'EOF'
none|v 0 0 0\nf 1 1 1\n|0
two, one and none, a comment and a backslash ending them|v 0 0 0\nvt 0 0\nf 1 1\nf 1\nf 1/1 1/1 # 1/1\nf 1 1 \\\n1\nf|5 (line 3: 2 corners, line 4: 1 corner, line 5: 2 corners, line 6: 2 corners, line 8: 0 corners)
one whose references go on across line ends|v 0 0 0\nf 1 1\n 1\nf\n1\n1 1\n|0
lines that end in CR alone|v 0 0 0\rf 1 1\rf 1\r 1 1\r|1 (line 2: 2 corners)
lines that end in CR LF|v 0 0 0\r\nf 1 1\r\nf 1\r\n 1 1\r\n|1 (line 2: 2 corners)
EOF
"$pekinfo" --json short.obj >json 2>err
check "short faces, --json: the line and the corners" python3 -c '
import json
c = json.load(open("json"))["models"][0]["checks"]
assert c["faces_with_fewer_than_3_corners"] == {"count": 1, "examples": [{"line": 2, "corners": 2}]}, c
assert list(c).index("faces_with_fewer_than_3_corners") + 1 == list(c).index("degenerate_triangles"), list(c)
'

# an empty model, and one of comments alone, has no triangles, lines or points to report on
: >empty.obj
printf '# nothing\n\n   \n# at all' >comments.obj
for file in empty.obj comments.obj; do
  "$pekinfo" "$file" >out 2>err
  status=$?
  check "$file: loads" test "$status" = 0
  while IFS= read -r line; do
    check "$file, text: $line" expect_line "$line"
  done <<'EOF'
  vertices 0, normals 0, texture coordinates 0, triangles 0, groups 1, materials 0
  colours 0, line segments 0, points 0, objects 0, smoothing groups 0
  skipped statements: none
  missing: none
  bounding box none (no vertices)
  vertex indices out of range: 0
  line vertex indices out of range: 0
  point vertex indices out of range: 0
  faces with fewer than 3 corners: 0
  degenerate triangles: 0
  unused vertices: 0
EOF
  "$pekinfo" --json "$file" >json 2>err
  check "$file, --json: every check counts none" python3 -c '
import json
m, = json.load(open("json"))["models"]
assert m["bounding_box"] is None and set(m["counts"].values()) == {0, 1}, m
assert all(c["count"] == 0 for n, c in m["checks"].items() if n != "groups_without_triangles"), m["checks"]
'
done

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
