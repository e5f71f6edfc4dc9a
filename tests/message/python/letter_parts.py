"""Parses a letter with Python's email package and writes what it finds, for tests that check
the message reader and writer against an independent parser.

    letter_parts.py LETTER OUTDIR

OUTDIR/subject.txt gets the decoded subject (UTF-8); for every leaf part, in order,
OUTDIR/part-N.bin gets its decoded payload and OUTDIR/parts.txt a line "N KIND TYPE", where KIND
says how a reader that keeps text parts in memory and other parts in files sees it: "attachment"
for a part with a file name or an attachment disposition, else "text" for text/* (and a
multipart without parts, and a part without a type outside a digest), else "attachment".
"""
import email
import email.header
import os
import sys


def kind(part):
    # str(): a field with 8-bit bytes comes as a Header object.
    content_type = str(part.get("Content-Type", "") or "")
    if not content_type.strip():
        # No type given: text/plain, or a letter inside a digest.
        content_type = part.get_default_type()
    disposition = str(part.get("Content-Disposition", "") or "")
    if disposition.split(";")[0].strip().lower() == "attachment":
        return "attachment"
    if part.get_param("filename", header="Content-Disposition") or part.get_param("name"):
        return "attachment"
    if content_type.strip().lower().startswith(("text/", "multipart/")):
        return "text"
    return "attachment"


def leaf_parts(message):
    """(kind, content type, decoded bytes) of every leaf part, in order."""
    leaves = []
    for part in message.walk():
        if part.is_multipart():
            continue
        payload = part.get_payload(decode=True) or b""
        leaves.append((kind(part), part.get_content_type(), payload))
    return leaves


def write_parts(message, out, prefix=""):
    """Writes OUT/PREFIXparts.txt and OUT/PREFIXpart-N.bin for the leaf parts of message."""
    lines = []
    for index, (part_kind, content_type, payload) in enumerate(leaf_parts(message)):
        with open(os.path.join(out, "%spart-%d.bin" % (prefix, index)), "wb") as f:
            f.write(payload)
        lines.append("%d %s %s" % (index, part_kind, content_type))
    with open(os.path.join(out, prefix + "parts.txt"), "w") as f:
        f.write("\n".join(lines) + "\n")


def main():
    letter, out = sys.argv[1], sys.argv[2]
    with open(letter, "rb") as f:
        message = email.message_from_bytes(f.read())
    subject = message.get("Subject", "")
    decoded = str(email.header.make_header(email.header.decode_header(subject)))
    with open(os.path.join(out, "subject.txt"), "wb") as f:
        f.write(decoded.encode("utf-8"))
    write_parts(message, out)


if __name__ == "__main__":
    main()
