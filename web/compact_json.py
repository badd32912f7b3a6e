#!/usr/bin/env python3
"""Prints the JSON file FILE without the spaces and line breaks between its tokens.

    web/compact_json.py FILE

The browser build compiles the scene data in this form (web/EmbedData.cmake): the same values
in about half the bytes. Numbers keep their form (an integer stays an integer, 1.0 stays a
floating-point number, and every other number prints as the shortest text that reads back as
the same double), so the page reads exactly the values the desktop reads from the file. A
file that is not JSON is refused with one line naming it.
"""
import json
import sys


def main(argv):
    if len(argv) != 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    try:
        with open(argv[1], encoding='utf-8') as f:
            doc = json.load(f)
        text = json.dumps(doc, ensure_ascii=False, separators=(',', ':'), allow_nan=False)
        sys.stdout.buffer.write(text.encode('utf-8'))
    except (OSError, UnicodeError, ValueError) as e:
        print('compact_json: %s: %s' % (argv[1], e), file=sys.stderr)
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
