"""Where a processing run's time goes, from uprobes and syscall tracepoints (map-run.sh).

    map_calls.py probes GROUP BINARY     uprobe_events lines for the probed functions
    map_calls.py report SCRIPT LETTERS   tables from `perf script` output of a recorded run

Each probed function gets an entry and a return probe. The report pairs them on each thread
and, for every run (ProcessingRun::Run entry to return), gives each function's calls per
letter, median and total time, and its share of the run: inclusive (with what it calls) and
self (without the probed functions it calls; the self times add up to the run). The main
thread's system calls are attributed to the innermost probed function they happen in: futex
waits (a call handed to another thread and waited for), poll waits, and the writes and reads
of the sockets. Thread switches are the sched_switch events of the program's own threads.
"""
import collections
import re
import statistics
import subprocess
import sys

QT_CORE = "/usr/lib/x86_64-linux-gnu/libQt6Core.so.6"
QT_WIDGETS = "/usr/lib/x86_64-linux-gnu/libQt6Widgets.so.6"
UNO_SAL = "/usr/lib/libreoffice/program/libuno_sal.so.3"
UNO_CPPU = "/usr/lib/libreoffice/program/libuno_cppu.so.3"

# (label, library or None for the program, demangled name as nm -C prints it). The labels
# name the probes, so they are short; their order is the report's.
PROBES = [
    ("Run", None, "velmorant::ProcessingRun::Run("),
    ("ConnectToHost", None, "velmorant::MailServerConnection::ConnectToHost("),
    ("WorkbookOpen", None, "velmorant::SpreadsheetResultWorkbook::Open("),
    ("WorkbookSave", None, "velmorant::SpreadsheetResultWorkbook::Save("),
    ("Pop3Quit", None, "velmorant::TIdPOP3::NotifyPeerOnDisconnect("),
    ("Stat", None, "velmorant::TIdPOP3::MessageCount("),
    ("Uidl", None, "velmorant::TIdPOP3::FetchUIDL[abi:cxx11]()"),
    ("Top", None, "velmorant::TIdPOP3::FetchHeader("),
    ("List", None, "velmorant::TIdPOP3::MessageSize("),
    ("Retr", None, "velmorant::TIdPOP3::FetchMessage("),
    ("Dele", None, "velmorant::TIdPOP3::DeleteMessage("),
    ("SocketWait", None, "velmorant::WaitForDescriptor("),
    ("KeepPainting", None, "velmorant::MainWindowView::KeepPainting("),
    ("ListRowRead", None, "velmorant::ReadListRow["),
    ("RowsChanged", None, "velmorant::MainWindowView::LetterRowsChanged("),
    ("DrawRows", None, "velmorant::MainWindowView::DrawRows("),
    ("CurrentRow", None, "velmorant::MainWindowView::CurrentRowChanged("),
    ("DrawCurrentRow", None, "velmorant::MainWindowView::DrawCurrentRow("),
    ("StepProgress", None, "velmorant::MainWindowView::StepProgress("),
    ("SetStatusText", None, "velmorant::MainWindowView::SetStatusText("),
    ("ShowLetter", None, "velmorant::ShowLetterContent["),
    ("ShowPending", None, "velmorant::MainWindowView::ShowPending("),
    ("SendAhead", None, "velmorant::TIdPOP3::SendAhead("),
    ("ListAll", None, "velmorant::TIdPOP3::MessageSizes()"),
    ("WriteKeptRows", None, "velmorant::SpreadsheetResultWorkbook::WriteKeptRows("),
    ("AwaitOfficeStart", None, "velmorant::CalcOffice::AwaitBackgroundStart("),
    ("ShownChanged", None, "velmorant::MainWindowView::ShownLetterChanged("),
    ("DrawShown", None, "velmorant::MainWindowView::DrawShownLetter("),
    ("LetterText", None, "velmorant::LetterText["),
    ("SaveAttachments", None, "velmorant::SaveLetterAttachments("),
    ("FindFields", None, "velmorant::FindFieldValues("),
    ("WriteRow", None, "velmorant::SpreadsheetResultWorkbook::WriteRow("),
    ("UnoWriteBlock", None, "velmorant::CalcDocument::WriteBlock("),
    ("UnoReadBlock", None, "velmorant::CalcDocument::ReadBlock["),
    ("ProcessEvents", QT_CORE,
     "QCoreApplication::processEvents(QFlags<QEventLoop::ProcessEventsFlag>, int)"),
    ("ProcessEvents0", QT_CORE,
     "QCoreApplication::processEvents(QFlags<QEventLoop::ProcessEventsFlag>)"),
    ("WidgetRepaint", QT_WIDGETS, "QWidget::repaint()"),
    # A thread that makes a remote call waits here for the reply.
    ("UnoCallWait", UNO_CPPU, "uno_threadpool_enter"),
    ("UnoWaitCondition", UNO_SAL, "osl_waitCondition"),
]
# Counted only (no return probe): each is one message on the office's pipe.
COUNTED = [
    ("UnoPipeWrite", UNO_SAL, "osl_writePipe"),
    ("UnoPipeSend", UNO_SAL, "osl_sendPipe"),
]


