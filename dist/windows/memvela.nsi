; The Windows installer: for the current user, no administrator rights, pages in Chinese.
; makensis -DVERSION=1.0 -DSOURCE=<the deployed folder> -DFILES=<its uninstall list> -DOUTFILE=<setup.exe>
;   dist/windows/memvela.nsi      (scripts/make-windows passes all four)
; Silent use: setup.exe /S [/DESKTOP] [/AUTOSTART] [/D=folder]; uninstall.exe /S.
; A 64-bit installer for the 64-bit program (it also runs where no 32-bit layer is installed).
Target amd64-unicode
ManifestDPIAware true
SetCompressor /SOLID lzma
RequestExecutionLevel user

!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh
!include Sections.nsh

!ifndef VERSION | SOURCE | FILES | OUTFILE
!error "VERSION, SOURCE, FILES and OUTFILE must be defined"
!endif

!define PRODUCT "Memvela"
!define PUBLISHER "The Memvela developers"
!define EXE "memvela.exe"
!define UNINSTALLER "uninstall.exe"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT}"
!define RUN_KEY "Software\Microsoft\Windows\CurrentVersion\Run"
; The main window's caption: found while the program runs, even hidden in the tray.
!define WINDOW_TITLE "${PRODUCT} V${VERSION}"

Name "${PRODUCT}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT}"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "${PRODUCT} ${VERSION}"

VIProductVersion "${VERSION}.0.0"
VIFileVersion "${VERSION}.0.0"
VIAddVersionKey /LANG=2052 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=2052 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=2052 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=2052 "FileDescription" "${PRODUCT} ${VERSION} 安装程序"
VIAddVersionKey /LANG=2052 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=2052 "LegalCopyright" "© 2013-2026 ${PUBLISHER}"

!define MUI_ICON "memvela.ico"
!define MUI_UNICON "memvela.ico"
!define MUI_ABORTWARNING
!define MUI_COMPONENTSPAGE_NODESC

!define MUI_WELCOMEPAGE_TEXT "此程序将引导你完成 ${PRODUCT} ${VERSION} 的安装。$\r$\n$\r$\n${PRODUCT} 只为当前用户安装，\
不需要管理员权限；以后可以在“设置 → 应用”中卸载。$\r$\n$\r$\n点击 [下一步(N)] 继续。"
!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_RUN "$INSTDIR\${EXE}"
!define MUI_FINISHPAGE_RUN_TEXT "现在启动 ${PRODUCT}"
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!define MUI_FINISHPAGE_TITLE "${PRODUCT} 已卸载"
!define MUI_FINISHPAGE_TEXT "${PRODUCT} 已从本机卸载。$\r$\n$\r$\n你的数据没有删除：$APPDATA\${PRODUCT} 里的 \
数据.txt、Memvela.ini 和备份都还在，以后重新安装 ${PRODUCT} 即可继续使用。$\r$\n$\r$\n点击 [完成] 关闭卸载程序。"
!insertmacro MUI_UNPAGE_FINISH

!insertmacro MUI_LANGUAGE "SimpChinese"

; Replacing or removing the program file while it runs would fail half-way: say so, and let the user
; quit it and try again. Its window (also when hidden in the tray) or its file held open tells.
!macro NOT_RUNNING un
Function ${un}WaitUntilNotRunning
    retry:
    FindWindow $0 "" "${WINDOW_TITLE}"
    ${If} $0 = 0
        ${IfNot} ${FileExists} "$INSTDIR\${EXE}"
            Return
        ${EndIf}
        ClearErrors
        FileOpen $1 "$INSTDIR\${EXE}" a
        ${IfNot} ${Errors}
            FileClose $1
            Return
        ${EndIf}
    ${EndIf}
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "${PRODUCT} 正在运行。$\r$\n$\r$\n请先退出它（托盘图标菜单中的“退出”，\
或关闭它的窗口），然后点击“重试”。" /SD IDCANCEL IDRETRY retry
    SetErrorLevel 2
    Quit
