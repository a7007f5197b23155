#!/usr/bin/env python3
"""Writes the seed messages of the mpris_metadata fuzzer: "PropertiesChanged" signals in the
D-Bus wire format (little endian), as players send them."""
import os
import struct
import sys


class Writer:
    def __init__(self):
        self.out = bytearray()

    def pad(self, n):
        while len(self.out) % n:
            self.out.append(0)

    def put(self, sig, value):
        c = sig[0]
        if c == 'y':
            self.out.append(value)
        elif c == 'b':
            self.pad(4); self.out += struct.pack('<I', 1 if value else 0)
        elif c == 'i':
            self.pad(4); self.out += struct.pack('<i', value)
        elif c == 'u':
            self.pad(4); self.out += struct.pack('<I', value)
        elif c == 'x':
            self.pad(8); self.out += struct.pack('<q', value)
        elif c == 'd':
            self.pad(8); self.out += struct.pack('<d', value)
        elif c in 'so':
            b = value.encode()
            self.pad(4); self.out += struct.pack('<I', len(b)) + b + b'\0'
        elif c == 'g':
            b = value.encode()
            self.out.append(len(b)); self.out += b + b'\0'
        elif c == 'v':
            inner, v = value
            self.put('g', inner)
            self.put(inner, v)
        elif c == 'a':
            elem = element(sig[1:])
            self.pad(4)
            at = len(self.out)
            self.out += b'\0\0\0\0'
            self.pad(alignment(elem))
            start = len(self.out)
            items = value.items() if elem[0] == '{' else value
            for item in items:
                self.put(elem, item)
            struct.pack_into('<I', self.out, at, len(self.out) - start)
        elif c in '({':
            self.pad(8)
            for s, v in zip(fields(sig), value):
                self.put(s, v)
        else:
            raise ValueError(sig)


def alignment(sig):
    return {'y': 1, 'g': 1, 'v': 1, 'b': 4, 'i': 4, 'u': 4, 's': 4, 'o': 4, 'a': 4,
            'x': 8, 'd': 8, '(': 8, '{': 8}[sig[0]]


def element(sig):
    """The first complete type of sig."""
    if sig[0] == 'a':
        return 'a' + element(sig[1:])
    if sig[0] in '({':
        depth = 0
        for i, ch in enumerate(sig):
            depth += ch in '({'
            depth -= ch in ')}'
            if depth == 0:
                return sig[:i + 1]
    return sig[0]


def fields(sig):
    inner = sig[1:-1]
    out = []
    while inner:
        e = element(inner)
        out.append(e)
        inner = inner[len(e):]
    return out


def message(body_sig, body):
    b = Writer()
    for s, v in zip(fields('(' + body_sig + ')'), body):
        b.put(s, v)
    h = Writer()
    h.out += b'l' + bytes([4, 0, 1])
    h.out += struct.pack('<II', len(b.out), 1)
    header_fields = [(1, ('o', '/org/mpris/MediaPlayer2')),
                     (2, ('s', 'org.freedesktop.DBus.Properties')),
                     (3, ('s', 'PropertiesChanged')),
                     (8, ('g', body_sig))]
    h.put('a(yv)', header_fields)
    h.pad(8)
    return bytes(h.out + b.out)


PLAYER = 'org.mpris.MediaPlayer2.Player'
SEEDS = {
    'full': {
        'Metadata': ('a{sv}', {
            'mpris:trackid': ('o', '/org/mpris/MediaPlayer2/Track/1'),
            'mpris:length': ('x', 215000000),
            'mpris:artUrl': ('s', 'file:///tmp/cover.png'),
            'xesam:title': ('s', 'Song'),
            'xesam:artist': ('as', ['Band', 'Guest']),
            'xesam:album': ('s', 'Album'),
            'xesam:url': ('s', 'file:///music/song.mp3'),
            'xesam:trackNumber': ('i', 3),
        }),
        'PlaybackStatus': ('s', 'Playing'),
        'Volume': ('d', 0.5),
        'Position': ('x', 1000000),
        'CanSeek': ('b', True),
        'LoopStatus': ('s', 'Track'),
        'Shuffle': ('b', False),
    },
    'odd-types': {
        'Metadata': ('a{sv}', {
            'mpris:length': ('s', 'long'),
            'xesam:title': ('i', 5),
            'xesam:artist': ('s', 'Single'),
            'mpris:artUrl': ('as', []),
        }),
        'PlaybackStatus': ('i', 1),
        'Volume': ('s', 'loud'),
    },
    'nested': {
        'Metadata': ('v', ('a{sv}', {'xesam:title': ('v', ('s', 'deep'))})),
        'Rate': ('d', float('nan')),
    },
    'empty': {},
    # The applet fetches a cover named by a web address and searches lyrics for the track.
    'remote-art': {
        'Metadata': ('a{sv}', {
            'mpris:trackid': ('o', '/org/mpris/MediaPlayer2/Track/2'),
            'mpris:length': ('x', 180000000),
            'mpris:artUrl': ('s', 'https://i.scdn.co/image/ab67616d0000b273'),
            'xesam:title': ('s', 'Remote Song'),
            'xesam:artist': ('as', ['Streamer']),
            'xesam:url': ('s', 'https://open.spotify.com/track/2'),
        }),
        'PlaybackStatus': ('s', 'Playing'),
    },
    'deepin-cache-art': {
        'Metadata': ('a{sv}', {
            'mpris:length': ('x', 200000),
            'mpris:artUrl': ('s', 'file:///home/u/.cache/deepin/deepin-music/images/0f3a9c.jpg'),
            'xesam:title': ('s', 'Cached'),
            'xesam:album': ('s', 'Album'),
        }),
    },
}


def main(directory):
    os.makedirs(directory, exist_ok=True)
    for name, props in SEEDS.items():
        data = message('sa{sv}as', [PLAYER, props, ['Position']])
        with open(os.path.join(directory, 'seed-' + name), 'wb') as f:
            f.write(data)
    root = message('sa{sv}as', ['org.mpris.MediaPlayer2', {'Identity': ('s', 'Fuzz Player')}, []])
    with open(os.path.join(directory, 'seed-identity'), 'wb') as f:
        f.write(root)


if __name__ == '__main__':
    main(sys.argv[1] if len(sys.argv) > 1 else 'fuzz/corpus/mpris_metadata')
