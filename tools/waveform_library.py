#!/usr/bin/env python3
"""Generates the oscillators' waveform library, dsp/WaveformLibrary.cpp.

The library holds 256 named spectra, each 64 linear amplitudes of partials 1..64, normalised so
that the largest is exactly 1.0. A spectrum is built in one of four ways, all stated below:

  * from a waveshape: one period of a waveform is sampled at 1024 points and the magnitudes of
    its harmonics 1..64 are taken by a DFT (saws, pulses, sync sweeps, distortion, rectifiers);
  * from a source-filter model: a harmonic source (1/k^tilt) at a typical pitch f0, shaped by
    resonances given as (centre Hz, bandwidth Hz) and read at the partial frequencies k * f0
    (voices, reeds, brass, strings, bassoon, oboe, sax);
  * from a string model: pluck or strike point p and pickup point q give the comb
    |sin(pi k p)| |sin(pi k q)| over a roll-off (guitars, clavinet, piano);
  * from mode ratios: the modes of bars, membranes and bells placed on the nearest harmonic of a
    low fundamental (bells, vibes, xylophone, conga, cowbell), plus drawbar mixtures for organs.

Every entry then gets a slight, seeded irregularity of a few percent per partial (a measured
analogue wave is never exact); the seed is the entry's index, so the output is reproducible. The
first partials of "Saw 01", "Square 01", "Sine 01" and "Triangle 01" are measured values, given
here as they are and continued by their formulas.

Usage: waveform_library.py [--output FILE]   write the C++ table (default: stdout)
       waveform_library.py --check FILE      exit 1 unless FILE is exactly what this tool writes
"""

import argparse
import math
import sys

PARTIALS = 64
POINTS = 1024


class Noise:
    """xorshift32: a tiny generator whose sequence is the same on every machine."""

    def __init__(self, seed):
        self.state = (seed * 2654435761 + 12345) & 0xFFFFFFFF or 1

    def uniform(self):
        """A value in [-1, 1)."""
        x = self.state
        x ^= (x << 13) & 0xFFFFFFFF
        x ^= x >> 17
        x ^= (x << 5) & 0xFFFFFFFF
        self.state = x
        return x / 2147483648.0 - 1.0


# ---------------------------------------------------------------- spectra from shapes and models

COS = [math.cos(2 * math.pi * i / POINTS) for i in range(POINTS)]
SIN = [math.sin(2 * math.pi * i / POINTS) for i in range(POINTS)]


def from_wave(shape):
    """Harmonic magnitudes of one period of shape(t), t in [0, 1)."""
    x = [shape((n + 0.5) / POINTS) for n in range(POINTS)]
    out = []
    for k in range(1, PARTIALS + 1):
        re = im = 0.0
        for n, v in enumerate(x):
            i = (k * n) % POINTS
            re += v * COS[i]
            im -= v * SIN[i]
        out.append(math.hypot(re, im))
    return out


def frac(t):
    return t - math.floor(t)


def saw(t):
    return 1.0 - 2.0 * frac(t)


def pulse(width):
    return lambda t: 1.0 if frac(t) < width else -1.0


def resonance(f, centre, bandwidth):
    """Magnitude of a two-pole resonance (unity at 0 Hz, centre / bandwidth at its centre)."""
    return centre * centre / math.hypot(centre * centre - f * f, bandwidth * f)


def source_filter(f0, tilt, formants, highpass=0.0):
    """A harmonic source 1/k^tilt at f0 through cascaded resonances; an optional first-order high
    pass (Hz) weakens the fundamental of reeds whose bore does not support it."""
    out = []
    for k in range(1, PARTIALS + 1):
        f = k * f0
        a = k ** -tilt
        for centre, bandwidth in formants:
            a *= resonance(f, centre, bandwidth)
        if highpass:
            a *= f / math.hypot(f, highpass)
        out.append(a)
    return out


def body(f0, tilt, peaks, rolloff, highpass=0.0):
    """A harmonic source 1/k^tilt at f0 under an instrument body: peaks (centre Hz, width Hz, gain)
    added to a flat response, a second-order roll-off (Hz) and an optional first-order high pass."""
    out = []
    for k in range(1, PARTIALS + 1):
        f = k * f0
        a = k ** -tilt / (1 + (f / rolloff) ** 2)
        for centre, width, gain in peaks:
            a *= 1 + gain / (1 + ((f - centre) / (width / 2)) ** 2)
        if highpass:
            a *= f / math.hypot(f, highpass)
        out.append(a)
    return out


