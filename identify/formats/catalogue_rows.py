#!/usr/bin/env python3
"""Turns the catalogue's rows (identify/formats/*.txt) into the C++ table of identify/Vex.CatalogueRows.h.

    catalogue_rows.py TYPES.h CATALOGUE.h OUT.cpp ROWS.txt...

A row is a block of "field: value" lines, blocks separated by blank lines, "#" lines being comments:

    short        the short name, unique in the catalogue ("webp")
    description  what a person reads ("WebP image")
    mime         the MIME type
    group        one of the catalogue's groups, lower case ("image")
    extensions   the usual extensions, separated by blanks; the first is the one a rename gives
    design       the signature table's type whose answer the row is ("PNG"), or "none"
    tried        the table's answers the row is tried on: type names, "general" (Unknown and Text),
                 "binary" (Unknown alone), or "none"
    match        byte patterns, all of which must hold (Vex.CataloguePatterns.h); may be empty
    rule         a named look inside the file with its argument (Vex.CatalogueRules.h); may be empty
    sample       a minimal file of the format
    textual      "yes" for a kind of text, else "no"
    puid         optional: the registry's identifiers of the format, separated by blanks
    priority     a whole number: lower comes first, in the listing and where rows are tried on the same
                 answers (a narrower format before the one it is a kind of)

Rows are ordered by priority, not by file or position, so a row moves between files without changing an
answer. Two rows that compete (tried on a common answer, or both on none) may not share a priority, for
their order would then be a guess. Any malformed row stops the build with its file and line.
"""

import re
import sys

FIELDS = ['short', 'description', 'mime', 'group', 'extensions', 'design', 'tried', 'match', 'rule', 'sample',
          'textual', 'puid', 'priority']
OPTIONAL = {'puid'}


class Bad(Exception):
    pass


def enum_names(path, name):
    text = open(path, encoding='utf-8').read()
    m = re.search(r'enum class ' + name + r'\s*:\s*[\w:]+\s*\{([^}]*)\}', text)
    if not m:
        raise Bad(f'{path}: no enum {name}')
    body = re.sub(r'//[^\n]*', '', m.group(1))
    return [n.strip() for n in body.split(',') if n.strip()]


def read_rows(path):
    """The blocks of one file, each a dict of field -> (value, line), with the line the block starts on."""
    rows, row = [], None
    with open(path, encoding='utf-8') as f:
        for number, line in enumerate(f, 1):
            line = line.rstrip('\n')
            where = f'{path}:{number}'
            if not line.strip():
                row = None
                continue
            if line.startswith('#'):
                continue
            field, colon, value = line.partition(':')
            if not colon or field != field.strip() or ' ' in field:
                raise Bad(f'{where}: expected "field: value", found "{line}"')
            if field not in FIELDS:
                raise Bad(f'{where}: unknown field "{field}"')
            if row is None:
                row = {'@': where}
                rows.append(row)
            if field in row:
                raise Bad(f'{where}: field "{field}" given twice in one row')
            row[field] = (value.strip(), where)
    for row in rows:
        missing = [f for f in FIELDS if f not in row and f not in OPTIONAL]
        if missing:
            raise Bad(f'{row["@"]}: the row lacks {", ".join(missing)}')
    return rows


def c_string(text, wide=False):
    out = 'L"' if wide else '"'
    for ch in text:
        if ch in '\\"':
            out += '\\' + ch
        elif 32 <= ord(ch) < 127:
            out += ch
        else:
            raise Bad(f'"{text}": only printable ASCII may stand in a row (write \\xHH in a pattern)')
    return out + '"'


