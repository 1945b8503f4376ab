#!/usr/bin/env bash
# Builds the Debian package from a built tree, unpacks it into a scratch root with
# dpkg -x and checks what a user gets: every file with its type and mode, the computed
# dependencies, stripped programs without a build-tree search path, valid menu and
# AppStream files, manual pages and a completion that know every option, and the
# installed command running through its link.
#   package_tree_test.sh <build-dir>
set -euo pipefail
build=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

cpack --config "$build/CPackConfig.cmake" -B "$scratch/package" >"$scratch/cpack.log" 2>&1 ||
    { cat "$scratch/cpack.log" >&2; exit 1; }
deb=$(echo "$scratch"/package/vantrel_*.deb)
root=$scratch/root
dpkg -x "$deb" "$root"

# Type, mode and path of everything in the package; a link also names its target.
expected=$(cat <<'TREE'
d 755 usr
d 755 usr/bin
l 777 usr/bin/vantrel -> ../libexec/vantrel/vantrel
l 777 usr/bin/vantrel-send -> ../libexec/vantrel/vantrel-send
l 777 usr/bin/vantrel-api -> ../libexec/vantrel/vantrel-api
d 755 usr/libexec
d 755 usr/libexec/vantrel
f 755 usr/libexec/vantrel/vantrel
f 755 usr/libexec/vantrel/vantrel-send
f 755 usr/libexec/vantrel/vantrel-api
d 755 usr/libexec/vantrel/plugins
f 644 usr/libexec/vantrel/plugins/libvantrel_webview.so
d 755 usr/share
d 755 usr/share/applications
f 644 usr/share/applications/example.vantrel.vantrel.desktop
d 755 usr/share/metainfo
f 644 usr/share/metainfo/example.vantrel.vantrel.metainfo.xml
d 755 usr/share/bash-completion
d 755 usr/share/bash-completion/completions
f 644 usr/share/bash-completion/completions/vantrel-send
f 644 usr/share/bash-completion/completions/vantrel-api
d 755 usr/share/doc
d 755 usr/share/doc/vantrel
f 644 usr/share/doc/vantrel/changelog.gz
f 644 usr/share/doc/vantrel/copyright
d 755 usr/share/man
d 755 usr/share/man/man1
f 644 usr/share/man/man1/vantrel.1.gz
f 644 usr/share/man/man1/vantrel-send.1.gz
f 644 usr/share/man/man1/vantrel-api.1.gz
d 755 usr/share/icons
d 755 usr/share/icons/hicolor
d 755 usr/share/icons/hicolor/scalable
d 755 usr/share/icons/hicolor/scalable/apps
f 644 usr/share/icons/hicolor/scalable/apps/vantrel.svg
TREE
for size in 16 22 24 32 48 64 128 256; do
    echo "d 755 usr/share/icons/hicolor/${size}x${size}"
    echo "d 755 usr/share/icons/hicolor/${size}x${size}/apps"
    echo "f 644 usr/share/icons/hicolor/${size}x${size}/apps/vantrel.png"
done)
actual=$(cd "$root" && find usr -printf '%y %m %p\n' | while read -r type mode path; do
    if [[ $type == l ]]; then echo "$type $mode $path -> $(readlink "$path")"; else echo "$type $mode $path"; fi
done)
if ! diff <(sort <<<"$expected") <(sort <<<"$actual") >"$scratch/tree.diff"; then
    fail "package tree differs from the expected one (- expected, + packaged):"
    cat "$scratch/tree.diff" >&2
fi
# dpkg-deb lists owners: all root.
dpkg-deb -c "$deb" | awk '$2 != "root/root" { bad = 1; print "FAIL: not root-owned: " $0 > "/dev/stderr" } END { exit bad }' ||
    failures=$((failures + 1))
for link in usr/bin/vantrel usr/bin/vantrel-send; do
    [[ -x $(readlink -f "$root/$link") ]] || fail "$link does not lead to a program in the package"
done
for size in 16 48 256; do
    read -r _ width height _ < <(file -b "$root/usr/share/icons/hicolor/${size}x${size}/apps/vantrel.png" |
        sed -E 's/.* ([0-9]+) x ([0-9]+).*/x \1 \2 x/')
    [[ "$width $height" == "$size $size" ]] || fail "the ${size}x${size} icon is ${width}x${height}"
done

# Dependencies come from the programs and plugin, not from a hand-kept list.
depends=$(dpkg-deb -f "$deb" Depends)
for library in libqt6core6 libqt6widgets6 libqt6webenginewidgets6 libturbojpeg0 libc6; do
    [[ $depends == *"$library "* ]] || fail "Depends lacks $library: $depends"
