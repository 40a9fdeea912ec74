#!/usr/bin/env python3
"""Fails when a room of the code includes a header of a room it may not use.

The rooms and the rooms each may use are the table between the markers "<!-- layers -->" and
"<!-- /layers -->" in docs/design.md: one row per room, its folder in the first column and the
folders it may include in the second (comma-separated, "-" for none). A room may always
include its own headers and the standard library. Folders that are not rooms (tests, bench,
fuzz, tools, examples) may include anything.

    check-layers.py [SOURCE_DIR]
"""
import pathlib
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)


def read_table(design):
    text = design.read_text(encoding="utf-8")
    block = text.split("<!-- layers -->", 1)[1].split("<!-- /layers -->", 1)[0]
    rooms = {}
    for line in block.splitlines():
        cells = [c.strip().strip("`") for c in line.strip().strip("|").split("|")]
        if len(cells) < 2 or not cells[0] or set(cells[0]) <= set("-: "):
            continue
        if cells[0].lower() == "room":
            continue
        uses = [] if cells[1] in ("-", "") else [u.strip().strip("`") for u in cells[1].split(",")]
        rooms[cells[0].rstrip("/")] = [u.rstrip("/") for u in uses]
    return rooms


def room_of(path, rooms):
    """The longest room folder that holds path (a path relative to the source root)."""
    best = None
    for room in rooms:
        if path == room or path.startswith(room + "/"):
            if best is None or len(room) > len(best):
                best = room
    return best


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".").resolve()
    rooms = read_table(root / "docs" / "design.md")
    faults = []
    for source in sorted(root.rglob("*")):
        if source.suffix not in (".h", ".cpp") or not source.is_file():
            continue
        rel = source.relative_to(root).as_posix()
        if rel.split("/", 1)[0].startswith("build"):
            continue
        room = room_of(rel, rooms)
        if room is None:
            continue
        allowed = [room] + rooms[room]
        text = source.read_text(encoding="utf-8", errors="replace")
        for match in INCLUDE.finditer(text):
            header = match.group(1)
            target = room_of(header, rooms)
            if target is None or target in allowed:
                continue
            line = text.count("\n", 0, match.start()) + 1
            faults.append(f"{rel}:{line}: room {room} may not include {header} (room {target})")
    for fault in faults:
        print(fault, file=sys.stderr)
    if faults:
        print(f"{len(faults)} include(s) against the direction of the layers; the table is in "
              "docs/design.md", file=sys.stderr)
        return 1
    print(f"layers: {len(rooms)} rooms, every include goes the allowed way")
    return 0


if __name__ == "__main__":
    sys.exit(main())
