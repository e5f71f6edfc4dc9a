"""Letters of random structure in the shapes real mailers send, each with Python's reading of
it, for the differential check of the message reader.

    random_letters.py FIRST_SEED COUNT OUTDIR

For each seed S from FIRST_SEED on: OUTDIR/S.eml holds the letter as a server stores it (CR LF
line ends), OUTDIR/S-parts.txt with OUTDIR/S-part-N.bin what Python's email package reads from
it (see letter_parts.py), OUTDIR/S-subject.txt its decoded subject and OUTDIR/S-shown.txt the
text it shows (see shown_text), both UTF-8. The same seed always gives the same letter.

The letters mix: nesting up to four levels, boundaries with blanks and "=", inner levels left
unclosed or closed right before the outer level, preambles and epilogues; base64 wrapped at odd
widths, without padding, with blanks and stray characters, with text after the padding;
quoted-printable with "=" signs that start no code; lines beginning with "."; headers without
their empty line; parts without Content-Type; lines far over 16 kB; uuencoded parts; Cyrillic
file names as raw 8-bit bytes, encoded words in B and Q and RFC 2231 values, in KOI8-R,
Windows-1251 and UTF-8; subjects in B and Q words of those charsets, split between words
(inside a character too), and raw 8-bit UTF-8.
"""
import base64
import binascii
import email
import email.policy
import os
import quopri
import random
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "..", "letters-today"))
import letter_parts  # noqa: E402
import reference  # noqa: E402

CRLF = b"\r\n"
CHARSETS = ["koi8-r", "windows-1251", "utf-8"]
PHRASES = ["Отчёт за март", "Привет, мир", "Счёт 17 от 3 апреля", "ёлка и Ёж"]
WORDS = ["alpha", "beta", "gamma", "report", "invoice", "a=b", "x+y", "100%", "end", "From:"]


