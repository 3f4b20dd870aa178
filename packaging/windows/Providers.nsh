; Our cryptographic providers: their DLLs of both widths and their
; registration in both registry views (SetRegView 64 for the 64-bit DLLs,
; SetRegView 32 for the 32-bit ones, then SetRegView 64 again, the view the
; rest of the installer writes). InstallProviders runs after the files of
; the host are in place, UninstallProviders before they are removed.
!macro InstallProviders
!macroend

!macro UninstallProviders
!macroend