def envelope(f0, peak, rise, fall):
    """Brass: partial levels rise as (f/peak)^rise towards the spectral peak and fall as
    (f/peak)^-fall above it."""
    out = []
    for k in range(1, PARTIALS + 1):
        r = k * f0 / peak
        out.append(r ** rise if r < 1 else r ** -fall)
    return out


def string(p, q, rolloff, corner=1e9):
    """Plucked or struck string: point p, pickup q (0 for none), 1/k^rolloff and a second-order
    corner (harmonic number) for the hammer or finger."""
    out = []
    for k in range(1, PARTIALS + 1):
        a = abs(math.sin(math.pi * k * p)) * k ** -rolloff / (1 + (k / corner) ** 2)
        if q:
            a *= abs(math.sin(math.pi * k * q))
        out.append(a)
    return out


def modes(k0, ratios, levels, noise=None, shimmer=0.0):
    """Inharmonic modes placed on the nearest harmonic of partial k0; partials that coincide add.
    `shimmer` fills the rest above k0 with seeded small partials (the dense upper spectrum)."""
    out = [0.0] * PARTIALS
    if noise and shimmer:
        for k in range(k0, PARTIALS):
            out[k] = shimmer * (0.5 + 0.5 * noise.uniform()) * (k0 / (k + 1)) ** 0.5
    for ratio, level in zip(ratios, levels):
        k = int(round(k0 * ratio))
        if 1 <= k <= PARTIALS:
            out[k - 1] += level
    return out


def drawbars(setting):
    """Tonewheel organ: nine drawbars 16', 5 1/3', 8', 4', 2 2/3', 2', 1 3/5', 1 1/3', 1' on
    harmonics 1, 3, 2, 4, 6, 8, 10, 12, 16 of the 16' pitch; each step is 3 dB, 0 is off."""
    out = [0.0] * PARTIALS
    for digit, k in zip(setting, (1, 3, 2, 4, 6, 8, 10, 12, 16)):
        if digit != "0":
            out[k - 1] += 10 ** ((int(digit) - 8) * 3 / 20)
    return out


def combine(*parts):
    """Weighted sums of spectra: combine((w1, s1), (w2, s2), ...)."""
    return [sum(w * s[i] for w, s in parts) for i in range(PARTIALS)]


def shaped(a, fn):
    return [a[i] * fn(i + 1) for i in range(PARTIALS)]


def lowpass(corner, q=0.7071, order=1):
    """Resonant low-pass response over harmonic numbers (corner is a harmonic number)."""
    def h(k):
        r = k / corner
        return 1.0 / math.hypot(1 - r * r, r / q) ** order
    return h


# ------------------------------------------------------------------------------- vowel formants

FEMALE = {  # (F1, F2, F3, F4) centres with bandwidths, adult female speakers
    "a": [(850, 90), (1220, 100), (2810, 140), (4000, 200)],
    "e": [(610, 80), (2330, 110), (2990, 150), (4100, 200)],
    "i": [(310, 60), (2790, 110), (3310, 160), (4200, 200)],
    "o": [(555, 80), (1035, 90), (2830, 140), (4000, 200)],
    "u": [(370, 60), (950, 90), (2670, 140), (3900, 200)],
}
MALE = {
    "a": [(730, 80), (1090, 90), (2440, 120), (3400, 180)],
    "e": [(530, 70), (1840, 100), (2480, 120), (3500, 180)],
    "i": [(270, 50), (2290, 100), (3010, 140), (3600, 180)],
    "o": [(570, 70), (840, 80), (2410, 120), (3300, 180)],
    "u": [(300, 50), (870, 80), (2240, 120), (3300, 180)],
}


def vowel(f0, table, name, tilt=1.1):
    return source_filter(f0, tilt, table[name])


