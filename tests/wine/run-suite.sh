#!/usr/bin/env bash
# Runs one portable suite under Wine in the build's own Wine prefix:
# run-suite.sh <wine> <suite.exe> <prefix>. Wine's menu builder is off, so
# that nothing is written to the user's desktop entries.
set -euo pipefail
wine=$1; exe=$2; prefix=$3
export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
mkdir -p "$prefix"
exec timeout 600 "$wine" "$exe" --gtest_brief=1
