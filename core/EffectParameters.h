// The handler of the Multi FX, Delay and Reverb groups (their rows are beside it), through which a
// change reaches the three effect objects' setters. The handler runs on the audio thread too; it
// never allocates except where a longer delay grows a line.
#pragma once

class IPlugBase;
class MultiFx;
class DelayFx;
class ReverbFx;

// Applies parameter `index` (the Multi FX, Delay and Reverb groups), reading current values
// through `plug`; a missing parameter reads as 0. Returns false, changing nothing, for any other
// index.
bool applyEffectParameter(int index, const IPlugBase& plug, MultiFx& multiFx, DelayFx& delay, ReverbFx& reverb);
