#!/usr/bin/python3
"""The independent reading of the letters in this folder, by Python's email package.

    reference.py LETTER...          one JSON object per letter: its decoded subject, sender
                                    address and display name, attachment names, and the text
                                    the program should show
    reference.py --parts LETTER...  the raw pieces of the letters for the C++ tests, one per
                                    line, in hexadecimal ("-" when empty): "letter NAME", then
                                    "subject-word CHARSET BYTES" for each encoded word run or
                                    stretch of text of the subject ("-" for no charset), the same
                                    "name-word" lines for the sender's display name, "address
                                    TEXT", "subject TEXT" and "name TEXT", "part plain|html CHARSET BYTES TEXT"
                                    for each text part, and "shown TEXT"

The text shown is the plain alternative when there is one, else the HTML one turned into text
by html_to_text below: the standard library's html.parser with the rules of text/HtmlText.h.
A raw 8-bit header that is not UTF-8 reads as KOI8-R, as the program reads such letters.
Display names are decoded by email.header.decode_header (see summary).
"""

import email
import email.header
import email.policy
import email.utils
import html.parser
import json
import sys

DROPPED = {"head", "script", "style", "template", "title"}
BLOCKS = {
    "address", "article", "aside", "blockquote", "caption", "center", "dd", "details",
    "dialog", "dir", "div", "dl", "dt", "fieldset", "figcaption", "figure", "footer", "form",
    "h1", "h2", "h3", "h4", "h5", "h6", "header", "hr", "legend", "li", "main", "menu", "nav",
    "ol", "option", "p", "pre", "section", "summary", "table", "tbody", "tfoot", "thead", "tr",
    "ul",
}
# What may stand in a head; any other start tag, or text, ends it.
HEAD_CONTENT = {"base", "link", "meta", "noscript", "script", "style", "template", "title"}
HTML_SPACE = " \t\n\r\f"


