#!/usr/bin/env bash
# Runs one portable suite under Wine in the build's own Wine prefix.
set -euo pipefail
exe=$1; prefix=$2
export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
mkdir -p "$prefix"
exec timeout 600 wine "$exe" --gtest_brief=1
