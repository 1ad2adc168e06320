#!/usr/bin/env bash
# The installation as a user gets it. Run by CTest, one step per test:
#   tree       cmake --install into a folder, which is then moved (an installation must
#              work wherever it is put): the files in their places, no file that names
#              the build or source folder, the tools' search path, the exported symbols
#   consumer   a program built against the moved installation with find_package and with
#              pkg-config, converting an example .wfv as wfv2wdb does
#   tcl        tclsh with `package require dspplugin` on a DSP source flow through the
#              DSP tool stand-in
#   deb        the Debian package: the same files under /usr, and its dependencies
# The environment names the folders and programs: DSPPLUGIN_SOURCE_DIR, DSPPLUGIN_BUILD_DIR,
# INSTALL_TEST_DIR (the step's own folder), CMAKE_COMMAND, CPACK_COMMAND, CXX_COMPILER,
# CMAKE_GENERATOR, DSPPLUGIN_VERSION, SANITIZE_FLAGS (empty in an ordinary build).
set -euo pipefail

src=$DSPPLUGIN_SOURCE_DIR
build=$DSPPLUGIN_BUILD_DIR
work=$INSTALL_TEST_DIR
# A blank in the name: every path made from the prefix must be quoted.
prefix="$work/moved prefix"

fail() {
  echo "FAIL: $*" >&2
  exit 1
}
ok() { echo "ok: $*"; }

