// Resource identifiers of the settings and options resources, shared by
// settings.rc, the code and the tests.
#pragma once

#define OptionsDialogTemplate 100
#define AboutDialogTemplate 112
#define ProgramIconResource 104
#define LinkCursorResource 106

// Controls of the options dialog. Each one's help text is the string of the
// same id (OK and Cancel included).
#define OptionsAboutButton 1000
#define OptionsIncludeParent 1001
#define OptionsIncludeShortcuts 1002
#define OptionsAssociateWithFiles 1003
#define OptionsDelaySlider 1004
#define OptionsExtensionList 1005
#define OptionsUseExtensions 1006
#define OptionsDelayLabel 1009
#define OptionsHiddenFolders 1010
#define OptionsStatusBarFitting 1011

// Labels shared by the options dialog and the About box.
#define VersionHeaderLabel 1007
#define SecondHeaderLabel 1008
#define AboutLinkControl 1061

#define RestartNeededString 11
#define RestartQuestionString 12
#define AllFilesHandlerRefusedString 13
#define LogonEntryRefusedString 14
#define MenuShowDelayRefusedString 15
#define HomePageString 1061
