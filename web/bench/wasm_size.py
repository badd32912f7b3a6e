#!/usr/bin/env python3
"""Where the bytes of a WebAssembly module go: its sections, and its code summed by library.

    web/bench/wasm_size.py MODULE.wasm [PART ...]

MODULE.wasm must keep its functions' names (emscripten's --profiling-funcs; web/size-report
builds such a copy of the page's module). Each part is given raw and gzipped on its own (gzip
-9 of that part's bytes alone, which adds up to about the gzip of the whole); a PART named
on the command line also lists its largest functions.
"""
import collections
import gzip
import re
import sys


def leb(data, i):
    """An unsigned LEB128 number at data[i:] and the index after it."""
    value = shift = 0
    while True:
        byte = data[i]
        i += 1
        value |= (byte & 0x7F) << shift
        shift += 7
        if byte < 0x80:
            return value, i


def sections(data):
    """[(id, name, payload)] of every section; name is the custom section's, else ''."""
    out = []
    i = 8
    while i < len(data):
        sid = data[i]
        size, i = leb(data, i + 1)
        payload = data[i:i + size]
        name = ''
        if sid == 0:
            n, j = leb(payload, 0)
            name = payload[j:j + n].decode()
        out.append((sid, name, payload))
        i += size
    return out


def imported_functions(payload):
    count, i = leb(payload, 0)
    functions = 0
    for _ in range(count):
        for _ in range(2):  # module and field names
            n, i = leb(payload, i)
            i += n
        kind = payload[i]
        i += 1
        if kind == 0:  # function: a type index
            _, i = leb(payload, i)
            functions += 1
        elif kind == 1:  # table: element type, limits
            flags = payload[i + 1]
            _, i = leb(payload, i + 2)
            if flags & 1:
                _, i = leb(payload, i)
        elif kind == 2:  # memory: limits
            flags = payload[i]
            _, i = leb(payload, i + 1)
            if flags & 1:
                _, i = leb(payload, i)
        elif kind == 3:  # global: type, mutability
            i += 2
        elif kind == 4:  # tag: attribute, type index
            _, i = leb(payload, i + 1)
    return functions


def function_names(payload):
    _, i = leb(payload, 0)
    i += len('name')
    names = {}
    while i < len(payload):
        sub = payload[i]
        size, i = leb(payload, i + 1)
        end = i + size
        if sub == 1:
            count, i = leb(payload, i)
            for _ in range(count):
                index, i = leb(payload, i)
                n, i = leb(payload, i)
                names[index] = payload[i:i + n].decode('utf-8', 'replace')
                i += n
        i = end
    return names


def functions(secs):
    """[(name, body bytes)] of every function the module defines."""
    first = 0
    names = {}
    bodies = []
    for sid, name, payload in secs:
        if sid == 2:
            first = imported_functions(payload)
        elif sid == 0 and name == 'name':
            names = function_names(payload)
        elif sid == 10:
            count, i = leb(payload, 0)
            for _ in range(count):
                size, j = leb(payload, i)
                bodies.append(payload[i:j + size])
                i = j + size
    return [(names.get(first + k, '?'), body) for k, body in enumerate(bodies)]


STREAMS = re.compile(
    r'std::__2::(basic_(o|i|io)stream|basic_streambuf|basic_ios|ios_base|basic_(o|i)?stringstream|basic_stringbuf|'
    r'basic_filebuf|locale|ctype|codecvt|num_put|num_get|numpunct|moneypunct|money_get|money_put|time_get|time_put|'
    r'messages|collate|__num_put|__num_get|__money|__time|__stdinbuf|__stdoutbuf|(o|i)streambuf_iterator|__codecvt|'
    r'__narrow|__widen|use_facet|has_facet|__scan_keyword|__check_grouping|__put_character_sequence|__pad_and_output|'
    r'endl|__sso_allocator|DoIOSInit|__cloc|__libcpp_\w*_l\b)')
OURS = ('engine', 'game', 'run', 'menu', 'ads', 'decorations', 'foundation', 'harness', 'web', 'keys')


def part_of(name):
    """The library a function belongs to, by its demangled name."""
    s = name.replace('byn$mgfn-shared$', '')
    if '__function::' in s or 'std::__2::function<' in s:
        return 'libc++ std::function'
    # The namespace of the function itself, past a return type.
    m = re.match(r'(?:[\w:*& ]+?(?:<[^()]*>)?[*&]* )??(\(anonymous namespace\)|[A-Za-z_]\w*)::', s)
    top = m.group(1) if m else ''
    if top in OURS or top == '(anonymous namespace)' or s.startswith(('flipwall_', 'main')):
        return 'ours (engine, game, web)'
    if 'nlohmann::' in s:
        return 'nlohmann-json'
    if STREAMS.search(s):
        return 'libc++ iostream and locale'
    if s.startswith('b2') or re.match(r'\w[\w*&]* b2\w', s):
        return 'Box2D'
    if top == '__cxxabiv1' or s.startswith(('__cxa', '__gxx', '_Unwind', 'operator new', 'operator delete')):
        return 'C++ runtime'
    if 'std::' in s:
        return 'libc++ other'
    return 'libc and compiler runtime'


def gz(data):
    return len(gzip.compress(data, 9))


def main(argv):
    if len(argv) < 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    data = open(argv[1], 'rb').read()
    secs = sections(data)
    names = {1: 'type', 2: 'import', 3: 'function', 4: 'table', 5: 'memory', 6: 'global', 7: 'export',
             8: 'start', 9: 'element', 10: 'code', 11: 'data', 12: 'data count', 13: 'tag'}
    print('%-34s %9s %9s' % ('section', 'bytes', 'gzip'))
    for sid, name, payload in secs:
        if sid == 0 and name == 'name':
            continue  # the names this report reads; the page's module has none
        label = 'custom ' + name if sid == 0 else names.get(sid, str(sid))
        print('%-34s %9d %9d' % (label, len(payload), gz(payload)))
    print()
    funcs = functions(secs)
    groups = collections.defaultdict(list)
    for name, body in funcs:
        groups[part_of(name)].append((name, body))
    total = sum(len(b) for _, b in funcs)
    print('%-34s %9s %9s %6s %9s' % ('code by library', 'bytes', 'gzip', 'share', 'functions'))
    for part, members in sorted(groups.items(), key=lambda kv: -sum(len(b) for _, b in kv[1])):
        raw = sum(len(b) for _, b in members)
        print('%-34s %9d %9d %5.1f%% %9d' % (part, raw, gz(b''.join(b for _, b in members)), 100.0 * raw / total,
                                           len(members)))
    print('%-34s %9d %9d' % ('all code', total, gz(b''.join(b for _, b in funcs))))
    for part in argv[2:]:
        print('\nlargest functions of', part)
        for name, body in sorted(groups.get(part, []), key=lambda nb: -len(nb[1]))[:30]:
            print('%9d  %s' % (len(body), name[:160]))
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
