#!/usr/bin/env python3
"""The examples of the README and the manual page, run as written.

README: every fenced block that starts with "$ " is a transcript; each "$ " line is run in order in
one scratch folder and what it writes on standard output must be the lines below it.
Manual page: every .EX/.EE block is run, a line a command, in a scratch folder of its own; each
command must end with status 0. Both folders start with the images the examples name
(make-example-images), and `ctlx` is the program under test.

Usage: examples_test.py CTLX MAKE_EXAMPLE_IMAGES README MANUAL
"""
import os
import re
import subprocess
import sys
import tempfile

# Examples that cannot run as written yet, each with the reason; the test fails once one runs, so
# that its mark is taken away.
EXPECTED_TO_FAIL = {}

# What a typed name reads from: a command that asks for a card name and has no input of its own.
TYPED_NAME = "EXAMPLE NAME\n"


def readme_transcripts(text):
    """(command, expected output) in the order of the README."""
    examples = []
    for block in re.findall(r"^```[^\n]*\n(.*?)^```", text, flags=re.S | re.M):
        if not block.startswith("$ "):
            continue
        command, output = None, []
        for line in block.splitlines():
            if line.startswith("$ "):
                if command is not None:
                    examples.append((command, output))
                command, output = line[2:], []
            else:
                output.append(line)
        examples.append((command, output))
    return examples


def unescape_roff(line):
    line = line.replace("\\-", "-").replace("\\(aq", "'").replace("\\(ti", "~").replace("\\&", "")
    return line.replace("\\\\", "\\")


def manual_blocks(text):
    """The command lines of each .EX/.EE block of the manual page."""
    blocks = []
    for block in re.findall(r"^\.EX\n(.*?)^\.EE", text, flags=re.S | re.M):
        # A line may be written as typed at a prompt.
        lines = [re.sub(r"^\$ ", "", unescape_roff(line)) for line in block.splitlines() if line.strip()]
        blocks.append(lines)
    return blocks


def make_folder(make_images):
    folder = tempfile.mkdtemp(prefix="ctlx-examples-")
    subprocess.run([make_images, folder], check=True)
    return folder


def run(command, folder, env):
    # The command reads its own input where it pipes one in; otherwise a typed name is there.
    # A pipe fails where any of its commands fails, not only its last (jq reads nothing happily).
    return subprocess.run(["bash", "-o", "pipefail", "-c", command], cwd=folder, env=env, input=TYPED_NAME.encode(),
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)


def trimmed(lines):
    lines = [line.rstrip() for line in lines]
    while lines and lines[-1] == "":
        lines.pop()
    return lines


def main():
    ctlx, make_images, readme, manual = sys.argv[1:5]
    bin_dir = tempfile.mkdtemp(prefix="ctlx-bin-")
    os.symlink(os.path.abspath(ctlx), os.path.join(bin_dir, "ctlx"))
    env = {"PATH": bin_dir + os.pathsep + os.environ.get("PATH", "/usr/bin:/bin"), "LANG": "C",
           "HOME": os.environ.get("HOME", "/tmp")}
    failures = []
    outcomes = {}

    folder = make_folder(make_images)
    for command, expected in readme_transcripts(open(readme, encoding="utf-8").read()):
        result = run(command, folder, env)
        shown = trimmed(result.stdout.decode("utf-8", "replace").splitlines())
        ok = shown == trimmed(expected)
        outcomes[command] = ok
        if not ok and command.strip() not in EXPECTED_TO_FAIL:
            failures.append("README: $ %s\n--- expected\n%s\n--- shown (status %d)\n%s\n--- standard error\n%s" % (
                command, "\n".join(trimmed(expected)), result.returncode, "\n".join(shown),
                result.stderr.decode("utf-8", "replace")))
        print("README %s: $ %s" % ("ok" if ok else "FAILED", command))

    for lines in manual_blocks(open(manual, encoding="utf-8").read()):
        folder = make_folder(make_images)
        for command in lines:
            result = run(command, folder, env)
            ok = result.returncode == 0
            outcomes[command] = ok
            if not ok and command not in EXPECTED_TO_FAIL:
                failures.append("manual: %s\nstatus %d\n--- standard error\n%s" % (
                    command, result.returncode, result.stderr.decode("utf-8", "replace")))
            print("manual %s: %s" % ("ok" if ok else "FAILED", command))

    for command, reason in EXPECTED_TO_FAIL.items():
        if command not in outcomes:
            failures.append("the example marked as failing is in neither file: " + command)
        elif outcomes[command]:
            failures.append("runs now, take its mark away: %s (%s)" % (command, reason))
        else:
            print("expected to fail for now: %s (%s)" % (command, reason))

    for failure in failures:
        print("\nFAIL " + failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
