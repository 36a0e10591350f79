// Writes the guidance sounds of the installation into a folder: five short,
// clearly different tones (16-bit mono PCM, 16 kHz), one file per sound number.
// Run by the build; the files land in the program folder's wav/.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

struct Tone
{
    const char *name;
    // Up to three notes played one after another, frequency (Hz) and length (ms).
    std::vector<std::pair<double, int>> notes;
};

void put16(std::vector<unsigned char> &b, uint16_t v)
{
    b.push_back(v & 0xff);
    b.push_back(v >> 8);
}
void put32(std::vector<unsigned char> &b, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back((v >> (8 * i)) & 0xff);
}

bool writeWave(const std::string &path, const Tone &tone)
{
    const int rate = 16000;
    std::vector<int16_t> samples;
    for (const auto &[freq, ms] : tone.notes) {
        const int n = rate * ms / 1000;
        const int fade = rate / 200; // 5 ms ramps against clicks
        for (int i = 0; i < n; ++i) {
            double amp = 0.4;
            if (i < fade)
                amp *= double(i) / fade;
            else if (n - i < fade)
                amp *= double(n - i) / fade;
            samples.push_back(int16_t(amp * 32767 * std::sin(2 * M_PI * freq * i / rate)));
        }
    }
    std::vector<unsigned char> b;
    const uint32_t dataLen = uint32_t(samples.size() * 2);
    b.insert(b.end(), {'R', 'I', 'F', 'F'});
    put32(b, 36 + dataLen);
    b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put32(b, 16);
    put16(b, 1); // PCM
    put16(b, 1); // mono
    put32(b, rate);
    put32(b, rate * 2);
    put16(b, 2);
    put16(b, 16);
    b.insert(b.end(), {'d', 'a', 't', 'a'});
    put32(b, dataLen);
    for (int16_t s : samples)
        put16(b, uint16_t(s));
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool ok = std::fwrite(b.data(), 1, b.size(), f) == b.size();
    return std::fclose(f) == 0 && ok;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const Tone tones[] = {
        {"1.wav", {{880, 150}}},                          // place the finger
        {"2.wav", {{660, 100}, {0, 40}, {660, 100}}},     // lift the finger
        {"5.wav", {{784, 120}, {1047, 180}}},             // matched
        {"6.wav", {{330, 350}}},                          // not matched
        {"11.wav", {{523, 120}, {659, 120}, {784, 200}}}, // enrolled
    };
    for (const Tone &t : tones) {
        const std::string path = std::string(argv[1]) + "/" + t.name;
        if (!writeWave(path, t)) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
