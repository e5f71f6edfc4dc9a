#!/usr/bin/env bash
# Builds Velmorant (release) and starts it. Its data files live beside the executable, in
# build/release/app/.
#
#   scripts/run.sh [OPTIONS...]   the program on your own data, with the options given
#   scripts/run.sh --demo         the program on the demo mailbox (as root): test mail servers
#                                 of its own on loopback, one box filled with about twenty
#                                 letters, and the data folder build/demo/data/ whose settings and
#                                 rules point at them (scripts/demo.sh). Closing the window stops
#                                 the servers; the data folder stays until the next --demo.
set -euo pipefail
cd "$(dirname "$0")/.."

demo=
if [ "${1:-}" = --demo ]; then
    demo=yes
    shift
    if [ "$(id -u)" -ne 0 ]; then
        echo "scripts/run.sh --demo starts test mail servers (Dovecot and Postfix) on loopback," \
            "which needs root: run it as root." >&2
        exit 1
    fi
fi

scripts/install-deps.sh ${demo:+demo}
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMORANT_TESTS=OFF -DVELMORANT_BENCH=OFF
cmake --build build/release --target velmorant ${demo:+velmorant-demo-data}

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "No display: set DISPLAY (X11) or WAYLAND_DISPLAY to show the main window." >&2
    exit 1
fi
if [ -z "$demo" ]; then
    exec build/release/app/velmorant "$@"
fi

demo_dir=$PWD/build/demo
data=$demo_dir/data
stop_demo() { scripts/demo.sh stop "$demo_dir"; }
trap stop_demo EXIT
trap 'exit 130' INT TERM HUP
scripts/demo.sh setup "$demo_dir" build/release/app/velmorant-demo-data
# The program keeps its data beside its executable, so a link to it in the data folder runs it
# on the demo's data and never on yours.
ln -f build/release/app/velmorant "$data/velmorant" 2>/dev/null ||
    cp build/release/app/velmorant "$data/velmorant"
ca_file=$(sed -n 's/^MAIL_CA_FILE=//p' "$demo_dir/servers/env")

cat <<MESSAGE
The demo mailbox is ready: box01 on test mail servers of this machine holds 20 letters, 15 of
them requests ("Заявка" in the subject), some with attachments. The window works on the data
folder $data/.
Press "Читать заголовки" to list the letters, then "Обработка писем": the requests' fields
(Имя, Телефон, Город) go into the workbook Заявки.xlsx there, their attachments into Attach/
there, and the requests are deleted on the server; the other letters stay.
Closing the window stops the test mail servers.
MESSAGE
status=0
SSL_CERT_FILE=$ca_file "$data/velmorant" "$@" || status=$?
exit $status
