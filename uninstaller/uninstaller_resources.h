// Resource identifiers of TLUninst.exe, shared by the resource script and the code.
#pragma once

#define ConfirmDialogId 101
#define ProgramIconId 103
#define HeaderTextId 1000

#define RemovedTextId 11
#define RestartQuestionId 12
