#!/usr/bin/env python3
"""Sorts the reports of a ThreadSanitizer run into the project's and the rest.

    scripts/tsan-filter.py <log folder> [<log folder>...]

Reads every log file that the run's programs wrote there (TSAN_OPTIONS with
log_path=<folder>/tsan and log_exe_name=1: one file per process), prints
each report that names the project's own code in full, counts the others,
and exits with 1 when there was any report of the project's, or a log
that holds something other than reports (the sanitizer's own failure). A
run without reports writes no log at all.

A report is the project's when the project's code did one of the things
it reports: for each stack that says what happened (an access of a race,
a mutex taken in an inversion or misused, a leaked thread started), the
frame that did it is the top one below the sanitizer's interceptors (a
free or a memcpy is done by its caller), and the report is the project's
when one of those frames is the project's code: only that is built with the
sanitizer and with line tables, so its frames name a file of the source
tree (src/, tests/, examples/) or a header it included. The stacks that only describe the object (where
a heap block was allocated, a mutex made, a thread started) do not count,
nor do the project's frames below a library's in a stack: the libraries
that are not instrumented (the script engine, GLib, GTK, cairo...)
synchronise in ways the sanitizer cannot see, so a race between two of
their own accesses is not evidence about the project's code, even when
the project's code called them; nor is a library's free of a block whose
life its own reference counts decide, raced by an earlier read (a read
after the free is reported as a use after free, which counts). Nothing is suppressed: every report is
read here, and any access, lock or thread of the project's code in one
fails the run.
"""

import os
import re
import sys

ROOT = os.path.realpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
PROJECT_DIRS = tuple(os.path.join(ROOT, d) + os.sep for d in ("src", "tests", "examples"))

SEPARATOR = "=================="
# "#3 function /path/file.cpp:179:23 (module+0x1f9a05) (BuildId: ...)"; the
# file is missing where the code has no line tables.
FRAME = re.compile(r"^\s*#\d+\s")
FRAME_FILE = re.compile(r"\s(/[^\s:]+):\d+(?::\d+)?\s")
FRAME_MODULE = re.compile(r"\(([^()\s]+)\+0x[0-9a-f]+\)")
# A kind may carry a qualifier: "lock-order-inversion (potential deadlock)".
TITLE = re.compile(r"WARNING: ThreadSanitizer: (?P<kind>[^(]+?)\s*(?:\((?!pid=)[^)]*\)\s*)?(?:\(pid=\d+\))?\s*$")
# Stack headings that describe the object rather than what happened to it.
DESCRIBING = re.compile(r"^\s*(Location is|As if synchronized via sleep|Mutex M\d+ .*created at|Thread T\d+ .*created by)")


def is_project_frame(line):
    # Only the project's code is built with the sanitizer, and with line
    # tables: each of its frames names a file of the project, or a header
    # that the project's code included (the standard library's, the script
    # engine's inline functions). The outside libraries carry no line tables
    # here; if one did, its own source files would still not count.
    found = FRAME_FILE.search(line)
    if not found:
        return False
    path = os.path.realpath(found.group(1))
    name = os.path.basename(path)
    return path.startswith(PROJECT_DIRS) or "." not in name or name.endswith((".h", ".hh", ".hpp", ".hxx", ".inc", ".tcc"))


def is_interceptor(line):
    # The sanitizer's own functions (free, memcpy, pthread_mutex_lock...)
    # are linked into each program: a frame of the program without a file.
    module = FRAME_MODULE.search(line)
    return not FRAME_FILE.search(line) and bool(module) and ".so" not in os.path.basename(module.group(1))


def split_reports(text):
    """The reports of one log (each lies between two separator lines)."""
    chunks, current = [], []
    for line in text.splitlines():
        if line.strip() == SEPARATOR:
            chunks.append(current)
            current = []
        else:
            current.append(line)
    chunks.append(current)
    return [c for c in chunks if any(TITLE.search(line) for line in c)]


def acting_stacks(report, kind):
    """The stacks that say what happened (not those describing the object;
    a leaked thread's report is where it was started)."""
    stacks, current, counting = [], None, False
    for line in report:
        if FRAME.match(line):
            if counting and current is not None:
                current.append(line)
            continue
        if not line.strip():
            continue
        if line.startswith("SUMMARY:"):
            break
        counting = kind == "thread leak" or not DESCRIBING.match(line)
        current = []
        if counting:
            stacks.append(current)
    return [stack for stack in stacks if stack]


def actor(stack):
    """The frame that did what the stack shows: the first one below the
    sanitizer's interceptors (a free or a memcpy is done by its caller)."""
    for line in stack:
        if not is_interceptor(line):
            return line
    return None


DEALLOCATIONS = re.compile(r"^\s*#0\s+(free|cfree|realloc|operator delete)\b")


def freed_by_library(stack):
    """The stack frees a block, and a library (not the project's code)
    called the deallocation."""
    if not stack or not DEALLOCATIONS.match(stack[0]):
        return False
    doer = actor(stack)
    return doer is not None and not is_project_frame(doer)


def classify(report):
    kind = "unknown"
    for line in report:
        m = TITLE.search(line)
        if m:
            kind = m.group("kind").strip()
            break
    stacks = acting_stacks(report, kind)
    if kind == "data race" and stacks and freed_by_library(stacks[0]):
        # The memory's life is the library's own (its reference counts,
        # which the sanitizer cannot see drop): what read it before is not
        # what freed it. A read after the free would be a use after free,
        # reported as such.
        stacks = stacks[:1]
    actors = [actor(stack) for stack in stacks]
    ours = any(a is not None and is_project_frame(a) for a in actors)
    module = next((FRAME_MODULE.search(a) for a in actors if a), None)
    return kind, ours, os.path.basename(module.group(1)) if module else "?"


def main(folders):
    logs = []
    for folder in folders:
        if os.path.isdir(folder):
            logs += sorted(os.path.join(folder, f) for f in os.listdir(folder))
    project, foreign, odd = [], {}, []
    for log in logs:
        with open(log, errors="replace") as f:
            text = f.read()
        reports = split_reports(text)
        for report in reports:
            kind, ours, top = classify(report)
            if ours:
                project.append((log, kind, report))
            else:
                foreign[(kind, top)] = foreign.get((kind, top), 0) + 1
        if not reports and text.strip():
            # Not a report: the sanitizer's own failure, which must be seen.
            odd.append((log, text.strip().splitlines()[:20]))
    for log, lines in odd:
        print(f"== {os.path.basename(log)}: not a report")
        print("\n".join(lines))
    for (kind, top), count in sorted(foreign.items()):
        print(f"outside the project's code: {count} x {kind} (top frame in {top})")
    for log, kind, report in project:
        print(f"== {os.path.basename(log)}: {kind}")
        print("\n".join(report))
    print(f"ThreadSanitizer: {len(project)} report(s) in the project's code, "
          f"{sum(foreign.values())} wholly outside it, from {len(logs)} log(s)")
    return 1 if project or odd else 0


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    sys.exit(main(sys.argv[1:]))
