#!/usr/bin/env bash
# Test mail servers on loopback: Dovecot for POP3 and Postfix for SMTP, with their state, logs
# and a test certificate authority in a private folder of their own.
#
#   scripts/mail-servers.sh start DIR         start both (stopping what an earlier start left)
#   scripts/mail-servers.sh stop DIR          stop both and remove their state
#   scripts/mail-servers.sh deliver DIR USER FILE   put the letter FILE into USER's Maildir
#   scripts/mail-servers.sh list DIR USER     the letters in USER's Maildir, one path a line
#   scripts/mail-servers.sh clear DIR USER    empty USER's Maildir
#
# DIR is the caller's folder and may lie where no other user can enter (a clone in a home
# folder of mode 0700). The servers' users (dovecot, postfix, the Maildirs' owner) must reach
# their state, so it lives in a folder made for each start under /tmp (removed at stop); DIR/state
# names it. Other users may pass through that folder but not list it, and each file in it is
# open only to the user that needs it: the server key and the password file to root (and
# Dovecot's group), the Maildirs to their owner, the authentication socket to Postfix. After start, DIR/env holds shell assignments for the clients:
#   MAIL_HOST        localhost (the server certificate names localhost, 127.0.0.1 and ::1)
#   POP3_PORT        POP3, plain text with STLS
#   POP3S_PORT       POP3 over TLS from the connect on
#   SMTP_PORT        SMTP, plain text with STARTTLS
#   SMTPS_PORT       SMTP over TLS from the connect on
#   MAIL_CA_FILE     the test certificate authority (for SSL_CERT_FILE)
#   MAIL_DOMAIN      velmorant.test; users box01 to box32 are boxNN@velmorant.test
#   MAIL_PASSWORD    the password of every box
#   MAILDIR_ROOT     USER's Maildir is MAILDIR_ROOT/USER/Maildir
#   MAIL_UID, MAIL_GID  the owner a letter put straight into a Maildir must have
#
# Postfix accepts mail for the boxes of velmorant.test only (an unknown box is refused at
# RCPT) and delivers it into the same Maildirs Dovecot serves; nothing is relayed anywhere.
# SMTP authentication (AUTH LOGIN and PLAIN) goes through Dovecot. Ports are chosen free at
# start, so several folders can run servers side by side. Needs root (Postfix's master does).
#
# Stop signals only processes this script started: DIR/owned records each server's process id
# with its start time and command line (which names the start's own state folder), and a
# process is signalled only while all three still match.
set -euo pipefail

readonly DOMAIN=velmorant.test
readonly BOXES=32
# The owner of the Maildirs, for both Dovecot's mail processes and Postfix's virtual delivery.
readonly MAIL_UID=65534 MAIL_GID=65534
readonly SOURCE_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

die() {
    echo "mail-servers: $*" >&2
    exit 1
}

usage() {
    sed -n '2,10p' "$0" | sed 's/^# \{0,1\}//' >&2
    exit 2
}

# Free loopback TCP ports, as many as asked, all different.
free_ports() {
    python3 - "$1" <<'EOF'
import socket, sys
sockets = []
for _ in range(int(sys.argv[1])):
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    sockets.append(s)
print(" ".join(str(s.getsockname()[1]) for s in sockets))
EOF
}

# Waits until something listens on the loopback port.
wait_for_port() {
    local port=$1 name=$2 tries
    for ((tries = 0; tries < 100; tries++)); do
        if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
            return 0
        fi
        sleep 0.1
    done
    die "$name did not start listening on port $port (see $dir/logs)"
}

box_name() { printf 'box%02d' "$1"; }

