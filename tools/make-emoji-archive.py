#!/usr/bin/env python3
"""Writes Assets/Emojis/ombmail-emojis.zip: one 72 x 72 PNG per emoji sequence, named by its
key (lower-case hexadecimal code points joined by "-", as the Twemoji files are), rasterised
with rsvg-convert (Debian librsvg2-bin) from the SVGs of the npm package @discordapp/twemoji
(artwork CC-BY 4.0, credited in THIRD-PARTY-NOTICES.md).

    tools/make-emoji-archive.py [--version 16.0.1] [--svg-dir DIR] [OUT.zip]

Without --svg-dir the package is fetched with `npm pack` into a temporary folder. The archive
is reproducible: sorted names, fixed time stamps, stored entries (PNG is compressed already)."""
import argparse
import concurrent.futures
import os
import re
import subprocess
import sys
import tarfile
import tempfile
import zipfile

SIZE = 72
STAMP = (1980, 1, 1, 0, 0, 0)


def fetch_svgs(version, workdir):
    package = "@discordapp/twemoji@" + version
    out = subprocess.run(["npm", "pack", package, "--silent"], cwd=workdir, check=True,
                         capture_output=True, text=True).stdout.strip().splitlines()[-1]
    with tarfile.open(os.path.join(workdir, out)) as tar:
        tar.extractall(workdir, filter="data")
    return os.path.join(workdir, "package", "dist", "svg")


def square_view_box(svg, tmp):
    """A drawing whose viewBox is not square (the watermelon) is centred in a square one, so
    every image is SIZE x SIZE and undistorted."""
    text = open(svg, encoding="utf-8").read()
    m = re.search(r'viewBox="([-\d.eE]+)[ ,]+([-\d.eE]+)[ ,]+([-\d.eE]+)[ ,]+([-\d.eE]+)"', text)
    if not m:
        return svg
    x, y, w, h = (float(v) for v in m.groups())
    if w == h:
        return svg
    side = max(w, h)
    box = 'viewBox="%g %g %g %g"' % (x - (side - w) / 2, y - (side - h) / 2, side, side)
    out = os.path.join(tmp, os.path.basename(svg))
    with open(out, "w", encoding="utf-8") as f:
        f.write(text[:m.start()] + box + text[m.end():])
    return out


def rasterise(svg, png, tmp):
    svg = square_view_box(svg, tmp)
    subprocess.run(["rsvg-convert", "--width", str(SIZE), "--height", str(SIZE),
                    "--keep-aspect-ratio", "--format", "png", "--output", png, svg], check=True)
    return png


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--version", default="16.0.1")
    ap.add_argument("--svg-dir")
    ap.add_argument("out", nargs="?", default="Assets/Emojis/ombmail-emojis.zip")
    args = ap.parse_args()
    with tempfile.TemporaryDirectory() as tmp:
        svg_dir = args.svg_dir or fetch_svgs(args.version, tmp)
        names = sorted(n for n in os.listdir(svg_dir) if n.lower().endswith(".svg"))
        png_dir = os.path.join(tmp, "png")
        os.makedirs(png_dir)
        jobs = max(1, min(6, os.cpu_count() or 1))
        with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
            pngs = list(pool.map(lambda n: rasterise(os.path.join(svg_dir, n),
                                                     os.path.join(png_dir, n[:-4].lower() + ".png"), tmp),
                                 names))
        os.makedirs(os.path.dirname(os.path.abspath(args.out)), exist_ok=True)
        with zipfile.ZipFile(args.out, "w", zipfile.ZIP_STORED) as z:
            for png in sorted(pngs):
                info = zipfile.ZipInfo(os.path.basename(png), STAMP)
                info.external_attr = 0o644 << 16
                with open(png, "rb") as f:
                    z.writestr(info, f.read())
    print("%s: %d images, %d bytes" % (args.out, len(pngs), os.path.getsize(args.out)))


if __name__ == "__main__":
    sys.exit(main())
