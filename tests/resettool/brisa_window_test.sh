#!/usr/bin/env bash
# Drives brisa.exe in a real window system: Wine on a private Xvfb display,
# with the Chinese texts rendered through a font link. Everything it starts
# (Xvfb, the Wine server of its own prefix, brisa and the helpers) it ends by
# process id, whatever the outcome.
#
#   brisa_window_test.sh scenarios|unit <out dir> <brisa.exe> <WindowProbe.exe>
#                        <ConfirmWindow.exe> <RunDll32.exe> <BrisaDialogTest.exe>
#
# Needs Xvfb (xvfb), xdotool, import (imagemagick), wine and the fonts of
# fonts-wqy-zenhei. The Wine prefix is made once under <out dir>/wineprefix;
# screenshots are written to <out dir>/screenshots. BRISA_REGISTRY_VIEW
# (/reg:64 or /reg:32, brisa's width) is the registry view its settings go to.
set -u

if [ $# -ne 7 ]; then
    echo "usage: $0 scenarios|unit <out dir> <brisa.exe> <WindowProbe.exe> <ConfirmWindow.exe> <RunDll32.exe> <BrisaDialogTest.exe>" >&2
    exit 2
fi
readonly MODE=$1 OUT=$2 BRISA=$3 PROBE=$4 CONFIRM=$5 PLANTED=$6 UNIT=$7

readonly MAIN_TITLE='重置IE'
readonly ABOUT_TITLE='关于 brisa'
readonly CONFIRM_TITLE='重置 Internet Explorer 设置'
readonly OTHER_TITLE='Reset Internet Explorer Settings'
readonly RESET_BUTTON_ID=1000
# How long brisa may take to close once its button is pressed: the reset
# command's start (WinExec waits for it to settle), one search, 100 ms.
readonly EXIT_BOUND_S=15
readonly WINDOW_WAIT_MS=15000

readonly VIEW=${BRISA_REGISTRY_VIEW:?BRISA_REGISTRY_VIEW names the registry view of brisa: /reg:64 or /reg:32}
readonly RUN_DIR=$OUT/run
readonly SHOTS=$OUT/screenshots
export WINEPREFIX=$OUT/wineprefix
# Titles travel as UTF-8 arguments; Wine reads them in the locale's code set.
export LC_ALL=C.UTF-8 WINEDEBUG=-all
# No Mono or Gecko installers: nothing here needs them, and they would ask.
export WINEDLLOVERRIDES='mscoree,mshtml='

for tool in Xvfb xdotool import wine wineserver wineboot; do
    if ! command -v "$tool" >/dev/null; then
        echo "FAIL: $tool is not installed (packages: xvfb xdotool imagemagick wine64 fonts-wqy-zenhei)" >&2
        exit 1
    fi
done

xvfb_pid=
wineserver_started=

cleanup() {
    local pid
    # The background jobs of this script not yet reaped: brisa and the helpers.
    for pid in $(jobs -p); do
        [ "$pid" = "$xvfb_pid" ] || kill "$pid" 2>/dev/null
    done
    if [ -n "$wineserver_started" ]; then
        # The prefix is this test's own: ending its server ends what brisa
        # started itself (the reset command) along with it.
        wineserver -k 2>/dev/null
        timeout 20 wineserver -w 2>/dev/null
    fi
    if [ -n "$xvfb_pid" ]; then
        kill "$xvfb_pid" 2>/dev/null
        wait "$xvfb_pid" 2>/dev/null
    fi
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    return 1
}

# Wine sees the Unix file system as drive Z:.
windows_path() {
    local path=$1
    echo "Z:${path//\//\\}"
}

# --- set-up -------------------------------------------------------------------

prepare_prefix() {
    # Named after the view: a prefix prepared before for the other one is made anew.
    local stamp=$WINEPREFIX/.brisa-test-ready${VIEW#/reg:}
    [ -f "$stamp" ] && return 0
    rm -rf "$WINEPREFIX"
    echo "making the Wine prefix $WINEPREFIX"
    (
        unset DISPLAY
        timeout 180 wineboot -i >/dev/null 2>&1 || exit 1
        timeout 60 wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink' \
            /v Tahoma /t REG_MULTI_SZ /d 'wqy-zenhei.ttc,WenQuanYi Zen Hei' /f "$VIEW" >/dev/null 2>&1 || exit 1
        # Without a window manager Wine draws the captions itself.
        timeout 60 wine reg add 'HKCU\Software\Wine\X11 Driver' /v Decorated /t REG_SZ /d N /f "$VIEW" >/dev/null 2>&1 || exit 1
        # A crash (Wine's rundll32 has no ResetIEtoDefaults) must not open a dialog that waits.
        timeout 60 wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f "$VIEW" >/dev/null 2>&1 || exit 1
        timeout 60 wineserver -w
    ) || { fail "cannot prepare the Wine prefix"; return 1; }
    touch "$stamp"
}

start_display() {
    local display_file=$OUT/xvfb.display
    rm -f "$display_file"
    # -displayfd: Xvfb picks a free display number itself and reports it once ready.
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$display_file" >"$OUT/xvfb.log" 2>&1 &
    xvfb_pid=$!
    local i
    for ((i = 0; i < 100; i++)); do
        if [ -s "$display_file" ]; then
            DISPLAY=:$(head -n1 "$display_file")
            export DISPLAY
            return 0
        fi
        kill -0 "$xvfb_pid" 2>/dev/null || break
        sleep 0.1
    done
    fail "Xvfb did not start (see $OUT/xvfb.log)"
}

# A server left in this prefix by an interrupted run would carry its old display.
stop_leftover_wineserver() {
    [ -d "$WINEPREFIX" ] || return 0
    wineserver -k 2>/dev/null
    timeout 20 wineserver -w 2>/dev/null
    return 0
}

start_wineserver() {
    wineserver -p </dev/null >/dev/null 2>&1 || { fail "cannot start wineserver"; return 1; }
    wineserver_started=1
}

# --- helpers ------------------------------------------------------------------

probe() {
    timeout 30 wine "$PROBE" "$@"
}

# Starts a program from a folder, in the background; its process id goes to $last_pid.
start_in() {
    local dir=$1 log=$2
    shift 2
    (cd "$dir" && exec wine "$@") >>"$log" 2>&1 &
    last_pid=$!
}

# Waits up to $2 seconds for process $1 to end.
wait_exit() {
    local pid=$1 limit=$2 i
    for ((i = 0; i < limit * 10; i++)); do
        if ! kill -0 "$pid" 2>/dev/null; then
            wait "$pid" 2>/dev/null
            return 0
        fi
        sleep 0.1
    done
    return 1
}

end_process() {
    local pid=$1
    if kill -0 "$pid" 2>/dev/null; then
        kill "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
    fi
    return 0
}

# Clicks a blank spot of the window: it becomes active and, with no window
# manager, the keyboard follows the pointer there.
activate() {
    local point
    point=$(probe spot "$1") || return 1
    # shellcheck disable=SC2086 # "x y"
    xdotool mousemove $point click 1
    probe foreground "$1" 5000 >/dev/null || fail "$1 did not become active"
}

screenshot() {
    mkdir -p "$SHOTS"
    import -window root "$SHOTS/$1.png" || fail "cannot take screenshot $1"
}

start_brisa() {
    start_in "$1" "$2" "$BRISA"
    brisa_pid=$last_pid
    probe wait "$MAIN_TITLE" "$WINDOW_WAIT_MS" >/dev/null || { fail "brisa's dialog did not appear"; return 1; }
}

press_reset_and_expect_exit() {
    probe click "$MAIN_TITLE" "$RESET_BUTTON_ID" >/dev/null || { fail "cannot press brisa's button"; return 1; }
    wait_exit "$brisa_pid" "$EXIT_BOUND_S" || { fail "brisa still running ${EXIT_BOUND_S}s after its button was pressed"; return 1; }
}

# --- scenarios ----------------------------------------------------------------

scenario_main_dialog() {
    local log=$RUN_DIR/main.log
    start_brisa "$RUN_DIR" "$log" || return 1
    probe control "$MAIN_TITLE" "$RESET_BUTTON_ID" Button "$MAIN_TITLE" || return 1
    screenshot brisa-main || return 1
    activate "$MAIN_TITLE" || return 1
    xdotool key Escape
    wait_exit "$brisa_pid" 10 || { fail "Esc did not end brisa"; return 1; }
}

scenario_reset_presses_confirmation() {
    local log=$RUN_DIR/reset.log marker=$RUN_DIR/confirm-clicked.txt
    rm -f "$marker"
    start_in "$RUN_DIR" "$RUN_DIR/confirm.log" "$CONFIRM" "$CONFIRM_TITLE" "$(windows_path "$marker")"
    local confirm_pid=$last_pid
    probe wait "$CONFIRM_TITLE" "$WINDOW_WAIT_MS" >/dev/null || { fail "helper window did not appear"; return 1; }
    start_brisa "$RUN_DIR" "$log" || return 1
    press_reset_and_expect_exit || return 1
    [ "$(cat "$marker" 2>/dev/null)" = BM_CLICK ] || { fail "the confirmation's reset button did not get exactly one BM_CLICK"; return 1; }
    wait_exit "$confirm_pid" 10 || { fail "the helper window did not close on its click"; return 1; }
    # Wine's rundll32 reports the missing entry point: proof the system's command was started.
    grep -q 'inetcpl.cpl.ResetIEtoDefaults' "$log" || { fail "the reset command was not run (see $log)"; return 1; }
}

scenario_reset_without_confirmation() {
    start_brisa "$RUN_DIR" "$RUN_DIR/alone.log" || return 1
    press_reset_and_expect_exit
}

scenario_reset_other_title() {
    local marker=$RUN_DIR/other-clicked.txt
    rm -f "$marker"
    start_in "$RUN_DIR" "$RUN_DIR/other.log" "$CONFIRM" "$OTHER_TITLE" "$(windows_path "$marker")"
    local other_pid=$last_pid
    probe wait "$OTHER_TITLE" "$WINDOW_WAIT_MS" >/dev/null || { fail "helper window did not appear"; return 1; }
    start_brisa "$RUN_DIR" "$RUN_DIR/other-brisa.log" || return 1
    press_reset_and_expect_exit || return 1
    [ ! -e "$marker" ] || { fail "a window of another title was pressed"; return 1; }
    kill -0 "$other_pid" 2>/dev/null || { fail "the window of another title went away"; return 1; }
    end_process "$other_pid"
}

scenario_about_box() {
    start_brisa "$RUN_DIR" "$RUN_DIR/about.log" || return 1
    activate "$MAIN_TITLE" || return 1
    xdotool key alt+space
    probe menu 5000 >/dev/null || { fail "Alt+Space did not open the system menu"; return 1; }
    screenshot brisa-system-menu || return 1
    # Up from the top of the menu lands on its last entry.
    xdotool key Up Return
    probe wait "$ABOUT_TITLE" "$WINDOW_WAIT_MS" >/dev/null || { fail "the last system-menu entry did not open the about box"; return 1; }
    probe control "$ABOUT_TITLE" 1 Button '确定' || return 1
    probe owner "$ABOUT_TITLE" "$MAIN_TITLE" || return 1
    screenshot brisa-about || return 1
    activate "$ABOUT_TITLE" || return 1
    xdotool key Escape
    probe gone "$ABOUT_TITLE" 5000 >/dev/null || { fail "Esc did not close the about box"; return 1; }
    kill -0 "$brisa_pid" 2>/dev/null || { fail "closing the about box ended brisa"; return 1; }
    local point
    point=$(probe closebox "$MAIN_TITLE") || return 1
    # shellcheck disable=SC2086 # "x y"
    xdotool mousemove $point click 1
    wait_exit "$brisa_pid" 10 || { fail "the close box did not end brisa"; return 1; }
}

scenario_planted_rundll32() {
    local dir=$RUN_DIR/planted marker=$RUN_DIR/planted-ran.txt
    rm -rf "$dir" "$marker"
    mkdir -p "$dir"
    # A file called RunDll32.exe next to brisa.exe, which is also the current folder.
    if ! cp "$BRISA" "$dir/brisa.exe" || ! cp "$PLANTED" "$dir/RunDll32.exe"; then
        fail "cannot plant"
        return 1
    fi
    export BRISA_TEST_PLANT_MARKER
    BRISA_TEST_PLANT_MARKER=$(windows_path "$marker")
    start_in "$dir" "$RUN_DIR/planted.log" "$dir/brisa.exe"
    brisa_pid=$last_pid
    unset BRISA_TEST_PLANT_MARKER
    probe wait "$MAIN_TITLE" "$WINDOW_WAIT_MS" >/dev/null || { fail "brisa's dialog did not appear"; return 1; }
    press_reset_and_expect_exit || return 1
    sleep 1
    [ ! -e "$marker" ] || { fail "brisa started the planted RunDll32.exe: $(cat "$marker")"; return 1; }
}

run_scenarios() {
    local failed=0 name
    for name in main_dialog reset_presses_confirmation reset_without_confirmation reset_other_title \
        about_box planted_rundll32; do
        brisa_pid=
        if "scenario_$name"; then
            echo "PASS: $name"
        else
            echo "FAIL: $name"
            failed=1
        fi
        [ -n "$brisa_pid" ] && end_process "$brisa_pid"
    done
    [ -d "$SHOTS" ] && echo "screenshots: $SHOTS"
    return $failed
}

# --- main ---------------------------------------------------------------------

mkdir -p "$OUT" "$RUN_DIR"
stop_leftover_wineserver
prepare_prefix || exit 1
start_display || exit 1
start_wineserver || exit 1

case $MODE in
scenarios)
    run_scenarios
    ;;
unit)
    (cd "$RUN_DIR" && timeout 120 wine "$UNIT")
    ;;
*)
    fail "unknown mode $MODE"
    ;;
esac
