; Our cryptographic providers, always of both widths: a host, or a bank's
; application, loads only providers of its own width. The 64-bit DLLs lie
; beside varnel.exe, the 32-bit ones in x86\; varnel-register writes each
; width's registration into the registry view of the programs of that width
; (--view 64, --view 32), naming the DLL by its full path, which a 32-bit
; process reads as it stands (Program Files is not redirected for it).
; InstallProviders runs after the files of the host are in place,
; UninstallProviders before they are removed.
!macro InstallProviders
  SetOutPath "$INSTDIR"
  File "/oname=varnelsm2.dll" "${VARNELSM2_DLL}"
  File "/oname=varnelrsa.dll" "${VARNELRSA_DLL}"
  SetOutPath "$INSTDIR\x86"
  File "/oname=varnelsm2.dll" "${VARNELSM2_DLL32}"
  File "/oname=varnelrsa.dll" "${VARNELRSA_DLL32}"
  SetOutPath "$INSTDIR"
  nsExec::ExecToLog '"$INSTDIR\varnel-register.exe" install-providers --providers "$INSTDIR" --view 64'
  Pop $0
  ${If} $0 == 0
    nsExec::ExecToLog '"$INSTDIR\varnel-register.exe" install-providers --providers "$INSTDIR\x86" --view 32'
    Pop $0
  ${EndIf}
  ${If} $0 != 0
    DetailPrint "$(RegisterFailedDetail)"
    SetErrorLevel 2
    Abort "$(RegisterFailed)"
  ${EndIf}
!macroend

; Nothing is removed when a registration stays, so that the uninstaller can
; run again.
!macro UninstallProviders
  nsExec::ExecToLog '"$INSTDIR\varnel-register.exe" uninstall-providers --view 64'
  Pop $0
  ${If} $0 == 0
    nsExec::ExecToLog '"$INSTDIR\varnel-register.exe" uninstall-providers --view 32'
    Pop $0
  ${EndIf}
  ${If} $0 != 0
    SetErrorLevel 2
    Abort "$(UnregisterFailed)"
  ${EndIf}
  Delete "$INSTDIR\varnelsm2.dll"
  Delete "$INSTDIR\varnelrsa.dll"
  Delete "$INSTDIR\x86\varnelsm2.dll"
  Delete "$INSTDIR\x86\varnelrsa.dll"
!macroend
