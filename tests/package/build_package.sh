#!/bin/sh
# Builds the Debian package from this build tree into a folder of its own.
#   build_package.sh CPACK CPackConfig.cmake OUTPUT-FOLDER EXPECTED.deb
set -eu
cpack=$1 config=$2 out=$3 deb=$4
rm -rf "$out"
mkdir -p "$out"
# Packaging installs the tree and writes its list of files over the one
# `make uninstall` reads; the player's own install must stay listed there.
manifest=${config%/*}/install_manifest.txt
if [ -f "$manifest" ]; then
    cp -p "$manifest" "$out/install_manifest.kept"
fi
status=0
"$cpack" -G DEB --config "$config" -B "$out" || status=$?
if [ -f "$out/install_manifest.kept" ]; then
    mv "$out/install_manifest.kept" "$manifest"
else
    rm -f "$manifest"
fi
[ "$status" -eq 0 ] || exit "$status"
if [ ! -f "$deb" ]; then
    echo "cpack made no $deb; it made:" >&2
    ls "$out" >&2
    exit 1
fi
dpkg-deb --info "$deb"
dpkg-deb --contents "$deb"
