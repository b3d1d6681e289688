; TreelaceSetup.exe: places Treelace.dll and TLUninst.exe in the Windows
; directory (where the logon command expects the library), registers the
; handler through the library's own DllRegisterServer and enters Treelace in
; the list of installed programs, which TLUninst removes again.
; On 64-bit Windows it installs the x86_64 build: 64-bit Explorer loads only
; 64-bit extensions. /S installs silently.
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
!define RegistrationFailed 2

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

!macro Fail text
    MessageBox MB_OK|MB_ICONSTOP "${text}" /SD IDOK
    SetErrorLevel ${RegistrationFailed}
    Abort
!macroend

Section "Treelace"
    SetOutPath "$WINDIR"
    SetOverwrite on
    StrCpy $0 "not started"
    ${If} ${RunningX64}
        ; the library registers itself in the 64-bit registry, the list of
        ; installed programs goes there too
        SetRegView 64
        File "${X86_64_DIR}/Treelace.dll"
        File "${X86_64_DIR}/uninstaller/TLUninst.exe"
        ; this 32-bit setup cannot load the 64-bit library: the 64-bit
        ; regsvr32 runs its DllRegisterServer
        ${DisableX64FSRedirection}
        ExecWait '"$SYSDIR\regsvr32.exe" /s "$WINDIR\Treelace.dll"' $0
        ${EnableX64FSRedirection}
    ${Else}
        File "${I686_DIR}/Treelace.dll"
        File "${I686_DIR}/uninstaller/TLUninst.exe"
        ; in this process: Windows 95 need not have regsvr32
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
    WriteRegStr HKLM "${InstalledProgramKey}" "DisplayName" "Treelace"
    WriteRegStr HKLM "${InstalledProgramKey}" "UninstallString" '"$WINDIR\TLUninst.exe"'
    WriteRegStr HKLM "${InstalledProgramKey}" "DisplayIcon" "$WINDIR\Treelace.dll,0"
    WriteRegStr HKLM "${InstalledProgramKey}" "Publisher" "Marrowby"
    WriteRegStr HKLM "${InstalledProgramKey}" "DisplayVersion" "${ProductVersion}"
    ; TLUninst only removes: there is nothing to modify or repair
    WriteRegDWORD HKLM "${InstalledProgramKey}" "NoModify" 1
    WriteRegDWORD HKLM "${InstalledProgramKey}" "NoRepair" 1
    ${If} ${Errors}
        !insertmacro Fail "Treelace could not be entered in the list of installed programs."
    ${EndIf}
SectionEnd
