# Sourced by vs-python.sh and map-run.sh: builds processing_window_bench in the release build
# ($BUILD, default build/bench), makes a work folder, starts the test mail servers and an Xvfb,
# and exports what both sides need (DISPLAY with the xcb platform, the test CA, a key folder of
# the bench's own for the saved password). Everything is stopped and removed at exit, after the
# caller's own clean-up (the function on_exit, when it defines one).
# Sets: root, build, program, here, python, work, servers and the servers' env (MAIL_HOST,
# POP3_PORT, SMTP_PORT, MAIL_PASSWORD, MAIL_CA_FILE, MAILDIR_ROOT, MAIL_UID, MAIL_GID).
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=${BUILD:-$root/build/bench}
here=$root/bench/processing
python=/usr/bin/python3

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMORANT_TESTS=OFF >/dev/null
cmake --build "$build" -j2 --target processing_window_bench >/dev/null
program=$(realpath "$build/bench/processing/processing_window_bench")

work=$(mktemp -d /tmp/velmorant-window-bench.XXXXXX)
chmod 755 "$work"
servers=$work/servers
xvfb=
window_env_cleanup() {
    if declare -F on_exit >/dev/null; then on_exit || true; fi
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
    bash "$root/scripts/mail-servers.sh" stop "$servers" >/dev/null 2>&1 || true
    rm -rf "$work"
}
trap window_env_cleanup EXIT
bash "$root/scripts/mail-servers.sh" start "$servers" >/dev/null
# shellcheck source=/dev/null
. "$servers/env"

Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb=$!
for ((tries = 0; tries < 100; tries++)); do
    [ -s "$work/display" ] && break
    sleep 0.1
done
display=$(cat "$work/display")
[ -n "$display" ] || { echo "Xvfb did not start (see $work/xvfb.log)" >&2; exit 1; }

export DISPLAY=:$display QT_QPA_PLATFORM=xcb TZ=UTC LANG=ru_RU.UTF-8
export SSL_CERT_FILE=$MAIL_CA_FILE
unset SSL_CERT_DIR
# The key that protects the saved password is the bench's own, not the user's.
export XDG_DATA_HOME=$work/xdg
export XDG_RUNTIME_DIR=$work/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"

# Empties the box and puts COUNT benchmark letters into it.
deliver() { # BOX COUNT
    bash "$root/scripts/mail-servers.sh" clear "$servers" "$1"
    $python "$here/letters.py" deliver "$MAILDIR_ROOT/$1/Maildir" "$2" "$MAIL_UID" "$MAIL_GID"
}

# The program's arguments for COUNT letters in BOX, data folder DATA, RUNS runs.
window_bench_arguments() { # BOX COUNT DATA RUNS
    printf '%s\0' --folder "$3" --host "$MAIL_HOST" --port "$POP3_PORT" \
        --smtp-port "$SMTP_PORT" --user "$1" --password "$MAIL_PASSWORD" \
        --maildir "$MAILDIR_ROOT/$1/Maildir" --letters "$2" --runs "$4" \
        --deliver "$python $here/letters.py deliver $MAILDIR_ROOT/$1/Maildir $2 $MAIL_UID $MAIL_GID"
}
