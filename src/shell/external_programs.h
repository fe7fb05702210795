#pragma once
// Programs and the network outside the engine: the desktop's opener, the embedded 3-D
// player's process, downloads. The command bodies live in external_commands.cpp.

#include "platform/http_client.h"

#include <string>
#include <string_view>

// shellExecute's work: opens fileUtf8 with the desktop's default action (a URL or a document
// through xdg-open; an executable file is started itself with the parameters split into
// arguments). Never through a shell. Returns the shell's result value: 42 when the program was
// started, 2 for a file that does not exist, 5 when it may not be run, 31 when no program
// opens it.
int externalOpen(const std::string &fileUtf8, const std::string &parametersUtf8);

// The failure name a download failure is recorded under ("HttpSendRequest Error", ...).
const char *externalDownloadFailureName(HttpFailure failure);

// Whether fsPath, once its links are followed, lies inside the game folder (the current
// folder) or the save folder (saveFolder, "" for none), and is not one of those folders itself.
bool externalPathAllowed(const std::string &fsPath, const std::string &saveFolder);

// The options every fileDownload uses; tests may change them (a certificate to trust, shorter
// time-outs).
extern HttpFetchOptions g_downloadOptions;

// Forgets the embedded player (it keeps running) and restores the download options.
void externalProgramsReset();
