; The installer of korvend.exe (makensis; scripts/windows-package.sh passes
; VERSION, STAGE, the folder with the files to install, and OUTFILE).
;
; The user chooses: for all users into Program Files, or for the current
; user only into %LOCALAPPDATA%\Programs\Korvend. Silent (/S) it installs for
; the current user, or with /AllUsers for all. It writes its folder, one
; Start-menu entry, a Send to entry for the user who installs (Windows
; has no Send to folder for all users) and the uninstaller's key under Apps
; & features, nothing else; the uninstaller removes just these and leaves the
; user's settings (%APPDATA%\Korvend).
;
; Neither touches a file while Korvend runs: a running copy holds the
; running mark (the named mutex RUNNING_MARK, base/platform.h), which both
; look for at the start and again just before the first file. Interactive,
; they ask the user to close Korvend and retry; silent, they end with exit
; status 3 and change nothing. One install at a time: the installer finds
; an install of the other mode (all users over one for the current user, or
; the reverse) and, interactive, offers to remove it with its own
; uninstaller; silent, it ends with exit status 4 and changes nothing.
;
; The source is UTF-8 (makensis -INPUTCHARSET UTF8).
; A 64-bit installer for the 64-bit program (Unicode).
Target amd64-unicode
SetCompressor /SOLID lzma

!define PRODUCT "Korvend"
!define PUBLISHER "the Korvend developers"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Korvend"
; Held by every running korvend.exe (os::kRunning_Mark); Global: a copy of any
; user in any session keeps an all-users install's files.
!define RUNNING_MARK "Global\Korvend-Running"
; The exit statuses of a run that changed nothing (NSIS's own: 1 cancelled,
; 2 aborted).
!define EXIT_KORVEND_RUNNING 3
!define EXIT_OTHER_INSTALL 4

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
BrandingText "${PRODUCT} ${VERSION}"

; Both modes; the default, and that of /S, is the current user.
!define MULTIUSER_EXECUTIONLEVEL Highest
!define MULTIUSER_MUI
!define MULTIUSER_INSTALLMODE_COMMANDLINE
!define MULTIUSER_INSTALLMODE_DEFAULT_CURRENTUSER
!define MULTIUSER_USE_PROGRAMFILES64
!define MULTIUSER_INSTALLMODE_INSTDIR "Korvend"
; The uninstaller finds the mode and the folder in the key it was installed
; with (HKLM or HKCU), so no other key is written.
!define MULTIUSER_INSTALLMODE_DEFAULT_REGISTRY_KEY "${UNINSTALL_KEY}"
!define MULTIUSER_INSTALLMODE_DEFAULT_REGISTRY_VALUENAME "UninstallString"
!define MULTIUSER_INSTALLMODE_INSTDIR_REGISTRY_KEY "${UNINSTALL_KEY}"
!define MULTIUSER_INSTALLMODE_INSTDIR_REGISTRY_VALUENAME "InstallLocation"
!include MultiUser.nsh
!include MUI2.nsh
!include FileFunc.nsh
!include LogicLib.nsh

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
; A file that cannot be written (a copy started after the checks) stops the
; install: NSIS's box offers Retry and Cancel only, never Ignore, and silent
; it aborts (status 2) rather than leaving the old file.
AllowSkipFiles off

!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_LICENSE "${STAGE}\LICENSE.txt"
!define MUI_PAGE_CUSTOMFUNCTION_LEAVE Install_Mode_Leave
!insertmacro MULTIUSER_PAGE_INSTALLMODE
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_RUN
!define MUI_FINISHPAGE_RUN_FUNCTION Start_Korvend
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "Japanese"
!insertmacro MUI_LANGUAGE "English"

VIProductVersion "${VERSION}.0.0"
VIAddVersionKey /LANG=${LANG_JAPANESE} "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=${LANG_JAPANESE} "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=${LANG_JAPANESE} "LegalCopyright" "Copyright (c) 2026 ${PUBLISHER}. MIT License."
VIAddVersionKey /LANG=${LANG_JAPANESE} "FileDescription" "${PRODUCT} ${VERSION} setup"
VIAddVersionKey /LANG=${LANG_JAPANESE} "FileVersion" "${VERSION}"

