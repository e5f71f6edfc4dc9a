"""The letters of the processing benchmark beside Python, and the check of a workbook it left.

    letters.py deliver MAILDIR COUNT UID GID   put COUNT letters straight into the Maildir
    letters.py check WORKBOOK COUNT            the workbook holds the header and COUNT right rows

Every letter is about 5 KB of KOI8-R text with the same subject ("Заявка номер N") and five
"Field: value" lines whose values carry the letter's number, from clientN@example.org, so each
row can be told apart and checked. The check prints one line and exits 1 when it fails.
"""
import base64
import os
import sys
import time

FIELDS = ["Фамилия:", "Имя:", "Город:", "Телефон:", "Товар:"]
VALUES = ["Иванов", "Пётр", "Москва", "+7 999 123-45-67", "Станок токарный, 2 шт."]
FILLER = ("Просим рассмотреть заявку в ближайшее время и сообщить сроки поставки, цену и условия "
          "оплаты.")


def address(number):
    return f"client{number}@example.org"


def values(number):
    return [f"{value} {number}" for value in VALUES]


def letter(number, to):
    lines = ["Здравствуйте!", ""]
    lines += [f"{field} {value}" for field, value in zip(FIELDS, values(number))]
    size = 0
    while size < 4600:
        lines.append(FILLER)
        size += len(FILLER.encode("koi8-r"))
    subject = base64.b64encode(f"Заявка номер {number}".encode("koi8-r")).decode()
    head = (f"From: <{address(number)}>\r\nTo: <{to}>\r\nSubject: =?koi8-r?B?{subject}?=\r\n"
            "Date: Tue, 15 Dec 2026 10:20:30 +0300\r\nMIME-Version: 1.0\r\n"
            "Content-Type: text/plain; charset=koi8-r\r\nContent-Transfer-Encoding: 8bit\r\n\r\n")
    return head.encode("ascii") + "".join(line + "\r\n" for line in lines).encode("koi8-r")


def deliver(maildir, count, uid, gid):
    to = os.path.basename(os.path.dirname(maildir.rstrip("/"))) + "@velmorant.test"
    stamp = int(time.time())
    for number in range(1, count + 1):
        name = f"{stamp}.{os.getpid()}_{number:06d}.velmorant"
        temporary = os.path.join(maildir, "tmp", name)
        # Written under tmp/ and moved into new/, so the server never sees half a letter.
        with open(temporary, "wb") as file:
            file.write(letter(number, to))
        os.chown(temporary, uid, gid)
        os.rename(temporary, os.path.join(maildir, "new", name))


def cell(value):
    return "" if value is None else str(value).strip()


def read_rows(path):
    if path.endswith(".xls"):
        import xlrd
        sheet = xlrd.open_workbook(path).sheet_by_index(0)
        return [[cell(v) for v in sheet.row_values(r)] for r in range(sheet.nrows)]
    import openpyxl
    sheet = openpyxl.load_workbook(path, read_only=True).worksheets[0]
    return [[cell(v) for v in row] for row in sheet.iter_rows(values_only=True)]


def check(path, count):
    rows = [row[:1 + len(FIELDS)] for row in read_rows(path) if any(row)]
    if not rows or rows[0] != ["EMAIL"] + FIELDS:
        return f"{path}: header row is {rows[:1]}"
    expected = {(address(n), *values(n)) for n in range(1, count + 1)}
    found = [tuple(row + [""] * (1 + len(FIELDS) - len(row))) for row in rows[1:]]
    wrong = [row for row in found if row not in expected]
    if len(found) != count or len(set(found)) != count or wrong:
        return (f"{path}: {len(found)} rows, {len(set(found))} different, {len(wrong)} wrong "
                f"(first wrong: {wrong[:1]}), expected {count}")
    return None


def main():
    if sys.argv[1] == "deliver":
        deliver(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5]))
    elif sys.argv[1] == "check":
        failure = check(sys.argv[2], int(sys.argv[3]))
        print(failure or f"{os.path.basename(sys.argv[2])}: {sys.argv[3]} right rows")
        sys.exit(1 if failure else 0)
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
