"""What the seed converters of the fuzz targets share: the tables of a
target's choices read from its source, words to indexes, quoting, and the
commands build / check / encode / decode over seeds/NAME/*.txt and
corpus/NAME/."""
import os
import re
import shlex
import sys

HERE = os.path.dirname(os.path.abspath(__file__))


def c_strings(text):
    """The C string literals of a piece of source, unescaped."""
    out = []
    for m in re.finditer(r'"((?:[^"\\]|\\.)*)"', text):
        s = m.group(1)
        s = re.sub(r"\\(.)", lambda e: {"t": "\t", "r": "\r", "n": "\n"}.get(e.group(1), e.group(1)), s)
        out.append(s)
    return out


def tables(target, names):
    """The string tables NAMES of tests/fuzz/TARGET.cpp, and its kKeys'
    names under "kKeys"."""
    src = open(os.path.join(HERE, target + ".cpp"), encoding="utf-8").read()
    t = {}
    for name in names:
        m = re.search(r"\b" + name + r"\[\]\s*=\s*\{(.*?)\};", src, re.S)
        if not m:
            sys.exit(target + ".cpp has no table " + name)
        t[name] = c_strings(m.group(1))
    keys = re.search(r"kKeys\[\]\s*=\s*\{(.*?)\};", src, re.S)
    if keys:
        t["kKeys"] = re.findall(r'\{Qt::Key_\w+,\s*"([^"]+)"\}', keys.group(1))
    return t


def index_of(items, value, what):
    if value not in items:
        sys.exit("unknown %s %r (one of: %s)" % (what, value, ", ".join(repr(i) for i in items)))
    return items.index(value)


def words(line):
    """A line's words ('#' starts a comment; \\t, \\r, \\n in quotes)."""
    return [re.sub(r"\\([trn])", lambda e: {"t": "\t", "r": "\r", "n": "\n"}[e.group(1)], w)
            for w in shlex.split(line, comments=True)]


def quote(s):
    return '"' + s.replace("\\", "\\\\").replace('"', '\\"').replace("\t", "\\t").replace("\r", "\\r").replace(
        "\n", "\\n") + '"'


def key_byte(t, name, bits):
    """A key stroke "Ctrl+Shift+X" as its byte; BITS gives each modifier's
    bit."""
    parts = name.split("+")
    mods = 0
    for m in parts[:-1]:
        mods |= bits[m]
    return index_of(t["kKeys"], parts[-1], "key") | mods


def key_name(t, k, bits, mask):
    """The text of key byte K (MASK selects the key's index)."""
    mods = "".join(m + "+" for m in ("Ctrl", "Shift", "Alt") if k & bits[m])
    return mods + t["kKeys"][(k & mask) % len(t["kKeys"])]


def text_bytes(t, code, text, most):
    """Typed text as text operations (CODE) of MOST characters at the most."""
    chars, out = list(text), bytearray()
    for i in range(0, len(chars), most):
        part = chars[i:i + most]
        out += bytes([code, len(part)] + [index_of(t["kChars"], c, "character") for c in part])
    return out


def text_line(t, rd, count):
    """The line of a text operation: COUNT characters read from RD."""
    chars = []
    for _ in range(count):
        if not rd.more():
            break
        chars.append(t["kChars"][rd.byte() % len(t["kChars"])])
    return "text " + quote("".join(chars))


class Reader:
    """An input's bytes as the target reads them (0 past the end)."""

    def __init__(self, data):
        self.data, self.at = data, 0

    def more(self):
        return self.at < len(self.data)

    def byte(self):
        b = self.data[self.at] if self.at < len(self.data) else 0
        self.at += 1
        return b


def main(target, doc, encode_line, decode, encode_first=None):
    """The commands of a converter: encode_line(words) -> bytes,
    decode(bytes) -> list of lines; encode_first(list of words of every
    line) -> the bytes the input starts with."""
    seeds = os.path.join(HERE, "seeds", target)
    corpus = os.path.join(HERE, "corpus", target)

    def encode(text):
        out = b""
        if encode_first is not None:
            out = encode_first([w for w in (words(line) for line in text.splitlines()) if w])
        for n, line in enumerate(text.splitlines(), 1):
            w = words(line)
            if not w:
                continue
            try:
                out += encode_line(w)
            except (IndexError, ValueError, KeyError) as e:
                sys.exit("line %d: %s: %s" % (n, line.strip(), e))
        return out

    if len(sys.argv) < 2:
        sys.exit(doc)
    cmd = sys.argv[1]
    if cmd == "encode":
        sys.stdout.buffer.write(encode(open(sys.argv[2], encoding="utf-8").read()))
    elif cmd == "decode":
        sys.stdout.write("\n".join(decode(open(sys.argv[2], "rb").read())) + "\n")
    elif cmd in ("build", "check"):
        os.makedirs(corpus, exist_ok=True)
        wanted = {}
        for f in sorted(f for f in os.listdir(seeds) if f.endswith(".txt")):
            wanted[f[:-4]] = encode(open(os.path.join(seeds, f), encoding="utf-8").read())
        stale = []
        for name, data in wanted.items():
            path = os.path.join(corpus, name)
            if not os.path.exists(path) or open(path, "rb").read() != data:
                stale.append(name)
                if cmd == "build":
                    open(path, "wb").write(data)
        extra = [f for f in os.listdir(corpus) if f not in wanted]
        if cmd == "build":
            for f in extra:
                os.remove(os.path.join(corpus, f))
            print("%d seeds, %d written, %d removed" % (len(wanted), len(stale), len(extra)))
        elif stale or extra:
            sys.exit("corpus out of step with the seed sources: %s" % ", ".join(stale + extra))
    else:
        sys.exit(doc)
