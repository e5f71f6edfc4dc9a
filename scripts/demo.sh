#!/usr/bin/env bash
# The demo mailbox of `scripts/run.sh --demo`, without the window: test mail servers of its own,
# one box filled with the letters of scripts/demo/letters/, and a data folder whose settings
# point at those servers and whose rules pick the requests among the letters.
#
#   scripts/demo.sh setup DIR TOOL    start the servers (state in DIR/servers), fill box01, make
#                                     the data folder DIR/data (an earlier one is replaced)
#   scripts/demo.sh stop DIR          stop the servers; DIR/data stays for a look
#   scripts/demo.sh fill SERVERS BOX DATA TOOL
#                                     fill box BOX (01 to 32) of servers already running for the
#                                     folder SERVERS (scripts/mail-servers.sh), and make the data
#                                     folder DATA for that box
#
# TOOL is the built velmorant-demo-data, which writes the settings (the password protected by
# the user's key, as the settings dialog saves it), the rules and the demo marker. The letters
# are put into the box in the order of their file names; the box is emptied first. setup needs
# root (the mail servers do); a data folder is replaced only when it is a demo folder itself.
set -euo pipefail

readonly SOURCE_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
readonly MAIL_SERVERS=$SOURCE_DIR/scripts/mail-servers.sh
readonly LETTERS=$SOURCE_DIR/scripts/demo/letters
readonly MARKER=.velmorant-demo

die() {
    echo "demo: $*" >&2
    exit 1
}

usage() {
    sed -n '5,12p' "$0" | sed 's/^# \{0,1\}//' >&2
    exit 2
}

# Removes the data folder when it is a demo folder (or empty); refuses any other folder, so a
# mistaken path never takes a user's own data with it.
remove_data_folder() {
    local data=$1
    [ -e "$data" ] || return 0
    [ -d "$data" ] && [ ! -L "$data" ] || die "$data is no folder"
    if [ -f "$data/$MARKER" ] || [ -z "$(ls -A "$data")" ]; then
        rm -rf "$data"
    else
        die "$data holds files but is no demo folder ($MARKER is missing); it stays as it is"
    fi
}

fill() {
    local servers=$1 box=$2 data=$3 tool=$4 letter
    [[ $box =~ ^[0-9][0-9]$ ]] || die "BOX is two digits, 01 to 32, not \"$box\""
    [ -x "$tool" ] || die "no velmorant-demo-data at $tool (build it first)"
    [ -f "$servers/env" ] || die "no mail servers are running for $servers"
    local user=box$box
    bash "$MAIL_SERVERS" clear "$servers" "$user"
    for letter in "$LETTERS"/*.eml; do
        bash "$MAIL_SERVERS" deliver "$servers" "$user" "$letter"
    done
    remove_data_folder "$data"
    mkdir -p "$(dirname "$data")"
    (
        # shellcheck source=/dev/null
        source "$servers/env"
        printf '%s\n' "$MAIL_PASSWORD" |
            "$tool" "$data" "$MAIL_HOST" "$POP3_PORT" "$SMTP_PORT" "$user"
    )
}

setup() {
    local dir=$1 tool=$2
    [ "$(id -u)" -eq 0 ] || die "the test mail servers need root: run this as root"
    mkdir -p "$dir/servers"
    bash "$MAIL_SERVERS" start "$dir/servers"
    if ! fill "$dir/servers" 01 "$dir/data" "$tool"; then
        bash "$MAIL_SERVERS" stop "$dir/servers"
        die "the demo could not be set up; its servers are stopped again"
    fi
}

stop() {
    local dir=$1
    [ -d "$dir/servers" ] || return 0
    bash "$MAIL_SERVERS" stop "$dir/servers"
}

[ $# -ge 2 ] || usage
case $1 in
setup) [ $# -eq 3 ] || usage; setup "$2" "$3" ;;
stop) [ $# -eq 2 ] || usage; stop "$2" ;;
fill) [ $# -eq 5 ] || usage; fill "$2" "$3" "$4" "$5" ;;
*) usage ;;
esac
