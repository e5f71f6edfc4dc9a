#!/usr/bin/env bash
# The Debian package's check: builds it (scripts/package.sh), installs it with apt-get, checks
# the installed program and files with no display, and removes it again, together with the
# packages its own installation brought in (and nothing installed meanwhile by anyone else), so
# the machine is left as it was found. Needs root.
set -euo pipefail
cd "$(dirname "$0")/.."

readonly APPLICATION_ID=example.velmorant.Velmorant
readonly DESKTOP_FILE=/usr/share/applications/$APPLICATION_ID.desktop
readonly METAINFO_FILE=/usr/share/metainfo/$APPLICATION_ID.metainfo.xml

die() {
    echo "package-check: $*" >&2
    exit 1
}

[ "$(id -u)" -eq 0 ] || die "needs root (it installs and removes the package)"
if dpkg-query -W -f='${Status}' velmorant 2>/dev/null | grep -q 'install ok installed'; then
    die "velmorant is installed on this machine already: remove it first (apt-get remove velmorant)"
fi

started=$SECONDS
build_log=$(mktemp)
if ! scripts/package.sh >"$build_log" 2>&1; then
    tail -n 40 "$build_log" >&2
    rm -f "$build_log"
    die "scripts/package.sh failed"
fi
package=$(tail -n 1 "$build_log")
rm -f "$build_log"
built=$((SECONDS - started))
version=$(dpkg-deb -f "$package" Version)
depends=$(dpkg-deb -f "$package" Depends)
echo "package-check: built $(basename "$package") in $built s"
echo "  Depends: $depends"

work=$(mktemp -d)
installed=
brought=
cleanup() {
    local status=$?
    if [ -n "${servers:-}" ] && [ -e "$servers/env" ]; then
        bash scripts/mail-servers.sh stop "$servers" >/dev/null 2>&1 || status=1
    fi
    if [ -n "$installed" ]; then
        apt-get remove -y -q velmorant >"$work/remove.log" 2>&1 ||
            { cat "$work/remove.log" >&2; status=1; }
        # What the installation brought in goes again.
        if [ -n "$brought" ]; then
            echo "package-check: removing what the installation brought in: $brought"
            # shellcheck disable=SC2086
            apt-get purge -y -q $brought >>"$work/remove.log" 2>&1 ||
                { cat "$work/remove.log" >&2; status=1; }
        fi
    fi
    rm -rf "$work"
    exit $status
}
trap cleanup EXIT

checked=$SECONDS
packages_before=$(dpkg-query -W -f='${Package}\n' | sort)
installed=yes
install_status=0
LC_ALL=C apt-get install -y -q "$package" >"$work/install.log" 2>&1 || install_status=$?
# The packages this installation unpacked, besides velmorant, that were not there before: a
# package someone else installs meanwhile is neither unpacked here nor removed at the end.
brought=$(comm -13 <(echo "$packages_before") \
    <(sed -n 's/^Unpacking \([^ :]*\).*/\1/p' "$work/install.log" | grep -vx velmorant | sort -u) |
    tr '\n' ' ')
[ "$install_status" -eq 0 ] ||
    { cat "$work/install.log" >&2; die "apt-get install $package failed"; }

failures=0
passed=0
check() {
    local what=$1
    shift
    if "$@"; then
        passed=$((passed + 1))
        echo "  ok: $what"
    else
        failures=$((failures + 1))
        echo "  FAILED: $what" >&2
    fi
}

# Runs the installed program with no display, as USER (root or an unprivileged account), with
# the given environment; stdout goes to $work/out, the status to $work/status.
run_velmorant() {
    local user=$1
    shift
    local status=0
    setpriv --reuid="$user" --regid="$(id -gn "$user")" --clear-groups \
        env -i PATH=/usr/bin:/bin "$@" >"$work/out" 2>"$work/err" || status=$?
    echo "$status" >"$work/status"
}

installed_files=$(dpkg -L velmorant)
has_file() { grep -qx "$1" <<<"$installed_files" && [ -e "$1" ]; }
check "installs /usr/bin/velmorant" has_file /usr/bin/velmorant
check "installs the desktop file" has_file "$DESKTOP_FILE"
check "installs the icon" has_file /usr/share/icons/hicolor/scalable/apps/velmorant.svg
check "installs the AppStream metainfo" has_file "$METAINFO_FILE"
check "depends on LibreOffice Calc" grep -q 'libreoffice-calc-nogui | libreoffice-calc' <<<"$depends"
check "depends on the shared libraries it links" grep -q 'libqt6widgets6.*libuno-cppu3\|libuno-cppu3.*libqt6widgets6' <<<"$depends"
check "desktop-file-validate" desktop-file-validate "$DESKTOP_FILE"
check "appstreamcli validate" appstreamcli validate --no-net "$METAINFO_FILE"
# The package's own files as a tree: the metainfo with the desktop file it launches.
dpkg-deb -x "$package" "$work/tree"
check "appstreamcli validate-tree" appstreamcli validate-tree --no-net "$work/tree"
check "the metainfo names this release" grep -q "<release version=\"$version\"" "$METAINFO_FILE"

run_velmorant root HOME=/nonexistent velmorant --version
check "velmorant --version" test "$(cat "$work/out") $(cat "$work/status")" = "Velmorant, версия $version 0"

