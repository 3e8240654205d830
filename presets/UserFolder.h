// The per-user folder of the system's files: $APPDATA/Ostrel, else $XDG_CONFIG_HOME/Ostrel, else
// $HOME/.config/Ostrel. A base of 2048 characters or more is dropped, leaving "/Ostrel".
#pragma once

#include <string>

std::string ostrelUserFolder();
