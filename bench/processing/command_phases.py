"""The phases of one `velmorant --process` run, from its `strace -f -ttt` record.

    command_phases.py STRACE_FILE POP3_PORT

Marks taken from the record (the first of each), in the order they happened, each with the time
since the program's start and since the mark before: the program's start (execve), the settings
file and the key file opened, the connection to the POP3 port, the office started (execve of
soffice.bin), the program's connection to the office's pipe (not the office's own single-instance
pipe), the workbook renamed into place (the save), the office ended by a signal (SIGTERM or
SIGKILL), and the program's end.
"""
import re
import sys


def main():
    path, port = sys.argv[1], int(sys.argv[2])
    line_format = re.compile(r"^(\d+)\s+(\d+\.\d+)\s+(.*)$")
    marks = {}
    pending = {}  # pid -> the call text of an unfinished call
    main_pid = None

    def mark(name, time):
        marks.setdefault(name, time)

    for line in open(path, encoding="utf-8", errors="replace"):
        found = line_format.match(line)
        if not found:
            continue
        pid, time, text = int(found.group(1)), float(found.group(2)), found.group(3)
        if text.endswith("<unfinished ...>"):
            pending[pid] = text
            continue
        if text.startswith("<..."):
            text = pending.pop(pid, "") + " " + text
        succeeded = re.search(r"\)\s*= 0\b", text) is not None
        paths = re.findall(r'"([^"]*)"', text)
        if text.startswith("execve(") and succeeded:
            if main_pid is None:
                main_pid = pid
                mark("program started", time)
            elif "soffice.bin" in text:
                mark("office started (execve)", time)
        elif text.startswith("openat(") and "MailConnext.txt" in text:
            mark("settings file opened", time)
        elif text.startswith("openat(") and "secret.key" in text:
            mark("key file opened", time)
        elif text.startswith("connect(") and f"htons({port})" in text:
            mark("POP3 connection", time)
        elif text.startswith("connect(") and "_velmorant-" in text and succeeded:
            mark("office pipe connected", time)
        elif text.startswith("rename") and succeeded and paths and paths[-1].endswith(
                "/bench.xlsx"):
            mark("workbook saved (renamed into place)", time)
        elif text.startswith("kill(") and ("SIGTERM" in text or "SIGKILL" in text):
            mark("office ended (" + ("SIGTERM" if "SIGTERM" in text else "SIGKILL") + ")", time)
        elif pid == main_pid and text.startswith("+++ exited"):
            mark("program ended", time)
    start = marks.get("program started")
    if start is None:
        sys.exit("no program start in " + path)
    previous = start
    print("%-40s %10s %10s" % ("mark", "since start", "since last"))
    for name, time in sorted(marks.items(), key=lambda item: item[1]):
        print("%-40s %10.3f %10.3f" % (name, time - start, time - previous))
        previous = time


if __name__ == "__main__":
    main()
