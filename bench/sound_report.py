#!/usr/bin/env python3
"""What a captured game sounds like: its sounding stretches (onset, length,
level, steepest step from one sample to the next) and, with --detail, the
pitch over time inside each, from short windowed spectra.

  bench/sound_report.py SOUND.raw [--detail] [--rate 48000]

Needs numpy (Debian's python3-numpy).
"""
import argparse
import numpy as np


def stretches(x, rate, gap_ms=3.0):
    nz = np.flatnonzero(x != 0)
    out = []
    if len(nz) == 0:
        return out
    start = prev = nz[0]
    for i in nz[1:]:
        if i - prev > gap_ms * rate / 1000:
            out.append((start, prev))
            start = i
        prev = i
    out.append((start, prev))
    return out


def pitches(seg, rate, window_ms=8.0, hop_ms=0.5):
    """Runs of one pitch (within 8%) over short windows: (start ms, length ms, Hz or 0)."""
    win, hop, n = int(window_ms * rate / 1000), int(hop_ms * rate / 1000), 1 << 14
    freqs = np.fft.rfftfreq(n, 1 / rate)
    w = np.hanning(win)
    runs = []
    for s in range(0, max(len(seg) - win, 0), hop):
        f = seg[s:s + win]
        hz = 0.0
        if np.sqrt(np.mean(f * f)) >= 2e-3:
            sp = np.abs(np.fft.rfft(f * w, n))
            sp[freqs < 30] = 0
            hz = freqs[np.argmax(sp)]
        t = (s + win / 2) / rate * 1000
        if runs and ((hz == 0) == (runs[-1][2] == 0)) and (hz == 0 or abs(hz - runs[-1][2]) < 0.08 * runs[-1][2]):
            runs[-1][1] = t - runs[-1][0] + hop_ms
        else:
            runs.append([t, hop_ms, hz])
    return runs


def main():
    p = argparse.ArgumentParser()
    p.add_argument("sound")
    p.add_argument("--rate", type=int, default=48000)
    p.add_argument("--detail", action="store_true")
    a = p.parse_args()
    x = np.fromfile(a.sound, dtype=np.float32)
    rate = a.rate
    print("%d samples (%.2f s), peak %.3f, exact zeros %.1f%%, mean %.2e"
          % (len(x), len(x) / rate, np.abs(x).max(), 100 * np.mean(x == 0), x.mean()))
    for s, e in stretches(x, rate):
        seg = x[s:e + 1]
        steep = np.max(np.abs(np.diff(seg))) if len(seg) > 1 else 0.0
        print("%9.1f ms  %7.1f ms long  peak %.3f  steepest step %.3f  mean/peak %+.4f"
              % (s / rate * 1000, len(seg) / rate * 1000, np.abs(seg).max(), steep,
                 seg.mean() / max(np.abs(seg).max(), 1e-9)))
        if a.detail:
            for t, d, hz in pitches(seg, rate):
                if d >= 1.5:
                    print("      %8.1f ms  %6.1f ms  %s" % (s / rate * 1000 + t, d,
                                                          "quiet" if hz == 0 else "%.0f Hz" % hz))


if __name__ == "__main__":
    main()
