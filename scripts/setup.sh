#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the demo need, when
# they are missing. Safe to run again. `wine` (not only wine64) provides the
# wine command the Win32 suites run with; clang and its runtime libraries
# (libFuzzer among them) build the fuzz flavour; maven and its install plugin
# take the jar and its POM as a Maven user would; dpkg-dev (dpkg-shlibdeps)
# and file let CPack compute the Debian package's dependencies.
set -euo pipefail
packages=(
  cmake ninja-build g++ pkg-config
  dpkg-dev file
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  openjdk-17-jdk junit5 maven libmaven-install-plugin-java
  libssl-dev libicu-dev libxxhash-dev
  libxml2-dev libcairo2-dev libjpeg62-turbo-dev libpng-dev
  xvfb libx11-dev libxi-dev x11-utils x11-apps xdotool
  g++-mingw-w64-x86-64 wine
  clang libclang-rt-14-dev
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  sudo_cmd=""
  [ "$(id -u)" -eq 0 ] || sudo_cmd="sudo"
  $sudo_cmd apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
