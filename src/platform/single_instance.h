#pragma once
// One running copy per game: the first copy listens on a unix socket named after the game's
// identity in a private per-user folder; a second copy connects, sends a raise request and
// ends. Only the one request byte is read from a connection, and only from the same user.

#include <string>

struct InstanceChannel {
    int lockFd = -1;    // held (flock) by the first copy
    int listenFd = -1;  // the first copy's listening socket
    int pendingFd = -1; // an accepted connection whose byte has not arrived yet
    std::string socketPath;
};

enum class InstanceClaim {
    First,       // this copy runs; raise requests arrive through platformInstanceRaiseRequested
    Other,       // another copy runs and was asked to come forward: this copy should end
    Unavailable, // no safe place for the channel: run without the check
};

// identity: any text that tells games apart (hashed into the file names). folder: where the
// channel lives; "" = $XDG_RUNTIME_DIR, else /tmp/tsuzuri-UID (created 0700). A folder not
// owned by this user or open to others is refused (Unavailable).
InstanceClaim platformInstanceClaim(InstanceChannel &channel, const std::string &identity,
                                    const std::string &folder);
// True once for every raise request that arrived since the last call (never blocks).
bool platformInstanceRaiseRequested(InstanceChannel &channel);
// Closes the channel; the next copy becomes the first.
void platformInstanceRelease(InstanceChannel &channel);
