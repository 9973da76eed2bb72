#!/usr/bin/env bash
# Builds the Debian packages from a clean copy of the source tree, runs
# lintian on them, unpacks them into a throwaway folder (never into this
# machine's /usr) and runs what they hold there: kob --version on this
# machine's libraries, man on every page, the desktop entry's and the
# AppStream metadata's validators. The suite has just run, so the packages
# are built without their checks. Missing tools skip it (77) with the reason.
#   package_test.sh SOURCE_DIR
set -uo pipefail
source_dir=$(realpath "$1")

missing=()
for tool in dpkg-buildpackage dh dh_auto_configure lintian dpkg-deb man desktop-file-validate appstreamcli; do
    command -v "$tool" > /dev/null || missing+=("$tool")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "SKIP: the package tools are not installed (${missing[*]}; Debian: dpkg-dev debhelper lintian man-db desktop-file-utils appstream)"
    exit 77
fi
if ! (cd "$source_dir" && dpkg-checkbuilddeps -B > /dev/null 2>&1); then
    echo "SKIP: the build dependencies are not installed: $(cd "$source_dir" && dpkg-checkbuilddeps -B 2>&1 | sed 's/.*Unmet build dependencies: //')"
    exit 77
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/kob-package.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# A clean tree: the files git knows (committed or not), without any build
# folder; dpkg-buildpackage writes the packages next to it, inside $work.
version=$(cd "$source_dir" && dpkg-parsechangelog -S Version)
tree=$work/kob-$version
mkdir "$tree"
if git -C "$source_dir" rev-parse --is-inside-work-tree > /dev/null 2>&1; then
    (cd "$source_dir" && git ls-files -z --cached --others --exclude-standard |
        xargs -0 sh -c 'for f; do [ -e "$f" ] && printf "%s\0" "$f"; done' sh |
        tar --null -T - -cf -) | tar -xf - -C "$tree"
else
    (cd "$source_dir" && tar --exclude='./build*' -cf - .) | tar -xf - -C "$tree"
fi

(cd "$tree" && DEB_BUILD_OPTIONS="nocheck parallel=$(nproc)" dpkg-buildpackage -us -uc -b) > "$work/build.log" 2>&1 ||
    { tail -40 "$work/build.log" >&2; fail "dpkg-buildpackage failed (the end of its log is above)"; }
arch=$(dpkg-architecture -qDEB_HOST_ARCH)
changes=$work/kob_${version}_${arch}.changes
[ -f "$changes" ] || fail "no $changes"

echo "lintian --fail-on error,warning $(basename "$changes"):"
lintian --fail-on error,warning "$changes" > "$work/lintian.out" 2>&1
lintian_status=$?
if [ -s "$work/lintian.out" ]; then sed 's/^/  /' "$work/lintian.out"; else echo "  (nothing to say)"; fi
[ $lintian_status -eq 0 ] || fail "lintian found errors or warnings"

debs=()
for package in kob xkob kob-dbgsym xkob-dbgsym; do
    deb=$(ls "$work/${package}_${version}_"*.deb 2> /dev/null | head -1)
    [ -n "$deb" ] || fail "no package $package"
    debs+=("$deb")
done
# A server gets no X libraries with kob; xkob needs kob of its own version.
dpkg-deb -f "$work/kob_${version}_${arch}.deb" Depends | grep -q 'libx11\|libxft' && fail "kob depends on X"
dpkg-deb -f "$work/xkob_${version}_${arch}.deb" Depends | grep -q "kob (= $version)" || fail "xkob does not depend on kob $version"

root=$work/root
for deb in "${debs[@]}"; do dpkg -x "$deb" "$root"; done
expect_equal() {
    [ "$2" = "$3" ] || fail "$1: '$2', not '$3'"
}
expect_equal "the unpacked kob --version" "$("$root/usr/bin/kob" --version 2>&1)" "kob $version"
expect_equal "the unpacked xkob --version without a display" "$(env -u DISPLAY "$root/usr/bin/xkob" --version 2>&1)" \
    "kob $version"
"$root/usr/bin/kob-headless" --size 20x3 --keys '' > /dev/null || fail "the unpacked kob-headless does not run"
for program in kob kob-headless xkob; do
    # Stripped, with the debugging symbols in the -dbgsym package.
    readelf -S "$root/usr/bin/$program" | grep -q '\.debug_info' && fail "$program is not stripped"
    build_id=$(readelf -n "$root/usr/bin/$program" | sed -n 's/.*Build ID: *//p')
    [ -f "$root/usr/lib/debug/.build-id/${build_id:0:2}/${build_id:2}.debug" ] || fail "no debugging symbols of $program"
done
pages=0
for page in "$root"/usr/share/man/man1/*.1.gz; do
    warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 > /dev/null)
    [ -z "$warnings" ] || fail "man warns about $(basename "$page"): $warnings"
    pages=$((pages + 1))
done
expect_equal "manual pages" "$pages" 3
desktop-file-validate "$root/usr/share/applications/xkob.desktop" || fail "the desktop entry does not validate"
appstreamcli validate --no-net "$root"/usr/share/metainfo/*.metainfo.xml > "$work/appstream.out" 2>&1 ||
    fail "the AppStream metadata does not validate: $(cat "$work/appstream.out")"

for deb in "$work/kob_${version}_${arch}.deb" "$work/xkob_${version}_${arch}.deb"; do
    echo "$(basename "$deb"):"
    dpkg-deb -c "$deb" | awk '$NF !~ /\/$/ {print "  " $NF}'
done
echo "built, checked by lintian and unpacked: ${debs[*]##*/}"