done
[[ $(dpkg-deb -f "$deb" Recommends) == "xdg-utils, qt6-image-formats-plugins, qt6-translations-l10n" ]] ||
    fail "Recommends is not xdg-utils, qt6-image-formats-plugins, qt6-translations-l10n"

for elf in usr/libexec/vantrel/vantrel usr/libexec/vantrel/vantrel-send \
    usr/libexec/vantrel/plugins/libvantrel_webview.so; do
    if readelf -S "$root/$elf" | grep -q '\.debug_'; then fail "$elf keeps debug sections"; fi
    if readelf -d "$root/$elf" | grep -Eq 'RPATH|RUNPATH'; then fail "$elf keeps a library search path"; fi
done

applications=$root/usr/share/applications/example.vantrel.vantrel.desktop
# The one hint left is for the two main categories the menu entry asks for.
if desktop-file-validate "$applications" | grep -v 'contains more than one main category' | grep .; then
    fail "desktop-file-validate reports the above"
fi
for key in 'Name=vantrel' 'Name\[zh_CN\]=' 'Comment=' 'Categories=Development;Network;' 'Exec=vantrel$' 'Icon=vantrel$'; do
    grep -Eq "^$key" "$applications" || fail "menu entry lacks $key"
done
appstreamcli validate --no-net "$root/usr/share/metainfo/example.vantrel.vantrel.metainfo.xml" \
    >"$scratch/appstream.log" 2>&1 || { cat "$scratch/appstream.log" >&2; fail "appstreamcli validate"; }

# The installed command runs through its link and says which settings file it reads.
help=$("$root/usr/bin/vantrel-send" --help) || fail "installed vantrel-send --help failed"
[[ $help == *'$XDG_CONFIG_HOME/vantrel/config.ini'* ]] || fail "--help does not name the per-user settings file"

# Every option --help lists is in the manual page and the completion.
man_text=$(MANWIDTH=200 man --warnings -l "$root/usr/share/man/man1/vantrel-send.1.gz" 2>"$scratch/man.err")
[[ -s $scratch/man.err ]] && { cat "$scratch/man.err" >&2; fail "vantrel-send(1) renders with warnings"; }
MANWIDTH=200 man --warnings -l "$root/usr/share/man/man1/vantrel.1.gz" >/dev/null 2>"$scratch/man.err"
[[ -s $scratch/man.err ]] && { cat "$scratch/man.err" >&2; fail "vantrel(1) renders with warnings"; }
completion=$root/usr/share/bash-completion/completions/vantrel-send
for option in $(grep -oE -- '--[a-z][a-z-]+' <<<"$help" | sort -u); do
    grep -q -- "$option" <<<"$man_text" || fail "vantrel-send(1) does not describe $option"
    grep -q -- "$option\b" "$completion" || fail "the completion does not offer $option"
done

# The same for vantrel-api.
api_help=$(LC_ALL=C.UTF-8 "$root/usr/bin/vantrel-api" --help)
api_man=$(MANWIDTH=200 man --warnings -l "$root/usr/share/man/man1/vantrel-api.1.gz" 2>"$scratch/man.err")
[[ -s $scratch/man.err ]] && { cat "$scratch/man.err" >&2; fail "vantrel-api(1) renders with warnings"; }
for option in $(grep -oE -- '--[a-z][a-z-]+' <<<"$api_help" | sort -u); do
    grep -q -- "$option" <<<"$api_man" || fail "vantrel-api(1) does not describe $option"
    grep -q -- "$option\b" "$root/usr/share/bash-completion/completions/vantrel-api" ||
        fail "the vantrel-api completion does not offer $option"
done

# The completion completes, in a shell with bash-completion loaded.
complete_words() {
    bash --norc --noprofile -c '
        source /usr/share/bash-completion/bash_completion
        source "$1"; shift
        COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1))
        COMP_LINE="$*"; COMP_POINT=${#COMP_LINE}
        _vantrel_send vantrel-send "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
        ((${#COMPREPLY[@]} == 0)) || printf "%s\n" "${COMPREPLY[@]}"' _ "$completion" "$@"
}
while IFS='|' read -r words want; do
    read -ra line <<<"$words"
    [[ $words == *' ' ]] && line+=("") # completing a new, empty word
    got=$(complete_words "${line[@]}" | sort | tr '\n' ' ')
    [[ $got == "$want" ]] || fail "completing '$words' gave '$got', not '$want'"
done <<'CASES'
vantrel-send --ty|--type 
vantrel-send --type su|subscribe 
vantrel-send --type |click image location subscribe text unsubscribe 
vantrel-send --pr|--probe-forgery 
vantrel-send --token |
CASES

((failures == 0)) || { echo "$failures check(s) failed" >&2; exit 1; }
echo "package $(basename "$deb") checked"
