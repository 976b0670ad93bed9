// A small program the process tests start: it writes its working directory and then each of its
// arguments, one a line, to the file named by QK_PROBE_OUT, and exits with 7.
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

int main(int argc, char** argv) {
    const char* out = std::getenv("QK_PROBE_OUT");
    if (out == nullptr)
        return 1;
    FILE* file = std::fopen(out, "wb");
    if (file == nullptr)
        return 2;
    char cwd[4096];
    std::fprintf(file, "%s\n", getcwd(cwd, sizeof cwd) ? cwd : "?");
    for (int i = 1; i < argc; ++i)
        std::fprintf(file, "%s\n", argv[i]);
    std::fclose(file);
    return 7;
}
