#!/usr/bin/env bash
# installed_demo.sh <product build> <work folder>
# Installs a build into a prefix, moves the prefix out of the build tree and
# uses only what was installed there: the modules' run paths and what the
# dynamic loader resolves, a registry made by the installed qmregsvr, a COM
# client built against the installed headers, and the wizard demo run from
# the installed jars. Whatever the programs load from the source or the
# build tree fails the test.
# From the environment: QM_SOURCE_DIR, QM_BUILD_DIR (trees that must stay
# unused), QM_BINDIR, QM_LIBDIR, QM_JNIDIR, QM_MODULEDIR, QM_JAVADIR (the
# installed layout, relative to the prefix), QM_VERSION, QM_EXAMPLES_JAR (the demo's jar), JAVA, CXX, QM_JNI_CHECKED_RUNNER.
set -euo pipefail
product=$1
work=$2
fail() {
  echo "installed_demo: $*" >&2
  exit 1
}

rm -rf "$work/prefix"
cmake --install "$product" --prefix "$work/prefix" >/dev/null
prefix=$(mktemp -d /tmp/qmvk-installed.XXXXXX)
trap 'rm -rf "$prefix"' EXIT
cp -a "$work/prefix/." "$prefix/"
cd "$prefix"
unset LD_LIBRARY_PATH QM_REGISTRY_ROOT QM_MACHINE_REGISTRY_ROOT
export QM_REGISTRY_ROOT=$prefix/registry

# The modules installed, and nothing else of the build (no suite, no bench).
expected=$(printf '%s\n' "$QM_BINDIR/qmdbgview" "$QM_BINDIR/qmreg" "$QM_BINDIR/qmregsvr" \
  "$QM_JNIDIR/libqmvk.so" "$QM_MODULEDIR/libqmsig.so" "$QM_MODULEDIR/libqmwin.so" "$QM_MODULEDIR/libqmwiz.so" | sort)
found=$(find . -type f -exec sh -c 'head -c 4 "$1" | grep -q "ELF" && echo "${1#./}"' sh {} \; | sort)
[ "$found" = "$expected" ] || fail "installed programs and libraries differ from the product's:
$(diff <(echo "$expected") <(echo "$found"))"

for module in $expected; do
  # Run paths relative to the module only, none naming a folder of the build;
  # one that needs the layer has one.
  runpaths=$(readelf -d "$module" | sed -n 's/.*(\(RUNPATH\|RPATH\)).*\[\(.*\)\]/\2/p')
  if [ -z "$runpaths" ] && readelf -d "$module" | grep -q 'NEEDED.*\[libqmwin.so\]'; then
    fail "$module needs the layer and has no run path"
  fi
  IFS=: read -ra entries <<<"$runpaths"
  for entry in "${entries[@]}"; do
    case $entry in
      '$ORIGIN' | '$ORIGIN/'*) ;;
      *) fail "$module has the run path entry $entry" ;;
    esac
  done
  if readelf -d "$module" | grep -qF -e "$QM_SOURCE_DIR" -e "$QM_BUILD_DIR"; then
    fail "$module names the source or the build tree: $(readelf -d "$module" | grep -F -e "$QM_SOURCE_DIR" -e "$QM_BUILD_DIR")"
  fi
  # Every library resolves, the layer from the prefix.
  resolved=$(ldd "$module")
  if grep -q 'not found' <<<"$resolved"; then
    fail "$module: $(grep 'not found' <<<"$resolved")"
  fi
  layer=$(sed -n 's/^\s*libqmwin.so => \(.*\) (0x.*/\1/p' <<<"$resolved")
  if [ -n "$layer" ] && [ "$(realpath "$layer")" != "$prefix/$QM_MODULEDIR/libqmwin.so" ]; then
    fail "$module finds the layer elsewhere: $layer"
  fi
done

