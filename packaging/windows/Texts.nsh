; The installer's own texts in each language it carries (varnel.nsi loads the
; languages; NSIS gives the user's UI language its own, English otherwise).
LangString Needs64Bit ${LANG_ENGLISH} "${PRODUCT} needs 64-bit Windows."
LangString Needs64Bit ${LANG_SIMPCHINESE} "${PRODUCT} 需要 64 位 Windows。"
LangString RegisterFailedDetail ${LANG_ENGLISH} "varnel-register failed ($0): the browsers cannot start varnel"
LangString RegisterFailedDetail ${LANG_SIMPCHINESE} "varnel-register 失败（$0）：浏览器无法启动 varnel"
LangString RegisterFailed ${LANG_ENGLISH} "varnel-register failed ($0)"
LangString RegisterFailed ${LANG_SIMPCHINESE} "varnel-register 失败（$0）"
LangString InstallModeEnded ${LANG_ENGLISH} "varnel -i ended with $0"
LangString InstallModeEnded ${LANG_SIMPCHINESE} "varnel -i 结束，返回 $0"
LangString UnregisterFailed ${LANG_ENGLISH} "varnel-register uninstall failed ($0)"
LangString UnregisterFailed ${LANG_SIMPCHINESE} "varnel-register uninstall 失败（$0）"