def male_m():
    """Nasal murmur: a strong, narrow first resonance near 250 Hz, an antiresonance near 1 kHz
    and weak upper formants."""
    a = source_filter(110, 1.2, [(250, 50), (2200, 200), (2700, 220)])
    return [v * abs(1 - (k * 110 / 1000) ** 2) / (1 + (k * 110 / 1000) ** 2) for k, v in enumerate(a, 1)]


def male_z(noise):
    """Voiced fricative: low voicing plus a broad, noisy band of frication from 3.5 to 7 kHz."""
    voicing = source_filter(110, 2.0, [(200, 60)])
    out = []
    for k in range(1, PARTIALS + 1):
        f = k * 110
        band = 0.35 * resonance(f, 5000, 2500) / 2.0 * (0.6 + 0.4 * noise.uniform())
        out.append(voicing[k - 1] + (band if f > 2500 else 0.0))
    return out


# --------------------------------------------------------------------------------- the families

def basics():
    shapes = [
        saw, pulse(0.5), lambda t: 1 - 4 * abs(frac(t + 0.25) - 0.5),
        pulse(0.4), pulse(0.3), pulse(0.25), pulse(0.2), pulse(0.125), pulse(1 / 16),
        lambda t: max(-0.8, min(0.8, math.sin(2 * math.pi * t))),           # softly clipped sine
        lambda t: max(0.0, math.sin(2 * math.pi * t)),                       # half-wave rectified
        lambda t: abs(math.sin(math.pi * t)),                                # full-wave rectified
        lambda t: (2 * frac(t) - 1) ** 2,                                    # parabola
        lambda t: 0.6 * saw(t) + 0.4 * pulse(0.5)(t),                        # saw + square
        lambda t: math.exp(-3 * frac(t)),                                    # capacitor discharge
        lambda t: 1 - math.exp(-4 * frac(t)) if frac(t) < 0.5 else math.exp(-4 * (frac(t) - 0.5)),  # shark fin
        lambda t: max(-1.0, min(1.0, 3 * (1 - 4 * abs(frac(t + 0.25) - 0.5)))),  # trapezoid
        lambda t: saw(t) + 0.5 * saw(2 * t),                                 # saw and its octave
        lambda t: 1 - 2 * math.floor(frac(t) * 4) / 3,                       # four-step staircase
        lambda t: 1 - 2 * math.floor(frac(t) * 8) / 7,                       # eight-step staircase
        lambda t: (frac(t) / 0.2) if frac(t) < 0.2 else (1 - frac(t)) / 0.8,  # skewed triangle
        lambda t: max(-1.0, min(1.0, 3 * math.sin(2 * math.pi * t))),        # hard-clipped sine
        lambda t: math.sin(2 * math.pi * t + 0.8 * math.sin(2 * math.pi * t)),  # phase-modulated
    ]
    out = [from_wave(s) for s in shapes]
    # Two filtered classics: a saw and a square through a 12 dB/octave low pass at harmonic 6.
    out.insert(22, shaped(out[0], lowpass(6, 0.9)))
    out.insert(23, shaped(out[1], lowpass(6, 0.9)))
    return out


def basses():
    # (source, corner harmonic, resonance q): resonant low-pass bass patches.
    patches = [("saw", 3, 0.7), ("saw", 4, 1.5), ("saw", 6, 3.0), ("saw", 8, 0.7), ("saw", 10, 4.0),
               ("square", 3, 0.7), ("square", 5, 2.0), ("square", 7, 4.0), ("square", 12, 1.0),
               ("pulse", 4, 1.0), ("pulse", 6, 3.0), ("pulse", 9, 1.5), ("saw", 2, 2.0), ("saw", 14, 6.0),
               ("square", 2, 3.0), ("pulse", 12, 5.0), ("saw", 5, 8.0), ("square", 9, 8.0),
               ("sub", 0, 0), ("sub2", 0, 0), ("pulse", 3, 0.7)]
    sources = {"saw": from_wave(saw), "square": from_wave(pulse(0.5)), "pulse": from_wave(pulse(0.25))}
    out = []
    for source, corner, q in patches:
        if source == "sub":      # sine with a little second and third harmonic
            out.append([1.0, 0.25, 0.08] + [0.0] * (PARTIALS - 3))
        elif source == "sub2":   # rounded square: odd partials that fall fast
            out.append([(1 / k ** 2.2 if k % 2 else 0.0) for k in range(1, PARTIALS + 1)])
        else:
            out.append(shaped(sources[source], lowpass(corner, q)))
    return out


