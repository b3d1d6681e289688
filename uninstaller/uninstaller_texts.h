// Texts that TLUninst shows from its code rather than from its string table.
#pragma once

constexpr char UninstallCaption[] = "Treelace Uninstall";
constexpr char NotAdministratorText[] = "You must have Administrator Privileges to uninstall Treelace!";
constexpr char ConfirmationFailedText[] =
    "The Treelace Uninstall window could not be shown. Nothing has been removed.";
