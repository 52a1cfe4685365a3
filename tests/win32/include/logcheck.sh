# Sourced by the checks that read the runtime's log after a run: with LOG
# set to the log's path, expect NAME TEXT prints "PASS log-NAME" when a line
# holds TEXT, else "FAIL log-NAME" and sets failed=1.
failed=0
expect() {
    if grep -qF -- "$2" "$LOG"; then
        echo "PASS log-$1"
    else
        echo "FAIL log-$1: no line with '$2'"
        failed=1
    fi
}
