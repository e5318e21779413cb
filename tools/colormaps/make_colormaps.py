#!/usr/bin/env python3
"""Writes the map colour maps into resources/colormaps as PNG images.

For every map three images: "<name>.png", 200 x 1 pixels, low values on the left (the point
renderer's 1D textures); "<name>_vert.png" and "<name>_vert_disc.png", 24 x 168 pixels, high values
at the top, the second in the eleven flat steps the point shader uses for discrete colour maps
(the colour-map panel's buttons).

The images are committed; run this script again only when a definition below changes:

    python3 tools/colormaps/make_colormaps.py resources/colormaps

Needs nothing beyond the Python standard library.
"""
import os
import struct
import sys
import zlib

# The sequential and diverging maps are the ColorBrewer schemes (11 classes for the diverging,
# 9 for the sequential ones), interpolated linearly between their classes. The diverging maps run
# from the cool end (low values) to the warm end (high values).
STOPS = {
    "Spectral": "5e4fa23288bd66c2a5abdda4e6f598ffffbffee08bfdae61f46d43d53e4f9e0142",
    "RdYlBu": "3136954575b474add1abd9e9e0f3f8ffffbffee090fdae61f46d43d73027a50026",
    "PiYG": "2764194d92217fbc41b8e186e6f5d0f7f7f7fde0eff1b6dade77aec51b7d8e0152",
    "PuOr": "2d004b5427888073acb2abd2d8daebf7f7f7fee0b6fdb863e08214b358067f3b08",
    "RdPu": "fff7f3fde0ddfcc5c0fa9fb5f768a1dd3497ae017e7a017749006a",
    "YlGnBu": "ffffd9edf8b1c7e9b47fcdbb41b6c41d91c0225ea8253494081d58",
    "GnBu": "f7fcf0e0f3dbccebc5a8ddb57bccc44eb3d32b8cbe0868ac084081",
    "BuPu": "f7fcfde0ecf4bfd3e69ebcda8c96c68c6bb188419d810f7c4d004b",
    "YlOrRd": "ffffccffeda0fed976feb24cfd8d3cfc4e2ae31a1cbd0026800026",
    "Reds": "fff5f0fee0d2fcbba1fc9272fb6a4aef3b2ccb181da50f1567000d",
}

# Flat bands of equal width, low values first: the twelve colours of ColorBrewer's Set3, and
# blue, green and red (ColorBrewer Set1) for a three-class reading of low, middle and high.
BANDS = {
    "qualitative": "8dd3c7ffffb3bebadafb807280b1d3fdb462b3de69fccde5d9d9d9bc80bdccebc5ffed6f",
    "Q_BlGrRd": "377eb84daf4ae41a1c",
}

# The perceptually uniform maps of matplotlib, 256 entries each, interpolated linearly.
MAGMA_256 = (
    "00000401000501010601010802010902020b02020d03030f03031204041405041606051806051a07061c08071e090720"
    "0a08220b09240c09260d0a290e0b2b100b2d110c2f120d31130d34140e36150e38160f3b180f3d19103f1a10421c1044"
    "1d11471e114920114b21114e22115024125325125527125829115a2a115c2c115f2d11612f1163311165331067341069"
    "36106b38106c390f6e3b0f703d0f713f0f72400f74420f75440f764510774710784910784a10794c117a4e117b4f127b"
    "51127c52137c54137d56147d57157e59157e5a167e5c167f5d177f5f187f601880621980641a80651a80671b80681c81"
    "6a1c816b1d816d1d816e1e81701f81721f817320817521817621817822817922827b23827c23827e2482802582812581"
    "8326818426818627818827818928818b29818c29818e2a81902a81912b81932b80942c80962c80982d80992d809b2e7f"
    "9c2e7f9e2f7fa02f7fa1307ea3307ea5317ea6317da8327daa337dab337cad347cae347bb0357bb2357bb3367ab5367a"
    "b73779b83779ba3878bc3978bd3977bf3a77c03a76c23b75c43c75c53c74c73d73c83e73ca3e72cc3f71cd4071cf4070"
    "d0416fd2426fd3436ed5446dd6456cd8456cd9466bdb476adc4869de4968df4a68e04c67e24d66e34e65e44f64e55064"
    "e75263e85362e95462ea5661eb5760ec5860ed5a5fee5b5eef5d5ef05f5ef1605df2625df2645cf3655cf4675cf4695c"
    "f56b5cf66c5cf66e5cf7705cf7725cf8745cf8765cf9785df9795df97b5dfa7d5efa7f5efa815ffb835ffb8560fb8761"
    "fc8961fc8a62fc8c63fc8e64fc9065fd9266fd9467fd9668fd9869fd9a6afd9b6bfe9d6cfe9f6dfea16efea36ffea571"
    "fea772fea973feaa74feac76feae77feb078feb27afeb47bfeb67cfeb77efeb97ffebb81febd82febf84fec185fec287"
    "fec488fec68afec88cfeca8dfecc8ffecd90fecf92fed194fed395fed597fed799fed89afdda9cfddc9efddea0fde0a1"
    "fde2a3fde3a5fde5a7fde7a9fde9aafdebacfcecaefceeb0fcf0b2fcf2b4fcf4b6fcf6b8fcf7b9fcf9bbfcfbbdfcfdbf"
)

