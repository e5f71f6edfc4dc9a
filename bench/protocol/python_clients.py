"""The mail clients' benchmark sequences with Python's poplib and smtplib, for comparison.

    python_clients.py listing HOST PORT USER PASSWORD RUNS [--parse]
    python_clients.py sending HOST PORT USER PASSWORD RUNS ADDRESS

Prints the wall time and the CPU time of each run in milliseconds, one run a line. With --parse every header is
also parsed with the email package, as the C++ client parses it into its message object.
"""
import email.parser
import email.policy
import poplib
import smtplib
import sys
import time


def listing(host, port, user, password, parse):
    parser = email.parser.BytesHeaderParser(policy=email.policy.compat32)
    pop = poplib.POP3(host, port)
    pop.user(user)
    pop.pass_(password)
    count, _ = pop.stat()
    pop.uidl()
    for n in range(1, count + 1):
        _, lines, _ = pop.top(n, 0)
        if parse:
            parser.parsebytes(b"\r\n".join(lines)).get("Subject")
        pop.list(n)
    pop.quit()
    return count


def sending(host, port, user, password, address):
    line = b"The quick brown fox jumps over the lazy dog, line of the benchmark letter body.\r\n"
    letter = (b"From: Bench <" + address.encode() + b">\r\nTo: " + address.encode() +
              b"\r\nSubject: pipelined\r\nContent-Type: text/plain; charset=koi8-r\r\n\r\n" +
              line * (5000 // len(line)))
    smtp = smtplib.SMTP(host, port, local_hostname="bench.velmorant.test")
    smtp.ehlo()
    smtp.login(user, password)
    for _ in range(100):
        smtp.sendmail(address, [address], letter)
    smtp.quit()


def main():
    mode, host, port, user, password, runs = sys.argv[1:7]
    for _ in range(int(runs)):
        start, cpu = time.perf_counter(), time.process_time()
        if mode == "listing":
            listing(host, int(port), user, password, "--parse" in sys.argv[7:])
        else:
            sending(host, int(port), user, password, sys.argv[7])
        print(f"{(time.perf_counter() - start) * 1000:.1f} {(time.process_time() - cpu) * 1000:.1f}",
              flush=True)


if __name__ == "__main__":
    main()
