// The `ledrix` program: the personal-finance manager in a desktop window, or on the headless host
// for scripted runs (`ledrix --headless --documents DIR --script FILE --screenshot OUT.png`).
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0) {
            std::puts("usage: ledrix [--documents DIR] [--headless --script FILE --screenshot OUT.png]");
            return 0;
        }
    }
    std::puts("ledrix: the window host is not built yet");
    return 0;
}
