/*
 * Draws the panel's fixed background: the placed images, the routing images that match oscillator
 * 3's routing switch and selector, the rounded slate section panels and the text labels, in that
 * order so that later ones cover earlier ones. A right press opens the zoom menu. The placement,
 * panel and label tables are function-local statics, built on first use and shared by every
 * instance.
 */
#include "editor/IBackground.h"

#include "common/ParamIndex.h"
#include "editor/PanelStyle.h"
#include "editor/PanelZoom.h"
#include "kit/IGraphics.h"
#include "kit/IPlugBase.h"
#include "kit/IPopupMenu.h"

namespace {
// Labels 0 to 26 are near-aligned white, 27 to 40 centred white, 41 to 46 near-aligned slate.
constexpr int kFirstCentredLabel = 27;
// Labels 41 to 46, from "Trans." to "USB", lie outside the section panels on the white panel
// background, so they are drawn slate rather than white.
constexpr int kFirstOutsideLabel = 41;
// The routing value that sends oscillator 3 to the filter ("VCF").
constexpr double kRoutingToFilter = 4.0;
} // namespace

// Indexed by EditorState::StaticImage, so entry i places staticImages[i].
const std::array<IRECT, EditorState::kStaticImageCount>& IBackground::imagePlacements() {
  static const std::array<IRECT, EditorState::kStaticImageCount> placements = {{
      {18, 18, 174, 54},   // logo
      {299, 129, 364, 309}, // oscillator arrows (the image's last 3 rows are cut)
      {663, 275, 682, 288}, // amplifier arrow
      {346, 351, 740, 424}, // effect-chain arrow
      {299, 300, 340, 422}, // oscillator 3 through
      {10, 219, 34, 423},   // routing on
      {12, 123, 35, 203},   // oscillator 1 modulation
      {299, 213, 365, 244}, // filter modulation
  }};
  return placements;
}

const std::array<IRECT, IBackground::kSectionCount>& IBackground::sectionPanels() {
  static const std::array<IRECT, kSectionCount> panels = {{
      {34, 70, 304, 190},   // oscillator 1
      {34, 194, 304, 234},  // oscillator 3 routing
      {34, 238, 304, 358},  // oscillator 2
      {34, 362, 304, 482},  // oscillator 3
      {364, 70, 516, 210},  // envelopes
      {520, 70, 712, 210},  // LFO
      {364, 214, 664, 354}, // filter
      {364, 362, 794, 482}, // effects
      {682, 214, 792, 354}, // amplifier envelope
      {716, 70, 791, 210},  // output
  }};
  return panels;
}

const std::array<IBackground::Label, IBackground::kLabelCount>& IBackground::labels() {
  static const std::array<Label, kLabelCount> labels = {{
      {"VCO 1", {62, 82, 92, 95}},     {"Wave", {121, 165, 149, 178}},   {"Pos.", {58, 162, 85, 175}},
      {"Semi.", {55, 124, 80, 137}},   {"Mod.", {62, 206, 89, 219}},     {"VCO 2", {62, 250, 92, 263}},
      {"Wave", {121, 333, 149, 346}},  {"Semi.", {55, 292, 80, 305}},    {"VCO 3", {62, 374, 92, 387}},
      {"Wave", {121, 457, 149, 470}},  {"Semi.", {55, 416, 80, 429}},    {"Env.", {392, 82, 422, 95}},
      {"Exp.", {393, 136, 423, 149}},  {"Rel.", {393, 153, 423, 166}},   {"LFO", {548, 82, 578, 95}},
      {"Wave", {546, 160, 576, 173}},  {"Pos.", {575, 185, 605, 198}},   {"Sync.", {619, 185, 649, 198}},
      {"Trig.", {665, 185, 695, 198}}, {"VCF", {392, 226, 422, 239}},    {"KF", {409, 322, 439, 335}},
      {"VCF Env.", {567, 226, 597, 239}}, {"Type", {395, 293, 425, 306}}, {"Delay", {505, 374, 525, 387}},
      {"Reverb.", {663, 374, 683, 387}}, {"Out", {728, 82, 748, 95}},    {"VCA Env.", {710, 226, 730, 239}},
      {"Depth", {391, 417, 411, 430}}, {"Rate", {391, 454, 411, 467}},   {"FB", {430, 417, 450, 430}},
      {"Mix", {430, 454, 450, 467}},   {"F Type", {506, 417, 526, 430}}, {"Cutoff", {506, 454, 526, 467}},
      {"Delay", {545, 417, 565, 430}}, {"FB", {545, 454, 565, 467}},     {"Mix", {584, 417, 604, 430}},
      {"F Type", {661, 417, 681, 430}}, {"Cutoff", {661, 454, 681, 467}}, {"Delay", {700, 417, 720, 430}},
      {"FB", {700, 454, 720, 467}},    {"Mix", {739, 417, 759, 430}},    {"Trans.", {633, 43, 653, 56}},
      {"Mode", {672, 43, 692, 56}},    {"Glide", {713, 43, 733, 56}},    {"Time", {753, 43, 773, 56}},
      {"MIDI", {26, 489, 46, 502}},    {"USB", {72, 489, 92, 502}},
  }};
  return labels;
}