LangString Korvend_Running ${LANG_JAPANESE} "Korvend が起動しています。$\r$\n$\r$\nKorvend を終了してから再試行してください。"
LangString Korvend_Running ${LANG_ENGLISH} "Korvend is running.$\r$\n$\r$\nClose Korvend, then retry."
LangString Other_All_Users ${LANG_JAPANESE} "Korvend はすべてのユーザー用に次の場所にインストールされています:$\r$\n$Other_Dir$\r$\n$\r$\nインストールできるのはどちらか一方だけです。すべてのユーザー用の Korvend を削除して続けますか?"
LangString Other_All_Users ${LANG_ENGLISH} "Korvend is installed for all users in$\r$\n$Other_Dir$\r$\n$\r$\nOnly one installation can be kept. Remove the installation for all users and go on?"
LangString Other_Current_User ${LANG_JAPANESE} "Korvend はこのユーザー用に次の場所にインストールされています:$\r$\n$Other_Dir$\r$\n$\r$\nインストールできるのはどちらか一方だけです。このユーザー用の Korvend を削除して続けますか?"
LangString Other_Current_User ${LANG_ENGLISH} "Korvend is installed for the current user in$\r$\n$Other_Dir$\r$\n$\r$\nOnly one installation can be kept. Remove the installation for the current user and go on?"
LangString Other_Needs_Admin ${LANG_JAPANESE} "Korvend はすべてのユーザー用に次の場所にインストールされています:$\r$\n$Other_Dir$\r$\n$\r$\nこのユーザー用にインストールするには、先に管理者がそれを削除してください (アプリと機能)。"
LangString Other_Needs_Admin ${LANG_ENGLISH} "Korvend is installed for all users in$\r$\n$Other_Dir$\r$\n$\r$\nTo install it for the current user, have an administrator remove that installation first (Apps & features)."
LangString Other_Not_Removed ${LANG_JAPANESE} "次の場所の Korvend を削除できませんでした:$\r$\n$Other_Dir"
LangString Other_Not_Removed ${LANG_ENGLISH} "The installation in$\r$\n$Other_Dir$\r$\ncould not be removed."

Var Other_Mode  ; AllUsers or CurrentUser: the install that this one is not
Var Other_Dir

; Waits while the running mark exists: the mutex opens, or another user's
; copy made it and it is refused (ERROR_ACCESS_DENIED). Interactive, the
; user closes Korvend and retries, or cancels; silent, or cancelled, the
; run ends here with EXIT_KORVEND_RUNNING. Uses $0 and $1.
!macro Wait_For_Korvend_Function prefix
Function ${prefix}Wait_For_Korvend
  check:
    System::Call 'kernel32::OpenMutexW(i 0x00100000, i 0, w "${RUNNING_MARK}") p .r0 ?e'
    Pop $1
    ${If} $0 != 0
      System::Call 'kernel32::CloseHandle(p r0)'
    ${ElseIf} $1 != 5
      Return
    ${EndIf}
    ${IfNot} ${Silent}
      MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "$(Korvend_Running)" IDRETRY check
    ${EndIf}
    SetErrorLevel ${EXIT_KORVEND_RUNNING}
    Quit
FunctionEnd
!macroend
!insertmacro Wait_For_Korvend_Function ""
!insertmacro Wait_For_Korvend_Function "un."

; Looks for an install of the other mode than $MultiUser.InstallMode and,
; interactive, offers to remove it (its uninstaller, silent, waited for).
; $0 is 1 when none is left, 0 when one stays (silent, declined, not
; allowed, or its removal failed). Uses $0 and $1.
Function Remove_Other_Install
  ${If} $MultiUser.InstallMode == "AllUsers"
    StrCpy $Other_Mode "CurrentUser"
    ReadRegStr $Other_Dir HKCU "${UNINSTALL_KEY}" "InstallLocation"
    ReadRegStr $1 HKCU "${UNINSTALL_KEY}" "UninstallString"
  ${Else}
    StrCpy $Other_Mode "AllUsers"
    ReadRegStr $Other_Dir HKLM "${UNINSTALL_KEY}" "InstallLocation"
    ReadRegStr $1 HKLM "${UNINSTALL_KEY}" "UninstallString"
  ${EndIf}
  StrCpy $0 1
  ${If} $1 == ""
    Return
  ${EndIf}
  StrCpy $0 0
  ${If} ${Silent}
    Return
  ${EndIf}
  ${If} $Other_Mode == "AllUsers"
  ${AndIf} $MultiUser.Privileges != "Admin"
  ${AndIf} $MultiUser.Privileges != "Power"
    MessageBox MB_OK|MB_ICONSTOP "$(Other_Needs_Admin)"
    Return
  ${EndIf}
  ${If} $Other_Mode == "AllUsers"
    MessageBox MB_YESNO|MB_ICONQUESTION "$(Other_All_Users)" IDYES remove
  ${Else}
    MessageBox MB_YESNO|MB_ICONQUESTION "$(Other_Current_User)" IDYES remove
  ${EndIf}
  Return
  remove:
  ; In place (_?=), so that ExecWait waits for it; it cannot remove itself
  ; then, which is done here.
  ExecWait '"$Other_Dir\uninstall.exe" /$Other_Mode /S _?=$Other_Dir'
  Delete "$Other_Dir\uninstall.exe"
  RMDir "$Other_Dir"
  ${If} $Other_Mode == "AllUsers"
    ReadRegStr $1 HKLM "${UNINSTALL_KEY}" "UninstallString"
  ${Else}
    ReadRegStr $1 HKCU "${UNINSTALL_KEY}" "UninstallString"
  ${EndIf}
  ${If} $1 != ""
    MessageBox MB_OK|MB_ICONSTOP "$(Other_Not_Removed)"
    Return
  ${EndIf}
  StrCpy $0 1
