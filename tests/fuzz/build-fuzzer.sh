#!/bin/sh
# Builds a fuzzer with clang, AddressSanitizer and UBSan, outside the CMake
# build, and runs it:
#   tests/fuzz/build-fuzzer.sh [seconds] [record|convert]   (default 600, record)
# record:  the compressed frame record parser and decoder (needs only FFmpeg);
# convert: the converter's picture readers (needs only libjpeg and libpng).
# Findings and the grown corpus land in build/fuzz/<target>/; the seeds are
# tests/fuzz/corpus and tests/fuzz/convert-corpus.
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
seconds="${1:-600}"
target="${2:-record}"
out="$root/build/fuzz"
[ "$target" = record ] || out="$root/build/fuzz/$target"
mkdir -p "$out/corpus"
flags="-std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -I$root/src"
case "$target" in
record)
    clang++ $flags $(pkg-config --cflags libavcodec libavutil libswscale libavformat) \
        "$root"/src/media/*.cpp "$root"/src/store/*.cpp "$root/tests/fuzz/recordfuzz.cpp" \
        $(pkg-config --libs libavdevice libavformat libavcodec libswscale libavutil) \
        -o "$out/record_fuzzer"
    # Real Windows Media Video 9 records, when the legacy fixture and mdbtools
    # are at hand, give the fuzzer a start deep inside that decoder.
    store="$root/../shared/fixtures/legacy/2013年5月8日14时3分9秒--(1)57.Av"
    if [ -f "$store" ] && command -v mdb-export >/dev/null; then
        mdb-export -b hex "$store" D | sed -n 's/.*"\([0-9A-F]*\)".*/\1/p' | head -4 |
            xxd -r -p > "$out/corpus/legacy-first-four"
    fi
    cd "$out"
    exec ./record_fuzzer -max_total_time="$seconds" -max_len=200000 -rss_limit_mb=2048 \
        "$out/corpus" "$root/tests/fuzz/corpus"
    ;;
convert)
    readers="picture bmpcodec gifdecoder icodecoder jpegcodec pngcodec imagedecoder"
    sources=""
    for name in $readers; do sources="$sources $root/src/convert/$name.cpp"; done
    clang++ $flags $(pkg-config --cflags libjpeg libpng) $sources \
        "$root/tests/fuzz/convertfuzz.cpp" $(pkg-config --libs libjpeg libpng) \
        -o "$out/convert_fuzzer"
    cd "$out"
    exec ./convert_fuzzer -max_total_time="$seconds" -max_len=65536 -rss_limit_mb=2048 \
        "$out/corpus" "$root/tests/fuzz/convert-corpus"
    ;;
*)
    echo "unknown fuzz target: $target (record or convert)" >&2
    exit 2
    ;;
esac
