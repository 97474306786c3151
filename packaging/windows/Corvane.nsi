; The Windows installer of Corvane, built on Linux by build-installer.sh:
;   makensis -INPUTCHARSET UTF8 -DARCH=win32|win64 -DSTAGE=DIR -DOUTFILE=FILE Corvane.nsi
; STAGE holds x86/Corvane.DLL (win64 also x64/Corvane.DLL), KeyWordsData.mdb and
; LICENSE. The installer's version is the DLL's own.
;
; The DLL opens its database at the fixed path C:\Program Files\Corvane, so
; the folder is not offered for change. On 64-bit Windows both DLLs are
; installed: the 64-bit one for 64-bit browsers, registered by the 64-bit
; regsvr32, and the 32-bit one (in x86\) for 32-bit browsers, registered by
; this 32-bit installer itself, which lands it in the 32-bit registry view.
;
; Exit codes: 0 done, 3010 done but a DLL in use is replaced (or removed) at
; the next restart, 1 or 2 failed or cancelled. The uninstaller keeps the
; keyword database unless told otherwise (asked; /S keeps it, /S /PURGE
; deletes it).

!ifndef ARCH | STAGE | OUTFILE
  !error "ARCH, STAGE and OUTFILE must be defined"
!endif

Unicode true
ManifestSupportedOS all
RequestExecutionLevel admin
SetCompressor /SOLID lzma

!include MUI2.nsh
!include LogicLib.nsh
!include x64.nsh
!include FileFunc.nsh
!include Library.nsh

!getdllversion "${STAGE}/x86/Corvane.DLL" CORVANE_V_
!define VERSION "${CORVANE_V_1}.${CORVANE_V_2}.${CORVANE_V_3}.${CORVANE_V_4}"
!define CLSID "{53B95211-7D77-11D2-9F80-00104B107C96}"
!if "${ARCH}" == "win64"
  !define BITS 64
!else
  !define BITS 32
!endif
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Corvane"

Name "Corvane"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\Corvane"
ShowInstDetails show
ShowUninstDetails show

VIProductVersion "${VERSION}"
VIFileVersion "${VERSION}"
VIAddVersionKey /LANG=0 "ProductName" "Corvane"
VIAddVersionKey /LANG=0 "FileDescription" "Corvane Setup (${ARCH})"
VIAddVersionKey /LANG=0 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "LegalCopyright" "Copyright (C) 2026 the Corvane developers"

!define MUI_ABORTWARNING
!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_LICENSE "${STAGE}/LICENSE"
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

; English first: it is the fallback for every other system language.
!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_LANGUAGE "SimpChinese"

LangString WrongWindows ${LANG_ENGLISH} \
  "This installer is for ${BITS}-bit Windows. Run the installer for this computer's Windows instead."
LangString WrongWindows ${LANG_SIMPCHINESE} \
  "此安装程序用于 ${BITS} 位 Windows。请运行与本机 Windows 相符的安装程序。"
LangString NotRegistered ${LANG_ENGLISH} "$R9 could not be registered."
LangString NotRegistered ${LANG_SIMPCHINESE} "无法注册 $R9。"
LangString InUseReplace ${LANG_ENGLISH} \
  "Corvane.DLL is in use. Windows replaces it when it restarts; restart to finish the installation."
LangString InUseReplace ${LANG_SIMPCHINESE} \
  "Corvane.DLL 正在使用中，将在 Windows 重新启动时替换。请重新启动以完成安装。"
LangString InUseRemove ${LANG_ENGLISH} \
  "Corvane.DLL is in use. Windows removes it when it restarts."
LangString InUseRemove ${LANG_SIMPCHINESE} \
  "Corvane.DLL 正在使用中，将在 Windows 重新启动时删除。"
LangString DeleteDatabase ${LANG_ENGLISH} \
  "Delete the keyword database KeyWordsData.mdb too?$\n$\nChoose No to keep it for a later installation."
LangString DeleteDatabase ${LANG_SIMPCHINESE} \
  "是否同时删除关键字数据库 KeyWordsData.mdb？$\n$\n选择“否”将保留它，供以后安装使用。"

Var Purge

