#!/usr/bin/env python3
"""Writes and reads the inputs of fuzz_datagrid as text, one operation a line.

  datagrid_seed.py build              tests/fuzz/seeds/fuzz_datagrid/*.txt ->
                                      tests/fuzz/corpus/fuzz_datagrid/* (and
                                      removes corpus files without a source)
  datagrid_seed.py check              the corpus is what the sources give
  datagrid_seed.py encode FILE.txt    the input's bytes to stdout
  datagrid_seed.py decode FILE        an input (a reproducer) as text

The choices (keys, characters, filters, ...) are read from fuzz_datagrid.cpp,
so the text names what the target does. Lines ('#' starts a comment):

  key [Ctrl+][Shift+][Alt+]NAME          Up Down Left Right Tab Enter Esc F2
                                         Insert Delete Home End PgUp PgDn
                                         Backspace Space C V A X F Quote Ctrl
                                         Shift F4 KpEnter
  char C            text "TEXT"          typed characters (of kChars)
  press|move|release|click|dblclick PLACE COL ROW [shift] [ctrl] [right] [grid2]
                                         PLACE: cell button title band border
                                         indicator filter footer; COL a data
                                         column, ROW a data row (0-15)
  wheel N           time MS              (MS in steps of 25)
  answer yes|no
  dataset close|open|reopen|refresh|fullrefresh
  filter "TEXT"     sort FIELD [desc]     (filter "": Filtered off)
  otherdel ID       otheredit ID V       (V -128..127: AMOUNT V.5)
  cached on|off|apply|cancel
  addcol FIELD      freecol I            movecol I J
  grid2
  find "TEXT"       findact next|close|direction|match|case|format|findin
                    findact text "TEXT"
  option alwaysshoweditor|rowselect|enterastab|incsearch|deleteaction|
         cutaction|frozen|filterrow|clearselection
  clipboard "TEXT"
  column visible|readonly|mru|nextval COL
  column button auto|ellipsis|none|updown|dropdown COL
  column format "FORMAT" COL              (of kFormats)
  export text|csv|vcldbif|copy [all]      (copy: to the clipboard)
  deleted shown|hidden                    locate ID (1-32, or 101-355 odd)
  retype PAID|TS shown|other [N]          a date typed as its cell shows it:
                                          the shown text, or another value
                                          (N 0-63: days N % 16 - 8 away)
  config normal|limited [lookupread] [mdy] (the first line; normal if none;
                                          limited: 300 rows; lookupread: the
                                          lookup field reads through its
                                          dataset, no cache; mdy: the locale
                                          reads dates as m/d/yyyy)
"""
import seedtext
from seedtext import index_of, quote

T = seedtext.tables("fuzz_datagrid", ("kOpNames", "kChars", "kFilters", "kFindTexts", "kClipTexts", "kSortFields",
                                      "kColumnFields", "kDataSetOps", "kCachedOps", "kFindActs", "kOptions",
                                      "kPlaces", "kColumnActs", "kButtonStyles", "kFormats", "kExportKinds",
                                      "kConfigs"))
KEY_BITS = {"Shift": 0x20, "Ctrl": 0x40, "Alt": 0x80}


