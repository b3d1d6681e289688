; TreelaceSetup.exe: places Treelace.dll and TLUninst.exe in the Windows
; directory (where the logon command expects the library), registers the
; handler through the library's own DllRegisterServer and enters Treelace in
; the list of installed programs, which TLUninst removes again.
; On 64-bit Windows it installs the x86_64 build: 64-bit Explorer loads only
; 64-bit extensions. /S installs silently.
; The oldest systems: Windows 95 and Windows NT 4.0 for the i686 build, the
; first 64-bit Windows (Windows XP x64 Edition) for the x86_64 build.
;
; A library that a running program (the shell above all) has loaded cannot be
; overwritten: the file in place is renamed out of the way and removed at the
; next start, or, where even renaming is refused (Windows 95 and 98), the new
; file replaces it at the next start. The setup then ends with 3010 (a restart
; completes it). A setup that fails takes away what it placed and puts back
; what it moved.
;
; The list of installed programs runs TLRemove.exe, this setup's uninstaller,
; silently: TLUninst asks the user and removes the keys, then the files go.
;
;   makensis -DI686_DIR=<i686 tree> -DX86_64_DIR=<x86_64 tree> -DOUTPUT=<exe> treelace.nsi

; ANSI, so that the setup also runs on Windows 95 and 98
Unicode false

!include LogicLib.nsh
!include x64.nsh

!ifndef I686_DIR
    !error "I686_DIR: the i686 build tree"
!endif
!ifndef X86_64_DIR
    !error "X86_64_DIR: the x86_64 build tree"
!endif
!ifndef OUTPUT
    !error "OUTPUT: the setup program to write"
!endif

!define ProductVersion "2.04"
!define InstalledProgramKey "Software\Microsoft\Windows\CurrentVersion\Uninstall\Treelace"
!define SetupFailed 2
; what the list of installed programs runs: TLUninst, then the files go
!define Remover "TLRemove.exe"
; ERROR_SUCCESS_REBOOT_REQUIRED, as Windows installers answer
!define RestartNeeded 3010

Name "Treelace"
Caption "Treelace Setup"
OutFile "${OUTPUT}"
Icon "../settings/art/treelace.ico"
RequestExecutionLevel admin
InstallDir "$WINDIR"
ShowInstDetails show

VIProductVersion "2.4.0.0"
VIAddVersionKey "ProductName" "Treelace"
VIAddVersionKey "CompanyName" "Marrowby"
VIAddVersionKey "FileDescription" "Treelace Setup"
VIAddVersionKey "FileVersion" "${ProductVersion}"
VIAddVersionKey "ProductVersion" "${ProductVersion}"
VIAddVersionKey "LegalCopyright" "Copyright (C) Marrowby"

Page instfiles
; TLUninst is the remover's only face
SilentUnInstall silent

; For each of the two files: where its predecessor was moved, whether the new
; file was written in its place, and the temporary name under which it waits
; for the next start otherwise.
Var MovedLibrary
Var MovedUninstaller
Var PlacedLibrary
Var PlacedUninstaller
Var WaitingLibrary
Var WaitingUninstaller
Var HadRemover

!macro Fail text
    MessageBox MB_OK|MB_ICONSTOP "${text}" /SD IDOK
    SetErrorLevel ${SetupFailed}
    Abort
!macroend

