// The yardstick for the viewer's start-up: a C++ program like the viewer (the same toolchain, the same
// standard library) that writes one full frame, read from a file, in one write and exits.
//
// usage: one_frame FRAME_FILE
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    std::ifstream in(argv[1], std::ios::binary);
    const std::string frame((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return write(1, frame.data(), frame.size()) == static_cast<ssize_t>(frame.size()) ? 0 : 1;
}