def encode_line(words):
    t = T
    op, args = words[0], words[1:]
    if op == "config":
        return b""  # the first byte (encode_first)
    code = index_of(t["kOpNames"], op, "operation")
    out = bytearray([code])
    if op == "key":
        out.append(seedtext.key_byte(t, args[0], KEY_BITS))
    elif op == "char":
        out.append(index_of(t["kChars"], args[0], "character"))
    elif op == "text":
        out = seedtext.text_bytes(t, code, args[0], 15)
    elif op in ("press", "move", "release", "click", "dblclick"):
        place = index_of(t["kPlaces"], args[0], "place")
        col, row = int(args[1]), int(args[2])
        flags = 0
        for f in args[3:]:
            flags |= {"shift": 0x10, "ctrl": 0x20, "right": 0x40, "grid2": 0x80}[f]
        out += bytes([place << 5 | (col & 0x1F), (row & 0x0F) | flags])
    elif op == "wheel":
        out.append(int(args[0]) & 0xFF)
    elif op == "time":
        out.append(max(0, min(255, int(args[0]) // 25 - 1)))
    elif op == "answer":
        out.append({"yes": 1, "no": 0}[args[0]])
    elif op == "dataset":
        out.append(index_of(t["kDataSetOps"], args[0], "dataset operation"))
    elif op == "filter":
        out.append(index_of(t["kFilters"], args[0], "filter"))
    elif op == "sort":
        out.append(index_of(t["kSortFields"], args[0], "field") | (0x80 if args[1:] == ["desc"] else 0))
    elif op == "otherdel":
        out.append((int(args[0]) - 1) % 32)
    elif op == "otheredit":
        out += bytes([(int(args[0]) - 1) % 32, int(args[1]) & 0xFF])
    elif op == "cached":
        out.append(index_of(t["kCachedOps"], args[0], "cached operation"))
    elif op == "addcol":
        out.append(index_of(t["kColumnFields"], args[0], "field"))
    elif op == "freecol":
        out.append(int(args[0]))
    elif op == "movecol":
        out += bytes([int(args[0]), int(args[1])])
    elif op == "grid2":
        pass
    elif op == "find":
        out.append(index_of(t["kFindTexts"], args[0], "find text"))
    elif op == "findact":
        act = index_of(t["kFindActs"], args[0], "find action")
        if args[0] == "text":
            act |= index_of(t["kFindTexts"], args[1], "find text") << 3
        out.append(act)
    elif op == "option":
        out.append(index_of(t["kOptions"], args[0], "option"))
    elif op == "clipboard":
        out.append(index_of(t["kClipTexts"], args[0], "clipboard text"))
    elif op == "column":
        act = index_of(t["kColumnActs"], args[0], "column action")
        if args[0] == "button":
            act |= index_of(t["kButtonStyles"], args[1], "button style") << 3
            args = args[1:]
        elif args[0] == "format":
            act |= index_of(t["kFormats"], args[1], "format") << 3
            args = args[1:]
        out += bytes([act, int(args[1])])
    elif op == "export":
        e = 8 if args[0] == "copy" else index_of(t["kExportKinds"], args[0], "export kind")
        out.append(e | (4 if args[1:] == ["all"] else 0))
    elif op == "deleted":
        out.append({"shown": 1, "hidden": 0}[args[0]])
    elif op == "locate":
        k = int(args[0])
        out.append((k - 1) % 32 if k <= 32 else 128 + (k - 101) // 2)
    elif op == "retype":
        col = {"PAID": 0, "TS": 1}[args[0]]
        mode = {"shown": 0, "other": 2}[args[1]]
        out.append(col | mode | (int(args[2]) & 0x3F) << 2 if args[2:] else col | mode)
    return bytes(out)


def decode(data):
    t = T
    lines = []
    ops = t["kOpNames"]
    rd = seedtext.Reader(data)
    byte = rd.byte
    first = byte()
    lines.append("config " + t["kConfigs"][1 if first & 3 == 1 else 0] + (" lookupread" if first & 4 else "") +
                 (" mdy" if first & 8 else ""))

    while rd.more():
        op = ops[byte() % len(ops)]
        if op == "key":
            lines.append("key " + seedtext.key_name(t, byte(), KEY_BITS, 0x1F))
        elif op == "char":
            lines.append("char " + quote(t["kChars"][byte() % len(t["kChars"])]))
        elif op == "text":
            lines.append(seedtext.text_line(t, rd, byte() % 16))
        elif op in ("press", "move", "release", "click", "dblclick"):
            a, r = byte(), byte()
            flags = [f for bit, f in ((0x10, "shift"), (0x20, "ctrl"), (0x40, "right"), (0x80, "grid2")) if r & bit]
            lines.append(" ".join([op, t["kPlaces"][a >> 5], str(a & 0x1F), str(r & 0x0F)] + flags))
        elif op == "wheel":
            v = byte()
            lines.append("wheel %d" % (v - 256 if v > 127 else v))
        elif op == "time":
            lines.append("time %d" % ((byte() + 1) * 25))
        elif op == "answer":
            lines.append("answer " + ("yes" if byte() & 1 else "no"))
        elif op == "dataset":
            lines.append("dataset " + t["kDataSetOps"][byte() % len(t["kDataSetOps"])])
        elif op == "filter":
            lines.append("filter " + quote(t["kFilters"][byte() % len(t["kFilters"])]))
        elif op == "sort":
            s = byte()
            lines.append("sort " + t["kSortFields"][s % len(t["kSortFields"])] + (" desc" if s & 0x80 else ""))
        elif op == "otherdel":
            lines.append("otherdel %d" % (byte() % 32 + 1))
        elif op == "otheredit":
            k, v = byte(), byte()
            lines.append("otheredit %d %d" % (k % 32 + 1, v - 256 if v > 127 else v))
        elif op == "cached":
            lines.append("cached " + t["kCachedOps"][byte() % len(t["kCachedOps"])])
        elif op == "addcol":
            lines.append("addcol " + t["kColumnFields"][byte() % len(t["kColumnFields"])])
        elif op == "freecol":
            lines.append("freecol %d" % byte())
        elif op == "movecol":
            lines.append("movecol %d %d" % (byte(), byte()))
        elif op == "grid2":
            lines.append("grid2")
        elif op == "find":
            lines.append("find " + quote(t["kFindTexts"][byte() % len(t["kFindTexts"])]))
        elif op == "findact":
            a = byte()
            act = t["kFindActs"][a % len(t["kFindActs"])]
            if act == "text":
                act += " " + quote(t["kFindTexts"][(a >> 3) % len(t["kFindTexts"])])
            lines.append("findact " + act)
        elif op == "option":
            lines.append("option " + t["kOptions"][byte() % len(t["kOptions"])])
        elif op == "clipboard":
            lines.append("clipboard " + quote(t["kClipTexts"][byte() % len(t["kClipTexts"])]))
        elif op == "column":
            c, i = byte(), byte()
            act = t["kColumnActs"][(c & 7) % len(t["kColumnActs"])]
            if act == "button":
                act += " " + t["kButtonStyles"][(c >> 3) % len(t["kButtonStyles"])]
            elif act == "format":
                act += " " + quote(t["kFormats"][(c >> 3) % len(t["kFormats"])])
            lines.append("column %s %d" % (act, i))
        elif op == "export":
            e = byte()
            kind = "copy" if e & 8 else t["kExportKinds"][(e & 3) % 3]
            lines.append("export " + kind + (" all" if e & 4 else ""))
        elif op == "deleted":
            lines.append("deleted " + ("shown" if byte() & 1 else "hidden"))
        elif op == "locate":
            k = byte()
            lines.append("locate %d" % (k % 32 + 1 if k < 128 else 101 + (k - 128) * 2))
        elif op == "retype":
            d = byte()
            lines.append("retype %s %s %d" % ("TS" if d & 1 else "PAID", "other" if d & 2 else "shown", d >> 2))
    return lines


def encode_first(words_list):
    """The configuration byte: the first line's "config", else normal."""
    if words_list and words_list[0][0] == "config":
        words = words_list[0]
        flags = {"lookupread": 4, "mdy": 8}
        if any(w not in flags for w in words[2:]):
            raise SystemExit("config: unknown words %r" % words[2:])
        return bytes([index_of(T["kConfigs"], words[1], "configuration") | sum(flags[w] for w in set(words[2:]))])
    return bytes([0])


if __name__ == "__main__":
    seedtext.main("fuzz_datagrid", __doc__, encode_line, decode, encode_first)
