; The Windows installer of the varnel suite, built by makensis from the
; cross-build (packaging/WindowsInstaller.cmake passes the defines below).
; Installs into Program Files for every user, registers varnel with Chrome,
; Chromium, Edge and Firefox machine-wide through varnel-register (the same
; manifests and HKLM keys it writes from the command line), runs install
; mode, and adds an uninstaller to Add/Remove Programs. /S installs silently.
; The browsers start the 64-bit host; /HOST32 (or the checkbox of the token
; providers' page) registers the 32-bit host instead, installed in x86\, for
; banks whose token providers exist only as 32-bit DLLs: a host loads only
; providers of its own width.
;   VERSION, OUTFILE, VARNEL_EXE, LUMET_DLL, BRISA_EXE, REGISTER_EXE,
;   HOST_NAME, EXTENSION_ARGS (the --chrome-extension/--firefox-extension options),
;   HOST32_EXE (varnel.exe of the 32-bit build), VARNELSM2_DLL, VARNELRSA_DLL (our
;   providers) and VARNELSM2_DLL32, VARNELRSA_DLL32 (those of the 32-bit build)
Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin

!include LogicLib.nsh
!include x64.nsh
!include FileFunc.nsh
!include nsDialogs.nsh

; English and Simplified Chinese: NSIS shows the one of the user's UI
; language, English for every other.
LoadLanguageFile "${NSISDIR}/Contrib/Language files/English.nlf"
LoadLanguageFile "${NSISDIR}/Contrib/Language files/SimpChinese.nlf"

!define PRODUCT "varnel"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT}"
!include /CHARSET=UTF8 "${__FILEDIR__}/Texts.nsh"
!include "${__FILEDIR__}/Providers.nsh"

; 1 when the 32-bit host is the one the browsers start, else 0.
Var Host32
Var Host32Box
Var HostPath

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
Page custom HostWidthPage HostWidthPageLeave "$(HostWidthCaption)"
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Function .onInit
  ${IfNot} ${RunningX64}
    MessageBox MB_ICONSTOP "$(Needs64Bit)" /SD IDOK
    Abort
  ${EndIf}
  SetRegView 64
  StrCpy $Host32 0
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/HOST32" $1
  ${IfNot} ${Errors}
    StrCpy $Host32 1
  ${EndIf}
FunctionEnd

Function HostWidthPage
  nsDialogs::Create 1018
  Pop $0
  ${If} $0 == error
    Abort
  ${EndIf}
  ${NSD_CreateLabel} 0 0 100% 48u "$(HostWidthText)"
  Pop $0
  ${NSD_CreateCheckbox} 0 56u 100% 12u "$(Host32Option)"
  Pop $Host32Box
  ${If} $Host32 == 1
    ${NSD_Check} $Host32Box
  ${EndIf}
  nsDialogs::Show
FunctionEnd

Function HostWidthPageLeave
  ${NSD_GetState} $Host32Box $0
  ${If} $0 == ${BST_CHECKED}
    StrCpy $Host32 1
  ${Else}
    StrCpy $Host32 0
  ${EndIf}
FunctionEnd

Function un.onInit
  SetRegView 64
FunctionEnd

Section "varnel"
  SetOutPath "$INSTDIR"
  ; Over an earlier installation: its registration (the keys and the
  ; manifests they name) goes first, as it may name the host of the other width.
  ${If} ${FileExists} "$INSTDIR\varnel-register.exe"
    nsExec::ExecToLog '"$INSTDIR\varnel-register.exe" uninstall --system --name ${HOST_NAME}'
    Pop $0
  ${EndIf}
  File "/oname=varnel.exe" "${VARNEL_EXE}"
  File "/oname=lumet.dll" "${LUMET_DLL}"
  File "/oname=brisa.exe" "${BRISA_EXE}"
  File "/oname=varnel-register.exe" "${REGISTER_EXE}"
  StrCpy $HostPath "$INSTDIR\varnel.exe"
  ${If} $Host32 == 1
    SetOutPath "$INSTDIR\x86"
    File "/oname=varnel.exe" "${HOST32_EXE}"
    StrCpy $HostPath "$INSTDIR\x86\varnel.exe"
    SetOutPath "$INSTDIR"
  ${Else}
    Delete "$INSTDIR\x86\varnel.exe"
    RMDir "$INSTDIR\x86"
  ${EndIf}
  WriteUninstaller "$INSTDIR\uninstall.exe"
  !insertmacro InstallProviders

  ; The manifests beside the host of the chosen width and the browsers' HKLM
  ; keys naming them.
  nsExec::ExecToLog '"$INSTDIR\varnel-register.exe" install --system --name ${HOST_NAME} --host "$HostPath" ${EXTENSION_ARGS}'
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

Section "Uninstall"
  ; The HKLM keys and the manifests they name.
  nsExec::ExecToLog '"$INSTDIR\varnel-register.exe" uninstall --system --name ${HOST_NAME}'
  Pop $0
  ${If} $0 != 0
    ; Nothing is removed, so that the uninstaller can run again.
    SetErrorLevel 2
    Abort "$(UnregisterFailed)"
  ${EndIf}
  !insertmacro UninstallProviders
  Delete "$INSTDIR\x86\varnel.exe"
  RMDir "$INSTDIR\x86"
  Delete "$INSTDIR\varnel.exe"
  Delete "$INSTDIR\lumet.dll"
  Delete "$INSTDIR\brisa.exe"
  Delete "$INSTDIR\varnel-register.exe"
  Delete "$INSTDIR\uninstall.exe"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
  RMDir "$INSTDIR"
SectionEnd