class TextBuilder(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.out = []
        self.line = []
        self.pending_blank = False
        self.empty_line_owed = False
        self.skip_newline = False
        self.line_preformatted = False
        self.in_head = False
        self.dropped = 0
        self.preformatted = 0
        self.lists = []

    # The stream of tags and text.
    def handle_starttag(self, tag, attrs):
        if self.in_head and tag not in HEAD_CONTENT and tag != "head":
            self.in_head = False
        if tag == "head":
            self.in_head = True
            return
        if tag in DROPPED:
            self.dropped += 1
            return
        if self.dropped or self.in_head:
            return
        if tag == "br":
            self.end_line()
            return
        if tag in BLOCKS:
            self.break_line()
        if tag == "pre":
            self.preformatted += 1
            self.skip_newline = True
        elif tag in ("td", "th"):
            self.pending_blank = True
        elif tag == "ul":
            self.lists.append(-1)
        elif tag == "ol":
            self.lists.append(0)
        elif tag == "li":
            if self.lists and self.lists[-1] >= 0:
                self.lists[-1] += 1
                self.line.append("%d. " % self.lists[-1])
            else:
                self.line.append("- ")

    def handle_startendtag(self, tag, attrs):
        self.handle_starttag(tag, attrs)

    def handle_endtag(self, tag):
        if tag == "head":
            self.in_head = False
            return
        if tag in DROPPED:
            self.dropped = max(0, self.dropped - 1)
            return
        if self.dropped or self.in_head:
            return
        if tag == "pre" and self.preformatted:
            self.preformatted -= 1
        elif tag in ("ul", "ol") and self.lists:
            self.lists.pop()
        if tag in BLOCKS:
            self.break_line()

    def handle_data(self, data):
        if self.in_head and not self.dropped and data.strip(HTML_SPACE):
            self.in_head = False
        if self.dropped or self.in_head:
            return
        previous_cr = False
        for c in data:
            if ord(c) < 0x20 and c not in HTML_SPACE:
                continue
            if self.preformatted:
                after_cr = previous_cr
                previous_cr = c == "\r"
                if c == "\n" and after_cr:
                    continue
                if c in "\r\n":
                    if not self.skip_newline:
                        self.end_line()
                    self.skip_newline = False
                    continue
                if c == "\f":
                    continue
                self.skip_newline = False
                self.pending_blank = False
                self.line_preformatted = True
                self.line.append(" " if c == "\u00a0" else c)
                continue
            if c in HTML_SPACE:
                self.pending_blank = True
                continue
            self.add_content(" " if c == "\u00a0" else c)

    # The lines.
    def add_content(self, c):
        if self.pending_blank and self.line and not self.line[-1].endswith(" "):
            self.line.append(" ")
        self.pending_blank = False
        self.skip_newline = False
        self.line.append(c)

    def break_line(self):
        if self.line:
            self.end_line()
        self.pending_blank = False

    def end_line(self):
        text = "".join(self.line).rstrip(" ")
        if not self.line_preformatted:
            text = text.lstrip(" ")
        self.line = []
        self.line_preformatted = False
        if not text:
            if self.out:
                self.empty_line_owed = True
        else:
            if self.out and self.empty_line_owed:
                self.out.append("")
            self.out.append(text)
            self.empty_line_owed = False
        self.pending_blank = False

    def text(self):
        self.close()
        self.break_line()
        return "\n".join(self.out)


def html_to_text(markup):
    if markup.startswith("\ufeff"):
        markup = markup[1:]
    builder = TextBuilder()
    builder.feed(markup)
    return builder.text()


def plain_text(text):
    """A plain text as lines joined by LF, without the empty lines at its end."""
    lines = text.replace("\r\n", "\n").replace("\r", "\n").split("\n")
    while lines and not lines[-1]:
        lines.pop()
    return "\n".join(lines)


def decode_bytes(data, charset):
    """Bytes of a header word or a text part in charset; no charset: UTF-8 if they are, else
    KOI8-R."""
    if charset in (None, "unknown-8bit"):
        try:
            return data.decode("utf-8")
        except UnicodeDecodeError:
            return data.decode("koi8-r")
    return data.decode(charset, errors="replace")


def header_words(value):
    """The pieces of a raw header value: (charset or None, bytes) for each encoded word run or
    stretch of plain text, as email.header.decode_header finds them."""
    pieces = []
    for data, charset in email.header.decode_header(value):
        if isinstance(data, str):
            data = data.encode("ascii", errors="surrogateescape")
        pieces.append((charset, data))
    return pieces


def decoded_header(value):
    return "".join(decode_bytes(data, charset) for charset, data in header_words(value))


def part_charset(part):
    return part.get_content_charset() or "us-ascii"


def text_parts(message):
    """The text/plain and text/html leaves that are not attachments."""
    for part in message.walk():
        if part.is_multipart() or part.get_content_maintype() != "text":
            continue
        if part.get_content_disposition() == "attachment":
            continue
        if part.get_content_subtype() in ("plain", "html"):
            yield part


def part_text(part):
    content = decode_bytes(part.get_payload(decode=True), part_charset(part))
    if part.get_content_subtype() == "html":
        return html_to_text(content)
    return plain_text(content)


def shown_part(message):
    """The plain alternative when there is one, else the HTML one."""
    parts = list(text_parts(message))
    for part in parts:
        if part.get_content_subtype() == "plain":
            return part
    return parts[0] if parts else None


def read(path):
    with open(path, "rb") as f:
        data = f.read()
    return (email.message_from_bytes(data, policy=email.policy.default),
            email.message_from_bytes(data, policy=email.policy.compat32))


def raw_header(message, name):
    """The header as it stands in the letter, unfolded; 8-bit bytes are surrogate escapes."""
    for key, value in message.raw_items():
        if key.lower() == name.lower():
            return value.replace("\r\n", "").replace("\n", "")
    return ""


def has_raw_bytes(value):
    return any(ord(c) > 0x7F for c in value)


def summary(path):
    modern, raw = read(path)
    subject = raw_header(raw, "Subject")
    name, address = email.utils.parseaddr(raw_header(raw, "From"))
    shown = shown_part(modern)
    attachments = [part.get_filename() for part in modern.iter_attachments()]
    return {
        "letter": path.rsplit("/", 1)[-1],
        # Python reads raw 8-bit headers as UTF-8; a KOI8-R one takes the program's rule.
        "subject": decoded_header(subject) if has_raw_bytes(subject) else str(modern["Subject"]),
        "from_address": modern["From"].addresses[0].addr_spec,
        # decode_header, not the display name of policy.default: Python 3.11 keeps the blank
        # between two encoded words of a display name, which RFC 2047 drops.
        "from_name": decoded_header(name),
        "text_from": shown.get_content_subtype() if shown is not None else None,
        "text": part_text(shown) if shown is not None else "",
        "attachments": attachments,
    }


def hex_or_dash(data):
    return data.hex() or "-"


def parts(path):
    modern, raw = read(path)
    summary_of = summary(path)
    lines = ["letter " + summary_of["letter"]]
    name, address = email.utils.parseaddr(raw_header(raw, "From"))
    for kind, value in (("subject", raw_header(raw, "Subject")), ("name", name)):
        for charset, data in header_words(value):
            lines.append("%s-word %s %s" % (kind, charset or "-", hex_or_dash(data)))
    lines.append("address " + hex_or_dash(summary_of["from_address"].encode()))
    lines.append("subject " + hex_or_dash(summary_of["subject"].encode()))
    lines.append("name " + hex_or_dash(summary_of["from_name"].encode()))
    for part in text_parts(modern):
        lines.append("part %s %s %s %s" % (part.get_content_subtype(), part_charset(part),
                                           hex_or_dash(part.get_payload(decode=True)),
                                           hex_or_dash(part_text(part).encode())))
    lines.append("shown " + hex_or_dash(summary_of["text"].encode()))
    return lines


def main():
    if len(sys.argv) > 1 and sys.argv[1] == "--parts":
        for path in sys.argv[2:]:
            print("\n".join(parts(path)))
        return
    for path in sys.argv[1:]:
        print(json.dumps(summary(path), ensure_ascii=False))


if __name__ == "__main__":
    main()