class Letter:
    def __init__(self, seed):
        self.rng = random.Random(seed)
        self.count = 0

    def chance(self, p):
        return self.rng.random() < p

    # Boundaries are unique within a letter and never differ only in letter case.
    def boundary(self):
        self.count += 1
        n, r = self.count, self.rng.randrange(100000)
        return self.rng.choice([
            "----=_Part_%d_%d" % (n, r),
            "----- =_aaaa%d" % n,
            "=_%d_%d=" % (n, r),
            "b%dx%d" % (n, r),
            "Apple-Mail=_%d-%d" % (n, r),
            "_%d__ b (%d)" % (n, r),
        ])

    def cyrillic(self, charset):
        return self.rng.choice(PHRASES).encode(charset)

    def text_line(self, charset):
        kind = self.rng.random()
        if kind < 0.35:
            return " ".join(self.rng.choice(WORDS) for _ in range(self.rng.randint(1, 8))).encode()
        if kind < 0.6:
            return self.cyrillic(charset)
        if kind < 0.75:
            return self.rng.choice([b".", b"..", b".hidden", b"...dots", b". ."])
        if kind < 0.8:
            return b"x" * self.rng.choice([17000, 70000])
        if kind < 0.9:
            return b""
        return ("%d" % self.rng.randrange(10 ** 9)).encode()

    def text(self, charset):
        lines = [self.text_line(charset) for _ in range(self.rng.randint(1, 7))]
        if not lines[0]:
            lines[0] = b"start"
        return CRLF.join(lines)

    def binary(self):
        size = self.rng.choice([0, 1, 2, 3, 57, 100, 1000, 5000])
        return bytes(self.rng.randrange(256) for _ in range(size))

    def base64_lines(self, data):
        encoded = base64.b64encode(data)
        if self.chance(0.3):
            encoded = encoded.rstrip(b"=")
        width = self.rng.choice([76, 75, 63, 64, 72, 13, 1000])
        lines = [encoded[i:i + width] for i in range(0, len(encoded), width)]
        if self.chance(0.3) and lines:
            # Blanks and stray characters that decoders skip.
            i = self.rng.randrange(len(lines))
            at = self.rng.randint(0, len(lines[i]))
            lines[i] = lines[i][:at] + self.rng.choice([b" ", b"\t", b"*", b" ! "]) + lines[i][at:]
        if encoded.endswith(b"=") and self.chance(0.3):
            lines.append(self.rng.choice([b"--junk-->", b"c2lnbmF0dXJl", b"-- ", b"thanks"]))
        return lines

    def quoted_printable_lines(self, data):
        # quopri leaves a bare CR as it is; encoders that follow RFC 2045 encode it.
        encoded = quopri.encodestring(data.replace(CRLF, b"\n")).replace(b"\r", b"=0D")
        lines = encoded.split(b"\n")
        if lines and lines[-1] == b"":
            lines.pop()
        if self.chance(0.5) and lines:
            # An "=" that starts no code, as mailers leave in text they never encoded.
            i = self.rng.randrange(len(lines))
            stray = self.rng.choice([b"ref=od", b"=G1", b"=1 x", b"a=z"])
            lines[i] = stray + b" " + lines[i] if lines[i] else stray
        return lines

    def uuencode_lines(self, data, name):
        lines = [b"begin 644 " + name]
        for i in range(0, len(data), 45):
            lines.append(binascii.b2a_uu(data[i:i + 45], backtick=self.chance(0.5)).rstrip(b"\n"))
        lines += [b"`", b"end"]
        return lines

    def file_name(self):
        charset = self.rng.choice(CHARSETS)
        stem = self.cyrillic(charset)
        form = self.rng.randrange(6)
        ext = self.rng.choice([b".pdf", b".txt", b".bin"])
        if form == 0:
            return b'name="report' + ext + b'"', b'filename="report' + ext + b'"'
        if form == 5:
            # Raw 8-bit bytes, as some mailers write them.
            return b'name="' + stem + ext + b'"', b'filename="' + stem + ext + b'"'
        if form == 1:
            word = b"=?" + charset.encode() + b"?B?" + base64.b64encode(stem) + b"?="
            return b'name="' + word + ext + b'"', b'filename="' + word + ext + b'"'
        if form == 2:
            qp = b"".join(b"_" if b == 32 else b"=%02X" % b for b in stem)
            word = b"=?" + charset.encode() + b"?Q?" + qp + b"?="
            return b'name="' + word + b'"', b'filename="' + word + b'"'
        encoded = "".join("%%%02X" % b for b in stem + ext).encode()
        if form == 3:
            value = charset.encode() + b"''" + encoded
            return b"name*=" + value, b"filename*=" + value
        # Two sections, cut between escapes.
        half = len(stem) // 2 * 3
        return (b'name="x' + ext + b'"',
                b"filename*0*=" + charset.encode() + b"''" + encoded[:half] + b";\r\n filename*1*=" +
                encoded[half:])

    def leaf(self):
        """Header lines and body lines of one leaf part."""
        r = self.rng.random()
        charset = self.rng.choice(CHARSETS)
        header = []
        if r < 0.45:
            subtype = self.rng.choice([b"plain", b"html"])
            data = self.text(charset)
            if not self.chance(0.1):
                header.append(b"Content-Type: text/" + subtype + b"; charset=" + charset.encode())
        elif r < 0.85:
            data = self.binary()
            name, filename = self.file_name()
            media = self.rng.choice([b"application/octet-stream", b"image/png", b"application/pdf"])
            header.append(b"Content-Type: " + media + b"; " + name)
            if self.chance(0.7):
                header.append(b"Content-Disposition: attachment; " + filename)
        else:
            data = self.binary()
            name = b"data.bin"
            header.append(b"Content-Type: application/octet-stream; name=" + name)
            header.append(b"Content-Transfer-Encoding: x-uuencode")
            return header, self.uuencode_lines(data, name)
        transfer = self.rng.choice(["base64", "quoted-printable", "8bit", None])
        if transfer:
            header.append(b"Content-Transfer-Encoding: " + transfer.encode())
        if transfer == "base64":
            return header, self.base64_lines(data)
        if transfer == "quoted-printable":
            return header, self.quoted_printable_lines(data)
        if not header or header[0].startswith(b"Content-Type: text/"):
            return header, data.split(CRLF) if data else []
        # Bytes sent without transfer encoding must be lines of text.
        data = data.replace(b"\r", b"").replace(b"\n", b"").replace(b"\0", b"")
        return header, [data]

    def multipart(self, depth):
        boundary = self.boundary().encode()
        subtype = self.rng.choice([b"mixed", b"alternative", b"related"])
        header = [b"Content-Type: multipart/" + subtype + b'; boundary="' + boundary + b'"']
        body = []
        if self.chance(0.3):
            body += [b"This is a multi-part message in MIME format.", b""]
        children = self.rng.randint(1, 4)
        for _ in range(children):
            # A child multipart may be left unclosed: the next delimiter of this level ends it.
            child_header, child_body, _ = self.entity(depth + 1)
            body.append(b"--" + boundary + self.rng.choice([b"", b"", b" ", b"\t"]))
            body += self.part_lines(child_header, child_body)
        closed = not self.chance(0.15)
        if closed:
            body.append(b"--" + boundary + b"--")
            if self.chance(0.3):
                body += [b"", b"epilogue text"]
        return header, body, not closed

    def entity(self, depth):
        if depth < 4 and self.chance(0.35 if depth else 0.8):
            return self.multipart(depth)
        header, body = self.leaf()
        return header, body, False

    def part_lines(self, header, body):
        # The empty line after a part header may be missing when the content cannot pass for
        # a header line.
        first = body[0] if body else b""
        separator = [b""]
        if (header and first and b":" not in first and b" " in first and
                first[:1] not in (b" ", b"\t") and self.chance(0.3)):
            separator = []
        return header + separator + body

    def encoded_words(self, data, charset):
        """data as B or Q encoded words of charset, cut at random bytes (inside a character
        too), on folded lines."""
        letter = self.rng.choice(["B", "Q"])
        cuts = sorted(self.rng.sample(range(1, len(data)), min(len(data) - 1, self.rng.randint(0, 3))))
        words = []
        for start, end in zip([0] + cuts, cuts + [len(data)]):
            chunk = data[start:end]
            if letter == "B":
                text = base64.b64encode(chunk)
            else:
                text = b"".join(b"_" if b == 32 else bytes([b]) if chr(b).isalnum() and b < 128
                                else b"=%02X" % b for b in chunk)
            words.append(b"=?" + charset.encode() + b"?" + letter.encode() + b"?" + text + b"?=")
        return self.rng.choice([b" ", b"\r\n "]).join(words)

    def subject(self):
        kind = self.rng.randrange(5)
        if kind == 0:
            return b"Test"
        if kind == 1:
            # Raw 8-bit UTF-8, as some web forms send it.
            return b"Re: " + self.cyrillic("utf-8")
        charset = self.rng.choice(CHARSETS)
        words = self.encoded_words(self.cyrillic(charset), charset)
        if kind == 2:
            return b"Fwd: " + words + b" (" + self.rng.choice(WORDS).encode() + b")"
        return words

    def make(self):
        header, body, _ = self.entity(0)
        subject = self.subject()
        top = [b"From: Sender <sender@example.ru>", b"To: box@example.ru", b"Subject: " + subject,
               b"MIME-Version: 1.0"] + header
        return CRLF.join(self.part_lines(top, body)) + CRLF


