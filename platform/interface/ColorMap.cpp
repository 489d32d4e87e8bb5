// The system colour map: our own palette of a 6 × 6 × 6 colour cube and 40 greys, and for
// every 15-bit colour the index of its nearest palette colour.
#include "InterfaceDefs.h"

namespace {

constexpr int kCubeLevels = 6;
constexpr int kCubeSize = kCubeLevels * kCubeLevels * kCubeLevels; // 216
constexpr int kGreyCount = 256 - kCubeSize;                        // 40

uint8 cubeLevel(int step) {
    return static_cast<uint8>(step * 51);
}

// The cube step nearest to an 8-bit value.
int nearestCubeStep(int value) {
    return (value + 25) / 51;
}

int distance(const rgb_color& a, int red, int green, int blue) {
    int dr = a.red - red, dg = a.green - green, db = a.blue - blue;
    return dr * dr + dg * dg + db * db;
}

color_map buildMap() {
    color_map map{};
    for (int r = 0; r < kCubeLevels; r++)
        for (int g = 0; g < kCubeLevels; g++)
            for (int b = 0; b < kCubeLevels; b++)
                map.color_list[(r * kCubeLevels + g) * kCubeLevels + b] =
                    rgb_color{cubeLevel(r), cubeLevel(g), cubeLevel(b), 255};
    for (int i = 0; i < kGreyCount; i++) {
        uint8 level = static_cast<uint8>((i * 255 + (kGreyCount - 1) / 2) / (kGreyCount - 1));
        map.color_list[kCubeSize + i] = rgb_color{level, level, level, 255};
    }
    for (int index = 0; index < 32768; index++) {
        int red5 = index & 0x1f, green5 = (index >> 5) & 0x1f, blue5 = (index >> 10) & 0x1f;
        int red = (red5 << 3) | (red5 >> 2), green = (green5 << 3) | (green5 >> 2),
            blue = (blue5 << 3) | (blue5 >> 2);
        // Distance is separable, so the nearest cube colour has the nearest step per channel;
        // only the greys need a search.
        int best = (nearestCubeStep(red) * kCubeLevels + nearestCubeStep(green)) * kCubeLevels +
                   nearestCubeStep(blue);
        int bestDistance = distance(map.color_list[best], red, green, blue);
        for (int i = kCubeSize; i < 256; i++) {
            int candidate = distance(map.color_list[i], red, green, blue);
            if (candidate < bestDistance) {
                best = i;
                bestDistance = candidate;
            }
        }
        map.index_map[index] = static_cast<uint8>(best);
    }
    return map;
}

} // namespace

const color_map* system_colors() {
    static const color_map map = buildMap();
    return &map;
}
