// Runs a fuzz target over the files given, and over the files inside the folders given, so that
// any compiler's build replays the seed corpus and every crasher kept from earlier runs.
//   replay_<target> PATH...
// Exit status 0 when every input went through, 2 when a path cannot be read. A crash, hang or
// sanitizer report in the target ends the run as it would end the fuzzer.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

namespace fs = std::filesystem;

// Folders may hold a README or a .gitkeep beside the inputs; names starting with "." are skipped,
// and anything else is fed to the target, which must take any bytes.
std::vector<fs::path> inputsOf(const fs::path& path) {
    std::vector<fs::path> inputs;
    if (fs::is_directory(path)) {
        for (const fs::directory_entry& entry : fs::directory_iterator(path)) {
            const std::string name = entry.path().filename().string();
            if (entry.is_regular_file() && !name.starts_with("."))
                inputs.push_back(entry.path());
        }
        std::sort(inputs.begin(), inputs.end());
    } else {
        inputs.push_back(path);
    }
    return inputs;
}

bool readFile(const fs::path& path, std::vector<std::uint8_t>& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FILE_OR_FOLDER...\n", argv[0]);
        return 2;
    }
    int replayed = 0;
    for (int i = 1; i < argc; ++i) {
        std::error_code error;
        if (!fs::exists(argv[i], error)) {
            std::fprintf(stderr, "cannot read %s\n", argv[i]);
            return 2;
        }
        for (const fs::path& input : inputsOf(argv[i])) {
            std::vector<std::uint8_t> bytes;
            if (!readFile(input, bytes)) {
                std::fprintf(stderr, "cannot read %s\n", input.string().c_str());
                return 2;
            }
            std::fprintf(stderr, "replaying %s (%zu bytes)\n", input.string().c_str(), bytes.size());
            // A heap block of exactly the file's size, so that AddressSanitizer catches a read past
            // its end as it does in the fuzzer (a vector's spare capacity would hide it).
            const std::unique_ptr<std::uint8_t[]> exact(new std::uint8_t[bytes.size()]);
            std::copy(bytes.begin(), bytes.end(), exact.get());
            LLVMFuzzerTestOneInput(exact.get(), bytes.size());
            ++replayed;
        }
    }
    std::printf("replayed %d inputs\n", replayed);
    return 0;
}
