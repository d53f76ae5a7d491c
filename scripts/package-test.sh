#!/usr/bin/env bash
# The Debian package: built with CPack from the release preset, checked by lintian and the
# desktop-entry and AppStream validators, installed with apt-get, tried from its installed paths,
# and removed again.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh package
(cd build/release && rm -f pelirow_*.deb && cpack -G DEB >/dev/null)
deb=$(ls "$PWD"/build/release/pelirow_*.deb)
echo "package-test: $(basename "$deb")"

desktop-file-validate packaging/desktop/org.pelirow.Pelirow.desktop
appstreamcli validate --no-net packaging/desktop/org.pelirow.Pelirow.metainfo.xml >/dev/null
lintian --fail-on error "$deb"

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
trap '$sudo apt-get remove -y -qq pelirow >/dev/null 2>&1 || true' EXIT
# A container's dpkg may be set to leave manual pages out; this package's are part of the test.
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends \
  -o DPkg::Options::=--path-include='/usr/share/man/man1/pelirow*' "$deb" >/dev/null
[ "$(command -v pelirow)" = /usr/bin/pelirow ]
/usr/bin/pelirow --version
/usr/bin/pelirow --emulate hid list
man -w pelirow
$sudo apt-get remove -y -qq pelirow >/dev/null
[ ! -e /usr/bin/pelirow ]
trap - EXIT
echo "package-test: PASS"
