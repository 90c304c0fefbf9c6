#!/usr/bin/env bash
# check_package.sh SOURCE WORK APPSTREAM-ID UDEV-RULES-DIR USER-UNIT-DIR EXTRA-IDS:
# makes the Debian package in WORK/build (configured for /usr with the given
# choices; kept between runs, so a second run only rebuilds what changed),
# copies it to WORK/vemo.deb for the lintian test, and checks its file list,
# its control fields and its maintainer scripts.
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
usr/share/lintian/overrides/vemo
LIST
if ! diff -u "$work/expected" "$work/files"; then
    fail "the package's files differ from the expected list (- expected, + in the package)"
fi

# Everything root's, nothing writable by others.
dpkg-deb -c "$deb" | awk '$2 != "root/root" || $1 ~ /^.{8}w/ {print}' >"$work/odd"
[ ! -s "$work/odd" ] || fail "entries not root's or writable by others: $(cat "$work/odd")"

# Control fields: the name, the libraries dpkg-shlibdeps found.
[ "$(dpkg-deb -f "$deb" Package)" = vemo ] || fail "package name"
depends=$(dpkg-deb -f "$deb" Depends)
for library in libusb-1.0-0 libqt6widgets6 libc6 qt6-qpa-plugins libudev1; do
    case ", $depends" in *", $library"*) ;; *) fail "Depends lacks $library: $depends" ;; esac
done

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
rm -rf "$work/root"

[ "$failures" -eq 0 ] || exit 1
cp "$deb" "$work/vemo.deb"
echo "package file list as expected"
