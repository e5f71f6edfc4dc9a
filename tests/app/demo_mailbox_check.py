#!/usr/bin/python3
"""Checks a processing run over the demo mailbox (demo-mailbox-test.sh).

    demo_mailbox_check.py LETTERS DATA MAILDIR

The workbook DATA/Заявки.xlsx must hold the header and one row per request, cell by cell as
below, read by openpyxl; DATA/Attach the requests' attachments, byte for byte as Python's email
package decodes them from the letters in LETTERS; MAILDIR the letters the rules do not pick, and
no other.
"""

import email
import email.policy
import os
import sys

import openpyxl

HEADER = ("EMAIL", "Имя:", "Телефон:", "Город:")
# The value of a field is the rest of its line after the field's name, blank included.
ROWS = {
    ("fedorov@sibnet-test.ru", " Николай Фёдоров", " +7 (3812) 24-56-78", " Омск"),
    ("o.smirnova@uralsnab-test.ru", " Ольга Смирнова", " 8 912 345-67-89", " Екатеринбург"),
    ("petr.ivanov@nsk-test.ru", " Пётр Иванов", " +7 383 210-44-17", " Новосибирск"),
    ("a.kuznetsova@trud-test.ru", " Анна Кузнецова", " +7 495 123-45-67", " Москва"),
    ("volkov@tver-stroy-test.ru", " Сергей Волков", " 8 (4822) 55-01-30", " Тверь"),
    ("noreply@kazan-shop-test.ru", " Марина Белова", " +7 (843) 290-11-22", " Казань"),
    ("orlov@samara-remont-test.ru", " Дмитрий Орлов", " +7 846 377-12-90", " Самара"),
    ("e.sokolova@gmail-test.com", " Елена Соколова", " +7 812 407-33-21", " Санкт-Петербург"),
    ("forms@tilda-test.ru", " Игорь Лебедев", " +7 (831) 414-20-02", " Нижний Новгород"),
    ("a.morozov@morozov-test.ru", " Алексей Морозов", " +7 (920) 011-22-33", " Ярославль"),
    ("robot@krasnodar-test.ru", " Татьяна Павлова", " +7 861 255-70-70", " Краснодар"),
    ("g.akhmetova@yandex-test.ru", " Гульнара Ахметова", " +7 (347) 246-18-18", " Уфа"),
    ("zaytsev@don-test.ru", " Виктор Зайцев", None, " Ростов-на-Дону"),
    ("kirillov@mail-test.ru", " Роман Кириллов", " 8-473-239-50-50", " Воронеж"),
    ("chel-lift@chel-test.ru", " Константин Ершов", " +7 (351) 700-80-90", " Челябинск"),
}
NOT_PICKED = {"16", "17", "18", "19", "20"}

failures = []


def check(condition, text):
    if not condition:
        failures.append(text)


def read_letter(path):
    with open(path, "rb") as file:
        return email.message_from_binary_file(file, policy=email.policy.default)


def main(letters_dir, data, maildir):
    sheet = openpyxl.load_workbook(os.path.join(data, "Заявки.xlsx")).worksheets[0]
    rows = [tuple(row) for row in sheet.iter_rows(values_only=True)]
    check(rows[:1] == [HEADER], f"header row {rows[:1]}")
    written = rows[1:]
    check(len(written) == len(ROWS), f"{len(written)} rows, expected {len(ROWS)}")
    for row in set(written) - ROWS:
        failures.append(f"unexpected row {row}")
    for row in ROWS - set(written):
        failures.append(f"missing row {row}")

    letters = {name[:2]: read_letter(os.path.join(letters_dir, name))
               for name in sorted(os.listdir(letters_dir)) if name.endswith(".eml")}
    expected_files = {}
    for number, letter in letters.items():
        if number in NOT_PICKED:
            continue
        for part in letter.iter_attachments():
            expected_files[part.get_filename()] = part.get_payload(decode=True)
    saved = sorted(os.listdir(os.path.join(data, "Attach")))
    check(saved == sorted(expected_files), f"attachments saved {saved}, expected {sorted(expected_files)}")
    for name, content in expected_files.items():
        path = os.path.join(data, "Attach", name)
        if os.path.exists(path):
            with open(path, "rb") as file:
                check(file.read() == content, f"attachment {name} differs from the letter's")

    left = set()
    for sub in ("new", "cur"):
        for name in os.listdir(os.path.join(maildir, sub)):
            left.add(read_letter(os.path.join(maildir, sub, name))["Message-ID"])
    expected_left = {letters[number]["Message-ID"] for number in NOT_PICKED}
    check(left == expected_left, f"letters left on the server {sorted(left)}, expected {sorted(expected_left)}")

    for failure in failures:
        print("FAIL:", failure, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
