#!/usr/bin/env bash
# The Windows installer and its uninstaller speak the user's language: under
# Wine with a Chinese locale their windows carry the Simplified Chinese
# captions and buttons, under any other locale the English ones. Runs on a
# private Xvfb display in a fresh prefix of its own; what it starts it ends by
# process id or through that prefix's own wineserver.
#   windows_installer_language.sh INSTALLER WINDOW_PROBE VERSION
set -uo pipefail
installer=$1
probe=$2
version=$3

work=$(mktemp -d /tmp/varnel-installer-language.XXXXXX)
export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
xvfb_pid=
cleanup() {
  wineserver -k >/dev/null 2>&1
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "installer language test: $*" >&2
  exit 1
}
for tool in Xvfb localedef wine wineserver wineboot; do
  command -v "$tool" >/dev/null || fail "$tool is not installed"
done

# The Chinese locale made into the test's folder: the machine need not have it.
mkdir -p "$work/locales"
localedef -i zh_CN -f UTF-8 "$work/locales/zh_CN.UTF-8" || fail "localedef zh_CN.UTF-8 failed"
export LOCPATH=$work/locales
unset LANGUAGE LC_ALL LC_MESSAGES

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || fail "Xvfb did not start"
export DISPLAY=:$(head -1 "$work/display")

(unset DISPLAY; LANG=C.UTF-8 wineboot -i >/dev/null 2>&1 </dev/null) || fail "wineboot failed"
wineserver -w
cp "$installer" "$work/setup.exe"

# One case: the locale, the program, then for each page the caption of its
# window (the product, then the page) and the text of its button with id 1
# (Next on the installer's directory page, which takes the case to the next
# page; Install on its last page; Uninstall in the uninstaller's confirmation).
check() {
  local lang=$1 program=$2
  shift 2
  LANG=$lang wine "$program" </dev/null >"$work/out" 2>&1 &
  local pid=$! title=
  while [ $# -ne 0 ]; do
    # The window keeps its handle from page to page; the caption changes.
    [ -z "$title" ] || LANG=C.UTF-8 timeout 60 wine "$probe" click "$title" 1 </dev/null >/dev/null 2>&1
    title=$1
    local button=$2
    shift 2
    LANG=C.UTF-8 timeout 60 wine "$probe" wait "$title" 20000 </dev/null >"$work/probe" 2>&1 ||
      fail "no window '$title' under LANG=$lang: $(cat "$work/probe")"
    LANG=C.UTF-8 timeout 60 wine "$probe" control "$title" 1 Button "$button" </dev/null >"$work/probe" 2>&1 ||
      fail "window '$title' under LANG=$lang has no button '$button': $(cat "$work/probe")"
    echo "ok: LANG=$lang shows '$title' with '$button'"
  done
  # Cancel (id 2) ends the program without installing or removing anything.
  LANG=C.UTF-8 timeout 60 wine "$probe" click "$title" 2 </dev/null >/dev/null 2>&1
  LANG=C.UTF-8 timeout 60 wine "$probe" gone "$title" 20000 </dev/null >/dev/null 2>&1 ||
    fail "window '$title' stayed after Cancel"
  wait "$pid" 2>/dev/null
}

check zh_CN.UTF-8 "$work/setup.exe" "varnel $version 安装: 安装目录" "下一步(&N) >" \
  "varnel $version 安装: 证书设备驱动" "安装(&I)"
check C.UTF-8 "$work/setup.exe" "varnel $version Setup: Installation Folder" "&Next >" \
  "varnel $version Setup: Token Providers" "&Install"

# The uninstaller: installed silently first.
LANG=C.UTF-8 wine "$work/setup.exe" /S </dev/null >"$work/out" 2>&1 || fail "silent install failed: $(cat "$work/out")"
uninstaller="$WINEPREFIX/drive_c/Program Files/varnel/uninstall.exe"
[ -f "$uninstaller" ] || fail "no uninstaller installed"
check zh_CN.UTF-8 "$uninstaller" "varnel $version 卸载: 确认" "卸载(&U)"
check C.UTF-8 "$uninstaller" "varnel $version Uninstall: Confirmation" "&Uninstall"
echo "installer language test: Chinese under zh_CN, English otherwise"
