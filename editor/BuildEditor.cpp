/*
 * Builds the editor panel by attaching every control to the drawing surface in the order they are
 * drawn, one helper per kind of control, each walking a table of rectangles, parameters and
 * colours. The controls share fields of the panel's EditorState through pointers: the parameter
 * last touched, the drag hand-over between the envelope and LFO selectors and the overlay, and the
 * static images the background draws. The constructor must load those images before the background
 * gets their address, and must attach the drag overlay after every control that reads its index.
 */
#include "editor/BuildEditor.h"

#include "common/ParamIndex.h"
#include "dsp/OscillatorWaves.h"
#include "editor/IBackground.h"
#include "editor/IKnobMultiControlText.h"
#include "editor/ILfoDisplay.h"
#include "editor/ILinkStatus.h"
#include "editor/IMMControl.h"
#include "editor/IModBox.h"
#include "editor/IModDragDrop.h"
#include "editor/IMultiSel.h"
#include "editor/IRecordButton.h"
#include "editor/ISliderMultiControlText.h"
#include "editor/ITextBoxControl.h"
#include "editor/ITuneStatus.h"
#include "editor/IToggleControl.h"
#include "editor/IWFLoc.h"
#include "editor/IWaveformDisplay.h"
#include "editor/PanelStyle.h"
#include "editor/PanelZoom.h"
#include "editor/ProgramControl.h"
#include "editor/tuneControl.h"
#include "engine/MidiMatrixNames.h"
#include "kit/IGraphics.h"
#include "kit/IPlugBase.h"

#include <cstdlib>
#include <memory>
#include <vector>

using namespace panel;

