#!/usr/bin/env bash
# Builds the reader and writer benchmarks (release build) and runs them: the public letters
# startrek.eml and xamarin3.eml and a generated letter with one 200 MiB base64 attachment, each
# read with every attachment decoded into a file by Velmorant's reader and by GMime 3 in the same
# run, and by Python's email package; the peak resident memory of reading the 200 MiB letter;
# and the writer with a 100 MiB attachment into a handler that discards the bytes.
#   bench/message/reader-run.sh [benchmark options...]   (build folder: $VELMORANT_BENCH_BUILD, build/bench)
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${VELMORANT_BENCH_BUILD:-build/bench}
letters=${VELMORANT_BENCH_DATA:-$PWD/tests/message/letters/public}

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMORANT_TESTS=OFF >/dev/null
cmake --build "$build" -j2 --target message_reader_bench message_reader_memory >/dev/null

data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT
# The large letter as a POP3 server sends it: CR LF line ends and the final ".".
{
    printf 'From: sender@example.ru\r\nTo: office@example.ru\r\nSubject: Large file\r\n'
    printf 'MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary="big-boundary"\r\n\r\n'
    printf -- '--big-boundary\r\nContent-Type: text/plain\r\n\r\nThe file is attached.\r\n'
    printf -- '--big-boundary\r\nContent-Type: application/octet-stream; name="big.bin"\r\n'
    printf 'Content-Transfer-Encoding: base64\r\n'
    printf 'Content-Disposition: attachment; filename="big.bin"\r\n\r\n'
    head -c $((200 * 1024 * 1024)) /dev/urandom | base64 -w 76 | sed 's/$/\r/'
    printf -- '--big-boundary--\r\n.\r\n'
} >"$data/big-200MiB.eml"
head -c $((100 * 1024 * 1024)) /dev/urandom >"$data/attachment-100MiB.bin"
# Written back now, so the disk is quiet while the content files of the runs are made.
sync

export TMPDIR="$data"
VELMORANT_BENCH_LETTERS="$letters/startrek.eml:$letters/xamarin3.eml:$data/big-200MiB.eml" \
VELMORANT_BENCH_WRITE_ATTACHMENT="$data/attachment-100MiB.bin" \
    "$build/bench/message/message_reader_bench" --benchmark_counters_tabular=true "$@"

echo
echo "Reading the 200 MiB letter alone:"
"$build/bench/message/message_reader_memory" "$data/big-200MiB.eml"

echo
for letter in "$letters/startrek.eml" "$letters/xamarin3.eml"; do
    /usr/bin/python3 bench/message/python_read.py "$letter" 5
done
/usr/bin/python3 bench/message/python_read.py "$data/big-200MiB.eml" 1
