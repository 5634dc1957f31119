#!/bin/sh
# Compare the Mills kernels of this tree with those of an earlier commit, bit
# for bit, on N random and chosen points per kernel and type (float, double):
#
#     tools/compare_mills_builds.sh REV [N]      # N defaults to 10^7
#
# The kernels of REV are compiled with their namespace, tables and entry
# points renamed, beside those of the tree, with the flags of the build.
# Prints per kernel the points whose results are bit-identical, those that
# changed from 0, inf or NaN to a finite nonzero value, and any other.
set -eu
rev=$1
n=${2:-10000000}
here=$(cd "$(dirname "$0")/.." && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/old/_kernels"
for f in _kernels/mills.cpp _kernels/mills.hpp _mills_coef.hpp; do
    git -C "$here" show "$rev:src/qarvel/$f" > "$tmp/old/$f"
done
flags="-std=c++17 -O2 -ffp-contract=off -fno-fast-math"
rename="-Dqarvel=qarvel_old -DC_Rrel=C_Rrel_old -DC_R1=C_R1_old -DC_R3=C_R3_old"
for e in MillsRatio MillsRatioDeriv1 MillsRatioDeriv3 MillsRatioRel_below1 MillsRatio_CF; do
    rename="$rename -Dqarvel_$e=old_qarvel_$e"
done
c++ $flags $rename -c "$tmp/old/_kernels/mills.cpp" -o "$tmp/old.o"
c++ $flags -c "$here/src/qarvel/_kernels/mills.cpp" -o "$tmp/new.o"
c++ $flags -I"$here/src/qarvel/_kernels" "$here/tools/compare_mills_builds.cpp" \
    "$tmp/old.o" "$tmp/new.o" -o "$tmp/compare"
"$tmp/compare" "$n" | grep -v "n=.*points"