def symbols(path, dynamic):
    command = ["nm", "--defined-only", "-C"] + (["-D"] if dynamic else []) + [path]
    found = {}
    for line in subprocess.run(command, capture_output=True, text=True, check=True).stdout.splitlines():
        parts = line.split(" ", 2)
        if len(parts) == 3 and parts[1] in "Tt":
            found.setdefault(parts[2].split("@@")[0], int(parts[0], 16))
    return found


def file_offset(path, address):
    for line in subprocess.run(["readelf", "-lW", path], capture_output=True, text=True,
                               check=True).stdout.splitlines():
        fields = line.split()
        if fields and fields[0] == "LOAD":
            offset, vaddr, size = int(fields[1], 16), int(fields[2], 16), int(fields[5], 16)
            if vaddr <= address < vaddr + size:
                return address - vaddr + offset
    raise SystemExit(f"{hex(address)} is in no segment of {path}")


# Lambdas, local statics and cold clones inside a function carry its name in front.
NESTED = re.compile(r"\[clone|\{lambda|\)( const)?::")


def probes(group, binary):
    tables = {}
    for label, library, name in PROBES + COUNTED:
        path = library or binary
        if path not in tables:
            tables[path] = symbols(path, library is not None)
        matches = sorted({a for n, a in tables[path].items()
                          if (n.startswith(name) or n == name) and not NESTED.search(n)})
        if not matches and library is None:
            # Inlined by the compiler: its time counts in its caller.
            print(f"{name}: not in {path}, not probed", file=sys.stderr)
            continue
        if len(matches) != 1:
            raise SystemExit(f"{name}: {len(matches)} matches in {path}")
        offset = file_offset(path, matches[0])
        print(f"p:{group}/{label} {path}:{offset:#x}")
        if (label, library, name) in PROBES:
            print(f"r:{group}/{label}_ret {path}:{offset:#x}")


# The self times of the probes, grouped by what the time is spent on.
GROUPS = [
    ("POP3 commands and their waits (TOP, LIST, RETR, DELE, STAT, UIDL, QUIT, sign-in)",
     ["Top", "List", "Retr", "Dele", "Stat", "Uidl", "Pop3Quit", "ConnectToHost", "SocketWait",
      "SendAhead", "ListAll"]),
    ("Office calls per row (UNO round trips)",
     ["WriteRow", "WriteKeptRows", "UnoWriteBlock", "UnoReadBlock", "UnoCallWait",
      "UnoWaitCondition"]),
    ("Workbook open (office start when fresh) and save", ["WorkbookOpen", "WorkbookSave",
                                                         "AwaitOfficeStart"]),
    ("Synchronous repaints (QWidget::repaint)", ["WidgetRepaint"]),
    ("Shown letter into the labels, the text box and the list", ["ShownChanged", "DrawShown"]),
    ("Grid rows, current row, selection", ["ListRowRead", "RowsChanged", "DrawRows",
                                           "CurrentRow", "DrawCurrentRow"]),
    ("Progress bar", ["StepProgress"]),
    ("Paint pacing in the waits (processEvents)", ["KeepPainting", "ShowPending",
                                                   "ProcessEvents", "ProcessEvents0"]),
    ("Fields, letter lines, attachments", ["FindFields", "LetterText", "SaveAttachments"]),
    ("Status, the run's own code", ["SetStatusText", "ShowLetter", "Run"]),
]

LINE = re.compile(r"^\s*(\S.*?)\s+(\d+)/(\d+)\s+\[\d+\]\s+([\d.]+):\s+(\S+):\s*(.*)$")
WAITS = ("futex", "poll", "ppoll")


