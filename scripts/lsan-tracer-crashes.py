#!/usr/bin/python3
"""Reads a CTest JUnit report and prints the failed suites whose only fault is LeakSanitizer's
own stop-the-world tracer crashing at the process's exit ("Tracer caught signal"), after
QtTest reported every case passed. Exits 1, printing nothing, when no suite failed or when any
failed for another reason: those are real failures and must not be run again."""
import re
import sys
import xml.etree.ElementTree as ElementTree

TRACER = "Tracer caught signal"
FATAL = "LeakSanitizer has encountered a fatal error"
PASSED = re.compile(r"^Totals: \d+ passed, 0 failed, ", re.MULTILINE)


def main(path):
    crashed = []
    for case in ElementTree.parse(path).getroot().iter("testcase"):
        if case.get("status") != "fail" and case.find("failure") is None:
            continue
        output = case.findtext("system-out") or ""
        if TRACER in output and FATAL in output and PASSED.search(output):
            crashed.append(case.get("name"))
        else:
            return 1
    if not crashed:
        return 1
    print(" ".join(crashed))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
