#!/usr/bin/env python3
"""Writes resources/NOTICES.md: the project's THIRD-PARTY-NOTICES.md followed by the Debian
libraries the program links, each with the licences its /usr/share/doc/<package>/copyright
file declares and that file's path. The libraries are those `ldd PROGRAM` resolves and
`dpkg -S` places in a package.

Usage: tools/gen-notices.py PROGRAM [--check]
With --check nothing is written; the exit code is 1 when the committed file leaves out a package
whose library the program links (another machine may resolve fewer libraries, never a missing
licence).
Python 3 standard library only."""

import os
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TARGET = os.path.join(ROOT, "resources", "NOTICES.md")


def linked_libraries(program):
    out = subprocess.run(["ldd", program], check=True, capture_output=True, text=True).stdout
    libs = []
    for line in out.splitlines():
        parts = line.split("=>")
        if len(parts) == 2 and parts[1].strip().startswith("/"):
            libs.append(parts[1].split()[0])
    return libs


def candidates(path):
    # With a merged /usr, dpkg may know the file under either spelling.
    out = [path, os.path.realpath(path)]
    for c in list(out):
        if c.startswith("/usr/lib/"):
            out.append(c[4:])
        elif c.startswith("/lib/"):
            out.append("/usr" + c)
    return out


def packages_of(paths):
    """The packages that own the files, asked of dpkg in one call."""
    asked = sorted({c for p in paths for c in candidates(p)})
    r = subprocess.run(["dpkg", "-S"] + asked, capture_output=True, text=True)
    owner = {}
    for line in r.stdout.splitlines():
        pkgs, _, path = line.partition(": ")
        owner[path.strip()] = pkgs.split(",")[0].split(":")[0].strip()
    found = set()
    for p in paths:
        for c in candidates(p):
            if c in owner:
                found.add(owner[c])
                break
    return found


def licence_names(path):
    """The short licence names a machine-readable copyright file declares, in first-seen order."""
    names = []
    with open(path, encoding="utf-8", errors="replace") as f:
        for line in f:
            if line.startswith("License:"):
                name = line[len("License:"):].strip()
                if name and name not in names:
                    names.append(name)
    return names


def notices(program):
    packages = sorted(packages_of(linked_libraries(program)))
    with open(os.path.join(ROOT, "THIRD-PARTY-NOTICES.md"), encoding="utf-8") as f:
        text = f.read().rstrip() + "\n"
    text += ("\n# Libraries of the Debian system\n\nThe program links these libraries of the "
             "operating system. Each section names the package, the licences its copyright file "
             "declares, and that file, which the system keeps with the full texts.\n")
    for p in packages:
        path = f"/usr/share/doc/{p}/copyright"
        if not os.path.exists(path):
            raise SystemExit(f"gen-notices: {path} is missing")
        names = licence_names(path)
        text += "\n## " + p + "\n\n"
        text += "Licences: " + (", ".join(names) if names else "see the copyright file") + "\n"
        text += "Copyright file: " + path + "\n"
    return text, packages


def main(argv):
    if len(argv) not in (2, 3) or (len(argv) == 3 and argv[2] != "--check"):
        sys.stderr.write(__doc__)
        return 2
    text, packages = notices(argv[1])
    if len(argv) == 3:
        try:
            with open(TARGET, encoding="utf-8") as f:
                current = f.read()
        except FileNotFoundError:
            current = ""
        listed = set()
        for line in current.splitlines():
            if line.startswith("## "):
                listed.update(n.strip() for n in line[3:].split(","))
        missing = sorted(set(packages) - listed)
        if missing:
            sys.stderr.write("resources/NOTICES.md leaves out " + ", ".join(missing) + "; run tools/gen-notices.py "
                             + argv[1] + "\n")
            return 1
        return 0
    with open(TARGET, "w", encoding="utf-8") as f:
        f.write(text)
    print(f"{len(packages)} packages")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
