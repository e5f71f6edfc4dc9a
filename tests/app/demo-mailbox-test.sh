#!/usr/bin/env bash
# The demo mailbox of `scripts/run.sh --demo` without a display: scripts/demo.sh fills box 27 of
# the test mail servers and makes a data folder for it, the built program's unattended run
# (velmorant --process) works on that folder, and demo_mailbox_check.py checks the workbook cell
# by cell, the saved attachments and the letters left on the server.
#   demo-mailbox-test.sh PROGRAM DEMO-DATA-TOOL MAIL-SERVERS-DIR
set -euo pipefail

program=$1
tool=$2
servers=$3
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
readonly box=27
work=$(mktemp -d)
cleanup() {
    bash "$source_dir/scripts/mail-servers.sh" clear "$servers" "box$box" || true
    rm -rf "$work"
}
trap cleanup EXIT
# The password key of this test's own, never the user's.
export XDG_DATA_HOME=$work/xdg
unset DISPLAY WAYLAND_DISPLAY

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# A folder that holds files and is no demo folder is never replaced.
mkdir "$work/own"
echo "mine" >"$work/own/MailConnext.txt"
if bash "$source_dir/scripts/demo.sh" fill "$servers" "$box" "$work/own" "$tool" 2>"$work/err"; then
    fail "demo.sh fill replaced a folder that is no demo folder"
fi
[ "$(cat "$work/own/MailConnext.txt")" = mine ] || fail "demo.sh fill changed a folder of the user"
grep -q "no demo folder" "$work/err" || fail "demo.sh fill said: $(cat "$work/err")"

data=$work/demo/data
bash "$source_dir/scripts/demo.sh" fill "$servers" "$box" "$data" "$tool"
# Once more over a run's leftovers: the folder is replaced whole.
touch "$data/Заявки.xlsx"
bash "$source_dir/scripts/demo.sh" fill "$servers" "$box" "$data" "$tool"
[ ! -e "$data/Заявки.xlsx" ] || fail "a second fill left the earlier workbook"

# shellcheck source=/dev/null
source "$servers/env"
[ -f "$data/.velmorant-demo" ] || fail "no demo marker in $data"
[ "$(stat -c %a "$data/MailConnext.txt")" = 600 ] || fail "MailConnext.txt is not mode 0600"
! grep -q "$MAIL_PASSWORD" "$data/MailConnext.txt" || fail "the password stands in the clear"
[ -f "$XDG_DATA_HOME/velmorant/secret.key" ] || fail "the password was not protected by a key"

status=0
SSL_CERT_FILE=$MAIL_CA_FILE "$program" --process "$data" >"$work/out" 2>"$work/err" || status=$?
cat "$work/err"
[ "$status" -eq 0 ] || fail "velmorant --process ended with status $status"
grep -q "^Итог: писем на сервере 20, отобрано 15, записано в книгу 15, оставлено на сервере 0.$" \
    "$work/err" || fail "the run's summary is not that of the demo's 20 letters"

/usr/bin/python3 "$(dirname "$0")/demo_mailbox_check.py" "$source_dir/scripts/demo/letters" \
    "$data" "$MAILDIR_ROOT/box$box/Maildir"
