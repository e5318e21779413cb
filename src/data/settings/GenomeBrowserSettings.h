#pragma once
// Where the genome-browser link-outs go: the browser's host (reached over https), and the owner and
// name of the saved browser session they load. Per-user settings, so an installation can point
// them elsewhere; the defaults below hold when nothing is stored. GUI thread only.
#include <QString>

// "genomeBrowserAddress": a host name, optionally with a port.
QString genomeBrowserAddress();
// "genomeBrowserSessionOwner": the user name that owns the saved session.
QString genomeBrowserSessionOwner();
// "genomeBrowserSessionName": the saved session with the per-species tracks.
QString genomeBrowserSessionName();

// The defaults of the three settings.
extern const char* const kDefaultGenomeBrowserAddress;
extern const char* const kDefaultGenomeBrowserSessionOwner;
extern const char* const kDefaultGenomeBrowserSessionName;