tools=(wfvgen wfvinfo wfv2wdb wcfgstyle dspsh)
for t in "$src"/tools/*/; do
  t=$(basename "$t")
  [ "$t" = common ] || [[ " ${tools[*]} " == *" $t "* ]] || tools+=("$t")
done

step_tree() {
  rm -rf "$work"
  mkdir -p "$work"
  "$CMAKE_COMMAND" --install "$build" --prefix "$work/staged" >"$work/install.log" || {
    cat "$work/install.log" >&2
    fail "cmake --install failed"
  }
  mv "$work/staged" "$prefix"

  echo "installed files:"
  (cd "$prefix" && find . \( -type f -o -type l \) | sort | sed 's|^\./|  |')

  local expected=(
    lib/libdspplugin.so "lib/libdspplugin.so.${DSPPLUGIN_VERSION%.*}" "lib/libdspplugin.so.$DSPPLUGIN_VERSION"
    lib/dspplugin/pkgIndex.tcl lib/dspplugin/libdspplugin_tcl.so
    include/dspplugin/waveviewer/HDSWaConverter.h include/dspplugin/dsp/HDSDspCompositeFile.h
    include/dspplugin/platform/msg/HEX.h
    lib/cmake/dspplugin/dsppluginConfig.cmake lib/cmake/dspplugin/dsppluginConfigVersion.cmake
    lib/cmake/dspplugin/dsppluginTargets.cmake lib/pkgconfig/dspplugin.pc
    share/dspplugin/ip_catalog.xml share/doc/dspplugin/README.md
  )
  # Every page and picture the installed guide links to is installed beside it.
  local link
  for link in $(grep -oE '\]\(docs/[^)#]+' "$src/README.md" | sed 's/^](//' | sort -u); do
    expected+=("share/doc/dspplugin/$link")
  done
  for t in "${tools[@]}"; do expected+=("bin/$t"); done
  for f in "${expected[@]}"; do
    [ -e "$prefix/$f" ] || fail "not installed: $f"
  done
  ok "every expected file is installed (${#expected[@]})"

  # Tests, the tool stand-in, the static archives and the build's own files stay out.
  local stray
  stray=$(cd "$prefix" && find . -name '*.a' -o -name brindle -o -name '*.m' -o -name 'selftest.sh' \
    -o -name '*Test.cpp' -o -name '*.cpp' -o -name CMakeLists.txt -o -path '*/tests/*')
  [ -z "$stray" ] || fail "installed but not part of an installation: $stray"
  [ "$(find "$prefix/include/dspplugin" -type f ! -name '*.h' | wc -l)" -eq 0 ] || fail "a header folder holds more than headers"
  ok "nothing of the tests, the tool stand-in or the build is installed"

  # The sanitizers keep the source files' paths in the programs for their reports (the
  # undefined-behaviour checks do not remap them); in that build only the other files are held to it.
  local searched=("$prefix") named
  if [ -n "$SANITIZE_FLAGS" ]; then
    mapfile -t searched < <(find "$prefix" -type f ! -path '*/bin/*' ! -name '*.so*')
  fi
  named=$(grep -lF -- "$src" "${searched[@]}" -r || true)
  [ -z "$named" ] || fail "installed files that name the source folder $src: $named"
  named=$(grep -lF -- "$build" "${searched[@]}" -r || true)
  [ -z "$named" ] || fail "installed files that name the build folder $build: $named"
  named=$(grep -lF -- "$work/staged" "$prefix" -r || true)
  [ -z "$named" ] || fail "installed files that name the folder they were installed into: $named"
  ok "no installed file names the source, build or installation folder${SANITIZE_FLAGS:+ (programs and libraries not searched: sanitizer build)}"

  local soname runpath
  soname=$(readelf -d "$prefix/lib/libdspplugin.so" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
  [ "$soname" = "libdspplugin.so.${DSPPLUGIN_VERSION%.*}" ] || fail "soname is '$soname'"
  for t in "${tools[@]}"; do
    runpath=$(readelf -d "$prefix/bin/$t" | sed -n 's/.*(RUNPATH).*\[\(.*\)\]/\1/p')
    [[ "$runpath" == '$ORIGIN/../lib'* ]] || fail "$t searches '$runpath' for libraries"
  done
  runpath=$(readelf -d "$prefix/lib/dspplugin/libdspplugin_tcl.so" | sed -n 's/.*(RUNPATH).*\[\(.*\)\]/\1/p')
  [ "$runpath" = '$ORIGIN/..' ] || fail "the Tcl package searches '$runpath' for libraries"
  ok "soname $soname; tools and Tcl package find the library relative to themselves"

  # The library's own classes are exported; the templates of the standard library and
  # Boost it instantiates are not.
  local exported
  exported=$(nm -D --defined-only -C "$prefix/lib/libdspplugin.so")
  grep -q ' HDSWaConverter::convert(bool)$' <<<"$exported" || fail "HDSWaConverter::convert is not exported"
  grep -q ' typeinfo for HEXAll$' <<<"$exported" || fail "the exceptions' type information is not exported"
  if grep -E ' [A-Za-z] (std|boost|__gnu_cxx)::' <<<"$exported" | head -3 | grep -q .; then
    fail "the library exports templates of std or boost: $(grep -E ' [A-Za-z] (std|boost|__gnu_cxx)::' <<<"$exported" | head -3)"
  fi
  exported=$(nm -D --defined-only "$prefix/lib/dspplugin/libdspplugin_tcl.so" | awk '$2 ~ /[TDBR]/ {print $3}')
  grep -qx Dspplugin_Init <<<"$exported" || fail "the Tcl package has no Dspplugin_Init"
  ok "exported: the library's names only"

  for t in "${tools[@]}"; do
    "$prefix/bin/$t" --version >/dev/null || fail "the installed $t does not start"
  done
  ok "every installed tool starts from the moved installation"
}

# Outputs of the consumer and of wfv2wdb, each in a folder of its own, from a copy of the example.
convert_both() {
  local consumer=$1 out=$2
  rm -rf "$out"
  mkdir -p "$out/consumer" "$out/wfv2wdb"
  for d in consumer wfv2wdb; do cp "$src/examples/fir_filter.wfv" "$out/$d/"; done
  (cd "$out/consumer" && "$consumer" fir_filter.wfv fir_filter.wdb >report.txt) || fail "$consumer failed"
  (cd "$out/wfv2wdb" && "$prefix/bin/wfv2wdb" -q fir_filter.wfv fir_filter.wdb) || fail "the installed wfv2wdb failed"
  for f in fir_filter.wdb fir_filter.wcfg; do
    cmp "$out/consumer/$f" "$out/wfv2wdb/$f" || fail "$f differs between the consumer and wfv2wdb"
  done
  local report
  report=$(cat "$out/consumer/report.txt")
  grep -qx 'converted: 6 waves' <<<"$report" || fail "consumer: $report"
  grep -qx 'DSP source composite: yes' <<<"$report" || fail "the DSP source kind is not registered: $report"
  grep -qxF "IP catalogue: $prefix/share/dspplugin/ip_catalog.xml (3 cores)" <<<"$report" ||
    fail "the catalogue is not the installed one: $report"
}

step_consumer() {
  local out="$work/consumer"
  rm -rf "$out"
  local flags=()
  [ -z "$SANITIZE_FLAGS" ] || flags=("-DCMAKE_CXX_FLAGS=$SANITIZE_FLAGS" "-DCMAKE_EXE_LINKER_FLAGS=$SANITIZE_FLAGS")
  "$CMAKE_COMMAND" -S "$src/tests/install/consumer" -B "$out/build" -G "$CMAKE_GENERATOR" \
    -DCMAKE_CXX_COMPILER="$CXX_COMPILER" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_BUILD_TYPE=Release \
    "${flags[@]}" >"$out.log" 2>&1 || { cat "$out.log" >&2; fail "configuring the consumer failed"; }
  "$CMAKE_COMMAND" --build "$out/build" >>"$out.log" 2>&1 || { cat "$out.log" >&2; fail "building the consumer failed"; }
  convert_both "$out/build/consumer" "$out/run"
  ok "find_package(dspplugin 0.1): the consumer converts as wfv2wdb does, the DSP source kind registered, the installed catalogue"

  # A version the installation cannot satisfy is refused.
  mkdir -p "$out/newer"
  sed 's/find_package(dspplugin 0.1 REQUIRED)/find_package(dspplugin 0.2 REQUIRED)/' \
    "$src/tests/install/consumer/CMakeLists.txt" >"$out/newer/CMakeLists.txt"
  cp "$src/tests/install/consumer/main.cpp" "$out/newer/"
  if "$CMAKE_COMMAND" -S "$out/newer" -B "$out/newer/build" -DCMAKE_PREFIX_PATH="$prefix" >"$out/newer.log" 2>&1; then
    fail "find_package(dspplugin 0.2) accepted version $DSPPLUGIN_VERSION"
  fi
  grep -q "$DSPPLUGIN_VERSION" "$out/newer.log" || fail "the refusal of 0.2 does not name the installed version"
  ok "find_package(dspplugin 0.2) is refused"

  # pkg-config, the way make runs it: through the shell, which reads the escaped blanks.
  local cflags
  cflags=$(PKG_CONFIG_PATH="$prefix/lib/pkgconfig" pkg-config --cflags --libs dspplugin) || fail "pkg-config does not know dspplugin"
  eval "\"$CXX_COMPILER\" -std=c++17 $SANITIZE_FLAGS -o \"$out/consumer-pc\" \"$src/tests/install/consumer/main.cpp\" $cflags" \
    2>"$out/pc.log" || { cat "$out/pc.log" >&2; fail "building with pkg-config's flags failed: $cflags"; }
  [ "$(PKG_CONFIG_PATH="$prefix/lib/pkgconfig" pkg-config --modversion dspplugin)" = "$DSPPLUGIN_VERSION" ] || fail "pkg-config version"
  LD_LIBRARY_PATH="$prefix/lib" convert_both "$out/consumer-pc" "$out/run-pc"
  ok "pkg-config dspplugin: the same program builds and converts the same"
}

step_tcl() {
  local out="$work/tcl"
  rm -rf "$out"
  mkdir -p "$out/home"
  local preload=()
  if [ -n "$SANITIZE_FLAGS" ]; then
    # tclsh is not instrumented: the sanitizer's run-time must be loaded first, and the
    # C++ run-time with it, for the sanitizer to find what it wraps there (a C program
    # like tclsh loads it only with the package).
    preload=("LD_PRELOAD=$("$CXX_COMPILER" -print-file-name=libasan.so) $("$CXX_COMPILER" -print-file-name=libstdc++.so)")
  fi
  env "${preload[@]}" HOME="$out/home" KVB_BINROOT="$src/tests/tool" PATH="$src/tests/tool/bin:$PATH" \
    tclsh "$src/tests/install/package_flow.tcl" "$prefix" "$out" "$src/examples" "$DSPPLUGIN_VERSION" ||
    fail "the Tcl package flow failed"
}

step_deb() {
  local out="$work/deb"
  rm -rf "$out"
  "$CPACK_COMMAND" -G DEB --config "$build/CPackConfig.cmake" -B "$out" >"$out.log" 2>&1 || {
    cat "$out.log" >&2
    fail "cpack -G DEB failed"
  }
  local deb
  deb=$(ls "$out"/dspplugin_"$DSPPLUGIN_VERSION"_*.deb) || fail "no package in $out"
  echo "$(basename "$deb"):"
  dpkg-deb -f "$deb" Package Version Architecture Depends | sed 's/^/  /'
  [ "$(dpkg-deb -f "$deb" Package)" = dspplugin ] || fail "package name"
  [ "$(dpkg-deb -f "$deb" Version)" = "$DSPPLUGIN_VERSION" ] || fail "package version"
  # Other packages can depend on the library's soname; installing runs ldconfig.
  [ "$(dpkg-deb -I "$deb" shlibs)" = "libdspplugin ${DSPPLUGIN_VERSION%.*} dspplugin (= $DSPPLUGIN_VERSION)" ] ||
    fail "shlibs: $(dpkg-deb -I "$deb" shlibs 2>&1)"
  dpkg-deb -I "$deb" postinst | grep -qx '	*ldconfig' || fail "installing the package does not run ldconfig"

  # The package holds exactly what cmake --install installs, under /usr.
  dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sed 's|^\./usr/||' | sort >"$out/deb-files.txt"
  (cd "$prefix" && find . \( -type f -o -type l \) | sed 's|^\./||' | sort) >"$out/installed-files.txt"
  diff "$out/installed-files.txt" "$out/deb-files.txt" || fail "the package's files differ from the installation's"
  ok "the package holds the installation's $(wc -l <"$out/deb-files.txt") files under /usr"

  # Every library the installed programs and libraries load directly is of a package the
  # package depends on; and tclsh, for the Tcl package.
  local depends needed lib path pkg
  depends=$(dpkg-deb -f "$deb" Depends | tr -d ' ' | tr ',' '\n' | sed 's/(.*//')
  grep -qx tcl8.6 <<<"$depends" || fail "no dependency on tcl8.6"
  needed=$(find "$prefix" -type f \( -path '*/bin/*' -o -name '*.so*' \) -exec readelf -d {} + 2>/dev/null |
    sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | sort -u | grep -v '^libdspplugin')
  for lib in $needed; do
    path=$(LD_LIBRARY_PATH="$prefix/lib" ldd "$prefix/bin/dspsh" "$prefix/lib/libdspplugin.so" |
      awk -v l="$lib" '$1 == l && $2 == "=>" {print $3; exit} $2 != "=>" && $1 ~ ("/" l "$") {print $1; exit}')
    [ -n "$path" ] || fail "$lib is not found"
    pkg=$(dpkg -S "$path" 2>/dev/null || dpkg -S "$(readlink -f "$path")" 2>/dev/null || true)
    pkg=${pkg%%:*}
    [ -n "$pkg" ] || fail "no Debian package holds $path"
    grep -qx "$pkg" <<<"$depends" || fail "$lib comes from $pkg, which the package does not depend on"
  done
  ok "the package depends on the packages of every library it loads: $(echo $needed)"
}

case "${1:-}" in
  tree) step_tree ;;
  consumer) step_consumer ;;
  tcl) step_tcl ;;
  deb) step_deb ;;
  *) echo "usage: install_test.sh tree|consumer|tcl|deb" >&2; exit 2 ;;
esac
