"""What the test command says after ctest: the tests skipped, each with its
reason, and at the very end one line over every build.

    python3 tools/test_report.py skipped DIR/junit.xml
    python3 tools/test_report.py summary DIR/junit.xml...

The files are ctest's --output-junit reports. A skipped gtest case gives the
text of its GTEST_SKIP(); a skipped script the line it printed ("SKIP: ...",
or its last line).
"""
import sys
import xml.etree.ElementTree as ElementTree


def cases(path):
    """The test cases of a report; None when there is no report to read."""
    try:
        return list(ElementTree.parse(path).getroot().iter("testcase"))
    except (OSError, ElementTree.ParseError) as error:
        print("%s: no report (%s)" % (path, error))
        return None


def outcome(case):
    status = case.get("status")
    if status == "run":
        return "passed"
    if status in ("notrun", "disabled") or case.find("skipped") is not None:
        return "skipped"
    return "failed"


def reason(case):
    out = (case.findtext("system-out") or "").splitlines()
    for i, line in enumerate(out):
        if line.endswith(": Skipped"):
            said = []
            for more in out[i + 1 :]:
                if more.startswith("[  SKIPPED ]"):
                    break
                said.append(more.strip())
            return " ".join(s for s in said if s) or "skipped by the test"
    for line in out:
        if line.startswith("SKIP:"):
            return line[len("SKIP:") :].strip()
    lines = [line.strip() for line in out if line.strip()]
    if lines:
        return lines[-1]
    skipped = case.find("skipped")
    return skipped.get("message", "no reason given") if skipped is not None else "not run"


def main(argv):
    if len(argv) < 3 or argv[1] not in ("skipped", "summary"):
        sys.exit(__doc__)
    counts = {"passed": 0, "failed": 0, "skipped": 0}
    for path in argv[2:]:
        found = cases(path)
        if found is None:
            # A build whose tests could not even report counts as failed.
            counts["failed"] += 1
            continue
        for case in found:
            result = outcome(case)
            counts[result] += 1
            if argv[1] == "skipped" and result == "skipped":
                print("skipped: %s: %s" % (case.get("name"), reason(case)))
    if argv[1] == "summary":
        print("%(passed)d passed, %(failed)d failed, %(skipped)d skipped" % counts)


if __name__ == "__main__":
    main(sys.argv)
