// Runs a fuzz entry point without a fuzzing engine: over every seed file of
// the folder given, over every prefix of each seed, over bit-flipped and
// byte-replaced copies, and over random buffers. Deterministic, so a failure
// repeats. Built with a fuzzing engine, the entry point is used directly.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

std::vector<std::vector<uint8_t>> readSeeds(const char* folder)
{
    std::vector<std::vector<uint8_t>> seeds;
    DIR* dir = opendir(folder);
    if (!dir)
        return seeds;
    while (dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.')
            continue;
        std::string path = std::string(folder) + "/" + entry->d_name;
        FILE* file = std::fopen(path.c_str(), "rb");
        if (!file)
            continue;
        std::vector<uint8_t> bytes;
        uint8_t chunk[4096];
        size_t got;
        while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0)
            bytes.insert(bytes.end(), chunk, chunk + got);
        std::fclose(file);
        if (bytes.size() <= 4 * 1024 * 1024)
            seeds.push_back(std::move(bytes));
    }
    closedir(dir);
    return seeds;
}

uint32_t nextRandom(uint32_t& state)
{
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}

void run(const std::vector<uint8_t>& bytes)
{
    // A copy of exactly the input's size, so that a read past its end is seen.
    uint8_t* copy = static_cast<uint8_t*>(std::malloc(bytes.empty() ? 1 : bytes.size()));
    if (!bytes.empty())
        std::copy(bytes.begin(), bytes.end(), copy);
    LLVMFuzzerTestOneInput(copy, bytes.size());
    std::free(copy);
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<std::vector<uint8_t>> seeds = argc > 1 ? readSeeds(argv[1]) : decltype(readSeeds(""))();
    int mutations = argc > 2 ? std::atoi(argv[2]) : 200;
    uint32_t state = 0x9E3779B9u;
    size_t runs = 0;

    run({});
    for (const auto& seed : seeds) {
        run(seed);
        size_t step = seed.size() > 512 ? seed.size() / 256 : 1;
        for (size_t n = 0; n < seed.size(); n += step, ++runs)
            run(std::vector<uint8_t>(seed.begin(), seed.begin() + n));
        for (int m = 0; m < mutations && !seed.empty(); ++m, ++runs) {
            std::vector<uint8_t> mutated = seed;
            int edits = 1 + nextRandom(state) % 8;
            for (int e = 0; e < edits; ++e) {
                size_t at = nextRandom(state) % mutated.size();
                if (nextRandom(state) & 1)
                    mutated[at] ^= uint8_t(1u << (nextRandom(state) % 8));
                else
                    mutated[at] = uint8_t(nextRandom(state));
            }
            run(mutated);
        }
    }
    for (int r = 0; r < mutations; ++r, ++runs) {
        std::vector<uint8_t> noise(nextRandom(state) % 4096);
        for (auto& b : noise)
            b = uint8_t(nextRandom(state));
        run(noise);
    }
    std::printf("%zu seeds, %zu runs: no fault\n", seeds.size(), runs);
    return 0;
}