# The data folder: under HOME by default, under XDG_DATA_HOME when set; made private on the
# first start, for root and for an unprivileged user alike.
mkdir "$work/root-home"
run_velmorant root HOME="$work/root-home" velmorant --data-folder
data_folder_is() {
    local expected=$1 owner=$2
    [ "$(cat "$work/out")" = "$expected" ] && [ "$(cat "$work/status")" = 0 ] &&
        [ "$(stat -c '%a %U' "$expected")" = "700 $owner" ]
}
check "velmorant --data-folder (HOME)" data_folder_is "$work/root-home/.local/share/velmorant" root
mkdir "$work/user-home"
chown nobody "$work/user-home"
chmod 755 "$work"
run_velmorant nobody HOME=/nonexistent XDG_DATA_HOME="$work/user-home/data" velmorant --data-folder
check "velmorant --data-folder (XDG_DATA_HOME, unprivileged)" \
    data_folder_is "$work/user-home/data/velmorant" nobody

run_velmorant nobody HOME="$work/user-home" velmorant --no-such-option
check "a bad option ends with status 64" test "$(cat "$work/status")" = 64

# The processing run without a window: first on a folder without settings (it says what is
# missing and ends with 78), then on a folder set up for the test mail servers (started here,
# a few seconds), where it picks one of two letters into a new workbook.
mkdir "$work/process"
run_velmorant root HOME="$work/root-home" velmorant --process "$work/process"
check "velmorant --process without settings ends with status 78" \
    test "$(cat "$work/status")" = 78
check "velmorant --process names the missing settings file" \
    grep -q "нет файла настроек MailConnext.txt" "$work/err"

servers=$work/servers
mkdir "$servers"
if bash scripts/mail-servers.sh start "$servers" >"$work/servers.log" 2>&1; then
    # shellcheck disable=SC1091
    . "$servers/env"
    crlf() { printf '%s\r\n' "$@"; }
    # The password in the settings file's older form (no key of the user's needed): base64 of
    # a filler letter, the first character, another filler letter and the rest.
    password_line=$(printf 'x%sy%s' "${MAIL_PASSWORD:0:1}" "${MAIL_PASSWORD:1}" | base64 -w0)
    crlf "$MAIL_HOST" "$POP3_PORT" "$MAIL_HOST" "$SMTP_PORT" box01 "$password_line" "" \
        >"$work/process/MailConnext.txt"
    crlf "& orders.xlsx" "# Заявка" "@ " "* Город:" | iconv -f UTF-8 -t WINDOWS-1251 \
        >"$work/process/StructField.txt"
    # Letters as the program's users get them: the subject a KOI8-R encoded word, the text
    # KOI8-R.
    for letter in "Заявка:Город: Тула" "Привет:Город: Тверь"; do
        subject=$(printf '%s' "${letter%%:*}" | iconv -f UTF-8 -t KOI8-R | base64 -w0)
        {
            printf 'From: <client@example.org>\r\nTo: <box01@%s>\r\n' "$MAIL_DOMAIN"
            printf 'Subject: =?koi8-r?B?%s?=\r\nMIME-Version: 1.0\r\n' "$subject"
            printf 'Content-Type: text/plain; charset=koi8-r\r\n'
            printf 'Content-Transfer-Encoding: 8bit\r\n\r\n'
            printf '%s\r\n' "${letter#*:}" | iconv -f UTF-8 -t KOI8-R
        } >"$work/letter.eml"
        bash scripts/mail-servers.sh deliver "$servers" box01 "$work/letter.eml"
    done
    run_velmorant root HOME="$work/root-home" SSL_CERT_FILE="$MAIL_CA_FILE" \
        velmorant --process "$work/process"
    check "velmorant --process against the test mail servers ends with status 0" \
        test "$(cat "$work/status")" = 0
    check "velmorant --process writes its summary to stderr" grep -qx \
        "Итог: писем на сервере 2, отобрано 1, записано в книгу 1, оставлено на сервере 0." \
        "$work/err"
    check "velmorant --process saves the workbook and its ledger" \
        test -s "$work/process/orders.xlsx" -a -s "$work/process/orders.xlsx.velmorant-ledger"
    # The workbook's cells as a reader apart from LibreOffice sees them: the heading and the
    # row of the picked letter (the value is the text after the field's name, its blank too),
    # nothing more.
    /usr/bin/python3 tests/platform/workbook/inspect_workbook.py read "$work/process/orders.xlsx" \
        >"$work/cells" 2>&1 || true
    {
        printf 'format\txlsx\nsheet\t1\tЗаявка\n'
        printf 'cell\t1\t1\t1\ts\t%s\n' EMAIL
        printf 'cell\t1\t1\t2\ts\t%s\n' 'Город:'
        printf 'cell\t1\t2\t1\ts\t%s\n' client@example.org
        printf 'cell\t1\t2\t2\ts\t%s\n' ' Тула'
    } >"$work/cells.expected"
    check "velmorant --process writes the picked letter's row" \
        diff -u "$work/cells.expected" "$work/cells"
    check "velmorant --process leaves the letter it did not pick" \
        test "$(bash scripts/mail-servers.sh list "$servers" box01 | wc -l)" = 1
    [ "$(cat "$work/status")" = 0 ] || cat "$work/err" >&2
    bash scripts/mail-servers.sh stop "$servers" >>"$work/servers.log" 2>&1
else
    cat "$work/servers.log" >&2
    check "the test mail servers start" false
fi

echo "package-check: $passed checks passed, $failures failed (install and checks $((SECONDS - checked)) s)"
[ "$failures" -eq 0 ]
