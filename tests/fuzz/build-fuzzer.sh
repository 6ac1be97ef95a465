#!/bin/sh
# Builds a fuzzer with clang, AddressSanitizer and UBSan, outside the CMake
# build, and runs it:
#   tests/fuzz/build-fuzzer.sh [seconds] [record|convert|online|ini|jet|avi]
# (default 600 seconds, record)
# record:  the compressed frame record parser and decoder (needs only FFmpeg);
# convert: the converter's picture readers (needs only libjpeg and libpng);
# online:  the address page, the update file and its signature (Qt, libsodium);
# ini:     the settings file reader and writer (Qt);
# jet:     the Jet store reader on edited legacy fixtures (mdbtools; the
#          fixtures in ../shared/fixtures/legacy);
# avi:     opening and reading AVI recordings as the AVI player does (Qt, FFmpeg).
# Findings and the grown corpus land in build/fuzz/<target>/; the seeds are
# tests/fuzz/corpus and tests/fuzz/<target>-corpus. Further libFuzzer options
# may follow the target, e.g. -jobs=1 or -max_len=4096.
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
seconds="${1:-600}"
target="${2:-record}"
[ $# -ge 2 ] && shift 2 || shift $#
out="$root/build/fuzz"
[ "$target" = record ] || out="$root/build/fuzz/$target"
mkdir -p "$out/corpus"
flags="-std=c++20 -O1 -g -fPIC -fsanitize=fuzzer,address,undefined -I$root/src"
qt() { pkg-config --cflags --libs "$@"; }
# Runs the fuzzer just built over its grown corpus and the kept seeds.
run() {
    name="$1"
    shift
    cd "$out"
    exec "./${name}_fuzzer" -max_total_time="$seconds" -rss_limit_mb=2048 "$@" \
        "$out/corpus" "$root/tests/fuzz/$name-corpus"
}
case "$target" in
record)
    clang++ $flags "$root"/src/media/*.cpp "$root"/src/store/framecodec.cpp \
        "$root"/src/store/framerecord.cpp "$root/src/core/errortext.cpp" \
        "$root/tests/fuzz/recordfuzz.cpp" \
        $(qt Qt6Core Qt6Network sqlite3 libavdevice libavformat libavcodec libswscale libavutil) \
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
        "$@" "$out/corpus" "$root/tests/fuzz/corpus"
    ;;
convert)
    readers="gifdecoder icodecoder jpegcodec pngcodec imagedecoder"
    sources="$root/src/media/picture.cpp $root/src/media/bitmap.cpp"
    for name in $readers; do sources="$sources $root/src/convert/$name.cpp"; done
    clang++ $flags $(pkg-config --cflags libjpeg libpng) $sources \
        "$root/tests/fuzz/convertfuzz.cpp" $(pkg-config --libs libjpeg libpng) $(qt Qt6Core) \
        -o "$out/convert_fuzzer"
    cd "$out"
    exec ./convert_fuzzer -max_total_time="$seconds" -max_len=65536 -rss_limit_mb=2048 \
        "$@" "$out/corpus" "$root/tests/fuzz/convert-corpus"
    ;;
online)
    src="$root/src"
    clang++ $flags "$root/tests/fuzz/onlinefuzz.cpp" "$src/core/gbk.cpp" "$src/core/errortext.cpp" \
        "$src/core/appstate.cpp" "$src/platform/trustedprogram.cpp" \
        "$src/online/httptext.cpp" "$src/online/httprequest.cpp" "$src/online/updatecheck.cpp" \
        "$src/online/updatesignature.cpp" "$src/online/weblinks.cpp" "$src/online/urlparts.cpp" \
        "$src/online/formencode.cpp" "$src/online/onlinesettings.cpp" \
        "$src/online/sharedcookiejar.cpp" "$src/online/uibridge.cpp" \
        "$src/core/messagebox.cpp" "$src/core/textutil.cpp" \
        $(qt Qt6Core Qt6Gui Qt6Widgets Qt6Network libsodium libavutil sqlite3) -o "$out/online_fuzzer"
    run online -max_len=4096 "$@"
    ;;
ini)
    clang++ $flags "$root/tests/fuzz/inifuzz.cpp" "$root/src/core/inifile.cpp" \
        "$root/src/core/gbk.cpp" $(qt Qt6Core) -o "$out/ini_fuzzer"
    run ini -max_len=16384 "$@"
    ;;
jet)
    clang++ $flags -DORVALO_FIXTURE_DIR="\"$root/../shared/fixtures/legacy/\"" \
        "$root/tests/fuzz/jetfuzz.cpp" "$root/src/store/jetstorereader.cpp" \
        "$root/src/store/framerecord.cpp" "$root/src/store/storetime.cpp" \
        $(pkg-config --cflags --libs libmdb glib-2.0) $(qt Qt6Core) -o "$out/jet_fuzzer"
    # libmdb reports damage on stderr; -close_fd_mask keeps the log readable.
    run jet -max_len=512 -close_fd_mask=2 "$@"
    ;;
avi)
    clang++ $flags "$root/tests/fuzz/avifuzz.cpp" "$root/src/playback/avireader.cpp" \
        "$root"/src/media/*.cpp "$root/src/core/errortext.cpp" \
        $(qt Qt6Core Qt6Gui Qt6Network sqlite3 libavdevice libavformat libavcodec libswscale libavutil) -o "$out/avi_fuzzer"
    run avi -max_len=16384 "$@"
    ;;
*)
    echo "unknown fuzz target: $target (record, convert, online, ini, jet or avi)" >&2
    exit 2
    ;;
esac
