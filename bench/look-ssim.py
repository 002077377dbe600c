#!/usr/bin/python3
"""How alike two renders look: SSIM of the luma over 8x8 windows (a stride of 4) and PSNR,
both inside the figure's box of the first image (its pixels brighter than its corner by more
than 8), so the background around the figure does not flatter the figure.

usage: bench/look-ssim.py BEST.png OTHER.png...   (renders of one seed and size, for example
       `wallpaper render --quality N --size 1080x1920 --seed 1 --out stepN.png`)
needs: python3-numpy, imagemagick (convert, identify)
"""
import subprocess
import sys

try:
    import numpy as np
except ImportError:
    sys.exit("look-ssim: numpy is missing (apt-get install python3-numpy)")


def luma(path):
    w, h = map(int, subprocess.check_output(["identify", "-format", "%w %h", path]).split())
    raw = subprocess.check_output(["convert", path, "-colorspace", "gray", "-depth", "8", "gray:-"])
    return np.frombuffer(raw, np.uint8).reshape(h, w).astype(np.float64)


def windows(image):
    v = np.lib.stride_tricks.sliding_window_view(image, (8, 8))[::4, ::4]
    return v.reshape(v.shape[0], v.shape[1], 64)


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__.strip())
    best = luma(sys.argv[1])
    ys, xs = np.nonzero(best > best[0, 0] + 8)
    if ys.size == 0:
        sys.exit("look-ssim: %s shows no figure" % sys.argv[1])
    box = (slice(ys.min(), ys.max() + 1), slice(xs.min(), xs.max() + 1))
    a = windows(best[box])
    c1, c2 = (0.01 * 255) ** 2, (0.03 * 255) ** 2
    print("figure's box: x %d-%d, y %d-%d" % (xs.min(), xs.max(), ys.min(), ys.max()))
    for path in sys.argv[2:]:
        other = luma(path)
        if other.shape != best.shape:
            sys.exit("look-ssim: %s is not the size of %s" % (path, sys.argv[1]))
        b = windows(other[box])
        ma, mb = a.mean(-1), b.mean(-1)
        va, vb = a.var(-1, ddof=1), b.var(-1, ddof=1)
        cov = ((a - ma[..., None]) * (b - mb[..., None])).sum(-1) / 63
        ssim = ((2 * ma * mb + c1) * (2 * cov + c2)) / ((ma * ma + mb * mb + c1) * (va + vb + c2))
        mse = ((best[box] - other[box]) ** 2).mean()
        psnr = 10 * np.log10(255 ** 2 / mse) if mse > 0 else float("inf")
        print("%s: SSIM %.4f, PSNR %.1f dB" % (path, ssim.mean(), psnr))


main()
