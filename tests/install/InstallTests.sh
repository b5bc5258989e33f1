#!/usr/bin/env bash
# Checks of the installed tree, in a temporary prefix:
#   InstallTests.sh install BUILD SOURCE [CXXFLAGS]  installs BUILD, runs the installed programs
#       without LD_LIBRARY_PATH, and builds the README's consumer against the prefix through
#       find_package and through pkg-config, then runs it;
#   InstallTests.sh package BUILD SOURCE QTPLUGINS   packs BUILD with `cpack -G DEB` and checks
#       the package's files, the plugin in QTPLUGINS (Qt's plugin folder, relative to /usr).
# CXXFLAGS are the sanitizer flags of a sanitized build, which its library needs in its users.
set -euo pipefail
mode=$1 build=$2 source=$3 extra=${4:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fixture="$source/tests/fixtures/pcx/pil_P.pcx"
fail() { echo "FAIL: $*" >&2; exit 1; }

# The files every installed tree holds, relative to the prefix ($libdir and $plugins filled in).
expected_files() {
  cat <<LIST
bin/kestrova
bin/kestrova-cli
bin/kestrova-thumbnailer
$libdir/libkestrova.so
$libdir/libkestrova.so.0
$libdir/libkestrova.so.0.1.0
include/kestrova/Kestrova.h
$libdir/cmake/Kestrova/KestrovaConfig.cmake
$libdir/cmake/Kestrova/KestrovaConfigVersion.cmake
$libdir/cmake/Kestrova/KestrovaTargets.cmake
$libdir/pkgconfig/kestrova.pc
$plugins/imageformats/kestrova.so
share/thumbnailers/kestrova.thumbnailer
share/mime/packages/kestrova.xml
share/applications/kestrova.desktop
share/icons/hicolor/16x16/apps/kestrova.png
share/icons/hicolor/256x256/apps/kestrova.png
LIST
}

# The first fenced block of the given language under the README's install heading.
readme_block() {
  awk -v lang="$1" '/^## / {install = ($0 == "## Install")}
    install && $0 == "```" lang {inside = 1; next} inside && $0 == "```" {exit} inside {print}' "$source/README.md"
}

if [ "$mode" = install ]; then
  prefix="$work/prefix"
  cmake --install "$build" --prefix "$prefix" > "$work/install.log"
  libdir=$(cd "$prefix" && dirname "$(find . -name libkestrova.so.0 | head -1)" | sed 's|^\./||')
  plugins=$(cd "$prefix" && dirname "$(find . -path '*/imageformats/kestrova.so' | head -1)" | sed 's|^\./||; s|/imageformats$||')
  while read -r file; do [ -e "$prefix/$file" ] || fail "not installed: $file"; done < <(expected_files)
  objdump -p "$prefix/$libdir/libkestrova.so.0.1.0" | grep -q 'SONAME *libkestrova.so.0$' || fail "soname"

  # The installed programs and the plugin take the prefix's library, with no LD_LIBRARY_PATH.
  for binary in bin/kestrova bin/kestrova-cli bin/kestrova-thumbnailer "$plugins/imageformats/kestrova.so"; do
    readelf -d "$prefix/$binary" | grep -Eq '(RUNPATH|RPATH).*\[\$ORIGIN/' || fail "$binary has no RUNPATH from \$ORIGIN"
    found=$(env -u LD_LIBRARY_PATH ldd "$prefix/$binary" | awk '$1 == "libkestrova.so.0" {print $3}')
    [ "$found" -ef "$prefix/$libdir/libkestrova.so.0" ] || fail "$binary takes libkestrova from '$found'"
  done
  env -u LD_LIBRARY_PATH "$prefix/bin/kestrova-cli" info "$fixture" | grep -q '^class: TPCXGraphic$' || fail "kestrova-cli info"
  env -u LD_LIBRARY_PATH -u DISPLAY -u WAYLAND_DISPLAY "$prefix/bin/kestrova-thumbnailer" -s 32 "$fixture" "$work/thumb.png"
  [ -s "$work/thumb.png" ] || fail "kestrova-thumbnailer wrote nothing"
  env -u LD_LIBRARY_PATH "$prefix/bin/kestrova" --help | grep -q kestrova || fail "kestrova --help"

  # The README's consumer, through find_package and through pkg-config.
  mkdir "$work/consumer"
  readme_block cpp > "$work/consumer/main.cpp"
  readme_block cmake > "$work/consumer/CMakeLists.txt"
  [ -s "$work/consumer/main.cpp" ] && [ -s "$work/consumer/CMakeLists.txt" ] || fail "README has no consumer"
  [ "$(wc -l < "$work/consumer/main.cpp")" -le 10 ] && grep -q '^int main(' "$work/consumer/main.cpp" ||
    fail "README's consumer is not a program of ten lines"
  cmake -S "$work/consumer" -B "$work/consumer/build" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" \
    -DCMAKE_CXX_FLAGS="$extra" > "$work/consumer.log"
  cmake --build "$work/consumer/build" >> "$work/consumer.log"
  program=$(find "$work/consumer/build" -maxdepth 1 -type f -executable | head -1)
  export PKG_CONFIG_PATH="$prefix/$libdir/pkgconfig"
  # shellcheck disable=SC2046
  c++ $extra "$work/consumer/main.cpp" $(pkg-config --cflags --libs kestrova) \
    -Wl,-rpath,"$(pkg-config --variable=libdir kestrova)" -o "$work/consumer-pc"
  for consumer in "$program" "$work/consumer-pc"; do
    output=$("$consumer" "$fixture")
    echo "$output" | grep -q "pcx" || fail "$consumer printed '$output'"
    if "$consumer" "$work/missing.pcx" 2> "$work/error.txt"; then fail "$consumer read a missing file"; fi
    grep -q "Cannot open file $work/missing.pcx" "$work/error.txt" || fail "$consumer error: $(cat "$work/error.txt")"
  done
  exit 0
fi

if [ "$mode" = package ]; then
  cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work" > "$work/cpack.log" || { cat "$work/cpack.log"; fail cpack; }
  package=$(find "$work" -maxdepth 1 -name '*.deb' | head -1)
  [ -n "$package" ] || fail "no package made"
  # Lines of `dpkg-deb -c`: mode, owner, size, date, time, ./usr/PATH [-> TARGET].
  dpkg-deb -c "$package" | awk '{print $6}' | sed 's|^\./usr/||' > "$work/contents.txt"
  libdir=$(grep '/libkestrova.so.0.1.0$' "$work/contents.txt" | xargs dirname)
  plugins=$(grep '/imageformats/kestrova.so$' "$work/contents.txt" | xargs dirname | xargs dirname)
  while read -r file; do grep -qx "$file" "$work/contents.txt" || fail "not packed: $file"; done < <(expected_files)
  # Qt looks for plugins in its own folder under /usr.
  [ "$plugins" = "$extra" ] || fail "plugins in $plugins, Qt's are in $extra"
  dpkg-deb -f "$package" Depends | grep -q 'libqt6gui6' || fail "Depends: $(dpkg-deb -f "$package" Depends)"
  exit 0
fi
fail "unknown mode $mode"
