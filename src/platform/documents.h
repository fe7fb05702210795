#pragma once
// The user's documents folder (XDG "DOCUMENTS" user directory), for the save location.

#include <string>

// The folder as a UTF-8 path without a trailing separator: XDG_DOCUMENTS_DIR from
// $XDG_CONFIG_HOME/user-dirs.dirs (default ~/.config), else from the environment, else
// $HOME/Documents.
std::string platformDocumentsFolder();