def parse(path):
    for line in open(path, errors="replace"):
        match = LINE.match(line)
        if match:
            comm, pid, tid, time, event, rest = match.groups()
            yield comm, int(pid), int(tid), float(time), event, rest


def report(path, letters):
    events = list(parse(path))
    main_pid = next(pid for comm, pid, tid, t, event, rest in events if event.endswith(":Run"))
    runs = []
    stack = []                                # the main thread's open probes: [label, start, child]
    calls = collections.defaultdict(list)     # (run, label) -> inclusive durations
    self_time = collections.defaultdict(float)
    syscalls = collections.defaultdict(lambda: [0, 0.0])   # (run, innermost, name) -> count, s
    counted = collections.Counter()           # (run, label)
    switches = collections.Counter()          # (run, "main" / "other threads")
    open_syscall = {}
    run = None
    for comm, pid, tid, time, event, rest in events:
        group, _, name = event.partition(":")
        if pid != main_pid:
            continue
        if name == "Run":
            run = len(runs)
            runs.append([time, None])
        if run is None:
            continue
        if group == "sched" and name == "sched_switch":
            switches[(run, "main" if tid == main_pid else "other")] += 1
            continue
        if group == "syscalls":
            if tid != main_pid:
                continue
            kind, _, call = name.partition("_")[2].partition("_")
            if kind == "enter":
                open_syscall[call] = time
            elif call in open_syscall:
                innermost = stack[-1][0] if stack else "(outside probes)"
                entry = syscalls[(run, innermost, call)]
                entry[0] += 1
                entry[1] += time - open_syscall.pop(call)
            continue
        if name in ("UnoPipeWrite", "UnoPipeSend"):
            counted[(run, name)] += 1
            continue
        if tid != main_pid:
            continue
        if name.endswith("_ret"):
            label = name[:-4]
            if not stack or stack[-1][0] != label:
                continue
            label, start, child = stack.pop()
            spent = time - start
            calls[(run, label)].append(spent)
            self_time[(run, label)] += spent - child
            if stack:
                stack[-1][2] += spent
            if label == "Run":
                runs[run][1] = time
                run = None
        else:
            stack.append([name, time, 0.0])

    for number, (start, end) in enumerate(runs):
        if end is None:
            continue
        total = end - start
        print(f"\n## Run {number + 1}: {total:.3f} s for {letters} letters "
              f"({total / letters * 1000:.2f} ms a letter, probes included)")
        print("| call | per letter | median | total | inclusive share | self share |")
        print("|---|---|---|---|---|---|")
        for label, _, _ in PROBES:
            durations = calls.get((number, label))
            if not durations:
                continue
            print(f"| {label} | {len(durations) / letters:.2f} | "
                  f"{statistics.median(durations) * 1e6:.0f} µs | {sum(durations) * 1000:.0f} ms "
                  f"| {sum(durations) / total:.1%} | {self_time[(number, label)] / total:.1%} |")
        for label, _, _ in COUNTED:
            print(f"| {label} (count) | {counted[(number, label)] / letters:.2f} | | | | |")
        print(f"| thread switches, main thread | {switches[(number, 'main')] / letters:.1f} | | | | |")
        print(f"| thread switches, other threads | {switches[(number, 'other')] / letters:.1f} | | | | |")
        print("\n| where the time goes (self times) | per letter | share |")
        print("|---|---|---|")
        for name, labels in GROUPS:
            spent = sum(self_time[(number, label)] for label in labels)
            print(f"| {name} | {spent / letters * 1000:.2f} ms | {spent / total:.1%} |")
        print("\nMain thread system calls by the innermost probed call they happen in "
              "(per letter, total time, share of the run):")
        rows = sorted(((k[1], k[2], v) for k, v in syscalls.items() if k[0] == number),
                      key=lambda r: -r[2][1])
        for innermost, call, (count, spent) in rows:
            if spent / total < 0.002 and count / letters < 0.5:
                continue
            print(f"  {innermost:16} {call:9} {count / letters:6.2f}/letter "
                  f"{spent * 1000:8.0f} ms {spent / total:6.1%}")


def main():
    if sys.argv[1] == "probes":
        probes(sys.argv[2], sys.argv[3])
    elif sys.argv[1] == "report":
        report(sys.argv[2], int(sys.argv[3]))
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
