#!/usr/bin/env bash
# Runs the built program with each option of its own and with bad ones, with no display at all,
# and checks what it prints, where, and its exit status.
#   command-line-program-test.sh PROGRAM VERSION
set -uo pipefail

program=$1
version=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# Runs the program with the arguments; leaves status, out and err.
run() {
    "$program" "$@" >"$work/out" 2>"$work/err"
    status=$?
    out=$(cat "$work/out")
    err=$(cat "$work/err")
}

# expect STATUS OUT-PATTERN ERR-PATTERN ARGUMENTS...   (patterns as for [[ == ]], "" for empty)
expect() {
    local want_status=$1 want_out=$2 want_err=$3
    shift 3
    run "$@"
    local shown="velmorant $*"
    [ "$status" -eq "$want_status" ] || fail "$shown: exit status $status, expected $want_status"
    if [ -z "$want_out" ]; then
        [ -z "$out" ] || fail "$shown: printed on stdout: $out"
    elif [[ $out != $want_out ]]; then
        fail "$shown: stdout is \"$out\""
    fi
    if [ -z "$want_err" ]; then
        [ -z "$err" ] || fail "$shown: printed on stderr: $err"
    elif [[ $err != $want_err ]]; then
        fail "$shown: stderr is \"$err\""
    fi
}

usage='*Использование: velmorant \[--data-folder | --help | --install-timer МИНУТЫ | --process \[ПАПКА\] | --remove-timer | --version\]*'
expect 0 "Velmorant, версия $version" "" --version
expect 0 "Использование: velmorant*--data-folder*--help*--install-timer*--process*--remove-timer*--version*" "" --help
expect 64 "" "velmorant: неизвестный параметр «--bogus»$usage" --bogus
expect 64 "" "velmorant: лишний аргумент «folder»$usage" folder
expect 64 "" "*нельзя сочетать*$usage" --help --version

expect 64 "" "*«--install-timer» — целое число от 1 до 1440, а не «often»*$usage" --install-timer often

# The processing run needs no display and no servers to say what it lacks; stdout stays empty.
expect 66 "" "velmorant: папка $work/missing не найдена." --process "$work/missing"
mkdir "$work/data"
expect 78 "" "velmorant: в папке $work/data/ нет файла настроек MailConnext.txt.*" --process "$work/data"
printf 'localhost\r\n110\r\nlocalhost\r\n25\r\nuser\r\n\r\n\r\n' >"$work/data/MailConnext.txt"
expect 78 "" "Не все поля для соединения с почтовым сервером указаны! Не заданы: пароль*" --process "$work/data"
[ ! -e "$work/data/.velmorant-run.lock" ] || fail "--process locked a folder it did not process"

# A build's program keeps its data beside itself and makes nothing there to say so.
before=$(ls -A "$(dirname "$program")" | sort)
expect 0 "$(cd "$(dirname "$program")" && pwd -P)" "" --data-folder
after=$(ls -A "$(dirname "$program")" | sort)
[ "$before" = "$after" ] || fail "--data-folder changed the program's folder"

if [ "$failures" -ne 0 ]; then
    echo "$failures checks failed" >&2
    exit 1
fi
echo "the program's command line works without a display"