; Places SOURCE as $WINDIR\NAME. A file there is first renamed to a free name
; (MOVED), so that a failed setup can put it back, and a file in use can be
; replaced at all. Where it cannot be renamed (in use on Windows 95 and 98),
; the new file goes to a free name (WAITING) and replaces the old one at the
; next start. PLACED is "1" when the new file was written at NAME.
!macro PlaceFile SOURCE NAME MOVED PLACED WAITING
    StrCpy ${MOVED} ""
    StrCpy ${PLACED} ""
    StrCpy ${WAITING} ""
    ${If} ${FileExists} "$WINDIR\${NAME}"
        GetTempFileName $R0 "$WINDIR"
        Delete $R0
        ClearErrors
        Rename "$WINDIR\${NAME}" $R0
        ${IfNot} ${Errors}
            StrCpy ${MOVED} $R0
        ${EndIf}
    ${EndIf}
    ${If} ${FileExists} "$WINDIR\${NAME}"
        GetTempFileName $R0 "$WINDIR"
        ClearErrors
        File "/oname=$R0" "${SOURCE}"
        ${If} ${Errors}
            Delete $R0
            !insertmacro Fail "${NAME} could not be written to $WINDIR."
        ${EndIf}
        StrCpy ${WAITING} $R0
        Rename /REBOOTOK $R0 "$WINDIR\${NAME}"
    ${Else}
        ClearErrors
        File "/oname=$WINDIR\${NAME}" "${SOURCE}"
        ${If} ${Errors}
            !insertmacro Fail "${NAME} could not be written to $WINDIR."
        ${EndIf}
        StrCpy ${PLACED} 1
    ${EndIf}
!macroend

; A failed setup leaves the system as it found it: what it wrote goes, what
; it moved comes back. A new file waiting for the next start goes now, so that
; its queued replacement finds nothing to move.
!macro TakeBack NAME MOVED PLACED WAITING
    ${If} ${PLACED} == 1
        Delete "$WINDIR\${NAME}"
    ${EndIf}
    ${If} ${MOVED} != ""
        Rename ${MOVED} "$WINDIR\${NAME}"
    ${EndIf}
    ${If} ${WAITING} != ""
        Delete ${WAITING}
    ${EndIf}
!macroend

Function .onInstFailed
    ${If} $PlacedLibrary == 1
    ${AndIf} $MovedLibrary == ""
        ; a first installation: its registration goes with the file
        ${If} ${RunningX64}
            ${DisableX64FSRedirection}
            ExecWait '"$SYSDIR\regsvr32.exe" /s /u "$WINDIR\Treelace.dll"'
            ${EnableX64FSRedirection}
        ${Else}
            UnRegDLL "$WINDIR\Treelace.dll"
        ${EndIf}
    ${EndIf}
    !insertmacro TakeBack "Treelace.dll" $MovedLibrary $PlacedLibrary $WaitingLibrary
    !insertmacro TakeBack "TLUninst.exe" $MovedUninstaller $PlacedUninstaller $WaitingUninstaller
    ${If} $HadRemover != 1
        Delete "$WINDIR\${Remover}"
    ${EndIf}
FunctionEnd

Function .onInstSuccess
    ; the predecessors go now, those still in use at the next start
    ${If} $MovedLibrary != ""
        Delete /REBOOTOK $MovedLibrary
    ${EndIf}
    ${If} $MovedUninstaller != ""
        Delete /REBOOTOK $MovedUninstaller
    ${EndIf}
    ${If} ${RebootFlag}
        SetErrorLevel ${RestartNeeded}
        MessageBox MB_YESNO|MB_ICONQUESTION "A program was using the earlier Treelace. You must restart your computer to complete the upgrade.$\n$\nDo you want to restart your computer now?" /SD IDNO IDNO done
        Reboot
    done:
    ${EndIf}
FunctionEnd