PLASMA_256 = (
    "0d088710078813078916078a19068c1b068d1d068e20068f2206902406912605912805922a05932c05942e05952f0596"
    "31059733059735049837049938049a3a049a3c049b3e049c3f049c41049d43039e44039e46039f48039f4903a04b03a1"
    "4c02a14e02a25002a25102a35302a35502a45601a45801a45901a55b01a55c01a65e01a66001a66100a76300a76400a7"
    "6600a76700a86900a86a00a86c00a86e00a86f00a87100a87201a87401a87501a87701a87801a87a02a87b02a87d03a8"
    "7e03a88004a88104a78305a78405a78606a68707a68808a68a09a58b0aa58d0ba58e0ca48f0da4910ea3920fa39410a2"
    "9511a19613a19814a099159f9a169f9c179e9d189d9e199da01a9ca11b9ba21d9aa31e9aa51f99a62098a72197a82296"
    "aa2395ab2494ac2694ad2793ae2892b02991b12a90b22b8fb32c8eb42e8db52f8cb6308bb7318ab83289ba3388bb3488"
    "bc3587bd3786be3885bf3984c03a83c13b82c23c81c33d80c43e7fc5407ec6417dc7427cc8437bc9447aca457acb4679"
    "cc4778cc4977cd4a76ce4b75cf4c74d04d73d14e72d24f71d35171d45270d5536fd5546ed6556dd7566cd8576bd9586a"
    "da5a6ada5b69db5c68dc5d67dd5e66de5f65de6164df6263e06363e16462e26561e26660e3685fe4695ee56a5de56b5d"
    "e66c5ce76e5be76f5ae87059e97158e97257ea7457eb7556eb7655ec7754ed7953ed7a52ee7b51ef7c51ef7e50f07f4f"
    "f0804ef1814df1834cf2844bf3854bf3874af48849f48948f58b47f58c46f68d45f68f44f79044f79143f79342f89441"
    "f89540f9973ff9983ef99a3efa9b3dfa9c3cfa9e3bfb9f3afba139fba238fca338fca537fca636fca835fca934fdab33"
    "fdac33fdae32fdaf31fdb130fdb22ffdb42ffdb52efeb72dfeb82cfeba2cfebb2bfebd2afebe2afec029fdc229fdc328"
    "fdc527fdc627fdc827fdca26fdcb26fccd25fcce25fcd025fcd225fbd324fbd524fbd724fad824fada24f9dc24f9dd25"
    "f8df25f8e125f7e225f7e425f6e626f6e826f5e926f5eb27f4ed27f3ee27f3f027f2f227f1f426f1f525f0f724f0f921"
)

