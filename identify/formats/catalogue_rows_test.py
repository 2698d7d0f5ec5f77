#!/usr/bin/env python3
"""catalogue_rows.py refuses a malformed row with its file and line, and orders rows by priority."""

import os
import subprocess
import sys
import tempfile
import unittest

GENERATOR = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'catalogue_rows.py')
TYPES = 'enum class TFileType : std::uint8_t {\n  Unknown,\n  Text,\n  PNG, // a comment\n  Zip,\n};\n'
GROUPS = 'enum class TFormatGroup : std::uint8_t {\n  Unknown,\n  Image,\n  Archive,\n  Text,\n};\n'


def row(short, priority, design='none', tried='general', group='image', extra=''):
    return (f'short: {short}\ndescription: {short} file\nmime: image/x-{short}\ngroup: {group}\n'
            f'extensions: {short}\ndesign: {design}\ntried: {tried}\nmatch: 0=\'{short}\'\nrule:\n'
            f'sample: 0=\'{short}\'\ntextual: no\n{extra}priority: {priority}\n')


# Every design type has its row; the cases add to these.
DESIGNS = '\n'.join([row('Unknown', 1, 'Unknown', 'none', 'unknown'), row('txt', 2, 'Text', 'none', 'text'),
                     row('png', 3, 'PNG', 'none'), row('zip', 4, 'Zip', 'none', 'archive')])


class CatalogueRows(unittest.TestCase):
    def run_generator(self, rows, designs=DESIGNS):
        with tempfile.TemporaryDirectory() as d:
            paths = []
            for name, text in [('types.h', TYPES), ('catalogue.h', GROUPS), ('a.txt', designs), ('b.txt', rows)]:
                with open(os.path.join(d, name), 'w') as f:
                    f.write(text)
                paths.append(os.path.join(d, name))
            out = os.path.join(d, 'out.cpp')
            run = subprocess.run([sys.executable, GENERATOR, paths[0], paths[1], out, paths[2], paths[3]],
                                 capture_output=True, text=True)
            table = ''
            if run.returncode == 0:
                with open(out) as f:
                    table = f.read()
            return run.returncode, run.stderr, table

    def test_malformed_rows_fail_with_their_line(self):
        # (rows of b.txt, the line of b.txt named, words of the message)
        cases = [
            (row('a', 10).replace('textual: no', 'textual: no\ncolour: red'), 12, 'unknown field "colour"'),
            ('\n' + row('a', 10).replace('mime: image/x-a\n', ''), 2, 'lacks mime'),
            (row('a', 10, group='picture'), 4, 'unknown group "picture"'),
            (row('a', 10, design='JPEG'), 6, 'unknown design type "JPEG"'),
            (row('a', 10, tried='general Jpeg'), 7, 'unknown answer "Jpeg"'),
            (row('a', 10, tried='none PNG'), 7, '"none" or a list'),
            (row('a', 10, tried='Text'), 7, 'unknown answer "Text"'),
            (row('a', 10).replace('textual: no', 'textual: true'), 11, '"yes" or "no"'),
            (row('a', 'first'), 12, 'whole number'),
            (row('a', 10, extra='puid: fmt/1 png\n'), 12, '"png" is no PUID'),
            (row('a', 10).replace('rule:\n', 'rule:\nrule: icon\n'), 10, 'given twice'),
            (row('a', 10).replace('group: image', 'group image'), 4, 'expected "field: value"'),
            (row('a', 10) + '\n' + row('a', 20), 14, 'a second row named "a"'),
            (row('png', 10), 1, 'a second row named "png"'),
            (row('a', 10) + '\n' + row('b', 10, tried='binary'), 25, 'priority 10 is also that of "a"'),
            (row('a', 10, tried='none') + '\n' + row('b', 10, tried='none'), 25, 'competes'),
            (row('a', 10, design='PNG'), 6, 'a second row for the design type PNG'),
        ]
        for rows, line, words in cases:
            with self.subTest(words=words):
                code, err, _ = self.run_generator(rows)
                self.assertEqual(code, 1, err)
                self.assertIn(f'b.txt:{line}: ', err)
                self.assertIn(words, err)

    def test_priority_orders_rows_whatever_their_place(self):
        rows = '# a comment\n' + row('late', 50, tried='Zip') + '\n\n' + row('early', 5, tried='Zip') + '\n' + \
            row('beside', 50, tried='PNG', extra='puid: fmt/11 x-fmt/2\n')
        code, err, table = self.run_generator(rows)
        self.assertEqual(code, 0, err)
        names = [line.split('"')[1] for line in table.splitlines() if line.startswith('    {L"')]
        # Rows that never compete may share a priority; then file order decides.
        self.assertEqual(names, ['Unknown', 'txt', 'png', 'zip', 'early', 'late', 'beside'])
        self.assertIn('kNoDesign, Bit(T::Zip), "0=\'early\'"', table)
        self.assertIn('{"fmt/11", "x-fmt/2"}', table)

    def test_general_and_a_missing_design_row(self):
        code, err, table = self.run_generator(row('a', 10))
        self.assertEqual(code, 0, err)
        self.assertIn('Bit(T::Unknown) | Bit(T::Text)', table)
        # b.txt takes the place of a.txt, which held the design rows: Unknown, Text, PNG and Zip lack theirs.
        code, err, _ = self.run_generator(row('png', 4, 'PNG', 'none'), designs='')
        self.assertEqual(code, 1)
        self.assertIn('no row for the design type(s) Unknown, Text, Zip', err)


if __name__ == '__main__':
    unittest.main()