def decoded_subject(data):
    raw = email.message_from_bytes(data, policy=email.policy.compat32)
    return reference.decoded_header(reference.raw_header(raw, "Subject"))


# The program reads KOI8-R through its own table into Windows-1251, which differs from the
# published code page on the bytes that are no letters: bytes 0x80 to 0xFF, sixteen a row.
KOI8R_TO_WINDOWS1251 = bytes.maketrans(bytes(range(0x80, 0x100)), bytes.fromhex(" ".join([
    "80 81 82 83 84 85 86 87 88 89 8A 8B 8C 8D 8E 8F",
    "90 91 92 93 94 95 96 97 98 99 DA 9B B0 9D B7 9F",
    "A0 A1 A2 B8 BA A5 A6 BF A8 A9 AA AB AC AD AE AF",
    "9C B1 B2 A8 AA B5 B6 AF B8 B9 BA BB BC BD BE B9",
    "FE E0 E1 F6 E4 E5 F4 E3 F5 E8 E9 EA EB EC ED EE",
    "EF FF F0 F1 F2 F3 E6 E2 FC FB E7 F8 FD F9 F7 FA",
    "DE C0 C1 D6 C4 C5 D4 C3 D5 C8 C9 CA CB CC CD CE",
    "CF DF D0 D1 D2 D3 C6 C2 DC DB C7 D8 DD D9 D7 DA",
])))


