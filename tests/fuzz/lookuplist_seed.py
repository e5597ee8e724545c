#!/usr/bin/env python3
"""Writes and reads the inputs of fuzz_lookuplist as text, one operation a line.

  lookuplist_seed.py build            tests/fuzz/seeds/fuzz_lookuplist/*.txt ->
                                      tests/fuzz/corpus/fuzz_lookuplist/* (and
                                      removes corpus files without a source)
  lookuplist_seed.py check            the corpus is what the sources give
  lookuplist_seed.py encode FILE.txt  the input's bytes to stdout
  lookuplist_seed.py decode FILE      an input (a reproducer) as text

The choices are read from fuzz_lookuplist.cpp. Lines ('#' starts a comment):

  key [Ctrl+][Shift+][Alt+]NAME       Up Down Left Right PgUp PgDn Home End
                                      Enter Esc Backspace Delete Tab Space F2
                                      Insert
  char C            text "TEXT"       typed characters (of kChars)
  focus list|box|framelist|valuelist|host
  click cell|framecell|valueitem|title ROW [double] [ctrl] [shift]
  answer yes|no
  frame bind list|i|none              frame search "TEXT" (of kSearch)
  frame take|active|show              frame filter "TEXT" (of kFilters)
  frame owner host|combo|none
  values bind values|list|none        values search "TEXT"
  values take|key                     values owner host|combo|none
  values activate active|inactive [killfocus]
  source all|from108|none
  free list|box|frame|valueframe
  other delete|rename ID              (ID 100-115)
  refresh refresh|reopen|fullrefresh|data
  time MS                             (MS in steps of 25)
  data cancel|post|edit
"""
import seedtext
from seedtext import index_of, quote

T = seedtext.tables("fuzz_lookuplist", ("kOpNames", "kChars", "kSearch", "kFilters", "kFrameCmds", "kValueCmds",
                                        "kFocus", "kClickAt", "kSources", "kFreeable", "kRefresh", "kDataOps"))
KEY_BITS = {"Shift": 0x10, "Ctrl": 0x20, "Alt": 0x40}
OWNERS = ["host", "combo", "none"]
FRAME_BINDINGS = ["list", "i", "none"]
VALUE_BINDINGS = ["values", "list", "none"]


def encode_line(words):
    t = T
    op, args = words[0], words[1:]
    out = bytearray([index_of(t["kOpNames"], op, "operation")])
    if op == "key":
        out.append(seedtext.key_byte(t, args[0], KEY_BITS))
    elif op == "char":
        out.append(index_of(t["kChars"], args[0], "character"))
    elif op == "text":
        out = seedtext.text_bytes(t, out[0], args[0], 7)
    elif op == "focus":
        out.append(index_of(t["kFocus"], args[0], "focus"))
    elif op == "click":
        a = index_of(t["kClickAt"], args[0], "place") | (4 if "double" in args[2:] else 0)
        r = int(args[1]) & 7
        r |= (0x10 if "ctrl" in args[2:] else 0) | (0x20 if "shift" in args[2:] else 0)
        out += bytes([a, r])
    elif op == "answer":
        out.append({"yes": 1, "no": 0}[args[0]])
    elif op in ("frame", "values"):
        cmds = t["kFrameCmds"] if op == "frame" else t["kValueCmds"]
        c = index_of(cmds, args[0], op + " command")
        x = 0
        if args[0] == "bind":
            x = index_of(FRAME_BINDINGS if op == "frame" else VALUE_BINDINGS, args[1], "binding")
        elif args[0] == "search":
            x = index_of(t["kSearch"], args[1], "search text")
        elif args[0] == "filter":
            x = index_of(t["kFilters"], args[1], "filter")
        elif args[0] == "owner":
            x = index_of(OWNERS, args[1], "owner")
        elif args[0] == "activate":
            x = (1 if args[1] == "active" else 0) | (2 if "killfocus" in args[2:] else 0)
        out += bytes([c, x])
    elif op == "source":
        out.append(index_of(t["kSources"], args[0], "source"))
    elif op == "free":
        out.append(index_of(t["kFreeable"], args[0], "component"))
    elif op == "other":
        out += bytes([(int(args[1]) - 100) % 16, 1 if args[0] == "delete" else 0])
    elif op == "refresh":
        out.append(index_of(t["kRefresh"], args[0], "refresh"))
    elif op == "time":
        out.append(max(0, min(255, int(args[0]) // 25 - 1)))
    elif op == "data":
        out.append(index_of(t["kDataOps"], args[0], "data operation"))
    return bytes(out)


def decode(data):
    t = T
    lines = []
    rd = seedtext.Reader(data)
    byte = rd.byte
    ops = t["kOpNames"]
    while rd.more():
        op = ops[byte() % len(ops)]
        if op == "key":
            lines.append("key " + seedtext.key_name(t, byte(), KEY_BITS, 0x0F))
        elif op == "char":
            lines.append("char " + quote(t["kChars"][byte() % len(t["kChars"])]))
        elif op == "text":
            lines.append(seedtext.text_line(t, rd, byte() % 8))
        elif op == "focus":
            lines.append("focus " + t["kFocus"][byte() % len(t["kFocus"])])
        elif op == "click":
            a, r = byte(), byte()
            flags = [f for bit, f in ((0x10, "ctrl"), (0x20, "shift")) if r & bit]
            lines.append(" ".join(["click", t["kClickAt"][a % 4], str(r & 7)] + (["double"] if a & 4 else []) + flags))
        elif op == "answer":
            lines.append("answer " + ("yes" if byte() & 1 else "no"))
        elif op in ("frame", "values"):
            cmds = t["kFrameCmds"] if op == "frame" else t["kValueCmds"]
            c, x = byte(), byte()
            cmd = cmds[c % len(cmds)]
            line = op + " " + cmd
            if cmd == "bind":
                line += " " + (FRAME_BINDINGS if op == "frame" else VALUE_BINDINGS)[x % 3]
            elif cmd == "search":
                line += " " + quote(t["kSearch"][x % len(t["kSearch"])])
            elif cmd == "filter":
                line += " " + quote(t["kFilters"][x % len(t["kFilters"])])
            elif cmd == "owner":
                line += " " + OWNERS[x % 3]
            elif cmd == "activate":
                line += " " + ("active" if x & 1 else "inactive") + (" killfocus" if x & 2 else "")
            lines.append(line)
        elif op == "source":
            lines.append("source " + t["kSources"][byte() % 3])
        elif op == "free":
            lines.append("free " + t["kFreeable"][byte() % 4])
        elif op == "other":
            k, m = byte(), byte()
            lines.append("other %s %d" % ("delete" if m & 1 else "rename", 100 + k % 16))
        elif op == "refresh":
            lines.append("refresh " + t["kRefresh"][byte() % 4])
        elif op == "time":
            lines.append("time %d" % ((byte() + 1) * 25))
        elif op == "data":
            lines.append("data " + t["kDataOps"][byte() % 3])
    return lines


if __name__ == "__main__":
    seedtext.main("fuzz_lookuplist", __doc__, encode_line, decode)
