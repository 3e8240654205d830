// The factory bank built into the program: the bytes of resources/Factory Bank.fxb, compiled in
// by the build so that both deliverables carry it.
#pragma once

#include <cstdint>
#include <span>

std::span<const uint8_t> factoryBankBytes();
