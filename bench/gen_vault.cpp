// gen_vault <output path> [document count]: writes the benchmark vault (see vault_generator.h).
#include <cstdio>
#include <cstdlib>
#include <string>

#include "vault_generator.h"

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: gen_vault <output path> [document count, default 100000]\n");
        return 2;
    }
    cartulo::bench::VaultShape shape;
    if (argc == 3) shape.documents = std::strtoll(argv[2], nullptr, 10);
    if (auto s = cartulo::bench::generate_vault(argv[1], shape); !s) {
        std::fprintf(stderr, "gen_vault: %s\n", s.error().message.c_str());
        return 1;
    }
    return 0;
}
