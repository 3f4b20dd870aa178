#!/usr/bin/env bash
# The programs speak the user's language: on Linux as gettext chooses it
# (LANGUAGE, then LC_ALL, LC_MESSAGES, LANG) from the catalogues of the
# build; on Windows (RUNNER wine) from their string tables by the UI
# language, which Wine takes from LC_ALL, LC_MESSAGES and LANG. The
# zh_CN.UTF-8 locale is made into the test's own folder (LOCPATH), so the
# machine need not have it.
#   chinese.sh VARNEL_REGISTER NMCLIENT VARNEL LOCALE_DIR [RUNNER]
set -uo pipefail
register=$1
nmclient=$2
varnel=$3
export TEXTDOMAINDIR=$4
runner=${5:-}
work=$(mktemp -d -t varnel-chinese.XXXXXX)
trap 'rm -rf "$work"' EXIT
failures=0

mkdir -p "$work/locales"
localedef -i zh_CN -f UTF-8 "$work/locales/zh_CN.UTF-8" || { echo "FAIL localedef zh_CN.UTF-8"; exit 1; }
export LOCPATH=$work/locales
unset LANGUAGE LC_ALL LC_MESSAGES LANG
export HOME=$work/home VARNEL_DATA_DIR=$work/data VARNEL_REGISTRY_DIR=$work/hive TMPDIR=$work/tmp
mkdir -p "$HOME" "$TMPDIR"

# One case: NAME, the locale settings (NAME=VALUE,...), the stream (out or
# err) that must hold TEXT, then the command. Standard input: stdin of the case.
check() {
  local name=$1 settings=$2 stream=$3 text=$4
  shift 4
  local -a vars=()
  IFS=, read -ra vars <<<"$settings"
  env "${vars[@]}" $runner "$@" >"$work/out" 2>"$work/err" <"$work/in"
  if ! grep -qF -- "$text" "$work/$stream"; then
    echo "FAIL $name: no '$text' on std$stream:"; cat "$work/$stream"
    failures=$((failures + 1))
  fi
}

: >"$work/in"
check "register --help, LANG"            LANG=zh_CN.UTF-8               out "用法：varnel-register install" "$register" --help
check "register usage error, LC_ALL"     LC_ALL=zh_CN.UTF-8             err "未知命令: bogus" "$register" bogus
check "register try line"                LC_MESSAGES=zh_CN.UTF-8        err "查看更多信息" "$register" bogus
check "register status"                  LANG=zh_CN.UTF-8               out "未注册（" "$register" status
check "register doctor"                  LANG=zh_CN.UTF-8               out "问题     " "$register" doctor
check "register trace show"              LANG=zh_CN.UTF-8               out "跟踪已关闭" "$register" trace show
if [ -z "$runner" ]; then
  check "LANGUAGE before LANG"           LANG=C.UTF-8,LANGUAGE=zh_CN    out "用法：varnel-register" "$register" --help
fi
check "LC_ALL before LANG"               LANG=zh_CN.UTF-8,LC_ALL=C      out "usage: varnel-register" "$register" --help
check "no locale: English"               LANG=                          out "usage: varnel-register" "$register" --help
check "host --help"                     LANG=zh_CN.UTF-8               out "安装模式：删除已停用" "$varnel" --help
check "nmclient --help"                  LANG=zh_CN.UTF-8               out "用法：nmclient" "$nmclient" --help
check "nmclient usage error"             LANG=zh_CN.UTF-8               err "未指定 HOST" "$nmclient"
# The host's line for a message cut short: a length of 16, three bytes.
printf '\020\000\000\000{"a' >"$work/in"
check "host stderr line"                 LANG=zh_CN.UTF-8               err "浏览器发来的消息不完整" "$varnel"
check "host stderr line, English"        LANG=C                         err "the browser's message was cut short" "$varnel"

echo "$failures failures"
[ "$failures" -eq 0 ]
