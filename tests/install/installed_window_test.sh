#!/usr/bin/env bash
# Installs the build into a scratch prefix, puts the installed-window test beside the
# installed programs, makes the program folder read-only with a shipped config.ini in it,
# and runs the test through a link in bin as an ordinary user (nobody, when run as root).
#   installed_window_test.sh <build-dir> <test-executable>
set -euo pipefail
build=$1
test_program=$2
scratch=$(mktemp -d)
trap 'chmod -R u+w "$scratch"; rm -rf "$scratch"' EXIT
chmod 755 "$scratch"
# A space and non-ASCII letters in the folder: the program's own folder and the plugin
# beside it must be found whatever bytes name them.
prefix="$scratch/安装 prefix"
cmake --install "$build" --prefix "$prefix" >"$scratch/install.log" ||
    { cat "$scratch/install.log" >&2; exit 1; }
program_dir=$(cd "$prefix/bin" && dirname "$(readlink -f vantrel)")
cp "$test_program" "$program_dir/"
ln -s "$(realpath --relative-to="$prefix/bin" "$program_dir/$(basename "$test_program")")" \
    "$prefix/bin/$(basename "$test_program")"
printf '[vantrel]\r\nurl=http://127.0.0.1:9/shipped\r\n' >"$program_dir/config.ini"
chmod -R a-w "$prefix"
snapshot() { find "$prefix" -printf '%y %m %s %T@ %p\n' | sort; }
before=$(snapshot)

home=$scratch/home
mkdir -m 700 "$home" "$scratch/runtime"
run_as=()
if [[ $(id -u) -eq 0 ]]; then
    chown nobody: "$home" "$scratch/runtime"
    run_as=(setpriv --reuid=nobody --regid=nogroup --clear-groups --)
fi
"${run_as[@]}" env HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_RUNTIME_DIR="$scratch/runtime" \
    VANTREL_INSTALLED_PROGRAMDIR="$program_dir" \
    "$prefix/bin/$(basename "$test_program")"
if ! diff <(echo "$before") <(snapshot) >&2; then
    echo "FAIL: the run changed the installed tree (above)" >&2
    exit 1
fi
