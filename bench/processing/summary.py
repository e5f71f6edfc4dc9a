"""The tables of vs-python.sh from its results file.

    summary.py RESULTS "COUNTS"

RESULTS holds a line per measured run: "python n=N rep=K seconds=S" for the script and
"ours n=N rep=K run=R key=value..." for the program (run 1: LibreOffice started by the run,
run 2: LibreOffice running), as processing_window_bench prints them. The cost per letter is
taken between the smallest and the largest of COUNTS.
"""
import re
import statistics
import sys

SIDES = [("python", None, "Python script (interpreter start included)"),
         ("ours", "1", "Velmorant window, LibreOffice started by the run"),
         ("ours", "2", "Velmorant window, second run, LibreOffice running")]
RUNS = {"1": "office started by the run", "2": "office running"}


def read(path):
    rows = []
    for line in open(path):
        if line.startswith(("python ", "ours ")):
            fields = dict(re.findall(r"(\S+)=(\S+)", line))
            fields["side"] = line.split()[0]
            rows.append(fields)
    return rows


def main():
    rows = read(sys.argv[1])
    base = sorted(int(n) for n in sys.argv[2].split())
    counts = sorted({int(r["n"]) for r in rows})

    def median(side, n, run=None, key="seconds"):
        values = [float(r[key]) for r in rows if r["side"] == side and int(r["n"]) == n
                  and (run is None or r.get("run") == run) and key in r]
        return statistics.median(values) if values else float("nan")

    print()
    print("| | " + " | ".join(f"{n} letters" for n in counts) +
          f" | per letter, {base[0]} to {base[-1]} |")
    print("|---|" + "---|" * (len(counts) + 1))
    for side, run, name in SIDES:
        cells = [f"{median(side, n, run):.2f} s" for n in counts]
        extra = ((median(side, base[-1], run) - median(side, base[0], run)) /
                 (base[-1] - base[0]) * 1000 if base[-1] > base[0] else float("nan"))
        print(f"| {name} | " + " | ".join(cells) + f" | {extra:.2f} ms |")
    for run, name in RUNS.items():
        ratios = ", ".join(f"N={n}: {median('python', n) / median('ours', n, run):.2f}"
                           for n in counts)
        print(f"ratio script/ours, {name}: {ratios}")

    print("\nHow the window answered (medians; gaps in ms):")
    keys = ["ticks_slowest_second", "tick_gap_ms", "paints_slowest_second", "paint_gap_ms",
            "bar_gap_ms"]
    for n in counts:
        for run in RUNS:
            said = ", ".join(f"{k}={median('ours', n, run, k):.0f}" for k in keys)
            start = median("ours", n, run, "rss_start_kib")
            peak = median("ours", n, run, "peak_kib") - start
            print(f"  N={n} run {run}: {said}, "
                  f"after the progress {median('ours', n, run, 'after_progress_s'):.2f} s "
                  f"(after the trigger returned {median('ours', n, run, 'after_return_s'):.2f} s), "
                  f"peak memory {peak / 1024:.1f} MiB over {start / 1024:.0f} MiB at the trigger, "
                  f"our CPU {median('ours', n, run, 'cpu_s'):.2f} s, "
                  f"machine idle {median('ours', n, run, 'machine_idle'):.0%}")


if __name__ == "__main__":
    main()