namespace {
// Image resources: identifier and file name.
struct ImageResource {
  // Resource identifier, passed to loadBitmap together with the file name.
  int id;
  const char* name;
};
constexpr ImageResource kKnobMask{101, "knobMask.png"};
constexpr ImageResource kKnobBi{102, "knobBi.png"};
constexpr ImageResource kModBi{104, "ModBi.png"};
// The three logos; the constructor loads one of them, picked by std::rand() % 3.
constexpr ImageResource kLogos[3] = {{105, "Logo0.png"}, {113, "Logo1.png"}, {114, "Logo2.png"}};
// Static images 2 to 8 in their order of loading, with the slot each fills.
constexpr std::pair<ImageResource, int> kStaticImages[] = {
    {{106, "OscStaticArrows.png"}, EditorState::kOscArrows}, {{111, "VCAArrow.png"}, EditorState::kVcaArrow},
    {{112, "FXStaticArrows.png"}, EditorState::kFxArrows},   {{107, "Osc3Thru.png"}, EditorState::kOsc3Thru},
    {{108, "ModOn.png"}, EditorState::kRoutingOn},           {{109, "Osc1Mod.png"}, EditorState::kOsc1Mod},
    {{110, "FiltMod.png"}, EditorState::kFiltMod},
};
// Frame counts of the knob strips and of the modulation box strip, passed to loadBitmap as the
// number of frames in one image.
constexpr int kKnobFrames = 127;
constexpr int kModFrames = 128;

// Defaults to a single frame, as for the logos and the static images.
IBitmap load(const ImageResource& image, int frames = 1) { return IGraphics::loadBitmap(image.id, image.name, frames); }

// One toggle: where it sits, the parameter it switches and its colour; attachModeSwitches and
// attachPowerSwitches each walk an array of these.
struct SwitchRow {
  IRECT rect;
  int param;
  IColor color;
};

// bipolar both picks which knob strip is used and is passed on to the knob itself.
struct KnobRow {
  IRECT rect;
  int param;
  bool bipolar;
  const char* label;
  IColor color;
};

// filled and gearing go unchanged to ITextBoxControl; in the table only the four boxes across the
// top of the panel are filled.
struct BoxRow {
  IRECT rect;
  int param;
  IColor color;
  bool filled;
  double gearing;
};

// items are the choice labels, and their count becomes the selector's number of choices;
// dragSource decides whether the selector gets the drag hand-over fields of EditorState.
struct SelectorRow {
  IRECT rect;
  int param;
  std::vector<const char*> items;
  int w, h;
  bool joined, dragSource;
  IColor color;
};

// slot (1 or 2) and destination together name both the routing amount parameter and the routing
// source parameter of one box.
struct ModBoxRow {
  IRECT rect;
  int slot, destination;
};

// Routing destinations with a box (the oscillator 1 pulse-width slots have none).
enum RoutingDestination { kOsc1Pitch, kOsc2Pitch, kOsc3Pitch, kOsc1Amp, kOsc2Amp, kOsc3Amp, kOsc1Pw, kCutoff, kResonance, kMasterAmp };

// Attaches the rounded-square mode switches, then the tuning button bound to kTune and to the
// tuner.
void attachModeSwitches(IPlugBase& plug, EditorAccess& access, IGraphics& graphics) {
  const SwitchRow rows[] = {
      {{366, 128, 396, 158}, param::kEnvExpDisplay, kEnvelopePink},
      {{366, 145, 396, 175}, param::kEnvRelDisplay, kEnvelopePink},
      {{594, 177, 624, 207}, param::kEnvSyncDisplay, kLfoOrange},
      {{641, 177, 671, 207}, param::kEnvRetrigDisplay, kLfoOrange},
      {{384, 314, 414, 344}, param::kFilterKeyFollow, kFilterGold},
      {{2, 481, 32, 511}, param::kMidiOn, kOsc3Cyan},
      {{48, 481, 78, 511}, param::kUsbActive, kEnvelopePink},
  };
  std::vector<IToggleControl*> switches;
  for (const auto& r : rows) {
    auto control = std::make_unique<IToggleControl>(plug, r.rect, r.param, IToggleControl::kRoundedSquare, r.color);
    // The raw pointer is taken before ownership moves to the surface; moving the unique_ptr leaves
    // the control itself in place, so the pointer still reaches it below when the targets are
    // narrowed.
    switches.push_back(control.get());
    graphics.attachControl(std::move(control));
  }
  // "Exp." and "Rel." overlap by 13 rows, where "Rel." (above it in the drawing order) took the
  // presses on the bottom of "Exp."'s mark: each takes the rows of the overlap nearer its own.
  const IRECT expRect = rows[0].rect, relRect = rows[1].rect;
  // With "Exp." ending at row 158 and "Rel." starting at row 145, split is (158 + 145) / 2 + 1 =
  // 152: "Exp." keeps its rows down to 152 and "Rel." starts there.
  const int split = (expRect.B + relRect.T) / 2 + 1;
  switches[0]->limitTarget({expRect.L, expRect.T, expRect.R, split});
  switches[1]->limitTarget({relRect.L, split, relRect.R, relRect.B});
  graphics.attachControl(std::make_unique<tuneControl>(plug, IRECT(88, 481, 168, 511), param::kTune, access.tuner(), kEffectsRed));
}

// Attaches one waveform display per oscillator, each with its colour, its table, amplitudes and
// name from OscillatorWaves and its partial parameters, then the LFO display.
void attachDisplays(IPlugBase& plug, EditorAccess& access, IGraphics& graphics) {
  const IRECT rects[3] = {{88, 78, 178, 188}, {88, 246, 178, 356}, {88, 370, 178, 480}};
  const IColor colors[3] = {kOsc1Yellow, kOsc2Crimson, kOsc3Cyan};
  OscillatorWaves& waves = access.waves();
  for (int o = 0; o < 3; ++o) {
    IWaveformDisplay::PartialParams partials;
    // param::partial numbers both oscillators and partials from 1, hence o + 1 and k + 1.
    for (int k = 0; k < IWaveformDisplay::kPartials; ++k) partials[k] = param::partial(o + 1, k + 1);
    // The display gets the oscillator's index counted from 0 as well as its waveform parameter
    // counted from 1, and reads the note mode through the pointer from noteModeSource.
    graphics.attachControl(std::make_unique<IWaveformDisplay>(plug, rects[o], param::oscWaveform(o + 1), o, colors[o],
                                                              waves.displayTable[o], waves.amplitudes[o], waves.name[o],
                                                              partials, &access.noteModeSource()));
  }
  graphics.attachControl(std::make_unique<ILfoDisplay>(plug, IRECT(528, 104, 588, 164), kLfoOrange));
}

// Attaches the knobs from the table; every one reports presses through the shared
// touchedParameter.
void attachKnobs(IPlugBase& plug, IGraphics& graphics, EditorState& state) {
  const KnobRow rows[] = {
      {{173, 102, 232, 181}, param::oscFine(1), true, "Fine", kOsc1Yellow},
      {{231, 102, 290, 181}, param::oscAmplitude(1), false, "Gain", kOsc1Yellow},
      {{173, 270, 232, 349}, param::oscFine(2), true, "Fine", kOsc2Crimson},
      {{231, 270, 290, 349}, param::oscAmplitude(2), false, "Gain", kOsc2Crimson},
      {{173, 394, 232, 473}, param::oscFine(3), true, "Fine", kOsc3Cyan},
      {{231, 394, 290, 473}, param::oscAmplitude(3), false, "Gain", kOsc3Cyan},
      {{585, 103, 644, 182}, param::kLfoFreqDisplay, false, "Freq.", kLfoOrange},
      {{643, 103, 702, 182}, param::kLfoAmountDisplay, true, "Gain", kLfoOrange},
      {{724, 125, 783, 204}, param::kMasterAmplitude, false, "Gain", kMasterGreen},
      {{439, 269, 498, 348}, param::kFilterCutoff, false, "Cutoff", kFilterGold},
      {{495, 269, 554, 348}, param::kFilterResonance, false, "Res.", kFilterGold},
  };
  // Both strips are loaded once here and passed to every knob of their kind.
  IBitmap unipolar = load(kKnobMask, kKnobFrames), bipolar = load(kKnobBi, kKnobFrames);
  IText text = carlito(14, kWhite, IText::Style::bold, IText::Align::center, IText::Quality::antialiased);
  for (const auto& r : rows)
    graphics.attachControl(std::make_unique<IKnobMultiControlText>(plug, r.rect, r.param, r.bipolar ? bipolar : unipolar,
                                                                   text, r.color, r.label, &state.touchedParameter,
                                                                   r.bipolar));
}

// Attaches three slider banks. The first gets all twenty envelope parameters, five per envelope in
// the order attack, decay, sustain, release, amount, from envelope 1 to 4, together with
// kEnvelopeDisplay; the filter and amplifier banks get only their own five, with -1 in that place.
void attachSliderBanks(IPlugBase& plug, IGraphics& graphics, EditorState& state) {
  IText text = carlito(12, kWhite, IText::Style::bold, IText::Align::center, IText::Quality::defaultQuality);
  std::vector<int> envelopes;
  for (int env = 1; env <= 4; ++env) {
    int base = param::envelopeBase(env);
    // For envelope 2 the five parameters are param::envelopeBase(2) plus each of the five offsets.
    for (int offset : {param::kEnvAttack, param::kEnvDecay, param::kEnvSustain, param::kEnvRelease, param::kEnvAmount})
      envelopes.push_back(base + offset);
  }
  graphics.attachControl(std::make_unique<ISliderMultiControlText>(plug, IRECT(414, 100, 534, 209), envelopes, kEnvelopePink,
                                                                   text, true, param::kEnvelopeDisplay, &state.touchedParameter));
  graphics.attachControl(std::make_unique<ISliderMultiControlText>(
      plug, IRECT(559, 239, 679, 348),
      std::vector<int>{param::kFilterAttack, param::kFilterDecay, param::kFilterSustain, param::kFilterRelease, param::kFilterAmount},
      kFilterGold, text, false, -1, &state.touchedParameter));
  graphics.attachControl(std::make_unique<ISliderMultiControlText>(
      plug, IRECT(692, 239, 812, 348),
      std::vector<int>{param::kMasterAttack, param::kMasterDecay, param::kMasterSustain, param::kMasterRelease, param::kMasterAmount},
      kMasterGreen, text, false, -1, &state.touchedParameter));
}

// Attaches the value boxes from the table, then the recorder's waveform locator and the preset
// selector.
void attachValueBoxes(IPlugBase& plug, EditorAccess& access, IGraphics& graphics, EditorState& state) {
  const BoxRow rows[] = {
      {{42, 133, 92, 169}, param::kOsc1PulseWidth, kOsc1Yellow, false, 4.0},
      {{42, 96, 92, 132}, param::oscSemi(1), kOsc1Yellow, false, 4.0},
      {{42, 264, 92, 300}, param::oscSemi(2), kOsc2Crimson, false, 4.0},
      {{42, 388, 92, 424}, param::oscSemi(3), kOsc3Cyan, false, 4.0},
      {{528, 174, 578, 210}, param::kLfoPosDisplay, kLfoOrange, false, 4.0},
      {{376, 388, 426, 424}, param::kMultiFxDepth, kEffectsRed, false, 4.0},
      {{376, 426, 426, 462}, param::kMultiFxRate, kEffectsRed, false, 4.0},
      {{415, 388, 465, 424}, param::kMultiFxFeedback, kEffectsRed, false, 4.0},
      {{415, 426, 465, 462}, param::kMultiFxMix, kEffectsRed, false, 4.0},
      {{490, 388, 540, 424}, param::kDelayFilterType, kEffectsRed, false, 1.5},
      {{490, 426, 540, 462}, param::kDelayFilterCutoff, kEffectsRed, false, 4.0},
      {{529, 388, 579, 424}, param::kDelayLength, kEffectsRed, false, 4.0},
      {{529, 426, 579, 462}, param::kDelayFeedback, kEffectsRed, false, 4.0},
      {{568, 388, 618, 424}, param::kDelayMix, kEffectsRed, false, 4.0},
      {{646, 388, 696, 424}, param::kReverbFilterType, kEffectsRed, false, 1.5},
      {{685, 388, 735, 424}, param::kReverbSize, kEffectsRed, false, 4.0},
      {{646, 426, 696, 462}, param::kReverbFilterCutoff, kEffectsRed, false, 4.0},
      {{685, 426, 735, 462}, param::kReverbFeedback, kEffectsRed, false, 4.0},
      {{724, 388, 774, 424}, param::kReverbMix, kEffectsRed, false, 4.0},
      {{620, 12, 670, 48}, param::kMasterTranspose, kEnvelopePink, true, 4.0},
      {{660, 12, 710, 48}, param::kNoteMode, kRoutingLime, true, 0.5},
      {{700, 12, 750, 48}, param::kGlideMode, kFilterGold, true, 2.0},
      {{740, 12, 790, 48}, param::kGlideTime, kOsc3Cyan, true, 4.0},
  };
  for (const auto& r : rows)
    graphics.attachControl(
        std::make_unique<ITextBoxControl>(plug, r.rect, r.param, r.color, r.filled, &state.touchedParameter, r.gearing));
  // The locator gets both the recorder and the shared block from the plug-in's access.
  graphics.attachControl(std::make_unique<IWFLoc>(plug, IRECT(300, 488, 770, 503), access.recorder(), access.sharedBlock()));
  graphics.attachControl(std::make_unique<ProgramControl>(plug, IRECT(300, 22, 450, 38), access.presets()));
}

// Attaches the multi-selectors from the table, then the MIDI matrix strip, which follows
// touchedParameter and names destinations and sources from the two tables.
void attachSelectors(IPlugBase& plug, IGraphics& graphics, EditorState& state) {
  const SelectorRow rows[] = {
      {{121, 194, 264, 232}, param::kOsc3Routing, {"FM", "SYNC", "VCF"}, 36, 18, true, false, kRoutingLime},
      {{414, 71, 514, 106}, param::kEnvelopeDisplay, {"1", "2", "3", "4"}, 15, 15, false, true, kEnvelopePink},
      {{570, 71, 670, 106}, param::kLfoDisplay, {"1", "2", "3", "4"}, 15, 15, false, true, kLfoOrange},
      {{378, 259, 444, 297}, param::kFilterType, {"LP", "BP"}, 18, 18, true, false, kFilterGold},
      {{389, 362, 501, 400}, param::kMultiFxType, {"Fl", "Ph", "C4", "C8"}, 18, 18, true, false, kEffectsRed},
      {{558, 362, 647, 400}, param::kDelayType, {"M", "St", "PP"}, 18, 18, true, false, kEffectsRed},
  };
  for (const auto& r : rows) {
    // The envelope and LFO selectors hand modulation drags over to the overlay (IModDragDrop).
    bool drag = r.dragSource;
    // The four hand-over pointers are given or left null together, so a selector without
    // dragSource gets none of them.
    graphics.attachControl(std::make_unique<IMultiSel>(
        plug, r.rect, r.param, static_cast<int>(r.items.size()), r.w, r.h, r.items.data(), r.color,
        drag ? &state.dragSourceRect : nullptr, drag ? &state.dragOverlayIndex : nullptr,
        drag ? &state.dragHideRequest : nullptr, drag ? &state.dragSourceIndex : nullptr, r.joined));
  }
  graphics.attachControl(std::make_unique<IMMControl>(plug, IRECT(140, 488, 290, 503), &state.touchedParameter,
                                                      midimatrix::kDestinationNames, midimatrix::kSourceNames));
}

// Attaches the dot-style power switches, then the record button bound to kRecord and to the
// recorder.
void attachPowerSwitches(IPlugBase& plug, EditorAccess& access, IGraphics& graphics) {
  const SwitchRow rows[] = {
      {{37, 73, 67, 103}, param::oscPower(1), kOsc1Yellow},
      {{37, 197, 67, 227}, param::kOsc3RoutingPower, kRoutingLime},
      {{37, 241, 67, 271}, param::oscPower(2), kOsc2Crimson},
      {{37, 365, 67, 395}, param::oscPower(3), kOsc3Cyan},
      {{367, 73, 397, 103}, param::kEnvPowerDisplay, kEnvelopePink},
      {{523, 73, 553, 103}, param::kLfoPowerDisplay, kLfoOrange},
      {{367, 217, 397, 247}, param::kFilterPower, kFilterGold},
      {{685, 217, 715, 247}, param::kMasterEnvelopePower, kMasterGreen},
      {{367, 365, 397, 395}, param::kMultiFxPower, kEffectsRed},
      {{479, 365, 509, 395}, param::kDelayPower, kEffectsRed},
      {{637, 365, 667, 395}, param::kReverbPower, kEffectsRed},
  };
  for (const auto& r : rows)
    graphics.attachControl(std::make_unique<IToggleControl>(plug, r.rect, r.param, IToggleControl::kDot, r.color));
  graphics.attachControl(std::make_unique<IRecordButton>(plug, IRECT(778, 488, 793, 503), param::kRecord, access.recorder()));
}

// Attaches the modulation boxes, two per destination for slots 1 and 2, all drawn from the one
// strip the constructor loaded.
void attachModulationBoxes(IPlugBase& plug, IGraphics& graphics, const IBitmap& strip) {
  const ModBoxRow rows[] = {
      {{179, 74, 208, 102}, 1, kOsc1Pitch},  {{198, 74, 227, 102}, 2, kOsc1Pitch},
      {{179, 242, 208, 270}, 1, kOsc2Pitch}, {{198, 242, 227, 270}, 2, kOsc2Pitch},
      {{179, 366, 208, 394}, 1, kOsc3Pitch}, {{198, 366, 227, 394}, 2, kOsc3Pitch},
      {{237, 74, 266, 102}, 1, kOsc1Amp},    {{256, 74, 285, 102}, 2, kOsc1Amp},
      {{237, 242, 266, 270}, 1, kOsc2Amp},   {{256, 242, 285, 270}, 2, kOsc2Amp},
      {{237, 366, 266, 394}, 1, kOsc3Amp},   {{256, 366, 285, 394}, 2, kOsc3Amp},
      {{445, 241, 474, 269}, 1, kCutoff},    {{464, 241, 493, 269}, 2, kCutoff},
      {{501, 241, 530, 269}, 1, kResonance}, {{520, 241, 549, 269}, 2, kResonance},
      {{730, 97, 759, 125}, 1, kMasterAmp},  {{749, 97, 778, 125}, 2, kMasterAmp},
  };
  for (const auto& r : rows)
    graphics.attachControl(std::make_unique<IModBox>(plug, r.rect, param::routingAmount(r.slot, r.destination), strip,
                                                     param::routingSource(r.slot, r.destination)));
}
} // namespace

