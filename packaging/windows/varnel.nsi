; The Windows installer of the varnel suite, built by makensis from the
; cross-build (packaging/WindowsInstaller.cmake passes the defines below).
; Installs into Program Files for every user, registers varnel with Chrome,
; Chromium, Edge and Firefox machine-wide through varnel-register (the same
; manifests and HKLM keys it writes from the command line), runs install
; mode, and adds an uninstaller to Add/Remove Programs. /S installs silently.
;   VERSION, OUTFILE, VARNEL_EXE, LUMET_DLL, BRISA_EXE, REGISTER_EXE,
;   HOST_NAME, EXTENSION_ARGS (the --chrome-extension/--firefox-extension options)
Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin

!include LogicLib.nsh
!include x64.nsh

; English and Simplified Chinese: NSIS shows the one of the user's UI
; language, English for every other.
LoadLanguageFile "${NSISDIR}/Contrib/Language files/English.nlf"
LoadLanguageFile "${NSISDIR}/Contrib/Language files/SimpChinese.nlf"

!define PRODUCT "varnel"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT}"
!include /CHARSET=UTF8 "${__FILEDIR__}/Texts.nsh"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${PRODUCT}"
ShowInstDetails show
ShowUninstDetails show
VIProductVersion "${VERSION}"
VIAddVersionKey /LANG=0 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=0 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "FileDescription" "${PRODUCT} ${VERSION} setup"

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Function .onInit
  ${IfNot} ${RunningX64}
    MessageBox MB_ICONSTOP "$(Needs64Bit)" /SD IDOK
    Abort
  ${EndIf}
  SetRegView 64
FunctionEnd

Function un.onInit
  SetRegView 64
FunctionEnd

Section "varnel"
  SetOutPath "$INSTDIR"
  File "/oname=varnel.exe" "${VARNEL_EXE}"
  File "/oname=lumet.dll" "${LUMET_DLL}"
  File "/oname=brisa.exe" "${BRISA_EXE}"
  File "/oname=varnel-register.exe" "${REGISTER_EXE}"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  ; The manifests beside varnel.exe and the browsers' HKLM keys naming them.
  nsExec::ExecToLog '"$INSTDIR\varnel-register.exe" install --system --name ${HOST_NAME} --host "$INSTDIR\varnel.exe" ${EXTENSION_ARGS}'
  Pop $0
  ${If} $0 != 0
    DetailPrint "$(RegisterFailedDetail)"
    SetErrorLevel 2
    Abort "$(RegisterFailed)"
  ${EndIf}

  ; Install mode: the bank's trust chain into the machine's stores, with the
  ; installer's administrator rights. It always ends with 0.
  nsExec::ExecToLog '"$INSTDIR\varnel.exe" -i'
  Pop $0
  ${If} $0 != 0
    DetailPrint "$(InstallModeEnded)"
  ${EndIf}

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PRODUCT} maintainers"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\varnel.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

; Our SM2 and vendor RSA providers: the CSP DLLs beside varnel.exe,
; registered with CryptoAPI by their full path.
Section "providers"
  SetOutPath "$INSTDIR"
  File "/oname=varnelsm2.dll" "${VARNELSM2_DLL}"
  File "/oname=varnelrsa.dll" "${VARNELRSA_DLL}"
  nsExec::ExecToLog '"$INSTDIR\varnel-register.exe" install-providers --providers "$INSTDIR"'
  Pop $0
  ${If} $0 != 0
    DetailPrint "$(RegisterFailedDetail)"
    SetErrorLevel 2
    Abort "$(RegisterFailed)"
  ${EndIf}
SectionEnd

; Before the files go: the registration names them.
Section "un.providers"
  nsExec::ExecToLog '"$INSTDIR\varnel-register.exe" uninstall-providers'
  Pop $0
  ${If} $0 != 0
    SetErrorLevel 2
    Abort "$(UnregisterFailed)"
  ${EndIf}
  Delete "$INSTDIR\varnelsm2.dll"
  Delete "$INSTDIR\varnelrsa.dll"
SectionEnd

Section "Uninstall"
  ; The HKLM keys and the manifests they name.
  nsExec::ExecToLog '"$INSTDIR\varnel-register.exe" uninstall --system --name ${HOST_NAME}'
  Pop $0
  ${If} $0 != 0
    ; Nothing is removed, so that the uninstaller can run again.
    SetErrorLevel 2
    Abort "$(UnregisterFailed)"
  ${EndIf}
  Delete "$INSTDIR\varnel.exe"
  Delete "$INSTDIR\lumet.dll"
  Delete "$INSTDIR\brisa.exe"
  Delete "$INSTDIR\varnel-register.exe"
  Delete "$INSTDIR\uninstall.exe"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
  RMDir "$INSTDIR"
SectionEnd
