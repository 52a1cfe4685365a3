#!/bin/bash
# After classes.exe (run with QIN_LOG_LEVEL=5): the lines each class-table
# call wrote to the log, found between the program's "call NAME" line and
# the next one; COM initialisation logged once; the exit through
# CorExitProcess. Usage: classes_log.sh WORK_FOLDER
set -u
LOG="$1/user/Grylhold/Logs/qin.txt"
failed=0

# The log lines after "call NAME", up to the next call.
segment() {
    awk -v marker="Game stdout/err: call $1" '
        index($0, "Game stdout/err: call ") { inside = (substr($0, length($0) - length(marker) + 1) == marker); next }
        inside { print }' "$LOG"
}

# expect NAME TEXT...: every TEXT appears after the call.
expect() {
    local name=$1 text lines ok=1
    shift
    lines=$(segment "$name")
    for text in "$@"; do
        if ! grep -qF -- "$text" <<<"$lines"; then
            echo "FAIL log-$name: no line with '$text' in:"
            printf '%s\n' "$lines" | head -8
            ok=0
        fi
    done
    [ $ok -eq 1 ] && echo "PASS log-$name" || failed=1
}

# refuse NAME TEXT...: no TEXT appears after the call.
refuse() {
    local name=$1 text lines ok=1
    shift
    lines=$(segment "$name")
    for text in "$@"; do
        if grep -qF -- "$text" <<<"$lines"; then
            echo "FAIL log-$name-without: '$text' was logged"
            ok=0
        fi
    done
    [ $ok -eq 1 ] && echo "PASS log-$name-without" || failed=1
}

ALL_SIXTEEN="dwClsContext = CLSCTX_INPROC_SERVER|CLSCTX_INPROC_HANDLER|CLSCTX_LOCAL_SERVER|CLSCTX_INPROC_SERVER16|CLSCTX_REMOTE_SERVER|CLSCTX_INPROC_HANDLER16|CLSCTX_RESERVED1|CLSCTX_RESERVED2|CLSCTX_RESERVED3|CLSCTX_RESERVED4|CLSCTX_NO_CODE_DOWNLOAD|CLSCTX_RESERVED5|CLSCTX_NO_CUSTOM_MARSHAL|CLSCTX_ENABLE_CODE_DOWNLOAD|CLSCTX_NO_FAILURE_LOG|CLSCTX_DISABLE_AAA, riid"
UNHANDLED="Unhandled - CoCreateInstance called with"
NOT_BUILT="has no class in this runtime; answering as unhandled"

expect row1-any-class "[D]: CoCreateInstance() - creating IDirectSound object" \
    "dwClsContext = CLSCTX_INPROC_SERVER, riid = {279afa83-4981-11ce-a521-0020af0be560}"
refuse row1-any-class "$UNHANDLED" "$NOT_BUILT"
expect row2-class-of-a-later-row "creating IDirectSound8 object" "$ALL_SIXTEEN"
expect row3 "creating IGraphBuilder object" \
    "dwClsContext = CLSCTX_INPROC_SERVER|CLSCTX_INPROC_HANDLER|CLSCTX_LOCAL_SERVER|CLSCTX_REMOTE_SERVER, riid"
refuse row3 "$UNHANDLED" "$NOT_BUILT"
expect row4 "creating IDxDiagProvider object" "dwClsContext = 0, riid"
refuse row4 "$UNHANDLED" "$NOT_BUILT"
expect row5 "creating IAMMultiMediaStream object"
refuse row5 "$UNHANDLED" "$NOT_BUILT"
expect row6-asf-reader "[D]: CoCreateInstance() - creating fake 'WM Asf Reader' filter object" \
    "[W]: Movies should be converted to mov files!"
