// Driver of a fuzz target built with the usual compiler: runs every file of
// the given corpus folders (or files) through the target, and with
// --random SECONDS also runs inputs made by changing corpus inputs at random
// for that long (where libFuzzer is not available). Fails when no input ran.
#include "tests/fuzz/fuzz.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

namespace {

// Binary mode keeps line ends and NUL bytes exactly as the corpus file has them.
std::string file_bytes(const std::filesystem::path &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void run(const std::string &input)
{
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t *>(input.data()), input.size());
}

// One random change: flip, insert, erase, repeat a slice, or splice with another input.
std::string mutate(std::string s, const std::vector<std::string> &corpus, std::mt19937_64 &rng)
{
    // Separators, signs, digits and the letters of the "qv1:" prefix, which the targets' texts are
    // built from, so inserts often land on a parsing boundary.
    static const std::string interesting = ":/[]\n\t -+0123456789qv1=%\\\"@,;";
    // Returns 0 for n == 0 rather than dividing by zero. Callers that insert pass size() + 1, so
    // the end of the text is a possible position too.
    const auto pick = [&](size_t n) { return n == 0 ? size_t(0) : size_t(rng() % n); };
    switch (rng() % 6) {
    case 0:
        if (!s.empty())
            s[pick(s.size())] ^= char(1u << (rng() % 8));
        break;
    case 1:
        s.insert(pick(s.size() + 1), 1, interesting[pick(interesting.size())]);
        break;
    case 2:
        // erase() clips the count at the end of the text, so a start on the last byte with a count
        // of 4 removes one byte.
        if (!s.empty())
            s.erase(pick(s.size()), 1 + pick(4));
        break;
    case 3:
        s.insert(pick(s.size() + 1), 1, char(rng()));
        break;
    case 4:
        if (!s.empty()) {
            const size_t from = pick(s.size());
            // substr() makes a copy of 1 to 20 bytes first, so inserting a text into itself is
            // well defined.
            s.insert(pick(s.size() + 1), s.substr(from, 1 + pick(20)));
        }
        break;
    default: {
        // Needs a non-empty corpus; main() returns before any mutation when it is empty. Either
        // half of the splice may be empty.
        const std::string &other = corpus[pick(corpus.size())];
        s = s.substr(0, pick(s.size() + 1)) + other.substr(pick(other.size() + 1));
    }
    }
    // The result is fed back in as the next input, so without this cap repeated inserts and
    // splices could grow it without limit.
    return s.size() > 4096 ? s.substr(0, 4096) : s;
}

} // namespace

int main(int argc, char **argv)
{
    // The hook is optional, hence the test of its address. It has to run before the first input,
    // because targets prepare their settings store or key in it.
    if (LLVMFuzzerInitialize)
        LLVMFuzzerInitialize(&argc, &argv);
    double seconds = 0;
    std::vector<std::string> corpus;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--random" && i + 1 < argc) {
            seconds = std::stod(argv[++i]);
            continue;
        }
        const std::filesystem::path path(arg);
        std::vector<std::filesystem::path> files;
        if (std::filesystem::is_directory(path)) {
            for (const auto &entry : std::filesystem::directory_iterator(path))
                if (entry.is_regular_file())
                    files.push_back(entry.path());
            // Directory iteration has no defined order; sorting makes each replay run the inputs
            // in the same order.
            std::sort(files.begin(), files.end());
        } else {
            files.push_back(path);
        }
        for (const auto &file : files) {
            corpus.push_back(file_bytes(file));
            run(corpus.back());
        }
    }
    if (corpus.empty()) {
        std::fprintf(stderr, "no input found\n");
        return 1;
    }
    std::printf("replayed %zu inputs\n", corpus.size());
    if (seconds > 0) {
        std::mt19937_64 rng(std::random_device{}());
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        uint64_t runs = 0;
        std::string current = corpus[0];
        while (std::chrono::steady_clock::now() < end) {
            // The clock is read once per 256 runs, so the loop may pass the deadline by up to one
            // batch.
            for (int k = 0; k < 256; ++k, ++runs) {
                // About one run in eight restarts from a corpus input; the others change the
                // previous input again, so changes pile up.
                current = rng() % 8 == 0 ? corpus[rng() % corpus.size()] : mutate(current, corpus, rng);
                run(current);
            }
        }
        std::printf("ran %llu random inputs\n", static_cast<unsigned long long>(runs));
    }
    return 0;
}