FunctionEnd
!macroend
!insertmacro NOT_RUNNING ""
!insertmacro NOT_RUNNING "un."

; The value the program's own settings write: the quoted path.
!define RUN_VALUE '"$INSTDIR\${EXE}"'

Section "${PRODUCT}（必需）" SecProgram
    SectionIn RO
    Call WaitUntilNotRunning
    SetOutPath "$INSTDIR"
    File /r "${SOURCE}\*.*"
    WriteUninstaller "$INSTDIR\${UNINSTALLER}"
    ; The Start menu's own folder, as programs installed per user do.
    CreateShortcut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\${EXE}" "" "$INSTDIR\${EXE}" 0 \
        SW_SHOWNORMAL "" "${PRODUCT} 纪念日提醒"

    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${EXE},0"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER}"'
    WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER}" /S'
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
    ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

Section /o "桌面快捷方式" SecDesktop
    CreateShortcut "$DESKTOP\${PRODUCT}.lnk" "$INSTDIR\${EXE}" "" "$INSTDIR\${EXE}" 0 \
        SW_SHOWNORMAL "" "${PRODUCT} 纪念日提醒"
SectionEnd

Section /o "开机自动启动" SecAutostart
    WriteRegStr HKCU "${RUN_KEY}" "${PRODUCT}" '${RUN_VALUE}'
SectionEnd

; An option unticked on a reinstall takes back what an earlier install made.
Section "-Unticked"
    ${IfNot} ${SectionIsSelected} ${SecDesktop}
        Delete "$DESKTOP\${PRODUCT}.lnk"
    ${EndIf}
    ${IfNot} ${SectionIsSelected} ${SecAutostart}
        Call RemoveOwnRunValue
    ${EndIf}
SectionEnd

; Only a value that starts this copy goes: one left by a portable copy elsewhere stays.
!macro REMOVE_RUN_VALUE un
Function ${un}RemoveOwnRunValue
    ReadRegStr $0 HKCU "${RUN_KEY}" "${PRODUCT}"
    ${If} $0 == '${RUN_VALUE}'
    ${OrIf} $0 == "$INSTDIR\${EXE}"
        DeleteRegValue HKCU "${RUN_KEY}" "${PRODUCT}"
    ${EndIf}
FunctionEnd
!macroend
!insertmacro REMOVE_RUN_VALUE ""
!insertmacro REMOVE_RUN_VALUE "un."

Function .onInit
    ; Over an earlier install its choices are ticked again.
    ${If} ${FileExists} "$DESKTOP\${PRODUCT}.lnk"
        !insertmacro SelectSection ${SecDesktop}
    ${EndIf}
    ReadRegStr $0 HKCU "${RUN_KEY}" "${PRODUCT}"
    ${If} $0 != ""
    ${AndIf} $0 == '${RUN_VALUE}'
        !insertmacro SelectSection ${SecAutostart}
    ${EndIf}
    ${GetParameters} $1
    ClearErrors
    ${GetOptions} $1 "/DESKTOP" $2
    ${IfNot} ${Errors}
        !insertmacro SelectSection ${SecDesktop}
    ${EndIf}
    ClearErrors
    ${GetOptions} $1 "/AUTOSTART" $2
    ${IfNot} ${Errors}
        !insertmacro SelectSection ${SecAutostart}
    ${EndIf}
FunctionEnd

Function un.onInit
    Call un.WaitUntilNotRunning
FunctionEnd

; The program's files by name (the list is made from the deployed folder), never the folder whole: a
; data file kept beside the program, or anything else the user put there, stays. The user's data in
; %APPDATA%\Memvela is never touched.
Section "Uninstall"
    !include "${FILES}"
    Delete "$INSTDIR\${UNINSTALLER}"
    RMDir "$INSTDIR"
    Delete "$SMPROGRAMS\${PRODUCT}.lnk"
    Delete "$DESKTOP\${PRODUCT}.lnk"
    Call un.RemoveOwnRunValue
    DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
