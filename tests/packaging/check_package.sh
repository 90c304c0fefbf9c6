#!/usr/bin/env bash
# check_package.sh SOURCE WORK APPSTREAM-ID UDEV-RULES-DIR USER-UNIT-DIR EXTRA-IDS:
# makes the Debian package in WORK/build (configured for /usr with the given
# choices; kept between runs, so a second run only rebuilds what changed),
# copies it to WORK/vemo.deb for the lintian and hardening tests, and checks
# its file list, the modes and times of its entries, its control fields, its
# maintainer scripts, and that it names no folder of this build.
set -euo pipefail

source=$1 work=$2 id=$3 rules=$4 units=$5 extra=$6
for tool in dpkg-deb dpkg-shlibdeps cpack; do
    if ! command -v $tool >/dev/null 2>&1; then
        echo "$tool is not installed"
        exit 77
    fi
done

# The rule and unit folders as the package build sees them: absolute, or
# below the prefix /usr.
under_usr() { case $1 in /*) echo "${1#/}" ;; *) echo "usr/$1" ;; esac; }

mkdir -p "$work"
rm -f "$work/vemo.deb"
# A umask that lets the group write: the package's modes must not follow it.
umask 002
deb=$("$source/packaging/make-package.sh" "$source" "$work/build" 4 \
    -DVEMO_APPSTREAM_ID="$id" -DVEMO_UDEV_RULES_DIR="$rules" -DVEMO_SYSTEMD_USER_UNIT_DIR="$units" \
    -DVEMO_EXTRA_USB_IDS="$extra")
rules=$(under_usr "$rules")
units=$(under_usr "$units")
echo "package: $deb"

failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# The files (not the folders) the package installs.
dpkg-deb --fsys-tarfile "$deb" | tar -t | grep -v '/$' | sed 's|^\./||' | sort >"$work/files"
sort >"$work/expected" <<LIST
usr/bin/vemo
usr/bin/vemoctl
$rules/60-vemo.rules
$units/vemo-autoload@.service
usr/share/vemo/firmware/README
usr/share/applications/$id.desktop
usr/share/metainfo/$id.metainfo.xml
usr/share/icons/hicolor/scalable/apps/$id.svg
usr/share/man/man1/vemo.1.gz
usr/share/man/man1/vemoctl.1.gz
usr/share/bash-completion/completions/vemoctl
usr/share/zsh/site-functions/_vemoctl
usr/share/fish/vendor_completions.d/vemoctl.fish
usr/share/doc/vemo/copyright
usr/share/doc/vemo/changelog.Debian.gz
usr/share/doc/vemo/LICENSE
usr/share/doc/vemo/README.md
usr/share/lintian/overrides/vemo
LIST
if ! diff -u "$work/expected" "$work/files"; then
    fail "the package's files differ from the expected list (- expected, + in the package)"
fi

# Everything root's; folders 0755, the programs 0755, every other file 0644
# (what lintian wants), whatever the umask above.
dpkg-deb -c "$deb" | awk '
    $2 != "root/root" { print; next }
    $1 ~ /^d/ { if ($1 != "drwxr-xr-x") print; next }
    $6 ~ /^\.\/usr\/bin\// { if ($1 != "-rwxr-xr-x") print; next }
    $1 != "-rw-r--r--" { print }' >"$work/odd"
[ ! -s "$work/odd" ] || fail "entries not root's or of another mode: $(cat "$work/odd")"
# The members of the package itself likewise.
ar tv "$deb" | awk '$1 != "rw-r--r--" || $2 != "0/0" { print }' >"$work/odd"
[ ! -s "$work/odd" ] || fail "members of the package not root's or of another mode: $(cat "$work/odd")"

# Every time in the package is the time of the changelog's newest entry:
# the entries of both archives and their members.
epoch=$(dpkg-parsechangelog -l "$source/packaging/debian/changelog" -STimestamp)
stamp=$(date -u -d "@$epoch" '+%Y-%m-%d %H:%M:%S')
for part in --fsys-tarfile --ctrl-tarfile; do
    TZ=UTC dpkg-deb "$part" "$deb" | TZ=UTC tar -tv --full-time |
        awk -v stamp="$stamp" '$4 " " $5 != stamp { print }' >"$work/odd"
    [ ! -s "$work/odd" ] || fail "entries not dated $stamp: $(cat "$work/odd")"
done
member_stamp=$(date -u -d "@$epoch" '+%b %e %H:%M %Y' | tr -s ' ')
TZ=UTC ar tv "$deb" | awk -v stamp="$member_stamp" '$4 " " $5 " " $6 " " $7 != stamp { print }' >"$work/odd"
[ ! -s "$work/odd" ] || fail "members not dated $member_stamp: $(cat "$work/odd")"

# Control fields: the name, the libraries dpkg-shlibdeps found (both
# programs link Debian's shared libraries, the C++ runtime among them), each
# package once.
[ "$(dpkg-deb -f "$deb" Package)" = vemo ] || fail "package name"
depends=$(dpkg-deb -f "$deb" Depends)
for library in libusb-1.0-0 libqt6widgets6 libc6 qt6-qpa-plugins libudev1 libevdev2 libstdc++6; do
    case ", $depends" in *", $library"*) ;; *) fail "Depends lacks $library: $depends" ;; esac
done
twice=$(echo "$depends" | tr ',|' '\n' | sed 's/(.*//; s/[[:space:]]//g' | grep . | sort | uniq -d)
[ -z "$twice" ] || fail "Depends names $(echo "$twice" | tr '\n' ' ')more than once: $depends"

# The maintainer scripts, executable.
dpkg-deb --ctrl-tarfile "$deb" | tar -tv >"$work/control"
for script in postinst postrm; do
    grep -Eq "^-rwxr-xr-x .* \./$script$" "$work/control" || fail "$script missing or not executable"
done

# The programs name the installed paths.
dpkg-deb -x "$deb" "$work/root"
grep -q "^ExecStart=/usr/bin/vemoctl " "$work/root/$units/vemo-autoload@.service" || fail "the unit's vemoctl"
"$work/root/usr/bin/vemoctl" list --json | grep -q '"/usr/share/vemo/firmware"' ||
    fail "vemoctl does not look for firmware in /usr/share/vemo/firmware"
# Nothing names the folder of the sources or of the build (the compiler's
# paths are mapped): a package built elsewhere is the same.
for folder in "$(cd "$source" && pwd)" "$(cd "$work" && pwd)"; do
    named=$(grep -rlF -- "$folder/" "$work/root" || true)
    [ -z "$named" ] || fail "files that name $folder: $named"
done
rm -rf "$work/root"

[ "$failures" -eq 0 ] || exit 1
cp "$deb" "$work/vemo.deb"
echo "package file list as expected"
