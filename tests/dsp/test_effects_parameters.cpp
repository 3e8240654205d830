/*
 * Tests applyEffectParameter, which reads one parameter from a plug-in's table and passes it to
 * MultiFx, DelayFx or ReverbFx. ParameterHost is a plug-in whose audio callback does nothing; its
 * table is declared through declareAllParameters only at the full param::kCount. Effects owns the
 * three effects and applies one index or every index in order. The tests check that defaults reach
 * the effects, that handlers read other current parameters, that cutoffs are limited at the
 * effects' rate, that a rate change plus reapplying rescales times, and what happens outside the
 * effect indices or when rows are missing.
 */
#include "core/EffectParameters.h"
#include "common/ParamIndex.h"
#include "core/ParameterTable.h"
#include "dsp/DelayFx.h"
#include "dsp/MultiFx.h"
#include "dsp/ReverbFx.h"
#include "kit/IPlugBase.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

class ParameterHost : public IPlugBase {
public:
  explicit ParameterHost(int count = param::kCount) : IPlugBase(info(count)) {
    // A smaller count leaves the table without the declared rows.
    if (count == param::kCount) declareAllParameters(*this, false);
  }
  void processDoubleReplacing(double**, double**, int) override {}

private:
  static IPlugInfo info(int count) {
    IPlugInfo i;
    i.paramCount = count;
    return i;
  }
};

// The three effects as the plug-in owns them, driven through the handler.
struct Effects {
  explicit Effects(double rate)
      : reverb(std::make_unique<ReverbFx>(rate)), multiFx(std::make_unique<MultiFx>(rate)),
        delay(std::make_unique<DelayFx>(rate)) {}
  // The tests expect false for indices outside the effect rows and true for effect indices.
  bool apply(const IPlugBase& plug, int index) { return applyEffectParameter(index, plug, *multiFx, *delay, *reverb); }
  void applyAll(const IPlugBase& plug) {
    for (int i = 0; i < param::kCount; ++i) apply(plug, i);
  }
  // The value goes into the table first, because the handler reads it back from there.
  void set(ParameterHost& plug, int index, double value) {
    plug.getParam(index)->set(value);
    apply(plug, index);
  }
  std::unique_ptr<ReverbFx> reverb;
  std::unique_ptr<MultiFx> multiFx;
  std::unique_ptr<DelayFx> delay;
};

} // namespace

TEST(EffectParameters, DefaultsReachTheEffects) {
  ParameterHost plug;
  Effects fx(44100.0);
  fx.applyAll(plug);
  EXPECT_FALSE(fx.multiFx->power);
  EXPECT_EQ(fx.multiFx->type, MultiFx::kFlanger);
  EXPECT_DOUBLE_EQ(fx.multiFx->depthSamples, 80.0);
  EXPECT_DOUBLE_EQ(fx.multiFx->lfos[0].rateHz, 0.5);
  EXPECT_DOUBLE_EQ(fx.multiFx->mix, 0.5);
  EXPECT_DOUBLE_EQ(fx.multiFx->feedback, 0.0);
  EXPECT_FALSE(fx.delay->power);
  // 22050 samples is 0.5 s at 44100 Hz.
  EXPECT_DOUBLE_EQ(fx.delay->lines[0].delay, 22050.0);
  EXPECT_DOUBLE_EQ(fx.delay->lines[1].feedback, 50.0 / 100.1);
  EXPECT_DOUBLE_EQ(fx.delay->lines[0].inputLowpass.cutoff, 4000.0);
  EXPECT_FALSE(fx.reverb->power);
  EXPECT_NEAR(fx.reverb->size, 4494.1, 0.05);
  // With p = 100: 1 - e^(-1.5 × 100 / 100.1) is about 0.7765.
  EXPECT_NEAR(fx.reverb->feedback, 1.0 - std::exp(-1.5 * 100 / 100.1), 1e-15);
  EXPECT_EQ(fx.reverb->lines[0].delay, 4493);
  EXPECT_DOUBLE_EQ(fx.reverb->mix, 0.5);
}