BELL_RATIOS = {
    # Relative to the hum: church bell (hum, prime, tierce, quint, nominal, and above).
    "church": ([1, 2, 2.4, 3, 4, 5, 5.33, 6, 8, 10.7], [0.5, 0.7, 0.8, 0.4, 1.0, 0.45, 0.35, 0.4, 0.25, 0.15]),
    # Free-free bar modes: tubular bells and chimes.
    "tube": ([1, 2.76, 5.40, 8.93, 13.34], [1.0, 0.7, 0.5, 0.35, 0.2]),
    # Handbells and glass: stiff shells.
    "hand": ([1, 2.32, 4.25, 6.63, 9.38], [1.0, 0.6, 0.45, 0.3, 0.2]),
    # Gamelan and gongs: clustered upper modes.
    "gong": ([1, 1.52, 2.0, 2.74, 3.5, 4.2, 5.3], [1.0, 0.55, 0.5, 0.45, 0.35, 0.3, 0.2]),
}


def bells():
    # (ratio set, harmonic of the lowest mode, shimmer level); numbers 1..13 and 15..19.
    plan = [("church", 2, 0.05), ("church", 3, 0.08), ("church", 4, 0.12), ("church", 5, 0.15),
            ("tube", 2, 0.04), ("tube", 3, 0.08), ("tube", 4, 0.12), ("hand", 2, 0.05),
            ("hand", 3, 0.1), ("hand", 5, 0.15), ("gong", 3, 0.08), ("gong", 4, 0.12),
            ("gong", 6, 0.18), ("church", 6, 0.2), ("tube", 6, 0.2), ("hand", 7, 0.25),
            ("gong", 8, 0.25), ("church", 8, 0.3)]
    out = []
    for i, (kind, k0, shimmer) in enumerate(plan):
        ratios, levels = BELL_RATIOS[kind]
        out.append(modes(k0, ratios, levels, Noise(1000 + i), shimmer))
    return out


def buzzes(noise):
    out = []
    for width in (1 / 64, 1 / 48, 1 / 32, 1 / 24, 1 / 16, 1 / 12):   # narrow pulse trains
        out.append(from_wave(pulse(width)))
    for tilt in (0.0, 0.15, 0.3, 0.45):                              # flat to gently falling
        out.append([k ** -tilt * (0.7 + 0.3 * noise.uniform()) for k in range(1, PARTIALS + 1)])
    for centre in (1200, 2400, 3600, 4800):                          # band-passed impulse trains at 110 Hz
        out.append(source_filter(110, 0.0, [(centre, centre * 0.6)]))
    out.append(from_wave(lambda t: math.exp(-12 * frac(t))))         # sharp spike
    out.append(from_wave(lambda t: math.tanh(8 * saw(t))))           # clipped saw: square-like but bright
    out.append(from_wave(lambda t: math.tanh(10 * math.sin(2 * math.pi * t) + 5 * math.sin(6 * math.pi * t))))
    return out


def clarinets():
    # Odd partials strong below the tone-hole cut-off, even partials 20-30 dB down there; above it
    # both fall. (f0, cut-off Hz, even level, upper fall) per register.
    plan = [(147, 1500, 0.04, 3.0), (196, 1700, 0.05, 3.0), (233, 1800, 0.08, 2.5),
            (330, 2000, 0.15, 2.5), (440, 2200, 0.3, 2.0)]
    out = []
    for f0, cutoff, even, fall in plan:
        a = []
        for k in range(1, PARTIALS + 1):
            f = k * f0
            level = (1.0 if k % 2 else even) / k ** 0.7
            if f > cutoff:
                level *= (cutoff / f) ** fall
            a.append(level)
        out.append(a)
    return out


