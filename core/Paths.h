// The per-user folder that holds settings, tuning data, banks and the lock files.
#pragma once

#include <string>
#include <string_view>

// "$APPDATA/Ostrel", else "$XDG_CONFIG_HOME/Ostrel", else "$HOME/.config/Ostrel". A value of 2048
// characters or more is dropped like an unset one; with nothing left the folder is "/Ostrel".
std::string userFolder();

// userFolder() + "/" + fileName.
std::string userFilePath(std::string_view fileName);

// Creates the user folder (and its missing parents). True when it exists afterwards.
bool createUserFolder();
