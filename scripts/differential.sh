#!/usr/bin/env bash
# The reader against Python's email package for as long as asked: batches of random letters
# (tests/message/python/random_letters.py), each read by the reader and by Python, text parts,
# attachment bytes, decoded subjects and the text shown compared. Differing seeds are printed
# with where they part.
#   scripts/differential.sh [seconds] [first seed]     default 600 seconds from seed 100000
# Uses the test build in build/test (message_python_peer_test must be built).
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-600}
seed=${2:-100000}
batch=500
program=$(find build/test -type f -name message_python_peer_test | head -1)
if [ -z "$program" ]; then
    echo "build message_python_peer_test in build/test first" >&2
    exit 1
fi
export VELMORANT_SOURCE_DIR=$PWD

letters=0
differing=0
end=$((SECONDS + seconds))
while [ "$SECONDS" -lt "$end" ]; do
    output=$(VELMORANT_DIFFERENTIAL_SEEDS="$seed:$batch" "$program" \
        --gtest_filter='PythonDifferential.*' 2>&1 || true)
    summary=$(grep -a '^differential:' <<<"$output" || true)
    if [ -z "$summary" ]; then
        echo "$output" | tail -20 >&2
        echo "batch from seed $seed did not finish" >&2
        exit 1
    fi
    grep -a -A4 '^seed [0-9]* differs' <<<"$output" || true
    letters=$((letters + batch))
    differing=$((differing + $(sed -E 's/.* ([0-9]+) differing/\1/' <<<"$summary")))
    seed=$((seed + batch))
done
echo "$letters letters, $differing differing (seeds up to $((seed - 1)))"
[ "$differing" -eq 0 ]
