"""The processing run as a user would write it in Python: poplib over STLS with the certificate
checked, email to read the letters, openpyxl for the workbook. The same rules as the program's:
every letter whose subject holds the subject text is fetched, each field gets the rest of the
last line that holds its name, one row per letter (the sender's address, then the fields), the
attachments are saved, and the letters are deleted only after the workbook was saved.

    python_run.py HOST PORT USER PASSWORD CA_FILE WORKBOOK ATTACHMENT_FOLDER SUBJECT FIELD...
"""
import email
import email.header
import email.policy
import email.utils
import os
import poplib
import ssl
import sys

import openpyxl


def text_lines(message):
    lines = []
    for part in message.walk():
        if part.get_content_maintype() == "text" and not part.get_filename():
            payload = part.get_payload(decode=True) or b""
            charset = part.get_content_charset() or "koi8-r"
            lines += payload.decode(charset, errors="replace").splitlines()
    return lines


def save_attachments(message, folder):
    for part in message.walk():
        name = part.get_filename()
        if name:
            name = os.path.basename(str(email.header.make_header(email.header.decode_header(name))))
            os.makedirs(folder, exist_ok=True)
            with open(os.path.join(folder, name), "wb") as file:
                file.write(part.get_payload(decode=True) or b"")


def main():
    host, port, user, password, ca_file, path, attachments, subject = sys.argv[1:9]
    fields = sys.argv[9:]

    pop = poplib.POP3(host, int(port))
    pop.stls(context=ssl.create_default_context(cafile=ca_file))
    pop.user(user)
    pop.pass_(password)

    if os.path.exists(path):
        book = openpyxl.load_workbook(path)
        sheet = book.active
    else:
        book = openpyxl.Workbook()
        sheet = book.active
        sheet.append(["EMAIL"] + fields)

    processed = []
    count, _ = pop.stat()
    for number in range(1, count + 1):
        _, header, _ = pop.top(number, 0)
        head = email.message_from_bytes(b"\r\n".join(header), policy=email.policy.compat32)
        title = str(email.header.make_header(email.header.decode_header(head["Subject"] or "")))
        if subject not in title:
            continue
        _, lines, _ = pop.retr(number)
        message = email.message_from_bytes(b"\r\n".join(lines), policy=email.policy.compat32)
        text = text_lines(message)
        row = [email.utils.parseaddr(message["From"] or "")[1]]
        for field in fields:
            row.append(next((line[line.find(field) + len(field):] for line in reversed(text)
                             if field in line), None))
        sheet.append(row)
        save_attachments(message, attachments)
        processed.append(number)

    book.save(path)
    for number in processed:
        pop.dele(number)
    pop.quit()


if __name__ == "__main__":
    main()
