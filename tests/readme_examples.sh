#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The README's C and C++ examples compile as written, without a warning, against the source tree's
# pek/pek.h: a ```c block as C99 (-pedantic) and as C++20, a ```cpp block as C++20; a whole
# program is also linked with the reader library and run on the sample apple.
# usage: readme_examples.sh CC CXX README.md SOURCE_DIR READER_LIBRARY [link options of the build...]
#
# Only a fence whose info string is exactly c or cpp is compiled; sh, cmake, an output block (no
# language) and a fence with more after the language (```c not-compiled, still shown as C) are not.
# A block with a line that begins `int main(` is a whole program and compiles as it stands. Any
# other is a fragment, set in a file the test writes: first a prelude that includes <stdio.h> and
# pek.h and declares what fragments take as the caller's own (error, bytes, size, archive, logFile,
# struct asset and find_asset); then the fragment's lines up to the end of its last function
# definition, at file scope; then the rest as the body of main. A function definition is what this
# README writes as one: its body's `{` and `}` alone at the start of a line, which a statement's
# braces never are. The fragment's # lines go at file scope wherever they stand, and #line
# directives keep the README's line numbers in the compilers' messages.
set -uo pipefail
cc=$1 cxx=$2 readme=$(realpath "$3") source=$(realpath "$4") reader=$(realpath "$5")
shift 5
link_options=("$@")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
here=$(cd "$(dirname "$0")" && pwd)
source "$here/check.sh"

c_flags=(-std=c99 -Wall -Wextra -pedantic -Werror -I"$source")
cxx_flags=(-std=c++20 -Wall -Wextra -Werror -I"$source")

# Each block to its own file, named for the README line its code starts on: blocks/LINE.c or .cpp.
mkdir "$work/blocks"
awk -v dir="$work/blocks" '
  !inside && /^ *```/ {
    inside = 1
    match($0, /^ */)
    indent = RLENGTH
    tag = substr($0, indent + 4)
    sub(/[ \t]+$/, "", tag)
    file = (tag == "c" || tag == "cpp") ? sprintf("%s/%d.%s", dir, NR + 1, tag) : ""
    next
  }
  inside && /^ *``` *$/ { inside = 0; if (file) close(file); next }
  inside && file {
    line = $0
    for (k = 0; k < indent && substr(line, 1, 1) == " "; k++) line = substr(line, 2)
    print line > file
  }
' "$readme"

wrap() {  # fragment, its first README line: the file that compiles it
  local fragment=$1 first=$2
  cat <<'EOF'
/* what the README's fragments take as the caller's own */
#include <stdio.h>
#include <pek/pek.h>
struct asset {
    const char* bytes;
    size_t size;
};
const struct asset* find_asset(void* archive, const char* path);
extern const char bytes[];
extern size_t size;
extern void* archive;
extern FILE* logFile;
extern char error[256];
EOF
  awk -v first="$first" -v readme="$readme" '
    { text[NR] = $0 }
    /^\{$/ { open = 1 }
    /^\}/ && open { open = 0; last = NR }
    END {
      # file scope: the # lines, each where the README has it, then all up to the last function
      for (i = 1; i <= NR; i++)
        if (text[i] ~ /^#/) printf "#line %d \"%s\"\n%s\n", first + i - 1, readme, text[i]
      printf "#line %d \"%s\"\n", first, readme
      for (i = 1; i <= last; i++) print (text[i] ~ /^#/ ? "" : text[i])
      print "int main(void)\n{"
      printf "#line %d \"%s\"\n", first + last, readme
      for (i = last + 1; i <= NR; i++) print (text[i] ~ /^#/ ? "" : text[i])
      print "return 0;\n}"  # level with the statements, which clang would call misleading otherwise
    }
  ' "$fragment"
}

compiles() {  # file, then the compiler and its flags: no error, no warning
  local file=$1; shift
  "$@" -fsyntax-only "$file" 2>"$file.log" && return
  cat -n "$file"
  cat "$file.log"  # last, where check's tail shows it
  return 1
}

runs_on_the_apple() {  # whole program, c|cpp: linked with the reader and run on data/apple.obj
  local program=$1 language=$2 compiler=("$cc" "${c_flags[@]}")
  [ "$language" = cpp ] && compiler=("$cxx" "${cxx_flags[@]}")
  # linked by the C++ compiler, which brings the runtime of a static reader (the package test links from C)
  "${compiler[@]}" -x "${language/cpp/c++}" -DPEK_NO_GL -c "$program" -o "$program.o" &&
    "$cxx" "$program.o" "$reader" -pthread "${link_options[@]}" -Wl,-rpath,"$(dirname "$reader")" \
      -o "$program.bin" &&
    (cd "$source/data" && timeout 60 "$program.bin" apple.obj)
}

blocks=0
for name in $(find "$work/blocks" -type f -printf '%f\n' | sort -n); do
  block=$work/blocks/$name first=${name%.*} language=${name##*.}
  file=$block
  whole=yes
  if ! grep -q '^int main(' "$block"; then
    whole=
    file="$work/fragment-$first.$language"
    wrap "$block" "$first" >"$file"
  fi
  blocks=$((blocks + 1))
  kind=C
  [ "$language" = cpp ] && kind=C++
  if [ "$language" = c ]; then
    check "README.md:$first, a C block, compiles as C99" compiles "$file" "$cc" "${c_flags[@]}" -x c
  fi
  check "README.md:$first, a $kind block, compiles as C++20" compiles "$file" "$cxx" "${cxx_flags[@]}" -x c++
  if [ -n "$whole" ]; then
    check "README.md:$first, a whole program, links with the reader and runs on the apple" \
      runs_on_the_apple "$file" "$language"
  fi
done
check "the README has C examples to compile" test "$blocks" -gt 0
summary