maildir_of() {
    local user=$1
    if ! [[ $user =~ ^box([0-9][0-9])$ ]] || ((10#${BASH_REMATCH[1]} < 1 || 10#${BASH_REMATCH[1]} > BOXES)); then
        die "unknown user \"$user\" (box01 to box$(printf %02d $BOXES))"
    fi
    echo "$dir/mail/$user/Maildir"
}

# The start time of a process, in clock ticks since boot (field 22 of /proc/PID/stat, counted
# after the command name, which may hold blanks and parentheses).
process_start_time() {
    local stat
    stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
    stat=${stat##*) }
    set -- $stat
    echo "${20}"
}

process_command_line() {
    tr '\0' ' ' <"/proc/$1/cmdline" 2>/dev/null
}

# True while the process is the one recorded: same start time, and a command line that still
# holds the marker (the start's own configuration path).
process_is_ours() {
    local pid=$1 start=$2 marker=$3 now
    [[ $pid =~ ^[0-9]+$ ]] || return 1
    # An empty marker is in every command line.
    [ -n "$marker" ] || return 1
    now=$(process_start_time "$pid") || return 1
    [ "$now" = "$start" ] || return 1
    [[ "$(process_command_line "$pid")" == *"$marker"* ]]
}

# Records the server whose process id its own pid file holds, once its command line is seen to
# carry the marker; waits a little for the pid file to appear.
record_server() {
    local pid_file=$1 marker=$2 name=$3 pid="" start tries
    [ -n "$marker" ] || die "no marker to recognise $name by"
    for ((tries = 0; tries < 100; tries++)); do
        pid=$(tr -d ' \n' 2>/dev/null <"$pid_file" || true)
        if [[ $pid =~ ^[0-9]+$ ]] && start=$(process_start_time "$pid") &&
            [[ "$(process_command_line "$pid")" == *"$marker"* ]]; then
            printf '%s %s %s\n' "$pid" "$start" "$marker" >>"$DIR/owned"
            return 0
        fi
        sleep 0.1
    done
    die "$name started, but no process of this start was found through $pid_file"
}

# Stops every recorded server that is still the process recorded, then forgets the records.
stop_recorded_servers() {
    local pid start marker tries
    [ -f "$DIR/owned" ] || return 0
    while read -r pid start marker; do
        process_is_ours "$pid" "$start" "$marker" || continue
        kill "$pid" 2>/dev/null || true
        for ((tries = 0; tries < 100; tries++)); do
            process_is_ours "$pid" "$start" "$marker" || break
            sleep 0.1
        done
        if process_is_ours "$pid" "$start" "$marker"; then
            kill -9 "$pid" 2>/dev/null || true
        fi
    done <"$DIR/owned"
    rm -f "$DIR/owned"
}

write_dovecot_config() {
    mkdir -p "$dir/dovecot/run" "$dir/dovecot/state"
    local users="$dir/dovecot/users" i
    # Made private before the passwords go in.
    (umask 077 && : >"$users")
    chown root:dovecot "$users"
    chmod 640 "$users"
    for ((i = 1; i <= BOXES; i++)); do
        echo "$(box_name "$i"):{PLAIN}$password::::" >>"$users"
    done
    cat >"$dir/dovecot/dovecot.conf" <<EOF
base_dir = $dir/dovecot/run
state_dir = $dir/dovecot/state
instance_name = velmorant-$POP3_PORT
log_path = $dir/logs/dovecot.log
protocols = pop3
listen = 127.0.0.1
shutdown_clients = yes

ssl = yes
ssl_cert = <$dir/tls/server.pem
ssl_key = <$dir/tls/server.key
ssl_dh = </usr/share/dovecot/dh.pem
# Plain USER/PASS stays allowed on the plain port: the clients must also work without TLS.
disable_plaintext_auth = no
auth_mechanisms = plain login
# Tests try wrong passwords on purpose: no delay for a failure, and no growing penalty for
# every later sign-in from loopback (trusted clients are exempt from it).
auth_failure_delay = 0
login_trusted_networks = 127.0.0.0/8

passdb {
  driver = passwd-file
  args = scheme=PLAIN username_format=%n $users
}
userdb {
  driver = static
  args = uid=$MAIL_UID gid=$MAIL_GID home=$dir/mail/%n
}
mail_location = maildir:$dir/mail/%n/Maildir
first_valid_uid = $MAIL_UID
last_valid_uid = $MAIL_UID
first_valid_gid = $MAIL_GID
last_valid_gid = $MAIL_GID
pop3_uidl_format = %08Xu%08Xv

service pop3-login {
  inet_listener pop3 {
    address = 127.0.0.1
    port = $POP3_PORT
  }
  inet_listener pop3s {
    address = 127.0.0.1
    port = $POP3S_PORT
    ssl = yes
  }
}
service auth {
  unix_listener auth-postfix {
    mode = 0600
    user = postfix
    group = postfix
  }
}
service stats {
  unix_listener stats-reader {
    mode = 0600
  }
  unix_listener stats-writer {
    mode = 0666
  }
}
EOF
}

write_postfix_config() {
    local etc="$dir/postfix/etc" i
    mkdir -p "$etc" "$dir/postfix/queue" "$dir/postfix/data"
    chown postfix "$dir/postfix/data"
    : >"$etc/vmailbox"
    for ((i = 1; i <= BOXES; i++)); do
        echo "$(box_name "$i")@$DOMAIN $(box_name "$i")/Maildir/" >>"$etc/vmailbox"
    done
    cat >"$etc/main.cf" <<EOF
compatibility_level = 3.6
queue_directory = $dir/postfix/queue
data_directory = $dir/postfix/data
command_directory = /usr/sbin
daemon_directory = /usr/lib/postfix/sbin
meta_directory = /etc/postfix
shlib_directory = /usr/lib/postfix
mail_owner = postfix
setgid_group = postdrop
maillog_file = $dir/logs/postfix.log
maillog_file_prefixes = $dir/logs
syslog_name = velmorant-postfix

myhostname = mail.$DOMAIN
mydomain = $DOMAIN
mydestination =
inet_interfaces = loopback-only
inet_protocols = ipv4
mynetworks = 127.0.0.0/8
alias_maps =
alias_database =
local_recipient_maps =
biff = no
smtputf8_enable = no
# Nothing leaves the test server.
default_transport = error:this test server delivers to $DOMAIN only
relay_transport = error:this test server delivers to $DOMAIN only

virtual_mailbox_domains = $DOMAIN
virtual_mailbox_base = $dir/mail
virtual_mailbox_maps = texthash:$etc/vmailbox
virtual_uid_maps = static:$MAIL_UID
virtual_gid_maps = static:$MAIL_GID
virtual_minimum_uid = 100
smtpd_reject_unlisted_recipient = yes
smtpd_relay_restrictions = permit_mynetworks, permit_sasl_authenticated, reject_unauth_destination

smtpd_sasl_auth_enable = yes
smtpd_sasl_type = dovecot
smtpd_sasl_path = $dir/dovecot/run/auth-postfix
smtpd_tls_cert_file = $dir/tls/server.pem
smtpd_tls_key_file = $dir/tls/server.key
smtpd_tls_security_level = may
smtpd_tls_auth_only = no
# The tests send a few hundred letters in a burst.
smtpd_client_connection_rate_limit = 0
smtpd_client_message_rate_limit = 0
smtpd_error_sleep_time = 0
smtpd_soft_error_limit = 100
smtpd_hard_error_limit = 200
EOF
    # No service runs chrooted: the queue holds no copy of the system files a chroot needs.
    cat >"$etc/master.cf" <<EOF
127.0.0.1:$SMTP_PORT inet n - n - - smtpd
127.0.0.1:$SMTPS_PORT inet n - n - - smtpd
  -o smtpd_tls_wrappermode=yes
  -o smtpd_tls_security_level=encrypt
pickup    unix  n       -       n       60      1       pickup
cleanup   unix  n       -       n       -       0       cleanup
qmgr      unix  n       -       n       1       1       qmgr
tlsmgr    unix  -       -       n       1000?   1       tlsmgr
rewrite   unix  -       -       n       -       -       trivial-rewrite
bounce    unix  -       -       n       -       0       bounce
defer     unix  -       -       n       -       0       bounce
trace     unix  -       -       n       -       0       bounce
verify    unix  -       -       n       -       1       verify
flush     unix  n       -       n       1000?   0       flush
proxymap  unix  -       -       n       -       -       proxymap
proxywrite unix -       -       n       -       1       proxymap
smtp      unix  -       -       n       -       -       smtp
relay     unix  -       -       n       -       -       smtp
showq     unix  n       -       n       -       -       showq
error     unix  -       -       n       -       -       error
retry     unix  -       -       n       -       -       error
discard   unix  -       -       n       -       -       discard
local     unix  -       n       n       -       -       local
virtual   unix  -       n       n       -       -       virtual
lmtp      unix  -       -       n       -       -       lmtp
anvil     unix  -       -       n       -       1       anvil
scache    unix  -       -       n       -       1       scache
postlog   unix-dgram n  -       n       -       1       postlogd
EOF
}

make_maildirs() {
    local i box
    for ((i = 1; i <= BOXES; i++)); do
        box=$(box_name "$i")
        mkdir -p "$dir/mail/$box/Maildir/"{cur,new,tmp}
    done
    # Before any server runs, so that nobody else can have put a link there yet.
    chown -R "$MAIL_UID:$MAIL_GID" "$dir/mail"
    chmod 700 "$dir/mail"
}

start() {
    [ "$(id -u)" -eq 0 ] || die "start needs root (Postfix's master runs as root)"
    command -v dovecot >/dev/null || die "dovecot is not installed (scripts/install-deps.sh test)"
    [ -x /usr/lib/postfix/sbin/master ] || die "postfix is not installed (scripts/install-deps.sh test)"
    stop
    # Made afresh, under a folder the servers' users can pass through whatever DIR's parents
    # are: Postfix's services and Dovecot's mail processes reach into it as unprivileged users.
    # Passing through is all: nobody else lists it.
    dir=$(mktemp -d /tmp/velmorant-mail.XXXXXXXXXX)
    chmod 711 "$dir"
    echo "$dir" >"$DIR/state"
    mkdir -p "$dir/logs"

    read -r POP3_PORT POP3S_PORT SMTP_PORT SMTPS_PORT <<<"$(free_ports 4)"
    password=$(openssl rand -hex 12)
    bash "$SOURCE_DIR/tests/support/make-test-certificates.sh" "$dir/tls"
    # Both servers read their key as root, before they drop their privileges.
    chown root:root "$dir/tls/server.key"
    chmod 600 "$dir/tls/server.key"

    make_maildirs
    write_dovecot_config
    write_postfix_config

    dovecot -c "$dir/dovecot/dovecot.conf" </dev/null >>"$dir/logs/dovecot.out" 2>&1 ||
        die "dovecot did not start (see $dir/logs/dovecot.out and dovecot.log)"
    record_server "$dir/dovecot/run/master.pid" "$dir/dovecot/dovecot.conf" dovecot
    wait_for_port "$POP3_PORT" dovecot
    wait_for_port "$POP3S_PORT" dovecot

    local etc="$dir/postfix/etc"
    # The queue folders, owned as Postfix wants them.
    postfix -c "$etc" set-permissions </dev/null >>"$dir/logs/postfix.out" 2>&1 ||
        die "postfix could not prepare its queue in $dir/postfix/queue"
    /usr/lib/postfix/sbin/master -c "$etc" -w </dev/null >>"$dir/logs/postfix.out" 2>&1 ||
        die "postfix did not start (see $dir/logs/postfix.out and postfix.log)"
    record_server "$dir/postfix/queue/pid/master.pid" "$etc" postfix
    wait_for_port "$SMTP_PORT" postfix
    wait_for_port "$SMTPS_PORT" postfix

    (umask 077 && : >"$DIR/env.new")
    cat >"$DIR/env.new" <<EOF
MAIL_HOST=localhost
POP3_PORT=$POP3_PORT
POP3S_PORT=$POP3S_PORT
SMTP_PORT=$SMTP_PORT
SMTPS_PORT=$SMTPS_PORT
MAIL_CA_FILE=$dir/tls/ca.pem
MAIL_DOMAIN=$DOMAIN
MAIL_PASSWORD=$password
MAILDIR_ROOT=$dir/mail
MAIL_UID=$MAIL_UID
MAIL_GID=$MAIL_GID
EOF
    mv "$DIR/env.new" "$DIR/env"
}

# The state folder of the running start, checked to be one this script makes.
state_folder() {
    local state
    state=$(cat "$DIR/state" 2>/dev/null) || return 1
    [[ $state =~ ^/tmp/velmorant-mail\.[A-Za-z0-9]{10}$ ]] && [ -d "$state" ] && [ ! -L "$state" ] ||
        return 1
    echo "$state"
}

stop() {
    local state
    stop_recorded_servers
    if state=$(state_folder); then
        rm -rf "$state"
    fi
    rm -f "$DIR/state" "$DIR/env"
}

deliver() {
    local maildir file=$2 name
    maildir=$(maildir_of "$1")
    [ -f "$file" ] || die "no letter file \"$file\""
    # Named by the time of delivery to the nanosecond, so the letters of a box sort (and Dovecot
    # numbers them) in the order they were put there.
    name="$(date +%s.M%N)P$$_$RANDOM$RANDOM.velmorant"
    # Written under tmp/ and moved into new/, so Dovecot never sees half a letter. The Maildir
    # belongs to the mail user, who could put a link where the letter goes: what is done in it
    # is done as that user, never as root.
    as_mail_user tee "$maildir/tmp/$name" <"$file" >/dev/null
    as_mail_user mv "$maildir/tmp/$name" "$maildir/new/$name"
}

as_mail_user() {
    setpriv --reuid="$MAIL_UID" --regid="$MAIL_GID" --clear-groups -- "$@"
}

list() {
    local maildir
    maildir=$(maildir_of "$1")
    find "$maildir/new" "$maildir/cur" -type f | sort
}

clear_box() {
    local maildir
    maildir=$(maildir_of "$1")
    as_mail_user find "$maildir/new" "$maildir/cur" "$maildir/tmp" -type f -delete
}

[ $# -ge 2 ] || usage
command=$1
mkdir -p "$2"
DIR=$(cd "$2" && pwd)
case $command in
start) start ;;
stop) stop ;;
deliver | list | clear)
    dir=$(state_folder) || die "no servers are running for $DIR (start them first)"
    case $command in
    deliver) [ $# -eq 4 ] || usage; deliver "$3" "$4" ;;
    list) [ $# -eq 3 ] || usage; list "$3" ;;
    clear) [ $# -eq 3 ] || usage; clear_box "$3" ;;
    esac
    ;;
*) usage ;;
esac
