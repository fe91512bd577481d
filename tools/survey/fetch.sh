#!/bin/sh
# fetch.sh - the survey's real meshes, from Debian packages, into a cache
# folder outside the repository (never committed).
#
#   tools/survey/fetch.sh [CACHE]     CACHE: default $FINLINES_SURVEY_CACHE,
#                                     else ~/.cache/finlines-survey
#
# Each package the labels name is downloaded with `apt-get download` and
# unpacked with `dpkg -x` into CACHE/PACKAGE/. A package already unpacked is
# kept.
# Sweet Home 3D's furniture comes as zip archives (FOO.sh3f) of a folder per
# model: only the folders the labels name are taken out, into FOO/, as the
# whole archives hold some 380 MB. Prints
# the cache folder on success; exits 1 with a message when a package cannot
# be had (no network, no apt), so a test can skip.
set -u
cache=${1:-${FINLINES_SURVEY_CACHE:-${HOME:-/tmp}/.cache/finlines-survey}}
labels="$(dirname "$0")/../../tests/survey/labels.tsv"
# Every package a label names, each once.
packages=$(grep -v '^#' "$labels" | cut -f2 | sort -u)
mkdir -p "$cache" || { echo "fetch.sh: cannot make $cache" >&2; exit 1; }
command -v apt-get >/dev/null 2>&1 && command -v dpkg >/dev/null 2>&1 ||
    { echo "fetch.sh: apt-get and dpkg are needed to fetch the survey's packages" >&2; exit 1; }
for p in $packages; do
    [ -f "$cache/$p/.unpacked" ] && continue
    rm -rf "$cache/$p" "$cache/download-$p"
    mkdir -p "$cache/download-$p"
    if ! (cd "$cache/download-$p" && apt-get download "$p" >/dev/null 2>&1); then
        # The package lists may be missing on a fresh machine.
        if [ "$(id -u)" = 0 ]; then apt-get update >/dev/null 2>&1; fi
        (cd "$cache/download-$p" && apt-get download "$p" >/dev/null 2>&1) ||
            { echo "fetch.sh: cannot download $p" >&2; rm -rf "$cache/download-$p"; exit 1; }
    fi
    dpkg -x "$cache/download-$p"/*.deb "$cache/$p" ||
        { echo "fetch.sh: cannot unpack $p" >&2; exit 1; }
    rm -rf "$cache/download-$p"
    # CGAL's demo data comes as a tarball inside the package.
    data="$cache/$p/usr/share/doc/libcgal-dev/data.tar.gz"
    if [ -f "$data" ]; then
        (cd "$cache/$p" && tar xzf "$data" data/meshes) || { echo "fetch.sh: cannot unpack $data" >&2; exit 1; }
    fi
    touch "$cache/$p/.unpacked"
done
# Some packages ship their meshes gzipped (OpenFOAM's examples): a label's
# FILE found only as FILE.gz is unpacked beside it.
grep -v '^#' "$labels" | cut -f1,2 | while IFS='	' read -r file package; do
    [ -f "$cache/$package/$file" ] || [ ! -f "$cache/$package/$file.gz" ] && continue
    # Through a temporary, so that a cut-off run leaves no half mesh taken for whole.
    gzip -dc "$cache/$package/$file.gz" > "$cache/$package/$file.part" &&
        mv "$cache/$package/$file.part" "$cache/$package/$file" ||
        { echo "fetch.sh: cannot unpack $file.gz" >&2; rm -f "$cache/$package/$file.part"; exit 1; }
done || exit 1
# Sweet Home 3D's archives, for each label not yet taken out (the labels may
# have grown since the package was unpacked): a label's file
# usr/share/sweethome3d/furniture/FOO/DIR/MODEL/MODEL.obj is in FOO.sh3f, under DIR/MODEL/.
furniture=sweethome3d-furniture/usr/share/sweethome3d/furniture
grep "^${furniture#*/}/" "$labels" | cut -f1 | while read -r file; do
    [ -f "$cache/sweethome3d-furniture/$file" ] && continue
    command -v unzip >/dev/null 2>&1 || { echo "fetch.sh: unzip is needed to unpack $file" >&2; exit 1; }
    rest=${file#"${furniture#*/}/"} archive=${rest%%/*} inner=${rest#*/}
    unzip -q -o "$cache/$furniture/$archive.sh3f" "${inner%/*}/*" -d "$cache/$furniture/$archive" >/dev/null ||
        { echo "fetch.sh: cannot unpack $file from $archive.sh3f" >&2; exit 1; }
done || exit 1
echo "$cache"
