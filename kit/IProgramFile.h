// The kit's program-file operations behind "Save As..." and "Load...": one program chunk holding
// the program slot's name and every parameter's normalised value.
#pragma once

#include "kit/IPlugBase.h"

#include <cstdint>
#include <string>
#include <vector>

// The file bytes for the plug-in's current parameter values under the program slot's name.
std::vector<uint8_t> programFileBytes(const IPlugBase& plug);

// Writes the program file; false (and nothing written) when the path cannot be written.
bool saveProgramFile(const IPlugBase& plug, const std::string& path);

// Applies a program file: every parameter is set from it and then notified in index order, the
// program slot takes the file's name and the host hears of the program change. A file that
// cannot be opened or fails its checks changes nothing and gives false.
bool loadProgramFile(IPlugBase& plug, const std::string& path);
bool applyProgramFile(IPlugBase& plug, const std::vector<uint8_t>& bytes);
