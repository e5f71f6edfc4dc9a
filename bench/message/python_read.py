"""Python's email package on the same task as the reader benchmark: parse a letter and write
every part's decoded content into a file. Prints the best time of a few runs.

    python_read.py LETTER [RUNS]
"""
import email
import os
import sys
import tempfile
import time


def read(path, folder):
    with open(path, "rb") as f:
        message = email.message_from_binary_file(f)
    count = 0
    for part in message.walk():
        if part.is_multipart():
            continue
        name = os.path.join(folder, "part-%d" % count)
        with open(name, "wb") as out:
            out.write(part.get_payload(decode=True) or b"")
        os.unlink(name)
        count += 1
    return count


def main():
    path = sys.argv[1]
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    size = os.path.getsize(path)
    best = None
    with tempfile.TemporaryDirectory() as folder:
        for _ in range(runs):
            start = time.perf_counter()
            parts = read(path, folder)
            elapsed = time.perf_counter() - start
            best = elapsed if best is None else min(best, elapsed)
    print("python %s: %d parts, %.3f s, %.1f MB/s" % (os.path.basename(path), parts, best,
                                                       size / best / 1e6))


if __name__ == "__main__":
    main()
