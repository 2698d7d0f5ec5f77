#!/usr/bin/env python3
"""Turns the PRONOM registry's two signature files into the C++ tables of identify/Vex.PronomData.h.

    pronom_tables.py SIGNATURES.xml CONTAINERS.xml OUT.cpp

Runs at build time; the programs read no XML. Anything the tables cannot express (an unknown element of
the byte syntax, a reference to a format that is not there, a malformed file) stops the build with a
message naming the place, rather than dropping a signature silently.
"""

import sys
import xml.etree.ElementTree as ET

NS = '{http://www.nationalarchives.gov.uk/pronom/SignatureFile}'
UNBOUNDED = 0xFFFFFFFF
WINDOW = 65536  # bytes read at most at each end of a file
QUIRKS = []  # places where the data is read leniently, listed in the tables' comment

# Operations of a pattern's code (kept in step with Vex.PronomData.h).
OP_LITERAL, OP_RANGE, OP_NOT, OP_ALL_BITS, OP_NOT_ALL_BITS, OP_SET = 1, 2, 3, 4, 5, 6
REF_BOF, REF_EOF, REF_VARIABLE = 0, 1, 2


class Bad(Exception):
    pass


def fail(where, what):
    raise Bad(f'{where}: {what}')


class Pattern:
    """A fixed-width byte pattern: a list of (op, bytes...) items."""

    def __init__(self):
        self.items = []  # (op, payload bytes)
        self.width = 0
        self.literal = 0  # bytes that must equal one value, for ranking

    def add_literal(self, b):
        if self.items and self.items[-1][0] == OP_LITERAL and len(self.items[-1][1]) < 255:
            self.items[-1] = (OP_LITERAL, self.items[-1][1] + bytes(b))
        else:
            self.items.append((OP_LITERAL, bytes(b)))
        self.width += len(b)
        self.literal += len(b)

    def add(self, op, payload, width):
        self.items.append((op, bytes(payload)))
        self.width += width

    def code(self):
        out = bytearray()
        for op, payload in self.items:
            out.append(op)
            if op == OP_LITERAL:
                out.append(len(payload))
                out += payload
            elif op in (OP_RANGE, OP_NOT):
                k = len(payload) // (2 if op == OP_RANGE else 1)
                out.append(k)
                out += payload
            elif op == OP_SET:
                out.append(len(payload))
                out += payload
            else:
                out += payload
        return bytes(out)

    def first_literal(self):
        return self.items[0][1][0] if self.items and self.items[0][0] == OP_LITERAL else None

    def some_literal(self):
        """(offset in the pattern, byte) of its first byte of fixed value, or None."""
        at = 0
        for op, payload in self.items:
            if op == OP_LITERAL:
                return at, payload[0]
            at += {OP_RANGE: len(payload) // 2, OP_NOT: len(payload), OP_SET: 1}.get(op, 1)
        return None

    def last_literal(self):
        return self.items[-1][1][-1] if self.items and self.items[-1][0] == OP_LITERAL else None


def hexbytes(text, where):
    if len(text) % 2 or any(c not in '0123456789ABCDEFabcdef' for c in text):
        fail(where, f'not hex: {text!r}')
    return bytes.fromhex(text)


def lex(text, where):
    """Reads PRONOM's byte syntax (both files' forms) into a Pattern."""
    p = Pattern()
    i, n = 0, len(text)

    def value(tok):
        tok = tok.strip()
        if len(tok) >= 3 and tok[0] == "'" and tok[-1] == "'":
            return tok[1:-1].encode('latin-1')
        return hexbytes(tok, where)

    while i < n:
        c = text[i]
        if c.isspace():
            i += 1
        elif c == "'":
            j = text.find("'", i + 1)
            if j < 0:
                fail(where, 'unterminated quote')
            p.add_literal(text[i + 1:j].encode('latin-1'))
            i = j + 1
        elif c == '(':
            j = text.find(')', i)
            if j < 0:
                fail(where, 'unterminated alternatives')
            options = [value(t) for t in text[i + 1:j].split('|')]
            if any(len(o) != 1 for o in options):
                fail(where, 'alternatives of more than one byte')
            p.add(OP_SET, b''.join(options), 1)
            i = j + 1
        elif c == '[':
            j = text.find(']', i)
            if j < 0:
                fail(where, 'unterminated brackets')
            body = text[i + 1:j].strip()
            i = j + 1
            if body.startswith('!&'):
                p.add(OP_NOT_ALL_BITS, hexbytes(body[2:], where), 1)
            elif body.startswith('&'):
                p.add(OP_ALL_BITS, hexbytes(body[1:], where), 1)
            elif body.startswith('!'):
                if ':' in body:
                    fail(where, 'negated range')
                s = hexbytes(body[1:], where)
                p.add(OP_NOT, s, len(s))
            else:
                sep = ':' if ':' in body else '-'
                parts = body.split(sep)
                if len(parts) != 2:
                    fail(where, f'unknown bracket form [{body}]')
                lo, hi = value(parts[0]), value(parts[1])
                if len(lo) != len(hi) or not lo:
                    fail(where, f'range bounds of unequal width [{body}]')
                if lo > hi:
                    fail(where, f'empty range [{body}]')
                p.add(OP_RANGE, lo + hi, len(lo))
        else:
            if i + 1 >= n:
                fail(where, f'odd hex at {text[i:]!r}')
            p.add_literal(hexbytes(text[i:i + 2], where))
            i += 2
    if p.width == 0:
        fail(where, 'empty sequence')
    if p.width > 65535:
        fail(where, 'sequence too long')
    return p


def num(element, name, where, default=None):
    v = element.get(name)
    if v is None:
        if default is None:
            fail(where, f'missing {name}')
        return default
    try:
        x = int(v)
    except ValueError:
        fail(where, f'{name}={v!r} is not a number')
    if x < 0 or x >= UNBOUNDED:
        fail(where, f'{name}={v} out of range')
    return x


class Tables:
    def __init__(self):
        self.code = bytearray()
        self.code_at = {}
        self.patterns = []  # (code offset, code length, width, literal bytes, first literal or -1)
        self.pattern_at = {}
        self.fragments = []  # (min gap, max gap, first alt, alt count)
        self.alternatives = []  # pattern indices
        self.subsequences = []  # (min, max, anchor, first left, left count, first right, right count)
        self.sequences = []  # (reference, first sub, sub count)
        self.signatures = []  # dict

    def pattern(self, pat):
        code = pat.code()
        key = code
        if key in self.pattern_at:
            return self.pattern_at[key]
        if code not in self.code_at:
            self.code_at[code] = len(self.code)
            self.code += code
        first = pat.first_literal()
        self.patterns.append((self.code_at[code], len(code), pat.width, pat.literal,
                              -1 if first is None else first))
        self.pattern_at[key] = len(self.patterns) - 1
        return self.pattern_at[key]

    def fragment_span(self, first, count):
        """(least, fixed if all fixed else None, most) bytes the fragments cover with their gaps."""
        lo = hi = 0
        for f in range(first, first + count):
            mn, mx, af, ac = self.fragments[f]
            widths = [self.patterns[self.alternatives[a]][2] for a in range(af, af + ac)]
            lo += mn + min(widths)
            hi += mx + max(widths)
        return lo, lo, hi

    def fragments_of(self, positions, where):
        """positions: {position: (min, max, [Pattern])} -> (first, count, min len, max len)."""
        keys = sorted(positions)
        if keys != list(range(1, len(keys) + 1)):
            fail(where, f'fragment positions {keys} have gaps')
        first = len(self.fragments)
        lo = hi = 0
        for k in keys:
            mn, mx, pats = positions[k]
            alt_first = len(self.alternatives)
            for pat in pats:
                self.alternatives.append(self.pattern(pat))
            self.fragments.append((mn, mx, alt_first, len(pats)))
            lo += mn + min(p.width for p in pats)
            hi += mx + max(p.width for p in pats)
        return first, len(keys), lo, hi


def read_fragments(sub, tag, where):
    positions = {}
    for f in sub.findall(tag):
        pos = num(f, 'Position', where)
        mn, mx = num(f, 'MinOffset', where), num(f, 'MaxOffset', where)
        if mx < mn:
            fail(where, 'fragment MaxOffset below MinOffset')
        pat = lex(f.text or '', where)
        if pos in positions:
            if positions[pos][:2] != (mn, mx):
                fail(where, f'alternative fragments at position {pos} with other offsets')
            positions[pos][2].append(pat)
        else:
            positions[pos] = (mn, mx, [pat])
    return positions


def read_signature(t, sig, ns, where, container):
    """Adds one InternalSignature; answers its record."""
    seqs = sig.findall(ns + 'ByteSequence')
    if not seqs:
        fail(where, 'signature without byte sequences')
    first_seq = len(t.sequences)
    bof_reach = eof_reach = 0
    literal = 0
    key = None  # (from end, offset, byte)
    for s_index, seq in enumerate(seqs):
        w = f'{where} sequence {s_index + 1}'
        ref = seq.get('Reference')
        if ref in ('BOFoffset',):
            reference = REF_BOF
        elif ref == 'EOFoffset':
            reference = REF_EOF
        elif ref is None or ref == 'Variable':
            reference = REF_VARIABLE
        else:
            fail(w, f'unknown Reference {ref!r}')
        subs = seq.findall(ns + 'SubSequence')
        if not subs:
            fail(w, 'no subsequence')
        if reference == REF_EOF and len(subs) != 1:
            fail(w, 'an end-of-file sequence with more than one subsequence')
        if not container:
            positions = [num(s, 'Position', w) for s in subs]
            if positions != list(range(1, len(subs) + 1)):
                fail(w, f'subsequence positions {positions} out of order')
        first_sub = len(t.subsequences)
        reach = 0
        for k, sub in enumerate(subs):
            ws = f'{w} subsequence {k + 1}'
            mn = num(sub, 'SubSeqMinOffset', ws, 0)
            mx = sub.get('SubSeqMaxOffset')
            bounded = k == 0 and reference != REF_VARIABLE and mx is not None
            if container and k > 0 and mx is not None:
                bounded = True  # the container file bounds later subsequences from the one before
            mx = num(sub, 'SubSeqMaxOffset', ws) if bounded else UNBOUNDED
            if bounded and mx < mn:
                # A few container rules write the pair reversed (24010: Min 4, Max 0); the placement meant
                # is the one offset they agree on being possible.
                if not container:
                    fail(ws, 'SubSeqMaxOffset below SubSeqMinOffset')
                QUIRKS.append(f'{ws}: SubSeqMaxOffset {mx} below SubSeqMinOffset {mn}, read as {mn}')
                mx = mn
            seq_el = sub.find(ns + 'Sequence')
            if seq_el is None:
                fail(ws, 'no Sequence')
            anchor = lex(seq_el.text or '', ws)
            literal += anchor.literal
            left = read_fragments(sub, ns + 'LeftFragment', ws)
            right = read_fragments(sub, ns + 'RightFragment', ws)
            lf, lc, _, lhi = t.fragments_of(left, ws)
            rf, rc, _, rhi = t.fragments_of(right, ws)
            a = t.pattern(anchor)
            t.subsequences.append((mn, mx, a, lf, lc, rf, rc))
            if k == 0 and reference == REF_BOF and bounded:
                reach = mx + lhi + anchor.width + rhi
                fixed_left = all(t.fragments[f][0] == t.fragments[f][1] and
                                 len({t.patterns[t.alternatives[a]][2] for a in range(t.fragments[f][2], t.fragments[f][2] + t.fragments[f][3])}) == 1
                                 for f in range(lf, lf + lc))
                lit = anchor.some_literal()
                if mn == mx and fixed_left and lit is not None:
                    _, left_len, _ = t.fragment_span(lf, lc)
                    cand = (0, mn + left_len + lit[0], lit[1], a, mn + left_len)
                    if key is None or cand[1] < key[1] or key[0]:
                        key = cand
            elif k == 0 and reference == REF_EOF and bounded:
                reach = mx + lhi + anchor.width + rhi
                if mn == mx and rc == 0 and anchor.last_literal() is not None and key is None:
                    key = (1, mn + 1, anchor.last_literal(), a, 0)
            else:
                reach = UNBOUNDED
        t.sequences.append((reference, first_sub, len(subs)))
        if reference == REF_EOF:
            eof_reach = max(eof_reach, reach)
        else:
            bof_reach = max(bof_reach, reach)
    rec = {
        'first_seq': first_seq, 'seq_count': len(seqs), 'bof': bof_reach, 'eof': eof_reach,
        'literal': literal, 'key': key,
    }
    t.signatures.append(rec)
    return len(t.signatures) - 1


def c_string(s):
    out = '"'
    for ch in s.encode('utf-8'):
        if ch in (0x22, 0x5C):
            out += '\\' + chr(ch)
        elif 0x20 <= ch < 0x7F and ch != 0x3F:
            out += chr(ch)
        else:
            out += '\\%03o' % ch
    return out + '"'


def main(argv):
    if len(argv) != 4:
        print(__doc__, file=sys.stderr)
        return 2
    binary_path, container_path, out_path = argv[1:]
    try:
        binary = ET.parse(binary_path).getroot()
        container = ET.parse(container_path).getroot()
    except ET.ParseError as e:
        print(f'pronom_tables: malformed registry file: {e}', file=sys.stderr)
        return 1
    try:
        text = generate(binary, container)
    except Bad as e:
        print(f'pronom_tables: {e}', file=sys.stderr)
        return 1
    with open(out_path, 'w', encoding='utf-8', newline='\n') as f:
        f.write(text)
    return 0


def generate(binary, container):
    if binary.tag != NS + 'FFSignatureFile':
        fail('signature file', f'root element {binary.tag}')
    if container.tag != 'ContainerSignatureMapping':
        fail('container file', f'root element {container.tag}')
    version = binary.get('Version') or fail('signature file', 'no Version')
    cversion = container.get('signatureVersion') or fail('container file', 'no signatureVersion')
    t = Tables()

    # Formats, in PUID order of the file.
    fmt_elements = binary.findall(f'{NS}FileFormatCollection/{NS}FileFormat')
    if not fmt_elements:
        fail('signature file', 'no formats')
    by_id, by_puid = {}, {}
    for i, f in enumerate(fmt_elements):
        fid = num(f, 'ID', f'format {i}')
        puid = f.get('PUID') or fail(f'format {fid}', 'no PUID')
        if fid in by_id or puid in by_puid:
            fail(f'format {fid}', 'ID or PUID given twice')
        by_id[fid], by_puid[puid] = i, i

    # Container mappings first: their formats' binary signatures are left out, as the registry intends.
    mappings = {}
    for m in container.findall('FileFormatMappings/FileFormatMapping'):
        sid = num(m, 'signatureId', 'mapping')
        puid = m.get('Puid')
        if puid not in by_puid:
            fail(f'mapping {sid}', f'unknown PUID {puid}')
        mappings[sid] = by_puid[puid]
    mapped_formats = set(mappings.values())

    sig_elements = binary.findall(f'{NS}InternalSignatureCollection/{NS}InternalSignature')
    sig_index = {}
    for s in sig_elements:
        sid = num(s, 'ID', 'signature')
        if sid in sig_index:
            fail(f'signature {sid}', 'ID given twice')
        sig_index[sid] = s

    formats = []
    sig_of_id = {}
    signature_owner = []  # format index per binary signature
    signature_ids = []
    ignored = 0
    for i, f in enumerate(fmt_elements):
        fid = int(f.get('ID'))
        where = f'format {f.get("PUID")}'
        sigs = []
        for ref in f.findall(NS + 'InternalSignatureID'):
            sid = int(ref.text)
            if sid not in sig_index:
                fail(where, f'unknown signature {sid}')
            if i in mapped_formats:
                ignored += 1
                continue
            if sid not in sig_of_id:
                sig_of_id[sid] = None
            sigs.append(sid)
        beats = []
        for ref in f.findall(NS + 'HasPriorityOverFileFormatID'):
            target = int(ref.text)
            if target not in by_id:
                fail(where, f'priority over unknown format {target}')
            beats.append(by_id[target])
        exts = [e.text.strip() for e in f.findall(NS + 'Extension') if e.text and e.text.strip()]
        formats.append({
            'puid': f.get('PUID'), 'name': (f.get('Name') or '').strip(), 'version': (f.get('Version') or '').strip(),
            'mime': (f.get('MIMEType') or '').strip(), 'exts': exts, 'sigs': sigs, 'beats': beats,
        })

    # Binary signatures: one table entry per (signature, format); a signature two formats share is read twice.
    format_sigs = []
    for i, f in enumerate(formats):
        first = len(t.signatures)
        for sid in f['sigs']:
            read_signature(t, sig_index[sid], NS, f'signature {sid}', False)
            signature_owner.append(i)
            signature_ids.append(sid)
        format_sigs.append((first, len(t.signatures) - first))
    binary_count = len(t.signatures)

    # Priorities, closed transitively: a format beats whatever the formats it beats beat.
    closure = []
    for i in range(len(formats)):
        seen, stack = set(), list(formats[i]['beats'])
        while stack:
            x = stack.pop()
            if x in seen:
                continue
            if x == i:
                fail(f'format {formats[i]["puid"]}', 'priority cycle')
            seen.add(x)
            stack.extend(formats[x]['beats'])
        closure.append(sorted(seen))

    # Container signatures.
    containers = []
    files = []
    file_sigs = []
    for c in container.findall('ContainerSignatures/ContainerSignature'):
        cid = num(c, 'Id', 'container signature')
        where = f'container signature {cid}'
        kind = {'OLE2': 0, 'ZIP': 1}.get(c.get('ContainerType'))
        if kind is None:
            fail(where, f'unknown ContainerType {c.get("ContainerType")!r}')
        if cid not in mappings:
            fail(where, 'no format mapping')
        paths = {}
        for fe in c.findall('Files/File'):
            path = (fe.findtext('Path') or '').strip()
            if not path:
                fail(where, 'a file without a path')
            sigs = fe.findall('BinarySignatures/InternalSignatureCollection/InternalSignature')
            if path in paths and not sigs:
                continue  # a name-only repeat of a path that also carries a signature
            if path in paths and paths[path]:
                fail(where, f'{path} carries two signatures')
            paths[path] = sigs
        first_file = len(files)
        for path, sigs in paths.items():
            first = len(t.signatures)
            for k, s in enumerate(sigs):
                read_signature(t, s, '', f'{where} {path}', True)
            files.append((path, first, len(t.signatures) - first))
        containers.append((cid, kind, first_file, len(files) - first_file, mappings[cid]))
    triggers = [p.findtext('.') or p.get('Puid') for p in container.findall('TriggerPuids/TriggerPuid')]

    return emit(t, formats, format_sigs, closure, containers, files, binary_count, signature_owner,
                signature_ids, version, cversion, ignored)


def emit(t, formats, format_sigs, closure, containers, files, binary_count, owner, ids, version, cversion,
         ignored):
    o = []
    w = o.append
    w('// Made by identify/pronom/pronom_tables.py from the PRONOM registry (The National Archives, UK):')
    w(f'// binary signature file v{version}, container signature file {cversion}. Do not edit.')
    for q in QUIRKS:
        w(f'// Read leniently: {q}')
    w('#include "identify/Vex.PronomData.h"\n')
    w('namespace vex::pronom {\n')
    w(f'extern const char kBinaryVersion[] = "{version}";')
    w(f'extern const char kContainerVersion[] = "{cversion}";\n')

    def array(ctype, name, rows, per_line=1):
        w(f'extern const {ctype} {name}[] = {{')
        if not rows:
            w('    {},')
        for k in range(0, len(rows), per_line):
            w('    ' + ' '.join(rows[k:k + per_line]))
        w('};')
        w(f'extern const std::uint32_t {name}Count = {len(rows)};\n')

    array('std::uint8_t', 'kCode', [f'{b},' for b in t.code], 24)
    array('TPattern', 'kPatterns', [f'{{{a}, {b}, {c}, {d}, {e}}},' for a, b, c, d, e in t.patterns], 4)
    array('std::uint32_t', 'kAlternatives', [f'{a},' for a in t.alternatives], 16)
    array('TFragment', 'kFragments', [f'{{{a}, {b}, {c}, {d}}},' for a, b, c, d in t.fragments], 4)
    array('TSubSequence', 'kSubSequences',
          [f'{{{a}u, {b}u, {c}, {d}, {e}, {f}, {g}}},' for a, b, c, d, e, f, g in t.subsequences], 2)
    array('TByteSequence', 'kByteSequences', [f'{{{a}, {c}, {b}}},' for a, b, c in t.sequences], 4)

    def reach(x):
        return 'kUnbounded' if x >= UNBOUNDED else f'{x}u'

    sig_rows = []
    for i, s in enumerate(t.signatures):
        k = s['key']
        key = '0, 0, 0, 0, 0' if k is None else f'{1 + k[0]}, {k[1]}, {k[2]}, {k[3]}, {k[4]}'
        fmt = owner[i] if i < binary_count else 0xFFFF
        sid = ids[i] if i < binary_count else 0
        sig_rows.append(f'{{{s["first_seq"]}, {s["seq_count"]}, {key}, {reach(s["bof"])}, {reach(s["eof"])}, '
                        f'{min(s["literal"], 65535)}, {fmt}, {sid}}},')
    array('TSignature', 'kSignatures', sig_rows, 1)
    w(f'extern const std::uint32_t kBinarySignatureCount = {binary_count};\n')

    extensions = []
    beats = []
    fmt_rows = []
    for i, f in enumerate(formats):
        ef = len(extensions)
        extensions.extend(f['exts'])
        bf = len(beats)
        beats.extend(closure[i])
        sf, sc = format_sigs[i]
        fmt_rows.append(f'{{{c_string(f["puid"])}, {c_string(f["name"])}, {c_string(f["version"])}, '
                        f'{c_string(f["mime"])}, {ef}, {len(f["exts"])}, {sf}, {sc}, {bf}, {len(closure[i])}}},')
    array('TFormat', 'kFormats', fmt_rows, 1)
    array('char* const', 'kExtensions', [c_string(e) + ',' for e in extensions], 8)
    array('std::uint16_t', 'kBeats', [f'{b},' for b in beats], 16)
    array('TContainerFile', 'kContainerFiles', [f'{{{c_string(p)}, {a}, {b}}},' for p, a, b in files], 2)
    array('TContainer', 'kContainers', [f'{{{a}, {b}, {c}, {d}, {e}}},' for a, b, c, d, e in containers], 4)
    w(f'extern const std::uint32_t kIgnoredBinarySignatures = {ignored};')
    w('\n} // namespace vex::pronom')
    return '\n'.join(o) + '\n'


if __name__ == '__main__':
    sys.exit(main(sys.argv))