// The routing parameters are looked up anew on every draw; both label styles start near-aligned,
// and draw changes only the alignment.
IBackground::IBackground(IPlugBase& plug, IRECT rect, const std::array<IBitmap, EditorState::kStaticImageCount>* images)
    : IControl(plug, rect), routingPowerParam_(param::kOsc3RoutingPower), routingParam_(param::kOsc3Routing),
      images_(images),
      whiteLabel_(panel::carlito(14, panel::kWhite, IText::Style::bold, IText::Align::near, IText::Quality::clearType)),
      slateLabel_(panel::carlito(14, panel::kSlate, IText::Style::bold, IText::Align::near, IText::Quality::clearType)) {}

void IBackground::drawImage(IGraphics& graphics, int image) {
  // Draws the image in its fixed placement; images_ is dereferenced without a check, so it must be
  // non-null.
  graphics.drawBitmap((*images_)[image], imagePlacements()[image], 1, blend_);
}

void IBackground::draw(IGraphics& graphics) {
  for (int image : {EditorState::kLogo, EditorState::kOscArrows, EditorState::kVcaArrow, EditorState::kFxArrows})
    drawImage(graphics, image);

  // The routing power switch decides between the through image and the two modulation images; with
  // power off or the parameter missing, only the through image is drawn.
  const IParam* routingPower = plug_.getParam(routingPowerParam_);
  const IParam* routing = plug_.getParam(routingParam_);
  if (routingPower && routingPower->value() != 0.0) {
    drawImage(graphics, EditorState::kRoutingOn);
    // An exact comparison: any other routing value, or a missing routing parameter, shows the
    // oscillator 1 modulation image.
    bool toFilter = routing && routing->value() == kRoutingToFilter;
    drawImage(graphics, toFilter ? EditorState::kFiltMod : EditorState::kOsc1Mod);
  } else {
    drawImage(graphics, EditorState::kOsc3Thru);
  }

  // Panels are filled after the images, so where they overlap, as at columns 299 to 304 of the
  // oscillator arrows beside oscillator 1's panel, the panel covers the image.
  for (const IRECT& section : sectionPanels()) graphics.fillRoundRect(panel::kSlate, section, 3.0);

  const auto& all = labels();
  for (int i = 0; i < kLabelCount; ++i) {
    IText style = i < kFirstOutsideLabel ? whiteLabel_ : slateLabel_;
    if (i >= kFirstCentredLabel && i < kFirstOutsideLabel) style.align = IText::Align::center;
    graphics.drawText(style, all[i].text, all[i].rect);
  }
}

void IBackground::onMouseDown(int x, int y, const IMouseMod& mod) {
  // Only a right press opens the menu; any other press does nothing here.
  if (!mod.R) return;
  IGraphics& g = *graphics();
  IPopupMenu menu;
  zoom::fillMenu(menu, g);
  // The menu is anchored on a one-pixel rectangle at the press; a negative result means nothing
  // was chosen, otherwise it indexes zoom::kPercents, so the menu's entries are taken to be in
  // that array's order.
  int chosen = g.createIPopupMenu(menu, IRECT(x, y, x + 1, y + 1));
  if (chosen >= 0) zoom::choose(g, zoom::kPercents[chosen]);
}