FunctionEnd

; Both checks before the first page, so that a silent run that cannot go on
; ends before anything is written.
Function .onInit
  !insertmacro MULTIUSER_INIT
  Call Wait_For_Korvend
  Call Remove_Other_Install
  ${If} $0 == 0
    SetErrorLevel ${EXIT_OTHER_INSTALL}
    Quit
  ${EndIf}
FunctionEnd

; The mode chosen on the page: an install of the other keeps the user here.
Function Install_Mode_Leave
  Call Remove_Other_Install
  ${If} $0 == 0
    Abort
  ${EndIf}
FunctionEnd

; The finish page's "run": as the user who runs the installer, not with its
; rights. An elevated installer (an administrator's, in either mode) hands
; the program to Explorer, which runs it with the desktop's own token;
; otherwise it is started directly.
Function Start_Korvend
  ${If} $MultiUser.Privileges == "Admin"
    Exec '"$WINDIR\explorer.exe" "$INSTDIR\korvend.exe"'
  ${Else}
    Exec '"$INSTDIR\korvend.exe"'
  ${EndIf}
FunctionEnd

Function un.onInit
  !insertmacro MULTIUSER_UNINIT
  Call un.Wait_For_Korvend
FunctionEnd

Section "Korvend"
  ; Again, now that the pages are done: a copy may have started, or an
  ; install of the other mode appeared, since the start.
  Call Wait_For_Korvend
  Call Remove_Other_Install
  ${If} $0 == 0
    SetErrorLevel ${EXIT_OTHER_INSTALL}
    Quit
  ${EndIf}
  SetOutPath "$INSTDIR"
  File "${STAGE}\korvend.exe"
  File "${STAGE}\LICENSE.txt"
  File "${STAGE}\QT-LICENSE.txt"
  File "${STAGE}\README-ja.txt"
  File "${STAGE}\README-en.txt"
  SetOutPath "$INSTDIR\translations"
  File "${STAGE}\translations\qtbase_ja.qm"
  SetOutPath "$INSTDIR"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  ; SHCTX: HKLM for all users, HKCU for the current user (MultiUser.nsh).
  CreateShortCut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\korvend.exe"
  ; Send to: Explorer starts the program with the file, which it opens.
  SetShellVarContext current
  CreateShortCut "$SENDTO\${PRODUCT}.lnk" "$INSTDIR\korvend.exe"
  ${If} $MultiUser.InstallMode == "AllUsers"
    SetShellVarContext all
  ${EndIf}
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT} ${VERSION}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayIcon" "$\"$INSTDIR\korvend.exe$\",0"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "UninstallString" "$\"$INSTDIR\uninstall.exe$\" /$MultiUser.InstallMode"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "QuietUninstallString" "$\"$INSTDIR\uninstall.exe$\" /$MultiUser.InstallMode /S"
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  IntFmt $0 "0x%08X" $0
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "EstimatedSize" "$0"
SectionEnd

Section "Uninstall"
  Call un.Wait_For_Korvend
  ; The entry and the key first, the folder last (the folder's going tells
  ; that all is done). The program's files and the work files it makes
  ; beside itself; files of the user's own in the folder (those for /F:)
  ; stay, and so does the folder then.
  Delete "$SMPROGRAMS\${PRODUCT}.lnk"
  SetShellVarContext current
  Delete "$SENDTO\${PRODUCT}.lnk"
  ${If} $MultiUser.InstallMode == "AllUsers"
    SetShellVarContext all
  ${EndIf}
  DeleteRegKey SHCTX "${UNINSTALL_KEY}"
  Delete "$INSTDIR\korvend.exe"
  Delete "$INSTDIR\LICENSE.txt"
  Delete "$INSTDIR\QT-LICENSE.txt"
  Delete "$INSTDIR\README-ja.txt"
  Delete "$INSTDIR\README-en.txt"
  Delete "$INSTDIR\translations\qtbase_ja.qm"
  RMDir "$INSTDIR\translations"
  Delete "$INSTDIR\KORVEND.DOW"
  Delete "$INSTDIR\KORVEND.CLP"
  Delete "$INSTDIR\KORVEND.$$$$$$"
  Delete "$INSTDIR\KORVEND.STS"
  Delete "$INSTDIR\korvend.tmp"
  Delete "$INSTDIR\KORVEND.DOW.new"
  Delete "$INSTDIR\KORVEND.LCK"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
SectionEnd