def koi8r(data):
    """KOI8-R as the program reads it."""
    return data.translate(KOI8R_TO_WINDOWS1251).decode("cp1251", errors="replace")


def undeclared(data, koi8r_rule):
    """Text that declares no charset: UTF-8 when it is, else KOI8-R or Windows-1251."""
    try:
        return data.decode("utf-8")
    except UnicodeDecodeError:
        return koi8r(data) if koi8r_rule else data.decode("cp1251", errors="replace")


def leaf_text(part, letter_charset, koi8r_letter, single):
    """The text one part shows: its bytes by its charset, then the letter's, HTML as text."""
    data = part.get_payload(decode=True) or b""
    charset = part.get_param("charset") or letter_charset
    if charset and charset.lower() == "koi8-r":
        text = koi8r(data)
    elif charset:
        text = data.decode(charset, errors="replace")
    else:
        text = undeclared(data, koi8r_letter or single)
    if part.get_content_type() == "text/html":
        return reference.html_to_text(text)
    return reference.plain_text(text)


def shown_leaves(part, letter_charset, koi8r_letter):
    """The texts a part shows: a text leaf itself, of a multipart/alternative the first plain
    leaf, else the first HTML leaf, else the first child that shows text, of any other
    multipart every child's."""
    if not part.is_multipart():
        if letter_parts.kind(part) != "text" or part.get_content_maintype() == "multipart":
            return []
        return [leaf_text(part, letter_charset, koi8r_letter, False)]
    children = part.get_payload()
    if part.get_content_type() == "multipart/alternative":
        for wanted in ("text/plain", "text/html"):
            for child in children:
                if (not child.is_multipart() and letter_parts.kind(child) == "text" and
                        child.get_content_type() == wanted):
                    return shown_leaves(child, letter_charset, koi8r_letter)
        for child in children:
            texts = shown_leaves(child, letter_charset, koi8r_letter)
            if texts:
                return texts
        return []
    texts = []
    for child in children:
        texts += shown_leaves(child, letter_charset, koi8r_letter)
    return texts


def shown_text(message):
    """The text the program shows, lines joined by LF, without the empty lines at its end."""
    letter_charset = message.get_param("charset")
    koi8r_letter = (letter_charset or "").lower() == "koi8-r"
    if message.is_multipart():
        texts = shown_leaves(message, letter_charset, koi8r_letter)
    elif (letter_parts.kind(message) == "text" and
          message.get_content_type() in ("text/plain", "text/html")):
        texts = [leaf_text(message, letter_charset, koi8r_letter, True)]
    else:
        texts = []
    return reference.plain_text("\n".join(texts))


def main():
    first, count, out = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
    for seed in range(first, first + count):
        data = Letter(seed).make()
        with open(os.path.join(out, "%d.eml" % seed), "wb") as f:
            f.write(data)
        message = email.message_from_bytes(data)
        letter_parts.write_parts(message, out, "%d-" % seed)
        with open(os.path.join(out, "%d-subject.txt" % seed), "wb") as f:
            f.write(decoded_subject(data).encode("utf-8"))
        with open(os.path.join(out, "%d-shown.txt" % seed), "wb") as f:
            f.write(shown_text(message).encode("utf-8", errors="surrogatepass"))


if __name__ == "__main__":
    main()