def piano_family():
    clav = [string(0.12, 0.07, 0.8), string(0.15, 0.1, 0.7), string(0.2, 0.05, 0.9)]
    clean = [string(p, q, r, c) for p, q, r, c in [
        (0.12, 0.25, 1.0, 30), (0.15, 0.2, 1.1, 25), (0.2, 0.1, 1.0, 40), (0.25, 0.25, 1.2, 20),
        (0.1, 0.05, 1.0, 60), (0.18, 0.3, 1.3, 15), (0.3, 0.2, 1.4, 12), (0.08, 0.12, 0.9, 50),
        (0.22, 0.08, 1.1, 35), (0.14, 0.4, 1.2, 25)]]
    piano = [string(p, 0, 1.0, c) for p, c in [
        (1 / 7, 8), (1 / 8, 12), (1 / 9, 16), (1 / 7.5, 20), (1 / 8.5, 6), (1 / 9.5, 30), (1 / 7, 40), (1 / 12, 10)]]
    return clav, clean, piano


def distorted():
    out = []
    for i, (p, drive, bias) in enumerate([(0.12, 4, 0.0), (0.15, 8, 0.0), (0.2, 15, 0.0), (0.1, 30, 0.0),
                                          (0.18, 6, 0.2), (0.25, 12, 0.3), (0.14, 20, 0.15), (0.3, 50, 0.1)]):
        clean = string(p, 0.2, 1.0, 30)
        def shape(t, clean=clean, drive=drive, bias=bias):
            x = sum(clean[k] * math.sin(2 * math.pi * (k + 1) * t) for k in range(16))
            return math.tanh(drive * (x + bias)) - math.tanh(drive * bias)
        out.append(from_wave(shape))
    return out


def electric_pianos():
    # Tine and pickup: a sine through an asymmetric pickup curve, with the tine's bell partial.
    out = []
    for drive, asym, bell in [(0.3, 0.2, 0.0), (0.6, 0.3, 0.05), (1.0, 0.4, 0.08), (1.5, 0.5, 0.1),
                              (2.0, 0.3, 0.15), (0.8, 0.8, 0.05), (2.5, 0.6, 0.2)]:
        def shape(t, drive=drive, asym=asym):
            x = math.sin(2 * math.pi * t)
            return math.tanh(drive * (x + asym * x * x)) / math.tanh(drive)
        a = from_wave(shape)
        a[6] += bell * max(a)
        out.append(a)
    return out


def flutes(noise):
    # Strong fundamental, a second partial that grows with breath and overblowing, a steep fall,
    # and breath noise as a low seeded floor.
    out = []
    for second, fall, breath in [(0.25, 3.0, 0.004), (0.4, 2.5, 0.006), (0.15, 3.5, 0.003),
                                 (0.6, 2.2, 0.01), (0.3, 2.8, 0.02), (0.8, 2.0, 0.008)]:
        a = [1.0, second] + [second * (2 / k) ** fall for k in range(3, PARTIALS + 1)]
        out.append([v + breath * (0.5 + 0.5 * noise.uniform()) for v in a])
    return out


def growls():
    out = []
    # Saws under two strong low formants, with a comb of slow bumps across the partials.
    for f0, formants, period in [(110, [(400, 150, 6), (900, 250, 4)], 3), (82, [(350, 120, 6), (1100, 300, 4)], 4),
                                 (110, [(600, 200, 6), (1400, 350, 4)], 5), (73, [(300, 100, 6), (800, 200, 4)], 6)]:
        a = body(f0, 0.8, formants, 3000)
        out.append([v * (1 + 0.8 * math.cos(2 * math.pi * k / period)) for k, v in enumerate(a, 1)])
    return out


def hollows():
    out = []
    for base, centre, fall in [("square", 3, 1.0), ("square", 5, 1.5), ("square", 7, 1.0), ("third", 4, 1.0),
                               ("third", 8, 1.5), ("square", 9, 2.0), ("fifth", 5, 1.0), ("fifth", 10, 1.5),
                               ("square", 12, 1.0), ("third", 2, 0.8), ("square", 1, 2.5)]:
        width = {"square": 0.5, "third": 1 / 3, "fifth": 0.2}[base]
        a = from_wave(pulse(width))
        out.append([v * math.exp(-((math.log(k / centre)) ** 2) * fall) for k, v in enumerate(a, 1)])
    return out


