#!/bin/sh
# Compare every kernel of this tree with those of an earlier commit, bit for
# bit, on N points per kernel and type (float, double):
#
#     tools/compare_builds.sh REV [N]      # N defaults to 10^7
#
# The kernel sources of REV are compiled beside those of the tree, with the
# flags of the build: REV's namespace and tables renamed by the preprocessor,
# its C entry points made local to its objects, so that both sets link into
# one driver (tools/compare_builds.cpp).  Where REV has the list of
# functions (_kernels/functions.hpp), every function of both lists that the
# driver has no comparison of its own for is compared too, walked from the
# two tables.  Prints per kernel the points whose
# results are bit-identical, those that changed in a way the driver names
# (a 0, inf or NaN that became finite and nonzero, ...), and any other.
set -eu
rev=$1
n=${2:-10000000}
here=$(cd "$(dirname "$0")/.." && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/old"
git -C "$here" archive "$rev" src/qarvel | tar -x -C "$tmp/old"
old=$tmp/old/src/qarvel
flags="-std=c++17 -O2 -ffp-contract=off -fno-fast-math"
# baseline x86-64, as meson.build states it
[ "$(uname -m)" = x86_64 ] && flags="$flags -march=x86-64 -mtune=generic"
rename="-Dqarvel=qarvel_old -DC_Rrel=C_Rrel_old -DC_R1=C_R1_old -DC_R3=C_R3_old"
objs=""
# REV's table of functions, if it has one, under a name of its own
rename="$rename -Dqarvel_Functions=old_qarvel_Functions"
for src in "$old"/_kernels/*.cpp; do
    o="$tmp/old_$(basename "$src" .cpp).o"
    c++ $flags $rename -c "$src" -o "$o"
    objcopy --wildcard --localize-symbol='qarvel_*' "$o"
    objs="$objs $o"
done
for src in "$here"/src/qarvel/_kernels/*.cpp; do
    o="$tmp/new_$(basename "$src" .cpp).o"
    c++ $flags -c "$src" -o "$o"
    objs="$objs $o"
done
# what REV has beyond the first kernels
has=""
grep -qs "NormLogCdf" "$old/_kernels/normal.hpp" && has="$has -DOLD_HAS_NORMAL"
grep -qs "PowRel" "$old/_kernels/relmeans.hpp" && has="$has -DOLD_HAS_RELMEANS"
cat "$old"/_kernels/truncnorm*.hpp | grep -qs "TruncNormLogMassGrad" && has="$has -DOLD_HAS_GRADIENT"
cat "$old"/_kernels/truncnorm*.hpp | grep -qs "TruncNormCdf" && has="$has -DOLD_HAS_DISTRIBUTION"
test -f "$old/_kernels/functions.cpp" && has="$has -DOLD_HAS_LIST"
c++ $flags $has -I"$here/src/qarvel/_kernels" "$here/tools/compare_builds.cpp" $objs -o "$tmp/compare"
"$tmp/compare" "$n"
