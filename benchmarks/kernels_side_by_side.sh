#!/bin/sh
# The divided-difference kernels of earlier commits beside those of this
# tree, timed in one program on the same inputs:
#
#     benchmarks/kernels_side_by_side.sh [REV ...]     # default: f921300 a8a0850
#     ONLY=dd_cf benchmarks/kernels_side_by_side.sh    # the calls whose text has dd_cf
#
# Each revision's kernel sources (and this tree's) are compiled with the
# flags of the release build into objects of their own, the namespace and
# coefficient tables renamed by the preprocessor and the C entry points made
# local, so that all link into one driver (kernels_side_by_side.cpp).  The
# driver times every call on 10^6 points, in blocks of 10^4 timed 7 times
# each with the builds interleaved, and prints the sum of the blocks' best
# times in ns per element, with each column's ratio to the first revision.
# A report, never a failure.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
[ $# -gt 0 ] || set -- f921300 a8a0850
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
flags="-std=c++17 -O3 -ffp-contract=off -fno-fast-math -fPIC"
objs=""
names=""
i=0
build() {   # build SRCDIR INDEX
    for src in "$1"/_kernels/mills.cpp "$1"/_kernels/symdiff.cpp; do
        o="$tmp/r$2_$(basename "$src" .cpp).o"
        ${CXX:-c++} $flags -Dqarvel=qarvel_r$2 -DC_Rrel=C_Rrel_r$2 -DC_R1=C_R1_r$2 -DC_R3=C_R3_r$2 \
            -c "$src" -o "$o"
        objcopy --wildcard --localize-symbol='qarvel_*' "$o"
        objs="$objs $o"
    done
}
for rev in "$@"; do
    mkdir -p "$tmp/src$i"
    git -C "$here" archive "$rev" src/qarvel | tar -x -C "$tmp/src$i"
    build "$tmp/src$i/src/qarvel" $i
    names="$names $(git -C "$here" rev-parse --short "$rev")"
    i=$((i + 1))
done
build "$here/src/qarvel" $i
names="$names tree"
i=$((i + 1))
${CXX:-c++} $flags -DNREV=$i "$here/benchmarks/kernels_side_by_side.cpp" $objs -o "$tmp/side"
"$tmp/side" $names