def brass():
    horn = [envelope(f0, peak, 1.5, fall) for f0, peak, fall in
            [(175, 400, 3.0), (220, 450, 2.8), (262, 500, 2.6), (349, 600, 2.5), (175, 700, 2.0), (220, 900, 1.8)]]
    trombone = [envelope(f0, peak, 1.5, fall) for f0, peak, fall in [(117, 550, 2.2), (147, 700, 1.8), (175, 1000, 1.5)]]
    trumpet = [envelope(f0, peak, 1.2, fall) for f0, peak, fall in
               [(233, 1000, 2.2), (349, 1200, 2.0), (466, 1400, 1.8), (262, 1800, 1.5)]]
    tuba = [envelope(f0, peak, 1.0, fall) for f0, peak, fall in [(58, 200, 2.5), (73, 250, 2.2), (87, 320, 2.0)]]
    return horn, trombone, trumpet, tuba


def strings_family():
    # Bowed string: a saw spectrum, a shallow comb from the bowing point, the instrument body's
    # resonances (air, wood, bridge hill). (f0, bowing point, body) per patch; ensembles smoother.
    violin = [(290, 80, 1), (460, 150, 1.5), (2500, 1500, 3)]
    viola = [(230, 70, 1), (380, 130, 1.5), (2000, 1400, 3)]
    cello = [(110, 40, 1), (200, 80, 1.5), (1500, 1200, 3)]
    bass = [(60, 30, 1), (110, 60, 1.5), (900, 900, 3)]
    plan = [(440, 1 / 9, violin), (330, 1 / 10, violin), (659, 1 / 8, violin), (294, 1 / 9, viola),
            (220, 1 / 11, viola), (131, 1 / 9, cello), (196, 1 / 12, cello), (98, 1 / 8, cello),
            (55, 1 / 10, bass), (82, 1 / 9, bass), (440, 0, violin), (262, 0, viola), (131, 0, cello),
            (880, 1 / 13, violin), (523, 0, violin), (65, 0, bass), (349, 1 / 7, viola)]
    out = []
    for f0, beta, resonances in plan:
        a = body(f0, 1.0, resonances, 5000)
        if beta:
            a = [v * (0.4 + 0.6 * abs(math.sin(math.pi * k * beta))) for k, v in enumerate(a, 1)]
        out.append(a)
    return out


def syncs():
    out = []
    for i, ratio in enumerate((1.5, 2.0, 2.5, 3.0, 3.5, 4.0, 5.0, 6.0, 7.0, 8.0, 10.0)):
        if i % 3 == 2:   # every third a synced square
            out.append(from_wave(lambda t, r=ratio: 1.0 if frac(frac(t) * r) < 0.5 else -1.0))
        else:
            out.append(from_wave(lambda t, r=ratio: saw(frac(t) * r)))
    return out


def voices(noise):
    female = [vowel(220, FEMALE, v) for v in "aeou"]
    male = [vowel(110, MALE, "a"), vowel(110, MALE, "e"), male_m(), vowel(110, MALE, "o"),
            vowel(110, MALE, "u"), male_z(noise)]
    vox = []
    for f0, table, first, second in [(110, MALE, "a", "o"), (110, MALE, "o", "u"), (147, MALE, "e", "a"),
                                     (165, MALE, "i", "e"), (220, FEMALE, "a", "e"), (220, FEMALE, "o", "u"),
                                     (262, FEMALE, "i", "a"), (330, FEMALE, "u", "o"), (392, FEMALE, "a", "a"),
                                     (131, MALE, "u", "u"), (196, FEMALE, "e", "i"), (98, MALE, "a", "e"),
                                     (294, FEMALE, "o", "a")]:
        vox.append(combine((0.6, vowel(f0, table, first)), (0.4, vowel(f0, table, second))))
    return female, male, vox


def reeds():
    bassoon = [body(f0, 0.7, [(470, 150, 8), (1150, 300, 4)], 2500, highpass=150) for f0 in (58, 87, 117)]
    oboe = [body(f0, 0.5, [(1100, 400, 6), (2900, 600, 3)], 4000, highpass=400) for f0 in (440, 294)]
    sax = [body(f0, 0.7, [(500, 250, 3), (1500, 600, 4), (3000, 900, 2)], 5000) for f0 in (233, 139)]
    return bassoon, oboe, sax


