#!/usr/bin/env python3
"""Generates controls/icons/ombRibbon.GlyphData.Batches.cpp: the registrations of every icon.

Sources:
  * Fluent UI System Icons, npm package @fluentui/svg-icons (MIT licence, notice in
    THIRD-PARTY-NOTICES.md). The tool installs the package with npm into a temporary folder
    when it runs; the build never needs npm or the network.
  * tools/icons/catalogue.txt: the ribbon names in registration order with canvas and class.
  * tools/icons/drawn/*.svg: the project's own drawings (the quick-access icons and the outline
    icons the package lacks), written in the colour roles "#2F3B46" (ink) and "currentColor".

Every text is normalised (root with width, height, viewBox and the SVG namespace only, the
allowed elements and attributes, upper-case six-digit colours, gradient ids "a", "b", ...),
and the white twin of each ribbon icon is derived from its coloured form. A ribbon icon that
has neither a package drawing nor a drawing of ours is registered with empty text: its name is
listed, its lookup answers empty.

Usage: tools/gen-icon-registry.py [--package-dir DIR] [--version X.Y.Z]
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
CATALOGUE = os.path.join(ROOT, "tools", "icons", "catalogue.txt")
DRAWN = os.path.join(ROOT, "tools", "icons", "drawn")
OUTPUT = os.path.join(ROOT, "controls", "icons", "ombRibbon.GlyphData.Batches.cpp")
PACKAGE = "@fluentui/svg-icons"
DEFAULT_VERSION = "1.1.343"
SVG_NS = "http://www.w3.org/2000/svg"

ELEMENTS = {"svg", "g", "path", "rect", "circle", "ellipse", "defs", "linearGradient",
            "radialGradient", "stop"}
ATTRIBUTES = ["width", "height", "viewBox", "d", "x", "y", "rx", "ry", "cx", "cy", "r", "x1",
              "y1", "x2", "y2", "fill", "stroke", "stroke-width", "stroke-linecap",
              "stroke-linejoin", "stroke-dasharray", "fill-rule", "clip-rule", "opacity",
              "fill-opacity", "stroke-opacity", "transform", "id", "gradientUnits",
              "gradientTransform", "offset", "stop-color", "stop-opacity",
              "data-ombmail-glyph-fit", "data-ombmail-envelope-offset"]
COLOUR_ATTRS = ("fill", "stroke", "stop-color")
INK = "#2F3B46"
SIGNALS = {"#D64545", "#D68B00"}
WHITE = "#FFFFFF"
QUICK_ACCESS = ["ARROW_HOOK_UP_LEFT", "ARROW_HOOK_UP_RIGHT", "Save"]
BATCH = 100


def fetch_package(version, work):
    subprocess.run(["npm", "install", "--no-save", "--ignore-scripts", "--no-audit", "--no-fund",
                    "--prefix", work, f"{PACKAGE}@{version}"], check=True)
    return os.path.join(work, "node_modules", "@fluentui", "svg-icons", "icons")


def colour(value):
    v = value.strip()
    m = re.fullmatch(r"#([0-9a-fA-F]{3})", v)
    if m:
        v = "#" + "".join(c * 2 for c in m.group(1))
    if re.fullmatch(r"#[0-9a-fA-F]{6}", v):
        return v.upper()
    if v in ("none", "currentColor") or v.startswith("url(#"):
        return v
    raise ValueError(f"colour {value!r}")


def normalise(text, canvas, where):
    """Parses one SVG text and returns its element tree in the house form."""
    root = ET.fromstring(text)
    ids = {}

    def clean(el):
        tag = el.tag.split("}")[-1]
        if tag not in ELEMENTS:
            raise ValueError(f"{where}: element {tag}")
        out = ET.Element(tag)
        for name in ATTRIBUTES:
            if name in el.attrib:
                value = el.attrib[name]
                if name in COLOUR_ATTRS:
                    value = colour(value)
                if name == "id":
                    value = ids[value]
                out.set(name, value)
        for name in el.attrib:
            if name not in ATTRIBUTES and name != "xmlns":
                raise ValueError(f"{where}: attribute {name}")
        for child in el:
            out.append(clean(child))
        return out

    # ids are renamed in document order, but references may come before their definition.
    for el in root.iter():
        if "id" in el.attrib and el.attrib["id"] not in ids:
            if len(ids) == 8:
                raise ValueError(f"{where}: more than eight gradients")
            ids[el.attrib["id"]] = "abcdefgh"[len(ids)]
    tree = clean(root)
    for el in tree.iter():
        for name in ("fill", "stroke"):
            m = re.fullmatch(r"url\(#(.+)\)", el.get(name, ""))
            if m:
                el.set(name, f"url(#{ids[m.group(1)]})")
    w, h = canvas
    for name in ("width", "height", "viewBox"):
        tree.attrib.pop(name, None)
    attrs = dict(tree.attrib)
    tree.attrib.clear()
    tree.set("width", str(w))
    tree.set("height", str(h))
    tree.set("viewBox", f"0 0 {w} {h}")
    for k, v in attrs.items():
        tree.set(k, v)
    return tree


def serialise(tree, lead=()):
    def attrs(el, extra=()):
        return "".join(f' {k}="{v}"' for k, v in list(extra) + list(el.attrib.items()))

    def body(el):
        inner = "".join(body(c) for c in el)
        if inner:
            return f"<{el.tag}{attrs(el)}>{inner}</{el.tag}>"
        return f"<{el.tag}{attrs(el)}/>"

    inner = "".join(body(c) for c in tree)
    return f'<svg xmlns="{SVG_NS}"{attrs(tree, lead)}>{inner}</svg>\n'


def white_twin(tree, cls, name):
    """The same drawing with every paint white; only colour attributes change."""
    import copy
    twin = copy.deepcopy(tree)
    # The root's stroke is "none": a white outline of width 1 around filled artwork would
    # close its small counters and gaps (the dot of an "i", the cut of a badge).
    root_paint = [("stroke", "none"), ("fill", WHITE)]
    if cls == "filled":
        return serialise(twin, root_paint)
    for el in twin.iter():
        for attr in COLOUR_ATTRS:
            v = el.get(attr)
            if v is None or v == "none":
                continue
            if cls == "duotone":
                if name == "color_swatch" and attr == "fill" and v == "currentColor":
                    continue
                el.set(attr, WHITE)
            else:
                el.set(attr, WHITE)
    if cls == "multicolour":
        twin.attrib.pop("fill", None)
        return serialise(twin, root_paint)
    return serialise(twin)


def c_string(text):
    out = text.replace("\\", "\\\\").replace('"', '\\"').replace("\n", "\\n")
    return f'"{out}"'


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--package-dir", help="an unpacked icons folder of the package (skips npm)")
    ap.add_argument("--version", default=DEFAULT_VERSION)
    args = ap.parse_args()
    work = None
    if args.package_dir:
        icons = args.package_dir
    else:
        work = tempfile.mkdtemp(prefix="fv-icons-")
        icons = fetch_package(args.version, work)
    try:
        generate(icons, args.version)
    finally:
        if work:
            shutil.rmtree(work, ignore_errors=True)


def generate(icons, version):

    catalogue = []
    for line in open(CATALOGUE, encoding="ascii"):
        if line.strip() and not line.startswith("#"):
            parts = line.split()
            same = next((p[5:] for p in parts[3:] if p.startswith("same=")), None)
            catalogue.append((parts[0], parts[1], parts[2], same))

    def canvas_of(spec):
        w, _, h = spec.partition("x")
        return (int(w), int(h or w))

    regs = []  # (set, name, text)
    for qa_set, suffix in (("QuickAccessColor", "color"), ("QuickAccessWhite", "white")):
        for name in QUICK_ACCESS:
            path = os.path.join(DRAWN, f"quickaccess_{name.lower()}_{suffix}.svg")
            tree = normalise(open(path, encoding="ascii").read(), (24, 24), path)
            regs.append((qa_set, name, serialise(tree)))

    colour_regs, white_regs, missing = [], [], []
    for name, canvas, cls, _ in catalogue:
        size = canvas_of(canvas)
        drawn = os.path.join(DRAWN, f"{name}.svg")
        if os.path.exists(drawn):
            source = drawn
        else:
            source = None
            if cls != "duotone":
                base = name.lower()
                sizes = [size[1]] + ([24] if size[1] != 24 else [])
                for px in sizes:
                    for style in (("color", "filled") if cls == "multicolour" else ("filled", "regular")):
                        candidate = os.path.join(icons, f"{base}_{px}_{style}.svg")
                        if os.path.exists(candidate):
                            source = candidate
                            break
                    if source:
                        break
        white_name = "mail_add" if name == "MAIL_ADD" else name
        if not source:
            # Registered with empty text: the name is known, the lookup answers empty.
            missing.append(name)
            colour_regs.append(("RibbonIconsColor", name, ""))
            white_regs.append(("RibbonIconsWhite", white_name, ""))
            continue
        tree = normalise(open(source, encoding="ascii").read(), size, source)
        colour_regs.append(("RibbonIconsColor", name, serialise(tree)))
        white_regs.append(("RibbonIconsWhite", white_name, white_twin(tree, cls, name)))
    # Names that share a drawing carry the very text of their partner.
    index = {name: i for i, (_, name, _) in enumerate(colour_regs)}
    for i, (name, _, _, same) in enumerate(catalogue):
        if same:
            j = index[same]
            colour_regs[i] = (colour_regs[i][0], colour_regs[i][1], colour_regs[j][2])
            white_regs[i] = (white_regs[i][0], white_regs[i][1], white_regs[j][2])
    regs += colour_regs + white_regs

    with open(OUTPUT, "w", encoding="ascii", newline="\n") as f:
        f.write("// Generated by tools/gen-icon-registry.py from the Fluent UI System Icons\n")
        f.write(f"// ({PACKAGE} {version}, MIT licence, see THIRD-PARTY-NOTICES.md) and the\n")
        f.write("// drawings in tools/icons/drawn. Do not edit; run the tool again.\n\n")
        f.write('#include "controls/icons/ombRibbon.GlyphData.h"\n\n')
        batches = [regs[i:i + BATCH] for i in range(0, len(regs), BATCH)]
        for k, batch in enumerate(batches, 1):
            f.write(f"static void RegisterGlyphBatch{k}() {{\n")
            for set_name, name, text in batch:
                f.write(f'  RegisterGlyphSvg("ZRSVG_{set_name}__{name}", "{name}",\n    {c_string(text)});\n')
            f.write("}\n\n")
        f.write(f"const int GlyphBatchCount = {len(batches)};\n")
        f.write(f"const int GlyphRegistrationCount = {len(regs)};\n\n")
        f.write("void RegisterGlyphBatch(int ABatch) {\n  switch (ABatch) {\n")
        for k in range(1, len(batches) + 1):
            f.write(f"    case {k}: RegisterGlyphBatch{k}(); break;\n")
        f.write("    default: break;\n  }\n}\n")
    print(f"{len(regs)} registrations, {len(missing)} ribbon names without a drawing", file=sys.stderr)


if __name__ == "__main__":
    main()