Section "Treelace"
    SetOutPath "$WINDIR"
    ; known before anything can fail: a failed upgrade keeps the earlier remover
    StrCpy $HadRemover ""
    ${If} ${FileExists} "$WINDIR\${Remover}"
        StrCpy $HadRemover 1
    ${EndIf}
    StrCpy $0 "not started"
    ${If} ${RunningX64}
        ; the library registers itself in the 64-bit registry, the list of
        ; installed programs goes there too
        SetRegView 64
        !insertmacro PlaceFile "${X86_64_DIR}/Treelace.dll" "Treelace.dll" $MovedLibrary $PlacedLibrary $WaitingLibrary
        !insertmacro PlaceFile "${X86_64_DIR}/uninstaller/TLUninst.exe" "TLUninst.exe" $MovedUninstaller $PlacedUninstaller $WaitingUninstaller
        ; this 32-bit setup cannot load the 64-bit library: the 64-bit
        ; regsvr32 runs its DllRegisterServer
        ${DisableX64FSRedirection}
        ExecWait '"$SYSDIR\regsvr32.exe" /s "$WINDIR\Treelace.dll"' $0
        ${EnableX64FSRedirection}
    ${Else}
        !insertmacro PlaceFile "${I686_DIR}/Treelace.dll" "Treelace.dll" $MovedLibrary $PlacedLibrary $WaitingLibrary
        !insertmacro PlaceFile "${I686_DIR}/uninstaller/TLUninst.exe" "TLUninst.exe" $MovedUninstaller $PlacedUninstaller $WaitingUninstaller
        ; in this process: Windows 95 need not have regsvr32. Where the new
        ; library waits for the next start, the one in place registers the
        ; same keys.
        ClearErrors
        RegDLL "$WINDIR\Treelace.dll"
        ${IfNot} ${Errors}
            StrCpy $0 0
        ${EndIf}
    ${EndIf}
    ${If} $0 != 0
        !insertmacro Fail "Treelace could not be registered (result: $0)."
    ${EndIf}

    ClearErrors
    WriteUninstaller "$WINDIR\${Remover}"
    ${If} ${Errors}
        !insertmacro Fail "${Remover} could not be written to $WINDIR."
    ${EndIf}

    ClearErrors
    WriteRegStr HKLM "${InstalledProgramKey}" "DisplayName" "Treelace"
    WriteRegStr HKLM "${InstalledProgramKey}" "UninstallString" '"$WINDIR\${Remover}"'
    WriteRegStr HKLM "${InstalledProgramKey}" "DisplayIcon" "$WINDIR\Treelace.dll,0"
    WriteRegStr HKLM "${InstalledProgramKey}" "Publisher" "Marrowby"
    WriteRegStr HKLM "${InstalledProgramKey}" "DisplayVersion" "${ProductVersion}"
    ; TLUninst only removes: there is nothing to modify or repair
    WriteRegDWORD HKLM "${InstalledProgramKey}" "NoModify" 1
    WriteRegDWORD HKLM "${InstalledProgramKey}" "NoRepair" 1
    ${If} ${Errors}
        DeleteRegKey HKLM "${InstalledProgramKey}"
        !insertmacro Fail "Treelace could not be entered in the list of installed programs."
    ${EndIf}
SectionEnd

; TLUninst asks the user and removes the registration, the settings, the
; logon entry and the entry in the list of installed programs; then the files
; go, those still in use at the next start. Cancelled in TLUninst (its entry
; is still there), nothing is removed.
Section "Uninstall"
    ${If} ${RunningX64}
        SetRegView 64
    ${EndIf}
    ClearErrors
    ExecWait '"$WINDIR\TLUninst.exe"' $0
    ${If} ${Errors}
        MessageBox MB_OK|MB_ICONSTOP "$WINDIR\TLUninst.exe could not be started."
        SetErrorLevel ${SetupFailed}
        Quit
    ${EndIf}
    ${If} $0 != 0
        SetErrorLevel $0
        Quit
    ${EndIf}
    ClearErrors
    ReadRegStr $1 HKLM "${InstalledProgramKey}" "DisplayName"
    ${IfNot} ${Errors}
        Quit
    ${EndIf}
    Delete /REBOOTOK "$WINDIR\Treelace.dll"
    Delete /REBOOTOK "$WINDIR\TLUninst.exe"
    Delete "$WINDIR\${Remover}"
    DeleteRegKey HKLM "${InstalledProgramKey}"
    ${If} ${RebootFlag}
        SetErrorLevel ${RestartNeeded}
    ${EndIf}
SectionEnd
