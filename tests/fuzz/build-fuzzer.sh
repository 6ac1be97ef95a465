#!/bin/sh
# Builds the record fuzzer with clang, AddressSanitizer and UBSan, outside the
# CMake build (the record code needs only FFmpeg), and runs it:
#   tests/fuzz/build-fuzzer.sh [seconds]      (default 600)
# Findings and the grown corpus land in build/fuzz/; tests/fuzz/corpus is the seed.
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
out="$root/build/fuzz"
mkdir -p "$out"
clang++ -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -I"$root/src" \
    $(pkg-config --cflags libavcodec libavutil libswscale libavformat) \
    "$root"/src/media/*.cpp "$root"/src/store/*.cpp "$root/tests/fuzz/recordfuzz.cpp" \
    $(pkg-config --libs libavdevice libavformat libavcodec libswscale libavutil) \
    -o "$out/record_fuzzer"
# Real Windows Media Video 9 records, when the legacy fixture and mdbtools
# are at hand, give the fuzzer a start deep inside that decoder.
mkdir -p "$out/corpus"
store="$root/../shared/fixtures/legacy/2013年5月8日14时3分9秒--(1)57.Av"
if [ -f "$store" ] && command -v mdb-export >/dev/null; then
    mdb-export -b hex "$store" D | sed -n 's/.*"\([0-9A-F]*\)".*/\1/p' | head -4 |
        xxd -r -p > "$out/corpus/legacy-first-four"
fi
cd "$out"
exec ./record_fuzzer -max_total_time="${1:-600}" -max_len=200000 -rss_limit_mb=2048 \
    "$out/corpus" "$root/tests/fuzz/corpus"
