"""Checks the package's machine-readable copyright file.

    copyright_check.py COPYRIGHT MANIFEST

It must parse in the Debian copyright format; every licence a Files paragraph
names must come with its text (or a pointer to a text Debian ships); and every
file the build embeds from another Debian package (an absolute path in the
asset manifest) needs a Files paragraph under its catalogue name that names
the path, credits the authors that package's copyright file lists and carries
the licence text that file carries.

Run with Debian's python3: it needs python3-debian.
"""
import os
import re
import subprocess
import sys

from debian import copyright as dep5

problems = []


def words(text):
    # Compared word for word: line breaks, paragraph marks and rules of dashes
    # are layout.
    return " ".join(w for w in text.split() if w != "." and not re.fullmatch(r"-{3,}", w))


def licence_names(synopsis):
    return [n for n in re.split(r"\s+(?:and|or)\s+|[()]", synopsis) if n.strip()]


def upstream_authors(package_copyright):
    # The "Upstream Authors:" block of a copyright file that is not in the
    # machine-readable format: indented lines, "Name <mail>" or just "Name".
    match = re.search(r"^Upstream Authors?:\n((?:[ \t]+\S.*\n|\n)+)", package_copyright, re.M)
    if not match:
        return []
    return [re.sub(r"\s*<.*>", "", line).strip() for line in match.group(1).splitlines() if line.strip()]


def main(copyright_path, manifest_path):
    try:
        with open(copyright_path, encoding="utf-8") as f:
            doc = dep5.Copyright(f, strict=True)
    except (dep5.Error, ValueError) as e:
        print(f"{copyright_path}: not in the machine-readable format: {e}")
        return 1

    texts = {p.license.synopsis: p.license.text for p in doc.all_license_paragraphs()}
    files = list(doc.all_files_paragraphs())
    for p in files:
        if p.copyright is None or not p.copyright.strip():
            problems.append(f"Files: {' '.join(p.files)} has no Copyright")
        if p.license.text.strip():
            continue
        for name in licence_names(p.license.synopsis):
            text = texts.get(name, "")
            if not text.strip():
                problems.append(f"licence {name} (Files: {' '.join(p.files)}) has no text")
            for common in re.findall(r"/usr/share/common-licenses/[\w.+-]*[\w+-]", text):
                if not os.path.isfile(common):
                    problems.append(f"licence {name} points to {common}, which is missing")

    by_name = {name: p for p in files for name in p.files}
    with open(manifest_path, encoding="utf-8") as f:
        entries = [line.rstrip("\n").split("\t") for line in f if line.strip() and not line.startswith("#")]
    for name, path in ((e[0], e[-1]) for e in entries):
        if not path.startswith("/"):
            continue
        p = by_name.get(name)
        if p is None:
            problems.append(f"no Files paragraph for the embedded {name} ({path})")
            continue
        if path not in (p.comment or ""):
            problems.append(f"Files: {name} does not say it comes from {path}")
        owner = subprocess.run(["dpkg", "-S", path], capture_output=True, text=True)
        if owner.returncode != 0:
            problems.append(f"no installed package holds {path}")
            continue
        package = owner.stdout.split(":")[0]
        with open(f"/usr/share/doc/{package}/copyright", encoding="utf-8") as f:
            theirs = f.read()
        authors = upstream_authors(theirs)
        if not authors:
            problems.append(f"{package}'s copyright file lists no upstream authors")
        for author in authors:
            if author not in p.copyright:
                problems.append(f"Files: {name} does not credit {author} ({package} does)")
        for licence in licence_names(p.license.synopsis):
            if words(texts.get(licence, "")) not in words(theirs):
                problems.append(f"the {licence} text differs from the one {package} ships")

    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    if len(sys.argv) != 3:
        print("usage: copyright_check.py COPYRIGHT MANIFEST", file=sys.stderr)
        sys.exit(2)
    sys.exit(main(sys.argv[1], sys.argv[2]))