def percussion():
    membrane = [1, 1.594, 2.136, 2.296, 2.653, 2.918, 3.156, 3.501]
    conga = [modes(4, membrane, [1.0, 0.6, 0.4, 0.35, 0.25, 0.2, 0.15, 0.1]),
             modes(6, membrane, [1.0, 0.7, 0.5, 0.4, 0.3, 0.25, 0.2, 0.15])]
    cowbell = []
    for low, high in ((7, 10), (9, 13)):   # two square-wave oscillators about a tritone apart
        a = [0.0] * PARTIALS
        for base, level in ((low, 1.0), (high, 0.8)):
            for m in range(1, PARTIALS, 2):
                if base * m <= PARTIALS:
                    a[base * m - 1] += level / m
        cowbell.append(a)
    kick = [[k ** -3.0 + 0.02 for k in range(1, PARTIALS + 1)],
            [(k ** -2.5) * (1.6 if k == 2 else 1.0) + 0.03 / k ** 0.3 for k in range(1, PARTIALS + 1)]]
    vibes = modes(1, [1, 4, 10], [1.0, 0.3, 0.08])
    xylophone = modes(1, [1, 3, 6, 11, 17], [1.0, 0.5, 0.2, 0.1, 0.05])
    return conga, cowbell, kick, vibes, xylophone


ORGANS = ["888000000", "888888888", "800000888", "868000000", "008800000", "888800000", "886000000",
          "808000008", "006802000", "888000888", "838000000", "845000000", "688600000", "888400000",
          "007600000", "800008888", "876540000", "008008008", "888888000", "454000000", "008888888"]


# ------------------------------------------------------------------------- the measured classics

def continued(prefix, tail):
    return prefix + tail[len(prefix):]


def classics(noise):
    k = range(1, PARTIALS + 1)
    saw1 = continued([1.0, 0.5015, 0.3337, 0.2493, 0.1986],
                     [1 / n * (1 + 0.01 * noise.uniform()) / (1 + (n / 48) ** 2) for n in k])
    saw2 = [1 / n for n in k]
    saw3 = [1 / n / (1 + (n / 20) ** 2) for n in k]
    square1 = continued([1.0, 0.0021, 0.3364, 0.0033, 0.1989],
                        [(1 / n if n % 2 else 0.003 * (1 + 0.5 * noise.uniform()) * 4 / n) / (1 + (n / 48) ** 2) for n in k])
    square2 = [1 / n if n % 2 else 0.0 for n in k]
    square3 = [(1 / n if n % 2 else 0.02 / n) / (1 + (n / 16) ** 2) for n in k]
    sine1 = continued([1.0, 0.1371, 0.0612, 0.0239],
                      [0.0239 * (4 / n) ** 3 * (1 + 0.1 * noise.uniform()) for n in k])
    sine2 = [1.0, 0.008, 0.003] + [0.0] * (PARTIALS - 3)
    triangle1 = continued([1.0, 0.0002, 0.0274, 0.0003, 0.0222],
                          [0.0222 * (5 / n) ** 1.7 if n % 2 else 0.0003 * (1 + 0.5 * noise.uniform()) for n in k])
    triangle2 = [1 / n ** 2 if n % 2 else 0.0 for n in k]
    return [saw1, saw2, saw3], [sine1, sine2], [square1, square2, square3], [triangle1, triangle2]


# ----------------------------------------------------------------------------------- the library

def numbered(stem, numbers):
    return ["%s %02d" % (stem, n) for n in numbers]


