// The effects' parameter handler: a change in the Multi FX, Delay or Reverb group reaches the
// three effect objects through their setters. Runs on the audio thread too; never allocates
// except where a longer delay grows a line.
#pragma once

class IPlugBase;
class MultiFx;
class DelayFx;
class ReverbFx;

// Applies parameter `index` (the Multi FX, Delay and Reverb groups), reading current values
// through `plug`; a missing parameter reads as 0. Returns false, changing nothing, for any other
// index.
bool applyEffectParameter(int index, const IPlugBase& plug, MultiFx& multiFx, DelayFx& delay, ReverbFx& reverb);
