#!/usr/bin/env python3
"""Synthesises Orvalo's built-in sounds with the standard library only.

shutter.wav: PCM, 2 channels, 44,100 Hz, 16 bits, 90,000 bytes of samples.
alarm1..4.wav: PCM, mono, 8 bits, at the rates and lengths the program expects.
Run from the project root; the results are committed.
"""
import math
import random
import struct

OUT = "resources/sounds"


def wav(path, rate, channels, bits, frames):
    """frames: list of per-channel sample lists in -1..1."""
    data = bytearray()
    for frame in frames:
        for s in frame:
            s = max(-1.0, min(1.0, s))
            if bits == 16:
                data += struct.pack("<h", int(round(s * 32767)))
            else:
                data.append(int(round(128 + s * 127)))
    block = channels * bits // 8
    header = b"RIFF" + struct.pack("<I", 36 + len(data)) + b"WAVE"
    header += b"fmt " + struct.pack("<IHHIIHH", 16, 1, channels, rate, rate * block, block, bits)
    header += b"data" + struct.pack("<I", len(data))
    with open(path, "wb") as f:
        f.write(header + bytes(data))
    return len(data)


def shutter():
    rate, n = 44100, 90000 // 4
    rnd = random.Random(9)
    out = []
    low = 0.0
    for i in range(n):
        t = i / rate
        s = 0.0
        for start, gain, decay in ((0.0, 0.9, 70.0), (0.11, 0.7, 55.0)):
            if t >= start:
                u = t - start
                noise = rnd.uniform(-1, 1)
                low += 0.35 * (noise - low)  # soften the noise a little
                s += gain * math.exp(-u * decay) * (0.6 * low + 0.4 * math.sin(2 * math.pi * 1800 * u))
        s *= min(1.0, (n - i) / 400)  # no click at the end
        out.append((s, s * 0.92))
    return wav(f"{OUT}/shutter.wav", rate, 2, 16, out)


def tone(rate, count, freq_at, gain_at=lambda t: 1.0):
    out, phase = [], 0.0
    for i in range(count):
        t = i / rate
        phase += 2 * math.pi * freq_at(t) / rate
        edge = min(1.0, i / 80, (count - i) / 80)
        out.append((0.8 * edge * gain_at(t) * math.sin(phase),))
    return out


def alarms():
    sizes = []
    sizes.append(wav(f"{OUT}/alarm1.wav", 11025, 1, 8,
                     tone(11025, 8125, lambda t: 880 if int(t / 0.185) % 2 == 0 else 660)))
    sizes.append(wav(f"{OUT}/alarm2.wav", 11025, 1, 8,
                     tone(11025, 6225, lambda t: 500 + 1500 * (t / 0.565))))
    sizes.append(wav(f"{OUT}/alarm3.wav", 11025, 1, 8,
                     tone(11025, 19904, lambda t: 900 + 350 * math.sin(2 * math.pi * 1.7 * t))))
    sizes.append(wav(f"{OUT}/alarm4.wav", 22050, 1, 8,
                     tone(22050, 22040, lambda t: 1050,
                          lambda t: 1.0 if (t % 0.25) < 0.16 else 0.0)))
    return sizes


if __name__ == "__main__":
    print("shutter", shutter(), "alarms", alarms())
