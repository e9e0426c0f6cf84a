// gen_vault [--skewed] <output path> [document count]: writes the benchmark vault (see
// vault_generator.h); with --skewed, tags, contacts and words are spread as in real vaults.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "vault_generator.h"

int main(int argc, char** argv) {
    cartulo::testing::VaultShape shape;
    if (argc > 1 && std::string_view(argv[1]) == "--skewed") {
        shape.skewed = true;
        --argc, ++argv;
    }
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: gen_vault [--skewed] <output path> [document count, default 100000]\n");
        return 2;
    }
    if (argc == 3) shape.documents = std::strtoll(argv[2], nullptr, 10);
    if (auto s = cartulo::testing::generate_vault(argv[1], shape); !s) {
        std::fprintf(stderr, "gen_vault: %s\n", s.error().message.c_str());
        return 1;
    }
    return 0;
}