def generate(types, groups, paths):
    rows = []
    for order, path in enumerate(paths):
        for position, row in enumerate(read_rows(path)):
            rows.append((order, position, row))

    parsed = []
    shorts = {}
    for order, position, row in rows:
        value = lambda f: row[f][0]
        short = value('short')
        if not short:
            raise Bad(f'{row["short"][1]}: empty short name')
        if short in shorts:
            raise Bad(f'{row["short"][1]}: a second row named "{short}" (the first: {shorts[short]})')
        shorts[short] = row['short'][1]
        if value('group') not in groups:
            raise Bad(f'{row["group"][1]}: unknown group "{value("group")}" (one of {", ".join(groups)})')
        design = value('design')
        if design != 'none' and design not in types:
            raise Bad(f'{row["design"][1]}: unknown design type "{design}"')
        tried = set()
        words = value('tried').split()
        if words != ['none']:
            if not words or 'none' in words:
                raise Bad(f'{row["tried"][1]}: "none" or a list of answers, found "{value("tried")}"')
            for word in words:
                if word == 'general':
                    tried |= {'Unknown', 'Text'}
                elif word == 'binary':
                    tried |= {'Unknown'}
                elif word in types and word not in ('Unknown', 'Text'):
                    tried.add(word)
                else:
                    raise Bad(f'{row["tried"][1]}: unknown answer "{word}"')
        if value('textual') not in ('yes', 'no'):
            raise Bad(f'{row["textual"][1]}: "yes" or "no", found "{value("textual")}"')
        if not re.fullmatch(r'-?[0-9]+', value('priority')):
            raise Bad(f'{row["priority"][1]}: the priority is a whole number, found "{value("priority")}"')
        puids = value('puid').split() if 'puid' in row else []
        for puid in puids:
            if not re.fullmatch(r'(x-)?fmt/[0-9]+', puid):
                raise Bad(f'{row["puid"][1]}: "{puid}" is no PUID')
        parsed.append({'row': row, 'key': (int(value('priority')), order, position), 'tried': tried, 'puids': puids,
                       'design': design})

    parsed.sort(key=lambda p: p['key'])
    by_priority = {}
    for p in parsed:
        by_priority.setdefault(p['key'][0], []).append(p)
    for same in by_priority.values():
        for i, a in enumerate(same):
            for b in same[i + 1:]:
                if (a['tried'] & b['tried']) or (not a['tried'] and not b['tried']):
                    raise Bad(f'{b["row"]["priority"][1]}: priority {b["key"][0]} is also that of '
                              f'"{a["row"]["short"][0]}" ({a["row"]["priority"][1]}), which competes with it')
    designs = {}
    for p in parsed:
        if p['design'] != 'none':
            if p['design'] in designs:
                raise Bad(f'{p["row"]["design"][1]}: a second row for the design type {p["design"]} '
                          f'(the first: {designs[p["design"]]})')
            designs[p['design']] = p['row']['design'][1]
    lacking = [t for t in types if t not in designs]
    if lacking:
        raise Bad(f'no row for the design type(s) {", ".join(lacking)}')

    o = ['// Made by identify/formats/catalogue_rows.py from identify/formats/*.txt; edit those, not this.',
         '#include "identify/Vex.CatalogueRows.h"', '', 'namespace vex::rows {', '', 'namespace {',
         'using G = TFormatGroup;', 'using T = TFileType;', '']
    for n, p in enumerate(parsed):
        if p['puids']:
            o.append(f'constexpr std::string_view kPuids{n}[] = {{' +
                     ', '.join(c_string(x) for x in p['puids']) + '};')
    o += ['} // namespace', '', 'extern const TRowData kRows[] = {']
    group_names = {g: enum for g, enum in groups.items()}
    for n, p in enumerate(parsed):
        row = p['row']
        value = lambda f: row[f][0]
        tried = ' | '.join(f'Bit(T::{t})' for t in types if t in p['tried']) or '0'
        design = 'kNoDesign' if p['design'] == 'none' else f'T::{p["design"]}'
        puids = f'kPuids{n}' if p['puids'] else '{}'
        o.append(f'    {{{c_string(value("short"), True)}, {c_string(value("description"), True)}, '
                 f'{c_string(value("mime"), True)}, G::{group_names[value("group")]}, '
                 f'{c_string(value("extensions"), True)}, {design}, {tried}, {c_string(value("match"))}, '
                 f'{c_string(value("rule"))}, {c_string(value("sample"))}, '
                 f'{"true" if value("textual") == "yes" else "false"}, {puids}}}, // {row["@"].split("/")[-1]}')
    o += ['};', f'extern const std::size_t kRowCount = {len(parsed)};', '', '} // namespace vex::rows', '']
    return '\n'.join(o)


def main(argv):
    if len(argv) < 5:
        print(__doc__, file=sys.stderr)
        return 2
    types_path, catalogue_path, out_path = argv[1:4]
    try:
        types = enum_names(types_path, 'TFileType')
        groups = {g.lower(): g for g in enum_names(catalogue_path, 'TFormatGroup')}
        text = generate(types, groups, argv[4:])
    except (Bad, OSError) as e:
        print(f'catalogue_rows: {e}', file=sys.stderr)
        return 1
    with open(out_path, 'w', encoding='utf-8', newline='\n') as f:
        f.write(text)
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
