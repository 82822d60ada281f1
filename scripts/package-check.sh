#!/usr/bin/env bash
# Builds the Debian package from a build folder and takes it through a
# machine's life: dpkg -i, the wizard demo run from the installed files as a
# user would run it (the JNI library on the JVM's default path, the classes
# from the machine's registry, no registry variable, a HOME of its own),
# dpkg -r, dpkg --purge, and then nothing of it left: no file, no
# registration, no /var/lib/qmwin. Refuses to run over a qmvk package or a
# machine registry already on the machine. Needs root (sudo otherwise).
#   package-check.sh <build folder>
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$1" && pwd)
machine_registry=/var/lib/qmwin
hash_clsid='{F3042305-115F-4477-9020-7CBAC67F6E18}'
as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)
fail() {
  echo "package-check: $*" >&2
  exit 1
}

state=$(dpkg-query -W -f='${db:Status-Status}' qmvk 2>/dev/null || true)
if [ -n "$state" ] && [ "$state" != not-installed ]; then
  fail "a qmvk package is already on this machine ($state, $(dpkg-query -W -f='${Version}' qmvk)); this check does not run over it: remove it first (dpkg --purge qmvk)"
fi
if [ -e "$machine_registry" ]; then
  fail "$machine_registry exists already; purging the package would remove it: move it away first"
fi

rm -rf "$build/package"
(cd "$build" && cpack -G DEB >"$build/package.log" 2>&1) || fail "cpack failed: $(tail -20 "$build/package.log")"
debs=("$build"/package/qmvk_*.deb)
if [ ${#debs[@]} -ne 1 ] || [ ! -f "${debs[0]}" ]; then
  fail "cpack made no single qmvk package in $build/package"
fi
deb=${debs[0]}
files=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { sub(/^\.\//, "/", $6); print $6 }')
folders="/usr/lib/x86_64-linux-gnu/qmvk /usr/include/qmvk /usr/share/doc/qmvk"

# Whatever happens below, the machine is left without the package.
installed=0
work=""
user_home=""
cleanup() {
  if ((installed)); then
    "${as_root[@]}" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin dpkg --purge qmvk >/dev/null 2>&1 || true
  fi
  rm -rf "$work" "$user_home"
}
trap cleanup EXIT
work=$(mktemp -d)
installer_home=$work/installer
mkdir -p "$installer_home"
# The demo runs as a user other than the installer: as nobody when this
# check runs as root, else as the caller (dpkg then runs through sudo).
user_home=$(mktemp -d)
demo_user=()
if [ "$(id -u)" -eq 0 ] && command -v runuser >/dev/null && id nobody >/dev/null 2>&1; then
  chown nobody "$user_home"
  demo_user=(runuser -u nobody --)
fi
runner=$user_home/run_jni_checked.sh
install -m 0755 "$root/java/test/run_jni_checked.sh" "$runner"
# dpkg as an administrator runs it, but with a HOME of its own: the
# registrations must land in the machine's registry, not in a user's.
dpkg_root() {
  "${as_root[@]}" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME="$installer_home" dpkg "$@"
}
as_user() {
  "${demo_user[@]}" env -i PATH=/usr/bin:/bin HOME="$user_home" "$@"
}
as_caller() {
  env -i PATH=/usr/bin:/bin HOME="$user_home" "$@"
}
# registered <as_user | as_caller> <qmreg>: whether that user sees QmSig.Hash's class.
registered() {
  "$1" "$2" query "HKCR\\CLSID\\$hash_clsid\\InprocServer32" /ve >/dev/null 2>&1
}

installed=1
dpkg_root -i "$deb" >/dev/null || fail "dpkg -i $deb failed"
registered as_user /usr/bin/qmreg || fail "after installation QmSig.Hash is not registered for a user (HKCR\\CLSID\\$hash_clsid)"
as_user "$runner" java -Xcheck:jni -Djava.awt.headless=true \
  -cp /usr/share/java/qmvk.jar:/usr/share/java/qmvk-examples.jar WizardDemo "$user_home/out" >"$work/demo.log" ||
  fail "the installed wizard demo failed: $(tail -20 "$work/demo.log")"
for picture in wizard-screen-before.png wizard-screen-after.png wizard-signature.png; do
  [ -s "$user_home/out/$picture" ] || fail "the installed wizard demo wrote no $picture"
done
# The examples jar finds the library jar beside it.
as_user "$runner" java -Xcheck:jni -jar /usr/share/java/qmvk-examples.jar >"$work/hash.log" ||
  fail "java -jar /usr/share/java/qmvk-examples.jar failed: $(tail -20 "$work/hash.log")"

dpkg_root -r qmvk >/dev/null || fail "dpkg -r qmvk failed"
left=""
for file in $files $folders; do
  if [ -e "$file" ] || [ -L "$file" ]; then
    left+=" $file"
  fi
done
[ -z "$left" ] || fail "left after dpkg -r:$left"
# The build's own qmreg reads the same registries as the removed one did
# (as the caller: the build tree need not be readable by the demo's user).
if registered as_caller "$build/bin/qmreg"; then
  fail "after dpkg -r QmSig.Hash is still registered"
fi
dpkg_root --purge qmvk >/dev/null || fail "dpkg --purge qmvk failed"
installed=0
[ ! -e "$machine_registry" ] || fail "$machine_registry is left after dpkg --purge"
state=$(dpkg-query -W -f='${db:Status-Status}' qmvk 2>/dev/null || true)
[ -z "$state" ] || [ "$state" = not-installed ] || fail "dpkg still knows qmvk after the purge ($state)"
echo "package-check: $(basename "$deb") installs, runs the demo, and leaves nothing after removal"