VIRIDIS_256 = (
    "44015444025645045745055946075a46085c460a5d460b5e470d60470e61471063471164471365481467481668481769"
    "48186a481a6c481b6d481c6e481d6f481f70482071482173482374482475482576482677482878482979472a7a472c7a"
    "472d7b472e7c472f7d46307e46327e46337f463480453581453781453882443983443a83443b84433d84433e85423f85"
    "4240864241864142874144874045884046883f47883f48893e49893e4a893e4c8a3d4d8a3d4e8a3c4f8a3c508b3b518b"
    "3b528b3a538b3a548c39558c39568c38588c38598c375a8c375b8d365c8d365d8d355e8d355f8d34608d34618d33628d"
    "33638d32648e32658e31668e31678e31688e30698e306a8e2f6b8e2f6c8e2e6d8e2e6e8e2e6f8e2d708e2d718e2c718e"
    "2c728e2c738e2b748e2b758e2a768e2a778e2a788e29798e297a8e297b8e287c8e287d8e277e8e277f8e27808e26818e"
    "26828e26828e25838e25848e25858e24868e24878e23888e23898e238a8d228b8d228c8d228d8d218e8d218f8d21908d"
    "21918c20928c20928c20938c1f948c1f958b1f968b1f978b1f988b1f998a1f9a8a1e9b8a1e9c891e9d891f9e891f9f88"
    "1fa0881fa1881fa1871fa28720a38620a48621a58521a68522a78522a88423a98324aa8325ab8225ac8226ad8127ad81"
    "28ae8029af7f2ab07f2cb17e2db27d2eb37c2fb47c31b57b32b67a34b67935b77937b87838b9773aba763bbb753dbc74"
    "3fbc7340bd7242be7144bf7046c06f48c16e4ac16d4cc26c4ec36b50c46a52c56954c56856c66758c7655ac8645cc863"
    "5ec96260ca6063cb5f65cb5e67cc5c69cd5b6ccd5a6ece5870cf5773d05675d05477d1537ad1517cd2507fd34e81d34d"
    "84d44b86d54989d5488bd6468ed64590d74393d74195d84098d83e9bd93c9dd93ba0da39a2da37a5db36a8db34aadc32"
    "addc30b0dd2fb2dd2db5de2bb8de29bade28bddf26c0df25c2df23c5e021c8e020cae11fcde11dd0e11cd2e21bd5e21a"
    "d8e219dae319dde318dfe318e2e418e5e419e7e419eae51aece51befe51cf1e51df4e61ef6e620f8e621fbe723fde725"
)

TABLES = {"Magma": MAGMA_256, "Plasma": PLASMA_256, "Viridis": VIRIDIS_256}

# Index order of the renderer and the colour-map panel.
NAMES = ["Spectral", "RdYlBu", "PiYG", "PuOr", "Magma", "Plasma", "Viridis", "RdPu", "YlGnBu",
         "GnBu", "BuPu", "YlOrRd", "Reds", "qualitative", "Q_BlGrRd"]

STRIP_WIDTH = 200
BUTTON_WIDTH = 24
BUTTON_HEIGHT = 168
DISCRETE_STEPS = 11


def parse_colors(text):
    return [tuple(int(text[i + k:i + k + 2], 16) for k in (0, 2, 4)) for i in range(0, len(text), 6)]


def interpolate(colors, t):
    position = min(max(t, 0.0), 1.0) * (len(colors) - 1)
    i = min(int(position), len(colors) - 2)
    f = position - i
    return tuple(int(round(a + (b - a) * f)) for a, b in zip(colors[i], colors[i + 1]))


def color_function(name):
    if name in BANDS:
        colors = parse_colors(BANDS[name])
        return lambda t: colors[min(int(min(max(t, 0.0), 1.0) * len(colors)), len(colors) - 1)]
    colors = parse_colors(STOPS[name] if name in STOPS else TABLES[name])
    return lambda t: interpolate(colors, t)


def discrete(t):
    # The point shader's eleven steps: floor(t * 11), the last step reached at t = 1 as well.
    return min(max(min(int(t * DISCRETE_STEPS), DISCRETE_STEPS - 1) / (DISCRETE_STEPS - 1), 0.0), 1.0)


def png_bytes(width, height, rows):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    raw = b"".join(b"\x00" + bytes(v for pixel in row for v in pixel) for row in rows)
    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9))
            + chunk(b"IEND", b""))


# Files whose map name would read oddly as a file name are stored under another one; the resource
# file's aliases give them their map names again.
FILE_STEMS = {"Spectral": "BrewerDiverging11"}


def images(name):
    color = color_function(name)
    stem = FILE_STEMS.get(name, name)
    strip = [[color(i / (STRIP_WIDTH - 1)) for i in range(STRIP_WIDTH)]]
    # Row 0 is the top of the button: the high end of the map.
    heights = [1.0 - r / (BUTTON_HEIGHT - 1) for r in range(BUTTON_HEIGHT)]
    vertical = [[color(t)] * BUTTON_WIDTH for t in heights]
    vertical_discrete = [[color(discrete(t))] * BUTTON_WIDTH for t in heights]
    return {
        stem + ".png": png_bytes(STRIP_WIDTH, 1, strip),
        stem + "_vert.png": png_bytes(BUTTON_WIDTH, BUTTON_HEIGHT, vertical),
        stem + "_vert_disc.png": png_bytes(BUTTON_WIDTH, BUTTON_HEIGHT, vertical_discrete),
    }


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: make_colormaps.py <output folder>")
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    for name in NAMES:
        for file_name, data in images(name).items():
            with open(os.path.join(folder, file_name), "wb") as f:
                f.write(data)


if __name__ == "__main__":
    main()