; Fails the installation unless the class is registered, in the registry
; view already set, to the DLL at $R9.
!macro ExpectRegistered
  ${IfNot} ${RebootFlag}
    ReadRegStr $R8 HKCR "CLSID\${CLSID}\InprocServer32" ""
    ${If} $R8 != $R9
      DetailPrint "$(NotRegistered)"
      MessageBox MB_ICONSTOP|MB_OK "$(NotRegistered)" /SD IDOK
      Abort
    ${EndIf}
  ${EndIf}
!macroend

Function .onInit
!if "${ARCH}" == "win64"
  ${IfNot} ${RunningX64}
!else
  ${If} ${RunningX64}
!endif
    MessageBox MB_ICONSTOP|MB_OK "$(WrongWindows)" /SD IDOK
    Abort
  ${EndIf}
!if "${ARCH}" == "win64"
  SetRegView 64
!endif
FunctionEnd

Section "Corvane"
  SetOutPath "$INSTDIR"
  ; An administrator's keyword list survives an upgrade.
  SetOverwrite off
  File "${STAGE}/KeyWordsData.mdb"
  SetOverwrite on
  File "${STAGE}/LICENSE"

!if "${ARCH}" == "win64"
  SetOutPath "$INSTDIR\x86"
  SetRegView 32
  !insertmacro InstallLib REGDLL NOTSHARED REBOOT_NOTPROTECTED \
    "${STAGE}/x86/Corvane.DLL" "$INSTDIR\x86\Corvane.DLL" "$INSTDIR"
  StrCpy $R9 "$INSTDIR\x86\Corvane.DLL"
  !insertmacro ExpectRegistered
  SetRegView 64
  !define LIBRARY_X64
  !insertmacro InstallLib REGDLL NOTSHARED REBOOT_NOTPROTECTED \
    "${STAGE}/x64/Corvane.DLL" "$INSTDIR\Corvane.DLL" "$INSTDIR"
  !undef LIBRARY_X64
!else
  !insertmacro InstallLib REGDLL NOTSHARED REBOOT_NOTPROTECTED \
    "${STAGE}/x86/Corvane.DLL" "$INSTDIR\Corvane.DLL" "$INSTDIR"
!endif
  StrCpy $R9 "$INSTDIR\Corvane.DLL"
  !insertmacro ExpectRegistered
  SetOutPath "$INSTDIR"

  WriteUninstaller "$INSTDIR\Uninstall.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "Corvane"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "the Corvane developers"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\Uninstall.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

Function .onInstSuccess
  ${If} ${RebootFlag}
    MessageBox MB_ICONINFORMATION|MB_OK "$(InUseReplace)" /SD IDOK
    SetErrorLevel 3010
  ${EndIf}
FunctionEnd

Function un.onInit
  StrCpy $Purge 0
  ${un.GetParameters} $R0
  ClearErrors
  ${un.GetOptions} $R0 "/PURGE" $R1
  ${IfNot} ${Errors}
    StrCpy $Purge 1
  ${EndIf}
!if "${ARCH}" == "win64"
  SetRegView 64
!endif
FunctionEnd

Section "Uninstall"
!if "${ARCH}" == "win64"
  !define LIBRARY_X64
  !insertmacro UnInstallLib REGDLL NOTSHARED REBOOT_NOTPROTECTED "$INSTDIR\Corvane.DLL"
  !undef LIBRARY_X64
  SetRegView 32
  !insertmacro UnInstallLib REGDLL NOTSHARED REBOOT_NOTPROTECTED "$INSTDIR\x86\Corvane.DLL"
  SetRegView 64
  RMDir "$INSTDIR\x86"
!else
  !insertmacro UnInstallLib REGDLL NOTSHARED REBOOT_NOTPROTECTED "$INSTDIR\Corvane.DLL"
!endif

  ${If} $Purge == 1
    Delete "$INSTDIR\KeyWordsData.mdb"
  ${ElseIf} ${FileExists} "$INSTDIR\KeyWordsData.mdb"
    MessageBox MB_ICONQUESTION|MB_YESNO|MB_DEFBUTTON2 "$(DeleteDatabase)" /SD IDNO IDNO keep
    Delete "$INSTDIR\KeyWordsData.mdb"
    keep:
  ${EndIf}
  Delete "$INSTDIR\LICENSE"
  Delete "$INSTDIR\Uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"

  ${If} ${RebootFlag}
    MessageBox MB_ICONINFORMATION|MB_OK "$(InUseRemove)" /SD IDOK
    SetErrorLevel 3010
  ${EndIf}
SectionEnd
