#!/usr/bin/env python3
"""Writes the seed inputs of the gpu fuzzer from the GPU monitor tests' fixtures: the AMD and
Intel adapters' files, then two processes' DRM fdinfo files at two refreshes one second apart,
joined by the fuzzer's separator."""
import os
import sys

SEPARATOR = b'\n=====\n'
AMD = '0000:03:00.0'
INTEL = '0000:00:02.0'
MS = 1000000


def fdinfo(driver, pdev, client, engines):
    head = 'pos:\t0\nflags:\t02100002\nmnt_id:\t26\nino:\t1053\n'
    return (head + f'drm-driver:\t{driver}\ndrm-client-id:\t{client}\ndrm-pdev:\t{pdev}\n'
            + engines)


def ns(engine, value):
    return f'drm-engine-{engine}:\t{value} ns\n'


def cycles(engine, busy, total):
    return f'drm-cycles-{engine}:\t{busy}\ndrm-total-cycles-{engine}:\t{total}\n'


def seed(amd_busy='', vram='', amd_temp='', intel_busy='', intel_temp='',
         first=('', ''), second=('', '')):
    parts = [amd_busy, vram, amd_temp, intel_busy, intel_temp, *first, *second]
    return SEPARATOR.join(part.encode() for part in parts)


SEEDS = {
    'amd-busy': seed(amd_busy='63\n', vram='104857600\n', amd_temp='48000\n'),
    'amd-vram': seed(vram='5242880\n', amd_temp='52000\n'),
    'amd-vram-unparsable': seed(vram='lots\n', amd_temp='hot\n'),
    'intel-busy': seed(vram='0\n', intel_busy='25\n', intel_temp='51500\n'),
    'intel-busy-unparsable': seed(intel_busy='n/a\n', intel_temp='0\n'),
    'i915-clients': seed(
        intel_temp='51500\n',
        first=(fdinfo('i915', INTEL, 1, ns('render', 0) + ns('copy', 0)),
               fdinfo('i915', INTEL, 2, ns('render', 100 * MS))),
        second=(fdinfo('i915', INTEL, 1, ns('render', 100 * MS) + ns('copy', 700 * MS)),
                fdinfo('i915', INTEL, 2, ns('render', 400 * MS)))),
    'i915-capacity': seed(
        first=(fdinfo('i915', INTEL, 1, ns('video', 0) + 'drm-engine-capacity-video:\t2\n'), ''),
        second=(fdinfo('i915', INTEL, 1, ns('video', 1000 * MS)
                       + 'drm-engine-capacity-video:\t2\n'), '')),
    'i915-one-client-two-fds': seed(
        first=(fdinfo('i915', INTEL, 1, ns('render', 0)), fdinfo('i915', INTEL, 1, ns('render', 0))),
        second=(fdinfo('i915', INTEL, 1, ns('render', 400 * MS)),
                fdinfo('i915', INTEL, 1, ns('render', 400 * MS)))),
    'i915-backwards': seed(
        first=(fdinfo('i915', INTEL, 1, ns('render', 900 * MS)), ''),
        second=(fdinfo('i915', INTEL, 1, ns('render', 100 * MS)), '')),
    'i915-vanishes': seed(
        first=(fdinfo('i915', INTEL, 1, ns('render', 0)), fdinfo('i915', INTEL, 2, ns('render', 0))),
        second=(fdinfo('i915', INTEL, 1, ns('render', 300 * MS)), '')),
    'xe-cycles': seed(
        intel_temp='45000\n',
        first=(fdinfo('xe', INTEL, 1, cycles('rcs', 2000, 50000) + cycles('bcs', 0, 50000)),
               fdinfo('xe', INTEL, 2, cycles('rcs', 100, 50000))),
        second=(fdinfo('xe', INTEL, 1, cycles('rcs', 2500, 51000) + cycles('bcs', 700, 51000)),
                fdinfo('xe', INTEL, 2, cycles('rcs', 400, 51000)))),
    'xe-without-clock': seed(
        first=(fdinfo('xe', INTEL, 1, 'drm-cycles-rcs:\t0\n'), ''),
        second=(fdinfo('xe', INTEL, 1, 'drm-cycles-rcs:\t900\n'), '')),
    'amdgpu-gfx': seed(
        vram='104857600\n', amd_temp='48000\n',
        first=(fdinfo('amdgpu', AMD, 1, ns('gfx', 0) + ns('compute', 0)
                      + 'drm-engine-capacity-compute:\t4\n'),
               fdinfo('amdgpu', AMD, 2, ns('gfx', 50 * MS))),
        second=(fdinfo('amdgpu', AMD, 1, ns('gfx', 350 * MS) + ns('compute', 2000 * MS)
                       + 'drm-engine-capacity-compute:\t4\n'),
                fdinfo('amdgpu', AMD, 2, ns('gfx', 100 * MS)))),
    'amdgpu-without-gfx': seed(
        vram='104857600\n',
        first=(fdinfo('amdgpu', AMD, 1, ns('enc', 0)), ''),
        second=(fdinfo('amdgpu', AMD, 1, ns('enc', 350 * MS)), '')),
    'both-adapters': seed(
        amd_busy='12\n', vram='104857600\n', amd_temp='48000\n', intel_temp='51500\n',
        first=(fdinfo('amdgpu', AMD, 1, ns('gfx', 0)), fdinfo('i915', INTEL, 2, ns('render', 0))),
        second=(fdinfo('amdgpu', AMD, 1, ns('gfx', 350 * MS)),
                fdinfo('i915', INTEL, 2, ns('render', 900 * MS)))),
    'another-vendor-driver': seed(
        first=(fdinfo('nouveau', INTEL, 1, ns('gr', 0)), ''),
        second=(fdinfo('nouveau', INTEL, 1, ns('gr', 500 * MS)), '')),
}


def main(directory):
    os.makedirs(directory, exist_ok=True)
    for name, data in SEEDS.items():
        with open(os.path.join(directory, 'seed-' + name), 'wb') as f:
            f.write(data)


if __name__ == '__main__':
    main(sys.argv[1] if len(sys.argv) > 1 else 'fuzz/corpus/gpu')
