"""Prints what Python's email package reads in a letter file, one fact a line, for the compose
tests to compare: NAME<TAB>VALUE, byte values in hexadecimal."""
import email
import email.header
import email.policy
import email.utils
import sys


def main(path):
    with open(path, "rb") as stream:
        letter = email.message_from_binary_file(stream, policy=email.policy.compat32)
    print("to\t" + email.utils.parseaddr(letter["To"] or "")[1])
    print("from\t" + email.utils.parseaddr(letter["From"] or "")[1])
    pieces = email.header.decode_header(letter["Subject"] or "")
    for data, charset in pieces:
        if isinstance(data, str):
            data = data.encode("ascii")
        print("subject-charset\t" + (charset or ""))
        print("subject-bytes\t" + data.hex())
    print("subject\t" + str(email.header.make_header(pieces)))
    print("content-type\t" + letter.get_content_type())
    print("charset\t" + (letter.get_content_charset() or ""))
    for part in letter.walk():
        if part.is_multipart():
            continue
        payload = part.get_payload(decode=True) or b""
        print("part\t" + part.get_content_type())
        print("part-filename\t" + (part.get_filename() or ""))
        print("part-bytes\t" + payload.hex())


if __name__ == "__main__":
    main(sys.argv[1])
