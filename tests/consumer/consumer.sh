#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# pek as a package: installed static and shared into temporary prefixes, then a C program built
# against it through find_package, through pkg-config and through add_subdirectory.
# usage: consumer.sh CC CXX ON|OFF(viewers) [cmake arguments for every build of pek...]
set -uo pipefail
cc=$1 cxx=$2 viewers=$3
shift 3
pek_args=("$@")
here=$(cd "$(dirname "$0")" && pwd)
source=$(cd "$here/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$here/../check.sh"
needs pkg-config:pkg-config

configure() {  # source, build dir, cmake arguments...
  local from=$1 to=$2; shift 2
  cmake -S "$from" -B "$to" -G Ninja -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" \
    -DCMAKE_BUILD_TYPE=Release "$@"
}

install_pek() {  # static|shared, then extra cmake arguments
  local kind=$1; shift
  local shared=OFF
  [ "$kind" = shared ] && shared=ON
  configure "$source" "$work/build-$kind" -DBUILD_SHARED_LIBS=$shared -DPEK_TESTS=OFF \
    -DCMAKE_INSTALL_PREFIX="$work/$kind" "${pek_args[@]}" "$@" &&
    cmake --build "$work/build-$kind" && cmake --install "$work/build-$kind"
}

# A model for the program: one square, two triangles sharing an edge.
mkdir -p "$work/model"
printf 'v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nf 1 2 3 4\n' >"$work/model/square.obj"
expected='pekReadOBJ() failed: can'"'"'t open data file "missing.obj".
4 vertices, 2 triangles, 4 normals, version 20000'

runs() {  # program: prints what the C program is expected to print
  local got
  got=$(cd "$work/model" && "$1" square.obj missing.obj) || { echo "exit status $?"; return 1; }
  [ "$got" = "$expected" ] || { echo "printed:"; echo "$got"; return 1; }
}

# the two builds go side by side; the viewers, when this build has them, only with the shared one
install_pek static -DPEK_VIEWERS=OFF >"$work/static.log" 2>&1 &
static_build=$!
install_pek shared -DPEK_VIEWERS="$viewers" >"$work/shared.log" 2>&1
shared_status=$?
wait $static_build
static_status=$?
for kind in static shared; do
  status_var=${kind}_status
  check "pek builds and installs $kind" bash -c "cat '$work/$kind.log'; exit ${!status_var}"
done

layout() {  # prefix, then the files expected under it
  local prefix=$1; shift
  for f in "$@"; do [ -e "$prefix/$f" ] || { echo "missing $prefix/$f"; return 1; }; done
}
common=(include/pek/pek.h lib/cmake/pek/pekConfig.cmake lib/cmake/pek/pekConfigVersion.cmake lib/pkgconfig/pek.pc
        bin/pekinfo share/doc/pek/LICENSE)
common+=(lib/pkgconfig/pek-reader.pc)
check "the static install: header, library, package files" layout "$work/static" "${common[@]}" lib/libpek.a \
  lib/libpek-reader.a
viewer_files=()
[ "$viewers" = ON ] &&
  viewer_files=(bin/stillview bin/spinview share/pek/apple.obj share/pek/skin.raw share/pek/crate.obj share/pek/crate.png)
check "the shared install: header, library, package files, viewers when built" layout "$work/shared" \
  "${common[@]}" lib/libpek.so lib/libpek.so.2 lib/libpek-reader.so lib/libpek-reader.so.2 "${viewer_files[@]}"

soname() {
  readelf -d "$work/shared/lib/libpek.so" | grep -q 'Library soname: \[libpek.so.2\]'
}
check "the shared library's SONAME is libpek.so.2" soname

check "the installed pekinfo finds the shared library" bash -c '"$1" "$2" >/dev/null' _ \
  "$work/shared/bin/pekinfo" "$work/model/square.obj"

exports() {  # library, then cc flags: the dynamic symbols are exactly the functions that pek.h declares
  local header="$work/shared/include/pek/pek.h" library=$1; shift
  diff <("$cc" "$@" -E -P -x c "$header" | grep -oE '\bpek[A-Z][A-Za-z0-9]*[[:space:]]*\(' | tr -d '( ' | sort -u) \
    <(nm -D --defined-only "$work/shared/lib/$library" | awk '{ print $3 }' | sort -u)
}
check "the shared library exports pek.h's functions and nothing else" exports libpek.so
check "the shared reader exports pek.h's functions but the drawing" exports libpek-reader.so -DPEK_NO_GL

through_cmake() {  # name, cmake arguments...
  local name=$1; shift
  configure "$here" "$work/consumer-$name" "$@" && cmake --build "$work/consumer-$name" &&
    runs "$work/consumer-$name/consumer"
}
check "a C project finds the static pek with find_package" through_cmake static -DCMAKE_PREFIX_PATH="$work/static"
check "a C project finds the shared pek with find_package" through_cmake shared -DCMAKE_PREFIX_PATH="$work/shared"
check "a C project adds pek with add_subdirectory, without GoogleTest or GLUT" through_cmake subdir \
  -DPEK_SOURCE="$source" -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_GLUT=ON "${pek_args[@]}"

unoptimised_parent() {  # a parent that sets no build type still gets an optimised pek, and only its library and pekinfo
  local dir="$work/consumer-no-build-type"
  cmake -S "$here" -B "$dir" -G Ninja -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_BUILD_TYPE= \
    -DPEK_SOURCE="$source" -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_GLUT=ON \
    "${pek_args[@]}" >/dev/null || return 1
  local commands
  commands=$(ninja -C "$dir" -t commands) || return 1
  grep -E 'pek/objreader\.cpp' <<<"$commands" | grep -q -- ' -O3 ' || { echo "pek built without -O3"; return 1; }
  if ninja -C "$dir" -t targets all | grep -q make_apple; then echo "make_apple is built"; return 1; fi
  cmake --build "$dir" && runs "$dir/consumer"
}
check "a parent without a build type builds pek optimised, with its library and pekinfo alone" unoptimised_parent

no_gl_needed() {  # files: none needs a GL library when it is loaded
  local f
  for f in "$@"; do
    if readelf -d "$f" | grep -E 'NEEDED.*lib(GL|OpenGL|GLX|GLdispatch|EGL)\b'; then echo "$f needs GL"; return 1; fi
  done
}

# A program that reads and computes normals, with no GL header to include (one that would fail
# stands first on the include path) and no GL library to link or load.
mkdir -p "$work/no-gl/GL"
echo '#error pek-reader includes no GL header' >"$work/no-gl/GL/gl.h"
through_reader_pkg_config() {  # static|shared, then pkg-config's own options (--static)
  local kind=$1 prefix="$work/$1" flags; shift
  export PKG_CONFIG_PATH="$prefix/lib/pkgconfig"
  flags=$(pkg-config "$@" --cflags --libs pek-reader) || return 1
  [ "$kind" = shared ] && flags+=" -Wl,-rpath,$prefix/lib"
  if grep -qE -- '-l(GL|OpenGL)\b' <<<"$flags"; then echo "pek-reader links GL: $flags"; return 1; fi
  # shellcheck disable=SC2086
  "$cc" -I"$work/no-gl" "$here/main.c" -o "$work/reader-$kind" $flags && runs "$work/reader-$kind" &&
    no_gl_needed "$work/reader-$kind" "$work/shared/lib/libpek-reader.so"
}
# the README's plain command, which must link a static install as well as a shared one
check "a C program reads without GL through pkg-config's pek-reader, static" through_reader_pkg_config static
check "a C program reads without GL through pkg-config --static's pek-reader, static" through_reader_pkg_config \
  static --static
check "a C program reads without GL through pkg-config's pek-reader, shared" through_reader_pkg_config shared
check "a C project finds pek::reader with find_package while OpenGL cannot be found" through_cmake reader \
  -DCMAKE_PREFIX_PATH="$work/shared" -DPEK_CONSUMER_TARGET=pek::reader -DCMAKE_DISABLE_FIND_PACKAGE_OpenGL=ON \
  -DCMAKE_C_FLAGS="-I$work/no-gl"
reader_alone() {  # pek configured where OpenGL cannot be found says in one line which target is left
  configure "$source" "$work/build-no-gl" -DPEK_TESTS=OFF -DPEK_VIEWERS=OFF -DCMAKE_DISABLE_FIND_PACKAGE_OpenGL=ON \
    "${pek_args[@]}" | grep -E '^-- pek: .*pek::reader.*pek-reader'
}
check "pek configures without OpenGL, saying it builds pek::reader alone" reader_alone

through_pkg_config() {  # static|shared, then pkg-config's own options (--static)
  local kind=$1 prefix="$work/$1" flags; shift
  export PKG_CONFIG_PATH="$prefix/lib/pkgconfig"
  flags=$(pkg-config "$@" --cflags --libs pek) || return 1
  [ "$kind" = shared ] && flags+=" -Wl,-rpath,$prefix/lib"
  echo "$cc main.c $flags"
  # shellcheck disable=SC2086
  "$cc" "$here/main.c" -o "$work/pkg-config-$kind" $flags && runs "$work/pkg-config-$kind"
}
check "a C program links the static pek with pkg-config" through_pkg_config static
check "a C program links the static pek with pkg-config --static" through_pkg_config static --static
check "a C program links the shared pek with pkg-config" through_pkg_config shared

# The package files name no absolute path: a tree moved elsewhere, or installed with --prefix
# into another folder than the configured one, is found where it is, at any depth of its libdir.
found_where_it_is() {  # prefix, its libdir, package: pkg-config names that prefix's folders, main.c links
  local prefix=$1 libdir=$1/$2 package=$3 flags flag includes='' libs=''
  export PKG_CONFIG_PATH="$libdir/pkgconfig"
  flags=$(pkg-config --cflags --libs "$package") || return 1
  echo "$cc main.c $flags"
  for flag in $flags; do
    case $flag in
      -I*) [ "$(realpath -m "${flag#-I}")" = "$(realpath "$prefix/include")" ] && includes=yes ;;
      -L*) [ "$(realpath -m "${flag#-L}")" = "$(realpath "$libdir")" ] && libs=yes ;;
    esac
  done
  if [ -z "$includes" ] || [ -z "$libs" ]; then echo "no -I or -L for $prefix"; return 1; fi
  # shellcheck disable=SC2086
  "$cc" "$here/main.c" -o "$work/$package-found" $flags && runs "$work/$package-found"
}
# moved, so that nothing is left where it was installed
mkdir -p "$work/moved/twice"
mv "$work/static" "$work/moved/twice/pek"
check "pkg-config's pek-reader gives the moved static install's folders" found_where_it_is "$work/moved/twice/pek" \
  lib pek-reader
check "pkg-config's pek gives the moved static install's folders" found_where_it_is "$work/moved/twice/pek" lib pek
check "a C project finds the moved static pek with find_package" through_cmake moved \
  -DCMAKE_PREFIX_PATH="$work/moved/twice/pek"
multiarch() {  # the static build, its libdir one folder deeper, installed into another prefix than it names
  cmake -S "$source" -B "$work/build-static" -DCMAKE_INSTALL_LIBDIR=lib/x86_64-linux-gnu &&
    cmake --install "$work/build-static" --prefix "$work/multiarch" &&
    found_where_it_is "$work/multiarch" lib/x86_64-linux-gnu pek-reader
}
check "pkg-config's pek-reader gives the folders of an install with --prefix and lib/x86_64-linux-gnu" multiarch

summary
