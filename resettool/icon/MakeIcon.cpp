// Draws brisa's application icon, a white circular arrow on a round blue
// badge, and writes it as a Windows .ico file with 48, 32 and 16 pixel images
// (32-bit colour with alpha, plus the AND mask older systems read).
//
// Runs on the build machine: MakeIcon <output.ico>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <numbers>
#include <vector>

namespace {

constexpr int kSamplesPerAxis = 4;

struct Colour {
    double r, g, b, a;
};

struct Image {
    int nSize;
    std::vector<std::uint8_t> bgra;  // top row first
};

double Clamp01(double d)
{
    return d < 0.0 ? 0.0 : (d > 1.0 ? 1.0 : d);
}

// Which side of the line a->b the point p lies on.
double Side(double px, double py, double ax, double ay, double bx, double by)
{
    return (bx - ax) * (py - ay) - (by - ay) * (px - ax);
}

bool InTriangle(double px, double py, const double (&t)[6])
{
    const double d1 = Side(px, py, t[0], t[1], t[2], t[3]);
    const double d2 = Side(px, py, t[2], t[3], t[4], t[5]);
    const double d3 = Side(px, py, t[4], t[5], t[0], t[1]);
    const bool bNeg = d1 < 0 || d2 < 0 || d3 < 0;
    const bool bPos = d1 > 0 || d2 > 0 || d3 > 0;
    return !(bNeg && bPos);
}

// The picture at one point, in coordinates from -1 to 1 with y pointing up.
Colour Sample(double x, double y)
{
    constexpr double kBadgeRadius = 0.95;
    constexpr double kRimWidth = 0.07;
    constexpr double kArrowInner = 0.40;
    constexpr double kArrowOuter = 0.60;
    constexpr double kDegree = std::numbers::pi / 180.0;
    // The arc runs anticlockwise from 90 degrees round to 20; the arrow head sits at 20.
    constexpr double kGapStart = 20.0 * kDegree;
    constexpr double kGapEnd = 90.0 * kDegree;

    const double dRadius = std::hypot(x, y);
    if (dRadius > kBadgeRadius) {
        return {0, 0, 0, 0};
    }

    double dAngle = std::atan2(y, x);
    if (dAngle < 0) {
        dAngle += 2 * std::numbers::pi;
    }
    const bool bOnArc = dRadius >= kArrowInner && dRadius <= kArrowOuter && (dAngle < kGapStart || dAngle > kGapEnd);

    const double dMid = (kArrowInner + kArrowOuter) / 2;
    const double cx = dMid * std::cos(kGapStart);
    const double cy = dMid * std::sin(kGapStart);
    const double rx = std::cos(kGapStart);  // outward
    const double ry = std::sin(kGapStart);
    const double tx = -ry;  // direction of travel, anticlockwise
    const double ty = rx;
    constexpr double kHeadHalfWidth = 0.27;
    constexpr double kHeadLength = 0.36;
    const double head[6] = {cx + rx * kHeadHalfWidth, cy + ry * kHeadHalfWidth, cx - rx * kHeadHalfWidth,
                            cy - ry * kHeadHalfWidth, cx + tx * kHeadLength, cy + ty * kHeadLength};

    if (bOnArc || InTriangle(x, y, head)) {
        return {1, 1, 1, 1};
    }
    if (dRadius > kBadgeRadius - kRimWidth) {
        return {0.05, 0.23, 0.50, 1};
    }
    // Lighter at the top, darker at the bottom.
    const double dShade = (y + 1) / 2;
    return {0.07 + 0.05 * dShade, 0.29 + 0.15 * dShade, 0.63 + 0.22 * dShade, 1};
}

Image Draw(int nSize)
{
    Image image{nSize, std::vector<std::uint8_t>(static_cast<std::size_t>(nSize * nSize * 4))};
    for (int row = 0; row < nSize; ++row) {
        for (int col = 0; col < nSize; ++col) {
            // Average the samples weighted by their coverage so edges stay clean.
            Colour sum{0, 0, 0, 0};
            for (int sy = 0; sy < kSamplesPerAxis; ++sy) {
                for (int sx = 0; sx < kSamplesPerAxis; ++sx) {
                    const double x = ((col + (sx + 0.5) / kSamplesPerAxis) / nSize) * 2 - 1;
                    const double y = 1 - ((row + (sy + 0.5) / kSamplesPerAxis) / nSize) * 2;
                    const Colour c = Sample(x, y);
                    sum = {sum.r + c.r * c.a, sum.g + c.g * c.a, sum.b + c.b * c.a, sum.a + c.a};
                }
            }
            const double dAlpha = sum.a / (kSamplesPerAxis * kSamplesPerAxis);
            const double dDiv = sum.a > 0 ? sum.a : 1;
            auto toByte = [](double d) { return static_cast<std::uint8_t>(std::lround(Clamp01(d) * 255)); };
            const std::size_t offset = static_cast<std::size_t>((row * nSize + col) * 4);
            image.bgra[offset + 0] = toByte(sum.b / dDiv);
            image.bgra[offset + 1] = toByte(sum.g / dDiv);
            image.bgra[offset + 2] = toByte(sum.r / dDiv);
            image.bgra[offset + 3] = toByte(dAlpha);
        }
    }
    return image;
}

void PutLE(std::vector<std::uint8_t>& out, std::uint32_t value, int nBytes)
{
    for (int i = 0; i < nBytes; ++i) {
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
}

// One icon image: BITMAPINFOHEADER (height doubled for the mask), colour rows
// bottom-up, then the AND mask with rows padded to 32 bits.
std::vector<std::uint8_t> EncodeImage(const Image& image)
{
    const auto nSize = static_cast<std::uint32_t>(image.nSize);
    const std::uint32_t cbMaskRow = ((nSize + 31) / 32) * 4;
    std::vector<std::uint8_t> out;
    PutLE(out, 40, 4);
    PutLE(out, nSize, 4);
    PutLE(out, nSize * 2, 4);
    PutLE(out, 1, 2);   // planes
    PutLE(out, 32, 2);  // bits per pixel
    PutLE(out, 0, 4);   // BI_RGB
    PutLE(out, nSize * nSize * 4 + cbMaskRow * nSize, 4);
    PutLE(out, 0, 4);
    PutLE(out, 0, 4);
    PutLE(out, 0, 4);
    PutLE(out, 0, 4);
    for (std::uint32_t row = nSize; row-- > 0;) {
        const auto first = image.bgra.begin() + static_cast<std::ptrdiff_t>(row * nSize * 4);
        out.insert(out.end(), first, first + static_cast<std::ptrdiff_t>(nSize * 4));
    }
    for (std::uint32_t row = nSize; row-- > 0;) {
        std::vector<std::uint8_t> mask(cbMaskRow, 0);
        for (std::uint32_t col = 0; col < nSize; ++col) {
            if (image.bgra[(row * nSize + col) * 4 + 3] == 0) {
                mask[col / 8] = static_cast<std::uint8_t>(mask[col / 8] | (0x80u >> (col % 8)));
            }
        }
        out.insert(out.end(), mask.begin(), mask.end());
    }
    return out;
}

int WriteIcon(const char* pszPath)
{
    std::vector<std::vector<std::uint8_t>> images;
    std::vector<int> sizes{48, 32, 16};
    for (int nSize : sizes) {
        images.push_back(EncodeImage(Draw(nSize)));
    }

    std::vector<std::uint8_t> out;
    PutLE(out, 0, 2);  // reserved
    PutLE(out, 1, 2);  // icon
    PutLE(out, static_cast<std::uint32_t>(images.size()), 2);
    std::uint32_t offset = static_cast<std::uint32_t>(6 + 16 * images.size());
    for (std::size_t i = 0; i < images.size(); ++i) {
        out.push_back(static_cast<std::uint8_t>(sizes[i]));
        out.push_back(static_cast<std::uint8_t>(sizes[i]));
        out.push_back(0);  // no palette
        out.push_back(0);
        PutLE(out, 1, 2);
        PutLE(out, 32, 2);
        PutLE(out, static_cast<std::uint32_t>(images[i].size()), 4);
        PutLE(out, offset, 4);
        offset += static_cast<std::uint32_t>(images[i].size());
    }
    for (const auto& image : images) {
        out.insert(out.end(), image.begin(), image.end());
    }

    std::ofstream file(pszPath, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
    file.close();
    if (!file) {
        std::fprintf(stderr, "MakeIcon: cannot write %s\n", pszPath);
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: MakeIcon <output.ico>\n");
        return 2;
    }
    return WriteIcon(argv[1]);
}
