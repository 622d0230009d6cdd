#!/usr/bin/env python3
"""Builds the entries of the resource library FolvaneResources from resources/.

Usage: tools/build-resources.py RESOURCES_DIR OUT_DIR --zip TOOL

Entries, in this order:
  HELP_ASSETS  a ZIP archive (written by TOOL, the program's ZIP writer) of
               help-assets/: hilfe.css first, then the pictures by name
  LOGO_SVG     logo.svg, the file the program's logo is made from as well
  NOTICES      NOTICES.md (made by tools/gen-notices.py)
  LEGAL_*      every file of legal/ named LEGAL_INFO or LEGAL_<KEY>_<LANG>, only when the
               maker put them there; without them the program asks nothing to be accepted
OUT_DIR receives what the export code embeds (see langpack_help.write_library_sources).
Python 3 standard library only."""

import os
import re
import sys

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import langpack_help  # noqa: E402

PICTURE = re.compile(r"\.(png|jpe?g|svg)$", re.IGNORECASE)
LEGAL = re.compile(r"^LEGAL_(INFO|[A-Z0-9]+_[A-Z]{2,3})$")


def read(path):
    with open(path, "rb") as f:
        return f.read()


def main(argv):
    if len(argv) != 5 or argv[3] != "--zip":
        sys.stderr.write(__doc__)
        return 2
    res_dir, out_dir, zip_tool = argv[1], argv[2], argv[4]
    assets_dir = os.path.join(res_dir, "help-assets")
    names = sorted(os.listdir(assets_dir))
    if "hilfe.css" not in names:
        sys.stderr.write("build-resources: help-assets/hilfe.css is missing\n")
        return 1
    assets = [("hilfe.css", read(os.path.join(assets_dir, "hilfe.css")))]
    assets += [(n, read(os.path.join(assets_dir, n))) for n in names if PICTURE.search(n)]
    entries = [("HELP_ASSETS", langpack_help.write_zip(zip_tool, os.path.join(out_dir, "HELP_ASSETS.zip"), assets,
                                                       os.path.join(out_dir, "assets-scratch")))]
    entries.append(("LOGO_SVG", read(os.path.join(res_dir, "logo.svg"))))
    entries.append(("NOTICES", read(os.path.join(res_dir, "NOTICES.md"))))
    legal_dir = os.path.join(res_dir, "legal")
    if os.path.isdir(legal_dir):
        for n in sorted(os.listdir(legal_dir)):
            if LEGAL.match(n):
                entries.append((n, read(os.path.join(legal_dir, n))))
    index = "".join(name + "\n" for name, _ in entries).encode("ascii")
    langpack_help.write_library_sources(out_dir, [("FVLIB_INDEX", index)] + entries, "tools/build-resources.py")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
