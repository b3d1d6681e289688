// The registry keys and values the library, TLUninst and the installation
// write, named once for all of them and for the tests.
#pragma once

// The text form of the library's class id; base/class_ids.h has the binary one.
#define TREELACE_CLASS_ID_TEXT "{3d9a61c4-7be2-4f58-8c0d-15e6a92b47f0}"
constexpr char TreelaceClassIdText[] = TREELACE_CLASS_ID_TEXT;

// Below HKEY_CLASSES_ROOT.
constexpr char ClassKey[] = "CLSID\\" TREELACE_CLASS_ID_TEXT;
constexpr char ServerKey[] = "CLSID\\" TREELACE_CLASS_ID_TEXT "\\InProcServer32";
// Value of the server key.
constexpr char ThreadingModelValue[] = "ThreadingModel";
constexpr char HandlerName[] = "Treelace";
constexpr char FolderHandlersKey[] = "Folder\\shellex\\ContextMenuHandlers";
constexpr char FolderHandlerKey[] = "Folder\\shellex\\ContextMenuHandlers\\Treelace";
constexpr char AllFilesHandlerKey[] = "*\\shellex\\ContextMenuHandlers\\Treelace";

// Below HKEY_LOCAL_MACHINE: the NT shell's list of approved extensions.
constexpr char ApprovedKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Shell Extensions\\Approved";
// Below HKEY_LOCAL_MACHINE: the Add/Remove Programs entry of the installation.
constexpr char InstalledProgramKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Treelace";

// Below HKEY_CURRENT_USER.
#define TREELACE_MAKER_KEY "Software\\Marrowby"
#define TREELACE_SETTINGS_KEY TREELACE_MAKER_KEY "\\Treelace"
constexpr char MakerKey[] = TREELACE_MAKER_KEY;
constexpr char SettingsKey[] = TREELACE_SETTINGS_KEY;
constexpr char DesktopKey[] = "Control Panel\\Desktop";
constexpr char RunKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";

// Values of the settings key.
constexpr char IncludeShortcutsValue[] = "IncludeShortcuts";
constexpr char HiddenFoldersValue[] = "HiddenFolders";
constexpr char IncludeParentValue[] = "IncludeParent";
constexpr char AssociateWithFilesValue[] = "AssociateWithFiles";
constexpr char UseExtensionsValue[] = "UseExtensions";
constexpr char ExtensionListValue[] = "ExtensionList";
constexpr char RunDllOkValue[] = "RunDLLOK";
// The desktop's submenu show delay.
constexpr char MenuShowDelayValue[] = "MenuShowDelay";
// The logon entry in the Run key.
constexpr char SnugbarValue[] = "Snugbar";