def library():
    noise = Noise(7)
    clav, clean, piano = piano_family()
    horn, trombone, trumpet, tuba = brass()
    female, male, vox = voices(noise)
    bassoon, oboe, sax = reeds()
    conga, cowbell, kick, vibes, xylophone = percussion()
    saws, sines, squares, triangles = classics(noise)
    families = [
        (numbered("Basic", range(1, 26)), basics()),
        (numbered("Bass", range(1, 22)), basses()),
        (numbered("Bell", list(range(1, 14)) + list(range(15, 20))), bells()),
        (numbered("Bssn", range(1, 4)), bassoon),
        (numbered("Buzz", range(1, 18)), buzzes(noise)),
        (numbered("Clarinet", range(1, 6)), clarinets()),
        (numbered("Clav", range(1, 4)), clav),
        (numbered("Cln Gtr", range(1, 11)), clean),
        (numbered("Conga", range(1, 3)), conga),
        (numbered("Cowbell", range(1, 3)), cowbell),
        (numbered("Dst Gtr", range(1, 9)), distorted()),
        (numbered("EP", range(1, 8)), electric_pianos()),
        (["Female a", "Female e", "Female o", "Female u"], female),
        (numbered("Flute", range(1, 7)), flutes(noise)),
        (numbered("Growl", range(1, 5)), growls()),
        (numbered("Hollow", range(1, 12)), hollows()),
        (numbered("Horn", range(1, 7)), horn),
        (numbered("Kick Bass", range(1, 3)), kick),
        (["Male a", "Male e", "Male m", "Male o", "Male u", "Male z"], male),
        (numbered("Oboe", range(1, 3)), oboe),
        (numbered("Organ", range(1, 22)), [drawbars(s) for s in ORGANS]),
        (numbered("Piano", range(1, 9)), piano),
        (numbered("Saw", range(1, 4)), saws),
        (numbered("Sax", range(1, 3)), sax),
        (numbered("Sine", range(1, 3)), sines),
        (numbered("Square", range(1, 4)), squares),
        (numbered("String", range(1, 18)), strings_family()),
        (numbered("Sync", range(1, 12)), syncs()),
        (numbered("Triangle", range(1, 3)), triangles),
        (numbered("Trombone", range(1, 4)), trombone),
        (numbered("Trumpet", range(1, 5)), trumpet),
        (numbered("Tuba", range(1, 4)), tuba),
        (["Vibes 01"], [vibes]),
        (numbered("Vox", range(1, 14)), vox),
        (["Xy 01"], [xylophone]),
    ]
    measured = {"Saw 01": 5, "Square 01": 5, "Sine 01": 4, "Triangle 01": 5}
    exact = {"Saw 02", "Sine 02", "Square 02", "Triangle 02"}   # ideal shapes, kept ideal
    entries = []
    for names, spectra in families:
        assert len(names) == len(spectra), names[0]
        for name, spectrum in zip(names, spectra):
            index = len(entries)
            spectrum = list(spectrum)
            if name not in exact:
                wobble = Noise(index + 1)
                for i in range(measured.get(name, 0), PARTIALS):
                    spectrum[i] *= 1 + 0.03 * wobble.uniform()
            entries.append((name, normalised(spectrum, measured.get(name, 0))))
    assert len(entries) == 256
    return entries


def normalised(spectrum, keep):
    """Largest amplitude exactly 1.0; the measured first `keep` values are already on that scale."""
    if keep:
        assert max(spectrum) == spectrum[0] == 1.0
        return spectrum
    top = max(spectrum)
    return [v / top for v in spectrum]


def number(v):
    # Six significant digits and a floor far below the -70 dB of the partial levels keep the text
    # independent of the last bits of the platform's maths library.
    text = "%.6g" % v if v >= 1e-6 else "0"
    return text if any(c in text for c in ".e") else text + ".0"


def render(entries):
    lines = ["// Generated by tools/waveform_library.py; do not edit.",
             '#include "dsp/WaveformLibrary.h"', "",
             "const WaveformLibrary& waveformLibrary() {",
             "  static const WaveformLibrary library = {{"]
    for name, spectrum in entries:
        lines.append('      {"%s",' % name)
        values = [number(v) for v in spectrum]
        for row in range(0, PARTIALS, 8):
            end = "}}," if row + 8 >= PARTIALS else ","
            lead = "       {" if row == 0 else "        "
            lines.append(lead + ", ".join(values[row:row + 8]) + end)
    lines += ["  }};", "  return library;", "}", ""]
    return "\n".join(lines)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--output", help="file to write (default: standard output)")
    parser.add_argument("--check", help="compare FILE with the generated table")
    args = parser.parse_args()
    text = render(library())
    if args.check:
        with open(args.check, encoding="utf-8") as f:
            if f.read() != text:
                print("%s differs from what %s generates" % (args.check, sys.argv[0]), file=sys.stderr)
                return 1
        return 0
    if args.output:
        with open(args.output, "w", encoding="utf-8") as f:
            f.write(text)
    else:
        sys.stdout.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
