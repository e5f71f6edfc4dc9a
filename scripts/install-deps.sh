#!/usr/bin/env bash
# Installs the Debian packages Velmorant needs, skipping those already present.
#   scripts/install-deps.sh build   what building and running the program needs
#   scripts/install-deps.sh demo    what building the program and running its demo mailbox
#                                   (scripts/run.sh --demo: the test mail servers) needs
#   scripts/install-deps.sh package what building the program and its Debian package needs
#   scripts/install-deps.sh test    all of the above, plus what the tests, benchmarks, fuzzing
#                                   and the package's check need
set -euo pipefail

mode=${1:-build}

packages=(
    cmake ninja-build g++ pkg-config git
    qt6-base-dev qt6-translations-l10n
    libsodium-dev libssl-dev libxml2-dev
    libreoffice-dev
    libgtest-dev libgmock-dev libbenchmark-dev
)
if [ "$mode" = package ] || [ "$mode" = test ]; then
    # CPack's DEB generator (dpkg-shlibdeps, file) and the validators of the desktop file and
    # the AppStream metainfo.
    packages+=(dpkg-dev file desktop-file-utils appstream)
fi
if [ "$mode" = demo ]; then
    packages+=(python3 openssl dovecot-core dovecot-pop3d postfix)
fi
if [ "$mode" = test ]; then
    packages+=(
        xvfb xauth openbox x11-utils
        linux-perf
        python3 python3-openpyxl python3-xlrd
        openssl
        clang libclang-rt-14-dev
        libgmime-3.0-dev
        dovecot-core dovecot-pop3d postfix
        # systemd-analyze, which checks the units of velmorant --install-timer.
        systemd
    )
fi
# A desktop may already have the full LibreOffice; otherwise the headless Calc is enough.
if [ ! -x /usr/lib/libreoffice/program/soffice.bin ]; then
    packages+=(libreoffice-calc-nogui)
fi

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$package")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
    echo "Missing packages: ${missing[*]}" >&2
    echo "Run this script as root (or install them with apt-get) and try again." >&2
    exit 1
fi

export DEBIAN_FRONTEND=noninteractive
# Postfix asks what kind of mail system this is; the test servers bring their own configuration.
echo "postfix postfix/main_mailer_type select No configuration" | debconf-set-selections
# The mail servers' packages would start system daemons on the standard ports; the tests start
# their own on free ports (scripts/mail-servers.sh), so nothing is started while installing.
policy=/usr/sbin/policy-rc.d
own_policy=
if [ ! -e "$policy" ]; then
    printf '#!/bin/sh\nexit 101\n' >"$policy"
    chmod 755 "$policy"
    own_policy=yes
fi
apt-get update -q
status=0
apt-get install -y -q "${missing[@]}" || status=$?
if [ -n "$own_policy" ]; then
    rm -f "$policy"
fi
exit $status
