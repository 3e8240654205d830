// Where takes go while the user has set no recording folder.
#pragma once

#include <string>

// The user's music folder as `xdg-user-dir MUSIC` names it, else ~/Music, followed by "/Ostrel";
// empty without a home folder. The folder need not exist yet: the recorder creates it with the
// first take it writes there.
std::string defaultRecordingFolder();
