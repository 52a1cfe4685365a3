#!/bin/bash
# Runs shell.exe with a recording opener in place of the desktop's (each
# call writes its arguments, one per line, to a file of its own); the host
# checks then find one argument per opening, exactly the substituted link
# or the manual's path, and nothing the odd link could have run. A second
# run, with the data folder 270 bytes deep, checks that the special folders
# fail without writing past MAX_PATH.
# Usage: shell.sh GRYLHOLD ZAFS_PACK KEY_FILE PROGRAM.exe [-- EMULATOR...]
set -u
HERE=$(cd "$(dirname "$0")" && pwd)
RUNTIME=$1 PACK=$2 KEY=$3 PROGRAM=$4
shift 4
[ "${1:-}" = -- ] && shift
FIXTURE=$(mktemp -d /tmp/qin-shell-fixture-XXXXXX)
trap 'rm -rf "$FIXTURE"' EXIT
mkdir -p "$FIXTURE/record" "$FIXTURE/deep-loose/Data"
cat >"$FIXTURE/opener.sh" <<SH
#!/bin/bash
printf '%s\n' "\$#" "\$@" >"$FIXTURE/record/\$(date +%s%N)-\$\$"
SH
chmod +x "$FIXTURE/opener.sh"
cat >"$FIXTURE/after.sh" <<SH
#!/bin/bash
cd "$FIXTURE/record" || exit 1
failed=0
expect() {
    if grep -qxF -- "\$1" <(for f in *; do [ "\$(head -1 "\$f")" = 1 ] && sed -n 2p "\$f"; done); then
        echo "PASS host-opened-\$2"
    else
        echo "FAIL host-opened-\$2: \$(cat ./* 2>&1)"; failed=1
    fi
}
expect "http://www.tarnwell.example/grylhold/" link
expect "\$1/game/Resources/Data/Manual.pdf" manual
expect "http://x;touch x" odd-link
if [ "\$(ls | wc -l)" = 3 ] && [ ! -e "\$1/x" ] && [ ! -e x ]; then
    echo "PASS host-three-openings-nothing-else"
else
    echo "FAIL host-three-openings-nothing-else: \$(ls)"; failed=1
fi
exit \$failed
SH
export QIN_TEST_OPENER="$FIXTURE/opener.sh"
QIN_AFTER_RUN="$FIXTURE/after.sh" bash "$HERE/../run_packed.sh" "$RUNTIME" "$PACK" "$KEY" "$PROGRAM" \
    "$HERE/data" -- "$@"
[ $? -eq 77 ] || exit 1
DEEP="$FIXTURE/deep"
while [ ${#DEEP} -lt 262 ]; do DEEP="$DEEP/abcdefghij"; done
mkdir -p "$DEEP"
echo deep >"$FIXTURE/deep-loose/Data/deep.txt"
bash "$HERE/../run_packed.sh" "$RUNTIME" "$PACK" "$KEY" "$PROGRAM" "$HERE/data" --loose "$FIXTURE/deep-loose" \
    -- env XDG_DATA_HOME="$DEEP" "$@"