// Order matters here: the images go into state before the background receives their address, the
// controls go on in drawing order, and the overlay's index is only known once it has been
// attached.
VandrelPanel::VandrelPanel(EditorAccess& access) : graphics(access.plugin()) {
  IPlugBase& plug = access.plugin();
  graphics.handleMouseOver(true);

  // The logo is chosen from the run-time library's generator, which the program never seeds.
  state.staticImages[EditorState::kLogo] = load(kLogos[std::rand() % 3]);
  // Each pair names its own slot, so the loading order of the table need not follow the enum.
  for (const auto& [image, slot] : kStaticImages) state.staticImages[slot] = load(image);
  IBitmap modStrip = load(kModBi, kModFrames);
  graphics.attachPanelBackground(kWhite);
  // The background keeps only a pointer to state.staticImages, which the panel's state holds while
  // the controls exist.
  graphics.attachControl(std::make_unique<IBackground>(plug, IRECT(0, 0, 800, 509), &state.staticImages));

  attachModeSwitches(plug, access, graphics);
  attachDisplays(plug, access, graphics);
  attachKnobs(plug, graphics, state);
  attachSliderBanks(plug, graphics, state);
  attachValueBoxes(plug, access, graphics, state);
  attachSelectors(plug, graphics, state);
  attachPowerSwitches(plug, access, graphics);
  attachModulationBoxes(plug, graphics, modStrip);

  // attachControl returns the overlay's index; writing it into state.dragOverlayIndex lets the
  // selectors attached earlier, which hold a pointer to that field, find the overlay.
  state.dragOverlayIndex = graphics.attachControl(std::make_unique<IModDragDrop>(
      plug, IRECT(0, 0, 800, 509), &state.dragHideRequest, &state.dragOverlayIndex, &state.dragSourceRect,
      &state.dragSourceIndex));
  // Above the "MIDI" and "USB" switches, after the overlay so that every index before it stays.
  graphics.attachControl(std::make_unique<ILinkStatus>(plug, access, IRECT(36, 466, 86, 480)));
  // Above the tuning button, clear of the section's "Wave" label.
  graphics.attachControl(std::make_unique<ITuneStatus>(plug, access, IRECT(96, 469, 176, 481)));

  // The stored zoom choice is applied before the surface is attached to the plug-in.
  zoom::applyStoredChoice(graphics);
  graphics.attachToPlug();
  // The overlay starts hidden; the null check covers an index that getControl does not resolve.
  if (IControl* overlay = graphics.getControl(state.dragOverlayIndex)) overlay->hide(true);
}

// The reference is taken before the unique_ptr is moved away, since panel is empty afterwards; the
// object itself stays where it is under its new owner.
VandrelPanel& attachEditor(EditorAccess& access) {
  auto panel = std::make_unique<VandrelPanel>(access);
  VandrelPanel& kept = *panel;
  access.keepEditor(std::move(panel));
  return kept;
}