TEST(EffectParameters, DelayTypeReadsTheCurrentLengthAndFeedback) {
  ParameterHost plug;
  Effects fx(44100.0);
  fx.applyAll(plug);
  // Neither value is applied here; the type handler must pick both up: 1/8 gives 11025 and 22050
  // samples, and 60 percent is squared on the right.
  plug.getParam(param::kDelayLength)->set(7); // "1/8", not applied yet
  plug.getParam(param::kDelayFeedback)->set(60.0);
  fx.set(plug, param::kDelayType, 1); // Stereo
  EXPECT_DOUBLE_EQ(fx.delay->lines[0].delay, 11025.0);
  EXPECT_DOUBLE_EQ(fx.delay->lines[1].delay, 22050.0);
  EXPECT_DOUBLE_EQ(fx.delay->lines[1].feedback, (60.0 / 100.1) * (60.0 / 100.1));
}

TEST(EffectParameters, CutoffsAreLimitedAtTheEffectsRate) {
  ParameterHost plug;
  Effects fx(22050.0);
  fx.applyAll(plug);
  fx.set(plug, param::kDelayFilterCutoff, 20000.0);
  fx.set(plug, param::kReverbFilterCutoff, 15000.0);
  EXPECT_DOUBLE_EQ(fx.delay->cutoff, 10000.0);
  EXPECT_DOUBLE_EQ(fx.reverb->cutoff, 10000.0);
  fx.set(plug, param::kReverbFilterType, 2);
  EXPECT_DOUBLE_EQ(fx.reverb->lines[15].inputHighpass.cutoff, 3000.0);
  EXPECT_DOUBLE_EQ(fx.reverb->lines[15].inputLowpass.cutoff, 10000.0);
  EXPECT_EQ(fx.reverb->lines[16].filterOn, false);
}

TEST(EffectParameters, SampleRateChangeThenReapplyingRescalesEverything) {
  // What the plug-in does on a new host rate: tell the three effects, then apply every parameter.
  ParameterHost plug;
  Effects fx(44100.0);
  plug.getParam(param::kMultiFxType)->set(MultiFx::kChorus8);
  fx.applyAll(plug);
  fx.delay->setSampleRate(96000.0);
  fx.reverb->setSampleRate(96000.0);
  fx.multiFx->setSampleRate(96000.0);
  fx.applyAll(plug);
  EXPECT_DOUBLE_EQ(fx.delay->lines[0].delay, 48000.0);
  // 80 × 96000 / 44100 is about 174.1 samples, and the LFO steps 1024 × 0.5 / 96000 per sample.
  EXPECT_DOUBLE_EQ(fx.multiFx->depthSamples, 80.0 * 96000.0 / 44100.0);
  EXPECT_DOUBLE_EQ(fx.multiFx->lfos[0].phaseIncrement, 1024.0 * 0.5 / 96000.0);
  EXPECT_NEAR(fx.reverb->size, 4494.1 * 96000.0 / 44100.0, 0.2);
  EXPECT_DOUBLE_EQ(fx.reverb->lines[3].inputLowpass.sampleRate, 96000.0);
  EXPECT_DOUBLE_EQ(fx.delay->lines[1].feedbackLowpass.sampleRate, 96000.0);
  // The tempo reaches the Delay's times at once.
  fx.delay->setTempo(60.0);
  // At 60 BPM the default note is 1 s, 96000 samples.
  EXPECT_DOUBLE_EQ(fx.delay->lines[0].delay, 96000.0);
}

TEST(EffectParameters, OtherIndicesAndMissingRecords) {
  ParameterHost plug;
  Effects fx(44100.0);
  for (int index : {-1, 0, 34, 54, 473, 1000}) EXPECT_FALSE(fx.apply(plug, index)) << index;
  // A table without the effect rows: every handler reads 0.
  ParameterHost empty(param::kMultiFxMix);
  fx.multiFx->mix = 0.7;
  EXPECT_TRUE(fx.apply(empty, param::kMultiFxMix));
  // A missing row reads as 0, so mix becomes 0 and the type handler sets length index 0 and
  // feedback 0.
  EXPECT_EQ(fx.multiFx->mix, 0.0);
  EXPECT_TRUE(fx.apply(empty, param::kDelayType));
  EXPECT_EQ(fx.delay->lengthIndex, 0);
  EXPECT_EQ(fx.delay->lines[0].feedback, 0.0);
}