refuse row6-asf-reader "$UNHANDLED" "$NOT_BUILT"
expect row6-splitter "creating fake 'MPEG-I Stream Splitter' filter object"
expect row6-mp3 "creating fake 'MPEG Layer-3 Decoder' filter object"
expect row6-dsound-renderer "creating fake 'DirectSound audio renderer' filter object"
expect row6-dmo "creating fake 'DMO Wrapper Filter' filter object"
expect row6-mpeg-video "creating fake 'CMPEG Video Codec' filter object"
expect row6-mpeg-audio "creating fake 'CMPEG Audio Codec' filter object"
expect row6-other "CoCreateInstance() - unknown CLSID - creating empty BaseFilter object"
refuse row6-splitter "Movies should be converted"
expect row7 "creating IAudioData object"
refuse row7 "$UNHANDLED" "$NOT_BUILT"
expect row8 "creating ICreateDevEnum object"
refuse row8 "$UNHANDLED" "$NOT_BUILT"
expect row9 "[D]: CoCreateInstance() - NOT creating IGameExplorer object. This is Vista-only interface, and doesn't serve any useful purpose on Mac."
refuse row9 "$UNHANDLED"
expect row9-null-out "ppv = (nil) )"
refuse row9-null-out "NOT creating IGameExplorer"
expect row10 "creating IDirectPlay8Peer object"
refuse row10 "$UNHANDLED" "$NOT_BUILT"
expect row10-other-interface "$UNHANDLED"
refuse row10-other-interface "row 10"
expect row11 "creating IDirectPlay8LobbiedApplication object"
refuse row11 "$UNHANDLED" "$NOT_BUILT"
expect row12 "creating IDirectPlay8Address object"
refuse row12 "$UNHANDLED" "$NOT_BUILT"
expect row13-ansi "creating IDirectPlay4 object"
refuse row13-ansi "$UNHANDLED" "$NOT_BUILT"
expect row13-older-interface "$UNHANDLED"
refuse row13-older-interface "row 13"
expect row14 "creating IDirectPlayLobby3 object"
refuse row14 "$UNHANDLED" "$NOT_BUILT"
expect row15-iunknown "creating IXACTEngine object"
refuse row15-iunknown "$UNHANDLED" "row 15"
expect row16 "creating IDirectMusicLoader8 object"
expect row17 "creating IDirectMusicPerformance8 object"
refuse row17 "$UNHANDLED"
expect row18 "[D]: CoCreateInstance() - created XMLDOMDocument( 0x"
refuse row18 "$UNHANDLED" "$NOT_BUILT"
expect row19 "creating WbemLocator"
refuse row19 "$UNHANDLED" "$NOT_BUILT"
expect row20 "creating XAudio2 object"
refuse row20 "$UNHANDLED"
refuse row21-iunknown "$UNHANDLED" "$NOT_BUILT"
refuse row21-other-interface "row 21" "$UNHANDLED"
expect row22 "creating MMDeviceEnumerator object"
refuse row22 "$UNHANDLED"
expect row23 "creating TfInputProcessorProfiles object"
refuse row23 "$UNHANDLED" "row 23"
expect row24 "creating IMemAllocator object"
refuse row24 "$UNHANDLED" "$NOT_BUILT"
expect unknown-class "[W]: $UNHANDLED rclsid = {12345678-1234-1234-1234-123456789abc}, pUnkOuter = (nil), dwClsContext = 65536, riid = {00000000-0000-0000-c000-000000000046}, ppv = 0x"
refuse unknown-class "row "
expect null-class "CoCreateInstance( rclsid = 0, pUnkOuter"

check() {
    if eval "$2"; then echo "PASS $1"; else echo "FAIL $1: $3"; failed=1; fi
}
initialised=$(grep -c 'CoInitializeEx called' "$LOG")
check log-coinitialize-once "[ $initialised -eq 1 ]" "'CoInitializeEx called' logged $initialised times"
check log-coinitialize-apartment "grep -A1 'CoInitializeEx called' '$LOG' | grep -qF '[D]:     apartment-threaded COM chosen'" \
    "no threading line after the first initialisation"
check log-corexitprocess-report "grep -qF 'MAD REPORT: Leaked COM object' '$LOG'" "no COM object report at exit"
check log-corexitprocess-exit "grep -qF 'ExitProcess( 77 )' '$LOG'" "the exit did not go through ExitProcess"
exit $failed
