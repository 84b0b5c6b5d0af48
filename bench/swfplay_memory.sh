#!/bin/sh
# Peak memory of swfplay on a generated movie of about 10 MB, against its decompressed size.
# Usage: bench/swfplay_memory.sh BUILD_DIR [MB] [WxH]   (BUILD_DIR e.g. build/native)
set -e
build=${1:?build folder}
mb=${2:-10}
size=${3:-640x360}
movie=$(mktemp /tmp/swfplay_memory.XXXXXX.swf)
trap 'rm -f "$movie"' EXIT
"$build/tools/swfgen/swfgen" big "$movie" "$mb"
# bytes 4..7 of the header: the decompressed length
length=$(od -An -tu4 -j4 -N4 "$movie" | tr -d ' ')
peak=$(/usr/bin/time -f %M "$build/tools/swfplay/swfplay" --frames 30 --size "$size" "$movie" 2>&1 >/dev/null | tail -1)
echo "decompressed $length bytes, peak resident $((peak * 1024)) bytes at $size:" \
     "$(awk -v p="$peak" -v l="$length" 'BEGIN { printf "%.2f", p * 1024 / l }') x"