# The Java artefacts as Maven finds them, the jar itself once.
repo=share/maven-repo/com/quillmere/qmvk/$QM_VERSION
for artefact in "qmvk-$QM_VERSION.pom" "qmvk-$QM_VERSION-sources.jar" "qmvk-$QM_VERSION-javadoc.jar"; do
  [ -s "$repo/$artefact" ] || fail "$repo/$artefact is not installed"
done
[ "$(realpath "$repo/qmvk-$QM_VERSION.jar")" = "$(realpath "$QM_JAVADIR/qmvk.jar")" ] ||
  fail "$repo/qmvk-$QM_VERSION.jar is not the installed jar"

# The installed tools register the installed servers.
for server in libqmsig.so libqmwiz.so; do
  "$QM_BINDIR/qmregsvr" /s "$prefix/$QM_MODULEDIR/$server" || fail "qmregsvr $server failed"
done
server=$("$QM_BINDIR/qmreg" query 'HKCR\CLSID\{F3042305-115F-4477-9020-7CBAC67F6E18}\InprocServer32' /ve)
grep -qF "$prefix/$QM_MODULEDIR/libqmsig.so" <<<"$server" || fail "QmSig.Hash is served by another module: $server"

# No loaded object may come from the trees: the loader lists every file it maps.
check_loaded() {
  local what=$1
  shift
  if grep -h -F -e "$QM_SOURCE_DIR" -e "$QM_BUILD_DIR" "$@" | grep -q .; then
    fail "$what loaded files of the source or build tree: $(grep -h -F -e "$QM_SOURCE_DIR" -e "$QM_BUILD_DIR" "$@" | head -5)"
  fi
}

# A component author's client: the installed headers (and the test's own
# owners of COM resources), the installed qmwin.pc.
export PKG_CONFIG_PATH=$prefix/$QM_LIBDIR/pkgconfig
cflags=$(pkg-config --cflags qmwin)
libs=$(pkg-config --libs qmwin)
client_src=$QM_SOURCE_DIR/tests/install/hash_client.cpp
support=(-idirafter "$QM_SOURCE_DIR/include" -idirafter "$QM_SOURCE_DIR/tests/library/support")
# shellcheck disable=SC2086
"$CXX" -std=c++20 -M $cflags "${support[@]}" "$client_src" >client.deps
used=$(tr ' \\' '\n\n' <client.deps | grep -F -e "$QM_SOURCE_DIR" | grep -v -e '/hash_client.cpp$' -e '/com_object.h$' -e '/quillmere/jni/com_ptr.h$' || true)
[ -z "$used" ] || fail "the client compiled with headers of the source tree: $used"
# shellcheck disable=SC2086
"$CXX" -std=c++20 -Wall -Wextra -Werror -o hash_client $cflags "${support[@]}" "$client_src" $libs
digest=$(LD_DEBUG=files LD_DEBUG_OUTPUT=$prefix/client.ld ./hash_client)
[ "$digest" = ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad ] ||
  fail "the client's digest of \"abc\" is $digest"
check_loaded "the client" client.ld.*

# The wizard demo from the installed jars and library.
LD_DEBUG=files LD_DEBUG_OUTPUT=$prefix/demo.ld "$QM_JNI_CHECKED_RUNNER" "$JAVA" -Xcheck:jni -Djava.awt.headless=true \
  -Djava.library.path="$prefix/$QM_JNIDIR" -cp "$QM_JAVADIR/qmvk.jar:$QM_JAVADIR/$QM_EXAMPLES_JAR" \
  WizardDemo "$prefix/out" || fail "the wizard demo failed"
for picture in wizard-screen-before.png wizard-screen-after.png wizard-signature.png; do
  [ -s "out/$picture" ] || fail "the wizard demo wrote no $picture"
done
grep -qhF "calling init: $prefix/$QM_JNIDIR/libqmvk.so" demo.ld.* || fail "the demo did not load the installed libqmvk.so"
grep -qhF "calling init: $prefix/$QM_MODULEDIR/libqmwiz.so" demo.ld.* || fail "the demo did not load the installed libqmwiz.so"
check_loaded "the demo" demo.ld.*
echo "installed_demo: the product installed into a prefix works from there alone"
